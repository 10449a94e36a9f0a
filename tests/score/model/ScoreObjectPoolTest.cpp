#include "platform/core/ObjectPool.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Score objects of every size take their memory from the objects' pool (plain heap under
// sanitizers) and give it back when deleted, also through a base pointer.
TEST(ScoreObjectPoolTest, ScoreObjectsUseThePool)
{
    CObjectPool& pool = CScoreObject::Pool();
    const std::size_t before = pool.GetLiveCount();
    {
        std::vector<std::unique_ptr<CScoreObject>> objects;
        objects.push_back(std::make_unique<CStemChunk>(1, 0, 0));
        objects.push_back(std::make_unique<CVerticalEventChunk>(2));
        objects.push_back(std::make_unique<CNoteChunk>(3, 0, 0));
        const std::size_t expected = CObjectPool::IsEnabled() ? before + objects.size() : before;
        EXPECT_EQ(pool.GetLiveCount(), expected);
    }
    EXPECT_EQ(pool.GetLiveCount(), before);
}
