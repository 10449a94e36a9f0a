// Editing a vertical event: moving it and its visiting copies on other staves, deleting it or its
// selected voices, merging and splitting voices between events, pasting, and the voice edits.
#include "score/elements/VerticalEventChunk.h"
#include "score/elements/VerticalEventShared.h"

#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/SlurChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ElementValueOperations.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <climits>

using vertical_event::IsRecorded;
using vertical_event::IsStem;
using vertical_event::RecalcBarTimes;

namespace {

// Voice orders of two voices that would collide are told apart by this much.
constexpr int kVoiceOrderStep = 4;

bool IsStemUp(const CDurationChunk* entry) { return IsStem(entry) && !static_cast<const CStemChunk*>(entry)->IsStemDown(); }
bool IsStemDownEntry(const CDurationChunk* entry) { return IsStem(entry) && static_cast<const CStemChunk*>(entry)->IsStemDown(); }

// Recorded with a history, else set at once.
void ChangeVoiceOrder(COperationTransaction* transaction, CDurationChunk& entry, int order) { entry.ChangeVoiceOrder(transaction, order); }

// A moving voice: a tablature stem whose slot holds a tablature stem in the target joins that
// stem (and goes when it gave up every note); any other voice moves into the target's first free
// slot. False when nothing moved.
bool MoveEntryTo(COperationTransaction* transaction, CDurationChunk* entry, CVerticalEventChunk& target)
{
    if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(entry)) {
        if (auto* joined = dynamic_cast<CTabulatureStemChunk*>(target.GetVoiceEntry(entry->GetVoice())); joined && joined != tab) {
            const int notes = tab->GetNoteCount();
            joined->MergeFrom(transaction, tab);
            if (!tab->HasContent()) tab->Delete(transaction);
            return !tab->HasContent() || tab->GetNoteCount() != notes;
        }
    }
    return entry->ChangeVerticalEvent(transaction, &target);
}

// Whether a beam or a tie holds one of the event's voices to a neighbour.
bool HoldsBeamsOrTies(const CVerticalEventChunk& event)
{
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        const CDurationChunk* entry = event.GetVoiceEntry(i);
        if (!IsStem(entry)) continue;
        const auto* stem = static_cast<const CStemChunk*>(entry);
        if (stem->HasBeam()) return true;
        for (int n = 0; n < stem->GetNoteCount(); ++n)
            if (stem->GetNote(n)->GetPrevTiedNote() || stem->GetNote(n)->GetNextTiedNote()) return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Edits

void CVerticalEventChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    // Slurs, ties and beams starting or ending at the voices and the tempo spans anchored here
    // follow the event once spanning elements are held. The voices are owned and move with it;
    // an arpeggio moves every event it joins, this one included.
    if (m_arpeggio) m_arpeggio->MoveLinkedEvents(transaction, position, true, true);
    else MoveOwnPosition(transaction, position);
}

void CVerticalEventChunk::MoveOwnPosition(COperationTransaction* transaction, int position)
{
    // Recorded or not, the move ends in SetPosition, which the copies follow.
    CVeBaseChunk::ChangePosition(transaction, position);
    // The tuplets that begin or end here follow (each entry asks its own tuplets).
    for (int v = 0; v < kVoices; ++v)
        if (CDurationChunk* entry = GetVoiceEntry(v)) entry->CarryTupletAnchors(transaction);
}

void CVerticalEventChunk::SetPosition(int position)
{
    CVeBaseChunk::SetPosition(position);
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow})
        if (copy && copy->GetPosition() != position) copy->ChangePosition(nullptr, position);
    // A beam keeps its members in time order.
    for (const auto& v : m_voices)
        if (IsStem(v.get()) && static_cast<CStemChunk*>(v.get())->HasBeam()) static_cast<CStemChunk*>(v.get())->RefreshBeam();
}

// ---------------------------------------------------------------------------------------------
// Visiting copies

CVisitingVe* CVerticalEventChunk::GetVisitingVe(DWORD staffKind) const
{
    if (staffKind == kStaffKindAbove) return m_visitingAbove;
    if (staffKind == kStaffKindBelow) return m_visitingBelow;
    return nullptr;
}

