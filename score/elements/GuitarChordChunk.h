// Guitar chord symbols (tag 'guch'): a chord name (root, quality, extensions, slash bass) and a
// fretboard diagram above the staff. The chord is the 56-byte value record CGuitarChunkData, which
// the chord library stores as it is; the element adds its display mode and the document settings
// that shape its look.
#pragma once

#include "score/elements/MeasureSimplePosChunk.h"
#include "res/strings/StringIds.h"

#include <vector>

class IPropertiesOwner;
class CPasteAssociationsMap;

constexpr DWORD TAG_GUCH = MakeTag("guch");

// The quality in its long ("maj", "min") or short ("M", "m") form; other texts stay as they are.
CString NormalizeChordQuality(const CString& quality, bool longForm);

// What a diagram shows for one string word.
struct tagChordMark {
    enum Kind { OPEN = 0, DOT = 1, CROSS = 2, BARRE = 3 };
    int kind = OPEN;
    int string = 0;
    int row = 0;
    int lastString = 0;   // barres: the last string reached
    bool operator==(const tagChordMark&) const = default;
};

struct CGuitarChunkData {
    static constexpr int kMaxStrings = 16;
    static constexpr int kDefaultStrings = 6;
    static constexpr int kDefaultFrets = 5;
    static constexpr BYTE kDefaultSize = 0x65;   // 6 strings, 5 frets
    // Root and bass bytes.
    static constexpr BYTE kLetterMask = 0x3F;
    static constexpr BYTE kSharp = 0x40;
    static constexpr BYTE kFlat = 0x80;
    // String words.
    static constexpr WORD kRowMask = 0x000F;
    static constexpr WORD kPlayed = 0x0010;
    static constexpr WORD kMuted = 0x0020;
    static constexpr WORD kBarre = 0x0080;

    BYTE root = 0;
    BYTE bass = 0;
    char quality[4] = {};
    char extension1[6] = {};
    char extension2[10] = {};
    BYTE diagramSize = 0;   // strings in the high nibble, frets in the low one
    BYTE firstFret = 0;
    WORD strings[kMaxStrings] = {};

    bool operator==(const CGuitarChunkData&) const = default;

    // The counts a diagram is drawn with: 0 strings count as 6 and 0 frets as 5.
    int GetStringCount() const;
    int GetFretCount() const;
    // Stores the drawn counts in the record, so that nothing needs to change it while drawing.
    void NormalizeDiagram();

    // Root letter with its sharp or flat, the quality (long or short form), both extensions, then
    // "/" and the bass note when there is one. Answers the length.
    int BuildChordName(CString& name, bool longForm) const;
    // Null texts are left alone; the quality is stored in its long form. Answers whether anything
    // changed.
    bool SetChord(BYTE newRoot, BYTE newBass, const char* newQuality, const char* newExtension1, const char* newExtension2);
    // Root C, no bass; answers whether that changed anything.
    bool ResetRoot();
    void ClearDiagram();
    // Cleared, 6 strings, 5 frets, first fret 1.
    void ResetDiagram();

    // Fretboard editing; a string or row outside the diagram is taken as the nearest inside.
    void SetStringMark(int string, int row, WORD mark);
    void StartBarre(int string, int row);
    void ExtendBarre(int string, int lastString);
    // Drops the barre starts that reach no further string.
    void EndBarreEdit();
    void ClearString(int string);

    // The marks the diagram shows, string by string: rows at or beyond the fret count show none.
    std::vector<tagChordMark> GetDiagramMarks() const;

private:
    int ClampString(int string) const;
    int ClampRow(int row) const;
};
static_assert(sizeof(CGuitarChunkData) == 56, "the chord record is 56 bytes");

// The room a chord symbol takes around its x: left and right extent (score units), the shift of
// the diagram and the height in staff steps.
struct tagChordExtent {
    int left = 0;
    int right = 0;
    int shift = 0;
    int height = 0;
    bool operator==(const tagChordExtent&) const = default;
};

