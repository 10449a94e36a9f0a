#include "console/VZComboBox.h"
#include "tests/console/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <string>

using consoletest::CParentWnd;
using consoletest::Note;

namespace combotest {

constexpr UINT kBox = 20;  // child ids 41 to 45

// A console stand-in: follows activation, and logs when it is told to stop and start again and
// whether the pop-up was still open then.
class CStandInConsole : public CParentWnd, public IVZActivationFollower {
public:
    std::vector<std::string> log;
    // Has to be set before the box first calls SetFollowActivation, which uses it unchecked; SetUp
    // does so before a box is created.
    CVZComboBox* box = nullptr;
    void SetFollowActivation(bool follow) override
    {
        // The pop-up's state is read at the moment of the call, which shows on which side of the
        // closing each call falls.
        log.push_back(std::string(follow ? "follow" : "stop") + (box->GetPopUp()->IsOpen() ? " open" : " closed"));
    }
};

class ComboBoxTest : public consoletest::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        ASSERT_TRUE(console.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 360), &parent, 7));
        console.box = &box;
        // Only commands are logged, by their notification code. Scroll messages also reach this
        // hook and are dropped here.
        console.onNote = [this](const Note& n) {
            if (n.message == WM_COMMAND)
                console.log.push_back("note " + std::to_string(n.code));
        };
    }
    void TearDown() override
    {
        // From the innermost window outwards: the box, the console, then the parent in the base
        // class.
        box.DestroyWindow();
        console.DestroyWindow();
        ConsoleFixture::TearDown();
    }
    void Make(DWORD style, int entries, CRect rect = CRect(40, 150, 190, 170))
    {
        ASSERT_TRUE(box.Create(style | WS_CHILD | WS_VISIBLE, rect, &console, kBox));
        // Names count from 1 while indexes count from 0, so index 3 reads "Entry 4".
        for (int i = 1; i <= entries; ++i)
            box.AddString(("Entry " + std::to_string(i)).c_str());
        // Handles what creating and filling the box has queued, so the test starts from a settled
        // window.
        AfxPumpPending();
    }
    CVZPopUnrollWnd& PopUp() { return *box.GetPopUp(); }
    CRect PopUpRect()
    {
        CRect r;
        PopUp().GetWindowRect(&r);
        return r;
    }
    CRect BoxRect()
    {
        CRect r;
        box.GetWindowRect(&r);
        return r;
    }
    // The middle of row `row` of the open list, in the list's client coordinates.
    CPoint Row(int row) const { return CPoint(20, row * box.GetPopUp()->GetItemHeight() + 3); }

    CStandInConsole console;
    CVZComboBox box;
};

TEST_F(ComboBoxTest, ChildIdsFollowTheBoxId)
{
    struct Row {
        const char* name;
        DWORD style;
        bool edit;
        bool text;
        bool button;
    };
    // The two styles with an edit also have a button. The drop-down list has a text field in place
    // of both.
    const Row rows[] = {{"drop-down", CBS_DROPDOWN, true, false, true},
                        {"simple", CBS_SIMPLE, true, false, true},
                        {"drop-down list", CBS_DROPDOWNLIST, false, true, false}};
    for (const Row& r : rows) {
        Make(r.style, 3);
        EXPECT_EQ(box.GetDlgItem(41) != nullptr, r.edit) << r.name;
        EXPECT_EQ(box.GetDlgItem(42) != nullptr, r.text) << r.name;
        EXPECT_EQ(box.GetDlgItem(43) != nullptr, r.button) << r.name;
        // The list and the scroll bar are children of the pop-up, not of the box, and they exist
        // in each style even while the pop-up is closed.
        EXPECT_EQ(PopUp().GetDlgItem(44), &PopUp().List()) << r.name;
        EXPECT_EQ(PopUp().GetDlgItem(45), &PopUp().ScrollBar()) << r.name;
        EXPECT_EQ(console.GetDlgItem(kBox), &box) << r.name;
        EXPECT_FALSE(PopUp().IsOpen()) << r.name;
        if (r.button) {
            CRect b;
            box.GetButton()->GetWindowRect(&b);
            EXPECT_EQ(b.right, BoxRect().right) << r.name;
            EXPECT_EQ(b.Width(), 21) << r.name;  // the box's height and a pixel
        }
        box.DestroyWindow();
    }
}

