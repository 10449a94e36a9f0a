// Spanning element records and anchors in the file: the common bodies, the links a load keeps
// (only those both sides name), the repairs and refusals of damaged files, and a byte-identical
// save after a load.
#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "../model/PartRecords.h"
#include "TestLongChunkKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace long_chunk_load_test {

namespace {

using namespace part_records;

// Builds small part files by hand from tables of ids, loads them and checks which links between
// spanning records and their anchors survive. A test edits a Layout, WriteLayout turns it into a
// record stream, and Load hands that stream to the part loader, which gives null for a refused
// file. Record and AnchorById then find the loaded objects, and IdOf reduces links to ids so that
// a missing link compares as 0. SavedPart supplies bytes for the save comparisons. The fixture
// registers the creators before any of its loads.
constexpr DWORD SLU_DATA = test_span::kDataTag;
constexpr DWORD SLU_START = test_span::kStartTag;
constexpr DWORD SLU_END = test_span::kEndTag;

// One spanning record as the file states it, with raw ids that need not match anything, so a row
// can describe a damaged link. The owning staff is stated twice in a file, here and in the staff's
// own list, and a test can make the two disagree.
struct RecordRow {
    DWORD tag;
    DWORD id;
    DWORD staff;
    DWORD start;
    DWORD end;
    // Rows written with five values leave this at 0. It is a byte rather than a bool so that a
    // test can store 2 and see what a save makes of it.
    BYTE hidden = 0;
};

// One anchor as the file states it. The link is two-sided: data names the record, 0 meaning none,
// while the record names the anchor by its start or end id.
struct AnchorRow {
    DWORD tag;
    DWORD id;
    DWORD measure;
    int position;
    DWORD data;
};

// Part 1 with staves 10 + k and bars 100 + j; the measure of staff k in bar j is 1000 + 100 k + j.
// spanning[k] lists the records of staff k; each anchor is listed by the measure it names unless
// unlisted holds its id. Records follow their staff's record and anchors their measure's, as a
// save writes them.
struct Layout {
    int staves = 1;
    int bars = 3;
    std::vector<std::vector<DWORD>> spanning;
    std::vector<RecordRow> records;
    std::vector<AnchorRow> anchors;
    // These anchors are still written behind their measure's record; only the measure's chunk list
    // leaves them out.
    std::vector<DWORD> unlisted = {};
};

// The id ranges stay apart for small grids: staff 1 in bar 2 gives 1000 + 100 + 2 = 1102.
// WriteLayout relies on measure ids starting at 1000 to spot anchors that point outside the grid.
DWORD MeasureId(int k, int j) { return 1000 + 100 * static_cast<DWORD>(k) + static_cast<DWORD>(j); }

// Writes part, staves with their records, leftover records, then barlines, bars and measures with
// their anchors. The order matters because the byte-identity tests compare this stream directly
// with a save.
void WriteLayout(CQsnWriteStream& w, const Layout& l)
{
    std::vector<DWORD> barIds, staffIds;
    for (int j = 0; j < l.bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    for (int k = 0; k < l.staves; ++k) staffIds.push_back(10 + static_cast<DWORD>(k));
    WritePartRecord(w, 1, "P", staffIds, barIds);
    // One flag per row keeps a record from being written twice when two staves, or one staff
    // twice, list its id. The damage then lies in the lists alone and not in duplicate records.
    std::vector<bool> written(l.records.size(), false);
    for (int k = 0; k < l.staves; ++k) {
        StaffSpec staff{10 + static_cast<DWORD>(k), k};
        for (int j = 0; j < l.bars; ++j) staff.measures.push_back(MeasureId(k, j));
        if (k < static_cast<int>(l.spanning.size())) staff.spanning = l.spanning[static_cast<size_t>(k)];
        WriteStaffRecord(w, 1, staff);
        // Follows the order of the staff's list, not that of the rows. A listed id without a
        // matching row writes nothing.
        for (DWORD id : staff.spanning)
            for (size_t r = 0; r < l.records.size(); ++r)
                if (l.records[r].id == id && !written[r]) {
                    const RecordRow& s = l.records[r];
                    WriteLongChunkDataRecord(w, s.tag, s.id, s.staff, s.start, s.end, s.hidden);
                    written[r] = true;
                }
    }
    // Records that no staff lists still go into the file, so that a load meets a record without an
    // owner.
    for (size_t r = 0; r < l.records.size(); ++r) {
        if (written[r]) continue;
        const RecordRow& s = l.records[r];
        WriteLongChunkDataRecord(w, s.tag, s.id, s.staff, s.start, s.end, s.hidden);
    }
    // The leading barline has no bar on its left, hence 0, and bar 100 on its right.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < l.bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        // Bar j stands between barlines 200 + j and 201 + j, so bar 101 lies between 201 and 202
        // and neighbours share a barline.
        BarSpec spec{bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        for (int k = 0; k < l.staves; ++k) spec.measures.push_back(MeasureId(k, j));
        WriteBarRecord(w, 1, spec);
        for (int k = 0; k < l.staves; ++k) {
            const DWORD m = MeasureId(k, j);
            std::vector<DWORD> chunks;
            for (const AnchorRow& a : l.anchors)
                if (a.measure == m && std::find(l.unlisted.begin(), l.unlisted.end(), a.id) == l.unlisted.end()) chunks.push_back(a.id);
            WriteMeasureRecord(w, {m, bar, 10 + static_cast<DWORD>(k), 0, chunks});
            // Unlike the chunk list above, this loop ignores unlisted, which is what produces an
            // anchor that is present but listed by no measure.
            for (const AnchorRow& a : l.anchors)
                if (a.measure == m) WriteLongChunkEndRecord(w, a.tag, a.id, a.measure, a.position, a.data);
        }
        // The last barline has 0 on its right; with three bars, barline 203 closes bar 102.
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < l.bars ? bar + 1 : 0});
    }
    // An anchor naming 1000 or more but no measure of this layout, such as 1102 with a single
    // staff, is written by neither loop. Raise staves before pointing an anchor at a second staff.
    for (const AnchorRow& a : l.anchors)   // anchors naming no measure of the grid
        if (a.measure < 1000) WriteLongChunkEndRecord(w, a.tag, a.id, a.measure, a.position, a.data);
}

