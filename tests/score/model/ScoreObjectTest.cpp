#include "score/model/ScoreObject.h"

#include "score/stream/ScoreDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

class MidiThing : public CMidiSyncObject {};

// A score object that records what LinkChildren offers it.
class Recorder : public CScoreObject {
public:
    explicit Recorder(DWORD id) : CScoreObject(TAG_MEAS, id) {}
    void ResolveLink(CLinkCandidate& candidate) override { offered.push_back(candidate->GetId()); }
    std::vector<DWORD> offered;
};

} // namespace

TEST(ScoreTags, TagsAreBigEndianLetters)
{
    EXPECT_EQ(MakeTag("stem"), 0x7374656Du);
    EXPECT_EQ(TagToString(MakeTag("scor")), CString("scor"));
    EXPECT_EQ(TagToString(TAG_STAF), CString("staf"));
}

TEST(ScoreObject, NewObjectHasClearFlagsAndNoPartner)
{
    CScoreObject o(TAG_PART, 12);
    EXPECT_EQ(o.GetTag(), TAG_PART);
    EXPECT_EQ(o.GetId(), 12u);
    EXPECT_FALSE(o.IsSelected());
    EXPECT_FALSE(o.IsHighlighted());
    EXPECT_FALSE(o.IsMarked());
    EXPECT_EQ(o.GetMidiObject(), nullptr);
    o.Select();
    o.MarkSelected();
    EXPECT_TRUE(o.IsMarked());
    o.Deselect();
    o.MarkSelected();
    EXPECT_FALSE(o.IsMarked());
}

TEST(ScoreObject, LinkingBothWays)
{
    CScoreObject a(TAG_MEAS, 1);
    MidiThing m;
    a.SetMidiObject(&m);
    EXPECT_EQ(a.GetMidiObject(), &m);
    EXPECT_EQ(m.GetScoreObject(), &a);
    a.SetMidiObject(&m);  // with the present partner: nothing changes
    EXPECT_EQ(m.GetScoreObject(), &a);

    MidiThing m2;
    m2.SetScoreObject(&a);  // the MIDI side links the score side and unlinks the old partner
    EXPECT_EQ(a.GetMidiObject(), &m2);
    EXPECT_EQ(m2.GetScoreObject(), &a);
    EXPECT_EQ(m.GetScoreObject(), nullptr);
}

TEST(ScoreObject, SecondScoreObjectTakesTheMidiObject)
{
    MidiThing m;
    auto a = std::make_unique<CScoreObject>(TAG_MEAS, 1);
    CScoreObject b(TAG_MEAS, 2);
    a->SetMidiObject(&m);
    b.SetMidiObject(&m);
    EXPECT_EQ(m.GetScoreObject(), &b);
    EXPECT_EQ(a->GetMidiObject(), &m);  // a still points one way
    a.reset();                          // destroying a leaves m pointing to b
    EXPECT_EQ(m.GetScoreObject(), &b);
    EXPECT_EQ(b.GetMidiObject(), &m);
}

TEST(ScoreObject, LinkToNullClearsOnlyThisSide)
{
    CScoreObject a(TAG_MEAS, 1);
    MidiThing m;
    a.SetMidiObject(&m);
    a.SetMidiObject(nullptr);
    EXPECT_EQ(a.GetMidiObject(), nullptr);
    EXPECT_EQ(m.GetScoreObject(), &a);
    m.Unlink();
}

TEST(ScoreObject, UnlinkAndDestructionClearThePartner)
{
    CScoreObject a(TAG_MEAS, 1);
    EXPECT_EQ(a.Unlink(), nullptr);  // no partner: nothing happens
    MidiThing m;
    a.SetMidiObject(&m);
    EXPECT_EQ(a.Unlink(), &m);
    EXPECT_EQ(m.GetScoreObject(), nullptr);
    EXPECT_EQ(a.GetMidiObject(), nullptr);

    auto m2 = std::make_unique<MidiThing>();
    a.SetMidiObject(m2.get());
    m2.reset();
    EXPECT_EQ(a.GetMidiObject(), nullptr);

    auto s = std::make_unique<CScoreObject>(TAG_MEAS, 3);
    MidiThing m3;
    m3.SetScoreObject(s.get());
    s.reset();
    EXPECT_EQ(m3.GetScoreObject(), nullptr);
}

