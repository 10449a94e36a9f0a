// The drawing of a page line and of its line staves: brackets, braces and part names, the staff of
// every measure, the item lists, the controller curves, and the editing marks of the cursor's line.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/Saturate.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IDrawController.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

#include <cstdio>

namespace {

// Values of the flag word that GetDrawFlags answers. The two mode bits are added by OR to the
// strength, so an inactive line staff in nudge mode gives 0x1000 alone.
constexpr DWORD kDrawActive = DRAW_FULL_STRENGTH;
constexpr DWORD kDrawPlain = DRAW_BLACK;
constexpr DWORD kDrawNudge = 0x1000;
constexpr DWORD kDrawHiddenSymbols = 0x2000;

// "Show part names:" values.
constexpr int kNamesAndAbbreviations = 0;
constexpr int kNamesOnly = 1;
constexpr int kAbbreviationsOnly = 2;
constexpr int kAbbreviateFirstOnly = 3;
constexpr int kPartNumbers = 4;
constexpr int kDefaultPartNames = kAbbreviateFirstOnly;

// The score is reached through the line's first bar and that bar's part. The answer is null when
// either is absent, so a caller must be ready for a null score.
const CScore* ScoreOf(const CPageLine& line)
{
    const CSystem* first = line.GetFirstSystem();
    const CPart* part = first ? first->GetPart() : nullptr;
    return part ? part->GetScore() : nullptr;
}

} // namespace

// ---- line staff

DWORD CLineStaff::GetDrawFlags(const IDrawController* controller) const
{
    // Without a controller, or in print preview, the editing states are not asked for: the colour
    // printing setting alone chooses between full strength and black.
    if (!controller || controller->IsPrintPreview()) return AppGetBool(PROP_PRINT_COLORS) ? kDrawActive : kDrawPlain;
    // An inactive line staff gets 0 here, not kDrawPlain; that value is kept for output without
    // editing marks.
    DWORD flags = controller->IsLineStaffActive(this) ? kDrawActive : 0;
    if (controller->IsNudgeMode()) flags |= kDrawNudge;
    if (controller->IsHiddenSymbolsMode()) flags |= kDrawHiddenSymbols;
    return flags;
}

// Draws the staff itself and prepares what the later passes read: the screen items, the link
// points in nudge mode and the drawn extent in m_drawn. CPageLine::Draw therefore runs it for all
// its line staves before it asks any of them for items or marks.
void CLineStaff::Draw(CScoreDrawer& drawer, const IDrawController* controller, const std::vector<tagPlacedSystem>& placed,
                      const CRect* clip)
{
    (void)clip;  // the staff is drawn whole; its items are clipped one by one
    drawer.PushOrigin();
    drawer.SetCurrentLineStaff(this);
    drawer.UseStaffOrigin();
    if (!m_itemsBuilt) {
        BuildScreenItems(placed, false);
        XRangeList ranges;
        for (const tagOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.left, range.right);
        drawer.SetStaffVisibleRanges(ranges);
    }

    const tagStaffFrame& frame = drawer.CurrentStaffFrame();
    m_drawn.left = m_drawn.right = drawer.m_xOrigin;
    m_drawn.topRow = frame.top;
    m_drawn.bottomRow =
        SaturateToInt(static_cast<long long>(frame.top) + (static_cast<long long>(m_topLine) - m_bottomLine) / 2 * frame.staffSpace);

    // An ossia staff exists only over its ranges, so the drawing from here on is clipped to them
    // until ClearClip at the end.
    const bool ossia = IsOssia();
    if (ossia) {
        XRangeList ranges;
        for (const tagOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.left, range.right);
        drawer.ClipToXRanges(ranges);
    }

    // The link lines go down before the staff lines. The points are built on first need, and
    // DrawLinkPointMarks later relies on that, as it builds none itself.
    if (controller && controller->IsNudgeMode() && controller->GetCurrentLineStaff() == this) {
        if (!m_linkPointsBuilt) BuildLinkPoints();
        for (const int index : m_linkPoints) {
            const CLinkPoint* point = m_linkPool ? m_linkPool->Get(index) : nullptr;
            const CLinkPoint* partner = point ? point->GetPartner() : nullptr;
            if (partner) drawer.DrawLinkLine(point->x, point->position, partner->x, partner->position);
        }
    }

    drawer.PushElementColor(static_cast<int>(GetDrawFlags(controller)), -1, 0);
    drawer.PushOrigin();
    // The origin moves right by each measure's system width, so a measure draws its lines from its
    // own left edge. Widths of 4000 and 3000 put the third measure 7000 from the start. A null
    // entry draws nothing and takes no width.
    for (const CMeasure* measure : m_measures) {
        if (!measure) continue;
        measure->DrawStaffLines(&drawer, GetDrawFlags(controller), false);
        drawer.m_xOrigin = SaturateToInt(static_cast<long long>(drawer.m_xOrigin) + measure->GetSystemWidth());
        m_drawn.right = SaturateToInt(static_cast<long long>(m_drawn.right) + measure->GetSystemWidth());
    }
    // Back to the staff's left edge: the ledger lines are drawn from there, not from the end of
    // the last measure.
    drawer.PopOrigin();
    // The overlay of the measures' vertical events: their ledger lines.
    for (const CMeasure* measure : m_measures)
        if (measure) measure->DrawLedgerLines(&drawer);

    // Matches the first PushOrigin of the method. Origins and colours are stacks, so an early
    // return added between the pushes and pops would shift whatever is drawn next.
    drawer.PopOrigin();
    drawer.PopElementColor(1);
    if (ossia) drawer.ClearClip();
}

