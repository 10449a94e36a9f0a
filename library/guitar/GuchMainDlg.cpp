/*
 * Runs the guitar chord dialog and its helpers: the off-screen diagram preview, the timed pop-up
 * and the library commands. One index, m_current, ties the dialog together: a handler changes it
 * or the library, copies the entry into the working chord m_chord, then brings slider, index
 * field, preview and counter up to date. The flags m_ready, m_echo and m_scaleEcho keep the
 * dialog's own writes to its fields from being taken for user input. Library edits stay in memory
 * with a modified mark until Close writes them to the user's library, on OK and Cancel alike.
 */
#include "library/guitar/GuchMainDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "app/settings/ResourceBlock.h"
#include "library/guitar/GuchEditSheet.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonDialogs.h"
#include "render/draw/GuitarChordChunkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace guch_label;

namespace {

constexpr int kMinScale = 10;
constexpr int kMaxScale = 500;
constexpr int kPreviewSize = 200;

// Pairs of control id and string id. The tool tip object keeps only a span over this table, so the
// table must outlive the dialog.
constexpr tagGuchTip kMainTips[] = {
    {CGuchMainDlg::kAdd, 86},   {CGuchMainDlg::kChange, 87}, {CGuchMainDlg::kDelete, 88}, {CGuchMainDlg::kReorder, 89},
    {CGuchMainDlg::kFile, 90}, {CGuchMainDlg::kIndex, 91},  {CGuchMainDlg::kScale, 92},
};

// The augmentation field of a record as a text.
CString Augmentation(const CGuitarChunkData& record)
{
    // The field may fill its array without a terminator, so the length is bounded by the array
    // size.
    return CString(record.extension2, static_cast<int>(strnlen(record.extension2, sizeof record.extension2)));
}

}  // namespace

// ---- the last chord

CGuitarChordChunk& LastGuitarChord()
{
    static CGuitarChordChunk last;
    return last;
}

void MarkLastGuitarChordUndefined()
{
    // The record is read, altered and written back whole, so only the augmentation changes. The
    // later comparison is exact: the field needs room for the nine letters and a terminator.
    CGuitarChunkData record = LastGuitarChord().GetChord();
    std::snprintf(record.extension2, sizeof record.extension2, "%s", kLastGuitarChordMarker);
    LastGuitarChord().SetChordRecord(record);
}

bool IsLastGuitarChordUndefined() { return Augmentation(LastGuitarChord().GetChord()) == kLastGuitarChordMarker; }

void ClearLastGuitarChordMarker()
{
    // An augmentation other than the marker belongs to a real chord and must survive this call.
    if (!IsLastGuitarChordUndefined()) return;
    CGuitarChunkData record = LastGuitarChord().GetChord();
    std::memset(record.extension2, 0, sizeof record.extension2);
    LastGuitarChord().SetChordRecord(record);
}

void CopyChordElement(CGuitarChordChunk& target, const CGuitarChordChunk& source)
{
    target.SetVerticalPlacement(source.GetVerticalPlacement());
    target.SetDisplayMode(source.GetDisplayMode());
    target.SetChordRecord(source.GetChord());
    target.SetPropertiesOwner(source.GetDocProperties());
    // The all-ones mask replaces the target's whole flag word instead of merging the two.
    target.SetDialogFlags(~DWORD{0}, source.GetDialogFlags());
    target.SetDialogScale(source.GetDialogScale());
}

// ---- preview

BEGIN_MESSAGE_MAP(CGuchCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONDBLCLK()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void CGuchCtrl::OnLButtonDown(UINT, CPoint point)
{
    // Without a mouse handler the preview is display only and the press is dropped.
    if (m_mouse) m_mouse->OnPreviewButtonDown(point);
}

void CGuchCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_mouse) m_mouse->OnPreviewMove(point);
}

void CGuchCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (m_mouse) m_mouse->OnPreviewButtonUp(point);
}

void CGuchCtrl::OnRButtonDown(UINT, CPoint point)
{
    if (m_mouse) m_mouse->OnPreviewRightDown(point);
}

BOOL CGuchCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_mouse && m_mouse->OnPreviewSetCursor()) return TRUE;
    return CStatic::OnSetCursor(pWnd, nHitTest, message);
}

