// System-exclusive and system-common events: bytes read and written, list columns, data edits and
// copies under undo in a MIDI-only track.
#include "MidiTestDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiSysExEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace midi_sys_ex_events_test {

namespace {

using namespace midi_test;
using Bytes = std::vector<BYTE>;

// The event the factory makes for the status byte, read from the bytes after it.
std::unique_ptr<CMidiSysExEvent> Read(const Bytes& file, bool* read = nullptr)
{
    // The first byte picks the event type. at() throws on an empty list, so a case has to hold at
    // least a status byte.
    auto event = std::unique_ptr<CMidiSysExEvent>(dynamic_cast<CMidiSysExEvent*>(CreateMidiEvent(1, file.at(0), 0).release()));
    if (!event) return nullptr;
    // The buffer starts behind the status byte, so the first byte ReadBytes meets is the length:
    // for F0 05 7E it is 05.
    CMidiByteBuffer buffer(Bytes(file.begin() + 1, file.end()));
    const bool ok = event->ReadBytes(buffer);
    // A failed read still returns the event. Null means that the factory made another type or
    // nothing, and then *read keeps the caller's value.
    if (read) *read = ok;
    return event;
}

// Gives the whole event, status byte and length included, so the result compares directly with
// file bytes. The check is an EXPECT because ASSERT macros work only in functions that return
// void.
Bytes Written(const CMidiTrackEvent& event)
{
    CMidiByteBuffer out;
    EXPECT_TRUE(event.WriteBytes(out, 0));
    return out.GetBytes();
}

// One event as it stands in a file and as it looks once read. After F0 the data is the whole
// payload. After F7 the first payload byte becomes systemStatus and only the rest is data: F7 03
// F2 10 20 gives F2 and 10 20.
struct FileCase {
    const char* name;
    Bytes file;
    int systemStatus;
    Bytes data;
    const char* statusText;
    const char* dataText;
};

TEST(MidiSysExEvent, ReadsWritesAndShowsTheFileBytes)
{
    // The fourth case continues a split message: its first payload byte, 43, is no system status,
    // yet it is kept as one and shown as "Simple", so that writing gives the same bytes back.
    const FileCase cases[] = {
        {"system exclusive", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 240, {0x7E, 0x7F, 0x09, 0x01, 0xF7}, "System Exclusive", "7E 7F 09 01 F7 "},
        {"song position", {0xF7, 0x03, 0xF2, 0x10, 0x20}, 0xF2, {0x10, 0x20}, "Song Position", "10 20 "},
        {"real time stop", {0xF7, 0x01, 0xFC}, 0xFC, {}, "Real Time Stop", ""},
        {"split message rest", {0xF7, 0x02, 0x43, 0xF7}, 0x43, {0xF7}, "Simple", "F7 "},
        {"empty sysex", {0xF0, 0x00}, 240, {}, "System Exclusive", ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool read = false;
        std::unique_ptr<CMidiSysExEvent> event = Read(c.file, &read);
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(read);
        EXPECT_EQ(event->GetSystemStatus(), c.systemStatus);
        EXPECT_EQ(event->GetKind(), c.systemStatus);
        EXPECT_EQ(event->GetStatus(), c.file[0]);
        EXPECT_EQ(event->GetBytes(), c.data);
        EXPECT_EQ(event->GetMessageCount(), 0);
        // The written length must count the status byte again after F7: two data bytes plus F2
        // give 03.
        EXPECT_EQ(Written(*event), c.file);
        EXPECT_EQ(event->GetColumnCount(), 6);
        EXPECT_STREQ(event->GetColumnText(0, 0).GetString(), c.statusText);
        // Each byte is shown as two hex digits and a space, the last one too, so a text of five
        // bytes ends in a space and no data gives an empty text.
        EXPECT_STREQ(event->GetColumnText(5, 0).GetString(), c.dataText);
        EXPECT_STREQ(event->GetColumnHeader(5).GetString(), "SysEx data");
    }
}

TEST(MidiSysExEvent, AnEscapeWithoutDataKeepsStatusZero)
{
    // With length 0 there is no byte to take as status. Parsing succeeds and the status keeps the
    // 0 it was constructed with.
    auto event = std::make_unique<CMidiSysCommon>(1, 0);
    CMidiByteBuffer nothing(Bytes{});
    EXPECT_TRUE(event->ParseData(0, nothing));
    EXPECT_EQ(event->GetSystemStatus(), 0);
    EXPECT_STREQ(event->GetColumnText(0, 0).GetString(), "Simple");
}

TEST(MidiSysExEvent, ALengthPastTheBytesLeftFailsBeforeReading)
{
    struct Case {
        const char* name;
        int status;
        int length;
        Bytes bytes;
    };
    // In the escape case one byte is there and two are announced. That byte would be the status,
    // so the length must be checked before it is taken. 0x7FFFFFFF is the largest 32-bit int, so a
    // check that adds to it would overflow.
    const Case cases[] = {
        {"sysex longer than the bytes", 0xF0, 4, {1, 2, 3}},
        {"escape longer than the bytes", 0xF7, 2, {0xF2}},
        {"negative length", 0xF0, -1, {1}},
        {"huge length", 0xF0, 0x7FFFFFFF, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = std::unique_ptr<CMidiSysExEvent>(dynamic_cast<CMidiSysExEvent*>(CreateMidiEvent(1, c.status, 0x55).release()));
        ASSERT_NE(event, nullptr);
        // Earlier data makes a partial parse visible: after the failure the 9 must still be there,
        // and for F7 also the status 0x55 given at creation.
        event->SetBytes({9});
        CMidiByteBuffer reader(c.bytes);
        EXPECT_FALSE(event->ParseData(c.length, reader));
        EXPECT_EQ(reader.GetReadPosition(), 0u);
        EXPECT_EQ(event->GetBytes(), Bytes{9});
        EXPECT_EQ(event->GetSystemStatus(), c.status == 0xF0 ? 240 : 0x55);
    }
    // A count past the data read from a file consumes nothing.
    bool read = true;
    // Five bytes are announced and one is left. As read starts out true, the false can only come
    // from ReadBytes, which also rules out a null event.
    std::unique_ptr<CMidiSysExEvent> cut = Read({0xF0, 0x05, 0x01}, &read);
    EXPECT_FALSE(read);
}

TEST(MidiSysExEvent, DataAndStatusThroughGetDataAndSetData)
{
    CMidiSysCommon common(1, 0xF3);
    // The first byte is the status and the rest is data, the same layout that GetData returns.
    common.SetData({0xF1, 0x40});
    EXPECT_EQ(common.GetSystemStatus(), 0xF1);
    EXPECT_EQ(common.GetBytes(), Bytes{0x40});
    EXPECT_EQ(common.GetData(), (Bytes{0xF1, 0x40}));
    // An empty list brings no status byte, so F1 stays and only the data is cleared.
    common.SetData({});
    EXPECT_EQ(common.GetSystemStatus(), 0xF1);
    EXPECT_TRUE(common.GetBytes().empty());
    std::unique_ptr<CMidiSysExEvent> clone = common.Clone();
    ASSERT_NE(dynamic_cast<CMidiSysCommon*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetSystemStatus(), 0xF1);
    EXPECT_EQ(clone->GetId(), 1);
}

class SysExInTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        part = doc.AddPart(2, 2);
        measure = part->GetTrack(1)->GetFirstMeasure();
    }
    // part and measure are raw pointers into this document and are valid only while it lives.
    // Every test gets a new fixture.
    TestMidiDocument doc;
    CMidiPart* part = nullptr;
    CMidiMeasure* measure = nullptr;
};

TEST_F(SysExInTrack, AnEditOfACommonEventKeepsItsStatusAndUndoes)
{
    // The insertion is a step of its own, so the single Undo below takes back the data edit and
    // leaves the event in the measure.
    doc.transaction.Begin(44181);
    CMidiSysCommon* event = InsertSysCommonEvent(doc.transaction, 0xF2, measure, 30, {0x10, 0x20});
    doc.transaction.End();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSystemStatus(), 0xF2);
    EXPECT_EQ(event->GetBytes(), (Bytes{0x10, 0x20}));

