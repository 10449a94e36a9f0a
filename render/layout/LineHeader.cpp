// Line justification and the two header passes of a page line: where each bar's content starts
// after its clef, key and time signature, and the room left at the line's end for courtesy
// signatures before a change.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include <algorithm>
#include <climits>

namespace {

// "Show clefs": "in first system only."
constexpr int kShowClefsFirstSystemOnly = 1;

// Walks from the measure to its bar and on to the document's properties. A gap on that path counts
// as the setting being off, so clefs are then measured as usual.
bool ShowsClefsInFirstSystemOnly(const CMeasure& measure)
{
    const CSystem* bar = measure.GetSystem();
    const IPropertiesOwner* properties = bar ? bar->GetDocProperties() : nullptr;
    return properties && properties->GetInt(PROP_SHOW_CLEFS) == kShowClefsFirstSystemOnly;
}

// A start barline of a repeat that opens a section (kinds 4, 6, 7 and 8).
bool OpensRepeat(const CSystem* bar)
{
    const CBarlineChunk* barline = bar ? bar->GetStartBarline() : nullptr;
    if (!barline) return false;
    const int kind = barline->GetKind();
    return kind == BARLINE_LEFT_REPEAT || kind == BARLINE_DOUBLE_REPEAT || kind == BARLINE_LEFT_REPEAT_DOUBLE_END ||
           kind == BARLINE_LEFT_REPEAT_ENDING_END;
}

} // namespace

int CMeasure::GetStartClefWidth(int spacing) const
{
    const CClefChunk* clef = GetStartClef();
    if (!clef) return 0;
    // The setting drops only a clef carried in from another measure. A clef this measure holds
    // itself still takes its width.
    if (clef->GetMeasure() != this && ShowsClefsInFirstSystemOnly(*this)) return 0;
    return CClefChunk::GetWidth(spacing, false);
}

// At the line start the key in force is measured whichever measure owns it, since it is written
// again there. Further along the line only a measure with a key of its own takes room.
int CMeasure::GetKeySignatureWidth(int spacing, bool atLineStart) const
{
    const CKeySignatureChunk* key = GetKeySignature();
    if (!key) return 0;
    if (atLineStart) return key->GetWidth(spacing, false);
    return OwnsKeySignature() ? key->GetWidth(spacing, true) : 0;
}

// The widest line spacing on the line, so one unit serves all its staves. Spacings of 256 and, for
// tablature, 384 give max(256, 128) = 256 in LayoutSystemHeaders and 384 in LayoutLineEnd, which
// counts tablature in full. Without line staves the unit is 0.
int CPageLine::HeaderUnit(bool tablatureInFull) const
{
    int unit = 0;
    for (const auto& ls : m_lineStaves) {
        const int spacing = ls->GetLineSpacing();
        unit = std::max(unit, ls->IsTablature() && !tablatureInFull ? spacing / 3 : spacing);
    }
    return unit;
}

void CPageLine::Justify(int available)
{
    // Widened before the subtraction so that extreme insets cannot overflow. Only the stored width
    // is clamped; the factor below uses the full value.
    const long long content = static_cast<long long>(available) - m_rightInset - m_leftInset;
    m_contentWidth = static_cast<int>(std::clamp<long long>(content, INT_MIN, INT_MAX));
    // Also keeps the division below from a zero sum. The bars then keep their scale, while the
    // content width is already updated.
    if (m_widthSum <= 0) return;
    // With 1000 available, insets of 50 and 150 and bars adding up to 640, the content is 800 and
    // each bar is scaled by 1.25.
    const double factor = static_cast<double>(content) / static_cast<double>(m_widthSum);
    for (const tagPlacedSystem& placed : m_placed) placed.system->SetJustifiedScale(factor);
}