void CGuchCtrl::SetChord(const CGuitarChordChunk* chord)
{
    // Only the pointer is kept, so the chord must outlive its use here. Passing the same chord
    // again is a way to force a repaint, which OnScaleChange uses.
    m_chord = chord;
    if (GetSafeHwnd()) Invalidate();
}

BOOL CGuchCtrl::OnEraseBkgnd(CDC* pDC)
{
    // OnPaint fills the background on its own surface; erasing here first would make the diagram
    // flicker.
    if (m_chord) return TRUE;
    return CStatic::OnEraseBkgnd(pDC);
}

void CGuchCtrl::Draw(CDC& dc, int width, int height)
{
    // Cleared before the chord test, so that hit tests find no positions left from an earlier
    // chord.
    m_stringXs.clear();
    m_fretYs.clear();
    if (!m_chord) return;
    const IPropertiesOwner* settings = m_chord->GetDocProperties();
    const CString face = settings ? settings->GetString(PROP_CHORD_FONT) : CString("Times New Roman");
    const int size = settings ? settings->GetInt(PROP_CHORD_SIZE) : 100;
    LOGFONT font;
    BuildChordNameFont(font, face.GetString(), settings && settings->GetBool(PROP_CHORD_BOLD),
                       settings && settings->GetBool(PROP_CHORD_ITALIC), size > 0 ? size : 100, 0);
    const COLORREF nameColor = settings ? static_cast<COLORREF>(settings->GetDword(PROP_CHORD_COLOR)) : 0;
    CGuitarChordChunkDrawer drawer(m_chord->GetChord(), CString(), font, nameColor, CGuitarChordChunkDrawer::UNIT_POINTS);
    const int scale = m_chord->GetDiagramScale();
    // The preview draws at seven tenths of the diagram scale, cut to a whole percent: 100 gives
    // 70, and 25 gives 17.5, so 17.
    const int percent = static_cast<int>(std::trunc(0.7 * scale));
    // The low four bits hold the first fret; the same byte also carries the library's primary
    // flag. A diagram starting above fret 1 is placed at a fixed left edge, others are centred.
    if ((m_chord->GetChord().firstFret & 0x0F) > 1)
        drawer.DrawFromLeft(&dc, nullptr, kLeftOfDiagram, height / 2, percent, kPreviewSize, &m_stringXs, &m_fretYs, kGridColor,
                            kMarkColor, 0);
    else
        drawer.DrawCentered(&dc, nullptr, width / 2, height / 2, percent, kPreviewSize, &m_stringXs, &m_fretYs, kGridColor,
                            kMarkColor, 0);
}

void CGuchCtrl::OnPaint()
{
    // This must come before the paint DC is made: that would mark the window as painted and leave
    // the control's own drawing nothing to do.
    if (!m_chord) {
        Default();
        return;
    }
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // The surface starts one unit inside the control, so a string drawn at x = 40 on it is kept as
    // 41 in client coordinates.
    client.DeflateRect(1, 1);
    if (client.Width() <= 0 || client.Height() <= 0) return;
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&surface);
    memory.FillSolidRect(0, 0, client.Width(), client.Height(), ::GetSysColor(COLOR_WINDOW));
    Draw(memory, client.Width(), client.Height());
    // Positions are kept in the control's client coordinates, for hit tests.
    for (int& x : m_stringXs) x += client.left;
    for (int& y : m_fretYs) y += client.top;
    paint.BitBlt(client.left, client.top, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while a DC holds it, and the surface is destroyed before the
    // memory DC, so the old bitmap goes back first.
    memory.SelectObject(old);
}

// ---- "Ready" pop-up

BEGIN_MESSAGE_MAP(CGuchPopupDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CGuchPopupDlg::CGuchPopupDlg(int milliseconds, CWnd* parent) : CDialog(IDD, parent), m_delay(milliseconds) {}

BOOL CGuchPopupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* picture = GetDlgItem(1076); picture && m_picture.LoadMappedBitmap(140))
        picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(&m_picture));
    // Without a running timer nothing would close the pop-up, so it ends at once.
    if (m_delay <= 0 || !SetTimer(kTimer, static_cast<UINT>(m_delay))) EndDialog(IDCANCEL);
    return TRUE;
}

void CGuchPopupDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer) return;
    // A window timer repeats until it is killed.
    KillTimer(kTimer);
    EndDialog(IDOK);
}

