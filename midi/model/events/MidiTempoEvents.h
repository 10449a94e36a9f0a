// The meta events that time and spell the song: tempo (0x51), time signature (0x58) and key
// signature (0x59). Tempo and time signature live in the first track of their system and send a
// command word to the engine; the time signature keeps no values of its own but shows and changes
// those of its system. Edits of score-linked events go to the score.
#pragma once

#include "midi/model/events/MidiMetaEvents.h"

class CMidi;
class CMidiMeasure;
class CMidiSystem;
class COperationTransaction;

// 60000000 / value, 0 for a value of 0 or less: beats per minute to microseconds per quarter and
// back.
int ConvertBpmMicroseconds(int value);

class CMidiTempo : public CMidiMetaEvent {
public:
    static constexpr int kDefaultMicroseconds = 500000;  // 120 quarters per minute

    explicit CMidiTempo(LONG id) : CMidiMetaEvent(id, MIDI_META_TEMPO) {}
    ~CMidiTempo() override;

    int GetMicroseconds() const { return m_microseconds; }
    // Values below 1 store 1, so that no tempo divides by zero.
    void SetMicroseconds(int microseconds) { m_microseconds = microseconds > 0 ? microseconds : 1; }
    // Quarter notes per minute; values below 1 count as 1.
    void SetBpm(int bpm) { SetMicroseconds(ConvertBpmMicroseconds(bpm > 0 ? bpm : 1)); }
    int GetBpm() const { return ConvertBpmMicroseconds(m_microseconds); }

    // The song whose default tempo this event is; it forgets the event when the event goes.
    void SetDefaultOf(CMidi* song) { m_defaultOf = song; }

    // The engine word 0x89 << 24 | microseconds; a negative index answers the tempo before this
    // one in the track (this one's word when there is none).
    int GetMessageCount() const override { return 1; }
    DWORD GetShortMessage(int index) const override;
    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiTempo> Clone() const;
    // Sets the microseconds per quarter under undo; nothing when unchanged or not positive. A
    // tempo mark partner changes its tempo instead; the default tempo of a score's song changes
    // the score's default tempo.
    void ChangeTempo(COperationTransaction& transaction, int microseconds);
    // A tempo mark partner moves to the tick's system and offset (in score units); a free tempo
    // moves as every event.
    void ChangeTime(COperationTransaction& transaction, int absoluteTick) override;
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_microseconds = kDefaultMicroseconds;
    CMidi* m_defaultOf = nullptr;
};

// Inserts a tempo event at the position of the measure under undo (label 44181) and gives it the
// tempo; null when none arrived.
CMidiTempo* InsertTempoEvent(COperationTransaction& transaction, CMidiMeasure* measure, int position, int microseconds);

// A time-signature event carries no values of its own: it shows those of its system. It always
// stands at the start of its system.
class CMidiTimeSignature : public CMidiMetaEvent {
public:
    explicit CMidiTimeSignature(LONG id) : CMidiMetaEvent(id, MIDI_META_TIME_SIGNATURE) {}
    // Numerator, denominator, clocks per click and 32nds per quarter of the event's system;
    // 4, 4, 120, 8 without a system.
    void GetValues(int& numerator, int& denominator, int& clocks, int& thirtySeconds) const;
    CMidiSystem* GetSystem() const;

    bool SetPlayedPosition(int) override { return CMidiTrackEvent::SetPlayedPosition(0); }
    bool SetNotatedPosition(int) override { return CMidiTrackEvent::SetNotatedPosition(0); }

    // The engine word 0x93 << 24 | numerator << 16 | log2(denominator) << 8; a negative index
    // answers the time signature before this one in the track.
    int GetMessageCount() const override { return 1; }
    DWORD GetShortMessage(int index) const override;
    // Applies nn, 2^dd, cc, bb to the system and the following ones; a dd of 8 or more (no
    // denominator in a byte) reads as 4.
    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    int GetColumnCount() const override { return 9; }
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiTimeSignature> Clone() const;
    // Under undo; nothing when unchanged or without a system. A score-linked system changes the
    // score bar's signature instead.
    void ChangeValues(COperationTransaction& transaction, int numerator, int denominator, int clocks, int thirtySeconds);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;
};

// Gives the measure's system the four values under undo: a score bar changes its signature; a
// MIDI-only system gets its event at the start of the master track (label 44181) or changes the
// one it has. Answers the system's event (null without a system).
CMidiTimeSignature* InsertTimeSignatureEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int numerator, int denominator,
                                             int clocks, int thirtySeconds);

// The exponent written for a denominator: halvings until it is 1 or less.
int DenominatorExponent(int denominator);

class CMidiMetaKeySignature : public CMidiMetaEvent {
public:
    explicit CMidiMetaKeySignature(LONG id) : CMidiMetaEvent(id, MIDI_META_KEY_SIGNATURE) {}
    // Sharps positive, flats negative, clamped to -7..7.
    int GetKey() const { return m_key; }
    void SetKey(int key) { m_key = key < -7 ? -7 : (key > 7 ? 7 : key); }
    // 0 major, 1 minor, clamped to 0..1.
    int GetMode() const { return m_mode; }
    void SetMinor(int minor) { m_mode = minor < 0 ? 0 : (minor > 1 ? 1 : minor); }
    void SetMode(int mode) { SetMinor(mode); }
    bool IsMinor() const { return m_mode == 1; }

    bool ParseData(int length, CMidiByteBuffer& reader) override;
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

    int GetColumnCount() const override { return 7; }
    CString GetColumnHeader(int column) const override;
    CString GetColumnText(int column, int mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int column) override;
    bool ApplyParam(COperationTransaction& transaction, const CMidiParam& param) override;

    std::unique_ptr<CMidiMetaKeySignature> Clone() const;
    // Nothing when unchanged or without a measure. A score-linked measure changes the score
    // measure's key instead (the score has no minor flag: a tonality change is recorded on the
    // MIDI event in every case).
    void ChangeKey(COperationTransaction& transaction, int key);
    void ChangeMinor(COperationTransaction& transaction, int minor);
    void ChangeKeyAndMinor(COperationTransaction& transaction, int key, int minor);
    void Delete(COperationTransaction& transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const override;

private:
    int m_key = 0;
    int m_mode = 0;
};

// "3 b", "C", "4 #".
CString FormatKeySignature(int key);

// Inserts a key signature at the tick under undo (label 44181) with both values; null in a
// score-linked system (whose measures take their keys from the score) or when none arrived.
CMidiMetaKeySignature* InsertKeySignatureEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int key, int minor);
