/*
 * Runs a message box whose show operations store texts, style and check state in members and then
 * go through Run to DoModal. DoModal either lets the message-box service answer or opens the
 * window, where OnInitDialog measures the texts, resizes the dialog and places each control by
 * hand. A click or Esc is turned into a standard answer code by AnswersOf, and Finish reads the
 * check box back before closing. m_bReady ties the steps together: Run sets it, DoModal and
 * OnInitDialog refuse to work without it, and Reset withdraws it, so each run needs a new show
 * operation.
 */
#include "app/dialogs/CheckedMessageBox.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageIcons.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CCheckedMessageBox, CDialog)

BEGIN_MESSAGE_MAP(CCheckedMessageBox, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr UINT kTemplate = 180;

// A standard caption, read into at most 16 characters as the box always did.
CString StandardCaption(UINT id)
{
    CString text = LoadStringText(id);
    return text.GetLength() > 15 ? text.Left(15) : text;
}

// Id 0 means no text, so it skips the string table; ShowCustomIds relies on this for captions that
// are not given.
CString LoadOrEmpty(UINT id) { return id ? LoadStringText(id) : CString(); }

// The lines of a text: every '\n' or '\r' ends one.
std::vector<CString> LinesOf(const CString& text)
{
    // Starting with one line means an empty text still takes one line of height. A pair "\r\n"
    // ends two lines, so "a\r\nb" gives "a", an empty line and "b".
    std::vector<CString> lines(1);
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Counts '\n' alone, unlike LinesOf; the result is the number of extra lines in a button caption,
// 0 for a caption of one line.
int CountLineFeeds(const CString& text)
{
    int n = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        n += text[i] == '\n';
    return n;
}

// GetWindowRect answers in screen coordinates; the conversion gives the parent's client
// coordinates, which MoveWindow expects for a child window.
CRect ChildRect(CWnd* parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

}  // namespace

CCheckedMessageBox::CCheckedMessageBox(CWnd* pParentWnd) : CDialog(kTemplate, pParentWnd) {}

// A 0 for a button means the set does not use it. Esc gives the second button's answer in each
// set, so in Yes No Cancel it answers IDNO, not IDCANCEL. MB_OK and unknown sets share the
// default: one button, and Esc has no answer.
CCheckedMessageBox::Answers CCheckedMessageBox::AnswersOf(UINT buttonSet)
{
    switch (buttonSet) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL, 0, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE, IDRETRY};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL, IDNO};
    case MB_YESNO: return {IDYES, IDNO, 0, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL, 0, IDCANCEL};
    default: return {IDOK, 0, 0, 0};
    }
}

// The default button, the enabled buttons and the check box's visibility are not parameters here:
// the members keep what the caller put in them before the call.
int CCheckedMessageBox::Show(const CString& caption, const CString& text, const CString& checkText, UINT style,
                             int checkState)
{
    m_strCaption = caption;
    m_strText = text;
    m_strCheckText = checkText;
    m_nStyle = style;
    m_nCheck = checkState;
    m_bCustomCaptions = false;
    return Run();
}

int CCheckedMessageBox::ShowIds(UINT captionId, UINT textId, UINT checkTextId, UINT style, int checkState)
{
    return Show(LoadOrEmpty(captionId), LoadOrEmpty(textId), LoadOrEmpty(checkTextId), style, checkState);
}

// The null pointers decide the button set, not the contents: an empty but non-null caption still
// counts as a button. caption3 matters only when caption2 is given; with caption2 null the set is
// MB_OK whatever caption3 holds.
int CCheckedMessageBox::ShowCustom(UINT captionId, UINT textId, UINT checkTextId, LPCSTR caption1, LPCSTR caption2,
                                   LPCSTR caption3, int checkState)
{
    m_strCaption = LoadOrEmpty(captionId);
    m_strText = LoadOrEmpty(textId);
    m_strCheckText = LoadOrEmpty(checkTextId);
    m_nStyle = !caption2 ? MB_OK : !caption3 ? MB_YESNO : MB_YESNOCANCEL;
    m_nCheck = checkState;
    m_bCustomCaptions = true;
    m_strCaption1 = caption1 ? caption1 : "";
    m_strCaption2 = caption2 ? caption2 : "";
    m_strCaption3 = caption3 ? caption3 : "";
    return Run();
}

