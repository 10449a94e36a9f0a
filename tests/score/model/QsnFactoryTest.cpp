/*
 * Feeds record streams to QsnChunkFactory and checks which records become objects, with which ids,
 * and when the read fails; the id map, fresh ids and kind order are then tested on lists of such
 * objects. A record is a 4-byte tag, a 2-byte length that counts the whole record and a 4-byte id,
 * 10 bytes in all, followed by the body. The fixture swaps in CountedRecord for two tags, so a
 * body can be made shorter or longer than its frame. Run and RunBytes append to the fixture's
 * list, from a written stream or from raw bytes.
 */
#include "score/model/QsnFactory.h"

#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"

#include <gtest/gtest.h>

namespace {

// A record body of a 16-bit count followed by that many bytes, which it reads whole.
class CountedRecord : public CScoreObject {
public:
    CountedRecord(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    void Read(CQsnReadStream& s) override
    {
        // The count is not compared with the record's length, so a test can make the body end
        // short of its frame or run past it.
        const WORD n = s.ReadWord();
        bytes.resize(n);
        s.ReadBytes(bytes.data(), n);
    }
    std::vector<BYTE> bytes;
};

std::unique_ptr<CScoreObject> MakeCounted(DWORD tag, DWORD id) { return std::make_unique<CountedRecord>(tag, id); }

const DWORD kText = MakeTag("text");
const DWORD kClef = MakeTag("clef");

class QsnFactoryTest : public ::testing::Test {
protected:
    // The creators the test replaces are put back, so that later tests in this program still
    // load these records with their real classes.
    void SetUp() override
    {
        m_savedText = FindQsnCreator(kText);
        m_savedClef = FindQsnCreator(kClef);
        // A fatal failure here skips the test body, but TearDown still runs, so both old creators
        // must be saved before the first registration.
        ASSERT_TRUE(RegisterQsnCreator(kText, MakeCounted));
        ASSERT_TRUE(RegisterQsnCreator(kClef, MakeCounted));
    }
    void TearDown() override
    {
        RegisterQsnCreator(kText, m_savedText);
        RegisterQsnCreator(kClef, m_savedClef);
    }

    QsnCreator m_savedText = nullptr;
    QsnCreator m_savedClef = nullptr;

    // A record with the counted body; extra bytes after the body are counted in the length.
    static void Record(CQsnWriteStream& w, DWORD tag, DWORD id, std::vector<BYTE> body, int extra = 0)
    {
        w.BeginRecord(tag, id);
        // Two bytes, high byte first, to match ReadWord in CountedRecord: the body {1, 2} is
        // written as 0, 2, 1, 2.
        w.Write(static_cast<DWORD>(body.size()), 2);
        w.WriteBytes(body.data(), body.size());
        for (int i = 0; i < extra; ++i) w.Write(0xEE, 1);
        w.EndRecord();
    }
    bool Run(const CQsnWriteStream& w)
    {
        CQsnReadStream r(w, nullptr);
        return QsnChunkFactory(r, list);
    }
    bool RunBytes(std::vector<BYTE> bytes)
    {
        CQsnReadStream r(CString(), nullptr);
        r.SetData(std::move(bytes));
        // Raw record bytes carry no file header to take the version from, so it is set by hand.
        r.SetVersion(585);
        return QsnChunkFactory(r, list);
    }
    std::vector<DWORD> Ids() const
    {
        std::vector<DWORD> ids;
        for (const auto& o : list) ids.push_back(o->GetId());
        return ids;
    }

    CScoreObjectOwners list;
};

} // namespace

TEST_F(QsnFactoryTest, TableHoldsSixtyTwoTagsWithoutScore)
{
    EXPECT_EQ(QsnFactoryTags().size(), 62u);
    EXPECT_TRUE(IsQsnFactoryTag(MakeTag("ped^")));
    EXPECT_TRUE(IsQsnFactoryTag(MakeTag("tup]")));
    EXPECT_FALSE(IsQsnFactoryTag(TAG_SCOR));
    EXPECT_FALSE(IsQsnFactoryTag(MakeTag("slu~")));  // continuation pieces are never stored
    // A tag outside the table cannot be given a creator; the return value reports the refusal.
    EXPECT_FALSE(RegisterQsnCreator(MakeTag("zzzz"), MakeCounted));
}

TEST_F(QsnFactoryTest, UnknownAndUnregisteredTagsAreSkippedByTheirFrame)
{
    CQsnWriteStream w;
    Record(w, kText, 1, {1, 2});
    Record(w, MakeTag("zzzz"), 2, {9, 9, 9});   // not in the table
    Record(w, MakeTag("pchg"), 3, {7});         // in the table, no creator
    Record(w, kClef, 4, {3});
    ASSERT_TRUE(Run(w));
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1, 4}));
    EXPECT_EQ(static_cast<CountedRecord*>(list[1].get())->bytes, (std::vector<BYTE>{3}));
}

TEST_F(QsnFactoryTest, BodyShorterThanItsRecordSkipsTheRest)
{
    CQsnWriteStream w;
    // The length is 10 + 2 + 1 + 5 = 18, but the body reads 3 bytes after the header. The loop has
    // to step over the five 0xEE bytes to find the next tag.
    Record(w, kText, 1, {1}, 5);
    Record(w, kText, 2, {2});
    ASSERT_TRUE(Run(w));
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(static_cast<CountedRecord*>(list[1].get())->bytes, (std::vector<BYTE>{2}));
}

