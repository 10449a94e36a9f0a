/*
 * Lets the user choose layout mode, paper, orientation and a page layout for each page slot, and
 * maintain the list of preset layouts. The lists hold display texts only, so selections are turned
 * back into values by comparing texts with the tables below, and layouts are found by their
 * description. A change of mode or paper refills the dependent lists, then brings the Edit and
 * Remove buttons up to date. Additions, edits and removals stay in m_presets until OK or Apply,
 * which also copy the selections into m_pageFormats; closing by Cancel or Format Score does
 * neither.
 */
#include "app/dialogs/DocumentPageSetupDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <iterator>

namespace {

// Kept as a plain pointer and not deleted here, so whoever sets it must keep the object alive or
// set null again. Null is a valid state: Add and Edit are then disabled.
IPageLayoutEditor* g_editor = nullptr;

// Pairs a stored value with its string. The tables are read both ways, so the strings within one
// table must differ from each other in every language; with two alike the first would win.
struct TextOf {
    int value;
    UINT stringId;
};
// The Document Layout list in its order; the first two only with recognised pages.
constexpr TextOf kModes[] = {{PAGE_LAYOUT_FROM_RECOGNITION, 46000}, {PAGE_LAYOUT_CENTER_ON_PAGE, 46032},
                             {PAGE_LAYOUT_LOOSE_LEAF, 46001},        {PAGE_LAYOUT_LOOSE_LEAF_HEADER, 46002},
                             {PAGE_LAYOUT_FACING, 46003},            {PAGE_LAYOUT_FACING_HEADER, 46004}};
// An entry of the mode list that is not a mode; OnLayoutModeChange moves the selection off it.
constexpr UINT kSeparator = 46036;
constexpr TextOf kPapers[] = {{PAPER_A4, 46007}, {PAPER_LETTER, 46008}, {PAPER_LEGAL, 46009}, {PAPER_CUSTOM, 46021}};
constexpr TextOf kOrientations[] = {{ORIENTATION_PORTRAIT, 46005}, {ORIENTATION_LANDSCAPE, 46006}};
// The layouts group caption by paper.
constexpr TextOf kLayoutCaptions[] = {{PAPER_A4, 46022}, {PAPER_LETTER, 46023}, {PAPER_LEGAL, 46024}, {PAPER_CUSTOM, 46025}};
constexpr UINT kCaption = 46027;
constexpr UINT kRemoveQuestion = 46026;
constexpr UINT kNewLayoutName = 46034;
constexpr UINT kListFull = 46037;
constexpr UINT kSaveFailed = 46038;
// Each pair is a control id and the string it shows; a control absent from the template is
// skipped.
constexpr UINT kInitialTexts[][2] = {{2063, 46017}, {2065, 46019}, {2064, 46018}, {2066, 46020},
                                     {2067, 46013}, {2068, 46014}, {2071, 46015}, {2072, 46016}};
constexpr int kLayoutsGroup = 2065;
constexpr int kGroups[] = {2063, 2064, 2065, 2066, 2074};

// The page selectors with their labels and slots, in the order settings are collected.
struct Selector {
    int combo;
    int label;
    int slot;
    int preselect;  // the entry chosen when the list is filled
};
// The preselected indices differ, so with four or more layouts on offer each selector starts on
// another entry.
constexpr Selector kSelectors[] = {
    {CDialogDocumentPageSetup::kCenterPage, CDialogDocumentPageSetup::kCenterLabel, PAGE_SLOT_NORMAL, 1},
    {CDialogDocumentPageSetup::kFrontPage, CDialogDocumentPageSetup::kFrontLabel, PAGE_SLOT_FRONT, 0},
    {CDialogDocumentPageSetup::kLeftPage, CDialogDocumentPageSetup::kLeftLabel, PAGE_SLOT_LEFT, 2},
    {CDialogDocumentPageSetup::kRightPage, CDialogDocumentPageSetup::kRightLabel, PAGE_SLOT_RIGHT, 3},
};

// Which slots' selectors a mode shows.
bool ShowsSlot(int mode, int slot)
{
    // The modes that take their pages from recognition or centre them use no slots and fall to the
    // default, which hides all selectors. CollectSettings skips hidden selectors, so this choice
    // also decides which slots are written.
    switch (mode) {
    case PAGE_LAYOUT_LOOSE_LEAF: return slot == PAGE_SLOT_NORMAL;
    case PAGE_LAYOUT_LOOSE_LEAF_HEADER: return slot == PAGE_SLOT_NORMAL || slot == PAGE_SLOT_FRONT;
    case PAGE_LAYOUT_FACING: return slot == PAGE_SLOT_LEFT || slot == PAGE_SLOT_RIGHT;
    case PAGE_LAYOUT_FACING_HEADER: return slot != PAGE_SLOT_NORMAL;
    default: return false;
    }
}

// The fallback covers a text that is no value of the table, such as the separator in the mode
// list.
template <size_t N> int ValueOfText(const TextOf (&table)[N], const CString& text, int fallback)
{
    for (const TextOf& t : table)
        if (LoadStringText(t.stringId) == text) return t.value;
    return fallback;
}

template <size_t N> CString TextOfValue(const TextOf (&table)[N], int value)
{
    for (const TextOf& t : table)
        if (t.value == value) return LoadStringText(t.stringId);
    return CString();
}

// A null list or one without a selection gives an empty string.
CString SelectedText(CComboBox* combo)
{
    CString text;
    const int sel = combo ? combo->GetCurSel() : -1;
    if (sel >= 0) combo->GetLBText(sel, text);
    return text;
}

} // namespace

