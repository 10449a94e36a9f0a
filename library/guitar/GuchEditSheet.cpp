/*
 * Runs the property sheet for editing a guitar chord diagram and its label. DoModal makes the
 * sheet's chord the current one, and the pages reach it through that shared pointer, as they share
 * the selected tool and the diagram clipboard. An edit takes a copy of the chord's record, changes
 * it, stores it back and repaints the preview; a posted message then lets the sheet update its Add
 * button. In add mode the OK button appends the chord to the library and leaves the sheet open.
 * The sheet also measures its controls once, at start, and lays them out from those distances on
 * each resize.
 */
#include "library/guitar/GuchEditSheet.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Holds the command ID of the tool's button, which serves as the ID of its cursor resource too.
// Constructing a page sets it back to the string tool.
int g_tool = kGuchToolString;
// Not owned. It points to the chord of the running sheet and may be null, so the handlers test it
// first.
CGuitarChordChunk* g_current = nullptr;

HCURSOR ToolCursor(UINT id)
{
    // Any instance handle asks for the program's own cursor resources.
    static int instance;
    return ::LoadCursor(&instance, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)));
}

// Strings by fret spaces, in the order of the layout bytes (Windows-1252 multiplication sign).
const char* const kLayoutTexts[16] = {"6 \xD7 3", "6 \xD7 4", "6 \xD7 5", "6 \xD7 6", "4 \xD7 4", "4 \xD7 5",
                                      "4 \xD7 6", "5 \xD7 4", "5 \xD7 5", "5 \xD7 6", "7 \xD7 4", "7 \xD7 5",
                                      "7 \xD7 6", "8 \xD7 4", "8 \xD7 5", "8 \xD7 6"};

}  // namespace

// ---- shared state

void CGuchClipboard::Copy(const CGuitarChunkData& chord)
{
    // Only the diagram is copied: layout, first fret and string marks. Pasting therefore leaves
    // the label of the target chord alone.
    m_diagram.diagramSize = chord.diagramSize;
    m_diagram.firstFret = chord.firstFret;
    std::copy(std::begin(chord.strings), std::end(chord.strings), std::begin(m_diagram.strings));
}

bool CGuchClipboard::Paste(CGuitarChunkData& chord) const
{
    if (!IsFilled()) return false;
    chord.diagramSize = m_diagram.diagramSize;
    chord.firstFret = m_diagram.firstFret;
    std::copy(std::begin(m_diagram.strings), std::end(m_diagram.strings), std::begin(chord.strings));
    return true;
}

CGuchClipboard& GuitarChordClipboard()
{
    // One clipboard for the whole process, made on first use, so a diagram copied in one sheet can
    // be pasted in a later one.
    static CGuchClipboard clipboard;
    return clipboard;
}

int GetGuchTool() { return g_tool; }
CGuitarChordChunk* GetGuchCurrentChord() { return g_current; }

BOOL CMappedBitmapButton::LoadMappedBitmaps(UINT up, UINT down, UINT focus, UINT disabled)
{
    const UINT ids[4] = {up, down, focus, disabled};
    CBitmap* targets[4] = {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled};
    BOOL any = FALSE;
    for (int i = 0; i < 4; ++i) {
        // The old bitmap goes first, so a picture with ID 0, or one that fails to load, leaves its
        // slot empty instead of showing the former image.
        targets[i]->DeleteObject();
        if (ids[i] != 0 && targets[i]->LoadMappedBitmap(ids[i])) any = TRUE;
    }
    if (any && GetSafeHwnd()) SizeToContent();
    return any;
}

// ---- pages

BEGIN_MESSAGE_MAP(CGuchTabDlg, CPropertyPage)
    ON_WM_SIZE()
    ON_COMMAND_RANGE(kGuchToolString, kGuchToolBarre, OnToolCommand)
END_MESSAGE_MAP()

CGuchTabDlg::CGuchTabDlg(UINT idd, UINT caption) : CPropertyPage(idd, caption) { g_tool = kGuchToolString; }

