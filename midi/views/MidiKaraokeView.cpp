/*
 * Shows the song's lyrics as scrolling lines with a ball that hops in time with playback. A full
 * update reads the settings, measures each track's syllables in playing order into m_lines and, in
 * ball-scrolling mode, aligns the lines on a common time scale. Play-time updates then only look
 * up the x for the tick and repaint. Syllable positions are pixels from the start of a line, and
 * an offset per line turns them into window positions. Widths depend on the font and the dash
 * setting, so changing either needs a full update; commands store their setting first because that
 * update reads it back.
 */
#include "midi/views/MidiKaraokeView.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/KaraokeLyric.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/gdi/TransparentBitmap.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/Wnd.h"
#include "playback/PlayHints.h"
#include "score/model/PlayOrder.h"
#include "ui/colordlg/KRColorDlg.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>

IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

BEGIN_MESSAGE_MAP(CMidiKaraokeView, CMidiScrView)
    ON_WM_ERASEBKGND()
    ON_COMMAND_RANGE(ID_KARAOKE_BACKGROUND_COLOR, ID_KARAOKE_LYRIC_TEXT_COLOR, OnColorCommand)
    ON_COMMAND_RANGE(ID_KARAOKE_SIZE_LARGEST, ID_KARAOKE_SIZE_SMALLEST, OnTextSize)
    ON_UPDATE_COMMAND_UI_RANGE(ID_KARAOKE_SIZE_LARGEST, ID_KARAOKE_SIZE_SMALLEST, OnUpdateTextSize)
    ON_COMMAND_RANGE(ID_KARAOKE_BALL_QUARTER, ID_KARAOKE_BALL_SIXTEENTH, OnBallFrequency)
    ON_UPDATE_COMMAND_UI_RANGE(ID_KARAOKE_BALL_QUARTER, ID_KARAOKE_BALL_SIXTEENTH, OnUpdateBallFrequency)
    ON_COMMAND_RANGE(ID_KARAOKE_SCROLL_LYRICS, ID_KARAOKE_SCROLL_BALL, OnScrollMode)
    ON_UPDATE_COMMAND_UI_RANGE(ID_KARAOKE_SCROLL_LYRICS, ID_KARAOKE_SCROLL_BALL, OnUpdateScrollMode)
    ON_COMMAND(ID_KARAOKE_SHOW_DASHES, OnShowDashes)
    ON_UPDATE_COMMAND_UI(ID_KARAOKE_SHOW_DASHES, OnUpdateShowDashes)
END_MESSAGE_MAP()

namespace {

constexpr int kFillerWidth = 100;  // a measure without lyrics keeps its place with this width
constexpr int kDivisors[] = {1, 2, 4};

// Settings 0, 1 and 2 pick 1, 2 and 4. Another value is taken as the divisor itself, which
// EffectiveDivisor then has to judge.
int BallDivisor(int setting) { return setting >= 0 && setting < 3 ? kDivisors[setting] : setting; }

// The x of the greatest tick at or before k; 0 when there is none.
int FloorX(const std::map<int, int>& m, int k)
{
    auto it = m.upper_bound(k);
    return it == m.begin() ? 0 : std::prev(it)->second;
}

// Puts tick k at x, or further right when an earlier tick stands further right; what stands at or
// after k moves right when x passes it.
void PlaceTick(std::map<int, int>& m, int k, int& x)
{
    // Together with the shift below, this keeps x from falling as ticks rise. In {0: 0, 480: 50,
    // 960: 90}, placing 480 at 70 moves 960 to 110. The caller gets the final x back through the
    // reference.
    x = std::max(x, FloorX(m, k));
    int c = 0;
    auto at = m.lower_bound(k);
    if (at != m.end())
        c = at->second;
    else if (!m.empty())
        c = m.rbegin()->second;
    if (x > c)
        for (auto it = at; it != m.end(); ++it) it->second += x - c;
    m[k] = x;
}

// "Times New Roman" of the height, normal weight, TrueType output precision, the defaults else.
void MakeLyricFont(CFont& font, int height)
{
    constexpr BYTE kOutTrueTypePrecis = 4;
    constexpr BYTE kClipDefaultPrecis = 0;
    constexpr BYTE kDefaultQuality = 0;
    constexpr BYTE kDefaultPitch = 0;
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, kOutTrueTypePrecis, kClipDefaultPrecis, kDefaultQuality,
                    kDefaultPitch, "Times New Roman");
}

