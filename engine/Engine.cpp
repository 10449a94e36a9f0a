// The timer and MIDI engine (kr5Timer.so). One engine per process, behind one lock. Its clock
// thread runs on the platform clock: it wakes at the deadline of the next play-buffer record and
// every notice period, sends what is due to the output devices, and posts the engine's messages to
// the window. Input arrives on the platform's MIDI-in callbacks; it is echoed, recorded, or moves an
// external clock.
//
// Clock: tick = anchor tick + (now - anchor time) x division x first / (tempo x second), where tempo
// is microseconds per quarter (0x89), division ticks per quarter (0x88) and first/second the speed of
// 0x9D. Every change re-anchors the clock at the current tick.
//
// Ports and devices: bit n of a device mask is port n; port 0 is the mapper (the built-in
// synthesizer), port n device n - 1. Engine devices are the platform's MIDI-out devices followed
// by the custom devices registered through the eight procedures.
#include "engine/EngineApi.h"

#include "platform/audio/MMSystem.h"
#include "platform/sys/ClockThread.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr uint64_t kPeriodUs = 10000;  // 0x506 and the refill notice of an empty buffer
constexpr int kPorts = 32;

// ---- circular buffers behind 32-bit handles ----

struct Buffer {
    std::deque<tagEngineRecord> records;
    size_t capacity = 0;
    int direction = 1;
    bool armPeriod = true;
    bool armTaken = true;
    bool armInput = true;
    bool halfNoticed = false;
    bool takenWaiting = false;  // a record with a user word was taken while the notice was not armed
    tagEngineRecord latestTaken;
};

// handle = generation << 16 | slot + 1; a freed slot gets a new generation, so its old handle is refused.
class BufferTable {
public:
    uint32_t Alloc(int32_t capacity)
    {
        if (capacity <= 0 || capacity > (1 << 20))
            return 0;
        size_t slot = 0;
        while (slot < m_slots.size() && m_slots[slot])
            ++slot;
        if (slot == m_slots.size()) {
            if (slot >= 0xFFFF)
                return 0;
            m_slots.emplace_back();
            m_generations.push_back(1);
        }
        m_slots[slot] = std::make_unique<Buffer>();
        m_slots[slot]->capacity = static_cast<size_t>(capacity);
        return static_cast<uint32_t>(m_generations[slot]) << 16 | static_cast<uint32_t>(slot + 1);
    }
    Buffer* Get(uint32_t handle) const
    {
        size_t slot = (handle & 0xFFFF);
        if (slot == 0 || slot > m_slots.size() || !m_slots[slot - 1] || m_generations[slot - 1] != (handle >> 16))
            return nullptr;
        return m_slots[slot - 1].get();
    }
    bool Free(uint32_t handle)
    {
        if (!Get(handle))
            return false;
        size_t slot = (handle & 0xFFFF) - 1;
        m_slots[slot].reset();
        m_generations[slot] = static_cast<uint16_t>(m_generations[slot] == 0xFFFF ? 1 : m_generations[slot] + 1);
        return true;
    }
    void Clear()
    {
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i]) {
                m_slots[i].reset();
                ++m_generations[i];
            }
    }

private:
    std::vector<std::unique_ptr<Buffer>> m_slots;
    std::vector<uint16_t> m_generations;
};

// ---- the engine ----

struct CustomProcs {
    EngineCustomGetNumDevsProc getNumDevs = nullptr;
    EngineCustomGetDevCapsProc getDevCaps = nullptr;
    EngineCustomOpenProc open = nullptr;
    EngineCustomCloseProc close = nullptr;
    EngineCustomResetProc reset = nullptr;
    EngineCustomShortMsgProc shortMsg = nullptr;
    EngineCustomVolumeProc getVolume = nullptr;
    EngineCustomVolumeProc setVolume = nullptr;
};

struct OutPort {
    HMIDIOUT platform = nullptr;  // an open platform device
    void* custom = nullptr;       // an open custom device
    bool customOpen = false;
    uint16_t left = 0xFFFF, right = 0xFFFF;
};

struct Engine {
    std::recursive_mutex lock;
    BufferTable buffers;
    CustomProcs procs;
    HWND__* window = nullptr;
    std::unique_ptr<sys::CClockThread> thread;
    uint64_t wakeGeneration = 0;

    // Clock.
    bool running = false;
    bool waitingSynchro = false;  // a synchro-start recording holds the clock until the first input
    int64_t anchorTick = 0;
    uint64_t anchorUs = 0;
    uint64_t nextPeriodUs = 0;
    uint32_t tempo = 500000;
    uint32_t division = 120;
    uint32_t speedFirst = 100, speedSecond = 100;
    uint32_t flags = 0;  // timer-flag layout: external clock, primary and secondary clicks
    uint32_t flagMask = 0;  // the flags the next 0x92 sets (from 0x91)
    uint32_t playBuffer = 0;
    int64_t stoppedTick = 0;

