/*
 * Shows one track as bars on a pitch and time grid, with a keyboard on the left and program
 * changes as marks in the top band. RebuildLayout turns the part's systems into columns of items
 * measured in ticks and key units; drawing and hit tests scale these by the zoom and scroll
 * position. A mouse press on a bar fills m_drag, moves change only that record, and FinishDrag
 * applies the result to the song as an undoable edit. The chooser's m_voice means a voice on a
 * score staff's track and a channel otherwise, and it selects the instrument for new events. The
 * view may also be one of the document's two recording targets and must withdraw before it goes.
 */
#include "midi/views/MidiPianoRoll.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiViewDialogs.h"
#include "midi/views/MidiViewDocument.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/Frame.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiRecorder.h"
#include "res/strings/StringIds.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Shared by all piano rolls and not owned. It is null until SetMidiAudition is called, so each use
// checks it.
IMidiAudition* g_audition = nullptr;

// Cuts towards zero. Neighbouring rows and columns share an edge because both compute it from the
// same unit value.
int KeyPx(double v, double zoom) { return static_cast<int>(v * zoom); }

bool IsBlackKey(int key)
{
    // Keys -1 and 128 count as white: DrawRowLabels asks for the neighbours of keys 0 and 127, and
    // so draws the keyboard's outer edges.
    if (key < 0 || key > 127)
        return false;
    int octave = 0, step = 0;
    bool sharp = false;
    SplitMidiKey(key, octave, step, sharp);
    return sharp;
}

// The grab zones of a note item within this many pixels of its edges.
constexpr int kEdgeZone = 3;
// The same depth serves the top and the bottom edge, where a drag changes the velocity.
constexpr int kTopZone = 2;
// Lower bars have no velocity zones, or little would be left to grab for a move. At a height of 8,
// offsets 0 to 2 and 6 to 8 are velocity and 3 to 5 move the note.
constexpr int kMinZoneHeight = 8;

// The display colour of an instrument: a staff's voice colour when the score colours by voice
// (black otherwise), else its channel's colour.
COLORREF InstrumentColour(const CMidiInstrument* instrument)
{
    if (!instrument)
        return RGB(0, 0, 0);
    // The bound voice is clamped to 0 to 3 and the channel below to 0 to 15, so the property id
    // stays within its run of colours.
    if (instrument->GetBoundStaff())
        return (AppGetDword(PROP_VOICE_COLORING) & 3) == 1 ? AppGetDword(PROP_COLOR_VOICE_FIRST + std::clamp(instrument->GetBoundVoice(), 0, 3)) : RGB(0, 0, 0);
    return AppGetDword(PROP_MIDI_CHANNEL_COLOR_FIRST + std::clamp(static_cast<int>(instrument->GetChannel()), 0, 15));
}

// The program lane has its own height scale, separate from the key units; GetProgramLaneZoom turns
// it into pixels.
constexpr int kLaneUnits = 256;
}  // namespace

void SetMidiAudition(IMidiAudition* audition) { g_audition = audition; }
IMidiAudition* GetMidiAudition() { return g_audition; }

IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiTrackGridView)

BEGIN_MESSAGE_MAP(CMidiPianoRoll, CMidiTrackGridView)
    ON_WM_CREATE()
    ON_CONTROL(CBN_SELCHANGE, ID_MIDI_VOICE_CHOOSER, OnVoiceChosen)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_COMMAND(ID_MIDI_DELETE_TRACK, OnDeleteTrack)
    ON_UPDATE_COMMAND_UI(ID_MIDI_DELETE_TRACK, OnUpdateDeleteTrack)
    MIDI_EDIT_COMMAND_ENTRIES()
    ON_WM_SETCURSOR()
    ON_COMMAND(ID_MIDI_PROGRAM_CHANGE, OnProgramChange)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PROGRAM_CHANGE, OnUpdateProgramChange)
    ON_COMMAND(ID_MIDI_RECORD, OnRecord)
    ON_UPDATE_COMMAND_UI(ID_MIDI_RECORD, OnUpdateRecord)
    ON_COMMAND(ID_MIDI_RECORD_DRUM_KIT, OnRecordDrumKit)
    ON_UPDATE_COMMAND_UI(ID_MIDI_RECORD_DRUM_KIT, OnUpdateRecordDrumKit)
END_MESSAGE_MAP()

CMidiPianoRoll::CMidiPianoRoll()
{
    // Start values until FitToTrack chooses a vertical zoom. At 0.25 pixels per tick, 480 ticks
    // take 120 pixels.
    m_nLeftBand = 100;
    m_zoomX = 0.25;
    m_zoomY = 0.1;
    m_minZoomY = 0.02;
}

CMidiPianoRoll::~CMidiPianoRoll()
{
    // Expires the weak copies held by a running OnDeleteTrack before anything else is torn down.
    // The target is released here too, for a view that ends without PostNcDestroy.
    m_alive.reset();
    ReleaseRecordTarget();
}

CMidiObject* CMidiPianoRoll::GetRowMeasure(CMidiSystem* system, int) const
{
    // The row number is ignored because the view has one content row, that of its track.
    return system && m_track ? system->GetTrackMeasure(m_track) : nullptr;
}

CString CMidiPianoRoll::GetItemTipText(CMidiRect* item) const
{
    return item && item->GetEvent() ? item->GetEvent()->GetDescription() : CString();
}

