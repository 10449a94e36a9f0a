/*
 * Draws the symbols and words of a score as text: music glyphs from one special font, numbers,
 * names and directions from text fonts. SelectFontScale comes first; it stores the device and the
 * sizes and drops fonts made for others. A draw method then calls GetFont, which builds a font on
 * first use from MakeLogFont and kFontTable and leaves it selected, and places characters from
 * kGlyphTable by fractions of the staff space. Font and text alignment stay on the device between
 * calls, so each method starts from what the last one left. Without a device the draw methods do
 * nothing.
 */
#include "render/draw/GlyphDrawer.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Character codes of the music font, by glyph index.
constexpr BYTE kGlyphTable[GLYPH_TABLE_SIZE] = {
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x45, 0x44, 0x4F, 0x4D, 0x46, 0x47,
    0x48, 0x49, 0x4A, 0x54, 0x55, 0x56, 0x57, 0x58, 0x6F, 0x70, 0x71, 0x6C, 0x6D, 0x6E, 0x43, 0x72,
    0xA0, 0x73, 0xA1, 0x74, 0xA2, 0x75, 0xA3, 0x76, 0xA4, 0x6A, 0x6B, 0x62, 0x61, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x42, 0x50, 0x51, 0x52, 0x53, 0x77, 0x78, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0x7E, 0x7C, 0x7A, 0x9B, 0x9C, 0x9D, 0x9E, 0x8F, 0x90, 0x91, 0x92, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x5B, 0x3A, 0x3B, 0x7B, 0x24, 0x25, 0x5E, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x4B, 0x59, 0x7D, 0x8B, 0xB3, 0x79, 0xB1, 0xB2, 0x21, 0xB4, 0xB5, 0xB6, 0xB7,
    0x60, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
};

constexpr const char* kMusicFace = "Velkan11";
constexpr const char* kTimesFace = "Times New Roman";
constexpr const char* kArialFace = "Arial";
constexpr int kBold = 700;

// Glyph indices of the symbols drawn by name.
constexpr int kGlyphOpenHead = 12;
constexpr int kGlyphBlackHead = 13;
constexpr int kGlyphDot = 52;
constexpr int kGlyphSharp = 31;
constexpr int kGlyphFlat = 35;
constexpr int kGlyphCommonTime = 41;
constexpr int kGlyphCutTime = 42;
constexpr int kGlyphTrill = 94;
constexpr int kGlyphArpeggio = 128;
constexpr int kGlyphCoda = 117;
constexpr int kGlyphSegno = 67;
constexpr int kGlyphPercussionClef = 119;
// The small clefs are drawn at this share of the full size (the percussion clef, which has no small
// glyph of its own, through a scaled font).
constexpr int kSmallClefNumerator = 4;
constexpr int kSmallClefDenominator = 5;

// Where a font type's size and style come from.
enum class FontSource { Fixed, Style, Face };
// Chooses the base that a row's mul and div are applied to: m_staffSpace, m_textStaffSpace or
// m_chordScale.
enum class Scale { Staff, Text, Chord };

// One font type. Its height is base * mul / div, then a percentage if a size setting applies: a
// staff space of 10 with 240 / 75 gives 32, and a setting of 50 percent makes that 16.
struct FontRow {
    const char* face;  // fixed face, or null when a setting names it
    FontSource source;
    // For a style the five settings follow one another: face, bold, italic, underline, size in
    // percent.
    int settingsBase;  // style: first of the five settings; face: face setting
    int sizeSetting;   // percent setting, 0 for none
    Scale scale;
    int mul;
    int div;
    int weight;        // fixed rows
    bool italic;       // fixed rows
    bool recordSigned; // the recorded height is lfHeight itself (else its absolute value)
};

// The row number is the font type, and the code below uses these numbers directly (2 as the
// fallback, 13 and 14 for tablature, 15 for octave signs, 16 to 19 for chords), so rows can't be
// moved or inserted without changing those places too.
constexpr FontRow kFontTable[GLYPH_FONT_COUNT] = {
    {kMusicFace, FontSource::Fixed, 0, 0, Scale::Staff, 480, 75, 0, false, true},
    {kMusicFace, FontSource::Fixed, 0, PROP_TEXT_STYLE_FIRST + 22, Scale::Staff, 576, 75, 0, false, true},
    {kTimesFace, FontSource::Fixed, 0, 0, Scale::Staff, 160, 75, kBold, true, false},
    {kTimesFace, FontSource::Fixed, 0, 0, Scale::Staff, 240, 75, kBold, true, false},
    {nullptr, FontSource::Style, PROP_MEASURE_NUMBER_FONT, 0, Scale::Text, 120, 75, 0, false, false},
    {kArialFace, FontSource::Fixed, 0, 0, Scale::Staff, 168, 75, kBold, false, false},
    {nullptr, FontSource::Style, 8280, 0, Scale::Text, 216, 75, 0, false, false},
    {nullptr, FontSource::Style, 8256, 0, Scale::Staff, 308, 75, 0, false, false},
    {nullptr, FontSource::Style, 8262, 0, Scale::Staff, 160, 75, 0, false, false},
    {nullptr, FontSource::Style, 8268, 0, Scale::Text, 200, 75, 0, false, false},
    {nullptr, FontSource::Style, 8274, 0, Scale::Staff, 208, 75, 0, false, false},
    {nullptr, FontSource::Style, 8286, 0, Scale::Text, 192, 75, 0, false, false},
    {kArialFace, FontSource::Fixed, 0, 0, Scale::Staff, 160, 75, 0, false, false},
    {kArialFace, FontSource::Fixed, 0, 0, Scale::Staff, 100, 75, kBold, false, false},
    {kArialFace, FontSource::Fixed, 0, 0, Scale::Staff, 100, 75, 0, false, false},
    {nullptr, FontSource::Face, PROP_OCTAVA_FONT, PROP_OCTAVA_SIZE, Scale::Staff, 240, 75, kBold, true, false},
    {nullptr, FontSource::Face, PROP_CHORD_FONT, PROP_CHORD_SIZE, Scale::Chord, 200, 75, 0, false, false},
    {kMusicFace, FontSource::Face, PROP_CHORD_FONT, PROP_CHORD_SIZE, Scale::Chord, 408, 75, 0, false, true},
    {nullptr, FontSource::Face, PROP_CHORD_FONT, PROP_CHORD_SIZE, Scale::Chord, 300, 150, 0, false, false},
    {kMusicFace, FontSource::Face, PROP_CHORD_FONT, PROP_CHORD_SIZE, Scale::Chord, 306, 75, 0, false, true},
};