CVisitingVe* CVerticalEventChunk::GetVisitingVe(DWORD staffKind, bool create)
{
    if (staffKind != kStaffKindAbove && staffKind != kStaffKindBelow) return nullptr;
    CVisitingVe*& held = staffKind == kStaffKindAbove ? m_visitingAbove : m_visitingBelow;
    CMeasure* own = GetMeasure();
    if (held || !create || !own || !own->GetStaff()) return held;
    CMeasure* target = staffKind == kStaffKindAbove ? own->GetUpperMeasure(false) : own->GetLowerMeasure(false);
    if (!target) return nullptr;
    CSystemManager* grid = own->GetSystemManager();
    auto copy = std::make_unique<CVisitingVe>(grid ? grid->NewObjectId() : 0, this, staffKind);
    copy->CVeBaseChunk::SetPosition(GetPosition());
    // A full measure refuses the copy and frees it.
    auto* placed = static_cast<CVisitingVe*>(target->AddChunk(std::move(copy)));
    if (!placed) return nullptr;
    held = placed;
    target->RecalcPitches();
    return placed;
}

const CVeBaseChunk& CVerticalEventChunk::GetBaseFor(DWORD staffKind) const
{
    const CVisitingVe* copy = GetVisitingVe(staffKind);
    return copy ? static_cast<const CVeBaseChunk&>(*copy) : *this;
}

CVeBaseChunk& CVerticalEventChunk::GetBaseFor(DWORD staffKind)
{
    CVisitingVe* copy = GetVisitingVe(staffKind);
    return copy ? static_cast<CVeBaseChunk&>(*copy) : *this;
}

void CVerticalEventChunk::RefreshPitches()
{
    if (CMeasure* measure = GetMeasure()) measure->RecalcPitches();
    // The arpeggio's MIDI form is rebuilt by the score-to-MIDI builder.
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow})
        if (CMeasure* measure = copy ? copy->GetMeasure() : nullptr) measure->RecalcPitches();
}

void CVerticalEventChunk::ForgetVisiting(const CVisitingVe* copy)
{
    if (m_visitingAbove == copy) m_visitingAbove = nullptr;
    if (m_visitingBelow == copy) m_visitingBelow = nullptr;
}

void CVerticalEventChunk::EnsureVisitingCopies()
{
    bool above = false, below = false;
    for (const auto& v : m_voices) {
        if (!v || v->GetTag() != TAG_STEM) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            const DWORD bits = static_cast<DWORD>(stem->GetNote(n)->GetStaffBits());
            above = above || bits == kStaffKindAbove;
            below = below || bits == kStaffKindBelow;
        }
    }
    if (above) GetVisitingVe(kStaffKindAbove, true);
    if (below) GetVisitingVe(kStaffKindBelow, true);
}

void CVerticalEventChunk::DropVisitingCopies()
{
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow}) {
        if (!copy) continue;
        CMeasure* measure = copy->GetMeasure();
        // Destroyed here; it leaves this event as it goes. One in no list only forgets us.
        std::unique_ptr<CMeasureChunk> gone = measure ? measure->RemoveChunk(copy) : nullptr;
        if (!gone) copy->ClearOwner();
        gone.reset();
        ForgetVisiting(copy);
    }
}

bool CVerticalEventChunk::DetachFromMeasure(CMeasure* measure)
{
    if (measure && measure == GetMeasure()) DropVisitingCopies();
    return CVeBaseChunk::DetachFromMeasure(measure);
}

CVisitingVe::~CVisitingVe()
{
    if (m_owner) m_owner->ForgetVisiting(this);
}

void CVisitingVe::ApplyVoiceAccidentals(CAccidentalState& state)
{
    if (!m_owner) return;
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        const CDurationChunk* v = m_owner->GetVoiceEntry(i);
        if (v && v->GetTag() == TAG_STEM) static_cast<const CStemChunk*>(v)->ApplyAccidentals(state, static_cast<int>(m_staffKind));
    }
}

