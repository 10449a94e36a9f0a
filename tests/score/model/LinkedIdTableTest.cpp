#include "score/model/LinkedIdTable.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::vector<DWORD> Ids(size_t n, DWORD first)
{
    std::vector<DWORD> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

} // namespace

// Rows that stay in place and rows that move to the heap must keep their ids through every way a
// row is filled, copied and moved (the copies must not share a heap block).
TEST(LinkedIdRow, KeepsIdsInPlaceAndOnTheHeap)
{
    for (size_t n : {size_t{0}, size_t{1}, size_t{CIdRow::kInline}, size_t{CIdRow::kInline + 1}, size_t{300}}) {
        const std::vector<DWORD> ids = Ids(n, 7);
        CIdRow grown;
        for (DWORD id : ids) grown.push_back(id);
        EXPECT_EQ(grown, ids) << n;

        CIdRow assigned;
        assigned = ids;
        CIdRow copy(assigned);
        assigned.resize(n + 2, 9);   // the copy must not see this
        EXPECT_EQ(copy, ids) << n;
        EXPECT_EQ(assigned.back(), 9u) << n;

        CIdRow moved(std::move(copy));
        EXPECT_EQ(moved, ids) << n;
        EXPECT_TRUE(copy.empty()) << n;
        CIdRow target{1, 2, 3, 4, 5, 6, 7, 8};   // a heap row replaced by a move
        target = std::move(moved);
        EXPECT_EQ(target, ids) << n;
        EXPECT_EQ(std::vector<DWORD>(target), ids) << n;
    }
}

TEST(LinkedIdRow, ResizeEraseAndInsertKeepOrder)
{
    CIdRow row{1, 2, 3};
    row.resize(8, 0);   // past the in-place ids: the old ones move along
    EXPECT_EQ(row, (std::vector<DWORD>{1, 2, 3, 0, 0, 0, 0, 0}));
    row.resize(2);
    EXPECT_EQ(row, (std::vector<DWORD>{1, 2}));
    row.insert(row.begin(), 5);
    row.erase(row.begin() + 1);
    EXPECT_EQ(row, (std::vector<DWORD>{5, 2}));
}

TEST(LinkedIdTable, RowsDroppedByAResizeComeBackEmpty)
{
    CLinkedIdTable table{{1, 2}, {}, {}};
    table[2] = Ids(20, 100);
    ASSERT_EQ(table.size(), 3u);
    table.resize(1);
    table.resize(3);
    EXPECT_EQ(table, (std::vector<std::vector<DWORD>>{{1, 2}, {}, {}}));
    table.assign(2, {4});
    EXPECT_EQ(table, (std::vector<std::vector<DWORD>>{{4}, {4}}));
    EXPECT_THROW(table.resize(CLinkedIdTable::kMaxRows + 1), std::length_error);
}

// A row read from a file: the count is checked against the bytes left before anything grows.
TEST(LinkedIdRow, ReadsACountedListOrNothing)
{
    CQsnWriteStream w;
    w.WriteIdList(Ids(9, 40));
    CQsnReadStream whole(w, nullptr);
    CIdRow row{1};
    whole.ReadIdList(row);
    EXPECT_EQ(row, Ids(9, 40));
    EXPECT_FALSE(whole.IsOverrun());

    CQsnWriteStream shortList;   // nine ids announced, eight there
    shortList.Write(9, 2);
    for (DWORD id : Ids(8, 40)) shortList.Write(id, 4);
    CQsnReadStream cut(shortList, nullptr);
    cut.ReadIdList(row);
    EXPECT_TRUE(row.empty());
    EXPECT_TRUE(cut.IsOverrun());
}
