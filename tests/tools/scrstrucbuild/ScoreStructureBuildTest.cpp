// New scores built from a score structure: small source scores described and arranged through the
// structure model, turned into the document list and built into empty scores on the progress
// worker. The source scores are only read.
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "tools/scrstrucdlg/ScrStrucSources.h"

#include "platform/ui/DocView.h"
#include "score/elements/VerticalEventChunk.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "undo/core/PasteContext.h"

#include "tests/score/spanning/BeamFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace part_records;

// A note in its own vertical event, in one voice of a staff.
struct Note {
    // Staff, bar and voice count from zero. The voice must stay within 0 to 3, because ScoreFile
    // uses it as an index into the four slots of the event record.
    int staff;
    int bar;
    int voice;
    // ScoreFile adds 0x400 per voice to this, so notes of different voices in one bar stand apart
    // by default. Two notes of the same voice, staff and bar need different positions given by the
    // test.
    int position = 0x1000;
};

// Builds the bytes of a score file. The ids follow from a note's index in the list: note 3 gets
// event 2003, stem 3003 and note record 4003. The three ranges stay apart as long as a test has at
// most 1000 notes.
std::vector<BYTE> ScoreFile(int staves, int bars, const std::vector<Note>& notes)
{
    CQsnWriteStream w;
    span_fixture::WritePartAndStaves(w, staves, bars, [](StaffSpec&) {}, {});
    span_fixture::WriteBars(
        w, staves, bars,
        [&](int k, int j) {
            // First pass: the bar announces the ids of its events. The second callback must write
            // a record for exactly these ids, so both use the same test on bar and staff and the
            // same id formula.
            std::vector<DWORD> events;
            for (size_t i = 0; i < notes.size(); ++i)
                if (notes[i].bar == j && notes[i].staff == k) events.push_back(2000 + static_cast<DWORD>(i));
            return events;
        },
        [&](CQsnWriteStream& out, int k, int j, DWORD measure) {
            for (size_t i = 0; i < notes.size(); ++i) {
                const Note& n = notes[i];
                if (n.bar != j || n.staff != k) continue;
                const DWORD event = 2000 + static_cast<DWORD>(i);
                const DWORD stem = 3000 + static_cast<DWORD>(i);
                // One slot per voice. The note's own slot gets the stem id and the others stay
                // zero, so NotesPerVoice later counts a single voice for this event.
                std::vector<DWORD> slots(4, 0);
                slots[static_cast<size_t>(n.voice)] = stem;
                // With the default position, voice 0 lands at 0x1000 and voice 3 at 0x1000 + 3 *
                // 0x400 = 0x1C00.
                WriteVertRecord(out, {event, measure, n.position + 0x400 * n.voice, slots});
                StemSpec spec{DurationSpec{event, n.voice, n.voice, 4}};
                spec.notes.push_back(4000 + static_cast<DWORD>(i));
                WriteStemRecord(out, stem, spec);
                WriteNoteRecord(out, 4000 + static_cast<DWORD>(i), NoteSpec{stem, beam_fixture::kC});
            }
        });
    return span_fixture::WithScoreHead(w);
}

// An open score: a document (the key the structure names it by) and its loaded score.
struct Source {
    // The names go to the staves in order from the first, and staves beyond the list keep the name
    // they were loaded with. There must not be more names than staves.
    Source(const char* title, int staves, int bars, const std::vector<Note>& notes,
           const std::vector<const char*>& names = {})
        : loaded(ScoreFile(staves, bars, notes))
    {
        document.SetTitle(title);
        for (size_t k = 0; k < names.size(); ++k) loaded.Staff(static_cast<int>(k))->SetName(names[k]);
    }
    CDocument document;
    beam_fixture::Document loaded;
};

// A new document with its empty score, as File New makes it in the structure mode.
struct NewDocument {
    // Score and model are linked in both directions before the build uses them. The id counter
    // starts at 50000, well above the ids from 2000 on that ScoreFile gives to events, stems and
    // notes.
    NewDocument()
    {
        score.SetDocument(&model);
        model.SetScore(&score, GetScoreModelFinder());
        *model.GetIdCounter() = 50000;
    }
    CDocument document;
    CScoreModelDocumentData model;
    CScore score;
};