void CVisitingVe::ApplyAccidentals(CAccidentalState& state)
{
    CVeBaseChunk::ApplyAccidentals(state);
    if (!m_owner) return;
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        CDurationChunk* v = m_owner->GetVoiceEntry(i);
        if (!v || v->GetTag() != TAG_STEM) continue;
        auto* stem = static_cast<CStemChunk*>(v);
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            CNoteChunk* note = stem->GetNote(n);
            if (static_cast<DWORD>(note->GetStaffBits()) != m_staffKind) continue;
            note->RefreshStep();
            note->RefreshKeyAlteration();
            note->RefreshKey();
        }
    }
}

void CVisitingVe::ChangePosition(COperationTransaction*, int position)
{
    // Never recorded: the owner's recorded move brings the copy along when it is undone.
    CVeBaseChunk::SetPosition(position);
    if (CMeasure* measure = GetMeasure()) {
        measure->SortChunks();
        measure->RecalcPitches();
        measure->RecalcTimes();
    }
}

bool CVisitingVe::Delete(COperationTransaction*)
{
    CMeasure* measure = GetMeasure();
    if (!measure) return false;
    std::unique_ptr<CMeasureChunk> gone = measure->RemoveChunk(this);
    return gone != nullptr;
}

bool CVerticalEventChunk::Delete(COperationTransaction* transaction)
{
    if (!IsRecorded(transaction)) {
        // The arpeggio's whole chain goes (the pieces on other staves leave their events); the
        // voices and their notes go with the event; a tie to a note of another event is undone.
        if (m_arpeggio) m_arpeggio->Delete(transaction);
        return CVeBaseChunk::Delete(transaction);
    }
    // Step "Delete vertical event": each voice deletes itself (recording what brings it back),
    // then the grace flag is cleared and every verse recorded as it is, so that undo gives the
    // re-created event its own back, then the event itself goes.
    transaction->Begin(IDS_DELETE_VERTICAL_EVENT);
    std::vector<CDurationChunk*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (CDurationChunk* entry = GetVoiceEntry(i)) voices.push_back(entry);
    for (CDurationChunk* entry : voices) entry->Delete(transaction);
    // A voice that could not be deleted keeps the event: deleting it unrecorded would lose it.
    bool deleted = false;
    if (!HasContent()) {
        ChangeGrace(transaction, false);
        for (int verse = 0; verse < GetLyricCount(); ++verse) ChangeLyric(transaction, verse, GetLyric(verse));
        deleted = CVeBaseChunk::Delete(transaction);
    }
    transaction->End();
    return deleted;
}

int CVerticalEventChunk::DeleteSelectedParts(COperationTransaction* transaction)
{
    if (!IsRecorded(transaction)) {
        for (auto& v : m_voices)
            if (v && v->IsSelected()) v.reset();
    } else {
        // Each selected voice records its own deletion.
        std::vector<CDurationChunk*> selected;
        for (const auto& v : m_voices)
            if (v && v->IsSelected()) selected.push_back(v.get());
        for (CDurationChunk* entry : selected) entry->Delete(transaction);
    }
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) return i;
    Delete(transaction);
    return -1;
}

void CVerticalEventChunk::MergeVoicesInto(COperationTransaction* transaction, CVerticalEventChunk& target)
{
    if (&target == this) return;
    // A voice moves while the target has room, unless a voice of the target is in its beam. Over
    // a copy: a move empties the slot.
    std::array<CDurationChunk*, kVoices> voices{};
    for (int i = 0; i < kVoices; ++i) voices[static_cast<size_t>(i)] = GetVoiceEntry(i);
    for (CDurationChunk* voice : voices) {
        if (target.GetFirstFreeVoice() < 0) break;
        if (!voice || voice->GetVerticalEvent() != this) continue;
        if (const CBeamChunkData* beam = IsStem(voice) ? static_cast<const CStemChunk*>(voice)->GetBeam() : nullptr) {
            bool shared = false;
            for (int j = 0; j < kVoices && !shared; ++j) {
                const CDurationChunk* other = target.GetVoiceEntry(j);
                shared = IsStem(other) && static_cast<const CStemChunk*>(other)->GetBeam() == beam;
            }
            if (shared) continue;
        }
        for (int j = 0; j < kVoices; ++j) {
            CDurationChunk* other = target.GetVoiceEntry(j);
            if (!other || other->GetVoiceOrder() != voice->GetVoiceOrder()) continue;
            if (IsStemUp(other) && IsStemDownEntry(voice)) ChangeVoiceOrder(transaction, *other, other->GetVoiceOrder() + kVoiceOrderStep);
            else ChangeVoiceOrder(transaction, *voice, voice->GetVoiceOrder() + kVoiceOrderStep);
            break;
        }
        MoveEntryTo(transaction, voice, target);
    }
}

