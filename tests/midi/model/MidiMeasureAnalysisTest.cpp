// The note analyses of a MIDI measure: voices used, key statistics, key range and note lookup.
#include "MidiTestDocument.h"

#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace midi_measure_analysis_test {

namespace {

using namespace midi_test;

// Initialisers in the tables below follow this field order, so {60, 0, 10, -1} is key 60 at tick 0
// for 10 ticks with voice -1.
struct Note {
    int key;
    int tick;
    int length;
    int voice;
};

// The measure belongs to a part inside doc, so the returned pointer is good only while doc lives.
CMidiMeasure* Fill(TestMidiDocument& doc, const std::vector<Note>& notes)
{
    CMidiMeasure* measure = doc.AddPart(1, 1)->GetTrack(1)->GetFirstMeasure();
    for (const Note& n : notes) {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), n.key, 100, n.tick, n.length);
        note->SetVoice(n.voice);
        measure->AddEvent(std::move(note));
    }
    return measure;
}

TEST(MidiMeasureAnalysis, KeyRangeIgnoresNotesWithoutLength)
{
    struct Case {
        const char* name;
        std::vector<Note> notes;
        int lowest;
        int highest;
    };
    // In the third case the silent 90 would raise the top to 90 if it counted, and ending the scan
    // there would lose 40 and 72.
    const Case cases[] = {
        {"no notes", {}, -1, -1},
        {"one note", {{60, 0, 10, -1}}, 60, 60},
        {"a silent note between keeps the later ones", {{60, 0, 10, -1}, {90, 5, 0, -1}, {40, 10, 10, -1}, {72, 20, 5, -1}}, 40, 72},
        {"a silent note first sets nothing", {{20, 0, 0, -1}, {64, 10, 5, -1}}, 64, 64},
        {"only silent notes", {{20, 0, 0, -1}}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMidiDocument doc;
        const CMidiMeasure* measure = Fill(doc, c.notes);
        // Starting from 0 rather than -1 shows that the call itself writes -1 when no note counts.
        int lowest = 0, highest = 0;
        measure->UpdateKeyRange(lowest, highest);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
    }
}

TEST(MidiMeasureAnalysis, VoicesStatisticsAndLookup)
{
    TestMidiDocument doc;
    // Of the voices 2, -1 and 7 only 2 is an index into the four flags, so the other two must
    // leave no mark.
    const CMidiMeasure* measure = Fill(doc, {{60, 0, 10, 2}, {62, 30, 10, -1}, {64, 30, 10, 7}});
    // Flags start true so that the false results prove the call clears the array first.
    bool voices[4] = {true, true, true, true};
    measure->CollectVoices(voices);
    EXPECT_FALSE(voices[0]);
    EXPECT_FALSE(voices[1]);
    EXPECT_TRUE(voices[2]);
    EXPECT_FALSE(voices[3]);

    LONGLONG sum = 0;
    int count = 0;
    BYTE table[256] = {};
    measure->CollectNoteStatistics(sum, count, table);
    EXPECT_EQ(sum, 60 + 62 + 64);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(table[62], 1);
    EXPECT_EQ(table[61], 0);

    // Two notes start at tick 30, so the key decides; key 60 exists only at tick 0 and is not
    // found at 30.
    const CMidiNote* found = measure->FindNote(30, 64);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetKey(), 64);
    EXPECT_EQ(measure->FindNote(30, 60), nullptr);
}

}  // namespace

}  // namespace midi_measure_analysis_test