TEST_F(QsnFactoryTest, BodyLongerThanItsRecordIsBroughtBack)
{
    // The first record's length claims 13 bytes, but its body reads 2 + 3.
    std::vector<BYTE> bytes = {'t', 'e', 'x', 't', 0, 13, 0, 0, 0, 1, 0, 3, 0xAA, 0xBB, 0xCC};
    // Second record begins at offset 13, inside what the first body read.
    bytes.resize(13);
    const std::vector<BYTE> second = {'c', 'l', 'e', 'f', 0, 13, 0, 0, 0, 2, 0, 1, 0x42};
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes[10] = 0;
    // The body now reads offsets 12 to 16, which are 0xAA and the four letters of the next tag.
    // Reading must resume at 13, where the first frame ends, or the clef record would be lost.
    bytes[11] = 5;  // body count 5 runs into the second record
    ASSERT_TRUE(RunBytes(bytes));
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1, 2}));
}

TEST_F(QsnFactoryTest, LengthPastTheEndEndsTheLoop)
{
    // Length 0x0100 claims 256 bytes where 13 exist, but the body itself is whole, so the object
    // stays and the call succeeds.
    std::vector<BYTE> bytes = {'t', 'e', 'x', 't', 0x01, 0x00, 0, 0, 0, 1, 0, 1, 0x42};
    ASSERT_TRUE(RunBytes(bytes));
    EXPECT_EQ(Ids(), (std::vector<DWORD>{1}));
}

TEST_F(QsnFactoryTest, CorruptFramesFail)
{
    // madeBeforeFailure is 1 where an object was listed before the error; a body that is cut off
    // leaves its object in the list although the call fails.
    struct Case { const char* name; std::vector<BYTE> bytes; size_t madeBeforeFailure; };
    const Case cases[] = {
        {"length zero", {'t', 'e', 'x', 't', 0, 0, 0, 0, 0, 1}, 0},
        {"length below header", {'t', 'e', 'x', 't', 0, 4, 0, 0, 0, 1}, 0},
        {"header cut off", {'t', 'e', 'x', 't', 0, 12, 0, 0, 0, 1, 0, 0, 't', 'e', 'x'}, 1},
        {"body past the end", {'t', 'e', 'x', 't', 0, 20, 0, 0, 0, 1, 0, 9, 1, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RunBytes(c.bytes));
        EXPECT_EQ(list.size(), c.madeBeforeFailure);
        // The list belongs to the fixture and the factory appends to it, so a leftover would be
        // counted in the next case.
        list.clear();
    }
}

TEST_F(QsnFactoryTest, LaterDuplicateIdWinsInTheMap)
{
    CQsnWriteStream w;
    Record(w, kText, 5, {});
    Record(w, kClef, 5, {});
    ASSERT_TRUE(Run(w));
    CScoreIdMap map;
    // A stale entry: size 1 afterwards shows that BuildIdMap empties the map before filling it.
    map.insert_or_assign(99, CLinkCandidate(nullptr));
    BuildIdMap(list, map);
    EXPECT_EQ(map.size(), 1u);
    ASSERT_NE(map.Find(5), nullptr);
    EXPECT_EQ(map.Find(5)->Get(), list[1].get());
}

TEST_F(QsnFactoryTest, FreshIdsFollowTheCounterInFileOrder)
{
    CQsnWriteStream w;
    Record(w, kText, 500, {});
    Record(w, kClef, 7, {});
    Record(w, kText, 500, {});
    ASSERT_TRUE(Run(w));
    CScoreDocumentData doc(40);
    QsnIdAssigner assigner;
    // The assigner counts on the document's own counter through this pointer, so 40 has become 43
    // after three objects. The stored ids do not matter: the two records with id 500 get 41 and
    // 43.
    assigner.SetCounter(doc.GetIdCounter());
    CScoreObjectList objects;
    for (const auto& o : list) objects.push_back(o.get());
    assigner.AssignIds(objects);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{41, 42, 43}));
    EXPECT_EQ(*doc.GetIdCounter(), 43u);
}

TEST(KindOrder, RanksAndStableSort)
{
    struct Case { const char* tag; int rank; };
    const Case cases[] = {{"scor", 0}, {"staf", 2}, {"syst", 3}, {"tstm", 7}, {"stem", 7}, {"tnot", 9},
                          {"al8~", 42}, {"lpv~", 78}, {"pdv~", 77}, {"temk", 77}, {"vis~", 77}};
    for (const auto& c : cases) {
        // Packs the first letter into the highest byte, as MakeTag does for a literal.
        const DWORD tag = (DWORD(c.tag[0]) << 24) | (DWORD(c.tag[1]) << 16) | (DWORD(c.tag[2]) << 8) | DWORD(c.tag[3]);
        EXPECT_EQ(KindOrderOfTag(tag), c.rank) << c.tag;
    }
    // Ids 1 to 5 follow the insertion order, so the sorted ids show the ranks and also that equal
    // ranks (stem and tstm, then the two notes) keep their order.
    CScoreObjectOwners list;
    for (DWORD tag : {MakeTag("note"), MakeTag("stem"), MakeTag("note"), MakeTag("tstm"), TAG_PART})
        list.push_back(std::make_unique<CScoreObject>(tag, static_cast<DWORD>(list.size() + 1)));
    SortByKindOrder(list);
    std::vector<DWORD> ids;
    for (const auto& o : list) ids.push_back(o->GetId());
    EXPECT_EQ(ids, (std::vector<DWORD>{5, 2, 4, 1, 3}));   // part, stem, tstm, note, note
}
