// The recording and metronome options of the application (thru, external timer, metronome, synchro
// start, lead-in), kept as hidden application properties, and how they become engine words and
// flags at each start; MIDI thru; the audition of single notes.
#pragma once

#include "platform/core/Types.h"

class CMidi;
class CMidiInstrument;
class CMidiNote;

namespace playback_settings {
constexpr int kThru = 1429;
constexpr int kExternalTimer = 1430;
constexpr int kMetronomeOn = 1431;
constexpr int kPrimaryBeatOn = 1432;
constexpr int kSecondaryBeatOn = 1433;
constexpr int kPrimaryBeatKey = 1434;
constexpr int kSecondaryBeatKey = 1435;
constexpr int kPrimaryBeatVelocity = 1436;
constexpr int kSecondaryBeatVelocity = 1437;
constexpr int kMetronomePort = 1438;
constexpr int kMetronomeChannel = 1439;
constexpr int kSynchroStart = 1440;
constexpr int kLeadInMeasures = 1441;
}  // namespace playback_settings

bool GetMidiThru();
void SetMidiThru(bool on);
bool GetExternalTimer();
void SetExternalTimer(bool on);
bool GetMetronomeOn();
void SetMetronomeOn(bool on);
bool GetPrimaryBeatOn();
void SetPrimaryBeatOn(bool on);
bool GetSecondaryBeatOn();
void SetSecondaryBeatOn(bool on);
int GetPrimaryBeatKey();
void SetPrimaryBeatKey(int key);
int GetSecondaryBeatKey();
void SetSecondaryBeatKey(int key);
int GetPrimaryBeatVelocity();
void SetPrimaryBeatVelocity(int velocity);
int GetSecondaryBeatVelocity();
void SetSecondaryBeatVelocity(int velocity);
int GetMetronomePort();
void SetMetronomePort(int port);
int GetMetronomeChannel();
void SetMetronomeChannel(int channel);
bool GetSynchroStart();
void SetSynchroStart(bool on);
// 0 for step recording (mode 2) and while synchro start is on; else the stored count.
int GetLeadInMeasures(int mode);
void SetLeadInMeasures(int measures);

// The flag pair (mask 6: the clicks, plus the external timer) and the metronome words 0x8A, 0x8B,
// 0x8E, 0x8C, 0x8F, 0x8D and 0x90 (lead-in), in that order; sent before every recording.
void SendMetronomeSetup();
// External timer in bit 0; with the metronome on, the primary click in bit 1, the secondary in bit 2.
DWORD GetRecordTimerFlags();

// With thru on, the engine echoes the selected inputs to the selected outputs; true without a call
// when thru is off.
bool StartMidiThru();
void StopMidiThru();

// One note sounds for a while (length in ticks; with keep it sounds until StopAuditionNote or the
// next audition); one at a time in the process.
void PlayAuditionNote(int key, int length, CMidiInstrument* instrument, bool keep);
void StopAuditionNote();
// The instrument goes: an audition sounding on it ends now and lets go of it, so that nothing
// keeps a pointer to it (with or without a playback window).
void EndAuditionOn(const CMidiInstrument* instrument);
// The playback window ended the note: the audition note lets go of its instrument's reference.
void OnAuditionNoteEnded(CMidiNote* note);
// The song goes: an audition with one of its instruments ends.
void OnAuditionSongDeleted(CMidi* song);