BYTE Fade(BYTE background, BYTE text, int m, int w10)
{
    // At m = 0 this gives the background, from m = w10 on the text colour; 0 to 200 at m = 20 of
    // 80 gives 50. w10 must not be 0.
    return static_cast<BYTE>(background + (static_cast<int>(text) - background) * std::min(m, w10) / w10);
}

}  // namespace

CMidiKaraokeView::CMidiKaraokeView()
{
    AfxInstallBitmapResources();
    m_balls[0].LoadBitmap(IDB_KARAOKE_BALL_LIGHT_RES);
    m_balls[1].LoadBitmap(IDB_KARAOKE_BALL_DARK_RES);
    MakeLyricFont(m_font, m_textHeight);
    m_background = AppGetDword(PROP_KARAOKE_BACKGROUND);
    m_currentLyric = AppGetDword(PROP_KARAOKE_CURRENT_LYRIC);
    m_lyricText = AppGetDword(PROP_KARAOKE_LYRIC_TEXT);
    m_showDashes = AppGetBool(PROP_KARAOKE_DASHES);
    m_ballScrolling = AppGetInt(PROP_KARAOKE_SCROLL_MODE) != 0;
    m_ballPicture = AppGetInt(PROP_KARAOKE_BALL_COLOR);
}

CMidiKaraokeView::~CMidiKaraokeView()
{
    // GDI does not delete a bitmap that is still selected, so the original goes back before the
    // members are destroyed.
    if (m_offDC.GetSafeHdc() && m_offOldBitmap)
        m_offDC.SelectObject(m_offOldBitmap);
}

// Sizes 0 to 4 give 20, 30, 40, 50 and 60; another value is itself the height.
int CMidiKaraokeView::TextSizeHeight(int size) { return size >= 0 && size <= 4 ? 20 + 10 * size : size; }

int CMidiKaraokeView::EffectiveDivisor() const
{
    const CMidi* song = GetMidi();
    const int division = song ? song->GetDivision() : 0;
    // The first test guards the division. A song division of 480 with divisor 4 leaves 120 ticks
    // and keeps 4; a division of 2 leaves 0 and falls back to 1, as does a view without a song.
    return m_beatDivisor != 0 && division / m_beatDivisor >= 1 ? m_beatDivisor : 1;
}

void CMidiKaraokeView::ReadSettings()
{
    m_background = AppGetDword(PROP_KARAOKE_BACKGROUND);
    m_currentLyric = AppGetDword(PROP_KARAOKE_CURRENT_LYRIC);
    m_lyricText = AppGetDword(PROP_KARAOKE_LYRIC_TEXT);
    m_showDashes = AppGetBool(PROP_KARAOKE_DASHES);
    m_ballScrolling = AppGetInt(PROP_KARAOKE_SCROLL_MODE) != 0;
    m_ballPicture = AppGetInt(PROP_KARAOKE_BALL_COLOR);
    m_beatDivisor = BallDivisor(AppGetInt(PROP_KARAOKE_BALL_FREQUENCY));
    // A divisor that leaves less than a tick per beat (a stray setting far above the song's
    // division) would stop the ball; it counts as a quarter.
    m_beatDivisor = EffectiveDivisor();
}

void CMidiKaraokeView::OnMidiUpdate(CView*, LPARAM hint, const CMidiHint* object)
{
    if (hint == 0) {
        ReadSettings();
        // A changed height makes SetTextHeight call this method again with hint 0. The nested call
        // finds the new height and font in place and goes no deeper; the outer one then builds the
        // lines once more. Building comes after this because it measures with m_font.
        SetTextHeight(TextSizeHeight(AppGetInt(PROP_KARAOKE_TEXT_SIZE)));
        BuildAllLines();
        // Only this mode scrolls all lines by one offset, so only here must equal ticks share an
        // x.
        if (m_ballScrolling)
            AlignLines();
        if (m_hWnd)
            Invalidate(TRUE);
    } else if (hint == 2) {
        const auto* time = dynamic_cast<const CPlayTimeHint*>(object);
        const int t = time ? time->GetPerformanceTick() : -1;
        // A hint of another type counts as -1 and is dropped, as is a repeat of the last tick.
        if (t < 0 || t == m_lastPlayTime)
            return;
        m_lastPlayTime = t;
        if (m_hWnd) {
            CClientDC dc(this);
            DrawKaraoke(&dc, t);
        }
    }
}

