/*
 * Checks how a list of linked page images is stored and loaded. Lists are written to a stream and
 * compared as bytes or read back into a second list, while the loading tests use real TIFF files,
 * written through libtiff into a folder that lasts one test. A stored list is a two-byte count,
 * then a path and a two-byte page for each slot, with the numbers big-endian. Images are loaded
 * while a list is read or a slot is set, so the files must exist before either call. The last test
 * sends a rectangle with a page number through the same streams.
 */
#include "image/pages/PageImage.h"
#include "image/pages/RecogRect.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives a reader over bytes in memory. The path stands for the score file the bytes came from, and
// moved images are looked for in its folder. The version decides the layout: below 583 a string
// has no code byte.
CQsnReadStream ReaderOver(const std::vector<BYTE>& bytes, const CString& path = CString(), WORD version = QSN_CURRENT_VERSION)
{
    CQsnReadStream r(path, nullptr);
    r.SetData(bytes);
    r.SetVersion(version);
    return r;
}

// A three-page 1-bit TIFF file of 16 x 8 pixels a page at 300 dpi.
void WriteThreePages(const std::string& path)
{
    // The ASSERT macros need a function that returns void, and they leave only this function, not
    // the test that called it.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tiff);
    for (int page = 0; page < 3; ++page) {
        // TIFFWriteDirectory starts an empty directory after each page, so the tags have to be set
        // again inside the loop, before the first scanline.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Sixteen 1-bit pixels fill two bytes: 0x80 sets the leftmost pixel and 0x01 the
        // rightmost. With MINISWHITE a set bit is black, so each row is white between two black
        // ends.
        const BYTE row[2] = {0x80, 0x01};
        for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tiff, const_cast<BYTE*>(row), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

class PageImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time in separate
        // folders.
        m_dir = fs::temp_directory_path() / ("kantorel-pages-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by a run that died is cleared first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // A three-page image file in the test's folder.
    std::string Touch(const std::string& name)
    {
        WriteThreePages((m_dir / name).string());
        return (m_dir / name).string();
    }
    fs::path m_dir;
};

} // namespace

// Setting slot 2 of an empty list also makes slots 0 and 1, both empty. An empty slot still takes
// five bytes, because a slot's number is nothing but its position in the stream.
TEST_F(PageImages, ListRoundTripWithEmptySlots)
{
    CPageImageList list;
    EXPECT_FALSE(list.SetAt(2, "p.tif", 1, ""));  // missing file: kept, unloaded
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.AllLoaded());

    CQsnWriteStream w;
    list.Write(w);
    // Count 3, then for each slot the code byte of the string, a two-byte length, the path and the
    // page. The last slot has length 5 for "p.tif" and page 1.
    const std::vector<BYTE> want = {
        0x00, 0x03,
        0x03, 0x00, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x05, 'p', '.', 't', 'i', 'f', 0x00, 0x01,
    };
    EXPECT_EQ(w.GetBytes(), want);

    CPageImageList back;
    auto r = ReaderOver(want);
    back.Read(r);
    EXPECT_FALSE(r.IsOverrun());
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetAt(0), nullptr);
    EXPECT_EQ(back.GetAt(1), nullptr);
    std::string path;
    int page = -1;
    ASSERT_TRUE(back.GetSource(2, path, page));
    EXPECT_EQ(path, "p.tif");
    EXPECT_EQ(page, 1);
    // GetSource answers false for an empty slot as well as for an index outside the list.
    EXPECT_FALSE(back.GetSource(1, path, page));
    EXPECT_FALSE(back.GetSource(3, path, page));
    EXPECT_FALSE(back.GetSource(-1, path, page));
}

TEST_F(PageImages, PageNumberKeepsItsLowSixteenBits)
{
    CPageImageList list;
    list.SetAt(0, "p.tif", 70000, "");
    CQsnWriteStream w;
    list.Write(w);
    const auto bytes = w.GetBytes();
    // The page is the last thing written, so it is read from the end. The size check comes first
    // because size() - 2 would wrap round on an empty vector. 70000 is 0x11170, which leaves
    // 0x1170, or 4464.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ((bytes[bytes.size() - 2] << 8) | bytes.back(), 70000 & 0xFFFF);
}

