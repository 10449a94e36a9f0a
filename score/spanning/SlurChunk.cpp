/*
 * Holds the shape, members and edits of slurs. Two anchors bound the record; CollectMembers walks
 * the staff between them and links the stems it finds, in walking order, both ways. The shape is
 * four points: two ends, and two handles stored relative to them. Each segment derives the same
 * whole curve from its own screen item, so Draw needs no data from its neighbours.
 * BuildItemLinkPoints offers the four points for dragging, and DragPoint turns a drag back into
 * point and anchor changes.
 */
#include "score/spanning/SlurChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ArcOperations.h"

#include <algorithm>
#include <tuple>

namespace {

// The staff-selector bits of a fine position word, and the own-staff mark.
constexpr int kSelectorBits = 0x2F000000;
// This mark lies inside kSelectorBits, so a height that carries it no longer counts as lacking a
// selector and is not shifted again on the next load.
constexpr int kOwnStaff = 0x8000000;

int DefaultExtension()
{
    const IPropertiesOwner* app = GetApplicationProperties();
    if (!app || !app->GetHiddenTree()) return CSlurChunkData::kDefaultExtension;
    const int value = app->GetHiddenInt(CSlurChunkData::kExtensionSetting);
    // A negative setting means the default; otherwise the low byte is used, so 300 gives 44. The
    // byte can carry the off switch as well as the value.
    return value < 0 ? CSlurChunkData::kDefaultExtension : value & 0xFF;
}

// Coordinates are added in 64 bits and cut back here, so extreme values stop at the int limits
// instead of wrapping.
int Clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

} // namespace

CSlurChunkData::CSlurChunkData(DWORD id) : CArcChunkData(kTag, id), m_extension(static_cast<BYTE>(DefaultExtension()))
{
    // Points 0 and 3 are the ends, with heights of their own. Points 1 and 2 are handles: their x
    // counts inwards from their end and their height is added to it, so equal numbers give a
    // symmetrical arc.
    SetPoint(0, 0, kDefaultEndPosition);
    SetPoint(1, kDefaultHandleX, kDefaultHandleY);
    SetPoint(2, kDefaultHandleX, kDefaultHandleY);
    SetPoint(3, 0, kDefaultEndPosition);
    // The MIDI partner (a note group that lengthens the notes under the slur) belongs to the MIDI
    // model; the score side keeps the members and the setting it reads.
}

// The stems hold links back to this record, which must be gone before it is.
CSlurChunkData::~CSlurChunkData() { ClearMembers(); }

void CSlurChunkData::Read(CQsnReadStream& stream)
{
    CArcChunkData::Read(stream);
    // An end without a staff selector is on the own staff.
    for (int index : {0, 3}) {
        const POINT p = GetPoint(index);
        if ((p.y & kSelectorBits) == 0) SetPoint(index, p.x, Clamped(static_cast<long long>(p.y) + kOwnStaff));
    }
    // The signed cast matters: voice -1, meaning all voices, is written as the byte 0xFF and has
    // to come back as -1, not 255.
    SetVoice(static_cast<int8_t>(stream.ReadByte()));
    m_extension = stream.ReadByte();
    m_reserved = stream.ReadByte() != 0 ? 1 : 0;
}

void CSlurChunkData::WriteBody(CQsnWriteStream& stream)
{
    CArcChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_voice) & 0xFF, 1);
    stream.Write(m_extension, 1);
    stream.Write(m_reserved, 1);
}

std::unique_ptr<CLongChunk> CSlurChunkData::CreateSegment(DWORD id) { return std::make_unique<CSlurChunk>(id, this); }

UINT CSlurChunkData::GetDeleteLabel() const { return IDS_DELETE_LEGATO; }

void CSlurChunkData::BuildSegments()
{
    // The common walk over the anchors' bars ends with UpdateSegments; the members come first so
    // that the geometry sees them.
    CLongChunkData::BuildSegments();
    RebuildMembers();
}

