// Time signatures: accepted fractions, bar and beat lengths, tool ids, the record, loading with the
// bars that use a signature and carrying it forward, changing the metre at a bar, and save then
// load of scores that hold signatures.
#include "score/elements/BarlineChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"

#include "score/model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace time_signature_test {

namespace {

using namespace part_records;

// The body is 4 + 4 + 1 + 1 = 10 bytes, the length the record test expects from WriteBody. No
// fraction is checked here, so damaged ones can be written too.
void WriteSignatureRecord(CQsnWriteStream& w, DWORD id, int numerator, int denominator, bool courtesy = true,
                          bool hidden = false)
{
    w.BeginRecord(TAG_TMSG, id);
    w.Write(static_cast<DWORD>(numerator), 4);
    w.Write(static_cast<DWORD>(denominator), 4);
    w.Write(courtesy ? 1 : 0, 1);
    w.Write(hidden ? 1 : 0, 1);
    w.EndRecord();
}

struct SignatureSpec {
    DWORD id;
    int numerator;
    int denominator;
};

// A part (id base + 1) of one bar per entry of `named`: bar base + 100 + j names signature
// named[j] (0: none); each signature record follows the first bar that names it.
void WritePart(CQsnWriteStream& w, DWORD base, const std::vector<DWORD>& named, const std::vector<SignatureSpec>& signatures)
{
    // The part record lists its bars by id, so the ids are gathered before any bar is written. The
    // list of names must hold at least one entry, as the opening barline names the first bar in
    // any case.
    std::vector<DWORD> bars;
    for (size_t j = 0; j < named.size(); ++j) bars.push_back(base + 100 + static_cast<DWORD>(j));
    WritePartRecord(w, base + 1, "Oboe", {base + 6}, bars);
    WriteBarlineRecord(w, base + 1, {base + 200, 0, base + 100});
    // Remembers which signatures are out already, so one named by several bars gets a single
    // record.
    std::vector<DWORD> written;
    for (size_t j = 0; j < named.size(); ++j) {
        const DWORD id = base + 100 + static_cast<DWORD>(j);
        // Bar j stands between barlines base + 200 + j and base + 201 + j: with base 0, bar 101
        // has 201 on its left and 202 on its right.
        WriteBarRecord(w, base + 1, {id, base + 200 + static_cast<DWORD>(j), base + 201 + static_cast<DWORD>(j), 0, named[j]});
        for (const SignatureSpec& s : signatures) {
            // A spec that no bar names is not written at all, and a name without a spec gets no
            // record. The damaged-link cases depend on both.
            if (s.id != named[j] || std::find(written.begin(), written.end(), s.id) != written.end()) continue;
            WriteSignatureRecord(w, s.id, s.numerator, s.denominator);
            written.push_back(s.id);
        }
        // The closing barline names the bar on its left and the next one on its right, or 0 after
        // the last bar. With two bars, 201 joins 100 and 101, and 202 joins 101 and 0.
        WriteBarlineRecord(w, base + 1, {base + 201 + static_cast<DWORD>(j), id, j + 1 < named.size() ? id + 1 : 0});
    }
}

// For each bar: the index of its signature's first bar (-1 without a signature).
std::vector<int> SignatureStarts(const CPart& part)
{
    std::vector<int> starts;
    const CSystemManager* grid = part.GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        const CTimeSignatureChunk* t = grid->GetSystem(j)->GetTimeSignature();
        // Bars that carry a signature on show the index where it began, so a list such as -1, 1,
        // 1, 3, 3 tells both who has a signature and how far each one runs.
        starts.push_back(t && t->GetFirstSystem() ? t->GetFirstSystem()->GetIndex() : -1);
    }
    return starts;
}

