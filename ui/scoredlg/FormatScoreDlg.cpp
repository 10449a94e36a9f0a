/*
 * Edits the formatting choices of a score, holding lengths as decimals in the shown unit while
 * callers pass and receive whole score units. The opener picks the unit with SetMetric, gives the
 * lengths with SetLengthUnits, runs the dialog and reads GetLengthUnits. Inside, check boxes
 * enable their groups, each change in a length field is tested and undone to the last good text if
 * need be, and the bar count is range-checked only on OK.
 */
#include "ui/scoredlg/FormatScoreDlg.h"

#include "platform/core/StringTable.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"

#include <cmath>
#include <limits>

namespace {

constexpr UINT kInchesText = 52000;
constexpr UINT kCentimetresText = 52001;

// A length field: three decimals shown, any number read back.
void DDX_Length(CDataExchange* pDX, int nIDC, double& value)
{
    if (pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, nIDC, value);
        return;
    }
    CString text;
    text.Format("%.3f", value);
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, text);
}

// A sign, digits and at most one decimal point: what a length may look like while it is typed.
bool IsLengthBeingTyped(const CString& text)
{
    int points = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        // A second point fails this count and then the digit test below, so "1.2.3" is refused.
        if (c == '.' && ++points == 1)
            continue;
        if (c == '-' && i == 0)
            continue;
        if (c < '0' || c > '9')
            return false;
    }
    // Empty text, "-" and "." pass too, since each can still grow into a number.
    return true;
}

} // namespace

IMPLEMENT_DYNAMIC(CFormatScoreDlg, CDialog)

BEGIN_MESSAGE_MAP(CFormatScoreDlg, CDialog)
    ON_BN_CLICKED(kSetBarsPerLine, OnCheckClicked)
    ON_BN_CLICKED(kSetIndent, OnCheckClicked)
    ON_BN_CLICKED(kSetSpacing, OnCheckClicked)
    ON_BN_CLICKED(kScale, OnCheckClicked)
    ON_BN_CLICKED(kFindOptimal, OnFindOptimal)
    ON_CONTROL_RANGE(EN_CHANGE, kIndent, kIndent, OnLengthChange)
    ON_CONTROL_RANGE(EN_CHANGE, kSpaceAbove, kLineSpacing, OnLengthChange)
END_MESSAGE_MAP()

CFormatScoreDlg::CFormatScoreDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

double CFormatScoreDlg::ToShown(int units, bool metric)
{
    const double unit = metric ? kUnitsPerCm : kUnitsPerInch;
    // Adding 0.5 before floor rounds halves up: 1000 units in centimetres are 0.2777..., become
    // 278.27..., floor to 278 and show as 0.278.
    return std::floor(units / unit * 1000.0 + 0.5) / 1000.0;
}

int CFormatScoreDlg::ToUnits(double shown, bool metric)
{
    const double units = std::round(shown * (metric ? kUnitsPerCm : kUnitsPerInch));
    // Tested before the comparisons because NaN passes neither of them and would reach the cast;
    // infinity also gives 0 rather than a limit. The limits follow because casting a double
    // outside the int range is undefined.
    if (!std::isfinite(units))
        return 0;
    if (units >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (units <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(units);
}

int CFormatScoreDlg::OptimalPercent(int largestContentWidth, int largestContentHeight)
{
    if (largestContentWidth <= 0 || largestContentHeight <= 0)
        return 100;
    // Integer division drops the fraction. Width 45600 allows 150 and height 72000 allows 127, so
    // 127 is returned; the result is not held to kMinScale or kMaxScale here.
    const int byWidth = 6840000 / largestContentWidth;
    const int byHeight = 9144000 / largestContentHeight;
    return byWidth < byHeight ? byWidth : byHeight;
}

void CFormatScoreDlg::SetMetric(bool metric)
{
    // Lengths already held are not converted: 1.0 set as a centimetre (3600 units) would read back
    // as an inch (9144). Call this before SetLengthUnits, and before the dialog opens, as
    // OnInitDialog copies m_unitText into the labels.
    m_metric = metric;
    m_unitText = LoadStringText(metric ? kCentimetresText : kInchesText);
}

void CFormatScoreDlg::SetLengthUnits(const Lengths& units)
{
    m_indent = ToShown(units.indent, m_metric);
    m_spaceAbove = ToShown(units.spaceAbove, m_metric);
    m_spaceBelow = ToShown(units.spaceBelow, m_metric);
    m_lineSpacing = ToShown(units.lineSpacing, m_metric);
}

CFormatScoreDlg::Lengths CFormatScoreDlg::GetLengthUnits() const
{
    return {ToUnits(m_indent, m_metric), ToUnits(m_spaceAbove, m_metric), ToUnits(m_spaceBelow, m_metric),
            ToUnits(m_lineSpacing, m_metric)};
}

void CFormatScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kSetBarsPerLine, m_setBarsPerLine);
    DDX_Text(pDX, kBarsPerLine, m_barsPerLine);
    // Only a count that is used is checked: 0 bars a line would leave the lines without bars.
    if (pDX->m_bSaveAndValidate && m_checkRanges && m_setBarsPerLine)
        DDV_MinMaxInt(pDX, m_barsPerLine, kMinBarsPerLine, kMaxBarsPerLine);
    DDX_Check(pDX, kSetIndent, m_setIndent);
    DDX_Length(pDX, kIndent, m_indent);
    DDX_Check(pDX, kSetSpacing, m_setSpacing);
    DDX_Length(pDX, kSpaceAbove, m_spaceAbove);
    DDX_Length(pDX, kSpaceBelow, m_spaceBelow);
    DDX_Length(pDX, kLineSpacing, m_lineSpacing);
    DDX_Check(pDX, kScale, m_scale);
    DDX_Text(pDX, kScalePercent, m_scalePercent);
    DDX_Check(pDX, kRespace, m_respace);
}

