/*
 * Applies note entry clicks and direct insert calls to a small treble staff and compares the
 * outcome with a short music text, MIDI keys, undo labels and saved bytes. Two tests are driven by
 * tables: a row's prepare function may enter notes first and then builds the click, and the row
 * says what the click must give, either one new undo step or no change. The other tests keep the
 * returned notes or the last entry and question them directly. Every case builds a fresh staff and
 * then an entry object on that staff's transaction, so no case sees another's edits.
 */
#include "view/NoteEntry.h"

#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/System.h"
#include "tests/undo/ops/GridDocument.h"
#include "tests/view/StaffMusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace note_entry_test {

namespace {

using grid_document::Document;
using part_records::SaveScore;
using staff_music::Music;

// Staff positions of the treble staff's lines, bottom to top.
constexpr int kLine1 = 32768, kLine2 = 32770, kLine3 = 32772, kLine5 = 32776;
// Bar time of one quarter. Two of them make 86016, the time printed in the music text for a click
// on the third beat, and four make 172032, the length of the 4/4 bar, where a click is refused.
constexpr int kQuarter = 43008;

// One treble staff in G major, 4/4, of `bars` bars, set up before the history starts.
struct TrebleStaff : Document {
    // The cases reach as far as M(2), so the default of three bars is the smallest that serves
    // them.
    explicit TrebleStaff(int bars = 3) : Document(1, bars)
    {
        // Without a part there are no cells to set up; the tests check `part` first and report the
        // failure themselves.
        if (!part) return;
        // New objects take ids from the document's counter, above the loaded grid's ids; the setup
        // is recorded in a history of its own, so that the document's history starts empty.
        *doc.GetIdCounter() = 9000;
        COperationTransaction setup(&doc, &m_setupHistory, doc.GetIdCounter());
        setup.Begin(0);
        Cell(0, 0)->SetClefInRange(&setup, CLEF_TREBLE, 0, -1);
        // One sharp is what makes a click on the top line read F sharp, key 78, where a plain F
        // would be 77.
        Cell(0, 0)->ChangeKeySignature(&setup, 1, CKeySignatureChunk::kSharps, false);
        Bar(0)->ChangeTimeSignature(&setup, 4, 4);
        setup.End();
    }
    // Cell takes the bar before the staff, so this is the bar's measure on the only staff, 0.
    CMeasure* M(int bar) const { return Cell(bar, 0); }
    std::vector<BYTE> Save() { return SaveScore(score); }

