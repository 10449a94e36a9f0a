/*
 * Drives one two-row slider dialog for several kinds of score element, together with the functions
 * that set it up and save its defaults. A Setup function fills the public fields before the dialog
 * opens, OnInitDialog turns them into ranges, texts and visible controls, and the handlers pass
 * values between fields and controls through UpdateData. Nothing here writes a setting while the
 * dialog is open: "Reset Defaults" just raises m_bResetRequested, and the matching Store function
 * acts on it and on the remember check afterwards. Where Store takes a kind, it must be the one
 * given to Setup.
 */
#include "ui/elementdlg/DynaChunkPropDlg.h"

#include "ui/elementdlg/DialogHelpers.h"

#include "app/settings/PropertyIds.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <cstdlib>

using namespace elementdlg;

IMPLEMENT_DYNAMIC(CDynaChunkPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CDynaChunkPropDlg, CDialog)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CDynaChunkPropDlg::kNone, OnNone)
    ON_BN_CLICKED(CDynaChunkPropDlg::kBackToDefault, OnBackToDefault)
    ON_BN_CLICKED(CDynaChunkPropDlg::kResetDefaults, OnResetDefaults)
END_MESSAGE_MAP()

CDynaChunkPropDlg::CDynaChunkPropDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd), m_strNoneText(LoadStringText(IDS_DYNA_NONE)) {}

// The base call transfers the fields once while the sliders still lack their range. That leaves
// the fields untouched, so the transfer after the ranges are set can place the values properly.
BOOL CDynaChunkPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    SetDlgItemText(kApplyToAll, m_strApplyToAllText);
    SetDlgItemText(kRow1Label, m_strRow1Label);
    SetDlgItemText(kRow2Label, m_strRow2Label);
    // The range must be in place before the values go in, since a slider holds its position inside
    // it: with 10 to 127, a velocity of 5 comes to rest at 10.
    for (int id : {kRow1Slider, kRow2Slider})
        if (auto* slider = Control<CSliderCtrl>(id))
            slider->SetRange(m_nMinimum, m_nMaximum, TRUE);
    m_nRow1Edit = m_nRow1;
    m_nRow2Edit = m_nRow2;
    if (m_bHideNone)
        ShowItem(this, kNone, false);
    else
        SetDlgItemText(kNone, m_strNoneText);
    if (m_bHideRow1)
        for (int id : {kRow1Slider, kRow1Edit, kRow1Label})
            ShowItem(this, id, false);
    if (m_bHideRow2)
        for (int id : {kRow2Slider, kRow2Edit, kRow2Label})
            ShowItem(this, id, false);
    ShowItem(this, kName, m_bShowName);
    ShowItem(this, kNameLabel, m_bShowName);
    ShowItem(this, kApplyToAll, m_bShowApplyToAll);
    ShowItem(this, kKeepForFuture, m_bShowKeepForFuture);
    ShowItem(this, kResetDefaults, m_bShowResetDefaults);
    UpdateData(FALSE);
    // The sliders hold the values as they fit their range; the numbers show the same.
    UpdateData(TRUE);
    m_nRow1Edit = m_nRow1;
    m_nRow2Edit = m_nRow2;
    UpdateData(FALSE);
    // Has to follow the transfer, because it reads the check box and not m_bNone.
    EnableRow2ByNone();
    return TRUE;
}

// Slider and number have separate fields, so reading the dialog does not let one overwrite the
// other. The sliders' fields are the result; the handlers copy them into the number fields, not
// the other way.
void CDynaChunkPropDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, kApplyToAll, m_bApplyToAll);
    DDX_Check(pDX, kKeepForFuture, m_bKeepForFuture);
    DDX_Check(pDX, kNone, m_bNone);
    DDX_Slider(pDX, kRow1Slider, m_nRow1);
    DDX_Slider(pDX, kRow2Slider, m_nRow2);
    DDX_Text(pDX, kRow1Edit, m_nRow1Edit);
    DDX_Text(pDX, kRow2Edit, m_nRow2Edit);
    DDX_Text(pDX, kName, m_strName);
}

