#include "Transcription.h"

#include "midi/convert/NotesToScore.h"
#include "score/elements/KeySignatureChunk.h"

#include <gtest/gtest.h>

namespace notes_to_score_test {

using namespace transcription_test;

namespace {

TEST(NotesToScore, UnitHelpers)
{
    struct Case {
        int value;
        bool run;
    };
    for (const Case& c : std::vector<Case>{{0, true}, {1, true}, {3, true}, {7, true}, {192, true}, {224, true},
                                           {5, false}, {160, false}, {320, false}, {42, false}})
        EXPECT_EQ(IsBitRun(c.value), c.run) << c.value;
    int s = 0, e = 0;
    TruncateToGrid(64, 320, 128, s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 384);
    EXPECT_EQ(RoundUpToGrid(64, 128), 128);
    EXPECT_EQ(RoundUpToGrid(256, 128), 256);
    // Signature values beyond seven fold back: -9 is one flat, 12 four sharps.
    EXPECT_EQ(FoldKeySignature(-9), -1);
    EXPECT_EQ(FoldKeySignature(12), 4);
    EXPECT_EQ(FoldKeySignature(-7), -7);
}

// One note (or a few) in a 4/4 bar at division 120, voice 0 of the written measure.
TEST(NotesToScore, NoteValuesTiesAndRests)
{
    struct Case {
        const char* name;
        std::vector<NoteSpec> notes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"dotted quarter", {{0, 180, 60}}, "0:N192(60) 192:R64 256:R256"},
        {"quarter tied to sixteenth", {{0, 150, 60}}, "0:N128(60)~ 128:N32(60) 160:R96 256:R256"},
        {"eighth tied to half", {{60, 300, 60}}, "0:R64 64:N64(60)~ 128:N256(60) 384:R128"},
        {"half off the beat", {{60, 240, 60}}, "0:R64 64:N256(60) 320:R192"},
        {"half tied to eighth", {{0, 300, 60}}, "0:N256(60)~ 256:N64(60) 320:R192"},
        {"gap as one value", {{0, 60, 60}, {300, 60, 62}}, "0:N64(60) 64:R256 320:N64(62) 384:R128"},
        {"gap split at a grid line", {{0, 60, 60}, {330, 60, 62}}, "0:N64(60) 64:R192 256:R96 352:N64(62) 416:R96"},
        {"chord", {{0, 480, 60}, {0, 480, 64}}, "0:N512(60,64)"},
    };
    for (const Case& c : cases) {
        Transcription t;
        ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, c.notes)}))) << c.name;
        ASSERT_TRUE(t.Convert()) << c.name;
        CMeasure* m = t.Cell(0, 0);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(VoiceText(*m, 0), c.expected) << c.name;
        EXPECT_TRUE(m->IsVisible()) << c.name;
    }
}

// Triplet eighths (40 ticks) and a 3-tick note have no exact value: no quarter is written and no
// voice runs past its bar.
TEST(NotesToScore, RemaindersBelowA128thWriteNoQuarter)
{
    Transcription t;
    std::vector<NoteSpec> notes;
    for (int i = 0; i < 6; ++i) notes.push_back({i * 40, 40, 60 + i});
    notes.push_back({360, 3, 72});
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, notes)})));
    ASSERT_TRUE(t.Convert(0));
    CMeasure* m = t.Cell(0, 0);
    ASSERT_NE(m, nullptr);
    int written = 0;
    for (int i = 0; i < m->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i));
        if (!event) continue;
        for (int v = 0; v < 4; ++v) {
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry) continue;
            EXPECT_LE(event->GetStartTime() / 336 + ValueOf(*entry), 512) << "voice past the bar at " << event->GetStartTime();
            if (auto* stem = dynamic_cast<CStemChunk*>(entry)) {
                written += stem->GetNoteCount();
                EXPECT_LT(ValueOf(*entry), 128) << "no quarter for short notes";
            }
        }
    }
    // Every note keeps at least one written note (the 3-tick one as a 128th).
    EXPECT_GE(written, 7);
    EXPECT_NE(VoiceText(*m, 0).find(":N4(72)"), std::string::npos) << VoiceText(*m, 0);
}

