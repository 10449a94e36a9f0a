// CScoreDrawer: the drawing context through which pages, lines, staves and elements are drawn on the
// screen and on paper. It keeps one page frame per page placed on its canvas and one staff frame per
// line staff, maps score units (zoom percent) and staff position words to device pixels, picks
// element colours from their state and voice, and keeps stacks of pens, brushes, text colours,
// drawing modes and x origins so that every routine leaves the device context as it found it.
//
// Pages and line staves are only keys here: the layout registers them before anything is drawn.
#pragma once

#include "render/draw/GlyphDrawer.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class CETextStyleMgr;
class CScorePage;
class CLineStaff;

using XRange = std::pair<int, int>;  // (from, to), score units
using XRangeList = std::vector<XRange>;

// Position words: staff position in the low 16 bits, the staff in the selector bits.
constexpr int STAFF_POSITION_BOTTOM_LINE = 0x8000;
constexpr int STAFF_POSITION_TOP_LINE = 0x8008;
constexpr int STAFF_SELECT_NEXT = 0x10000;
constexpr int STAFF_SELECT_CURRENT = 0x80000;
constexpr int STAFF_SELECT_PREVIOUS = 0x200000;
constexpr int STAFF_SELECT_MASK = 0x2F0000;

// Element draw flags.
constexpr int DRAW_SELECTED = 0x01;
constexpr int DRAW_HIGHLIGHTED = 0x02;
constexpr int DRAW_HIGHLIGHTED_VERT_EVENT = 0x04;
constexpr int DRAW_FULL_STRENGTH = 0x08;
constexpr int DRAW_HIDDEN = 0x10;
constexpr int DRAW_PAGE_BACKGROUND = 0x20;
constexpr int DRAW_CALLER_COLOR = 0x40;
constexpr int DRAW_BLACK = 0x80;

// Staff frame flags.
constexpr int STAFF_FRAME_FIRST_IN_LINE = 1;
constexpr int STAFF_FRAME_LAST_IN_LINE = 2;
constexpr int STAFF_FRAME_JOINS_ABOVE = 4;
constexpr int STAFF_FRAME_JOINS_BELOW = 8;

struct tagStaffFrame {
    int top = 0;                 // pixel row of the top line
    int staffSpace = 0;          // pixels, at least 2
    double exactStaffSpace = 0;  // pixels, unrounded
    int xOrigin = 0;             // score units
    int spaceAbove = 0;          // pixels
    int spaceBelow = 0;          // pixels
    int stavesInLine = 0;
    int topLinePosition = 0;
    int bottomLinePosition = 0;
    bool partlyVisible = false;
    XRangeList visibleRanges;    // relative to xOrigin, score units
    int flags = 0;
    int staffNumber = 0;

    // True when the staff is partly visible and x lies in none of its ranges (ends inclusive).
    bool IsHiddenAt(int x) const;
};

struct tagPageFrame {
    std::vector<tagStaffFrame> staffFrames;
    int left = 0, top = 0, right = 0, bottom = 0;  // score units on the canvas
    int topMargin = 0;
    int leftMargin = 0;
    int bottomMargin = 0;
    int rightMargin = 0;
};

// Palette entries, read from the application's colour settings on every Attach.
enum ScorePalette {
    PALETTE_DEFAULT,
    PALETTE_VOICE_1,
    PALETTE_VOICE_2,
    PALETTE_VOICE_3,
    PALETTE_VOICE_4,
    PALETTE_HIDDEN,
    PALETTE_HIDDEN_VOICE_1,
    PALETTE_HIDDEN_VOICE_2,
    PALETTE_HIDDEN_VOICE_3,
    PALETTE_HIDDEN_VOICE_4,
    PALETTE_SELECTED,
    PALETTE_HIGHLIGHTED,
    PALETTE_HIGHLIGHTED_VERT_EVENT,
    PALETTE_PAGE_BACKGROUND,
    PALETTE_IMAGE_PAGE_BACKGROUND,
    PALETTE_ERROR,
    PALETTE_SELECTED_MEASURE,
    PALETTE_MARGINS,
    PALETTE_COUNT
};

