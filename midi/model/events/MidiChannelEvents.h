// The channel events: notes with their note-off end events, controller changes and program
// changes. A note that crosses a measure end is a chain of pieces, one per measure, of which only
// the last owns the end event; notes tied in the score are chained as tied notes.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"

class CMidiByteBuffer;
class CMidiDurationEndEvent;
class CMidiMeasure;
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
    CMidiDurationEvent(LONG id, int status, int endStatus) : CMidiEvent(id, status), m_endStatus(endStatus) {}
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
    int m_endStatus;
    CMidiDurationEndEvent* m_end = nullptr;  // in this event's measure, which owns it
    int m_playedLength = 0;
    int m_notatedLength = 0;
};

// The note-off of a duration event.
class CMidiDurationEndEvent : public CMidiTrackEvent {
public:
    // A free-standing note-off, as the measure tests and the file reader build it.
    explicit CMidiDurationEndEvent(LONG id) : CMidiTrackEvent(id, MIDI_NOTE_OFF) {}
    CMidiDurationEndEvent(LONG id, CMidiDurationEvent* owner, int status);
    ~CMidiDurationEndEvent() override;

    CMidiDurationEvent* GetOwner() const { return m_owner; }
    // The piece that the note-off belonged to before its chain was rebuilt.
    CMidiDurationEvent* GetOrigin() const { return m_origin; }
    void SetOrigin(CMidiDurationEvent* origin) { m_origin = origin; }
    bool IsChannelEvent() const override { return m_owner != nullptr; }
    int GetChannel() const override { return m_owner ? m_owner->GetChannel() : -1; }
    CMidiInstrument* GetInstrument() const override { return m_owner ? m_owner->GetInstrument() : nullptr; }
    DWORD GetShortMessage(int index) const override;
    int GetMessageCount() const override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

private:
    friend class CMidiDurationEvent;
    CMidiDurationEvent* m_owner = nullptr;
    CMidiDurationEvent* m_origin = nullptr;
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
    int GetVoice() const;
    void SetVoice(int voice) { m_voice = voice; }

    // Pieces and ties; each setter keeps both sides. The piece setters then update the end event.
    CMidiNote* GetPreviousPiece() const { return m_prevPiece; }
    CMidiNote* GetContinuation() const { return m_nextPiece; }
    CMidiNote* GetPreviousTied() const { return m_prevTied; }
    CMidiNote* GetTiedNote() const { return m_nextTied; }
    void SetPreviousPiece(CMidiNote* piece);
    void SetContinuation(CMidiNote* piece);
    void SetPreviousTied(CMidiNote* note);
    void SetTiedNote(CMidiNote* note);
    // Link without end-event bookkeeping (piece rebuilding).
    void LinkContinuationQuietly(CMidiNote* piece);
    CMidiNote* GetFirstPiece() const;
    CMidiNote* GetLastPiece() const;
    CMidiDurationEndEvent* GetLastEndEvent() const;
    // Sum of the pieces' lengths from the first piece (notated when notated is 1).
    int GetFullLength(int notated) const;
    // The score note partner; null for a MIDI-only note.
    CScoreSyncObject* GetNoteChunk() const { return GetScoreObject(); }

    // The instrument on this piece only; SetInstrument sets it on the whole piece and tie chain.
    void SetPieceInstrument(CMidiInstrument* instrument) { CMidiEvent::SetInstrument(instrument); }
    void SetNoteInstrument(CMidiInstrument* instrument);

    // Edits under undo. A MIDI-only note records its own atoms; a score note's edits go to the
    // score note once notes link to score notes.
    void ChangeNote(COperationTransaction& transaction, int key, int velocity);
    void ChangeKey(COperationTransaction& transaction, int key) { ChangeNote(transaction, key, m_velocity); }
    void ChangeVelocity(COperationTransaction& transaction, int velocity) { ChangeNote(transaction, m_key, velocity); }
    void ChangeLength(COperationTransaction& transaction, int length);
    void ChangeTimeAndLength(COperationTransaction& transaction, int absoluteTick, int length);
    // Label 44182: length, key and velocity to 0 and the instrument to none first (so that undo
    // restores them on the re-created note), then the deletion.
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

    static int Clamp7(int value) { return value < 0 ? 0 : (value > 127 ? 127 : value); }

private:
    void UnlinkPieces();

    int m_key = 0;
    int m_velocity = 0;
    int m_notatedVelocity = 0;
    int m_offVelocity = 0;
    int m_notatedOffVelocity = 0;
    CMidiNote* m_prevPiece = nullptr;
    CMidiNote* m_nextPiece = nullptr;
    CMidiNote* m_prevTied = nullptr;
    CMidiNote* m_nextTied = nullptr;
    int m_voice = -1;
};

class CMidiControlEvent : public CMidiEvent {
public:
    CMidiControlEvent(LONG id, int controller = 0, int value = 0) : CMidiEvent(id, MIDI_CONTROL_CHANGE), m_controller(controller), m_value(value) {}
    int GetKind() const override { return m_controller; }
    int GetController() const { return m_controller; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

private:
    int m_controller;
    int m_value;
};

class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(LONG id, int program = 0) : CMidiEvent(id, MIDI_PROGRAM_CHANGE), m_program(program) {}
    int GetProgram() const { return m_program; }
    void SetProgram(int program) { m_program = program; }
    // An automatic program change belongs to a staff track (or the drum track): its program
    // follows its instrument, and it comes and goes with the instrument's other uses.
    bool IsAutomatic() const { return m_automatic; }
    void SetAutomatic(bool automatic) { m_automatic = automatic; }

private:
    int m_program;
    bool m_automatic = false;
};

// Pitch names: "C-5" for key 60, "A#-5" for 70; the class name without octave.
int ClampMidiValue(int value);
void SplitMidiKey(int key, int& octave, int& step, bool& sharp);
CString FormatPitchName(int key);
CString FormatPitchClassName(int key);

// Inserts a note under undo (label 44181): the event, then its instrument, length, key and
// velocity. Null when no note arrived.
CMidiNote* InsertNote(COperationTransaction& transaction, CMidiMeasure* measure, CMidiInstrument* instrument, int tick, int length, int key, int velocity);