    // The parameter carries data bytes only: 01 becomes the first data byte and does not replace
    // the status F2.
    CMidiHexDataParam param(5, event, {0x01, 0x02, 0x03});
    ASSERT_TRUE(event->ApplyParam(doc.transaction, param));
    EXPECT_EQ(event->GetSystemStatus(), 0xF2);
    EXPECT_EQ(event->GetBytes(), (Bytes{0x01, 0x02, 0x03}));
    ASSERT_TRUE(doc.history.Undo());
    auto* found = dynamic_cast<CMidiSysCommon*>(measure->FindEventById(event->GetId()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetBytes(), (Bytes{0x10, 0x20}));
    EXPECT_EQ(found->GetSystemStatus(), 0xF2);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(found->GetBytes(), (Bytes{0x01, 0x02, 0x03}));

    // An editor of another kind is refused and records nothing.
    CMidiNumericParam numeric(5, found, 3);
    const int before = doc.history.GetCount();
    EXPECT_FALSE(found->ApplyParam(doc.transaction, numeric));
    EXPECT_EQ(doc.history.GetCount(), before);
}

TEST_F(SysExInTrack, ACopyKeepsStatusAndDataAndADeletionUndoesWhole)
{
    // The source stands in no measure, so the copy can take nothing but its status and data from
    // it; measure and position come from the arguments of InsertCopy.
    CMidiSysCommon source(77, 0xF3);
    source.SetBytes({0x05});
    CMidiMeasure* target = part->GetTrack(2)->GetMeasureByIndex(1);
    auto* copy = dynamic_cast<CMidiSysCommon*>(source.InsertCopy(doc.transaction, target, 60));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMeasure(), target);
    EXPECT_EQ(copy->GetPlayedPosition(), 60);
    EXPECT_EQ(copy->GetSystemStatus(), 0xF3);
    EXPECT_EQ(copy->GetBytes(), Bytes{0x05});
    EXPECT_EQ(Written(*copy), (Bytes{0xF7, 0x02, 0xF3, 0x05}));

    // The id is read before the deletion, since the event is found by it afterwards and copy is
    // not used again. One Undo brings the event back, so copying and deleting are separate steps.
    const LONG id = copy->GetId();
    copy->Delete(doc.transaction);
    EXPECT_EQ(target->FindEventById(id), nullptr);
    ASSERT_TRUE(doc.history.Undo());
    auto* back = dynamic_cast<CMidiSysCommon*>(target->FindEventById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSystemStatus(), 0xF3);
    EXPECT_EQ(back->GetBytes(), Bytes{0x05});
}

}  // namespace

}  // namespace midi_sys_ex_events_test
