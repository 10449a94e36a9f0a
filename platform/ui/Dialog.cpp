/*
 * Builds dialogs from templates and gives them their keyboard handling. DoModal or Create finds
 * the template; CreateIndirect makes the hidden window, adds the controls, sends WM_INITDIALOG and
 * shows it if asked to; for a modal dialog RunModalLoop then runs until EndDialog. Keys come
 * through PreTranslateMessage to IsDialogMessage, which moves the focus along the order of the
 * dialog's children or sends WM_COMMAND. A message sent on the way can run a handler that destroys
 * the dialog or a control, which is why handles are tested with IsWindow between steps.
 */
#include "platform/ui/Dialog.h"

#include "platform/resource/DialogUnits.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
    ON_MESSAGE(DM_GETDEFID, HandleGetDefId)
    ON_MESSAGE(DM_SETDEFID, HandleSetDefId)
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_WM_ACTIVATE()
    ON_COMMAND(IDOK, HandleOK)
    ON_COMMAND(IDCANCEL, HandleCancel)
END_MESSAGE_MAP()

namespace {

using ui::WindowData;
// Null for a handle that is not in the table. Look it up again after sending a message rather than
// keeping the pointer, since the window may be gone.
WindowData* Data(HWND h) { return ui::WindowTable::Instance().Find(h); }

// A window that is gone has style 0, so it counts as hidden and as no tab stop.
DWORD StyleOf(HWND h)
{
    WindowData* w = Data(h);
    return w ? w->style : 0;
}

// The message goes along in lParam, as WM_GETDLGCODE allows, so that a control can answer for that
// very key.
UINT DlgCode(HWND h, const MSG* msg = nullptr)
{
    return static_cast<UINT>(::SendMessage(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// The dialog's direct child that holds hwnd (a combo box for its edit part), or null.
HWND DialogChildOf(HWND hDlg, HWND hwnd)
{
    // Climbs the parents until one sits directly under the dialog. The dialog itself, or a window
    // outside it, ends in null.
    for (HWND h = hwnd; h;) {
        WindowData* w = Data(h);
        if (!w)
            return nullptr;
        if (w->parent == hDlg)
            return h;
        h = w->parent;
    }
    return nullptr;
}

// A copy, so that handlers may add or destroy children while a caller walks the list.
std::vector<HWND> ChildrenOf(HWND hDlg)
{
    WindowData* w = Data(hDlg);
    return w ? w->children : std::vector<HWND>();
}

bool CanTakeFocus(HWND h)
{
    DWORD style = StyleOf(h);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND NextTabItem(HWND hDlg, HWND ctl, bool previous)
{
    std::vector<HWND> kids = ChildrenOf(hDlg);
    if (kids.empty())
        return nullptr;
    int n = static_cast<int>(kids.size());
    auto it = std::find(kids.begin(), kids.end(), ctl);
    // An unknown or null ctl starts just outside the list: with 4 children, forward starts at 3
    // and tries 0 first, backward starts at 0 and tries 3 first.
    int start = it == kids.end() ? (previous ? 0 : n - 1) : static_cast<int>(it - kids.begin());
    // k runs up to n, so the search comes back to ctl itself: a lone tab stop is its own
    // neighbour. Null means that no child qualifies.
    for (int k = 1; k <= n; ++k) {
        int i = ((previous ? start - k : start + k) % n + n) % n;
        HWND h = kids[static_cast<size_t>(i)];
        if ((StyleOf(h) & WS_TABSTOP) && CanTakeFocus(h))
            return h;
    }
    return nullptr;
}

HWND NextGroupItem(HWND hDlg, HWND ctl, bool previous)
{
    std::vector<HWND> kids = ChildrenOf(hDlg);
    auto it = std::find(kids.begin(), kids.end(), ctl);
    if (it == kids.end())
        return nullptr;
    // The group runs from the nearest WS_GROUP at or before ctl, or the first child, up to the
    // next WS_GROUP, which belongs to the following group.
    auto first = it;
    while (first != kids.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    auto last = it + 1;
    while (last != kids.end() && !(StyleOf(*last) & WS_GROUP))
        ++last;
    std::vector<HWND> group(first, last);
    int n = static_cast<int>(group.size());
    int at = static_cast<int>(std::find(group.begin(), group.end(), ctl) - group.begin());
    // Wraps inside the group and leaves ctl out: of 3 items, going back from 0 gives (-1 % 3 + 3)
    // % 3 = 2. Null when no other item can take the focus.
    for (int k = 1; k < n; ++k) {
        int i = ((previous ? at - k : at + k) % n + n) % n;
        if (CanTakeFocus(group[static_cast<size_t>(i)]))
            return group[static_cast<size_t>(i)];
    }
    return nullptr;
}

// The character after a single & in text, lower case, or 0.
char Mnemonic(const CString& text)
{
    for (int i = 0; i + 1 < text.GetLength(); ++i) {
        if (text[i] != '&')
            continue;
        // A doubled & is a literal one and both characters are passed over: "R&&D &Plan" gives
        // 'p'.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// True for push buttons, default or not; check boxes and radio buttons answer with other codes.
bool IsPushButton(UINT code) { return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

void SendCommand(HWND hDlg, int id)
{
    HWND button = CWnd::FromHandle(hDlg) && CWnd::FromHandle(hDlg)->GetDlgItem(id) ? CWnd::FromHandle(hDlg)->GetDlgItem(id)->m_hWnd
                                                                                      : nullptr;
    // A disabled button blocks its command. Without such a button the command still goes out with
    // a null handle, so Escape works in a dialog that has no Cancel button.
    if (button && !::IsWindowEnabled(button))
        return;
    ::SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Takes the first usable child, in child order, whose text marks the key. True means the key is
// used up, even if the focus did not move.
bool HandleMnemonic(HWND hDlg, char ch)
{
    char key = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::vector<HWND> kids = ChildrenOf(hDlg);
    for (size_t i = 0; i < kids.size(); ++i) {
        HWND h = kids[i];
        if (!(StyleOf(h) & WS_VISIBLE) || !Data(h) || Mnemonic(Data(h)->text) != key)
            continue;
        UINT code = DlgCode(h);
        // Style bits mean different things in each class, so SS_NOPREFIX counts only for a Static,
        // whose & is then plain text.
        if ((StyleOf(h) & SS_NOPREFIX) && Data(h)->cls && Data(h)->cls->name == "Static")
            continue;
        bool groupBox = (code & DLGC_STATIC) && (StyleOf(h) & BS_TYPEMASK) == BS_GROUPBOX &&
                        Data(h)->cls && Data(h)->cls->name == "Button";
        if ((code & DLGC_STATIC) || groupBox) {
            // A label: the next control that takes the focus.
            for (size_t k = i + 1; k < kids.size(); ++k)
                if (CanTakeFocus(kids[k]) && !(DlgCode(kids[k]) & DLGC_STATIC)) {
                    AfxFocusDialogControl(kids[k]);
                    return true;
                }
            // A label with nothing after it to focus still uses up the key.
            return true;
        }
        // A disabled control does not hold the key; a later child with the same letter may take
        // it.
        if (!CanTakeFocus(h))
            continue;
        if (code & DLGC_BUTTON) {
            // Check boxes and radio buttons get the focus before the click; a push button is
            // clicked without moving the focus here.
            if (!IsPushButton(code))
                AfxFocusDialogControl(h);
            // Taking the focus can run handlers that destroy the control.
            if (IsWindow(h))
                ::SendMessage(h, BM_CLICK, 0, 0);
        } else {
            AfxFocusDialogControl(h);
        }
        return true;
    }
    return false;
}

}  // namespace

// A null handle is ignored, so the result of a tab search can be passed straight in. Controls that
// answer DLGC_HASSETSEL get their whole text selected, so typing replaces it.
void AfxFocusDialogControl(HWND hCtrl)
{
    if (!hCtrl)
        return;
    ::SetFocus(hCtrl);
    if (IsWindow(hCtrl) && (DlgCode(hCtrl) & DLGC_HASSETSEL))
        ::SendMessage(hCtrl, EM_SETSEL, 0, -1);
}

// TRUE means the message is used up and must not be dispatched as well; FALSE leaves it to the
// control.
BOOL IsDialogMessage(HWND hDlg, LPMSG msg)
{
    if (!msg || !msg->hwnd || !ui::IsDescendantOrSelf(hDlg, msg->hwnd))
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR && msg->message != WM_SYSCHAR)
        return FALSE;
    HWND focus = msg->hwnd;
    HWND ctl = DialogChildOf(hDlg, focus);
    // The window that has the focus answers for its keys, while ctl is the dialog's own child
    // around it. The two differ for the edit part of a combo box.
    UINT code = focus != hDlg ? DlgCode(focus, msg) : 0;
    // Alt with a letter is tried as a mnemonic whatever the control wants, so it works from inside
    // an edit too.
    if (msg->message == WM_SYSCHAR)
        return HandleMnemonic(hDlg, static_cast<char>(msg->wParam));
    if (msg->message == WM_CHAR) {
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))
            return FALSE;
        auto ch = static_cast<unsigned char>(msg->wParam);
        // Blanks and control characters are left out, so that Space still reaches a focused
        // button.
        if (ch > ' ' && HandleMnemonic(hDlg, static_cast<char>(ch)))
            return TRUE;
        return FALSE;
    }
    if (code & DLGC_WANTALLKEYS)
        return FALSE;
    bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (msg->wParam) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return FALSE;
        // With the focus on the dialog itself ctl is null, and Tab goes to the first tab stop,
        // Shift+Tab to the last.
        AfxFocusDialogControl(NextTabItem(hDlg, ctl, shift));
        return TRUE;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS)
            return FALSE;
        if (!ctl)
            return TRUE;
        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = NextGroupItem(hDlg, ctl, back);
        if (!next)
            return TRUE;
        AfxFocusDialogControl(next);
        // An arrow key onto an automatic radio button also checks it through the click. The dialog
        // code is needed beside the style, because the same type bits mean something else in other
        // classes.
        if (IsWindow(next) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && (DlgCode(next) & DLGC_RADIOBUTTON))
            ::SendMessage(next, BM_CLICK, 0, 0);
        return TRUE;
    }
    case VK_RETURN: {
        // A focused push button takes Enter ahead of the default button.
        if (IsPushButton(code) && ctl && CanTakeFocus(ctl)) {
            SendCommand(hDlg, static_cast<int>(Data(ctl)->id));
            return TRUE;
        }
        // The answer has DC_HASDEFID in its high word and the id in its low word; anything else
        // falls back to IDOK.
        auto def = static_cast<DWORD>(::SendMessage(hDlg, DM_GETDEFID, 0, 0));
        int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        SendCommand(hDlg, id);
        return TRUE;
    }
    case VK_ESCAPE:
        SendCommand(hDlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- CWnd's dialog-item functions ----

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    if (CWnd* item = GetDlgItem(nID))
        item->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing control gives an empty text and length 0.
    rString.Empty();
    if (CWnd* item = GetDlgItem(nID))
        item->GetWindowText(rString);
    return rString.GetLength();
}

// bSigned decides how the same bits are written: 0xFFFFFFFF becomes -1 or 4294967295.
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString text;
    if (bSigned)
        text.Format("%d", static_cast<int>(nValue));
    else
        text.Format("%u", nValue);
    SetDlgItemText(nID, text);
}

// 0 is both a valid number and the answer on failure; only lpTrans tells them apart. A negative
// number comes back as its unsigned bits, so the caller casts it to int.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    if (lpTrans)
        *lpTrans = FALSE;
    CString text;
    if (!GetDlgItem(nID))
        return 0;
    GetDlgItemText(nID, text);
    text.Trim();
    const char* s = text;
    char* end = nullptr;
    errno = 0;
    long long v = bSigned ? std::strtoll(s, &end, 10) : static_cast<long long>(std::strtoull(s, &end, 10));
    // strtoull accepts "-1" and wraps it, so the sign is looked for in the trimmed text. Numbers
    // too large for a long long turn negative in the cast, and v >= 0 refuses them.
    bool ok = end != s && *end == 0 && errno == 0 && (!bSigned || (v >= INT32_MIN && v <= INT32_MAX)) &&
              (bSigned || (text[0] != '-' && v >= 0 && v <= UINT32_MAX));
    if (!ok)
        return 0;
    if (lpTrans)
        *lpTrans = TRUE;
    return static_cast<UINT>(v);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck, 0);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return static_cast<UINT>(SendDlgItemMessage(nIDButton, BM_GETCHECK, 0, 0));
}

// The ids from first to last have to belong to the group alone, as each control in that range but
// one is unchecked. An nIDCheckButton outside the range clears them all.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        SendDlgItemMessage(id, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The lowest checked id of the range, or 0 for none; gaps in the numbering are skipped.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (GetDlgItem(id) && IsDlgButtonChecked(id))
            return id;
    return 0;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return CWnd::FromHandle(NextTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious != FALSE));
}

