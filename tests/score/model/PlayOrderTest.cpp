// The play order of a part: repeats, endings and jump marks unfolded into the bars a performance
// plays, with the pass of each entry, and the searches over an order.
#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/PlayOrder.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One setting of barline b (barline b starts bar b; the end barline of bar b is b + 1).
struct Mark {
    Mark(int b, int k = 0, std::vector<int> j = {}, DWORD mask = 0, bool end = false, int count = 0)
        : barline(b), kind(k), jumps(std::move(j)), endingMask(mask), endingEnd(end), repeatCount(count)
    {
    }
    int barline;
    int kind;                // barline kind, 0 keeps it
    std::vector<int> jumps;  // jump kinds
    // Bit n - 1 stands for ending n, so 1 is the first ending, 2 the second and 3 both; 0 leaves
    // the loaded mask alone.
    DWORD endingMask;
    bool endingEnd;
    int repeatCount;         // 0 keeps the default
};

// Each test builds a part with Make, unfolds it into a CPlayOrder and compares bar indexes. The
// fixture owns only the part made last, and Bar looks its systems up in that one.
class PlayOrderTest : public ::testing::Test {
protected:
    void SetUp() override { part_records::RegisterGridCreators(); }

    // Loads a one-staff part of the given bars and applies the marks to its barlines. The call
    // replaces m_part, so a reference or system pointer taken from an earlier part is dead
    // afterwards. Barline numbers run from 0 to bars inclusive.
    CPart& Make(int bars, const std::vector<Mark>& marks)
    {
        m_part = grid_document::LoadGrid(1, bars);
        EXPECT_NE(m_part, nullptr);
        // Jump ids count up from here across all marks, so no two jumps of one part share an id.
        DWORD id = 5000;
        // The loaded records say 3; a new barline says 2.
        for (int b = 0; b <= bars; ++b) m_part->GetGrid()->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
        for (const Mark& m : marks) {
            CBarlineChunk* barline = m_part->GetGrid()->GetBarline(m.barline);
            if (m.endingMask) barline->StoreEndingMask(m.endingMask);
            if (m.endingEnd) barline->StoreEndingEnd(true);
            if (m.kind) barline->SetParam(CBarlineChunk::PARAM_KIND, m.kind);
            if (m.repeatCount) barline->StoreRepeatCount(m.repeatCount);
            for (int kind : m.jumps) barline->AddJump(std::make_unique<CJumpChunk>(id++, kind));
        }
        return *m_part;
    }

    CSystem* Bar(int j) const { return m_part->GetGrid()->GetSystem(j); }

    // Reduces an order to its zero-based bar indexes in playing order, so a whole order can be
    // compared with a literal list.
    static std::vector<int> Bars(const CPlayOrder& order)
    {
        std::vector<int> bars;
        for (const auto& e : order.GetEntries()) bars.push_back(e.systemIndex);
        return bars;
    }

    static std::vector<int> Passes(const CPlayOrder& order)
    {
        std::vector<int> passes;
        for (const auto& e : order.GetEntries()) passes.push_back(e.pass);
        return passes;
    }

    std::unique_ptr<CPart> m_part;
};

constexpr int L = BARLINE_LEFT_REPEAT;
constexpr int R = BARLINE_RIGHT_REPEAT;

