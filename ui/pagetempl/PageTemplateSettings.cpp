/*
 * Edits one page layout, held in m_format, through number fields with spins, two lists and a
 * scaled preview. The handlers change m_format, and the fields, lists and preview are then redrawn
 * from it. The preview passes its mouse messages to the dialog, which turns the point back into
 * page units, finds a margin line near it and moves that margin. m_flags marks the dialog's own
 * writes to its controls, so that the change handlers ignore them. EditLayout works on a copy and
 * hands it back only after OK.
 */
#include "ui/pagetempl/PageTemplateSettings.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DiagonalCursors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The paper kinds in list order, then the orientations.
constexpr UINT kPaperTexts[] = {46008, 46007, 46009, 46021};
// The order here and in kPaperTexts matters: OnPaperKind and OnOrientation store the selected list
// index itself as the paper type or orientation.
constexpr UINT kOrientationTexts[] = {46005, 46006};
constexpr UINT kUnitInches = 52000;
constexpr UINT kUnitCm = 52001;
// The statics that receive the unit's name; 1091 is missing from the run because it is kPreview.
constexpr int kUnitStatics[] = {1088, 1089, 1090, 1092, 1093, 1094};
constexpr UINT kNoSizeMessage = 46039;
constexpr UINT kCaption = 46040;

// Portrait width and height in score units, one row per paper type: 77724 / 9144 is 8.5 inches,
// 75600 / 3600 is 21 cm. ApplyOrientation turns them for landscape.
constexpr int kPaperSizes[3][2] = {{77724, 100584}, {75600, 106920}, {77724, 128016}};

}  // namespace

IMPLEMENT_DYNAMIC(CPagePreviewWnd, CStatic)

