/*
 * Checks menus in two groups: loading, editing and destroying them through handles, and tracking
 * them on screen with injected keys. The editing tests work on a sample menu resource or on bare
 * popups and need no window. The tracking tests share a fixture that installs a headless display;
 * they queue keys first, because a tracked menu runs its own loop and reads them from there. Owner
 * windows record what the menu sends them, such as measure and draw requests or system commands.
 */
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace menu_test {

namespace {

constexpr UINT IDR_SAMPLE_MENU = 9100;  // res/ui/samples.ui
// Command ids expected in the sample menu; they have to agree with the resource.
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
    // An entry that opens a popup has no command of its own and reports -1, seen here as an
    // unsigned value.
    EXPECT_EQ(0xFFFFFFFFu, menu.GetMenuItemID(0));
    EXPECT_EQ(kNew, file->GetMenuItemID(0));
    EXPECT_EQ(0u, file->GetMenuItemID(3));  // separator
    // Asked of the menu bar although the item sits in its first popup: a lookup by command also
    // searches the submenus.
    EXPECT_NE(0u, menu.GetMenuState(kSave, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0u, menu.GetMenuState(kRecent, MF_BYCOMMAND) & MF_GRAYED);  // inside a nested popup
    CString text;
    file->GetMenuString(kOpen, text, MF_BYCOMMAND);
    EXPECT_EQ(CString("&Open...\tCtrl+O"), text);
    // The mnemonic is the letter after the ampersand, in lower case: "&Open..." gives 'o'.
    EXPECT_EQ('o', AfxMenuMnemonic(text));
}

TEST(MenuEdits, EditsByCommandAndByPosition)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE_MENU));
    CMenu* file = menu.GetSubMenu(0);
    // edit makes the change and tells whether the call returned what it should; check then looks
    // at the menu itself.
    struct Row {
        const char* name;
        bool (*edit)(CMenu& m, CMenu& f);
        bool (*check)(CMenu& m, CMenu& f);
    };
    // The rows run in this order on one menu, so their changes add up. Inserting 40001 before
    // kOpen puts it at position 1 because kNew is still at 0; kNew is deleted only later.
    // CheckMenuItem and EnableMenuItem return the state before the change, hence MF_UNCHECKED and
    // MF_GRAYED for calls that set the opposite.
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
        // file stays usable through all rows because none of them deletes the popup it stands for.
        EXPECT_TRUE(row.edit(menu, *file));
        EXPECT_TRUE(row.check(menu, *file));
    }
}

