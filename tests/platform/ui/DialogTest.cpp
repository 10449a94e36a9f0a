/*
 * Drives the dialog layer on a headless display: a sample dialog run modally, modeless variants of
 * it, and message boxes. DoModal blocks, so input comes from a script that a posted message starts
 * inside the modal loop. The script injects keys and clicks into the display, pumps the queue and
 * checks windows and focus; the exchanged values and notifications are checked on the dialog
 * object once DoModal has returned. The display and clock must be installed before a window is
 * created and are removed after the test. Tests that need an owner put a frame in app.m_pMainWnd
 * and clear it before the frame goes.
 */
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBoxDialog.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dialog_test {

namespace {

// WM_USER + 50 is 0x0432. Dialogs themselves use WM_USER + 0 and WM_USER + 1 for the default
// button, so the offset keeps clear of those. The dialog and the script window below share this
// number.
constexpr UINT WM_RUN_SCRIPT = WM_USER + 50;

// The fixture dialog IDD_SAMPLE with its fields; a script runs inside the modal loop once the
// dialog is up.
class CSampleDlg : public CDialog {
public:
    CSampleDlg() : CDialog(IDD_SAMPLE) {}

    // The four start values (5, 0, 1, 0) differ from what the keyboard test ends with (12, 1, 2,
    // 1), so a field that was not exchanged shows up there. 5 also lies within the 1 to 20 that
    // DoDataExchange accepts.
    int m_count = 5;
    int m_loop = 0;
    // Index into the list filled by OnInitDialog: 0 is "Slow", 1 "Normal", 2 "Fast".
    int m_speed = 1;
    // Position within the radio group that starts at IDC_SAMPLE_FORWARD: 0 is forward, 1 is
    // backward.
    int m_direction = 0;
    // Left empty, no message is posted and the dialog just waits for input or an end code.
    std::function<void(CSampleDlg&)> script;
    std::vector<std::pair<UINT, UINT>> notes;  // (id, code) of WM_COMMAND from controls
    std::vector<UINT> ctlColors;               // WM_CTLCOLOR kinds asked
    // A value other than 0 is passed to EndDialog while the dialog is still initialising; 0 means
    // carry on as usual.
    int endInInit = 0;

    BOOL OnInitDialog() override
    {
        // The strings have to be in the list before the base call below, which copies the members
        // into the controls: selecting index 1 in an empty list would leave the combo box without
        // a selection.
        for (LPCSTR s : {"Slow", "Normal", "Fast"})
            SendDlgItemMessage(IDC_SAMPLE_SPEED, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        CDialog::OnInitDialog();
        // Runs after the base initialisation but before the modal loop has started, so DoModal has
        // to remember the code.
        if (endInInit)
            EndDialog(endInInit);
        // Posting instead of calling lets OnInitDialog return first; the message is then fetched
        // by the modal loop, when the dialog has placed its focus.
        if (script)
            PostMessage(WM_RUN_SCRIPT);
        // TRUE leaves the choice of focus to the dialog, which takes the first tab stop. The
        // scripts count on that being IDC_SAMPLE_COUNT.
        return TRUE;
    }
    // The same lines serve both directions; pDX tells whether members go to the controls or come
    // back.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_SAMPLE_COUNT, m_count);
        // The check takes no control id, so it must directly follow the DDX_Text of its field:
        // after a failure the focus goes to the control exchanged last.
        DDV_MinMaxInt(pDX, m_count, 1, 20);
        DDX_Check(pDX, IDC_SAMPLE_LOOP, m_loop);
        DDX_CBIndex(pDX, IDC_SAMPLE_SPEED, m_speed);
        // Given the first button of the group, this treats the group as one number instead of one
        // flag per button.
        DDX_Radio(pDX, IDC_SAMPLE_FORWARD, m_direction);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // lParam holds the window of the control that sent the notification and is 0 for menu and
        // accelerator commands. wParam packs the control id in its low word and the notification
        // code in its high word.
        if (lParam)
            notes.emplace_back(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)));
        // The base class must still see the command, since it is what turns IDOK and IDCANCEL into
        // OnOK and OnCancel.
        return CDialog::OnCommand(wParam, lParam);
    }

protected:
    LRESULT OnRunScript(WPARAM, LPARAM)
    {
        // The local keeps the callable alive for the whole call, whatever happens to the member
        // meanwhile. There is no test for an empty script here, because OnInitDialog posts the
        // message just when there is one.
        auto s = std::move(script);
        s(*this);
        return 0;
    }
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        ctlColors.push_back(nCtlColor);
        // The base class still picks the brush, so recording does not change how the dialog
        // paints.
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a display.
        ASSERT_TRUE(dialogtest::InstallDialogGround(display, clock));
        AfxClearBeeps();
    }
    void TearDown() override { dialogtest::RemoveDialogGround(); }

