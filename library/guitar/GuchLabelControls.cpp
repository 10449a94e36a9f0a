/*
 * Moves a chord's label between its record and the dialog controls, in both directions. Showing
 * writes the record's bytes and texts into the controls; applying reads the controls back, builds
 * the record from them and stores it only when it differs. Control events enter through
 * OnLabelCommand, which applies the controls and notifies the host after a change. The lists must
 * be attached first, since the lookup of an unattached box gives null and the methods then do
 * nothing. While the code itself writes to the lists, m_showing makes the list and edit
 * notifications count as handled without being applied.
 */
#include "library/guitar/GuchLabelControls.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/GuitarChordChunk.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace guch_label;

namespace {

// The letters indented step by step, as the lists show them.
const char* const kLetters[7] = {"C", "  D", "    E", "      F", "        G", "          A", "            B"};
const char* const kTonalities[5] = {"", "maj", "min", "dim", "aug"};
const char* const kExtensions[6] = {"", "6", "7", "9", "11", "13"};
const char* const kAugmentations[19] = {"", "(b5)", "(b9)", "(#5)", "(add9)", "(add13)", "-5", "+5", "#7", "-9",
                                        "+9", "+11", "#", "b", "sus", "(maj7)", "-", "+", "O"};

// The note byte of a letter list's selection and its two boxes; no letter: 0, the boxes unread.
BYTE NoteOf(int item, bool sharp, bool flat)
{
    // The mask keeps only the letter, counted from 1 for C, so list item 3 gives E; the accidental
    // bits are then added on top.
    const BYTE letter = static_cast<BYTE>(item & CGuitarChunkData::kLetterMask);
    if (letter == 0) return 0;
    return static_cast<BYTE>(letter | (sharp ? CGuitarChunkData::kSharp : 0) | (flat ? CGuitarChunkData::kFlat : 0));
}

}  // namespace

void FillAugmentationList(CComboBox& box)
{
    box.ResetContent();
    for (const char* text : kAugmentations) box.AddString(text);
}

// Gives null for an unknown id, a host without a window or a box not yet attached, so callers need
// only test the pointer. The casts let const methods reach the member boxes.
CComboBox* CGuchLabelControls::Combo(int id) const
{
    CWnd* host = GetLabelHost();
    if (!host || !host->GetSafeHwnd()) return nullptr;
    CComboBox* box = nullptr;
    switch (id) {
    case kRoot: box = const_cast<CComboBox*>(&m_root); break;
    case kBass: box = const_cast<CComboBox*>(&m_bass); break;
    case kTonality: box = const_cast<CComboBox*>(&m_tonality); break;
    case kExtension: box = const_cast<CComboBox*>(&m_extension); break;
    case kAugmentation: box = const_cast<CComboBox*>(&m_augmentation); break;
    default: return nullptr;
    }
    return box->GetSafeHwnd() ? box : nullptr;
}

void CGuchLabelControls::AttachLabelControls(CWnd* host)
{
    if (!host || !host->GetSafeHwnd()) return;
    const std::pair<CComboBox*, int> boxes[] = {
        {&m_root, kRoot}, {&m_bass, kBass}, {&m_tonality, kTonality}, {&m_extension, kExtension}, {&m_augmentation, kAugmentation}};
    // A box that already has a window is skipped, because subclassing a control twice fails in
    // MFC. A second call therefore only refills the lists.
    for (const auto& [box, id] : boxes)
        if (!box->GetSafeHwnd()) box->SubclassDlgItem(static_cast<UINT>(id), host);
    FillLabelLists();
}

bool CGuchLabelControls::IsLongFormSetting() const
{
    const CGuitarChordChunk* chord = GetLabelChord();
    const IPropertiesOwner* settings = chord ? chord->GetDocProperties() : nullptr;
    return settings ? settings->GetBool(PROP_CHORD_LONG_NAMES) : true;
}

bool CGuchLabelControls::IsLongForm() const
{
    CWnd* host = GetLabelHost();
    // The box wins over the document setting as soon as it exists, so a click counts at once in
    // the respelling.
    if (host && host->GetSafeHwnd() && host->GetDlgItem(kLongForm)) return host->IsDlgButtonChecked(kLongForm) != 0;
    return IsLongFormSetting();
}

