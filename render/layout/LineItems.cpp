// The item lists of a line staff: building, sorting, adopting and releasing its screen items and
// link points, the ossia ranges, hit tests on items and measures, and drag selection.
#include "app/settings/PropertiesOwner.h"

#include "platform/core/Saturate.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IScoreSelection.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Run-time segments of ossia ranges.
constexpr DWORD TAG_OSSIA_SEGMENT = MakeTag("oss~");
// Fine positions of the bottom and top line of a five-line staff of the own staff.
constexpr int kMeasureBottom = 0x8800000;
// The top is the larger number: fine positions grow upwards. The two differ by 0x800, which is 8
// whole positions of 256 fine steps each.
constexpr int kMeasureTop = 0x8800800;
// Sizes beyond this count as this in the area sort.
constexpr long long kAreaSideLimit = 65535;

// min(height, 65535) x min(width, 65535): at most 65535 x 65535, which needs 64 bits.
long long SortArea(const CScreenItem& item)
{
    // Subtracted in 64 bits, so edges far apart cannot overflow. An item 70000 high and 10 wide
    // counts as 65535 x 10.
    const long long height = std::min(static_cast<long long>(item.bottom) - item.top, kAreaSideLimit);
    const long long width = std::min(static_cast<long long>(item.right) - item.left, kAreaSideLimit);
    return height * width;
}

// An empty slot takes no width. The item building and the measure searches both add up these
// widths, so they must keep using the same rule for hits to match what was built.
int MeasureWidth(const CMeasure* measure) { return measure ? measure->GetSystemWidth() : 0; }

// "Lyrics": 0 shows them (also without a document).
bool ShowsLyrics(const CLineStaff& lineStaff)
{
    const CMeasure* measure = lineStaff.GetMeasure(0);
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    const IPropertiesOwner* properties = bar ? bar->GetDocProperties() : nullptr;
    return !properties || properties->GetInt(PROP_LYRIC_APPEARANCE) == 0;
}

// The fine position of a row in pixels on the current line staff (own staff, neighbours allowed).
int FinePositionOfRow(const CScoreDrawer& drawer, int y)
{
    // Keeps the low 24 bits as the position and moves them up by 8, leaving the low byte for the
    // fraction. Position 0x88004 becomes 0x8800400, halfway between kMeasureBottom and
    // kMeasureTop.
    const DWORD word = static_cast<DWORD>(drawer.YToCrossStaffPosition(y, true, STAFF_SELECT_CURRENT)) & 0xFFFFFF;
    return static_cast<int>(word << 8);
}

} // namespace

// Without a page line an empty list stands in, so no measure has a layout entry and no courtesy
// space is taken off. It is static because the other overload takes it by reference.
void CLineStaff::BuildScreenItems(bool lyricsOnly)
{
    static const std::vector<tagPlacedSystem> kNone;
    BuildScreenItems(m_line ? m_line->GetPlacedSystems() : kNone, lyricsOnly);
}

