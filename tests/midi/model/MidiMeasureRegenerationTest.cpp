// Regeneration of MIDI measures: note-group registration, note overlaps, duplicate tempi, the
// automatic drum fill, distribution by channel and the queue flush with groups.
#include "MidiTestDocument.h"

#include "midi/model/KaraokeLyric.h"
#include "midi/model/MidiMeasureUpdateQueue.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "tools/drum/DrumData.h"

#include "score/model/Staff.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace midi_measure_regeneration_test {

namespace {

using namespace midi_test;

// A staff of no part: instruments bound to it sort by its index.
CStaff* StandInStaff()
{
    // The static staff is shared by the tests and outlives each test's document, so the
    // instruments bound to it never outlast it.
    static CStaff staff(1);
    return &staff;
}

// A note group that records its calls and runs what the test gives it.
class StandInGroup : public CMidiNoteGroup {
public:
    // The kind sets the group's place in a measure's group list. Without an apply function the
    // group only records its calls.
    explicit StandInGroup(int kind, std::function<void(CMidiMeasure&)> apply = {}) : CMidiNoteGroup(kind), m_apply(std::move(apply)) {}
    void ApplyToMeasure(CMidiMeasure& measure) override
    {
        applied.push_back(&measure);
        if (m_apply) m_apply(measure);
    }
    // The pointers are kept as a record to be counted; the event may be destroyed after this call,
    // so they must not be followed later.
    void OnEventDeleted(CMidiTrackEvent* event) override { forgotten.push_back(event); }
    std::vector<CMidiMeasure*> applied;
    std::vector<CMidiTrackEvent*> forgotten;

private:
    std::function<void(CMidiMeasure&)> m_apply;
};

class RegenMeasure : public ::testing::Test {
protected:
    // Two instruments share one staff as voices 0 and 1, while unbound keeps no staff. The overlap
    // cases need all three kinds.
    RegenMeasure()
    {
        staffInstrument->BindToStaff(StandInStaff(), 0);
        otherVoice->BindToStaff(StandInStaff(), 1);
    }
    // madeBy marks the note as created by a group. That differs from membership, which a test adds
    // through the group's AddNote. The measure owns the note; the returned pointer only observes
    // it.
    CMidiNote* AddNote(int key, int tick, int length, CMidiInstrument* instrument, CMidiNoteGroup* madeBy = nullptr)
    {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 100, tick, length);
        note->SetNoteGroup(madeBy);
        auto* raw = static_cast<CMidiNote*>(measure->AddEvent(std::move(note)));
        raw->SetNoteInstrument(instrument);
        return raw;
    }
    // Both positions are set to the same tick, and a null madeBy stands for a tempo of the score.
    CMidiTempo* AddTempo(int tick, int bpm, CMidiNoteGroup* madeBy)
    {
        auto tempo = std::make_unique<CMidiTempo>(doc.song.NewObjectId());
        tempo->SetBpm(bpm);
        tempo->SetPlayedPosition(tick);
        tempo->SetNotatedPosition(tick);
        tempo->SetNoteGroup(madeBy);
        return static_cast<CMidiTempo*>(measure->AddEvent(std::move(tempo)));
    }
    // Lists the played position and length of each note in event order. The cast skips other
    // events, so note-offs and controllers don't show up in the expected lists.
    std::vector<std::pair<int, int>> Notes() const
    {
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)))
                found.emplace_back(note->GetPlayedPosition(), note->GetPlayedLength());
        return found;
    }

    // Declared before the document: the events name them as their makers.
    StandInGroup articulation{3};
    // Kind 8 against 3 puts this group after articulation in a measure's list, whichever was
    // registered first.
    StandInGroup ornament{8};
    // Members are initialised in the order written, so the document must stay above the part, the
    // measure and the instruments taken from it.
    TestMidiDocument doc;
    // Two tracks beside the first one, over two systems. The drum test needs the second measure.
    CMidiPart* part = doc.AddPart(2, 2);
    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    CMidiInstrument* staffInstrument = doc.song.CreateInstrumentForChannel(0);
    CMidiInstrument* otherVoice = doc.song.CreateInstrumentForChannel(1);
    CMidiInstrument* unbound = doc.song.CreateInstrumentForChannel(2);
};

