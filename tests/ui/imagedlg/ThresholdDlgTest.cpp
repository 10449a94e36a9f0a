// The "Thresholding" dialog: its percentage text, its hidden controls and what each way out answers.
#include "ui/imagedlg/ThresholdDlg.h"

#include "platform/ui/CommonControls.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

namespace {

// Moves the slider of the threshold dialog and checks the percentage text, the level handed back
// and which controls are visible. Scripts queued with WhenUp run while DoModal or
// ShowThresholdDialog is waiting, and the button they click decides the answer. Slide imitates the
// user for these scripts by setting the thumb and then sending the scroll message.
class ThresholdDlgTest : public dialogtest::DialogFixture {
protected:
    ThresholdDlgTest() : DialogFixture({"ThresholdDlgTest", CRect(0, 0, 800, 600), false, "ui-imagedlg"}) {}

    static CString Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    static void Slide(CDialog& dlg, int position, UINT code)
    {
        CWnd* slider = dlg.GetDlgItem(CThresholdDlg::kLevelSlider);
        // TBM_SETPOS moves the thumb without notifying the parent, so WM_HSCROLL is sent
        // separately.
        slider->SendMessage(TBM_SETPOS, TRUE, position);
        // TB_ENDTRACK carries position 0, so the dialog must read the slider itself: the 128 move
        // below expects 50%, not 0%.
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, code == TB_ENDTRACK ? 0 : position),
                        reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
    }
};

TEST_F(ThresholdDlgTest, PercentFollowsTheSlider)
{
    CThresholdDlg dlg;
    dlg.m_nLevel = 128;
    WhenUp([&] {
        EXPECT_STREQ("50%", Text(dlg, CThresholdDlg::kPercent));
        CWnd* slider = dlg.GetDlgItem(CThresholdDlg::kLevelSlider);
        EXPECT_EQ(0, slider->SendMessage(TBM_GETRANGEMIN));
        EXPECT_EQ(255, slider->SendMessage(TBM_GETRANGEMAX));
        EXPECT_TRUE(dlg.GetDlgItem(CThresholdDlg::kApplyToAll)->IsWindowVisible());
        // The percentage is level / 255, rounded: 128 gives 50.2 and 64 gives 25.1. The last move
        // also sets the level expected after OK.
        const struct {
            int level;
            UINT code;
            const char* text;
        } moves[] = {{0, TB_THUMBTRACK, "0%"}, {255, TB_THUMBPOSITION, "100%"}, {128, TB_ENDTRACK, "50%"}, {64, TB_LINEDOWN, "25%"}};
        for (const auto& m : moves) {
            Slide(dlg, m.level, m.code);
            EXPECT_STREQ(m.text, Text(dlg, CThresholdDlg::kPercent)) << m.level;
        }
        Screenshot("threshold");
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(64, dlg.m_nLevel);
    EXPECT_EQ(1, dlg.m_bApplyToAll);
}

TEST_F(ThresholdDlgTest, ShowThresholdDialogAnswers)
{
    // Only OK hands back the moved slider's 200; Cancel and Preview return the 90 passed in.
    const struct {
        int end;  // the button pressed
        int answer;
    } cases[] = {{IDOK, 200}, {IDCANCEL, 90}, {CThresholdDlg::kPreview, 90}};
    for (const auto& c : cases) {
        WhenUp([&] {
            // ShowThresholdDialog creates the dialog itself, so the script can reach it only as
            // the active window.
            auto* d = dynamic_cast<CThresholdDlg*>(CWnd::GetActiveWindow());
            if (!d) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            EXPECT_FALSE(d->GetDlgItem(CThresholdDlg::kApplyToAll)->IsWindowVisible());
            EXPECT_TRUE(d->GetDlgItem(CThresholdDlg::kExplanation)->IsWindowVisible());
            Slide(*d, 200, TB_THUMBPOSITION);
            Click(d->GetDlgItem(c.end));
        });
        EXPECT_EQ(c.answer, ShowThresholdDialog(90)) << c.end;
    }
}

TEST_F(ThresholdDlgTest, PreviewRemembersThePlaceAndHidesWhatIsOff)
{
    CThresholdDlg dlg;
    dlg.m_bShowExplanation = false;
    WhenUp([&] {
        EXPECT_FALSE(dlg.GetDlgItem(CThresholdDlg::kExplanation)->IsWindowVisible());
        Click(dlg.GetDlgItem(CThresholdDlg::kPreview));
    });
    EXPECT_EQ(CThresholdDlg::kPreview, dlg.DoModal());
    EXPECT_NE(dlg.m_rcWindow.left, dlg.m_rcWindow.right);
    const CRect remembered = dlg.m_rcWindow;
    CThresholdDlg again;
    // The shift by 30 and 20 makes sure that a dialog opening at its usual place fails the check.
    again.m_rcWindow = CRect(remembered.left + 30, remembered.top + 20, remembered.right + 30, remembered.bottom + 20);
    WhenUp([&] {
        CRect r;
        again.GetWindowRect(&r);
        EXPECT_EQ(remembered.left + 30, r.left);
        EXPECT_EQ(remembered.top + 20, r.top);
        Click(again.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, again.DoModal());
}

} // namespace
