/*
 * Lets the pieces of one spanning element act as a whole by passing selection, hiding, base pitch
 * and deletion to the shared record in m_data. Once the record has let go of a segment and m_data
 * is null, the queries fall back to the base class or to plain values such as 0. Being first or
 * last in the record's list decides which extension and link point a segment carries. The x range
 * and raw lengths are filled in by the record's layout and only read here.
 */
#include "score/elements/LongChunk.h"

#include "render/layout/ScreenItem.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/LongChunkEnd.h"

#include <algorithm>
#include <climits>
#include <cstdint>

CLongChunk::CLongChunk(DWORD tag, DWORD id, CLongChunkData* data) : CMeasureChunk(tag, id), m_data(data)
{
    SetPosition(kSegmentPosition);
}

CLongChunk::~CLongChunk()
{
    // The record keeps raw pointers to its segments, so a dying segment must leave that list. A
    // record that goes first sets m_data to null.
    if (m_data) m_data->ForgetSegment(this);
}

bool CLongChunk::HoldsStart() const { return m_data && m_data->GetFirstSegment() == this; }

bool CLongChunk::HoldsEnd() const { return m_data && m_data->GetLastSegment() == this; }

int CLongChunk::GetLinkPointPitch() const { return m_data ? m_data->GetBasePitch() : 0; }

BOOL CLongChunk::IsSelected() const { return m_data ? m_data->IsSelected() : CMeasureChunk::IsSelected(); }

void CLongChunk::Select()
{
    if (m_data) m_data->Select();
    else CMeasureChunk::Select();
}

void CLongChunk::Deselect()
{
    if (m_data) m_data->Deselect();
    else CMeasureChunk::Deselect();
}

bool CLongChunk::IsHidden() const { return m_data ? m_data->IsHidden() != 0 : CMeasureChunk::IsHidden(); }

void CLongChunk::SetHidden(bool hidden)
{
    if (m_data) m_data->SetHidden(hidden);
    else CMeasureChunk::SetHidden(hidden);
}

DWORD CLongChunk::GetDataId() const { return m_data ? m_data->GetId() : GetId(); }

int CLongChunk::GetStartExtension(int lineSpacing) const { return HoldsStart() ? m_data->GetStartExtension(lineSpacing) : 0; }

int CLongChunk::GetEndExtension(int lineSpacing) const { return HoldsEnd() ? m_data->GetEndExtension(lineSpacing) : 0; }

int CLongChunk::GetLengthBefore(int lineSpacing) const
{
    if (HoldsStart() || !m_data) return m_lengthBefore;
    // The start extension shifts the drawn start, so it is taken off: 300 before and an extension
    // of -20 give 320.
    return m_lengthBefore - m_data->GetStartExtension(lineSpacing);
}

int CLongChunk::GetLengthAfter(int lineSpacing) const
{
    if (HoldsEnd() || !m_data) return m_lengthAfter;
    return m_data->GetEndExtension(lineSpacing) + m_lengthAfter;
}

void CLongChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!pool || !item || !m_data) return;
    constexpr int kLayer = 3;
    constexpr int kSpanStart = 5;
    constexpr int kSpanEnd = 6;
    constexpr DWORD kExtensionFlag = 2;
    const int spacing = item->GetLineSpacing();
    const auto bind = [&](int x, int kind, int extension) {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        if (!point) return;
        point->Bind(x, GetLinkPointPitch(), kLayer, this, kind);
        point->extension = extension;
        point->flags |= kExtensionFlag;
        list.push_back(static_cast<DWORD>(index));
    };
    if (HoldsStart()) bind(item->left, kSpanStart, m_data->GetStartExtension(spacing));
    // A segment that is both first and last gets both points.
    if (HoldsEnd()) bind(item->right, kSpanEnd, m_data->GetEndExtension(spacing));
}

void CLongChunk::DragPoint(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction)
{
    if (!m_data) return;
    constexpr int kMoveStart = 1;
    constexpr int kMoveEnd = 2;
    constexpr int kMovePitch = 4;
    // Kinds 5 and 6 built above split into 4+1 and 4+2, so dragging either point changes the pitch
    // and moves its own anchor.
    if (point.kind & kMovePitch) m_data->ChangeBasePitch(transaction, pitch);
    CLongChunkEnd* anchor = nullptr;
    // The end bit wins if both bits are set.
    if (point.kind & kMoveEnd) anchor = m_data->GetEndAnchor();
    else if (point.kind & kMoveStart) anchor = m_data->GetStartAnchor();
    // The extension is taken off because the anchor stores x without it: dropping at 500 with an
    // extension of 20 gives 480.
    if (anchor) anchor->ChangeX(static_cast<int>(std::clamp<long long>(static_cast<long long>(x) - point.extension, INT32_MIN, INT32_MAX)),
                                point.lineStaff, transaction);
}

void CLongChunk::BuildLineItem(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, int pitch)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    const auto sum = [](long long a, long long b) { return static_cast<int>(std::clamp<long long>(a + b, INT_MIN, INT_MAX)); };
    const int left = sum(xOffset, GetXBegin());
    item->Set(this, left, sum(pitch, -256), sum(static_cast<long long>(xOffset) + GetXEnd(), GetEndExtension(unit)), sum(pitch, 512), left);
    list.push_back(static_cast<DWORD>(index));
}

// Without a history this destroys the record and the segments in its measures, so the caller must
// not use this segment after a true result.
bool CLongChunk::DeleteRecord(COperationTransaction* transaction) { return m_data && m_data->Delete(transaction, 0); }
