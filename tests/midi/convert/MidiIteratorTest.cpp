// The event iterators: bars in performance order (repeats unfolded, jump markers where the next
// played bar is not the next bar), both directions, seeks, the merge order of tracks and parts, and
// tracks or events that come and go while a walk is under way. Songs with repeats need a score
// (play orders come from score parts), so the tests live beside the score-to-MIDI builder.
#include "SongScore.h"

#include "midi/model/MidiIterator.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/PlayOrder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Labels the events a test adds, so that a walk reads as "label@performance tick"; events the
// song made itself are left out, jump markers read "J<track number>@tick".
struct IterLabels {
    std::map<const CMidiTrackEvent*, std::string> names;

    CMidiTrackEvent* Add(midi_test::TestMidiDocument& doc, CMidiMeasure* measure, int tick, const std::string& name)
    {
        auto event = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 1, 0);
        event->SetPositions(tick, tick);
        CMidiTrackEvent* added = measure->AddEvent(std::move(event));
        names[added] = name;
        return added;
    }

    std::string Of(const tagMidiPosition& position, int time) const
    {
        if (position.IsMarker()) {
            CMidiTrack* track = position.playMeasure->GetTrack();
            return "J" + std::to_string(track ? track->GetNumber() : -1) + "@" + std::to_string(time);
        }
        auto found = names.find(position.event);
        return found == names.end() ? std::string() : found->second + "@" + std::to_string(time);
    }

    template <typename Iterator>
    std::vector<std::string> Walk(Iterator& iterator, int limit = 1000) const
    {
        std::vector<std::string> seen;
        while (limit-- > 0 && iterator.Next()) {
            std::string text = Of(iterator.GetPosition(), iterator.GetPlayedTime());
            if (!text.empty()) seen.push_back(text);
        }
        return seen;
    }
};

using Seen = std::vector<std::string>;

// A MIDI-only part: master track plus two tracks, three bars of 4/4 (480 ticks), the middle one
// empty. Track 1: a@0 b@240, c@960; track 2: x@0, y@1000.
struct IterPlainSong {
    IterPlainSong()
    {
        part = doc.AddPart(2, 3);
        t1 = part->GetTrack(1);
        t2 = part->GetTrack(2);
        labels.Add(doc, Cell(t1, 0), 0, "a");
        labels.Add(doc, Cell(t1, 0), 240, "b");
        labels.Add(doc, Cell(t1, 2), 0, "c");
        labels.Add(doc, Cell(t2, 0), 0, "x");
        labels.Add(doc, Cell(t2, 2), 40, "y");
    }
    CMidiMeasure* Cell(CMidiTrack* track, int bar) const { return part->GetSystemByIndex(bar)->GetTrackMeasure(track); }

    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
    CMidiTrack* t1 = nullptr;
    CMidiTrack* t2 = nullptr;
    IterLabels labels;
};

TEST(MidiIteratorTest, PlainPartWalksBothWaysSkippingEmptyBarsEqualTicksByTrackNumber)
{
    IterPlainSong song;
    CMidiFlatIterator forward(true, &song.doc.song, true);
    EXPECT_FALSE(forward.UsesPlayOrders());
    EXPECT_EQ(song.labels.Walk(forward), (Seen {"a@0", "x@0", "b@240", "c@960", "y@1000"}));
    EXPECT_TRUE(forward.IsAtEnd());
    EXPECT_EQ(forward.GetPlayedTime(), INT_MAX);

    CMidiFlatIterator backward(false, &song.doc.song, true);
    EXPECT_EQ(song.labels.Walk(backward), (Seen {"y@1000", "c@960", "b@240", "x@0", "a@0"}));
    EXPECT_TRUE(backward.IsAtEnd());
    EXPECT_EQ(backward.GetPlayedTime(), INT_MIN);

    CMidiTrackIterator track(true, song.t2, nullptr, false);
    EXPECT_TRUE(track.IsBeforeStart());
    EXPECT_EQ(track.GetPlayedTime(), INT_MIN);
    EXPECT_EQ(song.labels.Walk(track), (Seen {"x@0", "y@1000"}));
}

