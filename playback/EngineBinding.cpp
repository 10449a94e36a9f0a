/*
 * Loads the engine library at run time, fills one table with its procedures and offers plain
 * functions that call through it. A non-null module in that table is what marks an engine as
 * present. Loading resolves the entries by name, registers the custom device procedures and only
 * then initialises the engine; if that fails, the table is emptied again. The wrappers check for a
 * missing entry and give a fixed answer or do nothing. No lock guards the table, so loading and
 * unloading must not overlap calls into the engine.
 */
#include "playback/EngineBinding.h"

#include "platform/core/CString.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Resources.h"
#include "platform/core/StringTable.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "res/strings/StringIds.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Zero-initialised before any code runs; written only by the loader below (and by the tests' stand-in).
tagEngineDllApi g_api;
// The table holds in-process stand-ins: its module is a marker, not a library to close.
bool g_standIn = false;

// Unloads at process exit when the program did not.
struct CEngineUnloadAtExit {
    // Harmless after an explicit unload, which leaves the table without a module.
    ~CEngineUnloadAtExit() { UnloadEngineLibrary(); }
} g_unloadAtExit;

bool IsFile(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file also counts.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ShowLoadFailed()
{
    CString text;
    text.Format(LoadStringText(IDS_ENGINE_LOAD_FAILED), ENGINE_LIBRARY_NAME);
    AfxMessageBox(text, MB_OK);
}

template <typename Proc>
Proc Resolve(void* module, const char* name)
{
    // A name the library does not export gives null. That alone does not fail the load; the
    // callers of the entry check for it.
    return reinterpret_cast<Proc>(dlsym(module, name));
}

}  // namespace

// A reference to the live table, not a copy: its entries turn null when the engine is unloaded.
const tagEngineDllApi& GetEngineDllApi() { return g_api; }

std::string GetEngineLibraryPath()
{
    const std::string exe = GetExecutableDir();
    // For a program in /opt/app/bin this looks under /opt/app/lib/kantorel4.
    const std::string installed = exe + "/../lib/kantorel4/" + ENGINE_LIBRARY_NAME;
    if (IsFile(installed)) return installed;
    // Returned without checking that it exists; a missing file shows up when the load fails.
    return exe + "/" + ENGINE_LIBRARY_NAME;
}

bool LoadEngineLibrary(HWND window) { return LoadEngineLibraryFrom(GetEngineLibraryPath(), window); }

bool LoadEngineLibraryFrom(const std::string& path, HWND window)
{
    // With an engine already in place, path and window are ignored and nothing is initialised
    // again.
    if (g_api.module) return true;
    // Only an absolute path: a bare name would go through the library search.
    void* module = !path.empty() && path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!module) {
        ShowLoadFailed();
        return false;
    }
    // Filled as a local first, so the shared table receives the module and its entries together.
    tagEngineDllApi api;
    api.module = module;
// Expands once per entry. For StopTimer it sets api.StopTimer from the symbol "StopTimer", so the
// field name and the exported name must be the same.
#define KANTOREL_ENGINE_RESOLVE(name, result, params) api.name = Resolve<EngineProc_##name>(module, #name);
    KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_RESOLVE)