void CLineStaff::DrawPlainItems(CScoreDrawer& drawer, const IDrawController* controller, const CRect* clip)
{
    drawer.SetCurrentLineStaff(this);
    drawer.UseStaffOrigin();
    if (!m_itemPool) return;
    const DWORD flags = GetDrawFlags(controller);
    // Items are fetched by index on every turn, and no record pointer is carried from one item to
    // the next, since a growing pool moves its records. An index the pool does not know is
    // skipped.
    for (size_t i = 0; i < m_plainItems.size(); ++i)
        if (CScreenItem* item = m_itemPool->Get(m_plainItems[i])) item->Draw(&drawer, flags, clip, 0);
}

// The strength comes from the clip here, not from GetDrawFlags: full with a clip rectangle, black
// without one.
void CLineStaff::DrawBarlineItems(CScoreDrawer& drawer, const CRect* clip)
{
    drawer.SetCurrentLineStaff(this);
    drawer.UseStaffOrigin();
    if (!m_itemPool) return;
    const DWORD flags = clip ? kDrawActive : kDrawPlain;
    for (size_t i = 0; i < m_barlineItems.size(); ++i)
        if (CScreenItem* item = m_itemPool->Get(m_barlineItems[i])) item->Draw(&drawer, flags, clip, 0);
}

void CLineStaff::DrawLyricItems(CScoreDrawer& drawer)
{
    drawer.SetCurrentLineStaff(this);
    drawer.UseStaffOrigin();
    if (!m_itemPool) return;
    // Each lyric item is drawn by its vertical event, given the previous and next lyric items.
    for (size_t i = 0; i < m_lyricItems.size(); ++i) {
        CScreenItem* item = m_itemPool->Get(m_lyricItems[i]);
        if (!item) continue;
        // The neighbours are null at the two ends of the list, and also when their index is not in
        // the pool. All three pointers hold for this one call.
        const CScreenItem* previous = i > 0 ? m_itemPool->Get(m_lyricItems[i - 1]) : nullptr;
        const CScreenItem* next = i + 1 < m_lyricItems.size() ? m_itemPool->Get(m_lyricItems[i + 1]) : nullptr;
        item->DrawLyric(&drawer, previous, next);
    }
}

// Draws the boxes over the finished staff and stores where each one landed on the device, so the
// stored positions are as fresh as the last draw of this line staff in nudge mode.
void CLineStaff::DrawLinkPointMarks(CScoreDrawer& drawer)
{
    drawer.SetCurrentLineStaff(this);
    drawer.UseStaffOrigin();
    if (!m_linkPool) return;
    for (const int index : m_linkPoints) {
        CLinkPoint* point = m_linkPool->Get(index);
        if (!point) continue;
        const CPoint at = drawer.DrawLinkPointBox(point->x, point->position);
        point->deviceX = at.x;
        point->deviceY = at.y;
    }
}

// ---- page line

