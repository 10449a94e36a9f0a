// Note entry through the editing controller: the palette tool applied by a left click.
//
// A left click in insert mode (or delete mode) becomes a NoteEntryClick: the measure of the current
// line staff under x, the staff position under y, the time at the insertion guide (after the hot
// element when the guide snapped to it, else the time column under x on the entered value's grid,
// but never past the end of the voice),
// the hot element, the palette's tool and dot, the stem-direction bit and the current voice. Keys
// only choose tools and modes (the view's key tables); they enter nothing themselves.
#include "view/ScoreEditController.h"

#include "platform/ui/Wnd.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationTransaction.h"
#include "view/NoteEntry.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr UINT kSimpleBeep = 0xFFFFFFFF;
constexpr int kPositionUnits = 32768;

// Where an element ends: its measure and the time after it (a note's chord, a chord, a rest
// or a vertical event); false for other elements.
bool EndOfHot(const CChunk* element, CMeasure*& measure, long long& end)
{
    auto* chunk = const_cast<CChunk*>(element);
    if (auto* note = dynamic_cast<CNoteChunk*>(chunk)) chunk = note->GetStem();
    if (auto* entry = dynamic_cast<CDurationChunk*>(chunk); entry && entry->GetVerticalEvent()) {
        measure = entry->GetMeasure();
        end = static_cast<long long>(entry->GetVerticalEvent()->GetStartTime()) + entry->GetDuration(true);
        return measure != nullptr;
    }
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk); event && !event->IsGrace()) {
        measure = event->GetMeasure();
        end = static_cast<long long>(event->GetStartTime()) + event->GetDuration(true);
        return measure != nullptr;
    }
    return false;
}

// Where the voice's last entry in the measure ends (0 for a voice without entries there).
int VoiceEnd(const CMeasure& measure, int voice)
{
    long long end = 0;
    for (CMeasureChunk* c = measure.FindFirstChunk(TAG_VERT); c; c = measure.FindNextChunk(c, TAG_VERT)) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(c);
        const CDurationChunk* entry = event && !event->IsGrace() ? event->GetVoiceEntry(voice) : nullptr;
        if (entry) end = std::max(end, static_cast<long long>(event->GetStartTime()) + entry->GetDuration(true));
    }
    return static_cast<int>(std::min<long long>(end, measure.GetBarDuration()));
}

// The latest time whose interpolated position is not right of the position.
int TimeAtPosition(const CMeasure& measure, int position)
{
    int low = 0;
    int high = measure.GetBarDuration();
    if (high <= 0) return 0;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (measure.TimeToPosition(mid) <= position) low = mid;
        else high = mid - 1;
    }
    return low;
}

} // namespace

void CScoreEditController::NoteEntryDeleter::operator()(CNoteEntry* entry) const { delete entry; }

CNoteEntry* CScoreEditController::GetNoteEntry()
{
    if (!m_noteEntry && m_transaction) m_noteEntry.reset(new CNoteEntry(*m_transaction));
    return m_noteEntry.get();
}

CMeasure* CScoreEditController::EntryMeasureAt(const tagDocPoint& point, int length, int* time)
{
    *time = 0;
    if (!m_lineStaff) return nullptr;
    CMeasure* measure = nullptr;
    int offset = 0;
    if (!m_lineStaff->HitMeasure(point.units.x, &measure, &offset, false) || !measure) return nullptr;
    const int width = measure->GetContentWidth();
    int position = 0;
    if (width > 0)
        position = static_cast<int>(std::clamp<long long>(
            static_cast<long long>(offset - measure->GetContentLeft()) * kPositionUnits / width, 0, kPositionUnits - 1));
    // A click near an event's column takes its time (a note joins the chord there).
    const int reach = std::max(1, std::min(measure->GetStaffSpaceInPositions(), kPositionUnits / 16));
    if (const CVerticalEventChunk* event = measure->FindNearestVert(position, 0);
        event && !event->IsGrace() && std::abs(event->GetPosition() - position) <= reach) {
        *time = event->GetStartTime();
        return measure;
    }
    const int bar = measure->GetBarDuration();
    int at = TimeAtPosition(*measure, position);
    // The nearest point of the entered value's grid that leaves room for it in the bar.
    if (length > 0) {
        at = (at + length / 2) / length * length;
        if (at + length > bar) at = std::max(0, (bar - length) / length * length);
    }
    *time = std::clamp(at, 0, std::max(0, bar - 1));
    return measure;
}

