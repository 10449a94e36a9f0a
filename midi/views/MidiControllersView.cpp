/*
 * Shows one lane of a track, either note velocities, tempo or one controller, as lines over time,
 * and lets the user draw new values with the mouse. RebuildLayout resets the carried values and
 * refills the measure blocks with items in ticks and value units, which DrawLanes turns into
 * pixels. The carried values hold what is in force at the end of each system, so the systems have
 * to be filled in ascending order. A mouse stroke opens one undo action on press, edits the model
 * piece by piece while moving, and closes the action on release. Controller and tempo edits
 * rebuild the layout after each piece, while velocity edits adjust the shown items in place until
 * the release.
 */
#include "midi/views/MidiControllersView.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiSplitter.h"
#include "midi/views/MidiViewDocument.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLaneTempoLow = 20;
constexpr int kLaneTempoHigh = 300;
constexpr int kLaneTempoRange = kLaneTempoHigh - kLaneTempoLow;
constexpr int kLaneScaleFontHeight = 18;
constexpr int kLaneArrowCursor = 32512;

// Turns ticks or value units into pixels and drops the fraction: 10 ticks at zoom 0.25 give 2
// pixels.
int LanePx(double v, double zoom) { return static_cast<int>(v * zoom); }

// Lanes 0 and 1 are velocity and tempo, so controller 1 is lane 2 and controller 7 is lane 8. The
// result means something only for controller lanes.
int ControllerOfLane(int lane) { return lane - 1; }
}  // namespace

IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiTrackGridView)

BEGIN_MESSAGE_MAP(CMidiControllersView, CMidiTrackGridView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_CONTROL(CBN_SELCHANGE, ID_MIDI_LANE_CHOOSER, OnLaneChosen)
END_MESSAGE_MAP()

CMidiControllersView::CMidiControllersView()
{
    m_nLeftBand = 100;
    // A quarter pixel per tick: four ticks share one pixel.
    m_zoomX = 0.25;
    // Only a starting value; UpdateScrollSizes fits the vertical zoom to the height of the pane.
    m_zoomY = 1.0;
    m_minZoomY = 0.01;
    m_gridBackground = 0xFFFFFF;
    m_velocityPen.CreatePen(PS_SOLID, 3, MIDI_LANE_VELOCITY_COLOUR);
    m_stepPen.CreatePen(PS_SOLID, 3, MIDI_LANE_STEP_COLOUR);
}

// ---- set-up ----

int CMidiControllersView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMidiViewBase::OnCreate(lpcs) == -1)
        return -1;
    // The entry index is the lane: velocity, tempo, then the controllers 1-127.
    if (!m_chooser.CreateChooser(this, m_nLeftBand, m_nTopBand))
        return -1;
    m_chooser.SetCurSel(m_lane);
    PlaceChooser();
    return 0;
}

void CMidiControllersView::PlaceChooser()
{
    // The bands can change before the window exists; OnCreate places the chooser once it has been
    // made.
    if (!m_chooser.m_hWnd)
        return;
    m_chooser.Fit(m_nLeftBand, m_nTopBand);
}

void CMidiControllersView::SetTopBandHeight(int px)
{
    // The member is compared after the base call, not the argument, so the chooser moves only when
    // the height really changed.
    const int old = m_nTopBand;
    CMidiTrackGridView::SetTopBandHeight(px);
    if (m_nTopBand != old)
        PlaceChooser();
}

void CMidiControllersView::SetLeftBandWidth(int px)
{
    // Same pattern as for the top band: the chooser spans both bands, so either change places it
    // again.
    const int old = m_nLeftBand;
    CMidiTrackGridView::SetLeftBandWidth(px);
    if (m_nLeftBand != old)
        PlaceChooser();
}

void CMidiControllersView::OnSize(UINT nType, int cx, int cy)
{
    CMidiTrackGridView::OnSize(nType, cx, cy);
    // The vertical zoom depends on the pane height, so each resize has to compute it again.
    UpdateScrollSizes();
}