TEST_F(PageImages, ImagesMovedBesideTheScoreAreFoundAndKeepTheirNewPath)
{
    const std::string moved = Touch("scan1.tif");
    CQsnWriteStream w;
    // A list of one slot written by hand: count 1, a path from another machine, page 2.
    w.Write(1, 2);
    w.WriteStdString("C:\\Old Folder\\scan1.tif", QSN_CODE_1252);
    w.Write(2, 2);

    CPageImageList list;
    // Nothing exists at the stored path, so the name scan1.tif is looked for in the folder of
    // song.qsn. Only the folder part matters; song.qsn itself is not created.
    auto r = ReaderOver(w.GetBytes(), CString((m_dir / "song.qsn").string()));
    list.Read(r);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetPath(), moved);
    EXPECT_TRUE(list.GetAt(0)->IsLoaded());
    EXPECT_EQ(list.GetAt(0)->GetPageCount(), 3);
    EXPECT_TRUE(list.AllLoaded());

    CQsnWriteStream again;
    list.Write(again);
    CPageImageList back;
    // This reader has no score path to search beside, so the stored string alone names the image
    // and must already be the new path.
    auto r2 = ReaderOver(again.GetBytes());
    back.Read(r2);
    EXPECT_EQ(back.GetAt(0)->GetPath(), moved);
}

TEST_F(PageImages, NonAsciiPathsReachTheFileSystemAsUtf8)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // of "bung" is one.
    const std::string moved = Touch("\xC3\x9C" "bung.tif");  // "Übung.tif" on disk

    // An older file (no code bytes before version 583) holds its paths in Windows-1252.
    const std::vector<BYTE> old = {0x00, 0x01, 0x00, 0x12, 'C', ':', '\\', 'N', 'o', 't', 'e', 'n', '\\', 0xDC,
                                   'b', 'u', 'n', 'g', '.', 't', 'i', 'f', 0x00, 0x00};
    // In the bytes above, 0x0012 is the length of the 18-byte path, and 0xDC is the U umlaut in
    // Windows-1252. It has to become 0xC3 0x9C before the file can be found on disk.
    CPageImageList list;
    auto r = ReaderOver(old, CString((m_dir / "song.qsn").string()), 582);
    list.Read(r);
    EXPECT_FALSE(r.IsOverrun());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.GetAt(0)->IsLoaded());
    EXPECT_EQ(list.GetAt(0)->GetPath(), moved);

    // Written back as the same UTF-8 bytes, not encoded a second time.
    CPageImageList direct;
    EXPECT_TRUE(direct.SetAt(0, moved, 0, ""));
    CQsnWriteStream w;
    direct.Write(w);
    const auto bytes = w.GetBytes();
    // Skips the two-byte count, the code byte and the two-byte length, and leaves off the two-byte
    // page, so that just the path is compared.
    const std::string stored(bytes.begin() + 5, bytes.end() - 2);
    EXPECT_EQ(bytes[2], QSN_CODE_UTF8);
    EXPECT_EQ(stored, moved);
    CPageImageList back;
    auto r2 = ReaderOver(bytes);
    back.Read(r2);
    EXPECT_TRUE(back.GetAt(0)->IsLoaded());
    EXPECT_EQ(back.GetAt(0)->GetPath(), moved);
}

