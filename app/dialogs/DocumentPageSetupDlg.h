// The document page setup (template 336): the layout mode of a part's pages, the paper and
// orientation, and which named page layout each page role uses. The named layouts are the user's
// presets file (CPagePresets), read at every start and written at OK and Apply.
//
// The dialog edits a copy of the part's page format list; the caller fills it and the part count
// before DoModal and applies it after IDOK or kApplyResult. Adding and editing a layout goes
// through the installed page layout editor; without one "Add" and "Edit" stay disabled.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "score/model/PagePresets.h"

// Edits one page layout (name, size, margins); true when the user accepted.
class IPageLayoutEditor {
public:
    virtual ~IPageLayoutEditor() = default;
    virtual bool EditLayout(CPageFormat& layout, CWnd* parent) = 0;
};
void SetPageLayoutEditor(IPageLayoutEditor* editor);
IPageLayoutEditor* GetPageLayoutEditor();

class CDialogDocumentPageSetup : public CDialog {
    DECLARE_DYNAMIC(CDialogDocumentPageSetup)
public:
    static constexpr UINT kTemplate = 336;
    static constexpr int kApplyResult = 20900;
    static constexpr UINT kFormatScoreCommand = 32947;

    static constexpr int kLayoutMode = 2038;
    static constexpr int kPaper = 2036;
    static constexpr int kOrientation = 2055;
    static constexpr int kLayouts = 2056;
    static constexpr int kAdd = 2060;
    static constexpr int kEdit = 2061;
    static constexpr int kRemove = 2062;
    static constexpr int kFrontPage = 2069;
    static constexpr int kCenterPage = 2049;
    static constexpr int kLeftPage = 2070;
    static constexpr int kRightPage = 2073;
    static constexpr int kFrontLabel = 2067;
    static constexpr int kCenterLabel = 2068;
    static constexpr int kLeftLabel = 2071;
    static constexpr int kRightLabel = 2072;
    static constexpr int kFormatScore = 2187;
    static constexpr int kAllParts = 1158;
    static constexpr int kApply = 3;

    explicit CDialogDocumentPageSetup(CWnd* pParentWnd = nullptr);

    // 2 when the list holds recognised page formats, else 1.
    int HasRecognisedFormats() const;
    // On a created dialog: selects "Center on Page" and accepts like OK.
    int AcceptCenterOnPage();

    // Reads the presets file (the built-ins when it is missing or unknown).
    void LoadPresets();
    // Writes the presets file; a failure is shown and the old file stays.
    bool SavePresets();

    CPageFormatList m_pageFormats;  // the part's list, edited in place
    int m_partCount = 1;
    BOOL m_applyToAllParts = FALSE;
    CString m_presetsPath;  // empty: the user's presets file
    CPagePresets m_presets;

    // The dialog's lists (bound at start).
    CComboBox m_mode;
    CComboBox m_paper;
    CComboBox m_orientation;
    CListBox m_layouts;
    CComboBox m_frontPage;
    CComboBox m_centerPage;
    CComboBox m_leftPage;
    CComboBox m_rightPage;
    // The combo box of an id above, or nullptr.
    CComboBox* Combo(int id);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLayoutModeChange();
    void OnPaperChange();
    void OnLayoutSelChange() { UpdateEditRemove(); }
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnApply();
    void OnFormatScore();
    DECLARE_MESSAGE_MAP()

private:
    CListBox* List() { return &m_layouts; }
    int SelectedMode();
    int SelectedPaper();
    int SelectedOrientation();
    void FillModes();
    void FillPaperAndOrientation(int mode);
    void SelectPaperAndOrientation(int paper, int orientation);
    void SelectMode(int mode);
    void UpdateControls(int mode);
    void FillLayouts();
    void UpdateEditRemove();
    CPageFormat* FindLayout(const CString& displayName);
    bool CollectSettings();
};