void ShowReadyPopup(int milliseconds, CWnd* parent)
{
    // The lower limit also keeps the delay positive, which the pop-up needs to start its timer.
    // DoModal returns only when the pop-up has gone, so the caller waits that long.
    CGuchPopupDlg popup(std::clamp(milliseconds, 100, 5000), parent);
    popup.DoModal();
}

// ---- library management

BEGIN_MESSAGE_MAP(CGuchAdvancedDlg, CDialog)
    ON_BN_CLICKED(1024, OnExport)
    ON_BN_CLICKED(1025, OnImport)
    ON_BN_CLICKED(1026, OnReset)
    ON_BN_CLICKED(1027, OnClear)
END_MESSAGE_MAP()

CGuchAdvancedDlg::CGuchAdvancedDlg(CGuchLibrary& library, CWnd* parent) : CDialog(IDD, parent), m_library(library) {}

BOOL CGuchAdvancedDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The command handlers set this and pass it to EndDialog; OnFile reads it as the result of
    // DoModal.
    m_result = NONE;
    const UINT pictures[4] = {137, 136, 138, 139};
    for (int i = 0; i < 4; ++i) {
        CWnd* picture = GetDlgItem(1076 + i);
        if (picture && m_pictures[i].LoadMappedBitmap(pictures[i])) picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(&m_pictures[i]));
    }
    return TRUE;
}

CString CGuchAdvancedDlg::Filter() const
{
    const CResourceBlock block(IDR_FILTER);
    if (!block.IsLoaded()) return CString("Guitar Chord Library (*.gcl)|*.GCL||");
    // The size is passed along, so the copy does not depend on a terminator in the resource.
    return CString(reinterpret_cast<const char*>(block.GetData()), static_cast<int>(block.GetSize()));
}

// A finished command closes the dialog itself, so closing by OK or Cancel reports NONE.
void CGuchAdvancedDlg::OnOK() { EndDialog(m_result); }
void CGuchAdvancedDlg::OnCancel() { EndDialog(m_result); }

void CGuchAdvancedDlg::OnExport()
{
    const CString filter = Filter();
    CFileDialog save(FALSE, "GCL", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), this);
    // Only the first file type is exported. With another type chosen, or after Cancel, this dialog
    // stays open and the result stays NONE.
    if (save.DoModal() != IDOK || save.m_ofn.nFilterIndex > 1) return;
    m_library.Write(save.GetPathName());
    m_result = EXPORTED;
    EndDialog(m_result);
}

void CGuchAdvancedDlg::OnImport()
{
    const CString filter = Filter();
    CFileDialog open(TRUE, "GCL", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), this);
    if (open.DoModal() != IDOK) return;
    m_library.Read(open.GetPathName());
    m_result = IMPORTED;
    EndDialog(m_result);
}

void CGuchAdvancedDlg::OnReset()
{
    m_library.LoadProgramLibrary();
    m_result = RESET;
    EndDialog(m_result);
}

void CGuchAdvancedDlg::OnClear()
{
    m_library.RemoveAll();
    m_result = CLEARED;
    EndDialog(m_result);
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CGuchMainDlg, CDialog)
    ON_WM_VSCROLL()
    ON_CONTROL(EN_CHANGE, CGuchMainDlg::kIndex, OnIndexChange)
    ON_CONTROL(EN_CHANGE, CGuchMainDlg::kScale, OnScaleChange)
    ON_CONTROL(CBN_SELCHANGE, CGuchMainDlg::kDisplay, OnDisplayChange)
    ON_BN_CLICKED(CGuchMainDlg::kAdd, OnAdd)
    ON_BN_CLICKED(CGuchMainDlg::kChange, OnChange)
    ON_BN_CLICKED(CGuchMainDlg::kDelete, OnDelete)
    ON_BN_CLICKED(CGuchMainDlg::kReorder, OnReorder)
    ON_BN_CLICKED(CGuchMainDlg::kPrimary, OnPrimary)
    ON_BN_CLICKED(CGuchMainDlg::kFile, OnFile)
END_MESSAGE_MAP()

CGuchMainDlg::CGuchMainDlg(CWnd* parent) : CDialog(IDD, parent), m_tips(kMainTips) {}

