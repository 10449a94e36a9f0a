// Seeded random edits of marks, slurs, ties and velocities on a score with an attached song: after
// every edit, every undo and every redo the song holds what a song built afresh from the same
// score holds (per measure: kinds, positions, lengths, keys, velocities, controller values and the
// kinds of the groups on each note).
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/StemChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "tests/midi/model/MidiTestDocument.h"
#include "tests/score/spanning/ArcFixture.h"
#include "tests/score/spanning/DynamicsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace song_mirror_random_test {

namespace {

using namespace arc_fixture;

// status, kind, played and notated position, played and notated length, key or value, velocity,
// whether a group added it, the kinds of the note's groups, whether it continues a piece.
using EventRow = std::tuple<int, int, int, int, int, int, int, int, bool, std::vector<int>, bool>;

// Gives one list of rows per measure, ordered by part, track and measure. A measure without events
// still adds an empty list, so two snapshots compare measure by measure and an event in the wrong
// bar shows as a difference.
std::vector<std::vector<EventRow>> Snapshot(const CMidi& song)
{
    std::vector<std::vector<EventRow>> measures;
    for (int p = 0; p < song.GetPartCount(); ++p) {
        const CMidiPart* part = song.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasureByIndex(m);
                std::vector<EventRow> rows;
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const CMidiTrackEvent* e = measure->GetEvent(i);
                    // The four zeros are the lengths, key and velocity; they stay 0 for events
                    // that are neither notes nor controllers.
                    EventRow row{e->GetStatus(), e->GetKind(), e->GetPlayedPosition(), e->GetNotatedPosition(), 0, 0, 0, 0,
                                 e->GetNoteGroup() != nullptr, {}, false};
                    if (const auto* note = dynamic_cast<const CMidiNote*>(e)) {
                        std::get<4>(row) = note->GetPlayedLength();
                        std::get<5>(row) = note->GetNotatedLength();
                        std::get<6>(row) = note->GetKey();
                        std::get<7>(row) = note->GetVelocity();
                        // The order in which a note joined its groups follows the edits (a kept
                        // group was joined before a new one); the set of kinds is what must agree.
                        for (const CMidiNoteGroup* group : note->GetGroups()) std::get<9>(row).push_back(group->GetKind());
                        std::sort(std::get<9>(row).begin(), std::get<9>(row).end());
                        // Records just whether there is a previous piece, since the pointer itself
                        // would differ between the two songs.
                        std::get<10>(row) = note->GetPreviousPiece() != nullptr;
                    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(e)) {
                        // A controller's value shares the slot of a note's key. The two cannot be
                        // confused, as status and kind come earlier in the row.
                        std::get<6>(row) = control->GetValue();
                    }
                    rows.push_back(row);
                }
                // Sorting makes the comparison blind to the order in which events are stored in a
                // measure; edits and a fresh build may insert them differently.
                std::sort(rows.begin(), rows.end());
                measures.push_back(rows);
            }
        }
    }
    return measures;
}

// The song of a score loaded from the saved bytes of the edited one.
template <class Doc>
std::vector<std::vector<EventRow>> FreshSnapshot(Doc& d)
{
    // The score goes through a save and a load, so the expected rows come from what the file keeps
    // and not from state left in memory by earlier edits.
    Doc fresh(d.Save());
    // EXPECT is needed here: ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(fresh.loaded);
    midi_test::TestMidiDocument midi;
    midi.song.SetConversion(&CScoreMidiConversion::Instance());
    midi.song.AttachScore(&fresh.score);
    std::vector<std::vector<EventRow>> rows = Snapshot(midi.song);
    // Detaches before the local score and song are destroyed. The rows hold plain values and
    // outlive both.
    midi.song.AttachScore(nullptr);
    return rows;
}