void CMidiControllersView::UpdateScrollSizes()
{
    CMidi* song = GetMidi();
    m_songLength = song ? song->GetEndTick() : 0;
    // The length of the shown part replaces that of the song whenever there is a part.
    if (m_part)
        m_songLength = m_part->GetEndTick();
    // The 128 units fill the pane below the top band; a pane lower than its band takes the
    // smallest zoom, so the value scale never divides by an empty cell.
    const int height = GetViewClientRect().Height() - m_nTopBand;
    // A pane with 256 pixels below its top band gets zoom 2.0, so each unit is two pixels high.
    if (SetZoomY(static_cast<double>(height) / kUnits))
        m_zoomYChanged = true;
    // The horizontal step is rounded up, so that a zoom below 1 still scrolls by one pixel and not
    // by zero.
    SetScrollSizes(LanePx(m_songLength, m_zoomX), LanePx(kUnits, m_zoomY), static_cast<int>(std::ceil(m_zoomX)), 1);
}

void CMidiControllersView::SetTrack(CMidiTrack* track)
{
    // Setting the same track again costs nothing, but null always goes on, so that the layout and
    // the window are brought up to date without a track.
    if (track == m_track && track)
        return;
    CMidiTrackGridView::SetTrack(track);
    RebuildLayout();
    UpdateScrollSizes();
    if (m_hWnd)
        Invalidate(TRUE);
}

// ---- layout ----

CMidiObject* CMidiControllersView::GetRowMeasure(CMidiSystem* system, int) const
{
    // The lane shows a single track, so the row number plays no part.
    return system && m_track ? system->GetTrackMeasure(m_track) : nullptr;
}

void CMidiControllersView::RefillCarried()
{
    // One entry per system of the part. Each starts at the lane's default, which stays in force
    // where FillSteps finds nothing to record.
    m_carried.assign(static_cast<size_t>(m_part ? m_part->GetSystemCount() : 0), LaneDefault());
}

void CMidiControllersView::RebuildLayout()
{
    // Must run before the base lays out the blocks: FillSteps reads and writes these entries, and
    // old ones would belong to another lane, track or number of systems.
    RefillCarried();
    CMidiTrackGridView::RebuildLayout();
}

// Units count downwards from the top, so high values give small units. In the tempo lane 300 gives
// 0, 20 gives 127 and 120 gives 82, because -100 * 127 / 280 is cut to -45. A tempo outside 20 to
// 300 gives a unit outside 0 to 127.
int CMidiControllersView::UnitOfValue(int value) const
{
    if (m_lane == MIDI_LANE_TEMPO)
        return (kLaneTempoLow - value) * 127 / kLaneTempoRange + 127;
    return 127 - value;
}

void CMidiControllersView::FillMeasureRect(CMidiMeasureRect& block, CMidiObject* object, int)
{
    // Cleared before the type test, so a block without a measure ends up empty instead of keeping
    // old items.
    block.ClearItems();
    auto* measure = dynamic_cast<CMidiMeasure*>(object);
    if (!measure)
        return;
    if (m_lane == MIDI_LANE_VELOCITY)
        FillVelocities(block, measure);
    else
        FillSteps(block, measure);
}