class CScoreDrawer : public CGlyphDrawer {
public:
    // textStyles: the score's style table (not owned; may be null).
    explicit CScoreDrawer(const CETextStyleMgr* textStyles = nullptr);
    ~CScoreDrawer();

    // Life cycle.
    void Reset(int mode);
    void Attach(CDC* dc, bool monochrome, bool paperRendering);
    void DetachDC();
    void SetDocument(IPropertiesOwner* documentSettings) { SetDocumentSettings(documentSettings); }

    // Frames.
    void AddPageFrame(const CScorePage* key, int width, int height, int leftMargin, int topMargin, int rightMargin,
                      int bottomMargin, int reserve1, int reserve2, bool endsRow);
    void AddStaffFrame(int staffNumber, const CLineStaff* lineStaff, int xOffset, int spaceAbove, int staffSpace,
                       int spaceBelow, int stavesInLine, bool joinsAbove, bool joinsBelow, bool firstInLine,
                       bool lastInLine, bool partlyVisible, const XRangeList& visibleRanges, int topLinePosition,
                       int bottomLinePosition);
    void SetStaffVisibleRanges(const XRangeList& ranges);
    int ComputeTextStaffSpace();
    // A line staff that was never registered leaves the page frame and selects no staff frame.
    const CLineStaff* SetCurrentLineStaff(const CLineStaff* lineStaff);
    // Makes the page's frame current (no staff frame, no line staff); false for a page that was
    // never registered, which changes nothing.
    bool SetCurrentPage(const CScorePage* key);
    const CLineStaff* GetCurrentLineStaff() const { return m_currentLineStaff; }
    void UseStaffOrigin();
    void PushOrigin();
    void PopOrigin();

    // Note, rest, stem and spanning primitives
    //
    // x arguments are score units relative to the x origin; positions are position words (notes,
    // rests, ledger lines) or fine position words (stems' far ends, spanning elements). They draw on
    // the current staff frame in the colour the caller pushed and leave the device state as they
    // found it; the spanning ones clip to the segment's extent (from, to) and clear the clip again.
    static constexpr int ARTICULATION_BYTES = 15;
    using ArticulationRecord = std::array<signed char, ARTICULATION_BYTES>;
    // Own-staff fine word of a five-line staff's middle line: spanning elements above it hook down.
    static constexpr int FINE_MIDDLE_LINE = 0x8800400;
    // Draw flags that ask a word line for its dashed continuation.
    static constexpr int WORD_LINE_DASH_FLAGS = 0x1000 | 0x2000;
    static bool WordLineHasDashes(int drawFlags) { return (drawFlags & WORD_LINE_DASH_FLAGS) != 0; }

    void DrawNoteHeadAt(int x, int durationKind, int position, bool right, int shape);
    void DrawSmallNoteHeadAt(int x, int position, bool right);
    void DrawAccidentalAt(int x, int position, int accidentalFlags);
    void DrawSmallAccidentalAt(int x, int position, int accidentalFlags);
    // dotsPerRow dots on each row of rowPositions.
    void DrawDots(int x, int dotsPerRow, const std::vector<int>& rowPositions);
    // length: signed, in 256ths of a staff position (positive: stem up).
    // How far the flag of an unbeamed upward stem at x reaches right of x, in score units (what
    // DrawStem draws for the duration kind); 0 for a kind without flag or without a device context.
    int GetUpFlagWidth(int durationKind, bool small);
    void DrawStem(int x, int durationKind, int lowest, int highest, int length, bool small, int tremoloStrokes,
                  bool beamed);
    // Staff positions (16 bits) of the heads left (bl, tl) and right (br, tr) of the stem. headKind:
    // 1 small heads, 2 heads of whole notes and longer, else ordinary heads.
    void DrawLedgerLines(int x, int bl, int tl, int br, int tr, int headKind, int bottomLine, int topLine);
    void DrawRestAt(int x, int durationKind, int position);
    // above: where marks above the chord start; below: where marks below start; record may be null.
    void DrawArticulations(int x, int above, int below, const ArticulationRecord* record, int fermata);
    void DrawCrossStaffLine(int x1, int fine1, int x2, int fine2, bool dotted, int voiceIndex, int flags);
    void DrawTabStem(int x, int durationKind, int dots, bool above);
    void DrawTabRest(int x, int durationKind, int dots, bool above);
    void DrawTabNumberAt(int x, int position, int fret);
    void DrawMarkFrame(int x1, int fine1, int x2, int fine2);
    // Device pixels; dash (and gap) d pixels, at least 1. A zero-length line draws nothing.
    void DrawDashedLine(int x1, int y1, int x2, int y2, int dash);

