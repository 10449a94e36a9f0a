/*
 * Adds a wedge to the common dynamics line: an opening, stored after the common body, that is the
 * distance from the base pitch to either arm. The record holds the opening and the total length,
 * while its segments turn them into screen items, handles and the drawn slice for their own
 * stretch. Dragging a shape handle goes the other way, from a pitch back to an opening on the
 * record, so all slices follow. Positions are added in 64 bits and saturated, since the opening
 * comes unchecked from the file.
 */
#include "score/spanning/HairpinChunk.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/LongChunkEnd.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DynamicsOperations.h"
#include "undo/ops/LongChunkOperations.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr DWORD kHairpinTag = MakeTag("dyn-");
constexpr DWORD kSegmentTag = MakeTag("dyn~");
constexpr int kHairpinBasePitch = 0x8801300;

// Limits a 64-bit result to the int range instead of letting it wrap: INT_MAX + 1 stays INT_MAX.
int Saturate(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// CHairpinChunkData

CHairpinChunkData::CHairpinChunkData(DWORD id, int kind) : CDynamicsChunkData(kHairpinTag, id, kind)
{
    // Replaces the default 0x8801000 of the dynamics base; Read runs later.
    m_basePitch = kHairpinBasePitch;
}

CHairpinChunkData::~CHairpinChunkData() { ClearMembers(); }

void CHairpinChunkData::Read(CQsnReadStream& stream)
{
    CDynamicsChunkData::Read(stream);
    // Read as an unsigned word and cast back, so a negative opening survives the round trip
    // through WriteBody.
    m_opening = static_cast<int>(stream.ReadDword());
}

void CHairpinChunkData::WriteBody(CQsnWriteStream& stream)
{
    CDynamicsChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_opening), 4);
}

void CHairpinChunkData::UpdateSegments()
{
    // The base goes first, because the sum below reads the segments' x positions.
    CDynamicsChunkData::UpdateSegments();
    long long sum = 0;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        const CLongChunk* segment = GetSegment(i);
        sum += static_cast<long long>(segment->GetXEnd()) - segment->GetXBegin();
    }
    // Never below 1. Segments over 100..300 and 50..250 give 400; no segments at all give 1.
    m_totalLength = sum < 1 ? 1 : Saturate(sum);
}

void CHairpinChunkData::RecordResetAtoms(COperationTransaction* transaction)
{
    CDynamicsChunkData::RecordResetAtoms(transaction);
    // Carries the current opening, so the wedge's shape is recorded along with the common
    // properties. The transaction is used without a check and must not be null.
    transaction->Add(std::make_unique<COpLongChunkProperty>(this, 0, m_opening));
}

void CHairpinChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    const auto* from = dynamic_cast<const CHairpinChunkData*>(source);
    // Another kind of line has no opening to copy, so such a source changes nothing.
    if (!from) return;
    CopyDynamicsFrom(transaction, *from);
    // The main property of a hairpin is its opening.
    ChangeMainProperty(transaction, from->GetOpening());
    ChangeBeginEndVelocity(transaction, from->GetBeginValue(), from->GetEndValue());
}

std::unique_ptr<CLongChunk> CHairpinChunkData::CreateSegment(DWORD id) { return std::make_unique<CHarpinChunk>(id, this); }

// ---------------------------------------------------------------------------------------------
// CHarpinChunk

CHarpinChunk::CHarpinChunk(DWORD id, CHairpinChunkData* data) : CLongChunk(kSegmentTag, id, data) {}

CHairpinChunkData* CHarpinChunk::GetHairpin() const { return static_cast<CHairpinChunkData*>(GetData()); }

int CHarpinChunk::GetVoice() const { return GetData() ? GetData()->GetVoice() : -1; }

UINT CHarpinChunk::GetToolId() const
{
    const CHairpinChunkData* data = GetHairpin();
    // Any kind other than decrescendo, and a segment without a record, counts as crescendo.
    return data && data->GetKind() == CDynamicsChunkData::KIND_DECRESCENDO ? kToolDecrescendo : kToolCrescendo;
}

