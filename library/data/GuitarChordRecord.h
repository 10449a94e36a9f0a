// The guitar chord record: a chord label (root, quality, extensions, bass) and its fretboard
// diagram in 56 bytes. Chord symbols in scores and the chord library hold the same record, and the
// library file stores it byte for byte, so its layout is a file format.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <vector>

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
