#include "score/model/KeySpeller.h"

#include <algorithm>

namespace {

constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// The letters that a signature alters, in the order they are added.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};   // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};    // B E A D G C F
constexpr int kKindFlats = 32;
constexpr int kKindSharps = 128;

int CodeOfAlteration(int alteration)
{
    switch (alteration) {
    case -2: return 48;
    case -1: return 32;
    case 1: return 128;
    case 2: return 192;
    default: return 0;
    }
}

int Mod12(int v) { return ((v % 12) + 12) % 12; }

} // namespace

int SemitoneOfLetter(int name) { return kLetterSemitones[((name % 7) + 7) % 7]; }

tagSpelledKey SpellKey(int key, int keyKind, int count)
{
    key = std::clamp(key, 0, 127);
    count = std::clamp(count, 0, 7);
    const bool sharps = keyKind == kKindSharps;
    const bool flats = keyKind == kKindFlats;
    int scale[7] = {};
    if (sharps || flats) {
        for (int i = 0; i < count; ++i) scale[(sharps ? kSharpOrder : kFlatOrder)[i]] = sharps ? 1 : -1;
    }
    const int pitchClass = key % 12;
    int name = -1;
    int alteration = 0;
    for (int letter = 0; letter < 7 && name < 0; ++letter) {
        if (Mod12(kLetterSemitones[letter] + scale[letter]) == pitchClass) {
            name = letter;
            alteration = scale[letter];
        }
    }
    for (int letter = 0; letter < 7 && name < 0; ++letter) {
        if (kLetterSemitones[letter] == pitchClass) name = letter;
    }
    if (name < 0) {
        // A black key outside the scale.
        alteration = flats ? -1 : 1;
        for (int letter = 0; letter < 7 && name < 0; ++letter)
            if (Mod12(kLetterSemitones[letter] + alteration) == pitchClass) name = letter;
    }
    tagSpelledKey spelled;
    spelled.name = name;
    spelled.accidental = CodeOfAlteration(alteration);
    // key - alteration is the letter's own pitch, a multiple of 12 above the letter's semitone.
    spelled.octave = (key - alteration - kLetterSemitones[name]) / 12;
    return spelled;
}
