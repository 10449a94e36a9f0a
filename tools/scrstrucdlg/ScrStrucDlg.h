// The score structure dialog: the structure model in four columns of boxes joined to their parents
// by lines, edited with buttons, the mouse (selection, drag to reorder or reconnect) and a context
// menu; "Apply to New" accepts the working model once it passes the model's checks.
#pragma once

#include "tools/scrstruc/ScrStrucModel.h"

#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

// Mouse input of the structure control, in the control's client coordinates.
class IScrStrucMouse {
public:
    virtual void StrucButtonDown(UINT flags, CPoint pt) = 0;
    virtual void StrucMouseMove(UINT flags, CPoint pt) = 0;
    virtual void StrucButtonUp(UINT flags, CPoint pt) = 0;
    virtual void StrucRightButtonDown(UINT flags, CPoint pt) = 0;

protected:
    ~IScrStrucMouse() = default;
};

// Draws the model's shown levels as columns of boxes, off screen, and passes the mouse on.
class CScrStrucCtrl : public CStatic {
public:
    static constexpr int kRowHeight = 19;
    static constexpr int kColumnGap = 40;
    static constexpr COLORREF kBoxColour = 0x00F0FFF0;
    static constexpr COLORREF kSelectedColour = 0x00FFF0F0;
    static constexpr COLORREF kSelectionFrame = 0x00FF0000;

    CScrStrucCtrl();

    void SetModel(const CScrStrucModel* model) { m_model = model; }
    void SetMouse(IScrStrucMouse* mouse) { m_mouse = mouse; }
    void SetColumnWidth(int width) { m_columnWidth = width; }
    int ColumnWidth() const { return m_columnWidth; }
    void SetScrollOffset(int pixels) { m_scroll = pixels; }
    int ScrollOffset() const { return m_scroll; }

    // The box of an item of a level, in client coordinates.
    CRect ItemRect(int level, const CScrStrucItem& item) const;
    // The column and row under a client point (column may lie beyond the shown levels).
    int ColumnAt(CPoint pt) const;
    int RowAt(CPoint pt) const;
    // Draws the picture of a width x height client area on dc.
    void Draw(CDC* dc, int width, int height) const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonDblClk(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

private:
    const CScrStrucModel* m_model = nullptr;
    IScrStrucMouse* m_mouse = nullptr;
    int m_columnWidth = 100;
    int m_scroll = 0;
    CFont m_font;
};

class CScrStrucDlg : public CDialog, private IScrStrucMouse {
    DECLARE_DYNAMIC(CScrStrucDlg)
public:
    static constexpr UINT IDD = 132;
    static constexpr UINT kMenu = 132;
    static constexpr int kHeaderFirst = 1088;
    static constexpr int kColumns = 1119;
    static constexpr int kScrollBar = 1168;
    static constexpr int kAdd = 1024;
    static constexpr int kRemove = 1025;
    static constexpr int kDuplicate = 1026;
    static constexpr int kReset = 1027;
    static constexpr int kArrange = 1028;
    static constexpr int kMerge = 1029;
    static constexpr int kJoin = 1030;
    static constexpr int kShowVoices = 1040;
    static constexpr int kInsertDocument = 256;
    static constexpr int kInsertScorePart = 257;
    static constexpr int kInsertPart = 258;
    static constexpr int kProperties = 260;
    // Application property: show the notice when a drop would mix voices.
    static constexpr int kMixingNoticeProperty = 81;

    explicit CScrStrucDlg(const CScrStrucModel& start, CWnd* pParentWnd = nullptr);

    CScrStrucModel& Working() { return m_working; }
    const CScrStrucModel& Result() const { return m_result; }
    CScrStrucCtrl& Columns() { return m_columns; }

    // Brings the buttons in line with the selection.
    void EnableButtons();
    // A new item of the level at the row (a new document with its first score part); -1 refused.
    int InsertItem(int level, int row);
    // The rows, the scroll bar, the buttons and the picture after a change.
    void Refresh();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnAdd();
    void OnRemove();
    void OnDuplicate();
    void OnReset();
    void OnArrange();
    void OnMerge();
    void OnJoin();
    void OnShowVoices();
    void OnInsertDocument();
    void OnInsertScorePart();
    void OnInsertPart();
    void OnProperties();
    DECLARE_MESSAGE_MAP()

private:
    void StrucButtonDown(UINT flags, CPoint pt) override;
    void StrucMouseMove(UINT flags, CPoint pt) override;
    void StrucButtonUp(UINT flags, CPoint pt) override;
    void StrucRightButtonDown(UINT flags, CPoint pt) override;

    void LoadWorkingModel();
    void StoreResult();
    void UpdateScrollBar();
    void ScrollIntoView(int row);
    void InsertOfLevel(int level);
    // The pop-up of the context menu at a screen point.
    void TrackPopup(int popup, CPoint screen);

    CScrStrucModel m_start;
    CScrStrucModel m_working;
    CScrStrucModel m_result;
    CScrStrucModel m_remembered;
    CScrStrucCtrl m_columns;
    CScrollBar m_scrollBar;
    int m_columnWidth = 100;

    // The drag: where it started, where the mouse is, what was selected at the press.
    bool m_pressed = false;
    int m_startLevel = -1;
    int m_startRow = -1;
    int m_currentLevel = -1;
    int m_currentRow = -1;
    int16_t m_pressedId = -1;
    bool m_wasSelected = false;
    int m_selectedAtPress = 0;
    bool m_moved = false;
    bool m_refused = false;
};

// The "Item Properties" dialog: the item's name (editable unless read-only) and what it is.
class CScrStrucInfoDlg : public CDialog {
public:
    static constexpr UINT IDD = 133;
    static constexpr int kName = 1152;
    static constexpr int kInfo = 1153;

    CScrStrucInfoDlg(CWnd* pParentWnd = nullptr) : CDialog(IDD, pParentWnd) {}

    CString m_name;
    CString m_info;
    bool m_editable = true;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
