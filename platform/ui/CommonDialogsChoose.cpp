// The colour and font dialogs.
#include "platform/ui/CommonDialogs.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/FontFaces.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/resource/ResourceSet.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/CommonDialogsInternal.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>
#include <cstring>

// Runs the colour and font dialogs, either from scripted answers or as drawn dialogs built from a
// resource template. In both modes DoModal clears the last error first, and a cancel leaves the
// caller's data as it was. When drawn, OnInitDialog copies the caller's settings into the controls
// and working members, the handlers change only those, and OnOK writes the result back before it
// ends the dialog. The colour dialog keeps its state in m_current and m_custom and paints its own
// swatches. The font dialog keeps its state in the controls themselves, which ReadControls turns
// into a LOGFONT both for the sample and for OK.
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)

namespace {

// The basic colours, eight a row.
constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};
// Columns times rows must match the swatch counts written out in the loops: 8 * 6 = 48 basic
// colours and 8 * 2 = 16 custom ones.
constexpr int kBasicColumns = 8;
constexpr int kBasicRows = 6;
constexpr int kCustomRows = 2;

// The font dialog's colour list: the sixteen standard colours with their names.
struct NamedColor {
    COLORREF color;
    UINT name;
};
constexpr NamedColor kNamedColors[16] = {
    {RGB(0, 0, 0), AFX_IDS_CD_COLOR_BLACK},       {RGB(128, 0, 0), AFX_IDS_CD_COLOR_MAROON},
    {RGB(0, 128, 0), AFX_IDS_CD_COLOR_GREEN},     {RGB(128, 128, 0), AFX_IDS_CD_COLOR_OLIVE},
    {RGB(0, 0, 128), AFX_IDS_CD_COLOR_NAVY},      {RGB(128, 0, 128), AFX_IDS_CD_COLOR_PURPLE},
    {RGB(0, 128, 128), AFX_IDS_CD_COLOR_TEAL},    {RGB(128, 128, 128), AFX_IDS_CD_COLOR_GRAY},
    {RGB(192, 192, 192), AFX_IDS_CD_COLOR_SILVER}, {RGB(255, 0, 0), AFX_IDS_CD_COLOR_RED},
    {RGB(0, 255, 0), AFX_IDS_CD_COLOR_LIME},      {RGB(255, 255, 0), AFX_IDS_CD_COLOR_YELLOW},
    {RGB(0, 0, 255), AFX_IDS_CD_COLOR_BLUE},      {RGB(255, 0, 255), AFX_IDS_CD_COLOR_FUCHSIA},
    {RGB(0, 255, 255), AFX_IDS_CD_COLOR_AQUA},    {RGB(255, 255, 255), AFX_IDS_CD_COLOR_WHITE},
};

// These are only the sizes offered in the list; the edit field takes any whole size within the
// limits ReadControls checks.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kMaxPoints = 1638;  // the largest size GDI fonts take

// Gives a control's place in the dialog's client coordinates, so the dialog can paint and hit-test
// there itself. An id the template lacks yields the default rectangle.
CRect ChildRect(CWnd* dlg, int id)
{
    CRect r;
    if (CWnd* item = dlg->GetDlgItem(id)) {
        item->GetWindowRect(&r);
        dlg->ScreenToClient(&r);
    }
    return r;
}

void DrawSwatch(CDC& dc, const CRect& r, COLORREF color, bool current)
{
    dc.Draw3dRect(&r, RGB(128, 128, 128), RGB(255, 255, 255));
    CRect inner = r;
    inner.DeflateRect(1, 1);
    dc.FillSolidRect(&inner, color);
    if (current) {
        // The frame lies two pixels outside the swatch, which fits because SwatchRect leaves three
        // pixels free on each side.
        CRect frame = r;
        frame.InflateRect(2, 2);
        dc.Draw3dRect(&frame, RGB(0, 0, 0), RGB(0, 0, 0));
    }
}

}  // namespace

// ---- CColorDialog ----