TEST(MidiIteratorTest, SeeksLandBeforeTheEventAtOrAfterTheTick)
{
    IterPlainSong song;
    struct Case {
        bool forward;
        int tick;
        Seen expected;
    };
    const Case cases[] = {
        {true, 0, {"a@0", "x@0", "b@240", "c@960", "y@1000"}},
        {true, 240, {"b@240", "c@960", "y@1000"}},
        {true, 241, {"c@960", "y@1000"}},
        {true, 480, {"c@960", "y@1000"}},   // the start of the empty bar
        {true, 960, {"c@960", "y@1000"}},   // the start of a bar with an event on it
        {true, 1001, {}},
        {false, 960, {"b@240", "x@0", "a@0"}},
        {false, 961, {"c@960", "b@240", "x@0", "a@0"}},
        {false, 0, {}},
        {false, 5000, {"y@1000", "c@960", "b@240", "x@0", "a@0"}},
    };
    for (const Case& c : cases) {
        CMidiFlatIterator iterator(!c.forward, &song.doc.song, true);
        iterator.SeekInDirection(c.forward, 0, c.tick);
        EXPECT_TRUE(iterator.IsBeforeStart()) << c.tick;
        EXPECT_EQ(song.labels.Walk(iterator), c.expected) << (c.forward ? "forward " : "backward ") << c.tick;
    }
}

TEST(MidiIteratorTest, RepeatLastMeasurePlaysTheLastUnmarkedMeasureAtItsOwnTimes)
{
    IterPlainSong song;
    song.Cell(song.t1, 1)->SetRepeatingPrevious(true);
    song.Cell(song.t1, 2)->SetRepeatingPrevious(true);
    CMidiTrackIterator track(true, song.t1, nullptr, false);
    EXPECT_EQ(song.labels.Walk(track), (Seen {"a@0", "b@240", "a@480", "b@720", "a@960", "b@1200"}));
    // The repeated measure's events report the measure that plays them.
    track.Seek(0, 480);
    ASSERT_TRUE(track.Next());
    EXPECT_EQ(track.GetPosition().playMeasure, song.Cell(song.t1, 1));
    EXPECT_EQ(track.GetPosition().GetScoreTick(), 480);

    // With every earlier measure marked, the bar plays its own measure.
    song.Cell(song.t1, 0)->SetRepeatingPrevious(true);
    CMidiTrackIterator own(true, song.t1, nullptr, false);
    EXPECT_EQ(song.labels.Walk(own), (Seen {"a@0", "b@240", "c@960"}));
}

TEST(MidiIteratorTest, WithoutTracksTheIteratorIsAtItsEnd)
{
    midi_test::TestMidiDocument doc;
    for (bool forward : {true, false}) {
        CMidiFlatIterator iterator(forward, &doc.song, true);
        EXPECT_FALSE(iterator.Next());
        EXPECT_TRUE(iterator.IsAtEnd());
        EXPECT_FALSE(iterator.IsBeforeStart());
        EXPECT_EQ(iterator.GetPlayedTime(), forward ? INT_MAX : INT_MIN);
        iterator.Seek(0, 100);
        EXPECT_FALSE(iterator.Next());
    }
}