// Types whose parameters come from the document; without one they become type 2.
bool NeedsDocument(unsigned type)
{
    return type < GLYPH_FONT_COUNT && kFontTable[type].source != FontSource::Fixed;
}
// Types 1 and 12 have a fixed face but are replaced by type 2 as well when there is no document.
bool IsDocumentType(unsigned type) { return NeedsDocument(type) || type == 1 || type == 12; }

// The lower bound is INT_MIN + 1 because GetFont takes std::abs of a height, and INT_MIN has no
// positive counterpart.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN + 1, INT_MAX)); }

// pct × (base × mul / div) / 100 in integers, kept inside the int range (a text staff space of
// 0x7FFFFFFF means "no staves" and must not overflow).
int ScaledHeight(int pct, int base, int mul, int div)
{
    // Both divisions cut off the fraction, one after the other: base 10 with 160 / 75 gives 21,
    // and 50 percent of that gives 10.
    const int inner = ClampToInt(static_cast<int64_t>(base) * mul / div);
    return ClampToInt(static_cast<int64_t>(pct) * inner / 100);
}

void SetFace(LOGFONT& lf, const char* face)
{
    // strncpy writes no terminator when the name fills its limit; the cleared last byte supplies
    // it, so a long name is cut rather than left open.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
}

CString OneChar(BYTE code) { return CString(static_cast<char>(code)); }

// Turns accidental flags into the column shared by the kIndex tables of DrawAccidental and
// DrawSmallAccidental; the three tables must keep the same order. The match is exact, and an
// unlisted combination gives -1. Columns 5 to 9 repeat columns 0 to 4 with bit 0x04 added.
int AccidentalColumn(int flags)
{
    static constexpr int kFlags[10] = {0x80, 0x08, 0x20, 0xC0, 0x30, 0x84, 0x0C, 0x24, 0xC4, 0x34};
    for (int i = 0; i < 10; ++i)
        if (kFlags[i] == flags) return i;
    return -1;
}

}  // namespace

// An index outside the table gives 0 instead of reading past its end.
BYTE GlyphCode(int glyphIndex)
{
    return glyphIndex >= 0 && glyphIndex < GLYPH_TABLE_SIZE ? kGlyphTable[glyphIndex] : 0;
}

// ---- construction and fonts

CGlyphDrawer::CGlyphDrawer() = default;

// The device may be gone before the drawer: it is not touched here.
CGlyphDrawer::~CGlyphDrawer() { DropFonts(); }

// The fonts leave the device before they are deleted, so the device must still exist here; if it
// is already gone, ForgetDevice has to come first.
void CGlyphDrawer::DeleteFonts()
{
    TakeOwnFontOut();
    DropFonts();
}

// Lets go of a device that is still alive. The fonts themselves are kept, but the next
// SelectFontScale with a device sees a different one and rebuilds them.
void CGlyphDrawer::ReleaseDevice()
{
    TakeOwnFontOut();
    m_dc = nullptr;
}

// For a device that no longer exists: unlike ReleaseDevice, it makes no call on it.
void CGlyphDrawer::ForgetDevice() { m_dc = nullptr; }

// A font dropped while still selected would stay in the device: whoever saved it as the font to
// give back could not select it again and would leave its own, shorter-lived font there. The stock
// font takes its place.
void CGlyphDrawer::TakeOwnFontOut()
{
    if (!m_dc) return;
    // MFC returns the same CFont object for a handle that one of its objects owns, so comparing
    // addresses is enough to recognise our own fonts.
    const CFont* current = m_dc->GetCurrentFont();
    for (const CFont& own : m_fonts)
        if (current == &own) {
            m_dc->SelectStockObject(SYSTEM_FONT);
            return;
        }
}

void CGlyphDrawer::DropFonts()
{
    for (int i = 0; i < GLYPH_FONT_COUNT; ++i) {
        m_fonts[i].DeleteObject();
        // Clearing the flag makes GetFont build the font anew at its next use.
        m_created[i] = false;
    }
}