    // Output.
    uint32_t enabledMask = 0;
    std::array<OutPort, kPorts> ports;
    std::array<std::array<bool, 16>, kPorts> muted{};
    std::array<std::array<int, 16>, kPorts> transpose{};
    int songTranspose = 0;
    std::map<uint32_t, uint32_t> reroute;  // port x 16 + channel -> port x 16 + channel
    // Sounding notes: (port, channel, written key) -> (port, channel, key) sent.
    std::map<std::tuple<int, int, int>, std::tuple<int, int, int>> sounding;

    // Clicks.
    uint32_t clickPort = 0, clickChannel = 9, clickPrimaryVelocity = 100, clickSecondaryVelocity = 80;
    uint32_t clickPrimaryKey = 76, clickSecondaryKey = 77;
    uint32_t beatsPerBar = 4, beatUnitLog2 = 2;
    int64_t barOriginTick = 0;
    int64_t nextClickTick = 0;

    // Input.
    std::map<UINT, HMIDIIN> inputs;  // open input devices
    uint32_t echoIn = 0, echoOut = 0;  // echo masks (input bit n = device n + 1, output = ports)
    bool echoing = false;
    bool recording = false;
    uint32_t recordMask = 0;  // bit n = input device n
    uint32_t recordBuffer = 0;
    uint32_t drumPort = 0, drumChannel = 9;
};

Engine& E()
{
    static Engine engine;
    return engine;
}

using Lock = std::lock_guard<std::recursive_mutex>;

bool IsNoteOn(uint32_t msg) { return (msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) != 0; }
bool IsNoteOff(uint32_t msg) { return (msg & 0xF0) == 0x80 || ((msg & 0xF0) == 0x90 && ((msg >> 16) & 0x7F) == 0); }

void Post(Engine& e, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (e.window)
        PostMessage(e.window, message, wParam, lParam);
}

// ---- devices ----

UINT PlatformCount() { return midiOutGetNumDevs(); }

UINT CustomCount(const Engine& e) { return e.procs.getNumDevs ? e.procs.getNumDevs() : 0; }

// Opens the device of a port (on the calling thread).
void OpenPort(Engine& e, int port)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    int device = port - 1;
    UINT platform = PlatformCount();
    if (device < static_cast<int>(platform)) {
        if (!p.platform)
            midiOutOpen(&p.platform, device < 0 ? MIDI_MAPPER : static_cast<UINT>(device), 0, 0, CALLBACK_NULL);
        return;
    }
    UINT custom = static_cast<UINT>(device) - platform;
    if (!p.customOpen && e.procs.open && custom < CustomCount(e)) {
        void* handle = nullptr;
        if (e.procs.open(&handle, custom, 0, 0, 0) == ENGINE_MMSYSERR_NOERROR) {
            p.custom = handle;
            p.customOpen = true;
        }
    }
}

void ClosePort(Engine& e, int port, bool platformToo)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    if (p.customOpen) {
        if (e.procs.reset)
            e.procs.reset(p.custom);
        if (e.procs.close)
            e.procs.close(p.custom);
        p.customOpen = false;
        p.custom = nullptr;
    }
    if (platformToo && p.platform) {
        midiOutReset(p.platform);
        midiOutClose(p.platform);
        p.platform = nullptr;
    }
}

// Sends a short message to a port's device, when the enabled mask holds the port.
void SendToPort(Engine& e, int port, uint32_t msg, uint64_t atUs)
{
    if (port < 0 || port >= kPorts || !(e.enabledMask & (1u << port)))
        return;
    OutPort& p = e.ports[static_cast<size_t>(port)];
    msg &= 0x7F7FFF;  // a status byte and two 7-bit data bytes
    if (!(msg & 0x80))
        return;
    if (p.platform)
        midiOutShortMsgAt(p.platform, msg, atUs);
    else if (p.customOpen && e.procs.shortMsg)
        e.procs.shortMsg(p.custom, msg);
}