std::unique_ptr<CPart> Load(const Layout& l)
{
    CQsnWriteStream w;
    WriteLayout(w, l);
    return LoadPart(w);
}

CLongChunkData* Record(CPart& part, int staff, int i) { return part.GetGrid()->GetStaff(staff)->GetLongChunkData(i); }

// Searches the chunks of the measures, so an anchor that the load attached to no measure gives
// null even if its record was in the file.
CLongChunkEnd* AnchorById(CPart& part, DWORD id)
{
    CSystemManager* grid = part.GetGrid();
    for (int k = 0; k < grid->GetStaffCount(); ++k)
        for (int j = 0; j < grid->GetStaff(k)->GetMeasureCount(); ++j)
            if (auto* a = dynamic_cast<CLongChunkEnd*>(grid->GetStaff(k)->GetMeasure(j)->FindChunkById(id))) return a;
    return nullptr;
}

DWORD IdOf(const CScoreObject* o) { return o ? o->GetId() : 0; }

// Writes to a fresh stream, so results of separate saves can be compared byte for byte.
std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

class LongChunkLoadTest : public ::testing::Test {
protected:
    // The loader needs a creator for the grid's records and for the test kind before a stream is
    // read.
    void SetUp() override
    {
        RegisterGridCreators();
        test_span::RegisterCreator();
    }
};

// A sound element: record 500 of staff 10 from anchor 600 (bar 0) to 601 (bar 2).
Layout Sound()
{
    Layout l;
    l.spanning = {{500}};
    l.records = {{SLU_DATA, 500, 10, 600, 601}};
    l.anchors = {{SLU_START, 600, 1000, 0x100, 500}, {SLU_END, 601, 1002, 0x200, 500}};
    return l;
}

