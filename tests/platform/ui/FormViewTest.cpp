/*
 * Tests form views built from dialog templates, and where template-built dialogs appear, against a
 * headless display that lets focus, fonts and window rectangles be read back. The fixture installs
 * the display and a visible owner window before a test and takes them away afterwards in the
 * opposite order. Forms are children of that owner, and injected keys take effect when pending
 * messages are pumped. CSampleForm supplies the exchange through which UpdateData moves values
 * between controls and members.
 */
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/FormView.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A form over the fixture dialog template with two of its fields exchanged.
class CSampleForm : public CFormView {
public:
    CSampleForm() : CFormView(IDD_SAMPLE) {}
    explicit CSampleForm(UINT id) : CFormView(id) {}

    int m_count = 5;
    int m_loop = 1;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_SAMPLE_COUNT, m_count);
        // The check receives no control id, so the field to focus after a failure has to come from
        // the exchange just before it. Keep it directly behind its DDX_Text; after DDX_Check it
        // would point at the check box.
        DDV_MinMaxInt(pDX, m_count, 1, 20);
        DDX_Check(pDX, IDC_SAMPLE_LOOP, m_loop);
    }
};

class FormViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(UseSourceResources());
        AfxSetDisplay(&display);
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(200, 150, 700, 550),
                                   nullptr, 0));
        AfxPumpPending();
    }
    void TearDown() override
    {
        // The owner goes and its messages are drained while the display is still installed; the
        // pointer is cleared before the display member is destroyed.
        owner.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    void Key(UINT vk)
    {
        // The pump handles the press and the release, so a test can check focus or button state as
        // soon as this returns.
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    // A form view in the owner's client area (the view deletes itself with its window).
    CSampleForm* MakeForm()
    {
        auto* form = new CSampleForm();
        // When Create fails there is no window whose end would delete the form, so it is freed
        // here. On success the caller ends it with DestroyWindow and must not delete it.
        if (!form->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 400, 300), &owner, 1)) {
            delete form;
            return nullptr;
        }
        return form;
    }
    static int FocusId()
    {
        HWND f = GetFocus();
        return f ? CWnd::FromHandle(f)->GetDlgCtrlID() : -100;
    }

    CWinApp app{"FormViewTest"};
    display::CHeadlessDisplay display;
    CWnd owner;
};

TEST_F(FormViewTest, HoldsTheTemplatesControlsAndExchangesTheirValues)
{
    CSampleForm* form = MakeForm();
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(CSize(279, 159), form->GetTotalSize());
    // Placed as a dialog places them, in template (tab) order, each with the template's font.
    CWnd* edit = form->GetDlgItem(IDC_SAMPLE_COUNT);
    ASSERT_NE(nullptr, edit);
    CRect r;
    edit->GetWindowRect(&r);
    form->ScreenToClient(&r);
    EXPECT_EQ(CRect(105, 11, 165, 31), r);
    CFont* font = AfxGetDialogFont("MS Shell Dlg", 8);
    for (CWnd* c = form->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
        EXPECT_EQ(font, c->GetFont()) << c->GetDlgCtrlID();
    EXPECT_EQ(IDC_SAMPLE_COUNT, form->GetNextDlgTabItem(nullptr)->GetDlgCtrlID());

    form->OnInitialUpdate();
    CString text;
    form->GetDlgItemText(IDC_SAMPLE_COUNT, text);
    EXPECT_EQ(CString("5"), text);
    EXPECT_EQ(BST_CHECKED, form->IsDlgButtonChecked(IDC_SAMPLE_LOOP));

    // The dialog keyboard works inside the form.
    form->SetFocus();
    EXPECT_EQ(IDC_SAMPLE_COUNT, FocusId());
    Key(VK_TAB);
    EXPECT_EQ(IDC_SAMPLE_LOOP, FocusId());
    Key(VK_SPACE);
    EXPECT_EQ(0u, form->IsDlgButtonChecked(IDC_SAMPLE_LOOP));

    form->SetDlgItemText(IDC_SAMPLE_COUNT, "12");
    // 12 lies within 1 to 20, so the exchange succeeds; m_loop falls to 0 because Space cleared
    // the box above.
    EXPECT_TRUE(form->UpdateData(TRUE));
    EXPECT_EQ(12, form->m_count);
    EXPECT_EQ(0, form->m_loop);

    // A failed check shows the message and puts the focus on the field.
    form->SetDlgItemText(IDC_SAMPLE_COUNT, "25");
    // 25 exceeds the limit of 20. Focus was still on the check box, so finding it on the count
    // field shows that the failure moved it; SetUp emptied the message list, so the one counted
    // comes from here.
    EXPECT_FALSE(form->UpdateData(TRUE));
    EXPECT_EQ(1u, CMessageBoxService::Instance().Shown().size());
    EXPECT_EQ(IDC_SAMPLE_COUNT, FocusId());
    form->DestroyWindow();
}

TEST_F(FormViewTest, AMissingTemplateMakesNoWindow)
{
    auto* form = new CSampleForm(4242);
    // Create fails without leaving a child in the owner, and the form object still belongs to the
    // test.
    EXPECT_FALSE(form->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &owner, 1));
    EXPECT_EQ(nullptr, form->m_hWnd);
    EXPECT_EQ(nullptr, owner.GetWindow(GW_CHILD));
    delete form;
}

