/*
 * Checks drum patterns from single events up to the list shown to the user: timing, name rules,
 * the file format, saving and loading, and the scan of the pattern folders. Small helpers build
 * file bytes by hand, so reader and writer are each held against the same independent layout. The
 * user and program folders are static state shared by CDrumData and the scan; a test that touches
 * files sets them first and puts them back to empty at its end.
 */
#include "tools/drum/DrumData.h"
#include "tools/drum/DrumPatternScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each pair is a value and its width in bytes, stored low byte first: {0x0102, 2} gives 02 01. A
// width above 4 would shift a DWORD by its full size or more.
std::vector<BYTE> Le(std::initializer_list<std::pair<DWORD, int>> fields)
{
    std::vector<BYTE> out;
    for (auto [v, n] : fields)
        for (int i = 0; i < n; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
    return out;
}

// Header of a pattern file: tag, version, style, beats, length, count.
std::vector<BYTE> Header(WORD version, BYTE style, WORD beats, WORD length, DWORD count)
{
    // The tag's 4 bytes and 2 + 1 + 2 + 2 + 4 for the fields make 15 bytes, the size of a complete
    // file without events.
    std::vector<BYTE> out{'K', 'R', 'D', 'P'};
    auto rest = Le({{version, 2}, {style, 1}, {beats, 2}, {length, 2}, {count, 4}});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// One event record takes 2 + 1 + 2 + 1 + 2 + 1 = 9 bytes; the file holds them back to back after
// the header.
std::vector<BYTE> Event(WORD measure, BYTE beat, WORD position, BYTE key, WORD length, BYTE velocity)
{
    return Le({{measure, 2}, {beat, 1}, {position, 2}, {key, 1}, {length, 2}, {velocity, 1}});
}

// The stream is a temporary, so the file is closed when the statement ends and can be read at
// once. The parent folder must exist, and a failed write is not reported.
void WriteBytes(const fs::path& p, const std::vector<BYTE>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A user and a program pattern folder of their own for each test.
class DrumFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep test runs that go on side by side out of each other's
        // files.
        m_root = fs::temp_directory_path() / ("kantorel-drum-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left a folder with the same name behind.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "program" / "Style");
        fs::create_directories(m_root / "user");
        m_user = m_root / "user" / "Style";  // not created: Save makes it
        CDrumData::SetPatternFolders(CString(m_user.string()), CString((m_root / "program" / "Style").string()));
    }
    void TearDown() override
    {
        // The folders are static, so without this the next test would look into a deleted
        // directory.
        CDrumData::SetPatternFolders(CString(), CString());
        fs::remove_all(m_root);
    }
    fs::path Program(const std::string& file) const { return m_root / "program" / "Style" / file; }
    fs::path User(const std::string& file) const { return m_user / file; }

    fs::path m_root;
    fs::path m_user;
};

} // namespace

TEST(DrumEvent, TimingConversions)
{
    CDrumEvent e;
    e.beat = 2;
    e.position = 500;
    e.length = 250;
    // A bar of 480 ticks with 4 beats has 120 ticks to the beat. Position and length count
    // thousandths of a beat: 2 * 120 + 500 * 120 / 1000 = 300, and 250 * 120 / 1000 = 30.
    EXPECT_EQ(e.GetTime(480, 4), 300);
    EXPECT_EQ(e.GetLength(480, 4), 30);
    e.length = 1;  // 0.12 ticks round up to one tick
    EXPECT_EQ(e.GetLength(480, 4), 1);

    CDrumEvent s;
    // The way back: 300 / 120 is beat 2 with 60 ticks over, 60 * 1000 / 120 = 500, and 30 ticks
    // become 250.
    s.SetTiming(300, 30, 480, 4);
    EXPECT_EQ(s.beat, 2);
    EXPECT_EQ(s.position, 500);
    EXPECT_EQ(s.length, 250);

    // A bar shorter than its beat count, or no beats, must not divide by zero.
    s.SetTiming(5, 5, 2, 4);
    s.SetTiming(5, 5, 480, 0);
    EXPECT_GE(s.GetLength(480, 0), 1);
}

TEST(DrumData, ConstructionAndStyleNames)
{
    CDrumData d;
    EXPECT_TRUE(d.GetName().IsEmpty());
    EXPECT_EQ(d.GetLength(), 1);
    EXPECT_EQ(d.GetBeats(), 1);
    EXPECT_EQ(d.GetFirst(), 0);
    // The largest int stands for a range without an end; FormatRange shows it as three dots.
    EXPECT_EQ(d.GetLast(), 2147483647);
    EXPECT_STREQ(CDrumData::GetStyleName(0), "Rock");
    EXPECT_STREQ(CDrumData::GetStyleName(23), "Waltz");
    EXPECT_STREQ(CDrumData::GetStyleName(24), "Unknown");
    EXPECT_STREQ(CDrumData::GetStyleName(30), "Unknown");

    d.SetName("Rock");
    // Measures count from 0 inside and from 1 in the text, so first 3 is shown as 4 and last 7 as
    // 8. Both numbers are padded to three places, which keeps the list's columns in line.
    d.SetRange(3, 2147483647);
    EXPECT_STREQ(d.FormatRange(), "  4 - ...\tRock");
    d.SetRange(0, 7);
    EXPECT_STREQ(d.FormatRange(), "  1 - 8  \tRock");

    // The name ends at the first dot, not at the extension, so two files such as My.krd and
    // My.Beat.krd share one name.
    d.SetNameFromFileName("My.Beat.krd");
    EXPECT_STREQ(d.GetName(), "My");
}

TEST(DrumData, AddEventRaisesLengthAndBeatsWithoutWrapping)
{
    CDrumData d;
    // The fields are measure, beat, position, key, length and velocity. Measure 3 and beat 5 count
    // from 0, so the pattern grows to 4 measures and 6 beats.
    d.AddEvent(CDrumEvent{3, 5, 0, 36, 100, 90});
    EXPECT_EQ(d.GetLength(), 4);
    EXPECT_EQ(d.GetBeats(), 6);
    // 0xFFFF + 1 would be 0 in 16 bits, and a file with length 0 is refused on loading, so the
    // length stays at its highest value.
    d.AddEvent(CDrumEvent{0xFFFF, 0, 0, 36, 100, 90});
    EXPECT_EQ(d.GetLength(), 0xFFFF);  // never 0
}

TEST(DrumData, SeekMeasureRepeatsThePatternFromItsFirstMeasure)
{
    CDrumData d;
    d.AddEvent(CDrumEvent{0, 0, 0, 36, 100, 90});
    d.AddEvent(CDrumEvent{1, 0, 0, 38, 100, 90});
    // Added after the event of measure 1, yet the walk through measure 0 must still return it
    // behind key 36.
    d.AddEvent(CDrumEvent{0, 2, 0, 42, 100, 90});
    d.SetRange(10, 2147483647);
    struct Case { int scoreMeasure; std::vector<BYTE> keys; };
    // With 2 measures and a first measure of 10, score measure 13 plays (13 - 10) mod 2 = 1, which
    // is key 38. Measure 9 gives -1, which must wrap to 1. For the smallest int, the subtraction
    // of 10 does not fit an int, and the result must still be measure 0.
    const Case cases[] = {
        {10, {36, 42}}, {11, {38}}, {12, {36, 42}}, {13, {38}}, {14, {36, 42}},
        {9, {38}},  // before the range: still a measure of the pattern, never negative
        {-2147483647 - 1, {36, 42}},
    };
    for (const auto& c : cases) {
        d.SeekMeasure(c.scoreMeasure);
        std::vector<BYTE> keys;
        while (const CDrumEvent* e = d.NextEvent()) keys.push_back(e->key);
        EXPECT_EQ(keys, c.keys) << c.scoreMeasure;
    }
}

TEST(DrumData, NameValidation)
{
    struct Case { const char* name; bool valid; };
    // Names are Windows-1252 bytes, so \xE9 is a valid letter. One dot inside a name is allowed,
    // but a leading dot and two dots in a row are not.
    const Case cases[] = {
        {"Rock", true}, {"Bossa Nova 2", true}, {"Caf\xE9", true}, {"My.Beat", true},
        {"", false}, {".hidden", false}, {"a/b", false}, {"a\\b", false}, {"..", false}, {"x..y", false},
        {"tab\there", false}, {"\x7F", false}, {"a:b", false}, {"a*", false}, {"a?", false},
        {"<a>", false}, {"a|b", false}, {"\"q\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CDrumData::IsValidName(c.name), c.valid) << c.name;
    // 201 ASCII characters and ".krd" would take 205 bytes and fit on disk, so this refusal comes
    // from a limit on the name's own length.
    EXPECT_FALSE(CDrumData::IsValidName(CString('x', 201)));
    // The euro sign takes three bytes in the UTF-8 file name: 83 of them and ".krd" fit 255 bytes.
    EXPECT_TRUE(CDrumData::IsValidName(CString('\x80', 83)));
    // 84 * 3 + 4 = 256 bytes, one too many, while 83 give 253.
    EXPECT_FALSE(CDrumData::IsValidName(CString('\x80', 84)));
}

TEST_F(DrumFolders, NamesThatCannotBePatternNamesAreNotListed)
{
    WriteBytes(Program("Good.krd"), Header(1, 0, 4, 1, 0));
    WriteBytes(Program("a:b.krd"), Header(1, 0, 2, 1, 0));
    WriteBytes(Program("\xD0\x94rum.krd"), Header(1, 0, 2, 1, 0));  // Cyrillic: not in Windows-1252
    WriteBytes(Program(std::string(90, '\xE2') + ".krd"), Header(1, 0, 2, 1, 0));  // invalid UTF-8
    CDrumPatternScan scan;
    scan.ScanPatternFolder(CString((m_root / "program" / "Style").string()));
    // An assertion that ends the test, because the next line reads element 0.
    ASSERT_EQ(scan.GetInfos().size(), 1u);
    EXPECT_EQ(scan.GetInfos()[0].name, CString("Good"));

    // A name too long for one file name on disk is refused before any file is made.
    CDrumData d;
    d.SetName(CString('\x80', 84));
    d.AddEvent(CDrumEvent{0, 0, 0, 36, 250, 100});
    EXPECT_FALSE(d.Save());
    // The user folder does not exist before the first successful save, so its absence shows that
    // the name was checked before the disk was touched.
    EXPECT_FALSE(fs::exists(m_user));
}

TEST(DrumData, ParseRefusesCorruptFilesAndKeepsThePattern)
{
    auto withEvents = [](std::vector<BYTE> bytes, std::initializer_list<std::vector<BYTE>> events) {
        for (const auto& e : events) bytes.insert(bytes.end(), e.begin(), e.end());
        return bytes;
    };
    std::vector<BYTE> badTag = Header(1, 0, 4, 1, 0);
    badTag[0] = 'X';
    std::vector<BYTE> shortHeader = Header(1, 0, 4, 1, 0);
    // 10 of the header's 15 bytes: the cut falls inside the length field.
    shortHeader.resize(10);
    std::vector<BYTE> truncatedEvent = withEvents(Header(1, 0, 4, 1, 1), {Event(0, 0, 0, 36, 100, 90)});
    truncatedEvent.pop_back();
    struct Case { const char* what; std::vector<BYTE> bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"wrong tag", badTag},
        {"version 2", Header(2, 0, 4, 1, 0)},
        {"header cut short", shortHeader},
        {"count beyond the bytes", Header(1, 0, 4, 1, 0xFFFFFFFF)},
        {"count one too many", withEvents(Header(1, 0, 4, 1, 2), {Event(0, 0, 0, 36, 100, 90)})},
        {"length 0", Header(1, 0, 4, 0, 0)},
        {"event cut short", truncatedEvent},
    };
    for (const auto& c : cases) {
        CDrumData d;
        // Name, style and event all differ from a new pattern, so a parse that fails after storing
        // some fields would show up in the comparison with the copy.
        d.SetName("Keep");
        d.SetStyle(7);
        d.AddEvent(CDrumEvent{2, 1, 0, 40, 10, 10});
        const CDrumData before = d;
        EXPECT_THROW(d.ParseFile(c.bytes.data(), c.bytes.size(), true), CDrumData::LoadError) << c.what;
        EXPECT_EQ(d, before) << c.what;
    }
}

TEST(DrumData, ParseAcceptsVersionZeroAndAnEmptyPattern)
{
    // Versions 0 and 1 share one layout. A pattern without events still takes its beats and length
    // from the header.
    for (WORD version : {0, 1}) {
        const auto bytes = Header(version, 23, 3, 2, 0);
        ASSERT_EQ(bytes.size(), 15u);
        CDrumData d;
        d.ParseFile(bytes.data(), bytes.size(), true);
        EXPECT_FALSE(d.HasEvents());
        EXPECT_EQ(d.GetStyle(), 23);
        EXPECT_EQ(d.GetBeats(), 3);
        EXPECT_EQ(d.GetLength(), 2);
    }
}

TEST_F(DrumFolders, SaveAndLoadRoundTrip)
{
    CDrumData d;
    d.SetName("Caf\xE9");
    d.SetStyle(9);
    d.AddEvent(CDrumEvent{0, 0, 0, 36, 250, 100});
    d.AddEvent(CDrumEvent{1, 3, 500, 38, 125, 80});
    // Also creates the user folder, which SetUp leaves out.
    ASSERT_TRUE(d.Save());
    EXPECT_TRUE(fs::exists(User("Caf\xC3\xA9.krd")));  // the file system gets UTF-8 names
    EXPECT_TRUE(d.FileExists());

    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadDrumFileBytes(CString(User("Caf\xC3\xA9.krd").string()), bytes));
    // Beats 4 and length 2 come from the second event, beat 3 in measure 1, both counted from 0.
    // With two events the file has 15 + 2 * 9 = 33 bytes.
    auto want = Header(1, 9, 4, 2, 2);
    for (const auto& e : {Event(0, 0, 0, 36, 250, 100), Event(1, 3, 500, 38, 125, 80)}) want.insert(want.end(), e.begin(), e.end());
    EXPECT_EQ(bytes, want);

    CDrumData back;
    // The name is the one thing set here, as it picks the file; style, beats, length and events
    // must come from the bytes.
    back.SetName("Caf\xE9");
    ASSERT_TRUE(back.Load(true));
    EXPECT_EQ(back.GetEvents(), d.GetEvents());
    EXPECT_EQ(back.GetStyle(), 9);
    EXPECT_EQ(back.GetBeats(), 4);
    EXPECT_EQ(back.GetLength(), 2);
}

TEST_F(DrumFolders, LoadResults)
{
    WriteBytes(Program("Bad.krd"), Header(2, 0, 4, 1, 0));
    WriteBytes(Program("Zero.krd"), Header(1, 0, 4, 0, 0));
    struct Case { const char* name; bool result; };
    // A pattern that does not exist is no error, while one that cannot be used is. So false for
    // "../Zero" shows that the name itself was refused: a mere missing file would give true.
    const Case cases[] = {
        {"", true},          // no pattern
        {"Missing", true},   // in neither folder: no events
        {"Bad", false},      // newer version
        {"Zero", false},     // no measures
        {"../Zero", false},  // never leaves the folders
    };
    for (const auto& c : cases) {
        CDrumData d;
        d.SetName(c.name);
        EXPECT_EQ(d.Load(true), c.result) << c.name;
        EXPECT_FALSE(d.HasEvents()) << c.name;
        // After a failure the pattern is as newly made, with one measure.
        EXPECT_EQ(d.GetLength(), 1) << c.name;
    }
}

TEST_F(DrumFolders, SaveRefusesNamesThatLeaveTheFolder)
{
    CDrumData d;
    d.SetName("../escape");
    d.AddEvent(CDrumEvent{0, 0, 0, 36, 250, 100});
    EXPECT_FALSE(d.Save());
    // From user/Style the name would lead one folder up, to this very path.
    EXPECT_FALSE(fs::exists(m_root / "user" / "escape.krd"));
    CString path;
    EXPECT_FALSE(d.GetFilePath(path, false, true));
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(DrumFolders, SaveThatCannotStoreTheFileFailsAndKeepsTheOldOne)
{
    // The user's pattern folder cannot be made: a file stands in its place.
    WriteBytes(m_user, {'x'});
    CDrumData d;
    d.SetName("Rock");
    d.AddEvent(CDrumEvent{0, 0, 0, 36, 250, 100});
    EXPECT_FALSE(d.Save());
    // Still the single byte written above, so the failed save did not replace the file.
    EXPECT_EQ(fs::file_size(m_user), 1u);

    // A folder in the file's place: the save fails and leaves it.
    fs::remove(m_user);
    // Creates the user folder as well, so this time the save gets as far as storing the file.
    fs::create_directories(User("Rock.krd"));
    EXPECT_FALSE(d.Save());
    EXPECT_TRUE(fs::is_directory(User("Rock.krd")));
    // The single entry is the Rock.krd folder; a temporary left by the failed save would be a
    // second one.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_user), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(DrumFolders, UserPatternShadowsProgramPatternAlsoWhenScanningTheProgramFolder)
{
    fs::create_directories(m_user);
    WriteBytes(User("Bossa.krd"), Header(1, 9, 4, 2, 0));
    WriteBytes(Program("Bossa.krd"), Header(1, 1, 3, 1, 0));
    WriteBytes(Program("My.Beat.krd"), Header(1, 0, 2, 1, 0));
    WriteBytes(Program("My.krd"), Header(1, 0, 5, 1, 0));
    WriteBytes(Program("readme.txt"), {'x'});
    WriteBytes(Program(".hidden.krd"), Header(1, 0, 2, 1, 0));

    CDrumPatternScan scan;
    scan.ScanPatternFolder(CString((m_root / "program" / "Style").string()));
    // Bossa.krd, My.Beat.krd and My.krd are listed; the text file and the hidden name are not.
    ASSERT_EQ(scan.GetInfos().size(), 3u);
    for (const auto& info : scan.GetInfos()) {
        if (info.name == "Bossa") {
            // 4 beats, 2 measures and style 9 are the user file's values; the program file that
            // was scanned has 3, 1 and 1.
            EXPECT_EQ(info.beats, 4);
            EXPECT_EQ(info.measures, 2);
            EXPECT_EQ(info.style, 9);
        } else {
            EXPECT_EQ(info.name, CString("My"));  // My.Beat.krd is listed as My and reads My.krd
            // Both rows named My show 5 beats. The 2 beats in My.Beat.krd do not appear, because
            // the details are read by name.
            EXPECT_EQ(info.beats, 5);
        }
    }
}

TEST(DrumPatternScan, ListOrderAndShadowing)
{
    // Rows are inserted at the top in sorted order (more beats first, greater names first), so the
    // list shows fewer beats first and names ascending; Rock stays beside Rock2, and a name in both
    // folders shows once.
    CDrumPatternScan scan;
    const fs::path dir = fs::temp_directory_path() / ("kantorel-drum-scan-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CDrumData::SetPatternFolders(CString(), CString(dir.string()));
    WriteBytes(dir / "Rock.krd", Header(1, 0, 4, 1, 0));
    WriteBytes(dir / "Rock2.krd", Header(1, 0, 4, 1, 0));
    WriteBytes(dir / "Waltz.krd", Header(1, 23, 3, 1, 0));
    WriteBytes(dir / "Ballad.krd", Header(1, 1, 4, 1, 0));
    const fs::path user = dir / "user";
    fs::create_directories(user);
    WriteBytes(user / "Rock.krd", Header(1, 0, 4, 1, 0));
    CDrumData::SetPatternFolders(CString(user.string()), CString(dir.string()));
    scan.Scan();
    const auto rows = scan.FillPatternList();
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.info.name.str());
    // The sorted order is Rock2, Rock, Ballad, Waltz; inserting each at the top turns it round.
    // Waltz leads with 3 beats, the others have 4.
    EXPECT_EQ(names, (std::vector<std::string>{"Waltz", "Ballad", "Rock", "Rock2"}));
    EXPECT_EQ(rows.front().itemData, 3);
    CDrumData::SetPatternFolders(CString(), CString());
    fs::remove_all(dir);
}

TEST(DrumPatternScan, AnUpperCaseExtensionIsListedAndLoads)
{
    const fs::path dir = fs::temp_directory_path() / ("kantorel-drum-ext-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CDrumData::SetPatternFolders(CString(), CString(dir.string()));
    CDrumData source;
    source.AddEvent(CDrumEvent{0, 1, 0, 38, 500, 99});
    const std::vector<BYTE> bytes = source.ToFileBytes();
    // Written by hand because Save would use the lower-case extension, which is a different file
    // where the file system tells case apart.
    WriteBytes(dir / "Samba.KRD", bytes);
    CDrumPatternScan scan;
    scan.Scan();
    const auto rows = scan.FillPatternList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].info.name, CString("Samba"));
    CDrumData listed;
    // The name carries no extension, so finding and loading the file must cope with the upper-case
    // one by themselves.
    listed.SetName(rows[0].info.name);
    EXPECT_TRUE(listed.FileExists());
    ASSERT_TRUE(listed.Load());
    EXPECT_EQ(listed.GetEvents(), source.GetEvents());
    CDrumData::SetPatternFolders(CString(), CString());
    fs::remove_all(dir);
}

TEST(DrumPatternScan, ShippedPatternsAllLoadWithEvents)
{
    const CString programFolder = CString(std::string(KANTOREL_SOURCE_DIR) + "/res/Style");
    CDrumData::SetPatternFolders(CString(), programFolder);
    CDrumPatternScan scan;
    scan.Scan();
    const auto rows = scan.FillPatternList();
    ASSERT_GE(rows.size(), 7u);
    // The list drops repeated names and the scan does not, so equal sizes mean that each shipped
    // file has a name of its own.
    EXPECT_EQ(rows.size(), scan.GetInfos().size());  // no name hides another
    for (const auto& row : rows) {
        CDrumData d;
        d.SetName(row.info.name);
        ASSERT_TRUE(d.Load(true)) << row.info.name.GetString();
        EXPECT_TRUE(d.HasEvents()) << row.info.name.GetString();
        EXPECT_LT(d.GetStyle(), CDrumData::kStyleCount) << row.info.name.GetString();
        EXPECT_EQ(d.GetBeats(), row.info.beats) << row.info.name.GetString();
        for (const CDrumEvent& e : d.GetEvents()) {
            // An event at or past the length would lie outside the measures that repeat, and a
            // position of 1000 would already be the next beat.
            EXPECT_LT(e.measure, d.GetLength());
            EXPECT_LT(e.position, 1000);
            EXPECT_GE(e.key, 35);
            EXPECT_LE(e.key, 81);
        }
    }
    EXPECT_EQ(rows.front().info.beats, 3);  // Waltz: fewer beats first
    CDrumData::SetPatternFolders(CString(), CString());
}
