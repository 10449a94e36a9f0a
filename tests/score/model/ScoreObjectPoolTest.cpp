#include "platform/core/ObjectPool.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Score objects of every size take their memory from the objects' pool (plain heap under
// sanitizers) and give it back when deleted, also through a base pointer. An object's linked-id
// table is a block of the same pool beside it, made with its rows and freed with the object.
TEST(ScoreObjectPoolTest, ScoreObjectsUseThePool)
{
    CObjectPool& pool = CScoreObject::Pool();
    const std::size_t before = pool.GetLiveCount();
    // The object and, when its table has rows, the table's block.
    const auto blocksOf = [](const CScoreObject& object) -> std::size_t { return object.LinkedIds().Words().empty() ? 1 : 2; };
    const std::size_t per = CObjectPool::IsEnabled() ? 1 : 0;
    {
        std::vector<std::unique_ptr<CScoreObject>> objects;
        objects.push_back(std::make_unique<CStemChunk>(1, 0, 0));
        objects.push_back(std::make_unique<CVerticalEventChunk>(2));
        objects.push_back(std::make_unique<CNoteChunk>(3, 0, 0));
        std::size_t blocks = 0;
        for (const auto& object : objects) {
            EXPECT_FALSE(object->LinkedIds().empty()) << "a new element has its link rows";
            blocks += blocksOf(*object);
        }
        EXPECT_EQ(pool.GetLiveCount(), before + per * blocks);
        // One deleted through its base pointer gives back its own blocks only.
        const std::size_t last = blocksOf(*objects.back());
        objects.pop_back();
        EXPECT_EQ(pool.GetLiveCount(), before + per * (blocks - last));
    }
    EXPECT_EQ(pool.GetLiveCount(), before);
}
