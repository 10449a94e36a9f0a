/*
 * Collects the settings of a new score or a new part: texts, the system type with its layout, and
 * page formats. DoModal and DoModalForPart set the mode and share Run; OnInitDialog fills the type
 * list and picks the starting type. For a new part the list holds only the offered types, so a
 * list position can differ from a type and goes through MappedType. LoadSystemType brings a
 * template into m_layout and m_settings, while custom values come from stored properties and are
 * written into the layout in OnOK.
 */
#include "ui/scoredlg/NewEmfDlg.h"

#include "app/dialogs/DocumentPageSetupDlg.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"
#include "score/model/Score.h"

#include <algorithm>

namespace {

constexpr UINT kNewPartCaption = 43;
constexpr UINT kNewPartLabel = 42;
// The page a new score's layout is taken for: Letter, portrait.
constexpr int kLetterPaper = 4;
constexpr int kLetterLastField = 5;
constexpr int kA4Paper = 1;

// Field ranges of the custom values (distances in 1/144 inch).
constexpr int kMinStaves = 1, kMaxStaves = 32;
constexpr int kMinLines = 1, kMaxLines = 32;
constexpr int kMinBars = 1, kMaxBars = 16;
constexpr int kMinStaffDistance = 72, kMaxStaffDistance = 720;
constexpr int kMinLastDistance = 120, kMaxLastDistance = 1200;
constexpr int kMinRowSize = 18, kMaxRowSize = 180;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SetSpinRange(CWnd* dlg, int id, int lower, int upper)
{
    // The message takes the lower limit in wParam and the upper in lParam.
    dlg->SendDlgItemMessage(id, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

// A stored property, or the value kept when the property is missing.
void ReadProperty(int id, int& value)
{
    // A negative result counts as missing, so these properties can hold only zero or more.
    const int stored = AppGetHiddenInt(id);
    if (stored >= 0)
        value = stored;
}

void WriteProperty(int id, int value)
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenInt(id, value);
}

} // namespace

IMPLEMENT_DYNAMIC(CNewEmfDlg, CDialog)

BEGIN_MESSAGE_MAP(CNewEmfDlg, CDialog)
    ON_CONTROL(CBN_SELCHANGE, kTypeList, OnTypeChange)
    ON_BN_CLICKED(kPageSetup, OnPageSetup)
END_MESSAGE_MAP()

CNewEmfDlg::TypeEntry CNewEmfDlg::ParseTypeEntry(const CString& text)
{
    TypeEntry entry;
    const int length = text.GetLength();
    entry.offered = length > 0 && text[0] == '+';
    // The texts have fixed positions: a sign, two digits, two skipped characters, then the name.
    // "+12: Trio" is offered, has number 12 and the name "Trio"; without two digits the number
    // keeps its default.
    if (length >= 3 && IsDigit(text[1]) && IsDigit(text[2]))
        entry.number = (text[1] - '0') * 10 + (text[2] - '0');
    entry.name = length > 5 ? text.Mid(5) : CString();
    return entry;
}

int CNewEmfDlg::StartingType(int stored)
{
    // A missing property (negative) starts at type 0, one beyond the table at type 1.
    if (stored < 0)
        return 0;
    return stored >= kTypes ? 1 : stored;
}

int CNewEmfDlg::TypeOfPosition(const std::array<int, kTypes>& offered, bool newDocument, int position)
{
    if (newDocument)
        return position;
    // seen counts offered types only, as && skips the increment for the others. With offered {1,
    // 0, 1, 1}, position 1 passes type 0, skips type 1 and returns type 2; a position past the
    // last offered type returns 0.
    int seen = 0;
    for (int type = 0; type < kTypes; ++type)
        if (offered[static_cast<size_t>(type)] && seen++ == position)
            return type;
    return 0;
}

CNewEmfDlg::CNewEmfDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

INT_PTR CNewEmfDlg::DoModal()
{
    m_newDocument = true;
    return Run();
}

INT_PTR CNewEmfDlg::DoModalForPart(const CScore* score)
{
    m_newDocument = false;
    // Without a score, the title and composer already in the settings are kept.
    if (score) {
        m_settings.m_title = score->GetTitle();
        m_settings.m_composer = score->GetComposer();
    }
    return Run();
}

void CNewEmfDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTypeList, m_typeList);
    CNewScoreSettings& s = m_settings;
    DDX_Text(pDX, kTitle, s.m_title);
    DDX_Text(pDX, kComposer, s.m_composer);
    // After reading, this is a position in the list, not yet a type.
    DDX_CBIndex(pDX, kTypeList, s.m_systemType);
    DDX_Check(pDX, kCustomOption, s.m_customOption);
    DDX_Text(pDX, kFirstRowSize, s.m_firstRowSize);
    DDV_MinMaxInt(pDX, s.m_firstRowSize, kMinRowSize, kMaxRowSize);
    DDX_Text(pDX, kPartName, s.m_partName);
    DDX_Check(pDX, kShowTitle, s.m_showTitle);
    DDX_Check(pDX, kShowComposer, s.m_showComposer);
    DDX_Text(pDX, kStaves, s.m_stavesPerLine);
    DDV_MinMaxInt(pDX, s.m_stavesPerLine, kMinStaves, kMaxStaves);
    DDX_Text(pDX, kLines, s.m_linesPerPage);
    DDV_MinMaxInt(pDX, s.m_linesPerPage, kMinLines, kMaxLines);
    DDX_Text(pDX, kBars, s.m_barsPerLine);
    DDV_MinMaxInt(pDX, s.m_barsPerLine, kMinBars, kMaxBars);
    DDX_Text(pDX, kStaffDistance, s.m_staffDistance);
    DDV_MinMaxInt(pDX, s.m_staffDistance, kMinStaffDistance, kMaxStaffDistance);
    DDX_Text(pDX, kLastDistance, s.m_lastStaffDistance);
    DDV_MinMaxInt(pDX, s.m_lastStaffDistance, kMinLastDistance, kMaxLastDistance);
}