// A short message of the song: reroute, mute, transposition, then the port's device. A note-off
// goes where its note-on went, with the key that was sent.
void SendSongMessage(Engine& e, uint32_t word, uint64_t atUs)
{
    int port = static_cast<int>((word >> 24) & 0x7F);
    uint32_t status = word & 0xFF;
    if (status < 0x80 || port >= kPorts)
        return;
    int channel = static_cast<int>(status & 0x0F);
    uint32_t data = word & 0x7F7F00;  // data bytes are 7 bits
    int key = static_cast<int>((word >> 8) & 0x7F);
    if (status < 0xF0 && IsNoteOff(status | data)) {
        auto it = e.sounding.find({port, channel, key});
        if (it == e.sounding.end())
            return;  // nothing of this key sounds
        auto [toPort, toChannel, sent] = it->second;
        e.sounding.erase(it);
        SendToPort(e, toPort, (status & 0xF0) | static_cast<uint32_t>(toChannel) | (data & 0xFF0000) |
                                  static_cast<uint32_t>(sent) << 8, atUs);
        return;
    }
    int toPort = port, toChannel = channel;
    if (status < 0xF0) {
        auto it = e.reroute.find(static_cast<uint32_t>(port) << 4 | static_cast<uint32_t>(channel));
        if (it != e.reroute.end()) {
            toPort = static_cast<int>(it->second >> 4);
            toChannel = static_cast<int>(it->second & 0xF);
            status = (status & 0xF0) | static_cast<uint32_t>(toChannel);
        }
    }
    if (toPort >= kPorts)
        return;
    if (status < 0xF0 && IsNoteOn(status | data)) {
        if (e.muted[static_cast<size_t>(port)][static_cast<size_t>(channel)])
            return;
        int sent = key + e.songTranspose + e.transpose[static_cast<size_t>(port)][static_cast<size_t>(channel)];
        if (sent < 0 || sent > 127)
            return;
        auto existing = e.sounding.find({port, channel, key});
        if (existing != e.sounding.end()) {
            // The same key again: end the earlier one first, so that no note is left hanging.
            auto [oldPort, oldChannel, oldSent] = existing->second;
            SendToPort(e, oldPort, 0x80u | static_cast<uint32_t>(oldChannel) | static_cast<uint32_t>(oldSent) << 8, atUs);
        }
        e.sounding[{port, channel, key}] = {toPort, toChannel, sent};
        data = (data & 0xFF0000) | static_cast<uint32_t>(sent) << 8;
    }
    SendToPort(e, toPort, status | data, atUs);
}

// Ends every note the engine sounded.
void EndSoundingNotes(Engine& e, uint64_t atUs)
{
    auto notes = std::move(e.sounding);
    e.sounding.clear();
    for (const auto& [written, sent] : notes) {
        auto [port, channel, key] = sent;
        SendToPort(e, port, 0x80u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8, atUs);
    }
}

void SetPortVolume(Engine& e, int port)
{
    OutPort& p = e.ports[static_cast<size_t>(port)];
    DWORD volume = static_cast<DWORD>(p.right) << 16 | p.left;
    if (p.platform)
        midiOutSetVolume(p.platform, volume);
}

// ---- clock ----

uint64_t NowUs() { return sys::ClockNowUs(); }

int64_t TickAt(const Engine& e, uint64_t now)
{
    if (!e.running || e.waitingSynchro || (e.flags & ENGINE_TIMER_EXTERNAL) || now <= e.anchorUs)
        return e.running ? e.anchorTick : e.stoppedTick;
    unsigned __int128 num = static_cast<unsigned __int128>(now - e.anchorUs) * e.division * e.speedFirst;
    unsigned __int128 den = static_cast<unsigned __int128>(e.tempo) * e.speedSecond;
    return e.anchorTick + static_cast<int64_t>(num / den);
}

// The clock time of a tick at or after the anchor (ceil, so that TickAt(DeadlineOf(t)) == t).
uint64_t DeadlineOf(const Engine& e, int64_t tick)
{
    if (tick <= e.anchorTick)
        return e.anchorUs;
    unsigned __int128 num = static_cast<unsigned __int128>(tick - e.anchorTick) * e.tempo * e.speedSecond;
    unsigned __int128 den = static_cast<unsigned __int128>(e.division) * e.speedFirst;
    return e.anchorUs + static_cast<uint64_t>((num + den - 1) / den);
}

void Reanchor(Engine& e, int64_t tick, uint64_t now)
{
    e.anchorTick = tick;
    e.anchorUs = now;
}

void ScheduleWake(Engine& e);