// The events of a staff per bar, and per voice over the staff.
std::vector<int> EventsPerBar(const CStaff& staff)
{
    // One entry per bar, so an index in the result is a bar number. A missing bar still adds an
    // entry, with the count 0.
    std::vector<int> out;
    for (int j = 0; j < staff.GetMeasureCount(); ++j) {
        int n = 0;
        const CMeasure* m = staff.GetMeasure(j);
        for (int c = 0; m && c < m->GetChunkCount(); ++c) n += m->GetChunk(c)->GetTag() == TAG_VERT ? 1 : 0;
        out.push_back(n);
    }
    return out;
}
// Adds up the occupied voice entries of the vertical events over all bars. Chunks of another type
// fail the cast and are skipped, and an event with two voices counts once for each.
std::array<int, 4> NotesPerVoice(const CStaff& staff)
{
    std::array<int, 4> out{};
    for (int j = 0; j < staff.GetMeasureCount(); ++j) {
        const CMeasure* m = staff.GetMeasure(j);
        for (int c = 0; m && c < m->GetChunkCount(); ++c)
            if (auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(c)))
                for (int v = 0; v < 4; ++v) out[static_cast<size_t>(v)] += event->GetVoiceEntry(v) ? 1 : 0;
    }
    return out;
}
std::vector<bool> Visible(const CStaff& staff)
{
    std::vector<bool> out;
    // A missing bar counts as hidden, so the result keeps one entry per bar.
    for (int j = 0; j < staff.GetMeasureCount(); ++j) out.push_back(staff.GetMeasure(j) && staff.GetMeasure(j)->IsVisible());
    return out;
}

// The structure of the open sources, arranged by the edit, built into new documents.
class Build : public ::testing::Test {
protected:
    // Describes the sources in the given order, which is also the order of the documents in the
    // model. Tests edit the model after this call and before Apply, which turns the edited model
    // into the list.
    void Open(std::vector<Source*> sources)
    {
        m_sources = std::move(sources);
        std::vector<std::pair<CDocument*, const CScore*>> scores;
        for (Source* s : m_sources) scores.emplace_back(&s->document, &s->loaded.score);
        const COLORREF colours[4] = {0x10, 0x20, 0x30, 0x40};
        snapshot.Build(DescribeOpenScores(scores), colours, 0);
        snapshot.Publish(model);
    }
    // Builds every document of the list; answers how many were built.
    int Apply()
    {
        list.RemoveAll();
        ScrStrucToDocumentList(snapshot, model, list);
        std::map<CDocument*, CScore*> scores;
        for (Source* s : m_sources) scores[&s->document] = &s->loaded.score;
        // Finds the score that belongs to a document: first among the open sources, then among the
        // new documents made so far. An unknown document gives null, which the build has to take
        // as no score.
        CScoreStructure4 build(ScrStrucDocumentMap(snapshot), [&](CDocument* d) -> CScore* {
            if (auto it = scores.find(d); it != scores.end()) return it->second;
            for (auto& made : built)
                if (&made->document == d) return &made->score;
            return nullptr;
        });
        // The build object makes itself available as the current one for as long as it lives on
        // this stack.
        EXPECT_EQ(CScoreStructure4::GetCurrent(), &build);
        // The callback plays the part of File New for the build. The new document has to be in
        // built before build.Apply runs, because the lookup above finds its empty score there.
        return build.CreateDocuments(list, [&] {
            built.push_back(std::make_unique<NewDocument>());
            EXPECT_NE(build.Apply(&built.back()->document), 0);
        });
    }
    // Access through at() makes a test that asks for a document that was not built throw instead
    // of reading past the end.
    const CPart* Part(int document, int part = 0) const { return built.at(static_cast<size_t>(document))->score.GetPart(part); }
    const CStaff* Staff(int document, int part, int staff) const { return Part(document, part)->GetGrid()->GetStaff(staff); }

    // Plain pointers to sources that are locals of the test. They must stay alive and in place
    // until Apply is done, since their document addresses are the lookup keys.
    std::vector<Source*> m_sources;
    CScrStrucSnapshot snapshot;
    CScrStrucModel model;
    CMyList<CScrStrucDoc> list;
    // Held by pointer so that a growing vector does not move them: score and model point at each
    // other, and the document's address is compared in the lookup.
    std::vector<std::unique_ptr<NewDocument>> built;
};

