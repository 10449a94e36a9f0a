// The screen items a measure makes on a line staff: its start clef and key signature at a line
// start, the signatures that begin in it, its elements, the lyric markers of its vertical events,
// the courtesy signatures at a line end, and the items of its bar's barlines and jumps.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/PageLine.h"
#include "render/layout/ItemBuilder.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include <algorithm>
#include <climits>

namespace {

// Flags of the clef in force at a measure start: drawn full size, and standing in an earlier
// measure.
constexpr DWORD kClefAtMeasureStart = 0x1;
constexpr DWORD kClefFromEarlierMeasure = 0x80;
// Flag of the items of a measure that starts a line.
constexpr DWORD kStartsLine = 0x2;
// Flag of a key signature at a line start (no cancelling naturals).
constexpr DWORD kKeyAtLineStart = 0x1;
// Fine positions of a barline's hit items: a step below the bottom line to a step above the top.
constexpr int kBarlineBottom = 0x87FFF00;
constexpr int kBarlineTop = 0x8800900;
// "Show clefs": "in all systems."
constexpr int kShowClefsInAllSystems = 0;

const CScore* ScoreOf(const CSystem* bar)
{
    const CPart* part = bar ? bar->GetPart() : nullptr;
    return part ? part->GetScore() : nullptr;
}

bool ShowsHidden(const CSystem* bar)
{
    const CScore* score = ScoreOf(bar);
    return score && score->IsShowingHiddenSymbols();
}

bool ShowsClefsInAllSystems(const CSystem* bar)
{
    const CScore* score = ScoreOf(bar);
    const IPropertiesOwner* properties = score ? score->GetDocProperties() : nullptr;
    return !properties || properties->GetInt(PROP_SHOW_CLEFS) == kShowClefsInAllSystems;
}

bool OpensRepeat(int kind)
{
    return kind == BARLINE_LEFT_REPEAT || kind == BARLINE_DOUBLE_REPEAT || kind == BARLINE_LEFT_REPEAT_DOUBLE_END ||
           kind == BARLINE_LEFT_REPEAT_ENDING_END;
}

// A barline item: the barline's x in the value, the barline flag with the given ones.
void NewBarlineItem(CScreenItemPool* pool, std::vector<DWORD>& list, CBarlineChunk* barline, long long left,
                    long long right, long long value, DWORD flags)
{
    NewClampedItem(*pool, list, barline, left, kBarlineTop, right, kBarlineBottom, value, ITEM_BARLINE | flags);
}

} // namespace

void CMeasure::BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list, std::vector<DWORD>& lyricList,
                          bool startsLine, bool endsLine, const tagPlacedSystem* placed)
{
    m_lineX = x;
    if (!pool) return;
    const bool showHidden = ShowsHidden(m_bar);
    const long long at = x;
    // 1. The clef in force at the line start.
    if (startsLine && m_startClef && (ShowsClefsInAllSystems(m_bar) || m_startClef->GetMeasure() == this) &&
        m_startClef->GetsScreenItems()) {
        DWORD flags = kClefAtMeasureStart;
        if (m_startClef->GetMeasure() != this || m_startClef->GetPosition() != 0) flags |= kClefFromEarlierMeasure;
        m_startClef->BuildMeasureItems(pool, SaturateToInt(at + (placed ? placed->headerStart : 0)), unit, list, flags);
    }
    // 2. The key signature at a line start, or where it begins.
    if (m_key && (startsLine || OwnsKeySignature()) && (!m_key->IsHidden() || showHidden))
        m_key->BuildItems(pool, SaturateToInt(at + (placed ? placed->clefEnd : 0)), unit, list, startsLine ? kKeyAtLineStart : 0,
                          m_startClef);
    // 3. The time signature where it begins.
    CTimeSignatureChunk* time = m_bar ? m_bar->GetTimeSignature() : nullptr;
    if (time && time->IsFirstSystem(m_bar) && (!time->IsHidden() || showHidden))
        time->BuildItems(pool, SaturateToInt(at + (placed ? placed->keyEnd : 0)), unit, list);
    // 4. The elements.
    for (const auto& chunk : m_chunks)
        if (chunk->GetsScreenItems()) chunk->BuildMeasureItems(pool, x, unit, list, startsLine ? kStartsLine : 0);
    // 5. The lyric markers.
    BuildLineStartMarkers(pool, x, unit, lyricList);
    // 6. The courtesy signatures of the next bar at the line end.
    const CSystem* next = m_bar ? m_bar->GetNextSystem() : nullptr;
    if (!endsLine || !next) return;
    const long long end = at + GetSystemWidth();
    CTimeSignatureChunk* nextTime = next->GetTimeSignature();
    if (nextTime && nextTime != time && nextTime->IsCourtesy() && (!nextTime->IsHidden() || showHidden))
        nextTime->BuildItems(pool, SaturateToInt(end - (placed ? placed->courtesyTime : 0)), unit, list);
    const CMeasure* following = GetNextMeasure();
    CKeySignatureChunk* nextKey = following ? following->GetKeySignature() : nullptr;
    if (nextKey && nextKey != m_key && nextKey->IsCourtesy() && (!nextKey->IsHidden() || showHidden))
        nextKey->BuildItems(pool, SaturateToInt(end - (placed ? placed->courtesyKeyEnd : 0)), unit, list, 0, m_endClef);
}

void CMeasure::BuildBarlineItems(CScreenItemPool* pool, bool atLineStart, int x, int unit, std::vector<DWORD>& list,
                                 std::vector<DWORD>& barlineList, bool firstLineStaff, bool lineStart, bool lastMeasure,
                                 const tagPlacedSystem* placed)
{
    CBarlineChunk* barline = m_bar ? (atLineStart ? m_bar->GetStartBarline() : m_bar->GetEndBarline()) : nullptr;
    if (!pool || !barline) return;
    const bool showHidden = ShowsHidden(m_bar);
    if (barline->IsHidden() && !showHidden) return;
    const long long at = x;
    const long long half = unit / 2;
    const long long left = lineStart ? at : at - half;
    const long long right = atLineStart ? half + (placed ? placed->headerStart : 0) : at + half;
    DWORD flags = 0;
    if (lineStart) flags |= ITEM_LINE_START_BARLINE;
    if (lastMeasure) flags |= ITEM_LINE_END_BARLINE;
    NewBarlineItem(pool, barlineList, barline, left, right, at, flags);
    // The jumps belong to the whole system: their items go with the line's first line staff.
    if (firstLineStaff) barline->BuildJumpItems(pool, x, list, unit, lineStart, lastMeasure, showHidden);
    // A repeat opening the line is drawn again after the line's signatures.
    if (lineStart && OpensRepeat(barline->GetKind())) {
        const long long g = at + (placed ? placed->timeEnd : 0);
        NewBarlineItem(pool, barlineList, barline, g - half, g + half, g, ITEM_SECOND_START_BARLINE);
    }
}

void CMeasure::BuildLyricItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& lyricList)
{
    m_lineX = x;
    BuildLineStartMarkers(pool, x, unit, lyricList);
}

void CMeasure::BuildLineStartMarkers(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list)
{
    if (!pool) return;
    for (const auto& chunk : m_chunks)
        if (chunk->GetTag() == TAG_VERT && chunk->GetsScreenItems())
            static_cast<CVerticalEventChunk*>(chunk.get())->BuildLineStartMarker(pool, x, unit, list);
}
