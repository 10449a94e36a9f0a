/*
 * Checks the splash window's picture, position and three-second life on a clock moved by hand, and
 * the printer dialog's sorted list and returned name. The splash is modeless, so its tests
 * alternate clock.Advance, which makes the timer due, with AfxPumpPending, which lets the window
 * handle it. The printer dialog blocks in DoModal and is driven by scripts given to WhenUp
 * beforehand.
 */
#include "DialogsFixture.h"

#include "app/dialogs/SelectPdfPrinterDlg.h"
#include "app/dialogs/Splash.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"

namespace {

using shelltest::DialogsTest;

// Counts passes through OnOK, which both the timer and Close lead to. A timer that kept running
// after the window closed would show up as a second pass.
class CCountingSplash : public CSplash {
public:
    int oks = 0;

protected:
    void OnOK() override
    {
        ++oks;
        CSplash::OnOK();
    }
};

class ShellSplashTest : public DialogsTest {};

TEST_F(ShellSplashTest, ShowsThePictureAtTheCornerAndClosesAfterThreeSeconds)
{
    CCountingSplash splash;
    ASSERT_TRUE(splash.Create(288));
    AfxPumpPending();
    CRect r;
    splash.GetWindowRect(&r);
    EXPECT_EQ(CRect(0, 0, 454, 548), r);
    EXPECT_TRUE(splash.IsWindowVisible());
    CWnd* picture = splash.GetDlgItem(1000);
    ASSERT_NE(nullptr, picture);
    auto* bitmap = reinterpret_cast<CBitmap*>(picture->SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(CSize(454, 548), bitmap->GetSize());
    Screenshot("splash");

    // One millisecond short of the limit the window must still be there; the single millisecond
    // added next makes it 3000.
    clock.Advance(2999);
    AfxPumpPending();
    EXPECT_TRUE(splash.IsWindowVisible());
    clock.Advance(1);
    AfxPumpPending();
    EXPECT_FALSE(splash.IsWindowVisible());
    EXPECT_EQ(1, splash.oks);
    clock.Advance(6000);
    AfxPumpPending();
    EXPECT_EQ(1, splash.oks);  // the timer stopped with it
    splash.DestroyWindow();
}

TEST_F(ShellSplashTest, ClosingEarlierStopsTheTimer)
{
    CCountingSplash splash;
    ASSERT_TRUE(splash.Create(288));
    AfxPumpPending();
    clock.Advance(1000);
    AfxPumpPending();
    splash.Close();
    EXPECT_FALSE(splash.IsWindowVisible());
    // 1000 + 5000 ms is well past the 3000 ms limit, so a timer left running would have raised the
    // count to 2.
    clock.Advance(5000);
    AfxPumpPending();
    EXPECT_EQ(1, splash.oks);
    splash.DestroyWindow();
}

class ShellPdfPrinterTest : public DialogsTest {};

TEST_F(ShellPdfPrinterTest, ListsThePrintersSortedAndReturnsTheChoice)
{
    DWORD needed = 0, count = 0;
    // The usual pair of calls: the first has no buffer and only reports the size needed, the
    // second fills a buffer of that size and sets the count compared with the list below.
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
    ASSERT_GE(count, 1u);

    CSelectPDFPrinterDlg dlg(&frame);
    // The name given before DoModal decides which entry is selected at the start; after OK the
    // same member holds the choice.
    dlg.m_strPrinterName = AfxGetPdfPrinterName();
    WhenUp([&] {
        CComboBox* list = &dlg.m_printerList;
        ASSERT_NE(nullptr, list->GetSafeHwnd());
        ASSERT_EQ(static_cast<int>(count), list->GetCount());
        for (int i = 1; i < list->GetCount(); ++i) {
            CString a, b;
            list->GetLBText(i - 1, a);
            list->GetLBText(i, b);
            // Neighbours are compared without regard to case, and equal names are allowed.
            EXPECT_LE(a.CompareNoCase(b), 0);
        }
        CString selected;
        list->GetLBText(list->GetCurSel(), selected);
        EXPECT_EQ(AfxGetPdfPrinterName(), selected);
        Click(dlg.GetDlgItem(IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(AfxGetPdfPrinterName(), dlg.m_strPrinterName);

    // Cancel leaves the name given.
    CSelectPDFPrinterDlg cancelled(&frame);
    cancelled.m_strPrinterName = "Some printer";
    WhenUp([&] { Key(VK_ESCAPE); });
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_EQ(CString("Some printer"), cancelled.m_strPrinterName);
}

}  // namespace
