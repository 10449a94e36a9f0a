/*
 * Lays out a part's bars as blocks in rows, then paints, scrolls and zooms them. The layout is in
 * ticks across and row units down; Px scales it to pixels, and bands and scroll position shift it
 * into the client area. RebuildLayout makes the blocks that painting and lookups read, so a change
 * of part or time mode shows up after a refresh hint. Part, time mode, zoom, left band and scroll
 * are handed to the splitter for the other pane. The play line is inverted onto the finished
 * picture, so m_playPosition has to match what is on screen.
 */
#include "midi/views/MidiViewBase.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/views/MidiSplitter.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/ui/Frame.h"
#include "playback/PlayHints.h"

#include <algorithm>
#include <climits>
#include <cmath>

IMPLEMENT_DYNCREATE(CMidiViewBase, CMidiScrView)

BEGIN_MESSAGE_MAP(CMidiViewBase, CMidiScrView)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_HSCROLL()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_COMMAND(ID_MIDI_FILE_SETTINGS, OnFileSettings)
    ON_UPDATE_COMMAND_UI(ID_MIDI_FILE_SETTINGS, OnUpdateFileSettings)
    ON_WM_TIMER()
    ON_COMMAND(ID_MIDI_ZOOM_MODE, OnZoomMode)
    ON_UPDATE_COMMAND_UI(ID_MIDI_ZOOM_MODE, OnUpdateZoomMode)
    ON_COMMAND(ID_MIDI_SHUTTLE_MODE, OnShuttleMode)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHUTTLE_MODE, OnUpdateShuttleMode)
    ON_COMMAND(ID_MIDI_EDIT_UNDO, OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_UNDO, OnUpdateEditUndo)
    ON_COMMAND(ID_MIDI_EDIT_REDO, OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_MIDI_EDIT_REDO, OnUpdateEditRedo)
    ON_COMMAND(ID_MIDI_UNDO_LIST, OnUndoList)
    ON_COMMAND(ID_MIDI_REDO_LIST, OnUndoList)
END_MESSAGE_MAP()

namespace {
// Truncates toward zero. Edges are scaled from absolute ticks and not from widths, so neighbouring
// blocks share a pixel edge: at zoom 0.3 a block ending at tick 5 and one starting there both give
// pixel 1.
int Px(double v, double zoom) { return static_cast<int>(v * zoom); }

CFont* StockGuiFont() { return static_cast<CFont*>(GetStockGdiObject(DEFAULT_GUI_FONT)); }
}  // namespace

CMidiViewBase::CMidiViewBase()
{
    m_nTopBand = 20;
    m_nLeftBand = 50;
    m_playPositionPen.CreatePen(PS_SOLID, 1, MIDI_PLAY_POSITION_COLOUR);
    m_beatPen.CreatePen(PS_SOLID, 1, MIDI_BEAT_COLOUR);
    m_measurePen.CreatePen(PS_SOLID, 1, MIDI_MEASURE_COLOUR);
    m_framePen.CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    m_playCursorPen.CreatePen(PS_SOLID, 1, MIDI_PLAY_CURSOR_COLOUR);
    // The stock font supplies the face; UpdateFonts later changes just the height and width in
    // these copies.
    if (CFont* stock = StockGuiFont()) {
        stock->GetLogFont(&m_rowLabelLogFont);
        stock->GetLogFont(&m_rulerLogFont);
    }
}

CMidiViewBase::~CMidiViewBase()
{
    // The hover pointers refer to items owned by the blocks in the rows, so they go first.
    m_hover = m_prevHover = nullptr;
    m_rows.clear();
}

// ---- items of events ----

void CMidiViewBase::PlaceNoteItems(CMidiMeasureRect& block, CMidiMeasure* measure,
                                   const std::function<std::pair<int, int>(const CMidiNote&)>& rowsOf, bool linkForward)
{
    const CMidiSystem* system = block.m_system;
    // Turns a position counted from the start of the bar's system into one counted from this
    // block. For a system starting at tick 1920 with measures of 960, the second block has left
    // 2880 and offset 960: a note at 1200 lands at 240, while one at 400 gives -560 and is skipped
    // here, as it belongs to the first block.
    const int offset = system ? block.left - system->GetStartTick() : 0;
    const int length = system ? system->GetMeasureTicks() : block.Width();
    const bool notated = m_timeMode == MIDI_TIME_NOTATED;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
        if (!note || !ShowsEvent(note))
            continue;
        const int time = (notated ? note->GetNotatedPosition() : note->GetPlayedPosition()) - offset;
        const int duration = notated ? note->GetNotatedLength() : note->GetPlayedLength();
        if (time < 0)
            continue;
        if (time >= length || duration < 1)
            break;
        const auto [top, bottom] = rowsOf(*note);
        auto item = std::make_unique<CMidiRect>(note);
        // The item's times are relative to its block, not to the part.
        item->SetRect(time, top, time + duration, bottom);
        CMidiRect* placed = block.AddItem(std::move(item));
        // Walks back to the nearest earlier piece that has an item and links it to this one.
        // Pieces without an item are passed over, so with A, B and C of which B is not shown, C is
        // linked to A. An item that already has a next piece keeps it. Ties count as links in
        // notated time alone.
        for (CMidiNote* back = note;;) {
            ++m_chainSteps;
            CMidiNote* prev = back->GetPreviousPiece();
            if (!prev && notated)
                prev = back->GetPreviousTied();
            if (!prev)
                break;
            if (CMidiRect* before = GetViewItem(prev)) {
                if (!before->GetNextPiece())
                    before->LinkNext(placed);
                break;
            }
            back = prev;
        }
        bool walkAhead = linkForward;
        // A later piece may already have been placed, for instance in a row laid out earlier in
        // the same bar, and its own walk back could not find this note yet. The walk ahead is made
        // only if an item nearer to the chain's end is known. Notes placed in order at depths 4,
        // 3, 2 skip it each time; if depth 0 was placed first, the note at depth 3 walks. This
        // spares long chains a full walk for every note.
        if (linkForward) {
            const ChainPlace place = PlaceOnChain(note);
            if (place.last) {
                const auto [nearest, added] = m_chainNearestItem.try_emplace(place.last, place.depth);
                walkAhead = !added && nearest->second < place.depth;
                nearest->second = std::min(nearest->second, place.depth);
            }
        }
        for (CMidiNote* ahead = note; walkAhead;) {
            ++m_chainSteps;
            CMidiNote* next = ahead->GetContinuation();
            if (!next && notated)
                next = ahead->GetTiedNote();
            if (!next)
                break;
            if (CMidiRect* after = GetViewItem(next)) {
                // Both ends must be free, so a link made earlier by a walk back is not replaced.
                if (!placed->GetNextPiece() && !after->GetPrevPiece())
                    placed->LinkNext(after);
                break;
            }
            ahead = next;
        }
    }
}