void SetPageLayoutEditor(IPageLayoutEditor* editor) { g_editor = editor; }
IPageLayoutEditor* GetPageLayoutEditor() { return g_editor; }

IMPLEMENT_DYNAMIC(CDialogDocumentPageSetup, CDialog)

BEGIN_MESSAGE_MAP(CDialogDocumentPageSetup, CDialog)
    ON_CONTROL(CBN_SELCHANGE, kLayoutMode, OnLayoutModeChange)
    ON_CONTROL(CBN_SELCHANGE, kPaper, OnPaperChange)
    ON_CONTROL(CBN_SELCHANGE, kOrientation, OnPaperChange)
    ON_CONTROL(LBN_SELCHANGE, kLayouts, OnLayoutSelChange)
    ON_BN_CLICKED(kAdd, OnAdd)
    ON_BN_CLICKED(kEdit, OnEdit)
    ON_BN_CLICKED(kRemove, OnRemove)
    ON_BN_CLICKED(kApply, OnApply)
    ON_BN_CLICKED(kFormatScore, OnFormatScore)
END_MESSAGE_MAP()

CDialogDocumentPageSetup::CDialogDocumentPageSetup(CWnd* pParentWnd) : CDialog(kTemplate, pParentWnd) {}

// Binds the control members that Combo hands out. OnInitDialog therefore calls the base class
// before it uses any list.
void CDialogDocumentPageSetup::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kLayoutMode, m_mode);
    DDX_Control(pDX, kPaper, m_paper);
    DDX_Control(pDX, kOrientation, m_orientation);
    DDX_Control(pDX, kLayouts, m_layouts);
    DDX_Control(pDX, kFrontPage, m_frontPage);
    DDX_Control(pDX, kCenterPage, m_centerPage);
    DDX_Control(pDX, kLeftPage, m_leftPage);
    DDX_Control(pDX, kRightPage, m_rightPage);
}

// Callers use the result without a null test, so a new list needs an entry both here and in
// DoDataExchange.
CComboBox* CDialogDocumentPageSetup::Combo(int id)
{
    switch (id) {
    case kLayoutMode: return &m_mode;
    case kPaper: return &m_paper;
    case kOrientation: return &m_orientation;
    case kFrontPage: return &m_frontPage;
    case kCenterPage: return &m_centerPage;
    case kLeftPage: return &m_leftPage;
    case kRightPage: return &m_rightPage;
    default: return nullptr;
    }
}

