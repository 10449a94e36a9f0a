// Beam records: their bytes, their members as loaded (order, the two-sided rule, one beam per
// stem), empty beams dropped after loading, damaged records refused, and the segments per bar.
#include "BeamFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace beam_load_test {

namespace {

using namespace beam_fixture;

// The record of the tag and id in saved bytes (header included); empty when absent.
std::vector<BYTE> RecordBytes(const std::vector<BYTE>& file, DWORD tag, DWORD id)
{
    // Tries each byte offset rather than stepping from record to record, so a hit depends on tag
    // and id both matching. The header read here is big-endian: tag in bytes 0 to 3, length in 4
    // and 5, id in 6 to 9, which is why 10 bytes must remain.
    for (size_t pos = 0; pos + 10 <= file.size(); ++pos) {
        const DWORD t = (DWORD{file[pos]} << 24) | (DWORD{file[pos + 1]} << 16) | (DWORD{file[pos + 2]} << 8) | file[pos + 3];
        const DWORD i = (DWORD{file[pos + 6]} << 24) | (DWORD{file[pos + 7]} << 16) | (DWORD{file[pos + 8]} << 8) | file[pos + 9];
        if (t != tag || i != id) continue;
        // The length counts the 10 header bytes too, so the copy below starts at the tag itself. A
        // length running past the end of the file gives the same empty result as a missing record.
        const size_t length = (size_t{file[pos + 4]} << 8) | file[pos + 5];
        if (pos + length > file.size()) return {};
        return std::vector<BYTE>(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos + length));
    }
    return {};
}

const std::vector<StemDef> kThreeEighths = {{0, 0}, {0, 1500}, {0, 3000}};

} // namespace

// The beam is built on its own with id 7, without staff, stems or score, so these values come from
// the constructor alone.
TEST(BeamLoad, NewRecordHasTheDefaults)
{
    CBeamChunkData beam(7);
    EXPECT_EQ(beam.GetTag(), MakeTag("bea-"));
    EXPECT_EQ(beam.GetBeginPitch(), 0x8801000);
    EXPECT_EQ(beam.GetEndPitch(), 0x8801000);
    // -1 is the length before there is a line to measure, distinct from a real length of 0.
    EXPECT_EQ(beam.GetTotalLength(), -1);
    EXPECT_EQ(beam.GetTipRise(), 0);
    EXPECT_EQ(beam.GetCleanupMark(), 0u);
    EXPECT_EQ(beam.GetMemberCount(), 0);
    EXPECT_EQ(beam.GetStartMember(), nullptr);
    EXPECT_FALSE(beam.IsValid());
    // A beam without members reports itself hidden and has no voice. The hidden byte of the record
    // is read through GetStoredHidden instead.
    EXPECT_TRUE(beam.IsHidden());
    EXPECT_EQ(beam.GetVoice(), -1);
}

TEST(BeamLoad, BodyIsCommonPartMembersAndPositions)
{
    Document d(1, 1, kThreeEighths, {{{0, 1, 2}, 0x8801200, 0x8800E00}});
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> record = RecordBytes(d.Save(), MakeTag("bea-"), d.Beam()->GetId());
    // 10 bytes of header, then 23 fixed body bytes (13 common, 2 for the member count, 8 for the
    // two positions), then 4 per member: 45 bytes for three stems.
    ASSERT_EQ(record.size(), 10u + 23u + 4u * 3u);
    // The expected body is built with the ids the loaded objects hold now, not with StemId or
    // BeamId, because loading renumbers them.
    CQsnWriteStream expected;
    expected.Write(d.Staff()->GetId(), 4);
    expected.Write(0, 4);   // no anchors
    expected.Write(0, 4);
    expected.Write(0, 1);   // shown
    expected.Write(3, 2);
    for (int i = 0; i < 3; ++i) expected.Write(d.Stem(i)->GetId(), 4);
    expected.Write(0x8801200, 4);
    expected.Write(0x8800E00, 4);
    EXPECT_EQ(std::vector<BYTE>(record.begin() + 10, record.end()), expected.GetBytes());
}

