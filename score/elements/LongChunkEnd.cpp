/*
 * Keeps an anchor and its spanning element's record in step: the anchor holds a plain pointer to
 * the record, and voice, deletion and marking go through it. A move by x enters at ChangeX, which
 * turns x into a measure position. ChangeLinePosition then carries it over a bar line, keeps start
 * and end in order and tells the record, after which the segments are rebuilt. Loading takes
 * another path: Read stores the record's id and ResolveLink notes the matching record as pending,
 * while the live link stays untouched by both.
 */
#include "score/elements/LongChunkEnd.h"

#include "render/layout/LineStaff.h"
#include "score/elements/LongChunkData.h"
#include "score/model/Measure.h"
#include "score/model/MidiUpdateQueue.h"
#include "score/model/Staff.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const DWORD kAnchorTags[] = {
    MakeTag("acc["), MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), MakeTag("cre["), MakeTag("cre]"),
    MakeTag("dyn["), MakeTag("dyn]"), MakeTag("oss["), MakeTag("oss]"), MakeTag("slu["), MakeTag("slu]"),
    MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["), MakeTag("tup]"),
};

} // namespace

// The base constructor can only reach its own InitLinks, so the call is repeated here to give row
// 1 its slot for the record id.
CLongChunkEnd::CLongChunkEnd(DWORD tag, DWORD id) : CMeasureChunk(tag, id) { InitLinks(); }

CLongChunkEnd::~CLongChunkEnd()
{
    // The record holds plain pointers to its anchors; without this call it would keep one to a
    // destroyed anchor.
    if (m_data) m_data->DetachAnchor(this);
}

bool CLongChunkEnd::IsAnchorTag(DWORD tag) { return std::find(std::begin(kAnchorTags), std::end(kAnchorTags), tag) != std::end(kAnchorTags); }

void CLongChunkEnd::SetMarked(BOOL on)
{
    CMeasureChunk::SetMarked(on);
    // Both flags are reduced to zero or non-zero before they are compared, since two BOOLs can
    // both be true and still differ in value.
    if (m_data && (m_data->IsMarked() != 0) != (on != 0)) m_data->SetMarked(on);
}

void CLongChunkEnd::SelectIfVoice(const int* voices, int count)
{
    if (!voices) return;
    const int own = GetVoice();
    // A match only marks; an anchor whose voice is not listed keeps the mark it has.
    for (int i = 0; i < count; ++i)
        if (own == voices[i]) SetMarked(1);
}

int CLongChunkEnd::GetVoice() const { return m_data ? m_data->GetVoice() : -1; }

bool CLongChunkEnd::Delete(COperationTransaction* transaction) { return m_data ? m_data->Delete(transaction, 0) : false; }

void CLongChunkEnd::ChangeLinePosition(CLineStaff* lineStaff, int position, COperationTransaction* transaction)
{
    CMeasure* measure = GetMeasure();
    if (!measure) return;
    CStaff* staff = measure->GetStaff();
    const int onLine = lineStaff ? lineStaff->IndexOfMeasure(measure) : -1;
    const bool firstOnLine = onLine == 0;
    const bool lastOnLine = lineStaff && onLine == lineStaff->GetMeasureCount() - 1;
    const auto enter = [&](CMeasure* next) {
        ChangeMeasure(transaction, next);
        if (!next->IsVisible()) {
            if (transaction) next->ChangeVisibility(*transaction, true);
            else next->SetVisible(true);
        }
        // The order check below must compare against the measure entered, not the one left.
        measure = next;
    };
    if (position < 0 && !firstOnLine) {
        if (CMeasure* previous = staff ? staff->PrevMeasure(measure) : nullptr) {
            enter(previous);
            // The mask keeps the low 15 bits, so -100 becomes 32668, counted from the previous
            // measure's start. Whole measures beyond the first are dropped.
            position &= kContentEnd - 1;
        } else {
            position = 0;
        }
    } else if (position > kContentEnd && !lastOnLine) {
        // 32769 becomes 1 and 65536 becomes 32768. In the staff's last measure the position stops
        // at the content's end instead.
        if (CMeasure* next = staff ? staff->NextMeasure(measure) : nullptr) {
            enter(next);
            // Into 1..0x8000: the anchor moves one measure only.
            position = (position - 1) % kContentEnd + 1;
        } else {
            position = kContentEnd;
        }
    }
    if (m_data) {
        const CLongChunkEnd* start = m_data->GetStartAnchor();
        const CLongChunkEnd* end = m_data->GetEndAnchor();
        // With the end at 1000 in the same measure, a start moved to 1200 lands on 999; the
        // mirrored case below puts an end one step after the start. Anchors in different measures
        // are not compared.
        if (this == start && end && end != this && end->GetMeasure() == measure && end->GetPosition() < position)
            position = end->GetPosition() - 1;
        if (this == end && start && start != this && start->GetMeasure() == measure && start->GetPosition() > position)
            position = start->GetPosition() + 1;
    }
    ChangePosition(transaction, position);
    if (m_data) m_data->AfterAnchorMoved(transaction);
}

