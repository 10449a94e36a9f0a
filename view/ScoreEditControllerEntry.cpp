// Note entry through the editing controller: palette tools applied by clicks, keys entering notes
// and rests at a caret.
//
// A left click in insert mode (or delete mode) becomes a NoteEntryClick: the measure of the current
// line staff under x, the staff position under y, the time at the insertion guide (after the hot
// element when the guide snapped to it, else the time column under x on the entered value's grid),
// the hot element, the palette's tool and dot, the stem-direction bit and the current voice. The
// keys are those of CNoteEntry; N turns note entry on and off, Esc or leaving insert mode ends it.
#include "view/ScoreEditController.h"

#include "platform/gdi/CDC.h"
#include "platform/ui/Wnd.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "view/NoteEntry.h"
#include "view/ScoreSelection.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr UINT kKeyEscape = 0x1B;
constexpr UINT kKeyToggle = 'N';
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

bool CScoreEditController::IsLiveMeasure(const CMeasure* measure) const
{
    if (!measure || !m_score) return false;
    for (int p = 0; p < m_score->GetPartCount(); ++p) {
        const CSystemManager* grid = m_score->GetPart(p) ? m_score->GetPart(p)->GetGrid() : nullptr;
        for (int j = 0; grid && j < grid->GetSystemCount(); ++j) {
            const CSystem* bar = grid->GetSystem(j);
            for (int s = 0; bar && s < bar->GetMeasureCount(); ++s)
                if (bar->GetMeasure(s) == measure) return true;
        }
    }
    return false;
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
    if (m_noteEntryOn && !IsNoteEntryOn()) EndNoteEntry();   // insert mode was left
    if ((!insert && !erase) || IsGraphEditing() || IsScanPane()) return false;
    CNoteEntry* entry = GetNoteEntry();
    if (!entry || !EnsureValid()) return false;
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
    }
    const NoteEntryResult result = entry->ApplyClick(click);
    if (result == NoteEntryResult::Ignored) return false;
    if (result == NoteEntryResult::Refused) {
        MessageBeep(kSimpleBeep);
        return true;
    }
    CDurationChunk* entered = kind ? entry->GetLastEntry() : nullptr;
    m_entryClickMeasure = click.measure;
    m_entryClickTime = click.time;
    if (m_noteEntryOn && EndOfHot(entered, measure, end)) {
        // The caret goes on after what the click entered.
        if (end >= measure->GetBarDuration() && measure->GetNextMeasure()) entry->SetCaret(measure->GetNextMeasure(), 0);
        else entry->SetCaret(measure, static_cast<int>(std::min<long long>(end, measure->GetBarDuration())));
    }
    FinishEntryEdit(m_noteEntryOn ? entered : nullptr);
    return true;
}

void CScoreEditController::ClearEntrySelection()
{
    if (m_part) m_part->DeselectAll();
    m_selection->ClearItems();
    m_selection->ClearElements();
    m_selection->ClearMeasures();
}

void CScoreEditController::FinishEntryEdit(CDurationChunk* entered)
{
    UpdateLayout();
    ValidateCursor();
    if (entered) {
        ClearEntrySelection();
        m_selection->AddObject(entered);
        m_selection->Apply();
    }
    NoteEntryHistory();
    InvalidateView();
    NotifyViews();
}

void CScoreEditController::ShowEntryCaret()
{
    CNoteEntry* entry = m_noteEntry.get();
    CMeasure* measure = entry ? entry->GetCaretMeasure() : nullptr;
    if (!measure || !m_part || !EnsureValid()) return;
    // The line staff that shows the caret's measure becomes the current one.
    CLineStaff* shown = nullptr;
    for (int p = 0; p < m_part->GetPageCount() && !shown; ++p) {
        CScorePage* page = m_part->GetPage(p);
        for (int l = 0; page && l < page->GetLineCount() && !shown; ++l) {
            CPageLine* line = page->GetLine(l);
            for (int s = 0; line && s < line->GetLineStaffCount() && !shown; ++s) {
                CLineStaff* lineStaff = line->GetLineStaff(s);
                if (!lineStaff || lineStaff->IndexOfMeasure(measure) < 0) continue;
                shown = lineStaff;
                if (lineStaff != m_lineStaff) {
                    m_pageIndex = m_score->IndexOfPage(page);
                    m_lineIndex = l;
                    m_lineStaffIndex = s;
                    m_snapshot = 0;
                    EnsureValid();
                }
            }
        }
    }
    if (!shown || shown != m_lineStaff) return;
    // The caret's x on the canvas: the measure's place on the line staff and the time's position.
    int offset = 0;
    for (int i = 0; i < m_lineStaff->IndexOfMeasure(measure); ++i)
        if (const CMeasure* before = m_lineStaff->GetMeasure(i)) offset += before->GetSystemWidth();
    offset += measure->GetContentLeft() +
              static_cast<int>(static_cast<long long>(measure->GetContentWidth()) * measure->TimeToPosition(entry->GetCaretTime()) /
                               kPositionUnits);
    if (m_view && m_view->m_hWnd) {
        const CRect visible = m_view->GetVisibleRect();
        ScrollToLine(offset, &visible);
    }
    // The guide marks the caret at the staff's middle line.
    m_drawer->SetCurrentLineStaff(m_lineStaff);
    const int x = LineStaffLeft(m_lineStaff) + offset;
    const tagDocPoint at = MakeDocPoint(CPoint(static_cast<int>(x * GetZoom() / 100), m_drawer->StaffPositionToY(0x88004)),
                                        GetZoom());
    CheckGuideStaff();
    CDC* dc = GetViewDC();
    if (m_guideStaff != m_lineStaff) EraseInsertCursor(dc);
    if (dc) {
        m_guide->active = true;
        m_guide->next.controllerA = at.pixels.x;
        m_guide->next.row = at.pixels.y;
        m_guide->next.lineX = x;
        m_guide->next.controllerB = at.units.y;
        m_guideStaff = m_lineStaff;
        m_guideCounter = m_score->GetChangeCounter();
        m_guideLeft = LineStaffLeft(m_lineStaff);
        m_guideTablature = m_lineStaff->IsTablature();
        m_guide->Move(dc, m_guideLeft, m_guideStaff, m_guideTablature);
        m_guide->shown = m_guide->next;
        m_guideVisible = true;
    }
    ReleaseViewDC(dc);
}

