/*
 * Runs the small property dialogs of rests, arpeggios, barlines, key and time signatures, trills
 * and tuplets. The opener's values sit in fields; OnInitDialog prepares ranges and lists before
 * the base call transfers the fields into the controls, and static helpers convert between element
 * values and list or slider positions. "Reset Defaults" of the arpeggio and the trill writes its
 * setting at once, so cancelling the dialog does not take it back.
 */
#include "ui/elementdlg/ElementPropDlgs.h"

#include "ui/elementdlg/DialogHelpers.h"

#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

using namespace elementdlg;

// ---- multi-measure rest ----

IMPLEMENT_DYNAMIC(CPalCustomRestDlg, CDialog)

CPalCustomRestDlg::CPalCustomRestDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// The arrows step from 1 to 127, while a typed count may go up to 65535, as DoDataExchange checks.
BOOL CPalCustomRestDlg::OnInitDialog()
{
    if (auto* spin = Control<CSpinButtonCtrl>(kSpin))
        spin->SetRange32(1, 127);
    return CDialog::OnInitDialog();
}

void CPalCustomRestDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, kValue, m_nValue);
    // Must directly follow the exchange of the same field, since a failed check sends the user
    // back to the control exchanged last.
    DDV_MinMaxInt(pDX, m_nValue, 0, 0xFFFF);
}

// ---- arpeggio ----

IMPLEMENT_DYNAMIC(CArpeggioPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CArpeggioPropDlg, CDialog)
    ON_BN_CLICKED(CArpeggioPropDlg::kBackToDefault, OnBackToDefault)
    ON_BN_CLICKED(CArpeggioPropDlg::kResetDefaults, OnResetDefaults)
END_MESSAGE_MAP()

CArpeggioPropDlg::CArpeggioPropDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// Slider steps are 32 apart. 64 and lengths that fit no step land in the middle, so 80 becomes
// position 2 and comes back from LengthOfPosition as 64.
int CArpeggioPropDlg::PositionOfLength(int length)
{
    switch (length) {
    case 0: return 0;
    case 32: return 1;
    case 96: return 3;
    case 128: return 4;
    default: return 2;
    }
}

// Position 3 gives 96; positions outside 0 to 4 are held at the ends.
int CArpeggioPropDlg::LengthOfPosition(int position) { return 32 * std::clamp(position, 0, 4); }

BOOL CArpeggioPropDlg::OnInitDialog()
{
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        slider->SetRange(0, 4, TRUE);
    return CDialog::OnInitDialog();
}

void CArpeggioPropDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Slider(pDX, kSlider, m_nPosition);
    DDX_Check(pDX, kApplyToAll, m_bApplyToAll);
    DDX_Check(pDX, kKeepForFuture, m_bKeepForFuture);
}

// Reading first keeps the two ticks, which the write back would otherwise replace with older field
// values.
void CArpeggioPropDlg::OnBackToDefault()
{
    UpdateData(TRUE);
    m_nPosition = PositionOfLength(GetSetting(kDefaultSetting));
    UpdateData(FALSE);
}

// The slider stays where it is; a following "Back to default" picks up the new setting.
void CArpeggioPropDlg::OnResetDefaults() { SetSetting(kDefaultSetting, kFactoryLength); }

// ---- barline ----

IMPLEMENT_DYNAMIC(CBarlinePropertiesDlg, CDialog)

CBarlinePropertiesDlg::CBarlinePropertiesDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// The list starts at two repeats: 2 gives entry 0 and 8 gives entry 6. Counts beyond are held at
// the ends, so 12 also gives 6.
int CBarlinePropertiesDlg::IndexOfRepeatCount(int count) { return std::clamp(count - 2, 0, 6); }

BOOL CBarlinePropertiesDlg::OnInitDialog()
{
    // The lists need their entries before the base call, which selects by index.
    FillCombo(Control<CComboBox>(kPlayback), IDS_BARLINE_PLAYBACK_FIRST, 2);
    FillCombo(Control<CComboBox>(kLayout), IDS_BARLINE_LAYOUT_FIRST, 3);
    FillCombo(Control<CComboBox>(kRepeat), IDS_BARLINE_REPEAT_FIRST, 7);
    CDialog::OnInitDialog();
    EnableItem(this, kSplit, m_bSplitAllowed);
    EnableItem(this, kRepeat, m_bRepeatAllowed);
    EnableItem(this, kRepeatLabel, m_bRepeatAllowed);
    EnableItem(this, kPlayback, m_bPlaybackAllowed);
    EnableItem(this, kPlaybackLabel, m_bPlaybackAllowed);
    return TRUE;
}

void CBarlinePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, kPlayback, m_nPlayback);
    DDX_CBIndex(pDX, kLayout, m_nLayout);
    DDX_Check(pDX, kInvisible, m_bInvisible);
    DDX_CBIndex(pDX, kRepeat, m_nRepeatIndex);
    DDX_Check(pDX, kSplit, m_bSplit);
}