// Returns the last note of the chain and the distance to it, storing the answer for every note
// walked so that later calls stop early. For A, B, C with nothing stored, the end starts as C with
// -1 and the backward pass gives C 0, B 1 and A 2. A later call for a note leading into A picks up
// A's 2 and stores 3.
CMidiViewBase::ChainPlace CMidiViewBase::PlaceOnChain(const CMidiNote* note)
{
    const bool notated = m_timeMode == MIDI_TIME_NOTATED;
    const auto ahead = [notated](const CMidiNote* n) -> const CMidiNote* {
        const CMidiNote* next = n->GetContinuation();
        return !next && notated ? n->GetTiedNote() : next;
    };
    // Walk ahead to a note already placed or to the chain's end, marking the notes walked; a mark
    // met again closes a circle, and no note leading into it has a last note. Then place the notes
    // walked from the end back.
    constexpr int kWalking = -1;
    // These point at values inside m_chainPlaces while the loop still inserts into it, so the
    // container must keep its elements in place on insertion, as the node-based standard maps do.
    std::vector<ChainPlace*> path;
    ChainPlace end;
    const CMidiNote* walked = nullptr;
    bool ended = true;
    for (const CMidiNote* n = note; n; n = ahead(n)) {
        ++m_chainSteps;
        const auto [it, added] = m_chainPlaces.try_emplace(n, ChainPlace{nullptr, kWalking});
        if (!added) {
            if (it->second.depth != kWalking)
                end = it->second;
            ended = false;
            break;
        }
        path.push_back(&it->second);
        walked = n;
    }
    if (ended)
        end = ChainPlace{walked, -1};
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (end.last)
            ++end.depth;
        **it = end;
    }
    return m_chainPlaces[note];
}

// Stored places depend on the time mode and on the links between notes, and both can change
// between layouts. RebuildLayout therefore clears them before and after its work.
void CMidiViewBase::ResetChainPlaces()
{
    m_chainPlaces.clear();
    m_chainNearestItem.clear();
}

CMidiRect* CMidiViewBase::GetViewItem(const CMidiTrackEvent* event) const
{
    const auto it = m_viewItems.find(event);
    return it == m_viewItems.end() ? nullptr : it->second;
}

void CMidiViewBase::SetViewItem(const CMidiTrackEvent* event, CMidiRect* item) { m_viewItems[event] = item; }

void CMidiViewBase::RemoveViewItem(const CMidiTrackEvent* event, const CMidiRect* item)
{
    const auto it = m_viewItems.find(event);
    // The entry may by now name a newer item for the same event; removing the older item must
    // leave that one in place.
    if (it != m_viewItems.end() && it->second == item)
        m_viewItems.erase(it);
}

// ---- coordinates ----

CPoint CMidiViewBase::UnitsToPoint(int tick, int units) const
{
    const CPoint scroll = GetScrollPosition();
    return CPoint(Px(tick, m_zoomX) + m_nLeftBand - scroll.x, Px(units, m_zoomY) + m_nTopBand - scroll.y);
}

CPoint CMidiViewBase::PointToUnits(int x, int y) const
{
    const CPoint scroll = GetScrollPosition();
    // Division truncates toward zero, so a point just outside the grid also gives 0: unscrolled at
    // zoom 2, one pixel left of the grid is -0.5 and becomes 0.
    return CPoint(static_cast<int>((x + scroll.x - m_nLeftBand) / m_zoomX),
                  static_cast<int>((y + scroll.y - m_nTopBand) / m_zoomY));
}

CRect CMidiViewBase::UnitsRectToClient(const CRect& units) const
{
    const CPoint a = UnitsToPoint(units.left, units.top);
    const CPoint b = UnitsToPoint(units.right, units.bottom);
    return CRect(a.x, a.y, b.x, b.y);
}

CRect CMidiViewBase::ClientRectToUnits(const CRect& client) const
{
    const CPoint a = PointToUnits(client.left, client.top);
    const CPoint b = PointToUnits(client.right, client.bottom);
    return CRect(a.x, a.y, b.x, b.y);
}

