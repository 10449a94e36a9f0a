// How MIDI numbers are written: the pitch spelling table (the staff step and alteration of every
// pitch class under each of the fifteen major key signatures) and the beat-group table (how many
// denominator units form one beaming group of a time signature). Both are constant process-wide
// tables, filled again by InitConversionTables whenever a document or a conversion starts.
#pragma once

#include <map>

struct tagSpelledKey {
    int octave = 0;       // octave of the written letter, counted from C (middle C = octave 5)
    int name = 0;         // letter 0..6, C to B
    int accidental = 0;   // accidental code of the spelling: 0 none, 32 flat, 48 double flat, 128 sharp, 192 double sharp
};

// Spells a MIDI key under a key signature of a kind (0x20 flats, 0x80 sharps; any other kind
// counts as none) and an accidental count (negative taken as 0, above 7 as 7) by the spelling
// table. The octave is key / 12 by floor division, one less for B sharp and one more for C flat.
// Flags are the accidental bits: 0x30 double flat, 0x20 flat, 0 natural, 0x80 sharp, 0xC0
// double sharp.
void SpellMidiKey(int key, int keyKind, int count, int& octave, int& step, int& flags);

// The note element's spelling: SpellMidiKey with the key held in 0..127.
tagSpelledKey SpellKey(int key, int keyKind, int count);

// Units of the denominator per beaming group, by denominator and numerator.
class CBeatGroupTable {
public:
    void SetGlobalDefault(int value) { m_globalDefault = value; }
    // Creates the denominator's record with that default, or replaces the default.
    void SetDenominatorDefault(int denominator, int value);
    // Sets the numerator's value; a denominator met first here gets a record with that default.
    void SetValue(int numerator, int denominator, int value);
    // The global default without a record for the denominator; else the numerator's value, else
    // the record's default.
    int Lookup(int numerator, int denominator) const;

private:
    struct Record {
        int defaultValue = 0;
        std::map<int, int> values;
    };
    int m_globalDefault = 2;
    std::map<int, Record> m_records;
};

// The process-wide beat-group table (filled on first use).
CBeatGroupTable& GetBeatGroupTable();
int GetBeatGroupUnits(int numerator, int denominator);

// Fills the spelling and the beat-group tables; refilling writes the same values again.
void InitConversionTables();
