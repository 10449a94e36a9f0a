// Edits of a song built from a score that go to the score: tempi to tempo marks, metres to the
// bars' time signatures, keys to the measures' key signatures and lyrics to the score's syllables,
// all under undo with the saved score back byte for byte; the song's systems follow the bars'
// metre both ways.
#include "MidiChunkDocument.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace midi_score_linked_edits_test {

namespace {

using namespace midi_chunk_test;
using Bytes = std::vector<BYTE>;

// Three bars of 4/4 over two staves.
struct ThreeBars : ChunkDocument {
    ThreeBars() : ChunkDocument({{}, {}, {}}) {}
    CMidiSystem* System(int j) const { return MidiPart()->GetSystemByIndex(j); }
    CSystem* Bar(int j) const { return part->GetGrid()->GetSystem(j); }
    CMidiMeasure* Master(int j) const { return System(j)->GetFirstMeasure(); }
    std::vector<int> Numerators() const
    {
        std::vector<int> n;
        for (int j = 0; j < MidiPart()->GetSystemCount(); ++j) n.push_back(System(j)->GetNumerator());
        return n;
    }
    std::vector<int> Starts() const
    {
        std::vector<int> s;
        for (int j = 0; j < MidiPart()->GetSystemCount(); ++j) s.push_back(System(j)->GetStartTick());
        return s;
    }
};

CTempoMarkChunk* FindTempoMark(const CMeasure* measure)
{
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        if (auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->GetChunk(i))) return mark;
    return nullptr;
}

// Every way a bar's metre changes (through the MIDI event, the MIDI system or the score bar):
// the systems take it, undo gives them back 4/4 with the score saved as before, redo repeats it.
TEST(MidiScoreMetre, SystemsFollowTheBarsThroughEditUndoAndRedo)
{
    struct Case {
        const char* name;
        std::function<void(ThreeBars&)> setup;  // unrecorded
        std::function<void(ThreeBars&)> edit;   // one recorded step
        std::vector<int> before;
        std::vector<int> after;
        std::vector<int> startsAfter;
    };
    const Case cases[] = {
        {"event column value", {}, [](ThreeBars& d) {
             CMidiTimeSignature* first = d.System(0)->GetTimeSignatureEvent();
             ASSERT_NE(first, nullptr);
             first->ChangeValues(d.transaction, 3, 4, 120, 8);
         },
         {4, 4, 4}, {3, 3, 3}, {0, 360, 720}},
        {"system of a later bar", {}, [](ThreeBars& d) { d.System(1)->ChangeTimeSignature(d.transaction, 6, 8); }, {4, 4, 4}, {4, 6, 6}, {0, 480, 840}},
        {"inserted event", {}, [](ThreeBars& d) { EXPECT_NE(InsertTimeSignatureEvent(d.transaction, d.MidiCell(1, 1), 0, 3, 4, 120, 8), nullptr); },
         {4, 4, 4}, {4, 3, 3}, {0, 480, 840}},
        {"score bar", {}, [](ThreeBars& d) { d.Bar(2)->ChangeTimeSignature(&d.transaction, 2, 4); }, {4, 4, 4}, {4, 4, 2}, {0, 480, 960}},
        {"deleted event of a later bar",
         [](ThreeBars& d) {
             COperationTransaction plain(&d, nullptr, d.GetIdCounter());
             d.System(1)->ChangeTimeSignature(plain, 3, 4);
         },
         [](ThreeBars& d) {
             CMidiTimeSignature* own = d.System(1)->GetTimeSignatureEvent();
             ASSERT_NE(own, nullptr);
             own->Delete(d.transaction);
         },
         {4, 3, 3}, {4, 4, 4}, {0, 480, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeBars d;
        ASSERT_NE(d.MidiPart(), nullptr);
        if (c.setup) c.setup(d);
        ASSERT_EQ(d.Numerators(), c.before);
        const std::vector<int> startsBefore = d.Starts();
        const Bytes saved = d.Saved();
        d.Act([&] { c.edit(d); });
        EXPECT_EQ(d.Numerators(), c.after);
        EXPECT_EQ(d.Starts(), c.startsAfter);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Numerators(), c.before);
        EXPECT_EQ(d.Starts(), startsBefore);
        EXPECT_EQ(d.Saved(), saved);
        // A bar that goes on with the metre before it has no signature event of its own.
        for (int j = 1; j < 3; ++j)
            EXPECT_EQ(d.System(j)->GetTimeSignatureEvent() != nullptr, d.Bar(j)->HasOwnTimeSignature() && c.before[j] != c.before[j - 1]) << j;
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Numerators(), c.after);
        EXPECT_EQ(d.Starts(), c.startsAfter);
    }
}