int CMidiViewBase::VisibleLeft() const { return GetScrollPosition().x; }
// Adds the whole client width, left band included, so the range reaches a band's width past the
// last grid column on screen. Culling with it draws a little too much rather than too little.
int CMidiViewBase::VisibleRight() const { return GetScrollPosition().x + GetViewClientRect().Width(); }
int CMidiViewBase::VisibleTop() const { return GetScrollPosition().y; }
int CMidiViewBase::VisibleBottom() const { return GetScrollPosition().y + GetViewClientRect().Height(); }

// The shown rows hold blocks for the same bars, so one of them is enough for the ruler, the
// vertical lines and the lookup by x. Null until a layout exists.
const CMidiViewBase::Row* CMidiViewBase::FirstShownRow() const
{
    const int first = GetFirstRow();
    return first >= 0 && first < static_cast<int>(m_rows.size()) ? &m_rows[first] : nullptr;
}

int CMidiViewBase::ContentHeightUnits() const
{
    long long sum = 0;
    for (int row = GetFirstRow(); row < GetRowEnd(); ++row) sum += GetRowHeight(row);
    return static_cast<int>(sum);
}

// ---- set-up and mix-ins ----

void CMidiViewBase::OnInitialUpdate()
{
    CMidi* song = GetMidi();
    if (song)
        OnSnapCommand(static_cast<UINT>(song->GetSnapCommand()));
    // A part set before this point is kept; otherwise the view starts on the song's first one.
    if (!m_part && song) {
        SetPart(song->GetNextPart(nullptr));
        if (!song->GetScore())
            m_timeMode = MIDI_TIME_NOTATED;
    }
    // Comes last so that an update raised by the base class already finds a part, without which
    // OnMidiUpdate does nothing.
    CMidiScrView::OnInitialUpdate();
}

void CMidiViewBase::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate)
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->OnMidiViewActivated();
    CMidiScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CMidiViewBase::SetPart(CMidiPart* part)
{
    // The rows still hold the old part's blocks after this. A caller that switches parts has to
    // refresh the view as well, as the part-removal hint does by sending itself hint 0.
    m_part = part;
    UpdateTitle();
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        splitter->SyncPane(this);
}

void CMidiViewBase::SetTimeMode(int mode)
{
    if (mode == m_timeMode)
        return;
    // Items in this view keep their old times until the next rebuild, because PlaceNoteItems reads
    // the mode while placing them. The other pane is refreshed by the splitter.
    m_timeMode = mode;
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        splitter->SyncTimeMode(this);
}

void CMidiViewBase::UpdateTitle()
{
    const CString text = m_part ? m_part->GetDisplayName(false) : CString();
    if (IMidiViewDocument* doc = GetMidiDocument())
        doc->SetMidiFrameTitle(this, text);
}

void CMidiViewBase::SyncHorizontal()
{
    if (CMidiSplitter* splitter = CMidiSplitter::Of(this))
        splitter->SyncHorizontal(this);
}

// ---- zoom and bands ----

void CMidiViewBase::SetZoomX(double z)
{
    z = std::clamp(z, m_minZoomX, m_maxZoomX);
    if (z != m_zoomX)
        m_zoomXChanged = true;
    m_zoomX = z;
    // The scroll range is in pixels and so depends on the zoom; it is renewed before the other
    // pane copies zoom and position.
    UpdateScrollSizes();
    SyncHorizontal();
}

bool CMidiViewBase::SetZoomY(double z)
{
    z = std::clamp(z, m_minZoomY, m_maxZoomY);
    const bool changed = z != m_zoomY;
    // Tells UpdateFonts to fit the row label font at the next paint. Unlike SetZoomX, this method
    // leaves the scroll sizes to its caller.
    if (changed)
        m_zoomYChanged = true;
    m_zoomY = z;
    return changed;
}

void CMidiViewBase::SetZoom(double zx, double zy)
{
    SetZoomX(zx);
    SetZoomY(zy);
    // SetZoomX has already set the sizes, but with the old vertical zoom; this second call
    // corrects the height.
    UpdateScrollSizes();
    if (m_hWnd)
        Invalidate(TRUE);
}

// Zooms and moves the layout point under (x, y) to the middle of the grid area. With a left band
// of 50 and a client width of 450 the middle is x = 250. Unscrolled at zoom 1, that pixel is tick
// 200; at zoom 2 the tick lies at 400, so scrolling to 400 - 200 = 200 puts it back on pixel 250.
void CMidiViewBase::ZoomAt(double zx, double zy, int x, int y)
{
    const CPoint scroll = GetScrollPosition();
    // Must be read before the zoom changes, since it undoes the old scale and scroll. Kept as a
    // double so that no fraction of a tick is lost before rescaling.
    const double lx = (x + scroll.x - m_nLeftBand) / m_zoomX;
    const double ly = (y + scroll.y - m_nTopBand) / m_zoomY;
    SetZoomX(zx);
    SetZoomY(zy);
    UpdateScrollSizes();
    const CRect client = GetViewClientRect();
    const int cx = (client.left + m_nLeftBand + client.right) / 2;
    const int cy = (client.top + m_nTopBand + client.bottom) / 2;
    ScrollToPosition(static_cast<int>(m_zoomX * lx) - (cx - m_nLeftBand), static_cast<int>(m_zoomY * ly) - (cy - m_nTopBand));
    if (m_hWnd)
        Invalidate(TRUE);
}