// Answers 2 with recognised pages and 1 without. Both are non-zero, so a caller must compare the
// number rather than test it as true or false.
int CDialogDocumentPageSetup::HasRecognisedFormats() const { return m_pageFormats.GetRecognizedCount() > 0 ? 2 : 1; }

// FillLayouts reads mode, paper and orientation back from the controls and filters the presets, so
// the selections and LoadPresets must come before it. The slots' own layouts are selected last,
// because FillLayouts resets the selectors to their preselected entries.
BOOL CDialogDocumentPageSetup::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(LoadStringText(kCaption));
    for (const auto& t : kInitialTexts)
        if (CWnd* w = GetDlgItem(static_cast<int>(t[0]))) w->SetWindowText(LoadStringText(t[1]));
    if (CWnd* check = GetDlgItem(kAllParts)) check->ShowWindow(m_partCount > 1 ? SW_SHOW : SW_HIDE);

    const int mode = m_pageFormats.GetLayoutMode();
    FillModes();
    SelectMode(mode);
    FillPaperAndOrientation(mode);
    // A document without a paper or orientation of its own starts with the application's defaults.
    const int paper = m_pageFormats.GetPaperType() == PAPER_NOT_SET ? AppGetInt(PROP_DEFAULT_PAGE_TYPE) : m_pageFormats.GetPaperType();
    const int orientation =
        m_pageFormats.GetOrientation() == ORIENTATION_NOT_SET ? AppGetInt(PROP_DEFAULT_ORIENTATION) : m_pageFormats.GetOrientation();
    SelectPaperAndOrientation(paper, orientation);
    UpdateControls(mode);
    LoadPresets();
    FillLayouts();

    // Each selector shows the layout its slot uses, when that layout is on offer.
    SelectMode(mode);
    for (const Selector& s : kSelectors) {
        CComboBox* combo = Combo(s.combo);
        const CPageFormat* slot = m_pageFormats.GetDefaultFormat(s.slot);
        // A slot without a format, or with one that is not in the list, leaves its selector empty.
        // CollectSettings passes over an empty selector, so the slot keeps what it had.
        combo->SetCurSel(slot ? combo->FindStringExact(-1, slot->GetDescription()) : -1);
    }
    UpdateEditRemove();
    return TRUE;
}

// The positions shift with the document: with recognised pages the first loose-leaf mode is at
// index 3, after two modes and the separator, without them at index 0. A list index must therefore
// never be taken for a mode.
void CDialogDocumentPageSetup::FillModes()
{
    CComboBox* combo = Combo(kLayoutMode);
    combo->ResetContent();
    const bool recognised = m_pageFormats.GetRecognizedCount() > 0;
    for (const TextOf& t : kModes) {
        const bool needsPages = t.value == PAGE_LAYOUT_FROM_RECOGNITION || t.value == PAGE_LAYOUT_CENTER_ON_PAGE;
        if (needsPages && !recognised) continue;
        combo->AddString(LoadStringText(t.stringId));
        if (t.value == PAGE_LAYOUT_CENTER_ON_PAGE) combo->AddString(LoadStringText(kSeparator));
    }
}

// A mode that is not on offer selects the first entry instead.
void CDialogDocumentPageSetup::SelectMode(int mode)
{
    CComboBox* combo = Combo(kLayoutMode);
    const int index = combo->FindStringExact(-1, TextOfValue(kModes, mode));
    combo->SetCurSel(index >= 0 ? index : 0);
}

// When nothing or the separator is selected, the stored mode stands in.
int CDialogDocumentPageSetup::SelectedMode()
{
    return ValueOfText(kModes, SelectedText(Combo(kLayoutMode)), m_pageFormats.GetLayoutMode());
}

// -1 means nothing is selected, as when the list is empty in the mode that follows recognition;
// callers test for >= 0.
int CDialogDocumentPageSetup::SelectedPaper() { return ValueOfText(kPapers, SelectedText(Combo(kPaper)), -1); }

int CDialogDocumentPageSetup::SelectedOrientation()
{
    return ValueOfText(kOrientations, SelectedText(Combo(kOrientation)), -1);
}

