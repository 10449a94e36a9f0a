// The MIDI elements of score measures: their records, the events they make in the MIDI measures,
// value edits, deletion, paste and moves under undo, and the record size limit of the save.
#include "MidiChunkDocument.h"

#include "midi/model/KaraokeLyric.h"
#include "score/elements/StemChunk.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace midi_chunks_test {

namespace {

using namespace midi_chunk_test;
using Bytes = std::vector<BYTE>;

// One element record: the measure element body, kind, time and voice byte, then the class's fields.
void WriteElement(CQsnWriteStream& w, DWORD tag, DWORD id, DWORD measure, int position, int kind, int time, BYTE voice,
                  const std::function<void(CQsnWriteStream&)>& fields)
{
    // The order and widths of these writes are the record layout: four 4-byte numbers and a 1-byte
    // voice, 17 bytes in all, then the fields of the class. Swapping two writes would make the
    // loader read one value as another.
    w.BeginRecord(tag, id);
    w.Write(measure, 4);
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(static_cast<DWORD>(kind), 4);
    w.Write(static_cast<DWORD>(time), 4);
    // 0xFF stands for no voice. The read cases below expect it back as -1, while 2 comes back as
    // 2.
    w.Write(voice, 1);
    // The class fields are written before EndRecord so that they belong to the same record as the
    // common head.
    fields(w);
    w.EndRecord();
}

// Gives null both when the measure has no chunk with this id and when the chunk found is not a
// MIDI element, so callers check the result before using it.
CMidiChunk* Element(const ChunkDocument& d, int k, int j, DWORD id) { return dynamic_cast<CMidiChunk*>(d.Cell(k, j)->FindChunkById(id)); }

// A load gives every object a new id: the first MIDI element of staff 0 in the bar.
CMidiChunk* FirstElement(CScore& score, int bar)
{
    // The score must already hold a part with this bar; nothing here checks for a missing part or
    // system.
    const CMeasure* measure = score.GetPart(0)->GetGrid()->GetSystem(bar)->GetMeasure(0);
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        if (auto* chunk = dynamic_cast<CMidiChunk*>(measure->GetChunk(i))) return chunk;
    // Null tells the caller that the measure has no MIDI element; chunks of other classes are
    // passed over.
    return nullptr;
}

// One row of the read test: the raw record parts to write and the values that must come out of the
// load. `voice` is the byte as stored, while `expected` holds the voice as a signed number.
struct ReadCase {
    const char* name;
    DWORD tag;
    int kind;
    BYTE voice;
    std::function<void(CQsnWriteStream&)> fields;
    tagMidiChunkValues expected;
    int status;  // of the event made
};

// Builds the common value set. What `second` and `value` hold depends on the tag: for a controller
// they are number and value, for key pressure key and pressure, while pitch bend and program
// change use `second` and leave `value` at 0. Meta and system elements use `data`.
tagMidiChunkValues Values(DWORD tag, int time, int voice, int kind, int second, int value, Bytes data = {})
{
    // The braces fill the struct by position, so the arguments must keep the order of its fields.
    return tagMidiChunkValues{tag, time, voice, kind, second, value, std::move(data)};
}

// Bar 1 of 4/4: 43008 score units are a quarter, 120 ticks.
const ReadCase kReadCases[] = {
    {"channel pressure", TAG_CHPR, 0, 2, [](CQsnWriteStream& w) { w.Write(90, 4); }, Values(TAG_CHPR, 43008, 2, 0, 0, 90), MIDI_CHANNEL_PRESSURE},
    {"key pressure", TAG_KEPR, 0, 0xFF, [](CQsnWriteStream& w) { w.Write(70, 4); w.Write(64, 4); }, Values(TAG_KEPR, 43008, -1, 0, 64, 70), MIDI_KEY_PRESSURE},
    {"controller", TAG_CTRL, 0, 1, [](CQsnWriteStream& w) { w.Write(11, 4); w.Write(100, 4); }, Values(TAG_CTRL, 43008, 1, 0, 11, 100), MIDI_CONTROL_CHANGE},
    {"pitch bend", TAG_BEND, 0, 0xFF, [](CQsnWriteStream& w) { w.Write(static_cast<DWORD>(-300), 4); }, Values(TAG_BEND, 43008, -1, 0, -300, 0), MIDI_PITCH_BEND},
    {"program byte 200", TAG_PCHG, 0, 0xFF, [](CQsnWriteStream& w) { w.Write(200, 1); }, Values(TAG_PCHG, 43008, -1, 0, 200, 0), MIDI_PROGRAM_CHANGE},
    {"meta text", TAG_META, 1, 0xFF, [](CQsnWriteStream& w) { w.WriteBlob("Hi", 2); }, Values(TAG_META, 43008, -1, 1, 0, 0, {'H', 'i'}), MIDI_META},
    {"sysex", TAG_SYSX, 240, 0xFF, [](CQsnWriteStream& w) { w.WriteBlob("\x7E\x7F\xF7", 3); }, Values(TAG_SYSX, 43008, -1, 240, 0, 0, {0x7E, 0x7F, 0xF7}), MIDI_SYSEX},
    {"system common", TAG_SYSX, 0xF2, 0xFF, [](CQsnWriteStream& w) { w.WriteBlob("\xF2\x10\x20", 3); }, Values(TAG_SYSX, 43008, -1, 0xF2, 0, 0, {0xF2, 0x10, 0x20}), MIDI_SYSEX_ESCAPE},
};

// Takes each kind of record from raw bytes through the element to its event, then through save and
// load. The score is saved again after each load to show that nothing is lost or added on the way.
TEST(MidiChunks, EveryRecordReadsSavesAndMakesItsEvent)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // The id 500 is listed for bar 0, staff 0, and the record names the same measure,
        // CellId(0, 0) = 1000. List and record must agree for the element to be found there.
        ChunkDocument d({{{500}, {}}, {{}, {}}}, [&](CQsnWriteStream& w) { WriteElement(w, c.tag, 500, CellId(0, 0), 4096, c.kind, 43008, c.voice, c.fields); });
        ASSERT_NE(d.part, nullptr);
        CMidiChunk* chunk = Element(d, 0, 0, 500);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->GetValues(), c.expected);
        EXPECT_EQ(chunk->GetPosition(), 4096);
        // The element's own voice is -1 even in the rows with a voice byte of 1 or 2. The MIDI
        // voice is a separate number, compared as part of GetValues above.
        EXPECT_EQ(chunk->GetVoice(), -1);
        EXPECT_EQ(chunk->GetKindValue(), c.kind);

        // The MIDI measure of the staff holds the element's event at a quarter.
        CMidiTrackEvent* event = chunk->GetMidiEvent();
        ASSERT_NE(event, nullptr);
        // Staff 0 plays on track 1, so the event must sit in that track's measure for bar 0.
        EXPECT_EQ(event->GetMeasure(), d.MidiCell(0, 0));
        EXPECT_EQ(event->GetStatus(), c.status);
        // The time 43008 is one quarter, which gives 120 ticks. Played and notated positions agree
        // because the element has a single time.
        EXPECT_EQ(event->GetPlayedPosition(), 120);
        EXPECT_EQ(event->GetNotatedPosition(), 120);

        // Save, load, save: the same bytes, the same values.
        const Bytes first = d.Saved();
        // The document is declared before the score that loads with it, so it is destroyed after
        // the score.
        CScoreModelDocumentData doc2;
        CScore second;
        CQsnReadStream reader(CString("x.qsn"), &doc2);
        reader.SetData(first);
        ASSERT_TRUE(second.Load(&doc2, reader));
        // The id 500 can't be used here because the load gave out new ids, so the element is found
        // by its place in the bar.
        CMidiChunk* again = FirstElement(second, 0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetValues(), c.expected);
        // A load renumbers the objects; saving what a saved file loads into keeps its bytes.
        const Bytes saved = SaveScore(second);
        CScoreModelDocumentData doc3;
        CScore third;
        CQsnReadStream reader3(CString("y.qsn"), &doc3);
        reader3.SetData(saved);
        ASSERT_TRUE(third.Load(&doc3, reader3));
        // The comparison is between the second and third scores, not with `first`, whose ids come
        // from the hand-written records.
        EXPECT_EQ(SaveScore(third), saved);
    }
}

