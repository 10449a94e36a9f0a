// Trill, tuplet and octave line records in the file: their bodies field by field with the version
// gates of older files, the values a new record starts with, damaged records, and a score holding
// all three kinds saving the same bytes after a load.
#include "OrnamentFixture.h"

#include "score/model/QsnFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trill_load_test {

namespace {

using namespace ornament_fixture;

// A record of the tag with the common body (staff 10, anchors 600 and 601, shown) and the body.
std::vector<BYTE> RecordWith(DWORD tag, const std::vector<BYTE>& body)
{
    // The fields ahead of the body take 4 + 4 + 4 + 1 = 13 bytes, the common part that WrittenBody
    // strips again. A field added or widened here alone would shift the body, and the values read
    // from it would come out wrong.
    CQsnWriteStream w;
    w.BeginRecord(tag, 500);
    w.Write(10, 4);
    w.Write(600, 4);
    w.Write(601, 4);
    w.Write(0, 1);
    w.WriteBytes(body.data(), body.size());
    w.EndRecord();
    return w.GetBytes();
}

// The record parsed by the file's factory at a version; null when the factory refuses it.
std::unique_ptr<CLongChunkData> Parse(const std::vector<BYTE>& bytes, WORD version)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    w.WriteBytes(bytes.data(), bytes.size());
    CQsnReadStream r(w, nullptr);
    // The version must be on the stream before the factory reads, because it decides how far a
    // body goes: the two bytes {0, 70} are a whole trill at 519 but not in the current format.
    r.SetVersion(version);
    CScoreObjectOwners list;
    // Null also covers a read that succeeds but leaves anything other than exactly one object in
    // the list, so front() below is never called on an empty list.
    if (!QsnChunkFactory(r, list) || list.size() != 1) return nullptr;
    auto* record = dynamic_cast<CLongChunkData*>(list.front().get());
    if (!record) return nullptr;
    // Ownership leaves the list only after the cast has succeeded. On the earlier returns the list
    // still frees the object, and without this release both the list and the returned pointer
    // would delete it.
    list.front().release();
    return std::unique_ptr<CLongChunkData>(record);
}

// The body a record writes after the common part.
std::vector<BYTE> WrittenBody(CLongChunkData& record)
{
    CQsnWriteStream w;
    record.WriteBody(w);
    // WriteBody puts out the common part as well, so the first kCommonBodySize bytes are dropped.
    // The bytes are held in a local so that begin and end belong to the same vector.
    const std::vector<BYTE> all = w.GetBytes();
    return std::vector<BYTE>(all.begin() + static_cast<long>(CLongChunkData::kCommonBodySize), all.end());
}

} // namespace