// Releases the old items, lets the measures create new ones from left to right, then sorts and
// adopts them into the staff's lists. With lyricsOnly set, just the lyric list is rebuilt; the
// plain items and barlines keep their records, apart from the ossia filter at the end.
void CLineStaff::BuildScreenItems(const std::vector<tagPlacedSystem>& placed, bool lyricsOnly)
{
    ReleaseScreenItems(lyricsOnly);
    if (!m_itemPool) return;
    std::vector<DWORD> plain, barlines, lyrics;
    const bool firstLineStaff = m_line && m_line->GetFirstLineStaff() == this;
    // Matters only for a lyrics-only build. In a full build BuildItems receives the lyric list
    // itself.
    const bool showLyrics = lyricsOnly && ShowsLyrics(*this);
    const int last = GetMeasureCount() - 1;
    long long x = 0;
    for (int i = 0; i <= last; ++i) {
        CMeasure* measure = m_measures[static_cast<size_t>(i)];
        // The placed list may be shorter than the measure list; measures beyond it are built
        // without an entry.
        const tagPlacedSystem* entry = i < static_cast<int>(placed.size()) ? &placed[static_cast<size_t>(i)] : nullptr;
        if (measure && !lyricsOnly) {
            // Only the first measure builds a barline at its start; each measure builds one at its
            // end further down.
            if (i == 0)
                measure->BuildBarlineItems(m_itemPool, true, 0, m_lineSpacing, plain, barlines, firstLineStaff, true, false,
                                           placed.empty() ? nullptr : &placed.front());
            measure->BuildItems(m_itemPool, SaturateToInt(x), m_lineSpacing, plain, lyrics, i == 0, i == last, entry);
        } else if (measure && showLyrics) {
            measure->BuildLyricItems(m_itemPool, SaturateToInt(x), m_lineSpacing, lyrics);
        }
        // Advanced before the end barline is built, so that it lands on the measure's right edge,
        // less the courtesy space. A measure from 3000 to 5000 with a courtesy end of 940 gets its
        // barline at 4060.
        x += MeasureWidth(measure);
        if (measure && !lyricsOnly)
            measure->BuildBarlineItems(m_itemPool, false, SaturateToInt(x - (entry ? entry->courtesyEnd : 0)), m_lineSpacing, plain,
                                       barlines, firstLineStaff, false, i == last, entry);
    }
    if (!lyricsOnly) {
        // The smallest item first, so a hit test takes the first match.
        std::vector<std::pair<long long, DWORD>> keyed;
        keyed.reserve(plain.size());
        for (const DWORD index : plain) {
            const CScreenItem* item = m_itemPool->Get(static_cast<int>(index));
            keyed.emplace_back(item ? SortArea(*item) : 0, index);
        }
        // Stable, so items of equal area keep the order in which the measures created them.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [area, index] : keyed) {
            m_itemPool->Get(static_cast<int>(index))->lineStaff = this;
            m_plainItems.push_back(static_cast<int>(index));
        }
        // Barlines are not sorted. They stay in a list of their own, which HitItem searches after
        // the plain items.
        for (const DWORD index : barlines) {
            m_itemPool->Get(static_cast<int>(index))->lineStaff = this;
            m_barlineItems.push_back(static_cast<int>(index));
        }
    }
    for (const DWORD index : lyrics) {
        m_itemPool->Get(static_cast<int>(index))->lineStaff = this;
        m_lyricItems.push_back(static_cast<int>(index));
    }
    if (IsOssia()) {
        // The ranges come from the segments among the plain items, so they must be collected
        // before the filter reads them. Barlines and lyrics are not filtered.
        CollectOssiaRanges();
        DropItemsOutsideOssia();
    }
    // A lyrics-only build leaves the flag as it was, since it says nothing about the other lists.
    if (!lyricsOnly) m_itemsBuilt = true;
}

// Lyric items go in both modes, because both kinds of build create them anew. Without a pool the
// lists are just emptied.
void CLineStaff::ReleaseScreenItems(bool lyricsOnly)
{
    // Each release clears the record's line staff first, so the lists are not touched meanwhile.
    if (!lyricsOnly) {
        if (m_itemPool)
            for (std::vector<int>* list : {&m_plainItems, &m_barlineItems})
                for (const int index : *list) m_itemPool->Release(index);
        m_plainItems.clear();
        m_barlineItems.clear();
    }
    if (m_itemPool)
        for (const int index : m_lyricItems) m_itemPool->Release(index);
    m_lyricItems.clear();
    if (!lyricsOnly) m_itemsBuilt = false;
}

// Reads the items of this staff, so it must run after BuildScreenItems. If either pool is missing,
// the old points are gone and the built flag stays false.
void CLineStaff::BuildLinkPoints()
{
    ClearLinkPoints();
    if (!m_itemPool || !m_linkPool) return;
    std::vector<DWORD> points;
    // Building points takes records from the point pool only: item records stay where they are.
    for (const std::vector<int>* list : {&m_plainItems, &m_barlineItems})
        for (const int index : *list)
            if (CScreenItem* item = m_itemPool->Get(index)) item->BuildLinkPoints(m_linkPool, points);
    // Only the first lyric item is asked for a link at the line start.
    if (!m_lyricItems.empty())
        if (CScreenItem* item = m_itemPool->Get(m_lyricItems.front()); item && item->element)
            item->element->BuildLineStartLink(m_linkPool, points, item);
    for (const DWORD index : points) AdoptLinkPoint(static_cast<int>(index));
    m_linkPointsBuilt = true;
}

// The indices are given back to the pool before the list forgets them; the other way round the
// records would stay taken.
void CLineStaff::ClearLinkPoints()
{
    if (m_linkPool)
        for (const int index : m_linkPoints) m_linkPool->Release(index);
    m_linkPoints.clear();
    m_linkPointsBuilt = false;
}

// Each range keeps the segment's data id next to its edges, which is what GetOssiaIdAt returns
// later.
void CLineStaff::CollectOssiaRanges()
{
    m_ossiaRanges.clear();
    if (!m_itemPool) return;
    for (const int index : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(index);
        if (item && item->element && item->element->GetTag() == TAG_OSSIA_SEGMENT)
            m_ossiaRanges.push_back({item->left, item->right, static_cast<int>(item->element->GetDataId())});
    }
}

