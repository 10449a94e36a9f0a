// CMidiInstrument: a (port, channel) with program, pan, volume, transposition, mute and solo that
// channel events play through. It either plays one voice of a score staff (and then takes its
// default program, transposition and percussion flag from the staff's instrument template) or
// stands alone. CMidiInstrumentList, owned by the document, numbers and keeps all of them.
#pragma once

#include "engine/EngineApi.h"
#include "midi/model/MidiObject.h"
#include "platform/core/CString.h"
#include "score/model/VoiceInstrument.h"

#include <memory>
#include <utility>
#include <vector>

class CMidi;
class CMidiInstrumentList;
class IMidiPortManager;
class CMidiTrack;
class CMidiTrackEvent;
class IMidiOutputs;


// The values a staff's instrument template gives a bound instrument.
struct MidiStaffTemplate {
    BYTE program = 0;
    int transposition = 0;
    bool percussion = false;
};

class CMidiInstrument : public CMidiObject, public IVoiceInstrument {
public:
    explicit CMidiInstrument(LONG number = -1) : CMidiObject(number) {}
    ~CMidiInstrument() override;

    CMidiInstrumentList* GetList() const { return m_list; }

    // IVoiceInstrument
    int GetNumber() const override { return static_cast<int>(GetId()); }
    void SetNumber(int number) override { SetId(number); }
    int GetPort() const override { return m_port; }
    void SetPort(int port) override { m_port = port; }
    BYTE GetChannel() const override { return m_channel; }
    void SetChannel(BYTE channel) override { m_channel = channel; }
    bool IsLocked() const override { return m_locked; }
    void SetLocked(bool locked) override { m_locked = locked; }
    // The template's flag when bound to a staff, else the own flag.
    bool IsPercussion() const override;
    void SetPercussion(bool percussion) override { m_percussion = percussion; }
    int GetOwnTransposition() const override { return m_transposition; }
    // Bound: a value equal to the template's stores the template marker.
    void SetTransposition(int halftones) override;
    BYTE GetOwnProgram() const override { return m_program; }
    void SetProgram(BYTE program) override { m_program = program; }
    int GetVolume() const override { return m_volume; }
    void SetVolume(int volume) override;
    bool IsVolumeByUser() const override { return m_volumeByUser; }
    int GetPan() const override { return m_pan; }
    void SetPan(int pan) override;
    bool IsPanByUser() const override { return m_panByUser; }
    bool IsMuted() const override;
    void SetMute(bool mute) override;
    bool IsSolo() const override;
    void SetSolo(bool solo) override;
    void BindToStaff(CStaff* staff, int voice) override;
    CStaff* GetBoundStaff() const override { return m_staff; }
    int GetBoundVoice() const override { return m_voice; }
    bool IsListed() const override { return m_list != nullptr; }

    // The staff's instrument template, handed in by the staff that binds the instrument.
    void SetStaffTemplate(const MidiStaffTemplate& values) { m_template = values; }
    const MidiStaffTemplate& GetStaffTemplate() const { return m_template; }

    // Effective values: own program unless 255, else the template's when bound, else 0.
    int GetProgram() const;
    int GetCurrentProgram() const;
    void SetCurrentProgram(int program);
    int GetTransposition() const;
    int GetVoiceOrChannel() const { return m_staff ? m_voice : m_channel; }
    // The instrument's colour: its own once set, else the table colour of its voice or channel.
    COLORREF GetColor() const;
    void SetColor(COLORREF colour)
    {
        m_color = colour & 0xFFFFFF;
        m_hasColor = true;
    }
    CString GetName() const;
    void SetName(const CString& name) { m_name = name; }
    bool IsMutedOwn() const { return m_muted; }
    void SetMuteOwn(bool mute) { m_muted = mute; }

