// The main frame's status bar: the message pane, five text panes the score view fills (part, page,
// position, page size, zoom) and five icon panes that show and switch the score view's page mode.
// Clicking a text pane opens its command or menu; an icon pane's picture follows hovering, the
// current mode and its disabled state.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBar.h"

#include <array>
#include <memory>



constexpr UINT ID_INDICATOR_PART = 21;
constexpr UINT ID_INDICATOR_PAGE = 22;
constexpr UINT ID_INDICATOR_POSITION = 40000;
constexpr UINT ID_INDICATOR_PAGE_SIZE = 18;
constexpr UINT ID_INDICATOR_ZOOM = 16;
constexpr UINT ID_INDICATOR_MODE_FIRST = 360;  // 360 to 364: the icon panes
constexpr UINT ID_GOTO = 32876;
constexpr UINT ID_MODIFY_PAGE_STRUCTURE = 32818;
constexpr UINT ID_SHOW_IMAGE_INFORMATION = 32815;
constexpr UINT ID_ZOOM_FIRST_STEP = 40270;
constexpr UINT IDR_ZOOM_MENU = 130;
constexpr UINT kStatusIconFirst = 40900;
// The two-bit field of the application flags the go-to dialog preselects by.
constexpr DWORD APPFLAG_GOTO_FIELD = 0x300;

class CKRStatusBar : public CStatusBar {
    DECLARE_DYNAMIC(CKRStatusBar)
public:
    static constexpr int kSlots = 5;
    enum SlotState { Normal = 0, Hover = 1, Current = 2, Disabled = 3 };
    // Pane indexes.
    static constexpr int kPartPane = 1;
    static constexpr int kPagePane = 2;
    static constexpr int kPositionPane = 3;
    static constexpr int kPageSizePane = 4;
    static constexpr int kFirstModePane = 5;
    static constexpr int kZoomPane = 10;
    // The commands the icon slots post, and the mode each is current for (-1 never).
    static constexpr UINT kSlotCommands[kSlots] = {906, 904, 905, 903, 902};
    static constexpr UINT kSlotTips[kSlots] = {63519, 63521, 63522, 63520, 63523};
    static const UINT kIndicators[11];

    CKRStatusBar();
    ~CKRStatusBar() override;

    // After the indicators: the icon panes' look, their tips and the bar's height.
    void Setup();
    void UpdateModePanes();
    void SetModePanesEnabled(const std::array<bool, kSlots>& enabled);
    // 0 to 3: the mode of slot mode + 1; anything else: none is current.
    void SetCurrentMode(int mode) { m_nMode = mode; }
    int GetSlotState(int slot) const { return m_states[static_cast<size_t>(slot)]; }
    bool IsSlotDisabled(int slot) const { return m_disabled[static_cast<size_t>(slot)]; }
    CString GetSlotTip(int slot) const;
    // The icon panes' tips (made by Setup); null before.
    CToolTipCtrl* GetToolTip() const { return m_tips.get(); }
    const CBitmap& GetIcon(int state, int slot) const { return m_icons[static_cast<size_t>(state)][static_cast<size_t>(slot)]; }

protected:
    void DrawPaneExtra(CDC& dc, int nIndex, const CRect& rect) override;
    // Hover follows the point (client coordinates); (-1, -1) ends every hover.
    void HoverAt(CPoint point);
    bool PaneHit(int index, CPoint point) const;
    // Posts a command to the frame; sends one to the main window and answers its result.
    virtual void PostCommand(UINT command);
    virtual LRESULT SendCommand(UINT command);
    void ShowZoomMenu(CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnSize(UINT nType, int cx, int cy);
    // Moves each icon pane's tip to where the pane is now.
    void PlaceTips();

    std::array<std::array<CBitmap, kSlots>, 4> m_icons;
    std::array<int, kSlots> m_states{Disabled, Disabled, Disabled, Disabled, Disabled};
    std::array<bool, kSlots> m_disabled{true, true, true, true, true};
    int m_nMode = 5;
    std::unique_ptr<CToolTipCtrl> m_tips;
    DECLARE_MESSAGE_MAP()
};