// Every signature lists exactly the bars that point to it, in bar order.
void ExpectConsistentSignatures(const CPart& part)
{
    const CSystemManager* grid = part.GetGrid();
    // Each listed bar must point back to its signature, so no bar can be counted under two of
    // them. If the total then equals the number of bars with a signature, no bar points to one
    // that fails to list it.
    int listed = 0;
    for (int i = 0; i < grid->GetTimeSignatureCount(); ++i) {
        const CTimeSignatureChunk* t = grid->GetTimeSignature(i);
        for (int k = 0; k < t->GetSystemCount(); ++k) {
            EXPECT_EQ(t->GetSystem(k)->GetTimeSignature(), t);
            EXPECT_EQ(t->GetSystem(k)->GetGrid(), grid);
            if (k > 0) {
                // The bars of one signature must be neighbours: a gap would mean that it resumed
                // after another had begun.
                EXPECT_EQ(t->GetSystem(k)->GetIndex(), t->GetSystem(k - 1)->GetIndex() + 1);
            }
        }
        listed += t->GetSystemCount();
    }
    int using_ = 0;
    for (int j = 0; j < grid->GetSystemCount(); ++j) using_ += grid->GetSystem(j)->GetTimeSignature() ? 1 : 0;
    EXPECT_EQ(listed, using_);
}

// Used by the tests that load whole parts through the factory. Tests that call Read on a signature
// directly need no registered creators and use plain TEST.
class TimeSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridCreators();
        // The factory finds the class by the record's tag, so this has to be in place before
        // LoadPart meets a signature record.
        RegisterQsnCreator(TAG_TMSG, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTimeSignatureChunk>(id); });
    }
};

} // namespace

TEST(TimeSignatureChunkTest, NewSignatureIsCommonTimeWithCourtesy)
{
    CTimeSignatureChunk t(7);
    EXPECT_EQ(t.GetTag(), TAG_TMSG);
    EXPECT_EQ(t.GetNumerator(), 4);
    // Denominator 0 marks a signature shown as a symbol: 4 over 0 is common time and 2 over 0 is
    // cut time. It is a value of its own, distinct from 4/4.
    EXPECT_EQ(t.GetDenominator(), 0);
    EXPECT_TRUE(t.IsCourtesy());
    EXPECT_FALSE(t.IsHidden());
    EXPECT_EQ(t.GetSystemCount(), 0);
    EXPECT_EQ(t.GetFirstSystem(), nullptr);
}

TEST(TimeSignatureChunkTest, LengthsAndFractions)
{
    // A whole note is 172032 units, so a bar is 172032 * numerator / denominator: 6/8 gives 129024
    // and 99/64 gives 2688 * 99 = 266112. The symbols last a whole note, with beats of 43008 and
    // 86016.
    struct Case {
        int numerator, denominator;
        int bar, beat;
        int fracNum, fracDen;
    };
    const Case cases[] = {
        {6, 8, 129024, 21504, 6, 8},
        {4, 0, 172032, 43008, 4, 4},     // common time
        {2, 0, 172032, 86016, 2, 2},     // cut time
        {3, 4, 129024, 43008, 3, 4},
        {99, 64, 266112, 2688, 99, 64},
        {1, 1, 172032, 172032, 1, 1},
    };
    for (const Case& c : cases) {
        CTimeSignatureChunk t(1);
        t.SetFraction(c.numerator, c.denominator, false);
        EXPECT_EQ(t.GetMeasureDuration(), c.bar) << c.numerator << '/' << c.denominator;
        EXPECT_EQ(t.GetBeatDuration(), c.beat) << c.numerator << '/' << c.denominator;
        EXPECT_EQ(t.GetFraction(), std::make_pair(c.fracNum, c.fracDen));
        EXPECT_FALSE(t.IsCourtesy());
    }
}

