// The channel events: notes with their note-off end events, pressures, controller changes, pitch
// bends and program changes. A note that crosses a measure end is a chain of pieces, one per measure, of which only
// the last owns the end event; notes tied in the score are chained as tied notes.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"
#include "score/elements/ControlChange.h"
#include "score/model/CompactList.h"

#include <cstdint>
#include <vector>

class CMidiByteBuffer;
class CMidiDurationEndEvent;
class CMidiMeasure;
class CMidiNoteGroup;
class COperationTransaction;

// Keeps end-event bookkeeping quiet while a note's pieces are rebuilt; nests.
class CMidiEndEventGuard {
public:
    CMidiEndEventGuard();
    ~CMidiEndEventGuard();
    CMidiEndEventGuard(const CMidiEndEventGuard&) = delete;
    CMidiEndEventGuard& operator=(const CMidiEndEventGuard&) = delete;
    static bool IsActive();
};

// An event with a length whose end event (a note-off) follows it in its measure.
class CMidiDurationEvent : public CMidiEvent {
public:
    CMidiDurationEvent(LONG id, int status, int endStatus) : CMidiEvent(id, status), m_endStatus(static_cast<std::uint8_t>(endStatus)) {}
    ~CMidiDurationEvent() override;

    bool HasDuration() const override { return true; }
    int GetEndStatus() const { return m_endStatus; }
    CMidiDurationEndEvent* GetEndEvent() const { return m_end; }

    int GetPlayedLength() const { return m_playedLength; }
    int GetNotatedLength() const { return m_notatedLength; }
    // Keep the end event in step (the played length also creates or deletes it).
    virtual void SetPlayedLength(int length);
    virtual void SetNotatedLength(int length);
    void SetLengths(int played, int notated);
    bool SetPlayedPosition(int position) override;
    bool SetNotatedPosition(int position) override;
    void SetPlayedPositionAndLength(int position, int length);
    // Sets the lengths without touching the end event (piece rebuilding).
    void SetLengthsQuietly(int played, int notated)
    {
        m_playedLength = played;
        m_notatedLength = notated;
    }
    // Sets the lengths and moves the end event, which stays in its list, behind this event.
    void SetLengthsAndPlaceEnd(int played, int notated)
    {
        SetLengthsQuietly(played, notated);
        PlaceEndEvent();
    }

    // Makes a detached end event this event's end (null clears the field): it takes the end
    // positions and goes behind this event in its measure. A detached owner drops it.
    void SetEndEvent(std::unique_ptr<CMidiDurationEndEvent> end);
    // A new detached end event (id from the song); null while this event is detached.
    std::unique_ptr<CMidiDurationEndEvent> CreateEndEvent() const;
    void DeleteEndEvent();
    // Takes the end event out of its measure and hands it over; the field is cleared.
    std::unique_ptr<CMidiDurationEndEvent> TakeEndEvent();
    // Creates or deletes the end event as the length and attachment require.
    virtual void UpdateEndEvent();

    void OnAttached() override { UpdateEndEvent(); }
    void OnDetached() override { UpdateEndEvent(); }

    // The end event's bytes.
    virtual bool WriteEndBytes(CMidiByteBuffer& buffer, int mode) const = 0;

protected:
    // Moves the end event to this event's end and re-sorts it behind this event.
    void PlaceEndEvent();

private:
    friend class CMidiDurationEndEvent;
    CMidiDurationEndEvent* m_end = nullptr;  // in this event's measure, which owns it
    int m_playedLength = 0;
    int m_notatedLength = 0;
    // A status byte; last, so that a derived class's byte fields fill the padding behind it.
    std::uint8_t m_endStatus;
};

// The note-off of a duration event.
class CMidiDurationEndEvent : public CMidiTrackEvent {
public:
    // A free-standing note-off, as the measure tests and the file reader build it.
    explicit CMidiDurationEndEvent(LONG id) : CMidiTrackEvent(id, MIDI_NOTE_OFF) {}
    CMidiDurationEndEvent(LONG id, CMidiDurationEvent* owner, int status);
    ~CMidiDurationEndEvent() override;

