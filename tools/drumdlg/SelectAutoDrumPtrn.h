// "Automatic Drum Track" (template 275): drum patterns assigned to ranges of a score's measures,
// and the part that carries the automatic drum track. The dialog edits a copy of the score's
// settings; its caller applies the copy and the part as one undoable change.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListCtrl.h"
#include "tools/drum/DrumPatternScan.h"
#include "tools/drum/DrumTrackSettings.h"

class CPart;
class CScore;

class CSelectAutoDrumPtrn : public CDialog {
    DECLARE_DYNAMIC(CSelectAutoDrumPtrn)
public:
    static constexpr UINT IDD = 275;
    static constexpr int kPatterns = 1173;
    static constexpr int kFrom = 2022;
    static constexpr int kFromSpin = 2026;
    static constexpr int kInsert = 2012;
    static constexpr int kInsertSilents = 2015;
    static constexpr int kAssignments = 2019;
    static constexpr int kRemove = 3;
    static constexpr int kBegin = 2027;
    static constexpr int kEnd = 2028;
    static constexpr int kBeginSpin = 2029;
    static constexpr int kEndSpin = 2030;
    static constexpr int kSwapPrevious = 2016;
    static constexpr int kSwapNext = 2017;
    static constexpr int kDeleteAll = 1306;
    static constexpr int kPartLabel = 2077;
    static constexpr int kPartList = 2076;
    static constexpr int kModify = 2125;
    static constexpr int kNewPattern = 2126;

    // A copy of the score's settings; the drum track part is the score's, or its first part.
    CSelectAutoDrumPtrn(CScore* score, CWnd* pParentWnd = nullptr);

    // The pattern rows' order for a column: the texts upper-cased, the name and style columns by
    // character, the beats and measures columns by number; -1, 0 or 1. The sort parameter is the
    // dialog, whose sort column is taken.
    static int ComparePatternRows(LPARAM item1, LPARAM item2, LPARAM dialog);

    CScore* m_pScore;
    CDrumTrackSettings m_settings;
    CPart* m_pDrumPart = nullptr;
    UINT m_fromMeasure = 1;
    int m_begin = 0;
    int m_end = 0;
    CListCtrl m_patternList;
    CListBox m_assignmentList;
    CComboBox m_partList;
    CSpinButtonCtrl m_fromSpin;
    CSpinButtonCtrl m_beginSpin;
    CSpinButtonCtrl m_endSpin;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnInsert();
    void OnInsertSilents();
    void OnRemove();
    void OnDeleteAll();
    void OnSwapPrevious();
    void OnSwapNext();
    void OnAssignmentSelected();
    void OnAssignmentFocus();
    void OnBeginChanged();
    void OnEndChanged();
    void OnPartSelected();
    void OnBeginSpinDelta(NMHDR* header, LRESULT* result);
    void OnColumnClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    void RefreshAssignments(int offset);
    void UpdateControls();
    void SelectByFirstMeasure(int first);

private:
    void FillPatternList();
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool enable);

    CDrumPatternScan m_scan;
    int m_sortColumn = 0;
    bool m_ready = false;
};
