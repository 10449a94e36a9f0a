/*
 * Holds the editing, storage and linking behaviour of barlines and of the jump symbols they own.
 * Plain setters change fields at once, while the Change methods take a transaction and either add
 * an undo operation or, without a history, edit directly. For endings, both routes finish with the
 * same rule, which derives the barline kind from the ending mask and end flag. On loading, Read
 * puts the ids of bars, part and jumps into link lists; ResolveLink then replaces them with
 * pointers as candidate objects are offered, and takes ownership of the jumps. Writing goes the
 * other way, from live pointers back to ids.
 */
#include "score/elements/BarlineChunk.h"

#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/BarlineOperations.h"

#include <algorithm>

namespace {

// Tool ids.
constexpr UINT kToolBarline = 16456;
constexpr UINT kToolDoubleRepeat = 16461;
constexpr UINT kToolEndingStart = 16468;
constexpr UINT kToolEndingEnd = 16469;
constexpr UINT kToolToCoda = 16472;
constexpr UINT kToolDaCapo = 16559;
constexpr UINT kToolDalSegno = 16560;
constexpr UINT kToolSegno = 16467;

// Reads a one-byte field; any non-zero byte is true.
bool ReadFlag(CQsnReadStream& stream) { return stream.ReadByte() != 0; }

// A null transaction counts as one without a history, so edits that test only this accept null and
// change the object directly.
bool IsRecorded(const COperationTransaction* transaction) { return transaction && transaction->HasHistory(); }

// Direct ending edits call this to have the part's grid recount its measures; without a part or
// grid nothing happens.
void RenumberPart(const CBarlineChunk& barline)
{
    CPart* part = PartOfBarline(&barline);
    if (CSystemManager* grid = part ? part->GetGrid() : nullptr) grid->NumberMeasures();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Jumps

void CJumpChunk::SetKind(int kind) { m_kind = std::clamp(kind, 0, 255); }

// Gives 0 while the link lists are still empty, since the jump's constructor, unlike the
// barline's, does not call InitLinks. WriteBody falls back on this id when no barline pointer is
// set.
DWORD CJumpChunk::GetBarlineId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

JumpRole CJumpChunk::RoleOfKind(int kind)
{
    switch (kind) {
    case JUMP_DC_AL_CODA:
    case JUMP_DS_AL_CODA:
    case JUMP_DC_AL_FINE:
    case JUMP_DC_AL_SEGNO:
    case JUMP_DS_AL_FINE:
    case JUMP_DA_CAPO:
    case JUMP_DAL_SEGNO:
        return JumpRole::Instruction;
    case JUMP_FINE:
        return JumpRole::EndMark;
    case JUMP_TO_CODA:
        return JumpRole::ToCoda;
    case JUMP_REPEAT_LAST_MEASURE:
        return JumpRole::None;
    default:
        return JumpRole::Target;   // Segno, Coda, and any other value as Segno
    }
}

// Derived from the role, so a kind is classified in one place: Instruction, EndMark and ToCoda all
// become Text. An unlisted kind such as 40 has the role Target and is therefore a Sign.
JumpGroup CJumpChunk::GroupOfKind(int kind)
{
    switch (RoleOfKind(kind)) {
    case JumpRole::Target: return JumpGroup::Sign;
    case JumpRole::None: return JumpGroup::Both;
    default: return JumpGroup::Text;
    }
}

// A table is needed because tool ids do not follow the order of the kind codes: kind 2 gives
// 16464, but kind 3 gives 16463.
UINT CJumpChunk::ToolIdOfKind(int kind)
{
    switch (kind) {
    case JUMP_DC_AL_CODA: return 16462;
    case JUMP_DS_AL_CODA: return 16464;
    case JUMP_DC_AL_FINE: return 16463;
    case JUMP_DC_AL_SEGNO: return 16465;
    case JUMP_FINE: return 16466;
    case JUMP_DS_AL_FINE: return 16470;
    case JUMP_CODA: return 16471;
    case JUMP_TO_CODA: return 16472;
    case JUMP_REPEAT_LAST_MEASURE: return 16473;
    case JUMP_DA_CAPO: return 16559;
    case JUMP_DAL_SEGNO: return 16560;
    default: return kToolSegno;
    }
}

bool CJumpChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if (flags & TOOL_FLAG_PALETTE) {
        // The gap at 16468 and 16469 belongs to the two ending tools, which the barline's own
        // MatchesTool answers.
        if (toolId == 0 || (toolId >= 16462 && toolId <= 16467) || (toolId >= 16470 && toolId <= kToolToCoda) ||
            toolId == kToolDaCapo || toolId == kToolDalSegno)
            return true;
    }
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

void CJumpChunk::InitLinks()
{
    CChunk::InitLinks();
    LinkedIds()[0].resize(1);
}

// Read takes these fields back in the same order and widths, so a change on one side needs the
// same change on the other.
void CJumpChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(static_cast<DWORD>(m_kind), 1);
    stream.Write(m_barline ? m_barline->GetId() : GetBarlineId(), 4);
    stream.Write(static_cast<DWORD>(m_xOffset), 4);
    stream.Write(m_placement, 4);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CJumpChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    InitLinks();
    m_kind = stream.ReadByte();
    LinkedIds()[0][0] = stream.ReadDword();
    m_xOffset = static_cast<int>(stream.ReadDword());
    m_placement = stream.ReadDword();
    SetHidden(ReadFlag(stream));
}

void CJumpChunk::ResolveLink(CLinkCandidate& candidate)
{
    // The barline that takes the jump sets itself as the owner; the record's id only fills in.
    if (!m_barline && candidate->GetTag() == TAG_BRLN && candidate->GetId() == GetBarlineId())
        m_barline = dynamic_cast<CBarlineChunk*>(candidate.Get());
}

// ---------------------------------------------------------------------------------------------
// Barlines

void CJumpChunk::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (!IsRecorded(transaction)) {
        SetHidden(hidden);
        return;
    }
    transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
    transaction->Add(std::make_unique<COpHideJumpSymbol>(this, hidden));
    transaction->End();
}