void CGuchLabelControls::FillLabelLists()
{
    CComboBox* root = Combo(kRoot);
    CComboBox* bass = Combo(kBass);
    CComboBox* tonality = Combo(kTonality);
    CComboBox* extension = Combo(kExtension);
    CComboBox* augmentation = Combo(kAugmentation);
    if (!root || !bass || !tonality || !extension || !augmentation) return;
    // The former value is kept and put back, rather than plain false, so that a caller that is
    // already showing stays protected.
    const bool showing = std::exchange(m_showing, true);
    root->ResetContent();
    bass->ResetContent();
    // This extra entry shifts the bass letters by one against the root: C is item 1 here but item
    // 0 in the root list. Selections are turned into letters by position, so the order of filling
    // must stay.
    bass->AddString("none");
    for (const char* letter : kLetters) {
        root->AddString(letter);
        bass->AddString(letter);
    }
    tonality->ResetContent();
    for (const char* text : kTonalities) tonality->AddString(text);
    extension->ResetContent();
    for (const char* text : kExtensions) extension->AddString(text);
    FillAugmentationList(*augmentation);
    m_showing = showing;
}

bool CGuchLabelControls::ApplyLabelControls()
{
    CWnd* host = GetLabelHost();
    CGuitarChordChunk* chord = GetLabelChord();
    CComboBox* root = Combo(kRoot);
    CComboBox* bass = Combo(kBass);
    if (!host || !host->GetSafeHwnd() || !chord || !root || !bass) return false;
    // The root list starts at C, hence the +1: item 2 (E) becomes letter 3, and no selection (-1)
    // becomes 0, no letter.
    const BYTE rootByte = NoteOf(root->GetCurSel() + 1, host->IsDlgButtonChecked(kRootSharp) != 0,
                                 host->IsDlgButtonChecked(kRootFlat) != 0);
    // The bass position already is the letter number. No selection is raised from -1 to 0, as -1
    // under the mask would read as a letter.
    const BYTE bassByte = NoteOf(std::max(bass->GetCurSel(), 0), host->IsDlgButtonChecked(kBassSharp) != 0,
                                 host->IsDlgButtonChecked(kBassFlat) != 0);
    CString tonality, extension, augmentation;
    // The three texts come from the edit fields and not from the selections, so typed text that is
    // in no list counts too.
    host->GetDlgItemText(kTonality, tonality);
    host->GetDlgItemText(kExtension, extension);
    host->GetDlgItemText(kAugmentation, augmentation);
    // Works on a copy that starts from the present record; the chord is touched only when SetChord
    // reports a change.
    CGuitarChunkData record = chord->GetChord();
    const bool changed = record.SetChord(rootByte, bassByte, tonality.GetString(), extension.GetString(), augmentation.GetString());
    if (changed) chord->SetChordRecord(record);
    return changed;
}

void CGuchLabelControls::ShowLabelControls()
{
    CWnd* host = GetLabelHost();
    CGuitarChordChunk* chord = GetLabelChord();
    CComboBox* root = Combo(kRoot);
    CComboBox* bass = Combo(kBass);
    if (!host || !chord || !root || !bass) return;
    const bool showing = std::exchange(m_showing, true);
    // The box opens on the document's spelling, which the tonality field then shows.
    host->CheckDlgButton(kLongForm, IsLongFormSetting() ? BST_CHECKED : BST_UNCHECKED);
    const CGuitarChunkData& record = chord->GetChord();
    const int letter = record.root & CGuitarChunkData::kLetterMask;
    // Reverses the +1 of reading: letter 3 selects item 2, and letter 0 gives -1, which clears the
    // selection.
    root->SetCurSel(letter - 1);
    host->CheckDlgButton(kRootSharp, (record.root & CGuitarChunkData::kSharp) ? BST_CHECKED : BST_UNCHECKED);
    host->CheckDlgButton(kRootFlat, (record.root & CGuitarChunkData::kFlat) ? BST_CHECKED : BST_UNCHECKED);
    bass->SetCurSel(record.bass & CGuitarChunkData::kLetterMask);
    host->CheckDlgButton(kBassSharp, (record.bass & CGuitarChunkData::kSharp) ? BST_CHECKED : BST_UNCHECKED);
    host->CheckDlgButton(kBassFlat, (record.bass & CGuitarChunkData::kFlat) ? BST_CHECKED : BST_UNCHECKED);
    // The length is bounded by the array size, so a text that fills its field without a
    // terminating zero is not read past its end.
    const CString quality(record.quality, static_cast<int>(strnlen(record.quality, sizeof record.quality)));
    host->SetDlgItemText(kTonality, NormalizeChordQuality(quality, IsLongForm()).GetString());
    host->SetDlgItemText(kExtension, CString(record.extension1, static_cast<int>(strnlen(record.extension1, sizeof record.extension1))).GetString());
    host->SetDlgItemText(kAugmentation, CString(record.extension2, static_cast<int>(strnlen(record.extension2, sizeof record.extension2))).GetString());
    m_showing = showing;
    UpdateLabelPreview();
}