    CMidi* GetMidi() const;
    // Pan (default 64) or volume (default 100) from the coarse part of the last controller 10 or 7
    // of this instrument at or before the tick on the track (null: the default); clears the
    // by-user flag.
    void UpdatePanFromTrack(const CMidiTrack* track, int tick);
    void UpdateVolumeFromTrack(const CMidiTrack* track, int tick);
    // Current program from the last explicit program change of this instrument at or before the
    // tick; none, or an automatic one of this instrument met first, leaves 255 (its own program).
    void UpdateProgramFromTrack(const CMidiTrack* track, int tick);
    // The bank in effect at the play position, as a 14-bit number (coarse << 7 | fine); -1 when
    // the song selects no bank for the instrument's channel.
    int GetCurrentBank() const { return m_currentBank; }
    // Controllers other than bank, volume and pan in effect at the play position, in controller
    // order: (controller, value; 14 bits for controllers 0-31, else 7).
    const std::vector<std::pair<int, int>>& GetCurrentControllers() const { return m_currentControllers; }
    // Under undo (label 44147), in every track with events of this instrument: its controller
    // event at the tick takes the value, or one is inserted there with it.
    void ChangeController(COperationTransaction& transaction, int tick, int controller, int value);
    void CopySettings(const CMidiInstrument& other);
    // True for a null other, else channel and port both equal.
    bool SameChannelAndPort(const CMidiInstrument* other) const;
    // A free-standing copy with the effective values (for the MIDI clipboard).
    std::unique_ptr<CMidiInstrument> Clone() const;

    // Uses: channel events and notes of the whole song. The changed flag is set when either count
    // reaches 0 or leaves it.
    int GetUseCount() const { return m_uses; }
    int GetNoteUseCount() const { return m_noteUses; }
    void AddUse()
    {
        if (m_uses++ == 0) m_changed = true;
    }
    void RemoveUse()
    {
        if (m_uses > 0 && --m_uses == 0) m_changed = true;
    }
    void AddNoteUse()
    {
        if (m_noteUses++ == 0) m_changed = true;
    }
    void RemoveNoteUse()
    {
        if (m_noteUses > 0 && --m_noteUses == 0) m_changed = true;
    }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Takes current program, volume, pan and transposition from its port manager channel slot
    // (a transposition equal to the template's is stored as the template marker); feeds nothing back.
    void ReadChannelSlot(int program, int volume, int pan, int transposition);

    // Engine messages, sent at once to the list's outputs, outside the play buffer (nothing
    // without outputs).
    void SendState() const;
    void SendFlags() const;
    void SendAllNotesOff() const;
    void SendSustainOff() const;
    // One value alone, so that a change made while playing leaves the rest of the channel's state
    // (a held pedal, a bend) as it is: volume (controller 7), pan (controller 10), the current
    // program, the effective transposition (engine word 0x82).
    void SendVolume() const;
    void SendPan() const;
    void SendProgram() const;
    void SendTransposition() const;
    // The flags of the 0x81 word.
    int GetEngineFlags() const;

private:
    friend class CMidiInstrumentList;
    int LastControllerMsb(const CMidiTrack* track, int tick, int controller, int fallback) const;
    void SendController(int controller, int value) const;
    IMidiPortManager* GetPortManager() const;
    IMidiOutputs* GetOutputs() const;

    CMidiInstrumentList* m_list = nullptr;
    int m_uses = 0;
    int m_noteUses = 0;
    bool m_changed = false;
    CStaff* m_staff = nullptr;
    int m_voice = -1;
    MidiStaffTemplate m_template;
    BYTE m_program = VOICE_TEMPLATE_PROGRAM;
    BYTE m_currentProgram = VOICE_TEMPLATE_PROGRAM;
    BYTE m_channel = 0;
    int m_port = 0;
    bool m_locked = false;
    bool m_percussion = false;
    int m_transposition = VOICE_TEMPLATE_TRANSPOSITION;
    int m_pan = VOICE_DEFAULT_PAN;
    int m_volume = VOICE_DEFAULT_VOLUME;
    bool m_muted = false;
    bool m_panByUser = false;
    bool m_volumeByUser = false;
    CString m_name;
    int m_currentBank = -1;
    std::vector<std::pair<int, int>> m_currentControllers;
    COLORREF m_color = 0;
    bool m_hasColor = false;
};