// The conversion as the song calls it: which measures it was asked to rebuild.
struct RecordingConversion : IMidiConversion {
    bool BuildMidiFromScore(CMidi&, CScore&) override { return true; }
    void RegenerateMeasure(CMidiMeasure& measure) override { rebuilt.push_back(&measure); }
    std::vector<const CMidiMeasure*> rebuilt;
};

// A bar's new metre rebuilds the staff measures of every system whose metre it changed, and only
// those; undo rebuilds them again.
TEST(MidiScoreMetre, ChangedSystemsRegenerate)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    RecordingConversion conversion;
    d.song.SetConversion(&conversion);
    // Whatever building the fixture left queued is rebuilt first.
    d.song.FlushMeasureUpdates(true);
    conversion.rebuilt.clear();
    const auto rebuiltBars = [&] {
        std::vector<int> bars;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                if (std::count(conversion.rebuilt.begin(), conversion.rebuilt.end(), d.MidiCell(k, j)) > 0) {
                    bars.push_back(j);
                    break;
                }
        return bars;
    };
    d.Act([&] { d.Bar(1)->ChangeTimeSignature(&d.transaction, 3, 4); });
    EXPECT_EQ(rebuiltBars(), (std::vector<int>{1, 2}));
    conversion.rebuilt.clear();
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(rebuiltBars(), (std::vector<int>{1, 2}));
    d.song.SetConversion(nullptr);
}

// A tempo inserted into a score-linked system becomes a hidden quarter-note tempo mark in the
// bar's first staff at the tick's place; undo takes it out again.
TEST(MidiScoreTempo, InsertedTempoIsAHiddenTempoMark)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    const Bytes saved = d.Saved();
    const size_t steps = d.history.GetCount();
    EXPECT_EQ(InsertTempoEvent(d.transaction, d.Master(1), 60, 0), nullptr);
    EXPECT_EQ(InsertTempoEvent(d.transaction, d.Master(1), 60, 60000001), nullptr) << "no whole beat per minute";
    EXPECT_EQ(d.history.GetCount(), steps);

    InsertTempoEvent(d.transaction, d.Master(1), 60, 400000);
    ASSERT_EQ(d.history.GetCount(), steps + 1) << "one step";
    EXPECT_EQ(d.history.GetUndoLabelId(), 44181u);
    CMeasure* target = d.Cell(0, 1);
    CTempoMarkChunk* mark = FindTempoMark(target);
    ASSERT_NE(mark, nullptr);
    int noteValue = 0, dots = -1, bpm = 0;
    mark->GetTempoMark(noteValue, dots, bpm);
    EXPECT_EQ(noteValue, 4);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(bpm, 150);
    EXPECT_TRUE(mark->IsHidden());
    EXPECT_EQ(mark->GetPosition(), target->TimeToPosition(d.System(1)->TicksToScoreUnits(60)));
    EXPECT_EQ(FindTempoMark(d.Cell(1, 1)), nullptr);
    for (int i = 0; i < d.Master(1)->GetEventCount(); ++i)
        EXPECT_EQ(d.Master(1)->GetEvent(i)->GetScoreObject(), mark) << "no free tempo event in a score system";

    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(FindTempoMark(target), nullptr);
    EXPECT_EQ(d.Saved(), saved);
    ASSERT_TRUE(d.history.Redo());
    mark = FindTempoMark(target);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetBpm(), 150);
    EXPECT_TRUE(mark->IsHidden());
}