// Reads the box directly, so it needs no UpdateData. While None is hidden it does nothing and the
// second slider stays as it was.
void CDynaChunkPropDlg::EnableRow2ByNone()
{
    if (!m_bHideNone)
        EnableItem(this, kRow2Slider, !IsChecked(this, kNone));
}

// Serves both sliders. When a move breaks the coupling, the moved row wins and the other follows:
// in a crescendo of 50 to 105, dragging the first row to 110 lifts the second to 110, and dragging
// the second to 40 pulls the first down to 40. Equal rows are allowed. A message without a control
// counts as a move of the first row.
void CDynaChunkPropDlg::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (!UpdateData(TRUE))
        return;
    const bool movedRow2 = pScrollBar && pScrollBar->GetDlgCtrlID() == kRow2Slider;
    if ((m_bRow1AtMostRow2 && m_nRow2 < m_nRow1) || (m_bRow1AtLeastRow2 && m_nRow1 < m_nRow2)) {
        if (movedRow2)
            m_nRow1 = m_nRow2;
        else
            m_nRow2 = m_nRow1;
    }
    m_nRow1Edit = m_nRow1;
    m_nRow2Edit = m_nRow2;
    UpdateData(FALSE);
}

void CDynaChunkPropDlg::OnNone() { EnableRow2ByNone(); }

// The controls are read first so that ticks and a name entered so far survive the write back
// below.
void CDynaChunkPropDlg::OnBackToDefault()
{
    if (!UpdateData(TRUE))
        return;
    m_nRow1 = m_nRow1Edit = m_nRow1Default;
    m_nRow2 = m_nRow2Edit = m_nRow2Default;
    if (!m_bHideNone)
        m_bNone = m_bNoneDefault ? 1 : 0;
    UpdateData(FALSE);
    EnableRow2ByNone();
}

// Leaves the rows as they are. It replaces the values that "Back to default" uses from now on and
// leaves the flag for the Store functions.
void CDynaChunkPropDlg::OnResetDefaults()
{
    m_bResetRequested = true;
    m_nRow1Default = m_nRow1Reset;
    m_nRow2Default = m_nRow2Reset;
    if (!m_bHideNone)
        m_bNoneDefault = m_bNoneReset;
}

void CDynaChunkPropDlg::OnOK()
{
    // A failed read keeps the dialog open. EndDialog is then called directly, so the controls are
    // not read a second time.
    if (!UpdateData(TRUE))
        return;
    m_strName.Trim();
    UpdateData(FALSE);
    EndDialog(IDOK);
}

// ---- configurations ----

