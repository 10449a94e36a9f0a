// The atoms that record edits of MIDI events that no score element generates: insertion and
// deletion, moves in time, length, note key and velocity, channel and instrument changes. Event
// atoms address the event by the ids of its part, system, track, measure and its own id.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "undo/core/MidiAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

#include <vector>

class CMidiChannelPressure;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiKeyPressure;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiInstrumentNameText;
class CMidiMetaData;
class CMidiSysExEvent;
class CMidiMetaKeySignature;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiTempo;
class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

// The event factory: a new detached event for a status (and, for 0xFF, its meta type); null for
// a status without a class.
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(LONG id, int status, int kind);
// Creates the event, puts it at the position (played and notated) and adds it to the measure;
// false for an unknown status.
bool InsertMidiEvent(CMidiMeasure* measure, LONG id, int position, int status, int kind);
// Without undo: a note takes the instrument on all its pieces and tied notes.
bool SetMidiEventInstrument(CMidiTrackEvent* event, CMidiInstrument* instrument);
// Without undo: the instrument link of an instrument-name event.
bool SetMidiTextInstrument(CMidiInstrumentNameText* event, CMidiInstrument* instrument);

class CMidiEventOperation : public CMidiAtomOperation {
public:
    void TakeContextOf(const CMidiAtomOperation& source)
    {
        const LONG depth = GetDepth();
        InitInverseOf(source);
        SetDepth(depth);
    }

protected:
    CMidiEventOperation() = default;
    explicit CMidiEventOperation(CMidiTrackEvent* event) { CaptureEvent(event); }
    // The event's measure path and its id; depth 4.
    void CaptureEvent(CMidiTrackEvent* event);
    CMidiTrackEvent* GetEvent() const;
};

class COpMidiEventIns : public CMidiEventOperation {
public:
    COpMidiEventIns(CMidiMeasure* measure, LONG id, int position, int status, int kind);
    COpMidiEventIns(const CMidiPath& path, int position, int status, int kind);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_position;
    int m_status;
    int m_kind;
};

class COpMidiEventDel : public CMidiEventOperation {
public:
    explicit COpMidiEventDel(CMidiTrackEvent* event);
    COpMidiEventDel(const CMidiPath& path, int position, int status, int kind);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_position;
    int m_status;
    int m_kind;
};

// Moves an event to an absolute tick (a note keeps its length); undo finds it where it went.
class COpMidiEventTimeChg : public CMidiEventOperation {
public:
    COpMidiEventTimeChg(CMidiTrackEvent* event, int time, bool endInclusive);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    DWORD m_measureAfter = 0;
    DWORD m_systemAfter = 0;
    int m_new;
    int m_old;
    bool m_endInclusive;
};

class COpMidiEventTimeDurationChg : public CMidiEventOperation {
public:
    COpMidiEventTimeDurationChg(CMidiNote* note, int time, int length);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    DWORD m_measureAfter = 0;
    DWORD m_systemAfter = 0;
    int m_newTime;
    int m_oldTime;
    int m_newLength;
    int m_oldLength;
};

// Sets the microseconds per quarter of a tempo event.
class COpMidiTempoChg : public CValueSwapOperation<COpMidiTempoChg, int, CMidiEventOperation> {
public:
    COpMidiTempoChg(CMidiTempo* event, int microseconds);
    COpMidiTempoChg(const COpMidiTempoChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const int&) override {}
};

// Sets the text of a text meta event (a track name renames its track).
class COpMidiTextChg : public CValueSwapOperation<COpMidiTextChg, CString, CMidiEventOperation> {
public:
    COpMidiTextChg(CMidiMetaText* event, const CString& text);
    COpMidiTextChg(const COpMidiTextChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const CString&) override {}
};

struct MidiKeySignatureValues {
    int key = 0;
    int minor = 0;
    bool operator==(const MidiKeySignatureValues&) const = default;
};

// Sets the key (clamped to -7..7), then the minor flag (0..1).
class COpMidiKeySignatureChg : public CValueSwapOperation<COpMidiKeySignatureChg, MidiKeySignatureValues, CMidiEventOperation> {
public:
    COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int key, int minor);
    COpMidiKeySignatureChg(const COpMidiKeySignatureChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiKeySignatureValues&) override {}
};

struct MidiSmpteValues {
    DWORD word = 0;
    int fractionalFrames = 0;
    bool operator==(const MidiSmpteValues&) const = default;
};

class COpMidiSMPTEChg : public CValueSwapOperation<COpMidiSMPTEChg, MidiSmpteValues, CMidiEventOperation> {
public:
    COpMidiSMPTEChg(CMidiMetaSMPTE* event, DWORD word, int fractionalFrames);
    COpMidiSMPTEChg(const COpMidiSMPTEChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiSmpteValues&) override {}
};

class COpMidiMetaNumberChg : public CValueSwapOperation<COpMidiMetaNumberChg, DWORD, CMidiEventOperation> {
public:
    COpMidiMetaNumberChg(CMidiMetaNumber* event, DWORD value);
    COpMidiMetaNumberChg(const COpMidiMetaNumberChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const DWORD&) override {}
};

// The instrument link of an instrument-name event by instrument number (0 = none); a number that
// names no instrument any more sets none.
class COpMidiTextInstrChg : public CValueSwapOperation<COpMidiTextInstrChg, LONG, CMidiEventOperation> {
public:
    COpMidiTextInstrChg(CMidiInstrumentNameText* event, CMidiInstrument* instrument);
    COpMidiTextInstrChg(const COpMidiTextInstrChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const LONG&) override {}
};