// A score part with one or two staves and four bars of 4/4; bars 0-1 repeated: 0 1 0 1 2 3.
// Staff 0: A (bar 0 at 0), B (bar 1 at 240), C (bar 3 at 0); staff 1: Z (bar 1 at 240).
struct IterRepeatSong {
    explicit IterRepeatSong(int staves = 1)
    {
        std::vector<int> kinds(static_cast<size_t>(staves), CStaff::KIND_MAIN);
        CPart* part = s.AddPart(1, kinds, 4);
        CSystemManager* grid = part->GetGrid();
        for (int b = 0; b <= 4; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
        grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
        grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
        built = s.Build();
        midi = s.MidiPart(0);
        staff0 = midi->GetTrack(midi->GetTrackCount() - staves);
        labels.Add(s.midi, Cell(staff0, 0), 0, "A");
        labels.Add(s.midi, Cell(staff0, 1), 240, "B");
        labels.Add(s.midi, Cell(staff0, 3), 0, "C");
        if (staves > 1) {
            staff1 = midi->GetTrack(midi->GetTrackCount() - 1);
            labels.Add(s.midi, Cell(staff1, 1), 240, "Z");
        }
    }
    CMidiMeasure* Cell(CMidiTrack* track, int bar) const { return midi->GetSystemByIndex(bar)->GetTrackMeasure(track); }
    std::string Marker(const CMidiTrack* track, int time) const { return "J" + std::to_string(track->GetNumber()) + "@" + std::to_string(time); }

    song_score::SongScore s;
    bool built = false;
    CMidiPart* midi = nullptr;
    CMidiTrack* staff0 = nullptr;
    CMidiTrack* staff1 = nullptr;
    IterLabels labels;
};

TEST(MidiIteratorTest, RepeatPassesPlayAtTheirPerformanceTicksWithAMarkerAtTheJump)
{
    IterRepeatSong song;
    ASSERT_TRUE(song.built);
    CMidiTrackIterator forward(true, song.staff0, song.midi->CreatePlayOrder().release(), true);
    const std::string jump = song.Marker(song.staff0, 960);
    EXPECT_EQ(song.labels.Walk(forward), (Seen {"A@0", "B@720", jump, "A@960", "B@1680", "C@2400"}));

    CMidiTrackIterator backward(false, song.staff0, song.midi->CreatePlayOrder().release(), true);
    EXPECT_EQ(song.labels.Walk(backward), (Seen {"C@2400", "B@1680", "A@960", jump, "B@720", "A@0"}));

    // The second pass reports the score tick of the bar, the performance tick runs on.
    CMidiTrackIterator again(true, song.staff0, song.midi->CreatePlayOrder().release(), true);
    again.Seek(0, 961);
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.GetPlayedTime(), 1680);
    EXPECT_EQ(again.GetPosition().GetScoreTick(), 720);
    EXPECT_EQ(again.GetEntryIndex(), 3);
    EXPECT_EQ(again.GetAdjacentSystem(), song.midi->GetSystemByIndex(0));
}

TEST(MidiIteratorTest, AFlatIteratorGivesOneMarkerPerPartAtAJump)
{
    IterRepeatSong song(2);
    ASSERT_TRUE(song.built);
    CMidiFlatIterator forward(true, &song.s.midi.song, true);
    EXPECT_TRUE(forward.UsesPlayOrders());
    const std::string jump = song.Marker(song.staff0, 960);
    Seen expected {"A@0", "B@720", "Z@720", jump, "A@960", "B@1680", "Z@1680", "C@2400"};
    Seen walked = song.labels.Walk(forward);
    // The part's lower tracks (the song's own master track, if any) may give the marker.
    for (std::string& seen : walked)
        if (seen[0] == 'J') seen = jump;
    EXPECT_EQ(walked, expected);

    CMidiFlatIterator plain(true, &song.s.midi.song, false);
    EXPECT_FALSE(plain.UsesPlayOrders());
    EXPECT_EQ(song.labels.Walk(plain), (Seen {"A@0", "B@720", "Z@720", "C@1440"}));
}

TEST(MidiIteratorTest, SeeksWithAPlayOrder)
{
    IterRepeatSong song;
    ASSERT_TRUE(song.built);
    struct Case {
        bool forward;
        bool toBar;
        int tick;
        Seen expected;
    };
    const Case cases[] = {
        {true, false, 1000, {"B@1680", "C@2400"}},          // inside the second pass of bar 0
        {true, false, 960, {song.Marker(song.staff0, 960), "A@960", "B@1680", "C@2400"}},  // the start of a pass: its marker first
        {true, true, 1000, {"C@2400"}},                     // score tick 1000 is bar 2, played once
        {true, true, 500, {"B@720", song.Marker(song.staff0, 960), "A@960", "B@1680", "C@2400"}},
        {false, false, 1000, {"A@960", song.Marker(song.staff0, 960), "B@720", "A@0"}},
        {false, false, 1681, {"B@1680", "A@960", song.Marker(song.staff0, 960), "B@720", "A@0"}},
    };
    for (const Case& c : cases) {
        CMidiTrackIterator iterator(c.forward, song.staff0, song.midi->CreatePlayOrder().release(), true);
        if (c.toBar)
            iterator.SeekToSystem(0, c.tick);
        else
            iterator.Seek(0, c.tick);
        EXPECT_EQ(song.labels.Walk(iterator), c.expected) << c.forward << c.toBar << " " << c.tick;
    }
}