int CCheckedMessageBox::ShowCustomIds(UINT captionId, UINT textId, UINT checkTextId, UINT caption1Id, UINT caption2Id,
                                      UINT caption3Id, UINT iconBits, int checkState, int defaultButton)
{
    m_strCaption = LoadOrEmpty(captionId);
    m_strText = LoadOrEmpty(textId);
    m_strCheckText = LoadOrEmpty(checkTextId);
    // The mask keeps only bits 4 to 7 of the icon argument, so stray low bits cannot change the
    // button set just chosen from the captions.
    m_nStyle = (!caption2Id ? MB_OK : !caption3Id ? MB_YESNO : MB_YESNOCANCEL) | (iconBits & 0xF0);
    m_nCheck = checkState;
    // Reset does not touch this member, so the choice stays on the object after the run.
    m_nDefaultButton = defaultButton;
    m_bCustomCaptions = true;
    m_strCaption1 = LoadOrEmpty(caption1Id);
    m_strCaption2 = LoadOrEmpty(caption2Id);
    m_strCaption3 = LoadOrEmpty(caption3Id);
    return Run();
}

int CCheckedMessageBox::Run()
{
    m_bReady = true;
    return static_cast<int>(DoModal());
}

// Callers normally arrive through Run. Both paths end in Reset, which leaves m_nCheck alone so
// that the final state can still be read from the object afterwards.
INT_PTR CCheckedMessageBox::DoModal()
{
    if (!m_bReady)
        return -1;
    CMessageBoxService& service = CMessageBoxService::Instance();
    if (!service.HasPresenter()) {
        // No boxes are shown: the service records the box and answers it.
        const UINT set = ButtonSet() <= MB_RETRYCANCEL ? ButtonSet() : MB_OK;
        // Sets above MB_RETRYCANCEL, 6 to 15, have become MB_OK, the same fallback as in
        // AnswersOf. The service is given no button captions, but its answer codes still fit,
        // because custom captions also run on a standard set.
        UINT type = set | (m_nStyle & MB_ICONMASK);
        if (m_nDefaultButton == 2)
            type |= MB_DEFBUTTON2;
        else if (m_nDefaultButton == 3)
            type |= MB_DEFBUTTON3;
        // No control exists on this path, so nothing writes m_nCheck and the caller gets back the
        // state it passed in.
        const int answer = service.Show(m_strText, m_strCaption, type);
        Reset();
        return answer;
    }
    const INT_PTR answer = CDialog::DoModal();
    Reset();
    return answer;
}

// Clears what belongs to one run: the ready mark and the custom captions. It can run twice for one
// box, from OnDestroy and again from DoModal, and the second call changes nothing.
void CCheckedMessageBox::Reset()
{
    m_bReady = false;
    m_bCustomCaptions = false;
    m_strCaption1.Empty();
    m_strCaption2.Empty();
    m_strCaption3.Empty();
}

// Works in both directions: UpdateData(FALSE) in OnInitDialog puts m_nCheck into the check box,
// UpdateData(TRUE) in Finish takes it back.
void CCheckedMessageBox::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kCheck, m_nCheck);
}

