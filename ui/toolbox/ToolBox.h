// The tool box: a dockable, floatable control bar holding small child windows that draw
// themselves (bitmap buttons, separators and sliders). Buttons post their command to the main
// window; the command targets' update handlers set each control's enabled and checked state.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBar.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

class CKRToolBox;


// Dynamic layout modes.
constexpr DWORD LM_STRETCH = 0x01;
constexpr DWORD LM_HORZ = 0x02;
constexpr DWORD LM_MRUWIDTH = 0x04;
constexpr DWORD LM_HORZDOCK = 0x08;
constexpr DWORD LM_VERTDOCK = 0x10;

// The timer a held button (and a dragged slider) uses.
constexpr UINT_PTR kToolBoxHoldTimer = 12;
// Bitmaps are drawn with this colour left out.
constexpr COLORREF kToolBoxTransparent = RGB(255, 0, 255);

class CKRToolBoxCtrl : public CWnd {
public:
    CKRToolBoxCtrl(CKRToolBox* bar, int width, int height) : m_pBar(bar), m_nWidth(width), m_nHeight(height) {}
    ~CKRToolBoxCtrl() override;

    virtual int GetCommandId() const { return 0; }
    virtual void SetCheck(bool) {}
    virtual bool GetCheck() const { return false; }
    virtual void SetHorizontal() {}
    virtual void SetVertical() {}
    virtual void SelectCommand(int) {}
    virtual void ClosePopups() {}
    virtual CKRToolBox* GetSubBox() const { return nullptr; }

    // Makes the control's window: a visible child of its bar at its own size.
    BOOL CreateControl(CWnd* parent, UINT nID);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    CKRToolBox* GetBar() const { return m_pBar; }

protected:
    // Hands a mouse message to the bar with the point in the bar's client coordinates.
    void ForwardToBar(UINT message, UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point) { ForwardToBar(WM_RBUTTONDOWN, nFlags, point); }
    void OnRButtonUp(UINT nFlags, CPoint point) { ForwardToBar(WM_RBUTTONUP, nFlags, point); }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // Copies what DrawControl paints off screen to the window in one step.
    void OnPaint();
    virtual void DrawControl(CDC& dc) = 0;
    void AskForLeave();

    CKRToolBox* m_pBar;
    int m_nWidth;
    int m_nHeight;
    DECLARE_MESSAGE_MAP()
};

class CKRToolBoxBtn : public CKRToolBoxCtrl {
public:
    enum State { Normal = 0, Hover = 1, Pressed = 3 };
    // Images in the order normal, hover, disabled, pressed.
    CKRToolBoxBtn(CKRToolBox* bar, int command, UINT normal, UINT hover, UINT disabled, UINT pressed, int width,
                  int height);
    ~CKRToolBoxBtn() override;

    int GetCommandId() const override { return m_nCommand; }
    void SetCommandId(int command);
    void SetCheck(bool check) override { m_bChecked = check; }
    bool GetCheck() const override { return m_bChecked; }
    void SelectCommand(int id) override;
    void ClosePopups() override;
    CKRToolBox* GetSubBox() const override { return m_subBox.get(); }

    // Replaces the four images and repaints.
    void SetBitmaps(UINT normal, UINT hover, UINT disabled, UINT pressed);
    const std::array<UINT, 4>& GetBitmapIds() const { return m_ids; }
    int GetState() const { return m_nState; }
    // The image shown now (0 to 3): disabled wins, then checked, then the visual state.
    int ShownImage() const;

protected:
    void DrawControl(CDC& dc) override;
    bool Active() const;
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnTimer(UINT_PTR nIDEvent);
    void Release();
    void PopOutSubBox();
    void LoadImages();

    std::array<UINT, 4> m_ids{};
    std::array<CBitmap, 4> m_images;
    int m_nState = Normal;
    int m_nCommand;
    bool m_bChecked = false;
    bool m_bHeld = false;
    std::unique_ptr<CKRToolBox> m_subBox;
    DECLARE_MESSAGE_MAP()
};

class CKRToolBoxSeparator : public CKRToolBoxCtrl {
public:
    static constexpr int kThickness = 10;
    CKRToolBoxSeparator(CKRToolBox* bar, int height) : CKRToolBoxCtrl(bar, kThickness, height) {}
    // Lying in a row: narrow and tall; in a column: wide and flat.
    void SetHorizontal() override;
    void SetVertical() override;

protected:
    void DrawControl(CDC& dc) override;
    void OnLButtonDown(UINT nFlags, CPoint point) { ForwardToBar(WM_LBUTTONDOWN, nFlags, point); }
    void OnLButtonUp(UINT nFlags, CPoint point) { ForwardToBar(WM_LBUTTONUP, nFlags, point); }
    void OnLButtonDblClk(UINT nFlags, CPoint point) { ForwardToBar(WM_LBUTTONDBLCLK, nFlags, point); }
    void OnMouseMove(UINT nFlags, CPoint point) { ForwardToBar(WM_MOUSEMOVE, nFlags, point); }
    DECLARE_MESSAGE_MAP()
};

