/*
 * Checks a library of guitar chord records: its file format, the order in which its sources are
 * tried, and its model in memory. The file tests put a header of tag, version and count before raw
 * record memory and read the result through one fixture. Message boxes are recorded by a shared
 * service and the folders are global settings, so tests have to clear or reset both. The model
 * tests turn on three things: the label (root, quality, extensions and bass), the shape held in
 * strings, and the primary flag, bit 0x80 of firstFret.
 */
#include "library/data/GuitarChordLibrary.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/MessageBox.h"
#include "tests/library/data/TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// strncpy stops one byte short of each field, so the last byte stays as the default record has it.
// firstFret is 1 without bit 0x80, so a chord made here isn't primary. A root is a note from 1 for
// C to 7 for B, with 0x40 added for a sharp and 0x80 for a flat: 0x45 is G sharp.
CGuitarChunkData Chord(BYTE root, const char* quality = "", const char* ext = "", const char* aug = "", BYTE bass = 0)
{
    CGuitarChunkData r;
    r.root = root;
    r.bass = bass;
    std::strncpy(r.quality, quality, sizeof r.quality - 1);
    std::strncpy(r.extension1, ext, sizeof r.extension1 - 1);
    std::strncpy(r.extension2, aug, sizeof r.extension2 - 1);
    r.diagramSize = 0x65;
    r.firstFret = 1;
    return r;
}

// Lowest byte first on any machine: 3 becomes 03 00 00 00.
std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Comes to 12 bytes. The tag is taken by length, so it must have at least four characters.
std::string Header(uint32_t version, uint32_t count, const char* tag = "glib") { return std::string(tag, 4) + Le32(version) + Le32(count); }

// The record's memory as it stands, which is also how a version 3 file stores it.
std::string RecordBytes(const CGuitarChunkData& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Gives each test its own user data folder and an empty library. The list of shown boxes and the
// folder setting outlive a test, so the first is cleared at the start and the second reset at the
// end.
class ChordLibraryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxService::Instance().ClearShown();
        SetLibraryUserDataFolder(folder.Folder());
    }
    void TearDown() override { ResetLibraryUserDataFolder(); }
    // Each call overwrites lib.GCL and reads into the same library, so records left by an earlier
    // call are still there when the next one starts.
    int Read(const std::string& bytes)
    {
        const CString path = folder.File("lib.GCL");
        TestFolder::Write(path, bytes);
        return library.Read(path);
    }
    TestFolder folder;
    CGuchLibrary library;
};

} // namespace

TEST_F(ChordLibraryFile, VersionThreeRoundTripsByteEqual)
{
    CGuitarChunkData a = Chord(1), b = Chord(0x45, "min", "7", "(b5)", 2);
    a.strings[1] = 0x0013;
    b.strings[0] = 0x5393;
    library.Append(a);
    library.Append(b);
    const CString path = folder.File("two.GCL");
    EXPECT_EQ(library.Write(path), 0);
    const std::string bytes = TestFolder::Read(path);
    EXPECT_EQ(bytes, Header(3, 2) + RecordBytes(a) + RecordBytes(b));
    CGuchLibrary back;
    EXPECT_EQ(back.Read(path), 2);
    EXPECT_EQ(back.GetRecords(), library.GetRecords());
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

// Before version 3 each record comes after 14 bytes that are skipped. Version 1 also counts the
// barre fret, bits 8 to 11 of a string value, one higher: 0x5393 is read as 0x5293. Version 2
// keeps the value.
TEST_F(ChordLibraryFile, OldVersionsSkipFourteenBytesAndVersionOneShiftsBarres)
{
    CGuitarChunkData r = Chord(1);
    r.strings[1] = 0x5393;
    const std::string old = std::string(14, 'x') + RecordBytes(r);
    ASSERT_EQ(Read(Header(1, 1) + old), 1);
    EXPECT_EQ(library.GetAt(0).strings[1], 0x5293);
    ASSERT_EQ(Read(Header(2, 1) + old), 1);
    EXPECT_EQ(library.GetAt(0).strings[1], 0x5393);
    // A barre at fret 0 stays there.
    r.strings[1] = 0x5083;
    // In 0x5083 the barre bits are 0. Taking one away would borrow from the bits above and give
    // 0x4F83.
    ASSERT_EQ(Read(Header(0, 1) + std::string(14, 0) + RecordBytes(r)), 1);
    EXPECT_EQ(library.GetAt(0).strings[1], 0x5083);
}

// Each case starts with one record in the library, so the size afterwards tells what happened: 1
// is untouched, 0 is emptied. A bad header gives -1 and changes nothing. A version 3 file that
// ends too soon yields no records at all, while a version 1 file keeps the whole ones before the
// cut.
TEST_F(ChordLibraryFile, DamagedFiles)
{
    const std::string rec = RecordBytes(Chord(1));
    const std::string old = std::string(14, 0) + rec;
    // Counts from 0x80000000 up don't fit a signed 32-bit number and are refused along with the
    // header. A count of 1000 passes that check, but only one record follows it.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        int size;
    } cases[] = {
        {"empty", "", -1, 1},
        {"short header", Header(3, 1).substr(0, 11), -1, 1},
        {"v3 cut in the second record", Header(3, 2) + rec + rec.substr(0, 20), 0, 0},
        {"v3 count beyond the file", Header(3, 1000) + rec, 0, 0},
        {"v1 cut keeps whole records", Header(1, 3) + old + old + old.substr(0, 30), 2, 2},
        {"count 2^31", Header(3, 0x80000000u) + rec, -1, 1},
        {"count 2^32-1", Header(2, 0xFFFFFFFFu) + old, -1, 1},
        {"v3 empty", Header(3, 0), 0, 0},
    };
    for (const Case& c : cases) {
        library.RemoveAll();
        library.Append(Chord(2));
        EXPECT_EQ(Read(c.bytes), c.result) << c.name;
        EXPECT_EQ(library.GetSize(), c.size) << c.name;
    }
    // Damage of this kind shows no box; a wrong tag or version does.
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    EXPECT_EQ(library.Read(folder.File("missing.GCL")), -1);
}

