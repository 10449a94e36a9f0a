// The key speller: how a MIDI key is written under a key signature. The scale of the key
// signature is tried first (so F sharp in G major and E sharp in C sharp major keep their
// letters); a white key outside the scale keeps its own letter without accidental; any other key is
// the sharp of the letter below it under sharps and no key signature, the flat of the letter above
// it under flats. Driven by the tables of the signature orders; the MIDI conversion extends it.
#pragma once

struct tagSpelledKey {
    int octave = 0;       // diatonic octave of the letter (middle C = octave 5)
    int name = 0;         // letter 0..6, C to B
    int accidental = 0;   // accidental code of the spelling: 0 none, 32 flat, 48 double flat, 128 sharp, 192 double sharp
};

// Semitones above C of the seven letters.
int SemitoneOfLetter(int name);

// Spells a key (held in 0..127) under a key signature of a kind (32 flats, 128 sharps; any other
// kind counts as no signature) and an accidental count (held in 0..7). The octave is the letter's,
// so that letter, accidental and octave sound the key again (B sharp and C flat cross the octave
// boundary of key / 12).
tagSpelledKey SpellKey(int key, int keyKind, int count);
