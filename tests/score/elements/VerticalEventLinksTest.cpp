// The links a vertical event keeps besides its voices: the arpeggio it owns (loaded, saved,
// destroyed with it, damaged links failing the load) and the dynamics mark that governs it.
#include "platform/core/MessageBox.h"
#include "tests/platform/core/BoxText.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "../model/MeasureBuilder.h"
#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vertical_event_links_test {

namespace {

using namespace part_records;

// Loads hand-written score files and builds staves in memory, then checks the pointers that join
// events, arpeggios and dynamics marks. For the file tests, WriteEvents and WriteArpeggio emit
// records, WriteOneBar puts them behind a one-bar part, and ScoreFile joins that to the head of a
// genuinely saved score, so LoadScore sees a whole file. The other tests skip the file and edit a
// staff or single events directly. The message box service is shared by all tests, so the fixture
// empties it around each one, and dynamics links are read only after RelinkDynamics has run over
// the staff.
constexpr DWORD kMeasure = 1000;

// A part (id 1) of one staff (10) and one bar (100) whose measure lists the element ids.
void WriteOneBar(CQsnWriteStream& w, const std::vector<DWORD>& chunks, const std::function<void(CQsnWriteStream&)>& records)
{
    // The outer braces make a list of bars with one entry, so the staff gets a single bar. The
    // element records follow the part that lists their ids.
    WriteOneStaffPart(w, {chunks});
    records(w);
}

// The ids one arpeggio record carries. A 0 in above or below means that the chain ends on that
// side; a sound link is named from both sides, so 700 with below = 701 needs 701 with above = 700.
struct ArpSpec {
    DWORD id;
    DWORD event;
    DWORD above;
    DWORD below;
};

// Field order and widths are the record's layout: three 4-byte links, one byte, two 4-byte values
// and a last byte, 22 bytes in all. The final 64 is what the load test reads back through
// GetPlayLength, so changing it here breaks that check.
void WriteArpeggio(CQsnWriteStream& w, const ArpSpec& a)
{
    w.BeginRecord(MakeTag("arpg"), a.id);
    w.Write(a.event, 4);
    w.Write(a.above, 4);
    w.Write(a.below, 4);
    w.Write(1, 1);
    w.Write(0x88006, 4);
    w.Write(0x88000, 4);
    w.Write(64, 1);
    w.EndRecord();
}

// Events 300 and 301, each with a one-note stem (400, 401), naming the arpeggios given.
void WriteEvents(CQsnWriteStream& w, DWORD arp300, DWORD arp301)
{
    // The last field is the event's arpeggio slot, and 0 leaves it empty. Links below the event
    // run both ways as well: the event lists stem 400, the stem names event 300 and note 600, and
    // the note names stem 400.
    WriteVertRecord(w, {300, kMeasure, 0x1000, {400}, false, {}, arp300});
    WriteStemRecord(w, 400, {{300}, {600}});
    WriteNoteRecord(w, 600, {400, 0x88002, ACC_SHARP});
    WriteVertRecord(w, {301, kMeasure, 0x4000, {401}, false, {}, arp301});
    WriteStemRecord(w, 401, {{301}, {601}});
    WriteNoteRecord(w, 601, {401, 0x88004});
}

// A chain: 700 on event 300 above 701 on event 301.
void WriteSoundArpeggios(CQsnWriteStream& w)
{
    // The events come first, so their slots name 700 and 701 before either arpeggio record has
    // been read; the loader has to resolve ids that appear later in the file.
    WriteEvents(w, 700, 701);
    WriteArpeggio(w, {700, 300, 0, 701});
    WriteArpeggio(w, {701, 301, 700, 0});
}

// The bytes of an empty one-part score up to its part record, for whole-file loads.
std::vector<BYTE> ScoreHead()
{
    // The document is declared before the score that keeps a pointer to it, so it is destroyed
    // after the score. The tests below keep the same order.
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    // Ids 1, 10, 100 and 1000 are the part, staff, bar and measure that WriteOneBar writes, so the
    // head fits the replacement part. EXPECT is used because a fatal ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> bytes = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(partHead), std::end(partHead));
    // The four letters alone could turn up inside other data, so a match counts only if bytes 6 to
    // 9 after its start hold 0, 0, 0, 1, which is part id 1 with the high byte first.
    while (at != bytes.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, bytes.end(), std::begin(partHead), std::end(partHead));
    EXPECT_NE(at, bytes.end());
    bytes.erase(at, bytes.end());
    return bytes;
}

// The saved part and everything behind it were cut off in ScoreHead; the hand-written part and
// records take their place, so a test controls every byte from the part on.
std::vector<BYTE> ScoreFile(const std::vector<DWORD>& chunks, const std::function<void(CQsnWriteStream&)>& records)
{
    std::vector<BYTE> bytes = ScoreHead();
    CQsnWriteStream w;
    WriteOneBar(w, chunks, records);
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The index counts all chunks in the first bar's list, not just events. The result is null without
// a part or when the chunk at that index is of another type.
CVerticalEventChunk* EventOf(const CScore& score, int index)
{
    const CPart* part = score.GetPart(0);
    if (!part) return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(part->GetGrid()->GetSystem(0)->GetMeasure(0)->GetChunk(index));
}

// Tests read the list of shown boxes to see whether a load complained. Emptying it before and
// after each test keeps a box from one test out of the counts of the next.
class VerticalEventLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGridCreators();
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }
};

