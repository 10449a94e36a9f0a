#include "render/layout/BarLayout.h"

#include "platform/core/Saturate.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int TruncToInt(double value)
{
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    return static_cast<int>(std::clamp(t, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

CVerticalEventChunk* AsEvent(CMeasureChunk* chunk)
{
    return chunk && chunk->GetTag() == TAG_VERT ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

bool IsMainEvent(CMeasureChunk* chunk)
{
    const CVerticalEventChunk* event = AsEvent(chunk);
    return event && !event->IsGrace();
}

bool IsGraceEvent(CMeasureChunk* chunk)
{
    const CVerticalEventChunk* event = AsEvent(chunk);
    return event && event->IsGrace();
}

// The column an event belongs to: its start less the time its grace events took from it.
unsigned int ColumnTime(const CVerticalEventChunk& event)
{
    return static_cast<unsigned int>(event.GetStartTime()) - static_cast<unsigned int>(event.GetGraceLeadIn());
}

// Elements that follow their own anchors, or stand where the user put them: texts and the ends
// of the spanning elements anchored in the measure.
bool KeepsItsPosition(DWORD tag)
{
    static constexpr DWORD kKept[] = {MakeTag("acc["), MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), TAG_CLEF,
                                      MakeTag("cre["), MakeTag("cre]"), MakeTag("dyn["), MakeTag("dyn]"), MakeTag("slu["),
                                      MakeTag("slu]"), TAG_TEXT,        MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["),
                                      MakeTag("tup]"), TAG_VERT};
    return std::find(std::begin(kKept), std::end(kKept), tag) != std::end(kKept);
}

} // namespace

CBarLayout::CBarLayout(CSystem& bar, COperationTransaction& transaction, bool allowWiden, int firstStaff, int lastStaff)
    : m_firstStaff(firstStaff),
      m_lastStaff(std::min(lastStaff, bar.GetMeasureCount() - 1)),
      m_allowWiden(allowWiden),
      m_bar(&bar),
      m_transaction(&transaction)
{
}

CBarLayout::~CBarLayout() = default;

bool CBarLayout::Run()
{
    CollectColumns();
    bool placed = ComputeColumnPositions();
    if (!placed) {
        if (m_allowWiden && m_demand != 0) {
            // Once: the content then needs at most 80 % of the bar.
            m_demand = std::max(m_demand, kContentWidth);
            const double width = std::ceil(m_demand / 32768.0 * 1.25 * m_bar->GetWidth());
            m_bar->ChangeWidth(*m_transaction, TruncToInt(width));
        }
        // The second attempt accepts any room that is left, widened or not.
        CollectColumns();
        placed = ComputeColumnPositions();
    }
    if (placed) ApplyToMeasures();
    return placed;
}

void CBarLayout::CollectColumns()
{
    m_columns.clear();
    for (int s = 0; s < m_bar->GetMeasureCount(); ++s) {
        const CMeasure* measure = m_bar->GetMeasure(s);
        if (measure && !measure->IsOnOssiaStaff()) AddMeasureColumns(*measure);
    }
}

int CBarLayout::GetLeftExtent(const CVerticalEventChunk& event)
{
    int left = 0;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* entry = event.GetVoiceEntry(v);
        if (!entry) continue;
        left = std::max(left, -entry->GetXOffset());
        if (const auto* stem = dynamic_cast<const CStemChunk*>(entry)) left = std::max(left, stem->GetAccidentalWidth());
    }
    return left;
}

int CBarLayout::GetRightExtent(const CVerticalEventChunk& event)
{
    // A dot takes about three quarters of a head width (3/4 of a line spacing apart).
    static constexpr int kDotQuarters = 3;
    int right = 0;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* entry = event.GetVoiceEntry(v);
        if (!entry) continue;
        right = std::max(right, entry->GetWidth() + kDotQuarters * std::max(entry->GetDots(), 0));
    }
    return right;
}

void CBarLayout::AddMeasureColumns(const CMeasure& measure)
{
    const int s = m_bar->IndexOfMeasure(&measure);
    if (s < 0) return;
    const long long u = measure.GetStaffSpaceInPositions();
    const int count = measure.GetChunkCount();
    for (int i = 0; i < count; ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (!IsMainEvent(chunk)) continue;
        const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
        const unsigned int time = ColumnTime(*event);
        long long before = u * GetLeftExtent(*event) / 4;
        for (int j = i - 1; j >= 0; --j) {
            CMeasureChunk* previous = measure.GetChunk(j);
            if (IsMainEvent(previous)) break;
            if (previous->GetTag() == TAG_CLEF && previous->GetPosition() != 0) before += 3 * u;
            if (IsGraceEvent(previous)) {
                const auto* grace = static_cast<const CVerticalEventChunk*>(previous);
                before += u * GetLeftExtent(*grace) / 4 + GetRightExtent(*grace) * u / 4;
            }
        }
        if (time == 0) before += 2 * u;
        long long after = u * GetRightExtent(*event) / 4;
        if (i == count - 1) after += u;
        AddColumnEntry(time, SaturateToInt(before), SaturateToInt(after), s, event->GetPosition());
    }
}

void CBarLayout::AddColumnEntry(unsigned int time, int before, int after, int staffIndex, int oldPosition)
{
    const size_t slots = static_cast<size_t>(std::max(m_bar->GetMeasureCount(), 0));
    if (staffIndex < 0 || static_cast<size_t>(staffIndex) >= slots) return;
    const auto s = static_cast<size_t>(staffIndex);
    for (tagBarColumn& column : m_columns) {
        if (column.time != time) continue;
        column.before = std::max(column.before, before);
        column.after = std::max(column.after, after);
        // The first event of a staff at a time stands for the staff.
        if (column.oldPositions[s] == kNoEvent) column.oldPositions[s] = oldPosition;
        return;
    }
    tagBarColumn column;
    column.time = time;
    column.before = before;
    column.after = after;
    column.oldPositions.assign(slots, kNoEvent);
    column.oldPositions[s] = oldPosition;
    m_columns.push_back(std::move(column));
    std::stable_sort(m_columns.begin(), m_columns.end(), [](const tagBarColumn& a, const tagBarColumn& b) { return a.time < b.time; });
}

bool CBarLayout::ComputeColumnPositions()
{
    long long sum = 0;
    for (const tagBarColumn& column : m_columns) sum += static_cast<long long>(column.before) + column.after;

    auto length = static_cast<unsigned int>(m_bar->GetContentLength());
    const CTimeSignatureChunk* signature = m_bar->GetTimeSignature();
    if (m_bar->IsLockedToTimeSignature() && signature && static_cast<unsigned int>(signature->GetMeasureDuration()) >= length)
        length = static_cast<unsigned int>(signature->GetMeasureDuration());
    if (length == 0) return false;

    const long long free = kContentWidth - sum;
    if (free < 0 || (m_demand == 0 && free < kFreeWanted)) {
        m_demand = SaturateToInt(sum);
        return false;
    }
    double previousEnd = 0;
    unsigned int previousTime = 0;
    for (tagBarColumn& column : m_columns) {
        const double start = previousEnd + static_cast<double>(column.time - previousTime) * static_cast<double>(free) / length;
        column.position = TruncToInt(start + column.before);
        previousEnd = start + column.before + column.after;
        previousTime = column.time;
    }
    return true;
}

const tagBarColumn* CBarLayout::FindColumn(unsigned int time) const
{
    for (const tagBarColumn& column : m_columns)
        if (column.time == time) return &column;
    return nullptr;
}

CBarLayout::tagBracket CBarLayout::FindColumnBracket(int staffIndex, int oldPosition) const
{
    tagBracket bracket;
    if (staffIndex < 0) return bracket;
    const auto s = static_cast<size_t>(staffIndex);
    for (const tagBarColumn& column : m_columns) {
        if (s >= column.oldPositions.size() || column.oldPositions[s] == kNoEvent) continue;
        const int old = column.oldPositions[s];
        if (old < oldPosition) {
            bracket.previousOld = old;
            bracket.previousNew = column.position;
        } else {
            bracket.nextOld = old;
            bracket.nextNew = column.position;
            break;
        }
    }
    return bracket;
}

int CBarLayout::MapPosition(int staffIndex, int oldPosition) const
{
    const tagBracket b = FindColumnBracket(staffIndex, oldPosition);
    // Coinciding old positions (an element at 0 with the staff's first event at 0) leave no
    // stretch to interpolate in: the element keeps to the previous column.
    if (b.nextOld == b.previousOld) return b.previousNew;
    const double fraction = static_cast<double>(static_cast<long long>(oldPosition) - b.previousOld) /
                            static_cast<double>(static_cast<long long>(b.nextOld) - b.previousOld);
    return TruncToInt(fraction * static_cast<double>(static_cast<long long>(b.nextNew) - b.previousNew) + b.previousNew);
}

int CBarLayout::GetClefPosition(int staffIndex, const CClefChunk& clef, int oldPosition) const
{
    if (oldPosition == 0) return 0;
    const tagBracket b = FindColumnBracket(staffIndex, oldPosition);
    const CMeasure* measure = clef.GetMeasure();
    const long long u = measure ? measure->GetStaffSpaceInPositions() : 0;
    return SaturateToInt(std::max<long long>(static_cast<long long>(b.previousNew) + 1, b.nextNew - 2 * u));
}

// The passes below plan where every element of a measure goes, from the positions before the
// arrangement, and then move them; planning first gives the state that repeating the single
// moves until nothing changes would reach, without ever passing one element over another on the
// way (a move re-sorts the measure, and a grace event passed by its main event would belong to
// the next one).
void CBarLayout::ApplyToMeasures()
{
    for (int s = std::max(m_firstStaff, 0); s <= m_lastStaff; ++s) {
        CMeasure* measure = m_bar->GetMeasure(s);
        if (!measure || measure->IsOnOssiaStaff()) continue;
        std::vector<tagMove> plan;
        plan.reserve(static_cast<size_t>(measure->GetChunkCount()));
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure->GetChunk(i);
            plan.push_back({chunk, chunk->GetPosition(), chunk->GetPosition(), false, false});
        }
        AlignEvents(plan);
        AlignGraceAndClefs(s, plan);
        RepositionOtherChunks(s, plan);
        CenterLoneWholeRest(*measure, plan);
        ApplyPlan(plan);
    }
}

