// The owner-drawn table list: row records owned by the list, the cell colours and fills by option
// bit, "..." fitting, and the scrolls, keys and clicks passed on to the parent.
#include "tests/ui/linedlg/LineDialogFixture.h"

#include "platform/gdi/RecordingDC.h"
#include "ui/linedlg/ScrollListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linedlgtest::CRecordingParent;
using linedlgtest::LineDialogTest;

// Checks the list box from two sides: what it draws and what it tells its parent. Drawing is
// tested by handing DrawItem a recording DC and reading back the fills and texts with the colours
// in force at each call. Notifications are tested by sending keys, scrolls and clicks to the list,
// pumping the posted messages and reading what the parent window recorded. MakeList has to run
// before anything touches the list, and tab stops depend on the font it sets.
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

class ScrollListBoxTest : public LineDialogTest {
protected:
    void SetUp() override
    {
        LineDialogTest::SetUp();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_CHILD | WS_VISIBLE, CRect(20, 20, 420, 320), &frame, 1));
    }
    void TearDown() override
    {
        // The list goes before its parent; a test may already have destroyed it, hence the check.
        if (list.m_hWnd) list.DestroyWindow();
        parent.DestroyWindow();
        LineDialogTest::TearDown();
    }
    // The list at (30, 40) of the parent, 200 x 100, no border.
    void MakeList(DWORD style = 0)
    {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, CRect(30, 40, 230, 140), &parent, 100));
        // List box tab stops are measured in quarters of the font's average character width, so
        // the font decides where cells begin. The tests expect a stop at 40 to land on pixel 60,
        // which is an average width of 6.
        list.SetFont(AfxGetDialogFont("MS Shell Dlg", 8));
    }
    // Draws a row into a recording DC as the list would, selected or not.
    std::vector<GdiCall> DrawRow(int row, bool selected, int width = 200)
    {
        CRecordingDC dc;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = 100;
        dis.itemID = static_cast<UINT>(row);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hwndItem = list.m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = CRect(0, 0, width, 16);
        // The item data holds the row's record, with its colour and enabled state.
        dis.itemData = list.GetItemData(row);
        list.DrawItem(&dis);
        return dc.GetCalls();
    }
    static std::vector<GdiCall> Only(const std::vector<GdiCall>& calls, const char* op)
    {
        std::vector<GdiCall> out;
        for (const GdiCall& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    // An empty vector passes a count of 0 and clears the stops, turning the row into a single
    // cell.
    void SetStops(std::vector<int> dialogUnits)
    {
        list.SetTabStops(static_cast<int>(dialogUnits.size()), dialogUnits.data());
    }
    // Collects the scroll codes in order of arrival and checks on the way that every scroll names
    // the list as its sender, which is how a parent with several lists would tell them apart.
    std::vector<UINT> ScrollCodes() const
    {
        std::vector<UINT> codes;
        for (const auto& r : parent.received) {
            if (r.message != WM_VSCROLL) continue;
            EXPECT_EQ(reinterpret_cast<LPARAM>(list.m_hWnd), r.lParam);
            codes.push_back(LOWORD(static_cast<DWORD>(r.wParam)));
        }
        return codes;
    }

    CRecordingParent parent;
    CScrollListBox list;
};

// Run under AddressSanitizer: a record freed twice or never is reported.
TEST_F(ScrollListBoxTest, RowRecordsAreFreedOnceOnDeleteResetAndDestroy)
{
    MakeList();
    // MakeList does not ask for these two styles; Create adds them itself.
    EXPECT_NE(0, list.GetStyle() & LBS_OWNERDRAWVARIABLE);
    EXPECT_NE(0, list.GetStyle() & LBS_HASSTRINGS);
    for (const char* s : {"one", "two", "three", "four"}) list.AddString(s);
    list.InsertString(1, "inserted");
    ASSERT_EQ(5, list.GetCount());
    // Added and inserted rows alike get a record, and all of them start enabled.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(0u, list.GetItemData(i)) << i;
        EXPECT_EQ(1, list.IsRowEnabled(i)) << i;
    }
    // Rows are as high as the list's font.
    CRecordingDC measure;
    measure.SelectObject(list.GetFont());
    TEXTMETRIC tm{};
    ASSERT_TRUE(measure.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, list.GetItemHeight(0));
    EXPECT_EQ(LB_ERR, list.DeleteString(9));
    // The return value is the number of rows left, so index 4 is now past the end and the calls
    // below answer -1.
    EXPECT_EQ(4, list.DeleteString(1));
    EXPECT_EQ(-1, list.IsRowEnabled(4));
    EXPECT_EQ(-1, list.SetRowColor(4, kRed));
    list.ResetContent();
    EXPECT_EQ(0, list.GetCount());
    // These rows are left in the list on purpose, so that destroying the window has records to
    // free.
    list.AddString("left at destroy");
    list.AddString("and another");
    list.DestroyWindow();
    EXPECT_EQ(nullptr, list.m_hWnd);
}