// Checks the links from both ends, then saves and loads twice more to show that the written form
// settles.
TEST_F(VerticalEventLinksTest, ArpeggiosLoadOwnedAndSaveTheSameBytes)
{
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadScore(score, doc, ScoreFile({300, 301}, WriteSoundArpeggios)));
    CVerticalEventChunk* first = EventOf(score, 0);
    CVerticalEventChunk* second = EventOf(score, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CArpeggioChunk* upper = first->GetArpeggio();
    CArpeggioChunk* lower = second->GetArpeggio();
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(upper->GetVerticalEvent(), first);
    EXPECT_EQ(lower->GetVerticalEvent(), second);
    EXPECT_EQ(upper->GetPieceBelow(), lower);
    EXPECT_EQ(lower->GetPieceAbove(), upper);
    EXPECT_EQ(lower->GetPlayLength(), 64);
    // Looking the arpeggio up by its new id shows that the event counts it among its children.
    EXPECT_EQ(first->FindChild(upper->GetId()), upper);
    // The loaded objects took fresh ids: the arpeggios' may not collide with any other.
    EXPECT_NE(upper->GetId(), 700u);
    CScoreObjectList objects;
    score.CollectObjects(objects);
    std::vector<DWORD> ids;
    for (const CScoreObject* o : objects) ids.push_back(o->GetId());
    EXPECT_FALSE(HasRepeatedId(ids));

    // The first load numbers the objects in the order of the hand-written records; from the
    // first save on the order, and so the bytes, stay, the chain whole.
    CScoreModelDocumentData doc2, doc3;
    CScore reloaded, again;
    // Three generations are needed: the first save is only input for reloaded, and the bytes
    // compared are those saved from reloaded and from again.
    ASSERT_TRUE(LoadScore(reloaded, doc2, SaveScore(score)));
    const std::vector<BYTE> saved = SaveScore(reloaded);
    ASSERT_TRUE(LoadScore(again, doc3, saved));
    EXPECT_EQ(SaveScore(again), saved);
    ASSERT_NE(EventOf(again, 0)->GetArpeggio(), nullptr);
    EXPECT_EQ(EventOf(again, 0)->GetArpeggio()->GetPieceBelow(), EventOf(again, 1)->GetArpeggio());
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
}

