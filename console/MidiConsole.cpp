/*
 * Shows and steers the playback of one song in a window of its own: transport, volume, tempo,
 * position, transposition and a panel of track strips. The free functions reach the window through
 * a shared pointer that its constructor sets and its destructor clears. Song changes come in as
 * codes in OnMidiUpdate and lead to partial or full refreshes. User input comes in through
 * OnCommand and OnHScroll and goes on to the song, its player, the ports, the engine or the song's
 * document. LayoutFrames must run before RefreshAll, which limits the window by the sizes measured
 * there. Closing deletes the object.
 */
#include "console/MidiConsole.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/PortComboBox.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"

#include <algorithm>
#include <cmath>

using namespace console_ids;

namespace {

// Windows' own values for WM_SIZING, its edge codes, the border hit codes and the volume bits of a
// MIDI output device's dwSupport.
constexpr UINT kWmSizing = 0x0214;
constexpr UINT kSzLeft = 1, kSzRight = 2, kSzTop = 3, kSzTopLeft = 4, kSzTopRight = 5, kSzBottom = 6, kSzBottomLeft = 7,
               kSzBottomRight = 8;
constexpr UINT kHtLeft = 10, kHtRight = 11, kHtTop = 12, kHtTopLeft = 13, kHtTopRight = 14, kHtBottom = 15,
               kHtBottomLeft = 16, kHtBottomRight = 17;
constexpr DWORD kCapsVolume = 0x0001;
constexpr DWORD kCapsLrVolume = 0x0002;

// Set in the constructor, before a window exists, so code that finds it non-null still has to
// check m_hWnd before touching controls.
CMidiConsole* g_console = nullptr;
// Position updates still to be dropped after a thumb drag. UpdatePlayPosition sets it to 2 during
// the drag and counts it down afterwards.
int g_skipCount = 0;
// When set, it is called at closing in place of the conversion command.
void (*g_closedHandler)(CDocument*) = nullptr;

int RoundHalfUp(double v) { return static_cast<int>(v + 0.5); }

// True when the score's document and doc are the same object. The cast brings both to the
// CDocument type before the pointers are compared. A null song, score or document gives false.
bool OwnsScore(const CMidi* song, const CDocument* doc)
{
    CScore* score = song ? song->GetScore() : nullptr;
    if (!score || !doc)
        return false;
    return dynamic_cast<const CDocument*>(score->GetDocument()) == doc;
}

// Null for a null song as well as for a song without a player, so callers need one test for both.
CMidiPlayer* PlayerOf(CMidi* song) { return song ? dynamic_cast<CMidiPlayer*>(song->FindPlayer()) : nullptr; }

void SendEngineWord(DWORD word) { GetMidiDeviceEnvironment().SendEngineMessage(word, 0); }

}  // namespace

// Limits each channel to 0..255 before the cast to a byte. Without that, 240 + 75 = 315 would wrap
// round to 59 and turn a light colour dark.
COLORREF AdjustColor(COLORREF colour, int delta)
{
    auto adjust = [delta](int v) { return static_cast<BYTE>(std::clamp(v + delta, 0, 255)); };
    return RGB(adjust(GetRValue(colour)), adjust(GetGValue(colour)), adjust(GetBValue(colour)));
}

// Lays the four buttons edge to edge, centred in the union and aligned to its top. With a union
// from 100 to 220 and four widths of 24, the total is 96, so x starts at 160 - 48 = 112 and the
// buttons stand at 112, 136, 160 and 184.
void PlaceTransportButtons(const CRect& unionRect, const CSize sizes[4], CRect out[4])
{
    int total = 0;
    for (int i = 0; i < 4; ++i)
        total += sizes[i].cx;
    int x = (unionRect.left + unionRect.right) / 2 - total / 2;
    for (int i = 0; i < 4; ++i) {
        out[i] = CRect(CPoint(x, unionRect.top), sizes[i]);
        x += sizes[i].cx;
    }
}

// Makes up for the caption that OnInitDialog removes: the client area drags the window like a
// title bar. The side borders drag too, because the width is fixed, and the corners act as plain
// top or bottom borders, which change the height alone.
UINT MapConsoleHitTest(UINT hit)
{
    switch (hit) {
    case HTCLIENT:
    case kHtLeft:
    case kHtRight:
        return HTCAPTION;
    case kHtTopLeft:
    case kHtTopRight:
        return kHtTop;
    case kHtBottomLeft:
    case kHtBottomRight:
        return kHtBottom;
    default:
        return hit;
    }
}

// Pins the width to minWidth whichever edge is dragged and gives the height a lower limit. The
// side opposite the dragged edge stays put: with minWidth 600, a drag of the left edge with right
// at 900 sets left to 300.
void ApplyConsoleSizing(UINT edge, RECT& r, int minWidth, int minHeight)
{
    if (edge == kSzLeft || edge == kSzTopLeft || edge == kSzBottomLeft)
        r.left = r.right - minWidth;
    else
        r.right = r.left + minWidth;
    // Pulling the top edge moves the top back to the limit, other edges move the bottom, so the
    // window does not creep across the screen once it is at its smallest.
    if (r.bottom - r.top < minHeight) {
        if (edge == kSzTop || edge == kSzTopLeft || edge == kSzTopRight)
            r.top = r.bottom - minHeight;
        else
            r.bottom = r.top + minHeight;
    }
}

void ClampConsoleRect(CRect& r, const CRect& work, int minWidth, int minHeight)
{
    r.left = std::max(r.left, work.left);
    r.top = std::max(r.top, work.top);
    r.right = std::min(r.right, work.right);
    r.bottom = std::min(r.bottom, work.bottom);
    if (r.Width() < minWidth) {
        r.left = std::max(work.left, r.right - minWidth);
        // Still too narrow means that left has reached the edge of the work area, so the right
        // side gives the rest: -200..400 becomes 0..400 and then 0..600. It passes the work area's
        // right edge only if that area is narrower than the minimum.
        if (r.Width() < minWidth)
            r.right = r.left + minWidth;
    }
    if (r.Height() < minHeight) {
        r.top = std::max(work.top, r.bottom - minHeight);
        if (r.Height() < minHeight)
            r.bottom = r.top + minHeight;
    }
}

// Measure and beat count from zero in the song and from one on screen, so the start reads 1:1. The
// ticks left over within the beat are not shown.
CString FormatConsolePosition(const CMidi& song, int tick)
{
    int measure = 0;
    int beat = 0;
    int remainder = 0;
    song.TicksToPosition(tick, measure, beat, remainder);
    CString text;
    text.Format("%d:%d", measure + 1, beat + 1);
    return text;
}

// ---- the free entry points ------------------------------------------------------------------

