/*
 * Creates the in-place editors for MIDI parameters and carries values between them and the
 * parameter. The factory makes a drop-down list for a parameter with items and an edit box for one
 * without. The window procedures handle Enter, Escape, typed characters and loss of focus:
 * ReadEditor passes the entry to the parameter, PostCommitFrom tells the owner, and RevertValue
 * reloads and shows the old value. An editor without a parameter behaves like the plain control.
 */
#include "midi/views/MidiParamEditors.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiParam.h"

#include <memory>

IMPLEMENT_DYNAMIC(CMidiParamCombo, CComboBox)
IMPLEMENT_DYNAMIC(CMidiColorParamCombo, CColorCombo)
IMPLEMENT_DYNAMIC(CMidiParamEdit, CEdit)

namespace {

constexpr UINT kSimpleBeep = 0xFFFFFFFF;

// Control characters such as backspace (8) do not count as printable, so Refuses lets them through
// whatever set the parameter allows. The upper limit keeps the later cast to char within one byte.
bool IsPrintable(WPARAM ch) { return ch >= 0x20 && ch != 0x7F && ch < 0x100; }

// Whether the parameter refuses a typed character (an empty set lets every key through).
bool Refuses(const CMidiParam* param, WPARAM ch)
{
    if (!param || !IsPrintable(ch))
        return false;
    const CString allowed = param->GetAllowedChars();
    return !allowed.IsEmpty() && allowed.Find(static_cast<char>(ch)) < 0;
}

// The keys and focus of both drop-down lists; `base` runs the default handling.
template <class Combo, class Base>
LRESULT ComboProc(Combo& combo, UINT message, WPARAM wParam, LPARAM lParam, Base base)
{
    CMidiParam* param = combo.GetParam();
    if (!param)
        return base(message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Without DLGC_WANTALLKEYS a dialog would take Enter and Escape for its own buttons before
        // the control saw them.
        return base(message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_CHAR:
        // Enter and Escape are dealt with on WM_KEYDOWN; their WM_CHAR and WM_KEYUP are swallowed
        // so that the control does not act on them again.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        if (Refuses(param, wParam)) {
            MessageBeep(kSimpleBeep);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // The owner is told only if the parameter accepts the selection.
            if (param->ReadEditor(&combo))
                combo.PostCommitFrom();
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            combo.RevertValue();
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        break;
    case WM_KILLFOCUS: {
        // The control finishes its own focus handling first. An editor that is closing or has lost
        // its window is then left alone; otherwise a refused value beeps and takes the focus back,
        // and an accepted one is committed.
        const LRESULT result = base(message, wParam, lParam);
        if (combo.IsClosing() || !combo.m_hWnd)
            return result;
        if (!param->ReadEditor(&combo)) {
            MessageBeep(kSimpleBeep);
            combo.SetFocus();
        } else {
            combo.PostCommitFrom();
        }
        return result;
    }
    default:
        break;
    }
    return base(message, wParam, lParam);
}

class CEditorFactory : public IMidiParamEditorFactory {
public:
    std::unique_ptr<CWnd> CreateEditor(CMidiParam& param, const RECT& rect, CWnd* parent, UINT id) override
    {
        // The caller owns the returned window. Null means that there is no parent window or that
        // creation failed, in which case the unfinished object is destroyed on return.
        if (!parent || !parent->m_hWnd)
            return nullptr;
        CFont* font = parent->GetFont();
        const int count = param.GetItemCount();
        if (count > 0) {
            // A drop-down list twelve cells tall.
            CRect list(rect);
            // For a drop-down list the height given at creation includes the opened list, so a
            // cell 20 pixels high asks for 240.
            list.bottom = list.top + 12 * (rect.bottom - rect.top);
            // There is no CBS_SORT, so row i remains the parameter's item i. GetSelectedItem and
            // SelectItem depend on that, as both work with row numbers.
            const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            std::unique_ptr<CComboBox> combo;
            if (dynamic_cast<CMidiChannelParam*>(&param)) {
                auto colours = std::make_unique<CMidiColorParamCombo>(&param);
                if (!colours->Create(style | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, list, parent, id))
                    return nullptr;
                // The parameter gives the name of a setting for each item, and the colour is read
                // from it when the editor is made, so later changes do not reach an open list.
                for (int i = 0; i < count; ++i)
                    colours->AddColorItem(static_cast<COLORREF>(AppGetDword(param.GetItemColorSetting(i))), param.GetItemText(i));
                if (font)
                    colours->SetFont(font);
                // The selection field is as high as the font.
                if (font) {
                    LOGFONT lf{};
                    font->GetLogFont(&lf);
                    // LOGFONT heights may be negative, so the size without its sign is used: -13
                    // gives 13. A height of 0 asks for the default size and leaves the field as it
                    // is.
                    if (lf.lfHeight != 0)
                        colours->SetItemHeight(-1, static_cast<UINT>(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight));
                }
                combo = std::move(colours);
            } else {
                auto plain = std::make_unique<CMidiParamCombo>(&param);
                if (!plain->Create(style | CBS_HASSTRINGS, list, parent, id))
                    return nullptr;
                if (font)
                    plain->SetFont(font);
                for (int i = 0; i < count; ++i)
                    plain->AddString(param.GetItemText(i));
                combo = std::move(plain);
            }
            // The selection is set after filling, because an empty list has no row to select.
            combo->SetCurSel(param.GetSelectedItem());
            return combo;
        }
        auto edit = std::make_unique<CMidiParamEdit>(&param);
        if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, rect, parent, id))
            return nullptr;
        if (font)
            edit->SetFont(font);
        edit->SetWindowText(param.GetText());
        return edit;
    }

