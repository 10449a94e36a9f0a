// A part holding every kind of element a measure keeps, written record by record in the file's
// layout by the writers of PartRecords.h (not by our save): it loads whole, saves to the very bytes
// it was written from, and a score holding it saves, loads and saves the same bytes.
#include "platform/core/MessageBox.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "PartRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace every_element_round_trip_test {

namespace {

using namespace part_records;

std::string TagText(DWORD tag)
{
    return {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8), static_cast<char>(tag)};
}

// Part 1, staves 10 and 11, bars 100 and 101 between barlines 200..202, measures 1000 + 10 bar +
// staff. Records in the order a save writes them: the part, its staves, then per bar the start
// barline (the first only), the bar, each measure with its elements (a vertical event followed by
// its voices, a stem by its notes) and the key signature it starts, the time signature the bar
// starts, the end barline with its jumps. Positions are distinct so the list order is the
// position order. Values the load recomputes are written as the recomputation gives them: the
// voice order of each duration element (1, 2, ... over the voices of its event) and a note's
// diatonic step, key alteration and MIDI key (from its position word, the clef, the key
// signature and the accidentals before it in the bar).
struct Variant {
    bool markAfterEvent = false;   // the first measure lists its dynamics mark after the event it precedes
    bool emptyEvent = false;       // the last measure holds one more event, without voices
};
void WriteEveryKind(CQsnWriteStream& w, const Variant& variant = {})
{
    WritePartRecord(w, 1, "Strings", {10, 11}, {100, 101});
    WriteStaffRecord(w, 1, {10, 0, {1000, 1010}, "Violin", "Vl."});
    WriteStaffRecord(w, 1, {11, 1, {1001, 1011}, "Cello", "Vc."});
    WriteBarlineRecord(w, 1, {200, 0, 100});

    // Bar 100 in 3/4.
    WriteBarRecord(w, 1, {100, 200, 201, 0, 400, {1000, 1001}});
    WriteMeasureRecord(w, {1000, 100, 10, 700,
                           variant.markAfterEvent ? std::vector<DWORD>{500, 510, 600, 520, 530, 540, 550, 560, 570, 580, 590}
                                          : std::vector<DWORD>{500, 510, 520, 600, 530, 540, 550, 560, 570, 580, 590}});
    WriteClefRecord(w, 500, 1000, 0, CLEF_TREBLE);
    WriteTempoMarkRecord(w, 510, {1000, 0x100, 0x08801000}, 4, 1, 80, true);
    WriteDynamicsRecord(w, 520, {1000, 0x200, 0x087fe000}, 6, 90, "poco f");
    WriteVertRecord(w, {600, 1000, 0x400, {601, 604}, false, {{"Ky-", 0, '-'}, {nullptr}, {"Lord", 2, ' '}}});
    StemSpec chord{{600, 0, -1, 4, 1, 1, 1, 60, false}, {602, 603}};
    chord.articulation = {1, 0, 2, 0, 1, 0, 0, 0, 1, 2, 50, 30, 20, 1, 2};
    chord.halfBeam = 0;
    WriteStemRecord(w, 601, chord);
    WriteNoteRecord(w, 602, {601, 0x88004, ACC_SHARP, 41, 1, 72, 0, 0, 100, 0});
    WriteNoteRecord(w, 603, {601, 0x88008, ACC_NONE, 45, 1, 78, 0, 0, 85, 2});
    WriteRestRecord(w, 604, {600, 1, 1, 3, 0, 2, 0, 50, true}, 0x88002);
    WriteTempoWordRecord(w, 530, {1000, 0x2000, 0x08801000}, 3, 96, "Allegretto");
    WriteExpressionRecord(w, 540, {1000, 0x3000, 0x087fe000}, 2, "dolce");
    WriteSimpleSymbolRecord(w, MakeTag("brth"), 550, {1000, 0x4000, 0x08800e00}, 1);
    WriteRehearsalRecord(w, 560, {1000, 0x5000, 0x08801200, true}, 3);
    WriteSimpleSymbolRecord(w, MakeTag("pedl"), 570, {1000, 0x6000, 0x087fd000}, 1);
    WriteChordRecord(w, 580, {1000, 0x7000, 0x08801400},
                     {0x42, 0x85, "min", "7", "b9", 0x65, 3, {0x0013, 0x0092, 0x0011, 0x0020, 0x0012, 0x0011}, 2, "\x7Fq"});
    WriteTextRecord(w, 590, {1000, 0x7800, 0x08801600}, 1, {"con sord.", "", "div."});
    WriteKeyRecord(w, 700, CKeySignatureChunk::kSharps, 3);
    WriteMeasureRecord(w, {1001, 100, 11, 0, {501, 610}});
    WriteClefRecord(w, 501, 1001, 0, CLEF_BASS);
    WriteVertRecord(w, {610, 1001, 0x400, {611}});
    WriteRestRecord(w, 611, {610, 0, -1, 3, 1, 1});
    WriteTimeSignatureRecord(w, 400, 3, 4);
    WriteBarlineRecord(w, 1, {201, 100, 101, 1, {300}});
    WriteJumpRecord(w, 300, 2, 201);

    // Bar 101 in 6/8 (a courtesy signature), a grace event and one more text.
    WriteBarRecord(w, 1, {101, 201, 202, 0, 401, {1010, 1011}});
    WriteMeasureRecord(w, {1010, 101, 10, 0, {620, 630, 591}});
    WriteVertRecord(w, {620, 1010, 0x200, {621}, true});
    WriteStemRecord(w, 621, {{620, 0, -1, 5, 0, 1}, {622}});
    WriteNoteRecord(w, 622, {621, 0x88005, ACC_NONE, 42, 1, 73});
    WriteVertRecord(w, {630, 1010, 0x800, {631}});
    WriteStemRecord(w, 631, {{630, 0, -1, 3, 1, 1}, {632}});
    WriteNoteRecord(w, 632, {631, 0x88004, ACC_NONE, 41, 0, 71});
    WriteTextRecord(w, 591, {1010, 0x4000, 0x087ff000, true}, 0, {"arco"});
    WriteMeasureRecord(w, {1011, 101, 11, 0, variant.emptyEvent ? std::vector<DWORD>{640, 650} : std::vector<DWORD>{640}});
    WriteVertRecord(w, {640, 1011, 0x400, {641}});
    WriteRestRecord(w, 641, {640, 0, -1, 3, 1, 1});
    if (variant.emptyEvent) WriteVertRecord(w, {650, 1011, 0x800});
    WriteTimeSignatureRecord(w, 401, 6, 8, true, false);
    WriteBarlineRecord(w, 1, {202, 101, 0, 3});
}

