/*
 * Lets the user edit the jukebox's play list and pause, then shows and controls the running list
 * in a small window. Neither window keeps a copy of the list: both ask GetJukebox when they need
 * it and cope with null. List edits reach the jukebox at once, so leaving the dialog with Cancel
 * does not undo them. The floating window starts the list when it is shown, follows it through the
 * posted notices, and on Cancel stops it, posts the command that reopens the dialog and frees
 * itself.
 */
#include "app/program/JukeboxDialogs.h"

#include "app/program/Jukebox.h"
#include "app/settings/ResourceBlock.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "playback/MidiPlayback.h"

#include <algorithm>
#include <vector>

namespace {

// Set by GetJukeboxFloating and cleared by the destructor, because the window deletes itself and
// no caller could reset the pointer.
CJukeboxFloating* g_floating = nullptr;

// Room for many paths chosen at once.
constexpr size_t kSelectionChars = 64 * 1024;

}  // namespace

// ---- the play-list dialog ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJukeboxDialog, CDialog)
    ON_BN_CLICKED(kJukeboxAdd, OnAdd)
    ON_BN_CLICKED(kJukeboxRemove, OnRemove)
    ON_BN_CLICKED(kJukeboxMoveUp, OnMoveUp)
    ON_BN_CLICKED(kJukeboxMoveDown, OnMoveDown)
END_MESSAGE_MAP()

CJukeboxDialog::CJukeboxDialog(CWnd* pParent) : CDialog(IDD_JUKEBOX_DIALOG, pParent)
{
    // Creates the jukebox if needed; the later handlers pass false and do nothing without one.
    const CJukebox* jukebox = GetJukebox(true);
    m_pause = jukebox ? jukebox->GetPause() : 2;
}

void CJukeboxDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The exchange runs at opening and again on OK; the handle test keeps a control from being
    // subclassed twice.
    if (!m_list.GetSafeHwnd())
        m_list.SubclassDlgItem(kJukeboxList, this);
    if (!m_slider.GetSafeHwnd())
        m_slider.SubclassDlgItem(kJukeboxPause, this);
    if (!pDX->m_bSaveAndValidate) {
        FillList();
        if (m_slider.GetSafeHwnd())
            m_slider.SetRange(0, JUKEBOX_MAX_PAUSE, TRUE);
    }
    // Clamped before the exchange because m_pause is public, and again afterwards for the value
    // read back: 7 becomes 5 before the slider gets it.
    m_pause = std::clamp(m_pause, 0, JUKEBOX_MAX_PAUSE);
    DDX_Slider(pDX, kJukeboxPause, m_pause);
    m_pause = std::clamp(m_pause, 0, JUKEBOX_MAX_PAUSE);
    // Cancel runs no saving exchange, so a moved slider is then forgotten.
    if (pDX->m_bSaveAndValidate)
        if (CJukebox* jukebox = GetJukebox(false))
            jukebox->SetPause(m_pause);
}

// The handlers use a row number as a play-list index, so rows must stay in the order added here; a
// sorting list box would break that.
void CJukeboxDialog::FillList(int selection)
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.ResetContent();
    if (const CJukebox* jukebox = GetJukebox(false))
        for (int i = 0; i < jukebox->GetEntryCount(); ++i)
            m_list.AddString(jukebox->GetDisplayName(i));
    m_list.SetCurSel(selection);
}

BOOL CJukeboxDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CMidiPlayback* playback = GetMidiPlayback(false))
        playback->AddListener(GetSafeHwnd());
    // Notices report only changes, so the state at opening has to be read once here.
    UpdatePlayButton();
    return TRUE;
}

// Must run before the base class closes the dialog, while the handle is still valid; otherwise the
// playback window would go on notifying a destroyed window.
void CJukeboxDialog::LeavePlayback()
{
    if (CMidiPlayback* playback = GetMidiPlayback(false))
        playback->RemoveListener(GetSafeHwnd());
}

