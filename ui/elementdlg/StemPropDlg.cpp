/*
 * Runs the dialog for a stem or note, whose articulations share one set of controls behind a tab
 * control. Each articulation arrives as a byte in m_nBytes, is unpacked into an entry of m_tabs,
 * and is packed into m_nResult on OK. Only the tab numbered m_nShownTab is on screen, and its
 * edits live in the controls until StoreShownTab copies them back, so that call has to come before
 * another tab is shown or the results are built. The plain lists and check boxes go through
 * DoDataExchange instead.
 */
#include "ui/elementdlg/StemPropDlg.h"

#include "ui/elementdlg/DialogHelpers.h"

#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <cstdlib>

using namespace elementdlg;

namespace {

// One row per articulation kind, found by using the kind as the index, so the row order must match
// the kind numbers. The limits are shown values, while factory is a stored byte without the
// offset: tenuto's 30 with offset 100 is shown as 130.
struct KindRow {
    UINT tabText, description, dontUse, applyToAll;
    int minimum, maximum, offset, setting, factory;
};
// Staccato, tenuto, fermata, accents.
constexpr KindRow kKinds[ART_KIND_COUNT] = {
    {IDS_ART_STACCATO, IDS_ART_STACCATO_TEXT, IDS_ART_STACCATO_OFF, IDS_ART_STACCATO_ALL, 25, 90, 0, 1068, 50},
    {IDS_ART_TENUTO, IDS_ART_TENUTO_TEXT, IDS_ART_TENUTO_OFF, IDS_ART_TENUTO_ALL, 105, 150, 100, 1064, 30},
    {IDS_ART_FERMATA, IDS_ART_FERMATA_TEXT, IDS_ART_FERMATA_OFF, IDS_ART_FERMATA_ALL, 25, 90, 0, 1066, 50},
    {IDS_ART_ACCENTS, IDS_ART_ACCENTS_TEXT, IDS_ART_ACCENTS_OFF, IDS_ART_ACCENTS_ALL, 110, 200, 100, 1065, 25},
};
constexpr int kDontUseBit = 0x80;

const KindRow& RowOf(int kind) { return kKinds[std::clamp(kind, 0, ART_KIND_COUNT - 1)]; }

}  // namespace

IMPLEMENT_DYNAMIC(CStemPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CStemPropDlg, CDialog)
    ON_NOTIFY(TCN_SELCHANGE, CStemPropDlg::kTabs, OnTabChange)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CStemPropDlg::kDontUse, OnDontUse)
    ON_BN_CLICKED(CStemPropDlg::kBackToDefault, OnBackToDefault)
    ON_BN_CLICKED(CStemPropDlg::kResetDefaults, OnResetDefaults)
END_MESSAGE_MAP()

CStemPropDlg::CStemPropDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

// Must run before DoModal, since OnInitDialog picks the visible controls from the flags set here.
// A note passed with a duration kind below 3 is dropped, which hides the note head controls.
void CStemPropDlg::SetElements(CDurationChunk* holder, CStemChunk* stem, CNoteChunk* note, int durationKind)
{
    m_pHolder = holder;
    m_pStem = stem;
    m_bHasStem = stem != nullptr;
    m_nDurationKind = durationKind;
    m_pNote = durationKind >= 3 ? note : nullptr;
    m_bHasNote = m_pNote != nullptr;
}

int CStemPropDlg::AccidentalOfIndex(int index)
{
    switch (index) {
    case 1: return 128;
    case 2: return 32;
    case 3: return 8;
    default: return 0;
    }
}

// Reverse of AccidentalOfIndex. An unlisted code is shown as entry 0 and so becomes code 0 after
// OK.
int CStemPropDlg::IndexOfAccidental(int code)
{
    switch (code) {
    case 128: return 1;
    case 32: return 2;
    case 8: return 3;
    default: return 0;
    }
}

