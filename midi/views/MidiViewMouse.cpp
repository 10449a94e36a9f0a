// The interactive side of the grid view: hover and tooltips, the resize zones of the bands, rows
// and bars, the rubber band that marks items, the play-cursor click, zoom mode, shuttle mode and
// auto-scrolling while the button is held beyond the grid.
#include "midi/views/MidiViewBase.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "midi/views/MidiViewDocument.h"
#include "score/model/Score.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/WinThread.h"
#include "playback/MidiPlayer.h"
#include "score/model/Score.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <memory>
#include <vector>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// OnLButtonDown starts the timer under this id, OnLButtonUp kills it, and OnTimer passes other ids
// on to the default handling, so the three must keep using the same constant.
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT kAutoScrollPeriod = 10;  // the platform's shortest period
constexpr DWORD kZoomModeBit = 0x800;
// The bits that SetToolMode is asked to replace as one set. The mask contains both the zoom bit
// and the default mode's bit, so choosing one mode takes the place of the other.
constexpr DWORD kToolModeGroup = 0x30BF58;
constexpr DWORD kDefaultToolMode = 0x100000;
constexpr COLORREF kFeedbackGrey = 0x808080;

// The tool mode to go back to when zoom mode ends. It is shared by all views, like the tool mode
// itself, and stays 0 until OnZoomMode first switches zoom on.
DWORD g_savedToolBits = 0;

// LoadCursor takes a predefined cursor as a small integer carried in the string pointer, so the
// result is an id and must not be read as text.
LPCSTR CursorName(UINT id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
}  // namespace

bool CMidiViewBase::IsZoomMode() { return (GetPaletteManager().GetToolMode() & kZoomModeBit) != 0; }

// Returns a reference to one function-level flag, so OnShuttleMode can flip it through the call
// and the mode holds for all grid views at once, not just the one that got the command.
bool& CMidiViewBase::ShuttleMode()
{
    static bool on = false;
    return on;
}

// The zone is a sum of edge bits: 1 and 4 are the two vertical edges, 2 and 8 the two horizontal
// ones. Two adjoining edges add up to a corner, so 3 (1 + 2) and 12 (4 + 8) share one diagonal
// while 6 and 9 share the other; 15 is all four edges, and 0 or another sum gives the arrow.
UINT CMidiViewBase::GetZoneCursor(int zone)
{
    switch (zone) {
    case 1: case 4: return 32644;   // IDC_SIZEWE
    case 2: case 8: return 32645;   // IDC_SIZENS
    case 3: case 12: return 32642;  // IDC_SIZENWSE
    case 6: case 9: return 32643;   // IDC_SIZENESW
    case 15: return 32646;          // IDC_SIZEALL
    default: return 32512;          // IDC_ARROW
    }
}

// ---- hover and tooltip ----

int CMidiViewBase::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMidiScrView::OnCreate(lpcs) == -1)
        return -1;
    // A tip that shows at once and stays while the pointer rests, in any window state.
    if (m_toolTip.Create(GetTopLevelParent(), TTS_ALWAYSTIP)) {
        // Kept inactive because no tool is registered yet; SetTipText adds this window as the tool
        // and activates the tip once there is a text.
        m_toolTip.Activate(FALSE);
        m_toolTip.SetDelayTime(TTDT_AUTOPOP, 65535);
        m_toolTip.SetDelayTime(TTDT_INITIAL, 0);
        m_toolTip.SetDelayTime(TTDT_RESHOW, 0);
    }
    return 0;
}

// The tooltip control gets no mouse input of its own for this window, so mouse messages are
// relayed to it before the normal dispatch. The handle test covers a view whose tip could not be
// created.
BOOL CMidiViewBase::PreTranslateMessage(MSG* pMsg)
{
    if (m_toolTip.m_hWnd && pMsg && pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST)
        m_toolTip.RelayEvent(pMsg);
    return CMidiScrView::PreTranslateMessage(pMsg);
}