// ---- key signature ----

IMPLEMENT_DYNAMIC(CKeySignaturePropertiesDlg, CDialog)

CKeySignaturePropertiesDlg::CKeySignaturePropertiesDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// The 15 entries run from seven flats through no accidentals at 7 to seven sharps: three flats
// give 4, two sharps give 9. Larger counts stop at the ends.
int CKeySignaturePropertiesDlg::IndexOfKey(int count, int kind)
{
    const int index = kind == kFlats ? 7 - count : 7 + count;
    return std::clamp(index, 0, 14);
}

// Undoes IndexOfKey. Entry 7 comes back as zero sharps, even if it was made from zero flats.
void CKeySignaturePropertiesDlg::KeyOfIndex(int index, int& count, int& kind)
{
    kind = index < 7 ? kFlats : kSharps;
    count = std::abs(index - 7);
}

BOOL CKeySignaturePropertiesDlg::OnInitDialog()
{
    FillCombo(Control<CComboBox>(kType), IDS_KEY_FIRST, 15);
    return CDialog::OnInitDialog();
}

void CKeySignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, kType, m_nIndex);
    DDX_Check(pDX, kHideCourtesy, m_bHideCourtesy);
}

// ---- time signature ----

namespace {

// The number at the start of a text as atoi reads it (blanks, a sign, digits), held to 2^40 so
// that no typed length overflows.
long long LeadingNumber(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    // The comparison sees the sign and the increment then steps past it, for plus as well as
    // minus.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    // Capping at each digit keeps the next multiplication by ten well inside 64 bits. Text without
    // digits gives 0.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + (*p - '0'), 1LL << 40);
    return negative ? -value : value;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTimeSignaturePropertiesDlg, CDialog)

CTimeSignaturePropertiesDlg::CTimeSignaturePropertiesDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// Denominator 0 marks the symbol signatures: numerator 2 is "C|" and other numerators are "C".
CString CTimeSignaturePropertiesDlg::TextOf(int numerator, int denominator)
{
    if (denominator == 0)
        return numerator == 2 ? CString("C|") : CString("C");
    CString text;
    text.Format("%i/%i", numerator, denominator);
    return text;
}

// Writes the two numbers only on success, so a rejected text leaves the caller's values alone.
// "6/8" gives 6 and 8, a lone "4" gives 4 and 4, and "C" gives 4 and 0, the form TextOf turns back
// into "C".
bool CTimeSignaturePropertiesDlg::ParseText(const CString& typed, int& numerator, int& denominator)
{
    CString text = typed;
    text.Trim();
    if (text == "c" || text == "C") {
        numerator = 4;
        denominator = 0;
        return true;
    }
    if (text == "c|" || text == "C|") {
        numerator = 2;
        denominator = 0;
        return true;
    }
    const std::string s = text.GetString();
    const int slash = text.Find('/');
    const long long n = LeadingNumber(s.c_str());
    // Without a slash the whole text is read as the denominator, as typed numbers go.
    const long long d = LeadingNumber(slash < 0 ? s.c_str() : s.c_str() + slash + 1);
    // Signs are dropped, so "-3/4" reads as 3/4.
    const long long absN = n < 0 ? -n : n;
    const long long absD = d < 0 ? -d : d;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4, so 6 is
    // refused.
    const bool powerOfTwo = absD >= 1 && absD <= 128 && (absD & (absD - 1)) == 0;
    // Larger numerators would overflow the bar times of the score.
    if (absN < 1 || absN > kMaxNumerator || slash == 0 || !powerOfTwo)
        return false;
    numerator = static_cast<int>(absN);
    denominator = static_cast<int>(absD);
    return true;
}

BOOL CTimeSignaturePropertiesDlg::OnInitDialog()
{
    // Added in this order; the list sorts them.
    auto* combo = Control<CComboBox>(kType);
    FillCombo(combo, IDS_TIME_FIRST, 13);
    // Has to be built before the base call, which transfers m_strText and not the two numbers.
    m_strText = TextOf(m_nNumerator, m_nDenominator);
    CDialog::OnInitDialog();
    // Selecting by text matches the beginning of an entry, so "C" could bring up "C|". Setting the
    // text again shows the exact signature, including one that is not in the list.
    if (combo)
        combo->SetWindowText(m_strText);
    return TRUE;
}

void CTimeSignaturePropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBString(pDX, kType, m_strText);
    DDX_Check(pDX, kHideCourtesy, m_bHideCourtesy);
}

void CTimeSignaturePropertiesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    m_strText.Trim();
    // When the text cannot be read, the numbers keep their earlier values and the dialog still
    // closes with OK.
    ParseText(m_strText, m_nNumerator, m_nDenominator);
    EndDialog(IDOK);
}

// ---- trill ----

IMPLEMENT_DYNAMIC(CTrillPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CTrillPropDlg, CDialog)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CTrillPropDlg::kBackToDefault, OnBackToDefault)
    ON_BN_CLICKED(CTrillPropDlg::kResetDefaults, OnResetDefaults)
