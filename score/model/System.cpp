/*
 * Keeps one bar's column of measures in step with the barlines, time signature and grid around it.
 * Loading runs in two stages: Read fills the linked-id table and makes empty slots, then
 * ResolveLink matches each offered object against those ids. Edits of the width, the layout
 * parameters and the multi-rest count go through an undo operation when the transaction keeps a
 * history, and otherwise write the value directly. The measures are owned here, while the barlines
 * and the signature in force are plain pointers; ownership of those two is held only between link
 * resolution and their adoption by the grid.
 */
#include "score/model/System.h"

#include "render/layout/BarLayout.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/MidiGridPartner.h"
#include "score/model/Part.h"
#include "score/model/SystemManager.h"
#include "score/model/SystemOperations.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/SystemOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

CSystem::CSystem(DWORD id, int measureCount, CSystemManager* grid, int index)
    : CScoreObject(TAG_SYST, id), m_index(index), m_grid(grid)
{
    // The table needs its fixed entries from the start, because GetTimeSignatureId and Save index
    // them without a size check.
    PrepareLinkTable();
    ResizeMeasureSlots(measureCount);
}

CSystem::~CSystem()
{
    m_measures.clear();
    // The signature keeps a list of the bars that use it, so it has to be told before this bar is
    // gone.
    if (m_timeSignature) m_timeSignature->ForgetSystem(this);
    m_timeSignature = nullptr;
}

CPart* CSystem::GetPart() const { return m_grid ? m_grid->GetPart() : nullptr; }

IPropertiesOwner* CSystem::GetDocProperties() const
{
    const CPart* part = GetPart();
    return part ? part->GetDocProperties() : nullptr;
}

bool CSystem::HasWholeMeasureSelected() const
{
    for (int slot = 0; slot < GetMeasureCount(); ++slot)
        if (const CMeasure* measure = GetMeasure(slot); measure && measure->IsWholeSelected()) return true;
    return false;
}

CSystem* CSystem::GetNextSystem() const
{
    // An end barline decides alone: when it has no bar after it the answer is null, and the grid
    // is not asked.
    if (m_endBarline) return m_endBarline->GetBarAfter();
    return m_grid ? m_grid->GetSystem(m_index + 1) : nullptr;
}

CSystem* CSystem::GetPrevSystem() const
{
    if (m_startBarline) return m_startBarline->GetBarBefore();
    return m_grid && m_index > 0 ? m_grid->GetSystem(m_index - 1) : nullptr;
}

void CSystem::SetBarline(bool atStart, CBarlineChunk* barline)
{
    CBarlineChunk*& side = atStart ? m_startBarline : m_endBarline;
    if (side == barline) return;
    CBarlineChunk* old = side;
    // Stored before the old barline is changed, so whatever the calls below reach already sees the
    // new barline here.
    side = barline;
    // The replaced barline forgets this bar on that side.
    if (old) {
        // The old barline may already be attached to another bar on this side; only a link that
        // still names this bar is cleared.
        if (atStart && old->GetBarAfter() == this) old->SetBarAfter(nullptr);
        if (!atStart && old->GetBarBefore() == this) old->SetBarBefore(nullptr);
    }
}

int CSystem::GetStartNumber() const { return m_startBarline ? m_startBarline->GetBarNumber() : 0; }

bool CSystem::HasLineBreakBefore() const { return m_startBarline && m_startBarline->GetLayoutBreak() == 1; }

bool CSystem::IsKeptWithPrevious() const { return m_startBarline && m_startBarline->GetLayoutBreak() == 2; }

int CSystem::GetJoinedWidth() const
{
    // Iterative, and bounded by the grid's bar count, so a damaged chain cannot loop.
    long long width = m_width;
    const CSystem* bar = this;
    const int limit = m_grid ? m_grid->GetSystemCount() : 1;
    // Widths 100, 80 and 60 with break 2 after the first two bars and none after the third give
    // 240. Without a grid the limit is 1, so at most one following bar is added. The sum is kept
    // in 64 bits and capped on return.
    for (int steps = 0; steps < limit && bar->m_endBarline && bar->m_endBarline->GetLayoutBreak() == 2; ++steps) {
        bar = bar->m_endBarline->GetBarAfter();
        if (!bar) break;
        width += bar->m_width;
    }
    return static_cast<int>(std::min<long long>(width, std::numeric_limits<int>::max()));
}

