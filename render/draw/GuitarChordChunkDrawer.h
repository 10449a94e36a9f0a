// Draws a guitar chord record: the fretboard grid with its nut, a mark per string (dot, open
// circle or cross), barres as thickened arcs, the base-fret number and the chord name above the
// diagram or in its place. Every length is a fixed fraction of one reference length, so the same
// drawing serves the score and the dialogs' preview.
#pragma once

#include "library/data/GuitarChordRecord.h"
#include "platform/gdi/CDC.h"

#include <vector>

class CGlyphDrawer;

// Fills the chord-name font: face (at most 31 characters), weight 700 when bold, the italic flag
// and height -(14 for display mode 2, the name alone, else 10) x size percentage / 100.
void BuildChordNameFont(LOGFONT& font, const char* face, bool bold, bool italic, int sizePercent, int displayMode);

// Selects a font with transparent background, a text colour and an alignment, and restores the
// previous font, background mode, text colour and alignment when it goes.
class CChordFontSelection {
public:
    CChordFontSelection(CDC* dc, const LOGFONT& font, COLORREF color, UINT align);
    ~CChordFontSelection();
    CChordFontSelection(const CChordFontSelection&) = delete;
    CChordFontSelection& operator=(const CChordFontSelection&) = delete;
    bool IsSelected() const { return m_oldFont != nullptr; }

private:
    CDC* m_dc;
    CFont m_font;
    CFont* m_oldFont = nullptr;
    int m_oldBkMode = 0;
    COLORREF m_oldColor = 0;
    UINT m_oldAlign = 0;
};

// The lengths of one drawing, in the device context's units.
struct tagChordLengths {
    double reference = 0;   // R
    int stringSpacing = 0;  // S = 0.18 R, truncated
    int fretSpacing = 0;    // F = 0.2 R, truncated
    int markRadius = 0;     // D = 0.05 R, rounded up
    int lineWidth = 0;      // W = 0.005 R, rounded up
    int nut = 0;            // N = 0.03 R, rounded up
    int markHeight = 0;     // M = 0.12 R, rounded up
    int offset = 0;         // E = 0.01 R, rounded up
};

class CGuitarChordChunkDrawer {
public:
    enum Unit { UNIT_POINTS = 0, UNIT_CENTIMETRES = 1 };
    enum Mode { MODE_BOTH = 0, MODE_DIAGRAM = 1, MODE_NAME = 2 };
    static constexpr DWORD kNameColorGiven = 0x08;
    static constexpr DWORD kNameBlack = 0x80;
    static constexpr double kPointsPerCentimetre = 28.346456692913385;

    // The drawer keeps its own copy of the record: a score's record is never changed by drawing.
    CGuitarChordChunkDrawer(const CGuitarChunkData& chord, const CString& name, const LOGFONT& nameFont, COLORREF nameColor,
                            int unit = UNIT_POINTS);
    virtual ~CGuitarChordChunkDrawer() = default;

    tagChordLengths GetLengths(int percent, double size) const;

    // (x, y): the grid's horizontal middle and the bottom fret line. text: a drawing context whose
    // chord-name output draws the name, or null for the drawer's own font. The arrays, when given,
    // receive each string's x and each fret line's y (index 0 the top line).
    void Draw(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size, std::vector<int>* stringXs,
              std::vector<int>* fretYs, COLORREF gridColor, COLORREF markColor, DWORD flags, int mode);
    // (x, y): the grid's centre.
    void DrawCentered(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size, std::vector<int>* stringXs,
                      std::vector<int>* fretYs, COLORREF gridColor, COLORREF markColor, DWORD flags);
    // The left string at x, the grid's vertical middle at y.
    void DrawFromLeft(CDC* dc, CGlyphDrawer* text, int x, int y, int percent, double size, std::vector<int>* stringXs,
                      std::vector<int>* fretYs, COLORREF gridColor, COLORREF markColor, DWORD flags);

    const CGuitarChunkData& GetChord() const { return m_chord; }

private:
    void DrawGrid();
    void DrawBar(int x1, int x2, int y, int thickness);
    void DrawMute(int string);
    void DrawOpen(int string);
    void DrawDot(int string, int fret);
    void DrawBarre(int from, int to, int space);
    void DrawBaseFret();
    void DrawName(int mode);
    int StringX(int string) const { return m_left + string * m_len.stringSpacing; }

    CGuitarChunkData m_chord;
    CString m_name;
    LOGFONT m_font;
    COLORREF m_fontColor;
    int m_unit;

    // One drawing.
    CDC* m_dc = nullptr;
    CGlyphDrawer* m_text = nullptr;
    tagChordLengths m_len;
    COLORREF m_gridColor = 0;
    COLORREF m_markColor = 0;
    COLORREF m_nameColor = 0;
    int m_strings = 6;
    int m_lines = 5;
    int m_left = 0;
    int m_top = 0;
};
