/*
 * Edits the title, composer and part name with a check box for each, and picks fonts and colours
 * that stay in the members for the opener to read.
 */
#include "ui/scoredlg/FirstPageDlg.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

// The header spells the flags as plain numbers; this ties them to the platform's names at compile
// time.
static_assert(CFirstPageDlg::kFontDialogFlags == (CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY));

IMPLEMENT_DYNAMIC(CFirstPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CFirstPageDlg, CDialog)
    ON_CONTROL(EN_CHANGE, kTitle, OnTitleChange)
    ON_CONTROL(EN_CHANGE, kComposer, OnComposerChange)
    ON_CONTROL(EN_CHANGE, kPartName, OnPartNameChange)
    ON_BN_CLICKED(kTitleFont, OnTitleFont)
    ON_BN_CLICKED(kComposerFont, OnComposerFont)
END_MESSAGE_MAP()

CFirstPageDlg::CFirstPageDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CFirstPageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kTitle, m_title);
    DDX_Text(pDX, kComposer, m_composer);
    DDX_Text(pDX, kPartName, m_partName);
    DDX_Check(pDX, kShowTitle, m_showTitle);
    DDX_Check(pDX, kShowComposer, m_showComposer);
    DDX_Check(pDX, kPartNameBox, m_partNameBox);
}

void CFirstPageDlg::TickWhenStarted(int edit, int box)
{
    CWnd* field = GetDlgItem(edit);
    // Only the length is tested: deleting "Ab" down to "A" ticks the box too, while pasting a
    // longer text into an empty field does not.
    if (field && field->GetWindowTextLength() == 1)
        CheckDlgButton(box, BST_CHECKED);
}

void CFirstPageDlg::ChooseFont(LOGFONT& font, COLORREF& color)
{
    CFontDialog dlg(&font, kFontDialogFlags | CF_INITTOLOGFONTSTRUCT, nullptr, this);
    dlg.m_cf.rgbColors = color;
    if (dlg.DoModal() != IDOK)
        return;
    dlg.GetCurrentFont(&font);
    color = dlg.GetColor();
}
