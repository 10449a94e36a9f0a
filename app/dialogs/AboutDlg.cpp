/*
 * Runs the about box, its credits pages and the dialog that opens the manual's address. The about
 * box opens shortened, with the statistics below its lower edge; a double click with Shift and
 * Ctrl unfolds or folds it, and a plain one on the picture opens the credits. Its picture and
 * links are subclassed as CLinkStatic, which passes double clicks up to the dialog. The sound and
 * the close timer live as long as the box, so the ways of closing it stop them first.
 */
#include "app/dialogs/AboutDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/Resources.h"
#include "platform/sys/ShellOpen.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"

namespace {

constexpr const char* kVersionText = " 1.0.0";
constexpr UINT kEmSetTabStops = 0x00CB;

bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

CString UnscrambleCredits(const CString& stored)
{
    std::string text = stored.GetString();
    // Characters below the space stay as they are, so line breaks survive. The mask touches only
    // the low five bits, so a masked character never falls below 0x20 and a second pass restores
    // it: 0x41 gives 0x5E, and 0x5E gives 0x41. The BYTE cast keeps characters from 0x80 up from
    // comparing as negative.
    for (char& c : text)
        if (static_cast<BYTE>(c) >= 0x20)
            c = static_cast<char>(static_cast<BYTE>(c) ^ kCreditsMask);
    return CString(text.c_str());
}

// ---- CLinkStatic ----

BEGIN_MESSAGE_MAP(CLinkStatic, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CString CLinkStatic::Target() const
{
    if (!m_opens)
        return CString();
    CString target = m_target;
    if (target.IsEmpty())
        GetWindowText(target);
    if (target.Find('@') >= 0)
        target = CString("mailto:") + target;
    return target;
}

void CLinkStatic::OnPaint()
{
    // The control's own painting has to run before a CPaintDC exists, because opening one
    // validates the update region and would leave Default nothing to paint.
    if (!m_opens) {
        Default();
        return;
    }
    CPaintDC dc(this);
    // The font is built at the first paint and kept, as a copy of the control's own font with the
    // underline added.
    if (!m_underlined.GetSafeHandle()) {
        LOGFONT lf{};
        if (CFont* font = GetFont())
            font->GetLogFont(&lf);
        lf.lfUnderline = TRUE;
        m_underlined.CreateFontIndirect(&lf);
    }
    CRect client;
    GetClientRect(&client);
    // The dialog's face shows through.
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    CFont* old = dc.SelectObject(&m_underlined);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 255));
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back in before dc is destroyed, so m_underlined is not left selected in
    // it.
    dc.SelectObject(old);
}

BOOL CLinkStatic::OnEraseBkgnd(CDC* pDC)
{
    // OnPaint fills the whole client area of a link itself, so erasing first would only add
    // flicker.
    return m_opens ? TRUE : CWnd::OnEraseBkgnd(pDC);
}

BOOL CLinkStatic::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, m_opens ? IDC_HAND : IDC_ARROW));
    return TRUE;
}

void CLinkStatic::OnLButtonDown(UINT, CPoint)
{
    // Capture brings the button release here even when the mouse has left the control; OnLButtonUp
    // can then drop a click released outside.
    m_pressed = true;
    SetCapture();
}

void CLinkStatic::OnLButtonUp(UINT, CPoint point)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point))
        return;
    const CString target = Target();
    if (!target.IsEmpty())
        ShellOpen(target);
}

void CLinkStatic::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // The message carries client coordinates of the window that receives it, so the point goes
    // through screen coordinates. CAboutDlg relies on this when it tests the point against the
    // picture.
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    parent->SendMessage(WM_LBUTTONDBLCLK, nFlags, MAKELPARAM(point.x, point.y));
}

// ---- CAboutDlg ----

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(bool autoClose, CWnd* pParent)
    : CDialog(IDD_ABOUT, pParent), m_runStartTicks(GetTickCount()),
      m_readmeTarget((GetResourceDir() + "/doc/README.txt").c_str()),
      m_licenceTarget((GetResourceDir() + "/doc/LICENCES.txt").c_str()), m_autoClose(autoClose)
{
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_picture.SubclassDlgItem(kAboutPicture, this);
    m_picture.m_opens = false;
    m_readme.SubclassDlgItem(kAboutReadmeLink, this);
    m_readme.m_target = m_readmeTarget;
    m_licence.SubclassDlgItem(kAboutLicenceLink, this);
    m_licence.m_target = m_licenceTarget;
    CRect window;
    GetWindowRect(&window);
    // Must be measured before SetHeight shortens the window, since it is the height the box
    // unfolds to later.
    m_fullHeight = window.Height();
    SetHeight(ShortHeight());
    if (!ShiftHeld())
        PlayChime();
    if (m_autoClose)
        SetTimer(kAboutCloseTimer, kAboutCloseDelayMs, nullptr);
    // With a count of 1, the edit puts a tab stop at every 16 dialog units.
    int tab = 16;
    SendDlgItemMessage(kAboutStatistics, kEmSetTabStops, 1, reinterpret_cast<LPARAM>(&tab));
    return TRUE;
}

// A failed start is asked for once more; no message when there is no sound.
void CAboutDlg::PlayChime()
{
    if (!m_sound.PlayResource(kAboutSound))
        m_sound.PlayResource(kAboutSound);
}

// The window's height when it ends at the top of the statistics edit.
int CAboutDlg::ShortHeight()
{
    CRect window;
    GetWindowRect(&window);
    CWnd* edit = GetDlgItem(kAboutStatistics);
    if (!edit)
        return window.Height();
    CRect r;
    edit->GetWindowRect(&r);
    // Both rectangles are in screen coordinates: a window top of 100 and an edit top of 340 give a
    // height of 240, title bar included.
    return r.top - window.top;
}

