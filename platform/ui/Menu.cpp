/*
 * Keeps menus as item lists in a thread-local registry, wraps their handles in CMenu, and shows
 * them as popup windows or a menu bar. A tracking session begins with StartTracking; OpenPopupAt
 * lets the owner fill and measure the menu, mouse and key handlers move the selection, and
 * EndTracking closes the windows and reports the command. The open popup, its parents and the
 * owner sit in one thread-local Tracker. Messages sent to the owner can end the session or change
 * the menu, so code looks both up again after sending. Accelerator matching is here as well.
 */
#include "platform/ui/Menu.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/UiInternal.h"
#include "platform/resource/ResourceSet.h"

#include <algorithm>
#include <cstdint>
#include <map>

struct MenuItem {
    UINT flags = 0;  // MF_ bits without MF_BYPOSITION
    // Stays 0 for an item with a popup, which can therefore be addressed only by position.
    UINT id = 0;
    CString text;
    HMENU popup = nullptr;  // owned by the menu
    ULONG_PTR data = 0;     // an owner-drawn item's data, given to its owner with each request
};

struct MenuData {
    std::vector<MenuItem> items;
    bool isPopup = false;
};

// Every live menu, and the temporary CMenu objects FromHandle gave out. A handle is
// (generation << 32) | (slot + 1), as window handles are: a slot's generation grows each time its
// menu dies, so a dead menu's handle never names a later menu.
struct MenuRegistry {
    static MenuRegistry& Get()
    {
        // One registry per thread, so a menu must be used on the thread that made it: elsewhere
        // its handle is looked up in a different set of slots.
        static thread_local MenuRegistry r;
        return r;
    }
    struct Slot {
        // Starts at 1 and reaches 0 only by wrapping, when Destroy retires the slot. A live handle
        // therefore has a non-zero upper half.
        uint32_t generation = 1;
        // Held by pointer, so a MenuData* stays valid when slots grows and moves its elements. A
        // Slot* does not, and must not be kept across Make.
        std::unique_ptr<MenuData> data;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::map<HMENU, std::unique_ptr<CMenu>> temps;
    std::map<HMENU, CMenu*> permanent;  // the CMenu objects that hold a menu

    static HMENU HandleOf(uint32_t index, uint32_t generation)
    {
        // The first menu, slot 0 at generation 1, gets 0x0000000100000001. Once it is destroyed
        // and the slot reused, the next handle is 0x0000000200000001. The + 1 keeps the low half
        // non-zero, and the value needs a 64-bit pointer.
        auto value = (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(index) + 1);
        return reinterpret_cast<HMENU>(static_cast<uintptr_t>(value));
    }
    // The slot a handle names while its menu lives, or null.
    Slot* SlotOf(HMENU h)
    {
        // Takes HandleOf apart again. A null handle gives index 0 and is turned away before slots
        // is read; a stale handle fails the generation test, and a slot with no menu fails the
        // data test.
        auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
        uint64_t index = value & 0xFFFFFFFFu;
        if (index == 0 || index > slots.size())
            return nullptr;
        Slot& slot = slots[index - 1];
        return slot.generation == static_cast<uint32_t>(value >> 32) && slot.data ? &slot : nullptr;
    }
    // Takes the most recently freed slot first. Destroy has already raised its generation, so the
    // new handle differs from the old one.
    HMENU Make(bool popup)
    {
        uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.emplace_back();
        }
        Slot& slot = slots[index];
        slot.data = std::make_unique<MenuData>();
        slot.data->isPopup = popup;
        return HandleOf(index, slot.generation);
    }
    MenuData* Find(HMENU h)
    {
        Slot* slot = SlotOf(h);
        return slot ? slot->data.get() : nullptr;
    }
    void Destroy(HMENU h)
    {
        Slot* slot = SlotOf(h);
        if (!slot)
            return;
        // The data is moved out and the generation raised before submenus are visited. The handle
        // is then already dead, so a menu that contained itself would end the recursion instead of
        // looping. A submenu destroyed earlier on its own is simply not found.
        std::unique_ptr<MenuData> m = std::move(slot->data);
        // A slot whose generation would wrap is retired rather than reused.
        if (++slot->generation != 0)
            freeSlots.push_back(static_cast<uint32_t>(slot - slots.data()));
        for (const MenuItem& item : m->items)
            if (item.popup)
                Destroy(item.popup);
        auto t = temps.find(h);
        if (t != temps.end()) {
            // The temporary CMenu dies with its menu, so a pointer obtained from FromHandle must
            // not be kept longer than that. Its destructor leaves the menu alone because
            // m_temporary is set.
            std::unique_ptr<CMenu> temp = std::move(t->second);
            temps.erase(t);
            temp->m_hMenu = nullptr;
        }
    }
};

namespace {

MenuData* MenuOf(HMENU h) { return MenuRegistry::Get().Find(h); }

// The index of an item by position or by command (searching popups); the menu that holds it.
MenuItem* FindItem(HMENU h, UINT pos, UINT flags, HMENU* holder = nullptr, size_t* index = nullptr)
{
    MenuData* m = MenuOf(h);
    if (!m)
        return nullptr;
    // A position counts within this menu only; popups are not entered, and separators can be found
    // this way.
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size())
            return nullptr;
        if (holder)
            *holder = h;
        if (index)
            *index = pos;
        return &m->items[pos];
    }
    // A command is searched depth first in item order, and the first match wins. An item with a
    // popup never matches itself, only through its contents. The returned pointer goes into the
    // items vector, so inserting or erasing items invalidates it.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& item = m->items[i];
        if (item.popup) {
            if (MenuItem* found = FindItem(item.popup, pos, flags, holder, index))
                return found;
        } else if (item.id == pos && !(item.flags & MF_SEPARATOR)) {
            if (holder)
                *holder = h;
            if (index)
                *index = i;
            return &item;
        }
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR id, LPCSTR text)
{
    MenuItem item;
    // MF_BYPOSITION describes how the caller addressed an item, not the item, so it is not stored.
    item.flags = flags & ~MF_BYPOSITION;
    // With MF_POPUP the id argument carries a submenu handle, and that menu is marked as a popup
    // even if CreateMenu made it. Otherwise it is the command number.
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(id);
        if (MenuData* sub = MenuOf(item.popup))
            sub->isPopup = true;
    } else {
        item.id = static_cast<UINT>(id);
    }
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<ULONG_PTR>(text);  // the owner's data, not a text
    else
        item.text = (flags & MF_SEPARATOR) ? "" : (text ? text : "");
    return item;
}

