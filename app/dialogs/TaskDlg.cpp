/*
 * Runs a start window of picture buttons that launch commands in the main window. OnInitDialog
 * builds the buttons from one table and places them by the template's label statics. A button
 * tracks the mouse itself, repaints for its state and posts hover and click messages to the
 * dialog. The dialog turns hovers into description text and clicks into a command posted to the
 * main window, then ends. A global pointer to the open dialog lets other code close it; it is set
 * in OnInitDialog and cleared on the way out.
 */
#include "app/dialogs/TaskDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/WinThread.h"

namespace {

constexpr COLORREF kTaskTransparent = RGB(255, 0, 255);

// One row per button: the bitmap ids of its three states, the string id of its description, the
// command it posts and whether it may be seen. Rows are found by position, so their order must
// match the button and label ids.
struct TaskEntry {
    UINT normal, pressed, hover;
    UINT description;
    UINT command;  // 0: the button does nothing
    bool shown;
};

// By button id 100 to 107; label statics 2110 to 2117 in the same order.
constexpr std::array<TaskEntry, kTaskButtonCount> kTaskEntries = {{
    {41712, 41713, 41714, 63540, ID_OPEN_RECENT_FILE, true},
    {41697, 41698, 41699, 63541, ID_OPEN_SCORE_FILE, true},
    {41721, 41722, 41723, 63531, 0, false},
    {41718, 41719, 41720, 63532, 0, false},
    {41709, 41710, 41711, 63536, 0, false},
    {41706, 41707, 41708, 63542, ID_OPEN_MIDI_FILE, true},
    {41703, 41704, 41705, 63538, 0, false},
    {41700, 41701, 41702, 63533, 0, false},
}};

// Maps a control id to its row: 101 gives row 1, while 99 and 108 fall outside the table and give
// null. OnCommand relies on that null to tell other controls from task buttons.
const TaskEntry* EntryOf(int id)
{
    const int index = id - kTaskFirstButton;
    return index >= 0 && index < kTaskButtonCount ? &kTaskEntries[static_cast<size_t>(index)] : nullptr;
}

// Does not own the dialog; Forget clears it before the object goes away.
CTaskDlg* g_openTaskWindow = nullptr;

}  // namespace

// ---- CTaskButton ----

BEGIN_MESSAGE_MAP(CTaskButton, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CTaskButton::CTaskButton(UINT normal, UINT pressed, UINT hover)
{
    m_pictures[Normal].LoadBitmap(normal);
    m_pictures[Pressed].LoadBitmap(pressed);
    m_pictures[Hover].LoadBitmap(hover);
}

// The window is destroyed here, while the bitmaps it paints from still exist.
CTaskButton::~CTaskButton()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CTaskButton::CreateButton(CWnd* parent, const CRect& rect, UINT id)
{
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CTaskButton::SetState(int state)
{
    m_state = state;
    Invalidate(FALSE);
}

void CTaskButton::OnLButtonDown(UINT, CPoint) { SetState(Pressed); }

// The click is posted, not sent, so this handler returns before the dialog reacts and possibly
// ends.
void CTaskButton::OnLButtonUp(UINT, CPoint)
{
    SetState(Hover);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, GetDlgCtrlID());
}

void CTaskButton::OnMouseMove(UINT nFlags, CPoint)
{
    // Only the first move out of Normal reports the hover; further moves over the button would
    // repeat the same message.
    if (m_state == Normal)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_TASK_HOVER, 0, GetDlgCtrlID());
    SetState((nFlags & MK_LBUTTON) ? Pressed : Hover);
}

// Leave tracking is used up by each WM_MOUSELEAVE, so it is armed again here, where the mouse
// arrives whenever it moves over the button.
BOOL CTaskButton::OnSetCursor(CWnd*, UINT, UINT)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&track);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void CTaskButton::OnMouseLeave()
{
    if (m_state == Hover)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_TASK_HOVER, 1, GetDlgCtrlID());
    SetState(Normal);
}

// Claims the erase as done: OnPaint covers the whole client area, and erasing first would flicker.
BOOL CTaskButton::OnEraseBkgnd(CDC*) { return TRUE; }

// Drawn off screen: the button face, then the state's picture without its magenta.
void CTaskButton::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* oldSurface = mem.SelectObject(&surface);
    mem.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    CBitmap& picture = m_pictures[static_cast<size_t>(m_state)];
    if (picture.GetSafeHandle()) {
        CDC source;
        source.CreateCompatibleDC(&dc);
        CBitmap* oldPicture = source.SelectObject(&picture);
        const CSize size = picture.GetSize();
        // The picture is stretched to the client area, whatever its own size.
        mem.TransparentBlt(0, 0, client.Width(), client.Height(), &source, 0, 0, size.cx, size.cy, kTaskTransparent);
        source.SelectObject(oldPicture);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The old bitmap goes back in first, because a bitmap should not be deleted while selected
    // into a device context.
    mem.SelectObject(oldSurface);
}