// Any change of device or size drops all fonts, since their heights depend on these values.
// Document settings are not compared: a font already made keeps its look until DeleteFonts or a
// change here.
void CGlyphDrawer::SelectFontScale(CDC* dc, int staffSpace, int textStaffSpace, double zoom)
{
    if (staffSpace != m_staffSpace || dc != m_dc || zoom != m_zoom || textStaffSpace != m_textStaffSpace) {
        // Must run before m_dc is replaced, as the old device is the one that may still hold one
        // of our fonts.
        DeleteFonts();
        m_staffSpace = staffSpace;
        m_textStaffSpace = textStaffSpace;
        // A zoom of 1.5 gives a chord scale of 10. A zoom that isn't finite gives 0, and the clamp
        // keeps the cast to int defined.
        const double z = std::isfinite(zoom) ? zoom * 20.0 / 3.0 : 0.0;
        m_chordScale = static_cast<int>(std::clamp(z, -2147483647.0, 2147483647.0));
        m_zoom = zoom;
        m_dc = dc;
    }
    if (m_dc) {
        m_dc->SetBkMode(TRANSPARENT);
        // Set on each call, even when the fonts are kept, because the draw methods change the
        // alignment and don't put it back.
        m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    }
}

bool CGlyphDrawer::IsFontCreated(int fontType) const
{
    return fontType >= 0 && fontType < GLYPH_FONT_COUNT && m_created[fontType];
}

// Describes a font type without creating it. DrawClef also uses it directly, to derive a smaller
// music font.
LOGFONT CGlyphDrawer::MakeLogFont(unsigned fontType) const
{
    if (fontType >= GLYPH_FONT_COUNT) fontType = 0;
    // The same substitutions as in GetFont, so a font always lands in the slot it was described
    // for. After this line a row that reads its face or style from settings has a document, which
    // the unguarded reads below rely on.
    if (!m_document && IsDocumentType(fontType)) fontType = 2;
    const FontRow& row = kFontTable[fontType];
    LOGFONT lf = LOGFONT();
    lf.lfCharSet = DEFAULT_CHARSET;
    const int base = row.scale == Scale::Staff ? m_staffSpace : row.scale == Scale::Text ? m_textStaffSpace : m_chordScale;

    // Size first, then italic, bold and underline, then the face.
    int pct = 100;
    int sizeSetting = row.sizeSetting;
    // The size is the fifth setting of a style, so a style row leaves its own sizeSetting at 0.
    if (row.source == FontSource::Style) sizeSetting = row.settingsBase + 4;
    if (sizeSetting != 0) {
        pct = m_document ? m_document->GetInt(sizeSetting) : -1;
        if (pct <= 0) pct = 100;  // a missing size setting reads as -1
        lf.lfHeight = ScaledHeight(pct, base, row.mul, row.div);
    } else {
        lf.lfHeight = ClampToInt(static_cast<int64_t>(base) * row.mul / row.div);
    }

    if (row.source == FontSource::Style) {
        lf.lfItalic = m_document->GetBool(row.settingsBase + 2) ? 1 : 0;
        lf.lfWeight = m_document->GetBool(row.settingsBase + 1) ? kBold : 0;
        lf.lfUnderline = m_document->GetBool(row.settingsBase + 3) ? 1 : 0;
        SetFace(lf, m_document->GetString(row.settingsBase).GetString());
    } else if (row.source == FontSource::Face && fontType != 15) {
        // Chord types 16 to 19 share the chord's bold and italic settings. Types 17 and 19 name
        // the music face in their row and keep it; the other two take the face from the settings.
        lf.lfItalic = m_document->GetBool(PROP_CHORD_ITALIC) ? 1 : 0;
        lf.lfWeight = m_document->GetBool(PROP_CHORD_BOLD) ? kBold : 0;
        SetFace(lf, row.face ? row.face : m_document->GetString(row.settingsBase).GetString());
    } else {
        // Fixed rows and type 15, which takes its face from a setting but its weight and slant
        // from the row.
        lf.lfItalic = row.italic ? 1 : 0;
        lf.lfWeight = row.weight;
        SetFace(lf, row.face ? row.face : m_document->GetString(row.settingsBase).GetString());
    }
    return lf;
}

// Makes a font at its first use, then selects it and leaves it selected. Text metrics depend on
// the selected font, so any measuring must come after the call for that font.
void CGlyphDrawer::GetFont(unsigned fontType)
{
    if (!m_dc) return;
    if (fontType >= GLYPH_FONT_COUNT) fontType = 0;
    if (!m_document && IsDocumentType(fontType)) fontType = 2;
    if (!m_created[fontType]) {
        const LOGFONT lf = MakeLogFont(fontType);
        m_fonts[fontType].DeleteObject();
        m_fonts[fontType].CreateFontIndirect(&lf);
        // The text methods for tablature use this height to centre a line on y, so it is valid
        // only after GetFont has run for that type.
        m_heights[fontType] = kFontTable[fontType].recordSigned ? lf.lfHeight : std::abs(lf.lfHeight);
        m_created[fontType] = true;
    }
    m_dc->SelectObject(&m_fonts[fontType]);
}

// ---- glyphs

void CGlyphDrawer::Glyph(int x, int y, int glyphIndex)
{
    // Indices are often computed from a kind or count, so one outside the table draws nothing. The
    // caller must already have checked the device and chosen font and alignment.
    if (glyphIndex < 0 || glyphIndex >= GLYPH_TABLE_SIZE) return;
    m_dc->TextOut(x, y, OneChar(kGlyphTable[glyphIndex]));
}

// Prepares font 0 for a note head and returns the x to draw at. For the right variant the text is
// right-aligned and x moves by width, so the glyph ends at x + width whatever its own width is.
// The device must not be null.
int CGlyphDrawer::RightVariant(int x, bool right, int width)
{
    GetFont(0);
    if (right) {
        m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
        return x + width;
    }
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    return x;
}

