#include "midi/model/MidiTestDocument.h"

#include "midi/convert/VoiceAssignment.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <memory>

using midi_test::TestMidiDocument;

namespace {

struct VoiceSong {
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);

    CMidiNote* Note(int tick, int length, int key)
    {
        auto owned = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 100, 0, 0);
        CMidiNote* note = owned.get();
        EXPECT_TRUE(track->PlaceEvent(std::move(owned), tick));
        track->SetNoteLength(note, length);
        return note;
    }
};

struct LimitGuard {
    explicit LimitGuard(int limit) : saved(GetVoiceLimit()) { SetVoiceLimit(limit); }
    ~LimitGuard() { SetVoiceLimit(saved); }
    int saved;
};

}  // namespace

TEST(VoiceAssignmentTest, ChordsShareAVoiceAndOverlapsTakeOthers)
{
    struct NoteSpec {
        int tick, length, key, voice;
    };
    struct Case {
        const char* name;
        int limit;
        std::vector<NoteSpec> notes;
        std::vector<bool> used;
    };
    const Case cases[] = {
        {"limit 0: a chord in voice 0, an overlap gets none", 0,
         {{0, 120, 60, 0}, {0, 120, 64, 0}, {0, 120, 67, 0}, {60, 120, 72, -1}}, {true, false, false, false}},
        {"unison in a chord takes a voice of its own", 3, {{0, 120, 60, 0}, {0, 120, 60, 1}}, {true, true, false, false}},
        {"a melody without overlaps stays in voice 0", 3, {{0, 60, 60, 0}, {60, 60, 62, 0}, {120, 120, 64, 0}, {240, 240, 65, 0}}, {true, false, false, false}},
        {"different ends take different voices", 3, {{0, 240, 48, 0}, {0, 120, 60, 1}, {120, 120, 62, 1}}, {true, true, false, false}},
        // Melody in voice 0 over a bass in voice 1; the bass ends; a later three-note chord
        // while nothing else sounds spreads its last note into the silent voice 1.
        {"limit 1: chord spreads into the silent voice", 1,
         {{0, 60, 72, 0}, {0, 120, 48, 1}, {60, 60, 74, 0}, {240, 120, 60, 0}, {240, 120, 64, 0}, {240, 120, 67, 1}}, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        LimitGuard guard(c.limit);
        VoiceSong s;
        std::vector<CMidiNote*> notes;
        for (const NoteSpec& n : c.notes) notes.push_back(s.Note(n.tick, n.length, n.key));
        AssignVoicesInTrack(s.track);
        for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i]->GetVoice(), c.notes[i].voice) << c.name << " note " << i;
        for (int v = 0; v < 4; ++v) EXPECT_EQ(s.track->GetMeasureByIndex(0)->IsVoiceUsed(v), c.used[static_cast<size_t>(v)]) << c.name << " voice " << v;
    }
}

TEST(VoiceAssignmentTest, BusyVoicesDoNotCarryOverTheBarLine)
{
    LimitGuard guard(3);
    VoiceSong s;
    // The first piece ends at the bar line without an end marker, so its voice stays busy to the
    // end of bar 1; the piece in bar 2 starts afresh in voice 0.
    CMidiNote* tied = s.Note(0, 720, 60);
    CMidiNote* inner = s.Note(240, 120, 64);
    AssignVoicesInTrack(s.track);
    EXPECT_EQ(tied->GetVoice(), 0);
    EXPECT_EQ(inner->GetVoice(), 1);
    CMidiNote* piece = tied->GetContinuation();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetVoice(), 0);
    EXPECT_TRUE(s.track->GetMeasureByIndex(1)->IsVoiceUsed(0));
    EXPECT_FALSE(s.track->GetMeasureByIndex(1)->IsVoiceUsed(1));
}

TEST(VoiceAssignmentTest, OnsetTableGroupsByStartAndEnd)
{
    COnsetTable table;
    tagEndGroup& a = table.FindOrAdd(0, 100);
    a.voice = 2;
    EXPECT_EQ(&table.FindOrAdd(0, 100), &a);
    table.FindOrAdd(0, 50);
    table.FindOrAdd(10, 50);
    ASSERT_EQ(table.GetGroups().size(), 2u);
    EXPECT_EQ(table.GetGroups()[0].ends.size(), 2u);
    EXPECT_EQ(table.GetGroups()[1].ends[0].voice, -1);
}