void CSystem::SetWidth(int width)
{
    m_width = std::max(width, 1);
    // An earlier justification is lost here; SetJustifiedScale has to run again after a width
    // change.
    m_justifiedWidth = m_width;
}

void CSystem::ChangeWidth(COperationTransaction& transaction, int width)
{
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpSystemResize>(this, width));
    else SetWidth(width);
}

void CSystem::ChangeFavSysParam(COperationTransaction* transaction, int n, int value)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpSystemFavSysParam>(this, n, value));
    else SetFavSysParam(n, value);
}

void CSystem::CopyParamsTo(CSystem& other, COperationTransaction* transaction, bool withVisibility, bool sizesOnly) const
{
    const int slots = std::min(GetMeasureCount(), other.GetMeasureCount());
    for (int slot = 0; slot < slots; ++slot) {
        const CMeasure* from = GetMeasure(slot);
        CMeasure* to = other.GetMeasure(slot);
        if (from && to) from->CopyParamsTo(*to, transaction, withVisibility, sizesOnly);
    }
    // Parameter 5, the time-signature lock, is not copied, so the other bar keeps its own.
    for (int n = 0; n <= 3; ++n) other.ChangeFavSysParam(transaction, n, GetFavSysParam(n));
    if (!withVisibility) other.ChangeFavSysParam(transaction, 4, GetFavSysParam(4));
}

void CSystem::ArrangeEvents(COperationTransaction& transaction)
{
    // The layout arranges events in time columns, so the times are brought up to date before it is
    // built.
    RecalcTimes();
    CBarLayout layout(*this, transaction, true);
    layout.Run();
}

void CSystem::SetJustifiedScale(double factor)
{
    // The scale applies to the plain width, so repeated calls do not add up. The fraction is cut
    // toward zero: width 101 at factor 1.5 gives 151.5 and stores 151. The limits are applied
    // while the value is still a double, because casting one outside the int range is undefined.
    const double scaled = std::trunc(m_width * factor);
    m_justifiedWidth = static_cast<int>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int>::min()),
                                                   static_cast<double>(std::numeric_limits<int>::max())));
}

int CSystem::GetFavSysParam(int n) const
{
    switch (n) {
    case 0: return m_favSys0;
    case 1: return m_favSys1;
    case 2: return m_favSys2;
    case 3: return m_favSys3;
    case 4: return m_favSys4;
    case 5: return m_lockedToTimeSignature ? 1 : 0;
    default: return 0;
    }
}

void CSystem::SetFavSysParam(int n, int value)
{
    switch (n) {
    case 0: m_favSys0 = std::clamp(value, -32768, 32767); break;
    case 1: m_favSys1 = value; break;
    case 2: m_favSys2 = value; break;
    case 3: m_favSys3 = value; break;
    case 4: m_favSys4 = value; break;
    case 5: m_lockedToTimeSignature = value != 0; break;
    default: break;
    }
}

void CSystem::SetMultiRest(int count)
{
    // The count is stored before the grid renumbers and the MIDI side is told, so both find the
    // new value. The MIDI side hears of it only when the part has a grid partner and this bar is
    // itself linked.
    m_multiRest = count;
    if (m_grid) m_grid->NumberMeasures();
    if (IMidiGridPartner* midi = m_grid ? IMidiGridPartner::Of(m_grid->GetPart()) : nullptr; midi && GetMidiObject())
        midi->OnBarMeasureCountChanged(*this);
}

void CSystem::ChangeMultiRest(COperationTransaction& transaction, int count)
{
    constexpr UINT kStepMultiRest = 44088;
    transaction.Begin(kStepMultiRest);
    // The deletion lies inside the same step as the count, so the two are undone together. A count
    // of 0 skips it: taking the symbol away leaves the bar's events alone.
    if (count != 0)
        for (int s = 0; s < GetMeasureCount(); ++s)
            if (CMeasure* m = GetMeasure(s)) m->DeleteVerticalEvents(&transaction);
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpSystemSetMultiRest>(this, count));
    else SetMultiRest(count);
    transaction.End();
}

