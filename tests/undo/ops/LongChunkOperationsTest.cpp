// The atoms of spanning elements on a loaded score: each done, undone and redone, with the
// failures and merges that concern it, and a seeded random run of edits that undoes to the very
// bytes it started from.
#include "undo/ops/LongChunkOperations.h"
#include "score/elements/VerticalEventChunk.h"

#include "../../score/elements/LongChunkFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace long_chunk_operations_test {

namespace {

using span_fixture::Document;
using span_fixture::Element;

// What the file does not hold of the test kind, read back after each step.
struct Values {
    bool hidden;
    // The voice stays at -9 when the document has no data to read, a value none of these tests
    // sets, so a missing record cannot pass for one with an ordinary voice.
    int voice;
    int pitch;
    int property;
    std::string name;
    int records;
    int anchors;
    // The defaulted comparison covers each field and also supplies the != that EXPECT_NE uses, so
    // a field added here takes part in the checks as soon as Read fills it.
    bool operator==(const Values&) const = default;
};

Values Read(const Document& d)
{
    Values v{false, -9, 0, 0, "", d.Staff()->GetSpanningCount(), 0};
    // Anchors are counted by walking the chunks of the staff's measures rather than by asking the
    // record, so an anchor left behind in a measure, or lost from it, shows up.
    for (int j = 0; j < d.Staff()->GetMeasureCount(); ++j)
        for (int k = 0; k < d.Measure(j)->GetChunkCount(); ++k) v.anchors += d.Measure(j)->GetChunk(k)->IsLongChunkEnd() ? 1 : 0;
    if (const test_span::Data* data = d.Data()) {
        // The stored flag is read instead of IsHidden, whose answer can also come from the
        // members.
        v.hidden = data->GetStoredHidden();
        v.voice = data->voice;
        v.pitch = data->pitch;
        v.property = data->mainProperty;
        v.name = data->name.GetString();
    }
    return v;
}

struct AtomRow {
    const char* name;
    // The atom is built by a function because it needs the record and staff of a document that is
    // loaded afresh for each row.
    std::function<std::unique_ptr<CAtomOperation>(Document&)> make;
    // What Add must return. A refused atom must also leave the values as they were and no entry in
    // the history.
    bool accepted;
};

TEST(LongChunkOperations, EachAtomDoUndoRedo)
{
    const std::vector<AtomRow> rows = {
        {"hide", [](Document& d) { return std::make_unique<COpHideLongChunk>(d.Record(), true); }, true},
        {"voice", [](Document& d) { return std::make_unique<COpLongChunkVoice>(d.Record(), 3); }, true},
        {"base pitch", [](Document& d) { return std::make_unique<COpLongChunkBasePitchEx>(d.Record(), 0x8800c00); }, true},
        {"property", [](Document& d) { return std::make_unique<COpLongChunkProperty>(d.Record(), 0, 7); }, true},
        {"label", [](Document& d) { return std::make_unique<COpLongChunkUncommonName>(d.Record(), CString("poco")); }, true},
        {"delete the end anchor", [](Document& d) { return std::make_unique<COpLongChunkEndDel>(d.Record()->GetEndAnchor()); }, true},
        {"create a record", [](Document& d) { return std::make_unique<COpLongChunkCreate>(d.Staff(), test_span::kDataTag, 7777, 0); }, true},
        {"create a record of a tag no kind makes", [](Document& d) { return std::make_unique<COpLongChunkCreate>(d.Staff(), MakeTag("zzz-"), 7777, 0); }, false},
        {"create a record with a taken id", [](Document& d) { return std::make_unique<COpLongChunkCreate>(d.Staff(), test_span::kDataTag, d.Record()->GetId(), 0); }, false},
        {"create an anchor of the other kind's tag",
         [](Document& d) { return std::make_unique<COpLongChunkEndCreate>(d.Record(), d.Measure(1), MakeTag("tup["), 7778, 0x100); }, false},
    };
    for (const AtomRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
        ASSERT_TRUE(d.loaded);
        const Values before = Read(d);
        const std::vector<BYTE> bytes = d.Save();
        d.t.Begin(0);
        // The atom is built inside the open action and handed to Add, which both performs it and
        // reports whether it was accepted.
        EXPECT_EQ(d.t.Add(row.make(d)), row.accepted);
        d.t.End();
        if (!row.accepted) {
            EXPECT_EQ(Read(d), before);
            // The action was begun and ended around a refused atom, so this also checks that an
            // action with nothing in it does not become an undo step.
            EXPECT_EQ(d.history.GetCount(), 0u);
            continue;
        }
        const Values after = Read(d);
        // Without this check a row whose atom changed nothing visible to Read would pass the undo
        // and redo checks trivially.
        EXPECT_NE(after, before);
        // The second round undoes a state that a redo produced, which catches an atom that uses up
        // what it stored the first time it is undone or redone.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(Read(d), before);
            EXPECT_EQ(d.Save(), bytes);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(Read(d), after);
        }
    }
}