// The low seven bits plus the row's offset give the shown value, and the top bit means "don't
// use". For tenuto, byte 158 (128 + 30) becomes value 130 with dontUse set. The value is not held
// to the limits here.
tagArticulationTab CStemPropDlg::TabOfByte(int kind, int storedByte)
{
    const KindRow& row = RowOf(kind);
    tagArticulationTab tab;
    tab.kind = kind;
    tab.minimum = row.minimum;
    tab.maximum = row.maximum;
    tab.value = (storedByte & 0x7F) + row.offset;
    tab.dontUse = (storedByte & kDontUseBit) != 0;
    return tab;
}

// Packs what TabOfByte unpacks: tenuto 130 with dontUse gives 30 | 128 = 158. The largest value
// less its offset is 100, so a value within its limits fits in seven bits.
int CStemPropDlg::ByteOfTab(const tagArticulationTab& tab)
{
    return ((tab.value - RowOf(tab.kind).offset) & 0x7F) | (tab.dontUse ? kDontUseBit : 0);
}

int CStemPropDlg::SettingOf(int kind) { return RowOf(kind).setting; }
int CStemPropDlg::FactoryValueOf(int kind) { return RowOf(kind).factory; }

// Null when the kind has no tab; the pointer is into m_tabs and lasts only until that list is
// rebuilt.
const tagArticulationTab* CStemPropDlg::TabOf(int kind) const
{
    for (const tagArticulationTab& tab : m_tabs)
        if (tab.kind == kind)
            return &tab;
    return nullptr;
}

void CStemPropDlg::AddTab(int kind)
{
    // The list and the tab control grow together, so one index serves both.
    m_tabs.push_back(TabOfByte(kind, m_nBytes[kind]));
    if (auto* tabs = Control<CTabCtrl>(kTabs))
        tabs->InsertItem(tabs->GetItemCount(), LoadStringText(RowOf(kind).tabText));
}

BOOL CStemPropDlg::OnInitDialog()
{
    FillCombo(Control<CComboBox>(kHead), IDS_HEAD_FIRST, 6);
    FillCombo(Control<CComboBox>(kBeam), IDS_BEAM_FIRST, 2);
    FillCombo(Control<CComboBox>(kDuration), IDS_DURATION_FIRST, 9);
    FillCombo(Control<CComboBox>(kDots), IDS_DOTS_FIRST, 7);
    FillCombo(Control<CComboBox>(kUp), IDS_ORNAMENT_ACCIDENTAL_FIRST, 4);
    FillCombo(Control<CComboBox>(kDown), IDS_ORNAMENT_ACCIDENTAL_FIRST, 4);
    CDialog::OnInitDialog();

    if (!m_bHasNote) {
        for (int id : {kHead, kHeadGroup, kAllSimilar, kSelectedNotes})
            ShowItem(this, id, false);
    } else if (m_bNoteSelected) {
        // Set after the base call, whose data exchange would otherwise overwrite the check mark
        // from m_bSelectedNotes.
        if (auto* check = Control<CButton>(kSelectedNotes))
            check->SetCheck(BST_CHECKED);
    } else {
        EnableItem(this, kSelectedNotes, false);
    }

    // Entries left from an earlier run of the same dialog object would shift the indexes against
    // the new tab control.
    m_tabs.clear();
    if (m_bHasStem) {
        const bool beamShown = m_nDurationKind >= 5;
        ShowItem(this, kBeam, beamShown);
        ShowItem(this, kBeamLabel, beamShown);
        EnableItem(this, kBeam, m_bBeamAllowed);
        EnableItem(this, kBeamLabel, m_bBeamAllowed);
        const bool up = m_nOrnament == ORNAMENT_MORDENT || m_nOrnament == ORNAMENT_TURN;
        const bool down = m_nOrnament == ORNAMENT_INVERTED_MORDENT || m_nOrnament == ORNAMENT_TURN;
        ShowItem(this, kOrnamentGroup, up || down);
        if (up || down)
            SetDlgItemText(kOrnamentGroup, LoadStringText(m_nOrnament == ORNAMENT_TURN ? IDS_TURN_ACCIDENTALS : IDS_MORDENT_ACCIDENTAL));
        ShowItem(this, kUp, up);
        ShowItem(this, kUpLabel, up);
        ShowItem(this, kDown, down);
        ShowItem(this, kDownLabel, down);
        // A stem gets these three tabs even for absent articulations, which EnableTabControls then
        // greys out; the fermata tab is added only when present.
        AddTab(ART_STACCATO);
        AddTab(ART_TENUTO);
        AddTab(ART_ACCENT);
    } else {
        for (int id : {kBeam, kBeamLabel, kOrnamentGroup, kUp, kUpLabel, kDown, kDownLabel})
            ShowItem(this, id, false);
    }
    if (m_bPresent[ART_FERMATA])
        AddTab(ART_FERMATA);

    // Opens on the first articulation that is present, or on tab 0 if none is. With only an accent
    // on a stem, that is index 2.
    int first = 0;
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_bPresent[m_tabs[i].kind]) {
            first = static_cast<int>(i);
            break;
        }
    // -1 means that no tab is shown, and the handlers return early on it.
    m_nShownTab = -1;
    if (m_tabs.empty()) {
        for (int id : {kTabs, kDescription, kSlider, kValue, kPercent, kDontUse, kApplyToAll, kKeepForFuture, kBackToDefault, kResetDefaults})
            ShowItem(this, id, false);
    } else {
        if (auto* tabs = Control<CTabCtrl>(kTabs))
            tabs->SetCurSel(first);
        ShowTab(first);
    }
    return TRUE;
}