// A tempo event made for a tempo mark hands its value edits and deletion to the mark.
TEST(MidiScoreTempo, EditsOfAMarksEventGoToTheMark)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    CTempoMarkChunk* mark = InsertTempoMark(nullptr, d.Cell(0, 1), 0, 900);
    ASSERT_NE(mark, nullptr);
    mark->SetTempoMark(3, 0, 60, true);   // half notes: 120 quarters
    auto* tempo = static_cast<CMidiTempo*>(d.Master(1)->AddEvent(std::make_unique<CMidiTempo>(d.song.NewObjectId())));
    tempo->SetScoreObject(mark);
    const Bytes saved = d.Saved();

    d.Act([&] { tempo->ChangeTempo(d.transaction, 400000); });
    EXPECT_EQ(mark->GetQuarterBpm(), 150);
    EXPECT_EQ(mark->GetNoteValue(), 3) << "the mark keeps its beat unit";
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(mark->GetBpm(), 60);
    EXPECT_EQ(d.Saved(), saved);

    d.Act([&] { tempo->Delete(d.transaction); });
    EXPECT_EQ(FindTempoMark(d.Cell(0, 1)), nullptr);
    ASSERT_TRUE(d.history.Undo());
    ASSERT_NE(FindTempoMark(d.Cell(0, 1)), nullptr);
    EXPECT_EQ(d.Saved(), saved);
}

// Moving a mark's tempo event into a later bar moves the mark into its staff's measure of that bar
// at the tick's place; undo brings it back.
TEST(MidiScoreTempo, MovedEventTakesItsMarkIntoTheBar)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    CTempoMarkChunk* mark = InsertTempoMark(nullptr, d.Cell(1, 0), 0x1000, 900);
    ASSERT_NE(mark, nullptr);
    auto* tempo = static_cast<CMidiTempo*>(d.Master(0)->AddEvent(std::make_unique<CMidiTempo>(d.song.NewObjectId())));
    tempo->SetScoreObject(mark);
    const Bytes saved = d.Saved();
    d.Act([&] { tempo->ChangeTime(d.transaction, d.System(2)->GetStartTick() + 120); });
    EXPECT_EQ(FindTempoMark(d.Cell(1, 0)), nullptr);
    ASSERT_EQ(FindTempoMark(d.Cell(1, 2)), mark) << "the staff of the mark, in the target bar";
    EXPECT_EQ(mark->GetPosition(), d.Cell(1, 2)->TimeToPosition(d.System(2)->TicksToScoreUnits(120)));
    ASSERT_TRUE(d.history.Undo());
    ASSERT_NE(FindTempoMark(d.Cell(1, 0)), nullptr);
    EXPECT_EQ(FindTempoMark(d.Cell(1, 0))->GetPosition(), 0x1000);
    EXPECT_EQ(d.Saved(), saved);
}

// The song's default tempo of a score is the score's default tempo: an edit keeps the score's beat
// unit and converts the quarter tempo to it.
TEST(MidiScoreTempo, DefaultTempoEditChangesTheScoresDefault)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    d.score.SetDefaultTempo(3, 0, 60);   // 60 half notes: 120 quarters
    d.song.SetScoreObject(&d.score);     // the song of the score, as attaching makes it
    d.song.UpdateDefaultTempo();
    CMidiTempo* tempo = d.song.GetDefaultTempo();
    ASSERT_NE(tempo, nullptr);
    const Bytes saved = d.Saved();
    d.Act([&] { tempo->ChangeTempo(d.transaction, 400000); });
    int unit = 0, dots = -1, bpm = 0;
    d.score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(bpm, 75);
    EXPECT_EQ(d.score.GetQuarterTempo(), 150);
    EXPECT_EQ(tempo->GetBpm(), 150) << "the score hands its default tempo back to the song";
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.score.GetQuarterTempo(), 120);
    EXPECT_EQ(tempo->GetBpm(), 120);
    EXPECT_EQ(d.Saved(), saved);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.score.GetQuarterTempo(), 150);
}