TEST_F(ComboBoxTest, PopUpShowsNineRowsAndAScrollBarOnlyForMoreEntries)
{
    struct Row {
        int entries;
        int rows;
        bool bar;
    };
    // Nine entries are the most that fit without a bar, ten the fewest that need one. Beyond that
    // the height stays at nine rows.
    const Row rows[] = {{1, 1, false}, {9, 9, false}, {10, 9, true}, {49, 9, true}};
    for (const Row& r : rows) {
        Make(CBS_DROPDOWNLIST, r.entries);
        box.SetCurSel(0);
        box.ShowPopUp();
        ASSERT_TRUE(PopUp().IsOpen()) << r.entries;
        CRect client;
        PopUp().GetClientRect(&client);
        const int height = PopUp().GetItemHeight();
        EXPECT_EQ(client.Height(), r.rows * height) << r.entries;  // whole entries only
        EXPECT_EQ(PopUp().ScrollBar().IsWindowVisible() != FALSE, r.bar) << r.entries;
        // The bar's 11 pixels are added to the box's width and do not narrow the list. The left
        // edges stay in line, so the pop-up grows to the right.
        EXPECT_EQ(PopUpRect().Width(), BoxRect().Width() + (r.bar ? 11 : 0)) << r.entries;
        EXPECT_EQ(PopUpRect().left, BoxRect().left) << r.entries;
        // Closes the pop-up before its box is destroyed.
        Key(VK_ESCAPE);
        box.DestroyWindow();
    }
}

TEST_F(ComboBoxTest, SelectedEntryOpensOverTheBoxText)
{
    Make(CBS_DROPDOWNLIST, 49);
    box.SetCurSel(19);
    box.ShowPopUp();
    CVZListBox& list = PopUp().List();
    // Index 19 has to lie in the middle of nine rows: four rows above it makes the top index 19 -
    // 4 = 15.
    EXPECT_EQ(list.GetTopIndex(), 15);  // entries 16 to 24
    CRect l;
    list.GetWindowRect(&l);
    const int height = PopUp().GetItemHeight();
    // The selected row is the fifth one shown, so it begins four row heights below the list's top.
    // The box's middle must fall within that row.
    const int rowTop = l.top + (19 - 15) * height;
    const int middle = (BoxRect().top + BoxRect().bottom) / 2;
    EXPECT_LE(rowTop, middle);
    EXPECT_GT(rowTop + height, middle);
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 0)), 15);
    // The last pixel of the ninth row still belongs to index 15 + 8 = 23.
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 9 * height - 1)), 23);
    EXPECT_EQ(PopUp().ScrollBar().GetPos(), 15);
    int lo = 0;
    int hi = 0;
    PopUp().ScrollBar().GetRange(&lo, &hi);
    // The highest top index leaves nine entries in view: 49 - 9 = 40.
    EXPECT_EQ(hi, 40);
}

TEST_F(ComboBoxTest, PopUpStaysInsideTheWorkArea)
{
    CRect area;
    ASSERT_TRUE(SystemParametersInfoWorkArea(&area));
    // The box's bottom 4 pixels above the work area's bottom.
    parent.MoveWindow(100, area.bottom - 300, 520, 300);
    CRect at;
    console.GetWindowRect(&at);
    // Create takes the console's client coordinates, so the console's top on the screen is
    // subtracted. The box is 20 pixels high and ends 4 above the work area's bottom.
    Make(CBS_DROPDOWNLIST, 49, CRect(40, area.bottom - 24 - at.top, 190, area.bottom - 4 - at.top));
    ASSERT_EQ(BoxRect().bottom, area.bottom - 4);
    // With this entry's row over the box, the rows after it would run past the work area's bottom,
    // which forces the pop-up to move up.
    box.SetCurSel(40);
    box.ShowPopUp();
    // Moved up to the work area's bottom, then shortened by the list's two spare pixels.
    EXPECT_EQ(PopUpRect().bottom, area.bottom - 2);
    // Moving the pop-up must not cost it a row: nine whole entries remain.
    EXPECT_EQ(PopUpRect().Height(), 9 * PopUp().GetItemHeight());
}

