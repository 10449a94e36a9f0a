/*
 * Moves values between a window's controls and its member variables, in the direction
 * m_bSaveAndValidate gives. UpdateData makes one CDataExchange and hands it to DoDataExchange; the
 * DDX_ functions look their control up through it, which also records that control for the checks.
 * A DDV_ check therefore has to come straight after the DDX_ call of its own field. When text does
 * not parse or a check fails, FailWith shows the message and Fail throws, which ends the whole
 * exchange at that field. Nothing is rolled back: members read before it keep their new values.
 */
#include "platform/ui/DataExchange.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Dialog.h"
#include "res/strings/StringIds.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The text with %1 and %2 replaced.
CString FormatText(UINT id, const CString& first = CString(), const CString& second = CString())
{
    CString text = LoadStringText(id);
    CString out;
    // One pass over the pattern, so a %1 or %2 inside an inserted value is not replaced again. "%1
    // to %2" with "1" and "10" gives "1 to 10"; a % before any other character stays as it is.
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == '%' && i + 1 < text.GetLength() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Does not return, and the callers count on that: they go on to store or use the value without an
// else branch.
[[noreturn]] void FailWith(CDataExchange* pDX, const CString& message)
{
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// A handle without a CWnd gives an empty text.
CString ControlText(HWND h)
{
    CString text;
    if (CWnd* w = CWnd::FromHandle(h))
        w->GetWindowText(text);
    return text;
}

void SetControlText(HWND h, const CString& text)
{
    if (CWnd* w = CWnd::FromHandle(h))
        w->SetWindowText(text);
}

// The field's text as a whole number, blanks around it allowed; nullopt when it is not one or does
// not fit a 64-bit value.
bool ParseInteger(const CString& raw, long long* out)
{
    CString text = raw;
    text.Trim();
    if (text.IsEmpty())
        return false;
    const char* s = text;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // The whole text must be used up: "12" passes, "12a" stops at the a and fails, and so does
    // text without digits.
    if (end == s || *end != 0 || errno == ERANGE)
        return false;
    *out = v;
    return true;
}

// Shared by the int, UINT and long fields. The number is read as 64 bits first and then held
// against the limits of T, so 2147483648 is refused for an int instead of wrapping. On failure
// value keeps its old content.
template <typename T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, bool isUnsigned)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        bool ok = ParseInteger(ControlText(h), &v);
        if (ok && isUnsigned && v < 0) {
            FailWith(pDX, LoadStringText(AFX_IDP_PARSE_UINT));
        }
        // The upper limit is compared unsigned, which also suits an unsigned T; v > 0 keeps a
        // negative number from turning into a huge one there.
        if (!ok || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
            FailWith(pDX, LoadStringText(isUnsigned ? AFX_IDP_PARSE_UINT : AFX_IDP_PARSE_INT));
        value = static_cast<T>(v);
    } else {
        CString text;
        if (isUnsigned)
            text.Format("%llu", static_cast<unsigned long long>(value));
        else
            text.Format("%lld", static_cast<long long>(value));
        SetControlText(h, text);
    }
}

// Fifteen significant digits keep binary rounding noise out of the field: 0.1 shows as 0.1, not
// 0.10000000000000001. Digits beyond that are lost when the text is read back.
CString DoubleText(double v)
{
    CString text;
    text.Format("%.15g", v);
    return text;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    CWnd* item = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    // Overwritten even when the control is missing, so that a later failure does not send the
    // focus to the field before.
    m_idLastControl = item ? item->m_hWnd : nullptr;
    m_bEditLastControl = FALSE;
    return m_idLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears the flag. DDV_MaxChars sends its limit only to a control
    // marked this way.
    m_bEditLastControl = h != nullptr;
    return h;
}

void CDataExchange::Fail()
{
    // The field may have been destroyed while the message was on the screen.
    if (m_idLastControl && IsWindow(m_idLastControl))
        AfxFocusDialogControl(m_idLastControl);
    throw CUserException();
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        value = ControlText(h);
    else
        SetControlText(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextInteger(pDX, nIDC, value, false); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { TextInteger(pDX, nIDC, value, true); }
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { TextInteger(pDX, nIDC, value, false); }

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!h)
        return;
    if (!pDX->m_bSaveAndValidate) {
        SetControlText(h, DoubleText(value));
        return;
    }
    CString text = ControlText(h);
    text.Trim();
    const char* s = text;
    char* end = nullptr;
    double v = text.IsEmpty() ? 0.0 : std::strtod(s, &end);
    // Blank text is an error, not zero. It is tested first because end is still null then. The
    // isfinite test turns away "inf", "nan" and an overflow such as 1e999.
    if (text.IsEmpty() || end == s || *end != 0 || !std::isfinite(v))
        FailWith(pDX, LoadStringText(AFX_IDP_PARSE_REAL));
    value = v;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value < 0 || value > 2 ? 0 : value), 0);
}

// nIDC has to be the first button of the group. Only radio buttons are counted, so a label between
// them does not shift the index. When filling, -1 matches no button and clears them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!first)
        return;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The group: this button and the radio buttons after it up to the next WS_GROUP.
    int index = 0;
    CWnd* dlg = pDX->m_pDlgWnd;
    for (CWnd* w = CWnd::FromHandle(first); w; w = w->GetWindow(GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so the style ends the walk only on a
        // later window.
        if (w->m_hWnd != first && (w->GetStyle() & WS_GROUP))
            break;
        auto code = static_cast<UINT>(w->SendMessage(WM_GETDLGCODE));
        if (!(code & DLGC_RADIOBUTTON))
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (w->SendMessage(BM_GETCHECK) != 0)
                value = index;
        } else {
            w->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        ++index;
        if (!dlg || !IsWindow(first))
            break;
    }
}

// Without a selection the combo box answers CB_ERR, which is -1; writing -1 back clears the
// selection.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = ControlText(h);
        return;
    }
    // The item that begins with the value, or (a drop-down) the value as the edit's text.
    if (::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value))) < 0)
        SetControlText(h, value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // An attached object returns before PrepareCtrl, so the recorded control is still that of an
    // earlier field.
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h)
        rControl.SubclassWindow(h);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    DDV_MinMaxLong(pDX, value, minVal, maxVal);
}

// Both limits are allowed values, and nothing is checked while filling. The DDX_ call has already
// stored the value, so the member holds the refused number after a failure.
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString lo;
    CString hi;
    lo.Format("%ld", minVal);
    hi.Format("%ld", maxVal);
    FailWith(pDX, FormatText(AFX_IDP_PARSE_INT_RANGE, lo, hi));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString lo;
    CString hi;
    lo.Format("%u", minVal);
    hi.Format("%u", maxVal);
    FailWith(pDX, FormatText(AFX_IDP_PARSE_INT_RANGE, lo, hi));
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    // The limits are written as DDX_Text writes the field, so both read alike.
    FailWith(pDX, FormatText(AFX_IDP_PARSE_REAL_RANGE, DoubleText(minVal), DoubleText(maxVal)));
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate) {
        // Filling the dialog: the edit takes no more than that.
        if (pDX->m_idLastControl && pDX->m_bEditLastControl)
            ::SendMessage(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(std::max(nChars, 0)), 0);
        return;
    }
    // Reading checks the length again, since the member may have been read from a control that was
    // not given the limit.
    if (value.GetLength() <= nChars)
        return;
    CString n;
    n.Format("%d", nChars);
    FailWith(pDX, FormatText(AFX_IDP_PARSE_STRING_SIZE, n));
}
