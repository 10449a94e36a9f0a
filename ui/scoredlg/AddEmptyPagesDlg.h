// The Add empty pages dialog (template 345): how many lines to append and how many bars each holds.
#pragma once

#include "platform/ui/Dialog.h"

class CAddEmptyPagesDlg : public CDialog {
    DECLARE_DYNAMIC(CAddEmptyPagesDlg)
public:
    static constexpr UINT IDD = 345;
    static constexpr int kSystems = 1185;
    static constexpr int kSystemsSpin = 1168;
    static constexpr int kBarsPerSystem = 1162;
    static constexpr int kBarsPerSystemSpin = 1170;
    static constexpr int kMinSystems = 1;
    static constexpr int kMaxSystems = 100;
    static constexpr int kMinBarsPerSystem = 1;
    static constexpr int kMaxBarsPerSystem = 10;

    explicit CAddEmptyPagesDlg(CWnd* pParentWnd = nullptr);

    int m_systems = 3;
    int m_barsPerSystem = 3;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};