// Applies a command word (from MidiMessage or a record) at clock time now.
void ApplyCommand(Engine& e, uint32_t word, int32_t param, uint64_t now, bool inRecord, int64_t recordTick)
{
    uint32_t code = word >> 24;
    int64_t tick = inRecord ? recordTick : TickAt(e, now);
    auto field16 = [&] { return (word >> 8) & 0xFFFF; };
    switch (code) {
    case ENGINE_CMD_INSTRUMENT_STATE: {
        size_t port = (word >> 16) & 0x7F, channel = (word >> 12) & 0xF;
        if (port < kPorts)
            e.muted[port][channel] = (word & ENGINE_STATE_MUTED) != 0;
        break;
    }
    case ENGINE_CMD_TRANSPOSE: {
        int semitones = static_cast<int>(word & 0xFFF);
        if (semitones & 0x800)
            semitones -= 0x1000;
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
        if (division > 0) {
            Reanchor(e, tick, inRecord ? DeadlineOf(e, tick) : now);
            e.division = division;
        }
        break;
    }
    case ENGINE_CMD_TEMPO: {
        uint32_t tempo = word & 0xFFFFFF;
        if (tempo > 0) {
            Reanchor(e, tick, inRecord ? DeadlineOf(e, tick) : now);
            e.tempo = tempo;
        }
        break;
    }
    case ENGINE_CMD_TEMPO_SCALE: {
        uint32_t first = (word >> 12) & 0xFFF, second = word & 0xFFF;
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
    case ENGINE_CMD_FLAG_VALUES: e.flags = (e.flags & ~e.flagMask) | (field16() & e.flagMask); break;
    case ENGINE_CMD_TIME_SIGNATURE: {
        uint32_t numerator = (word >> 16) & 0xFF, log2 = (word >> 8) & 0xFF;
        if (numerator > 0 && log2 < 8) {
            e.beatsPerBar = numerator;
            e.beatUnitLog2 = log2;
            e.barOriginTick = tick;
            e.nextClickTick = tick;
        }
        break;
    }
    case ENGINE_CMD_JUMP: {
        EndSoundingNotes(e, now);
        int64_t target = word & 0xFFFFFF;
        Reanchor(e, target, inRecord ? DeadlineOf(e, tick) : now);
        e.stoppedTick = target;
        e.nextClickTick = target;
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
        if (from == to)
            e.reroute.erase(from);
        else
            e.reroute[from] = to;
        break;
    }
    case ENGINE_CMD_DRUM_KIT_NOTE: {
        uint32_t msg = (word & 0xFFFFF0) | e.drumChannel;
        (void)param;
        SendToPort(e, static_cast<int>(e.drumPort), msg, now);
        if (e.recording && e.recordMask == 0 && (msg & 0xF0) == 0x90) {  // a drum-kit take records it
            Buffer* rec = e.buffers.Get(e.recordBuffer);
            if (rec && rec->records.size() < rec->capacity) {
                tagEngineRecord r;
                r.time = static_cast<int32_t>(TickAt(e, now));
                r.forward = msg & 0xFFFFFF;
                rec->records.push_back(r);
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
void Click(Engine& e, int64_t tick, uint64_t atUs)
{
    int64_t beat = static_cast<int64_t>(e.division) * 4 >> e.beatUnitLog2;
    if (beat <= 0)
        return;
    bool primary = ((tick - e.barOriginTick) / beat) % static_cast<int64_t>(e.beatsPerBar) == 0;
    uint32_t flag = primary ? ENGINE_TIMER_CLICK_PRIMARY : ENGINE_TIMER_CLICK_SECONDARY;
    if (!(e.flags & flag))
        return;
    uint32_t key = primary ? e.clickPrimaryKey : e.clickSecondaryKey;
    uint32_t velocity = primary ? e.clickPrimaryVelocity : e.clickSecondaryVelocity;
    int port = static_cast<int>(e.clickPort);
    SendToPort(e, port, 0x90u | e.clickChannel | key << 8 | velocity << 16, atUs);
    SendToPort(e, port, 0x80u | e.clickChannel | key << 8, atUs);
}

// Takes one record of the play buffer at its clock time.
void Take(Engine& e, Buffer& b, const tagEngineRecord& r, uint64_t atUs)
{
    uint32_t word = b.direction >= 0 ? r.forward : r.backward;
    if (word) {
        if (IsEngineCommand(word))
            ApplyCommand(e, word, 0, atUs, true, r.time);
        else
            SendSongMessage(e, word, atUs);
    }
    if (r.user1) {
        b.latestTaken = r;
        b.takenWaiting = true;
    }
}

void NoticeTaken(Engine& e, Buffer& b)
{
    if (b.takenWaiting && b.armTaken) {
        b.armTaken = false;
        b.takenWaiting = false;
        Post(e, ENGINE_WM_TAKENEVENT, static_cast<WPARAM>(static_cast<uint32_t>(b.latestTaken.time)),
             static_cast<LPARAM>(b.latestTaken.user1));
    }
}

void NoticeHalf(Engine& e, Buffer& b)
{
    if (!b.halfNoticed && b.records.size() <= b.capacity / 2) {
        b.halfNoticed = true;
        Post(e, ENGINE_WM_REFILL, 0, 0);
    }
}

// Plays every record and click due at the clock's time now.
void PlayDue(Engine& e, uint64_t now)
{
    Buffer* b = e.buffers.Get(e.playBuffer);
    for (int guard = 0; guard < 1 << 20; ++guard) {
        int64_t tick = TickAt(e, now);
        bool clicks = (e.flags & (ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY)) != 0;
        bool recordDue = b && !b->records.empty() && b->records.front().time <= tick;
        bool clickDue = clicks && e.nextClickTick <= tick &&
                        (!recordDue || e.nextClickTick < b->records.front().time);
        if (clickDue) {
            Click(e, e.nextClickTick, DeadlineOf(e, e.nextClickTick));
            e.nextClickTick += std::max<int64_t>(1, static_cast<int64_t>(e.division) * 4 >> e.beatUnitLog2);
            continue;
        }
        if (!recordDue)
            break;
        tagEngineRecord r = b->records.front();
        b->records.pop_front();
        Take(e, *b, r, std::min(now, DeadlineOf(e, r.time)));
        b = e.buffers.Get(e.playBuffer);  // a record never frees its buffer, but stay safe
    }
    if (b) {
        NoticeTaken(e, *b);
        NoticeHalf(e, *b);
    }
}

void OnWake(uint64_t generation)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (generation != e.wakeGeneration || !e.running)
        return;
    uint64_t now = NowUs();
    PlayDue(e, now);
    if (now >= e.nextPeriodUs) {
        while (e.nextPeriodUs <= now)
            e.nextPeriodUs += kPeriodUs;
        if (Buffer* b = e.buffers.Get(e.playBuffer)) {
            if (b->armPeriod) {
                b->armPeriod = false;
                Post(e, ENGINE_WM_PERIOD, 0, static_cast<LPARAM>(TickAt(e, now)));
            }
            if (b->records.empty())
                Post(e, ENGINE_WM_REFILL, 0, 0);
        }
    }
    ScheduleWake(e);
}

// Schedules the clock thread's next wake: the next record, click or notice period.
void ScheduleWake(Engine& e)
{
    if (!e.thread || !e.running)
        return;
    uint64_t next = e.nextPeriodUs;
    if (!e.waitingSynchro && !(e.flags & ENGINE_TIMER_EXTERNAL)) {
        Buffer* b = e.buffers.Get(e.playBuffer);
        if (b && !b->records.empty())
            next = std::min(next, DeadlineOf(e, std::max<int64_t>(b->records.front().time, e.anchorTick)));
        if (e.flags & (ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY))
            next = std::min(next, DeadlineOf(e, e.nextClickTick));
    }
    uint64_t generation = ++e.wakeGeneration;
    if (next == UINT64_MAX)
        return;  // nothing to wait for (a synchro start before its first input)
    e.thread->Schedule(next, 0, [generation] { OnWake(generation); });
}

void EnsureThread(Engine& e)
{
    if (!e.thread)
        e.thread = std::make_unique<sys::CClockThread>("kr5Timer clock", true);
}

// ---- input ----

void SendToMask(Engine& e, uint32_t mask, uint32_t msg, uint64_t atUs)
{
    for (int port = 0; port < kPorts; ++port)
        if (mask & (1u << port))
            SendToPort(e, port, msg, atUs);
}

void CALLBACK_OnInput(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message != MIM_DATA)
        return;
    Engine& e = E();
    Lock lock(e.lock);
    UINT device = static_cast<UINT>(instance);
    uint32_t msg = static_cast<uint32_t>(param1) & 0xFFFFFF;
    uint32_t status = msg & 0xFF;
    uint64_t now = NowUs();
    if (e.echoing && device < 31 && (e.echoIn & (1u << (device + 1))) && status < 0xF0)
        SendToMask(e, e.echoOut, msg, now);
    if (!e.recording || device >= 32 || !(e.recordMask & (1u << device)))
        return;
    if (status == 0xF8) {
        if ((e.flags & ENGINE_TIMER_EXTERNAL) && e.running) {
            e.anchorTick += std::max<uint32_t>(1, e.division / 24);
            e.anchorUs = now;
            ScheduleWake(e);
            if (e.thread)
                e.thread->Schedule(now, 0, [g = e.wakeGeneration] { OnWake(g); });
        }
        return;
    }
    if (status >= 0xF8 && status != 0xFC)
        return;  // real-time input other than stop is not recorded
    if (e.waitingSynchro) {
        e.waitingSynchro = false;
        Reanchor(e, e.anchorTick, now);
        e.nextPeriodUs = now + kPeriodUs;
        ScheduleWake(e);
    }
    Buffer* rec = e.buffers.Get(e.recordBuffer);
    if (!rec || rec->records.size() >= rec->capacity)
        return;
    tagEngineRecord r;
    r.time = static_cast<int32_t>(TickAt(e, now));
    r.forward = msg | (device & 0xFF) << 24;
    rec->records.push_back(r);
    if (rec->armInput) {
        rec->armInput = false;
        Post(e, ENGINE_WM_INPUTEVENT, 0, 0);
    }
}

void OpenInputs(Engine& e, uint32_t deviceMask)
{
    UINT count = midiInGetNumDevs();
    for (UINT device = 0; device < count && device < 32; ++device) {
        if (!(deviceMask & (1u << device)) || e.inputs.count(device))
            continue;
        HMIDIIN in = nullptr;
        if (midiInOpen(&in, device, reinterpret_cast<DWORD_PTR>(&CALLBACK_OnInput), device, CALLBACK_FUNCTION) ==
            MMSYSERR_NOERROR) {
            e.inputs[device] = in;
            midiInStart(in);
        }
    }
}

void CloseUnusedInputs(Engine& e)
{
    uint32_t keep = (e.recording ? e.recordMask : 0) | (e.echoing ? e.echoIn >> 1 : 0);
    for (auto it = e.inputs.begin(); it != e.inputs.end();) {
        if (keep & (1u << it->first)) {
            ++it;
            continue;
        }
        midiInStop(it->second);
        midiInClose(it->second);
        it = e.inputs.erase(it);
    }
}

int32_t SetUp(Engine& e, int32_t startTick, HWND__* window, uint32_t playBuffer, uint32_t flags, uint32_t outputMask)
{
    if (window)
        e.window = window;
    e.playBuffer = playBuffer;
    e.flags = flags & 7;
    e.stoppedTick = startTick;
    e.barOriginTick = 0;
    e.nextClickTick = startTick;
    if (outputMask)
        EnableSound(outputMask);
    return 1;
}

}  // namespace

// ---- entry points ----

extern "C" {

int32_t InitializeDll(HWND__* window)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.window = window;
    EnsureThread(e);
    return 1;
}

void BeforeFreeDll(void)
{
    Engine& e = E();
    std::unique_ptr<sys::CClockThread> thread;
    {
        Lock lock(e.lock);
        e.running = false;
        e.recording = e.echoing = false;
        CloseUnusedInputs(e);
        EndSoundingNotes(e, NowUs());
        for (int port = 0; port < kPorts; ++port)
            ClosePort(e, port, true);
        e.enabledMask = 0;
        e.buffers.Clear();
        // A later InitializeDll starts from the defaults.
        e.tempo = 500000;
        e.division = 120;
        e.speedFirst = e.speedSecond = 100;
        e.flags = e.flagMask = 0;
        e.muted = {};
        e.transpose = {};
        e.songTranspose = 0;
        e.reroute.clear();
        e.sounding.clear();
        e.ports = {};
        e.playBuffer = e.recordBuffer = 0;
        e.anchorTick = e.stoppedTick = 0;
        e.waitingSynchro = false;
        e.window = nullptr;
        thread = std::move(e.thread);
    }
    thread.reset();  // outside the lock: a running wake may be waiting for it
}

int32_t SetTimerData(int32_t, int32_t, int32_t, int32_t, int32_t startTick, HWND__* window, uint32_t playBuffer,
                     uint32_t timerFlags, uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.running = false;
    return SetUp(e, startTick, window, playBuffer, timerFlags, outputMask);
}

int32_t StartTimer(int32_t, int32_t, int32_t, int32_t, int32_t startTick, HWND__* window, uint32_t playBuffer,
                   uint32_t timerFlags, uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    EnsureThread(e);
    SetUp(e, startTick, window, playBuffer, timerFlags, outputMask);
    uint64_t now = NowUs();
    // Records timed before the start are sent now, except notes (they would sound out of time).
    if (Buffer* b = e.buffers.Get(playBuffer)) {
        while (!b->records.empty() && b->records.front().time < startTick) {
            tagEngineRecord r = b->records.front();
            b->records.pop_front();
            uint32_t word = b->direction >= 0 ? r.forward : r.backward;
            if (!IsEngineCommand(word) && (IsNoteOn(word) || IsNoteOff(word)))
                r.forward = r.backward = 0;
            Take(e, *b, r, now);
        }
    }
    e.running = true;
    Reanchor(e, startTick, now);
    e.nextPeriodUs = now + kPeriodUs;
    e.nextClickTick = startTick;
    ScheduleWake(e);
    // Records due at the start play now, on the clock thread.
    return 1;
}

void StopTimer(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (e.running)
        e.stoppedTick = TickAt(e, NowUs());
    e.running = false;
    e.waitingSynchro = false;
    ++e.wakeGeneration;
    EndSoundingNotes(e, NowUs());
    for (int port = 0; port < kPorts; ++port)
        if (e.ports[static_cast<size_t>(port)].customOpen && e.procs.reset)
            e.procs.reset(e.ports[static_cast<size_t>(port)].custom);
}

void EnableSound(uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    uint32_t added = outputMask & ~e.enabledMask;
    uint32_t dropped = e.enabledMask & ~outputMask;
    for (int port = 0; port < kPorts; ++port) {
        if (added & (1u << port))
            OpenPort(e, port);
        if (dropped & (1u << port))
            ClosePort(e, port, false);
    }
    e.enabledMask = outputMask;
}

void DisableSound(void) { EnableSound(0); }

void AllNotesOff(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    uint64_t now = NowUs();
    EndSoundingNotes(e, now);
    for (int port = 0; port < kPorts; ++port) {
        OutPort& p = e.ports[static_cast<size_t>(port)];
        if (p.platform) {
            for (uint32_t channel = 0; channel < 16; ++channel)
                midiOutShortMsgAt(p.platform, 0xB0u | channel | 123u << 8, now);  // all notes off
        } else if (p.customOpen && e.procs.reset) {
            e.procs.reset(p.custom);
        }
    }
}

int32_t MidiMessage(uint32_t word, int32_t param)
{
    Engine& e = E();
    Lock lock(e.lock);
    MidiCaptureEngineWord(word, static_cast<DWORD>(param));
    uint64_t now = NowUs();
    if (IsEngineCommand(word)) {
        ApplyCommand(e, word, param, now, false, 0);
        ScheduleWake(e);
    } else {
        SendSongMessage(e, word, now);
    }
    return 1;
}

int32_t StartNote(uint32_t word, uint32_t) { return MidiMessage(word, 0); }
int32_t StopNote(uint32_t word, uint32_t) { return MidiMessage(word, 0); }

int32_t GoToTime(int32_t tick, HWND__* window, uint32_t playBuffer, int32_t)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (window)
        e.window = window;
    e.playBuffer = playBuffer;
    Buffer* b = e.buffers.Get(playBuffer);
    if (!b)
        return 0;
    uint64_t now = NowUs();
    while (!b->records.empty()) {
        const tagEngineRecord& front = b->records.front();
        bool due = b->direction >= 0 ? front.time <= tick : front.time >= tick;
        if (!due)
            break;
        tagEngineRecord r = front;
        b->records.pop_front();
        Take(e, *b, r, now);
    }
    NoticeTaken(e, *b);
    if (e.running)
        Reanchor(e, tick, now);
    e.stoppedTick = tick;
    ScheduleWake(e);
    return 1;
}

void StopRecord(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.recording = false;
    CloseUnusedInputs(e);
}

int32_t StartRecord(int32_t, HWND__* window, uint32_t playBuffer, uint32_t recordBuffer, int32_t startTick, int32_t,
                    int32_t synchroStart, uint32_t inputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (!e.buffers.Get(recordBuffer))
        return 0;
    if (window)
        e.window = window;
    e.playBuffer = playBuffer;
    e.recordBuffer = recordBuffer;
    e.recordMask = inputMask;
    e.recording = true;
    OpenInputs(e, inputMask);
    if (synchroStart && !e.running) {
        // The clock starts with the first input message.
        EnsureThread(e);
        e.running = true;
        e.waitingSynchro = true;
        Reanchor(e, startTick, NowUs());
        e.nextPeriodUs = UINT64_MAX;
    }
    return 1;
}

int32_t StartEcho(uint32_t inputMask, uint32_t outputMask)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.echoIn = inputMask;
    e.echoOut = outputMask;
    e.echoing = true;
    OpenInputs(e, inputMask >> 1);
    return 1;
}

int32_t StopEcho(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.echoing = false;
    CloseUnusedInputs(e);
    return 1;
}

uint32_t AllocCircularBuffer(int32_t capacity)
{
    Engine& e = E();
    Lock lock(e.lock);
    return e.buffers.Alloc(capacity);
}

void ClearCircularBuffer(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->records.clear();
        b->halfNoticed = false;
    }
}