void CStemPropDlg::DoDataExchange(CDataExchange* pDX)
{
    // The list counts from 0 and the duration kind from 1, so kind 5 selects entry 4. The locals
    // are converted back only when saving.
    int duration = m_nDurationKind - 1;
    int up = IndexOfAccidental(m_nUpAccidental);
    int down = IndexOfAccidental(m_nDownAccidental);
    DDX_CBIndex(pDX, kDuration, duration);
    DDX_CBIndex(pDX, kDots, m_nDots);
    DDX_CBIndex(pDX, kHead, m_nHeadKind);
    DDX_CBIndex(pDX, kBeam, m_nBeamDirection);
    DDX_CBIndex(pDX, kUp, up);
    DDX_CBIndex(pDX, kDown, down);
    DDX_Check(pDX, kAllSimilar, m_bAllSimilar);
    DDX_Check(pDX, kSelectedNotes, m_bSelectedNotes);
    if (pDX->m_bSaveAndValidate) {
        m_nDurationKind = duration + 1;
        m_nUpAccidental = AccidentalOfIndex(up);
        m_nDownAccidental = AccidentalOfIndex(down);
    }
}

void CStemPropDlg::StoreShownTab()
{
    if (m_nShownTab < 0 || m_nShownTab >= static_cast<int>(m_tabs.size()))
        return;
    tagArticulationTab& tab = m_tabs[static_cast<size_t>(m_nShownTab)];
    CString text;
    GetDlgItemText(kValue, text);
    // Text that is no number reads as 0 and ends at the minimum, and 300 typed for an accent is
    // stored as 200.
    tab.value = std::clamp(std::atoi(text.GetString()), tab.minimum, tab.maximum);
    tab.dontUse = IsChecked(this, kDontUse);
    tab.applyToAll = IsChecked(this, kApplyToAll);
    tab.keepForFuture = IsChecked(this, kKeepForFuture);
}