void AddTemplateItems(HMENU h, const std::vector<CMenuItemTemplate>& items)
{
    MenuData* m = MenuOf(h);
    for (const CMenuItemTemplate& t : items) {
        MenuItem item;
        // The template bits are stored unconverted, so the kMenu values must equal the MF_ values
        // the rest of the code tests.
        item.flags = t.flags & (kMenuGrayed | kMenuDisabled | kMenuChecked | kMenuSeparator | kMenuPopup);
        item.text = t.text;
        if (t.IsPopup()) {
            item.popup = MenuRegistry::Get().Make(true);
            // Fills the submenu completely before its item is appended to the parent. The
            // recursion may add slots to the registry, yet m remains valid since the MenuData
            // itself does not move.
            AddTemplateItems(item.popup, t.items);
        } else {
            item.id = t.id;
        }
        m->items.push_back(std::move(item));
    }
}

constexpr int kPopupItemHeight = 18;
constexpr int kPopupSeparatorHeight = 8;
// Room on either side of the text. The left part also holds the check mark, drawn 6 to 12 pixels
// in.
constexpr int kPopupMargin = 20;

// Splits at the first tab: "Open\tCtrl+O" gives "Open" and the accelerator text "Ctrl+O". Without
// a tab the whole text is returned and accelText is emptied. The '&' marks are kept.
CString DisplayText(const CString& text, CString* accelText = nullptr)
{
    int tab = text.Find('\t');
    if (accelText)
        *accelText = tab >= 0 ? text.Mid(tab + 1) : CString();
    return tab >= 0 ? text.Left(tab) : text;
}

// A shown popup menu: a top-level window that never takes the activation.
class CMenuPopupWnd : public CWnd {
public:
    HMENU menu = nullptr;
    HWND owner = nullptr;      // where owner-drawn items are measured and drawn
    std::vector<int> heights;  // per item, measured when the popup opened
    int selected = -1;

    // Worked out anew at each call from the measured heights: 18, 8 and 18 put the items at y = 2,
    // 20 and 28. An item added after the popup opened has no measured height and gets the default
    // one.
    std::vector<CRect> ItemRects() const
    {
        std::vector<CRect> rects;
        MenuData* m = MenuOf(menu);
        if (!m)
            return rects;
        CRect client;
        GetClientRect(&client);
        int y = 2;
        for (size_t i = 0; i < m->items.size(); ++i) {
            int h = i < heights.size() ? heights[i]
                    : (m->items[i].flags & MF_SEPARATOR) ? kPopupSeparatorHeight : kPopupItemHeight;
            rects.emplace_back(0, y, client.Width(), y + h);
            y += h;
        }
        return rects;
    }
    // Answers -1 outside the items, including the two pixels above the first. A separator does
    // count as a hit, so callers must deal with it.
    int ItemAt(CPoint pt) const
    {
        std::vector<CRect> rects = ItemRects();
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].PtInRect(pt))
                return static_cast<int>(i);
        return -1;
    }

protected:
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    // A click on a menu leaves the activation where it was.
    int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
    // The window frees its own object, so a popup must come from new, and nothing may touch it
    // once DestroyWindow has returned.
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};

// The one menu being tracked on this thread: the bar it came from (if any), the open popup, the
// selected item, and where the notifications go.
struct Tracker {
    bool active = false;
    HWND owner = nullptr;
    HWND bar = nullptr;
    int barIndex = -1;
    CMenuPopupWnd* popup = nullptr;
    std::vector<CMenuPopupWnd*> parents;  // the popups the open one cascades from, outer first
    // When set, the command is left in chosen for the caller to return and no WM_COMMAND is
    // posted.
    bool returnCmd = false;
    bool notify = true;
    bool systemMenu = false;  // the owner's system menu: its first popup is flagged as such
    // EndTracking stores the result here before the modal loop returns, and it stays until
    // StartTracking resets the tracker. 0 means nothing was chosen.
    UINT chosen = 0;
};
thread_local Tracker t_track;
thread_local HMENU t_measuring = nullptr;  // the menu of the WM_MEASUREITEM being sent
// Alt went down and no other key came since: its release selects the menu bar.
thread_local bool t_altAlone = false;

HMENU BarMenu()
{
    // The unchecked cast relies on t_track.bar being set only by CMenuBarWnd's own methods; the
    // other callers of StartTracking pass null.
    auto* bar = static_cast<CMenuBarWnd*>(CWnd::FromHandlePermanent(t_track.bar));
    return bar ? bar->GetMenuHandle() : nullptr;
}

void DestroyPopupWnd(CMenuPopupWnd* p)
{
    if (p && ::IsWindow(p->m_hWnd))
        p->DestroyWindow();
}

// Closes the open popup and every popup it cascades from.
void ClosePopup()
{
    CMenuPopupWnd* p = t_track.popup;
    // Forgotten before its window is destroyed: destruction sends messages and frees the object,
    // and a handler running meanwhile must not find the dying popup in the tracker.
    t_track.popup = nullptr;
    // The pointer grab an open menu took ends with the menu, unless a window holds the capture.
    if (p && !::GetCapture())
        ui::GrabPointer(nullptr);
    DestroyPopupWnd(p);
    // Works from the innermost parent outwards, removing each from the list before destroying it
    // for the same reason.
    while (!t_track.parents.empty()) {
        p = t_track.parents.back();
        t_track.parents.pop_back();
        DestroyPopupWnd(p);
    }
}