void CSystem::InsertBarRests(COperationTransaction& transaction)
{
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (CMeasure* m = GetMeasure(s)) m->AddWholeMeasureRest(&transaction);
}

void CSystem::ShowMainMeasures(COperationTransaction& transaction)
{
    for (int s = 0; s < GetMeasureCount(); ++s)
        if (CMeasure* m = GetMeasure(s); m && !m->IsOnOssiaStaff()) m->ChangeVisibility(transaction, true);
}

int CSystem::CountVerticalEvents() const
{
    int count = 0;
    for (int s = 0; s < GetMeasureCount(); ++s) {
        const CMeasure* m = GetMeasure(s);
        if (!m) continue;
        // Each chunk with the vertical-event tag adds one, whatever it holds; empty slots add
        // nothing.
        for (int c = 0; c < m->GetChunkCount(); ++c)
            if (m->GetChunk(c)->GetTag() == TAG_VERT) ++count;
    }
    return count;
}

CMeasure* CSystem::GetMeasure(int slot) const
{
    // An index outside the slots answers null just as an empty slot does, so callers may probe
    // freely but cannot tell the two cases apart.
    return slot >= 0 && slot < GetMeasureCount() ? m_measures[static_cast<size_t>(slot)].get() : nullptr;
}

DWORD CSystem::GetMeasureId(int slot) const
{
    if (const CMeasure* m = GetMeasure(slot)) return m->GetId();
    // The id list is separate from the slots and may be shorter, so its size is checked on its
    // own.
    const auto& ids = LinkedIds()[LINK_MEASURES];
    return slot >= 0 && static_cast<size_t>(slot) < ids.size() ? ids[static_cast<size_t>(slot)] : 0;
}

void CSystem::AddMeasureId(DWORD id)
{
    PrepareLinkTable();
    LinkedIds()[LINK_MEASURES].push_back(id);
    // The index describes the list as it was before the new id, so it is cleared.
    m_measureIndex.Clear();
    // The slots only grow here: 3 slots with 4 ids become 4, while 5 slots with 4 ids stay 5, so
    // no measure is destroyed.
    m_measures.resize(std::max(m_measures.size(), LinkedIds()[LINK_MEASURES].size()));
}

CMeasure* CSystem::SetMeasure(int slot, std::unique_ptr<CMeasure> measure)
{
    if (slot < 0) return nullptr;
    if (static_cast<size_t>(slot) >= m_measures.size()) m_measures.resize(static_cast<size_t>(slot) + 1);
    // The measure learns its bar before the move, after which the parameter is empty.
    if (measure) measure->SetSystem(this, measure->IsVisible());
    m_measures[static_cast<size_t>(slot)] = std::move(measure);
    return m_measures[static_cast<size_t>(slot)].get();
}

std::unique_ptr<CMeasure> CSystem::TakeMeasure(int slot)
{
    if (slot < 0 || slot >= GetMeasureCount()) return nullptr;
    // The other measures keep their staff index because the slot count does not change. The
    // measure handed out is not told that it left the bar.
    return std::move(m_measures[static_cast<size_t>(slot)]);
}

void CSystem::InsertMeasureSlot(int slot)
{
    // Inserting past the end of a vector is undefined, so with 3 slots an index of 9 becomes 3 and
    // appends.
    const int at = std::clamp(slot, 0, GetMeasureCount());
    m_measures.insert(m_measures.begin() + at, nullptr);
    auto ids = LinkedIds()[LINK_MEASURES];
    if (static_cast<size_t>(at) < ids.size()) ids.insert(ids.begin() + at, 0);
}

void CSystem::RemoveMeasureSlot(int slot)
{
    if (slot < 0 || slot >= GetMeasureCount()) return;
    // Held in a local so that the measure is destroyed on return, when the slots have already
    // closed up, and not in the middle of the erase.
    std::unique_ptr<CMeasure> doomed = std::move(m_measures[static_cast<size_t>(slot)]);
    m_measures.erase(m_measures.begin() + slot);
    auto ids = LinkedIds()[LINK_MEASURES];
    if (static_cast<size_t>(slot) < ids.size()) ids.erase(ids.begin() + slot);
}