TEST(ScoreObject, LinkChildrenOffersKnownIdsInRowOrder)
{
    Recorder owner(1);
    owner.LinkedIds() = {{5, 99, 3}, {}, {5}};
    CScoreObject a(TAG_STAF, 5), b(TAG_SYST, 3);
    CScoreIdMap map{{5, CLinkCandidate(&a)}, {3, CLinkCandidate(&b)}};
    owner.LinkChildren(map);
    EXPECT_EQ(owner.offered, (std::vector<DWORD>{5, 3, 5}));  // id 99 is unknown and skipped
    EXPECT_TRUE(owner.HasLinkedId(0, 99));
    EXPECT_FALSE(owner.HasLinkedId(1, 5));
    EXPECT_FALSE(owner.HasLinkedId(7, 5));
}

TEST(ScoreObject, ALinkCandidateGoesToOneOwnerOnly)
{
    struct Case {
        const char* name;
        bool inList;        // waiting in a load's list, or only linkable
        bool takenBefore;   // another container took it already
        bool asMeasure;     // taken as a CMeasureLike (it is one) or as a Recorder (it is not)
        bool taken;
    };
    struct CMeasureLike : CScoreObject {
        CMeasureLike() : CScoreObject(TAG_MEAS, 7) {}
    };
    const Case cases[] = {
        {"free", true, false, true, true},
        {"taken before", true, true, true, false},
        {"of another class", true, false, false, false},
        {"not in a list", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScoreObjectOwners list;
        list.push_back(std::make_unique<CMeasureLike>());
        CScoreObject* object = list[0].get();
        CLinkCandidate candidate = c.inList ? CLinkCandidate(list[0]) : CLinkCandidate(object);
        std::unique_ptr<CScoreObject> earlier;
        if (c.takenBefore) earlier = candidate.Take();

        const std::unique_ptr<CScoreObject> took = c.asMeasure ? std::unique_ptr<CScoreObject>(candidate.TakeAs<CMeasureLike>())
                                                               : std::unique_ptr<CScoreObject>(candidate.TakeAs<Recorder>());
        EXPECT_EQ(took.get(), c.taken ? object : nullptr);
        EXPECT_EQ(candidate.Get(), object);   // still shown after it was taken
        EXPECT_EQ(candidate.IsFree(), c.inList && !c.takenBefore && !c.taken);
        // Exactly one owner holds it (the sanitizers catch a second one).
        EXPECT_EQ((list[0] != nullptr) + (earlier != nullptr) + (took != nullptr), 1);
    }
}

TEST(ScoreObject, AnObjectTakesOnlyObjectsOfALaterKind)
{
    // Every object links every other: only links to a later kind may give ownership, so no two
    // objects can end up owning each other (which would free neither).
    struct Taker : CScoreObject {
        Taker(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
        void ResolveLink(CLinkCandidate& candidate) override
        {
            if (auto o = candidate.Take()) owned.push_back(std::move(o));
        }
        CScoreObjectOwners owned;
    };
    CScoreObjectOwners list;
    list.push_back(std::make_unique<Taker>(TAG_MEAS, 1));         // kind 5
    list.push_back(std::make_unique<Taker>(MakeTag("vert"), 2));  // kind 6
    list.push_back(std::make_unique<Taker>(MakeTag("vert"), 3));  // kind 6
    list.push_back(std::make_unique<Taker>(TAG_STAF, 4));         // kind 2
    std::vector<Taker*> takers;
    for (auto& o : list) {
        takers.push_back(static_cast<Taker*>(o.get()));
        o->LinkedIds().assign(1, {1, 2, 3, 4});
    }
    CScoreIdMap map;
    for (auto& o : list) map.insert_or_assign(o->GetId(), CLinkCandidate(o));
    // The vertical events link back first: neither takes the other, the measure or the staff.
    for (size_t i : {1u, 2u, 0u, 3u}) takers[i]->LinkChildren(map);

    EXPECT_TRUE(takers[1]->owned.empty());
    EXPECT_TRUE(takers[2]->owned.empty());
    ASSERT_EQ(takers[0]->owned.size(), 2u);   // the measure took both vertical events
    ASSERT_EQ(takers[3]->owned.size(), 1u);   // the staff took the measure, nothing of its own kind
    EXPECT_EQ(takers[3]->owned[0].get(), takers[0]);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_NE(list[3], nullptr);              // the staff stays with the list: nothing may take it
}

TEST(ScoreObject, IdIndexFindsTheFirstIndexOfShortAndLongLists)
{
    // Long lists are indexed, short ones searched: both answer the first index of a repeated id.
    std::vector<DWORD> longList;
    for (DWORD id = 0; id < 40; ++id) longList.push_back(1000 - id * 7);
    longList.push_back(1000 - 7 * 5);   // a repeat of index 5
    // A list in id order (as a staff's measures mostly are) is indexed without sorting.
    std::vector<DWORD> inOrder;
    for (DWORD id = 1; id <= 40; ++id) inOrder.push_back(id * 3);
    inOrder.insert(inOrder.begin() + 10, inOrder[10]);   // an adjacent repeat of index 10
    struct Case {
        const char* name;
        std::vector<DWORD> ids;
        DWORD id;
        int index;
    };
    const Case cases[] = {
        {"empty list", {}, 5, -1},
        {"short, first of a repeat", {4, 9, 4}, 4, 0},
        {"short, missing", {4, 9}, 5, -1},
        {"short, id 0 is an id", {0, 3}, 0, 0},
        {"long, first of a repeat", longList, 1000 - 7 * 5, 5},
        {"long, last", longList, 1000 - 7 * 39, 39},
        {"long, missing between", longList, 999, -1},
        {"long, missing above", longList, 5000, -1},
        {"long in order, first of a repeat", inOrder, 33, 10},
        {"long in order, last", inOrder, 120, 40},
        {"long in order, missing between", inOrder, 34, -1},
    };
    for (const Case& c : cases) {
        CIdIndex index;
        EXPECT_EQ(index.Find(c.ids, c.id), c.index) << c.name;
        EXPECT_EQ(index.Find(c.ids, c.id), c.index) << c.name << " (asked again)";
    }
    // Cleared, the index follows a changed list.
    CIdIndex index;
    std::vector<DWORD> ids = longList;
    EXPECT_EQ(index.Find(ids, 1000), 0);
    ids.assign(20, 77);
    index.Clear();
    EXPECT_EQ(index.Find(ids, 1000), -1);
    EXPECT_EQ(index.Find(ids, 77), 0);
}

TEST(ScoreObject, RepeatedIdsAreFoundInShortAndLongLists)
{
    std::vector<DWORD> distinct;
    for (DWORD id = 1; id <= 40; ++id) distinct.push_back(id * 3);
    std::vector<DWORD> repeatedAtEnds = distinct;
    repeatedAtEnds.back() = distinct.front();
    std::vector<DWORD> zeros(40, 0);
    struct Case {
        const char* name;
        std::vector<DWORD> ids;
        bool repeated;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"short distinct", {1, 2, 3}, false},
        {"short repeat", {1, 2, 1}, true},
        {"short zeros repeat freely", {0, 2, 0}, false},
        {"long distinct", distinct, false},
        {"long, first and last equal", repeatedAtEnds, true},
        {"long zeros", zeros, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasRepeatedId(c.ids), c.repeated) << c.name;
}

TEST(ScoreObject, IdMapKeepsEveryIdThroughGrowth)
{
    // Ids of a load: consecutive counter values, ids far apart, id 0 and the largest id; the table
    // grows many times while they go in, and a later entry for an id replaces the earlier one.
    std::vector<std::unique_ptr<CScoreObject>> objects;
    std::vector<DWORD> ids;
    for (DWORD id = 1; id <= 3000; ++id) ids.push_back(id);
    for (DWORD id : {0u, 0xFFFFFFFFu, 0x80000000u, 1u << 20, (1u << 20) + 4096}) ids.push_back(id);
    // Ids that differ only above the table's size, as a damaged file may hold.
    for (DWORD k = 1; k <= 200; ++k) ids.push_back(k << 22);
    CScoreIdMap map;
    for (DWORD id : ids) {
        objects.push_back(std::make_unique<CScoreObject>(TAG_MEAS, id));
        map.insert_or_assign(id, CLinkCandidate(objects.back().get()));
    }
    ASSERT_EQ(map.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_NE(map.Find(ids[i]), nullptr) << ids[i];
        EXPECT_EQ(map.Find(ids[i])->Get(), objects[i].get()) << ids[i];
    }
    for (DWORD missing : {3001u, 0xFFFFFFFEu, 2u << 20}) EXPECT_EQ(map.Find(missing), nullptr) << missing;

    CScoreObject later(TAG_STAF, 7);
    map.insert_or_assign(7, CLinkCandidate(&later));
    EXPECT_EQ(map.size(), ids.size());
    ASSERT_NE(map.Find(7), nullptr);
    EXPECT_EQ(map.Find(7)->Get(), &later);
    ASSERT_NE(map.Find(8), nullptr);
    EXPECT_EQ(map.Find(8)->Get(), objects[7].get());
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.Find(7), nullptr);
}

TEST(ScoreObject, IdMapOverLoadListsOffersTheListedObjects)
{
    // A load's table keeps indexes into the load's two lists: an id finds the object its slot
    // held when listed (a later record with the same id replaces an earlier one), free while the
    // slot owns it, still shown but no longer free once something took it. The room given at
    // first is too small: the table grows while the ids go in.
    CScoreObjectOwners owners;
    std::vector<CScoreObject*> objects;
    std::vector<DWORD> ids = {4, 9, 4, 1u << 22, 2u << 22};
    for (DWORD id = 100; id < 200; ++id) ids.push_back(id);
    for (DWORD id : ids) {
        owners.push_back(std::make_unique<CScoreObject>(TAG_MEAS, id));
        objects.push_back(owners.back().get());
    }
    CScoreIdMap map;
    map.UseLoadLists(objects.data(), owners.data(), 2);
    for (size_t i = 0; i < ids.size(); ++i) map.AssignIndex(ids[i], i);
    EXPECT_EQ(map.size(), ids.size() - 1);

    struct Case {
        DWORD id;
        int index;   // -1: not in the table
    };
    const Case cases[] = {{4, 2}, {9, 1}, {1u << 22, 3}, {2u << 22, 4}, {100, 5}, {199, 104}, {5, -1}, {0, -1}, {3u << 22, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CLinkCandidate* found = map.Find(c.id);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Get(), objects[static_cast<size_t>(c.index)]);
        EXPECT_TRUE(found->IsFree());
    }

    const std::unique_ptr<CScoreObject> took = map.Find(9)->Take();
    EXPECT_EQ(took.get(), objects[1]);
    EXPECT_EQ(owners[1], nullptr);
    ASSERT_NE(map.Find(9), nullptr);
    EXPECT_EQ(map.Find(9)->Get(), objects[1]);
    EXPECT_FALSE(map.Find(9)->IsFree());
    EXPECT_EQ(map.Find(9)->Take(), nullptr);

    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.Find(4), nullptr);
}

TEST(ScoreObject, CollectObjectsAppendsItself)
{
    CScoreObject a(TAG_MEAS, 1);
    CScoreObjectList list;
    a.CollectObjects(list);
    a.CollectObjects(list);
    EXPECT_EQ(list, (CScoreObjectList{&a, &a}));
}

TEST(ScoreDocument, NewIdIsCounterPlusOneAndCounterKeepsIt)
{
    CScoreDocumentData doc(41);
    EXPECT_EQ(doc.NewObjectId(), 42u);
    EXPECT_EQ(*doc.GetIdCounter(), 42u);
    EXPECT_EQ(NextObjectId(*doc.GetIdCounter()), 43u);
}