void CLongChunkEnd::ChangeX(int x, CLineStaff* lineStaff, COperationTransaction* transaction)
{
    const CMeasure* measure = GetMeasure();
    if (!measure || !lineStaff) return;
    const int at = lineStaff->IndexOfMeasure(measure);
    if (at < 0) return;
    long long inMeasure = x;
    // x counts from the line staff's left edge, so the widths of the measures before this one come
    // off. With two of width 200, x 500 leaves 100; a content left of 20 and width of 160 then
    // give 80 / 160 * 32768 = 16384.
    for (int i = 0; i < at; ++i)
        if (const CMeasure* before = lineStaff->GetMeasure(i)) inMeasure -= before->GetSystemWidth();
    const int width = measure->GetContentWidth();
    if (width == 0) return;
    const double exact = std::trunc(static_cast<double>(inMeasure - measure->GetContentLeft()) / width * 32768.0);
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    // Values outside the measure are kept for ChangeLinePosition to carry over.
    const int position = static_cast<int>(std::clamp(exact, static_cast<double>(std::numeric_limits<int>::min()),
                                                     static_cast<double>(std::numeric_limits<int>::max())));
    ChangeLinePosition(lineStaff, position, transaction);
    if (m_data) m_data->BuildSegments();
    // The measure is asked for again because the move may have put the anchor into a neighbouring
    // one.
    if (IMidiUpdateQueue* midi = IMidiUpdateQueue::Of(GetMeasure())) midi->FlushUpdates(true);
}

void CLongChunkEnd::InitLinks()
{
    CMeasureChunk::InitLinks();
    LinkedIds()[1].resize(1, 0);
}

DWORD CLongChunkEnd::GetPendingDataId() const
{
    const auto& ids = LinkedIds();
    return ids.size() > 1 && !ids[1].empty() ? ids[1][0] : 0;
}

void CLongChunkEnd::SetDataLinkId(DWORD id)
{
    auto& ids = LinkedIds();
    if (ids.size() < 2 || ids[1].empty()) InitLinks();
    LinkedIds()[1][0] = id;
}

void CLongChunkEnd::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);
    InitLinks();
    LinkedIds()[1][0] = stream.ReadDword();
}

void CLongChunkEnd::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD pending = GetPendingDataId();
    // An id of 0 means no record was named and matches nothing. A candidate with the wanted id
    // ends the search here even when it is no record, so the measure rule does not see it.
    if (pending != 0 && candidate->GetId() == pending) {
        // Any tag: only a record can be one, and the record's side is checked when links are confirmed.
        if (auto* data = dynamic_cast<CLongChunkData*>(candidate.Get())) m_pendingData = data;
        return;
    }
    CMeasureChunk::ResolveLink(candidate);
}

void CLongChunkEnd::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    // Writes the id of the live link, not the pending one, in the place where Read expects it:
    // right after the measure element's fields.
    stream.Write(m_data ? m_data->GetId() : 0, 4);
}
