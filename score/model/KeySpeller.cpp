/*
 * Turns a MIDI key and a key signature into a written letter, octave and accidental bits, and
 * answers how many denominator units a beam group spans. The spelling strings are parsed at
 * compile time into a constant table, and spelling reads a writable copy of it, so it works before
 * InitConversionTables runs. SpellKey limits the key and hands over to SpellMidiKey. Beat groups
 * come from one shared table, filled on first use, whose lookup falls back from numerator to
 * denominator to a global default.
 */
#include "score/model/KeySpeller.h"

#include <algorithm>

namespace {

constexpr int kKindFlats = 0x20;
constexpr int kKindSharps = 0x80;
// Accidental bits of the alteration codes 0 (double flat) to 4 (double sharp).
constexpr int kAlterationFlags[5] = {0x30, 0x20, 0, 0x80, 0xC0};

// The spelling table as written: one row per pitch class, one column per key signature from
// seven flats (0) through none (7) to seven sharps (14).
constexpr const char* kSpellingCells[12][15] = {
    {"Dbb", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "B#", "C", "B#", "B#"},  // 0
    {"Db", "Db", "Db", "Db", "Db", "Db", "C#", "Db", "C#", "C#", "C#", "C#", "C#", "C#", "C#"},  // 1
    {"Ebb", "D", "Ebb", "D", "D", "D", "D", "D", "D", "D", "D", "D", "D", "C##", "D"},  // 2
    {"Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "D#", "Eb", "D#", "D#", "D#", "D#", "D#"},  // 3
    {"Fb", "Fb", "Fb", "E", "Fb", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E"},  // 4
    {"F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "E#", "F", "E#", "E#", "E#"},  // 5
    {"Gb", "Gb", "Gb", "Gb", "Gb", "F#", "Gb", "F#", "F#", "F#", "F#", "F#", "F#", "F#", "F#"},  // 6
    {"G", "Abb", "G", "G", "G", "G", "G", "G", "G", "G", "G", "G", "F##", "G", "F##"},  // 7
    {"Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "G#", "Ab", "G#", "G#", "G#", "G#", "G#", "G#"},  // 8
    {"Bbb", "Bbb", "A", "Bbb", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "G##"},  // 9
    {"Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "A#", "Bb", "A#", "A#", "A#", "A#"},  // 10
    {"Cb", "Cb", "Cb", "Cb", "B", "Cb", "B", "B", "B", "B", "B", "B", "B", "B", "B"},  // 11

};

struct SpelledCell {
    int step = 0;
    int alteration = 2;  // 0 double flat .. 4 double sharp
};

// Takes the letter from the first character and counts the marks after it from the natural's 2:
// "C##" gives step 0 and alteration 4, "Bbb" gives step 6 and alteration 0. Any mark other than
// '#' lowers, so a cell may hold nothing else after its letter.
constexpr SpelledCell ParseCell(const char* text)
{
    constexpr char kLetters[] = "CDEFGAB";
    SpelledCell cell;
    for (int i = 0; i < 7; ++i)
        if (kLetters[i] == text[0]) cell.step = i;
    int alteration = 2;
    for (const char* p = text + 1; *p; ++p) alteration += *p == '#' ? 1 : -1;
    cell.alteration = alteration;
    return cell;
}

struct SpellingTable {
    SpelledCell cells[12][15];
};

constexpr SpellingTable BuildSpellingTable()
{
    SpellingTable table{};
    for (int pc = 0; pc < 12; ++pc)
        for (int column = 0; column < 15; ++column) table.cells[pc][column] = ParseCell(kSpellingCells[pc][column]);
    return table;
}

constexpr SpellingTable kSpellingTable = BuildSpellingTable();
// The table the spelling reads; InitConversionTables fills it again.
SpellingTable s_spelling = kSpellingTable;

// Overwrites the entries listed here but removes none, so a refill leaves values set elsewhere for
// other numerators in place.
void FillBeatGroupTable(CBeatGroupTable& table)
{
    table.SetGlobalDefault(2);
    table.SetDenominatorDefault(2, 1);
    table.SetDenominatorDefault(4, 2);
    table.SetValue(2, 4, 1);
    table.SetValue(3, 4, 1);
    table.SetValue(4, 4, 1);
    table.SetValue(6, 4, 3);
    table.SetDenominatorDefault(8, 3);
    table.SetValue(3, 8, 3);
    table.SetValue(4, 8, 2);
    table.SetValue(6, 8, 3);
    table.SetValue(8, 8, 2);
    table.SetValue(9, 8, 3);
    table.SetValue(12, 8, 3);
}

}  // namespace


void SpellMidiKey(int key, int keyKind, int count, int& octave, int& step, int& flags)
{
    count = std::clamp(count, 0, 7);
    // Three flats select column 4 and three sharps column 10; the clamp above keeps the column
    // within 0..14.
    const int column = keyKind == kKindFlats ? 7 - count : (keyKind == kKindSharps ? 7 + count : 7);
    // The remainder of a negative key is negative in C++, so 12 is added and reduced again: key -1
    // gives pitch class 11.
    const int pitchClass = ((key % 12) + 12) % 12;
    const SpelledCell cell = s_spelling.cells[pitchClass][column];
    // The difference is an exact multiple of 12, so the division also floors for negative keys: -1
    // gives octave -1.
    octave = (key - pitchClass) / 12;
    // The octave belongs to the written letter: key 60 under seven sharps is B sharp of octave 4,
    // and key 59 under seven flats is C flat of octave 5.
    if (pitchClass == 0 && cell.step == 6) --octave;   // B sharp
    if (pitchClass == 11 && cell.step == 0) ++octave;  // C flat
    step = cell.step;
    flags = kAlterationFlags[std::clamp(cell.alteration, 0, 4)];
}

tagSpelledKey SpellKey(int key, int keyKind, int count)
{
    tagSpelledKey spelled;
    SpellMidiKey(std::clamp(key, 0, 127), keyKind, count, spelled.octave, spelled.name, spelled.accidental);
    return spelled;
}

void CBeatGroupTable::SetDenominatorDefault(int denominator, int value) { m_records[denominator].defaultValue = value; }

void CBeatGroupTable::SetValue(int numerator, int denominator, int value)
{
    const auto found = m_records.find(denominator);
    Record& record = found != m_records.end() ? found->second : m_records[denominator];
    // Inserting into a std::map leaves its iterators valid, end() included, so this test still
    // tells whether the record was created just above.
    if (found == m_records.end()) record.defaultValue = value;
    record.values[numerator] = value;
}

// With the built-in values, 6/8 finds its own 3, 5/4 takes the denominator's default 2, and 5/16
// has no record and takes the global 2.
int CBeatGroupTable::Lookup(int numerator, int denominator) const
{
    const auto record = m_records.find(denominator);
    if (record == m_records.end()) return m_globalDefault;
    const auto value = record->second.values.find(numerator);
    return value != record->second.values.end() ? value->second : record->second.defaultValue;
}

CBeatGroupTable& GetBeatGroupTable()
{
    static CBeatGroupTable table = [] {
        CBeatGroupTable filled;
        FillBeatGroupTable(filled);
        return filled;
    }();
    return table;
}

int GetBeatGroupUnits(int numerator, int denominator) { return GetBeatGroupTable().Lookup(numerator, denominator); }

void InitConversionTables()
{
    s_spelling = kSpellingTable;
    FillBeatGroupTable(GetBeatGroupTable());
}