BOOL CFormatScoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int id : kUnitLabels)
        SetDlgItemText(id, m_unitText);
    SendDlgItemMessage(kBarsPerLineSpin, UDM_SETRANGE32, kMinBarsPerLine, kMaxBarsPerLine);
    SendDlgItemMessage(kScaleSpin, UDM_SETRANGE32, kMinScale, kMaxScale);
    // The first exchange has filled the fields, so these are the texts to fall back on before any
    // typing.
    for (int i = 0; i < 4; ++i)
        GetDlgItemText(kLengths[i], m_goodLength[i]);
    EnableGroups();
    return TRUE;
}

void CFormatScoreDlg::EnableGroups()
{
    const auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on ? TRUE : FALSE);
    };
    const bool bars = IsDlgButtonChecked(kSetBarsPerLine) != 0;
    enable(kBarsPerLine, bars);
    enable(kBarsPerLineSpin, bars);
    const bool indent = IsDlgButtonChecked(kSetIndent) != 0;
    enable(kIndentLabel, indent);
    enable(kIndent, indent);
    enable(kUnitLabels[0], indent);
    const bool spacing = IsDlgButtonChecked(kSetSpacing) != 0;
    for (int id : {kSpaceAbove, kSpaceBelow, kLineSpacing, kUnitLabels[1], kUnitLabels[2], kUnitLabels[3]})
        enable(id, spacing);
    for (int id : kSpacingLabels)
        enable(id, spacing);
    const bool scale = IsDlgButtonChecked(kScale) != 0;
    for (int id : {kScalePercent, kScaleSpin, kFindOptimal, kPercentLabel})
        enable(id, scale);
}

void CFormatScoreDlg::OnCheckClicked()
{
    // A failed exchange does not stop the enabling, as EnableGroups reads the buttons and not the
    // members.
    UpdateData(TRUE);
    EnableGroups();
}

void CFormatScoreDlg::OnLengthChange(UINT id)
{
    int field = 0;
    while (field < 4 && kLengths[field] != static_cast<int>(id))
        ++field;
    if (field == 4)
        return;
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    if (IsLengthBeingTyped(text)) {
        m_goodLength[field] = text;
        return;
    }
    // Setting the text sends EN_CHANGE again; the nested call finds the good text acceptable and
    // returns, so this does not loop.
    SetDlgItemText(static_cast<int>(id), m_goodLength[field]);
    MessageBeep(0xFFFFFFFF);
    SendDlgItemMessage(static_cast<int>(id), EM_SETSEL, 0, -1);
}

void CFormatScoreDlg::OnOK()
{
    // CDialog::OnOK runs an exchange, and the flag covers just that one. The exchange in
    // OnCheckClicked stays unchecked, because ticking the bars box while the field still holds 0
    // must not bring up a range message.
    m_checkRanges = true;
    CDialog::OnOK();
    m_checkRanges = false;
}

void CFormatScoreDlg::OnFindOptimal()
{
    // The figure is taken as it stands in m_optimalPercent; nothing is measured here.
    m_scalePercent = m_optimalPercent;
    SetDlgItemInt(kScalePercent, static_cast<UINT>(m_scalePercent));
}
