// The feeder against the recording engine: which records go into the play buffer, when and in
// what order (note-offs of overlapping notes, jumps, ties, tempo, a full buffer, the loop jump),
// what the taken-record notices do (positions, highlights, stale handles) and the shuttle.
#include "playback/MidiFeeder.h"

#include "RecordingEngine.h"

#include "midi/model/MidiIterator.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/PlayOrder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "tests/midi/convert/SongScore.h"
#include "tests/midi/model/MidiTestDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using playback_test::RecordingEngine;

// The player as the feeder sees it, with every answer set by the test and every call recorded.
struct FakePlayer : IMidiFeederOwner {
    CMidi* GetSong() const override { return song; }
    int GetOffset() const override { return offset; }
    bool IsRecordingMode() const override { return recording; }
    bool IsShuttleMode() const override { return shuttle; }
    int GetPerformanceTick() const override { return tick; }
    int GetRangeEndPerformance() const override { return rangeEnd; }
    bool IsLoopOn() const override { return loop; }
    // Moving and reporting are one step here: tick takes the range start too, so a test can read
    // player.tick afterwards to see that the feeder asked for the jump.
    int MoveToRangeStart() override
    {
        tick = rangeStart;
        return rangeStart;
    }
    void OnRefill() override { ++refills; }
    // A part whose position was not yet set answers -1, so a stored position of 0 can be told from
    // no position at all.
    int GetPartPosition(int part) const override
    {
        auto found = partPositions.find(part);
        return found == partPositions.end() ? -1 : found->second;
    }
    void SetPartPosition(int part, int scoreTick) override { partPositions[part] = scoreTick; }
    void SetScorePosition(int scoreTick) override { scorePosition = scoreTick; }
    bool IsTempoOverridden() const override { return tempoOverride; }
    void SetTempoCopy(int microseconds) override { tempo = microseconds; }
    // Keeps the event pointer as it comes, without owning it. A highlight going on names the note,
    // one going off names the note's end event, so the tests compare against both.
    void SendHighlight(const tagMidiPosition& position, bool on) override { highlights.push_back({position.event, on}); }
    void GoToTime(int time) override { goTo.push_back(time); }

    CMidi* song = nullptr;
    int offset = 0;
    bool recording = false;
    bool shuttle = false;
    int tick = 0;
    // -1 stands for no range end; the loop test then expects the jump at the end of the song's
    // performance.
    int rangeEnd = -1;
    int rangeStart = 0;
    bool loop = false;
    int refills = 0;
    std::map<int, int> partPositions;
    int scorePosition = -1;
    bool tempoOverride = false;
    int tempo = 0;
    std::vector<std::pair<CMidiTrackEvent*, bool>> highlights;
    std::vector<int> goTo;
};

// A record as text: "time:kind", kind "start", "on<key>", "off<key>", "jump", "loop<tick>",
// "tempo<us>" or the word in hex.
std::string Describe(const tagEngineRecord& r)
{
    const uint32_t status = r.forward & 0xF0;
    const std::string time = std::to_string(r.time) + ":";
    // The start marker and a jump both have a zero forward word, and only user1 tells them apart:
    // the marker asks for no notice, a jump carries a handle.
    if (r.forward == 0 && r.user1 == 0) return time + "start";
    if (r.forward == 0) return time + "jump";
    // The command words are tested before the status nibble because their low 24 bits are a number
    // that can look like a note. A tempo of 400000 is 0x61A80, whose low byte 0x80 would otherwise
    // read as a note-off of key 26.
    if (EngineWordCode(r.forward) == ENGINE_CMD_JUMP) return time + "loop" + std::to_string(r.forward & 0xFFFFFF);
    if (EngineWordCode(r.forward) == ENGINE_CMD_TEMPO) return time + "tempo" + std::to_string(r.forward & 0xFFFFFF);
    // The key is the second byte of the word. With 0x643C90 the low byte gives status 0x90, and
    // the shift leaves 0x643C, masked to 0x3C, so the text is "on60". The channel in the low
    // nibble is dropped.
    if (status == 0x90) return time + "on" + std::to_string(r.forward >> 8 & 0x7F);
    if (status == 0x80) return time + "off" + std::to_string(r.forward >> 8 & 0x7F);
    return time + RecordingEngine::Hex(r.forward);
}

