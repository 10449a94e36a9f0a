// The atoms that change the document's instrument list: a free instrument's program changes, an
// instrument is inserted or deleted. They find the instrument by its number (the first path id)
// in the song's list instead of through a MIDI path.
#pragma once

#include "undo/core/MidiAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

class CMidiInstrument;
class CMidiInstrumentList;

class COpMidiInstrumentBase : public CMidiAtomOperation {
public:
    LONG GetNumber() const { return static_cast<LONG>(GetPathId(MIDI_PATH_PART)); }
    // False without a song or list; number 0: true with no instrument; otherwise true when the
    // number is listed.
    static bool ResolveInstrument(CMidi* song, LONG number, CMidiInstrument*& instrument);
    // Takes over the song, finder and number of the atom that this one undoes.
    void TakeContextOf(const COpMidiInstrumentBase& source) { InitInverseOf(source); }

protected:
    explicit COpMidiInstrumentBase(LONG number = 0);
    COpMidiInstrumentBase(const COpMidiInstrumentBase&) = default;
    bool HasTarget() const override { return GetSong() != nullptr; }
    CMidiInstrumentList* GetList() const;
    CMidiInstrument* FindInstrument() const;
};

class COpMidiInstrumentChg : public CValueSwapOperation<COpMidiInstrumentChg, BYTE, COpMidiInstrumentBase> {
public:
    // Old value: the effective program.
    COpMidiInstrumentChg(CMidiInstrument* instrument, int program);
    COpMidiInstrumentChg(const COpMidiInstrumentChg&) = default;

protected:
    bool Apply() override;
    void WriteValue(const BYTE&) override {}
};

struct MidiInstrumentValues {
    int program = 0;
    int port = 0;
    int channel = 0;
    bool locked = false;
    bool percussion = false;
};

class COpMidiInstrumentDel : public COpMidiInstrumentBase {
public:
    explicit COpMidiInstrumentDel(CMidiInstrument* instrument);
    COpMidiInstrumentDel(LONG number, const MidiInstrumentValues& values);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    MidiInstrumentValues m_values;
};

class COpMidiInstrumentIns : public COpMidiInstrumentBase {
public:
    COpMidiInstrumentIns(LONG number, int program, int port, int channel, bool locked, bool percussion);
    COpMidiInstrumentIns(LONG number, const MidiInstrumentValues& values);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    MidiInstrumentValues m_values;
};