#undef KANTOREL_ENGINE_RESOLVE
    g_api = api;
    // The custom device procedures, in this order.
    if (g_api.RegisterCustomMidiOutGetNumDevsProc) g_api.RegisterCustomMidiOutGetNumDevsProc(CountVstDevices);
    if (g_api.RegisterCustomMidiOutGetDevCapsAProc) g_api.RegisterCustomMidiOutGetDevCapsAProc(GetVstDeviceCaps);
    if (g_api.RegisterCustomMidiOutOpenProc) g_api.RegisterCustomMidiOutOpenProc(OpenVstDevice);
    if (g_api.RegisterCustomMidiOutCloseProc) g_api.RegisterCustomMidiOutCloseProc(CloseVstDevice);
    if (g_api.RegisterCustomMidiOutResetProc) g_api.RegisterCustomMidiOutResetProc(ResetVstDevice);
    if (g_api.RegisterCustomMidiOutShortMsgProc) g_api.RegisterCustomMidiOutShortMsgProc(SendVstDeviceShortMsg);
    if (g_api.RegisterCustomMidiOutGetVolumeProc) g_api.RegisterCustomMidiOutGetVolumeProc(RejectVstDeviceVolume);
    if (g_api.RegisterCustomMidiOutSetVolumeProc) g_api.RegisterCustomMidiOutSetVolumeProc(RejectVstDeviceVolume);
    // Only a result of exactly 1 counts as success, and a library without InitializeDll is refused
    // as well.
    if (!g_api.InitializeDll || g_api.InitializeDll(window) != 1) {
        // Not initialised: unmapped without a message, as if it were not there.
        g_api = tagEngineDllApi{};
        // Closed after the table is emptied, so no entry is left pointing into unmapped code.
        dlclose(module);
        return false;
    }
    return true;
}

bool IsEngineLoaded() { return g_api.module != nullptr; }

void UnloadEngineLibrary()
{
    if (!g_api.module) return;
    // Runs while the table is still filled and the library still mapped.
    if (g_api.BeforeFreeDll) g_api.BeforeFreeDll();
    // Kept aside because clearing the table on the next line also clears the handle that dlclose
    // needs.
    void* module = g_api.module;
    g_api = tagEngineDllApi{};
    if (g_standIn)
        g_standIn = false;
    else
        dlclose(module);
}

void InstallEngineStandIn(const tagEngineDllApi& api)
{
    // A real library already loaded is shut down and closed before its table is replaced.
    UnloadEngineLibrary();
    g_api = api;
    g_standIn = true;
}

void RemoveEngineStandIn()
{
    // Leaves a real engine alone. Unlike UnloadEngineLibrary, this path does not call
    // BeforeFreeDll.
    if (!g_standIn) return;
    g_api = tagEngineDllApi{};
    g_standIn = false;
}

// Wrappers --------------------------------------------------------------------------------------------

int EngineSetTimerData(int record, int barMs, int beatMs, int minusOne, int startTick, HWND window, DWORD playBuffer,
                       DWORD timerFlags, DWORD outputMask)
{
    // The pointer is read once, so the test and the call use the same value; the other wrappers do
    // likewise. Without the entry the answer is 0.
    const auto proc = g_api.SetTimerData;
    return proc ? proc(record, barMs, beatMs, minusOne, startTick, window, playBuffer, timerFlags, outputMask) : 0;
}

int EngineStartTimer(int one, int barMs, int beatMs, int minusOne, int startTick, HWND window, DWORD playBuffer,
                     DWORD timerFlags, DWORD outputMask)
{
    const auto proc = g_api.StartTimer;
    return proc ? proc(one, barMs, beatMs, minusOne, startTick, window, playBuffer, timerFlags, outputMask) : 0;
}

void EngineStopTimer()
{
    if (const auto proc = g_api.StopTimer) proc();
}

void EngineEnableSound(DWORD outputMask)
{
    if (const auto proc = g_api.EnableSound) proc(outputMask);
}

void EngineAllNotesOff()
{
    if (const auto proc = g_api.AllNotesOff) proc();
}

int EngineMidiMessage(DWORD word, int param)
{
    const auto proc = g_api.MidiMessage;
    return proc ? proc(word, param) : 0;
}

int EngineGoToTime(int tick, HWND window, DWORD playBuffer, int zero)
{
    const auto proc = g_api.GoToTime;
    return proc ? proc(tick, window, playBuffer, zero) : 0;
}

void EngineStopRecord()
{
    if (const auto proc = g_api.StopRecord) proc();
}

int EngineStartRecord(int timed, HWND window, DWORD playBuffer, DWORD recordBuffer, int startTick, int endTick, int synchroStart,
                      DWORD inputMask)
{
    const auto proc = g_api.StartRecord;
    return proc ? proc(timed, window, playBuffer, recordBuffer, startTick, endTick, synchroStart, inputMask) : 0;
}