std::vector<BYTE> Bytes(const CQsnWriteStream& w) { return w.GetBytes(); }

std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

// The records of a byte stream, each as tag and body, for messages that name the record.
std::vector<std::pair<std::string, std::vector<BYTE>>> Records(const std::vector<BYTE>& bytes)
{
    std::vector<std::pair<std::string, std::vector<BYTE>>> records;
    size_t pos = 0;
    while (pos + 10 <= bytes.size()) {
        const size_t length = (size_t{bytes[pos + 4]} << 8) | bytes[pos + 5];
        if (length < 10 || pos + length > bytes.size()) break;
        const DWORD tag = (DWORD{bytes[pos]} << 24) | (DWORD{bytes[pos + 1]} << 16) | (DWORD{bytes[pos + 2]} << 8) | bytes[pos + 3];
        const DWORD id = (DWORD{bytes[pos + 6]} << 24) | (DWORD{bytes[pos + 7]} << 16) | (DWORD{bytes[pos + 8]} << 8) | bytes[pos + 9];
        records.emplace_back(TagText(tag) + ' ' + std::to_string(id),
                             std::vector<BYTE>(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + length)));
        pos += length;
    }
    return records;
}

void ExpectSameRecords(const std::vector<BYTE>& actual, const std::vector<BYTE>& expected)
{
    const auto a = Records(actual);
    const auto e = Records(expected);
    std::vector<std::string> aNames, eNames;
    for (const auto& r : a) aNames.push_back(r.first);
    for (const auto& r : e) eNames.push_back(r.first);
    ASSERT_EQ(aNames, eNames);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].second, e[i].second) << "record " << a[i].first;
    EXPECT_EQ(actual, expected);
}