// The first save already carries the renumbered ids, so equal bytes also require a second load to
// hand out the same ids again.
TEST(BeamLoad, SavesLoadsAndSavesByteForByte)
{
    const std::vector<StemDef> stems = {{0, 0}, {0, 8000, 6}, {1, 0}, {1, 4000, 5, {kC, kMiddle}, -1792}};
    // The first beam crosses the barline (stems 0 and 1 in bar 0, stem 2 in bar 1) and is stored
    // hidden; the second holds a lone stem with a two-note chord pointing down.
    Document d(1, 2, stems, {{{0, 1, 2}, 0x8801300, 0x8801100, 0, 1}, {{3}, 0x8800400, 0x8800500}});
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> first = d.Save();
    EXPECT_EQ(CountRecords(first, MakeTag("bea-")), 2);
    Document again(first, stems);
    ASSERT_TRUE(again.loaded);
    EXPECT_EQ(again.Save(), first);
    ASSERT_NE(again.Beam(0), nullptr);
    EXPECT_EQ(Members(*again.Beam(0)), again.Stems({0, 1, 2}));
    EXPECT_TRUE(again.Beam(0)->GetStoredHidden());
}

TEST(BeamLoad, MembersLoadSortedByBarAndPosition)
{
    const std::vector<StemDef> stems = {{1, 0}, {0, 9000}, {0, 100}, {1, 50}};
    // The file lists the members as 0, 3, 1, 2. By bar and then position they are stem 2 (bar 0,
    // 100), stem 1 (bar 0, 9000), stem 0 (bar 1, 0) and stem 3 (bar 1, 50).
    Document d(1, 2, stems, {{{0, 3, 1, 2}}});
    ASSERT_TRUE(d.loaded);
    ASSERT_NE(d.Beam(), nullptr);
    EXPECT_EQ(Members(*d.Beam()), d.Stems({2, 1, 0, 3}));
    EXPECT_TRUE(d.Beam()->IsFirstMemberStem(d.Stem(2)));
    EXPECT_TRUE(d.Beam()->IsLastMemberStem(d.Stem(3)));
    EXPECT_EQ(d.Beam()->GetPreviousMember(d.Stem(1)), d.Stem(2));
    EXPECT_EQ(d.Beam()->GetNextMember(d.Stem(3)), nullptr);
    EXPECT_EQ(d.Beam()->GetPreviousMember(d.Stem(2)), nullptr);
    // Saved in member order.
    const std::vector<BYTE> record = RecordBytes(d.Save(), MakeTag("bea-"), d.Beam()->GetId());
    // The first member id starts at byte 25, after 10 header bytes, 13 common bytes and the 2-byte
    // count, so at least 29 bytes are needed to read it.
    ASSERT_GE(record.size(), 29u);
    const DWORD firstId = (DWORD{record[25]} << 24) | (DWORD{record[26]} << 16) | (DWORD{record[27]} << 8) | record[28];
    EXPECT_EQ(firstId, d.Stem(2)->GetId());
}

