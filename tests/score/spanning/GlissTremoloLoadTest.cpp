// Glissando and two-chord tremolo records in the file: their bodies, the links a load keeps (a
// glissando only notes that name it back, a stem in one tremolo at most), damaged records, and a
// byte-identical save after a load.
#include "GlissTremoloFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gliss_tremolo_load_test {

namespace {

using namespace gt_fixture;

// The offset of the first record with the tag; -1 when none.
long RecordAt(const std::vector<BYTE>& bytes, DWORD tag)
{
    for (size_t i = 0; i + 10 <= bytes.size(); ++i) {
        const DWORD word = (DWORD{bytes[i]} << 24) | (DWORD{bytes[i + 1]} << 16) | (DWORD{bytes[i + 2]} << 8) | DWORD{bytes[i + 3]};
        if (word == tag) return static_cast<long>(i);
    }
    return -1;
}

// The length field of the first record with the tag (header included); -1 when none.
int RecordLength(const std::vector<BYTE>& bytes, DWORD tag)
{
    const long at = RecordAt(bytes, tag);
    return at < 0 ? -1 : (bytes[static_cast<size_t>(at) + 4] << 8) | bytes[static_cast<size_t>(at) + 5];
}

// Bar 0: chord 0 (middle line), chord 2 (a three-note chord, stem down), chord 3; bar 1: chord 1.
// A glissando from chord 0 to chord 1 and a tremolo of 3 strokes from chord 2 to chord 3.
Layout Sound()
{
    Layout l;
    l.chords = {{0, 0, 0x1000, {0x88004}},
                {0, 1, 0x1000, {0x88006}},
                {0, 0, 0x3000, {0x88000, 0x88002, 0x88004}, -1792},
                {0, 0, 0x6000, {0x88002}, -1792}};
    l.glissandi = {{0, 0, 1, 0}};
    l.tremolos = {{2, 3, 3}};
    return l;
}

} // namespace

TEST(GlissTremoloLoad, SoundRecordsLinkBothSidesAndSaveByteIdentical)
{
    Document doc(Sound());
    ASSERT_TRUE(doc.loaded);
    CGlissChunkData* gliss = doc.Gliss(0);
    CLongTremoloChunkData* tremolo = doc.Tremolo(1);
    ASSERT_NE(gliss, nullptr);
    ASSERT_NE(tremolo, nullptr);
    CStemChunk* from = doc.Stem(0, 0);
    CStemChunk* to = doc.Stem(1, 0);
    EXPECT_EQ(gliss->GetStartNote(), from->GetNote(0));
    EXPECT_EQ(gliss->GetEndNote(), to->GetNote(0));
    EXPECT_EQ(from->GetNote(0)->GetGliss(false), gliss);
    EXPECT_EQ(to->GetNote(0)->GetGliss(true), gliss);
    EXPECT_EQ(gliss->GetSegmentCount(), 2);
    EXPECT_TRUE(gliss->IsValid());

    CStemChunk* first = doc.Stem(0, 1);
    CStemChunk* second = doc.Stem(0, 2);
    EXPECT_EQ(tremolo->GetFirstStem(), first);
    EXPECT_EQ(tremolo->GetSecondStem(), second);
    EXPECT_EQ(first->GetTremolo(), tremolo);
    EXPECT_TRUE(first->IsTremoloStart());
    EXPECT_EQ(second->GetTremoloPartner(), first);
    EXPECT_EQ(tremolo->GetStrokes(), 3);
    EXPECT_EQ(tremolo->GetProperty(CLongTremoloChunkData::kPropStrokes), 3);
    EXPECT_EQ(tremolo->GetSegmentCount(), 1);
    // The three-note first chord gives the alternation only its last note.
    EXPECT_EQ(tremolo->GetPartnerNotes(), (std::vector<CNoteChunk*>{first->GetNote(2), second->GetNote(0)}));
    // In a tremolo a chord counts half its length.
    EXPECT_TRUE(first->HasTremolo());

    const std::vector<BYTE> once = doc.Save();
    EXPECT_EQ(RecordLength(once, TAG_GLISS_DATA), 10 + 21);
    EXPECT_EQ(RecordLength(once, TAG_TREMOLO_DATA), 10 + 22);
    Document again(once);
    ASSERT_TRUE(again.loaded);
    EXPECT_EQ(again.Save(), once);
}

