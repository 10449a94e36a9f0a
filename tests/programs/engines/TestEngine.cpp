// Small stand-ins for the engine library, built as loadable modules for the binding's tests. Each
// call appends one line to the file named by KANTOREL_TEST_ENGINE_LOG, so that a test still reads
// them after the module is gone. Variants (TEST_ENGINE_VARIANT): 1 every entry (InitializeDll
// answers KANTOREL_TEST_ENGINE_INIT, default 1), 2 only a few entries (no Close and Reset registrations), 3 no InitializeDll.
#define KANTOREL_ENGINE_EXPORTS
#include "engine/EngineApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The exported functions stand in for an engine: many write their arguments to a log, and they
// return fixed values or values derived from an argument, so a caller can check both directions of
// a call. Some Register functions store their callback, and InitializeDll calls the stored ones
// and logs their answers, so registration has to come first to show up there. Log opens, appends
// and closes the file for each line, so no file stays open between calls. If the path variable is
// unset or empty, or the file can't be opened, the line is dropped silently.
void Log(const char* format, ...)
{
    const char* path = std::getenv("KANTOREL_TEST_ENGINE_LOG");
    if (!path || !*path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// These stay null until registration, and InitializeDll skips a null one. The Close, Reset and
// ShortMsg callbacks have no slot here: their registration is logged and the pointer dropped.
EngineCustomGetNumDevsProc g_getNumDevs = nullptr;
EngineCustomGetDevCapsProc g_getDevCaps = nullptr;
EngineCustomOpenProc g_open = nullptr;
EngineCustomVolumeProc g_getVolume = nullptr;
EngineCustomVolumeProc g_setVolume = nullptr;

}  // namespace

extern "C" {

void RegisterCustomMidiOutGetNumDevsProc(EngineCustomGetNumDevsProc proc)
{
    g_getNumDevs = proc;
    Log("RegisterCustomMidiOutGetNumDevsProc");
}
void RegisterCustomMidiOutGetDevCapsAProc(EngineCustomGetDevCapsProc proc)
{
    g_getDevCaps = proc;
    Log("RegisterCustomMidiOutGetDevCapsAProc");
}
void RegisterCustomMidiOutOpenProc(EngineCustomOpenProc proc)
{
    g_open = proc;
    Log("RegisterCustomMidiOutOpenProc");
}
#if TEST_ENGINE_VARIANT != 2
void RegisterCustomMidiOutCloseProc(EngineCustomCloseProc) { Log("RegisterCustomMidiOutCloseProc"); }
void RegisterCustomMidiOutResetProc(EngineCustomResetProc) { Log("RegisterCustomMidiOutResetProc"); }
#endif
void RegisterCustomMidiOutShortMsgProc(EngineCustomShortMsgProc) { Log("RegisterCustomMidiOutShortMsgProc"); }
void RegisterCustomMidiOutGetVolumeProc(EngineCustomVolumeProc proc)
{
    g_getVolume = proc;
    Log("RegisterCustomMidiOutGetVolumeProc");
}
void RegisterCustomMidiOutSetVolumeProc(EngineCustomVolumeProc proc)
{
    g_setVolume = proc;
    Log("RegisterCustomMidiOutSetVolumeProc");
}

#if TEST_ENGINE_VARIANT != 3
// Probes the stored callbacks in a fixed order (device count, caps, open, volume), so the log
// lines come in that order whatever the order of registration.
int32_t InitializeDll(HWND__* window)
{
    // What the registered custom device shows the engine.
    if (g_getNumDevs) Log("custom devices %u", g_getNumDevs());
    if (g_getDevCaps) {
        // The struct is passed uninitialised and never read afterwards; only the callback's return
        // code reaches the log.
        tagEngineMidiOutCaps caps;
        Log("custom caps %u", g_getDevCaps(0, &caps, sizeof caps));
    }
    if (g_open) {
        // The handle starts as the address of a local, so it is non-null before the call. A logged
        // "null" therefore means that the callback itself cleared it.
        int marker = 0;
        void* handle = &marker;
        const uint32_t result = g_open(&handle, 0, 0, 0, 0);
        Log("custom open %u %s", result, handle ? "handle" : "null");
    }
    // Needs both volume callbacks. The pointer comparison shows whether one function was
    // registered for both roles, and only the set callback is called, with a null handle and
    // volume 0.
    if (g_getVolume && g_setVolume)
        Log("custom volume %s %u", g_getVolume == g_setVolume ? "same" : "different", g_setVolume(nullptr, 0));
    // Unset or empty gives 1, "0" gives 0, and text that doesn't start with a number also gives 0,
    // because atoi finds no digits.
    const char* init = std::getenv("KANTOREL_TEST_ENGINE_INIT");
    const int32_t result = init && *init ? std::atoi(init) : 1;
    Log("InitializeDll %s %d", window ? "window" : "0", result);
    return result;
}
#endif

void BeforeFreeDll(void) { Log("BeforeFreeDll"); }

int32_t MidiMessage(uint32_t word, int32_t param)
{
    Log("MidiMessage %08x %d", word, param);
    // The result differs from the argument, so a caller can tell a real return value from an
    // echoed parameter: 41 comes back as 42.
    return param + 1;
}

#if TEST_ENGINE_VARIANT == 1
// Returns the fifth of nine arguments, so a shifted argument list shows in the result as well as
// in the log. The window is logged only as present or "0", since a handle's value isn't
// predictable in a test.
int32_t SetTimerData(int32_t record, int32_t barMs, int32_t beatMs, int32_t minusOne, int32_t startTick, HWND__* window,
                     uint32_t playBuffer, uint32_t timerFlags, uint32_t outputMask)
{
    Log("SetTimerData %d %d %d %d %d %s %u %u %08x", record, barMs, beatMs, minusOne, startTick, window ? "window" : "0",
        playBuffer, timerFlags, outputMask);
    return startTick;
}
int32_t StartTimer(int32_t one, int32_t barMs, int32_t beatMs, int32_t minusOne, int32_t startTick, HWND__* window,
                   uint32_t playBuffer, uint32_t timerFlags, uint32_t outputMask)
{
    Log("StartTimer %d %d %d %d %d %s %u %u %08x", one, barMs, beatMs, minusOne, startTick, window ? "window" : "0", playBuffer,
        timerFlags, outputMask);
    return startTick;
}
void StopTimer(void) { Log("StopTimer"); }
void EnableSound(uint32_t outputMask) { Log("EnableSound %08x", outputMask); }
void DisableSound(void) { Log("DisableSound"); }
void AllNotesOff(void) { Log("AllNotesOff"); }
int32_t StartNote(uint32_t, uint32_t) { return 0; }
int32_t StopNote(uint32_t, uint32_t) { return 0; }
int32_t GoToTime(int32_t tick, HWND__*, uint32_t playBuffer, int32_t zero)
{
    Log("GoToTime %d %u %d", tick, playBuffer, zero);
    return tick;
}
void StopRecord(void) { Log("StopRecord"); }
int32_t StartRecord(int32_t timed, HWND__*, uint32_t playBuffer, uint32_t recordBuffer, int32_t startTick, int32_t endTick,
                    int32_t synchroStart, uint32_t inputMask)
{
    Log("StartRecord %d %u %u %d %d %d %08x", timed, playBuffer, recordBuffer, startTick, endTick, synchroStart, inputMask);
    return endTick;
}
int32_t StartEcho(uint32_t inputMask, uint32_t outputMask)
{
    Log("StartEcho %08x %08x", inputMask, outputMask);
    return static_cast<int32_t>(inputMask);
}
int32_t StopEcho(void)
{
    Log("StopEcho");
    return 2;
}
uint32_t AllocCircularBuffer(int32_t capacity)
{
    Log("AllocCircularBuffer %d", capacity);
    // Nothing is allocated; the handle is just a number. A capacity of 100 gives 101, so later log
    // lines show whether the caller passes on the returned handle or the capacity.
    return static_cast<uint32_t>(capacity) + 1;
}
void ClearCircularBuffer(uint32_t buffer) { Log("ClearCircularBuffer %u", buffer); }
int32_t FreeCircularBuffer(uint32_t buffer)
{
    Log("FreeCircularBuffer %u", buffer);
    return static_cast<int32_t>(buffer);
}
int32_t IsBufFull(uint32_t buffer)
{
    Log("IsBufFull %u", buffer);
    return 0;
}
// The answer is fixed, as in IsBufFull: events given to PutEvent are logged but not kept, so the
// buffer's state never changes.
int32_t IsBufEmpty(uint32_t) { return 1; }
// The record is read without a check, so it must not be null. Its time comes back as the result
// and is logged in decimal, the other four fields in hex.
int32_t PutEvent(uint32_t buffer, const tagEngineRecord* record)
{
    Log("PutEvent %u %d %08x %08x %08x %08x", buffer, record->time, record->forward, record->backward, record->user1, record->user2);
    return record->time;
}
// Writes the same event on each call, whatever was put before. Only time and forward are set; the
// record's other fields keep what the caller had in them.
int32_t GetEvent(uint32_t buffer, tagEngineRecord* record)
{
    Log("GetEvent %u", buffer);
    record->time = 480;
    record->forward = 0x02403C90u;
    // Bits are set above the low 16, so a caller that cut the result to 16 bits would see 1
    // instead.
    return 0x10001;
}
int32_t GetNextTime(uint32_t) { return 0; }
int32_t GetLastPutTime(uint32_t) { return 0; }
int32_t GetLastPutEvent(uint32_t, tagEngineRecord*) { return 0; }
void ChangeDir(uint32_t) {}
void CBufSetDir(uint32_t buffer, int32_t direction) { Log("CBufSetDir %u %d", buffer, direction); }
int32_t CBufGetDir(uint32_t) { return 1; }
void SetPending_WM_PERIOD(uint32_t buffer, int32_t pending) { Log("SetPending_WM_PERIOD %u %d", buffer, pending); }
void SetPending_WM_TAKENEVENT(uint32_t buffer, int32_t pending) { Log("SetPending_WM_TAKENEVENT %u %d", buffer, pending); }
void SetPending_WM_INPUTEVENT(uint32_t buffer, int32_t pending) { Log("SetPending_WM_INPUTEVENT %u %d", buffer, pending); }
int32_t IsPending_WM_PERIOD(uint32_t) { return 0; }
int32_t IsPending_WM_TAKENEVENT(uint32_t) { return 0; }
int32_t IsPending_WM_INPUTEVENT(uint32_t) { return 0; }
uint32_t MidiOutGetNumDevs(void) { return 2; }
uint32_t MidiOutGetDevCapsA(int32_t device, tagEngineMidiOutCaps* caps, uint32_t size)
{
    // Accepts devices 0 and 1, matching the count of 2 from MidiOutGetNumDevs. The size must match
    // the struct exactly; a smaller or larger one is refused before anything is written.
    if (device < 0 || device > 1 || !caps || size != sizeof *caps) return ENGINE_MMSYSERR_BADDEVICEID;
    *caps = tagEngineMidiOutCaps{};
    // Device 1 is named "Test out 1"; snprintf cuts the name to the field and ends it with a zero.
    std::snprintf(caps->szPname, sizeof caps->szPname, "Test out %d", device);
    return 0;
}
uint32_t MidiOutOpen(int32_t) { return 0; }
uint32_t MidiOutClose(int32_t) { return 0; }
uint32_t MidiOutReset(int32_t) { return 0; }
uint32_t MidiOutShortMsg(int32_t, uint32_t) { return 0; }
// Leaves the volume output untouched, so the caller must go by the returned code.
uint32_t MidiOutGetVolume(int32_t, uint32_t*) { return ENGINE_MMSYSERR_NOTSUPPORTED; }
uint32_t MidiOutSetVolume(int32_t, uint32_t) { return ENGINE_MMSYSERR_NOTSUPPORTED; }
#endif

}  // extern "C"
