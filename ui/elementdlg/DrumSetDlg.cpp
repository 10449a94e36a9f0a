/*
 * Edits which drum key sounds at each staff position, by dragging lines between drum names and
 * staff cells. The surface works on a copy of one row of a map, the row for the current number of
 * lines, and reports changes by WM_NOTIFY; the dialog then copies the row back. The dialog keeps
 * two maps: m_template takes each edit and drives the template name, while m_map is the result and
 * takes a row when its tab is left or on OK. The surface remembers the address of the map it was
 * given, so that map must outlive its use.
 */
#include "ui/elementdlg/DrumSetDlg.h"

#include "ui/elementdlg/TemplateDlgs.h"

#include "library/data/InstrumentNames.h"
#include "midi/model/MidiInstrument.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "playback/PlaybackSettings.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kDrumNameSet = 7;
constexpr int kStaffLeft = 168;
constexpr int kLedgerLeft = 208;
constexpr int kCellRight = 291;
constexpr int kLineRight = 292;
constexpr int kMiddleY = 200;

// The percussion instrument every editor sounds its keys on: made by the first, deleted by the last.
std::unique_ptr<CMidiInstrument> g_instrument;
int g_users = 0;

int CentreY(const CRect& r) { return (r.top + r.bottom) / 2; }

}  // namespace

// ---- the surface ----