// How many objects of each tag a loaded part reaches.
std::map<std::string, int> KindCounts(CPart& part)
{
    CScoreObjectList reached;
    part.CollectObjects(reached);
    std::map<std::string, int> counts;
    for (const CScoreObject* o : reached) ++counts[TagText(o->GetTag())];
    return counts;
}

const std::map<std::string, int> kEveryKind = {
    {"part", 1}, {"staf", 2}, {"syst", 2}, {"brln", 3}, {"repe", 1}, {"tmsg", 2}, {"meas", 4}, {"clef", 2},
    {"kysg", 1}, {"vert", 5}, {"stem", 3}, {"note", 4}, {"rest", 3}, {"temk", 1}, {"temp", 1}, {"dyns", 1},
    {"expr", 1}, {"brth", 1}, {"fing", 1}, {"pedl", 1}, {"guch", 1}, {"text", 2},
};

class EveryElementRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridCreators();
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }

    // The part of every element kind, loaded from its records into a score and saved.
    static void SaveEveryKindScore(std::vector<BYTE>& saved)
    {
        CQsnWriteStream written;
        WriteEveryKind(written);
        auto part = LoadPart(written);
        ASSERT_NE(part, nullptr);
        CScoreModelDocumentData doc;
        CScore score;
        score.SetDocument(&doc);
        score.AddPart(std::move(part));
        saved = SaveScore(score);
    }

    // The score of a file, which holds one part.
    static void LoadOnePart(CScore& score, CScoreModelDocumentData& doc, const std::vector<BYTE>& bytes)
    {
        ASSERT_TRUE(LoadScore(score, doc, bytes));
        ASSERT_EQ(score.GetPartCount(), 1);
    }

    // A score file of the part's records as written: the score record of a saved score, then the
    // records of the part in the variant asked for.
    static void EveryKindScoreFile(const Variant& variant, std::vector<BYTE>& bytes)
    {
        std::vector<BYTE> saved;
        ASSERT_NO_FATAL_FAILURE(SaveEveryKindScore(saved));
        constexpr size_t kHeader = 6;
        const auto records = Records(std::vector<BYTE>(saved.begin() + kHeader, saved.end()));
        ASSERT_FALSE(records.empty());
        ASSERT_EQ(records[0].first.substr(0, 4), "scor");
        CQsnWriteStream part;
        WriteEveryKind(part, variant);
        const std::vector<BYTE> partBytes = part.GetBytes();
        bytes.assign(saved.begin(), saved.begin() + kHeader);
        bytes.insert(bytes.end(), records[0].second.begin(), records[0].second.end());
        bytes.insert(bytes.end(), partBytes.begin(), partBytes.end());
    }
};

