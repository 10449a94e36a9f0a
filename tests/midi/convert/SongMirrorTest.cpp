// Score edits reach the song through the element steps: after each edit the song holds the same
// events as a song built afresh from the edited score.
#include "SongScore.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace song_mirror_test {

namespace {

using namespace song_score;
using measure_builder::CMeasureFiller;

// status, kind, played and notated position, played and notated length, key, velocity, text, and
// whether it continues a piece before it.
using EventRow = std::tuple<int, int, int, int, int, int, int, int, std::string, bool>;

// Walks parts, tracks and measures in order and gives one list of rows per measure. Part and track
// borders are not recorded, so two songs compare equal when their measures match in this running
// order. The rows hold copied values, not pointers, so a snapshot stays valid after the song is
// detached or rebuilt.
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
                    // Every event fills the first four columns. The branches below add what their
                    // type has, and an event that fits none of them is compared by status, kind
                    // and positions alone.
                    EventRow row{e->GetStatus(), e->GetKind(), e->GetPlayedPosition(), e->GetNotatedPosition(), 0, 0, 0, 0, "", false};
                    if (const auto* note = dynamic_cast<const CMidiNote*>(e)) {
                        std::get<4>(row) = note->GetPlayedLength();
                        std::get<5>(row) = note->GetNotatedLength();
                        std::get<6>(row) = note->GetKey();
                        std::get<7>(row) = note->GetVelocity();
                        // Only the presence of an earlier piece is kept, because the pointer
                        // itself would differ between two songs.
                        std::get<9>(row) = note->GetPreviousPiece() != nullptr;
                    } else if (const auto* text = dynamic_cast<const CMidiMetaText*>(e)) {
                        std::get<8>(row) = std::string(text->GetText());
                    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(e)) {
                        // A control event has no key, so its value takes the column that holds the
                        // key for a note.
                        std::get<6>(row) = control->GetValue();
                    }
                    rows.push_back(row);
                }
                // Sorting makes the comparison independent of list order: an edit may insert an
                // event at another index than a fresh build does.
                std::sort(rows.begin(), rows.end());
                measures.push_back(rows);
            }
        }
    }
    return measures;
}

// One part of one staff and two bars, with a song attached. The first bar is filled before the
// attach, so whatever a case edits afterwards must reach a song that already exists.
struct Mirror {
    Mirror()
    {
        part = s.AddPart(1, {CStaff::KIND_MAIN}, 2);
        CMeasureFiller fill(*Cell(0), 5000);
        // The events stand at 0x1000, 0x2800 and 0x4000, which leaves 0x7000 free for the cases
        // that add a later one.
        for (int i = 0; i < 3; ++i) stems.push_back(fill.Stem(fill.Event(0x1000 + i * 0x1800), 0, 4));
        Cell(0)->RecalcTimes();
        for (int i = 0; i < 3; ++i) stems[static_cast<size_t>(i)]->GetNote(0)->SetMidiKey(60 + 2 * i);
        // The conversion has to be in place before the attach, which fills the song from the
        // score.
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
        s.midi.song.AttachScore(&s.score);
    }
    // Runs before s is destroyed, so the song lets go of the score while both still exist. The
    // test has already detached it by then, so this is a repeated call.
    ~Mirror() { s.midi.song.AttachScore(nullptr); }
    // part and stems point into this object's own score, and a copy would keep pointing at the
    // original's.
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    CMeasure* Cell(int j) const { return part->GetGrid()->GetSystem(j)->GetMeasure(0); }
    // The times of the cell were recomputed: its MIDI measure follows.
    void Retime(int j) const
    {
        Cell(j)->RecalcTimes();
        // A cell without a MIDI measure gives null here and is only recalculated.
        if (auto* midi = dynamic_cast<CMidiMeasure*>(Cell(j)->GetMidiObject())) midi->Regenerate();
    }

    SongScore s;
    // Borrowed: the score inside s owns the part.
    CPart* part = nullptr;
    std::vector<CStemChunk*> stems;
};