void CMidiKaraokeView::SetTextHeight(int height)
{
    if (height == m_textHeight && m_font.GetSafeHandle())
        return;
    // BuildLine and DrawKaraoke both put the old font back when done, so m_font is selected
    // nowhere when it is deleted here.
    m_font.DeleteObject();
    MakeLyricFont(m_font, height);
    m_textHeight = height;
    OnMidiUpdate(nullptr, 0, nullptr);
}

CString CMidiKaraokeView::DisplayText(const tagKaraokeSyllable& syllable, bool dashes)
{
    // A lone "_" shows no text, and a '_' separator is never appended. With dashes on, "hel" with
    // '-' reads "hel-".
    CString text = syllable.text == "_" ? CString() : syllable.text;
    if (dashes && syllable.separator != '_')
        text += syllable.separator;
    return text;
}

// ---- lines ----

void CMidiKaraokeView::BuildAllLines()
{
    CMidi* song = GetMidi();
    if (!song)
        return;
    // No line outlives its track: the list starts empty on every build.
    m_lines.clear();
    for (int i = 0; i < song->GetPartCount(); ++i)
        if (CMidiPart* part = song->GetPart(i))
            BuildPartLines(part);
}

void CMidiKaraokeView::BuildPartLines(CMidiPart* part)
{
    // One play order serves all tracks of the part. When it is null, BuildLine follows the part's
    // own chain of systems.
    const std::unique_ptr<CPlayOrder> order = part->CreatePlayOrder();
    for (int i = 0; i < part->GetTrackCount(); ++i)
        if (CMidiTrack* track = part->GetTrack(i))
            BuildLine(GetLine(track), order.get(), part);
}

tagKaraokeLine& CMidiKaraokeView::GetLine(CMidiTrack* track)
{
    for (tagKaraokeLine& line : m_lines)
        if (line.track == track)
            return line;
    // A new line goes in at the index of its track number: number 2 in an empty list takes index 2
    // of four entries. The returned reference is good only until the next GetLine call, which may
    // move the vector's contents.
    const size_t number = static_cast<size_t>(std::max(track->GetNumber(), 0));
    m_lines.resize(number + 1);
    tagKaraokeLine fresh;
    fresh.track = track;
    return *m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(number), std::move(fresh));
}

void CMidiKaraokeView::BuildLine(tagKaraokeLine& line, const CPlayOrder* order, CMidiPart* part)
{
    line.syllables.clear();
    line.height = 0;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* oldFont = dc.SelectObject(&m_font);
    // x runs on through the whole line, so each syllable starts where the one before ends: widths
    // 30 and 45 give 0 to 30 and 30 to 75. The height stays 0 when no syllable is measured, and
    // DrawKaraoke then leaves the line out.
    int x = 0;
    auto addSystem = [&](CMidiSystem* system, int startTick, int verse) {
        // A repeating bar takes its lyrics from the bar it goes back to, over several repeats if
        // need be, but keeps its own startTick.
        CMidiMeasure* measure = system->GetTrackMeasure(line.track);
        while (measure && measure->IsRepeatingPrevious()) measure = measure->GetPrev();
        if (!measure)
            return;
        const std::vector<KaraokeLyricGroup> groups = measure->CollectLyrics();
        if (groups.empty()) {
            line.syllables.push_back({CString(), ' ', startTick, measure->GetLength(), x, x + kFillerWidth});
            x += kFillerWidth;
            return;
        }
        // verse is the lambda's own copy, so a lowered value ends with this bar and the next one
        // starts from its own pass.
        for (const KaraokeLyricGroup& group : groups) {
            if (group.empty())
                continue;
            // A verse this onset lacks falls back to its last lyric for the rest of the bar.
            if (verse >= static_cast<int>(group.size()))
                verse = static_cast<int>(group.size()) - 1;
            const tagKaraokeLyric& lyric = group[static_cast<size_t>(verse)];
            tagKaraokeSyllable syllable{lyric.lyric.text, lyric.lyric.separator, startTick + lyric.position, lyric.length, 0, 0};
            CString shown = DisplayText(syllable, m_showDashes);
            // Any separator but '-' ends a word: the space is measured and kept in the text, so
            // the next word stands apart. A '-' syllable keeps its bare text, as DrawLine gets the
            // dash from DisplayText.
            if (syllable.separator != '-') {
                shown += ' ';
                syllable.text = shown;
            }
            const CSize extent = dc.GetTextExtent(shown);
            line.height = std::max(line.height, static_cast<int>(extent.cy));
            syllable.xStart = x;
            syllable.xEnd = x + extent.cx;
            x += extent.cx;
            line.syllables.push_back(std::move(syllable));
        }
    };
    // A bar played twice has two entries and is added at both start times; a null system ends the
    // list. Without a play order each bar comes once, with its first verse.
    if (order) {
        for (int i = 0;; ++i) {
            CMidiSystem* system = order->GetMidiSystem(i);
            if (!system)
                break;
            addSystem(system, static_cast<int>(order->GetEntryStartTime(i)), order->GetEntry(i).pass);
        }
    } else {
        for (CMidiSystem* system = part->GetFirstSystem(); system; system = system->GetNext()) addSystem(system, system->GetStartTick(), 0);
    }
    dc.SelectObject(oldFont);
}