// Emptying the lists drops their selections, so a caller that wants to keep them must read them
// first and select again afterwards. Custom paper is not offered when pages are only centred.
void CDialogDocumentPageSetup::FillPaperAndOrientation(int mode)
{
    CComboBox* paper = Combo(kPaper);
    CComboBox* orientation = Combo(kOrientation);
    paper->ResetContent();
    orientation->ResetContent();
    if (mode == PAGE_LAYOUT_FROM_RECOGNITION) return;
    for (const TextOf& t : kPapers)
        if (t.value != PAPER_CUSTOM || mode != PAGE_LAYOUT_CENTER_ON_PAGE) paper->AddString(LoadStringText(t.stringId));
    for (const TextOf& t : kOrientations) orientation->AddString(LoadStringText(t.stringId));
}

// A value that is not in its list leaves the list without a selection, for example custom paper in
// the centring mode.
void CDialogDocumentPageSetup::SelectPaperAndOrientation(int paper, int orientation)
{
    Combo(kPaper)->SetCurSel(Combo(kPaper)->FindStringExact(-1, TextOfValue(kPapers, paper)));
    Combo(kOrientation)->SetCurSel(Combo(kOrientation)->FindStringExact(-1, TextOfValue(kOrientations, orientation)));
}

// Enables Edit and Remove by mode alone, without looking at the list's selection, so
// UpdateEditRemove has to run after it.
void CDialogDocumentPageSetup::UpdateControls(int mode)
{
    const bool fromRecognition = mode == PAGE_LAYOUT_FROM_RECOGNITION;
    const bool layoutsOn = !fromRecognition && mode != PAGE_LAYOUT_CENTER_ON_PAGE;
    GetDlgItem(kPaper)->EnableWindow(!fromRecognition);
    GetDlgItem(kOrientation)->EnableWindow(!fromRecognition);
    for (int id : {kLayouts, kAdd, kEdit, kRemove}) GetDlgItem(id)->EnableWindow(layoutsOn);
    // These two group boxes are passed over: they keep their state in every mode, while the others
    // follow the layouts.
    for (int id : kGroups)
        if (id != 2063 && id != 2064) GetDlgItem(id)->EnableWindow(layoutsOn);
    for (const Selector& s : kSelectors) {
        const int show = ShowsSlot(mode, s.slot) ? SW_SHOW : SW_HIDE;
        GetDlgItem(s.combo)->ShowWindow(show);
        GetDlgItem(s.label)->ShowWindow(show);
    }
    // Comes after the loop above, which would otherwise enable Add again.
    if (!GetPageLayoutEditor()) GetDlgItem(kAdd)->EnableWindow(FALSE);
    // Hidden selectors leave their place to be painted again.
    Invalidate();
}

// Offers the presets that match the selected paper and orientation, in the list and in all four
// selectors. The list ends up without a selection and the selectors start over, so callers follow
// with UpdateEditRemove.
void CDialogDocumentPageSetup::FillLayouts()
{
    List()->ResetContent();
    for (const Selector& s : kSelectors) Combo(s.combo)->ResetContent();
    const int mode = SelectedMode();
    const int paper = SelectedPaper();
    const int orientation = SelectedOrientation();
    if (mode != PAGE_LAYOUT_FROM_RECOGNITION && mode != PAGE_LAYOUT_CENTER_ON_PAGE && paper >= 0 && orientation >= 0) {
        // Only a changed caption is set: the group box repaints over the buttons inside it.
        CString caption;
        GetDlgItem(kLayoutsGroup)->GetWindowText(caption);
        if (caption != TextOfValue(kLayoutCaptions, paper)) GetDlgItem(kLayoutsGroup)->SetWindowText(TextOfValue(kLayoutCaptions, paper));
        for (const CPageFormat& layout : m_presets.Layouts()) {
            if (layout.GetPaperType() != paper || layout.GetOrientation() != orientation) continue;
            const CString name = layout.GetDescription();
            List()->AddString(name);
            for (const Selector& s : kSelectors) Combo(s.combo)->AddString(name);
        }
    }
    for (const Selector& s : kSelectors) {
        CComboBox* combo = Combo(s.combo);
        // Falls back to the first entry when the list is too short: with three layouts the left
        // page gets index 2, while the right page, which wants 3, gets 0. An empty list stays
        // unselected.
        combo->SetCurSel(combo->GetCount() > s.preselect ? s.preselect : (combo->GetCount() > 0 ? 0 : -1));
    }
}

