// The base of every MIDI event (CMidiTrackEvent) and of the channel events (CMidiEvent, which add
// the instrument that gives channel and port). An event lives in the sorted event list of one
// measure, which owns it; its two positions are ticks from the start of the measure's system.
#pragma once

#include "midi/model/MidiObject.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <memory>

class CMidi;
class CObjectPool;
class CMidiByteBuffer;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiParam;
class CMidiTrack;
class COperationTransaction;

// Status bytes (without the channel) and meta types used by the model.
enum EMidiStatus : int {
    MIDI_NOTE_OFF = 0x80,
    MIDI_NOTE_ON = 0x90,
    MIDI_KEY_PRESSURE = 0xA0,
    MIDI_CONTROL_CHANGE = 0xB0,
    MIDI_PROGRAM_CHANGE = 0xC0,
    MIDI_CHANNEL_PRESSURE = 0xD0,
    MIDI_PITCH_BEND = 0xE0,
    MIDI_SYSEX = 0xF0,
    MIDI_SYSEX_ESCAPE = 0xF7,
    MIDI_META = 0xFF,
};
enum EMidiMetaType : int {
    MIDI_META_SEQUENCE_NUMBER = 0x00,
    MIDI_META_TEXT = 0x01,
    MIDI_META_COPYRIGHT = 0x02,
    MIDI_META_TRACK_NAME = 0x03,
    MIDI_META_INSTRUMENT_NAME = 0x04,
    MIDI_META_LYRIC = 0x05,
    MIDI_META_MARKER = 0x06,
    MIDI_META_CUE_POINT = 0x07,
    MIDI_META_PROGRAM_NAME = 0x08,
    MIDI_META_DEVICE_NAME = 0x09,
    MIDI_META_CHANNEL_PREFIX = 0x20,
    MIDI_META_PORT_PREFIX = 0x21,
    MIDI_META_END_OF_TRACK = 0x2F,
    MIDI_META_TEMPO = 0x51,
    MIDI_META_SMPTE_OFFSET = 0x54,
    MIDI_META_TIME_SIGNATURE = 0x58,
    MIDI_META_KEY_SIGNATURE = 0x59,
    MIDI_META_SEQUENCER_SPECIFIC = 0x7F,
};

class CMidiTrackEvent : public CMidiObject {
public:
    explicit CMidiTrackEvent(LONG id, int status = 0) : CMidiObject(id), m_status(status) {}
    ~CMidiTrackEvent() override;

    // Events come from the events' pool (plain heap under sanitizers); the virtual destructor
    // passes the size.
    static CObjectPool& Pool();
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    int GetStatus() const { return m_status; }
    // The second classifier: controller number, meta type, else 0.
    virtual int GetKind() const { return 0; }
    virtual bool HasDuration() const { return false; }
    // Notes count as note uses of their instrument and track.
    virtual bool CountsAsNote() const { return false; }
    // The end (note-off) event of a duration event; a cheap test for the hot list paths.
    virtual bool IsDurationEnd() const { return false; }

    int GetPlayedPosition() const { return m_played; }
    int GetNotatedPosition() const { return m_notated; }
    virtual bool SetPlayedPosition(int position)
    {
        m_played = position;
        if (m_measure) TellMeasureTickChanged();
        return true;
    }
    virtual bool SetNotatedPosition(int position)
    {
        m_notated = position;
        return true;
    }
    void SetPositions(int played, int notated)
    {
        SetPlayedPosition(played);
        SetNotatedPosition(notated);
    }

    CMidiMeasure* GetMeasure() const { return m_measure; }
    CMidiTrack* GetTrack() const;
    CMidi* GetMidi() const;
    // System start plus the played position; the bare position while detached.
    int GetAbsoluteTime() const;
    // System start plus the notated position; 0 while detached.
    int GetAbsoluteNotatedTime() const;

    // Takes the event out of its measure and hands it over (null when it is in none).
    std::unique_ptr<CMidiTrackEvent> DetachFromMeasure();

    // Called by the measure after the event joined or left its list.
    virtual void OnAttached() {}
    virtual void OnDetached() {}