void CGlyphDrawer::DrawNoteHead(int x, int y, int shape, bool right, bool open, int headWidth)
{
    if (!m_dc) return;
    const int px = RightVariant(x, right, headWidth);
    // Shapes 1 to 5 are glyphs 139 to 143, the last in the table, and take precedence over open;
    // any other shape gives the plain open or black head.
    const int glyph = shape >= 1 && shape <= 5 ? 138 + shape : open ? kGlyphOpenHead : kGlyphBlackHead;
    // Moves the baseline down by half a staff space, rounded up, and one pixel: a staff space of
    // 10 gives 6.
    Glyph(px, y + (m_staffSpace + 1) / 2 + 1, glyph);
}

void CGlyphDrawer::DrawSmallNoteHead(int x, int y, bool right, int headWidth)
{
    if (!m_dc) return;
    const int px = RightVariant(x, right, headWidth);
    Glyph(px, y + m_staffSpace / 4, 88);
}

void CGlyphDrawer::DrawLongNoteHead(int x, int y, int durationKind, bool right)
{
    if (!m_dc) return;
    // Heads are glyphs 10-13; kind 0 would reach the digit nine.
    if (durationKind < 1 || durationKind > 4) return;
    GetFont(0);
    const int s = m_staffSpace;
    // Widens the head's place by a quarter staff space on the chosen side: left-aligned text
    // starts that far before x, right-aligned text ends that far after it.
    int px = x - s / 4;
    if (right) {
        m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
        px = x + s / 4;
    } else {
        m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    }
    int py = y + (s + 1) / 2 + 1;
    // Kind 1 sits lower than the others: with a staff space of 10 it is at y + 9 instead of y + 6.
    if (durationKind == 1) py += (s + 2) / 4;
    Glyph(px, py, 9 + durationKind);
}

// The glyph is 73 + strokes, and strokes isn't checked: it has to be at least 1, since 73 is one
// of the trill signs.
void CGlyphDrawer::DrawStemTremolo(int x, int y, int strokes, bool down)
{
    if (!m_dc) return;
    GetFont(0);
    const int s = m_staffSpace;
    if (down) {
        m_dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
        Glyph(x, y + s / 2 + 2 * s, 73 + strokes);
    } else {
        m_dc->SetTextAlign(TA_TOP | TA_CENTER);
        // More strokes bring the top of the glyph closer to y: with a staff space of 10, one
        // stroke starts at y - 30 and three at y - 20.
        Glyph(x, y - (s / 2) * (5 - strokes) - s, 73 + strokes);
    }
}

void CGlyphDrawer::DrawFlag(int x, int y, int count, bool down)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(down ? (TA_BOTTOM | TA_LEFT) : (TA_BASELINE | TA_LEFT));
    // Counts 1 to 5 give glyphs 14 to 18 for up flags and 19 to 23 for down flags; a count of 0 or
    // of 6 would reach another symbol.
    Glyph(x, y + 3 * m_staffSpace, down ? 18 + count : 13 + count);
}

void CGlyphDrawer::DrawSmallFlag(int x, int y, int count, bool down)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    // The small glyphs stop at three flags, so every count other than 1 and 2 uses the last pair.
    const int glyph = count == 1 ? (down ? 90 : 89) : count == 2 ? (down ? 125 : 124) : (down ? 127 : 126);
    Glyph(x, y, glyph);
}

// How far the ink of an up flag extends to the right of the x it is drawn at: an origin of 1 and
// an ink width of 8 give 9. The glyph choice must stay in step with DrawFlag and DrawSmallFlag.
// The result is 0 when there is no device, flag or metrics, and font 0 is left selected.
int CGlyphDrawer::GetUpFlagReach(int count, bool small)
{
    if (!m_dc || count < 1) return 0;
    GetFont(0);
    const int glyph = small ? (count == 1 ? 89 : count == 2 ? 124 : 126) : 13 + count;
    if (glyph >= GLYPH_TABLE_SIZE) return 0;
    GLYPHMETRICS gm;
    if (!GetGlyphMetrics(m_dc, static_cast<char>(kGlyphTable[glyph]), &gm)) return 0;
    return std::max(0, static_cast<int>(gm.gmptGlyphOrigin.x) + static_cast<int>(gm.gmBlackBoxX));
}

void CGlyphDrawer::DrawDot(int x, int y)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    Glyph(x, y + m_staffSpace / 3, kGlyphDot);
}

void CGlyphDrawer::DrawAccidental(int x, int y, int flags, bool right)
{
    static constexpr int kIndex[10] = {31, 39, 35, 33, 37, 32, 40, 36, 34, 38};
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(right ? (TA_BASELINE | TA_RIGHT) : (TA_BASELINE | TA_CENTER));
    // Flags 0x24, for example, are column 7: glyph 36 here and 102 in DrawSmallAccidental. Unknown
    // flags draw nothing, though font and alignment have been set by then.
    const int column = AccidentalColumn(flags);
    if (column >= 0) Glyph(x, y, kIndex[column]);
}

void CGlyphDrawer::DrawSmallAccidental(int x, int y, int flags, bool right)
{
    static constexpr int kIndex[10] = {95, 99, 97, 96, 98, 100, 104, 102, 101, 103};
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(right ? (TA_BASELINE | TA_RIGHT) : (TA_BASELINE | TA_CENTER));
    const int column = AccidentalColumn(flags);
    if (column >= 0) Glyph(x, y, kIndex[column]);
}