// ---- CDialog ----

CDialog::CDialog() = default;

// Only remembers the template and the parent; the window is made by Create or DoModal.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_strTemplateName(lpszTemplateName ? lpszTemplateName : ""), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

const CDialogTemplate* CDialog::FindTemplate() const
{
    const CResourceSet& set = CResourceSet::Instance();
    // A name wins over the id, which counts only while the name is empty.
    if (!m_strTemplateName.empty())
        return set.FindDialog(m_strTemplateName);
    return set.FindDialog(m_nIDTemplate);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    // A name left from before would win over the new id.
    m_strTemplateName.clear();
    const CDialogTemplate* t = FindTemplate();
    return t ? CreateIndirect(*t, pParentWnd) : FALSE;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_strTemplateName = lpszTemplateName ? lpszTemplateName : "";
    const CDialogTemplate* t = FindTemplate();
    return t ? CreateIndirect(*t, pParentWnd) : FALSE;
}

namespace {

// For Other the pointer belongs to the template's own string, so it is good only as long as the
// template is.
LPCSTR ClassNameOf(const CControlTemplate& c)
{
    switch (c.kind) {
    case ControlClass::Static: return "Static";
    case ControlClass::Button: return "Button";
    case ControlClass::Edit: return "Edit";
    case ControlClass::ComboBox: return "ComboBox";
    case ControlClass::ListBox: return "ListBox";
    case ControlClass::ScrollBar: return "ScrollBar";
    case ControlClass::Other: break;
    }
    return c.className.c_str();
}

}  // namespace