void CScoreEditController::EndNoteEntry()
{
    if (!m_noteEntryOn) return;
    m_noteEntryOn = false;
    ClearEntrySelection();
    if (CDC* dc = GetViewDC()) {
        EraseInsertCursor(dc);
        ReleaseViewDC(dc);
    }
    m_guideVisible = false;
    InvalidateView();
    NotifyViews();
}

bool CScoreEditController::EntryHistoryMoved() const
{
    const COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    if (!history) return true;
    return history->GetCurrentAction() != m_entryAction || history->GetCurrentIndex() != m_entryIndex;
}

void CScoreEditController::NoteEntryHistory()
{
    const COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    m_entryAction = history ? history->GetCurrentAction() : nullptr;
    m_entryIndex = history ? history->GetCurrentIndex() : -1;
}

bool CScoreEditController::IsNoteEntryOn() const { return m_noteEntryOn && m_palette->IsMode(TOOLMODE_INSERT); }

bool CScoreEditController::OnNoteEntryKey(UINT key, bool shift, bool ctrl)
{
    if (m_noteEntryOn && !IsNoteEntryOn()) EndNoteEntry();   // insert mode was left
    if (!m_noteEntryOn) {
        if (key != kKeyToggle || shift || ctrl || !m_palette->IsMode(TOOLMODE_INSERT) || IsGraphEditing()) return false;
        CNoteEntry* entry = GetNoteEntry();
        if (!entry || !EnsureValid()) return false;
        // The caret starts at the last click, else at the current line's start.
        CMeasure* start = nullptr;
        int time = 0;
        if (IsLiveMeasure(m_entryClickMeasure)) {
            start = const_cast<CMeasure*>(m_entryClickMeasure);
            time = m_entryClickTime;
        } else if (m_lineStaff && m_lineStaff->GetMeasureCount() > 0) {
            start = m_lineStaff->GetMeasure(0);
        }
        if (!start) {
            MessageBeep(kSimpleBeep);
            return true;
        }
        entry->SetCaret(start, time);
        entry->ForgetLastEntry();
        entry->SetVoice(std::clamp(m_currentVoice - 1, 0, 3));
        // The value and dot the palette holds.
        const UINT tool = m_palette->GetCurrentTool();
        if (const int kind = CNoteEntry::KindOfTool(tool)) entry->SetValue(kind);
        entry->SetDotted(m_palette->FindSelectedTool(ID_TOOL_DOT, ID_TOOL_DOT) != 0);
        m_noteEntryOn = true;
        NoteEntryHistory();
        ShowEntryCaret();
        return true;
    }
    if ((key == kKeyToggle && !shift && !ctrl) || key == kKeyEscape) {
        EndNoteEntry();
        return true;
    }
    CNoteEntry* entry = m_noteEntry.get();
    if (!entry) return false;
    // An undo or another command since the last entry: the chord entered last may be gone, and the
    // caret's bar with it.
    if (EntryHistoryMoved()) {
        entry->ForgetLastEntry();
        if (!IsLiveMeasure(entry->GetCaretMeasure())) {
            EnsureValid();
            entry->SetCaret(m_lineStaff && m_lineStaff->GetMeasureCount() > 0 ? m_lineStaff->GetMeasure(0) : nullptr, 0);
        }
        NoteEntryHistory();
    }
    entry->SetVoice(std::clamp(m_currentVoice - 1, 0, 3));
    const NoteEntryResult result = entry->OnKey(key, shift, ctrl);
    switch (result) {
    case NoteEntryResult::Ignored: return false;
    case NoteEntryResult::Refused: MessageBeep(kSimpleBeep); return true;
    case NoteEntryResult::Handled: ShowEntryCaret(); return true;
    case NoteEntryResult::Done: break;
    }
    FinishEntryEdit(entry->GetLastEntry());
    if (!entry->GetLastEntry()) ClearEntrySelection();
    ShowEntryCaret();
    return true;
}
