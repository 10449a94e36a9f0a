// The passes of a part over its text elements: measuring their texts and lyrics, and the style
// changes of the score's text styles.
#include "score/elements/TextChunk.h"
#include "score/elements/TextMeasuring.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/TextMeasurer.h"

namespace {

// Walks bar by bar, then through the measures of each bar, skipping null bars and measures. A null
// grid gives no calls.
template <class Fn>
void ForEachMeasure(const CSystemManager* grid, Fn fn)
{
    if (!grid) return;
    for (int b = 0; b < grid->GetSystemCount(); ++b) {
        const CSystem* bar = grid->GetSystem(b);
        for (int s = 0; bar && s < bar->GetMeasureCount(); ++s)
            if (CMeasure* measure = bar->GetMeasure(s)) fn(*measure);
    }
}

// The tag is compared first, so the costlier cast runs just for elements tagged as text, and a
// tagged element of another class is passed over.
template <class Fn>
void ForEachText(const CSystemManager* grid, Fn fn)
{
    ForEachMeasure(grid, [&](CMeasure& measure) {
        for (int i = 0; i < measure.GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure.GetChunk(i);
            if (chunk->GetTag() != TAG_TEXT) continue;
            if (auto* text = dynamic_cast<CTextChunk*>(chunk)) fn(*text);
        }
    });
}

} // namespace

void CPart::MeasureTexts(CDC& dc)
{
    // One measurer on the caller's device context serves the whole pass. A part outside a score
    // hands on null styles.
    CDCTextMeasurer measurer(&dc);
    const CETextStyleMgr* styles = GetScore() ? &GetScore()->GetTextStyles() : nullptr;
    ForEachMeasure(GetGrid(), [&](CMeasure& measure) { measure.MeasureTexts(measurer, styles); });
}

void CPart::DetachTextStyle(COperationTransaction& transaction, int style)
{
    // Each text decides for itself what the style number means to it; the shared transaction is
    // passed along to every one.
    ForEachText(GetGrid(), [&](CTextChunk& text) { text.DropStyle(&transaction, style); });
}

void CPart::ApplyTextStyleToAll(COperationTransaction& transaction, int style)
{
    ForEachText(GetGrid(), [&](CTextChunk& text) { text.ChangeStyle(&transaction, style); });
}
