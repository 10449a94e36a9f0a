// Instrument state taken from the events of a track, and controller edits through the instrument.
#include "MidiTestDocument.h"

#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace midi_instrument_events_test {

using namespace midi_test;

namespace {

class InstrumentEvents : public ::testing::Test {
protected:
    // Tick measured from the start of the song; systems are 480 ticks long.
    CMidiControlEvent* Control(CMidiTrack* t, CMidiInstrument* instrument, int tick, int controller, int value)
    {
        CMidiMeasure* measure = t->GetMeasureAt(tick, false);
        return InsertControlChangeEvent(doc.transaction, measure, instrument, tick - measure->GetSystem()->GetStartTick(), controller, value);
    }
    CMidiProgramChange* Program(CMidiInstrument* instrument, int tick, bool automatic, int program)
    {
        CMidiMeasure* measure = track->GetMeasureAt(tick, false);
        CMidiProgramChange* change =
            InsertProgramChangeEvent(doc.transaction, measure, instrument, tick - measure->GetSystem()->GetStartTick(), automatic, 0);
        if (change && !automatic) change->ChangeProgram(doc.transaction, program);
        return change;
    }
    // Controller events of the track as (absolute tick, instrument, value).
    struct Seen {
        int tick;
        CMidiInstrument* instrument;
        int value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> Controls(const CMidiTrack* t, int controller) const
    {
        std::vector<Seen> seen;
        for (int m = 0; m < t->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = t->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                const auto* control = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i));
                if (control && control->GetController() == controller)
                    seen.push_back({control->GetAbsoluteTime(), control->GetInstrument(), control->GetValue()});
            }
        }
        return seen;
    }

    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(2, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiTrack* other = part->GetTrack(2);
    CMidiMeasure* first = track->GetFirstMeasure();
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
    CMidiInstrument* organ = doc.instruments.CreateInstrument();
};

// Pan and volume come from the coarse part of this instrument's last controller at or before the
// tick, across measures; other instruments' controllers are passed over.
TEST_F(InstrumentEvents, PanAndVolumeFollowTheLastOwnController)
{
    Control(track, piano, 0, 7, 110 << 7);
    Control(track, piano, 100, 10, (30 << 7) | 5);
    Control(track, organ, 200, 10, 90 << 7);
    Control(track, piano, 600, 10, 50 << 7);
    struct Case {
        const CMidiTrack* track;
        int tick;
        int pan;
        int volume;
    } cases[] = {
        {track, 0, 64, 110},   {track, 99, 64, 110},  {track, 100, 30, 110}, {track, 300, 30, 110},
        {track, 599, 30, 110}, {track, 600, 50, 110}, {nullptr, 600, 64, 100}, {other, 600, 64, 100},
    };
    for (const Case& c : cases) {
        piano->SetPan(1);
        piano->SetVolume(2);
        piano->UpdatePanFromTrack(c.track, c.tick);
        piano->UpdateVolumeFromTrack(c.track, c.tick);
        EXPECT_EQ(piano->GetPan(), c.pan) << c.tick;
        EXPECT_EQ(piano->GetVolume(), c.volume) << c.tick;
        EXPECT_FALSE(piano->IsPanByUser());
        EXPECT_FALSE(piano->IsVolumeByUser());
    }
}

// The current program comes from the last explicit change of the instrument; an automatic change
// of the instrument stands for its own program; other instruments' changes are passed over.
TEST_F(InstrumentEvents, CurrentProgramFollowsTheLastExplicitChange)
{
    piano->SetProgram(5);
    ASSERT_NE(Program(piano, 100, false, 40), nullptr);
    ASSERT_NE(Program(organ, 150, false, 70), nullptr);
    ASSERT_NE(Program(piano, 300, true, 0), nullptr);
    ASSERT_NE(Program(organ, 350, true, 0), nullptr);
    struct Case {
        int tick;
        int current;
    } cases[] = {{50, 5}, {100, 40}, {299, 40}, {300, 5}, {479, 5}};
    for (const Case& c : cases) {
        piano->SetCurrentProgram(99);
        piano->UpdateProgramFromTrack(track, c.tick);
        EXPECT_EQ(piano->GetCurrentProgram(), c.current) << c.tick;
    }
    organ->UpdateProgramFromTrack(track, 400);
    EXPECT_EQ(organ->GetCurrentProgram(), 0) << "automatic: the organ's own program";
    organ->UpdateProgramFromTrack(track, 200);
    EXPECT_EQ(organ->GetCurrentProgram(), 70);
}

