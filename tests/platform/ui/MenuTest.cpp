#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui
constexpr UINT kNew = 57600;
constexpr UINT kOpen = 57601;
constexpr UINT kSave = 57603;
constexpr UINT kRecent = 57616;
constexpr UINT kExit = 57665;

TEST(MenuEdits, LoadedMenuKeepsItsItemsAndStates)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE_MENU));
    ASSERT_EQ(2, menu.GetMenuItemCount());
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0xFFFFFFFFu, menu.GetMenuItemID(0));
    EXPECT_EQ(kNew, file->GetMenuItemID(0));
    EXPECT_EQ(0u, file->GetMenuItemID(3));  // separator
    EXPECT_NE(0u, menu.GetMenuState(kSave, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0u, menu.GetMenuState(kRecent, MF_BYCOMMAND) & MF_GRAYED);  // inside a nested popup
    CString text;
    file->GetMenuString(kOpen, text, MF_BYCOMMAND);
    EXPECT_EQ(CString("&Open...\tCtrl+O"), text);
    EXPECT_EQ('o', AfxMenuMnemonic(text));
}

TEST(MenuEdits, EditsByCommandAndByPosition)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE_MENU));
    CMenu* file = menu.GetSubMenu(0);
    struct Row {
        const char* name;
        bool (*edit)(CMenu& m, CMenu& f);
        bool (*check)(CMenu& m, CMenu& f);
    };
    const Row rows[] = {
        {"check by command", [](CMenu& m, CMenu&) { return m.CheckMenuItem(kOpen, MF_BYCOMMAND | MF_CHECKED) == MF_UNCHECKED; },
         [](CMenu& m, CMenu&) { return (m.GetMenuState(kOpen, MF_BYCOMMAND) & MF_CHECKED) != 0; }},
        {"enable a grayed item", [](CMenu& m, CMenu&) { return m.EnableMenuItem(kSave, MF_BYCOMMAND | MF_ENABLED) == MF_GRAYED; },
         [](CMenu& m, CMenu&) { return (m.GetMenuState(kSave, MF_BYCOMMAND) & MF_GRAYED) == 0; }},
        {"insert before a command", [](CMenu&, CMenu& f) { return f.InsertMenu(kOpen, MF_BYCOMMAND, 40001, "&Import") != FALSE; },
         [](CMenu&, CMenu& f) { return f.GetMenuItemID(1) == 40001 && f.GetMenuItemID(2) == kOpen; }},
        {"insert past the end appends", [](CMenu&, CMenu& f) { return f.InsertMenu(999, MF_BYPOSITION, 40002, "&Last") != FALSE; },
         [](CMenu&, CMenu& f) { return f.GetMenuItemID(f.GetMenuItemCount() - 1) == 40002; }},
        {"modify text", [](CMenu& m, CMenu&) { return m.ModifyMenu(kExit, MF_BYCOMMAND, kExit, "&Quit") != FALSE; },
         [](CMenu& m, CMenu&) { CString t; m.GetMenuString(kExit, t, MF_BYCOMMAND); return t == "&Quit"; }},
        {"delete by command", [](CMenu& m, CMenu&) { return m.DeleteMenu(kNew, MF_BYCOMMAND) != FALSE; },
         [](CMenu& m, CMenu&) { return m.GetMenuState(kNew, MF_BYCOMMAND) == kMenuNotFound; }},
        {"a missing item fails", [](CMenu& m, CMenu&) { return m.CheckMenuItem(12345, MF_BYCOMMAND) == kMenuNotFound; },
         [](CMenu& m, CMenu&) { return !m.DeleteMenu(99, MF_BYPOSITION) && m.GetMenuItemID(-1) == 0 && !m.GetSubMenu(7); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.edit(menu, *file));
        EXPECT_TRUE(row.check(menu, *file));
    }
}

TEST(MenuEdits, DeletingAPopupDestroysItAndItsSubmenus)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE_MENU));
    HMENU file = menu.GetSubMenu(0)->m_hMenu;
    HMENU recent = menu.GetSubMenu(0)->GetSubMenu(4)->m_hMenu;
    ASSERT_TRUE(IsMenu(recent));
    ASSERT_TRUE(menu.DeleteMenu(0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_FALSE(IsMenu(recent));
    EXPECT_EQ(nullptr, CMenu::FromHandle(file));
    HMENU whole = menu.m_hMenu;
    menu.DestroyMenu();
    EXPECT_FALSE(IsMenu(whole));
}

class TrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        AfxPumpPending();
    }
    void TearDown() override
    {
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    display::CHeadlessDisplay display;
};

TEST_F(TrackTest, TrackPopupMenuByKeysReturnsTheChosenCommand)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 400, 300), nullptr, 0));
    AfxPumpPending();
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 100, "&One");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING | MF_GRAYED, 101, "&Two");
    popup.AppendMenu(MF_STRING, 102, "T&hree");
    struct Row {
        const char* name;
        std::vector<UINT> keys;
        UINT expected;
    };
    const Row rows[] = {
        {"down twice skips the separator", {VK_DOWN, VK_DOWN, VK_RETURN}, 0},  // onto the grayed item: nothing
        {"up from nothing wraps to the last", {VK_UP, VK_RETURN}, 102},
        {"mnemonic", {'H'}, 102},
        {"escape", {VK_ESCAPE}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (UINT vk : row.keys) {
            display.InjectKey(vk, true);
            display.InjectKey(vk, false);
        }
        auto chosen = static_cast<UINT>(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, &owner));
        EXPECT_EQ(row.expected, chosen);
        EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    }
    owner.DestroyWindow();
}

}  // namespace