TEST(MidiIteratorTest, TurningRoundWalksBackFromTheLastEventYielded)
{
    IterPlainSong song;
    CMidiFlatIterator iterator(true, &song.doc.song, true);
    Seen seen;
    for (int i = 0; i < 3 && iterator.Next(); ++i) seen.push_back(song.labels.Of(iterator.GetPosition(), iterator.GetPlayedTime()));
    ASSERT_EQ(seen, (Seen {"a@0", "x@0", "b@240"}));
    iterator.SetDirection(false);
    EXPECT_FALSE(iterator.IsForward());
    EXPECT_EQ(song.labels.Walk(iterator), (Seen {"x@0", "a@0"}));
    iterator.SetDirection(true);
    EXPECT_EQ(song.labels.Walk(iterator), (Seen {"a@0", "x@0", "b@240", "c@960", "y@1000"}));

    // A track iterator at its end turns into one before its start, and the other way round.
    CMidiTrackIterator track(true, song.t2, nullptr, false);
    song.labels.Walk(track);
    ASSERT_TRUE(track.IsAtEnd());
    track.SetDirection(false);
    EXPECT_TRUE(track.IsBeforeStart());
    EXPECT_EQ(song.labels.Walk(track), (Seen {"y@1000", "x@0"}));
    CMidiTrackIterator fresh(true, song.t2, nullptr, false);
    fresh.SetDirection(false);
    EXPECT_TRUE(fresh.IsAtEnd());
    EXPECT_FALSE(fresh.Next());
}

TEST(MidiIteratorTest, TracksAndEventsComeAndGoDuringAWalk)
{
    IterPlainSong song;
    CMidiFlatIterator iterator(true, &song.doc.song, true);
    ASSERT_TRUE(iterator.Next());
    iterator.RemoveTrack(song.t2);
    EXPECT_EQ(song.labels.Of(iterator.GetPosition(), iterator.GetPlayedTime()), "a@0");
    ASSERT_TRUE(iterator.Next());
    ASSERT_EQ(song.labels.Of(iterator.GetPosition(), iterator.GetPlayedTime()), "b@240");
    iterator.GetPosition().index = 3;  // a resume point the caller keeps
    // A track added mid-walk joins at the current time; the reported position stays.
    iterator.AddTrack(song.t2);
    EXPECT_EQ(song.labels.Of(iterator.GetPosition(), iterator.GetPlayedTime()), "b@240");
    EXPECT_EQ(iterator.GetPosition().index, 3);
    EXPECT_EQ(song.labels.Walk(iterator), (Seen {"c@960", "y@1000"}));

    // Removing the track of the next event, and the event the walk stands before.
    CMidiFlatIterator second(true, &song.doc.song, true);
    ASSERT_TRUE(second.Next());
    second.RemoveTrack(song.t2);
    EXPECT_EQ(song.labels.Walk(second), (Seen {"b@240", "c@960"}));

    CMidiFlatIterator third(true, &song.doc.song, true);
    ASSERT_TRUE(third.Next());  // a@0, b@240 waits on track 1
    CMidiTrackEvent* b = song.Cell(song.t1, 0)->GetEvent(song.Cell(song.t1, 0)->GetEventCount() - 1);
    ASSERT_EQ(song.labels.names[b], "b");
    third.OnEventRemoved(b);
    std::unique_ptr<CMidiTrackEvent> taken = song.Cell(song.t1, 0)->RemoveEvent(b);
    EXPECT_EQ(song.labels.Walk(third), (Seen {"x@0", "c@960", "y@1000"}));

    // The event just reported goes: the position moves on to the next event.
    CMidiFlatIterator fourth(true, &song.doc.song, true);
    ASSERT_TRUE(fourth.Next());
    CMidiTrackEvent* a = fourth.GetPosition().event;
    fourth.OnEventRemoved(a);
    EXPECT_EQ(song.labels.Of(fourth.GetPosition(), fourth.GetPlayedTime()), "x@0");
    EXPECT_EQ(song.labels.Walk(fourth), (Seen {"c@960", "y@1000"}));  // b went above
}

