/*
 * Keeps the recording, metronome and thru options as hidden application properties and turns them
 * into engine flags and words. It also owns the one audition note: PlayAuditionNote stores it,
 * takes a port manager reference for its instrument and hands the playback window a raw pointer,
 * and OnAuditionNoteEnded gives the reference back. The note's instrument pointer doubles as the
 * sign that a reference is still held, so the end may be reported more than once.
 */
#include "playback/PlaybackSettings.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"

#include <memory>

namespace {

using namespace playback_settings;

constexpr int kAuditionVelocity = 85;

bool ReadBool(int id) { return AppGetHiddenBool(id); }
int ReadInt(int id) { return AppGetHiddenInt(id); }
void WriteBool(int id, bool value)
{
    if (IPropertiesOwner* app = GetApplicationProperties()) app->SetHiddenBool(id, value);
}
void WriteInt(int id, int value)
{
    if (IPropertiesOwner* app = GetApplicationProperties()) app->SetHiddenInt(id, value);
}

// The one audition note of the process, and whether it holds a reference of the port manager.
std::unique_ptr<CMidiNote> g_auditionNote;

}  // namespace

bool GetMidiThru() { return ReadBool(kThru); }
void SetMidiThru(bool on) { WriteBool(kThru, on); }
bool GetExternalTimer() { return ReadBool(kExternalTimer); }
void SetExternalTimer(bool on) { WriteBool(kExternalTimer, on); }
bool GetMetronomeOn() { return ReadBool(kMetronomeOn); }
void SetMetronomeOn(bool on) { WriteBool(kMetronomeOn, on); }
bool GetPrimaryBeatOn() { return ReadBool(kPrimaryBeatOn); }
void SetPrimaryBeatOn(bool on) { WriteBool(kPrimaryBeatOn, on); }
bool GetSecondaryBeatOn() { return ReadBool(kSecondaryBeatOn); }
void SetSecondaryBeatOn(bool on) { WriteBool(kSecondaryBeatOn, on); }
int GetPrimaryBeatKey() { return ReadInt(kPrimaryBeatKey); }
void SetPrimaryBeatKey(int key) { WriteInt(kPrimaryBeatKey, key); }
int GetSecondaryBeatKey() { return ReadInt(kSecondaryBeatKey); }
void SetSecondaryBeatKey(int key) { WriteInt(kSecondaryBeatKey, key); }
int GetPrimaryBeatVelocity() { return ReadInt(kPrimaryBeatVelocity); }
void SetPrimaryBeatVelocity(int velocity) { WriteInt(kPrimaryBeatVelocity, velocity); }
int GetSecondaryBeatVelocity() { return ReadInt(kSecondaryBeatVelocity); }
void SetSecondaryBeatVelocity(int velocity) { WriteInt(kSecondaryBeatVelocity, velocity); }
int GetMetronomePort() { return ReadInt(kMetronomePort); }
void SetMetronomePort(int port) { WriteInt(kMetronomePort, port); }
int GetMetronomeChannel() { return ReadInt(kMetronomeChannel); }
void SetMetronomeChannel(int channel) { WriteInt(kMetronomeChannel, channel); }
bool GetSynchroStart() { return ReadBool(kSynchroStart); }
void SetSynchroStart(bool on) { WriteBool(kSynchroStart, on); }
void SetLeadInMeasures(int measures) { WriteInt(kLeadInMeasures, measures); }

int GetLeadInMeasures(int mode)
{
    if (mode == MIDI_RECORD_STEP || GetSynchroStart()) return 0;
    // A negative stored count becomes 0: -2 gives 0, 2 stays 2.
    return std::max(ReadInt(kLeadInMeasures), 0);
}

void SendMetronomeSetup()
{
    const bool metronome = GetMetronomeOn();
    // A metronome switched off leaves both click bits 0 whatever the beat options say; with it and
    // both beats on they make 2 | 4 = 6.
    DWORD values = metronome ? (GetPrimaryBeatOn() ? ENGINE_TIMER_CLICK_PRIMARY : 0) | (GetSecondaryBeatOn() ? ENGINE_TIMER_CLICK_SECONDARY : 0) : 0;
    if (GetExternalTimer()) values |= ENGINE_TIMER_EXTERNAL;
    SendEngineFlags(ENGINE_TIMER_CLICK_PRIMARY | ENGINE_TIMER_CLICK_SECONDARY, values);
    const struct {
        DWORD code;
        int value;
    } words[] = {
        {ENGINE_CMD_CLICK_PORT, GetMetronomePort()},
        {ENGINE_CMD_CLICK_CHANNEL, GetMetronomeChannel()},
        {ENGINE_CMD_CLICK_PRIMARY_KEY, GetPrimaryBeatKey()},
        {ENGINE_CMD_CLICK_PRIMARY_VELOCITY, GetPrimaryBeatVelocity()},
        {ENGINE_CMD_CLICK_SECONDARY_KEY, GetSecondaryBeatKey()},
        {ENGINE_CMD_CLICK_SECONDARY_VELOCITY, GetSecondaryBeatVelocity()},
        {ENGINE_CMD_LEAD_IN, GetLeadInMeasures(MIDI_RECORD_MIDI)},
    };
    for (const auto& word : words) EngineMidiMessage(PackCommand16(word.code, static_cast<DWORD>(word.value)), 0);
}