// Ossia segments stay, as do items that touch a range; the rest go back to the pool. With no
// ranges only the segments are left.
void CLineStaff::DropItemsOutsideOssia()
{
    if (!m_itemPool) return;
    std::vector<int> kept;
    for (const int index : m_plainItems) {
        CScreenItem* item = m_itemPool->Get(index);
        bool keep = !item || (item->element && item->element->GetTag() == TAG_OSSIA_SEGMENT);
        for (size_t r = 0; !keep && r < m_ossiaRanges.size(); ++r) {
            const tagOssiaRange& range = m_ossiaRanges[r];
            // Kept if the left edge lies in the range, the right edge does, or the item spans the
            // whole range. For a range of 100 to 200, items at 50 to 120 and 90 to 210 stay, while
            // one at 210 to 300 goes. An item that just touches an end stays too.
            keep = (item->left >= range.left && item->left <= range.right) ||
                   (item->right >= range.left && item->right <= range.right) ||
                   (item->left < range.left && item->right > range.right);
        }
        if (keep) kept.push_back(index);
        else m_itemPool->Release(index);
    }
    // The survivors keep their order, so the smallest-first sorting that hit tests rely on still
    // holds.
    m_plainItems = std::move(kept);
}

// Takes x from the line staff's left edge, as the items do. Both ends belong to a range, the first
// match wins where ranges overlap, and 0 means no ossia there.
DWORD CLineStaff::GetOssiaIdAt(int x) const
{
    for (const tagOssiaRange& range : m_ossiaRanges)
        if (range.left <= x && x <= range.right) return static_cast<DWORD>(range.value);
    return 0;
}

// Matches the very element, not an equal one, and gives the pool index rather than the place in
// the list; -1 means none.
int CLineStaff::FindVerticalEventItem(const CChunk* event) const
{
    if (!event || !m_itemPool) return -1;
    for (const int index : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(index);
        if (item && item->element == event && event->GetTag() == TAG_VERT) return index;
    }
    return -1;
}

// Since the plain items are sorted by area, the first match is the smallest one the tool accepts.
// A barline is found only where no plain item matches. On a miss outItem is not written.
bool CLineStaff::HitItem(int x, int positionWord, DWORD toolFlags, UINT toolId, DWORD toolExtra, int* outItem) const
{
    if (!m_itemPool) return false;
    const long long px = static_cast<long long>(x) - m_drawn.left;
    // The same scaling as FinePositionOfRow, so the value compares directly with the items' top
    // and bottom.
    const long long py = static_cast<long long>((static_cast<DWORD>(positionWord) & 0xFFFFFF) << 8);
    for (const std::vector<int>* list : {&m_plainItems, &m_barlineItems}) {
        for (const int index : *list) {
            const CScreenItem* item = m_itemPool->Get(index);
            if (item && item->left <= px && px <= item->right && item->top <= py && py <= item->bottom &&
                item->MatchesTool(toolFlags, toolId, toolExtra)) {
                if (outItem) *outItem = index;
                return true;
            }
        }
    }
    return false;
}

namespace {

// The drag rectangle on the line staff: x from the line staff's first measure, y as fine positions.
CRect DragRect(const CLineStaff& lineStaff, const IScoreSelection& selection, CScoreDrawer& drawer)
{
    const CPoint a = selection.GetDragStart();
    const CPoint b = selection.GetDragEnd();
    // Rows are converted against the drawer's current line staff, so it must be set before
    // FinePositionOfRow is called.
    drawer.SetCurrentLineStaff(&lineStaff);
    const long long left = lineStaff.GetDrawnGeometry().left;
    // Sorting the corners makes the result the same whichever way the user drags.
    return CRect(SaturateToInt(std::min(a.x, b.x) - left), FinePositionOfRow(drawer, std::min(a.y, b.y)),
                 SaturateToInt(std::max(a.x, b.x) - left), FinePositionOfRow(drawer, std::max(a.y, b.y)));
}

} // namespace

// Tests the plain items only; barlines and lyrics are not picked up by a drag. The selection is
// returned in every case, even when null or not dragging, so that callers can pass it from staff
// to staff.
IScoreSelection* CLineStaff::SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags,
                                                   UINT toolId, DWORD toolExtra) const
{
    if (!selection || !selection->IsDragging() || !m_itemPool) return selection;
    const CRect rect = DragRect(*this, *selection, drawer);
    for (const int index : m_plainItems) {
        const CScreenItem* item = m_itemPool->Get(index);
        if (item && item->MatchesTool(toolFlags, toolId, toolExtra) && item->IntersectsRect(rect)) selection->AddPicked(*item);
    }
    return selection;
}

