// Tablature chords: their records (round trip, the older layout), keys from string and fret and
// back, dragging a note across strings, voice changes, deletion under undo and pasting between
// tablature and staff stems.
#include "score/elements/TabulatureChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/QsnFactory.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/MeasureBuilder.h"
#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tabulature_test {

namespace {

using namespace part_records;

// Ids the loader helper gives out: bars from 100, barlines from 200, measures from 1000, with
// staff 10 and clef 900. The records of a test take ids from 300 up to 899, so they don't collide
// with these while the staff has a handful of bars.
constexpr DWORD kMeasure = 1000;
// Counted in staff steps, two to a line. A note on string s stands at this value plus 2 x s:
// string 1 at +2, string 5 on the top line at +10.
constexpr int kBottomSixLines = 0x87FFF;   // bottom line of a six-line staff

// Content of one tablature note record. The velocity default of 85 equals what a note gets from a
// record without that field, so a test that wants to see the field read has to write another
// value.
struct TabNoteSpec {
    DWORD stem;
    int string = 0;
    int fret = 0;
    int velocityPercent = 85;
    // May stay 0 although the note sounds otherwise: the loaded note's key follows from string,
    // fret and tuning. The drag test writes 0 here for string 1, fret 5 and still finds 62.
    int key = 0;
};

// The beam list belongs to the record from version 579 on. With a lower version the beam argument
// is silently dropped, so the reader must be set to the same version as the writer or it misjudges
// where the fields end.
void WriteTabStemRecord(CQsnWriteStream& w, DWORD id, const DurationSpec& d, const std::vector<DWORD>& notes,
                        const std::vector<DWORD>& beam = {}, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(TAG_TSTM, id);
    WriteDurationBlock(w, d);
    w.WriteIdList(notes);
    if (version >= 579) w.WriteIdList(beam);
    w.EndRecord();
}

void WriteTabNoteRecord(CQsnWriteStream& w, DWORD id, const TabNoteSpec& n, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(TAG_TNOT, id);
    w.Write(n.stem, 4);
    w.Write(static_cast<DWORD>(n.string), 1);
    w.Write(static_cast<DWORD>(n.fret), 1);
    if (version >= 579) {
        w.Write(static_cast<DWORD>(n.velocityPercent), 1);
        // One byte in the record, hence the mask, which keeps a negative key from being written as
        // a wider value.
        w.Write(static_cast<DWORD>(n.key) & 0xFF, 1);
    }
    w.EndRecord();
}

// A part of one staff (10) of `lines` lines and `bars` bars (measures 1000 + j), the first with a
// tablature clef (900, or the clef kind given); measure j lists chunks[j] (the clef is added to bar 0).
std::unique_ptr<CPart> LoadTabStaff(std::vector<std::vector<DWORD>> chunks, const std::function<void(CQsnWriteStream&)>& records,
                                    int lines = 6, int clef = CLEF_TABLATURE, const std::vector<DWORD>& spanning = {})
{
    // Done on each call so that a test can run alone or in any order without relying on another
    // test's set-up.
    RegisterGridCreators();
    CQsnWriteStream w;
    const int bars = static_cast<int>(chunks.size());
    // Needs at least one bar, since the first one is indexed unconditionally; an empty bar is
    // given as an empty list. The lists are taken by value, so adding the clef leaves the caller's
    // data alone. The clef goes in front of the other elements of bar 0.
    chunks[0].insert(chunks[0].begin(), 900);
    std::vector<DWORD> barIds;
    StaffSpec staff{10, 0};
    staff.spanning = spanning;
    for (int j = 0; j < bars; ++j) {
        barIds.push_back(100 + static_cast<DWORD>(j));
        staff.measures.push_back(kMeasure + static_cast<DWORD>(j));
    }
    WritePartRecord(w, 1, "P", {10}, barIds);
    WriteStaffRecord(w, 1, staff);
    // There is one barline more than there are bars. This one opens the staff: no bar (0) before
    // it, bar 100 after it. The loop then writes the barline that closes each bar.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < bars; ++j) {
        const DWORD bar = 100 + static_cast<DWORD>(j);
        // Bar j lies between barlines 200 + j and 201 + j. With a single bar that is bar 100
        // between 200 and 201, and barline 201 names 0 as the bar after it.
        WriteBarRecord(w, 1, {bar, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j), 0, 0, {kMeasure + static_cast<DWORD>(j)}});
        MeasureSpec m{kMeasure + static_cast<DWORD>(j), bar, 10, 0, chunks[static_cast<size_t>(j)]};
        m.lineCount = lines;
        WriteMeasureRecord(w, m);
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), bar, j + 1 < bars ? bar + 1 : 0});
    }
    WriteClefRecord(w, 900, kMeasure, 0, clef);
    records(w);
    return LoadPart(w);
}