BOOL CGuchTabDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_preview.SubclassDlgItem(kPreviewCtrl, this);
    m_preview.SetMouse(this);
    m_preview.SetChord(g_current);
    SelectTool(g_tool);
    return TRUE;
}

void CGuchTabDlg::OnSize(UINT, int cx, int cy)
{
    // A size message can arrive before OnInitDialog has attached the preview.
    if (!m_preview.GetSafeHwnd()) return;
    CRect r;
    m_preview.GetWindowRect(&r);
    ScreenToClient(&r);
    // The upper left corner stays and the preview stretches to the page's lower right, at least
    // one pixel each way.
    m_preview.MoveWindow(r.left, r.top, std::max(cx - r.left, 1), std::max(cy - r.top, 1));
}

BOOL CGuchTabDlg::OnSetActive()
{
    // The chord may have been edited on another page since this one was last shown.
    m_preview.SetChord(g_current);
    return CPropertyPage::OnSetActive();
}

void CGuchTabDlg::SelectTool(int tool) { g_tool = tool; }

void CGuchTabDlg::OnToolCommand(UINT id) { SelectTool(static_cast<int>(id)); }

// Turns a point in the preview into a string and a fret, using the positions the preview reports.
// False only when it reports none; a point outside the diagram goes to the nearest end, so callers
// get indexes of at least 0.
bool CGuchTabDlg::HitTest(CPoint point, int& string, int& fret) const
{
    const std::vector<int>& xs = m_preview.GetStringXs();
    const std::vector<int>& ys = m_preview.GetFretYs();
    if (xs.empty() || ys.empty()) return false;
    const int strings = static_cast<int>(xs.size());
    const int lines = static_cast<int>(ys.size());
    string = strings - 1;
    // The border between two strings lies halfway. With strings at 10, 20 and 30, x = 17 gives
    // string 1, and x = 40 passes both borders and keeps the last string, 2.
    for (int i = 0; i + 1 < strings; ++i)
        if (point.x < (xs[i] + xs[i + 1]) / 2) {
            string = i;
            break;
        }
    fret = lines - 1;
    // The first line below the point decides. With lines at 20, 40 and 60, y = 10 lies above the
    // top line and gives 0, y = 30 gives 1, and y = 70 keeps the last index, 2.
    for (int k = 0; k < lines; ++k)
        if (ys[k] > point.y) {
            fret = k;
            break;
        }
    const CGuitarChunkData* chord = g_current ? &g_current->GetChord() : nullptr;
    if (chord) {
        // The chord's own counts limit the result too, so the record is not indexed beyond its
        // strings and frets.
        string = std::min(string, chord->GetStringCount() - 1);
        fret = std::min(fret, chord->GetFretCount() - 1);
    }
    string = std::max(string, 0);
    fret = std::max(fret, 0);
    return true;
}

void CGuchTabDlg::Repaint() { m_preview.SetChord(g_current); }

void CGuchTabDlg::Changed()
{
    Repaint();
    // Posted, not sent: the sheet reacts after the current mouse or command handler has returned.
    if (CWnd* sheet = GetParent()) sheet->PostMessage(WM_GUCH_CHORD_CHANGED);
}

void CGuchTabDlg::OnPreviewButtonDown(CPoint point)
{
    int string = 0, fret = 0;
    if (!g_current || !HitTest(point, string, fret)) return;
    // Muting applies only above the top line, at fret 0. A click further down switches to the
    // string tool and sets a played mark instead.
    if (fret > 0 && g_tool == kGuchToolMute) SelectTool(kGuchToolString);
    CGuitarChunkData record = g_current->GetChord();
    if (g_tool == kGuchToolBarre) {
        // With the capture, moves and the button release still arrive when the pointer leaves the
        // preview during the drag.
        m_preview.SetCapture();
        // A barre needs a string after its first one: with six strings it can start at 4 at the
        // latest.
        string = std::min(string, std::max(record.GetStringCount() - 2, 0));
        // A value of 0 or more marks a running drag; OnPreviewMove and OnPreviewButtonUp do
        // nothing without it.
        m_barreStart = string;
        record.StartBarre(string, fret);
        ::SetCursor(ToolCursor(kGuchDragCursor));
    } else {
        record.SetStringMark(string, fret, g_tool == kGuchToolMute ? CGuitarChunkData::kMuted : CGuitarChunkData::kPlayed);
    }
    g_current->SetChordRecord(record);
    Changed();
}