// One text for each record, in buffer order, so an index found among the texts is also the index
// of the record. The loop test relies on this.
std::vector<std::string> Describe(const std::vector<tagEngineRecord>& records)
{
    std::vector<std::string> out;
    for (const tagEngineRecord& r : records) out.push_back(Describe(r));
    return out;
}

using Texts = std::vector<std::string>;

// A MIDI-only song: the master track and one track with an instrument on channel 0, one system of
// `measures` bars of 4/4.
struct PlainSong {
    explicit PlainSong(int measures = 4)
    {
        part = doc.AddPart(1, 1);
        part->GetSystemByIndex(0)->SetMeasureCount(measures);
        track = part->GetTrack(1);
        piano = doc.instruments.CreateInstrument();
        piano->SetChannel(0);
        // The player points into this struct's own document, so a PlainSong has to stay where it
        // was built for as long as a feeder uses its player.
        player.song = &doc.song;
    }
    CMidiMeasure* Cell(CMidiTrack* t = nullptr) const { return part->GetSystemByIndex(0)->GetTrackMeasure(t ? t : track); }
    // Ticks count from the start of the given measure cell. Without one, the note goes into the
    // single cell that track has in system 0, which spans all the bars, so tick 480 is the start
    // of the second bar.
    CMidiNote* Note(int key, int tick, int length, CMidiMeasure* measure = nullptr)
    {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 100, tick, length);
        note->SetNoteInstrument(piano);
        // The measure takes ownership of the note; the pointer returned is only for naming it
        // later, and lives as long as the event stays in the song.
        return static_cast<CMidiNote*>((measure ? measure : Cell())->AddEvent(std::move(note)));
    }
    CMidiTempo* Tempo(CMidiTrack* t, int tick, int microseconds)
    {
        auto tempo = std::make_unique<CMidiTempo>(doc.song.NewObjectId());
        tempo->SetMicroseconds(microseconds);
        tempo->SetPositions(tick, tick);
        return static_cast<CMidiTempo*>(Cell(t)->AddEvent(std::move(tempo)));
    }

    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiInstrument* piano = nullptr;
    FakePlayer player;
};

TEST(MidiFeederTest, WhatGoesIntoTheBuffer)
{
    struct Case {
        const char* what;
        std::function<void(PlainSong&)> build;
        Texts expected;
    };
    const Case cases[] = {
        {"an overlapping note of the same key keeps sounding to its own end",
         [](PlainSong& s) {
             // The first note would end at 480, but by then the same key has been struck again at
             // 240. A note-off at 480 would cut the second note short, so the only one expected is
             // at 240 + 720 = 960.
             s.Note(60, 0, 480);
             s.Note(60, 240, 720);
         },
         {"0:start", "0:on60", "240:on60", "960:off60"}},
        {"different keys end on their own",
         [](PlainSong& s) {
             s.Note(60, 0, 480);
             s.Note(62, 240, 720);
         },
         {"0:start", "0:on60", "240:on62", "480:off60", "960:off62"}},
        {"tempo only from the song's first track",
         [](PlainSong& s) {
             s.Tempo(s.part->GetTrack(0), 0, 500000);
             s.Tempo(s.track, 240, 400000);
             s.Note(60, 480, 10);
         },
         {"0:start", "0:tempo500000", "480:on60", "490:off60"}},
        {"a song without events: the start marker only", [](PlainSong&) {}, {"0:start"}},
    };
    for (const Case& c : cases) {
        // The engine has to exist before the feeder, which gets no play buffer without it. Being
        // declared first, it is also destroyed last, after the feeder.
        RecordingEngine engine;
        PlainSong song;
        c.build(song);
        CMidiFeeder feeder(&song.player);
        feeder.Prepare();
        EXPECT_EQ(Describe(engine.records), c.expected) << c.what;
        // Of these cases only the song that yields nothing beyond the start marker makes the
        // feeder call OnRefill during Prepare.
        EXPECT_EQ(song.player.refills, c.expected.size() == 1 ? 1 : 0) << c.what;
    }
}