// Event 300: voice 0 a dotted eighth (400) with notes 600 (string 1, fret 3) and 601 (string 3,
// open), voice 1 a quarter (401) with note 602 (string 0, fret 5); event 301 an eighth (402) in
// voice 0 with note 603 (string 5, fret 12); beam 700 (listed by staff 10) joins 400 and 402.
void WriteTwoVoices(CQsnWriteStream& w)
{
    // Stored keys agree with the tuning 52 57 62 67 71 76: 57 + 3 = 60, 67 + 0 = 67, 52 + 5 = 57
    // and 76 + 12 = 88. Changing a string or fret here means changing the key and the expectations
    // of the tests that load these records.
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400, 401}});
    WriteTabStemRecord(w, 400, {300, 0, -1, 5, 1}, {600, 601}, {700});
    WriteTabNoteRecord(w, 600, {400, 1, 3, 90, 60});
    WriteTabNoteRecord(w, 601, {400, 3, 0, 85, 67});
    WriteTabStemRecord(w, 401, {300, 1, -1, 4}, {602});
    WriteTabNoteRecord(w, 602, {401, 0, 5, 100, 57});
    WriteVertRecord(w, {301, kMeasure, 0x2000, {402}});
    WriteTabStemRecord(w, 402, {301, 0, -1, 5}, {603}, {700});
    WriteTabNoteRecord(w, 603, {402, 5, 12, 85, 88});
    // The beam is linked from three sides: it names staff 10 and stems 400 and 402, both stems
    // name 700 in their own lists, and the staff lists it through kBeams. Keep the three in step
    // when editing the records.
    w.BeginRecord(MakeTag("bea-"), 700);
    w.Write(10, 4);
    w.Write(0, 4);
    w.Write(0, 4);
    w.Write(0, 1);
    w.WriteIdList({400, 402});
    w.Write(0x8801000, 4);
    w.Write(0x8801000, 4);
    w.EndRecord();
}

// Spanning list of the staff; to be passed to LoadTabStaff together with WriteTwoVoices, whose
// stems refer to beam 700.
const std::vector<DWORD> kBeams = {700};

std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

CMeasure* MeasureOf(const CPart& part, int bar) { return part.GetGrid()->GetSystem(bar)->GetMeasure(0); }

// Counts vertical events alone, so the clef at the front of bar 0 doesn't shift the index: index 0
// is the first event of the bar. Gives null when the bar has fewer events.
CVerticalEventChunk* EventAt(const CPart& part, int bar, int index)
{
    int seen = 0;
    CMeasure* m = MeasureOf(part, bar);
    for (int c = 0; c < m->GetChunkCount(); ++c)
        if (auto* e = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(c)); e && seen++ == index) return e;
    return nullptr;
}

// Looks in bar 0. Null stands for three cases: no such event, an empty voice, or an entry that
// isn't a tablature stem. Some tests dereference the result at once, which relies on the records
// they have just loaded.
CTabulatureStemChunk* TabStem(const CPart& part, int event, int voice)
{
    CVerticalEventChunk* e = EventAt(part, 0, event);
    return e ? dynamic_cast<CTabulatureStemChunk*>(e->GetVoiceEntry(voice)) : nullptr;
}

// String and fret of each note, in note order.
std::vector<std::pair<int, int>> Places(const CTabulatureStemChunk& stem)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < stem.GetNoteCount(); ++i) out.emplace_back(stem.GetNote(i)->GetString(), stem.GetNote(i)->GetFret());
    return out;
}