// Reads the values from the event side, to show that the fields of the element land in the right
// members of the event and that the two are linked.
TEST(MidiChunks, EventValuesFollowTheElement)
{
    ChunkDocument d({{{501, 502, 503}, {}}, {{}, {}}}, [](CQsnWriteStream& w) {
        // A key pressure record stores the pressure before the key, so 33 is the pressure and 61
        // the key.
        WriteElement(w, TAG_KEPR, 501, CellId(0, 0), 0, 0, 0, 0xFF, [](CQsnWriteStream& s) { s.Write(33, 4); s.Write(61, 4); });
        // A controller record stores the number before the value: controller 10, value 99. The
        // time 86016 is two quarters, hence the 240 ticks expected below.
        WriteElement(w, TAG_CTRL, 502, CellId(0, 0), 0, 0, 86016, 0xFF, [](CQsnWriteStream& s) { s.Write(10, 4); s.Write(99, 4); });
        WriteElement(w, TAG_SYSX, 503, CellId(0, 0), 0, 0xF2, 0, 0xFF, [](CQsnWriteStream& s) { s.WriteBlob("\xF2\x01", 2); });
    });
    auto* key = dynamic_cast<CMidiKeyPressure*>(Element(d, 0, 0, 501)->GetMidiEvent());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKey(), 61);
    EXPECT_EQ(key->GetPressure(), 33);
    EXPECT_EQ(key->GetScoreObject(), Element(d, 0, 0, 501));

    auto* control = dynamic_cast<CMidiControlEvent*>(Element(d, 0, 0, 502)->GetMidiEvent());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetController(), 10);
    EXPECT_EQ(control->GetValue(), 99);
    EXPECT_EQ(control->GetPlayedPosition(), 240);
    // The owner is held as an IControlChange pointer, so the element is cast across to that
    // interface before the two are compared.
    EXPECT_EQ(control->GetOwnerChunk(), dynamic_cast<IControlChange*>(Element(d, 0, 0, 502)));

    auto* common = dynamic_cast<CMidiSysCommon*>(Element(d, 0, 0, 503)->GetMidiEvent());
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->GetSystemStatus(), 0xF2);
    // The element keeps the status byte as the first byte of its data, and the event splits it
    // off: F2 01 becomes status F2 and the single byte 01.
    EXPECT_EQ(common->GetBytes(), Bytes{0x01});
}