TEST_F(ComboBoxTest, EscapeRestoresTheSelectionAfterHovering)
{
    Make(CBS_DROPDOWNLIST, 12);
    box.SetCurSel(3);
    box.ShowPopUp();
    CVZListBox& list = PopUp().List();
    const int top = list.GetTopIndex();
    Move(list, Row(0));
    Move(list, Row(5));
    // Hovering alone already selects in the list. Cancelling therefore has to bring back the
    // earlier index, not merely hide the window.
    EXPECT_EQ(list.GetCurSel(), top + 5);
    // Drops whatever was logged so far, so that the log below holds only what Escape caused.
    console.log.clear();
    Key(VK_ESCAPE);
    EXPECT_FALSE(PopUp().IsOpen());
    EXPECT_EQ(box.GetCurSel(), 3);
    // Code 10 is CBN_SELENDCANCEL, and it is sent once.
    EXPECT_EQ(console.log, std::vector<std::string>{"note 10"});
    CString text;
    box.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "Entry 4");

    // A right click cancels as well; a left click outside closes without a word.
    box.ShowPopUp();
    Move(list, Row(1));
    Button(list, Row(1), true, display::Button::Right);
    Button(list, Row(1), false, display::Button::Right);
    EXPECT_FALSE(PopUp().IsOpen());
    EXPECT_EQ(console.log, (std::vector<std::string>{"note 10", "note 10"}));
    box.ShowPopUp();
    Move(list, Row(2));
    // The point lies in the console, well to the right of the box and its pop-up.
    Button(console, CPoint(400, 20), true);
    Button(console, CPoint(400, 20), false);
    EXPECT_FALSE(PopUp().IsOpen());
    EXPECT_EQ(box.GetCurSel(), 3);
    // Still the two notes from Escape and the right click: closing by a click outside adds no
    // cancel note.
    EXPECT_EQ(console.log.size(), 2u);
}

TEST_F(ComboBoxTest, ChoiceSendsChangeThenOkWhileTheConsoleStopsFollowing)
{
    Make(CBS_DROPDOWNLIST, 12);
    box.SetCurSel(0);
    // Without a button in this style, the text field is the only part of the box that can be
    // clicked to open the list.
    ASSERT_EQ(box.GetDlgItem(43), nullptr);
    // A drop-down list opens from its text.
    Button(*box.GetTextField(), CPoint(10, 5), true);
    Button(*box.GetTextField(), CPoint(10, 5), false);
    ASSERT_TRUE(PopUp().IsOpen());
    CVZListBox& list = PopUp().List();
    const int top = list.GetTopIndex();
    // Opening may have logged something; only the choice itself is compared below.
    console.log.clear();
    Move(list, Row(6));
    Button(list, Row(6), true);
    Button(list, Row(6), false);
    // CBN_SELCHANGE (1) comes while the pop-up is still open, and CBN_SELENDOK (9) after it has
    // closed. Between them the console stops following activation before the closing and resumes
    // after it.
    EXPECT_EQ(console.log, (std::vector<std::string>{"note 1", "stop open", "follow closed", "note 9"}));
    EXPECT_EQ(box.GetCurSel(), top + 6);
    CString text;
    box.GetTextField()->GetWindowText(text);
    // Index top + 6 carries the number top + 7, as entries are named from 1.
    EXPECT_EQ(text, CString(("Entry " + std::to_string(top + 7)).c_str()));
}

TEST_F(ComboBoxTest, EditableBoxPassesTextChangeAndFocusLossOnly)
{
    Make(CBS_DROPDOWN, 3);
    CEdit* edit = box.GetEdit();
    ASSERT_NE(edit, nullptr);
    std::vector<std::string> seen;
    // Replaces the fixture's hook to record the box's text at the moment of each note, which shows
    // that the new text is already in place when the change is announced.
    console.onNote = [&](const Note& n) {
        CString text;
        box.GetWindowText(text);
        seen.push_back(std::to_string(n.code) + " " + text.GetString());
    };
    edit->SetFocus();
    AfxPumpPending();
    edit->ReplaceSel("Tempo");
    AfxPumpPending();
    // Takes the focus away from the edit, which must produce the focus loss note.
    console.SetFocus();
    AfxPumpPending();
    // Only CBN_EDITCHANGE (5) and CBN_KILLFOCUS (4) come through. Gaining the focus (3) and the
    // update before drawing (6) are not passed on.
    EXPECT_EQ(seen, (std::vector<std::string>{"5 Tempo", "4 Tempo"}));
    // The button opens the pop-up.
    Button(*box.GetButton(), CPoint(3, 3), true);
    Button(*box.GetButton(), CPoint(3, 3), false);
    EXPECT_TRUE(PopUp().IsOpen());
}

