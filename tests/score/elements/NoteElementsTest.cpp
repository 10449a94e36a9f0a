// Vertical events, rests, stems and notes: their records and links, the ownership and tie checks
// of a load, the duration arithmetic, note-head placement, pitches and velocities, voice slots,
// placement rules and lyrics.
#include "platform/core/MessageBox.h"
#include "tests/platform/core/BoxText.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "../model/PartRecords.h"
#include "../spanning/ArcFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace note_elements_test {

namespace {

using namespace part_records;

// Ids of the measures of bar 0 and bar 1, following the 1000 + j numbering of the grid that
// WriteOneStaff sets up. An element record has to name the measure whose chunk list holds it, so a
// record for bar 2 uses kMeasure + 2.
constexpr DWORD kMeasure = 1000;
constexpr DWORD kMeasure2 = 1001;

// A part (id 1) of one staff (10) and `bars` bars (100 + j, measures 1000 + j, barlines 200 + j);
// measure j lists the element ids of chunks[j]; `records` writes the element records.
// The staff lists the tie records 900 and 901, which the element records may write (WriteTie).
void WriteOneStaff(CQsnWriteStream& w, const std::vector<std::vector<DWORD>>& chunks,
                   const std::function<void(CQsnWriteStream&)>& records)
{
    WriteOneStaffPart(w, chunks, {900, 901});
    // The element records follow the grid records. CutRecordsFailCleanly relies on this order: it
    // takes the length of a grid without elements as the place where the elements begin.
    records(w);
}

// Writes the records and loads them straight back, both in memory. A load that fails comes back as
// null, and that is the result the tests of damaged records look for, so a test that needs the
// part must assert on the pointer first.
std::unique_ptr<CPart> LoadOneStaff(const std::vector<std::vector<DWORD>>& chunks,
                                    const std::function<void(CQsnWriteStream&)>& records, WORD version = QSN_CURRENT_VERSION)
{
    CQsnWriteStream w;
    WriteOneStaff(w, chunks, records);
    return LoadPart(w, version);
}

// A tie record of staff 10 from one note to another.
void WriteTie(CQsnWriteStream& w, DWORD id, DWORD from, DWORD to) { arc_fixture::WriteTieRecord(w, id, 10, from, to, 1, 0); }

// The saved bytes serve as a fingerprint of the whole part. Comparing two of them covers fields
// for which a test has no getter.
std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

// A bar is one system of the grid, and measure 0 in it belongs to the single staff these parts
// have.
CMeasure* MeasureOf(const CPart& part, int bar) { return part.GetGrid()->GetSystem(bar)->GetMeasure(0); }

// The index counts all chunks of the measure, clefs included, so behind a leading clef the first
// event is at 1. A chunk of another kind at that index gives null through the cast.
CVerticalEventChunk* EventAt(const CPart& part, int bar, int index)
{
    return dynamic_cast<CVerticalEventChunk*>(MeasureOf(part, bar)->GetChunk(index));
}

// Tablature stem and note records (current layout).
void WriteTabStem(CQsnWriteStream& w, DWORD id, const DurationSpec& d, const std::vector<DWORD>& notes)
{
    w.BeginRecord(MakeTag("tstm"), id);
    WriteDurationBlock(w, d);
    w.WriteIdList(notes);
    w.WriteIdList({});
    w.EndRecord();
}

// The note record names its stem, and WriteTabStem lists the note, so the link is written at both
// ends. The damaged tablature cases set these two ends against each other.
void WriteTabNote(CQsnWriteStream& w, DWORD id, DWORD stem)
{
    w.BeginRecord(MakeTag("tnot"), id);
    w.Write(stem, 4);
    w.Write(1, 1);
    w.Write(3, 1);
    w.Write(85, 1);
    w.Write(60, 1);
    w.EndRecord();
}

class NoteElementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The creators have to be registered before a test loads records. The message box service
        // is a single shared instance, so its list of shown boxes is cleared on both sides of a
        // test; otherwise a box left by one test would upset another that expects exactly one.
        RegisterGridCreators();
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }
};

// ---------------------------------------------------------------------------------------------
// Records and links

// Bar 0: a clef, event 300 (a C-E-G chord with a sharp on G in voice 0, a dotted half rest in
// voice 1, two verses of lyrics with an empty one between), grace event 310; bar 1: event 320
// whose note is tied from the chord's C.
void WriteRichElements(CQsnWriteStream& w)
{
    WriteClefRecord(w, 500, kMeasure, 0, CLEF_TREBLE);
    // The place in the entry list is the voice: stem 400 takes slot 0 and rest 410 slot 1. A 0 in
    // this list leaves a slot empty. The middle lyric is written as an empty record so that "lu"
    // stays verse 2.
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 410}, false, {{"la", 0, '-'}, {}, {"lu", 2, '_'}}});
    // The duration block gives event 300, voice 0, kind 4 (quarter), one dot, a fermata of -1 and
    // its percent of 60. The notes are listed as 601, 600, 602 although 600 is the lowest, so that
    // the load has something to sort.
    StemSpec chord{{300, 0, -1, 4, 1, 1, -1, 60}, {601, 600, 602}};
    // The articulation bytes read back as signed values, so this one returns as -1. The 128 in
    // byte 13 does not fit a signed byte and has to be cast to BYTE before it is compared.
    chord.articulation[0] = static_cast<BYTE>(-1);
    chord.articulation[9] = 2;
    chord.articulation[13] = 128;
    chord.stemHeight = -1792;
    chord.halfBeam = 0;
    WriteStemRecord(w, 400, chord);
    // After stem and position come accidental, step 35, alteration, key 60, the tie that ends here
    // (0 for none), the tie that starts here (900), the velocity percent and the head kind. Note
    // 620 carries 900 in the field before, as the end of the same tie.
    WriteNoteRecord(w, 600, {400, 0x87FFE, 0, 35, 0, 60, 0, 900, 90, 3});
    WriteNoteRecord(w, 601, {400, 0x88000});
    WriteNoteRecord(w, 602, {400, 0x88002, ACC_SHARP});
    WriteRestRecord(w, 410, {300, 1, 1, 3, 1, 2, 1, 70, true}, 0x88006);
    WriteVertRecord(w, {310, kMeasure, 0x6000, {420}, true});
    WriteStemRecord(w, 420, {{310, 0, -1, 5}, {610}});
    WriteNoteRecord(w, 610, {420, 0x88004});
    WriteVertRecord(w, {320, kMeasure2, 0x1000, {430}});
    WriteStemRecord(w, 430, {{320, 0, -1, 4}, {620}});
    WriteNoteRecord(w, 620, {430, 0x87FFE, 0, 0, 0, 0, 900, 0});
    // The tie stands in three places that must agree: as starting tie in note 600, as ending tie
    // in note 620, and as from and to in this record.
    WriteTie(w, 900, 600, 620);
}

std::unique_ptr<CPart> LoadRich()
{
    // This chunk order fixes the indexes for EventAt: in bar 0 the clef is 0, the chord event 1
    // and the grace event 2, and in bar 1 the tied event is 0.
    return LoadOneStaff({{500, 300, 310}, {320}}, WriteRichElements);
}

