// Moving through a part's pages, lines and line staves, and what lies under a point.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The part's page next to the page (step -1 or +1); null at either end or without a part.
CScorePage* NeighbourPage(const CScorePage* page, int step)
{
    const CPart* part = page->GetPart();
    if (!part) return nullptr;
    const int count = part->GetPageCount();
    // The page's index is searched for here. At the ends i + step is -1 or the page count, and
    // this relies on GetPage answering null for both.
    for (int i = 0; i < count; ++i)
        if (part->GetPage(i) == page) return part->GetPage(i + step);
    return nullptr;
}

// INT_MIN stands for "no number", so 0 and negative bar numbers remain usable.
int BarNumberOf(const CSystem* system)
{
    const CBarlineChunk* barline = system ? system->GetStartBarline() : nullptr;
    return barline ? barline->GetBarNumber() : INT_MIN;
}

} // namespace

// Page.

int CScorePage::IndexOfLine(const CPageLine* line) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].get() == line) return static_cast<int>(i);
    return -1;
}

// Null asks for the page's last line, which lets a caller start a backward walk. From the first
// line it goes on to the last line of the page before.
CPageLine* CScorePage::GetPrevLine(const CPageLine* line) const
{
    if (!line) return GetLine(GetLineCount() - 1);
    const int index = IndexOfLine(line);
    if (index > 0) return GetLine(index - 1);
    // Must come before the step to the neighbour page, or a line that is not on this page would be
    // answered with one from there.
    if (index < 0) return nullptr;
    const CScorePage* prev = NeighbourPage(this, -1);
    return prev ? prev->GetLine(prev->GetLineCount() - 1) : nullptr;
}

// The forward counterpart of GetPrevLine: null gives the first line, the last line leads to the
// next page, and a line from elsewhere gives null.
CPageLine* CScorePage::GetNextLine(const CPageLine* line) const
{
    if (!line) return GetLine(0);
    const int index = IndexOfLine(line);
    if (index < 0) return nullptr;
    if (index + 1 < GetLineCount()) return GetLine(index + 1);
    const CScorePage* next = NeighbourPage(this, 1);
    return next ? next->GetLine(0) : nullptr;
}

// The empty check comes first because front() on an empty vector is undefined.
bool CScorePage::IsFirstLine(const CPageLine* line) const { return !m_lines.empty() && m_lines.front().get() == line; }
bool CScorePage::IsLastLine(const CPageLine* line) const { return !m_lines.empty() && m_lines.back().get() == line; }

// A line covers the numbers from its first bar to its last, both included: bars 5 to 8 answer for
// 7. Lines with an unnumbered bar at either end are passed over.
CPageLine* CScorePage::FindLineByMeasureNumber(int n) const
{
    for (const auto& line : m_lines) {
        const int first = BarNumberOf(line->GetFirstSystem());
        const int last = BarNumberOf(line->GetLastSystem());
        if (first != INT_MIN && last != INT_MIN && first <= n && n <= last) return line.get();
    }
    return nullptr;
}

// Goes by the bars' indices rather than their printed numbers, so bars without a barline number
// are found as well.
CPageLine* CScorePage::FindLineBySystemIndex(int i) const
{
    for (const auto& line : m_lines) {
        const CSystem* first = line->GetFirstSystem();
        const CSystem* last = line->GetLastSystem();
        if (first && last && first->GetIndex() <= i && i <= last->GetIndex()) return line.get();
    }
    return nullptr;
}

// Compares each placed bar by identity, needing neither number nor index.
CPageLine* CScorePage::FindLineOfSystem(const CSystem* system) const
{
    if (!system) return nullptr;
    for (const auto& line : m_lines)
        for (const tagPlacedSystem& placed : line->GetPlacedSystems())
            if (placed.system == system) return line.get();
    return nullptr;
}

// The first line with a hit wins. outLine is written on a miss too, as null, so callers need not
// preset it.
CLineStaff* CScorePage::HitLineStaff(const CPoint& point, CScoreDrawer& drawer, CPageLine** outLine) const
{
    for (const auto& line : m_lines) {
        if (CLineStaff* hit = line->HitLineStaff(point, drawer)) {
            if (outLine) *outLine = line.get();
            return hit;
        }
    }
    if (outLine) *outLine = nullptr;
    return nullptr;
}