// The count also tells the two meanings of m_voice apart: FillChooser takes 4 as voices and
// anything else as channels.
int CMidiPianoRoll::GetVoiceCount() const { return m_track && m_track->GetScoreStaff() ? 4 : 16; }

void CMidiPianoRoll::SetVoiceSelection(int selection)
{
    // An index outside the current range falls back to the first entry. Unlike OnVoiceChosen, this
    // leaves m_voiceChosen alone.
    m_voice = selection >= 0 && selection < GetVoiceCount() ? selection : 0;
    if (m_chooser.GetSafeHwnd())
        m_chooser.SetCurSel(m_voice);
}

// ---- voice/channel chooser ----

int CMidiPianoRoll::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMidiViewBase::OnCreate(lpcs) == -1)
        return -1;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
    // For a drop-down list the height given here includes the opened list, hence the many band
    // heights.
    if (!m_chooser.Create(style, CRect(0, 0, m_nLeftBand, 18 * m_nTopBand), this, ID_MIDI_VOICE_CHOOSER))
        return -1;
    FillChooser();
    // The band again, now that the chooser is there to fit into it.
    SetTopBandHeight(m_nTopBand);
    return 0;
}

void CMidiPianoRoll::SetTopBandHeight(int px)
{
    // A new band height also changes the chooser's field height; a new band width only changes its
    // width.
    CMidiTrackGridView::SetTopBandHeight(px);
    PlaceChooser(true);
}

void CMidiPianoRoll::SetLeftBandWidth(int px)
{
    CMidiTrackGridView::SetLeftBandWidth(px);
    PlaceChooser(false);
}

void CMidiPianoRoll::PlaceChooser(bool fitField)
{
    if (!m_chooser.GetSafeHwnd())
        return;
    // The window keeps its closed height; the list's height was given at creation.
    CRect r;
    m_chooser.GetClientRect(&r);
    m_chooser.MoveWindow(0, 0, m_nLeftBand, r.Height());
    // Item -1 is the closed field. The frame is taken off so that the whole control fits the band:
    // a band of 20 with a frame of 4 leaves 14, and a tiny band still gives 1.
    if (fitField)
        m_chooser.SetItemHeight(-1, static_cast<UINT>(std::max(1, m_nTopBand - 2 - m_chooser.GetFrameHeight())));
}

void CMidiPianoRoll::FillChooser()
{
    const int count = GetVoiceCount();
    // Brings a channel into the voice range when the track kind changes: index 9 becomes 9 % 4 =
    // 1, the second voice. It is done before the window check so that m_voice is valid without a
    // chooser too.
    m_voice %= count;
    if (!m_chooser.GetSafeHwnd())
        return;
    m_chooser.ResetEntries();
    const bool voices = count == 4;
    for (int i = 0; i < count; ++i) {
        const COLORREF colour = AppGetDword((voices ? PROP_COLOR_VOICE_FIRST : PROP_MIDI_CHANNEL_COLOR_FIRST) + i);
        CString text;
        text.Format("%d", i + 1);
        m_chooser.AddColorItem(colour, text);
    }
    m_chooser.SetCurSel(m_voice);
}

void CMidiPianoRoll::OnVoiceChosen()
{
    int selection = m_chooser.GetCurSel();
    if (selection < 0) {
        selection = 0;
        m_chooser.SetCurSel(0);
    }
    m_voice = selection;
    m_voiceChosen = true;
    // A take under way records into the chosen voice or channel from now on.
    IMidiViewDocument* doc = GetMidiDocument();
    CMidi* song = GetMidi();
    // Only a view that is a recording target may redirect the recorder; in any other view the
    // choice just serves later edits.
    if (!doc || !song || !m_track || (doc->GetRecordTarget(0) != this && doc->GetRecordTarget(1) != this))
        return;
    if (auto* player = dynamic_cast<CMidiPlayer*>(song->FindPlayer()))
        if (CMidiRecorder* recorder = player->GetRecorder())
            recorder->SetTrackChannel(m_track, m_voice);
}

// ---- layout ----

void CMidiPianoRoll::RebuildLayout()
{
    // Both pointers refer to items owned by the rows and the program lane, so they are cleared
    // before those are freed.
    m_hover = m_prevHover = nullptr;
    m_rows.clear();
    m_programLane.clear();
    if (!m_part || !m_track)
        return;
    // One content row over all 128 keys; the keyboard draws the key rows itself.
    m_rows.resize(1);
    int total = 0;
    for (CMidiSystem* system = m_part->GetFirstSystem(); system; system = system->GetNext()) {
        // A system without measures still gets one column, which keeps later columns at their
        // right time.
        const int count = std::max(system->GetMeasureCount(), 1);
        for (int m = 0; m < count; ++m) {
            const int start = total;
            total += system->GetMeasureTicks();
            // All columns of a system share the track's one measure object; each shows its own
            // stretch of it. A missing measure leaves an empty column, so that time still
            // advances.
            CMidiMeasure* measure = system->GetTrackMeasure(m_track);
            auto block = std::make_unique<CMidiMeasureRect>(measure, this);
            block->SetRect(start, 0, total, kContentUnits);
            block->m_system = system;
            CMidiMeasureRect* placed = block.get();
            m_rows[0].push_back(std::move(block));
            if (measure)
                FillColumn(*placed, measure);
        }
    }
    BuildProgramLane();
}