void CGuchTabDlg::OnPreviewMove(CPoint point)
{
    int string = 0, fret = 0;
    if (!g_current || m_barreStart < 0 || !HitTest(point, string, fret)) return;
    // A barre grows only towards higher string indexes; a pointer before the start string changes
    // nothing.
    if (string < m_barreStart) return;
    CGuitarChunkData record = g_current->GetChord();
    const WORD before = record.strings[m_barreStart];
    record.ExtendBarre(m_barreStart, string);
    // The start string's word shows whether the barre changed, which avoids a repaint for each
    // small mouse move.
    if (record.strings[m_barreStart] == before) return;
    g_current->SetChordRecord(record);
    // Only a repaint while dragging; the sheet is told once, when the button goes up.
    Repaint();
}

void CGuchTabDlg::OnPreviewButtonUp(CPoint)
{
    if (m_barreStart < 0) return;
    ::ReleaseCapture();
    // The drag is ended before the test for a chord, so neither the capture nor the start string
    // outlives it.
    m_barreStart = -1;
    ::SetCursor(ToolCursor(kGuchToolBarre));
    if (!g_current) return;
    CGuitarChunkData record = g_current->GetChord();
    record.EndBarreEdit();
    g_current->SetChordRecord(record);
    Changed();
}

void CGuchTabDlg::OnPreviewRightDown(CPoint point)
{
    int string = 0, fret = 0;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    if (!g_current || !HitTest(point, string, fret)) return;
    CGuitarChunkData record = g_current->GetChord();
    // Only the string matters here; the fret of the click is not used.
    record.ClearString(string);
    g_current->SetChordRecord(record);
    Changed();
}

BOOL CGuchTabDlg::OnPreviewSetCursor()
{
    // During a drag the drag cursor replaces that of the selected tool.
    const HCURSOR cursor = ToolCursor(m_barreStart >= 0 ? kGuchDragCursor : static_cast<UINT>(g_tool));
    if (!cursor) return FALSE;
    ::SetCursor(cursor);
    return TRUE;
}

// ---- frets page

BEGIN_MESSAGE_MAP(CGuchFretsDlg, CGuchTabDlg)
    ON_CONTROL(CBN_SELCHANGE, CGuchFretsDlg::kLayout, OnLayoutChange)
    ON_CONTROL(CBN_SELCHANGE, CGuchFretsDlg::kPosition, OnPositionChange)
    ON_BN_CLICKED(CGuchFretsDlg::kClear, OnClear)
    ON_BN_CLICKED(CGuchFretsDlg::kCopy, OnCopy)
    ON_BN_CLICKED(CGuchFretsDlg::kPaste, OnPaste)
END_MESSAGE_MAP()

namespace {
constexpr tagGuchTip kFretsTips[] = {
    {kGuchToolString, 80}, {kGuchToolMute, 81}, {kGuchToolBarre, 82}, {CGuchFretsDlg::kClear, 83},
    {CGuchFretsDlg::kCopy, 84}, {CGuchFretsDlg::kPaste, 85},
};
}  // namespace

CGuchFretsDlg::CGuchFretsDlg() : CGuchTabDlg(IDD, 0), m_tips(kFretsTips) {}

BOOL CGuchFretsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A notification that the tip table answers ends here with result 0; the others go on to the
    // base class.
    if (m_tips.Answer(lParam)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CGuchTabDlg::OnNotify(wParam, lParam, pResult);
}