// Each edge builds on the one before it, and the clef and key columns take the widest staff, so a
// bar's content starts at the same x on all staves. With a unit of 256, a clef of 600, a key of
// 300 and a time signature of 400, the first bar gets 128, 728, 1028 and 1428.
void CPageLine::LayoutSystemHeaders()
{
    const int u = HeaderUnit(false);
    const int h = u / 2;
    for (size_t i = 0; i < m_placed.size(); ++i) {
        tagPlacedSystem& entry = m_placed[i];
        const int bar = static_cast<int>(i);
        entry.headerStart = h;
        if (i == 0) {
            int clef = 0;
            for (const auto& ls : m_lineStaves)
                if (const CMeasure* measure = ls->GetMeasure(0)) clef = std::max(clef, measure->GetStartClefWidth(ls->GetLineSpacing()));
            entry.clefEnd = entry.headerStart + clef;
        } else {
            // Later bars reserve no clef width. An opening repeat stands before the key here: with
            // a unit of 256 the edge moves from 128 to 512.
            entry.clefEnd = OpensRepeat(entry.system) ? entry.headerStart + h + u : entry.headerStart;
        }
        int key = 0;
        for (const auto& ls : m_lineStaves)
            if (const CMeasure* measure = ls->GetMeasure(bar))
                key = std::max(key, measure->GetKeySignatureWidth(ls->GetLineSpacing(), i == 0));
        entry.keyEnd = entry.clefEnd + key;
        entry.timeEnd = entry.keyEnd + entry.system->GetTimeSignatureSpace(u);
        entry.contentStart = entry.timeEnd;
        // On the line's first bar the repeat follows the time signature instead. With a unit of
        // 256, a time edge of 1428 becomes 1684 and the content starts at 2196.
        if (i == 0 && OpensRepeat(entry.system)) {
            entry.timeEnd += u;
            entry.contentStart = entry.timeEnd + 2 * u;
        }
        // The right inset is handed back unchanged because LayoutLineEnd sets it. That pass
        // likewise keeps the left inset, so neither undoes the other.
        entry.system->SetInsets(entry.contentStart, entry.system->GetRightInset());
    }
}

void CPageLine::LayoutLineEnd()
{
    // Cleared on all entries, as only the last one is filled in below.
    for (tagPlacedSystem& entry : m_placed) entry.courtesyTime = entry.courtesyKeyEnd = entry.courtesyEnd = entry.rightInset = 0;
    if (m_placed.empty()) return;
    tagPlacedSystem& last = m_placed.back();
    const CSystem* next = last.system->GetNextSystem();
    if (next) {
        const int u = HeaderUnit(true);
        const CTimeSignatureChunk* lastTime = last.system->GetTimeSignature();
        const CTimeSignatureChunk* nextTime = next->GetTimeSignature();
        // A different signature object marks the change, and it must also ask for a courtesy.
        last.courtesyTime = nextTime && nextTime != lastTime && nextTime->IsCourtesy() ? 2 * u : 0;
        last.courtesyKeyEnd = last.courtesyTime;
        const int bar = static_cast<int>(m_placed.size()) - 1;
        // The keys start side by side after the courtesy time signature, and the widest staff
        // decides where they end.
        for (const auto& ls : m_lineStaves) {
            const CMeasure* measure = ls->GetMeasure(bar);
            const CMeasure* following = measure ? measure->GetNextMeasure() : nullptr;
            const CKeySignatureChunk* key = following ? following->GetKeySignature() : nullptr;
            if (key && key != measure->GetKeySignature() && key->IsCourtesy())
                last.courtesyKeyEnd = std::max(last.courtesyKeyEnd, last.courtesyTime + key->GetWidth(ls->GetLineSpacing(), true));
        }
        // The half unit of padding is added only after a key. With a unit of 256, a time signature
        // gives 512 and a key of 300 ends at 812, so the end is 940; without the key it stays 512.
        last.courtesyEnd = last.courtesyKeyEnd == last.courtesyTime ? last.courtesyKeyEnd : last.courtesyKeyEnd + u / 2;
        last.rightInset = last.courtesyEnd;
    }
    // Every bar takes its entry's right inset; on the part's last line all are 0, so no inset of an
    // earlier layout stays behind.
    for (const tagPlacedSystem& entry : m_placed) entry.system->SetInsets(entry.system->GetLeftInset(), entry.rightInset);
}