void CMidiControllersView::FillVelocities(CMidiMeasureRect& block, CMidiMeasure* measure)
{
    const CMidiSystem* system = block.m_system;
    // Event positions count from the system's start but items from the block's left edge; the
    // offset is the distance between the two.
    const int offset = system ? block.left - system->GetStartTick() : 0;
    const int length = system ? system->GetMeasureTicks() : block.Width();
    const bool notated = m_timeMode == MIDI_TIME_NOTATED;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
        // Later pieces of a split note get no line of their own; the first piece stands for the
        // whole note, and StrokeVelocities passes its new value on to the others.
        if (!note || !ShowsEvent(note) || note->GetPreviousPiece())
            continue;
        const int time = (notated ? note->GetNotatedPosition() : note->GetPlayedPosition()) - offset;
        const int duration = notated ? note->GetNotatedLength() : note->GetPlayedLength();
        if (time < 0)
            continue;
        if (time >= length || duration < 1)
            break;
        const int velocity = notated ? note->GetNotatedVelocity() : note->GetVelocity();
        auto item = std::make_unique<CMidiControllerRect>(note);
        // The rectangle reaches one tick to either side of the note's start, which
        // StrokeVelocities relies on to find the start again. Velocity 100 runs from unit 27 down
        // to the bottom at 128.
        item->SetRect(time - 1, 127 - velocity, time + 1, kUnits);
        block.AddItem(std::move(item));
    }
}

// Turns the events of one measure into horizontal runs. An item covers the time before an event at
// the value in force until then; the value after the last event is not an item but goes into the
// carried entry.
void CMidiControllersView::FillSteps(CMidiMeasureRect& block, CMidiMeasure* measure)
{
    CMidiSystem* system = block.m_system;
    if (!system)
        return;
    const bool tempo = m_lane == MIDI_LANE_TEMPO;
    const int controller = ControllerOfLane(m_lane);
    // Tempo lives in the first track of the system.
    CMidiMeasure* source = tempo ? system->GetFirstMeasure() : measure;
    if (!source)
        return;
    const int index = system->GetIndex();
    // The entry of this system and the one before it are used below, so a system outside the
    // carried list is left without items.
    if (index < 0 || index >= static_cast<int>(m_carried.size()))
        return;
    const bool firstSystem = index == 0;
    const int offset = block.left - system->GetStartTick();
    const int length = system->GetMeasureTicks();
    // Starts from what the system before left behind. This is why the systems have to be filled
    // from first to last.
    int value = firstSystem ? LaneDefault() : m_carried[static_cast<size_t>(index - 1)];
    int end = 0;
    bool first = true;
    // Stored before the loop, so that a measure without events of this lane hands the incoming
    // value on to the next system.
    m_carried[static_cast<size_t>(index)] = value;
    for (int i = 0; i < source->GetEventCount(); ++i) {
        CMidiTrackEvent* event = source->GetEvent(i);
        int eventValue = 0;
        if (tempo) {
            auto* mark = dynamic_cast<CMidiTempo*>(event);
            if (!mark || !ShowsEvent(mark))
                continue;
            eventValue = mark->GetBpm();
        } else {
            auto* change = dynamic_cast<CMidiControlEvent*>(event);
            if (!change || change->GetController() != controller || !ShowsEvent(change))
                continue;
            eventValue = change->GetValue7();
        }
        const int time = event->GetPlayedPosition() - offset;
        if (time < 0)
            continue;
        // An event exactly at the measure's end still belongs to it.
        if (time > length)
            break;
        // Before the first event of the part a controller starts at the event's own value.
        if (first && firstSystem && !tempo)
            value = eventValue;
        auto item = std::make_unique<CMidiControllerRect>(event);
        // The run is drawn at the old value, and only then does the event's value take over. With
        // 100 carried in and a 64 at tick 480, the item runs from 0 to 480 at unit 27 and the
        // carried value becomes 64.
        const int unit = UnitOfValue(value);
        item->SetRect(end, unit, time, unit);
        block.AddItem(std::move(item));
        end = time;
        first = false;
        value = eventValue;
        m_carried[static_cast<size_t>(index)] = value;
    }
}

// ---- drawing ----

void CMidiControllersView::Paint(CDC* dc)
{
    // DrawLanes reads the first row without a test, so it must not run without rows.
    if (m_rows.empty())
        return;
    CMidiTrackGridView::Paint(dc);
    DrawLanes(dc);
}