// Unlike ChangeHidden this opens no step of its own; the operation joins whatever step the caller
// has opened, as in Delete.
void CJumpChunk::ChangePlacement(COperationTransaction* transaction, DWORD placement, int xOffset)
{
    if (!IsRecorded(transaction)) {
        m_placement = placement;
        m_xOffset = xOffset;
        return;
    }
    transaction->Add(std::make_unique<COpJumpSymbolPos>(this, placement, xOffset));
}

CJumpChunk* CJumpChunk::CopyToBarline(CBarlineChunk* target, COperationTransaction* transaction)
{
    if (!target || !transaction) return nullptr;
    // The new id comes from the transaction in both branches, which is why a null transaction is
    // refused here although other edits accept it.
    const DWORD id = transaction->NewObjectId();
    if (!IsRecorded(transaction)) {
        auto copy = std::make_unique<CJumpChunk>(id, m_kind);
        copy->SetHidden(IsHidden());
        return target->AddJump(std::move(copy));
    }
    transaction->Begin(IDS_INSERT_JUMP_SYMBOL);
    CJumpChunk* copy = nullptr;
    if (transaction->Add(std::make_unique<COpJumpSymbolIns>(target, id, m_kind))) {
        // Adding the operation has created the jump on the target, so it is found again by the id
        // chosen above. If the operation is refused, copy stays null and the step is still closed.
        copy = target->FindJumpById(id);
        if (copy) copy->ChangeHidden(transaction, IsHidden());
    }
    transaction->End();
    return copy;
}

bool CJumpChunk::Delete(COperationTransaction* transaction)
{
    if (!IsRecorded(transaction)) {
        if (!m_barline) return false;
        // RemoveJump gives null when the barline does not hold this jump, and the answer is then
        // false. Otherwise the local pointer is the last owner, so no member may be touched from
        // here on.
        std::unique_ptr<CJumpChunk> owned = m_barline->RemoveJump(this);
        return owned != nullptr;   // destroyed here
    }
    transaction->Begin(IDS_DELETE_JUMP_SYMBOL);
    ChangePlacement(transaction, m_placement, m_xOffset);
    ChangeHidden(transaction, false);
    const bool deleted = transaction->Add(std::make_unique<COpJumpSymbolDel>(this));
    transaction->End();
    return deleted;
}