TEST_F(PlayOrderTest, UnfoldsRepeatsEndingsAndJumps)
{
    struct Case {
        const char* name;
        int bars;
        std::vector<Mark> marks;
        std::vector<int> expected;
    };
    // In the endings case bar 2 is ending 1 and bar 3 is ending 2, so the passes play 0 1 2 and 0
    // 1 3, then bar 4 follows. A To Coda is passed over until an al Coda jump has been taken, but
    // with no such jump in the part it leaps at once: 0 1 4. A dal segno without its segno ends
    // the order. After a plain da capo the replay stops at the jump's barline, while after a dal
    // segno it plays on. The repeat count is read from the left repeat, not the right one.
    const Case cases[] = {
        {"plain bars", 4, {}, {0, 1, 2, 3}},
        {"A B A B C", 3, {{0, L}, {2, R}}, {0, 1, 0, 1, 2}},
        {"A B A B C without the left repeat", 3, {{2, R}}, {0, 1, 0, 1, 2}},
        {"repeat count 3", 3, {{0, L, {}, 0, false, 3}, {2, R}}, {0, 1, 0, 1, 0, 1, 2}},
        {"first and second endings", 5, {{0, L}, {2, 0, {}, 1}, {3, R, {}, 2}, {4, 0, {}, 0, true}}, {0, 1, 2, 0, 1, 3, 4}},
        {"da capo al fine", 4, {{4, 0, {JUMP_DC_AL_FINE}}, {2, 0, {JUMP_FINE}}}, {0, 1, 2, 3, 0, 1}},
        {"da capo al coda", 6, {{4, 0, {JUMP_DC_AL_CODA, JUMP_CODA}}, {2, 0, {JUMP_TO_CODA}}}, {0, 1, 2, 3, 0, 1, 4, 5}},
        {"to coda without an al coda jump", 5, {{2, 0, {JUMP_TO_CODA}}, {4, 0, {JUMP_CODA}}}, {0, 1, 4}},
        {"dal segno without a segno", 4, {{2, 0, {JUMP_DAL_SEGNO}}}, {0, 1}},
        {"dal segno to its segno", 4, {{1, 0, {JUMP_SEGNO}}, {3, 0, {JUMP_DAL_SEGNO}}}, {0, 1, 2, 1, 2, 3}},
        {"da capo after bar 3 of 5", 5, {{3, 0, {JUMP_DA_CAPO}}}, {0, 1, 2, 0, 1, 2}},
        {"da capo al fine without a fine", 3, {{2, 0, {JUMP_DC_AL_FINE}}}, {0, 1}},
    };
    for (const Case& c : cases) {
        CPart& part = Make(c.bars, c.marks);
        CPlayOrder order;
        part.BuildPlayOrder(order);
        EXPECT_EQ(Bars(order), c.expected) << c.name;
    }
}

TEST_F(PlayOrderTest, PassesCountEarlierEntriesOfTheSameBar)
{
    CPart& part = Make(3, {{0, L}, {2, R}});
    CPlayOrder order;
    part.BuildPlayOrder(order);
    // The bars are 0 1 0 1 2, so the second 0 and 1 get pass 1 and bar 2, played once, gets pass
    // 0.
    EXPECT_EQ(Passes(order), (std::vector<int> {0, 0, 1, 1, 0}));
    EXPECT_EQ(order.GetEntry(2).system, Bar(0));
}

TEST_F(PlayOrderTest, RepeatCountsAboveThirtyTwoPlayEveryPass)
{
    for (int count : {40, 255}) {
        CPart& part = Make(3, {{0, L, {}, 0, false, count}, {2, R}});
        CPlayOrder order;
        part.BuildPlayOrder(order);
        // Bars 0 and 1 play count times and bar 2 once. For 40 that is 81 entries: the last bar 0
        // is entry 78 with pass 39, and bar 2 is entry 80.
        ASSERT_EQ(order.GetCount(), 2 * count + 1) << count;
        EXPECT_EQ(order.GetEntry(2 * count - 2).pass, count - 1) << count;
        EXPECT_EQ(order.GetEntry(2 * count).systemIndex, 2) << count;
    }
}

TEST_F(PlayOrderTest, ThirtyTwoEndingsEachPlayOnce)
{
    std::vector<Mark> marks {{0, L}};
    // Bar k alone is ending k. The last one uses bit 31, the top bit of a DWORD, hence the
    // unsigned 1 in the shift.
    for (int k = 1; k <= 32; ++k) marks.push_back({k, 0, {}, DWORD {1} << (k - 1)});
    marks.push_back({33, 0, {}, 0, true});
    CPart& part = Make(34, marks);
    CPlayOrder order;
    part.BuildPlayOrder(order);
    std::vector<int> expected;
    for (int k = 1; k <= 32; ++k) {
        expected.push_back(0);
        expected.push_back(k);
    }
    expected.push_back(33);
    EXPECT_EQ(Bars(order), expected);
}

TEST_F(PlayOrderTest, NestedLeftRepeatWithAnEndingMaskKeepsAllItsPasses)
{
    // A nested left repeat of count 40 playing in endings 1 and 2 of the outer section: each
    // outer pass gives the nested bars 40 passes, 80 in all, beyond any 64-bit mask.
    CPart& part = Make(4, {{0, L}, {1, L, {}, 3, false, 40}, {3, R}});
    CPlayOrder order;
    part.BuildPlayOrder(order);
    // Counts plays per bar, which leaves the interleaving of the passes unchecked.
    int counts[4] = {};
    for (const auto& e : order.GetEntries()) ++counts[e.systemIndex];
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 80);
    EXPECT_EQ(counts[2], 80);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(order.GetEntry(order.GetCount() - 1).systemIndex, 3);
}

