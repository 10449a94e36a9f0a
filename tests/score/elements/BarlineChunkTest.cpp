// Barlines and jumps: parameters and their ranges, kinds derived from alternative endings, the
// record and its version gate, tool ids and the play-order roles of jump kinds.
#include "score/elements/BarlineChunk.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace barline_chunk_test {

namespace {

// A barline body as a file of the given version holds it.
void WriteBarlineBody(CQsnWriteStream& w, WORD version, int repeatCount, int layoutBreak)
{
    // The ids 100 and 101 come back as the bars before and after, {300} as the third list of
    // LinkedIds and 0x5 as the ending mask. Read takes the fields in the order of these writes.
    w.Write(6, 4);
    w.Write(100, 4);
    w.Write(101, 4);
    w.Write(1, 4);
    w.WriteIdList({300});
    w.Write(0x5, 4);
    w.Write(1, 1);
    // Before 518 there is no byte here. Writing one anyway would shift the layout break and the
    // last flag by one byte for a reader set to 517.
    if (version >= 518) w.Write(static_cast<DWORD>(repeatCount), 1);
    w.Write(static_cast<DWORD>(layoutBreak), 1);
    w.Write(7, 1);   // any non-zero byte is true
}

} // namespace

TEST(BarlineChunkTest, EndingsDeriveTheKind)
{
    struct Case {
        int kind;
        bool endingEnd;
        DWORD mask;
        int result;
    };
    // With an ending's end, a non-zero mask turns a single line into a right repeat, while mask 0
    // gives BARLINE_ENDING unless the line is a left repeat. A left repeat with a mask but no end
    // falls back to single.
    const Case cases[] = {
        {BARLINE_SINGLE, true, 0x1, BARLINE_RIGHT_REPEAT},
        {BARLINE_LEFT_REPEAT, false, 0x2, BARLINE_SINGLE},
        {BARLINE_SINGLE, true, 0, BARLINE_ENDING},
        {BARLINE_DOUBLE, true, 0, BARLINE_ENDING},
        {BARLINE_LEFT_REPEAT, true, 0, BARLINE_LEFT_REPEAT},
        {BARLINE_DOUBLE, false, 0, BARLINE_DOUBLE},
    };
    for (const Case& c : cases) {
        CBarlineChunk barline(1, nullptr, c.kind);
        barline.SetEndingEnd(c.endingEnd);
        barline.SetEndingMask(c.mask);
        EXPECT_EQ(barline.GetKind(), c.result) << c.kind << " " << c.endingEnd << " " << c.mask;
    }
    // Clearing the mask later leaves the right repeat.
    CBarlineChunk barline(1);
    barline.SetEndingEnd(true);
    barline.SetEndingMask(0x3);
    // The table gives BARLINE_ENDING for a single line with an end and mask 0. Here the mask 0x3
    // has already changed the kind, so the result depends on the order of the calls and not just
    // on the final values.
    barline.SetEndingMask(0);
    EXPECT_EQ(barline.GetKind(), BARLINE_RIGHT_REPEAT);
}

TEST(BarlineChunkTest, RepeatCountIsReadFromVersion518On)
{
    struct Case {
        WORD version;
        int stored;
        int repeatCount;
        int layoutBreak;
    };
    // At 517 the 5 never reaches the file and the count keeps its default 2. From 518 on the byte
    // is clamped to 2..8: 5 stays, 200 becomes 8 and 0 becomes 2.
    for (const Case c : {Case{517, 5, 2, 1}, Case{518, 5, 5, 1}, Case{585, 8, 8, 2}, Case{585, 200, 8, 9},
                         Case{585, 0, 2, 0}}) {
        CQsnWriteStream w;
        WriteBarlineBody(w, c.version, c.stored, c.layoutBreak);
        CQsnReadStream r(w, nullptr);
        // The version has to be set before Read, which decides by it whether a repeat count byte
        // follows.
        r.SetVersion(c.version);
        CBarlineChunk barline(1);
        barline.Read(r);
        // Ending exactly at the end shows that the right number of bytes was taken for this
        // version, even where the values happen to agree.
        EXPECT_TRUE(r.AtEnd()) << c.version;
        EXPECT_FALSE(r.IsOverrun());
        EXPECT_EQ(barline.GetKind(), BARLINE_DOUBLE_REPEAT);
        EXPECT_EQ(barline.GetRepeatCount(), c.repeatCount) << c.version << " " << c.stored;
        // Layout breaks outside 0..2 are clamped like a set value.
        EXPECT_EQ(barline.GetLayoutBreak(), std::min(c.layoutBreak, 2));
        EXPECT_EQ(barline.GetEndingMask(), 0x5u);
        EXPECT_TRUE(barline.IsEndingEnd());
        EXPECT_TRUE(barline.IsHidden());
        EXPECT_EQ(barline.GetBarBeforeId(), 100u);
        EXPECT_EQ(barline.GetBarAfterId(), 101u);
        EXPECT_EQ(barline.LinkedIds()[2], std::vector<DWORD>{300});
    }
}