CFont* AfxGetDialogFont(const std::string& face, int points)
{
    // One font object per face and size for the whole process, as long as it runs: dialogs and
    // their controls hold plain pointers to it.
    static std::mutex lock;
    // Held through a pointer that is not deleted, so the fonts also survive the destruction of
    // static objects at exit.
    static auto* fonts = new std::map<std::pair<std::string, int>, std::unique_ptr<CFont>>();
    std::lock_guard<std::mutex> guard(lock);
    std::string key = face;
    // The key is in lower case, so "Arial" and "ARIAL" share one font.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto& slot = (*fonts)[{key, points}];
    if (!slot) {
        slot = std::make_unique<CFont>();
        // The standard dialog faces do not exist here: the stock interface face stands in for them.
        const char* real = StandardDialogBaseUnits(face, points) ? "Arial" : face.c_str();
        // Points to pixels at 96 per inch, where 36 is half of 72 and rounds to the nearest: 8
        // points give 804 / 72 = 11. The minus sign asks for character height rather than cell
        // height.
        int height = -((std::max(1, points) * 96 + 36) / 72);
        slot->CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, real);
    }
    return slot.get();
}

// Makes the controls in template order, and answers FALSE if the window is destroyed meanwhile. If
// the template has several default push buttons, pDefId receives the last one.
BOOL AfxCreateDlgControls(CWnd* pWnd, const CDialogTemplate& t, CSize baseUnits, UINT* pDefId)
{
    if (!pWnd || !pWnd->m_hWnd)
        return FALSE;
    AfxRegisterControlClasses();
    HWND self = pWnd->m_hWnd;
    CFont* font = AfxGetDialogFont(t.fontFace, t.fontPoints);
    std::vector<HWND> made;
    for (const CControlTemplate& c : t.controls) {
        CRect r = ::MapDialogRect(c.rect, baseUnits);
        HWND h = ::CreateWindowEx(c.exStyle, ClassNameOf(c), c.text, c.style | WS_CHILD, r.left, r.top, r.Width(),
                                  r.Height(), self, static_cast<UINT>(c.id));
        // Creating a control or setting its font can call back into the window's handlers, which
        // may close it.
        if (!IsWindow(self))
            return FALSE;
        // A control of a class the layer does not have yet is left out.
        if (!h)
            continue;
        made.push_back(h);
        ::SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!IsWindow(self))
            return FALSE;
        if (pDefId && c.kind == ControlClass::Button && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            *pDefId = static_cast<UINT>(c.id);
    }
    // The first control first: that is the tab order.
    if (WindowData* w = Data(self)) {
        std::vector<HWND> order;
        // Controls that handlers have destroyed or moved to another parent in the meantime drop
        // out.
        for (HWND h : made)
            if (Data(h) && Data(h)->parent == self)
                order.push_back(h);
        // Children that did not come from the template are kept, after the template's own.
        for (HWND h : w->children)
            if (std::find(order.begin(), order.end(), h) == order.end())
                order.push_back(h);
        w->children = order;
    }
    return TRUE;
}

