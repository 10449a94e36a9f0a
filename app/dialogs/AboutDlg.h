// The about box (template 100) with its credits pages (template 199) and hyperlink statics, and
// the dialog that offers to download the manual (template 362).
#pragma once

#include "app/dialogs/WaveSound.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Dialog.h"
#include "res/strings/StringIds.h"

constexpr UINT IDD_ABOUT = 100;
constexpr UINT IDD_ABOUT_DEVELOPERS = 199;
constexpr UINT IDD_DOWNLOAD_MANUAL = 362;
constexpr int kAboutPicture = 1076;
constexpr int kAboutBanner = 1077;
constexpr int kAboutReadmeLink = 1091;
constexpr int kAboutLicenceLink = 1092;
constexpr int kAboutStatistics = 1167;
constexpr int kCreditsText = 1152;
constexpr int kDownloadManualText = 2132;
constexpr UINT kAboutSound = 200;
constexpr UINT_PTR kAboutCloseTimer = 19;
constexpr UINT kAboutCloseDelayMs = 15000;
constexpr UINT IDS_CREDITS_FIRST_PAGE = 1300;
constexpr int kCreditsPages = 4;
// The mask the credit pages are stored with, applied to every character from the space upward.
constexpr BYTE kCreditsMask = 0x1F;

// Undoes (or applies: the mask is its own inverse) the credit pages' scrambling.
CString UnscrambleCredits(const CString& stored);

// A static that reads as a link: underlined blue text, a hand cursor, and a click released inside it
// opens its target with the shell (the window text when no target is set; "mailto:" before a
// target holding "@"). Double clicks go on to the parent, in the parent's coordinates.
class CLinkStatic : public CWnd {
public:
    CString m_target;
    // A picture wrapper opens nothing and keeps the static's own painting.
    bool m_opens = true;

    // What a click opens: empty when nothing.
    CString Target() const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    bool m_pressed = false;
    CFont m_underlined;
};

class CAboutDlg : public CDialog {
public:
    // With autoClose the box closes itself after 15 seconds.
    explicit CAboutDlg(bool autoClose = false, CWnd* pParent = nullptr);

    // When this run started (GetTickCount), for the running time of the statistics.
    DWORD m_runStartTicks;
    // The targets of the two links: the read-me and the licences shipped with the program.
    CString m_readmeTarget;
    CString m_licenceTarget;

    // Who runs the dialog once it is set up: none runs its own modal loop. Test programs install one
    // that answers it by script.
    using Runner = INT_PTR (*)(CAboutDlg& dlg);
    static void SetRunner(Runner runner) { s_runner = runner; }
    INT_PTR DoModal() override { return s_runner ? s_runner(*this) : RunOwnLoop(); }
    // The dialog's own modal loop, whatever runner is installed.
    INT_PTR RunOwnLoop() { return CDialog::DoModal(); }

    int FullHeight() const { return m_fullHeight; }
    bool IsSoundOpen() const { return m_sound.IsOpen(); }
    // The statistics text of string 24 for the values now.
    CString StatisticsText() const;
    // The date this dialog's code was compiled, as the statistics show it ("Mmm dd yyyy").
    static const char* CompilationDate();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void PlayChime();
    void SetHeight(int height);
    int ShortHeight();

    bool m_autoClose;
    int m_fullHeight = 0;
    CLinkStatic m_picture;
    CLinkStatic m_readme;
    CLinkStatic m_licence;
    CWaveSound m_sound;
    static inline Runner s_runner = nullptr;
};

// The credits: four pages of string 1300 on, "Next" stepping through them.
class CAboutDevelopersDlg : public CDialog {
public:
    explicit CAboutDevelopersDlg(CWnd* pParent = nullptr);
    int PagesShown() const { return m_shown; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void ShowPage(int page);

    int m_shown = 0;
    CBrush m_white;
};

// Offers to open the manual's download address; "#" in its text names the program folder.
class CDownloadManualDlg : public CDialog {
public:
    explicit CDownloadManualDlg(CWnd* pParent = nullptr);
    // The program folder, without a trailing separator.
    CString m_programFolder;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
