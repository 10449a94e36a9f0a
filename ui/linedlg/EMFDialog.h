// The modal frame of the dialogs that edit the score one page line at a time. CEMFPrevNextDialog
// adds six step buttons that move the editing controller's cursor to the previous or next part,
// page or page line, a modified flag with a question before changed data is left, and helpers that
// edit a list row in place through a separate edit control. A derived dialog loads its data for the
// cursor's position (LoadCurrent) and writes it back (ApplyChanges).
//
// In the step buttons' texts "system" means a page line.
#pragma once

#include "app/settings/PropertyIds.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <initializer_list>

class CScoreEditController;

class CEMFDialog : public CDialog {
    DECLARE_DYNAMIC(CEMFDialog)
public:
    CEMFDialog(UINT nIDTemplate, CWnd* pParentWnd);
};

class CEMFPrevNextDialog : public CEMFDialog {
    DECLARE_DYNAMIC(CEMFPrevNextDialog)
public:
    // The step buttons, shared by every derived template, and the apply button the derived
    // dialogs bind to their apply operation.
    static constexpr int kPrevPart = 1029;
    static constexpr int kPrevPage = 1030;
    static constexpr int kPrevLine = 1031;
    static constexpr int kNextLine = 1032;
    static constexpr int kNextPage = 1033;
    static constexpr int kNextPart = 1034;
    static constexpr int kApply = 1028;
    // Application property: what a step does with changed data (0 ask, 1 apply, other: discard).
    static constexpr int kChangesAnswerProperty = PROP_LINE_DIALOG_CHANGES_ANSWER;
    // Strings of the question.
    static constexpr UINT kQuestionText = 112;
    static constexpr UINT kQuestionCheck = 30;
    static constexpr UINT kQuestionApply = 24634;
    static constexpr UINT kQuestionDiscard = 24650;
    static constexpr UINT kQuestionCancel = 24603;

    CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParentWnd);

    // Editing a list row in place: the edit control moves over the row's cell (dialog client
    // coordinates), shows with its text selected and takes the focus; the list is disabled and
    // loses its selection. Ending it puts GetItemText(row) into the row again and gives the list
    // back its selection.
    virtual void BeginItemEdit(CListBox& list, int editId, const CRect& rect);
    virtual void EndItemEdit(CListBox& list, int editId, int unused, int row);
    // The text a list row shows; empty here.
    virtual CString GetItemText(int row);
    // Asked before every step; false cancels the step.
    virtual BOOL CanLeave();
    // With changed data: applies, discards or cancels, by property 769 or by asking.
    virtual BOOL ConfirmChanges();
    // Loads the dialog for the cursor's position after a step.
    virtual void LoadCurrent();
    // Writes the dialog's data into the score.
    virtual void ApplyChanges();

    // Controls by id through their messages (the window layer hands out plain windows for ids).
    void FillComboById(int id, std::initializer_list<const char*> texts);
    void SetComboSelById(int id, int index);
    int GetComboSelById(int id);
    // Moves a check box level with a list row (keeping its left edge and size).
    void AlignBoxWithRow(CListBox& list, int boxId, int row);
    void SetCheckById(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
    bool IsCheckedById(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

    // false disables all six step buttons; true enables each by whether its step is possible.
    void EnableStepButtons(BOOL enable);

    // Not owned; set by the view before DoModal. Null: the step buttons only re-enable themselves.
    CScoreEditController* m_pController = nullptr;
    CButton m_btnPrevPart;
    CButton m_btnPrevPage;
    CButton m_btnPrevLine;
    CButton m_btnNextLine;
    CButton m_btnNextPage;
    CButton m_btnNextPart;
    // Set by the derived dialogs when the user changes something; cleared when applied or discarded.
    int m_bModified = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPrevPart();
    void OnPrevPage();
    void OnPrevLine();
    void OnNextLine();
    void OnNextPage();
    void OnNextPart();
    DECLARE_MESSAGE_MAP()

private:
    void Step(int buttonId);
};