void CSystem::ResizeMeasureSlots(int count) { m_measures.resize(static_cast<size_t>(std::max(count, 0))); }

int CSystem::IndexOfMeasure(const CMeasure* measure) const
{
    // Empty slots hold null too; without the test on the argument, a null measure would match the
    // first empty slot.
    for (size_t i = 0; i < m_measures.size(); ++i)
        if (measure && m_measures[i].get() == measure) return static_cast<int>(i);
    return -1;
}

CMeasure* CSystem::GetLowerMeasure(const CMeasure* measure, bool skip) const
{
    const int from = IndexOfMeasure(measure);
    // A measure of another bar gives -1, which would otherwise start the search at slot 0.
    if (from < 0) return nullptr;
    for (int i = from + 1; i < GetMeasureCount(); ++i) {
        CMeasure* m = GetMeasure(i);
        // Without skip the adjacent slot is the answer even when it is empty, so null does not
        // prove that the last staff was reached.
        if (!skip || (m && m->IsShownInLine())) return m;
    }
    return nullptr;
}

CMeasure* CSystem::GetUpperMeasure(const CMeasure* measure, bool skip) const
{
    // No separate check is needed for a measure of another bar: -1 makes the loop start at -2, and
    // it does not run.
    for (int i = IndexOfMeasure(measure) - 1; i >= 0; --i) {
        CMeasure* m = GetMeasure(i);
        if (!skip || (m && m->IsShownInLine())) return m;
    }
    return nullptr;
}

DWORD CSystem::GetTimeSignatureId() const
{
    return m_timeSignature ? m_timeSignature->GetId() : LinkedIds()[LINK_TIME_SIGNATURE][0];
}

void CSystem::SetTimeSignature(CTimeSignatureChunk* signature)
{
    if (signature == m_timeSignature) return;
    CTimeSignatureChunk* old = m_timeSignature;
    // Cleared before the old signature is told, because its RemoveSystem calls back into this
    // method; that call then finds nothing left to undo. The old signature may be destroyed by the
    // removal, so it is not used afterwards.
    m_timeSignature = nullptr;
    if (old && signature) old->RemoveSystem(this, true);
    else if (old) old->ForgetSystem(this);
    m_timeSignature = signature;
}

void CSystem::DropTimeSignature(const CTimeSignatureChunk* signature)
{
    // The comparison protects a newer signature: a late call from one the bar has already left
    // changes nothing.
    if (m_timeSignature == signature) m_timeSignature = nullptr;
}

bool CSystem::HasOwnTimeSignature() const { return m_timeSignature && m_timeSignature->IsFirstSystem(this); }

int CSystem::GetTimeSignatureSpace(int unit) const { return HasOwnTimeSignature() ? 2 * unit : 0; }

CTimeSignatureChunk* CSystem::ChangeTimeSignature(COperationTransaction* transaction, int numerator, int denominator)
{
    if (!CTimeSignatureChunk::IsValidFraction(numerator, denominator)) {
        numerator = 4;
        denominator = 4;
    }
    // The stored values are compared, so that the common-time symbol and 4/4 stay different.
    if (m_timeSignature && m_timeSignature->GetNumerator() == numerator && m_timeSignature->GetDenominator() == denominator)
        return m_timeSignature;
    // Without a grid no signature can be inserted, so the bar keeps what it has, possibly null.
    if (!m_grid) return m_timeSignature;
    const bool history = transaction && transaction->HasHistory();
    if (history) transaction->Begin(IDS_UNDO_CHANGE_TIME_SIGNATURE);
    // A signature that begins earlier is shared with the bars before this one, and changing its
    // fraction would change their metre too. A new one is therefore inserted here first.
    if (!HasOwnTimeSignature())
        InsertTimeSignature(transaction, this, history ? transaction->NewObjectId() : m_grid->NewObjectId());
    // Ownership is tested again because the insertion may not have given this bar a signature of
    // its own.
    if (m_timeSignature && HasOwnTimeSignature()) m_timeSignature->ChangeFraction(transaction, numerator, denominator, true);
    if (history) transaction->End();
    return m_timeSignature;
}