TEST_F(PlayOrderTest, TwoBuildsGiveEqualOrders)
{
    CPart& part = Make(8, {{0, L}, {2, 0, {}, 1}, {3, R, {}, 2}, {4, 0, {JUMP_SEGNO}, 0, true}, {6, 0, {JUMP_DS_AL_CODA, JUMP_CODA}},
                           {5, 0, {JUMP_TO_CODA}}});
    CPlayOrder first;
    CPlayOrder second;
    part.BuildPlayOrder(first);
    part.BuildPlayOrder(second);
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_EQ(first, second);
    // The repeat gives 0 1 2 0 1 3, then 4 5 reach the jump on barline 6. It returns to the segno
    // at bar 4, and this time the To Coda on barline 5 leaps to the coda at bar 6.
    EXPECT_EQ(Bars(first), (std::vector<int> {0, 1, 2, 0, 1, 3, 4, 5, 4, 6, 7}));
}

TEST_F(PlayOrderTest, EmptyOrderAndPartWithoutBars)
{
    CPlayOrder order;
    EXPECT_TRUE(order.IsEmpty());
    EXPECT_EQ(order.FindEntryAtTime(0), -1);
    EXPECT_EQ(order.GetEntryStartTime(0), 0);
    EXPECT_EQ(order.GetTotalLength(), 0);
    EXPECT_EQ(order.GetMidiSystem(0), nullptr);
    // The order gets an entry first, so that the check below proves that Build empties it even
    // when the part is null.
    order.Append({0, nullptr, 0});
    CPlayOrderBuilder(nullptr).Build(order);
    EXPECT_TRUE(order.IsEmpty());
}

TEST_F(PlayOrderTest, FindsTheNearestPlayedBar)
{
    // Bar 2 is skipped by the To Coda; bar 4 and 5 lie past a Fine.
    CPart& part = Make(6, {{2, 0, {JUMP_TO_CODA}}, {3, 0, {JUMP_CODA}}, {4, 0, {JUMP_FINE}}});
    CPlayOrder order;
    part.BuildPlayOrder(order);
    // Without an al Fine jump the Fine does not stop play, so bars 4 and 5 are still in the order.
    ASSERT_EQ(Bars(order), (std::vector<int> {0, 1, 3, 4, 5}));
    // This destroys the first part, so from here on Bar gives systems of the second one.
    CPart& cut = Make(6, {{5, 0, {JUMP_DC_AL_FINE}}, {2, 0, {JUMP_FINE}}});
    CPlayOrder fine;
    cut.BuildPlayOrder(fine);
    ASSERT_EQ(Bars(fine), (std::vector<int> {0, 1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(fine.FindSystem(Bar(5)), -1);
    // The results are entry indexes, not bar numbers. The first flag allows a search forward, the
    // second backward: nothing follows bar 5, so the search falls back to bar 4, and with forward
    // alone it finds nothing.
    EXPECT_EQ(fine.FindNearestSystem(Bar(5), true, true), 4);
    EXPECT_EQ(fine.FindNearestSystem(Bar(5), true, false), -1);
    // A bar that is played needs neither flag, and of its entries 1 and 6 the first is returned.
    EXPECT_EQ(fine.FindNearestSystem(Bar(1), false, false), 1);
}

TEST_F(PlayOrderTest, NearestSearchStepsForwardFirst)
{
    CPart& part = Make(5, {{2, 0, {JUMP_TO_CODA}}, {3, 0, {JUMP_CODA}}});
    CPlayOrder order;
    part.BuildPlayOrder(order);
    ASSERT_EQ(Bars(order), (std::vector<int> {0, 1, 3, 4}));
    // Bar 2 is not played; its next played neighbour, bar 3, is entry 2, and the one before it,
    // bar 1, is entry 1.
    EXPECT_EQ(order.FindNearestSystem(Bar(2), true, true), 2);
    EXPECT_EQ(order.FindNearestSystem(Bar(2), false, true), 1);
    EXPECT_EQ(order.FindNearestSystem(nullptr, true, true), -1);
}

}  // namespace
