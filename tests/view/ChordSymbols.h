// Chord symbols put straight into a measure for the structure command tests, and the height each
// one stands at.
#pragma once

#include "score/elements/GuitarChordChunk.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/model/Measure.h"

#include <memory>

namespace chord_symbols {

// A chord symbol at the position of the measure, at the height, selected or not; null when the
// measure refuses it.
inline CMeasureSimplePosChunk* Chord(CMeasure* measure, DWORD id, DWORD height, bool selected, int position = 0)
{
    auto made = std::make_unique<CGuitarChordChunk>(id);
    made->SetPosition(position);
    auto* chord = made.get();
    if (!measure->AddChunk(std::move(made))) return nullptr;
    chord->SetVerticalPlacement((chord->GetVerticalPlacement() & ~0x00FFFFFFu) | height);
    if (selected) chord->Select();
    return chord;
}

inline DWORD Height(const CMeasure* measure, DWORD id)
{
    const auto* chord = dynamic_cast<const CMeasureSimplePosChunk*>(measure->FindChunkById(id));
    return chord ? chord->GetVerticalPlacement() & 0x00FFFFFF : 0;
}

}  // namespace chord_symbols
