// The Expression dialog (template 349): the text of an expression mark, typed or picked from the
// expressions library ("expressions.dat" in the program folder) in the language chosen with the
// radio buttons, and the definition of the text typed. The language chosen carries over to the
// next Expression dialog of the run.
#pragma once

#include "library/data/Expressions.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

// Empties the combo box's list and adds the text of every entry of the language, in library order
// (a sorted combo box sorts them).
void FillExpressionCombo(CComboBox& combo, const CExpressionLibrary& library, int language);

class CExpressionDlg : public CDialog {
    DECLARE_DYNAMIC(CExpressionDlg)
public:
    static constexpr UINT IDD = 349;
    static constexpr int kText = 2036;
    static constexpr int kItalian = 1179;
    static constexpr int kGerman = 1180;
    static constexpr int kFrench = 1181;
    static constexpr int kEnglish = 1182;
    static constexpr int kDefinition = 2092;

    explicit CExpressionDlg(CWnd* pParentWnd = nullptr);

    // In: the text shown at the start; out after OK: the text of the combo box.
    CString m_strExpression;
    // The definition shown.
    CString m_strDefinition;
    // The library file; the program folder's "expressions.dat" unless set before DoModal.
    CString m_libraryPath;

    // The language of every Expression dialog of the run (0 Italian .. 3 English).
    static int GetSelectedLanguage();
    static void SetSelectedLanguage(int language);

    const CExpressionLibrary& GetLibrary() const { return m_library; }
    const CFont& GetComboFont() const { return m_font; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLanguage(UINT id);
    void OnTextEdited();
    void OnTextPicked();
    DECLARE_MESSAGE_MAP()

private:
    void ShowDefinition(const CString& text);

    CExpressionLibrary m_library;
    CFont m_font;
    CComboBox m_combo;
};