void CSlurChunkData::UpdateSegments()
{
    CLongChunkData::UpdateSegments();
    const int count = GetSegmentCount();
    if (count == 0) return;
    long long total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<long long>(GetSegment(i)->GetXEnd()) - GetSegment(i)->GetXBegin();
    // The x of point 3 holds the summed width of the segments, at least 1: widths of 300 and 200
    // give 500. Only the height is kept from before.
    SetPoint(3, Clamped(std::max<long long>(1, total)), GetPoint(3).y);
}

int CSlurChunkData::GetStartExtension(int lineSpacing) const
{
    // Integer steps: spacing 16 gives 18, then -9. The result is negative, so subtracting it in
    // BuildMeasureItems moves the left edge 9 to the right.
    const long long nine = 9LL * lineSpacing / 8;
    return Clamped(-(nine / 2));
}

int CSlurChunkData::GetEndExtension(int lineSpacing) const
{
    // Spacing 16 gives 18, then 4, which is added to the right edge.
    const long long nine = 9LL * lineSpacing / 8;
    return Clamped(nine / 4);
}

void CSlurChunkData::SetExtendDuration(int value, bool on)
{
    // The value has seven bits and the switch bit is set for off, not for on. A value of 130 is
    // therefore stored as 2.
    m_extension = static_cast<BYTE>((value & 0x7F) | (on ? 0 : kExtensionOff));
    RebuildMidiPartner();
}

void CSlurChunkData::ChangeExtendDurationValue(COperationTransaction* transaction, int value, bool on)
{
    // Without a history the setter is called directly and no labelled action is opened.
    if (!Records(transaction)) {
        SetExtendDuration(value, on);
        return;
    }
    transaction->Begin(IDS_SLUR_PROPERTIES);
    transaction->Add(std::make_unique<COpSlurExtendDurationValue>(this, value, on));
    transaction->End();
}

void CSlurChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* other)
{
    // A null pointer or a record of another type leaves this slur unchanged.
    const auto* source = dynamic_cast<const CSlurChunkData*>(other);
    if (!source) return;
    for (int i = 0; i < kPointCount; ++i) {
        const POINT p = source->GetPoint(i);
        if (Records(transaction)) transaction->Add(std::make_unique<COpArcChangePoint>(this, i, p.x, p.y));
        else SetPoint(i, p.x, p.y);
    }
    // The stored bit means off, so a clear bit is passed on as on.
    const bool on = source->GetExtendDurationBit() == 0;
    if (Records(transaction)) transaction->Add(std::make_unique<COpSlurExtendDurationValue>(this, source->GetExtendDuration(), on));
    else SetExtendDuration(source->GetExtendDuration(), on);
}

// ---------------------------------------------------------------------------------------------
// Members

void CSlurChunkData::AddMember(CStemChunk* stem)
{
    // A stem is listed once, and the list keeps the order of adding, on which GetFirstMember and
    // GetLastMember rely.
    if (!stem || std::find(m_members.begin(), m_members.end(), stem) != m_members.end()) return;
    m_members.push_back(stem);
    // The MIDI partner takes the stem's notes when the MIDI model joins the score.
}

// Only the list changes here; the stem's own link to the slur is removed by ClearMembers.
void CSlurChunkData::RemoveMember(CStemChunk* stem) { std::erase(m_members, stem); }

void CSlurChunkData::ClearMembers()
{
    // The loop runs over a copy because RemoveMember erases from m_members, which would invalidate
    // the iterators.
    const std::vector<CStemChunk*> members = m_members;
    for (CStemChunk* stem : members) {
        stem->RemoveSlur(this);
        RemoveMember(stem);
    }
}