// Instruments bound to staves first (by score part, staff, voice; staves are compared by their
// voice once staves link to parts), free ones after them by port, then channel.
bool InstrumentPrecedes(const CMidiInstrument* a, const CMidiInstrument* b);

// The process-wide MIDI port manager as the MIDI model reaches it; the playback tier implements it.
// It assigns real channels to a song's instruments and holds the registered ones with their channel
// slots.
class IMidiPortManager {
public:
    virtual ~IMidiPortManager() = default;
    virtual bool AssignChannels(CMidi* song) = 0;
    virtual bool IsRegistered(const CMidiInstrument* instrument) const = 0;
    // The lowest selected output port, -1 when none is selected.
    virtual int GetFirstOutputPort() const = 0;
    // Whether the port's device treats the channel as a drum channel (false for an unknown port).
    virtual bool IsDrumChannel(int port, int channel) const = 0;
    // The instrument's channel slot takes the value; false and nothing for an unregistered one
    // (a program of an unregistered instrument of a song reassigns the song's channels instead).
    virtual bool SetProgram(int program, CMidiInstrument* instrument) = 0;
    virtual bool SetVolume(int volume, CMidiInstrument* instrument) = 0;
    virtual bool SetPan(int pan, CMidiInstrument* instrument) = 0;
    virtual bool SetTransposition(int halftones, CMidiInstrument* instrument) = 0;
    virtual DWORD GetOutputMask() const = 0;
};

// The port manager every instrument list uses unless it was given its own; null before start-up
// creates it and after exit deletes it.
void SetMidiPortManagerLink(IMidiPortManager* manager);
IMidiPortManager* GetMidiPortManagerLink();

// The playback window as the instruments reach it; the playback tier implements it. Words go to
// the selected outputs at once, outside the play buffer.
class IMidiOutputs {
public:
    virtual ~IMidiOutputs() = default;
    // A short message or a command word, with the selected outputs' mask as its parameter.
    virtual void SendToOutputs(DWORD word) = 0;
    // A command word with a parameter of its own (the instrument state word takes 0).
    virtual void SendCommandWord(DWORD word, int param) = 0;
    // The event's short messages first, first + step, ... up to last (0 or less: its message
    // count); first 0 starts at step.
    virtual void SendEventMessages(const CMidiTrackEvent& event, int step, int first, int last) = 0;
};
// Where the outputs come from: the playback window, made when missing; null when it cannot be had.
using MidiOutputsProvider = IMidiOutputs* (*)();
void SetMidiOutputsProvider(MidiOutputsProvider provider);
// The provider's outputs; null without a provider.
IMidiOutputs* GetMidiOutputs();

class CMidiInstrumentList : public IVoiceInstrumentList {
public:
    explicit CMidiInstrumentList(IMidiDocument* document = nullptr) : m_document(document) {}
    ~CMidiInstrumentList() override;

    void SetMidi(CMidi* song) { m_song = song; }
    CMidi* GetMidi() const { return m_song; }
    IMidiDocument* GetDocument() const { return m_document; }
    // The instrument-name set of the song's score (the set argument of GetInstrumentName); 0
    // without a score.
    int GetInstrumentSet() const;
    // A port manager of this list's own (tests); null: the process-wide one.
    void SetPortManager(IMidiPortManager* manager) { m_portManager = manager; }
    IMidiPortManager* GetPortManager() const { return m_portManager ? m_portManager : GetMidiPortManagerLink(); }
    // Outputs of this list's own (tests); null: the process-wide ones.
    void SetOutputs(IMidiOutputs* outputs) { m_outputs = outputs; }
    IMidiOutputs* GetOutputs() const { return m_outputs ? m_outputs : GetMidiOutputs(); }