void CMidiControllersView::DrawLanes(CDC* dc)
{
    const CPoint scroll = GetScrollPosition();
    // Moves the origin to the corner of the lane area less the scroll, so that everything below
    // can be drawn in song coordinates.
    dc->SetViewportOrg(m_nLeftBand - scroll.x, m_nTopBand - scroll.y);
    const bool velocity = m_lane == MIDI_LANE_VELOCITY;
    CPen* old = dc->SelectObject(velocity ? &m_velocityPen : &m_stepPen);
    const int left = VisibleLeft();
    const int right = VisibleRight();
    for (const auto& block : m_rows[0]) {
        // The blocks run from left to right, so the first one beyond the right edge ends the
        // drawing.
        if (LanePx(block->left, m_zoomX) > right)
            break;
        if (LanePx(block->right, m_zoomX) < left || !block->GetObject())
            continue;
        const auto& items = block->GetItems();
        const int x0 = block->left;
        if (velocity) {
            for (const auto& item : items) {
                // Adding the block's left edge makes the item's tick absolute again before it is
                // scaled.
                const int x = LanePx(x0 + item->left, m_zoomX);
                dc->MoveTo(x, LanePx(item->top, m_zoomY));
                dc->LineTo(x, LanePx(item->bottom, m_zoomY));
            }
            continue;
        }
        const int index = block->m_system ? block->m_system->GetIndex() : -1;
        // The carried entry of the block's own system is the value at its end, used for the tail
        // of the line; a block without a valid system takes the default.
        const int carried = index >= 0 && index < static_cast<int>(m_carried.size()) ? m_carried[static_cast<size_t>(index)] : LaneDefault();
        const int carriedY = LanePx(UnitOfValue(carried), m_zoomY);
        // Without events the value at the end is also the one at the start, so a single flat line
        // spans the block.
        if (items.empty()) {
            dc->MoveTo(LanePx(block->left, m_zoomX), carriedY);
            dc->LineTo(LanePx(block->right, m_zoomX), carriedY);
            continue;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const CMidiRect& item = *items[i];
            const int y = LanePx(item.top, m_zoomY);
            const int x2 = LanePx(x0 + item.right, m_zoomX);
            dc->MoveTo(LanePx(x0 + item.left, m_zoomX), y);
            dc->LineTo(x2, y);
            // Each run ends in a vertical step to the height of the next run, and the last one
            // steps to the value left at the end of the system.
            const int nextY = i + 1 < items.size() ? LanePx(items[i + 1]->top, m_zoomY) : carriedY;
            dc->LineTo(x2, nextY);
        }
        // Draws on from the last step to the block's edge at the value still in force.
        dc->LineTo(LanePx(block->right, m_zoomX), carriedY);
    }
    // The member pens must not stay selected in the device context after the drawing.
    dc->SelectObject(old);
}

// Picks the distance between two marks of the value scale from a fixed set of round numbers; where
// even the largest is too small for the space, it still answers 100.
int CMidiControllersView::ScaleStep(int range, int cellHeight)
{
    static constexpr int kSteps[] = {1, 2, 5, 10, 20, 50, 100};
    if (cellHeight < 1)
        return 100;
    // Marks at least 15 pixels apart.
    const long long least = (static_cast<long long>(range) * 15 + cellHeight - 1) / cellHeight;
    for (int step : kSteps)
        if (step >= least)
            return step;
    return 100;
}

