// The meta events that the song tree creates and reads: end of track, tempo and time signature.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/CString.h"

class CMidiMetaEvent : public CMidiTrackEvent {
public:
    CMidiMetaEvent(LONG id, int type) : CMidiTrackEvent(id, MIDI_META), m_type(type) {}
    int GetKind() const override { return m_type; }

private:
    int m_type;
};

class CMidiMetaEOT : public CMidiMetaEvent {
public:
    explicit CMidiMetaEOT(LONG id) : CMidiMetaEvent(id, MIDI_META_END_OF_TRACK) {}
};

// A track-name event: its text names a track without a staff; a change renames the track.
class CMidiMetaTrackName : public CMidiMetaEvent {
public:
    explicit CMidiMetaTrackName(LONG id) : CMidiMetaEvent(id, MIDI_META_TRACK_NAME) {}
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text);

private:
    CString m_text;
};

class COperationTransaction;
class CMidiMeasure;

class CMidiTempo : public CMidiMetaEvent {
public:
    static constexpr int kDefaultMicroseconds = 500000;  // 120 quarters per minute

    explicit CMidiTempo(LONG id) : CMidiMetaEvent(id, MIDI_META_TEMPO) {}
    ~CMidiTempo() override;

    int GetMicroseconds() const { return m_microseconds; }
    void SetMicroseconds(int microseconds) { m_microseconds = microseconds > 0 ? microseconds : 1; }
    // Quarter notes per minute; values below 1 count as 1.
    void SetBpm(int bpm) { SetMicroseconds(60000000 / (bpm > 0 ? bpm : 1)); }
    int GetBpm() const { return 60000000 / m_microseconds; }

    // The song whose default tempo this event is; it forgets the event when the event goes.
    void SetDefaultOf(CMidi* song) { m_defaultOf = song; }

    // Sets the microseconds per quarter under undo; nothing when unchanged or not positive.
    void ChangeTempo(COperationTransaction& transaction, int microseconds);

private:
    int m_microseconds = kDefaultMicroseconds;
    CMidi* m_defaultOf = nullptr;
};

// Inserts a tempo event at the position of the measure under undo (label 44181) and gives it the
// tempo; null when none arrived.
CMidiTempo* InsertTempoEvent(COperationTransaction& transaction, CMidiMeasure* measure, int position, int microseconds);

// A time-signature event carries no values of its own: it shows those of its system.
class CMidiTimeSignature : public CMidiMetaEvent {
public:
    explicit CMidiTimeSignature(LONG id) : CMidiMetaEvent(id, MIDI_META_TIME_SIGNATURE) {}
    // Numerator, denominator, clocks per click and 32nds per quarter of the event's system;
    // 4, 4, 120, 8 without a system.
    void GetValues(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const;
};

class CMidiMetaKeySignature : public CMidiMetaEvent {
public:
    explicit CMidiMetaKeySignature(LONG id) : CMidiMetaEvent(id, MIDI_META_KEY_SIGNATURE) {}
    // Sharps positive, flats negative, clamped to -7..7.
    int GetKey() const { return m_key; }
    void SetKey(int key) { m_key = key < -7 ? -7 : (key > 7 ? 7 : key); }
    // 0 major, 1 minor; any other value stores 0.
    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode == 1 ? 1 : 0; }
    bool IsMinor() const { return m_mode == 1; }

private:
    int m_key = 0;
    int m_mode = 0;
};
