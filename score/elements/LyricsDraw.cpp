// Drawing the lyrics of a vertical event: each verse's syllable centred on the event's lyric
// marker, a hyphen between it and the next syllable, and extender lines.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"

#include <algorithm>
#include <climits>

namespace {

const CString kExtender("_");
const CString kHyphen("-");

// The event whose lyric marker the item is; null for any other item.
const CVerticalEventChunk* EventOf(const CScreenItem* item)
{
    if (!item || !item->element || item->element->GetTag() != TAG_VERT) return nullptr;
    return static_cast<const CVerticalEventChunk*>(item->element);
}

// Where the line staff's content ends: the last measure's x plus its bar's width less the bar's
// right inset.
long long ContentRight(const CLineStaff* lineStaff, const CMeasure* fallback)
{
    const CMeasure* last = lineStaff && lineStaff->GetMeasureCount() > 0
                               ? lineStaff->GetMeasure(lineStaff->GetMeasureCount() - 1)
                               : fallback;
    if (!last || !last->GetSystem()) return 0;
    return static_cast<long long>(last->GetLineX()) + last->GetSystemWidth() - last->GetSystem()->GetRightInset();
}

int ToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

} // namespace

void CVerticalEventChunk::DrawLyrics(CScoreDrawer* drawer, const CScreenItem* own, const CScreenItem* previous,
                                     const CScreenItem* next) const
{
    const CMeasure* measure = GetMeasure();
    if (!drawer || !own || !measure) return;
    const CVerticalEventChunk* before = EventOf(previous);
    const CVerticalEventChunk* after = EventOf(next);
    const long long x = own->value;
    const int fine = own->lineStaff ? own->lineStaff->GetLyricPosition() : measure->GetParam(CMeasure::PARAM_VERTICAL_POSITION);
    // Verse i stands i text lines below the line staff's lyric position.
    constexpr int kRaise = 0;
    for (int i = 0; i < GetLyricCount(); ++i) {
        const tagVeLyric lyric = GetLyric(i);
        if (lyric.empty) continue;
        const long long right = after ? static_cast<long long>(next->value) - after->GetLyricWidth(i) / 2
                                      : x + (ContentRight(own->lineStaff, measure) - x) / 2;
        const long long left = before ? static_cast<long long>(previous->value) + before->GetLyricWidth(i) / 2 : x / 2;
        if (lyric.text == kExtender) {
            drawer->DrawLyricExtension(ToInt(left), ToInt(x), fine, i, kRaise, kExtender);
            continue;
        }
        drawer->DrawLyricAt(ToInt(x), fine, i, kRaise, lyric.text);
        if (lyric.separator == '-' && !(after && (after->GetLyric(i).text == kHyphen || lyric.text == kHyphen)))
            drawer->DrawLyricAt(ToInt(((lyric.width / 2 + x) + right) / 2), fine, i, kRaise, kHyphen);
        if (!after && lyric.separator == '_')
            drawer->DrawLyricExtension(ToInt(x + lyric.width / 2), ToInt(right), fine, i, kRaise, kExtender);
    }
}