// A staff finds its records by id in constant time: the lookup follows creation, deletion, undo,
// redo, an id that changes and a list that names one id twice (the first listed is found).
TEST(LongChunkOperations, RecordsAreFoundByIdThroughEveryChangeOfTheList)
{
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    CStaff* staff = d.Staff();
    const DWORD loaded = d.Record()->GetId();
    // An ASSERT that fails in here leaves only the lambda, and the test body carries on after the
    // call. The lambda must return void for ASSERT_NE to compile.
    const auto found = [&](std::initializer_list<DWORD> present, std::initializer_list<DWORD> absent) {
        for (DWORD id : present) {
            CLongChunkData* record = staff->FindLongChunkData(id);
            ASSERT_NE(record, nullptr) << id;
            EXPECT_EQ(record->GetId(), id);
            EXPECT_TRUE(record->IsListedByStaff()) << id;
        }
        for (DWORD id : absent) EXPECT_EQ(staff->FindLongChunkData(id), nullptr) << id;
    };
    found({loaded}, {7001});
    d.t.Begin(0);
    // The three creations share one action, so a single Undo further down removes them all and a
    // single Redo brings them all back.
    for (DWORD id : {7001u, 7002u, 7003u}) ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkCreate>(staff, test_span::kDataTag, id, 0)));
    d.t.End();
    found({loaded, 7001, 7002, 7003}, {});
    d.t.Begin(0);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkDel>(staff->FindLongChunkData(7002))));
    d.t.End();
    found({loaded, 7001, 7003}, {7002});
    ASSERT_TRUE(d.history.Undo());   // the deletion
    found({loaded, 7001, 7002, 7003}, {});
    // The list was loaded, 7001, 7002, 7003, so 7002 belongs at index 2. An undo that appended the
    // record would put it at 3.
    EXPECT_EQ(staff->IndexOfLongChunkData(staff->FindLongChunkData(7002)), 2);
    ASSERT_TRUE(d.history.Undo());   // the creations
    found({loaded}, {7001, 7002, 7003});
    // Only the creations are redone. The deletion is a later step that stays undone, which is why
    // 7002 is expected again.
    ASSERT_TRUE(d.history.Redo());
    found({loaded, 7001, 7002, 7003}, {});

    // A new id: found by it, no longer by the old one.
    CLongChunkData* renamed = staff->FindLongChunkData(7001);
    // From here on the list and ids are changed directly, not through the transaction, and the
    // test makes no further use of the history.
    renamed->SetId(7100);
    found({7100}, {7001});
    EXPECT_EQ(staff->FindLongChunkData(7100), renamed);

    // One id twice: the first listed answers, whichever came last; when it goes, the other.
    CLongChunkData* second = staff->AdoptLongChunkData(std::make_unique<test_span::Data>(7003));
    CLongChunkData* first = staff->FindLongChunkData(7003);
    ASSERT_NE(first, second);
    EXPECT_TRUE(second->IsListedByStaff());
    // Index 0 puts this third record of the same id ahead of the others, so the lookup has to
    // switch to it although it was added last.
    CLongChunkData* front = staff->AdoptLongChunkData(std::make_unique<test_span::Data>(7003), 0);
    EXPECT_EQ(staff->FindLongChunkData(7003), front);
    staff->RemoveLongChunkData(front).reset();
    EXPECT_EQ(staff->FindLongChunkData(7003), first);
    // The removed record is kept alive in this pointer, unlike the one before, because its state
    // after leaving the list is checked below.
    std::unique_ptr<CLongChunkData> taken = staff->RemoveLongChunkData(first);
    EXPECT_EQ(staff->FindLongChunkData(7003), second);
    EXPECT_FALSE(taken->IsListedByStaff());   // it keeps its staff link
    staff->RemoveLongChunkData(second).reset();
    found({loaded, 7100, 7002}, {7003});
}