void CVerticalEventChunk::MoveSelectedVoicesTo(COperationTransaction* transaction, CVerticalEventChunk& target)
{
    if (&target == this) return;
    std::array<CDurationChunk*, kVoices> voices{};
    for (int i = 0; i < kVoices; ++i) voices[static_cast<size_t>(i)] = GetVoiceEntry(i);
    for (CDurationChunk* voice : voices) {
        if (target.GetFirstFreeVoice() < 0) break;
        if (!voice || voice->GetVerticalEvent() != this || !voice->IsSelected()) continue;
        // A voice of the target's beam stays, as in a merge.
        if (const CBeamChunkData* beam = IsStem(voice) ? static_cast<const CStemChunk*>(voice)->GetBeam() : nullptr) {
            bool shared = false;
            for (int j = 0; j < kVoices && !shared; ++j) {
                const CDurationChunk* other = target.GetVoiceEntry(j);
                shared = IsStem(other) && static_cast<const CStemChunk*>(other)->GetBeam() == beam;
            }
            if (shared) continue;
        }
        voice->Deselect();
        ChangeVoiceOrder(transaction, *voice, voice->GetVoiceOrder() + kVoiceOrderStep);
        MoveEntryTo(transaction, voice, target);
    }
}

void CVerticalEventChunk::SplitSelectedVoices(COperationTransaction* transaction)
{
    CMeasure* measure = GetMeasure();
    if (!measure) return;
    const CVerticalEventChunk* prev = GetPrevVerticalEvent(true, false);
    const CVerticalEventChunk* next = GetNextVerticalEvent(true, false);
    const long long a = prev ? prev->GetPosition() : 0;
    const long long b = next ? next->GetPosition() : kContentEnd;
    const long long p = GetPosition();
    const long long f = (a + 2 * p) / 3;
    const long long d = (b + 2 * p) / 3;
    std::array<int, kVoices> order{};
    const int count = SortVoicesByVoiceOrder(order);
    std::array<CDurationChunk*, kVoices> entries{};
    for (int k = 0; k < count; ++k) entries[static_cast<size_t>(k)] = GetVoiceEntry(order[static_cast<size_t>(k)]);
    std::vector<CVerticalEventChunk*> made;
    for (int k = 0; k < count; ++k) {
        CDurationChunk* entry = entries[static_cast<size_t>(k)];
        if (!entry->IsSelected()) continue;
        CVerticalEventChunk* event = measure->InsertVerticalEvent(transaction, static_cast<int>(f + (d - f) * k / count));
        if (!event) break;
        // A split grace chord stays grace.
        if (IsGrace()) {
            if (IsRecorded(transaction)) event->ChangeGrace(transaction, true);
            else event->SetGrace(true);
        }
        entry->ChangeVerticalEvent(transaction, event);
        made.push_back(event);
    }
    ChangePosition(transaction, GetPosition());
    for (CVerticalEventChunk* event : made) event->ChangePosition(transaction, event->GetPosition());
}