// Closes the open submenu; its parent popup becomes the open one again.
void CloseSubmenu()
{
    // The outermost popup has no parent and is never closed here; that is left to ClosePopup.
    if (t_track.parents.empty())
        return;
    CMenuPopupWnd* p = t_track.popup;
    t_track.popup = t_track.parents.back();
    t_track.parents.pop_back();
    DestroyPopupWnd(p);
    // The grab goes back to the popup that is open again.
    if (t_track.popup && ::IsWindow(t_track.popup->m_hWnd) && !::GetCapture())
        ui::GrabPointer(t_track.popup->m_hWnd);
}

// Closes the submenus opened from popup (one of the parents); false when it is none of them.
bool CloseSubmenusOf(const CMenuPopupWnd* popup)
{
    if (std::find(t_track.parents.begin(), t_track.parents.end(), popup) == t_track.parents.end())
        return false;
    // Ends because popup is known to be among the parents. With parents A and B and C open, asking
    // for A closes C, then B, and leaves A as the open popup.
    while (t_track.popup != popup)
        CloseSubmenu();
    return true;
}

void RepaintBar()
{
    if (::IsWindow(t_track.bar))
        ::InvalidateRect(t_track.bar, nullptr, TRUE);
}

void EndTracking(UINT command)
{
    // A second call does nothing, so callers need not know whether an owner's handler has already
    // ended the tracking.
    if (!t_track.active)
        return;

    // Copied first, because closing the popups can run handlers that change the tracker.
    HWND owner = t_track.owner;
    bool notify = t_track.notify;
    ClosePopup();
    // Cleared before the owner hears anything, so its WM_EXITMENULOOP handler already sees the
    // tracking as over.
    t_track.active = false;
    t_track.chosen = command;
    RepaintBar();
    t_track.bar = nullptr;
    t_track.barIndex = -1;
    if (::IsWindow(owner)) {
        if (notify)
            ::SendMessage(owner, WM_EXITMENULOOP, 0, 0);
        // Posted, not sent, so the command runs after the current mouse or key handler has
        // unwound. Since 0 means no choice, an item whose id is 0 is never reported.
        if (command && !t_track.returnCmd)
            ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
}

void SelectItem(int index)
{
    if (!t_track.popup)
        return;
    t_track.popup->selected = index;
    t_track.popup->Invalidate();
    MenuData* m = MenuOf(t_track.popup->menu);
    // An index outside the menu, such as -1, clears the highlight and sends nothing.
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()) || !::IsWindow(t_track.owner))
        return;
    const MenuItem& item = m->items[static_cast<size_t>(index)];
    // WM_MENUSELECT carries the index of an item that has a popup, but the command of a plain
    // item.
    UINT id = item.popup ? static_cast<UINT>(index) : item.id;
    if (t_track.notify)
        ::SendMessage(t_track.owner, WM_MENUSELECT, MAKEWPARAM(id, item.flags),
                      reinterpret_cast<LPARAM>(t_track.popup->menu));
}

// Opens menu at the point; a cascading one keeps the open popup as its parent.
void OpenPopupAt(HMENU menu, CPoint screen, int indexInParent, bool selectFirst, bool cascade = false)
{
    // A cascade stacks the open popup as a parent; otherwise the whole chain is closed first,
    // which is how the bar switches from one popup to the next.
    if (cascade && t_track.popup) {
        t_track.parents.push_back(t_track.popup);
        t_track.popup = nullptr;
    } else {
        ClosePopup();
    }
    MenuData* m = MenuOf(menu);
    if (!m || !::IsWindow(t_track.owner))
        return;
    if (t_track.notify) {
        // Only the outermost popup of a system menu is flagged with 1; its submenus, opened while
        // parents is not empty, send 0.
        WORD system = t_track.systemMenu && t_track.parents.empty() ? 1 : 0;
        ::SendMessage(t_track.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                      MAKELPARAM(indexInParent, system));
    }
    // Looked up again because the WM_INITMENUPOPUP handler may have filled, emptied or destroyed
    // the menu.
    m = MenuOf(menu);
    if (!t_track.active || !m)
        return;  // the owner ended the tracking
    int width = 60;
    int height = 4;
    std::vector<int> heights;
    {
        // The popup window does not exist yet, so text is measured on a device context backed by a
        // 1 by 1 bitmap.
        CDC dc;
        CBitmap scratch;
        scratch.CreateBitmap(1, 1);
        dc.AttachSurface(&scratch);
        for (size_t i = 0; i < m->items.size(); ++i) {
            const MenuItem& item = m->items[i];
            int h = (item.flags & MF_SEPARATOR) ? kPopupSeparatorHeight : kPopupItemHeight;
            if (item.flags & MF_OWNERDRAW) {
                // The owner says how big the item is; room for the check mark is added.
                MEASUREITEMSTRUCT mis;
                mis.CtlType = ODT_MENU;
                mis.itemID = item.popup ? 0xFFFFFFFF : item.id;
                mis.itemHeight = static_cast<UINT>(kPopupItemHeight);
                mis.itemData = item.data;
                // The MEASUREITEMSTRUCT is given no menu handle, so for the length of the send
                // AfxGetMeasuringMenu can tell the owner which menu is meant.
                t_measuring = menu;
                ::SendMessage(t_track.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
                t_measuring = nullptr;
                if (!t_track.active || MenuOf(menu) != m || m->items.size() <= i)
                    return;  // the owner ended the tracking or changed the menu
                // The owner's answer is bounded: a height of 0 becomes 1 and 5000 becomes 1000. A
                // width counts up to 2000 and gets 24 added, so an item 100 wide asks for 124.
                h = static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 1000));
                width = std::max(width, static_cast<int>(std::min<UINT>(mis.itemWidth, 2000)) + kPopupMargin + 4);
            } else {
                CString accel;
                CString text = DisplayText(item.text, &accel);
                // Text 50 wide with an accelerator 30 wide gives 50 + 30 + 20 = 100, and the two
                // margins below make it 140.
                int w = dc.GetTextExtent(text).cx + (accel.IsEmpty() ? 0 : dc.GetTextExtent(accel).cx + kPopupMargin);
                width = std::max(width, w + 2 * kPopupMargin);
            }
            heights.push_back(h);
            height += h;
        }
    }
    auto* popup = new CMenuPopupWnd;
    popup->menu = menu;
    popup->owner = t_track.owner;
    popup->heights = std::move(heights);
    CWnd* ownerWnd = CWnd::FromHandle(t_track.owner);
    if (!popup->CreateEx(WS_EX_TOPMOST, nullptr, "", WS_POPUP | WS_BORDER, CRect(screen, CSize(width, height)), ownerWnd,
                         0)) {
        delete popup;
        // When the window cannot be created, the parent stacked above becomes the open popup
        // again.
        if (!t_track.parents.empty()) {
            t_track.popup = t_track.parents.back();
            t_track.parents.pop_back();
        }
        return;
    }
    t_track.popup = popup;
    // Shown without activation, so the owner's window stays active while the menu is up.
    popup->ShowWindow(SW_SHOWNA);
    // While open, a click anywhere (even outside our windows) comes to the menu and may close it.
    ui::GrabPointer(popup->m_hWnd);
    // Keyboard opening starts on the first item that is not a separator, even a grayed one. Mouse
    // opening leaves the selection at -1 until the pointer reaches an item.
    if (selectFirst) {
        for (size_t i = 0; i < m->items.size(); ++i)
            if (!(m->items[i].flags & MF_SEPARATOR)) {
                SelectItem(static_cast<int>(i));
                break;
            }
    }
}

