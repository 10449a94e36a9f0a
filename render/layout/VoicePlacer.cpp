#include "render/layout/VoicePlacer.h"

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/KindCast.h"

#include <algorithm>
#include <climits>

namespace {

// Extents are in placement units (1/256 of a staff position).
int ToPosition(int extent) { return extent >> 8; }

// A note in the stem's own column stands left of the stem line; the others right of it.
bool InOwnColumn(const CNoteChunk& note) { return note.GetSide() == 1; }

// A stem whose heads lie left of its stem line draws the line one head width in.
bool HasDisplacedHeads(const CStemChunk& stem) { return stem.HasLeftHeads(); }

bool HasAccidental(const CNoteChunk& note) { return (note.GetAccidental() & 0xFC) != 0; }

} // namespace

CVoicePlacer::CVoicePlacer(CVerticalEventChunk& event) : m_event(&event) {}

CVoicePlacer::CVoicePlacer() = default;

CVoicePlacer::~CVoicePlacer() = default;

int CVoicePlacer::GetCellRight(int position) const
{
    const tagPlacementCell* cell = Cell(position);
    return cell ? cell->right : 0;
}

tagPlacementCell* CVoicePlacer::Cell(long long position)
{
    const long long index = position - m_low;
    return index >= 0 && index < static_cast<long long>(m_cells.size()) ? &m_cells[static_cast<size_t>(index)] : nullptr;
}

const tagPlacementCell* CVoicePlacer::Cell(long long position) const
{
    return const_cast<CVoicePlacer*>(this)->Cell(position);
}

int CVoicePlacer::ClampToRange(int value) const
{
    if (value > m_high - 2) value = m_high - 2;
    if (value < m_low + 2) value = m_low + 2;
    return value;
}

void CVoicePlacer::Fill(long long from, long long to, int right)
{
    // Only the cells that exist: a narrow range cut at the staff's limits may leave from..to
    // partly outside.
    from = std::max(from, static_cast<long long>(m_low));
    to = std::min(to, static_cast<long long>(m_high) - 1);
    if (from <= to) m_maxRight = std::max(m_maxRight, right);
    for (long long p = from; p <= to; ++p) *Cell(p) = tagPlacementCell{nullptr, right};
}

void CVoicePlacer::Run() { Place(true); }

void CVoicePlacer::Place(bool keepCells)
{
    m_voices.clear();
    m_ranges.clear();
    m_cells.clear();
    m_slots.clear();
    m_low = m_high = m_maxRight = 0;
    if (!m_event || !CollectVoices()) return;
    // The first voice placed finds every cell free and stands at 0, where CollectVoices put it.
    const bool placing = keepCells || m_voices.size() > 1;
    if (!InitCells(placing)) return;
    for (size_t v = 0; placing && v < m_voices.size(); ++v) {
        CDurationChunk* voice = m_voices[v];
        if (auto* stem = ExactCast<CStemChunk>(voice)) PlaceStem(*stem);
        else if (auto* rest = ExactCast<CRestChunk>(voice)) PlaceRest(*rest);
    }
    CollectAccidentals();
    if (m_slots.empty()) return;
    OrderAccidentalSlots();
    PlaceAccidentalSlots();
    WriteAccidentalColumns();
}

void CVoicePlacer::Run(CVerticalEventChunk& event, bool keepCells)
{
    m_event = &event;
    Place(keepCells);
}

bool CVoicePlacer::CollectVoices()
{
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        CDurationChunk* voice = m_event->GetVoiceEntry(v);
        // Stems and rests are placed; tablature stems stand on their strings.
        if (!ExactCast<CStemChunk>(voice) && !ExactCast<CRestChunk>(voice)) continue;
        voice->SetXOffset(0);
        m_voices.push_back(voice);
    }
    if (m_voices.empty()) return false;
    const auto byOrder = [](const CDurationChunk* a, const CDurationChunk* b) { return a->GetVoiceOrder() < b->GetVoiceOrder(); };
    // Voices mostly stand in their order already; the sort takes a buffer only when they do not.
    if (!std::is_sorted(m_voices.begin(), m_voices.end(), byOrder)) std::stable_sort(m_voices.begin(), m_voices.end(), byOrder);
    return true;
}

bool CVoicePlacer::InitCells(bool makeCells)
{
    int high = 0;
    int low = INT_MAX;
    for (const CDurationChunk* voice : m_voices) {
        const auto* stem = ExactCast<const CStemChunk>(voice);
        if (stem && stem->GetNoteCount() == 0) return false;
        const VoiceRange range{ToPosition(voice->GetBottomExtent(false)), ToPosition(voice->GetTopExtent(false)),
                               stem && HasDisplacedHeads(*stem) ? stem : nullptr};
        m_ranges.push_back(range);
        high = std::max(high, range.top);
        low = std::min(low, range.bottom);
    }
    if (high == 0 || low == INT_MAX || high == low) return false;
    high = std::clamp(high + kMargin, kLowestPosition, kHighestPosition);
    low = std::clamp(low - kMargin, kLowestPosition, kHighestPosition);
    if (high <= low) return false;
    m_high = high;
    m_low = low;
    if (makeCells) m_cells.assign(static_cast<size_t>(high - low), tagPlacementCell{});
    return true;
}

