// The options of the Unify Score command (template 157): key signatures (per bar or per staff),
// time signatures, clefs (with the way the others are removed) and the bar layout (from the
// cursor's bar or the first bar), and a check box remembered in application property 530, stored
// inverted.
#pragma once

#include "platform/ui/Dialog.h"

class CUnifyScoreDlg : public CDialog {
    DECLARE_DYNAMIC(CUnifyScoreDlg)
public:
    static constexpr UINT IDD = 157;
    static constexpr int kKeys = 1040;
    static constexpr int kKeysPerBar = 1056;
    static constexpr int kKeysPerStaff = 1057;
    static constexpr int kTimes = 1041;
    static constexpr int kClefs = 1042;
    static constexpr int kClefRemoval = 1158;
    static constexpr int kLayout = 1043;
    static constexpr int kLayoutFromCursor = 1058;
    static constexpr int kLayoutFromFirst = 1059;
    static constexpr int kRemember = 1182;
    static constexpr int kRememberProperty = 530;

    // The defaults; the remembered check is the inverse of property 530.
    explicit CUnifyScoreDlg(CWnd* pParentWnd = nullptr);

    // Property 530 := not the remembered check (run after the dialog, whatever its result).
    void StoreRemembered() const;

    int m_keys = 1;
    int m_keysChoice = 1;  // 0 per bar, 1 per staff
    int m_times = 0;
    int m_clefs = 0;
    int m_clefRemoval = 0;
    int m_layout = 0;
    int m_layoutReference = 0;  // 0 the cursor's bar, 1 the first bar
    int m_remember = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOptionClicked();
    void OnRememberClicked();
    DECLARE_MESSAGE_MAP()

private:
    void EnableControls();
};