TEST_F(RegenMeasure, RegistrationIsMutualAndEndsWithEitherSide)
{
    EXPECT_TRUE(measure->AddNoteGroup(&ornament));
    // A repeated registration is refused with false and adds no second entry.
    EXPECT_FALSE(measure->AddNoteGroup(&ornament));
    // This time the group starts the registration. It comes after ornament yet is listed first,
    // since 3 is smaller than 8.
    articulation.RegisterMeasure(measure);
    EXPECT_TRUE(articulation.IsRegisteredWith(measure));
    EXPECT_EQ(measure->GetNoteGroups(), (std::vector<CMidiNoteGroup*>{&articulation, &ornament})) << "smaller kind first";
    EXPECT_EQ(ornament.GetMeasures(), std::vector<CMidiMeasure*>{measure});

    CMidiNote* note = AddNote(60, 0, 10, staffInstrument);
    {
        // The inner scope ends the group's life while the note and the measure go on, so the
        // checks after it see what its destructor undid.
        StandInGroup dynamics(12);
        dynamics.AddNote(note);
        EXPECT_TRUE(note->HasGroups());
        EXPECT_EQ(dynamics.GetMeasures(), std::vector<CMidiMeasure*>{measure}) << "a note's group joins its measure";
    }
    EXPECT_FALSE(note->HasGroups()) << "a destroyed group leaves its notes";
    EXPECT_EQ(measure->GetNoteGroups().size(), 2u) << "and its measures";

    articulation.AddNote(note);
    // RemoveEvent hands ownership back to the caller, and reset destroys the note at once. From
    // here on the note pointer must not be followed.
    measure->RemoveEvent(note).reset();
    EXPECT_TRUE(articulation.GetNotes().empty()) << "a destroyed note leaves its groups";

    EXPECT_TRUE(measure->RemoveNoteGroup(&ornament));
    EXPECT_TRUE(ornament.GetMeasures().empty());
    // This destroys the fixture's measure along with its track, so it has to come last: measure
    // dangles afterwards.
    part->RemoveTrack(part->GetTrack(1), true);
    EXPECT_TRUE(articulation.GetMeasures().empty()) << "a destroyed measure unregisters its groups";
}