void CSystem::SetTimeSignatureId(DWORD id)
{
    PrepareLinkTable();
    LinkedIds()[LINK_TIME_SIGNATURE][0] = id;
}

void CSystem::UnhighlightAll()
{
    Unhighlight();
    // Neighbouring bars share a barline, so each bar handles its end one and only the first bar
    // its start one as well. A walk over the bars then does not treat a shared barline twice.
    if (m_startBarline && m_index == 0) m_startBarline->UnhighlightWithJumps();
    if (m_endBarline) m_endBarline->UnhighlightWithJumps();
    if (m_timeSignature) m_timeSignature->Unhighlight();
}

void CSystem::PrepareLinkTable()
{
    auto& ids = LinkedIds();
    // May be called repeatedly: the table only grows, ids already in the fixed entries stay, new
    // entries start at 0, and the measure list is left as it is.
    if (ids.size() < 4) ids.resize(4);
    ids[LINK_PART].resize(1, 0);
    ids[LINK_BARLINES].resize(2, 0);
    ids[LINK_TIME_SIGNATURE].resize(1, 0);
}

void CSystem::Save(CQsnWriteStream& stream, bool markedOnly)
{
    // The fields must keep the order and widths that Read expects; a field added or resized here
    // has to change there too. Without a part the loaded part id is written back, whereas a
    // missing barline is written as 0.
    stream.BeginRecord(TAG_SYST, GetId());
    const CPart* part = GetPart();
    stream.Write(part ? part->GetId() : LinkedIds()[LINK_PART][0], 4);
    stream.Write(m_startBarline ? m_startBarline->GetId() : 0, 4);
    stream.Write(m_endBarline ? m_endBarline->GetId() : 0, 4);
    // Only a signature the bar holds is named: an id that named nothing is not written back.
    stream.Write(m_timeSignature ? m_timeSignature->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_multiRest), 4);
    std::vector<DWORD> measureIds;
    // An empty slot still contributes its listed id or 0, so positions in the list keep matching
    // the staves.
    for (int i = 0; i < GetMeasureCount(); ++i) measureIds.push_back(GetMeasureId(i));
    stream.WriteIdList(measureIds);
    stream.Write(static_cast<DWORD>(m_width), 4);
    stream.Write(static_cast<DWORD>(m_favSys0), 2);
    stream.Write(static_cast<DWORD>(m_favSys1), 4);
    stream.Write(static_cast<DWORD>(m_favSys2), 4);
    stream.Write(static_cast<DWORD>(m_favSys3), 4);
    stream.Write(static_cast<DWORD>(m_favSys4), 4);
    stream.Write(m_lockedToTimeSignature ? 1 : 0, 1);
    stream.EndRecord();
    for (const auto& m : m_measures)
        if (m) m->Save(stream, markedOnly);
    // Other bars name the shared signature only by id; its record comes from the bar where it
    // begins, so it is written once.
    if (HasOwnTimeSignature() && (!markedOnly || m_timeSignature->IsMarked())) m_timeSignature->Write(stream, markedOnly);
}

void CSystem::Read(CQsnReadStream& stream)
{
    PrepareLinkTable();
    auto& ids = LinkedIds();
    ids[LINK_PART][0] = stream.ReadDword();
    ids[LINK_BARLINES][0] = stream.ReadDword();
    ids[LINK_BARLINES][1] = stream.ReadDword();
    ids[LINK_TIME_SIGNATURE][0] = stream.ReadDword();
    m_multiRest = static_cast<int>(stream.ReadDword());
    stream.ReadIdList(ids[LINK_MEASURES]);
    m_measureIndex.Clear();
    // Link resolution looks up one slot per id, so a repeated id would leave another slot empty;
    // the fault is noted here, where the whole list is known.
    if (HasRepeatedId(ids[LINK_MEASURES])) m_loadFault = true;
    m_measures.clear();
    // One empty slot per listed id; ResolveLink fills each when its measure is offered.
    m_measures.resize(ids[LINK_MEASURES].size());
    m_width = static_cast<int>(stream.ReadDword());
    // The justified width is not part of the record, so it starts again from the plain width.
    m_justifiedWidth = m_width;
    // Read back as a signed word, so that 0xFFFB becomes -5 and not 65531.
    m_favSys0 = static_cast<int16_t>(stream.ReadWord());
    m_favSys1 = static_cast<int>(stream.ReadDword());
    m_favSys2 = static_cast<int>(stream.ReadDword());
    m_favSys3 = static_cast<int>(stream.ReadDword());
    m_favSys4 = static_cast<int>(stream.ReadDword());
    m_lockedToTimeSignature = stream.ReadByte() != 0;
}