void CMidiControllersView::DrawRowLabel(CDC* dc, int y1, int y2, int)
{
    dc->MoveTo(0, y2);
    dc->LineTo(m_nLeftBand, y2);
    // The font is made once and kept. If that fails, the flag stays false, the labels use the font
    // already selected and the next call tries again.
    if (!m_scaleFontMade) {
        LOGFONT logFont = m_rowLabelLogFont;
        logFont.lfHeight = kLaneScaleFontHeight;
        logFont.lfWidth = 0;
        m_scaleFontMade = m_scaleFont.CreateFontIndirect(&logFont) != FALSE;
    }
    CFont* oldFont = m_scaleFontMade ? dc->SelectObject(&m_scaleFont) : nullptr;
    const bool tempo = m_lane == MIDI_LANE_TEMPO;
    const int low = tempo ? kLaneTempoLow : 0;
    const int high = tempo ? kLaneTempoHigh : kUnits;
    const int range = high - low;
    const int height = y2 - y1;
    const int step = ScaleStep(range, height);
    // The first mark is the low end rounded up to a multiple of the step: from 20 with a step of
    // 50 the marks are 50, 100 and so on, up to but not including the high end.
    for (int value = (low + step - 1) / step * step; value < high; value += step) {
        // Measured upwards from the bottom of the cell: tempo 160 is half of the range from 20 to
        // 300 and lands in the middle.
        const int y = y2 - static_cast<int>(static_cast<double>(value - low) / range * height);
        dc->MoveTo(0, y);
        dc->LineTo(m_nLeftBand - 30, y);
        CString text;
        text.Format("%d", value);
        CRect box(m_nLeftBand - 30, y - 10, m_nLeftBand - 5, y + 10);
        dc->DrawText(text, &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS);
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}

// ---- updates ----

void CMidiControllersView::OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object)
{
    if (!m_track)
        return;
    if (hint == 1 || hint == 2) {
        CMidiViewBase::OnMidiUpdate(sender, hint, object);
        return;
    }
    if (hint == 4) {
        // Stops when the removal is not to be followed any further or has closed the view, so no
        // layout is rebuilt for it.
        bool closed = false;
        if (!FollowTrackRemoval(object, closed) || closed)
            return;
    } else if (hint == 5 || hint == 6) {
        UpdateTitle();
        return;
    }
    // The remaining hints can mean changed events or systems, so the whole lane is laid out again
    // before the base gets the hint.
    PlaceChooser();
    RebuildLayout();
    if (m_hWnd)
        Invalidate(TRUE);
    CMidiViewBase::OnMidiUpdate(sender, hint, object);
}

void CMidiControllersView::SetLane(int lane)
{
    // A lane outside the list is drawn to the nearest valid one, so the chooser and the layout get
    // a lane that exists.
    m_lane = std::clamp(lane, 0, MIDI_LANE_COUNT - 1);
    if (m_chooser.m_hWnd && m_chooser.GetCurSel() != m_lane)
        m_chooser.SetCurSel(m_lane);
    // Items and carried values belong to the lane they were built for, so they are rebuilt before
    // anything is drawn.
    RebuildLayout();
    if (m_hWnd) {
        // The value scale changes with the lane: redrawn at once.
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void CMidiControllersView::OnLaneChosen()
{
    if (!m_track)
        return;
    // The chooser answers a negative index when nothing is selected; that falls back to lane 0,
    // the velocities.
    const int selection = m_chooser.GetCurSel();
    SetLane(selection < 0 ? 0 : selection);
}

// ---- mouse ----

UINT CMidiControllersView::UpdateHover(CPoint client)
{
    // The base finds which border lies under the mouse and stores it in the two resize fields.
    // Dropping the unwanted ones here also keeps OnLButtonDown from handing their press to the
    // base.
    UINT cursor = CMidiTrackGridView::UpdateHover(client);
    if (IsZoomMode())
        return cursor;
    // Only the top band's border and the measure columns resize here.
    if (m_rowResize >= 1)
        m_rowResize = -1;
    if (m_columnResize == 0)
        m_columnResize = -1;
    if (m_rowResize < 0 && m_columnResize < 0)
        cursor = kLaneArrowCursor;
    return cursor;
}

void CMidiControllersView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_track)
        return;
    // Border drags, and each press in played time mode, belong to the base; strokes are drawn only
    // in the other time modes.
    if (m_rowResize >= 0 || m_columnResize >= 0 || m_timeMode == MIDI_TIME_PLAYED) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    // Nothing is started without a transaction, in zoom mode or on the bands, so no action is left
    // open there.
    if (!transaction || IsZoomMode() || point.x <= m_nLeftBand || point.y <= m_nTopBand)
        return;
    // The whole stroke is one action.
    const UINT label = m_lane == MIDI_LANE_VELOCITY ? MIDI_LABEL_STROKE_VELOCITY
                       : m_lane == MIDI_LANE_TEMPO  ? MIDI_LABEL_STROKE_TEMPO
                                                    : MIDI_LABEL_STROKE_CONTROLLER;
    // Stays open over all the mouse moves and is closed in OnLButtonUp.
    transaction->Begin(label);
    m_stroke = Stroke{true, point, point.y};
    // Keeps the moves and the release coming to this view even when the mouse leaves it; otherwise
    // the action could stay open.
    SetCapture();
}