int32_t FreeCircularBuffer(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    return e.buffers.Free(buffer) ? 1 : 0;
}

int32_t IsBufFull(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return !b || b->records.size() >= b->capacity ? 1 : 0;
}

int32_t IsBufEmpty(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return !b || b->records.empty() ? 1 : 0;
}

int32_t PutEvent(uint32_t buffer, const tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.size() >= b->capacity)
        return 0;
    b->records.push_back(*record);
    if (b->records.size() > b->capacity / 2)
        b->halfNoticed = false;
    if (buffer == e.playBuffer)
        ScheduleWake(e);
    return 1;
}

int32_t GetEvent(uint32_t buffer, tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.empty())
        return 0;
    *record = b->records.front();
    b->records.pop_front();
    return 1;
}

int32_t GetNextTime(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->records.empty() ? b->records.front().time : -1;
}

int32_t GetLastPutTime(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->records.empty() ? b->records.back().time : -1;
}

int32_t GetLastPutEvent(uint32_t buffer, tagEngineRecord* record)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    if (!b || !record || b->records.empty())
        return 0;
    *record = b->records.back();
    return 1;
}

void ChangeDir(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer))
        b->direction = -b->direction;
}

void CBufSetDir(uint32_t buffer, int32_t direction)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer))
        b->direction = direction < 0 ? -1 : 1;
}