void CMidiPianoRoll::FillColumn(CMidiMeasureRect& block, CMidiMeasure* measure)
{
    // The key's row, as high as the velocity (at least the smallest height), centred on it.
    PlaceNoteItems(block, measure, [](const CMidiNote& note) {
        // Velocity 127 fills the key's row and low velocities stop at twice kMinHalfHeight, so a
        // silent note can still be seen and grabbed.
        const int height = std::max(note.GetVelocity() * kKeyUnits / 127, 2 * kMinHalfHeight);
        const int half = height / 2;
        // Units grow downwards: key 0 is centred at 32640 and each higher key lies one kKeyUnits
        // further up.
        const int centre = 32640 - kKeyUnits * note.GetKey();
        return std::make_pair(centre - half, centre + half);
    });
}

void CMidiPianoRoll::FitToTrack()
{
    if (!m_track)
        return;
    m_track->UpdateKeyRange();
    int low = m_track->GetLowestKey();
    int high = m_track->GetHighestKey();
    // A track without notes reports negative keys and gets the range 48 to 72.
    if (low < 0 || high < 0) {
        low = 48;
        high = 72;
    }
    const CRect client = GetViewClientRect();
    const int height = client.Height() - m_nTopBand;
    if (height > 0) {
        // One row more than the keys in range leaves half a row free above and below. For 48 to 72
        // that is 72 - 48 + 2 = 26 rows; 128 is the cap.
        const double zoom = static_cast<double>(height) / (std::min(high - low + 2, 128) * kKeyUnits);
        ZoomAt(m_zoomX, zoom, (client.left + m_nLeftBand + client.right) / 2, (client.top + m_nTopBand + client.bottom) / 2);
    }
    // Scrolls to half a row above the highest key, 54.5 rows down for key 72. This follows the
    // zoom because the pixel position depends on m_zoomY.
    ScrollToPosition(GetScrollPosition().x, static_cast<int>((127 - high - 0.5) * kKeyUnits * m_zoomY));
    Invalidate();
}

// ---- drawing ----