    CMidiDurationEvent* GetOwner() const { return m_owner; }
    bool IsDurationEnd() const override { return true; }
    bool IsChannelEvent() const override { return m_owner != nullptr; }
    int GetChannel() const override { return m_owner ? m_owner->GetChannel() : -1; }
    CMidiInstrument* GetInstrument() const override { return m_owner ? m_owner->GetInstrument() : nullptr; }
    DWORD GetShortMessage(int index) const override;
    int GetMessageCount() const override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

private:
    friend class CMidiDurationEvent;
    CMidiDurationEvent* m_owner = nullptr;
};

class CMidiNote : public CMidiDurationEvent {
public:
    explicit CMidiNote(LONG id, int status = MIDI_NOTE_ON);
    CMidiNote(LONG id, int key, int velocity, int tick, int length);
    // A new piece of the source: status, key, velocities, positions, played length and voice.
    CMidiNote(LONG id, const CMidiNote& source);
    ~CMidiNote() override;

    bool CountsAsNote() const override { return true; }
    std::unique_ptr<CMidiNote> Clone() const;
    void CopyNoteData(const CMidiNote& source);

    int GetKey() const { return m_key; }
    void SetKey(int key) { m_key = Clamp7(key); }
    int GetVelocity() const { return m_velocity; }
    int GetNotatedVelocity() const { return m_notatedVelocity; }
    int GetOffVelocity() const { return m_offVelocity; }
    int GetNotatedOffVelocity() const { return m_notatedOffVelocity; }
    void SetVelocity(int velocity, bool allPieces);
    void SetNotatedVelocity(int velocity, bool allPieces);
    void SetOffVelocity(int velocity, bool allPieces);
    void SetNotatedOffVelocity(int velocity, bool allPieces);
    void SetVelocities(int played, int notated, bool allPieces);
    void SetOffVelocities(int played, int notated, bool allPieces);
    // The score note's voice when linked, else the own voice field.
    int GetVoice() const;
    void SetVoice(int voice) { m_voice = static_cast<std::int8_t>(voice); }
    // Links the score note (null: none) and takes its voice into the voice field.
    void LinkToScoreNote(CScoreSyncObject* chunk);
    // A score note moves to the stem of the voice in its vertical event (made when missing; a
    // lone note's stem changes voice as a whole) and the score measure orders its voices again.
    void ChangeVoice(COperationTransaction& transaction, int voice) override;

    // Whether any note group acts on the note.
    bool HasGroups() const { return m_links && !m_links->groups.empty(); }

    // Pieces and ties; each setter keeps both sides. The piece setters then update the end event.
    CMidiNote* GetPreviousPiece() const { return m_links ? m_links->prevPiece : nullptr; }
    CMidiNote* GetContinuation() const { return m_links ? m_links->nextPiece : nullptr; }
    CMidiNote* GetPreviousTied() const { return m_links ? m_links->prevTied : nullptr; }
    CMidiNote* GetTiedNote() const { return m_links ? m_links->nextTied : nullptr; }
    void SetPreviousPiece(CMidiNote* piece);
    void SetContinuation(CMidiNote* piece);
    void SetPreviousTied(CMidiNote* note);
    void SetTiedNote(CMidiNote* note);
    // Link without end-event bookkeeping (piece rebuilding).
    void LinkContinuationQuietly(CMidiNote* piece);
    CMidiNote* GetFirstPiece() const;
    // The head of the note's chains: back through the pieces, else through the ties.
    CMidiNote* GetChainHead() const;
    // A note without length at the very end of its measure is an end marker and not shown;
    // mode 1 also hides notes a note group made.
    bool IsShownInTimeMode(int mode) const override;
    // The chain head; for a note a note group made, the chain head of the group's first member.
    CMidiTrackEvent* GetOriginalEvent() override;

    // Note groups, in the order the note joined them. Joining and leaving update both sides.
    const CCompactList<CMidiNoteGroup*>& GetGroups() const;
    bool ListsGroup(const CMidiNoteGroup* group) const;
    void JoinGroup(CMidiNoteGroup* group);
    void LeaveGroup(CMidiNoteGroup* group);
    // Whether the group acts on this note (the precedence of the note's groups).
    bool IsGroupEffective(const CMidiNoteGroup* group) const;
    CMidiNote* GetLastPiece() const;
    CMidiDurationEndEvent* GetLastEndEvent() const;
    // Sum of the pieces' lengths from the first piece (notated when notated is 1).
    int GetFullLength(int notated) const;
    // The score note partner; null for a MIDI-only note.
    CScoreSyncObject* GetNoteChunk() const { return GetScoreObject(); }

