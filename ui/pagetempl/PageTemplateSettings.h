// The page layout editor of the page setup: one named layout (paper kind, orientation, page size,
// margins, name) edited in fields with spins and on a scaled preview whose margin lines can be
// dragged. Lengths are score units (1/9144 inch), shown in inches or centimetres by the
// application's unit setting, one decimal; the spins hold tenths of the shown unit.
#pragma once

#include "app/dialogs/DocumentPageSetupDlg.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "score/model/PageFormat.h"

// The page preview: the page scaled into the client area with its shadow and its margin lines.
class CPagePreviewWnd : public CStatic {
    DECLARE_DYNAMIC(CPagePreviewWnd)
public:
    // Keeps the page and repaints.
    void SetPage(int width, int height, int left, int top, int right, int bottom, bool shadow);

    // The page's rectangle and scale in a client area this size; false when the page or the area
    // has no size (a width or height of 0 or below), so nothing can be drawn or dragged.
    bool GetPageRect(const CRect& client, CRect& page, double& scale) const;
    // A client point in page units; false where GetPageRect is.
    bool ClientToPage(CPoint point, CPoint& page) const;
    // The whole picture into a DC covering the client area.
    void Draw(CDC& dc, const CRect& client) const;

    int GetPageWidth() const { return m_width; }
    int GetPageHeight() const { return m_height; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_shadow = false;
};

class CPageTemplateSettings : public CDialog {
    DECLARE_DYNAMIC(CPageTemplateSettings)
public:
    static constexpr UINT kTemplate = 131;

    static constexpr int kPreview = 1091;
    static constexpr int kName = 1185;
    static constexpr int kPaperKind = 1137;
    static constexpr int kOrientation = 1138;
    // Edits and spins in the order width, height, left, right, top, bottom.
    static constexpr int kFirstEdit = 1152;
    static constexpr int kFirstSpin = 1168;
    static constexpr int kFieldCount = 6;
    enum Field { kWidth, kHeight, kLeft, kRight, kTop, kBottom };

    // Margin-drag modes, added: a corner is one horizontal and one vertical mode.
    static constexpr int kDragLeft = 0x20;
    static constexpr int kDragRight = 0x02;
    static constexpr int kDragTop = 0x10;
    static constexpr int kDragBottom = 0x01;

    // Flags: the dialog writes an edit itself; it selects a combo item itself.
    static constexpr DWORD kWritingEdit = 0x01;
    static constexpr DWORD kSelectingCombo = 0x02;

    explicit CPageTemplateSettings(CWnd* parent = nullptr);

    // Letter, A4 and Legal set the paper's size, custom keeps it; then the orientation.
    static void ApplyPaperKind(CPageFormat& format);
    // Swaps width and height where needed: portrait width <= height, landscape width >= height.
    static void ApplyOrientation(CPageFormat& format);
    // The drag mode of a point in page units on a page of this format (0: no margin line near).
    static int HitTest(const CPageFormat& format, CPoint page);
    // The standard cursor of a drag mode.
    static LPCSTR CursorOfMode(int mode);

    // Score units per shown unit: 9144 (inches) or 3600 (cm), by the application's setting.
    static int UnitsPerShownUnit();
    // The shown text of a length ("%.1f") and its spin position in tenths.
    static CString LengthText(int units);
    static int SpinPosition(int units);

    // The layout edited; the caller fills it before DoModal and takes it after OK (its name is the
    // name field's text).
    CPageFormat m_format;
    CPagePreviewWnd m_preview;
    int GetDragMode() const { return m_dragMode; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNameChange();
    void OnLengthChange(UINT id);
    void OnSpin(UINT id, NMHDR* header, LRESULT* result);
    void OnPaperKind();
    void OnOrientation();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    void UpdatePreview();
    int GetLength(int field) const;
    void SetLength(int field, int units);
    void ShowLength(int field);
    // The spin range of a field in tenths.
    void SpinRange(int field, int& lower, int& upper) const;
    CSpinButtonCtrl* Spin(int field);
    // A dialog client point in the preview's page units; false outside the preview or without a page.
    bool PreviewPoint(CPoint dialogPoint, CPoint& page, bool& inside) const;

    CComboBox m_paperKind;
    CComboBox m_orientation;
    CSpinButtonCtrl m_spins[kFieldCount];
    DWORD m_flags = 0;
    int m_dragMode = 0;
};

// Runs the page layout editor for the page setup's New and Edit.
class CPageTemplateEditor : public IPageLayoutEditor {
public:
    bool EditLayout(CPageFormat& layout, CWnd* parent) override;
};