// A stem becomes a member when the beam lists it and the stem names the beam in its spans. The
// checks run in both directions: from each beam to its members, and from each stem back to its
// beam.
TEST(BeamLoad, MembersFollowTheTwoSidedRuleAndJoinOneBeam)
{
    struct Case {
        const char* name;
        std::vector<StemDef> stems;
        std::vector<BeamDef> beams;
        std::vector<std::vector<int>> members;   // per beam left after loading
    };
    // An empty span list makes a stem name no beam, while leaving it unset makes it name each beam
    // that lists it. So in the second case stem 1 names both beams, and the later one keeps just
    // stem 2. Index 40 becomes id 3040, which no record in the file has.
    const Case cases[] = {
        {"a stem that does not name the beam stays out", {{0, 0}, {0, 100, 5, {kC}, 1792, 0, 1, false, std::vector<DWORD>{}}},
         {{{0, 1}}}, {{0}}},
        {"a stem listed by two beams joins the first", {{0, 0}, {0, 100}, {0, 200}}, {{{0, 1}}, {{1, 2}}}, {{0, 1}, {2}}},
        {"a stem listed twice is a member once", {{0, 0}, {0, 100}}, {{{0, 1, 0}}}, {{0, 1}}},
        {"an id that is no stem is ignored", {{0, 0}, {0, 100}}, {{{0, 1, 40}}}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        Document d(1, 1, c.stems, c.beams);
        ASSERT_TRUE(d.loaded) << c.name;
        ASSERT_EQ(d.Staff()->GetSpanningCount(), static_cast<int>(c.members.size())) << c.name;
        for (size_t b = 0; b < c.members.size(); ++b) {
            EXPECT_EQ(Members(*d.Beam(static_cast<int>(b))), d.Stems(c.members[b])) << c.name;
            for (int i : c.members[b]) EXPECT_EQ(d.Stem(i)->GetBeam(), d.Beam(static_cast<int>(b))) << c.name;
        }
        // Walks all stems, including those left out of the expected members, so a stem that was
        // refused must not keep a pointer to a beam.
        for (size_t i = 0; i < c.stems.size(); ++i) {
            const CStemChunk* stem = d.Stem(static_cast<int>(i));
            ASSERT_NE(stem, nullptr) << c.name;
            int listed = 0;
            for (int b = 0; b < d.Staff()->GetSpanningCount(); ++b) {
                const auto members = Members(*d.Beam(b));
                listed += static_cast<int>(std::count(members.begin(), members.end(), stem));
            }
            EXPECT_LE(listed, 1) << c.name;
            if (listed == 0) {
                EXPECT_EQ(stem->GetBeam(), nullptr) << c.name;
            }
        }
    }
}

TEST(BeamLoad, BeamsLeftWithoutMembersAreRemovedAfterLoading)
{
    // The first lists nothing, the second only a stem that names no beam.
    const std::vector<StemDef> stems = {{0, 0, 5, {kC}, 1792, 0, 1, false, std::vector<DWORD>{}}, {0, 100}, {0, 200}};
    Document d(1, 1, stems, {{{}}, {{0}}, {{1, 2}}});
    ASSERT_TRUE(d.loaded);
    // The third beam of the file is now number 0 on the staff, because the two before it are gone.
    ASSERT_EQ(d.Staff()->GetSpanningCount(), 1);
    EXPECT_EQ(Members(*d.Beam()), d.Stems({1, 2}));
    EXPECT_EQ(CountRecords(d.Save(), MakeTag("bea-")), 1);
}

// A stem saves the beam it holds: span ids of its record that no beam took are not saved again
// (the load renumbers every object, so an old id may name another one).
TEST(BeamLoad, SpanIdsNoBeamTookAreNotSavedAgain)
{
    struct Case {
        const char* name;
        std::vector<DWORD> spans;   // of the first stem, which no beam lists
    };
    const Case cases[] = {
        {"an id of no record", {999}},
        {"two ids of no record", {998, 999}},
        {"the id of a beam that does not list it", {BeamId(0)}},
    };
    // The leftover id can only do harm on a second load, when it might match a renumbered object,
    // so each case saves and loads once more before looking at the span ids.
    for (const Case& c : cases) {
        const std::vector<StemDef> stems = {{0, 0, 5, {kC}, 1792, 0, 1, false, c.spans}, {0, 100}, {0, 200}};
        Document d(1, 1, stems, {{{1, 2}}});
        ASSERT_TRUE(d.loaded) << c.name;
        Document again(d.Save(), stems);
        ASSERT_TRUE(again.loaded) << c.name;
        ASSERT_NE(again.Beam(), nullptr) << c.name;
        EXPECT_EQ(Members(*again.Beam()), again.Stems({1, 2})) << c.name;
        EXPECT_EQ(again.Stem(0)->LinkedIds()[CStemChunk::LINK_SPANS], std::vector<DWORD>{}) << c.name;
        EXPECT_EQ(again.Stem(1)->LinkedIds()[CStemChunk::LINK_SPANS], std::vector<DWORD>{again.Beam()->GetId()}) << c.name;
    }
}

TEST(BeamLoad, DamagedRecordsAreRefused)
{
    // The beam record closes the file, so what it lacks cannot be read from a record after it.
    struct Case {
        const char* name;
        std::vector<BYTE> body;   // after the common body
        bool loads;
    };
    // The sound body is a count of 1, the id 0x0BB8 (3000, the file id of stem 0) and two
    // positions of 0x8801000. The others cut that layout short, or claim 255 members with bytes
    // for one.
    const Case cases[] = {
        {"sound", {0, 1, 0, 0, 0x0B, 0xB8, 0x08, 0x80, 0x10, 0x00, 0x08, 0x80, 0x10, 0x00}, true},
        {"count beyond the bytes left", {0x00, 0xFF, 0, 0, 0x0B, 0xB8}, false},
        {"no positions", {0, 1, 0, 0, 0x0B, 0xB8}, false},
        {"end position cut", {0, 1, 0, 0, 0x0B, 0xB8, 0x08, 0x80, 0x10, 0x00, 0x08, 0x80}, false},
        {"no count", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> file = PartFile(1, 1, {{0, 0}}, {{{0}}}, true);
        const std::vector<BYTE> sound = RecordBytes(file, MakeTag("bea-"), BeamId(0));
        // Confirms that the beam record really is the tail of the file, since the next step
        // removes it by cutting that many bytes off the end.
        ASSERT_EQ(file.size() >= sound.size() ? std::vector<BYTE>(file.end() - static_cast<long>(sound.size()), file.end()) : std::vector<BYTE>{}, sound);
        file.resize(file.size() - sound.size());
        // Keeps the header and the 13 common bytes, and replaces everything from the member count
        // on.
        std::vector<BYTE> record(sound.begin(), sound.begin() + 10 + 13);
        record.insert(record.end(), c.body.begin(), c.body.end());
        // The length is set to the new size, so the record's frame agrees with its bytes and the
        // damage lies in the body alone. For the sound case that is 23 + 14 = 37.
        record[4] = static_cast<BYTE>(record.size() >> 8);
        record[5] = static_cast<BYTE>(record.size() & 0xFF);
        file.insert(file.end(), record.begin(), record.end());
        Document d(file, {{0, 0}});
        EXPECT_EQ(d.loaded, c.loads) << c.name;
        if (c.loads && d.loaded) {
            EXPECT_EQ(Members(*d.Beam()), d.Stems({0})) << c.name;
        }
    }
}

// Segments run without gaps from the first member's bar to the last one's, so a bar in between
// gets a segment even when no stem stands in it.
TEST(BeamLoad, OneSegmentPerBarFromFirstToLastMember)
{
    struct Case {
        const char* name;
        std::vector<StemDef> stems;
        std::vector<int> stemsPerSegment;
    };
    const Case cases[] = {
        {"two eighths in one bar", {{0, 0}, {0, 1000}}, {2}},
        {"bars 1 and 3: the middle bar holds none", {{1, 0}, {3, 1000}}, {1, 0, 1}},
        {"three bars", {{0, 9000}, {1, 0}, {1, 100}, {2, 0}}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> all;
        for (size_t i = 0; i < c.stems.size(); ++i) all.push_back(static_cast<int>(i));
        Document d(1, 4, c.stems, {{all}});
        ASSERT_TRUE(d.loaded) << c.name;
        CBeamChunkData* beam = d.Beam();
        ASSERT_EQ(beam->GetSegmentCount(), static_cast<int>(c.stemsPerSegment.size())) << c.name;
        for (int s = 0; s < beam->GetSegmentCount(); ++s) {
            CBeamChunk* segment = beam->GetBeamSegment(s);
            EXPECT_EQ(segment->GetStemCount(), c.stemsPerSegment[static_cast<size_t>(s)]) << c.name;
            // Counts bars up from the first stem listed, so each case must list its earliest stem
            // first.
            EXPECT_EQ(segment->GetMeasure(), d.Measure(c.stems.front().bar + s)) << c.name;
            for (int k = 0; k < segment->GetStemCount(); ++k) EXPECT_EQ(segment->GetStem(k)->GetBeamSegment(), segment) << c.name;
        }
        EXPECT_TRUE(beam->IsFirstSegment(beam->GetFirstSegment())) << c.name;
        EXPECT_TRUE(beam->GetBeamSegment(0)->HoldsStart()) << c.name;
        EXPECT_TRUE(beam->GetBeamSegment(beam->GetSegmentCount() - 1)->HoldsEnd()) << c.name;
    }
}

// Writes the fuzz seeds of beam records into the build tree (copied into the corpus by hand; run
// with --gtest_also_run_disabled_tests).
TEST(BeamLoad, LoneBeamedStemsStandWhereTheirEventsPlacedAgainPutThem)
{
    // Chords of seconds with accidentals, each stem alone in its event, under two beams. Loading
    // builds the beams before it places the events' voices; what it leaves must be what placing
    // every event's voices once more gives (the accidentals of a second take two columns).
    std::vector<StemDef> stems = {{0, 0, 5, {kC, kC + 1}}, {0, 8000, 5, {kC + 2, kC + 3}}, {1, 0, 6, {kC, kC + 1, kC + 3}}, {1, 4000}};
    // The list is matched to the notes in order and its surplus is ignored: the two-note chords
    // take sharp and flat, the single note takes the sharp.
    for (StemDef& s : stems) s.accidentals = {ACC_SHARP, ACC_FLAT, ACC_NATURAL};
    // LoadedScore is used directly because Document lays the score out again after loading, and
    // this test needs the state that loading itself leaves.
    span_fixture::LoadedScore d;
    RegisterGridCreators();
    ASSERT_TRUE(d.Load(PartFile(1, 2, stems, {{{0, 1}}, {{2, 3}}})));
    const auto stemAt = [&d](const StemDef& def) -> CStemChunk* {
        const CMeasure* m = d.Measure(def.bar);
        for (int c = 0; m && c < m->GetChunkCount(); ++c)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(c)); event && event->GetPosition() == def.position)
                return dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0));
        return nullptr;
    };
    // Flattens each stem's offset and each note's accidental offset and side into one list that
    // can be compared whole. A stem that is not found empties the list, which the check after the
    // first call catches before any stem is dereferenced.
    const auto shapes = [&] {
        std::vector<int> out;
        for (const StemDef& def : stems) {
            const CStemChunk* stem = stemAt(def);
            if (!stem) return std::vector<int>{};
            out.push_back(stem->GetXOffset());
            for (int n = 0; n < stem->GetNoteCount(); ++n) {
                out.push_back(stem->GetNote(n)->GetAccidentalOffset());
                out.push_back(stem->GetNote(n)->GetSide());
            }
        }
        return out;
    };
    const std::vector<int> loaded = shapes();
    ASSERT_FALSE(loaded.empty());
    ASSERT_NE(d.As<CBeamChunkData>(0), nullptr);
    const CStemChunk* chord = stemAt(stems[0]);
    // The two accidentals must stand in different columns, otherwise the comparison at the end
    // would hold even if the accidentals had never been spread.
    EXPECT_NE(chord->GetNote(0)->GetAccidentalOffset(), chord->GetNote(1)->GetAccidentalOffset());
    for (const StemDef& def : stems) stemAt(def)->GetVerticalEvent()->UpdateVoicePlacement();
    EXPECT_EQ(shapes(), loaded);
}