namespace {

constexpr int kHairpinStart = 1025;
constexpr int kHairpinEnd = 1026;
constexpr int kSlurSetting = 1027;
constexpr int kCrescendoStart = 1028;
constexpr int kCrescendoEnd = 1029;
constexpr int kTempoKind9Setting = 1067;
// Shares the slur setting with the percent, which at 10 to 50 stays below this bit: 25 without
// extension is stored as 25 + 128 = 153.
constexpr int kNoExtensionBit = 0x80;

// The two velocity rows of hairpins and crescendo words: crescendo keeps start <= end, decrescendo
// start >= end; a decrescendo's defaults are the same two settings the other way round.
void SetupVelocityRows(CDynaChunkPropDlg& dlg, int kind, int begin, int end, int startSetting, int endSetting)
{
    dlg.m_strRow1Label = LoadStringText(IDS_DYNA_START);
    dlg.m_strRow2Label = LoadStringText(IDS_DYNA_ENDING);
    dlg.m_nMinimum = 10;
    dlg.m_nMaximum = 127;
    // Kinds other than 1 and 2 leave the rows free of each other.
    dlg.m_bRow1AtMostRow2 = kind == 1;
    dlg.m_bRow1AtLeastRow2 = kind == 2;
    dlg.m_nRow1 = begin;
    dlg.m_nRow2 = end;
    const bool down = kind == 2;
    dlg.m_nRow1Default = GetSetting(down ? endSetting : startSetting);
    dlg.m_nRow2Default = GetSetting(down ? startSetting : endSetting);
    dlg.m_nRow1Reset = down ? 105 : 50;
    dlg.m_nRow2Reset = down ? 50 : 105;
}

// The reset comes first, so when both were asked for, the remembered rows are what stays. The
// factory pair 50 and 105 serves both directions, because SetupVelocityRows swaps the two settings
// when it reads them for a decrescendo.
void StoreVelocityDefaults(const CDynaChunkPropDlg& dlg, int startSetting, int endSetting)
{
    if (dlg.m_bResetRequested) {
        SetSetting(startSetting, 50);
        SetSetting(endSetting, 105);
    }
    if (dlg.m_bKeepForFuture) {
        SetSetting(startSetting, dlg.m_nRow1);
        SetSetting(endSetting, dlg.m_nRow2);
    }
}

// Only the second row shows its value.
void SecondRowOnly(CDynaChunkPropDlg& dlg, UINT label, int minimum, int maximum)
{
    // The coupling flags are not touched here; at their initial false the hidden row cannot push
    // the visible one.
    dlg.m_bHideRow1 = true;
    dlg.m_strRow2Label = LoadStringText(label);
    dlg.m_nMinimum = minimum;
    dlg.m_nMaximum = maximum;
}

// One tempo change kind with its two settings, factory percents and slider range. The factory
// values must lie within minimum and maximum, and rising decides which way the rows are coupled.
struct AccelerandoKind {
    int kind;
    UINT caption;
    int startSetting, endSetting;
    int factoryStart, factoryEnd;
    int minimum, maximum;
    bool rising;
};
constexpr AccelerandoKind kAccelerandoKinds[] = {
    {3, IDS_DYNA_ACCELERANDO_CAPTION, 1047, 1048, 100, 150, 100, 400, true},
    {4, IDS_DYNA_DESCELERANDO_CAPTION, 1049, 1050, 100, 35, 15, 100, false},
    {9, IDS_DYNA_RITENUTO_CAPTION, 1051, 1052, 100, 50, 15, 100, false},
};

// Null for a kind outside the table; both callers have to handle it.
const AccelerandoKind* FindAccelerando(int kind)
{
    for (const AccelerandoKind& k : kAccelerandoKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The setting holding a tempo word kind's default tempo; 0 for kinds without one.
int TempoSetting(int kind)
{
    // Kinds 1 to 8 lie in a row after the base number, while 9 has a number of its own. Callers
    // test for 0 before they use the result as a setting.
    if (kind >= 1 && kind <= 8)
        return PROP_TEMPO_BPM_BASE + kind;
    return kind == 9 ? kTempoKind9Setting : 0;
}

}  // namespace

void SetupHairpinDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end)
{
    dlg.m_strCaption = LoadStringText(IDS_DYNA_HAIRPIN_CAPTION);
    dlg.m_strApplyToAllText = LoadStringText(IDS_DYNA_ALL_HAIRPINS);
    SetupVelocityRows(dlg, kind, begin, end, kHairpinStart, kHairpinEnd);
}

void StoreHairpinDefaults(const CDynaChunkPropDlg& dlg) { StoreVelocityDefaults(dlg, kHairpinStart, kHairpinEnd); }

void SetupCrescendoDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end, const CString& name)
{
    const bool down = kind == 2;
    dlg.m_strCaption = LoadStringText(down ? IDS_DYNA_DECRESCENDO_CAPTION : IDS_DYNA_CRESCENDO_CAPTION);
    dlg.m_strApplyToAllText = LoadStringText(down ? IDS_DYNA_ALL_DECRESCENDOS : IDS_DYNA_ALL_CRESCENDOS);
    SetupVelocityRows(dlg, kind, begin, end, kCrescendoStart, kCrescendoEnd);
    dlg.m_bShowName = true;
    dlg.m_strName = name;
}

void StoreCrescendoDefaults(const CDynaChunkPropDlg& dlg) { StoreVelocityDefaults(dlg, kCrescendoStart, kCrescendoEnd); }

void SetupAccelerandoDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end, const CString& name)
{
    const AccelerandoKind* k = FindAccelerando(kind);
    // An unknown kind borrows the accelerando row so that the dialog still gets a caption and a
    // range. StoreAccelerandoDefaults writes nothing for such a kind.
    const AccelerandoKind& row = k ? *k : kAccelerandoKinds[0];
    dlg.m_strCaption = LoadStringText(row.caption);
    dlg.m_strApplyToAllText = LoadStringText(IDS_DYNA_ALL_TEMPO_RANGES);
    dlg.m_strRow1Label = LoadStringText(IDS_DYNA_START_PERCENT);
    dlg.m_strRow2Label = LoadStringText(IDS_DYNA_ENDING_PERCENT);
    dlg.m_nMinimum = row.minimum;
    dlg.m_nMaximum = row.maximum;
    dlg.m_bRow1AtMostRow2 = row.rising;
    dlg.m_bRow1AtLeastRow2 = !row.rising;
    dlg.m_nRow1 = begin;
    dlg.m_nRow2 = end;
    dlg.m_nRow1Default = GetSetting(row.startSetting);
    dlg.m_nRow2Default = GetSetting(row.endSetting);
    dlg.m_nRow1Reset = row.factoryStart;
    dlg.m_nRow2Reset = row.factoryEnd;
    dlg.m_bShowName = true;
    dlg.m_strName = name;
}

// As with the velocities, remember is written after reset and so wins. A reset of kind 4 alone
// stores 100 and 35.
void StoreAccelerandoDefaults(const CDynaChunkPropDlg& dlg, int kind)
{
    const AccelerandoKind* k = FindAccelerando(kind);
    if (!k)
        return;
    if (dlg.m_bResetRequested) {
        SetSetting(k->startSetting, k->factoryStart);
        SetSetting(k->endSetting, k->factoryEnd);
    }
    if (dlg.m_bKeepForFuture) {
        SetSetting(k->startSetting, dlg.m_nRow1);
        SetSetting(k->endSetting, dlg.m_nRow2);
    }
}

void SetupSlurDialog(CDynaChunkPropDlg& dlg, int percent, bool noExtension)
{
    dlg.m_strCaption = LoadStringText(IDS_DYNA_SLUR_CAPTION);
    dlg.m_strApplyToAllText = LoadStringText(IDS_DYNA_ALL_SLURS);
    dlg.m_bApplyToAll = 1;
    SecondRowOnly(dlg, IDS_DYNA_EXTEND_DURATION, 10, 50);
    // None starts out hidden and has to be turned on for slurs, where it stands for "no
    // extension".
    dlg.m_bHideNone = false;
    dlg.m_nRow2 = percent;
    dlg.m_bNone = noExtension ? 1 : 0;
    // Takes the packed setting apart: 153 gives 25 percent with None ticked.
    const int stored = GetSetting(kSlurSetting);
    dlg.m_nRow2Default = stored & ~kNoExtensionBit;
    dlg.m_bNoneDefault = (stored & kNoExtensionBit) != 0;
    dlg.m_nRow2Reset = 25;
    dlg.m_bNoneReset = false;
}

int SlurExtension(const CDynaChunkPropDlg& dlg) { return std::abs(dlg.m_nRow2); }

// The percent is kept even with None ticked, so 30 percent without extension becomes 30 | 128 =
// 158 and both parts can be read back later.
void StoreSlurDefaults(const CDynaChunkPropDlg& dlg)
{
    if (dlg.m_bResetRequested)
        SetSetting(kSlurSetting, 25);
    if (dlg.m_bKeepForFuture)
        SetSetting(kSlurSetting, SlurExtension(dlg) | (dlg.m_bNone ? kNoExtensionBit : 0));
}