void CMidiKaraokeView::AlignLines()
{
    // Two passes are needed because a later line can push a tick further right than an earlier
    // line put it. If the syllable over ticks 0 to 480 is 30 wide in one line and 80 in another,
    // tick 480 lands at 80 and both lines go on from there.
    std::map<int, int> ticks;  // tick -> x
    for (tagKaraokeLine& line : m_lines)
        for (const tagKaraokeSyllable& s : line.syllables) {
            int x = s.xStart;
            PlaceTick(ticks, s.start, x);
            // The end is placed from x as PlaceTick left it, so a start moved right takes its end
            // along.
            if (s.length > 0) {
                int x2 = x + s.xEnd - s.xStart;
                PlaceTick(ticks, s.start + s.length, x2);
            }
        }
    for (tagKaraokeLine& line : m_lines)
        for (tagKaraokeSyllable& s : line.syllables) {
            const int start = std::max(s.xStart, ticks[s.start]);
            const int shift = start - s.xStart;
            s.xStart = start;
            if (s.length <= 0)
                s.xEnd += shift;
            else
                s.xEnd = std::max(s.xEnd + shift, FloorX(ticks, s.start + s.length));
        }
}

int CMidiKaraokeView::PositionAt(tagKaraokeLine& line, int t, bool update)
{
    const int n = static_cast<int>(line.syllables.size());
    if (n == 0)
        return 0;
    const auto& s = line.syllables;
    // The last call may have left -1 or n here. The loops search both ways from this index, so
    // steady playback takes few steps and a jump back also works.
    line.current = std::clamp(line.current, 0, n - 1);
    int d = line.current;
    while (d >= 0 && s[static_cast<size_t>(d)].start > t) --d;
    while (d >= 0 && d + 1 < n && s[static_cast<size_t>(d + 1)].start <= t) ++d;
    if (d < 0) {
        if (update)
            line.current = -1;
        // Before the first syllable the position runs one pixel per tick: with a first start at x
        // 0 and tick 480, tick 470 gives -10.
        return s[0].xStart + (t - s[0].start);
    }
    const tagKaraokeSyllable& last = s[static_cast<size_t>(n - 1)];
    // n means everything is sung, and DrawLine then highlights nothing. The position runs on past
    // the end at the last syllable's speed.
    if (d == n - 1 && last.length > 0 && t >= last.start + last.length)
        d = n;
    const tagKaraokeSyllable& from = s[static_cast<size_t>(std::min(d, n - 1))];
    const long long x0 = from.xStart;
    const long long t0 = from.start;
    long long t1 = 0;
    long long x1 = 0;
    if (d + 1 < n) {
        t1 = s[static_cast<size_t>(d + 1)].start;
        x1 = s[static_cast<size_t>(d + 1)].xStart;
    } else {
        t1 = static_cast<long long>(last.start) + last.length;
        x1 = last.xEnd;
    }
    if (update)
        line.current = d;
    // Two syllables on one tick, or a last one without length, would divide by zero below.
    if (t1 == t0)
        return static_cast<int>(x0);
    // From x 100 at tick 480 to x 160 at tick 960, tick 600 gives 100 + 60 * 120 / 480 = 115. The
    // long long operands keep the product from overflowing an int.
    return static_cast<int>(x0 + (x1 - x0) * (t - t0) / (t1 - t0));
}

// ---- drawing ----