bool EngineStartEcho(DWORD inputMask, DWORD outputMask)
{
    const auto proc = g_api.StartEcho;
    // Only 1 is success; any other result, or a missing entry, gives false.
    return proc && proc(inputMask, outputMask) == 1;
}

bool EngineStopEcho()
{
    const auto proc = g_api.StopEcho;
    return proc && proc() == 1;
}

DWORD EngineAllocCircularBuffer(int capacity)
{
    const auto proc = g_api.AllocCircularBuffer;
    // Without an engine the handle is 0.
    return proc ? proc(capacity) : 0;
}

void EngineClearCircularBuffer(DWORD buffer)
{
    if (const auto proc = g_api.ClearCircularBuffer) proc(buffer);
}

int EngineFreeCircularBuffer(DWORD buffer)
{
    const auto proc = g_api.FreeCircularBuffer;
    return proc ? proc(buffer) : 0;
}

int EngineIsBufFull(DWORD buffer)
{
    const auto proc = g_api.IsBufFull;
    // Without an engine a buffer reports itself full, so a loop that adds events until it is full
    // ends instead of running on.
    return proc ? proc(buffer) : 1;
}

int EnginePutEvent(DWORD buffer, const tagEngineRecord* record)
{
    const auto proc = g_api.PutEvent;
    return proc ? proc(buffer, record) : 0;
}

int EngineGetEvent(DWORD buffer, tagEngineRecord* record)
{
    const auto proc = g_api.GetEvent;
    // When the entry is missing the record is left untouched, so the result must be checked before
    // reading it.
    return proc ? proc(buffer, record) : 0;
}

void EngineCBufSetDir(DWORD buffer, int direction)
{
    if (const auto proc = g_api.CBufSetDir) proc(buffer, direction);
}

void EngineSetPending_WM_PERIOD(DWORD buffer, int pending)
{
    if (const auto proc = g_api.SetPending_WM_PERIOD) proc(buffer, pending);
}

void EngineSetPending_WM_TAKENEVENT(DWORD buffer, int pending)
{
    if (const auto proc = g_api.SetPending_WM_TAKENEVENT) proc(buffer, pending);
}

void EngineSetPending_WM_INPUTEVENT(DWORD buffer, int pending)
{
    if (const auto proc = g_api.SetPending_WM_INPUTEVENT) proc(buffer, pending);
}

UINT EngineMidiOutGetNumDevs()
{
    const auto proc = g_api.MidiOutGetNumDevs;
    return proc ? proc() : 0;
}

UINT EngineMidiOutGetDevCapsA(int device, tagEngineMidiOutCaps* caps, UINT size)
{
    const auto proc = g_api.MidiOutGetDevCapsA;
    // An error code and not 0, because 0 means success in the multimedia calls; caps is not filled
    // in.
    return proc ? proc(device, caps, size) : ENGINE_MMSYSERR_ERROR;
}

void SendEngineFlags(DWORD mask, DWORD values)
{
    const auto proc = g_api.MidiMessage;
    if (!proc) return;
    // Sent as two separate commands, the mask before the values, both through the one pointer read
    // above.
    proc(PackCommand16(ENGINE_CMD_FLAG_MASK, mask), 0);
    proc(PackCommand16(ENGINE_CMD_FLAG_VALUES, values), 0);
}

void SendDrumKitChannel(DWORD port, DWORD channel)
{
    // The command sits in bits 24 and up, the port in bits 16 to 22 and the channel in bits 12 to
    // 15. Port 2 with channel 9 adds 0x29000 to the command; a channel of 16 would wrap to 0.
    EngineMidiMessage(ENGINE_CMD_DRUM_KIT_CHANNEL << 24 | (port & 0x7F) << 16 | (channel & 0xF) << 12, 0);
}