public:
    // Sends press and release, as a button reacts to Space on the release, then pumps so that the
    // caller sees the resulting focus and text. The helpers are public because row lambdas call
    // them through a DialogTest reference, which a derived test class cannot do with protected
    // members.
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    void ShiftKey(UINT vk)
    {
        // Shift is pumped on its own first, so that it already counts as held when the key itself
        // is handled.
        display.InjectKey(VK_SHIFT, true);
        AfxPumpPending();
        Key(vk);
        display.InjectKey(VK_SHIFT, false);
        AfxPumpPending();
    }
    void Type(const char* text)
    {
        // The mask keeps the key and drops the Shift flag in the high byte, so this suits digits
        // and lower-case letters: 'A' would be typed as "a".
        for (const char* p = text; *p; ++p)
            Key(static_cast<UINT>(VkKeyScan(*p) & 0xFF));
    }
protected:
    static int FocusId()
    {
        HWND f = GetFocus();
        // -100 means that no window has the focus. It cannot be confused with -1, the usual id of
        // static labels.
        return f ? CWnd::FromHandle(f)->GetDlgCtrlID() : -100;
    }
public:
    // The centre of a control on the screen.
    static CPoint CentreOf(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        return r.CenterPoint();
    }

    CWinApp app{"DialogTest"};
public:
    display::CHeadlessDisplay display;
    CVirtualClock clock;
};

