#include "score/model/LinkedIdTable.h"

#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace linked_id_table_test {

namespace {

std::vector<DWORD> Ids(size_t n, DWORD first)
{
    std::vector<DWORD> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

std::vector<std::vector<DWORD>> Rows(const CLinkedIdTable& table)
{
    std::vector<std::vector<DWORD>> rows;
    for (size_t r = 0; r < table.size(); ++r) rows.push_back(table[r]);
    return rows;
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

// The rows of a table share one block: growing, shrinking or editing one row moves the ids of the
// rows after it, and rows added or dropped move them all. Every row must keep its own ids.
TEST(LinkedIdTable, RowsKeepTheirIdsWhileOthersChange)
{
    std::vector<std::vector<DWORD>> alternate{{1}, {2, 3}, {4}};
    for (DWORD i = 0; i < 100; ++i) alternate[i % 2 == 0 ? 0 : 2].push_back(100 + i);
    struct Case {
        const char* name;
        void (*change)(CLinkedIdTable&);
        std::vector<std::vector<DWORD>> expected;
    };
    const Case cases[] = {
        {"first row grows past the first block", [](CLinkedIdTable& t) { t[0].resize(12, 7); },
         {{1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {2, 3}, {4}}},
        {"middle row shrinks", [](CLinkedIdTable& t) { t[1].resize(1); }, {{1}, {2}, {4}}},
        {"middle row cleared, then filled",
         [](CLinkedIdTable& t) {
             t[1].clear();
             t[1] = std::vector<DWORD>{8, 9, 10};
         },
         {{1}, {8, 9, 10}, {4}}},
        {"pushes into alternate rows",
         [](CLinkedIdTable& t) {
             for (DWORD i = 0; i < 100; ++i) t[i % 2 == 0 ? 0 : 2].push_back(100 + i);
         },
         alternate},
        {"insert and erase in the middle row",
         [](CLinkedIdTable& t) {
             t[1].insert(t[1].begin() + 1, 5);
             t[1].erase(t[1].begin());
         },
         {{1}, {5, 3}, {4}}},
        {"a row added, then two dropped",
         [](CLinkedIdTable& t) {
             t.resize(4);
             t[3].push_back(6);
             t.resize(2);
             t.resize(3);
         },
         {{1}, {2, 3}, {}}},
        {"a row copied onto another of the same table", [](CLinkedIdTable& t) { t[2] = t[1]; }, {{1}, {2, 3}, {2, 3}}},
    };
    for (const Case& c : cases) {
        CLinkedIdTable table{{1}, {2, 3}, {4}};
        c.change(table);
        EXPECT_TRUE(table == c.expected) << c.name;
        const CLinkedIdTable copy(table);   // a copy owns its own block
        table[1].push_back(99);
        EXPECT_TRUE(copy == c.expected) << c.name;
        CLinkedIdTable moved(std::move(table));
        EXPECT_TRUE(table.empty()) << c.name;
        EXPECT_EQ(moved[1].back(), 99u) << c.name;
    }
}

// A table laid out in one step must read as one sized row by row and take later changes as that
// one does (its room is what it claims); a table that has rows already keeps them.
TEST(LinkedIdTable, LaidOutRowsMatchRowsSizedOneByOne)
{
    struct Case {
        std::vector<uint32_t> sizes;
        size_t idRoom;
    };
    const Case cases[] = {{{1, 4, 0}, 0}, {{1, 0, 0}, 6}, {{2, 0, 3, 1}, 0}, {{0}, 0}, {{1, 0, 5}, 64}};
    for (const Case& c : cases) {
        CLinkedIdTable laid;
        switch (c.sizes.size()) {
        case 1: laid.LayOut({c.sizes[0]}, c.idRoom); break;
        case 3: laid.LayOut({c.sizes[0], c.sizes[1], c.sizes[2]}, c.idRoom); break;
        default: laid.LayOut({c.sizes[0], c.sizes[1], c.sizes[2], c.sizes[3]}, c.idRoom); break;
        }
        CLinkedIdTable sized;
        sized.resize(c.sizes.size(), c.idRoom);
        for (size_t r = 0; r < c.sizes.size(); ++r) sized[r].resize(c.sizes[r], 0);
        EXPECT_EQ(Rows(laid), Rows(sized)) << c.sizes.size() << " rows";
        const auto change = [](CLinkedIdTable& t) {
            t[0].push_back(9);
            for (DWORD i = 0; i < 20; ++i) t[t.size() - 1].push_back(100 + i);
            t[0][0] = 5;
        };
        change(laid);
        change(sized);
        EXPECT_EQ(Rows(laid), Rows(sized)) << c.sizes.size() << " rows, changed";
    }

    CLinkedIdTable kept{{1, 2}, {3}};
    kept.LayOut({1, 4, 0});
    EXPECT_EQ(kept, (std::vector<std::vector<DWORD>>{{1, 2}, {3}}));
}

}  // namespace linked_id_table_test