// Ctrl + wheel zooms about the middle of the grid area, the point ZoomAt centres, so that zooming
// in and out again leaves the view where it was.
void CMidiViewBase::ZoomIn()
{
    const CRect client = GetViewClientRect();
    ZoomAt(m_zoomX * 2, m_zoomY * 2, (client.left + m_nLeftBand + client.right) / 2, (client.top + m_nTopBand + client.bottom) / 2);
}

void CMidiViewBase::ZoomOut()
{
    const CRect client = GetViewClientRect();
    ZoomAt(m_zoomX / 2, m_zoomY / 2, (client.left + m_nLeftBand + client.right) / 2, (client.top + m_nTopBand + client.bottom) / 2);
}

void CMidiViewBase::SetTopBandHeight(int px)
{
    m_nTopBand = std::max(px, 5);
    // The ruler font takes its height from this band, so it is refitted at the next paint.
    m_topBandChanged = true;
}

void CMidiViewBase::SetLeftBandWidth(int px)
{
    m_nLeftBand = std::max(px, 5);
    m_leftBandChanged = true;
    UpdateScrollSizes();
    SyncHorizontal();
}

// Changes the vertical zoom for all rows so that the bottom edge of the given row moves by the
// wanted difference. The difference is spread over the n rows from the first shown one to this
// one: with equal rows of 10, asking for 16 on the third gives (6 / 3 + 10) / 10 = 1.2 times the
// zoom, and the edge goes from 30 to 36.
void CMidiViewBase::SetRowHeight(int row, int units)
{
    const double old = GetRowHeight(row);
    const int n = row - GetFirstRow() + 1;
    if (old <= 0 || n <= 0)
        return;
    m_zoomY = ((units - old) / n + old) * m_zoomY / old;
}

void CMidiViewBase::UpdateScrollSizes()
{
    CMidi* song = GetMidi();
    m_songLength = song ? song->GetEndTick() : 0;
    // The part's end takes precedence over the song's. Painting reuses m_songLength for the
    // content width, so this method must run after the length changes and before the next paint.
    if (m_part)
        m_songLength = m_part->GetEndTick();
    const int width = Px(m_songLength, m_zoomX);
    const int height = Px(ContentHeightUnits(), m_zoomY);
    const int lineX = static_cast<int>(std::ceil(m_zoomX));
    // One vertical line step is half the height of the first shown row, rounded up to whole
    // pixels.
    const int lineY = static_cast<int>(std::ceil(GetRowHeight(GetFirstRow()) * m_zoomY * 0.5));
    SetScrollSizes(width, height, lineX, lineY);
}

// ---- layout ----

void CMidiViewBase::RebuildLayout()
{
    // Clearing the rows destroys the items these point to.
    m_hover = m_prevHover = nullptr;
    m_rows.clear();
    ResetChainPlaces();
    m_chainSteps = 0;
    if (!m_part)
        return;
    const int rowEnd = GetRowEnd();
    // Rows are indexed by their row number, so entries before GetFirstRow stay empty; that is why
    // the loops over m_rows test for empty rows.
    m_rows.resize(static_cast<size_t>(std::max(rowEnd, 0)));
    double total = 0;
    for (CMidiSystem* bar = m_part->GetFirstSystem(); bar; bar = bar->GetNext()) {
        // A system with several measures gets one block for each, all made from the same system
        // and row object; PlaceNoteItems tells them apart by their offset. A count below one still
        // gives one block.
        const int count = std::max(bar->GetMeasureCount(), 1);
        for (int m = 0; m < count; ++m) {
            const double before = total;
            total += bar->GetMeasureTicks();
            double units = 0;
            for (int row = std::max(GetFirstRow(), 0); row < rowEnd; ++row) {
                const double top = units;
                units += GetRowHeight(row);
                CMidiObject* object = GetRowMeasure(bar, row);
                // A block is made even without an object for the row, so that the ruler and the
                // grid find a cell for each bar.
                auto block = std::make_unique<CMidiMeasureRect>(object, this);
                block->SetRect(static_cast<int>(before), static_cast<int>(top), static_cast<int>(total), static_cast<int>(units));
                block->m_system = bar;
                // Kept because the row takes over the pointer before the block is filled.
                CMidiMeasureRect* placed = block.get();
                m_rows[static_cast<size_t>(row)].push_back(std::move(block));
                if (object)
                    FillMeasureRect(*placed, object, row);
            }
        }
    }
    ResetChainPlaces();
}

// ---- painting ----

BOOL CMidiViewBase::OnEraseBkgnd(CDC*) { return TRUE; }

// Paints into a memory bitmap and copies it over in one step. Since OnEraseBkgnd leaves the
// background alone, this is what keeps the view from flickering, and Paint has to cover the
// background itself.
void CMidiViewBase::OnDraw(CDC* pDC)
{
    const CRect client = GetViewClientRect();
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const CPoint origin = pDC->GetViewportOrg();
    memory.SetViewportOrg(origin);
    // Limits the work to the area being redrawn. The clip box is in logical coordinates, so the
    // memory DC was given the same origin first.
    CRect clip;
    pDC->GetClipBox(&clip);
    memory.IntersectClipRect(&clip);
    UpdateFonts(pDC);
    Paint(&memory);
    // Paint leaves its own origin and clip region behind; the copy has to read from the bitmap's
    // corner.
    memory.SetViewportOrg(0, 0);
    memory.SelectClipRgn(nullptr);
    pDC->SetViewportOrg(0, 0);
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // GDI cannot delete a bitmap that is still selected, and the bitmap is destroyed before the
    // memory DC.
    memory.SelectObject(oldBitmap);
    pDC->SetViewportOrg(origin);
    pDC->SelectClipRgn(nullptr);
    // The copy wiped the play line from the redrawn area, so it is inverted in again. A paint DC
    // confines this to the same area, which leaves the rest of the line as it was.
    if (m_playPosition >= 0) {
        pDC->SetViewportOrg(0, 0);
        DrawPlayLine(m_playPosition, pDC);
        pDC->SetViewportOrg(origin);
    }
    // The change flags last for one paint; UpdateFonts has used them by now.
    m_leftBandChanged = m_topBandChanged = m_zoomXChanged = m_zoomYChanged = false;
}