BOOL CGuchMainDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_tips.Answer(lParam)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CGuchMainDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The label controls see a command before the message map does, but not while the dialog is
    // filling its fields.
    if (m_ready && OnLabelCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CGuchMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Filling the fields below sends change notifications; they are ignored until m_ready is set
    // at the very end.
    m_ready = false;
    m_echo = false;
    m_preview.SubclassDlgItem(kPreviewCtrl, this);
    m_slider.SubclassDlgItem(kSlider, this);
    m_indexSpin.SubclassDlgItem(kIndexSpin, this);
    m_scaleSpin.SubclassDlgItem(kScaleSpin, this);
    m_display.SubclassDlgItem(kDisplay, this);
    // A library that already has entries, put there through GetLibrary, is kept.
    if (m_library.IsEmpty()) m_library.LoadDefault();

    const CGuitarChunkData& record = m_chord.GetChord();
    // A chord with both a root letter and a diagram is looked up by its record, and one without a
    // letter starts at the first entry. A letter without a diagram, or no letter and an empty
    // library, leaves no current entry.
    if ((record.root & CGuitarChunkData::kLetterMask) != 0 && record.diagramSize != 0) m_current = m_library.FindChord(record);
    else if ((record.root & CGuitarChunkData::kLetterMask) == 0 && !m_library.IsEmpty()) m_current = 0;
    else m_current = -1;

    // The first opening of a run starts from the library's second entry, or from its first when
    // it has only one; an empty library only clears the mark.
    if (IsLastGuitarChordUndefined()) {
        const int first = m_library.GetSize() > 1 ? 1 : 0;
        ClearLastGuitarChordMarker();
        if (!m_library.IsEmpty()) {
            LastGuitarChord().SetChordRecord(m_library.GetAt(first));
            m_chord.SetChordRecord(m_library.GetAt(first));
        }
    }

    m_display.ResetContent();
    // The order matters: OnDisplayChange stores the item's index as the display mode, so item 2
    // stands for mode 2.
    for (UINT id : {55016u, 55002u, 55003u, 55004u}) m_display.AddString(LoadStringText(id).GetString());
    // Modes above 3 show the last item.
    m_display.SetCurSel(std::min<int>(m_chord.GetDisplayMode(), 3));

    AttachLabelControls(this);
    ShowLabelControls();
    RefreshTonalitySpellings();

    CString label;
    GetDlgItemText(kIndexLabel, label);
    const int open = label.Find('(');
    // Whatever range the label already carries is cut off before the new one is added: with 24
    // entries, "Chord (1..9)" becomes "Chord (1..24)".
    if (open >= 0) label = label.Left(open);
    CString range;
    range.Format("(1..%d)", m_library.GetSize());
    SetDlgItemText(kIndexLabel, (label + range).GetString());

    m_slider.SetPageSize(10);
    UpdateSlider();
    UpdateIndexField();
    UpdatePreview();
    UpdateCount();

    const IPropertiesOwner* settings = m_chord.GetDocProperties();
    // A stored scale outside the limits is shown limited, but the setting itself is not rewritten
    // here, because OnScaleChange ignores changes until m_ready is set.
    const int scale = std::clamp(settings ? settings->GetInt(PROP_CHORD_SCALE) : 100, kMinScale, kMaxScale);
    m_scaleSpin.SetRange32(kMinScale, kMaxScale);
    m_scaleSpin.SetPos32(scale);
    CString text;
    text.Format("%d", scale);
    SetDlgItemText(kScale, text.GetString());
    UpdateButtons();
    EnableToolTips(TRUE);

    // The augmentation typed by hand before is offered in the list from now on.
    const CString augmentation = Augmentation(m_chord.GetChord());
    CComboBox* box = &m_augmentation;
    // FindString matches beginnings, so the item found can be longer than the augmentation.
    // Writing the field's text after the selection puts the exact text back.
    int found = box->FindString(-1, augmentation.GetString());
    if (augmentation.IsEmpty()) found = 0;
    if (found < 0) found = box->AddString(augmentation.GetString());
    box->SetCurSel(found);
    SetDlgItemText(kAugmentation, augmentation.GetString());
    m_ready = true;
    return TRUE;
}