void CJukeboxDialog::OnOK()
{
    LeavePlayback();
    CDialog::OnOK();
}

void CJukeboxDialog::OnCancel()
{
    LeavePlayback();
    CDialog::OnCancel();
}

void CJukeboxDialog::UpdatePlayButton()
{
    const CMidiPlayback* playback = GetMidiPlayback(false);
    if (CWnd* play = GetDlgItem(IDOK))
        play->EnableWindow(!(playback && playback->IsRunning()));
}

LRESULT CJukeboxDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The playback window's start and stop notices share their numbers with the dialog's
    // default-button messages: a start is also a harmless query, a stop (no button) is taken here.
    if (message == WM_USER)
        UpdatePlayButton();
    // A nonzero wParam is a real default-button request and goes on to the base class.
    if (message == WM_USER + 1 && wParam == 0) {
        UpdatePlayButton();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CJukeboxDialog::OnAdd()
{
    CResourceBlock filter(IDR_JUKEBOX_FILTER);
    std::vector<char> filterText(filter.GetData(), filter.GetData() + filter.GetSize());
    // The first zero ends the last text if the resource does not, the second ends the whole list.
    filterText.insert(filterText.end(), 2, '\0');
    std::vector<char> selection(kSelectionChars, '\0');
    CFileDialog dialog(TRUE, "qsn", nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, nullptr, this);
    dialog.m_ofn.lpstrFilter = filter.GetSize() ? filterText.data() : nullptr;
    dialog.m_ofn.nFilterIndex = 1;
    // The dialog writes the chosen paths into this buffer, so it must live until the loop below
    // has read them.
    dialog.m_ofn.lpstrFile = selection.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(selection.size());
    if (dialog.DoModal() != IDOK)
        return;
    CJukebox* jukebox = GetJukebox(false);
    if (!jukebox)
        return;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        jukebox->AppendEntry(dialog.GetNextPathName(pos));
    // New entries go to the end, so the old row number still names the same entry.
    FillList(m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1);
}

void CJukeboxDialog::OnRemove()
{
    CJukebox* jukebox = GetJukebox(false);
    const int selection = m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1;
    if (jukebox && selection >= 0 && selection < jukebox->GetEntryCount())
        jukebox->RemoveEntry(jukebox->GetEntry(selection));
    // Nothing stays selected, so another click removes nothing until a row is chosen.
    FillList();
}

void CJukeboxDialog::OnMoveUp()
{
    CJukebox* jukebox = GetJukebox(false);
    const int selection = m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1;
    // Covers both no selection (-1) and the top row, which has nothing above it.
    if (!jukebox || selection <= 0 || selection >= jukebox->GetEntryCount())
        return;
    jukebox->SwapEntries(selection, selection - 1);
    // The selection follows the moved entry, so repeated clicks carry it further.
    FillList(selection - 1);
}

void CJukeboxDialog::OnMoveDown()
{
    CJukebox* jukebox = GetJukebox(false);
    const int selection = m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1;
    // With three entries, row 1 may move down, but row 2 fails because 2 + 1 reaches the count.
    if (!jukebox || selection < 0 || selection + 1 >= jukebox->GetEntryCount())
        return;
    jukebox->SwapEntries(selection, selection + 1);
    FillList(selection + 1);
}

// ---- the floating window ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJukeboxFloating, CDialog)
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_JUKEBOX_POSITION, OnListChanged)
    ON_MESSAGE(WM_JUKEBOX_LOADING, OnLoading)
    ON_MESSAGE(WM_JUKEBOX_LOADED, OnLoaded)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CJukeboxFloating::~CJukeboxFloating()
{
    if (g_floating == this)
        g_floating = nullptr;
}

CJukeboxFloating* GetJukeboxFloating(bool create, CWnd* parent)
{
    if (g_floating || !create)
        return g_floating;
    auto* floating = new CJukeboxFloating;
    // Registered before Create, so a call made during creation gets this object instead of a
    // second window.
    g_floating = floating;
    if (!floating->Create(IDD_JUKEBOX_FLOATING_WINDOW, parent)) {
        delete floating;
        return nullptr;
    }
    return floating;
}