// A key set on a staff's MIDI measure is the score measure's key signature; the tonality, which
// the score does not keep, is the MIDI event's own recorded change.
TEST(MidiScoreKey, MeasureKeyChangesTheScoreMeasure)
{
    struct Case {
        const char* name;
        std::function<CMidiMetaKeySignature*(ThreeBars&)> edit;
        int count;
        int kind;
    };
    const Case cases[] = {
        {"measure key", [](ThreeBars& d) { return d.MidiCell(0, 1)->ChangeKeySignature(d.transaction, -3, 1); }, 3, CKeySignatureChunk::kFlats},
        {"inserted key event", [](ThreeBars& d) { return InsertKeySignatureEvent(d.transaction, d.MidiCell(0, 1), 100, 4, 0); }, 4, CKeySignatureChunk::kSharps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeBars d;
        ASSERT_NE(d.MidiPart(), nullptr);
        const Bytes saved = d.Saved();
        const CKeySignatureChunk* before = d.Cell(0, 1)->GetKeySignature();
        const int beforeCount = before ? before->GetCount() : 0;
        d.Act([&] { EXPECT_EQ(c.edit(d), nullptr) << "the measure holds no key event yet"; });
        const CKeySignatureChunk* key = d.Cell(0, 1)->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), c.count);
        EXPECT_EQ(key->GetKind(), c.kind);
        EXPECT_TRUE(d.Cell(0, 1)->OwnsKeySignature());
        const CKeySignatureChunk* other = d.Cell(1, 1)->GetKeySignature();
        EXPECT_EQ(other ? other->GetCount() : 0, beforeCount) << "the other staff keeps its key";
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Saved(), saved);
        ASSERT_TRUE(d.history.Redo());
        ASSERT_NE(d.Cell(0, 1)->GetKeySignature(), nullptr);
        EXPECT_EQ(d.Cell(0, 1)->GetKeySignature()->GetCount(), c.count);
    }

    // The master track's measure of a score system has no score measure: nothing happens.
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    const size_t steps = d.history.GetCount();
    EXPECT_EQ(InsertKeySignatureEvent(d.transaction, d.Master(1), 0, 2, 0), nullptr);
    EXPECT_EQ(d.history.GetCount(), steps);
    EXPECT_EQ(d.Master(1)->GetEventCount(), 0);
}

// With a key event in the score measure, a key and tonality change records the score's key and
// the event's tonality as one step; undo restores both.
TEST(MidiScoreKey, KeyAndTonalityOfALinkedEvent)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    auto* event = static_cast<CMidiMetaKeySignature*>(d.MidiCell(0, 1)->AddEvent(std::make_unique<CMidiMetaKeySignature>(d.song.NewObjectId())));
    const Bytes saved = d.Saved();
    d.Act([&] { event->ChangeKeyAndMinor(d.transaction, 2, 1); });
    ASSERT_NE(d.Cell(0, 1)->GetKeySignature(), nullptr);
    EXPECT_EQ(d.Cell(0, 1)->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(d.Cell(0, 1)->GetKeySignature()->GetKind(), CKeySignatureChunk::kSharps);
    EXPECT_TRUE(event->IsMinor());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_FALSE(event->IsMinor());
    EXPECT_EQ(d.Saved(), saved);

    // The measure's change answers its event and sets only the tonality on it.
    d.Act([&] { EXPECT_EQ(d.MidiCell(0, 1)->ChangeKeySignature(d.transaction, -1, 1), event); });
    EXPECT_EQ(d.Cell(0, 1)->GetKeySignature()->GetKind(), CKeySignatureChunk::kFlats);
    EXPECT_TRUE(event->IsMinor());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_FALSE(event->IsMinor());
    EXPECT_EQ(d.Saved(), saved);
}