BEGIN_MESSAGE_MAP(CColorDialog, CCommonDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_CONTROL(EN_CHANGE, IDC_CD_COLOR_RED, OnRgbChange)
    ON_CONTROL(EN_CHANGE, IDC_CD_COLOR_GREEN, OnRgbChange)
    ON_CONTROL(EN_CHANGE, IDC_CD_COLOR_BLUE, OnRgbChange)
    ON_BN_CLICKED(IDC_CD_COLOR_ADD, OnAddCustom)
END_MESSAGE_MAP()

COLORREF* CColorDialog::GetSavedCustomColors()
{
    // One array serves the whole process, so colours added in one dialog and confirmed with OK
    // appear in the next. Callers get the array itself, not a copy.
    static COLORREF saved[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return saved;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_cc.Flags = dwFlags;
    // Black needs no flag: without CC_RGBINIT OnInitDialog starts from black anyway.
    if (clrInit != 0)
        m_cc.Flags |= CC_RGBINIT;
    m_cc.rgbResult = clrInit & 0x00FFFFFF;
    m_cc.lpCustColors = GetSavedCustomColors();
}

void CColorDialog::SetCurrentColor(COLORREF clr)
{
    // The mask keeps the three colour bytes only, so that comparing with the RGB values of kBasic
    // works.
    m_current = clr & 0x00FFFFFF;
    if (m_hWnd) {
        ShowRgb();
        Invalidate();
    }
}

INT_PTR CColorDialog::DoModal()
{
    commdlg::SetLastError(0);
    if (!AfxCommonDialogsDrawn()) {
        CCommonDialogAnswers& answers = CCommonDialogAnswers::Instance();
        answers.m_asked.emplace_back("color");
        std::optional<COLORREF> answer = CCommonDialogAnswers::Take(answers.m_colors);
        // An empty queue and a scripted cancel both end here, with m_cc unchanged.
        if (!answer)
            return IDCANCEL;
        m_cc.rgbResult = *answer & 0x00FFFFFF;
        return IDOK;
    }
    const CDialogTemplate* t = CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_CD_COLOR));
    if (!t) {
        commdlg::SetLastError(CDERR_FINDRESFAILURE);
        return IDCANCEL;
    }
    // Any result other than IDOK, a failure to create the dialog included, reaches the caller as
    // IDCANCEL.
    return DoModalIndirect(*t) == IDOK ? IDOK : IDCANCEL;
}

BOOL CColorDialog::OnInitDialog()
{
    CCommonDialog::OnInitDialog();
    m_current = (m_cc.Flags & CC_RGBINIT) ? (m_cc.rgbResult & 0x00FFFFFF) : RGB(0, 0, 0);
    // The dialog edits its own copy, so Cancel leaves the caller's sixteen colours alone. A
    // caller's array must hold all 16 entries, as no count is passed.
    if (m_cc.lpCustColors)
        std::copy(m_cc.lpCustColors, m_cc.lpCustColors + 16, m_custom);
    ShowRgb();
    return TRUE;
}

void CColorDialog::ShowRgb()
{
    // Setting a field sends EN_CHANGE, which runs OnRgbChange. Without this flag, writing red
    // would make it rebuild m_current from the new red and the old green and blue, and the next
    // two lines would then write those old values back.
    m_filling = true;
    SetDlgItemInt(IDC_CD_COLOR_RED, GetRValue(m_current), FALSE);
    SetDlgItemInt(IDC_CD_COLOR_GREEN, GetGValue(m_current), FALSE);
    SetDlgItemInt(IDC_CD_COLOR_BLUE, GetBValue(m_current), FALSE);
    m_filling = false;
}

// Area 0 is the basic grid, any other the custom grid. The cell comes from dividing the template's
// box evenly: in a box 160 wide a cell is 20 wide, and index 10 falls in column 2, row 1. Pixels
// left over by the division stay unused at the right and bottom.
CRect CColorDialog::SwatchRect(int area, int index) const
{
    CWnd* self = const_cast<CColorDialog*>(this);
    CRect box = ChildRect(self, area == 0 ? IDC_CD_COLOR_BASIC : IDC_CD_COLOR_CUSTOM);
    int rows = area == 0 ? kBasicRows : kCustomRows;
    int w = box.Width() / kBasicColumns;
    int h = box.Height() / rows;
    int col = index % kBasicColumns;
    int row = index / kBasicColumns;
    CRect r(box.left + col * w, box.top + row * h, box.left + (col + 1) * w, box.top + (row + 1) * h);
    r.DeflateRect(3, 3);
    return r;
}