TEST(LongChunkOperations, HiddenAtomKeepsTheStoredFlag)
{
    // A kind hidden through its members answers IsHidden true with a clear stored flag: undo must
    // bring back the clear flag, not what IsHidden said.
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    d.Data()->membersHidden = true;
    const std::vector<BYTE> before = d.Save();
    // No Begin or End surrounds this call, yet the change must leave a step of its own that the
    // Undo below can take back.
    d.Record()->ChangeHidden(&d.t, true);
    EXPECT_TRUE(d.Data()->GetStoredHidden());
    ASSERT_TRUE(d.history.Undo());
    EXPECT_FALSE(d.Data()->GetStoredHidden());
    EXPECT_EQ(d.Save(), before);
}

TEST(LongChunkOperations, DeleteOfAGoneRecordSucceeds)
{
    Document d(2, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    // This atom is built while the record still exists. It is added only after another atom has
    // deleted that record.
    auto gone = std::make_unique<COpLongChunkDel>(d.Record());
    d.t.Begin(0);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkDel>(d.Record())));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_TRUE(d.t.Add(std::move(gone)));   // nothing left to delete
    d.t.End();
    ASSERT_TRUE(d.history.Undo());
    // Exactly one record returns: the atom that found nothing to delete must not put back a second
    // copy when the action is undone.
    ASSERT_EQ(d.Staff()->GetSpanningCount(), 1);
}

TEST(LongChunkOperations, AnAnchorFindsItsRecordInAnotherStaff)
{
    Document d(2, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    // An anchor created on staff 1 finds its record on staff 0.
    CLongChunkData* record = d.Record();
    CLongChunkEnd* end = record->GetEndAnchor();
    d.t.Begin(0);
    // The old end goes first, in the same action, so that the record has no end anchor when the
    // new one is created. The record itself survives, and its pointer stays usable.
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkEndDel>(end)));
    EXPECT_EQ(record->GetEndAnchor(), nullptr);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkEndCreate>(record, d.Measure(1, 1), test_span::kEndTag, 7000, 0x300)));
    d.t.End();
    ASSERT_NE(record->GetEndAnchor(), nullptr);
    EXPECT_EQ(record->GetEndAnchor()->GetMeasure(), d.Measure(1, 1));
    EXPECT_EQ(record->GetEndAnchor()->GetData(), record);
}

TEST(LongChunkOperations, ChainedChangesInOneActionLeaveOneAtom)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> edits;
        // Number of atoms expected in the action while it is still open, after changes of the same
        // kind have merged.
        size_t atoms;
    };
    const Case cases[] = {
        {"base pitch dragged", [](Document& d) { for (int p : {0x8800500, 0x8800600, 0x8800700}) d.Record()->ChangeBasePitch(&d.t, p); }, 1},
        {"property of one key", [](Document& d) { for (int v : {1, 2, 3}) d.Record()->ChangeProperty(&d.t, 0, v); }, 1},
        {"properties of two keys", [](Document& d) { d.Record()->ChangeProperty(&d.t, 0, 1); d.Record()->ChangeProperty(&d.t, 1, 2); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
        ASSERT_TRUE(d.loaded);
        const Values before = Read(d);
        d.t.Begin(0);
        c.edits(d);
        // The open action has to be inspected before End closes it.
        ASSERT_NE(d.t.GetOpenAction(), nullptr);
        EXPECT_EQ(d.t.GetOpenAction()->GetCount(), c.atoms);
        d.t.End();
        // A merged atom must keep the value from before the first change. With the property set to
        // 1, 2 and 3, one Undo has to return to what preceded 1, not to 2.
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(Read(d), before);
    }
}

TEST(LongChunkOperations, ChangeStaffMovesTheRecordBetweenLists)
{
    Document d(2, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    CLongChunkData* record = d.Record();
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkChangeStaff>(record, d.Staff(1))));
    d.t.End();
    EXPECT_EQ(d.Staff(0)->GetSpanningCount(), 0);
    ASSERT_EQ(d.Staff(1)->GetSpanningCount(), 1);
    // The same record object moves between the lists, so the pointer taken at the start remains
    // valid through the move, the undo and the redo.
    EXPECT_EQ(record->GetStaff(), d.Staff(1));
    const std::vector<BYTE> after = d.Save();
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    EXPECT_EQ(record->GetStaff(), d.Staff(0));
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
    // An atom whose record has left the staff it names moves nothing.
    auto stale = std::make_unique<COpLongChunkChangeStaff>(record, d.Staff(0));
    d.t.Begin(0);
    ASSERT_TRUE(d.t.Add(std::make_unique<COpLongChunkChangeStaff>(record, d.Staff(0))));
    EXPECT_FALSE(d.t.Add(std::move(stale)));
    d.t.End();
    EXPECT_EQ(record->GetStaff(), d.Staff(0));
}