void CMidiKaraokeView::DrawLine(CDC& dc, tagKaraokeLine& line, int offset, int top, int width)
{
    const int n = static_cast<int>(line.syllables.size());
    const int w10 = std::max(width / 10, 1);
    constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    auto draw = [&](const tagKaraokeSyllable& s, COLORREF colour, CRect& r) {
        r = CRect(s.xStart - offset, top, s.xEnd - offset, top + line.height);
        const CString text = DisplayText(s, m_showDashes);
        if (text.IsEmpty())
            return;
        dc.SetTextColor(colour);
        dc.DrawText(text, &r, kFormat);
    };
    CRect r;
    const int c = line.current;
    if (c >= 0 && c < n)
        draw(line.syllables[static_cast<size_t>(c)], m_currentLyric, r);
    // The sung syllables fade into the background over the leftmost tenth of the view.
    for (int i = std::min(c, n) - 1; i >= 0; --i) {
        const tagKaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
        // Syllables stand from left to right, so the remaining ones are further out of view.
        if (s.xEnd - offset < 0)
            break;
        const int m = (s.xStart - offset + s.xEnd - offset) / 2;
        COLORREF colour = m_background;
        if (m > 0)
            colour = RGB(Fade(GetRValue(m_background), GetRValue(m_lyricText), m, w10), Fade(GetGValue(m_background), GetGValue(m_lyricText), m, w10),
                         Fade(GetBValue(m_background), GetBValue(m_lyricText), m, w10));
        draw(s, colour, r);
    }
    // With c = -1, before the first syllable, this starts at 0; with c = n nothing is left to
    // draw.
    for (int i = std::max(c + 1, 0); i < n; ++i) {
        const tagKaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
        if (s.xStart - offset > width)
            break;
        draw(s, m_lyricText, r);
    }
}

void CMidiKaraokeView::DrawKaraoke(CDC* pDC, int t)
{
    const CRect client = GetViewClientRect();
    const int width = client.Width();
    const int height = client.Height();
    if (!pDC || width <= 0 || height <= 0)
        return;
    if (!m_offDC.GetSafeHdc())
        m_offDC.CreateCompatibleDC(pDC);
    if (width != m_offWidth || height != m_offHeight || !m_offBitmap.GetSafeHandle()) {
        if (m_offOldBitmap)
            m_offDC.SelectObject(m_offOldBitmap);
        m_offBitmap.DeleteObject();
        m_offBitmap.CreateCompatibleBitmap(pDC, width, height);
        m_offOldBitmap = m_offDC.SelectObject(&m_offBitmap);
        m_offWidth = width;
        m_offHeight = height;
    }
    CDC& dc = m_offDC;
    dc.FillSolidRect(0, 0, width, height, m_background);
    CFont* oldFont = dc.SelectObject(&m_font);
    const COLORREF oldBack = dc.SetBkColor(m_background);
    const COLORREF oldText = dc.GetTextColor();
    CMidi* song = GetMidi();
    int bottom = height;
    if (song) {
        const int w10 = width / 10;
        const int h3 = height / 3;
        int ballX = w10;
        std::vector<int> offsets(m_lines.size(), 0);
        if (m_ballScrolling) {
            long long sum = 0;
            int count = 0;
            for (tagKaraokeLine& line : m_lines)
                if (line.track && line.height >= 1) {
                    // Besides returning the position, the call sets line.current, which DrawLine
                    // needs for this tick.
                    sum += PositionAt(line, t, true);
                    ++count;
                }
            const int a = count ? static_cast<int>((sum - 1) / count) : -1;
            const int step = std::max(width - w10, 1);
            // The page offset is kept between frames, so the text stands still while the ball
            // moves. At width 800 with s = -80, an average of 640 puts the ball at 720, and 641
            // turns the page to s = 640 with the ball at 1. The forward loop runs last, so the
            // ball never ends right of width - w10.
            int& s = m_pageOffset;
            while (s > -w10 && a - s < w10) s = std::max(s - step, -w10);
            while (a - s > width - w10) s += step;
            ballX = a - s;
            std::fill(offsets.begin(), offsets.end(), s);
        } else {
            // Here the ball keeps its x at a tenth of the width, and each line moves under it by
            // its own offset.
            for (size_t i = 0; i < m_lines.size(); ++i) offsets[i] = PositionAt(m_lines[i], t, true) - w10;
        }
        // One hop per two beats: the ball rests on the bottom of the top third at every even beat.
        const int q = std::max(song->GetDivision() / EffectiveDivisor(), 1);
        const int h = h3 - KARAOKE_BALL_SIZE;
        // With q = 240, ticks 0 and 480 give 0, the resting point, and tick 240 gives 1, the top
        // of the view.
        const double hop = std::fabs(std::sin(static_cast<double>(t) * std::numbers::pi / (2.0 * q)));
        m_ballPoint = CPoint(ballX, h - static_cast<int>(hop * h));
        // The double modulo keeps the index at 0 or 1 for negative settings too: -1 gives 1.
        DrawTransparentBitmap(&dc, &m_balls[((m_ballPicture % 2) + 2) % 2], m_ballPoint.x, m_ballPoint.y, KARAOKE_BALL_SIZE, KARAOKE_BALL_SIZE,
                              KARAOKE_BALL_TRANSPARENT, 0, 0);
        int y = h3;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            tagKaraokeLine& line = m_lines[i];
            if (!line.track || line.height == 0)
                continue;
            DrawLine(dc, line, offsets[i], y, width);
            y += line.height;
        }
        // Rows below the last line are not copied; OnEraseBkgnd fills them with the same
        // background.
        bottom = y;
    }
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    dc.SelectObject(oldFont);
    pDC->BitBlt(0, 0, width, bottom, &dc, 0, 0, SRCCOPY);
}

