// The number pairs two palette tools ask for when chosen: the custom time signature (numerator and
// denominator) and the custom rhythmic group (first and second number). Each number has a spin
// control of 1 to 64, and OK refuses a value outside 1 to 64 with the range message, so that what
// the palette stores as 16 bits stays a sound bar length.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

class CPalNumberPairDlg : public CElementDialog {
public:
    static constexpr int kFirst = 1152;
    static constexpr int kSecond = 1153;
    static constexpr int kFirstSpin = 1168;
    static constexpr int kSecondSpin = 1169;
    static constexpr int kMin = 1;
    static constexpr int kMax = 64;

    int m_nFirst = 1;
    int m_nSecond = 1;
    WORD GetStoredFirst() const { return static_cast<WORD>(m_nFirst); }
    WORD GetStoredSecond() const { return static_cast<WORD>(m_nSecond); }

protected:
    CPalNumberPairDlg(UINT templateId, CWnd* pParentWnd) : CElementDialog(templateId, pParentWnd) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPalCustomTimeSignatureDlg : public CPalNumberPairDlg {
    DECLARE_DYNAMIC(CPalCustomTimeSignatureDlg)
public:
    static constexpr UINT IDD = 147;
    explicit CPalCustomTimeSignatureDlg(CWnd* pParentWnd = nullptr) : CPalNumberPairDlg(IDD, pParentWnd) {}
};

class CPalCustomRhytmicGroupDlg : public CPalNumberPairDlg {
    DECLARE_DYNAMIC(CPalCustomRhytmicGroupDlg)
public:
    static constexpr UINT IDD = 148;
    explicit CPalCustomRhytmicGroupDlg(CWnd* pParentWnd = nullptr) : CPalNumberPairDlg(IDD, pParentWnd) {}
};