    int GetCount() const { return static_cast<int>(m_instruments.size()); }
    CMidiInstrument* GetAt(int index) const;

    // IVoiceInstrumentList
    CMidiInstrument* CreateInstrument() override;
    CMidiInstrument* GetPercussionInstrument() override;
    IVoiceInstrument* Add(std::unique_ptr<IVoiceInstrument> instrument) override;
    bool Contains(const IVoiceInstrument* instrument) const override;

    // Takes a MIDI instrument (numbered when it has number -1); an already listed one stays.
    CMidiInstrument* AddInstrument(std::unique_ptr<CMidiInstrument> instrument);
    // Erases and deletes a listed instrument; refused (false) while events or notes use it, as
    // they would keep pointing at it.
    bool Remove(CMidiInstrument* instrument);

    CMidiInstrument* FindByNumber(LONG number) const;
    // Applies pending changes first; then the first instrument on the channel (any port).
    CMidiInstrument* FindByChannel(int channel);
    // The instrument for a channel of a MIDI track (clamped to 0..15), inserted under undo when
    // none exists. Staff tracks take the staff's voice instrument once staves link to tracks.
    CMidiInstrument* FindOrCreate(COperationTransaction& transaction, CMidiTrack* track, int channel, int program, bool percussion);

    CMidiInstrument* GetSolo() const { return m_solo; }
    // Only null or a listed instrument is accepted.
    bool SetSolo(CMidiInstrument* instrument);
    bool IsPercussionInstrument(const CMidiInstrument* instrument) const { return instrument && instrument == m_percussion; }

    void MarkAllChanged();
    bool ApplyChanges();
    void SendStates() const;
    void ReleaseSustain() const;
    // Pan, volume, current program, bank and controllers of every used instrument as the song's
    // events leave its port and channel at the tick (when the player starts or seeks). Instruments
    // that share a port and channel sound as one channel, so each takes the channel's last values,
    // whichever of them the events belong to. keepUserSettings keeps a pan or volume the user set.
    void RefreshFromEvents(int tick, bool keepUserSettings = false);
    // Deletes under undo every instrument without event uses except the percussion instrument.
    void PurgeUnused(COperationTransaction& transaction);
    // Scales every note's velocity (1..127) and played length (at least 1 tick) of the part
    // through the notes' own undoable edits; factors of 1.0 record nothing. Always true.
    bool ScaleVelocitiesAndDurations(COperationTransaction& transaction, class CMidiPart* part, double velocityFactor, double durationFactor);
    // The same on the marked notes only, of one track when a track is given, else of the whole
    // part. Velocities stay in 1..127, lengths are rounded to at least 1 tick; a length past the
    // tick range refuses the whole change (false, nothing changed).
    bool ScaleMarkedVelocitiesAndDurations(COperationTransaction& transaction, class CMidiPart* part, class CMidiTrack* track,
                                           double velocityFactor, double durationFactor);

private:
    LONG NewNumber();

    std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
    CMidiInstrument* m_solo = nullptr;
    CMidiInstrument* m_percussion = nullptr;
    IMidiDocument* m_document;
    CMidi* m_song = nullptr;
    IMidiPortManager* m_portManager = nullptr;
    IMidiOutputs* m_outputs = nullptr;
};

// Inserts a free instrument under undo (label 44179) with a new number and the values; answers
// the instrument found by that number in the list.
CMidiInstrument* InsertMidiInstrument(COperationTransaction& transaction, CMidiInstrumentList& list, int program, int port, int channel, bool percussion, bool locked);
// Changes the program under undo (label 44144); nothing when it is the effective one.
void ChangeInstrumentProgram(COperationTransaction& transaction, CMidiInstrument& instrument, int program);
// Deletes under undo (label 44180).
void DeleteInstrumentWithUndo(COperationTransaction& transaction, CMidiInstrument& instrument);