TEST_F(RegenMeasure, OverlapsOfOneKeyAndStaffVoice)
{
    // Score is a note without any group, Grouped is a member of articulation, and Made names
    // ornament as its creator. The three are treated differently when notes overlap.
    enum Maker { Score, Grouped, Made };
    struct NoteSpec {
        int tick;
        int length;
        Maker maker;
        int instrument;  // 0 staff voice 0, 1 staff voice 1, 2 no staff
    };
    struct Case {
        const char* name;
        std::vector<NoteSpec> notes;
        std::vector<std::pair<int, int>> expected;  // played position and length, list order
    };
    // A moved note keeps its end: one from 50 to 150 behind a held note ending at 100 becomes 100
    // with length 50, and one from 40 to 140 becomes 100 with length 40. An ornament from 40 to 80
    // would have nothing left after 100, so it is removed. An earlier note is cut instead: 0 to
    // 100 against a start at 30 leaves length 30.
    const Case cases[] = {
        {"an articulated note is cut where the next begins", {{0, 100, Grouped, 0}, {50, 100, Score, 0}}, {{0, 50}, {50, 100}}},
        {"a later articulated note starts at the held note's end", {{0, 100, Score, 0}, {50, 100, Grouped, 0}}, {{0, 100}, {100, 50}}},
        {"an ornament inside a held note moves to its end", {{0, 100, Score, 0}, {40, 100, Made, 0}}, {{0, 100}, {100, 40}}},
        {"an ornament ending inside the held note goes", {{0, 100, Score, 0}, {40, 40, Made, 0}}, {{0, 100}}},
        {"a group-made note gives way to a score note", {{0, 100, Made, 0}, {30, 100, Score, 0}}, {{0, 30}, {30, 100}}},
        {"score notes without groups stay overlapped", {{0, 100, Score, 0}, {50, 100, Score, 0}}, {{0, 100}, {50, 100}}},
        {"notes without a staff are left alone", {{0, 100, Grouped, 2}, {40, 100, Made, 2}}, {{0, 100}, {40, 100}}},
        {"other staff voices do not meet", {{0, 100, Grouped, 0}, {50, 100, Score, 1}}, {{0, 100}, {50, 100}}},
        {"a note that ended first is no overlap", {{0, 50, Grouped, 0}, {50, 100, Score, 0}}, {{0, 50}, {50, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one measure. Emptying it also takes the old notes out of articulation,
        // because a destroyed note leaves its groups.
        measure->RemoveAllEvents();
        CMidiInstrument* instruments[] = {staffInstrument, otherVoice, unbound};
        for (const NoteSpec& n : c.notes) {
            // All notes use key 64, so only time, instrument and maker can tell the cases apart.
            CMidiNote* note = AddNote(64, n.tick, n.length, instruments[n.instrument], n.maker == Made ? &ornament : nullptr);
            if (n.maker == Grouped) articulation.AddNote(note);
        }
        measure->ResolveNoteOverlaps();
        EXPECT_EQ(Notes(), c.expected);
    }
}

TEST_F(RegenMeasure, ADeletedOrnamentJoinsItsTieNeighbours)
{
    CMidiNote* before = AddNote(64, 0, 20, staffInstrument);
    CMidiNote* held = AddNote(64, 20, 200, staffInstrument);
    // This ornament runs from 60 to 100, wholly inside the held note from 20 to 220, so resolving
    // the overlaps deletes it. It is also the middle link of a tie chain, which must not be left
    // pointing at a deleted note.
    CMidiNote* ornamentNote = AddNote(64, 60, 40, staffInstrument, &ornament);
    // The note starts at 300, after the held note has ended, and has no staff, so it serves only
    // as the far end of the tie.
    CMidiNote* after = AddNote(64, 300, 20, unbound);
    before->SetTiedNote(ornamentNote);
    ornamentNote->SetTiedNote(after);
    measure->ResolveNoteOverlaps();
    // The note is gone by now; its pointer serves only as a value to search for.
    EXPECT_EQ(measure->IndexOfEvent(ornamentNote), -1);
    EXPECT_EQ(ornament.forgotten.size(), 1u) << "the group hears of its deleted note";
    EXPECT_EQ(before->GetTiedNote(), after);
    // A tie is linked both ways, so the back link has to skip the deleted note too.
    EXPECT_EQ(after->GetPreviousTied(), before);
    // The held note is not shortened, since the ornament is the one that gives way.
    EXPECT_EQ(held->GetPlayedLength(), 200);
}

TEST_F(RegenMeasure, GroupMadeTempiAtOneTickLeaveTheLast)
{
    struct Tempo {
        int tick;
        bool made;
    };
    struct Case {
        const char* name;
        std::vector<Tempo> tempi;
        std::vector<int> kept;  // indices into tempi
    };
    // In the second case index 1 goes because a later made tempo shares its tick, while index 0
    // stays because no group made it. In the third only index 0 has a later tempo at its own tick,
    // which leaves 1, 2 and 3.
    const Case cases[] = {
        {"three made at the measure's end", {{460, true}, {460, true}, {460, true}}, {2}},
        {"one of the score stays in its run", {{0, false}, {0, true}, {0, true}}, {0, 2}},
        {"runs end at a new tick", {{0, true}, {0, true}, {100, true}, {200, true}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        measure->RemoveAllEvents();
        std::vector<CMidiTempo*> made;
        // Each tempo gets its own bpm, 100, 101 and so on, so removal must depend on the tick and
        // the maker and not on equal values.
        for (size_t i = 0; i < c.tempi.size(); ++i)
            made.push_back(AddTempo(c.tempi[i].tick, 100 + static_cast<int>(i), c.tempi[i].made ? &ornament : nullptr));
        measure->RemoveDuplicateTempos();
        // The assertion stops the test before the loop below asks for events that aren't there.
        ASSERT_EQ(measure->GetEventCount(), static_cast<int>(c.kept.size()));
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(measure->GetEvent(static_cast<int>(i)), made[static_cast<size_t>(c.kept[i])]);
    }
}

TEST_F(RegenMeasure, FlushWithGroupsAppliesEachGroupOnceThenCleans)
{
    // The ornament adds a tempo at the end of every measure it is applied to.
    StandInGroup tempo(19, [this](CMidiMeasure& m) {
        auto event = std::make_unique<CMidiTempo>(doc.song.NewObjectId());
        event->SetPlayedPosition(400);
        // Naming a maker is what lets the duplicate clean-up remove this tempo; one of the score
        // would pile up with every flush.
        event->SetNoteGroup(&ornament);
        m.AddEvent(std::move(event));
    });
    measure->AddNoteGroup(&tempo);
    // Repeated invalidation before a flush must still lead to a single application.
    for (int i = 0; i < 3; ++i) measure->Invalidate(false);
    part->FlushUpdates(true);
    EXPECT_EQ(tempo.applied, std::vector<CMidiMeasure*>{measure}) << "the measure was queued three times";
    EXPECT_EQ(measure->GetEventCount(), 1);
    part->FlushUpdates(true);
    EXPECT_EQ(tempo.applied.size(), 1u) << "an empty queue does nothing";
    // The second application adds another tempo at tick 400. For a moment there are two in one
    // run, and the clean-up that follows the groups keeps the newer one.
    measure->Invalidate(false);
    part->FlushUpdates(true);
    EXPECT_EQ(measure->GetEventCount(), 1) << "the earlier tempo of the run went";
    EXPECT_TRUE(part->GetUpdateQueue().GetQueued().empty());
}

TEST_F(RegenMeasure, DrumPatternFillsTheSystemsMeasures)
{
    // 4/4 at 120 ticks a beat: 480 ticks a measure.
    CDrumData pattern;
    // Length is given in thousandths of a beat: 1000 is 120 ticks, which gives the note {0, 120}.
    pattern.AddEvent({0, 0, 0, 36, 1000, 90});    // beat 1, one beat
    // The start is 3 * 120 + 60 = 420. The length of 2000 would be 240 ticks, but only 60 remain
    // before 480, so the note is cut to {420, 60}.
    pattern.AddEvent({0, 3, 500, 38, 2000, 80});  // beat 4.5, runs past the end
    // Four beats are 480 ticks, the first position outside the measure, so no note is made.
    pattern.AddEvent({0, 4, 0, 42, 500, 70});     // at the measure length
    // Tick 120 would fit, yet no note is expected: the fill ends at the first event that reaches
    // the measure's end. A pattern therefore has to be in time order.
    pattern.AddEvent({0, 1, 0, 46, 500, 70});     // behind it in the list
    // This note and the group registered next are there to be cleared; neither may survive the
    // fill.
    AddNote(50, 0, 10, staffInstrument);
    measure->AddNoteGroup(&articulation);
    measure->FillFromDrumPattern(&pattern);
    EXPECT_TRUE(measure->GetNoteGroups().empty());
    EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{0, 120}, {420, 60}}));
    CMidiInstrument* percussion = doc.instruments.GetPercussionInstrument();
    int pan = 0, volume = 0;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        const CMidiTrackEvent* event = measure->GetEvent(i);
        EXPECT_EQ(event->GetInstrument(), percussion);
        // For a control change the kind is the controller number, and 10 is pan. Any other
        // controller would be counted as volume.
        if (event->GetStatus() == MIDI_CONTROL_CHANGE) (event->GetKind() == 10 ? pan : volume) += 1;
    }
    EXPECT_EQ(pan, 1) << "the first measure gets the instrument's pan";
    EXPECT_EQ(volume, 1);

    CMidiMeasure* second = measure->GetNext();
    second->FillFromDrumPattern(&pattern);
    EXPECT_EQ(second->GetEventCount(), 4) << "two notes with their note-offs, no controllers";
    // A null pattern still clears the measure, so the four events from the fill before are gone.
    second->FillFromDrumPattern(nullptr);
    EXPECT_EQ(second->GetEventCount(), 0);
}

TEST(MidiDistribution, MasterTrackByChannelSortsTracksAndCopiesTheKey)
{
    TestMidiDocument doc;
    // The part starts with its first track alone, so further tracks found later come from the
    // distribution.
    CMidiPart* part = doc.AddPart(0, 2);
    CMidiMeasure* master = part->GetFirstTrack()->GetFirstMeasure();
    CMidiInstrument* drums = doc.song.CreateInstrumentForChannel(9);
    CMidiInstrument* piano = doc.song.CreateInstrumentForChannel(0);
    const auto note = [&](CMidiInstrument* instrument, int tick) {
        auto* made = static_cast<CMidiNote*>(master->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 100, tick, 10)));
        made->SetNoteInstrument(instrument);
        return made;
    };
    // The drum note is added first and sounds first, so the track order checked below can only
    // come from the channels.
    CMidiNote* drum = note(drums, 0);
    CMidiNote* key = note(piano, 10);
    auto tempo = std::make_unique<CMidiTempo>(doc.song.NewObjectId());
    // A tempo has no channel to sort by and must stay on the first track.
    CMidiTrackEvent* tempoEvent = master->AddEvent(std::move(tempo));
    part->GetSystemByIndex(0)->SetKeySignature(0, 3, true);

    part->DistributeMasterTrack(true);
    // One first track plus one for each of the two channels. The checks below rely on tracks 1 and
    // 2 being there.
    ASSERT_EQ(part->GetTrackCount(), 3);
    EXPECT_EQ(key->GetTrack(), part->GetTrack(1)) << "channel 0 at track 1";
    EXPECT_EQ(drum->GetTrack(), part->GetTrack(2)) << "channel 9 at track 2";
    EXPECT_NE(key->GetEndEvent(), nullptr);
    EXPECT_EQ(key->GetEndEvent()->GetMeasure(), key->GetMeasure()) << "the note-off follows its note";
    EXPECT_EQ(tempoEvent->GetTrack(), part->GetFirstTrack());
    // The signature was set on track 0 only, so finding it on tracks 1 and 2 shows the copies. The
    // true passed for it reads back as mode 1.
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const CMidiMetaKeySignature* signature = part->GetSystemByIndex(0)->GetKeySignatureEvent(t);
        ASSERT_NE(signature, nullptr);
        EXPECT_EQ(signature->GetKey(), 3);
        EXPECT_EQ(signature->GetMode(), 1);
    }
    // The drum note lies in the first system only, but its new track needs a measure in the second
    // as well.
    EXPECT_EQ(part->GetTrack(2)->GetMeasureCount(), 2) << "a measure in every system";
}