TEST(SongMirrorRandomTest, SeededEditsUndoAndRedoKeepTheSongEqualToAFreshBuild)
{
    // The fixed seed lets a failing step be repeated with the same build. The generator lives
    // outside the loop, so the three runs continue one sequence and make different edits.
    std::mt19937 random(20261215);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Slur legato{0, 0x1000, 2, 0x2000};
        legato.extension = 20;
        Document d(3, {legato, Slur{1, 0x800, 1, 0x7000}}, {Tie{0, 0, 0, 1}, Tie{1, 1, 2, 0}});
        ASSERT_TRUE(d.loaded);
        midi_test::TestMidiDocument midi;
        midi.song.SetConversion(&CScoreMidiConversion::Instance());
        midi.song.AttachScore(&d.score);
        auto check = [&](const std::string& what) {
            // The layout builds the segments (and with them the members) after every change.
            d.Staff()->RebuildSpanningSegments();
            // The left side is the song kept up to date through the edits, the right side one
            // built from nothing. EXPECT lets the run go on, and the text names the step that
            // failed.
            EXPECT_EQ(Snapshot(midi.song), FreshSnapshot(d)) << what;
        };
        // Checks the starting state, so a difference in the first build is not blamed on an edit.
        check("built");
        int actions = 0;
        for (int step = 0; step < 12; ++step) {
            CStemChunk* stem = d.Stem(static_cast<int>(random() % 3), static_cast<int>(random() % 2));
            const int count = d.Staff()->GetSpanningCount();
            // Deletions can use up the records. The test for a count above 0 avoids a modulo by
            // zero and leaves the pointer null, which the cases below check.
            CLongChunkData* record = count > 0 ? d.Record(static_cast<int>(random() % static_cast<unsigned>(count))) : nullptr;
            // Null for a tie record as well, so the two slur edits then do nothing and the step
            // counts as an empty transaction.
            auto* slur = dynamic_cast<CSlurChunkData*>(record);
            const unsigned kind = random() % 5;
            d.t.Begin(0);
            switch (kind) {
            case 0: {
                tagStemArticulation marks = stem->GetArticulation();
                const size_t byte = std::vector<size_t>{0, 1, 2, 4, 9}[random() % 5];
                // Toggles the chosen mark: a set byte goes to 0, a clear one to 1, while byte 9
                // may also become 2.
                marks.bytes[byte] = static_cast<signed char>(marks.bytes[byte] ? 0 : (byte == 9 ? 1 + random() % 2 : 1));
                // Sets one of bytes 10 to 12 to a value from 0 to 59, and in about one draw of
                // four adds 0x80. For example 5 + 0x80 = 133, which is stored as -123 in the
                // signed byte.
                marks.bytes[10 + random() % 3] = static_cast<signed char>(random() % 60 + (random() % 4 == 0 ? 0x80 : 0));
                stem->ChangeArticulation(&d.t, marks);
                break;
            }
            case 1:
                if (slur) slur->ChangeExtendDurationValue(&d.t, static_cast<int>(random() % 60), random() % 3 != 0);
                break;
            case 2:
                // Draws -1, 0 or 1.
                if (slur) slur->ChangeVoice(&d.t, static_cast<int>(random() % 3) - 1);
                break;
            case 3:
                if (record) record->Delete(&d.t, 0);
                break;
            default:
                // Draws 40 to 119 percent.
                stem->GetNote(0)->ChangeVelocityPercent(&d.t, 40 + static_cast<int>(random() % 80));
                break;
            }
            // Counts a step only if End reports a result, since a step may find no fitting record
            // and change nothing.
            if (d.t.End()) ++actions;
            check("edit " + std::to_string(kind) + " at step " + std::to_string(step));
        }
        // Without a recorded edit the undo and redo loops below would have nothing to do and would
        // pass without testing anything.
        EXPECT_GT(actions, 0);
        // Walks back through all the edits and then forward again, with a full comparison after
        // each single step, so an undo that leaves the song stale is caught at once.
        while (d.history.CanUndo()) {
            ASSERT_TRUE(d.history.Undo());
            check("undo");
        }
        while (d.history.CanRedo()) {
            ASSERT_TRUE(d.history.Redo());
            check("redo");
        }
        midi.song.AttachScore(nullptr);
    }
    // Clears the builder set through this free function, so that later tests in the same process
    // start without one.
    SetMidiScoreBuilder(nullptr);
}

