// The bounded byte reader over corrupt input, the file reader on things that are not regular
// files, and the font field codec.
#include "platform/core/ByteReader.h"
#include "platform/core/HugePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the reader table: ReadAll runs the letters of reads over bytes, and the test compares
// the values, the overrun flag and the end position. Give values one entry per letter, since the
// two lists are compared whole.
struct ReadCase {
    const char* name;
    std::vector<BYTE> bytes;
    // What is read, in order: 'b' U8, 'w' U16LE, 'W' U16BE, 'd' U32LE, 'D' U32BE, 'c' count of
    // 4-byte items (U16BE) checked by FitsCount, 'k' skip 3, 's' seek 5.
    const char* reads;
    std::vector<DWORD> values;  // the value of each read ('c' gives the count, 'k'/'s' give 0)
    bool overrun;
    size_t endPosition;
};

// Runs the letters left to right on the caller's reader, which keeps its position and overrun flag
// for the checks afterwards. Each letter listed in ReadCase adds one value; a letter outside that
// list adds nothing.
std::vector<DWORD> ReadAll(CByteReader& r, const char* reads)
{
    std::vector<DWORD> out;
    for (const char* p = reads; *p; ++p) {
        switch (*p) {
        case 'b': out.push_back(r.U8()); break;
        case 'w': out.push_back(r.U16LE()); break;
        case 'W': out.push_back(r.U16BE()); break;
        case 'd': out.push_back(r.U32LE()); break;
        case 'D': out.push_back(r.U32BE()); break;
        case 'c': {
            const WORD count = r.U16BE();
            // A U16 count is at most 0xFFFF, so 0xFFFFFFFF marks a refusal that no real count,
            // zero included, can be mistaken for. In the table a count of 2 needs 8 bytes and 8
            // remain, so it fits; a count of 3 needs 12, is refused, and leaves the reader overrun
            // at the end.
            out.push_back(r.FitsCount(count, 4) ? count : 0xFFFFFFFFu);
            break;
        }
        // The zero is a placeholder that keeps values in step with the letters; the move itself
        // shows in the next read or in the end position.
        case 'k': r.Skip(3); out.push_back(0); break;
        // Seek takes a position from the start, not a distance: in the six-byte row, position 5 is
        // the last byte, 6.
        case 's': r.Seek(5); out.push_back(0); break;
        }
    }
    return out;
}

// A failed read gives zero for the whole value, not the bytes that were there, and moves to the
// end: "D" on three bytes ends at 3. Ending exactly at the last byte is a different state, at the
// end but with no overrun.
const ReadCase kReadCases[] = {
    {"empty: any read is zero and overruns", {}, "b", {0}, true, 0},
    {"empty: nothing read, no overrun", {}, "", {}, false, 0},
    {"little-endian values", {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF}, "wdb", {0x1234, 0x12345678, 0xFF}, false, 7},
    {"big-endian values", {0x12, 0x34, 0x12, 0x34, 0x56, 0x78}, "WD", {0x1234, 0x12345678}, false, 6},
    {"short: a word from one byte is zero and moves to the end", {0xAB}, "w", {0}, true, 1},
    {"short: a dword from three bytes", {1, 2, 3}, "D", {0}, true, 3},
    {"overrun is sticky: later reads stay zero", {1, 2, 3}, "Dbb", {0, 0, 0}, true, 3},
    {"read exactly to the end is no overrun", {1, 2, 3, 4}, "D", {0x01020304}, false, 4},
    {"count that fits", {0, 2, 1, 2, 3, 4, 5, 6, 7, 8}, "c", {2}, false, 2},
    {"count past the end", {0, 3, 1, 2, 3, 4, 5, 6, 7, 8}, "c", {0xFFFFFFFFu}, true, 10},
    {"skip past the end", {1, 2}, "k", {0}, true, 2},
    {"skip inside, then read", {1, 2, 3, 4}, "kb", {0, 4}, false, 4},
    {"seek past the end", {1, 2, 3}, "s", {0}, true, 3},
    {"seek inside, then read", {1, 2, 3, 4, 5, 6}, "sb", {0, 6}, false, 6},
};

