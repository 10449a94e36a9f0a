/*
 * Checks a dynamic splitter inside a frame: splitting and joining by call and by mouse, the scroll
 * bars its panes share, and the hand-over when a pane goes. Make creates the frame, whose client
 * is the splitter, and the splitter creates its views from the class and document in the creation
 * context. Each view counts its updates and records its scroll messages, so tests can tell which
 * pane was reached. Panes and bars are found by id, and the expected rectangles follow from a 2
 * pixel border round each pane and a 7 pixel splitter bar.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A view that notes the scroll messages it gets, with the bar that sent them.
class CPaneView : public CView {
    // The splitter creates panes from the runtime class alone, and Pane's checked cast relies on
    // the same class information.
    DECLARE_DYNCREATE(CPaneView)
public:
    struct Scroll {
        UINT message;
        UINT code;
        HWND bar;
    };
    std::vector<Scroll> scrolls;
    int number = 0;  // tells the objects apart
    int initialUpdates = 0;
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }

protected:
    // A message without a bar in its lParam arrives with a null pointer, which is recorded as a
    // null handle.
    void OnHScroll(UINT code, UINT, CScrollBar* bar) { scrolls.push_back({WM_HSCROLL, code, bar ? bar->m_hWnd : nullptr}); }
    void OnVScroll(UINT code, UINT, CScrollBar* bar) { scrolls.push_back({WM_VSCROLL, code, bar ? bar->m_hWnd : nullptr}); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPaneView, CView)
BEGIN_MESSAGE_MAP(CPaneView, CView)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

// A splitter that turns its two side-by-side panes into stacked ones through the protected state,
// as a derived splitter of the program does: bars replaced, shape and ids changed, layout redone.
class CTurningSplitter : public CSplitterWnd {
public:
    void MakeStacked()
    {
        // Both panes are fetched while the shape is still one row of two. Later the ids change and
        // for a moment both panes have the same one, so a lookup by id would be ambiguous.
        CWnd* left = GetPane(0, 0);
        CWnd* right = GetPane(0, 1);
        for (int id : {59904, 59905, 59920})
            if (CWnd* bar = GetDlgItem(id))
                bar->DestroyWindow();
        m_nMaxRows = 2;
        m_nMaxCols = 1;
        // The row count is taken from the column count before that is set to 1; in the other order
        // both would end up as 1.
        m_nRows = m_nCols;
        m_nCols = 1;
        CRect client;
        GetClientRect(&client);
        // The right pane becomes the upper one and the left pane the lower, so the ids change from
        // 0xE901 to 0xE900 and from 0xE900 to 0xE910.
        right->SetDlgCtrlID(IdFromRowCol(0, 0));
        left->SetDlgCtrlID(IdFromRowCol(1, 0));
        for (int r = 0; r < 2; ++r)
            m_pRowInfo[static_cast<size_t>(r)] = {10, client.Height() / 2, client.Height() / 2};
        m_pColInfo[0] = {10, client.Width(), client.Width()};
        // Stacked panes share one horizontal bar, 59904, and have a vertical bar each: 59920 for
        // row 0 and 59921 for row 1.
        CreateScrollBarCtrl(SBS_HORZ, 59904);
        CreateScrollBarCtrl(SBS_VERT, 59920);
        CreateScrollBarCtrl(SBS_VERT, 59921);
        // Comes last because it needs the new counts, ids, sizes and bars. The sizes set above
        // make no allowance for the bars.
        RecalcLayout();
    }
};

// A frame whose client is a dynamic splitter of 2 x 1 or 1 x 2 panes (the frame deletes itself).
class CSplitFrame : public CFrameWnd {
public:
    CTurningSplitter m_split;
    int maxRows = 2;
    int maxCols = 1;
    // Runs while the frame is being created, so maxRows and maxCols must be set before CreateEx.
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override
    {
        return m_split.Create(this, maxRows, maxCols, CSize(10, 10), pContext);
    }
};

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override { AfxSetDisplay(&display); }
    void TearDown() override
    {
        // The frame object deletes itself with its window, so the saved handle is tested and the
        // pointer is not followed until the window is known to exist.
        if (frame && IsWindow(frameHwnd))
            frame->DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    // Returns the splitter of a new frame with one pane in it, or null if creation fails. The
    // frame owns the splitter, so the pointer is good only as long as the frame's window.
    CSplitterWnd* Make(int maxRows, int maxCols)
    {
        frame = new CSplitFrame;
        frame->maxRows = maxRows;
        frame->maxCols = maxCols;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CPaneView);
        context.m_pCurrentDoc = &doc;
        if (!frame->CreateEx(0, nullptr, "Split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 420), nullptr,
                             0, &context)) {
            // The pointer is dropped without a delete, since the frame deletes itself.
            frame = nullptr;
            return nullptr;
        }
        frameHwnd = frame->m_hWnd;
        // Gives the first view its initial update, which the tests expect to have happened exactly
        // once.
        frame->InitialUpdateFrame(&doc, TRUE);
        AfxPumpPending();
        return &frame->m_split;
    }
    static CRect RectIn(CWnd& parent, CWnd* child)
    {
        CRect r;
        child->GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    // Presses at from, moves to to and lets go there (splitter client coordinates).
    void Drag(CWnd& w, CPoint from, CPoint to)
    {
        // Both points are converted before any input is sent, so a layout change during the drag
        // cannot shift the target.
        w.ClientToScreen(&from);
        w.ClientToScreen(&to);
        display.InjectMouseMove(from);
        display.InjectButton(from, display::Button::Left, true);
        // The press is handled before the move is injected, so the splitter is already tracking
        // when the pointer moves.
        AfxPumpPending();
        display.InjectMouseMove(to);
        AfxPumpPending();
        display.InjectButton(to, display::Button::Left, false);
        AfxPumpPending();
    }
    static CPaneView* Pane(CSplitterWnd* s, int row, int col) { return DYNAMIC_DOWNCAST(CPaneView, s->GetPane(row, col)); }

    CWinApp app{"SplitterTest"};
    display::CHeadlessDisplay display;
    CDocument doc;
    CSplitFrame* frame = nullptr;
    HWND frameHwnd = nullptr;
};

// Runs the same checks for a stacked and a side-by-side splitter. Each row of the table names the
// pane and the bar that the split adds and the bar that both panes then share.
TEST_F(SplitterTest, SplitsByCallWithPaneIdsAndSharedBarsAndJoinsAgain)
{
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    const int hb = GetSystemMetrics(SM_CYHSCROLL);
    struct Row {
        const char* what;
        int maxRows, maxCols;
        int newRow, newCol;     // the pane the split adds
        UINT newBar;            // the bar it adds
        UINT sharedBar;         // the bar both panes use
        int sharedNBar;
    } rows[] = {
        {"stacked", 2, 1, 1, 0, 59921, 59904, SB_HORZ},
        {"side by side", 1, 2, 0, 1, 59905, 59920, SB_VERT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CSplitterWnd* s = Make(row.maxRows, row.maxCols);
        ASSERT_NE(nullptr, s);
        // The splitter has the first pane id within the frame, and its own first pane has the same
        // id within the splitter; the different parents keep them apart.
        EXPECT_EQ(static_cast<int>(AFX_IDW_PANE_FIRST), s->GetDlgCtrlID());
        CPaneView* first = Pane(s, 0, 0);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(0xE900, first->GetDlgCtrlID());
        EXPECT_EQ(&doc, first->GetDocument());
        EXPECT_EQ(first, frame->GetActiveView());
        EXPECT_NE(nullptr, s->GetDlgItem(59904));
        EXPECT_NE(nullptr, s->GetDlgItem(59920));
        EXPECT_EQ(nullptr, s->GetDlgItem(static_cast<int>(row.newBar)));
        CRect client;
        s->GetClientRect(&client);

        BOOL split = row.maxRows == 2 ? s->SplitRow(120) : s->SplitColumn(120);
        ASSERT_TRUE(split);
        EXPECT_FALSE(row.maxRows == 2 ? s->SplitRow(60) : s->SplitColumn(60));  // already split
        EXPECT_FALSE(row.maxRows == 2 ? s->SplitColumn(60) : s->SplitRow(60));  // not that way
        CPaneView* second = Pane(s, row.newRow, row.newCol);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(s->IdFromRowCol(row.newRow, row.newCol), second->GetDlgCtrlID());
        // Pane ids step by 16 for a row and by 1 for a column: row 1 gives 0xE910, column 1 gives
        // 0xE901.
        EXPECT_EQ(0xE900 + 16 * row.newRow + row.newCol, second->GetDlgCtrlID());
        EXPECT_EQ(&doc, second->GetDocument());
        EXPECT_EQ(2u, doc.GetViews().size());
        EXPECT_EQ(1, first->initialUpdates);
        EXPECT_EQ(1, second->initialUpdates);
        EXPECT_NE(nullptr, s->GetDlgItem(static_cast<int>(row.newBar)));
        int cur = 0;
        int min = 0;
        if (row.maxRows == 2) {
            s->GetRowInfo(0, cur, min);
            // A row of 120 loses 2 pixels at each end, so the pane spans 2 to 118. The second
            // starts at 120 + 7 + 2 = 129.
            EXPECT_EQ(CRect(2, 2, client.right - sb - 2, 118), RectIn(*s, first));
            EXPECT_EQ(CRect(2, 129, client.right - sb - 2, client.bottom - hb - 2), RectIn(*s, second));
        } else {
            s->GetColumnInfo(0, cur, min);
            EXPECT_EQ(CRect(2, 2, 118, client.bottom - hb - 2), RectIn(*s, first));
            EXPECT_EQ(CRect(129, 2, client.right - sb - 2, client.bottom - hb - 2), RectIn(*s, second));
        }
        // The stored size is the 120 asked for, borders included, not the 116 that the view's
        // window gets.
        EXPECT_EQ(120, cur);
        EXPECT_EQ(10, min);

        // The panes use the shared bar through their own scroll functions.
        first->SetScrollRange(row.sharedNBar, 0, 200);
        first->SetScrollPos(row.sharedNBar, 30);
        auto* bar = static_cast<CScrollBar*>(s->GetDlgItem(static_cast<int>(row.sharedBar)));
        EXPECT_EQ(30, bar->GetScrollPos());
        EXPECT_EQ(30, second->GetScrollPos(row.sharedNBar));
        int other = row.sharedNBar == SB_HORZ ? SB_VERT : SB_HORZ;
        second->SetScrollRange(other, 0, 50);
        second->SetScrollPos(other, 7);
        EXPECT_EQ(7, static_cast<CScrollBar*>(s->GetDlgItem(static_cast<int>(row.newBar)))->GetScrollPos());
        // In the other direction each pane has its own bar, so the second pane's position of 7
        // does not show in the first.
        EXPECT_EQ(0, first->GetScrollPos(other));
        // The shared bar's requests reach both panes; a pane's own bar only that pane.
        UINT message = row.sharedNBar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
        s->SendMessage(message, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar->m_hWnd));
        ASSERT_EQ(1u, first->scrolls.size());
        ASSERT_EQ(1u, second->scrolls.size());
        EXPECT_EQ(bar->m_hWnd, second->scrolls[0].bar);
        EXPECT_EQ(static_cast<UINT>(SB_LINEDOWN), second->scrolls[0].code);
        s->SendMessage(message == WM_HSCROLL ? WM_VSCROLL : WM_HSCROLL, SB_PAGEUP,
                       reinterpret_cast<LPARAM>(s->GetDlgItem(static_cast<int>(row.newBar))->m_hWnd));
        // Still 1 for the first pane: the request came from the bar that belongs to the second.
        EXPECT_EQ(1u, first->scrolls.size());
        EXPECT_EQ(2u, second->scrolls.size());

        // Unsplit: the added pane and its bar go, the first view stays in place.
        if (row.maxRows == 2)
            s->DeleteRow(1);
        else
            s->DeleteColumn(1);
        EXPECT_EQ(1, s->GetRowCount());
        EXPECT_EQ(1, s->GetColumnCount());
        EXPECT_EQ(nullptr, s->GetPane(row.newRow, row.newCol));
        EXPECT_EQ(nullptr, s->GetDlgItem(static_cast<int>(row.newBar)));
        EXPECT_EQ(first, Pane(s, 0, 0));
        EXPECT_EQ(1u, doc.GetViews().size());
        EXPECT_EQ(CRect(2, 2, client.right - sb - 2, client.bottom - hb - 2), RectIn(*s, first));
        // Make overwrites the frame pointer, so this frame is closed before the next pass. Its
        // view leaves the document too, which the view counts of that pass depend on.
        frame->DestroyWindow();
        frame = nullptr;
        AfxPumpPending();
    }
}

TEST_F(SplitterTest, DraggingTheSplitBoxSplitsAndDraggingTheBarMovesOrRemovesAPane)
{
    CSplitterWnd* s = Make(2, 1);
    ASSERT_NE(nullptr, s);
    CRect client;
    s->GetClientRect(&client);
    // The middle of the strip that holds the vertical scroll bar; the split box sits at its top.
    const int boxX = client.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    CPaneView* upper = Pane(s, 0, 0);

    // The box, grabbed 3 pixels below its top, dropped 120 pixels lower.
    Drag(*s, CPoint(boxX, 3), CPoint(boxX, 123));
    ASSERT_EQ(2, s->GetRowCount());
    AfxPumpPending();
    EXPECT_TRUE(display.SaveScreenshot(std::string(KANTOREL_TEST_OUTPUT_DIR) + "/splitter.png"));
    int cur = 0;
    int min = 0;
    s->GetRowInfo(0, cur, min);
    EXPECT_EQ(120, cur);
    // The drag must have given the mouse capture back.
    EXPECT_EQ(nullptr, GetCapture());

    // The steps build on each other, and the one that removes a pane comes last because the others
    // need two rows.
    struct Step {
        const char* what;
        int dropAt;      // the bar's new top edge
        int rows;        // rows after the drop
        int row0Height;  // when split
    } steps[] = {
        {"moved down", 150, 2, 150},
        {"moved up within the minimum", 12, 2, 12},
        {"below the lower pane's minimum", 1000, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        s->GetRowInfo(0, cur, min);
        // The bar is gripped 3 pixels below its top edge and dropped with the same offset. From
        // 120, pressing at 123 and letting go at 153 puts the edge at 150.
        Drag(*s, CPoint(40, cur + 3), CPoint(40, step.dropAt + 3));
        EXPECT_EQ(step.rows, s->GetRowCount());
        if (step.rows == 2) {
            s->GetRowInfo(0, cur, min);
            EXPECT_EQ(step.row0Height, cur);
        }
    }
    EXPECT_EQ(upper, Pane(s, 0, 0));

    // Dragged above the upper pane's minimum, the upper pane goes and the lower takes its id.
    ASSERT_TRUE(s->SplitRow(100));
    CPaneView* lower = Pane(s, 1, 0);
    ASSERT_NE(nullptr, lower);
    // The top edge would land at 5 - 3 = 2, below the minimum of 10, so the upper pane is removed.
    Drag(*s, CPoint(40, 103), CPoint(40, 5));
    EXPECT_EQ(1, s->GetRowCount());
    EXPECT_EQ(lower, Pane(s, 0, 0));
    EXPECT_EQ(lower, frame->GetActiveView());
    EXPECT_EQ(1u, doc.GetViews().size());

    // A box dropped where a pane would be too small does not split.
    Drag(*s, CPoint(boxX, 3), CPoint(boxX, 8));
    EXPECT_EQ(1, s->GetRowCount());
}

TEST_F(SplitterTest, ADyingPaneHandsFocusCaptureAndActivationToTheOther)
{
    CSplitterWnd* s = Make(1, 2);
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(s->SplitColumn(150));
    CPaneView* left = Pane(s, 0, 0);
    CPaneView* right = Pane(s, 0, 1);
    s->SetActivePane(0, 1);
    EXPECT_EQ(right, frame->GetActiveView());
    EXPECT_EQ(right, s->GetActivePane());
    EXPECT_EQ(right->m_hWnd, GetFocus());
    // The right pane now has activation, focus and capture, so its removal has all three to hand
    // over.
    right->SetCapture();

    s->DeleteColumn(1);
    EXPECT_EQ(left->m_hWnd, GetFocus());
    EXPECT_EQ(left->m_hWnd, GetCapture());
    EXPECT_EQ(left, frame->GetActiveView());
    // Starts at -1 so that the zeros checked below must have been written by GetActivePane.
    int row = -1;
    int col = -1;
    EXPECT_EQ(left, s->GetActivePane(&row, &col));
    EXPECT_EQ(0, row);
    EXPECT_EQ(0, col);
    // The left pane inherited the capture, so it is released before the fixture closes the frame.
    ReleaseCapture();
}

TEST_F(SplitterTest, TwoViewsSwapWindowsAndKeepTheirObjects)
{
    CSplitterWnd* s = Make(2, 1);
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(s->SplitRow(100));
    CPaneView* top = Pane(s, 0, 0);
    CPaneView* bottom = Pane(s, 1, 0);
    top->number = 1;
    bottom->number = 2;
    // Both objects let go of their windows before either takes the other's, so no handle belongs
    // to two objects and no object holds two windows.
    HWND topWnd = top->Detach();
    HWND bottomWnd = bottom->Detach();
    ASSERT_TRUE(top->Attach(bottomWnd));
    ASSERT_TRUE(bottom->Attach(topWnd));

    // The window ids did not move, so looking up a pane finds the same window as before but the
    // other object.
    EXPECT_EQ(bottom, Pane(s, 0, 0));
    EXPECT_EQ(top, Pane(s, 1, 0));
    ::SendMessage(topWnd, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(1u, bottom->scrolls.size());
    EXPECT_TRUE(top->scrolls.empty());

    // Removing the top window deletes the object now in it; the other lives on as pane 0.
    s->DeleteRow(0);
    ASSERT_EQ(1, s->GetRowCount());
    CPaneView* left = Pane(s, 0, 0);
    EXPECT_EQ(top, left);
    // The number shows that this is the original object with its state, now in the former bottom
    // window.
    EXPECT_EQ(1, left->number);
    EXPECT_EQ(bottomWnd, left->m_hWnd);
    ASSERT_EQ(1u, doc.GetViews().size());
    EXPECT_EQ(top, doc.GetViews()[0]);
}

TEST_F(SplitterTest, ADerivedSplitterChangesItsShapeThroughTheProtectedState)
{
    CSplitterWnd* s = Make(1, 2);
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(s->SplitColumn(150));
    CPaneView* left = Pane(s, 0, 0);
    CPaneView* right = Pane(s, 0, 1);
    frame->m_split.MakeStacked();
    EXPECT_EQ(2, s->GetRowCount());
    EXPECT_EQ(1, s->GetColumnCount());
    EXPECT_EQ(right, Pane(s, 0, 0));
    EXPECT_EQ(left, Pane(s, 1, 0));
    EXPECT_EQ(nullptr, s->GetDlgItem(59905));
    for (int id : {59904, 59920, 59921})
        EXPECT_NE(nullptr, s->GetDlgItem(id)) << id;
    CRect top = RectIn(*s, right);
    CRect bottom = RectIn(*s, left);
    EXPECT_EQ(top.left, bottom.left);
    EXPECT_LT(top.bottom, bottom.top);
    // The panes use the bars of their new rows.
    left->SetScrollRange(SB_VERT, 0, 100);
    left->SetScrollPos(SB_VERT, 9);
    // The left pane is now row 1, so its vertical position goes to 59921.
    EXPECT_EQ(9, static_cast<CScrollBar*>(s->GetDlgItem(59921))->GetScrollPos());
    // And the stacked splitter joins again as any other.
    s->DeleteRow(0);
    // Row 0 held the former right pane; with it gone, the left pane moves up and the second
    // vertical bar goes.
    EXPECT_EQ(left, Pane(s, 0, 0));
    EXPECT_EQ(nullptr, s->GetDlgItem(59921));
}

TEST_F(SplitterTest, RefusesShapesAndSplitsItCannotMake)
{
    // More than two panes, or no view class.
    for (auto [rows, cols] : {std::pair{2, 2}, std::pair{3, 1}, std::pair{0, 1}}) {
        CSplitterWnd bad;
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200), nullptr, 0));
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CPaneView);
        // The shapes ask for four, three and no panes; a refused Create must also leave no window
        // behind.
        EXPECT_FALSE(bad.Create(&parent, rows, cols, CSize(10, 10), &context)) << rows << "x" << cols;
        EXPECT_EQ(nullptr, bad.m_hWnd);
        parent.DestroyWindow();
    }

    CSplitterWnd* s = Make(2, 1);
    ASSERT_NE(nullptr, s);
    CRect client;
    s->GetClientRect(&client);
    // The height that the two panes and the splitter bar share, without the horizontal scroll bar.
    int inside = client.Height() - GetSystemMetrics(SM_CYHSCROLL);
    struct Row {
        int at;
        // Both panes need at least 10. At inside - 7 - 9 the lower pane would get 9 and the split
        // is refused; at inside - 7 - 10 it gets exactly 10 and succeeds.
        BOOL result;
    } rows[] = {{9, FALSE}, {10, TRUE}, {inside - 7 - 9, FALSE}, {inside - 7 - 10, TRUE}, {0, FALSE}, {-5, FALSE}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.result, s->SplitRow(row.at)) << row.at;
        EXPECT_EQ(row.result ? 2 : 1, s->GetRowCount()) << row.at;
        // Goes back to one pane so that the next row starts from an unsplit splitter.
        if (s->GetRowCount() == 2)
            s->DeleteRow(1);
    }
    // Neither the refused splits nor the undone ones leave an extra view in the document.
    EXPECT_EQ(1u, doc.GetViews().size());
}

}  // namespace