TEST_F(ScrollListBoxTest, ReplacedRowKeepsColourAndSelectionAndStartsEnabled)
{
    MakeList(LBS_NOTIFY);
    // Enough rows to scroll, so the replacement goes in before the old row leaves.
    for (int i = 0; i < 20; ++i) list.AddString(("row " + std::to_string(i)).c_str());
    // Row 3 lies just below the replaced row, so an index shifted by the insertion or the deletion
    // would show up in the selection.
    list.SetCurSel(3);
    list.SetRowColor(2, kRed);
    list.SetRowEnabled(2, FALSE);
    EXPECT_EQ(2, list.ReplaceRowText(2, "new text"));
    EXPECT_EQ(-1, list.ReplaceRowText(20, "past the end"));
    CString text;
    list.GetText(2, text);
    EXPECT_EQ(CString("new text"), text);
    EXPECT_EQ(20, list.GetCount());
    EXPECT_EQ(3, list.GetCurSel());
    // The colour survives the replacement but the disabled state set above does not.
    EXPECT_EQ(1, list.IsRowEnabled(2));
    // A row's colour is drawn over the column's only under this option, so it is switched on to
    // make the kept colour visible.
    list.SetOptions(CScrollListBox::kRowColorsWin);
    const std::vector<GdiCall> texts = Only(DrawRow(2, false), "TextOut");
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(kRed, texts[0].state.textColor);
    EXPECT_EQ(CString("new text"), texts[0].text);
}