TEST(MenuEdits, DeletingAPopupDestroysItAndItsSubmenus)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SAMPLE_MENU));
    // Plain handles are kept, since the CMenu objects reached through GetSubMenu must not be used
    // once their menus are gone.
    HMENU file = menu.GetSubMenu(0)->m_hMenu;
    // The nested popup is at position 4, right after the separator at 3.
    HMENU recent = menu.GetSubMenu(0)->GetSubMenu(4)->m_hMenu;
    ASSERT_TRUE(IsMenu(recent));
    // Removes the popup from the bar and destroys it with everything below it, so both saved
    // handles go dead at once.
    ASSERT_TRUE(menu.DeleteMenu(0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_FALSE(IsMenu(recent));
    EXPECT_EQ(nullptr, CMenu::FromHandle(file));
    HMENU whole = menu.m_hMenu;
    menu.DestroyMenu();
    EXPECT_FALSE(IsMenu(whole));
}

TEST(MenuEdits, ADeadMenusHandleNeverNamesANewMenu)
{
    HMENU first = CreatePopupMenu();
    ASSERT_TRUE(DestroyMenu(first));
    // The new menus reuse the dead one's storage; none of them answers to its handle.
    for (int i = 0; i < 3; ++i) {
        // As in MFC, a CMenu destroys the menu attached to it when it goes out of scope, so each
        // round frees its storage for the next.
        CMenu menu;
        ASSERT_TRUE(menu.Attach(::CreatePopupMenu()));
        EXPECT_NE(first, menu.m_hMenu);
        EXPECT_FALSE(IsMenu(first));
        EXPECT_EQ(nullptr, CMenu::FromHandle(first));
        CMenu stale;
        EXPECT_FALSE(stale.Attach(first));
        // A second destroy through the old handle has to fail and leave the new menu alone, which
        // the next check confirms.
        EXPECT_FALSE(DestroyMenu(first));
        EXPECT_TRUE(IsMenu(menu.m_hMenu));
    }
    EXPECT_FALSE(IsMenu(nullptr));
    // A made-up value has to be turned down like a dead handle.
    EXPECT_FALSE(IsMenu(reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x12345678))));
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
        // Pumps while the display is still installed. The pointer is cleared after that because
        // the display dies with the fixture.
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
    ASSERT_TRUE(popup.Attach(::CreatePopupMenu()));
    popup.AppendMenu(MF_STRING, 100, "&One");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING | MF_GRAYED, 101, "&Two");
    // "&Next" and "&New" share the letter N, which the shared mnemonic rows below rely on.
    popup.AppendMenu(MF_STRING, 103, "&Next");
    popup.AppendMenu(MF_STRING, 104, "&New");
    popup.AppendMenu(MF_STRING, 102, "T&hree");
    struct Row {
        const char* name;
        std::vector<UINT> keys;
        UINT expected;
    };
    // The items are One, separator, Two (grayed), Next, New, Three. Down twice goes to One and
    // then past the separator to Two, where Enter yields 0. N moves to Next, N again to New, and a
    // third N wraps back to Next, so Enter gives 103, 104 and 103.
    const Row rows[] = {
        {"down twice skips the separator", {VK_DOWN, VK_DOWN, VK_RETURN}, 0},  // onto the grayed item: nothing
        {"up from nothing wraps to the last", {VK_UP, VK_RETURN}, 102},
        {"mnemonic", {'H'}, 102},
        // A letter that several items share only selects the next of them; Enter chooses.
        {"shared mnemonic selects", {'N', VK_RETURN}, 103},
        {"shared mnemonic again selects the next", {'N', 'N', VK_RETURN}, 104},
        {"shared mnemonic wraps", {'N', 'N', 'N', VK_RETURN}, 103},
        {"escape", {VK_ESCAPE}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The keys are queued before tracking starts, because TrackPopupMenu does not return until
        // the menu is closed. Each row therefore has to end with a key that closes it.
        for (UINT vk : row.keys) {
            display.InjectKey(vk, true);
            display.InjectKey(vk, false);
        }
        // TPM_RETURNCMD makes the call return the chosen id instead of sending a command to the
        // owner; 0 means nothing was chosen.
        auto chosen = static_cast<UINT>(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, &owner));
        EXPECT_EQ(row.expected, chosen);
        EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    }
    owner.DestroyWindow();
}