TEST(LongChunkOperations, MembersJoinAndLeaveThroughTheirPath)
{
    // The handlers are registered for the tag of the test kind, which is what lets them cast the
    // record to test_span::Data.
    RegisterLongChunkMemberHandlers(
        test_span::kDataTag,
        [](CLongChunkData* record, CScoreObject* member) {
            // The list holds plain pointers and owns nothing; the measure owns the event.
            static_cast<test_span::Data*>(record)->members.push_back(member);
            return true;
        },
        [](CLongChunkData* record, CScoreObject* member) {
            auto& members = static_cast<test_span::Data*>(record)->members;
            const auto it = std::find(members.begin(), members.end(), member);
            // The result for a non-member is what makes the second ChangeDeassociateMember below
            // fail.
            if (it == members.end()) return false;
            members.erase(it);
            return true;
        });
    Document d(1, 2, {{{0, 0x1000}, {1, 0x2000}}});
    ASSERT_TRUE(d.loaded);
    auto made = std::make_unique<CVerticalEventChunk>(8000);
    made->SetPosition(0x1800);
    // The event is added directly, outside any action, so undoing the association takes it out of
    // the member list but leaves it in the measure.
    CMeasureChunk* event = d.Measure(0)->AddChunk(std::move(made));
    ASSERT_NE(event, nullptr);

    // With a history: recorded, undone, redone.
    d.t.Begin(0);
    EXPECT_TRUE(d.Record()->AssociateMember(&d.t, event));
    d.t.End();
    EXPECT_EQ(d.Data()->members, std::vector<CScoreObject*>{event});
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Data()->members.empty());
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Data()->members, std::vector<CScoreObject*>{event});
    d.t.Begin(0);
    EXPECT_TRUE(d.Record()->ChangeDeassociateMember(&d.t, event));
    EXPECT_FALSE(d.Record()->ChangeDeassociateMember(&d.t, event));   // not a member any more
    d.t.End();
    EXPECT_TRUE(d.Data()->members.empty());
    // The refused second removal shared the action with the successful one. One Undo must still
    // restore the event, and restore it once.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Data()->members, std::vector<CScoreObject*>{event});

    // Without a history: directly.
    EXPECT_TRUE(d.Record()->DeassociateMember(nullptr, event));
    EXPECT_TRUE(d.Data()->members.empty());
    EXPECT_FALSE(d.Record()->ChangeAssociateMember(nullptr, event));
    EXPECT_FALSE(AssociateLongChunkMember(d.Record(), nullptr));
    EXPECT_FALSE(AssociateLongChunkMember(nullptr, event));
}

TEST(LongChunkOperations, SeededRandomEditsUndoToTheOriginalFile)
{
    // The fixed seed makes each run of the test repeat the same edits. The generator is shared by
    // the four documents, so a later one depends on the numbers drawn for those before it and
    // cannot be replayed alone.
    std::mt19937 random(20261215);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Document d(2, 3, {{{0, 0x1000}, {2, 0x2000}}, {{1, 0x800}, {1, 0x7000}}, {{0, 0x4000, 1}, {2, 0x100, 1}, 1, 1}});
        ASSERT_TRUE(d.loaded);
        span_fixture::ExpectEditsUndoAndRedo(
            d, 12,
            [&] {
                // The count is read anew for each edit because deletions shrink the list.
                // Returning false at zero also avoids the remainder by zero below.
                const int count = d.Staff()->GetSpanningCount();
                if (count == 0) return false;
                CLongChunkData* record = d.Record(static_cast<int>(random() % static_cast<unsigned>(count)));
                switch (random() % 6) {
                case 0: record->ChangeHidden(&d.t, !record->GetStoredHidden()); break;
                // Gives voices from -1 to 3; a draw of 7, for instance, leaves 2 and becomes voice
                // 1. Plain remainders keep the sequence the same on every standard library, which
                // the standard distributions do not promise.
                case 1: record->ChangeVoice(&d.t, static_cast<int>(random() % 5) - 1); break;
                case 2: record->ChangeBasePitch(&d.t, 0x8800000 + static_cast<int>(random() % 0x1000)); break;
                case 3:
                    // A record without a start anchor is left alone, and the step still reports
                    // true so that the run goes on.
                    if (CLongChunkEnd* anchor = record->GetStartAnchor()) anchor->ChangePosition(&d.t, static_cast<int>(random() % 0x4000));
                    break;
                case 4: record->ReattachToStaff(&d.t); break;
                default: record->Delete(&d.t, 0); break;
                }
                return true;
            });
    }
}

}  // namespace

}  // namespace long_chunk_operations_test