TEST_F(ComboBoxTest, ReplaceDlgItemTakesThePlaceholdersPlace)
{
    CComboBox placeholder;
    ASSERT_TRUE(placeholder.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(30, 40, 160, 140), &console, 61));
    CFont font;
    font.CreatePointFont(100, "Arial");
    placeholder.SetFont(&font);
    // Already in order when case is ignored, so the sorted placeholder keeps these indexes. A
    // comparison by character code would put "cello" last.
    const char* items[] = {"Bass", "cello", "Drums"};
    // The data goes to the index that AddString returns, because a sorted box chooses the place
    // itself.
    for (int i = 0; i < 3; ++i)
        placeholder.SetItemData(placeholder.AddString(items[i]), static_cast<DWORD_PTR>(100 + i));
    placeholder.SetCurSel(1);
    CRect before;
    placeholder.GetWindowRect(&before);

    ASSERT_TRUE(box.ReplaceDlgItem(61, &console));
    EXPECT_EQ(box.GetDlgCtrlID(), 61);
    // The placeholder gives up its id, so that looking up 61 in the console finds the new box
    // alone.
    EXPECT_EQ(placeholder.GetDlgCtrlID(), 30);
    EXPECT_EQ(console.GetDlgItem(61), &box);
    EXPECT_FALSE(placeholder.IsWindowVisible());
    EXPECT_EQ(BoxRect(), before);
    // The lowest two bits hold the kind of box: 1 simple, 2 drop-down, 3 drop-down list.
    EXPECT_EQ(box.GetStyleBits() & 0x3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(box.GetStyleBits() & CBS_SORT);
    // The very same font object is expected, not a copy, so it has to live as long as the box uses
    // it.
    EXPECT_EQ(box.GetTextField()->GetFont(), &font);
    EXPECT_EQ(PopUp().List().GetFont(), &font);
    ASSERT_EQ(box.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CString text;
        PopUp().List().GetText(i, text);
        EXPECT_STREQ(text.GetString(), items[i]);
        EXPECT_EQ(box.GetItemData(i), static_cast<DWORD_PTR>(100 + i));
    }
    EXPECT_EQ(box.GetCurSel(), 1);
    CString text;
    box.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "cello");
    // Both windows use the font, a local that is destroyed before the placeholder object. They are
    // therefore closed here rather than in TearDown.
    box.DestroyWindow();
    placeholder.DestroyWindow();
}

TEST_F(ComboBoxTest, SearchesIgnoreCaseAndStartAfterTheIndex)
{
    Make(CBS_DROPDOWNLIST, 0);
    // The order of adding is kept, so "Organ" is 2 and "organ" 4; the table below relies on these
    // indexes.
    for (const char* s : {"Piano", "piano", "Organ", "Pianola", "organ"})
        box.AddString(s);
    struct Row {
        const char* name;
        bool select;
        int start;
        const char* text;
        int found;
    };
    // A search begins one past its start index, so -1 covers the whole list, and it does not wrap
    // round: "piano" after 1 finds nothing although 0 and 1 match.
    const Row rows[] = {
        {"exact from the first", false, -1, "PIANO", 0},
        {"exact after 0", false, 0, "piano", 1},
        {"exact after the last match", false, 1, "piano", -1},
        {"exact is not a prefix", false, -1, "Pian", -1},
        {"exact after 2", false, 2, "ORGAN", 4},
        {"prefix from the first", true, -1, "pian", 0},
        {"prefix after 1", true, 1, "PIAN", 3},
        {"prefix after 3", true, 3, "pian", -1},
        {"prefix longer than entries", true, -1, "Organist", -1},
    };
    for (const Row& r : rows) {
        // Each row starts from the same selection, so a search that moves it without cause is
        // noticed.
        box.SetCurSel(2);
        const int found = r.select ? box.SelectString(r.start, r.text) : box.FindStringExact(r.start, r.text);
        EXPECT_EQ(found, r.found) << r.name;
        // Only a successful SelectString moves the selection. A failed one, like any
        // FindStringExact, leaves it at 2.
        EXPECT_EQ(box.GetCurSel(), r.select && r.found >= 0 ? r.found : 2) << r.name;
    }
}

TEST_F(ComboBoxTest, ClearingTheSelectionKeepsTheTexts)
{
    Make(CBS_DROPDOWN, 5);
    EXPECT_EQ(box.SetCurSel(2), 2);
    // Returns -1 here because that is the new selection, not as a sign of failure. The text of the
    // last choice stays in the box and in its edit.
    EXPECT_EQ(box.SetCurSel(-1), -1);
    EXPECT_EQ(box.GetCurSel(), -1);
    CString text;
    box.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "Entry 3");
    box.GetEdit()->GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "Entry 3");
    // Five entries end at index 4, so 9 is out of range.
    EXPECT_EQ(box.SetCurSel(9), -1);
}