void CMidiControllersView::OnMouseMove(UINT nFlags, CPoint point)
{
    CMidiTrackGridView::OnMouseMove(nFlags, point);
    if (m_stroke.active)
        StrokeTo(point);
}

void CMidiControllersView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_stroke.active) {
        // Only what the press handed to the base ends there: no band and no play-cursor click.
        if (m_resizing || m_banding || m_shuttling)
            CMidiViewBase::OnLButtonUp(nFlags, point);
        return;
    }
    // Draws the last piece up to the release point. A plain click has had no move before it, so
    // this call is what sets its value.
    StrokeTo(point);
    m_stroke = Stroke{};
    if (GetCapture() == this)
        ReleaseCapture();
    // Ends levels until none is open, which closes the action begun on the press.
    if (IMidiViewDocument* doc = GetMidiDocument())
        if (COperationTransaction* transaction = doc->GetMidiTransaction())
            while (transaction->GetDepth() > 0)
                transaction->End();
    RefreshAfterEdit();
}

void CMidiControllersView::RefreshAfterEdit()
{
    RebuildLayout();
    if (m_hWnd)
        Invalidate(TRUE);
    // Runs after this view's own layout is up to date and passes the view along as the sender.
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->DeliverMidiHint(this, 0, nullptr);
}

CMidiMeasureRect* CMidiControllersView::BlockAt(int tick) const
{
    if (m_rows.empty())
        return nullptr;
    // The right edge is excluded, so a tick on the border of two blocks belongs to the later one.
    // A tick past the last block gives null.
    for (const auto& block : m_rows[0])
        if (tick >= block->left && tick < block->right)
            return block.get();
    return nullptr;
}

void CMidiControllersView::StrokeTo(CPoint point)
{
    // The old point is read before it is replaced. Each piece joins the point before to the new
    // one, so a fast mouse leaves no gaps between them.
    const CPoint from = m_stroke.previous;
    m_stroke.previous = point;
    if (m_lane == MIDI_LANE_VELOCITY)
        StrokeVelocities(from, point);
    else
        StrokeSteps(from, point);
}

void CMidiControllersView::StrokeVelocities(CPoint from, CPoint to)
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    if (!transaction || m_rows.empty())
        return;
    // From here on x is a tick and y a value unit, the same measures the items use.
    const CPoint a = PointToUnits(from.x, from.y);
    const CPoint b = PointToUnits(to.x, to.y);
    const int low = std::min(a.x, b.x);
    const int high = std::max(a.x, b.x);
    bool changed = false;
    for (const auto& block : m_rows[0]) {
        if (block->right < low || block->left > high)
            continue;
        for (const auto& item : block->GetItems()) {
            auto* note = dynamic_cast<CMidiNote*>(item->GetEvent());
            // Adds back the one tick that FillVelocities took off the left edge, which gives the
            // note's true start.
            const int tick = block->left + item->left + 1;
            if (!note || tick < low || tick > high)
                continue;
            // The unit along the stroke's line at the note's start.
            const double unit = b.x == a.x ? b.y : a.y + static_cast<double>(b.y - a.y) * (tick - a.x) / (b.x - a.x);
            // A stroke from tick 100, unit 20 to tick 200, unit 60 passes tick 150 at unit 40,
            // which gives velocity 87. A vertical stroke has no slope to divide by and uses its
            // end point.
            const int velocity = std::clamp(127 - static_cast<int>(std::lround(unit)), 0, 127);
            if (velocity == note->GetVelocity())
                continue;
            // Every following piece of a split note gets the same velocity, since only the first
            // one is shown.
            for (CMidiNote* piece = note; piece; piece = piece->GetContinuation())
                piece->ChangeVelocity(*transaction, velocity);
            // The item is corrected in place, so the lane follows the mouse without a new layout;
            // the release rebuilds it.
            item->top = 127 - velocity;
            changed = true;
        }
    }
    if (changed && m_hWnd)
        Invalidate(TRUE);
}