TEST(MidiDistribution, AMovedKeySignatureIsCopiedToTheOtherTracks)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(2, 1);
    CMidiSystem* system = part->GetSystemByIndex(0);
    system->SetKeySignature(2, -2, false);
    // The pointer is taken before the move, so the track check below proves that this very event
    // moved and was not replaced by a copy.
    const CMidiMetaKeySignature* moved = system->GetKeySignatureEvent(2);
    ASSERT_NE(moved, nullptr);
    // Track 1 is passed as the target, yet the key signature must not end up there as the moved
    // event; it gets a copy.
    system->GetTrackMeasureAt(2)->DistributeEventsByChannel({}, part->GetTrack(1));
    EXPECT_EQ(moved->GetTrack(), part->GetFirstTrack()) << "key signatures go to the first track";
    ASSERT_NE(system->GetKeySignatureEvent(1), nullptr);
    EXPECT_EQ(system->GetKeySignatureEvent(1)->GetKey(), -2);
    EXPECT_EQ(system->GetTrackMeasureAt(2)->GetEventCount(), 0) << "the measure it left keeps none";
}

TEST(MidiDistribution, NotByChannelEverythingGoesToOneNewTrack)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 1);
    CMidiMeasure* master = part->GetFirstTrack()->GetFirstMeasure();
    // Channels 9 and 0 would be split over two tracks when sorting by channel; here both notes
    // must share one.
    for (int channel : {9, 0}) {
        auto* made = static_cast<CMidiNote*>(master->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 100, 0, 10)));
        made->SetNoteInstrument(doc.song.CreateInstrumentForChannel(channel));
    }
    part->DistributeMasterTrack(false);
    ASSERT_EQ(part->GetTrackCount(), 2);
    const CMidiMeasure* target = part->GetTrack(1)->GetFirstMeasure();
    int notes = 0;
    // Only note-ons are counted, since the target measure can also hold the notes' note-offs.
    for (int i = 0; i < target->GetEventCount(); ++i) notes += target->GetEvent(i)->GetStatus() == MIDI_NOTE_ON;
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(master->GetEventCount(), 0);
    // The new track must be complete, with an end-of-track event of its own.
    ASSERT_NE(part->GetTrack(1)->GetEndOfTrack(), nullptr);
}

