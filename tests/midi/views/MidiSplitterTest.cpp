// The piano-roll splitter: at most two rows, the upper view always stays, the proportion kept on
// resizing, and the two grid panes kept in step without echoes.
#include "tests/midi/views/GridViewFixture.h"

#include "midi/views/MidiSplitter.h"
#include "platform/ui/Frame.h"

// Pane views that count how often they are brought in line.
class CUpperTestPane : public grid_test::CTestGridView {
    DECLARE_DYNCREATE(CUpperTestPane)
public:
    // Counts calls, not changed values, so setting the same zoom twice still shows as two.
    int zoomSets = 0;
    void SetZoomX(double z) override
    {
        ++zoomSets;
        CTestGridView::SetZoomX(z);
    }
};
IMPLEMENT_DYNCREATE(CUpperTestPane, CMidiViewBase)

class CLowerTestPane : public CUpperTestPane {
    // A class of its own, so that the dynamic_cast in Split gives null unless the splitter made
    // the lower pane from the second runtime class handed to CreateForFrame.
    DECLARE_DYNCREATE(CLowerTestPane)
};
IMPLEMENT_DYNCREATE(CLowerTestPane, CUpperTestPane)

namespace grid_test {
namespace {

class MidiSplitterTest : public GridViewTest {
protected:
    void SetUp() override
    {
        GridViewTest::SetUp();
        while (part->GetSystemCount() < 60) part->AppendSystem(true);
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Roll", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 400), nullptr, 0));
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CUpperTestPane);
        context.m_pCurrentDoc = &doc;
        ASSERT_TRUE(splitter.CreateForFrame(frame, &context, RUNTIME_CLASS(CLowerTestPane)));
        splitter.MoveWindow(0, 0, 800, 400);
        upper = dynamic_cast<CUpperTestPane*>(splitter.GetPane(0, 0));
        ASSERT_NE(nullptr, upper);
        upper->SetPart(part);
        // Code 0 without a hint is a full rebuild; it comes after SetPart so that the pane has
        // content before a test scrolls or splits it.
        upper->OnMidiUpdate(nullptr, 0, nullptr);
    }
    void TearDown() override
    {
        // The window and its panes go before the base fixture's teardown, because the panes were
        // created on the fixture's doc.
        frame->DestroyWindow();
        GridViewTest::TearDown();
    }
    CLowerTestPane* Split(int height)
    {
        // EXPECT and not ASSERT, since gtest's fatal assertions do not compile in a function that
        // returns a value. The callers assert the result instead.
        EXPECT_TRUE(splitter.SplitRow(height));
        return dynamic_cast<CLowerTestPane*>(splitter.GetPane(1, 0));
    }