void CMidiPianoRoll::DrawRowLabels(CDC* dc)
{
    if (!m_track)
        return;
    const int width = m_nLeftBand;
    CPen pen;
    pen.CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    const int top = VisibleTop();
    const int bottom = VisibleBottom();
    for (int key = 127; key >= 0; --key) {
        const int y1 = KeyPx((127 - key) * kKeyUnits, m_zoomY);
        const int y2 = KeyPx((128 - key) * kKeyUnits, m_zoomY);
        // Keys run from high to low and so from top to bottom: rows above the visible part are
        // skipped, and the first one below it ends the loop.
        if (y2 < top)
            continue;
        if (y1 > bottom)
            break;
        if (IsBlackKey(key)) {
            // The line through a black key's middle parts its two white neighbours.
            // KeyAtKeyboardPoint divides the row at the same height.
            const int middle = (y1 + y2) / 2;
            dc->MoveTo(0, middle);
            dc->LineTo(width, middle);
            CRect cell(0, y1, width * 3 / 4, y2);
            dc->FillSolidRect(&cell, RGB(0, 0, 0));
        } else {
            // White keys get a border only where they touch another white key, as between E and F
            // or B and C; elsewhere the black key's middle line is the border.
            if (!IsBlackKey(key - 1)) {
                dc->MoveTo(0, y2);
                dc->LineTo(width, y2);
            }
            if (!IsBlackKey(key + 1)) {
                dc->MoveTo(0, y1);
                dc->LineTo(width, y1);
            }
        }
        dc->MoveTo(width - 1, y1);
        dc->LineTo(width - 1, y2);
        // Only the C keys are labelled, one in each octave.
        if (key % 12 == 0) {
            CRect text(3, y1 + 3, width - 3 - 5, y2 - 3 - 2);
            const int mode = dc->SetBkMode(TRANSPARENT);
            dc->DrawText(FormatPitchName(key), &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            dc->SetBkMode(mode);
        }
    }
    // The old pen goes back before the local one is destroyed, since a pen must not be deleted
    // while selected.
    dc->SelectObject(old);
}

// ---- mix-ins ----

void CMidiPianoRoll::SetTrack(CMidiTrack* track)
{
    // Setting the same track again keeps zoom and scroll position. A null track passes through, so
    // that the view is emptied.
    if (track == m_track && track)
        return;
    CMidiTrackGridView::SetTrack(track);
    // The order counts: the number of entries depends on the track just set, the scroll sizes on
    // the new layout, and FitToTrack scrolls within those sizes.
    FillChooser();
    RebuildLayout();
    UpdateScrollSizes();
    FitToTrack();
}

// ---- commands ----

void CMidiPianoRoll::OnDeleteTrack()
{
    CMidi* song = GetMidi();
    // The same conditions as in OnUpdateDeleteTrack, tested again because a command may arrive
    // without the button's state having been updated. A score staff's track is not deleted from
    // here.
    if (!song || !m_track || !m_part || !m_part->CanRemoveTrack(m_track) || m_track->GetScoreStaff())
        return;
    COperationTransaction* transaction = song->GetTransaction();
    if (!transaction)
        return;
    // The removal's hint may switch this view to another track or close its frame (and this view
    // with it); the frame is destroyed here only while the view still lives.
    const std::weak_ptr<bool> alive = m_alive;
    CMidiTrack* track = m_track;
    IMidiViewDocument* doc = GetMidiDocument();
    transaction->Begin(0);
    track->DeleteWithUndo(*transaction);
    transaction->End();
    if (doc)
        doc->DeliverHintToAllViews(nullptr, 0, nullptr);
    if (alive.expired())
        return;
    if (CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

void CMidiPianoRoll::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_track && m_part && m_part->CanRemoveTrack(m_track) && !m_track->GetScoreStaff());
}

// ---- band ----

void CMidiPianoRoll::EndBand(const CRect& band)
{
    // Earlier marks go before the base class handles the band, so the new selection does not add
    // to them.
    if (CMidi* song = GetMidi())
        song->UnmarkAll(true);
    CMidiViewBase::EndBand(band);
}

// ---- mouse ----

int CMidiPianoRoll::KeyAtUnit(int unit)
{
    // The test comes before the division, which cuts towards zero and would otherwise give key 127
    // for units just above the content.
    if (unit < 0 || unit >= kContentUnits)
        return -1;
    return 127 - unit / kKeyUnits;
}

int CMidiPianoRoll::KeyAtKeyboardPoint(CPoint point) const
{
    if (point.x >= m_nLeftBand || point.y < m_nTopBand)
        return -1;
    const int unit = PointToUnits(point.x, point.y).y;
    int key = KeyAtUnit(unit);
    if (key < 0)
        return -1;
    // A black key is drawn over the left three quarters. Right of that its row belongs to the
    // white neighbours: for key 61 the upper half gives 62, the lower half 60.
    if (IsBlackKey(key) && point.x > m_nLeftBand * 3 / 4) {
        const int within = unit - (127 - key) * kKeyUnits;
        key = std::clamp(within >= kKeyUnits / 2 ? key - 1 : key + 1, 0, 127);
    }
    return key;
}

int CMidiPianoRoll::TickAt(CPoint point) const { return PointToUnits(point.x, point.y).x; }

void CMidiPianoRoll::AuditionPoint(CPoint point)
{
    const int key = KeyAtKeyboardPoint(point);
    // Staying on a key does not strike it again, and leaving the keyboard keeps the last key until
    // the button is released.
    if (key < 0 || key == m_auditionKey)
        return;
    m_auditionKey = key;
    if (g_audition)
        g_audition->PlayAuditionNote(key, 2, nullptr, 1);
}

int CMidiPianoRoll::NoteZoneAt(CPoint point, CMidiRect** found) const
{
    // Returns 0 for no note, 1 for the start edge, 4 for the end edge, 2 for the top, 8 for the
    // bottom and 15 for the inside. OnLButtonDown turns these into the kind of edit.
    if (found)
        *found = nullptr;
    if (m_rows.empty() || point.x < m_nLeftBand || point.y < m_nTopBand)
        return 0;
    const CPoint units = PointToUnits(point.x, point.y);
    for (const auto& block : m_rows[0]) {
        if (units.x < block->left || units.x > block->right)
            continue;
        for (const auto& item : block->GetItems()) {
            // An item's horizontal position is relative to its column, so the column's left edge
            // is added before converting to pixels.
            const CRect r = UnitsRectToClient(CRect(item->left + block->left, item->top, item->right + block->left, item->bottom));
            CRect grab(r);
            grab.InflateRect(kEdgeZone, 0);
            if (point.y < r.top || point.y > r.bottom || point.x < grab.left || point.x > grab.right)
                continue;
            if (found)
                *found = item.get();
            // The start edge is tested first and wins on narrow bars: on one 4 pixels wide, offset
            // 2 lies within 3 of both edges and gives the start.
            if (std::abs(point.x - r.left) <= kEdgeZone)
                return 1;
            if (std::abs(point.x - r.right) <= kEdgeZone)
                return 4;
            if (r.Height() >= kMinZoneHeight) {
                if (point.y - r.top <= kTopZone)
                    return 2;
                if (r.bottom - point.y <= kTopZone)
                    return 8;
            }
            return 15;
        }
    }
    return 0;
}

void CMidiPianoRoll::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_track || IsZoomMode()) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    // A press on the keyboard plays keys, unless the pointer is on a border that can be dragged to
    // resize a row or column.
    if (point.x < m_nLeftBand && point.y >= m_nTopBand && GetRowResizeIndex() < 0 && GetColumnResizeIndex() < 0) {
        m_auditioning = true;
        m_auditionKey = -1;
        AuditionPoint(point);
        return;
    }
    CMidiRect* item = nullptr;
    const int zone = NoteZoneAt(point, &item);
    auto* note = item ? dynamic_cast<CMidiNote*>(item->GetEvent()) : nullptr;
    if (note) {
        // A note may consist of linked pieces. The edit works on the first one with the full
        // length, whichever piece was pressed.
        note = note->GetFirstPiece();
        m_drag = Drag{};
        m_drag.active = true;
        m_drag.kind = zone == 1 ? MIDI_EDIT_START : zone == 4 ? MIDI_EDIT_DURATION : (zone == 2 || zone == 8) ? MIDI_EDIT_VELOCITY : MIDI_EDIT_MOVE;
        m_drag.note = note;
        m_drag.start = point;
        const bool notated = m_timeMode == MIDI_TIME_NOTATED;
        m_drag.startTick = notated ? note->GetAbsoluteNotatedTime() : note->GetAbsoluteTime();
        m_drag.endTick = m_drag.startTick + note->GetFullLength(notated ? 1 : 0);
        // The distance from the note's start to the pointer is kept, so that the note does not
        // jump to the pointer when moved.
        m_drag.grabTick = TickAt(point) - m_drag.startTick;
        m_drag.key = note->GetKey();
        m_drag.velocity = note->GetVelocity();
        m_drag.fromBottom = zone == 8;
        // With the capture, moves and the release arrive even when the pointer leaves the window.
        SetCapture();
        return;
    }
    // Ctrl on an empty place starts a new note, but only in notated time. The snapped start is
    // kept at 0 or later.
    if ((nFlags & MK_CONTROL) && m_timeMode == MIDI_TIME_NOTATED && point.x >= m_nLeftBand && point.y >= m_nTopBand) {
        const int key = KeyAtUnit(PointToUnits(point.x, point.y).y);
        if (key >= 0) {
            m_drag = Drag{};
            m_drag.active = true;
            m_drag.kind = MIDI_EDIT_ADD_NOTE;
            m_drag.start = point;
            m_drag.key = key;
            m_drag.startTick = std::max(SnapTime(TickAt(point), 0), 0);
            m_drag.endTick = m_drag.startTick;
            SetCapture();
            return;
        }
    }
    CMidiViewBase::OnLButtonDown(nFlags, point);
}