void StartTracking(HWND owner, HWND bar, bool returnCmd, bool notify)
{
    // An older session is closed with no command before the tracker is reset, so its windows are
    // destroyed and its owner gets WM_EXITMENULOOP.
    if (t_track.active)
        EndTracking(0);
    // Resets the other fields to their defaults too, so a caller that wants systemMenu must set it
    // after this call.
    t_track = Tracker();
    t_track.active = true;
    t_track.owner = owner;
    t_track.bar = bar;
    t_track.returnCmd = returnCmd;
    t_track.notify = notify;
    if (notify)
        ::SendMessage(owner, WM_ENTERMENULOOP, 0, 0);
}

void OpenBarPopup(int index, bool fromKeyboard)
{
    auto* bar = static_cast<CMenuBarWnd*>(CWnd::FromHandlePermanent(t_track.bar));
    MenuData* m = MenuOf(BarMenu());
    if (!bar || !m || m->items.empty())
        return;
    int n = static_cast<int>(m->items.size());
    // Wraps in both directions. With 4 items, -1 becomes ((-1 % 4) + 4) % 4 = 3 and 4 becomes 0;
    // the added n is needed because % keeps a negative sign.
    index = ((index % n) + n) % n;
    t_track.barIndex = index;
    RepaintBar();
    const MenuItem& item = m->items[static_cast<size_t>(index)];
    // A bar item with no popup is only highlighted; Enter then chooses it through ChooseSelected.
    if (!item.popup) {
        ClosePopup();
        return;
    }
    CRect r = bar->ItemRects()[static_cast<size_t>(index)];
    CPoint pt(r.left, r.bottom);
    bar->ClientToScreen(&pt);
    OpenPopupAt(item.popup, pt, index, fromKeyboard);
}

// Opens the submenu of item index of the open popup beside it.
void OpenSubmenu(int index, bool fromKeyboard)
{
    MenuData* m = t_track.popup ? MenuOf(t_track.popup->menu) : nullptr;
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()) || !m->items[static_cast<size_t>(index)].popup)
        return;
    const MenuItem& item = m->items[static_cast<size_t>(index)];
    // A grayed or disabled item keeps its submenu closed, and the menu stays open.
    if (item.flags & (MF_GRAYED | MF_DISABLED))
        return;
    CRect r = t_track.popup->ItemRects()[static_cast<size_t>(index)];
    CPoint pt(r.right, r.top);
    t_track.popup->ClientToScreen(&pt);
    OpenPopupAt(item.popup, pt, index, fromKeyboard, true);
}

// Highlights item index of the bar without opening its popup.
void SelectBarItem(int index)
{
    MenuData* m = MenuOf(BarMenu());
    if (!m || m->items.empty())
        return;
    int n = static_cast<int>(m->items.size());
    ClosePopup();
    t_track.barIndex = ((index % n) + n) % n;
    RepaintBar();
}

void ChooseSelected()
{
    // Without an open popup the choice falls on the bar: an item with a popup opens it, an enabled
    // plain item gives its command, and anything else ends the tracking.
    if (!t_track.popup) {
        // A plain item on the bar itself.
        MenuData* m = MenuOf(BarMenu());
        if (m && t_track.barIndex >= 0 && t_track.barIndex < static_cast<int>(m->items.size())) {
            const MenuItem& item = m->items[static_cast<size_t>(t_track.barIndex)];
            if (item.popup)
                return OpenBarPopup(t_track.barIndex, true);
            if (!(item.flags & (MF_GRAYED | MF_DISABLED)))
                return EndTracking(item.id);
        }
        return EndTracking(0);
    }
    MenuData* m = MenuOf(t_track.popup->menu);
    int sel = t_track.popup->selected;
    if (!m || sel < 0 || sel >= static_cast<int>(m->items.size()))
        return EndTracking(0);
    const MenuItem& item = m->items[static_cast<size_t>(sel)];
    if (item.popup)
        return OpenSubmenu(sel, true);
    // Choosing a grayed item or a separator closes the menu without a command, the same as
    // choosing with nothing selected.
    if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))
        return EndTracking(0);
    EndTracking(item.id);
}

