#include "undo/ops/NoteOperations.h"

#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"

#include <memory>

// ---------------------------------------------------------------------------------------------
// Plain routines

bool MoveNoteToStem(CNoteChunk* note, CStemChunk* target)
{
    CStemChunk* from = note ? note->GetStem() : nullptr;
    if (!from || !target) return false;
    if (from == target) return true;
    std::unique_ptr<CNoteChunk> owned = from->RemoveNote(note);
    return owned && target->AddNote(std::move(owned));
}

bool DeleteNote(CNoteChunk* note, int instrument)
{
    // An instrument is only ever locked through a note's MIDI partner, which the score's notes
    // get with the MIDI model; until then no number reaches here and there is nothing to unlock.
    (void)instrument;
    if (note) note->DetachAndDelete();
    return true;
}

bool CreateNote(CStemChunk* stem, DWORD id, int& instrument)
{
    instrument = kNoInstrument;
    if (!stem) return true;
    // The new note has no MIDI partner until the MIDI model is joined to the score, so no
    // instrument of the partner's track is locked here yet.
    stem->NewNote(id, 0);
    return true;
}

bool SetNoteParam(CNoteBaseChunk* note, int id, int value)
{
    if (!note) return false;
    note->SetParam(id, value);
    // A note's step and accidentals follow its position and accidental: the measure's pitch pass
    // runs again, as it does after a direct edit.
    auto* placed = dynamic_cast<CNoteChunk*>(note);
    const bool pitch = id == CNoteChunk::PARAM_ACCIDENTAL || id == CNoteChunk::PARAM_POSITION || id == CNoteChunk::PARAM_POSITION_CHAIN;
    if (placed && pitch)
        if (CVerticalEventChunk* event = placed->GetVerticalEvent())
            if (CMeasure* measure = event->GetMeasure()) measure->RecalcPitches();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Setting

COpNoteParam::COpNoteParam(CNoteBaseChunk* note, int id, int value)
    : CValueSwapOperation(note ? note->GetParam(id) : 0, value), m_paramId(id)
{
    SetMergeKey(MERGE_KEY_NOTE_PARAM);
    CaptureNote(note);
}

void COpNoteParam::WriteValue(const int& value) { SetNoteParam(GetNoteBase(), m_paramId, value); }

// ---------------------------------------------------------------------------------------------
// Insert and delete

COpNoteIns::COpNoteIns(CDurationChunk* stem, DWORD id)
{
    CaptureEntry(stem);
    MutablePath().ids[SCORE_PATH_GRANDCHILD] = id;
}

COpNoteIns::COpNoteIns(const CScoreAtomOperation& deletion, int instrument, int tabIndex) : m_instrument(instrument), m_tabIndex(tabIndex)
{
    InitInverseOf(deletion);
    SetDepth(2);
}

std::unique_ptr<COperation> COpNoteIns::CreateInverse() const { return std::make_unique<COpNoteDel>(*this, m_instrument); }

bool COpNoteIns::Apply()
{
    if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(GetEntry())) {
        m_instrument = kNoInstrument;
        tab->NewNote(GetPathId(SCORE_PATH_GRANDCHILD), m_tabIndex);
        return true;
    }
    return CreateNote(GetStem(), GetPathId(SCORE_PATH_GRANDCHILD), m_instrument);
}

COpNoteDel::COpNoteDel(CNoteBaseChunk* note)
{
    CaptureNote(note);
    if (auto* tab = dynamic_cast<CTabulatureNoteChunk*>(note); tab && tab->GetStem()) m_tabIndex = tab->GetStem()->GetNoteIndex(tab);
}

COpNoteDel::COpNoteDel(const CScoreAtomOperation& insert, int instrument) : m_instrument(instrument)
{
    InitInverseOf(insert);
    SetDepth(3);
}

std::unique_ptr<COperation> COpNoteDel::CreateInverse() const { return std::make_unique<COpNoteIns>(*this, m_instrument, m_tabIndex); }

bool COpNoteDel::Apply()
{
    if (auto* tab = dynamic_cast<CTabulatureNoteChunk*>(GetNoteBase())) {
        CTabulatureStemChunk* stem = tab->GetStem();
        return stem && stem->RemoveNote(tab) != nullptr;   // destroys the note
    }
    CNoteChunk* note = GetNote();
    if (!note) return false;
    return DeleteNote(note, m_instrument);
}

// ---------------------------------------------------------------------------------------------
// Move to another stem

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteChunk* note, CStemChunk* target)
{
    CaptureNote(note);
    CaptureEntry(target, &m_target);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CTabulatureNoteChunk* note, CTabulatureStemChunk* target)
{
    CaptureNote(note);
    CaptureEntry(target, &m_target);
    if (note && note->GetStem()) m_sourceIndex = note->GetStem()->GetNoteIndex(note);
}

std::unique_ptr<COperation> COpNoteHeadChgStem::CreateInverse() const
{
    // The note now lies under the target stem; the second path names the stem it came from.
    std::unique_ptr<COpNoteHeadChgStem> inverse(new COpNoteHeadChgStem());
    inverse->InitInverseOf(*this);
    const DWORD noteId = GetPathId(SCORE_PATH_GRANDCHILD);
    inverse->MutablePath().CopyIdsFrom(m_target);
    inverse->MutablePath().ids[SCORE_PATH_GRANDCHILD] = noteId;
    inverse->m_target.CopyIdsFrom(GetPath());
    inverse->m_target.ids[SCORE_PATH_GRANDCHILD] = 0;
    inverse->m_targetIndex = m_sourceIndex;
    return inverse;
}

bool COpNoteHeadChgStem::ResolveSecondPath() { return ResolvePath(GetScore(), m_target); }

bool COpNoteHeadChgStem::Apply()
{
    if (auto* tab = dynamic_cast<CTabulatureNoteChunk*>(GetNoteBase()))
        return MoveTabNoteToStem(tab, dynamic_cast<CTabulatureStemChunk*>(m_target.objects[SCORE_PATH_CHILD]), m_targetIndex);
    auto* target = dynamic_cast<CStemChunk*>(m_target.objects[SCORE_PATH_CHILD]);
    CNoteChunk* note = GetNote();
    if (!note || !target) return false;
    return MoveNoteToStem(note, target);
}