// The order matters: texts are measured first, the dialog is resized from them, and only then is
// the client area read to place the buttons. Captions come after the first placement, because
// buttons too narrow for them are widened in a last pass.
BOOL CCheckedMessageBox::OnInitDialog()
{
    if (!m_bReady) {
        EndDialog(-1);
        return TRUE;
    }
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    const UINT set = ButtonSet();

    CWnd* icon = GetDlgItem(kIcon);
    CWnd* text = GetDlgItem(kText);
    CWnd* check = GetDlgItem(kCheck);
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* third = GetDlgItem(kThirdButton);
    // With any control absent from the template the layout is skipped as a whole, and the dialog
    // keeps the template's own arrangement.
    if (!icon || !text || !check || !ok || !cancel || !third)
        return TRUE;
    // The icon bits' picture; values other than the four kinds give the warning.
    icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(AfxGetMessageIcon(m_nStyle & 0xF0)));

    CClientDC dc(this);
    // Widths and heights must be measured in the dialog's font; a fresh device context holds the
    // system font and would give other sizes. The old font is put back before the context goes.
    CFont* oldFont = dc.SelectObject(GetFont());
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    const int tm = metrics.tmHeight;
    auto textWidth = [&dc](const CString& s) { return static_cast<int>(dc.GetTextExtent(s).cx); };

    // The text's size: its widest line, tm a line.
    const std::vector<CString> lines = LinesOf(m_strText);
    int textW = 0;
    for (const CString& line : lines)
        textW = std::max(textW, textWidth(line));
    // Empty lines count too: with tm 13, a text of "a", an empty line and "b" is 39 high.
    const int textH = tm * static_cast<int>(lines.size());

    // The check box's size.
    const int checkW = textWidth(m_strCheckText) +
                       2 * (GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE)) + 2;
    // A hidden check box takes no height, which shortens the dialog, while checkW still counts
    // towards the dialog's width below.
    const int checkH = m_bShowCheckBox
                           ? std::max(tm, 2 * (GetSystemMetrics(SM_CYMENUCHECK) + GetSystemMetrics(SM_CYEDGE)) + 2)
                           : 0;

    // Buttons: the template's third button gives their size; captions with line breaks make them taller.
    const CRect templateButton = ChildRect(this, third);
    const int templW = templateButton.Width();
    int buttonH = templateButton.Height();
    const int breaks = m_bCustomCaptions ? std::max({CountLineFeeds(m_strCaption1), CountLineFeeds(m_strCaption2),
                                                     CountLineFeeds(m_strCaption3)})
                                         : 0;
    // Each line break adds three quarters of the template height, rounded to the nearest pixel.
    // With a height of 23, one break adds (69 + 2) / 4 = 17 and gives 40; two breaks add 35 and
    // give 58.
    if (breaks > 0)
        buttonH += (buttonH * breaks * 3 + 2) / 4;
    // Template-wide buttons with a gap of tm between them: at width 75 and tm 13, three take 251,
    // two take 163 and one takes 75.
    int buttonsW = templW;
    if (set == MB_ABORTRETRYIGNORE || set == MB_YESNOCANCEL)
        buttonsW = 3 * templW + 2 * tm;
    else if (set == MB_OKCANCEL || set == MB_YESNO || set == MB_RETRYCANCEL)
        buttonsW = 2 * templW + tm;

    const int iconW = GetSystemMetrics(SM_CXICON);
    const int iconH = GetSystemMetrics(SM_CYICON);
    const int frameW = GetSystemMetrics(SM_CXDLGFRAME);
    const int frameH = GetSystemMetrics(SM_CYDLGFRAME);
    // The widest of the button row, the check box and the icon with its text decides, plus a frame
    // and a tm margin at each side. With buttonsW 163, checkW 150, textW 200, tm 13, an icon of 32
    // and a frame of 3, that is 258 + 32 = 290.
    const int dialogW = std::max({buttonsW, checkW, textW + 2 * tm + iconW}) + 2 * (frameW + tm);
    // The 4 * tm are the four vertical gaps: above the text, between text and check box, between
    // check box and buttons, and below the buttons. Changing a gap in one of the placements below
    // means changing this sum as well.
    const int dialogH = GetSystemMetrics(SM_CYCAPTION) + std::max(iconH, textH) + 2 * frameH + 4 * tm + buttonH + checkH;
    CRect desktop;
    SystemParametersInfoWorkArea(&desktop);
    MoveWindow(desktop.left + (desktop.Width() - dialogW) / 2, desktop.top + (desktop.Height() - dialogH) / 2, dialogW,
               dialogH, FALSE);

    // Icon and text side by side, each centred on the other's height.
    const int iconX = (dialogW - 2 * tm - iconW - textW) / 2;
    // Only the lower of the two is shifted: with a text 52 high and an icon of 32 the icon moves
    // down 10 and the text stays at tm.
    icon->MoveWindow(iconX, tm + std::max(0, textH - iconH) / 2, iconW, iconH, FALSE);
    text->MoveWindow(iconX + iconW + tm, tm + std::max(0, iconH - textH) / 2, textW, textH, FALSE);

    if (!m_bShowCheckBox)
        check->ShowWindow(SW_HIDE);
    // The 2 pixels to the left and 4 more in width widen the control equally on both sides, so it
    // stays centred.
    check->MoveWindow((dialogW - checkW) / 2 - 2, std::max(textH, iconH) + 2 * tm, checkW + 4, checkH, FALSE);

    // Read after MoveWindow, since the button row hangs from the bottom of the resized client
    // area.
    CRect client;
    GetClientRect(&client);
    const int buttonY = client.Height() - buttonH - tm;
    const int x0 = (dialogW - buttonsW) / 2;
    ok->MoveWindow(x0, buttonY, templW, buttonH, FALSE);
    cancel->MoveWindow(x0 + templW + tm, buttonY, templW, buttonH, FALSE);
    third->MoveWindow(x0 + 2 * (templW + tm), buttonY, templW, buttonH, FALSE);

    text->SetWindowText(m_strText);
    check->SetWindowText(m_strCheckText);
    UpdateData(FALSE);

    // Captions, and the buttons the set does not use hidden.
    bool showCancel = true;
    bool showThird = false;
    if (m_bCustomCaptions) {
        ok->SetWindowText(m_strCaption1);
        if (set == MB_ABORTRETRYIGNORE || set == MB_YESNOCANCEL) {
            cancel->SetWindowText(m_strCaption2);
            third->SetWindowText(m_strCaption3);
            showThird = true;
        } else if (set == MB_OKCANCEL || set == MB_YESNO || set == MB_RETRYCANCEL) {
            cancel->SetWindowText(m_strCaption2);
        } else {
            showCancel = false;
        }
    } else {
        // The controls keep their ids whatever they say: the IDOK control may read Abort or Yes.
        // The captions must stay in the order of AnswersOf, which turns the first, second and
        // third button into codes.
        switch (set) {
        case MB_OKCANCEL:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_OK));
            cancel->SetWindowText(StandardCaption(IDS_CHECKED_BOX_CANCEL));
            break;
        case MB_ABORTRETRYIGNORE:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_ABORT));
            cancel->SetWindowText(StandardCaption(IDS_CHECKED_BOX_RETRY));
            third->SetWindowText(StandardCaption(IDS_CHECKED_BOX_IGNORE));
            showThird = true;
            break;
        case MB_YESNOCANCEL:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_YES));
            cancel->SetWindowText(StandardCaption(IDS_CHECKED_BOX_NO));
            third->SetWindowText(StandardCaption(IDS_CHECKED_BOX_CANCEL));
            showThird = true;
            break;
        case MB_YESNO:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_YES));
            cancel->SetWindowText(StandardCaption(IDS_CHECKED_BOX_NO));
            break;
        case MB_RETRYCANCEL:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_RETRY));
            cancel->SetWindowText(StandardCaption(IDS_CHECKED_BOX_CANCEL));
            break;
        default:
            ok->SetWindowText(StandardCaption(IDS_CHECKED_BOX_OK));
            showCancel = false;
            break;
        }
    }
    if (!showCancel)
        cancel->ShowWindow(SW_HIDE);
    if (!showThird)
        third->ShowWindow(SW_HIDE);

    // Buttons narrower than their caption grow; the row is then spaced evenly again.
    if (set != MB_OK && set <= MB_RETRYCANCEL) {
        // Reached only for sets of two or three buttons; a single OK button keeps the template's
        // width.
        bool widened = false;
        std::vector<CWnd*> row{ok, cancel};
        if (showThird)
            row.push_back(third);
        for (CWnd* button : row) {
            CString caption;
            button->GetWindowText(caption);
            CRect r = ChildRect(this, button);
            // The button's height serves as padding around the caption: a caption 90 wide on a
            // button 23 high asks for 113, so a button of 75 grows to that.
            const int wanted = textWidth(caption) + buttonH;
            if (r.Width() < wanted) {
                button->MoveWindow(r.left, r.top, wanted, r.Height(), FALSE);
                widened = true;
            }
        }
        if (widened) {
            CRect window;
            GetWindowRect(&window);
            int sum = 0;
            for (CWnd* button : row)
                sum += ChildRect(this, button).Width();
            // A sixth of the free width is one gap, and two gaps go before the first button. With
            // three buttons of 280 in total in a window of 400 the gap is 20: the row starts at 40
            // and leaves 40 at the right.
            const int gap = (window.Width() - sum) / 6;
            int x = 2 * gap;
            for (CWnd* button : row) {
                CRect r = ChildRect(this, button);
                button->MoveWindow(x, r.top, r.Width(), r.Height(), FALSE);
                x += r.Width() + gap;
            }
        }
    }

    // One bit per button: 7 enables all three, 5 disables the second, which also makes OnCancel
    // ignore Esc.
    ok->EnableWindow((m_enabledButtons & 4) != 0);
    cancel->EnableWindow((m_enabledButtons & 2) != 0);
    third->EnableWindow((m_enabledButtons & 1) != 0);
    dc.SelectObject(oldFont);
    return TRUE;
}