TEST_F(NoteElementsTest, EveryKindLoadsWithItsLinksAndSavesTheSameBytesAgain)
{
    auto part = LoadRich();
    ASSERT_NE(part, nullptr);
    CVerticalEventChunk* event = EventAt(*part, 0, 1);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetMeasure(), MeasureOf(*part, 0));
    EXPECT_EQ(event->GetPosition(), 0x1000);
    EXPECT_FALSE(event->IsGrace());
    EXPECT_EQ(event->CountVoices(false), 2);

    auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetVerticalEvent(), event);
    EXPECT_EQ(chord->GetDots(), 1);
    EXPECT_EQ(chord->GetFermata(), -1);
    EXPECT_EQ(chord->GetFermataPercent(), 60);
    EXPECT_EQ(chord->GetArticulation().bytes[0], -1);
    EXPECT_EQ(chord->GetArticulation().bytes[9], 2);
    EXPECT_EQ(static_cast<BYTE>(chord->GetArticulation().bytes[13]), 128);
    EXPECT_EQ(chord->GetStemHeight(), -1792);
    EXPECT_EQ(chord->GetHalfBeamDirection(), 0);
    // Sorted bottom to top, whatever the record's order.
    ASSERT_EQ(chord->GetNoteCount(), 3);
    EXPECT_EQ(chord->GetNote(0)->GetId(), 600u);
    EXPECT_EQ(chord->GetNote(2)->GetAccidental(), ACC_SHARP);
    EXPECT_EQ(chord->GetNote(0)->GetStem(), chord);
    EXPECT_EQ(chord->GetNote(0)->GetVelocityPercent(), 90);
    EXPECT_EQ(chord->GetNote(0)->GetHeadKind(), 3);
    EXPECT_EQ(chord->GetTopPosition(), 0x88002);
    EXPECT_EQ(chord->GetBottomPosition(), 0x87FFE);

    auto* rest = dynamic_cast<CRestChunk*>(event->GetVoiceEntry(1));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetVoice(), 1);
    EXPECT_EQ(rest->GetPermanentVoice(), 1);
    EXPECT_EQ(rest->GetKind(), 3);
    // A half note is 86016 units long, and its one dot adds half of that, 43008.
    EXPECT_EQ(rest->GetDuration(true), 86016 + 43008);
    EXPECT_TRUE(rest->IsHidden());
    EXPECT_EQ(rest->GetBasePitch(), 0x88006);

    ASSERT_EQ(event->GetLyricCount(), 3);
    EXPECT_EQ(event->GetLyric(0).text, CString("la"));
    EXPECT_EQ(event->GetLyric(0).separator, '-');
    EXPECT_TRUE(event->GetLyric(1).empty);
    EXPECT_EQ(event->GetLyric(2).verse, 2);

    CVerticalEventChunk* grace = EventAt(*part, 0, 2);
    ASSERT_NE(grace, nullptr);
    EXPECT_TRUE(grace->IsGrace());
    // A plain eighth is 21504 units long; on a grace event it takes a third, 7168.
    EXPECT_EQ(grace->GetVoiceEntry(0)->GetDuration(true), 21504 / 3);

    // The tie across the barline joins the chord's C and the next bar's C.
    CNoteChunk* tied = dynamic_cast<CStemChunk*>(EventAt(*part, 1, 0)->GetVoiceEntry(0))->GetNote(0);
    EXPECT_EQ(chord->GetNote(0)->GetNextTiedNote(), tied);
    EXPECT_EQ(tied->GetPrevTiedNote(), chord->GetNote(0));
    EXPECT_EQ(tied->GetKey(false), chord->GetNote(0)->GetKey(true));

    // The comparison is between two saves, not with the bytes written by hand. The load recomputes
    // pitches, and several hand-written notes leave step and key at 0, so the first save may
    // differ from the input while the second must equal the first.
    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(SavedPart(*reloaded), saved);
    const CVerticalEventChunk* back = EventAt(*reloaded, 0, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->CountVoices(false), 2);
    EXPECT_EQ(back->GetLyricCount(), 3);
    EXPECT_NE(dynamic_cast<CStemChunk*>(back->GetVoiceEntry(0))->GetNote(0)->GetNextTiedNote(), nullptr);
}

TEST_F(NoteElementsTest, DamagedOwnershipAndTieChainsFailTheLoad)
{
    using Records = std::function<void(CQsnWriteStream&)>;
    struct Case {
        const char* name;
        std::vector<std::vector<DWORD>> chunks;
        Records records;
    };
    // Event 300 holds rest 410; note ids 600.. on stem 400.
    auto plainEvent = [](CQsnWriteStream& w) {
        // The note records are left to each case, which fills in the tie fields it wants to break.
        // Stem 400 lists 600 and 601, so a case has to write both notes.
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteStemRecord(w, 400, {{300}, {600, 601}});
    };
    const Case cases[] = {
        {"entry listed by two events", {{300, 301}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
             // The 0 keeps slot 0 of event 301 empty, so the rest is listed there as voice 1. The
             // rest itself names event 300, which makes this second listing the wrong one.
             WriteVertRecord(w, {301, kMeasure, 0x2000, {0, 410}});
             WriteRestRecord(w, 410, {300});
         }},
        {"entry naming another event", {{300, 301}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
             WriteVertRecord(w, {301, kMeasure, 0x2000, {410}});
             // Both events list the rest, and it names the second of them, so here the first
             // listing is the one that contradicts the record.
             WriteRestRecord(w, 410, {301});
         }},
        {"entry listed twice by one event", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {410, 410}});
             WriteRestRecord(w, 410, {300});
         }},
        {"note listed by two stems", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 401}});
             WriteStemRecord(w, 400, {{300}, {600}});
             // The second stem sits properly in slot 1 as voice 1, so the shared note 600 is the
             // one fault in the records. That note names stem 400.
             WriteStemRecord(w, 401, {{300, 1}, {600}});
             WriteNoteRecord(w, 600, {400});
         }},
        {"note listed twice by one stem", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
             WriteStemRecord(w, 400, {{300}, {600, 600}});
             WriteNoteRecord(w, 600, {400});
         }},
        {"tie leaving two notes", {{300}},
         [plainEvent](CQsnWriteStream& w) {
             plainEvent(w);
             // Both notes give 900 as the tie that starts at them, though the tie record runs from
             // 600 to 601. One tie can leave just one note.
             WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 0, 0, 900});
             WriteNoteRecord(w, 601, {400, 0x88002, 0, 0, 0, 0, 0, 900});
             WriteTie(w, 900, 600, 601);
         }},
        {"tie ending at two notes", {{300}},
         [plainEvent](CQsnWriteStream& w) {
             plainEvent(w);
             WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 0, 900, 0});
             WriteNoteRecord(w, 601, {400, 0x88002, 0, 0, 0, 0, 900, 0});
             WriteTie(w, 900, 600, 601);
         }},
        {"note tied to itself", {{300}},
         [plainEvent](CQsnWriteStream& w) {
             plainEvent(w);
             WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 0, 900, 900});
             WriteNoteRecord(w, 601, {400, 0x88002});
             WriteTie(w, 900, 600, 600);
         }},
        {"tablature note listed by two tablature stems", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 401}});
             WriteTabStem(w, 400, {300}, {600});
             WriteTabStem(w, 401, {300, 1}, {600});
             WriteTabNote(w, 600, 400);
         }},
        {"tablature note naming another stem", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
             WriteTabStem(w, 400, {300}, {600});
             // No record has the id 401. The note is listed by stem 400 but names another stem,
             // and that disagreement alone must fail the load.
             WriteTabNote(w, 600, 401);
         }},
        {"tablature note listed twice by one stem", {{300}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
             WriteTabStem(w, 400, {300}, {600, 600});
             WriteTabNote(w, 600, 400);
         }},
        {"tablature stem listed by two events", {{300, 301}},
         [](CQsnWriteStream& w) {
             WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
             WriteVertRecord(w, {301, kMeasure, 0x2000, {400}});
             WriteTabStem(w, 400, {300}, {});
         }},
        {"tie chain in a circle", {{300}},
         [plainEvent](CQsnWriteStream& w) {
             plainEvent(w);
             // Taken one by one, the links are consistent: tie 900 leaves 600 and ends at 601, tie
             // 901 leaves 601 and ends at 600. The fault shows only when the chain is followed,
             // and code that walks along ties would not come to an end on it.
             WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 0, 901, 900});
             WriteNoteRecord(w, 601, {400, 0x88002, 0, 0, 0, 0, 900, 901});
             WriteTie(w, 900, 600, 601);
             WriteTie(w, 901, 601, 600);
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadOneStaff(c.chunks, c.records), nullptr) << c.name;
}

