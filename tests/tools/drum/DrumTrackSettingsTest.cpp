/*
 * Checks the list that says which drum pattern plays in which measures of a track. Whatever is
 * added, edited or read, the list is brought back to one form: entries in order that cover measure
 * 0 to the largest int without gap or overlap, with an unnamed entry where nothing plays. The
 * tests compare the whole list after each kind of change, then cover the stored form, an older
 * file version, damaged records, the walk from a measure and the loading of patterns by name.
 */
#include "tools/drum/DrumTrackSettings.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEnd = 2147483647;
using Entry = std::tuple<std::string, int, int>;

// Flattens the list to name, first and last, unnamed entries included, so one comparison also
// catches a wrong gap or an extra entry.
std::vector<Entry> Entries(const CDrumTrackSettings& s)
{
    std::vector<Entry> out;
    for (const auto& e : s.GetEntries()) out.emplace_back(e.GetName().str(), e.GetFirst(), e.GetLast());
    return out;
}

// The version has to be set before the settings read from the stream, since it decides the layout
// they expect.
CQsnReadStream ReaderOver(const std::vector<BYTE>& bytes, WORD version)
{
    CQsnReadStream r(CString(), nullptr);
    r.SetData(bytes);
    r.SetVersion(version);
    return r;
}

// No pattern folders: names stay without events and no file is touched.
class DrumTrack : public ::testing::Test {
protected:
    void SetUp() override { CDrumData::SetPatternFolders(CString(), CString()); }
};

} // namespace

TEST_F(DrumTrack, NormalisationCases)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*build)(CDrumTrackSettings&);
        std::vector<Entry> want;
    };
    // A later entry wins over an earlier one. When B takes 4..5 out of A 0..15, A keeps 0..3 and
    // does not come back after B: from 6 on there is a gap. Appending B behind the open-ended A
    // cuts A to measure 0 and starts B at 1.
    const Case cases[] = {
        {"empty list", [](CDrumTrackSettings& s) { s.Normalize(true); }, {{"", 0, kEnd}}},
        {"Rock from measure 4",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("Rock", 4, kEnd); },
         {{"", 0, 3}, {"Rock", 4, kEnd}}},
        {"A 0..7 then A 8..15 merge",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("A", 0, 7); s.AddPattern("A", 8, 15); },
         {{"A", 0, 15}, {"", 16, kEnd}}},
        {"B 4..5 cuts A",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("A", 0, 7); s.AddPattern("A", 8, 15); s.AddPattern("B", 4, 5); },
         {{"A", 0, 3}, {"B", 4, 5}, {"", 6, kEnd}}},
        {"gap from a measure cuts the entry before it",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("A", 0, kEnd); s.SetPatternFrom("", 6); },
         {{"A", 0, 5}, {"", 6, kEnd}}},
        {"append on an empty list starts at 0",
         [](CDrumTrackSettings& s) { s.AppendPattern("A"); },
         {{"A", 0, kEnd}}},
        {"append after a pattern",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("A", 0, kEnd); s.AppendPattern("B"); },
         {{"A", 0, 0}, {"B", 1, kEnd}}},
        {"negative start refused",
         [](CDrumTrackSettings& s) { s.Clear(); s.AddPattern("A", -5, 3); },
         {{"", 0, kEnd}}},
    };
    for (const auto& c : cases) {
        CDrumTrackSettings s;
        c.build(s);
        EXPECT_EQ(Entries(s), c.want) << c.what;
    }
}