    // Controller curves (x in score units, fine position words). A green velocity bar from the
    // position down to seven steps below the bottom line; an orange tempo level from x1 to x2 and
    // an orange step between two positions.
    void DrawVelocityBar(int x, int fine);
    void DrawTempoLevel(int x1, int x2, int fine);
    void DrawTempoStep(int x, int fine1, int fine2);

    // Each point's x is in score units, its y a fine position word.
    void DrawSlur(const std::array<POINT, 4>& points, int from, int to);
    void DrawBeamSegment(int length, int rise, int x, int from, int to, int fine, bool small, bool inset);
    void DrawBeams(int count, int length, int rise, int x, int from, int to, int fine, bool upward, bool small);
    void DrawLongTremolo(int count, int length, int rise, int x, int from, int to, int fine, bool upward);
    void DrawHairpin(int startX, int from, int to, int endX, bool opening, int fineEdge1, int fineEdge2);
    void DrawHairpinWordLine(int wordX, int fine, bool crescendo, int flags, bool dashes, int segmentStart, int from,
                             int to, int endX);
    void DrawHairpinTextLine(int wordX, int fine, const CString& text, int flags, bool dashes, int segmentStart,
                             int from, int to, int endX);
    void DrawTempoChangeLine(int wordX, int fine, int tempoChangeKind, int flags, bool dashes, int segmentStart,
                             int from, int to, int endX);
    void DrawTempoChangeTextLine(int wordX, int fine, const CString& text, int flags, bool dashes, int segmentStart,
                                 int from, int to, int endX);
    void DrawOctaveLine(bool firstSegment, int startX, int from, int to, int endX, bool above, int fine);
    // gap: pixels left free after the start before the dashes begin.
    void DrawDashedExtension(int startX, int from, int to, int endX, int fineLine, int fineHookEnd, int gap);
    void DrawTrill(bool firstSegment, int startX, int from, int to, int endX, int fine, int accidentalFlags);
    // steps: x offsets of the pedal changes, relative to segmentX.
    void DrawPedalLineWithChanges(int startX, int segmentX, int to, int endX, int fineLine, int fineHookEnd,
                                  const std::vector<int>& steps);
    void DrawPedalLine(int startX, int from, int to, int endX, int fineP, int fineQ);
    void DrawTupletBracket(int startX, int fineStart, int from, int to, int endX, int fineEnd, const CString& number,
                           int kind, bool small, bool inner);
    void DrawGlissando(int startX, int fineStart, int endX, int fineEnd, int from, int to);