// The instrument's controller at the tick takes the value; without one a new event is inserted in
// the measure there. Later events and other instruments' events keep their values; one undo step.
TEST_F(InstrumentEvents, ChangeControllerEditsOrInsertsAtTheTick)
{
    Control(track, piano, 100, 7, 100 << 7);
    Control(track, organ, 200, 7, 90 << 7);
    Control(track, piano, 300, 7, 80 << 7);
    Control(other, organ, 0, 7, 70 << 7);
    struct Case {
        int tick;
        std::vector<Seen> after;
    } cases[] = {
        {100, {{100, piano, 20 << 7}, {200, organ, 90 << 7}, {300, piano, 80 << 7}}},
        {200, {{100, piano, 100 << 7}, {200, organ, 90 << 7}, {200, piano, 20 << 7}, {300, piano, 80 << 7}}},
        {600, {{100, piano, 100 << 7}, {200, organ, 90 << 7}, {300, piano, 80 << 7}, {600, piano, 20 << 7}}},
    };
    const std::vector<Seen> before = Controls(track, 7);
    const std::vector<Seen> untouched = Controls(other, 7);
    for (const Case& c : cases) {
        piano->ChangeController(doc.transaction, c.tick, 7, 20 << 7);
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44147u) << c.tick;
        std::vector<Seen> after = Controls(track, 7);
        // Events at one tick keep no fixed order between instruments.
        std::stable_sort(after.begin(), after.end(), [&](const Seen& a, const Seen& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.instrument == organ && b.instrument != organ;
        });
        EXPECT_EQ(after, c.after) << c.tick;
        EXPECT_EQ(Controls(other, 7), untouched) << "no events of the instrument, nothing inserted";
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(Controls(track, 7), before) << c.tick;
    }
}

// Each used instrument takes its channel's state as the events leave it at the tick: at one tick
// the later track's event counts; unused ones keep theirs.
TEST_F(InstrumentEvents, RefreshTakesTheLastTrackOfEachUsedInstrument)
{
    organ->SetChannel(1);
    Control(track, piano, 0, 10, 10 << 7);
    Control(other, piano, 0, 10, 20 << 7);
    Control(track, organ, 0, 10, 30 << 7);
    Program(organ, 0, false, 12);
    CMidiInstrument* idle = doc.instruments.CreateInstrument();
    idle->SetPan(3);
    doc.instruments.RefreshFromEvents(100);
    EXPECT_EQ(piano->GetPan(), 20);
    EXPECT_EQ(organ->GetPan(), 30);
    EXPECT_EQ(organ->GetCurrentProgram(), 12);
    EXPECT_EQ(piano->GetVolume(), 100);
    EXPECT_EQ(idle->GetPan(), 3);
    EXPECT_TRUE(idle->IsPanByUser());
}

