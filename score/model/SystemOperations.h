// Undoable changes of a bar (CSystem), found again by the ids of its part and itself.
#pragma once

#include "undo/core/ValueSwapOperation.h"

class CSystem;

// The bar's nominal (and justified) width. Successive resizes of one bar merge, so a width drag
// leaves one atom whose undo restores the width from before the drag.
class COpSystemResize : public CValueSwapOperation<COpSystemResize, int> {
public:
    COpSystemResize(CSystem* bar, int width);

protected:
    void WriteValue(const int& width) override;
};