BOOL CDialog::CreateIndirect(const CDialogTemplate& t, CWnd* pParentWnd)
{
    // One object holds one window at a time.
    if (m_hWnd)
        return FALSE;
    AfxRegisterControlClasses();
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    m_baseUnits = GetDialogBaseUnits(t.fontFace, t.fontPoints);
    // The template gives the size of the client area; a top-level dialog has its frame added to
    // this below.
    CRect client = ::MapDialogRect(CRect(0, 0, t.rect.Width(), t.rect.Height()), m_baseUnits);
    // Kept hidden until WM_INITDIALOG has run, so half-filled controls are not seen. The wish to
    // be visible is read from t.style at the end.
    DWORD style = t.style & ~WS_VISIBLE;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    CRect rect;
    if (style & WS_CHILD) {
        rect = ::MapDialogRect(t.rect, m_baseUnits);
    } else {
        // WS_CAPTION is made of two bits, so both have to be set; a border alone is no caption.
        bool caption = (style & WS_CAPTION) == WS_CAPTION;
        display::FrameInsets in = ui::Display()->GetFrameInsets(caption);
        int width = client.Width() + in.left + in.right;
        int height = client.Height() + in.top + in.bottom;
        CRect area;
        SystemParametersInfoWorkArea(&area);
        HWND top = ui::TopLevelOf(parent);
        bool overOwner = top && ::IsWindowVisible(top);
        int x = 0;
        int y = 0;
        if (style & DS_CENTER) {
            // Centred over the owner, or on the work area.
            CRect over = area;
            if (overOwner)
                CWnd::FromHandle(top)->GetWindowRect(&over);
            // Half the difference goes to each side: over an owner at left 100 and 800 wide, a
            // dialog 300 wide starts at 350.
            x = over.left + (over.Width() - width) / 2;
            y = over.top + (over.Height() - height) / 2;
        } else {
            // The template position: from the owner's client origin (the work area's without one).
            CPoint origin = area.TopLeft();
            if (overOwner) {
                origin = CPoint(0, 0);
                CWnd::FromHandle(top)->ClientToScreen(&origin);
            }
            CPoint at = ::MapDialogPoint(t.rect.TopLeft(), m_baseUnits);
            x = origin.x + at.x;
            y = origin.y + at.y;
        }
        // Kept on the screen.
        x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - width));
        // The near edge is applied last and wins: a dialog 900 high in an area from 0 to 768 gets
        // min(y, -132), then 0, which keeps its top in view.
        y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - height));
        rect.SetRect(x, y, x + width, y + height);
    }
    if (!CWnd::CreateEx(t.exStyle, nullptr, t.caption, style, rect.left, rect.top, rect.Width(), rect.Height(), parent,
                        nullptr))
        return FALSE;
    // Kept in a local, so that the IsWindow tests below ask about this window whatever happens to
    // m_hWnd.
    HWND self = m_hWnd;
    // Set before the controls are made, since a default push button in the template replaces it.
    m_defId = IDOK;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(AfxGetDialogFont(t.fontFace, t.fontPoints)), FALSE);
    if (!IsWindow(self) || !AfxCreateDlgControls(this, t, m_baseUnits, &m_defId))
        return FALSE;
    // Needed before WM_INITDIALOG, which carries it in wParam.
    HWND first = NextTabItem(self, nullptr, false);
    LRESULT focusFirst = ::SendMessage(self, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!IsWindow(self))
        return FALSE;
    // A handler that answers FALSE has placed the focus itself, and it is left there.
    if (focusFirst && first && IsWindow(first))
        AfxFocusDialogControl(first);
    // A modal dialog is shown even if its template lacks WS_VISIBLE, as its owner is disabled by
    // then.
    if ((t.style & WS_VISIBLE) || m_modal)
        ::ShowWindow(self, SW_SHOW);
    return IsWindow(self);
}