    // A member rather than a local, so the recorded setup lives on after the constructor, apart
    // from the steps the tests count in `history`.
    COperationHistory m_setupHistory;
};

// One click on a prepared staff: the step's label, the music after it, and byte-exact undo and redo.
struct ClickCase {
    const char* name;
    std::function<NoteEntryClick(TrebleStaff&, CNoteEntry&)> prepare;   // may enter notes first
    UINT label;
    // Each bar opens with '|' and lists its events as time=value:keys. "| 0=5.:64||" is a dotted
    // eighth on key 64 at the start of the first bar, followed by two empty bars; an 'r' before
    // the value marks a rest.
    std::string music;
};

// The staff is saved after the row's preparation, so undo has to give back the prepared music, not
// the empty staff.
TEST(NoteEntryTest, ClicksApplyTheToolAsOneUndoStep)
{
    // Time and mode flags stay at the click's defaults. The rows depend on these meaning the start
    // of the bar and insert mode.
    const auto note = [](TrebleStaff& d, int position, UINT tool = 16403, UINT dot = 0) {
        NoteEntryClick c;
        c.measure = d.M(0);
        c.staffPosition = position;
        c.tool = tool;
        c.dotTool = dot;
        return c;
    };
    // Enters G4 and makes it the hot note, but aims the click at the middle line. The accidental
    // and dot rows change the hot G4, while the cluster row takes the clicked position and adds
    // B4, giving 67,71.
    const auto onG4 = [note](TrebleStaff& d, CNoteEntry& e, UINT tool) {
        CNoteChunk* g = e.InsertNote(d.M(0), kLine2, 0, 4, 0, 0, false);
        NoteEntryClick c = note(d, kLine3, tool);
        c.hot = g;
        return c;
    };
    // Staff positions count two per line: 32768 is E4 (64), 32770 is G4 (67) and 32776 is F5,
    // raised by the key to 78. The clef, key and time rows expect "|||" because the music text
    // shows notes and rests only; there the label and the saved bytes carry the check.
    const ClickCase cases[] = {
        {"quarter on the second line is G4", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine2); }, IDS_INSERT_NOTE, "| 0=4:67||"},
        {"top line is F sharp from the key", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine5); }, IDS_INSERT_NOTE, "| 0=4:78||"},
        {"eighth with the dot", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine1, 16404, 16432); }, IDS_INSERT_NOTE, "| 0=5.:64||"},
        {"later time, later bar",
         [&](TrebleStaff& d, CNoteEntry&) {
             NoteEntryClick c = note(d, kLine5);
             c.measure = d.M(2);
             c.time = 2 * kQuarter;
             return c;
         },
         IDS_INSERT_NOTE, "||| 86016=4:78"},
        {"same value joins the chord",
         [&](TrebleStaff& d, CNoteEntry& e) {
             // A quarter already stands at this time in the same voice, so the clicked quarter
             // joins it as a second key instead of making a new event.
             e.InsertNote(d.M(0), kLine2, 0, 4, 0, 0, false);
             return note(d, kLine1);
         },
         IDS_INSERT_NOTE, "| 0=4:64,67||"},
        {"a note replaces the voice's rest",
         [&](TrebleStaff& d, CNoteEntry& e) {
             e.InsertRest(d.M(0), 0, 4, 0, 0);
             return note(d, kLine2);
         },
         IDS_INSERT_NOTE, "| 0=4:67||"},
        {"cluster adds the pitch", [&](TrebleStaff& d, CNoteEntry& e) { return onG4(d, e, 16409); }, IDS_INSERT_NOTE, "| 0=4:67,71||"},
        {"sharp on a note", [&](TrebleStaff& d, CNoteEntry& e) { return onG4(d, e, 16416); }, IDS_INSERT_ACCIDENTAL, "| 0=4:68||"},
        {"flat on a note", [&](TrebleStaff& d, CNoteEntry& e) { return onG4(d, e, 16418); }, IDS_INSERT_ACCIDENTAL, "| 0=4:66||"},
        {"dot tool on a note", [&](TrebleStaff& d, CNoteEntry& e) { return onG4(d, e, 16432); }, IDS_CHANGE_NUMBER_OF_DOTS, "| 0=4.:67||"},
        {"rest tool", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine3, 16424); }, IDS_INSERT_REST, "| 0=r3||"},
        {"delete mode removes the note and its event",
         [&](TrebleStaff& d, CNoteEntry& e) {
             // The click still carries a note tool; the delete flag decides what happens to the
             // hot note.
             NoteEntryClick c = onG4(d, e, 16403);
             c.modeFlags = NOTE_ENTRY_DELETE;
             return c;
         },
         IDS_DELETE_NOTE, "|||"},
        {"delete mode on one note of a chord keeps the chord",
         [&](TrebleStaff& d, CNoteEntry& e) {
             // E4 goes in first and onG4 then joins G4 to it, so deleting the hot G4 must leave a
             // chord of 64 alone.
             e.InsertNote(d.M(0), kLine1, 0, 4, 0, 0, false);
             NoteEntryClick c = onG4(d, e, 16403);
             c.modeFlags = NOTE_ENTRY_DELETE;
             return c;
         },
         IDS_DELETE_NOTE, "| 0=4:64||"},
        {"delete mode on a clef uses the clef's own deletion",
         [&](TrebleStaff& d, CNoteEntry& e) {
             NoteEntryClick c = note(d, kLine2);
             c.hot = e.InsertClef(d.M(1), 0x4000, 16448);
             c.modeFlags = NOTE_ENTRY_DELETE;
             return c;
         },
         IDS_DELETE_CLEF, "|||"},
        {"bass clef tool", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine2, 16448); }, IDS_INSERT_CLEF, "|||"},
        {"key tool", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine2, 16490); }, IDS_UNDO_CHANGE_KEY_SIGNATURE, "|||"},
        {"time tool", [&](TrebleStaff& d, CNoteEntry&) { return note(d, kLine2, 16478); }, IDS_UNDO_CHANGE_TIME_SIGNATURE, "|||"},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrebleStaff d;
        ASSERT_NE(d.part, nullptr);
        CNoteEntry entry(*d.t);
        const NoteEntryClick click = c.prepare(d, entry);
        const std::vector<BYTE> before = d.Save();
        // Counted after the preparation, whose own inserts may already have added steps; the click
        // itself must add exactly one.
        const size_t steps = d.history.GetCount();
        ASSERT_EQ(entry.ApplyClick(click), NoteEntryResult::Done);
        EXPECT_EQ(d.history.GetCount(), steps + 1);
        EXPECT_EQ(d.history.GetUndoLabelId(), c.label);
        EXPECT_EQ(Music(d.Grid()), c.music);
        // An action left open would take later edits into the same undo step.
        EXPECT_FALSE(d.t->IsActionOpen());
        const std::vector<BYTE> after = d.Save();
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
}