TEST_F(Build, TheUnchangedModelCopiesPartsStavesVoicesAndNotesAndLeavesTheSourceAsItWas)
{
    // Staff 0 has an event in each of its three bars, with voices 0, 1 and 0. Staff 1 has events
    // in bars 0 and 2, with voices 2 and 3, so its bar 1 shows that empty bars are kept.
    Source a("Duo", 2, 3, {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {1, 0, 2}, {1, 2, 3}}, {"Flute", "Cello"});
    // Saved before the build and compared as bytes afterwards, which catches a change to the
    // source that the counts below would not show.
    const std::vector<BYTE> before = a.loaded.Save();
    Open({&a});
    ASSERT_EQ(Apply(), 1);
    EXPECT_EQ(a.loaded.Save(), before) << "the source changed";
    EXPECT_EQ(built[0]->document.GetTitle(), CString("Duo"));
    ASSERT_EQ(built[0]->score.GetPartCount(), 1);
    const CSystemManager* grid = Part(0)->GetGrid();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetSystemCount(), 3);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(EventsPerBar(*grid->GetStaff(k)), EventsPerBar(*a.loaded.Staff(k)));
        EXPECT_EQ(NotesPerVoice(*grid->GetStaff(k)), NotesPerVoice(*a.loaded.Staff(k)));
        EXPECT_EQ(grid->GetStaff(k)->GetName(), a.loaded.Staff(k)->GetName());
    }
    // The new score saves and loads again with the same content.
    beam_fixture::Document again(SaveScore(built[0]->score));
    ASSERT_TRUE(again.loaded);
    EXPECT_EQ(EventsPerBar(*again.Staff(1)), EventsPerBar(*a.loaded.Staff(1)));
}

TEST_F(Build, OnlyTheKeptVoicesBringTheirMaterial)
{
    Source a("Voices", 1, 2, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 3}, {0, 1, 1}});
    Open({&a});
    ASSERT_EQ(model.Count(3), 4);
    // Voices 0 and 2 go; 1 and 3 stay.
    for (int v : {2, 0}) model.Delete(3, model.FindById(3, model.Level(3)[static_cast<size_t>(v)].m_id));
    ASSERT_EQ(Apply(), 1);
    // The source holds 1, 2, 1 and 1 notes in voices 0 to 3. The kept voices stay in their own
    // slots and do not move up into the freed ones.
    EXPECT_EQ(NotesPerVoice(*Staff(0, 0, 0)), (std::array<int, 4>{0, 2, 0, 1}));
    EXPECT_EQ(NotesPerVoice(*a.loaded.Staff(0)), (std::array<int, 4>{1, 2, 1, 1})) << "the source lost material";
}

TEST_F(Build, JoinedScorePartsFollowEachOtherAndAPartOnlyInTheSecondIsHiddenBeforeIt)
{
    Source a("A", 2, 10, {{0, 0, 0}, {0, 9, 0}, {1, 4, 0}}, {"Violin", "Cello"});
    Source b("B", 2, 8, {{0, 0, 0}, {0, 7, 0}, {1, 3, 0}}, {"Violin", "Flute"});
    Open({&a, &b});
    ASSERT_EQ(model.Count(1), 2);
    const int target = model.JoinScoreParts(0, 1);
    ASSERT_GE(target, 0);
    model.Delete(0, 1);   // B's document keeps no score part
    ASSERT_EQ(Apply(), 1);
    const CSystemManager* grid = Part(0)->GetGrid();
    // Violin is in both scores and shares one staff, so four source staves become three: Violin,
    // Cello, Flute.
    ASSERT_EQ(grid->GetStaffCount(), 3);
    // The bars follow each other: 10 of A and then 8 of B.
    EXPECT_EQ(grid->GetSystemCount(), 18);
    const std::vector<bool> first(10, true), second(8, true), none10(10, false), none8(8, false);
    const auto join = [](std::vector<bool> x, const std::vector<bool>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    EXPECT_EQ(grid->GetStaff(0)->GetName(), CString("Violin"));
    EXPECT_EQ(Visible(*grid->GetStaff(0)), join(first, second));
    EXPECT_EQ(Visible(*grid->GetStaff(1)), join(first, none8)) << "Cello has no bars in B";
    EXPECT_EQ(Visible(*grid->GetStaff(2)), join(none10, second)) << "Flute has no bars in A";
    const std::vector<int> violin = EventsPerBar(*grid->GetStaff(0));
    // A's violin has events in bars 0 and 9. B's bars 0 and 7 move up by A's ten bars to 10 and
    // 17.
    EXPECT_EQ(violin, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1}));
    // B's flute event in bar 3 lands in bar 10 + 3 = 13.
    EXPECT_EQ(EventsPerBar(*grid->GetStaff(2))[13], 1);
}

