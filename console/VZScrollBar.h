// A slider drawn from bitmaps, paired with a hidden system scroll bar that holds its range and
// position, and the auto-repeat that steps it while the mouse is held on its track.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

// Repeats an action while the mouse button is held: first after 7 ticks of 50 ms, then after 3,
// then every tick; paused while the mouse is outside the owner window.
class CVZRepetition {
public:
    static constexpr UINT_PTR kFirstTimerId = 1753;
    static constexpr int kTimerTries = 20;
    static constexpr UINT kTickMs = 50;
    static constexpr int kFirstThreshold = 7;

    virtual ~CVZRepetition() = default;
    virtual void OnRepeat() = 0;

    void Start();
    void OnRepeatTimer();
    void OnRepeatMouseMove(UINT flags, CPoint point);
    void Stop();
    bool IsRepeating() const { return m_bActive != 0; }
    UINT_PTR GetRepeatTimer() const { return m_nTimer; }

protected:
    // Sets the run's timer on the owner; false when that id cannot be had.
    virtual bool SetRepeatTimer(UINT_PTR id);

    int m_nTotalTicks = 0;
    int m_nRepeats = 0;
    int m_nTicksSince = 0;
    int m_nThreshold = kFirstThreshold;
    int m_bInside = 0;
    int m_bActive = 0;
    UINT_PTR m_nTimer = 0;
    CWnd* m_pOwner = nullptr;
};

class CVZScrollBar : public CWnd, public CVZRepetition {
    DECLARE_DYNCREATE(CVZScrollBar)
public:
    static constexpr const char* kClassName = "VZScrollBar";
    // Registers the window class once per process: start-up may call it first, creation makes sure of it.
    static bool RegisterClass();

    CVZScrollBar();
    ~CVZScrollBar() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes a dialog's scroll bar as the value bar: its id is doubled and this window takes its
    // place and its old id.
    BOOL Attach(CScrollBar* existing);
    bool SetBitmaps(UINT track, UINT thumb, int travelLeft, int travelTop, int travelRight, int travelBottom,
                    UINT trackMask = 0, UINT thumbMask = 0, UINT disabledTrack = 0, UINT disabledThumb = 0);

    void SetRange(int minimum, int maximum, BOOL redraw = TRUE);
    void GetRange(int* minimum, int* maximum) const;
    int GetPos() const;
    void SetPos(int position, BOOL redraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL);
    void SetBackground(CBrush* brush, COLORREF colour)
    {
        m_pBackBrush = brush;
        m_backColor = colour;
    }

    // The position for the thumb's leading edge, and the edge for the value bar's position.
    int PosFromThumb(int edge) const;
    int ThumbFromPos() const;
    void SendScroll(UINT code, int position);

    CScrollBar* GetValueBar() const { return m_pValueBar; }
    bool IsHorizontal() const { return m_bHorizontal != 0; }
    bool IsDragging() const { return m_bDragging != 0; }
    CRect GetThumbRect() const { return m_rcThumb; }
    CRect GetTravelRect() const { return m_rcTravel; }

    void OnRepeat() override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    void OnEnable(BOOL enable);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnDestroy();

    // Along the axis: the travel's start, the last place of the leading edge, the thumb's length.
    int From() const;
    int To() const;
    int ThumbLength() const;
    // Puts the thumb's leading edge at `edge` (kept within the travel); true when it moved.
    bool PlaceThumb(int edge);
    int Along(CPoint p) const { return m_bHorizontal ? p.x : p.y; }
    void FitThumbAcross();

    CScrollBar* m_pValueBar = nullptr;
    int m_bOwnsValueBar = 0;
    int m_nDirection = 0;  // 1 towards lower values
    int m_bHorizontal = 1;
    CRect m_rcClient;
    CRect m_rcTravel;
    CRect m_rcThumbHome;
    CRect m_rcThumb;
    int m_nDragOffset = 0;
    int m_nTrackPos = 0;
    int m_bDragging = 0;
    CBrush* m_pBackBrush = nullptr;
    COLORREF m_backColor;
    CSize m_trackSize;
    CBitmap* m_pTrack = nullptr;
    CBitmap* m_pThumb = nullptr;
    CBitmap* m_pTrackMask = nullptr;
    CBitmap* m_pThumbMask = nullptr;
    CBitmap* m_pTrackDisabled = nullptr;
    CBitmap* m_pThumbDisabled = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The console's position bar: a bar of its own class and no behaviour of its own.
class CLScroll : public CVZScrollBar {
    DECLARE_DYNCREATE(CLScroll)
};