// Changes an element while regeneration is off, then checks that a flush of the part brings the
// event up to date and puts the measure's events back in order.
TEST(MidiChunks, AFlushRegeneratesTheEventsOfQueuedMeasures)
{
    ChunkDocument d({{{501, 502}, {}}, {{}, {}}}, [](CQsnWriteStream& w) {
        WriteElement(w, TAG_CTRL, 501, CellId(0, 0), 0, 0, 43008, 0xFF, [](CQsnWriteStream& s) { s.Write(10, 4); s.Write(99, 4); });
        WriteElement(w, TAG_PCHG, 502, CellId(0, 0), 0, 0, 86016, 0xFF, [](CQsnWriteStream& s) { s.Write(5, 4); });
    });
    CMidiChunk* control = Element(d, 0, 0, 501);
    CMidiChunk* program = Element(d, 0, 0, 502);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(program, nullptr);
    // Changed while regeneration is off: the events keep their old values until the flush.
    EnableMidiRegeneration(false);
    // The edit works on a copy of the full value set, so the controller number and voice that
    // aren't touched go back unchanged.
    tagMidiChunkValues values = control->GetValues();
    values.time = 129024;
    values.value = 20;
    control->SetValues(values);
    // The switch takes no document, so it is turned on again before the first ASSERT that could
    // leave the test early with regeneration still off.
    EnableMidiRegeneration(true);
    auto* event = dynamic_cast<CMidiControlEvent*>(control->GetMidiEvent());
    ASSERT_NE(event, nullptr);
    // Still at 120 ticks, the old 43008. This proves that the later change comes from the flush
    // and not from SetValues.
    ASSERT_EQ(event->GetPlayedPosition(), 120);

    CMidiMeasure* measure = d.MidiCell(0, 0);
    // The same measure is invalidated three times, so the flush also has to cope with repeated
    // requests for one measure.
    for (int i = 0; i < 3; ++i) measure->Invalidate(false);
    d.MidiPart()->FlushUpdates(false);
    // 129024 / 43008 = 3 quarters, and 3 * 120 = 360 ticks.
    EXPECT_EQ(event->GetPlayedPosition(), 360);
    EXPECT_EQ(event->GetValue(), 20);
    // The controller started at 120 ticks, before the program change at 240. At 360 it belongs
    // after it, so updating the event without sorting the measure would fail here.
    EXPECT_LT(measure->IndexOfEvent(program->GetMidiEvent()), measure->IndexOfEvent(event)) << "the measure is sorted again";
}

// The control interface takes an index, but this element holds a single event. The index is
// ignored, so 5 and -1 give the same answers as 0.
TEST(MidiChunks, AControllerAnswersOneEventForAnyIndex)
{
    // The element stands alone, without a measure or a document; these getters need only its own
    // values.
    CControlEvChunk chunk(7);
    tagMidiChunkValues values = Values(TAG_CTRL, 43008, 2, 0, 64, 127);
    chunk.SetValues(values);
    EXPECT_EQ(chunk.GetControlCount(), 1);
    for (int index : {0, 1, 5, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(chunk.GetControlVoice(index), 2);
        EXPECT_EQ(chunk.GetControlNumber(index), 64);
        EXPECT_EQ(chunk.GetControlValue(index), 127);
        EXPECT_EQ(chunk.GetControlTime(index), 43008);
    }
}

// Tries the largest data size that fits a record and the size one byte above it, for both classes
// with data of variable length. Too much data must fail the save rather than be cut short.
TEST(MidiChunks, DataUpToTheRecordLimitSavesWholeAndOneMoreFailsTheSave)
{
    for (const size_t size : {CMidiChunk::kMaxDataBytes, CMidiChunk::kMaxDataBytes + 1}) {
        for (const DWORD tag : {TAG_META, TAG_SYSX}) {
            SCOPED_TRACE(size);
            ChunkDocument d;
            Bytes data(size, 0x41);
            // The null transaction inserts without undo. The cast gives both branches of the
            // conditional one pointer type.
            CMidiChunk* chunk = tag == TAG_META ? static_cast<CMidiChunk*>(InsertMetaChunk(nullptr, d.Cell(0, 1), 900, 1, 0, data))
                                                : InsertSysExChunk(nullptr, d.Cell(0, 1), 900, 240, 0, data);
            ASSERT_NE(chunk, nullptr);
            CQsnWriteStream w;
            d.score.Save(w, false);
            if (size > CMidiChunk::kMaxDataBytes) {
                // The save reports failure through the stream, which also names the record that
                // did not fit. A caller must ask HasFailed before using the bytes.
                EXPECT_TRUE(w.HasFailed());
                EXPECT_EQ(w.GetFailedTag(), tag);
                EXPECT_EQ(w.GetFailedId(), 900u);
                // A failed save leaves nothing to load, so the rest of the loop body is for the
                // size that fits.
                continue;
            }
            ASSERT_FALSE(w.HasFailed());
            CScoreModelDocumentData doc2;
            CScore second;
            CQsnReadStream reader(CString("x.qsn"), &doc2);
            reader.SetData(w.GetBytes());
            ASSERT_TRUE(second.Load(&doc2, reader));
            // Bar 1, because the element was inserted into d.Cell(0, 1).
            CMidiChunk* again = FirstElement(second, 1);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->GetDataBytes(), data);
        }
    }
}

// Runs one element of each tag through delete, undo and redo, comparing the values and the saved
// bytes of the whole score.
TEST(MidiChunks, DeleteAndUndoRestoreEveryValue)
{
    // Nearly all the rows use a time, voice or value other than the default, so a field that undo
    // forgot would show. Program 200 lies above the MIDI limit of 127 and must still come back
    // unclamped.
    const tagMidiChunkValues cases[] = {
        Values(TAG_CHPR, 43008, 1, 0, 0, 50), Values(TAG_KEPR, 100, 3, 0, 60, 20), Values(TAG_CTRL, 0, 0, 0, 7, 90),
        Values(TAG_BEND, 5, -1, 0, 4000, 0), Values(TAG_PCHG, 86016, 2, 0, 200, 0), Values(TAG_META, 7, -1, 6, 0, 0, {'x'}),
        Values(TAG_SYSX, 9, -1, 0xF3, 0, 0, {0xF3, 0x02}),
    };
    for (const tagMidiChunkValues& values : cases) {
        SCOPED_TRACE(values.tag);
        ChunkDocument d;
        CMeasure* cell = d.Cell(1, 0);
        // The kind is passed at creation as well as in the values, because a meta or system
        // element needs it to know what it is.
        std::unique_ptr<CMidiChunk> made = CreateMidiChunk(values.tag, 800, values.kind);
        made->SetValues(values);
        // AddChunk takes ownership and leaves `made` empty, so the element is looked up by id
        // below. No transaction is involved, which leaves the deletion as the one step to undo.
        cell->AddChunk(std::move(made));
        const Bytes before = d.Saved();
        CMidiChunk* chunk = Element(d, 1, 0, 800);
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(chunk->GetMidiEvent(), nullptr);
        d.Act([&] { EXPECT_TRUE(chunk->Delete(&d.transaction)); });
        EXPECT_EQ(cell->FindChunkById(800), nullptr);
        // Deleting the element must take its event out of the MIDI measure too, or the bar would
        // go on playing it.
        EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 0);
        ASSERT_TRUE(d.history.Undo());
        // Looked up again by id, so the test doesn't depend on undo giving back the same object.
        CMidiChunk* back = Element(d, 1, 0, 800);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetValues(), values);
        EXPECT_EQ(d.Saved(), before);
        ASSERT_NE(back->GetMidiEvent(), nullptr);
        // The restored element must have its event back in the same MIDI measure, not merely hold
        // the right values.
        EXPECT_EQ(back->GetMidiEvent()->GetMeasure(), d.MidiCell(1, 0));
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(cell->FindChunkById(800), nullptr);
    }
}

