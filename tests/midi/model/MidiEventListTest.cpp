/*
 * Checks how a measure keeps its events in playing order, and what hangs on that list: instrument
 * use counts, marks and the queue of measures to rebuild. The list tests put events into one
 * measure and compare the resulting order by id, pointer or index. Two longer tests run random
 * edits on the measure and on a plain vector side by side and demand the same order from both. The
 * marking and queue tests have fixtures of their own. Tests work with raw pointers while the
 * measure owns the events, so a pointer is good just as long as its event lives.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiInstrument.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

namespace midi_event_list_test {

using namespace midi_test;

namespace {

using EventFactory = std::function<std::unique_ptr<CMidiTrackEvent>(LONG id)>;

// A note without length: it brings no note-off of its own into the measure.
std::unique_ptr<CMidiNote> BareNote(LONG id)
{
    auto note = std::make_unique<CMidiNote>(id);
    // The lengths go negative while the note is still outside a measure, so AddEvent finds no
    // length to make a note-off for and event counts stay at one per note.
    note->SetLengthsQuietly(-1, -1);
    return note;
}
// A factory builds a new event on each call, so one table row can be run in both insertion orders
// with fresh ids.
EventFactory NoteOn() { return [](LONG id) { return BareNote(id); }; }
EventFactory NoteOff() { return [](LONG id) { return std::make_unique<CMidiDurationEndEvent>(id); }; }
EventFactory Program() { return [](LONG id) { return std::make_unique<CMidiProgramChange>(id); }; }
EventFactory Controller(int number, int value)
{
    // Number and value are captured by copy because the lambda is called after this function has
    // returned.
    return [=](LONG id) { return std::make_unique<CMidiControlEvent>(id, number, value); };
}
EventFactory EndOfTrack() { return [](LONG id) { return std::make_unique<CMidiMetaEOT>(id); }; }

// Gives the list tests the first measure of track 1 in a part with two measures; the second one
// serves as a foreign measure where a test needs it.
class OneMeasure : public ::testing::Test {
protected:
    // Hands ownership to the measure and returns the raw pointer that AddEvent gives back, valid
    // until the event is taken out and destroyed.
    CMidiTrackEvent* Add(const EventFactory& make, int position)
    {
        auto event = make(++ids);
        // The tick must be set before AddEvent, since the list picks the place by the tick the
        // event has at that moment.
        event->SetPositions(position, position);
        return measure->AddEvent(std::move(event));
    }
    // Reads the list from front to back as ids. Ids from Add are unique within a test (1001, 1002
    // and so on), so equal id lists mean the same events in the same order.
    std::vector<LONG> Order() const
    {
        std::vector<LONG> order;
        for (int i = 0; i < measure->GetEventCount(); ++i) order.push_back(measure->GetEvent(i)->GetId());
        return order;
    }

    // The document comes first because the initializers of part and measure below already reach
    // into it.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    LONG ids = 1000;
};

// Runs each pair twice at tick 50, once per insertion order. A pair with a fixed order must come
// out the same both times, while a pair of equals must come out as it was added.
TEST_F(OneMeasure, OrderingAtOneTickInEitherInsertionOrder)
{
    struct Case {
        const char* name;
        EventFactory a, b;
        bool aFirst;      // a plays before b whichever was added first
        bool keepsOrder;  // neither goes before the other: insertion order stays
    } cases[] = {
        {"note-off before note-on", NoteOff(), NoteOn(), true, false},
        {"program change before note-on", Program(), NoteOn(), true, false},
        {"program change before volume", Program(), Controller(7, 90), true, false},
        {"bank select before its program change", Controller(0, 3 << 7), Program(), true, false},
        {"bank fine part before its program change", Controller(32, 4), Program(), true, false},
        {"sustain release before press", Controller(64, 0), Controller(64, 127), true, false},
        {"sustain release before volume", Controller(64, 0), Controller(7, 90), true, false},
        {"sustain release and volume 0", Controller(64, 0), Controller(7, 0), false, true},
        {"note before end of track", NoteOn(), EndOfTrack(), true, false},
        {"two note-ons", NoteOn(), NoteOn(), false, true},
    };
    for (const Case& c : cases) {
        for (bool aAddedFirst : {true, false}) {
            // Starts from an empty list, so the pair of the round before cannot take part in the
            // comparison.
            measure->RemoveAllEvents();
            Add(NoteOn(), 10);  // an earlier event the pair must stay behind
            CMidiTrackEvent* a = nullptr;
            CMidiTrackEvent* b = nullptr;
            if (aAddedFirst) {
                a = Add(c.a, 50);
                b = Add(c.b, 50);
            } else {
                b = Add(c.b, 50);
                a = Add(c.a, 50);
            }
            const bool aBeforeB = measure->IndexOfEvent(a) < measure->IndexOfEvent(b);
            // For two note-ons keepsOrder makes the expected value follow aAddedFirst: true, then
            // false. For note-off and note-on it is true in both rounds.
            const bool expected = c.keepsOrder ? aAddedFirst : c.aFirst;
            EXPECT_EQ(aBeforeB, expected) << c.name << (aAddedFirst ? " (a added first)" : " (b added first)");
            EXPECT_EQ(measure->GetEvent(0)->GetPlayedPosition(), 10) << c.name;
        }
    }
}

// Pins the two tie rules: AddEvent goes behind events of equal rank at the same tick, InsertEvent
// without an `after` goes in front of equal notes.
TEST_F(OneMeasure, AddPutsANewEventBehindEqualOnesInsertInFront)
{
    CMidiTrackEvent* first = Add(NoteOn(), 100);
    CMidiTrackEvent* second = Add(NoteOn(), 100);
    EXPECT_EQ(Order(), (std::vector<LONG>{first->GetId(), second->GetId()}));
    CMidiTrackEvent* moved = Add(NoteOn(), 300);
    // Changing the tick does not move the event. It still stands behind the others, as it did at
    // tick 300, until InsertEvent places it anew.
    moved->SetPositions(100, 100);
    ASSERT_TRUE(measure->InsertEvent(moved, nullptr));
    EXPECT_EQ(Order(), (std::vector<LONG>{moved->GetId(), first->GetId(), second->GetId()}));
    // A program change inserted later lands behind an earlier one, in front of the notes.
    CMidiTrackEvent* pc1 = Add(Program(), 100);
    CMidiTrackEvent* pc2 = Add(Program(), 400);
    pc2->SetPositions(100, 100);
    measure->InsertEvent(pc2, nullptr);
    // The search from the front passes an earlier program change at the same tick, unlike an equal
    // note, so the later one ends up directly behind it.
    EXPECT_EQ(measure->IndexOfEvent(pc2), measure->IndexOfEvent(pc1) + 1);
    EXPECT_LT(measure->IndexOfEvent(pc2), measure->IndexOfEvent(moved));
    // An `after` outside the list puts the event at the end.
    CMidiNote stranger(1);
    // The stranger was never put into a measure, so there is no place to search from and the end
    // is taken, even though `first` shares tick 100 with the others.
    measure->InsertEvent(first, &stranger);
    EXPECT_EQ(measure->GetEvent(measure->GetEventCount() - 1), first);
}

TEST_F(OneMeasure, RepeatedAddAndForeignRemoveAreIgnored)
{
    CMidiTrackEvent* event = Add(NoteOn(), 5);
    // The temporary pointer is a second owner of an event that the measure already holds. AddEvent
    // has to let go of it without deleting, or the event would be destroyed here and once more by
    // the measure.
    EXPECT_EQ(measure->AddEvent(std::unique_ptr<CMidiTrackEvent>(event)), event);
    EXPECT_EQ(measure->GetEventCount(), 1);
    CMidiMeasure* other = part->GetTrack(1)->GetMeasureByIndex(1);
    // A measure that does not hold the event returns null and leaves both the event's back pointer
    // and the real owner's list as they were.
    EXPECT_EQ(other->RemoveEvent(event), nullptr);
    EXPECT_EQ(event->GetMeasure(), measure);
    EXPECT_EQ(measure->GetEventCount(), 1);
    // Detaching moves ownership out to the caller, which is what allows the same object to be
    // added to another measure below.
    std::unique_ptr<CMidiTrackEvent> taken = event->DetachFromMeasure();
    EXPECT_EQ(taken.get(), event);
    EXPECT_EQ(measure->GetEventCount(), 0);
    EXPECT_EQ(other->AddEvent(std::move(taken)), event);
    // The position within the measure stays 5 across the move. The second measure starts at tick
    // 480, so the absolute time becomes 485.
    EXPECT_EQ(event->GetAbsoluteTime(), 480 + 5);
}

// Two counters are followed here: the instrument counts an event as soon as it is assigned, the
// track counts it from the moment it joins a measure.
TEST_F(OneMeasure, InstrumentUsesFollowTheEvents)
{
    CMidiInstrument piano(1);
    piano.SetChannel(3);
    auto note = BareNote(++ids);
    note->SetInstrument(&piano);
    EXPECT_EQ(piano.GetUseCount(), 1);
    CMidiTrack* track = part->GetTrack(1);
    CMidiTrackEvent* added = measure->AddEvent(std::move(note));
    EXPECT_EQ(track->GetNoteUses(&piano), 1);
    EXPECT_EQ(track->GetEventUses(&piano), 1);
    ASSERT_EQ(doc.hints.back().code, 19);
    // Cleared so that the size check below sees just what RemoveAllEvents sends: one hint for the
    // whole emptying.
    doc.hints.clear();
    measure->RemoveAllEvents();
    (void)added;
    // The track's count and the instrument's own count must both fall back to zero, or the
    // instrument would still look used after its last event has gone.
    EXPECT_EQ(track->GetEventUses(&piano), 0);
    EXPECT_EQ(piano.GetUseCount(), 0);
    ASSERT_EQ(doc.hints.size(), 1u);
    EXPECT_EQ(doc.hints[0].code, 19);
}

TEST_F(OneMeasure, InsertEventSearchesFromBehindAfter)
{
    // Four notes at 10, 20, 30, 40 (indices 0-3); one gets a new position and is re-placed.
    struct Case {
        const char* name;
        int moved;
        int position;
        int after;  // index of `after`, -1 for none
        std::vector<int> order;
    };
    // Row two, traced: note 0 gets tick 35 and is taken out, leaving 1, 2, 3. The search starts
    // behind note 1, passes note 2 (tick 30) and stops at note 3 (tick 40), which gives 1, 2, 0,
    // 3. Row three starts behind note 2 with tick 5; note 3 does not go before it, so it stays
    // there although notes 0 and 2 are later in time.
    const Case cases[] = {
        {"without after: from the list start", 3, 15, -1, {0, 3, 1, 2}},
        {"forward past the events that go before it", 0, 35, 1, {1, 2, 0, 3}},
        {"after standing behind the event", 1, 5, 2, {0, 2, 1, 3}},
        {"after is the event itself: to the end", 1, 20, 1, {0, 2, 3, 1}},
        {"already in place", 2, 30, 1, {0, 1, 2, 3}},
        {"first place", 2, 0, -1, {2, 0, 1, 3}},
        {"last place", 0, 50, 3, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        measure->RemoveAllEvents();
        std::vector<CMidiTrackEvent*> events;
        for (int position : {10, 20, 30, 40}) events.push_back(Add(NoteOn(), position));
        // The tick changes while the note stands at its old index, so InsertEvent has to find it
        // by identity and not by its new tick.
        events[static_cast<size_t>(c.moved)]->SetPositions(c.position, c.position);
        ASSERT_TRUE(measure->InsertEvent(events[static_cast<size_t>(c.moved)], c.after < 0 ? nullptr : events[static_cast<size_t>(c.after)])) << c.name;
        std::vector<int> order;
        // Turns each pointer back into the index it was created with, so the result can be
        // compared with the table. A pointer that is not among them would show up as 4.
        for (int i = 0; i < measure->GetEventCount(); ++i)
            order.push_back(static_cast<int>(std::find(events.begin(), events.end(), measure->GetEvent(i)) - events.begin()));
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(OneMeasure, AddEventBehindPlacesLikeAddThenInsert)
{
    // Notes at 10, 20, 30 (indices 0-2); a note-off (or a program change) at `position` is added
    // behind the event at index `after` (-1: one not in the list) and lands where AddEvent and
    // InsertEvent(event, after) would put it (index 3 is the new event).
    struct Case {
        const char* name;
        bool noteOff;
        int position;
        int after;
        std::vector<int> order;
    };
    // Row two, traced: the note-off at tick 25 starts behind note 0, passes note 1 (tick 20) and
    // stops at note 2 (tick 30), giving 0, 1, 3, 2. With tick 5 behind note 2 nothing follows, so
    // it stays at the end: `after` wins over time order.
    const Case cases[] = {
        {"behind the last event, though it goes before it", true, 5, 2, {0, 1, 2, 3}},
        {"behind an inner event: past those that go before it", true, 25, 0, {0, 1, 3, 2}},
        {"behind an inner event, going before the next", true, 5, 1, {0, 1, 3, 2}},
        {"after not in the list: to the end", true, 5, -1, {0, 1, 2, 3}},
        {"not a note-off: placed the same way", false, 15, 2, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        measure->RemoveAllEvents();
        std::vector<CMidiTrackEvent*> events;
        for (int position : {10, 20, 30}) events.push_back(Add(NoteOn(), position));
        // Lives for one round and is never added, so it stands for an `after` the list does not
        // contain.
        CMidiNote stranger(1);
        CMidiTrackEvent* after = c.after < 0 ? &stranger : events[static_cast<size_t>(c.after)];
        auto event = c.noteOff ? NoteOff()(++ids) : Program()(++ids);
        event->SetPositions(c.position, c.position);
        // The new event is pushed last and so gets index 3, the number the expected orders use for
        // it.
        events.push_back(measure->AddEventBehind(std::move(event), after));
        ASSERT_EQ(events.back()->GetMeasure(), measure) << c.name;
        std::vector<int> order;
        for (int i = 0; i < measure->GetEventCount(); ++i)
            order.push_back(static_cast<int>(std::find(events.begin(), events.end(), measure->GetEvent(i)) - events.begin()));
        EXPECT_EQ(order, c.order) << c.name;
    }
}

// The list of a long measure (where InsertEvent skips earlier ticks through its index) takes the
// same order as the plain search from the front: a mirror list re-places by that search after
// every step. Ticks also change without re-placing, so the list is not always in order; notes
// bring their note-offs, which follow them on every move.
TEST_F(OneMeasure, LongListPlacesLikeTheSearchFromTheFront)
{
    // Holds plain pointers to the same event objects the measure owns. Both lists therefore see
    // the same ticks, and just their order can differ.
    std::vector<CMidiTrackEvent*> mirror;
    // Repeats InsertEvent on the mirror. A lambda cannot name itself, so it receives itself as
    // `self` in order to place a note's note-off as well.
    const auto place = [&](CMidiTrackEvent* event, CMidiTrackEvent* after, auto& self) -> void {
        const auto at = std::find(mirror.begin(), mirror.end(), event);
        ASSERT_NE(at, mirror.end());
        // The event is taken out before the search, so it is not compared with itself and the
        // start index counts the remaining events.
        mirror.erase(at);
        size_t i = mirror.size();
        if (after == event) {
            i = mirror.size();
        } else if (after) {
            const auto a = std::find(mirror.begin(), mirror.end(), after);
            // Starts one behind `after` and walks on while the events there go before this one. An
            // `after` that is missing from the mirror means the end.
            i = a == mirror.end() ? mirror.size() : static_cast<size_t>(a - mirror.begin()) + 1;
            while (a != mirror.end() && i < mirror.size() && EventPrecedesByPlayedTime(mirror[i], event)) ++i;
        } else {
            // Stops at the first event that does not go before this one, which puts a moved note
            // in front of equal notes.
            i = 0;
            while (i < mirror.size() && EventPrecedesByPlayedTime(mirror[i], event)) ++i;
        }
        mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(i), event);
        // The note-off is placed after its note and searched from behind it. At the same tick a
        // note-off would otherwise sort in front of the note-on, and a note of length 0 would end
        // before it begins.
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetEndEvent()) self(note->GetEndEvent(), note, self);
    };
    // Repeats AddEvent on the mirror: walks from the back past events that the new one goes before
    // and stops at the first equal or earlier one, so equals keep their insertion order.
    const auto append = [&](CMidiTrackEvent* event) {
        size_t i = mirror.size();
        while (i > 0 && EventPrecedesByPlayedTime(event, mirror[i - 1])) --i;
        mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(i), event);
    };
    const auto sameOrder = [&] {
        std::vector<CMidiTrackEvent*> list;
        for (int i = 0; i < measure->GetEventCount(); ++i) list.push_back(measure->GetEvent(i));
        return list == mirror;
    };
    const EventFactory kinds[] = {NoteOn(), NoteOff(), Program(), Controller(64, 0), Controller(64, 127), Controller(7, 90), EndOfTrack()};
    // The seed is fixed and numbers are cut down with a remainder, because mt19937 gives the same
    // numbers in every standard library while the library's distributions may not.
    std::mt19937 random(11);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<CMidiNote*> notes;
    // Starts reach 390 and lengths 30, so a note ends at 420 at the latest. That stays below the
    // measure's 480 ticks and no note is split into a continuation.
    const auto addNote = [&](int tick, int length) {
        auto owned = std::make_unique<CMidiNote>(++ids, 60 + pick(12), 90, tick, length);
        // The raw pointer is taken before the move below empties the owner.
        CMidiNote* note = owned.get();
        measure->AddEvent(std::move(owned));  // brings its note-off
        append(note);
        append(note->GetEndEvent());
        // With length 0 the second append puts the note-off in front of its note, as it does for
        // note-offs at an equal tick. This step brings it back behind the note.
        place(note->GetEndEvent(), note, place);
        notes.push_back(note);
    };
    for (int i = 0; i < 150; ++i) {
        if (pick(3) == 0) {
            addNote(pick(40) * 10, pick(4) * 10);
        } else {
            CMidiTrackEvent* event = Add(kinds[pick(7)], pick(40) * 10);
            append(event);
        }
        // Compared after every add, so a failure names the step at which the two lists part.
        ASSERT_TRUE(sameOrder()) << "add " << i;
    }
    for (int step = 0; step < 600; ++step) {
        // Of ten values, 0 changes a tick in place, 1 removes, 2 adds a note and the rest
        // re-place. A 1 that hits an event with a duration falls through and re-places it.
        const int what = pick(10);
        CMidiTrackEvent* event = measure->GetEvent(pick(measure->GetEventCount()));
        // Declared outside the branches so that a removed event lives to the end of the step;
        // IndexOfEvent is still asked about it below.
        std::unique_ptr<CMidiTrackEvent> taken;
        if (what == 0) {
            // A tick changes without re-placing: the list goes out of order.
            if (!event->IsDurationEnd() && !event->HasDuration()) event->SetPositions(pick(40) * 10, pick(40) * 10);
        } else if (what == 1 && !event->IsDurationEnd() && !event->HasDuration()) {
            taken = measure->RemoveEvent(event);
            mirror.erase(std::find(mirror.begin(), mirror.end(), event));
        } else if (what == 2) {
            addNote(pick(40) * 10, pick(4) * 10);
        } else if (!event->IsDurationEnd()) {
            // About a quarter of the moves go to a tick such as 125, between the multiples of 10
            // that adding uses, so places without an event at that tick are searched for too.
            const int tick = pick(40) * 10 + (pick(4) == 0 ? 5 : 0);
            // The qualified call goes past any override and sets the tick alone, leaving the
            // placing to InsertEvent.
            event->CMidiTrackEvent::SetPlayedPosition(tick);
            CMidiTrackEvent* after = pick(3) == 0 ? measure->GetEvent(pick(measure->GetEventCount())) : nullptr;
            // `after` may be the moved event itself, which covers the move to the end. A drawn
            // note-off is dropped, and the search then starts at the front.
            if (after && after->IsDurationEnd()) after = nullptr;
            ASSERT_TRUE(measure->InsertEvent(event, after));
            // The mirror follows second, since it compares ticks of shared events and has to see
            // them as InsertEvent left them.
            place(event, after, place);
        }
        ASSERT_TRUE(sameOrder()) << "step " << step;
        // A negative index must mean exactly that the event has left the list, also right after a
        // removal.
        ASSERT_EQ(measure->IndexOfEvent(event) < 0, std::find(mirror.begin(), mirror.end(), event) == mirror.end()) << "step " << step;
    }
    measure->RemoveAllEvents();
    EXPECT_EQ(measure->GetEventCount(), 0);
}

// A long list edited many times between two reads (far moves and removals then leave holes that
// only a read closes) keeps the order of the plain search from the front. Few ticks make long runs
// of equal events, and re-placing moves an event to the front of its run, far from where it was.
TEST_F(OneMeasure, LongRunsKeepTheirOrderBetweenReads)
{
    std::vector<CMidiTrackEvent*> mirror;
    // Events to edit are drawn from here and not from the measure, because asking the measure by
    // index would be a read and would close the holes this test wants to build up.
    std::vector<CMidiTrackEvent*> live;
    const auto sinkIn = [&](CMidiTrackEvent* event) {
        size_t i = mirror.size();
        while (i > 0 && EventPrecedesByPlayedTime(event, mirror[i - 1])) --i;
        mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(i), event);
    };
    // Note-on stands three times, so about half of the events are equal notes that form the long
    // runs.
    const EventFactory kinds[] = {NoteOn(), NoteOn(), NoteOn(), NoteOff(), Program(), Controller(7, 90)};
    std::mt19937 random(5);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto add = [&] {
        CMidiTrackEvent* event = Add(kinds[pick(6)], pick(3) * 10);
        live.push_back(event);
        sinkIn(event);
    };
    // 600 events on the ticks 0, 10 and 20 give about 200 events per tick.
    for (int i = 0; i < 600; ++i) add();
    // Removed events stay alive until the test ends, so no new event can get the address of an old
    // one and be mistaken for it in the pointer comparisons.
    std::vector<std::unique_ptr<CMidiTrackEvent>> taken;
    for (int step = 0; step < 4000; ++step) {
        const int what = pick(8);
        const size_t which = static_cast<size_t>(pick(static_cast<int>(live.size())));
        CMidiTrackEvent* event = live[which];
        // Removal stops at 100 live events and the step re-places instead. The list thus stays
        // long, and pick does not get a zero, which its remainder could not take.
        if (what == 0 && live.size() > 100) {
            taken.push_back(measure->RemoveEvent(event));
            ASSERT_EQ(taken.back().get(), event);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
            mirror.erase(std::find(mirror.begin(), mirror.end(), event));
        } else if (what == 1) {
            add();
        } else {
            event->CMidiTrackEvent::SetPlayedPosition(pick(3) * 10);
            ASSERT_TRUE(measure->InsertEvent(event, nullptr));
            // The mirror is updated by the plain rule: out of its old place, then in front of the
            // first event that does not go before it.
            mirror.erase(std::find(mirror.begin(), mirror.end(), event));
            size_t i = 0;
            while (i < mirror.size() && EventPrecedesByPlayedTime(mirror[i], event)) ++i;
            mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(i), event);
        }
        // The list is read just at steps 499, 999 and so on up to 3999, eight times in all, with
        // 500 edits piled up before each read.
        if (step % 500 != 499) continue;
        std::vector<CMidiTrackEvent*> list;
        for (int i = 0; i < measure->GetEventCount(); ++i) list.push_back(measure->GetEvent(i));
        ASSERT_EQ(list, mirror) << "step " << step;
        // Looking up an index and the next event must agree with the list once the holes are
        // closed, so both are asked after the read.
        ASSERT_EQ(measure->IndexOfEvent(mirror[mirror.size() / 2]), static_cast<int>(mirror.size() / 2));
        ASSERT_EQ(measure->GetNextEvent(mirror.front()), mirror[1]);
    }
    measure->RemoveAllEvents();
    EXPECT_EQ(measure->GetEventCount(), 0);
}

// Emptying a measure takes every event out, note-offs with their notes, however far apart they
// stand, and the list can be filled again; TakeAllEvents hands over all but the owned note-offs.
TEST_F(OneMeasure, EmptyingALongListTakesEveryEvent)
{
    for (bool take : {false, true}) {
        // Clears the two events that the round before left behind to prove the list can be
        // refilled.
        measure->RemoveAllEvents();
        // The first 50 notes start at ticks 0 to 49 and all end at 900, as the length is 900 - i.
        // The other 50 start at 150 to 199 and last 5 ticks.
        for (int i = 0; i < 100; ++i) {
            // Long notes first (their note-offs far behind), then short ones and controllers.
            measure->AddEvent(std::make_unique<CMidiNote>(++ids, 40 + i % 40, 90, i < 50 ? i : 100 + i, i < 50 ? 900 - i : 5));
            Add(Controller(7, i), 100 + i);
        }
        // 100 notes, their 100 note-offs and 100 controllers.
        ASSERT_EQ(measure->GetEventCount(), 300);
        if (take) {
            // The 200 are the notes and controllers. A note-off stays with the note that owns it;
            // as a separate entry in the vector it would have two owners.
            const std::vector<std::unique_ptr<CMidiTrackEvent>> taken = measure->TakeAllEvents();
            EXPECT_EQ(taken.size(), 200u);
            for (const auto& event : taken) EXPECT_EQ(event->GetMeasure(), nullptr);
        } else {
            measure->RemoveAllEvents();
        }
        EXPECT_EQ(measure->GetEventCount(), 0);
        Add(NoteOn(), 10);
        Add(Program(), 10);
        EXPECT_EQ(measure->GetEventCount(), 2);
        // The program change was added second and still comes first, so the emptied list places
        // new events by the usual order and has kept nothing stale.
        EXPECT_EQ(measure->GetEvent(0)->GetStatus(), MIDI_PROGRAM_CHANGE);
    }
}

TEST_F(OneMeasure, InstrumentUsesAreCountedPerInstrument)
{
    CMidiInstrument piano(1);
    CMidiInstrument organ(2);
    CMidiTrack* track = part->GetTrack(1);
    // The instrument is assigned before AddEvent, so the track counts the event under the right
    // instrument as it joins.
    const auto add = [&](std::unique_ptr<CMidiEvent> event, CMidiInstrument* instrument) {
        event->SetInstrument(instrument);
        event->SetPositions(0, 0);
        return measure->AddEvent(std::move(event));
    };
    // The pair is event uses, then note uses. Notes count in both, controllers just in the first.
    const auto uses = [&](CMidiInstrument* instrument) { return std::array<int, 2>{track->GetEventUses(instrument), track->GetNoteUses(instrument)}; };
    CMidiTrackEvent* note1 = add(BareNote(++ids), &piano);
    CMidiTrackEvent* control1 = add(std::make_unique<CMidiControlEvent>(++ids, 7, 1), &organ);
    add(BareNote(++ids), &piano);
    add(std::make_unique<CMidiControlEvent>(++ids, 7, 2), &piano);
    // Two notes and one controller on the piano make 3 and 2; the single controller on the organ
    // makes 1 and 0.
    EXPECT_EQ(uses(&piano), (std::array<int, 2>{3, 2}));
    EXPECT_EQ(uses(&organ), (std::array<int, 2>{1, 0}));
    // The last counted instrument goes to no use, then comes back.
    (void)measure->RemoveEvent(control1);
    EXPECT_EQ(uses(&organ), (std::array<int, 2>{0, 0}));
    add(std::make_unique<CMidiControlEvent>(++ids, 7, 3), &organ);
    add(std::make_unique<CMidiControlEvent>(++ids, 7, 4), &organ);
    EXPECT_EQ(uses(&organ), (std::array<int, 2>{2, 0}));
    (void)measure->RemoveEvent(note1);
    EXPECT_EQ(uses(&piano), (std::array<int, 2>{2, 1}));
    add(BareNote(++ids), &organ);
    // Two controllers and one note: the organ has gone from 1 to 0 and up to 3 without mixing with
    // the piano's count.
    EXPECT_EQ(uses(&organ), (std::array<int, 2>{3, 1}));
    measure->RemoveAllEvents();
    EXPECT_EQ(uses(&piano), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(uses(&organ), (std::array<int, 2>{0, 0}));
    add(BareNote(++ids), &piano);
    EXPECT_EQ(uses(&piano), (std::array<int, 2>{1, 1}));
    // The instruments are locals and die before the fixture's document, so the events that point
    // to them have to be gone first.
    measure->RemoveAllEvents();
}

// Marking ----------------------------------------------------------------------------------------

class MarkedTrack : public ::testing::Test {
protected:
    // Lays out five events by id: 1, 2 and 3 at ticks 0, 100 and 479 of the first measure, 4 and 5
    // at absolute ticks 480 and 680 in the second. Events 1 and 4 play on channel 0, 3 and 5 on
    // channel 2, and 2 has no channel.
    void SetUp() override
    {
        channel0.SetChannel(0);
        channel2.SetChannel(2);
        Put(0, std::make_unique<CMidiControlEvent>(1, 7, 100), 0, &channel0);
        Put(0, std::make_unique<CMidiMetaEvent>(2, 0x01), 100, nullptr);
        Put(0, BareNote(3), 479, &channel2);
        Put(1, BareNote(4), 0, &channel0);
        Put(1, std::make_unique<CMidiControlEvent>(5, 10, 64), 200, &channel2);
    }
    void Put(int m, std::unique_ptr<CMidiEvent> event, int position, CMidiInstrument* instrument)
    {
        event->SetPositions(position, position);
        if (instrument) event->SetInstrument(instrument);
        track->GetMeasureByIndex(m)->AddEvent(std::move(event));
    }
    // Overload for meta events, chosen by the exact pointer type. It takes an instrument so that
    // calls look alike, but does not use it.
    void Put(int m, std::unique_ptr<CMidiMetaEvent> event, int position, CMidiInstrument*)
    {
        event->SetPositions(position, position);
        track->GetMeasureByIndex(m)->AddEvent(std::move(event));
    }
    // Walks the track across its measures; null asks for the first event and the walk ends when
    // null comes back.
    std::vector<LONG> Marked() const
    {
        std::vector<LONG> ids;
        for (CMidiTrackEvent* e = track->GetNextEvent(nullptr); e; e = track->GetNextEvent(e))
            if (e->IsMarked()) ids.push_back(e->GetId());
        return ids;
    }

    // Both instruments are declared before the document. Members are destroyed in reverse order,
    // so they outlive the events that refer to them.
    CMidiInstrument channel0{1};
    CMidiInstrument channel2{2};
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
};

TEST_F(MarkedTrack, MarkRangeOnATrack)
{
    // The mask has one bit per channel, so 1 << 2 lets channel 2 through, while event 2 without a
    // channel is marked under any of these masks. Range 0 to 100 includes event 2 at tick 100, but
    // 0 to 480 leaves out event 4 at 480, because its measure starts where the range ends.
    struct {
        const char* name;
        int start, end, mask;
        std::vector<LONG> marked;
    } cases[] = {
        {"open range", -1, -1, 0xFFFF, {1, 2, 3, 4, 5}},
        {"mask 0 marks only non-channel events", -1, -1, 0, {2}},
        {"channel 2 only", -1, -1, 1 << 2, {2, 3, 5}},
        {"end inclusive", 0, 100, 0xFFFF, {1, 2}},
        {"a measure starting at the end is not visited", 0, 480, 0xFFFF, {1, 2, 3}},
        {"a start at a measure's end skips it", 480, -1, 0xFFFF, {4, 5}},
        {"a start at or past the part's end marks all", 960, 2000, 0xFFFF, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        // Marks and ranges stay until they are removed, so without this a row would also show the
        // marks of the row before.
        doc.song.UnmarkAll(true);
        track->MarkRange(c.start, c.end, c.mask);
        EXPECT_EQ(Marked(), c.marked) << c.name;
        EXPECT_TRUE(track->IsMarked()) << c.name;
    }
    doc.song.UnmarkAll(true);
    // Unmarking also resets the stored range to -1, the value for an open end, on the track and on
    // its measures.
    EXPECT_EQ(track->GetRangeStart(), -1);
    EXPECT_EQ(track->GetFirstMeasure()->GetRangeEnd(), -1);
    EXPECT_FALSE(part->HasMarked());
}

TEST_F(MarkedTrack, MeasureRangeAndSongRange)
{
    CMidiMeasure* first = track->GetFirstMeasure();
    first->MarkRange(480, 500, 0xFFFF);  // a start at the system's length marks the whole measure
    EXPECT_EQ(Marked(), (std::vector<LONG>{1, 2, 3}));
    EXPECT_EQ(first->GetRangeStart(), -1);
    doc.song.UnmarkAll(true);
    // 450 to 520 cuts across the bar line: events 3 (479) and 4 (480) lie inside, event 5 (680)
    // does not.
    doc.song.MarkRange(450, 520, 0xFFFF);
    EXPECT_EQ(Marked(), (std::vector<LONG>{3, 4}));
    EXPECT_EQ(part->GetRangeStart(), 450);
    // Track 0 counts as marked by a song range even though the fixture put no event into it.
    EXPECT_TRUE(part->GetTrack(0)->IsMarked());
}

TEST_F(MarkedTrack, SelectAndCommit)
{
    // With false the events are selected but the part, track and measure that hold them do not
    // become selected themselves.
    part->SelectAll(false);
    EXPECT_FALSE(part->IsSelected());
    EXPECT_FALSE(track->IsSelected());
    EXPECT_FALSE(track->GetFirstMeasure()->IsSelected());
    for (CMidiTrackEvent* e = track->GetNextEvent(nullptr); e; e = track->GetNextEvent(e)) EXPECT_TRUE(e->IsSelected());
    part->DeselectAll(true);
    EXPECT_FALSE(track->GetFirstMeasure()->GetEvent(0)->IsSelected());

    CMidiTrackEvent* event = track->GetFirstMeasure()->GetEvent(0);
    event->Mark();
    // Committing copies the current mark and returns it. The mark itself stays, and committing an
    // unmarked event takes the committed state away again.
    EXPECT_TRUE(event->CommitMark());
    EXPECT_TRUE(event->IsMarked());
    event->Unmark();
    EXPECT_FALSE(event->CommitMark());
    EXPECT_FALSE(event->IsCommitted());

    track->GetMeasureByIndex(1)->GetEvent(1)->SetCommitted(true);
    // The start value -1 is no valid track index, so the checks below show that both results were
    // really written.
    int first = -1, last = -1;
    EXPECT_TRUE(part->GetSystemByIndex(1)->GetCommittedTrackRange(&first, &last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    // Event 0 of this system was committed and then cleared above, so no committed track is left;
    // the call also works without places for the result.
    EXPECT_FALSE(part->GetSystemByIndex(0)->GetCommittedTrackRange());
}

// Update queue -----------------------------------------------------------------------------------

class RecordingConversion : public IMidiConversion {
public:
    bool BuildMidiFromScore(CMidi&, CScore&) override { return true; }
    // Stands in for the real rebuild and just notes which measure was asked for, so a test can
    // check number and order of the calls.
    void RegenerateMeasure(CMidiMeasure& measure) override { rebuilt.push_back(&measure); }
    std::vector<CMidiMeasure*> rebuilt;
};

class QueuedPart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The song is given the address of the fixture's conversion, which is declared before the
        // document and so outlives it, as the score partners do.
        doc.song.SetConversion(&conversion);
        // Score partners so that the measures are rebuilt from the score.
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (int s = 0; s < part->GetSystemCount(); ++s) {
                partners.push_back(std::make_unique<CScoreSyncObject>());
                At(s, t)->SetScoreObject(partners.back().get());
            }
    }
    // Takes the system first and the track second. AddPart(2, 4) gives systems 0 to 3 and tracks 0
    // to 2.
    CMidiMeasure* At(int system, int track) const { return part->GetSystemByIndex(system)->GetTrackMeasureAt(track); }

    std::vector<std::unique_ptr<CScoreSyncObject>> partners;
    RecordingConversion conversion;
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(2, 4);
};

TEST_F(QueuedPart, QueueKeepsEachMeasureOnceInSystemThenDescendingTrackOrder)
{
    CMidiMeasureUpdateQueue& queue = part->GetUpdateQueue();
    // Three invalidations of the same measure must leave one entry, so that a flush rebuilds it
    // once.
    for (int i = 0; i < 3; ++i) At(1, 1)->Invalidate(false);
    EXPECT_EQ(queue.GetQueued().size(), 1u);
    EXPECT_EQ(queue.GetPending().size(), 1u);
    At(3, 1)->Invalidate(false);
    At(3, 2)->Invalidate(false);
    At(1, 2)->Invalidate(false);
    // The measures were queued as 1/1, 3/1, 3/2, 1/2 (system/track). Sorting gives system 1 before
    // 3 and, inside a system, track 2 before 1.
    EXPECT_EQ(queue.GetQueued(), (std::vector<CMidiMeasure*>{At(1, 2), At(1, 1), At(3, 2), At(3, 1)}));
    // A removed measure must leave both the queue and the pending list, or the flush would rebuild
    // a measure that is no longer in the track.
    part->GetTrack(2)->RemoveMeasure(At(3, 2), false, true);
    EXPECT_FALSE(queue.IsQueued(At(3, 2)));
    EXPECT_EQ(queue.GetQueued().size(), 3u);
    EXPECT_EQ(queue.GetPending().size(), 3u);

    part->FlushUpdates(false);
    // The master measures of systems 1 and 3 join; each measure is rebuilt once, in queue order.
    EXPECT_EQ(conversion.rebuilt, (std::vector<CMidiMeasure*>{At(1, 2), At(1, 1), At(1, 0), At(3, 1), At(3, 0)}));
    EXPECT_TRUE(queue.GetQueued().empty());
    EXPECT_TRUE(queue.GetPending().empty());
}

TEST(MidiUpdateQueue, AnEmptyFlushLeavesTheDefaultTempoAlone)
{
    CMidi song;  // no document: no default tempo until something asks for it
    CMidiPart* part = song.CreatePart(0);
    part->AppendSystem(true);
    // Nothing is queued yet, so this flush must return without asking for a tempo, which would
    // create the default one as a side effect.
    part->FlushUpdates(true);
    EXPECT_EQ(song.GetDefaultTempo(), nullptr);
    // One queued measure is enough to make the next flush do real work, and that creates the
    // default tempo.
    part->GetFirstTrack()->GetFirstMeasure()->Invalidate(false);
    part->FlushUpdates(true);
    EXPECT_NE(song.GetDefaultTempo(), nullptr);
}

TEST(MidiOrdering, MeasuresOfOneSystemQueueByDescendingTrack)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(3, 2);
    CMidiSystem* first = part->GetSystemByIndex(0);
    EXPECT_TRUE(MeasurePrecedes(first->GetTrackMeasureAt(3), first->GetTrackMeasureAt(2)));
    EXPECT_FALSE(MeasurePrecedes(first->GetTrackMeasureAt(1), first->GetTrackMeasureAt(2)));
    // The system decides before the track: track 1 of the first system goes before track 3 of the
    // second, although inside one system the higher track goes first.
    EXPECT_TRUE(MeasurePrecedes(first->GetTrackMeasureAt(1), part->GetSystemByIndex(1)->GetTrackMeasureAt(3)));
    EXPECT_STREQ(GetStatusName(0x90).GetString(), "Note On");
    EXPECT_STREQ(GetStatusName(0xF7).GetString(), "System Exclusive");
    // A number below 0x80 is no MIDI status byte and gets an empty name.
    EXPECT_TRUE(GetStatusName(0x42).IsEmpty());
}

}  // namespace

}  // namespace midi_event_list_test