TEST(MidiIteratorTest, MergeOrder)
{
    // Two parts: a note-off at the end of bar 0 on the second track meets the first track's jump
    // marker at the start of the next pass; equal ticks in different parts go by track number.
    IterRepeatSong song(2);
    ASSERT_TRUE(song.built);
    auto order = [&] { return song.midi->CreatePlayOrder().release(); };
    IterLabels& labels = song.labels;
    CMidiTrackEvent* late = labels.Add(song.s.midi, song.Cell(song.staff1, 1), 480, "late");
    (void)late;

    CMidiTrackIterator marker(true, song.staff0, order(), true);
    marker.Seek(0, 960);  // stands after the last event before the pass: next comes the marker
    ASSERT_TRUE(marker.Next());
    ASSERT_TRUE(marker.GetPosition().IsMarker());
    CMidiTrackIterator lateEnd(true, song.staff1, order(), true);
    lateEnd.Seek(0, 959);  // behind Z in the first pass of bar 1
    ASSERT_TRUE(lateEnd.Next());
    ASSERT_EQ(labels.Of(lateEnd.GetPosition(), lateEnd.GetPlayedTime()), "late@960");
    CMidiTrackIterator nextPass(true, song.staff1, order(), true);
    nextPass.Seek(0, 961);
    ASSERT_TRUE(nextPass.Next());  // Z@1680
    CMidiTrackIterator markerHigh(true, song.staff1, order(), true);
    markerHigh.Seek(0, 959);
    ASSERT_TRUE(markerHigh.Next());  // late@960
    ASSERT_TRUE(markerHigh.Next());
    ASSERT_TRUE(markerHigh.GetPosition().IsMarker());
    CMidiTrackIterator eventLow(true, song.staff0, order(), true);
    eventLow.Seek(0, 960);
    ASSERT_TRUE(eventLow.Next());
    ASSERT_TRUE(eventLow.Next());
    ASSERT_EQ(labels.Of(eventLow.GetPosition(), eventLow.GetPlayedTime()), "A@960");
    CMidiTrackIterator first(true, song.staff0, order(), true);
    ASSERT_TRUE(first.Next());  // A@0
    CMidiTrackIterator fresh(true, song.staff1, order(), true);
    CMidiTrackIterator freshLow(true, song.staff0, order(), true);

    IterPlainSong plain;
    CMidiTrackIterator plainLow(true, plain.t1, nullptr, false);
    CMidiTrackIterator plainHigh(true, plain.t2, nullptr, false);
    plainLow.Next();   // a@0
    plainHigh.Next();  // x@0

    struct Case {
        const char* what;
        const CMidiTrackIterator& a;
        const CMidiTrackIterator& b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"earlier time first", first, marker, true, false},
        {"same tick: the earlier play-order entry first", lateEnd, marker, true, false},
        {"same tick and entry: the marker first", markerHigh, eventLow, true, false},
        {"equal times before start: track number", freshLow, fresh, true, false},
        {"same tick without play order: track number", plainLow, plainHigh, true, false},
        {"equal iterators: neither first", first, first, false, false},
        {"later time last", nextPass, first, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMidiFlatIterator::Precedes(c.a, c.b, 0), c.aFirst) << c.what;
        EXPECT_EQ(CMidiFlatIterator::Precedes(c.b, c.a, 0), c.bFirst) << c.what;
    }
}

}  // namespace