void CSlurChunkData::CollectMembers()
{
    CLongChunkEnd* start = GetStartAnchor();
    CLongChunkEnd* end = GetEndAnchor();
    CStaff* staff = start && start->GetMeasure() ? start->GetMeasure()->GetStaff() : nullptr;
    // Without an end, or a start that stands in a staff, the slur has no range and so no members.
    if (!staff || !end) return;
    // Every step moves on through the staff's chunks: the walk ends.
    for (CMeasureChunk* c = staff->FindNextChunk(start, 0); c && c != end; c = staff->FindNextChunk(c, 0)) {
        // The tag check is what makes the static cast below valid; other chunks are passed over.
        if (c->GetTag() != TAG_VERT) continue;
        const auto* event = static_cast<const CVerticalEventChunk*>(c);
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            // Voice -1 takes the stems of all voices, any other value only its own.
            if (m_voice != -1 && v != m_voice) continue;
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry || entry->GetTag() != TAG_STEM) continue;
            auto* stem = static_cast<CStemChunk*>(entry);
            // Both directions are linked together, and ClearMembers undoes both.
            stem->AddSlur(this);
            AddMember(stem);
        }
    }
}

void CSlurChunkData::RebuildMembers()
{
    // Clearing first drops the links of stems that have left the range or the voice. The MIDI
    // partner comes last because it depends on the new members.
    ClearMembers();
    CollectMembers();
    RebuildMidiPartner();
}

void CSlurChunkData::HighlightMembers(bool on)
{
    for (CStemChunk* stem : m_members) {
        if (on) stem->Highlight();
        else stem->Unhighlight();
    }
}

bool CSlurChunkData::StartsAt(const CVerticalEventChunk* event) const
{
    const CStemChunk* first = GetFirstMember();
    return first && event && first->GetVerticalEvent() == event;
}

bool CSlurChunkData::EndsAt(const CVerticalEventChunk* event) const
{
    const CStemChunk* last = GetLastMember();
    return last && event && last->GetVerticalEvent() == event;
}

// ---------------------------------------------------------------------------------------------
// Deletion and paste

bool CSlurChunkData::Delete(COperationTransaction* transaction, int)
{
    if (transaction) transaction->Begin(IDS_DELETE_LEGATO);
    bool deleted = false;
    if (Records(transaction)) {
        // A re-created record starts with default values, so each differing one is first recorded
        // as a change. Undo then brings the record back before it restores voice, flag, points and
        // anchors.
        if (GetVoice() != -1) ChangeVoice(transaction, -1);
        if (GetStoredHidden()) transaction->Add(std::make_unique<COpHideLongChunk>(this, false));
        RecordArcDeletion(transaction);
        if (GetStartAnchor()) transaction->Add(std::make_unique<COpLongChunkEndDel>(GetStartAnchor()));
        if (GetEndAnchor()) transaction->Add(std::make_unique<COpLongChunkEndDel>(GetEndAnchor()));
        // The switch is bit 7 of the stored byte; the atom also keeps the reserved flag, so that
        // undo brings both back on the re-created record.
        transaction->Add(std::make_unique<COpSlurExtendDurationValue>(this, GetExtendDuration(), GetExtendDurationBit() == 0,
                                                                      GetReservedFlag()));
        // The record is gone after this, so only the local result and the transaction are used
        // below.
        deleted = transaction->Add(std::make_unique<COpLongChunkDel>(this));
    } else {
        // Both anchors are fetched before the first is removed. Each is taken out of its bar and
        // destroyed at once, as nothing will bring it back.
        for (CLongChunkEnd* anchor : {GetStartAnchor(), GetEndAnchor()})
            if (CMeasure* measure = anchor ? anchor->GetMeasure() : nullptr) measure->RemoveChunk(anchor).reset();
        deleted = DetachAndDelete(nullptr);
    }
    if (transaction) transaction->End();
    return deleted;
}

void CSlurChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int,
                               int offset)
{
    CLongChunkEnd* start = GetStartAnchor();
    CLongChunkEnd* end = GetEndAnchor();
    if (!staff || staff->IsTablature() || !start || !end) return;
    // Maps an anchor to its pasted bar and shifts it by the offset, moving on a bar whenever it
    // passes the content end: kContentEnd + 100 becomes 100 in the next bar, while kContentEnd
    // itself stays. Running out of bars gives null, which cancels the paste.
    const auto target = [&](const CLongChunkEnd* anchor, int& position) -> CMeasure* {
        const CMeasure* source = anchor->GetMeasure();
        CMeasure* measure = source ? associations.FindMeasure(source->GetId(), anchor->GetPosition()) : nullptr;
        long long at = static_cast<long long>(anchor->GetPosition()) + offset;
        while (measure && at > CMeasureChunk::kContentEnd) {
            at -= CMeasureChunk::kContentEnd;
            CStaff* owner = measure->GetStaff();
            measure = owner ? owner->NextMeasure(measure) : nullptr;
        }
        position = Clamped(at);
        return measure;
    };
    int startPosition = 0;
    int endPosition = 0;
    CMeasure* startMeasure = target(start, startPosition);
    CMeasure* endMeasure = target(end, endPosition);
    if (!startMeasure || !endMeasure) return;
    // Within one bar, an end that has come before the start is moved to the end of the content.
    if (startMeasure == endMeasure && endPosition < startPosition) endPosition = CMeasureChunk::kContentEnd;
    // This last check stands before anything is created, so a refused paste leaves nothing behind.
    if (staff->IndexOfMeasure(endMeasure) < staff->IndexOfMeasure(startMeasure)) return;

    DWORD* counter = staff->GetIdCounter();
    const auto newId = [&]() -> DWORD {
        if (counter) return NextObjectId(*counter);
        return transaction ? transaction->NewObjectId() : 0;
    };
    const DWORD id = transaction ? transaction->NewObjectId() : newId();
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, kTag, id, 0));
    else CreateLongChunkData(staff, kTag, id, 0);
    // The record is found by its id because a recorded creation hands back no pointer.
    auto* pasted = dynamic_cast<CSlurChunkData*>(staff->FindLongChunkData(id));
    if (!pasted) return;
    for (const auto& [measure, tag, position] : {std::tuple{startMeasure, GetStartAnchorTag(), startPosition},
                                                 std::tuple{endMeasure, GetEndAnchorTag(), endPosition}}) {
        const DWORD anchorId = newId();
        if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkEndCreate>(pasted, measure, tag, anchorId, position));
        else CreateLongChunkEnd(pasted, measure, tag, anchorId, position);
    }
    // The anchors have to exist by now, since RebuildMembers walks between them to find the stems.
    pasted->CopyPropertiesFrom(transaction, this);
    pasted->RebuildMembers();
    // The pasted slur keeps its height over its first chord.
    const CStemChunk* ownFirst = GetFirstMember();
    const CStemChunk* newFirst = pasted->GetFirstMember();
    const CNoteChunk* ownNote = ownFirst ? ownFirst->GetNote(0) : nullptr;
    const CNoteChunk* newNote = newFirst ? newFirst->GetNote(0) : nullptr;
    // Without a note on both sides there is nothing to compare, and the copied heights stay as
    // they are.
    if (!ownNote || !newNote) return;
    // Clears the bits 0x2F0000, which are kSelectorBits at the 256 times coarser scale of a note's
    // position word. The difference then holds height only, not a change of staff.
    constexpr DWORD kStepMask = 0xFFD0FFFFu;
    // Note positions count in steps and slur heights in 1/256 of a step: a new first note 3 steps
    // higher gives 768.
    const long long d = (static_cast<long long>(static_cast<int>(static_cast<DWORD>(newNote->GetPositionWord()) & kStepMask)) -
                         static_cast<int>(static_cast<DWORD>(ownNote->GetPositionWord()) & kStepMask)) *
                        256;
    // The heights come from the source slur, not the pasted one, so the shift is applied once to
    // each end.
    pasted->ChangeEndPosition(transaction, true, Clamped(GetPoint(0).y + d));
    pasted->ChangeEndPosition(transaction, false, Clamped(GetPoint(3).y + d));
}

// ---------------------------------------------------------------------------------------------
// Segments

int CSlurChunk::GetVoice() const { return GetData() ? GetData()->GetVoice() : -1; }