void CDialogDocumentPageSetup::UpdateEditRemove()
{
    const int sel = List()->GetCurSel();
    const bool layoutsOn = List()->IsWindowEnabled();
    // The first four entries of a standard paper are fixed: with five A4 layouts on show only
    // index 4 can be edited or removed. Custom paper has no fixed entries, so index 0 is allowed
    // there. The list's enabled state comes from UpdateControls.
    const bool allowed = layoutsOn && sel >= 0 && (sel >= 4 || SelectedPaper() == PAPER_CUSTOM);
    GetDlgItem(kEdit)->EnableWindow(allowed && GetPageLayoutEditor());
    GetDlgItem(kRemove)->EnableWindow(allowed);
}

// Gives the first layout with this description, or null. The pointer leads into the preset list,
// so it must not be used after a layout was added or removed.
CPageFormat* CDialogDocumentPageSetup::FindLayout(const CString& displayName)
{
    for (CPageFormat& layout : m_presets.Layouts())
        if (layout.GetDescription() == displayName) return &layout;
    return nullptr;
}

void CDialogDocumentPageSetup::OnLayoutModeChange()
{
    CComboBox* combo = Combo(kLayoutMode);
    // The separator exists only together with the recognition modes, so index 0 is then the mode
    // that follows recognition. SetCurSel sends no change notice, so this handler is not entered
    // again.
    if (SelectedText(combo) == LoadStringText(kSeparator)) combo->SetCurSel(0);
    // Read before FillPaperAndOrientation empties the lists.
    const int mode = SelectedMode();
    const int paper = SelectedPaper();
    const int orientation = SelectedOrientation();
    FillPaperAndOrientation(mode);
    // Leaving the recognition mode both lists were empty and gave -1, so the document's stored
    // values are selected. The same happens to paper when custom paper had no entry in the
    // centring mode.
    SelectPaperAndOrientation(paper >= 0 ? paper : m_pageFormats.GetPaperType(),
                              orientation >= 0 ? orientation : m_pageFormats.GetOrientation());
    UpdateControls(mode);
    FillLayouts();
    UpdateEditRemove();
}

void CDialogDocumentPageSetup::OnPaperChange()
{
    FillLayouts();
    UpdateEditRemove();
}