// Receives one candidate at a time and compares its tag and id with the ids in the link table, so
// Read must have run first. A candidate that matches nothing is left untouched.
void CSystem::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    if (tag == TAG_BRLN) {
        const auto& barlines = LinkedIds()[LINK_BARLINES];
        if (id != barlines[0] && id != barlines[1]) return;
        // The plain pointer is fetched apart from ownership: the neighbouring bar may already hold
        // the barline, and this bar must point at it all the same.
        auto* barline = ExactCast<CBarlineChunk>(candidate.Get());
        if (!barline) return;
        // The first bar that names a barline holds it until the grid adopts it.
        if (auto taken = candidate.TakeAs<CBarlineChunk>()) m_loadedBarlines.push_back(std::move(taken));
        if (id == barlines[0]) m_startBarline = barline;
        if (id == barlines[1]) m_endBarline = barline;
    }
    // An id of 0 means that the bar names no signature, so it must not match a candidate.
    if (tag == TAG_TMSG && id != 0 && id == LinkedIds()[LINK_TIME_SIGNATURE][0]) {
        auto* signature = dynamic_cast<CTimeSignatureChunk*>(candidate.Get());
        if (!signature) return;
        // The first bar that names the signature holds it until the grid adopts it.
        if (!m_loadedTimeSignature) m_loadedTimeSignature = candidate.TakeAs<CTimeSignatureChunk>();
        // The signature enters the bar in its list and sets m_timeSignature through
        // SetTimeSignature, which is why the pointer is not assigned here.
        signature->AddSystem(this, false);
    }
    if (tag == TAG_MEAS) {
        const int found = m_measureIndex.Find(LinkedIds()[LINK_MEASURES], id);
        if (found < 0 || !ExactCast<CMeasure>(candidate.Get())) return;
        // A measure belongs to one bar, unlike barlines and signatures, which are shared. Failing
        // to take it is therefore a fault, and the slot stays empty.
        std::unique_ptr<CMeasure> measure = candidate.TakeAs<CMeasure>();
        if (!measure) {
            m_loadFault = true;   // another bar holds it
            return;
        }
        const size_t slot = static_cast<size_t>(found);
        if (slot >= m_measures.size()) m_measures.resize(slot + 1);
        m_measures[slot] = std::move(measure);
    }
    // The part id is not followed: the bar's grid is the one of the part whose list placed it.
}

void CSystem::SetMarked(BOOL flag)
{
    CScoreObject::SetMarked(flag);
    for (const auto& m : m_measures)
        if (m) m->SetMarked(flag);
    if (m_timeSignature) m_timeSignature->SetMarked(flag);
}

void CSystem::MarkSelected()
{
    // This comes first because it sets the flag from the bar's own selection; run later, it could
    // overwrite the marks raised below by measures or the signature.
    CScoreObject::MarkSelected();
    for (const auto& m : m_measures) {
        if (!m) continue;
        m->MarkSelected();
        // Marked content marks its bar as well; an unmarked measure does not lower the flag again.
        if (m->IsMarked()) m_marked = 1;
    }
    if (!m_timeSignature) return;
    m_timeSignature->MarkSelected();
    if (m_timeSignature->IsMarked()) m_marked = 1;
}

void CSystem::CollectObjects(CScoreObjectList& list)
{
    // Listed only by the bar where it begins, so a signature used by several bars appears once.
    if (HasOwnTimeSignature()) m_timeSignature->CollectObjects(list);
    for (const auto& m : m_measures) {
        if (!m) continue;
        // The contents go in ahead of the measure that holds them, as the measures go ahead of the
        // bar.
        m->CollectObjects(list);
        list.push_back(m.get());
    }
    CScoreObject::CollectObjects(list);
}