TEST_F(Build, AnOssiaAboveTheSourceStaffGivesAnOssiaAboveWithItsContent)
{
    Source a("Ossia", 1, 2, {{0, 0, 0}, {0, 1, 0}});
    CStaff* main = a.loaded.Staff(0);
    a.loaded.t.Begin(0);
    CStaff* ossia = main->GetOrCreateOssiaAbove(a.loaded.t, 0, main);
    ASSERT_NE(ossia, nullptr);
    CScoreClipboard clip;
    // The index of the main staff is read after the ossia was made, because the new staff above
    // has moved it from 0 to 1.
    ASSERT_TRUE(clip.CopyPart(a.loaded.score.GetPart(0), false, main->GetIndex()));
    CPasteContext context;
    // Bar 0 is dropped from the clipboard and the paste starts at bar 1, so the ossia gets content
    // in bar 1 and none in bar 0.
    clip.KeepBars(1, 1);
    clip.Paste(ossia, a.loaded.t, context, 1);
    a.loaded.t.End();
    ASSERT_EQ(a.loaded.Grid()->GetStaffCount(), 2);
    const std::vector<int> ossiaEvents = EventsPerBar(*a.loaded.Grid()->GetStaff(0));
    ASSERT_EQ(ossiaEvents, (std::vector<int>{0, 1}));
    Open({&a});
    ASSERT_EQ(model.Count(2), 1) << "the ossia staff is no part of its own";
    ASSERT_EQ(Apply(), 1);
    const CSystemManager* grid = Part(0)->GetGrid();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetStaff(0)->GetKind(), CStaff::KIND_OSSIA_ABOVE);
    EXPECT_EQ(grid->GetStaff(1)->GetKind(), CStaff::KIND_MAIN);
    EXPECT_EQ(EventsPerBar(*grid->GetStaff(0)), ossiaEvents);
    EXPECT_EQ(EventsPerBar(*grid->GetStaff(1)), (std::vector<int>{1, 1}));
}

TEST_F(Build, InstrumentTemplatesMergeAndTheStaffTakesItsMappedTemplate)
{
    Source a("Templates", 1, 1, {{0, 0, 0}});
    CInstrumentTemplateList& from = a.loaded.score.GetInstrumentTemplates();
    const int own = from.Add();
    ASSERT_GE(own, 0);
    from.SetName(own, "Theremin");
    a.loaded.Staff(0)->SetInstrumentTemplate(own);
    Open({&a});
    ASSERT_EQ(Apply(), 1);
    const CInstrumentTemplateList& made = built[0]->score.GetInstrumentTemplates();
    // The staff's index refers to the new score's own template list and need not equal the source
    // index. It is therefore checked by name and by searching the new list for a template equal to
    // the source's.
    const int mapped = Staff(0, 0, 0)->GetInstrumentTemplate();
    ASSERT_GE(mapped, 0);
    ASSERT_LT(mapped, made.GetCount());
    EXPECT_EQ(made.GetName(mapped), CString("Theremin"));
    EXPECT_EQ(made.IndexOfEqual(from, own), mapped);
}

// A part that first appears in the second joined score takes its template from that score.
TEST_F(Build, APartOnlyInTheSecondScoreTakesItsTemplateFromThere)
{
    Source a("A", 2, 2, {{0, 0, 0}}, {"Violin", "Cello"});
    Source b("B", 2, 2, {{1, 0, 0}}, {"Violin", "Flute"});
    CInstrumentTemplateList& from = b.loaded.score.GetInstrumentTemplates();
    const int own = from.Add();
    ASSERT_GE(own, 0);
    from.SetName(own, "Theremin");
    b.loaded.Staff(1)->SetInstrumentTemplate(own);
    Open({&a, &b});
    model.JoinScoreParts(0, 1);
    model.Delete(0, 1);
    ASSERT_EQ(Apply(), 1);
    // Staff 2 of the joined part is the flute, after Violin and Cello. Its template index was set
    // in B's list, so looking it up in A's list would miss Theremin.
    const CStaff* flute = Staff(0, 0, 2);
    ASSERT_EQ(flute->GetName(), CString("Flute"));
    EXPECT_EQ(built[0]->score.GetInstrumentTemplates().GetName(flute->GetInstrumentTemplate()), CString("Theremin"));
}