TEST_F(DrumTrack, SelectionEditing)
{
    CDrumTrackSettings s;
    s.Clear();
    s.AddPattern("A", 0, 3);
    s.AddPattern("B", 4, 9);  // A 0..3, B 4..9, gap 10..end
    ASSERT_EQ(Entries(s), (std::vector<Entry>{{"A", 0, 3}, {"B", 4, 9}, {"", 10, kEnd}}));

    s.Select(1);
    EXPECT_FALSE(s.IsSelectionFirst());
    EXPECT_FALSE(s.IsSelectionLast());
    EXPECT_EQ(s.GetStartLowerBound(), 0);  // the walk back reaches the first entry
    // Without an end to measure against, the bound is the fixed 998.
    EXPECT_EQ(s.GetStartUpperBound(), 998);  // the following gap is open-ended
    EXPECT_EQ(s.GetEntryAfterSelection()->GetFirst(), 10);

    // The names change places and the ranges stay: B had six measures in 4..9 and now has the four
    // of 0..3.
    EXPECT_TRUE(s.SwapWithPrevious());
    EXPECT_EQ(Entries(s), (std::vector<Entry>{{"B", 0, 3}, {"A", 4, 9}, {"", 10, kEnd}}));
    s.Select(2);
    EXPECT_FALSE(s.SwapWithNext());
    s.Select(0);
    EXPECT_FALSE(s.SwapWithPrevious());
    s.Select(-1);
    // With nothing selected, a swap reports false and changes nothing.
    EXPECT_FALSE(s.SwapWithNext());

    // Removing a named entry leaves a gap; removing the trailing gap extends its predecessor.
    s.Select(0);
    s.RemoveSelected();
    EXPECT_EQ(Entries(s), (std::vector<Entry>{{"", 0, 3}, {"A", 4, 9}, {"", 10, kEnd}}));
    s.Select(2);
    s.RemoveSelected();
    EXPECT_EQ(Entries(s), (std::vector<Entry>{{"", 0, 3}, {"A", 4, kEnd}}));
    s.Select(7);  // beyond the list: nothing selected
    s.RemoveSelected();
    EXPECT_EQ(s.GetCount(), 2u);
}

TEST_F(DrumTrack, StartBoundsOfTheSelection)
{
    CDrumTrackSettings s;
    s.Clear();
    s.AddPattern("A", 0, 3);
    s.AddPattern("B", 4, 9);
    s.AddPattern("C", 15, 20);
    ASSERT_EQ(Entries(s), (std::vector<Entry>{{"A", 0, 3}, {"B", 4, 9}, {"", 10, 14}, {"C", 15, 20}, {"", 21, kEnd}}));
    struct Case { int selected; int lower; int upper; bool first; bool last; };
    // The bounds leave the named neighbours at least one measure. For entry 2, B starts at 4, so
    // the lower bound is 4 + 1 = 5; C ends at 20, so the upper bound is 20 - 1 = 19. Gaps are
    // passed over in both directions.
    const Case cases[] = {
        {0, 0, 8, true, false},     // upper: B's last - 1
        {1, 0, 19, false, false},   // lower: the walk back reaches the first entry; upper: past the gap to C
        {2, 5, 19, false, false},   // lower: B's first + 1
        {3, 5, 998, false, false},  // lower: past the gap to B; upper: an open-ended entry follows
        {4, 16, 998, false, true},  // the selection itself is open-ended
    };
    for (const auto& c : cases) {
        s.Select(c.selected);
        EXPECT_EQ(s.GetStartLowerBound(), c.lower) << c.selected;
        EXPECT_EQ(s.GetStartUpperBound(), c.upper) << c.selected;
        EXPECT_EQ(s.IsSelectionFirst(), c.first) << c.selected;
        EXPECT_EQ(s.IsSelectionLast(), c.last) << c.selected;
        // Null is expected exactly when the last entry is selected.
        EXPECT_EQ(s.GetEntryAfterSelection() == nullptr, c.last) << c.selected;
    }
    s.Select(-1);
    EXPECT_EQ(s.GetSelection(), nullptr);
    EXPECT_FALSE(s.IsSelectionFirst());
    EXPECT_FALSE(s.IsSelectionLast());
}

TEST_F(DrumTrack, WriteAndReadRoundTrip)
{
    CDrumTrackSettings s;
    s.Clear();
    s.AddPattern("Rock", 4, 11);
    s.AddPattern("Caf\xE9", 12, kEnd);
    CQsnWriteStream w;
    s.Write(w);
    std::vector<BYTE> bytes(w.GetData(), w.GetData() + w.GetLength());
    // Numbers are stored high byte first. The count is 2 although the list has three entries,
    // because the gap 0..3 is not stored. Each record has first, last, a code byte, a two-byte
    // text length and the text. The length counts bytes: the accented letter takes two in UTF-8,
    // so the second name has 5.
    const std::vector<BYTE> want = {
        0x00, 0x02,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0B, 0x03, 0x00, 0x04, 'R', 'o', 'c', 'k',
        0x00, 0x00, 0x00, 0x0C, 0x7F, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x05, 'C', 'a', 'f', 0xC3, 0xA9,
    };
    EXPECT_EQ(bytes, want);

    CDrumTrackSettings back;
    auto r = ReaderOver(bytes, QSN_CURRENT_VERSION);
    back.Read(r);
    EXPECT_FALSE(r.IsOverrun());
    // The comparison includes the gap 0..3, which reading has to rebuild from the start of Rock.
    EXPECT_EQ(Entries(back), Entries(s));
    EXPECT_TRUE(back.HasActivePattern());
}