// An owner of owner-drawn items: answers the measure, records each draw, and presses Down on the
// first plain draw and Enter once the item is drawn selected.
class CDrawOwner : public CWnd {
public:
    // Has to be set before the menu is tracked, since OnDrawItem injects keys through it.
    display::CHeadlessDisplay* display = nullptr;
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    // Once false it stays false, so a single draw without a usable DC is enough to show up at the
    // end.
    bool validDc = true;

protected:
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis)
    {
        mis->itemWidth = 90;
        mis->itemHeight = 31;
        // Copied after the size is filled in, so the record holds the answer as well as the
        // request.
        measured.push_back(*mis);
    }
    void OnDrawItem(int, LPDRAWITEMSTRUCT dis)
    {
        // The struct is copied because the pointer is good only during the message.
        drawn.push_back(*dis);
        CDC* dc = CDC::FromHandle(dis->hDC);
        validDc = validDc && dc;
        if (dc)
            dc->FillSolidRect(&dis->rcItem, RGB(0, 128, 0));
        // Each draw supplies the next key: drawn plain it presses Down, which selects the item and
        // has it drawn again, and drawn selected it presses Enter.
        UINT vk = (dis->itemState & ODS_SELECTED) ? VK_RETURN : VK_DOWN;
        // Bounds the key presses, so that repeated draws cannot feed the loop with new keys
        // without end.
        if (drawn.size() < 20) {
            display->InjectKey(vk, true);
            display->InjectKey(vk, false);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawOwner, CWnd)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

TEST_F(TrackTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwnerWithTheirData)
{
    CDrawOwner owner;
    owner.display = &display;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 400, 300), nullptr, 0));
    AfxPumpPending();
    int payload = 7;
    CMenu popup;
    ASSERT_TRUE(popup.Attach(::CreatePopupMenu()));
    // With MF_OWNERDRAW the last argument is not text but a value for the owner, which comes back
    // as itemData. payload must live as long as the menu may be measured or drawn.
    popup.AppendMenu(MF_OWNERDRAW | MF_CHECKED, 200, reinterpret_cast<LPCSTR>(&payload));
    popup.AppendMenu(MF_STRING, 201, "&Plain");
    // No keys are queued beforehand; the owner's draw handler provides them. Down selects the
    // first item and Enter chooses it, hence 200.
    auto chosen = static_cast<UINT>(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, &owner));
    EXPECT_EQ(200u, chosen);
    ASSERT_EQ(1u, owner.measured.size());  // the plain item is the menu's to measure
    EXPECT_EQ(ODT_MENU, owner.measured[0].CtlType);
    EXPECT_EQ(200u, owner.measured[0].itemID);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(&payload), owner.measured[0].itemData);
    // One draw before the selection and one after it. A further draw would mean that the item was
    // painted without need.
    ASSERT_EQ(2u, owner.drawn.size());
    EXPECT_TRUE(owner.validDc);
    for (const DRAWITEMSTRUCT& d : owner.drawn) {
        EXPECT_EQ(200u, d.itemID);
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(&payload), d.itemData);
        // For a menu item hwndItem carries the menu's handle, not a window's.
        EXPECT_EQ(popup.m_hMenu, reinterpret_cast<HMENU>(d.hwndItem));
        EXPECT_EQ(31, d.rcItem.bottom - d.rcItem.top);  // the measured height
        EXPECT_NE(0u, d.itemState & ODS_CHECKED);
    }
    EXPECT_EQ(0u, owner.drawn[0].itemState & ODS_SELECTED);
    EXPECT_NE(0u, owner.drawn[1].itemState & ODS_SELECTED);
    // An owner-drawn item has no text of its own.
    CString text("x");
    // text starts as "x", so an empty result shows that the call cleared it rather than left it
    // alone.
    popup.GetMenuString(200, text, MF_BYCOMMAND);
    EXPECT_TRUE(text.IsEmpty());
    owner.DestroyWindow();
}

