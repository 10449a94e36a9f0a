// The registration of pages, lines and line staves with the drawing context, and the score's whole
// layout through it.
#include "platform/core/Saturate.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"

// A line staff without a page line registers as the only one, both first and last. The barline
// start and end bits are passed negated: a group that does not start here is joined to the staff
// above, and one that does not end here to the staff below.
void CLineStaff::RegisterFrame(CScoreDrawer& drawer) const
{
    const CPageLine* line = m_line;
    const int count = line ? line->GetLineStaffCount() : 1;
    const int position = line ? line->IndexOfLineStaff(this) : 0;
    XRangeList ranges;
    for (const tagOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.left, range.right);
    drawer.AddStaffFrame(GetStaffIndex(), this, line ? line->GetLeftInset() : 0, m_spaceAbove, m_lineSpacing, m_spaceBelow,
                         count, !(m_groupFlags & CStaff::GROUP_BARLINE_START), !(m_groupFlags & CStaff::GROUP_BARLINE_END), position == 0,
                         position == count - 1, IsOssia(), ranges, m_topLine, m_bottomLine);
}

// The system spacing is applied both above and below the staves, matching the two spacings that
// ComputeHeight counts.
void CPageLine::RegisterFrames(CScoreDrawer& drawer)
{
    // The line's spaces come from the score file: the cursor saturates as the staves' own do.
    drawer.m_verticalCursor = SaturatingAdd(drawer.m_verticalCursor, static_cast<long long>(m_spaceAbove) + m_systemSpacing);
    for (const auto& ls : m_lineStaves) ls->RegisterFrame(drawer);
    drawer.m_verticalCursor = SaturatingAdd(drawer.m_verticalCursor, m_systemSpacing);
    BuildStaffHandles();
}

// The page's frame is added before its lines, so that their staves follow the page they stand on.
void CScorePage::RegisterFrames(CScoreDrawer& drawer)
{
    const int kind = m_format.GetSlot();
    drawer.AddPageFrame(this, m_format.GetWidth(), m_format.GetHeight(), m_format.GetLeftMargin(), m_format.GetTopMargin(),
                        m_format.GetRightMargin(), m_format.GetBottomMargin(), m_titleReserve, m_composerReserve,
                        kind == PAGE_SLOT_FRONT || kind == PAGE_SLOT_RIGHT);
    for (const auto& line : m_lines) line->RegisterFrames(drawer);
}

// Takes the pages part by part and registers them in that order. The text staff space comes last,
// when every frame is known to the drawer.
void CScore::LayoutAll(CScoreDrawer& drawer)
{
    std::vector<CScorePage*> pages;
    for (const auto& part : m_parts) part->AppendPagesTo(pages);
    for (CScorePage* page : pages) page->RegisterFrames(drawer);
    drawer.ComputeTextStaffSpace();
}

void CScore::RebuildScreenItems()
{
    // Entries in this page list may be null and are passed over.
    for (CScorePage* page : m_pages)
        if (page) page->RebuildAllLines();
}