// Replaces the tip text by removing and adding the tool again. An unchanged text is skipped unless
// force is set, and an empty text leaves the tip switched off with no tool. The text is remembered
// even when there is no tooltip window.
void CMidiViewBase::SetTipText(const CString& text, bool force)
{
    if ((text != m_tipText || force) && m_toolTip.m_hWnd && m_hWnd) {
        // The tooltip learns where the pointer is before and after the tool changes, so that a
        // new text shows under it at once.
        MSG move{};
        move.hwnd = m_hWnd;
        move.message = WM_MOUSEMOVE;
        const MSG* current = GetCurrentMessage();
        // The message position is in screen coordinates, like the result of GetCursorPos, so both
        // sources go through the same ScreenToClient below before they are packed into the relayed
        // move.
        CPoint at = current ? CPoint(current->pt) : CPoint();
        if (!current)
            ::GetCursorPos(&at);
        ScreenToClient(&at);
        move.lParam = MAKELPARAM(at.x, at.y);
        m_toolTip.RelayEvent(&move);
        m_toolTip.DelTool(this);
        if (text.IsEmpty()) {
            m_toolTip.Activate(FALSE);
        } else {
            m_toolTip.AddTool(this, text);
            m_toolTip.Activate(TRUE);
            m_toolTip.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        m_toolTip.RelayEvent(&move);
    }
    m_tipText = text;
}

BOOL CMidiViewBase::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // During a resize drag the pointer may leave the narrow edge zone. Returning here keeps the
    // resize cursor and, as UpdateHover is not run, keeps m_rowResize and m_columnResize as they
    // were at the press, which OnLButtonUp needs.
    if (m_resizing)
        return TRUE;
    if (nHitTest != HTCLIENT)
        return CMidiScrView::OnSetCursor(pWnd, nHitTest, message);
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    const UINT cursor = UpdateHover(p);
    ::SetCursor(::LoadCursor(nullptr, CursorName(cursor)));
    return TRUE;
}

// Finds what lies under a client point, records it in the hover and resize members and returns the
// cursor id. OnLButtonDown has no hit test of its own for edges: it acts on the m_rowResize and
// m_columnResize left here by the last hover.
UINT CMidiViewBase::UpdateHover(CPoint client)
{
    if (IsZoomMode()) {
        m_hover = nullptr;
        m_hoverZone = 0;
        return GetPaletteManager().GetCursorId();
    }
    const CPoint scroll = GetScrollPosition();
    // Content pixels: the scroll offset is added and the fixed bands are taken off. With a left
    // band of 60 and a scroll of 200, client x 100 becomes 240.
    const int px = client.x + scroll.x - m_nLeftBand;
    const int py = client.y + scroll.y - m_nTopBand;
    if (m_hover)
        m_hover->Highlight(false);
    // The previous item is kept so that both it and the new one can be repainted at the end, since
    // their highlight state has changed.
    m_prevHover = m_hover;
    m_hover = nullptr;
    // -1 means no edge. 0 is the edge of the fixed band itself, and n from 1 up is the far edge of
    // the nth row or bar counted from the first row, so users of the value subtract 1 to get an
    // index.
    m_rowResize = m_columnResize = -1;
    UINT cursor = 32512;
    const int first = GetFirstRow();
    if (first < 0 || first >= static_cast<int>(m_rows.size()))
        return cursor;
    bool inGrid = false;
    if (client.x > m_nLeftBand && client.y > m_nTopBand) {
        inGrid = true;
        const int end = std::min(GetRowEnd(), static_cast<int>(m_rows.size()));
        for (int row = first; row < end && !m_hover; ++row) {
            for (const auto& block : m_rows[row]) {
                if (!block->HitTest(px, py, m_zoomX, m_zoomY))
                    continue;
                if (CMidiRect* item = block->HitTestItems(px, py, m_zoomX, m_zoomY)) {
                    m_hover = item;
                    item->Highlight(true);
                }
                // The first block of a row that contains the point ends the search in that row,
                // whether or not one of its items was hit; the outer loop ends as soon as an item
                // is found.
                break;
            }
        }
    }
    if (!inGrid) {
        // An edge can be grabbed from two pixels before it to one pixel after it, four pixels in
        // all. The same range is used for the rows and bars below.
        if (client.y >= m_nTopBand - 2 && client.y <= m_nTopBand + 1) {
            cursor = 32645;
            m_rowResize = 0;
        }
        if (client.x < m_nLeftBand && client.y > m_nTopBand) {
            double edge = 0;
            for (int row = first; row < GetRowEnd(); ++row) {
                // The sum stays a double and is truncated only for the comparison, so rounding
                // does not build up over many rows. Two rows of 33 units at zoom 0.5 end at 16.5
                // and 33.0, tested as 16 and 33.
                edge += GetRowHeight(row) * m_zoomY;
                const int e = static_cast<int>(edge);
                if (py >= e - 2 && py <= e + 1) {
                    cursor = 32645;
                    m_rowResize = row - first + 1;
                    break;
                }
            }
        }
        if (client.x >= m_nLeftBand - 2 && client.x <= m_nLeftBand + 1) {
            cursor = 32644;
            m_columnResize = 0;
        }
        if (client.y < m_nTopBand && client.x > m_nLeftBand) {
            int count = 0;
            // The bar edges come from the first row alone, and a bar's position in that row gives
            // its number, which OnLButtonUp uses to look up the same block again.
            for (const auto& block : m_rows[first]) {
                ++count;
                const int edge = static_cast<int>(block->right * m_zoomX);
                if (px >= edge - 2 && px <= edge + 1) {
                    cursor = 32644;
                    m_columnResize = count;
                    break;
                }
            }
        }
    }
    if (m_hover != m_prevHover) {
        if (m_hover)
            SetTipText(GetItemTipText(m_hover), false);
        InvalidateItem(m_prevHover);
        InvalidateItem(m_hover);
    }
    return cursor;
}

