// The score's whole layout through the drawing context: every page and line staff registers its
// frame, and each staff frame's top lies on the row the page line computes for that line staff.
#include "render/draw/ScoreDrawer.h"
#include "score/model/System.h"
#include "tests/render/layout/LineParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace layout_all_test {

using namespace line_parts;

namespace {

TEST(LayoutAll, StaffFramesLieOnTheLineStaffTops)
{
    for (bool reserves : {false, true}) {
        SCOPED_TRACE(reserves);
        // Two staves, one of them small, over six bars on pages that hold two lines each.
        ScoreWithPart s({StaffRow{}, StaffRow{0, 0, 5, 400}}, 6);
        ASSERT_NE(s.part, nullptr);
        s.part->SetParam(0, reserves ? 1 : 0);
        s.part->SetParam(1, reserves ? 1 : 0);
        CPageFormatList formats;
        formats.SetLayoutMode(PAGE_LAYOUT_FROM_RECOGNITION);
        formats.AddRecognizedPage(FormatOf(20000, 35000));
        s.part->GetPageFormats() = formats;
        s.part->Paginate(0);
        ASSERT_GE(s.part->GetPageCount(), 2);
        EXPECT_EQ(s.part->GetPage(0)->GetTitleReserve(), reserves ? 4572 : 0);

        CScoreDrawer drawer;
        drawer.Reset(4);   // every page at the origin, zoom 100: pixels are score units
        s.score.LayoutAll(drawer);
        const auto& frames = drawer.GetPageFrames();
        ASSERT_EQ(frames.size(), static_cast<size_t>(s.part->GetPageCount()));
        for (int p = 0; p < s.part->GetPageCount(); ++p) {
            const CScorePage* page = s.part->GetPage(p);
            const auto& staffFrames = frames[static_cast<size_t>(p)].staffFrames;
            size_t next = 0;
            for (int l = 0; l < page->GetLineCount(); ++l) {
                const CPageLine* line = page->GetLine(l);
                for (int i = 0; i < line->GetLineStaffCount(); ++i, ++next) {
                    ASSERT_LT(next, staffFrames.size());
                    EXPECT_EQ(staffFrames[next].top, line->GetLineStaffTop(line->GetLineStaff(i))) << p << " " << l << " " << i;
                    EXPECT_EQ(staffFrames[next].flags & STAFF_FRAME_FIRST_IN_LINE, i == 0 ? STAFF_FRAME_FIRST_IN_LINE : 0);
                }
            }
            EXPECT_EQ(next, staffFrames.size());
        }
        // Spaces 609 and 400: the text staff space is the smaller when only two sizes occur.
        EXPECT_EQ(drawer.GetTextStaffSpaceValue(), 400);
    }
}

// A score file may store any space above and below a staff. Whole lines past the end of the int
// range stop there: every frame still lies on the row its page line computes (which saturates),
// the frames of a page run downward, and none wraps round to a negative row.
TEST(LayoutAll, StoredStaffSpacesAtTheIntLimitStopTheFramesAtTheEdge)
{
    struct Case {
        const char* what;
        int above;
        int below;
        int lineSpacing;   // the bars' line spacing and space above the line (16 bits)
    };
    const Case cases[] = {
        {"huge spaces below", 0, INT_MAX, 12},
        {"huge spaces above", INT_MAX, 0, 12},
        {"both, with the widest line spacing", INT_MAX, INT_MAX, 32767},
        {"half the range each", INT_MAX / 2 + 1, INT_MAX / 2 + 1, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreWithPart s({StaffRow{}, StaffRow{}, StaffRow{}}, 4);
        ASSERT_NE(s.part, nullptr);
        CSystemManager* grid = s.part->GetGrid();
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            CSystem* bar = grid->GetSystem(j);
            bar->SetFavSysParam(0, c.lineSpacing);
            bar->SetFavSysParam(4, c.lineSpacing);
            for (int m = 0; m < bar->GetMeasureCount(); ++m) {
                bar->GetMeasure(m)->SetParam(CMeasure::PARAM_SPACE_ABOVE, c.above);
                bar->GetMeasure(m)->SetParam(CMeasure::PARAM_SPACE_BELOW, c.below);
            }
        }
        s.part->Paginate(0);
        ASSERT_GE(s.part->GetPageCount(), 1);

        CScoreDrawer drawer;
        drawer.Reset(4);
        s.score.LayoutAll(drawer);
        const auto& frames = drawer.GetPageFrames();
        ASSERT_EQ(frames.size(), static_cast<size_t>(s.part->GetPageCount()));
        for (int p = 0; p < s.part->GetPageCount(); ++p) {
            const CScorePage* page = s.part->GetPage(p);
            const auto& staffFrames = frames[static_cast<size_t>(p)].staffFrames;
            size_t next = 0;
            int previous = 0;
            for (int l = 0; l < page->GetLineCount(); ++l) {
                const CPageLine* line = page->GetLine(l);
                for (int i = 0; i < line->GetLineStaffCount(); ++i, ++next) {
                    ASSERT_LT(next, staffFrames.size());
                    const int top = staffFrames[next].top;
                    // Pixel rows stop at the drawing context's device limit of 27 bits.
                    EXPECT_EQ(top, std::min(line->GetLineStaffTop(line->GetLineStaff(i)), (1 << 27) - 1)) << p << " " << l << " " << i;
                    EXPECT_GE(top, previous) << p << " " << l << " " << i;
                    previous = top;
                }
            }
        }
        EXPECT_EQ(drawer.m_verticalCursor, INT_MAX);
    }
}

} // namespace

}  // namespace layout_all_test
