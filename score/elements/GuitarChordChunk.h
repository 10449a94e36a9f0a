// Guitar chord symbols (tag 'guch'): a chord name (root, quality, extensions, slash bass) and a
// fretboard diagram above the staff. The chord is the 56-byte value record CGuitarChunkData, which
// the chord library stores as it is; the element adds its display mode and the document settings
// that shape its look.
#pragma once

#include "score/elements/MeasureSimplePosChunk.h"
#include "library/data/GuitarChordRecord.h"
#include "res/strings/StringIds.h"

#include <vector>

class IPropertiesOwner;
class CPasteAssociationsMap;

constexpr DWORD TAG_GUCH = MakeTag("guch");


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