END_MESSAGE_MAP()

CTrillPropDlg::CTrillPropDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// The first two counts are plain multiples of the level. The other three divide it, round up and
// double, so they stay even and reach at least 2: level 6 gives 24, 12, 6, 4 and 2.
void CTrillPropDlg::Subnotes(int level, int out[5])
{
    auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    out[0] = 4 * level;
    out[1] = 2 * level;
    out[2] = 2 * ceilDiv(level, 2);
    out[3] = 2 * ceilDiv(level, 4);
    out[4] = 2 * ceilDiv(level, 8);
}

BOOL CTrillPropDlg::OnInitDialog()
{
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        slider->SetRange(1, 32, TRUE);
    CDialog::OnInitDialog();
    ShowExamples();
    return TRUE;
}

// Slider and number share m_nLevel. On reading, the number comes second and overwrites the
// slider's value, which is why OnOK asks the slider again.
void CTrillPropDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Slider(pDX, kSlider, m_nLevel);
    DDX_Text(pDX, kLevelText, m_nLevel);
    DDX_Check(pDX, kApplyToAll, m_bApplyToAll);
    DDX_Check(pDX, kKeepForFuture, m_bKeepForFuture);
}

// Relies on the five example controls having consecutive ids.
void CTrillPropDlg::ShowExamples()
{
    int counts[5];
    Subnotes(m_nLevel, counts);
    for (int i = 0; i < 5; ++i)
        SetDlgItemInt(kFirstExample + i, static_cast<UINT>(counts[i]));
    SetDlgItemInt(kLevelText, static_cast<UINT>(m_nLevel));
}

// Takes the position straight from the slider, because UpdateData would read the number still
// showing the old level.
void CTrillPropDlg::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        m_nLevel = slider->GetPos();
    ShowExamples();
}

void CTrillPropDlg::OnBackToDefault()
{
    // The ticks are fetched by hand so that the write back below keeps them.
    m_bApplyToAll = IsChecked(this, kApplyToAll) ? 1 : 0;
    m_bKeepForFuture = IsChecked(this, kKeepForFuture) ? 1 : 0;
    // The level is in the low six bits; the clamp turns a stored 0 into 1 and 63 into 32.
    m_nLevel = std::clamp(GetSetting(kDefaultSetting) & 0x3F, 1, 32);
    UpdateData(FALSE);
    ShowExamples();
}

void CTrillPropDlg::OnResetDefaults() { SetSetting(kDefaultSetting, kFactoryLevel); }

void CTrillPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (auto* slider = Control<CSliderCtrl>(kSlider))
        m_nLevel = slider->GetPos();
    if (m_bKeepForFuture)
        SetSetting(kDefaultSetting, m_nLevel & 0x3F);
    EndDialog(IDOK);
}

// ---- tuplet ----

IMPLEMENT_DYNAMIC(CTupletPropertiesDlg, CDialog)

CTupletPropertiesDlg::CTupletPropertiesDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// Uses the clamped numbers, so typing 0 and 2 shows "1:2". With the value hidden, 3 and 2 show
// just "3".
CString CTupletPropertiesDlg::LabelOf(int division, int value, bool hideValue)
{
    division = Stored(division);
    value = Stored(value);
    CString label;
    if (hideValue)
        label.Format("%i", division);
    else
        label.Format("%i:%i", division, value);
    return label;
}

int CTupletPropertiesDlg::Stored(int typed) { return std::clamp(typed, 1, kMaxNumber); }

BOOL CTupletPropertiesDlg::OnInitDialog()
{
    FillCombo(Control<CComboBox>(kTextScope), IDS_TUPLET_SCOPE_FIRST, 2);
    // Shares its first text with the other scope list but has a second one of its own, so it is
    // filled by hand.
    if (auto* symbol = Control<CComboBox>(kSymbolScope)) {
        symbol->ResetContent();
        symbol->AddString(LoadStringText(IDS_TUPLET_SCOPE_FIRST));
        symbol->AddString(LoadStringText(IDS_TUPLET_SYMBOL_SCOPE_SUBSEQUENT));
    }
    // Limits the arrows; typed numbers are not held to 100 by this.
    for (int spin : {kDivisionSpin, kValueSpin})
        if (auto* s = Control<CSpinButtonCtrl>(spin))
            s->SetRange32(1, 100);
    return CDialog::OnInitDialog();
}

// The two numbers arrive as typed, without a range check; Stored is what brings them into 1 to
// kMaxNumber.
void CTupletPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, kDivision, m_nDivision);
    DDX_Text(pDX, kValue, m_nValue);
    DDX_Check(pDX, kHideValue, m_bHideValue);
    DDX_Check(pDX, kHideSymbol, m_bHideSymbol);
    DDX_CBIndex(pDX, kTextScope, m_nTextScope);
    DDX_CBIndex(pDX, kSymbolScope, m_nSymbolScope);
}