void CMidiPianoRoll::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_auditioning) {
        AuditionPoint(point);
        return;
    }
    if (m_drag.active) {
        const int tick = TickAt(point);
        switch (m_drag.kind) {
        case MIDI_EDIT_START:
            // The start stays at least one tick before the end, and a dragged end at least one
            // tick after the start, so the length never reaches 0.
            m_drag.startTick = std::min(SnapTime(tick, m_drag.startTick), m_drag.endTick - 1);
            break;
        case MIDI_EDIT_DURATION:
            m_drag.endTick = std::max(SnapTime(tick, m_drag.endTick), m_drag.startTick + 1);
            break;
        case MIDI_EDIT_MOVE: {
            const int length = m_drag.endTick - m_drag.startTick;
            // With the note grabbed 30 ticks after its start, a pointer at tick 990 gives 960
            // before snapping. The length is carried over unchanged.
            m_drag.startTick = std::max(SnapTime(tick - m_drag.grabTick, m_drag.startTick), 0);
            m_drag.endTick = m_drag.startTick + length;
            const int key = KeyAtUnit(PointToUnits(point.x, point.y).y);
            // A pointer above or below the keys leaves the last valid key in place.
            if (key >= 0)
                m_drag.key = key;
            break;
        }
        case MIDI_EDIT_ADD_NOTE:
            // The end may lie before the start when dragging to the left; FinishDrag puts the two
            // in order.
            m_drag.endTick = SnapTime(tick, m_drag.startTick);
            break;
        // A velocity drag records nothing here; FinishDrag works it out from the press and release
        // points.
        default:
            break;
        }
        return;
    }
    CMidiTrackGridView::OnMouseMove(nFlags, point);
}

void CMidiPianoRoll::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_auditioning) {
        m_auditioning = false;
        m_auditionKey = -1;
        if (g_audition)
            g_audition->StopAuditionNote();
        return;
    }
    if (m_drag.active) {
        // The release point is handled as a last move, so a release without a preceding move still
        // counts.
        OnMouseMove(nFlags, point);
        FinishDrag(point);
        if (GetCapture() == this)
            ReleaseCapture();
        return;
    }
    CMidiViewBase::OnLButtonUp(nFlags, point);
}