void CGlyphDrawer::DrawRest(int x, int y, int durationKind)
{
    if (!m_dc) return;
    // Rests are glyphs 43-51; kind 0 would reach cut time.
    if (durationKind < 1 || durationKind > 9) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    const int s = m_staffSpace;
    int py = y;
    // The glyphs have different baselines, so each kind gets its own shift in staff spaces. With a
    // staff space of 10, kind 2 goes up 10, kind 4 down 15 and kind 9 down 20; kinds 1 and 3 stay
    // at y.
    switch (durationKind) {
    case 2: py = y - s; break;
    case 4: case 6: case 7: case 8: py = y + s + s / 2; break;
    case 5: py = y + s; break;
    case 9: py = y + 2 * s; break;
    default: break;
    }
    Glyph(x, py, 42 + durationKind);
}

void CGlyphDrawer::DrawArticulation(int x, int y, int kind, bool above)
{
    // The -1 entries are kinds 3 and 9, whose glyph depends on the side of the note; both are
    // filled in below before drawing.
    static constexpr int kGlyph[10] = {52, 53, 56, -1, 58, 57, 121, 122, 120, -1};
    if (!m_dc) return;
    if (kind < 0 || kind > 9) return;  // unknown kinds draw nothing
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    int glyph = kGlyph[kind];
    if (kind == 3) glyph = above ? 54 : 55;
    if (kind == 9) glyph = above ? 68 : 69;
    Glyph(x, y, glyph);
}

void CGlyphDrawer::DrawTrillSign(int x, int y, int accidentalFlags)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    // Just these three exact values add an accidental; anything else, combinations included, gives
    // the plain sign.
    const int glyph = accidentalFlags == 0x08 ? 73 : accidentalFlags == 0x20 ? 72 : accidentalFlags == 0x80 ? 71 : 70;
    Glyph(x, y + m_staffSpace / 2, glyph);
}

void CGlyphDrawer::DrawBreathMark(int x, int y)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    Glyph(x, y, 123);
}

void CGlyphDrawer::DrawPedalMark(int x, int y, int kind)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    // The kinds count downwards from glyph 116: kind 0 is 116, kind 1 is 115.
    Glyph(x, y + m_staffSpace, 116 - kind);
}

void CGlyphDrawer::DrawRehearsalMark(int x, int y, int kind, bool alternate)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    // Both runs have room for kinds 0 to 9, up to glyphs 114 and 138. Kind 10 would reach a pedal
    // mark in the first and a shaped note head in the second.
    Glyph(x, y + m_staffSpace, alternate ? 129 + kind : 105 + kind);
}

void CGlyphDrawer::DrawRepeatMeasureSign(int x, int y)
{
    if (!m_dc) return;
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    GetFont(0);
    Glyph(x, y, 118);
}

void CGlyphDrawer::DrawMultiRestSign(int x, int y)
{
    if (!m_dc) return;
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    GetFont(0);
    Glyph(x, y + m_staffSpace / 4 + m_staffSpace / 2, 91);
}

void CGlyphDrawer::DrawBracketHook(bool top, int x, int y)
{
    if (!m_dc) return;
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    GetFont(0);
    Glyph(x, y, top ? 92 : 93);
}

void CGlyphDrawer::DrawCodaSign(int x, int y)
{
    if (!m_dc) return;
    // Font 1 is the music face with its own size setting, so this sign and the segno can be
    // resized without changing the notes.
    GetFont(1);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    Glyph(x, y, kGlyphCoda);
}

void CGlyphDrawer::DrawSegnoSign(int x, int y)
{
    if (!m_dc) return;
    GetFont(1);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    Glyph(x, y, kGlyphSegno);
}

void CGlyphDrawer::DrawClef(int kind, bool small, int x, int y)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    const int s = m_staffSpace;
    // Kinds not listed draw nothing.
    switch (kind) {
    case 1: Glyph(x, y, small ? 27 : 24); break;
    case 2: Glyph(x, y, small ? 28 : 25); break;
    case 4: Glyph(x, y, small ? 29 : 26); break;
    case 10:
        if (!small) {
            Glyph(x + s, y, kGlyphPercussionClef);
        } else {
            // The font has no small percussion clef: the full one in a smaller music font.
            LOGFONT lf = MakeLogFont(0);
            // Four fifths of the full height, cut to an integer: 64 becomes 51.
            lf.lfHeight = lf.lfHeight * kSmallClefNumerator / kSmallClefDenominator;
            CFont smallFont;
            smallFont.CreateFontIndirect(&lf);
            m_dc->SelectObject(&smallFont);
            Glyph(x + s, y, kGlyphPercussionClef);
            // smallFont is destroyed at the end of this block and must be out of the device by
            // then. Slot 0 holds a valid font because of the GetFont(0) above.
            m_dc->SelectObject(&m_fonts[0]);
        }
        break;
    case 11:
        // Spelled with three letters of a text font, one and a half staff spaces apart: with a
        // staff space of 10 the baselines are y, y + 15 and y + 30. The small flag makes no
        // difference here.
        GetFont(2);
        m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
        m_dc->TextOut(x + s, y, CString("T"));
        m_dc->TextOut(x + s, y + 2 * s - s / 2, CString("A"));
        m_dc->TextOut(x + s, y + 3 * s, CString("B"));
        break;
    default: break;
    }
}

void CGlyphDrawer::DrawTimeSignature(int x, int y, int numerator, int denominator)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    // A denominator of 0 asks for a symbol instead of numbers: cut time for numerator 2, common
    // time for any other. Numbers are drawn as whole strings, so those of several digits stay
    // centred on x.
    if (denominator != 0) {
        CString text;
        text.Format("%d", numerator);
        m_dc->TextOut(x, y, text);
        text.Format("%d", denominator);
        m_dc->TextOut(x, y + 2 * m_staffSpace, text);
    } else {
        Glyph(x, y + m_staffSpace, numerator == 2 ? kGlyphCutTime : kGlyphCommonTime);
    }
}

