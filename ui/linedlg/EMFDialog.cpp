/*
 * Moves the score cursor from inside a modal dialog and settles changed data on the way. A click
 * on a step button ends in Step, which asks CanLeave, moves the controller and has LoadCurrent
 * refill the dialog. One table ties each button to its test and its move, so binding, enabling and
 * stepping all read the same rows. ConfirmChanges relies on derived dialogs to keep m_bModified
 * current and to do the writing in ApplyChanges. Editing a row comes in pairs: BeginItemEdit
 * disables the list, and EndItemEdit must follow to enable it again.
 */
#include "ui/linedlg/EMFDialog.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "view/ScoreEditController.h"

IMPLEMENT_DYNAMIC(CEMFDialog, CDialog)

CEMFDialog::CEMFDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

IMPLEMENT_DYNAMIC(CEMFPrevNextDialog, CEMFDialog)

BEGIN_MESSAGE_MAP(CEMFPrevNextDialog, CEMFDialog)
    ON_BN_CLICKED(CEMFPrevNextDialog::kPrevPart, OnPrevPart)
    ON_BN_CLICKED(CEMFPrevNextDialog::kPrevPage, OnPrevPage)
    ON_BN_CLICKED(CEMFPrevNextDialog::kPrevLine, OnPrevLine)
    ON_BN_CLICKED(CEMFPrevNextDialog::kNextLine, OnNextLine)
    ON_BN_CLICKED(CEMFPrevNextDialog::kNextPage, OnNextPage)
    ON_BN_CLICKED(CEMFPrevNextDialog::kNextPart, OnNextPart)
END_MESSAGE_MAP()

namespace {

// Member pointers let the loops below treat the buttons alike: allowed tells whether the step is
// possible at the cursor, step carries it out.
struct StepButton {
    int id;
    CButton CEMFPrevNextDialog::*button;
    bool (CScoreEditController::*allowed)();
    void (CScoreEditController::*step)();
};

// A further step button needs a row here and an entry in the message map, as the map alone calls
// the handlers.
const StepButton kStepButtons[] = {
    {CEMFPrevNextDialog::kPrevPart, &CEMFPrevNextDialog::m_btnPrevPart, &CScoreEditController::HasPreviousPart,
     &CScoreEditController::GoToPreviousPart},
    {CEMFPrevNextDialog::kPrevPage, &CEMFPrevNextDialog::m_btnPrevPage, &CScoreEditController::HasPreviousPage,
     &CScoreEditController::GoToPreviousPage},
    {CEMFPrevNextDialog::kPrevLine, &CEMFPrevNextDialog::m_btnPrevLine, &CScoreEditController::HasPreviousLine,
     &CScoreEditController::GoToPreviousLine},
    {CEMFPrevNextDialog::kNextLine, &CEMFPrevNextDialog::m_btnNextLine, &CScoreEditController::HasNextLine,
     &CScoreEditController::GoToNextLine},
    {CEMFPrevNextDialog::kNextPage, &CEMFPrevNextDialog::m_btnNextPage, &CScoreEditController::HasNextPage,
     &CScoreEditController::GoToNextPage},
    {CEMFPrevNextDialog::kNextPart, &CEMFPrevNextDialog::m_btnNextPart, &CScoreEditController::HasNextPart,
     &CScoreEditController::GoToNextPart},
};

const StepButton* FindStep(int id)
{
    for (const StepButton& b : kStepButtons)
        if (b.id == id) return &b;
    return nullptr;
}

CString LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

}  // namespace

CEMFPrevNextDialog::CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParentWnd) : CEMFDialog(nIDTemplate, pParentWnd) {}

void CEMFPrevNextDialog::DoDataExchange(CDataExchange* pDX)
{
    CEMFDialog::DoDataExchange(pDX);
    // A template may leave out some of these buttons. Those stay unbound with a null m_hWnd, which
    // EnableStepButtons skips.
    for (const StepButton& b : kStepButtons)
        if (GetDlgItem(b.id)) DDX_Control(pDX, b.id, this->*b.button);
}

BOOL CEMFPrevNextDialog::OnInitDialog()
{
    // The base call binds the buttons, so it has to come before they are enabled.
    CEMFDialog::OnInitDialog();
    EnableStepButtons(TRUE);
    return TRUE;
}

void CEMFPrevNextDialog::EnableStepButtons(BOOL enable)
{
    for (const StepButton& b : kStepButtons) {
        CButton& button = this->*b.button;
        if (!button.m_hWnd) continue;
        // Without a controller no step is possible, and the bound buttons are disabled even for
        // TRUE.
        const bool on = enable && m_pController && (m_pController->*b.allowed)();
        button.EnableWindow(on ? TRUE : FALSE);
    }
}

void CEMFPrevNextDialog::Step(int buttonId)
{
    // CanLeave comes before the move because changes are applied at the controller's present
    // position.
    if (!CanLeave()) return;
    if (m_pController) {
        if (const StepButton* b = FindStep(buttonId)) (m_pController->*b->step)();
        m_pController->InvalidateView();
        LoadCurrent();
    }
    // Which steps are possible depends on the new position, so the buttons are tested again after
    // the move.
    EnableStepButtons(TRUE);
}