// Replaces what the stroke passes over: events of the lane between its ends are deleted, then one
// value is set at its right end. Called once for each piece, so a drag to the right leaves a row
// of values.
void CMidiControllersView::StrokeSteps(CPoint from, CPoint to)
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    if (!transaction || !m_part)
        return;
    // Moving left keeps the height the stroke had when it last moved right.
    if (to.x < from.x)
        from.y = to.y = m_stroke.rememberedY;
    else
        m_stroke.rememberedY = to.y;
    const CPoint a = PointToUnits(from.x, from.y);
    const CPoint b = PointToUnits(to.x, to.y);
    // The stroke may run either way, so its ends are sorted by tick, each keeping its own height.
    const CPoint& left = a.x <= b.x ? a : b;
    const CPoint& right = a.x <= b.x ? b : a;
    const bool tempo = m_lane == MIDI_LANE_TEMPO;
    const int controller = ControllerOfLane(m_lane);
    // The values strictly inside the stroke go.
    std::vector<CMidiTrackEvent*> doomed;
    for (CMidiSystem* system = m_part->GetFirstSystem(); system; system = system->GetNext()) {
        // Systems that do not reach into the stroke are skipped; one that only touches an end
        // holds nothing strictly inside.
        if (system->GetEndTick() <= left.x || system->GetStartTick() >= right.x)
            continue;
        CMidiMeasure* measure = tempo ? system->GetFirstMeasure() : system->GetTrackMeasure(m_track);
        if (!measure)
            continue;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            const bool ofLane = tempo ? dynamic_cast<CMidiTempo*>(event) != nullptr
                                      : (dynamic_cast<CMidiControlEvent*>(event) && static_cast<CMidiControlEvent*>(event)->GetController() == controller);
            const int tick = event->GetAbsoluteTime();
            // The ends are spared: the left one may have been set by the piece before, and the
            // right one is changed in place below. The events are collected first because deleting
            // them would alter the list being walked.
            if (ofLane && tick > left.x && tick < right.x)
                doomed.push_back(event);
        }
    }
    for (CMidiTrackEvent* event : doomed)
        event->Delete(*transaction);
    if (tempo)
        SetTempoAt(right.x, right.y);
    else
        SetControllerAt(right.x, right.y);
    // The deleted events are still referred to by the items, so the layout is built anew after
    // every piece.
    RefreshAfterEdit();
}

void CMidiControllersView::SetTempoAt(int tick, int unit)
{
    // Relies on StrokeSteps having found a document and a transaction already.
    COperationTransaction* transaction = GetMidiDocument()->GetMidiTransaction();
    unit = std::clamp(unit, 0, 127);
    const CMidiMeasureRect* block = BlockAt(tick);
    CMidiSystem* system = block ? block->m_system : nullptr;
    if (!system || system->GetMeasureCount() > 1)
        return;
    CMidiMeasure* measure = system->GetFirstMeasure();
    if (!measure)
        return;
    // Turns a unit back into a tempo: 0 gives 300, 127 gives 20 and 64 gives 158. As the unit is
    // clamped, the tempo stays within the lane's range and is never zero.
    const int bpm = (127 - unit) * kLaneTempoRange / 127 + kLaneTempoLow;
    const int microseconds = ConvertBpmMicroseconds(bpm);
    // A tempo already standing on this tick is changed, so that no second one is added beside it.
    for (int i = 0; i < measure->GetEventCount(); ++i)
        if (auto* mark = dynamic_cast<CMidiTempo*>(measure->GetEvent(i)); mark && mark->GetAbsoluteTime() == tick) {
            mark->ChangeTempo(*transaction, microseconds);
            return;
        }
    // The new event wants its position from the system's start, not the absolute tick.
    InsertTempoEvent(*transaction, measure, tick - system->GetStartTick(), microseconds);
}

