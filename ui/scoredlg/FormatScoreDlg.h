// The Format Score dialog (template 346): bars per line, the first line's indent, the staff and
// line spacing, a scale of the whole score and a re-spacing pass, each behind its own check box.
//
// Typing in a length field is checked at every change: a change that cannot begin a number is
// undone with the error beep and the field's text selected.
//
// The opener fills the fields and the unit (lengths are shown in centimetres or inches with three
// decimals), runs the dialog and converts the lengths back with ToUnits. The scale field takes what
// the user typed; the opener applies AppliedScalePercent of it.
#pragma once

#include "platform/ui/Dialog.h"

class CFormatScoreDlg : public CDialog {
    DECLARE_DYNAMIC(CFormatScoreDlg)
public:
    static constexpr UINT IDD = 346;
    static constexpr int kSetBarsPerLine = 1158;
    static constexpr int kBarsPerLine = 1185;
    static constexpr int kBarsPerLineSpin = 1168;
    static constexpr int kSetIndent = 2008;
    static constexpr int kIndentLabel = 2078;
    static constexpr int kIndent = 1162;
    static constexpr int kSetSpacing = 2009;
    static constexpr int kSpaceAbove = 1163;
    static constexpr int kSpaceBelow = 1164;
    static constexpr int kLineSpacing = 1165;
    static constexpr int kScale = 2010;
    static constexpr int kScalePercent = 1186;
    static constexpr int kScaleSpin = 1169;
    static constexpr int kPercentLabel = 2128;
    static constexpr int kFindOptimal = 2012;
    static constexpr int kRespace = 1182;
    static constexpr int kUnitLabels[] = {2079, 2080, 2081, 2082};
    static constexpr int kSpacingLabels[] = {2083, 2084, 2085};
    static constexpr int kLengths[] = {1162, 1163, 1164, 1165};
    static constexpr int kMinBarsPerLine = 1;
    static constexpr int kMaxBarsPerLine = 10;
    static constexpr int kMinScale = 10;
    static constexpr int kMaxScale = 300;
    // Score length units per inch and per centimetre.
    static constexpr int kUnitsPerInch = 9144;
    static constexpr int kUnitsPerCm = 3600;

    explicit CFormatScoreDlg(CWnd* pParentWnd = nullptr);

    // Lengths as shown: units / unit length, rounded half up to three decimals.
    static double ToShown(int units, bool metric);
    // A shown length back in score units: value x unit length, to the nearest unit (a shown value
    // that came from whole units gives them back exactly).
    static int ToUnits(double shown, bool metric);
    // The scale "Find Optimal" offers: min(6840000 / width, 9144000 / height) for the largest
    // content width and height over the score's pages; 100 when either is not positive.
    static int OptimalPercent(int largestContentWidth, int largestContentHeight);
    // The percentage a scale is applied with: at least 10.
    static int AppliedScalePercent(int percent) { return percent < kMinScale ? kMinScale : percent; }

    // Shows lengths in centimetres (string 52001) or inches (52000).
    void SetMetric(bool metric);
    bool IsMetric() const { return m_metric; }

    // The four lengths in score units, shown in the unit set before.
    struct Lengths {
        int indent = 0;
        int spaceAbove = 0;
        int spaceBelow = 0;
        int lineSpacing = 0;
    };
    void SetLengthUnits(const Lengths& units);
    Lengths GetLengthUnits() const;

    int m_setBarsPerLine = 0;
    int m_barsPerLine = 0;
    int m_setIndent = 0;
    double m_indent = 0;
    int m_setSpacing = 0;
    double m_spaceAbove = 0;
    double m_spaceBelow = 0;
    double m_lineSpacing = 0;
    int m_scale = 0;
    int m_scalePercent = 100;
    int m_optimalPercent = 100;
    int m_respace = 0;
    CString m_unitText = "mm";

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCheckClicked();
    void OnFindOptimal();
    void OnLengthChange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // Enables each group by its check box.
    void EnableGroups();

    // The last acceptable text of each length field: a change that makes no number is undone.
    CString m_goodLength[4];
    bool m_metric = false;
    bool m_checkRanges = false;  // the used bar count is checked when the dialog is accepted
};