// Pastes a meta element at a shifted position and checks which bar receives it and at what time. A
// null result means that nothing was pasted.
TEST(MidiChunks, PasteSkipsTrackNamesAndStepsIntoLaterBars)
{
    // `position` is the place of the source in its bar, and `offset` is added to it to find the
    // target, counted from the start of the receiving bar.
    struct Case {
        const char* name;
        int kind;
        int position;
        int offset;
        int bar;    // receiving bar, -1 = not pasted
        int time;
    };
    // A bar is 32768 wide and lasts 172032, so 8192 is one quarter, or 43008. 16384 + 16384 =
    // 32768 is the bar end and still belongs to bar 0. 16384 + 24576 = 40960 is 8192 into bar 1. 3
    // * 32768 lies beyond the two bars of the document. A track name, kind 3, is refused wherever
    // it would land.
    const Case cases[] = {
        {"text at a quarter", 1, 8192, 0, 0, 43008},
        {"track name", 3, 0, 0, -1, 0},
        {"exactly the bar end", 1, 16384, 16384, 0, 172032},
        {"past the bar end", 1, 16384, 24576, 1, 43008},
        {"past the last bar", 1, 0, 3 * 32768, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkDocument d;
        // The source belongs to no measure, as the paste needs just its values, position and id.
        CMetaEvChunk source(55, c.kind);
        source.SetPosition(c.position);
        source.SetText("la");
        CPasteAssociationsMap associations;
        d.transaction.Begin(44149);
        // The paste records into the transaction, so the call stands between Begin and End.
        CMidiChunk* pasted = source.PasteInto(d.Cell(1, 0), d.transaction, &associations, c.offset);
        d.transaction.End();
        if (c.bar < 0) {
            EXPECT_EQ(pasted, nullptr);
            continue;
        }
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetMeasure(), d.Cell(1, c.bar));
        EXPECT_EQ(pasted->GetMidiTime(), c.time);
        EXPECT_EQ(pasted->GetDataBytes(), (Bytes{'l', 'a'}));
        // The map links the id of the source to the new element, so that references to the source
        // can be redirected to the copy.
        EXPECT_EQ(associations.Find(55), pasted);
    }
}

// Checks text in both directions: the event shows the text given at insertion, follows a change
// made on the element, and returns to the old text on undo.
TEST(MidiChunks, ATextElementGivesAndTakesText)
{
    ChunkDocument d;
    CMetaEvChunk* chunk = InsertMetaTextChunk(&d.transaction, d.Cell(0, 0), 300, 1, 0, "Intro");
    ASSERT_NE(chunk, nullptr);
    EXPECT_STREQ(chunk->GetText().GetString(), "Intro");
    auto* event = dynamic_cast<CMidiMetaText*>(chunk->GetMidiEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(event->GetText().GetString(), "Intro");
    d.Act([&] { chunk->ChangeText(&d.transaction, "Coda"); });
    // `event` was fetched before the change, so this also shows that the existing event is updated
    // in place.
    EXPECT_STREQ(event->GetText().GetString(), "Coda");
    ASSERT_TRUE(d.history.Undo());
    // One undo takes back the text change alone; the element inserted before it stays.
    EXPECT_STREQ(chunk->GetText().GetString(), "Intro");
    EXPECT_STREQ(dynamic_cast<CMidiMetaText*>(chunk->GetMidiEvent())->GetText().GetString(), "Intro");
}

}  // namespace