// ---- buttons ----

void CMidiViewBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Start and current point begin equal, so a press released without a move leaves an empty
    // band. OnLButtonUp relies on this to tell a click from a drag.
    m_bandStart = m_bandCurrent = point;
    const bool inGrid = point.x > m_nLeftBand && point.y > m_nTopBand;
    if (IsZoomMode()) {
        if (inGrid) {
            m_nothingDrawn = m_banding = true;
            SetCapture();
        }
    } else if (m_rowResize >= 0 || m_columnResize >= 0) {
        m_nothingDrawn = m_resizing = true;
        SetCapture();
    } else if (ShuttleMode()) {
        CMidi* song = GetMidi();
        IMidiViewDocument* doc = GetMidiDocument();
        // Only the left band is excluded, so a press in the top band starts the shuttle too. A
        // playing jukebox keeps the shuttle from starting, and then no capture is taken.
        if (point.x > m_nLeftBand && song && !(doc && doc->IsJukeboxPlaying())) {
            if (!song->IsShuttlePlaying()) {
                // Ordinary playback is stopped before the shuttle starts. When the shuttle is
                // already playing, both calls are skipped and the press only seeks to the new
                // time.
                song->StopPlayback();
                song->StartShuttlePlayback();
            }
            if (auto* player = dynamic_cast<CMidiPlayer*>(song->FindPlayer()))
                player->SeekTo(PointToUnits(point.x, point.y).x);
            m_shuttling = true;
            SetCapture();
        }
    } else if (inGrid && m_timeMode == MIDI_TIME_NOTATED) {
        m_nothingDrawn = m_banding = true;
        SetCapture();
    }
    Default();
    (void)nFlags;
    // The timer runs for bands and shuttling but not while an edge is being dragged.
    if (IsBusy() && m_rowResize < 0 && m_columnResize < 0)
        SetTimer(kAutoScrollTimer, kAutoScrollPeriod);
}

// Gives the scroll distance in pixels for a pointer at or beyond the grid's border: half the
// overshoot, cut so that the scroll position stays between 0 and its limit. With a left band of
// 60, x 20 and a scroll of 15, the step is (20 - 60) / 2 = -20, cut to -15. Only one axis moves
// per call and the horizontal one goes first. An overshoot of one pixel halves to 0.
CSize CMidiViewBase::GetAutoScrollStep(int x, int y)
{
    const CRect client = GetViewClientRect();
    const CPoint scroll = GetScrollPosition();
    const int limitX = GetScrollLimitPixels(0);
    const int limitY = GetScrollLimitPixels(1);
    if (x <= m_nLeftBand && scroll.x > 0)
        return CSize(std::max((x - m_nLeftBand) / 2, -scroll.x), 0);
    if (x >= client.right && scroll.x < limitX)
        return CSize(std::min((x - client.right) / 2, limitX - scroll.x), 0);
    if (y <= m_nTopBand && scroll.y > 0)
        return CSize(0, std::max((y - m_nTopBand) / 2, -scroll.y));
    if (y >= client.bottom && scroll.y < limitY)
        return CSize(0, std::min((y - client.bottom) / 2, limitY - scroll.y));
    return CSize(0, 0);
}