void CGuchLabelControls::RefreshTonalitySpellings()
{
    CWnd* host = GetLabelHost();
    CComboBox* tonality = Combo(kTonality);
    if (!host || !tonality) return;
    const bool showing = std::exchange(m_showing, true);
    CString shown;
    host->GetDlgItemText(kTonality, shown);
    // Stays -1 when the field holds typed text that matches no item exactly; no item is then
    // selected at the end.
    int noted = -1;
    for (int i = 0; i < tonality->GetCount() && noted < 0; ++i) {
        CString item;
        tonality->GetLBText(i, item);
        if (item == shown) noted = i;
    }
    const bool longForm = IsLongForm();
    for (int i = 0; i < tonality->GetCount(); ++i) {
        CString item;
        tonality->GetLBText(i, item);
        const CString spelled = NormalizeChordQuality(item, longForm);
        if (spelled == item) continue;
        // Deleting and inserting at the same position keeps the count and order, so both the loop
        // index and the noted position stay valid. Deleting the selected item drops the selection,
        // which is why it is set again afterwards.
        tonality->DeleteString(static_cast<UINT>(i));
        tonality->InsertString(i, spelled.GetString());
    }
    if (noted >= 0) tonality->SetCurSel(noted);
    m_showing = showing;
    UpdateLabelPreview();
}

bool CGuchLabelControls::UpdateLabelPreview()
{
    CWnd* host = GetLabelHost();
    const CGuitarChordChunk* chord = GetLabelChord();
    if (!host || !host->GetSafeHwnd() || !chord) return false;
    CString name;
    chord->GetChordName(name);
    host->SetDlgItemText(kPreview, name.GetString());
    return !name.IsEmpty();
}

void CGuchLabelControls::ApplyAndNotify()
{
    // Choosing the value the chord already has changes nothing, so the host hears nothing.
    if (ApplyLabelControls()) OnLabelChanged();
}

bool CGuchLabelControls::OnLabelCommand(UINT id, UINT code)
{
    CWnd* host = GetLabelHost();
    if (!host || !host->GetSafeHwnd()) return false;
    const int control = static_cast<int>(id);
    const bool list = control == kRoot || control == kBass || control == kTonality || control == kExtension || control == kAugmentation;
    const bool editable = control == kTonality || control == kExtension || control == kAugmentation;
    if (list && code == CBN_SELCHANGE) {
        // Answers true although nothing is applied, so the host does not handle the event further.
        if (m_showing) return true;
        if (editable) {
            // The edit field follows the list only after the notification: it takes the text now.
            CComboBox* box = Combo(control);
            const int item = box ? box->GetCurSel() : -1;
            if (item >= 0) {
                CString text;
                box->GetLBText(item, text);
                host->SetDlgItemText(control, text.GetString());
            }
        }
        ApplyAndNotify();
        return true;
    }
    if (editable && code == CBN_EDITCHANGE) {
        if (!m_showing) ApplyAndNotify();
        return true;
    }
    if (code != BN_CLICKED) return false;
    const int partners[4][2] = {{kRootSharp, kRootFlat}, {kRootFlat, kRootSharp}, {kBassSharp, kBassFlat}, {kBassFlat, kBassSharp}};
    for (const auto& pair : partners) {
        if (control != pair[0]) continue;
        // Checking sharp clears flat and the reverse, while unchecking leaves the partner alone,
        // so both can be off for a plain letter.
        if (host->IsDlgButtonChecked(pair[0])) host->CheckDlgButton(pair[1], BST_UNCHECKED);
        ApplyAndNotify();
        return true;
    }
    if (control == kLongForm) {
        // The order matters: the host reacts first, then the list and field are respelled, and
        // applying comes last because it reads the tonality field just rewritten.
        OnLongFormClicked(host->IsDlgButtonChecked(kLongForm) != 0);
        RefreshTonalitySpellings();
        ApplyAndNotify();
        return true;
    }
    return false;
}
