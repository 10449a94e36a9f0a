// Which chords and events the tempo-change and dynamics lines take as members, and that members
// and lines forget each other whichever goes first.
#include "DynamicsFixture.h"

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <gtest/gtest.h>

namespace dynamics_members_test {

namespace {

using namespace dyn_fixture;
using measure_builder::CMeasureFiller;

// Bar 0: event a (0x1000: stems in voices 0 and 1), event b (0x3000: a rest in voice 1);
// bar 1: event c (0x2000: a stem in voice 1), event e (0x7000, after the end anchor at 0x6000:
// a stem in voice 1). Every element runs from bar 0 at 0x800 to bar 1 at 0x6000.
struct Music {
    explicit Music(const std::vector<Element>& elements) : d(2, elements)
    {
        if (!d.loaded) return;
        CMeasureFiller bar0(*d.Measure(0), 5000), bar1(*d.Measure(1), 6000);
        a = bar0.Event(0x1000);
        a0 = bar0.Stem(a, 0, 5);
        a1 = bar0.Stem(a, 1, 5);
        b = bar0.Event(0x3000);
        bar0.Rest(b, 1, 5);
        c = bar1.Event(0x2000);
        c1 = bar1.Stem(c, 1, 5);
        e = bar1.Event(0x7000);
        e1 = bar1.Stem(e, 1, 5);
        d.Rebuild();
    }
    Document d;
    CVerticalEventChunk *a = nullptr, *b = nullptr, *c = nullptr, *e = nullptr;
    CStemChunk *a0 = nullptr, *a1 = nullptr, *c1 = nullptr, *e1 = nullptr;
};

Element Over(DWORD tag, std::vector<BYTE> fields) { return {tag, std::move(fields), 0, 0x800, 1, 0x6000}; }

TEST(DynamicsMembers, DynamicsLinesTakeTheStemsOfTheirVoiceAndSkipRests)
{
    struct Case {
        const char* name;
        DWORD tag;
        int voice;
        std::vector<int> expected;   // 0 a0, 1 a1, 2 c1
    };
    const Case cases[] = {
        {"crescendo in voice 1", kCre, 1, {1, 2}},
        {"crescendo in every voice", kCre, -1, {0, 1, 2}},
        {"hairpin in voice 0", kDyn, 0, {0}},
        {"hairpin in voice 3", kDyn, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Music m({Over(c.tag, c.tag == kCre ? CrescendoFields(c.voice, 1, 0x8801000, 50, 105)
                                           : HairpinFields(c.voice, 1, 0x8801300, 50, 105, 512))});
        ASSERT_TRUE(m.d.loaded);
        auto* line = m.d.As<CDynamicsChunkData>();
        ASSERT_NE(line, nullptr);
        const CStemChunk* stems[] = {m.a0, m.a1, m.c1};
        std::vector<const CStemChunk*> expected;
        for (const int i : c.expected) expected.push_back(stems[i]);
        EXPECT_EQ(std::vector<const CStemChunk*>(line->GetMembers().begin(), line->GetMembers().end()), expected);
        EXPECT_EQ(m.e1->GetDynamicsLineCount(), 0);
        if (!expected.empty()) {
            EXPECT_TRUE(line->IsFirstMemberIn(expected.front()->GetVerticalEvent()));
            EXPECT_TRUE(line->IsLastMemberIn(expected.back()->GetVerticalEvent()));
            EXPECT_FALSE(line->IsFirstMemberIn(m.e));
        } else {
            EXPECT_FALSE(line->IsFirstMemberIn(m.a));
            EXPECT_FALSE(line->IsLastMemberIn(m.a));
        }
        // A voice change through the atom gathers the members again.
        m.d.t.Begin(0);
        line->ChangeVoice(&m.d.t, -1);
        m.d.t.End();
        EXPECT_EQ(line->GetMembers().size(), 3u);
    }
}

TEST(DynamicsMembers, TempoChangeLinesTakeEveryEventBetweenTheirAnchors)
{
    Music m({Over(kAcc, AccelerandoFields(0x8801000, 3, 100, 150))});
    ASSERT_TRUE(m.d.loaded);
    auto* line = m.d.As<CAccelerandoChunkData>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetMembers(), (std::vector<CVerticalEventChunk*>{m.a, m.b, m.c}));
    EXPECT_EQ(line->GetFirstVerticalEvent(), m.a);
    EXPECT_EQ(line->GetLastVerticalEvent(), m.c);
    EXPECT_EQ(m.a->GetTempoLineCount(), 1);
    EXPECT_EQ(m.e->GetTempoLineCount(), 0);
    // Built again, the members are not doubled.
    m.d.Rebuild();
    EXPECT_EQ(line->GetMembers().size(), 3u);
    EXPECT_EQ(m.a->GetTempoLineCount(), 1);
}

// Members that go first leave their lines; lines that go first leave their members (a dangling
// member would be followed on the next rebuild or by the destructor).
TEST(DynamicsMembers, MembersAndLinesForgetEachOther)
{
    Music m({Over(kAcc, AccelerandoFields(0x8801000, 3, 100, 150)), Over(kCre, CrescendoFields(-1, 1, 0x8801000, 50, 105))});
    ASSERT_TRUE(m.d.loaded);
    auto* acc = m.d.As<CAccelerandoChunkData>(0);
    auto* cre = m.d.As<CCrescendoChunkData>(1);
    ASSERT_TRUE(acc && cre);
    m.a->RemoveDurationChunk(m.a1).reset();
    EXPECT_EQ(cre->GetMembers(), (std::vector<CStemChunk*>{m.a0, m.c1}));
    m.d.Measure(1)->RemoveChunk(m.c).reset();
    EXPECT_EQ(acc->GetMembers(), (std::vector<CVerticalEventChunk*>{m.a, m.b}));
    EXPECT_EQ(cre->GetMembers(), (std::vector<CStemChunk*>{m.a0}));
    m.d.Rebuild();
    EXPECT_EQ(acc->GetMembers().size(), 2u);

    ASSERT_TRUE(cre->Delete(nullptr, 0));
    EXPECT_EQ(m.a0->GetDynamicsLineCount(), 0);
    ASSERT_TRUE(acc->Delete(nullptr, 0));
    EXPECT_EQ(m.a->GetTempoLineCount(), 0);
    EXPECT_EQ(m.b->GetTempoLineCount(), 0);
}

}  // namespace

}  // namespace dynamics_members_test