BEGIN_MESSAGE_MAP(CPagePreviewWnd, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CPagePreviewWnd::SetPage(int width, int height, int left, int top, int right, int bottom, bool shadow)
{
    m_width = width;
    m_height = height;
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_shadow = shadow;
    // The page may be set before the control has a window; the values are then kept for the first
    // paint. No erase is asked for, since Draw fills the whole client area.
    if (m_hWnd)
        Invalidate(FALSE);
}

bool CPagePreviewWnd::GetPageRect(const CRect& client, CRect& page, double& scale) const
{
    // A page without size would divide the scale by zero: nothing to draw or drag then.
    if (m_width <= 0 || m_height <= 0 || client.Width() <= 0 || client.Height() <= 0)
        return false;
    // The smaller ratio makes both sides fit, and 0.95 leaves a border. A page of 77724 x 100584
    // in a client area of 200 x 210 is limited by its height: it becomes 154 x 199 pixels, placed
    // at x 23, y 5.
    scale = 0.95 * std::min(static_cast<double>(client.Width()) / m_width, static_cast<double>(client.Height()) / m_height);
    const int w = static_cast<int>(m_width * scale);
    const int h = static_cast<int>(m_height * scale);
    const int x = client.left + (client.Width() - w) / 2;
    const int y = client.top + (client.Height() - h) / 2;
    page = CRect(x, y, x + w, y + h);
    return true;
}

// Reverses GetPageRect's scaling. The result is not limited to the page: a point left of it gives
// a negative x. One pixel stands for many units, about 504 at a scale of 0.00198, so a drag moves
// in steps of that size.
bool CPagePreviewWnd::ClientToPage(CPoint point, CPoint& page) const
{
    CRect client;
    GetClientRect(&client);
    CRect rect;
    double scale = 0;
    if (!GetPageRect(client, rect, scale))
        return false;
    page.x = static_cast<int>((point.x - rect.left) / scale);
    page.y = static_cast<int>((point.y - rect.top) / scale);
    return true;
}

void CPagePreviewWnd::Draw(CDC& dc, const CRect& client) const
{
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CRect page;
    double scale = 0;
    if (!GetPageRect(client, page, scale))
        return;
    // Drawn before the page, which then covers all of it but a strip of 4 pixels on the right and
    // below.
    if (m_shadow) {
        CRect shadow = page;
        shadow.OffsetRect(4, 4);
        dc.FillSolidRect(&shadow, GetSysColor(COLOR_BTNSHADOW));
    }
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush white(RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&outline);
    CBrush* oldBrush = dc.SelectObject(&white);
    dc.Rectangle(&page);
    // The margin lines run across the whole page and stay inside it, wherever the margins are.
    CPen margin(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    // The pen returned here is outline, not the DC's own, so oldPen must keep the one from the
    // first selection.
    dc.SelectObject(&margin);
    // The rectangle's right and bottom lie one past the page, hence the - 1. A right margin wider
    // than the page puts its line on the left edge.
    const auto inX = [&](double x) { return std::clamp(static_cast<int>(x), static_cast<int>(page.left), static_cast<int>(page.right - 1)); };
    const auto inY = [&](double y) { return std::clamp(static_cast<int>(y), static_cast<int>(page.top), static_cast<int>(page.bottom - 1)); };
    const int xs[] = {inX(page.left + scale * m_left), inX(page.right - scale * m_right)};
    const int ys[] = {inY(page.top + scale * m_top), inY(page.bottom - scale * m_bottom)};
    for (int x : xs) {
        // LineTo leaves out its end point, so a line to page.bottom ends on the page's last row.
        dc.MoveTo(x, page.top);
        dc.LineTo(x, page.bottom);
    }
    for (int y : ys) {
        dc.MoveTo(page.left, y);
        dc.LineTo(page.right, y);
    }
    // The local pens and brush are destroyed on return and must not be selected in the DC by then.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CPagePreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Drawn off screen first, so that a drag does not flicker.
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // another one. The size is kept at 1 or more for an empty client area.
    bitmap.CreateCompatibleBitmap(&dc, std::max(1, static_cast<int>(client.Width())), std::max(1, static_cast<int>(client.Height())));
    CBitmap* old = memory.SelectObject(&bitmap);
    Draw(memory, client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // bitmap is declared after memory and so destroyed before it; it has to be out of the DC by
    // then.
    memory.SelectObject(old);
}

LRESULT CPagePreviewWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The preview is a picture only: its mouse messages are the dialog's, as over a plain static.
    if ((message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) && GetParent()) {
        // The coordinates are signed 16-bit values: without the cast to short, -3 would arrive as
        // 65533.
        CPoint point(static_cast<short>(LOWORD(static_cast<DWORD>(lParam))), static_cast<short>(HIWORD(static_cast<DWORD>(lParam))));
        ClientToScreen(&point);
        GetParent()->ScreenToClient(&point);
        return GetParent()->SendMessage(message, wParam, MAKELPARAM(point.x, point.y));
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(CPageTemplateSettings, CDialog)

BEGIN_MESSAGE_MAP(CPageTemplateSettings, CDialog)
    ON_CONTROL(EN_CHANGE, kName, OnNameChange)
    ON_CONTROL_RANGE(EN_CHANGE, kFirstEdit, kFirstEdit + kFieldCount - 1, OnLengthChange)
    ON_NOTIFY_RANGE(UDN_DELTAPOS, kFirstSpin, kFirstSpin + kFieldCount - 1, OnSpin)
    ON_CONTROL(CBN_SELCHANGE, kPaperKind, OnPaperKind)
    ON_CONTROL(CBN_SELCHANGE, kOrientation, OnOrientation)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPageTemplateSettings::CPageTemplateSettings(CWnd* parent) : CDialog(kTemplate, parent) {}

// The size is set first because the table is portrait: landscape Legal becomes 77724 x 128016 and
// is then swapped to 128016 x 77724. A custom page keeps its two lengths but can still be swapped.
void CPageTemplateSettings::ApplyPaperKind(CPageFormat& format)
{
    const int kind = format.GetPaperType();
    if (kind >= PAPER_LETTER && kind <= PAPER_LEGAL)
        format.SetSize(kPaperSizes[kind][0], kPaperSizes[kind][1]);
    ApplyOrientation(format);
}

// Swaps only when the sides contradict the orientation, so a second call changes nothing and a
// square page stays as it is. The margins are not turned with the page.
void CPageTemplateSettings::ApplyOrientation(CPageFormat& format)
{
    const int w = format.GetWidth();
    const int h = format.GetHeight();
    if ((format.GetOrientation() == ORIENTATION_PORTRAIT && w > h) || (format.GetOrientation() == ORIENTATION_LANDSCAPE && w < h))
        format.SetSize(h, w);
}

// The reach around a line is an eighth of the page width in both directions, 9715 units for a
// width of 77724. With left and top margins of 9144 on a Letter page, the point (9000, 50000)
// gives kDragLeft and (9000, 10000) gives the corner kDragLeft + kDragTop. Where both opposite
// lines are in reach, left wins over right and top over bottom.
int CPageTemplateSettings::HitTest(const CPageFormat& f, CPoint p)
{
    const int c = f.GetWidth() / 8;
    const int left = f.GetLeftMargin();
    const int right = f.GetWidth() - f.GetRightMargin();
    const int top = f.GetTopMargin();
    const int bottom = f.GetHeight() - f.GetBottomMargin();
    const auto near = [c](int value, int line) { return std::abs(value - line) <= c; };
    // A line is drawn across the whole page but can be grabbed only between the two crossing
    // margins, widened by the reach.
    const bool inHeight = p.y >= top - c && p.y <= bottom + c;
    const bool inWidth = p.x >= left - c && p.x <= right + c;
    int mode = 0;
    if (inHeight && near(p.x, left))
        mode += kDragLeft;
    else if (inHeight && near(p.x, right))
        mode += kDragRight;
    if (inWidth && near(p.y, top))
        mode += kDragTop;
    else if (inWidth && near(p.y, bottom))
        mode += kDragBottom;
    return mode;
}

// Opposite corners lie on the same diagonal and share a cursor. HitTest never adds left to right
// or top to bottom, so those sums need no case.
LPCSTR CPageTemplateSettings::CursorOfMode(int mode)
{
    switch (mode) {
    case kDragTop:
    case kDragBottom: return IDC_SIZENS;
    case kDragLeft:
    case kDragRight: return IDC_SIZEWE;
    case kDragLeft + kDragTop:
    case kDragRight + kDragBottom: return IDC_SIZENWSE;
    case kDragRight + kDragTop:
    case kDragLeft + kDragBottom: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

// 9144 / 2.54 is exactly 3600. A setting other than 1 means inches.
int CPageTemplateSettings::UnitsPerShownUnit() { return AppGetInt(PROP_PAGE_UNITS) == 1 ? 3600 : 9144; }

CString CPageTemplateSettings::LengthText(int units)
{
    CString text;
    text.Format("%.1f", static_cast<double>(units) / UnitsPerShownUnit());
    return text;
}

// Adding 0.5 before the cut rounds a positive length to the nearest tenth: 77724 units in inches
// give 85.5 and so position 85.
int CPageTemplateSettings::SpinPosition(int units) { return static_cast<int>(static_cast<double>(units) / UnitsPerShownUnit() * 10 + 0.5); }

int CPageTemplateSettings::GetLength(int field) const
{
    switch (field) {
    case kWidth: return m_format.GetWidth();
    case kHeight: return m_format.GetHeight();
    case kLeft: return m_format.GetLeftMargin();
    case kRight: return m_format.GetRightMargin();
    case kTop: return m_format.GetTopMargin();
    default: return m_format.GetBottomMargin();
    }
}

// The format takes the size as a pair and the margins as a group of four, so the untouched values
// are passed back in. SetMargins expects top, bottom, left, right, which is not the order of
// Field.
void CPageTemplateSettings::SetLength(int field, int units)
{
    CPageFormat& f = m_format;
    switch (field) {
    case kWidth: f.SetSize(units, f.GetHeight()); break;
    case kHeight: f.SetSize(f.GetWidth(), units); break;
    case kLeft: f.SetMargins(f.GetTopMargin(), f.GetBottomMargin(), units, f.GetRightMargin()); break;
    case kRight: f.SetMargins(f.GetTopMargin(), f.GetBottomMargin(), f.GetLeftMargin(), units); break;
    case kTop: f.SetMargins(units, f.GetBottomMargin(), f.GetLeftMargin(), f.GetRightMargin()); break;
    default: f.SetMargins(f.GetTopMargin(), units, f.GetLeftMargin(), f.GetRightMargin()); break;
    }
}

CSpinButtonCtrl* CPageTemplateSettings::Spin(int field) { return field >= 0 && field < kFieldCount && m_spins[field].m_hWnd ? &m_spins[field] : nullptr; }

// Attaches controls only, no values; the base class's OnInitDialog brings it about, so the lists
// and spins are usable right after that call.
void CPageTemplateSettings::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPaperKind, m_paperKind);
    DDX_Control(pDX, kOrientation, m_orientation);
    for (int field = 0; field < kFieldCount; ++field)
        DDX_Control(pDX, kFirstSpin + field, m_spins[field]);
}

// In centimetres the page sides run from 10.0 to 40.0, in inches from 4.0 to 16.0; margins start
// at 0. The test relies on kWidth and kHeight coming first in Field.
void CPageTemplateSettings::SpinRange(int field, int& lower, int& upper) const
{
    const bool cm = UnitsPerShownUnit() == 3600;
    lower = field <= kHeight ? (cm ? 100 : 40) : 0;
    upper = cm ? 400 : 160;
}

// Setting the text raises EN_CHANGE. Without the flag OnLengthChange would store the rounded text:
// a width of 75600 shows as 8.3 inches and would come back as 75895.
void CPageTemplateSettings::ShowLength(int field)
{
    m_flags |= kWritingEdit;
    SetDlgItemText(kFirstEdit + field, LengthText(GetLength(field)));
    m_flags &= ~kWritingEdit;
    if (CSpinButtonCtrl* spin = Spin(field))
        spin->SetPos32(SpinPosition(GetLength(field)));
}

void CPageTemplateSettings::UpdatePreview()
{
    const CPageFormat& f = m_format;
    m_preview.SetPage(f.GetWidth(), f.GetHeight(), f.GetLeftMargin(), f.GetTopMargin(), f.GetRightMargin(), f.GetBottomMargin(), true);
}

BOOL CPageTemplateSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_preview.SubclassDlgItem(kPreview, this);
    // Both lists must be filled before Refresh, which selects their items by index.
    for (UINT id : kPaperTexts)
        m_paperKind.AddString(LoadStringText(id));
    for (UINT id : kOrientationTexts)
        m_orientation.AddString(LoadStringText(id));
    const CString unit = LoadStringText(UnitsPerShownUnit() == 3600 ? kUnitCm : kUnitInches);
    for (int id : kUnitStatics)
        SetDlgItemText(id, unit);
    UpdatePreview();
    Refresh();
    return TRUE;
}

void CPageTemplateSettings::Refresh()
{
    for (int field = 0; field < kFieldCount; ++field) {
        int lower = 0;
        int upper = 0;
        // The range comes before ShowLength sets the position, because the spin limits a position
        // to the range it has at that moment.
        SpinRange(field, lower, upper);
        if (CSpinButtonCtrl* spin = Spin(field))
            spin->SetRange32(lower, upper);
        ShowLength(field);
    }
    m_flags |= kSelectingCombo;
    const int kind = m_format.GetPaperType();
    m_paperKind.SetCurSel(kind >= PAPER_LETTER && kind <= PAPER_CUSTOM ? kind : -1);
    const int orientation = m_format.GetOrientation();
    m_orientation.SetCurSel(orientation == ORIENTATION_LANDSCAPE || orientation == ORIENTATION_PORTRAIT ? orientation : -1);
    m_flags &= ~kSelectingCombo;
    // Trimmed for the field only; m_format keeps the blanks until the user types or OK stores the
    // field's text.
    CString name(m_format.GetName().c_str());
    name.Trim();
    m_flags |= kWritingEdit;
    SetDlgItemText(kName, name);
    m_flags &= ~kWritingEdit;
    // For the other kinds the size follows from the paper, so its fields are locked.
    const BOOL custom = kind == PAPER_CUSTOM;
    for (int field : {kWidth, kHeight}) {
        GetDlgItem(kFirstEdit + field)->EnableWindow(custom);
        GetDlgItem(kFirstSpin + field)->EnableWindow(custom);
    }
}

void CPageTemplateSettings::OnNameChange()
{
    if (m_flags & kWritingEdit)
        return;
    CString name;
    GetDlgItemText(kName, name);
    m_format.SetName(name.GetString());
}

// Text that is empty or not a number counts as 0, so clearing the width empties the preview until
// a number is typed. The edit itself is not rewritten, which leaves the caret alone during typing.
void CPageTemplateSettings::OnLengthChange(UINT id)
{
    if (m_flags & kWritingEdit)
        return;
    const int field = static_cast<int>(id) - kFirstEdit;
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    // A typed number outside the spin's range is still stored; only the spin keeps to its range.
    SetLength(field, static_cast<int>(std::atof(text.GetString()) * UnitsPerShownUnit()));
    if (CSpinButtonCtrl* spin = Spin(field))
        spin->SetPos32(SpinPosition(GetLength(field)));
    UpdatePreview();
}

void CPageTemplateSettings::OnSpin(UINT id, NMHDR* header, LRESULT* result)
{
    *result = 1;  // the dialog sets the position itself
    const int field = static_cast<int>(id) - kFirstSpin;
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    // The position before the step plus the proposed change: 85 + 1 gives 86, the text 8.6 and, in
    // inches, 78638 units.
    const int position = step->iPos + step->iDelta;
    int lower = 0;
    int upper = 0;
    SpinRange(field, lower, upper);
    // A step that leaves the range is dropped, not cut to the limit. After 20 inches are typed the
    // spin stands at its limit of 160, so one step down gives 15.9.
    if (position >= lower && position <= upper) {
        CString text;
        text.Format("%.1f", position / 10.0);
        m_flags |= kWritingEdit;
        SetDlgItemText(kFirstEdit + field, text);
        m_flags &= ~kWritingEdit;
        SetLength(field, static_cast<int>(std::atof(text.GetString()) * UnitsPerShownUnit()));
        Spin(field)->SetPos32(SpinPosition(GetLength(field)));
    }
    UpdatePreview();
}

void CPageTemplateSettings::OnPaperKind()
{
    if (m_flags & kSelectingCombo)
        return;
    const int kind = m_paperKind.GetCurSel();
    if (kind < 0)
        return;
    // The type has to be stored first, since ApplyPaperKind reads it from the format.
    m_format.SetPaperType(kind);
    ApplyPaperKind(m_format);
    UpdatePreview();
    Refresh();
}

void CPageTemplateSettings::OnOrientation()
{
    if (m_flags & kSelectingCombo)
        return;
    const int orientation = m_orientation.GetCurSel();
    if (orientation < 0)
        return;
    // A custom page is swapped too, so Refresh has to show the new width and height.
    m_format.SetOrientation(orientation);
    ApplyOrientation(m_format);
    UpdatePreview();
    Refresh();
}

// The result says only whether there is a page to scale by. inside is separate and refers to the
// whole preview window, including the border around the page.
bool CPageTemplateSettings::PreviewPoint(CPoint dialogPoint, CPoint& page, bool& inside) const
{
    CRect rect;
    m_preview.GetWindowRect(&rect);
    ScreenToClient(&rect);
    inside = rect.PtInRect(dialogPoint) != FALSE;
    CPoint local = dialogPoint;
    ClientToScreen(&local);
    m_preview.ScreenToClient(&local);
    return m_preview.ClientToPage(local, page);
}

void CPageTemplateSettings::OnMouseMove(UINT flags, CPoint point)
{
    CPoint page;
    bool inside = false;
    const bool valid = PreviewPoint(point, page, inside);
    // The mode is chosen only while the button is up, so a drag keeps its line even when it passes
    // another one.
    if (!(flags & MK_LBUTTON)) {
        m_dragMode = valid && inside ? HitTest(m_format, page) : 0;
        ::SetCursor(::LoadCursor(nullptr, CursorOfMode(m_dragMode)));
        return;
    }
    // Without the capture the button was not pressed on a margin line here. Outside the preview
    // the margin waits at its last place and follows again when the mouse returns.
    if (!valid || !inside || !m_dragMode || GetCapture() != this)
        return;
    CPageFormat& f = m_format;
    int top = f.GetTopMargin();
    int bottom = f.GetBottomMargin();
    int left = f.GetLeftMargin();
    int right = f.GetRightMargin();
    // Right and bottom margins are measured from the far edge: x 70000 on a width of 77724 gives a
    // right margin of 7724.
    if (m_dragMode & kDragTop)
        top = page.y;
    if (m_dragMode & kDragBottom)
        bottom = f.GetHeight() - page.y;
    if (m_dragMode & kDragLeft)
        left = page.x;
    if (m_dragMode & kDragRight)
        right = f.GetWidth() - page.x;
    f.SetMargins(top, bottom, left, right);
    for (int field : {kLeft, kRight, kTop, kBottom})
        ShowLength(field);
    UpdatePreview();
}

// Relies on the mode found by the last move; without a line near, no capture is taken and no drag
// starts.
void CPageTemplateSettings::OnLButtonDown(UINT, CPoint point)
{
    CPoint page;
    bool inside = false;
    if (PreviewPoint(point, page, inside) && inside && m_dragMode)
        SetCapture();
}

void CPageTemplateSettings::OnLButtonUp(UINT, CPoint point)
{
    if (GetCapture() == this)
        ReleaseCapture();
    CPoint page;
    bool inside = false;
    PreviewPoint(point, page, inside);
    // After a release inside, the mode stays for the next press; outside, no line is in reach any
    // more.
    if (!inside) {
        m_dragMode = 0;
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }
}

void CPageTemplateSettings::OnOK()
{
    // A page without width or height cannot be laid out or printed.
    if (m_format.GetWidth() <= 0 || m_format.GetHeight() <= 0) {
        CMessageBoxService::Instance().Show(LoadStringText(kNoSizeMessage), LoadStringText(kCaption), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Read again because Refresh may have shown the name trimmed without storing it.
    CString name;
    GetDlgItemText(kName, name);
    m_format.SetName(name.GetString());
    CDialog::OnOK();
}

bool CPageTemplateEditor::EditLayout(CPageFormat& layout, CWnd* parent)
{
    CPageTemplateSettings dialog(parent);
    dialog.m_format = layout;
    // Cancel and a dialog that could not be created both end here, with layout unchanged.
    if (dialog.DoModal() != IDOK)
        return false;
    layout = dialog.m_format;
    return true;
}