void CColorDialog::OnPaint()
{
    CPaintDC dc(this);
    for (int i = 0; i < 48; ++i)
        DrawSwatch(dc, SwatchRect(0, i), kBasic[i], kBasic[i] == m_current);
    // The frame means something else here than among the basic colours: it marks the slot the next
    // Add fills, not the colour chosen.
    for (int i = 0; i < 16; ++i)
        DrawSwatch(dc, SwatchRect(1, i), m_custom[i], i == m_nextCustom);
    DrawSwatch(dc, ChildRect(this, IDC_CD_COLOR_SAMPLE), m_current, false);
}

void CColorDialog::OnLButtonDown(UINT, CPoint point)
{
    for (int area = 0; area < 2; ++area)
        for (int i = 0; i < (area == 0 ? 48 : 16); ++i) {
            CRect r = SwatchRect(area, i);
            // Undoes the margin SwatchRect took off, so the gaps between swatches are clickable
            // too. The full cells touch without overlapping, as PtInRect leaves out the right and
            // bottom edges.
            r.InflateRect(3, 3);
            if (!r.PtInRect(point))
                continue;
            if (area == 1)
                m_nextCustom = i;  // Add puts the colour here
            // This also rewrites the three number fields and repaints, which shows the moved
            // custom frame.
            SetCurrentColor(area == 0 ? kBasic[i] : m_custom[i]);
            return;
        }
}

void CColorDialog::OnRgbChange()
{
    if (m_filling)
        return;
    // Values above 255 count as 255, so a typed 300 gives 255 while the field still shows 300. An
    // empty field counts as 0.
    auto part = [this](int id) { return static_cast<BYTE>(std::min<UINT>(GetDlgItemInt(id, nullptr, FALSE), 255)); };
    m_current = RGB(part(IDC_CD_COLOR_RED), part(IDC_CD_COLOR_GREEN), part(IDC_CD_COLOR_BLUE));
    Invalidate(FALSE);
}

void CColorDialog::OnAddCustom()
{
    m_custom[m_nextCustom] = m_current;
    // After the last slot, 15, the next Add goes to slot 0 and overwrites what is there.
    m_nextCustom = (m_nextCustom + 1) % 16;
    Invalidate(FALSE);
}

void CColorDialog::OnOK()
{
    // Reads the fields once more so that the result matches what they hold at this moment.
    OnRgbChange();
    m_cc.rgbResult = m_current;
    if (m_cc.lpCustColors)
        std::copy(m_custom, m_custom + 16, m_cc.lpCustColors);
    EndDialog(IDOK);
}

// ---- CFontDialog ----

// The sample box of the font dialog: a static of the template that draws the sample itself.
class CFontSampleWnd : public CWnd {
public:
    explicit CFontSampleWnd(CFontDialog* owner) : m_owner(owner) {}

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        m_owner->PaintSample(dc, r);
    }
    DECLARE_MESSAGE_MAP()

private:
    // Not owned. The dialog holds this window through m_sample, so the pointer stays valid as long
    // as the window object exists.
    CFontDialog* m_owner;
};

BEGIN_MESSAGE_MAP(CFontSampleWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CFontDialog, CCommonDialog)
    ON_CONTROL(LBN_SELCHANGE, IDC_CD_FONT_FACES, OnChange)
    ON_CONTROL(LBN_SELCHANGE, IDC_CD_FONT_STYLES, OnChange)
    ON_CONTROL(LBN_SELCHANGE, IDC_CD_FONT_SIZES, OnSizePick)
    ON_CONTROL(EN_CHANGE, IDC_CD_FONT_SIZE, OnSizeEdit)
    ON_BN_CLICKED(IDC_CD_FONT_STRIKE, OnChange)
    ON_BN_CLICKED(IDC_CD_FONT_UNDERLINE, OnChange)
    ON_CONTROL(CBN_SELCHANGE, IDC_CD_FONT_COLOR, OnChange)
END_MESSAGE_MAP()

