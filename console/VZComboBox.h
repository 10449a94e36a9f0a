// The console's combo box: a text field (an edit for editable boxes), a bitmap drop-down button
// for editable boxes, and a pop-up list that opens over the box with the selected entry on the
// box's text. Towards its parent it behaves as a system combo box.
#pragma once

#include "console/VZKit.h"
#include "console/VZScrollBar.h"

#include <memory>

// A window that follows activation and wants it left alone while a pop-up of a child closes (the
// playback console).
class IVZActivationFollower {
public:
    virtual ~IVZActivationFollower() = default;
    virtual void SetFollowActivation(bool follow) = 0;
};

class CVZComboBox;

class CVZComboButton : public CVZButton {};

// The pop-up's list: the entry under the mouse is the selection; a press on an entry tells the
// pop-up (selection change from the list's id).
class CVZListBox : public CListBox {
public:
    int m_nId = -1;
    // The entry under a client point, or -1.
    int ItemFromPoint(CPoint point) const;

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

    DECLARE_MESSAGE_MAP()
};

class CVZPopUnrollWnd : public CWnd {
public:
    static constexpr int kVisibleRows = 9;
    static constexpr int kScrollBarWidth = 11;

    CVZPopUnrollWnd();
    ~CVZPopUnrollWnd() override;

    using CWnd::Create;
    BOOL Create(CVZComboBox* box, UINT listId, UINT scrollId);
    // Places the pop-up for the box's rectangle on the screen.
    void Place(const CRect& boxOnScreen);
    // Shows it for the box where it is now / hides it, the remembered selection back in the list.
    void Open();
    void Close();
    // Closes it and tells the box's parent the choice was cancelled.
    void Cancel();
    bool IsOpen() const { return m_hWnd && IsWindowVisible(); }

    CVZListBox& List() { return *m_pList; }
    CVZScrollBar& ScrollBar() { return *m_pScrollBar; }
    int GetItemHeight() const { return m_nItemHeight; }
    int GetRemembered() const { return m_nRemembered; }
    void SetDropWidth(int width) { m_nDropWidth = width; }
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    void Choose();
    // The child under a point of the pop-up's client area (the list or the scroll bar), or null.
    CWnd* ChildAt(CPoint point);
    // Passes a mouse message to a child in its own coordinates.
    void Forward(CWnd* child, UINT message, UINT flags, CPoint point);

    CVZComboBox* m_pBox = nullptr;
    UINT m_nListId = 0;
    UINT m_nScrollId = 0;
    int m_nItemHeight = 14;
    int m_nVisibleRows = kVisibleRows;
    int m_nScrollWidth = kScrollBarWidth;
    int m_nDropWidth = 0;
    std::unique_ptr<CVZListBox> m_pList;
    std::unique_ptr<CVZScrollBar> m_pScrollBar;
    int m_nRemembered = -1;
    HWND m_hFocusBefore = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CVZComboBox : public CWnd {
public:
    static constexpr UINT kHandCursor = 219;

    CVZComboBox();
    ~CVZComboBox() override;

    using CWnd::Create;
    BOOL Create(DWORD comboStyle, const RECT& rect, CWnd* parent, UINT id);
    // Takes the place of a dialog's combo box, whose id is halved.
    BOOL ReplaceDlgItem(UINT id, CWnd* dialog);
    void CopyFrom(CComboBox* source);
    // Index -1: the box's own height.
    int SetItemHeight(int index, UINT height);
    void SetTextAlignment(DWORD style);
    void SetBackgroundBrush(CBrush* brush) { m_pBackBrush = brush; }
    void SetDropWidth(int width);

    int GetCount() const;
    int GetCurSel() const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int AddString(LPCSTR text);
    void ResetContent();
    int FindStringExact(int start, LPCSTR text) const;
    int SelectString(int start, LPCSTR text);
    int SetCurSel(int index);

    void Layout(const CRect& onScreen);
    void ShowPopUp();
    void Notify(UINT code);

    UINT GetStyleBits() const { return m_nStyle; }
    CEdit* GetEdit() const { return m_pEdit.get(); }
    CVZStatic* GetTextField() const { return m_pText.get(); }
    CVZComboButton* GetButton() const { return m_pButton.get(); }
    CVZPopUnrollWnd* GetPopUp() const { return m_pPopup.get(); }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    bool HasList() const;
    // The items and selection of a system combo box window.
    void CopyFromWindow(CWnd* source);
    CWnd* TextWindow() const;

    LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKillFocus(CWnd* next);
    void OnDestroy();

    int m_nId = 0;
    UINT m_nStyle = 0;
    std::unique_ptr<CEdit> m_pEdit;
    std::unique_ptr<CVZStatic> m_pText;
    std::unique_ptr<CVZComboButton> m_pButton;
    std::unique_ptr<CVZPopUnrollWnd> m_pPopup;
    CBrush* m_pBackBrush = nullptr;
    HCURSOR m_hHand = nullptr;
    int m_bHasButton = 0;
    int m_nDropWidth = 0;
    int m_nButtonWidth = 14;
    int m_nButtonHeight = 14;

    DECLARE_MESSAGE_MAP()
};
