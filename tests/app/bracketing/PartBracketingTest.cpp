/*
 * Checks how CPartBracketing completes group marks, fits a new staff into its neighbours' groups
 * and writes the result back to a part. FakePart and FakeStaff stand in for the score: a
 * bracketing is built over the part, changed, and its flags compared with an expected list.
 * Normalise and InsertStaff are judged on the bracketing's own flags, with no Apply. The last test
 * calls Apply with a real transaction, and the fakes count the calls and note the transaction
 * depth during each.
 */
#include "app/bracketing/PartBracketing.h"

#include "undo/core/OperationTransaction.h"
#include "undo/core/UndoDocument.h"
#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr DWORD BAR_M = GROUP_BARLINE_MEMBER, BAR_B = GROUP_BARLINE_BEGIN, BAR_E = GROUP_BARLINE_LAST;
constexpr DWORD BRK_M = GROUP_BRACKET_MEMBER, BRK_B = GROUP_BRACKET_BEGIN, BRK_E = GROUP_BRACKET_LAST;
constexpr DWORD BRC_M = GROUP_BRACE_MEMBER;

struct FakeStaff : IBracketingStaff {
    FakeStaff(int staffNumber, DWORD groupFlags, bool isOssia = false) : number(staffNumber), flags(groupFlags), ossia(isOssia) {}
    DWORD GetGroupFlags() const override { return flags; }
    CString GetName() const override
    {
        CString name;
        name.Format("Staff %d", number);
        return name;
    }
    int GetStaffNumber() const override { return number; }
    bool IsOssia() const override { return ossia; }
    void ChangeBracketing(DWORD newFlags, COperationTransaction& t) override
    {
        flags = newFlags;
        ++changes;
        // The depth at the moment of the change shows whether it came inside an open action; -1
        // means that no change arrived.
        depthSeen = t.GetDepth();
    }
    int number;
    DWORD flags;
    bool ossia;
    int changes = 0;
    LONG depthSeen = -1;
};

struct FakePart : IBracketingPart {
    int GetStaffCount() const override { return static_cast<int>(staves.size()); }
    IBracketingStaff* GetStaff(int i) const override { return staves[static_cast<size_t>(i)].get(); }
    void RefreshGroupData() override
    {
        ++refreshes;
        // Without a transaction set by the test, the depth stays at -1 and only the count moves.
        if (transaction) depthAtRefresh = transaction->GetDepth();
    }
    FakeStaff& Add(DWORD flags)
    {
        // The number is taken from the size before the push, so the first staff is 1. Each staff
        // has its own heap block, so a returned reference stays valid when a later Add grows the
        // vector.
        staves.push_back(std::make_unique<FakeStaff>(static_cast<int>(staves.size()) + 1, flags));
        return *staves.back();
    }
    std::vector<std::unique_ptr<FakeStaff>> staves;
    int refreshes = 0;
    COperationTransaction* transaction = nullptr;
    LONG depthAtRefresh = -1;
};

// Reads the bracketing, not the staves, so it shows changes that have not been applied.
std::vector<DWORD> Flags(const CPartBracketing& b)
{
    std::vector<DWORD> out;
    for (int i = 0; i < b.GetCount(); ++i) out.push_back(b.GetFlags(i));
    return out;
}

} // namespace

TEST(PartBracketing, NormaliseAddsBeginAndEndMarks)
{
    struct Case { const char* what; std::vector<DWORD> in; std::vector<DWORD> want; };
    // In the second case the end mark on staff 2 closes a group, so staff 3 must begin another and
    // staff 4 end it. In the last, staff 1 is alone in its barline group and gets both marks
    // there, while its bracket runs on to staff 2.
    const Case cases[] = {
        {"staves 1-3 in a bracket", {BRK_M, BRK_M, BRK_M}, {BRK_M | BRK_B, BRK_M, BRK_M | BRK_E}},
        {"an end mark splits two groups", {BAR_M, BAR_M | BAR_E, BAR_M, BAR_M},
         {BAR_M | BAR_B, BAR_M | BAR_E, BAR_M | BAR_B, BAR_M | BAR_E}},
        {"a single member is a group of one", {0, BRC_M, 0}, {0, BRC_M | GROUP_BRACE_BEGIN | GROUP_BRACE_END, 0}},
        {"groups are independent", {BAR_M | BRK_M, BRK_M}, {BAR_M | BAR_B | BAR_E | BRK_M | BRK_B, BRK_M | BRK_E}},
    };
    for (const auto& c : cases) {
        FakePart part;
        for (DWORD f : c.in) part.Add(f);
        CPartBracketing b(part);
        b.Normalise();
        EXPECT_EQ(Flags(b), c.want) << c.what;
    }
}