// Each case edits a score with its song attached, takes a snapshot, then builds a second song from
// the same score and compares. The comparison shows only that both songs agree, so some cases also
// assert that the edit had its effect.
TEST(SongMirrorTest, ElementEditsKeepTheSongEqualToAFreshBuild)
{
    struct Case {
        const char* name;
        // Returns void because the ASSERT macros need it. A failed one leaves only the lambda, and
        // the comparison still runs.
        std::function<void(Mirror&)> edit;
    };
    // Cases that add or remove a vertical event call Retime afterwards. The others rely on the
    // edit alone to update the song.
    const Case cases[] = {
        {"a note event added at the end",
         [](Mirror& m) {
             CMeasureFiller fill(*m.Cell(0), 8000);
             fill.Stem(fill.Event(0x7000), 0, 4, {{0x88000, 0}});
             m.Retime(0);
         }},
        {"a vertical event removed",
         [](Mirror& m) {
             // Holding the removed event keeps it alive until Retime has finished.
             std::unique_ptr<CMeasureChunk> taken = m.Cell(0)->RemoveChunk(m.stems[1]->GetVerticalEvent());
             m.Retime(0);
         }},
        {"a note added to a stem", [](Mirror& m) { m.stems[0]->AddNote(std::make_unique<CNoteChunk>(8000, 0x8A000, 0)); }},
        {"a note taken from a chord",
         [](Mirror& m) {
             CNoteChunk* added = m.stems[0]->AddNote(std::make_unique<CNoteChunk>(8000, 0x8A000, 0));
             // The stem is back to its single note, so a MIDI note left behind would show as an
             // extra row.
             std::unique_ptr<CNoteChunk> taken = m.stems[0]->RemoveNote(added);
         }},
        {"a lyric set and cleared",
         [](Mirror& m) {
             m.stems[1]->GetVerticalEvent()->SetLyric(tagVeLyric("la", '-', 0), 0);
             m.stems[2]->GetVerticalEvent()->SetLyric(tagVeLyric("lu", ' ', 0), 0);
             m.stems[2]->GetVerticalEvent()->SetLyric(tagVeLyric("", ' ', 0), 0);
         }},
        {"a tempo mark added and changed",
         [](Mirror& m) {
             auto* mark = static_cast<CTempoMarkChunk*>(m.Cell(1)->AddChunk(std::make_unique<CTempoMarkChunk>(8000)));
             mark->SetTempoMark(3, 0, 50, true);
         }},
        {"a pedal added, another removed",
         [](Mirror& m) {
             m.Cell(1)->AddChunk(std::make_unique<CPedalChunk>(8000, CPedalBaseChunk::KIND_DOWN));
             auto* gone = m.Cell(0)->AddChunk(std::make_unique<CPedalChunk>(8001, CPedalBaseChunk::KIND_RELEASE));
             // The pedal in the second bar stays and this one goes, so the song must gain one and
             // keep nothing of the other.
             std::unique_ptr<CMeasureChunk> taken = m.Cell(0)->RemoveChunk(gone);
         }},
        {"a tie made and removed",
         [](Mirror& m) {
             CMeasureFiller fill(*m.Cell(0), 8000);
             CNoteChunk* last = fill.Stem(fill.Event(0x7000), 0, 4)->GetNote(0);
             CMeasureFiller next(*m.Cell(1), 8100);
             CNoteChunk* first = next.Stem(next.Event(0x1000), 0, 4)->GetNote(0);
             m.Retime(0);
             m.Retime(1);
             // A tie joins notes of equal pitch, so both get key 70 before TieTo.
             last->SetMidiKey(70);
             first->SetMidiKey(70);
             m.Retime(0);
             m.Retime(1);
             ASSERT_TRUE(last->TieTo(first));
             // Makes sure the MIDI notes are really joined; otherwise two songs that both lack the
             // join would compare equal.
             ASSERT_NE(dynamic_cast<CMidiNote*>(first->GetMidiObject())->GetPreviousPiece(), nullptr);
             m.stems[0]->GetNote(0)->TieTo(m.stems[1]->GetNote(0));   // a gap: stays apart
             m.stems[0]->GetNote(0)->UntieNext();
         }},
        {"marks set and cleared",
         [](Mirror& m) {
             tagStemArticulation marks = m.stems[0]->GetArticulation();
             marks.bytes[1] = -1;   // accent
             marks.bytes[0] = 1;    // staccato
             m.stems[0]->SetArticulation(marks);
             marks = m.stems[2]->GetArticulation();
             marks.bytes[4] = 1;    // tenuto
             marks.bytes[9] = 2;    // sforzando
             m.stems[2]->SetArticulation(marks);
             // marks still carries the tenuto, so this takes back the sforzando alone.
             marks.bytes[9] = 0;
             m.stems[2]->SetArticulation(marks);
         }},
        {"a tenuto across the bar line",
         [](Mirror& m) {
             CMeasureFiller fill(*m.Cell(0), 8000);
             CStemChunk* last = fill.Stem(fill.Event(0x7000), 0, 4);
             m.Retime(0);
             tagStemArticulation marks = last->GetArticulation();
             marks.bytes[4] = 1;
             marks.bytes[11] = 50;
             last->SetArticulation(marks);
             // A continuation exists only if the note was carried past the bar line, which is what
             // this case is about.
             ASSERT_NE(dynamic_cast<CMidiNote*>(last->GetNote(0)->GetMidiObject())->GetContinuation(), nullptr);
         }},
        {"a velocity changed under an accent",
         [](Mirror& m) {
             tagStemArticulation marks = m.stems[1]->GetArticulation();
             marks.bytes[1] = -1;
             m.stems[1]->SetArticulation(marks);
             // The accent is already set, so the new velocity must come out with the accent still
             // applied.
             m.stems[1]->GetNote(0)->SetVelocityPercent(60);
         }},
    };
    for (const Case& c : cases) {
        // A new score and song for each case keep edits from adding up.
        Mirror m;
        // Without a part both snapshots would be empty and equal.
        ASSERT_EQ(m.s.midi.song.GetPartCount(), 1) << c.name;
        c.edit(m);
        const std::vector<std::vector<EventRow>> edited = Snapshot(m.s.midi.song);
        // A second song attached to the same score takes over the score's partners.
        m.s.midi.song.AttachScore(nullptr);
        midi_test::TestMidiDocument fresh;
        fresh.song.SetConversion(&CScoreMidiConversion::Instance());
        fresh.song.AttachScore(&m.s.score);
        EXPECT_EQ(edited, Snapshot(fresh.song)) << c.name;
        // The score belongs to m and outlives fresh, so the link is cut before fresh is destroyed.
        fresh.song.AttachScore(nullptr);
    }
}

}  // namespace

}  // namespace song_mirror_test