// Mouse moves stop arriving when the pointer rests, so the timer repeats the last position as a
// move for as long as that position still asks for scrolling. Elsewhere it does nothing.
void CMidiViewBase::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAutoScrollTimer) {
        Default();
        return;
    }
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    if (GetAutoScrollStep(p.x, p.y) != CSize(0, 0))
        OnMouseMove(0, p);
}

void CMidiViewBase::ShowTimeInStatusBar(int x, int y)
{
    if (!m_part)
        return;
    CWnd* main = AfxGetMainWnd();
    auto* bar = main ? dynamic_cast<CStatusBar*>(main->GetDlgItem(AFX_IDW_STATUS_BAR)) : nullptr;
    // Clamped at 0, so a pointer over the left band at the start of the song does not give a
    // negative time.
    if (bar)
        bar->SetPaneText(3, m_part->FormatTime(std::max(PointToUnits(x, y).x, 0)));
}

void CMidiViewBase::DrawBandFeedback(CSize step)
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    const CRect client = GetViewClientRect();
    // The client area includes the fixed bands, so the clip keeps the rectangle from being drawn
    // over them.
    if (m_banding)
        dc.IntersectClipRect(m_nLeftBand, m_nTopBand, client.right, client.bottom);
    CPen grey(PS_SOLID, 0, kFeedbackGrey);
    CPen* oldPen = dc.SelectObject(&grey);
    const int oldRop = dc.SetROP2(R2_XORPEN);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    if (m_banding) {
        if (!m_nothingDrawn)
            dc.Rectangle(m_bandStart.x, m_bandStart.y, m_bandCurrent.x, m_bandCurrent.y);
        if (step != CSize(0, 0)) {
            const CPoint scroll = GetScrollPosition();
            ScrollToPosition(scroll.x + step.cx, scroll.y + step.cy);
            UpdateWindow();
            // The start point is held in client pixels, so it moves against the scroll to stay on
            // the same content. After a step of 12 to the right, a start at x 300 becomes 288.
            m_bandStart.Offset(-step.cx, -step.cy);
        }
        dc.Rectangle(m_bandStart.x, m_bandStart.y, m_bandCurrent.x - step.cx, m_bandCurrent.y - step.cy);
    }
    // The old objects go back before the function returns, because the local pen is destroyed
    // before the device context and a pen that is still selected cannot be deleted.
    dc.SelectObject(oldBrush);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldPen);
}

void CMidiViewBase::OnMouseMove(UINT nFlags, CPoint point)
{
    ShowTimeInStatusBar(point.x, point.y);
    if (m_resizing || m_banding) {
        const CSize d = GetAutoScrollStep(point.x, point.y);
        if (m_banding) {
            DrawBandFeedback(d);
            point.Offset(-d.cx, -d.cy);
        } else if (m_rowResize > 0) {
            point.Offset(-d.cx, -d.cy);
        }
        m_bandCurrent = point;
        m_nothingDrawn = false;
    }
    if (m_shuttling) {
        const CSize d = GetAutoScrollStep(point.x, point.y);
        if (d != CSize(0, 0)) {
            const CPoint scroll = GetScrollPosition();
            ScrollToPosition(scroll.x + d.cx, scroll.y + d.cy);
            if (m_hWnd)
                UpdateWindow();
        }
        point.Offset(-d.cx, -d.cy);
        CMidi* song = GetMidi();
        if (song && song->IsShuttlePlaying())
            if (auto* player = dynamic_cast<CMidiPlayer*>(song->FindPlayer()))
                player->ShuttleMove(PointToUnits(point.x, point.y).x);
    }
    CMidiScrView::OnMouseMove(nFlags, point);
}

// Picks the zoom at which the band's width and height fill the grid, centred on the middle of the
// band. An 800 pixel client with a 50 pixel left band and a band covering 1500 units gives 750 /
// 1500 = 0.5. A band with no extent in one direction would divide by zero, so that axis takes the
// maximum zoom.
void CMidiViewBase::ZoomToRect(const CRect& band)
{
    const CRect client = GetViewClientRect();
    const CRect logical = ClientRectToUnits(band);
    const int cx = (band.left + band.right) / 2;
    const int cy = (band.top + band.bottom) / 2;
    const double zx = logical.Width() > 0 ? static_cast<double>(client.Width() - m_nLeftBand) / logical.Width() : m_maxZoomX;
    const double zy = logical.Height() > 0 ? static_cast<double>(client.Height() - m_nTopBand) / logical.Height() : m_maxZoomY;
    ZoomAt(zx, zy, cx, cy);
}

