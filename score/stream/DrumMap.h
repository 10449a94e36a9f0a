// The drum map of a staff: which General MIDI drum key each staff position of a drum staff plays.
// Five rows, one per kind (the number of distinct keys a drum part needs, see AssignKeys), of 25
// staff positions: position codes 557048 (own staff, 8 steps below the bottom line) to 557072
// (16 steps above it). A byte 0 means the position has no key. 125 bytes in the score file,
// written row by row.
#pragma once

#include "platform/core/Types.h"

#include <bitset>

class CQsnReadStream;
class CQsnWriteStream;

class CDrumMap {
public:
    static constexpr int kRows = 5;
    static constexpr int kPositions = 25;
    static constexpr int kBytes = kRows * kPositions;
    static constexpr LONG kFirstPositionCode = 557048;
    static constexpr LONG kLastPositionCode = kFirstPositionCode + kPositions - 1;
    static constexpr WORD kVersionFullMap = 576;

    // Every row holds its default keys.
    CDrumMap() { ResetAll(); }

    void Clear();
    // Clears row (0 to 4) and fills it with the default keys of kind (1 to 5); other kinds leave it
    // cleared.
    void SetDefaultRow(int kind, int row);
    // Row i gets the default of kind i + 1.
    void ResetAll();

    // The key of row (1 to 5, taken modulo 5) at a position code; 0 outside 557048 .. 557072.
    BYTE GetKey(int row, LONG positionCode) const;
    // The first position code of row (1 to 5) that holds the key; -1 when none.
    LONG FindPosition(int row, BYTE key) const;

    // Plain cell access by row index (0 to 4) and column (0 to 24); 0 / ignored outside.
    BYTE Get(int rowIndex, int column) const;
    void Set(int rowIndex, int column, BYTE key);

    // Whole map from file version 576; before it, 25 bytes into the last row (the others keep
    // their contents).
    void Read(CQsnReadStream& stream);
    void Write(CQsnWriteStream& stream) const;

    bool Equals(const CDrumMap& other) const;
    bool operator==(const CDrumMap& o) const { return Equals(o); }
    bool operator!=(const CDrumMap& o) const { return !Equals(o); }

    // Places the used keys of a drum track into the row that suits their number and answers that
    // row (1, 2, 3 or 5): one key in the middle of row 1; two to five keys around the middle of
    // rows 2 and 3; six keys across the middle of row 2; more keys into free places of row 5,
    // searching outwards from the middle. A key placed where it already stands elsewhere in the row
    // swaps places with the key it displaces, so no key stands twice.
    int AssignKeys(const std::bitset<256>& usedKeys);

    const BYTE* Bytes() const { return &m_keys[0][0]; }

private:
    // Puts key at column of row index r; a key already elsewhere in the row takes the displaced
    // key's old place.
    void Place(int r, BYTE key, int column);

    BYTE m_keys[kRows][kPositions];
};

// Reads one byte (the old-version score reader's helper).
BYTE ReadStreamByte(CQsnReadStream& stream);
