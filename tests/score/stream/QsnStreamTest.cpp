#include "score/stream/QsnStream.h"

#include "score/stream/ScoreDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A four-letter kind tag as score files store it, the first letter in the top byte.
constexpr DWORD MakeTag(const char (&l)[5])
{
    return DWORD(BYTE(l[0])) << 24 | DWORD(BYTE(l[1])) << 16 | DWORD(BYTE(l[2])) << 8 | DWORD(BYTE(l[3]));
}

CQsnReadStream ReaderOver(std::vector<BYTE> bytes, WORD version = QSN_CURRENT_VERSION)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetData(std::move(bytes));
    r.SetVersion(version);
    return r;
}

std::filesystem::path TempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("kantorel-stream-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(QsnWriteStream, IntegersAndHeaderAreBigEndian)
{
    CQsnWriteStream w;
    EXPECT_EQ(w.Write(0x249, 2), 2);
    EXPECT_EQ(w.GetBytes(), (std::vector<BYTE>{0x02, 0x49}));
    CQsnReadStream r(w, nullptr);
    WORD v = 0;
    EXPECT_EQ(r.Read(v, 2), 2);
    EXPECT_EQ(v, 585);

    CQsnWriteStream h;
    h.WriteHeader();
    EXPECT_EQ(h.GetBytes(), (std::vector<BYTE>{'Q', 'S', 'N', ' ', 0x02, 0x49}));
}

TEST(QsnWriteStream, StringsAlwaysCarryCodeThree)
{
    struct Case { CString text; BYTE code; std::vector<BYTE> want; };
    const Case cases[] = {
        {"abc", QSN_CODE_1252, {0x03, 0x00, 0x03, 'a', 'b', 'c'}},
        {"", QSN_CODE_1252, {0x03, 0x00, 0x00}},
        {"\xE9", QSN_CODE_1252, {0x03, 0x00, 0x02, 0xC3, 0xA9}},
        {"\x80", QSN_CODE_1252, {0x03, 0x00, 0x03, 0xE2, 0x82, 0xAC}},
        {"\xC3\xA9", QSN_CODE_UTF8, {0x03, 0x00, 0x02, 0xC3, 0xA9}},
        {"\x82\xA0", QSN_CODE_932, {0x03, 0x00, 0x03, 0xE3, 0x81, 0x82}},  // hiragana a
        {"Glo-", QSN_CODE_1252, {0x03, 0x00, 0x04, 'G', 'l', 'o', '-'}},      // plain text is copied
        {"la\xE9", QSN_CODE_1252, {0x03, 0x00, 0x04, 'l', 'a', 0xC3, 0xA9}},  // one high byte converts all
        {"ab", QSN_CODE_932, {0x03, 0x00, 0x02, 'a', 'b'}},
    };
    for (const auto& c : cases) {
        CQsnWriteStream w;
        w.WriteCString(c.text, c.code);
        EXPECT_EQ(w.GetBytes(), c.want) << c.text.GetString();
    }
}

TEST(QsnReadStream, StringsHonourVersionAndWantedCode)
{
    struct Case { std::vector<BYTE> bytes; WORD version; BYTE wanted; std::string want; };
    const Case cases[] = {
        {{0x00, 0x03, 'a', 'b', 'c'}, 582, QSN_CODE_1252, "abc"},           // no code byte before 583
        {{0x03, 0x00, 0x02, 0xC3, 0xA9}, 585, QSN_CODE_1252, "\xE9"},
        {{0x03, 0x00, 0x02, 0xC3, 0xA9}, 585, QSN_CODE_UTF8, "\xC3\xA9"},
        {{0x01, 0x00, 0x01, 0xE9}, 585, QSN_CODE_UTF8, "\xC3\xA9"},
        {{0x03, 0x00, 0x03, 'a', 0x00, 'b'}, 585, QSN_CODE_UTF8, "a"},       // a NUL ends the text
        {{0x03, 0x00, 0x03, 0xE3, 0x81, 0x82}, 585, QSN_CODE_932, "\x82\xA0"},
        {{0x01, 0x00, 0x03, 'a', 'b', 'c'}, 585, QSN_CODE_UTF8, "abc"},      // plain text is copied
        {{0x03, 0x00, 0x03, 'a', 0xC3, 0xA9}, 585, QSN_CODE_1252, "a\xE9"},
        {{0x01, 0x00, 0x02, 'a', 0xE9}, 585, QSN_CODE_UTF8, "a\xC3\xA9"},
        {{0x03, 0x00, 0x03, 'a', 0x00, 0xE9}, 585, QSN_CODE_1252, "a"},      // what follows a NUL is dropped
    };
    for (const auto& c : cases) {
        auto r = ReaderOver(c.bytes, c.version);
        EXPECT_EQ(r.ReadStdString(c.wanted), c.want);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_FALSE(r.IsOverrun());
        auto r2 = ReaderOver(c.bytes, c.version);
        EXPECT_EQ(r2.ReadCString(c.wanted).str(), c.want);
    }
}

TEST(QsnWriteStream, RecordFrameCountsHeaderAndBody)
{
    CQsnWriteStream w;
    w.BeginRecord(MakeTag("stem"), 7);
    w.Write(0xDEADBEEF, 4);
    w.EndRecord();
    EXPECT_EQ(w.GetBytes(), (std::vector<BYTE>{0x73, 0x74, 0x65, 0x6D, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x07, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_FALSE(w.HasFailed());
}

TEST(QsnWriteStream, OversizedRecordFailsTheWriter)
{
    CQsnWriteStream w;
    w.BeginRecord(MakeTag("text"), 1);
    for (int i = 0; i < 70000; ++i) w.Write(0, 1);
    w.EndRecord();
    EXPECT_TRUE(w.HasFailed());
}

TEST(QsnWriteStream, CapacityDoublesWhenTheBytesReachIt)
{
    CQsnWriteStream w;
    for (size_t i = 0; i + 1 < CQsnWriteStream::kInitialCapacity; ++i) w.Write(0x55, 1);
    EXPECT_EQ(w.GetCapacity(), 102400u);
    w.Write(0x55, 1);
    EXPECT_EQ(w.GetCapacity(), 204800u);
    EXPECT_EQ(w.GetLength(), 102400u);
    EXPECT_EQ(w.GetData()[102399], 0x55);
}

TEST(QsnWriteStream, ReserveTotalMakesRoomOnceAndKeepsTheBytes)
{
    CQsnWriteStream w;
    w.Write(0xA1B2C3D4, 4);
    // Below the capacity nothing changes.
    w.ReserveTotal(1000);
    EXPECT_EQ(w.GetCapacity(), CQsnWriteStream::kInitialCapacity);
    // One step to the size asked (and the byte the doubling keeps free), the bytes kept.
    constexpr size_t kTotal = 3'000'000;
    w.ReserveTotal(kTotal);
    EXPECT_EQ(w.GetCapacity(), kTotal + 1);
    EXPECT_EQ(w.GetBytes(), (std::vector<BYTE>{0xA1, 0xB2, 0xC3, 0xD4}));
    // Writing up to the size asked neither moves nor grows the buffer.
    const BYTE* data = w.GetData();
    std::vector<BYTE> block(1000, 0x5A);
    while (w.GetLength() + block.size() <= kTotal) w.WriteBytes(block.data(), block.size());
    while (w.GetLength() < kTotal) w.Write(0x5A, 1);
    EXPECT_EQ(w.GetData(), data);
    EXPECT_EQ(w.GetCapacity(), kTotal + 1);
    // Past it the doubling takes over, the bytes intact.
    w.Write(0x77, 2);
    EXPECT_EQ(w.GetCapacity(), 2 * (kTotal + 1));
    ASSERT_EQ(w.GetLength(), kTotal + 2);
    EXPECT_EQ(w.GetData()[3], 0xD4);
    EXPECT_EQ(w.GetData()[kTotal - 1], 0x5A);
    EXPECT_EQ(w.GetData()[kTotal + 1], 0x77);
}

TEST(QsnWriteStream, LongStringIsCutAtACharacterBoundaryAndCountMatches)
{
    // 30000 two-byte characters in UTF-8 (60000 bytes) plus 3000 three-byte ones: over 65535.
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "\xC3\xA9";
    for (int i = 0; i < 3000; ++i) text += "\xE2\x82\xAC";
    CQsnWriteStream w;
    w.WriteStdString(text, QSN_CODE_UTF8);
    const auto b = w.GetBytes();
    const size_t count = (b[1] << 8) | b[2];
    EXPECT_EQ(b.size(), 3 + count);
    EXPECT_LE(count, 65535u);
    EXPECT_NE(b.back() & 0xC0, 0xC0);                       // never ends on a lead byte
    auto r = ReaderOver(b);
    const std::string back = r.ReadStdString(QSN_CODE_UTF8);
    EXPECT_EQ(back, text.substr(0, count));
    EXPECT_EQ(count, 60000u + 5535u / 3 * 3);
}

TEST(QsnWriteStream, OversizedBlobIsRefused)
{
    CQsnWriteStream w;
    std::vector<BYTE> big(70000, 1);
    EXPECT_FALSE(w.WriteBlob(big.data(), big.size()));
    EXPECT_EQ(w.GetLength(), 0u);
    EXPECT_TRUE(w.HasFailed());
    std::vector<BYTE> small{1, 2, 3};
    CQsnWriteStream ok;
    EXPECT_TRUE(ok.WriteBlob(small.data(), small.size()));
    EXPECT_EQ(ok.GetBytes(), (std::vector<BYTE>{0x00, 0x03, 1, 2, 3}));
}

TEST(QsnReadStream, CompoundValues)
{
    CQsnWriteStream w;
    w.WriteIdList({});
    w.WriteIdList({7, 0x01020304});
    const BYTE blob[] = {9, 8, 7, 6};
    w.WriteBlob(blob, sizeof(blob));
    w.WriteBlob(blob, 2);
    CQsnReadStream r(w, nullptr);
    std::vector<DWORD> ids{1, 2, 3};
    r.ReadIdList(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(r.GetPosition(), 2u);
    r.ReadIdList(ids);
    EXPECT_EQ(ids, (std::vector<DWORD>{7, 0x01020304}));
    BYTE small[2] = {};
    EXPECT_EQ(r.ReadBlob(small, sizeof(small)), 4u);  // only two bytes fit; the rest is skipped
    EXPECT_EQ(small[0], 9);
    EXPECT_EQ(small[1], 8);
    EXPECT_EQ(r.ReadByteVector(), (std::vector<BYTE>{9, 8}));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.IsOverrun());
}

TEST(QsnReadStream, StringToBufferAlwaysTerminates)
{
    struct Case { std::vector<BYTE> bytes; size_t size; BYTE wanted; std::string want; };
    const Case cases[] = {
        {{0x01, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'}, 4, QSN_CODE_1252, "hel"},
        {{0x01, 0x00, 0x03, 'a', 'b', 'c'}, 4, QSN_CODE_1252, "abc"},
        {{0x03, 0x00, 0x02, 0xC3, 0xA9}, 8, QSN_CODE_1252, "\xE9"},
        {{0x01, 0x00, 0x00}, 1, QSN_CODE_1252, ""},
    };
    for (const auto& c : cases) {
        auto r = ReaderOver(c.bytes);
        std::vector<char> buf(c.size + 4, 'X');
        r.ReadStringToBuffer(buf.data(), c.size, c.wanted);
        EXPECT_EQ(std::string(buf.data()), c.want);
        EXPECT_EQ(buf[c.size], 'X');  // nothing written past the buffer
        EXPECT_TRUE(r.AtEnd());
    }
}

// A buffer stored whole (text, terminator, trailing bytes) reads back byte for byte; one stored
// shorter is terminated after its bytes and the rest is left as it was.
TEST(QsnReadStream, StringToBufferKeepsTheBytesAfterATerminator)
{
    struct Case { std::vector<BYTE> bytes; BYTE wanted; std::string want; };   // want: all 6 buffer bytes
    const Case cases[] = {
        {{0x01, 0x00, 0x06, 'm', 0, 'x', 'y', 0, 'z'}, QSN_CODE_1252, {'m', 0, 'x', 'y', 0, 'z'}},
        {{0x01, 0x00, 0x06, 'a', 'b', 'c', 'd', 'e', 'f'}, QSN_CODE_1252, {'a', 'b', 'c', 'd', 'e', 0}},
        {{0x01, 0x00, 0x02, 'a', 'b'}, QSN_CODE_1252, {'a', 'b', 0, '.', '.', '.'}},
        {{0x03, 0x00, 0x06, 0xC3, 0xA9, 0, 'q', 'r', 's'}, QSN_CODE_1252, {'\xE9', 0, 0, 'q', 'r', 's'}},
    };
    for (const auto& c : cases) {
        auto r = ReaderOver(c.bytes);
        std::string buf(6, '.');
        r.ReadStringToBuffer(buf.data(), buf.size(), c.wanted);
        EXPECT_EQ(buf, c.want);
        EXPECT_TRUE(r.AtEnd());
    }
}

// Truncated or lying input: every read stays inside the data, yields zeros past the end and marks
// the stream as overrun.
TEST(QsnReadStream, CorruptInputIsBoundedAndFlagged)
{
    struct Case { const char* name; std::vector<BYTE> bytes; std::function<void(CQsnReadStream&)> read; };
    const Case cases[] = {
        {"dword past end", {0x01, 0x02}, [](CQsnReadStream& r) { EXPECT_EQ(r.ReadDword(), 0u); }},
        {"header short", {'Q', 'S', 'N'}, [](CQsnReadStream& r) { r.ReadHeader(); EXPECT_EQ(r.GetVersion(), 0); }},
        {"string count too big", {0x03, 0xFF, 0xFF, 'a'}, [](CQsnReadStream& r) { EXPECT_EQ(r.ReadStdString(3), "a"); }},
        {"string no count", {0x03}, [](CQsnReadStream& r) { EXPECT_EQ(r.ReadStdString(3), ""); }},
        {"id list too long", {0x40, 0x00, 0, 0, 0, 1}, [](CQsnReadStream& r) { std::vector<DWORD> v; r.ReadIdList(v); EXPECT_TRUE(v.empty()); }},
        {"blob too long", {0x00, 0x09, 1, 2}, [](CQsnReadStream& r) { BYTE b[16] = {}; r.ReadBlob(b, sizeof(b)); EXPECT_EQ(b[1], 2); }},
        {"byte vector too long", {0x00, 0x09, 1}, [](CQsnReadStream& r) { EXPECT_EQ(r.ReadByteVector().size(), 1u); }},
        {"bytes past end", {1, 2}, [](CQsnReadStream& r) { BYTE b[4] = {9, 9, 9, 9}; r.ReadBytes(b, 4); EXPECT_EQ(b[2], 0); EXPECT_EQ(b[3], 0); }},
        {"skip past end", {1, 2}, [](CQsnReadStream& r) { r.Skip(3); }},
        {"buffer string too long", {0x01, 0x10, 0x00, 'x'}, [](CQsnReadStream& r) { char b[8]; r.ReadStringToBuffer(b, sizeof(b), 1); EXPECT_STREQ(b, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ReaderOver(c.bytes);
        c.read(r);
        EXPECT_TRUE(r.IsOverrun());
        EXPECT_EQ(r.GetPosition(), r.GetSize());
        EXPECT_EQ(r.ReadDword(), 0u);  // the flag is sticky and reads stay at the end
        EXPECT_TRUE(r.IsOverrun());
    }
}

TEST(QsnStreamFiles, ReadFileFailsForMissingFileAndReadsWholeFile)
{
    const auto dir = TempDir();
    CQsnReadStream missing(CString((dir / "nope.qsn").c_str()), nullptr);
    EXPECT_FALSE(missing.ReadFile());

    CQsnWriteStream w(CString((dir / "a.qsn").c_str()));
    w.WriteHeader();
    w.WriteCString("x", QSN_CODE_1252);
    ASSERT_TRUE(w.WriteFile());
    CQsnReadStream r(CString((dir / "a.qsn").c_str()), nullptr);
    ASSERT_TRUE(r.ReadFile());
    r.ReadHeader();
    EXPECT_EQ(r.GetMagic(), QSN_MAGIC);
    EXPECT_EQ(r.GetVersion(), 585);
    EXPECT_EQ(r.ReadCString(QSN_CODE_1252), CString("x"));
    std::filesystem::remove_all(dir);
}

TEST(QsnStreamFiles, ReadFileRefusesPipesFoldersAndFilesOverTheLimit)
{
    const auto dir = TempDir();
    const auto pipe = dir / "pipe.qsn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A sparse file one byte over the limit (a file at the limit is read: see the byte layer).
    const auto over = dir / "over.qsn";
    std::ofstream(over).close();
    std::filesystem::resize_file(over, QSN_MAX_FILE_SIZE + 1);
    for (const auto& path : {pipe, dir, over}) {
        SCOPED_TRACE(path.string());
        CQsnReadStream r(CString(path.c_str()), nullptr);
        EXPECT_FALSE(r.ReadFile());  // a pipe fails at once instead of waiting for a writer
        EXPECT_EQ(r.GetSize(), 0u);
    }
    std::filesystem::remove_all(dir);
}

TEST(QsnStreamFiles, BackslashPathsWork)
{
    const auto dir = TempDir();
    std::string path = (dir / "b.qsn").string();
    for (char& c : path) if (c == '/') c = '\\';
    CQsnWriteStream w{CString(path.c_str())};
    w.Write(1, 1);
    EXPECT_TRUE(w.WriteFile());
    EXPECT_TRUE(std::filesystem::exists(dir / "b.qsn"));
    std::filesystem::remove_all(dir);
}

TEST(QsnStreamFiles, FailedSaveKeepsTheOldFile)
{
    const auto dir = TempDir();
    const auto target = dir / "keep.qsn";
    { std::ofstream(target) << "old content"; }

    // A writer that failed (oversized record) refuses to store.
    CQsnWriteStream bad(CString(target.c_str()));
    bad.BeginRecord(MakeTag("text"), 1);
    for (int i = 0; i < 70000; ++i) bad.Write(0, 1);
    bad.EndRecord();
    EXPECT_FALSE(bad.WriteFile());

    // A folder that cannot be written: the save fails and the old file is untouched.
    if (::geteuid() != 0) {
        ::chmod(dir.c_str(), 0555);
        CQsnWriteStream w(CString(target.c_str()));
        w.Write(1, 1);
        EXPECT_FALSE(w.WriteFile());
        ::chmod(dir.c_str(), 0755);
    }
    // A target whose folder does not exist.
    CQsnWriteStream nowhere(CString((dir / "missing" / "x.qsn").c_str()));
    nowhere.Write(1, 1);
    EXPECT_FALSE(nowhere.WriteFile());

    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old content");
    // No temporary files are left behind.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++files; }
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(dir);
}

namespace {

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t TemporariesIn(const std::filesystem::path& dir)
{
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".kantorel-save-", 0) == 0) ++count;
    return count;
}

// Records of every kind of value, of sizes from a few bytes to near the 16-bit limit, so that
// the buffer fills with a record open at many different points: several MB in all.
void WriteRecords(CQsnWriteStream& w)
{
    w.WriteHeader();
    const std::vector<BYTE> blob(60000, 0xB1);
    std::vector<DWORD> ids;
    for (DWORD r = 1; r <= 1500; ++r) {
        w.BeginRecord(MakeTag("test"), r);
        w.Write(r * 2654435761u, 4);
        w.Write(r & 0xFF, 1);
        ids.assign(r % 17, r);
        w.WriteIdList(ids);
        w.WriteStdString(std::string(r % 300, char('a' + r % 26)), QSN_CODE_UTF8);
        if (r % 7 == 0) w.WriteBlob(blob.data(), 1000 + (r * 7919) % 59000);
        w.EndRecord();
    }
}

} // namespace

// A writer that stores its finished records in the file as it goes writes the same bytes as one
// that holds them all, over a longer old file.
TEST(QsnStreamFiles, StreamingWriterStoresTheSameBytes)
{
    const auto dir = TempDir() / "streamed";
    std::filesystem::create_directories(dir);
    CQsnWriteStream whole;
    WriteRecords(whole);
    const std::string want(reinterpret_cast<const char*>(whole.GetData()), whole.GetLength());
    ASSERT_GT(want.size(), size_t{4} << 20);

    const auto target = dir / "s.qsn";
    { std::ofstream(target) << std::string(want.size() + 5000, 'o'); }
    CQsnWriteStream w(CString(target.c_str()));
    w.StreamToFile();
    WriteRecords(w);
    EXPECT_EQ(w.GetLength(), want.size());
    EXPECT_LT(w.GetCapacity(), want.size());  // not held whole
    ASSERT_TRUE(w.WriteFile());
    EXPECT_TRUE(FileText(target) == want);
    // Its stored bytes are gone: a second store is refused and the file stays.
    EXPECT_FALSE(w.WriteFile());
    EXPECT_TRUE(FileText(target) == want);
    EXPECT_EQ(TemporariesIn(dir), 0u);
    std::filesystem::remove_all(dir);
}

// A streaming writer that fails after storing part of its bytes, or is dropped unfinished, keeps
// the old file and leaves no temporary file.
TEST(QsnStreamFiles, StreamingWriterThatFailsKeepsTheOldFile)
{
    const auto dir = TempDir() / "streamfail";
    std::filesystem::create_directories(dir);
    const auto target = dir / "keep.qsn";
    struct Case { const char* name; void (*spoil)(CQsnWriteStream&); bool store; };
    const Case cases[] = {
        {"record too long", [](CQsnWriteStream& w) {
             w.BeginRecord(MakeTag("text"), 1);
             for (int i = 0; i < 70000; ++i) w.Write(0, 1);
             w.EndRecord();
         }, true},
        {"record left open", [](CQsnWriteStream& w) { w.BeginRecord(MakeTag("open"), 2); }, true},
        {"stored bytes patched", [](CQsnWriteStream& w) { w.PutBigEndian(0xFFFF, 10, 2); }, true},
        {"dropped unfinished", [](CQsnWriteStream&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(target) << "old content"; }
        {
            CQsnWriteStream w(CString(target.c_str()));
            w.StreamToFile();
            WriteRecords(w);
            c.spoil(w);
            if (c.store) {
                EXPECT_FALSE(w.WriteFile());
            }
        }
        EXPECT_EQ(FileText(target), "old content");
        EXPECT_EQ(TemporariesIn(dir), 0u);
    }
    // Where no temporary can be made, the writer keeps its bytes and the store fails as usual.
    CQsnWriteStream nowhere(CString((dir / "missing" / "x.qsn").c_str()));
    nowhere.StreamToFile();
    WriteRecords(nowhere);
    EXPECT_EQ(nowhere.GetBytes().size(), nowhere.GetLength());
    EXPECT_FALSE(nowhere.WriteFile());
    std::filesystem::remove_all(dir);
}

TEST(CodeConversion, Windows1252RoundTripsEveryByteThroughUtf8)
{
    for (int b = 1; b < 256; ++b) {
        const CString one(static_cast<char>(b));
        CString utf8, back;
        StringCodeToUtf8(one, QSN_CODE_1252, utf8);
        Utf8ToStringCode(utf8, QSN_CODE_1252, back);
        EXPECT_EQ(back, one) << "byte " << b;
    }
}

TEST(CodeConversion, RecodeAndConvertCodePage)
{
    CString out("untouched");
    StringCodeToUtf8(CString("x"), 9, out);  // unknown code leaves the target alone
    EXPECT_EQ(out, CString("untouched"));
    RecodeString(CString("\xE9"), QSN_CODE_1252, out, QSN_CODE_932);
    EXPECT_EQ(out, CString("?"));            // no e-acute in code page 932
    RecodeString(CString("\x82\xA0"), QSN_CODE_932, out, QSN_CODE_UTF8);
    EXPECT_EQ(out, CString("\xE3\x81\x82"));
    EXPECT_EQ(ConvertCodePage(CString("caf\xE9"), 1252, 65001), CString("caf\xC3\xA9"));
    EXPECT_EQ(ConvertCodePage(CString("a\0b", 3), 1252, 65001), CString("a"));
}

// Giving back the bytes already read must leave every byte from the position on as it was, for
// positions on and between page bounds, and twice over the same range.
TEST(QsnReadStream, ReleasedBytesLeaveTheRestIntact)
{
    constexpr size_t kSize = 5 * 4096 + 123;
    std::vector<BYTE> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
    for (const std::vector<size_t>& positions : {std::vector<size_t>{0}, {4096}, {2 * 4096 + 5}, {4096 + 1, 3 * 4096}, {kSize}, {kSize + 10}}) {
        CQsnReadStream r = ReaderOver(bytes);
        size_t last = 0;
        for (size_t p : positions) {
            r.ReleaseDataBefore(p);
            last = p;
        }
        const size_t from = std::min(last, kSize);
        r.SetPosition(from);
        std::vector<BYTE> rest(kSize - from);
        r.ReadBytes(rest.data(), rest.size());
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from))) << last;
        EXPECT_FALSE(r.IsOverrun()) << last;
    }
}

TEST(QsnReadStream, FieldRunsReadWhatFieldByFieldReadsGiveAtEveryCut)
{
    // A run of a dword, two bytes, a word and a byte (9 bytes), then a byte after it, over data
    // cut at every length: values, position and overrun must match reading the fields one by one
    // (a field that does not fit whole reads 0 and ends the data).
    const std::vector<BYTE> whole = {0x81, 0x02, 0x03, 0x04, 0xF5, 0x06, 0x97, 0x08, 0x09, 0xAA};
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<BYTE> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        auto one = ReaderOver(bytes);
        std::vector<DWORD> expected = {one.ReadDword(), one.ReadByte(), one.ReadByte(), one.ReadWord(), one.ReadByte()};
        auto run = ReaderOver(bytes);
        std::vector<DWORD> got;
        {
            CQsnFields f(run, 9);
            got = {f.Dword(), f.Byte(), f.Byte(), f.Word(), f.Byte()};
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(run.GetPosition(), one.GetPosition());
        EXPECT_EQ(run.IsOverrun(), one.IsOverrun());
        EXPECT_EQ(run.ReadByte(), one.ReadByte());   // the read after the run starts in the same place
        EXPECT_EQ(run.IsOverrun(), one.IsOverrun());
    }
}