TEST(GlissTremoloLoad, LinksBothSidesDoNotNameAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(Layout&)> change;
        bool glissStart, glissEnd;   // which notes the glissando keeps
        bool tremoloFirst, tremoloSecond;
    };
    const Case cases[] = {
        {"sound", [](Layout&) {}, true, true, true, true},
        {"notes name no glissando", [](Layout& l) { l.computeNoteLinks = false; }, false, false, true, true},
        {"the start note names another glissando",
         [](Layout& l) { l.noteLinks.push_back({0, 0, false, 777}); }, false, true, true, true},
        {"the end note names it as outgoing only",
         [](Layout& l) {
             l.noteLinks.push_back({1, 0, true, 0});
             l.noteLinks.push_back({1, 0, false, GlissId(0)});
         },
         true, false, true, true},
        {"a glissando from a note to itself",
         [](Layout& l) {
             l.glissandi[0].toChord = 0;
             l.computeNoteLinks = false;
             l.noteLinks = {{0, 0, false, GlissId(0)}, {0, 0, true, GlissId(0)}};
         },
         true, false, true, true},
        {"a glissando naming no note", [](Layout& l) { l.glissandi[0].fromNote = 7; }, false, true, true, true},
        {"a tremolo naming one stem twice", [](Layout& l) { l.tremolos[0].second = 2; }, true, true, true, false},
        {"a second tremolo on the same stems keeps none",
         [](Layout& l) { l.tremolos.push_back({3, 2, 2}); }, true, true, true, true},
        {"a tremolo naming a note id",
         [](Layout& l) {
             l.extraIds = {900};
             l.extraRecords = [](CQsnWriteStream& w) { WriteTremoloRecord(w, 900, 10, NoteId(0, 0), StemId(1), 2); };
         },
         true, true, true, true},
    };
    for (const Case& c : cases) {
        Layout l = Sound();
        c.change(l);
        Document doc(l);
        ASSERT_TRUE(doc.loaded) << c.name;
        CGlissChunkData* gliss = doc.Gliss(0);
        CLongTremoloChunkData* tremolo = doc.Tremolo(1);
        ASSERT_NE(gliss, nullptr) << c.name;
        ASSERT_NE(tremolo, nullptr) << c.name;
        EXPECT_EQ(gliss->GetStartNote() != nullptr, c.glissStart) << c.name;
        EXPECT_EQ(gliss->GetEndNote() != nullptr, c.glissEnd) << c.name;
        EXPECT_EQ(tremolo->GetFirstStem() != nullptr, c.tremoloFirst) << c.name;
        EXPECT_EQ(tremolo->GetSecondStem() != nullptr, c.tremoloSecond) << c.name;
        // A record missing a member builds nothing and is not valid; every link is two-sided.
        if (!(c.glissStart && c.glissEnd)) {
            EXPECT_EQ(gliss->GetSegmentCount(), 0) << c.name;
        }
        if (!(c.tremoloFirst && c.tremoloSecond)) {
            EXPECT_EQ(tremolo->GetSegmentCount(), 0) << c.name;
        }
        for (int r = 0; r < doc.Staff()->GetSpanningCount(); ++r) {
            if (auto* t = dynamic_cast<CLongTremoloChunkData*>(doc.Record(r))) {
                for (const CStemChunk* stem : {t->GetFirstStem(), t->GetSecondStem()}) EXPECT_TRUE(!stem || stem->GetTremolo() == t) << c.name;
            }
            if (auto* g = dynamic_cast<CGlissChunkData*>(doc.Record(r))) {
                const CNoteChunk* start = g->GetStartNote();
                const CNoteChunk* end = g->GetEndNote();
                EXPECT_TRUE(!start || start->GetGliss(false) == g) << c.name;
                EXPECT_TRUE(!end || end->GetGliss(true) == g) << c.name;
            }
        }
        // What the load kept saves and loads again unchanged (ids are renumbered in file order on
        // the first load, so the second save is the one to keep).
        Document again(doc.Save());
        ASSERT_TRUE(again.loaded) << c.name;
        const std::vector<BYTE> twice = again.Save();
        Document third(twice);
        ASSERT_TRUE(third.loaded) << c.name;
        EXPECT_EQ(third.Save(), twice) << c.name;
    }
}

TEST(GlissTremoloLoad, MissingMembersWriteZeroAndCountAsUnmarked)
{
    Layout l = Sound();
    l.tremolos[0].second = 2;   // the second stem is refused
    Document doc(l);
    ASSERT_TRUE(doc.loaded);
    CLongTremoloChunkData* tremolo = doc.Tremolo(1);
    ASSERT_NE(tremolo, nullptr);
    ASSERT_EQ(tremolo->GetSecondStem(), nullptr);
    tremolo->GetFirstStem()->SetMarked(1);
    EXPECT_FALSE(tremolo->IsMarked());
    EXPECT_TRUE(tremolo->IsHidden());
    EXPECT_FALSE(tremolo->IsValid());
    CQsnWriteStream w;
    tremolo->WriteBody(w);
    const std::vector<BYTE> body = w.GetBytes();
    ASSERT_EQ(body.size(), CLongTremoloChunkData::kBodySize);
    const DWORD first = tremolo->GetFirstStem()->GetId();
    EXPECT_EQ(std::vector<BYTE>(body.begin() + 13, body.end()),
              (std::vector<BYTE>{BYTE(first >> 24), BYTE(first >> 16), BYTE(first >> 8), BYTE(first), 0, 0, 0, 0, 3}));
}

TEST(GlissTremoloLoad, FilesEndingInsideABodyAreRefused)
{
    struct Case {
        const char* name;
        DWORD tag;
        size_t bytes;   // of the body left
    };
    const Case cases[] = {
        {"glissando with the common body only", TAG_GLISS_DATA, CLongChunkData::kCommonBodySize},
        {"glissando cut inside its start note", TAG_GLISS_DATA, CLongChunkData::kCommonBodySize + 2},
        {"glissando without its end note", TAG_GLISS_DATA, CGlissChunkData::kBodySize - 4},
        {"tremolo cut inside its first stem", TAG_TREMOLO_DATA, CLongChunkData::kCommonBodySize + 1},
        {"tremolo without its stroke count", TAG_TREMOLO_DATA, CLongTremoloChunkData::kBodySize - 1},
    };
    const std::vector<BYTE> sound = PartFile(Sound());
    ASSERT_TRUE(Document(sound).loaded);
    for (const Case& c : cases) {
        const long at = RecordAt(sound, c.tag);
        ASSERT_GE(at, 0) << c.name;
        const std::vector<BYTE> cut(sound.begin(), sound.begin() + at + 10 + static_cast<long>(c.bytes));
        EXPECT_FALSE(Document(cut).loaded) << c.name;
    }
}

}  // namespace gliss_tremolo_load_test
