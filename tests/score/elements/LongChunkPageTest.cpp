// Spanning elements on a laid-out page: a score with records of the test kind, one over three bars
// and a line break, and anchors of every anchored kind saves, loads and saves the same bytes; on
// its paginated page the segments' items and the link-point boxes of the editing overlay stand at
// the anchors' x; the page goes to a PNG of the build tree's test output.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/IDrawController.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"

#include "LongChunkFixture.h"
#include "PagedScore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using paged_score::Loaded;
using paged_score::OutputDir;
using span_fixture::Element;

constexpr int kScreenDpi = 100;
constexpr COLORREF kLinkBoxPen = 0x555555;
const char* const kAnchoredKinds[] = {"acc", "al8", "cre", "dyn", "oss", "slu", "tri", "tup"};

DWORD KindTag(const char* kind, char bracket)
{
    return (static_cast<DWORD>(static_cast<unsigned char>(kind[0])) << 24) |
           (static_cast<DWORD>(static_cast<unsigned char>(kind[1])) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(kind[2])) << 8) | static_cast<unsigned char>(bracket);
}

// An anchor's x in its bar: the content's left inset plus position / 32768 of its width, truncated.
int AnchorX(const CLongChunkEnd* anchor)
{
    const CMeasure* m = anchor->GetMeasure();
    return m->GetContentLeft() + static_cast<int>(std::trunc(anchor->GetPosition() / 32768.0 * m->GetContentWidth()));
}

struct NudgeController : IDrawController {
    const CScorePage* page = nullptr;
    const CPageLine* line = nullptr;
    const CLineStaff* lineStaff = nullptr;
    bool IsPrintPreview() const override { return false; }
    bool IsLineStaffActive(const CLineStaff*) const override { return true; }
    bool IsNudgeMode() const override { return true; }
    bool IsHiddenSymbolsMode() const override { return false; }
    bool IsPropertiesMode() const override { return false; }
    const CScorePage* GetCurrentPage() const override { return page; }
    const CPageLine* GetCurrentPageLine() const override { return line; }
    const CLineStaff* GetCurrentLineStaff() const override { return lineStaff; }
    bool IsStaffDialogOpen() const override { return false; }
    bool IsSpacingDialogOpen() const override { return false; }
    bool ShowsVelocityCurve() const override { return false; }
    bool ShowsTempoCurve() const override { return false; }
};

constexpr int kBars = 24;

// The bars of the first page line of the empty grid.
int FirstLineBars() { return paged_score::FirstLineBars(span_fixture::PartFile(1, kBars, {})); }

// Record 0 runs over three bars from the last bar of the first line into the second; record 1
// lies in bar 0, which also holds a start and an end anchor of every anchored kind without a
// record.
std::vector<BYTE> SourceFile(int lastOfLine)
{
    const std::vector<Element> elements = {{{lastOfLine, 0x2000}, {lastOfLine + 2, 0x5000}}, {{0, 0x1000}, {0, 0x6000}}};
    Loaded source;
    if (!source.Load(span_fixture::PartFile(1, kBars, elements))) return {};
    CSystemManager* grid = source.Grid();
    int position = 0x400;
    for (const char* kind : kAnchoredKinds) {
        for (const char bracket : {'[', ']'}) {
            auto anchor = std::make_unique<CLongChunkEnd>(KindTag(kind, bracket), grid->NewObjectId());
            anchor->SetPosition(position);
            position += 0x100;
            grid->GetSystem(0)->GetMeasure(0)->AddChunk(std::move(anchor));
        }
    }
    // Saved by a load of its own, so that its ids are in the order a load gives them.
    Loaded saved;
    if (!saved.Load(part_records::SaveScore(source.score))) return {};
    return part_records::SaveScore(saved.score);
}