TEST(ByteReader, CorruptAndValidInputTable)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // A new reader for each row, because the overrun flag is sticky and would spoil the rows
        // after a failing one.
        CByteReader r(c.bytes);
        EXPECT_EQ(ReadAll(r, c.reads), c.values);
        EXPECT_EQ(r.IsOverrun(), c.overrun);
        EXPECT_EQ(r.Position(), c.endPosition);
        EXPECT_EQ(r.Remaining(), c.bytes.size() - c.endPosition);
    }
}

TEST(ByteReader, SignedReadsAndBlocksPastTheEnd)
{
    // The first four bytes are 0xFFFFFFFE in little-endian order, -2; the next two are 0xFF80 in
    // big-endian order, -128. That leaves 'a' and 'b' for the block read.
    const std::vector<BYTE> bytes = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 'a', 'b'};
    CByteReader r(bytes);
    EXPECT_EQ(r.S32LE(), -2);
    EXPECT_EQ(r.S16BE(), -128);
    BYTE block[5];
    // The 0x55 fill proves that the three zeros expected after 'a' and 'b' are written by
    // ReadBytes and were not in the buffer before. Unlike a short number, a short block keeps the
    // bytes that were there.
    std::memset(block, 0x55, sizeof block);
    r.ReadBytes(block, sizeof block);
    EXPECT_EQ(std::vector<BYTE>(block, block + 5), (std::vector<BYTE>{'a', 'b', 0, 0, 0}));
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.ReadString(4).empty());

    CByteReader s(bytes);
    s.Skip(6);
    EXPECT_EQ(s.ReadString(4), "ab");  // only what is there
    EXPECT_TRUE(s.IsOverrun());
}

TEST(ByteReader, WriterRoundTripsBothByteOrders)
{
    CByteWriter w;
    w.U16LE(0x1234);
    w.U32BE(0xA1B2C3D4);
    w.U8(7);
    // PutString stores the two characters with no length and no terminator, so the reading side
    // must know the length, as ReadString(2) does below.
    w.PutString("xy");
    EXPECT_EQ(w.Bytes(), (std::vector<BYTE>{0x34, 0x12, 0xA1, 0xB2, 0xC3, 0xD4, 7, 'x', 'y'}));
    CByteReader r(w.Bytes());
    EXPECT_EQ(r.U16LE(), 0x1234);
    EXPECT_EQ(r.U32BE(), 0xA1B2C3D4u);
    EXPECT_EQ(r.U8(), 7);
    EXPECT_EQ(r.ReadString(2), "xy");
    EXPECT_FALSE(r.IsOverrun());
}

// ---- files ----

class ReadFileBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kantorel-bytes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Makes a file whose byte i is i * 7 cut to 8 bits, so byte 37 is 259 - 256 = 3. The pattern
    // repeats after 256 bytes, so bytes shifted by less than that are noticed. The stream closes
    // on return, before a test opens the file.
    std::string Write(const char* name, size_t size)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
        return path;
    }

    std::string m_dir;
};