// Ends whichever action the press began. The tests run in order: a finished resize or band, then a
// zoom click, then the shuttle, and last a plain click, which sets the play cursor and clears the
// marks.
void CMidiViewBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kAutoScrollTimer);
    CRect band(m_bandStart, m_bandCurrent);
    band.NormalizeRect();
    const bool zoomMode = IsZoomMode();
    const int first = GetFirstRow();
    const bool resizeDone = m_resizing && first >= 0 && first < static_cast<int>(m_rows.size());
    // In zoom mode the band must be more than 5 pixels both ways; anything smaller is treated as a
    // click and zooms by a fixed factor. Outside zoom mode a band of any size counts, even an
    // empty one.
    const bool bandDone = m_banding && (!zoomMode || (band.Width() > 5 && band.Height() > 5));
    const CRect client = GetViewClientRect();
    if (resizeDone || bandDone) {
        const int dx = point.x - m_bandStart.x;
        const int dy = point.y - m_bandStart.y;
        if (bandDone) {
            if (zoomMode) {
                ZoomToRect(band);
            } else if (m_timeMode == MIDI_TIME_NOTATED) {
                EndBand(band);
                if (IMidiViewDocument* doc = GetMidiDocument())
                    doc->DeliverHintToAllViews(nullptr, 10, nullptr);
            }
        } else if (m_rowResize == 0) {
            SetTopBandHeight(m_nTopBand + dy);
            Invalidate(TRUE);
            // Cleared here so that the SetZoom call further down is skipped; changing the left
            // band's width does the same.
            m_resizing = false;
        } else if (m_rowResize >= 1) {
            const int row = first + m_rowResize - 1;
            // The drag is in pixels and the row height in unzoomed units, so the distance is
            // divided by the zoom: 30 pixels at zoom 0.5 add 60 units.
            SetRowHeight(row, GetRowHeight(row) + static_cast<int>(dy / m_zoomY));
        } else if (m_columnResize == 0) {
            SetLeftBandWidth(m_nLeftBand + dx);
            Invalidate(TRUE);
            m_resizing = false;
        } else if (m_columnResize >= 1 && m_columnResize <= static_cast<int>(m_rows[first].size())) {
            const CMidiMeasureRect& block = *m_rows[first][m_columnResize - 1];
            // Dragging a bar's edge changes the horizontal zoom of the whole view, chosen so that
            // this edge lands where it was dropped. An edge at 1920 with zoom 0.1 stands at 192
            // pixels; dragged 48 to the right it needs 240 / 1920 = 0.125. An end of 0 is left out
            // because it is the divisor.
            const int end = block.m_system ? block.m_system->GetEndTick() : block.right;
            if (end > 0)
                m_zoomX = (static_cast<int>(block.right * m_zoomX) + dx) / static_cast<double>(end);
        }
        if (m_resizing && !bandDone) {
            const double zx = m_zoomX, zy = m_zoomY;
            SetZoom(zx, zy);
        }
    } else if (zoomMode) {
        // A click in the top band zooms time only, one in the left band zooms the rows only, and
        // one in the grid zooms both. The axis that does not change is centred on the middle of
        // the grid.
        if (point.y < m_nTopBand)
            ZoomAt(m_zoomX * 1.5, m_zoomY, point.x, (client.top + m_nTopBand + client.bottom) / 2);
        else if (point.x < m_nLeftBand)
            ZoomAt(m_zoomX, m_zoomY * 1.5, (client.left + m_nLeftBand + client.right) / 2, point.y);
        else
            ZoomAt(m_zoomX * 1.5, m_zoomY * 1.5, point.x, point.y);
    } else if (m_shuttling) {
        CMidi* song = GetMidi();
        if (song && song->IsShuttlePlaying()) {
            if (auto* player = dynamic_cast<CMidiPlayer*>(song->FindPlayer())) {
                // The score tick where the shuttle stands; stopping rewinds the player.
                const int position = player->GetScorePosition();
                song->StopPlayback();
                player->SeekTo(position);
            }
        }
        m_shuttling = false;
    } else {
        // Reached by a click outside the grid, or anywhere in the view when it shows played
        // positions, since the press starts no band there.
        SetPlayCursorFromTime(PointToUnits(point.x, point.y).x);
        if (CMidi* song = GetMidi())
            song->UnmarkAll(true);
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->DeliverHintToAllViews(nullptr, 10, nullptr);
    }
    m_banding = m_resizing = false;
    if (GetCapture() == this)
        ReleaseCapture();
    Default();
    (void)nFlags;
}