int UpdateMidiConsole(void* sender, int code, const void* hint)
{
    return g_console ? g_console->OnMidiUpdate(sender, code, hint) : 0;
}

void UpdateMidiConsolePosition(CMidi* song)
{
    // The position of a song other than the one shown is ignored.
    if (g_console && song && g_console->GetSong() == song)
        g_console->UpdatePlayPosition();
}

// Unlocks the instruments of the shown song and brings the check box in line. Setting the check by
// message raises no click, so OnLockClick does not run in turn.
void ClearMidiConsoleLock()
{
    if (!g_console || !g_console->GetSong())
        return;
    g_console->GetSong()->SetAllInstrumentsLocked(false);
    if (CWnd* lock = g_console->m_hWnd ? g_console->GetDlgItem(kLock) : nullptr)
        lock->SendMessage(BM_SETCHECK, BST_UNCHECKED);
}

bool MidiConsoleShows(const CMidi* song) { return g_console && song && g_console->GetSong() == song; }

// Returns whether the console shows the song afterwards. The same song again closes the window,
// another song moves into the open window, and with no console a new one is made.
bool ToggleMidiConsole(CMidi* song)
{
    if (!song)
        return false;
    if (g_console && g_console->GetSong() == song) {
        // This deletes the console and clears g_console, so neither may be used after it.
        g_console->OnBnClickedClose();
        return false;
    }
    if (g_console) {
        g_console->SetSong(song);
        g_console->ShowWindow(SW_SHOW);
        return true;
    }
    // The constructor registers the object in g_console and PostNcDestroy deletes it with its
    // window, so no owner is kept here.
    auto* console = new CMidiConsole(song, nullptr);
    if (!console->Create(kTemplate, AfxGetMainWnd())) {
        delete console;
        return false;
    }
    console->ShowWindow(SW_SHOW);
    return true;
}

void SetMidiConsoleClosedHandler(void (*handler)(CDocument*)) { g_closedHandler = handler; }

void CloseMidiConsole()
{
    if (!g_console)
        return;
    // With the offer off, OnBnClickedClose looks up no document and therefore runs neither the
    // closed handler nor the conversion command.
    g_console->SetOfferConversion(false);
    g_console->OnBnClickedClose();
}

// ---- the console ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMidiConsole, CDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
    ON_MESSAGE(kWmSizing, OnSizing)
END_MESSAGE_MAP()

CMidiConsole::CMidiConsole(CMidi* song, CWnd* parent) : CDialog(kTemplate, parent), m_panel(nullptr, this)
{
    g_console = this;
    g_skipCount = 0;
    // Must exist before SetSong below, which calls it without a null check.
    m_pProxy = std::make_unique<CMidiConsoleViewProxy>();
    m_bOfferConversion = 1;
    m_bFollowActivation = 1;
    // There is no window yet, so this stores the song and attaches the proxy; OnInitDialog does
    // the first refresh.
    SetSong(song);
}

CMidiConsole::~CMidiConsole()
{
    // Leaves the pointer alone when it already names another console.
    if (g_console == this)
        g_console = nullptr;
    m_pProxy.reset();
}

CMidiConsole* CMidiConsole::GetCurrent() { return g_console; }
int CMidiConsole::GetSkipCount() { return g_skipCount; }

// Null when there is no song or its document is not a CDocument. Callers then skip the command or
// the conversion.
CDocument* CMidiConsole::GetSongDocument() const
{
    return m_pSong ? dynamic_cast<CDocument*>(m_pSong->GetDocument()) : nullptr;
}

// Switches the console to another song, or to none with null, and rebuilds the whole window if
// there is one.
void CMidiConsole::SetSong(CMidi* song)
{
    // The proxy lets go of the old song first, and with a null song it stays detached.
    m_pProxy->Attach(nullptr);
    m_pSong = song;
    m_panel.SetSong(song);
    if (song) {
        // Runs while the proxy is still detached, so the proxy is attached to a song whose
        // instrument changes have been applied.
        song->ApplyInstrumentChanges();
        m_pProxy->Attach(song);
    }
    if (m_hWnd)
        RefreshAll();
}

CMidiPortManager* CMidiConsole::PortManager() const { return &GetMidiPortManager(); }

