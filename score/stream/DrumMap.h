// The drum map of a staff: 5 rows (by the staff's visible line count 1..5) of 25 positions (own
// staff, 8 steps below to 16 steps above the bottom line), each holding a drum key; 125 bytes in
// the score file, written row by row.
#pragma once

#include "platform/core/Types.h"

class CQsnReadStream;
class CQsnWriteStream;

class CDrumMap {
public:
    static constexpr int kRows = 5;
    static constexpr int kPositions = 25;
    static constexpr int kBytes = kRows * kPositions;

    CDrumMap() { Clear(); }

    void Clear();
    // The key at (row, position); 0 outside the table.
    BYTE Get(int row, int position) const;
    void Set(int row, int position, BYTE key);
    // The first position of a row that holds the key; -1 when none.
    int FindKey(int row, BYTE key) const;

    // Whole map (from file version 576) or, below it, the 25 bytes of the last row.
    void Read(CQsnReadStream& stream);
    void Write(CQsnWriteStream& stream) const;

    bool operator==(const CDrumMap& o) const;
    bool operator!=(const CDrumMap& o) const { return !(*this == o); }

    const BYTE* Bytes() const { return &m_keys[0][0]; }

private:
    BYTE m_keys[kRows][kPositions];
};
