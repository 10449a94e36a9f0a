/*
 * Checks the arithmetic of transposing notes: how far a change of key, clef or pitch moves them,
 * and which position and accidental result. A pair of contexts stands for one measure before and
 * after; Make computes the interval and then fills both alteration tables, and Move sends one
 * packed note through the pair. The pair remembers accidentals from earlier notes, so the order of
 * Move calls matters and a new measure needs both tables filled again.
 */
#include "tools/transpose/TransposeKeyContext.h"

#include <gtest/gtest.h>

namespace {

// Treble clef positions: 126 middle C, 128 the bottom line (E4), 132 the middle line (B4).
constexpr int C4 = 126, D4 = 127, E4 = 128, F4 = 129, G4 = 130, B4 = 132, C5 = 133;
// NONE means that no sign is written, so an accidental earlier in the measure still holds, while
// NATURAL cancels it.
constexpr int NONE = 0, NATURAL = 8, FLAT = 32, DFLAT = 48, SHARP = 128, DSHARP = 192;

struct Sides {
    TransposeKeyContext source;
    TransposeKeyContext target;
};

// Contexts for one measure: clefs, the old key and the new one, the mode and the action's values.
Sides Make(int mode, int oldKey, int newKey, int second, int value, int sourceClef = 1, int targetClef = 1)
{
    Sides s;
    s.source.clefKind = sourceClef;
    s.target.clefKind = targetClef;
    s.source.mode = s.target.mode = mode;
    s.source.oldKey = s.source.newKey = oldKey;
    s.target.oldKey = oldKey;
    s.target.newKey = newKey;
    s.target.ComputeInterval(s.source, second, value);
    // newKey is read back after ComputeInterval, which may respell a key: a change from 6 to 9
    // ends as -6 and -3. Filling the tables from the arguments would miss that.
    s.source.FillAlterations(s.source.newKey);
    s.target.FillAlterations(s.target.newKey);
    return s;
}

std::pair<int, int> Move(Sides& s, int position, int code, int strategy)
{
    // The position goes in the low byte and the accidental code in the high one: F4 with SHARP is
    // 129 | 128 << 8 = 0x8081. The result is unpacked the same way.
    const WORD out = s.target.TransposePosition(static_cast<WORD>(position | (code << 8)), s.source, strategy);
    return {out & 0xFF, out >> 8};
}

TEST(TransposeKeyContextTest, ComputeIntervalTable)
{
    struct Case {
        const char* what;
        // second is the direction in the key mode: 1 up, -1 down, 2 closest, 0 no movement. value
        // counts semitones in the pitch mode and octaves in the clef mode.
        int mode, oldKey, newKey, second, value, sourceClef, targetClef;
        int semitones, steps;
    };
    // C to G up is 7 semitones and 4 steps, and down is an octave less: 7 - 12 = -5 and 4 - 7 =
    // -3. In the clef mode the numbers can point opposite ways: the place of middle C on the
    // treble staff reads as E2 in the bass clef, 20 semitones lower, so a note rises 12 positions
    // to keep its sound.
    const Case cases[] = {
        {"C to G up", TRANSPOSE_MODE_KEY, 0, 1, 1, 0, 1, 1, 7, 4},
        {"C to G down", TRANSPOSE_MODE_KEY, 0, 1, -1, 0, 1, 1, -5, -3},
        {"C to F closest", TRANSPOSE_MODE_KEY, 0, -1, 2, 0, 1, 1, 5, 3},
        {"C to G closest", TRANSPOSE_MODE_KEY, 0, 1, 2, 0, 1, 1, -5, -3},
        {"Cb to F# closest", TRANSPOSE_MODE_KEY, -7, 6, 2, 0, 1, 1, -5, -4},
        {"C to Eb up", TRANSPOSE_MODE_KEY, 0, -3, 1, 0, 1, 1, 3, 2},
        {"C to C# up: same letter", TRANSPOSE_MODE_KEY, 0, 7, 1, 0, 1, 1, 1, 0},
        {"unchanged key up", TRANSPOSE_MODE_KEY, 2, 2, 1, 0, 1, 1, 12, 7},
        {"unchanged key down", TRANSPOSE_MODE_KEY, 2, 2, -1, 0, 1, 1, -12, -7},
        {"unchanged key closest", TRANSPOSE_MODE_KEY, 2, 2, 2, 0, 1, 1, 0, 0},
        {"movement off", TRANSPOSE_MODE_KEY, 0, 3, 0, 0, 1, 1, 0, 0},
        {"C to Cb up: almost an octave", TRANSPOSE_MODE_KEY, 0, -7, 1, 0, 1, 1, 11, 7},
        {"C to Cb down", TRANSPOSE_MODE_KEY, 0, -7, -1, 0, 1, 1, -1, 0},
        {"C to C# down: almost an octave", TRANSPOSE_MODE_KEY, 0, 7, -1, 0, 1, 1, -11, -7},
        {"C to Cb closest", TRANSPOSE_MODE_KEY, 0, -7, 2, 0, 1, 1, -1, 0},
        {"F# to 9 (Eb) up", TRANSPOSE_MODE_KEY, 6, 9, 1, 0, 1, 1, 9, 6},
        {"treble to bass", TRANSPOSE_MODE_CLEF, 0, 0, 0, 0, 1, 2, -20, 12},
        {"treble to bass an octave up", TRANSPOSE_MODE_CLEF, 0, 0, 0, 1, 1, 2, -8, 19},
        {"alto to treble two octaves down", TRANSPOSE_MODE_CLEF, 0, 0, 0, -2, 4, 1, -14, -20},
        {"pitch 0", TRANSPOSE_MODE_PITCH, 0, 0, 0, 0, 1, 1, 0, 0},
        {"pitch 1", TRANSPOSE_MODE_PITCH, 0, 0, 0, 1, 1, 1, 1, 0},
        {"pitch 2", TRANSPOSE_MODE_PITCH, 0, 0, 0, 2, 1, 1, 2, 1},
        {"pitch 7", TRANSPOSE_MODE_PITCH, 0, 0, 0, 7, 1, 1, 7, 4},
        {"pitch 8", TRANSPOSE_MODE_PITCH, 0, 0, 0, 8, 1, 1, 8, 5},
        {"pitch 11", TRANSPOSE_MODE_PITCH, 0, 0, 0, 11, 1, 1, 11, 6},
        {"pitch 12", TRANSPOSE_MODE_PITCH, 0, 0, 0, 12, 1, 1, 12, 7},
        {"pitch -5", TRANSPOSE_MODE_PITCH, 0, 0, 0, -5, 1, 1, -5, -3},
        {"pitch -12", TRANSPOSE_MODE_PITCH, 0, 0, 0, -12, 1, 1, -12, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sides s = Make(c.mode, c.oldKey, c.newKey, c.second, c.value, c.sourceClef, c.targetClef);
        EXPECT_EQ(s.target.semitoneInterval, c.semitones);
        EXPECT_EQ(s.target.stepInterval, c.steps);
    }
    // The new key 9 wraps by 12 fifths to -3, and the source's 6 sharps are held as -6, the same
    // pitch spelled with flats.
    Sides wrapped = Make(TRANSPOSE_MODE_KEY, 6, 9, 1, 0);
    EXPECT_EQ(wrapped.target.newKey, -3);
    EXPECT_EQ(wrapped.source.newKey, -6);
}

TEST(TransposeKeyContextTest, TransposePositionTable)
{
    struct Case {
        const char* what;
        int mode, oldKey, newKey, second, value, strategy;
        int position, code;
        int wantPosition, wantCode;
    };
    // E plus a semitone becomes F with strategy 1, which may change the letter, and E# with
    // strategy 0. A sign is written when the new key does not supply the pitch: in F, C5 (72) less
    // 1 is 71, which needs a natural on B4 because the key flattens B.
    const Case cases[] = {
        {"+1 in C: C to C#", TRANSPOSE_MODE_PITCH, 0, 0, 0, 1, 1, C4, NONE, C4, SHARP},
        {"+1 in C linked: E to F", TRANSPOSE_MODE_PITCH, 0, 0, 0, 1, 1, E4, NONE, F4, NONE},
        {"+1 in C line-space: E to E#", TRANSPOSE_MODE_PITCH, 0, 0, 0, 1, 0, E4, NONE, E4, SHARP},
        {"-1 in F: C to B natural", TRANSPOSE_MODE_PITCH, -1, -1, 0, -1, 1, C5, NONE, B4, NATURAL},
        {"-1 in F: F to E", TRANSPOSE_MODE_PITCH, -1, -1, 0, -1, 1, F4, NONE, E4, NONE},
        {"C## linked becomes D", TRANSPOSE_MODE_PITCH, 0, 0, 0, 0, 1, C4, DSHARP, D4, NONE},
        {"Dbb linked becomes C", TRANSPOSE_MODE_PITCH, 0, 0, 0, 0, 1, D4, DFLAT, C4, NONE},
        {"C## kept line-space", TRANSPOSE_MODE_PITCH, 0, 0, 0, 0, 0, C4, DSHARP, C4, DSHARP},
        {"C to G up: F to C", TRANSPOSE_MODE_KEY, 0, 1, 1, 0, 1, F4, NONE, C5, NONE},
        {"C to G up: F# to C#", TRANSPOSE_MODE_KEY, 0, 1, 1, 0, 1, F4, SHARP, C5, SHARP},
        {"C to G up: C to G", TRANSPOSE_MODE_KEY, 0, 1, 1, 0, 1, C4, NONE, G4, NONE},
        {"movement off: F in C under G major", TRANSPOSE_MODE_KEY, 0, 1, 0, 0, 1, F4, NONE, F4, NATURAL},
        {"clef mode keeps the accidental", TRANSPOSE_MODE_CLEF, 0, 0, 0, 0, 1, F4, SHARP, F4 + 12, SHARP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sides s = c.mode == TRANSPOSE_MODE_CLEF ? Make(c.mode, c.oldKey, c.newKey, c.second, c.value, 1, 2)
                                                : Make(c.mode, c.oldKey, c.newKey, c.second, c.value);
        EXPECT_EQ(Move(s, c.position, c.code, c.strategy), std::make_pair(c.wantPosition, c.wantCode));
        EXPECT_EQ(s.target.failure, 0);
    }
}

TEST(TransposeKeyContextTest, AccidentalsCarryWithinAMeasureAndRestartWithTheKey)
{
    Sides s = Make(TRANSPOSE_MODE_KEY, 0, 1, 1, 0);
    // F# becomes C#, which G major does not contain, so the sign is written and then remembered by
    // both contexts.
    EXPECT_EQ(Move(s, F4, SHARP, 1), std::make_pair(C5, SHARP));
    // The same step again without an accidental follows the first on both sides.
    EXPECT_EQ(Move(s, F4, NONE, 1), std::make_pair(C5, NONE));
    // A natural cancels it on both sides.
    EXPECT_EQ(Move(s, F4, NATURAL, 1), std::make_pair(C5, NATURAL));
    // The next measure starts again from the key signatures.
    s.source.FillAlterations(0);
    s.target.FillAlterations(1);
    EXPECT_EQ(Move(s, F4, NONE, 1), std::make_pair(C5, NONE));
    EXPECT_EQ(s.target.PitchAt(C5), 72);
}

TEST(TransposeKeyContextTest, StepsOutsideTheTableLeaveTheNoteAndFail)
{
    // Under the F clef two octaves down the lowest positions fall below step 0; a high G clef note
    // passes step 69.
    struct Case {
        int clef, position, semitones;
    };
    // The treble clef has middle C, position 126, at step 35, so position 161 is step 70, one past
    // the end. The note comes back with its position and accidental untouched, and failure becomes
    // 1.
    const Case cases[] = {{9, 100, 2}, {9, 109, 0}, {1, 161, 0}, {6, 160, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clef " << c.clef << " position " << c.position);
        Sides s = Make(TRANSPOSE_MODE_PITCH, 0, 0, 0, c.semitones, c.clef, c.clef);
        EXPECT_EQ(Move(s, c.position, SHARP, 1), std::make_pair(c.position, SHARP));
        EXPECT_EQ(s.target.failure, 1);
    }
    // Step -1 is the B below the table's first C: floor division, not truncation.
    TransposeKeyContext treble;
    EXPECT_EQ(treble.PitchOfStep(-1, 0), -1);
    // -8 floors to octave -2 and letter 6, so the pitch is -2 * 12 + 11 = -13.
    EXPECT_EQ(treble.PitchOfStep(-8, 0), -13);
    EXPECT_EQ(treble.PitchOfStep(35, 0), 60);
}

TEST(TransposeKeyContextTest, WrapFifthsAndAccidentalCodes)
{
    // Of these keys only those above 7 wrap, by 12 fifths: 8 becomes -4 and 14 becomes 2, while -8
    // stays as it is.
    const std::pair<int, int> wraps[] = {{0, 0}, {7, 7}, {8, -4}, {9, -3}, {14, 2}, {-8, -8}};
    for (auto [k, want] : wraps) EXPECT_EQ(WrapFifths(k), want) << k;
    const std::pair<int, int> codes[] = {{0, 0}, {8, 0}, {32, -1}, {48, -2}, {128, 1}, {192, 2}, {5, 0}};
    for (auto [code, alteration] : codes) EXPECT_EQ(AlterationOfAccidental(code), alteration) << code;
    // The round trip holds in this direction only, since codes 0 and 8 both mean alteration 0 and
    // the way back picks 8.
    for (int a = -2; a <= 2; ++a) EXPECT_EQ(AlterationOfAccidental(AccidentalOfAlteration(a)), a);
    EXPECT_EQ(AccidentalOfAlteration(0), NATURAL);
}

TEST(TransposeKeyContextTest, ChordSymbolRootsAndBasses)
{
    // The low bits number the letters from C = 1 to B = 7, and a high bit adds a sharp or a flat.
    constexpr BYTE C = 1, F = 4, G = 5, B = 7, kSharp = 0x40, kFlat = 0x80;
    struct Case {
        int semitones, key;
        BYTE note, want;
    };
    // The key picks the spelling: C up 6 semitones is F# in key 0 but Gb in key -6.
    const Case cases[] = {
        {3, -3, G, B | kFlat},   // C to Eb: G becomes Bb
        {2, 2, F, G},            // C to D: F becomes G
        {2, 2, B | kFlat, C},    // Bb becomes C
        {1, 7, B, C},            // B up a semitone wraps to C
        {-1, 0, C, B},
        {1, 0, F | kSharp, G},
        {6, 0, C, F | kSharp},
        {6, -6, C, G | kFlat},
        {0, 0, 0, 0},            // no bass stays none
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChordSymbolTransposer(c.semitones, false).TransposeNote(c.note, c.key), c.want)
            << c.semitones << " " << int(c.note);
}

}  // namespace
