// CEMFSystemDlg, the system manager: the staves of the current part for the page line under the
// editing cursor. It shows which staves are shown in that line or in the whole part, which of the
// four voices of each staff are shown, each staff's name, abbreviation and instrument template and
// the programs of its voices, and it inserts and deletes staves. The list holds a row for every
// main staff of every part; only the current part's rows can be changed. Changes are applied with
// Apply, OK, or (when they would delete staves) into a new document with "OK-New".
#pragma once

#include "ui/linedlg/EMFDialog.h"
#include "ui/linedlg/ScrollListBox.h"
#include "ui/linedlg/StaffRows.h"

#include <array>
#include <vector>

class CInstrumentTemplateList;
class CPart;

class CEMFSystemDlg : public CEMFPrevNextDialog {
    DECLARE_DYNAMIC(CEMFSystemDlg)
public:
    static constexpr UINT IDD = 141;
    static constexpr int kList = 1120;
    static constexpr int kFirstBox = 1040;
    static constexpr int kBoxCount = 8;
    static constexpr int kFirstVoiceBox = 1048;
    static constexpr int kApplyVisibility = 1052;
    static constexpr int kApplyNames = 1053;
    static constexpr int kApplyPrograms = 1054;
    static constexpr int kScopeFrom = 1136;
    static constexpr int kApplyScope = 1138;
    static constexpr int kNameEditor = 1139;
    static constexpr int kAbbreviationEditor = 1153;
    static constexpr int kProgramEditor = 1140;
    static constexpr int kBoxesLabel = 1088;
    static constexpr int kInsertAbove = 1024;
    static constexpr int kInsertBelow = 1025;
    static constexpr int kDelete = 1026;
    static constexpr int kOkNew = 1027;
    static constexpr int kTemplates = 2012;
    static constexpr UINT kActionLabel = 44113;
    static constexpr UINT kNoStaffChecked = 167;
    static constexpr UINT kLossQuestion = 47;
    // Apply scope codes in entry order: this line; this line to the end; every bar; the names and
    // programs only; every bar, with unticked staves deleted.
    static constexpr int kScopeCodes[5] = {128, 4, 32, 8, 16};
    // Row state bits.
    static constexpr BYTE kTicked = 0x01;
    static constexpr BYTE kLocked = 0x10;
    static constexpr BYTE kFixed = 0x20;

    // Edits a copy of a template list (startWithAdd: begins by adding a template); true after OK,
    // with the picked template's name when one was picked. Installed by the application.
    using TemplatesEditor = bool (*)(CWnd* parent, CInstrumentTemplateList& templates, bool startWithAdd, CString* picked);
    static void SetTemplatesEditor(TemplatesEditor editor);
    // Set by score recognition before it opens the dialog; nothing here sets it.
    static bool s_openedAfterRecognition;

    explicit CEMFSystemDlg(CWnd* pParent = nullptr);

    // Writes the dialog's changes into the score (asked: the question before a loss may come up).
    // False when nothing was applied (message 167, or the question answered Cancel or OK-New).
    bool ApplyStaffChanges(bool asked);
    // After IDYES: the changes into a copy of the part, in one action of the copy's transaction.
    void ApplyToCopy(CPart& copy, COperationTransaction& transaction) const;
    void EnableButtons();
    // Opens the editor of a cell: column 1 name, 2 abbreviation, 3..6 the voices' programs.
    bool BeginEdit(int row, int column);
    // Closes an open editor, keeping what it holds; false when none was open.
    bool CloseEditor();
    // Ticks or unticks a row of the current part (as its box does).
    void SetRowTicked(int row, bool ticked);
    int GetApplyScopeCode() const { return kScopeCodes[m_applyScope >= 0 && m_applyScope < 5 ? m_applyScope : 4]; }

    BOOL CanLeave() override;
    void LoadCurrent() override;
    void ApplyChanges() override { ApplyStaffChanges(false); }
    CString GetItemText(int row) override;

    CScrollListBox m_list;
    CComboBox m_nameEditor;
    CComboBox m_programEditor;
    int m_scopeFrom = 0;
    int m_applyScope = 4;
    BOOL m_applyVisibility = FALSE;
    BOOL m_applyNamesFlag = FALSE;
    BOOL m_applyProgramsFlag = FALSE;
    bool m_listModified = false;
    bool m_placedRemoved = false;
    CStaffRowVector m_partRows;
    CStaffRowVector m_lineRows;
    CStaffRowVector m_rows;
    // Per main staff of the current part, sized from the part.
    std::vector<BYTE> m_partVisible;
    std::vector<BYTE> m_lineVisible;
    std::vector<std::array<BYTE, 4>> m_voiceVisible;
    std::vector<std::array<BYTE, 4>> m_partVoiceUsed;
    std::vector<std::array<BYTE, 4>> m_lineVoiceUsed;
    // One state per list row, sized from the score.
    std::vector<BYTE> m_rowState;
    int m_firstRow = 0;
    int m_rowCount = 0;
    std::vector<CString> m_programNames;
    bool m_afterRecognition = false;
    int m_editRow = -1;
    int m_editColumn = -1;
    // The dialog ended with IDYES: its changes go into a new document.
    bool m_endedNew = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnApply();
    void OnOkNew();
    void OnInsertAbove();
    void OnInsertBelow();
    void OnDelete();
    void OnTemplates();
    void OnBox(UINT id);
    void OnVoiceBox(UINT id);
    void OnApplyFlag(UINT id);
    void OnScopeFromChange();
    void OnApplyScopeChange();
    void OnNameChoice();
    void CloseEditorOnFocus();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    // The scope table of the scope-from entry, adjusted by the apply scope.
    struct Scope {
        bool visibility, voiceBoxes, names, programs, insert, remove, box1052, box1053, box1054;
    };
    Scope CurrentScope() const;
    CPart* CurrentPart() const;
    void BuildRows();
    void FillList();
    void DeriveStates();
    void ApplyScopeTable();
    void ShowBoxes();
    void ShowVoiceBoxes();
    void RewriteRow(int row);
    int PartRowOf(int listRow) const;
    bool VoiceUsed(int partRow, int voice) const;
    void Reload();
    void InsertStaff(bool below);
    void ApplyVoicesAndStaves(CPart& part, COperationTransaction& transaction, int code, const std::vector<BYTE>& ticked,
                              bool removeUnticked) const;
    std::vector<BYTE> TickedOfPart() const;
};