TEST(MidiFeederTest, AFullBufferResumesInTheMiddleOfAChord)
{
    auto build = [](PlainSong& s) {
        for (int key : {60, 64, 67}) s.Note(key, 0, 240);
        s.Note(72, 480, 240);
    };
    // The reference is a run with the engine's default capacity, so the order of the three
    // note-offs at 240 need not be spelled out; the small buffer only has to give the same
    // sequence.
    Texts all;
    {
        RecordingEngine engine;
        PlainSong song;
        build(song);
        CMidiFeeder feeder(&song.player);
        feeder.Prepare();
        all = Describe(engine.records);
    }
    // Four notes give a note-on and a note-off each, and the start marker makes nine.
    ASSERT_EQ(all.size(), 9u);
    RecordingEngine engine;
    // Three places hold the marker and two notes of the chord, so the filling breaks off before
    // key 67, between records of the same tick.
    engine.capacity = 3;
    PlainSong song;
    build(song);
    CMidiFeeder feeder(&song.player);
    feeder.Prepare();
    EXPECT_EQ(Describe(engine.records), (Texts {"0:start", "0:on60", "0:on64"}));
    EXPECT_TRUE(feeder.Refill());  // still full: nothing added, records wait to be taken
    EXPECT_EQ(engine.records.size(), 3u);
    // Taking frees places but leaves the record list whole, so it grows from 3 to 6 to 9 if each
    // round fills three places. The limit of ten rounds ends the test should the feeder stop
    // making progress.
    for (int round = 0; round < 10 && engine.records.size() < all.size(); ++round) {
        engine.Take(3);
        feeder.Refill();
    }
    EXPECT_EQ(Describe(engine.records), all);
    EXPECT_EQ(song.player.refills, 0);
}

TEST(MidiFeederTest, TakenRecordsMovePositionsAndPairHighlights)
{
    RecordingEngine engine;
    PlainSong song;
    CMidiNote* first = song.Note(60, 0, 240);
    CMidiNote* second = song.Note(62, 120, 240);
    CMidiFeeder feeder(&song.player);
    feeder.Prepare();
    ASSERT_EQ(Describe(engine.records), (Texts {"0:start", "0:on60", "120:on62", "240:off60", "360:off62"}));
    // Record 0 is the start marker, so the handles of the notes begin at index 1; index 3 is the
    // end of the first note, with the second note's start at index 2 between them.
    const uint32_t handleOn60 = engine.records[1].user1;
    const uint32_t handleOff60 = engine.records[3].user1;
    EXPECT_NE(handleOn60, 0u);
    EXPECT_EQ(engine.records[0].user1, 0u);  // the start marker asks for no notice

    feeder.OnTakenEvent(handleOn60);
    EXPECT_EQ(song.player.scorePosition, 0);
    EXPECT_EQ(song.player.GetPartPosition(0), 0);
    ASSERT_EQ(feeder.GetHighlightedNotes().size(), 1u);
    // Taking a later record handles everything before it, in order.
    feeder.OnTakenEvent(handleOff60);
    EXPECT_EQ(song.player.scorePosition, 240);
    // The notice for the note-off at 240 also handles the note-on at 120 that was skipped: the
    // second note lights up, then the first goes dark, and one remains.
    EXPECT_EQ(feeder.GetHighlightedNotes().size(), 1u);
    EXPECT_EQ(feeder.GetHighlightedNotes()[0].event, second);
    using Lit = std::pair<CMidiTrackEvent*, bool>;
    ASSERT_EQ(song.player.highlights.size(), 3u);
    EXPECT_EQ(song.player.highlights[0], (Lit {first, true}));
    EXPECT_EQ(song.player.highlights[1], (Lit {second, true}));
    EXPECT_EQ(song.player.highlights[2], (Lit {first->GetEndEvent(), false}));
    // Four entries were pending, and the two notices used up three. Only the end of the second
    // note, at 360, is left.
    EXPECT_EQ(feeder.GetPendingCount(), 1);

    // Stale or unknown handles do nothing; each notice re-arms the engine's notice.
    const size_t armed = std::count(engine.calls.begin(), engine.calls.end(), "PendingTaken 0");
    for (uint32_t stale : {handleOn60, handleOff60, 0u, 99999u}) feeder.OnTakenEvent(stale);
    EXPECT_EQ(feeder.GetPendingCount(), 1);
    EXPECT_EQ(song.player.highlights.size(), 3u);
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "PendingTaken 0"), static_cast<long>(armed + 4));

    // An entry dropped by the event's removal may still be named by a notice in flight.
    const uint32_t handleOff62 = engine.records[4].user1;
    feeder.OnEventRemoved(second->GetEndEvent());
    EXPECT_EQ(feeder.GetPendingCount(), 0);
    feeder.OnTakenEvent(handleOff62);
    EXPECT_EQ(song.player.highlights.size(), 3u);

    // Handles are never given again while the feeder lives, not even after a reset.
    feeder.Reset();
    // The second note is still lit because its end entry was dropped before it could be handled,
    // so Reset itself has to switch the highlight off.
    EXPECT_EQ(song.player.highlights.size(), 4u);  // the highlight still on goes off
    engine.records.clear();
    song.player.tick = 0;
    feeder.Prepare();
    ASSERT_GE(engine.records.size(), 2u);
    // Handles grow across the reset, so a late notice for an old record can't match an entry made
    // afterwards.
    EXPECT_GT(engine.records[1].user1, handleOff62);
}