TEST_F(ScrollListBoxTest, CellColoursAndFillsFollowTheOptionBits)
{
    const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    MakeList();
    list.AddString("first\tsecond");
    SetStops({40});
    // One tab stop divides the row into two columns, so column 2 does not exist and setting it
    // below is refused with -1.
    ASSERT_EQ(2u, list.GetColumns().size());
    // Column 0 enabled in blue, column 1 disabled in blue.
    list.SetColumnColor(0, kBlue);
    list.SetColumnColor(1, kBlue);
    list.SetColumnEnabled(1, FALSE);
    EXPECT_EQ(-1, list.SetColumnEnabled(2, FALSE));
    // Every case sets the options, row state, row colour and list state afresh, so nothing carries
    // over from the case before it.
    struct Case {
        const char* what;
        DWORD options;
        BOOL rowEnabled;
        COLORREF rowColor;
        bool selected;
        bool listEnabled;
        COLORREF fill, cell0, cell1;
    };
    // Without bit 1 a cell is grey when its row or its column is disabled; with bit 1 both must
    // be. So a disabled row under option 2 stays blue in enabled column 0 and turns grey in
    // disabled column 1. Grey also wins over the row's colour and the highlight text, which is why
    // cell 1 is grey in all cases but one.
    const Case cases[] = {
        {"plain: the column's colour, a disabled column grey", 0, TRUE, kRed, false, true, window, kBlue, grey},
        {"a disabled row greys every cell", 0, FALSE, kRed, false, true, window, grey, grey},
        {"bit 1: a disabled row in an enabled column is normal", 2, FALSE, kRed, false, true, window, kBlue, grey},
        {"bit 1: an enabled row in a disabled column is normal", 2, TRUE, kRed, false, true, window, kBlue, kBlue},
        {"bit 0: the row's colour wins", 1, TRUE, kRed, false, true, window, kRed, grey},
        {"selected: highlight colours", 0, TRUE, kRed, true, true, highlight, highlightText, grey},
        {"bit 3: selected text keeps its colour", 8, TRUE, kRed, true, true, highlight, kBlue, grey},
        {"bit 0: a differing row colour wins over the highlight", 1, TRUE, kRed, true, true, highlight, kRed, grey},
        {"bit 0: a row colour equal to the column's takes the highlight", 1, TRUE, kBlue, true, true, highlight,
         highlightText, grey},
        {"bit 2: a disabled row is not shown selected", 4, FALSE, kRed, true, true, window, grey, grey},
        {"without bit 2 a disabled row is shown selected", 0, FALSE, kRed, true, true, highlight, grey, grey},
        {"a disabled list greys everything and shows no selection", 0, TRUE, kRed, true, false, window, grey, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.SetOptions(c.options);
        list.SetRowEnabled(0, c.rowEnabled);
        list.SetRowColor(0, c.rowColor);
        list.EnableWindow(c.listEnabled);
        const std::vector<GdiCall> calls = DrawRow(0, c.selected);
        const std::vector<GdiCall> fills = Only(calls, "FillSolidRect");
        const std::vector<GdiCall> texts = Only(calls, "TextOut");
        ASSERT_EQ(2u, fills.size());
        // The arguments are left, top, right, bottom and colour: column 0 runs from 0 to the stop
        // at 60, column 1 from there to the row's end at 200.
        EXPECT_EQ((std::vector<LONG>{0, 0, 60, 16, static_cast<LONG>(c.fill)}), fills[0].args);
        EXPECT_EQ((std::vector<LONG>{60, 0, 200, 16, static_cast<LONG>(c.fill)}), fills[1].args);
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ(CString("first"), texts[0].text);
        EXPECT_EQ((std::vector<LONG>{0, 0}), texts[0].args);
        EXPECT_EQ(c.cell0, texts[0].state.textColor);
        EXPECT_EQ(CString("second"), texts[1].text);
        EXPECT_EQ((std::vector<LONG>{60, 0}), texts[1].args);
        EXPECT_EQ(c.cell1, texts[1].state.textColor);
    }
    // The last case left the list disabled, which would grey everything drawn below.
    list.EnableWindow(TRUE);
    // Another background colour fills unselected cells.
    list.SetOptions(0);
    // The setter takes a system colour index, not a colour value; the fill shows the colour it
    // stands for.
    list.SetBackgroundColor(COLOR_BTNFACE);
    EXPECT_EQ(static_cast<LONG>(::GetSysColor(COLOR_BTNFACE)), Only(DrawRow(0, false), "FillSolidRect")[0].args[4]);
    list.SetBackgroundColor(COLOR_WINDOW);
    // Without tab stops the row is one cell of column 0's style.
    list.SetOptions(0);
    list.SetRowEnabled(0, TRUE);
    SetStops({});
    const std::vector<GdiCall> one = DrawRow(0, false);
    ASSERT_EQ(1u, Only(one, "FillSolidRect").size());
    ASSERT_EQ(1u, Only(one, "TextOut").size());
    // With no stops the tab character stays in the text and the whole string is drawn in one call.
    EXPECT_EQ(CString("first\tsecond"), Only(one, "TextOut")[0].text);
    EXPECT_EQ(kBlue, Only(one, "TextOut")[0].state.textColor);
    // The DC's colour is given back.
    CRecordingDC dc;
    // An unusual colour is set first, so that finding it again afterwards proves DrawItem put it
    // back.
    dc.SetTextColor(RGB(1, 2, 3));
    DRAWITEMSTRUCT dis{ODT_LISTBOX, 100, 0, ODA_DRAWENTIRE, 0, list.m_hWnd, dc.GetSafeHdc(), CRect(0, 0, 200, 16),
                       list.GetItemData(0)};
    list.DrawItem(&dis);
    EXPECT_EQ(RGB(1, 2, 3), dc.GetTextColor());
}

TEST_F(ScrollListBoxTest, TextsTooWideForTheirCellEndInDots)
{
    // Seven pixels for every character make the limits countable without a font: the three dots
    // take 21.
    const CScrollListBox::TextWidth fixed = [](const CString& s) { return 7 * s.GetLength(); };
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    };
    // At width 35, "abcdef" needs 42 and is cut; the dots leave 14 pixels, room for two letters.
    // At 41 they leave 20, still only two, and at 42 the whole text fits. At 20 even the dots are
    // too wide, but they are returned all the same.
    const Case cases[] = {
        {"abcde", 35, "abcde"},    // fits exactly
        {"abcdef", 35, "ab..."},   // the longest beginning that fits with the dots
        {"abcdef", 41, "ab..."},
        {"abcdef", 42, "abcdef"},
        {"abcdefgh", 49, "abcd..."},
        {"abcdef", 28, "a..."},
        {"abcdef", 20, "..."},     // not even one letter
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.fitted), CScrollListBox::FitText(c.text, c.width, fixed)) << c.text << " in " << c.width;

    // Drawn: the cell's width less the left gap is the room; the gap strip is filled left of each cell.
    MakeList();
    list.AddString("A rather long staff name\tx");
    SetStops({40});
    EXPECT_EQ(0, list.SetLeftGap(4));
    // The negative gap is refused and 4 stays in force, as the strip from 56 to 60 checked below
    // confirms.
    EXPECT_EQ(-1, list.SetLeftGap(-3));  // ignored
    list.SetOptions(CScrollListBox::kEllipsis);
    const std::vector<GdiCall> calls = DrawRow(0, false);
    const std::vector<GdiCall> texts = Only(calls, "TextOut");
    ASSERT_EQ(2u, texts.size());
    const CString drawn = texts[0].text;
    ASSERT_GT(drawn.GetLength(), 3);
    EXPECT_EQ(CString("..."), drawn.Right(3));
    // A find position of 0 means the drawn letters are the beginning of the original text, not a
    // piece from its middle.
    EXPECT_EQ(0, CString("A rather long staff name").Find(drawn.Left(drawn.GetLength() - 3)));
    CRecordingDC measure;
    measure.SelectObject(list.GetFont());
    // The cell is 60 wide and loses 4 to the gap, so text and dots together must fit in 56.
    EXPECT_LE(measure.GetTextExtent(drawn).cx, 60 - 4);
    EXPECT_EQ(CString("x"), texts[1].text);
    const std::vector<GdiCall> fills = Only(calls, "FillSolidRect");
    ASSERT_EQ(4u, fills.size());  // cell, gap, cell, gap
    EXPECT_EQ((std::vector<LONG>{56, 0, 60, 16, static_cast<LONG>(::GetSysColor(COLOR_WINDOW))}), fills[3].args);
}

