// CInsertCursorDrawer: the insertion cursor of the editing view, a grey marker on the staff
// position under the mouse with the ledger lines it would need. It is drawn in exclusive-or, so the
// erase pass of the shown cursor removes exactly what its draw pass put on the screen; the skip
// counts keep the two in step after a repaint left no cursor on the screen.
// The editing controller owns it, fills the points and the active flag and copies the new point
// into the shown one after each move.
#pragma once

#include "platform/gdi/CDC.h"

class CLineStaff;
class CLinkPoint;
class CScoreDrawer;

struct tagCursorPoint {
    int controllerA = 0;  // the controller's
    int row = 0;          // pixel row
    int lineX = 0;        // score units on the line
    int controllerB = 0;  // the controller's
};

class CInsertCursorDrawer {
public:
    // The controller's drawing context (not owned).
    explicit CInsertCursorDrawer(CScoreDrawer* drawer) : m_drawer(drawer) {}

    // No cursor on the screen: the next erase pass is skipped.
    void Reset();
    // One pass each, on the drawing context's attached device context; lineX is the line staff's x
    // origin in score units.
    void EraseShown(int lineX, const CLineStaff* lineStaff, bool tablature);
    void DrawNew(int lineX, const CLineStaff* lineStaff, bool tablature);
    // Attach the device context, pass(es), detach.
    void Move(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature);
    void Hide(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature);
    void Show(CDC* dc, int lineX, const CLineStaff* lineStaff, bool tablature);

    int lastPosition = 0;  // the position word of the last draw pass; the controller inserts there
    tagCursorPoint shown;
    tagCursorPoint next;
    int eraseSkips = 0;
    int drawSkips = 0;
    bool active = false;

private:
    void Pass(const tagCursorPoint& point, int& skips, int lineX, const CLineStaff* lineStaff, bool tablature,
              bool storePosition);
    void Attach(CDC* dc);

    CScoreDrawer* m_drawer;
};

// A link point's box, stored back as its drawn position, and with a partner the line to it.
void DrawLinkPoint(CScoreDrawer& drawer, CLinkPoint& point);