void CNewEmfDlg::LoadSystemType(int type, bool force)
{
    // Custom without force skips the template, so the values in m_settings stay and only the
    // enabling below runs.
    if (type != kCustom || force) {
        const int kind = m_pageFormat.GetPaperType() == kA4Paper ? 1 : 0;
        // A type the table does not hold (a short or damaged file) leaves layout and values alone.
        if (m_layout.LoadTemplate(m_templates, type, kind)) {
            const int staves = std::clamp(static_cast<int>(m_layout.m_rowCount), 0, CSystemTypeLayout::kMaxRows);
            const CSystemTypeLayout::Row& first = m_layout.m_rows[0];
            // The settings hold just two distances, from the first and the last row: with 3
            // staves, rows 0 and 2. With no rows, max gives index 0 and the access stays inside
            // the table.
            const CSystemTypeLayout::Row& last = m_layout.m_rows[static_cast<size_t>(std::max(staves, 1) - 1)];
            m_settings.m_stavesPerLine = staves;
            m_settings.m_linesPerPage = m_layout.m_header;
            m_settings.m_barsPerLine = m_layout.m_fourth;
            m_settings.m_staffDistance = first.value;
            m_settings.m_lastStaffDistance = last.value;
            m_settings.m_firstRowSize = first.first;
            for (int r = 0; r < std::min(staves, CNewScoreSettings::kStaves); ++r) {
                m_settings.m_clefs[static_cast<size_t>(r)] = static_cast<int>(m_layout.m_rows[static_cast<size_t>(r)].value1);
                m_settings.m_keys[static_cast<size_t>(r)] = static_cast<int>(m_layout.m_rows[static_cast<size_t>(r)].value2);
            }
        }
    }
    const BOOL custom = type == kCustom ? TRUE : FALSE;
    for (int id : kCustomControls)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(custom);
}