// The data bytes of a raw meta event, set through the meta event's own class.
class COpMidiMetaDataChg : public CValueSwapOperation<COpMidiMetaDataChg, std::vector<BYTE>, CMidiEventOperation> {
public:
    COpMidiMetaDataChg(CMidiMetaData* event, const std::vector<BYTE>& bytes);
    COpMidiMetaDataChg(const COpMidiMetaDataChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const std::vector<BYTE>&) override {}
};

// The data bytes of a system-exclusive or system-common event, set through the event's own
// class: a system-common event keeps its system status.
class COpMidiSysExChg : public CValueSwapOperation<COpMidiSysExChg, std::vector<BYTE>, CMidiEventOperation> {
public:
    COpMidiSysExChg(CMidiSysExEvent* event, const std::vector<BYTE>& bytes);
    COpMidiSysExChg(const COpMidiSysExChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const std::vector<BYTE>&) override {}
};

class COpMidiEventDurationChg : public CValueSwapOperation<COpMidiEventDurationChg, int, CMidiEventOperation> {
public:
    COpMidiEventDurationChg(CMidiNote* note, int length);
    COpMidiEventDurationChg(const COpMidiEventDurationChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const int&) override {}
};

struct MidiNoteKeyVelocity {
    int key = 0;
    int velocity = 0;
    bool operator==(const MidiNoteKeyVelocity&) const = default;
};

// Sets key and velocity. A key edit of a MIDI-only note follows its pieces and tie chain; the
// reset that a deletion records (wholeChain false) changes the deleted note only.
class COpMidiNoteChg : public CValueSwapOperation<COpMidiNoteChg, MidiNoteKeyVelocity, CMidiEventOperation> {
public:
    COpMidiNoteChg(CMidiNote* note, int key, int velocity, bool wholeChain = true);
    COpMidiNoteChg(const COpMidiNoteChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiNoteKeyVelocity&) override {}

private:
    bool m_wholeChain;
};

// Puts an event on the instrument of a channel. The old instrument's number is kept so that undo
// restores that very instrument (and port) while it exists.
class COpMidiEventChanChg : public CMidiEventOperation {
public:
    COpMidiEventChanChg(CMidiTrackEvent* event, int channel);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_newChannel;
    int m_oldChannel;
    LONG m_newInstrument = 0;  // the instrument the last Do chose, 0 before
    LONG m_oldInstrument;
};

class COpMidiEventInstrChg : public CValueSwapOperation<COpMidiEventInstrChg, LONG, CMidiEventOperation> {
public:
    // Null sets no instrument.
    COpMidiEventInstrChg(CMidiTrackEvent* event, CMidiInstrument* instrument);
    COpMidiEventInstrChg(const COpMidiEventInstrChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const LONG&) override {}
};

// Value atoms of the channel events. Each keeps the event's values at construction as the old ones;
// a deletion records one with the event's own values so that undo restores them on the re-created
// event.
class COpMidiChannelPressureChg : public CValueSwapOperation<COpMidiChannelPressureChg, int, CMidiEventOperation> {
public:
    COpMidiChannelPressureChg(CMidiChannelPressure* event, int pressure);
    COpMidiChannelPressureChg(const COpMidiChannelPressureChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const int&) override {}
};

struct MidiKeyPressureValues {
    int pressure = 0;
    int key = 0;
    bool operator==(const MidiKeyPressureValues&) const = default;
};

// Sets the pressure, then the key (limited to 0-127).
class COpMidiKeyPressureChg : public CValueSwapOperation<COpMidiKeyPressureChg, MidiKeyPressureValues, CMidiEventOperation> {
public:
    COpMidiKeyPressureChg(CMidiKeyPressure* event, int pressure, int key);
    COpMidiKeyPressureChg(const COpMidiKeyPressureChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiKeyPressureValues&) override {}
};

struct MidiControlValues {
    int controller = -1;
    int value = 0;
    bool operator==(const MidiControlValues&) const = default;
};

// Sets the controller number, then the value masked to that controller's width.
class COpMidiControlChg : public CValueSwapOperation<COpMidiControlChg, MidiControlValues, CMidiEventOperation> {
public:
    COpMidiControlChg(CMidiControlEvent* event, int controller, int value);
    COpMidiControlChg(const COpMidiControlChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiControlValues&) override {}
};

class COpMidiPitchBendChg : public CValueSwapOperation<COpMidiPitchBendChg, int, CMidiEventOperation> {
public:
    COpMidiPitchBendChg(CMidiPitchBend* event, int value);
    COpMidiPitchBendChg(const COpMidiPitchBendChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const int&) override {}
};

struct MidiProgramValues {
    int program = 0;
    bool linked = false;
    bool operator==(const MidiProgramValues&) const = default;
};

// Sets the link flag, then the program (a linked change also sets its instrument's program).
class COpMidiPChChg : public CValueSwapOperation<COpMidiPChChg, MidiProgramValues, CMidiEventOperation> {
public:
    COpMidiPChChg(CMidiProgramChange* event, int program, bool linked);
    COpMidiPChChg(const COpMidiPChChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const MidiProgramValues&) override {}
};