// A top-level window whose close only counts, so that the system menu's Close can be seen.
class CSysOwner : public CWnd {
public:
    int closes = 0;
    std::vector<UINT> commands;

protected:
    // The base handler is not called, so the window survives its own close and can be checked
    // afterwards.
    void OnClose() { ++closes; }
    void OnSysCommand(UINT id, LPARAM lParam)
    {
        // Windows uses the low four bits of a system command id for itself, so they are masked off
        // before comparing or storing.
        if ((id & 0xFFF0) != SC_KEYMENU)  // Alt+Space itself
            commands.push_back(id & 0xFFF0);
        // The default handling carries out the command. Without it the ids would be recorded but
        // the window would neither move nor change its state.
        DefWindowProc(WM_SYSCOMMAND, id, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSysOwner, CWnd)
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

TEST_F(TrackTest, AltSpaceOpensTheSystemMenuWhoseCommandsActOnTheWindow)
{
    const CRect start(100, 100, 400, 300);
    CSysOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, start, nullptr, 0));
    // Injected keys go to the window with the focus.
    owner.SetFocus();
    AfxPumpPending();
    CRect work;
    SystemParametersInfoWorkArea(&work);
    struct Row {
        const char* name;
        std::vector<UINT> keys;  // after Alt+Space
        UINT command;            // the WM_SYSCOMMAND that arrives (0: none)
        CRect rect;              // the window's rectangle after
        bool zoomed;
        bool iconic;
        int closes;
    };
    // Each row starts from the state the previous one left. An arrow key moves by 8, so Right,
    // Right, Down shifts the window by (16, 8), from (100, 100, 400, 300) to (116, 108, 416, 308).
    // Sizing with Left and Up then pulls in the right and bottom edges by 8 each, giving (116,
    // 108, 408, 300). Minimising keeps that rectangle, and Close arrives while the window is still
    // minimised.
    const Row rows[] = {
        {"escape does nothing", {VK_ESCAPE}, 0, start, false, false, 0},
        {"restore is greyed while normal", {VK_RETURN}, 0, start, false, false, 0},
        {"maximise fills the work area", {'X'}, SC_MAXIMIZE, work, true, false, 0},
        {"move is greyed while maximised", {'M', VK_RIGHT, VK_RETURN}, 0, work, true, false, 0},
        {"restore goes back", {'R'}, SC_RESTORE, start, false, false, 0},
        {"move by keys", {'M', VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, SC_MOVE, start + CPoint(16, 8), false, false, 0},
        {"escape puts a move back", {'M', VK_LEFT, VK_ESCAPE}, SC_MOVE, start + CPoint(16, 8), false, false, 0},
        {"size by keys", {'S', VK_LEFT, VK_UP, VK_RETURN}, SC_SIZE,
         CRect(start.left + 16, start.top + 8, start.right + 8, start.bottom), false, false, 0},
        {"minimise", {'N'}, SC_MINIMIZE, CRect(start.left + 16, start.top + 8, start.right + 8, start.bottom), false, true, 0},
        {"close sends WM_CLOSE", {'C'}, SC_CLOSE, CRect(start.left + 16, start.top + 8, start.right + 8, start.bottom), false,
         true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only commands is cleared per row. closes keeps counting over the whole table, which is
        // why it is 0 up to the last row and 1 there.
        owner.commands.clear();
        // Alt is held down around the whole press of Space and let go before the row's own keys,
        // which then reach the open menu as plain keys.
        display.InjectKey(VK_MENU, true);
        display.InjectKey(VK_SPACE, true);
        display.InjectKey(VK_SPACE, false);
        display.InjectKey(VK_MENU, false);
        for (UINT vk : row.keys) {
            display.InjectKey(vk, true);
            display.InjectKey(vk, false);
        }
        AfxPumpPending();
        EXPECT_EQ(nullptr, AfxGetTrackedPopup());
        // A command of 0 stands for an empty list, so the test also fails when a command arrives
        // that should not.
        EXPECT_EQ(row.command ? std::vector<UINT>{row.command} : std::vector<UINT>{}, owner.commands);
        CRect r;
        owner.GetWindowRect(&r);
        EXPECT_EQ(row.rect, r);
        EXPECT_EQ(row.zoomed, owner.IsZoomed() != FALSE);
        EXPECT_EQ(row.iconic, owner.IsIconic() != FALSE);
        EXPECT_EQ(row.closes, owner.closes);
    }
    owner.DestroyWindow();
}

TEST_F(TrackTest, TheSystemMenuIsAnEditableCopyThatRevertsAndGoesWithItsWindow)
{
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, nullptr, "Plain", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(nullptr, plain.GetSystemMenu(FALSE));  // no WS_SYSMENU, no system menu
    plain.DestroyWindow();

    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 300, 200), nullptr, 0));
    CMenu* sys = owner.GetSystemMenu(FALSE);
    ASSERT_NE(nullptr, sys);
    // Seven entries with Close as the last, at position 6; deleting it leaves six.
    EXPECT_EQ(7, sys->GetMenuItemCount());
    EXPECT_EQ(SC_CLOSE, sys->GetMenuItemID(6));
    ASSERT_TRUE(sys->DeleteMenu(SC_CLOSE, MF_BYCOMMAND));
    EXPECT_EQ(sys, owner.GetSystemMenu(FALSE));  // the same copy, edited
    EXPECT_EQ(6, owner.GetSystemMenu(FALSE)->GetMenuItemCount());
    HMENU edited = sys->m_hMenu;
    // TRUE throws the edited copy away and returns null, so sys must not be used from here on. The
    // next call with FALSE makes a fresh copy, with Close back at position 6.
    EXPECT_EQ(nullptr, owner.GetSystemMenu(TRUE));
    EXPECT_FALSE(IsMenu(edited));
    EXPECT_EQ(SC_CLOSE, owner.GetSystemMenu(FALSE)->GetMenuItemID(6));
    // Only the handle is kept, as the menu goes with its window.
    HMENU last = owner.GetSystemMenu(FALSE)->m_hMenu;
    owner.DestroyWindow();
    CWnd next;
    ASSERT_TRUE(next.CreateEx(0, nullptr, "Next", WS_OVERLAPPEDWINDOW, CRect(10, 10, 300, 200), nullptr, 0));
    // Has to come before the IsMenu check: asking for this menu is the use of the table that
    // clears out the dead window's one. The new handle must differ even if the storage is reused.
    EXPECT_NE(last, next.GetSystemMenu(FALSE)->m_hMenu);
    EXPECT_FALSE(IsMenu(last));  // the dead window's menu went on the next use of the table
    next.DestroyWindow();
}

}  // namespace

}  // namespace menu_test