namespace {

// Edits made on the events of a score-linked track go to their elements, which regenerate the
// events; undo restores both.
struct LinkCase {
    // The name goes into the trace, to tell which row failed.
    const char* name;
    tagMidiChunkValues values;
    // Edits the event, never the element. The change has to reach the element through the link
    // between them.
    std::function<void(CMidiTrackEvent&, COperationTransaction&)> edit;
    // The edited value as the element and as the event hold it.
    std::function<int(const CMidiChunk&)> elementValue;
    // Reads the same quantity from the event, so the two sides can be compared with one pair of
    // numbers.
    std::function<int(const CMidiTrackEvent&)> eventValue;
    int before;
    int after;
};

// Returns the last byte, or -1 for empty data. The last byte suits both sides of a system common
// message: the element holds F2 01 and the event just 01, and both give 1.
int Data0(const std::vector<BYTE>& data) { return data.empty() ? -1 : data.back(); }

// The casts are to references, so an event of the wrong class throws and fails the test instead of
// being passed over. In the last row the new data is 03 without a status byte, because the event's
// data leaves it out.
const LinkCase kLinkCases[] = {
    {"channel pressure", Values(TAG_CHPR, 0, -1, 0, 0, 50),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiChannelPressure&>(e).ChangePressure(t, 77); },
     [](const CMidiChunk& c) { return c.GetValues().value; }, [](const CMidiTrackEvent& e) { return dynamic_cast<const CMidiChannelPressure&>(e).GetPressure(); }, 50, 77},
    {"key pressure key", Values(TAG_KEPR, 0, -1, 0, 60, 20),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiKeyPressure&>(e).ChangeKey(t, 40); },
     [](const CMidiChunk& c) { return c.GetValues().second; }, [](const CMidiTrackEvent& e) { return dynamic_cast<const CMidiKeyPressure&>(e).GetKey(); }, 60, 40},
    {"controller", Values(TAG_CTRL, 0, -1, 0, 7, 90),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiControlEvent&>(e).ChangeValue(t, 7, 55); },
     [](const CMidiChunk& c) { return c.GetValues().value; }, [](const CMidiTrackEvent& e) { return dynamic_cast<const CMidiControlEvent&>(e).GetValue(); }, 90, 55},
    {"pitch bend", Values(TAG_BEND, 0, -1, 0, 100, 0),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiPitchBend&>(e).ChangeValue(t, -2000); },
     [](const CMidiChunk& c) { return c.GetValues().second; }, [](const CMidiTrackEvent& e) { return dynamic_cast<const CMidiPitchBend&>(e).GetValue(); }, 100, -2000},
    {"program change", Values(TAG_PCHG, 0, -1, 0, 5, 0),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiProgramChange&>(e).ChangeProgram(t, 33); },
     [](const CMidiChunk& c) { return c.GetValues().second; }, [](const CMidiTrackEvent& e) { return dynamic_cast<const CMidiProgramChange&>(e).GetProgram(); }, 5, 33},
    {"meta text", Values(TAG_META, 0, -1, 1, 0, 0, {'A'}),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiMetaText&>(e).ChangeText(t, "B"); },
     [](const CMidiChunk& c) { return Data0(c.GetDataBytes()); }, [](const CMidiTrackEvent& e) { return static_cast<int>(dynamic_cast<const CMidiMetaText&>(e).GetText()[0]); }, 'A', 'B'},
    {"system exclusive", Values(TAG_SYSX, 0, -1, 240, 0, 0, {0x01}),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiSysExEvent&>(e).ChangeData(t, {0x02}); },
     [](const CMidiChunk& c) { return Data0(c.GetDataBytes()); }, [](const CMidiTrackEvent& e) { return Data0(dynamic_cast<const CMidiSysExEvent&>(e).GetBytes()); }, 1, 2},
    {"system common", Values(TAG_SYSX, 0, -1, 0xF2, 0, 0, {0xF2, 0x01}),
     [](CMidiTrackEvent& e, COperationTransaction& t) { dynamic_cast<CMidiSysExEvent&>(e).ChangeData(t, {0x03}); },
     [](const CMidiChunk& c) { return Data0(c.GetDataBytes()); }, [](const CMidiTrackEvent& e) { return Data0(dynamic_cast<const CMidiSysExEvent&>(e).GetBytes()); }, 1, 3},
};

// Staff 1, bar 0: the element 800 with the case's values and its event.
CMidiChunk* Place(ChunkDocument& d, const tagMidiChunkValues& values)
{
    // Built and added without a transaction, so the undo steps counted in the tests below are the
    // edits alone.
    std::unique_ptr<CMidiChunk> made = CreateMidiChunk(values.tag, 800, values.kind);
    made->SetValues(values);
    // AddChunk returns the stored element, which remains owned by the measure. The id 800 lets the
    // tests find it again after undo.
    return dynamic_cast<CMidiChunk*>(d.Cell(1, 0)->AddChunk(std::move(made)));
}

// Edits each event, then compares the element and its event with the expected number after the
// edit and again after undo.
TEST(MidiChunkLink, AnEventEditChangesTheElementAndUndoRestoresBoth)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        ChunkDocument d;
        CMidiChunk* chunk = Place(d, c.values);
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(chunk->GetMidiEvent(), nullptr);
        EXPECT_EQ(c.eventValue(*chunk->GetMidiEvent()), c.before);
        d.Act([&] { c.edit(*chunk->GetMidiEvent(), d.transaction); });
        EXPECT_EQ(c.elementValue(*chunk), c.after);
        // The event is asked for again through the element, because an edit may regenerate it and
        // a pointer kept from before could be stale.
        ASSERT_NE(chunk->GetMidiEvent(), nullptr);
        EXPECT_EQ(c.eventValue(*chunk->GetMidiEvent()), c.after);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(c.elementValue(*chunk), c.before);
        EXPECT_EQ(c.eventValue(*chunk->GetMidiEvent()), c.before);
        // The full value set must match, so an edit that disturbed the time, voice or kind would
        // be caught even though the edited number is right.
        EXPECT_EQ(chunk->GetValues(), c.values);
    }
}

// Moves an event first within its bar and then into the next one, and checks that the element
// follows in both measure and time. The same element object is used after both moves.
TEST(MidiChunkLink, MovingAnEventMovesItsElementToTheBarAndTime)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        ChunkDocument d;
        CMidiChunk* chunk = Place(d, c.values);
        ASSERT_NE(chunk, nullptr);
        const Bytes before = d.Saved();
        // Within the bar only the time changes.
        d.Act([&] { chunk->GetMidiEvent()->ChangeTime(d.transaction, 240); });
        EXPECT_EQ(chunk->GetMeasure(), d.Cell(1, 0));
        // 240 ticks are two quarters: 2 * 43008 = 86016.
        EXPECT_EQ(chunk->GetMidiTime(), 86016);
        EXPECT_EQ(chunk->GetMidiEvent()->GetPlayedPosition(), 240);
        // Into bar 1 (ticks 480..959): the staff's measure there, a quarter in.
        d.Act([&] { chunk->GetMidiEvent()->ChangeTime(d.transaction, 600); });
        EXPECT_EQ(chunk->GetMeasure(), d.Cell(1, 1));
        // 600 ticks lie in bar 1, which starts at 480. The remaining 120 are one quarter, or
        // 43008, since an element's time counts from its own bar.
        EXPECT_EQ(chunk->GetMidiTime(), 43008);
        ASSERT_NE(chunk->GetMidiEvent(), nullptr);
        EXPECT_EQ(chunk->GetMidiEvent()->GetMeasure(), d.MidiCell(1, 1));
        EXPECT_EQ(chunk->GetMidiEvent()->GetPlayedPosition(), 120);
        // The old bar must be left without an event, or the move would have turned into a copy.
        EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 0);
        ASSERT_TRUE(d.history.Undo());
        // Two moves were recorded as two actions, so two undos are needed to get back to bar 0 at
        // time 0.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Saved(), before);
        auto* back = dynamic_cast<CMidiChunk*>(d.Cell(1, 0)->FindChunkById(800));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->GetMidiEvent(), nullptr);
        EXPECT_EQ(back->GetMidiEvent()->GetMeasure(), d.MidiCell(1, 0));
        EXPECT_EQ(back->GetMidiEvent()->GetPlayedPosition(), 0);
    }
}

