/*
 * Checks the compact list against std::vector as the reference. One test takes a list through
 * growth, copy, move and assignment at several sizes; the other applies one edit at a time to a
 * four-value list and compares the resulting order.
 */
#include "score/model/CompactList.h"

#include "platform/core/Types.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace {

// Ids(4, 7) gives 7, 8, 9, 10; n of 0 gives an empty vector.
std::vector<DWORD> Ids(size_t n, DWORD first)
{
    std::vector<DWORD> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

} // namespace

// A list takes the room of one pointer, and keeps its values through every way it is filled,
// grown, copied and moved (copies never share a block, a moved-from list is empty).
TEST(CompactList, KeepsValuesThroughGrowthCopiesAndMoves)
{
    static_assert(sizeof(CCompactList<DWORD>) == sizeof(void*));
    // 4 fills one block exactly and 5 goes one past it; 0 covers a list that never received a
    // value.
    for (size_t n : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{300}}) {
        const std::vector<DWORD> ids = Ids(n, 7);
        CCompactList<DWORD> grown;
        for (DWORD id : ids) grown.push_back(id);
        EXPECT_EQ(grown, ids) << n;

        CCompactList<DWORD> copy(grown);
        grown.resize(n + 2, 9);   // the copy must not see this
        EXPECT_EQ(copy, ids) << n;
        // Even for n = 0 the list now holds {9, 9}, so back() has an element to read.
        EXPECT_EQ(grown.back(), 9u) << n;

        CCompactList<DWORD> moved(std::move(copy));
        EXPECT_EQ(moved, ids) << n;
        EXPECT_TRUE(copy.empty()) << n;
        // The target starts with values of its own, so the move must replace them, not append.
        CCompactList<DWORD> target{1, 2, 3};
        target = std::move(moved);
        EXPECT_EQ(std::vector<DWORD>(target), ids) << n;
        target = grown;
        EXPECT_EQ(target.size(), n + 2) << n;
    }
}

TEST(CompactList, EditsKeepOrder)
{
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*edit)(CCompactList<DWORD>&);
        std::vector<DWORD> expected;
    };
    // Each edit starts from {1, 2, 3, 4}; erasing from begin() + 1 up to begin() + 3 drops 2 and
    // 3, leaving {1, 4}.
    const Case cases[] = {
        {"erase first", [](CCompactList<DWORD>& l) { l.erase(l.begin()); }, {2, 3, 4}},
        {"erase range", [](CCompactList<DWORD>& l) { l.erase(l.begin() + 1, l.begin() + 3); }, {1, 4}},
        {"erase nothing", [](CCompactList<DWORD>& l) { l.erase(l.end(), l.end()); }, {1, 2, 3, 4}},
        {"insert front while full", [](CCompactList<DWORD>& l) { l.insert(l.begin(), 0); }, {0, 1, 2, 3, 4}},
        {"push its own value while full", [](CCompactList<DWORD>& l) { l.push_back(l.front()); }, {1, 2, 3, 4, 1}},
        {"pop", [](CCompactList<DWORD>& l) { l.pop_back(); }, {1, 2, 3}},
        {"shrink", [](CCompactList<DWORD>& l) { l.resize(1); }, {1}},
        {"clear, then refill", [](CCompactList<DWORD>& l) { l.clear(); l.push_back(8); }, {8}},
    };
    for (const Case& c : cases) {
        CCompactList<DWORD> list;
        for (DWORD id : {1u, 2u, 3u, 4u}) list.push_back(id);   // a full block of four
        c.edit(list);
        EXPECT_EQ(list, c.expected) << c.name;
    }
}