void CGuchMainDlg::UpdateSlider()
{
    const int count = m_library.GetSize();
    // Position -1 stands for no current entry: 24 entries give the range -1..23, and an empty
    // library gives -1..-1.
    m_slider.SetRange(-1, std::max(count - 1, -1), TRUE);
    m_slider.SetPos(m_current);
    m_slider.EnableWindow(count > 0);
}

void CGuchMainDlg::UpdateIndexField()
{
    const int count = m_library.GetSize();
    // The limits are reversed on purpose of direction: with the upper limit below the lower one,
    // the up arrow counts down towards the start of the library.
    m_indexSpin.SetRange32(count, 0);
    // Setting the text sends EN_CHANGE before the call returns, so the flag is needed only around
    // it. The field counts from 1: m_current 0 shows as 1, and no entry shows as 0.
    m_echo = true;
    CString text;
    text.Format("%d", m_current + 1);
    SetDlgItemText(kIndex, text.GetString());
    m_echo = false;
}

// Without a current entry the preview gets no chord and shows the control's own text.
void CGuchMainDlg::UpdatePreview() { m_preview.SetChord(HasCurrent() ? &m_chord : nullptr); }

void CGuchMainDlg::UpdateCount()
{
    // The position counts from zero among the entries with the same label, so position 1 of 3 is
    // shown as "2/3".
    const CGuchLibrary::tagLabelCount count = HasCurrent() ? m_library.CountLabel(m_current) : CGuchLibrary::tagLabelCount{};
    CString text;
    text.Format("%d/%d", count.position + 1, count.count);
    SetDlgItemText(kCount, text.GetString());
    // HasCurrent is tested before the entry is read, since GetAt needs a valid index.
    const bool primary = count.count >= 1 && HasCurrent() && (m_library.GetAt(m_current).firstFret & CGuchLibrary::kPrimary);
    CheckDlgButton(kPrimary, primary ? BST_CHECKED : BST_UNCHECKED);
    // Being primary is a choice between entries of one label, so a single entry offers nothing to
    // switch.
    if (CWnd* box = GetDlgItem(kPrimary)) box->EnableWindow(count.count > 1);
}

void CGuchMainDlg::UpdateButtons()
{
    const bool current = HasCurrent();
    if (CWnd* w = GetDlgItem(kChange)) w->EnableWindow(current);
    if (CWnd* w = GetDlgItem(kDelete)) w->EnableWindow(current);
    if (CWnd* w = GetDlgItem(kReorder)) w->EnableWindow(m_library.GetSize() > 1);
}

// The working chord takes the current library entry, or keeps its label with an empty diagram.
void CGuchMainDlg::TakeCurrentEntry()
{
    if (HasCurrent()) {
        m_chord.SetChordRecord(m_library.GetAt(m_current));
        return;
    }
    CGuitarChunkData record = m_chord.GetChord();
    record.ClearDiagram();
    m_chord.SetChordRecord(record);
}

void CGuchMainDlg::ShowEntry()
{
    // The working chord is replaced first, because the preview and the label controls below show
    // its contents.
    TakeCurrentEntry();
    UpdatePreview();
    UpdateCount();
    // Rewriting the label controls would otherwise come back through OnCommand as user edits. The
    // former value is restored rather than true, so the method also works while m_ready is off.
    const bool ready = std::exchange(m_ready, false);
    ShowLabelControls();
    m_ready = ready;
    UpdateButtons();
}

void CGuchMainDlg::OnVScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar)
{
    // The spin buttons send vertical scroll messages too; only those of the slider move the
    // current entry.
    if (!m_ready || !pScrollBar || pScrollBar->GetSafeHwnd() != m_slider.GetSafeHwnd()) return;
    m_current = m_slider.GetPos();
    if (nSBCode == TB_THUMBPOSITION) return;
    // A drag that ends on -1 in a library with entries jumps to the first one. Other end notices
    // bring nothing new to show.
    if (nSBCode == TB_ENDTRACK) {
        if (m_current != -1 || m_library.IsEmpty()) return;
        m_current = 0;
        m_slider.SetPos(0);
    }
    UpdateIndexField();
    ShowEntry();
}