    // The instrument on this piece only; SetInstrument sets it on the whole piece and tie chain.
    void SetPieceInstrument(CMidiInstrument* instrument) { CMidiEvent::SetInstrument(instrument); }
    void SetNoteInstrument(CMidiInstrument* instrument);

    // Edits under undo. A MIDI-only note records its own atoms; a score-made note's key and
    // velocity edits go to the score note.
    void ChangeNote(COperationTransaction& transaction, int key, int velocity);
    void ChangeKey(COperationTransaction& transaction, int key) { ChangeNote(transaction, key, m_velocity); }
    void ChangeVelocity(COperationTransaction& transaction, int velocity) { ChangeNote(transaction, m_key, velocity); }
    void ChangeLength(COperationTransaction& transaction, int length);
    void ChangeTimeAndLength(COperationTransaction& transaction, int absoluteTick, int length);
    // Moves the note with its full played length.
    void ChangeTime(COperationTransaction& transaction, int absoluteTick) override { ChangeTimeAndLength(transaction, absoluteTick, GetFullLength(0)); }
    // Label 44182: length, key and velocity to 0 and the instrument to none first (so that undo
    // restores them on the re-created note), then the deletion. A score-made note is deleted
    // through its score note; the MIDI measure is rebuilt from the score.
    void Delete(COperationTransaction& transaction) override;
    // A note with this note's instrument, key, velocity and voice at the tick.
    CMidiNote* InsertCopyAt(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int length) const;

    void UpdateEndEvent() override;
    DWORD GetStatusWord(int index) const;
    DWORD GetShortMessage(int index) const override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    bool WriteEndBytes(CMidiByteBuffer& buffer, int mode) const override;
    // Key and velocity bytes; false (nothing changed) when fewer than two bytes are left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;
    CString GetDescription() const override;

    // Columns 3 duration, 4 pitch and 5 velocity (notated or played by the mode).
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    static int Clamp7(int value) { return value < 0 ? 0 : (value > 127 ? 127 : value); }

private:
    // Pieces, ties and note groups: set for few notes (a note across a measure end, a tied score
    // note, a note that a group acts on), so they live in a block made when the first is set and
    // kept until the note goes. A song holds notes by the hundred thousand.
    struct CLinks {
        static void* operator new(std::size_t size) { return AllocateMidiBlock(size); }
        static void operator delete(void* p, std::size_t size) noexcept { FreeMidiBlock(p, size); }
        CMidiNote* prevPiece = nullptr;
        CMidiNote* nextPiece = nullptr;
        CMidiNote* prevTied = nullptr;
        CMidiNote* nextTied = nullptr;
        CCompactList<CMidiNoteGroup*> groups;
    };
    CLinks& Links()
    {
        if (!m_links) m_links = new CLinks;
        return *m_links;
    }
    // Sets one link field; clearing one never makes the block.
    void SetLink(CMidiNote* CLinks::*field, CMidiNote* note)
    {
        if (note) {
            Links().*field = note;
        } else if (m_links) {
            m_links->*field = nullptr;
        }
    }
    void UnlinkPieces();

    // Key and velocities are 0-127 (every setter clamps); bytes keep a note small.
    std::uint8_t m_key = 0;
    std::uint8_t m_velocity = 0;
    std::uint8_t m_notatedVelocity = 0;
    std::uint8_t m_offVelocity = 0;
    std::uint8_t m_notatedOffVelocity = 0;
    // -1 or a notation voice (a score element keeps its voice in a byte too).
    std::int8_t m_voice = -1;
    CLinks* m_links = nullptr;
};

// Channel pressure (0xD0): one pressure byte for the whole channel.
class CMidiChannelPressure : public CMidiEvent {
public:
    explicit CMidiChannelPressure(LONG id) : CMidiEvent(id, MIDI_CHANNEL_PRESSURE) {}

    int GetPressure() const { return m_pressure; }
    void SetPressure(int pressure) { m_pressure = pressure; }
    // The score MIDI element this event stands for; null for a free event.
    CScoreSyncObject* GetScoreChunk() const { return GetScoreObject(); }