int CFontDialog::PointsOf(LONG lfHeight)
{
    // A height of 0 asks for the default size, taken here as 10 points.
    if (lfHeight == 0)
        return 10;
    LONG h = lfHeight < 0 ? -lfHeight : lfHeight;
    // MulDiv rounds to the nearest: a height of -13 gives 9.75, so 10 points.
    return std::max(1, static_cast<int>(MulDiv(h, 72, 96)));
}

// 10 points give 13.33, so -13. PointsOf turns the result back into the same size, because a pixel
// is finer than a point; the other direction can lose a pixel, which ReadControls guards against.
LONG CFontDialog::HeightOf(int points) { return -MulDiv(points, 96, 72); }

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_cf.Flags = dwFlags;
    if (lplfInitial) {
        m_lf = *lplfInitial;
        // The caller's structure is kept by address and written on OK, so it must live until
        // DoModal has returned. Without one, lpLogFont points at m_lf, and the rest of the code
        // can use it without a null check.
        m_cf.lpLogFont = lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    } else {
        m_cf.lpLogFont = &m_lf;
    }
    // The printer DC of CF_PRINTERFONTS is not asked: every printer draws with the screen's fonts.
}

// Defined here, not in the header, because the unique_ptr to CFontSampleWnd can only be destroyed
// where that class is complete.
CFontDialog::~CFontDialog() = default;

INT_PTR CFontDialog::DoModal()
{
    commdlg::SetLastError(0);
    if (!AfxCommonDialogsDrawn()) {
        CCommonDialogAnswers& answers = CCommonDialogAnswers::Instance();
        answers.m_asked.emplace_back("font");
        std::optional<CFontAnswer> answer = CCommonDialogAnswers::Take(answers.m_fonts);
        if (!answer)
            return IDCANCEL;
        // The answer goes to m_lf and to lpLogFont, as in OnOK, so the getters and the caller's
        // structure agree.
        m_lf = answer->font;
        *m_cf.lpLogFont = m_lf;
        m_cf.rgbColors = answer->color & 0x00FFFFFF;
        m_cf.iPointSize = PointsOf(m_lf.lfHeight) * 10;
        return IDOK;
    }
    const CDialogTemplate* t = CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_CD_FONT));
    if (!t) {
        commdlg::SetLastError(CDERR_FINDRESFAILURE);
        return IDCANCEL;
    }
    return DoModalIndirect(*t) == IDOK ? IDOK : IDCANCEL;
}