// ---- CTaskDlg ----

BEGIN_MESSAGE_MAP(CTaskDlg, CDialog)
    ON_MESSAGE(WM_TASK_HOVER, OnHover)
END_MESSAGE_MAP()

CTaskDlg::CTaskDlg(CWnd* pParent)
    : CDialog(IDD_TASK_WINDOW, pParent), m_recentFile(AppGetHiddenString(PROP_LAST_DOCUMENT_PATH))
{
}

CTaskDlg::~CTaskDlg() { Forget(); }

CTaskDlg* CTaskDlg::Current() { return g_openTaskWindow; }

// Sent, not posted, so OnOK has run when this returns. IDOK is no task button id, so OnCommand
// passes it to the base class.
void CTaskDlg::CloseCurrent()
{
    if (g_openTaskWindow && g_openTaskWindow->GetSafeHwnd())
        g_openTaskWindow->SendMessage(WM_COMMAND, IDOK);
}

// The comparison keeps a dialog that is being destroyed from clearing the pointer to another one
// opened since.
void CTaskDlg::Forget()
{
    if (g_openTaskWindow == this)
        g_openTaskWindow = nullptr;
}

CTaskButton* CTaskDlg::Button(int id)
{
    const int index = id - kTaskFirstButton;
    return index >= 0 && index < kTaskButtonCount ? m_buttons[static_cast<size_t>(index)].get() : nullptr;
}

BOOL CTaskDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_openTaskWindow = this;
    if (!m_titleFont.GetSafeHandle())
        m_titleFont.CreateFont(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    if (CWnd* title = GetDlgItem(kTaskTitle))
        title->SetFont(&m_titleFont);
    for (int i = 0; i < kTaskButtonCount; ++i) {
        const TaskEntry& e = kTaskEntries[static_cast<size_t>(i)];
        CWnd* label = GetDlgItem(kTaskFirstLabel + i);
        CRect at(0, kTaskButtonRise, kTaskButtonSize, kTaskButtonRise + kTaskButtonSize);
        if (label) {
            CRect r;
            label->GetWindowRect(&r);
            ScreenToClient(&r);
            // Centres the button over its label; the top is then raised above the label's top by
            // kTaskButtonRise.
            const int left = r.left + (r.Width() - kTaskButtonSize) / 2;
            at = CRect(left, r.top - kTaskButtonRise, left + kTaskButtonSize, r.top - kTaskButtonRise + kTaskButtonSize);
        }
        auto button = std::make_unique<CTaskButton>(e.normal, e.pressed, e.hover);
        button->CreateButton(this, at, static_cast<UINT>(kTaskFirstButton + i));
        m_buttons[static_cast<size_t>(i)] = std::move(button);
    }
    m_buttons[0]->SetActiveWindow();
    m_buttons[0]->SetFocus();
    for (int i = 0; i < kTaskButtonCount; ++i) {
        // Button 0 reopens the last document, so it also needs a remembered path.
        const bool shown = kTaskEntries[static_cast<size_t>(i)].shown && (i != 0 || !m_recentFile.IsEmpty());
        if (shown)
            continue;
        m_buttons[static_cast<size_t>(i)]->ShowWindow(SW_HIDE);
        if (CWnd* label = GetDlgItem(kTaskFirstLabel + i))
            label->ShowWindow(SW_HIDE);
    }
    return FALSE;  // the focus is set
}

// A wParam of 0 means the mouse entered, 1 that it left. A leave counts only for the button now
// described: if 101 reports its enter before 100 reports its leave, the late leave is ignored and
// the text of 101 stays.
LRESULT CTaskDlg::OnHover(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(lParam);
    const TaskEntry* entry = EntryOf(id);
    if (wParam == 0 && entry && id != m_described) {
        m_described = id;
        CString text;
        text.LoadString(entry->description);
        // The first button's description ends with the path it would open.
        if (id == kTaskFirstButton)
            text += m_recentFile;
        SetDlgItemText(kTaskDescription, text);
    } else if (wParam == 1 && id == m_described) {
        m_described = 0;
        SetDlgItemText(kTaskDescription, "");
    }
    if (CWnd* description = GetDlgItem(kTaskDescription))
        description->Invalidate();
    return 0;
}

// Buttons with command 0 are swallowed and leave the dialog open. For the others the command is
// posted, so this handler can end the dialog before the main window acts. EndDialog is called
// directly and bypasses OnOK, hence the Forget here.
BOOL CTaskDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (const TaskEntry* entry = EntryOf(id)) {
        if (entry->command != 0) {
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, entry->command);
            Forget();
            EndDialog(0);
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CTaskDlg::OnOK()
{
    Forget();
    CDialog::OnOK();
}

void CTaskDlg::OnCancel()
{
    Forget();
    CDialog::OnCancel();
}
