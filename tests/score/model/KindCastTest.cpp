#include "score/model/KindCast.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The side part lies after the root in a leaf, so a cast between them moves the pointer; the
// other class has no side part.
struct CastRoot {
    virtual ~CastRoot() = default;
    int root = 0;
};
struct CastSide {
    virtual ~CastSide() = default;
    int side = 0;
};
struct CastLeaf : CastRoot, CastSide {
    int leaf = 0;
};
struct CastOther : CastRoot {
    int other = 0;
};
struct CastDeepLeaf : CastLeaf {
    int more = 0;
};

} // namespace

TEST(RememberedCast, AnswersAsDynamicCastWhateverTheOrderOfClasses)
{
    CastLeaf leaf1, leaf2;
    CastOther other1, other2;
    CastDeepLeaf deep;
    // Runs of one class (answered from the last answer), class changes, failures between
    // successes, and a derived class of a class already seen.
    const std::vector<CastRoot*> sequence = {&leaf1, &leaf1, &leaf2, &other1, &other2, &leaf2, &deep, &leaf1,
                                         &deep,  &other1, nullptr, &leaf2};
    for (size_t i = 0; i < sequence.size(); ++i) {
        CastRoot* object = sequence[i];
        EXPECT_EQ(RememberedCast<CastSide>(object), dynamic_cast<CastSide*>(object)) << i;
        // Back from the moved pointer: the object is met through another part of it.
        if (CastSide* side = dynamic_cast<CastSide*>(object)) EXPECT_EQ(RememberedCast<CastRoot>(side), object) << i;
    }
}

TEST(RememberedCast, KeepsTheConstOfTheObject)
{
    const CastLeaf leaf;
    const CastOther other;
    const std::vector<const CastRoot*> sequence = {&leaf, &other, &leaf, &leaf, &other};
    for (size_t i = 0; i < sequence.size(); ++i)
        EXPECT_EQ(RememberedCast<const CastSide>(sequence[i]), dynamic_cast<const CastSide*>(sequence[i])) << i;
}

TEST(KindCast, TheLikelyClassAndTheOthersGiveWhatDynamicCastGives)
{
    CastLeaf leaf;
    CastDeepLeaf deep;
    CastOther other;
    for (CastRoot* object : std::vector<CastRoot*>{&leaf, &deep, &other, &deep, &leaf, nullptr}) {
        EXPECT_EQ((KindCast<CastLeaf, CastLeaf>(object)), dynamic_cast<CastLeaf*>(object));
        EXPECT_EQ((KindCast<CastSide, CastLeaf>(object)), dynamic_cast<CastSide*>(object));
    }
}