INT_PTR CDialog::DoModal()
{
    const CDialogTemplate* t = FindTemplate();
    return t ? DoModalIndirect(*t) : -1;
}

// Answers -1 when no dialog could run, otherwise the value given to EndDialog. The window outlives
// the loop and is destroyed here once the result is known.
INT_PTR CDialog::DoModalIndirect(const CDialogTemplate& t)
{
    if (m_hWnd)
        return -1;
    CWnd* owner = m_pParentWnd;
    // Without a usable parent the active window becomes the owner, or else the main window.
    if (!owner || !owner->m_hWnd) {
        HWND active = ::GetActiveWindow();
        owner = active ? CWnd::FromHandle(active) : AfxGetMainWnd();
    }
    HWND hOwner = owner && owner->m_hWnd ? ui::TopLevelOf(owner->m_hWnd) : nullptr;
    bool disabled = false;
    // Only an owner that was enabled is disabled and later enabled again. With one modal dialog
    // over another, the inner one leaves alone what the outer one disabled.
    if (hOwner && ::IsWindowEnabled(hOwner)) {
        ::EnableWindow(hOwner, FALSE);
        disabled = true;
    }
    m_modal = true;
    m_endedEarly = false;
    m_nModalResult = -1;
    CWnd* savedParent = m_pParentWnd;
    // CreateIndirect takes its parent from this member, so the owner is put there for the call and
    // the old value restored after it.
    m_pParentWnd = hOwner ? CWnd::FromHandle(hOwner) : nullptr;
    int result = -1;
    if (CreateIndirect(t, nullptr)) {
        // EndDialog during WM_INITDIALOG comes before there is a loop to end; its result is used
        // and no loop starts.
        result = m_endedEarly ? m_nModalResult : RunModalLoop(0);
    }
    m_pParentWnd = savedParent;
    // The owner comes back before the dialog goes, so that it takes the activation.
    if (disabled && IsWindow(hOwner))
        ::EnableWindow(hOwner, TRUE);
    if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
        // Passes the activation on while the dialog still exists, and only if the dialog holds it.
        if (hOwner && IsWindow(hOwner) && ::GetActiveWindow() == m_hWnd)
            CWnd::FromHandle(hOwner)->SetActiveWindow();
        DestroyWindow();
    }
    m_modal = false;
    return result;
}