BOOL CGuchFretsDlg::OnInitDialog()
{
    CGuchTabDlg::OnInitDialog();
    m_layout.SubclassDlgItem(kLayout, this);
    m_position.SubclassDlgItem(kPosition, this);
    m_layout.ResetContent();
    // The entries must stand in the order of kLayouts, because OnLayoutChange uses the selected
    // index directly.
    for (const char* text : kLayoutTexts) m_layout.AddString(text);
    m_position.ResetContent();
    m_position.AddString("Open");
    // Entry 0 is "Open", so the numbered entries start at 1. The order must match kBaseFrets,
    // which OnPositionChange indexes by selection.
    for (int i = 1; i < 11; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%d Fr", kBaseFrets[i]);
        m_position.AddString(text);
    }
    const UINT pictures[6][4] = {{1024, 1025, 0, 0}, {1028, 1029, 0, 0}, {1032, 1033, 0, 0},
                                 {1036, 1037, 0, 0}, {1040, 1041, 0, 0}, {1044, 1045, 0, 1046}};
    // Row i belongs to control 1024 + i and lists its up, down, focus and disabled pictures, with
    // 0 for none.
    for (int i = 0; i < 6; ++i) {
        if (!GetDlgItem(1024 + i)) continue;
        m_buttons[i].SubclassDlgItem(static_cast<UINT>(1024 + i), this);
        m_buttons[i].LoadMappedBitmaps(pictures[i][0], pictures[i][1], pictures[i][2], pictures[i][3]);
    }
    if (CWnd* picture = GetDlgItem(1076); picture && m_picture.LoadMappedBitmap(132))
        picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(&m_picture));
    SelectLists();
    // The clipboard may already be filled from an earlier sheet.
    if (CWnd* paste = GetDlgItem(kPaste)) paste->EnableWindow(GuitarChordClipboard().IsFilled());
    UpdateLabelText();
    EnableToolTips(TRUE);
    SelectTool(GetGuchTool());
    return TRUE;
}

BOOL CGuchFretsDlg::OnSetActive()
{
    // The label page may have changed the chord's name in the meantime.
    UpdateLabelText();
    return CGuchTabDlg::OnSetActive();
}

void CGuchFretsDlg::SelectTool(int tool)
{
    CGuchTabDlg::SelectTool(tool);
    // The tool buttons act as a group in which one looks pressed. BM_SETSTATE changes only the
    // look and sends no click. The loop relies on the tool IDs being consecutive.
    for (int id = kGuchToolString; id <= kGuchToolBarre; ++id)
        if (CWnd* button = GetDlgItem(id)) button->SendMessage(BM_SETSTATE, id == tool ? TRUE : FALSE);
}

void CGuchFretsDlg::SelectLists()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord || !m_layout.GetSafeHwnd()) return;
    const CGuitarChunkData& record = chord->GetChord();
    // A layout or first fret that is not in its table leaves the list's selection as it was.
    // Setting the selection from code sends no CBN_SELCHANGE, so the change handlers do not run.
    for (int i = 0; i < 16; ++i)
        if (kLayouts[i] == record.diagramSize) m_layout.SetCurSel(i);
    for (int i = 0; i < 11; ++i)
        if (kBaseFrets[i] == (record.firstFret & 0x0F)) m_position.SetCurSel(i);
}

void CGuchFretsDlg::UpdateLabelText()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    CString name;
    if (chord) chord->GetChordName(name);
    SetDlgItemText(kLabelPreview, name.GetString());
}

void CGuchFretsDlg::OnLayoutChange()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord) return;
    CGuitarChunkData record = chord->GetChord();
    // With nothing selected GetCurSel gives -1, which the clamp turns into the first layout.
    record.diagramSize = kLayouts[std::clamp(m_layout.GetCurSel(), 0, 15)];
    chord->SetChordRecord(record);
    Changed();
}

void CGuchFretsDlg::OnPositionChange()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord) return;
    CGuitarChunkData record = chord->GetChord();
    // The low four bits hold the base fret, and the top bit is kept apart from it: 0x83 becomes
    // 0x85 when the chosen entry stands for fret 5.
    record.firstFret = static_cast<BYTE>((record.firstFret & 0x80) | kBaseFrets[std::clamp(m_position.GetCurSel(), 0, 10)]);
    chord->SetChordRecord(record);
    Changed();
}