void CGuchMainDlg::OnIndexChange()
{
    if (!m_ready || m_echo) return;
    CString text;
    GetDlgItemText(kIndex, text);
    // With 24 entries, "30" becomes index 23 and the field is rewritten as 24; "0" or an empty
    // field becomes index 0 and shows 1. A number in range leaves the field untouched. An empty
    // library gives -1.
    const int typed = std::atoi(text.GetString()) - 1;
    const int count = m_library.GetSize();
    int current = std::min(typed, count - 1);
    current = std::max(current, count > 0 ? 0 : -1);
    m_current = current;
    if (current != typed) UpdateIndexField();
    m_slider.SetPos(m_current);
    ShowEntry();
}

void CGuchMainDlg::OnScaleChange()
{
    // The spin writes the limited number back into the field: that change is not a new one.
    if (!m_ready || m_scaleEcho) return;
    const bool echo = std::exchange(m_scaleEcho, true);
    CString text;
    GetDlgItemText(kScale, text);
    // An empty field is left alone, so the user can clear it and type a new number.
    if (text.IsEmpty()) {
        m_scaleEcho = echo;
        return;
    }
    // Typing 700 gives 500, and 5 gives 10.
    const int scale = std::clamp(std::atoi(text.GetString()), kMinScale, kMaxScale);
    m_scaleSpin.SetPos32(scale);
    if (IPropertiesOwner* settings = m_chord.GetDocProperties()) {
        // The comparison has to come before SetInt, after which both values would be equal. The
        // setting changes at once, and Cancel does not restore it.
        if (settings->GetInt(PROP_CHORD_SCALE) != scale) m_scaleChanged = true;
        settings->SetInt(PROP_CHORD_SCALE, scale);
    }
    m_chord.SetDialogScale(scale);
    m_preview.SetChord(m_preview.GetChord());
    m_scaleEcho = echo;
}

void CGuchMainDlg::OnDisplayChange()
{
    const int item = m_display.GetCurSel();
    // A negative index means that no item is selected, and the mode stays as it was.
    if (item >= 0) m_chord.SetDisplayMode(static_cast<BYTE>(item));
}

void CGuchMainDlg::OnLabelChanged()
{
    // The first entry with the new label becomes current. If there is none, TakeCurrentEntry keeps
    // the label and clears the diagram. ShowEntry is not used here, because it would rewrite the
    // very controls the change came from.
    m_current = m_library.FindLabel(m_chord.GetChord(), 0);
    TakeCurrentEntry();
    UpdateLabelPreview();
    UpdateSlider();
    UpdateIndexField();
    UpdatePreview();
    UpdateCount();
    UpdateButtons();
}

void CGuchMainDlg::OnLongFormClicked(bool checked)
{
    if (IPropertiesOwner* settings = m_chord.GetDocProperties()) settings->SetBool(PROP_CHORD_LONG_NAMES, checked);
}

void CGuchMainDlg::RefreshAll()
{
    UpdatePreview();
    const bool ready = std::exchange(m_ready, false);
    RefreshTonalitySpellings();
    ShowLabelControls();
    m_ready = ready;
    UpdateSlider();
    UpdateIndexField();
    UpdateCount();
    UpdateButtons();
}

void CGuchMainDlg::TakeSheetChord(const CGuitarChordChunk& chord)
{
    // Placement and display mode of the working chord are kept. The scale comes from the settings,
    // because the sheet's chord was set to 100 for editing.
    m_chord.SetChordRecord(chord.GetChord());
    m_chord.SetDialogFlags(~DWORD{0}, chord.GetDialogFlags());
    const IPropertiesOwner* settings = m_chord.GetDocProperties();
    m_chord.SetDialogScale(settings ? settings->GetInt(PROP_CHORD_SCALE) : 100);
}

void CGuchMainDlg::OnAdd()
{
    // The sheet works on the library itself, so it is handed over here, while OnChange passes none
    // and stores the result itself.
    CGuchEditSheet sheet(CGuchEditSheet::IDS_ADD_CAPTION, this, 0, &m_library);
    CopyChordElement(sheet.m_chord, m_chord);
    sheet.m_chord.SetDialogScale(100);
    CGuitarChunkData record = sheet.m_chord.GetChord();
    // A working chord without a root letter or without a diagram gets the reset form of the part
    // it lacks before the sheet opens.
    if ((record.root & CGuitarChunkData::kLetterMask) == 0) record.ResetRoot();
    if (record.diagramSize == 0) record.ResetDiagram();
    sheet.m_chord.SetChordRecord(record);
    sheet.DoModal();
    // The sheet's return value is not consulted: what counts is whether its chord is now in the
    // library. If not, the working chord and the current entry stay.
    const int found = m_library.FindChord(sheet.m_chord.GetChord());
    if (found >= 0) {
        TakeSheetChord(sheet.m_chord);
        SetModified();
        m_current = found;
    }
    RefreshAll();
}