TEST_F(NoteElementsTest, DamagedElementsGiveFileCorruptedThroughTheScoreLoad)
{
    // A score whose part's records are replaced by ones where a note has two stems.
    CScoreModelDocumentData source;
    // The score is given a pointer to the document data, which is declared before it and therefore
    // destroyed after it. The second pair further down keeps the same order.
    CScore original;
    original.SetDocument(&source);
    // The ids for part, staff, bar, measure and barlines are the ones WriteOneStaff uses, so the
    // hand-written part can take the place of the saved one.
    ASSERT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> bytes = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(partHead), std::end(partHead));
    // The four letters alone could match other data, so a hit counts only if the bytes at offsets
    // 6 to 9 are 0, 0, 0, 1: the id of part 1 with its high byte first. Otherwise the search goes
    // on one byte further.
    while (at != bytes.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, bytes.end(), std::begin(partHead), std::end(partHead));
    ASSERT_NE(at, bytes.end());
    // What stands before the part's record is kept as a valid score head, and everything from the
    // record on gives way to the damaged part.
    bytes.erase(at, bytes.end());
    CQsnWriteStream w;
    WriteOneStaff(w, {{300}}, [](CQsnWriteStream& x) {
        WriteVertRecord(x, {300, kMeasure, 0x1000, {400, 401}});
        WriteStemRecord(x, 400, {{300}, {600}});
        WriteStemRecord(x, 401, {{300, 1}, {600}});
        WriteNoteRecord(x, 600, {400});
    });
    const std::vector<BYTE> records = w.GetBytes();
    bytes.insert(bytes.end(), records.begin(), records.end());
    CScoreModelDocumentData doc;
    CScore score;
    // The refusal must reach the user as exactly one message, and the score must not keep a
    // half-loaded part.
    EXPECT_FALSE(LoadScore(score, doc, bytes));
    ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
    EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted"));
    EXPECT_EQ(score.GetPartCount(), 0);
}

TEST_F(NoteElementsTest, RecordFieldsOutOfRangeAreHeldInRange)
{
    struct Case {
        const char* name;
        DurationSpec duration;
        int kind;
        int dots;
        int voice;
    };
    // Each duration lists event, voice, permanent voice, kind and dots. Kind 0xFFFF must be held
    // at 9 and dots 255 at 6, which shows that both are taken as large numbers: read as -1 they
    // would end at the lower bound, kind 1 and no dots.
    const Case cases[] = {
        {"kind 0", {300, 0, -1, 0, 0}, 1, 0, 0},
        {"kind past 128th", {300, 0, -1, 40, 2}, 9, 2, 0},
        {"kind 0xFFFF", {300, 0, -1, 0xFFFF, 0}, 9, 0, 0},
        {"dots 255", {300, 0, -1, 4, 255}, 4, 6, 0},
        {"voice byte 0xFF", {300, -1, -1, 4, 0}, 4, 0, 0},
    };
    for (const Case& c : cases) {
        auto part = LoadOneStaff({{300}}, [&c](CQsnWriteStream& w) {
            WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
            WriteRestRecord(w, 410, c.duration);
        });
        ASSERT_NE(part, nullptr) << c.name;
        const CDurationChunk* rest = EventAt(*part, 0, 0)->GetVoiceEntry(0);
        ASSERT_NE(rest, nullptr) << c.name;
        EXPECT_EQ(rest->GetKind(), c.kind) << c.name;
        EXPECT_EQ(rest->GetDots(), c.dots) << c.name;
        // The slot decides the voice.
        EXPECT_EQ(rest->GetVoice(), c.voice) << c.name;
        // Lengths are computed from kind and dots, so a positive length shows that the values held
        // in range are usable in the arithmetic as well.
        EXPECT_GT(rest->GetDuration(true), 0) << c.name;
    }
}

TEST_F(NoteElementsTest, CutRecordsFailCleanly)
{
    // Every cut of the element records either loads or fails; none may crash or leak.
    CQsnWriteStream full;
    WriteOneStaff(full, {{500, 300, 310}, {320}}, WriteRichElements);
    const std::vector<BYTE> bytes = full.GetBytes();
    CQsnWriteStream grid;
    WriteOneStaff(grid, {{500, 300, 310}, {320}}, [](CQsnWriteStream&) {});
    // This is the length of the same part with an empty set of element records, and so the offset
    // at which the elements start in the full stream.
    const size_t start = grid.GetLength();
    int failed = 0;
    // Starting one byte past the grid leaves each cut with an intact grid and at least one byte of
    // an element record. The step of 3 keeps the number of loads down while the cuts still fall at
    // varying places inside the fields.
    for (size_t cut = start + 1; cut < bytes.size(); cut += 3) {
        CQsnWriteStream w;
        w.WriteBytes(bytes.data(), cut);
        if (!LoadPart(w)) ++failed;
    }
    // The number of failures is not fixed, since a cut may leave records that still load. At least
    // one failure is required, as a loop in which every cut loaded would show that damage goes
    // unnoticed.
    EXPECT_GT(failed, 0);
}

TEST_F(NoteElementsTest, StemAndNoteRecordGates)
{
    struct Case {
        WORD version;
        int sforzato;
        int ornament;
        int halfBeam;
        int midiKey;
    };
    // The records hold sforzato 2, ornament accidental 8, half beam 0 and MIDI key 64 where the
    // version has them.
    const Case cases[] = {
        {512, 0, 0, 1, 0},
        {516, 2, 0, 1, 0},
        {518, 2, 8, 1, 0},
        {519, 2, 8, 0, 0},
        {578, 2, 8, 0, 0},
        {579, 2, 8, 0, 64},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        StemSpec spec{{300}, {600}};
        spec.articulation[9] = 2;
        spec.articulation[13] = 8;
        // Byte 10 is not tied to a version here. It is set to 40, away from its default of 50, so
        // a reader that skipped it or took a neighbouring byte would be caught.
        spec.articulation[10] = 40;
        spec.halfBeam = 0;
        // The writer leaves out the fields the version does not have, so the same number must be
        // used for both records and for the reader below. With different numbers the following
        // fields would be read out of place.
        WriteStemRecord(w, 400, spec, c.version);
        WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 64, 0, 0, 77, 2}, c.version);
        CQsnReadStream r(w, nullptr);
        r.SetVersion(c.version);
        CScoreObjectOwners list;
        // The records are read without a part around them, so links are not resolved. That is why
        // the stem's notes are checked below as the list of ids {600}. The objects arrive in
        // record order, the stem first and then the note.
        ASSERT_TRUE(QsnChunkFactory(r, list)) << c.version;
        ASSERT_EQ(list.size(), 2u) << c.version;
        const auto* stem = dynamic_cast<const CStemChunk*>(list[0].get());
        const auto* note = dynamic_cast<const CNoteChunk*>(list[1].get());
        ASSERT_NE(stem, nullptr) << c.version;
        ASSERT_NE(note, nullptr) << c.version;
        EXPECT_EQ(stem->GetArticulation().bytes[9], c.sforzato) << c.version;
        EXPECT_EQ(stem->GetArticulation().bytes[13], c.ornament) << c.version;
        EXPECT_EQ(stem->GetArticulation().bytes[10], 40) << c.version;
        EXPECT_EQ(stem->GetHalfBeamDirection(), c.halfBeam) << c.version;
        EXPECT_EQ(stem->LinkedIds()[CStemChunk::LINK_NOTES], (std::vector<DWORD>{600})) << c.version;
        // An absent field keeps its default: key 0 here, half beam 1 on the stem. The neighbouring
        // versions 518 and 519, and 578 and 579, pin those two gates to the exact version.
        EXPECT_EQ(note->GetMidiKey(), c.midiKey) << c.version;
        // Fields after the gated ones are read in their place.
        EXPECT_EQ(note->GetVelocityPercent(), 77) << c.version;
        EXPECT_EQ(note->GetHeadKind(), 2) << c.version;
    }
}

