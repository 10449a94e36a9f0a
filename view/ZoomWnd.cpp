/*
 * Runs one floating tool window whose painting is forwarded to the first live window in a short
 * list of owner views. Create reads the place and the flag word from the profile, and OnDestroy
 * writes them back. Zoom, show, skip and follow states share that flag word, which the system
 * menu, SetZoomEntry and Refresh change. Refresh stores the point and paint mode, then forces a
 * paint, and OnPaint passes the mode to the owner. SetImage fills the page renderer separately, so
 * loading a page does not repaint by itself. Without a live owner only the grey background
 * appears.
 */
#include "view/ZoomWnd.h"

#include "app/settings/ProfileEntries.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"

#include <sys/stat.h>

IMPLEMENT_DYNAMIC(CZoomWnd, CWnd)

BEGIN_MESSAGE_MAP(CZoomWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
    ON_MESSAGE(WM_INITMENU, OnInitMenu)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Holds the sole owning pointer: Shared fills it on demand, while GetShared only looks and may
// answer null.
std::unique_ptr<CZoomWnd>& SharedSlot()
{
    static std::unique_ptr<CZoomWnd> slot;
    return slot;
}

// The window's size when no rectangle is stored: 256 x 256 at the right of the work area.
constexpr int kDefaultSide = 256;
constexpr int kDefaultTop = 140;
// The overlapped-window edges: window edge and client edge.
constexpr DWORD kOverlappedEdges = 0x00000100 | WS_EX_CLIENTEDGE;

}  // namespace

const std::array<CZoomWnd::ZoomEntry, CZoomWnd::kEntries>& CZoomWnd::Entries()
{
    // Each row gives the bits to clear, the bits to set, the system menu id, the text and the view
    // command. The last row is the menu separator; its zero bits, text and command are what the
    // loops test to pass over it. Row order is both the menu order and the entry number.
    static const std::array<ZoomEntry, kEntries> entries = {{
        {0xFF, 1, 0x300, IDS_SCAN_ZOOM_NORMAL, ID_SCAN_ZOOM_NORMAL},
        {0xFF, 2, 0x400, IDS_SCAN_ZOOM_50, ID_SCAN_ZOOM_50},
        {0xFF, 4, 0x500, IDS_SCAN_ZOOM_25, ID_SCAN_ZOOM_25},
        {0, 0, 0x800, 0, 0},
    }};
    return entries;
}

CZoomWnd& CZoomWnd::Shared()
{
    std::unique_ptr<CZoomWnd>& slot = SharedSlot();
    if (!slot)
        slot = std::make_unique<CZoomWnd>();
    return *slot;
}

CZoomWnd* CZoomWnd::GetShared() { return SharedSlot().get(); }

void CZoomWnd::ReleaseShared()
{
    std::unique_ptr<CZoomWnd>& slot = SharedSlot();
    // The window goes first, while the slot is still filled, so OnDestroy can save its state from
    // a complete object. PostNcDestroy is empty, so the object is freed by the slot and not by the
    // window.
    if (slot && slot->IsLive())
        slot->DestroyWindow();
    slot.reset();
}

CZoomWnd::CZoomWnd() = default;

CZoomWnd::~CZoomWnd()
{
    if (IsLive())
        DestroyWindow();
}