TEST_F(ReadFileBytesTest, FifoFailsAtOnceInsteadOfBlocking)
{
    const std::string fifo = m_dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait here
    // for a writer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadFileBytes(fifo, 1024).has_value());
    // Generous bound: a blocking open would never return at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ReadFileBytesTest, RefusesWhatIsNotAWholeRegularFileWithinTheLimit)
{
    const std::string small = Write("small", 100);
    const std::string empty = Write("empty", 0);
    const std::string fifo = m_dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using F = FileReadFailure;
    struct Case {
        const char* name;
        std::string path;
        size_t limit;
        std::optional<size_t> size;  // nullopt: must fail
        F failure;                   // why
    } cases[] = {
        {"missing file", m_dir + "/missing", 1024, std::nullopt, F::Missing},
        {"missing folder on the way", m_dir + "/missing/file", 1024, std::nullopt, F::Missing},
        {"a file taken for a folder", small + "/file", 1024, std::nullopt, F::Missing},
        {"folder", m_dir, 1 << 20, std::nullopt, F::NotRegularFile},
        {"device", "/dev/zero", 1 << 20, std::nullopt, F::NotRegularFile},
        {"fifo", fifo, 1 << 20, std::nullopt, F::NotRegularFile},
        {"over the limit", small, 99, std::nullopt, F::TooLarge},
        {"exactly the limit", small, 100, 100, F::None},
        {"under the limit", small, 1 << 20, 100, F::None},
        {"empty file", empty, 0, 0, F::None},
        {"empty path", "", 1024, std::nullopt, F::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = ReadFileBytes(c.path, c.limit);
        ASSERT_EQ(bytes.has_value(), c.size.has_value());
        // Starts as a reason no row expects, so a call that leaves it unset fails the comparison.
        // Success must set it too, to None.
        F failure = F::Unreadable;
        const auto again = ReadFileBytes(c.path, c.limit, failure);
        EXPECT_EQ(failure, c.failure);
        ASSERT_EQ(again.has_value(), c.size.has_value());
        // The block reader (no zero-fill) answers the same and reads the same bytes.
        F blockFailure = F::Unreadable;
        const auto block = ReadFileBlock(c.path, c.limit, blockFailure);
        EXPECT_EQ(blockFailure, c.failure);
        ASSERT_EQ(block.has_value(), c.size.has_value());
        // Refused rows end here. For the others the asserts above have shown that again and block
        // hold values, so they can be dereferenced below.
        if (!bytes) continue;
        ASSERT_EQ(bytes->size(), *c.size);
        EXPECT_EQ(*again, *bytes);
        for (size_t i = 0; i < bytes->size(); ++i) ASSERT_EQ((*bytes)[i], static_cast<BYTE>(i * 7));
        // This must come before std::equal, which takes its length from bytes alone and would read
        // past a shorter block.
        ASSERT_EQ(block->size(), bytes->size());
        EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), block->data()));
    }
}

// A file block gives its whole 2 MB pages before a position back, and only those: the bytes from
// the position on stay as read, inside a reuse scope the next block carves the page given back,
// and the block's own release leaves that page to its new holder.
TEST_F(ReadFileBytesTest, BlockGivesBackItsWholeHugePagesBeforeAPosition)
{
    // Two whole huge pages and a 1000-byte tail, so the last page is one that must not be given
    // back.
    const size_t size = 2 * kHugePageSize + 1000;
    const std::string path = Write("big", size);
    // Checks the file's pattern from an offset to the end. The caller passes a page boundary, not
    // the position: for kHugePageSize + 5 the five bytes before the position must also survive.
    const auto rest = [&](const CFileBytes& block, size_t from) {
        for (size_t i = from; i < size; ++i)
            if (block.data()[i] != static_cast<BYTE>(i * 7)) return false;
        return true;
    };
    struct Case {
        size_t position;
        size_t pagesGivenBack;
    } cases[] = {{0, 0}, {kHugePageSize - 1, 0}, {kHugePageSize, 1}, {kHugePageSize + 5, 1}, {size + 10, 2}};
    // The count is the position divided by the page size, rounded down. The last row lies past the
    // end of the file and still gives back two pages, not the partly filled third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Declared before the block, so the reuse scope outlives it within each row.
        const CHugePageBlockReuse reuse;
        FileReadFailure failure = FileReadFailure::None;
        auto block = ReadFileBlock(path, size, failure);
        ASSERT_TRUE(block.has_value());
        // Kept for comparing addresses; once the first page is given back, it must not be read
        // through this pointer.
        BYTE* start = block->data();
        block->GiveBackBefore(c.position);
        block->GiveBackBefore(c.position / 2);   // an earlier position gives nothing more
        EXPECT_TRUE(rest(*block, c.pagesGivenBack * kHugePageSize));
        char* carved = static_cast<char*>(MapHugePageBlock(kHugePageSize, kHugePageSize));
        if (c.pagesGivenBack > 0) {
            // With two pages given back, the new block is still expected at the lower one. With
            // none given back, the file block still holds this address, so the new block must lie
            // elsewhere.
            EXPECT_EQ(carved, reinterpret_cast<char*>(start));
        } else {
            EXPECT_NE(carved, reinterpret_cast<char*>(start));
        }
        block->Release();
        carved[0] = 1;   // still mapped: the block left it to its new holder
        UnmapHugePageBlock(carved, kHugePageSize);
    }
}

