/*
 * Checks meta events on three levels: the bytes they read and write, the texts and edits of their
 * columns, and their life inside a document. The free-standing tests build events directly or with
 * CreateMidiEvent, serialize them through CMidiByteBuffer and compare byte vectors. The MetaEvents
 * fixture holds a document with one two-bar track; its tests insert and change events through the
 * shared transaction and then step the history back and forth. Pointers to inserted events stay in
 * use across these steps, but after a deletion or the undo of an insertion the event is looked up
 * by id.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"

#include <gtest/gtest.h>

#include <functional>

namespace midi_meta_events_test {

using namespace midi_test;

namespace {

// A failed write is reported here but does not stop the test; the caller then compares whatever
// bytes had reached the buffer.
std::vector<BYTE> Written(const CMidiTrackEvent& event)
{
    CMidiByteBuffer out;
    EXPECT_TRUE(event.WriteBytes(out, 0));
    return out.GetBytes();
}

// Leaves out the terminating zero, since a text event stores its length in front of the characters
// instead of ending them with a zero.
std::vector<BYTE> Bytes(const char* text) { return std::vector<BYTE>(text, text + std::char_traits<char>::length(text)); }

// The first vector is taken by value, so the caller's copy stays unchanged while this one grows.
std::vector<BYTE> Join(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The data after status and type (count and bytes) read by a new event of the type; what it then
// writes. Corrupt counts fail without consuming anything.
TEST(MidiMetaEventBytes, ReadWriteAndCorruptCounts)
{
    struct Case {
        // The type goes to the factory rather than into the input, so the same count rule can be
        // tried on different event classes.
        int type;
        // Starts with the count in variable-length form, seven bits to a byte: 83 00 means 3 * 128
        // + 0 = 384, and a lone 81 promises another byte that never comes.
        std::vector<BYTE> input;
        bool ok;
        // Includes the count itself: 02 'H' 'i' 99 consumes 3 bytes and leaves 99 for the next
        // event.
        size_t consumed;
        // May differ from the input, because reading brings values into range: key signature 09 05
        // comes back as 07 01, while F9, which is -7 as a signed byte, is kept.
        std::vector<BYTE> written;  // after a successful read
    } cases[] = {
        {0x00, {0x02, 0x12, 0x34}, true, 3, {0xFF, 0x00, 0x02, 0x12, 0x34}},
        {0x20, {0x01, 0x05}, true, 2, {0xFF, 0x20, 0x01, 0x05}},
        {0x20, {0x00}, false, 0, {}},
        {0x00, {0x02, 0x12}, false, 0, {}},
        {0x01, {0x02, 'H', 'i', 0x99}, true, 3, {0xFF, 0x01, 0x02, 'H', 'i'}},
        {0x05, {0x00}, true, 1, {0xFF, 0x05, 0x00}},
        {0x2F, {0x00}, true, 1, {0xFF, 0x2F, 0x00}},
        {0x51, {0x03, 0x07, 0xA1, 0x20}, true, 4, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {0x51, {0x02, 0x07, 0xA1}, false, 0, {}},
        {0x54, {0x05, 1, 2, 3, 4, 5}, true, 6, {0xFF, 0x54, 0x05, 1, 2, 3, 4, 5}},
        {0x54, {0x04, 1, 2, 3, 4}, false, 0, {}},
        {0x59, {0x02, 0xF9, 0x01}, true, 3, {0xFF, 0x59, 0x02, 0xF9, 0x01}},
        {0x59, {0x02, 0x09, 0x05}, true, 3, {0xFF, 0x59, 0x02, 0x07, 0x01}},
        {0x59, {0x01, 0x09}, false, 0, {}},
        {0x58, {0x03, 6, 3, 24}, false, 0, {}},
        {0x7F, {0x03, 0x00, 0x00, 0x41}, true, 4, {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41}},
        {0x7F, {0x8F, 0xFF, 0xFF, 0x7F, 0x01}, false, 0, {}},  // a count of 256 MB over one byte
        {0x01, {0x83, 0x00, 'A'}, false, 0, {}},               // 384 bytes announced, one there
        {0x0A, {0x81}, false, 0, {}},                          // the count is cut short
        {0x0A, {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(1, 0xFF, c.type);
        // Has to stop the test, because the lines below dereference the event.
        ASSERT_NE(event, nullptr);
        CMidiByteBuffer in(c.input);
        EXPECT_EQ(event->ReadBytes(in), c.ok) << std::hex << c.type << " " << c.input.size();
        // Checked after failures too: a read that has already decoded the count must put the
        // position back to 0.
        EXPECT_EQ(in.GetReadPosition(), c.consumed) << std::hex << c.type;
        if (c.ok) {
            EXPECT_EQ(Written(*event), c.written) << std::hex << c.type;
        }
    }
}

// Every class writes bytes that read back into equal values; GetData is the data part only.
TEST(MidiMetaEventBytes, EveryClassRoundTrips)
{
    // Holds the events through their base class, so each one is given its values before it is
    // moved in; afterwards the local pointer is empty.
    std::vector<std::unique_ptr<CMidiMetaEvent>> events;
    auto data = std::make_unique<CMidiMetaData>(1, 0x7F);
    data->SetBytes({0x00, 0x41, 0xFF});
    events.push_back(std::move(data));
    events.push_back(std::make_unique<CMidiMetaEOT>(2));
    auto number = std::make_unique<CMidiMetaNumber>(3, 0, 0x00);
    number->SetValue(0x1234);
    events.push_back(std::move(number));
    auto smpte = std::make_unique<CMidiMetaSMPTE>(4);
    // Four different bytes and a separate fifth value make a swapped order visible in the
    // comparison.
    smpte->SetValues(0x04030201, 99);
    events.push_back(std::move(smpte));
    for (int type : {0x01, 0x06, 0x07, 0x08, 0x09}) {
        auto text = std::make_unique<CMidiMetaText>(5, type);
        text->SetText("a text");
        events.push_back(std::move(text));
    }
    auto copyright = std::make_unique<CMidiCopyrightText>(6);
    copyright->SetText("(c)");
    events.push_back(std::move(copyright));
    auto name = std::make_unique<CMidiTrackNameText>(7);
    name->SetText("Bass");
    events.push_back(std::move(name));
    auto instrument = std::make_unique<CMidiInstrumentNameText>(8);
    instrument->SetText("Organ");
    events.push_back(std::move(instrument));
    auto lyric = std::make_unique<CMidiLyricText>(9);
    lyric->SetText("la-");
    events.push_back(std::move(lyric));
    auto tempo = std::make_unique<CMidiTempo>(10);
    tempo->SetMicroseconds(0x123456);
    events.push_back(std::move(tempo));
    events.push_back(std::make_unique<CMidiTimeSignature>(11));
    auto key = std::make_unique<CMidiMetaKeySignature>(12);
    // A negative key checks that the sign survives the trip through a single byte, where -5 is FB.
    key->SetKey(-5);
    key->SetMinor(1);
    events.push_back(std::move(key));

    for (const auto& event : events) {
        const std::vector<BYTE> bytes = Written(*event);
        // Status, type and a one-byte count are the least a meta event can have. The check also
        // guards bytes[1] and the begin() + 2 below.
        ASSERT_GE(bytes.size(), 3u);
        std::unique_ptr<CMidiTrackEvent> back = CreateMidiEvent(99, bytes[0], bytes[1]);
        ASSERT_NE(back, nullptr);
        // typeid applied to a reference gives the dynamic class, so the comparison shows whether
        // the factory picked the class that wrote the bytes.
        const CMidiTrackEvent& read = *back;
        const CMidiMetaEvent& source = *event;
        EXPECT_EQ(typeid(read), typeid(source)) << std::hex << event->GetKind();
        // ReadBytes expects to start at the count, so status and type are skipped.
        CMidiByteBuffer in(std::vector<BYTE>(bytes.begin() + 2, bytes.end()));
        ASSERT_TRUE(back->ReadBytes(in)) << std::hex << event->GetKind();
        EXPECT_EQ(Written(*back), bytes) << std::hex << event->GetKind();
        EXPECT_EQ(static_cast<CMidiMetaEvent&>(*back).GetData(), event->GetData());
        // Taking the tail by the size of the data works for any width of the count, and for the
        // end of track, where both sides are empty.
        EXPECT_EQ(event->GetData(), std::vector<BYTE>(bytes.end() - static_cast<long>(event->GetData().size()), bytes.end()));
    }
}

TEST(MidiMetaEventBytes, NumbersTakeTheirTypeLength)
{
    // A length of 0 in the constructor asks for the default of the type; these are the expected
    // defaults.
    const std::pair<int, int> lengths[] = {{0x00, 2}, {0x20, 1}, {0x21, 1}, {0x7E, 4}};
    for (const auto& [type, length] : lengths) EXPECT_EQ(CMidiMetaNumber(1, 0, type).GetLength(), length) << type;
    CMidiMetaNumber prefix(1, 0, 0x20);
    // The value needs two bytes but the event has one, so just the low byte 03 is written.
    prefix.SetValue(0x1203);
    EXPECT_EQ(Written(prefix), (std::vector<BYTE>{0xFF, 0x20, 0x01, 0x03}));
    // A length other than 0 overrides the default of the type, which would be 2 here.
    EXPECT_EQ(CMidiMetaNumber(1, 3, 0x00).GetLength(), 3);

    // A count below the event's length fails; bytes beyond it are left unread.
    CMidiMetaNumber number(1, 0, 0x00);
    // One buffer serves both calls. The failed call must leave it at the start, so that the second
    // reads 12 34 as 0x1234, high byte first, and leaves 56.
    CMidiByteBuffer shortCount({0x12, 0x34, 0x56});
    EXPECT_FALSE(number.ParseData(1, shortCount));
    EXPECT_TRUE(number.ParseData(3, shortCount));
    EXPECT_EQ(number.GetValue(), 0x1234u);
    EXPECT_EQ(shortCount.GetRemaining(), 1u);
}

TEST(MidiMetaEventBytes, SetDataIgnoresShortData)
{
    CMidiMetaSMPTE smpte(1);
    // The first byte lands in the lowest byte of the word, so 1, 2, 3, 4 become 0x04030201; the
    // fifth is not part of the word.
    smpte.SetData({1, 2, 3, 4, 5});
    EXPECT_EQ(smpte.GetWord(), 0x04030201u);
    // Two bytes are fewer than the five this event needs, so the earlier values must survive.
    smpte.SetData({9, 9});
    EXPECT_EQ(smpte.GetWord(), 0x04030201u);
    CMidiMetaData data(2, 0x60);
    // Plain data has no fixed length, so an empty vector is a valid value and not short data.
    data.SetData({});
    EXPECT_TRUE(data.GetData().empty());
}

TEST(MidiMetaEventBytes, InstrumentNameFollowsAChannelPrefix)
{
    // Declared before the event, so it is destroyed after it and the linked instrument outlives
    // the link.
    CMidiInstrumentList list(nullptr);
    CMidiInstrument* organ = list.CreateInstrument();
    organ->SetChannel(3);
    CMidiInstrumentNameText event(1);
    event.SetText("own");
    // Without a linked instrument the event writes its own text and no channel prefix.
    EXPECT_EQ(Written(event), Join({0xFF, 0x04, 0x03}, Bytes("own")));
    event.SetInstrument(organ);
    // The name is set after linking, so the event has to show the instrument's current name in
    // place of its own text "own".
    organ->SetName("Organ");
    EXPECT_EQ(event.GetText(), "Organ");
    // Two events in one write: FF 20 01 03 is the prefix for channel 3, 00 is the delta time
    // between them, and FF 04 05 starts the name with its length.
    EXPECT_EQ(Written(event), Join({0xFF, 0x20, 0x01, 0x03, 0x00, 0xFF, 0x04, 0x05}, Bytes("Organ")));
    EXPECT_EQ(event.GetData(), Bytes("Organ"));
    event.SetText("Church");
    EXPECT_EQ(organ->GetName(), "Church") << "the text names the linked instrument";
}

TEST(MidiMetaEventColumns, TypeNamesAndValueTexts)
{
    const std::pair<int, const char*> names[] = {
        {0x00, "# Number"},       {0x03, "# Name"},         {0x08, "# Program"},    {0x09, "# Device"},
        {0x21, "# Port Prefix"},  {0x2F, "# End of Track"}, {0x59, "# Key Signature"},
        {0x7F, "# Sequencer Specyfic"}, {0x0A, "# Undefined"}, {0x80, "# Undefined"},
    };
    for (const auto& [type, name] : names) {
        // The event belongs to no measure, which is why columns 1 and 3 are expected to be empty
        // below.
        std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(1, 0xFF, type);
        EXPECT_EQ(event->GetColumnText(0, 0), name) << std::hex << type;
        EXPECT_EQ(event->GetColumnText(1, 0), "") << std::hex << type;
        EXPECT_EQ(event->GetColumnText(3, 0), "") << std::hex << type;
    }

    CMidiMetaData data(1, 0x7F);
    data.SetBytes({0x0A, 0xFF});
    CMidiMetaSMPTE smpte(2);
    // Read from the lowest byte up: 17 is 23 hours, 3B is 59 minutes, 3B is 59 seconds and 1D is
    // 29 frames. The 99 is the last column.
    smpte.SetValues(0x1D3B3B17, 99);
    CMidiMetaNumber number(3, 0, 0);
    number.SetValue(4660);
    struct Case {
        const CMidiTrackEvent* event;
        int columns;
        int column;
        const char* header;
        const char* text;
    } cases[] = {
        {&data, 6, 5, "Value", "0A FF "}, {&number, 6, 5, "Value", "4660"}, {&smpte, 10, 5, "Hr.", "23"},
        {&smpte, 10, 6, "Min.", "59"},     {&smpte, 10, 9, "Ff.", "99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->GetColumnCount(), c.columns);
        EXPECT_EQ(c.event->GetColumnHeader(c.column), c.header);
        EXPECT_EQ(c.event->GetColumnText(c.column, 0), c.text);
    }
}

TEST(MidiMetaEventLyrics, UnlinkedKaraokeRecords)
{
    // An empty text is shown as an underscore with a space as separator; a trailing space also
    // gives a space, and the texts without one give a hyphen.
    struct Case {
        const char* text;
        const char* shown;
        char separator;
    } cases[] = {{"", "_", ' '}, {"la", "l", '-'}, {"word ", "word", ' '}, {"a", "a", '-'}};
    for (const Case& c : cases) {
        CMidiLyricText lyric(1);
        lyric.SetText(c.text);
        CString text;
        // This start value and the -1 below are not among the expected results, so the call has to
        // set both.
        char separator = 0;
        int length = -1;
        lyric.GetKaraokeLyric(text, separator, length);
        EXPECT_EQ(text, c.shown) << c.text;
        EXPECT_EQ(separator, c.separator) << c.text;
        EXPECT_EQ(length, 0);
    }
}

class MetaEvents : public ::testing::Test {
protected:
    // A failed ASSERT leaves just this helper; the calling test goes on, so its later checks may
    // fail as a consequence. The same holds for Redo.
    void Undo() { ASSERT_TRUE(doc.history.Undo()); }
    void Redo() { ASSERT_TRUE(doc.history.Redo()); }
    // Searches by id, so a test need not touch a pointer to an event that has been deleted or
    // undone.
    CMidiTrackEvent* Find(LONG id) const
    {
        for (int m = 0; m < track->GetMeasureCount(); ++m)
            if (CMidiTrackEvent* event = track->GetMeasureByIndex(m)->FindEventById(id)) return event;
        return nullptr;
    }
    // Returns null if the insertion fails or the factory makes another class than Event, so
    // callers check the result before use. It opens its own transaction and is also called inside
    // one that is already open, as in the end-of-track steps.
    template <class Event>
    Event* Insert(int type, int tick = 10, CMidiMeasure* measure = nullptr)
    {
        doc.transaction.Begin(0);
        auto* event = dynamic_cast<Event*>(InsertMidiEventWithUndo(doc.transaction, measure ? measure : first, tick, 0xFF, type));
        doc.transaction.End();
        return event;
    }

    // The order of these members matters: each of the following initializers uses the one before
    // it, and members are initialized in the order of declaration.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* first = track->GetFirstMeasure();
};

// Each value change is undoable; deleting the free event and undoing brings it back with its
// values.
TEST_F(MetaEvents, ChangesAndDeletionsAreUndoable)
{
    // Created before the cases run, so the instrument event has something to link to; its bytes
    // then change through the instrument's name and the channel prefix.
    CMidiInstrument* organ = doc.instruments.CreateInstrument();
    auto* data = Insert<CMidiMetaData>(0x7F);
    auto* number = Insert<CMidiMetaNumber>(0x00);
    auto* smpte = Insert<CMidiMetaSMPTE>(0x54);
    auto* text = Insert<CMidiMetaText>(0x06);
    auto* instrument = Insert<CMidiInstrumentNameText>(0x04);
    auto* key = Insert<CMidiMetaKeySignature>(0x59);
    ASSERT_TRUE(data && number && smpte && text && instrument && key);

    struct Case {
        const char* name;
        CMidiTrackEvent* event;
        // Captures the local pointers by reference, so it must not outlive this test. The change
        // is made without an explicit Begin and End, and one Undo must still revert it.
        std::function<void()> change;
    } cases[] = {
        {"data", data, [&] { data->ChangeData(doc.transaction, {1, 2, 3}); }},
        {"number", number, [&] { number->ChangeValue(doc.transaction, 0x4321); }},
        {"smpte", smpte, [&] { smpte->ChangeOffset(doc.transaction, 0x01020304, 7); }},
        {"text", text, [&] { text->ChangeText(doc.transaction, "Verse"); }},
        {"instrument", instrument, [&] { instrument->ChangeInstrument(doc.transaction, organ); }},
        {"key", key, [&] { key->ChangeKeyAndMinor(doc.transaction, 9, 1); }},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> before = Written(*c.event);
        c.change();
        const std::vector<BYTE> after = Written(*c.event);
        EXPECT_NE(after, before) << c.name;
        Undo();
        EXPECT_EQ(Written(*c.event), before) << c.name;
        Redo();
        EXPECT_EQ(Written(*c.event), after) << c.name;

        // Fetched before the deletion, after which the old pointer is no longer used.
        const LONG id = c.event->GetId();
        c.event->Delete(doc.transaction);
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44182u) << c.name;
        EXPECT_EQ(Find(id), nullptr) << c.name;
        Undo();
        CMidiTrackEvent* back = Find(id);
        ASSERT_NE(back, nullptr) << c.name;
        // The restored event must carry the changed values, not those it had when inserted.
        EXPECT_EQ(Written(*back), after) << c.name;
        EXPECT_EQ(back->GetPlayedPosition(), 10) << c.name;
    }
}

// Every edit that reaches past the end of track takes it along; the end of track stays its
// measure's last event and is never doubled. A move to the end of a bar keeps it in that bar.
TEST_F(MetaEvents, EndOfTrackFollowsTheLastEvent)
{
    CMidiMeasure* second = first->GetNext();
    ASSERT_NE(second, nullptr);
    // The start of the second bar is also the end of the first, so this tick alone does not tell
    // which bar an event lies in.
    const int barEnd = second->GetSystem()->GetStartTick();
    // Set by the first step that inserts it and used by later ones, so the steps depend on their
    // order.
    CMidiNote* note = nullptr;
    CMidiTrackEvent* controller = nullptr;
    auto endsOfTrack = [&] {
        int count = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) count += measure->GetEvent(i)->GetKind() == MIDI_META_END_OF_TRACK && measure->GetEvent(i)->GetStatus() == MIDI_META;
        }
        return count;
    };
    struct Step {
        const char* name;
        std::function<void()> edit;
        // Absolute tick expected for the end of track: a note at 10 with length 100 gives 110,
        // with length 300 it gives 310, and tick 40 of the second bar gives barEnd + 40.
        int tick;
        int measure;
    } steps[] = {
        {"note inserted", [&] { note = InsertNote(doc.transaction, first, nullptr, 10, 100, 60, 90); }, 110, 0},
        {"note lengthened", [&] { note->ChangeLength(doc.transaction, 300); }, 310, 0},
        {"event inserted later", [&] { controller = Insert<CMidiMetaText>(0x01, 40, second); }, barEnd + 40, 1},
        {"event moved", [&] { controller->ChangeTime(doc.transaction, barEnd + 90); }, barEnd + 90, 1},
        // The end of track counts as the track's last event: it does not move back by itself.
        {"event moved back", [&] { controller->ChangeTime(doc.transaction, 200); }, barEnd + 90, 1},
        {"end moved into the first bar", [&] { track->GetEndOfTrack()->ChangeTime(doc.transaction, 400); }, 400, 0},
        {"end moved to the bar end", [&] { track->GetEndOfTrack()->ChangeTime(doc.transaction, barEnd); }, barEnd, 0},
    };
    for (const Step& step : steps) {
        doc.transaction.Begin(0);
        step.edit();
        doc.transaction.End();
        CMidiTrackEvent* eot = track->GetEndOfTrack();
        ASSERT_NE(eot, nullptr) << step.name;
        EXPECT_EQ(eot->GetAbsoluteTime(), step.tick) << step.name;
        EXPECT_EQ(eot->GetMeasure(), track->GetMeasureByIndex(step.measure)) << step.name;
        // The tick is not enough, since other events may share it; the end of track must also be
        // last in the event order of its measure.
        EXPECT_EQ(eot->GetMeasure()->GetEvent(eot->GetMeasure()->GetEventCount() - 1), eot) << step.name;
        EXPECT_EQ(endsOfTrack(), 1) << step.name;
    }
    // Reverts the last step alone, so the end of track goes from the bar end back to 400.
    Undo();
    EXPECT_EQ(track->GetEndOfTrack()->GetAbsoluteTime(), 400);
    EXPECT_EQ(track->GetEndOfTrack()->GetMeasure(), first);
}

// An event at the very start of a later bar moves the end of track into that bar, behind the
// event; undo and redo keep exactly one end of track, each time back in its own place.
TEST_F(MetaEvents, EndOfTrackFollowsAnEventAtTheStartOfTheNextBar)
{
    CMidiMeasure* second = first->GetNext();
    ASSERT_NE(second, nullptr);
    // Taken from the fixture's document but also used for the fresh ones below, which works
    // because both are built with AddPart(1, 2).
    const int barEnd = second->GetSystem()->GetStartTick();
    auto endsOfTrack = [&] {
        std::vector<const CMidiTrackEvent*> found;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (measure->GetEvent(i)->GetStatus() == MIDI_META && measure->GetEvent(i)->GetKind() == MIDI_META_END_OF_TRACK) found.push_back(measure->GetEvent(i));
        }
        return found;
    };
    auto expectEnd = [&](int tick, const CMidiMeasure* measure, const char* when) {
        const auto found = endsOfTrack();
        // Must leave the lambda when the count is wrong, because found[0] is read next.
        ASSERT_EQ(found.size(), 1u) << when;
        EXPECT_EQ(found[0], track->GetEndOfTrack()) << when;
        EXPECT_EQ(found[0]->GetAbsoluteTime(), tick) << when;
        EXPECT_EQ(found[0]->GetMeasure(), measure) << when;
        EXPECT_EQ(measure->GetEvent(measure->GetEventCount() - 1), found[0]) << when;
    };
    struct Case {
        const char* name;
        int before;  // tick of the end of track before the insertion
    } cases[] = {
        {"end inside the first bar", 110},
        {"end at the end of the first bar", barEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the histories apart. The fixture's track and first
        // are pointed into it, so they are valid only until the end of this pass.
        TestMidiDocument fresh;
        CMidiPart* p = fresh.AddPart(1, 2);
        track = p->GetTrack(1);
        first = track->GetFirstMeasure();
        second = first->GetNext();
        fresh.transaction.Begin(0);
        ASSERT_NE(InsertMidiEventWithUndo(fresh.transaction, first, 10, MIDI_META, 0x01), nullptr);
        ASSERT_NE(track->GetEndOfTrack(), nullptr);
        track->GetEndOfTrack()->ChangeTime(fresh.transaction, c.before);
        fresh.transaction.End();
        expectEnd(c.before, first, "before");
        // A second transaction, so that one Undo takes back the inserted event together with the
        // move of the end of track, but not the setup above.
        fresh.transaction.Begin(0);
        ASSERT_NE(InsertMidiEventWithUndo(fresh.transaction, second, 0, MIDI_META, 0x01), nullptr);
        fresh.transaction.End();
        // Tick 0 of the second bar is barEnd. In the second case the end of track stood at that
        // tick already, so only its measure shows that it moved.
        expectEnd(barEnd, second, "inserted");
        ASSERT_TRUE(fresh.history.Undo());
        expectEnd(c.before, first, "undone");
        ASSERT_TRUE(fresh.history.Redo());
        expectEnd(barEnd, second, "redone");
        ASSERT_TRUE(fresh.history.Undo());
        expectEnd(c.before, first, "undone again");
    }
}

// InsertEndOfTrack is one action; undo takes the event away again.
TEST_F(MetaEvents, InsertEndOfTrackIsOneAction)
{
    // A separate part, whose track has no end of track yet, as the check below confirms.
    CMidiTrack* other = doc.AddPart(1, 1)->GetTrack(1);
    ASSERT_NE(other, nullptr);
    CMidiMeasure* measure = other->GetFirstMeasure();
    ASSERT_NE(measure, nullptr);
    ASSERT_EQ(other->GetEndOfTrack(), nullptr);
    CMidiMetaEOT* eot = InsertEndOfTrack(doc.transaction, measure, 70);
    ASSERT_NE(eot, nullptr);
    EXPECT_EQ(eot->GetPlayedPosition(), 70);
    EXPECT_EQ(other->GetEndOfTrack(), eot);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44181u);
    Undo();
    EXPECT_EQ(other->GetEndOfTrack(), nullptr);
    // Without a measure nothing is inserted and the result is null.
    EXPECT_EQ(InsertEndOfTrack(doc.transaction, nullptr, 0), nullptr);
}

TEST_F(MetaEvents, UnchangedValuesRecordNothing)
{
    auto* number = Insert<CMidiMetaNumber>(0x00);
    auto* data = Insert<CMidiMetaData>(0x60);
    ASSERT_TRUE(number && data);
    // Counted after the insertions, which are steps of their own. A new number is 0 and new data
    // is empty, so the two calls below set what is already there.
    const size_t steps = doc.history.GetCount();
    number->ChangeValue(doc.transaction, 0);
    data->ChangeData(doc.transaction, {});
    EXPECT_EQ(doc.history.GetCount(), steps);
}

// Edited columns apply through the editors with their labels; the SMPTE minutes are bounded.
TEST_F(MetaEvents, EditedColumnsApply)
{
    auto* smpte = Insert<CMidiMetaSMPTE>(0x54);
    auto* text = Insert<CMidiMetaText>(0x01);
    auto* number = Insert<CMidiMetaNumber>(0x00);
    auto* data = Insert<CMidiMetaData>(0x60);
    ASSERT_TRUE(smpte && text && number && data);

    struct Case {
        CMidiTrackEvent* event;
        int column;
        const char* input;
        UINT label;
        // Reads the value back from the event after the edit. The result can differ from the
        // input: 75 minutes become 59, and the data text gains a trailing space.
        std::function<CString()> read;
        const char* expected;
    } cases[] = {
        {smpte, 6, "75", 44150, [&] { return smpte->GetColumnText(6, 0); }, "59"},
        {smpte, 9, "12", 44150, [&] { return smpte->GetColumnText(9, 0); }, "12"},
        {text, 5, "Chorus", 44126, [&] { return text->GetText(); }, "Chorus"},
        {number, 5, "77", 44149, [&] { return number->GetColumnText(5, 0); }, "77"},
        {data, 5, "01 A0", 44149, [&] { return data->GetColumnText(5, 0); }, "01 A0 "},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMidiParam> param = c.event->CreateParam(c.column);
        ASSERT_NE(param, nullptr) << c.input;
        // Parse accepts 75 as well; the bound shows in the value read back, not as a refusal.
        ASSERT_TRUE(param->Parse(c.input)) << c.input;
        EXPECT_TRUE(param->Apply(doc.transaction)) << c.input;
        EXPECT_EQ(doc.history.GetUndoLabelId(), c.label) << c.input;
        EXPECT_EQ(c.read(), c.expected) << c.input;
    }
    // The later edit of column 9 must leave the bounded minutes alone.
    EXPECT_EQ(smpte->GetValue(1), 59);
    // The same text again is no edit.
    std::unique_ptr<CMidiParam> same = text->CreateParam(5);
    ASSERT_TRUE(same->Parse("Chorus"));
    // Returns false because the text already is "Chorus" from the cases above.
    EXPECT_FALSE(text->ApplyParam(doc.transaction, *same));
    EXPECT_EQ(smpte->CreateParam(3), nullptr);
    ASSERT_NE(smpte->CreateParam(2), nullptr) << "the time of an attached event is editable";
}

// A track-name event names a MIDI-only track unless a later one follows in it.
TEST_F(MetaEvents, TrackNamesRenameTheTrack)
{
    auto* early = Insert<CMidiTrackNameText>(0x03, 0);
    ASSERT_NE(early, nullptr);
    early->ChangeText(doc.transaction, "Bass");
    EXPECT_EQ(track->GetName(), "Bass");
    // Placed in the second bar, so it comes after the early name and takes precedence over it.
    auto* late = Insert<CMidiTrackNameText>(0x03, 0, track->GetMeasureByIndex(1));
    ASSERT_NE(late, nullptr);
    late->ChangeText(doc.transaction, "Fretless");
    EXPECT_EQ(track->GetName(), "Fretless");
    early->ChangeText(doc.transaction, "Upright");
    EXPECT_EQ(track->GetName(), "Fretless") << "a later name follows";
    // Takes back "Upright" in the early event; the track keeps the later name throughout.
    Undo();
    EXPECT_EQ(early->GetText(), "Bass");
    EXPECT_EQ(track->GetName(), "Fretless");
}

TEST_F(MetaEvents, InsertedCopiesKeepTheirValues)
{
    auto* smpte = Insert<CMidiMetaSMPTE>(0x54);
    auto* lyric = Insert<CMidiLyricText>(0x05);
    ASSERT_TRUE(smpte && lyric);
    // Set directly and not through the transaction, so the history gains no step and the Undo
    // below removes just the copy.
    smpte->SetValues(0x01020304, 5);
    lyric->SetText("la");
    CMidiMeasure* second = track->GetMeasureByIndex(1);
    // The list type is spelled out because the two pointers have different classes and a plain
    // braced list could not deduce a common one.
    for (CMidiTrackEvent* source : std::initializer_list<CMidiTrackEvent*>{smpte, lyric}) {
        CMidiTrackEvent* copy = source->InsertCopy(doc.transaction, second, 30);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetMeasure(), second);
        EXPECT_EQ(copy->GetPlayedPosition(), 30);
        EXPECT_EQ(Written(*copy), Written(*source));
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44181u);
        // Taken before the Undo, after which the copy is no longer in the track and its pointer is
        // not used.
        const LONG id = copy->GetId();
        Undo();
        EXPECT_EQ(Find(id), nullptr);
    }
}

}  // namespace

}  // namespace midi_meta_events_test