void CMidiPianoRoll::FinishDrag(CPoint point)
{
    // The drag is copied and cleared first, so that an early return or a call back into the view
    // does not find it still active.
    Drag drag = m_drag;
    m_drag = Drag{};
    CMidi* song = GetMidi();
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    if (!song || !transaction)
        return;
    bool changed = false;
    CMidiTrackEvent* marked = drag.note;
    switch (drag.kind) {
    case MIDI_EDIT_START:
        changed = ApplyNoteEdit(drag.note, MIDI_EDIT_START, drag.startTick);
        break;
    case MIDI_EDIT_DURATION:
        changed = ApplyNoteEdit(drag.note, MIDI_EDIT_DURATION, drag.endTick);
        break;
    case MIDI_EDIT_MOVE:
        if (drag.key != drag.note->GetKey()) {
            // The key and the time change as one step.
            transaction->Begin(MIDI_EDIT_MOVE);
            // All pieces of the note take the new key, or a linked note would be torn across two
            // rows.
            for (CMidiNote* piece = drag.note; piece; piece = piece->GetContinuation())
                piece->ChangeKey(*transaction, drag.key);
            ApplyNoteEdit(drag.note, MIDI_EDIT_MOVE, drag.startTick);
            transaction->End();
            changed = true;
        } else {
            changed = ApplyNoteEdit(drag.note, MIDI_EDIT_MOVE, drag.startTick);
        }
        break;
    case MIDI_EDIT_VELOCITY: {
        // The bar's height follows the velocity: the pointer's movement in units, as velocity.
        const int moved = drag.fromBottom ? point.y - drag.start.y : drag.start.y - point.y;
        // Dividing by the zoom gives units, and one key's height stands for 127. A pull of a
        // quarter row gives 31.75, cut to 31, so velocity 80 becomes 111.
        const double dy = moved / m_zoomY * 127.0 / kKeyUnits;
        const int velocity = std::clamp(drag.velocity + static_cast<int>(dy), 0, 127);
        if (velocity != drag.velocity) {
            transaction->Begin(MIDI_EDIT_VELOCITY);
            for (CMidiNote* piece = drag.note; piece; piece = piece->GetContinuation())
                piece->ChangeVelocity(*transaction, velocity);
            transaction->End();
            changed = true;
        }
        break;
    }
    case MIDI_EDIT_ADD_NOTE: {
        // A click gives one snap grid.
        int start = std::min(drag.startTick, drag.endTick);
        int end = std::max(drag.startTick, drag.endTick);
        if (end <= start)
            end = start + std::max(GetSnapGrid(), 1);
        CMidiSystem* system = m_part->GetFirstSystem();
        // Finds the last system that starts at or before the note. A start beyond the end of the
        // part stays with the last system.
        while (system && system->GetNext() && system->GetNext()->GetStartTick() <= start)
            system = system->GetNext();
        CMidiMeasure* measure = system ? system->GetTrackMeasure(m_track) : nullptr;
        if (!measure)
            break;
        // The chosen voice's instrument on a staff's track, the chosen channel's on a track of its own.
        CStaff* staff = m_track->GetStaff();
        const int voice = m_voice % 4;
        CMidiInstrument* instrument = staff ? dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice)) : song->CreateInstrumentForChannel(m_voice);
        transaction->Begin(MIDI_EDIT_ADD_NOTE);
        // The insertion takes a position relative to the system, hence the subtraction of its
        // start tick.
        CMidiNote* added = InsertNote(*transaction, measure, instrument, start - system->GetStartTick(), end - start, drag.key, 100);
        transaction->End();
        if (staff)
            for (CMidiNote* piece = added; piece; piece = piece->GetContinuation())
                piece->SetVoice(voice);
        marked = added;
        changed = marked != nullptr;
        break;
    }
    default:
        break;
    }
    // A press and release that changed nothing leaves marks, play cursor and the other views as
    // they are.
    if (!changed)
        return;
    song->UnmarkAll(true);
    if (marked) {
        marked->Mark();
        // Read after the edit, so the play cursor goes to the note's new start, in the time the
        // view shows.
        song->SetPlayCursor(m_timeMode == MIDI_TIME_NOTATED ? marked->GetAbsoluteNotatedTime() : marked->GetAbsoluteTime());
        doc->DeliverMidiHint(this, 12, nullptr);
    }
    SendToAllViews(0);
}

// ---- program marks ----

void CMidiPianoRoll::BuildProgramLane()
{
    // The lane's blocks follow the content row's columns; they carry no measure of their own, so
    // a repeated measure draws its marks rather than a repeat sign.
    if (m_rows.empty())
        return;
    for (const auto& column : m_rows[0]) {
        auto block = std::make_unique<CMidiMeasureRect>(nullptr, nullptr);
        block->SetRect(column->left, 0, column->right, kLaneUnits);
        // The system is copied to the lane's block because FillProgramColumn needs it to work out
        // the offset.
        block->m_system = column->m_system;
        if (auto* measure = dynamic_cast<CMidiMeasure*>(column->GetObject()))
            FillProgramColumn(*block, measure);
        m_programLane.push_back(std::move(block));
    }
}

void CMidiPianoRoll::FillProgramColumn(CMidiMeasureRect& block, CMidiMeasure* measure)
{
    const CMidiSystem* system = block.m_system;
    // The column's distance from its system's start. With 1920 ticks a measure, the second column
    // has offset 1920: a change at 2000 lands there at 80, while the first column stops at it.
    const int offset = system ? block.left - system->GetStartTick() : 0;
    const int length = system ? system->GetMeasureTicks() : block.Width();
    const bool notated = m_timeMode == MIDI_TIME_NOTATED;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
        if (!change)
            continue;
        const int time = (notated ? change->GetNotatedPosition() : change->GetPlayedPosition()) - offset;
        if (time < 0)
            continue;
        // Ending the loop here relies on the measure's events being in time order.
        if (time >= length)
            break;
        auto mark = std::make_unique<CMidiPChRect>(change);
        // The mark has no width in ticks, as it stands for a moment. Its size on screen comes from
        // GetPixelBounds and does not stretch with the horizontal zoom.
        mark->SetRect(time, 0, time, kLaneUnits);
        mark->m_fill = InstrumentColour(change->GetInstrument());
        block.AddItem(std::move(mark));
    }
}

// A mark takes 55 percent of the top band's height: 11 pixels in a band of 20. Drawing, bounds and
// hit tests share this value and must agree.
double CMidiPianoRoll::GetProgramLaneZoom() const { return 0.55 * m_nTopBand / kLaneUnits; }