// ---------------------------------------------------------------------------------------------
// Durations

TEST_F(NoteElementsTest, DurationArithmetic)
{
    // The first number is how many notes are played, the second how many they stand for, so a
    // triplet multiplies a length by 2/3 and a quintuplet by 4/5.
    const tagTupletRatio triplet{3, 2};
    const tagTupletRatio quintuplet{5, 4};
    const tagTupletRatio broken{0, 0};
    struct Case {
        const char* name;
        int kind;
        int dots;
        std::vector<tagTupletRatio> tuplets;
        bool tremolo;
        bool grace;
        int length;
    };
    // Each dot adds half of the previous addition. A 128th is 1344 units, and with six dots it is
    // 1344 + 672 + 336 + 168 + 84 + 42 + 21 = 2667, still a whole number. Nested tuplets multiply
    // and the fraction is dropped: 43008 * 2/3 = 28672, then * 4/5 = 22937.6, which gives 22937. A
    // tremolo halves the length and a grace note takes a third.
    const Case cases[] = {
        {"quarter", 4, 0, {}, false, false, 43008},
        {"quarter 1 dot", 4, 1, {}, false, false, 64512},
        {"quarter 2 dots", 4, 2, {}, false, false, 75264},
        {"quarter 3 dots", 4, 3, {}, false, false, 43008 + 21504 + 10752 + 5376},
        {"quarter 4 dots", 4, 4, {}, false, false, 83328},
        {"quarter 5 dots", 4, 5, {}, false, false, 84672},
        {"quarter 6 dots", 4, 6, {}, false, false, 85344},
        {"128th 6 dots", 9, 6, {}, false, false, 2667},
        {"breve", 1, 0, {}, false, false, 344064},
        {"triplet quarter", 4, 0, {triplet}, false, false, 28672},
        {"triplet in a quintuplet", 4, 0, {triplet, quintuplet}, false, false, 22937},
        {"grace eighth", 5, 0, {}, false, true, 7168},
        {"tremolo half", 3, 0, {}, true, false, 43008},
        {"kind 0 counts as a breve", 0, 0, {}, false, false, 344064},
        {"kind 40 counts as a 128th", 40, 0, {}, false, false, 1344},
        {"7 dots count as 6", 4, 7, {}, false, false, 85344},
        {"negative dots count as none", 4, -3, {}, false, false, 43008},
        {"tuplet counts of 0 count as 1", 4, 0, {broken}, false, false, 43008},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDurationChunk::ComputeLength(c.kind, c.dots, c.tuplets, c.tremolo, c.grace), c.length) << c.name;
}

TEST_F(NoteElementsTest, DotsAndKindsAreClampedWhenSet)
{
    CRestChunk rest(1, 4, 6);
    // With true the number is added to the present dots, with false it replaces them. So 6 + 1 is
    // held at 6, and further down 2 - 3 is held at 0.
    rest.SetDots(nullptr, 1, true);
    EXPECT_EQ(rest.GetDots(), 6);
    rest.SetDots(nullptr, 2, false);
    rest.SetDots(nullptr, -3, true);
    EXPECT_EQ(rest.GetDots(), 0);
    rest.SetParam(CDurationChunk::PARAM_KIND, 0);
    EXPECT_EQ(rest.GetKind(), 1);
    rest.SetParam(CDurationChunk::PARAM_KIND, 33);
    EXPECT_EQ(rest.GetKind(), 9);
    // The constructor applies the same limits as the setters: kind -5 becomes 1 and 99 dots become
    // 6.
    CRestChunk made(2, -5, 99);
    EXPECT_EQ(made.GetKind(), 1);
    EXPECT_EQ(made.GetDots(), 6);
}

TEST_F(NoteElementsTest, SoundingLengthLeavesOutGraceLeadInAndTail)
{
    CVerticalEventChunk event(1);
    int slot = 0;
    // The event takes over the rest, and the pointer that comes back is a plain reference to it.
    // The slot is passed by reference because the call also reports the voice it used.
    auto* rest = event.AddDurationChunk(std::make_unique<CRestChunk>(2, 4, 0), slot);
    ASSERT_NE(rest, nullptr);
    // The lead-in is kept at the event and the tail at the entry, and both are taken off the
    // sounding length: 43008 - 7168 - 1000 = 34840. The written length, asked for with true, does
    // not change.
    event.SetGraceLeadIn(7168);
    rest->SetGraceTail(1000);
    EXPECT_EQ(rest->GetDuration(true), 43008);
    EXPECT_EQ(rest->GetDuration(false), 43008 - 7168 - 1000);
    // The reset is called on the event, yet the full 43008 is back afterwards, so it clears the
    // tail of the entry along with the event's own lead-in.
    event.ResetGraceLeadIns();
    EXPECT_EQ(rest->GetDuration(false), 43008);
}

// ---------------------------------------------------------------------------------------------
// Stems

std::vector<int> Sides(const CStemChunk& stem)
{
    // The notes of a stem are kept in order of position, so the sides come out from the lowest
    // head to the highest.
    std::vector<int> sides;
    for (int i = 0; i < stem.GetNoteCount(); ++i) sides.push_back(stem.GetNote(i)->GetSide());
    return sides;
}

TEST_F(NoteElementsTest, HeadsASecondApartAlternateSides)
{
    struct Case {
        const char* name;
        std::vector<int> positions;
        int stemHeight;
        std::vector<int> sides;   // bottom to top; 1 left of the stem line, 0 right
    };
    // Heads normally stand left of an upward stem and right of a downward one. A head on the same
    // position as its neighbour or one step from it changes to the other side, and the next close
    // head changes back: C D E gives 1, 0, 1. In the boundary case the low 16 bits, 0x7FFF and
    // 0x8000, differ by one, so the whole position word has to be compared.
    const Case cases[] = {
        {"C D E stem up", {0x88000, 0x88001, 0x88002}, 1792, {1, 0, 1}},
        {"C D E stem down", {0x88000, 0x88001, 0x88002}, -1792, {0, 1, 0}},
        {"unison stem up", {0x88003, 0x88003}, 1792, {1, 0}},
        {"third stem up", {0x88000, 0x88002}, 1792, {1, 1}},
        // The lowest note of the own staff and the highest of the staff below are not a second apart.
        {"across the staff boundary", {0x17FFF, 0x88000}, 1792, {1, 1}},
    };
    for (const Case& c : cases) {
        CStemChunk stem(1, 4, 0);
        // The sign of the height carries the direction: positive is up, negative is down.
        stem.SetStemHeightDirect(c.stemHeight);
        DWORD id = 10;
        for (int p : c.positions) stem.NewNote(id++, p);
        EXPECT_EQ(Sides(stem), c.sides) << c.name;
    }
}

