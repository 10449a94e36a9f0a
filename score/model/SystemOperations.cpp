#include "score/model/SystemOperations.h"

#include "score/model/Part.h"
#include "score/model/System.h"

#include <algorithm>

// The new width is kept as the bar will hold it (at least 1), so that the next step of a drag,
// whose old width is read from the bar, continues this one.
COpSystemResize::COpSystemResize(CSystem* bar, int width)
    : CValueSwapOperation(bar ? bar->GetWidth() : 0, std::max(width, 1))
{
    SetMergeKey(MERGE_KEY_SYSTEM_RESIZE);
    CaptureSystem(bar, true);
}

void COpSystemResize::WriteValue(const int& width)
{
    if (auto* bar = dynamic_cast<CSystem*>(GetPathObject(SCORE_PATH_SYSTEM))) bar->SetWidth(width);
}