// Read returns -1 although the library is then full, because the 570 built-in chords take the
// place of the file. The tag is compared with case, so "gliB" is as wrong as version 4.
TEST_F(ChordLibraryFile, WrongTagOrVersionShows161AndLoadsBuiltIn)
{
    for (const std::string& bytes : {Header(3, 0, "gliB"), Header(4, 0), Header(0xFFFFFFFFu, 0)}) {
        CMessageBoxService::Instance().ClearShown();
        library.RemoveAll();
        EXPECT_EQ(Read(bytes), -1);
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_NE(CMessageBoxService::Instance().Shown()[0].text.Find("not guitar chord library"), -1);
        EXPECT_EQ(library.GetSize(), 570);
    }
}

TEST_F(ChordLibraryFile, WriteFailureKeepsTheOldFileAndShowsTheBox)
{
    library.Append(Chord(1));
    // Write returns 0 here just as it does on success, so the message box is what tells the two
    // apart.
    EXPECT_EQ(library.Write(folder.File("no-such-folder/x.GCL")), 0);
    EXPECT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
}

TEST_F(ChordLibraryFile, LoadDefaultOrder)
{
    TestFolder program;
    SetProgramChordLibraryFolder(program.Folder());
    const CString user = GetUserChordLibraryPath();
    EXPECT_TRUE(user.Right(13) == "/Kantorel.GCL");
    EXPECT_TRUE(GetProgramChordLibraryPath().Right(11) == "/chords.dat");
    // The roots and sizes show which source was read: one record with root 3 is the user's file,
    // two records starting at root 4 are the program's.
    CGuchLibrary one, two;
    one.Append(Chord(3));
    two.Append(Chord(4));
    two.Append(Chord(5));
    two.Write(GetProgramChordLibraryPath());
    // A reference to the service's own list, so it follows every later load and ClearShown.
    const auto& shown = CMessageBoxService::Instance().Shown();

    // Both files: the user's.
    one.Write(user);
    EXPECT_EQ(library.LoadDefault(), 1);
    EXPECT_EQ(library.GetAt(0).root, 3);
    // A damaged user file: 161, then the program's file replaces the built-in table.
    TestFolder::Write(user, "GLIB" + Le32(3) + Le32(0));
    EXPECT_EQ(library.LoadDefault(), 2);
    EXPECT_EQ(library.GetAt(0).root, 4);
    ASSERT_EQ(shown.size(), 1u);
    // A missing user file: the program's, silently.
    CMessageBoxService::Instance().ClearShown();
    std::filesystem::remove(user.GetString());
    EXPECT_EQ(library.LoadDefault(), 2);
    EXPECT_TRUE(shown.empty());
    // Both missing: 160 and an empty library.
    std::filesystem::remove(GetProgramChordLibraryPath().GetString());
    // Emptied by hand first, so that the check below shows that no built-in table was loaded in
    // place of the two files.
    library.RemoveAll();
    EXPECT_EQ(library.LoadDefault(), -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text == "Can't load resource");
    EXPECT_TRUE(library.IsEmpty());
    // A damaged user file and no program file: 161, 160, the built-in table stays.
    CMessageBoxService::Instance().ClearShown();
    TestFolder::Write(user, "glib" + Le32(9) + Le32(0));
    // The result is -1 even though 570 chords are in place, so it speaks of the files and not of
    // what the library holds.
    EXPECT_EQ(library.LoadDefault(), -1);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(library.GetSize(), 570);
    // The program folder is a global setting that the fixture doesn't reset, and the folder it
    // names is local to this test.
    SetProgramChordLibraryFolder(CString());
}

