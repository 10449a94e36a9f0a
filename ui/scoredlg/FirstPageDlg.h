// The title dialog (template 170): the score's title and composer, the part's name, whether title
// and composer are shown, and the fonts and colours of title and composer. Typing the first
// character of a text ticks its box.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Dialog.h"

class CFirstPageDlg : public CDialog {
    DECLARE_DYNAMIC(CFirstPageDlg)
public:
    static constexpr UINT IDD = 170;
    static constexpr int kTitle = 1152;
    static constexpr int kComposer = 1153;
    static constexpr int kPartName = 1154;
    static constexpr int kShowTitle = 1040;
    static constexpr int kShowComposer = 1041;
    static constexpr int kPartNameBox = 1042;
    static constexpr int kTitleFont = 2012;
    static constexpr int kComposerFont = 2016;
    // The font dialog's flags: screen fonts, effects, TrueType only.
    static constexpr DWORD kFontDialogFlags = 0x00000001 | 0x00000100 | 0x00040000;

    explicit CFirstPageDlg(CWnd* pParentWnd = nullptr);

    CString m_title;
    CString m_composer;
    CString m_partName;
    int m_showTitle = 0;
    int m_showComposer = 0;
    int m_partNameBox = 1;
    LOGFONT m_titleFont{};
    COLORREF m_titleColor = 0;
    LOGFONT m_composerFont{};
    COLORREF m_composerColor = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTitleChange() { TickWhenStarted(kTitle, kShowTitle); }
    void OnComposerChange() { TickWhenStarted(kComposer, kShowComposer); }
    void OnPartNameChange() { TickWhenStarted(kPartName, kPartNameBox); }
    void OnTitleFont() { ChooseFont(m_titleFont, m_titleColor); }
    void OnComposerFont() { ChooseFont(m_composerFont, m_composerColor); }
    DECLARE_MESSAGE_MAP()

private:
    void TickWhenStarted(int edit, int box);
    void ChooseFont(LOGFONT& font, COLORREF& color);
};