void CGuchFretsDlg::OnClear()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord) return;
    CGuitarChunkData record = chord->GetChord();
    // Only the marks go; layout, first fret and label stay.
    std::fill(std::begin(record.strings), std::end(record.strings), WORD{0});
    chord->SetChordRecord(record);
    Changed();
    SelectLists();
}

void CGuchFretsDlg::OnCopy()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord) return;
    GuitarChordClipboard().Copy(chord->GetChord());
    if (CWnd* paste = GetDlgItem(kPaste)) paste->EnableWindow(GuitarChordClipboard().IsFilled());
}

void CGuchFretsDlg::OnPaste()
{
    CGuitarChordChunk* chord = GetGuchCurrentChord();
    if (!chord) return;
    CGuitarChunkData record = chord->GetChord();
    if (!GuitarChordClipboard().Paste(record)) return;
    chord->SetChordRecord(record);
    Changed();
    // The pasted diagram brings its own layout and first fret, so both lists have to follow.
    SelectLists();
}

// ---- label page

CGuchLabelDlg::CGuchLabelDlg() : CGuchTabDlg(IDD, 0) {}

BOOL CGuchLabelDlg::OnInitDialog()
{
    CGuchTabDlg::OnInitDialog();
    // Filling the controls can itself send change notifications. Until the flag is set, OnCommand
    // does not take them for the user's edits.
    m_ready = false;
    AttachLabelControls(this);
    ShowLabelControls();
    RefreshTonalitySpellings();
    m_ready = true;
    return TRUE;
}

BOOL CGuchLabelDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_ready && OnLabelCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
    return CGuchTabDlg::OnCommand(wParam, lParam);
}

void CGuchLabelDlg::OnLabelChanged()
{
    UpdateLabelPreview();
    if (CWnd* sheet = GetParent()) sheet->PostMessage(WM_GUCH_CHORD_CHANGED);
}

void CGuchLabelDlg::OnLongFormClicked(bool checked)
{
    if (CGuitarChordChunk* chord = GetGuchCurrentChord())
        chord->SetDialogFlags(CGuitarChordChunk::kDialogShortNames, checked ? 0 : CGuitarChordChunk::kDialogShortNames);
}

// ---- the sheet

BEGIN_MESSAGE_MAP(CGuchEditSheet, CPropertySheet)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_MESSAGE(WM_GUCH_CHORD_CHANGED, OnChordChanged)
END_MESSAGE_MAP()

CGuchEditSheet::CGuchEditSheet(UINT caption, CWnd* parent, UINT startPage, CGuchLibrary* library)
    : CPropertySheet(caption, parent, startPage), m_library(library)
{
    // Without a library the sheet has only the frets page.
    if (m_library) AddPage(&m_label);
    AddPage(&m_frets);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

CGuchEditSheet::~CGuchEditSheet()
{
    // Covers a sheet destroyed while its chord is still current, for instance when an exception
    // leaves DoModal; the shared pointer would otherwise outlive the chord.
    if (g_current == &m_chord) g_current = m_previousCurrent;
}

INT_PTR CGuchEditSheet::DoModal()
{
    // The pages come up before the sheet's own initialisation: the chord is current first.
    m_previousCurrent = g_current;
    // The former chord comes back afterwards, so a sheet opened from within another one does not
    // disturb it.
    g_current = &m_chord;
    const INT_PTR result = CPropertySheet::DoModal();
    g_current = m_previousCurrent;
    return result;
}

BOOL CGuchEditSheet::OnInitDialog()
{
    const BOOL result = CPropertySheet::OnInitDialog();
    ModifyStyle(0, WS_THICKFRAME | WS_SYSMENU);
    CRect window;
    GetWindowRect(&window);
    // The starting size becomes the smallest one. A width above 0 also tells OnSize that the
    // measuring has begun.
    m_minimum = window.Size();
    CRect client;
    GetClientRect(&client);
    // Distance from a control's lower right corner to that of the client area, for controls that
    // stretch. In a client area 400 wide, a right edge at 390 gives 10; at a width of 500 OnSize
    // puts that edge at 490.
    auto marginOf = [&](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        return CSize(client.right - r.right, client.bottom - r.bottom);
    };
    // Measured from the upper left corner instead, because the buttons move without changing size.
    auto offsetOf = [&](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        return CPoint(client.right - r.left, client.bottom - r.top);
    };
    if (CWnd* tab = GetDlgItem(AFX_IDC_TAB_CONTROL)) m_tabMargin = marginOf(tab);
    // Measured on the active page and applied by OnSize to the others as well.
    if (CPropertyPage* page = GetActivePage()) m_pageMargin = marginOf(page);
    if (CWnd* ok = GetDlgItem(IDOK)) m_okOffset = offsetOf(ok);
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) m_cancelOffset = offsetOf(cancel);
    if (IsAddMode()) {
        SetDlgItemText(IDOK, LoadStringText(IDS_ADD).GetString());
        SetDlgItemText(IDCANCEL, LoadStringText(IDS_DONE).GetString());
        UpdateAddState();
    }
    return result;
}