TEST(MidiFeederTest, LoopJumps)
{
    struct Case {
        const char* what;
        int rangeEnd;
        int rangeStart;
        Texts expected;  // up to the loop jump
        std::string restart;
    };
    // One bar of 4/4 (480 ticks): notes at 0, 240 and 400.
    const Case cases[] = {
        {"a range end inside the song", 300, 120, {"0:start", "0:on60", "200:off60", "240:on62", "300:loop120"}, "200:off60"},
        {"no range end: at the song's performance end", -1, 0,
         {"0:start", "0:on60", "200:off60", "240:on62", "340:off62", "400:on64", "470:off64", "480:loop0"}, "0:on60"},
    };
    for (const Case& c : cases) {
        RecordingEngine engine;
        PlainSong song(1);
        song.Note(60, 0, 200);
        song.Note(62, 240, 100);
        song.Note(64, 400, 70);
        song.player.loop = true;
        song.player.rangeEnd = c.rangeEnd;
        song.player.rangeStart = c.rangeStart;
        CMidiFeeder feeder(&song.player);
        feeder.Prepare();
        // With the loop on there is more to play after each jump, so Refill keeps answering true.
        EXPECT_TRUE(feeder.Refill());
        const Texts got = Describe(engine.records);
        // Takes the first jump only, since the buffer may have room for further passes round the
        // loop.
        auto loop = std::find_if(got.begin(), got.end(), [](const std::string& t) { return t.find("loop") != std::string::npos; });
        ASSERT_NE(loop, got.end()) << c.what;
        // The end of a range is exclusive, so loop + 1 takes the jump itself in. In the first case
        // key 62 would end at 340, past the range end of 300, and no note-off for it comes before
        // the jump. The restart at 120 then meets the end of key 60 at 200, though its start at 0
        // lies before the range.
        EXPECT_EQ(Texts(got.begin(), loop + 1), c.expected) << c.what;
        ASSERT_NE(loop + 1, got.end()) << c.what;
        EXPECT_EQ(*(loop + 1), c.restart) << c.what;  // the song goes on from the range start
        const tagEngineRecord& jump = engine.records[static_cast<size_t>(loop - got.begin())];
        EXPECT_EQ(jump.forward, jump.backward) << c.what;
        EXPECT_EQ(jump.user1, 0u) << c.what;
        EXPECT_EQ(song.player.tick, c.rangeStart) << c.what;
    }

    // Without the loop a range end stops the filling; notes from the range end on are not struck.
    RecordingEngine engine;
    PlainSong song(1);
    song.Note(60, 0, 400);
    song.Note(62, 240, 10);
    // Key 62 starts exactly at 240 and is left out, so the range end is exclusive. Key 60 would
    // end at 400, and its note-off isn't put either.
    song.player.rangeEnd = 240;
    CMidiFeeder feeder(&song.player);
    feeder.Prepare();
    EXPECT_EQ(Describe(engine.records), (Texts {"0:start", "0:on60"}));
    EXPECT_EQ(song.player.refills, 1);
}