TEST(TimeSignatureChunkTest, FractionsOutsideTheAcceptedOnesBecomeFourFour)
{
    // The list tests just past each limit: numerators 0 and 100, denominators that are not powers
    // of two or exceed 64, and denominator 0 with a numerator that has no symbol.
    const std::pair<int, int> rejected[] = {{0, 4}, {100, 4}, {-3, 4}, {3, 0}, {0, 0}, {4, 3}, {4, 128}, {4, -4}, {5, 12}};
    for (const auto& [n, d] : rejected) {
        CTimeSignatureChunk t(1);
        t.SetFraction(n, d, true);
        EXPECT_EQ(t.GetNumerator(), 4) << n << '/' << d;
        EXPECT_EQ(t.GetDenominator(), 4) << n << '/' << d;
        // The static check has to agree with what SetFraction does, since callers may test a
        // fraction before setting it.
        EXPECT_FALSE(CTimeSignatureChunk::IsValidFraction(n, d));
    }
    // Denominator 0 is accepted here because the numerator is 4, which makes it common time. The
    // same denominator with 3 is refused above.
    for (int d : {0, 1, 2, 4, 8, 16, 32, 64}) EXPECT_TRUE(CTimeSignatureChunk::IsValidFraction(4, d));
}

TEST(TimeSignatureChunkTest, ToolIds)
{
    // The symbols have ids apart from the fractions of equal length: 4 over 0 is 16474 while 4/4
    // is 16479. Fractions without an id of their own, such as 5/4 and 12/8, share 16497.
    const struct {
        int n, d;
        UINT tool;
    } cases[] = {{4, 0, 16474}, {2, 0, 16475}, {2, 2, 16476}, {2, 4, 16477}, {3, 4, 16478},
                 {4, 4, 16479}, {3, 8, 16480}, {6, 8, 16481}, {5, 4, 16497}, {12, 8, 16497}};
    for (const auto& c : cases) {
        CTimeSignatureChunk t(1);
        t.SetFraction(c.n, c.d, true);
        EXPECT_EQ(t.GetToolId(), c.tool) << c.n << '/' << c.d;
    }
    CTimeSignatureChunk t(1);
    EXPECT_TRUE(t.MatchesTool(0, 0, 1));
    // The signature is common time with tool id 16474, yet it matches 16497 and not 16482 under
    // 0x10. The match is therefore no plain comparison with its own id.
    EXPECT_TRUE(t.MatchesTool(0x10, 16497, 0));
    EXPECT_FALSE(t.MatchesTool(0x10, 16482, 0));
    EXPECT_TRUE(t.MatchesTool(0x40, 0, 0));
    // The same id 16482 that was refused under 0x10 is accepted under 0x100, so the result depends
    // on the first argument as well as on the id.
    EXPECT_TRUE(t.MatchesTool(0x100, 16482, 0));
    EXPECT_TRUE(t.MatchesTool(0x10010, 0, 0));
    // With the first and last arguments 0, even the signature's own tool id gives no match.
    EXPECT_FALSE(t.MatchesTool(0, 16474, 0));
}

TEST(TimeSignatureChunkTest, RecordRoundTripsAndDamagedFractionsReadAsFourFour)
{
    struct Case {
        int n, d;
        BYTE courtesy, hidden;
        int readN, readD;
    };
    // Damaged fractions such as 0/0, 7 over 0 and 3/6 are replaced by 4/4 while reading, and the
    // flags beside them are still taken as stored. A courtesy byte of 5 tests that any nonzero
    // value counts as true.
    const Case cases[] = {
        {6, 8, 0, 1, 6, 8}, {4, 0, 5, 0, 4, 0}, {0, 0, 1, 0, 4, 4}, {7, 0, 1, 1, 4, 4}, {3, 6, 1, 0, 4, 4},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        // The body is written without a tag or id because Read is called directly, not through the
        // factory.
        w.Write(static_cast<DWORD>(c.n), 4);
        w.Write(static_cast<DWORD>(c.d), 4);
        w.Write(c.courtesy, 1);
        w.Write(c.hidden, 1);
        CQsnReadStream r(w, nullptr);
        CTimeSignatureChunk t(9);
        t.Read(r);
        EXPECT_FALSE(r.IsOverrun());
        EXPECT_EQ(t.GetNumerator(), c.readN);
        EXPECT_EQ(t.GetDenominator(), c.readD);
        EXPECT_EQ(t.IsCourtesy(), c.courtesy != 0);
        EXPECT_EQ(t.IsHidden(), c.hidden != 0);
        CQsnWriteStream out;
        t.WriteBody(out, false);
        ASSERT_EQ(out.GetLength(), 10u);
        CQsnReadStream again(out, nullptr);
        CTimeSignatureChunk u(9);
        u.Read(again);
        // The second read is compared with the first by value. The bytes can't be held against the
        // input, as 0/0 went in and 4/4 comes out.
        EXPECT_EQ(u.GetNumerator(), t.GetNumerator());
        EXPECT_EQ(u.GetDenominator(), t.GetDenominator());
        EXPECT_EQ(u.IsCourtesy(), t.IsCourtesy());
        EXPECT_EQ(u.IsHidden(), t.IsHidden());
    }
    // A cut record sets the overrun flag and leaves a valid fraction.
    CQsnWriteStream cut;
    // Only the numerator is present: four of the ten bytes. The overrun alone must not leave the
    // object with a fraction that the length calculations can't use.
    cut.Write(6, 4);
    CQsnReadStream r(cut, nullptr);
    CTimeSignatureChunk t(9);
    t.Read(r);
    EXPECT_TRUE(r.IsOverrun());
    EXPECT_TRUE(CTimeSignatureChunk::IsValidFraction(t.GetNumerator(), t.GetDenominator()));
}

