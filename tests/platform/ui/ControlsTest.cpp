/*
 * Drives edit, button, combo, list box and scroll bar controls with injected keys, clicks, drags
 * and wheel turns, then checks their state and the notifications they send. Input is put in at
 * screen coordinates and takes effect when AfxPumpPending runs, so the tests follow an order of
 * inject, pump, read back. The fixture installs a display and a clock for the whole process, opens
 * one parent window and takes it all down again after the test. That parent records notification
 * codes and scroll requests, and tests clear the records just before the step they judge. Many
 * tests loop over a table of rows; where the rows share one control, a row starts from the state
 * the row before left, so their order matters.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <climits>

#include <functional>
#include <string>
#include <vector>

namespace controls_test {

namespace {

// Tests that keep two controls alive under the parent give the second one kId + 1, so that the ids
// stay distinct.
constexpr UINT kId = 100;

// A top-level window that records what its controls tell it.
class CParentWnd : public CWnd {
public:
    std::vector<UINT> codes;                    // WM_COMMAND notification codes
    std::vector<std::pair<UINT, UINT>> scrolls; // WM_HSCROLL (request, 16-bit position)

    // Records before handing on to the base class, so a notification is noted whatever the base
    // then does with it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A control's notification carries the control's window in lParam and its code in the high
        // word of wParam. Menu and accelerator commands have a zero lParam and are left out of the
        // record.
        if (lParam)
            codes.push_back(HIWORD(static_cast<DWORD>(wParam)));
        return CWnd::OnCommand(wParam, lParam);
    }
    // Tells only that the code came at least once since `codes` was last cleared, not how often or
    // in what order. A test that needs the number counts the entries itself.
    bool Saw(UINT code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

protected:
    // Only records the request and does not set a new position. The scroll bar tests rely on this:
    // after a drag the bar is still expected at 0, because its owner did not move it.
    void OnHScroll(UINT code, UINT pos, CScrollBar*) { scrolls.emplace_back(code, pos); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

class ControlsTest : public ::testing::Test {
protected:
    // The display and the clock go in before the first window is created, since windows depend on
    // them from creation on. The final pump works off what creation left in the queue, so a test
    // starts with nothing pending.
    void SetUp() override
    {
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        AfxClearBeeps();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400),
                                    nullptr, 0));
        AfxPumpPending();
    }
    // The window goes first, while its display is still installed. The globals are then reset
    // because they point at objects that end with the test: the display and clock are fixture
    // members, and the clipboard store may be a local of the test body.
    void TearDown() override
    {
        parent.DestroyWindow();
        AfxPumpPending();
        AfxSetClipboardStore(nullptr);
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // Queues press and release together and then pumps once, so the key's effect can be read as
    // soon as this returns.
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    // Key pumps before the modifier is released, so the key is handled while the modifier is still
    // down. Releasing it earlier would turn Ctrl+A into a plain A.
    void With(UINT modifier, UINT vk)
    {
        display.InjectKey(modifier, true);
        Key(vk);
        display.InjectKey(modifier, false);
        AfxPumpPending();
    }
    // Keys written as text: letters and digits type, "^x" is Ctrl+x, "<" Backspace, "[" Home, "]" End,
    // "{" Shift+Home, "}" Shift+End.
    void Keys(const char* keys)
    {
        for (const char* p = keys; *p; ++p) {
            switch (*p) {
            // Takes the character after '^' as a virtual-key code, which for letters is the
            // uppercase character: "^A" works, "^a" would name another key. A '^' must not end the
            // string, because the loop would then step past the terminator.
            case '^': With(VK_CONTROL, static_cast<UINT>(static_cast<unsigned char>(*++p))); break;
            case '<': Key(VK_BACK); break;
            case '[': Key(VK_HOME); break;
            case ']': Key(VK_END); break;
            case '{': With(VK_SHIFT, VK_HOME); break;
            case '}': With(VK_SHIFT, VK_END); break;
            default: {
                // VkKeyScan gives the key in the low byte and the shift state above it, bit 0x100
                // being Shift. For "Hello" the 'H' is typed with Shift held and the other letters
                // without.
                SHORT scan = VkKeyScan(*p);
                if (scan & 0x100)
                    With(VK_SHIFT, static_cast<UINT>(scan & 0xFF));
                else
                    Key(static_cast<UINT>(scan & 0xFF));
            }
            }
        }
    }
    // Injected mouse events use screen coordinates, while the tests reckon in a control's client
    // area. Points outside the client area convert too, which the drag and scroll bar tests use.
    CPoint Screen(CWnd& w, int x, int y)
    {
        CPoint p(x, y);
        w.ClientToScreen(&p);
        return p;
    }

    // Members are destroyed in reverse order, so the parent window, declared last, goes before the
    // clock and the display it uses.
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CParentWnd parent;
};

// Types each row's keys into a fresh edit and compares the text and the number of beeps. With
// ES_NUMBER, "1a2" leaves "12" and one beep for the refused letter; a read-only edit beeps once
// for each of two keys. Running into the length limit is reported by EN_MAXTEXT and makes no beep.
TEST_F(ControlsTest, EditTypingLimitsUndoAndClipboardKeys)
{
    struct Row {
        const char* what;
        DWORD style;
        int limit;  // 0: the default
        const char* keys;
        const char* text;
        size_t beeps;
    };
    // In "abc{^X^Vz[^V" the text is selected and cut, pasted back, followed by z, and pasted again
    // at the start: "abc", "abcz", "abcabcz". A paste over the limit is cut to what fits: with
    // limit 4, "abc" plus a pasted "abc" ends as "abca". Undo after a paste takes back the paste
    // alone, so "abab" returns to "ab".
    const Row rows[] = {
        {"plain typing", 0, 0, "Hello", "Hello", 0},
        {"digits only", ES_NUMBER, 0, "1a2", "12", 1},
        {"limit", 0, 3, "abcd", "abc", 0},
        {"backspace", 0, 0, "abc<<d", "ad", 0},
        {"select all and type over", 0, 0, "abc^Ax", "x", 0},
        {"typing is one undo step", 0, 0, "abc^Z", "", 0},
        {"undo again redoes", 0, 0, "abc^Z^Z", "abc", 0},
        {"undo after a paste", 0, 0, "ab^A^C]^V^Z", "ab", 0},
        {"copy and paste", 0, 0, "ab^A^C]^V^V", "ababab", 0},
        {"cut", 0, 0, "abc{^X", "", 0},
        {"cut and paste at the start", 0, 0, "abc{^X^Vz[^V", "abcabcz", 0},
        {"read only", ES_READONLY, 0, "ab", "", 2},
        {"password copies nothing", ES_PASSWORD, 0, "pw^A^C]^V", "pw", 0},
        {"uppercase", ES_UPPERCASE, 0, "aB", "AB", 0},
        {"limit refuses a paste that does not fit", 0, 4, "abc^A^C]^V", "abca", 0},
    };
    for (const Row& row : rows) {
        // A known text on the clipboard shows up a copy or cut that did nothing: the copy and
        // paste row would then end with "clip" in it instead of "ababab".
        AfxSetClipboardText("clip");
        if (row.style & ES_PASSWORD)
            AfxSetClipboardText("");
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | row.style, CRect(10, 10, 200, 30), &parent, kId));
        if (row.limit)
            edit.SetLimitText(static_cast<UINT>(row.limit));
        edit.SetFocus();
        AfxPumpPending();
        // Beeps and codes are cleared after creation, the limit and the focus change, so that only
        // what the keys cause is counted.
        AfxClearBeeps();
        parent.codes.clear();
        Keys(row.keys);
        CString text;
        edit.GetWindowText(text);
        EXPECT_STREQ(row.text, text) << row.what;
        EXPECT_EQ(row.beeps, AfxGetBeeps().size()) << row.what;
        // Both rows with a limit run past it, one by typing and one by pasting, so EN_MAXTEXT is
        // due in either case.
        if (row.limit) {
            EXPECT_TRUE(parent.Saw(EN_MAXTEXT)) << row.what;
        }
        // Rows that end empty are left out, since that group includes the read-only edit, where
        // nothing changed and no EN_CHANGE is due.
        if (*row.text) {
            EXPECT_TRUE(parent.Saw(EN_CHANGE)) << row.what;
        }
        edit.DestroyWindow();
    }
}

// Counts the lines an edit shows for a given width and style, then checks that the mouse, End and
// Down work on the lines as shown and not on the paragraphs as stored.
TEST_F(ControlsTest, MultiLineEditWrapsWordsUnlessItScrollsSideways)
{
    CString words;
    // Twelve times five characters make 60, all in one paragraph without a line break, so a count
    // above 1 can only come from wrapping.
    for (int i = 0; i < 12; ++i)
        words += "word ";
    const CString longWord('x', 60);
    struct Row {
        const char* what;
        DWORD style;
        int width;
        CString text;
        // Where text wraps, the count depends on glyph widths, so a range is given. Where it does
        // not wrap, the count is exact: "a\r\nb\r\n" has 3 lines because the last break opens an
        // empty one, and an edit 2 pixels wide falls back to its 2 paragraphs.
        int minLines, maxLines;
    };
    const Row rows[] = {
        {"words wrap", ES_MULTILINE, 80, words, 3, 12},
        {"sideways scrolling keeps one line", ES_MULTILINE | ES_AUTOHSCROLL, 80, words, 1, 1},
        {"a word wider than the edit breaks", ES_MULTILINE, 80, longWord, 2, 60},
        {"line breaks still count", ES_MULTILINE | ES_AUTOHSCROLL, 80, "a\r\nb\r\n", 3, 3},
        {"no room at all", ES_MULTILINE, 2, "a b\r\nc", 2, 2},
        {"a single line never wraps", 0, 80, words, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | row.style, CRect(10, 10, 10 + row.width, 200), &parent, kId));
        edit.SetWindowText(row.text);
        int lines = edit.GetLineCount();
        EXPECT_LE(row.minLines, lines);
        EXPECT_GE(row.maxLines, lines);
        edit.DestroyWindow();
    }
    // A click at the start of the second line shown puts the caret after the space the first one
    // ends with; End goes to the end of that line, not of the paragraph.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 90, 200), &parent, kId));
    edit.SetWindowText(words);
    // The y is the 2-pixel margin, one row of 13 and 6 more, 21 in all, which is the middle of the
    // second row.
    display.InjectClick(Screen(edit, 1, 2 + 13 + 6));
    AfxPumpPending();
    int a = -1, b = -1;
    edit.GetSel(a, b);
    ASSERT_GT(a, 0);
    EXPECT_EQ(' ', words[a - 1]);
    EXPECT_EQ('w', words[a]);
    // The text is a single paragraph of 60 characters, so an End that went by paragraphs would
    // land on 60 and fail the check against the length.
    Key(VK_END);
    int end = -1;
    edit.GetSel(end, b);
    EXPECT_GT(end, a);
    EXPECT_LT(end, words.GetLength());
    Key(VK_DOWN);
    // Plain Down leaves an empty selection, so both ends are equal and one variable can receive
    // them.
    edit.GetSel(b, b);
    EXPECT_GT(b, end);
}

// Offsets count both characters of a line break: "one" is 0 to 2, its break 3 and 4, "two" starts
// at 5, "three" at 10, and the text ends at 15.
TEST_F(ControlsTest, EditSelectionAndLinesStayInBounds)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(10, 10, 200, 100), &parent, kId));
    edit.SetWindowText("one\r\ntwo\r\nthree");
    EXPECT_EQ(3, edit.GetLineCount());
    struct Row {
        int start, end;
        int wantStart, wantEnd;
    };
    // A negative start removes the selection and leaves the caret.
    const Row rows[] = {{0, -1, 0, 15}, {5, 99, 5, 15}, {-1, 3, 15, 15}, {20, 30, 15, 15}, {4, 2, 2, 4}};
    // The rows share one edit and depend on their order: {-1, 3} expects 15 because the row before
    // left the caret there. An end of -1 means the end of the text, values past it are cut to 15,
    // and {4, 2} comes back in ascending order as 2 and 4.
    for (const Row& row : rows) {
        edit.SetSel(row.start, row.end);
        int a = -1;
        int b = -1;
        edit.GetSel(a, b);
        EXPECT_EQ(row.wantStart, a) << row.start << "," << row.end;
        EXPECT_EQ(row.wantEnd, b) << row.start << "," << row.end;
    }
    // With an empty selection at the very end, ReplaceSel inserts without removing anything, which
    // adds the fourth line.
    edit.SetSel(15, 15);
    edit.ReplaceSel("\r\nfour");
    EXPECT_EQ(4, edit.GetLineCount());
    // Backspace over a line break takes both of its characters.
    edit.SetFocus();
    // Offset 5 is the start of "two", just behind the break at 3 and 4. Removing only one of those
    // characters would leave half a break in the text.
    edit.SetSel(5, 5);
    Key(VK_BACK);
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ("onetwo\r\nthree\r\nfour", text);
}

TEST_F(ControlsTest, MultiLineEditLinesByIndexCharacterAndText)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, CRect(10, 10, 200, 100), &parent, kId));
    edit.SetWindowText("one\r\ntwo\r\n\r\nfour");
    struct Row {
        const char* what;
        int got, want;
    };
    // The caret must be placed before the table is built: the calls in it run while the array is
    // initialised, and those given -1 answer for the caret's line.
    edit.SetSel(6, 6);  // in "two"
    const Row rows[] = {
        {"first line starts at 0", edit.LineIndex(0), 0},
        {"third (empty) line", edit.LineIndex(2), 10},
        {"past the last line", edit.LineIndex(4), -1},
        {"caret's line", edit.LineIndex(-1), 5},
        {"line of a character", edit.LineFromChar(13), 3},
        {"line of a line break's characters", edit.LineFromChar(4), 0},
        {"line of an empty line's break", edit.LineFromChar(11), 2},
        {"line of a character past the end", edit.LineFromChar(99), 3},
        {"line of the caret", edit.LineFromChar(-1), 1},
        {"length of a line by a character in it", edit.LineLength(12), 4},
        {"length of an empty line", edit.LineLength(10), 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.want, row.got) << row.what;
    char buf[16] = {};
    // GetLine returns the number of characters copied, and the checks build their strings from
    // that count instead of looking for a terminator.
    EXPECT_EQ(4, edit.GetLine(3, buf, sizeof buf));
    EXPECT_EQ(std::string("four"), std::string(buf, 4));
    EXPECT_EQ(2, edit.GetLine(1, buf, 2));  // cut to the buffer, no terminator
    EXPECT_EQ(std::string("tw"), std::string(buf, 2));
    EXPECT_EQ(0, edit.GetLine(2, buf, sizeof buf));
    // A line past the end gives 0, the same answer as the empty line above, so the result alone
    // does not tell the two apart.
    EXPECT_EQ(0, edit.GetLine(9, buf, sizeof buf));
    EXPECT_EQ(0, edit.GetLine(0, buf, 1));
    // Wrapped lines count as lines of their own.
    CEdit wrapped;
    ASSERT_TRUE(wrapped.Create(WS_VISIBLE | ES_MULTILINE, CRect(10, 110, 60, 200), &parent, kId + 1));
    wrapped.SetWindowText("aaaa bbbb cccc dddd");
    ASSERT_LT(1, wrapped.GetLineCount());
    int second = wrapped.LineIndex(1);
    EXPECT_LT(0, second);
    EXPECT_EQ(1, wrapped.LineFromChar(second));
    EXPECT_EQ(0, wrapped.LineFromChar(second - 1));
}

// Four of ten lines fit, so the first line shown runs from 0 to 6. Text lines are stored as
// "lN\r\n", four characters each, so line N starts at 4 * N: offset 37 lies in l9 and 34 is the
// end of l8.
TEST_F(ControlsTest, MultiLineEditScrollsVerticallyAndKeepsTheCaretInView)
{
    // Four rows of 13 pixels under the 2-pixel margin; ten lines of text.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                            CRect(10, 10, 200, 64), &parent, kId));
    edit.SetWindowText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9");
    edit.SetFocus();
    AfxPumpPending();
    CRect client;
    edit.GetClientRect(&client);
    struct Row {
        const char* what;
        // Actions are stored and run one by one in the loop below, each starting from the scroll
        // position the row before left.
        std::function<void()> act;
        int first;       // the first line shown
        int caretLine;   // -1: not checked
    };
    // Traced by first line: the caret on l9 gives 6, Ctrl+Home 0, four Downs 1, Page Down 5, then
    // -3 gives 2. Far scrolls stop at 6 and 0, a page down gives 4, a line up 3, the bottom 6. A
    // wheel notch up takes off three lines, and two turns of -60 make one full notch back to 6.
    const Row rows[] = {
        {"the caret set on the last line comes into view", [&] { edit.SetSel(37, 37); }, 6, 9},
        {"Ctrl+Home", [&] { With(VK_CONTROL, VK_HOME); }, 0, 0},
        {"Down past the bottom row scrolls one line",
         [&] { for (int i = 0; i < 4; ++i) Key(VK_DOWN); }, 1, 4},
        {"Page Down moves caret and view by four lines", [&] { Key(VK_NEXT); }, 5, 8},
        {"line scroll", [&] { edit.LineScroll(-3); }, 2, -1},
        {"line scroll stops with the last line on the bottom row", [&] { edit.LineScroll(100); }, 6, -1},
        {"line scroll stops at the top", [&] { edit.LineScroll(-100); }, 0, -1},
        {"bar: page down", [&] { edit.SendMessage(WM_VSCROLL, SB_PAGEDOWN); }, 4, -1},
        {"bar: line up", [&] { edit.SendMessage(WM_VSCROLL, SB_LINEUP); }, 3, -1},
        {"bar: bottom", [&] { edit.SendMessage(WM_VSCROLL, SB_BOTTOM); }, 6, -1},
        {"wheel: one notch up is three lines", [&] {
             display.InjectWheel(Screen(edit, 20, 20), WHEEL_DELTA);
             AfxPumpPending();
         }, 3, -1},
        {"wheel: half notches add up", [&] {
             display.InjectWheel(Screen(edit, 20, 20), -60);
             display.InjectWheel(Screen(edit, 20, 20), -60);
             AfxPumpPending();
         }, 6, -1},
        {"a click on the second row is on the line shown there", [&] {
             display.InjectClick(Screen(edit, 5, 2 + 13 + 6));
             AfxPumpPending();
         }, 6, 7},
        {"the bar's down arrow", [&] {
             edit.LineScroll(-6);
             // The bar lies to the right of the client area, so its arrow is hit at an x beyond
             // client.right. Scrolling back by 6 first puts the view at 0, so that one line down
             // reads as 1.
             display.InjectClick(Screen(edit, client.right + 8, client.bottom - 4));
             AfxPumpPending();
         }, 1, -1},
        {"Enter on the last row scrolls the new line into view", [&] {
             edit.SetSel(34, 34);  // end of l8
             Key(VK_RETURN);
         }, 6, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(row.first, edit.GetFirstVisibleLine());
        if (row.caretLine >= 0) {
            EXPECT_EQ(row.caretLine, edit.LineFromChar(-1));
        }
        SCROLLINFO si;
        edit.GetScrollInfo(SB_VERT, &si, SIF_POS | SIF_RANGE | SIF_PAGE);
        EXPECT_EQ(row.first, si.nPos);
        EXPECT_EQ(4u, si.nPage);
        // Taken from the live line count because the last row presses Enter: ten lines give 9, and
        // after it eleven give 10.
        EXPECT_EQ(edit.GetLineCount() - 1, si.nMax);
    }
    EXPECT_TRUE(parent.Saw(EN_VSCROLL));  // the bar and the wheel told the parent
    EXPECT_EQ(11, edit.GetLineCount());
    // A single-line edit does not scroll by lines.
    CEdit single;
    ASSERT_TRUE(single.Create(WS_VISIBLE, CRect(10, 100, 200, 121), &parent, kId + 1));
    EXPECT_FALSE(single.SendMessage(EM_LINESCROLL, 0, 1));
    EXPECT_EQ(0, single.GetFirstVisibleLine());
}

// The moves outside the edit still reach it because the press captured the mouse. A move beyond
// the top or bottom edge scrolls by one line and takes the selection's loose end along, while the
// anchor stays at 4, the start of l1.
TEST_F(ControlsTest, EditDragSelectsAndScrollsTowardsTheMouse)
{
    // Four rows shown of ten lines ("lN\r\n": line N starts at 4 * N).
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, CRect(10, 10, 200, 64), &parent, kId));
    edit.SetWindowText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9");
    display.InjectButton(Screen(edit, 3, 2 + 13 + 6), display::Button::Left, true);  // start of l1
    AfxPumpPending();
    // x 100 is well past two characters, so the loose end goes to the end of the row: l3 starts at
    // 12, and its end is 14.
    display.InjectMouseMove(Screen(edit, 100, 2 + 3 * 13 + 6));  // end of l3, the bottom row
    AfxPumpPending();
    int a = -1, b = -1;
    edit.GetSel(a, b);
    EXPECT_EQ(4, a);
    EXPECT_EQ(14, b);
    EXPECT_EQ(0, edit.GetFirstVisibleLine());
    display.InjectMouseMove(Screen(edit, 100, 80));  // below the edit: the next line comes into view
    AfxPumpPending();
    edit.GetSel(a, b);
    EXPECT_EQ(18, b);
    EXPECT_EQ(1, edit.GetFirstVisibleLine());
    // The loose end now lies before the anchor. GetSel reports the ends in ascending order, 0 and
    // 4, not as anchor and caret.
    display.InjectMouseMove(Screen(edit, 3, -5));  // above it: back up, before the anchor
    AfxPumpPending();
    edit.GetSel(a, b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(4, b);
    EXPECT_EQ(0, edit.GetFirstVisibleLine());
    display.InjectButton(Screen(edit, 3, -5), display::Button::Left, false);
    AfxPumpPending();
    EXPECT_EQ(nullptr, CWnd::GetCapture());
    display.InjectMouseMove(Screen(edit, 100, 80));  // let go: moving selects nothing
    AfxPumpPending();
    edit.GetSel(a, b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(4, b);
}

// The edit has room for four rows and starts with four lines. Without ES_AUTOVSCROLL a typed fifth
// line is refused and reported with EN_MAXTEXT, while a character that fits on the last line is
// accepted.
TEST_F(ControlsTest, MultiLineEditWithoutAutoScrollKeepsToItsHeight)
{
    struct Row {
        const char* what;
        DWORD style;
        UINT key;
        CString want;
        bool maxText;
    };
    const Row rows[] = {
        {"a line past the height is refused", 0, VK_RETURN, "a\r\nb\r\nc\r\nd", true},
        {"typing on the last line is fine", 0, 'X', "a\r\nb\r\nc\r\ndx", false},
        {"with ES_AUTOVSCROLL the line is added", ES_AUTOVSCROLL, VK_RETURN, "a\r\nb\r\nc\r\nd\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | row.style, CRect(10, 10, 200, 64), &parent, kId));
        edit.SetWindowText("a\r\nb\r\nc\r\nd");
        edit.SetFocus();
        // Offset 10 is the end of the text: four letters and three breaks of two characters.
        edit.SetSel(10, 10);
        // Cleared after the text and the caret are set, so an EN_MAXTEXT found below can only come
        // from the key.
        parent.codes.clear();
        Key(row.key);
        CString text;
        edit.GetWindowText(text);
        EXPECT_STREQ(row.want, text);
        EXPECT_EQ(row.maxText, parent.Saw(EN_MAXTEXT));
        // The program itself may still set more lines.
        edit.SetWindowText("1\r\n2\r\n3\r\n4\r\n5\r\n6");
        EXPECT_EQ(6, edit.GetLineCount());
        edit.DestroyWindow();
    }
}

TEST_F(ControlsTest, AGroupBoxLetsClicksThroughToTheControlsItFrames)
{
    // Made last, the box lies above the button.
    CButton box, radio;
    ASSERT_TRUE(radio.Create("Choice", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(20, 40, 150, 60), &parent, kId + 1));
    ASSERT_TRUE(box.Create("Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 210, 110), &parent, kId));
    AfxPumpPending();
    // The point lies inside both rectangles, x 10 to 210 and y 10 to 110 for the box, x 20 to 150
    // and y 40 to 60 for the radio button. If the box took the click, the button would stay
    // unchecked.
    display.InjectClick(Screen(parent, 30, 50));
    AfxPumpPending();
    EXPECT_EQ(radio.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(parent.Saw(BN_CLICKED));
}

// WS_VSCROLL is meant for the combo's list. A bar on the combo itself would take a strip from its
// client area, so equal client and window widths show that there is none.
TEST_F(ControlsTest, AComboBoxShowsNoScrollBarOfItsOwn)
{
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN, CBS_SIMPLE}) {
        CComboBox combo;
        ASSERT_TRUE(combo.Create(kind | WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 160, 150), &parent, kId));
        CRect window, client;
        combo.GetWindowRect(&window);
        combo.GetClientRect(&client);
        EXPECT_EQ(client.Width(), window.Width()) << kind;
        combo.DestroyWindow();
    }
}

// LBS_SORT puts the four strings in the order Alpha, bravo, charlie, delta, and the rows use those
// sorted indexes. In the Ctrl row, clicking 1 selects it, Shift with 3 extends to 1, 2 and 3, and
// Ctrl with 2 takes 2 out again, leaving 1 and 3.
TEST_F(ControlsTest, ListBoxSelectionKinds)
{
    struct Row {
        const char* what;
        DWORD style;
        std::vector<std::pair<int, UINT>> clicks;  // item, MK_SHIFT / MK_CONTROL
        std::vector<int> selected;
    };
    const Row rows[] = {
        {"single", LBS_NOTIFY, {{1, 0}, {3, 0}}, {3}},
        {"multiple toggles", LBS_NOTIFY | LBS_MULTIPLESEL, {{1, 0}, {3, 0}, {1, 0}}, {3}},
        {"extended range", LBS_NOTIFY | LBS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}}, {1, 2, 3}},
        {"extended adds with ctrl", LBS_NOTIFY | LBS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}, {2, MK_CONTROL}}, {1, 3}},
        {"extended plain click", LBS_NOTIFY | LBS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}, {0, 0}}, {0}},
    };
    for (const Row& row : rows) {
        CListBox list;
        ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_SORT | row.style, CRect(10, 10, 200, 200), &parent, kId));
        for (LPCSTR s : {"delta", "Alpha", "charlie", "bravo"})
            list.AddString(s);
        CString first;
        list.GetText(0, first);
        EXPECT_STREQ("Alpha", first);
        parent.codes.clear();
        for (auto [item, keys] : row.clicks) {
            UINT modifier = keys == MK_SHIFT ? VK_SHIFT : keys == MK_CONTROL ? VK_CONTROL : 0;
            if (modifier) {
                // The modifier is pumped before the click is injected, so it is already down when
                // the click is handled.
                display.InjectKey(modifier, true);
                AfxPumpPending();
            }
            display.InjectClick(Screen(list, 20, item * list.GetItemHeight(0) + 3));
            // Puts a second of event time between clicks, so that two in a row are not taken
            // together as a double click.
            display.AdvanceEventTime(std::chrono::milliseconds(1000));
            if (modifier)
                display.InjectKey(modifier, false);
            AfxPumpPending();
        }
        std::vector<int> selected;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetSel(i) > 0)
                selected.push_back(i);
        EXPECT_EQ(row.selected, selected) << row.what;
        // One LBN_SELCHANGE is due for each click, including those that take a selection away.
        EXPECT_EQ(row.clicks.size(), static_cast<size_t>(std::count(parent.codes.begin(), parent.codes.end(), LBN_SELCHANGE)))
            << row.what;
        list.DestroyWindow();
    }
}

TEST_F(ControlsTest, ListAndComboIndexesOutOfRangeAnswerErrors)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE, CRect(10, 10, 100, 100), &parent, kId));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(120, 10, 220, 100), &parent, kId + 1));
    char buffer[16] = "untouched";
    // Both controls are still empty here, so index 0 is out of range as well as -1 and 5.
    for (int i : {-1, 0, 5}) {
        EXPECT_EQ(LB_ERR, list.GetText(i, buffer)) << i;
        EXPECT_EQ(LB_ERR, list.DeleteString(static_cast<UINT>(i))) << i;
        EXPECT_EQ(CB_ERR, combo.GetLBText(i, buffer)) << i;
        EXPECT_EQ(CB_ERR, combo.SetItemData(i, 1)) << i;
    }
    // The failed calls must leave the caller's buffer as it was.
    EXPECT_STREQ("untouched", buffer);
    for (LPCSTR s : {"Normal", "fast", "Slow"})
        combo.AddString(s);
    // The sort ignores case: "fast" comes before "Normal" and "Slow", which a sort by character
    // code would not give. FindString matches the start of an item, also ignoring case, and -1
    // searches from the first item.
    EXPECT_EQ(0, combo.FindString(-1, "FA"));
    EXPECT_EQ(2, combo.FindStringExact(0, "slow"));
    // The exact search needs the whole text, so "slo" does not find "Slow".
    EXPECT_EQ(CB_ERR, combo.FindStringExact(-1, "slo"));
    EXPECT_EQ(1, combo.SetCurSel(1));
    // An index out of range is an error and also clears the selection, which is why GetCurSel then
    // gives -1.
    EXPECT_EQ(CB_ERR, combo.SetCurSel(9));
    EXPECT_EQ(-1, combo.GetCurSel());
    combo.SetCurSel(2);
    combo.DeleteString(0);
    EXPECT_EQ(1, combo.GetCurSel());  // the selection follows its item
    CString text;
    combo.GetWindowText(text);
    EXPECT_STREQ("Slow", text);
}

// The combo is given the focus, yet the keys end up in its edit and the parent hears
// CBN_EDITCHANGE. Choosing an item afterwards replaces the typed text.
TEST_F(ControlsTest, DropDownComboTypesIntoItsEdit)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN, CRect(10, 10, 200, 120), &parent, kId));
    combo.AddString("First");
    combo.AddString("Second");
    combo.SetFocus();
    AfxPumpPending();
    parent.codes.clear();
    Keys("Tempo");
    CString text;
    combo.GetWindowText(text);
    EXPECT_STREQ("Tempo", text);
    EXPECT_TRUE(parent.Saw(CBN_EDITCHANGE));
    combo.SetCurSel(1);
    combo.GetWindowText(text);
    EXPECT_STREQ("Second", text);
    CRect r;
    combo.GetWindowRect(&r);
    // The combo was created 110 pixels tall, but that height includes the room for the dropped
    // list. Closed, the window is only 21 high.
    EXPECT_EQ(21, r.Height());
}

// The three clicks share one combo, and the row that picks an item must come last: the two
// cancelling clicks expect the earlier selection, 1, to be kept.
TEST_F(ControlsTest, DroppedComboListClosesOnAClickOutsideIt)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 200, 120), &parent, kId));
    combo.AddString("First");
    combo.AddString("Second");
    combo.SetCurSel(1);
    CRect r;
    combo.GetWindowRect(&r);
    struct Row {
        const char* name;
        CPoint click;  // screen
        int sel;       // after
        UINT end;      // the notification that ends the drop
    };
    // The list opens directly below the closed combo, so 3 pixels under r.bottom is inside its
    // first row. A click on the combo itself must close the list without dropping it again.
    const Row rows[] = {
        {"beside the combo, outside the list", CPoint(r.right + 20, r.top + 5), 1, CBN_SELENDCANCEL},
        {"on the combo itself", CPoint(r.left + 5, r.top + 5), 1, CBN_SELENDCANCEL},
        {"on the list's first item", CPoint(r.left + 5, r.bottom + 3), 0, CBN_SELENDOK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        combo.ShowDropDown(TRUE);
        AfxPumpPending();
        ASSERT_TRUE(combo.GetDroppedState());
        // Cleared after the drop, so the codes checked below come from the click.
        parent.codes.clear();
        display.InjectClick(row.click);
        AfxPumpPending();
        EXPECT_FALSE(combo.GetDroppedState());
        EXPECT_EQ(row.sel, combo.GetCurSel());
        EXPECT_TRUE(parent.Saw(row.end));
        EXPECT_TRUE(parent.Saw(CBN_CLOSEUP));
    }
}

// The combo is 86 pixels tall; without the 21 of the closed part, 65 remain, five rows of 13. With
// twenty items the first row shown can be at most item 15.
TEST_F(ControlsTest, DroppedComboListScrollsToItemsPastItsRows)
{
    // Room for five rows; twenty items.
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 200, 96), &parent, kId));
    for (int i = 0; i < 20; ++i)
        combo.AddString(("Item " + std::to_string(i)).c_str());
    combo.SetCurSel(0);
    struct Row {
        const char* what;
        std::function<void(CWnd& list, const CRect& client)> act;  // client: the list's, on the screen
        // The scroll position is read indirectly: after the action, the item picked by a click on
        // the first row is the one the list was scrolled to.
        int firstRow;  // the item the click on the first row picks
    };
    // The bar lies to the right of the client area, hence c.right + 8. The drag takes hold of the
    // thumb just below the up arrow and ends beyond the bar, where the thumb stops at its last
    // position, 15. End puts item 19 on the fifth row, which again makes 15 the first.
    const Row rows[] = {
        {"the bar's down arrow", [&](CWnd&, const CRect& c) {
             display.InjectClick(CPoint(c.right + 8, c.bottom - 4));
         }, 1},
        {"the page area below the thumb", [&](CWnd&, const CRect& c) {
             display.InjectClick(CPoint(c.right + 8, c.bottom - 20));
         }, 5},
        {"the thumb dragged to the end", [&](CWnd&, const CRect& c) {
             display.InjectButton(CPoint(c.right + 8, c.top + 18), display::Button::Left, true);
             display.InjectMouseMove(CPoint(c.right + 8, c.bottom + 40));
             display.InjectButton(CPoint(c.right + 8, c.bottom + 40), display::Button::Left, false);
         }, 15},
        {"the wheel", [&](CWnd&, const CRect& c) { display.InjectWheel(c.CenterPoint(), -WHEEL_DELTA); }, 3},
        {"End brings the last item into view", [&](CWnd&, const CRect&) { Key(VK_END); }, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The row before left another item selected. Going back to 0 makes the list open at its
        // top, so the expected first rows hold.
        combo.SetCurSel(0);
        combo.SetFocus();
        combo.ShowDropDown(TRUE);
        AfxPumpPending();
        CWnd* list = CWnd::GetCapture();  // the dropped list holds the mouse
        ASSERT_NE(nullptr, list);
        EXPECT_TRUE(list->GetStyle() & WS_VSCROLL);
        CRect c;
        list->GetClientRect(&c);
        list->ClientToScreen(&c);
        EXPECT_EQ(5, c.Height() / 13);
        row.act(*list, c);
        AfxPumpPending();
        ASSERT_TRUE(combo.GetDroppedState());  // working the bar keeps the list open
        display.InjectClick(CPoint(c.left + 5, c.top + 6));
        AfxPumpPending();
        EXPECT_FALSE(combo.GetDroppedState());
        EXPECT_EQ(row.firstRow, combo.GetCurSel());
    }
    // A list that fits its rows has no bar.
    combo.ResetContent();
    combo.AddString("Only");
    combo.ShowDropDown(TRUE);
    AfxPumpPending();
    ASSERT_NE(nullptr, CWnd::GetCapture());
    EXPECT_FALSE(CWnd::GetCapture()->GetStyle() & WS_VSCROLL);
    combo.ShowDropDown(FALSE);
}

// A scroll message has only 16 bits for the position. The full value is available through
// nTrackPos while the thumb is being dragged, so an owner with a larger range has to ask the bar
// for it.
TEST_F(ControlsTest, ScrollBarReportsSixteenBitThumbAndFullTrackPosition)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_HORZ, CRect(10, 10, 310, 27), &parent, kId));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 100000;
    si.nPage = 10;
    // Set beyond the range on purpose: the highest position is nMax - nPage + 1, here 100000 - 10
    // + 1 = 99991.
    si.nPos = 200000;
    bar.SetScrollInfo(&si);
    EXPECT_EQ(99991, bar.GetScrollPos());  // clamped to the last full page
    bar.SetScrollPos(0);
    // Arrow: one line and the end of scrolling.
    display.InjectClick(Screen(bar, 295, 8));
    AfxPumpPending();
    ASSERT_EQ(2u, parent.scrolls.size());
    EXPECT_EQ(SB_LINEDOWN, parent.scrolls[0].first);
    EXPECT_EQ(SB_ENDSCROLL, parent.scrolls[1].first);
    // Dragging the thumb to the far end.
    parent.scrolls.clear();
    // At position 0 the thumb lies against the left arrow, so x 20 takes hold of it.
    display.InjectButton(Screen(bar, 20, 8), display::Button::Left, true);
    AfxPumpPending();
    display.InjectMouseMove(Screen(bar, 299, 8));
    AfxPumpPending();
    SCROLLINFO track;
    track.fMask = SIF_TRACKPOS;
    bar.GetScrollInfo(&track, SIF_TRACKPOS);
    EXPECT_EQ(99991, track.nTrackPos);
    display.InjectButton(Screen(bar, 299, 8), display::Button::Left, false);
    AfxPumpPending();
    // How many SB_THUMBTRACK requests a drag sends is not fixed, so the checks count back from the
    // end: the last track, the final position, then the end of scrolling.
    ASSERT_GE(parent.scrolls.size(), 3u);
    EXPECT_EQ(SB_THUMBTRACK, parent.scrolls[parent.scrolls.size() - 3].first);
    EXPECT_EQ(SB_THUMBPOSITION, parent.scrolls[parent.scrolls.size() - 2].first);
    // 99991 is too large for 16 bits, and the parent receives 99991 - 65536 = 34455.
    EXPECT_EQ(static_cast<UINT>(99991 & 0xFFFF), parent.scrolls[parent.scrolls.size() - 2].second);
    EXPECT_EQ(SB_ENDSCROLL, parent.scrolls.back().first);
    EXPECT_EQ(0, bar.GetScrollPos());  // the owner moves the bar, not the bar itself
}

// Holding the arrow sends one line at the press, one after the first 400 ms and one 50 ms later,
// three in all. The repeats hang on the UI clock, which the test moves itself, so nothing here
// waits in real time.
TEST_F(ControlsTest, ScrollBarHeldArrowRepeatsUntilLetGo)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_HORZ, CRect(10, 10, 310, 27), &parent, kId));
    bar.SetScrollRange(0, 100);
    // The pump after moving the clock lets the timers that have come due run.
    auto wait = [&](uint64_t ms) {
        clock.Advance(ms);
        AfxPumpPending();
    };
    display.InjectButton(Screen(bar, 295, 8), display::Button::Left, true);
    AfxPumpPending();
    wait(400);
    wait(50);
    EXPECT_EQ(3u, parent.scrolls.size());
    // The bar is 17 pixels high, so y 40 is off it. The following 100 ms is twice the gap that
    // just gave a repeat, so a repeat that went on would be noticed.
    display.InjectMouseMove(Screen(bar, 150, 40));  // off the bar: the repeats wait
    AfxPumpPending();
    wait(100);
    EXPECT_EQ(3u, parent.scrolls.size());
    display.InjectButton(Screen(bar, 150, 40), display::Button::Left, false);
    AfxPumpPending();
    // Time moves on after the release as well, so a timer left running would add entries behind
    // SB_ENDSCROLL and break the comparison.
    wait(500);
    const std::vector<std::pair<UINT, UINT>> want = {
        {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}};
    EXPECT_EQ(want, parent.scrolls);
    EXPECT_EQ(nullptr, CWnd::GetCapture());
}

TEST_F(ControlsTest, ListBoxOwnBarScrollsWithArrowsPagesThumbAndWheel)
{
    // 130 pixels of client: ten rows of 13. The bar is x 174..190; with 30 items its thumb is 32
    // pixels long and travels 66 pixels.
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 200, 140), &parent, kId));
    // WS_VSCROLL is asked for at creation, but the list keeps the style only while its items
    // overflow: five fit in ten rows, thirty do not.
    for (int i = 0; i < 5; ++i)
        list.AddString("few");
    EXPECT_EQ(0u, list.GetStyle() & WS_VSCROLL);  // everything fits: no bar
    for (int i = 5; i < 30; ++i)
        list.AddString("more");
    ASSERT_EQ(static_cast<DWORD>(WS_VSCROLL), list.GetStyle() & WS_VSCROLL);
    SCROLLINFO si;
    list.GetScrollInfo(SB_VERT, &si, SIF_RANGE | SIF_PAGE);
    EXPECT_EQ(29, si.nMax);
    EXPECT_EQ(10u, si.nPage);
    struct Row {
        const char* what;
        int startTop;
        // Both points are in client coordinates, and x 182 lies on the bar. Where press and
        // release are equal the row is a plain click.
        CPoint press, release;
        int top;
    };
    // Thirty items at ten a page make 20 the last top row, and the thumb's 66 pixels of travel
    // stand for those 20. Dragging from 20 to 86 is the full 66 and gives 20; from 90 back to 57
    // is 33, half of it, and gives 10. A click beside the thumb moves by a page of ten.
    const Row rows[] = {
        {"down arrow", 0, CPoint(182, 125), CPoint(182, 125), 1},
        {"up arrow", 5, CPoint(182, 5), CPoint(182, 5), 4},
        {"below the thumb", 0, CPoint(182, 100), CPoint(182, 100), 10},
        {"above the thumb", 20, CPoint(182, 50), CPoint(182, 50), 10},
        {"thumb dragged to the end", 0, CPoint(182, 20), CPoint(182, 86), 20},
        {"thumb dragged back half way", 20, CPoint(182, 90), CPoint(182, 57), 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        list.SetTopIndex(row.startTop);
        display.InjectButton(Screen(list, row.press.x, row.press.y), display::Button::Left, true);
        display.InjectMouseMove(Screen(list, row.release.x, row.release.y));
        display.InjectButton(Screen(list, row.release.x, row.release.y), display::Button::Left, false);
        display.AdvanceEventTime(std::chrono::milliseconds(1000));
        AfxPumpPending();
        EXPECT_EQ(row.top, list.GetTopIndex());
        EXPECT_EQ(row.top, list.GetScrollPos(SB_VERT));
        EXPECT_EQ(LB_ERR, list.GetCurSel());  // the bar is not an item
    }
    list.SetTopIndex(0);
    list.SetFocus();
    display.InjectWheel(Screen(list, 50, 50), -WHEEL_DELTA);
    AfxPumpPending();
    EXPECT_EQ(3, list.GetTopIndex());
    EXPECT_EQ(3, list.GetScrollPos(SB_VERT));
    // Rows follow the font: a bigger one gives fewer rows a page.
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(AfxGetDialogFont("MS Sans Serif", 16)), FALSE);
    int height = list.GetItemHeight(0);
    EXPECT_GT(height, 13);
    list.GetScrollInfo(SB_VERT, &si, SIF_PAGE);
    // Only whole rows count towards a page, so the division drops the remainder.
    EXPECT_EQ(static_cast<UINT>(130 / height), si.nPage);
    // One and a half rows down is the middle of the second row, which holds the item after the top
    // one.
    display.InjectClick(Screen(list, 20, height + height / 2));
    AfxPumpPending();
    EXPECT_EQ(list.GetTopIndex() + 1, list.GetCurSel());
}

TEST_F(ControlsTest, ListBoxHorizontalExtentScrollsTheRowsAcross)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_HSCROLL, CRect(10, 10, 200, 140), &parent, kId));
    list.AddString("i");
    list.AddString(CString('W', 60));
    // The list does not measure its entries: sixty W's are wider than it is, yet the extent stays
    // 0 and no bar appears until the program sets one.
    EXPECT_EQ(0, list.GetHorizontalExtent());
    EXPECT_EQ(0u, list.GetStyle() & WS_HSCROLL);  // nothing wider than the list: no bar
    // Dark pixels of the first row's left 20 columns: where the short entry shows.
    auto inkAtLeft = [&] {
        // Pending paints must be done before the screen is composed, or the pixels would show the
        // state before the scroll.
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        int ink = 0;
        for (int y = 1; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                CPoint p = Screen(list, x, y);
                COLORREF c = screen.GetPixel(p.x, p.y);
                // The three channels add up to less than 384 when their average is under 128,
                // which is counted as dark.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++ink;
            }
        return ink;
    };
    // Makes sure the count sees the entry while it is in view; without that, the later check for 0
    // would prove nothing.
    ASSERT_GT(inkAtLeft(), 0);

    list.SetHorizontalExtent(600);
    EXPECT_EQ(600, list.GetHorizontalExtent());
    ASSERT_EQ(static_cast<DWORD>(WS_HSCROLL), list.GetStyle() & WS_HSCROLL);
    CRect client;
    list.GetClientRect(&client);
    const int width = client.Width();
    SCROLLINFO si;
    list.GetScrollInfo(SB_HORZ, &si, SIF_RANGE | SIF_PAGE);
    // The range is in pixels, 0 to 599 for an extent of 600. With a page as wide as the client
    // area, the last position is 599 - width + 1, the 600 - width used below.
    EXPECT_EQ(599, si.nMax);
    EXPECT_EQ(static_cast<UINT>(width), si.nPage);
    struct Row {
        const char* what;
        UINT code;
        int pos;
    };
    const Row rows[] = {
        {"line right", SB_LINERIGHT, 8},
        {"page right", SB_PAGERIGHT, width},
        {"right end", SB_RIGHT, 600 - width},
        {"line left at the start", SB_LINELEFT, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Goes back to the left end first, so the rows do not depend on each other.
        list.SendMessage(WM_HSCROLL, SB_LEFT);
        list.SendMessage(WM_HSCROLL, row.code);
        EXPECT_EQ(row.pos, list.GetScrollPos(SB_HORZ));
    }
    list.SendMessage(WM_HSCROLL, SB_RIGHT);
    EXPECT_EQ(0, inkAtLeft());  // the short entry scrolled out of sight
    // Rows still hit by their height while scrolled across.
    display.InjectClick(Screen(list, 20, 13 + 6));
    AfxPumpPending();
    EXPECT_EQ(1, list.GetCurSel());
    // A narrower extent pulls the rows back; none hides the bar.
    list.SetHorizontalExtent(0);
    EXPECT_EQ(0u, list.GetStyle() & WS_HSCROLL);
    EXPECT_GT(inkAtLeft(), 0);
}

TEST_F(ControlsTest, SimpleComboShowsItsListUnderTheEditAlways)
{
    // 21 pixels of edit, then a bordered list of 128 pixels inside: nine rows of 13; its bar is at
    // x 183..199 of the combo.
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_SIMPLE, CRect(10, 10, 210, 161), &parent, kId));
    for (int i = 0; i < 20; ++i)
        combo.AddString(CString("item ") + std::to_string(i).c_str());
    CRect r;
    combo.GetWindowRect(&r);
    EXPECT_EQ(151, r.Height());  // not shrunk to the edit
    // Middle of a list row in combo coordinates: 21 for the edit, 1 for the border, 13 for each
    // row above, and 6. For row 2 that is 54.
    auto rowAt = [](int row) { return 21 + 1 + row * 13 + 6; };
    struct Row {
        const char* what;
        CPoint click;  // combo client coordinates
        int sel;
    };
    // The scroll position carries over from row to row. The arrow moves the top from 0 to 1, and
    // the page click then adds the nine visible rows, so the first row shown is item 10.
    const Row rows[] = {
        {"third row", CPoint(20, rowAt(2)), 2},
        {"the bar's down arrow, then the first row", CPoint(191, 21 + 128 - 4), 1},
        {"the bar's page area, then the first row", CPoint(191, 21 + 100), 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        parent.codes.clear();
        display.InjectClick(Screen(combo, row.click.x, row.click.y));
        display.AdvanceEventTime(std::chrono::milliseconds(1000));
        AfxPumpPending();
        if (row.click.x > 180) {  // the bar moved the rows; the first one shown is picked
            display.InjectClick(Screen(combo, 20, rowAt(0)));
            display.AdvanceEventTime(std::chrono::milliseconds(1000));
            AfxPumpPending();
        }
        EXPECT_EQ(row.sel, combo.GetCurSel());
        CString text;
        combo.GetWindowText(text);
        EXPECT_STREQ(CString("item ") + std::to_string(row.sel).c_str(), text);
        EXPECT_TRUE(parent.Saw(CBN_SELCHANGE));
        // The list of a simple combo is in view all the time but does not count as dropped.
        EXPECT_FALSE(combo.GetDroppedState());
    }
    // A chosen item is brought into view: the last one shows in the last row.
    combo.SetCurSel(19);
    // Nine rows are visible, so with item 19 in the last one the list starts at 11. Had SetCurSel
    // not scrolled, this click would pick a different item.
    display.InjectClick(Screen(combo, 20, rowAt(8)));
    AfxPumpPending();
    EXPECT_EQ(19, combo.GetCurSel());
    CString text;
    combo.GetWindowText(text);
    EXPECT_STREQ("item 19", text);
}

// The span from INT_MIN to INT_MAX does not fit in an int, so working out the limit or the thumb
// in plain int arithmetic would overflow on these rows.
TEST_F(ControlsTest, ScrollBarPositionStaysInRangeOverEveryInt)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_VERT, CRect(10, 10, 27, 210), &parent, kId));
    struct Row {
        const char* what;
        int min, max;
        UINT page;
        int pos;
        int expectedPos;
        // The highest position that can be reached, max - page + 1. For a page of 2^31 that is
        // 2147483647 - 2147483648 + 1 = 0, for a page of 10 it is INT_MAX - 9. A page of 0 leaves
        // max itself, and a page wider than the range leaves only min.
        int limit;
    };
    const Row rows[] = {
        {"every int, half a page", INT_MIN, INT_MAX, 1u << 31, INT_MAX, 0, 0},
        {"every int, no page", INT_MIN, INT_MAX, 0, INT_MAX, INT_MAX, INT_MAX},
        {"every int, from the bottom", INT_MIN, INT_MAX, 10, INT_MIN, INT_MIN, INT_MAX - 9},
        {"page wider than the range", 0, 9, 50, 5, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = row.min;
        si.nMax = row.max;
        si.nPage = row.page;
        si.nPos = row.pos;
        bar.SetScrollInfo(&si);
        EXPECT_EQ(row.expectedPos, bar.GetScrollPos());
        EXPECT_EQ(row.limit, bar.GetScrollLimit());
        bar.UpdateWindow();  // the thumb is placed over the whole range too
    }
}

TEST_F(ControlsTest, ADisplayMayReplaceTheClipboard)
{
    // A local of the test body, installed by pointer, so it is gone by the time TearDown takes the
    // pointer out again.
    struct Store : IClipboardStore {
        CString text = "outside";
        void SetText(const CString& t) override { text = t; }
        std::optional<CString> GetText() const override { return text; }
    } store;
    AfxSetClipboardStore(&store);
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(10, 10, 200, 30), &parent, kId));
    edit.SetFocus();
    AfxPumpPending();
    // Covers both directions: Ctrl+V must read "outside" from the store, and after an x is typed,
    // select all and copy must write "outsidex" back to it.
    Keys("^Vx^A^C");
    EXPECT_STREQ("outsidex", store.text);
}

}  // namespace

}  // namespace controls_test
