// Menus: CMenu over an HMENU (items with ids, texts, check and enable state, popups), menus loaded
// from a CMenuTemplate, the tracking of a frame's menu bar and of TrackPopupMenu by mouse and
// keyboard, and accelerator tables.
//
// Menus live on the GUI thread. A popup inserted into a menu belongs to it: DestroyMenu destroys
// the submenus too. A CMenu destroys the menu it holds when it goes (Detach first to keep it).
#pragma once

#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/Wnd.h"

#include <memory>
#include <vector>

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT kMenuNotFound = 0xFFFFFFFF;

// Owner-drawn items (MF_OWNERDRAW): the item's data is the pointer passed for its text. The owner
// of the menu gets WM_MEASUREITEM when a popup opens and WM_DRAWITEM each time the item is drawn.
// (ODA_ and ODS_ are with DRAWITEMSTRUCT.)
using ULONG_PTR = uintptr_t;

// System menu commands (WM_SYSCOMMAND; the low four bits are the system's own).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_RESTORE = 0xF120;

#define ON_WM_SYSCOMMAND() KANTOREL_WM(WM_SYSCOMMAND, p_->OnSysCommand(static_cast<UINT>(c_.wParam), c_.lParam);)

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    // The menu with this id of the resource set, or the given template.
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenu(const CMenuTemplate& tmpl);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();
    // A CMenu for any live menu (a temporary one kept until the menu is destroyed); null otherwise.
    static CMenu* FromHandle(HMENU hMenu);
    // The CMenu object that holds a live menu (created, loaded or attached by it); null otherwise.
    static CMenu* FromHandlePermanent(HMENU hMenu);

    // Owner-drawn items whose owner window does not draw them itself: the owner's default
    // WM_MEASUREITEM and WM_DRAWITEM handling (CWnd) passes them to the menu object that holds them.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    // RemoveMenu keeps a popup it takes out (the caller owns it then); DeleteMenu destroys it.
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // The previous state (MF_CHECKED or MF_UNCHECKED; MF_GRAYED ...), or kMenuNotFound.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    int GetMenuItemCount() const;
    // The command id at a position; 0xFFFFFFFF for a popup, 0 for a separator or a bad position.
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;

    // Shows the menu at a screen point for pWnd (which gets WM_INITMENUPOPUP, WM_MENUSELECT and
    // WM_COMMAND) and tracks it until an item is chosen or the menu is dismissed. With
    // TPM_RETURNCMD the chosen command is answered (0 for none) instead of being sent.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

private:
    bool m_temporary = false;
    friend struct MenuRegistry;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
// A window's system menu: the standard items (Restore, Move, Size, Minimise, Maximise, Close) in
// a copy the window may edit, made on first use; bRevert drops the copy and answers null. Null for
// a window without WS_SYSMENU. The copy goes with the window.
CMenu* AfxGetSystemMenu(HWND hWnd, BOOL bRevert);
// Opens the system menu of hWnd (its update states set from the window's state) at its top-left
// corner and tracks it; a chosen item is sent as WM_SYSCOMMAND. Answers the command (0: none).
UINT AfxTrackSystemMenu(HWND hWnd, bool fromKeyboard);
// What the default window procedure does with WM_SYSCOMMAND (close, minimise, maximise, restore,
// keyboard move and size, Alt+Space) and WM_SYSCHAR (Alt+Space opens the system menu).
LRESULT AfxDefSystemMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Tracks menu for owner as TrackPopupMenu with TPM_RETURNCMD does; systemMenu flags its
// WM_INITMENUPOPUP as the system menu's.
UINT AfxTrackMenuCommand(HMENU menu, CPoint screen, HWND owner, bool systemMenu, bool selectFirst);
// Ends any menu tracking (a modal loop is starting, or the owner goes).
void AfxEndMenuTracking();
// The menu whose owner-drawn item is being measured (during its WM_MEASUREITEM), else null.
HMENU AfxGetMeasuringMenu();
// The menu being tracked, for tests: the popup open (or null) and its selected item (-1: none).
HMENU AfxGetTrackedPopup();
int AfxGetTrackedSelection();
// Gives a key message to the menu being tracked; answers whether the menu took it.
BOOL AfxMenuTrackMessage(const MSG* msg);

// Accelerator tables: a table of the resource set, used as it is.
using HACCEL = const CAcceleratorTable*;
HACCEL LoadAccelerators(UINT nID);
// Turns a key message matching an entry into WM_COMMAND (high word 1) sent to hWnd; answers
// whether it matched. A disabled command does nothing, but its key is still taken.
int TranslateAccelerator(HWND hWnd, HACCEL hAccel, const MSG* lpMsg);

// The menu bar of a frame: a child window along the frame's top edge that shows the popups of
// its menu and runs the frame's menu commands. The frame lays it out and passes keys to it.
class CMenuBarWnd : public CWnd {
    DECLARE_DYNAMIC(CMenuBarWnd)
public:
    using CWnd::Create;
    BOOL Create(CWnd* frame, HMENU menu);
    void SetMenu(HMENU menu);
    HMENU GetMenuHandle() const { return m_hMenu; }
    int GetHeight() const;
    // The item rectangles (client coordinates), one per top-level item.
    std::vector<CRect> ItemRects() const;
    // Opens popup index (selecting its first item when from the keyboard).
    void OpenPopup(int index, bool fromKeyboard);
    // Alt+letter: opens the popup whose mnemonic is ch; false when none has it.
    bool OnMnemonic(char ch);
    // Selects the bar's first item with no popup open, as Alt alone or F10 does.
    void SelectBar();
    // Alt pressed and released alone, or F10, selects the bar (or ends its tracking); answers
    // whether the key was the bar's. Sees every key message of the frame first.
    BOOL TranslateBarKey(const MSG* msg);
    int GetHotItem() const;

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    HMENU m_hMenu = nullptr;
};

// The letter after '&' in a menu text, lower case; 0 when there is none.
char AfxMenuMnemonic(const CString& text);
