// CZoomWnd: the process-wide floating scan view window. It shows the scanned page that belongs to
// the score under the mouse, magnified around the matching point of the scan. It paints nothing of
// its own: it asks the score view that used it last (its first live owner) to paint it, through
// message WM_SCAN_PAINT, and that view draws the page through the window's page renderer.
#pragma once

#include "platform/ui/Wnd.h"
#include "image/gear/Gear.h"

#include <array>
#include <memory>
#include <string>

// To the owner view: WM_SCAN_ERASE asks whether it paints the background (wParam CDC*, lParam the
// paint mode; non-zero answer: it does), WM_SCAN_PAINT asks it to paint (same arguments).
constexpr UINT WM_SCAN_ERASE = 0x801;
constexpr UINT WM_SCAN_PAINT = 0x802;
// The score view's commands for the window.
constexpr UINT ID_SCAN_ZOOM_NORMAL = 285;
constexpr UINT ID_SCAN_ZOOM_50 = 286;
constexpr UINT ID_SCAN_ZOOM_25 = 287;
constexpr UINT ID_SCAN_WINDOW_TOGGLE = 288;

class CZoomWnd : public CWnd {
    DECLARE_DYNAMIC(CZoomWnd)
public:
    static constexpr int kOwners = 8;
    static constexpr int kZoomMask = 0xFF;
    static constexpr int kShowImage = 0x100;
    // The show bits are the second byte less the skip bit.
    static constexpr int kShowMask = 0x7F00;
    static constexpr int kSkipRefresh = 0x8000;
    static constexpr int kFollowMouse = 0x10000;
    // Construction: zoom 50%, show, follow.
    static constexpr int kInitialFlags = 65794;
    static constexpr int kEntries = 4;
    struct ZoomEntry {
        int mask;
        int bits;
        UINT sysMenuId;
        UINT textId;
        UINT command;
    };
    static const std::array<ZoomEntry, kEntries>& Entries();

    // The process-wide object: made on first use, its window by Create. Release destroys both.
    static CZoomWnd& Shared();
    // Null while there is no object.
    static CZoomWnd* GetShared();
    static void ReleaseShared();

    CZoomWnd();
    ~CZoomWnd() override;

    // Makes the window once (nothing when it exists): placed from the profile or at the right of
    // the work area, owned by the main window, hidden. FALSE when it cannot be made.
    BOOL Create();
    using CWnd::Create;
    bool IsLive() const { return m_hWnd && ::IsWindow(m_hWnd); }

    // The owner list, most recent first; the answers count the live owners from the front.
    int AddOwner(HWND view);
    // Position the view was found at (it then comes first from 1 to 7), 8 when not found.
    int MoveOwnerToFront(HWND view);
    int RemoveOwner(HWND view);
    HWND GetOwnerAt(int index) const;
    // The first owner that is a live window, walking past dead entries up to an empty one.
    HWND FindLiveOwner() const;

    // Repaints the visible window at once; a point becomes the point to show. 0 when skipped (the
    // skip flag, cleared) or the window is not visible, else 1.
    int Refresh(const CPoint* point, int paintMode, BOOL erase);
    // Entry 0 to 3: the entry's bits replace the zoom; answers the entry or -1.
    int SetZoomEntry(int entry);
    static int FindEntryForCommand(UINT command);
    int HasZoomBits(int entry) const;
    int GetZoomPercent() const;
    bool IsShowingImage() const { return (m_nFlags & kShowMask) != 0; }
    bool IsFollowingMouse() const { return (m_nFlags & kFollowMouse) != 0; }
    void SkipNextRefresh() { m_nFlags |= kSkipRefresh; }
    int GetFlags() const { return m_nFlags; }
    void SetFlags(int flags) { m_nFlags = flags; }

    // Loads the page (from 1) of the BMP or TIFF file into the renderer; null path clears. 0 when
    // nothing was loaded (cleared, the same path and page already loaded, or the file or page cannot
    // be read), 1 when the page loaded. Paths are compared exactly: file names differing in case are
    // two files.
    int SetImage(const char* path, int pageInFile);
    // The renderer when it holds an image with pixels, else null.
    CGear* GetLoadedGear();
    CGear& GetRenderer() { return m_gear; }
    const std::string& GetImagePath() const { return m_strImagePath; }
    int GetImagePage() const { return m_nImagePage; }
    CPoint GetPointToShow() const { return m_ptShow; }
    int GetPaintMode() const { return m_nPaintMode; }

    // Checks the system menu's zoom entries that the flags select.
    void UpdateSystemMenuChecks();

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnClose();
    void OnSysCommand(UINT nID, LPARAM lParam);
    LRESULT OnInitMenu(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    void PostNcDestroy() override {}
    DECLARE_MESSAGE_MAP()

private:
    int CountLiveOwners() const;

    CGear m_gear;
    std::array<HWND, kOwners> m_owners{};
    int m_nFlags = kInitialFlags;
    std::string m_strImagePath;
    int m_nImagePage = 0;
    CPoint m_ptShow;
    int m_nPaintMode = 0;
};
