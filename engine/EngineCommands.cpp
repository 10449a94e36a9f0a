// Command words, from MidiMessage or from records: tempo, speed, division, mute, transposition,
// volumes, clicks, flags, jumps, drum kit, reroutes; and the clicks themselves.
#include "engine/EngineCore.h"

#include <algorithm>

namespace kr5 {

// Applies a command word (from MidiMessage or a record) at clock time now.
void ApplyCommand(Engine& e, uint32_t word, int32_t param, uint64_t now, bool inRecord, int64_t recordTick)
{
    uint32_t code = word >> 24;
    // A command from a record happens at the record's tick, a live one at the tick the clock shows
    // now.
    int64_t tick = inRecord ? recordTick : TickAt(e, now);
    auto field16 = [&] { return (word >> 8) & 0xFFFF; };
    switch (code) {
    case ENGINE_CMD_INSTRUMENT_STATE: {
        // Low 24 bits of 0x023000 give port 2, channel 3. Seven bits can name more ports than
        // exist, hence the range check before indexing.
        size_t port = (word >> 16) & 0x7F, channel = (word >> 12) & 0xF;
        if (port < kPorts)
            e.muted[port][channel] = (word & ENGINE_STATE_MUTED) != 0;
        break;
    }
    case ENGINE_CMD_TRANSPOSE: {
        int semitones = static_cast<int>(word & 0xFFF);
        // Sign-extends the 12-bit field: 0xFFE is 4094, and 4094 - 4096 = -2 semitones.
        if (semitones & 0x800)
            semitones -= 0x1000;
        // All ones in the address bits selects the transposition of the whole song instead of one
        // port and channel.
        if (((word >> 12) & 0xFFF) == 0xFFF) {
            e.songTranspose = semitones;
        } else {
            size_t port = (word >> 16) & 0x7F, channel = (word >> 12) & 0xF;
            if (port < kPorts)
                e.transpose[port][channel] = semitones;
        }
        break;
    }
    case ENGINE_CMD_PORT_VOLUME_LEFT:
    case ENGINE_CMD_PORT_VOLUME_RIGHT:
    case ENGINE_CMD_PORT_VOLUME_PERCENT: {
        size_t port = (word >> 16) & 0x7F;
        if (port >= kPorts)
            break;
        uint32_t value = word & 0xFFFF;
        OutPort& p = e.ports[port];
        // A percentage sets both sides: 50 becomes 50 * 65535 / 100 = 32767. The cap at 100 keeps
        // the result within 16 bits.
        if (code == ENGINE_CMD_PORT_VOLUME_LEFT)
            p.left = static_cast<uint16_t>(value);
        else if (code == ENGINE_CMD_PORT_VOLUME_RIGHT)
            p.right = static_cast<uint16_t>(value);
        else
            p.left = p.right = static_cast<uint16_t>(std::min<uint32_t>(value, 100) * 0xFFFF / 100);
        SetPortVolume(e, static_cast<int>(port));
        break;
    }
    case ENGINE_CMD_DIVISION: {
        uint32_t division = (word >> 10) & 0x3FFF;
        // Zero is ignored because DeadlineOf divides by the division.
        if (division > 0) {
            // Anchors while the old division is still in force, since DeadlineOf must convert the
            // ticks before the change at the old rate. Tempo and speed changes follow the same
            // order.
            Reanchor(e, tick, inRecord ? DeadlineOf(e, tick) : now);
            e.division = division;
            // The beat length depends on the division, so the next click has to be found again.
            e.nextClickTick = FirstBeatFrom(e, tick);
        }
        break;
    }
    case ENGINE_CMD_TEMPO: {
        uint32_t tempo = word & 0xFFFFFF;
        // The value is the microseconds that division ticks last at even speed. Zero is ignored
        // because TickAt divides by it.
        if (tempo > 0) {
            Reanchor(e, tick, inRecord ? DeadlineOf(e, tick) : now);
            e.tempo = tempo;
        }
        break;
    }
    case ENGINE_CMD_TEMPO_SCALE: {
        uint32_t first = (word >> 12) & 0xFFF, second = word & 0xFFF;
        // The speed is the ratio first/second, so 200 and 100 play twice as fast. Both act as
        // divisors in one conversion or the other, so neither may be zero.
        if (first > 0 && second > 0) {
            Reanchor(e, tick, inRecord ? DeadlineOf(e, tick) : now);
            e.speedFirst = first;
            e.speedSecond = second;
        }
        break;
    }
    case 0x8A: e.clickPort = field16(); break;
    case 0x8B: e.clickChannel = field16() & 0xF; break;
    case 0x8C: e.clickPrimaryVelocity = field16() & 0x7F; break;
    case 0x8D: e.clickSecondaryVelocity = field16() & 0x7F; break;
    case 0x8E: e.clickPrimaryKey = field16() & 0x7F; break;
    case 0x8F: e.clickSecondaryKey = field16() & 0x7F; break;
    case ENGINE_CMD_FLAG_MASK: e.flagMask = field16() & 7; break;
    case ENGINE_CMD_FLAG_VALUES: {
        constexpr uint32_t clicks = ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY;
        bool clicking = (e.flags & clicks) != 0;
        // Only bits set in flagMask change, so the mask command has to come first. Flags 101 with
        // mask 011 and value 010 become 110 in binary.
        e.flags = (e.flags & ~e.flagMask) | (field16() & e.flagMask);
        if (!clicking && (e.flags & clicks))
            e.nextClickTick = FirstBeatFrom(e, tick);  // from the next beat, not the ones gone by
        break;
    }
    case ENGINE_CMD_TIME_SIGNATURE: {
        uint32_t numerator = (word >> 16) & 0xFF, log2 = (word >> 8) & 0xFF;
        // The unit is a power of two: numerator 6 with log2 3 is 6/8. A zero numerator would make
        // Click take a remainder by zero.
        if (numerator > 0 && log2 < 8) {
            e.beatsPerBar = numerator;
            e.beatUnitLog2 = log2;
            // The bar restarts at this tick, so the click scheduled here falls on beat 0 and
            // counts as primary.
            e.barOriginTick = tick;
            e.nextClickTick = tick;
        }
        break;
    }
    case ENGINE_CMD_JUMP: {
        EndSoundingNotes(e, now);
        int64_t target = word & 0xFFFFFF;
        // The clock time is worked out from the old position before the anchor moves, so the
        // target tick begins exactly when the jump's own tick was due.
        Reanchor(e, target, inRecord ? DeadlineOf(e, tick) : now);
        e.stoppedTick = target;
        e.nextClickTick = FirstBeatFrom(e, target);
        break;
    }
    case ENGINE_CMD_DRUM_KIT_CHANNEL:
        e.drumPort = (word >> 16) & 0x7F;
        e.drumChannel = (word >> 12) & 0xF;
        break;
    case ENGINE_CMD_RESET:
        e.muted = {};
        e.transpose = {};
        e.songTranspose = 0;
        e.reroute.clear();
        e.speedFirst = e.speedSecond = 100;
        break;
    case ENGINE_CMD_REROUTE: {
        uint32_t from = (word >> 12) & 0x7FF, to = word & 0x7FF;
        // Mapping a value to itself removes the entry, so the table holds only real redirections.
        if (from == to)
            e.reroute.erase(from);
        else
            e.reroute[from] = to;
        break;
    }
    case ENGINE_CMD_DRUM_KIT_NOTE: {
        // Drops the command code and replaces the low nibble with the drum channel, leaving a
        // plain three-byte message.
        uint32_t msg = (word & 0xFFFFF0) | e.drumChannel;
        (void)param;
        SendToPort(e, static_cast<int>(e.drumPort), msg, now);
        // A drum-kit take records the note's start and its end.
        const uint32_t kind = msg & 0xF0;
        if (e.recording && e.recordMask == 0 && (kind == 0x90 || kind == 0x80)) {
            Buffer* rec = e.buffers.Get(e.recordBuffer);
            // When the record buffer is full, the note still sounds but isn't recorded.
            if (rec && rec->records.size() < rec->capacity) {
                tagEngineRecord r;
                r.time = static_cast<int32_t>(TickAt(e, now));
                r.forward = msg & 0xFFFFFF;
                rec->records.push_back(r);
                // Disarming before the post gives one notice per arming, however many notes
                // follow.
                if (rec->armInput) {
                    rec->armInput = false;
                    Post(e, ENGINE_WM_INPUTEVENT, 0, 0);
                }
            }
        }
        break;
    }
    default:
        break;  // other codes have nothing to do here
    }
}

// The click of the beat at tick (a primary click on the bar's first beat).
static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// With division 480, log2 2 gives 480 ticks and log2 3 gives 240. The minimum of 1 keeps FloorDiv
// from dividing by zero and lets PlayDue's click position advance.
int64_t BeatTicks(const Engine& e) { return std::max<int64_t>(1, static_cast<int64_t>(e.division) * 4 >> e.beatUnitLog2); }

// Gives the first beat at or after tick. With 480-tick beats from origin 0, tick 480 gives (479 /
// 480 = 0) + 1 = beat 1, so 480 itself, while 481 gives 960. Tick 0 relies on flooring: -1 / 480
// must be -1 to yield 0.
int64_t FirstBeatFrom(const Engine& e, int64_t tick)
{
    int64_t beat = BeatTicks(e);
    return e.barOriginTick + (FloorDiv(tick - e.barOriginTick - 1, beat) + 1) * beat;
}

void Click(Engine& e, int64_t tick, uint64_t atUs)
{
    int64_t beat = BeatTicks(e);
    int64_t beatsPerBar = static_cast<int64_t>(e.beatsPerBar);
    int64_t index = FloorDiv(tick - e.barOriginTick, beat);
    // The second remainder handles beats before the bar origin: in a bar of 4, index -1 becomes 3,
    // the last beat, not a negative value.
    bool primary = (index % beatsPerBar + beatsPerBar) % beatsPerBar == 0;
    uint32_t flag = primary ? ENGINE_TIMER_CLICK_PRIMARY : ENGINE_TIMER_CLICK_SECONDARY;
    // The two kinds of click are switched separately; PlayDue moves on to the next beat even when
    // this one is silent.
    if (!(e.flags & flag))
        return;
    uint32_t key = primary ? e.clickPrimaryKey : e.clickSecondaryKey;
    uint32_t velocity = primary ? e.clickPrimaryVelocity : e.clickSecondaryVelocity;
    int port = static_cast<int>(e.clickPort);
    SendToPort(e, port, 0x90u | e.clickChannel | key << 8 | velocity << 16, atUs);
    // The note-off carries the same time as the note-on, so no click is left to be ended later.
    SendToPort(e, port, 0x80u | e.clickChannel | key << 8, atUs);
}

}  // namespace kr5

using namespace kr5;

extern "C" {

int32_t MidiMessage(uint32_t word, int32_t param)
{
    Engine& e = E();
    Lock lock(e.lock);
    MidiCaptureEngineWord(word, static_cast<DWORD>(param));
    uint64_t now = NowUs();
    if (IsEngineCommand(word)) {
        ApplyCommand(e, word, param, now, false, 0);
        // A new tempo, position or click flag can bring the next deadline forward, so the pending
        // wake may be too late.
        ScheduleWake(e);
    } else {
        SendSongMessage(e, word, now);
    }
    return 1;
}

// The word alone decides what happens in StartNote and StopNote: both pass it on unchanged and
// ignore the second argument.
int32_t StartNote(uint32_t word, uint32_t) { return MidiMessage(word, 0); }
int32_t StopNote(uint32_t word, uint32_t) { return MidiMessage(word, 0); }

}  // extern "C"