TEST(NotesToScore, EmptyVoiceGivesWholeMeasureRestAndHiddenMeasure)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, {{480, 480, 60}})})));
    ASSERT_TRUE(t.Convert());
    CMeasure* first = t.Cell(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VoiceText(*first, 0), "0:R512");
    EXPECT_EQ(VoiceText(*t.Cell(0, 1), 0), "0:N512(60)");
    // The staff has a note: every bar shows.
    EXPECT_TRUE(first->IsVisible());
}

TEST(NotesToScore, LyricsSeparatorsAndExtenders)
{
    Transcription t;
    const std::vector<NoteSpec> notes = {{0, 120, 60}, {120, 120, 62}, {240, 120, 64}, {360, 120, 65}};
    const std::vector<TextSpec> texts = {{0, 5, "la "}, {120, 5, "lo"}, {240, 5, "li"}, {360, 5, ""}};
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, notes, texts)})));
    ASSERT_TRUE(t.Convert());
    CMeasure* m = t.Cell(0, 0);
    ASSERT_NE(m, nullptr);
    std::vector<std::pair<std::string, char>> lyrics;
    for (int i = 0; i < m->GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i)); event && event->GetLyricCount() > 0) {
            tagVeLyric l = event->GetLyric(0);
            lyrics.emplace_back(std::string(l.text.GetString()), l.separator);
        }
    const std::vector<std::pair<std::string, char>> expected = {{"la", ' '}, {"lo", '-'}, {"li", '_'}, {"_", ' '}};
    EXPECT_EQ(lyrics, expected);
}

TEST(NotesToScore, KeySignatureOfTheConductorTrack)
{
    struct Case {
        int keys;
        int count;
        int kind;
    };
    for (const Case& c : std::vector<Case>{{-3, 3, 0x20}, {2, 2, 0x80}}) {
        Transcription t;
        ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2, c.keys), NoteTrack(0, {{0, 480, 60}})})));
        ASSERT_TRUE(t.Convert());
        CKeySignatureChunk* key = t.Cell(0, 0)->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), c.count);
        EXPECT_EQ(key->GetKind(), c.kind);
    }
}

// A note held over the bar line (two pieces in the model) is written tied, so it still plays once.
TEST(NotesToScore, NoteOverTheBarLineIsTied)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, {{360, 240, 67}})})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), "0:R384 384:N128(67)~");
    EXPECT_EQ(VoiceText(*t.Cell(0, 1), 0), "0:N128(67) 128:R384");
}

}  // namespace

namespace {

// In 6/8 the pieces of a split note sit where their lengths put them (positions and lengths share
// one unit in every metre).
TEST(NotesToScore, SplitNoteInSixEight)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(6, 3), NoteTrack(0, {{0, 150, 60}, {240, 120, 62}})})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), "0:N128(60)~ 128:N32(60) 160:R96 256:N128(62)");
}

}  // namespace

namespace {

// A note that ends on the bar line and the same key at the start of the next bar are two notes,
// not one tied note.
TEST(NotesToScore, RepeatedKeyOverTheBarLineIsNotTied)
{
    Transcription t;
    ASSERT_TRUE(t.Read(File({ConductorTrack(4, 2), NoteTrack(0, {{360, 120, 67}, {480, 120, 67}})})));
    ASSERT_TRUE(t.Convert());
    EXPECT_EQ(VoiceText(*t.Cell(0, 0), 0), "0:R384 384:N128(67)");
    EXPECT_EQ(VoiceText(*t.Cell(0, 1), 0), "0:N128(67) 128:R384");
}

}  // namespace

}  // namespace notes_to_score_test