TEST_F(DrumTrack, LoadedRecordsSaveAsTheyLoad)
{
    // A record as the current version stores it (ASCII names).
    const auto record = [](const std::vector<Entry>& entries) {
        // The count's high byte is fixed at 0, as is that of the name length below, so this helper
        // handles at most 255 entries and names of at most 255 bytes.
        std::vector<BYTE> out = {0x00, static_cast<BYTE>(entries.size())};
        const auto dword = [&out](int v) {
            // Converted to DWORD first, so the shift works on an unsigned value; 24 down to 0 puts
            // the high byte first.
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> shift));
        };
        for (const auto& [name, first, last] : entries) {
            dword(first);
            dword(last);
            out.insert(out.end(), {0x03, 0x00, static_cast<BYTE>(name.size())});
            out.insert(out.end(), name.begin(), name.end());
        }
        return out;
    };
    struct Case { const char* what; std::vector<Entry> stored; std::vector<Entry> want; };
    // An unnamed record cuts what it overlaps: Rock from 4 on with a gap stored at 10..20 becomes
    // 4..9, and the gap then runs to the end. In the last case B is stored first and does not
    // outlast the records that follow; C cuts A 0..3 down to 0..1.
    const Case cases[] = {
        {"unnamed entry after the last named one",
         {{"Rock", 4, kEnd}, {"", 10, 20}},
         {{"", 0, 3}, {"Rock", 4, 9}, {"", 10, kEnd}}},
        {"unnamed entry overlapping a named one",
         {{"A", 0, 20}, {"", 5, 30}},
         {{"A", 0, 4}, {"", 5, kEnd}}},
        {"unnamed entry before the named one",
         {{"A", 6, 9}, {"", 2, 3}},
         {{"", 0, 5}, {"A", 6, 9}, {"", 10, kEnd}}},
        {"named entries out of order and overlapping",
         {{"B", 8, kEnd}, {"A", 0, 3}, {"C", 2, 5}},
         {{"A", 0, 1}, {"C", 2, 5}, {"", 6, kEnd}}},
    };
    for (const auto& c : cases) {
        CDrumTrackSettings s;
        auto r = ReaderOver(record(c.stored), QSN_CURRENT_VERSION);
        s.Read(r);
        EXPECT_EQ(Entries(s), c.want) << c.what;

        // Saving the repaired list and reading it back must change nothing more, neither the
        // entries nor the bytes of a second save.
        CQsnWriteStream w;
        s.Write(w);
        CQsnReadStream back(w, nullptr);
        CDrumTrackSettings again;
        again.Read(back);
        EXPECT_EQ(Entries(again), Entries(s)) << c.what;
        CQsnWriteStream w2;
        again.Write(w2);
        EXPECT_EQ(std::vector<BYTE>(w2.GetData(), w2.GetData() + w2.GetLength()),
                  std::vector<BYTE>(w.GetData(), w.GetData() + w.GetLength())) << c.what;
    }
}

TEST_F(DrumTrack, OldFileWithOneName)
{
    // Version 295: one name (no code byte before 583); the pattern applies from the second measure.
    CDrumTrackSettings s;
    // The whole record is a two-byte length and the name, without count or ranges.
    auto r = ReaderOver({0x00, 0x05, 'W', 'a', 'l', 't', 'z'}, 295);
    s.Read(r);
    EXPECT_EQ(Entries(s), (std::vector<Entry>{{"", 0, 0}, {"Waltz", 1, kEnd}}));

    // Read into the same object, so the empty name must also clear the Waltz entry left from
    // before.
    auto empty = ReaderOver({0x00, 0x00}, 295);
    s.Read(empty);
    EXPECT_EQ(Entries(s), (std::vector<Entry>{{"", 0, kEnd}}));
    EXPECT_FALSE(s.HasActivePattern());
}

