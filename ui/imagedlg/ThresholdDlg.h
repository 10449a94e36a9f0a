// The "Thresholding" dialog: the level at which a grey or colour scan becomes black and white,
// chosen on a slider with its share of the darkest level shown beside it. "Preview" ends the dialog
// with its own code after remembering the window's place.
#pragma once

#include "image/library/ImageLibrary.h"
#include "platform/ui/Dialog.h"

class CThresholdDlg : public CDialog {
    DECLARE_DYNAMIC(CThresholdDlg)
public:
    static constexpr UINT IDD = 300;
    static constexpr int kExplanation = 2033;
    static constexpr int kLevelSlider = 1156;
    static constexpr int kPercent = 2178;
    static constexpr int kApplyToAll = 1158;
    static constexpr int kPreview = 2012;

    explicit CThresholdDlg(CWnd* pParentWnd = nullptr);

    int m_nLevel = 0;
    bool m_bShowExplanation = true;
    bool m_bShowApplyToAll = true;
    int m_bApplyToAll = 1;
    CRect m_rcWindow;  // empty: the dialog opens where its template puts it

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnPreview();
    void ShowPercent(int level);
    DECLARE_MESSAGE_MAP()
};

// The dialog for one page: the slider at the proposal, no apply-to-all check. The slider's level
// after OK, else (Cancel, "Preview") the proposal.
int ShowThresholdDialog(int proposed);

// What the application installs in the image library for its interactive loader.
class CThresholdPrompt : public IThresholdPrompt {
public:
    int ShowThresholdDialog(int proposed) override { return ::ShowThresholdDialog(proposed); }
};