// A kind outside 0 to 15 gives 85, the same fallback SetupDynamicSymbolDialog uses for its
// default.
int DynamicFactoryVolume(int kind)
{
    static const int volumes[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    return kind >= 0 && kind < 16 ? volumes[kind] : 85;
}

void SetupDynamicSymbolDialog(CDynaChunkPropDlg& dlg, int kind, int volume, const CString& name)
{
    dlg.m_strCaption = LoadStringText(IDS_DYNA_DYNAMIC_CAPTION);
    dlg.m_strApplyToAllText = LoadStringText(IDS_DYNA_ALL_DYNAMICS);
    dlg.m_bApplyToAll = 1;
    SecondRowOnly(dlg, IDS_DYNA_VOLUME, 10, 127);
    dlg.m_nRow2 = volume;
    dlg.m_nRow2Default = kind >= 0 && kind < 16 ? GetSetting(PROP_DYNAMICS_VELOCITY_FIRST + kind) : 85;
    dlg.m_nRow2Reset = DynamicFactoryVolume(kind);
    dlg.m_bShowName = true;
    dlg.m_strName = name;
}

// One write serves both requests, because m_nRow2Default holds the right value by then: the second
// row after remember, or the factory volume that OnResetDefaults put there. For kind 7 with the
// row at 90, remember stores 90 and a reset alone stores 85. Remember wins over reset.
void StoreDynamicSymbolDefaults(CDynaChunkPropDlg& dlg, int kind)
{
    if (dlg.m_bKeepForFuture)
        dlg.m_nRow2Default = dlg.m_nRow2;
    if ((dlg.m_bKeepForFuture || dlg.m_bResetRequested) && kind >= 0 && kind < 16)
        SetSetting(PROP_DYNAMICS_VELOCITY_FIRST + kind, dlg.m_nRow2Default);
}

void SetupTempoSymbolDialog(CDynaChunkPropDlg& dlg, int kind, int tempo, int quarterTempo, const CString& name)
{
    dlg.m_strCaption = LoadStringText(IDS_DYNA_TEMPO_CAPTION);
    dlg.m_strApplyToAllText = LoadStringText(IDS_DYNA_ALL_TEMPO_MARKS);
    dlg.m_bApplyToAll = 1;
    SecondRowOnly(dlg, IDS_DYNA_TEMPO, 20, 400);
    dlg.m_bHideNone = false;
    dlg.m_strNoneText = LoadStringText(IDS_DYNA_BACK_TO_DEFAULT);
    // Tempo 0 means the word has none of its own. The row then shows the score's tempo and None is
    // ticked.
    dlg.m_nRow2 = tempo != 0 ? tempo : quarterTempo;
    dlg.m_bNone = tempo == 0 ? 1 : 0;
    const int setting = TempoSetting(kind);
    // A stored 0 likewise means None: with a score tempo of 96 the default becomes 96 with None
    // ticked. Kinds without a setting start from 120.
    const int stored = setting ? GetSetting(setting) : 120;
    dlg.m_nRow2Default = stored != 0 ? stored : quarterTempo;
    dlg.m_bNoneDefault = stored == 0;
    // Kind 9 resets to None, the others to a fixed tempo: kind 1 to 30, kind 4 to 120, kind 8 to
    // 240, and kinds without a setting to 120.
    if (kind == 9) {
        dlg.m_nRow2Reset = quarterTempo;
        dlg.m_bNoneReset = true;
    } else {
        dlg.m_nRow2Reset = kind >= 1 && kind <= 8 ? 30 * kind : 120;
        dlg.m_bNoneReset = false;
    }
    dlg.m_bShowName = true;
    dlg.m_strName = name;
}

int TempoSymbolResult(const CDynaChunkPropDlg& dlg) { return dlg.m_bNone ? 0 : dlg.m_nRow2; }

// Remember takes precedence. After a reset alone, OnResetDefaults has already moved the factory
// values into the default fields, so kind 4 stores 120 and kind 9 stores 0.
void StoreTempoSymbolDefaults(const CDynaChunkPropDlg& dlg, int kind)
{
    const int setting = TempoSetting(kind);
    if (!setting)
        return;
    if (dlg.m_bKeepForFuture)
        SetSetting(setting, TempoSymbolResult(dlg));
    else if (dlg.m_bResetRequested)
        SetSetting(setting, dlg.m_bNoneDefault ? 0 : dlg.m_nRow2Default);
}