void CMidiControllersView::SetControllerAt(int tick, int unit)
{
    COperationTransaction* transaction = GetMidiDocument()->GetMidiTransaction();
    CMidi* song = GetMidi();
    unit = std::clamp(unit, 0, 127);
    const CMidiMeasureRect* block = BlockAt(tick);
    CMidiSystem* system = block ? block->m_system : nullptr;
    CMidiMeasure* measure = system ? system->GetTrackMeasure(m_track) : nullptr;
    if (!measure || !song)
        return;
    const int controller = ControllerOfLane(m_lane);
    int value = 127 - unit;
    // Controllers 0 to 31 carry their value in the upper seven bits of a 14-bit number, so 100 is
    // passed on as 12800. The others take the plain 0 to 127.
    if (controller >= 0 && controller <= 31)
        value <<= 7;
    // The roll above chooses the voice (or channel) the value is for.
    const CMidiPerTrackView* roll = nullptr;
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        roll = dynamic_cast<CMidiPerTrackView*>(splitter->GetOtherPane(this));
    // The value is set once for each entry. An entry may be null, which stands for an event
    // without an instrument of its own choice.
    std::vector<CMidiInstrument*> instruments;
    if (m_track->GetScoreStaff()) {
        // A staff's voice instruments: the roll's voice, else all four.
        if (CStaff* staff = m_track->GetStaff())
            for (int voice = 0; voice < CStaff::kVoices; ++voice)
                if (!roll || voice == roll->GetRecordVoice() % CStaff::kVoices)
                    if (auto* instrument = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice)))
                        instruments.push_back(instrument);
        // Voices no instrument list holds yet: the staff's first voice takes the value.
        if (instruments.empty())
            instruments.push_back(nullptr);
    } else {
        // The instrument the track's events already use, else the roll's channel.
        CMidiInstrument* instrument = nullptr;
        // Walks the measures in order and stops at the first event that has an instrument.
        for (int m = 0; m < m_track->GetMeasureCount() && !instrument; ++m) {
            const CMidiMeasure* own = m_track->GetMeasureByIndex(m);
            for (int i = 0; i < own->GetEventCount() && !instrument; ++i)
                instrument = own->GetEvent(i)->GetInstrument();
        }
        // A track without any instrument yet gets one for the roll's voice, or for channel 0 when
        // there is no roll.
        instruments.push_back(instrument ? instrument : song->CreateInstrumentForChannel(roll ? roll->GetRecordVoice() : 0));
    }
    for (CMidiInstrument* instrument : instruments) {
        CMidiControlEvent* existing = nullptr;
        for (int i = 0; i < measure->GetEventCount() && !existing; ++i)
            if (auto* change = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i)); change && change->GetController() == controller &&
                change->GetAbsoluteTime() == tick && (instruments.size() == 1 || change->GetInstrument() == instrument))
                existing = change;
        // An event of this controller on the same tick is changed instead of doubled. With several
        // instruments it must also match the instrument, so each voice keeps its own event; with a
        // single entry any match will do.
        if (existing)
            existing->ChangeValue(*transaction, controller, value);
        else
            InsertControlChangeEvent(*transaction, measure, instrument, tick - system->GetStartTick(), controller, value);
    }
    // Called once after the loop, when the new events and a newly created instrument are in place.
    song->ApplyInstrumentChanges();
}
