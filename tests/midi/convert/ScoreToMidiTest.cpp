// The song built as the mirror of a score: parts, tracks for the normal staves behind each part's
// first track, systems with the bars' signatures, measures with the cells' keys and hidden state,
// the steps for parts and staves added later, and the failed build.
#include "SongScore.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

namespace score_to_midi_test {

namespace {

using namespace song_score;

constexpr int kMain = CStaff::KIND_MAIN;
constexpr int kOssia = CStaff::KIND_OSSIA_BELOW;

// Every track has one measure per system, each in that system, and ends at the last system's end.
void ExpectTracksCoverSystems(const CMidiPart& part)
{
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        const CMidiTrack* track = part.GetTrack(t);
        // The counts must agree before the loop below uses one index for both the track's measures
        // and the part's systems. A failed ASSERT leaves just this helper; the calling test goes
        // on.
        ASSERT_EQ(track->GetMeasureCount(), part.GetSystemCount()) << "track " << t;
        for (int j = 0; j < part.GetSystemCount(); ++j)
            EXPECT_EQ(track->GetMeasureByIndex(j)->GetSystem(), part.GetSystemByIndex(j)) << "track " << t << " system " << j;
        const CMidiTrackEvent* end = track->GetEndOfTrack();
        ASSERT_NE(end, nullptr) << "track " << t;
        // Compares with the end of the last system, so a track whose end event stayed behind after
        // a bar was added fails here.
        EXPECT_EQ(end->GetAbsoluteTime(), part.GetLastSystem()->GetEndTick()) << "track " << t;
    }
}

TEST(ScoreToMidiTest, PartsTracksSystemsAndMeasuresMirrorTheScore)
{
    SongScore s;
    CPart* first = s.AddPart(1, {kMain}, 2);
    // The ossia staff sits between the two normal ones, so staff index and track index drift
    // apart: staff 0 has track 1, staff 2 has track 2. The bar counts of the two parts differ as
    // well, 2 and 3, so a mix-up of parts shows up.
    CPart* second = s.AddPart(2, {kMain, kOssia, kMain}, 3);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(s.Build());

    ASSERT_EQ(s.midi.song.GetPartCount(), 2);
    const CMidiPart* midiSecond = s.MidiPart(1);
    EXPECT_EQ(midiSecond->GetScorePart(), second);
    EXPECT_EQ(midiSecond->GetId(), static_cast<LONG>(second->GetId()));
    // The first track, then the two normal staves; the ossia staff has none.
    ASSERT_EQ(midiSecond->GetTrackCount(), 3);
    EXPECT_TRUE(midiSecond->GetTrack(0)->IsMaster());
    // The master track belongs to the part as a whole and links to no staff.
    EXPECT_EQ(midiSecond->GetTrack(0)->GetScoreStaff(), nullptr);
    CSystemManager* grid = second->GetGrid();
    EXPECT_EQ(midiSecond->GetTrack(1)->GetScoreStaff(), grid->GetStaff(0));
    EXPECT_EQ(midiSecond->GetTrack(2)->GetScoreStaff(), grid->GetStaff(2));
    EXPECT_EQ(grid->GetStaff(1)->GetMidiObject(), nullptr);
    // Systems and measures carry their partners' ids and links.
    ASSERT_EQ(midiSecond->GetSystemCount(), 3);
    for (int j = 0; j < 3; ++j) {
        const CSystem* bar = grid->GetSystem(j);
        EXPECT_EQ(midiSecond->GetSystemByIndex(j)->GetScoreSystem(), bar);
        EXPECT_EQ(midiSecond->GetSystemByIndex(j)->GetId(), static_cast<LONG>(bar->GetId()));
        // Cell 2 belongs to the second normal staff. Its measure must lie in track 2: one normal
        // staff before it, plus the first track.
        const CMidiMeasure* measure = s.MidiMeasureOf(bar->GetMeasure(2));
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->GetTrack(), midiSecond->GetTrack(2));
        EXPECT_EQ(measure->GetSystem(), midiSecond->GetSystemByIndex(j));
        EXPECT_EQ(measure->GetId(), static_cast<LONG>(bar->GetMeasure(2)->GetId()));
        // The ossia cell has no partner measure, just as its staff has no track.
        EXPECT_EQ(s.MidiMeasureOf(bar->GetMeasure(1)), nullptr);
    }
    ExpectTracksCoverSystems(*s.MidiPart(0));
    ExpectTracksCoverSystems(*midiSecond);
}