TEST_F(Build, DocumentsWithoutMaterialAndMissingScores)
{
    Source a("Solo", 1, 4, {{0, 0, 0}});
    Open({&a});
    // A new document with a new score part and part: one bar, hidden.
    const int doc = model.Insert(0, 5);
    const int scorePart = model.Insert(1, 5);
    const int part = model.Insert(2, 5);
    ASSERT_GE(doc, 0);
    // Inserted items start without a parent, so the test links them by hand. The link holds the
    // parent's id, not its index.
    model.Level(1)[static_cast<size_t>(scorePart)].m_parent = model.Level(0)[static_cast<size_t>(doc)].m_id;
    model.Level(2)[static_cast<size_t>(part)].m_parent = model.Level(1)[static_cast<size_t>(scorePart)].m_id;
    model.Level(0)[static_cast<size_t>(doc)].m_names = {"Fresh"};
    ASSERT_EQ(Apply(), 2);
    const CStaff* fresh = Staff(1, 0, 0);
    EXPECT_EQ(Visible(*fresh), std::vector<bool>{false});
    EXPECT_EQ(built[1]->document.GetTitle(), CString("Fresh"));

    // Without a document or a score nothing is built.
    CScoreStructure4 build({}, [](CDocument*) -> CScore* { return nullptr; });
    // A null document is refused at once, while the empty document below is refused because the
    // lookup knows no score for it. Both answer 0.
    EXPECT_EQ(build.Apply(nullptr), 0);
    CDocument empty;
    EXPECT_EQ(build.Apply(&empty), 0);
}

TEST(ScoreStructureList, RecordsNameSourcesPerSegmentAndPlaceholders)
{
    Source a("A", 2, 2, {{0, 0, 0}, {0, 0, 2}}, {"Violin", "Cello"});
    Source b("B", 1, 2, {}, {"Violin"});
    CScrStrucSnapshot snapshot;
    const COLORREF colours[4] = {1, 2, 3, 4};
    snapshot.Build(DescribeOpenScores({{&a.document, &a.loaded.score}, {&b.document, &b.loaded.score}}), colours, 0);
    CScrStrucModel model;
    snapshot.Publish(model);
    model.JoinScoreParts(0, 1);
    CMyList<CScrStrucDoc> list;
    ScrStrucToDocumentList(snapshot, model, list);
    // Unlike in the build tests, B's document is not deleted after the join, so it stays in the
    // list with no score part.
    ASSERT_EQ(list.GetCount(), 2u);
    const CScrStrucDoc& doc = list.GetHead();
    EXPECT_EQ(doc.m_pSourceDocument, &a.document);
    ASSERT_EQ(doc.m_scoreParts.GetCount(), 1u);
    const CScrStrucScorePart& sp = doc.m_scoreParts.GetHead();
    const int docA = model.Level(0)[0].m_id, docB = model.Level(0)[1].m_id;
    // The lists run in parallel with one entry per joined segment: the first holds the source
    // document's id and the third the staff within that source, or -1 where the source has none.
    EXPECT_EQ(sp.m_list1, (std::vector<int>{docA, docB}));
    EXPECT_EQ(sp.m_list2, (std::vector<int>{0, 0}));
    ASSERT_EQ(sp.m_parts.GetCount(), 2u);
    const CScrStrucPart& violin = sp.m_parts.GetHead();
    const CScrStrucPart& cello = sp.m_parts.GetTail();
    EXPECT_EQ(violin.m_strName, CString("Violin / Violin"));
    EXPECT_EQ(violin.m_list3, (std::vector<int>{0, 0}));
    // Cello's second segment is B's score part without a staff for it.
    EXPECT_EQ(cello.m_list1, (std::vector<int>{docA, docB}));
    EXPECT_EQ(cello.m_list3, (std::vector<int>{1, -1}));
    ASSERT_EQ(violin.m_voices.GetCount(), 2u);
    EXPECT_EQ(violin.m_voices.GetHead().m_nValue1, 0);
    // Voices keep their number from the source, so the second of the two used voices has the value
    // 2 and not 1.
    EXPECT_EQ(violin.m_voices.GetTail().m_nValue1, 2);
    EXPECT_TRUE(list.GetTail().m_scoreParts.IsEmpty()) << "B's document lost its score part to the join";
    EXPECT_EQ(ScrStrucDocumentMap(snapshot).at(docB), &b.document);
}

}  // namespace