// A MIDI-only measure changes its own key event, or inserts one at its start.
TEST(MidiMeasureKey, MidiOnlyMeasureChangesOrInsertsItsEvent)
{
    ThreeBars d;
    CMidiPart* part = d.song.CreatePart(d.song.GetPartCount());
    part->AppendTrack(std::make_unique<CMidiTrack>(d.song.NewObjectId(), part, false));
    part->AppendSystem(true);
    part->AppendSystem(true);
    CMidiMeasure* second = part->GetTrack(1)->GetMeasureByIndex(1);
    EXPECT_EQ(second->ChangeKeySignature(d.transaction, 3, 0), nullptr);
    auto* made = dynamic_cast<CMidiMetaKeySignature*>(second->GetEvent(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKey(), 3);
    EXPECT_EQ(made->GetPlayedPosition(), 0);
    EXPECT_EQ(second->ChangeKeySignature(d.transaction, -2, 1), made);
    EXPECT_EQ(made->GetKey(), -2);
    EXPECT_TRUE(made->IsMinor());
    EXPECT_EQ(second->FindNextEventOfKind(made, MIDI_META, MIDI_META_KEY_SIGNATURE), nullptr) << "no second key event";
    // The first measure holds none: it gets its own rather than changing the later one.
    CMidiMeasure* first = part->GetTrack(1)->GetMeasureByIndex(0);
    EXPECT_EQ(first->ChangeKeySignature(d.transaction, 1, 0), nullptr);
    EXPECT_EQ(made->GetKey(), -2);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(first->FindNextEventOfKind(nullptr, MIDI_META, MIDI_META_KEY_SIGNATURE), nullptr);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(made->GetKey(), 3);
    EXPECT_FALSE(made->IsMinor());
}

// A lyric event sung at a score event edits the event's first verse: "_" for an empty text, and
// the separator tells whether the word goes on.
TEST(MidiScoreLyric, LinkedLyricEditsTheScoreSyllable)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    auto made = std::make_unique<CVerticalEventChunk>(8000);
    made->SetPosition(0x1800);
    auto* syllable = static_cast<CVerticalEventChunk*>(d.Cell(0, 0)->AddChunk(std::move(made)));
    ASSERT_NE(syllable, nullptr);
    auto* lyric = static_cast<CMidiLyricText*>(d.MidiCell(0, 0)->AddEvent(std::make_unique<CMidiLyricText>(d.song.NewObjectId())));
    lyric->SetScoreObject(syllable);
    const Bytes saved = d.Saved();
    struct Case {
        const char* text;
        const char* stored;
        char separator;
    };
    for (const Case c : {Case{"la", "la", '-'}, Case{"end ", "end ", ' '}, Case{"", "_", '-'}}) {
        SCOPED_TRACE(c.text);
        d.Act([&] { lyric->ChangeText(d.transaction, c.text); });
        const tagVeLyric verse = syllable->GetLyric(0);
        EXPECT_STREQ(verse.text.GetString(), c.stored);
        EXPECT_EQ(verse.separator, c.separator);
        CString text;
        char separator = 0;
        int length = -1;
        lyric->GetKaraokeLyric(text, separator, length);
        EXPECT_STREQ(text.GetString(), c.stored);
        EXPECT_EQ(separator, c.separator);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Saved(), saved);
    }
    EXPECT_EQ(lyric->CreateParam(MIDI_COLUMN_TIME), nullptr) << "the syllable's time is the score event's";
    lyric->SetScoreObject(nullptr);
}

// A staff track that lost its end of track gets one at the end of its last bar when an event is
// inserted; undoing the insertion takes that end of track away too, redo brings it back.
TEST(MidiScoreEndOfTrack, EndMadeByAnInsertionGoesWithItsUndo)
{
    ThreeBars d;
    ASSERT_NE(d.MidiPart(), nullptr);
    CMidiTrack* track = d.MidiPart()->GetTrack(1);
    ASSERT_NE(track, nullptr);
    if (CMidiTrackEvent* old = track->GetEndOfTrack()) {
        ASSERT_NE(old->GetMeasure()->RemoveEvent(old), nullptr);
    }
    ASSERT_EQ(track->GetEndOfTrack(), nullptr);
    auto eventCounts = [&] {
        std::vector<int> counts;
        for (int m = 0; m < track->GetMeasureCount(); ++m) counts.push_back(track->GetMeasureByIndex(m)->GetEventCount());
        return counts;
    };
    const std::vector<int> before = eventCounts();
    const Bytes saved = d.Saved();

    d.transaction.Begin(0);
    ASSERT_NE(InsertMidiEventWithUndo(d.transaction, d.MidiCell(0, 0), 10, MIDI_META, 0x01), nullptr);
    d.transaction.End();
    CMidiTrackEvent* eot = track->GetEndOfTrack();
    ASSERT_NE(eot, nullptr);
    EXPECT_EQ(eot->GetMeasure(), track->GetLastMeasure());
    EXPECT_EQ(eot->GetAbsoluteTime(), d.System(2)->GetEndTick());

    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(track->GetEndOfTrack(), nullptr);
    EXPECT_EQ(eventCounts(), before);
    EXPECT_EQ(d.Saved(), saved);
    ASSERT_TRUE(d.history.Redo());
    ASSERT_NE(track->GetEndOfTrack(), nullptr);
    EXPECT_EQ(track->GetEndOfTrack()->GetAbsoluteTime(), d.System(2)->GetEndTick());
}

}  // namespace

}  // namespace midi_score_linked_edits_test