void CGuchMainDlg::OnChange()
{
    if (!HasCurrent()) return;
    CGuchEditSheet sheet(CGuchEditSheet::IDS_CHANGE_CAPTION, this, 0, nullptr);
    CopyChordElement(sheet.m_chord, m_chord);
    sheet.m_chord.SetDialogScale(100);
    if (sheet.DoModal() != IDOK) return;
    // The entry is overwritten in place, so m_current remains valid.
    m_library.SetFrom(m_current, sheet.m_chord.GetChord());
    TakeSheetChord(sheet.m_chord);
    SetModified();
    RefreshAll();
}

void CGuchMainDlg::OnDelete()
{
    if (!HasCurrent()) return;
    m_library.RemoveAt(m_current);
    SetModified();
    CGuitarChunkData record = m_chord.GetChord();
    // The label outlives the deleted entry: the search below picks the first remaining entry with
    // that label, and without one the working chord keeps an empty diagram.
    record.ClearDiagram();
    m_chord.SetChordRecord(record);
    m_current = m_library.FindLabel(m_chord.GetChord(), 0);
    if (HasCurrent()) m_chord.SetChordRecord(m_library.GetAt(m_current));
    UpdateSlider();
    UpdateIndexField();
    UpdatePreview();
    UpdateCount();
    UpdateButtons();
}

void CGuchMainDlg::OnReorder()
{
    if (m_library.IsEmpty()) return;
    m_library.Sort();
    // Sorting moves entries, so the old index may now name another chord; the current one is found
    // again by its record.
    m_current = m_library.FindChord(m_chord.GetChord());
    SetModified();
    ShowReadyPopup(kReadyMilliseconds, this);
    UpdateSlider();
    UpdateIndexField();
    UpdateCount();
}

void CGuchMainDlg::OnPrimary()
{
    if (!HasCurrent()) return;
    // Setting the mark also sorts the library again. Clearing it only removes the flag bit,
    // leaving the first fret in the same byte and the entry's place unchanged.
    if (IsDlgButtonChecked(kPrimary)) {
        m_library.SetPrimary(m_current);
        SetModified();
        OnReorder();
        return;
    }
    m_library.ElementAt(m_current).firstFret &= static_cast<BYTE>(~CGuchLibrary::kPrimary);
    SetModified();
}

void CGuchMainDlg::OnFile()
{
    CGuchAdvancedDlg advanced(m_library, this);
    const INT_PTR result = advanced.DoModal();
    // Exporting leaves the library as it was, so only import, reset and clear go on to mark it
    // modified and choose a new current entry.
    if (result == CGuchAdvancedDlg::EXPORTED || result == CGuchAdvancedDlg::NONE) return;
    SetModified();
    if (!m_library.IsEmpty()) {
        m_current = 0;
        m_chord.SetChordRecord(m_library.GetAt(0));
    } else {
        m_current = -1;
        CGuitarChunkData record = m_chord.GetChord();
        record.ResetRoot();
        m_chord.SetChordRecord(record);
    }
    const bool ready = std::exchange(m_ready, false);
    ShowLabelControls();
    m_ready = ready;
    UpdateSlider();
    UpdateIndexField();
    UpdatePreview();
    UpdateCount();
    UpdateButtons();
}

void CGuchMainDlg::Close(int result)
{
    // Library upkeep is not undone by Cancel: both ways out write a modified library, then drop
    // the mark.
    if (m_library.GetState() & CGuchLibrary::kStateModified) {
        m_library.Write(GetUserChordLibraryPath());
        m_library.SetState(CGuchLibrary::kStateModified, 0);
    }
    CopyChordElement(LastGuitarChord(), m_chord);
    EndDialog(result);
}

void CGuchMainDlg::OnOK() { Close(IDOK); }
void CGuchMainDlg::OnCancel() { Close(IDCANCEL); }