TEST(NoteEntryTest, ClickedPitchFollowsClefAndAccidentalsInForce)
{
    TrebleStaff d;
    ASSERT_NE(d.part, nullptr);
    CNoteEntry entry(*d.t);
    // A natural on the top line's F in beat 1 holds for the rest of the bar, not the next bar.
    CNoteChunk* first = entry.InsertNote(d.M(0), kLine5, 0, 4, 0, 0, false);
    ASSERT_NE(first, nullptr);
    // The natural is in place before the next two notes are entered, so their keys have to reflect
    // it: 77 later in the same bar, and 78 from the key signature in the next one.
    ASSERT_TRUE(entry.SetAccidental(first, ACC_NATURAL));
    const CNoteChunk* later = entry.InsertNote(d.M(0), kLine5, kQuarter, 4, 0, 0, false);
    const CNoteChunk* nextBar = entry.InsertNote(d.M(1), kLine5, 0, 4, 0, 0, false);
    ASSERT_NE(later, nullptr);
    ASSERT_NE(nextBar, nullptr);
    EXPECT_EQ(first->GetMidiKey(), 77);
    EXPECT_EQ(later->GetMidiKey(), 77);
    EXPECT_EQ(nextBar->GetMidiKey(), 78);
    // Under a bass clef the second line is B2.
    ASSERT_NE(entry.InsertClef(d.M(2), 0, 16448), nullptr);
    // The position that gives G4 (67) under the treble clef gives B2 (47) here, so the pitch has
    // to come from the clef in force at the note.
    const CNoteChunk* bass = entry.InsertNote(d.M(2), kLine2, 0, 4, 0, 0, false);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->GetMidiKey(), 47);
}

TEST(NoteEntryTest, StemDirectionFollowsTheModeBitAndARestReplacesAChord)
{
    TrebleStaff d;
    ASSERT_NE(d.part, nullptr);
    CNoteEntry entry(*d.t);
    // The stem-up note goes on the bottom line of the first bar and the stem-down note on the top
    // line of the second, so the two cannot join in one chord.
    for (const bool down : {false, true}) {
        NoteEntryClick click;
        click.measure = d.M(down ? 1 : 0);
        click.staffPosition = down ? kLine5 : kLine1;
        click.tool = 16403;
        // The insert bit has to accompany the stem bit, because a click with neither insert nor
        // delete mode is ignored.
        click.modeFlags = NOTE_ENTRY_INSERT | (down ? NOTE_ENTRY_STEM_DOWN : 0);
        ASSERT_EQ(entry.ApplyClick(click), NoteEntryResult::Done);
        // The cast gives null if the last entry is no stem, such as a rest, and the assertion
        // below then stops the test.
        const auto* stem = dynamic_cast<CStemChunk*>(entry.GetLastEntry());
        ASSERT_NE(stem, nullptr);
        EXPECT_EQ(stem->IsStemDown(), down);
    }
    // A half rest (value 3) takes the place of the quarter chord (value 4), although a note of
    // another value would be refused there. One undo brings the chord back.
    ASSERT_NE(entry.InsertRest(d.M(0), 0, 3, 0, 0), nullptr);
    EXPECT_EQ(d.history.GetUndoLabelId(), static_cast<UINT>(IDS_INSERT_REST));
    EXPECT_EQ(Music(d.Grid()), "| 0=r3| 0=4:78|");
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(Music(d.Grid()), "| 0=4:64| 0=4:78|");
}