    // Short messages sent to the engine: their count and each word (index 1 the first).
    virtual int GetMessageCount() const { return 0; }
    virtual DWORD GetShortMessage(int) const { return 0; }
    // The event's MIDI bytes (mode 1: notated values); false when the buffer cannot grow.
    virtual bool WriteBytes(CMidiByteBuffer&, int) const { return true; }
    // Parses the event's data bytes; false when the data is too short.
    virtual bool ReadBytes(CMidiByteBuffer&) { return true; }
    virtual CString GetDescription() const { return CString(); }
    // Deletes the event under undo (its COpMidiEventDel), then the track places its end of track
    // again. Kinds whose values a re-created event would lack record them first.
    virtual void Delete(COperationTransaction& transaction);
    // Moves the event to an absolute tick under undo (nothing when it is there or detached), then
    // the track places its end of track again.
    virtual void ChangeTime(COperationTransaction& transaction, int absoluteTick);
    // Inserts a copy at the tick of the measure under undo; null for kinds that make no copy.
    virtual CMidiTrackEvent* InsertCopy(COperationTransaction&, CMidiMeasure*, int) const { return nullptr; }

    // Event-list row: the column count, each column's header and text (mode 1: notated values),
    // an editor for an editable column (null otherwise) and the edited value applied as one
    // undoable action (false when the column or editor is not the event's).
    virtual int GetColumnCount() const { return 6; }
    virtual CString GetColumnHeader(int column) const;
    virtual CString GetColumnText(int column, int mode) const;
    virtual std::unique_ptr<CMidiParam> CreateParam(int column);
    virtual bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param);

    // Time modes of the views: 0 the played positions, 1 the notated ones.
    // Whether a view in the time mode shows the event: events that note groups made stand for
    // played positions only, so mode 1 hides them.
    virtual bool IsShownInTimeMode(int mode) const { return mode != 1 || !m_group; }
    // The event that stands for this one in notated mode: the event itself.
    virtual CMidiTrackEvent* GetOriginalEvent() { return this; }
    // The absolute notated tick in mode 1, else the absolute played tick.
    int GetTimeInMode(int mode) const { return mode == 1 ? GetAbsoluteNotatedTime() : GetAbsoluteTime(); }

    // Whether the event is a channel event (has an instrument and a channel).
    virtual bool IsChannelEvent() const { return false; }
    virtual int GetChannel() const { return -1; }
    virtual CMidiInstrument* GetInstrument() const { return nullptr; }

    // The note group that added the event; null for events built from the score. A linked event
    // tells its group when it is destroyed.
    CMidiNoteGroup* GetNoteGroup() const { return m_group; }
    void SetNoteGroup(CMidiNoteGroup* group) { m_group = group; }

protected:
    void SetStatus(int status) { m_status = status; }

private:
    friend class CMidiMeasure;
    void TellMeasureTickChanged();
    // Pointers first: derived classes' narrow fields then fill the tail.
    CMidiNoteGroup* m_group = nullptr;
    CMidiMeasure* m_measure = nullptr;
    int m_status;
    int m_played = 0;
    int m_notated = 0;
    int m_slot = -1;  // the place in the measure's list while the measure keeps its tick index
};

class CMidiEvent : public CMidiTrackEvent {
public:
    CMidiEvent(LONG id, int status) : CMidiTrackEvent(id, status) {}
    ~CMidiEvent() override;

    bool IsChannelEvent() const override { return true; }
    // The voice (0-3) of the score partner when it has one, else the instrument's channel, -1
    // without instrument.
    int GetChannel() const override;
    CMidiInstrument* GetInstrument() const override { return m_instrument; }
    // Sets the instrument with use counting in the track, without undo.
    void SetInstrument(CMidiInstrument* instrument);
    // Under undo (directly without a history); nothing when unchanged.
    void ChangeInstrument(COperationTransaction& transaction, CMidiInstrument* instrument);
    // The instrument goes to none under undo first, so that undoing the deletion restores it.
    void Delete(COperationTransaction& transaction) override;
    // Moves the score partner to another voice under the transaction: a duration element through
    // its permanent voice, any other element through its own voice change; nothing without one.
    virtual void ChangeVoice(COperationTransaction& transaction, int voice);
    // (port << 24) | channel | status with an instrument, the bare status without.
    DWORD GetStatusWord() const;
    int GetMessageCount() const override { return 1; }
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    // Every message's three bytes (low byte first) with a delta 0 between messages.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

private:
    CMidiInstrument* m_instrument = nullptr;
};

// The name of a status type ("Note On", ...); empty for a value outside the table.
CString GetStatusName(int status);
