// The lines of the velocity and tempo curves drawn over the staves.
#include "render/draw/ScoreDrawer.h"

namespace {
constexpr COLORREF kVelocityColor = 0x00AA00;  // green
constexpr COLORREF kTempoColor = 0x0080FF;     // orange
constexpr int kCurvePenWidth = 3;
// Shared as the foot of the velocity bars, so bars of different values end at the same level.
constexpr int kCurveFloor = 0x7FF900;  // seven staff steps below the bottom line
}  // namespace

void CScoreDrawer::DrawVelocityBar(int x, int fine)
{
    if (!m_attachedDC) return;
    PushPen(kVelocityColor, kCurvePenWidth, PS_SOLID);
    const int column = XToPixels(x);
    m_attachedDC->MoveTo(column, FinePositionToY(fine));
    m_attachedDC->LineTo(column, FinePositionToY(kCurveFloor));
    // Matches the one PushPen above. The early return comes before the push, so the pen stack is
    // balanced on both paths.
    PopPens(1);
}

void CScoreDrawer::DrawTempoLevel(int x1, int x2, int fine)
{
    if (!m_attachedDC) return;
    PushPen(kTempoColor, kCurvePenWidth, PS_SOLID);
    const int row = FinePositionToY(fine);
    m_attachedDC->MoveTo(XToPixels(x1), row);
    m_attachedDC->LineTo(XToPixels(x2), row);
    PopPens(1);
}

// Converts x as DrawTempoLevel does, so a step meets the end of a level line drawn to the same x
// and fine position.
void CScoreDrawer::DrawTempoStep(int x, int fine1, int fine2)
{
    if (!m_attachedDC) return;
    PushPen(kTempoColor, kCurvePenWidth, PS_SOLID);
    const int column = XToPixels(x);
    m_attachedDC->MoveTo(column, FinePositionToY(fine1));
    m_attachedDC->LineTo(column, FinePositionToY(fine2));
    PopPens(1);
}