BEGIN_MESSAGE_MAP(CDrumStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONDBLCLK()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CDrumStatic::CDrumStatic()
{
    if (g_users++ == 0) {
        g_instrument = std::make_unique<CMidiInstrument>();
        g_instrument->SetPercussion(true);
        g_instrument->SetProgram(0);
        g_instrument->SetTransposition(0);
    }
}

CDrumStatic::~CDrumStatic()
{
    if (--g_users > 0)
        return;
    // A note still sounding on the instrument (the key held as the last editor closes) ends first.
    EndAuditionOn(g_instrument.get());
    g_instrument.reset();
}

// Y centres of the staff lines, spread evenly about kMiddleY and 30 pixels apart: five lines give
// 140, 170, 200, 230 and 260. Two lines are set 60 apart, at 170 and 230, where the formula would
// give 185 and 215.
std::vector<int> CDrumStatic::LineYs(int lines)
{
    if (lines == 2)
        return {kMiddleY - 30, kMiddleY + 30};
    std::vector<int> ys;
    const int n = std::clamp(lines, 1, 5);
    for (int k = 0; k < n; ++k)
        ys.push_back(kMiddleY - 15 * (n - 1) + 30 * k);
    return ys;
}

void CDrumStatic::SetMap(const CDrumMap& map, int lines)
{
    // Only the address is kept; edits go to the m_row copy, so the caller's map stays as it is
    // until the dialog copies a row into it.
    m_shown = &map;
    m_nLines = std::clamp(lines, 1, 5);
    m_drumNames.clear();
    for (int key = kFirstKey; key <= kLastKey; ++key)
        m_drumNames.push_back(GetDrumName(key, kDrumNameSet));
    // A drag must end here: BuildCells replaces the cells its source points to, and OnMouseMove
    // reads the source whenever m_bDragging is set.
    EndDrag();
    for (int p = 0; p < CDrumMap::kPositions; ++p)
        m_row[p] = map.Get(m_nLines - 1, p);
    BuildCells();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CDrumStatic::BuildCells()
{
    m_source = m_target = nullptr;
    m_names.clear();
    m_staff.clear();
    m_cellOfKey.clear();
    for (int key = kFirstKey; key <= kLastKey; ++key) {
        CDrumField f;
        f.key = key;
        f.index = key - kFirstKey;
        f.kind = 0;
        if (key < 60) {
            // Keys below 60 fill the right column from the bottom up: key 35 has top 373, key 59
            // has 373 - 360 = 13. The anchor is the edge facing the staff.
            const int top = 373 - 15 * (key - 35);
            f.rect = CRect(358, top, 458, top + 13);
            f.anchorA = CPoint(358, CentreY(f.rect));
        } else {
            // The left column starts higher, with key 60 at 351 and key 61 at 336; here the right
            // edge faces the staff.
            const int top = 351 - 15 * (key - 60);
            f.rect = CRect(2, top, 102, top + 13);
            f.anchorA = CPoint(102, CentreY(f.rect));
        }
        m_cellOfKey[key] = static_cast<int>(m_names.size());
        m_names.push_back(f);
    }
    const int c = StaffCount(m_nLines);
    for (int p = 0; p < CDrumMap::kPositions; ++p) {
        CDrumField f;
        // Position 0 is the lowest row, and position 12, with top 193 and centre 200, lies on
        // kMiddleY. The staff's own rows are symmetrical about 12: c = 5 gives positions 8 to 16,
        // which start at kStaffLeft; the others are ledger rows and start further right.
        const int top = 373 - 15 * p;
        const bool onStaff = p >= 13 - c && p <= 11 + c;
        f.rect = CRect(onStaff ? kStaffLeft : kLedgerLeft, top, kCellRight, top + 14);
        f.key = m_row[p];
        f.index = p;
        f.kind = 1;
        f.anchorA = CPoint(f.rect.left, CentreY(f.rect));
        f.anchorB = CPoint(kCellRight, CentreY(f.rect));
        m_staff.push_back(f);
    }
}

// The pointer leads into m_names or m_staff and is good until BuildCells runs again. Rows are 15
// apart but 13 or 14 high, so a point in the gap between them hits nothing.
const CDrumField* CDrumStatic::HitTest(CPoint point) const
{
    for (const auto* cells : {&m_names, &m_staff})
        for (const CDrumField& f : *cells)
            if (f.rect.PtInRect(point))
                return &f;
    return nullptr;
}

void CDrumStatic::Connect(CDC& dc, const CDrumField& a, const CDrumField& b)
{
    // The pair of anchors, one of each cell, with the smallest horizontal distance.
    CPoint from = a.anchorA, to = b.anchorA;
    int best = -1;
    // An anchor with a negative x counts as absent. For a staff cell from 168 to 291 and a name at
    // 358 the distances are 190 and 67, so the line leaves from the right edge; a name at 102
    // gives 66 and 189 and takes the left.
    for (const CPoint& pa : {a.anchorA, a.anchorB}) {
        if (pa.x < 0)
            continue;
        for (const CPoint& pb : {b.anchorA, b.anchorB}) {
            if (pb.x < 0)
                continue;
            const int d = std::abs(pa.x - pb.x);
            if (best < 0 || d < best) {
                best = d;
                from = pa;
                to = pb;
            }
        }
    }
    dc.MoveTo(from);
    dc.LineTo(to);
}

void CDrumStatic::Draw(CDC& dc)
{
    dc.FillSolidRect(0, 0, kWidth, kHeight, kWhite);
    const int c = StaffCount(m_nLines);
    const int staffTop = kMiddleY - 15 * (c - 1);
    const int staffBottom = kMiddleY + 15 * (c - 1);
    const int fullTop = m_staff.empty() ? 13 : m_staff.back().rect.top;
    const int fullBottom = m_staff.empty() ? 387 : m_staff.front().rect.bottom;

    // Grey bars: the staff's height, the ledger column above and below, the full height.
    CBrush grey(RGB(221, 221, 221));
    CPen greyOutline(PS_SOLID, 1, RGB(170, 170, 170));
    CBrush* oldBrush = dc.SelectObject(&grey);
    CPen* oldPen = dc.SelectObject(&greyOutline);
    dc.Rectangle(kStaffLeft, staffTop - 3, 181, staffBottom + 3);
    dc.Rectangle(kLedgerLeft, fullTop, 221, staffTop - 3);
    dc.Rectangle(kLedgerLeft, staffBottom + 3, 221, fullBottom);
    dc.Rectangle(279, fullTop, kLineRight, fullBottom);
    CBrush white(kWhite);
    CPen black(PS_SOLID, 1, kBlack);
    dc.SelectObject(&white);
    dc.SelectObject(&black);
    dc.Rectangle(193, 153, 205, 247);

    // Staff lines, then the ledger lines beyond them.
    const std::vector<int> ys = LineYs(m_nLines);
    for (int y : ys)
        dc.FillSolidRect(kStaffLeft, y - 3, kLineRight - kStaffLeft, 6, kBlack);
    // Enough ledger lines to reach the outer rows: c = 5 gives 4, the highest at 140 - 120 = 20; c
    // = 1 gives 6, also ending at 200 - 180 = 20.
    const int ledgers = 7 - (c + 1) / 2;
    for (int i = 1; i <= ledgers; ++i) {
        dc.FillSolidRect(kLedgerLeft, staffTop - 30 * i - 3, kLineRight - kLedgerLeft, 6, kBlack);
        dc.FillSolidRect(kLedgerLeft, staffBottom + 30 * i - 3, kLineRight - kLedgerLeft, 6, kBlack);
    }

    // Drum names.
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", "Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    for (const CDrumField& f : m_names) {
        const bool marked = &f == m_source || &f == m_target;
        dc.SetTextColor(marked ? kBlue : kBlack);
        CRect r = f.rect;
        const CString& name = m_drumNames[static_cast<size_t>(f.index)];
        dc.DrawText(name, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (f.key < 60 ? DT_LEFT : DT_RIGHT));
    }
    dc.SelectObject(oldFont);

    // Frames of marked staff cells, then the connections.
    CBrush blueBrush(kBlue);
    for (const CDrumField& f : m_staff)
        if (&f == m_source || &f == m_target)
            dc.FrameRect(&f.rect, &blueBrush);
    for (const CDrumField& f : m_staff) {
        const auto it = m_cellOfKey.find(f.key);
        if (f.key != 0 && it != m_cellOfKey.end())
            Connect(dc, f, m_names[static_cast<size_t>(it->second)]);
    }
    if (m_bDragging && m_source && m_target) {
        CPen blue(PS_SOLID, 1, kBlue);
        dc.SelectObject(&blue);
        Connect(dc, *m_source, *m_target);
        dc.SelectObject(&black);
    }
    // GDI cannot delete an object still selected into a device context, so the earlier brush and
    // pen go back before the local ones are destroyed.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

BOOL CDrumStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void CDrumStatic::OnPaint()
{
    CPaintDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    CBitmap* old = mem.SelectObject(&surface);
    Draw(mem);
    dc.BitBlt(0, 0, kWidth, kHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

// m_row must already hold the change: the parent handles the message before SendMessage returns
// and reads the row during it.
void CDrumStatic::NotifyParent()
{
    for (CDrumField& f : m_staff)
        f.key = m_row[f.index];
    Invalidate(FALSE);
    if (CWnd* parent = GetParent()) {
        NMHDR header{};
        header.hwndFrom = GetSafeHwnd();
        header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        header.code = kChangeCode;
        parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
}

void CDrumStatic::Sound(int key) { PlayAuditionNote(key, 0, g_instrument.get(), true); }
void CDrumStatic::Silence() { StopAuditionNote(); }

void CDrumStatic::SoundAt(CPoint point)
{
    const CDrumField* f = HitTest(point);
    const int key = f ? f->key : 0;
    // Moving within one cell must not strike the note again on each mouse message.
    if (key == m_nSounding)
        return;
    if (key == 0) {
        StopSound();
        return;
    }
    m_nSounding = key;
    Sound(key);
}

void CDrumStatic::StopSound()
{
    if (m_nSounding == 0)
        return;
    m_nSounding = 0;
    Silence();
}

void CDrumStatic::EndDrag()
{
    m_bDragging = false;
    m_source = m_target = nullptr;
}

void CDrumStatic::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Capture brings the button release here even when it happens outside the window; focus lets
    // OnKillFocus end an interrupted drag.
    SetCapture();
    SetFocus();
    if (nFlags & MK_SHIFT)
        SoundAt(point);
    if (const CDrumField* f = HitTest(point)) {
        m_source = f;
        m_target = nullptr;
        m_bDragging = true;
    }
    Invalidate(FALSE);
}

void CDrumStatic::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        const CDrumField* f = HitTest(point);
        // A link needs one name and one staff cell, so a cell of the source's own kind is no
        // target.
        const CDrumField* target = f && f->kind != m_source->kind ? f : nullptr;
        if (target != m_target) {
            m_target = target;
            Invalidate(FALSE);
        }
    }
    if ((nFlags & MK_LBUTTON) && (nFlags & MK_SHIFT))
        SoundAt(point);
    else if (m_nSounding != 0 && !HitTest(point))
        StopSound();
}

// Completes a drag in either direction. After a drop the key holds just one position in the row:
// linking key 38 to position 16 while it sits at 14 clears 14, then writes 38 to 16, replacing
// what was there. Released without a target, the row stays as it is and no message goes out.
void CDrumStatic::OnLButtonUp(UINT, CPoint)
{
    if (m_bDragging && m_source && m_target) {
        const CDrumField& name = m_source->kind == 0 ? *m_source : *m_target;
        const CDrumField& place = m_source->kind == 1 ? *m_source : *m_target;
        for (BYTE& key : m_row)
            if (key == name.key)
                key = 0;
        m_row[place.index] = static_cast<BYTE>(name.key);
        EndDrag();
        NotifyParent();
    }
    EndDrag();
    StopSound();
    if (GetCapture() == this)
        ReleaseCapture();
    Invalidate(FALSE);
}

// During a left-button drag the right button cancels it; otherwise it empties the staff position
// under the mouse.
void CDrumStatic::OnRButtonDown(UINT, CPoint point)
{
    if (m_bDragging) {
        EndDrag();
        Invalidate(FALSE);
        return;
    }
    const CDrumField* f = HitTest(point);
    if (f && f->kind == 1) {
        m_row[f->index] = 0;
        NotifyParent();
    }
}

void CDrumStatic::OnKillFocus(CWnd*)
{
    if (GetCapture() == this)
        ReleaseCapture();
    EndDrag();
    StopSound();
    Invalidate(FALSE);
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDrumSetDlg, CDialog)
    ON_NOTIFY(TCN_SELCHANGE, CDrumSetDlg::kTabs, OnTabChange)
    ON_NOTIFY(CDrumStatic::kChangeCode, CDrumSetDlg::kSurface, OnSurfaceChange)
    ON_BN_CLICKED(CDrumSetDlg::kDefault, OnDefault)
    ON_BN_CLICKED(CDrumSetDlg::kLoad, OnLoadTemplate)
    ON_BN_CLICKED(CDrumSetDlg::kSave, OnSaveTemplate)
END_MESSAGE_MAP()

CDrumSetDlg::CDrumSetDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

std::unique_ptr<CDrumStatic> CDrumSetDlg::MakeSurface() { return std::make_unique<CDrumStatic>(); }

void CDrumSetDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, kTemplateName, m_strTemplateName); }

void CDrumSetDlg::ShowName(const CString& name)
{
    m_strTemplateName = name;
    SetDlgItemText(kTemplateName, name);
}

void CDrumSetDlg::CopyRow(CDrumMap& into, int lines) const
{
    for (int p = 0; p < CDrumMap::kPositions; ++p)
        into.Set(lines - 1, p, m_surface->WorkingRow()[p]);
}

BOOL CDrumSetDlg::OnInitDialog()
{
    m_store.LoadDrumSetTemplates();
    // Looked up before the base call, whose data transfer shows the name.
    m_strTemplateName = m_store.FindDrumSetTemplateName(m_map);
    CDialog::OnInitDialog();
    if (auto* tabs = Control<CTabCtrl>(kTabs)) {
        tabs->DeleteAllItems();
        tabs->InsertItem(0, LoadStringText(IDS_DRUM_TAB_ONE_LINE));
        for (int n = 2; n <= 5; ++n) {
            CString text;
            text.Format(LoadStringText(IDS_DRUM_TAB_LINES).GetString(), n);
            tabs->InsertItem(n - 1, text);
        }
    }
    m_nLines = std::clamp(m_nLines, 1, 5);
    m_surface = MakeSurface();
    // The cells are laid out in fixed pixels, so the control is set to the surface's pixel size
    // rather than the dialog template's.
    if (m_surface->SubclassDlgItem(kSurface, this))
        m_surface->SetWindowPos(nullptr, 0, 0, CDrumStatic::kWidth, CDrumStatic::kHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_surface->SetMap(m_map, m_nLines);
    if (auto* tabs = Control<CTabCtrl>(kTabs))
        tabs->SetCurSel(m_nLines - 1);
    return TRUE;
}

void CDrumSetDlg::OnSurfaceChange(NMHDR*, LRESULT* pResult)
{
    CopyRow(m_template, m_nLines);
    ShowName(m_store.FindDrumSetTemplateName(m_template));
    if (pResult)
        *pResult = 0;
}

void CDrumSetDlg::OnTabChange(NMHDR*, LRESULT* pResult)
{
    // Has to come before m_nLines changes: the surface still holds the row of the tab being left.
    CopyRow(m_map, m_nLines);
    if (auto* tabs = Control<CTabCtrl>(kTabs))
        m_nLines = std::clamp(tabs->GetCurSel() + 1, 1, 5);
    // The editor goes on showing the map it shows: the result map, or the template map once a
    // template or the default was taken.
    m_surface->SetMap(m_surface->ShownMap() ? *m_surface->ShownMap() : m_map, m_nLines);
    CopyRow(m_template, m_nLines);
    if (pResult)
        *pResult = 0;
}

void CDrumSetDlg::OnDefault()
{
    // SetMap keeps the map's address, so the member is filled and passed, not a temporary.
    m_template = CDrumMap();
    m_surface->SetMap(m_template, m_nLines);
    ShowName(m_store.FindDrumSetTemplateName(m_template));
}

void CDrumSetDlg::OnLoadTemplate()
{
    CDrumSetLoadTemplateDlg dlg(this);
    if (dlg.DoModal() != IDOK || dlg.m_strChoice.IsEmpty())
        return;
    const tagDrumSetTemplate* found = dlg.m_store.Find(dlg.m_strChoice);
    if (!found)
        return;
    // Copied because the found record belongs to the local dialog's store and goes with it when
    // this handler returns.
    m_template = found->map;
    m_surface->SetMap(m_template, m_nLines);
    ShowName(found->name);
}

void CDrumSetDlg::OnSaveTemplate()
{
    CDrumSetSaveTemplateDlg dlg(this);
    if (dlg.DoModal() != IDOK || dlg.m_strName.IsEmpty())
        return;
    tagDrumSetTemplate record;
    record.name = CDrumSetTemplateStore::StoredName(dlg.m_strName);
    record.map = m_template;
    // Lays the row on screen over the template map, so the record holds what the user sees.
    CopyRow(record.map, m_nLines);
    CDrumSetTemplateStore fresh;
    fresh.LoadDrumSetTemplates();
    fresh[dlg.m_strName] = record;
    fresh.SaveDrumSetTemplates();
    m_store.LoadDrumSetTemplates();
    ShowName(m_store.FindDrumSetTemplateName(record.map));
}

void CDrumSetDlg::OnOK()
{
    // Edits to the row on screen may not have reached m_map yet, since otherwise that happens on
    // leaving a tab.
    CopyRow(m_map, m_nLines);
    EndDialog(IDOK);
}
