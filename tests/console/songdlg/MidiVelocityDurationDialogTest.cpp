/*
 * Drives the velocity and duration percentages of a dialog in which each value has a scroll bar
 * and an edit field that must agree. One test sends scroll messages to a bar and reads the field;
 * the other types into the fields and reads the bar, the beeps and the selection. Both finish with
 * OK and check the members the dialog fills in.
 */
#include "SongDialogFixture.h"

#include "console/songdlg/MidiVelocityDurationDialog.h"

namespace {

using songdlgtest::SongDialogTest;
using VelocityDlg = CMidiVelocityDurationDialog;

class MidiVelocityDurationDialogTest : public SongDialogTest {
protected:
    // Sends what a scroll bar sends its parent: the code in the low word, the thumb position in
    // the high word and the bar's window in lParam, which tells the dialog's two bars apart.
    static void Scroll(CDialog& dlg, int bar, UINT code, UINT pos = 0)
    {
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(dlg.GetDlgItem(bar)->GetSafeHwnd()));
    }
    static CScrollBar* Bar(CDialog& dlg, int id) { return static_cast<CScrollBar*>(dlg.GetDlgItem(id)); }
    static void Range(CDialog& dlg, int id, int& low, int& high) { Bar(dlg, id)->GetScrollRange(&low, &high); }
};

TEST_F(MidiVelocityDurationDialogTest, TheBarsStepAndTheLeftEndShowsOne)
{
    // Each row starts from 100. A line step is 1 and a page step 10, the thumb codes take the
    // position sent, and the end of scrolling changes nothing. The bar reaches down to 0, yet its
    // left end gives 1, so a percentage of zero cannot be chosen.
    const struct {
        UINT code;
        UINT pos;
        int shown;
    } cases[] = {
        {SB_LINELEFT, 0, 99},   {SB_LINERIGHT, 0, 101},    {SB_PAGELEFT, 0, 90}, {SB_PAGERIGHT, 0, 110},
        {SB_THUMBTRACK, 37, 37}, {SB_THUMBPOSITION, 150, 150}, {SB_LEFT, 0, 1},     {SB_RIGHT, 0, 200},
        {SB_ENDSCROLL, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        VelocityDlg dlg(&frame);
        const INT_PTR result = Run(dlg, [&] {
            int low = -1, high = -1;
            Range(dlg, VelocityDlg::kVelocityBar, low, high);
            EXPECT_EQ(0, low);
            EXPECT_EQ(200, high);
            EXPECT_EQ(100, Bar(dlg, VelocityDlg::kDurationBar)->GetScrollPos());
            EXPECT_EQ(CString("100"), Text(dlg, VelocityDlg::kDuration));
            Scroll(dlg, VelocityDlg::kVelocityBar, c.code, c.pos);
            CString expected;
            expected.Format("%d", c.shown);
            EXPECT_EQ(expected, Text(dlg, VelocityDlg::kVelocity));
            EXPECT_EQ(c.shown, Bar(dlg, VelocityDlg::kVelocityBar)->GetScrollPos());
            // The other bar's percentage is left alone.
            EXPECT_EQ(CString("100"), Text(dlg, VelocityDlg::kDuration));
            Command(dlg, IDOK);
        });
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(static_cast<UINT>(c.shown), dlg.m_velocity);
        EXPECT_EQ(100u, dlg.m_duration);
    }
}

// A typed value past the bar widens it; a non-digit or a text of zeros is refused: the change is
// undone, the error beep sounds and the text is selected.
TEST_F(MidiVelocityDurationDialogTest, TypedPercentagesWidenTheBarAndWrongTextsAreRefused)
{
    VelocityDlg dlg(&frame);
    const INT_PTR result = Run(dlg, [&] {
        Screenshot("velocity-duration");
        dialogtest::ExpectNothingClipped(dlg);
        CEdit* duration = static_cast<CEdit*>(dlg.GetDlgItem(VelocityDlg::kDuration));
        duration->SetFocus();
        AfxPumpPending();
        int start = -1, end = -1;
        duration->GetSel(start, end);
        EXPECT_EQ(0, start);
        EXPECT_EQ(3, end) << "the focus selects the whole text";
        // The whole text is selected, so the first digit replaces "100" and the others are
        // appended to it.
        Keys("250");
        EXPECT_EQ(CString("250"), Text(dlg, VelocityDlg::kDuration));
        dlg.GetDlgItem(VelocityDlg::kVelocity)->SetFocus();
        AfxPumpPending();
        int low = -1, high = -1;
        Range(dlg, VelocityDlg::kDurationBar, low, high);
        EXPECT_EQ(0, low);
        EXPECT_EQ(250, high);
        EXPECT_EQ(250, Bar(dlg, VelocityDlg::kDurationBar)->GetScrollPos());

        // In the third row the 5 replaces the selected text and is kept; only the x is undone,
        // which leaves "5" rather than the "100" from before.
        const struct {
            const char* keys;
            const char* left;
        } refused[] = {{"a", "100"}, {"0", "100"}, {"5x", "5"}};
        for (const auto& r : refused) {
            SCOPED_TRACE(r.keys);
            AfxClearBeeps();
            // After the first row the field has the focus already, so the text and the full
            // selection are set explicitly instead of relying on the focus change.
            dlg.GetDlgItem(VelocityDlg::kVelocity)->SetFocus();
            AfxPumpPending();
            dlg.SetDlgItemText(VelocityDlg::kVelocity, "100");
            dlg.SendDlgItemMessage(VelocityDlg::kVelocity, EM_SETSEL, 0, -1);
            Keys(r.keys);
            EXPECT_EQ(CString(r.left), Text(dlg, VelocityDlg::kVelocity));
            EXPECT_EQ(1u, AfxGetBeeps().size());
            int from = -1, to = -1;
            static_cast<CEdit*>(dlg.GetDlgItem(VelocityDlg::kVelocity))->GetSel(from, to);
            EXPECT_EQ(0, from);
            EXPECT_EQ(CString(r.left).GetLength(), to);
        }
        dlg.SetDlgItemText(VelocityDlg::kVelocity, "50");
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(50u, dlg.m_velocity);
    EXPECT_EQ(250u, dlg.m_duration);
}

}  // namespace