// Each case writes the same two events and varies only the arpeggio slots and records. A refused
// file must fail the load and show exactly one box.
TEST_F(VerticalEventLinksTest, DamagedArpeggioLinksFailTheLoad)
{
    struct Case {
        const char* name;
        std::function<void(CQsnWriteStream&)> records;
        bool loads;
    };
    // The last row puts 401, an existing stem, into an arpeggio slot; unlike a broken arpeggio
    // link, that does not stop the load.
    const Case cases[] = {
        {"sound chain", WriteSoundArpeggios, true},
        {"arpeggio named by nobody is dropped", [](CQsnWriteStream& w) {
             // Arpeggio 700 names event 300, but both events have 0 in their slots. A link made by
             // the arpeggio alone costs only the arpeggio, not the file.
             WriteEvents(w, 0, 0);
             WriteArpeggio(w, {700, 300, 0, 0});
         }, true},
        {"one arpeggio for two events", [](CQsnWriteStream& w) {
             // A record has room for one event, so 700 can answer event 300 but not event 301,
             // which claims it too.
             WriteEvents(w, 700, 700);
             WriteArpeggio(w, {700, 300, 0, 0});
         }, false},
        {"arpeggio naming another event", [](CQsnWriteStream& w) {
             // Event 300 claims 700, while 700 says it belongs to 301: the two sides contradict
             // each other.
             WriteEvents(w, 700, 0);
             WriteArpeggio(w, {700, 301, 0, 0});
         }, false},
        {"one-way piece link", [](CQsnWriteStream& w) {
             // 700 has 701 below it, but 701 has 0 above, so the link is not answered.
             WriteEvents(w, 700, 701);
             WriteArpeggio(w, {700, 300, 0, 701});
             WriteArpeggio(w, {701, 301, 0, 0});
         }, false},
        {"pieces in a circle", [](CQsnWriteStream& w) {
             // Every link is answered here: 700 and 701 each name the other both above and below.
             // Matching the pairs finds nothing wrong; only following the chain shows that it has
             // no end.
             WriteEvents(w, 700, 701);
             WriteArpeggio(w, {700, 300, 701, 701});
             WriteArpeggio(w, {701, 301, 700, 700});
         }, false},
        {"arpeggio slot naming a stem", [](CQsnWriteStream& w) { WriteEvents(w, 401, 0); }, true},
    };
    // A new document and score for each case, and an emptied box list, so that the count of one
    // box belongs to this case alone.
    for (const Case& c : cases) {
        CMessageBoxService::Instance().ClearShown();
        CScoreModelDocumentData doc;
        CScore score;
        EXPECT_EQ(LoadScore(score, doc, ScoreFile({300, 301}, c.records)), c.loads) << c.name;
        if (c.loads) continue;
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u) << c.name;
        // Only the first line is compared, which leaves the rest of the message free to change.
        EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted")) << c.name;
    }
}

TEST_F(VerticalEventLinksTest, AnArpeggioGoesWithItsEvent)
{
    // The upper event lives on the heap so that the test can destroy it while the lower one stays
    // alive.
    auto upperEvent = std::make_unique<CVerticalEventChunk>(1);
    CVerticalEventChunk lowerEvent(2);
    // The event takes over the arpeggio and also makes itself the arpeggio's event: the check on
    // lower below passes without any call to SetVerticalEvent.
    upperEvent->SetArpeggio(std::make_unique<CArpeggioChunk>(10, 0));
    lowerEvent.SetArpeggio(std::make_unique<CArpeggioChunk>(11, 0));
    CArpeggioChunk* lower = lowerEvent.GetArpeggio();
    ASSERT_TRUE(upperEvent->GetArpeggio()->SetNext(lower));
    EXPECT_EQ(lower->GetVerticalEvent(), &lowerEvent);
    // Destroying the upper event destroys its piece, which leaves the chain.
    upperEvent.reset();
    // lower is still valid, because lowerEvent owns it; only its neighbour has gone. After the
    // next SetArpeggio it dangles, so the test asks the event for its arpeggio again.
    EXPECT_EQ(lower->GetPieceAbove(), nullptr);
    // A new arpeggio replaces (destroys) the one held.
    lowerEvent.SetArpeggio(std::make_unique<CArpeggioChunk>(12, 0));
    EXPECT_EQ(lowerEvent.GetArpeggio()->GetId(), 12u);
    lowerEvent.SetArpeggio(nullptr);
    EXPECT_EQ(lowerEvent.GetArpeggio(), nullptr);
}

