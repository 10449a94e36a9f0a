// Voice order: the simple order, the reference from the neighbours, the tie and permanent-voice
// rules and the measure's pass over its events and the rest of the staff.
#include "score/model/VoiceOrder.h"
#include "score/model/System.h"

#include "MeasureBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace voice_order_test {

namespace {

using namespace measure_builder;

constexpr int C4 = 0x87FFE, E4 = 0x88000, G5 = 0x88009;
constexpr int kUp = CStemChunk::kDefaultStemHeight;
constexpr int kDown = -CStemChunk::kDefaultStemHeight;

// The chunk in each slot after the pass, as indices into the chunks the case made (-1 empty).
struct OrderCase {
    const char* name;
    // Builds the bar's events; answers the entries whose slots are checked, of the last event.
    std::function<std::vector<CDurationChunk*>(CMeasureFiller&, CMeasure&)> build;
    std::array<int, 4> slots;
};

std::array<int, 4> SlotsOf(const CVerticalEventChunk& event, const std::vector<CDurationChunk*>& made)
{
    std::array<int, 4> slots{-1, -1, -1, -1};
    for (int s = 0; s < 4; ++s) {
        const auto it = std::find(made.begin(), made.end(), event.GetVoiceEntry(s));
        if (it != made.end()) slots[static_cast<size_t>(s)] = static_cast<int>(it - made.begin());
    }
    return slots;
}

TEST(VoiceOrderTest, EventsTakeTheOrderOfTheirNeighbours)
{
    const OrderCase cases[] = {
        {"first event: the higher voice first",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* e = f.Event(0x1000);
             return std::vector<CDurationChunk*>{f.Stem(e, 0, 4, {{C4, 0}}), f.Stem(e, 1, 4, {{G5, 0}})};
         },
         {1, 0, -1, -1}},
        {"equal tops: the stem-up voice first",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* e = f.Event(0x1000);
             return std::vector<CDurationChunk*>{f.Stem(e, 0, 4, {{E4, 0}}, kDown), f.Stem(e, 1, 4, {{E4, 0}}, kUp)};
         },
         {1, 0, -1, -1}},
        {"occupied slots before empty ones",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* e = f.Event(0x1000);
             return std::vector<CDurationChunk*>{f.Stem(e, 3, 4, {{C4, 0}}), f.Rest(e, 2, 4)};
         },
         // The rest's position word lies above middle C.
         {1, 0, -1, -1}},
        {"a permanent voice keeps its slot",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* e = f.Event(0x1000);
             CStemChunk* low = f.Stem(e, 0, 4, {{C4, 0}});
             CStemChunk* high = f.Stem(e, 1, 4, {{G5, 0}});
             high->SetPermanentVoice(1);
             return std::vector<CDurationChunk*>{low, high};
         },
         {0, 1, -1, -1}},
        {"a grace event with nothing after it",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* e = f.Event(0x1000, true);
             return std::vector<CDurationChunk*>{f.Stem(e, 0, 5, {{C4, 0}}), f.Stem(e, 1, 5, {{G5, 0}})};
         },
         {1, 0, -1, -1}},
        {"a later event keeps to the bands of the one before",
         [](CMeasureFiller& f, CMeasure&) {
             // The event before holds its low voice in slot 0 (a permanent voice keeps it there).
             CVerticalEventChunk* a = f.Event(0x1000);
             f.Stem(a, 0, 4, {{C4, 0}})->SetPermanentVoice(0);
             f.Stem(a, 1, 4, {{G5, 0}})->SetPermanentVoice(1);
             // In simple order the high voice would come first.
             CVerticalEventChunk* b = f.Event(0x3000);
             return std::vector<CDurationChunk*>{f.Stem(b, 0, 4, {{G5 - 1, 0}}), f.Stem(b, 1, 4, {{C4 + 2, 0}})};
         },
         {1, 0, -1, -1}},
        {"a voice still sounding holds its slot in the reference",
         [](CMeasureFiller& f, CMeasure&) {
             CVerticalEventChunk* a = f.Event(0x1000);
             f.Stem(a, 0, 4, {{G5, 0}});
             f.Stem(a, 2, 2, {{C4, 0}})->SetPermanentVoice(2);   // a whole note under the quarters
             f.Stem(f.Event(0x3000), 0, 4, {{G5, 0}});
             // The low voice goes where the whole note still sounds, slot 2, not to slot 1.
             CVerticalEventChunk* c = f.Event(0x5000);
             return std::vector<CDurationChunk*>{f.Stem(c, 0, 4, {{C4, 0}}), f.Stem(c, 1, 4, {{G5, 0}})};
         },
         {1, -1, 0, -1}},
    };
    for (const OrderCase& c : cases) {
        auto part = LoadEmptyStaff(1);
        CMeasure* m = MeasureAt(*part, 0);
        CMeasureFiller fill(*m);
        const std::vector<CDurationChunk*> made = c.build(fill, *m);
        m->RecalcTimes();
        m->ReorderVoicesHere(nullptr);
        const auto* last = dynamic_cast<const CVerticalEventChunk*>(m->FindPrevChunk(nullptr, TAG_VERT));
        ASSERT_NE(last, nullptr) << c.name;
        EXPECT_EQ(SlotsOf(*last, made), c.slots) << c.name;
        for (int s = 0; s < 4; ++s)
            if (const CDurationChunk* entry = last->GetVoiceEntry(s)) {
                EXPECT_EQ(entry->GetVoice(), s) << c.name;
            }
    }
}