TEST_F(ScrollListBoxTest, EveryKeyAndScrollIsPassedOnToTheParent)
{
    MakeList();
    for (int i = 0; i < 30; ++i) list.AddString(("row " + std::to_string(i)).c_str());
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        UINT code;
    };
    // Keys with no scroll meaning still report a line-up, so the parent hears of every key and can
    // bring itself in step with the list.
    const Case cases[] = {
        {"Page Up", WM_KEYDOWN, VK_PRIOR, SB_PAGEUP},
        {"Page Down", WM_KEYDOWN, VK_NEXT, SB_PAGEDOWN},
        {"End", WM_KEYDOWN, VK_END, SB_BOTTOM},
        {"Home", WM_KEYDOWN, VK_HOME, SB_TOP},
        {"Down", WM_KEYDOWN, VK_DOWN, SB_LINEDOWN},
        {"Up", WM_KEYDOWN, VK_UP, SB_LINEUP},
        {"Right", WM_KEYDOWN, VK_RIGHT, SB_LINEUP},
        {"a letter", WM_KEYDOWN, 'Q', SB_LINEUP},
        {"the list's bar", WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), SB_PAGEDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.received.clear();
        list.SendMessage(c.message, c.wParam, 0);
        // Because the message is posted, the parent gets it only after the list has finished with
        // the key or scroll, and can then read the list's new position.
        EXPECT_TRUE(parent.received.empty());  // posted, not sent
        AfxPumpPending();
        EXPECT_EQ(std::vector<UINT>{c.code}, ScrollCodes());
    }
    // The keys were handled by the list too.
    list.SendMessage(WM_KEYDOWN, VK_END);
    AfxPumpPending();
    // End selects the last of the 30 rows, so passing the key on does not replace the list's own
    // handling.
    EXPECT_EQ(29, list.GetCurSel());
    // A thumb position comes through with its code.
    parent.received.clear();
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
    AfxPumpPending();
    ASSERT_EQ(1u, parent.received.size());
    // The whole wParam is compared, because ScrollCodes looks at the low word only and would miss
    // a lost position of 7.
    EXPECT_EQ(MAKEWPARAM(SB_THUMBPOSITION, 7), parent.received[0].wParam);
}

TEST_F(ScrollListBoxTest, AClickReachesTheParentInItsCoordinates)
{
    // LBS_NOTIFY makes a list box report selection changes, which the scroll expected below
    // depends on.
    MakeList(LBS_NOTIFY);
    for (int i = 0; i < 5; ++i) list.AddString(("row " + std::to_string(i)).c_str());
    // The point is in the list's own coordinates. The list sits at (30, 40) in its parent, so the
    // parent should see 10 + 30 and 20 + 40, that is (40, 60).
    CPoint onScreen(10, 20);
    list.ClientToScreen(&onScreen);
    parent.received.clear();
    display.InjectClick(onScreen);
    AfxPumpPending();
    std::vector<CPoint> clicks;
    std::vector<UINT> codes;
    // Clicks and scrolls are gathered separately, so the test fixes the number of each but not
    // which arrives first.
    for (const auto& r : parent.received) {
        if (r.message == WM_LBUTTONDOWN) clicks.emplace_back(GET_X_LPARAM(r.lParam), GET_Y_LPARAM(r.lParam));
        if (r.message == WM_VSCROLL) codes.push_back(LOWORD(static_cast<DWORD>(r.wParam)));
    }
    EXPECT_EQ(std::vector<CPoint>{CPoint(40, 60)}, clicks);
    // The selection changed by the click: the parent hears a line-up scroll.
    EXPECT_EQ(std::vector<UINT>{SB_LINEUP}, codes);
    // The click was handled by the list as well: 20 pixels down falls in the second row.
    EXPECT_EQ(1, list.GetCurSel());
}

}  // namespace