BOOL CZoomWnd::Create()
{
    if (IsLive())
        return TRUE;
    CRect work;
    if (!SystemParametersInfoWorkArea(&work))
        work.SetRect(0, 0, 1024, 768);
    // With a work area of 0, 0, 1024, 768 this gives 768, 140, 1024, 396.
    CRect rect(work.right - kDefaultSide, work.top + kDefaultTop, work.right, work.top + kDefaultTop + kDefaultSide);
    RECT stored;
    if (GetProfileRectById(IDS_PROFILE_ZOOM_WND_RECT, stored))
        rect = stored;
    // Back inside the work area.
    if (rect.right > work.right)
        rect.OffsetRect(work.right - rect.right, 0);
    if (rect.bottom > work.bottom)
        rect.OffsetRect(0, work.bottom - rect.bottom);
    // Left and top are corrected after right and bottom, so a stored rectangle larger than the
    // work area keeps its top left corner, and with it the caption, in reach.
    if (rect.left < work.left)
        rect.OffsetRect(work.left - rect.left, 0);
    if (rect.top < work.top)
        rect.OffsetRect(0, work.top - rect.top);
    // Replaces the whole flag word, so flags set before the window is made do not survive this
    // call.
    m_nFlags = GetProfileIntById(IDS_PROFILE_ZOOM_WND_FLAGS);
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, RGB(128, 128, 128));
    CWnd* owner = AfxGetMainWnd();
    if (!CreateEx(kOverlappedEdges | WS_EX_TOOLWINDOW, cls, LoadStringText(IDS_SCAN_VIEW_WINDOW),
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_THICKFRAME, rect, owner, 0))
        return FALSE;
    if (CMenu* menu = GetSystemMenu(FALSE)) {
        // The zoom entries are then inserted from position 0, which puts them and their separator
        // above the commands that remain.
        for (UINT command : {SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
            menu->DeleteMenu(command, MF_BYCOMMAND);
        UINT position = 0;
        for (const ZoomEntry& entry : Entries()) {
            if (entry.textId)
                menu->InsertMenu(position, MF_BYPOSITION | MF_STRING, entry.sysMenuId, LoadStringText(entry.textId));
            else
                menu->InsertMenu(position, MF_BYPOSITION | MF_SEPARATOR, entry.sysMenuId, nullptr);
            ++position;
        }
    }
    return TRUE;
}

// ---- owners ----

int CZoomWnd::CountLiveOwners() const
{
    int count = 0;
    // Stops at the first empty or dead slot: a dead front entry gives 0 even when a live owner
    // follows, where FindLiveOwner would still find that one.
    while (count < kOwners && m_owners[static_cast<size_t>(count)] && ::IsWindow(m_owners[static_cast<size_t>(count)]))
        ++count;
    return count;
}

int CZoomWnd::AddOwner(HWND view)
{
    if (m_owners[0] != view) {
        // Shifts from the back so that no entry is overwritten before it is copied; the eighth
        // owner drops out.
        for (size_t i = kOwners - 1; i > 0; --i)
            m_owners[i] = m_owners[i - 1];
        m_owners[0] = view;
    }
    return CountLiveOwners();
}

int CZoomWnd::MoveOwnerToFront(HWND view)
{
    int found = kOwners;
    for (int i = 0; i < kOwners; ++i)
        if (m_owners[static_cast<size_t>(i)] == view) {
            found = i;
            break;
        }
    // A swap, not a rotation: A, B, C with C requested becomes C, B, A. The answer is still the
    // old position, here 2.
    if (found >= 1 && found < kOwners)
        std::swap(m_owners[0], m_owners[static_cast<size_t>(found)]);
    return found;
}

int CZoomWnd::RemoveOwner(HWND view)
{
    int found = kOwners;
    for (int i = 0; i < kOwners; ++i)
        if (m_owners[static_cast<size_t>(i)] == view) {
            found = i;
            break;
        }
    // Closes the gap, because an empty slot ends the search in FindLiveOwner and the count in
    // CountLiveOwners.
    for (int i = found; i < kOwners - 1; ++i)
        m_owners[static_cast<size_t>(i)] = m_owners[static_cast<size_t>(i + 1)];
    m_owners[kOwners - 1] = nullptr;
    return CountLiveOwners();
}

HWND CZoomWnd::GetOwnerAt(int index) const
{
    return index >= 0 && index < kOwners ? m_owners[static_cast<size_t>(index)] : nullptr;
}

HWND CZoomWnd::FindLiveOwner() const
{
    for (HWND owner : m_owners) {
        if (!owner)
            break;
        if (::IsWindow(owner))
            return owner;
    }
    return nullptr;
}

// ---- zoom and refresh ----

int CZoomWnd::Refresh(const CPoint* point, int paintMode, BOOL erase)
{
    // Works once and is tested before visibility, so a hidden window uses it up too. A skipped
    // call stores neither the point nor the mode.
    if (m_nFlags & kSkipRefresh) {
        m_nFlags &= ~kSkipRefresh;
        return 0;
    }
    if (!IsLive() || !IsWindowVisible())
        return 0;
    // Hands the keyboard focus back to the main window if this window holds it.
    if (::GetFocus() == m_hWnd)
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->SetFocus();
    if (point)
        m_ptShow = *point;
    // Kept in a member because later paints that Windows itself requests send the same mode to the
    // owner.
    m_nPaintMode = paintMode;
    Invalidate(erase);
    UpdateWindow();
    return 1;
}

int CZoomWnd::SetZoomEntry(int entry)
{
    if (entry < 0 || entry >= kEntries)
        return -1;
    const ZoomEntry& e = Entries()[static_cast<size_t>(entry)];
    // From the initial 0x10102, entry 2 clears the low byte and sets 4, giving 0x10104: 25%, with
    // show and follow untouched. The separator entry has mask 0 and changes nothing.
    m_nFlags = (m_nFlags & ~e.mask) | e.bits;
    if (IsLive() && IsWindowVisible()) {
        Refresh(nullptr, 0, TRUE);
        // Still queues a repaint when the skip flag made Refresh return early.
        Invalidate(TRUE);
    }
    return entry;
}

int CZoomWnd::FindEntryForCommand(UINT command)
{
    // Command 0 is refused, since it would otherwise match the separator row.
    for (int i = 0; i < kEntries; ++i)
        if (Entries()[static_cast<size_t>(i)].command == command && command != 0)
            return i;
    return -1;
}

int CZoomWnd::HasZoomBits(int entry) const
{
    if (entry < 0 || entry >= kEntries)
        return 0;
    // Answers the matching bits, not 0 or 1: with flags 0x10102 entry 1 gives 2 and entry 0 gives
    // 0.
    return Entries()[static_cast<size_t>(entry)].bits & m_nFlags;
}

int CZoomWnd::GetZoomPercent() const
{
    switch (m_nFlags & kZoomMask) {
    case 2: return 50;
    case 4: return 25;
    default: return 100;
    }
}

// ---- the image ----

int CZoomWnd::SetImage(const char* path, int pageInFile)
{
    if (!path) {
        m_strImagePath.clear();
        m_nImagePage = 0;
        m_gear.ReleaseImages();
        return 0;
    }
    // Requiring pixels means that a page which failed to load is tried again on the next call.
    if (m_strImagePath == path && m_nImagePage == pageInFile && m_gear.HasPixels())
        return 0;
    m_strImagePath = path;
    m_nImagePage = pageInFile;
    // The old image goes before the file is checked, so a failed load leaves no page of another
    // file on show.
    m_gear.ReleaseImages();
    // The status only tells that the file is there; the renderer opens regular files only, so a
    // pipe or a folder named as the page image gives no image and never blocks.
    struct stat status {};
    if (m_strImagePath.empty() || ::stat(m_strImagePath.c_str(), &status) != 0)
        return 0;
    // LoadPage answers 0 for success, which is turned into 1 here.
    return m_gear.LoadPage(m_strImagePath, pageInFile, false) == 0 ? 1 : 0;
}

CGear* CZoomWnd::GetLoadedGear() { return m_gear.HasPixels() ? &m_gear : nullptr; }

// ---- messages ----

void CZoomWnd::OnPaint()
{
    // Built even without an owner, because it validates the update region; otherwise Windows would
    // keep sending paint messages.
    CPaintDC dc(this);
    // SendMessage returns only after the owner has painted, so the pointer to this local DC stays
    // valid. The cast to CDC* comes first because the receiver reads the parameter as that type.
    if (HWND owner = FindLiveOwner())
        ::SendMessage(owner, WM_SCAN_PAINT, reinterpret_cast<WPARAM>(static_cast<CDC*>(&dc)), m_nPaintMode);
}

BOOL CZoomWnd::OnEraseBkgnd(CDC* pDC)
{
    // The owner is asked first; a zero answer falls through to the grey fill.
    if (HWND owner = FindLiveOwner())
        if (::SendMessage(owner, WM_SCAN_ERASE, reinterpret_cast<WPARAM>(pDC), m_nPaintMode) != 0)
            return TRUE;
    if (!pDC)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, RGB(128, 128, 128));
    return TRUE;
}

