#include "platform/core/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
};

bool Holds(const Block& b)
{
    return std::all_of(b.p, b.p + b.size, [&](unsigned char c) { return c == b.fill; });
}

}  // namespace

// Mixed sizes, freed in random order and allocated again across several chunks: every block is
// aligned, none overlaps another (each keeps its fill pattern) and freed blocks are reused.
TEST(ObjectPoolTest, MixedSizesStayApartAlignedAndAreReused)
{
    CObjectPool pool(16);
    const std::size_t sizes[] = {1, 8, 16, 17, 48, 72, 176, 200, 255, 256, 511, 512};
    std::mt19937 random(7);
    std::vector<Block> live;
    unsigned char fill = 1;
    const auto allocate = [&](std::size_t size) {
        auto* p = static_cast<unsigned char*>(pool.Allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % CObjectPool::kGranularity, 0u) << size;
        std::memset(p, fill, size);
        live.push_back({p, size, fill});
        fill = static_cast<unsigned char>(fill % 250 + 1);
    };
    for (int i = 0; i < 30000; ++i) allocate(sizes[i % std::size(sizes)]);
    EXPECT_GT(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetLiveCount(), live.size());
    for (int round = 0; round < 3; ++round) {
        std::shuffle(live.begin(), live.end(), random);
        const std::size_t chunks = pool.GetChunkCount();
        const std::size_t keep = live.size() / 2;
        for (std::size_t i = keep; i < live.size(); ++i) {
            ASSERT_TRUE(Holds(live[i])) << "block of " << live[i].size << " overwritten";
            pool.Free(live[i].p, live[i].size);
        }
        live.resize(keep);
        while (live.size() < 30000) allocate(sizes[live.size() % std::size(sizes)]);
        EXPECT_EQ(pool.GetChunkCount(), chunks) << "freed blocks were not reused";
    }
    for (const Block& b : live) ASSERT_TRUE(Holds(b)) << "block of " << b.size << " overwritten";
    for (const Block& b : live) pool.Free(b.p, b.size);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// The same size class hands back the block freed last; another class does not take it.
TEST(ObjectPoolTest, FreedBlockGoesBackToItsSizeClass)
{
    CObjectPool pool(16);
    void* a = pool.Allocate(72);
    void* b = pool.Allocate(72);
    EXPECT_EQ(pool.GetLiveBytes(), 144u);
    pool.Free(a, 72);
    void* other = pool.Allocate(176);
    EXPECT_NE(other, a);
    EXPECT_EQ(pool.Allocate(65), a);  // 65..72 bytes are one class
    EXPECT_EQ(pool.GetLiveBytes(), 72u + 72u + 176u);
    pool.Free(a, 65);
    pool.Free(b, 72);
    pool.Free(other, 176);
    pool.Free(nullptr, 72);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(pool.GetLiveBytes(), 0u);
}

// When the last block goes, the kept chunks stay mapped and the rest go back; the kept ones are
// carved again, no two blocks sharing memory, before any chunk is mapped anew.
TEST(ObjectPoolTest, EmptyPoolKeepsItsShareOfChunksAndCarvesThemAgain)
{
    CObjectPool pool(16);
    const std::size_t kKept = pool.GetKeptChunks();
    const std::size_t perChunk = CObjectPool::kChunkSize / 128;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < (kKept + 4) * perChunk; ++i) blocks.push_back(pool.Allocate(128));
    ASSERT_GT(pool.GetChunkCount(), kKept + 2);
    for (void* p : blocks) pool.Free(p, 128);
    EXPECT_EQ(pool.GetChunkCount(), kKept);
    blocks.clear();
    for (std::size_t i = 0; i < (kKept - 1) * perChunk; ++i) {
        auto* p = static_cast<unsigned char*>(pool.Allocate(128));
        std::memset(p, static_cast<int>(i % 251), 128);
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.GetChunkCount(), kKept);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char*>(blocks[i])[0], i % 251) << "block " << i << " overwritten";
    for (void* p : blocks) pool.Free(p, 128);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// When the last block goes, every chunk but one is given back, and the pool carves afresh.
TEST(ObjectPoolTest, EmptyPoolKeepsOneChunk)
{
    CObjectPool pool;
    std::vector<void*> blocks;
    for (int i = 0; i < 40000; ++i) blocks.push_back(pool.Allocate(128));
    ASSERT_GT(pool.GetChunkCount(), 2u);
    for (void* p : blocks) pool.Free(p, 128);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    void* p = pool.Allocate(128);
    std::memset(p, 0xAB, 128);
    pool.Free(p, 128);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

// Sizes above the pooled range come from the heap and go back to it.
TEST(ObjectPoolTest, LargeSizesBypassThePool)
{
    CObjectPool pool(16);
    const std::size_t size = CObjectPool::kMaxPooledSize + 1;
    void* p = pool.Allocate(size);
    std::memset(p, 1, size);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    pool.Free(p, size);
}