// Crescendo and hairpin lines over the chords of three bars: velocities, voices, marks and
// deletions.
TEST(SongMirrorRandomTest, SeededDynamicsEditsKeepTheSongEqualToAFreshBuild)
{
    using dyn_fixture::CrescendoFields;
    using dyn_fixture::HairpinFields;
    std::mt19937 random(20261216);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dyn_fixture::Document d(3, {{dyn_fixture::kCre, CrescendoFields(-1, 1, 0x8801000, 40, 100), 0, 0x800, 1, 0x6000},
                                    {dyn_fixture::kDyn, HairpinFields(0, 2, 0x8801300, 110, 30, 512), 1, 0x800, 2, 0x6000}});
        ASSERT_TRUE(d.loaded);
        // Collects the nine stems, three in each of three bars, so that a step can pick one at
        // random.
        std::vector<CStemChunk*> stems;
        for (int j = 0; j < 3; ++j) {
            measure_builder::CMeasureFiller fill(*d.Measure(j), 5000 + 100 * static_cast<DWORD>(j));
            // Places the events at 0x1000, 0x2800 and 0x4000 in each bar, one pitch apiece.
            for (int e = 0; e < 3; ++e) stems.push_back(fill.Stem(fill.Event(0x1000 + 0x1800 * e), 0, 4, {{0x88000 + e, 0}}));
            d.Measure(j)->RecalcTimes();
            // The keys a load gives these positions.
            for (int e = 0; e < 3; ++e) stems[stems.size() - 3 + static_cast<size_t>(e)]->GetNote(0)->SetMidiKey(std::vector<int>{64, 65, 67}[static_cast<size_t>(e)]);
        }
        // The segments must exist before the song is attached, because the first build already
        // reads the lines over the chords.
        d.Rebuild();
        midi_test::TestMidiDocument midi;
        midi.song.SetConversion(&CScoreMidiConversion::Instance());
        midi.song.AttachScore(&d.score);
        auto check = [&](const std::string& what) {
            d.Rebuild();
            EXPECT_EQ(Snapshot(midi.song), FreshSnapshot(d)) << what;
        };
        check("built");
        for (int step = 0; step < 10; ++step) {
            CStemChunk* stem = stems[random() % stems.size()];
            const int count = d.Staff()->GetSpanningCount();
            // Null when no records are left or when the record is not a dynamics line; the first
            // three cases then do nothing.
            auto* line = count > 0 ? dynamic_cast<CDynamicsChunkData*>(d.Record(static_cast<int>(random() % static_cast<unsigned>(count)))) : nullptr;
            const unsigned kind = random() % 5;
            d.t.Begin(0);
            switch (kind) {
            case 0:
                // Begin and end are drawn separately from 0 to 127, so a line may rise, fall or
                // stay level, whichever way it started.
                if (line) line->ChangeBeginEndVelocity(&d.t, static_cast<int>(random() % 128), static_cast<int>(random() % 128));
                break;
            case 1:
                // Draws -1 or 0.
                if (line) line->ChangeVoice(&d.t, static_cast<int>(random() % 2) - 1);
                break;
            case 2:
                if (line) line->Delete(&d.t, 0);
                break;
            case 3: {
                tagStemArticulation marks = stem->GetArticulation();
                // Switches byte 1 between 0 and -1; a byte that is already set goes back to 0
                // whatever its value.
                marks.bytes[1] = static_cast<signed char>(marks.bytes[1] ? 0 : -1);
                stem->ChangeArticulation(&d.t, marks);
                break;
            }
            default:
                // Draws 30 to 119 percent.
                stem->GetNote(0)->ChangeVelocityPercent(&d.t, 30 + static_cast<int>(random() % 90));
                break;
            }
            d.t.End();
            // The check also runs after a step that changed nothing, when the song must simply
            // have stayed the same.
            check("edit " + std::to_string(kind) + " at step " + std::to_string(step));
        }
        // The same way back and forward as in the test above, here over changed and deleted
        // dynamics lines.
        while (d.history.CanUndo()) {
            ASSERT_TRUE(d.history.Undo());
            check("undo");
        }
        while (d.history.CanRedo()) {
            ASSERT_TRUE(d.history.Redo());
            check("redo");
        }
        midi.song.AttachScore(nullptr);
    }
    SetMidiScoreBuilder(nullptr);
}

}  // namespace

}  // namespace song_mirror_random_test
