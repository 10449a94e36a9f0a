/*
 * Checks the channel events from their bytes up to their editing: reading and writing data, coarse
 * and fine controller parts, short messages, undoable edits, copies, owners and the columns of the
 * event list. The first tests use loose events without an instrument, where the channel bits of
 * the status stay 0. The later ones share a fixture with a document, a track and an instrument on
 * channel 3, and send edits through the document's transaction. After an undo or redo that
 * re-creates an event, they look it up again by its id.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"

#include <gtest/gtest.h>

#include <functional>

namespace midi_channel_events_test {

using namespace midi_test;

namespace {

// Returns the event's bytes with the status byte in front. It uses EXPECT because gtest's ASSERT
// macros need a function returning void.
std::vector<BYTE> Written(const CMidiTrackEvent& event)
{
    CMidiByteBuffer out;
    EXPECT_TRUE(event.WriteBytes(out, 0));
    return out.GetBytes();
}

TEST(MidiChannelEventBytes, ReadWriteAndShortData)
{
    // The input holds data bytes only, as the status has already chosen the class. Values above
    // 127 are treated differently by class: a key of 0xC8 is written as the limit 0x7F, while a
    // program of 0xC8 loses its top bit and becomes 0x48.
    struct Case {
        int status;
        std::vector<BYTE> input;
        bool ok;
        size_t consumed;
        std::vector<BYTE> written;  // after a successful read, without instrument
    } cases[] = {
        {0xB0, {7, 100}, true, 2, {0xB0, 7, 100}},
        {0xB0, {64, 127, 5}, true, 2, {0xB0, 64, 127}},
        {0xB0, {1, 0xFF}, true, 2, {0xB0, 1, 0x7F}},
        {0xB0, {7}, false, 0, {}},
        {0xD0, {0x55}, true, 1, {0xD0, 0x55}},
        {0xD0, {}, false, 0, {}},
        {0xA0, {0x3C, 0x40}, true, 2, {0xA0, 0x3C, 0x40}},
        {0xA0, {0xC8, 0x40}, true, 2, {0xA0, 0x7F, 0x40}},
        {0xA0, {0x3C}, false, 0, {}},
        {0xE0, {0x00, 0x40}, true, 2, {0xE0, 0x00, 0x40}},
        {0xE0, {0x7F, 0x7F}, true, 2, {0xE0, 0x7F, 0x7F}},
        {0xE0, {0x10}, false, 0, {}},
        {0xC0, {0xC8}, true, 1, {0xC0, 0x48}},
        {0xC0, {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(1, c.status, 0);
        ASSERT_NE(event, nullptr) << std::hex << c.status;
        CMidiByteBuffer in(c.input);
        EXPECT_EQ(event->ReadBytes(in), c.ok) << std::hex << c.status << " " << c.input.size();
        // A read that lacks a byte must leave the cursor at 0, even if the first of two data bytes
        // was there.
        EXPECT_EQ(in.GetReadPosition(), c.consumed) << std::hex << c.status;
        if (c.ok) {
            EXPECT_EQ(Written(*event), c.written) << std::hex << c.status;
        }
    }
}

TEST(MidiChannelEventBytes, ControllerValuesKeepTheirWidth)
{
    CMidiControlEvent volume(1);
    CMidiByteBuffer v({7, 100});
    ASSERT_TRUE(volume.ReadBytes(v));
    // Controller 7 has a fine part, so the byte read becomes the upper seven bits: 100 << 7 is
    // 12800.
    EXPECT_EQ(volume.GetValue(), 12800);
    EXPECT_EQ(volume.GetMsb(), 100);
    EXPECT_EQ((volume.GetShortMessage(1) >> 16) & 0xFF, 100u);
    // Message 2 addresses controller 7 + 32 = 39 with the fine value 0, and an index outside the
    // messages gives 0.
    EXPECT_EQ(volume.GetShortMessage(2), 0xB0u | (39u << 8)) << "fine message of the partner 32 above";
    EXPECT_EQ(volume.GetShortMessage(-1), 0u);

    CMidiControlEvent damper(2);
    CMidiByteBuffer d({64, 127});
    ASSERT_TRUE(damper.ReadBytes(d));
    // Controller 64 has no fine part, so its byte is the value itself and is not shifted.
    EXPECT_EQ(damper.GetValue(), 127);
    EXPECT_TRUE(damper.Is7Bit());

    // A new event has controller -1 until one is read or set; the name lookup treats that like
    // controller 0.
    CMidiControlEvent unset(3);
    EXPECT_EQ(unset.GetController(), -1);
    EXPECT_TRUE(unset.Is7Bit());
    EXPECT_EQ(GetControllerName(unset.GetController()), "@ Bank");
}

// A coarse controller with a fine part sends and writes its fine message behind the coarse one
// (a bank select's controller 32 with its controller 0); without one, and for the others, one.
TEST(MidiChannelEventBytes, AFinePartGoesBehindTheCoarseMessage)
{
    // Values are written as coarse << 7 | fine. In the seven-byte results, the 0 between the two
    // messages is the delta time of the second. A fine part of 0 is left out, so 3 << 7 gives a
    // single message.
    const struct {
        int controller, value;
        std::vector<BYTE> written;
    } cases[] = {
        {0, 3 << 7 | 4, {0xB0, 0, 3, 0, 0xB0, 32, 4}},
        {0, 3 << 7, {0xB0, 0, 3}},
        {7, 100 << 7 | 1, {0xB0, 7, 100, 0, 0xB0, 39, 1}},
        {32, 4, {0xB0, 32, 4}},
        {64, 127, {0xB0, 64, 127}},
    };
    for (const auto& c : cases) {
        const CMidiControlEvent control(1, c.controller, c.value);
        // One message takes three bytes and a pair takes seven, so the length of the expected
        // bytes tells the count.
        EXPECT_EQ(control.GetMessageCount(), c.written.size() > 3 ? 2 : 1) << c.controller;
        EXPECT_EQ(Written(control), c.written) << c.controller;
    }
}

TEST(MidiChannelEventBytes, CoarseAndFinePartsOfAController)
{
    // For controller 1, 0x1234 keeps its coarse bits 0x1200 and takes 5 as the fine part, giving
    // 0x1205 with MSB 0x24. Setting the MSB to 0x85 keeps seven bits and clears the fine part. A
    // controller of seven bits returns its whole value as MSB: setting an MSB on 71 leaves 0, and
    // setting the LSB on 40 sets the value.
    struct Case {
        int controller, value;
        std::function<void(CMidiControlEvent&)> edit;
        int expected, msb;
    } cases[] = {
        {1, 0x1234, [](CMidiControlEvent& e) { e.SetLsb(5); }, (0x1234 & 0x3F80) | 5, 0x24},
        {1, 0x1234, [](CMidiControlEvent& e) { e.SetMsb(0x85); }, 0x05 << 7, 0x05},
        {1, 0x7FFF, [](CMidiControlEvent& e) { e.SetValue(0x7FFF); }, 0x3FFF, 0x7F},
        {71, 0, [](CMidiControlEvent& e) { e.SetValue(0x1FF); }, 0x7F, 0x7F},
        {71, 9, [](CMidiControlEvent& e) { e.SetMsb(50); }, 0, 0},
        {40, 0, [](CMidiControlEvent& e) { e.SetLsb(0x85); }, 5, 5},
    };
    for (const Case& c : cases) {
        CMidiControlEvent event(1, c.controller, c.value);
        c.edit(event);
        EXPECT_EQ(event.GetValue(), c.expected) << c.controller;
        EXPECT_EQ(event.GetMsb(), c.msb) << c.controller;
    }
}

TEST(MidiChannelEventBytes, PitchBendAndProgramData)
{
    // The bend is stored around a centre of 0x2000 and sent low seven bits first: 0 gives 0x00
    // 0x40, -8192 gives two zero bytes and 8191 gives 0x7F 0x7F.
    const std::pair<int, DWORD> bends[] = {{0, 0x00u | (0x40u << 8)}, {-8192, 0}, {8191, 0x7Fu | (0x7Fu << 8)}};
    for (const auto& [value, data] : bends) {
        CMidiPitchBend bend(1);
        bend.SetValue(value);
        EXPECT_EQ(bend.GetShortMessage(1), 0xE0u | (data << 8)) << value;
        CMidiByteBuffer back(Written(bend));
        // ReadBytes expects data bytes only, so the written status byte has to be consumed first.
        BYTE status = 0;
        ASSERT_TRUE(back.ReadByte(status));
        CMidiPitchBend read(2);
        ASSERT_TRUE(read.ReadBytes(back));
        EXPECT_EQ(read.GetValue(), value);
    }

    // A stored program of 200 stays (files round-trip) but never leaves as a status byte.
    CMidiProgramChange program(1);
    CMidiByteBuffer in({200});
    ASSERT_TRUE(program.ReadBytes(in));
    EXPECT_EQ(program.GetProgram(), 200);
    // The message keeps the low seven bits: 200 & 0x7F is 0x48.
    EXPECT_EQ(program.GetShortMessage(1), 0xC0u | (0x48u << 8));
}

// Gives each test a fresh document with one instrument. The members depend on each other in
// declaration order, from the document to its part, track and first measure.
class ChannelEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events that use this instrument therefore write status bytes ending in 3, such as 0xB3
        // for a controller.
        piano->SetChannel(3);
        piano->SetPort(1);
    }
    void Undo() { ASSERT_TRUE(doc.history.Undo()); }
    void Redo() { ASSERT_TRUE(doc.history.Redo()); }
    // Searches the measures by id, because an event brought back by undo or redo is a new object
    // and an older pointer to it must not be used. Returns null when the event is in no measure.
    CMidiTrackEvent* Find(LONG id) const
    {
        for (int m = 0; m < track->GetMeasureCount(); ++m)
            if (CMidiTrackEvent* event = track->GetMeasureByIndex(m)->FindEventById(id)) return event;
        return nullptr;
    }
    template <class Event>
    Event* FindAs(LONG id) const
    {
        return dynamic_cast<Event*>(Find(id));
    }

    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* first = track->GetFirstMeasure();
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
};

TEST_F(ChannelEvents, KeyPressureWritesTheTransposedKey)
{
    piano->SetTransposition(12);
    // The arguments are position 10, pressure 33 and key 120, while the bytes carry the key before
    // the pressure. Written out, 120 + 12 = 132 is held at 127; the short message keeps the
    // untransposed 120.
    CMidiKeyPressure* event = InsertKeyPressureEvent(doc.transaction, first, piano, 10, 33, 120);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetKey(), 120);
    EXPECT_EQ(Written(*event), (std::vector<BYTE>{0xA3, 127, 33}));
    EXPECT_EQ(event->GetShortMessage(1), 0x01000000u | 0xA3u | (120u << 8) | (33u << 16)) << "the engine transposes itself";
}

// Inserting each class creates it with instrument and values in one step; undo takes it away, redo
// brings it back whole.
TEST_F(ChannelEvents, InsertedEventsComeAndGo)
{
    struct Case {
        const char* name;
        std::function<CMidiEvent*()> insert;
        std::function<std::vector<BYTE>(CMidiEvent*)> values;
        std::vector<BYTE> expected;
    } cases[] = {
        {"pressure", [&] { return InsertChannelPressureEvent(doc.transaction, first, piano, 10, 70); }, [](CMidiEvent* e) { return Written(*e); },
         {0xD3, 70}},
        {"key", [&] { return InsertKeyPressureEvent(doc.transaction, first, piano, 10, 71, 60); }, [](CMidiEvent* e) { return Written(*e); },
         {0xA3, 60, 71}},
        {"control", [&] { return InsertControlChangeEvent(doc.transaction, first, piano, 10, 7, 100 << 7); },
         [](CMidiEvent* e) { return Written(*e); }, {0xB3, 7, 100}},
        {"bend", [&] { return InsertPitchBendEvent(doc.transaction, first, piano, 10, -8192); }, [](CMidiEvent* e) { return Written(*e); },
         {0xE3, 0, 0}},
    };
    for (const Case& c : cases) {
        // The count is taken before the insertion, so that undo can be shown to give back the
        // event's use of the instrument.
        const int uses = piano->GetUseCount();
        CMidiEvent* event = c.insert();
        ASSERT_NE(event, nullptr) << c.name;
        // The id is noted now because the event may be gone after the undo, while its id finds the
        // one that redo creates.
        const LONG id = event->GetId();
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44181u) << c.name;
        EXPECT_EQ(event->GetInstrument(), piano) << c.name;
        EXPECT_EQ(event->GetPlayedPosition(), 10) << c.name;
        EXPECT_EQ(c.values(event), c.expected) << c.name;
        Undo();
        EXPECT_EQ(Find(id), nullptr) << c.name;
        EXPECT_EQ(piano->GetUseCount(), uses) << c.name;
        Redo();
        auto* back = dynamic_cast<CMidiEvent*>(Find(id));
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(c.values(back), c.expected) << c.name;
    }
}

// Deleting a free event of each class records its values first, so undo restores them on the
// re-created event.
TEST_F(ChannelEvents, DeletedFreeEventsComeBackWithTheirValues)
{
    // Covers both widths of controller: 0x1234 on controller 1 has the fine part 0x34, so its
    // bytes hold two messages and both must return after the undo.
    std::vector<CMidiEvent*> events = {
        InsertChannelPressureEvent(doc.transaction, first, piano, 10, 70),
        InsertKeyPressureEvent(doc.transaction, first, piano, 20, 71, 61),
        InsertControlChangeEvent(doc.transaction, first, piano, 30, 1, 0x1234),
        InsertControlChangeEvent(doc.transaction, first, piano, 35, 64, 127),
        InsertPitchBendEvent(doc.transaction, first, piano, 40, 4000),
        InsertProgramChangeEvent(doc.transaction, first, piano, 50, false, 0),
    };
    // The program change was inserted unlinked, so its change to 19 must stay in the event and
    // leave the instrument at 42, which is checked at the end.
    piano->SetProgram(42);
    auto* program = static_cast<CMidiProgramChange*>(events.back());
    program->ChangeProgram(doc.transaction, 19);
    for (CMidiEvent* event : events) {
        ASSERT_NE(event, nullptr);
        const LONG id = event->GetId();
        const int position = event->GetPlayedPosition();
        // Everything to compare is copied before the deletion, since `event` must not be read
        // after it.
        const std::vector<BYTE> bytes = Written(*event);
        const int count = first->GetEventCount();
        event->Delete(doc.transaction);
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44182u);
        EXPECT_EQ(Find(id), nullptr) << bytes[0];
        EXPECT_EQ(first->GetEventCount(), count - 1);
        Undo();
        auto* back = dynamic_cast<CMidiEvent*>(Find(id));
        ASSERT_NE(back, nullptr) << bytes[0];
        EXPECT_EQ(back->GetInstrument(), piano);
        EXPECT_EQ(back->GetPlayedPosition(), position);
        EXPECT_EQ(Written(*back), bytes) << bytes[0];
        Redo();
        EXPECT_EQ(Find(id), nullptr);
        // Brings the event back once more, so the next one is deleted from a full measure again.
        Undo();
    }
    EXPECT_EQ(piano->GetProgram(), 42) << "an unlinked change leaves the instrument alone";
}

TEST_F(ChannelEvents, ChangesAreUndoable)
{
    CMidiControlEvent* control = InsertControlChangeEvent(doc.transaction, first, piano, 0, 1, 0);
    CMidiChannelPressure* pressure = InsertChannelPressureEvent(doc.transaction, first, piano, 0, 5);
    CMidiKeyPressure* key = InsertKeyPressureEvent(doc.transaction, first, piano, 0, 5, 60);
    CMidiPitchBend* bend = InsertPitchBendEvent(doc.transaction, first, piano, 0, 0);
    ASSERT_TRUE(control && pressure && key && bend);

    // The cases build on each other and cannot be reordered: each control case starts from what
    // the one before left, such as 0x3FFF before the change to controller 7. The final redo of
    // each round leaves the new value in place. Too large values are held at the limit, so 0x3FFF
    // on controller 71 gives 0x7F and key 200 gives 127.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<int()> read;
        int before, after;
    } cases[] = {
        {"14 bits on 1", [&] { control->ChangeValue(doc.transaction, 1, 0x7FFF); }, [&] { return control->GetValue(); }, 0, 0x3FFF},
        {"14 bits on 7", [&] { control->ChangeValue(doc.transaction, 7, 12800); }, [&] { return control->GetValue(); }, 0x3FFF, 12800},
        {"7 bits on 71", [&] { control->ChangeValue(doc.transaction, 71, 0x3FFF); }, [&] { return control->GetValue(); }, 12800, 0x7F},
        {"controller", [&] { control->ChangeValue(doc.transaction, 10, 64); }, [&] { return control->GetController(); }, 71, 10},
        {"pressure", [&] { pressure->ChangePressure(doc.transaction, 99); }, [&] { return pressure->GetPressure(); }, 5, 99},
        {"key", [&] { key->ChangeKey(doc.transaction, 200); }, [&] { return key->GetKey(); }, 60, 127},
        {"bend", [&] { bend->ChangeValue(doc.transaction, 8191); }, [&] { return bend->GetValue(); }, 0, 8191},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.read(), c.before) << c.name;
        c.change();
        EXPECT_EQ(c.read(), c.after) << c.name;
        Undo();
        EXPECT_EQ(c.read(), c.before) << c.name;
        Redo();
        EXPECT_EQ(c.read(), c.after) << c.name;
    }
    // The kind of a control event is its controller number, here 10 from the last control case.
    EXPECT_EQ(control->GetKind(), 10);
}

TEST_F(ChannelEvents, LinkedProgramChangeFollowsItsInstrument)
{
    piano->SetProgram(24);
    CMidiProgramChange* change = InsertProgramChangeEvent(doc.transaction, first, piano, 0, true, 99);
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->IsLinkedToInstrument());
    EXPECT_EQ(change->GetProgram(), 24) << "the program argument is the score element's";
    EXPECT_EQ(change->GetChannel(), 3);

    // A linked event has no program of its own to change: the edit goes to the instrument, both
    // report 30, and undo sets the instrument back to 24.
    change->ChangeProgram(doc.transaction, 30);
    EXPECT_EQ(piano->GetProgram(), 30);
    EXPECT_EQ(change->GetProgram(), 30);
    Undo();
    EXPECT_EQ(piano->GetProgram(), 24);

    // A linked change in a MIDI-only track is deleted like any other and comes back linked.
    const LONG id = change->GetId();
    change->Delete(doc.transaction);
    EXPECT_EQ(Find(id), nullptr);
    Undo();
    // Deletion and undo made a new object, so the link has to be checked on the one found by id.
    auto* back = FindAs<CMidiProgramChange>(id);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsLinkedToInstrument());
    EXPECT_EQ(piano->GetProgram(), 24);

    // A copy is unlinked with the program it showed.
    std::unique_ptr<CMidiProgramChange> clone = back->Clone();
    EXPECT_FALSE(clone->IsLinkedToInstrument());
    EXPECT_EQ(clone->GetProgram(), 24);
    // Unlike an inserted copy, a clone keeps the id of its source, and it also keeps the
    // instrument.
    EXPECT_EQ(clone->GetId(), id);
    EXPECT_EQ(clone->GetInstrument(), piano);
}

TEST_F(ChannelEvents, ClonesAndInsertedCopiesKeepTheValues)
{
    CMidiControlEvent* control = InsertControlChangeEvent(doc.transaction, first, piano, 30, 1, 0x1234);
    CMidiKeyPressure* key = InsertKeyPressureEvent(doc.transaction, first, piano, 20, 71, 61);
    CMidiPitchBend* bend = InsertPitchBendEvent(doc.transaction, first, piano, 40, -77);
    ASSERT_TRUE(control && key && bend);
    for (CMidiEvent* event : std::vector<CMidiEvent*>{control, key, bend}) {
        // The copy goes to the second measure at position 5 and gets an id of its own, but writes
        // the same bytes, status included, so it is on the same channel.
        CMidiTrackEvent* copy = event->InsertCopy(doc.transaction, track->GetMeasureByIndex(1), 5);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetId(), event->GetId());
        EXPECT_EQ(copy->GetMeasure(), track->GetMeasureByIndex(1));
        EXPECT_EQ(copy->GetPlayedPosition(), 5);
        EXPECT_EQ(Written(*copy), Written(*event));
    }
    // A clone keeps id, value and position but belongs to no measure, so the caller owns it until
    // it is placed.
    std::unique_ptr<CMidiControlEvent> clone = control->Clone();
    EXPECT_EQ(clone->GetId(), control->GetId());
    EXPECT_EQ(clone->GetValue(), 0x1234);
    EXPECT_EQ(clone->GetPlayedPosition(), 30);
    EXPECT_EQ(clone->GetMeasure(), nullptr);
    EXPECT_EQ(key->Clone()->GetKey(), 61);
    EXPECT_EQ(bend->Clone()->GetValue(), -77);
}

// A controller element of the score that owns events: it takes their value edits and gives their
// voice.
class PedalPoints : public IControlChange {
public:
    // The voice 2 differs from the instrument's channel 3, so a test can tell which of them an
    // event reports.
    int GetControlCount() const override { return 1; }
    int GetControlVoice(int) const override { return 2; }
    int GetControlNumber(int) const override { return 64; }
    int GetControlValue(int) const override { return value; }
    // Records the index and value and leaves the event untouched, which lets a test see that the
    // edit arrived here and nowhere else.
    void ChangeControlValue(COperationTransaction*, int i, int v) override
    {
        index = i;
        value = v;
    }
    int GetControlTime(int) const override { return 0; }
    void FollowEventMove(COperationTransaction*, CMidiMeasure*, int, int) override {}
    int value = 0;
    // Starts at -1 so that a recorded index of 0 proves the call was made.
    int index = -1;
};

TEST_F(ChannelEvents, OwnedControllerHandsItsEditsToTheOwner)
{
    PedalPoints pedal;
    // Added straight to the measure without the transaction, so the history starts empty and the
    // later check that nothing can be undone has meaning.
    auto* event = static_cast<CMidiControlEvent*>(first->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 64, 0)));
    event->SetInstrument(piano);
    // Setting the owner also registers the event with it, under the index that later comes back in
    // ChangeControlValue.
    event->SetOwnerChunk(&pedal, 0);
    EXPECT_EQ(pedal.GetEventCount(), 1);
    // With an owner, the channel is the owner's voice 2 and not the instrument's 3.
    EXPECT_EQ(event->GetChannel(), 2);
    event->ChangeValue(doc.transaction, 64, 127);
    EXPECT_EQ(pedal.value, 127);
    EXPECT_EQ(pedal.index, 0);
    EXPECT_EQ(event->GetValue(), 0) << "the owner regenerates the event";
    EXPECT_FALSE(doc.history.CanUndo());

    PedalPoints other;
    // Changing the owner takes the event off the old owner's list as well as adding it to the new
    // one.
    event->SetOwnerChunk(&other, 3);
    EXPECT_EQ(pedal.GetEventCount(), 0);
    EXPECT_EQ(other.GetEventCount(), 1);
    EXPECT_EQ(event->GetOwnerIndex(), 3);
    event->DetachFromMeasure();
    EXPECT_EQ(other.GetEventCount(), 0) << "a deleted event leaves its owner";
}

TEST(MidiControllerNames, NamesAsListed)
{
    // Numbers outside the range take the name of the nearest end: -5 is named like 0 and 300 like
    // 127.
    const std::pair<int, const char*> cases[] = {
        {0, "@ Bank"},          {1, "@ Modulation"},     {3, "@ Undefined"},         {7, "@ Volume"},
        {31, "@ Undefined"},    {32, "@ Bank LSB"},       {51, "@ General 4 LSB"},     {63, "@ Undefined"},
        {64, "@ Damper pedal"}, {70, "@ Ctrl1 (Variation)"}, {84, "@ Portamento Ctrl"}, {90, "@ Undefined"},
        {101, "@ Pegistered MSB"}, {119, "@ Undefined"}, {120, "~ All Sound Off"},     {121, "~ Reset All Contr."},
        {127, "~ Poly Mode On"}, {-5, "@ Bank"},         {300, "~ Poly Mode On"},
    };
    for (const auto& [controller, name] : cases) EXPECT_EQ(GetControllerName(controller), name) << controller;
    // The sampled names could miss a gap or a shift elsewhere in the table, so the undefined
    // entries are counted over the whole range too.
    int undefined = 0;
    for (int c = 0; c < 128; ++c) {
        const CString name = GetControllerName(c);
        EXPECT_FALSE(name.IsEmpty()) << c;
        undefined += name == "@ Undefined";
    }
    EXPECT_EQ(undefined, 56);
}

}  // namespace

namespace {

TEST(MidiChannelEventColumns, ControllerColumns)
{
    CMidiControlEvent volume(1);
    CMidiByteBuffer v({7, 100});
    ASSERT_TRUE(volume.ReadBytes(v));
    CMidiControlEvent damper(2);
    CMidiByteBuffer d({64, 127});
    ASSERT_TRUE(damper.ReadBytes(d));
    CMidiControlEvent unset(3);
    // A controller with a fine part shows MSB and LSB in columns 5 and 6, making seven columns.
    // The others show one Value column, and asking them for column 6 gives an empty text.
    struct Case {
        const CMidiControlEvent* event;
        int columns;
        const char* name;
        const char* header5;
        const char* text5;
        const char* text6;
    } cases[] = {
        {&volume, 7, "@ Volume", "MSB", "100", "0"},
        {&damper, 6, "@ Damper pedal", "Value", "127", ""},
        {&unset, 6, "@ Bank", "Value", "0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->GetColumnCount(), c.columns) << c.name;
        EXPECT_EQ(c.event->GetColumnText(0, 0), c.name);
        EXPECT_EQ(c.event->GetColumnHeader(5), c.header5) << c.name;
        EXPECT_EQ(c.event->GetColumnText(5, 0), c.text5) << c.name;
        EXPECT_EQ(c.event->GetColumnText(6, 0), c.text6) << c.name;
        // Channels are shown one higher than they are stored.
        EXPECT_EQ(c.event->GetColumnText(1, 0), "0") << "no instrument: channel -1 shows 0";
    }
    EXPECT_EQ(volume.GetColumnHeader(6), "LSB");
    EXPECT_EQ(volume.GetColumnHeader(2), "Time");
}

}  // namespace

// Value columns edit through their editors as one labelled action; the fine part of controller 1
// keeps the coarse part.
TEST_F(ChannelEvents, EditedColumnsApply)
{
    CMidiControlEvent* control = InsertControlChangeEvent(doc.transaction, first, piano, 0, 1, 0x1234);
    CMidiChannelPressure* pressure = InsertChannelPressureEvent(doc.transaction, first, piano, 0, 5);
    CMidiKeyPressure* key = InsertKeyPressureEvent(doc.transaction, first, piano, 0, 5, 60);
    CMidiPitchBend* bend = InsertPitchBendEvent(doc.transaction, first, piano, 0, 0);
    ASSERT_TRUE(control && pressure && key && bend);
    // The order matters for the two control cases: the first sets the fine part to 5, and the
    // second expects that 5 under its new coarse part 3. Input out of range is held at the limit,
    // so pressure 200 becomes 127 and bend -9000 becomes -8192. Channel text counts from 1, so
    // "17" would be 16 and is held at 15.
    struct Case {
        CMidiEvent* event;
        int column;
        const char* input;
        UINT label;
        std::function<int()> read;
        int expected;
    } cases[] = {
        {control, 6, "5", 44147, [&] { return control->GetValue(); }, (0x1234 & 0x3F80) | 5},
        {control, 5, "3", 44147, [&] { return control->GetValue(); }, (3 << 7) | 5},
        {pressure, 5, "200", 44145, [&] { return pressure->GetPressure(); }, 127},
        {key, 4, "72", 44146, [&] { return key->GetKey(); }, 72},
        {bend, 5, "-9000", 44148, [&] { return bend->GetValue(); }, -8192},
        {bend, 1, "17", 44140, [&] { return bend->GetChannel(); }, 15},
        {bend, 2, "1:1:25", 44152, [&] { return bend->GetAbsoluteTime(); }, 25},
    };
    for (const Case& c : cases) {
        // An edit takes three steps: the event makes the editor for a column, Parse puts the text
        // into it, and Apply changes the event through the transaction under the label of that
        // kind of edit.
        std::unique_ptr<CMidiParam> param = c.event->CreateParam(c.column);
        ASSERT_NE(param, nullptr) << c.input;
        ASSERT_TRUE(param->Parse(c.input));
        EXPECT_TRUE(param->Apply(doc.transaction)) << c.input;
        EXPECT_EQ(doc.history.GetUndoLabelId(), c.label) << c.input;
        EXPECT_EQ(c.read(), c.expected) << c.input;
    }
    // The channel editor keeps 0..15; a plain number given to the apply wraps at 16.
    const CMidiNumericParam wrapped(MIDI_COLUMN_CHANNEL, bend, 17);
    EXPECT_TRUE(bend->ApplyParam(doc.transaction, wrapped));
    // This path takes the stored number directly: 17 modulo 16 is 1.
    EXPECT_EQ(bend->GetChannel(), 1);
    EXPECT_EQ(key->GetColumnText(4, 0), FormatPitchName(72));
    // The pressure event still shows channel 3 as "4", so editing the bend's channel did not move
    // the other events of the same instrument.
    EXPECT_EQ(pressure->GetColumnText(1, 0), "4");
    // Null tells the caller that this column cannot be edited.
    EXPECT_EQ(pressure->CreateParam(3), nullptr);

    // A detached event takes no time edit.
    CMidiPitchBend loose(77);
    // The editor is built by hand here, because CreateParam returns null for the time column of an
    // event outside a measure.
    CMidiTimeParam time(MIDI_COLUMN_TIME, &loose);
    time.SetValue(40);
    EXPECT_FALSE(time.Apply(doc.transaction));
    EXPECT_EQ(loose.CreateParam(MIDI_COLUMN_TIME), nullptr);
}

// A program change shows its instrument's program by name, and none for percussion or without
// an instrument; its editor lists the names.
TEST_F(ChannelEvents, ProgramChangeNamesItsProgram)
{
    piano->SetProgram(40);
    CMidiProgramChange* change = InsertProgramChangeEvent(doc.transaction, first, piano, 0, true, 0);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetColumnText(5, 0), "Violin");
    std::unique_ptr<CMidiParam> param = change->CreateParam(5);
    auto* names = dynamic_cast<CMidiInstrumentParam*>(param.get());
    ASSERT_NE(names, nullptr);
    // Programs count from 0 and the list is in program order, so the item number equals the
    // program: 40 is the Violin.
    EXPECT_EQ(names->GetValue(), 40);
    EXPECT_EQ(names->GetItemText(0), "Grand Piano");
    EXPECT_EQ(names->GetSelectedItem(), 40);
    // The linked event reads the instrument afresh, so the name disappears as soon as the
    // instrument becomes percussion, without an edit of the event.
    piano->SetPercussion(true);
    EXPECT_EQ(change->GetColumnText(5, 0), "");
    CMidiProgramChange loose(99);
    EXPECT_EQ(loose.GetColumnText(5, 0), "");
}

}  // namespace midi_channel_events_test