void CStemPropDlg::ShowTab(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return;
    m_nShownTab = index;
    const tagArticulationTab& tab = m_tabs[static_cast<size_t>(index)];
    const KindRow& row = RowOf(tab.kind);
    SetDlgItemText(kDescription, LoadStringText(row.description));
    SetDlgItemText(kDontUse, LoadStringText(row.dontUse));
    SetDlgItemText(kApplyToAll, LoadStringText(row.applyToAll));
    if (auto* slider = Control<CSliderCtrl>(kSlider)) {
        slider->SetRange(tab.minimum, tab.maximum, TRUE);
        // The fermata slider runs mirrored: with limits 25 and 90, value 50 sits at position 65.
        // OnHScroll applies the same formula to get back from 65 to 50.
        slider->SetPos(tab.kind == ART_FERMATA ? tab.minimum + tab.maximum - tab.value : tab.value);
    }
    SetDlgItemInt(kValue, static_cast<UINT>(tab.value));
    if (auto* b = Control<CButton>(kDontUse))
        b->SetCheck(tab.dontUse ? BST_CHECKED : BST_UNCHECKED);
    if (auto* b = Control<CButton>(kApplyToAll))
        b->SetCheck(tab.applyToAll ? BST_CHECKED : BST_UNCHECKED);
    if (auto* b = Control<CButton>(kKeepForFuture))
        b->SetCheck(tab.keepForFuture ? BST_CHECKED : BST_UNCHECKED);
    EnableTabControls();
}

void CStemPropDlg::EnableTabControls()
{
    if (m_nShownTab < 0)
        return;
    const bool present = m_bPresent[m_tabs[static_cast<size_t>(m_nShownTab)].kind];
    // Reads the check box rather than tab.dontUse, so a click takes effect before the tab is
    // stored.
    const bool values = present && !IsChecked(this, kDontUse);
    for (int id : {kSlider, kValue})
        EnableItem(this, id, values);
    for (int id : {kDontUse, kApplyToAll, kKeepForFuture, kBackToDefault, kResetDefaults})
        EnableItem(this, id, present);
}

void CStemPropDlg::OnTabChange(NMHDR*, LRESULT* pResult)
{
    // The tab control has already switched, but m_nShownTab still names the old tab, whose edits
    // would be lost if ShowTab ran first.
    StoreShownTab();
    if (auto* tabs = Control<CTabCtrl>(kTabs))
        ShowTab(tabs->GetCurSel());
    if (pResult)
        *pResult = 0;
}

void CStemPropDlg::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (m_nShownTab < 0)
        return;
    const tagArticulationTab& tab = m_tabs[static_cast<size_t>(m_nShownTab)];
    if (auto* slider = Control<CSliderCtrl>(kSlider)) {
        const int position = slider->GetPos();
        // Only the number field is updated; StoreShownTab reads the value from there, not from the
        // slider.
        SetDlgItemInt(kValue, static_cast<UINT>(tab.kind == ART_FERMATA ? tab.minimum + tab.maximum - position : position));
    }
}

void CStemPropDlg::OnDontUse() { EnableTabControls(); }

void CStemPropDlg::OnBackToDefault()
{
    if (m_nShownTab < 0)
        return;
    // Saves the two other check boxes first, because ShowTab redraws them from the tab. Only value
    // and dontUse are then replaced by the setting.
    StoreShownTab();
    tagArticulationTab& tab = m_tabs[static_cast<size_t>(m_nShownTab)];
    const tagArticulationTab stored = TabOfByte(tab.kind, GetSetting(SettingOf(tab.kind)));
    tab.value = stored.value;
    tab.dontUse = stored.dontUse;
    ShowTab(m_nShownTab);
}

void CStemPropDlg::OnResetDefaults()
{
    // Changes the saved setting alone; the shown tab keeps its value until OnBackToDefault loads
    // the setting.
    if (m_nShownTab >= 0)
        SetSetting(SettingOf(m_tabs[static_cast<size_t>(m_nShownTab)].kind), FactoryValueOf(m_tabs[static_cast<size_t>(m_nShownTab)].kind));
}

void CStemPropDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    StoreShownTab();
    // Starting from the incoming bytes returns a kind without a tab unchanged.
    for (int kind = 0; kind < ART_KIND_COUNT; ++kind)
        m_nResult[kind] = m_nBytes[kind];
    for (const tagArticulationTab& tab : m_tabs) {
        m_nResult[tab.kind] = ByteOfTab(tab);
        // The whole byte is saved, so "don't use" becomes part of the default too.
        if (tab.keepForFuture)
            SetSetting(SettingOf(tab.kind), m_nResult[tab.kind]);
    }
    EndDialog(IDOK);
}
