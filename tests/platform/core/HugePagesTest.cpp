#include "platform/core/HugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool IsMapped(const void* block)
{
    unsigned char resident = 0;
    errno = 0;
    return ::mincore(const_cast<void*>(block), 4096, &resident) == 0 || errno != ENOMEM;
}

char* Map(std::size_t bytes)
{
    auto* block = static_cast<char*>(MapHugePageBlock(bytes, bytes));
    EXPECT_NE(block, nullptr);
    if (block) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageSize, 0u);
    }
    return block;
}

}  // namespace

// Without a reuse scope a block goes back to the system at once; inside one it is carved again
// (its bytes as they were), a reader's block (not reusable) is never kept, and the kept blocks
// are unmapped when the scope ends.
TEST(HugePagesTest, GivenBackBlocksAreReusedOnlyInsideAScope)
{
    char* outside = Map(kHugePageSize);
    std::memset(outside, 0x5a, 64);
    UnmapHugePageBlock(outside, kHugePageSize);
    EXPECT_FALSE(IsMapped(outside));

    char* kept = nullptr;
    {
        const CHugePageBlockReuse reuse;
        char* first = Map(kHugePageSize);
        std::memset(first, 0x5a, 64);
        UnmapHugePageBlock(first, kHugePageSize);
        EXPECT_TRUE(IsMapped(first));
        char* again = Map(kHugePageSize / 3);   // a smaller block takes the kept page
        EXPECT_EQ(again, first);
        EXPECT_EQ(again[63], 0x5a);

        char* read = Map(kHugePageSize);
        UnmapHugePageBlock(read, kHugePageSize, false);
        EXPECT_FALSE(IsMapped(read));

        UnmapHugePageBlock(again, kHugePageSize / 3);
        kept = again;
        {
            const CHugePageBlockReuse nested;   // the inner scope's end keeps them
        }
        EXPECT_TRUE(IsMapped(kept));
    }
    EXPECT_FALSE(IsMapped(kept));
}

// A kept run of several pages serves smaller blocks from its head on; a block larger than any
// kept run is mapped afresh; beyond kHugePageBlocksKept, blocks given back are unmapped.
TEST(HugePagesTest, KeptRunsAreSplitAndBounded)
{
    const CHugePageBlockReuse reuse;
    char* run = Map(2 * kHugePageSize);
    UnmapHugePageBlock(run, 2 * kHugePageSize);
    char* head = Map(kHugePageSize);
    char* tail = Map(kHugePageSize);
    EXPECT_EQ(head, run);
    EXPECT_EQ(tail, run + kHugePageSize);
    UnmapHugePageBlock(head, kHugePageSize);
    char* larger = Map(2 * kHugePageSize);
    EXPECT_NE(larger, head);
    UnmapHugePageBlock(larger, 2 * kHugePageSize);
    UnmapHugePageBlock(tail, kHugePageSize);

    // The blocks below first carve the four kept pages; given back, they fill the room, then go.
    const std::size_t room = kHugePageBlocksKept / kHugePageSize;
    std::vector<char*> blocks;
    for (std::size_t i = 0; i < room + 2; ++i) blocks.push_back(Map(kHugePageSize));
    for (char* block : blocks) UnmapHugePageBlock(block, kHugePageSize);
    EXPECT_TRUE(IsMapped(blocks[room - 1]));
    EXPECT_FALSE(IsMapped(blocks[room]));
    EXPECT_FALSE(IsMapped(blocks[room + 1]));
}