    std::unique_ptr<CMidiChannelPressure> Clone() const;
    DWORD GetShortMessage(int index) const override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    // One byte; false (nothing read) when none is left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;

    // Under undo; nothing when unchanged.
    void ChangePressure(COperationTransaction& transaction, int pressure);
    // Column 5: the pressure.
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;
    // Label 44182: the pressure is recorded first so that undo restores it.
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

protected:
    CMidiChannelPressure(LONG id, int status) : CMidiEvent(id, status) {}

private:
    int m_pressure = 0;
};

// Polyphonic key pressure (0xA0): a key and its pressure.
class CMidiKeyPressure : public CMidiChannelPressure {
public:
    explicit CMidiKeyPressure(LONG id) : CMidiChannelPressure(id, MIDI_KEY_PRESSURE) {}

    int GetKey() const { return m_key; }
    void SetKey(int key) { m_key = CMidiNote::Clamp7(key); }

    std::unique_ptr<CMidiKeyPressure> Clone() const;
    DWORD GetShortMessage(int index) const override;
    // The key byte carries the instrument's transposition, limited to 0-127.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    // Key then pressure; false (nothing read) when fewer than two bytes are left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;
    // Column 4: the key.
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    void ChangeKey(COperationTransaction& transaction, int key);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_key = 0;
};

// Control change (0xB0). Controllers 0-31 keep a 14-bit value (coarse part in bits 7-13, fine part
// in bits 0-6, sent as the controller and its partner 32 above); 32 and above, and an unset
// controller (-1), keep 7 bits. An event may belong to a score element with controller points
// (a pedal mark, ...), which then takes its edits.
class CMidiControlEvent : public CMidiEvent, public IControlChangeEvent {
public:
    explicit CMidiControlEvent(LONG id, int controller = -1, int value = 0) : CMidiEvent(id, MIDI_CONTROL_CHANGE), m_controller(controller)
    {
        SetValue(value);
    }
    ~CMidiControlEvent() override;

    int GetKind() const override { return m_controller; }
    int GetController() const { return m_controller; }
    // Sets the number only; the value keeps its bits.
    void SetController(int controller) { m_controller = controller; }
    int GetValue() const { return m_value; }
    bool Is14Bit() const { return m_controller >= 0 && m_controller <= 31; }
    bool Is7Bit() const { return !Is14Bit(); }
    // Masks to the controller's width.
    void SetValue(int value) { m_value = Is14Bit() ? (value & 0x3FFF) : (value & 0x7F); }
    // Coarse part; the fine part becomes 0. 0 for a 7-bit controller.
    void SetMsb(int value) { m_value = Is14Bit() ? (value & 0x7F) << 7 : 0; }
    // Fine part; a 14-bit controller keeps its coarse part.
    void SetLsb(int value) { m_value = Is14Bit() ? (m_value & 0x3F80) | (value & 0x7F) : (value & 0x7F); }
    int GetMsb() const;
    // The value as the views show it, 0..127: the coarse part of a 14-bit controller (0-31), the
    // fine part of 32-63, else the stored value.
    int GetValue7() const { return GetMsb(); }

    // IControlChangeEvent: the owner drops the event when the owner changes.
    void SetOwnerChunk(IControlChange* owner, int index) override;
    IControlChange* GetOwnerChunk() const { return m_owner; }
    int GetOwnerIndex() const { return m_ownerIndex; }

    // With an owner, the owner's voice of this event's point.
    int GetChannel() const override;
    std::unique_ptr<CMidiControlEvent> Clone() const;
    // Index 2 or more of a 14-bit controller: the fine message; 0 for a negative index.
    DWORD GetShortMessage(int index) const override;
    // A 14-bit controller with a fine part sends (and writes) its fine message behind the coarse
    // one, as a file gave them (a bank select's CC 32 with its CC 0); any other sends one message.
    int GetMessageCount() const override { return Is14Bit() && (m_value & 0x7F) != 0 ? 2 : 1; }
    // Bank select: controller 0 or its fine partner 32.
    bool IsBankSelect() const { return m_controller == 0 || m_controller == 32; }
    // Controller and value bytes; false (nothing read) when fewer than two bytes are left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;
    // Column 0 names the controller; column 5 the coarse part (the value of a 7-bit controller),
    // column 6 the fine part of a 14-bit controller.
    int GetColumnCount() const override { return Is14Bit() ? 7 : 6; }
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    // Under undo: with an owner its point takes the value, else COpMidiControlChg.
    void ChangeValue(COperationTransaction& transaction, int controller, int value);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_controller;
    int m_value = 0;
    IControlChange* m_owner = nullptr;
    int m_ownerIndex = -1;
};