TEST_F(LongChunkLoadTest, DamagedLinksLoadRepairedOrFail)
{
    // Expected state after the load, with ids in place of pointers. If record is 0, the staff,
    // start and end values are not checked.
    struct Expect {
        DWORD record;   // record of staff 0, list entry 0 (0: none)
        DWORD staffOfRecord;
        DWORD start;
        DWORD end;
        std::vector<std::pair<DWORD, DWORD>> anchorData;   // anchor id -> record id it keeps
    };
    struct Case {
        const char* name;
        Layout layout;
        bool loads;
        Expect expect;
    };
    std::vector<Case> cases;
    cases.push_back({"sound", Sound(), true, {500, 10, 600, 601, {{600, 500}, {601, 500}}}});
    {
        Layout l = Sound();
        l.staves = 2;
        l.spanning = {{500}, {500}};
        cases.push_back({"record listed by two staves", l, false, {}});
    }
    {
        Layout l = Sound();
        l.spanning = {{500, 500}};
        cases.push_back({"record listed twice by one staff", l, false, {}});
    }
    {
        Layout l = Sound();
        // Record 501 also claims anchor 600, but 600 names 500. The first list entry must
        // therefore come through as in the sound file.
        l.spanning = {{500, 501}};
        l.records.push_back({SLU_DATA, 501, 10, 600, 0});
        cases.push_back({"anchor held by two records: the one it names keeps it", l, true, {500, 10, 600, 601, {{600, 500}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        // Anchor 600 still names 500, but one side is not enough: the record keeps no start and
        // the anchor drops its data. The intact end link must survive.
        l.records[0].start = 0;
        cases.push_back({"anchor naming a record that does not hold it", l, true, {500, 10, 0, 601, {{600, 0}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        l.anchors[0].data = 0;
        cases.push_back({"anchor naming no record", l, true, {500, 10, 0, 601, {{600, 0}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        // Both ids still agree here, so the differing kind alone has to break the link.
        l.anchors[0].tag = MakeTag("tup[");
        cases.push_back({"anchor of another kind", l, true, {500, 10, 0, 601, {{600, 0}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        // Each side names the other, yet 601 is an end anchor in the start slot and 600 a start
        // anchor in the end slot, so both links go.
        l.records[0].start = 601;
        l.records[0].end = 600;
        cases.push_back({"anchors of the other bracket", l, true, {500, 10, 0, 0, {{600, 0}, {601, 0}}}});
    }
    {
        Layout l = Sound();
        // The record loses its start. Anchor 600 is absent from the expected list because
        // AnchorById could not find it in a measure.
        l.unlisted = {600};
        cases.push_back({"anchor listed by no measure", l, true, {500, 10, 0, 601, {{601, 500}}}});
    }
    {
        Layout l = Sound();
        // Since 77 is below 1000, WriteLayout puts this anchor at the end of the file, in no
        // measure's list.
        l.anchors[1].measure = 77;
        cases.push_back({"anchor naming no measure of the grid", l, true, {500, 10, 600, 0, {{600, 500}}}});
    }
    {
        Layout l = Sound();
        l.staves = 2;
        // Staff 11 exists but lists nothing, while staff 10 lists 500, and the list wins over the
        // id in the record.
        l.records[0].staff = 11;
        cases.push_back({"record with another staff's id: the listing staff takes it", l, true, {500, 10, 600, 601, {{600, 500}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        l.records[0].staff = 0;
        cases.push_back({"record without a staff id", l, true, {500, 10, 600, 601, {{600, 500}, {601, 500}}}});
    }
    {
        Layout l = Sound();
        l.spanning = {{}};
        cases.push_back({"record listed by no staff: freed, the anchors forget it", l, true, {0, 0, 0, 0, {{600, 0}, {601, 0}}}});
    }
    {
        Layout l = Sound();
        l.staves = 2;
        // This is measure 1102, staff 1 in bar 2. Anchors need not lie on the staff that lists the
        // record.
        l.anchors[1].measure = MeasureId(1, 2);
        cases.push_back({"end anchor on another staff stays linked", l, true, {500, 10, 600, 601, {{600, 500}, {601, 500}}}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = Load(c.layout);
        if (!c.loads) {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        ASSERT_NE(part, nullptr);
        CLongChunkData* record = Record(*part, 0, 0);
        EXPECT_EQ(IdOf(record), c.expect.record);
        if (record) {
            EXPECT_EQ(record->GetSegmentCount(), 0);   // no id counter without a document
            EXPECT_EQ(IdOf(record->GetStaff()), c.expect.staffOfRecord);
            EXPECT_EQ(IdOf(record->GetStartAnchor()), c.expect.start);
            EXPECT_EQ(IdOf(record->GetEndAnchor()), c.expect.end);
        }
        for (const auto& [anchorId, dataId] : c.expect.anchorData) {
            CLongChunkEnd* anchor = AnchorById(*part, anchorId);
            ASSERT_NE(anchor, nullptr) << anchorId;
            EXPECT_EQ(IdOf(anchor->GetData()), dataId) << anchorId;
        }
        // Saved and loaded again, the repaired part keeps its links and saves the same bytes.
        const auto first = SavedPart(*part);
        // The comparison is with the first save and not with the source, because a repair may
        // change the bytes; what must hold is that a repaired file needs no further repair.
        CQsnWriteStream again;
        again.WriteBytes(first.data(), first.size());
        auto reloaded = LoadPart(again);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(SavedPart(*reloaded), first);
        // Either side going first leaves nothing pointing at freed memory.
        if (record && record->GetStartAnchor()) {
            CLongChunkEnd* anchor = record->GetStartAnchor();
            CMeasure* m = anchor->GetMeasure();
            // RemoveChunk hands over ownership and reset destroys the anchor at once, so the
            // record must have cleared its pointer by the next line. This comes after the saves
            // because it alters the part.
            m->RemoveChunk(anchor).reset();
            EXPECT_EQ(record->GetStartAnchor(), nullptr);
        }
    }
}

TEST_F(LongChunkLoadTest, BodiesInTheFileLayout)
{
    Layout l = Sound();
    // Any nonzero byte should read as hidden, and the write below turns 2 into 1, the last byte
    // expected.
    l.records[0].hidden = 2;
    auto part = Load(l);
    ASSERT_NE(part, nullptr);
    CLongChunkData* record = Record(*part, 0, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsHidden());

    CQsnWriteStream w;
    record->Write(w);
    // After the four tag bytes come a two-byte length and a four-byte id, high byte first: 0x01F4
    // is 500. The body holds staff 10, start 0x258 = 600, end 0x259 = 601 and the hidden byte.
    const std::vector<BYTE> expected = {'s', 'l', 'u', '-', 0, 23, 0, 0, 1, 0xF4,   // header: length 10 + 13
                                        0, 0, 0, 10, 0, 0, 2, 0x58, 0, 0, 2, 0x59, 1};
    EXPECT_EQ(w.GetBytes(), expected);

    CQsnWriteStream a;
    record->GetEndAnchor()->Write(a, false);
    // Length 22 is the 10-byte header plus three four-byte values: measure 0x3EA = 1002, position
    // 0x200 and record 500.
    const std::vector<BYTE> anchor = {'s', 'l', 'u', ']', 0, 22, 0, 0, 2, 0x59,
                                      0, 0, 0x03, 0xEA, 0, 0, 2, 0, 0, 0, 1, 0xF4};
    EXPECT_EQ(a.GetBytes(), anchor);

    // Without a record the anchor writes 0 and reports no voice.
    CLongChunkEnd lone(SLU_START, 9);
    EXPECT_EQ(lone.GetVoice(), -1);
    CQsnWriteStream b;
    lone.Write(b, false);
    const std::vector<BYTE> bytes = b.GetBytes();
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 4, bytes.end()), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(LongChunkLoadTest, BodiesCutByTheEndOfTheFileFailTheLoad)
{
    // A record and an anchor at the end of the data, each one byte short of its body.
    for (const DWORD tag : {SLU_DATA, SLU_START}) {
        SCOPED_TRACE(TagToString(tag).GetString());
        CQsnWriteStream w;
        WriteLayout(w, Sound());
        CQsnWriteStream last;
        if (tag == SLU_DATA) WriteLongChunkDataRecord(last, tag, 900, 10, 0, 0);
        else WriteLongChunkEndRecord(last, tag, 900, 1000, 0, 500);
        std::vector<BYTE> cut = last.GetBytes();
        cut.pop_back();
        // Lowers the length in the header to match, 23 to 22 for the record, so that the body is
        // what comes up short. Setting the low byte is enough because the sizes stay under 256.
        cut[5] = static_cast<BYTE>(cut.size());
        w.WriteBytes(cut.data(), cut.size());
        EXPECT_EQ(LoadPart(w), nullptr);
        // Whole, the same records load (the extra ones unreached).
        CQsnWriteStream whole;
        WriteLayout(whole, Sound());
        const std::vector<BYTE> full = last.GetBytes();
        whole.WriteBytes(full.data(), full.size());
        EXPECT_NE(LoadPart(whole), nullptr);
    }
}

TEST_F(LongChunkLoadTest, SaveLoadSaveIsByteIdentical)
{
    CQsnWriteStream w;
    Layout l = Sound();
    // Uses 1 and not 2, since a save writes the hidden flag as 1 and the bytes would otherwise
    // differ.
    l.records[0].hidden = 1;
    WriteLayout(w, l);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const auto first = SavedPart(*part);
    EXPECT_EQ(first, w.GetBytes());
}

TEST_F(LongChunkLoadTest, RecordsOverThreeBarsAndAnchorsOfEveryKindSaveTheSameBytes)
{
    Layout l;
    l.spanning = {{500, 501}};
    l.records = {{SLU_DATA, 500, 10, 600, 601, 1}, {SLU_DATA, 501, 10, 602, 603}};
    // Record 501 has both anchors in bar 1, inside the span of 500, which runs from bar 0 to bar
    // 2.
    l.anchors = {{SLU_START, 600, 1000, 0x100, 500}, {SLU_START, 602, 1001, 0x200, 501}, {SLU_END, 603, 1001, 0x7000, 501},
                 {SLU_END, 601, 1002, 0x300, 500}};
    // Anchors of every anchored kind without their records: kept in their measures, written with 0.
    DWORD id = 700;
    // Starts beyond anchor 601 at 0x300 in the same measure and rises by 0x100, so the sixteen
    // anchors, ids 700 to 715, are listed in order of position.
    int position = 0x400;
    for (const char* kind : {"acc", "al8", "cre", "dyn", "oss", "slu", "tri", "tup"}) {
        for (const char bracket : {'[', ']'}) {
            const char text[5] = {kind[0], kind[1], kind[2], bracket, 0};
            // Packs the characters with the first in the highest byte: "acc[" becomes 0x6163635B.
            // The casts through unsigned char avoid sign extension.
            const DWORD tag = (static_cast<DWORD>(static_cast<unsigned char>(text[0])) << 24) |
                              (static_cast<DWORD>(static_cast<unsigned char>(text[1])) << 16) |
                              (static_cast<DWORD>(static_cast<unsigned char>(text[2])) << 8) | static_cast<unsigned char>(text[3]);
            l.anchors.push_back({tag, id++, 1002, position, 0});
            position += 0x100;
        }
    }
    CQsnWriteStream w;
    WriteLayout(w, l);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(IdOf(Record(*part, 0, 0)->GetEndAnchor()), 601u);
    EXPECT_EQ(IdOf(Record(*part, 0, 1)->GetStartAnchor()), 602u);
    const auto first = SavedPart(*part);
    // Equality with the handwritten stream also shows that the load repaired nothing and kept the
    // anchors without records.
    EXPECT_EQ(first, w.GetBytes());
    CQsnWriteStream again;
    again.WriteBytes(first.data(), first.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(SavedPart(*reloaded), first);
}

TEST(LongChunkEnd, FactoryMakesAnchorsOfEveryAnchoredKind)
{
    for (const char* kind : {"acc", "al8", "cre", "dyn", "oss", "slu", "tri", "tup"}) {
        for (const char bracket : {'[', ']'}) {
            const DWORD tag = (static_cast<DWORD>(static_cast<unsigned char>(kind[0])) << 24) |
                              (static_cast<DWORD>(static_cast<unsigned char>(kind[1])) << 16) |
                              (static_cast<DWORD>(static_cast<unsigned char>(kind[2])) << 8) | static_cast<unsigned char>(bracket);
            const QsnCreator create = FindQsnCreator(tag);
            ASSERT_NE(create, nullptr) << kind << bracket;
            auto made = create(tag, 5);
            auto* anchor = dynamic_cast<CLongChunkEnd*>(made.get());
            ASSERT_NE(anchor, nullptr) << kind << bracket;
            EXPECT_EQ(anchor->GetTag(), tag);
            // The bracket in the tag alone decides the side; no record is involved.
            EXPECT_EQ(anchor->IsStart(), bracket == '[');
        }
    }
    // The first tag has no bracket; the second has one, but its kind is outside the anchored set,
    // so a bracket by itself must not be accepted.
    EXPECT_FALSE(CLongChunkEnd::IsAnchorTag(MakeTag("ped^")));
    EXPECT_FALSE(CLongChunkEnd::IsAnchorTag(MakeTag("tie[")));
}

}  // namespace

}  // namespace long_chunk_load_test