TEST(ScoreToMidiTest, SystemsTakeTheBarsTimeSignature)
{
    struct Case {
        const char* name;
        int numerator;   // 0: the bar has no signature
        int denominator;
        int wantNumerator;
        int wantDenominator;
        int wantTicks;
    };
    // The expected lengths follow from 480 ticks to a whole note: 3/4 gives 3 * 480 / 4 = 360, 6/8
    // gives 6 * 480 / 8 = 360, and 2 over 0 is read as 2/2, which gives 2 * 480 / 2 = 480.
    const Case cases[] = {
        {"no signature is 4/4", 0, 0, 4, 4, 480},
        {"3/4", 3, 4, 3, 4, 360},
        {"6/8", 6, 8, 6, 8, 360},
        {"denominator 0 is n/n", 2, 0, 2, 2, 480},
    };
    for (const Case& c : cases) {
        SongScore s;
        CPart* part = s.AddPart(1, {kMain}, 2);
        // The first row leaves the bar untouched, which tests the default instead of a signature
        // written as 0/0.
        if (c.numerator) part->GetGrid()->GetSystem(0)->ChangeTimeSignature(c.numerator, c.denominator);
        ASSERT_TRUE(s.Build()) << c.name;
        const CMidiSystem* system = s.MidiPart(0)->GetFirstSystem();
        EXPECT_EQ(system->GetNumerator(), c.wantNumerator) << c.name;
        EXPECT_EQ(system->GetDenominator(), c.wantDenominator) << c.name;
        EXPECT_EQ(system->GetLength(), c.wantTicks) << c.name;
        // The part has two bars so that there is a next system; it must start where the first one
        // ends.
        EXPECT_EQ(system->GetNext()->GetStartTick(), c.wantTicks) << c.name;
    }
}

TEST(ScoreToMidiTest, KeySignaturesAndHiddenCells)
{
    struct Case {
        const char* name;
        int count;
        int kind;
        int want;
    };
    // The score holds a count and a kind, the song one signed number: flats count downwards from
    // zero and sharps upwards, so three flats become -3.
    const Case cases[] = {
        {"three flats", 3, CKeySignatureChunk::kFlats, -3},
        {"two sharps", 2, CKeySignatureChunk::kSharps, 2},
    };
    for (const Case& c : cases) {
        SongScore s;
        CPart* part = s.AddPart(1, {kMain}, 3);
        CSystemManager* grid = part->GetGrid();
        // Both changes come before the build, which has to read them from the cells. Bar 0 stays
        // plain, bar 1 gets the key and bar 2 is hidden, so each bar tests one state.
        grid->GetSystem(1)->GetMeasure(0)->ChangeKeySignature(nullptr, c.count, c.kind, false);
        grid->GetSystem(2)->GetMeasure(0)->SetVisible(false);
        ASSERT_TRUE(s.Build()) << c.name;
        const CMidiPart* midiPart = s.MidiPart(0);
        // No key before the change; the change in its bar; the next cell, without its own key, keeps it.
        EXPECT_EQ(midiPart->GetSystemByIndex(0)->GetKeySignatureEvent(1), nullptr) << c.name;
        const CMidiMetaKeySignature* key = midiPart->GetSystemByIndex(1)->GetKeySignatureEvent(1);
        ASSERT_NE(key, nullptr) << c.name;
        EXPECT_EQ(key->GetKey(), c.want) << c.name;
        EXPECT_FALSE(key->IsMinor()) << c.name;
        // Compares pointers, not key values: the later bar must find the very event of bar 1, not
        // a second one with the same key.
        EXPECT_EQ(midiPart->GetSystemByIndex(2)->GetKeySignatureEvent(1), key) << c.name;
        EXPECT_FALSE(s.MidiMeasureOf(grid->GetSystem(1)->GetMeasure(0))->IsHidden()) << c.name;
        EXPECT_TRUE(s.MidiMeasureOf(grid->GetSystem(2)->GetMeasure(0))->IsHidden()) << c.name;
    }
}

TEST(ScoreToMidiTest, AStaffAddedLaterTakesItsIndexAmongNormalStavesPlusOne)
{
    struct Case {
        const char* name;
        std::vector<int> kinds;
        int staff;       // the staff whose track is dropped, then made again
        int wantIndex;
    };
    // The index is the number of normal staves before the staff, plus one for the first track. In
    // the second row staff 1 has just an ossia before it, so 0 + 1 = 1; in the third row staff 2
    // has one normal staff before it, so 1 + 1 = 2.
    const Case cases[] = {
        {"first normal staff", {kMain, kMain}, 0, 1},
        {"after an ossia staff", {kOssia, kMain, kMain}, 1, 1},
        {"second normal staff", {kMain, kOssia, kMain}, 2, 2},
    };
    for (const Case& c : cases) {
        SongScore s;
        CPart* part = s.AddPart(1, c.kinds, 2);
        ASSERT_TRUE(s.Build()) << c.name;
        CMidiPart* midiPart = s.MidiPart(0);
        CStaff* staff = part->GetGrid()->GetStaff(c.staff);
        // Dropping the track also clears the staff's link, as the next check confirms. That puts
        // the staff in the state of one that was just added.
        midiPart->RemoveTrack(dynamic_cast<CMidiTrack*>(staff->GetMidiObject()), true);
        ASSERT_EQ(staff->GetMidiObject(), nullptr) << c.name;
        // The new track has to be inserted at its place, not appended, and must bring a measure
        // for each system that already exists; the helper below checks the latter.
        CMidiTrack* track = CreateMidiTrackForStaff(*staff, *midiPart);
        ASSERT_NE(track, nullptr) << c.name;
        EXPECT_EQ(track->GetIndex(), c.wantIndex) << c.name;
        EXPECT_EQ(staff->GetMidiObject(), track) << c.name;
        ExpectTracksCoverSystems(*midiPart);
    }
    SongScore s;
    CPart* part = s.AddPart(1, {kMain, kOssia}, 1);
    ASSERT_TRUE(s.Build());
    // An ossia staff gets no track here either, so the result is null.
    EXPECT_EQ(CreateMidiTrackForStaff(*part->GetGrid()->GetStaff(1), *s.MidiPart(0)), nullptr);
}