bool CHarpinChunk::MatchesTool(DWORD mask, UINT toolId, DWORD flags) const
{
    constexpr DWORD kDynamicsCategory = 0x400;
    // Bit 0 of the flags matches whatever the mask and tool say, so it is tested first.
    if (flags & 1) return true;
    if ((mask & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolCrescendo || toolId == kToolDecrescendo)) return true;
    if (mask & (TOOL_FLAG_ALL | kDynamicsCategory | TOOL_FLAG_ANY)) return true;
    return (mask & TOOL_FLAG_TOOL) && (mask & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

bool CHarpinChunk::Delete(COperationTransaction* transaction) { return DeleteRecord(transaction); }

void CHarpinChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    const CHairpinChunkData* data = GetHairpin();
    if (!pool || !data) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    const int pitch = data->GetBasePitch();
    const int opening = data->GetOpening();
    // Only the segment that holds the end reaches further, by 9/8 of the line spacing: a spacing
    // of 16 adds 18.
    const int extension = HoldsEnd() ? data->GetEndExtension(unit) : 0;
    // The item's height is the full mouth of the wedge, even where this slice is narrower. Base
    // pitch 0x8801300 with opening 0x100 gives 0x8801400 down to 0x8801200.
    item->Set(this, xOffset + GetXBegin(), Saturate(static_cast<long long>(pitch) + opening), Saturate(static_cast<long long>(xOffset) + GetXEnd() + extension),
              Saturate(static_cast<long long>(pitch) - opening), xOffset + GetXBegin());
    list.push_back(static_cast<DWORD>(index));
}

void CHarpinChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    const CHairpinChunkData* data = GetHairpin();
    if (!pool || !item || !data) return;
    constexpr int kLayer = 3;
    constexpr DWORD kExtensionFlag = 2;
    const int pitch = data->GetBasePitch();
    const int opening = data->GetOpening();
    const int endExtension = data->GetEndExtension(item->GetLineSpacing());
    const auto bind = [&](int x, int position, int kind, int extension) {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        if (!point) return;
        point->Bind(x, position, kLayer, this, kind);
        point->lineStaff = item->lineStaff;
        // For the end segment item->right already includes the end extension, so the point also
        // carries that amount separately; start points carry 0.
        point->extension = extension;
        point->flags |= kExtensionFlag;
        list.push_back(static_cast<DWORD>(index));
    };
    const int upper = Saturate(static_cast<long long>(pitch) + opening);
    const int lower = Saturate(static_cast<long long>(pitch) - opening);
    // The closed tip gets one handle at the base pitch and the open side gets two, one per arm. A
    // crescendo has its tip at the start, a decrescendo at the end, and a segment in the middle of
    // the line gets none.
    if (data->GetKind() == CDynamicsChunkData::KIND_CRESCENDO) {
        if (HoldsStart()) bind(item->left, pitch, 5, 0);
        if (HoldsEnd()) {
            bind(item->right, upper, 26, endExtension);
            bind(item->right, lower, 42, endExtension);
        }
    } else {
        if (HoldsStart()) {
            bind(item->left, upper, 25, 0);
            bind(item->left, lower, 41, 0);
        }
        if (HoldsEnd()) bind(item->right, pitch, 6, endExtension);
    }
}

void CHarpinChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CHairpinChunkData* data = GetHairpin();
    if (!drawer || !item || !data) return;
    // Selection is read from the record, so the slices of one hairpin are highlighted together.
    if (data->IsSelected()) flags |= DRAW_SELECTED;
    CElementColorScope color(*drawer, flags, data->GetVoice());
    const int spacing = item->GetLineSpacing();
    // The end segment's item already reaches over the end extension, and the length after of the
    // others counts it: every slice sees the same wedge end.
    const int pitch = data->GetBasePitch();
    const int opening = data->GetOpening();
    // Passes the whole wedge's x range around this item's own left and right, so the arms of
    // neighbouring slices meet at the same height.
    drawer->DrawHairpin(item->left - GetLengthBefore(spacing), item->left, item->right,
                        Saturate(static_cast<long long>(item->right) + GetLengthAfter(spacing)),
                        data->GetKind() == CDynamicsChunkData::KIND_CRESCENDO, Saturate(static_cast<long long>(pitch) + opening),
                        Saturate(static_cast<long long>(pitch) - opening));
}

void CHarpinChunk::DragHandle(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction)
{
    CHairpinChunkData* data = GetHairpin();
    if (!data) return;
    if (point.kind & kDragShape) {
        // The absolute distance makes both arms behave alike: with base 0x8801300, dragging to
        // 0x8801500 or to 0x8801100 gives 0x200. The lower limit keeps the wedge from being
        // dragged shut.
        const long long opening = std::llabs(static_cast<long long>(pitch) - data->GetBasePitch());
        data->ChangeMainProperty(transaction, Saturate(std::max<long long>(opening, CHairpinChunkData::kMinDraggedOpening)));
    }
    // Runs for shape handles too, after the opening has been measured against the base pitch.
    DragPoint(point, x, pitch, transaction);
}