// A score part of four bars with bars 1-2 repeated (0 1 2 1 2 3): a note tied from bar 0 into
// bar 1 and one tied from bar 2 into bar 3.
TEST(MidiFeederTest, AtARepeatSoundingNotesEndAndATiedNoteIsStruckAgain)
{
    RecordingEngine engine;
    song_score::SongScore s;
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 4);
    CSystemManager* grid = part->GetGrid();
    // Four bars have five barlines, numbered 0 to 4. The repeat signs go on barline 1, before bar
    // 1, and barline 3, after bar 2.
    for (int b = 0; b <= 4; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
    grid->GetBarline(1)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
    grid->GetBarline(3)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
    ASSERT_TRUE(s.Build());
    CMidiPart* midi = s.MidiPart(0);
    std::unique_ptr<CPlayOrder> order = midi->CreatePlayOrder();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetCount(), 6);
    ASSERT_EQ(order->GetEntry(3).systemIndex, 1);

    CMidiTrack* track = midi->GetTrack(midi->GetTrackCount() - 1);
    auto cell = [&](int bar) { return midi->GetSystemByIndex(bar)->GetTrackMeasure(track); };
    // The tick counts from the start of the bar, as each bar is a system of its own here. A piece
    // at 240 with length 240 thus reaches the barline at 480, where its continuation begins.
    auto piece = [&](int bar, int key, int tick, int length) {
        auto note = std::make_unique<CMidiNote>(s.midi.song.NewObjectId(), key, 100, tick, length);
        return static_cast<CMidiNote*>(cell(bar)->AddEvent(std::move(note)));
    };
    CMidiNote* t1 = piece(0, 64, 240, 240);
    CMidiNote* t2 = piece(1, 64, 0, 240);
    t1->SetContinuation(t2);
    CMidiNote* q1 = piece(2, 67, 240, 240);
    CMidiNote* q2 = piece(3, 67, 0, 240);
    q1->SetContinuation(q2);
    // A note with a continuation has no end event of its own; the end of the sound belongs to the
    // last piece of the tie.
    ASSERT_EQ(t1->GetEndEvent(), nullptr);

    FakePlayer player;
    player.song = &s.midi.song;
    CMidiFeeder feeder(&player);
    feeder.Prepare();
    Texts notes;
    std::vector<tagEngineRecord> jumpOffs;
    for (const tagEngineRecord& r : engine.records) {
        const std::string text = Describe(r);
        if (text.find("on") != std::string::npos || text.find("off") != std::string::npos || text.find("jump") != std::string::npos)
            notes.push_back(text);
        // A nonzero second user word picks out the note-off that the jump itself caused; the
        // ordinary note-offs have none.
        if ((r.forward & 0xF0) == 0x80 && r.user2 != 0) jumpOffs.push_back(r);
    }
    // The six entries start at 0, 480, 960, 1440, 1920 and 2400. The first tie sounds from 240 to
    // 480 + 240 = 720. Key 67 starts at 960 + 240 = 1200 and is cut at 1440, as bar 1 follows
    // instead of its continuation. There the second piece of key 64 is struck by itself and ends
    // at 1680. On the last pass key 67 runs through, from 2160 to 2400 + 240 = 2640.
    EXPECT_EQ(notes, (Texts {"240:on64", "720:off64", "1200:on67", "1440:off67", "1440:jump", "1440:on64", "1680:off64", "2160:on67",
                             "2640:off67"}));
    // The note-off at the jump names its pending entry in both user words and turns back into the
    // note-on when the buffer plays backward.
    ASSERT_EQ(jumpOffs.size(), 1u);
    EXPECT_EQ(jumpOffs[0].user1, jumpOffs[0].user2);
    EXPECT_EQ(jumpOffs[0].backward & 0xF0, 0x90u);
}