TEST_F(NoteElementsTest, StemSidesExtentsAndWidth)
{
    CStemChunk stem(1, 5, 0);
    stem.NewNote(3, 0x88002);
    stem.NewNote(2, 0x88000);
    stem.NewNote(4, 0x88001);
    EXPECT_EQ(stem.GetFirstNote()->GetId(), 2u);
    // The extremes come back as the low 16 bits of the position word, 0x88002 as 0x8002. Where no
    // head qualifies, the lowest is INT_MAX, so a caller must test for that before calculating
    // with it.
    EXPECT_EQ(stem.GetLeftHighest(1), 0x8002);
    EXPECT_EQ(stem.GetLeftLowest(1), 0x8000);
    EXPECT_EQ(stem.GetRightHighest(1), 0x8001);
    EXPECT_EQ(stem.GetRightLowest(0), INT_MAX);
    // Heads on both sides; an unbeamed eighth also has its flag on the right.
    EXPECT_EQ(stem.GetWidth(), 8);
    // One step of position is 256 units of height, so 1792 is seven steps, an octave. An upward
    // stem adds its height to the highest head and leaves the lowest head as the bottom; a
    // downward stem extends the bottom instead.
    EXPECT_EQ(stem.GetTopExtent(false), 1792 + 0x88002 * 256);
    EXPECT_EQ(stem.GetBottomExtent(false), 0x88000 * 256);
    EXPECT_FALSE(stem.IsStemDown());
    stem.SetStemHeightDirect(-1792);
    EXPECT_TRUE(stem.IsStemDown());
    EXPECT_EQ(stem.GetBottomExtent(false), 0x88000 * 256 - 1792);
    // Whole notes have no stem and count as pointing down.
    CStemChunk whole(5, 2, 0);
    // Since a stemless note also answers true to IsStemDown, that answer does not show that there
    // is a stem to draw. The height of 0 does.
    EXPECT_EQ(whole.GetStemHeight(), 0);
    EXPECT_TRUE(whole.IsStemDown());
    // Removing a note hands it out detached.
    auto removed = stem.RemoveNote(stem.GetNote(1));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetStem(), nullptr);
    EXPECT_EQ(stem.GetNoteCount(), 2);
}

TEST_F(NoteElementsTest, ArticulationRecordTests)
{
    tagStemArticulation a;
    a.SetDefaults();
    EXPECT_EQ(a.bytes[10], 50);
    EXPECT_EQ(a.bytes[11], 30);
    EXPECT_EQ(a.bytes[12], 25);
    EXPECT_FALSE(a.HasMarksAbove());
    EXPECT_FALSE(a.HasMarksBelow());
    a.bytes[9] = 1;
    EXPECT_TRUE(a.HasMarksAbove());
    a.bytes[9] = 0;
    a.bytes[8] = -2;
    // Bytes 4 and 8 are cleared with the marks above, while byte 0 with its value of 1 survives
    // that clearing.
    a.bytes[0] = 1;
    a.bytes[4] = -1;
    EXPECT_TRUE(a.HasMarksAbove());
    EXPECT_TRUE(a.HasMarksBelow());
    a.ClearMarksAbove();
    EXPECT_EQ(a.bytes[4], 0);
    EXPECT_EQ(a.bytes[8], 0);
    EXPECT_EQ(a.bytes[0], 1);
    a.ClearMarksBelow();
    EXPECT_FALSE(a.HasMarksBelow());
    // Bytes 10 to 12 start with values other than 0 but do not count as marks, and clearing the
    // marks leaves byte 10 at its default.
    EXPECT_EQ(a.bytes[10], 50);
}

// ---------------------------------------------------------------------------------------------
// Notes

TEST_F(NoteElementsTest, VelocityPercentFollowsTheGoverningDynamics)
{
    // The event is handed a plain pointer to this mark, which is declared first so that it
    // outlives the event.
    CDynaSymbolChunk mark(9, 8);
    CVerticalEventChunk event(1);
    int slot = -1;
    auto* stem = static_cast<CStemChunk*>(event.AddDurationChunk(std::make_unique<CStemChunk>(2, 4, 0), slot));
    CNoteChunk* note = stem->NewNote(3, 0x88000);
    EXPECT_EQ(note->GetVelocity(), 85);   // no dynamics: the percent itself
    event.SetDynamics(&mark);
    mark.SetVelocity(80);
    // The velocity is the note's percent of the governing dynamics: 80 * 85 / 100 = 68.
    // ChangeVelocity goes the other way and stores the percent that gives the wanted velocity: 68
    // * 100 / 80 = 85.
    EXPECT_EQ(note->GetVelocity(), 68);
    note->ChangeVelocity(nullptr, 68);
    EXPECT_EQ(note->GetVelocityPercent(), 85);
    // A soft dynamics would need a percent past what the record holds: it is held at 255.
    mark.SetVelocity(10);
    // Here 127 * 100 / 10 would be 1270 percent. With a dynamics velocity of 0, as set below, no
    // percent can be worked out by division, and the note goes to 100 instead.
    note->ChangeVelocity(nullptr, 127);
    EXPECT_EQ(note->GetVelocityPercent(), 255);
    mark.SetVelocity(0);
    note->ChangeVelocity(nullptr, 1);
    EXPECT_EQ(note->GetVelocityPercent(), 100);
    note->SetVelocityPercent(-4);
    EXPECT_EQ(note->GetVelocityPercent(), 0);
    note->SetMidiKey(300);
    EXPECT_EQ(note->GetMidiKey(), 127);
    note->SetMidiKey(-20);
    EXPECT_EQ(note->GetMidiKey(), 0);
}

// One bar with a clef of the kind and an event whose stem holds notes at the positions.
struct PitchedBar {
    // The part owns the event and the stem, so the two pointers are valid as long as this struct
    // lives.
    std::unique_ptr<CPart> part;
    CVerticalEventChunk* event = nullptr;
    CStemChunk* stem = nullptr;
};

PitchedBar LoadPitched(int clef, const std::vector<NoteSpec>& notes, int lineCount = 5)
{
    PitchedBar b;
    CQsnWriteStream w;
    std::vector<DWORD> ids;
    for (size_t i = 0; i < notes.size(); ++i) ids.push_back(600 + static_cast<DWORD>(i));
    // The grid is written record by record here, since the number of staff lines has to be set in
    // the measure record and WriteOneStaff has no argument for it.
    StaffSpec staff{10, 0, {kMeasure}};
    WritePartRecord(w, 1, "P", {10}, {100});
    WriteStaffRecord(w, 1, staff);
    WriteBarlineRecord(w, 1, {200, 0, 100});
    WriteBarRecord(w, 1, {100, 200, 201, 0, 0, {kMeasure}});
    MeasureSpec m{kMeasure, 100, 10, 0, {500, 300}};
    m.lineCount = lineCount;
    WriteMeasureRecord(w, m);
    WriteBarlineRecord(w, 1, {201, 100, 0});
    WriteClefRecord(w, 500, kMeasure, 0, clef);
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
    WriteStemRecord(w, 400, {{300}, ids});
    for (size_t i = 0; i < notes.size(); ++i) WriteNoteRecord(w, ids[i], notes[i]);
    b.part = LoadPart(w);
    // A failed load leaves all three members null, and an event that is not found leaves the stem
    // null. One check of the stem is therefore enough for the tests.
    if (!b.part) return b;
    b.event = EventAt(*b.part, 0, 1);
    b.stem = b.event ? dynamic_cast<CStemChunk*>(b.event->GetVoiceEntry(0)) : nullptr;
    return b;
}

TEST_F(NoteElementsTest, KeysFromClefAccidentalsAndState)
{
    // Treble clef: the bottom line (0x8000) is E above middle C, 0x7FFE middle C.
    PitchedBar b = LoadPitched(CLEF_TREBLE, {{400, 0x87FFE}, {400, 0x88001, ACC_SHARP}, {400, 0x88004, ACC_FLAT | ACC_PARENTHESIS},
                                             {400, 0x88008, ACC_DOUBLE_SHARP}});
    ASSERT_NE(b.stem, nullptr);
    ASSERT_EQ(b.stem->GetNoteCount(), 4);
    CAccidentalState state{};
    // The state is both input and output: the pass starts from it, records it as the state before
    // the event, and writes the alterations of this event's notes into it. All zeros stand for no
    // alterations in force.
    b.event->ApplyAccidentals(state);
    EXPECT_EQ(b.stem->GetNote(0)->GetKey(true), 60);   // middle C
    EXPECT_EQ(b.stem->GetNote(1)->GetKey(true), 66);   // F sharp
    // A parenthesised flat on B is only shown: B sounds as the state holds it.
    EXPECT_EQ(b.stem->GetNote(2)->GetKey(true), 71);
    EXPECT_EQ(b.stem->GetNote(3)->GetKey(true), 79);   // F double sharp
    // The pass leaves every note with its step, alteration and key.
    EXPECT_EQ(b.stem->GetNote(1)->GetStep(), 38);
    EXPECT_EQ(b.stem->GetNote(1)->GetKeyAlteration(), 1);
    EXPECT_EQ(b.stem->GetNote(1)->GetMidiKey(), 66);
    EXPECT_EQ(b.stem->GetNote(0)->GetMidiKey(), 60);
    // The sharp and double sharp are in the state after the event; the parenthesised flat is not.
    EXPECT_EQ(b.event->GetAccidentalStateAfter()[5 * 7 + 3], 1);
    EXPECT_EQ(b.event->GetAccidentalStateAfter()[6 * 7 + 3], 2);
    EXPECT_EQ(b.event->GetAccidentalStateAfter()[5 * 7 + 6], 0);
    EXPECT_EQ(b.event->GetAccidentalStateBefore()[5 * 7 + 3], 0);
}