void CMidiPianoRoll::Paint(CDC* dc)
{
    // The state is restored so that the grid's own origin and clipping do not affect the lane,
    // which is drawn last and lies on top.
    const int saved = dc->SaveDC();
    CMidiTrackGridView::Paint(dc);
    dc->RestoreDC(saved);
    DrawProgramLane(dc);
}

void CMidiPianoRoll::DrawProgramLane(CDC* dc)
{
    if (m_programLane.empty())
        return;
    const CPoint scroll = GetScrollPosition();
    const int contentRight = KeyPx(m_songLength, m_zoomX) + m_nLeftBand - scroll.x;
    const int contentBottom = KeyPx(ContentHeightUnits(), m_zoomY) + m_nTopBand - scroll.y;
    const int saved = dc->SaveDC();
    // The clip rectangle is meant in window pixels, so the origin is reset first. The clip stays
    // in place when the origin then moves to the scrolled content and the middle of the band.
    dc->SetViewportOrg(0, 0);
    dc->IntersectClipRect(m_nLeftBand, 0, contentRight + 1, contentBottom + 1);
    dc->SetViewportOrg(m_nLeftBand - scroll.x, m_nTopBand / 2);
    const double zoomY = GetProgramLaneZoom();
    const int left = VisibleLeft();
    const int right = VisibleRight();
    for (const auto& block : m_programLane) {
        // A mark reaches half its height beyond its column on either side.
        if (KeyPx(block->left, m_zoomX) - m_nTopBand > right)
            break;
        if (KeyPx(block->right, m_zoomX) + m_nTopBand >= left && !block->GetItems().empty())
            block->Draw(dc, m_zoomX, zoomY);
    }
    dc->RestoreDC(saved);
}

CRect CMidiPianoRoll::GetProgramMarkRect(const CMidiRect* mark) const
{
    const auto* triangle = dynamic_cast<const CMidiPChRect*>(mark);
    if (!triangle)
        return CRect();
    CRect r = triangle->GetPixelBounds(m_zoomX, GetProgramLaneZoom());
    const CPoint scroll = GetScrollPosition();
    // The same shift as the drawing origin in DrawProgramLane; if they differ, the wrong area is
    // repainted.
    r.OffsetRect(m_nLeftBand - scroll.x, m_nTopBand / 2);
    return r;
}

CMidiRect* CMidiPianoRoll::ProgramMarkAt(CPoint point) const
{
    if (point.y >= m_nTopBand || point.x < m_nLeftBand)
        return nullptr;
    const CPoint scroll = GetScrollPosition();
    // Undoes the drawing origin, so the point is in the coordinates the lane's blocks are tested
    // in.
    const int x = point.x - m_nLeftBand + scroll.x;
    const int y = point.y - m_nTopBand / 2;
    const double zoomY = GetProgramLaneZoom();
    for (const auto& block : m_programLane) {
        if (!block->HitTest(x, y, m_zoomX, zoomY))
            continue;
        if (CMidiRect* mark = block->HitTestItems(x, y, m_zoomX, zoomY))
            return mark;
    }
    return nullptr;
}

BOOL CMidiPianoRoll::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // The base class goes first; the program marks then work with the hover items as it left them.
    const BOOL handled = CMidiTrackGridView::OnSetCursor(pWnd, nHitTest, message);
    if (nHitTest != HTCLIENT || m_resizing || m_drag.active || !m_hWnd)
        return handled;
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    UpdateProgramHover(point);
    return handled;
}

void CMidiPianoRoll::UpdateProgramHover(CPoint point)
{
    // The mark hovered before is repainted in any case, so its highlight disappears even when
    // nothing new is found.
    if (dynamic_cast<CMidiPChRect*>(m_prevHover) && m_hWnd) {
        const CRect before = GetProgramMarkRect(m_prevHover);
        InvalidateRect(&before, TRUE);
    }
    // An item already found under the pointer keeps the hover. Marks respond only in notated time,
    // the mode in which OnProgramChange works too.
    if (m_hover || m_timeMode != MIDI_TIME_NOTATED)
        return;
    if (CMidiRect* mark = ProgramMarkAt(point)) {
        m_hover = mark;
        mark->Highlight(true);
        // The tip is set only when the pointer reaches another mark, not on each cursor message
        // over the same one.
        if (mark != m_prevHover)
            SetTipText(GetItemTipText(mark), false);
        if (m_hWnd) {
            const CRect r = GetProgramMarkRect(mark);
            InvalidateRect(&r, TRUE);
        }
    }
}

// ---- program change ----

CMidiProgramChange* CMidiPianoRoll::FindProgramChange(int tick, int* program, CMidiInstrument** instrument) const
{
    // Two answers come from one pass: the change exactly at the tick is returned, and the last one
    // up to it fills program and instrument. With program 5 at 0 and 40 at 960, tick 500 gives
    // null and 5, tick 960 gives the second change and 40.
    CMidiProgramChange* at = nullptr;
    CMidiProgramChange* last = nullptr;
    int lastTime = -1;
    for (int m = 0; m_track && m < m_track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = m_track->GetMeasureByIndex(m);
        const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
        if (!measure || (system && system->GetStartTick() > tick))
            break;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
            if (!change)
                continue;
            const int time = change->GetAbsoluteNotatedTime();
            // Of several changes at the same time the later one in the measure wins, as only
            // strictly earlier times are skipped.
            if (time > tick || time < lastTime)
                continue;
            last = change;
            lastTime = time;
            if (time == tick)
                at = change;
        }
    }
    if (program)
        *program = last ? last->GetProgram() : 0;
    // Without an earlier change the instrument is left untouched, so the caller must initialise
    // it; the program becomes 0.
    if (instrument && last)
        *instrument = last->GetInstrument();
    return at;
}

