/*
 * Changes the stems and rests in the voice slots of a vertical event, through plain routines and
 * through undoable operations that call them or the entry's own setters. An operation's
 * constructor reads the old value from the live entry and captures its path; the write then works
 * on whatever entry the path leads to. Insertion and deletion are each other's inverse and hand
 * over the voice, tag and kind along with the path that holds the entry's id. A move keeps a
 * second path for the receiving event and exchanges the two paths to undo itself.
 */
#include "undo/ops/DurationOperations.h"

#include "score/elements/DurationChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <memory>

// ---------------------------------------------------------------------------------------------
// Plain routines

bool SetDurationChunkVoice(CDurationChunk* entry, int voice)
{
    // A null entry and one that lies in no event are both refused here.
    CVerticalEventChunk* event = entry ? entry->GetVerticalEvent() : nullptr;
    if (!event) return false;
    // The old voice goes along so that the event can put an entry it displaces there.
    return event->PutDurationChunk(entry, voice, entry->GetVoice());
}

bool DeleteDurationChunk(CDurationChunk* entry)
{
    CVerticalEventChunk* event = entry ? entry->GetVerticalEvent() : nullptr;
    if (!event) return false;
    // RemoveDurationChunk hands back ownership and reset destroys the entry at once, so the
    // caller's pointer must not be used after this.
    event->RemoveDurationChunk(entry).reset();
    return true;
}

bool SetStemHeight(CStemChunk* stem, int height)
{
    if (!stem) return false;
    stem->SetStemHeightDirect(height);
    return true;
}

bool CreateDurationChunk(CVerticalEventChunk* event, int& voice, DWORD tag, int kind, DWORD id)
{
    if (!event) return false;
    std::unique_ptr<CDurationChunk> entry;
    if (tag == TAG_STEM) entry = std::make_unique<CStemChunk>(id, kind, 0);
    else if (tag == TAG_REST) entry = std::make_unique<CRestChunk>(id, kind, 0);
    else if (tag == TAG_TSTM) entry = std::make_unique<CTabulatureStemChunk>(id, kind, 0);
    else return false;
    // Work on a copy, so a refused insertion leaves the caller's voice as it was.
    int slot = voice;
    if (!event->AddDurationChunk(std::move(entry), slot)) return false;
    // The slot is read back from the entry itself, found by its id, since ownership has passed to
    // the event. If -1 was asked and the first free slot is 2, voice becomes 2.
    if (const auto* made = dynamic_cast<const CChunk*>(event->FindChild(id))) voice = made->GetVoice();
    return true;
}

bool SetDurationChunkParam(CDurationChunk* entry, int id, int value)
{
    if (!entry) return false;
    entry->SetParam(id, value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Move to another event

COpDurationChunkChangeVe::COpDurationChunkChangeVe(CDurationChunk* entry, CVerticalEventChunk* target, int voice)
    : m_newVoice(voice), m_oldVoice(entry ? entry->GetVoice() : -1)
{
    // The entry's place becomes the operation's own path with depth 2. The receiving event goes
    // into m_target, which leaves that depth alone.
    CaptureEntry(entry);
    CaptureEvent(target, &m_target);
}

std::unique_ptr<COperation> COpDurationChunkChangeVe::CreateInverse() const
{
    // The entry now lies under the target event: the paths change places.
    std::unique_ptr<COpDurationChunkChangeVe> inverse(new COpDurationChunkChangeVe());
    // The base is set up first and its paths are overwritten afterwards. If entry 7 moves from
    // event 3 to event 5, the inverse looks for entry 7 under event 5 and has event 3 as its
    // target, with no child id.
    inverse->InitInverseOf(*this);
    const DWORD entryId = GetPathId(SCORE_PATH_CHILD);
    inverse->MutablePath().CopyIdsFrom(m_target);
    inverse->MutablePath().ids[SCORE_PATH_CHILD] = entryId;
    inverse->m_target.CopyIdsFrom(GetPath());
    inverse->m_target.ids[SCORE_PATH_CHILD] = 0;
    // The old voice was read from the live entry, so undoing asks for that exact slot. A move
    // asked with -1 hands on the -1, so the inverse of the inverse picks the first free slot
    // again.
    inverse->m_newVoice = m_oldVoice;
    inverse->m_oldVoice = m_newVoice;
    return inverse;
}

// Apply takes the receiving event from m_target.objects, so this second path must be resolved as
// well as the operation's own.
bool COpDurationChunkChangeVe::ResolveSecondPath() { return ResolvePath(GetScore(), m_target); }

bool COpDurationChunkChangeVe::Apply()
{
    CDurationChunk* entry = GetEntry();
    auto* target = dynamic_cast<CVerticalEventChunk*>(m_target.objects[SCORE_PATH_ELEMENT]);
    CVerticalEventChunk* from = entry ? entry->GetVerticalEvent() : nullptr;
    // A move within the same event is refused; COpDurationChunkVoice changes the slot there.
    if (!from || !target || target == from) return false;
    // The slot is checked before the entry leaves its event, so a refused move loses nothing.
    const int slot = m_newVoice < 0 ? target->GetFirstFreeVoice() : m_newVoice;
    // An occupied slot refuses the move, whereas SetDurationChunkVoice exchanges the two entries.
    // The test for a negative slot also covers a search that found no free voice.
    if (slot < 0 || slot >= CVerticalEventChunk::kVoices || target->GetVoiceEntry(slot)) return false;
    std::unique_ptr<CDurationChunk> owned = from->RemoveDurationChunk(entry);
    int at = slot;
    return target->AddDurationChunk(std::move(owned), at) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Value changes

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* entry, int voice)
    : CValueSwapOperation(entry ? entry->GetPermanentVoice() : -1, voice)
{
    CaptureEntry(entry);
}

// Only the entry's own setting changes; the slot it occupies in the event is left alone.
void COpDurationChunkPermanentVoice::WriteValue(const int& voice)
{
    if (CDurationChunk* entry = GetEntry()) entry->SetPermanentVoice(voice);
}

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* entry, int voice)
    : CValueSwapOperation(entry ? entry->GetVoice() : -1, voice)
{
    CaptureEntry(entry);
}

// Going through the event keeps both entries of an exchange in step. If an entry goes from voice 0
// to an occupied voice 2, the other lands in 0, and writing 0 again puts both back.
void COpDurationChunkVoice::WriteValue(const int& voice) { SetDurationChunkVoice(GetEntry(), voice); }

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* entry, bool hidden)
    : CValueSwapOperation(static_cast<BYTE>(entry && entry->IsHidden() ? 1 : 0), static_cast<BYTE>(hidden ? 1 : 0))
{
    CaptureEntry(entry);
}