struct RefusedCase {
    const char* name;
    std::function<NoteEntryClick(TrebleStaff&, CNoteEntry&)> prepare;
    // Refused answers a known tool that cannot apply at this place; Ignored answers an unknown
    // tool, a click without a mode, or a delete with nothing hot.
    NoteEntryResult result;
};

TEST(NoteEntryTest, ClicksThatCannotApplyChangeNothing)
{
    const auto at = [](TrebleStaff& d, UINT tool, int time = 0) {
        NoteEntryClick c;
        c.measure = d.M(0);
        c.staffPosition = kLine2;
        c.tool = tool;
        c.time = time;
        return c;
    };
    const RefusedCase cases[] = {
        {"a chord of another value holds the voice",
         [&](TrebleStaff& d, CNoteEntry& e) {
             // A half note holds the voice at time 0, so the clicked quarter can neither join it
             // nor stand beside it in that voice.
             e.InsertNote(d.M(0), kLine1, 0, 3, 0, 0, false);
             return at(d, 16403);
         },
         NoteEntryResult::Refused},
        {"time past the bar", [&](TrebleStaff& d, CNoteEntry&) { return at(d, 16403, 4 * kQuarter); }, NoteEntryResult::Refused},
        {"cluster without a chord", [&](TrebleStaff& d, CNoteEntry&) { return at(d, 16409); }, NoteEntryResult::Refused},
        {"tie without a following note",
         [&](TrebleStaff& d, CNoteEntry& e) {
             // The hot note is the only one on the staff, so there is no following note to tie to.
             NoteEntryClick c = at(d, 16414);
             c.hot = e.InsertNote(d.M(0), kLine1, 0, 4, 0, 0, false);
             return c;
         },
         NoteEntryResult::Refused},
        {"the key already in force", [&](TrebleStaff& d, CNoteEntry&) { return at(d, 16483); }, NoteEntryResult::Refused},
        {"a tool note entry does not know", [&](TrebleStaff& d, CNoteEntry&) { return at(d, 16529); }, NoteEntryResult::Ignored},
        {"neither insert nor delete mode",
         [&](TrebleStaff& d, CNoteEntry&) {
             NoteEntryClick c = at(d, 16403);
             c.modeFlags = 0;
             return c;
         },
         NoteEntryResult::Ignored},
        {"delete mode without a hot element",
         [&](TrebleStaff& d, CNoteEntry&) {
             NoteEntryClick c = at(d, 16403);
             c.modeFlags = NOTE_ENTRY_DELETE;
             return c;
         },
         NoteEntryResult::Ignored},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrebleStaff d;
        ASSERT_NE(d.part, nullptr);
        CNoteEntry entry(*d.t);
        const NoteEntryClick click = c.prepare(d, entry);
        const std::vector<BYTE> before = d.Save();
        const size_t steps = d.history.GetCount();
        // An expectation rather than an assertion, so a wrong answer still lets the checks below
        // show whether the score, the history or the open action changed.
        EXPECT_EQ(entry.ApplyClick(click), c.result);
        EXPECT_EQ(d.history.GetCount(), steps);
        EXPECT_EQ(d.Save(), before);
        EXPECT_FALSE(d.t->IsActionOpen());
    }
}

TEST(NoteEntryTest, TieToolTiesToTheSamePitchThatFollows)
{
    TrebleStaff d;
    ASSERT_NE(d.part, nullptr);
    CNoteEntry entry(*d.t);
    CNoteChunk* first = entry.InsertNote(d.M(0), kLine2, 0, 4, 0, 0, false);
    CNoteChunk* second = entry.InsertNote(d.M(0), kLine2, kQuarter, 4, 0, 0, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<BYTE> before = d.Save();
    // No staff position is set: the tie starts from the hot note, and its partner is the next note
    // of the same pitch.
    NoteEntryClick click;
    click.measure = d.M(0);
    click.tool = 16414;
    click.hot = first;
    ASSERT_EQ(entry.ApplyClick(click), NoteEntryResult::Done);
    EXPECT_EQ(d.history.GetUndoLabelId(), static_cast<UINT>(IDS_INSERT_TIE));
    EXPECT_EQ(first->GetNextTiedNote(), second);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
}

} // namespace

}  // namespace note_entry_test