// x is the seam between words and sign: the words end there, right-aligned, and the sign starts
// there, with a leading space as the gap.
void CGlyphDrawer::DrawToCoda(int x, int y)
{
    if (!m_dc) return;
    m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
    GetFont(10);
    m_dc->TextOut(x, y, CString("To Coda"));
    GetFont(1);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    CString sign(' ');
    sign += static_cast<char>(kGlyphTable[kGlyphCoda]);
    m_dc->TextOut(x, y, sign);
}

void CGlyphDrawer::DrawTrillLine(int x, int y, int length)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    const CString wave = OneChar(kGlyphTable[kGlyphTrill]);
    const int w = m_dc->GetTextExtent(wave).cx;
    if (w <= 0) return;  // a font without the glyph has nothing to repeat
    // Rounds to the nearest whole number of waves, in 64 bits so the sum can't overflow. A length
    // of 100 and a wave of 12 give 8 waves; a length of 5 gives none.
    const int n = static_cast<int>((static_cast<int64_t>(length) + w / 2) / w);
    if (n <= 0) return;
    m_dc->TextOut(x, y, CString(wave[0], n));
}

void CGlyphDrawer::DrawArpeggio(int x, int top, int bottom, bool arrow)
{
    if (!m_dc) return;
    GetFont(0);
    m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
    GLYPHMETRICS gm;
    if (!GetGlyphMetrics(m_dc, static_cast<char>(kGlyphTable[kGlyphArpeggio]), &gm)) return;
    const int w = static_cast<int>(gm.gmBlackBoxX);
    const int h = static_cast<int>(gm.gmBlackBoxY);
    if (h <= 0) return;  // no height to step by
    // Half of what whole waves overshoot, so the column is centred on the span. From top 0 to
    // bottom 100 with h 30, g is 10 and four waves are drawn, at 110, 80, 50 and 20: 120 in all,
    // 10 over at each end.
    const int g = (h - static_cast<int>((static_cast<int64_t>(bottom) - top) % h)) / 2;
    const CString wave = OneChar(kGlyphTable[kGlyphArpeggio]);
    // The counter is 64 bits wide so that stepping up past a top near the int limit can't wrap
    // round.
    for (int64_t yy = bottom; yy >= static_cast<int64_t>(top) - g; yy -= h) m_dc->TextOut(x, static_cast<int>(yy + g), wave);
    if (arrow) {
        // A triangle as wide as the wave, pointing down from the lower end; its upper edge
        // overlaps the wave a little so that no gap shows.
        const POINT corners[3] = {{x, bottom + g - h / 16}, {x - w, bottom + g - h / 16}, {x - w / 2, bottom + g + h / 2}};
        m_dc->Polygon(corners, 3);
    }
}

// With a halo, this draws just the surround, as zeros shifted to both sides, and not the number;
// that takes a call with halo 0. Two zeros stand for any fret above 9.
void CGlyphDrawer::DrawTabNumber(int x, int y, int fret, int halo)
{
    if (!m_dc) return;
    const int type = halo != 0 ? 13 : 14;
    GetFont(type);
    m_dc->SetTextAlign(TA_TOP | TA_CENTER);
    // The text is top-aligned, so half the height recorded by GetFont centres it on y. Types 13
    // and 14 are never replaced by another type, so that entry belongs to the selected font.
    const int py = y - m_heights[type] / 2;
    if (halo != 0) {
        const CString shape(fret > 9 ? "00" : "0");
        m_dc->TextOut(x + halo / 2, py, shape);
        m_dc->TextOut(x - halo / 2, py, shape);
        m_dc->TextOut(x + halo, py, shape);
        m_dc->TextOut(x - halo, py, shape);
    } else {
        CString text;
        text.Format("%i", fret);
        m_dc->TextOut(x, py, text);
    }
}

void CGlyphDrawer::DrawHaloText(int x, int y, const CString& text, int halo)
{
    if (!m_dc) return;
    const int type = halo != 0 ? 13 : 14;
    GetFont(type);
    m_dc->SetTextAlign(TA_TOP | TA_LEFT);
    const int py = y - m_heights[type] / 2;
    if (halo == 0) {
        m_dc->TextOut(x, py, text);
        return;
    }
    // Twelve shifted copies of the text itself, where DrawTabNumber uses zeros in a single row. A
    // halo below 3 makes the three rows coincide.
    for (const int row : {py - halo / 3, py, py + halo / 3})
        for (const int col : {x + halo / 2, x - halo / 2, x + halo, x - halo}) m_dc->TextOut(col, row, text);
}