// The event's width is the largest among its voices. The first event has a bare note and a rest
// and gives 0; in the second the accidentals sit in voice 1 behind a rest, so looking at the first
// voice only would miss them.
TEST_F(VerticalEventLinksTest, WidestAccidentalOfTheStems)
{
    auto part = measure_builder::LoadEmptyStaff(1);
    ASSERT_NE(part, nullptr);
    measure_builder::CMeasureFiller fill(*measure_builder::MeasureAt(*part, 0));
    CVerticalEventChunk* plain = fill.Event(0x1000);
    fill.Stem(plain, 0, 4, {{0x88000, ACC_NONE}});
    fill.Rest(plain, 1, 4);
    EXPECT_EQ(plain->GetMaxAccidentalWidth(), 0);
    CVerticalEventChunk* sharp = fill.Event(0x4000);
    fill.Rest(sharp, 0, 4);
    CStemChunk* stem = fill.Stem(sharp, 1, 4, {{0x88000, ACC_SHARP}, {0x88004, ACC_FLAT}});
    EXPECT_GT(sharp->GetMaxAccidentalWidth(), 0);
    EXPECT_EQ(sharp->GetMaxAccidentalWidth(), stem->GetAccidentalWidth());
}

TEST_F(VerticalEventLinksTest, DynamicsInForceAlongTheStaff)
{
    auto part = measure_builder::LoadEmptyStaff(3);
    ASSERT_NE(part, nullptr);
    CMeasure* m0 = measure_builder::MeasureAt(*part, 0);
    CMeasure* m1 = measure_builder::MeasureAt(*part, 1);
    CMeasure* m2 = measure_builder::MeasureAt(*part, 2);
    measure_builder::CMeasureFiller f0(*m0, 5000), f1(*m1, 6000), f2(*m2, 7000);
    CVerticalEventChunk* before = f0.Event(0x1000);
    auto pianoMark = std::make_unique<CDynaSymbolChunk>(5100, 5);
    pianoMark->SetPosition(0x2000);
    // AddChunk takes ownership and returns the chunk, so the returned pointer is kept for the
    // checks; pianoMark is empty after the move. The cast holds because the object was created as
    // this type just above.
    auto* piano = static_cast<CDynaSymbolChunk*>(m0->AddChunk(std::move(pianoMark)));
    CVerticalEventChunk* after = f0.Event(0x3000);
    CVerticalEventChunk* carried = f1.Event(0x1000);
    CVerticalEventChunk* late = f2.Event(0x6000);
    auto forteMark = std::make_unique<CDynaSymbolChunk>(7100, 8);
    forteMark->SetPosition(0x2000);
    auto* forte = static_cast<CDynaSymbolChunk*>(m2->AddChunk(std::move(forteMark)));
    // Links are made in one pass along the staff once all events and marks are in place.
    part->GetGrid()->GetStaff(0)->RelinkDynamics();

    struct Case {
        const char* name;
        const CVerticalEventChunk* event;
        const CDynaSymbolChunk* mark;
    };
    const Case cases[] = {
        {"before the first mark", before, nullptr},
        {"after it in its bar", after, piano},
        {"carried into the next bar", carried, piano},
        {"after the next mark", late, forte},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->GetDynamics(), c.mark) << c.name;
        // An event without a mark reports velocity -1, so callers can tell it from any mark's own
        // value.
        EXPECT_EQ(c.event->GetDynamicsVelocity(), c.mark ? c.mark->GetVelocity() : -1) << c.name;
    }
    // Bar 1 has no mark of its own, so what it starts with is also what it ends with: the piano
    // carried over from bar 0.
    EXPECT_EQ(m1->GetStartDynamics(), piano);
    EXPECT_EQ(m1->GetEndDynamics(), piano);
    EXPECT_EQ(m2->GetEndDynamics(), forte);
    EXPECT_EQ(piano->GetGovernedEvents(), (std::vector<CVerticalEventChunk*>{after, carried}));

    // Changing an event's mark moves it from one governed list to the other.
    after->SetDynamics(forte);
    EXPECT_EQ(piano->GetGovernedEvents(), (std::vector<CVerticalEventChunk*>{carried}));
    // The event joins at the end of the new list, so after follows late although it stands two
    // bars earlier. Only relinking builds the list in staff order.
    EXPECT_EQ(forte->GetGovernedEvents(), (std::vector<CVerticalEventChunk*>{late, after}));
    // A destroyed event leaves the list; a destroyed mark leaves no event or measure pointing to it.
    m1->RemoveChunk(carried).reset();
    EXPECT_TRUE(piano->GetGovernedEvents().empty());
    // RemoveChunk hands back ownership and reset destroys the mark at once. Its events fall to
    // null and not back to piano, since finding the earlier mark is the work of RelinkDynamics.
    m2->RemoveChunk(forte).reset();
    EXPECT_EQ(after->GetDynamics(), nullptr);
    EXPECT_EQ(late->GetDynamics(), nullptr);
    EXPECT_EQ(m2->GetEndDynamics(), nullptr);
    // Relinking after the edits gives the marks in force again.
    part->GetGrid()->GetStaff(0)->RelinkDynamics();
    // With forte gone, piano is the only mark left and governs from 0x2000 in bar 0 to the end of
    // bar 2.
    EXPECT_EQ(after->GetDynamics(), piano);
    EXPECT_EQ(late->GetDynamics(), piano);
}