std::vector<int> Keys(const CTabulatureStemChunk& stem)
{
    std::vector<int> keys;
    for (int i = 0; i < stem.GetNoteCount(); ++i) keys.push_back(stem.GetNote(i)->GetKey());
    return keys;
}

} // namespace

TEST(Tabulature, TwoVoicesLoadAndSaveByteForByte)
{
    auto part = LoadTabStaff({{300, 301}}, WriteTwoVoices, 6, CLEF_TABLATURE, kBeams);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->GetGrid()->GetStaff(0)->IsTablature());
    CTabulatureStemChunk* up = TabStem(*part, 0, 0);
    CTabulatureStemChunk* down = TabStem(*part, 0, 1);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->GetKind(), 5);
    EXPECT_EQ(up->GetDots(), 1);
    EXPECT_FALSE(up->IsStemDown());
    EXPECT_TRUE(down->IsStemDown());
    // Insertion order is kept; keys follow from the default tuning 52 57 62 67 71 76.
    EXPECT_EQ(Places(*up), (std::vector<std::pair<int, int>>{{1, 3}, {3, 0}}));
    EXPECT_EQ(Keys(*up), (std::vector<int>{60, 67}));
    EXPECT_EQ(up->GetNote(0)->GetVelocityPercent(), 90);
    // String 1 is one line above the bottom line, which makes two staff steps.
    EXPECT_EQ(up->GetNote(0)->GetNotePosition(), kBottomSixLines + 2);
    EXPECT_EQ(Keys(*down), (std::vector<int>{57}));
    EXPECT_EQ(down->GetLowestFret(), 5);
    EXPECT_EQ(TabStem(*part, 1, 0)->GetNote(0)->GetKey(), 88);
    // The beam holds both eighths.
    ASSERT_NE(up->GetBeam(), nullptr);
    EXPECT_EQ(TabStem(*part, 1, 0)->GetBeam(), up->GetBeam());
    EXPECT_EQ(up->GetBeam()->GetTabMemberCount(), 2);
    EXPECT_TRUE(up->IsInMultiMemberBeam());
    EXPECT_EQ(up->GetExtraToolId1(), 16410u);
    // The two members of the beam report different ids, while the stem outside the beam reports 0.
    EXPECT_EQ(TabStem(*part, 1, 0)->GetExtraToolId1(), 16412u);
    EXPECT_EQ(down->GetExtraToolId1(), 0u);
    EXPECT_EQ(down->GetBeam(), nullptr);

    // Loading renumbers the objects, so the saved bytes aren't compared with the handwritten
    // records. The part is saved, loaded and saved again, and the two saves must be equal.
    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    const auto tags = RecordTags(again);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), TAG_TSTM), 3);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), TAG_TNOT), 4);
    // Both stems refer to the beam, yet its record is written once.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), MakeTag("bea-")), 1);
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(SavedPart(*reloaded), saved);
    EXPECT_EQ(Places(*TabStem(*reloaded, 0, 0)), Places(*up));
    ASSERT_NE(TabStem(*reloaded, 0, 0)->GetBeam(), nullptr);
    // A beamed stem that goes leaves its beam.
    CBeamChunkData* beam = TabStem(*reloaded, 1, 0)->GetBeam();
    // The beam pointer was taken from the other member, so it doesn't depend on the stem deleted
    // here. The beam itself stays, with one member left.
    EXPECT_TRUE(TabStem(*reloaded, 0, 0)->Delete(nullptr));
    EXPECT_EQ(beam->GetTabMemberCount(), 1);
}