BOOL CFontDialog::OnInitDialog()
{
    CCommonDialog::OnInitDialog();
    const LOGFONT& lf = *m_cf.lpLogFont;
    commdlg::CItemList faces(GetDlgItem(IDC_CD_FONT_FACES), false);
    for (const std::string& face : GetFontFaceNames())
        faces.AddString(face.c_str());
    CString initialFace(lf.lfFaceName);
    if (!initialFace.IsEmpty()) {
        int at = faces.FindStringExact(-1, initialFace);
        if (at < 0)
            at = faces.AddString(initialFace);  // a face not installed is still offered as it was
        faces.SetCurSel(at);
    }
    commdlg::CItemList styles(GetDlgItem(IDC_CD_FONT_STYLES), false);
    for (UINT id : {AFX_IDS_CD_REGULAR, AFX_IDS_CD_ITALIC, AFX_IDS_CD_BOLD, AFX_IDS_CD_BOLD_ITALIC})
        styles.AddString(LoadStringText(id));
    // The position encodes the style: 1 for italic plus 2 for bold, so weight 700 with italic
    // selects 3. ReadControls decodes it the same way, so the order of the four texts above must
    // stay, and the list must not sort.
    styles.SetCurSel((lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0));
    commdlg::CItemList sizes(GetDlgItem(IDC_CD_FONT_SIZES), false);
    for (int s : kSizes)
        sizes.AddString(commdlg::Number(s));
    // Without CF_INITTOLOGFONTSTRUCT the structure's height is not taken as a request, and the
    // dialog starts at 10 points.
    int points = (m_cf.Flags & CF_INITTOLOGFONTSTRUCT) ? PointsOf(lf.lfHeight) : 10;
    SetDlgItemInt(IDC_CD_FONT_SIZE, static_cast<UINT>(points), FALSE);
    sizes.SelectString(-1, commdlg::Number(points));
    const bool effects = (m_cf.Flags & CF_EFFECTS) != 0;
    CheckDlgButton(IDC_CD_FONT_STRIKE, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CD_FONT_UNDERLINE, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    commdlg::CItemList colors(GetDlgItem(IDC_CD_FONT_COLOR), true);
    COLORREF initialColor = m_cf.rgbColors & 0x00FFFFFF;
    int chosen = -1;
    for (const NamedColor& c : kNamedColors) {
        // ReadControls finds the colour by its position in the combo box, so m_colors must grow in
        // step with the list, and the box must not sort its entries.
        m_colors.push_back(c.color);
        int at = colors.AddString(LoadStringText(c.name));
        if (c.color == initialColor)
            chosen = at;
    }
    // A colour outside the sixteen gets an entry of its own, so that OK without a change gives it
    // back exactly.
    if (chosen < 0) {
        m_colors.push_back(initialColor);
        chosen = colors.AddString(LoadStringText(AFX_IDS_CD_CUSTOM_COLOR));
    }
    colors.SetCurSel(chosen);
    for (int id : {IDC_CD_FONT_EFFECTS, IDC_CD_FONT_STRIKE, IDC_CD_FONT_UNDERLINE, IDC_CD_FONT_COLOR_LABEL, IDC_CD_FONT_COLOR})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(effects ? SW_SHOW : SW_HIDE);
    m_sample = std::make_unique<CFontSampleWnd>(this);
    // If the template has no sample control, the dialog works without a sample; OnChange checks
    // for that.
    if (!m_sample->SubclassDlgItem(IDC_CD_FONT_SAMPLE, this))
        m_sample.reset();
    GotoDlgCtrl(GetDlgItem(IDC_CD_FONT_FACES));
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its default control.
    return FALSE;
}

// Starts from the initial font, so members the dialog has no control for, such as the character
// set, pass through unchanged. On false, lf may be partly filled, while points and color are
// untouched. With report false it stays silent, as painting needs.
bool CFontDialog::ReadControls(LOGFONT* lf, int* points, COLORREF* color, bool report)
{
    const LOGFONT& initial = *m_cf.lpLogFont;
    *lf = initial;
    commdlg::CItemList faces(GetDlgItem(IDC_CD_FONT_FACES), false);
    int face = faces.GetCurSel();
    if (face >= 0) {
        CString name;
        faces.GetText(face, name);
        std::memset(lf->lfFaceName, 0, sizeof(lf->lfFaceName));
        // At most LF_FACESIZE - 1 characters are copied over the zeroed array, so a longer name is
        // cut and the ending NUL always remains.
        std::memcpy(lf->lfFaceName, name.GetString(), std::min<size_t>(static_cast<size_t>(name.GetLength()), LF_FACESIZE - 1));
    }
    int style = static_cast<int>(SendDlgItemMessage(IDC_CD_FONT_STYLES, LB_GETCURSEL));
    if (style >= 0) {
        bool bold = style >= 2;
        // The weight asked for stays unless the boldness changes.
        if (bold != (initial.lfWeight >= 600))
            lf->lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf->lfItalic = (style & 1) ? 1 : 0;
    }
    BOOL ok = FALSE;
    int size = static_cast<int>(GetDlgItemInt(IDC_CD_FONT_SIZE, &ok, FALSE));
    // The caller's limits can only narrow the range 1 to kMaxPoints. A caller that sets
    // CF_LIMITSIZE must fill nSizeMax too, since 0 lets no size through.
    int lo = (m_cf.Flags & CF_LIMITSIZE) ? std::max(1, m_cf.nSizeMin) : 1;
    int hi = (m_cf.Flags & CF_LIMITSIZE) ? std::min(kMaxPoints, m_cf.nSizeMax) : kMaxPoints;
    if (!ok || size < lo || size > hi) {
        if (report) {
            AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_SIZE_RANGE, commdlg::Number(lo), commdlg::Number(hi)),
                          MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(GetDlgItem(IDC_CD_FONT_SIZE));
        }
        return false;
    }
    // The height is recomputed only for a changed size, because the conversion rounds. A height of
    // -14 shows as 11 points, and 11 points convert to -15, so OK without a change would otherwise
    // alter the font.
    if (!(m_cf.Flags & CF_INITTOLOGFONTSTRUCT) || size != PointsOf(initial.lfHeight)) {
        lf->lfHeight = HeightOf(size);
        // A width made for the old height would distort the new one; 0 lets the font choose its
        // natural width.
        lf->lfWidth = 0;
    }
    *points = size;
    *color = m_cf.rgbColors & 0x00FFFFFF;
    // Without CF_EFFECTS these controls are hidden, and strikeout, underline and colour stay as
    // the caller gave them.
    if (m_cf.Flags & CF_EFFECTS) {
        lf->lfStrikeOut = IsDlgButtonChecked(IDC_CD_FONT_STRIKE) ? 1 : 0;
        lf->lfUnderline = IsDlgButtonChecked(IDC_CD_FONT_UNDERLINE) ? 1 : 0;
        int c = static_cast<int>(SendDlgItemMessage(IDC_CD_FONT_COLOR, CB_GETCURSEL));
        if (c >= 0 && static_cast<size_t>(c) < m_colors.size())
            *color = m_colors[static_cast<size_t>(c)];
    }
    return true;
}

