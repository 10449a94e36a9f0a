// Drives the engine with records and command words of any order and value, on the virtual clock:
// buffer handles of any value, puts, starts, stops, jumps, direction changes, notices re-armed, tempo,
// speed, division, transposition, reroutes and clicks; input fed through thru, recording and an
// external clock. The test output receives only well-formed short messages; the engine never
// crashes, hangs or leaks.
#include "engine/EngineApi.h"
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Clock.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Turns the fuzz input into operands. Once the bytes run out, Byte gives 0 instead of failing, so
// an operation cut short by the end of the input still runs, with zeros for what is missing.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Puts the first byte lowest: bytes 01 02 00 00 give 0x0201, or 513.
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= static_cast<uint32_t>(Byte()) << (8 * i);
        return w;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Gives the device index plus one, so the first output is port 1, or -1 when no device has the
// name.
int OutPort(const char* name)
{
    uint32_t n = MidiOutGetNumDevs();
    for (uint32_t i = 0; i < n; ++i) {
        tagEngineMidiOutCaps caps{};
        if (MidiOutGetDevCapsA(static_cast<int32_t>(i), &caps, sizeof caps) == 0 && std::string(name) == caps.szPname)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

// Gives the index from zero, unlike OutPort.
int InDevice(const char* name)
{
    for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
        MIDIINCAPSA caps{};
        if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(name) == caps.szPname)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so it outlives the engine's shutdown below, and its time carries on from one input
    // to the next.
    static CVirtualClock clock;
    SetUiClock(&clock);
    audio::SetAudioOutputForTests("null");
    audio::AddTestMidiOut("Fuzz Out");
    audio::AddTestMidiIn("Fuzz In");
    InitializeDll(nullptr);
    int port = OutPort("Fuzz Out");
    int in = InDevice("Fuzz In");
    // These bounds keep each shift below, up to 1u << (in + 1), within 32 bits.
    if (port < 1 || port > 30 || in < 0 || in > 30)
        std::abort();
    uint32_t outMask = 1u << port;
    // The third handle starts as 0, so the engine is also called with a handle that no allocation
    // gave.
    uint32_t buffers[3] = {AllocCircularBuffer(ENGINE_BUFFER_CAPACITY), AllocCircularBuffer(64), 0};
    EnableSound(outMask);

    Reader r(data, size);
    // The cap of 96 operations bounds the work one input can cause.
    for (int op = 0; op < 96 && r.More(); ++op) {
        uint8_t kind = r.Byte();
        // The top bit of kind picks an arbitrary handle over a held one, and the low four bits
        // pick the operation: 0x83 reads a word as the handle, then advances the clock.
        uint32_t buffer = (kind & 0x80) ? r.Word() : buffers[r.Byte() % 3];
        switch (kind % 16) {
        case 0:
        case 1: {
            tagEngineRecord rec;
            // Gives times from -64 to 4031, so some are negative.
            rec.time = static_cast<int32_t>(r.Word() % 4096) - 64;
            rec.forward = r.Word();
            // A top byte below 0x80 is replaced by the test port: with port 1, 0x05403C90 becomes
            // 0x01403C90. Higher values stay as they are.
            if ((rec.forward >> 24) < 0x80)
                rec.forward = (rec.forward & 0xFFFFFF) | static_cast<uint32_t>(port) << 24;
            rec.backward = r.Word();
            rec.user1 = r.Byte();
            PutEvent(buffer, &rec);
            break;
        }
        case 2: MidiMessage(r.Word(), static_cast<int32_t>(r.Word())); break;
        case 3: clock.AdvanceUs(r.Word() % 5000); break;
        case 4:
            StartTimer(1, 2000, 500, -1, static_cast<int32_t>(r.Word() % 2048), nullptr, buffer, r.Byte() & 7, outMask);
            break;
        case 5: StopTimer(); break;
        case 6: GoToTime(static_cast<int32_t>(r.Word() % 4096), nullptr, buffer, 0); break;
        case 7: CBufSetDir(buffer, (r.Byte() & 1) ? 1 : -1); break;
        case 8:
            SetPending_WM_PERIOD(buffer, 0);
            SetPending_WM_TAKENEVENT(buffer, 0);
            SetPending_WM_INPUTEVENT(buffer, 0);
            break;
        case 9:
            StartRecord(1, nullptr, buffers[0], buffer, 0, 100000, r.Byte() & 1, 1u << in);
            break;
        case 10: audio::FeedTestMidiIn("Fuzz In", r.Word() & 0xFFFFFF); break;
        // The input bit here is one higher than in StartRecord: for device 0, this mask is 2 and
        // that one is 1.
        case 11: StartEcho(1u << (in + 1), outMask); break;
        case 12: StopEcho(); StopRecord(); break;
        case 13: AllNotesOff(); break;
        case 14: {
            tagEngineRecord got;
            GetEvent(buffer, &got);
            break;
        }
        case 15:
            if (r.Byte() & 1) {
                // The freed handle stays in its slot, so later operations may use it again.
                FreeCircularBuffer(buffer);
            } else {
                uint32_t slot = r.Byte() % 3;
                buffers[slot] = AllocCircularBuffer(static_cast<int32_t>(r.Word() % 5000));
            }
            break;
        }
    }
    // Zero messages are skipped. 0x403C90 passes, while 0x40BC90 aborts because its first data
    // byte, BC, has the high bit set.
    for (const audio::TestMidiEvent& ev : audio::TakeTestMidiOut("Fuzz Out"))
        if (ev.msg && ((ev.msg & 0x80) == 0 || (ev.msg & 0x808000) != 0 || ev.msg > 0xFFFFFF))
            std::abort();  // a short message must be a status byte and two 7-bit data bytes
    // The engine shuts down while the test devices and virtual clock are still in place.
    BeforeFreeDll();
    audio::RemoveTestDevices();
    audio::SetAudioOutputForTests("");
    SetUiClock(nullptr);
    return 0;
}