void CPageLine::Draw(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip)
{
    // Leaving before the colour is pushed keeps the stack level, and the back() further down needs
    // at least one line staff.
    if (m_lineStaves.empty()) return;
    const CScore* score = ScoreOf(*this);
    drawer.PushElementColor(static_cast<int>(kDrawActive), -1, 0);

    // Brackets and braces from the group marks; a brace around a bracket is drawn inside it.
    const CLineStaff* bracketOpen = nullptr;
    const CLineStaff* braceOpen = nullptr;
    bool braceInner = false;
    // Start marks are tested before end marks, so a staff that carries both gets a bracket around
    // itself alone. An end without an open start is ignored. With grand start, bracket start,
    // bracket end and grand end on four staves, the bracket spans the second and third, and the
    // brace then spans all four with braceInner set.
    for (const auto& ls : m_lineStaves) {
        const DWORD group = ls->GetGroupFlags();
        if (group & CStaff::GROUP_BRACKET_START) bracketOpen = ls.get();
        if ((group & CStaff::GROUP_BRACKET_END) && bracketOpen) {
            drawer.DrawSystemBracket(bracketOpen, ls.get());
            bracketOpen = nullptr;
        }
        if (group & CStaff::GROUP_GRAND_START) {
            braceOpen = ls.get();
            braceInner = false;
        }
        if (braceOpen && (group & (CStaff::GROUP_BRACKET | CStaff::GROUP_BRACKET_START | CStaff::GROUP_BRACKET_END)))
            braceInner = true;
        if ((group & CStaff::GROUP_GRAND_END) && braceOpen) {
            drawer.DrawSystemBrace(braceOpen, ls.get(), braceInner);
            braceOpen = nullptr;
        }
    }

    // Part names at the name offset from the left margin.
    const int names = ScoreDocInt(score, PROP_SHOW_PART_NAMES, kDefaultPartNames);
    const bool firstOfPart = IsFirstOfPart();
    const int nameX =
        SaturateToInt(static_cast<long long>(m_page ? m_page->GetFormat().GetLeftMargin() : 0) + m_nameOffset);
    for (const auto& ls : m_lineStaves) {
        const CStaff* staff = ls->GetStaff();
        if (!staff || ls->IsOssia()) continue;
        CString text;
        bool abbreviated = true;
        // With the default setting, the first line of a part shows abbreviations and later lines
        // show nothing. kNamesAndAbbreviations gives full names on the first line and
        // abbreviations after it. Part numbers appear on every line, counted from 1, and keep the
        // abbreviated flag.
        if (names == kAbbreviationsOnly || (names == kNamesAndAbbreviations && !firstOfPart) ||
            (names == kAbbreviateFirstOnly && firstOfPart)) {
            text = staff->GetAbbreviation();
        } else if ((names == kNamesAndAbbreviations || names == kNamesOnly) && firstOfPart) {
            text = staff->GetName();
            abbreviated = false;
        } else if (names == kPartNumbers) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%i.", staff->GetMainIndex() + 1);
            text = buf;
        }
        if (!text.IsEmpty()) drawer.DrawPartName(ls.get(), text, nameX, abbreviated);
    }

    drawer.PushOrigin();
    // The inset is applied after the names, so they stay at their offset from the margin while the
    // staves move.
    drawer.m_xOrigin = SaturateToInt(static_cast<long long>(drawer.m_xOrigin) + m_leftInset);
    for (const auto& ls : m_lineStaves) ls->Draw(drawer, controller, m_placed, clip);

    const bool lyrics = ScoreDocInt(score, PROP_LYRIC_APPEARANCE, 0) == 0;
    const CLineStaff* firstMain = GetFirstMainLineStaff();
    // A second loop, so that items lie over the staff lines of every line staff, including
    // neighbours they reach into.
    for (const auto& ls : m_lineStaves) {
        ls->DrawPlainItems(drawer, controller, clip);
        if (lyrics) ls->DrawLyricItems(drawer);
        if (!controller) continue;
        if (controller->ShowsVelocityCurve()) ls->DrawVelocityCurve(drawer);
        if (controller->ShowsTempoCurve() && ls.get() == firstMain) ls->DrawTempoCurve(drawer, m_placed, GetFirstSystem());
    }
    // Only the last line staff's barline list is drawn, once, after the other items.
    m_lineStaves.back()->DrawBarlineItems(drawer, clip);

    // Marks belong to the line that holds the cursor. Nudge mode wins when both modes are on.
    if (controller && controller->GetCurrentPageLine() == this) {
        if (controller->IsNudgeMode()) {
            for (const auto& ls : m_lineStaves)
                if (ls.get() == controller->GetCurrentLineStaff()) ls->DrawLinkPointMarks(drawer);
        } else if (controller->IsPropertiesMode()) {
            UpdateStaffHandles(drawer);
        }
    }

    drawer.PopOrigin();
    drawer.PopElementColor(1);
}

// Draws the handles as well as updating them: each stored rectangle is the one the drawer answered
// for the handle's anchor. The first line staff serves as the drawer's current one for all of
// them.
void CPageLine::UpdateStaffHandles(CScoreDrawer& drawer)
{
    if (m_lineStaves.empty()) return;
    drawer.SetCurrentLineStaff(m_lineStaves.front().get());
    if (!m_handlePool) return;
    for (const int index : m_staffHandles) {
        CStaffHandle* handle = m_handlePool->Get(index);
        if (!handle) continue;
        const CRect r = drawer.DrawStaffHandle(handle->anchorX, handle->anchorY);
        handle->left = r.left;
        handle->top = r.top;
        handle->right = r.right;
        handle->bottom = r.bottom;
    }
}
