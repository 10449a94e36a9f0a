/*
 * Offers the expressions of one language in a combo box and shows the definition of the text in
 * it. OnInitDialog loads the library and settles the language before filling the list. Typed and
 * picked text both end in ShowDefinition, while a language change only refills the list. The
 * language lives in a variable of this file, shared by all instances of the dialog.
 */
#include "ui/expressiondlg/ExpressionDlg.h"

#include "app/settings/Paths.h"
#include "platform/ui/DataExchange.h"

#include <algorithm>

namespace {

// The combo box's font: italic Arial 15 pixels high, ANSI characters, character output and
// clipping precision, proof quality.
constexpr int kFontHeight = 15;
constexpr BYTE kOutCharacterPrecision = 2;
constexpr BYTE kClipCharacterPrecision = 1;
constexpr BYTE kProofQuality = 2;
constexpr int kRegularWeight = 400;

int g_selectedLanguage = EXPR_ITALIAN;

} // namespace

void FillExpressionCombo(CComboBox& combo, const CExpressionLibrary& library, int language)
{
    combo.ResetContent();
    for (const tagExpressionEntry& entry : library)
        if (entry.language == language) combo.AddString(entry.text);
}

IMPLEMENT_DYNAMIC(CExpressionDlg, CDialog)

BEGIN_MESSAGE_MAP(CExpressionDlg, CDialog)
    ON_CONTROL_RANGE(BN_CLICKED, CExpressionDlg::kItalian, CExpressionDlg::kEnglish, OnLanguage)
    ON_CONTROL(CBN_EDITCHANGE, CExpressionDlg::kText, OnTextEdited)
    ON_CONTROL(CBN_SELCHANGE, CExpressionDlg::kText, OnTextPicked)
END_MESSAGE_MAP()

CExpressionDlg::CExpressionDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd), m_libraryPath(GetProgramFilePath(kExpressionLibraryFile))
{
}

int CExpressionDlg::GetSelectedLanguage() { return g_selectedLanguage; }

void CExpressionDlg::SetSelectedLanguage(int language)
{
    // An index out of range moves to the nearest language, -1 to 0 for instance, which keeps the
    // radio button ID worked out from it inside the group.
    g_selectedLanguage = std::clamp(language, 0, kExpressionLanguageCount - 1);
}

void CExpressionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kText, m_combo);
}

BOOL CExpressionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The same object may be run again, so the font of an earlier run is released before a new one
    // is created.
    m_font.DeleteObject();
    m_font.CreateFont(kFontHeight, 0, 0, 0, kRegularWeight, TRUE, FALSE, FALSE, ANSI_CHARSET, kOutCharacterPrecision,
                      kClipCharacterPrecision, kProofQuality, 0, "Arial");
    m_combo.SetFont(&m_font);
    m_library.clear();
    LoadExpressionLibrary(m_libraryPath, m_library);
    // A mark that has text opens in the language found for it, while an empty one keeps the last
    // choice. This has to precede the filling of the list, which uses the result.
    if (!m_strExpression.IsEmpty()) SetSelectedLanguage(FindExpressionLanguage(m_library, m_strExpression));
    FillExpressionCombo(m_combo, m_library, g_selectedLanguage);
    // The text goes in after the list is filled, so that emptying the list cannot take it.
    m_combo.SetWindowText(m_strExpression);
    // Relies on the radio button IDs being consecutive in language order: language 2 gives 1179 +
    // 2 = 1181, the French button.
    CheckRadioButton(kItalian, kEnglish, kItalian + g_selectedLanguage);
    ShowDefinition(m_strExpression);
    return TRUE;
}

void CExpressionDlg::OnLanguage(UINT id)
{
    SetSelectedLanguage(static_cast<int>(id) - kItalian);
    // The text typed stays while the list changes.
    CString text;
    m_combo.GetWindowText(text);
    FillExpressionCombo(m_combo, m_library, g_selectedLanguage);
    m_combo.SetWindowText(text);
}

void CExpressionDlg::OnTextEdited()
{
    CString text;
    m_combo.GetWindowText(text);
    ShowDefinition(text);
}

void CExpressionDlg::OnTextPicked()
{
    const int picked = m_combo.GetCurSel();
    if (picked < 0) return;
    CString text;
    // At this notification the edit field still holds the previous text, so the picked text is
    // read from the list and put in by hand before its definition is looked up.
    m_combo.GetLBText(picked, text);
    m_combo.SetWindowText(text);
    ShowDefinition(text);
}

void CExpressionDlg::ShowDefinition(const CString& text)
{
    m_strDefinition = FindExpressionDescription(m_library, text);
    SetDlgItemText(kDefinition, m_strDefinition);
}

void CExpressionDlg::OnOK()
{
    // The only place that writes the member, so after Cancel it still holds the text it was opened
    // with.
    m_combo.GetWindowText(m_strExpression);
    CDialog::OnOK();
}
