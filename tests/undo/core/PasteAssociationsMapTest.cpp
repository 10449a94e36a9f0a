/*
 * Exercises a map that keeps two separate kinds of entry: objects by id, where the first entry
 * stays, and measures by id plus position, where the nearest entry at or before the asked position
 * answers. Each test fills its own map with addresses of local objects and compares the returned
 * pointers, so identity is what counts and not equal content.
 */
#include "TestModel.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

namespace {

TEST(PasteAssociationsMap, FindMeasureTakesTheLastEntryAtOrBeforeThePosition)
{
    CPasteAssociationsMap map;
    CMeasure first(1), second(2), other(3);
    map.AddMeasure(40, 0x4000, &second);   // entered out of order on purpose
    map.AddMeasure(40, 0, &first);
    map.AddMeasure(41, 0x100, &other);

    struct Case { DWORD measure; LONG position; CMeasure* want; };
    // Measure 40 has entries at 0 and 0x4000, so 0x3FFF still gives first and 0x4000 already gives
    // second. Position -1 lies before both and finds nothing.
    const Case cases[] = {
        {40, 0, &first},      {40, 0x3FFF, &first}, {40, 0x4000, &second},
        {40, 0x8000, &second}, {40, -1, nullptr},    {41, 0xFF, nullptr},
        {41, 0x100, &other},  {42, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(map.FindMeasure(c.measure, c.position), c.want);
    }
}

TEST(PasteAssociationsMap, FirstAssociationWinsAndMeasuresAreNotRecorded)
{
    CPasteAssociationsMap map;
    CScoreObject note(TAG_NOTE, 500), note2(TAG_NOTE, 501);
    CMeasure measure(600);

    EXPECT_EQ(map.Add(50, &note), &note);
    EXPECT_EQ(map.Add(50, &note2), &note);   // the first one stays
    EXPECT_EQ(map.Find(50), &note);

    EXPECT_EQ(map.Add(40, &measure), &measure);
    EXPECT_EQ(map.Find(40), nullptr);
    EXPECT_EQ(map.Add(40, &note2), &note2);  // a measure did not take the id

    EXPECT_EQ(map.Add(60, static_cast<CScoreObject*>(nullptr)), nullptr);
    EXPECT_EQ(map.Add(60, &note2), &note2);  // nothing was entered for the null object
    EXPECT_EQ(map.Find(61), nullptr);
}

TEST(PasteAssociationsMap, ClearEmptiesBothMaps)
{
    CPasteAssociationsMap map;
    CScoreObject note(TAG_NOTE, 500), note2(TAG_NOTE, 501);
    CMeasure measure(600);
    map.Add(50, &note);
    map.AddMeasure(40, 0, &measure);
    EXPECT_FALSE(map.IsEmpty());
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.Find(50), nullptr);
    EXPECT_EQ(map.FindMeasure(40, 0), nullptr);
    // Getting note2 back shows that id 50 was free again; a surviving entry would have returned
    // note.
    EXPECT_EQ(map.Add(50, &note2), &note2);
}

}   // namespace
