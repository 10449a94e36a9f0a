// The timer and MIDI engine library's interface: its entry points as C functions of the shared
// object kr5Timer.so, the engine record, the message and command words, the device masks, the
// messages it posts to its window, and the pure packers of its command words. The engine, the MIDI
// model and the playback code all take these from here.
//
// 32-bit values stay 32-bit words; buffer handles are 32-bit handles into the engine's table (0 =
// none); the window is the handle the program's window layer gives out.
#pragma once

#include <cstddef>
#include <cstdint>

struct HWND__;

// --- Engine record ---------------------------------------------------------------------------------
// The unit of the play and record buffers: 20 bytes, five little-endian 32-bit words in this order.
struct tagEngineRecord {
    int32_t time = 0;          // signed tick on the engine's play clock
    uint32_t forward = 0;      // word sent when the buffer plays forward; 0 = none
    uint32_t backward = 0;     // word sent when the buffer plays backward; 0 = none
    uint32_t user1 = 0;        // lParam of 0x507 when the engine takes the record; 0 = no notice
    uint32_t user2 = 0;        // 0, or a copy of user1
};
static_assert(sizeof(tagEngineRecord) == 20, "the engine record is five 32-bit words");

constexpr std::size_t ENGINE_RECORD_SIZE = 20;
constexpr int32_t ENGINE_BUFFER_CAPACITY = 4096;

