#include "score/model/KeySpeller.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The spelling table as the notation rules give it: rows are pitch classes, columns the key
// signatures from seven flats through none to seven sharps.
const char* const kCells[12][15] = {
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

constexpr int kFlats = 0x20;
constexpr int kSharps = 0x80;

int FlagsOf(const std::string& cell)
{
    int alteration = 0;
    for (size_t i = 1; i < cell.size(); ++i) alteration += cell[i] == '#' ? 1 : -1;
    switch (alteration) {
    case -2: return 0x30;
    case -1: return 0x20;
    case 1: return 0x80;
    case 2: return 0xC0;
    default: return 0;
    }
}

}  // namespace

TEST(ConversionTablesTest, EverySpellingCellMatchesTheTable)
{
    InitConversionTables();
    const std::string letters = "CDEFGAB";
    for (int pc = 0; pc < 12; ++pc) {
        for (int column = 0; column < 15; ++column) {
            const int kind = column < 7 ? kFlats : (column > 7 ? kSharps : 0);
            const int count = column < 7 ? 7 - column : column - 7;
            const std::string cell = kCells[pc][column];
            int octave = -1, step = -1, flags = -1;
            SpellMidiKey(60 + pc, kind, count, octave, step, flags);
            EXPECT_EQ(step, static_cast<int>(letters.find(cell[0]))) << "pc " << pc << " column " << column;
            EXPECT_EQ(flags, FlagsOf(cell)) << "pc " << pc << " column " << column;
            // B sharp lies in the octave below, C flat in the octave above.
            const int expectedOctave = 5 + (pc == 0 && cell[0] == 'B' ? -1 : 0) + (pc == 11 && cell[0] == 'C' ? 1 : 0);
            EXPECT_EQ(octave, expectedOctave) << "pc " << pc << " column " << column;
        }
    }
}

TEST(ConversionTablesTest, SpellMidiKeyCases)
{
    struct Case {
        int key, kind, count;
        int octave, step, flags;
    };
    const Case cases[] = {
        {61, kFlats, 1, 5, 0, 0x80},   // C sharp in F major
        {61, kFlats, 2, 5, 1, 0x20},   // D flat in B-flat major
        {72, 0, 0, 6, 0, 0},
        {48, kSharps, 4, 3, 6, 0x80},  // B sharp of the octave below
        {59, kFlats, 7, 5, 0, 0x20},   // C flat of the octave above
        {61, 0x40, 3, 5, 1, 0x20},     // any other kind is the middle column
        {-5, 0, 0, -1, 4, 0},          // pitch class 7 of octave -1
        {140, kSharps, 9, 11, 4, 0x80},  // count 9 read as 7: pitch class 8 is G sharp
        {140, kFlats, -3, 11, 4, 0x80},  // a negative count reads as none: G sharp
        {-12, kSharps, 7, -2, 6, 0x80},  // B sharp below C of octave -1
    };
    for (const Case& c : cases) {
        int octave = 0, step = 0, flags = 0;
        SpellMidiKey(c.key, c.kind, c.count, octave, step, flags);
        EXPECT_EQ(octave, c.octave) << c.key << " " << c.kind << " " << c.count;
        EXPECT_EQ(step, c.step) << c.key << " " << c.kind << " " << c.count;
        EXPECT_EQ(flags, c.flags) << c.key << " " << c.kind << " " << c.count;
    }
}

TEST(ConversionTablesTest, BeatGroups)
{
    InitConversionTables();
    InitConversionTables();  // refilling gives the same values
    struct Case {
        int numerator, denominator, units;
    };
    const Case cases[] = {
        {4, 4, 1}, {6, 8, 3}, {5, 4, 2}, {7, 8, 3}, {3, 2, 1}, {7, 16, 2}, {2, 4, 1}, {3, 4, 1},
        {6, 4, 3}, {4, 8, 2}, {8, 8, 2}, {12, 8, 3}, {9, 8, 3}, {3, 8, 3}, {5, 1, 2}, {4, 0, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(GetBeatGroupUnits(c.numerator, c.denominator), c.units) << c.numerator << "/" << c.denominator;
}

TEST(ConversionTablesTest, BeatGroupTableRecords)
{
    CBeatGroupTable table;
    EXPECT_EQ(table.Lookup(3, 4), 2);  // the global default without records
    table.SetValue(5, 16, 4);          // first met here: the record's default is that value
    EXPECT_EQ(table.Lookup(5, 16), 4);
    EXPECT_EQ(table.Lookup(7, 16), 4);
    table.SetDenominatorDefault(16, 3);
    EXPECT_EQ(table.Lookup(7, 16), 3);
    EXPECT_EQ(table.Lookup(5, 16), 4);
    table.SetGlobalDefault(5);
    EXPECT_EQ(table.Lookup(1, 32), 5);
}