TEST_F(FormViewTest, DialogFontsAreSharedByFaceAndSizeAndUsedByTheControlsDrawing)
{
    CFont* shell = AfxGetDialogFont("MS Shell Dlg", 8);
    EXPECT_EQ(shell, AfxGetDialogFont("ms shell dlg", 8));
    EXPECT_NE(shell, AfxGetDialogFont("MS Shell Dlg", 10));
    LOGFONT lf{};
    shell->GetLogFont(&lf);
    // 8 * 96 / 72 is 10.67, rounded to 11; the minus sign marks a character height rather than a
    // cell height.
    EXPECT_EQ(-11, lf.lfHeight);  // 8 points at 96 dpi

    CSampleForm* form = MakeForm();
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(shell, form->GetFont());
    {
        // A control's DCs start with its font; a plain window's keep the system font.
        CClientDC controlDc(form->GetDlgItem(IDC_SAMPLE_LOOP));
        EXPECT_EQ(shell, controlDc.GetCurrentFont());
        // The form reports the shared font through GetFont, as checked above, yet its DC does not
        // start with it.
        CClientDC formDc(form);
        EXPECT_NE(shell, formDc.GetCurrentFont());
    }
    CFont* big = AfxGetDialogFont("MS Shell Dlg", 12);
    form->GetDlgItem(IDC_SAMPLE_LOOP)->SetFont(big);
    CClientDC controlDc(form->GetDlgItem(IDC_SAMPLE_LOOP));
    EXPECT_EQ(big, controlDc.GetCurrentFont());
    form->DestroyWindow();
}

// Where a top-level dialog appears: centred with DS_CENTER, else at its template position from the
// owner's client origin (the work area's without an owner), always on the screen.
TEST_F(FormViewTest, DialogsSitAtTheirTemplatePositionUnlessCentred)
{
    CRect work;
    SystemParametersInfoWorkArea(&work);
    CRect ownerRect;
    owner.GetWindowRect(&ownerRect);
    CPoint ownerClient(0, 0);
    owner.ClientToScreen(&ownerClient);
    struct Row {
        const char* what;
        DWORD style;
        CPoint templatePos;  // dialog units
        bool withOwner;
        // The expected corner can depend on the dialog's outer size, known once the window exists,
        // so it is computed from the measured rectangle.
        std::function<CPoint(const CRect& dialog)> expected;
    };
    // Uncentred, (10, 20) dialog units become (15, 33) pixels: 10 * 6 / 4 = 15 and 20 * 13 / 8 =
    // 32.5, rounded up, consistent with base units of 6 by 13. On that scale (2000, 2000) is
    // (3000, 3250) from the owner, past the work area, so the dialog is pushed back until its
    // right and bottom edges touch the area's.
    const Row rows[] = {
        {"centred over the owner", DS_CENTER, CPoint(10, 20), true,
         [&](const CRect& d) {
             return CPoint(ownerRect.left + (ownerRect.Width() - d.Width()) / 2,
                           ownerRect.top + (ownerRect.Height() - d.Height()) / 2);
         }},
        {"centred on the work area", DS_CENTER, CPoint(10, 20), false,
         [&](const CRect& d) {
             return CPoint(work.left + (work.Width() - d.Width()) / 2, work.top + (work.Height() - d.Height()) / 2);
         }},
        {"template position from the owner's client area", 0, CPoint(10, 20), true,
         [&](const CRect&) { return ownerClient + CPoint(15, 33); }},
        {"template position on the work area", 0, CPoint(10, 20), false,
         [&](const CRect&) { return work.TopLeft() + CPoint(15, 33); }},
        {"kept on the screen", 0, CPoint(2000, 2000), true,
         [&](const CRect& d) { return CPoint(work.right - d.Width(), work.bottom - d.Height()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CDialogTemplate t;
        t.caption = "Placed";
        t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | row.style;
        t.rect = CRect(row.templatePos, CSize(100, 50));
        CDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(t, row.withOwner ? &owner : nullptr));
        CRect d;
        dlg.GetWindowRect(&d);
        EXPECT_EQ(row.expected(d), d.TopLeft());
        dlg.DestroyWindow();
    }
}

}  // namespace