void CNewEmfDlg::ReadCustomValues()
{
    ReadProperty(kPropStaves, m_settings.m_stavesPerLine);
    ReadProperty(kPropLines, m_settings.m_linesPerPage);
    ReadProperty(kPropBars, m_settings.m_barsPerLine);
    ReadProperty(kPropStaffDistance, m_settings.m_staffDistance);
    ReadProperty(kPropLastDistance, m_settings.m_lastStaffDistance);
    ReadProperty(kPropFirstRowSize, m_settings.m_firstRowSize);
}

void CNewEmfDlg::StoreCustomValues()
{
    WriteProperty(kPropStaves, m_settings.m_stavesPerLine);
    WriteProperty(kPropLines, m_settings.m_linesPerPage);
    WriteProperty(kPropBars, m_settings.m_barsPerLine);
    WriteProperty(kPropStaffDistance, m_settings.m_staffDistance);
    WriteProperty(kPropLastDistance, m_settings.m_lastStaffDistance);
    WriteProperty(kPropFirstRowSize, m_settings.m_firstRowSize);
}

void CNewEmfDlg::FillTypeList()
{
    CComboBox* list = &m_typeList;
    list->ResetContent();
    for (int i = 0; i < kTypes; ++i)
        list->AddString(LoadStringText(kFirstTypeText + static_cast<UINT>(i)));
    // From the last entry back, so that a removed entry does not move the ones still to read.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
        CString text;
        list->GetLBText(i, text);
        const TypeEntry entry = ParseTypeEntry(text);
        if (i < kTypes)
            m_offered[static_cast<size_t>(i)] = entry.offered ? 1 : 0;
        // Each text is replaced by its bare name in the same place; an entry numbered 0 is
        // dropped, after its offered flag has been noted.
        list->DeleteString(static_cast<UINT>(i));
        if (entry.number != 0)
            list->InsertString(i, entry.name);
    }
}

BOOL CNewEmfDlg::OnInitDialog()
{
    // The base call runs the first exchange, which attaches m_typeList; FillTypeList depends on
    // that.
    CDialog::OnInitDialog();
    m_settings.m_systemType = AppGetHiddenInt(kPropType);
    if (m_settings.m_systemType == kCustom)
        ReadCustomValues();
    FillTypeList();

    // The layout always takes the templates' Letter values; the page setup edits the list only.
    m_pageFormat.ResetToDefault();
    m_pageFormat.SetSize(CPageFormat::kDefaultWidth, CPageFormat::kDefaultHeight);
    m_pageFormat.SetMargins(CPageFormat::kDefaultMargin, CPageFormat::kDefaultMargin, CPageFormat::kDefaultMargin,
                            CPageFormat::kDefaultMargin);
    m_pageFormat.SetPaperType(kLetterPaper);
    m_pageFormat.SetSlot(kLetterLastField);
    m_pageFormat.SetOrientation(0);

    m_settings.m_systemType = StartingType(m_settings.m_systemType);
    SetSpinRange(this, kStavesSpin, kMinStaves, kMaxStaves);

    CComboBox* list = &m_typeList;
    if (m_newDocument) {
        // Dropped entries can leave the list shorter than the stored position.
        if (m_settings.m_systemType >= list->GetCount())
            m_settings.m_systemType = 0;
    } else {
        m_settings.m_systemType = 0;
        // What lies beyond the types goes first, then the types not offered, both from the back so
        // that the index still matches m_offered.
        for (int i = list->GetCount() - 1; i >= kTypes; --i)
            list->DeleteString(static_cast<UINT>(i));
        for (int i = std::min(list->GetCount(), kTypes) - 1; i >= 0; --i)
            if (!m_offered[static_cast<size_t>(i)])
                list->DeleteString(static_cast<UINT>(i));
    }

    const int type = MappedType(m_settings.m_systemType);
    if (type == kCustom) {
        // The template goes straight into m_layout here: LoadSystemType with force would overwrite
        // the custom values in m_settings.
        m_layout.LoadTemplate(m_templates, kCustom, m_pageFormat.GetPaperType() == kA4Paper ? 1 : 0);
        LoadSystemType(type, false);
    } else {
        LoadSystemType(type, true);
    }

    SetSpinRange(this, kLinesSpin, kMinLines, kMaxLines);
    SetSpinRange(this, kBarsSpin, kMinBars, kMaxBars);
    SetSpinRange(this, kStaffDistanceSpin, kMinStaffDistance, kMaxStaffDistance);
    SetSpinRange(this, kLastDistanceSpin, kMinLastDistance, kMaxLastDistance);
    SetSpinRange(this, kFirstRowSizeSpin, kMinRowSize, kMaxRowSize);

    if (!m_newDocument) {
        GetDlgItem(kTitle)->EnableWindow(FALSE);
        GetDlgItem(kComposer)->EnableWindow(FALSE);
        GetDlgItem(kMore)->EnableWindow(FALSE);
        SetWindowText(LoadStringText(kNewPartCaption));
        SetDlgItemText(kTypeLabel, LoadStringText(kNewPartLabel));
    }
    // Settings changed since the base call's exchange reach the fields through this second one.
    UpdateData(FALSE);
    return TRUE;
}