TEST(BarlineChunkTest, ParamsAreClampedWhenSet)
{
    struct Case {
        int n;
        int value;
        int stored;
    };
    CBarlineChunk barline(1);
    // Parameter 1 is held to 0..1, parameter 2 to 0..2 and parameter 3 to 2..8, while 0 takes the
    // 7 unchanged. There is no parameter 4: setting it has no visible effect and it reads as 0.
    for (const Case c : {Case{0, 7, 7}, Case{1, 3, 1}, Case{1, 0, 0}, Case{2, 5, 2}, Case{2, -1, 0}, Case{3, 1, 2},
                         Case{3, 300, 8}, Case{3, 4, 4}, Case{4, 9, 0}}) {
        barline.SetParam(c.n, c.value);
        EXPECT_EQ(barline.GetParam(c.n), c.stored) << c.n << " " << c.value;
    }
}

TEST(BarlineChunkTest, RepeatKindsAndToolIds)
{
    struct Case {
        int kind;
        UINT tool;
    };
    // Kinds 1 to 6 have consecutive ids from 16456. Kinds 7 and 8 share the id of kind 4, and the
    // values just outside the range, 0 and 9, fall back to that of kind 1.
    const Case cases[] = {
        {1, 16456}, {2, 16457}, {3, 16458}, {4, 16459}, {5, 16460},
        {6, 16461}, {7, 16459}, {8, 16459}, {0, 16456}, {9, 16456},
    };
    for (const Case& c : cases) {
        CBarlineChunk barline(1, nullptr, c.kind);
        EXPECT_EQ(barline.GetToolId(), c.tool) << c.kind;
    }
}

TEST(BarlineChunkTest, JumpKindsHaveTheirRolesGroupsAndTools)
{
    struct Case {
        int kind;
        JumpRole role;
        JumpGroup group;
        UINT tool;
    };
    // The ids do not follow the kinds: 2 and 3 are swapped, and 11 and 12 lie in a separate range.
    // The unknown kinds 0 and 99 get the role, group and tool of kind 6.
    const Case cases[] = {
        {1, JumpRole::Instruction, JumpGroup::Text, 16462},  {2, JumpRole::Instruction, JumpGroup::Text, 16464},
        {3, JumpRole::Instruction, JumpGroup::Text, 16463},  {4, JumpRole::Instruction, JumpGroup::Text, 16465},
        {5, JumpRole::EndMark, JumpGroup::Text, 16466},      {6, JumpRole::Target, JumpGroup::Sign, 16467},
        {7, JumpRole::Instruction, JumpGroup::Text, 16470},  {8, JumpRole::Target, JumpGroup::Sign, 16471},
        {9, JumpRole::ToCoda, JumpGroup::Text, 16472},       {10, JumpRole::None, JumpGroup::Both, 16473},
        {11, JumpRole::Instruction, JumpGroup::Text, 16559}, {12, JumpRole::Instruction, JumpGroup::Text, 16560},
        {0, JumpRole::Target, JumpGroup::Sign, 16467},       {99, JumpRole::Target, JumpGroup::Sign, 16467},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CJumpChunk::RoleOfKind(c.kind), c.role) << c.kind;
        EXPECT_EQ(CJumpChunk::GroupOfKind(c.kind), c.group) << c.kind;
        EXPECT_EQ(CJumpChunk(1, c.kind).GetToolId(), c.tool) << c.kind;
    }
    // A kind too large for one byte is held at 255; plain truncation of 300 would give 44.
    EXPECT_EQ(CJumpChunk(1, 300).GetKind(), 255);
}

TEST(BarlineChunkTest, JumpsBelongToOneBarline)
{
    CBarlineChunk barline(1);
    CJumpChunk* coda = barline.AddJump(std::make_unique<CJumpChunk>(10, JUMP_CODA));
    barline.AddJump(std::make_unique<CJumpChunk>(11, JUMP_FINE));
    EXPECT_EQ(coda->GetBarline(), &barline);
    EXPECT_EQ(barline.FindJumpById(11)->GetKind(), JUMP_FINE);
    EXPECT_EQ(barline.FindJumpById(12), nullptr);
    auto removed = barline.RemoveJump(coda);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetBarline(), nullptr);
    EXPECT_FALSE(barline.HasJump(JUMP_CODA));
    // The pointer is still valid because removed owns the jump now. The barline no longer lists
    // it, so a second removal returns null.
    EXPECT_EQ(barline.RemoveJump(coda), nullptr);
    CScoreObjectList list;
    barline.CollectObjects(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetId(), 11u);
    EXPECT_EQ(list[1], &barline);
}

TEST(BarlineChunkTest, JumpRecordRoundTrips)
{
    CBarlineChunk barline(40);
    CJumpChunk* jump = barline.AddJump(std::make_unique<CJumpChunk>(10, JUMP_TO_CODA));
    jump->SetXOffset(-12);
    jump->SetPlacement(0x8000100);
    jump->SetHidden(true);
    CQsnWriteStream w;
    jump->WriteBody(w, false);
    EXPECT_EQ(w.GetLength(), 14u);
    CQsnReadStream r(w, nullptr);
    CJumpChunk read(10);
    read.Read(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(read.GetKind(), JUMP_TO_CODA);
    // The jump that was read has no barline object, only the id 40 taken from the barline that
    // owned the written one.
    EXPECT_EQ(read.GetBarlineId(), 40u);
    EXPECT_EQ(read.GetXOffset(), -12);
    EXPECT_EQ(read.GetPlacement(), 0x8000100u);
    EXPECT_TRUE(read.IsHidden());
    EXPECT_EQ(CJumpChunk(1).GetPlacement(), 0x8800e00u);
}

}  // namespace barline_chunk_test