// The default button is set on showing, after OnInitDialog has returned TRUE and so left the first
// focus to the dialog manager. A disabled button is passed over, and then the dialog's own default
// stays.
void CCheckedMessageBox::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    const int id = m_nDefaultButton == 2 ? IDCANCEL : m_nDefaultButton == 3 ? kThirdButton : 0;
    CWnd* button = id ? GetDlgItem(id) : nullptr;
    if (button && button->IsWindowEnabled()) {
        SetDefID(static_cast<UINT>(id));
        GotoDlgCtrl(button);
    }
}

void CCheckedMessageBox::OnDestroy()
{
    CDialog::OnDestroy();
    Reset();
}

// The check state is read while the controls still exist, and for every answer that comes through
// here, Esc included.
void CCheckedMessageBox::Finish(int answer)
{
    UpdateData(TRUE);
    EndDialog(answer);
}

void CCheckedMessageBox::OnOK() { Finish(AnswersOf(ButtonSet()).ok); }

void CCheckedMessageBox::OnCancel()
{
    // Esc and closing the window answer as the set says; a set whose Esc does nothing, or a
    // disabled second button, leaves the box open.
    const int escape = AnswersOf(ButtonSet()).escape;
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (escape == 0 || (cancel && !cancel->IsWindowEnabled()))
        return;
    Finish(escape);
}