void CMidiViewBase::UpdateFonts(CDC* dc)
{
    const int resolution = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    const auto remake = [](LOGFONT& logFont, CFont& font, bool& made, int height) {
        // Zooming often runs into the size limit, where the height stays the same and the font can
        // be kept.
        if (made && logFont.lfHeight == height)
            return;
        logFont.lfHeight = height;
        logFont.lfWidth = 0;
        // An MFC font object must let go of its old handle before it can take a new one. If
        // creation fails, the flag stays false and Paint falls back to the stock font.
        font.DeleteObject();
        made = font.CreateFontIndirect(&logFont) != FALSE;
    };
    if (m_zoomYChanged) {
        // Limits are in points, 72 to the inch: at 96 dots per inch a limit of 12 becomes 16
        // pixels.
        const int limit = MulDiv(m_rowLabelFontLimit, resolution, 72);
        const int height = std::min(static_cast<int>(GetRowLabelUnits() * m_zoomY) - 2, limit);
        remake(m_rowLabelLogFont, m_rowLabelFont, m_rowLabelFontMade, height);
    }
    if (m_topBandChanged) {
        const int limit = MulDiv(m_rulerFontLimit, resolution, 72);
        const int height = std::min((2 * m_nTopBand) / 3, limit);
        remake(m_rulerLogFont, m_rulerFont, m_rulerFontMade, height);
    }
}

// The order of the layers matters. Ruler and row labels are drawn at scrolled origins and may run
// into the corner, so the corner box is painted over them. After that the clip keeps the grid and
// items out of both bands.
void CMidiViewBase::Paint(CDC* dc)
{
    const CRect client = GetViewClientRect();
    const int W = client.Width();
    const int H = client.Height();
    const CPoint scroll = GetScrollPosition();
    const int contentWidth = Px(m_songLength, m_zoomX);
    const int contentHeight = Px(ContentHeightUnits(), m_zoomY);
    const int contentRight = contentWidth + m_nLeftBand;
    const int contentBottom = contentHeight + m_nTopBand;
    const int R = std::max(contentRight, W);
    const int gridBottom = std::min(H, contentBottom);

    dc->SetViewportOrg(0, 0);
    dc->FillSolidRect(0, 0, W, H, RGB(255, 255, 255));
    dc->FillSolidRect(m_nLeftBand, m_nTopBand, W - m_nLeftBand, gridBottom - m_nTopBand, m_gridBackground);
    dc->FillSolidRect(0, 0, m_nLeftBand, H, RGB(255, 255, 255));
    dc->FillSolidRect(0, 0, W, m_nTopBand, RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&m_framePen);
    dc->Rectangle(0, 0, R + 1, m_nTopBand);
    dc->Rectangle(0, 0, m_nLeftBand, contentBottom + 1);

    CFont* oldFont = dc->SelectObject(m_rulerFontMade ? &m_rulerFont : StockGuiFont());
    dc->SetViewportOrg(m_nLeftBand - scroll.x, 0);
    DrawRuler(dc);
    dc->SelectObject(m_rowLabelFontMade ? &m_rowLabelFont : StockGuiFont());
    dc->SetViewportOrg(0, m_nTopBand - scroll.y);
    DrawRowLabels(dc);
    dc->SelectObject(oldFont);

    dc->SetViewportOrg(0, 0);
    dc->SelectObject(&m_framePen);
    dc->Rectangle(0, 0, m_nLeftBand, m_nTopBand);
    // The clip rectangle is read in logical coordinates, so it is set while the origin is still at
    // 0, 0.
    dc->IntersectClipRect(m_nLeftBand, m_nTopBand, R + 1, contentBottom + 1);
    dc->SetViewportOrg(m_nLeftBand - scroll.x, m_nTopBand - scroll.y);
    // Ranges are filled solid and would hide grid lines and items if drawn after them.
    DrawMarkedRanges(dc);
    DrawGrid(dc);
    DrawItems(dc);
    dc->SelectObject(oldPen);
}

void CMidiViewBase::DrawRuler(CDC* dc)
{
    const Row* row = FirstShownRow();
    if (!row)
        return;
    const int left = VisibleLeft();
    const int right = VisibleRight();
    int number = 0;
    const CMidiMeasureRect* last = nullptr;
    for (const auto& block : *row) {
        ++number;
        const int x1 = Px(block->left, m_zoomX);
        const int x2 = Px(block->right, m_zoomX);
        if (x1 > right)
            return;
        // Remembered even for bars left of the view, as the last bar's width is needed to carry
        // the ruler on.
        last = block.get();
        if (x2 >= left)
            DrawRulerCell(dc, block->m_system, x1, x2, number);
    }
    if (!last)
        return;
    // Past the last bar the ruler goes on with its width, stepping in ticks.
    const int width = last->Width();
    // Without a positive width the loop below would make no progress.
    if (width <= 0)
        return;
    // If the last bar spans ticks 2880 to 3840, further cells run from 3840 to 4800 and so on,
    // with the numbering continued. Each edge is scaled from its own tick, so rounding does not
    // pile up.
    for (long long t = last->right; Px(static_cast<double>(t), m_zoomX) <= right; t += width) {
        ++number;
        const int x1 = Px(static_cast<double>(t), m_zoomX);
        const int x2 = Px(static_cast<double>(t + width), m_zoomX);
        if (x2 >= left)
            DrawRulerCell(dc, last->m_system, x1, x2, number);
    }
}

