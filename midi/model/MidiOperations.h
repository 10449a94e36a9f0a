// The atoms that record structural changes of MIDI-only songs: tracks, systems and measures come
// and go, the division and a system's time signature change. Insert atoms keep the new object's id
// and index so that undo and redo re-create the same object in the same place.
#pragma once

#include "platform/core/CString.h"
#include "undo/core/MidiAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTimeSignature;
class CMidiTrack;

// The base of the structure atoms: an inverse of another class takes over the song and finder.
class CMidiStructureOperation : public CMidiAtomOperation {
public:
    // The same path ids, song and finder as the source, with this atom's own depth.
    void TakeContextOf(const CMidiAtomOperation& source)
    {
        const LONG depth = GetDepth();
        InitInverseOf(source);
        SetDepth(depth);
    }
};

class COpMidiTrackIns : public CMidiStructureOperation {
public:
    COpMidiTrackIns(CMidiPart* part, LONG trackId, int index, const CString& name);
    COpMidiTrackIns(const CMidiPath& path, int index, const CString& name);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    CString m_name;
    int m_index;
};

class COpMidiTrackDel : public CMidiStructureOperation {
public:
    explicit COpMidiTrackDel(CMidiTrack* track);
    COpMidiTrackDel(const CMidiPath& path, int index, const CString& name);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    CString m_name;
    int m_index;
};

class COpMidiSystemIns : public CMidiStructureOperation {
public:
    COpMidiSystemIns(CMidiPart* part, LONG systemId, int index);
    COpMidiSystemIns(const CMidiPath& path, int index);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_index;
};

class COpMidiSystemDel : public CMidiStructureOperation {
public:
    COpMidiSystemDel(const CMidiPath& path, int index);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    int m_index;
};

class COpMidiMeasureIns : public CMidiStructureOperation {
public:
    COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, LONG measureId);
    explicit COpMidiMeasureIns(const CMidiPath& path);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;
};

class COpMidiMeasureDel : public CMidiStructureOperation {
public:
    explicit COpMidiMeasureDel(CMidiMeasure* measure);
    explicit COpMidiMeasureDel(const CMidiPath& path);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;
};

class COpMidiDivisionChg : public CValueSwapOperation<COpMidiDivisionChg, int, CMidiAtomOperation> {
public:
    COpMidiDivisionChg(int oldDivision, int newDivision);
    COpMidiDivisionChg(const COpMidiDivisionChg&) = default;

protected:
    void WriteValue(const int& division) override;
};

struct MidiTimeSignatureValues {
    int numerator = 4;
    int denominator = 4;
    int clocks = 120;
    int thirtySeconds = 8;
    bool operator==(const MidiTimeSignatureValues&) const = default;
};

// Its path names the part and the system only; built from a time-signature event it changes the
// event's system, reading the old values through the event.
class COpMidiTimeSignatureChg : public CValueSwapOperation<COpMidiTimeSignatureChg, MidiTimeSignatureValues, CMidiAtomOperation> {
public:
    COpMidiTimeSignatureChg(CMidiSystem* system, int numerator, int denominator, int clocks, int thirtySeconds);
    COpMidiTimeSignatureChg(CMidiTimeSignature* event, int numerator, int denominator, int clocks, int thirtySeconds);
    COpMidiTimeSignatureChg(const COpMidiTimeSignatureChg&) = default;

protected:
    void WriteValue(const MidiTimeSignatureValues& values) override;
};
