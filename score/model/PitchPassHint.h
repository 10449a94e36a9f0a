// While a measure's pitch pass applies one element: that element and the nearest clef-tagged
// element before it in the measure's list (null when none), so that its notes need not search
// the list for their clef. The pass clears it after each element; a nested pass (a visiting
// copy made from a neighbour) clears it too, and the clef is then searched for again.
#pragma once

class CMeasureChunk;

struct CPitchPassHint {
    const CMeasureChunk* event = nullptr;
    CMeasureChunk* prevClef = nullptr;
};

inline thread_local CPitchPassHint g_pitchPassHint;