CVerticalEventChunk* CVerticalEventChunk::PasteInto(CMeasure* measure, COperationTransaction* transaction,
                                                    CPasteAssociationsMap* associations, DWORD filter, int offset) const
{
    if (!measure) return nullptr;
    const bool recorded = IsRecorded(transaction);
    long long n = static_cast<long long>(GetPosition()) + offset;
    CMeasure* target = measure;
    while (n > kContentEnd) {
        target = target->GetNextMeasure();
        if (!target) return nullptr;
        n -= kContentEnd;
    }
    const int position = static_cast<int>(std::max(n, 0LL));
    CVerticalEventChunk* existing = target->FindNearestVert(position, 0);
    // With a history the insert, the grace flag, the voices and the verses are recorded.
    CVerticalEventChunk* pasted = target->InsertVerticalEvent(transaction, position);
    if (!pasted) return nullptr;
    if (recorded) {
        if (IsGrace()) pasted->ChangeGrace(transaction, true);
    } else {
        pasted->SetGrace(IsGrace());
    }
    for (int i = 0; i < kVoices; ++i)
        if (const CDurationChunk* voice = GetVoiceEntry(i)) PasteVoice(*voice, *pasted, i, transaction, associations, filter);
    for (int v = 0; v < GetLyricCount(); ++v) {
        if (recorded) pasted->ChangeLyric(transaction, v, m_lyrics[static_cast<size_t>(v)]);
        else pasted->SetLyric(m_lyrics[static_cast<size_t>(v)], v);
    }
    // Merging into a close event moves voices between events, which is not recorded: with a
    // history the copy stays an event of its own.
    if (!recorded && existing && existing->IsGrace() == IsGrace() && !HoldsBeamsOrTies(*this) &&
        std::llabs(static_cast<long long>(existing->GetPosition()) - position) < target->GetMinPositionGap()) {
        pasted->MergeVoicesInto(transaction, *existing);
        if (!pasted->HasContent()) {
            pasted->Delete(transaction);
            pasted = existing;
        }
    }
    // The arpeggio comes with a copy that stays an event of its own (one merged away would take
    // its arpeggio, and the association, with it).
    if (m_arpeggio && pasted != existing) m_arpeggio->PasteInto(*pasted, transaction, associations);
    // Entered once the event that holds the copy is known, so no entry names a deleted event.
    if (associations) associations->Add(GetId(), pasted);
    return pasted;
}

void CVerticalEventChunk::PasteVoice(const CDurationChunk& voice, CVerticalEventChunk& target, int slot, COperationTransaction* transaction,
                                     CPasteAssociationsMap* associations, DWORD) const
{
    // Each kind of entry pastes itself: rests, stems with their notes.
    voice.PasteInto(&target, slot, transaction, associations);
}

void CVerticalEventChunk::FixPermanentVoices(COperationTransaction* transaction, int voice)
{
    // Recorded with a history (a beamed entry's beam follows its permanent voice).
    if (voice < 0 || voice >= kVoices) return;
    std::array<CDurationChunk*, kVoices> entries{};
    for (int i = 0; i < kVoices; ++i) entries[static_cast<size_t>(i)] = GetVoiceEntry(i);
    for (int i = 0; i < kVoices; ++i) {
        CDurationChunk* entry = entries[static_cast<size_t>(i)];
        if (!entry) continue;
        if (i == voice) entry->ChangePermanentVoice(transaction, voice);
        else if (entry->GetPermanentVoice() >= 0 && entry->GetPermanentVoice() != i) entry->ChangePermanentVoice(transaction, -1);
    }
}

void CVerticalEventChunk::SwapSelectedVoicePlacement(COperationTransaction* transaction)
{
    std::array<CDurationChunk*, 2> picked{};
    size_t found = 0;
    for (const auto& v : m_voices)
        if (v && v->IsSelected() && found < picked.size()) picked[found++] = v.get();
    if (found < picked.size()) return;
    CDurationChunk& first = *picked[0];
    CDurationChunk& second = *picked[1];
    const int a = first.GetVoiceOrder();
    const int b = second.GetVoiceOrder();
    // Each change of a voice order places the event's voices again.
    if (a == b) {
        if (first.GetXOffset() <= second.GetXOffset()) ChangeVoiceOrder(transaction, first, a + kVoiceOrderStep);
        else ChangeVoiceOrder(transaction, second, b + kVoiceOrderStep);
    } else {
        ChangeVoiceOrder(transaction, first, b);
        ChangeVoiceOrder(transaction, second, a);
    }
}

