/*
 * Checks rounding, note-value grids, chord equalizing and tuplet detection by running the
 * quantizer on tiny songs. QuantizeSong builds the song; a test places notes and controls in it,
 * sets the quantizer's public fields, calls it on a measure, track or song, and compares Notes()
 * with literal lists. The fields must be set before the call that depends on them. Expected lists
 * hold tick, key and length in ascending order, because Notes() sorts what it collects.
 */
#include "midi/model/MidiTestDocument.h"

#include "midi/convert/MidiQuantizer.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using midi_test::TestMidiDocument;

namespace {

// A song of one MIDI-only part (division 120, 4/4 bars of 480 ticks) with one note track.
struct QuantizeSong {
    // Members initialize in declaration order, and part comes from doc and track from part, so
    // these three lines must keep their order.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);

    CMidiNote* Note(int tick, int length, int key = 60)
    {
        auto owned = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 100, 0, 0);
        // The raw pointer is taken before the move hands ownership to PlaceEvent. The length is
        // set afterwards, through the track that now holds the note.
        CMidiNote* note = owned.get();
        EXPECT_TRUE(track->PlaceEvent(std::move(owned), tick));
        track->SetNoteLength(note, length);
        return note;
    }
    CMidiControlEvent* Control(int tick)
    {
        auto owned = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 1, 10);
        CMidiControlEvent* event = owned.get();
        EXPECT_TRUE(track->PlaceEvent(std::move(owned), tick));
        return event;
    }
    CMidiMeasure* Measure(int index = 0) const { return track->GetMeasureByIndex(index); }

    // (tick, key, full length) of the first pieces of the track's notes, sorted.
    std::vector<std::array<int, 3>> Notes() const
    {
        std::vector<std::array<int, 3>> out;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                // Later pieces of a divided note are passed over, so the note is listed once, with
                // its full length.
                if (note && note->GetStatus() == MIDI_NOTE_ON && !note->GetPreviousPiece())
                    out.push_back({note->GetAbsoluteTime(), note->GetKey(), note->GetFullLength(0)});
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

using NoteList = std::vector<std::array<int, 3>>;

}  // namespace