TEST_F(ComboBoxTest, PopUpScrollBarMovesTheList)
{
    Make(CBS_DROPDOWNLIST, 30);
    box.SetCurSel(0);
    box.ShowPopUp();
    CVZScrollBar& bar = PopUp().ScrollBar();
    CVZListBox& list = PopUp().List();
    struct Row {
        UINT code;
        int pos;
        int top;
    };
    // The rows build on each other, each starting where the last one left the list. A page moves 8
    // rows, from 1 to 9, so one row stays in view. The last top index is 30 - 9 = 21, where
    // another line down changes nothing.
    const Row rows[] = {{SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 9}, {SB_BOTTOM, 0, 21}, {SB_LINEDOWN, 0, 21},
                        {SB_LINEUP, 0, 20},  {SB_TOP, 0, 0},      {SB_THUMBTRACK, 12, 12}};
    for (const Row& r : rows) {
        PopUp().SendMessage(WM_VSCROLL, MAKEWPARAM(r.code, r.pos), reinterpret_cast<LPARAM>(bar.m_hWnd));
        EXPECT_EQ(list.GetTopIndex(), r.top) << r.code;
    }
    // A press on the bar's track below the thumb steps the list a row.
    CRect b;
    bar.GetClientRect(&b);
    // Bar and list are both put back to the start, so the thumb is at the top and the press near
    // the bottom lands below it.
    bar.SetPos(0);
    list.SetTopIndex(0);
    Button(bar, CPoint(5, b.bottom - 3), true);
    Button(bar, CPoint(5, b.bottom - 3), false);
    // One row, not a page, although the press was on the track.
    EXPECT_EQ(list.GetTopIndex(), 1);
    EXPECT_TRUE(PopUp().IsOpen());
    // The pop-up holds the mouse again: a click outside closes it.
    Button(console, CPoint(400, 20), true);
    Button(console, CPoint(400, 20), false);
    EXPECT_FALSE(PopUp().IsOpen());
}

}  // namespace combotest

namespace combotest {

// The cursor a window asks for when the mouse is over it.
HCURSOR CursorOver(CWnd& w)
{
    ::SetCursor(nullptr);
    w.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // SetCursor returns the cursor set before, so this call reads what the window chose and clears
    // it again. The cursor was cleared before the message too, so one left from earlier cannot be
    // taken for the answer.
    return ::SetCursor(nullptr);
}

TEST_F(ComboBoxTest, HandCursorOverTheTextFieldAndTheButton)
{
    const HCURSOR hand = CVZResourceCache::Instance().GetCursor(CVZComboBox::kHandCursor);
    ASSERT_NE(hand, nullptr);
    Make(CBS_DROPDOWNLIST, 1);
    EXPECT_EQ(CursorOver(*box.GetTextField()), hand);
    box.DestroyWindow();
    Make(CBS_DROPDOWN, 1);
    EXPECT_EQ(CursorOver(*box.GetButton()), hand);
    // The edit is for typing and must not show the hand, even in a box whose button does.
    EXPECT_NE(CursorOver(*box.GetEdit()), hand);
}

}  // namespace combotest

namespace combotest {

TEST_F(ComboBoxTest, OwnHeightRedoesTheLayout)
{
    Make(CBS_DROPDOWN, 3);
    const CRect before = BoxRect();
    // As in Win32, index -1 means the box's own field rather than a list entry, and 0 reports
    // success.
    EXPECT_EQ(box.SetItemHeight(-1, 30), 0);
    EXPECT_EQ(BoxRect(), CRect(before.left, before.top, before.right, before.top + 30));
    CRect b;
    box.GetButton()->GetWindowRect(&b);
    // The button stays one pixel wider than the box is high: 30 + 1 = 31, measured from the right
    // edge.
    EXPECT_EQ(b, CRect(before.right - 31, before.top, before.right, before.top + 30));
    CRect e;
    box.GetEdit()->GetWindowRect(&e);
    // The edit gets the rest of the width, 150 - 31 = 119 pixels, and meets the button without a
    // gap.
    EXPECT_EQ(e, CRect(before.left, before.top, before.right - 31, before.top + 30));
}

}  // namespace combotest
