// Windows multimedia shapes for MIDI and wave devices: midiOut*, midiIn*, waveOut*.
// Devices are the built-in General MIDI synthesizer, ALSA sequencer ports, test devices and a
// process mixer of wave streams. Structures that an engine hands across as raw bytes keep their
// 32-bit Windows layout (MIDIOUTCAPSA is 52 bytes).
#pragma once

#include "platform/core/Types.h"

#include <cstdint>

using MMRESULT = UINT;
using LPDWORD = DWORD*;
using MMVERSION = UINT;

// Result codes.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;

// Opaque handles: each names one open device; a closed handle is refused.
struct HMIDIOUT__;
struct HMIDIIN__;
struct HWAVEOUT__;
using HMIDIOUT = HMIDIOUT__*;
using HMIDIIN = HMIDIIN__*;
using HWAVEOUT = HWAVEOUT__*;
using LPHMIDIOUT = HMIDIOUT*;
using LPHMIDIIN = HMIDIIN*;
using LPHWAVEOUT = HWAVEOUT*;

constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;  // opens device 0, the built-in synthesizer
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// Open flags: how a device reports. Only CALLBACK_NULL and CALLBACK_FUNCTION are supported.
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_THREAD = 0x00020000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;

// Callback messages.
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;
constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_CLOSE = 0x3C2;
constexpr UINT MIM_DATA = 0x3C3;
constexpr UINT MIM_LONGDATA = 0x3C4;
constexpr UINT MIM_ERROR = 0x3C5;
constexpr UINT MIM_LONGERROR = 0x3C6;
constexpr UINT MOM_OPEN = 0x3C7;
constexpr UINT MOM_CLOSE = 0x3C8;
constexpr UINT MOM_DONE = 0x3C9;

// Callback functions (passed as the DWORD_PTR callback argument with CALLBACK_FUNCTION).
// MIM_DATA: param1 = short message (status bits 0-7, data bits 8-15 and 16-23),
// param2 = milliseconds since midiInStart on the platform clock.
using MIDIINPROC = void (*)(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
using MIDIOUTPROC = void (*)(HMIDIOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
// WOM_DONE: param1 = the WAVEHDR* that finished. Called on a platform thread.
using WAVEOUTPROC = void (*)(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// Technology values of MIDIOUTCAPSA::wTechnology, and dwSupport bits.
constexpr WORD MOD_MIDIPORT = 1;
constexpr WORD MOD_SYNTH = 2;
constexpr WORD MOD_SQSYNTH = 3;
constexpr WORD MOD_FMSYNTH = 4;
constexpr WORD MOD_MAPPER = 5;
constexpr WORD MOD_WAVETABLE = 6;
constexpr WORD MOD_SWSYNTH = 7;
constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
constexpr DWORD MIDICAPS_CACHE = 0x0004;
constexpr DWORD MIDICAPS_STREAM = 0x0008;

constexpr int MAXPNAMELEN = 32;

struct MIDIOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
static_assert(sizeof(MIDIOUTCAPSA) == 52, "MIDIOUTCAPSA keeps its Windows size");
using LPMIDIOUTCAPSA = MIDIOUTCAPSA*;

struct MIDIINCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
static_assert(sizeof(MIDIINCAPSA) == 44, "MIDIINCAPSA keeps its Windows size");
using LPMIDIINCAPSA = MIDIINCAPSA*;

// A system-exclusive buffer for midiOutLongMsg (sent at once, synchronously).
constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;
struct MIDIHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;

// Wave formats: 16-bit PCM (any rate, 1 or 2 channels) and 32-bit float.
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
constexpr DWORD WHDR_ENDLOOP = 0x00000008;
constexpr DWORD WHDR_INQUEUE = 0x00000010;
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
using LPWAVEOUTCAPSA = WAVEOUTCAPSA*;

constexpr UINT TIME_MS = 0x0001;
constexpr UINT TIME_SAMPLES = 0x0002;
constexpr UINT TIME_BYTES = 0x0004;
struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
};
using LPMMTIME = MMTIME*;

// ---- MIDI out ----
// Devices, in order: 0 "Kantorel GM Synth" (always present), then every writable ALSA sequencer
// port of another client, then test devices.
UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCapsA(UINT_PTR device, LPMIDIOUTCAPSA caps, UINT size);
MMRESULT midiOutOpen(LPHMIDIOUT out, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutClose(HMIDIOUT out);
MMRESULT midiOutReset(HMIDIOUT out);  // note-offs and controller reset on every channel
MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD msg);
// A short message due at scheduledUs on the platform clock (microseconds). The synthesizer sounds
// it at that time plus its fixed latency, to the sample; a time already past sounds at once.
// midiOutShortMsg is this with the current time.
MMRESULT midiOutShortMsgAt(HMIDIOUT out, DWORD msg, uint64_t scheduledUs);
MMRESULT midiOutPrepareHeader(HMIDIOUT out, LPMIDIHDR hdr, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT out, LPMIDIHDR hdr, UINT size);
MMRESULT midiOutLongMsg(HMIDIOUT out, LPMIDIHDR hdr, UINT size);
// Volume: low word left, high word right, 0-0xFFFF. The synthesizer's sets its gain.
MMRESULT midiOutGetVolume(HMIDIOUT out, LPDWORD volume);
MMRESULT midiOutSetVolume(HMIDIOUT out, DWORD volume);

// ---- MIDI in ----
// Devices: every readable ALSA sequencer port of another client, then test devices. Device n's
// events reach only the handle opened on n (the source of each event is checked).
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT size);
MMRESULT midiInOpen(LPHMIDIIN in, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInClose(HMIDIIN in);
MMRESULT midiInStart(HMIDIIN in);
MMRESULT midiInStop(HMIDIIN in);

// ---- wave out ----
// One device (0, also WAVE_MAPPER): each open handle is a stream of the process mixer.
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCapsA(UINT_PTR device, LPWAVEOUTCAPSA caps, UINT size);
MMRESULT waveOutOpen(LPHWAVEOUT out, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutClose(HWAVEOUT out);
MMRESULT waveOutPrepareHeader(HWAVEOUT out, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT out, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutWrite(HWAVEOUT out, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutPause(HWAVEOUT out);
MMRESULT waveOutRestart(HWAVEOUT out);
MMRESULT waveOutReset(HWAVEOUT out);
MMRESULT waveOutGetPosition(HWAVEOUT out, LPMMTIME time, UINT size);
MMRESULT waveOutGetVolume(HWAVEOUT out, LPDWORD volume);
MMRESULT waveOutSetVolume(HWAVEOUT out, DWORD volume);

// ---- capture ----
// One text line for each event, times in microseconds of the platform clock:
//   out port=DEVICE scheduled=US sent=US msg=XXXXXX        a short message sent to a device
//   long port=DEVICE scheduled=US sent=US bytes=F0...F7    a system-exclusive buffer
//   word at=US msg=XXXXXXXX param=XXXXXXXX                 a word of the engine's MidiMessage
// True when capture is on (KANTOREL_MIDI_CAPTURE names a file, or a test enabled it).
bool MidiCaptureEnabled();
// The engine calls this for every word its MidiMessage entry gets; recorded when capture is on.
void MidiCaptureEngineWord(DWORD word, DWORD param);
// The engine calls this for every short message it sends to a device of its own (a custom device
// registered with it, numbered as it lists them), so that capture holds those sends too.
void MidiCaptureCustomSend(UINT device, DWORD msg, uint64_t scheduledUs);