TEST_F(EveryElementRoundTripTest, RecordsInTheFileLayoutLoadWholeAndSaveToTheSameBytes)
{
    CQsnWriteStream written;
    WriteEveryKind(written);
    auto part = LoadPart(written);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(KindCounts(*part), kEveryKind);

    const auto first = SavedPart(*part);
    ExpectSameRecords(first, Bytes(written));

    CQsnWriteStream again;
    again.WriteBytes(first.data(), first.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(KindCounts(*reloaded), kEveryKind);
    ExpectSameRecords(SavedPart(*reloaded), first);
}

TEST_F(EveryElementRoundTripTest, AScoreHoldingEveryKindSavesLoadsAndSavesTheSameBytes)
{
    std::vector<BYTE> first;
    ASSERT_NO_FATAL_FAILURE(SaveEveryKindScore(first));
    CScoreModelDocumentData doc2;
    CScore second;
    ASSERT_NO_FATAL_FAILURE(LoadOnePart(second, doc2, first));
    EXPECT_EQ(KindCounts(*second.GetPart(0)), kEveryKind);
    const auto again = SaveScore(second);
    CScoreModelDocumentData doc3;
    CScore third;
    ASSERT_TRUE(LoadScore(third, doc3, again));
    ExpectSameRecords(SaveScore(third), again);
}

// What loading settles in the stems, rests and notes of a part, in the part's object order: each
// voice's offset (from the voice placing), each stem's extents (from its heads) and each note's
// side of the stem.
std::vector<int> StemAndNoteShapes(CPart& part)
{
    CScoreObjectList reached;
    part.CollectObjects(reached);
    std::vector<int> shapes;
    for (CScoreObject* o : reached) {
        if (const auto* voice = dynamic_cast<const CDurationChunk*>(o)) shapes.push_back(voice->GetXOffset());
        if (const auto* stem = dynamic_cast<const CStemChunk*>(o)) {
            shapes.push_back(stem->GetTopExtent(false));
            shapes.push_back(stem->GetBottomExtent(false));
        } else if (const auto* note = dynamic_cast<const CNoteChunk*>(o)) {
            shapes.push_back(note->GetSide());
        }
    }
    return shapes;
}

TEST_F(EveryElementRoundTripTest, RecordsOfAScoreInAnotherOrderLoadTheSameScore)
{
    // Another writer may put records in another order: the staves after every element (their
    // after-load step then follows the stems'), or the elements before their measures and bars.
    std::vector<BYTE> saved;
    ASSERT_NO_FATAL_FAILURE(SaveEveryKindScore(saved));
    CScoreModelDocumentData plainDoc;
    CScore plain;
    ASSERT_TRUE(LoadScore(plain, plainDoc, saved));
    const auto expected = SaveScore(plain);

    constexpr size_t kHeader = 6;
    const auto records = Records(std::vector<BYTE>(saved.begin() + kHeader, saved.end()));
    ASSERT_GT(records.size(), 2u);
    ASSERT_EQ(records[0].first.substr(0, 4), "scor");
    const auto isStaff = [](const std::string& name) { return name.substr(0, 4) == "staf"; };
    const auto isElement = [](const std::string& name) {
        const std::string tag = name.substr(0, 4);
        return tag == "vert" || tag == "stem" || tag == "note" || tag == "rest";
    };
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> last;   // records moved to the end, in order
    };
    const Case cases[] = {
        {"staves last", isStaff},
        {"events, stems, notes and rests last", isElement},
        {"everything but the part reversed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes(saved.begin(), saved.begin() + kHeader);
        std::vector<const std::vector<BYTE>*> order;
        for (size_t i = 0; i < records.size(); ++i)
            if (i < 2 || (c.last && !c.last(records[i].first))) order.push_back(&records[i].second);
        if (c.last) {
            for (size_t i = 2; i < records.size(); ++i)
                if (c.last(records[i].first)) order.push_back(&records[i].second);
        } else {
            for (size_t i = records.size(); i-- > 2;) order.push_back(&records[i].second);
        }
        for (const auto* r : order) bytes.insert(bytes.end(), r->begin(), r->end());
        ASSERT_EQ(bytes.size(), saved.size());

        CScoreModelDocumentData otherDoc;
        CScore other;
        ASSERT_NO_FATAL_FAILURE(LoadOnePart(other, otherDoc, bytes));
        EXPECT_EQ(KindCounts(*other.GetPart(0)), kEveryKind);
        EXPECT_EQ(StemAndNoteShapes(*other.GetPart(0)), StemAndNoteShapes(*plain.GetPart(0)));
        // Fresh ids follow the file order, so only the kinds of the records are compared.
        const auto otherSaved = SaveScore(other);
        const auto otherRecords = Records(std::vector<BYTE>(otherSaved.begin() + kHeader, otherSaved.end()));
        const auto expectedRecords = Records(std::vector<BYTE>(expected.begin() + kHeader, expected.end()));
        ASSERT_EQ(otherRecords.size(), expectedRecords.size());
        for (size_t i = 0; i < otherRecords.size(); ++i)
            EXPECT_EQ(otherRecords[i].first.substr(0, 4), expectedRecords[i].first.substr(0, 4)) << i;
    }
}

TEST_F(EveryElementRoundTripTest, ADynamicsMarkListedAfterTheEventItPrecedesStillGovernsIt)
{
    // The part's records as another writer may list them: the mark (position 0x200) after the
    // event at 0x400. The events of the staff from there on play under the mark, in this bar and
    // the next, whatever the order of the list.
    for (const bool markAfterEvent : {false, true}) {
        SCOPED_TRACE(markAfterEvent ? "mark listed after the event" : "list in position order");
        std::vector<BYTE> bytes;
        ASSERT_NO_FATAL_FAILURE(EveryKindScoreFile({.markAfterEvent = markAfterEvent}, bytes));

        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_NO_FATAL_FAILURE(LoadOnePart(score, doc, bytes));
        CStaff* upper = score.GetPart(0)->GetGrid()->GetStaff(0);
        ASSERT_NE(upper, nullptr);
        std::vector<int> velocities;
        for (int j = 0; j < upper->GetMeasureCount(); ++j) {
            const CMeasure* m = upper->GetMeasure(j);
            for (int c = 0; c < m->GetChunkCount(); ++c)
                if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(c))) velocities.push_back(event->GetDynamicsVelocity());
        }
        EXPECT_EQ(velocities, (std::vector<int>{90, 90, 90}));
    }
}