    // Symbol, signature, text, staff, barline and page primitives
    // x arguments are score units from the x origin; "fine" is a fine position word, "position" a
    // position word of the current staff frame. Each selects the glyph scale it needs.
    void DrawDynamicsAt(int x, int fine, int kind);
    void DrawDynamicsTextAt(int x, int fine, const CString& text);
    void DrawTempoWordAt(int x, int fine, int kind);
    void DrawTempoTextAt(int x, int fine, const CString& text);
    void DrawExpressionTextAt(int x, int fine, const CString& text);
    void DrawBreathMarkAt(int x, int fine);
    void DrawPedalMarkAt(int x, int fine, int kind);
    void DrawRehearsalMarkAt(int x, int fine, int kind);
    // At the glyph scale of three quarters of the staff space.
    void DrawMetronomeMarkAt(int x, int fine, int durationKind, int dots, int bpm);
    // Kinds 6 to 9: treble or bass clef with a small "8" above or below.
    void DrawClefAt(int kind, int x, int position, bool small);
    // The text over a knock-out halo in the page background colour.
    void DrawHaloTextAt(int x, int position, const CString& text);
    // On the middle line; above: half size over the top line (tablature staves).
    void DrawTimeSignatureAt(int x, int numerator, int denominator, bool above);
    // The cancelling naturals, then the key's accidentals, one staff space apart from x + S/2.
    void DrawKeySignatureAt(int x, int keyFlags, const std::vector<int>& naturalPositions,
                            const std::vector<int>& accidentalPositions);
    void DrawJumpAt(int x, int fine, int kind);
    // A chord symbol through its diagram drawer: (x, placement) the grid's middle and bottom line,
    // size the diagram scale in %, the current element colour for grid and marks, this context's
    // chord-name output for the name; display 0 name and diagram, 1 diagram, 2 name, 3 nothing.
    int DrawGuitarChordAt(int x, int fine, int size, class CGuitarChordChunkDrawer* chord, int flags, int display);
    void DrawTextBlockAt(int x, int fine, const struct tagTextLines& block);
    // The baseline row of a verse: verse line steps below the position, raised by eighths of a step.
    int GetLyricRow(int fine, int verse, int raise);
    void DrawLyricAt(int x, int fine, int verse, int raise, const CString& syllable);
    // The filler repeated from x1 as often as it fits up to x2, once at least; nothing when x2 lies
    // left of x1 or the filler has no width.
    void DrawLyricExtension(int x1, int x2, int fine, int verse, int raise, const CString& filler);
    // From the top staff's position to the bottom staff's (the next staff of a system may hold the
    // bottom end); nothing when either staff is not registered. The current line staff is kept.
    void DrawArpeggioAt(int x, const CLineStaff* topStaff, int topFine, const CLineStaff* bottomStaff, int bottomFine,
                        int kind);

    // Staves and barlines. Widths and columns marked "pixels" are device pixels.
    void DrawStaffLines(int lineCount, int firstLinePosition, unsigned hiddenLines, int width, bool repeatLast,
                        bool selected, bool error, bool background);
    void DrawMultiRestAt(int x, int count);
    // At the x origin over the staves of the current line; through: a line-start barline, kind 1.
    void DrawBarline(int kind, bool through, bool lineEnd);
    int DrawBarlineStrokes(int x, int width, bool through);
    void DrawBarRect(int staffFrame, int x, int width, int span);
    int DrawRepeatDots(int x);
    void DrawVoltas(bool atLineStart, bool atLineEnd, int endings, bool closes);
    void DrawVoltaStart(int x, int endings, int lineWidth);
    void DrawVoltaEnd(int x, int lineWidth);
    void DrawMeasureNumber(int number);

    // Line headers: braces, brackets, part names and the staff shading of the editing view.
    void DrawSystemBrace(const CLineStaff* first, const CLineStaff* last, bool inner);
    void DrawBrace(int x, int top, int bottom);
    void DrawSystemBracket(const CLineStaff* first, const CLineStaff* last);
    void DrawBracket(int x, int top, int bottom);
    void DrawPartName(const CLineStaff* lineStaff, const CString& text, int xOffset, bool small);
    void ShadeLineStaves(const CLineStaff* first, const CLineStaff* last);
    void DrawStaffSeparators(const CLineStaff* first, const CLineStaff* last);
    CPoint GetLineStaffCorner(const CLineStaff* lineStaff);
    int GetLineStaffHeight(const CLineStaff* lineStaff);

    // Pages (margins and offsets in score units). DrawPageFrame makes the page current.
    void DrawPageFrame(const CScorePage* key, bool imagePage);
    void DrawMargins(const CScorePage* key, int topMargin, int bottomMargin, int leftMargin, int rightMargin);
    void DrawPageNumber(const CScorePage* key, bool atTop, int distance, int leftInset, int rightInset, int align,
                        int number);
    void DrawTitle(int yOffset, const CString& text);
    void DrawComposer(int yOffset, const CString& text);
    // The page's part of a bitmap of the page's pixel size inside the clip, white transparent.
    void DrawPageImage(const CScorePage* key, CBitmap* bitmap, const CRect& clip);

