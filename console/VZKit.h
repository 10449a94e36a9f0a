// The console's owner-drawn controls: a process-wide cache of bitmaps and cursors loaded by
// resource id, bitmap buttons and check boxes with up to three display states, and the coloured
// number box that shows a voice or channel number.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

#include <map>
#include <memory>

// One bitmap of the cache with its size.
struct CVZBitmap {
    std::unique_ptr<CBitmap> bitmap;
    int width = 0;
    int height = 0;
};

class CVZResourceCache {
public:
    static CVZResourceCache& Instance();
    ~CVZResourceCache();

    // The bitmap of that id, loaded on first use; null when it cannot be loaded (nothing is kept,
    // so a later call tries again). The size is filled when asked for.
    CBitmap* GetBitmap(UINT id, int* width = nullptr, int* height = nullptr);
    // The cursor of that id, loaded on first use; a null cursor is not kept.
    HCURSOR GetCursor(UINT id);
    // How often a bitmap was read from the resources (each miss counts).
    int BitmapLoads() const { return m_loads; }
    // Forgets every bitmap (tests that swap the resource folder).
    void Clear();

private:
    CVZResourceCache() = default;
    std::map<UINT, std::unique_ptr<CVZBitmap>> m_bitmaps;
    std::map<UINT, HCURSOR> m_cursors;
    int m_loads = 0;
};

// A button drawn from bitmaps: display states 0 to 2, each with normal, pressed, disabled and
// hover images, and one mask shared by all.
class CVZButton : public CButton {
public:
    static constexpr int kSlots = 13;
    static constexpr int kMaskSlot = 12;
    static constexpr COLORREF kTransparent = RGB(255, 0, 255);

    CVZButton();
    ~CVZButton() override;

    using CButton::Create;
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes over a dialog's button and makes it owner-drawn (its other style bits stay).
    BOOL SubclassButton(UINT id, CWnd* parent);

    // Normal and pressed images of state 0 are required; the others are set when not 0. True when
    // every given id loaded.
    bool SetBitmaps(UINT normal0, UINT pressed0, UINT normal1 = 0, UINT pressed1 = 0, UINT normal2 = 0, UINT pressed2 = 0);
    bool SetDisabledBitmaps(UINT state0, UINT state1 = 0, UINT state2 = 0);
    // 0 clears a slot.
    bool SetHoverBitmaps(UINT state0, UINT state1 = 0, UINT state2 = 0);
    bool SetMaskBitmap(UINT id);
    // 0 to 2; a change repaints.
    void SetState(int state);
    int GetState() const { return m_nState; }
    CSize GetMaxBitmapSize() const;
    // True: drawn directly (through the mask when there is one); false: magenta shows what is behind.
    void SetMaskMode(bool direct) { m_bMaskMode = direct ? 1 : 0; }
    bool IsHover() const { return m_bHover != 0; }

    // The image slot drawn for the current look (-1: none), and the drawing itself.
    int ChooseSlot(bool disabled, bool pressed) const;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void DrawBitmap(CDC* dc, int slot, const CRect& rect);

protected:
    bool LoadSlot(int slot, UINT id);

    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDblClk(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    CBitmap* m_bitmaps[kSlots] = {};
    CSize m_sizes[kSlots];
    int m_nState = 0;
    BYTE m_bHover = 0;
    BYTE m_bMaskMode = 1;

    DECLARE_MESSAGE_MAP()
};

// A check box drawn from bitmaps: the pressed image of the state while checked. It flips on the
// press, so the click notification on release sees the new state.
class CVZCheckBox : public CVZButton {
public:
    BOOL GetChecked() const { return m_bChecked; }
    void SetChecked(BOOL checked);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point);

    int m_bChecked = 0;

    DECLARE_MESSAGE_MAP()
};

// The combo box's text field: a static of its own class.
class CVZStatic : public CStatic {};

// A number (shown one higher) on a fill colour, white or black text by the colour's lightness.
class CChanBox : public CStatic {
public:
    ~CChanBox() override;
    using CStatic::Create;
    BOOL Create(int number, COLORREF colour, const RECT& rect, CWnd* parent, UINT id);
    void SetColor(COLORREF colour);
    // -1 shows nothing.
    void SetNumber(int number);
    int GetNumber() const { return m_nNumber; }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetFillColor() const { return m_fillColor; }

    // White when red + 2 x green + blue is 384 or less.
    static COLORREF TextColorFor(COLORREF fill);

protected:
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnDestroy();

    CBrush m_brush;
    COLORREF m_fillColor = 0;
    int m_nNumber = -1;
    std::unique_ptr<CFont> m_font;
    COLORREF m_textColor = RGB(255, 255, 255);

    DECLARE_MESSAGE_MAP()
};
