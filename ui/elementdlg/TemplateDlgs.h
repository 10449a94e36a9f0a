// The two small template dialogs shared by the custom tablature and drum set editors: choosing a
// template to load and naming one to save. Each kind of template fills the names from its store.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

#include "library/data/DrumSetTemplates.h"
#include "library/data/TabTemplates.h"

#include <string>
#include <vector>

// "Select template to load": a sorted drop-down list; OK returns the chosen name.
class CLoadTemplateDlg : public CElementDialog {
public:
    static constexpr UINT IDD = 368;
    static constexpr int kList = 2177;

    explicit CLoadTemplateDlg(CWnd* pParentWnd = nullptr);

    CString m_strChoice;

protected:
    // The names in store order, read afresh when the dialog opens.
    virtual std::vector<std::string> LoadNames() = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// "Save as template": a sorted editable list of the names; OK takes the text trimmed and closes
// only when something remains.
class CSaveTemplateDlg : public CElementDialog {
public:
    static constexpr UINT IDD = 369;
    static constexpr int kName = 2176;

    explicit CSaveTemplateDlg(CWnd* pParentWnd = nullptr);

    CString m_strName;

protected:
    virtual std::vector<std::string> LoadNames() = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCustTabLoadTemplateDlg : public CLoadTemplateDlg {
public:
    using CLoadTemplateDlg::CLoadTemplateDlg;
    CTabTemplateStore m_store;

protected:
    std::vector<std::string> LoadNames() override;
};

class CCustTabSaveTemplateDlg : public CSaveTemplateDlg {
public:
    using CSaveTemplateDlg::CSaveTemplateDlg;
    CTabTemplateStore m_store;

protected:
    std::vector<std::string> LoadNames() override;
};

class CDrumSetLoadTemplateDlg : public CLoadTemplateDlg {
public:
    using CLoadTemplateDlg::CLoadTemplateDlg;
    CDrumSetTemplateStore m_store;

protected:
    std::vector<std::string> LoadNames() override;
};

class CDrumSetSaveTemplateDlg : public CSaveTemplateDlg {
public:
    using CSaveTemplateDlg::CSaveTemplateDlg;
    CDrumSetTemplateStore m_store;

protected:
    std::vector<std::string> LoadNames() override;
};