TEST_F(NoteElementsTest, StepsOutsideTheAccidentalStateAreSkipped)
{
    // A sharp far above and far below the staff: no cell of the 77 is written, nothing breaks.
    PitchedBar b = LoadPitched(CLEF_TREBLE, {{400, 0x80000, ACC_SHARP}, {400, 0x8FF00, ACC_SHARP}, {400, 0x88001, ACC_FLAT}});
    ASSERT_NE(b.stem, nullptr);
    CAccidentalState state{};
    b.event->ApplyAccidentals(state);
    int set = 0;
    // Counting the cells that are not 0 would also reveal a sharp that landed in a wrong cell.
    // Just the flat on F, step 38, may leave a trace.
    for (int v : state) set += v != 0;
    EXPECT_EQ(set, 1);
    EXPECT_EQ(state[5 * 7 + 3], -1);
    EXPECT_EQ(b.stem->GetNote(0)->GetKey(true), 0);   // a negative step sounds no key
}

TEST(AccidentalStateStore, KeepsEveryCellClampedToDoubleAlterations)
{
    // Cells at both ends of each block of sixteen and in the tail, with values past the 16-bit
    // range: each cell is stored on its own, clamped to -2..2.
    struct Case {
        size_t cell;
        int value;
        int stored;
    };
    // The clamping has to come before any narrowing: 40000 cut to 16 bits would be -25536 and end
    // as -2 instead of 2, and INT_MIN would become 0.
    const Case cases[] = {
        {0, -7, -2},         {1, 1, 1},       {15, 3, 2},           {16, INT_MIN, -2}, {31, INT_MAX, 2},
        {32, -1, -1},        {47, 2, 2},      {48, 40000, 2},       {63, -40000, -2},  {64, -2, -2},
        {65, 70000, 2},      {75, -1, -1},    {76, 5, 2},
    };
    CAccidentalState state{};
    for (const Case& c : cases) state[c.cell] = c.value;
    CVerticalEventChunk event(1);
    CAccidentalState running = state;
    event.ApplyAccidentals(running);
    CAccidentalState expected{};
    for (const Case& c : cases) expected[c.cell] = c.stored;
    EXPECT_EQ(event.GetAccidentalStateBefore(), expected);
    EXPECT_EQ(event.GetAccidentalStateAfter(), expected);   // no notes: nothing changes
    // Reading a single cell must agree with unpacking the whole state, above all at the block ends
    // 15, 16, 31, 32, 47, 48, 63 and 64.
    for (const Case& c : cases) EXPECT_EQ(event.GetAlterationBefore(c.cell), c.stored) << c.cell;
    // The caller's state keeps its values as they were, 40000 included. The clamping affects the
    // copy stored in the event.
    EXPECT_EQ(running, state);
}

TEST_F(NoteElementsTest, DrumKeysNeedARowAndAMappedPosition)
{
    struct Case {
        const char* name;
        int lines;
        int position;
        bool sounds;
    };
    const Case cases[] = {
        {"five lines, middle line", 5, 0x88004, true},
        {"all lines hidden: no row", 0, 0x88004, false},
        {"below the map", 5, 0x87FF7, false},
        {"above the map", 5, 0x88011, false},
    };
    for (const Case& c : cases) {
        PitchedBar b = LoadPitched(CLEF_PERCUSSION, {{400, c.position}}, c.lines);
        ASSERT_NE(b.stem, nullptr) << c.name;
        // The exact key of the sounding case is left open and only its range is checked. Without a
        // staff row, or with a position the drum map does not cover, the key must be 0.
        const int key = b.stem->GetNote(0)->GetKey(true);
        EXPECT_GE(key, 0) << c.name;
        EXPECT_LE(key, 127) << c.name;
        if (!c.sounds) {
            EXPECT_EQ(key, 0) << c.name;
        }
        // Stored keys are clamped too.
        b.stem->GetNote(0)->RefreshKey();
        EXPECT_LE(b.stem->GetNote(0)->GetMidiKey(), 127) << c.name;
    }
}

TEST_F(NoteElementsTest, TieTargetAcrossAnEmptyBar)
{
    // C at the start of bar 0; bar 1 is empty in the voice; bar 2 has the C at its start and an
    // eighth later; bar 3 another C.
    auto records = [](int startOfThird) {
        // The inner lambda captures the position by value, because it is called later, during the
        // load, when the argument of the outer one no longer exists.
        return [startOfThird](CQsnWriteStream& w) {
            WriteVertRecord(w, {300, kMeasure, 0, {400}});
            WriteStemRecord(w, 400, {{300}, {600}});
            WriteNoteRecord(w, 600, {400, 0x88000});
            WriteVertRecord(w, {320, kMeasure + 2, startOfThird, {420}});
            WriteStemRecord(w, 420, {{320}, {620}});
            WriteNoteRecord(w, 620, {420, 0x88000});
        };
    };
    struct Case {
        const char* name;
        int position;
        bool found;
    };
    const Case cases[] = {{"start of bar 2", 0, true}, {"an eighth later in bar 2", 0x1000, false}};
    for (const Case& c : cases) {
        auto part = LoadOneStaff({{300}, {}, {320}}, records(c.position));
        ASSERT_NE(part, nullptr) << c.name;
        const auto* stem = dynamic_cast<const CStemChunk*>(EventAt(*part, 0, 0)->GetVoiceEntry(0));
        // The search passes over the empty bar 1 but accepts the C in bar 2 only at the start of
        // that bar. A C that comes later is not adjacent in time, so no target is given.
        const CNoteChunk* target = stem->GetNote(0)->FindTieTarget();
        EXPECT_EQ(target != nullptr, c.found) << c.name;
        if (target) {
            EXPECT_EQ(target->GetStem()->GetVerticalEvent(), EventAt(*part, 2, 0)) << c.name;
        }
    }
    // The last note of the staff has nothing to tie to.
    auto part = LoadOneStaff({{300}, {}, {320}}, records(0));
    const auto* last = dynamic_cast<const CStemChunk*>(EventAt(*part, 2, 0)->GetVoiceEntry(0));
    EXPECT_EQ(last->GetNote(0)->FindTieTarget(), nullptr);
}