// Lays out note, flag, dots and number from left to right, moving penX by measured widths. It sets
// no alignment and counts on left-aligned baseline text.
void CGlyphDrawer::DrawMetronomeMark(int x, int y, int durationKind, int dots, int bpm)
{
    struct Row { int kind; BYTE note; BYTE flag; };
    static constexpr Row kRows[9] = {{2, 0x44, 0x58}, {3, 0x40, 0x58}, {4, 0x3E, 0x58}, {5, 0x3E, 0x46}, {6, 0x3E, 0x47},
                                     {7, 0x3E, 0x48}, {8, 0x3E, 0x49}, {9, 0x3E, 0x4A}, {255, 0x00, 0x00}};
    constexpr BYTE kNoFlag = 0x58;
    constexpr char kDot = 0x42;
    constexpr int kMaxDots = 8;
    if (!m_dc) return;
    GetFont(0);
    // An unlisted kind is drawn like kind 4. Kind 255 has a zero note and flag, so their glyphs
    // are left out.
    BYTE note = 0x3E;
    BYTE flag = kNoFlag;
    for (const Row& r : kRows)
        if (r.kind == durationKind) {
            note = r.note;
            flag = r.flag;
            break;
        }

    GLYPHMETRICS gn;
    int penX = x;
    if (GetGlyphMetrics(m_dc, static_cast<char>(note), &gn)) {
        // Shifts the glyph so that its ink starts at x and ends at the bottom on y. With the ink's
        // top 20 above the baseline and a height of 25, the baseline goes to y - 5 and the ink
        // reaches 5 below it.
        if (note) m_dc->TextOut(x - gn.gmptGlyphOrigin.x, y + gn.gmptGlyphOrigin.y - static_cast<int>(gn.gmBlackBoxY), OneChar(note));
    } else {
        // Zeroed metrics let the layout go on, with no advance for the missing glyph.
        gn = GLYPHMETRICS();
        if (note) m_dc->TextOut(x, y, OneChar(note));
    }
    penX = x + gn.gmCellIncX;
    if (flag != kNoFlag) {
        GLYPHMETRICS gf;
        if (!GetGlyphMetrics(m_dc, static_cast<char>(flag), &gf)) gf = GLYPHMETRICS();
        // Uses the note's ink height, not the flag's, so the tops of flag and note line up.
        if (flag) m_dc->TextOut(penX - gf.gmptGlyphOrigin.x, y + gf.gmptGlyphOrigin.y - static_cast<int>(gn.gmBlackBoxY), OneChar(flag));
        penX += gf.gmCellIncX;
    }
    if (dots != 0) {
        GLYPHMETRICS gd;
        if (!GetGlyphMetrics(m_dc, kDot, &gd)) gd = GLYPHMETRICS();
        const int dotY = y + gd.gmptGlyphOrigin.y - static_cast<int>(gd.gmBlackBoxY);
        penX -= gd.gmptGlyphOrigin.x;
        // Steps back one cell because the loop moves before it draws. The first dot's ink thus
        // begins half a cell after the note, and later dots follow at one and a half cells.
        penX -= gd.gmCellIncX;
        const int count = std::clamp(dots, 0, kMaxDots);
        for (int i = 0; i < count; ++i) {
            penX += gd.gmCellIncX * 3 / 2;
            m_dc->TextOut(penX, dotY, CString(kDot));
        }
        penX += gd.gmCellIncX;
    }
    penX += static_cast<int>(gn.gmBlackBoxX) / 2;
    // Selected only now: the measurements above need the music font, those below the text font.
    GetFont(3);
    GLYPHMETRICS g0;
    int textY = y;
    if (GetGlyphMetrics(m_dc, '0', &g0)) {
        penX -= g0.gmptGlyphOrigin.x;
        // Puts the foot of the digits on y, level with the foot of the note.
        textY = y + g0.gmptGlyphOrigin.y - static_cast<int>(g0.gmBlackBoxY);
    }
    CString text;
    text.Format(" = %d  ", bpm);
    m_dc->TextOut(penX, textY, text);
}

// Draws a chord name centred on x, with each 'b' and '#' taken from the music font. The name is
// split into pieces, measured in full, then drawn, because the starting point depends on the total
// width. Left-aligned text is assumed.
void CGlyphDrawer::DrawChordName(int x, int y, const CString& name, bool alternate)
{
    if (!m_dc || name.IsEmpty()) return;
    const unsigned textFont = alternate ? 18 : 16;
    const unsigned accidentalFont = alternate ? 19 : 17;
    struct Piece { CString text; bool accidental; int width; int offset; };
    std::vector<Piece> pieces;
    CString run;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char c = name[i];
        // "Bb7#9" becomes B, flat, 7, sharp, 9. The test is for lower case b alone, so the note
        // name B stays text.
        if (c == 'b' || c == '#') {
            if (!run.IsEmpty()) pieces.push_back({run, false, 0, 0});
            run.Empty();
            pieces.push_back({CString(c), true, 0, 0});
        } else {
            run += c;
        }
    }
    if (!run.IsEmpty()) pieces.push_back({run, false, 0, 0});

    // The accidentals are measured once in their own font, before the text font is selected for
    // the other pieces.
    GetFont(accidentalFont);
    const CString flat = OneChar(kGlyphTable[kGlyphFlat]);
    const CString sharp = OneChar(kGlyphTable[kGlyphSharp]);
    const CSize flatSize = GetStringExtent(m_dc, flat);
    const CSize sharpSize = GetStringExtent(m_dc, sharp);
    GetFont(textFont);
    int64_t total = 0;
    for (Piece& p : pieces) {
        if (!p.accidental) {
            p.width = GetStringExtent(m_dc, p.text).cx;
        } else if (p.text[0] == 'b') {
            p.width = flatSize.cx;
            // Accidentals are raised: a flat by a tenth of its text height, a sharp by a sixth.
            p.offset = -flatSize.cy / 10;
            p.text = flat;
        } else {
            p.width = sharpSize.cx;
            p.offset = -sharpSize.cy / 6;
            p.text = sharp;
        }
        total += p.width;
    }
    int64_t pen = x - total / 2;
    for (const Piece& p : pieces) {
        GetFont(p.accidental ? accidentalFont : textFont);
        m_dc->TextOut(static_cast<int>(pen), y + p.offset, p.text);
        pen += p.width;
    }
}

// ---- words

