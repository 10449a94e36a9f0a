// Placeholder bodies: the synthesizer is listed, every other call is refused.
#include "platform/audio/MMSystem.h"

#include <cstring>

UINT midiOutGetNumDevs() { return 1; }
MMRESULT midiOutGetDevCapsA(UINT_PTR device, LPMIDIOUTCAPSA caps, UINT size)
{
    if (device != 0 && device != MIDI_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(MIDIOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    std::memset(caps, 0, sizeof(*caps));
    std::strcpy(caps->szPname, "Kantorel GM Synth");
    caps->wTechnology = MOD_SWSYNTH;
    caps->wVoices = 256;
    caps->wNotes = 256;
    caps->wChannelMask = 0xFFFF;
    caps->dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    return MMSYSERR_NOERROR;
}
MMRESULT midiOutOpen(LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD) { return MMSYSERR_NODRIVER; }
MMRESULT midiOutClose(HMIDIOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutReset(HMIDIOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutShortMsg(HMIDIOUT, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutShortMsgAt(HMIDIOUT, DWORD, uint64_t) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutPrepareHeader(HMIDIOUT, LPMIDIHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutUnprepareHeader(HMIDIOUT, LPMIDIHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutLongMsg(HMIDIOUT, LPMIDIHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutGetVolume(HMIDIOUT, LPDWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiOutSetVolume(HMIDIOUT, DWORD) { return MMSYSERR_INVALHANDLE; }

UINT midiInGetNumDevs() { return 0; }
MMRESULT midiInGetDevCapsA(UINT_PTR, LPMIDIINCAPSA, UINT) { return MMSYSERR_BADDEVICEID; }
MMRESULT midiInOpen(LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD) { return MMSYSERR_BADDEVICEID; }
MMRESULT midiInClose(HMIDIIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiInStart(HMIDIIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiInStop(HMIDIIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT midiInReset(HMIDIIN) { return MMSYSERR_INVALHANDLE; }

UINT waveOutGetNumDevs() { return 1; }
MMRESULT waveOutGetDevCapsA(UINT_PTR, LPWAVEOUTCAPSA, UINT) { return MMSYSERR_NODRIVER; }
MMRESULT waveOutOpen(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD) { return MMSYSERR_NODRIVER; }
MMRESULT waveOutClose(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPrepareHeader(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutUnprepareHeader(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutWrite(HWAVEOUT, LPWAVEHDR, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPause(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutRestart(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutReset(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutGetPosition(HWAVEOUT, LPMMTIME, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutGetVolume(HWAVEOUT, LPDWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutSetVolume(HWAVEOUT, DWORD) { return MMSYSERR_INVALHANDLE; }

bool MidiCaptureEnabled() { return false; }
void MidiCaptureEngineWord(DWORD, DWORD) {}
