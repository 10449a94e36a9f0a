// The staff dialog: a staff's visibility, staff type (melody, tablature, percussion), line spacing
// and measures per line over a chosen range of the score. It owns the table of staff types. The
// custom tablature and percussion map editors are reached through two overridable hooks.
#pragma once

#include "ui/elementdlg/TabTuning.h"

#include "score/stream/DrumMap.h"
#include "ui/elementdlg/DialogHelpers.h"

// One row of the staff-type table; the row index is the list index.
struct tagStaffTypeRow {
    UINT textId;
    int lines;     // -1: the line count of the custom tablature
    int spacing;   // passed to the staff model unchanged
    int extra;
    int kind;      // 0 melody, 1 percussion, 2 tablature
};

class CStaffPropDlg : public CElementDialog {
    DECLARE_DYNAMIC(CStaffPropDlg)
public:
    static constexpr UINT IDD = 314;
    static constexpr int kMeasures = 1185;
    static constexpr int kMeasuresSpin = 1168;
    static constexpr int kApplyTo = 2053;
    static constexpr int kVisibility = 1158;
    static constexpr int kLineSpacing = 1182;
    static constexpr int kSetMeasures = 2008;
    static constexpr int kHide = 1179;
    static constexpr int kShow = 1180;
    static constexpr int kApplyStaffType = 2009;
    static constexpr int kConvertFingerings = 2179;
    static constexpr int kPercussionMap = 2012;
    static constexpr int kCustomTab = 2011;
    static constexpr int kStaffType = 2047;
    static constexpr int kPartName = 2054;
    static constexpr int kAskBeforeHiding = 1063;

    static constexpr int kKindMelody = 0;
    static constexpr int kKindPercussion = 1;
    static constexpr int kKindTablature = 2;
    static constexpr int kStaffTypeCount = 10;
    static constexpr int kCustomTabType = 4;

    explicit CStaffPropDlg(CWnd* pParentWnd = nullptr);

    static const tagStaffTypeRow& StaffType(int index);
    // The row with these lines, spacing code, extra value and kind; 0 when none matches.
    static int FindStaffType(int lines, int spacing, int extra, int kind);

    // Apply-to choices.
    enum { APPLY_ALL_PARTS = 0, APPLY_PART = 1, APPLY_SYSTEM_ON = 2, APPLY_LINE = 3 };

    bool m_bApplyToChanged = false;
    bool m_bTypeEdited = false;
    tagTabTuning m_tabTuning = tagTabTuning::StandardGuitar();
    int m_nMeasuresPerLine = 4;
    int m_nApplyTo = APPLY_PART;
    int m_bVisibility = 0;
    int m_bApplyLineSpacing = 0;
    int m_bSetMeasures = 0;
    int m_nHideOrShow = 1;   // 0 "Hide Staff", 1 "Show Staff"
    int m_bDrumMapChanged = 0;
    int m_bApplyStaffType = 0;
    int m_bConvertFingerings = 1;
    CDrumMap m_drumMap;
    int m_nStaffType = 0;
    bool m_bLineSpacingAvailable = false;
    CString m_strPartName;

protected:
    // The custom tablature editor on a copy of the tuning; true (take the copy) on OK.
    virtual bool EditCustomTablature(tagTabTuning& tuning);
    // The drum-set editor on a copy of the map for a line count; true (take the copy) on OK.
    virtual bool EditPercussionMap(CDrumMap& map, int lines);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnApplyToChange();
    void OnStaffTypeChange();
    void OnStateChange();
    void OnCustomTab();
    void OnPercussionMap();
    DECLARE_MESSAGE_MAP()

private:
    int ChosenType();
    void UpdateState();
};