void CMidiViewBase::DrawRulerCell(CDC* dc, CMidiSystem*, int x1, int x2, int number)
{
    dc->MoveTo(x2, 0);
    dc->LineTo(x2, m_nTopBand - 1);
    CRect r(x1 + 1, 1, x2 - 1, m_nTopBand - 1);
    // A cell this narrow keeps its line but gets no number.
    if (r.Width() > 1) {
        CString text;
        text.Format("%d", number);
        dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CMidiViewBase::DrawRowLabels(CDC* dc)
{
    const int top = VisibleTop();
    const int bottom = VisibleBottom();
    for (int row = std::max(GetFirstRow(), 0); row < static_cast<int>(m_rows.size()); ++row) {
        if (m_rows[row].empty())
            continue;
        const CMidiMeasureRect& first = *m_rows[row].front();
        const int y1 = Px(first.top, m_zoomY);
        const int y2 = Px(first.bottom, m_zoomY);
        if (y1 > bottom)
            break;
        if (y2 >= top)
            DrawRowLabel(dc, y1, y2, row);
    }
}

void CMidiViewBase::DrawGrid(CDC* dc)
{
    const int left = VisibleLeft();
    const int right = VisibleRight();
    const int top = VisibleTop();
    const int bottom = VisibleBottom();
    const int contentWidth = Px(m_songLength, m_zoomX);
    const int contentHeight = Px(ContentHeightUnits(), m_zoomY);
    CPen* oldPen = dc->SelectObject(&m_framePen);
    double sum = 0;
    for (int row = GetFirstRow(); row < GetRowEnd(); ++row) {
        sum += GetRowHeight(row) * m_zoomY;
        const int y = static_cast<int>(sum);
        if (y > bottom)
            break;
        if (y >= top) {
            dc->MoveTo(-1, y);
            dc->LineTo(std::max(contentWidth, right), y);
        }
    }
    // Vertical lines span the visible rows only (a little beyond, for the pens' ends); a beat
    // line on the pixel column just drawn is left out, so a zoom showing many bars draws each
    // column once.
    const int lineTop = std::max(0, top - 2);
    const int lineBottom = std::min(contentHeight, bottom + 2);
    int lastX = INT_MIN;
    const auto drawBar = [&](double startTick, double widthTicks, int beat) {
        const int x1 = Px(startTick, m_zoomX);
        const int x2 = Px(startTick + widthTicks, m_zoomX);
        if (beat > 0) {
            dc->SelectObject(&m_beatPen);
            for (long long k = 1;; ++k) {
                // With a bar of 960 ticks, a beat of 240 and zoom 0.1, lines fall 24, 48, 72 and
                // 96 pixels from the start; the one at 96 ends the loop and is then covered by the
                // measure line.
                const int x = x1 + Px(static_cast<double>(k * beat), m_zoomX);
                if (x != lastX) {
                    dc->MoveTo(x, lineTop);
                    dc->LineTo(x, lineBottom);
                    lastX = x;
                }
                if (x >= x2)
                    break;
            }
        }
        dc->SelectObject(&m_measurePen);
        dc->MoveTo(x2, lineTop);
        dc->LineTo(x2, lineBottom);
        // Keeps a beat line of the next bar from painting over this measure line when both fall on
        // one column.
        lastX = x2;
    };
    if (const Row* row = FirstShownRow()) {
        const CMidiMeasureRect* last = nullptr;
        bool beyond = false;
        for (const auto& block : *row) {
            if (Px(block->left, m_zoomX) > right) {
                // The content reaches past the right edge, so there is no empty space to fill
                // after the last bar.
                beyond = true;
                break;
            }
            last = block.get();
            if (Px(block->right, m_zoomX) >= left)
                drawBar(block->left, block->Width(), block->m_system ? block->m_system->GetBeatTicks() : 0);
        }
        // Past the last bar the pattern goes on with its width and beat, stepping in ticks.
        if (!beyond && last && last->Width() > 0) {
            const int beat = last->m_system ? last->m_system->GetBeatTicks() : 0;
            for (long long t = last->right; Px(static_cast<double>(t), m_zoomX) <= right; t += last->Width())
                if (Px(static_cast<double>(t + last->Width()), m_zoomX) >= left)
                    drawBar(static_cast<double>(t), last->Width(), beat);
        }
    }
    const CMidi* song = GetMidi();
    // A negative cursor means none is set. Unlike the play-position line, this one belongs to the
    // buffered picture.
    if (song && song->GetPlayCursor() >= 0) {
        dc->SelectObject(&m_playCursorPen);
        const int x = Px(song->GetPlayCursor(), m_zoomX);
        dc->MoveTo(x, lineTop);
        dc->LineTo(x, lineBottom);
    }
    dc->SelectObject(oldPen);
}

void CMidiViewBase::DrawMarkedRanges(CDC* dc)
{
    const int left = VisibleLeft();
    const int right = VisibleRight();
    const int top = VisibleTop();
    const int bottom = VisibleBottom();
    for (int row = std::max(GetFirstRow(), 0); row < static_cast<int>(m_rows.size()); ++row) {
        if (m_rows[row].empty())
            continue;
        const int y1 = Px(m_rows[row].front()->top, m_zoomY);
        const int y2 = Px(m_rows[row].front()->bottom, m_zoomY);
        if (y1 > bottom)
            break;
        if (y2 < top)
            continue;
        for (const auto& block : m_rows[row]) {
            if (Px(block->left, m_zoomX) > right)
                break;
            if (Px(block->right, m_zoomX) < left)
                continue;
            const auto* object = dynamic_cast<const CMidiRangeSelectionObject*>(block->GetObject());
            if (!object || !object->IsMarked())
                continue;
            // A negative start stands for the bar's beginning and a negative end for its end. In a
            // block at 1920 with width 960, start -1 and end 480 mark ticks 1920 to 2400.
            const int start = object->GetRangeStart() < 0 ? 0 : object->GetRangeStart();
            const int end = object->GetRangeEnd() < 0 ? block->Width() : object->GetRangeEnd();
            const int x1 = Px(block->left + start, m_zoomX);
            const int x2 = Px(block->left + end, m_zoomX);
            dc->FillSolidRect(x1, y1, x2 - x1, y2 - y1, MIDI_MARKED_RANGE_COLOUR);
        }
    }
}

void CMidiViewBase::DrawItems(CDC* dc)
{
    const int left = VisibleLeft();
    const int right = VisibleRight();
    const int top = VisibleTop();
    const int bottom = VisibleBottom();
    for (int row = std::max(GetFirstRow(), 0); row < static_cast<int>(m_rows.size()); ++row) {
        if (m_rows[row].empty())
            continue;
        if (Px(m_rows[row].front()->top, m_zoomY) > bottom)
            break;
        if (Px(m_rows[row].front()->bottom, m_zoomY) < top)
            continue;
        for (const auto& block : m_rows[row]) {
            // Blocks stand in time order, so the first one past the right edge ends the row.
            if (Px(block->left, m_zoomX) > right)
                break;
            if (Px(block->right, m_zoomX) >= left)
                block->Draw(dc, m_zoomX, m_zoomY);
        }
    }
}

// ---- play-position line ----

void CMidiViewBase::DrawPlayLine(int tick, CDC* dc)
{
    std::unique_ptr<CClientDC> own;
    if (!dc) {
        if (!m_hWnd)
            return;
        own = std::make_unique<CClientDC>(this);
        dc = own.get();
    }
    const int oldRop = dc->SetROP2(R2_NOTXORPEN);
    CPen* oldPen = dc->SelectObject(&m_playPositionPen);
    const int x = UnitsToPoint(tick, 0).x;
    const int contentWidth = Px(m_songLength, m_zoomX);
    const int contentHeight = Px(ContentHeightUnits(), m_zoomY);
    // A position scrolled under the left band or lying past the content gets no line.
    if (m_nLeftBand < x && x <= m_nLeftBand + contentWidth) {
        dc->MoveTo(x, 0);
        dc->LineTo(x, m_nTopBand + std::min(contentHeight, GetPageStep(SB_VERT)));
    }
    dc->SelectObject(oldPen);
    dc->SetROP2(oldRop);
}

// Moves the line by inverting the old one away and the new one in. Scrolling must come first: it
// repaints at once, and OnDraw puts the old line back at its new place while m_playPosition still
// names it, so the erase that follows hits the right pixels.
void CMidiViewBase::MovePlayLine(int tick, bool forward, int mode)
{
    if (tick >= 0 && mode != 0) {
        const int x = UnitsToPoint(tick, 0).x;
        const CRect client = GetViewClientRect();
        if (x >= client.right || x < m_nLeftBand)
            ScrollToPlayTime(tick, forward, mode, client.right / 10);
    }
    if (m_playPosition >= 0)
        DrawPlayLine(m_playPosition);
    if (tick >= 0)
        DrawPlayLine(tick);
    m_playPosition = tick;
}

void CMidiViewBase::ScrollToPlayTime(int tick, bool forward, int mode, int margin)
{
    const int x = Px(tick, m_zoomX);
    const int G = GetViewClientRect().right - m_nLeftBand;
    const int y = GetScrollPosition().y;
    // Mode 1 turns a page; mode 2 keeps the tick a margin inside the edge it is heading for. With
    // the tick at pixel 1000, a grid 400 wide and a margin of 45, mode 1 scrolls to 1000 forward
    // or 600 backward, and mode 2 to 645 or 955.
    if (mode == 1)
        ScrollToPosition(forward ? x : x - G, y);
    else if (mode == 2)
        ScrollToPosition(forward ? x - G + margin : x - margin, y);
    if (m_hWnd) {
        Invalidate(TRUE);
        // Paints now instead of later, because the caller goes on to invert lines on the picture.
        UpdateWindow();
    }
    SyncHorizontal();
}

// ---- hints ----

void CMidiViewBase::InvalidateItem(CMidiRect* item)
{
    if (item && m_hWnd) {
        const CRect r = UnitsRectToClient(item->GetBounds());
        InvalidateRect(&r, TRUE);
    }
}

void CMidiViewBase::OnMidiUpdate(CView*, LPARAM hint, const CMidiHint* object)
{
    if (!m_part)
        return;
    switch (hint) {
    case 0: {
        UpdateScrollSizes();
        // The rebuild destroys the hovered item but not the wish to keep it lit. The event serves
        // as the key for finding its new item.
        const CMidiTrackEvent* hoverEvent = m_hover ? m_hover->GetEvent() : nullptr;
        RebuildLayout();
        if (hoverEvent) {
            if (CMidiRect* item = GetViewItem(hoverEvent)) {
                m_hover = item;
                item->Highlight(true);
            }
        }
        if (m_hWnd)
            Invalidate(TRUE);
        break;
    }
    case 1: {
        const auto* highlight = dynamic_cast<const CPlayHighlight*>(object);
        CMidiTrackEvent* event = highlight ? highlight->GetEvent() : nullptr;
        // Events of other parts are ignored. A non-null event also implies a non-null highlight,
        // on which the use of IsOn below relies.
        if (!event || !event->GetTrack() || event->GetTrack()->GetPart() != m_part)
            break;
        if (m_timeMode == MIDI_TIME_NOTATED)
            event = event->GetOriginalEvent();
        if (CMidiRect* item = event ? GetViewItem(event) : nullptr) {
            item->Highlight(highlight->IsOn());
            InvalidateItem(item);
        }
        break;
    }
    case 2: {
        const auto* time = dynamic_cast<const CPlayTimeHint*>(object);
        if (!time || !time->IsPlaying())
            break;
        const int tick = time->GetPartTime(m_part->GetIndex());
        MovePlayLine(tick, time->IsForward(), time->IsShuttle() ? 2 : 1);
        // A negative tick means this part has no position now, so the whole view is repainted
        // without a line.
        if (tick < 0 && m_hWnd) {
            Invalidate(TRUE);
            UpdateWindow();
        }
        break;
    }
    case 4:
    case 5:
    case 10:
    case 12:
        if (m_hWnd)
            Invalidate(TRUE);
        break;
    case 7: {
        const auto* removal = dynamic_cast<const CMidiPartRemoveHint*>(object);
        if (!removal || removal->GetPart() != m_part)
            break;
        CMidi* song = GetMidi();
        CMidiPart* replacement = nullptr;
        // Takes the part after the removed one, or else the last one before it: of A, B and C,
        // removing B gives C and removing C gives B.
        if (song) {
            replacement = song->GetNextPart(m_part);
            if (!replacement)
                for (CMidiPart* p = song->GetNextPart(nullptr); p && p != m_part; p = song->GetNextPart(p)) replacement = p;
        }
        SetPart(replacement);
        if (replacement) {
            // SetPart leaves the old blocks in place, so the view refreshes itself.
            OnMidiUpdate(nullptr, 0, nullptr);
        } else if (CFrameWnd* frame = GetParentFrame()) {
            // Destroying the frame takes this view with it, and MFC views delete themselves then;
            // nothing after this may touch a member.
            frame->DestroyWindow();
        }
        break;
    }
    case 8:
    case 9:
        UpdateTitle();
        break;
    case 11: {
        const auto* sync = dynamic_cast<const CSynchronizeHint*>(object);
        if (!sync || sync->GetPosition() < 0 || sync->GetObject() != m_part)
            break;
        // The hint carries a tick, not pixels, so views with different zooms line up on the same
        // time.
        ScrollToPosition(Px(sync->GetPosition(), m_zoomX), GetScrollPosition().y);
        if (m_hWnd) {
            Invalidate(TRUE);
            UpdateWindow();
        }
        SyncHorizontal();
        break;
    }
    case 13: {
        const CMidi* song = GetMidi();
        if (song && !song->IsPaused() && !song->IsPlaying() && !song->IsRecording()) {
            // Once playback has stopped, inverting the line a last time erases it, and -1 records
            // that none is on screen.
            if (m_playPosition >= 0)
                DrawPlayLine(m_playPosition);
            m_playPosition = -1;
        }
        break;
    }
    default:
        break;
    }
}

void CMidiViewBase::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CScrView::OnHScroll(nSBCode, nPos, pScrollBar);
    SyncHorizontal();
    if (!m_part || !AppGetHiddenBool(PROP_MIDI_SYNCHRONIZE))
        return;
    // The tick at the left edge of the grid is what other views are asked to scroll to.
    const int t = PointToUnits(m_nLeftBand, 0).x;
    if (t < 0)
        return;
    if (IMidiViewDocument* doc = GetMidiDocument()) {
        // The hint lives on the stack, so receivers must be done with it when the call returns.
        CSynchronizeHint hint(m_part, t);
        doc->DeliverHintToAllViews(this, MIDI_HINT_SYNCHRONIZE, &hint);
    }
}

// ---- lookups ----

int CMidiViewBase::RowAtY(int y) const
{
    const int u = PointToUnits(0, y).y;
    for (int row = std::max(GetFirstRow(), 0); row < static_cast<int>(m_rows.size()); ++row) {
        if (m_rows[row].empty())
            continue;
        const CMidiMeasureRect& first = *m_rows[row].front();
        // Both edges count, and the first match wins: with rows 0 to 10 and 10 to 20, unit 10
        // belongs to the upper one. A point outside the rows gives -1.
        if (first.top <= u && u <= first.bottom)
            return row;
    }
    return -1;
}

// Here x is in content pixels, with scroll included and the left band taken off, whereas RowAtY
// takes a client coordinate. The right edge is excluded, so with blocks at 0 to 96 and 96 to 192
// an x of 96 finds the second.
CMidiSystem* CMidiViewBase::GetSystemAtX(int x) const
{
    const Row* row = FirstShownRow();
    if (!row)
        return nullptr;
    for (const auto& block : *row)
        if (Px(block->left, m_zoomX) <= x && x < Px(block->right, m_zoomX))
            return block->m_system;
    return nullptr;
}
