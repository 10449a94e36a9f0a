/*
 * Handles one bar's piece of a beam: its list of stems, how many beams reach each stem from either
 * side, its screen item, its drag handles and its drawing. The beam record hands out the stems
 * first, then sets the segment's x range and calls BuildBeamCounts; Draw works from those stored
 * counts and not from the stems. Stems and segment point at each other, so a stem that leaves has
 * its back pointer cleared. A dragged handle changes the record's begin or end position.
 */
#include "score/spanning/BeamChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"

#include <algorithm>

namespace {

const DWORD kSegmentTag = MakeTag("bea~");

// The item's rows: 12 and 14 steps above the bottom line, no staff selector.
constexpr int kItemTop = 0x800C00;
constexpr int kItemBottom = 0x800E00;
constexpr int kHandleLayer = 1;
constexpr DWORD kHandleFlag = 0x1;

// A kind of 5 gives one beam and 6 gives two. Kinds of 4 and below give zero or less, which Draw
// skips.
int BeamsOf(const CStemChunk* stem) { return stem ? stem->GetKind() - 4 : 0; }

} // namespace

CBeamChunk::CBeamChunk(DWORD id, CBeamChunkData* data) : CLongChunk(kSegmentTag, id, data), m_beam(data) {}

CBeamChunk::~CBeamChunk() { ClearStems(); }

CStemChunk* CBeamChunk::GetStem(int i) const
{
    return i >= 0 && i < GetStemCount() ? m_stems[static_cast<size_t>(i)] : nullptr;
}

void CBeamChunk::AddStem(CStemChunk* stem)
{
    if (!stem) return;
    stem->SetBeamSegment(this);
    m_stems.push_back(stem);
}

void CBeamChunk::RemoveStem(CStemChunk* stem)
{
    // The back pointer is cleared only while it still names this segment, since the stem may have
    // been given to another one already. ClearStems checks the same.
    if (stem && stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
    std::erase(m_stems, stem);
}

void CBeamChunk::ClearStems()
{
    for (CStemChunk* stem : m_stems)
        if (stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
    m_stems.clear();
}

void CBeamChunk::BuildBeamCounts(const CStemChunk* before, const CStemChunk* after) { BuildBeamCounts(before, after, nullptr); }

// Entries 1 to n stand for the segment's own stems, entry 0 and entry n + 1 for the nearest stems
// in other bars; without such a stem the entry stays zero. When given, parts must hold one element
// per stem in the same order.
void CBeamChunk::BuildBeamCounts(const CStemChunk* before, const CStemChunk* after, const tagStemXParts* parts)
{
    const size_t n = m_stems.size();
    m_counts.assign(n + 2, Count{});
    if (before) m_counts[0].right = m_counts[0].count = BeamsOf(before);
    if (after) {
        m_counts[n + 1].left = m_counts[n + 1].count = BeamsOf(after);
        // The neighbour in a later bar is placed at the segment's right edge, as x counts from the
        // start there.
        m_counts[n + 1].x = GetXEnd() - GetXBegin();
    }
    for (size_t i = 1; i <= n; ++i) {
        const CStemChunk* stem = m_stems[i - 1];
        m_counts[i].count = BeamsOf(stem);
        m_counts[i].x = parts ? stem->StemXFrom(parts[i - 1]) : stem->GetStemX();
        m_counts[i].hookLeft = stem->GetHalfBeamDirection() == 0;
    }
    for (size_t k = 1; k <= n; ++k) {
        // Two neighbours share the smaller of their counts. Stems with 1, 3 and 1 beams leave the
        // middle one with 1 on each side, so its other two must hook.
        m_counts[k].left = std::min(m_counts[k - 1].count, m_counts[k].count);
        m_counts[k].right = std::min(m_counts[k + 1].count, m_counts[k].count);
    }
    // Beams that neither neighbour shares hook to one side.
    for (size_t l = 1; l <= n; ++l) {
        Count& c = m_counts[l];
        if (c.left == c.count || c.right == c.count) continue;
        // A last stem with nothing after it hooks left and a first stem with nothing before it
        // hooks right, so that a hook never points out of the beam. In between, the stem's own
        // half-beam direction decides.
        if (l == n && m_counts[n + 1].left == 0) c.left = c.count;
        else if (l == 1 && m_counts[0].right == 0) c.right = c.count;
        else if (c.hookLeft) c.left = c.count;
        else c.right = c.count;
    }
}

void CBeamChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    item->Set(this, x0 + GetXBegin(), kItemTop, x0 + GetXEnd(), kItemBottom, x0 + GetXBegin());
    list.push_back(static_cast<DWORD>(index));
}

void CBeamChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!pool || !item || !m_beam || m_beam->IsOnTablature()) return;
    const auto bind = [&](int x, int position, int kind) {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        if (!point) return;
        point->Bind(x, position, kHandleLayer, this, kind);
        point->flags |= kHandleFlag;
        list.push_back(static_cast<DWORD>(index));
    };
    if (m_beam->IsFirstSegment(this)) bind(item->left, m_beam->GetBeginPitch(), POINT_BEGIN);
    if (m_beam->IsLastSegment(this)) bind(item->right, m_beam->GetEndPitch(), POINT_END);
}