void CBarLayout::AlignEvents(std::vector<tagMove>& plan) const
{
    // Events go straight to their columns: the columns already hold the room between them, and
    // the events' own spacing rule, judged against neighbours that have not moved yet, would
    // stop an event at its grace events.
    for (tagMove& move : plan) {
        if (!IsMainEvent(move.chunk)) continue;
        const tagBarColumn* column = FindColumn(ColumnTime(*static_cast<CVerticalEventChunk*>(move.chunk)));
        if (!column || column->position == move.oldPosition) continue;
        move.target = column->position;
        move.planned = true;
        move.direct = true;
    }
}

void CBarLayout::AlignGraceAndClefs(int staffIndex, std::vector<tagMove>& plan) const
{
    // A grace event stands one position before the event that follows it; grace events after the
    // last main event stand one after the event before them. Grace events are placed directly:
    // one position is closer than the events' spacing rule allows.
    const size_t n = plan.size();
    std::vector<bool> leadsToMain(n, false);
    bool mainFollows = false;
    int nextTarget = 0;
    bool haveNext = false;
    for (size_t k = n; k-- > 0;) {
        tagMove& move = plan[k];
        if (!AsEvent(move.chunk)) continue;
        if (IsMainEvent(move.chunk)) {
            mainFollows = true;
        } else if (mainFollows && haveNext) {
            leadsToMain[k] = true;
            move.target = SaturateToInt(static_cast<long long>(nextTarget) - 1);
            move.planned = move.target != move.oldPosition;
            move.direct = true;
        }
        nextTarget = move.target;
        haveNext = true;
    }
    int previousTarget = 0;
    bool havePrevious = false;
    for (size_t k = 0; k < n; ++k) {
        tagMove& move = plan[k];
        if (!AsEvent(move.chunk)) continue;
        if (IsGraceEvent(move.chunk) && !leadsToMain[k] && havePrevious) {
            move.target = SaturateToInt(static_cast<long long>(previousTarget) + 1);
            move.planned = move.target != move.oldPosition;
            move.direct = true;
        }
        previousTarget = move.target;
        havePrevious = true;
    }
    for (tagMove& move : plan) {
        if (move.chunk->GetTag() != TAG_CLEF) continue;
        const auto* clef = dynamic_cast<const CClefChunk*>(move.chunk);
        if (!clef) continue;
        move.target = GetClefPosition(staffIndex, *clef, move.oldPosition);
        move.planned = move.target != move.oldPosition;
    }
}