void CAboutDlg::SetHeight(int height)
{
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAboutDlg::OnOK()
{
    // The timer stops before the Shift test, so replaying the sound with Shift held also ends the
    // automatic closing.
    if (m_autoClose)
        KillTimer(kAboutCloseTimer);
    if (ShiftHeld()) {
        PlayChime();
        return;
    }
    m_sound.Stop();
    CDialog::OnOK();
}

void CAboutDlg::OnCancel()
{
    // Needs no m_autoClose test: killing a timer that was never set just fails.
    KillTimer(kAboutCloseTimer);
    m_sound.Stop();
    CDialog::OnCancel();
}

void CAboutDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAboutCloseTimer)
        return;
    // A window timer repeats until it is killed.
    KillTimer(kAboutCloseTimer);
    m_sound.Stop();
    EndDialog(IDOK);
}

CString CAboutDlg::StatisticsText() const
{
    // Stored total plus this run. The unsigned subtraction stays right when the tick count wraps
    // once between the two readings. With 3700 s stored and a run of 25 s, 3725 s shows as 1 hour,
    // 2 minutes and 5 seconds.
    const DWORD seconds = AppGetHiddenDword(PROP_TOTAL_RUNNING_TIME) + (GetTickCount() - m_runStartTicks) / 1000;
    const CString format = LoadText(IDS_ABOUT_STATISTICS);
    CString text;
    // The arguments must match the placeholders of the string resource in order and type, which
    // the compiler can't check.
    text.Format(format.GetString(), kVersionText, AppGetHiddenInt(PROP_START_COUNTER), static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), AppGetHiddenInt(PROP_RECOGNITIONS_COUNTER),
                AppGetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), CompilationDate());
    return text;
}

const char* CAboutDlg::CompilationDate() { return __DATE__; }

void CAboutDlg::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if ((nFlags & MK_SHIFT) && (nFlags & MK_CONTROL)) {
        MessageBeep(MB_SIMPLEBEEP);
        CRect window;
        GetWindowRect(&window);
        // The height itself tells whether the box is unfolded. The statistics are rebuilt at each
        // unfolding, so their figures are current.
        if (window.Height() >= m_fullHeight) {
            SetHeight(ShortHeight());
        } else {
            SetDlgItemText(kAboutStatistics, StatisticsText());
            SetHeight(m_fullHeight);
        }
        return;
    }
    CWnd* picture = GetDlgItem(kAboutPicture);
    if (!picture)
        return;
    CRect r;
    picture->GetWindowRect(&r);
    ScreenToClient(&r);
    if (r.PtInRect(point)) {
        CAboutDevelopersDlg credits(this);
        credits.DoModal();
    }
}

// ---- CAboutDevelopersDlg ----

BEGIN_MESSAGE_MAP(CAboutDevelopersDlg, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CAboutDevelopersDlg::CAboutDevelopersDlg(CWnd* pParent) : CDialog(IDD_ABOUT_DEVELOPERS, pParent) {}

BOOL CAboutDevelopersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_white.GetSafeHandle())
        m_white.CreateSolidBrush(RGB(255, 255, 255));
    // m_shown counts the pages shown, which makes it the index of the next page too; hence 1 after
    // page 0.
    ShowPage(0);
    m_shown = 1;
    return TRUE;
}

void CAboutDevelopersDlg::ShowPage(int page)
{
    SetDlgItemText(kCreditsText, UnscrambleCredits(LoadText(IDS_CREDITS_FIRST_PAGE + static_cast<UINT>(page))));
}

// "Next": the following page while fewer than four were shown, then the end.
void CAboutDevelopersDlg::OnOK()
{
    if (m_shown >= kCreditsPages) {
        CDialog::OnOK();
        return;
    }
    // The third page changes the title; the fourth changes it again and relabels the button,
    // because the next press closes the dialog.
    ShowPage(m_shown);
    ++m_shown;
    if (m_shown == 3) {
        SetWindowText(LoadText(IDS_CREDITS_DEVELOPERS));
    } else if (m_shown == 4) {
        SetWindowText(LoadText(IDS_CREDITS_MUSIC));
        SetDlgItemText(IDOK, "OK");
    }
}

HBRUSH CAboutDevelopersDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (pWnd && pWnd->GetDlgCtrlID() == kCreditsText) {
        // The text background colour and the brush must agree, or the text would stand on patches
        // of another colour.
        pDC->SetBkColor(RGB(255, 255, 255));
        return &m_white;
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

// ---- CDownloadManualDlg ----

CDownloadManualDlg::CDownloadManualDlg(CWnd* pParent) : CDialog(IDD_DOWNLOAD_MANUAL, pParent)
{
    m_programFolder = GetExecutableDir().c_str();
}

BOOL CDownloadManualDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The "#" can be replaced only now, as the control and its text exist once the dialog is set
    // up.
    CString text;
    GetDlgItemText(kDownloadManualText, text);
    text.Replace("#", m_programFolder);
    SetDlgItemText(kDownloadManualText, text);
    return TRUE;
}

void CDownloadManualDlg::OnOK()
{
    const CString address = LoadText(IDS_MANUAL_DOWNLOAD_URL);
    // Without an address nothing is opened, but the dialog still closes.
    if (!address.IsEmpty()) {
        HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        ShellOpen(address);
        ::SetCursor(previous);
    }
    CDialog::OnOK();
}