bool CScoreEditController::ApplyEntryClick(const tagDocPoint& point)
{
    const bool insert = m_palette->IsMode(TOOLMODE_INSERT) && !IsHiddenSymbolsMode();
    const bool erase = m_palette->IsMode(TOOLMODE_DELETE);
    if ((!insert && !erase) || IsGraphEditing() || IsScanPane()) return false;
    CNoteEntry* entry = GetNoteEntry();
    if (!entry || !EnsureValid()) return false;
    // The expression tool asks for the text of the new element first.
    if (insert && m_palette->GetCurrentTool() == CExpressionChunk::kToolId) return InsertExpressionAt(point);
    // The chord tool asks for the chord of the new symbol first.
    if (insert && m_palette->GetCurrentTool() == IDS_TOOL_GUITAR_CHORD) return InsertGuitarChordAt(point);
    // The hot element and the stem direction as the pointer left them (tracking them again at the
    // same point changes nothing).
    TrackHover(point, false);
    UpdateStemDirection(point);
    NoteEntryClick click;
    click.tool = m_palette->GetCurrentTool();
    click.dotTool = m_palette->FindSelectedTool(ID_TOOL_DOT, ID_TOOL_DOUBLE_DOT);
    click.modeFlags = m_palette->GetToolMode() & (NOTE_ENTRY_STEM_DOWN | NOTE_ENTRY_INSERT | NOTE_ENTRY_DELETE);
    if (!insert) click.modeFlags &= ~NOTE_ENTRY_INSERT;
    click.voice = std::clamp(m_currentVoice - 1, 0, 3);
    // The custom time signature tool's fraction is kept with the palette's values.
    click.timeNumerator = m_palette->GetCustomValue(1);
    click.timeDenominator = m_palette->GetCustomValue(2);
    const CScreenItem* hot = GetHotItem();
    click.hot = hot ? const_cast<CChunk*>(hot->element) : nullptr;
    if (m_lineStaff) {
        m_drawer->SetCurrentLineStaff(m_lineStaff);
        click.staffPosition = m_drawer->YToCrossStaffPosition(point.pixels.y, false, STAFF_SELECT_CURRENT) & 0xFFFF;
    }
    const int kind = CNoteEntry::KindOfTool(click.tool);
    const bool guideSnaps = click.tool >= ID_TOOL_NOTE_BREVE && click.tool <= ID_TOOL_NOTE_LAST;
    CMeasure* measure = nullptr;
    long long end = 0;
    if (guideSnaps && EndOfHot(click.hot, measure, end)) {
        // The guide stands right after the hot element: the entry goes where it ends.
        if (end >= measure->GetBarDuration() && measure->GetNextMeasure()) {
            click.measure = measure->GetNextMeasure();
            click.time = 0;
        } else {
            click.measure = measure;
            click.time = static_cast<int>(std::min<long long>(end, measure->GetBarDuration()));
        }
    } else {
        click.measure = EntryMeasureAt(point, kind ? CNoteEntry::LengthOf(kind, 0) : 0, &click.time);
        // A voice runs without gaps: a note or rest clicked past the voice's end follows it
        // there, and stands where its time puts it.
        if (kind != 0 && click.measure) click.time = std::min(click.time, VoiceEnd(*click.measure, click.voice));
    }
    // A note or rest entered by a click and the re-beaming and re-spacing of its bar (when those
    // toggles are on) are one undo step; the respacing moves the later columns so that the next
    // click finds its time where the bar now shows it.
    const bool arrange = insert && kind != 0 && m_transaction &&
                         m_palette->IsMode(TOOLMODE_AUTO_SPACING | TOOLMODE_AUTO_BEAMING);
    if (arrange) m_transaction->Begin(click.tool >= ID_TOOL_NOTE_BREVE && click.tool <= ID_TOOL_NOTE_LAST ? IDS_INSERT_NOTE : IDS_INSERT_REST);
    const NoteEntryResult result = entry->ApplyClick(click);
    if (arrange) {
        if (result == NoteEntryResult::Done && click.measure) {
            if (m_palette->IsMode(TOOLMODE_AUTO_BEAMING)) click.measure->Rebeam(m_transaction);
            if (m_palette->IsMode(TOOLMODE_AUTO_SPACING) && click.measure->GetSystem())
                click.measure->GetSystem()->ArrangeEvents(*m_transaction);
        }
        m_transaction->End();
    }
    if (result == NoteEntryResult::Ignored) return false;
    if (result == NoteEntryResult::Refused) {
        MessageBeep(kSimpleBeep);
        return true;
    }
    FinishEntryEdit();
    return true;
}

void CScoreEditController::FinishEntryEdit()
{
    UpdateLayout();
    ValidateCursor();
    InvalidateView();
    NotifyViews();
}