void CMidiKaraokeView::OnDraw(CDC* pDC) { DrawKaraoke(pDC, m_lastPlayTime); }

BOOL CMidiKaraokeView::OnEraseBkgnd(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, m_background);
    return TRUE;
}

void CMidiKaraokeView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate)
        if (IMidiViewDocument* doc = GetMidiDocument())
            doc->OnMidiViewActivated();
    CMidiScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// ---- the Options menu ----

void CMidiKaraokeView::OnColorCommand(UINT id)
{
    // The colour properties must be numbered in the order of the commands. The chosen colour
    // reaches the view only when the update below reads the property back.
    const int property = PROP_KARAOKE_BACKGROUND + static_cast<int>(id - ID_KARAOKE_BACKGROUND_COLOR);
    CKRColorDlg dialog(AppGetDword(property), 0, this);
    if (dialog.DoModal() != IDOK)
        return;
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetDword(property, dialog.GetColor());
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiKaraokeView::OnTextSize(UINT id)
{
    const int size = static_cast<int>(ID_KARAOKE_SIZE_SMALLEST - id);
    // Saved before SetTextHeight, whose full update reads this setting again and would return to
    // the old size.
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetInt(PROP_KARAOKE_TEXT_SIZE, size);
    SetTextHeight(TextSizeHeight(size));
}

void CMidiKaraokeView::OnUpdateTextSize(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(TextSizeHeight(static_cast<int>(ID_KARAOKE_SIZE_SMALLEST - pCmdUI->m_nID)) == m_textHeight);
}

void CMidiKaraokeView::OnBallFrequency(UINT id)
{
    const int setting = static_cast<int>(id - ID_KARAOKE_BALL_QUARTER);
    m_beatDivisor = kDivisors[setting];
    // The setting is saved, not the divisor: 2 for sixteenths, which stands for divisor 4. The
    // update below then checks the divisor against the song's division.
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetInt(PROP_KARAOKE_BALL_FREQUENCY, setting);
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiKaraokeView::OnUpdateBallFrequency(CCmdUI* pCmdUI)
{
    // This compares the divisor in use, so after a fallback to 1 the quarter item is marked
    // whatever the setting says.
    pCmdUI->SetRadio(kDivisors[pCmdUI->m_nID - ID_KARAOKE_BALL_QUARTER] == m_beatDivisor);
}

void CMidiKaraokeView::OnScrollMode(UINT id)
{
    m_ballScrolling = id == ID_KARAOKE_SCROLL_BALL;
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetInt(PROP_KARAOKE_SCROLL_MODE, m_ballScrolling ? 1 : 0);
    // Building starts from empty lines, so leaving ball scrolling also drops the x values that
    // AlignLines stretched.
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiKaraokeView::OnUpdateScrollMode(CCmdUI* pCmdUI) { pCmdUI->SetRadio((pCmdUI->m_nID == ID_KARAOKE_SCROLL_BALL) == m_ballScrolling); }

void CMidiKaraokeView::OnShowDashes()
{
    m_showDashes = !m_showDashes;
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetBool(PROP_KARAOKE_DASHES, m_showDashes);
    // A dash widens its syllable, so the lines have to be measured again.
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiKaraokeView::OnUpdateShowDashes(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_showDashes ? 1 : 0); }