// ---- fonts ----

LOGFONT SampleFont()
{
    // The values make mistakes visible: negative numbers test the sign, 0x01020304 shows the byte
    // order, and the one-byte fields run from 1 to 8, so swapped fields show.
    LOGFONT f;
    f.lfHeight = -16;
    f.lfWidth = 0x01020304;
    f.lfEscapement = 900;
    f.lfOrientation = -900;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 2;
    f.lfStrikeOut = 3;
    f.lfCharSet = 4;
    f.lfOutPrecision = 5;
    f.lfClipPrecision = 6;
    f.lfQuality = 7;
    f.lfPitchAndFamily = 8;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

TEST(LogFontCodec, FieldsInEachByteOrderAndTheFixedRecord)
{
    const LOGFONT f = SampleFont();
    CByteWriter big;
    WriteLogFontFields(big, ByteOrder::Big, f);
    ASSERT_EQ(big.Size(), LOGFONT_FIELDS_SIZE);
    EXPECT_EQ(std::vector<BYTE>(big.Bytes().begin(), big.Bytes().begin() + 8),
              (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xF0, 0x01, 0x02, 0x03, 0x04}));
    // The eight one-byte fields come last, after five four-byte ones.
    EXPECT_EQ(std::vector<BYTE>(big.Bytes().end() - 8, big.Bytes().end()), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));

    CByteWriter record;
    WriteLogFontRecord(record, f);
    ASSERT_EQ(record.Size(), LOGFONT_RECORD_SIZE);
    // The record is little-endian: -16 is 0xFFFFFFF0, stored as F0 FF FF FF. The face name starts
    // at byte 28, after 5 * 4 + 8 bytes of fields.
    EXPECT_EQ(std::vector<BYTE>(record.Bytes().begin(), record.Bytes().begin() + 4), (std::vector<BYTE>{0xF0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(record.Bytes()[28], 'A');

    // A round trip alone would pass if writer and reader shared the same wrong order, so it adds
    // to the byte checks above and does not replace them.
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        CByteWriter w;
        WriteLogFontFields(w, order, f);
        CByteReader r(w.Bytes());
        LOGFONT back;
        ReadLogFontFields(r, order, back);
        EXPECT_FALSE(r.IsOverrun());
        EXPECT_EQ(back.lfHeight, f.lfHeight);
        EXPECT_EQ(back.lfWidth, f.lfWidth);
        EXPECT_EQ(back.lfOrientation, f.lfOrientation);
        EXPECT_EQ(back.lfWeight, f.lfWeight);
        EXPECT_EQ(back.lfPitchAndFamily, 8);
    }

    // A record whose face name fills the whole field still reads back terminated; a short one overruns.
    std::vector<BYTE> full = record.Bytes();
    // Overwrites the terminator as well, so the stored name has no zero in it. The reader must
    // give up the last character for one, which leaves LF_FACESIZE - 1.
    std::fill(full.begin() + LOGFONT_FIELDS_SIZE, full.end(), BYTE('x'));
    CByteReader r(full);
    LOGFONT back;
    ReadLogFontRecord(r, back);
    EXPECT_FALSE(r.IsOverrun());
    EXPECT_EQ(std::strlen(back.lfFaceName), static_cast<size_t>(LF_FACESIZE - 1));
    // 30 bytes are the 28 of the fields and two of the name. back still holds the long name from
    // the read above, so "xx" shows that the short read ends the name itself.
    CByteReader shortRecord(full.data(), 30);
    ReadLogFontRecord(shortRecord, back);
    EXPECT_TRUE(shortRecord.IsOverrun());
    EXPECT_STREQ(back.lfFaceName, "xx");
}

}  // namespace
