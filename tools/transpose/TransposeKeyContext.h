// The arithmetic of transposition: staff positions, accidentals, keys in fifths and clefs. A note is
// placed on a staff step and given the accidental that its key signature and the earlier accidentals
// of its measure require; one context holds the source side, one the target side.
#pragma once

#include "platform/core/Types.h"

#include <array>
#include <cstdint>

// Accidental codes of a note: 0 none, 8 natural, 32 flat, 48 double flat, 128 sharp, 192 double sharp.
int AlterationOfAccidental(int code);
int AccidentalOfAlteration(int alteration);

// A key in fifths above 7 wrapped back by twelve fifths (9 gives -3, 14 gives 2).
int WrapFifths(int k);

// Transposition modes and respelling strategies.
enum : int {
    TRANSPOSE_MODE_CLEF = 0,
    TRANSPOSE_MODE_KEY = 1,
    TRANSPOSE_MODE_PITCH = 2,
};
enum : int {
    TRANSPOSE_KEEP_LINE_SPACE = 0,
    TRANSPOSE_LINK_ACCIDENTALS_TO_KEY = 1,
};

class TransposeKeyContext {
public:
    static constexpr int kSteps = 70;  // ten octaves of seven letters

    int clefKind = 1;          // 1..9 (0 counts as 1)
    int semitoneInterval = 0;  // the shift, kept on the target side
    int stepInterval = 0;
    int oldKey = 0;  // fifths, negative for flats
    int newKey = 0;
    int mode = TRANSPOSE_MODE_CLEF;
    std::array<int8_t, kSteps> alterations {};
    int failure = 0;  // set when a note's step left the table

    // The shift from the source context to this (target) one; second is the note movement in the
    // key mode (0 keep the sounding pitch, 1 up, -1 down, 2 closest) and value the octaves in the clef
    // mode or the semitones in the pitch mode.
    void ComputeInterval(TransposeKeyContext& source, int second, int value);
    // Every step's alteration from the key signature of key k.
    void FillAlterations(int key);
    // A position byte with its accidental code in the next byte, from the source side to this one:
    // the target position with its code (0: no accidental needed). A step outside the table leaves the
    // note as it was and sets the failure flag.
    WORD TransposePosition(WORD positionAndCode, TransposeKeyContext& source, int strategy);
    // The pitch of a position under this clef with the alteration in force at its step.
    int PitchAt(int position) const;

    // The absolute step of a position under this clef (may lie outside the table).
    int StepOf(int position) const;
    // The pitch of an absolute step under this clef with alteration a.
    int PitchOfStep(int step, int alteration) const;
    static bool IsInTable(int step) { return step >= 0 && step < kSteps; }
};

// Clef offsets: the step offset and the semitone offset of clef kinds 1..9.
int ClefStepOffset(int clefKind);
int ClefSemitoneOffset(int clefKind);

// The root and bass note bytes of chord symbols (letter 1..7 = C..B in the low six bits, 0x40 sharp,
// 0x80 flat) moved by a number of semitones and spelt with sharps for keys of 0 or more, else flats.
class ChordSymbolTransposer {
public:
    ChordSymbolTransposer(int semitoneInterval, bool askForNewChord)
        : m_semitoneInterval(semitoneInterval), m_askForNewChord(askForNewChord) {}
    int GetSemitoneInterval() const { return m_semitoneInterval; }
    bool GetAskForNewChord() const { return m_askForNewChord; }
    // 0 stays 0 (no note).
    BYTE TransposeNote(BYTE note, int targetKey) const;

private:
    int m_semitoneInterval = 0;
    bool m_askForNewChord = false;
};
