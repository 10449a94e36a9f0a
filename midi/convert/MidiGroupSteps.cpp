/*
 * Brings the note groups of score elements in line with what the elements show now: the marks on a
 * stem, the velocity setting, an arpeggio. Each step first looks for a fitting group it can reuse
 * and makes one only when there is none, so running a step twice does not pile up groups. The
 * score element owns its group; a raw pointer is taken before ownership moves, to link or refill
 * the group afterwards.
 */
#include "midi/convert/MidiGroupSteps.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/convert/MidiArticulationGroups.h"
#include "midi/convert/MidiOrnamentGroups.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <memory>

namespace {

// Articulation record bytes of the marks.
constexpr size_t kStaccatoByte = 0;
constexpr size_t kAccentByte = 1;
constexpr size_t kSoftAccentByte = 2;
constexpr size_t kTurnByte = 3;
constexpr size_t kTenutoByte = 4;
constexpr size_t kMordentByte = 5;
constexpr size_t kInvertedMordentByte = 6;
constexpr size_t kTremoloByte = 7;
constexpr size_t kSforzatoByte = 9;

// The group of an ornament mark on a stem (mordent, inverted mordent, single-note tremolo, turn).
std::unique_ptr<CMidiArticulationGroup> MakeStemOrnamentGroup(int kind) { return CreateStemOrnamentGroup(kind); }

}  // namespace

void RebuildMidiArticulations(CStemChunk& stem)
{
    // A mark the stem still carries keeps its group, so the notes a group added are reused; the
    // groups of marks that went are let go.
    std::vector<std::unique_ptr<CMidiSyncObject>> old = stem.TakeMidiArticulations();
    const auto& bytes = stem.GetArticulation().bytes;
    // Moves the kept group of this kind back to the stem, or makes a new one. A moved entry of
    // `old` becomes null, so it cannot match a second time and the final loop skips it.
    auto add = [&stem, &old](int kind, const auto& make) {
        for (auto& kept : old) {
            auto* group = dynamic_cast<CMidiArticulationGroup*>(kept.get());
            if (!group || group->GetKind() != kind) continue;
            stem.AddMidiArticulation(std::move(kept));
            // SetStem would not do here: for a group that still points at this stem it returns at
            // once and would miss notes that changed.
            group->RejoinStem();
            return;
        }
        std::unique_ptr<CMidiArticulationGroup> group = make();
        if (!group) return;
        CMidiArticulationGroup* raw = group.get();
        stem.AddMidiArticulation(std::move(group));
        raw->SetStem(&stem);
    };
    auto accent = [](int kind) { return [kind] { return std::unique_ptr<CMidiArticulationGroup>(std::make_unique<CMidiAccent>(-1, kind)); }; };
    auto ornament = [](int kind) { return [kind] { return MakeStemOrnamentGroup(kind); }; };
    // One group per mark, in the order of the record's marks.
    if (bytes[kAccentByte] != 0) add(CMidiNoteGroup::KIND_ACCENT, accent(CMidiNoteGroup::KIND_ACCENT));
    if (bytes[kSoftAccentByte] != 0) add(CMidiNoteGroup::KIND_SOFT_ACCENT, accent(CMidiNoteGroup::KIND_SOFT_ACCENT));
    // One byte serves two marks, 1 for sforzato and 2 or more for sforzando, so a single call adds
    // at most one of the two.
    if (bytes[kSforzatoByte] == 1) add(CMidiNoteGroup::KIND_SFORZATO, accent(CMidiNoteGroup::KIND_SFORZATO));
    else if (bytes[kSforzatoByte] >= 2) add(CMidiNoteGroup::KIND_SFORZANDO, accent(CMidiNoteGroup::KIND_SFORZANDO));
    if (bytes[kStaccatoByte] != 0)
        add(CMidiNoteGroup::KIND_STACCATO, [] { return std::unique_ptr<CMidiArticulationGroup>(std::make_unique<CMidiStaccatoTenuto>(-1, true)); });
    if (bytes[kTenutoByte] != 0)
        add(CMidiNoteGroup::KIND_TENUTO, [] { return std::unique_ptr<CMidiArticulationGroup>(std::make_unique<CMidiStaccatoTenuto>(-1, false)); });
    // Ornament marks.
    if (bytes[kMordentByte] != 0) add(CMidiNoteGroup::KIND_MORDENT, ornament(CMidiNoteGroup::KIND_MORDENT));
    if (bytes[kInvertedMordentByte] != 0) add(CMidiNoteGroup::KIND_INVERTED_MORDENT, ornament(CMidiNoteGroup::KIND_INVERTED_MORDENT));
    if (bytes[kTremoloByte] != 0) add(CMidiNoteGroup::KIND_TREMOLO, ornament(CMidiNoteGroup::KIND_TREMOLO));
    if (bytes[kTurnByte] != 0) add(CMidiNoteGroup::KIND_TURN, ornament(CMidiNoteGroup::KIND_TURN));
    for (auto& gone : old)
        if (gone) ReleaseMidiGroup(std::move(gone));
}

void UpdateVelocityAsMod(CDurationChunk& entry)
{
    // An entry that does not sound loses its group just as if the setting were off.
    if (!AppGetBool(PROP_VELOCITY_AS_MODULATION) || !entry.IsSounding()) {
        entry.SetMidiVelocityGroup(nullptr);
        return;
    }
    // The cast also gives null for a group of another class, which the new group then replaces.
    auto* group = dynamic_cast<CMidiVelocityAsMod*>(entry.GetMidiVelocityGroup());
    if (!group) {
        auto made = std::make_unique<CMidiVelocityAsMod>(-1);
        group = made.get();
        entry.SetMidiVelocityGroup(std::move(made));
    }
    // Runs for a reused group too, since this call is what refills it after the entry's notes
    // changed.
    group->SetChunk(&entry);
}

void RebuildMidiArpeggio(CVerticalEventChunk& event)
{
    CArpeggioChunk* arpeggio = event.GetArpeggio();
    if (!arpeggio) return;
    // Null here means no MIDI object or one of another class; either way the arpeggio adopts a new
    // group before the refill.
    auto* group = dynamic_cast<CMidiArpeggio*>(arpeggio->GetMidiObject());
    if (!group) {
        auto made = std::make_unique<CMidiArpeggio>(-1);
        group = made.get();
        arpeggio->AdoptMidiGroup(std::move(made));
    }
    group->Refill();
}