void CBeamChunk::DragEnd(const CLinkPoint& point, int position, COperationTransaction* transaction)
{
    if (!m_beam) return;
    if (point.kind == POINT_BEGIN) m_beam->ChangeBeginPitch(transaction, position);
    else if (point.kind == POINT_END) m_beam->ChangeEndPitch(transaction, position);
}

void CBeamChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item || !m_beam) return;
    const CMeasure* measure = GetMeasure();
    const int s = item->GetLineSpacing();
    int hook = 9 * s / 8;
    // The x where the whole beam would start if all its bars stood in one row. With the total
    // length and the rise it puts every piece on the same slanted line.
    const int origin = item->left - GetRawLengthBefore();
    // A piece that comes in from an earlier bar begins at 0 and is drawn from the bar's content
    // edge.
    const int xl = item->left == 0 && measure ? measure->GetContentLeft() : item->left;
    const int mx = measure ? measure->GetLineX() : 0;
    const bool upward = m_beam->GetFirstStemSide();
    const bool tablature = m_beam->IsOnTablature();
    int rise = 0;
    int y0 = 0;
    if (tablature) {
        // Note values not printed on tablature: the beams show greyed on the screen, on the line
        // staff being worked on only.
        if (!AppGetBool(PROP_TAB_PRINT_NOTE_VALUES)) {
            if (drawer->IsPaperRendering() || !(flags & DRAW_FULL_STRENGTH)) return;
            flags |= DRAW_HIDDEN;
        }
        const int firstLine = measure ? measure->GetParam(CMeasure::PARAM_FIRST_LINE) : CMeasure::kDefaultFirstLine;
        const int lines = measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : CMeasure::kDefaultLineCount;
        // On tablature the beam is level, at 256 units a step. With lines two steps apart, six
        // lines from step 0 end at step 10 and the far beam lies at 15, five steps beyond.
        y0 = upward ? (firstLine - 5) * 256 : (firstLine + 2 * lines + 3) * 256;
    } else {
        rise = static_cast<int>(static_cast<unsigned>(m_beam->GetEndPitch()) - static_cast<unsigned>(m_beam->GetBeginPitch()));
        y0 = m_beam->GetBeginPitch();
    }
    const bool thin = m_beam->IsSmall() || tablature;
    // At a line spacing of 16 a hook is 18 long, or 9 for a thin beam.
    if (thin) hook /= 2;
    const int total = m_beam->GetTotalLength();
    CElementColorScope color(*drawer, flags, m_beam->GetVoice());
    const auto beams = [&](int count, int from, int to) {
        if (count > 0) drawer->DrawBeams(count, total, rise, origin, from, to, y0, upward, thin);
    };
    // Before the first BuildBeamCounts the list is empty, and the subtraction below would wrap
    // around.
    if (m_counts.size() < 2) return;
    const size_t n = m_counts.size() - 2;
    for (size_t i = 1; i + 1 <= n; ++i) {
        const Count& a = m_counts[i];
        const Count& b = m_counts[i + 1];
        const int xi = a.x + mx;
        const int xj = b.x + mx;
        // Shared beams run the full gap and any surplus becomes a hook. Between stems with 1 and 2
        // beams, where the second is the last, one beam spans the gap and the second stem's two
        // are drawn over the hook length.
        beams(std::min(a.right, b.left), xi, xj);
        if (a.right > b.left) beams(a.right, xi, xi + hook);
        if (a.right < b.left) beams(b.left, xj - hook, xj);
    }
    // A bar without stems of its own, passed by a longer beam: the beams shared by the stems
    // around it run straight through.
    if (n == 0) {
        beams(std::min(m_counts[0].right, m_counts[1].left), xl, item->right);
        return;
    }
    const Count& first = m_counts[1];
    const Count& last = m_counts[n];
    beams(std::min(m_counts[0].right, first.left), xl, first.x + mx);
    beams(std::min(last.right, m_counts[n + 1].left), last.x + mx, item->right);
    if (last.right > m_counts[n + 1].left) beams(last.right, last.x + mx, last.x + mx + hook);
    if (m_counts[0].right < first.left) beams(first.left, first.x + mx - hook, first.x + mx);
}
