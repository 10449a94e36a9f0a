/*
 * Keeps a beat unit and a tempo in step across a list, an edit, a slider and a drawn preview. The
 * edit is the hub: the slider and the list write their number into it, and its change handler
 * clamps the value, places the slider and refreshes the preview. That handler does nothing until
 * OnInitDialog has set m_bReady. OK reads the list and the edit once more before closing.
 */
#include "ui/elementdlg/TempoDlg.h"

#include "ui/elementdlg/DialogHelpers.h"

#include "render/draw/GlyphDrawer.h"
#include "score/model/NoteValues.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <cstdlib>

using namespace elementdlg;

// ---- the preview ----

BEGIN_MESSAGE_MAP(CTempoCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CTempoCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CTempoCtrl::Draw(CDC& dc, int width, int height) const
{
    dc.FillSolidRect(0, 0, width, height, ::GetSysColor(COLOR_WINDOW));
    dc.SetTextColor(m_textColor);
    CGlyphDrawer drawer;
    drawer.SelectFontScale(&dc, 12, 12, 100);
    drawer.DrawMetronomeMark(kMarkLeft, height - kMarkAboveBottom, m_nNoteValue, m_nDots, m_nTempo);
}

void CTempoCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(1, 1);
    // A control too small to leave any area after the one-pixel border needs no bitmap.
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&surface);
    Draw(mem, client.Width(), client.Height());
    dc.BitBlt(client.left, client.top, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is selected out before the locals are destroyed, because GDI does not delete a
    // bitmap still selected into a device context.
    mem.SelectObject(old);
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CTempoDlg, CDialog)

BEGIN_MESSAGE_MAP(CTempoDlg, CDialog)
    ON_WM_HSCROLL()
    ON_CONTROL(EN_CHANGE, CTempoDlg::kTempo, OnTempoChange)
    ON_CONTROL(CBN_SELCHANGE, CTempoDlg::kBaseNote, OnBaseNoteChange)
END_MESSAGE_MAP()

CTempoDlg::CTempoDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// Empty or non-numeric text gives 0, which the callers that store the result clamp up to 30.
int CTempoDlg::TempoInEdit() const
{
    CString text;
    GetDlgItemText(kTempo, text);
    return std::atoi(text.GetString());
}

BOOL CTempoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_preview.SubclassDlgItem(kPreview, this);
    auto* combo = Control<CComboBox>(kBaseNote);
    FillCombo(combo, IDS_TEMPO_BASE_FIRST, 4);
    if (combo && combo->GetCount() == 4)
        for (int i = 0; i < 4; ++i)
            combo->SetItemData(i, static_cast<DWORD_PTR>(kBaseNoteData[i]));
    if (auto* spin = Control<CSpinButtonCtrl>(kSpin))
        spin->SetRange32(kMinTempo, kMaxTempo);
    // The slider counts in tens, so 3 to 20 stands for 30 to 200.
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        slider->SetRange(3, 20, TRUE);
    // Must come before the tempo is written below, because OnTempoChange returns at once while
    // this is false.
    m_bReady = GetDlgItem(kVisibility) && GetDlgItem(kTempo) && GetDlgItem(kBaseNote);
    if (combo) {
        // Row 1, the plain quarter, stays selected when no item matches. One dot with value 4
        // gives 260, which is row 2.
        int selected = 1;
        for (int i = 0; i < combo->GetCount(); ++i)
            if (static_cast<int>(combo->GetItemData(i)) == m_nDots * 256 + m_nNoteValue)
                selected = i;
        combo->SetCurSel(selected);
    }
    // Setting the text runs the edit's change handler, which also places the slider.
    if (TempoInEdit() != m_nTempo || GetDlgItem(kTempo) == nullptr)
        SetDlgItemInt(kTempo, static_cast<UINT>(m_nTempo));
    // Covers the case where the edit already held the tempo, so that no text was set and no
    // handler ran.
    UpdatePreview();
    return TRUE;
}

void CTempoDlg::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        SetDlgItemInt(kTempo, static_cast<UINT>(slider->GetPos() * 10));
}

void CTempoDlg::OnTempoChange()
{
    if (!m_bReady)
        return;
    // Only the member is clamped and the typed text stays, so a "1" on the way to "120" counts as
    // 30 without disturbing the typing.
    m_nTempo = std::clamp(TempoInEdit(), kMinTempo, kMaxTempo);
    if (auto* slider = Control<CSliderCtrl>(kSlider)) {
        // Rounds to the nearest ten: 124 gives position 12, 125 gives 13. Placing the slider from
        // code sends no scroll message, so the edit keeps its exact number.
        const int position = (m_nTempo + 5) / 10;
        if (slider->GetPos() != position)
            slider->SetPos(position);
    }
    UpdatePreview();
}

void CTempoDlg::OnBaseNoteChange()
{
    auto* combo = Control<CComboBox>(kBaseNote);
    if (!combo || combo->GetCurSel() < 0)
        return;
    // The old length is taken before the members change, so that the tempo can be converted to the
    // same speed in the new unit: 120 quarters become 60 halves or 80 dotted quarters.
    const int oldLength = GetNoteValueLength(m_nNoteValue, m_nDots);
    const int data = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
    m_nDots = data / 256;
    m_nNoteValue = data & 0xF;
    const int newLength = GetNoteValueLength(m_nNoteValue, m_nDots);
    if (newLength > 0)
        m_nTempo = MulDiv(m_nTempo, oldLength, newLength);
    // The converted number may leave the range: 180 quarters make 360 eighths, shown as 200. The
    // edit's handler then brings m_nTempo to the same value.
    SetDlgItemInt(kTempo, static_cast<UINT>(std::clamp(m_nTempo, kMinTempo, kMaxTempo)));
}

void CTempoDlg::UpdatePreview()
{
    if (!m_bReady || !m_preview.GetSafeHwnd())
        return;
    m_preview.m_nNoteValue = m_nNoteValue;
    m_preview.m_nDots = m_nDots;
    m_preview.m_nTempo = m_nTempo;
    m_preview.m_textColor = ::GetSysColor(m_bVisible ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    m_preview.Invalidate(FALSE);
}

void CTempoDlg::OnOK()
{
    if (!m_bReady)
        return;
    if (auto* combo = Control<CComboBox>(kBaseNote); combo && combo->GetCurSel() >= 0) {
        // Data 260 splits into 1 dot and note value 4. The tempo is not converted here, since
        // OnBaseNoteChange did that when the unit was picked.
        const int data = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
        m_nDots = data / 256;
        m_nNoteValue = data & 0xF;
    }
    m_nTempo = std::clamp(TempoInEdit(), kMinTempo, kMaxTempo);
    EndDialog(IDOK);
}
