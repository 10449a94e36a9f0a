/*
 * Builds a message box as an in-memory dialog template sized from its text, runs it modally and
 * returns the id of the button that ended it. The box type drives everything: one function turns
 * it into an ordered button list, which the layout, the initial focus and the command handling
 * each derive again, so they agree as long as the type does not change. A presenter installed in
 * the message box service creates a box per call and picks the thread it runs on.
 */
#include "platform/ui/MessageBoxDialog.h"

#include "platform/core/StringTable.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/MessageIcons.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMessageBoxDialog, CDialog)

namespace {

// Must differ from the button ids, because OnInitDialog finds the icon control by it.
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;

CString ButtonText(int answer)
{
    switch (answer) {
    case IDOK: return LoadStringText(AFX_IDS_BOX_OK);
    case IDCANCEL: return LoadStringText(AFX_IDS_BOX_CANCEL);
    case IDYES: return LoadStringText(AFX_IDS_BOX_YES);
    case IDNO: return LoadStringText(AFX_IDS_BOX_NO);
    case IDABORT: return LoadStringText(AFX_IDS_BOX_ABORT);
    case IDRETRY: return LoadStringText(AFX_IDS_BOX_RETRY);
    case IDIGNORE: return LoadStringText(AFX_IDS_BOX_IGNORE);
    default: return CString();
    }
}

// Whether the type asks for an icon.
bool HasIcon(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
    case MB_ICONQUESTION:
    case MB_ICONEXCLAMATION:
    case MB_ICONASTERISK: return true;
    default: return false;
    }
}

// Lines of the text, and the longest line's length, to size the box in dialog units.
void Measure(const CString& text, int* lines, int* longest)
{
    *lines = 1;
    *longest = 0;
    // A newline resets the run and is not counted in it: "ab\ncde" gives 2 lines and a longest of
    // 3, while empty text gives 1 and 0.
    int run = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == '\n') {
            ++*lines;
            run = 0;
            continue;
        }
        ++run;
        *longest = std::max(*longest, run);
    }
}

}  // namespace

// The order matters: the default button number in the type is an index into this list. Unknown
// types fall back to a lone OK, so the list is never empty and index 0 is always valid.
std::vector<int> CMessageBoxDialog::ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

CMessageBoxDialog::CMessageBoxDialog(const CString& text, const CString& caption, UINT type, CWnd* pParentWnd)
    : m_text(text), m_caption(caption), m_type(type)
{
    m_pParentWnd = pParentWnd;
}

INT_PTR CMessageBoxDialog::DoModal()
{
    // Long lines wrap at about 60 characters; a character is about 4 dialog units across.
    int lines = 1;
    int longest = 0;
    Measure(m_text, &lines, &longest);
    // A longest line of 130 characters adds 130 / 60 = 2 rows, so a single-line text gets 3 rows,
    // 24 units high. Its width is capped at 60 * 4 + 8 = 248 units.
    int wrapped = lines + longest / 60;
    int textWidth = std::clamp(std::min(longest, 60) * 4 + 8, 60, 250);
    int textHeight = std::max(1, wrapped) * 8;
    std::vector<int> buttons = ButtonsOf(m_type);
    const int count = static_cast<int>(buttons.size());
    int buttonsWidth = count * 50 + (count - 1) * 4;
    bool icon = HasIcon(m_type);
    int left = icon ? 7 + 20 + 7 : 7;
    // Three buttons need 3 * 50 + 2 * 4 = 158 units, so the box is at least 172 wide even for a
    // short text, leaving 7 units at either side.
    int width = std::max(left + textWidth + 7, buttonsWidth + 14);
    int textBottom = 7 + std::max(textHeight, icon ? 20 : 0);

    CDialogTemplate t;
    t.caption = m_caption;
    t.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, width, textBottom + 7 + 14 + 7);
    auto add = [&t](ControlClass kind, int id, const CString& text, CRect rect, DWORD style) {
        CControlTemplate c;
        c.kind = kind;
        c.id = id;
        c.text = text;
        c.rect = rect;
        c.style = WS_CHILD | WS_VISIBLE | style;
        t.controls.push_back(c);
    };
    // The second button as default is 0x100 in the type, which gives index 1. An index past the
    // last button falls back to the first; OnInitDialog repeats this rule so that focus and
    // default style land on the same button.
    UINT def = (m_type & MB_DEFMASK) >> 8;
    if (def >= buttons.size())
        def = 0;
    int x = (width - buttonsWidth) / 2;
    for (int i = 0; i < count; ++i) {
        DWORD style = WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                      (static_cast<UINT>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        add(ControlClass::Button, buttons[static_cast<size_t>(i)], ButtonText(buttons[static_cast<size_t>(i)]),
            CRect(x, textBottom + 7, x + 50, textBottom + 7 + 14), style);
        // Button width 50 plus the gap of 4 counted in buttonsWidth.
        x += 54;
    }
    if (icon)
        add(ControlClass::Static, kIconId, CString(), CRect(7, 7, 27, 27), SS_ICON | SS_CENTERIMAGE);
    // SS_NOPREFIX keeps an ampersand in the message visible instead of turning it into a mnemonic
    // underline.
    add(ControlClass::Static, kTextId, m_text, CRect(left, 7, left + textWidth, 7 + textHeight), SS_LEFT | SS_NOPREFIX);
    return DoModalIndirect(t);
}

BOOL CMessageBoxDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* icon = GetDlgItem(kIconId))
        icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(AfxGetMessageIcon(m_type)));
    // The default button has the focus.
    std::vector<int> buttons = ButtonsOf(m_type);
    UINT def = (m_type & MB_DEFMASK) >> 8;
    if (def >= buttons.size())
        def = 0;
    if (CWnd* button = GetDlgItem(buttons[def])) {
        GotoDlgCtrl(button);
        // FALSE tells the dialog code that the focus is already set, so it does not move it to the
        // first control.
        return FALSE;
    }
    return TRUE;
}

BOOL CMessageBoxDialog::OnCommand(WPARAM wParam, LPARAM)
{
    int id = LOWORD(static_cast<DWORD>(wParam));
    std::vector<int> buttons = ButtonsOf(m_type);
    bool has = std::find(buttons.begin(), buttons.end(), id) != buttons.end();
    // Esc arrives as IDCANCEL. In an OK-only box it becomes IDOK; in a Yes/No box it is swallowed
    // and the box stays open.
    if (!has && id == IDCANCEL && buttons.size() == 1)
        id = buttons[0];
    else if (!has)
        return TRUE;  // Esc in a box without Cancel does nothing
    EndDialog(id);
    return TRUE;
}

void AfxInstallMessageBoxDialog()
{
    CMessageBoxService::Instance().SetPresenter([](const CString& text, const CString& caption, UINT type) {
        int answer = CMessageBoxService::DefaultAnswer(type);
        auto show = [&] {
            CMessageBoxDialog box(text, caption, type);
            INT_PTR r = box.DoModal();
            // A result of zero or less is no button id, so the type's default answer stands.
            if (r > 0)
                answer = static_cast<int>(r);
        };
        CWnd* main = AfxGetApp() ? AfxGetApp()->GetMainWnd() : nullptr;
        // The box must run on the thread that owns the main window. show writes answer by
        // reference, so the call has to finish before answer is returned.
        if (main && main->m_hWnd && GetWindowThreadProcessId(main->m_hWnd) != GetCurrentThreadId())
            AfxRunOnWindowThread(main->m_hWnd, show);
        else
            show();
        return answer;
    });
}

void AfxRemoveMessageBoxDialog() { CMessageBoxService::Instance().SetPresenter(nullptr); }
