// CRelinkDlg: which staves of the current part the music of the cursor's page line belongs to. It
// lists the part's main staves and ticks those shown in the line; the user ticks others (as many)
// and Apply moves the music of the line's visible staves, bar by bar, onto the ticked staves in
// order. With "Merge with" ticked the previous and next line buttons merge the line with its
// neighbour instead of stepping.
#pragma once

#include "ui/linedlg/EMFDialog.h"
#include "ui/linedlg/ScrollListBox.h"

#include <vector>

class CRelinkDlg : public CEMFPrevNextDialog {
    DECLARE_DYNAMIC(CRelinkDlg)
public:
    static constexpr UINT IDD = 183;
    static constexpr int kList = 1120;
    static constexpr int kFirstBox = 1040;
    static constexpr int kBoxCount = 10;
    static constexpr int kScope = 1136;
    static constexpr int kMergeWith = 1165;
    static constexpr UINT kTooFew = 78;
    static constexpr UINT kTooMany = 79;
    static constexpr UINT kRelinkLabel = 44102;
    static constexpr UINT kMergeLabel = 44101;
    // Codes of the scope entries: this bar; this bar and each following bar of as many staves.
    static constexpr int kScopeCodes[2] = {128, 8};

    explicit CRelinkDlg(CWnd* pParent = nullptr);

    void LoadRows();
    // The ten boxes show the rows from the top row on; surplus boxes hide.
    void ShowBoxes(int top);
    // Moves the line's music to the ticked staves; false (with a message) when the count differs.
    bool Relink();

    BOOL CanLeave() override { return ConfirmChanges(); }
    void LoadCurrent() override { LoadRows(); }
    void ApplyChanges() override;
    CString GetItemText(int row) override;

    CScrollListBox m_list;
    BOOL m_mergeWith = FALSE;
    int m_scope = 0;
    // Per main staff of the part: ticked, and placed in the line at load.
    std::vector<BYTE> m_ticked;
    std::vector<BYTE> m_placed;
    int m_tickedCount = 0;
    int m_lineStaffCount = 0;
    int m_staffCount = 0;
    BOOL m_boxes[kBoxCount] = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnApply();
    void OnBox(UINT id);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnPrevLineOrMerge();
    void OnNextLineOrMerge();
    DECLARE_MESSAGE_MAP()

private:
    void Merge(bool withPrevious);
    void Relayout();
};