    // Editing overlays: marks of the editing view that are not part of the music. Each returns at once
    // without a device context.
    // The insertion marker: a filled ellipse (current pen and brush) half a staff space left of x,
    // between the rows of the positions above and below the position word.
    void DrawInsertMarker(int x, int positionWord);
    // The exclusive-or frame of rect (logical coordinates, frame width and height in pixels) within
    // clip (device coordinates); with a previous frame, that frame is erased in the same pass.
    void DrawDragRect(const CRect& rect, int width, int height, const CRect* last, int lastWidth, int lastHeight,
                      const CRect& clip, const CRect& lastClip);
    // A 5 x 5 box at a link point; answers the pixel point it was drawn at (the caller keeps it).
    CPoint DrawLinkPointBox(int x, int fine);
    // The dotted line between a link point and its partner.
    void DrawLinkLine(int x1, int fine1, int x2, int fine2);
    // The triangle of a staff handle, offset (score units) below the top line of the current staff;
    // answers its rectangle for hit testing (empty without a device context).
    CRect DrawStaffHandle(int x, int offset);

    // Page geometry for the view.
    int HitTestPage(const CPoint& point) const;
    CRect GetSystemRect(int index) const;
    CRect GetSystemRectWithShadow(int index) const;
    CPoint GetSystemOrigin(int index) const;
    CPoint GetSystemOriginUnits(int index) const;
    CPoint GetSystemOriginPixels(int index) const;

    // Coordinates on the current staff frame.
    int StaffPositionToY(int positionWord) const;
    double StaffPositionToYExact(int positionWord) const;
    int FinePositionToY(int fineWord) const;
    double FinePositionToYExact(int fineWord) const;
    int YToStaffPosition(int y, int pageIndex, int staffIndex) const;
    int YToLinePosition(int y, int pageIndex, int staffIndex) const;
    int YToCrossStaffPosition(int y, bool allowNeighbours, int preferredSelector) const;
    int YToOwnLinePosition(int y) const;
    int GetStaffSpace() const;
    // trunc(units × zoom / 100): the conversion of every length.
    int ToPixels(double units) const;
    // Column of an x relative to the x origin.
    int XToPixels(int x) const { return ToPixels(static_cast<double>(x) + m_xOrigin); }

    // The glyph layer's scale for the current staff: its staff space, the text staff space and the
    // zoom, on the attached device context.
    void SelectStaffFontScale();

    // Colours and device state.
    COLORREF ElementColor(int voiceIndex, int flags, COLORREF color) const;
    COLORREF FaintDefaultColor() const;
    // The colour of a text style, or the default colour when the score lacks that style.
    COLORREF TextStyleColor(int styleIndex) const;
    COLORREF GetPaletteColor(int entry) const;
    void PushPen(COLORREF color, int width, int style);
    void PushBrush(COLORREF color);
    void PushTextColor(COLORREF color);
    void PushROP2(int mode);
    void PopPens(int count);
    void PopBrushes(int count);
    void PopTextColors(int count);
    void PopROP2(int count);
    void PushColor(COLORREF color);
    void PushElementColor(int flags, int voiceIndex, COLORREF color);
    void PopElementColor(int count);
    size_t PenDepth() const { return m_penStack.size(); }
    size_t BrushDepth() const { return m_brushStack.size(); }
    size_t TextColorDepth() const { return m_textColorStack.size(); }
    size_t ROP2Depth() const { return m_rop2Stack.size(); }
    size_t OriginDepth() const { return m_originStack.size(); }

    // Clipping.
    void ClearClip();
    void ClipToXRanges(const XRangeList& ranges);
    bool IsXRangeVisible(const XRange* range, const CRect* clip) const;

    // Read access for the layout, the view and tests.
    double GetZoomPercent() const { return m_zoomPercent; }
    void SetZoomPercent(double zoom) { m_zoomPercent = zoom; }
    CDC* GetAttachedDC() const { return m_attachedDC; }
    HDC GetDeviceHandle() const { return m_deviceHandle; }
    bool IsMonochrome() const { return m_monochrome; }
    bool IsPaperRendering() const { return m_paperRendering; }
    int GetMinimumStroke() const { return m_minimumStroke; }
    int GetTextStaffSpaceValue() const { return m_textStaffSpaceValue; }
    int GetStaffUnit() const { return m_staffUnit; }
    bool GetOverlapNotes() const { return m_overlapNotes; }
    void SetOverlapNotes(bool on) { m_overlapNotes = on; }
    bool GetVoiceColouring() const { return m_voiceColouring; }
    void SetVoiceColouring(bool on) { m_voiceColouring = on; }
    int GetCanvasWidth() const { return m_canvasWidth; }
    int GetCanvasHeight() const { return m_canvasHeight; }
    int GetPlacementMode() const { return m_placementMode; }
    int GetCurrentPageFrame() const { return m_currentPageFrame; }
    int GetCurrentStaffFrame() const { return m_currentStaffFrame; }
    const std::vector<tagPageFrame>& GetPageFrames() const { return m_pageFrames; }
    const tagStaffFrame& CurrentStaffFrame() const;
    int PageFrameOf(const CScorePage* key) const;