void CGuchEditSheet::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (m_minimum.cx > 0) {
        info->ptMinTrackSize.x = m_minimum.cx;
        info->ptMinTrackSize.y = m_minimum.cy;
    }
}

void CGuchEditSheet::OnSize(UINT, int cx, int cy)
{
    // Size messages sent during creation come before the distances are known.
    if (m_minimum.cx == 0) return;
    auto stretch = [&](CWnd* w, CSize margin) {
        if (!w) return;
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        w->MoveWindow(r.left, r.top, std::max(cx - margin.cx - r.left, 1), std::max(cy - margin.cy - r.top, 1));
    };
    stretch(GetDlgItem(AFX_IDC_TAB_CONTROL), m_tabMargin);
    // Pages that have no window yet are skipped.
    for (int i = 0; i < GetPageCount(); ++i)
        if (CPropertyPage* page = GetPage(i); page && page->GetSafeHwnd()) stretch(page, m_pageMargin);
    auto place = [&](int id, CPoint offset) {
        if (CWnd* w = GetDlgItem(id)) w->SetWindowPos(nullptr, cx - offset.x, cy - offset.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    };
    place(IDOK, m_okOffset);
    place(IDCANCEL, m_cancelOffset);
    // The buttons are moved without redrawing, so the strip from the higher button's top down to
    // the lower edge is repainted as a whole.
    const int band = std::max(m_okOffset.y, m_cancelOffset.y);
    CRect bottom(0, cy - band, cx, cy);
    InvalidateRect(&bottom);
}

LRESULT CGuchEditSheet::OnChordChanged(WPARAM, LPARAM)
{
    UpdateAddState();
    return 0;
}

void CGuchEditSheet::UpdateAddState()
{
    if (!IsAddMode()) return;
    // Add is available only while the library holds no such chord. The library pointer is used
    // without a test, so add mode requires one.
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_library->FindChord(m_chord.GetChord()) < 0);
}

void CGuchEditSheet::OnOK()
{
    if (!IsAddMode()) {
        CPropertySheet::OnOK();
        return;
    }
    // The base handler is not called, so the sheet stays open for further chords.
    OnAddChord();
}

void CGuchEditSheet::OnAddChord()
{
    CString name;
    m_chord.GetChordName(name);
    // A chord without a name is not added.
    if (name.IsEmpty()) return;
    // The same label may be stored with a second diagram, but only after the user agrees.
    if (m_library->FindLabel(m_chord.GetChord(), 0) >= 0) {
        CString question = LoadStringText(IDS_SECOND_DIAGRAM);
        question.Replace("%1", name.GetString());
        if (AfxMessageBox(question.GetString(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    m_library->Append(m_chord.GetChord());
    // The chord is now in the library, so Add is disabled until it is edited again.
    UpdateAddState();
    ShowReadyPopup(CGuchMainDlg::kReadyMilliseconds, this);
}
