// A dialog holding each control of the kit, made from a template whose combo box, scroll bar and
// button the kit takes over, with the combo box's pop-up open: written as a screenshot into the
// build tree and probed.
#include "console/VZComboBox.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/Dialog.h"
#include "tests/console/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kitdialogtest {

constexpr int kComboId = 80;
constexpr int kBarId = 81;
constexpr int kButtonId = 82;

CControlTemplate Control(ControlClass kind, const char* className, int id, CRect rect, DWORD style)
{
    CControlTemplate c;
    c.kind = kind;
    c.className = className;
    c.id = id;
    c.rect = rect;
    c.style = WS_CHILD | WS_VISIBLE | style;
    return c;
}

class KitDialogTest : public consoletest::ConsoleFixture {};

TEST_F(KitDialogTest, EveryControlWithThePopUpOpen)
{
    CDialogTemplate t;
    t.caption = "Console controls";
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, 220, 130);
    t.controls.push_back(Control(ControlClass::ComboBox, "combobox", kComboId, CRect(10, 60, 110, 72), CBS_DROPDOWNLIST | WS_TABSTOP));
    t.controls.push_back(Control(ControlClass::ScrollBar, "scrollbar", kBarId, CRect(10, 10, 97, 21), 0));
    t.controls.push_back(Control(ControlClass::Button, "button", kButtonId, CRect(10, 30, 30, 46), BS_PUSHBUTTON));
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t, &parent));
    dlg.MoveWindow(200, 200, 440, 300);

    CVZComboBox box;
    ASSERT_TRUE(box.ReplaceDlgItem(kComboId, &dlg));
    for (int i = 1; i <= 49; ++i)
        box.AddString(("Channel " + std::to_string(i)).c_str());
    box.SetCurSel(19);

    CScrollBar placeholder;
    ASSERT_TRUE(placeholder.SubclassDlgItem(kBarId, &dlg));
    CVZScrollBar bar;
    ASSERT_TRUE(bar.Attach(&placeholder));
    bar.MoveWindow(15, 15, 130, 16);
    ASSERT_TRUE(bar.SetBitmaps(761, 763, 0, 0, 130, 16, 762, 764));
    bar.SetRange(0, 100);
    bar.SetPos(40);

    CVZButton play;
    ASSERT_TRUE(play.SubclassButton(kButtonId, &dlg));
    play.MoveWindow(200, 45, 29, 24);
    ASSERT_TRUE(play.SetBitmaps(653, 652));
    play.SetMaskMode(false);
    CVZCheckBox check;
    ASSERT_TRUE(check.Create("", WS_CHILD | WS_VISIBLE, CRect(240, 50, 252, 62), &dlg, 83));
    ASSERT_TRUE(check.SetBitmaps(20815, 20814));
    check.SetMaskBitmap(20813);
    check.SetChecked(TRUE);
    CVZComboButton unroll;
    ASSERT_TRUE(unroll.Create("", WS_CHILD | WS_VISIBLE, CRect(270, 49, 284, 63), &dlg, 84));
    ASSERT_TRUE(unroll.SetBitmaps(148, 150));
    unroll.SetMaskBitmap(149);
    CChanBox number;
    ASSERT_TRUE(number.Create(3, RGB(40, 90, 170), CRect(300, 45, 330, 69), &dlg, 85));

    dlg.ShowWindow(SW_SHOW);
    AfxPumpPending();
    box.ShowPopUp();
    AfxPumpPending();
    ASSERT_TRUE(box.GetPopUp()->IsOpen());

    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/console";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(display.SaveScreenshot(dir + "/kit_dialog.png"));

    // The screen shows the bar's thumb and the number box's fill where they are.
    CBitmap screen;
    display.ComposeScreen(&screen);
    CRect thumb = bar.GetThumbRect();
    bar.ClientToScreen(&thumb);
    CBitmap* thumbImage = CVZResourceCache::Instance().GetBitmap(763);
    ASSERT_NE(thumbImage, nullptr);
    EXPECT_EQ(screen.GetPixel(thumb.left + 9, thumb.top + 5) & 0xFFFFFF, thumbImage->GetPixel(9, 5) & 0xFFFFFF);
    CRect n;
    number.GetWindowRect(&n);
    EXPECT_EQ(screen.GetPixel(n.left + 1, n.top + 1) & 0xFFFFFF, RGB(40, 90, 170));
    // The pop-up lies over the dialog, the 20th entry over the box.
    CRect pop;
    box.GetPopUp()->GetWindowRect(&pop);
    CRect b;
    box.GetWindowRect(&b);
    EXPECT_LT(pop.top, b.top);
    EXPECT_GT(pop.bottom, b.bottom);

    // Escape closes the pop-up and leaves the dialog alone.
    display.InjectKey(VK_ESCAPE, true);
    display.InjectKey(VK_ESCAPE, false);
    AfxPumpPending();
    EXPECT_FALSE(box.GetPopUp()->IsOpen());
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(box.GetCurSel(), 19);

    box.DestroyWindow();
    bar.DestroyWindow();
    dlg.DestroyWindow();
}

}  // namespace kitdialogtest
