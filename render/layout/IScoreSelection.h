// IScoreSelection: what the line staves' drag selection needs of the view's selection. The view's
// selection implements it; the layout only reads the drag and appends what lies inside it.
#pragma once

#include "platform/core/Geometry.h"

class CMeasure;
class CScreenItem;

class IScoreSelection {
public:
    virtual ~IScoreSelection() = default;
    // A drag rectangle is being drawn.
    virtual bool IsDragging() const = 0;
    // The drag's two corners: x in score units on the page, y in pixels.
    virtual CPoint GetDragStart() const = 0;
    virtual CPoint GetDragEnd() const = 0;
    // Appends an item inside the drag: a pool record, which stays valid until the next layout.
    virtual void AddPicked(const CScreenItem& item) = 0;
    virtual void AddMeasure(CMeasure* measure) = 0;
};