    bool ReadEditor(CMidiParam& param, CWnd& editor) override { return ReadMidiParamEditor(param, editor); }
};

}  // namespace

bool ReadMidiParamEditor(CMidiParam& param, CWnd& editor)
{
    // Both kinds of list pass their row number and other editors their text. With no row selected,
    // -1 goes to SelectItem, and the result tells whether the parameter took the value.
    if (auto* combo = dynamic_cast<CComboBox*>(&editor))
        return param.SelectItem(combo->GetCurSel());
    CString text;
    editor.GetWindowText(text);
    return param.Parse(text);
}

void RegisterMidiParamEditors()
{
    // A function static keeps the registered pointer valid after this call returns, and repeated
    // calls register the same object.
    static CEditorFactory factory;
    SetMidiParamEditorFactory(&factory);
}

// ---- shared ----

void CMidiParamEditorLink::PostCommitFrom()
{
    CWnd* window = AsWindow();
    if (!window || !window->m_hWnd || !m_param)
        return;
    // The message goes to the owner window or, if there is none, to the parent.
    CWnd* owner = window->GetOwner();
    if (!owner)
        owner = window->GetParent();
    // The message is posted, not sent, so the editor's current handler can return before the owner
    // reacts. It carries the bare parameter pointer, so the parameter must still exist when the
    // message is handled.
    if (owner && owner->m_hWnd)
        owner->PostMessage(WM_MIDI_PARAM_COMMIT, 0, reinterpret_cast<LPARAM>(m_param));
}

void CMidiParamEditorLink::RevertValue()
{
    if (!m_param)
        return;
    // The parameter is reloaded first, because ShowValue displays what it holds at that moment.
    m_param->Reload();
    ShowValue();
}

// ---- drop-down lists ----

void CMidiParamCombo::ShowValue()
{
    // SetCurSel sends no CBN_SELCHANGE, so showing a value does not start a commit.
    if (m_hWnd && GetParam())
        SetCurSel(GetParam()->GetSelectedItem());
}

void CMidiParamCombo::OnSelChange()
{
    // A new choice is committed at once, without waiting for Enter or loss of focus.
    if (GetParam() && GetParam()->ReadEditor(this))
        PostCommitFrom();
}

LRESULT CMidiParamCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lambda names the base class explicitly; a call through the virtual WindowProc would come
    // back here without end.
    return ComboProc(*this, message, wParam, lParam, [this](UINT m, WPARAM w, LPARAM l) { return CComboBox::WindowProc(m, w, l); });
}

void CMidiColorParamCombo::ShowValue()
{
    if (m_hWnd && GetParam())
        SetCurSel(GetParam()->GetSelectedItem());
}

void CMidiColorParamCombo::OnSelChange()
{
    if (GetParam() && GetParam()->ReadEditor(this))
        PostCommitFrom();
}

LRESULT CMidiColorParamCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Shares the key and focus rules of the plain list, with CColorCombo supplying the default
    // handling.
    return ComboProc(*this, message, wParam, lParam, [this](UINT m, WPARAM w, LPARAM l) { return CColorCombo::WindowProc(m, w, l); });
}

// ---- edit box ----

void CMidiParamEdit::ShowValue()
{
    if (m_hWnd && GetParam())
        SetWindowText(GetParam()->GetText());
}

LRESULT CMidiParamEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CMidiParam* param = GetParam();
    if (!param)
        return CEdit::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        return CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Press and release come through the same switch, so the releases of Enter and Escape are
        // swallowed too, while their actions run only on the press.
        switch (wParam) {
        case VK_RETURN:
            if (message == WM_KEYDOWN) {
                param->ReadEditor(this);
                PostCommitFrom();
            }
            return 0;
        case VK_ESCAPE:
            if (message == WM_KEYDOWN)
                RevertValue();
            return 0;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            // The list moves its caret.
            if (CWnd* parent = GetParent())
                parent->PostMessage(message, wParam, lParam);
            return 0;
        default:
            break;
        }
        break;
    case WM_CHAR:
        // A single-line edit box would beep at these two characters, which WM_KEYDOWN has already
        // dealt with.
        if (wParam == '\r' || wParam == 27)
            return 0;
        if (Refuses(param, wParam))
            return 0;
        break;
    case WM_KILLFOCUS: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        // Text the parameter refuses keeps the focus in the box. The closing test comes first, so
        // an editor being removed neither reads its text nor takes the focus back.
        if (!IsClosing() && m_hWnd && !param->ReadEditor(this)) {
            MessageBeep(kSimpleBeep);
            SetFocus();
        }
        return result;
    }
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
