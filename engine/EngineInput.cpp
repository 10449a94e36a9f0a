// MIDI input: echo to the output ports, recording on the play clock, synchro start and the
// external clock.
#include "engine/EngineCore.h"

namespace kr5 {

static void SendToMask(Engine& e, uint32_t mask, uint32_t msg, uint64_t atUs)
{
    for (int port = 0; port < kPorts; ++port)
        if (mask & (1u << port))
            SendToPort(e, port, msg, atUs);
}

static void CALLBACK_OnInput(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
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
    bool external = (e.flags & ENGINE_TIMER_EXTERNAL) != 0;
    if (e.waitingSynchro) {
        // A synchro start waits for a played message, or under an external clock for its first
        // clock, start or continue; active sensing and the like start nothing.
        bool starts = status < 0xF8 || (external && (status == 0xF8 || status == 0xFA || status == 0xFB));
        if (!starts)
            return;
        StartClock(e, e.anchorTick, now);
        if (status >= 0xF8)
            return;
    }
    if (status == 0xF8) {
        if (external && e.running) {
            // 24 clocks a quarter: division / 24 ticks each, the fraction carried so none is lost.
            e.externalRemainder += e.division;
            e.anchorTick += e.externalRemainder / 24;
            e.externalRemainder %= 24;
            e.anchorUs = now;
            ScheduleWakeAt(e, now);
        }
        return;
    }
    if (status >= 0xF8 && status != 0xFC)
        return;  // real-time input other than stop is not recorded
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

}  // namespace kr5

using namespace kr5;

extern "C" {

void StopRecord(void)
{
    Engine& e = E();
    Lock lock(e.lock);
    e.recording = false;
    CloseUnusedInputs(e);
}

int32_t StartRecord(int32_t timed, HWND__* window, uint32_t playBuffer, uint32_t recordBuffer, int32_t startTick, int32_t,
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
    } else if (timed && !e.running) {
        StartClock(e, startTick, NowUs());  // after SetTimerData: the play buffer plays on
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

}  // extern "C"