    CFrameWnd* frame = nullptr;
    CMidiSplitter splitter;
    CUpperTestPane* upper = nullptr;
};

TEST_F(MidiSplitterTest, AThirdRowIsRefusedAndRemovingTheUpperRowRemovesTheLower)
{
    EXPECT_EQ(1, splitter.GetRowCount());
    CLowerTestPane* lower = Split(300);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(2, splitter.GetRowCount());
    EXPECT_FALSE(splitter.SplitRow(100));
    EXPECT_EQ(2, splitter.GetRowCount());
    splitter.DeleteRow(0);
    EXPECT_EQ(1, splitter.GetRowCount());
    // The pointer comparison shows that the upper pane itself stayed, not a new one put in its
    // place.
    EXPECT_EQ(upper, splitter.GetPane(0, 0));
    splitter.DeleteRow(0);  // one row: nothing
    EXPECT_EQ(upper, splitter.GetPane(0, 0));
}

TEST_F(MidiSplitterTest, ANewLowerPaneTakesTheUpperPanesPartModeAndHorizontalState)
{
    upper->SetZoomX(0.5);
    // The zoom is set before the scroll position, as pixel positions depend on it: at 0.5 a bar of
    // 480 ticks is 240 pixels, so 600 is tick 1200.
    upper->ScrollToPosition(600, 0);
    upper->SetTimeMode(MIDI_TIME_PLAYED);
    CLowerTestPane* lower = Split(300);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(part, lower->GetPart());
    EXPECT_EQ(MIDI_TIME_PLAYED, lower->GetTimeMode());
    EXPECT_EQ(0.5, lower->GetZoomX());
    EXPECT_EQ(600, lower->GetScrollPosition().x);
    EXPECT_EQ(600, upper->GetScrollPosition().x);
}

TEST_F(MidiSplitterTest, ZoomAndScrollFollowInTheOtherPaneEachOnce)
{
    CLowerTestPane* lower = Split(300);
    ASSERT_NE(nullptr, lower);
    // Creating the lower pane may itself set zooms, so counting starts after the split.
    upper->zoomSets = lower->zoomSets = 0;
    upper->SetZoomX(0.7);
    EXPECT_EQ(0.7, lower->GetZoomX());
    // An echo from the lower pane would raise this to 2. The counts run on, so the change from the
    // other side below ends at 2 in each pane.
    EXPECT_EQ(1, upper->zoomSets);
    EXPECT_EQ(1, lower->zoomSets);
    lower->SetZoomX(0.35);
    EXPECT_EQ(0.35, upper->GetZoomX());
    EXPECT_EQ(2, upper->zoomSets);
    EXPECT_EQ(2, lower->zoomSets);
    lower->SetLeftBandWidth(80);
    EXPECT_EQ(80, upper->GetLeftBand());
    CSynchronizeHint sync(part, 4800);
    upper->OnMidiUpdate(nullptr, MIDI_HINT_SYNCHRONIZE, &sync);
    EXPECT_EQ(upper->GetScrollPosition().x, lower->GetScrollPosition().x);
    EXPECT_GT(lower->GetScrollPosition().x, 0);
    EXPECT_FALSE(splitter.IsSyncing());
}

TEST_F(MidiSplitterTest, ResizingKeepsTheRowProportionAndTheLowerMinimum)
{
    ASSERT_NE(nullptr, Split(200));
    const int gap = splitter.m_cySplitterGap;
    splitter.SetRowInfo(0, 300, CMidiSplitter::kMinPane);
    splitter.RecalcLayout();
    CRect inside;
    splitter.GetClientRect(&inside);
    int upperHeight = 0, lowerHeight = 0, minimum = 0;
    splitter.GetRowInfo(0, upperHeight, minimum);
    splitter.GetRowInfo(1, lowerHeight, minimum);
    ASSERT_EQ(300, upperHeight);
    ASSERT_GT(lowerHeight, 0);
    // Measured rather than taken as 300 to 100, since the splitter bar takes part of the 400
    // pixels.
    const double ratio = static_cast<double>(upperHeight) / lowerHeight;
    // Twice the height: the rows keep their ratio (the bar excluded).
    splitter.MoveWindow(0, 0, 800, 800);
    splitter.GetRowInfo(0, upperHeight, minimum);
    splitter.GetRowInfo(1, lowerHeight, minimum);
    EXPECT_NEAR(ratio, static_cast<double>(upperHeight) / lowerHeight, 0.02);
    // So low that the proportional lower row would be under 10 pixels: it gets the minimum.
    splitter.SetRowInfo(0, 760, CMidiSplitter::kMinPane);
    splitter.RecalcLayout();
    splitter.MoveWindow(0, 0, 800, 120);
    splitter.GetRowInfo(1, lowerHeight, minimum);
    // Row 0 had 760 of 800 pixels, which leaves the lower row at most 40; scaled to a height of
    // 120 that is at most 6, so the minimum takes over.
    EXPECT_EQ(CMidiSplitter::kMinPane, lowerHeight);
    EXPECT_GT(gap, 0);
}

}  // namespace
}  // namespace grid_test