// A mark at an event's own position governs that event, whichever of the two the measure's list
// holds first; an event at a later position stays under the mark before it.
TEST_F(VerticalEventLinksTest, AMarkGovernsTheEventItStandsUnder)
{
    auto part = measure_builder::LoadEmptyStaff(1);
    ASSERT_NE(part, nullptr);
    CMeasure* m = measure_builder::MeasureAt(*part, 0);
    measure_builder::CMeasureFiller fill(*m, 5000);
    // Creates a mark and adds it at once, so the order of the calls below decides the order in the
    // measure's list. The position is set before the measure receives the mark.
    const auto mark = [&](DWORD id, int kind, int position) {
        auto made = std::make_unique<CDynaSymbolChunk>(id, kind);
        made->SetPosition(position);
        return static_cast<CDynaSymbolChunk*>(m->AddChunk(std::move(made)));
    };
    CDynaSymbolChunk* piano = mark(5100, 5, 0x1000);
    CVerticalEventChunk* first = fill.Event(0x1000);     // listed after its mark
    CVerticalEventChunk* second = fill.Event(0x2000);
    CVerticalEventChunk* third = fill.Event(0x3000);     // listed before its mark
    CDynaSymbolChunk* forte = mark(5101, 8, 0x3000);
    CVerticalEventChunk* last = fill.Event(0x3800);
    part->GetGrid()->GetStaff(0)->RelinkDynamics();
    EXPECT_EQ(first->GetDynamics(), piano);
    EXPECT_EQ(second->GetDynamics(), piano);
    // third and forte share position 0x3000 and third was added first, yet forte governs it.
    // second, at 0x2000, lies before forte and keeps piano.
    EXPECT_EQ(third->GetDynamics(), forte);
    EXPECT_EQ(last->GetDynamics(), forte);
    EXPECT_EQ(m->GetEndDynamics(), forte);
}