// The counterpart of the zoom click in OnLButtonUp: the same three areas, with the factor divided
// by 1.5 instead of multiplied, so a left and a right click cancel out unless a zoom limit steps
// in.
void CMidiViewBase::OnRButtonUp(UINT, CPoint point)
{
    if (!IsZoomMode()) {
        Default();
        return;
    }
    const CRect client = GetViewClientRect();
    if (point.y < m_nTopBand)
        ZoomAt(m_zoomX / 1.5, m_zoomY, point.x, (client.top + m_nTopBand + client.bottom) / 2);
    else if (point.x < m_nLeftBand)
        ZoomAt(m_zoomX, m_zoomY / 1.5, (client.left + m_nLeftBand + client.right) / 2, point.y);
    else
        ZoomAt(m_zoomX / 1.5, m_zoomY / 1.5, point.x, point.y);
}

// With 0 as the anchor, the tick goes to the snap grid or to the start of the song, whichever is
// nearer.
void CMidiViewBase::SetPlayCursorFromTime(int tick)
{
    CMidi* song = GetMidi();
    if (!song)
        return;
    song->SetPlayCursor(SnapTime(tick, 0));
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->DeliverMidiHint(this, 12, nullptr);
}

// Marks the events whose item rectangles overlap the band and puts the play cursor on the earliest
// of them. The band comes in client pixels and must be normalized. Marks that are already set are
// not cleared here, so a new band adds to them.
void CMidiViewBase::EndBand(const CRect& band)
{
    const CPoint scroll = GetScrollPosition();
    CRect content(band);
    content.OffsetRect(scroll.x - m_nLeftBand, scroll.y - m_nTopBand);
    int earliest = INT_MAX;
    bool marked = false;
    for (int row = std::max(GetFirstRow(), 0); row < static_cast<int>(m_rows.size()); ++row) {
        if (m_rows[row].empty())
            continue;
        const CMidiMeasureRect& first = *m_rows[row].front();
        // Rows are taken to run from top to bottom, so the first one that starts below the band
        // ends the search, while rows above it are merely skipped.
        if (static_cast<int>(first.top * m_zoomY) > content.bottom)
            break;
        if (static_cast<int>(first.bottom * m_zoomY) < content.top)
            continue;
        for (const auto& block : m_rows[row]) {
            for (const auto& item : block->GetItems()) {
                CMidiTrackEvent* event = item->GetEvent();
                if (!event)
                    continue;
                // An item's rectangle is relative to its block, so the block's origin is added
                // before scaling. An item at 480 in a block that starts at 1920 lies at 2400,
                // which is pixel 240 at zoom 0.1.
                CRect r(item->left + block->left, item->top + block->top, item->right + block->left, item->bottom + block->top);
                const CRect scaled(static_cast<int>(r.left * m_zoomX), static_cast<int>(r.top * m_zoomY),
                                   static_cast<int>(r.right * m_zoomX), static_cast<int>(r.bottom * m_zoomY));
                CRect overlap;
                if (!overlap.IntersectRect(scaled, content))
                    continue;
                event->Mark();
                marked = true;
                // The time is read in the view's own mode, so the play cursor lands where the
                // event is shown.
                const int t = event->GetTimeInMode(m_timeMode);
                earliest = std::min(earliest, t);
            }
        }
    }
    // With nothing marked, the left edge of the band gives the time. This is also how a plain
    // click in the grid sets the play cursor, because its empty band overlaps no item.
    if (!marked)
        earliest = ClientRectToUnits(band).left;
    if (CMidi* song = GetMidi()) {
        song->SetPlayCursor(SnapTime(earliest, 0));
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->DeliverMidiHint(this, 12, nullptr);
    }
}