void CDialog::EndDialog(int nResult)
{
    if (m_modal) {
        // Depth 0 means the loop is not running yet, so the result is left for DoModalIndirect to
        // pick up.
        if (m_nModalDepth == 0) {
            m_endedEarly = true;
            m_nModalResult = nResult;
            return;
        }
        EndModalLoop(nResult);
        return;
    }
    // A modeless dialog is only hidden; its window stays until it is destroyed elsewhere.
    m_nModalResult = nResult;
    ShowWindow(SW_HIDE);
}

// An override should call this first, as it fills the controls. TRUE lets CreateIndirect focus the
// first control.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// Closes without reading the controls, so the members keep what they had.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // The base class goes first and can use the message up before the dialog keys are tried.
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    return ::IsDialogMessage(m_hWnd, pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl)
        AfxFocusDialogControl(pWndCtrl->m_hWnd);
}

// Sent as a message so that the buttons are restyled along with the change of id.
void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    // Uses the base units stored by CreateIndirect, so the result is in this dialog's pixels only
    // once it has been created.
    if (lpRect)
        *lpRect = ::MapDialogRect(CRect(*lpRect), m_baseUnits);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

LRESULT CDialog::HandleGetDefId(WPARAM, LPARAM) { return MAKELONG(static_cast<WORD>(m_defId), DC_HASDEFID); }