// The record from / to its 20 bytes (little-endian whatever the host).
inline tagEngineRecord DecodeEngineRecord(const uint8_t* bytes)
{
    auto word = [bytes](int i) {
        const uint8_t* p = bytes + 4 * i;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    tagEngineRecord record;
    record.time = static_cast<int32_t>(word(0));
    record.forward = word(1);
    record.backward = word(2);
    record.user1 = word(3);
    record.user2 = word(4);
    return record;
}

inline void EncodeEngineRecord(const tagEngineRecord& record, uint8_t* bytes)
{
    const uint32_t words[5] = {static_cast<uint32_t>(record.time), record.forward, record.backward, record.user1, record.user2};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
}

// --- Message words ---------------------------------------------------------------------------------
// Bits 24-31 below 0x80: a short MIDI message (status 0-7, data 8-15 and 16-23, output port 24-31;
// on input records bits 24-31 are the input device). 0x80 and above: a command code.
constexpr uint32_t ENGINE_COMMAND_FIRST = 0x80;
inline constexpr bool IsEngineCommand(uint32_t word) { return (word >> 24) >= ENGINE_COMMAND_FIRST; }
inline constexpr uint32_t EngineWordCode(uint32_t word) { return word >> 24; }

// Command codes (bits 24-31).
constexpr uint32_t ENGINE_CMD_INSTRUMENT_STATE = 0x81;   // port 16-22, channel 12-15, flags 0-11
constexpr uint32_t ENGINE_CMD_TRANSPOSE = 0x82;          // port/channel 12-23 (all set: song), semitones 0-11
constexpr uint32_t ENGINE_CMD_PORT_VOLUME_LEFT = 0x83;   // port 16-22, 0-65535 in 0-15
constexpr uint32_t ENGINE_CMD_PORT_VOLUME_RIGHT = 0x84;  // port 16-22, 0-65535 in 0-15
constexpr uint32_t ENGINE_CMD_PORT_VOLUME_PERCENT = 0x85; // port 16-22, percent in 0-15
constexpr uint32_t ENGINE_CMD_DIVISION = 0x88;           // ticks per quarter in 10-23
constexpr uint32_t ENGINE_CMD_TEMPO = 0x89;              // microseconds per quarter in 0-23
constexpr uint32_t ENGINE_CMD_CLICK_PORT = 0x8A;         // 8-23
constexpr uint32_t ENGINE_CMD_CLICK_CHANNEL = 0x8B;      // 8-23
constexpr uint32_t ENGINE_CMD_CLICK_PRIMARY_VELOCITY = 0x8C;
constexpr uint32_t ENGINE_CMD_CLICK_SECONDARY_VELOCITY = 0x8D;
constexpr uint32_t ENGINE_CMD_CLICK_PRIMARY_KEY = 0x8E;
constexpr uint32_t ENGINE_CMD_CLICK_SECONDARY_KEY = 0x8F;
constexpr uint32_t ENGINE_CMD_LEAD_IN = 0x90;            // lead-in measures in 8-23
constexpr uint32_t ENGINE_CMD_FLAG_MASK = 0x91;          // timer-flag mask in 8-23, always just before 0x92
constexpr uint32_t ENGINE_CMD_FLAG_VALUES = 0x92;        // timer-flag values in 8-23
constexpr uint32_t ENGINE_CMD_TIME_SIGNATURE = 0x93;     // numerator 16-23, log2 denominator 8-15
constexpr uint32_t ENGINE_CMD_JUMP = 0x96;               // target tick in 0-23
constexpr uint32_t ENGINE_CMD_DRUM_KIT_CHANNEL = 0x97;   // port 16-22, channel 12-15
constexpr uint32_t ENGINE_CMD_RESET = 0x98;              // no fields
constexpr uint32_t ENGINE_CMD_REROUTE = 0x9C;            // old port/channel 12-22, new 0-10
constexpr uint32_t ENGINE_CMD_TEMPO_SCALE = 0x9D;        // factors in 12-23 and 0-11 (100, 100 = as written)
constexpr uint32_t ENGINE_CMD_DRUM_KIT_NOTE = 0x9E;      // a note-on short message in 0-23

// Flags of the 0x81 state field.
constexpr uint32_t ENGINE_STATE_MUTED = 0x80;
constexpr uint32_t ENGINE_STATE_PAN_BY_USER = 4;
constexpr uint32_t ENGINE_STATE_VOLUME_BY_USER = 2;

// Timer flags (eighth argument of SetTimerData and StartTimer; also the 0x91/0x92 fields).
constexpr uint32_t ENGINE_TIMER_EXTERNAL = 1;
constexpr uint32_t ENGINE_TIMER_CLICK_PRIMARY = 2;
constexpr uint32_t ENGINE_TIMER_CLICK_SECONDARY = 4;

// --- Device masks ----------------------------------------------------------------------------------
// Bit 0 stands for device -1 (the mapper), bit n+1 for device n. Devices beyond 30 have no bit.
constexpr int ENGINE_MAPPER_DEVICE = -1;
constexpr int ENGINE_LAST_MASK_DEVICE = 30;
inline constexpr uint32_t EngineDeviceBit(int device)
{
    return device < ENGINE_MAPPER_DEVICE || device > ENGINE_LAST_MASK_DEVICE ? 0u : 1u << (device + 1);
}

// --- Messages posted to the window -----------------------------------------------------------------
constexpr unsigned ENGINE_WM_PERIOD = 0x506;       // wParam 0, lParam current tick
constexpr unsigned ENGINE_WM_TAKENEVENT = 0x507;   // wParam record time, lParam user word 1
constexpr unsigned ENGINE_WM_REFILL = 0x508;       // the play buffer wants refilling, or ran empty
constexpr unsigned ENGINE_WM_INPUTEVENT = 0x509;   // input records are waiting
constexpr unsigned ENGINE_WM_RESERVED1 = 0x50A;    // ignored by the program
constexpr unsigned ENGINE_WM_RESERVED2 = 0x50B;    // ignored by the program

// --- Word packers (pure; fields masked, never clamped) ---------------------------------------------
inline constexpr uint32_t PackPortChannel(uint32_t port, uint32_t channel) { return (port & 0x7F) << 4 | (channel & 0xF); }
inline constexpr uint32_t PackCommand12x12(uint32_t code, uint32_t a, uint32_t b)
{
    return code << 24 | (a & 0xFFF) << 12 | (b & 0xFFF);
}
inline constexpr uint32_t PackInstrumentCommand(uint32_t code, uint32_t port, uint32_t channel, uint32_t value)
{
    return code << 24 | (port & 0x7F) << 16 | (channel & 0xF) << 12 | (value & 0xFFF);
}
inline constexpr uint32_t PackPortCommand(uint32_t code, uint32_t port, uint32_t value)
{
    return code << 24 | (port & 0x7F) << 16 | (value & 0xFFFF);
}
inline constexpr uint32_t PackCommand24(uint32_t code, uint32_t value) { return code << 24 | (value & 0xFFFFFF); }
inline constexpr uint32_t PackCommand16(uint32_t code, uint32_t value) { return code << 24 | (value & 0xFFFF) << 8; }
// A short message: status, two data bytes and the output port.
inline constexpr uint32_t PackShortMessage(uint32_t port, uint32_t status, uint32_t data1, uint32_t data2)
{
    return (port & 0x7F) << 24 | (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
}

// --- MIDI-out device capabilities ------------------------------------------------------------------
// The 52-byte capability record of a MIDI-out device, field for field the multimedia one.
struct tagEngineMidiOutCaps {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    char szPname[32] = {};
    uint16_t wTechnology = 0;
    uint16_t wVoices = 0;
    uint16_t wNotes = 0;
    uint16_t wChannelMask = 0;
    uint32_t dwSupport = 0;
};
static_assert(sizeof(tagEngineMidiOutCaps) == 52, "the capability record is 52 bytes");

// Multimedia result codes the engine and the device procedures answer with.
constexpr uint32_t ENGINE_MMSYSERR_NOERROR = 0;
constexpr uint32_t ENGINE_MMSYSERR_ERROR = 1;
constexpr uint32_t ENGINE_MMSYSERR_BADDEVICEID = 2;
constexpr uint32_t ENGINE_MMSYSERR_ALLOCATED = 4;
constexpr uint32_t ENGINE_MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t ENGINE_MMSYSERR_NOMEM = 7;
constexpr uint32_t ENGINE_MMSYSERR_NOTSUPPORTED = 8;
constexpr uint32_t ENGINE_MMSYSERR_INVALPARAM = 11;

// --- Custom MIDI-out device procedures -------------------------------------------------------------
// Registered by the program; each follows the multimedia function of the same role. The device
// handle is the procedure's own pointer. GetVolume and SetVolume share one type: the second
// argument is the address of the volume word (get) or the volume (set).
typedef uint32_t (*EngineCustomGetNumDevsProc)(void);
typedef uint32_t (*EngineCustomGetDevCapsProc)(uintptr_t device, tagEngineMidiOutCaps* caps, uint32_t size);
typedef uint32_t (*EngineCustomOpenProc)(void** handle, uint32_t device, uintptr_t callback, uintptr_t instance, uint32_t flags);
typedef uint32_t (*EngineCustomCloseProc)(void* handle);
typedef uint32_t (*EngineCustomResetProc)(void* handle);
typedef uint32_t (*EngineCustomShortMsgProc)(void* handle, uint32_t message);
typedef uint32_t (*EngineCustomVolumeProc)(void* handle, uintptr_t volume);

// --- Entry points ----------------------------------------------------------------------------------
// X(name, result, (parameters)) for each of the 51 names, in the order of the binding's table.
// Device numbers of the MidiOut* entries are engine device numbers (-1 = mapper).
#define KANTOREL_ENGINE_ENTRIES(X)                                                                                         \
    X(InitializeDll, int32_t, (HWND__ * window))                                                                           \
    X(BeforeFreeDll, void, (void))                                                                                         \
    X(SetTimerData, int32_t,                                                                                               \
      (int32_t record, int32_t barMs, int32_t beatMs, int32_t minusOne, int32_t startTick, HWND__ * window,                \
       uint32_t playBuffer, uint32_t timerFlags, uint32_t outputMask))                                                     \
    X(StartTimer, int32_t,                                                                                                 \
      (int32_t one, int32_t barMs, int32_t beatMs, int32_t minusOne, int32_t startTick, HWND__ * window,                   \
       uint32_t playBuffer, uint32_t timerFlags, uint32_t outputMask))                                                     \
    X(StopTimer, void, (void))                                                                                             \
    X(EnableSound, void, (uint32_t outputMask))                                                                            \
    X(DisableSound, void, (void))                                                                                          \
    X(AllNotesOff, void, (void))                                                                                           \
    X(MidiMessage, int32_t, (uint32_t word, int32_t param))                                                                \
    X(StartNote, int32_t, (uint32_t word, uint32_t outputMask))                                                            \
    X(StopNote, int32_t, (uint32_t word, uint32_t outputMask))                                                             \
    X(GoToTime, int32_t, (int32_t tick, HWND__ * window, uint32_t playBuffer, int32_t zero))                               \
    X(StopRecord, void, (void))                                                                                            \
    X(StartRecord, int32_t,                                                                                                \
      (int32_t timed, HWND__ * window, uint32_t playBuffer, uint32_t recordBuffer, int32_t startTick, int32_t endTick,    \
       int32_t synchroStart, uint32_t inputMask))                                                                          \
    X(StartEcho, int32_t, (uint32_t inputMask, uint32_t outputMask))                                                       \
    X(StopEcho, int32_t, (void))                                                                                           \
    X(AllocCircularBuffer, uint32_t, (int32_t capacity))                                                                   \
    X(ClearCircularBuffer, void, (uint32_t buffer))                                                                        \
    X(FreeCircularBuffer, int32_t, (uint32_t buffer))                                                                      \
    X(IsBufFull, int32_t, (uint32_t buffer))                                                                               \
    X(IsBufEmpty, int32_t, (uint32_t buffer))                                                                              \
    X(PutEvent, int32_t, (uint32_t buffer, const tagEngineRecord* record))                                                 \
    X(GetEvent, int32_t, (uint32_t buffer, tagEngineRecord * record))                                                      \
    X(GetNextTime, int32_t, (uint32_t buffer))                                                                             \
    X(GetLastPutTime, int32_t, (uint32_t buffer))                                                                          \
    X(GetLastPutEvent, int32_t, (uint32_t buffer, tagEngineRecord * record))                                               \
    X(ChangeDir, void, (uint32_t buffer))                                                                                  \
    X(CBufSetDir, void, (uint32_t buffer, int32_t direction))                                                              \
    X(CBufGetDir, int32_t, (uint32_t buffer))                                                                              \
    X(SetPending_WM_PERIOD, void, (uint32_t buffer, int32_t pending))                                                      \
    X(SetPending_WM_TAKENEVENT, void, (uint32_t buffer, int32_t pending))                                                  \
    X(SetPending_WM_INPUTEVENT, void, (uint32_t buffer, int32_t pending))                                                  \
    X(IsPending_WM_PERIOD, int32_t, (uint32_t buffer))                                                                     \
    X(IsPending_WM_TAKENEVENT, int32_t, (uint32_t buffer))                                                                 \
    X(IsPending_WM_INPUTEVENT, int32_t, (uint32_t buffer))                                                                 \
    X(MidiOutGetNumDevs, uint32_t, (void))                                                                                 \
    X(MidiOutGetDevCapsA, uint32_t, (int32_t device, tagEngineMidiOutCaps * caps, uint32_t size))                          \
    X(MidiOutOpen, uint32_t, (int32_t device))                                                                             \
    X(MidiOutClose, uint32_t, (int32_t device))                                                                            \
    X(MidiOutReset, uint32_t, (int32_t device))                                                                            \
    X(MidiOutShortMsg, uint32_t, (int32_t device, uint32_t message))                                                       \
    X(MidiOutGetVolume, uint32_t, (int32_t device, uint32_t * volume))                                                     \
    X(MidiOutSetVolume, uint32_t, (int32_t device, uint32_t volume))                                                       \
    X(RegisterCustomMidiOutGetNumDevsProc, void, (EngineCustomGetNumDevsProc proc))                                        \
    X(RegisterCustomMidiOutGetDevCapsAProc, void, (EngineCustomGetDevCapsProc proc))                                       \
    X(RegisterCustomMidiOutOpenProc, void, (EngineCustomOpenProc proc))                                                    \
    X(RegisterCustomMidiOutCloseProc, void, (EngineCustomCloseProc proc))                                                  \
    X(RegisterCustomMidiOutResetProc, void, (EngineCustomResetProc proc))                                                  \
    X(RegisterCustomMidiOutShortMsgProc, void, (EngineCustomShortMsgProc proc))                                            \
    X(RegisterCustomMidiOutGetVolumeProc, void, (EngineCustomVolumeProc proc))                                             \
    X(RegisterCustomMidiOutSetVolumeProc, void, (EngineCustomVolumeProc proc))

constexpr int ENGINE_ENTRY_COUNT = 51;

// Pointer types of the entries: EngineProc_<name>.
#define KANTOREL_ENGINE_PROC_TYPE(name, result, params) typedef result(*EngineProc_##name) params;
KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_PROC_TYPE)
#undef KANTOREL_ENGINE_PROC_TYPE

// The engine module defines KANTOREL_ENGINE_EXPORTS and gets the entries declared as its C
// functions; everyone else sees only the pointer types.
#ifdef KANTOREL_ENGINE_EXPORTS
#define KANTOREL_ENGINE_DECLARE(name, result, params) extern "C" __attribute__((visibility("default"))) result name params;
KANTOREL_ENGINE_ENTRIES(KANTOREL_ENGINE_DECLARE)
#undef KANTOREL_ENGINE_DECLARE
#endif