// Copies an event to another staff and bar, then deletes the original through its event. Both
// actions must act on the score and be undone one by one.
TEST(MidiChunkLink, DeletingAndCopyingEventsGoThroughElements)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        ChunkDocument d;
        CMidiChunk* chunk = Place(d, c.values);
        ASSERT_NE(chunk, nullptr);
        const Bytes before = d.Saved();

        // A copy into bar 1 of staff 0 becomes an element of that score measure.
        CMidiTrackEvent* copy = nullptr;
        d.Act([&] { copy = chunk->GetMidiEvent()->InsertCopy(d.transaction, d.MidiCell(0, 1), 60); });
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetMeasure(), d.MidiCell(0, 1));
        EXPECT_EQ(copy->GetPlayedPosition(), 60);
        // For most classes the score object of the event is the element itself. Where this cast
        // gives null, the next line takes the element from the owner chunk of a controller event.
        auto* copied = dynamic_cast<CMidiChunk*>(dynamic_cast<CScoreObject*>(copy->GetScoreObject()));
        if (!copied) copied = dynamic_cast<CControlEvChunk*>(dynamic_cast<CMidiControlEvent*>(copy)->GetOwnerChunk());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->GetMeasure(), d.Cell(0, 1));
        // 60 ticks are half a quarter: 43008 / 2 = 21504.
        EXPECT_EQ(copied->GetMidiTime(), 21504);
        EXPECT_EQ(c.elementValue(*copied), c.before);

        // The deletion is requested on the event; the two checks that follow show that the element
        // went with it.
        d.Act([&] { chunk->GetMidiEvent()->Delete(d.transaction); });
        EXPECT_EQ(d.Cell(1, 0)->FindChunkById(800), nullptr);
        EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 0);
        ASSERT_TRUE(d.history.Undo());
        // The first undo brings back the deleted original, the second removes the copy.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Saved(), before);
        EXPECT_EQ(d.MidiCell(0, 1)->GetEventCount(), 0);
        auto* back = dynamic_cast<CMidiChunk*>(d.Cell(1, 0)->FindChunkById(800));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->GetMidiEvent(), nullptr);
        EXPECT_EQ(c.eventValue(*back->GetMidiEvent()), c.before);
    }
}

}  // namespace

