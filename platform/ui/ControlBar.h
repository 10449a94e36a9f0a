// Control bars: windows a frame lays out along its edges. A dockable bar sits in a row of one of
// the four sides (DockControlBar); a status bar sits along the bottom below the docked bars. Bars
// update their items through CCmdUI when the thread is idle (WM_IDLEUPDATECMDUI), routed through
// their frame like menu items.
#pragma once

#include <array>
#include <memory>

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <vector>

class CFrameWnd;

// Bar styles: where a bar may dock or sits.
// Bar styles: tips for the bar's tools, and help text in the status bar as the pointer passes.
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0800;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    // The size the bar wants: along a horizontal row when bHorz.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) = 0;
    // Updates the bar's items through pTarget's command route.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;

    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    BOOL IsVisible() const { return m_hWnd && (GetStyle() & WS_VISIBLE) != 0; }
    // The frame the bar belongs to, also while it floats in a mini frame.
    CFrameWnd* GetDockingFrame() const;
    BOOL IsFloating() const { return m_bFloating; }

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;  // the sides it may dock on; 0: not dockable
    // Where the bar is docked: AFX_IDW_DOCKBAR_* (0: not docked) and its offset along its row.
    UINT m_nDockBarID = 0;
    int m_nDockPos = 0;
    CFrameWnd* m_pDockSite = nullptr;  // the frame that made the bar
    BOOL m_bFloating = FALSE;         // it sits in a mini frame of its dock site
    // A bar its owner places itself (the palettes): the frame's dock state leaves it out.
    bool m_bOwnPlacement = false;

    // Starts dragging the bar with the mouse at screen, grab being where the mouse is from the
    // top-left of the place the bar is dropped at (the mini frame's caption uses it).
    void BeginDrag(CPoint screen, CPoint grab);
    // While the bar is dragged past the threshold: the outline, in screen coordinates, of where it
    // would go (docked on a side or floating); empty otherwise.
    CRect GetDragOutline() const;

protected:
    BOOL CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    // Dragging: a dockable bar pressed where it has no item follows the mouse; let go, it docks
    // on the side whose edge band it is over or floats there (CFrameWnd::DropControlBar).
    static constexpr int kDragThreshold = 4;
    virtual bool HitsItem(CPoint) const { return false; }
    void OnLButtonDown(UINT nFlags, CPoint point);
    // Ends a drag at point (client coordinates); false when no drag was going on.
    bool EndDrag(CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    // The outline drawn round rect (screen coordinates) by four thin windows, which leave what lies
    // inside it visible; an empty rect takes it away.
    void ShowDragOutline(const CRect& rect);
    bool m_bDragging = false;
    std::array<std::unique_ptr<CWnd>, 4> m_outline;  // top, bottom, left and right edges
    CRect m_outlineRect;
    CPoint m_dragGrab;   // where the bar was pressed (client coordinates)
    CPoint m_dragStart;  // the same point on the screen
    DECLARE_MESSAGE_MAP()
};

// Pane styles of a status bar.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// A status bar: panes of text, pane 0 stretching, the others sized to their indicator texts.
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    using CWnd::Create;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = 0xE801);
    // One pane per id; ID_SEPARATOR panes have no text of their own, the others show the string
    // of their id and are updated through their id's update handler.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    BOOL IsPaneEnabled(int nIndex) const;
    // The pane's style: SBPS_DISABLED while it is disabled (an update handler's Enable sets it).
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    // A pane's width in pixels (an indicator's starts as its text's).
    void SetPaneWidth(int nIndex, int cxWidth);
    // The bar is at least this high.
    void SetMinHeight(int cy) { m_nMinHeight = cy; }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    friend class CStatusCmdUI;
    struct Pane {
        UINT id = 0;
        CString text;
        int width = 0;
        bool enabled = true;
        UINT style = 0;  // SBPS_ flags other than SBPS_DISABLED
    };
    std::vector<Pane> m_panes;
    int m_nMinHeight = 20;
    // Draws over a pane after its frame and text (pictures of a derived bar).
    virtual void DrawPaneExtra(CDC&, int /*nIndex*/, const CRect& /*rect*/) {}
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// A tool bar of command buttons; a click sends the button's command to the frame. Buttons show
// their image of the bar's image strip (or a plain glyph without one): greyed when disabled, on a
// lighter, sunken ground when checked.
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    static constexpr int kButtonSize = 23;
    static constexpr int kSeparatorSize = 8;

    using CWnd::Create;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = 0xE800);
    // One button per id; ID_SEPARATOR makes a gap. Buttons take the strip's images in order.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    // The buttons and image size of the tool bar resource nIDResource, and its bitmap of that id.
    BOOL LoadToolBar(UINT nIDResource);
    // The image strip: the PNG of bitmap resource nIDResource, images side by side.
    BOOL LoadBitmap(UINT nIDResource);
    // The size of a button and of one image of the strip; a button is at least the image plus 7
    // pixels each way.
    BOOL SetSizes(SIZE sizeButton, SIZE sizeImage);
    CSize GetButtonSize() const { return m_sizeButton; }
    CSize GetImageSize() const { return m_sizeImage; }
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    int CommandToIndex(UINT nIDFind) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    BOOL IsButtonEnabled(UINT nID) const;
    BOOL IsButtonChecked(UINT nID) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    friend class CToolCmdUI;
    struct Button {
        UINT id = 0;
        bool enabled = true;
        int check = 0;
    };
    std::vector<Button> m_buttons;
    CSize m_sizeButton{kButtonSize, kButtonSize};
    CSize m_sizeImage{16, 15};
    std::vector<BYTE> m_strip;  // the image strip's pixels (4 bytes each, premultiplied BGRA)
    CSize m_stripSize;
    int m_stripStride = 0;
    bool Horizontal() const;
    // The strip image of button nIndex (separators take none), or -1.
    int ImageIndex(int nIndex) const;
    void DrawImage(CDC& dc, int image, CPoint at, bool enabled) const;
    bool HitsItem(CPoint point) const override;
    void OnPaint();
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
