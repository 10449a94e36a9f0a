/*
 * Carries the Transpose choices between stored properties, a TransposeSettings record and the Type
 * page. Load and ToPage bring stored values to the page; FromPage and Save take them back. Load
 * checks what it reads while Save writes the members as they stand, so an out-of-range number is
 * caught at the next Load.
 */
#include "tools/transposedlg/TransposeSettings.h"

#include "app/settings/PropertiesOwner.h"
#include "tools/transposedlg/TransposeSheet.h"

namespace {

// Replaces rather than clamps: with the range -12..12 and the fallback 0, a stored 13 gives 0, not
// 12.
int InRangeOr(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

}  // namespace

void TransposeSettings::Load(const IPropertiesOwner* owner)
{
    if (!owner) owner = GetApplicationProperties();
    if (!owner) return;
    // A fresh record supplies the fallbacks, so a bad value takes the declared default and not
    // what this object held before.
    const TransposeSettings defaults;
    const int flags = owner->GetHiddenInt(kFlagsProperty);
    enharmonic = (flags & kEnharmonicBit) != 0;
    adjustStems = (flags & kAdjustStemsBit) != 0;
    transposeSymbols = (flags & kTransposeSymbolsBit) != 0;
    askNewChord = (flags & kAskNewChordBit) != 0;
    moveRests = (flags & kMoveRestsBit) != 0;
    mode = InRangeOr(owner->GetHiddenInt(kModeProperty), 0, 2, defaults.mode);
    movement = InRangeOr(owner->GetHiddenInt(kMovementProperty), -1, 2, defaults.movement);
    semitones = InRangeOr(owner->GetHiddenInt(kSemitonesProperty), -12, 12, defaults.semitones);
    octaves = InRangeOr(owner->GetHiddenInt(kOctavesProperty), -2, 2, defaults.octaves);
    strategy = owner->GetHiddenInt(kStrategyProperty) > 0 ? 1 : 0;
}

void TransposeSettings::Save(IPropertiesOwner* owner) const
{
    if (!owner) owner = GetApplicationProperties();
    if (!owner) return;
    // The flags word is cleared first and gathers its bits as the other values are written.
    int flags = 0;
    owner->SetHiddenInt(kFlagsProperty, flags);
    owner->SetHiddenInt(kModeProperty, mode);
    owner->SetHiddenInt(kMovementProperty, movement);
    owner->SetHiddenInt(kSemitonesProperty, semitones);
    if (enharmonic) {
        flags |= kEnharmonicBit;
        owner->SetHiddenInt(kFlagsProperty, flags);
    }
    owner->SetHiddenInt(kOctavesProperty, octaves);
    if (adjustStems) flags |= kAdjustStemsBit;
    if (transposeSymbols) flags |= kTransposeSymbolsBit;
    if (askNewChord) flags |= kAskNewChordBit;
    if (moveRests) flags |= kMoveRestsBit;
    // Has to follow the last gathered bit, since it replaces the partial words written above.
    owner->SetHiddenInt(kFlagsProperty, flags);
    owner->SetHiddenInt(kStrategyProperty, strategy);
}

// SetMode and SetMoveMode also update a live window; the plain members reach the controls only at
// the page's next data exchange.
void TransposeSettings::ToPage(CTransposeTypePage& page) const
{
    page.SetMode(mode);
    page.SetMoveMode(movement);
    page.m_semitones = semitones;
    page.m_enharmonic = enharmonic ? 1 : 0;
    page.m_octaves = octaves;
    page.m_adjustStems = adjustStems ? 1 : 0;
    page.m_transposeSymbols = transposeSymbols ? 1 : 0;
    page.m_askNewChord = askNewChord ? 1 : 0;
    page.m_moveRests = moveRests ? 1 : 0;
    page.m_strategy = strategy;
}

// The page is not const here because GetMoveMode may check the Closest button.
void TransposeSettings::FromPage(CTransposeTypePage& page)
{
    mode = page.GetMode();
    movement = page.GetMoveMode();
    semitones = page.m_semitones;
    enharmonic = page.m_enharmonic != 0;
    octaves = page.m_octaves;
    adjustStems = page.m_adjustStems != 0;
    transposeSymbols = page.m_transposeSymbols != 0;
    askNewChord = page.m_askNewChord != 0;
    moveRests = page.m_moveRests != 0;
    strategy = page.m_strategy;
}