namespace {

// Writes seeds of the score-load fuzz target, each a score of one bar whose measure lists the MIDI
// elements, to the folder in KANTOREL_WRITE_SEEDS (run on demand: --gtest_also_run_disabled_tests).
TEST(MidiChunks, DISABLED_WriteScoreLoadSeeds)
{
    // The folder comes from the environment; without it the test stops here and writes nothing.
    // The folder must already exist, as fopen doesn't create it.
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    // Registered by hand because this test doesn't build a ChunkDocument, whose constructor does
    // it for the others.
    RegisterMidiChunkKinds();
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    ASSERT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    // A real saved score supplies everything that comes before the part record. The part itself is
    // then replaced by the hand-written one of each seed.
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    // The four letters could also turn up inside other data, so a match counts only if bytes 6 to
    // 9 after its start are 0, 0, 0, 1. Otherwise the search goes on one byte further.
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    ASSERT_NE(at, head.end());
    // What remains is the head shared by all the seeds; `write` appends a part to a copy of it.
    head.erase(at, head.end());
    // Builds, stores and checks one seed. `cut` is the number of bytes to drop from the end and
    // must not exceed the length of the body; `loads` says whether the result is expected to load.
    auto write = [&](const char* name, const std::vector<DWORD>& chunks, const std::function<void(CQsnWriteStream&)>& records, size_t cut,
                     bool loads) {
        CQsnWriteStream w;
        WriteOneStaffPart(w, {chunks});
        records(w);
        std::vector<BYTE> bytes = head;
        const std::vector<BYTE> body = w.GetBytes();
        bytes.insert(bytes.end(), body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // An ASSERT inside a lambda leaves just the lambda, so the remaining seeds are still
        // tried.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CScoreModelDocumentData doc;
        CScore score;
        // Loads the same bytes that went to the file, so a seed that no longer behaves as listed
        // is reported when it is written.
        EXPECT_EQ(LoadScore(score, doc, bytes), loads) << name;
    };
    // One element of each of the seven tags, plus a second system element for the system common
    // form.
    const auto every = [](CQsnWriteStream& w) {
        WriteElement(w, TAG_CHPR, 501, 1000, 0, 0, 43008, 2, [](CQsnWriteStream& s) { s.Write(90, 4); });
        WriteElement(w, TAG_KEPR, 502, 1000, 100, 0, 0, 0xFF, [](CQsnWriteStream& s) { s.Write(70, 4); s.Write(64, 4); });
        // The value 8192 is 64 * 128, which takes more than the seven bits of a plain controller
        // value.
        WriteElement(w, TAG_CTRL, 503, 1000, 200, 0, 5, 1, [](CQsnWriteStream& s) { s.Write(10, 4); s.Write(8192, 4); });
        WriteElement(w, TAG_BEND, 504, 1000, 300, 0, 7, 0xFF, [](CQsnWriteStream& s) { s.Write(static_cast<DWORD>(-300), 4); });
        WriteElement(w, TAG_PCHG, 505, 1000, 400, 0, 9, 3, [](CQsnWriteStream& s) { s.Write(200, 1); });
        WriteElement(w, TAG_META, 506, 1000, 500, 3, 0, 0xFF, [](CQsnWriteStream& s) { s.WriteBlob("Flute", 5); });
        WriteElement(w, TAG_SYSX, 507, 1000, 600, 240, 0, 0xFF, [](CQsnWriteStream& s) { s.WriteBlob("\x7E\x7F\x09\x01\xF7", 5); });
        WriteElement(w, TAG_SYSX, 508, 1000, 700, 0xF2, 0, 0xFF, [](CQsnWriteStream& s) { s.WriteBlob("\xF2\x10\x20", 3); });
    };
    const std::vector<DWORD> ids = {501, 502, 503, 504, 505, 506, 507, 508};
    write("seed_midi_elements.qsn", ids, every, 0, true);
    // Nine bytes are fewer than the last record holds, so the file ends inside that record and the
    // load must fail.
    write("seed_midi_elements_cut.qsn", ids, every, 9, false);
    // A blob count past its record (and past the file), a body cut before its fields, odd voice
    // and kind values.
    write("seed_midi_blob_past_record.qsn", {506, 507}, [](CQsnWriteStream& w) {
        // The count claims 40 bytes but four follow, so reading on would run into the record of
        // element 507.
        WriteElement(w, TAG_META, 506, 1000, 0, 1, 0, 0xFF, [](CQsnWriteStream& s) { s.Write(40, 2); s.Write(0x41424344, 4); });
        WriteElement(w, TAG_PCHG, 507, 1000, 0, 0, 0, 0xFF, [](CQsnWriteStream& s) { s.Write(1, 1); });
    }, 0, false);
    write("seed_midi_blob_past_file.qsn", {506}, [](CQsnWriteStream& w) {
        // Here the count of 65535 is followed by one byte, and there is no later record to run
        // into.
        WriteElement(w, TAG_SYSX, 506, 1000, 0, 240, 0, 0xFF, [](CQsnWriteStream& s) { s.Write(0xFFFF, 2); s.Write(1, 1); });
    }, 0, false);
    write("seed_midi_short_body.qsn", {501}, [](CQsnWriteStream& w) {
        w.BeginRecord(TAG_CTRL, 501);
        w.Write(1000, 4);
        w.Write(0, 4);
        // The record ends after 10 of the 17 bytes of the common head, halfway through the kind.
        w.Write(0, 2);
        w.EndRecord();
    }, 0, false);
    write("seed_midi_odd_values.qsn", {501, 502, 503}, [](CQsnWriteStream& w) {
        // Negative position and time and extreme numbers are expected to load: the reader takes
        // values out of range as they are and fails on broken structure.
        WriteElement(w, TAG_CTRL, 501, 1000, -5, 0x7FFFFFFF, -1, 0x7F, [](CQsnWriteStream& s) { s.Write(0xFFFFFFFF, 4); s.Write(0x80000000, 4); });
        // Covers an empty blob, together with a position of 0x9000 = 36864, beyond the bar width
        // of 32768.
        WriteElement(w, TAG_META, 502, 1000, 0x9000, -1, 0x7FFFFFFF, 0x80, [](CQsnWriteStream& s) { s.WriteBlob("", 0); });
        WriteElement(w, TAG_SYSX, 503, 1000, 0, 0x12345, 0, 4, [](CQsnWriteStream& s) { s.WriteBlob("\x01", 1); });
    }, 0, true);
}

}  // namespace

namespace {

// Returns the first meta element of the track name kind, or null if the measure has none. Meta
// elements of other kinds, such as plain text, don't count.
CMetaEvChunk* TrackNameElement(const CMeasure* measure)
{
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        if (auto* meta = dynamic_cast<CMetaEvChunk*>(measure->GetChunk(i)); meta && meta->GetKindValue() == MIDI_META_TRACK_NAME) return meta;
    return nullptr;
}

// The name of a staff is held in three places: the staff, a track name element in its first bar
// and the event of that element. The test changes it from the staff and then from the event, and
// checks that the others follow.
TEST(MidiChunkStaff, TheStaffNameLivesInATrackNameElementAndItsEvent)
{
    ChunkDocument d;
    CStaff* staff = d.part->GetGrid()->GetStaff(0);
    const Bytes before = d.Saved();
    d.Act([&] { staff->ChangeNameAndAbbreviation(&d.transaction, "Flute", "Fl."); });
    CMetaEvChunk* element = TrackNameElement(d.Cell(0, 0));
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->GetText().GetString(), "Flute");
    // The track name kind gets its own event class, whose text edits reach the staff as well.
    auto* event = dynamic_cast<CMidiTrackNameText*>(element->GetMidiEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetMeasure(), d.MidiCell(0, 0));
    EXPECT_STREQ(event->GetText().GetString(), "Flute");

    // Renaming through the event renames the staff and its element.
    d.Act([&] { event->ChangeText(d.transaction, "Horn"); });
    EXPECT_STREQ(staff->GetName().GetString(), "Horn");
    EXPECT_STREQ(element->GetText().GetString(), "Horn");
    // The rename must reuse the element; a second one would leave two track names in the bar.
    EXPECT_EQ(TrackNameElement(d.Cell(0, 0)), element);