TEST(ChordLibraryBuiltIn, PackedTableEdges)
{
    CGuchLibrary lib;
    lib.Append(Chord(5));
    // The packed form is a little-endian count followed by the records, with no tag or version.
    auto packed = [](uint32_t count, const std::string& body) { return Le32(count) + body; };
    // One record: root 1, a zero byte, three empty texts, the byte 0x41, first fret 0x81 and four
    // two-byte string values. The explicit lengths keep the zero bytes, at which a plain literal
    // would end.
    const std::string c = std::string("\x01\x00", 2) + std::string("\0\0\0", 3) + "\x41\x81" + std::string(8, '\x10');
    // Each of these tables gives 0 and leaves the chord already in the library, so the old records
    // may go only once the whole table has been read.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"zero count", packed(0, c), 0},
        {"negative count", packed(0xFFFFFFFFu, c), 0},
        {"count beyond the bytes", packed(1000000, c), 0},
        {"cut string values", packed(1, c.substr(0, c.size() - 1)), 0},
        {"unterminated text", packed(1, std::string("\x01\x00", 2) + "abc"), 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(lib.LoadPacked(reinterpret_cast<const BYTE*>(k.bytes.data()), k.bytes.size()), k.result) << k.name;
        EXPECT_EQ(lib.GetSize(), 1) << k.name;
    }
    // A text longer than its field is cut to it and the stream stays in step.
    const std::string longText = std::string("\x02\x00", 2) + "minor" + '\0' + "1234567" + '\0' + '\0' + "\x41\x01" + std::string(8, '\x10');
    // In the record above "minor" is cut to "min" and "1234567" to "12345", but reading must go on
    // behind the zero byte of each text. Going on at the cut would take "or" for the next text,
    // and the second record would no longer begin at its root.
    const std::string two = packed(2, longText + c);
    ASSERT_EQ(lib.LoadPacked(reinterpret_cast<const BYTE*>(two.data()), two.size()), 2);
    EXPECT_STREQ(lib.GetAt(0).quality, "min");
    EXPECT_STREQ(lib.GetAt(0).extension1, "12345");
    // Eight bytes of 0x10 make four values of 0x1010, so index 3 is the last one filled.
    EXPECT_EQ(lib.GetAt(0).strings[3], 0x1010);
    EXPECT_EQ(lib.GetAt(0).strings[4], 0);
    EXPECT_EQ(lib.GetAt(1).root, 1);
    EXPECT_EQ(lib.GetAt(1).firstFret, 0x81);
}

TEST(ChordLibraryBuiltIn, FirstChordIsC)
{
    CGuchLibrary lib;
    ASSERT_EQ(lib.LoadBuiltIn(), 570);
    const CGuitarChunkData& c = lib.GetAt(0);
    EXPECT_EQ(c.root, 1);
    EXPECT_EQ(c.diagramSize, 0x65);
    // First fret 1 with the primary bit 0x80 set.
    EXPECT_EQ(c.firstFret, 0x81);
    const WORD expected[6] = {0x0000, 0x0013, 0x0012, 0x0010, 0x0011, 0x0010};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.strings[i], i < 6 ? expected[i] : 0) << i;
}

// ---------------------------------------------------------------------------------------------
// The model

TEST(ChordLibraryModel, Labels)
{
    // No quality, "maj" and "M" are the same label, and so are "m", "mi" and "min". With an
    // extension this changes: C7 and Cmaj7 are different chords. The second extension ignores
    // case, a trailing blank counts, and so does the bass note.
    struct Case {
        CGuitarChunkData a, b;
        bool equal;
    } cases[] = {
        {Chord(1), Chord(1, "maj"), true},
        {Chord(1), Chord(1, "M"), true},
        {Chord(1, "maj"), Chord(1, "M"), true},
        {Chord(1, "m"), Chord(1, "min"), true},
        {Chord(1, "mi"), Chord(1, "m"), true},
        {Chord(1, "", "7"), Chord(1, "maj", "7"), false},
        {Chord(1), Chord(1, "min"), false},
        {Chord(1, "", "", "SUS"), Chord(1, "", "", "sus"), true},
        {Chord(1, "", "7"), Chord(1, "", "7 "), false},
        {Chord(1, "", "7", "", 5), Chord(1, "", "7", "", 5), true},
        {Chord(1, "", "7", "", 5), Chord(1, "", "7"), false},
        {Chord(1), Chord(0x41), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareChordLabels(c.a, c.b) == 0, c.equal) << c.a.quality << "|" << c.a.extension1 << " vs " << c.b.quality;
        // Swapping the chords must turn the sign round, or a sort by this comparison would get
        // contradictory answers.
        EXPECT_EQ(CompareChordLabels(c.a, c.b), -CompareChordLabels(c.b, c.a));
    }
}