// Gives the place in the console's client coordinates, the form that SetItemRect takes. It works
// for hidden controls too, which the frames rely on.
CRect CMidiConsole::ItemRect(UINT id) const
{
    CRect r;
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) {
        w->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

// Moves without repainting, so a layout of many controls does not flicker through its steps.
void CMidiConsole::SetItemRect(UINT id, const CRect& r)
{
    if (CWnd* w = GetDlgItem(static_cast<int>(id)))
        w->MoveWindow(r.left, r.top, r.Width(), r.Height(), FALSE);
}

// A control that does not exist counts as unchecked.
bool CMidiConsole::Checked(UINT id) const
{
    CWnd* b = GetDlgItem(static_cast<int>(id));
    return b && b->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CMidiConsole::SetChecked(UINT id, bool on)
{
    if (CWnd* b = GetDlgItem(static_cast<int>(id)))
        b->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

void CMidiConsole::EnableItem(UINT id, bool on)
{
    if (CWnd* w = GetDlgItem(static_cast<int>(id)))
        w->EnableWindow(on);
}

// Any id other than rewind, stop and play gives the record button.
CVZButton& CMidiConsole::GetTransportButton(UINT id)
{
    switch (id) {
    case kRewind:
        return m_rewind;
    case kStop:
        return m_stop;
    case kPlay:
        return m_play;
    default:
        return m_record;
    }
}

BOOL CMidiConsole::OnInitDialog()
{
    // Moves made during the setup reach OnMove, which would overwrite the stored place with a
    // passing one. Saving stays off until the window stands.
    m_bSavePlacement = 0;
    CDialog::OnInitDialog();
    // The frame change flag makes Windows work out the client area anew; without it the removed
    // caption would keep its space until the next frame change.
    ModifyStyle(WS_CAPTION | WS_DLGFRAME | WS_SYSMENU, 0, SWP_FRAMECHANGED);

    CRect window;
    GetWindowRect(&window);
    // Left and top are the screen coordinates SavePlacement stored. They may lie outside the
    // present screen; RefreshAll clamps them further down.
    SetWindowPos(nullptr, AppGetHiddenInt(kPropLeft), AppGetHiddenInt(kPropTop), window.Width(), window.Height() - 1,
                 SWP_NOREDRAW | SWP_NOZORDER);

    m_faceColor = GetSysColor(COLOR_BTNFACE);
    m_faceBrush.CreateSolidBrush(m_faceColor);
    // Black button text becomes a grey of 75. The dark colour is 60 below the face colour, for
    // example 180 for a face of 240, and shows in the gaps between the frames.
    m_textColor = AdjustColor(GetSysColor(COLOR_BTNTEXT), 75);
    m_darkColor = AdjustColor(m_faceColor, -60);
    m_darkBrush.CreateSolidBrush(m_darkColor);
    m_hHand = CVZResourceCache::Instance().GetCursor(219);

    // The template's scroll bar serves as the holder to which the drawn bar is attached. If either
    // step fails, the bar is left without bitmaps and background.
    auto layBar = [this](CScrollBar& holder, CVZScrollBar& bar, UINT id) {
        if (!holder.SubclassDlgItem(static_cast<int>(id), this) || !bar.Attach(&holder))
            return;
        CRect c;
        bar.GetClientRect(&c);
        bar.SetBitmaps(761, 763, c.left + 3, c.top, c.right - 3, c.bottom, 762, 764);
        bar.SetBackground(&m_faceBrush, m_faceColor);
    };
    layBar(m_volumeHolder, m_volumeBar, kVolume);
    layBar(m_tempoHolder, m_tempoBar, kTempo);
    // A song whose document owns the score gets no tempo bar, and the tempo text and the default
    // tempo button trade places. With the button at 10..60 and the text at 70..100, the text moves
    // to 10..40 and the button to 50..100, so the outer edges stay the same.
    if (OwnsScore(m_pSong, GetSongDocument())) {
        m_tempoBar.ShowWindow(SW_HIDE);
        // Both places are read before either control moves, since each new place depends on the
        // other's old one.
        const CRect label = ItemRect(kTempoValue);
        const CRect button = ItemRect(kDefaultTempo);
        SetItemRect(kTempoValue, CRect(CPoint(button.left, label.top), label.Size()));
        SetItemRect(kDefaultTempo, CRect(CPoint(label.right - button.Width(), button.top), button.Size()));
    } else if (CWnd* w = GetDlgItem(kDefaultTempo)) {
        w->ShowWindow(SW_HIDE);
    }
    layBar(m_positionHolder, m_positionBar, kPosition);

    PlaceTransport();

    ReplaceCombo(m_transposeBox, kTranspose);
    if (CWnd* item = GetDlgItem(kPort)) {
        CComboBox ports;
        ports.Attach(item->GetSafeHwnd());
        CMidiPortManager& manager = *PortManager();
        FillPortComboBox(manager, manager.GetOutputMask(), ports, kPortLabelLetter, true);
        // Without this the destructor of the local wrapper would destroy the control that
        // ReplaceCombo still needs.
        ports.Detach();
    }
    ReplaceCombo(m_portBox, kPort);

    LayoutFrames();
    // The frames serve as rectangles alone: OnEraseBkgnd reads their places and paints the areas
    // itself, so the controls need not be visible.
    for (UINT id : {kSeparator, kFrameVolume, kFrameTranspose, kFrameTempo, kFramePosition, kFrameHeaders})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->ShowWindow(SW_HIDE);

    RefreshAll();
    m_bSavePlacement = 1;
    RefreshStrips(strip_columns::kColVolume, strip_columns::kColVolumeValue);
    return TRUE;
}

// Puts the console's own combo box in place of the template's, at two thirds of the height and
// centred: a control 30 high becomes 20 high and starts 5 lower.
void CMidiConsole::ReplaceCombo(CVZComboBox& box, UINT id)
{
    CWnd* old = GetDlgItem(static_cast<int>(id));
    if (!old)
        return;
    // Measured before the replacement, while the template's control still has its place.
    CRect r = ItemRect(id);
    const int h = r.Height();
    const int h2 = 2 * h / 3;
    if (!box.ReplaceDlgItem(id, this))
        return;
    box.MoveWindow(r.left, r.top + (h - h2) / 2, r.Width(), h2, FALSE);
    // Index -1 is the selection field and index 0 sets the rows of the list; both have to match
    // the reduced height.
    box.SetItemHeight(-1, static_cast<UINT>(h2));
    box.SetItemHeight(0, static_cast<UINT>(h2));
    box.SetBackgroundBrush(&m_faceBrush);
}

// Takes over the four template buttons, gives them their bitmaps and centres them in the area the
// template's buttons covered. The order from left to right is rewind, play, stop, record.
void CMidiConsole::PlaceTransport()
{
    CVZButton* buttons[4] = {&m_rewind, &m_play, &m_stop, &m_record};
    const UINT ids[4] = {kRewind, kPlay, kStop, kRecord};
    CRect unionRect;
    bool first = true;
    for (UINT id : ids) {
        const CRect r = ItemRect(id);
        if (first)
            unionRect = r;
        else
            unionRect.UnionRect(CRect(unionRect), r);
        first = false;
    }
    m_rewind.SubclassButton(kRewind, this);
    m_stop.SubclassButton(kStop, this);
    m_play.SubclassButton(kPlay, this);
    m_record.SubclassButton(kRecord, this);
    m_rewind.SetBitmaps(661, 660);
    m_rewind.SetHoverBitmaps(663);
    m_stop.SetBitmaps(666, 666, 665, 664);
    m_stop.SetHoverBitmaps(0, 667);
    m_play.SetBitmaps(653, 652, 655, 652, 652, 652);
    m_play.SetHoverBitmaps(655);
    m_record.SetBitmaps(657, 656, 656, 656);
    m_record.SetHoverBitmaps(659);
    m_record.SetDisabledBitmaps(658);
    CSize sizes[4];
    for (int i = 0; i < 4; ++i) {
        // The bitmaps have to be set by now, because the largest one decides the width each button
        // gets.
        buttons[i]->SetMaskMode(false);
        sizes[i] = buttons[i]->GetMaxBitmapSize();
    }
    CRect places[4];
    PlaceTransportButtons(unionRect, sizes, places);
    for (int i = 0; i < 4; ++i) {
        buttons[i]->MoveWindow(places[i].left, places[i].top, places[i].Width(), places[i].Height(), FALSE);
        buttons[i]->ShowWindow(SW_SHOW);
    }
    // The button shows the recording state, which UpdateTransportState sets, but takes no clicks;
    // OnCommand has no case for it.
    m_record.EnableWindow(FALSE);
}

// Spreads the frames with one equal margin. Volume stands at the top left, with transposition and
// tempo side by side below it and ending at its right edge. Position and buttons cover both rows
// to the right, and the headers run across the whole width underneath.
void CMidiConsole::LayoutFrames()
{
    CRect client;
    GetClientRect(&client);
    CRect volume = ItemRect(kFrameVolume);
    // The template's gap above the volume frame becomes the margin for everything, including the
    // track panel in CreateTrackPanel and OnSize.
    m_nMargin = volume.top - client.top;
    const int m = m_nMargin;
    volume.left = m;
    CRect transpose = ItemRect(kFrameTranspose);
    transpose = CRect(CPoint(m, m + volume.bottom), transpose.Size());
    CRect tempo(transpose.right + m, transpose.top, volume.right, transpose.bottom);
    CRect position(volume.right + m, volume.top, ItemRect(kFramePosition).Width() + volume.right + m, transpose.bottom);
    CRect buttons(position.right + m, volume.top, client.right - m, transpose.bottom);
    CRect headers = ItemRect(kFrameHeaders);
    headers = CRect(m, transpose.bottom + m, client.right - m, transpose.bottom + m + headers.Height());
    SetItemRect(kFrameVolume, volume);
    SetItemRect(kFrameTranspose, transpose);
    SetItemRect(kFrameTempo, tempo);
    SetItemRect(kFramePosition, position);
    SetItemRect(kFrameButtons, buttons);
    SetItemRect(kFrameHeaders, headers);
    CRect separator = ItemRect(kSeparator);
    SetItemRect(kSeparator, CRect(separator.left, headers.top, separator.right, headers.top));

    CRect window;
    GetWindowRect(&window);
    CRect clientOnScreen = client;
    ClientToScreen(&clientOnScreen);
    m_rcMin = window;
    // The smallest height ends where the headers begin, plus the lower border. With the window's
    // top at 100, the client's at 104, headers at 90 and a border of 4, the bottom is 198 and the
    // height 98. Later code uses the width and height of this rectangle, not its place.
    m_rcMin.bottom = clientOnScreen.top + headers.top + (window.bottom - clientOnScreen.bottom);
}

// Rebuilds every part of the console from the song, and makes do with defaults when there is none.
// It destroys and recreates the track panel, so it is the costly way to show a change;
// OnMidiUpdate prefers the narrower refreshes where it can.
void CMidiConsole::RefreshAll()
{
    // The two moves below are not the user's, so OnMove must not store them.
    m_bSavePlacement = 0;
    m_bPlaying = m_pSong && m_pSong->IsPlaying();
    m_bPaused = m_pSong && m_pSong->IsPaused();
    m_bRecording = m_pSong && (m_pSong->IsRecording() || m_pSong->HasRecordingView());
    UpdateTransportState();

    m_transposeBox.ResetContent();
    // Read as a signed byte, so 0xFE means -2.
    m_nTransposition = static_cast<signed char>(m_pSong ? m_pSong->GetTransposition() : 0);
    CString text;
    int select = -1;
    int zero = 0;
    // The entries run from 24 at the top down to -24, 49 in all.
    for (int t = 24; t >= -24; --t) {
        text.Format("%d", t);
        const int i = m_transposeBox.AddString(text);
        // Widened with its sign, so that -5 comes back as -5 when OnTranspositionChange takes the
        // low byte.
        m_transposeBox.SetItemData(i, static_cast<DWORD_PTR>(static_cast<LONG_PTR>(t)));
        if (t == m_nTransposition)
            select = i;
        if (t == 0)
            zero = i;
    }
    // A transposition outside -24..24 has no entry; the box then shows 0 while m_nTransposition
    // keeps the song's value.
    m_transposeBox.SetCurSel(select >= 0 ? select : zero);

    const int start = m_pSong ? m_pSong->GetPlayRangeStart() : 0;
    const int end = m_pSong ? m_pSong->GetPlayRangeEnd() : 0;
    // An end before the start would turn the range round, so the range shrinks to the start
    // instead.
    m_positionBar.SetRange(start, std::max(start, end), FALSE);
    CMidiPlayer* player = PlayerOf(m_pSong);
    const int tick = player ? std::max(0, player->GetScorePosition()) : 0;
    m_positionBar.SetPos(tick);
    if (m_pSong)
        SetDlgItemText(kPositionValue, FormatConsolePosition(*m_pSong, tick));

    // The same limits as the clamp in OnTempoScroll.
    m_tempoBar.SetRange(20, 300, FALSE);
    UpdateTempo();

    m_volumeBar.SetRange(0, 100, FALSE);
    // Both sides must be checked before UpdateVolume, which reads the boxes to decide whose volume
    // to show.
    SetChecked(kLeft, true);
    SetChecked(kRight, true);
    UpdateVolume();

    CRect window;
    GetWindowRect(&window);
    // Clamped twice: first so that the panel is laid out in a window of valid width, then again
    // because CreateTrackPanel sets a new height to suit the panel, which may reach past the work
    // area.
    ClampAndMove(window);
    CreateTrackPanel(window);
    GetWindowRect(&window);
    ClampAndMove(window);
    m_bSavePlacement = 1;

    // The lock box and the part names belong to a song with a score; without one the plain part
    // heading takes their place.
    const bool score = m_pSong && m_pSong->GetScore();
    if (CWnd* lock = GetDlgItem(kLock)) {
        lock->ShowWindow(score ? SW_SHOW : SW_HIDE);
        if (score)
            SetChecked(kLock, m_pSong->GetInstrumentsLocked());
    }
    if (CWnd* w = GetDlgItem(kHeadPart))
        w->ShowWindow(score ? SW_HIDE : SW_SHOW);
    if (CWnd* w = GetDlgItem(kPartNames))
        w->ShowWindow(score ? SW_SHOW : SW_HIDE);
}

// Changes rect to the place the window really gets. Without a work area from the system it uses
// the whole main screen. LayoutFrames must have filled m_rcMin.
void CMidiConsole::ClampAndMove(CRect& rect)
{
    CRect work;
    if (!SystemParametersInfoWorkArea(&work))
        work = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ClampConsoleRect(rect, work, m_rcMin.Width(), m_rcMin.Height());
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), FALSE);
}

// Replaces the strip panel by a new one for the present song and then sets the window's height to
// fit it. If the panel cannot be created, the window keeps its size.
void CMidiConsole::CreateTrackPanel(const CRect& window)
{
    CRect current;
    GetWindowRect(&current);
    CRect client;
    GetClientRect(&client);
    CRect clientOnScreen = client;
    ClientToScreen(&clientOnScreen);
    // The thickness of the borders above and below the client area, needed to turn a client height
    // into a window height.
    const int insetTop = clientOnScreen.top - current.top;
    const int insetBottom = current.bottom - clientOnScreen.bottom;

    if (m_panel.m_hWnd)
        m_panel.DestroyWindow();
    m_panel.SetSong(m_pSong);
    m_panel.SetColours(m_textColor, m_hHand);
    // Three vertical dialog units, converted to pixels of the dialog's font, separate the headings
    // from the panel.
    CRect units(0, 0, 0, 3);
    MapDialogRect(&units);
    const int top = ItemRect(kHeadTrack).bottom + units.bottom;
    const int m = m_nMargin;
    if (!m_panel.Create(strip_columns::kPanelTemplate, this))
        return;
    CRect panel;
    m_panel.GetWindowRect(&panel);
    const int height = panel.Height();
    m_panel.MoveWindow(m, top, std::max(0, client.Width() - 2 * m), height, FALSE);
    m_panel.ShowWindow(SW_SHOW);
    // The Play button takes the keys, unless another window has them (a refresh while the user
    // works elsewhere, or records on the drum kit, leaves them there).
    if (m_play.m_hWnd && (::GetActiveWindow() == m_hWnd || !::GetActiveWindow()))
        m_play.SetFocus();
    // With top 120, panel height 200, margin 6 and borders of 4 each, the window becomes 334 high.
    // OnSize then gets a client height of 326 and works out the same 200 for the panel, so the two
    // agree.
    const int total = top + height + m + insetTop + insetBottom;
    MoveWindow(window.left, window.top, current.Width(), total, FALSE);
}

void CMidiConsole::RefreshStrips(int first, int last)
{
    if (m_panel.m_hWnd)
        m_panel.RefreshAll(first, last);
}

// Codes above 19 go back to the caller unchanged. The others return 0, whether or not they have a
// case here or the window exists.
int CMidiConsole::OnMidiUpdate(void*, int code, const void*)
{
    if (code > 19)
        return code;
    if (!m_hWnd)
        return 0;
    namespace sc = strip_columns;
    switch (code) {
    case 0:
        SetChecked(kLock, m_pSong && m_pSong->GetInstrumentsLocked());
        RefreshStrips(0, sc::kCount - 1);
        break;
    case 5:
    case 6:
    case 8:
    case 9:
    // These codes rebuild everything, panel included; the other cases touch just the values they
    // concern.
    case 19:
        RefreshAll();
        break;
    case 13:
        UpdateTransportState();
        UpdatePlayPosition();
        UpdateTempo();
        RefreshStrips(sc::kColVolume, sc::kColTranspose);
        RefreshStrips(sc::kColChannel, sc::kColProgram);
        break;
    case 14:
        UpdateTempo();
        break;
    case 15:
        RefreshStrips(sc::kColVolume, sc::kColVolumeValue);
        break;
    case 16:
        RefreshStrips(sc::kColPan, sc::kColPanValue);
        break;
    case 17:
        RefreshStrips(sc::kColTranspose, sc::kColTranspose);
        break;
    case 18:
        RefreshStrips(sc::kColChannel, sc::kColProgram);
        break;
    default:
        break;
    }
    return 0;
}

// Reads the state from the song and passes it to the buttons: play takes 2 for playing, 1 for
// paused and 0 for stopped, with playing ahead of paused. An open recording view counts as
// recording.
void CMidiConsole::UpdateTransportState()
{
    const int playing = m_pSong && m_pSong->IsPlaying() ? 1 : 0;
    const int paused = m_pSong && m_pSong->IsPaused() ? 1 : 0;
    const int recording = m_pSong && (m_pSong->IsRecording() || m_pSong->HasRecordingView()) ? 1 : 0;
    auto show = [](CVZButton& b, int state) {
        // Setting a state only when it differs spares needless work, as this runs with frequent
        // updates.
        if (b.m_hWnd && b.GetState() != state)
            b.SetState(state);
    };
    show(m_stop, playing || paused ? 1 : 0);
    show(m_play, playing ? 2 : paused ? 1 : 0);
    show(m_record, recording ? 1 : 0);
    m_bPlaying = playing;
    m_bPaused = paused;
    m_bRecording = recording;
    m_panel.SetRecordingDuringPlayback(playing && recording);
}

// Follows the player with the position bar and text, except while the user holds the thumb and for
// two updates after that.
void CMidiConsole::UpdatePlayPosition()
{
    if (!m_hWnd)
        return;
    if (m_bThumbDrag) {
        // Each update during the drag sets the count again. After the release two updates are
        // dropped and the third moves the bar, so a late report of the old place does not pull the
        // thumb back.
        g_skipCount = 2;
        return;
    }
    if (g_skipCount > 0) {
        --g_skipCount;
        return;
    }
    CMidiPlayer* player = PlayerOf(m_pSong);
    // PlayerOf finds nothing for a null song, so past this point m_pSong can be used.
    if (!player)
        return;
    const int tick = std::max(0, player->GetScorePosition());
    m_positionBar.SetPos(tick);
    SetDlgItemText(kPositionValue, FormatConsolePosition(*m_pSong, tick));
}

// Takes the player's present tempo first, then the song's default tempo, then 120.
void CMidiConsole::UpdateTempo()
{
    double bpm = 120;
    if (CMidiPlayer* player = PlayerOf(m_pSong))
        bpm = ConvertBpmMicroseconds(player->GetTempoMicroseconds());
    else if (m_pSong && m_pSong->GetDefaultTempo())
        bpm = m_pSong->GetDefaultTempo()->GetBpm();
    m_tempo = bpm;
    ShowTempo();
}

// The field keeps the fraction while the player gets a whole number. Without a song or player the
// new tempo is merely shown.
void CMidiConsole::SetTempo(double tempo)
{
    m_tempo = tempo;
    if (m_pSong)
        if (CMidiPlayer* player = CMidiPlayer::Of(*m_pSong))
            player->SetTempoBpm(RoundHalfUp(tempo));
    ShowTempo();
}

void CMidiConsole::ShowTempo()
{
    CString text;
    text.Format("%3d", RoundHalfUp(m_tempo));
    SetDlgItemText(kTempoValue, text);
    if (m_tempoBar.m_hWnd)
        m_tempoBar.SetPos(RoundHalfUp(m_tempo));
}

// Brings the slider, the percentage and the left and right boxes in line with the chosen port
// entry. It also copies the song's stored volumes into the port entries it reads.
void CMidiConsole::UpdateVolume()
{
    if (!m_portBox.m_hWnd)
        return;
    const int sel = m_portBox.GetCurSel();
    // An entry's data is a port index, or -1 for all selected ports. -2 stands for no selection
    // and leaves the display as it is.
    const int p = sel >= 0 ? static_cast<int>(static_cast<LONG_PTR>(m_portBox.GetItemData(sel))) : -2;
    if (p < -1)
        return;
    CMidiPortManager& manager = *PortManager();
    // The song's volume wins over the one in the port entry; without a song the entry keeps its
    // own.
    auto refresh = [this](tagMidiPort& port, int i, bool left, bool right) {
        if (left)
            port.leftVolume = m_pSong ? m_pSong->GetPortVolumeLeft(i) : port.leftVolume;
        if (right)
            port.rightVolume = m_pSong ? m_pSong->GetPortVolumeRight(i) : port.rightVolume;
    };
    int value = 0;
    tagMidiPort* port = p >= 0 ? manager.GetPort(p) : nullptr;
    // Left and right can be set apart only where the device reports separate volumes; otherwise
    // both boxes are checked and disabled.
    const bool lr = port && port->caps.wTechnology >= 2 && (port->caps.dwSupport & kCapsLrVolume);
    if (p == -1) {
        for (int i = 0; i < manager.GetPortCount(); ++i) {
            tagMidiPort* each = manager.GetPort(i);
            if (!each->IsSelected(manager.GetOutputMask()))
                continue;
            refresh(*each, i, true, true);
            // One slider stands for many ports, so it shows the loudest side of the loudest
            // selected port.
            value = std::max({value, each->leftVolume, each->rightVolume});
        }
        SetChecked(kLeft, true);
        SetChecked(kRight, true);
        EnableItem(kLeft, false);
        EnableItem(kRight, false);
    } else if (lr) {
        EnableItem(kLeft, true);
        EnableItem(kRight, true);
        const bool l = Checked(kLeft);
        const bool r = Checked(kRight);
        // With exactly one box checked the slider shows that side, otherwise the louder of the
        // two.
        if (l != r) {
            refresh(*port, p, l, r);
            value = l ? port->leftVolume : port->rightVolume;
        } else {
            refresh(*port, p, true, true);
            value = std::max(port->leftVolume, port->rightVolume);
        }
        // No side at all would leave the slider without effect in ApplyVolume, so both are checked
        // again.
        if (!l && !r) {
            SetChecked(kLeft, true);
            SetChecked(kRight, true);
        }
    } else {
        if (port) {
            refresh(*port, p, true, true);
            value = std::max(port->leftVolume, port->rightVolume);
        }
        SetChecked(kLeft, true);
        SetChecked(kRight, true);
        EnableItem(kLeft, false);
        EnableItem(kRight, false);
    }
    // Volumes run from 0 to 65535: 32767 gives 49.999, shown as 50%.
    m_volume = value * 100.0 / 65535.0;
    m_volumeBar.SetPos(RoundHalfUp(m_volume));
    CString text;
    text.Format("%d%%", RoundHalfUp(m_volume));
    SetDlgItemText(kVolumeValue, text);
}

// Stores a percentage of 0..100 for the chosen port or all selected ports, sends it to the devices
// that can take it, and rereads the result.
void CMidiConsole::ApplyVolume(int percent)
{
    if (!m_portBox.m_hWnd)
        return;
    const int sel = m_portBox.GetCurSel();
    const int p = sel >= 0 ? static_cast<int>(static_cast<LONG_PTR>(m_portBox.GetItemData(sel))) : -2;
    CMidiPortManager& manager = *PortManager();
    // Multiplies before dividing to keep the precision: 50 gives 3276750 / 100 = 32767, which
    // UpdateVolume rounds back to 50.
    const int value = percent * 65535 / 100;
    auto controls = [](const tagMidiPort& port) {
        return port.caps.wTechnology >= 2 && (port.caps.dwSupport & (kCapsVolume | kCapsLrVolume)) != 0;
    };
    if (p == -1) {
        for (int i = 0; i < manager.GetPortCount(); ++i) {
            tagMidiPort* port = manager.GetPort(i);
            if (!port->IsSelected(manager.GetOutputMask()))
                continue;
            port->leftVolume = port->rightVolume = value;
            if (m_pSong) {
                m_pSong->SetPortVolumeLeft(static_cast<WORD>(value), i);
                m_pSong->SetPortVolumeRight(static_cast<WORD>(value), i);
            }
            // The port entry and the song keep the volume even when the device has no volume
            // control; just the sending depends on it.
            if (controls(*port))
                port->SendVolume();
        }
    } else if (tagMidiPort* port = p >= 0 ? manager.GetPort(p) : nullptr) {
        // For a single port an unchecked side keeps its volume, which is how the balance is
        // changed.
        if (Checked(kLeft)) {
            port->leftVolume = value;
            if (m_pSong)
                m_pSong->SetPortVolumeLeft(static_cast<WORD>(value), p);
        }
        if (Checked(kRight)) {
            port->rightVolume = value;
            if (m_pSong)
                m_pSong->SetPortVolumeRight(static_cast<WORD>(value), p);
        }
        if (controls(*port))
            port->SendVolume();
        // Packs the code 0x85, the port in seven bits and the percentage in the low 16 bits: port
        // 2 at 50% gives 0x85020032. This is sent for a single port, not for the entry of all
        // ports.
        SendEngineWord(0x85u << 24 | static_cast<DWORD>(p & 0x7F) << 16 | static_cast<DWORD>(percent & 0xFFFF));
    }
    UpdateVolume();
}

void CMidiConsole::OnVolumeScroll(UINT code, int pos)
{
    if (!m_pSong)
        return;
    // Steps start from the rounded value on display, so one step up from 49.6 goes to 51 rather
    // than 50.6.
    int v = RoundHalfUp(m_volume);
    switch (code) {
    case SB_LINELEFT:
        v -= 1;
        break;
    case SB_LINERIGHT:
        v += 1;
        break;
    case SB_PAGELEFT:
        v -= 10;
        break;
    case SB_PAGERIGHT:
        v += 10;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        v = pos;
        break;
    case SB_LEFT:
        v = 0;
        break;
    case SB_RIGHT:
        v = 100;
        break;
    default:
        // Other codes, such as the end of a scroll, change nothing.
        return;
    }
    ApplyVolume(std::clamp(v, 0, 100));
}

void CMidiConsole::OnTempoScroll(UINT code, int pos)
{
    if (!m_pSong)
        return;
    // Unlike the volume, the tempo steps from the unrounded value: 120.4 goes to 121.4, and the
    // display from 120 to 121.
    double t = m_tempo;
    switch (code) {
    case SB_LINELEFT:
        t -= 1.0;
        break;
    case SB_LINERIGHT:
        t += 1.0;
        break;
    case SB_PAGELEFT:
        t -= 10.0;
        break;
    case SB_PAGERIGHT:
        t += 10.0;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        t = pos;
        break;
    case SB_LEFT:
        t = 20;
        break;
    case SB_RIGHT:
        t = 300;
        break;
    default:
        return;
    }
    SetTempo(std::clamp(t, 20.0, 300.0));
}

// Moves by one division of ticks per line and eight per page: with a division of 480, that is 480
// and 3840 ticks. The result is shown at once and the player then seeks to it.
void CMidiConsole::OnPositionScroll(UINT code, int pos)
{
    if (!m_pSong)
        return;
    const int d = m_pSong->GetDivision();
    int lo = 0;
    int hi = 0;
    m_positionBar.GetRange(&lo, &hi);
    int current = m_positionBar.GetPos();
    int next = current;
    switch (code) {
    case SB_LINELEFT:
        next = current - d;
        break;
    case SB_LINERIGHT:
        next = current + d;
        break;
    case SB_PAGELEFT:
        next = current - 8 * d;
        break;
    case SB_PAGERIGHT:
        next = current + 8 * d;
        break;
    case SB_THUMBPOSITION:
        next = pos;
        // The release ends the drag and, unlike the tracking below, goes on to the seek.
        m_bThumbDrag = 0;
        break;
    case SB_THUMBTRACK:
        // While the thumb moves only the text follows. The flag keeps UpdatePlayPosition from
        // moving the bar under the user's hand.
        m_bThumbDrag = 1;
        SetDlgItemText(kPositionValue, FormatConsolePosition(*m_pSong, pos));
        return;
    case SB_LEFT:
        next = lo;
        break;
    case SB_RIGHT:
        next = hi;
        break;
    default:
        return;
    }
    // std::clamp needs its lower limit not to exceed the upper one, hence the inner maximum.
    next = std::clamp(next, lo, std::max(lo, hi));
    m_positionBar.SetPos(next);
    SetDlgItemText(kPositionValue, FormatConsolePosition(*m_pSong, next));
    // The seek reports the new place itself while the player stops and starts again; the updates
    // a drag left to skip are kept for the periods that follow.
    const int skips = g_skipCount;
    if (CMidiPlayer* player = CMidiPlayer::Of(*m_pSong))
        player->SeekTo(next);
    g_skipCount = skips;
}

void CMidiConsole::OnTranspositionChange()
{
    if (!m_pSong)
        return;
    const int sel = m_transposeBox.GetCurSel();
    if (sel < 0)
        return;
    // The low byte read with its sign undoes the widening done when the list was filled.
    const int t = static_cast<signed char>(m_transposeBox.GetItemData(sel));
    m_pSong->SetTransposition(t);
    // Read back, so the field holds what the song kept.
    m_nTransposition = static_cast<signed char>(m_pSong->GetTransposition());
    // Packs the code 0x82, twelve set bits and the transposition in the low twelve bits as two's
    // complement: -5 becomes 0xFFB and the word 0x82FFFFFB.
    SendEngineWord(0x82u << 24 | 0xFFFu << 12 | (static_cast<DWORD>(t) & 0xFFF));
}

// Puts the song's own settings back. The window's place is stored first, even without a song.
void CMidiConsole::OnDefault()
{
    SavePlacement();
    if (!m_pSong)
        return;
    // Noted before the pause below, since it decides whether playback starts again at the end.
    const bool wasPlaying = m_pSong->IsPlaying();
    CMidiPlayer* player = CMidiPlayer::Of(*m_pSong);
    if (player && wasPlaying)
        player->Pause();
    // Done while the player is paused and before the setup and the instrument states go out, so
    // these follow the new channels.
    PortManager()->AssignChannels(m_pSong);
    // The song's own settings at the play position: its tempo, the instruments' program, volume
    // and pan as its events have them there (what a fader changed while playing goes back), the
    // engine set up again and every instrument's state and the port volumes sent.
    if (player) {
        player->LoadTempoFromSong();
        if (CMidiInstrumentList* list = m_pSong->GetInstrumentList())
            list->RefreshFromEvents(std::max(player->GetScorePosition(), 0));
        player->SendSetup();
        if (CMidiInstrumentList* list = m_pSong->GetInstrumentList())
            list->SendStates();
        PortManager()->SendPortVolumes();
    }
    UpdateTempo();
    if (wasPlaying)
        m_pSong->StartPlayback();
    SetChecked(kLock, m_pSong->GetInstrumentsLocked());
    RefreshStrips(0, strip_columns::kCount - 1);
}

// A double click picks the left side alone. A single click toggles it, but one side always stays
// checked: with only left on, a click turns left off and right on.
void CMidiConsole::OnLeftClick(bool doubleClick)
{
    if (doubleClick) {
        SetChecked(kLeft, true);
        SetChecked(kRight, false);
    } else {
        SetChecked(kLeft, !Checked(kLeft));
        if (!Checked(kLeft) && !Checked(kRight))
            SetChecked(kRight, true);
    }
    UpdateVolume();
}

// The mirror image of OnLeftClick.
void CMidiConsole::OnRightClick(bool doubleClick)
{
    if (doubleClick) {
        SetChecked(kRight, true);
        SetChecked(kLeft, false);
    } else {
        SetChecked(kRight, !Checked(kRight));
        if (!Checked(kLeft) && !Checked(kRight))
            SetChecked(kLeft, true);
    }
    UpdateVolume();
}

// Takes the box as it stands after the click and does not toggle it, unlike the left and right
// boxes.
void CMidiConsole::OnLockClick()
{
    if (!m_pSong)
        return;
    m_pSong->SetAllInstrumentsLocked(Checked(kLock));
    RefreshStrips(strip_columns::kColLock, strip_columns::kColLock);
}

BOOL CMidiConsole::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A non-zero lParam means that a control sent the message. Menu and accelerator commands go
    // straight to the base class.
    if (lParam) {
        switch (id) {
        case kPlay:
            if (code == BN_CLICKED)
                RunDocumentCommand(kCmdPlayPause);
            // A control listed here ends the handling whatever its notification code, so its other
            // codes do not reach the base class.
            return TRUE;
        case kRewind:
            if (code == BN_CLICKED)
                RunDocumentCommand(kCmdRewind);
            return TRUE;
        case kStop:
            if (code == BN_CLICKED)
                RunDocumentCommand(kCmdStop);
            return TRUE;
        case kDefaultTempo:
            if (code == BN_CLICKED)
                RunDocumentCommand(kCmdDefaultTempo);
            return TRUE;
        case kLock:
            if (code == BN_CLICKED)
                OnLockClick();
            return TRUE;
        case kLeft:
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
                OnLeftClick(code == BN_DOUBLECLICKED);
            return TRUE;
        case kRight:
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
                OnRightClick(code == BN_DOUBLECLICKED);
            return TRUE;
        case kPort:
            if (code == CBN_SELCHANGE)
                UpdateVolume();
            return TRUE;
        case kTranspose:
            if (code == CBN_SELCHANGE)
                OnTranspositionChange();
            return TRUE;
        case kDefault:
            if (code == BN_CLICKED)
                OnDefault();
            return TRUE;
        case kClose:
            // The call deletes this object, so the case may do nothing but return afterwards.
            if (code == BN_CLICKED)
                OnBnClickedClose();
            return TRUE;
        case kInstrumentsButton:
        case kInstrumentsLabel:
            if (code == BN_CLICKED || code == STN_CLICKED) {
                if (CMidiPortManager* manager = PortManager())
                    manager->ShowInstrumentSettings(this);
                RefreshAll();
            }
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Passes a command to the song's document, which carries it out; without a document it is dropped.
void CMidiConsole::RunDocumentCommand(UINT id)
{
    if (CDocument* doc = GetSongDocument())
        doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

BOOL CMidiConsole::PreTranslateMessage(MSG* msg)
{
    // Escape becomes the document's show-console command, so the document takes part in the
    // closing. Without a song the key takes its usual way.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_pSong) {
        RunDocumentCommand(kCmdShowConsole);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// The base version is left out on purpose: it ends a modal dialog, and for a modeless one it would
// hide the window without destroying it.
void CMidiConsole::OnCancel()
{
    if (m_pSong)
        RunDocumentCommand(kCmdShowConsole);
}

void CMidiConsole::OnClose() { OnBnClickedClose(); }

// Closes the console and deletes the object, then tells the rest of the program through the
// document.
void CMidiConsole::OnBnClickedClose()
{
    // Stops a second close that arrives while the window is being destroyed.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // What is needed after the deletion is gathered in locals here, because the members are gone
    // by then.
    CDocument* doc = m_bOfferConversion ? GetSongDocument() : nullptr;
    const bool ownScore = OwnsScore(m_pSong, doc);
    // With a window, PostNcDestroy does the deleting. Without one it would not be called, so the
    // object has to be deleted directly.
    const bool heap = m_hWnd != nullptr;
    if (heap)
        DestroyWindow();  // deletes this object
    else
        delete this;
    // A handler takes precedence. Otherwise the document is asked to convert the song to a score,
    // unless the score is already its own.
    if (doc && g_closedHandler)
        g_closedHandler(doc);
    else if (doc && !ownScore)
        doc->OnCmdMsg(kCmdMidiToScore, CN_COMMAND, nullptr, nullptr);
}

// The last call MFC makes for a window, and the reason why the console must be created with new.
void CMidiConsole::PostNcDestroy() { delete this; }

// Stores left and top but not the size, which follows from the template and the number of strips.
void CMidiConsole::SavePlacement()
{
    if (!m_hWnd)
        return;
    CRect r;
    GetWindowRect(&r);
    if (IPropertiesOwner* props = GetApplicationProperties()) {
        props->SetHiddenInt(kPropLeft, r.left);
        props->SetHiddenInt(kPropTop, r.top);
    }
}

void CMidiConsole::OnDestroy()
{
    // Must come first, while the window still has its rectangle. It does not depend on
    // m_bSavePlacement.
    SavePlacement();
    m_faceBrush.DeleteObject();
    m_darkBrush.DeleteObject();
    if (m_volumeBar.m_hWnd)
        m_volumeBar.DestroyWindow();
    if (m_tempoBar.m_hWnd)
        m_tempoBar.DestroyWindow();
    if (m_positionBar.m_hWnd)
        m_positionBar.DestroyWindow();
    if (m_transposeBox.m_hWnd)
        m_transposeBox.DestroyWindow();
    if (m_portBox.m_hWnd)
        m_portBox.DestroyWindow();
    if (m_panel.m_hWnd)
        m_panel.DestroyWindow();
    CDialog::OnDestroy();
}

// Fills the window dark and then lays the frame areas over it in the face colour, so the margins
// stand out as dark lines. Returning TRUE keeps Windows from erasing again.
BOOL CMidiConsole::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, &m_darkBrush);
    for (UINT id : {kFrameVolume, kFrameTranspose, kFrameTempo, kFramePosition, kFrameButtons, kFrameHeaders}) {
        const CRect r = ItemRect(id);
        dc->FillSolidRect(&r, m_faceColor);
    }
    return TRUE;
}

HBRUSH CMidiConsole::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (ctlColor == CTLCOLOR_DLG)
        return &m_darkBrush;
    if ((id >= 1116 && id <= 1141) || (id >= static_cast<int>(kRewind) && id <= static_cast<int>(kRecord)) ||
        id == static_cast<int>(kLeft) || id == static_cast<int>(kRight)) {
        dc->SetBkMode(TRANSPARENT);
        // Controls from kRewind upwards get the transparent background and the face brush but keep
        // their own text colour.
        if (id < static_cast<int>(kRewind))
            dc->SetTextColor(m_textColor);
        return &m_faceBrush;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Sorts scrolling by the bar's window. Without a bar, pos is a shift in pixels read as a signed
// 16-bit number: 65526 means 10 to the left.
void CMidiConsole::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    const HWND h = bar ? bar->GetSafeHwnd() : nullptr;
    if (!h) {
        // The panel scrolled sideways: the rest of the console follows.
        const int dx = static_cast<short>(pos);
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            if (child->GetSafeHwnd() != m_panel.GetSafeHwnd()) {
                CRect r;
                child->GetWindowRect(&r);
                ScreenToClient(&r);
                child->MoveWindow(r.left + dx, r.top, r.Width(), r.Height(), FALSE);
            }
        // The children moved without repainting, and the painted frames follow the moved controls,
        // so the whole window is drawn anew.
        Invalidate();
        return;
    }
    if (h == m_volumeBar.GetSafeHwnd())
        OnVolumeScroll(code, static_cast<int>(pos));
    else if (h == m_tempoBar.GetSafeHwnd())
        OnTempoScroll(code, static_cast<int>(pos));
    else if (h == m_positionBar.GetSafeHwnd())
        OnPositionScroll(code, static_cast<int>(pos));
}

// Fits the panel to the new size with the margin at the sides and below, while its top stays. In a
// window too low for it the height goes to zero, not below. Size messages before the panel exists
// are ignored.
void CMidiConsole::OnSize(UINT, int cx, int cy)
{
    if (!m_panel.m_hWnd)
        return;
    CRect r;
    m_panel.GetWindowRect(&r);
    ScreenToClient(&r);
    const int m = m_nMargin;
    const int bottom = std::max(r.top, cy - m);
    m_panel.MoveWindow(m, r.top, std::max(0, cx - 2 * m), bottom - r.top, TRUE);
}

void CMidiConsole::OnMove(int, int)
{
    // The flag is off while the console moves itself during setup and refresh, so those places are
    // not stored.
    if (m_bSavePlacement)
        SavePlacement();
}

LRESULT CMidiConsole::OnNcHitTest(WPARAM wParam, LPARAM lParam)
{
    // The default handling finds the real border or area first; the mapping then changes its
    // meaning.
    return static_cast<LRESULT>(MapConsoleHitTest(static_cast<UINT>(DefWindowProc(WM_NCHITTEST, wParam, lParam))));
}

LRESULT CMidiConsole::OnSizing(WPARAM wParam, LPARAM lParam)
{
    // Windows passes the rectangle being dragged by pointer and takes the changed values as the
    // new size.
    if (auto* r = reinterpret_cast<RECT*>(lParam))
        ApplyConsoleSizing(static_cast<UINT>(wParam), *r, m_rcMin.Width(), m_rcMin.Height());
    return TRUE;
}