CBarlineChunk::CBarlineChunk(DWORD id, CPart* part, int kind) : CChunk(TAG_BRLN, id), m_part(part), m_kind(kind)
{
    // Inside a constructor this virtual call runs the barline's own InitLinks, so the id slots
    // exist even for a barline that is never read from a stream.
    InitLinks();
}

CBarlineChunk::~CBarlineChunk() = default;

int CBarlineChunk::GetParam(int n) const
{
    switch (n) {
    case PARAM_KIND: return m_kind;
    case PARAM_HIDDEN: return IsHidden() ? 1 : 0;
    case PARAM_LAYOUT_BREAK: return m_layoutBreak;
    case PARAM_REPEAT_COUNT: return m_repeatCount;
    default: return 0;
    }
}

// The kind is stored unchecked, but the layout break and repeat count are clamped: a count of 1
// becomes 2 and 12 becomes 8. Read passes both of those through here, so bytes outside the range
// are pulled in on loading too.
void CBarlineChunk::SetParam(int n, int value)
{
    switch (n) {
    case PARAM_KIND: m_kind = value; break;
    case PARAM_HIDDEN: SetHidden(value != 0); break;
    case PARAM_LAYOUT_BREAK: m_layoutBreak = std::clamp(value, 0, 2); break;
    case PARAM_REPEAT_COUNT: m_repeatCount = std::clamp(value, kMinRepeatCount, kMaxRepeatCount); break;
    default: break;
    }
}

void CBarlineChunk::SetEndingMask(DWORD mask)
{
    m_endingMask = mask;
    UpdateKindFromEnding();
}

void CBarlineChunk::SetEndingEnd(bool flag)
{
    m_endingEnd = flag;
    UpdateKindFromEnding();
}

// A non-zero mask decides the kind outright, replacing whatever was there: mask 1 gives a right
// repeat with the end flag and a single barline without it. With mask 0, the end flag turns only a
// single or double barline into an ending barline, so repeats keep their kind. With neither set,
// the kind stays as it is.
void CBarlineChunk::UpdateKindFromEnding()
{
    if (m_endingMask != 0)
        SetParam(PARAM_KIND, m_endingEnd ? BARLINE_RIGHT_REPEAT : BARLINE_SINGLE);
    else if (m_endingEnd && (m_kind == BARLINE_SINGLE || m_kind == BARLINE_DOUBLE))
        SetParam(PARAM_KIND, BARLINE_ENDING);
}

bool CBarlineChunk::ChangeParam(COperationTransaction* transaction, int n, int value)
{
    if (!IsRecorded(transaction)) return SetBarlineParam(this, n, value);
    return transaction->Add(std::make_unique<COpBarlineParam>(this, n, value));
}

void CBarlineChunk::ChangeEndingMask(COperationTransaction* transaction, DWORD mask)
{
    if (IsRecorded(transaction)) {
        transaction->Add(std::make_unique<COpBarlineAltRepeatNum>(this, mask));
    } else {
        m_endingMask = mask;
        RenumberPart(*this);
    }
    // Comes last because the derivation reads the stored mask, not the argument.
    UpdateKindFromEnding(transaction);
}

void CBarlineChunk::ChangeEndingEnd(COperationTransaction* transaction, bool flag)
{
    if (IsRecorded(transaction)) {
        transaction->Add(std::make_unique<COpBarlineAltRepeatEnd>(this, flag));
    } else {
        m_endingEnd = flag;
        RenumberPart(*this);
    }
    UpdateKindFromEnding(transaction);
}

// Applies the same rule as the overload without a transaction, so the two must be changed
// together. Here the kind goes through ChangeParam and, with a history, becomes an operation
// separate from the mask or flag.
void CBarlineChunk::UpdateKindFromEnding(COperationTransaction* transaction)
{
    if (m_endingMask != 0)
        ChangeParam(transaction, PARAM_KIND, m_endingEnd ? BARLINE_RIGHT_REPEAT : BARLINE_SINGLE);
    else if (m_endingEnd && (m_kind == BARLINE_SINGLE || m_kind == BARLINE_DOUBLE))
        ChangeParam(transaction, PARAM_KIND, BARLINE_ENDING);
}

