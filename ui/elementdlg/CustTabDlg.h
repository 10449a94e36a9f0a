// The custom tablature editor: the number of strings (1 to 20) and the open-string key of each,
// with the name of the stored template that matches the tuning, and loading and saving templates.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"
#include "ui/elementdlg/TabTuning.h"

#include "library/data/TabTemplates.h"

class CCustTabDlg : public CElementDialog {
public:
    static constexpr UINT IDD = 366;
    static constexpr int kCount = 2172;
    static constexpr int kCountSpin = 2173;
    static constexpr int kFirstPitch = 12101;   // .. 12120: strings 1 to 20
    static constexpr int kFirstNumber = 12201;  // .. 12220
    static constexpr int kLoad = 2178;
    static constexpr int kSave = 2174;
    static constexpr int kTemplateName = 1172;
    static constexpr UINT_PTR kLookupTimer = 1;
    static constexpr UINT kLookupDelay = 200;

    explicit CCustTabDlg(CWnd* pParentWnd = nullptr);

    // List position of a key: 127 at the top down to 0.
    static int PositionOfKey(int key) { return 127 - key; }

    void ShowTemplateName();
    void ShowStringRows();
    // How often the matching template was looked up (the pitch lists wait for a pause first).
    int LookupCount() const { return m_nLookups; }
    const CTabTemplateStore& Store() const { return m_store; }

    tagTabTuning m_tuning = tagTabTuning::StandardGuitar();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCountChange();
    void OnPitchChange(UINT id);
    void OnTimer(UINT_PTR id);
    void OnLoadTemplate();
    void OnSaveTemplate();
    DECLARE_MESSAGE_MAP()

private:
    CTabTemplateStore m_store;
    bool m_bInitialized = false;
    bool m_bExchanging = false;
    int m_nLookups = 0;
};
