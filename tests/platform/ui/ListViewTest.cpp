/*
 * Exercises the report list view on a headless display with a virtual clock. MakeList builds the
 * list inside a parent window, Click and Key inject input and pump the loop, and the parent
 * records its notifications in order, so a test can compare the list's state with what the parent
 * was told. MakeList clears the records once the list is filled, so later counts cover the test's
 * own steps. The sorting and state tests destroy the list window after each table row, because the
 * next row creates it again in the same object.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace list_view_test {

namespace {

constexpr UINT kId = 200;

struct Note {
    UINT code;
    int item;
    int sub;
    UINT newState;
    UINT oldState;
    bool operator==(const Note&) const = default;
};

// Records the list view's notifications; may refuse LVN_ITEMCHANGING and run a step on a code.
class CParentWnd : public CWnd {
public:
    std::vector<Note> notes;
    bool refuse = false;
    std::function<void(UINT)> onNote;

    // LVN_KEYDOWN carries a structure without item fields, so it is recorded with item -1, and
    // lParam is read as NMLISTVIEW for the other codes. A result of 1 to LVN_ITEMCHANGING forbids
    // the change; with refuse off the result is 0 and the change goes ahead.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == LVN_KEYDOWN) {
            notes.push_back({hdr->code, -1, 0, 0, 0});
        } else {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            notes.push_back({hdr->code, nm->iItem, nm->iSubItem, nm->uNewState, nm->uOldState});
        }
        *pResult = refuse && hdr->code == LVN_ITEMCHANGING ? 1 : 0;
        if (onNote)
            onNote(hdr->code);
        return TRUE;
    }
    std::vector<Note> Codes(UINT code) const
    {
        std::vector<Note> out;
        std::copy_if(notes.begin(), notes.end(), std::back_inserter(out), [&](const Note& n) { return n.code == code; });
        return out;
    }
};

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        InitCommonControls();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400),
                                    nullptr, 0));
        AfxPumpPending();
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // A report list of 200 x 130 pixels at (10, 10) with two columns and the given labels, item data
    // = index.
    void MakeList(DWORD style, const std::vector<const char*>& labels)
    {
        ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | style, CRect(10, 10, 210, 140), &parent, kId));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Size", LVCFMT_RIGHT, 60);
        for (size_t i = 0; i < labels.size(); ++i) {
            // The index InsertItem returns is used for the data and the size text, so both go to
            // the item just added. The sizes are the index times ten: item 1 gets "10".
            int at = list.InsertItem(static_cast<int>(i), labels[i]);
            list.SetItemData(at, i);
            list.SetItemText(at, 1, std::to_string(i * 10).c_str());
        }
        AfxPumpPending();
        parent.notes.clear();
    }
    // Without a font the header is 21 pixels high and a row 17.
    static constexpr int kHeader = 21;
    static constexpr int kRow = 17;
    // The middle of row i's first cell while the first item is at the top.
    static CPoint RowPoint(int i, int x = 20) { return CPoint(x, kHeader + i * kRow + 8); }
    // The modifier goes down before the button and up after it, and nothing is pumped until the
    // whole sequence is queued. The point is in the list's client coordinates: RowPoint(1) is (20,
    // 46), as row 1 covers y 38 to 54.
    void Click(CPoint p, UINT modifier = 0)
    {
        list.ClientToScreen(&p);
        if (modifier)
            display.InjectKey(modifier, true);
        display.InjectButton(p, display::Button::Left, true);
        display.InjectButton(p, display::Button::Left, false);
        if (modifier)
            display.InjectKey(modifier, false);
        AfxPumpPending();
    }
    void Key(UINT vk, UINT modifier = 0)
    {
        if (modifier)
            display.InjectKey(modifier, true);
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        if (modifier)
            display.InjectKey(modifier, false);
        AfxPumpPending();
    }
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
            out.push_back(i);
        return out;
    }
    std::vector<DWORD_PTR> DataInOrder() const
    {
        std::vector<DWORD_PTR> out;
        for (int i = 0; i < list.GetItemCount(); ++i)
            out.push_back(list.GetItemData(i));
        return out;
    }

    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CParentWnd parent;
    CListCtrl list;
};

int g_calls = 0;
int AlwaysOne(LPARAM, LPARAM, LPARAM) { return 1; }
int AlwaysZero(LPARAM, LPARAM, LPARAM) { return 0; }
// Not an order: g_calls grows with each call, so the same pair can get different answers. With a
// and b both 0, a count of 0 gives 1 and a count of 1 gives 0.
int OneOrZero(LPARAM a, LPARAM b, LPARAM) { return ((a * 7 + b * 3 + g_calls++) % 3) == 0 ? 1 : 0; }
int Descending(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : (a > b ? -1 : 0); }
// With sortParam 0, as the table passes it, b - a sorts descending; another value would sort
// ascending.
int BySortParam(LPARAM a, LPARAM b, LPARAM sortParam) { return sortParam ? static_cast<int>(a - b) : static_cast<int>(b - a); }

// Whatever the comparator answers, every item stays, with its texts still beside its data.
TEST_F(ListViewTest, SortKeepsEveryItemWhateverTheComparatorAnswers)
{
    struct Row {
        const char* name;
        PFNLVCOMPARE compare;
        LPARAM sortParam;
        int count;
        bool ordered;  // the comparator is a true order: the data must come out descending
    };
    const Row rows[] = {
        {"only 1", &AlwaysOne, 0, 57, false},     {"only 0", &AlwaysZero, 0, 57, false},
        {"1 or 0", &OneOrZero, 0, 100, false},   {"1 or 0, two items", &OneOrZero, 0, 2, false},
        {"descending", &Descending, 0, 33, true}, {"descending, one item", &Descending, 0, 1, true},
        {"sort param", &BySortParam, 0, 20, true}, {"empty", &AlwaysOne, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(10, 10, 210, 110), &parent, kId));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        for (int i = 0; i < r.count; ++i) {
            list.InsertItem(i, ("item " + std::to_string(i)).c_str());
            list.SetItemData(i, static_cast<DWORD_PTR>(i));
        }
        EXPECT_TRUE(list.SortItems(r.compare, static_cast<DWORD_PTR>(r.sortParam)));
        std::vector<DWORD_PTR> data = DataInOrder();
        ASSERT_EQ(static_cast<int>(data.size()), r.count);
        // Each text was made from its item's data, so a mismatch means the sort moved one without
        // the other.
        for (int i = 0; i < r.count; ++i)
            EXPECT_EQ(list.GetItemText(i, 0), CString(("item " + std::to_string(data[static_cast<size_t>(i)])).c_str()));
        // Sorting a copy must give 0, 1, 2 up to count - 1 again: a lost item or one taken twice
        // would leave a gap or a repeat.
        std::vector<DWORD_PTR> sorted = data;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < r.count; ++i)
            EXPECT_EQ(sorted[static_cast<size_t>(i)], static_cast<DWORD_PTR>(i));
        if (r.ordered) {
            // Read from the back the data must ascend, which is descending from the front: 32 down
            // to 0 for the 33 items. The empty list passes trivially.
            EXPECT_TRUE(std::is_sorted(data.rbegin(), data.rend()));
        }
        list.DestroyWindow();
    }
}

// A comparator that empties the list meanwhile: the sort gives up and nothing dangles.
TEST_F(ListViewTest, SortGivesUpWhenTheComparatorChangesTheItems)
{
    MakeList(0, {"c", "a", "b", "d"});
    // A comparator is a plain function pointer, so the lambda may not capture; it reaches the list
    // through this static instead.
    static CListCtrl* target = nullptr;
    target = &list;
    auto emptying = [](LPARAM a, LPARAM b, LPARAM) {
        if (target->GetItemCount() > 0)
            target->DeleteAllItems();
        return static_cast<int>(a - b);
    };
    EXPECT_FALSE(list.SortItems(emptying, 0));
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListViewTest, ColumnsItemsAndSubItems)
{
    MakeList(0, {"alpha", "beta"});
    LVCOLUMN col;
    char heading[16] = {};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.pszText = heading;
    col.cchTextMax = sizeof heading;
    ASSERT_TRUE(list.GetColumn(1, &col));
    EXPECT_STREQ(heading, "Size");
    EXPECT_EQ(col.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(col.cx, 60);
    EXPECT_FALSE(list.GetColumn(2, &col));
    EXPECT_TRUE(list.SetColumnWidth(0, 80));
    EXPECT_EQ(list.GetColumnWidth(0), 80);

    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 0), "beta");
    EXPECT_EQ(list.GetItemText(1, 1), "10");
    EXPECT_EQ(list.GetItemText(1, 5), "");  // a sub-item never set
    EXPECT_EQ(list.GetItemData(1), 1u);
    EXPECT_EQ(list.InsertItem(1, "between"), 1);
    EXPECT_EQ(list.GetItemText(2, 0), "beta");
    EXPECT_EQ(list.GetItemData(2), 1u);
    // A short buffer takes what fits, ended.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(list.GetItemText(1, 0, small, 4), 3);
    EXPECT_STREQ(small, "bet");

    // Indices out of range fail without effect.
    EXPECT_FALSE(list.SetItemText(7, 0, "x"));
    EXPECT_FALSE(list.SetItemData(-1, 5));
    EXPECT_EQ(list.GetItemText(9, 0), "");
    EXPECT_FALSE(list.DeleteItem(3));
    EXPECT_EQ(list.InsertItem(99, "last"), 3);  // beyond the end appends
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemText(0, 0), "between");
    EXPECT_EQ(list.GetItemCount(), 3);
    // Just the successful deletion told the parent: DeleteItem(3) above failed while there were
    // three items, and sent nothing.
    EXPECT_EQ(parent.Codes(LVN_DELETEITEM).size(), 1u);
    parent.notes.clear();
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(parent.Codes(LVN_DELETEALLITEMS).size(), 1u);
    EXPECT_EQ(parent.Codes(LVN_DELETEITEM).size(), 3u);  // the owner frees what each item holds
}

TEST_F(ListViewTest, StateChangesAskAndTellTheParent)
{
    struct Row {
        const char* name;
        DWORD style;
        bool refuse;
        std::vector<int> select;
        std::vector<int> selected;
    };
    const Row rows[] = {
        {"multiple", 0, false, {1, 3}, {1, 3}},
        {"single takes the selection", LVS_SINGLESEL, false, {1, 3}, {3}},
        {"refused", 0, true, {1, 3}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MakeList(r.style, {"a", "b", "c", "d"});
        parent.refuse = r.refuse;
        for (int i : r.select)
            list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(Selected(), r.selected);
        EXPECT_EQ(static_cast<int>(list.GetSelectedCount()), static_cast<int>(r.selected.size()));
        // In a single-selection list, selecting 3 also clears 1, and that clearing asks too: 1 on,
        // 1 off, 3 on makes three questions, against two in the other rows.
        EXPECT_EQ(parent.Codes(LVN_ITEMCHANGING).size(), r.style & LVS_SINGLESEL ? 3u : 2u);
        std::vector<Note> told = parent.Codes(LVN_ITEMCHANGED);
        ASSERT_EQ(told.size(), r.refuse ? 0u : parent.Codes(LVN_ITEMCHANGING).size());
        if (!told.empty()) {
            // This holds for the single list as well, because the old item is cleared before the
            // new one is selected.
            EXPECT_EQ(told.back(), (Note{LVN_ITEMCHANGED, 3, 0, LVIS_SELECTED, 0}));
        }
        parent.refuse = false;
        list.DestroyWindow();
    }
}

TEST_F(ListViewTest, MouseAndKeysSelect)
{
    MakeList(0, {"a", "b", "c", "d", "e"});
    Click(RowPoint(1));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(parent.Codes(NM_CLICK).size(), 1u);
    Click(RowPoint(3), VK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    Click(RowPoint(4), VK_SHIFT);  // the range from the last plain or Ctrl click
    // Item 1 drops out because a Shift click without Ctrl replaces the selection with the range
    // from the anchor, 3 to 4.
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));
    Click(RowPoint(0, 150));  // a sub-item's cell picks its row
    EXPECT_EQ(Selected(), std::vector<int>{0});
    // The clicked item 0 is where the arrow keys start, so two steps reach 2, which then anchors
    // the Shift range to the end.
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    Key(VK_END, VK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
    Key(VK_HOME);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_FALSE(parent.Codes(LVN_KEYDOWN).empty());
    // Typing picks the next item beginning with the letter.
    list.SendMessage(WM_CHAR, 'd');
    EXPECT_EQ(Selected(), std::vector<int>{3});
    // Below the items: nothing selected.
    Click(CPoint(20, 125));
    // The five rows end at y 21 + 5 * 17 = 106, so y 125 is under the last one and still inside
    // the 130 pixel high list.
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ListViewTest, HeaderClicksNameTheColumnAndDividersResize)
{
    MakeList(0, {"a"});
    // Height 8 is within the 21 pixel header. The columns cover x 0 to 100 and 100 to 160, so 30
    // hits the first and 130 the second; a header click names no item, hence the -1 below.
    Click(CPoint(30, 8));
    Click(CPoint(130, 8));
    std::vector<Note> clicks = parent.Codes(LVN_COLUMNCLICK);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].item, -1);
    EXPECT_EQ(clicks[0].sub, 0);
    EXPECT_EQ(clicks[1].sub, 1);
    EXPECT_TRUE(Selected().empty());
    // Dragging the first divider (x = 100) to the right widens the first column.
    CPoint from(100, 8);
    CPoint to(140, 8);
    list.ClientToScreen(&from);
    list.ClientToScreen(&to);
    display.InjectButton(from, display::Button::Left, true);
    display.InjectMouseMove(to);
    display.InjectButton(to, display::Button::Left, false);
    AfxPumpPending();
    // The divider moved 40 pixels from x 100, so the width grows from 100 to 140, and the drag
    // does not count as a column click.
    EXPECT_EQ(list.GetColumnWidth(0), 140);
    EXPECT_EQ(parent.Codes(LVN_COLUMNCLICK).size(), 2u);
}

TEST_F(ListViewTest, FindItemByPrefixExactTextOrData)
{
    MakeList(0, {"Piano", "Organ", "pipe", "Strings", "Pad"});
    // The search begins after the item start, so -1 covers the list from its first item. Without
    // LVFI_PARTIAL the text must match whole, though still in any case: "organ" finds Organ, "pi"
    // finds nothing. LVFI_PARAM compares the item data, which MakeList set to the index.
    struct Row {
        UINT flags;
        const char* text;
        LPARAM data;
        int start;
        int found;
    };
    const Row rows[] = {
        {LVFI_PARTIAL | LVFI_STRING, "pi", 0, -1, 0},
        {LVFI_PARTIAL | LVFI_STRING, "PI", 0, 0, 2},  // after the start, any case
        {LVFI_PARTIAL | LVFI_STRING, "pi", 0, 2, -1},  // no wrap
        {LVFI_PARTIAL | LVFI_STRING | LVFI_WRAP, "pi", 0, 2, 0},
        {LVFI_STRING, "pi", 0, -1, -1},  // whole text only
        {LVFI_STRING, "organ", 0, -1, 1},
        {LVFI_PARAM, nullptr, 3, -1, 3},
        {LVFI_PARAM, nullptr, 9, -1, -1},
        {LVFI_PARTIAL | LVFI_STRING, "x", 0, 99, -1},
    };
    for (const Row& r : rows) {
        LVFINDINFO find;
        find.flags = r.flags;
        find.psz = r.text;
        find.lParam = r.data;
        // The text is null in the data rows, and a null string must not be streamed into the
        // message.
        EXPECT_EQ(list.FindItem(&find, r.start), r.found) << (r.text ? r.text : "data") << " from " << r.start;
    }
}

TEST_F(ListViewTest, EnsureVisibleAndScrolling)
{
    std::vector<const char*> labels(20, "row");
    MakeList(0, labels);
    int page = list.GetCountPerPage();
    // This is 109 / 17 = 6 in whole numbers: a partly visible row at the bottom does not count.
    EXPECT_EQ(page, (130 - kHeader) / kRow);
    EXPECT_EQ(list.GetTopIndex(), 0);
    EXPECT_TRUE(list.EnsureVisible(12, FALSE));
    // The list scrolls just far enough: item 12 becomes the last of the six rows, so the top is 7.
    // Going back up to item 2 puts that item at the top instead.
    EXPECT_EQ(list.GetTopIndex(), 12 - page + 1);
    EXPECT_TRUE(list.EnsureVisible(2, FALSE));
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_FALSE(list.EnsureVisible(20, FALSE));
    list.Scroll(CSize(0, 1000));  // never beyond the last page
    EXPECT_EQ(list.GetTopIndex(), 20 - page);
    CRect r;
    // Item 14 is now the top one, so its rectangle begins right under the header at y 21, and a
    // hit at y 24 must find it.
    ASSERT_TRUE(list.GetItemRect(20 - page, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.top, kHeader);
    EXPECT_EQ(list.HitTest(CPoint(20, r.top + 3)), 20 - page);
    // Keys keep the focused item in view.
    list.SetFocus();
    Key(VK_HOME);
    EXPECT_EQ(list.GetTopIndex(), 0);
    Key(VK_NEXT);
    Key(VK_NEXT);
    // Page down moves the focus by page - 1 = 5 items, from 0 to 5 to 10. Item 10 as the last
    // visible row puts the top at 10 - 6 + 1 = 5.
    EXPECT_EQ(list.GetTopIndex(), 2 * (page - 1) - page + 1);
}

TEST_F(ListViewTest, DialogTemplateMakesAListView)
{
    CResourceSet set;
    set.Parse("dialog 7 IDD_LIST 0 0 200 120\n"
              " control SysListView32 300 \"\" 5 5 150 100 LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP\n"
              "end\n",
              "list.ui");
    ASSERT_TRUE(set.Errors().empty()) << set.Errors().front();
    const CDialogTemplate* t = set.FindDialog(7);
    ASSERT_NE(t, nullptr);
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(*t, &parent));
    CWnd* item = dlg.GetDlgItem(300);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetStyle() & LVS_TYPEMASK, LVS_REPORT);
    CListCtrl wrapper;
    // Attaches a CListCtrl to the window the dialog made from the template, so no second list is
    // created.
    ASSERT_TRUE(wrapper.SubclassDlgItem(300, &dlg));
    EXPECT_EQ(wrapper.InsertColumn(0, "Col"), 0);
    EXPECT_EQ(wrapper.InsertItem(0, "one"), 0);
    EXPECT_EQ(wrapper.GetItemText(0, 0), "one");
    // Detaches the wrapper while the window still exists, as the dialog destroys its controls
    // along with itself.
    wrapper.UnsubclassWindow();
    dlg.DestroyWindow();
}

}  // namespace

}  // namespace list_view_test