TEST_F(DrumTrack, CorruptRecords)
{
    struct Case { const char* what; std::vector<BYTE> bytes; bool overrun; std::vector<Entry> want; };
    // Two cases run out of bytes: a count of 65535 with four bytes behind it, and a text length of
    // 9 with two bytes left. The other two are complete but make no sense: 0xFFFFFFFB is -5 as a
    // first measure, and last 2 lies before first 9. All four end as one gap over the whole track.
    const Case cases[] = {
        {"count beyond the bytes", {0xFF, 0xFF, 0, 0, 0, 0}, true, {{"", 0, kEnd}}},
        {"string cut short", {0x00, 0x01, 0, 0, 0, 1, 0, 0, 0, 2, 0x03, 0x00, 0x09, 'a', 'b'}, true, {{"", 0, kEnd}}},
        {"negative first skipped",
         {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 0, 2, 0x03, 0x00, 0x01, 'a'}, false, {{"", 0, kEnd}}},
        {"last before first is dropped",
         {0x00, 0x01, 0, 0, 0, 9, 0, 0, 0, 2, 0x03, 0x00, 0x01, 'a'}, false, {{"", 0, kEnd}}},
    };
    for (const auto& c : cases) {
        CDrumTrackSettings s;
        auto r = ReaderOver(c.bytes, QSN_CURRENT_VERSION);
        s.Read(r);
        // The overrun flag tells a record that was cut short from one that is complete but
        // unusable.
        EXPECT_EQ(r.IsOverrun(), c.overrun) << c.what;
        EXPECT_EQ(Entries(s), c.want) << c.what;
    }
}

TEST_F(DrumTrack, WalkFindsTheEntryOfAMeasure)
{
    CDrumTrackSettings s;
    s.Clear();
    s.AddPattern("A", 2, 5);
    s.AddPattern("B", 6, kEnd);
    // The list is a gap 0..1, A 2..5 and B from 6. Measure 4 lies in A, and the first NextEntry
    // returns that entry itself, not the one after it.
    s.FindMeasure(4);
    CDrumData* e = nullptr;
    ASSERT_TRUE(s.NextEntry(e));
    EXPECT_STREQ(e->GetName(), "A");
    ASSERT_TRUE(s.NextEntry(e));
    EXPECT_STREQ(e->GetName(), "B");
    EXPECT_FALSE(s.NextEntry(e));
    // The end of the walk also clears the pointer, so no old entry is left in it.
    EXPECT_EQ(e, nullptr);
    s.FindMeasure(1000);
    ASSERT_TRUE(s.NextEntry(e));
    EXPECT_STREQ(e->GetName(), "B");
    s.FindMeasure(-1);  // compared as unsigned: beyond every range
    EXPECT_FALSE(s.NextEntry(e));

    CDrumTrackSettings copy;
    copy = s;
    EXPECT_EQ(Entries(copy), Entries(s));
    EXPECT_FALSE(copy.NextEntry(e));  // a copy's walk starts nowhere until repositioned
    copy.ResetWalk();
    EXPECT_TRUE(copy.NextEntry(e));
}

TEST(DrumTrackPatterns, EntriesLoadTheirPatternByName)
{
    const fs::path dir = fs::temp_directory_path() / ("kantorel-drumtrack-" + std::to_string(::getpid()));
    // The folder stays missing on purpose; the Save below has to create it.
    fs::remove_all(dir);
    CDrumData::SetPatternFolders(CString(dir.string()), CString());
    CDrumData rock;
    rock.SetName("Rock");
    rock.AddEvent(CDrumEvent{1, 0, 0, 36, 100, 90});
    ASSERT_TRUE(rock.Save());

    CDrumTrackSettings s;
    s.Clear();
    s.AddPattern("Missing", 0, 3);
    EXPECT_FALSE(s.LoadPatterns());  // named, but its file is nowhere
    s.AddPattern("Rock", 4, kEnd);
    // Rock runs to the end, so no gap follows and it is the last entry. The reference is used
    // before LoadPatterns works on the list again.
    const CDrumData& loaded = s.GetEntries().back();
    // AddPattern has already loaded the file, as LoadPatterns has not been called since Rock was
    // added.
    EXPECT_EQ(loaded.GetEvents(), rock.GetEvents());
    // The pattern file holds no range, so loading must leave the entry's own first measure alone;
    // length 2 comes from the event in measure 1.
    EXPECT_EQ(loaded.GetFirst(), 4);
    EXPECT_EQ(loaded.GetLength(), 2);
    // One pattern with events is enough for true, although Missing still has no file and keeps its
    // place in the list.
    EXPECT_TRUE(s.LoadPatterns());
    EXPECT_STREQ(s.GetEntries().front().GetName(), "Missing");

    CDrumData::SetPatternFolders(CString(), CString());
    fs::remove_all(dir);
}
