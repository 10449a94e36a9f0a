/*
 * Works out where a staff position lands when clef, key or pitch changes, and which accidental it
 * then needs. ComputeInterval sets the shift in semitones and steps, FillAlterations loads a key's
 * sharps or flats, and TransposePosition applies both to one note at a time, with the source
 * context giving the pitch to start from. The alteration tables remember accidentals as notes
 * pass, so they must be refilled for a new measure and the notes taken in order.
 * ChordSymbolTransposer moves chord letters by semitones alone.
 */
#include "tools/transpose/TransposeKeyContext.h"

#include <cstdlib>

namespace {

// Step and semitone offsets of clef kinds 1..9 (G, F, three C clefs, G and F an octave up or down).
constexpr int kClefSteps[10] = {0, 0, -12, -4, -6, -8, 7, -7, -5, -19};
constexpr int kClefSemitones[10] = {0, 0, -20, -7, -10, -13, 12, -12, -8, -32};
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
// Tonics of keys 0..7 sharps: semitone class and letter step; flat keys negate both.
constexpr int kTonicSemitone[8] = {0, 7, 2, 9, 4, 11, 6, 1};
constexpr int kTonicLetter[8] = {0, 4, 1, 5, 2, 6, 3, 0};
// Letters in the order sharps and flats enter a key signature.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
// Semitones 0..12 to steps for the pitch mode.
constexpr int kPitchSteps[13] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};

constexpr int kLetterC = 0;
constexpr int kLetterE = 2;
constexpr int kLetterF = 3;
constexpr int kLetterB = 6;

// Rounds towards minus infinity, where C++ division cuts towards zero. Together with Mod it puts
// step -1 in octave -1 on letter 6 instead of giving a negative index.
int FloorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int Mod(int a, int b)
{
    const int r = a % b;
    return r < 0 ? r + b : r;
}

int ClefIndex(int kind)
{
    return kind >= 1 && kind <= 9 ? kind : 1;
}

int TonicSemitone(int key)
{
    return key >= 0 ? kTonicSemitone[key] : -kTonicSemitone[-key];
}