void CFontDialog::OnChange()
{
    // The sample may not exist yet: filling the size field in OnInitDialog already sends
    // EN_CHANGE, which leads here through OnSizeEdit. The repaint reads the controls again, so no
    // state has to be passed.
    if (m_sample)
        m_sample->Invalidate();
}

void CFontDialog::OnSizeEdit()
{
    // The list marks the size typed when it offers it.
    CString text;
    GetDlgItemText(IDC_CD_FONT_SIZE, text);
    commdlg::CItemList sizes(GetDlgItem(IDC_CD_FONT_SIZES), false);
    sizes.SetCurSel(text.IsEmpty() ? -1 : sizes.FindStringExact(-1, text));
    OnChange();
}

void CFontDialog::OnSizePick()
{
    commdlg::CItemList sizes(GetDlgItem(IDC_CD_FONT_SIZES), false);
    int i = sizes.GetCurSel();
    // Nothing is selected, so the typed size stays.
    if (i < 0)
        return;
    CString text;
    sizes.GetText(i, text);
    // The resulting EN_CHANGE runs OnSizeEdit, which repaints the sample. It does not come back
    // here, since selecting an entry from code sends no LBN_SELCHANGE.
    SetDlgItemText(IDC_CD_FONT_SIZE, text);
}

void CFontDialog::PaintSample(CDC& dc, const CRect& rect)
{
    dc.FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    LOGFONT lf;
    int points = 0;
    COLORREF color = 0;
    // An invalid size, for example while the user is still typing, leaves the box blank; a message
    // here would pop up in the middle of painting.
    if (!ReadControls(&lf, &points, &color, false))
        return;
    // The sample is at most as tall as its box.
    lf.lfHeight = -std::min(MulDiv(points, 96, 72), static_cast<int>(rect.Height()));
    CFont font;
    if (!font.CreateFontIndirect(&lf))
        return;
    int saved = dc.SaveDC();
    dc.IntersectClipRect(&rect);
    dc.SelectObject(&font);
    dc.SetTextColor(color);
    dc.SetBkMode(TRANSPARENT);
    CRect box = rect;
    dc.DrawText(LoadStringText(AFX_IDS_CD_SAMPLE), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Takes the font out of the DC before the local CFont is destroyed, and removes the clipping
    // as well.
    dc.RestoreDC(saved);
}

void CFontDialog::OnOK()
{
    LOGFONT lf;
    int points = 0;
    COLORREF color = 0;
    // On a bad size the dialog stays open with the focus in the size field, and nothing has been
    // written back.
    if (!ReadControls(&lf, &points, &color, true))
        return;
    m_lf = lf;
    *m_cf.lpLogFont = lf;
    m_cf.iPointSize = points * 10;
    m_cf.rgbColors = color;
    EndDialog(IDOK);
}