TEST_F(NoteElementsTest, TieChainsMoveTogetherAndRefuseCircles)
{
    // The stems belong to no event, so tying and moving a chain is tested on the notes alone.
    CStemChunk a(1, 4, 0), b(2, 4, 0), c(3, 4, 0);
    CNoteChunk* n1 = a.NewNote(11, 0x88000);
    CNoteChunk* n2 = b.NewNote(12, 0x88000);
    CNoteChunk* n3 = c.NewNote(13, 0x88000);
    ASSERT_TRUE(n1->TieTo(n2));
    ASSERT_TRUE(n2->TieTo(n3));
    EXPECT_FALSE(n3->TieTo(n1));   // would close a circle
    EXPECT_FALSE(n1->TieTo(n3));   // n1 already ties forward
    EXPECT_EQ(n3->GetChainStart(), n1);
    // With false the new position goes to the whole chain, backwards to n1 as well as forwards to
    // n3. With true, as below, it stays with this note.
    n2->SetPosition(0x88003, false);
    EXPECT_EQ(n1->GetPositionWord(), 0x88003);
    EXPECT_EQ(n3->GetPositionWord(), 0x88003);
    n2->SetPosition(0x88001, true);
    EXPECT_EQ(n1->GetPositionWord(), 0x88003);
    // A note that goes leaves no dangling tie behind.
    b.RemoveNote(n2).reset();
    // Removing the middle note cuts the chain on both sides; n1 and n3 are not joined to each
    // other.
    EXPECT_EQ(n1->GetNextTiedNote(), nullptr);
    EXPECT_EQ(n3->GetPrevTiedNote(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Vertical events

TEST_F(NoteElementsTest, FourVoiceSlots)
{
    CVerticalEventChunk event(1);
    struct Case {
        const char* name;
        int slot;
        int expected;   // the slot taken, -1 refused
    };
    // The cases share one event and build on each other, so their order matters. Slot 2 is taken
    // early, and the later searches for a free slot therefore give 1 and then 3, after which the
    // event is full.
    const Case cases[] = {
        {"first free", -1, 0}, {"slot 2", 2, 2}, {"slot 2 again", 2, -1}, {"voice 4", 4, -1},
        {"voice -2", -2, -1},  {"first free", -1, 1}, {"first free", -1, 3}, {"full", -1, -1},
    };
    DWORD id = 10;
    for (const Case& c : cases) {
        int slot = c.slot;
        CDurationChunk* added = event.AddDurationChunk(std::make_unique<CRestChunk>(id++, 4, 0), slot);
        if (c.expected < 0) {
            EXPECT_EQ(added, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(added, nullptr) << c.name;
        EXPECT_EQ(slot, c.expected) << c.name;
        EXPECT_EQ(added->GetVoice(), c.expected) << c.name;
        EXPECT_EQ(added->GetVerticalEvent(), &event) << c.name;
    }
    EXPECT_EQ(event.CountVoices(false), 4);
    EXPECT_EQ(event.GetFirstFreeVoice(), -1);
    // The entry is handed out with its ownership and without event or voice, and its slot is free
    // at once. The move from 3 to 2 below depends on that.
    auto out = event.RemoveDurationChunk(event.GetVoiceEntry(2));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetVerticalEvent(), nullptr);
    EXPECT_EQ(out->GetVoice(), -1);
    EXPECT_EQ(event.GetFirstFreeVoice(), 2);
    // A move needs an empty target among the four slots: 2 has just been freed, 1 is occupied and
    // 4 does not exist.
    EXPECT_TRUE(event.MoveVoice(3, 2));
    EXPECT_FALSE(event.MoveVoice(0, 1));
    EXPECT_FALSE(event.MoveVoice(0, 4));
    EXPECT_EQ(event.GetVoiceEntry(2)->GetVoice(), 2);
    // Voice order: a later entry moves forward only when strictly smaller.
    event.GetVoiceEntry(1)->SetParam(CDurationChunk::PARAM_VOICE_ORDER, 0);
    std::array<int, 4> order{};
    // The result is the number of entries, and unused places at the end hold -1. Entry 1 with
    // order 0 goes before entry 0, while entry 2 keeps its place.
    EXPECT_EQ(event.SortVoicesByVoiceOrder(order), 3);
    EXPECT_EQ(order, (std::array<int, 4>{1, 0, 2, -1}));
}

TEST_F(NoteElementsTest, PlacementKeepsTheGapToNeighbours)
{
    // Events at 0x1000, 0x4000 and 0x7800 with a clef change at 0x6000.
    auto part = LoadOneStaff({{300, 301, 302, 501}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
        WriteVertRecord(w, {301, kMeasure, 0x4000, {411}});
        WriteVertRecord(w, {302, kMeasure, 0x7800, {412}});
        WriteRestRecord(w, 410, {300});
        WriteRestRecord(w, 411, {301});
        WriteRestRecord(w, 412, {302});
        WriteClefRecord(w, 501, kMeasure, 0x6000, CLEF_BASS);
    });
    ASSERT_NE(part, nullptr);
    CMeasure* m = MeasureOf(*part, 0);
    const int gap = m->GetMinPositionGap();
    // The distance kept in a proposal is the minimum gap plus a quarter of it, and at least 1. The
    // check that follows keeps it below 0x1000, so the proposals stay clear of the other
    // neighbours.
    const int g = std::max(gap + gap / 4, 1);
    ASSERT_LT(g, 0x1000);
    const auto* middle = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(1));
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(middle->GetPosition(), 0x4000);
    struct Case {
        const char* name;
        int wanted;
        bool allowed;
        int proposal;
    };
    // The clef change counts as a neighbour just like an event: 0x6800 is refused though the next
    // event is at 0x7800, and the proposal falls short of the clef. For 0 and below the proposal
    // is simply 1.
    const Case cases[] = {
        {"a little right", 0x4100, true, 0x4100},
        {"past the clef change", 0x6800, false, 0x6000 - g},
        {"a little left", 0x3F00, true, 0x3F00},
        {"onto the previous event", 0x1000, false, 0x1000 + g},
        {"position 0", 0, false, 1},
        {"before the content", -5, false, 1},
    };
    for (const Case& c : cases) {
        // The start value of -1 would show a call that leaves the proposal unset. Allowed places
        // must report the wanted position itself. Asking moves nothing, so the cases do not affect
        // each other.
        int proposal = -1;
        EXPECT_EQ(middle->CanPlaceAt(c.wanted, proposal), c.allowed) << c.name;
        EXPECT_EQ(proposal, c.proposal) << c.name;
    }
}

TEST_F(NoteElementsTest, LyricVerses)
{
    CVerticalEventChunk event(1);
    // An empty syllable past the end changes nothing.
    event.SetLyric(tagVeLyric(CString("a"), ' ', 0), 0);
    // SetLyric returns the number of lyric records after the call, so 1 means that the list did
    // not grow.
    EXPECT_EQ(event.SetLyric(tagVeLyric(), 3), 1);
    EXPECT_EQ(event.GetLyricCount(), 1);
    CVerticalEventChunk other(2);
    // Verse 2 on an event without lyrics makes two empty records before it; emptying it again
    // removes all three.
    EXPECT_EQ(other.SetLyric(tagVeLyric(CString("lu"), '-', 2), 2), 3);
    EXPECT_TRUE(other.GetLyric(0).empty);
    EXPECT_TRUE(other.GetLyric(1).empty);
    EXPECT_EQ(other.GetLyric(2).text, CString("lu"));
    EXPECT_EQ(other.SetLyric(tagVeLyric(), 2), 0);
    // Past the end reads as an empty record.
    EXPECT_TRUE(other.GetLyric(7).empty);
    EXPECT_EQ(other.GetLyric(7).separator, ' ');
    EXPECT_EQ(other.GetLyricWidth(7), 0);
    // The count is one byte: verse 254 is the last.
    EXPECT_EQ(other.SetLyric(tagVeLyric(CString("x"), ' ', 0), 254), 255);
    // Verses 255 and -1 lie outside the list and are ignored, with the count unchanged.
    EXPECT_EQ(other.SetLyric(tagVeLyric(CString("y"), ' ', 0), 255), 255);
    EXPECT_EQ(other.SetLyric(tagVeLyric(CString("y"), ' ', 0), -1), 255);
    EXPECT_EQ(other.GetLyricCount(), 255);
}

TEST_F(NoteElementsTest, AnEventWithAllVersesAndVoicesRoundTrips)
{
    auto part = LoadOneStaff({{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
        WriteRestRecord(w, 410, {300});
    });
    ASSERT_NE(part, nullptr);
    CVerticalEventChunk* event = EventAt(*part, 0, 0);
    for (int v = 0; v < CVerticalEventChunk::kMaxVerses; ++v) event->SetLyric(tagVeLyric(CString("s"), '-', v), v);
    // Voice 0 holds the rest, so asking for the first free slot puts the stem in voice 1, where it
    // is looked for after the reload.
    int slot = -1;
    auto* stem = static_cast<CStemChunk*>(event->AddDurationChunk(std::make_unique<CStemChunk>(420, 6, 2), slot));
    for (DWORD n = 0; n < 3; ++n) stem->NewNote(700 + n, 0x88000 + static_cast<int>(n) * 3);
    // As after an edit: the notes take their pitches (a load recomputes them too).
    MeasureOf(*part, 0)->RecalcPitches();
    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(SavedPart(*reloaded), saved);
    const CVerticalEventChunk* back = EventAt(*reloaded, 0, 0);
    EXPECT_EQ(back->GetLyricCount(), 255);
    EXPECT_EQ(back->CountVoices(true), 1);
    EXPECT_EQ(dynamic_cast<const CStemChunk*>(back->GetVoiceEntry(1))->GetNoteCount(), 3);
}

TEST_F(NoteElementsTest, InsertingAtAFractionOfTheBar)
{
    struct BitsCase {
        int bits;
        int kind;
        int dots;
    };
    // The bits count with a quarter as 128, a breve as 1024 and a 128th as 4. Lower bits directly
    // below the highest are dots: 128 + 64 is a dotted quarter, and 32 more gives the second dot.
    // Values with no usable length, 0 and 3, fall back to a plain quarter.
    const BitsCase bits[] = {{0, 4, 0}, {1 << 10, 1, 0}, {512, 2, 0}, {128 | 64, 4, 1}, {128 | 64 | 32, 4, 2}, {4, 9, 0}, {3, 4, 0}};
    for (const BitsCase& b : bits) {
        int kind = 0, dots = 0;
        CMeasure::DurationOfBits(b.bits, kind, dots);
        EXPECT_EQ(kind, b.kind) << b.bits;
        EXPECT_EQ(dots, b.dots) << b.bits;
    }

    auto part = LoadOneStaff({{}}, [](CQsnWriteStream&) {});
    ASSERT_NE(part, nullptr);
    CMeasure* m = MeasureOf(*part, 0);
    struct Case {
        const char* name;
        bool note;
        double fraction;
        int voice;
        bool made;
    };
    // The cases run in this order on one bar. The rest fills voice 0 at the half bar, which blocks
    // a second rest and a note there. Voice 1 gets a stem that the next note joins, and the last
    // note takes voice 2. The refused note at 0.25 must not leave an empty event behind, so the
    // bar ends with a single chunk.
    const Case cases[] = {
        {"rest in voice 4", false, 0.5, 4, false},
        {"note in voice 4", true, 0.25, 4, false},
        {"rest in voice 0", false, 0.5, 0, true},
        {"rest in the same voice", false, 0.5, 0, false},
        {"note where voice 0 holds a rest", true, 0.5, 0, false},
        {"note in voice 1", true, 0.5, 1, true},
        {"another note on that stem", true, 0.5, 1, true},
        {"note in the first free voice", true, 0.5, -1, true},
    };
    for (const Case& c : cases) {
        const bool made = c.note ? m->InsertNoteAt(nullptr, 60, c.fraction, 128, c.voice) != nullptr
                                 : m->InsertRestAt(nullptr, c.fraction, 128, c.voice) != nullptr;
        EXPECT_EQ(made, c.made) << c.name;
    }
    // One event at the half bar, its start time the half of a whole note.
    ASSERT_EQ(m->GetChunkCount(), 1);
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(0));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetStartTime(), 86016);
    // Positions run over 0x8000 for the bar, so a fraction of 0.5 gives 0x4000.
    EXPECT_EQ(event->GetPosition(), 0x4000);
    EXPECT_EQ(event->CountVoices(false), 3);
    EXPECT_EQ(dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(1))->GetNoteCount(), 2);
}

// Writes seeds of the score-load fuzz target to the folder in KANTOREL_WRITE_SEEDS (run on
// demand: --gtest_also_run_disabled_tests).
TEST_F(NoteElementsTest, DISABLED_WriteScoreLoadSeeds)
{
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    ASSERT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    ASSERT_NE(at, head.end());
    head.erase(at, head.end());
    // A seed is the saved score head followed by a hand-written part, with `cut` bytes taken off
    // the end. `loads` says whether the score load should accept it, which is checked right after
    // writing. A failed assertion leaves just this lambda, so the remaining seeds are still
    // written.
    auto write = [&](const char* name, const std::vector<std::vector<DWORD>>& chunks,
                     const std::function<void(CQsnWriteStream&)>& records, size_t cut = 0, bool loads = false) {
        CQsnWriteStream w;
        WriteOneStaff(w, chunks, records);
        std::vector<BYTE> bytes = head;
        const std::vector<BYTE> body = w.GetBytes();
        bytes.insert(bytes.end(), body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CScoreModelDocumentData doc;
        CScore score;
        EXPECT_EQ(LoadScore(score, doc, bytes), loads) << name;
    };
    write("seed_notes_sound.qsn", {{500, 300, 310}, {320}}, WriteRichElements, 0, true);
    write("seed_notes_cut.qsn", {{500, 300, 310}, {320}}, WriteRichElements, 40);
    write("seed_notes_lyrics.qsn", {{300}}, [](CQsnWriteStream& w) {
        // 255 verses are the most an event can hold. One of them is empty, so both forms of a
        // lyric record occur in the seed.
        std::vector<LyricSpec> verses(255, LyricSpec{"la", 0, '-'});
        verses[3] = {};
        WriteVertRecord(w, {300, kMeasure, 0x1000, {410}, false, verses});
        WriteRestRecord(w, 410, {300});
    }, 0, true);
    write("seed_notes_note_two_stems.qsn", {{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 401}});
        WriteStemRecord(w, 400, {{300}, {600}});
        WriteStemRecord(w, 401, {{300, 1}, {600}});
        WriteNoteRecord(w, 600, {400});
    });
    write("seed_notes_entry_two_events.qsn", {{300, 301}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {410}});
        WriteVertRecord(w, {301, kMeasure, 0x2000, {0, 410}});
        WriteRestRecord(w, 410, {300});
    });
    write("seed_notes_tie_circle.qsn", {{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteStemRecord(w, 400, {{300}, {600, 601}});
        WriteNoteRecord(w, 600, {400, 0x88000, 0, 0, 0, 0, 901, 900});
        WriteNoteRecord(w, 601, {400, 0x88002, 0, 0, 0, 0, 900, 901});
        WriteTie(w, 900, 600, 601);
        WriteTie(w, 901, 601, 600);
    });
    write("seed_notes_out_of_range.qsn", {{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {410, 400}});
        // This seed is expected to load, because fields out of range are held in range instead of
        // being refused. The links must be right all the same: slots, stems and note lists agree,
        // and the ties are 0.
        WriteRestRecord(w, 410, {300, -1, -1, 0xFFFF, 255, 255, -128, 255});
        StemSpec stem{{300, 7, 9, 0, 200}, {600, 601}};
        WriteStemRecord(w, 400, stem);
        WriteNoteRecord(w, 600, {400, 0x7FFFFFFF, 0xFF, -128, 127, 200, 0, 0, 255, 255});
        // The cast is needed because 0x80000000 is an unsigned literal, and narrowing it to int
        // inside braces is not allowed. Together with 0x7FFFFFFF above, the two notes take both
        // ends of the position range.
        WriteNoteRecord(w, 601, {400, static_cast<int>(0x80000000), ACC_SHARP});
    }, 0, true);
}

} // namespace

}  // namespace note_elements_test
