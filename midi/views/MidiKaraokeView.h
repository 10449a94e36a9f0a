// The karaoke view: one strip of syllables per track that carries lyrics, laid out along its part's
// play order (each pass of a repeat showing its own verse), with the sung syllable in its own
// colour, the sung ones fading out at the left edge and a bouncing ball over the strips. The strips
// either scroll under a fixed ball or stand still page by page while the ball travels along them,
// aligned in time across tracks. The play-time hint drives it.
#pragma once

#include "midi/views/MidiViewMixins.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"

#include <vector>

class CPlayOrder;

// Commands of the karaoke frame's Options menu.
constexpr UINT ID_KARAOKE_SIZE_LARGEST = 57394;
constexpr UINT ID_KARAOKE_SIZE_SMALLEST = 57398;
constexpr UINT ID_KARAOKE_BALL_QUARTER = 57399;
constexpr UINT ID_KARAOKE_BALL_SIXTEENTH = 57401;
constexpr UINT ID_KARAOKE_SHOW_DASHES = 57402;
constexpr UINT ID_KARAOKE_SCROLL_LYRICS = 57403;
constexpr UINT ID_KARAOKE_SCROLL_BALL = 57404;
constexpr UINT ID_KARAOKE_BACKGROUND_COLOR = 57406;
constexpr UINT ID_KARAOKE_LYRIC_TEXT_COLOR = 57408;

// The ball pictures: 0 for a light background, 1 for a dark one; magenta is transparent.
constexpr UINT IDB_KARAOKE_BALL_LIGHT_RES = 366;
constexpr UINT IDB_KARAOKE_BALL_DARK_RES = 267;
constexpr int KARAOKE_BALL_SIZE = 32;
constexpr COLORREF KARAOKE_BALL_TRANSPARENT = RGB(255, 0, 255);

struct tagKaraokeSyllable {
    CString text;
    char separator = ' ';  // '-' the word goes on with a hyphen, '_' an extender, else it ends
    int start = 0;         // performance ticks
    int length = 0;
    int xStart = 0;  // pixels along the strip
    int xEnd = 0;
};

struct tagKaraokeLine {
    CMidiTrack* track = nullptr;  // null for a filler line
    std::vector<tagKaraokeSyllable> syllables;
    int height = 0;   // the tallest syllable; 0 without lyrics
    int current = 0;  // the syllable being sung (-1 before the first, the count past the last)
};

class CMidiKaraokeView : public CMidiScrView {
    DECLARE_DYNCREATE(CMidiKaraokeView)
public:
    CMidiKaraokeView();
    ~CMidiKaraokeView() override;

    // Code 0 reads the settings again and rebuilds the lines; code 2 (the play-time hint) draws the
    // view at once at a new non-negative tick; other codes change nothing.
    void OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint* object) override;
    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    // A new height (or a missing font) makes the font again and refreshes the view.
    void SetTextHeight(int height);
    // Every track of every part gets its line, rebuilt from an empty list.
    void BuildAllLines();
    // Ball scrolling: the strips are lined up so that equal ticks stand at equal x.
    void AlignLines();
    // The x of tick t on the line; with update the line's current syllable follows t.
    static int PositionAt(tagKaraokeLine& line, int t, bool update);
    // Draws the view at tick t through the off-screen picture onto the DC.
    void DrawKaraoke(CDC* pDC, int t);
    // The text a syllable shows: "_" shows nothing; with dashes the separator (but '_') follows.
    static CString DisplayText(const tagKaraokeSyllable& syllable, bool dashes);

    const std::vector<tagKaraokeLine>& GetLines() const { return m_lines; }
    int GetTextHeight() const { return m_textHeight; }
    int GetBeatDivisor() const { return m_beatDivisor; }
    bool IsBallScrolling() const { return m_ballScrolling; }
    bool ShowsDashes() const { return m_showDashes; }
    int GetLastPlayTime() const { return m_lastPlayTime; }
    int GetPageOffset() const { return m_pageOffset; }
    COLORREF GetBackgroundColor() const { return m_background; }
    // Where the ball was drawn last (its top-left corner); (-1, -1) before any drawing.
    CPoint GetBallPoint() const { return m_ballPoint; }
    // The heights of text sizes 0 to 4 (smallest to largest).
    static int TextSizeHeight(int size);

    void OnColorCommand(UINT id);
    void OnTextSize(UINT id);
    void OnUpdateTextSize(CCmdUI* pCmdUI);
    void OnBallFrequency(UINT id);
    void OnUpdateBallFrequency(CCmdUI* pCmdUI);
    void OnScrollMode(UINT id);
    void OnUpdateScrollMode(CCmdUI* pCmdUI);
    void OnShowDashes();
    void OnUpdateShowDashes(CCmdUI* pCmdUI);
    BOOL OnEraseBkgnd(CDC* pDC);

protected:
    void ReadSettings();
    void BuildPartLines(CMidiPart* part);
    tagKaraokeLine& GetLine(CMidiTrack* track);
    void BuildLine(tagKaraokeLine& line, const CPlayOrder* order, CMidiPart* part);
    // The beat divisor the ball uses: one that leaves less than a tick per beat counts as 1.
    int EffectiveDivisor() const;
    void DrawLine(CDC& dc, tagKaraokeLine& line, int offset, int top, int width);

    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_balls[2];
    int m_lastPlayTime = -1;
    std::vector<tagKaraokeLine> m_lines;
    int m_textHeight = 40;
    CFont m_font;
    CDC m_offDC;
    CBitmap m_offBitmap;
    CGdiObject* m_offOldBitmap = nullptr;
    int m_offWidth = 0;
    int m_offHeight = 0;
    bool m_ballScrolling = false;
    bool m_showDashes = false;
    int m_pageOffset = 0;
    COLORREF m_background = RGB(255, 255, 255);
    COLORREF m_lyricText = RGB(64, 0, 128);
    COLORREF m_currentLyric = RGB(255, 0, 128);
    int m_ballPicture = 0;
    int m_beatDivisor = 1;
    CPoint m_ballPoint{-1, -1};
};