TEST(Tabulature, OlderRecordsHaveNoVelocityKeyOrBeam)
{
    InitQsnFactory();
    // The two versions on either side of the change: 578 is the last without velocity, key and
    // beam list, 579 the first with them.
    for (WORD version : {WORD{578}, WORD{579}}) {
        SCOPED_TRACE(version);
        CQsnWriteStream w;
        WriteTabStemRecord(w, 400, {300, 0, -1, 4}, {600}, {700}, version);
        WriteTabNoteRecord(w, 600, {400, 2, 7, 40, 69}, version);
        CQsnReadStream r(w, nullptr);
        // Must match the version the records were written with, because the records differ in
        // length between the two.
        r.SetVersion(version);
        CScoreObjectOwners loaded;
        ASSERT_TRUE(QsnChunkFactory(r, loaded));
        ASSERT_EQ(loaded.size(), 2u);
        // The records are read here without being joined into a part, so the note has just the id
        // of its stem and the stem has id lists. That is why the checks look at the pending id and
        // the linked ids instead of at pointers.
        const CScoreObject* stem = nullptr;
        const CTabulatureNoteChunk* note = nullptr;
        for (const auto& o : loaded) {
            if (o->GetTag() == TAG_TSTM) stem = o.get();
            if (o->GetTag() == TAG_TNOT) note = dynamic_cast<const CTabulatureNoteChunk*>(o.get());
        }
        ASSERT_NE(stem, nullptr);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetString(), 2);
        EXPECT_EQ(note->GetFret(), 7);
        EXPECT_EQ(note->GetPendingStemId(), 400u);
        // The record holds 40 rather than the default 85; otherwise a reader that ignored the
        // field would pass for version 579 as well.
        EXPECT_EQ(note->GetVelocityPercent(), version >= 579 ? 40 : 85);
        EXPECT_EQ(stem->LinkedIds()[CTabulatureStemChunk::LINK_BEAM], version >= 579 ? std::vector<DWORD>{700} : std::vector<DWORD>{});
        EXPECT_EQ(stem->LinkedIds()[CTabulatureStemChunk::LINK_NOTES], std::vector<DWORD>{600});
    }
}

// A tablature stem saves the beam it holds: a beam id of its record that no beam took is not
// saved again (the load renumbers every object, so the old id may name another one).
TEST(Tabulature, BeamIdsNoBeamTookAreNotSavedAgain)
{
    auto part = LoadTabStaff({{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        // Beam 999 has no record and the staff lists no spanning element, so nothing can claim the
        // id while loading.
        WriteTabStemRecord(w, 400, {300, 0, -1, 5}, {600}, {999});
        WriteTabNoteRecord(w, 600, {400, 1, 3});
    });
    ASSERT_NE(part, nullptr);
    const auto saved = SavedPart(*part);
    CQsnWriteStream again;
    again.WriteBytes(saved.data(), saved.size());
    auto reloaded = LoadPart(again);
    ASSERT_NE(reloaded, nullptr);
    const CTabulatureStemChunk* stem = TabStem(*reloaded, 0, 0);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetBeam(), nullptr);
    // Checked on the reloaded stem, whose list shows what the first save wrote.
    EXPECT_EQ(stem->LinkedIds()[CTabulatureStemChunk::LINK_BEAM], std::vector<DWORD>{});
}

