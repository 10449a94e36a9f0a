/*
 * Builds small songs note by note, runs the voice assignment on them and checks both the voice of
 * the notes and the voices the measure reports as used. Hand-made cases pin single rules with
 * written-out results. Random measures are then compared with a slower direct search that walks
 * the same events, so the two must agree on voices, on the used flags and on the order in which
 * notes claim voices. The voice limit is global state, so tests set it through a guard before
 * assigning.
 */
#include "midi/model/MidiTestDocument.h"

#include "midi/convert/VoiceAssignment.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using midi_test::TestMidiDocument;

namespace {

// The members initialise in this order: the part needs the document, and the track needs the part.
struct VoiceSong {
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);

    // Places the note first and sets its length through the track afterwards. The raw pointer is
    // taken before the move, because `owned` is empty once PlaceEvent has been called.
    CMidiNote* Note(int tick, int length, int key)
    {
        auto owned = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 100, 0, 0);
        CMidiNote* note = owned.get();
        EXPECT_TRUE(track->PlaceEvent(std::move(owned), tick));
        track->SetNoteLength(note, length);
        return note;
    }
};

// Saves the old limit before the constructor body sets the new one, and restores it on scope exit,
// also when an ASSERT leaves the test early.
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
        // The limit is the highest voice number, not a count: 0 allows voice 0 alone, 3 allows
        // voices 0 to 3. A note that finds no free voice expects -1.
        int limit;
        std::vector<NoteSpec> notes;
        std::vector<bool> used;
    };
    // In "different ends", key 48 holds voice 0 until 240 and key 60 holds voice 1 until 120. The
    // end at 120 frees voice 1 before the note starting on that tick asks for one, so key 62 gets
    // voice 1 again.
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
    // Sounds from 240 to 360 while the long note still holds voice 0, so it has to take voice 1.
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
    // The same start and end give the same entry. The address is compared before further ends are
    // added, so the check does not depend on entries staying in place.
    EXPECT_EQ(&table.FindOrAdd(0, 100), &a);
    table.FindOrAdd(0, 50);
    table.FindOrAdd(10, 50);
    // Three start and end pairs make two groups: start 0 with ends 100 and 50, and start 10 with
    // end 50. A new entry has voice -1 until one is assigned.
    ASSERT_EQ(table.GetGroups().size(), 2u);
    EXPECT_EQ(table.GetGroups()[0].ends.size(), 2u);
    EXPECT_EQ(table.GetGroups()[1].ends[0].voice, -1);
}

