#include "score/model/PointerSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    int value = 0;
};

} // namespace

TEST(PointerSet, MembersAnswerOnceAndOthersNever)
{
    // Enough members to make the table grow several times from its first size; the objects lie
    // close together, as a load's objects do, so neighbouring pointers share hash bits.
    std::vector<Item> items(5000);
    CPointerSet<Item> set;
    for (size_t i = 0; i < items.size(); i += 2) EXPECT_TRUE(set.insert(&items[i]));
    EXPECT_EQ(set.size(), items.size() / 2);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(set.contains(&items[i]), i % 2 == 0) << i;
    // A second insert of a member changes nothing.
    EXPECT_FALSE(set.insert(&items[0]));
    EXPECT_EQ(set.size(), items.size() / 2);
}

TEST(PointerSet, NullIsNeverAMember)
{
    CPointerSet<Item> empty;
    EXPECT_FALSE(empty.contains(nullptr));
    Item item;
    EXPECT_FALSE(empty.contains(&item));
    EXPECT_FALSE(empty.insert(nullptr));
    EXPECT_TRUE(empty.empty());
    const std::vector<Item*> listed = {&item, nullptr, &item};
    const CPointerSet<Item> built(listed);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(built.count(&item), 1u);
    EXPECT_EQ(built.count(nullptr), 0u);
}
