// CQSNSpacingDlg: the vertical spacing of the page line under the editing cursor. One row per line
// staff shows its space above, space below and staff line distance; the line has its spacing to
// the next line and its offset. Every change is applied at once inside an open "Change spacing"
// action, so the view shows the result while the user types: each preview takes the previous one
// back and records the new values, so the action holds only the final ones. Leaving the line, OK
// and Apply keep the changes as one undo step; Cancel takes them back.
#pragma once

#include "ui/linedlg/EMFDialog.h"
#include "ui/linedlg/ScrollListBox.h"

class COperationTransaction;
class CPageLine;
struct NMHDR;

class CQSNSpacingDlg : public CEMFPrevNextDialog {
    DECLARE_DYNAMIC(CQSNSpacingDlg)
public:
    static constexpr UINT IDD = 312;
    static constexpr int kList = 1120;
    static constexpr int kAboveEdit = 1152;
    static constexpr int kBelowEdit = 1153;
    static constexpr int kDistanceEdit = 1154;
    static constexpr int kLineSpacingEdit = 1155;
    static constexpr int kOffsetEdit = 1156;
    static constexpr int kAboveSpin = 2061;
    static constexpr int kBelowSpin = 2062;
    static constexpr int kDistanceSpin = 2063;
    static constexpr int kLineSpacingSpin = 2064;
    static constexpr int kOffsetSpin = 2065;
    static constexpr int kScope = 1138;
    static constexpr UINT kActionLabel = 44114;

    explicit CQSNSpacingDlg(CWnd* pParent = nullptr);

    // Score length units and display units (property 48: millimetres, else tenths of an inch),
    // rounded half up to the decimals; back they are truncated.
    static double ToDisplay(int units, int decimals);
    static int ToUnits(double display);

    // Applies the dialog's values to the line (toEnd: on to the part's end) as a fresh preview.
    void ApplySpacing(bool toEnd);
    // Ends an open row edit: the values are taken, the row shown again.
    void CommitRowEdit();
    // Opens the in-place editor of a cell: column 3 space above, 4 space below, 5 line distance.
    // False for any other column or row.
    bool BeginRowEdit(int row, int column);
    void SetSpinPositions();

    BOOL CanLeave() override;
    BOOL ConfirmChanges() override { return CanLeave(); }
    void LoadCurrent() override;
    CString GetItemText(int row) override;

    CScrollListBox m_list;
    double m_offset = 0;
    double m_above = 10.0;
    double m_below = 10.0;
    double m_distance = 10.0;
    double m_lineSpacing = 0;
    int m_editRow = -1;
    int m_scope = 1;
    COperationTransaction* m_pTransaction = nullptr;
    BYTE m_initialised = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnApply();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnRowValueChange(UINT id);
    void OnLineValueChange(UINT id);
    void OnSpinDelta(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    CPageLine* CurrentLine();
    void FillRows();
    // Values into the edits (without previews) and back; unreadable text keeps the value.
    void ValuesToControls();
    void ControlsToValues();
    bool IsRowEditOpen();
    void Relayout();
    void SetSpinBuddy(int spin, int edit);

    // True while the dialog writes its own edits: their change notifications are not the user's.
    bool m_writing = false;
};
