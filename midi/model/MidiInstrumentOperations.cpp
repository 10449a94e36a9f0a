/*
 * Builds undoable atoms that change the program of an instrument in a song's list, or insert or
 * delete one. An atom keeps the instrument's number, not its pointer, and looks it up afresh when
 * applied, so it still works after the instrument object has been deleted and created again.
 * Deleting and inserting are mirror images: the inverse of one is the other with the same number
 * and values, so undo and redo can alternate.
 */
#include "midi/model/MidiInstrumentOperations.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"

bool COpMidiInstrumentBase::ResolveInstrument(CMidi* song, LONG number, CMidiInstrument*& instrument)
{
    instrument = nullptr;
    CMidiInstrumentList* list = song ? song->GetInstrumentList() : nullptr;
    if (!list) return false;
    // Number 0 succeeds with a null instrument, so a true result alone does not mean the pointer
    // can be used.
    if (number == 0) return true;
    instrument = list->FindByNumber(number);
    return instrument != nullptr;
}

COpMidiInstrumentBase::COpMidiInstrumentBase(LONG number)
{
    CaptureId(MIDI_PATH_PART, static_cast<DWORD>(number));
    SetDepth(-1);
}

CMidiInstrumentList* COpMidiInstrumentBase::GetList() const { return GetSong() ? GetSong()->GetInstrumentList() : nullptr; }

CMidiInstrument* COpMidiInstrumentBase::FindInstrument() const
{
    CMidiInstrument* instrument = nullptr;
    return ResolveInstrument(GetSong(), GetNumber(), instrument) ? instrument : nullptr;
}

// Takes the old program from the instrument at construction, so the atom must be built before the
// program changes. A null instrument gives number 0, for which Apply finds nothing and fails.
COpMidiInstrumentChg::COpMidiInstrumentChg(CMidiInstrument* instrument, int program)
    : CValueSwapOperation(static_cast<BYTE>(instrument ? instrument->GetProgram() : 0), static_cast<BYTE>(program))
{
    CaptureId(MIDI_PATH_PART, instrument ? static_cast<DWORD>(instrument->GetId()) : 0);
}

bool COpMidiInstrumentChg::Apply()
{
    CMidiInstrument* instrument = FindInstrument();
    if (!instrument) return false;
    instrument->SetProgram(GetNewValue());
    return true;
}

namespace {
MidiInstrumentValues ValuesOf(const CMidiInstrument* instrument)
{
    MidiInstrumentValues values;
    if (!instrument) return values;
    values.program = instrument->GetProgram();
    values.port = instrument->GetPort();
    values.channel = instrument->GetChannel();
    values.locked = instrument->IsLocked();
    values.percussion = instrument->IsPercussion();
    return values;
}
}  // namespace

// The values are copied here, while the instrument still exists, because the inverse needs them to
// build a new one.
COpMidiInstrumentDel::COpMidiInstrumentDel(CMidiInstrument* instrument)
    : COpMidiInstrumentBase(instrument ? instrument->GetId() : 0), m_values(ValuesOf(instrument))
{
}

COpMidiInstrumentDel::COpMidiInstrumentDel(LONG number, const MidiInstrumentValues& values) : COpMidiInstrumentBase(number), m_values(values) {}

std::unique_ptr<COperation> COpMidiInstrumentDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiInstrumentIns>(GetNumber(), m_values);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiInstrumentDel::Apply()
{
    // A found instrument implies a song with a list, so GetList needs no check of its own.
    CMidiInstrument* instrument = FindInstrument();
    // An instrument that events still use is not deleted (they would point at it).
    return instrument && GetList()->Remove(instrument);
}

COpMidiInstrumentIns::COpMidiInstrumentIns(LONG number, int program, int port, int channel, bool locked, bool percussion)
    : COpMidiInstrumentIns(number, MidiInstrumentValues{program, port, channel, locked, percussion})
{
}

COpMidiInstrumentIns::COpMidiInstrumentIns(LONG number, const MidiInstrumentValues& values) : COpMidiInstrumentBase(number), m_values(values) {}

std::unique_ptr<COperation> COpMidiInstrumentIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpMidiInstrumentDel>(GetNumber(), m_values);
    inverse->TakeContextOf(*this);
    return inverse;
}

bool COpMidiInstrumentIns::Apply()
{
    CMidiInstrumentList* list = GetList();
    // Number 0 stands for no instrument, and a duplicate would make lookup by number ambiguous, so
    // both are refused before anything is created.
    if (!list || GetNumber() == 0 || list->FindByNumber(GetNumber())) return false;
    auto instrument = std::make_unique<CMidiInstrument>(GetNumber());
    instrument->SetProgram(static_cast<BYTE>(m_values.program));
    instrument->SetPort(m_values.port);
    instrument->SetChannel(static_cast<BYTE>(m_values.channel));
    instrument->SetPercussion(m_values.percussion);
    instrument->SetLocked(m_values.locked);
    list->AddInstrument(std::move(instrument));
    return true;
}