bool CVerticalEventChunk::PutDurationChunk(CDurationChunk* entry, int slot, int otherSlot)
{
    if (!entry || slot < 0 || slot >= kVoices || otherSlot < 0 || otherSlot >= kVoices) return false;
    int from = -1;
    for (int i = 0; i < kVoices && from < 0; ++i)
        if (m_voices[static_cast<size_t>(i)].get() == entry) from = i;
    if (from < 0) return false;
    if (from == slot) return true;
    const auto at = [this](int i) -> std::unique_ptr<CDurationChunk>& { return m_voices[static_cast<size_t>(i)]; };
    // The occupant may only go where the entry was or into an empty slot: no entry is lost.
    if (at(slot) && otherSlot != from && at(otherSlot)) return false;
    std::unique_ptr<CDurationChunk> moving = std::move(at(from));
    std::unique_ptr<CDurationChunk> occupant = std::move(at(slot));
    if (occupant) {
        at(otherSlot) = std::move(occupant);
        at(otherSlot)->SetVoiceIndex(otherSlot);
    }
    at(slot) = std::move(moving);
    at(slot)->SetVoiceIndex(slot);
    RecalcBarTimes(*this);
    return true;
}

void CVerticalEventChunk::MarkVoices(const std::vector<CDurationChunk*>& voices, bool clearOthers)
{
    for (const auto& v : m_voices) {
        if (!v) continue;
        if (std::find(voices.begin(), voices.end(), v.get()) != voices.end()) v->SetMarked(TRUE);
        else if (clearOthers) v->SetMarked(FALSE);
    }
    m_marked = 1;
}

void CVerticalEventChunk::ChangeVelocity(COperationTransaction* transaction, int velocity)
{
    for (const auto& v : m_voices) {
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) stem->GetNote(n)->ChangeVelocity(transaction, velocity);
    }
}

void CVerticalEventChunk::RefreshKeys()
{
    for (const auto& v : m_voices) {
        if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(v.get())) tab->RefreshKeys();
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) stem->GetNote(n)->RefreshKey();
    }
}

void CVerticalEventChunk::ClearSelectedArticulations(COperationTransaction* transaction)
{
    // Each selected stem takes the default articulations, and its slurs are deleted.
    std::vector<CStemChunk*> stems;
    for (const auto& v : m_voices)
        if (IsStem(v.get()) && v->IsSelected()) stems.push_back(static_cast<CStemChunk*>(v.get()));
    for (CStemChunk* stem : stems) {
        tagStemArticulation defaults;
        defaults.SetDefaults();
        if (!(stem->GetArticulation() == defaults)) stem->ChangeArticulation(transaction, defaults);
        // A slur that goes leaves the stem's list; one that stays ends the walk.
        while (stem->GetSlurCount() > 0) {
            const int before = stem->GetSlurCount();
            if (!stem->GetSlur(0)->Delete(transaction, 0) || stem->GetSlurCount() >= before) break;
        }
    }
}

void CVerticalEventChunk::MoveSelectedVoices(COperationTransaction* transaction, int steps, int staves)
{
    // Over a copy: a move may change the slots.
    std::vector<CDurationChunk*> selected;
    for (const auto& v : m_voices)
        if (v && v->IsSelected()) selected.push_back(v.get());
    for (CDurationChunk* entry : selected) entry->MoveVertically(transaction, steps, staves);
}

void CVerticalEventChunk::ToggleSelectedStemParam(COperationTransaction* transaction)
{
    for (const auto& v : m_voices)
        if (IsStem(v.get()) && v->IsSelected()) static_cast<CStemChunk*>(v.get())->ToggleHalfBeamDirection(transaction);
}

void CVerticalEventChunk::RearrangeNotes()
{
    for (const auto& v : m_voices)
        if (IsStem(v.get())) static_cast<CStemChunk*>(v.get())->RearrangeNoteHeads();
}