void CBarlineChunk::AttachBar(CSystem* bar, bool asStart)
{
    if (!bar) return;
    bar->SetBarline(asStart, this);
    if (asStart)
        m_barAfter = bar;
    else
        m_barBefore = bar;
}

void CBarlineChunk::DetachBar(CSystem* bar)
{
    if (!bar) return;
    if (m_barAfter == bar) {
        m_barAfter = nullptr;
        // The bar may already have been given another start barline; its side is cleared only if
        // it still points here, so the newer link survives. The end side below works alike.
        if (bar->GetStartBarline() == this) bar->ClearBarline(true);
    }
    if (m_barBefore == bar) {
        m_barBefore = nullptr;
        if (bar->GetEndBarline() == this) bar->ClearBarline(false);
    }
}

int CBarlineChunk::ClampDragDelta(int dx) const
{
    if (!m_barBefore || !m_barAfter) return dx;
    // The widths are widened to 64 bits so that a very large dx cannot overflow the sums below.
    const long long right = m_barAfter->GetWidth();
    const long long left = m_barBefore->GetWidth();
    // With 100 to the right, a dx of 120 is cut to 99, leaving that bar a width of 1. With 80 to
    // the left, a dx of -90 becomes -79, again leaving 1.
    if (right - dx <= 0) return static_cast<int>(right - 1);
    if (left + dx <= 0) return static_cast<int>(1 - left);
    return dx;
}

// The clamp runs first, in every mode, and its result is what the caller gets back. With widths
// 100 and 80 and dx 30, mode 4 gives 130 and 50, keeping the total of 180; mode 3 changes only the
// second to 50.
int CBarlineChunk::ResizeBarsByDrag(int mode, int dx)
{
    dx = ClampDragDelta(dx);
    if (mode == 4 && m_barBefore) m_barBefore->SetWidth(m_barBefore->GetWidth() + dx);
    if ((mode == 3 || mode == 4) && m_barAfter) m_barAfter->SetWidth(m_barAfter->GetWidth() - dx);
    return dx;
}

CJumpChunk* CBarlineChunk::AddJump(std::unique_ptr<CJumpChunk> jump)
{
    if (!jump) return nullptr;
    // The back pointer must match the owner, because the jump's Delete and WriteBody go through
    // it.
    jump->SetBarline(this);
    m_jumps.push_back(std::move(jump));
    return m_jumps.back().get();
}

std::unique_ptr<CJumpChunk> CBarlineChunk::RemoveJump(CJumpChunk* jump)
{
    const auto it = std::find_if(m_jumps.begin(), m_jumps.end(), [jump](const auto& j) { return j.get() == jump; });
    if (it == m_jumps.end()) return nullptr;
    // Ownership is moved out before the erase, which would otherwise destroy the jump the caller
    // is to receive.
    std::unique_ptr<CJumpChunk> removed = std::move(*it);
    m_jumps.erase(it);
    removed->SetBarline(nullptr);
    return removed;
}

CJumpChunk* CBarlineChunk::FindJumpById(DWORD id) const
{
    for (const auto& j : m_jumps)
        if (j->GetId() == id) return j.get();
    return nullptr;
}

bool CBarlineChunk::HasJump(int kind) const
{
    return std::any_of(m_jumps.begin(), m_jumps.end(), [kind](const auto& j) { return j->GetKind() == kind; });
}

CJumpChunk* CBarlineChunk::GetJump(int i) const
{
    return i >= 0 && i < GetJumpCount() ? m_jumps[static_cast<size_t>(i)].get() : nullptr;
}

void CBarlineChunk::UnhighlightWithJumps()
{
    Unhighlight();
    for (const auto& j : m_jumps) j->Unhighlight();
}

DWORD CBarlineChunk::GetBarBeforeId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && ids[0].size() > 0 ? ids[0][0] : 0;
}

DWORD CBarlineChunk::GetBarAfterId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && ids[0].size() > 1 ? ids[0][1] : 0;
}

