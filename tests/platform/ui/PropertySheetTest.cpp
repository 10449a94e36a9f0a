/*
 * Runs a real property sheet on a headless display and checks how it switches, validates, applies
 * and drops its pages. A test stores a script in the sheet and calls DoModal. Once the dialog is
 * initialised, a posted message starts the script inside the modal loop, where it injects clicks
 * and keys and ends by closing the sheet. The test then checks DoModal's result and the page
 * members, since the page windows are gone by then. The display and the message box service are
 * shared with the code under test, so the fixture sets them up before each test.
 */
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace property_sheet_test {

namespace {

constexpr UINT WM_RUN_SCRIPT = WM_USER + 50;

// The fixture page A: a name and a check box.
class CPageA : public CPropertyPage {
public:
    CPageA() : CPropertyPage(IDD_SAMPLE_PAGE_A) {}
    CString m_name = "first";
    int m_flag = 1;
    int exchanges = 0;  // UpdateData(TRUE) calls
    int applies = 0;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The same function also fills the controls from the members, so only the saving direction
        // is counted.
        if (pDX->m_bSaveAndValidate)
            ++exchanges;
        DDX_Text(pDX, IDC_PAGE_NAME, m_name);
        DDX_Check(pDX, IDC_PAGE_FLAG, m_flag);
    }
    BOOL OnApply() override
    {
        ++applies;
        return CPropertyPage::OnApply();
    }
};

// Page B: a number from 1 to 100, checked when the page is left.
class CPageB : public CPropertyPage {
public:
    CPageB() : CPropertyPage(IDD_SAMPLE_PAGE_B) {}
    int m_limit = 40;
    int exchanges = 0;
    int applies = 0;
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (pDX->m_bSaveAndValidate)
            ++exchanges;
        // The order matters: the range check looks at the value DDX_Text has just stored, so a
        // typed 500 is judged and not the number held before.
        DDX_Text(pDX, IDC_PAGE_LIMIT, m_limit);
        DDV_MinMaxInt(pDX, m_limit, 1, 100);
    }
    BOOL OnApply() override
    {
        ++applies;
        return CPropertyPage::OnApply();
    }
};

// A sheet that runs a script inside its modal loop.
class CTestSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    std::function<void(CTestSheet&)> script;
    BOOL OnInitDialog() override
    {
        BOOL result = CPropertySheet::OnInitDialog();
        // Posted and not called directly, so the script runs from the modal loop after
        // initialisation is complete and can pump messages or close the sheet. Without a script
        // nothing is posted, because calling an empty std::function throws.
        if (script)
            PostMessage(WM_RUN_SCRIPT);
        return result;
    }

protected:
    LRESULT OnRunScript(WPARAM, LPARAM)
    {
        // The script runs from a local, so the closure stays alive until it returns whatever
        // happens to the member meanwhile.
        auto s = std::move(script);
        s(*this);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestSheet, CPropertySheet)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
END_MESSAGE_MAP()

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no sheet is opened without its
        // dialog templates.
        ASSERT_TRUE(UseSourceResources());
        AfxSetDisplay(&display);
        // The service is a single instance for the whole process; boxes left from an earlier test
        // would spoil the counts taken from Shown().
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        // The order of adding fixes the indices used throughout: page a is 0 and page b is 1.
        sheet.AddPage(&a);
        sheet.AddPage(&b);
    }
    void TearDown() override
    {
        // Leftover messages are handled while the display is still installed. It is then
        // uninstalled before the fixture's display member is destroyed.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    void Key(UINT vk) { dialogtest::PressKey(display, vk); }
    // A click on the tab of page i.
    void ClickTab(CPropertySheet& s, int i)
    {
        CTabCtrl* tab = s.GetTabControl();
        CRect r;
        // The rectangle is in the tab control's client coordinates while the click is injected in
        // screen coordinates, hence the conversion. Pumping afterwards means the page switch, or
        // its refusal, is finished on return.
        tab->GetItemRect(i, &r);
        CPoint at = r.CenterPoint();
        tab->ClientToScreen(&at);
        display.InjectClick(at);
        AfxPumpPending();
    }
    void WithKey(UINT modifier, UINT vk) { dialogtest::PressKeyWith(display, modifier, vk); }
    static int FocusId()
    {
        HWND f = GetFocus();
        // With no focus the result is -100, which differs from the -1 that the key steps use for
        // "do not check".
        return f ? CWnd::FromHandle(f)->GetDlgCtrlID() : -100;
    }
    static CString Text(CWnd* page, int id)
    {
        CString s;
        page->GetDlgItemText(id, s);
        return s;
    }

    // Members are destroyed in reverse order, so the sheet goes before the pages it points to, and
    // the display and the application outlive them all.
    CWinApp app{"PropertySheetTest"};
    display::CHeadlessDisplay display;
    CPageA a;
    CPageB b;
    CTestSheet sheet{"Options"};
};