void CBarLayout::RepositionOtherChunks(int staffIndex, std::vector<tagMove>& plan) const
{
    for (tagMove& move : plan) {
        if (KeepsItsPosition(move.chunk->GetTag())) continue;
        // Copies that stand for an element of another staff follow that element.
        if (move.chunk->GetTag() == TAG_PDV || move.chunk->IsVisitingLongChunk()) continue;
        move.target = MapPosition(staffIndex, move.oldPosition);
        move.planned = move.target != move.oldPosition;
    }
}

void CBarLayout::ApplyPlan(std::vector<tagMove>& plan)
{
    // Targets keep the list order, so elements going left move first to last and elements going
    // right last to first: none passes another on the way.
    for (tagMove& move : plan)
        if (move.planned && move.target < move.oldPosition) MoveChunk(move);
    for (auto it = plan.rbegin(); it != plan.rend(); ++it)
        if (it->planned && it->target > it->oldPosition) MoveChunk(*it);
}

void CBarLayout::MoveChunk(tagMove& move)
{
    CMeasureChunk* chunk = move.chunk;
    const int current = chunk->GetPosition();
    if (move.direct) {
        if (move.target != current) chunk->ChangePosition(m_transaction, move.target);
        return;
    }
    int proposal = current;
    if (chunk->CanPlaceAt(move.target, proposal)) {
        if (move.target != current) chunk->ChangePosition(m_transaction, move.target);
    } else if (proposal != current) {
        chunk->ChangePosition(m_transaction, proposal);
    }
}

void CBarLayout::CenterLoneWholeRest(const CMeasure& measure, std::vector<tagMove>& plan) const
{
    // Planned rather than moved afterwards, so that an arranged measure records no move that
    // ends where it began.
    CVerticalEventChunk* lone = nullptr;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CVerticalEventChunk* event = AsEvent(measure.GetChunk(i));
        if (!event) continue;
        if (lone) return;
        lone = event;
    }
    if (!lone || lone->CountVoices(false) != 1) return;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* entry = lone->GetVoiceEntry(v);
        if (entry && (entry->GetTag() != TAG_REST || entry->GetKind() != 2)) return;
    }
    for (tagMove& move : plan) {
        if (move.chunk != lone) continue;
        move.target = kContentWidth / 2;
        move.planned = move.target != move.oldPosition;
        move.direct = true;
    }
}
