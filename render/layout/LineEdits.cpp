// Edits of a page line or one of its line staves: one change applied to every bar or measure of
// the line (or on to the part's end), recorded through the document's transaction by the model
// operations it calls.
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"

#include "platform/core/MessageBox.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/StaffOperations.h"

#include <algorithm>
#include <climits>

namespace {

// Space the bars on both sides of a split give up for the new line's header and end.
constexpr int kSplitMargin = 1800;
// Number of rows in the table that ClearUnusedVoices takes; a staff index must stay below it.
constexpr int kMaxStaffTable = 100;

// Sums are made in 64 bits and brought back here, so an extreme inset or width stops at the end of
// the int range and does not wrap.
int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// param is a place in the array below, not a CMeasure parameter: 0 is the space above, 1 the space
// below, 2 the staff space. SetSizes takes all three, so the two that do not change are read first
// and written back as they were.
void Resize(CMeasure& measure, COperationTransaction* transaction, int param, int value)
{
    int sizes[3] = {measure.GetParam(CMeasure::PARAM_SPACE_ABOVE), measure.GetParam(CMeasure::PARAM_SPACE_BELOW),
                    measure.GetParam(CMeasure::PARAM_STAFF_SPACE)};
    sizes[param] = value;
    measure.SetSizes(transaction, sizes[0], sizes[1], sizes[2]);
}

// With a transaction the change goes through ChangeVisibility, which receives it; without one the
// flag is set directly.
void ShowMeasure(CMeasure& measure, COperationTransaction* transaction, bool visible)
{
    if (transaction) measure.ChangeVisibility(*transaction, visible);
    else measure.SetVisible(visible);
}

// The bars a line edit reaches: the placed systems, or with toEnd every bar from the line's first
// to the part's last.
std::vector<CSystem*> BarsOf(const CPageLine& line, bool toEnd)
{
    // The bars are collected before any edit, so the callers do not walk the line's own list while
    // they change the model. When toEnd is set but the first bar has no grid, the placed bars
    // remain the answer. Callers test the entries for null.
    std::vector<CSystem*> bars;
    for (const tagPlacedSystem& placed : line.GetPlacedSystems()) bars.push_back(placed.system);
    CSystem* first = line.GetFirstSystem();
    CSystemManager* grid = first ? first->GetGrid() : nullptr;
    if (toEnd && grid) {
        bars.clear();
        for (int i = first->GetIndex(); i < grid->GetSystemCount(); ++i) bars.push_back(grid->GetSystem(i));
    }
    return bars;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Line staff

void CLineStaff::SetSpaceAbove(COperationTransaction* transaction, int value)
{
    for (CMeasure* measure : m_measures)
        if (measure) Resize(*measure, transaction, 0, value);
}

void CLineStaff::SetSpaceBelow(COperationTransaction* transaction, int value)
{
    for (CMeasure* measure : m_measures)
        if (measure) Resize(*measure, transaction, 1, value);
}

void CLineStaff::SetLineSpacing(COperationTransaction* transaction, int value)
{
    for (CMeasure* measure : m_measures)
        if (measure) Resize(*measure, transaction, 2, value);
}

void CLineStaff::ClearAndHide(COperationTransaction* transaction)
{
    for (CMeasure* measure : m_measures)
        if (measure) measure->DeleteContent(transaction, true);
}

// The range runs from the line's first measure to its last; with toEnd a null end is passed in
// place of the last one. The check for an empty list protects front() and back().
void CLineStaff::ClearVoice(COperationTransaction* transaction, int voice, bool toEnd)
{
    if (!m_staff || m_measures.empty()) return;
    m_staff->DeleteVoiceInRange(transaction, m_measures.front(), toEnd ? nullptr : m_measures.back(), voice);
}

// Measures are paired by position, so both staves must hold the same number; with unequal counts
// nothing at all is moved. A staff is not moved onto itself.
void CLineStaff::MoveContentTo(COperationTransaction* transaction, CLineStaff& other)
{
    if (&other == this || other.m_measures.size() != m_measures.size()) return;
    for (size_t i = 0; i < m_measures.size(); ++i)
        if (m_measures[i] && other.m_measures[i]) m_measures[i]->MoveChunksTo(transaction, *other.m_measures[i]);
}

// Takes the staff off this line without removing it from the grid: its content goes to a
// neighbour, its ossia staves are emptied, and its keys and clefs are passed on before it is
// emptied itself. The steps must stay in this order, because ClearAndHide deletes whatever is
// still in the measures. The return for a staff without a line comes before Begin, so Begin and
// End stay paired.
void CLineStaff::DeleteStaff(COperationTransaction* transaction)
{
    if (!m_line) return;
    if (transaction) transaction->Begin(IDS_DELETE_STAFF);
    const int at = m_line->IndexOfLineStaff(this);
    const int count = m_line->GetLineStaffCount();
    CLineStaff* target = nullptr;
    // The nearest staff below that is not an ossia receives the content. The search turns upwards
    // only when this is the last line staff of the line.
    for (int i = at + 1; i < count && !target; ++i)
        if (CLineStaff* below = m_line->GetLineStaff(i); !below->IsOssia()) target = below;
    if (at == count - 1)
        for (int i = at - 1; i >= 0 && !target; --i)
            if (CLineStaff* above = m_line->GetLineStaff(i); !above->IsOssia()) target = above;
    if (target) MoveContentTo(transaction, *target);
    // Ossia staves belong to the main staff they touch, so both walks go outwards and stop at the
    // first staff of another kind. With two staves of the kind above directly over this one, both
    // are emptied; an ossia beyond another main staff is left alone.
    for (int i = at - 1; i >= 0; --i) {
        CLineStaff* above = m_line->GetLineStaff(i);
        if (!above->GetStaff() || above->GetStaff()->GetKind() != CStaff::KIND_OSSIA_ABOVE) break;
        above->ClearAndHide(transaction);
    }
    for (int i = at + 1; i < count; ++i) {
        CLineStaff* below = m_line->GetLineStaff(i);
        if (!below->GetStaff() || below->GetStaff()->GetKind() != CStaff::KIND_OSSIA_BELOW) break;
        below->ClearAndHide(transaction);
    }
    // Going from left to right lets a measure pass on what it has just received, so the last
    // measure of the line hands over to the one that follows it on the next line. A measure with
    // no successor is skipped.
    for (CMeasure* measure : m_measures)
        if (CMeasure* next = measure ? measure->GetNextMeasure() : nullptr) measure->MoveKeyAndClefTo(transaction, *next);
    ClearAndHide(transaction);
    // Runs once the content has settled, on the first bar's measures of every staff, not just the
    // staff being deleted.
    if (CSystem* first = m_line->GetFirstSystem())
        for (int s = 0; s < first->GetMeasureCount(); ++s)
            if (CMeasure* measure = first->GetMeasure(s)) measure->ReorderVoices(transaction, false, true);
    if (transaction) transaction->End();
}

// ---------------------------------------------------------------------------------------------
// Page line

void CPageLine::ClearUnusedVoices(COperationTransaction* transaction, const int table[100][4], bool toEnd)
{
    // Rows are staff indices and columns voices; a zero marks a voice to clear. A staff whose
    // index lies outside the 100 rows is left as it is, since reading its row would run off the
    // table.
    if (!table) return;
    for (const auto& lineStaff : m_lineStaves) {
        const int index = lineStaff->GetStaffIndex();
        if (index < 0 || index >= kMaxStaffTable) continue;
        for (int voice = 0; voice < 4; ++voice)
            if (table[index][voice] == 0) lineStaff->ClearVoice(transaction, voice, toEnd);
    }
}

// Shows the staff and has no way to hide it; hiding goes through ClearAndHideStaff. A bar without
// a measure for that index is passed over.
void CPageLine::SetStaffVisible(COperationTransaction* transaction, int staffIndex, bool toEnd)
{
    for (CSystem* bar : BarsOf(*this, toEnd))
        if (CMeasure* measure = bar ? bar->GetMeasure(staffIndex) : nullptr) ShowMeasure(*measure, transaction, true);
}

void CPageLine::ClearAndHideStaff(COperationTransaction* transaction, int staffIndex, bool toEnd)
{
    CSystem* first = GetFirstSystem();
    CSystemManager* grid = first ? first->GetGrid() : nullptr;
    if (!grid || staffIndex < 0 || staffIndex >= grid->GetStaffCount()) return;
    // The range widens over the ossia staves attached on both sides. With kinds ossia above, main,
    // ossia below and staffIndex 1, top becomes 0 and bottom 2, so no ossia is left without its
    // main staff.
    int top = staffIndex;
    int bottom = staffIndex;
    while (top > 0 && grid->GetStaff(top - 1)->GetKind() == CStaff::KIND_OSSIA_ABOVE) --top;
    while (bottom + 1 < grid->GetStaffCount() && grid->GetStaff(bottom + 1)->GetKind() == CStaff::KIND_OSSIA_BELOW) ++bottom;
    for (CSystem* bar : BarsOf(*this, toEnd))
        for (int s = top; bar && s <= bottom; ++s)
            if (CMeasure* measure = bar->GetMeasure(s)) measure->DeleteContent(transaction, true);
}

// lineStaffIndex counts the staves shown on this line, while the bars are asked by index in the
// grid. The two differ as soon as the line leaves a staff out, hence the conversion through the
// staff.
void CPageLine::SetStaffSizes(COperationTransaction* transaction, int lineStaffIndex, int above, int below, int spacing, bool toEnd)
{
    const CLineStaff* lineStaff = GetLineStaff(lineStaffIndex);
    if (!lineStaff || !lineStaff->GetStaff()) return;
    const int staffIndex = lineStaff->GetStaff()->GetIndex();
    for (CSystem* bar : BarsOf(*this, toEnd))
        if (CMeasure* measure = bar ? bar->GetMeasure(staffIndex) : nullptr) measure->SetSizes(transaction, above, below, spacing);
}

// The number given to ChangeFavSysParam selects the value. In these setters 0 is the system
// spacing, 1 the left inset, 2 the right inset, 3 the name offset and 4 the space above.
void CPageLine::SetSystemSpacing(COperationTransaction* transaction, int value, bool toEnd)
{
    for (CSystem* bar : BarsOf(*this, toEnd))
        if (bar) bar->ChangeFavSysParam(transaction, 0, value);
}

// Writes to the first bar alone, where SetSpaceAbove writes the same value to every placed bar.
void CPageLine::SetFirstSpaceAbove(COperationTransaction* transaction, int value)
{
    if (CSystem* first = GetFirstSystem()) first->ChangeFavSysParam(transaction, 4, value);
}

void CPageLine::SetNameOffset(COperationTransaction* transaction, int value)
{
    for (const tagPlacedSystem& placed : m_placed) placed.system->ChangeFavSysParam(transaction, 3, value);
}

void CPageLine::SetSpaceAbove(COperationTransaction* transaction, int value)
{
    for (const tagPlacedSystem& placed : m_placed) placed.system->ChangeFavSysParam(transaction, 4, value);
}

// The line's first bar keeps its own values, and the source is not copied onto itself.
void CPageLine::CopyParamsFrom(COperationTransaction* transaction, const CSystem& system)
{
    for (size_t i = 1; i < m_placed.size(); ++i)
        if (m_placed[i].system != &system) system.CopyParamsTo(*m_placed[i].system, transaction, false, true);
}

// Gives the bars behind the first one the values of the bar that follows the line. With bars 4 to
// 7 on the line, 5, 6 and 7 take those of bar 8; if bar 7 is the last of the part, they take those
// of bar 4.
void CPageLine::ExtendToNextSystem(COperationTransaction* transaction)
{
    CSystem* last = GetLastSystem();
    CSystemManager* grid = last ? last->GetGrid() : nullptr;
    if (!grid) return;
    CSystem* next = grid->GetSystem(last->GetIndex() + 1);
    CopyParamsFrom(transaction, next ? *next : *GetFirstSystem());
}

// The copy has to come first. At the end of the part the first bar is the source, and setting the
// inset before copying would spread the new value over the whole line.
void CPageLine::SetLeftInset(COperationTransaction* transaction, int value)
{
    ExtendToNextSystem(transaction);
    if (CSystem* first = GetFirstSystem()) first->ChangeFavSysParam(transaction, 1, value);
}

// Same order as SetLeftInset, and for the same reason.
void CPageLine::SetRightInset(COperationTransaction* transaction, int value)
{
    ExtendToNextSystem(transaction);
    if (CSystem* first = GetFirstSystem()) first->ChangeFavSysParam(transaction, 2, value);
}

// Scales the bars in proportion so that the content grows by delta. A content width of 10000 and a
// delta of 2500 give a factor of 1.25, and a bar justified to 2000 becomes 2500. The justified
// width is the base, so the stretch already on the page is kept. An empty content width returns
// early, as it would be a zero divisor.
void CPageLine::ScaleWidth(COperationTransaction& transaction, int delta)
{
    const long long content = m_contentWidth;
    if (content <= 0) return;
    const double factor = static_cast<double>(content + delta) / static_cast<double>(content);
    for (const tagPlacedSystem& placed : m_placed) {
        const double width = static_cast<double>(placed.system->GetJustifiedWidth()) * factor;
        // Clamped before the cast, because converting a double outside the int range is undefined.
        // A strongly negative delta leaves a bar at width 1, not zero or less.
        placed.system->ChangeWidth(transaction, static_cast<int>(std::clamp(width, 1.0, static_cast<double>(INT_MAX))));
    }
}

CPageLine* CPageLine::GetPrevLine() const { return m_page ? m_page->GetPrevLine(this) : nullptr; }

CPageLine* CPageLine::GetNextLine() const { return m_page ? m_page->GetNextLine(this) : nullptr; }

namespace {

// Two lines can merge when both exist and hold the same number of bars, at least one. A refusal
// puts up a message box, so the two callers are not silent queries and should follow a user's
// command. A line without a page has no neighbours and is refused too.
bool CanMergeLines(const CPageLine& line, const CPageLine* other)
{
    if (other && line.GetSystemCount() > 0 && other->GetSystemCount() == line.GetSystemCount()) return true;
    AfxMessageBox(IDS_LINES_MERGE_BARLINES, MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

bool CPageLine::CanMergeWithPrevious() const { return CanMergeLines(*this, GetPrevLine()); }

bool CPageLine::CanMergeWithNext() const { return CanMergeLines(*this, GetNextLine()); }

// Sets two parts of one line side by side: the bar after the barline is given the insets, spacing
// and sizes to start a line of its own. Both bars must stand on this line, otherwise nothing is
// changed.
void CPageLine::SplitAtBarline(COperationTransaction* transaction, const CBarlineChunk& barline, int x)
{
    CSystem* left = barline.GetBarBefore();
    CSystem* right = barline.GetBarAfter();
    CSystem* first = GetFirstSystem();
    const auto onLine = [this](const CSystem* bar) {
        return std::any_of(m_placed.begin(), m_placed.end(), [bar](const tagPlacedSystem& p) { return p.system == bar; });
    };
    if (!left || !right || !first || !onLine(left) || !onLine(right)) return;
    const long long firstLeft = first->GetFavSysParam(1);
    const long long firstRight = first->GetFavSysParam(2);
    // With a content width of 20000, x at 8000 and no insets, the right part starts at 9800 and
    // the first bar's right inset becomes 13800. That leaves 6200 and 10200, each 1800 less than
    // its share, which matches the width the two bars lose below.
    right->ChangeFavSysParam(transaction, 1, ClampToInt(firstLeft + x + kSplitMargin));
    first->ChangeFavSysParam(transaction, 2, ClampToInt(firstRight + m_contentWidth - static_cast<long long>(x) + kSplitMargin));
    COperationTransaction* shared = transaction;
    const auto shrink = [shared](CSystem* bar) {
        // A bar narrower than the margin ends at width 1.
        const int width = std::max(1, ClampToInt(static_cast<long long>(bar->GetWidth()) - kSplitMargin));
        if (shared) bar->ChangeWidth(*shared, width);
        else bar->SetWidth(width);
    };
    shrink(left);
    shrink(right);
    // The space above is reduced by this line's height, which usually makes it negative: 3000 less
    // 12000 is -9000. This lifts the new line back up beside the old one.
    right->ChangeFavSysParam(transaction, 4, ClampToInt(static_cast<long long>(m_spaceAbove) - GetHeight()));
    // The right part takes the first bar's measure parameters 0 to 3 staff by staff, so its staves
    // match those on the left. A staff missing from either bar is skipped.
    for (int s = 0; s < right->GetMeasureCount(); ++s) {
        CMeasure* measure = right->GetMeasure(s);
        const CMeasure* model = first->GetMeasure(s);
        if (!measure || !model) continue;
        for (int n : {0, 2, 1, 3}) measure->ChangeParam(transaction, n, model->GetParam(n));
    }
}

// Works in two stages: the branches either find an existing staff to reuse, in taken, or a grid
// position for a new one, in index; the end of the method then inserts if needed and adjusts the
// sizes. The answer is null for a staff that is not on this line, lacks a grid or part, or for an
// unknown kind.
CStaff* CPageLine::ShowStaff(COperationTransaction* transaction, CLineStaff* lineStaff, bool below, int kind, int x)
{
    const int at = IndexOfLineStaff(lineStaff);
    CStaff* staff = lineStaff && at >= 0 ? lineStaff->GetStaff() : nullptr;
    CSystemManager* grid = staff ? staff->GetGrid() : nullptr;
    CPart* part = staff ? staff->GetPart() : nullptr;
    if (!grid || !part || kind < CStaff::KIND_MAIN || kind > CStaff::KIND_OSSIA_BELOW) return nullptr;
    const int c = staff->GetIndex();
    const int n = grid->GetStaffCount();
    const auto shown = [this](const CStaff* s) { return FindLineStaffOfStaff(s) != nullptr; };
    // An ossia staff is taken when the line does not show it, or shows it without a segment at x.
    const auto freeOssia = [&](const CStaff* s, int ossiaKind) {
        if (!s || s->GetKind() != ossiaKind) return false;
        const CLineStaff* ls = FindLineStaffOfStaff(s);
        return !ls || ls->GetOssiaIdAt(x) == 0;
    };
    CStaff* taken = nullptr;
    int index = -1;
    if (kind == CStaff::KIND_MAIN) {
        int insert = -1;
        bool met = false;
        if (!below) {
            // Looks upwards for the nearest main staff. If the line does not show it, it is
            // reused. Otherwise the new staff goes under that staff's own lower ossia: with main,
            // ossia below, ossia above and the given staff at 0 to 3, insert becomes 2, between
            // the two ossias, so each stays with its main staff.
            for (int j = c - 1; j >= 0 && !met; --j) {
                CStaff* s = grid->GetStaff(j);
                if (s->GetKind() != CStaff::KIND_MAIN) {
                    if (s->GetKind() == CStaff::KIND_OSSIA_BELOW && insert < 0) insert = j + 1;
                    continue;
                }
                met = true;
                if (!shown(s)) taken = s;
                else index = insert >= 0 ? insert : j + 1;
            }
            // No main staff above: the new one goes to the top of the grid, or after the ossia
            // remembered in insert.
            if (!met) index = insert >= 0 ? insert : 0;
        } else {
            // The mirror image. The first upper ossia met belongs to the next main staff, so the
            // new staff goes in front of it, or directly before that main staff when there is
            // none, or at the end of the grid when no main staff follows.
            for (int j = c + 1; j < n && !met; ++j) {
                CStaff* s = grid->GetStaff(j);
                if (s->GetKind() != CStaff::KIND_MAIN) {
                    if (s->GetKind() == CStaff::KIND_OSSIA_ABOVE && insert < 0) insert = j;
                    continue;
                }
                met = true;
                if (!shown(s)) taken = s;
                else index = insert >= 0 ? insert : j;
            }
            if (!met) index = insert >= 0 ? insert : n;
        }
    } else if (kind == CStaff::KIND_OSSIA_BELOW && below) {
        // The adjoining place is reused when it holds a free ossia of this kind; otherwise a new
        // ossia is inserted right against the staff. At the edge of the grid there is no neighbour
        // to ask.
        if (c == n - 1) index = n;
        else if (freeOssia(grid->GetStaff(c + 1), CStaff::KIND_OSSIA_BELOW)) taken = grid->GetStaff(c + 1);
        else index = c + 1;
    } else if (kind == CStaff::KIND_OSSIA_ABOVE && !below) {
        // Inserting at the staff's own index puts the ossia in its place and pushes the staff down
        // by one.
        if (c == 0) index = 0;
        else if (freeOssia(grid->GetStaff(c - 1), CStaff::KIND_OSSIA_ABOVE)) taken = grid->GetStaff(c - 1);
        else index = c;
    } else {
        // An ossia on the side away from its kind belongs to the neighbouring staff. It is
        // inserted next to the given staff, with no attempt at reuse.
        index = kind == CStaff::KIND_OSSIA_ABOVE ? c + 1 : c;
    }
    // Without a transaction the edits go straight to the model.
    COperationTransaction direct(nullptr, nullptr, nullptr);
    // InsertStaff and UnifySizes need a reference, so t stands in for a null transaction.
    // ShowMeasure below still gets the original pointer, because null is what makes it set the
    // flag directly.
    COperationTransaction& t = transaction ? *transaction : direct;
    if (!taken) taken = part->InsertStaff(t, index, kind, nullptr);
    if (!taken) return nullptr;
    // A main staff, reused or new, is made visible on this line's bars; other lines keep their
    // state. Its index is read after the insertion.
    if (kind == CStaff::KIND_MAIN)
        for (const tagPlacedSystem& placed : m_placed)
            if (CMeasure* measure = placed.system->GetMeasure(taken->GetIndex())) ShowMeasure(*measure, transaction, true);
    taken->UnifySizes(t);
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Page

void CScorePage::DeleteStaffFromSystem(COperationTransaction* transaction, const CStaff* staff, int systemIndex)
{
    // A line counts by its first bar: with systemIndex 5 and lines starting at bars 0, 4 and 8,
    // only the last is edited, although bar 5 stands on the second. DeleteStaff opens and closes
    // its own step for each line.
    for (int i = 0; i < GetLineCount(); ++i) {
        CPageLine* line = GetLine(i);
        const CSystem* first = line ? line->GetFirstSystem() : nullptr;
        if (!first || first->GetIndex() < systemIndex) continue;
        if (CLineStaff* lineStaff = line->FindLineStaffOfStaff(staff)) lineStaff->DeleteStaff(transaction);
    }
}

void CScorePage::RebuildAllLines()
{
    // The count and the line are fetched anew on each turn, so nothing is held across a rebuild.
    for (int i = 0; i < GetLineCount(); ++i)
        if (CPageLine* line = GetLine(i)) line->RelayoutAndRebuild();
}