void CJukeboxFloating::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kJukeboxNowPlaying, m_nowPlaying);
    DDX_Text(pDX, kJukeboxNextUp, m_nextUp);
}

BOOL CJukeboxFloating::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* loading = GetDlgItem(kJukeboxLoading))
        loading->ShowWindow(SW_HIDE);
    return TRUE;
}

void CJukeboxFloating::OnShowWindow(BOOL bShow, UINT)
{
    // AddListenerAndStart also starts the list, so it is skipped while the jukebox plays.
    if (bShow)
        if (CJukebox* jukebox = GetJukebox(false); jukebox && !IsJukeboxPlaying())
            jukebox->AddListenerAndStart(GetSafeHwnd());
}

void CJukeboxFloating::UpdateTexts()
{
    const CJukebox* jukebox = GetJukebox(false);
    // Without a jukebox, -1 turns both texts into dashes. With three entries and current 2, the
    // next text is dashes too, since 2 + 1 is not below 3.
    const int current = jukebox ? jukebox->GetCurrentIndex() : -1;
    const int count = jukebox ? jukebox->GetEntryCount() : 0;
    m_nowPlaying = current >= 0 && current < count ? jukebox->GetDisplayName(current) : CString("----");
    m_nextUp = current >= 0 && current + 1 < count ? jukebox->GetDisplayName(current + 1) : CString("----");
    UpdateData(FALSE);
}

LRESULT CJukeboxFloating::OnListChanged(WPARAM, LPARAM)
{
    UpdateTexts();
    return 0;
}

LRESULT CJukeboxFloating::OnLoading(WPARAM, LPARAM)
{
    if (CWnd* loading = GetDlgItem(kJukeboxLoading))
        loading->ShowWindow(SW_SHOW);
    return 0;
}

LRESULT CJukeboxFloating::OnLoaded(WPARAM, LPARAM)
{
    if (CWnd* loading = GetDlgItem(kJukeboxLoading))
        loading->ShowWindow(SW_HIDE);
    return 0;
}

void CJukeboxFloating::OnLButtonDown(UINT, CPoint)
{
    // Screen coordinates are used because client coordinates would shift with the window being
    // dragged.
    if (!::GetCapture()) {
        ::GetCursorPos(&m_lastCursor);
        SetCapture();
    }
    Default();
}

void CJukeboxFloating::OnMouseMove(UINT, CPoint)
{
    // Holding the capture is what marks a drag in progress; there is no separate flag.
    if (::GetCapture() == GetSafeHwnd()) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        CRect r;
        GetWindowRect(&r);
        // A cursor going from (100, 100) to (107, 96) shifts the window by 7 and -4.
        r.OffsetRect(cursor.x - m_lastCursor.x, cursor.y - m_lastCursor.y);
        MoveWindow(r.left, r.top, r.Width(), r.Height());
        // The next move is measured from here; otherwise the same distance would be added again.
        m_lastCursor = cursor;
    }
    Default();
}

void CJukeboxFloating::OnLButtonUp(UINT, CPoint)
{
    if (::GetCapture() == GetSafeHwnd())
        ::ReleaseCapture();
    Default();
}

void CJukeboxFloating::OnCancel()
{
    // Leaves the listeners while the handle still exists.
    if (CJukebox* jukebox = GetJukebox(false))
        jukebox->RemoveListenerAndStop(GetSafeHwnd());
    // The main frame opens the jukebox dialog again.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, ID_JUKEBOX_COMMAND, 0);
    // A modeless dialog must be destroyed, not ended. This leads to PostNcDestroy, which deletes
    // the object, so no member may be touched afterwards.
    DestroyWindow();
}

// The object must therefore come from new, as in GetJukeboxFloating.
void CJukeboxFloating::PostNcDestroy() { delete this; }