    ASSERT_TRUE(d.history.Undo());
    EXPECT_STREQ(staff->GetName().GetString(), "Flute");
    EXPECT_STREQ(element->GetText().GetString(), "Flute");
    ASSERT_TRUE(d.history.Undo());
    // Before the first naming there was no such element, so undo has to remove it and not just
    // empty its text.
    EXPECT_EQ(TrackNameElement(d.Cell(0, 0)), nullptr);
    EXPECT_EQ(d.Saved(), before);
}

// Sets a pan on staff 1 and checks the controller elements made for it in the first bar, then that
// one undo removes them all.
TEST(MidiChunkStaff, PanIsOneControllerElementPerVoice)
{
    ChunkDocument d;
    CStaff* staff = d.part->GetGrid()->GetStaff(1);
    const Bytes before = d.Saved();
    // Called outside Act. As a single Undo below reverts everything, SetPan has to record its own
    // step.
    staff->SetPan(&d.transaction, 14);
    std::vector<int> voices;
    const CMeasure* first = d.Cell(1, 0);
    for (int i = 0; i < first->GetChunkCount(); ++i) {
        const auto* control = dynamic_cast<const CControlEvChunk*>(first->GetChunk(i));
        if (!control) continue;
        voices.push_back(control->GetMidiVoice());
        EXPECT_EQ(control->GetController(), 10);
        // The value has 14 bits with the pan in the upper seven: 14 * 128 = 1792, from which the
        // event gives back 14 as its upper byte.
        EXPECT_EQ(control->GetValue(), 14 * 128);
        EXPECT_EQ(control->GetMidiTime(), 0);
        ASSERT_NE(control->GetFirstEvent(), nullptr);
        EXPECT_EQ(control->GetFirstEvent()->GetMsb(), 14);
    }
    // Four elements, one for each of the voices 0 to 3, standing in voice order in the measure.
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 4);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Saved(), before);
    EXPECT_EQ(d.MidiCell(1, 0)->GetEventCount(), 0);
}

// Saves a score whose staff name and track name element disagree, then checks that
// UpdateTrackNameElements repairs the opened score from the staff name.
TEST(MidiChunkStaff, AnOpenedScoreGetsItsTrackNamesInStep)
{
    struct Case {
        const char* name;
        // False removes the element before saving, and `storedText` then goes unused.
        bool keepElement;
        const char* storedText;
    };
    const Case cases[] = {
        {"a missing element is made", false, ""},
        {"a stale text follows the name", true, "Old"},
        {"a matching text stays", true, "Flute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkDocument d;
        d.Act([&] { d.part->GetGrid()->GetStaff(0)->ChangeNameAndAbbreviation(&d.transaction, "Flute", "Fl."); });
        CMetaEvChunk* element = TrackNameElement(d.Cell(0, 0));
        ASSERT_NE(element, nullptr);
        // Written straight to the element, without the staff knowing, so the saved file holds the
        // name "Flute" beside a different text in the second case.
        if (c.keepElement) element->SetText(c.storedText);
        else d.Cell(0, 0)->RemoveChunk(element).reset();

        CScoreModelDocumentData doc;
        CScore opened;
        ASSERT_TRUE(LoadScore(opened, doc, d.Saved()));
        // The update is a separate call after the load; the staff name wins over the text of the
        // element.
        opened.UpdateTrackNameElements();
        const CMetaEvChunk* named = TrackNameElement(opened.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0));
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(named->GetText().GetString(), "Flute");
        // In step, a second pass changes nothing.
        const Bytes once = SaveScore(opened);
        opened.UpdateTrackNameElements();
        EXPECT_EQ(SaveScore(opened), once);
    }
}

// Checks which events give syllables: one with two verses, one without lyrics and one that starts
// at the bar's end.
TEST(MidiChunkStaff, LyricsComeFromTheVerticalEventsInTheBar)
{
    ChunkDocument d;
    CMeasure* cell = d.Cell(0, 0);
    // Makes an event with a stem and one lyric per verse. The stem takes id + 1, so the ids passed
    // in must leave a gap.
    const auto addEvent = [&](DWORD id, std::vector<CString> verses) {
        auto event = std::make_unique<CVerticalEventChunk>(id);
        int slot = 0;
        event->AddDurationChunk(std::make_unique<CStemChunk>(id + 1, 4, 0), slot);
        for (int v = 0; v < static_cast<int>(verses.size()); ++v) event->SetLyric(tagVeLyric(verses[static_cast<size_t>(v)], '-', v), v);
        // Taken before the move, since `event` is empty afterwards. The measure owns the object
        // and the pointer stays valid while it does.
        CVerticalEventChunk* raw = event.get();
        cell->AddChunk(std::move(event));
        return raw;
    };
    CVerticalEventChunk* sung = addEvent(700, {"la", "lu"});
    CVerticalEventChunk* silent = addEvent(710, {});
    CVerticalEventChunk* late = addEvent(720, {"past"});
    // The bar times its events as they are added; the times are set once all are in.
    sung->SetStartTime(129024);  // beat 4
    silent->SetStartTime(43008);
    // 4 * 43008 = 172032 is the first time outside the bar, so its syllable must not be collected
    // here.
    late->SetStartTime(172032);  // the bar's end
    const CMidiMeasure* measure = d.MidiCell(0, 0);
    const std::vector<KaraokeLyricGroup> groups = measure->CollectLyrics();
    // The silent event makes no empty group, and the late one is left out.
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 2u) << "one syllable per verse";
    EXPECT_STREQ(groups[0][1].lyric.text.GetString(), "lu");
    // Three quarters in: 129024 / 43008 * 120 = 360 ticks.
    EXPECT_EQ(groups[0][0].position, 360);
    const int length = measure->ScoreUnitsToTicks(sung->GetShortestDuration(true));
    ASSERT_GT(length, 0);
    // The bar has 480 ticks, so a syllable starting at 360 has at most 120 left, however long its
    // note is.
    EXPECT_EQ(groups[0][0].length, std::min(length, 120)) << "cut at the bar's end";
}

}  // namespace

}  // namespace midi_chunks_test
