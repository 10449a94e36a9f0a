/*
 * Checks the drum map, a table of five rows by 25 columns that gives a key for a row and a
 * position code. The tests compare lookups in both directions, a stream round trip with shorter
 * input, and the placing of a set of used keys in one row. Row numbers passed to lookups and
 * returned by AssignKeys count from 1, while Get, Set and SetDefaultRow take a row index from 0,
 * so the tests subtract 1 when they go from one to the other.
 */
#include "score/stream/DrumMap.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <vector>

namespace {

// Position code of column 0; column c has code kCode0 + c, so valid codes end at kCode0 + 24 and a
// lookup outside them gives 0.
constexpr LONG kCode0 = 557048;

// A key above 255 makes bitset::set throw, so a bad table entry cannot pass unnoticed.
std::bitset<256> Keys(std::initializer_list<int> keys)
{
    std::bitset<256> set;
    for (int k : keys) set.set(static_cast<size_t>(k));
    return set;
}

int CountInRow(const CDrumMap& map, int rowIndex, BYTE key)
{
    int n = 0;
    for (int c = 0; c < CDrumMap::kPositions; ++c) n += map.Get(rowIndex, c) == key;
    return n;
}

} // namespace

TEST(DrumMap, DefaultRowsAndLookups)
{
    CDrumMap map;
    EXPECT_EQ(map.GetKey(1, kCode0 + 8), 46);
    EXPECT_EQ(map.GetKey(1, kCode0 + 7), 0);
    EXPECT_EQ(map.GetKey(3, kCode0 + 4), 35);
    EXPECT_EQ(map.GetKey(5, kCode0), 36);
    EXPECT_EQ(map.GetKey(5, kCode0 + 24), 81);
    EXPECT_EQ(map.GetKey(6, kCode0 + 8), 46);  // rows are taken modulo 5
    // Row 0 wraps to row 5.
    EXPECT_EQ(map.GetKey(0, kCode0), 36);
    EXPECT_EQ(map.GetKey(5, kCode0 - 1), 0);
    EXPECT_EQ(map.GetKey(5, kCode0 + 25), 0);

    EXPECT_EQ(map.FindPosition(1, 46), kCode0 + 8);
    EXPECT_EQ(map.FindPosition(2, 38), kCode0 + 6);
    // Key 36 is in row 5 but not in row 1, and the search stays within the row asked for.
    EXPECT_EQ(map.FindPosition(1, 36), -1);

    CDrumMap changed;
    changed.SetDefaultRow(0, 2);  // no such kind: row cleared
    EXPECT_EQ(changed.GetKey(3, kCode0 + 4), 0);
    EXPECT_FALSE(changed.Equals(map));
    changed.SetDefaultRow(3, 2);
    EXPECT_TRUE(changed.Equals(map));
    changed.Clear();
    changed.ResetAll();
    EXPECT_EQ(changed, map);
}

TEST(DrumMap, ReadAndWriteByVersion)
{
    CDrumMap map;
    map.Set(0, 0, 99);
    map.Set(4, 24, 98);
    CQsnWriteStream w;
    map.Write(w);
    // One byte per cell, row after row: row index 4, column 24 lands at 4 * 25 + 24 = 124.
    ASSERT_EQ(w.GetLength(), 125u);
    EXPECT_EQ(w.GetData()[0], 99);
    EXPECT_EQ(w.GetData()[124], 98);

    CDrumMap back;
    // Emptied first, so that default keys cannot hide cells the read missed.
    back.Clear();
    CQsnReadStream r(w, nullptr);
    back.Read(r);
    EXPECT_EQ(back, map);

    // Before version 576 only the last row is stored; the other rows keep their keys.
    std::vector<BYTE> old(25, 7);
    CQsnReadStream ro(CString(), nullptr);
    ro.SetData(old);
    ro.SetVersion(575);
    CDrumMap partial;
    partial.Read(ro);
    EXPECT_TRUE(ro.AtEnd());
    EXPECT_EQ(partial.GetKey(5, kCode0), 7);
    EXPECT_EQ(partial.GetKey(1, kCode0 + 8), 46);

    // Version 585 wants all 125 bytes, so 100 run out after four rows.
    CQsnReadStream cut(CString(), nullptr);
    cut.SetData(std::vector<BYTE>(100, 1));
    cut.SetVersion(585);
    partial.Read(cut);
    EXPECT_TRUE(cut.IsOverrun());
    EXPECT_EQ(ReadStreamByte(cut), 0);
}

TEST(DrumMap, AssignKeysPlacesByCount)
{
    struct Case {
        std::bitset<256> keys;
        int row;
        std::vector<std::pair<int, int>> placed;  // (column, key) in the result row
    };
    // The number of keys picks the row: none or seven give row 5, one gives row 1, two or six row
    // 2, three to five row 3.
    const Case cases[] = {
        {Keys({}), 5, {}},
        {Keys({46}), 1, {{12, 46}, {8, 49}}},  // 46 stood at column 8: the displaced 49 goes there
        {Keys({38, 42}), 2, {{10, 38}, {14, 42}, {6, 45}, {7, 53}}},
        {Keys({35, 38, 42}), 3, {{10, 35}, {12, 38}, {14, 42}}},
        {Keys({35, 36, 38, 42}), 3, {{10, 35}, {11, 36}, {12, 38}, {14, 42}}},
        {Keys({35, 36, 38, 42, 46}), 3, {{10, 35}, {11, 36}, {12, 38}, {13, 42}, {14, 46}}},
        {Keys({35, 36, 38, 40, 42, 46}), 2, {{9, 35}, {10, 36}, {11, 38}, {13, 40}, {14, 42}, {15, 46}}},
        {Keys({35, 36, 37, 38, 39, 40, 41}), 5, {{12, 39}, {13, 40}, {11, 41}, {4, 35}, {0, 36}}},
    };
    for (const auto& c : cases) {
        // AssignKeys rearranges the map, so each case starts from the defaults.
        CDrumMap map;
        EXPECT_EQ(map.AssignKeys(c.keys), c.row) << c.keys.count();
        for (auto [column, key] : c.placed) EXPECT_EQ(map.Get(c.row - 1, column), key) << c.keys.count() << " col " << column;
    }
}

TEST(DrumMap, AssignKeysNeverLeavesAUsedKeyTwiceOrMissing)
{
    std::mt19937 random(7);
    for (int n = 1; n <= 20; ++n) {
        for (int round = 0; round < 20; ++round) {
            // Keys are drawn from 27 to 87 until n different ones are set; a repeated draw leaves
            // the count as it was.
            std::bitset<256> keys;
            while (static_cast<int>(keys.count()) < n) keys.set(27 + random() % 61);
            CDrumMap map;
            const int row = map.AssignKeys(keys);
            for (int k = 0; k < 256; ++k) {
                if (keys[static_cast<size_t>(k)]) {
                    // A count of 2 would mean the key's old cell was not refilled, 0 that another
                    // key overwrote it.
                    EXPECT_EQ(CountInRow(map, row - 1, static_cast<BYTE>(k)), 1) << n << " key " << k;
                }
            }
        }
    }
}