void CZoomWnd::OnClose()
{
    // The owner view hides the window and may split its frame so that the scan pane replaces it.
    if (HWND owner = FindLiveOwner()) {
        ::PostMessage(owner, WM_COMMAND, ID_SCAN_WINDOW_TOGGLE, 0);
        return;
    }
    // The window is only hidden, so its flags, owners and image remain for the next showing.
    ShowWindow(SW_HIDE);
}

void CZoomWnd::OnSysCommand(UINT nID, LPARAM)
{
    for (int i = 0; i < kEntries; ++i) {
        const ZoomEntry& entry = Entries()[static_cast<size_t>(i)];
        if (entry.bits && entry.sysMenuId == nID) {
            SetZoomEntry(i);
            return;
        }
    }
    // Moving, sizing, closing and other system commands keep their standard handling.
    Default();
}

void CZoomWnd::UpdateSystemMenuChecks()
{
    CMenu* menu = IsLive() ? GetSystemMenu(FALSE) : nullptr;
    if (!menu)
        return;
    for (const ZoomEntry& entry : Entries())
        if (entry.bits)
            menu->CheckMenuItem(entry.sysMenuId, MF_BYCOMMAND | ((m_nFlags & entry.bits) ? MF_CHECKED : MF_UNCHECKED));
}

LRESULT CZoomWnd::OnInitMenu(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    // Checks are set each time a menu is about to open, so code that changes the flags need not
    // touch the menu.
    UpdateSystemMenuChecks();
    return result;
}

void CZoomWnd::OnDestroy()
{
    // A maximized or minimized window does not have its normal rectangle, so the one stored
    // earlier is kept.
    if (!IsZoomed() && !IsIconic()) {
        CRect rect;
        GetWindowRect(&rect);
        WriteProfileRectById(IDS_PROFILE_ZOOM_WND_RECT, rect);
    }
    WriteProfileIntById(IDS_PROFILE_ZOOM_WND_FLAGS, m_nFlags);
    Default();
}