int32_t CBufGetDir(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b ? b->direction : 0;
}

void SetPending_WM_PERIOD(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer))
        b->armPeriod = pending == 0;
}

void SetPending_WM_TAKENEVENT(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->armTaken = pending == 0;
        NoticeTaken(e, *b);
    }
}

void SetPending_WM_INPUTEVENT(uint32_t buffer, int32_t pending)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (Buffer* b = e.buffers.Get(buffer)) {
        b->armInput = pending == 0;
        if (b->armInput && !b->records.empty()) {
            b->armInput = false;
            Post(e, ENGINE_WM_INPUTEVENT, 0, 0);
        }
    }
}

int32_t IsPending_WM_PERIOD(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armPeriod ? 1 : 0;
}

int32_t IsPending_WM_TAKENEVENT(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armTaken ? 1 : 0;
}

int32_t IsPending_WM_INPUTEVENT(uint32_t buffer)
{
    Engine& e = E();
    Lock lock(e.lock);
    Buffer* b = e.buffers.Get(buffer);
    return b && !b->armInput ? 1 : 0;
}

uint32_t MidiOutGetNumDevs(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    return PlatformCount() + CustomCount(e);
}

uint32_t MidiOutGetDevCapsA(int32_t device, tagEngineMidiOutCaps* caps, uint32_t size)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (!caps || size != sizeof(tagEngineMidiOutCaps))
        return ENGINE_MMSYSERR_INVALPARAM;
    UINT platform = PlatformCount();
    if (device < static_cast<int32_t>(platform)) {
        MIDIOUTCAPSA out{};
        UINT_PTR id = device < 0 ? static_cast<UINT_PTR>(-1) : static_cast<UINT_PTR>(device);
        MMRESULT result = midiOutGetDevCapsA(id, &out, sizeof out);
        if (result != MMSYSERR_NOERROR)
            return result;
        caps->wMid = out.wMid;
        caps->wPid = out.wPid;
        caps->vDriverVersion = out.vDriverVersion;
        std::memcpy(caps->szPname, out.szPname, sizeof caps->szPname);
        caps->wTechnology = out.wTechnology;
        caps->wVoices = out.wVoices;
        caps->wNotes = out.wNotes;
        caps->wChannelMask = out.wChannelMask;
        caps->dwSupport = out.dwSupport;
        return ENGINE_MMSYSERR_NOERROR;
    }
    UINT custom = static_cast<UINT>(device) - platform;
    if (!e.procs.getDevCaps || custom >= CustomCount(e))
        return ENGINE_MMSYSERR_BADDEVICEID;
    return e.procs.getDevCaps(custom, caps, size);
}