TEST(PartBracketing, InsertedStavesJoinTheirNeighboursGroups)
{
    struct Case {
        const char* what;
        std::vector<DWORD> in;
        int index;
        int newNumber;
        bool ossia;
        int neighbour;  // index into the part's staves before the insertion
        std::vector<DWORD> want;
    };
    // An ordinary staff put above a bracket takes over the begin mark and leaves the old first
    // staff a plain member. An ossia in the same place leaves those marks alone and gets a barline
    // group of one, outside the bracket.
    const Case cases[] = {
        {"between two bracketed staves: inside", {BRK_M | BRK_B, BRK_M | BRK_E}, 1, 2, false, 0,
         {BRK_M | BRK_B, BRK_M, BRK_M | BRK_E}},
        {"after the last bracketed staff: takes the end mark", {BRK_M | BRK_B, BRK_M | BRK_E}, 2, 3, false, 1,
         {BRK_M | BRK_B, BRK_M, BRK_M | BRK_E}},
        {"above the first bracketed staff: takes the begin mark", {BRK_M | BRK_B, BRK_M | BRK_E}, 0, 0, false, 0,
         {BRK_M | BRK_B, BRK_M, BRK_M | BRK_E}},
        {"next to a staff outside every group", {0, BRK_M | BRK_B | BRK_E}, 1, 2, false, 0, {0, 0, BRK_M | BRK_B | BRK_E}},
        {"ossia above a barline group's and a bracket's first staff", {BAR_M | BAR_B | BRK_M | BRK_B, BAR_M | BAR_E | BRK_M | BRK_E},
         0, 0, true, 0, {BAR_M | BAR_B | BAR_E, BAR_M | BAR_B | BRK_M | BRK_B, BAR_M | BAR_E | BRK_M | BRK_E}},
        {"ossia inside a group stays a member", {BRK_M | BRK_B, BRK_M, BRK_M | BRK_E}, 2, 3, true, 1,
         {BRK_M | BRK_B, BRK_M, BRK_M, BRK_M | BRK_E}},
        {"ossia below a group's last staff: own barline group, outside the bracket, end marks stay",
         {BAR_M | BAR_B | BRK_M | BRK_B, BAR_M | BAR_E | BRK_M | BRK_E}, 2, 3, true, 1,
         {BAR_M | BAR_B | BRK_M | BRK_B, BAR_M | BAR_E | BRK_M | BRK_E, BAR_M | BAR_B | BAR_E}},
        {"at the bottom after a staff outside every group", {BRK_M | BRK_B | BRK_E, 0}, 2, 3, false, 1,
         {BRK_M | BRK_B | BRK_E, 0, 0}},
    };
    for (const auto& c : cases) {
        FakePart part;
        for (DWORD f : c.in) part.Add(f);
        CPartBracketing b(part);
        // No expected list holds BRC_M, so a flag kept from the new staff would fail every case.
        FakeStaff added(c.newNumber, BRC_M | BRK_E, c.ossia);  // stale flags of its own are replaced
        // An index equal to the staff count appends: with two staves, index 2 makes the third
        // entry.
        b.InsertStaff(c.index, &added, part.staves[static_cast<size_t>(c.neighbour)].get());
        EXPECT_EQ(Flags(b), c.want) << c.what;
    }
}

TEST(PartBracketing, ApplyChangesOnlyDifferingStavesInOneAction)
{
    FakePart part;
    FakeStaff& a = part.Add(BRK_M);
    // This staff already has its end mark, so normalising the pair changes only the first one.
    FakeStaff& c = part.Add(BRK_M | BRK_E);
    CUndoDocumentData doc;
    COperationTransaction t(&doc, nullptr, nullptr);
    part.transaction = &t;

    CPartBracketing unchanged(part);
    // The missing begin mark is not added without Normalise, so no staff differs, yet the part is
    // still refreshed once.
    unchanged.Apply(t);
    EXPECT_EQ(a.changes + c.changes, 0);
    EXPECT_EQ(part.refreshes, 1);
    EXPECT_EQ(part.depthAtRefresh, 1);  // inside the action
    EXPECT_EQ(t.GetDepth(), 0);         // and the action is closed
    EXPECT_STREQ(LoadStringText(CPartBracketing::kLabelChangeBracketing), "Change bracketing");

    CPartBracketing b(part);
    b.Normalise();
    EXPECT_STREQ(b.GetStaffName(1), "Staff 2");
    b.Apply(t);
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(a.flags, BRK_M | BRK_B);
    EXPECT_EQ(a.depthSeen, 1);
    EXPECT_EQ(c.changes, 0);
    EXPECT_EQ(t.GetDepth(), 0);
}