TEST(MidiFeederTest, ShuttleFillsTheSpanMovedAndTurnsRound)
{
    RecordingEngine engine;
    PlainSong song;
    for (int i = 0; i < 4; ++i) song.Note(60 + i, 100 * i, 50);
    song.player.shuttle = true;
    song.player.tick = 0;
    CMidiFeeder feeder(&song.player);
    feeder.Prepare();
    // In shuttle mode Prepare only sets the position; not even the start marker is put until
    // ShuttleTo moves.
    EXPECT_TRUE(engine.records.empty());
    EXPECT_EQ(feeder.GetShuttlePosition(), 0);

    feeder.ShuttleTo(220);
    EXPECT_EQ(Describe(engine.records), (Texts {"0:on60", "50:off60", "100:on61", "150:off61", "200:on62"}));
    engine.records.clear();
    // Only the part between 220 and 260 is added, so the events up to 200 don't come a second
    // time.
    feeder.ShuttleTo(260);
    EXPECT_EQ(Describe(engine.records), (Texts {"250:off62"}));

    // Back: the buffer is cleared, the engine goes to the old place and plays backward.
    engine.records.clear();
    // The call list is emptied so that entries 0 and 1 are the first calls of the turn: clearing
    // has to come before the change of direction.
    engine.calls.clear();
    feeder.ShuttleTo(90);
    EXPECT_FALSE(feeder.IsForward());
    EXPECT_EQ(song.player.goTo, (std::vector<int> {260}));
    ASSERT_GE(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0].rfind("Clear", 0), 0u);
    EXPECT_EQ(engine.calls[1], "SetDir -1");
    // The way back from 260 to 90 passes the same events in falling order and stops above 90, so
    // the note-off at 50 isn't among them.
    EXPECT_EQ(Describe(engine.records), (Texts {"250:off62", "200:on62", "150:off61", "100:on61"}));
    // A backward record plays its reverse: the note-off's backward word is the note-on.
    EXPECT_EQ(engine.records[0].backward & 0xF0, 0x90u);

    feeder.ShuttleTo(-50);  // clamps at 0
    EXPECT_EQ(feeder.GetShuttlePosition(), 0);
}

TEST(MidiFeederTest, WithoutTheEngineNothingIsPutAndNothingEnds)
{
    PlainSong song;
    song.Note(60, 0, 10);
    CMidiFeeder feeder(&song.player);
    EXPECT_EQ(feeder.GetPlayBuffer(), 0u);
    feeder.Prepare();
    // A missing engine isn't taken for the end of the song: OnRefill isn't called, and Refill
    // still answers true.
    EXPECT_EQ(song.player.refills, 0);
    EXPECT_EQ(feeder.GetPendingCount(), 0);
    EXPECT_TRUE(feeder.Refill());
}

TEST(MidiFeederTest, ModelNoticesDropWhatTheyName)
{
    RecordingEngine engine;
    PlainSong song;
    CMidiNote* note = song.Note(60, 0, 100);
    song.Note(62, 200, 100);
    CMidiFeeder feeder(&song.player);
    feeder.Prepare();
    ASSERT_EQ(feeder.GetPendingCount(), 4);
    feeder.OnTakenEvent(engine.records[1].user1);
    ASSERT_EQ(feeder.GetHighlightedNotes().size(), 1u);
    // Removing the note takes away its highlight but no pending entry: its note-on was already
    // handled, and the entry for its end names the end event instead. So three stay, the end of
    // key 60 and both events of key 62.
    feeder.OnEventRemoved(note);
    EXPECT_TRUE(feeder.GetHighlightedNotes().empty());
    EXPECT_EQ(feeder.GetPendingCount(), 3);
    feeder.OnTrackRemoved(song.track);
    EXPECT_EQ(feeder.GetPendingCount(), 0);
    feeder.OnSongRemoved(&song.doc.song);
    EXPECT_EQ(feeder.GetIterator(), nullptr);
    // Once the song is gone there is no iterator to read from and Refill answers false, unlike the
    // case without an engine.
    EXPECT_FALSE(feeder.Refill());
}

}  // namespace