bool CSlurChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    // Extra bit 0 matches whatever the flags are. The last test needs both of its flags and no
    // tool id: 0x10 alone fails, 0x10010 with tool 0 matches.
    if (extra & 1) return true;
    if ((flags & 0x40) && (toolId == CSlurChunkData::kToolId || toolId == 0)) return true;
    if (flags & (0x100 | 0x400 | 0x100000)) return true;
    return (flags & 0x10) && (flags & 0x10000) && toolId == 0;
}

void CSlurChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD)
{
    const CSlurChunkData* slur = GetSlur();
    if (!pool || !slur) return;
    // The unextended start is kept apart: it is passed on with the item and is the fallback when
    // the edges cross.
    const long long sx = static_cast<long long>(GetXBegin()) + x0;
    long long left = sx;
    long long right = static_cast<long long>(GetXEnd()) + x0;
    if (HoldsStart()) left -= slur->GetStartExtension(lineSpacing);
    if (HoldsEnd()) right += slur->GetEndExtension(lineSpacing);
    // A very narrow slur can turn inside out: from 100 to 104 at spacing 16, the edges become 109
    // and 108, and both fall back to 100.
    if (right < left) left = right = sx;
    AddArcItem(pool, list, *slur, left, right, sx);
}

std::array<POINT, 4> CSlurChunk::ComputeCurve(const CScreenItem& item) const
{
    std::array<POINT, 4> curve{};
    const CSlurChunkData* slur = GetSlur();
    if (!slur) return curve;
    const int s = item.GetLineSpacing();
    // Going back by the length before and forward by the length after finds the ends of the whole
    // slur from any segment.
    long long x0 = static_cast<long long>(item.left) - GetRawLengthBefore();
    long long x3 = static_cast<long long>(item.right) + GetRawLengthAfter();
    // A segment that holds the start already has the extension in its item's left edge, so only
    // the others apply it here. The same goes for the end below.
    if (!HoldsStart()) x0 -= slur->GetStartExtension(s);
    if (!HoldsEnd()) x3 += slur->GetEndExtension(s);
    const POINT p0 = slur->GetPoint(0);
    const POINT p1 = slur->GetPoint(1);
    const POINT p2 = slur->GetPoint(2);
    const POINT p3 = slur->GetPoint(3);
    long long x1 = x0 + p1.x;
    long long x2 = x3 - p2.x;
    // Handles that would pass each other meet halfway: 700 and 500 both become 600.
    if (x2 < x1) x1 = x2 = (x1 + x2) / 2;
    x1 = std::max(x1, x0);
    x2 = std::max(x2, x0);
    // The end is raised to the start before it serves as the upper limit; otherwise the limits
    // below could pull a handle left of the start.
    x3 = std::max(x3, x0);
    x1 = std::min(x1, x3);
    x2 = std::min(x2, x3);
    curve[0] = {Clamped(x0), p0.y};
    curve[1] = {Clamped(x1), Clamped(static_cast<long long>(p0.y) + p1.y)};
    curve[2] = {Clamped(x2), Clamped(static_cast<long long>(p3.y) + p2.y)};
    curve[3] = {Clamped(x3), p3.y};
    return curve;
}

void CSlurChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CSlurChunkData* slur = GetSlur();
    if (!drawer || !item || !slur) return;
    const std::array<POINT, 4> curve = ComputeCurve(*item);
    if (IsSelected()) flags |= 0xA;
    CElementColorScope color(*drawer, flags, slur->GetVoice());
    // The whole curve is passed together with this item's edges, so the pieces in neighbouring
    // bars share one shape.
    drawer->DrawSlur(curve, item->left, item->right);
}

void CSlurChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    const CSlurChunkData* slur = GetSlur();
    if (!pool || !item || !slur) return;
    constexpr int kLayer = 3;
    constexpr DWORD kExtensionFlag = 2;
    const int s = item->GetLineSpacing();
    const POINT p0 = slur->GetPoint(0);
    const POINT p1 = slur->GetPoint(1);
    const POINT p2 = slur->GetPoint(2);
    const POINT p3 = slur->GetPoint(3);
    const auto bind = [&](long long x, long long y, int kind, int extension) -> int {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        // When no point is to be had, -1 is returned and pair skips the link.
        if (!point) return -1;
        point->Bind(Clamped(x), Clamped(y), kLayer, this, kind);
        // The extension travels with the point because DragPoint needs it to get from the drawn
        // end back to the anchor.
        point->extension = extension;
        point->flags |= kExtensionFlag;
        list.push_back(static_cast<DWORD>(index));
        return index;
    };
    const auto pair = [&](int a, int b) {
        if (a < 0 || b < 0) return;
        if (CLinkPoint* point = pool->Get(a)) point->LinkPartner(b);
    };
    // Only the segment that holds an end offers its two points, so a slur over three bars has four
    // points, not twelve.
    if (HoldsStart()) {
        const long long x = static_cast<long long>(item->left) - GetRawLengthBefore();
        const int extension = slur->GetStartExtension(s);
        const int end = bind(x, p0.y, 0, extension);
        const int handle = bind(x + p1.x, static_cast<long long>(p0.y) + p1.y, 1, extension);
        pair(end, handle);
    }
    if (HoldsEnd()) {
        const long long x = static_cast<long long>(item->right) + GetRawLengthAfter();
        const int extension = slur->GetEndExtension(s);
        const int handle = bind(x - p2.x, static_cast<long long>(p3.y) + p2.y, 2, extension);
        const int end = bind(x, p3.y, 3, extension);
        pair(handle, end);
    }
}

void CSlurChunk::DragPoint(const CLinkPoint& point, int x, int y, COperationTransaction* transaction)
{
    CSlurChunkData* slur = GetSlur();
    if (!slur) return;
    const auto change = [&](int index, long long px, long long py) {
        if (Records(transaction)) transaction->Add(std::make_unique<COpArcChangePoint>(slur, index, Clamped(px), Clamped(py)));
        else slur->SetPoint(index, Clamped(px), Clamped(py));
    };
    // An inner handle stays at least one staff step off its end's height (below when level).
    const auto offset = [](long long dy) -> long long {
        // Small offsets are pushed out to a full step: 100 becomes 256, -40 and 0 become -256.
        if (dy > -256 && dy < 256) return dy <= 0 ? -256 : 256;
        return dy;
    };
    const POINT p0 = slur->GetPoint(0);
    const POINT p1 = slur->GetPoint(1);
    const POINT p2 = slur->GetPoint(2);
    const POINT p3 = slur->GetPoint(3);
    switch (point.kind) {
    case 0:
        // The height goes into the point and the x into the anchor. The handle is stored relative
        // to this end, so it moves along.
        change(0, p0.x, y);
        // Adding the extension reverses the shift made for the item: at spacing 16, a drop at 209
        // puts the anchor at 200.
        if (CLongChunkEnd* anchor = slur->GetStartAnchor())
            anchor->ChangeX(Clamped(static_cast<long long>(x) + point.extension), point.lineStaff, transaction);
        break;
    case 1:
        // The handle moves by the distance dragged from where the point was bound, and stops at 0
        // so that it cannot go left of its end.
        change(1, std::max<long long>(0, static_cast<long long>(p1.x) + x - point.x), offset(static_cast<long long>(y) - p0.y));
        break;
    case 2:
        // The sign is turned because this handle counts leftwards from the end: with 80 stored, a
        // drag from 420 to 400 gives 100.
        change(2, std::max<long long>(0, static_cast<long long>(p2.x) + point.x - x), offset(static_cast<long long>(y) - p3.y));
        break;
    case 3:
        change(3, p3.x, y);
        // At this end the extension was added, so it is subtracted: at spacing 16, a drop at 504
        // puts the anchor at 500.
        if (CLongChunkEnd* anchor = slur->GetEndAnchor())
            anchor->ChangeX(Clamped(static_cast<long long>(x) - point.extension), point.lineStaff, transaction);
        break;
    default: break;
    }
}