void CVoicePlacer::PlaceRest(CRestChunk& rest)
{
    const int from = ClampToRange(ToPosition(rest.GetBottomExtent(false)) - 1);
    const int to = ClampToRange(ToPosition(rest.GetTopExtent(false)) + 1);
    int x = 0;
    for (int p = from; p <= to; ++p)
        if (const tagPlacementCell* cell = Cell(p)) x = std::max(x, cell->right);
    rest.SetXOffset(x);
    Fill(from, to, x + CRestChunk::WidthOfKind(rest.GetKind()));
}

void CVoicePlacer::PlaceStem(CStemChunk& stem)
{
    const int from = ClampToRange(ToPosition(stem.GetBottomExtent(false)));
    const int to = ClampToRange(ToPosition(stem.GetTopExtent(false)) + 1);

    // The own-column heads go right of what the earlier voices left at their positions; the first
    // heads that can share a head already standing there add nothing.
    int e = 0;
    bool shared = false;
    bool started = false;
    for (int i = 0; i < stem.GetNoteCount(); ++i) {
        CNoteChunk* note = stem.GetNote(i);
        if (!InOwnColumn(*note)) continue;
        const tagPlacementCell* cell = Cell(note->GetPositionWord());
        if (!cell) continue;
        if (!started && cell->note && note->CanShareHead(*cell->note)) {
            shared = true;
            continue;
        }
        e = std::max(e, cell->right);
        shared = false;
        started = true;
    }

    // The stem line stands right of everything in its range, one unit further past a shared head.
    const int f = HasDisplacedHeads(stem) ? 4 : 0;
    // No cell reaching past e + f (the first voice placed), no cell moves the line.
    for (int p = from; m_maxRight > e + f && p <= to; ++p) {
        const tagPlacementCell* cell = Cell(p);
        if (!cell || cell->right == 0 || cell->right <= e + f) continue;
        bool rightHead = false;
        for (int i = 0; i < stem.GetNoteCount() && !rightHead; ++i) {
            const CNoteChunk* note = stem.GetNote(i);
            rightHead = note->GetPositionWord() == p && !InOwnColumn(*note);
        }
        if (rightHead) continue;
        e = std::max(e, cell->right - f);
        if (shared) {
            ++e;
            shared = false;
        }
    }
    stem.SetXOffset(e);
    Fill(from, to, e + f + 1);

    // Heads right of the stem line take their position and the two around it.
    for (int i = 0; i < stem.GetNoteCount(); ++i) {
        CNoteChunk* note = stem.GetNote(i);
        const long long p = note->GetPositionWord();
        if (InOwnColumn(*note) || !Cell(p)) continue;
        Fill(p - 1, p + 1, e + f + 4);
        Cell(p)->note = note;
    }

    // The flag of an unbeamed eighth or shorter.
    if (stem.GetKind() >= 5 && !stem.HasBeam()) {
        long long lo = static_cast<long long>(ToPosition(stem.GetFlagBottom())) + 1;
        long long hi = static_cast<long long>(ToPosition(stem.GetFlagTop())) - 1;
        const long long lowest = stem.GetBottomPosition();
        if (stem.IsStemDown() && hi >= lowest - 1) hi = lowest - 1;
        lo = std::min(lo, static_cast<long long>(m_high) - 1);
        hi = std::min(hi, static_cast<long long>(m_high) - 1);
        const long long floor = static_cast<long long>(m_low) + 1;
        Fill(std::max(floor, lo), std::max(floor, hi), e + f + 6);
    }
}

void CVoicePlacer::CollectAccidentals()
{
    for (CDurationChunk* voice : m_voices) {
        const auto* stem = ExactCast<const CStemChunk>(voice);
        if (!stem) continue;
        for (int i = 0; i < stem->GetNoteCount(); ++i) {
            const CNoteChunk* note = stem->GetNote(i);
            if (!HasAccidental(*note)) continue;
            tagAccidentalSlot slot;
            slot.position = note->GetPositionWord();
            slot.headX = note->GetHeadColumn();
            CNoteChunk::GetAccidentalMetrics(note->GetAccidental(), slot.above, slot.below, slot.width);
            slot.displaced = InOwnColumn(*note) ? 0 : 1;
            AddAccidentalSlot(slot);
        }
    }
}