// Instruments on one port and channel sound as one channel: each takes the channel's last program,
// bank, volume and kept controllers at the tick, whichever instrument's events set them. Bank:
// controller 0 with its fine part, a later controller 32 alone replaces the fine part; banks that
// come only later give bank 0; none at all, none (-1).
TEST_F(InstrumentEvents, RefreshGivesInstrumentsOfOneChannelTheChannelsState)
{
    // piano plays channel 0 from the start; organ takes it over at 480 with program 19.
    Control(track, piano, 0, 7, 90 << 7);
    Control(track, piano, 0, 11, 70 << 7);
    Control(track, piano, 100, 0, 8 << 7 | 3);
    Control(other, piano, 200, 32, 5);
    Program(organ, 480, false, 19);
    Control(track, organ, 500, 0, 2 << 7);
    Control(track, organ, 600, 7, 40 << 7);
    Control(track, organ, 600, 100, 1);  // a parameter number is not kept
    struct Case {
        int tick;
        int program;  // both instruments' program in effect
        int bank;
        int volume;
    } cases[] = {
        {50, 0, 0, 90},
        {100, 0, 8 << 7 | 3, 90},
        {250, 0, 8 << 7 | 5, 90},
        {480, 19, 8 << 7 | 5, 90},
        {700, 19, 2 << 7, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        doc.instruments.RefreshFromEvents(c.tick);
        for (CMidiInstrument* i : {piano, organ}) {
            EXPECT_EQ(i->GetCurrentProgram(), c.program);
            EXPECT_EQ(i->GetCurrentBank(), c.bank);
            EXPECT_EQ(i->GetVolume(), c.volume);
            EXPECT_EQ(i->GetCurrentControllers(), (std::vector<std::pair<int, int>> {{11, 70 << 7}}));
        }
    }
    // A volume the user set stays when asked to keep it; the pan follows the events.
    piano->SetVolume(33);
    piano->SetPan(1);
    organ->SetPan(2);
    doc.instruments.RefreshFromEvents(700, true);
    EXPECT_EQ(piano->GetVolume(), 33);
    EXPECT_TRUE(piano->IsVolumeByUser());
    EXPECT_EQ(organ->GetVolume(), 40);
    doc.instruments.RefreshFromEvents(700);
    EXPECT_EQ(piano->GetVolume(), 40);
    EXPECT_FALSE(piano->IsVolumeByUser());

    // Another channel without bank selects selects no bank.
    CMidiInstrument* flute = doc.instruments.CreateInstrument();
    flute->SetChannel(2);
    Control(track, flute, 0, 7, 100 << 7);
    doc.instruments.RefreshFromEvents(700);
    EXPECT_EQ(flute->GetCurrentBank(), -1);
    EXPECT_EQ(flute->GetCurrentProgram(), flute->GetProgram());
}

}  // namespace

// Each channel event takes the instrument of the latest program change before it on its port and
// channel: its own track's first, else any track's of the part; without one it keeps its own. One
// step "Change midi channel" that undo takes back whole.
TEST_F(InstrumentEvents, ReassignFollowsTheProgramChangesOfEachPortAndChannel)
{
    CMidiInstrument* flute = doc.instruments.CreateInstrument();
    CMidiInstrument* bass = doc.instruments.CreateInstrument();
    for (CMidiInstrument* i : {piano, organ}) i->SetChannel(0);
    flute->SetChannel(1);
    bass->SetChannel(0);
    bass->SetPort(1);
    // track: piano from tick 100; other: organ from tick 300 (both port 0, channel 0).
    ASSERT_NE(InsertProgramChangeEvent(doc.transaction, first, piano, 100, false, 0), nullptr);
    ASSERT_NE(InsertProgramChangeEvent(doc.transaction, other->GetFirstMeasure(), organ, 300, false, 0), nullptr);
    struct Case {
        const char* name;
        CMidiTrack* track;
        CMidiInstrument* before;
        int tick;
        CMidiInstrument* after;
    } cases[] = {
        {"before any change", track, organ, 50, organ},
        {"after its track's change", track, organ, 200, piano},
        {"its own track's change before the part's later one", track, organ, 400, piano},
        {"another track's change, none in its own yet", other, piano, 200, piano},
        {"its own track's change", other, piano, 350, organ},
        {"another channel", track, flute, 200, flute},
        {"another port", track, bass, 200, bass},
        {"in a later measure", other, piano, 600, organ},
    };
    std::vector<CMidiControlEvent*> events;
    for (const Case& c : cases) events.push_back(Control(c.track, c.before, c.tick, 7, 64 << 7));
    const size_t undoable = doc.history.GetCount();

    part->ReassignInstruments(doc.transaction);
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(events[k]->GetInstrument(), cases[k].after) << cases[k].name;
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44140u);
    EXPECT_EQ(doc.history.GetCount(), undoable + 1);
    ASSERT_TRUE(doc.history.Undo());
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(events[k]->GetInstrument(), cases[k].before) << cases[k].name;
    ASSERT_TRUE(doc.history.Redo());
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(events[k]->GetInstrument(), cases[k].after) << cases[k].name;
}

}  // namespace midi_instrument_events_test