// Event A holds a high stem in slot 0 and a low one in slot 1 tied into event B; B holds the tied
// stem in slot 0 and another stem in slot `otherSlot`.
struct TiedBar {
    std::unique_ptr<CPart> part;
    CMeasure* measure = nullptr;
    CVerticalEventChunk* b = nullptr;
    CStemChunk* tied = nullptr;
    CStemChunk* other = nullptr;

    TiedBar(int otherSlot, int tiedPermanentVoice)
    {
        part = LoadEmptyStaff(1);
        measure = MeasureAt(*part, 0);
        CMeasureFiller f(*measure);
        CVerticalEventChunk* a = f.Event(0x1000);
        f.Stem(a, 0, 4, {{G5, 0}});
        CStemChunk* from = f.Stem(a, 1, 4, {{C4, 0}, {E4, 0}});
        b = f.Event(0x3000);
        tied = f.Stem(b, 0, 4, {{C4, 0}, {E4, 0}});
        other = f.Stem(b, otherSlot, 4, {{C4 + 1, 0}});
        tied->SetPermanentVoice(tiedPermanentVoice);
        for (int n = 0; n < 2; ++n) from->GetNote(n)->TieTo(tied->GetNote(n));
        measure->RecalcTimes();
    }
};

TEST(VoiceOrderTest, TiesAndPermanentVoicesLimitTheCandidates)
{
    struct Case {
        const char* name;
        int otherSlot;
        int tiedPermanentVoice;
        int validCandidates;
        int tiedSlot;
        int otherSlotAfter;
    };
    const Case cases[] = {
        // Without the tie the chord would stay in slot 0, nearer the bands of the event before;
        // the tie keeps it in the voice it comes from.
        {"a tied chord stays in its voice", 1, -1, 3, 1, 0},
        // The permanent voice 0 and the tie's voice 1 cannot both hold: the simple order.
        {"every candidate breaks a rule", 3, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TiedBar bar(c.otherSlot, c.tiedPermanentVoice);
        CVoiceOrderFinder finder;
        VoiceOrder order{};
        EXPECT_TRUE(finder.FindOrder(bar.b, order)) << c.name;
        EXPECT_EQ(finder.GetValidCount(), c.validCandidates) << c.name;
        bar.measure->ReorderVoicesHere(nullptr);
        EXPECT_EQ(bar.tied->GetVoice(), c.tiedSlot) << c.name;
        EXPECT_EQ(bar.other->GetVoice(), c.otherSlotAfter) << c.name;
        EXPECT_EQ(bar.b->GetVoiceEntry(c.tiedSlot), bar.tied) << c.name;
    }
}

TEST(VoiceOrderTest, TheMeasurePassRunsOnAlongTheStaff)
{
    struct Case {
        const char* name;
        bool tablature;
        bool noNeighbours;
        std::array<bool, 3> swapped;   // per bar: the high voice moved to slot 0
    };
    const Case cases[] = {
        {"on to the end of the staff", false, false, {false, true, true}},
        {"this measure only", false, true, {false, true, false}},
        {"nothing on a tablature staff", true, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        auto part = LoadEmptyStaff(3);
        std::vector<CVerticalEventChunk*> events;
        for (int bar = 0; bar < 3; ++bar) {
            CMeasure* m = MeasureAt(*part, bar);
            CMeasureFiller f(*m, 5000 + 100 * static_cast<DWORD>(bar));
            if (bar == 0 && c.tablature) f.Clef(0, CLEF_TABLATURE);
            CVerticalEventChunk* e = f.Event(0x1000);
            f.Stem(e, 0, 4, {{C4, 0}});
            f.Stem(e, 1, 4, {{G5, 0}});
            events.push_back(e);
        }
        part->GetGrid()->RelinkKeysAndClefs();
        part->GetGrid()->RecalcTimes();
        MeasureAt(*part, 1)->ReorderVoices(nullptr, false, c.noNeighbours);
        for (size_t bar = 0; bar < 3; ++bar) {
            const auto* top = static_cast<const CStemChunk*>(events[bar]->GetVoiceEntry(0));
            EXPECT_EQ(top->GetNote(0)->GetPositionWord() == G5, c.swapped[bar]) << c.name << " bar " << bar;
        }
    }
}

TEST(VoiceOrderTest, CostWeighsMatchedSlotsRanksDirectionsAndDistance)
{
    auto part = LoadEmptyStaff(1);
    CMeasure* m = MeasureAt(*part, 0);
    CMeasureFiller f(*m);
    CVerticalEventChunk* ref = f.Event(0x1000);
    f.Stem(ref, 0, 4, {{G5, 0}}, kUp);
    CVerticalEventChunk* cand = f.Event(0x3000);
    f.Stem(cand, 0, 4, {{G5, 0}}, kDown);
    f.Stem(cand, 1, 4, {{0x87FD0, 0}}, kUp);   // far below
    m->RecalcTimes();
    CVoicesStruct reference;
    reference.Init(ref, nullptr);
    reference.Rank(0);
    CVoicesStruct identity;
    identity.Init(cand, nullptr);
    const VoiceOrder swap{1, 0, 2, 3};
    CVoicesStruct swapped;
    swapped.Init(cand, &swap);
    // The lone entry ends last of the four end times: rank 3.
    ASSERT_NE(reference.GetEntry(0), nullptr);
    EXPECT_EQ(reference.GetEntry(0)->rank, 3);
    // Slot 0 matched: the directions differ by 2, the bands overlap; three unmatched slots.
    EXPECT_EQ(CVoiceOrderFinder::Cost(reference, identity, kIdentityVoiceOrder), (2 + 30) * 1000 * 10 + 3 * 10000000LL);
    // Slot 0 matched with the far voice: same direction, the squared distance capped at 999; the
    // two occupied slots differ from the given simple order.
    EXPECT_EQ(CVoiceOrderFinder::Cost(reference, swapped, kIdentityVoiceOrder), (30 * 1000 + 999) * 10 + 3 * 10000000LL + 2);
    EXPECT_TRUE(identity.Equals(identity));
    EXPECT_FALSE(identity.Equals(swapped));
}

} // namespace

}  // namespace voice_order_test