void CEMFPrevNextDialog::OnPrevPart() { Step(kPrevPart); }
void CEMFPrevNextDialog::OnPrevPage() { Step(kPrevPage); }
void CEMFPrevNextDialog::OnPrevLine() { Step(kPrevLine); }
void CEMFPrevNextDialog::OnNextLine() { Step(kNextLine); }
void CEMFPrevNextDialog::OnNextPage() { Step(kNextPage); }
void CEMFPrevNextDialog::OnNextPart() { Step(kNextPart); }

void CEMFPrevNextDialog::FillComboById(int id, std::initializer_list<const char*> texts)
{
    // Clearing first lets the combo be filled again without doubling its entries.
    SendDlgItemMessage(id, CB_RESETCONTENT);
    for (const char* text : texts) SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void CEMFPrevNextDialog::SetComboSelById(int id, int index) { SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(index)); }

// Gives CB_ERR (-1) when the combo has no selection.
int CEMFPrevNextDialog::GetComboSelById(int id) { return static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL)); }

void CEMFPrevNextDialog::AlignBoxWithRow(CListBox& list, int boxId, int row)
{
    CWnd* box = GetDlgItem(boxId);
    CRect item;
    if (!box || list.GetItemRect(row, &item) == LB_ERR) return;
    list.ClientToScreen(&item);
    ScreenToClient(&item);
    CRect r;
    box->GetWindowRect(&r);
    ScreenToClient(&r);
    // Centres the box on the row: a row at 40 with height 16 and a box of height 10 give 40 + 3 =
    // 43.
    const int top = item.top + (item.Height() - r.Height()) / 2;
    box->MoveWindow(CRect(r.left, top, r.right, top + r.Height()));
}

// A dialog that edits rows in place must override this, or EndItemEdit leaves the row blank.
CString CEMFPrevNextDialog::GetItemText(int) { return CString(); }

// Does not look at m_bModified; a dialog that wants the question has to call ConfirmChanges from
// its override.
BOOL CEMFPrevNextDialog::CanLeave() { return TRUE; }

void CEMFPrevNextDialog::LoadCurrent() {}

void CEMFPrevNextDialog::ApplyChanges() {}

// TRUE lets the caller go on, FALSE keeps it where it is. Only apply (1) and discard (2) are ever
// remembered; cancelling with the box ticked stores nothing.
BOOL CEMFPrevNextDialog::ConfirmChanges()
{
    if (!m_bModified) return TRUE;
    const int remembered = AppGetInt(kChangesAnswerProperty);
    if (remembered == 1) {
        ApplyChanges();
        return TRUE;
    }
    // Any other remembered answer discards; the next LoadCurrent replaces the data.
    if (remembered != 0) return TRUE;

    int ticked = 0;
    const CString apply = LoadText(kQuestionApply);
    const CString discard = LoadText(kQuestionDiscard);
    const CString cancel = LoadText(kQuestionCancel);
    const int answer = ShowCheckedMessageBoxCustom(AFX_IDS_APP_TITLE, kQuestionText, kQuestionCheck, apply, discard,
                                                   cancel, &ticked);
    IPropertiesOwner* app = GetApplicationProperties();
    switch (answer) {
    case IDYES:
        ApplyChanges();
        if (ticked && app) app->SetInt(kChangesAnswerProperty, 1);
        return TRUE;
    case IDNO:
        m_bModified = 0;
        if (ticked && app) app->SetInt(kChangesAnswerProperty, 2);
        return TRUE;
    case IDCANCEL:
        return FALSE;
    default:
        return TRUE;
    }
}

void CEMFPrevNextDialog::BeginItemEdit(CListBox& list, int editId, const CRect& rect)
{
    CWnd* edit = GetDlgItem(editId);
    if (!edit) return;
    edit->MoveWindow(&rect);
    edit->ShowWindow(SW_SHOW);
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET);
    edit->SetFocus();
    edit->Invalidate();
    edit->UpdateWindow();
    // The focus has already gone to the edit control, since a list disabled while holding the
    // focus would keep keyboard input stuck.
    list.EnableWindow(FALSE);
    list.SetCurSel(-1);
}

void CEMFPrevNextDialog::EndItemEdit(CListBox& list, int editId, int, int row)
{
    // A list box cannot change an item's text, so the row is deleted and inserted again. Deleting
    // row 2 of 3 leaves two items, and inserting at 2 appends it. The edit control is not read
    // here: the new value must already be stored where GetItemText finds it.
    list.DeleteString(static_cast<UINT>(row));
    list.InsertString(row, GetItemText(row));
    if (CWnd* edit = GetDlgItem(editId)) edit->ShowWindow(SW_HIDE);
    list.SetCurSel(row);
    list.EnableWindow(TRUE);
}