// Pitch bend (0xE0): -8192..8191, 0 the centre.
class CMidiPitchBend : public CMidiEvent {
public:
    explicit CMidiPitchBend(LONG id) : CMidiEvent(id, MIDI_PITCH_BEND) {}

    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    CScoreSyncObject* GetScoreChunk() const { return GetScoreObject(); }

    std::unique_ptr<CMidiPitchBend> Clone() const;
    DWORD GetShortMessage(int index) const override;
    // Low then high 7 bits; false (nothing read) when fewer than two bytes are left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;
    // Column 5: the value.
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    void ChangeValue(COperationTransaction& transaction, int value);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_value = 0;
};

// Program change (0xC0). A linked change takes its program from its instrument and writes a set
// program into the instrument; score tracks keep one linked (automatic) change per instrument,
// which comes and goes with the instrument's other uses. The stored program byte is kept as read
// (files round-trip); messages and written bytes carry its low 7 bits.
class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(LONG id, int program = 0) : CMidiEvent(id, MIDI_PROGRAM_CHANGE), m_program(static_cast<BYTE>(program)) {}

    // The instrument's program (0 without instrument) when linked, else the own byte.
    int GetProgram() const;
    // Also sets the instrument's own program when linked.
    void SetProgram(int program);
    bool IsLinkedToInstrument() const { return m_linked; }
    void SetLinkedToInstrument(bool linked) { m_linked = linked; }
    bool IsAutomatic() const { return m_linked; }
    void SetAutomatic(bool automatic) { m_linked = automatic; }
    CScoreSyncObject* GetScoreChunk() const { return GetScoreObject(); }

    // With an instrument of a score staff, its voice in the staff; else its channel; -1 without.
    int GetChannel() const override;
    // Unlinked, with this change's program as its own.
    std::unique_ptr<CMidiProgramChange> Clone() const;
    DWORD GetShortMessage(int index) const override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;
    // One byte; false (nothing read) when none is left.
    bool ReadBytes(CMidiByteBuffer& buffer) override;
    // Column 5: the program, shown by its instrument name.
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;
    // The program's name in the song's name set; empty without instrument, for percussion or
    // outside an instrument list.
    CString GetDescription() const override;

    // Linked: the instrument changes its program under undo; else COpMidiPChChg.
    void ChangeProgram(COperationTransaction& transaction, int program);
    // A linked change in a score staff's track is not deleted.
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    BYTE m_program;
    bool m_linked = false;
};

// Controller names "@ Bank" ... "~ Poly Mode On"; the number is limited to 0-127.
CString GetControllerName(int controller);

// Creates an event of the status (kind 0) in the measure under undo, then re-places the track's
// end of track; the event found by its new id, null when none arrived.
CMidiTrackEvent* InsertMidiEventWithUndo(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int status, int kind);

// Insertion of a channel event with its instrument and values under undo (label 44181), tick from
// the start of the measure's system; null when no event arrived. A measure of a score gets the
// score's MIDI element instead, which comes with the score MIDI elements (null until then).
CMidiChannelPressure* InsertChannelPressureEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int pressure);
CMidiKeyPressure* InsertKeyPressureEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int pressure, int key);
CMidiControlEvent* InsertControlChangeEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int controller, int value);
CMidiPitchBend* InsertPitchBendEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int value);
// A linked change (or any in a MIDI-only measure) takes the instrument's current program; the
// program argument is for the score element.
CMidiProgramChange* InsertProgramChangeEvent(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, bool linked, int program);

// Pitch names: "C-5" for key 60, "A#-5" for 70; the class name without octave.
int ClampMidiValue(int value);
void SplitMidiKey(int key, int& octave, int& step, bool& sharp);
CString FormatPitchName(int key);
CString FormatPitchClassName(int key);

// Inserts a note under undo (label 44181): the event, then its instrument, length, key and
// velocity. Null when no note arrived.
CMidiNote* InsertNote(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int length, int key, int velocity);