void COpHideDurationChunk::WriteValue(const BYTE& hidden)
{
    if (CDurationChunk* entry = GetEntry()) entry->SetHidden(hidden != 0);
}

COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, int position)
    : CValueSwapOperation(rest ? rest->GetBasePitch() : 0, position)
{
    SetMergeKey(MERGE_KEY_BASE_PITCH);
    CaptureEntry(rest);
}

void COpRestBasePitch::WriteValue(const int& position)
{
    // The child level can hold other kinds of entry, so the cast leaves anything but a rest
    // untouched.
    if (auto* rest = dynamic_cast<CRestChunk*>(GetEntry())) rest->SetBasePitch(position);
}

// The old value is read under the same id that WriteValue uses. The id is not part of the
// exchanged value.
COpStemParamChg::COpStemParamChg(CDurationChunk* entry, int id, int value)
    : CValueSwapOperation(entry ? entry->GetParam(id) : 0, value), m_paramId(id)
{
    CaptureEntry(entry);
}

void COpStemParamChg::WriteValue(const int& value) { SetDurationChunkParam(GetEntry(), m_paramId, value); }

COpStemHeight::COpStemHeight(CStemChunk* stem, int height) : CValueSwapOperation(stem ? stem->GetStemHeight() : 0, height)
{
    SetMergeKey(MERGE_KEY_STEM_HEIGHT);
    CaptureEntry(stem);
}

void COpStemHeight::WriteValue(const int& height) { SetStemHeight(GetStem(), height); }

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* stem, const tagStemArticulation& articulation)
    : CValueSwapOperation(stem ? stem->GetArticulation() : tagStemArticulation{}, articulation)
{
    CaptureEntry(stem);
}

void COpStemArticulationChg::WriteValue(const tagStemArticulation& articulation)
{
    if (CStemChunk* stem = GetStem()) stem->SetArticulation(articulation);
}

// ---------------------------------------------------------------------------------------------
// Insert and delete

COpStemIns::COpStemIns(CVerticalEventChunk* event, int voice, DWORD tag, int kind, DWORD id)
    : m_voice(voice), m_kind(kind), m_tag(tag)
{
    CaptureEvent(event);
    // The entry does not exist yet, so its id is written into the path by hand. The depth stays at
    // 1, as set by CaptureEvent, because only the event can be found before Apply.
    MutablePath().ids[SCORE_PATH_CHILD] = id;
}

COpStemIns::COpStemIns(const CScoreAtomOperation& deletion, int voice, DWORD tag, int kind)
    : m_voice(voice), m_kind(kind), m_tag(tag)
{
    InitInverseOf(deletion);
    // The deletion's path reaches down to the entry, which is now gone. Depth 1 ends the search at
    // the event, while the child id stays in the path for Apply to reuse.
    SetDepth(1);
}

std::unique_ptr<COperation> COpStemIns::CreateInverse() const
{
    // After Apply m_voice is the slot really taken, while before it the value may still be -1. The
    // deletion passes the voice on to the insertion that undoes it.
    return std::make_unique<COpStemDel>(*this, m_voice, m_tag, m_kind);
}

bool COpStemIns::Apply()
{
    // The voice the entry really got is kept, so that the deletion that undoes this one holds it.
    return CreateDurationChunk(GetEvent(), m_voice, m_tag, m_kind, GetPathId(SCORE_PATH_CHILD));
}

// Voice, tag and kind are read while the entry is alive, because Apply destroys it and the inverse
// builds a new one from them.
COpStemDel::COpStemDel(CDurationChunk* entry)
    : m_voice(entry ? entry->GetVoice() : -1), m_tag(entry ? entry->GetTag() : 0), m_kind(entry ? entry->GetKind() : 0)
{
    CaptureEntry(entry);
}

COpStemDel::COpStemDel(const CScoreAtomOperation& insert, int voice, DWORD tag, int kind) : m_voice(voice), m_tag(tag), m_kind(kind)
{
    InitInverseOf(insert);
    // The entry exists again once the insertion has run, so the path must be followed down to it.
    SetDepth(2);
}

std::unique_ptr<COperation> COpStemDel::CreateInverse() const { return std::make_unique<COpStemIns>(*this, m_voice, m_tag, m_kind); }

bool COpStemDel::Apply() { return DeleteDurationChunk(GetEntry()); }