TEST_F(TimeSignatureTest, BarsWithoutASignatureCarryTheOneInForce)
{
    CQsnWriteStream w;
    // Bar 0 comes before any signature and stays without one, as nothing is carried backwards. Bar
    // 2 takes 6/8 from bar 1, and bar 4 takes common time from bar 3.
    WritePart(w, 0, {0, 500, 0, 501, 0}, {{500, 6, 8}, {501, 4, 0}});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(SignatureStarts(*part), (std::vector<int>{-1, 1, 1, 3, 3}));
    ExpectConsistentSignatures(*part);
    const CSystemManager* grid = part->GetGrid();
    EXPECT_EQ(grid->GetSystem(2)->GetTimeSignature()->GetMeasureDuration(), 129024);
    EXPECT_EQ(grid->GetSystem(4)->GetTimeSignature()->GetFraction(), std::make_pair(4, 4));
    EXPECT_TRUE(grid->GetSystem(3)->HasOwnTimeSignature());
    // Space is reserved only where a signature begins: the argument 50 gives 100 at bar 3 and 0 at
    // bar 4, which just carries it on.
    EXPECT_EQ(grid->GetSystem(3)->GetTimeSignatureSpace(50), 100);
    EXPECT_EQ(grid->GetSystem(4)->GetTimeSignatureSpace(50), 0);
}

TEST_F(TimeSignatureTest, SaveWritesEachSignatureAfterItsFirstBarAndReloadsTheSameBytes)
{
    CQsnWriteStream w;
    WritePart(w, 0, {500, 0, 501}, {{500, 6, 8}, {501, 2, 0}});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CQsnWriteStream saved;
    part->Save(saved, false);
    // A signature comes right after the measure of the bar where it begins and before that bar's
    // closing barline. The middle bar carries the first signature and so has no such record.
    EXPECT_EQ(RecordTags(saved), (std::vector<DWORD>{TAG_PART, TAG_STAF, TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_TMSG, TAG_BRLN,
                                                     TAG_SYST, TAG_MEAS, TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_TMSG, TAG_BRLN}));
    auto again = LoadPart(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SignatureStarts(*again), (std::vector<int>{0, 0, 2}));
    // The second bar writes the id of the signature that began at the first.
    EXPECT_EQ(again->GetGrid()->GetSystem(1)->GetTimeSignatureId(), again->GetGrid()->GetSystem(0)->GetTimeSignatureId());
    EXPECT_EQ(again->GetGrid()->GetSystem(2)->GetTimeSignature()->GetNumerator(), 2);
    EXPECT_EQ(again->GetGrid()->GetSystem(2)->GetTimeSignature()->GetDenominator(), 0);
    CQsnWriteStream second;
    again->Save(second, false);
    // The first save is the reference, not the hand-written input: there the second bar named 0,
    // while a save names the signature in force.
    EXPECT_EQ(second.GetBytes(), saved.GetBytes());
}