int TonicLetter(int key)
{
    return key >= 0 ? kTonicLetter[key] : -kTonicLetter[-key];
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

int AlterationOfAccidental(int code)
{
    switch (code) {
    case 32: return -1;
    case 48: return -2;
    case 128: return 1;
    case 192: return 2;
    default: return 0;
    }
}

int AccidentalOfAlteration(int alteration)
{
    switch (alteration) {
    case 1: return 128;
    case 2: return 192;
    case -1: return 32;
    case -2: return 48;
    default: return 8;
    }
}

int WrapFifths(int k)
{
    return k <= 7 ? k : Mod(k + 7, 12) - 7;
}

int ClefStepOffset(int clefKind)
{
    return kClefSteps[ClefIndex(clefKind)];
}

int ClefSemitoneOffset(int clefKind)
{
    return kClefSemitones[ClefIndex(clefKind)];
}

void TransposeKeyContext::ComputeInterval(TransposeKeyContext& source, int second, int value)
{
    while (newKey > 7) {
        newKey -= 12;
        source.newKey -= 12;
    }
    while (newKey < -7) {
        newKey += 12;
        source.newKey += 12;
    }
    const int m = second;
    if (mode == TRANSPOSE_MODE_KEY && m != 0 && newKey != oldKey) {
        // e counts letters and g semitones from the old tonic up to the new one. From C to G they
        // are 4 and 7; moving up keeps that, while down and closest take off an octave, leaving -3
        // and -5.
        int e = Mod(TonicLetter(newKey) - TonicLetter(oldKey), 7);
        int g = Mod(TonicSemitone(newKey) - TonicSemitone(oldKey), 12);
        if (e == 0 && g > 9) g -= 12;  // the same letter a semitone lower
        // From G flat to F sharp the letter drops while the pitch stays, so e is 6 and g 0. With g
        // raised to 12 the two agree, and taking off the octave yields -1 and 0.
        if (e > 5 && g <= 2) g += 12;
        // Down from a shift that already goes down (C to Cb) stays as it is.
        if ((m == -1 && g > 0) || (m == 2 && (e >= 4 || g > 6))) {
            g -= 12;
            e -= 7;
        }
        // Up to the same letter a semitone lower goes up almost an octave; a semitone higher
        // (C to C#) is already up.
        if (e == 0 && m == 1 && g <= 0) {
            g += 12;
            e = 7;
        }
        semitoneInterval = g;
        stepInterval = e;
        return;
    }
    switch (mode) {
    case TRANSPOSE_MODE_CLEF:
        // PitchOfStep adds the clef's semitone offset to steps that already include the clef, so
        // the interval swaps one offset for the other. From kind 1 to kind 2, position 128 has
        // pitch 64 and the target is 44; 12 steps on, position 140 gives 44 too.
        semitoneInterval = ClefSemitoneOffset(clefKind) - ClefSemitoneOffset(source.clefKind) + 12 * value;
        stepInterval = ClefStepOffset(source.clefKind) - ClefStepOffset(clefKind) + 7 * value;
        break;
    case TRANSPOSE_MODE_PITCH: {
        const int v = value < -12 ? -12 : (value > 12 ? 12 : value);
        semitoneInterval = v;
        stepInterval = Sign(v) * kPitchSteps[std::abs(v)];
        break;
    }
    default:  // the key mode keeping the sounding pitch, or with the key unchanged
        semitoneInterval = m == -1 ? -12 : (m == 1 ? 12 : 0);
        stepInterval = m == -1 ? -7 : (m == 1 ? 7 : 0);
        break;
    }
}

void TransposeKeyContext::FillAlterations(int key)
{
    int8_t letters[7] = {};
    for (int i = 0; i < key && i < 7; ++i) letters[kSharpOrder[i]] = 1;
    for (int i = 0; i < -key && i < 7; ++i) letters[kFlatOrder[i]] = -1;
    for (int step = 0; step < kSteps; ++step) alterations[static_cast<size_t>(step)] = letters[step % 7];
}

int TransposeKeyContext::StepOf(int position) const
{
    // With clef kind 1, position 128 is step 37: octave 5, letter 2 (E). The result can fall
    // outside the table, so check IsInTable before indexing with it.
    return ClefStepOffset(clefKind) + position - 91;
}

int TransposeKeyContext::PitchOfStep(int step, int alteration) const
{
    return ClefSemitoneOffset(clefKind) + 12 * FloorDiv(step, 7) + kMajorScale[Mod(step, 7)] + alteration;
}

int TransposeKeyContext::PitchAt(int position) const
{
    const int step = StepOf(position);
    return PitchOfStep(step, IsInTable(step) ? alterations[static_cast<size_t>(step)] : 0);
}

WORD TransposeKeyContext::TransposePosition(WORD positionAndCode, TransposeKeyContext& source, int strategy)
{
    const int p = positionAndCode & 0xFF;
    const int code = positionAndCode >> 8;
    const int sourceStep = source.StepOf(p);
    if (!IsInTable(sourceStep)) {
        failure = 1;
        return positionAndCode;
    }
    // From 4 up, a code overrides the table and holds for later notes on this step; lower codes
    // leave the alteration in force.
    if (code >= 4) source.alterations[static_cast<size_t>(sourceStep)] = static_cast<int8_t>(AlterationOfAccidental(code));
    const int target = source.PitchAt(p) + semitoneInterval;
    const auto result = [](int position, int accidental) {
        return static_cast<WORD>((position & 0xFF) | (accidental << 8));
    };
    const auto record = [this](int step, int alteration) { alterations[static_cast<size_t>(step)] = static_cast<int8_t>(alteration); };

    int q = p + stepInterval;
    int l = 0;
    bool found = false;
    // Tries the expected position first, then moves one at a time towards the target. A pitch the
    // table already gives needs no accidental; otherwise up to two semitones from the natural step
    // are written as one.
    for (int tries = 0; tries < 12; ++tries) {
        const int step = StepOf(q);
        if (!IsInTable(step) || q < 0 || q > 255) {
            failure = 1;
            return positionAndCode;
        }
        if (PitchAt(q) == target) return result(q, 0);
        l = target - PitchOfStep(step, 0);
        if (std::abs(l) <= 2) {
            found = true;
            break;
        }
        if (tries < 11) q += l > 2 ? 1 : -1;
    }
    const int step = StepOf(q);
    if (!found) return result(q, AccidentalOfAlteration(alterations[static_cast<size_t>(step)]));

    // Looks for a neighbour whose spelling suits the key. A semitone above F with newKey -1
    // becomes G with d -1, so G flat; a semitone above E becomes a plain F where the table leaves
    // F unaltered.
    if (strategy == TRANSPOSE_LINK_ACCIDENTALS_TO_KEY && l != 0) {
        const int key = newKey;
        const int letter = Mod(step, 7);
        const bool eOrB = letter == kLetterE || letter == kLetterB;
        const bool cOrF = letter == kLetterC || letter == kLetterF;
        int alternative = 0;
        if (l == 2 || (l == 1 && (key < 0 || eOrB))) alternative = 1;
        else if (l == -2 || (l == -1 && (key > 0 || cOrF))) alternative = -1;
        const int other = q + alternative;
        const int otherStep = StepOf(other);
        if (alternative != 0 && IsInTable(otherStep) && other >= 0 && other <= 255) {
            if (PitchAt(other) == target) return result(other, 0);
            const int d = target - PitchOfStep(otherStep, 0);
            if (d == 0 || (d == 1 && key >= 0) || (d == -1 && key <= 0) || (eOrB && l == 1) || (cOrF && l == -1)) {
                record(otherStep, d);
                return result(other, AccidentalOfAlteration(d));
            }
        }
    }
    // Recorded even when l is 0, where a natural cancels the alteration, so that the next note of
    // this pitch on this step needs no accidental.
    record(step, l);
    return result(q, AccidentalOfAlteration(l));
}

BYTE ChordSymbolTransposer::TransposeNote(BYTE note, int targetKey) const
{
    const int letter = note & 0x3F;
    if (note == 0 || letter < 1 || letter > 7) return note;
    const bool sharp = (note & 0x40) != 0;
    const bool flat = (note & 0x80) != 0;
    int semitone = kMajorScale[letter - 1];
    if (sharp && !flat) ++semitone;
    if (flat && !sharp) --semitone;
    // B flat (7 | 0x80) is semitone 10; two more make 12, wrapped to 0, which is C. Class 3 is
    // spelt D sharp from key 0 up and E flat in flat keys.
    semitone = Mod(semitone + m_semitoneInterval, 12);
    // Letters 1..7 with the sign byte for each semitone class, spelt with sharps or with flats.
    static constexpr BYTE kSharps[12] = {1, 1 | 0x40, 2, 2 | 0x40, 3, 4, 4 | 0x40, 5, 5 | 0x40, 6, 6 | 0x40, 7};
    static constexpr BYTE kFlats[12] = {1, 2 | 0x80, 2, 3 | 0x80, 3, 4, 5 | 0x80, 5, 6 | 0x80, 6, 7 | 0x80, 7};
    return targetKey >= 0 ? kSharps[semitone] : kFlats[semitone];
}