TEST(ScoreToMidiTest, ABarAddedLaterGetsItsSystemAndMeasures)
{
    SongScore s;
    CPart* part = s.AddPart(1, {kMain, kOssia, kMain}, 2);
    CPart* other = s.AddPart(2, {kMain}, 1);
    ASSERT_TRUE(s.Build());
    CMidiPart* midiPart = s.MidiPart(0);
    CSystemManager* grid = part->GetGrid();
    // The score's bar is made first and goes between the two existing ones. The song's system is
    // then created from it and must take the same index, 1.
    CSystem* bar = grid->InsertSystemWithMeasures(1, 1000, 1);
    ASSERT_NE(bar, nullptr);
    CMidiSystem* system = CreateMidiSystemForSystem(*bar, *midiPart);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetIndex(), 1);
    EXPECT_EQ(system->GetScoreSystem(), bar);
    EXPECT_EQ(system->GetId(), static_cast<LONG>(bar->GetId()));
    // The first track has its measure at once; the staff tracks get theirs as the cells are placed.
    EXPECT_NE(system->GetTrackMeasure(midiPart->GetTrack(0)), nullptr);
    // Slots 0 and 2 are the normal staves; slot 1 is the ossia, which has no track to hold a
    // measure. The system must exist before this loop, since each measure is placed into it.
    for (int slot : {0, 2}) {
        CMidiMeasure* measure = CreateMidiMeasureForMeasure(*bar->GetMeasure(slot), *system);
        ASSERT_NE(measure, nullptr) << slot;
        EXPECT_EQ(measure->GetScoreMeasure(), bar->GetMeasure(slot)) << slot;
        EXPECT_EQ(measure->GetSystem(), system) << slot;
        // A cell already placed makes no second measure.
        EXPECT_EQ(CreateMidiMeasureForMeasure(*bar->GetMeasure(slot), *system), nullptr) << slot;
    }
    ExpectTracksCoverSystems(*midiPart);
    // The old second bar is now third and must have moved back: two bars of 480 ticks come before
    // it, so it starts at 960.
    EXPECT_EQ(midiPart->GetSystemByIndex(2)->GetStartTick(), 960);
    // A system of another part takes no cell of this one.
    CMidiSystem* foreign = s.MidiPart(1)->GetFirstSystem();
    EXPECT_EQ(CreateMidiMeasureForMeasure(*grid->GetSystem(0)->GetMeasure(0), *foreign), nullptr);
    (void)other;
}

TEST(ScoreToMidiTest, AScoreWithoutPartsFailsAndEmptiesTheSong)
{
    SongScore s;
    // Gives the song a part beforehand, so the count of 0 at the end shows that the failed build
    // cleared it.
    s.midi.AddPart(1, 2);
    CScore empty;
    EXPECT_FALSE(BuildMidiFromScore(empty, s.midi.song));
    EXPECT_EQ(s.midi.song.GetPartCount(), 0);
}

TEST(ScoreToMidiTest, TheSongsConversionBuildsOnAttachAndForPartsAddedLater)
{
    SongScore s;
    s.AddPart(1, {kMain}, 2);
    s.score.SetDefaultTempo(4, 0, 90);
    // The conversion must be set before the score is attached, because attaching is what runs the
    // build. The tempo is set earlier still, so that the build finds it.
    s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    s.midi.song.AttachScore(&s.score);
    ASSERT_EQ(s.midi.song.GetPartCount(), 1);
    EXPECT_EQ(s.midi.song.GetDefaultTempo()->GetBpm(), 90);
    // A new part of one staff and one bar, placed first.
    ASSERT_TRUE(s.score.InsertPartAt(0, 500, 510, 600, 1600, 700, 701));
    // The part went in at index 0, so the song must also put its new part first and move the old
    // one to index 1.
    CPart* added = s.score.GetPart(0);
    ASSERT_EQ(s.midi.song.GetPartCount(), 2);
    const CMidiPart* midiAdded = s.midi.song.GetPart(0);
    EXPECT_EQ(midiAdded->GetScorePart(), added);
    EXPECT_EQ(midiAdded->GetId(), 500);
    // One staff gives two tracks: the first track and the staff's own.
    EXPECT_EQ(midiAdded->GetTrackCount(), 2);
    EXPECT_EQ(s.midi.song.GetPart(1)->GetScorePart(), s.score.GetPart(1));
    ExpectTracksCoverSystems(*midiAdded);
    // Detaches while both the score and the song still exist.
    s.midi.song.AttachScore(nullptr);
}

}  // namespace

}  // namespace score_to_midi_test
