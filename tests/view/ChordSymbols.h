// Chord symbols put straight into a measure for the view tests, and the height each one stands at.
// Heights count 1/256 of a staff step above the bottom line of the symbol's own staff: the
// placement word holds them from its bottom-line value on.
#pragma once

#include "score/elements/GuitarChordChunk.h"
#include "score/elements/MeasureSimplePosChunk.h"
#include "score/model/Measure.h"

#include <memory>

namespace chord_symbols {

// The placement word's height of the staff's bottom line.
constexpr DWORD kBottomLineWord = 0x800000;
// Two staff spaces above the top line, where a new chord symbol stands.
constexpr DWORD kAboveStaff = 0xC00;

// A chord symbol at the position of the measure, at the height, selected or not; null when the
// measure refuses it.
inline CMeasureSimplePosChunk* Chord(CMeasure* measure, DWORD id, DWORD height, bool selected, int position = 0)
{
    auto made = std::make_unique<CGuitarChordChunk>(id);
    made->SetPosition(position);
    auto* chord = made.get();
    if (!measure->AddChunk(std::move(made))) return nullptr;
    chord->SetVerticalPlacement(CMeasureSimplePosChunk::kOwnStaff | (kBottomLineWord + height));
    if (selected) chord->Select();
    return chord;
}

inline DWORD Height(const CMeasure* measure, DWORD id)
{
    const auto* chord = dynamic_cast<const CMeasureSimplePosChunk*>(measure->FindChunkById(id));
    return chord ? (chord->GetVerticalPlacement() & 0x00FFFFFF) - kBottomLineWord : 0;
}

}  // namespace chord_symbols
