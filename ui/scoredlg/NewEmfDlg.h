// The new score and new part dialog (template 153): title, composer and part name, the system type
// (one line of staves of a predefined kind, or a custom one whose values are typed in) and the page
// setup. The caller reads four results after IDOK: the settings, the staff layout, the page format
// and the page format list.
//
// The system type list comes from strings 52300 to 52317, one per type: "+" when the type is offered
// for a new part, a two-digit number (0 removes the entry), two separating characters and the name.
// A new part lists only the offered types; the n-th entry is the n-th offered type.
//
// The last type and the custom values are kept in the application's hidden properties 224 to 230.
#pragma once

#include "app/settings/NewScoreSettings.h"
#include "app/settings/SystemTemplates.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "score/model/PageFormat.h"

#include <array>

class CScore;

class CNewEmfDlg : public CDialog {
    DECLARE_DYNAMIC(CNewEmfDlg)
public:
    static constexpr UINT IDD = 153;
    static constexpr int kTypes = CNewScoreSettings::kSystemTypes;
    static constexpr int kCustom = CNewScoreSettings::kCustomSystem;

    static constexpr int kTitle = 1162;
    static constexpr int kComposer = 1163;
    static constexpr int kPartName = 1164;
    static constexpr int kShowTitle = 1050;
    static constexpr int kShowComposer = 1051;
    static constexpr int kTypeLabel = 1088;
    static constexpr int kTypeList = 1136;
    static constexpr int kCustomOption = 1040;
    static constexpr int kStaves = 1152;
    static constexpr int kLines = 1153;
    static constexpr int kStaffDistance = 1154;
    static constexpr int kLastDistance = 1155;
    static constexpr int kFirstRowSize = 1156;
    static constexpr int kBars = 1157;
    static constexpr int kStavesSpin = 1168;
    static constexpr int kLinesSpin = 1169;
    static constexpr int kStaffDistanceSpin = 1170;
    static constexpr int kLastDistanceSpin = 1171;
    static constexpr int kFirstRowSizeSpin = 1172;
    static constexpr int kBarsSpin = 1173;
    static constexpr int kPageSetup = 1024;
    static constexpr int kMore = 1025;
    static constexpr UINT kFirstTypeText = 52300;
    // The controls of the custom values: enabled only for the custom type.
    static constexpr int kCustomControls[] = {1152, 1153, 1154, 1155, 1156, 1157, 1168,
                                              1169, 1170, 1171, 1172, 1173, 1040};

    // Properties: the last list position and the custom values.
    static constexpr int kPropType = 224;
    static constexpr int kPropStaves = 225;
    static constexpr int kPropLines = 226;
    static constexpr int kPropStaffDistance = 227;
    static constexpr int kPropLastDistance = 228;
    static constexpr int kPropFirstRowSize = 229;
    static constexpr int kPropBars = 230;

    // One entry of the system type list, read from its text.
    struct TypeEntry {
        bool offered = false;  // "+": offered for a new part
        int number = 0;        // 0: the entry is removed
        CString name;
    };
    static TypeEntry ParseTypeEntry(const CString& text);
    // The type a stored list position starts as: below 0 counts as 0, 18 or more as 1.
    static int StartingType(int stored);
    // The type of a list position: itself for a new score; for a new part the position-th offered
    // type (0 when there is none).
    static int TypeOfPosition(const std::array<int, kTypes>& offered, bool newDocument, int position);

    // Reads SysTempl.dat from the program folder.
    explicit CNewEmfDlg(CWnd* pParentWnd = nullptr);

    // File New: the settings of a new score.
    INT_PTR DoModal() override;
    // A new part: the score's title and composer shown (none: left as they are).
    INT_PTR DoModalForPart(const CScore* score);

    // Who runs the dialog once it is set up: none runs its own modal loop. Test programs install one
    // that answers it by script.
    using Runner = INT_PTR (*)(CNewEmfDlg& dlg);
    static void SetRunner(Runner runner) { s_runner = runner; }
    // The dialog's own modal loop, whatever runner is installed.
    INT_PTR RunOwnLoop() { return CDialog::DoModal(); }

    // Fills the layout from the template of the type and copies its values into the settings
    // (only when the type is not the custom one, or with force); a type the table does not hold
    // loads nothing. Then enables the custom controls for the custom type only.
    void LoadSystemType(int type, bool force);

    bool IsNewDocument() const { return m_newDocument; }

    CSystemTemplates m_templates;
    CPageFormat m_pageFormat;
    std::array<int, kTypes> m_offered{};
    CSystemTypeLayout m_layout;
    CNewScoreSettings m_settings;
    CPageFormatList m_pageFormats;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTypeChange();
    void OnPageSetup();
    DECLARE_MESSAGE_MAP()

private:
    void FillTypeList();
    void ReadCustomValues();
    void StoreCustomValues();
    int MappedType(int position) const { return TypeOfPosition(m_offered, m_newDocument, position); }

    INT_PTR Run() { return s_runner ? s_runner(*this) : RunOwnLoop(); }

    bool m_newDocument = true;
    CComboBox m_typeList;
    static inline Runner s_runner = nullptr;
};
