// The whole score a transcription writes, pinned by its fingerprint: a change in what the steps
// produce (elements, ties, beams, bar widths, line and page breaks, stem and beam geometry) shows
// here even where no narrower test looks.
#include "ScoreFingerprint.h"
#include "Transcription.h"

#include "score/elements/KeySignatureChunk.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace transcription_result_test {

using namespace transcription_test;

namespace {

// Six tracks of 40 bars of 4/4 (division 120), from a fixed seed: running sixteenths and eighths
// with rests between runs, chords, overlapping notes that need a second voice, notes held across
// bar lines, and a bass track that changes clef; the conductor holds a key signature and a tempo
// change in bar 20.
Bytes Song()
{
    unsigned seed = 36;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    std::vector<Bytes> tracks = {ConductorTrack(4, 2, 2, {{0, 500000}, {19 * 480, 400000}})};
    for (int track = 0; track < 6; ++track) {
        std::vector<NoteSpec> notes;
        int key = track % 2 == 0 ? 72 : 48;
        for (int tick = 0; tick < 40 * 480;) {
            const int kind = next(10);
            const int length = kind < 5 ? 30 : kind < 8 ? 60 : kind < 9 ? 180 : 270;
            key += next(5) - 2;
            if (track == 5 && tick == 20 * 480) key = 40;
            if (kind != 3) notes.push_back({tick, length, key});
            if (kind == 7) notes.push_back({tick, length, key + 4});
            if (kind == 6 && track == 1) notes.push_back({tick + 15, length * 2, key - 7});
            tick += length;
        }
        tracks.push_back(NoteTrack(track, notes, {}, track * 8, "T" + std::to_string(track)));
    }
    return File(tracks);
}

TEST(TranscriptionResult, WholeScoreIsUnchanged)
{
    struct Case {
        int voiceLimit;
        int measuresPerSystem;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {3, 3, 0xa877c6af81cb8523ull},
        {1, 4, 0x3c92dfe511882a47ull},
        {0, 0, 0x45f7069a0eb3d460ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voices " << c.voiceLimit << ", bars a line " << c.measuresPerSystem);
        Transcription t;
        ASSERT_TRUE(t.Read(Song()));
        ASSERT_TRUE(t.Convert(c.voiceLimit, c.measuresPerSystem));
        t.score.Recalc(nullptr);
        ASSERT_GT(t.Part()->GetPageCount(), 1);
        EXPECT_EQ(score_fingerprint::Of(t.score), c.fingerprint) << std::hex << score_fingerprint::Of(t.score);
    }
}

// Each measure takes the last key signature before its end: its own track's when the track has
// one by then, else the conductor's. The searches of consecutive measures share what earlier ones
// found, so the changes here come in both tracks, early, late and between.
TEST(TranscriptionResult, KeySignaturesFollowEveryChange)
{
    Bytes conductor;
    Append(conductor, Ev(0, {0xFF, 0x58, 4, 4, 2, 24, 8}));
    Append(conductor, Ev(0, {0xFF, 0x59, 2, 2, 0}));
    Append(conductor, Ev(3 * 480, {0xFF, 0x59, 2, 0xFD, 0}));
    Append(conductor, Ev(4 * 480, {0xFF, 0x59, 2, 0, 0}));
    Append(conductor, EndOfTrack());
    std::vector<NoteSpec> quarters;
    for (int q = 0; q < 40; ++q) quarters.push_back({q * 120, 120, 72});
    const TextSpec ownKey{5 * 480, 0x59, std::string("\x01\x00", 2)};
    Transcription t;
    ASSERT_TRUE(t.Read(File({Track(conductor), NoteTrack(0, quarters, {ownKey}), NoteTrack(1, quarters)})));
    ASSERT_TRUE(t.Convert());
    const auto keyOf = [&t](int staff, int bar) {
        const CKeySignatureChunk* key = t.Cell(staff, bar) ? t.Cell(staff, bar)->GetKeySignature() : nullptr;
        return key ? std::to_string(key->GetCount()) + (key->GetKind() == 0x80 ? "#" : key->GetKind() == 0x20 ? "b" : "") : "-";
    };
    const std::vector<std::string> expected[] = {
        {"2#", "2#", "2#", "3b", "3b", "1#", "1#", "1#", "1#", "1#"},
        {"2#", "2#", "2#", "3b", "3b", "3b", "3b", "0", "0", "0"},
    };
    for (int staff = 0; staff < 2; ++staff) {
        std::vector<std::string> keys;
        for (int bar = 0; bar < 10; ++bar) keys.push_back(keyOf(staff, bar));
        EXPECT_EQ(keys, expected[staff]) << "staff " << staff;
    }
}

}  // namespace

}  // namespace transcription_result_test