TEST(MidiDistribution, ASongDistributesOnceWhenNotArranged)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 1);
    auto* note = static_cast<CMidiNote*>(part->GetFirstTrack()->GetFirstMeasure()->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 100, 0, 10)));
    note->SetNoteInstrument(doc.song.CreateInstrumentForChannel(3));
    doc.song.DistributeMasterTracks(true);
    // A new document's song counts as arranged, so the call leaves the note on the first track.
    EXPECT_EQ(part->GetTrackCount(), 1) << "an arranged song stays as it is";
    doc.song.SetArranged(false);
    // This call does the work and sets the arranged flag again, which is why the same call further
    // down changes nothing.
    doc.song.DistributeMasterTracks(true);
    EXPECT_EQ(part->GetTrackCount(), 2);
    EXPECT_TRUE(doc.song.IsArranged());
    doc.song.DistributeMasterTracks(true);
    EXPECT_EQ(part->GetTrackCount(), 2);
}

TEST(MidiDistribution, TrackKeyRangeSpansMeasuresWithNotes)
{
    TestMidiDocument doc;
    CMidiTrack* track = doc.AddPart(1, 3)->GetTrack(1);
    // With no notes in the three measures the range is -1 for both ends.
    track->UpdateKeyRange();
    EXPECT_EQ(track->GetLowestKey(), -1);
    EXPECT_EQ(track->GetHighestKey(), -1);
    track->GetMeasureByIndex(0)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 70, 100, 0, 10));
    track->GetMeasureByIndex(2)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 40, 100, 0, 10));
    // The note has length 0, so its key 90 must not raise the highest key above 70. The middle
    // measure stays empty and must not pull the lowest key down to -1.
    track->GetMeasureByIndex(2)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 90, 100, 20, 0));
    track->UpdateKeyRange();
    EXPECT_EQ(track->GetLowestKey(), 40);
    EXPECT_EQ(track->GetHighestKey(), 70);
}