TEST_F(TimeSignatureTest, DamagedLinksAreRepaired)
{
    // starts holds what SignatureStarts must return after loading, and again after a save and a
    // second load.
    struct Case {
        const char* name;
        std::vector<DWORD> named;
        std::vector<int> starts;
    };
    const Case cases[] = {
        // A signature that comes back after another began gives way to the one in force.
        {"resumed", {500, 501, 500, 0}, {0, 1, 1, 1}},
        // A bar naming a signature that has no record carries the one before.
        {"missing", {500, 777, 0}, {0, 0, 0}},
        // A bar naming another kind of record keeps none of it.
        {"wrong kind", {201, 0}, {-1, -1}},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        // Both specs are passed for every case, but only named ones get a record. So 777 leads
        // nowhere, and in the last case 201 is the id of a barline and the part holds no
        // signature.
        WritePart(w, 0, c.named, {{500, 3, 4}, {501, 6, 8}});
        auto part = LoadPart(w);
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(SignatureStarts(*part), c.starts) << c.name;
        ExpectConsistentSignatures(*part);
        CQsnWriteStream saved;
        part->Save(saved, false);
        // Loading the saved bytes again shows that the repaired links were written, and that they
        // need no further repair.
        auto again = LoadPart(saved);
        ASSERT_NE(again, nullptr) << c.name;
        EXPECT_EQ(SignatureStarts(*again), c.starts) << c.name;
        // A bar without a signature writes id 0, whatever its record named.
        for (int j = 0; j < again->GetGrid()->GetSystemCount(); ++j) {
            const CSystem* bar = again->GetGrid()->GetSystem(j);
            if (!bar->GetTimeSignature()) {
                EXPECT_EQ(bar->GetTimeSignatureId(), 0u) << c.name;
            }
        }
    }
}

TEST_F(TimeSignatureTest, ChangingToTheFractionInForceInsertsNothing)
{
    CQsnWriteStream w;
    WritePart(w, 0, {500, 0, 0, 501}, {{500, 6, 8}, {501, 3, 4}});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    // With the input above, this 6/8 signature covers bars 0 to 2 and the 3/4 one begins at bar 3.
    CTimeSignatureChunk* first = grid->GetSystem(0)->GetTimeSignature();
    // Begins at an earlier bar, same fraction: nothing changes.
    EXPECT_EQ(grid->GetSystem(2)->ChangeTimeSignature(6, 8), first);
    EXPECT_EQ(grid->GetTimeSignatureCount(), 2);
    EXPECT_EQ(SignatureStarts(*part), (std::vector<int>{0, 0, 0, 3}));

    // A new fraction at bar 1 begins there and runs up to bar 3, where another begins.
    CTimeSignatureChunk* changed = grid->GetSystem(1)->ChangeTimeSignature(2, 4);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(grid->GetTimeSignatureCount(), 3);
    EXPECT_EQ(SignatureStarts(*part), (std::vector<int>{0, 1, 1, 3}));
    EXPECT_EQ(changed->GetFraction(), std::make_pair(2, 4));
    EXPECT_TRUE(changed->IsCourtesy());
    ExpectConsistentSignatures(*part);

    // Where a signature begins it is changed in place; the symbol and 4/4 stay apart.
    EXPECT_EQ(grid->GetSystem(3)->ChangeTimeSignature(4, 0), grid->GetSystem(3)->GetTimeSignature());
    EXPECT_EQ(grid->GetSystem(3)->GetTimeSignature()->GetDenominator(), 0);
    // Common time and 4/4 have the same length and GetFraction gives the same pair, so the
    // comparison has to use the stored denominator. Otherwise this change would be ignored.
    EXPECT_EQ(grid->GetSystem(3)->ChangeTimeSignature(4, 4)->GetDenominator(), 4);
    EXPECT_EQ(grid->GetTimeSignatureCount(), 3);
    // A rejected fraction is taken as 4/4, which is already in force.
    EXPECT_EQ(grid->GetSystem(3)->ChangeTimeSignature(0, 0)->GetDenominator(), 4);
    EXPECT_EQ(grid->GetTimeSignatureCount(), 3);
}

