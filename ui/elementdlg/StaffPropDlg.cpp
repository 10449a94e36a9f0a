/*
 * Runs the staff dialog, where the chosen row of a fixed staff-type table decides which controls
 * are live. On opening, the members fill the controls, and UpdateState then enables them from the
 * check boxes and the list as they stand on screen. The state handlers call UpdateState again,
 * while the exchanged members are refreshed only when OnOK calls UpdateData. The two editors work
 * differently: an accepted result goes straight into m_tabTuning or m_drumMap, before this dialog
 * itself is confirmed.
 */
#include "ui/elementdlg/StaffPropDlg.h"

#include "ui/elementdlg/CustTabDlg.h"
#include "ui/elementdlg/DialogHelpers.h"
#include "ui/elementdlg/DrumSetDlg.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <algorithm>

using namespace elementdlg;

namespace {

// The list is filled with kStaffTypeCount entries and its index is used as the row number, so a
// new or moved row needs the same change in the list texts.
constexpr tagStaffTypeRow kStaffTypes[CStaffPropDlg::kStaffTypeCount] = {
    {IDS_STAFF_TYPE_FIRST, 5, 32768, 0, CStaffPropDlg::kKindMelody},
    {IDS_STAFF_TYPE_GUITAR_TAB, 6, 32767, 0, CStaffPropDlg::kKindTablature},
    {IDS_STAFF_TYPE_BASS5_TAB, 5, 32768, 0, CStaffPropDlg::kKindTablature},
    {IDS_STAFF_TYPE_BASS4_TAB, 4, 32769, 0, CStaffPropDlg::kKindTablature},
    {IDS_STAFF_TYPE_CUSTOM_TAB, -1, 32769, 0, CStaffPropDlg::kKindTablature},
    {IDS_STAFF_TYPE_PERCUSSION_1, 1, 32772, 0, CStaffPropDlg::kKindPercussion},
    {IDS_STAFF_TYPE_PERCUSSION_2, 3, 32770, 2, CStaffPropDlg::kKindPercussion},
    {IDS_STAFF_TYPE_PERCUSSION_3, 3, 32770, 0, CStaffPropDlg::kKindPercussion},
    {IDS_STAFF_TYPE_PERCUSSION_4, 4, 32769, 0, CStaffPropDlg::kKindPercussion},
    {IDS_STAFF_TYPE_PERCUSSION_5, 5, 32768, 0, CStaffPropDlg::kKindPercussion},
};

}  // namespace

IMPLEMENT_DYNAMIC(CStaffPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CStaffPropDlg, CDialog)
    ON_CONTROL(CBN_SELCHANGE, CStaffPropDlg::kApplyTo, OnApplyToChange)
    ON_CONTROL(CBN_SELCHANGE, CStaffPropDlg::kStaffType, OnStaffTypeChange)
    ON_BN_CLICKED(CStaffPropDlg::kApplyStaffType, OnStaffTypeChange)
    ON_BN_CLICKED(CStaffPropDlg::kVisibility, OnStateChange)
    ON_BN_CLICKED(CStaffPropDlg::kSetMeasures, OnStateChange)
    ON_BN_CLICKED(CStaffPropDlg::kHide, OnStateChange)
    ON_BN_CLICKED(CStaffPropDlg::kShow, OnStateChange)
    ON_BN_CLICKED(CStaffPropDlg::kCustomTab, OnCustomTab)
    ON_BN_CLICKED(CStaffPropDlg::kPercussionMap, OnPercussionMap)
END_MESSAGE_MAP()

CStaffPropDlg::CStaffPropDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// An index outside the table is held to its ends: -1 gives row 0 and 12 gives row 9.
const tagStaffTypeRow& CStaffPropDlg::StaffType(int index) { return kStaffTypes[std::clamp(index, 0, kStaffTypeCount - 1)]; }

// All four values are needed to tell rows apart: 5 lines with 32768 and 0 fits rows 0, 2 and 9
// until the kind decides, and rows 6 and 7 differ only in extra (2 or 0). A result of 0 can mean
// either the melody row or no match.
int CStaffPropDlg::FindStaffType(int lines, int spacing, int extra, int kind)
{
    for (int i = 0; i < kStaffTypeCount; ++i) {
        const tagStaffTypeRow& r = kStaffTypes[i];
        if (r.lines == lines && r.spacing == spacing && r.extra == extra && r.kind == kind)
            return i;
    }
    return 0;
}

bool CStaffPropDlg::EditCustomTablature(tagTabTuning& tuning)
{
    CCustTabDlg dlg(this);
    dlg.m_tuning = tuning;
    if (dlg.DoModal() != IDOK)
        return false;
    tuning = dlg.m_tuning;
    return true;
}

bool CStaffPropDlg::EditPercussionMap(CDrumMap& map, int lines)
{
    CDrumSetDlg dlg(this);
    dlg.m_map = map;
    dlg.m_nLines = lines;
    if (dlg.DoModal() != IDOK)
        return false;
    map = dlg.m_map;
    return true;
}

// Reads the list itself, because m_nStaffType lags behind until UpdateData; no selection (-1)
// counts as row 0.
int CStaffPropDlg::ChosenType()
{
    auto* combo = Control<CComboBox>(kStaffType);
    const int index = combo ? combo->GetCurSel() : m_nStaffType;
    return index < 0 ? 0 : index;
}