TEST(MidiQuantizerTest, NoteValueGrids)
{
    TestMidiDocument doc;
    struct Case {
        int code, numerator, denominator, dots, ticks;
    };
    // Code 4 equals the division, and each higher code halves it: 5 gives 60, 7 gives 15, and 9
    // gives 120 / 32 = 3.75, cut to 3. A ratio of 2/3 turns 60 into 40; two dots turn 120 into 120
    // + 60 + 30 = 210. A zero denominator leaves the value unscaled.
    const Case cases[] = {
        {9, 1, 1, 0, 3}, {2, 1, 1, 0, 480}, {3, 1, 1, 0, 240}, {4, 1, 1, 0, 120}, {5, 1, 1, 0, 60}, {5, 2, 3, 0, 40},
        {6, 1, 1, 0, 30}, {6, 2, 3, 0, 20}, {7, 1, 1, 0, 15}, {7, 2, 3, 0, 10}, {1, 1, 1, 0, 960}, {4, 1, 1, 1, 180},
        {4, 1, 1, 2, 210}, {4, 1, 0, 0, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeNoteValueTicks(doc.song, c.numerator, c.denominator, c.code, c.dots), c.ticks) << c.code << " " << c.numerator << "/" << c.denominator;
    EXPECT_EQ(NoteValueTicks(doc.song, 4, 3), 120 + 60 + 30 + 15);
    // A 1/128 grid at division 24 is 0 ticks: it still divides as 1.
    ASSERT_TRUE(doc.song.SetDivision(24));
    EXPECT_EQ(ComputeNoteValueTicks(doc.song, 1, 1, 9, 0), 1);
}

TEST(MidiQuantizerTest, RoundByMode)
{
    struct Case {
        int mode, value, grid, expected;
    };
    // Mode 0 rounds down, 1 up, and 2 to the nearest multiple with an exact half going down: 45
    // gives 30, 46 gives 60. Mode 7 gives the same result as 0. A grid of zero or less returns the
    // value unchanged.
    const Case cases[] = {
        {2, 45, 30, 30}, {2, 46, 30, 60}, {1, 31, 30, 60}, {0, 59, 30, 30}, {2, 31, 30, 30}, {7, 59, 30, 30},
        {1, 60, 30, 60}, {2, -46, 30, -30}, {2, 10, 0, 10}, {1, 10, -5, 10},
    };
    for (const Case& c : cases) {
        CMidiQuantizer q;
        q.m_rounding = c.mode;
        EXPECT_EQ(q.Round(c.value, c.grid), c.expected) << c.mode << " " << c.value << " " << c.grid;
    }
}

TEST(MidiQuantizerTest, StartsAndLengthsSnap)
{
    struct Case {
        const char* name;
        int mode;
        int tick, length;
        NoteList expected;
    };
    // Start and length are rounded separately with the same mode. Length 10 on grid 30 becomes 0
    // when rounding down or to nearest, and the note is then removed, hence the empty lists. Start
    // 470 goes to 480, the first tick of the next bar, where Notes() still finds it because it
    // walks every measure.
    const Case cases[] = {
        {"exact half of the start rounds down", 2, 45, 30, {{30, 60, 30}}},
        {"start past the half rounds up", 2, 46, 30, {{60, 60, 30}}},
        {"length 31 lengthened", 1, 0, 31, {{0, 60, 60}}},
        {"length 31 shortened", 0, 0, 31, {{0, 60, 30}}},
        {"length 31 justified", 2, 0, 31, {{0, 60, 30}}},
        {"length 10 shortened is deleted", 0, 0, 10, {}},
        {"length 10 justified is deleted", 2, 0, 10, {}},
        {"length 10 lengthened", 1, 0, 10, {{0, 60, 30}}},
        {"a note moving past its bar goes to the next measure", 2, 470, 30, {{480, 60, 30}}},
    };
    for (const Case& c : cases) {
        QuantizeSong s;
        s.Note(c.tick, c.length);
        CMidiQuantizer q;
        q.m_rounding = c.mode;
        q.QuantizeMeasure(s.Measure(0), 30, 30);
        EXPECT_EQ(s.Notes(), c.expected) << c.name;
    }
}

// Here the end is rounded, not the length. The start 28 goes to 30 on grid 30, the end 28 + 60 =
// 88 goes to 60 on grid 60, and the new length is 60 - 30 = 30. Rounding the length itself would
// have kept 60.
TEST(MidiQuantizerTest, NoteEndsSnapToTheirGrid)
{
    QuantizeSong s;
    s.Note(28, 60);
    CMidiControlEvent* control = s.Control(46);
    CMidiQuantizer q;
    q.QuantizeMeasureEnds(s.Measure(0), 30, 60);
    EXPECT_EQ(s.Notes(), (NoteList{{30, 60, 30}}));
    EXPECT_EQ(control->GetPlayedPosition(), 60);
    EXPECT_EQ(control->GetNotatedPosition(), 60);
}

// Without the mark filter the second note would go to tick 90 with length 30 and the control to
// 60, so their unchanged values show that the filter covers both kinds of event.
TEST(MidiQuantizerTest, OnlyMarkedLeavesTheOthers)
{
    QuantizeSong s;
    CMidiNote* marked = s.Note(46, 31, 60);
    s.Note(100, 31, 62);
    CMidiControlEvent* control = s.Control(50);
    marked->Mark();
    CMidiQuantizer q;
    q.m_onlyMarked = true;
    q.QuantizeMeasure(s.Measure(0), 30, 30);
    EXPECT_EQ(s.Notes(), (NoteList{{60, 60, 30}, {100, 62, 31}}));
    EXPECT_EQ(control->GetPlayedPosition(), 50);
}

TEST(MidiQuantizerTest, QuantizeUnderATransactionUndoes)
{
    QuantizeSong s;
    s.Note(46, 31, 60);
    s.Note(200, 10, 62);
    CMidiQuantizer q;
    q.m_transaction = &s.doc.transaction;
    s.doc.transaction.Begin(0);
    // The run lies between Begin and End so that one undo reverses it. The second note's length 10
    // rounds to 0, so undo has to bring back a deleted note as well as the moved note's old
    // values.
    q.QuantizeTrack(s.track, 30, 30);
    s.doc.transaction.End();
    EXPECT_EQ(s.Notes(), (NoteList{{60, 60, 30}}));
    ASSERT_TRUE(s.doc.history.CanUndo());
    s.doc.history.Undo();
    EXPECT_EQ(s.Notes(), (NoteList{{46, 60, 31}, {200, 62, 10}}));
    s.doc.history.Redo();
    EXPECT_EQ(s.Notes(), (NoteList{{60, 60, 30}}));
}

TEST(MidiQuantizerTest, EqualizeChords)
{
    struct Case {
        const char* name;
        int mode;
        NoteList expected;
    };
    // The minimum 100, mean 110 and maximum 120 all end at tick 100 once limited by the next
    // onset, so the three modes expect the same list.
    const Case cases[] = {
        // The mean 110, then cut at the next onset 100 ticks later; the last chord stays.
        {"mean", 2, {{0, 60, 100}, {0, 64, 100}, {0, 67, 100}, {100, 72, 50}, {100, 76, 70}}},
        {"minimum", 0, {{0, 60, 100}, {0, 64, 100}, {0, 67, 100}, {100, 72, 50}, {100, 76, 70}}},
        {"maximum", 1, {{0, 60, 100}, {0, 64, 100}, {0, 67, 100}, {100, 72, 50}, {100, 76, 70}}},
    };
    for (const Case& c : cases) {
        QuantizeSong s;
        s.Note(0, 100, 60);
        s.Note(0, 110, 64);
        s.Note(0, 120, 67);
        s.Note(100, 50, 72);
        s.Note(100, 70, 76);
        CMidiQuantizer q;
        q.m_rounding = c.mode;
        q.EqualizeChords(s.Measure(0), true);
        EXPECT_EQ(s.Notes(), c.expected) << c.name;
    }
    // Without the cut: a chord of 40 and 60 before a note 100 ticks later becomes 50 each.
    QuantizeSong s;
    s.Note(0, 40, 60);
    s.Note(0, 60, 64);
    s.Note(100, 10, 65);
    CMidiQuantizer q;
    q.EqualizeChords(s.Measure(0), true);
    EXPECT_EQ(s.Notes(), (NoteList{{0, 60, 50}, {0, 64, 50}, {100, 65, 10}}));
}

TEST(MidiQuantizerTest, TupletRunsKeepTheirPlaces)
{
    // Grid 60, tuplet grid 40, tolerance 20. Three notes at 0, 40 and 80, each 60 long: rounded
    // to the tuplet grid they are 40 each, 120 in all, on the grid: the run is accepted and its
    // notes keep their places. A note at 30 after nothing (distance 30, off the tuplet grid) is
    // abandoned and snaps.
    const auto build = [](QuantizeSong& s) {
        s.Note(0, 60, 60);
        s.Note(40, 60, 62);
        s.Note(80, 60, 64);
        s.Note(270, 60, 65);
    };
    {
        QuantizeSong s;
        build(s);
        CMidiQuantizer q;
        q.m_tolerance = 20;
        q.m_interpretTuplets = true;
        // Called on its own first to show that three notes are picked; QuantizeMeasure then leaves
        // their starts alone. The fourth note, at 270, lies halfway between 240 and 300 and goes
        // down to 240.
        const std::vector<CMidiNote*> kept = q.FindTupletNotes(s.Measure(0), 60);
        EXPECT_EQ(kept.size(), 3u);
        q.QuantizeMeasure(s.Measure(0), 60, 60);
        EXPECT_EQ(s.Notes(), (NoteList{{0, 60, 60}, {40, 62, 60}, {80, 64, 60}, {240, 65, 60}}));
    }
    {
        QuantizeSong s;
        build(s);
        CMidiQuantizer q;
        q.m_tolerance = 20;
        // With tuplet interpretation not switched on, 40 and 80 both round to 60, so the run
        // collapses onto two starts.
        q.QuantizeMeasure(s.Measure(0), 60, 60);
        EXPECT_EQ(s.Notes(), (NoteList{{0, 60, 60}, {60, 62, 60}, {60, 64, 60}, {240, 65, 60}}));
    }
    {
        QuantizeSong s;
        s.Note(30, 60, 60);
        s.Note(90, 60, 62);
        CMidiQuantizer q;
        q.m_tolerance = 20;
        q.m_interpretTuplets = true;
        EXPECT_TRUE(q.FindTupletNotes(s.Measure(0), 60).empty());
        q.QuantizeMeasure(s.Measure(0), 60, 60);
        EXPECT_EQ(s.Notes(), (NoteList{{0, 60, 60}, {60, 62, 60}}));
    }
}

TEST(MidiQuantizerTest, FineGridAtSmallDivisionDoesNotDivideByZero)
{
    QuantizeSong s;
    ASSERT_TRUE(s.doc.song.SetDivision(24));
    s.Note(5, 7, 60);
    // At division 24 this grid is one tick, and two thirds of it is 0 in whole ticks, so a tuplet
    // grid derived from it must not be used as a divisor unchecked. Every tick lies on a one-tick
    // grid, so the note stays; the second call below passes grid 0, which also changes nothing.
    const int grid = ComputeNoteValueTicks(s.doc.song, 1, 1, 9, 0);
    CMidiQuantizer q;
    q.m_tolerance = 1;
    q.m_interpretTuplets = true;
    q.QuantizeSong(&s.doc.song, grid, grid);
    q.QuantizeSongEnds(&s.doc.song, 0, 0);
    EXPECT_EQ(s.Notes(), (NoteList{{5, 60, 7}}));
}
