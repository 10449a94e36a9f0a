// The chord label controls: root and bass letters with their sharp and flat boxes, tonality,
// extension and augmentation, the name preview and the "Long Tonality Form" box. The guitar chord
// dialog and the label page of the chord edit sheet hold the same controls under the same ids and
// differ only in what they do once the label changed.
#pragma once

#include "platform/ui/Controls.h"

class CGuitarChordChunk;

namespace guch_label {
constexpr int kRoot = 1136;
constexpr int kRootSharp = 1040;
constexpr int kRootFlat = 1041;
constexpr int kBass = 1137;
constexpr int kBassSharp = 1042;
constexpr int kBassFlat = 1043;
constexpr int kTonality = 1138;
constexpr int kExtension = 1139;
constexpr int kAugmentation = 1140;
constexpr int kPreview = 1152;
constexpr int kLongForm = 1044;
}  // namespace guch_label

// Empties the box and adds the augmentations offered, in order.
void FillAugmentationList(CComboBox& box);

class CGuchLabelControls {
public:
    virtual ~CGuchLabelControls() = default;

    // Reads the controls into the chord's label; answers whether it changed (false when the host
    // window is gone).
    bool ApplyLabelControls();
    // The controls from the chord's label, then the preview.
    void ShowLabelControls();
    // The tonality list in the spelling of the long-form setting, keeping the item shown; then the
    // preview.
    void RefreshTonalitySpellings();
    // The chord's name into the preview; answers whether it is not empty.
    bool UpdateLabelPreview();
    // Takes the host's label controls over and fills the root, bass, tonality, extension and
    // augmentation lists (when the host opens).
    void AttachLabelControls(CWnd* host);
    void FillLabelLists();
    // The events of the label controls, from the host's command handler: answers whether the
    // command was one of them.
    bool OnLabelCommand(UINT id, UINT code);
    // The spelling of the tonality: the "Long Tonality Form" box, which opens on the document
    // setting (long when the chord has no settings).
    bool IsLongForm() const;
    bool IsLongFormSetting() const;

protected:
    // The window holding the controls (null or without a window when gone) and the chord edited.
    virtual CWnd* GetLabelHost() const = 0;
    virtual CGuitarChordChunk* GetLabelChord() const = 0;
    // The host's reaction to a changed label.
    virtual void OnLabelChanged() = 0;
    // The host's part of a click on "Long Tonality Form", before the respelling.
    virtual void OnLongFormClicked(bool checked) = 0;

    // The lists, once attached.
    CComboBox m_root;
    CComboBox m_bass;
    CComboBox m_tonality;
    CComboBox m_extension;
    CComboBox m_augmentation;

private:
    CComboBox* Combo(int id) const;
    void ApplyAndNotify();

    bool m_showing = false;
};