TEST(LongChunkPage, ThreeBarsOverALineBreakSaveTheSameBytesAndStandAtTheAnchorsOnThePage)
{
    span_fixture::RegisterKinds();
    const int firstLine = FirstLineBars();
    ASSERT_GE(firstLine, 2);
    ASSERT_LE(firstLine + 2, kBars);
    const std::vector<BYTE> source = SourceFile(firstLine - 1);
    ASSERT_FALSE(source.empty());
    Loaded loaded;
    ASSERT_TRUE(loaded.Load(source));
    CScore& score = loaded.score;
    EXPECT_EQ(part_records::SaveScore(score), source);

    CPart* part = score.GetPart(0);
    CSystemManager* grid = part->GetGrid();
    CStaff* staff = grid->GetStaff(0);
    ASSERT_EQ(staff->GetSpanningCount(), 2);
    // Every anchor of the eight kinds came back into bar 0; the test kind's records took theirs.
    std::set<DWORD> tags;
    const CMeasure* first = grid->GetSystem(0)->GetMeasure(0);
    for (int c = 0; c < first->GetChunkCount(); ++c)
        if (first->GetChunk(c)->IsLongChunkEnd()) tags.insert(first->GetChunk(c)->GetTag());
    EXPECT_EQ(tags.size(), 16u);
    CLongChunkData* across = staff->GetLongChunkData(0);
    CLongChunkData* inOne = staff->GetLongChunkData(1);
    ASSERT_NE(across->GetEndAnchor(), nullptr);
    ASSERT_NE(inOne->GetEndAnchor(), nullptr);

    // The element's first bar ends the first line; its other two begin the second.
    loaded.LayOut();
    ASSERT_GT(part->GetPageCount(), 0);
    CScorePage* page = part->GetPage(0);
    ASSERT_GE(page->GetLineCount(), 2);
    CPageLine* lines[2] = {page->GetLine(0), page->GetLine(1)};
    ASSERT_EQ(lines[0]->GetSystemCount(), firstLine);
    ASSERT_EQ(lines[1]->GetFirstSystem(), grid->GetSystem(firstLine));
    ASSERT_EQ(across->GetSegmentCount(), 3);

    AddFontFolder(OutputDir() + "/../fonts");
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(kScreenDpi * 0.97 * 100 / 9144);
    drawer.SetDocument(&loaded.properties);
    drawer.Reset(4);
    score.LayoutAll(drawer);

    // Each line drawn with the nudge overlay on its staff: the boxes the overlay draws, centred on
    // the element's ends, against the anchors' x on the line.
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        NudgeController controller;
        controller.page = page;
        controller.line = lines[l];
        CLineStaff* lineStaff = lines[l]->GetLineStaff(0);
        controller.lineStaff = lineStaff;
        CRecordingDC dc;
        drawer.Attach(&dc, false, false);
        page->Draw(drawer, &controller, nullptr);
        drawer.DetachDC();
        std::set<std::pair<int, int>> boxes;
        for (const GdiCall& call : dc.GetCalls())
            if (call.op == "Rectangle" && call.state.pen.color == kLinkBoxPen) boxes.emplace(call.args[0] + 2, call.args[1] + 2);

        drawer.SetCurrentLineStaff(lineStaff);
        drawer.UseStaffOrigin();
        std::set<std::pair<int, int>> expected;
        for (CLongChunkData* record : {across, inOne}) {
            const int row = drawer.FinePositionToY(record->GetBasePitch());
            for (const CLongChunkEnd* anchor : {record->GetStartAnchor(), record->GetEndAnchor()})
                if (lineStaff->IndexOfMeasure(anchor->GetMeasure()) >= 0)
                    expected.emplace(drawer.XToPixels(anchor->GetMeasure()->GetLineX() + AnchorX(anchor)), row);
        }
        // The overlay boxes every link point of the line staff; those of the segments are these.
        for (const auto& box : expected) EXPECT_EQ(boxes.count(box), 1u) << box.first << "," << box.second;
        size_t segmentPoints = 0;
        for (const int index : lineStaff->GetLinkPoints())
            if (const CLinkPoint* point = score.GetLinkPointPool().Get(index); point && dynamic_cast<const CLongChunk*>(point->element))
                ++segmentPoints;
        EXPECT_EQ(segmentPoints, expected.size());
        EXPECT_EQ(expected.size(), l == 0 ? 3u : 1u);
    }

    // One item per segment, from the bar's x on the line plus x begin to plus x end: the anchors'
    // x at the element's ends, the bar's justified width where the element runs on.
    const CScreenItemPool& items = score.GetScreenItemPool();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CLongChunk* segment = across->GetSegment(i);
        const CMeasure* measure = segment->GetMeasure();
        ASSERT_EQ(measure, grid->GetSystem(firstLine - 1 + i)->GetMeasure(0));
        ASSERT_EQ(segment->GetScreenItems().size(), 1u);
        const CScreenItem* item = items.Get(static_cast<int>(segment->GetScreenItems()[0]));
        const int x0 = measure->GetLineX();
        EXPECT_EQ(item->left, x0 + (i == 0 ? AnchorX(across->GetStartAnchor()) : 0));
        EXPECT_EQ(item->right, x0 + (i == 2 ? AnchorX(across->GetEndAnchor()) : measure->GetSystemWidth()));
    }
    const CLongChunk* opening = across->GetSegment(0);
    EXPECT_EQ(across->GetSegment(1)->GetRawLengthBefore(), opening->GetMeasure()->GetSystemWidth() - AnchorX(across->GetStartAnchor()));

    // The page as a picture, drawn print-like as the whole-page pictures are.
    CImageDC image(drawer.ToPixels(page->GetSize().cx), drawer.ToPixels(page->GetSize().cy));
    drawer.Attach(&image, false, false);
    page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();
    const std::string path = OutputDir() + "/spanning_page.png";
    EXPECT_TRUE(image.SaveAsPng(path)) << path;
}

} // namespace