int CScorePage::FindNearestLineStaff(const CPoint& point, const CScoreDrawer& drawer, CLineStaff** out) const
{
    int best = INT_MAX;
    CLineStaff* bestStaff = nullptr;
    for (const auto& line : m_lines) {
        CLineStaff* found = nullptr;
        const int distance = line->FindNearestLineStaff(point, drawer, &found);
        // The test for no staff yet lets in one whose distance is capped at INT_MAX; by distance
        // alone it could never win. On a tie the earlier line stays. Without any staff the result
        // is INT_MAX and out receives null.
        if (found && (!bestStaff || distance < best)) {
            best = distance;
            bestStaff = found;
        }
    }
    if (out) *out = bestStaff;
    return best;
}

// Page line.

CSystem* CPageLine::GetSystemAt(int i) const
{
    return i >= 0 && i < GetSystemCount() ? m_placed[static_cast<size_t>(i)].system : nullptr;
}

CLineStaff* CPageLine::GetFirstLineStaff() const { return m_lineStaves.empty() ? nullptr : m_lineStaves.front().get(); }

CLineStaff* CPageLine::FindLineStaffOfStaff(const CStaff* staff) const
{
    if (!staff) return nullptr;
    for (const auto& ls : m_lineStaves)
        if (ls->GetStaff() == staff) return ls.get();
    return nullptr;
}

// Counts main staves only: n goes down just for staves that are not ossias, thanks to the order of
// the two conditions. With main, ossia, main on the line, n = 1 gives the third staff.
CLineStaff* CPageLine::GetMainLineStaff(int n) const
{
    if (n < 0) return nullptr;
    for (const auto& ls : m_lineStaves)
        if (!ls->IsOssia() && n-- == 0) return ls.get();
    return nullptr;
}

int CPageLine::CountNonOssiaStaves() const
{
    return static_cast<int>(std::count_if(m_lineStaves.begin(), m_lineStaves.end(), [](const auto& ls) { return !ls->IsOssia(); }));
}

bool CPageLine::IsFirstOnPage() const { return m_page && m_page->IsFirstLine(this); }
bool CPageLine::IsLastOnPage() const { return m_page && m_page->IsLastLine(this); }
// Needs both the part's first page and that page's first line. A line without a page answers
// false.
bool CPageLine::IsFirstOfPart() const { return m_page && m_page->IsFirstPageOfPart() && m_page->IsFirstLine(this); }
int CPageLine::GetTop() const { return m_page ? m_page->GetLineTop(this) : 0; }

// Rows for staves not on this line stay 0, because the whole table is cleared first. The size is
// spelled out since an array parameter is a pointer, and sizeof(table) would give only the
// pointer's size.
void CPageLine::CollectVoiceUsage(int table[100][4]) const
{
    std::memset(table, 0, sizeof(int) * 100 * 4);
    for (const auto& ls : m_lineStaves) {
        const int staff = ls->GetStaffIndex();
        // The table has room for indices 0 to 99; others are skipped rather than written outside
        // it.
        if (staff < 0 || staff >= 100) continue;
        for (int v = 0; v < 4; ++v) table[staff][v] = ls->HasVoice(v) ? 1 : 0;
    }
}

// The row can be turned into a position only with the staff set as the drawer's current one, so
// each candidate is set in turn. The previous staff is remembered and put back on a hit and on a
// miss alike.
CLineStaff* CPageLine::HitLineStaff(const CPoint& point, CScoreDrawer& drawer) const
{
    const CLineStaff* previous = drawer.GetCurrentLineStaff();
    CLineStaff* hit = nullptr;
    for (const auto& ls : m_lineStaves) {
        const tagDrawnStaffGeometry& g = ls->GetDrawnGeometry();
        if (point.x < g.left || point.x > g.right) continue;
        drawer.SetCurrentLineStaff(ls.get());
        const int word = drawer.YToCrossStaffPosition(point.y, true, STAFF_SELECT_CURRENT);
        // Only a position on the line staff's own lines counts, whatever its line count.
        const int position = word & ~STAFF_SELECT_MASK;
        // The word carries a staff selection beside the position. A row that resolves to a
        // neighbouring staff has another selection and is rejected, even if its position would
        // fit.
        if ((word & STAFF_SELECT_MASK) == STAFF_SELECT_CURRENT && position >= ls->GetBottomLinePosition() &&
            position <= ls->GetTopLinePosition()) {
            hit = ls.get();
            break;
        }
    }
    if (previous) drawer.SetCurrentLineStaff(previous);
    return hit;
}