void CVoicePlacer::AddAccidentalSlot(const tagAccidentalSlot& slot)
{
    for (tagAccidentalSlot& s : m_slots) {
        if (s.position != slot.position) continue;
        s.headX = std::min(s.headX, slot.headX);
        s.above = std::max(s.above, slot.above);
        s.below = std::max(s.below, slot.below);
        s.width = std::max(s.width, slot.width);
        return;
    }
    m_slots.push_back(slot);
}

void CVoicePlacer::OrderAccidentalSlots()
{
    // An event has a few slots: an insertion sort keeps equal ones in order without the buffer a
    // stable sort takes.
    const auto before = [](const tagAccidentalSlot& a, const tagAccidentalSlot& b) {
        if (a.headX != b.headX) return a.headX > b.headX;
        if (a.displaced != b.displaced) return a.displaced > b.displaced;
        return a.position > b.position;
    };
    for (size_t i = 1; i < m_slots.size(); ++i) {
        const tagAccidentalSlot slot = m_slots[i];
        size_t j = i;
        for (; j > 0 && before(slot, m_slots[j - 1]); --j) m_slots[j] = m_slots[j - 1];
        m_slots[j] = slot;
    }
    // Each pass walks down the unplaced slots and takes every one that clears the last one taken;
    // the first of a pass always fits, so every pass places at least one.
    int count = 0;
    for (bool left = true; left;) {
        left = false;
        bool first = true;
        long long a = 0;
        long long b = 0;
        for (tagAccidentalSlot& slot : m_slots) {
            if (slot.placed) continue;
            if (!first && a - slot.above - b + 1 < slot.position) {
                left = true;
                continue;
            }
            first = false;
            slot.order = count++;
            slot.placed = 1;
            a = slot.position;
            b = slot.below;
        }
    }
    // The orders are 0 .. count - 1, each once: every slot goes straight to its place.
    m_ordered.resize(m_slots.size());
    for (const tagAccidentalSlot& slot : m_slots) m_ordered[static_cast<size_t>(slot.order)] = slot;
    m_slots.swap(m_ordered);
}

void CVoicePlacer::ClearSlotFlags()
{
    for (tagAccidentalSlot& slot : m_slots) slot.placed = 0;
}

void CVoicePlacer::PlaceAccidentalSlots()
{
    ClearSlotFlags();
    for (tagAccidentalSlot& slot : m_slots) {
        const long long from = static_cast<long long>(slot.position) - slot.below;
        const long long to = static_cast<long long>(slot.position) + slot.above - 1;
        slot.x = GetObstacleX(std::max<long long>(from, INT_MIN), std::min<long long>(to, INT_MAX));
        slot.placed = 1;
    }
}

int CVoicePlacer::GetObstacleX(long long from, long long to) const
{
    // The least over the positions of the least over what covers each: each voice and slot is
    // asked once about the whole range. Only a displaced stem's heads differ by position.
    int x = INT_MAX;
    if (from > to) return x;
    for (size_t v = 0; v < m_voices.size(); ++v) {
        const VoiceRange& range = m_ranges[v];
        const long long low = std::max<long long>(from, range.bottom);
        const long long high = std::min<long long>(to, range.top);
        if (low > high) continue;
        if (const CStemChunk* stem = range.displaced) {
            x = std::min(x, stem->GetXOffset() + 4);
            for (int i = 0; i < stem->GetNoteCount(); ++i) {
                const long long p = stem->GetNote(i)->GetPositionWord();
                if (p >= low && p <= high) x = std::min(x, stem->GetNote(i)->GetHeadColumn());
            }
        } else {
            x = std::min(x, m_voices[v]->GetXOffset());
        }
    }
    for (const tagAccidentalSlot& slot : m_slots) {
        if (!slot.placed) continue;
        // The slot covers the positions strictly between its lower and upper reach.
        const long long low = std::max(from, static_cast<long long>(slot.position) - slot.below + 1);
        const long long high = std::min(to, static_cast<long long>(slot.position) + slot.above - 1);
        if (low <= high) x = std::min(x, slot.x == INT_MAX ? INT_MAX : slot.x - slot.width);
    }
    return x;
}

void CVoicePlacer::WriteAccidentalColumns()
{
    for (CDurationChunk* voice : m_voices) {
        auto* stem = ExactCast<CStemChunk>(voice);
        if (!stem) continue;
        for (int i = 0; i < stem->GetNoteCount(); ++i) {
            CNoteChunk* note = stem->GetNote(i);
            if (!HasAccidental(*note)) continue;
            for (const tagAccidentalSlot& slot : m_slots)
                if (slot.position == note->GetPositionWord()) note->SetAccidentalOffset(slot.x == INT_MAX ? -1 : slot.x - 1);
        }
    }
}