BOOL CStaffPropDlg::OnInitDialog()
{
    // The lists must be filled before CDialog::OnInitDialog, whose data exchange selects an entry
    // in them by index.
    FillCombo(Control<CComboBox>(kApplyTo), IDS_STAFF_APPLY_FIRST, 4);
    FillCombo(Control<CComboBox>(kStaffType), IDS_STAFF_TYPE_FIRST, kStaffTypeCount);
    if (auto* spin = Control<CSpinButtonCtrl>(kMeasuresSpin))
        spin->SetRange32(1, 20);
    SetDlgItemText(kPartName, m_strPartName);
    CDialog::OnInitDialog();
    // Starting on a tablature type counts as edited, which lets kHide be enabled from the start.
    // UpdateState comes last because it reads the controls just filled.
    m_bTypeEdited = StaffType(m_nStaffType).kind == kKindTablature;
    UpdateState();
    return TRUE;
}

void CStaffPropDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, kApplyTo, m_nApplyTo);
    DDX_Check(pDX, kVisibility, m_bVisibility);
    DDX_Check(pDX, kLineSpacing, m_bApplyLineSpacing);
    DDX_Check(pDX, kSetMeasures, m_bSetMeasures);
    DDX_Radio(pDX, kHide, m_nHideOrShow);
    DDX_Check(pDX, kApplyStaffType, m_bApplyStaffType);
    DDX_Check(pDX, kConvertFingerings, m_bConvertFingerings);
    DDX_CBIndex(pDX, kStaffType, m_nStaffType);
    // The 1 to 20 check runs even when kSetMeasures is off, so the number has to be valid in any
    // case.
    DDX_Text(pDX, kMeasures, m_nMeasuresPerLine);
    DDV_MinMaxInt(pDX, m_nMeasuresPerLine, 1, 20);
}

void CStaffPropDlg::UpdateState()
{
    const bool visibility = IsChecked(this, kVisibility);
    const bool applyType = IsChecked(this, kApplyStaffType);
    const tagStaffTypeRow& chosen = StaffType(ChosenType());
    EnableItem(this, kLineSpacing, m_bLineSpacingAvailable);
    EnableItem(this, kHide, visibility && m_bTypeEdited);
    EnableItem(this, kShow, visibility);
    const bool measures = IsChecked(this, kSetMeasures);
    EnableItem(this, kMeasures, measures);
    EnableItem(this, kMeasuresSpin, measures);
    EnableItem(this, kStaffType, applyType);
    EnableItem(this, kConvertFingerings, applyType && m_bTypeEdited && chosen.kind == kKindTablature);
    EnableItem(this, kPercussionMap, chosen.kind == kKindPercussion);
    EnableItem(this, kCustomTab, applyType && chosen.lines == -1);
    // With kHide disabled, a choice left on it would still be read by OnOK, so it is moved to
    // kShow.
    if (!m_bTypeEdited && visibility)
        CheckRadioButton(kHide, kShow, kShow);
}

void CStaffPropDlg::OnApplyToChange()
{
    m_bApplyToChanged = true;
    if (!m_bTypeEdited)
        CheckRadioButton(kHide, kShow, kShow);
    UpdateState();
}

void CStaffPropDlg::OnStaffTypeChange()
{
    // Once the apply-to range has been changed, picking a type no longer sets m_bTypeEdited; a
    // value already set stays.
    if (!m_bApplyToChanged)
        m_bTypeEdited = true;
    UpdateState();
}

void CStaffPropDlg::OnStateChange() { UpdateState(); }

void CStaffPropDlg::OnCustomTab()
{
    if (StaffType(ChosenType()).kind != kKindTablature)
        return;
    // The hook is virtual and gets a copy, so the tuning is kept whatever an override does before
    // returning false.
    tagTabTuning copy = m_tabTuning;
    if (EditCustomTablature(copy))
        m_tabTuning = copy;
}

void CStaffPropDlg::OnPercussionMap()
{
    const tagStaffTypeRow& chosen = StaffType(ChosenType());
    if (chosen.kind != kKindPercussion)
        return;
    CDrumMap copy = m_drumMap;
    // A row with a non-zero extra passes one line less: row 6 (3 lines, extra 2) opens the editor
    // with 2, row 7 (3 lines, extra 0) with 3.
    if (EditPercussionMap(copy, chosen.extra != 0 ? chosen.lines - 1 : chosen.lines)) {
        m_drumMap = copy;
        m_bDrumMapChanged = 1;
    }
}

void CStaffPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Index 0 of the radio pair is kHide, so the question comes up only when a staff is about to
    // be hidden.
    if (m_bVisibility && m_nHideOrShow == 0 && AppGetBool(kAskBeforeHiding)) {
        // Owned by this dialog, so that it stays modal over it.
        CCheckedMessageBox box(this);
        const int answer = box.ShowIds(AFX_IDS_APP_TITLE, IDS_ASK_REMOVE_STAFF_VISIBILITY, IDS_DO_NOT_DISPLAY_AGAIN, MB_YESNO, 0);
        const int dontAskAgain = box.m_nCheck;
        // The wish not to be asked again is saved before the answer is looked at, so it also holds
        // after No, which leaves the dialog open.
        if (dontAskAgain)
            if (IPropertiesOwner* app = GetApplicationProperties())
                app->SetBool(kAskBeforeHiding, false);
        if (answer == IDNO)
            return;
    }
    EndDialog(IDOK);
}
