// Drawing a measure's staff lines and its bar's multi-rest count.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

// Hands the staff lines to the drawer across the bar's justified width, with selection and
// rhythm-error state settled first, then the multi-rest count if it is nonzero.
void CMeasure::DrawStaffLines(CScoreDrawer* drawer, DWORD flags, bool fill) const
{
    if (!drawer || !m_bar) return;
    const bool plain = (flags & DRAW_BLACK) != 0;
    const bool selected = !plain && (m_wholeSelected || m_wholeHighlighted);
    bool error = false;
    // A DRAW_BLACK pass shows neither mark; without document properties a rhythm error stays
    // unmarked.
    if (!plain && m_rhythmError) {
        const IPropertiesOwner* document = m_bar->GetDocProperties();
        error = document && document->GetBool(PROP_DISPLAY_RHYTHMIC_ERRORS);
    }
    const int width = m_bar->GetJustifiedWidth();
    drawer->DrawStaffLines(m_lineCount, m_firstLine, m_hiddenLines, width, m_repeatLast, selected, error, fill);
    const int count = m_bar->GetMultiRest();
    if (count == 0) return;
    const long long left = m_bar->GetLeftInset();
    // Midpoint between the insets, widened to 64 bits before subtracting: width 1000, left 200 and
    // right 100 give 700 / 2 + 200 = 550.
    const long long centre = (static_cast<long long>(width) - m_bar->GetRightInset() - left) / 2 + left;
    drawer->DrawMultiRestAt(static_cast<int>(centre), count);
}