TEST_F(DialogTest, SampleMeasuresAsItsBaseUnitsSay)
{
    CSampleDlg dlg;
    dlg.script = [](CSampleDlg& d) {
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height, rounded to the nearest pixel. The client area is 186 * 6 / 4 = 279 wide
        // and 98 * 13 / 8 = 159.25, so 159, high.
        EXPECT_EQ(CSize(6, 13), d.GetBaseUnits());
        CRect client;
        d.GetClientRect(&client);
        EXPECT_EQ(CRect(0, 0, 279, 159), client);  // 186 x 98 dialog units
        struct Row {
            int id;
            CRect pixels;  // client coordinates of the dialog
        };
        // Position and size are rounded with halves going up. For the OK button, left is 129 * 6 /
        // 4 = 193.5, so 194, and the width 50 * 6 / 4 = 75 puts the right edge at 269. Top is 7 *
        // 13 / 8 = 11.375, so 11, and the height 22.75 becomes 23, which puts the bottom at 34.
        const Row rows[] = {
            {IDOK, CRect(194, 11, 269, 34)},                  // 129 7 50 14
            {IDC_SAMPLE_COUNT, CRect(105, 11, 165, 31)},      // 70 7 40 12
            {IDC_SAMPLE_FORWARD, CRect(21, 109, 96, 125)},    // 14 67 50 10
            {IDC_SAMPLE_SPEED, CRect(105, 65, 195, 65 + 21)}, // closed combo: one line high
        };
        for (const Row& row : rows) {
            CWnd* item = d.GetDlgItem(row.id);
            ASSERT_NE(nullptr, item) << row.id;
            CRect r;
            // GetWindowRect answers in screen coordinates, so the rectangle is moved to the
            // dialog's client area before it is compared with the table.
            item->GetWindowRect(&r);
            d.ScreenToClient(&r);
            EXPECT_EQ(row.pixels, r) << row.id;
        }
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

TEST_F(DialogTest, KeyboardWalksTheFieldsAndEnterExchangesEveryValue)
{
    CSampleDlg dlg;
    dlg.script = [this](CSampleDlg& d) {
        EXPECT_EQ(IDC_SAMPLE_COUNT, FocusId());
        // The field's text is selected when it first gets the focus, so the digits replace the "5"
        // put there by the exchange; otherwise the value would not come out as 12.
        Type("12");
        struct Step {
            const char* what;
            std::function<void()> act;
            int focus;
        };
        // The order matters, as a step starts from the focus and checks the previous one left. The
        // radio group is a single tab stop, entered at its checked button, and the arrows check as
        // they move. The last step starts at the combo box and needs four Tabs: radio group, OK,
        // Cancel, then round to the count field.
        const Step steps[] = {
            {"Tab to the check box", [this] { Key(VK_TAB); }, IDC_SAMPLE_LOOP},
            {"Space checks it", [this] { Key(VK_SPACE); }, IDC_SAMPLE_LOOP},
            {"Tab to the combo box", [this] { Key(VK_TAB); }, IDC_SAMPLE_SPEED},
            {"Down picks the next speed", [this] { Key(VK_DOWN); }, IDC_SAMPLE_SPEED},
            {"Tab into the radio group", [this] { Key(VK_TAB); }, IDC_SAMPLE_FORWARD},
            {"Down moves and checks", [this] { Key(VK_DOWN); }, IDC_SAMPLE_BACKWARD},
            {"Down wraps in the group", [this] { Key(VK_DOWN); }, IDC_SAMPLE_FORWARD},
            {"Up wraps back", [this] { Key(VK_UP); }, IDC_SAMPLE_BACKWARD},
            {"Tab leaves the group", [this] { Key(VK_TAB); }, IDOK},
            {"Shift+Tab returns to the checked radio", [this] { ShiftKey(VK_TAB); }, IDC_SAMPLE_BACKWARD},
            {"Shift+Tab again", [this] { ShiftKey(VK_TAB); }, IDC_SAMPLE_SPEED},
            {"Tab wraps from Cancel", [this] { Key(VK_TAB); Key(VK_TAB); Key(VK_TAB); Key(VK_TAB); }, IDC_SAMPLE_COUNT},
        };
        for (const Step& s : steps) {
            s.act();
            EXPECT_EQ(s.focus, FocusId()) << s.what;
        }
        EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(IDC_SAMPLE_LOOP));
        EXPECT_EQ(IDC_SAMPLE_BACKWARD, d.GetCheckedRadioButton(IDC_SAMPLE_FORWARD, IDC_SAMPLE_BACKWARD));
        EXPECT_EQ(0u, d.IsDlgButtonChecked(IDC_SAMPLE_FORWARD));
        // Enter presses the default button, whose OnOK copies the controls into the members and
        // ends the dialog with IDOK.
        Key(VK_RETURN);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(12, dlg.m_count);
    EXPECT_EQ(1, dlg.m_loop);
    // One Down moved the selection from 1 ("Normal") to 2 ("Fast").
    EXPECT_EQ(2, dlg.m_speed);
    EXPECT_EQ(1, dlg.m_direction);
    auto has = [&](UINT id, UINT code) {
        return std::find(dlg.notes.begin(), dlg.notes.end(), std::make_pair(id, code)) != dlg.notes.end();
    };
    EXPECT_TRUE(has(IDC_SAMPLE_COUNT, EN_CHANGE));
    EXPECT_TRUE(has(IDC_SAMPLE_LOOP, BN_CLICKED));
    EXPECT_TRUE(has(IDC_SAMPLE_SPEED, CBN_SELCHANGE));
    EXPECT_TRUE(has(IDC_SAMPLE_BACKWARD, BN_CLICKED));
    // An empty record shows that the range check accepted 12 without a message.
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(DialogTest, OutOfRangeShowsTheMessageAndKeepsTheDialog)
{
    CSampleDlg dlg;
    dlg.script = [this](CSampleDlg& d) {
        Type("25");
        // This fixture installs no message box dialog, so the box is recorded and answered at once
        // and the script needs no key to close it.
        Key(VK_RETURN);
        const auto& shown = CMessageBoxService::Instance().Shown();
        ASSERT_EQ(1u, shown.size());
        EXPECT_STREQ("Enter a whole number from 1 to 20.", shown[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), shown[0].icon());
        ASSERT_TRUE(IsWindow(d.m_hWnd));
        EXPECT_TRUE(d.IsWindowVisible());
        // The field has the focus back with its text selected, so typing replaces it.
        EXPECT_EQ(IDC_SAMPLE_COUNT, FocusId());
        // EM_GETSEL returns the start of the selection in the low word and its end in the high
        // word, so 0 and 2 cover both characters of "25".
        EXPECT_EQ(MAKELONG(0, 2), static_cast<DWORD>(d.SendDlgItemMessage(IDC_SAMPLE_COUNT, EM_GETSEL)));
        Type("12");
        Key(VK_RETURN);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(12, dlg.m_count);
    // Still one box: the second Enter, with 12 in the field, passed the check.
    EXPECT_EQ(1u, CMessageBoxService::Instance().Shown().size());
}

TEST_F(DialogTest, EscapeCancelsWithoutExchangingAndTheOwnerComesBack)
{
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    // The dialog is given no parent, so the main window becomes its owner and is disabled while
    // the dialog runs.
    app.m_pMainWnd = &frame;
    CSampleDlg dlg;
    bool ownerDisabled = false;
    dlg.script = [&](CSampleDlg&) {
        ownerDisabled = !frame.IsWindowEnabled();
        Type("7");
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(frame.IsWindowEnabled());
    EXPECT_EQ(frame.m_hWnd, GetActiveWindow());
    // The "7" reached the control, but Cancel does not copy controls into members, so the start
    // value 5 stays.
    EXPECT_EQ(5, dlg.m_count);
    // The frame is a local that goes away before app does, so the pointer must be cleared here.
    app.m_pMainWnd = nullptr;
}

TEST_F(DialogTest, AltAndALetterGoToTheMarkedControl)
{
    CSampleDlg dlg;
    dlg.script = [this](CSampleDlg& d) {
        struct Row {
            char letter;
            int focus;
        };
        const Row rows[] = {
            {'L', IDC_SAMPLE_LOOP},      // a check box is clicked
            {'S', IDC_SAMPLE_SPEED},     // a label gives the focus to the control after it
            {'B', IDC_SAMPLE_BACKWARD},  // a radio button is checked
            {'C', IDC_SAMPLE_COUNT},
        };
        for (const Row& row : rows) {
            // Alt is pressed and pumped before the letter so that the letter arrives as a
            // mnemonic. Without Alt, a letter pressed in the edit would be text. The row's capital
            // letter doubles as its virtual key code.
            display.InjectKey(VK_MENU, true);
            AfxPumpPending();
            Key(static_cast<UINT>(row.letter));
            display.InjectKey(VK_MENU, false);
            AfxPumpPending();
            EXPECT_EQ(row.focus, FocusId()) << row.letter;
        }
        EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(IDC_SAMPLE_LOOP));
        EXPECT_EQ(IDC_SAMPLE_BACKWARD, d.GetCheckedRadioButton(IDC_SAMPLE_FORWARD, IDC_SAMPLE_BACKWARD));
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

// A modeless dialog that goes away from inside its Cancel button's click.
class CClosingDlg : public CSampleDlg {
public:
    bool* deleted = nullptr;
    // The base version ends a modal loop and does not destroy the window; a modeless dialog has to
    // do that itself.
    void OnCancel() override { DestroyWindow(); }
    // This is the last call a window object gets, so the object may free itself here. That
    // requires it to come from new, and the flag, which lives in the test, must be set before the
    // delete.
    void PostNcDestroy() override
    {
        *deleted = true;
        delete this;
    }
};

// The window and its C++ object vanish while the input that caused it is still being handled
// further up the call stack. That code has to return without touching either of them.
TEST_F(DialogTest, AModelessDialogDestroyedByItsOwnButtonReturnsSafely)
{
    struct Row {
        const char* what;
        std::function<void(DialogTest&, CWnd*)> act;
    };
    const Row rows[] = {
        {"click", [](DialogTest& t, CWnd* cancel) {
             t.display.InjectClick(CentreOf(cancel));
             AfxPumpPending();
         }},
        {"Esc", [](DialogTest& t, CWnd*) { t.Key(VK_ESCAPE); }},
        {"space on the focused button", [](DialogTest& t, CWnd* cancel) {
             // Space acts on the control with the focus, so the button needs it first.
             cancel->SetFocus();
             t.Key(VK_SPACE);
         }},
    };
    for (const Row& row : rows) {
        bool deleted = false;
        auto* dlg = new CClosingDlg;
        dlg->deleted = &deleted;
        ASSERT_TRUE(dlg->Create(IDD_SAMPLE));
        dlg->ShowWindow(SW_SHOW);
        AfxPumpPending();
        // Kept in a local because dlg may no longer be read once the action has run.
        HWND h = dlg->m_hWnd;
        row.act(*this, dlg->GetDlgItem(IDCANCEL));
        EXPECT_TRUE(deleted) << row.what;
        EXPECT_FALSE(IsWindow(h)) << row.what;
        if (!deleted)
            delete dlg;
    }
}

TEST_F(DialogTest, AnyEndCodeEvenBeforeTheLoopStarts)
{
    CSampleDlg early;
    early.endInInit = 42;
    // No script is set, so the code 42 given during initialisation is what ends the dialog.
    EXPECT_EQ(42, early.DoModal());
    CSampleDlg late;
    late.script = [](CSampleDlg& d) { d.EndDialog(7); };
    EXPECT_EQ(7, late.DoModal());
    CDialog missing(12345u);
    // No template has this id, so the dialog cannot be created and DoModal reports -1.
    EXPECT_EQ(-1, missing.DoModal());
}

TEST_F(DialogTest, OuterEndDialogWaitsForTheInnerDialog)
{
    CSampleDlg outer;
    std::vector<std::string> order;
    outer.script = [&](CSampleDlg& o) {
        CSampleDlg inner;
        inner.script = [&](CSampleDlg& i) {
            EXPECT_FALSE(o.IsWindowEnabled());  // the outer dialog owns the inner one
            // Stores the result and marks the outer dialog as finished. Its loop cannot leave yet,
            // because it is lower on the call stack, waiting for this script, so the inner dialog
            // stays up through the pump below.
            o.EndDialog(11);
            AfxPumpPending();
            EXPECT_TRUE(IsWindow(i.m_hWnd));
            order.push_back("inner ends");
            i.EndDialog(22);
        };
        EXPECT_EQ(22, inner.DoModal());
        order.push_back("inner returned");
    };
    // Once the inner DoModal has returned and the outer script ends, the outer loop finds its mark
    // and returns the 11 stored earlier.
    EXPECT_EQ(11, outer.DoModal());
    EXPECT_EQ((std::vector<std::string>{"inner ends", "inner returned"}), order);
}

TEST_F(DialogTest, ComboClickDropsTheListAndAClickPicks)
{
    CSampleDlg dlg;
    dlg.script = [this](CSampleDlg& d) {
        CWnd* combo = d.GetDlgItem(IDC_SAMPLE_SPEED);
        ASSERT_NE(nullptr, combo);
        display.InjectClick(CentreOf(combo));
        AfxPumpPending();
        ASSERT_TRUE(combo->SendMessage(CB_GETDROPPEDSTATE));
        EXPECT_EQ(IDC_SAMPLE_SPEED, FocusId());
        // The list hangs below the combo box: rows of 13 pixels; the third is "Fast".
        CRect r;
        combo->GetWindowRect(&r);
        // 2 * 13 + 6 = 32 pixels below the combo box: past the two rows of 26 pixels together and
        // 6 pixels into the third, which leaves room for a thin border.
        display.InjectClick(CPoint(r.left + 10, r.bottom + 2 * 13 + 6));
        AfxPumpPending();
        EXPECT_FALSE(combo->SendMessage(CB_GETDROPPEDSTATE));
        EXPECT_EQ(2, combo->SendMessage(CB_GETCURSEL));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_NE(std::find(dlg.notes.begin(), dlg.notes.end(), std::make_pair(static_cast<UINT>(IDC_SAMPLE_SPEED), CBN_SELCHANGE)),
              dlg.notes.end());
    EXPECT_EQ(1, dlg.m_speed);  // EndDialog without OnOK exchanges nothing
}

TEST_F(DialogTest, ControlsAskTheirParentForColours)
{
    CSampleDlg dlg;
    dlg.script = [](CSampleDlg& d) {
        // Controls ask for their colours while painting, so the dialog is painted afresh, and the
        // pump gives its children their turn.
        d.Invalidate();
        d.UpdateWindow();
        AfxPumpPending();
        d.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
    auto asked = [&](UINT kind) { return std::find(dlg.ctlColors.begin(), dlg.ctlColors.end(), kind) != dlg.ctlColors.end(); };
    EXPECT_TRUE(asked(CTLCOLOR_DLG));
    EXPECT_TRUE(asked(CTLCOLOR_EDIT));
    EXPECT_TRUE(asked(CTLCOLOR_STATIC));
    EXPECT_TRUE(asked(CTLCOLOR_BTN));
}

// A modeless dialog whose fields of every kind go through UpdateData(TRUE).
class CFieldsDlg : public CDialog {
public:
    // Reuses the sample template but exchanges a single control, IDC_SAMPLE_COUNT. The value of
    // kind decides which member and which check that control's text goes through.
    CFieldsDlg() : CDialog(IDD_SAMPLE) {}
    enum class Kind { Int, UInt, Long, Double, Text };
    Kind kind = Kind::Int;
    int i = 0;
    UINT u = 0;
    long l = 0;
    double d = 0;
    CString s;
    void DoDataExchange(CDataExchange* pDX) override
    {
        switch (kind) {
        case Kind::Int: DDX_Text(pDX, IDC_SAMPLE_COUNT, i); DDV_MinMaxInt(pDX, i, -5, 5); break;
        // The upper limit lies above 2147483647, the largest int, so the value has to be handled
        // as unsigned throughout.
        case Kind::UInt: DDX_Text(pDX, IDC_SAMPLE_COUNT, u); DDV_MinMaxUInt(pDX, u, 0, 4000000000u); break;
        case Kind::Long: DDX_Text(pDX, IDC_SAMPLE_COUNT, l); DDV_MinMaxLong(pDX, l, -100000, 100000); break;
        case Kind::Double: DDX_Text(pDX, IDC_SAMPLE_COUNT, d); DDV_MinMaxDouble(pDX, d, 0.5, 2.5); break;
        case Kind::Text: DDX_Text(pDX, IDC_SAMPLE_COUNT, s); DDV_MaxChars(pDX, s, 3); break;
        }
    }
};

TEST_F(DialogTest, FieldTextsParseOrFailWithTheirMessage)
{
    using K = CFieldsDlg::Kind;
    struct Row {
        K kind;
        const char* text;
        const char* message;  // null: accepted
    };
    // Text that does not parse gets the general message, and a value that parses but breaks the
    // limits gets the one naming them. "99999999999" does not fit an int and so counts as not
    // parsing, and 4294967296 is one more than the largest UINT. Spaces around a number are
    // accepted, while trailing letters, "nan" and a decimal comma are not.
    const Row rows[] = {
        {K::Int, " 5 ", nullptr},
        {K::Int, "-5", nullptr},
        {K::Int, "6", "Enter a whole number from -5 to 5."},
        {K::Int, "abc", "Enter a whole number."},
        {K::Int, "", "Enter a whole number."},
        {K::Int, "99999999999", "Enter a whole number."},
        {K::Int, "3x", "Enter a whole number."},
        {K::UInt, "3999999999", nullptr},
        {K::UInt, "-1", "Enter a whole number of zero or more."},
        {K::UInt, "4294967296", "Enter a whole number of zero or more."},
        {K::Long, "-100000", nullptr},
        {K::Long, "100001", "Enter a whole number from -100000 to 100000."},
        {K::Double, "1.25", nullptr},
        {K::Double, "3", "Enter a number from 0.5 to 2.5."},
        {K::Double, "nan", "Enter a number."},
        {K::Double, "1,5", "Enter a number."},
        {K::Text, "abc", nullptr},
        {K::Text, "abcd", "Enter at most 3 characters."},
    };
    CFieldsDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_SAMPLE));
    dlg.ShowWindow(SW_SHOW);
    for (const Row& row : rows) {
        // The record would otherwise grow from row to row, and the count of one below would fail.
        CMessageBoxService::Instance().ClearShown();
        dlg.kind = row.kind;
        dlg.SetDlgItemText(IDC_SAMPLE_COUNT, row.text);
        // Moves the focus off the field, so that finding it there after a failure proves that the
        // failure put it back.
        dlg.GotoDlgCtrl(dlg.GetDlgItem(IDOK));
        BOOL ok = dlg.UpdateData(TRUE);
        const auto& shown = CMessageBoxService::Instance().Shown();
        if (row.message) {
            EXPECT_FALSE(ok) << row.text;
            ASSERT_EQ(1u, shown.size()) << row.text;
            EXPECT_STREQ(row.message, shown[0].text) << row.text;
            EXPECT_EQ(IDC_SAMPLE_COUNT, FocusId()) << row.text;
        } else {
            EXPECT_TRUE(ok) << row.text;
            EXPECT_TRUE(shown.empty()) << row.text;
        }
    }
    dlg.kind = K::Double;
    // 0.1 has no exact binary form, and printing 17 digits would show 0.10000000000000001; the
    // field must show the short form. The value is also below the 0.5 minimum, which does not stop
    // it from being shown.
    dlg.d = 0.1;
    dlg.UpdateData(FALSE);
    CString text;
    dlg.GetDlgItemText(IDC_SAMPLE_COUNT, text);
    EXPECT_STREQ("0.1", text);
    dlg.DestroyWindow();
}

}  // namespace

namespace {

// A top-level window that runs a script when its posted message arrives (inside whatever modal loop
// runs then).
class CScriptWnd : public CWnd {
public:
    std::function<void()> script;

protected:
    LRESULT OnRunScript(WPARAM, LPARAM)
    {
        auto s = std::move(script);
        // Unlike the sample dialog's handler, this one accepts the message when no script is set.
        if (s)
            s();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptWnd, CWnd)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
END_MESSAGE_MAP()

struct MessageBoxDialogTest : DialogTest {
    void SetUp() override
    {
        // The base comes first, because the frame and the message box dialog need its display.
        DialogTest::SetUp();
        AfxInstallMessageBoxDialog();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the main window pointer is cleared before the frame is
        // destroyed, and the display goes last.
        AfxRemoveMessageBoxDialog();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        DialogTest::TearDown();
    }
    // Shows a box while the script presses keys in it; answers the box's answer.
    int ShowWith(UINT type, const std::function<void()>& keys, CString* caption = nullptr)
    {
        // Runs inside the box's modal loop, where the box is the active window. Capturing by
        // reference works because AfxMessageBox returns only after the box has closed, so the
        // arguments are still alive.
        frame.script = [&] {
            CWnd* box = CWnd::GetActiveWindow();
            ASSERT_NE(nullptr, box);
            ASSERT_TRUE(box->IsKindOf(RUNTIME_CLASS(CMessageBoxDialog)));
            if (caption)
                box->GetWindowText(*caption);
            EXPECT_FALSE(frame.IsWindowEnabled());
            keys();
        };
        // Must be posted before AfxMessageBox, which blocks. The frame still receives it while
        // disabled, since disabling stops mouse and keyboard input, not posted messages.
        frame.PostMessage(WM_RUN_SCRIPT);
        return AfxMessageBox("Save the changes?", type);
    }
    CScriptWnd frame;
};

TEST_F(MessageBoxDialogTest, KeysChooseTheButtons)
{
    struct Row {
        UINT type;
        std::function<void(DialogTest&)> keys;
        int answer;
    };
    // MB_DEFBUTTON2 makes Enter answer with the second button, No. Two Tabs lead from Yes past No
    // to Cancel. In a box with just OK, Esc answers OK.
    const Row rows[] = {
        {MB_YESNOCANCEL, [](DialogTest& t) { t.Key(VK_RETURN); }, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, [](DialogTest& t) { t.Key(VK_RETURN); }, IDNO},
        {MB_YESNOCANCEL, [](DialogTest& t) { t.Key('N'); }, IDNO},
        {MB_YESNOCANCEL, [](DialogTest& t) { t.Key(VK_ESCAPE); }, IDCANCEL},
        {MB_YESNOCANCEL, [](DialogTest& t) { t.Key(VK_TAB); t.Key(VK_TAB); t.Key(VK_RETURN); }, IDCANCEL},
        {MB_OK, [](DialogTest& t) { t.Key(VK_ESCAPE); }, IDOK},
        // Esc in a Yes/No box does nothing; No then answers.
        {MB_YESNO | MB_ICONQUESTION, [](DialogTest& t) { t.Key(VK_ESCAPE); t.Key(VK_TAB); t.Key(VK_SPACE); }, IDNO},
        {MB_RETRYCANCEL, [](DialogTest& t) { t.Key('R'); }, IDRETRY},
    };
    for (const Row& row : rows) {
        CMessageBoxService::Instance().ClearShown();
        CString caption;
        int answer = ShowWith(row.type, [&] { row.keys(*this); }, &caption);
        EXPECT_EQ(row.answer, answer) << row.type;
        EXPECT_STREQ("Kantorel Player", caption);
        ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
        // Boxes answered through the dialog are still recorded by the service, along with the
        // answer.
        EXPECT_EQ(row.answer, CMessageBoxService::Instance().Shown()[0].answer);
        EXPECT_TRUE(frame.IsWindowEnabled());
    }
}

}  // namespace

}  // namespace dialog_test