// ---- commands ----

void CMidiViewBase::OnZoomMode()
{
    CPaletteManager& palettes = GetPaletteManager();
    if (IsZoomMode()) {
        palettes.SetToolMode(kToolModeGroup, g_savedToolBits);
        // If the restored bits leave zoom mode on, the command would seem to do nothing, so the
        // default mode is forced instead.
        if (IsZoomMode())
            palettes.SetToolMode(kToolModeGroup, kDefaultToolMode);
    } else {
        g_savedToolBits = palettes.GetToolMode() & kToolModeGroup;
        palettes.SetToolMode(kToolModeGroup, kZoomModeBit);
    }
    palettes.RefreshCursor();
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdateZoomMode(CCmdUI* pCmdUI) { pCmdUI->SetRadio(IsZoomMode()); }

void CMidiViewBase::OnShuttleMode()
{
    ShuttleMode() = !ShuttleMode();
    if (!ShuttleMode()) {
        // The line is drawn at its last position before that position is forgotten; with the two
        // steps swapped there would be no position left to draw at.
        if (m_playPosition >= 0)
            DrawPlayLine(m_playPosition);
        m_playPosition = -1;
    }
}

void CMidiViewBase::OnUpdateShuttleMode(CCmdUI* pCmdUI) { pCmdUI->SetCheck(ShuttleMode() ? 1 : 0); }

void CMidiViewBase::OnEditUndo()
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationHistory* history = doc ? doc->GetMidiHistory() : nullptr;
    if (!history)
        return;
    // The history is stepped first, so that the score's Recalc and the refresh of the views work
    // on the restored state. OnEditRedo keeps the same order.
    history->Undo();
    if (doc->HasScore())
        if (CMidi* song = GetMidi(); song && song->GetScore())
            song->GetScore()->Recalc(nullptr);
    GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiHistory() && doc->GetMidiHistory()->CanUndo());
}

void CMidiViewBase::OnEditRedo()
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationHistory* history = doc ? doc->GetMidiHistory() : nullptr;
    if (!history)
        return;
    history->Redo();
    if (doc->HasScore())
        if (CMidi* song = GetMidi(); song && song->GetScore())
            song->GetScore()->Recalc(nullptr);
    GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiHistory() && doc->GetMidiHistory()->CanRedo());
}

// ---- note edits ----

bool CMidiViewBase::ApplyNoteEdit(CMidiTrackEvent* event, int kind, int value)
{
    if (!event)
        return false;
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (note) {
        // A note may consist of several pieces, so the edit always starts from the first one and
        // works with the full length, whichever piece the caller passed.
        note = note->GetFirstPiece();
        event = note;
    }
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* docTransaction = doc ? doc->GetMidiTransaction() : nullptr;
    if (!docTransaction)
        return false;
    CMidiTrack* track = event->GetTrack();
    const bool linked = track && track->GetScoreStaff();
    // A score-linked edit goes through a private transaction: the score is re-notated from the
    // MIDI afterwards, and that is what the document's history records.
    std::unique_ptr<COperationTransaction> own;
    if (linked)
        own = std::make_unique<COperationTransaction>(docTransaction->GetDocument(), nullptr, docTransaction->GetIdCounter());
    COperationTransaction& transaction = linked ? *own : *docTransaction;
    transaction.Begin(linked ? 0 : static_cast<UINT>(kind));
    const bool notated = m_timeMode == MIDI_TIME_NOTATED;
    // Start, length and end are read before any change, because the cases below compute from the
    // old values after the event has already been moved.
    const int t = notated ? event->GetAbsoluteNotatedTime() : event->GetAbsoluteTime();
    const int length = note ? note->GetFullLength(notated ? 1 : 0) : 0;
    const int end = t + length;
    bool changed = false;
    switch (kind) {
    // For a note from 480 to 720, a new start of 600 leaves a length of 120; a new start of 800
    // would give -80 and is raised to 1.
    case 44152:  // start: the end stays, at least one tick long
        if (value != t) {
            event->ChangeTime(transaction, value);
            if (note)
                note->ChangeLength(transaction, std::max(end - value, 1));
            changed = true;
        }
        break;
    // The value is the new end: for a note that starts at 480, 960 gives a length of 480. Events
    // other than notes have no length and stay as they are.
    case 44153:  // duration: at least one tick
        if (note && value != end) {
            note->ChangeLength(transaction, std::max(value - t, 1));
            changed = true;
        }
        break;
    case 44154:  // move: the length stays
        if (value != t) {
            event->ChangeTime(transaction, value);
            if (note)
                note->ChangeLength(transaction, std::max(length, 1));
            changed = true;
        }
        break;
    default:
        break;
    }
    transaction.End();
    if (linked) {
        // The document's transaction is opened only after a real change, so an edit that changes
        // nothing on a linked track adds no action to it.
        if (changed) {
            std::vector<CMidiMeasure*> measures;
            if (note)
                CollectNoteMeasures(*note, measures);
            else if (event->GetMeasure())
                measures.push_back(event->GetMeasure());
            if (event->GetMeasure() && (measures.empty() || measures.back() != event->GetMeasure()))
                measures.push_back(event->GetMeasure());
            docTransaction->Begin(static_cast<UINT>(kind));
            UpdateScoreFromMidiMeasures(measures, *docTransaction);
            docTransaction->End();
        }
        if (CMidi* song = GetMidi(); song && song->GetScore())
            song->GetScore()->Recalc(nullptr);
    }
    return changed;
}