UINT CBarlineChunk::GetToolId() const
{
    // Tool ids run in step with kinds 1 to 6: a double barline (2) gives 16457 and a double repeat
    // (6) gives 16461. The two line-end variants of the left repeat, 7 and 8, have no tool of
    // their own and answer as kind 4, 16459.
    if (m_kind >= BARLINE_DOUBLE && m_kind <= BARLINE_DOUBLE_REPEAT) return kToolBarline + static_cast<UINT>(m_kind - 1);
    if (m_kind == BARLINE_LEFT_REPEAT_DOUBLE_END || m_kind == BARLINE_LEFT_REPEAT_ENDING_END)
        return kToolBarline + BARLINE_LEFT_REPEAT - 1;
    return kToolBarline;
}

bool CBarlineChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if (flags & TOOL_FLAG_PALETTE) {
        // For the palette's kind tools this answer is final: a barline at either end of the part,
        // with a bar on one side only, does not match, whatever the later flag tests would say.
        if (toolId == 0 || (toolId >= kToolBarline && toolId <= kToolDoubleRepeat)) return m_barBefore && m_barAfter;
        if (toolId == kToolEndingStart) return m_endingMask != 0;
        if (toolId == kToolEndingEnd) return m_endingEnd;
    }
    if (flags & TOOL_FLAG_TOOL) {
        if ((toolId >= kToolBarline && toolId <= kToolToCoda) || toolId == kToolDaCapo || toolId == kToolDalSegno) return true;
    }
    if (flags & (0x1000 | 0x2000 | TOOL_FLAG_ANY)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

// Group 0 holds the bar before and the bar after, group 1 the part. Group 2, the jump ids, gets no
// fixed size because ReadIdList fills it.
void CBarlineChunk::InitLinks()
{
    CChunk::InitLinks();
    LinkedIds()[0].resize(2);
    LinkedIds()[1].resize(1);
}

void CBarlineChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(static_cast<DWORD>(m_kind), 4);
    stream.Write(m_barBefore ? m_barBefore->GetId() : 0, 4);
    stream.Write(m_barAfter ? m_barAfter->GetId() : 0, 4);
    stream.Write(m_part ? m_part->GetId() : 0, 4);
    std::vector<DWORD> jumpIds;
    for (const auto& j : m_jumps) jumpIds.push_back(j->GetId());
    stream.WriteIdList(jumpIds);
    stream.Write(m_endingMask, 4);
    stream.Write(m_endingEnd ? 1 : 0, 1);
    stream.Write(static_cast<DWORD>(m_repeatCount), 1);
    stream.Write(static_cast<DWORD>(m_layoutBreak), 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CBarlineChunk::WriteChildren(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& j : m_jumps)
        if (!markedOnly || j->IsMarked()) j->Write(stream, markedOnly);
}

void CBarlineChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    // The slots must have their size before the ids are stored into them by index.
    InitLinks();
    m_kind = static_cast<int>(stream.ReadDword());
    LinkedIds()[0][0] = stream.ReadDword();
    LinkedIds()[0][1] = stream.ReadDword();
    LinkedIds()[1][0] = stream.ReadDword();
    stream.ReadIdList(LinkedIds()[2]);
    m_endingMask = stream.ReadDword();
    m_endingEnd = ReadFlag(stream);
    // Files before version 518 have no repeat count and keep the default.
    if (stream.GetVersion() >= 518) SetParam(PARAM_REPEAT_COUNT, stream.ReadByte());
    SetParam(PARAM_LAYOUT_BREAK, stream.ReadByte());
    SetHidden(ReadFlag(stream));
}

// Called with one candidate at a time, so jumps are appended in the order they are offered. TakeAs
// hands over ownership of a jump, whereas the part and bars are only pointed to.
void CBarlineChunk::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    if (tag == TAG_PART && HasLinkedId(1, id)) {
        m_part = dynamic_cast<CPart*>(candidate.Get());
    } else if (tag == TAG_REPE && HasLinkedId(2, id)) {
        if (auto jump = candidate.TakeAs<CJumpChunk>()) AddJump(std::move(jump));
    } else if (tag == TAG_SYST) {
        // Only pointers: the grid checks them against its bar order once the part is linked.
        auto* bar = dynamic_cast<CSystem*>(candidate.Get());
        if (id == GetBarBeforeId()) m_barBefore = bar;
        if (id == GetBarAfterId()) m_barAfter = bar;
    }
}

void CBarlineChunk::CollectObjects(CScoreObjectList& list)
{
    for (const auto& j : m_jumps) j->CollectObjects(list);
    list.push_back(this);
}