LRESULT CDialog::HandleSetDefId(WPARAM wParam, LPARAM)
{
    // The old default button becomes a plain push button, the new one the default.
    auto restyle = [this](UINT id, DWORD type) {
        CWnd* item = GetDlgItem(static_cast<int>(id));
        // Only push buttons are restyled; an id that belongs to another kind of control is stored
        // but leaves its look alone.
        if (item && (DlgCode(item->m_hWnd) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            item->SendMessage(BM_SETSTYLE, type, TRUE);
    };
    restyle(m_defId, BS_PUSHBUTTON);
    // Changed between the two calls, so that setting the same id again ends with the button as the
    // default.
    m_defId = static_cast<UINT>(wParam);
    restyle(m_defId, BS_DEFPUSHBUTTON);
    return TRUE;
}

BOOL CDialog::OnEraseBkgnd(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    // A handler may choose the background by answering with a brush. The value is taken as a
    // CBrush pointer, not as a raw GDI handle.
    LRESULT brush = SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(pDC->GetSafeHdc()), reinterpret_cast<LPARAM>(m_hWnd));
    if (brush)
        pDC->FillRect(&r, reinterpret_cast<CBrush*>(brush));
    else
        pDC->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

// The close box acts as Cancel, so OnCancel decides, and a disabled Cancel button keeps the dialog
// open.
void CDialog::OnClose() { SendCommand(m_hWnd, IDCANCEL); }

void CDialog::OnActivate(UINT nState, CWnd*, BOOL)
{
    // The default handling comes first, because the test below looks at where the focus is
    // afterwards.
    Default();
    // Activated with the focus on the dialog itself: the first control takes it.
    if (nState != WA_INACTIVE && m_hWnd && ::GetFocus() == m_hWnd)
        AfxFocusDialogControl(NextTabItem(m_hWnd, nullptr, false));
}