uint32_t MidiOutOpen(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    OpenPort(e, device + 1);
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutClose(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    ClosePort(e, device + 1, true);
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutReset(int32_t device)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    if (p.platform)
        return midiOutReset(p.platform);
    if (p.customOpen && e.procs.reset)
        return e.procs.reset(p.custom);
    return ENGINE_MMSYSERR_INVALHANDLE;
}

uint32_t MidiOutShortMsg(int32_t device, uint32_t message)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_BADDEVICEID;
    SendToPort(e, device + 1, message, NowUs());
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutGetVolume(int32_t device, uint32_t* volume)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1 || !volume)
        return ENGINE_MMSYSERR_INVALPARAM;
    const OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    *volume = static_cast<uint32_t>(p.right) << 16 | p.left;
    return ENGINE_MMSYSERR_NOERROR;
}

uint32_t MidiOutSetVolume(int32_t device, uint32_t volume)
{
    Engine& e = E();
    Lock lock(e.lock);
    if (device < -1 || device >= kPorts - 1)
        return ENGINE_MMSYSERR_INVALPARAM;
    OutPort& p = e.ports[static_cast<size_t>(device + 1)];
    p.left = static_cast<uint16_t>(volume & 0xFFFF);
    p.right = static_cast<uint16_t>(volume >> 16);
    SetPortVolume(e, device + 1);
    return ENGINE_MMSYSERR_NOERROR;
}

void RegisterCustomMidiOutGetNumDevsProc(EngineCustomGetNumDevsProc proc) { Lock l(E().lock); E().procs.getNumDevs = proc; }
void RegisterCustomMidiOutGetDevCapsAProc(EngineCustomGetDevCapsProc proc) { Lock l(E().lock); E().procs.getDevCaps = proc; }
void RegisterCustomMidiOutOpenProc(EngineCustomOpenProc proc) { Lock l(E().lock); E().procs.open = proc; }
void RegisterCustomMidiOutCloseProc(EngineCustomCloseProc proc) { Lock l(E().lock); E().procs.close = proc; }
void RegisterCustomMidiOutResetProc(EngineCustomResetProc proc) { Lock l(E().lock); E().procs.reset = proc; }
void RegisterCustomMidiOutShortMsgProc(EngineCustomShortMsgProc proc) { Lock l(E().lock); E().procs.shortMsg = proc; }
void RegisterCustomMidiOutGetVolumeProc(EngineCustomVolumeProc proc) { Lock l(E().lock); E().procs.getVolume = proc; }
void RegisterCustomMidiOutSetVolumeProc(EngineCustomVolumeProc proc) { Lock l(E().lock); E().procs.setVolume = proc; }

}  // extern "C"