TEST_F(EveryElementRoundTripTest, AScoreLoadPlacesVoicesAsAPartLoadDoesAndDropsAnEventWithoutVoices)
{
    // The part alone, through the steps every object takes after loading.
    CQsnWriteStream written;
    WriteEveryKind(written);
    auto part = LoadPart(written);
    ASSERT_NE(part, nullptr);
    const auto expected = StemAndNoteShapes(*part);
    ASSERT_FALSE(expected.empty());

    // The score's load of the same records, with one more event that holds no voice: the event
    // goes, and every voice, stem and note is placed as the part's own load places it.
    std::vector<BYTE> bytes;
    ASSERT_NO_FATAL_FAILURE(EveryKindScoreFile({.emptyEvent = true}, bytes));
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_NO_FATAL_FAILURE(LoadOnePart(score, doc, bytes));
    EXPECT_EQ(KindCounts(*score.GetPart(0)), kEveryKind);
    EXPECT_EQ(StemAndNoteShapes(*score.GetPart(0)), expected);
    const CMeasure* last = score.GetPart(0)->GetGrid()->GetStaff(1)->GetMeasure(1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetChunkCount(), 1);
}

// Writes seeds of the score-load fuzz target to the folder in KANTOREL_WRITE_SEEDS (run on
// demand: --gtest_also_run_disabled_tests): the score above, and bare arpeggio records.
TEST_F(EveryElementRoundTripTest, DISABLED_WriteScoreLoadSeeds)
{
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    auto write = [&](const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    std::vector<BYTE> everyKind;
    ASSERT_NO_FATAL_FAILURE(SaveEveryKindScore(everyKind));
    write("seed_every_kind.qsn", everyKind);

    CQsnWriteStream chain;
    WriteArpeggioRecord(chain, 301, {600, 0, 302, 1, 0x88010, 0x88006, 40});
    WriteArpeggioRecord(chain, 302, {610, 301, 303, 1, 0x88010, 0x88006, 40});
    WriteArpeggioRecord(chain, 303, {620, 302, 0, 1, 0x88010, 0x88006, 40});
    WriteArpeggioRecord(chain, 304, {630, 0, 303});   // names a piece that does not name it back
    write("seed_arpeggio_records_chain.qsn", chain.GetBytes());
    CQsnWriteStream circle;
    for (DWORD id : {311u, 312u, 313u, 314u})
        WriteArpeggioRecord(circle, id, {600, id == 311 ? 314 : id - 1, id == 314 ? 311 : id + 1});
    WriteArpeggioRecord(circle, 315, {600, 315, 315});
    write("seed_arpeggio_records_circle.qsn", circle.GetBytes());
}

}  // namespace

}  // namespace every_element_round_trip_test