void CDialogDocumentPageSetup::OnAdd()
{
    IPageLayoutEditor* editor = GetPageLayoutEditor();
    if (!editor) return;
    // The file counts its layouts in one byte: a longer list could not be stored.
    if (m_presets.Layouts().size() >= CPagePresets::kMaxLayouts) {
        CMessageBoxService::Instance().Show(LoadStringText(kListFull), LoadStringText(kCaption), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CPageFormat layout;
    const int paper = SelectedPaper();
    const int orientation = SelectedOrientation();
    // The new layout starts with the paper on show, or Letter portrait when nothing is selected.
    layout.SetPaper(paper >= 0 ? paper : PAPER_LETTER, orientation >= 0 ? orientation : ORIENTATION_PORTRAIT);
    layout.SetName(LoadStringText(kNewLayoutName).str());
    if (!editor->EditLayout(layout, this)) return;
    m_presets.Layouts().push_back(layout);
    // The editor may have changed the paper; selecting it brings the new layout into the filtered
    // list. Setting a selection sends no notice, so the refill has to be called here.
    SelectPaperAndOrientation(layout.GetPaperType(), layout.GetOrientation());
    FillLayouts();
    UpdateEditRemove();
}

void CDialogDocumentPageSetup::OnEdit()
{
    IPageLayoutEditor* editor = GetPageLayoutEditor();
    const int sel = List()->GetCurSel();
    if (editor && sel >= 0) {
        CString name;
        List()->GetText(sel, name);
        if (CPageFormat* layout = FindLayout(name)) {
            // The editor works on a copy, so a cancelled edit leaves the preset as it was.
            CPageFormat copy = *layout;
            if (editor->EditLayout(copy, this)) {
                *layout = copy;
                SelectPaperAndOrientation(copy.GetPaperType(), copy.GetOrientation());
            }
        }
    }
    FillLayouts();
    UpdateEditRemove();
}

void CDialogDocumentPageSetup::OnRemove()
{
    const int sel = List()->GetCurSel();
    if (sel >= 0) {
        CString name;
        List()->GetText(sel, name);
        if (const CPageFormat* found = FindLayout(name)) {
            // A copy, because erasing moves the elements that found points into while the
            // comparison is still running. Each preset equal to it goes, identical duplicates
            // included.
            const CPageFormat layout = *found;
            CString question;
            question.Format(LoadStringText(kRemoveQuestion), name.GetString());
            if (CMessageBoxService::Instance().Show(question, LoadStringText(kCaption), MB_OKCANCEL) == IDOK)
                std::erase_if(m_presets.Layouts(), [&](const CPageFormat& f) { return f.IsEqual(layout); });
        }
    }
    FillLayouts();
    UpdateEditRemove();
}

// Takes over the visible selectors first, then mode, paper and orientation. A selected name
// without a layout stops it: slots already written stay written, and mode and paper are not taken
// over.
bool CDialogDocumentPageSetup::CollectSettings()
{
    for (const Selector& s : kSelectors) {
        CComboBox* combo = Combo(s.combo);
        if (!combo->IsWindowVisible() || combo->GetCurSel() < 0) continue;
        const CPageFormat* layout = FindLayout(SelectedText(combo));
        if (!layout) return false;  // the rest is not taken over
        m_pageFormats.SetDefaultFormat(s.slot, *layout);
    }
    if (!SelectedText(Combo(kLayoutMode)).IsEmpty()) m_pageFormats.SetLayoutMode(SelectedMode());
    if (const int paper = SelectedPaper(); paper >= 0) m_pageFormats.SetPaperType(paper);
    if (const int orientation = SelectedOrientation(); orientation >= 0) m_pageFormats.SetOrientation(orientation);
    return true;
}

// The path must be set before the dialog opens, since the presets are read from it during
// initialisation and saved to it by OK and Apply.
void CDialogDocumentPageSetup::LoadPresets() { m_presets.Load(m_presetsPath); }

// A failed save is reported here; the callers close the dialog in either case.
bool CDialogDocumentPageSetup::SavePresets()
{
    if (m_presets.Save(m_presetsPath)) return true;
    CMessageBoxService::Instance().Show(LoadStringText(kSaveFailed), LoadStringText(kCaption), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Neither a false result from CollectSettings nor a failed save keeps the dialog open. The check
// box is read before EndDialog, and the caller finds its state in m_applyToAllParts.
void CDialogDocumentPageSetup::OnOK()
{
    CollectSettings();
    SavePresets();
    m_applyToAllParts = IsDlgButtonChecked(kAllParts) ? TRUE : FALSE;
    EndDialog(IDOK);
}

// Does the same as OK and closes the dialog as well; the caller tells the two apart by the result
// code.
void CDialogDocumentPageSetup::OnApply()
{
    CollectSettings();
    SavePresets();
    m_applyToAllParts = IsDlgButtonChecked(kAllParts) ? TRUE : FALSE;
    EndDialog(kApplyResult);
}

void CDialogDocumentPageSetup::OnFormatScore()
{
    // Posted rather than sent, so the command does not run inside this handler and the dialog is
    // already ending when the main window receives it.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, kFormatScoreCommand);
    EndDialog(IDCANCEL);
}

// Goes through the same steps as a user: select the mode, run the change handler by hand because
// SetCurSel sends no notice, then OK. It needs the dialog's controls to exist and recognised pages
// to be present, since otherwise the mode is not in the list and SelectMode takes the first entry.
int CDialogDocumentPageSetup::AcceptCenterOnPage()
{
    SelectMode(PAGE_LAYOUT_CENTER_ON_PAGE);
    OnLayoutModeChange();
    OnOK();
    return 1;
}