TEST(Tabulature, SetKeyFindsTheStringFromTheOwnOneOutwards)
{
    struct Case {
        const char* name;
        int string;
        int fret;
        int key;
        int wantString;
        int wantFret;
    };
    // Fret = key - open string, accepted from 0 to 24. Key 64 on string 1 (57) gives 7. Key 55
    // would give -2 there, so string 0 (52) takes it at 3. Key 50 lies below string 0. From string
    // 0, key 100 needs fret 29 on string 4 (71) and 24 on string 5 (76), so it lands on string 5;
    // key 101 would need 25 there, and the note stays put.
    const Case cases[] = {
        {"same string", 1, 3, 64, 1, 7},
        {"lower string", 1, 3, 55, 0, 3},
        {"below every string: unchanged", 1, 3, 50, 1, 3},
        {"upwards to the top string's last fret", 0, 0, 100, 5, 24},
        {"above the top string's range: unchanged", 0, 0, 101, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = LoadTabStaff({{300}}, [&c](CQsnWriteStream& w) {
            WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
            WriteTabStemRecord(w, 400, {300}, {600});
            WriteTabNoteRecord(w, 600, {400, c.string, c.fret});
        });
        ASSERT_NE(part, nullptr);
        CTabulatureNoteChunk* note = TabStem(*part, 0, 0)->GetNote(0);
        note->SetKey(c.key, nullptr);
        EXPECT_EQ(note->GetString(), c.wantString);
        EXPECT_EQ(note->GetFret(), c.wantFret);
    }
}

TEST(Tabulature, DraggingTwoStepsMovesToTheNextStringKeepingThePitch)
{
    struct Case {
        const char* name;
        int steps;   // drag target above the note, in staff steps
        std::vector<std::pair<int, int>> places;
    };
    // Note 600 on string 1 at fret 5 (62); note 601 on string 2 at fret 3 (65).
    const Case cases[] = {
        {"one step up: nothing", 1, {{1, 5}, {2, 3}}},
        {"one step down: nothing", -1, {{1, 5}, {2, 3}}},
        {"two steps up swaps with the note there", 2, {{2, 0}, {1, 8}}},
        {"two steps down", -2, {{0, 10}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = LoadTabStaff({{300}}, [](CQsnWriteStream& w) {
            WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
            WriteTabStemRecord(w, 400, {300}, {600, 601});
            WriteTabNoteRecord(w, 600, {400, 1, 5});
            WriteTabNoteRecord(w, 601, {400, 2, 3});
        });
        ASSERT_NE(part, nullptr);
        CTabulatureStemChunk* stem = TabStem(*part, 0, 0);
        CTabulatureNoteChunk* note = stem->GetNote(0);
        CDragDescriptor drag;
        drag.kind = kDragLinkPoint;
        const int target = note->GetNotePosition() + c.steps;
        // The drag target is a placement with 256 units to a staff step, hence the shift. For two
        // steps up from string 1 the step is 0x87FFF + 2 + 2 = 0x88003, passed as 0x8800300.
        note->Drag(drag, 0, static_cast<DWORD>(target) << 8, nullptr);
        EXPECT_EQ(Places(*stem), c.places);
        // The pitch survives the move in all four cases, including those where the string changes.
        EXPECT_EQ(note->GetKey(), 62);
    }
}

TEST(Tabulature, ChangeVoiceMovesTheNoteIntoTheOtherStemDirection)
{
    auto part = LoadTabStaff({{300}}, [](CQsnWriteStream& w) {
        WriteVertRecord(w, {300, kMeasure, 0x1000, {400}});
        WriteTabStemRecord(w, 400, {300, 0, -1, 5, 1}, {600, 601});
        WriteTabNoteRecord(w, 600, {400, 1, 3});
        WriteTabNoteRecord(w, 601, {400, 3, 0});
    });
    ASSERT_NE(part, nullptr);
    CVerticalEventChunk* event = EventAt(*part, 0, 0);
    CTabulatureNoteChunk* note = TabStem(*part, 0, 0)->GetNote(1);
    // Voice 3 maps to voice 1, as the two voices of tablature repeat: even numbers mean 0, odd
    // ones 1. Voice 1 is still empty, so a stem is made there, and it takes over the eighth and
    // its dot from the old one.
    note->ChangeVoice(nullptr, 3);
    auto* down = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceEntry(1));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(note->GetStem(), down);
    EXPECT_EQ(down->GetKind(), 5);
    EXPECT_EQ(down->GetDots(), 1);
    EXPECT_EQ(TabStem(*part, 0, 0)->GetNoteCount(), 1);
    // Voice 2 is voice 0 again: nothing moves.
    CTabulatureNoteChunk* first = TabStem(*part, 0, 0)->GetNote(0);
    first->ChangeVoice(nullptr, 2);
    EXPECT_EQ(event->GetVoiceEntry(2), nullptr);
    EXPECT_EQ(first->GetVoice(), 0);
    // The last note of a stem joins the other voice's stem and its own stem goes.
    first->ChangeVoice(nullptr, 1);
    EXPECT_EQ(first->GetStem(), down);
    EXPECT_EQ(event->GetVoiceEntry(0), nullptr);
    EXPECT_EQ(down->GetNoteCount(), 2);
}

TEST(Tabulature, PastedStemsKeepTheirKeysBetweenTablatureAndStaff)
{
    auto tab = LoadTabStaff({{300, 301}}, WriteTwoVoices, 6, CLEF_TABLATURE, kBeams);
    // The target is an ordinary five-line staff with a treble clef and no events, so the clef kind
    // is what makes the difference between the two parts.
    auto staff = LoadTabStaff({{}}, [](CQsnWriteStream&) {}, 5, CLEF_TREBLE);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(staff, nullptr);
    ASSERT_FALSE(staff->GetGrid()->GetStaff(0)->IsTablature());
    measure_builder::CMeasureFiller staffFill(*MeasureOf(*staff, 0), 7000);
    measure_builder::CMeasureFiller tabFill(*MeasureOf(*tab, 0), 8000);
    const CTabulatureStemChunk* source = TabStem(*tab, 0, 0);

    // Tablature into a staff: a staff stem of the kind, dots and voice order sounding the keys.
    CVerticalEventChunk* onStaff = staffFill.Event(0x1000);
    CPasteAssociationsMap map;
    auto* stem = dynamic_cast<CStemChunk*>(source->PasteInto(onStaff, 0, nullptr, &map));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetKind(), 5);
    EXPECT_EQ(stem->GetDots(), 1);
    std::vector<int> keys;
    for (int i = 0; i < stem->GetNoteCount(); ++i) keys.push_back(stem->GetNote(i)->GetKey(false));
    // The staff stem may order its notes differently from the tablature stem, so the keys are
    // compared sorted.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{60, 67}));

    // The staff chord back into tablature: a tablature stem with the same keys on their own strings.
    CVerticalEventChunk* onTab = tabFill.Event(0x3000);
    auto* back = dynamic_cast<CTabulatureStemChunk*>(stem->PasteInto(onTab, 1, nullptr, &map));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsStemDown());
    std::vector<int> backKeys = Keys(*back);
    std::sort(backKeys.begin(), backKeys.end());
    EXPECT_EQ(backKeys, keys);
    // A string can sound one note at a time, so the two notes of the chord must not share one.
    // Which strings are chosen is left open here, unlike in the paste from tablature to tablature
    // below.
    EXPECT_NE(back->GetNote(0)->GetString(), back->GetNote(1)->GetString());
    // A tablature staff has two voices: voices 2 and 3 are not pasted.
    EXPECT_EQ(stem->PasteInto(onTab, 2, nullptr, &map), nullptr);

    // Tablature into tablature keeps strings and frets.
    CVerticalEventChunk* again = tabFill.Event(0x4000);
    auto* copy = dynamic_cast<CTabulatureStemChunk*>(source->PasteInto(again, 0, nullptr, &map));
    ASSERT_NE(copy, nullptr);
    // Compared in note order and without sorting, as the places are copied and not worked out from
    // the keys. The source must still be as loaded, with its first note at 57 + 3 = 60.
    EXPECT_EQ(Places(*copy), Places(*source));
    EXPECT_EQ(copy->GetNote(0)->GetKey(), 60);
}

