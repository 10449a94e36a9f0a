// The binding of the timer and MIDI engine library (kr5Timer.so): loaded once at start-up from the
// program's own library folder, its entry points resolved by name into one process-wide table, the
// program's custom MIDI-out device procedures registered, and one wrapper per entry that does
// nothing and answers a neutral value when the library or that entry is missing.
#pragma once

#include "engine/EngineApi.h"
#include "platform/ui/UiTypes.h"

#include <string>

// The process-wide table: the module handle (null = not loaded) and one pointer per entry name,
// null when the library lacks it. Written only by the loader; zero before any start-up code runs.
struct tagEngineDllApi {
    void* module = nullptr;
#define KANTOREL_ENGINE_FIELD(name, result, params) EngineProc_##name name = nullptr;
    KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_FIELD)
#undef KANTOREL_ENGINE_FIELD
};

// The table (read-only for everyone but the loader).
const tagEngineDllApi& GetEngineDllApi();

// The file name of the library (string 44178's argument).
constexpr const char* ENGINE_LIBRARY_NAME = "kr5Timer.so";
// The absolute path the library is loaded from: <prefix>/lib/kantorel4 when the program runs
// installed (<prefix>/bin), else the program's own folder (the build tree).
std::string GetEngineLibraryPath();

// Loads the library from GetEngineLibraryPath, resolves, registers and initialises it with the
// window (may be 0); true when loaded and initialised. A library that is not there gives message
// 44178; one whose InitializeDll is missing or answers anything but 1 is unloaded silently.
bool LoadEngineLibrary(HWND window);
// The same from an absolute path (a relative one is refused as not found: no library search).
bool LoadEngineLibraryFrom(const std::string& path, HWND window);
bool IsEngineLoaded();
// BeforeFreeDll when present, then the library is unloaded; nothing without a library. Also runs at
// process exit when the program did not unload before.
void UnloadEngineLibrary();
// For tests: a table of in-process stand-ins takes the place of a library (a loaded one is unloaded
// first). Its module field must be non-null for the engine to count as loaded; it is never closed.
// Removing (or unloading) empties the table again.
void InstallEngineStandIn(const tagEngineDllApi& api);
void RemoveEngineStandIn();

// Wrappers, one per entry the program uses; the neutral value when the entry is missing.
int EngineSetTimerData(int record, int barMs, int beatMs, int minusOne, int startTick, HWND window, DWORD playBuffer,
                       DWORD timerFlags, DWORD outputMask);
int EngineStartTimer(int one, int barMs, int beatMs, int minusOne, int startTick, HWND window, DWORD playBuffer,
                     DWORD timerFlags, DWORD outputMask);
void EngineStopTimer();
void EngineEnableSound(DWORD outputMask);
void EngineAllNotesOff();
int EngineMidiMessage(DWORD word, int param);
int EngineGoToTime(int tick, HWND window, DWORD playBuffer, int zero);
void EngineStopRecord();
int EngineStartRecord(int timed, HWND window, DWORD playBuffer, DWORD recordBuffer, int startTick, int endTick, int synchroStart,
                      DWORD inputMask);
bool EngineStartEcho(DWORD inputMask, DWORD outputMask);
bool EngineStopEcho();
DWORD EngineAllocCircularBuffer(int capacity);
void EngineClearCircularBuffer(DWORD buffer);
int EngineFreeCircularBuffer(DWORD buffer);
// 1 (full) without the entry, so that no filling loop runs.
int EngineIsBufFull(DWORD buffer);
int EnginePutEvent(DWORD buffer, const tagEngineRecord* record);
int EngineGetEvent(DWORD buffer, tagEngineRecord* record);
void EngineCBufSetDir(DWORD buffer, int direction);
void EngineSetPending_WM_PERIOD(DWORD buffer, int pending);
void EngineSetPending_WM_TAKENEVENT(DWORD buffer, int pending);
void EngineSetPending_WM_INPUTEVENT(DWORD buffer, int pending);
UINT EngineMidiOutGetNumDevs();
// An error code (MMSYSERR_ERROR) without the entry, so that the port manager ignores the device.
UINT EngineMidiOutGetDevCapsA(int device, tagEngineMidiOutCaps* caps, UINT size);

// 0x91 with the mask, then 0x92 with the values; nothing without MidiMessage.
void SendEngineFlags(DWORD mask, DWORD values);
// 0x97: the drum kit's output port and channel.
void SendDrumKitChannel(DWORD port, DWORD channel);

