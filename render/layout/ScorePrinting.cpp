/*
 * Prepares a drawer whose zoom follows the printer's resolution, lays the score out with it, then
 * draws single pages with that same drawer, attached to the device context for one page at a time.
 */
#include "render/layout/ScorePrinting.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "score/model/Score.h"

#include <algorithm>

std::unique_ptr<CScoreDrawer> LayoutScoreForPrinter(CScore& score, CDC& dc, IPropertiesOwner* documentSettings)
{
    const int r = std::min(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    auto drawer = std::make_unique<CScoreDrawer>(&score.GetTextStyles());
    // The double scale keeps the division from truncating: at 600 dots per inch this gives 600 x
    // 0.97 x 100 / 9144, about 6.36.
    drawer->SetZoomPercent(r * kScorePrintScale * 100 / 9144);
    drawer->SetDocument(documentSettings);
    drawer->Reset(4);
    score.LayoutAll(*drawer);
    return drawer;
}

bool PrintScorePage(CScore& score, CScoreDrawer& drawer, CDC& dc, int index, const IPropertiesOwner* documentSettings)
{
    if (index < 0 || index >= score.GetPageCount())
        return false;
    CScorePage* page = score.GetPage(index);
    if (!page)
        return false;
    // The setting is negated because this flag asks for drawing without colours.
    drawer.Attach(&dc, !AppGetBool(PROP_PRINT_COLORS), true);
    drawer.SetOverlapNotes(documentSettings && documentSettings->GetInt(PROP_REHEARSAL_MARK_TYPE) == 1);
    page->Draw(drawer, nullptr, nullptr);
    drawer.DetachDC();
    return true;
}
