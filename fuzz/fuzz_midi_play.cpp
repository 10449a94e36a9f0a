// Plays a MIDI file: byte 0 gives the length of a script that follows it, the rest is read by the
// standard MIDI file reader. A flat iterator walks the song with seeks, bar seeks and turns chosen
// by the script (a straight walk keeps its time order), then the feeder fills a recording engine
// stand-in with the loop, a range and shuttle moves chosen by the script while the "engine" takes
// records and reports them (and names stale handles). Between loop jumps the records put keep time
// order; everything ends within a bounded number of steps, fewer rounds for big songs.
#include "bench/BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiPart.h"
#include "playback/MidiFeeder.h"

#include "tests/playback/RecordingEngine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int Byte() { return size == 0 ? 0 : data[at++ % size]; }
    int Tick(int end) { return (Byte() << 8 | Byte()) % std::max(end + 200, 1) - 100; }
};

struct Player : IMidiFeederOwner {
    CMidi* GetSong() const override { return song; }
    int GetOffset() const override { return 0; }
    bool IsRecordingMode() const override { return false; }
    bool IsShuttleMode() const override { return shuttle; }
    int GetPerformanceTick() const override { return tick; }
    int GetRangeEndPerformance() const override { return rangeEnd; }
    bool IsLoopOn() const override { return loop; }
    int MoveToRangeStart() override { return tick = rangeStart; }
    void OnRefill() override { ended = true; }
    int GetPartPosition(int part) const override { return part == 0 ? position0 : 0; }
    void SetPartPosition(int part, int scoreTick) override
    {
        if (part == 0) position0 = scoreTick;
    }
    void SetScorePosition(int) override {}
    bool IsTempoOverridden() const override { return false; }
    void SetTempoCopy(int) override {}
    void SendHighlight(const tagMidiPosition& position, bool) override
    {
        if (!position.event) std::abort();
    }
    void GoToTime(int) override {}

    CMidi* song = nullptr;
    bool shuttle = false;
    int tick = 0;
    int rangeEnd = -1;
    int rangeStart = 0;
    bool loop = false;
    bool ended = false;
    int position0 = -1;
};

// A straight walk keeps its direction's time order; at most `steps` steps.
void WalkInOrder(CMidiFlatIterator& iterator, int steps)
{
    int last = iterator.IsForward() ? INT_MIN : INT_MAX;
    while (steps-- > 0 && iterator.Next()) {
        const int time = iterator.GetPlayedTime();
        if (iterator.IsForward() ? time < last : time > last) std::abort();
        last = time;
    }
}

void Iterate(CMidi& song, Script& script, int end)
{
    CMidiFlatIterator iterator(true, &song, true);
    WalkInOrder(iterator, 20000);
    for (int op = 0; op < 24; ++op) {
        switch (script.Byte() % 5) {
        case 0:
            iterator.SeekInDirection(script.Byte() & 1, 0, script.Tick(end));
            WalkInOrder(iterator, 200);
            break;
        case 1:
            iterator.SeekToSystemInDirection(script.Byte() & 1, script.Byte() & 1, script.Tick(end));
            WalkInOrder(iterator, 200);
            break;
        case 2:
            iterator.SetDirection(!iterator.IsForward());
            for (int i = script.Byte() % 50; i > 0 && iterator.Next();) --i;
            break;
        case 3:
            for (int i = script.Byte() % 50; i > 0 && iterator.Next();) --i;
            break;
        default:
            if (iterator.IsValid() && iterator.GetPosition().event) iterator.OnEventRemoved(iterator.GetPosition().event);
            break;
        }
    }
}

void Feed(CMidi& song, Script& script, int end, long long work)
{
    playback_test::RecordingEngine engine;
    engine.capacity = 16 + script.Byte() * 8;
    Player player;
    player.song = &song;
    player.loop = script.Byte() & 1;
    if (script.Byte() & 1) player.rangeEnd = std::max(script.Tick(end), 0);
    player.rangeStart = std::max(script.Tick(end), 0);
    player.shuttle = (script.Byte() & 3) == 0;
    player.tick = std::max(script.Tick(end), 0);
    if (player.rangeEnd >= 0) {
        // A range ends after it starts and after the play position.
        player.tick = std::min(player.tick, player.rangeEnd);
        player.rangeStart = std::min(player.rangeStart, player.rangeEnd);
    }
    CMidiFeeder feeder(&player);
    feeder.Prepare();
    // A round may walk the whole song (a shuttle turning at the far end, a loop over empty bars or
    // over the skipped pieces of a note tied across them): big songs get fewer rounds, so that the
    // largest songs the reader builds stay well within a fuzzing run's time limit.
    const int rounds = static_cast<int>(std::clamp(1000000 / std::max(work, 1LL), 1LL, 64LL));
    size_t taken = 0;
    for (int round = 0; round < rounds && !player.ended; ++round) {
        if (player.shuttle) {
            feeder.ShuttleTo(script.Tick(end));
        } else {
            // The engine plays some records and reports those that ask for it, sometimes late.
            const size_t n = std::min<size_t>(engine.records.size() - taken, static_cast<size_t>(script.Byte() % 64 + 1));
            for (size_t i = taken; i < taken + n; ++i)
                if (engine.records[i].user1) feeder.OnTakenEvent(engine.records[i].user1);
            taken += n;
            engine.Take(static_cast<int>(n));
            if (script.Byte() % 7 == 0 && taken > 0) feeder.OnTakenEvent(engine.records[taken - 1].user1);
            if (!feeder.Refill()) break;
        }
    }
    if (!player.shuttle) {
        // Time order between loop jumps (and the start marker).
        int last = INT_MIN;
        for (const tagEngineRecord& record : engine.records) {
            if (EngineWordCode(record.forward) == ENGINE_CMD_JUMP) {
                if (record.time < last) std::abort();
                last = INT_MIN;
                continue;
            }
            if (record.time < last) std::abort();
            last = record.time;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t scriptSize = std::min<size_t>(data[0], size - 1);
    Script script {data + 1, scriptSize};
    CBenchMidiDocument doc;
    CMidiFileReader reader(std::vector<BYTE>(data + 1 + scriptSize, data + size));
    if (!reader.ReadFile(doc.song)) return 0;
    const int end = std::min(doc.song.GetEndTick(), 1 << 20);
    // The song's size: its measures and the steps of a walk through it (counted up to a bound).
    long long work = 0;
    for (int p = 0; p < doc.song.GetPartCount(); ++p)
        work += static_cast<long long>(doc.song.GetPart(p)->GetSystemCount()) * std::max(doc.song.GetPart(p)->GetTrackCount(), 1);
    {
        CMidiFlatIterator walk(true, &doc.song, true);
        for (int steps = 0; steps < 1000000 && walk.Next(); ++steps) ++work;
    }
    Iterate(doc.song, script, end);
    Feed(doc.song, script, end, work);
    return 0;
}
