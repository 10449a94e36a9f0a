/*
 * Keeps a table of drum keys, one byte per cell, and translates between staff positions and keys
 * in both directions. Lookups by position code take a 1-based row that wraps around, while plain
 * cell access and the default filling take a 0-based index and refuse one out of range. AssignKeys
 * rearranges one row for a set of used keys and returns its 1-based number, which GetKey and
 * FindPosition accept as it is.
 */
#include "score/stream/DrumMap.h"

#include "score/stream/QsnStream.h"

#include <cstring>
#include <vector>

namespace {

// Each kind widens the one before it around the same middle, so column 12 holds 49 in all five
// rows.
const BYTE kDefaultRows[CDrumMap::kRows][CDrumMap::kPositions] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 46, 44, 45, 69, 49, 51, 53, 74, 54, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 0, 0, 0, 0},
    {0, 0, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 0, 0},
    {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81},
};

// Rows wrap in both directions: 1 gives 0, 6 gives 0 again, and 0 gives 4, because the negative
// remainder is lifted by kRows.
int RowIndex(int row)
{
    const int r = (row - 1) % CDrumMap::kRows;
    return r < 0 ? r + CDrumMap::kRows : r;
}

} // namespace

void CDrumMap::Clear() { std::memset(m_keys, 0, sizeof(m_keys)); }

void CDrumMap::SetDefaultRow(int kind, int row)
{
    if (row < 0 || row >= kRows) return;
    std::memset(m_keys[row], 0, kPositions);
    if (kind >= 1 && kind <= kRows) std::memcpy(m_keys[row], kDefaultRows[kind - 1], kPositions);
}

void CDrumMap::ResetAll()
{
    for (int i = 0; i < kRows; ++i) SetDefaultRow(i + 1, i);
}

// With the default map, row 1 at code 557060 reads column 12 and gives 49.
BYTE CDrumMap::GetKey(int row, LONG positionCode) const
{
    if (positionCode < kFirstPositionCode || positionCode > kLastPositionCode) return 0;
    return m_keys[RowIndex(row)][positionCode - kFirstPositionCode];
}

// Key 0 matches the first empty cell, so on a default row 1 it gives 557048 and not -1.
LONG CDrumMap::FindPosition(int row, BYTE key) const
{
    const int r = RowIndex(row);
    for (int c = 0; c < kPositions; ++c)
        if (m_keys[r][c] == key) return kFirstPositionCode + c;
    return -1;
}

BYTE CDrumMap::Get(int rowIndex, int column) const
{
    if (rowIndex < 0 || rowIndex >= kRows || column < 0 || column >= kPositions) return 0;
    return m_keys[rowIndex][column];
}

void CDrumMap::Set(int rowIndex, int column, BYTE key)
{
    if (rowIndex < 0 || rowIndex >= kRows || column < 0 || column >= kPositions) return;
    m_keys[rowIndex][column] = key;
}

void CDrumMap::Read(CQsnReadStream& stream)
{
    if (stream.GetVersion() >= kVersionFullMap) {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kPositions; ++c) m_keys[r][c] = stream.ReadByte();
    } else {
        for (int c = 0; c < kPositions; ++c) m_keys[kRows - 1][c] = stream.ReadByte();
    }
}

// The order, row by row, must match the full-map branch of Read.
void CDrumMap::Write(CQsnWriteStream& stream) const
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kPositions; ++c) stream.Write(m_keys[r][c], 1);
}

bool CDrumMap::Equals(const CDrumMap& other) const { return std::memcmp(m_keys, other.m_keys, sizeof(m_keys)) == 0; }

void CDrumMap::Place(int r, BYTE key, int column)
{
    for (int c = 0; c < kPositions; ++c) {
        if (m_keys[r][c] == key) {
            m_keys[r][c] = m_keys[r][column];
            break;
        }
    }
    m_keys[r][column] = key;
}

int CDrumMap::AssignKeys(const std::bitset<256>& usedKeys)
{
    std::vector<BYTE> keys;
    for (int k = 0; k < 256; ++k)
        if (usedKeys[static_cast<size_t>(k)]) keys.push_back(static_cast<BYTE>(k));

    // Columns for 1 to 6 keys, in ascending key order, and the row (1-based) they go into.
    struct Layout { int row; std::vector<int> columns; };
    // Indexed by the number of keys, so no keys at all returns row 5 untouched.
    static const Layout kLayouts[] = {
        {5, {}},
        {1, {12}},
        {2, {10, 14}},
        {3, {10, 12, 14}},
        {3, {10, 11, 12, 14}},
        {3, {10, 11, 12, 13, 14}},
        {2, {9, 10, 11, 13, 14, 15}},
    };
    if (keys.size() < std::size(kLayouts)) {
        const Layout& layout = kLayouts[keys.size()];
        // On a default row 3, keys 36, 38 and 42 go to columns 10, 12 and 14: 36 overwrites 45, 38
        // swaps with the 49 at column 12, and 42 swaps with the 53 at column 14.
        for (size_t i = 0; i < keys.size(); ++i) Place(layout.row - 1, keys[i], layout.columns[i]);
        return layout.row;
    }

    // Seven or more: every key row 5 lacks goes to the first place, from the middle outwards
    // (12, 13, 11, 14, 10, ... 23, 1), whose present key is not a used key.
    const int r = kRows - 1;
    for (BYTE key : keys) {
        bool present = false;
        for (int c = 0; c < kPositions; ++c) present = present || m_keys[r][c] == key;
        if (present) continue;
        for (int step = 0; step <= 22; ++step) {
            const int c = 12 + (step % 2 ? (step + 1) / 2 : -(step / 2));
            // A key placed earlier in this loop is itself a used key, so later keys pass over its
            // cell.
            if (!usedKeys[m_keys[r][c]]) {
                m_keys[r][c] = key;
                break;
            }
        }
    }
    return kRows;
}

BYTE ReadStreamByte(CQsnReadStream& stream) { return stream.ReadByte(); }