// Measures to the staff's drawn rectangle, so a point inside has distance 0. The result is the
// squared distance, which orders staves as the distance itself would and spares the root.
int CPageLine::FindNearestLineStaff(const CPoint& point, const CScoreDrawer& drawer, CLineStaff** out) const
{
    const double zoom = drawer.GetZoomPercent() > 0 ? drawer.GetZoomPercent() : 100.0;
    double best = 0;
    CLineStaff* bestStaff = nullptr;
    for (const auto& ls : m_lineStaves) {
        const tagDrawnStaffGeometry& g = ls->GetDrawnGeometry();
        double dx = 0;
        if (point.x < g.left) dx = static_cast<double>(g.left) - point.x;
        else if (point.x > g.right) dx = static_cast<double>(point.x) - g.right;
        double dyPixels = 0;
        if (point.y < g.topRow) dyPixels = static_cast<double>(g.topRow) - point.y;
        else if (point.y > g.bottomRow) dyPixels = static_cast<double>(point.y) - g.bottomRow;
        // Rows are in pixels, so the zoom is taken out before they are combined with x. At 200
        // percent, 80 pixels below the staff count as 40; with 30 to the side that makes 900 +
        // 1600 = 2500.
        const double dy = dyPixels * 100.0 / zoom;
        const double distance = dx * dx + dy * dy;
        if (!bestStaff || distance < best) {
            best = distance;
            bestStaff = ls.get();
        }
    }
    if (out) *out = bestStaff;
    if (!bestStaff) return INT_MAX;
    // Capped before the cast, because converting a double too large for int is undefined. A
    // distance of 65536 alone already squares to more than INT_MAX.
    return best >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(best);
}

// Line staff.

int CLineStaff::IndexOfMeasure(const CMeasure* measure) const
{
    // Without this check null would match an empty slot in the measure list.
    if (!measure) return -1;
    const auto it = std::find(m_measures.begin(), m_measures.end(), measure);
    return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

bool CLineStaff::HasVoice(int voice) const
{
    if (voice < 0 || voice >= CVerticalEventChunk::kVoices) return false;
    for (const CMeasure* measure : m_measures) {
        if (!measure) continue;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            // The tag is tested before the cast, since only vertical events have voice entries.
            if (chunk && chunk->GetTag() == TAG_VERT &&
                static_cast<const CVerticalEventChunk*>(chunk)->GetVoiceEntry(voice))
                return true;
        }
    }
    return false;
}

// With null the search starts at the first measure. Otherwise it finds the measure holding the
// element, looks through the rest of that measure, and then takes the first match in the measures
// after it.
CMeasureChunk* CLineStaff::FindNextChunk(const CMeasureChunk* after, DWORD tag) const
{
    // Without the element on the line staff the scan below starts past the end.
    size_t start = 0;
    if (after) {
        for (; start < m_measures.size(); ++start) {
            const CMeasure* measure = m_measures[start];
            if (!measure) continue;
            bool holds = false;
            for (int i = 0; i < measure->GetChunkCount() && !holds; ++i) holds = measure->GetChunk(i) == after;
            if (!holds) continue;
            if (CMeasureChunk* next = measure->FindNextChunk(after, tag)) return next;
            // Steps past the measure just searched. Scanning it again from its beginning could
            // return an element that stands before the given one.
            ++start;
            break;
        }
    }
    for (; start < m_measures.size(); ++start)
        if (const CMeasure* measure = m_measures[start])
            if (CMeasureChunk* next = measure->FindFirstChunk(tag)) return next;
    return nullptr;
}

// The first measure's value stands for the whole line staff; without that measure it is 0.
int CLineStaff::GetLyricPosition() const
{
    const CMeasure* first = GetMeasure(0);
    return first ? first->GetParam(CMeasure::PARAM_VERTICAL_POSITION) : 0;
}

// One measure with a lyric line is enough, and empty slots are passed over.
bool CLineStaff::HasLyrics() const
{
    return std::any_of(m_measures.begin(), m_measures.end(), [](const CMeasure* m) { return m && m->GetLyricLineCount() > 0; });
}