    int m_xOrigin = 0;         // score units; primitives' x arguments are relative to it
    int m_verticalCursor = 0;  // score units on the canvas; where the next staff frame starts

private:
    // Pops whatever pushes are left, so no pen or brush of this drawer stays selected in a device
    // context it is leaving.
    void UnwindStacks();
    // The frame index selected by a position word's selector, clamped, with the row offset.
    const tagStaffFrame& SelectFrame(int selectorBits, int selectMask, int nextBit, int previousBit, int& offset) const;
    int YToPosition(int y, int pageIndex, int staffIndex, bool lines) const;

    double m_zoomPercent = 100.0;
    int m_canvasHeight = 0;
    int m_canvasWidth = 0;
    HDC m_deviceHandle = nullptr;
    CDC* m_attachedDC = nullptr;
    bool m_monochrome = false;
    bool m_paperRendering = false;
    int m_minimumStroke = 1;
    int m_textStaffSpaceValue = 0;
    int m_staffUnit = 457;
    bool m_overlapNotes = false;
    bool m_voiceColouring = true;
    // Each push keeps the object it selected (owned) and the one selected before it.
    struct PushedPen {
        CPen* previous;
        std::unique_ptr<CPen> pen;
    };
    struct PushedBrush {
        CBrush* previous;
        std::unique_ptr<CBrush> brush;
    };
    std::vector<PushedPen> m_penStack;
    std::vector<PushedBrush> m_brushStack;
    std::vector<COLORREF> m_textColorStack;
    std::vector<int> m_rop2Stack;
    COLORREF m_defaultColor = 0;
    COLORREF m_palette[PALETTE_COUNT] = {};
    int m_currentPageFrame = 0;
    int m_currentStaffFrame = 0;
    const CLineStaff* m_currentLineStaff = nullptr;
    std::map<const CLineStaff*, std::pair<int, int>> m_lineStaffMap;
    std::map<const CScorePage*, int> m_pageMap;
    std::vector<tagPageFrame> m_pageFrames;
    const CETextStyleMgr* m_textStyles = nullptr;
    std::vector<int> m_originStack;
    int m_placementX = 3600;
    int m_placementY = 3600;
    int m_rowHeight = 0;
    int m_pagesInRow = 0;
    int m_placementMode = 0;

    // Helpers of the note, rest, stem and spanning primitives.
    // Selects a clip rectangle given in logical pixels (shifted by the viewport origin).
    void ClipToPixelRect(int left, int top, int right, int bottom);
    // Selects the glyph layer's scale with a staff space of the caller's choosing.
    void SelectFontScaleFor(int staffSpace);
    // trunc(units × zoom / 100) of a stroke width given in score units.
    int StrokeWidth(int units) const;
    void DrawArticulationMark(int f, int position, int kind, bool above);
    void DrawOrnamentAccidental(int f, int position, int flags);
    // The dashed continuation of a word line and, on the segment where it starts, the word.
    template <typename DrawWord>
    void DrawWordLine(int wordX, int fine, int flags, bool dashes, int segmentStart, int from, int to, int endX,
                      int gap, DrawWord drawWord);

    // Helpers of the symbol, staff and page primitives.
    // The staff frame a line staff was registered with, or null.
    const tagStaffFrame* RegisteredFrame(const CLineStaff* lineStaff) const;
    // The row of a staff frame's bottom line.
    static int BottomLineRow(const tagStaffFrame& frame);
    // A title (style 2, centred on the page) or composer line (style 3, ending at the right margin)
    // standing on the row yOffset below the top margin of the current page.
    void DrawPageHeading(int yOffset, const CString& text, int style);
};