TEST(TrillLoad, BodiesAndVersionGates)
{
    struct Case {
        const char* name;
        WORD version;
        std::vector<BYTE> body;
        // The stored speed is the raw 16-bit field and the value is its low six bits: 70 - 64 = 6,
        // 0xFFFF gives 63, and 12 stays 12. Both are checked because the raw number has to survive
        // a save.
        int voice, storedSpeed, value, accidental, pitch;
    };
    const std::vector<BYTE> current = TrillBody(1, 70, 32, 0x8800800);
    // A field that an older body lacks takes the value of a new record: at 520 the voice is -1 and
    // the height 0x8801000, and at 519 the accidental is 0 as well.
    const Case cases[] = {
        {"current: every field", QSN_CURRENT_VERSION, current, 1, 70, 6, 32, 0x8800800},
        {"529: every field", 529, current, 1, 70, 6, 32, 0x8800800},
        {"520: speed and accidental", 520, {0, 12, 128}, -1, 12, 12, 128, 0x8801000},
        {"519: the speed alone", 519, {0, 70}, -1, 70, 6, 0, 0x8801000},
        {"all voices stored as 0xFF", QSN_CURRENT_VERSION, TrillBody(-1, 0xFFFF, 8, 0x87FF000), -1, 0xFFFF, 63, 8, 0x87FF000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Parse(RecordWith(TAG_TRILL_DATA, c.body), c.version);
        // The cast of a null record is null too, so a body the factory refuses stops at the
        // assertion below instead of being dereferenced. The pointer is borrowed from record,
        // which has to outlive it.
        auto* trill = dynamic_cast<CTrillChunkData*>(record.get());
        ASSERT_NE(trill, nullptr);
        EXPECT_EQ(trill->GetVoice(), c.voice);
        EXPECT_EQ(trill->GetStoredSpeed(), c.storedSpeed);
        EXPECT_EQ(trill->GetValue(), c.value);
        EXPECT_EQ(trill->GetAccidental(), c.accidental);
        EXPECT_EQ(trill->GetBasePitch(), c.pitch);
        // Written always whole: 8 bytes after the common 13.
        EXPECT_EQ(WrittenBody(*trill), TrillBody(c.voice, c.storedSpeed, c.accidental, static_cast<DWORD>(c.pitch)));
    }
}

TEST(TupletLoad, BodiesAndVersionGates)
{
    struct Case {
        const char* name;
        WORD version;
        std::vector<BYTE> body;
        int voice, count, inTimeOf;
        std::string label;
        int start, end;
        // What the record writes back, kept apart from the body it was read from, since an old or
        // corrected record comes out different from what went in.
        std::vector<BYTE> written;
    };
    // The arguments follow the order in the file: voice, in the time of, count. So 4, 5 must come
    // back as a count of 5 in the time of 4.
    const std::vector<BYTE> current = TupletBody(2, 4, 5, "5:4", 0x8800100, 0x8800300);
    // Before 583 a string has no code byte.
    const std::vector<BYTE> noVoice = {0, 4, 0, 5, 0, 3, '5', ':', '4', 0x08, 0x80, 0x01, 0x00, 0x08, 0x80, 0x03, 0x00};
    // Two 16-bit numbers, 2 and 3, then a label of length 1. The body ends there, so both heights
    // fall back to 0x8801000.
    const std::vector<BYTE> noPositions = {0, 2, 0, 3, 0, 1, '3'};
    // Older bodies are written back in the full current layout, with voice -1 and the default
    // heights filled in. A count of 0 is corrected while reading, so the 1 also appears in the
    // written bytes.
    const Case cases[] = {
        {"current: in the time of before count", QSN_CURRENT_VERSION, current, 2, 5, 4, "5:4", 0x8800100, 0x8800300, current},
        {"523: no voice", 523, noVoice, -1, 5, 4, "5:4", 0x8800100, 0x8800300,
         TupletBody(-1, 4, 5, "5:4", 0x8800100, 0x8800300)},
        {"513: no voice and no heights", 513, noPositions, -1, 3, 2, "3", 0x8801000, 0x8801000,
         TupletBody(-1, 2, 3, "3", 0x8801000, 0x8801000)},
        {"counts of 0 read as 1", QSN_CURRENT_VERSION, TupletBody(0, 0, 0, "", 0x8801000, 0x8801000), 0, 1, 1, "", 0x8801000,
         0x8801000, TupletBody(0, 1, 1, "", 0x8801000, 0x8801000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Parse(RecordWith(TAG_TUPLET_DATA, c.body), c.version);
        auto* tuplet = dynamic_cast<CTupletChunkData*>(record.get());
        ASSERT_NE(tuplet, nullptr);
        EXPECT_EQ(tuplet->GetVoice(), c.voice);
        EXPECT_EQ(tuplet->GetCount(), c.count);
        EXPECT_EQ(tuplet->GetInTimeOf(), c.inTimeOf);
        EXPECT_EQ(std::string(tuplet->GetLabel().GetString()), c.label);
        EXPECT_EQ(tuplet->GetParam(0), c.start);
        EXPECT_EQ(tuplet->GetParam(1), c.end);
        EXPECT_EQ(WrittenBody(*tuplet), c.written);
    }
    // "5:4" is 29 bytes after the common body with its 3 label bytes.
    EXPECT_EQ(CLongChunkData::kCommonBodySize + current.size(), 29u + 3u);
}

TEST(OctaveLineLoad, BodyHasNoVersionGate)
{
    // 512 is older than the other versions tried in these tests, and the same bytes must still
    // give the same fields as in the current format.
    for (const WORD version : {WORD{512}, WORD{QSN_CURRENT_VERSION}}) {
        auto record = Parse(RecordWith(TAG_OCTAVE_DATA, OctaveBody(5, -1, 0x8800C00)), version);
        auto* line = dynamic_cast<CAll8ChunkData*>(record.get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetKind(), 5);
        EXPECT_EQ(line->GetVoice(), -1);
        EXPECT_EQ(line->GetBasePitch(), 0x8800C00);
        EXPECT_EQ(line->GetCreateValue(), 5);
        EXPECT_EQ(WrittenBody(*line), OctaveBody(5, -1, 0x8800C00));
        // The line's own body is 7 bytes, so with the common 13 the record comes to 20.
        EXPECT_EQ(CLongChunkData::kCommonBodySize + WrittenBody(*line).size(), 20u);
    }
}

TEST(TrillLoad, NewRecordsStartWithTheirDefaults)
{
    const CTrillChunkData trill(1);
    EXPECT_EQ(trill.GetBasePitch(), 0x8801000);
    EXPECT_EQ(trill.GetVoice(), -1);
    EXPECT_EQ(trill.GetAccidental(), 0);
    EXPECT_EQ(trill.GetValue(), 5);   // the registered default of the speed setting
    const CTupletChunkData tuplet(2);
    EXPECT_EQ(tuplet.GetCount(), 3);
    EXPECT_EQ(tuplet.GetInTimeOf(), 2);
    EXPECT_EQ(std::string(tuplet.GetLabel().GetString()), "3");
    EXPECT_EQ(tuplet.GetParam(0), 0x8801000);
    EXPECT_EQ(tuplet.GetParam(1), 0x8801000);
    // A tuplet has two heights, at indexes 0 and 1; an index past them answers 0.
    EXPECT_EQ(tuplet.GetParam(2), 0);
    EXPECT_EQ(tuplet.GetVoice(), -1);
    struct Kind {
        int kind;
        int placement;
        UINT tool;
    };
    // Placement and tool split the kinds differently. Only 6 starts at the lower 0x87FFA00, while
    // only 5 has tool 16546, so kinds 0 and 7 take the placement of 5 but the tool of 6.
    for (const Kind k : {Kind{6, 0x87FFA00, 16547}, Kind{5, 0x8801000, 16546}, Kind{0, 0x8801000, 16547}, Kind{7, 0x8801000, 16547}}) {
        SCOPED_TRACE(k.kind);
        CAll8ChunkData line(3, k.kind);
        EXPECT_EQ(line.GetBasePitch(), k.placement);
        EXPECT_EQ(line.GetVoice(), -1);
        EXPECT_EQ(CAll8Chunk(4, &line).GetToolId(), k.tool);
    }
}

TEST(TrillLoad, RecordsCutShortFailTheLoad)
{
    struct Case {
        const char* name;
        DWORD tag;
        std::vector<BYTE> body;
        bool sound = true;   // whether the whole body loads
    };
    // In the label row the length bytes 0x7F 0xFF announce 32767 characters and a single one
    // follows. That body is damaged even uncut, hence its false.
    const Case cases[] = {
        {"trill", TAG_TRILL_DATA, TrillBody(0, 5, 0, 0x8801000)},
        {"tuplet", TAG_TUPLET_DATA, TupletBody(0, 2, 3, "3", 0x8801000, 0x8801000)},
        {"tuplet label longer than the data", TAG_TUPLET_DATA, {0, 0, 2, 0, 3, 3, 0x7F, 0xFF, '3'}, false},
        {"octave line", TAG_OCTAVE_DATA, OctaveBody(6, 0, 0x87FFA00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> cut = c.body;
        // The byte goes before RecordWith wraps the body, so the record is closed around the short
        // body and it is the reading of the fields that runs out of data.
        cut.pop_back();
        EXPECT_EQ(Parse(RecordWith(c.tag, cut), QSN_CURRENT_VERSION), nullptr);
        // At the end of a score file the load fails with it; whole, the record loads.
        for (const bool whole : {false, true}) {
            // The record is appended after a complete part, so a failed load can be put down to
            // the record: the whole, sound ones load from the same place.
            std::vector<BYTE> file = PartFile(1, {});
            const std::vector<BYTE> record = RecordWith(c.tag, whole ? c.body : cut);
            file.insert(file.end(), record.begin(), record.end());
            Document d(file);
            EXPECT_EQ(d.loaded, whole && c.sound);
        }
    }
}

TEST(TrillLoad, ScoreWithEveryKindSavesTheSameBytesAfterALoad)
{
    // Each anchor is a bar index and a position within that bar. The closing 1 on the tuplet hides
    // it, which is checked again after the second load.
    const std::vector<Span> spans = {
        {TAG_TRILL_DATA, {0, 0x1000}, {2, 0x2000}, TrillBody(1, 70, 32, 0x8800800)},
        {TAG_TUPLET_DATA, {1, 0x1000}, {1, 0x6000}, TupletBody(-1, 2, 3, "3", 0x8800100, 0x8800300), 1},
        {TAG_OCTAVE_DATA, {0, 0}, {1, 0x7000}, OctaveBody(6, 0, 0x87FFA00)},
        {TAG_OCTAVE_DATA, {2, 0}, {2, 0x8000}, OctaveBody(5, -1, 0x8801000)},
    };
    Document first(3, spans);
    ASSERT_TRUE(first.loaded);
    ASSERT_EQ(first.Staff()->GetSpanningCount(), 4);
    // One segment for each bar touched: bars 0 to 2 make three, and a tuplet inside bar 1 makes
    // one.
    EXPECT_EQ(first.Record(0)->GetSegmentCount(), 3);
    EXPECT_EQ(first.Record(1)->GetSegmentCount(), 1);
    const std::vector<BYTE> saved = first.Save();
    Document second(saved);
    ASSERT_TRUE(second.loaded);
    // Equal bytes alone would not notice a field lost on the first load and so missing from both
    // saves. The checks below therefore look at loaded values, the speed as the raw 70 and not the
    // masked 6.
    EXPECT_EQ(second.Save(), saved) << FirstDifference(second.Save(), saved);
    auto* trill = second.As<CTrillChunkData>(0);
    ASSERT_NE(trill, nullptr);
    EXPECT_EQ(trill->GetStoredSpeed(), 70);
    EXPECT_TRUE(second.Record(1)->IsHidden());
}

}  // namespace trill_load_test