DWORD GetRecordTimerFlags()
{
    DWORD flags = GetExternalTimer() ? ENGINE_TIMER_EXTERNAL : 0;
    // The beat options count only under the metronome: external timer and secondary beat on give 1
    // | 4 = 5, but 1 once the metronome is off.
    if (GetMetronomeOn()) {
        if (GetPrimaryBeatOn()) flags |= ENGINE_TIMER_CLICK_PRIMARY;
        if (GetSecondaryBeatOn()) flags |= ENGINE_TIMER_CLICK_SECONDARY;
    }
    return flags;
}

bool StartMidiThru()
{
    if (!GetMidiThru()) return true;
    const CMidiPortManager& ports = GetMidiPortManager();
    // An input that is one end of a selected output (a loop-back port lists both under one name)
    // is not echoed: its echo would come straight back in.
    DWORD inputs = ports.GetInputMask();
    // Names are compared as a whole, so of several inputs sharing a selected output's name each is
    // left out; a port that is not selected blocks nothing.
    for (const tagMidiInputDevice& input : ports.GetInputs())
        for (const tagMidiPort& port : ports.GetPorts())
            if (port.IsSelected(ports.GetOutputMask()) && port.GetName() == input.GetName()) inputs &= ~EngineDeviceBit(input.deviceId);
    return EngineStartEcho(inputs, ports.GetOutputMask());
}

void StopMidiThru() { EngineStopEcho(); }

// ---- audition ---------------------------------------------------------------------------------------

void PlayAuditionNote(int key, int length, CMidiInstrument* instrument, bool keep)
{
    // The old note must end before it is replaced below, because the window works on a raw pointer
    // to it. Standing ahead of the length test, this also makes a call with length 0 and no keep a
    // plain stop.
    StopAuditionNote();
    if (length <= 0 && !keep) return;
    if (g_auditionNote) g_auditionNote->SetInstrument(nullptr);
    g_auditionNote = std::make_unique<CMidiNote>(0, key, kAuditionVelocity, 0, std::max(length, 0));
    if (instrument) {
        g_auditionNote->SetInstrument(instrument);
        CMidiPortManager& ports = GetMidiPortManager();
        // The song's player hears of the song's deletion and ends the audition then.
        if (CMidi* song = instrument->GetMidi()) {
            CMidiPlayer::Of(*song);
            // OnAuditionNoteEnded asks GetMidi() again to choose the matching release, so the
            // instrument must keep its song, or stay without one, while the note holds it.
            ports.RegisterSong(song);
        }
        else ports.AddInstrumentRef(instrument);
    }
    // A note outside a measure keeps no end event: its reverse messages end it.
    if (CMidiPlayback* window = GetMidiPlayback(true)) window->StartAuditionNote(g_auditionNote.get(), std::max(length, 0), keep);
}

void StopAuditionNote()
{
    if (CMidiPlayback* window = GetMidiPlayback(false)) window->EndAuditionNote();
}

void EndAuditionOn(const CMidiInstrument* instrument)
{
    if (!instrument || !g_auditionNote || g_auditionNote->GetInstrument() != instrument) return;
    // When the window reports the end during this call, the instrument is already null and the
    // second call below returns at once.
    StopAuditionNote();
    // A note that never reached a playback window still holds its reference.
    OnAuditionNoteEnded(g_auditionNote.get());
}

void OnAuditionNoteEnded(CMidiNote* note)
{
    if (!note || note != g_auditionNote.get()) return;
    CMidiInstrument* instrument = note->GetInstrument();
    if (!instrument) return;
    // The lookup may find no manager; then there is nothing to release to and the pointer alone is
    // cleared.
    if (CMidiPortManager* ports = FindMidiPortManager()) {
        if (CMidi* song = instrument->GetMidi()) ports->ReleaseSong(song);
        else ports->ReleaseInstrumentRef(instrument);
    }
    // Cleared last, since the release above still needs the instrument; from here a repeated call
    // does nothing.
    note->SetInstrument(nullptr);
}

void OnAuditionSongDeleted(CMidi* song)
{
    CMidiInstrument* instrument = g_auditionNote ? g_auditionNote->GetInstrument() : nullptr;
    // The test of song keeps a null argument from matching an instrument that belongs to no song.
    if (song && instrument && instrument->GetMidi() == song) StopAuditionNote();
}