void CNewEmfDlg::OnTypeChange()
{
    if (!UpdateData(TRUE))
        return;
    const int position = m_settings.m_systemType;
    // The choice is stored at once, so it is remembered even if the dialog is then cancelled.
    WriteProperty(kPropType, position);
    LoadSystemType(MappedType(position), false);
    if (position == kCustom)
        ReadCustomValues();
    UpdateData(FALSE);
}

void CNewEmfDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    CNewScoreSettings& s = m_settings;
    // The last distance is raised to the staff distance if smaller: 200 with 150 becomes 200 with
    // 200.
    if (s.m_lastStaffDistance < s.m_staffDistance)
        s.m_lastStaffDistance = s.m_staffDistance;
    if (MappedType(s.m_systemType) == kCustom) {
        // The clamp keeps the loop below inside the row table, whatever the field's own limit
        // allows.
        const int staves = std::clamp(s.m_stavesPerLine, 1, CSystemTypeLayout::kMaxRows);
        m_layout.m_rowCount = static_cast<WORD>(staves);
        m_layout.m_header = static_cast<WORD>(s.m_linesPerPage);
        // The builder takes the bars of a line from the layout too.
        m_layout.m_fourth = static_cast<WORD>(s.m_barsPerLine);
        for (int r = 0; r < staves; ++r) {
            CSystemTypeLayout::Row& row = m_layout.m_rows[static_cast<size_t>(r)];
            // With 3 staves and distances 100 and 150, rows 0 and 1 get 100 and row 2 gets 150; a
            // single staff gets the last distance.
            row.value = static_cast<WORD>(r == staves - 1 ? s.m_lastStaffDistance : s.m_staffDistance);
            row.second = static_cast<BYTE>(r);
        }
        StoreCustomValues();
    }
    // For a part the caller receives a type, not a position. This must come after the custom test,
    // which does its own mapping: mapped twice, position 1 of {1, 0, 1, 1} would become type 2 and
    // then type 3.
    if (!m_newDocument)
        s.m_systemType = MappedType(s.m_systemType);
    EndDialog(IDOK);
}

void CNewEmfDlg::OnPageSetup()
{
    CDialogDocumentPageSetup setup(this);
    setup.m_pageFormats = m_pageFormats;
    setup.m_partCount = 1;  // hides "all parts"
    // Only the list is taken over, and only on OK; m_pageFormat, which picks the template, is not
    // touched.
    if (setup.DoModal() == IDOK)
        m_pageFormats = setup.m_pageFormats;
}