namespace {

// The assignment as a direct search over every group and slice (quadratic, short to read): the
// reference for the indexed assignment on measures of many notes.
void ReferenceAssign(CMidiMeasure* measure, int limit, std::vector<int>& voices, bool used[4])
{
    // Notes with the same start and the same end form one chord and share a voice, unless a unison
    // or the later spreading separates them.
    struct Group {
        int start, end, voice = -1;
        std::vector<CMidiNote*> notes;
    };
    // Holds the net change of sounding notes per voice at one tick, and later which used voices
    // are silent from that tick on.
    struct Slice {
        int tick, change = 0, voiceChange[4] = {}, candidates = 0;
        bool candidate[4] = {};
    };
    std::vector<Group> groups;  // in order of first onset, then of first end within it
    std::vector<int> onsets;
    std::vector<Slice> slices;
    int busy[4] = {};
    // Claims the lowest free voice up to the limit and marks it busy, or returns -1 and changes
    // nothing when none is free.
    const auto take = [&] {
        for (int v = 0; v <= limit; ++v)
            if (!busy[v]) {
                busy[v] = 1;
                return v;
            }
        return -1;
    };
    // The returned reference is used up before the next call, since push_back may move the slices.
    const auto slice = [&](int tick) -> Slice& {
        for (Slice& s : slices)
            if (s.tick == tick) return s;
        slices.push_back(Slice{tick});
        return slices.back();
    };
    std::vector<CMidiNote*> order;
    for (int v = 0; v < 4; ++v) used[v] = false;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && event->GetStatus() == MIDI_NOTE_ON) {
            const int start = note->GetPlayedPosition(), end = start + note->GetPlayedLength();
            if (std::find(onsets.begin(), onsets.end(), start) == onsets.end()) onsets.push_back(start);
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.start == start && x.end == end; });
            if (g == groups.end()) g = groups.insert(groups.end(), Group{start, end, -1, {}});
            // A group that found no voice earlier tries again with each further note, as an end in
            // between may have freed one.
            if (g->voice < 0) g->voice = take();
            // Each earlier note of the same key claims one more voice, and the last one claimed
            // becomes the group's. With limit 3, a third equal key in a fresh measure claims 2 and
            // then 3, and gets 3.
            for (const CMidiNote* other : g->notes)
                if (other->GetKey() == note->GetKey())
                    if (const int v = take(); v >= 0) g->voice = v;
            // The voice must be on the note before its end marker comes up, because the end branch
            // reads it from there to free it.
            note->SetVoice(g->voice);
            Slice& s = slice(start);
            if (g->voice >= 0) {
                used[g->voice] = true;
                ++s.change;
                ++s.voiceChange[g->voice];
            }
            g->notes.push_back(note);
            order.push_back(note);
        } else if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event)) {
            const auto* owner = dynamic_cast<const CMidiNote*>(end->GetOwner());
            if (!owner) continue;
            Slice& s = slice(event->GetPlayedPosition());
            // A note with voice -1 claimed nothing, and -1 must not be used as an index.
            if (owner->GetVoice() >= 0) {
                busy[owner->GetVoice()] = 0;
                --s.change;
                --s.voiceChange[owner->GetVoice()];
            }
        }
    }
    // Running sums over the slices give the notes sounding in each voice after each tick. This
    // relies on the slices having been created in tick order.
    int counts[4] = {};
    for (Slice& s : slices)
        for (int v = 0; v < 4; ++v) {
            counts[v] += s.voiceChange[v];
            s.candidate[v] = used[v] && counts[v] == 0;
            s.candidates += s.candidate[v] ? 1 : 0;
        }
    for (int onset : onsets)
        for (Group& g : groups) {
            if (g.start != onset || g.notes.size() < 2) continue;
            Slice* found = nullptr;
            // Looks for two neighbouring slices that enclose the chord, which means no other note
            // starts or ends inside it. Otherwise the chord is left as it is.
            for (size_t s = 0; s + 1 < slices.size() && !found; ++s)
                if (slices[s].tick <= g.start && slices[s + 1].tick >= g.end) found = &slices[s];
            if (!found) continue;
            // At least one note keeps the chord's voice. With three notes and one silent voice, n
            // is 1 and just the last note moves.
            const size_t n = static_cast<size_t>(std::min(found->candidates, static_cast<int>(g.notes.size()) - 1));
            for (size_t k = g.notes.size() - n; k < g.notes.size(); ++k)
                for (int v = 0; v < 4; ++v)
                    if (found->candidate[v]) {
                        g.notes[k]->SetVoice(v);
                        // A silent voice is handed out once, so two notes of the chord cannot land
                        // in it.
                        found->candidate[v] = false;
                        --found->candidates;
                        break;
                    }
        }
    voices.clear();
    for (const CMidiNote* note : order) voices.push_back(note->GetVoice());
}

}  // namespace

// Measures of many notes on few ticks (big chords, unisons, overlaps of every kind) get the voices
// of the direct search, at every voice limit.
TEST(VoiceAssignmentTest, ManyNotesGetTheVoicesOfTheDirectSearch)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(5);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 24; ++round) {
        const int limit = round % 4;
        LimitGuard guard(limit);
        VoiceSong s;
        const int notes = 40 + pick(160);
        // The grid is 1, 21 or 41 ticks; the coarser ones put many notes on the same few ticks.
        const int grid = 1 + pick(3) * 20;
        for (int i = 0; i < notes; ++i) {
            const int tick = pick(440 / grid) * grid;
            // The length is cut so that the note ends by tick 480, inside the first bar. Only 4 to
            // 11 different keys are used, which makes unisons frequent.
            s.Note(tick, std::min(480 - tick, 1 + pick(6) * grid), 60 + pick(4 + round % 8));
        }
        CMidiMeasure* measure = s.track->GetMeasureByIndex(0);
        std::vector<int> expected;
        bool expectedUsed[4];
        // Both assignments write into the same notes, so the reference copies its voices out
        // before the second run overwrites them.
        ReferenceAssign(measure, limit, expected, expectedUsed);
        int busy[4] = {};
        AssignVoicesInMeasure(measure, busy);
        std::vector<int> voices;
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON) voices.push_back(note->GetVoice());
        EXPECT_EQ(voices, expected) << "round " << round;
        for (int v = 0; v < 4; ++v) EXPECT_EQ(measure->IsVoiceUsed(v), expectedUsed[v]) << "round " << round << " voice " << v;
    }
}