void MoveSelection(int delta)
{
    if (!t_track.popup)
        return;
    MenuData* m = MenuOf(t_track.popup->menu);
    if (!m || m->items.empty())
        return;
    int n = static_cast<int>(m->items.size());
    int sel = t_track.popup->selected;
    // At most n steps, so a menu made only of separators leaves the selection alone instead of
    // looping. From no selection, down starts at item 0 and up at the last. With a separator at 1,
    // down from 0 lands on 2.
    for (int step = 0; step < n; ++step) {
        sel = sel < 0 ? (delta > 0 ? 0 : n - 1) : ((sel + delta) % n + n) % n;
        if (!(m->items[static_cast<size_t>(sel)].flags & MF_SEPARATOR))
            return SelectItem(sel);
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CMenuPopupWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

void CMenuPopupWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_MENU));
    // The background is painted before this lookup, so a popup whose menu has died shows as an
    // empty box.
    MenuData* m = MenuOf(menu);
    if (!m)
        return;
    std::vector<CRect> rects = ItemRects();
    dc.SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& item = m->items[i];
        CRect r = rects[i];
        if (item.flags & MF_SEPARATOR) {
            dc.FillSolidRect(r.left + 2, r.top + r.Height() / 2, r.Width() - 4, 1, GetSysColor(COLOR_BTNSHADOW));
            continue;
        }
        bool hot = static_cast<int>(i) == selected;
        bool gray = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (item.flags & MF_OWNERDRAW) {
            // The owner draws the item in its rectangle; the handle of the menu is in hwndItem.
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_MENU;
            dis.itemID = item.popup ? 0xFFFFFFFF : item.id;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (hot ? ODS_SELECTED : 0) | ((item.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                            ((item.flags & MF_DISABLED) ? ODS_DISABLED : 0) | ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0);
            dis.hwndItem = reinterpret_cast<HWND>(menu);
            dis.hDC = dc.GetSafeHdc();
            dis.rcItem = r;
            dis.itemData = item.data;
            if (::IsWindow(owner))
                ::SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            if (MenuOf(menu) != m)
                return;  // the owner destroyed the menu while drawing
            continue;
        }
        if (hot)
            dc.FillSolidRect(&r, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(gray ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        // The check mark is a 6 by 6 square in the current text color, so it follows the
        // highlighted and gray colors.
        if (item.flags & MF_CHECKED)
            dc.FillSolidRect(r.left + 6, r.top + 6, 6, 6, dc.GetTextColor());
        CString accel;
        CString text = DisplayText(item.text, &accel);
        // The right edge is inset by half a margin, 10 pixels. The accelerator text and the
        // submenu arrow are both aligned to it.
        CRect tr(r.left + kPopupMargin, r.top, r.right - kPopupMargin / 2, r.bottom);
        dc.DrawText(text, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (!accel.IsEmpty())
            dc.DrawText(accel, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        if (item.popup)
            dc.DrawText(CString(">"), &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
}

void CMenuPopupWnd::OnMouseMove(UINT, CPoint point)
{
    int i = ItemAt(point);
    // The test against selected comes first, so resting on the item whose submenu is open does not
    // close that submenu. Moving to another item of a parent popup closes the deeper ones, which
    // makes this the open popup SelectItem works on.
    if (i >= 0 && i != selected && (t_track.popup == this || CloseSubmenusOf(this)))
        SelectItem(i);
}

void CMenuPopupWnd::OnLButtonUp(UINT, CPoint point)
{
    int i = ItemAt(point);
    // A release on a parent popup closes its submenus first, because ChooseSelected and
    // OpenSubmenu act on the tracker's open popup.
    if (i < 0 || (t_track.popup != this && !CloseSubmenusOf(this)))
        return;
    MenuData* m = MenuOf(menu);
    if (m && m->items[static_cast<size_t>(i)].popup) {
        // A cascading submenu opens beside its item.
        selected = i;
        OpenSubmenu(i, false);
        return;
    }
    selected = i;
    ChooseSelected();  // may destroy this window: nothing after it
}

// ---- tracking entry points ----

void AfxEndMenuTracking() { EndTracking(0); }

HMENU AfxGetTrackedPopup() { return t_track.active && t_track.popup ? t_track.popup->menu : nullptr; }

int AfxGetTrackedSelection() { return t_track.active && t_track.popup ? t_track.popup->selected : -1; }

// Keys while a menu is tracked; answers whether the message was the menu's.
BOOL AfxMenuTrackMessage(const MSG* msg)
{
    if (!t_track.active)
        return FALSE;
    // With the owner gone there is nobody to notify, so tracking ends and the message is left to
    // normal dispatch.
    if (!::IsWindow(t_track.owner)) {
        EndTracking(0);
        return FALSE;
    }
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (msg->wParam) {
        case VK_DOWN: t_track.popup ? MoveSelection(1) : OpenBarPopup(t_track.barIndex, true); break;
        case VK_UP: MoveSelection(-1); break;
        case VK_LEFT:
            // Back out of a submenu; else the bar's previous popup (or item when none is open).
            if (!t_track.parents.empty())
                CloseSubmenu();
            else if (t_track.bar)
                t_track.popup ? OpenBarPopup(t_track.barIndex - 1, true) : SelectBarItem(t_track.barIndex - 1);
            break;
        case VK_RIGHT: {
            // Into the submenu of the selected item; else the bar's next popup.
            MenuData* m = t_track.popup ? MenuOf(t_track.popup->menu) : nullptr;
            int sel = t_track.popup ? t_track.popup->selected : -1;
            if (m && sel >= 0 && sel < static_cast<int>(m->items.size()) && m->items[static_cast<size_t>(sel)].popup)
                OpenSubmenu(sel, true);
            else if (t_track.bar)
                t_track.popup ? OpenBarPopup(t_track.barIndex + 1, true) : SelectBarItem(t_track.barIndex + 1);
            break;
        }
        case VK_RETURN: ChooseSelected(); break;
        // Escape backs out one level at a time and ends the tracking only from the outermost
        // popup.
        case VK_ESCAPE: t_track.parents.empty() ? EndTracking(0) : CloseSubmenu(); break;
        case VK_MENU: break;
        default: {
            // A letter chooses the item of the open popup with that mnemonic. When several items
            // share it, the letter only moves the selection to the next of them (Enter chooses).
            char ch = static_cast<char>(msg->wParam >= 'A' && msg->wParam <= 'Z' ? msg->wParam - 'A' + 'a' : msg->wParam);
            if (MenuData* m = t_track.popup ? MenuOf(t_track.popup->menu) : nullptr) {
                std::vector<int> matches;
                for (size_t i = 0; i < m->items.size(); ++i)
                    if (AfxMenuMnemonic(m->items[i].text) == ch) matches.push_back(static_cast<int>(i));
                if (matches.size() == 1) {
                    t_track.popup->selected = matches.front();
                    ChooseSelected();
                } else if (!matches.empty()) {
                    const int current = t_track.popup->selected;
                    // Starting from the first match makes the search wrap: with matches at 1 and
                    // 4, a selection of 1 moves to 4, and a selection of 4 goes back to 1.
                    int next = matches.front();
                    for (int i : matches)
                        if (i > current) {
                            next = i;
                            break;
                        }
                    SelectItem(next);
                }
            }
            break;
        }
        }
        return TRUE;
    // Releases and characters are swallowed too, so that keys used on the menu do not also reach
    // the window with the focus.
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        return TRUE;
    default:
        return FALSE;
    }
}

// Gives the lower-case letter after the first single '&': "&File" gives 'f'. A double "&&" is a
// literal ampersand and is stepped over, so "A && &B" gives 'b'. The result is 0 without a
// mnemonic, and a trailing '&' is ignored.
char AfxMenuMnemonic(const CString& text)
{
    for (int i = 0; i + 1 < text.GetLength(); ++i) {
        if (text[i] != '&')
            continue;
        char c = text[i + 1];
        if (c == '&') {
            ++i;
            continue;
        }
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return 0;
}

// ---- CMenu ----

IMPLEMENT_DYNAMIC(CMenu, CObject)

HMENU CreateMenu() { return MenuRegistry::Get().Make(false); }
HMENU CreatePopupMenu() { return MenuRegistry::Get().Make(true); }

BOOL DestroyMenu(HMENU hMenu)
{
    if (!MenuOf(hMenu))
        return FALSE;
    // A menu on screen, open or as a parent, has popups that still refer to its handle, so the
    // tracking ends before the registry drops the menu and its submenus.
    bool tracked = t_track.popup && t_track.popup->menu == hMenu;
    for (const CMenuPopupWnd* p : t_track.parents)
        tracked = tracked || p->menu == hMenu;
    if (tracked)
        EndTracking(0);
    MenuRegistry::Get().Destroy(hMenu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) { return MenuOf(hMenu) != nullptr; }

CMenu::~CMenu()
{
    // A CMenu destroys the menu it holds; call Detach first if the menu must live on. Temporary
    // objects only borrow the handle.
    if (!m_temporary)
        DestroyMenu();
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const CMenuTemplate* t = CResourceSet::Instance().FindMenu(nIDResource);
    return t ? LoadMenu(*t) : FALSE;
}

BOOL CMenu::LoadMenu(const CMenuTemplate& tmpl)
{
    if (m_hMenu)
        return FALSE;
    HMENU h = ::CreateMenu();
    AddTemplateItems(h, tmpl.items);
    return Attach(h);
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // Refuses a second menu, since overwriting the handle would lose the first one, and refuses a
    // handle that is not alive.
    if (m_hMenu || !MenuOf(hMenu))
        return FALSE;
    m_hMenu = hMenu;
    if (!m_temporary)
        MenuRegistry::Get().permanent[hMenu] = this;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    if (h && !m_temporary) {
        auto& permanent = MenuRegistry::Get().permanent;
        // Another CMenu may have attached the same handle since and taken over the map entry, so
        // only an entry pointing to this object is removed.
        if (auto it = permanent.find(h); it != permanent.end() && it->second == this)
            permanent.erase(it);
    }
    return h;
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu)
{
    auto& reg = MenuRegistry::Get();
    // Checked before the map because destroying a menu by its handle does not erase its entry
    // here, and that entry must not be handed out.
    if (!reg.Find(hMenu))
        return nullptr;
    auto it = reg.permanent.find(hMenu);
    return it != reg.permanent.end() ? it->second : nullptr;
}

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}

HMENU AfxGetMeasuringMenu() { return t_measuring; }

BOOL CMenu::DestroyMenu()
{
    // The object gives up its handle first, so it is already empty while ::DestroyMenu runs, which
    // may end a tracking and send messages.
    HMENU h = Detach();
    return h ? ::DestroyMenu(h) : FALSE;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    auto& reg = MenuRegistry::Get();
    if (!reg.Find(hMenu))
        return nullptr;
    // Repeated calls return the same temporary object until the menu is destroyed. It is given
    // even when a CMenu holds the handle; use FromHandlePermanent to reach that one and its
    // overrides.
    auto& temp = reg.temps[hMenu];
    if (!temp) {
        temp = std::make_unique<CMenu>();
        temp->m_temporary = true;
        temp->m_hMenu = hMenu;
    }
    return temp.get();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    MenuData* m = MenuOf(m_hMenu);
    // A submenu must be alive when it is added. From then on this menu owns it and destroys it
    // with itself, so a CMenu that still holds it should be detached.
    if (!m || ((nFlags & MF_POPUP) && !MenuOf(reinterpret_cast<HMENU>(nIDNewItem))))
        return FALSE;
    m->items.push_back(MakeItem(nFlags, nIDNewItem, lpszNewItem));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    MenuData* m = MenuOf(m_hMenu);
    if (!m || ((nFlags & MF_POPUP) && !MenuOf(reinterpret_cast<HMENU>(nIDNewItem))))
        return FALSE;
    // A command may be found inside a submenu, and the new item then goes into that submenu, just
    // before the item found. A position always refers to this menu.
    HMENU holder = m_hMenu;
    size_t index = m->items.size();
    if (nFlags & MF_BYPOSITION) {
        index = std::min<size_t>(nPosition, m->items.size());  // past the end appends
    } else if (!FindItem(m_hMenu, nPosition, nFlags, &holder, &index)) {
        return FALSE;
    }
    MenuData* target = MenuOf(holder);
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index),
                         MakeItem(nFlags, nIDNewItem, lpszNewItem));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    MenuItem* item = FindItem(m_hMenu, nPosition, nFlags);
    if (!item)
        return FALSE;
    HMENU oldPopup = item->popup;
    // The whole item is rebuilt from the arguments, so a check or gray state not repeated in
    // nFlags is lost.
    MenuItem fresh = MakeItem(nFlags, nIDNewItem, lpszNewItem);
    if (oldPopup && oldPopup != fresh.popup)
        ::DestroyMenu(oldPopup);
    *item = std::move(fresh);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    HMENU holder = nullptr;
    size_t index = 0;
    if (!FindItem(m_hMenu, nPosition, nFlags, &holder, &index))
        return FALSE;
    // Only the item goes. A submenu it had stays alive without an owner, and the caller must keep
    // or destroy it; DeleteMenu destroys it.
    auto& items = MenuOf(holder)->items;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    MenuItem* item = FindItem(m_hMenu, nPosition, nFlags);
    if (!item)
        return FALSE;
    // Copied now because RemoveMenu erases the element and leaves item dangling.
    HMENU popup = item->popup;
    if (!RemoveMenu(nPosition, nFlags))
        return FALSE;
    if (popup)
        ::DestroyMenu(popup);
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    // The one argument serves twice: its MF_BYPOSITION bit selects the kind of lookup, its
    // MF_CHECKED bit is the new state.
    MenuItem* item = FindItem(m_hMenu, nIDCheckItem, nCheck);
    if (!item)
        return kMenuNotFound;
    UINT old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    MenuItem* item = FindItem(m_hMenu, nIDEnableItem, nEnable);
    if (!item)
        return kMenuNotFound;
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so passing neither of them enables the item.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

int CMenu::GetMenuItemCount() const
{
    MenuData* m = MenuOf(m_hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    MenuData* m = MenuOf(m_hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size()))
        return 0;
    const MenuItem& item = m->items[static_cast<size_t>(nPos)];
    // A popup item has no command and answers 0xFFFFFFFF, while 0 is the answer for a bad position
    // or a dead menu.
    return item.popup ? 0xFFFFFFFF : item.id;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const MenuItem* item = FindItem(m_hMenu, nID, nFlags);
    if (!item)
        return kMenuNotFound;
    // For a popup the low byte holds flags and the bits above it the number of items: flags 0x10
    // with 5 items give 0x510.
    if (item->popup)
        return (item->flags & 0xFF) | (static_cast<UINT>(MenuOf(item->popup)->items.size()) << 8);
    return item->flags;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    const MenuItem* item = FindItem(m_hMenu, nIDItem, nFlags);
    // A missing item empties rString and returns 0, which looks the same as an item without text.
    rString = item ? item->text : CString();
    return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    MenuData* m = MenuOf(m_hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size()))
        return nullptr;
    HMENU sub = m->items[static_cast<size_t>(nPos)].popup;
    return sub ? CMenu::FromHandle(sub) : nullptr;
}

namespace {

// The menu's own loop: keys go to the menu, the rest is dispatched as usual.
void RunTrackLoop()
{
    while (t_track.active) {
        MSG msg;
        // WM_QUIT belongs to the outer loop. The menu is closed and the message posted again with
        // its exit code, or the program would not see the request to quit.
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            EndTracking(0);
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (AfxMenuTrackMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT)
{
    if (!MenuOf(m_hMenu) || !pWnd || !::IsWindow(pWnd->m_hWnd))
        return FALSE;
    bool returnCmd = (nFlags & TPM_RETURNCMD) != 0;
    StartTracking(pWnd->m_hWnd, nullptr, returnCmd, (nFlags & TPM_NONOTIFY) == 0);
    OpenPopupAt(m_hMenu, CPoint(x, y), 0, false);
    // There is no popup if the owner ended the tracking in its handler or the window could not be
    // created. The loop must not start then, as it would wait with nothing on screen.
    if (!t_track.popup) {
        EndTracking(0);
        return FALSE;
    }
    RunTrackLoop();
    // With TPM_RETURNCMD the answer is the chosen command, or 0 on cancel. Otherwise TRUE only
    // means the menu was shown, and the command arrives as a posted WM_COMMAND.
    return returnCmd ? static_cast<BOOL>(t_track.chosen) : TRUE;
}

UINT AfxTrackMenuCommand(HMENU menu, CPoint screen, HWND owner, bool systemMenu, bool selectFirst)
{
    if (!MenuOf(menu) || !::IsWindow(owner))
        return 0;
    StartTracking(owner, nullptr, true, true);
    // Set between the two calls on purpose: StartTracking clears it and OpenPopupAt reads it.
    t_track.systemMenu = systemMenu;
    OpenPopupAt(menu, screen, 0, selectFirst);
    if (!t_track.popup) {
        EndTracking(0);
        return 0;
    }
    RunTrackLoop();
    return t_track.chosen;
}

// ---- accelerators ----

HACCEL LoadAccelerators(UINT nID) { return CResourceSet::Instance().FindAccelerators(nID); }

int TranslateAccelerator(HWND hWnd, HACCEL hAccel, const MSG* lpMsg)
{
    if (!hAccel || !lpMsg || !::IsWindow(hWnd))
        return 0;
    bool keyDown = lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN;
    bool charMsg = lpMsg->message == WM_CHAR || lpMsg->message == WM_SYSCHAR;
    if (!keyDown && !charMsg)
        return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    // The first matching entry wins. Its WM_COMMAND is sent with 1 in the high word, where a menu
    // choice has 0.
    for (const CAccelEntry& e : hAccel->entries) {
        bool virt = (e.flags & kAccelVirtKey) != 0;
        // Virtual-key entries answer only key-down messages and character entries only character
        // messages.
        if (virt != keyDown || e.key != lpMsg->wParam)
            continue;
        // Shift and Ctrl must match exactly, so an entry for Ctrl+S does not fire on Ctrl+Shift+S.
        // Character entries skip this test because the character already reflects those keys; Alt
        // is compared for both kinds.
        if (virt && (((e.flags & kAccelShift) != 0) != shift || ((e.flags & kAccelControl) != 0) != ctrl))
            continue;
        if (((e.flags & kAccelAlt) != 0) != alt)
            continue;
        ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(e.command, 1), 0);
        return 1;
    }
    return 0;
}

// ---- the menu bar ----

IMPLEMENT_DYNAMIC(CMenuBarWnd, CWnd)

BEGIN_MESSAGE_MAP(CMenuBarWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CMenuBarWnd::Create(CWnd* frame, HMENU menu)
{
    m_hMenu = menu;
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, GetHeight()), frame, AFX_IDW_MENUBAR);
}

void CMenuBarWnd::SetMenu(HMENU menu)
{
    // The tracked index and popups belong to the old menu, so the tracking ends before the handle
    // changes.
    if (t_track.bar == m_hWnd)
        EndTracking(0);
    m_hMenu = menu;
    Invalidate();
}

int CMenuBarWnd::GetHeight() const { return GetSystemMetrics(SM_CYMENU); }

std::vector<CRect> CMenuBarWnd::ItemRects() const
{
    std::vector<CRect> rects;
    MenuData* m = MenuOf(m_hMenu);
    if (!m)
        return rects;
    CDC dc;
    CBitmap scratch;
    scratch.CreateBitmap(1, 1);
    dc.AttachSurface(&scratch);
    // Items are laid out from x = 2 with 14 pixels added to the text width. A text 30 wide fills 2
    // to 46 and the next item starts at 46. The '&' marks are removed first, since they take no
    // room when drawn.
    int x = 2;
    for (const MenuItem& item : m->items) {
        CString text = item.text;
        text.Remove('&');
        int w = dc.GetTextExtent(text).cx + 14;
        rects.emplace_back(x, 0, x + w, GetHeight());
        x += w;
    }
    return rects;
}

int CMenuBarWnd::GetHotItem() const { return t_track.active && t_track.bar == m_hWnd ? t_track.barIndex : -1; }

void CMenuBarWnd::OpenPopup(int index, bool fromKeyboard)
{
    // A session already running on this bar is kept, so moving between its popups does not send
    // WM_ENTERMENULOOP again.
    if (!t_track.active || t_track.bar != m_hWnd)
        StartTracking(GetParent()->m_hWnd, m_hWnd, false, true);
    OpenBarPopup(index, fromKeyboard);
}

void CMenuBarWnd::SelectBar()
{
    if (!t_track.active || t_track.bar != m_hWnd)
        StartTracking(GetParent()->m_hWnd, m_hWnd, false, true);
    SelectBarItem(0);
}

BOOL CMenuBarWnd::TranslateBarKey(const MSG* msg)
{
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (down && msg->wParam == VK_MENU) {
        // Bit 30 is set when the key was already down. Without this test the auto-repeat of a held
        // Alt would arm the flag again after another key had cleared it.
        if (!(msg->lParam & (1 << 30)))  // not a repeat
            t_altAlone = true;
        return FALSE;
    }
    if (up && msg->wParam == VK_MENU) {
        bool alone = t_altAlone;
        t_altAlone = false;
        if (!alone)
            return FALSE;
        // Releasing Alt alone toggles: it closes a menu being tracked, or else highlights the
        // first item of the bar.
        if (t_track.active)
            EndTracking(0);
        else
            SelectBar();
        return TRUE;
    }
    if (down) {
        // Another key pressed while Alt is down makes it a combination, so after Alt+F the release
        // of Alt does not select the bar.
        t_altAlone = false;
        if (msg->wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
            if (t_track.active)
                EndTracking(0);
            else
                SelectBar();
            return TRUE;
        }
    }
    // The range runs over the left, right and middle button messages, so clicking with Alt held
    // also cancels the selection on release.
    if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MBUTTONDBLCLK)
        t_altAlone = false;
    return FALSE;
}

bool CMenuBarWnd::OnMnemonic(char ch)
{
    MenuData* m = MenuOf(m_hMenu);
    // AfxMenuMnemonic gives 0 for a text without a mnemonic, so a 0 let through would match the
    // first such item.
    if (!m || ch == 0)
        return false;
    if (ch >= 'A' && ch <= 'Z')
        ch = static_cast<char>(ch - 'A' + 'a');
    for (size_t i = 0; i < m->items.size(); ++i)
        if (AfxMenuMnemonic(m->items[i].text) == ch) {
            OpenPopup(static_cast<int>(i), true);
            return true;
        }
    return false;
}

void CMenuBarWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_MENU));
    MenuData* m = MenuOf(m_hMenu);
    if (!m)
        return;
    std::vector<CRect> rects = ItemRects();
    int hot = GetHotItem();
    dc.SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        bool isHot = static_cast<int>(i) == hot;
        if (isHot)
            dc.FillSolidRect(&rects[i], GetSysColor(COLOR_HIGHLIGHT));
        bool gray = (m->items[i].flags & (MF_GRAYED | MF_DISABLED)) != 0;
        dc.SetTextColor(GetSysColor(gray ? COLOR_GRAYTEXT : isHot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        CRect r = rects[i];
        dc.DrawText(m->items[i].text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CMenuBarWnd::OnLButtonDown(UINT, CPoint point)
{
    std::vector<CRect> rects = ItemRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(point)) {
            // Clicking the highlighted item again closes the menu. GetHotItem is -1 when this bar
            // is not being tracked, so a first click opens.
            if (GetHotItem() == static_cast<int>(i))
                EndTracking(0);
            else
                OpenPopup(static_cast<int>(i), false);
            return;
        }
}
