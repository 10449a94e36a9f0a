/*
 * Backs the control window classes with state objects and gives their procedures shared helpers
 * for styles, text, painting and notification. A message enters through an instantiation of
 * ClassProc, which hands its factory to Dispatch; that finds or makes the window's Control in a
 * per-thread table and lets it handle the message. CreateWindowEx and the wrappers' Create
 * functions register the classes before they create a window, because the class is looked up by
 * name. Clipboard text is kept here too, behind one lock, trying an installed store, then the
 * display, then a string in the process.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/BitmapButton.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlsInternal.h"
#include "platform/ui/UiInternal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace ui::controls {

WindowData* Data(HWND h) { return WindowTable::Instance().Find(h); }
DWORD StyleOf(HWND h)
{
    WindowData* w = Data(h);
    // A handle with no window record reads as style 0, so callers may test bits without checking
    // the window first.
    return w ? w->style : 0;
}
CRect ClientOf(HWND h)
{
    WindowData* w = Data(h);
    if (!w)
        return CRect();
    CRect c = ClientRectOf(*w);
    // Moves the client area to the origin: a client rectangle of (10,20)-(110,50) comes back as
    // (0,0)-(100,30).
    return CRect(0, 0, c.Width(), c.Height());
}
const CString& TextOf(HWND h)
{
    // Gives the function something to refer to when the window has no record. Otherwise the
    // reference points into the record itself, so copy the text before doing anything that may
    // change it or destroy the window.
    static const CString empty;
    WindowData* w = Data(h);
    return w ? w->text : empty;
}
void SetTextOf(HWND h, const CString& text)
{
    // Changes the stored text only: no message is sent and nothing is repainted, so a caller that
    // wants the change seen must also call Redraw.
    if (WindowData* w = Data(h))
        w->text = text;
}

void Notify(HWND h, UINT code)
{
    // The id goes in the low word and the code in the high word: id 5 with EN_CHANGE (0x0300)
    // gives 0x03000005. The parent's handler runs before this returns and may destroy the control,
    // so look the window up again afterwards.
    WindowData* w = Data(h);
    if (!w || !w->parent)
        return;
    ::SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), static_cast<int>(code)),
                  reinterpret_cast<LPARAM>(h));
}

void Redraw(HWND h) { ::InvalidateRect(h, nullptr, TRUE); }

// The high bit of the key state means the key is down; the low bit is the toggle state and is
// masked out.
bool KeyDown(UINT vk) { return (::GetKeyState(static_cast<int>(vk)) & 0x8000) != 0; }

COLORREF DefaultBackground(UINT kind)
{
    return GetSysColor(kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX ? COLOR_WINDOW : COLOR_BTNFACE);
}

void PaintBackground(HWND h, CDC* dc, UINT kind, const CRect& rect)
{
    // The default colours are set before the parent is asked, so that its handler can replace them
    // on the same device context and have its choice last.
    dc->SetTextColor(GetSysColor(kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    dc->SetBkColor(DefaultBackground(kind));
    dc->SetBkMode(OPAQUE);
    LRESULT brush = 0;
    WindowData* w = Data(h);
    // Relies on the WM_CTLCOLOR messages being numbered in the order of the CTLCOLOR_ kinds: kind
    // 1 added to the base gives WM_CTLCOLOREDIT.
    if (w && w->parent)
        brush = ::SendMessage(w->parent, WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                              reinterpret_cast<LPARAM>(h));
    if (brush)
        dc->FillRect(&rect, reinterpret_cast<CBrush*>(brush));
    else
        dc->FillSolidRect(&rect, DefaultBackground(kind));
}

CSize DialogBaseUnits() { return CSize(6, 13); }

// Every control's state lives in this table while its window lives. A message handler holds its own
// reference, so a control whose window dies inside a notification finishes the handler safely.
std::unordered_map<HWND, std::shared_ptr<Control>>& Table()
{
    // Each thread has its own table. A window's messages must therefore be dispatched on one
    // thread, or a second thread would make a second state object for it.
    thread_local std::unordered_map<HWND, std::shared_ptr<Control>> table;
    return table;
}

std::shared_ptr<Control> Find(HWND h)
{
    auto it = Table().find(h);
    return it == Table().end() ? nullptr : it->second;
}

LRESULT Dispatch(HWND h, UINT m, WPARAM wp, LPARAM lp, std::shared_ptr<Control> (*make)(HWND))
{
    std::shared_ptr<Control> c = Find(h);
    if (!c) {
        // With no state left there is nothing to tear down, so no control is made just to see its
        // window's last message.
        if (m == WM_NCDESTROY)
            return 0;
        c = make(h);
        // Stored before Proc runs, so a message sent to the same window from inside the handler
        // finds this object instead of making another.
        Table()[h] = c;
    }
    LRESULT r = c->Proc(h, m, wp, lp);
    // Erased only after Proc has seen the final message. The entry goes by handle, not by
    // iterator, since nested messages may have changed the table meanwhile; the local reference
    // keeps the object alive until the return.
    if (m == WM_NCDESTROY)
        Table().erase(h);
    return r;
}

void PaintWith(HWND h, const std::function<void(CDC*)>& paint)
{
    CWnd* wnd = CWnd::FromHandle(h);
    if (!wnd)
        return;
    PAINTSTRUCT ps;
    CDC* dc = wnd->BeginPaint(&ps);
    if (dc)
        paint(dc);
    // Runs even when BeginPaint gave no device context, keeping the two calls paired.
    wnd->EndPaint(&ps);
}

}  // namespace ui::controls

using namespace ui::controls;

namespace {
// A window procedure has no parameter for a factory, so the factory is a template argument and
// each one yields a distinct plain function.
template <std::shared_ptr<Control> (*Make)(HWND)>
LRESULT ClassProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    return Dispatch(h, m, wp, lp, Make);
}
}  // namespace

void AfxRegisterControlClasses()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the whole registration is done, so none goes on to
    // create a window of a class not yet registered.
    std::call_once(once, [] {
        struct Entry {
            LPCSTR name;
            WNDPROC proc;
            UINT style;
        };
        const Entry entries[] = {
            {"Static", &ClassProc<&MakeStatic>, CS_DBLCLKS},
            {"Button", &ClassProc<&MakeButton>, 0},
            {"Edit", &ClassProc<&MakeEdit>, CS_DBLCLKS},
            {"ComboBox", &ClassProc<&MakeComboBox>, CS_DBLCLKS},
            {"ComboLBox", &ClassProc<&MakeComboList>, 0},
            {"ListBox", &ClassProc<&MakeListBox>, CS_DBLCLKS},
            {"ScrollBar", &ClassProc<&MakeScrollBar>, 0},
        };
        for (const Entry& e : entries) {
            WNDCLASS wc;
            wc.lpszClassName = e.name;
            wc.lpfnWndProc = e.proc;
            wc.style = e.style;
            // Text is typed into edits: the I-beam shows over them (their parent may choose otherwise).
            if (std::strcmp(e.name, "Edit") == 0)
                wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
            AfxRegisterClass(&wc);
        }
        InitCommonControls();
        AfxInstallBitmapResources();
    });
}

// ---- creation ----

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, UINT nID, LPVOID lpParam)
{
    AfxRegisterControlClasses();
    // A passing object creates the window, then hands it to its class procedure alone.
    CWnd creator;
    if (!creator.CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,
                          reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)), lpParam))
        return nullptr;
    HWND h = creator.m_hWnd;
    // While creating, the window belongs to the local object; from here its messages go straight
    // to the class procedure.
    if (ui::WindowData* w = Data(h))
        w->proc = w->cls ? w->cls->proc : &::DefWindowProc;
    // Must come before the local object is destroyed, so that its destructor no longer holds the
    // window being returned.
    creator.Detach();
    return h;
}

namespace {

// Guards the three variables below. It is held during calls into the store and is not recursive,
// so a store must not call these clipboard functions back.
std::mutex g_clipLock;
IClipboardStore* g_clipStore = nullptr;
CString g_clipText;
// Tells "nothing was ever copied" from "an empty text was copied".
bool g_clipHas = false;

}  // namespace

void AfxSetClipboardStore(IClipboardStore* store)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    g_clipStore = store;
}

void AfxSetClipboardText(const CString& text)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    if (g_clipStore) {
        g_clipStore->SetText(text);
        return;
    }
    // A display with a shared clipboard carries the text to other programs.
    if (display::IDisplay* d = ui::Display(); d->HasClipboard()) {
        d->SetClipboardText(text);
        return;
    }
    g_clipText = text;
    g_clipHas = true;
}

std::optional<CString> AfxGetClipboardText()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    if (g_clipStore)
        return g_clipStore->GetText();
    if (display::IDisplay* d = ui::Display(); d->HasClipboard())
        return d->GetClipboardText();
    if (!g_clipHas)
        return std::nullopt;
    return g_clipText;
}

void AfxDrawButtonFrame(CDC* dc, const CRect& rect, bool pressed, bool isDefault)
{
    CRect r = rect;
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    if (isDefault) {
        dc->Draw3dRect(&r, RGB(0, 0, 0), RGB(0, 0, 0));
        // The black default border takes one pixel on each side, so the 3D edges move inward: a 20
        // by 20 button keeps 18 by 18 for them.
        r.DeflateRect(1, 1);
    }
    if (pressed) {
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        r.DeflateRect(1, 1);
        dc->Draw3dRect(&r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
}

// ---- wrappers ----

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "Static", lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "Button", lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "Edit", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    // A start of -1 widens to all one bits and turns back into -1 when the receiver casts it to
    // int.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}

int CEdit::GetLine(int nIndex, LPSTR lpszBuffer) const
{
    // The buffer's first word holds its size.
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const
{
    if (!lpszBuffer || nMaxLength < 2)
        return 0;  // no room for the size word
    // The size word has 16 bits, so a larger buffer is announced as 65535 instead of wrapping:
    // 65536 would otherwise become 0.
    auto size = static_cast<WORD>(std::min(nMaxLength, 0xFFFF));
    // Copied bytewise because a char buffer need not be aligned for a WORD.
    std::memcpy(lpszBuffer, &size, sizeof size);
    return GetLine(nIndex, lpszBuffer);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    auto r = static_cast<DWORD>(SendMessage(EM_GETSEL));
    // Each position has 16 bits of the answer: 0x00080003 means characters 3 to 8. Limits up to
    // kEditDefaultLimit (30000) fit.
    nStartChar = LOWORD(r);
    nEndChar = HIWORD(r);
}

void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo)
{
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "ComboBox", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int n = GetLBTextLen(nIndex);
    // A negative length is the error answer for a bad index; leaving here also keeps it from
    // becoming a buffer size.
    if (n < 0) {
        rString.Empty();
        return;
    }
    // One byte more than the length, for the terminator: a text of 5 needs 6. Passing a char
    // pointer below selects the overload that sends the message, not this one again.
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    GetLBText(nIndex, buf.data());
    rString = buf.data();
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxRegisterControlClasses();
    return CWnd::CreateEx(0, "ListBox", "", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    int n = GetTextLen(nIndex);
    // As in the combo box, a failed length empties the string, so the caller can't tell a bad
    // index from an empty item by the result.
    if (n < 0) {
        rString.Empty();
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    GetText(nIndex, buf.data());
    rString = buf.data();
}