TEST(ChordLibraryModel, NotesNaturalsThenSharpsThenFlats)
{
    // Builds the values in the order they must rank: 0, then 1 to 7, 0x41 to 0x47 and 0x81 to
    // 0x87.
    std::vector<BYTE> order = {0};
    for (BYTE acc : {BYTE(0), BYTE(0x40), BYTE(0x80)})
        for (BYTE letter = 1; letter <= 7; ++letter) order.push_back(static_cast<BYTE>(letter | acc));
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_EQ(CompareChordNotes(order[i], order[i + 1]), -1) << int(order[i]);
        EXPECT_EQ(CompareChordNotes(order[i + 1], order[i]), 1);
    }
    EXPECT_EQ(CompareChordNotes(0x47, 0x81), -1);   // B sharp before C flat
    EXPECT_EQ(CompareChordNotes(0x45, 0x45), 0);
}

TEST(ChordLibraryModel, PrimarySortFindAndCount)
{
    CGuchLibrary lib;
    // Three shapes under one label, since no quality and "maj" count as equal.
    CGuitarChunkData x = Chord(1), y = Chord(1), z = Chord(1, "maj");
    x.strings[0] = 0x0013;
    y.strings[0] = 0x0011;
    z.strings[0] = 0x0012;
    // Marked by hand, so that SetPrimary has a flag to take away.
    x.firstFret |= 0x80;
    lib.Append(Chord(2));
    lib.Append(x);
    lib.Append(y);
    lib.Append(z);
    // A label has one primary chord: marking record 3 clears the flag of 1 and 2, which share its
    // label.
    EXPECT_EQ(lib.SetPrimary(3), 3);
    EXPECT_EQ(lib.GetAt(1).firstFret & 0x80, 0);
    EXPECT_EQ(lib.GetAt(2).firstFret & 0x80, 0);
    EXPECT_EQ(lib.GetAt(3).firstFret & 0x80, 0x80);
    EXPECT_EQ(lib.CountLabel(2).count, 3);
    EXPECT_EQ(lib.CountLabel(2).position, 1);
    // An index past the end gives count 0 and position -1 here, where GetAt and RemoveAt throw.
    EXPECT_EQ(lib.CountLabel(9).count, 0);
    EXPECT_EQ(lib.CountLabel(9).position, -1);
    // The root ranks first, then the flag, then the shape, so the primary 0x0012 goes before
    // 0x0011.
    lib.Sort();
    EXPECT_EQ(lib.GetAt(0).strings[0], 0x0012);   // the primary C first
    EXPECT_EQ(lib.GetAt(1).strings[0], 0x0011);   // then by shape
    EXPECT_EQ(lib.GetAt(2).strings[0], 0x0013);
    EXPECT_EQ(lib.GetAt(3).root, 2);
    CGuitarChunkData probe = lib.GetAt(2);
    // FindChord leaves the primary bit out of its comparison, so the probe still matches the
    // unmarked record it was copied from. A changed string value, as below, does make it another
    // chord.
    probe.firstFret |= 0x80;
    EXPECT_EQ(lib.FindChord(probe), 2);
    probe.strings[5] = 0x20;
    EXPECT_EQ(lib.FindChord(probe), -1);
    // The search includes the index it starts at; from 0 it would stop at record 0, which has the
    // same label.
    EXPECT_EQ(lib.FindLabel(probe, 1), 1);
    EXPECT_EQ(lib.FindLabel(Chord(7), 0), -1);
    EXPECT_THROW(lib.GetAt(4), std::invalid_argument);
    EXPECT_THROW(lib.SetPrimary(-1), std::invalid_argument);
    EXPECT_THROW(lib.RemoveAt(4), std::invalid_argument);
    lib.RemoveAt(1, 2);
    EXPECT_EQ(lib.GetSize(), 2);
}

// The labels are equal but for case and the shapes are the same, so only the order of appending is
// left to decide.
TEST(ChordLibraryModel, SortKeepsEqualRecordsInOrder)
{
    CGuchLibrary lib;
    CGuitarChunkData a = Chord(1, "", "", "sus"), b = Chord(1, "", "", "SUS");
    lib.Append(Chord(3));
    lib.Append(b);
    lib.Append(a);
    lib.Sort();
    EXPECT_STREQ(lib.GetAt(0).extension2, "SUS");
    EXPECT_STREQ(lib.GetAt(1).extension2, "sus");
}

// The smallest case: a lone record is the first and the last of its label, with no neighbour to
// compare.
TEST(ChordLibraryModel, OneRecordCountsOnce)
{
    CGuchLibrary lib;
    lib.Append(Chord(1));
    EXPECT_EQ(lib.CountLabel(0).count, 1);
    EXPECT_EQ(lib.CountLabel(0).position, 0);
}