TEST_F(VerticalEventLinksTest, InsertedNotesKeepAccidentalsWithinTheBarOnly)
{
    auto part = measure_builder::LoadEmptyStaff(2);
    ASSERT_NE(part, nullptr);
    struct Case {
        const char* name;
        int bar;
        double fraction;
        int key;
        int accidental;   // the accidental the note shows
    };
    // The rows build on each other and their order matters: each note goes into the same staff as
    // those before it. Key 66 shows a sharp, then nothing while that sharp holds, and 65 needs a
    // natural to cancel it. In bar 1 the sharp is shown again, as nothing carries over the
    // barline.
    const Case cases[] = {
        {"F sharp", 0, 0.25, 66, ACC_SHARP},
        {"again in the bar: the sharp holds", 0, 0.5, 66, ACC_NONE},
        {"F in the bar: a natural", 0, 0.75, 65, ACC_NATURAL},
        {"F sharp after the barline: shown again", 1, 0.25, 66, ACC_SHARP},
        {"F in the next bar: a natural", 1, 0.5, 65, ACC_NATURAL},
        {"F sharp once more after the natural", 1, 0.75, 66, ACC_SHARP},
    };
    std::vector<CNoteChunk*> notes;
    for (const Case& c : cases) {
        CNoteChunk* note = measure_builder::MeasureAt(*part, c.bar)->InsertNoteAt(nullptr, c.key, c.fraction, 128, 0);
        ASSERT_NE(note, nullptr) << c.name;
        EXPECT_EQ(note->GetAccidental(), c.accidental) << c.name;
        // The sounding key must be right even when no accidental is shown: the second F sharp
        // shows ACC_NONE and still answers 66.
        EXPECT_EQ(note->GetKey(true), c.key) << c.name;
        notes.push_back(note);
    }
    // The keys stand when the staff's pitches are computed again from the notation.
    part->GetGrid()->RelinkKeysAndClefs();
    // Every insertion was asserted, so notes and cases run in step and share the index.
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i]->GetKey(true), cases[i].key) << cases[i].name;
}

// Writes seeds of the score-load fuzz target to the folder in KANTOREL_WRITE_SEEDS (run on
// demand: --gtest_also_run_disabled_tests).
TEST_F(VerticalEventLinksTest, DISABLED_WriteScoreLoadSeeds)
{
    // Without the variable the test fails at once and writes nothing.
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    // cut drops that many bytes from the end to make a truncated file. It must not exceed the
    // file's size, because the subtraction is unsigned.
    auto write = [&](const char* name, const std::function<void(CQsnWriteStream&)>& records, size_t cut) {
        std::vector<BYTE> bytes = ScoreFile({300, 301}, records);
        bytes.resize(bytes.size() - cut);
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // A fatal assertion in a lambda leaves only the lambda, so the remaining seeds are still
        // tried. Opening a file does not create its folder, which must therefore exist.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("seed_vert_arpeggio_chain.qsn", WriteSoundArpeggios, 0);
    write("seed_vert_arpeggio_cut.qsn", WriteSoundArpeggios, 9);
    // The same damage as in DamagedArpeggioLinksFailTheLoad: first one arpeggio claimed twice,
    // then one that names the wrong event.
    write("seed_vert_arpeggio_two_owners.qsn", [](CQsnWriteStream& w) {
        WriteEvents(w, 700, 700);
        WriteArpeggio(w, {700, 300, 0, 0});
    }, 0);
    write("seed_vert_arpeggio_other_event.qsn", [](CQsnWriteStream& w) {
        WriteEvents(w, 700, 0);
        WriteArpeggio(w, {700, 301, 0, 0});
    }, 0);
}

} // namespace

}  // namespace vertical_event_links_test