TEST_F(TimeSignatureTest, ABarWithoutASignatureGetsANewOne)
{
    CQsnWriteStream w;
    WritePart(w, 0, {0, 0}, {});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    EXPECT_EQ(grid->GetTimeSignatureCount(), 0);
    // There is no earlier signature to compare with, so this creates one, and it must get a
    // nonzero id because 0 in a bar record means no signature.
    CTimeSignatureChunk* t = grid->GetSystem(0)->ChangeTimeSignature(6, 8);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->GetId(), 0u);
    // It carries into the bar after, which had none either.
    EXPECT_EQ(SignatureStarts(*part), (std::vector<int>{0, 0}));
    // The delete argument has no effect on the signature yet, since bar 0 still uses it. The bar
    // that is taken out loses its pointer at once.
    t->RemoveSystem(grid->GetSystem(1), true);
    EXPECT_EQ(grid->GetTimeSignatureCount(), 1);
    EXPECT_EQ(grid->GetSystem(1)->GetTimeSignature(), nullptr);
    // Removing the last bar of a signature with delete destroys it.
    t->RemoveSystem(grid->GetSystem(0), true);
    // t points to a destroyed object from here on, so the checks go through the grid and the bar.
    EXPECT_EQ(grid->GetTimeSignatureCount(), 0);
    EXPECT_EQ(grid->GetSystem(0)->GetTimeSignature(), nullptr);
}

TEST_F(TimeSignatureTest, ScoresWithSignaturesSaveLoadAndSaveTheSameBytes)
{
    CScore score;
    // The bases keep the ids of the two parts apart, 1 and up against 1001 and up, so links in one
    // part can't find objects of the other when the score is loaded as a whole.
    for (DWORD base : {0u, 1000u}) {
        CQsnWriteStream w;
        WritePart(w, base, {base + 500, 0, base + 501}, {{base + 500, 6, 8}, {base + 501, 4, 0}});
        auto part = LoadPart(w);
        ASSERT_NE(part, nullptr);
        score.AddPart(std::move(part));
    }
    const auto save = SaveScore;
    const auto load = LoadScore;
    const auto first = save(score);
    // The documents are declared before the scores, so they are destroyed after them and outlive
    // the scores loaded with them.
    CScoreModelDocumentData doc1, doc2;
    CScore loaded, reloaded;
    ASSERT_TRUE(load(loaded, doc1, first));
    ASSERT_EQ(loaded.GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(SignatureStarts(*loaded.GetPart(p)), (std::vector<int>{0, 0, 2}));
        ExpectConsistentSignatures(*loaded.GetPart(p));
        // The middle bar names no signature in the input and must still have the beat of 6/8:
        // 172032 / 8 = 21504.
        EXPECT_EQ(loaded.GetPart(p)->GetGrid()->GetSystem(1)->GetTimeSignature()->GetBeatDuration(), 21504);
    }
    const auto second = save(loaded);
    ASSERT_TRUE(load(reloaded, doc2, second));
    // The save of the first loaded score is the reference, so this tests that a further load and
    // save changes nothing.
    EXPECT_EQ(save(reloaded), second);
}