// ---- double clicks and the settings dialogs ----

void CMidiViewBase::OnLButtonDblClk(UINT, CPoint point)
{
    if (IsZoomMode() || IsBusy())
        return;
    if (point.x < m_nLeftBand && point.y < m_nTopBand) {
        OnFileSettings();
    } else if (point.y < m_nTopBand && point.x > m_nLeftBand) {
        // The top band scrolls along with the grid, so the scroll offset is added before the bar
        // is looked up. A point past the bars may find none.
        if (CMidiSystem* bar = GetSystemAtX(point.x + GetScrollPosition().x - m_nLeftBand))
            EditSystemSettings(*bar);
    }
}

void CMidiViewBase::OnFileSettings()
{
    if (!m_part)
        return;
    CMidiSystem* first = m_part->GetFirstSystem();
    auto* measure = first ? dynamic_cast<CMidiMeasure*>(GetRowMeasure(first, -1)) : nullptr;
    EditFileSettings(m_part, measure ? measure->GetTrack() : nullptr);
}

void CMidiViewBase::OnUpdateFileSettings(CCmdUI* pCmdUI)
{
    // The command is greyed unless there is a part, a song and a registered dialog factory.
    pCmdUI->Enable(m_part && GetMidi() && GetMidiFileDialogFactory());
}

// Lets the dialog edit a bar's metre, key and tempo and applies the result. The changes and the
// instrument reassignment lie between one Begin and End, so they form a single action. If the
// dialog is not confirmed, the function returns before the transaction is opened.
void CMidiViewBase::EditSystemSettings(CMidiSystem& bar)
{
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    if (!transaction || !GetMidiSystemDialogFactory())
        return;
    SMidiBarSettings values;
    // The dialog works with list indices: the numerator's is one less than its value, and the
    // denominator's is its power of two, capped at 6 for 64. A 6/8 bar gives 5 and 3.
    values.numeratorIndex = std::max(bar.GetNumerator() - 1, 0);
    for (values.denominatorIndex = 0; (1 << values.denominatorIndex) < bar.GetDenominator() && values.denominatorIndex < 6; ++values.denominatorIndex) {}
    if (!GetMidiSystemDialogFactory()(bar, this, values))
        return;
    transaction->Begin(44069);
    bar.ChangeTimeSignature(*transaction, values.Numerator(), values.Denominator());
    // The key is changed on the measure when one is found for this bar, and on the bar itself
    // otherwise.
    if (auto* measure = dynamic_cast<CMidiMeasure*>(GetRowMeasure(&bar, -1)))
        measure->ChangeKeySignature(*transaction, values.Fifths(), values.minor);
    else
        bar.ChangeKeySignature(*transaction, values.Fifths(), values.minor);
    bar.ChangeTempo(*transaction, ConvertBpmMicroseconds(values.bpm));
    if (m_part)
        m_part->ReassignInstruments(*transaction);
    transaction->End();
    if (CMidi* song = GetMidi(); song && song->GetScore())
        song->GetScore()->Recalc(nullptr);
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, 0, nullptr);
}