// Writes seeds of the score-load fuzz target to the folder in KANTOREL_WRITE_SEEDS (run on
// demand: --gtest_also_run_disabled_tests): a score with a tablature staff, whole and cut inside
// its last tablature note.
TEST(Tabulature, DISABLED_WriteScoreLoadSeeds)
{
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    // Stops the test before the path is built, since a std::string can't be made from a null
    // pointer.
    ASSERT_NE(folder, nullptr);
    auto write = [&](const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // A failed assertion in a lambda leaves the lambda alone: the test is marked as failed but
        // goes on to the next file. The folder has to exist already, as fopen doesn't create it.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    auto part = LoadTabStaff({{300, 301}}, WriteTwoVoices, 6, CLEF_TABLATURE, kBeams);
    ASSERT_NE(part, nullptr);
    // Declared before the score, which is given a pointer to it, so that it is destroyed after the
    // score.
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    // The score takes over the part; the local pointer is empty afterwards.
    score.AddPart(std::move(part));
    const std::vector<BYTE> bytes = SaveScore(score);
    write("seed_tablature_two_voices.qsn", bytes);
    // The same bytes without the last three, so that the data ends early.
    write("seed_tablature_cut.qsn", std::vector<BYTE>(bytes.begin(), bytes.end() - 3));
}

}  // namespace tabulature_test