// Pages count from 0, so page 2 is the last of three. A page too high fails to load but still
// reports the 3 pages of the file, while -1 means that no page count could be had. A slot that
// fails to load is kept, which is why GetAt(0) can be used after a false result.
TEST_F(PageImages, LoadResults)
{
    const std::string file = Touch("a.tif");
    const std::string fifo = (m_dir / "pipe.tif").string();
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does, so a loader that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder.tif");
    struct Case { const char* what; std::string path; int page; bool loaded; int pageCount; };
    const Case cases[] = {
        {"present", file, 2, true, 3},
        {"page beyond the file", file, 3, false, 3},
        {"missing", (m_dir / "none.tif").string(), 0, false, -1},
        {"a pipe is no image (and must not block)", fifo, 0, false, -1},
        {"a folder is no image", (m_dir / "folder.tif").string(), 0, false, -1},
    };
    for (const auto& c : cases) {
        CPageImageList list;
        EXPECT_EQ(list.SetAt(0, c.path, c.page, ""), c.loaded) << c.what;
        EXPECT_EQ(list.GetAt(0)->IsLoaded(), c.loaded) << c.what;
        EXPECT_EQ(list.GetAt(0)->GetPageCount(), c.pageCount) << c.what;
    }

    std::ofstream(m_dir / "text.tif") << "image";  // found, but no image
    CPageImageList list;
    EXPECT_FALSE(list.SetAt(0, (m_dir / "text.tif").string(), 0, ""));
    EXPECT_EQ(list.GetAt(0)->GetPageCount(), -1);

    EXPECT_TRUE(list.SetAt(0, "", 0, ""));  // an empty path empties the slot
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_TRUE(list.AllLoaded());
    // Slots run from 0 to kMaxSlots - 1. An index outside is refused and the list doesn't grow.
    EXPECT_FALSE(list.SetAt(-1, file, 0, ""));
    EXPECT_FALSE(list.SetAt(CPageImageList::kMaxSlots, file, 0, ""));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(PageImages, CollectInfoListsEverySlot)
{
    CPageImageList list;
    list.SetAt(1, "b.tif", 4, "");
    std::vector<CPageImageInfo> rows;
    // The second argument goes into the row as partIndex. Rows count pages from 1, so 4 becomes 5,
    // and page 0 marks an empty slot.
    list.CollectInfo(rows, 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, "");
    EXPECT_EQ(rows[0].page, 0);
    EXPECT_EQ(rows[1].path, "b.tif");
    EXPECT_EQ(rows[1].page, 5);
    EXPECT_EQ(rows[1].pageCount, -1);
    EXPECT_EQ(rows[1].partIndex, 3);
    EXPECT_EQ(rows[1].slot, 1);
}

TEST(PageImageList, CorruptRecords)
{
    struct Case { const char* what; std::vector<BYTE> bytes; int count; };
    // The count 0xFFFF is followed by one slot, the path claims 9 bytes where 4 are left, and the
    // page has one byte of two. The list ends up empty even in the first case, whose one slot is
    // whole.
    const Case cases[] = {
        {"count beyond the bytes", {0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00}, 0},
        {"path cut short", {0x00, 0x01, 0x03, 0x00, 0x09, 'a', 'b', 0x00, 0x00}, 0},
        {"page missing", {0x00, 0x01, 0x03, 0x00, 0x01, 'a', 0x00}, 0},
    };
    for (const auto& c : cases) {
        CPageImageList list;
        auto r = ReaderOver(c.bytes);
        list.Read(r);
        EXPECT_TRUE(r.IsOverrun()) << c.what;
        EXPECT_EQ(list.GetCount(), c.count) << c.what;
    }
}

// Page -1 means no rectangle, and the page is then stored alone. With a page, four 4-byte numbers
// follow: 2 + 4 * 4 = 18 bytes.
TEST(RecogRect, TwoOrEighteenBytes)
{
    tagRecogRect none;
    EXPECT_EQ(none.page, -1);
    CQsnWriteStream w;
    none.Write(w);
    EXPECT_EQ(w.GetBytes(), (std::vector<BYTE>{0xFF, 0xFF}));

    tagRecogRect rect;
    // The values differ so that the bytes show their order: left 1, right 2, top 3, bottom -4,
    // which isn't the order of these assignments.
    rect.page = 2;
    rect.left = 1;
    rect.top = 3;
    rect.right = 2;
    rect.bottom = -4;
    CQsnWriteStream w2;
    rect.Write(w2);
    EXPECT_EQ(w2.GetBytes(), (std::vector<BYTE>{0x00, 0x02, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFC}));

    tagRecogRect back;
    auto r = ReaderOver(w2.GetBytes());
    back.Read(r);
    EXPECT_EQ(back, rect);
    EXPECT_TRUE(r.AtEnd());

    tagRecogRect cut;
    // Page 1 calls for 16 more bytes, and only two follow.
    auto shortReader = ReaderOver({0x00, 0x01, 0x00, 0x00});
    cut.Read(shortReader);
    EXPECT_TRUE(shortReader.IsOverrun());
}