class CKRToolBoxSlider : public CKRToolBoxCtrl {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 16;
    static constexpr int kThumbWidth = 15;
    static constexpr UINT kThumbImages[3] = {670, 671, 672};  // normal, hot or dragged, disabled
    static constexpr UINT kTrackImages[2] = {668, 669};       // enabled, disabled

    CKRToolBoxSlider(CKRToolBox* bar, int command);
    int GetCommandId() const override { return m_nCommand; }
    // Clamps to the range; a change tells the main window (synchronously) and repaints.
    virtual void SetPos(int value);
    int GetPos() const { return m_nPos; }
    bool IsDragging() const { return m_bDragging; }
    bool IsHot() const { return m_bHot; }
    // Where the thumb is drawn, and which thumb image.
    int ThumbX() const;
    UINT ShownThumb() const;

protected:
    void DrawControl(CDC& dc) override;
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    // What letting go does before the command is posted (the tempo slider springs back).
    virtual void OnReleased() {}

    std::array<CBitmap, 3> m_thumbs;
    std::array<CBitmap, 2> m_tracks;
    int m_nCommand;
    bool m_bDragging = false;
    bool m_bHot = false;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 50;
    bool m_bGuard = false;
    DECLARE_MESSAGE_MAP()
};

// The spring-loaded tempo slider: while held away from the middle it asks the engine to speed
// playback up or slow it down; let go, it returns to the middle.
class CKRTempoToolBoxSlider : public CKRToolBoxSlider {
public:
    static constexpr int kMiddle = 50;
    // Where the engine's command words go (word, parameter).
    using EngineSink = std::function<void(DWORD, int)>;

    CKRTempoToolBoxSlider(CKRToolBox* bar, int command) : CKRToolBoxSlider(bar, command) {}
    void SetEngineSink(EngineSink sink) { m_sink = std::move(sink); }
    void SetPos(int value) override;
    // The engine's tempo-scaling word for a slider position.
    static DWORD TempoWord(int pos);

protected:
    void OnReleased() override;
    EngineSink m_sink;
};

// The CCmdUI the tool box gives update handlers: the control is its "other" window.
class CKRToolCmdUI : public CCmdUI {
public:
    explicit CKRToolCmdUI(CKRToolBoxCtrl* control);
    void Enable(BOOL on = TRUE) override;
    void SetCheck(int check = 1) override;
    void SetRadio(BOOL on = TRUE) override { SetCheck(on ? 1 : 0); }
    CKRToolBoxCtrl* m_pControl;
};

class CKRToolBox : public CControlBar {
    DECLARE_DYNAMIC(CKRToolBox)
public:
    CKRToolBox() = default;
    ~CKRToolBox() override;

    using CWnd::Create;
    // The bar's window, captioned with the string of nID; FALSE without a frame.
    virtual BOOL Create(CFrameWnd* pParent, DWORD dwStyle, UINT nID);
    CKRToolBoxBtn* AddButton(int command, UINT normal, UINT hover, UINT disabled, UINT pressed);
    CKRToolBoxSeparator* AddSeparator();

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    virtual CSize CalcDynamicLayout(int nLength, DWORD dwMode);
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    CKRToolBoxCtrl* FindControl(int id) const;
    void SelectCommand(int id);
    void ClosePopups();
    void CloseBar();
    void FloatAt(CPoint point);
    void OnSubToolChosen(CKRToolBoxBtn* button, bool close);
    void SetOwnerButton(CKRToolBoxBtn* button) { m_pOwnerButton = button; }
    void SetPopOutRect(const CRect& rect) { m_popOutRect = rect; }
    const std::vector<std::unique_ptr<CKRToolBoxCtrl>>& GetControls() const { return m_controls; }
    CSize GetLastSize() const { return m_lastSize; }
    // A command's tip: the text after the last '\n' of its string (empty without a string).
    static CString ToolTipText(int command);
    // The tips of the bar's controls; null unless the bar was made with CBRS_TOOLTIPS.
    CToolTipCtrl* GetToolTip() const { return m_tips.get(); }

    int m_nCellWidth = 40;
    int m_nCellHeight = 40;
    int m_nColumns = INT_MAX;

protected:
    // Updates one control: offered to the bar first, then through the target's route.
    static void UpdateControl(CKRToolBox* bar, CKRToolBoxCtrl* control, CFrameWnd* target, BOOL disable);
    CSize Layout(bool horizontal);
    bool CreateBarWindow(CFrameWnd* pParent, DWORD dwStyle, UINT nID, const CString& text);
    bool HitsItem(CPoint) const override { return false; }
    // Gives a control a tip, asked of the bar when it shows (the command may change meanwhile).
    void AddTip(CKRToolBoxCtrl* control);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    std::vector<std::unique_ptr<CKRToolBoxCtrl>> m_controls;
    CKRToolBoxBtn* m_pOwnerButton = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    CSize m_lastSize{40, 40};
    CRect m_popOutRect;
    std::unique_ptr<CToolTipCtrl> m_tips;
    CString m_tipText;  // the text handed to the tip last
};