IScoreSelection* CLineStaff::SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const
{
    if (!selection || !selection->IsDragging()) return selection;
    const CRect rect = DragRect(*this, *selection, drawer);
    long long x = 0;
    for (CMeasure* measure : m_measures) {
        const int width = MeasureWidth(measure);
        CScreenItem span;
        span.left = SaturateToInt(x);
        span.right = SaturateToInt(x + width);
        // top holds the smaller number, as in HitItem, where a hit needs top <= position <=
        // bottom. The height is that of a five-line staff whatever the staff's own line count.
        span.top = kMeasureBottom;
        span.bottom = kMeasureTop;
        if (measure && span.IntersectsRect(rect)) selection->AddMeasure(measure);
        x += width;
    }
    return selection;
}

// Expects x from the line staff's left edge. A border belongs to the measure on its right: with
// widths of 100 and 80, x = 100 gives the second measure at offset 0. With clamp, a point outside
// goes to the first or last measure.
CMeasure* CLineStaff::FindMeasureAt(int x, int* offset, bool clamp) const
{
    if (m_measures.empty()) return nullptr;
    if (x < 0) {
        if (!clamp) return nullptr;
        // The offset stays negative, so the caller can still tell how far before the first measure
        // the point lies.
        if (offset) *offset = x;
        return m_measures.front();
    }
    long long s = 0;
    for (CMeasure* measure : m_measures) {
        const int width = MeasureWidth(measure);
        if (s <= x && x < s + width) {
            if (offset) *offset = SaturateToInt(x - s);
            return measure;
        }
        s += width;
    }
    if (!clamp) return nullptr;
    // Here s is the width of the whole line staff, so this measures from the start of the last
    // measure. With widths of 100 and 80, x = 200 gives 200 + 80 - 180 = 100, which is 20 beyond
    // its end.
    if (offset) *offset = SaturateToInt(static_cast<long long>(x) + MeasureWidth(m_measures.back()) - s);
    return m_measures.back();
}

// Turns the drawn x into one from the staff's left edge and leaves the search to FindMeasureAt. On
// a miss outMeasure is set to null, while offset is not written.
bool CLineStaff::HitMeasure(int x, CMeasure** outMeasure, int* offset, bool clamp) const
{
    CMeasure* measure = FindMeasureAt(SaturateToInt(static_cast<long long>(x) - m_drawn.left), offset, clamp);
    if (outMeasure) *outMeasure = measure;
    return measure != nullptr;
}

// The point need not lie in the measure, so the offset may be negative or exceed its width. With
// the staff drawn at 50 and 100 of width before the measure, x = 300 gives 150. It fails only if
// the measure is not on this staff.
bool CLineStaff::GetOffsetInMeasure(const CMeasure* measure, int x, int* offset) const
{
    const int at = IndexOfMeasure(measure);
    if (at < 0) return false;
    long long value = static_cast<long long>(x) - m_drawn.left;
    for (int i = 0; i < at; ++i) value -= MeasureWidth(m_measures[static_cast<size_t>(i)]);
    if (offset) *offset = SaturateToInt(value);
    return true;
}

// Page lines and pages.

void CPageLine::RelayoutAndRebuild()
{
    // The order matters: the items read the placed entries that the layout fills in, and the link
    // points are then made from the new items.
    Relayout();
    for (const auto& ls : m_lineStaves) {
        ls->BuildScreenItems(m_placed, false);
        ls->BuildLinkPoints();
    }
}

// Each staff converts the drag rectangle against its own left edge and position scale, so one drag
// can pick items from several staves.
IScoreSelection* CPageLine::SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags,
                                                  UINT toolId, DWORD toolExtra) const
{
    for (const auto& ls : m_lineStaves) selection = ls->SelectItemsInDragRect(selection, drawer, toolFlags, toolId, toolExtra);
    return selection;
}

IScoreSelection* CPageLine::SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const
{
    for (const auto& ls : m_lineStaves) selection = ls->SelectMeasuresInDragRect(selection, drawer);
    return selection;
}

IScoreSelection* CScorePage::SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags,
                                                   UINT toolId, DWORD toolExtra) const
{
    for (const auto& line : m_lines) selection = line->SelectItemsInDragRect(selection, drawer, toolFlags, toolId, toolExtra);
    return selection;
}

// A drag may cross lines, so all of them are asked; those it does not touch add nothing.
IScoreSelection* CScorePage::SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const
{
    for (const auto& line : m_lines) selection = line->SelectMeasuresInDragRect(selection, drawer);
    return selection;
}