class CGuitarChordChunk : public CMeasureSimplePosChunk {
public:
    static constexpr DWORD kDefaultPlacement = 0x8800c00;
    static constexpr int kDefaultWidth = 6;
    // Files from this version on carry the display mode.
    static constexpr WORD kVersionDisplayMode = 515;
    static constexpr DWORD kDialogShortNames = 0x10;

    // A symbol outside any measure (chord library and dialogs).
    CGuitarChordChunk();
    explicit CGuitarChordChunk(DWORD id);

    const CGuitarChunkData& GetChord() const { return m_chord; }
    // Stores the chord with its diagram counts normalised.
    void SetChord(const CGuitarChunkData& chord);
    // Stores the record as it is (undo gives back exactly what was there).
    void SetChordRecord(const CGuitarChunkData& chord) { m_chord = chord; }
    BYTE GetDisplayMode() const { return m_displayMode; }
    void SetDisplayMode(BYTE mode) { m_displayMode = mode; }
    // Chord and display mode: recorded with a history, else stored directly. Transposing chord
    // symbols (a score-wide tool) changes root and bass through the same change.
    void ChangeChord(COperationTransaction* transaction, const CGuitarChunkData& chord, BYTE displayMode);

    // The appearance drawn: 0 name and diagram, 1 diagram only, 2 name only, 3 nothing. A mode of
    // 1..4 chooses it for this symbol; 0, and any mode above 4, take the document setting.
    int GetAppearance() const;
    void GetChordName(CString& name) const;
    // Document setting "Guitar chords scale (in %)", within 10..500.
    int GetDiagramScale() const;
    // The chord-name font: the document's face, weight and slant, height -(base) x size / 100.
    LOGFONT GetNameFont(int base) const;
    // Left and right extent, diagram shift and height of the symbol's item for a symbol unit and
    // the name's font height (Algorithms of the layout); safe for any unit.
    tagChordExtent ComputeExtent(int unit, int fontHeight) const;

    int GetWidth() const { return m_width; }
    void SetPropertiesOwner(IPropertiesOwner* owner) { m_propertiesOwner = owner; }
    DWORD GetDialogFlags() const { return m_dialogFlags; }
    void SetDialogFlags(DWORD mask, DWORD bits) { m_dialogFlags = bits | (m_dialogFlags & ~mask); }
    int GetDialogScale() const { return m_dialogScale; }
    void SetDialogScale(int scale);

    int GetExtentAbove() const { return 2; }
    int GetExtentBelow() const { return 0; }

    // Pastes a copy into the measure at the position plus the offset; the copy is entered in the
    // associations and answered (recorded with an undo history). Null when the measure is full.
    CGuitarChordChunk* PasteInto(CMeasure* measure, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                                 int offset) const;

    // Height of the name's font that the item is measured with: the font of base 10 at the
    // document's size, rounded up.
    int GetItemFontHeight() const;
    // One item around the x: ComputeExtent with the unit and GetItemFontHeight gives its left and
    // right extent from the shifted x and its height above the placement's upper extent; the value
    // is the x.
    void BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD flags) override;
    // The symbol point at the item's x, carrying the diagram's string span at the document's scale
    // (strings x 18 x scale / 100) in its extension word.
    void BuildLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CLineStaff* lineStaff) override;

    // The name (and, through the chord diagram drawer, the diagram) of the appearance drawn; it
    // never writes the record.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD extra) override;
    bool Delete(COperationTransaction* transaction) override;
    bool MatchesTool(DWORD flags, UINT tool, DWORD extra) const override;
    UINT GetToolId() const override { return IDS_TOOL_GUITAR_CHORD; }
    IPropertiesOwner* GetDocProperties() const override;
    void WriteBody(CQsnWriteStream& stream, bool markedOnly) override;
    void Read(CQsnReadStream& stream) override;

private:
    // Document setting "Size (in %)" of the name's font, within 10..300.
    int GetNameFontSize() const;

    int m_width = kDefaultWidth;
    BYTE m_displayMode = 0;
    CGuitarChunkData m_chord;
    IPropertiesOwner* m_propertiesOwner = nullptr;
    DWORD m_dialogFlags = 0;
    short m_dialogScale = 100;
};
