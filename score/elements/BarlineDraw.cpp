// Drawing barlines (with their bar numbers and ending brackets) and jump symbols.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"

namespace {

// "Appearance" of the bar numbers.
constexpr int kNumbersNone = 0;
constexpr int kNumbersAtLineStarts = 1;
// What the settings answer without a document.
constexpr int kDefaultNumbersAppearance = 2;

// Kinds 7 and 8 count as well: they differ from a plain left repeat only in how they end a page
// line.
bool OpensRepeat(int kind)
{
    return kind == BARLINE_LEFT_REPEAT || kind == BARLINE_DOUBLE_REPEAT || kind == BARLINE_LEFT_REPEAT_DOUBLE_END ||
           kind == BARLINE_LEFT_REPEAT_ENDING_END;
}

} // namespace

void CBarlineChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra)
{
    if (!drawer || !item || !item->lineStaff) return;
    const CPageLine* line = item->lineStaff->GetPageLine();
    if (!line) return;
    // One barline per system: the bottom line staff's item draws it over every staff.
    if (!extra && item->lineStaff != line->GetLastLineStaff()) return;
    // The line staff is switched twice below, so the caller's is kept here and put back at the
    // end.
    const CLineStaff* remembered = drawer->GetCurrentLineStaff();
    drawer->PushElementColor(static_cast<int>(flags | DRAW_FULL_STRENGTH), -1, 0);
    if (const CLineStaff* first = line->GetFirstLineStaff()) drawer->SetCurrentLineStaff(first);
    drawer->PushOrigin();
    drawer->m_xOrigin += item->value;

    // An item flagged as the second start barline is drawn as a left repeat whatever the kind,
    // with no number and no closing of an ending.
    const bool normal = (item->flags & ITEM_SECOND_START_BARLINE) == 0;
    const bool atLineStart = normal && m_barAfter && line->GetFirstSystem() == m_barAfter;
    const bool atLineEnd = m_barBefore && line->GetLastSystem() == m_barBefore;
    drawer->DrawBarline(normal ? m_kind : BARLINE_LEFT_REPEAT, atLineStart, atLineEnd);

    if (const CLineStaff* shown = line->GetFirstShownLineStaff()) drawer->SetCurrentLineStaff(shown);
    const IPropertiesOwner* document = (m_part ? m_part->GetDocProperties() : nullptr);
    int number = normal ? m_barNumber : 0;
    // From here on 0 means that no number is drawn. The part's first barline, with no bar before
    // it, shows one only if a document asks for it.
    if (!m_barBefore && !(document && document->GetBool(PROP_NUMBER_FIRST_MEASURE))) number = 0;
    const int appearance = document ? document->GetInt(PROP_MEASURE_NUMBER_APPEARANCE) : kDefaultNumbersAppearance;
    if (appearance == kNumbersNone || (appearance == kNumbersAtLineStarts && !atLineStart)) number = 0;
    // A barline at a line end leaves its number out, and so does one that carries an ending mask.
    if (number >= 1 && !atLineEnd && m_endingMask == 0) drawer->DrawMeasureNumber(number);

    // A repeat opening the line shows its ending after the line's signatures, at its second item.
    const DWORD endings = atLineStart && OpensRepeat(m_kind) ? 0 : m_endingMask;
    // At a line start the ending is not closed, nor at the second item, so the end flag takes
    // effect only inside a line or at its end.
    const bool closes = normal && m_endingEnd && !atLineStart;
    drawer->DrawVoltas(atLineStart, atLineEnd, static_cast<int>(endings), closes);

    // Origin, line staff and colour are restored before the jumps are drawn, since each jump is
    // placed by its own item's value and pushes its own colour.
    drawer->PopOrigin();
    drawer->SetCurrentLineStaff(remembered);
    drawer->PopElementColor(1);
    if (extra)
        for (const auto& jump : m_jumps) jump->DrawScreenItemsOf(item->lineStaff, drawer, item->lineStaff, flags, extra);
}

// The origin is not moved here, unlike for a barline; the item's value is passed on as the
// position. A hidden jump that does have an item is still drawn, with the hidden flag added to its
// colour.
void CJumpChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    drawer->PushElementColor(static_cast<int>(flags | (IsHidden() ? DRAW_HIDDEN : 0)), -1, 0);
    drawer->DrawJumpAt(item->value, static_cast<int>(m_placement), m_kind);
    drawer->PopElementColor(1);
}
