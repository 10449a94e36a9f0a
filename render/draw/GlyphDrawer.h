// CGlyphDrawer: the lowest layer of the score renderer. It keeps a cache of twenty fonts (font types
// 0-19) built for the current device context, staff space and zoom, and draws each musical symbol
// as characters of the music font "Velkan11" (through one fixed glyph table) and each word in a
// text font. Positions are device pixels. Without a device context nothing is drawn.
//
// Also here: DrawBezier (cubic curves of varying width for slurs, ties and brackets), the rounding
// it uses (RoundWithCarry), GetGlyphMetrics and GetStringExtent.
#pragma once

#include "platform/core/CString.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"

#include <array>

class IPropertiesOwner;

constexpr int GLYPH_FONT_COUNT = 20;
constexpr int GLYPH_TABLE_SIZE = 144;

// The character code of the music font for a glyph index; 0 for an index outside the table.
BYTE GlyphCode(int glyphIndex);

class CGlyphDrawer {
public:
    CGlyphDrawer();
    ~CGlyphDrawer();
    CGlyphDrawer(const CGlyphDrawer&) = delete;
    CGlyphDrawer& operator=(const CGlyphDrawer&) = delete;

    // Drops every cached font; they are built again on their next use. The device drawn on is
    // left with the stock font when it held one of them.
    void DeleteFonts();
    // Stops drawing on the device, leaving it with the stock font when it held one of the drawer's.
    void ReleaseDevice();
    // Forgets the device without touching it (it may be gone).
    void ForgetDevice();
    // Stores the scale and the device context; drops the fonts when any of them changed. Always
    // leaves the device context with a transparent background and baseline-left alignment.
    void SelectFontScale(CDC* dc, int staffSpace, int textStaffSpace, double zoom);
    // Builds the font of a type when needed and selects it into the device context.
    void GetFont(unsigned fontType);

    // The settings of the document whose text styles the text fonts follow; null: none.
    void SetDocumentSettings(IPropertiesOwner* settings) { m_document = settings; }
    IPropertiesOwner* GetDocumentSettings() const { return m_document; }

    CDC* GetDC() const { return m_dc; }
    int GetStaffSpace() const { return m_staffSpace; }
    int GetTextStaffSpace() const { return m_textStaffSpace; }
    int GetChordScale() const { return m_chordScale; }
    double GetZoom() const { return m_zoom; }
    bool IsFontCreated(int fontType) const;
    // The LOGFONT a font type is built from with the current scale and settings (after the
    // replacement of types that need a document).
    LOGFONT MakeLogFont(unsigned fontType) const;

    // Symbols (font 0 unless named).
    void DrawNoteHead(int x, int y, int shape, bool right, bool open, int headWidth);
    void DrawSmallNoteHead(int x, int y, bool right, int headWidth);
    void DrawLongNoteHead(int x, int y, int durationKind, bool right);
    void DrawStemTremolo(int x, int y, int strokes, bool down);
    void DrawFlag(int x, int y, int count, bool down);
    void DrawSmallFlag(int x, int y, int count, bool down);
    // How far the ink of an upward flag (of DrawFlag or DrawSmallFlag) reaches right of the x it
    // is drawn at, in pixels; 0 without a device context or when the font does not tell.
    int GetUpFlagReach(int count, bool small);
    void DrawDot(int x, int y);
    void DrawAccidental(int x, int y, int flags, bool right);
    void DrawSmallAccidental(int x, int y, int flags, bool right);
    void DrawRest(int x, int y, int durationKind);
    void DrawArticulation(int x, int y, int kind, bool above);
    void DrawTrillSign(int x, int y, int accidentalFlags);
    void DrawBreathMark(int x, int y);
    void DrawPedalMark(int x, int y, int kind);
    void DrawRehearsalMark(int x, int y, int kind, bool alternate);
    void DrawRepeatMeasureSign(int x, int y);
    void DrawMultiRestSign(int x, int y);
    void DrawBracketHook(bool top, int x, int y);
    void DrawCodaSign(int x, int y);
    void DrawSegnoSign(int x, int y);
    void DrawClef(int kind, bool small, int x, int y);
    void DrawTimeSignature(int x, int y, int numerator, int denominator);
    void DrawToCoda(int x, int y);
    void DrawTrillLine(int x, int y, int length);
    void DrawArpeggio(int x, int top, int bottom, bool arrow);
    void DrawTabNumber(int x, int y, int fret, int halo);
    void DrawHaloText(int x, int y, const CString& text, int halo);
    void DrawMetronomeMark(int x, int y, int durationKind, int dots, int bpm);
    void DrawChordName(int x, int y, const CString& name, bool alternate);

    // Words.
    void DrawDynamics(int x, int y, int kind);
    void DrawDynamicsText(int x, int y, const CString& text);
    void DrawHairpinWord(int x, int y, bool crescendo);
    void DrawTempoChangeWord(int x, int y, int kind);
    void DrawTempoWord(int x, int y, int kind);
    void DrawTempoText(int x, int y, const CString& text);
    void DrawExpressionText(int x, int y, const CString& text);
    void DrawOctaveText(int x, int y, bool above);
    void DrawTextTopCentered(int x, int y, unsigned fontType, const CString& text);
    void DrawTextCentered(int x, int y, unsigned fontType, const CString& text);
    void DrawTextLeft(int x, int y, unsigned fontType, const CString& text);
    void DrawTextRight(int x, int y, unsigned fontType, const CString& text);

    // The words of the kinds (empty for a kind outside the tables).
    static CString DynamicsWord(int kind);
    static CString TempoWord(int kind);
    static CString TempoChangeWord(int kind);

private:
    void TakeOwnFontOut();
    void DropFonts();

protected:
    // Draws one glyph of the table in the font selected; nothing for an index outside it.
    void Glyph(int x, int y, int glyphIndex);
    // Font 0 and the alignment of the "right variant": baseline-right with x moved by width.
    int RightVariant(int x, bool right, int width);

    std::array<CFont, GLYPH_FONT_COUNT> m_fonts;
    std::array<bool, GLYPH_FONT_COUNT> m_created{};
    std::array<int, GLYPH_FONT_COUNT> m_heights{};
    int m_staffSpace = -1;
    int m_textStaffSpace = -1;
    int m_chordScale = -1;
    double m_zoom = -1.0;
    CDC* m_dc = nullptr;
    IPropertiesOwner* m_document = nullptr;
};

// GetGlyphOutline metrics of one character in the font selected; false when they are not known.
bool GetGlyphMetrics(CDC* dc, char ch, GLYPHMETRICS* out);
// The extent of the text in the font selected.
CSize GetStringExtent(CDC* dc, const CString& text);
// trunc(x) or trunc(x) + 1, whichever is nearer to x plus the carry; the carry becomes result - x.
int RoundWithCarry(double x, double* carry);
// Steps of a DrawBezier walk for a stroke width of 2 or more.
int BezierStepCount(int width);
// A cubic Bezier curve P0-P3, thin (one PolyBezier) below width 2, else swelling toward the middle
// to the full width; outlined or filled.
void DrawBezier(CDC* dc, const POINT points[4], int width, bool filled);