TEST_F(PropertySheetTest, SwitchingPagesKeepsTheirValuesAndOkExchangesThem)
{
    sheet.script = [this](CTestSheet& s) {
        EXPECT_EQ(CString("Options"), [&] { CString t; s.GetWindowText(t); return t; }());
        CTabCtrl* tab = s.GetTabControl();
        ASSERT_NE(nullptr, tab);
        ASSERT_EQ(2, tab->GetItemCount());
        char text[32] = {};
        TCITEM item;
        // The mask names the fields that count; the text is copied into the caller's buffer, up to
        // cchTextMax characters.
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        tab->GetItem(1, &item);
        EXPECT_STREQ("Limits", text);
        // Only the first page has a window, inside the tab's display area.
        EXPECT_EQ(&a, s.GetActivePage());
        ASSERT_NE(nullptr, a.m_hWnd);
        EXPECT_EQ(nullptr, b.m_hWnd);
        EXPECT_EQ(CString("first"), Text(&a, IDC_PAGE_NAME));
        CRect pageRect;
        a.GetWindowRect(&pageRect);
        CRect tabRect;
        tab->GetWindowRect(&tabRect);
        EXPECT_TRUE(tabRect.PtInRect(pageRect.TopLeft()));
        // At 6 pixels per average character, 160 horizontal units are 160 * 6 / 4 = 240 pixels.
        EXPECT_GE(pageRect.Width(), 240);  // 160 dialog units

        a.SetDlgItemText(IDC_PAGE_NAME, "edited");
        ClickTab(s, 1);
        EXPECT_EQ(1, s.GetActiveIndex());
        ASSERT_NE(nullptr, b.m_hWnd);
        EXPECT_FALSE(a.IsWindowVisible());
        EXPECT_TRUE(b.IsWindowVisible());
        EXPECT_EQ(CString("edited"), a.m_name);  // taken in when the page was left
        // Page b's window is created on this first visit and filled from m_limit.
        EXPECT_EQ(CString("40"), Text(&b, IDC_PAGE_LIMIT));
        b.SetDlgItemText(IDC_PAGE_LIMIT, "55");
        AfxPumpPending();
        EXPECT_TRUE(display.SaveScreenshot(std::string(KANTOREL_TEST_OUTPUT_DIR) + "/property_sheet.png"));

        ClickTab(s, 0);
        EXPECT_EQ(0, s.GetActiveIndex());
        EXPECT_EQ(CString("edited"), Text(&a, IDC_PAGE_NAME));
        // Leaving page b stored the 55, just as leaving page a stored "edited".
        EXPECT_EQ(55, b.m_limit);
        // The hidden page is changed directly; OK still takes it in.
        b.SetDlgItemText(IDC_PAGE_LIMIT, "60");
        a.CheckDlgButton(IDC_PAGE_FLAG, BST_UNCHECKED);
        s.PressButton(PSBTN_OK);
    };
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_EQ(CString("edited"), a.m_name);
    EXPECT_EQ(0, a.m_flag);
    EXPECT_EQ(60, b.m_limit);
    EXPECT_EQ(1, a.applies);
    EXPECT_EQ(1, b.applies);
    EXPECT_EQ(nullptr, a.m_hWnd);
    EXPECT_EQ(nullptr, b.m_hWnd);
    // 40, 55 and 60 all lie within 1 to 100, so no validation message appeared.
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

TEST_F(PropertySheetTest, APageThatRefusesToBeLeftStaysShown)
{
    // Choosing the start page before DoModal means page a is never shown and so never gets a
    // window.
    sheet.SetActivePage(1);
    sheet.script = [this](CTestSheet& s) {
        EXPECT_EQ(&b, s.GetActivePage());
        EXPECT_EQ(nullptr, a.m_hWnd);
        // 500 is above the limit of 100, so each attempt below to leave or close must fail.
        b.SetDlgItemText(IDC_PAGE_LIMIT, "500");
        struct Row {
            const char* what;
            std::function<void()> act;
        };
        const Row rows[] = {
            {"a click on the other tab", [&] { ClickTab(s, 0); }},
            {"SetActivePage", [&] { EXPECT_FALSE(s.SetActivePage(0)); }},
            {"OK", [&] { s.PressButton(PSBTN_OK); AfxPumpPending(); }},
        };
        for (const Row& row : rows) {
            // Cleared for every row, so the count of 1 below shows that each attempt reports the
            // error exactly once.
            CMessageBoxService::Instance().ClearShown();
            row.act();
            EXPECT_EQ(1, s.GetActiveIndex()) << row.what;
            // The tab control's own selection is checked too, because a click on a tab could move
            // it although the page stayed.
            EXPECT_EQ(1, s.GetTabControl()->GetCurSel()) << row.what;
            EXPECT_TRUE(b.IsWindowVisible()) << row.what;
            EXPECT_EQ(1u, CMessageBoxService::Instance().Shown().size()) << row.what;
        }
        EXPECT_EQ(nullptr, a.m_hWnd);
        b.SetDlgItemText(IDC_PAGE_LIMIT, "7");
        Key(VK_RETURN);  // Enter in the page's field is the sheet's OK
    };
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_EQ(7, b.m_limit);
    EXPECT_EQ(1, b.applies);
    // Page A never had a window: not exchanged, not applied, its values as they were.
    EXPECT_EQ(0, a.exchanges);
    EXPECT_EQ(0, a.applies);
    EXPECT_EQ(CString("first"), a.m_name);
    EXPECT_EQ(1, a.m_flag);
}

TEST_F(PropertySheetTest, CancelLeavesValuesAndApplyFollowsTheModifiedFlag)
{
    sheet.script = [this](CTestSheet& s) {
        CWnd* apply = s.GetDlgItem(static_cast<int>(ID_APPLY_NOW));
        ASSERT_NE(nullptr, apply);
        EXPECT_FALSE(apply->IsWindowEnabled());
        a.SetDlgItemText(IDC_PAGE_NAME, "applied");
        // Page a has no handler that reacts to edits, so the script sets the modified flag itself,
        // and that enables Apply.
        a.SetModified();
        EXPECT_TRUE(apply->IsWindowEnabled());
        s.PressButton(PSBTN_APPLYNOW);
        AfxPumpPending();
        EXPECT_EQ(CString("applied"), a.m_name);
        EXPECT_EQ(1, a.applies);
        EXPECT_FALSE(a.IsModified());
        EXPECT_FALSE(apply->IsWindowEnabled());
        // Relabelled buttons work as before.
        s.SetDlgItemText(IDOK, "Add");
        s.SetDlgItemText(IDCANCEL, "Done");
        // Typed after Apply and then cancelled, so m_name must still hold "applied" at the end.
        a.SetDlgItemText(IDC_PAGE_NAME, "dropped");
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(CString("applied"), a.m_name);

    // Without Apply, and a second run starts on the page last shown with the kept values.
    CTestSheet second("Again");
    // Set before DoModal, because the flag decides whether the Apply button is created at all.
    second.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    second.AddPage(&a);
    second.AddPage(&b);
    // The first run never opened page b, so its text comes from the untouched m_limit, 40.
    second.SetActivePage(1);
    second.script = [this](CTestSheet& s) {
        EXPECT_EQ(nullptr, s.GetDlgItem(static_cast<int>(ID_APPLY_NOW)));
        EXPECT_EQ(CString("40"), Text(&b, IDC_PAGE_LIMIT));
        // A resizable sheet: the caller's sizing border, and the sheet's parts stay reachable.
        s.ModifyStyle(0, WS_THICKFRAME);
        EXPECT_TRUE(s.GetStyle() & WS_THICKFRAME);
        s.PressButton(PSBTN_CANCEL);
    };
    EXPECT_EQ(IDCANCEL, second.DoModal());
    EXPECT_EQ(40, b.m_limit);
}

TEST_F(PropertySheetTest, KeysAndClicksReachThePagesAndTheSheet)
{
    sheet.script = [this](CTestSheet& s) {
        EXPECT_EQ(IDC_PAGE_NAME, FocusId());  // the focus starts in the page
        // A click on the page's check box reaches it, not the tab control under the page.
        CWnd* flag = a.GetDlgItem(IDC_PAGE_FLAG);
        CRect r;
        flag->GetWindowRect(&r);
        // Five pixels in from the left edge and halfway down hits the box itself. m_flag starts at
        // 1, so one click clears it.
        display.InjectClick(CPoint(r.left + 5, r.CenterPoint().y));
        AfxPumpPending();
        EXPECT_EQ(BST_UNCHECKED, a.IsDlgButtonChecked(IDC_PAGE_FLAG));
        EXPECT_EQ(IDC_PAGE_FLAG, FocusId());
        struct Step {
            const char* what;
            std::function<void()> act;
            // The expected control id, or -1 where only the active page is checked.
            int focus;
            int page;
        };
        // The steps build on each other: each starts from the focus and page the previous one
        // left. From OK, two Tabs pass Cancel and reach the name field; Apply is no stop, being
        // disabled. Going back, three Shift+Tabs from Cancel pass OK and the tab control and reach
        // the check box. The last three steps move the page from 0 to 1, back to 0 and to 1 again.
        const Step steps[] = {
            {"Tab past the page's last control", [this] { Key(VK_TAB); }, static_cast<int>(AFX_IDC_TAB_CONTROL), 0},
            {"Tab to OK", [this] { Key(VK_TAB); }, IDOK, 0},
            {"Tab wraps into the page's first control", [this] { Key(VK_TAB); Key(VK_TAB); }, IDC_PAGE_NAME, 0},
            {"Shift+Tab before it goes to Cancel", [this] { WithKey(VK_SHIFT, VK_TAB); }, IDCANCEL, 0},
            {"Shift+Tab back into the page's last control", [this] { WithKey(VK_SHIFT, VK_TAB); WithKey(VK_SHIFT, VK_TAB); WithKey(VK_SHIFT, VK_TAB); }, IDC_PAGE_FLAG, 0},
            {"Ctrl+Tab shows the next page", [this] { WithKey(VK_CONTROL, VK_TAB); }, -1, 1},
            {"Ctrl+Page Down wraps to the first", [this] { WithKey(VK_CONTROL, VK_NEXT); }, -1, 0},
            {"Ctrl+Page Up wraps to the last", [this] { WithKey(VK_CONTROL, VK_PRIOR); }, -1, 1},
        };
        for (const Step& step : steps) {
            step.act();
            if (step.focus != -1) {
                EXPECT_EQ(step.focus, FocusId()) << step.what;
            }
            EXPECT_EQ(step.page, s.GetActiveIndex()) << step.what;
        }
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
}

// A sheet that holds its pages: they go before the sheet's own destructor runs.
class COwningSheet : public CTestSheet {
public:
    COwningSheet() : CTestSheet("Owning")
    {
        // The page members are already constructed when the constructor body runs, so their
        // addresses can be handed over here. They are destroyed before the base sheet, so each
        // page has to take itself off the sheet's list.
        AddPage(&first);
        AddPage(&second);
    }
    CPageA first;
    CPageB second;
};

TEST_F(PropertySheetTest, PagesThatAreMembersOfTheirSheetLeaveItWhenDestroyed)
{
    auto owning = std::make_unique<COwningSheet>();
    owning->script = [](CTestSheet& s) {
        EXPECT_EQ(2, s.GetPageCount());
        s.PressButton(PSBTN_OK);
    };
    EXPECT_EQ(IDOK, owning->DoModal());
    owning.reset();  // under the address checker: no page is touched after it died

    // The same rule for a page deleted while its sheet lives on: the count goes from 2 to 3 and
    // back to 2.
    auto* loose = new CPageA;
    sheet.AddPage(loose);
    EXPECT_EQ(3, sheet.GetPageCount());
    delete loose;
    EXPECT_EQ(2, sheet.GetPageCount());
    EXPECT_EQ(-1, sheet.GetPageIndex(loose));
}

TEST_F(PropertySheetTest, MissingTemplatesAndEmptySheetsFailWithoutAWindow)
{
    CTestSheet empty("Empty");
    // With no pages DoModal gives -1 at once, so no script is needed to close it.
    EXPECT_EQ(-1, empty.DoModal());

    // A page whose template is missing is not shown; the sheet stays on the page it has.
    CPropertyPage missing(4242);
    sheet.AddPage(&missing);
    sheet.script = [&](CTestSheet& s) {
        // The page without a template still gets a tab, so both ways of choosing it can be tried:
        // by call and by click.
        EXPECT_EQ(3, s.GetTabControl()->GetItemCount());
        EXPECT_FALSE(s.SetActivePage(2));
        EXPECT_EQ(0, s.GetActiveIndex());
        ClickTab(s, 2);
        EXPECT_EQ(0, s.GetActiveIndex());
        EXPECT_EQ(0, s.GetTabControl()->GetCurSel());
        // Removing the page takes its tab away while the sheet is open and also clears the page's
        // link to the sheet, checked after DoModal.
        s.RemovePage(&missing);
        EXPECT_EQ(2, s.GetTabControl()->GetItemCount());
        s.PressButton(PSBTN_CANCEL);
    };
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(nullptr, missing.GetSheet());
}

}  // namespace

}  // namespace property_sheet_test