// ---------------------------------------------------------------------------------------------
// Tablature conversion

void CVerticalEventChunk::CollectChordKeys(CChordKeyMap& keys) const
{
    for (const auto& v : m_voices) {
        if (!v) continue;
        std::vector<int>& list = keys[v.get()];
        if (v->GetTag() == TAG_STEM) static_cast<const CStemChunk*>(v.get())->CollectKeys(list);
        else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(v.get()))
            for (int n = 0; n < tab->GetNoteCount(); ++n) list.push_back(tab->GetNote(n)->GetMidiKey());
    }
}

void CVerticalEventChunk::ConvertForTablature(COperationTransaction* transaction, bool toTablature, const CChordKeyMap* known)
{
    const CMeasure* measure = GetMeasure();
    const int strings = measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : 0;
    bool converted = false;
    for (int slot = 0; slot < 2; ++slot) {
        CDurationChunk* entry = GetVoiceEntry(slot);
        if (!entry || entry->GetTag() != (toTablature ? TAG_STEM : TAG_TSTM)) continue;
        // The keys sounded, kind and dots are taken before the old entry goes.
        std::vector<int> keys;
        if (const auto it = known ? known->find(entry) : CChordKeyMap::const_iterator(); known && it != known->end()) {
            keys = it->second;
        } else {
            CChordKeyMap own;
            CollectChordKeys(own);
            keys = own[entry];
        }
        const int kind = entry->GetKind();
        const int dots = entry->GetDots();
        // The chord's beam takes the new chord: known by id, as the old chord's deletion may
        // take a beam it was the last member of.
        const CBeamChunkData* oldBeam = nullptr;
        if (entry->GetTag() == TAG_STEM) oldBeam = static_cast<const CStemChunk*>(entry)->GetBeam();
        else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(entry)) oldBeam = tab->GetBeam();
        const DWORD beamId = oldBeam ? oldBeam->GetId() : 0;
        CStaff* staff = measure ? measure->GetStaff() : nullptr;
        const auto joinBeam = [&](CDurationChunk* made) -> CBeamChunkData* {
            auto* beam = beamId && staff ? dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(beamId)) : nullptr;
            if (beam && made) beam->AssociateMember(transaction, made);
            return beam;
        };
        if (!entry->Delete(transaction) || GetVoiceEntry(slot)) continue;
        if (toTablature) {
            CTabulatureStemChunk* stem = CTabulatureStemChunk::CreateTabStem(transaction, this, slot, kind);
            if (!stem) continue;
            stem->SetDots(transaction, dots, false);
            joinBeam(stem);
            const long long lowest = measure ? measure->GetTabPitch(0, 0) : 0;
            const long long highest = measure && strings > 0 ? static_cast<long long>(measure->GetTabPitch(strings - 1, 0)) + 24 : -1;
            int made = 0;
            for (int key : keys) {
                // A key no string plays at a fret of 0..24 has no place on the staff (a fret is
                // never negative).
                if (made >= strings || key < lowest || key > highest) continue;
                if (CTabulatureNoteChunk* note = CTabulatureStemChunk::CreateTabNote(transaction, stem, 0)) {
                    note->SetKey(key, transaction);
                    ++made;
                }
            }
            converted = true;
        } else {
            CStemChunk* stem = CStemChunk::GetOrCreateVoiceStem(transaction, this, slot, kind);
            if (!stem) continue;
            stem->SetDots(transaction, dots, false);
            for (int key : keys)
                if (CNoteChunk* note = CNoteChunk::CreateInStem(transaction, stem, 0x88000)) note->SetKey(key, transaction);
            if (slot == 1) stem->ChangeStemHeight(transaction, -stem->GetStemHeight());
            if (CBeamChunkData* beam = joinBeam(stem)) beam->ResetPitches(transaction);
        }
    }
    if (toTablature) {
        // A tablature staff has two voices.
        for (int slot = 2; slot < kVoices; ++slot)
            if (CDurationChunk* entry = GetVoiceEntry(slot)) entry->Delete(transaction);
        if (converted) AssignTabStrings(transaction);
    }
}