// Does its work only when the environment variable names an output directory, and is skipped
// otherwise.
TEST(BeamLoad, DISABLED_WriteScoreLoadSeeds)
{
    const char* dir = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    if (!dir) GTEST_SKIP();
    const auto write = [&](const std::string& name, const std::vector<BYTE>& bytes) {
        const std::string path = std::string(dir) + "/seed_beam_" + name + ".qsn";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    };
    write("sound", PartFile(1, 2, {{0, 0}, {0, 8000, 6}, {1, 0}}, {{{2, 0, 1}, 0x8801300, 0x8801100}}));
    std::vector<BYTE> damaged = PartFile(1, 1, {{0, 0}, {0, 100}}, {{{0, 1}}});
    // PartFile's bytes have not been loaded, so the record still carries its file id, BeamId(0).
    const std::vector<BYTE> record = RecordBytes(damaged, MakeTag("bea-"), BeamId(0));
    const auto at = std::search(damaged.begin(), damaged.end(), record.begin(), record.end());
    // Byte 23 is the high byte of the member count, so 2 becomes 0x7F02, or 32514, while the
    // record's length stays as it was.
    at[10 + 13] = 0x7F;   // member count far beyond the record
    write("count", damaged);
    // One beam lists nothing and the other lists the same stem twice.
    write("empty", PartFile(1, 1, {{0, 0}}, {{{}}, {{0, 0}}}));
}

}  // namespace beam_load_test