// Takes clicks on the second and third button before the base class can treat IDCANCEL as a
// cancel. BN_CLICKED is 0, as is the high word of a menu command, so the control handle in lParam
// is needed to tell them apart. An unused button has answer 0 and falls through to the base class.
BOOL CCheckedMessageBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && lParam) {
        const Answers answers = AnswersOf(ButtonSet());
        if (id == IDCANCEL && answers.cancel) {
            Finish(answers.cancel);
            return TRUE;
        }
        if (id == kThirdButton && answers.third) {
            Finish(answers.third);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The state is written back whatever the answer was, so a caller that should ignore it after a
// cancel has to check the returned code.
int ShowCheckedMessageBox(UINT captionId, UINT textId, UINT checkTextId, UINT style, int* checkState)
{
    CCheckedMessageBox box(AfxGetMainWnd());
    const int answer = box.ShowIds(captionId, textId, checkTextId, style, checkState ? *checkState : 1);
    if (checkState)
        *checkState = box.m_nCheck;
    return answer;
}

// The result is a standard code, not a caption's position: with two captions given the set is
// MB_YESNO and the answer IDYES or IDNO.
int ShowCheckedMessageBoxCustom(UINT captionId, UINT textId, UINT checkTextId, LPCSTR caption1, LPCSTR caption2,
                                LPCSTR caption3, int* checkState)
{
    CCheckedMessageBox box(AfxGetMainWnd());
    const int answer =
        box.ShowCustom(captionId, textId, checkTextId, caption1, caption2, caption3, checkState ? *checkState : 1);
    if (checkState)
        *checkState = box.m_nCheck;
    return answer;
}