TEST(MidiLyrics, AMeasureWithoutScoreTakesItsLyricEvents)
{
    TestMidiDocument doc;
    CMidiMeasure* measure = doc.AddPart(1, 1)->GetTrack(1)->GetFirstMeasure();
    // The last event sits at 480, the length of a 4/4 measure at 120 ticks a beat, so it lies just
    // outside.
    for (auto [tick, text] : {std::pair{0, "Hal"}, std::pair{240, "lo "}, std::pair{480, "late"}}) {
        auto lyric = std::make_unique<CMidiLyricText>(doc.song.NewObjectId());
        lyric->SetText(text);
        lyric->SetPlayedPosition(tick);
        measure->AddEvent(std::move(lyric));
    }
    const std::vector<KaraokeLyricGroup> groups = measure->CollectLyrics();
    ASSERT_EQ(groups.size(), 2u) << "an event at the measure's end is left out";
    EXPECT_STREQ(groups[0][0].lyric.text.GetString(), "Ha");
    EXPECT_EQ(groups[0][0].lyric.separator, '-');
    EXPECT_EQ(groups[1][0].position, 240);
    // The trailing space of the second text is reported as its separator, marking the end of a
    // word.
    EXPECT_EQ(groups[1][0].lyric.separator, ' ');
}

}  // namespace

}  // namespace midi_measure_regeneration_test