TEST_F(TimeSignatureTest, MarkedSaveWritesOnlyAMarkedSignature)
{
    CQsnWriteStream w;
    WritePart(w, 0, {500, 0}, {{500, 3, 8}});
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CSystemManager* grid = part->GetGrid();
    CTimeSignatureChunk* t = grid->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(t, nullptr);
    // Saves just the grid and reduces it to its record tags, so the two modes can be compared
    // without looking at bytes.
    auto tagsOf = [&](bool markedOnly) {
        CQsnWriteStream out;
        grid->SaveSystems(out, markedOnly);
        return RecordTags(out);
    };
    // The two lists differ in one entry, the signature after the first bar's measure.
    const std::vector<DWORD> withSignature{TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_TMSG, TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_BRLN};
    const std::vector<DWORD> without{TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_BRLN, TAG_SYST, TAG_MEAS, TAG_BRLN};
    grid->SetMarked(FALSE);
    // Bars, measures and barlines are written although nothing is marked. The filter leaves out
    // the signature alone.
    EXPECT_EQ(tagsOf(true), without);
    EXPECT_EQ(tagsOf(false), withSignature);
    // Marking the second bar marks the signature in force, which its first bar then writes.
    grid->GetSystem(1)->SetMarked(TRUE);
    EXPECT_TRUE(t->IsMarked());
    EXPECT_EQ(tagsOf(true), withSignature);
    // A selected signature marks the bars that use it.
    grid->SetMarked(FALSE);
    // This goes the other way from the step before: there a marked bar marked its signature, and
    // here the selected signature marks both bars that use it.
    t->Select();
    grid->MarkSelected();
    EXPECT_TRUE(grid->GetSystem(0)->IsMarked());
    EXPECT_TRUE(grid->GetSystem(1)->IsMarked());
    t->Deselect();
    // Running it again with nothing selected must clear the marks of the previous run, so old
    // marks don't leak into a later save.
    grid->MarkSelected();
    EXPECT_FALSE(t->IsMarked());
    EXPECT_FALSE(grid->GetSystem(0)->IsMarked());
}

TEST_F(TimeSignatureTest, ABarNoPartPlacedDoesNotKeepTheSignature)
{
    CQsnWriteStream w;
    WritePart(w, 0, {0, 500}, {{500, 6, 8}});
    WriteBarRecord(w, 1, {999, 200, 201, 0, 500});   // a bar the part does not list
    // Loads step by step instead of through LoadPart, so the state can be looked at while the
    // unlisted bar 999 is still alive in the loaded list.
    CQsnReadStream r(w, nullptr);
    r.SetVersion(QSN_CURRENT_VERSION);
    CScoreObjectOwners loaded;
    ASSERT_TRUE(QsnChunkFactory(r, loaded));
    // Plain pointers are collected before the part is moved out of the owners, so that the part
    // too is among the objects linked below.
    CScoreObjectList objects;
    for (const auto& o : loaded) objects.push_back(o.get());
    // The part record was written first, so the part is at index 0. The move takes it out of the
    // list that is cleared at the end.
    std::unique_ptr<CPart> part = OwnerAs<CPart>(std::move(loaded[0]));
    ASSERT_NE(part, nullptr);
    part->PrepareForLoad(nullptr);
    CScoreIdMap map;
    BuildIdMap(loaded, map);
    // The part has left the list the map is built from, so it is entered by hand. Without this,
    // records that name the part by id would not find it.
    map.insert_or_assign(part->GetId(), CLinkCandidate(static_cast<CScoreObject*>(part.get())));
    // Every object is linked, the unlisted bar included, which names signature 500 just as the
    // second bar does. Finishing the links then has to settle which bars really belong to the
    // signature.
    for (CScoreObject* o : objects) o->LinkChildren(map);
    CScoreObjectOwners dropped;
    ASSERT_TRUE(part->FinishLinks(dropped));
    // While the stray bar still exists, the signature begins at the part's second bar and is
    // among the objects the part reaches.
    const CSystem* second = part->GetGrid()->GetSystem(1);
    ASSERT_NE(second->GetTimeSignature(), nullptr);
    EXPECT_EQ(second->GetTimeSignature()->GetFirstSystem(), second);
    // A count of 1 shows that bar 999 was taken off the signature's list even though its record
    // names it.
    EXPECT_EQ(second->GetTimeSignature()->GetSystemCount(), 1);
    CScoreObjectList reached;
    part->CollectObjects(reached);
    EXPECT_NE(std::find(reached.begin(), reached.end(), second->GetTimeSignature()), reached.end());
    // Destroys the unlisted bar. The signature must still begin at the second bar, so it can't
    // have kept a pointer to the destroyed one or been destroyed along with it.
    loaded.clear();
    EXPECT_EQ(second->GetTimeSignature()->GetFirstSystem(), second);
}

}  // namespace time_signature_test