CString CGlyphDrawer::DynamicsWord(int kind)
{
    // The first word belongs to kind 3, so kind 7 is "mf". Kinds outside 3 to 15 give an empty
    // string, which DrawDynamics takes as nothing to draw.
    static constexpr const char* kWords[13] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "sf", "sfz", "pppp", "ffff", "fp"};
    return kind >= 3 && kind <= 15 ? CString(kWords[kind - 3]) : CString();
}

CString CGlyphDrawer::TempoWord(int kind)
{
    // Counted from kind 1, so kind 5 is "Allegro"; other kinds give an empty string.
    static constexpr const char* kWords[9] = {"Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto", "Prestissimo", "a tempo"};
    return kind >= 1 && kind <= 9 ? CString(kWords[kind - 1]) : CString();
}

CString CGlyphDrawer::TempoChangeWord(int kind)
{
    switch (kind) {
    case 3: return "accel.";
    case 4: return "decel.";
    case 9: return "rit.";
    default: return CString();
    }
}

// Like the other word methods down to DrawOctaveText, it sets no alignment, so the one left on the
// device decides where the word lies relative to x.
void CGlyphDrawer::DrawDynamics(int x, int y, int kind)
{
    const CString word = DynamicsWord(kind);
    if (!m_dc || word.IsEmpty()) return;
    GetFont(9);
    m_dc->TextOut(x, y + m_staffSpace / 2, word);
}

void CGlyphDrawer::DrawDynamicsText(int x, int y, const CString& text)
{
    if (!m_dc) return;
    GetFont(9);
    m_dc->TextOut(x, y + m_staffSpace / 2, text);
}

void CGlyphDrawer::DrawHairpinWord(int x, int y, bool crescendo)
{
    if (!m_dc) return;
    GetFont(9);
    m_dc->TextOut(x, y + m_staffSpace / 2, CString(crescendo ? "crescendo" : "decrescendo"));
}

void CGlyphDrawer::DrawTempoChangeWord(int x, int y, int kind)
{
    const CString word = TempoChangeWord(kind);
    if (!m_dc || word.IsEmpty()) return;
    GetFont(6);
    m_dc->TextOut(x, y + m_staffSpace / 2, word);
}

void CGlyphDrawer::DrawTempoWord(int x, int y, int kind)
{
    const CString word = TempoWord(kind);
    if (!m_dc || word.IsEmpty()) return;
    GetFont(6);
    m_dc->TextOut(x, y + m_staffSpace / 2, word);
}

void CGlyphDrawer::DrawTempoText(int x, int y, const CString& text)
{
    if (!m_dc) return;
    GetFont(6);
    m_dc->TextOut(x, y + m_staffSpace / 2, text);
}

void CGlyphDrawer::DrawExpressionText(int x, int y, const CString& text)
{
    if (!m_dc) return;
    GetFont(11);
    m_dc->TextOut(x, y + m_staffSpace / 2, text);
}

void CGlyphDrawer::DrawOctaveText(int x, int y, bool above)
{
    if (!m_dc) return;
    GetFont(15);
    m_dc->TextOut(x, y + m_staffSpace / 2, CString(above ? "8va" : "8vb"));
}

// Takes any font type; GetFont replaces one that is out of range, or one that needs a missing
// document. The same holds for the three methods below.
void CGlyphDrawer::DrawTextTopCentered(int x, int y, unsigned fontType, const CString& text)
{
    if (!m_dc) return;
    GetFont(fontType);
    m_dc->SetTextAlign(TA_TOP | TA_CENTER);
    m_dc->TextOut(x, y, text);
}

void CGlyphDrawer::DrawTextCentered(int x, int y, unsigned fontType, const CString& text)
{
    if (!m_dc) return;
    GetFont(fontType);
    m_dc->SetTextAlign(TA_BASELINE | TA_CENTER);
    m_dc->TextOut(x, y, text);
}

void CGlyphDrawer::DrawTextLeft(int x, int y, unsigned fontType, const CString& text)
{
    if (!m_dc) return;
    GetFont(fontType);
    m_dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    m_dc->TextOut(x, y, text);
}

void CGlyphDrawer::DrawTextRight(int x, int y, unsigned fontType, const CString& text)
{
    if (!m_dc) return;
    GetFont(fontType);
    m_dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
    m_dc->TextOut(x, y, text);
}

// ---- free functions

bool GetGlyphMetrics(CDC* dc, char ch, GLYPHMETRICS* out)
{
    if (!dc || !out) return false;
    static const MAT2 identity = [] {
        MAT2 m;
        m.eM11.value = 1;
        m.eM22.value = 1;
        return m;
    }();
    // The cast to BYTE keeps codes above 0x7F from being sign-extended into a huge character code.
    // GGO_METRICS fills out without needing a buffer for the outline.
    return dc->GetGlyphOutline(static_cast<BYTE>(ch), GGO_METRICS, out, 0, nullptr, &identity) != GDI_ERROR;
}

CSize GetStringExtent(CDC* dc, const CString& text)
{
    if (!dc) return CSize(0, 0);
    SIZE size{};
    dc->GetTextExtentPoint32(text.GetString(), text.GetLength(), &size);
    return CSize(size.cx, size.cy);
}

int RoundWithCarry(double x, double* carry)
{
    const double r = std::trunc(x);
    const double b = carry ? x + *carry : x;
    // Chooses between r and r + 1, whichever is nearer to b, and a tie goes up: without a carry,
    // 2.4 gives 2 and 2.5 gives 3.
    const double result = (b - r < r + 1 - b) ? r : r + 1;
    if (carry) *carry = result - x;
    return static_cast<int>(result);
}