void CMidiPianoRoll::OnProgramChange()
{
    CMidi* song = GetMidi();
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    const MidiEventDialogFactory& dialog = GetMidiEventDialogFactory();
    if (m_timeMode != MIDI_TIME_NOTATED || !song || !m_track || !m_part || !transaction || !dialog)
        return;
    const int tick = CursorTick();
    int program = 0;
    CMidiInstrument* previous = nullptr;
    // A change already at the cursor is edited instead of a second one being placed on the same
    // tick.
    if (CMidiProgramChange* existing = FindProgramChange(tick, &program, &previous)) {
        EditEventInDialog(*existing, this, nullptr, true);
        SendToAllViews(0);
        return;
    }
    transaction->Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    // The part may have to grow to reach the cursor. This happens inside the transaction, so
    // cancelling takes the added systems back as well.
    CMidiSystem* system = m_part->EnsureSystemAt(*transaction, tick, false);
    CMidiMeasure* measure = system ? system->GetTrackMeasure(m_track) : nullptr;
    // The new event starts with the instrument and program in force at the cursor; the chooser's
    // voice or channel decides only when there is no earlier instrument.
    CMidiInstrument* instrument = previous;
    if (measure && !instrument) {
        // The voice's instrument on a staff's track, the channel's on a track of its own.
        if (CMidiInstrumentList* list = song->GetInstrumentList())
            instrument = list->FindOrCreate(*transaction, m_track, m_track->GetScoreStaff() ? m_voice % 4 : m_voice, 0, false);
    }
    CMidiProgramChange* change =
        measure ? InsertProgramChangeEvent(*transaction, measure, instrument, tick - system->GetStartTick(), !m_track->GetScoreStaff(), program) : nullptr;
    if (!change) {
        transaction->Cancel();
        return;
    }
    // OK keeps the new event; Cancel, or Delete of the event just made, leaves the track as it was.
    EditEventInDialog(*change, this, transaction, true);
    SendToAllViews(0);
}

void CMidiPianoRoll::OnUpdateProgramChange(CCmdUI* pCmdUI) { pCmdUI->Enable(m_track && GetMidiEventDialogFactory() ? TRUE : FALSE); }

// ---- recording targets ----

void CMidiPianoRoll::OnRecord()
{
    IMidiViewDocument* doc = GetMidiDocument();
    if (!doc || !doc->GetMidiSong())
        return;
    const bool target = doc->GetRecordTarget(0) == this || doc->GetRecordTarget(1) == this;
    // Works as a switch: a normal target is turned off, while a view recording as drum kit changes
    // to normal recording instead.
    if (target && !doc->IsDrumKitTarget())
        doc->SetRecordTargets(nullptr, nullptr, false);
    else if (doc->CanRecordMidiInput())
        doc->SetRecordTargets(this, nullptr, false);
}

void CMidiPianoRoll::OnUpdateRecord(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiSong() && doc->CanRecordMidiInput());
    const bool target = doc && (doc->GetRecordTarget(0) == this || doc->GetRecordTarget(1) == this);
    pCmdUI->SetCheck(target && m_track && !doc->IsDrumKitTarget() ? 1 : 0);
}

void CMidiPianoRoll::OnRecordDrumKit()
{
    IMidiViewDocument* doc = GetMidiDocument();
    if (!doc || !doc->GetMidiSong())
        return;
    // The drum kit uses target 0 only; whatever view is target 1 keeps its place when this one is
    // switched on or off.
    if (doc->GetRecordTarget(0) == this && doc->IsDrumKitTarget())
        doc->SetRecordTargets(nullptr, doc->GetRecordTarget(1), false);
    else if (m_track && doc->CanRecordDrumKit())
        doc->SetRecordTargets(this, doc->GetRecordTarget(1), true);
}

void CMidiPianoRoll::OnUpdateRecordDrumKit(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiSong() && doc->CanRecordDrumKit());
    pCmdUI->SetCheck(doc && doc->GetRecordTarget(0) == this && m_track && doc->IsDrumKitTarget() ? 1 : 0);
}

void CMidiPianoRoll::PostNcDestroy()
{
    // This must precede the base call, after which the view object may already be deleted.
    ReleaseRecordTarget();
    CMidiTrackGridView::PostNcDestroy();
}

void CMidiPianoRoll::ReleaseRecordTarget()
{
    IMidiViewDocument* doc = GetMidiDocument();
    if (!doc)
        return;
    CView* first = doc->GetRecordTarget(0);
    CView* second = doc->GetRecordTarget(1);
    // A second call finds the view no longer a target and does nothing, so PostNcDestroy and the
    // destructor can both call this.
    if (first != this && second != this)
        return;
    // Only this view's places are emptied. The drum kit setting belongs to target 0, so it
    // survives when this view was only target 1.
    doc->SetRecordTargets(first == this ? nullptr : first, second == this ? nullptr : second, first != this && doc->IsDrumKitTarget());
}
