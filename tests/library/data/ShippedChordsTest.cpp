/*
 * Checks the shipped guitar chords by working out what each diagram sounds. A record's label gives
 * the pitch classes it should contain; its strings, tuning and first fret give those it does
 * contain, and the two are compared along with bass note, hand span and barres. The records come
 * both from the library file and from a built-in table, which must be equal. Finally the labels
 * are counted, to show that every root has every kind of chord.
 */
#include "library/data/GuitarChordLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

// Pitch classes above the root for each label spelling the shipped library uses.
const std::map<std::tuple<std::string, std::string, std::string>, std::set<int>>& Qualities()
{
    static const std::map<std::tuple<std::string, std::string, std::string>, std::set<int>> table = {
        {{"", "", ""}, {0, 4, 7}},          {{"min", "", ""}, {0, 3, 7}},      {{"", "7", ""}, {0, 4, 7, 10}},
        {{"maj", "7", ""}, {0, 4, 7, 11}},  {{"min", "7", ""}, {0, 3, 7, 10}}, {{"", "6", ""}, {0, 4, 7, 9}},
        {{"min", "6", ""}, {0, 3, 7, 9}},   {{"", "9", ""}, {0, 2, 4, 7, 10}}, {{"", "", "sus"}, {0, 5, 7}},
        {{"", "", "sus2"}, {0, 2, 7}},      {{"dim", "", ""}, {0, 3, 6}},      {{"dim", "7", ""}, {0, 3, 6, 9}},
        {{"aug", "", ""}, {0, 4, 8}},       {{"min", "7", "(b5)"}, {0, 3, 6, 10}},
        {{"", "", "(add9)"}, {0, 2, 4, 7}}, {{"", "7", "sus"}, {0, 5, 7, 10}},
    };
    return table;
}

// The low three bits number the letters C to B from 1 to 7; 0x40 raises and 0x80 lowers by a
// semitone. Adding 12 keeps C flat in range: 0 - 1 becomes 11.
int NotePitchClass(BYTE note)
{
    static const int natural[8] = {-1, 0, 2, 4, 5, 7, 9, 11};
    int pc = natural[note & 7];
    if (note & 0x40) ++pc;
    if (note & 0x80) --pc;
    return (pc + 12) % 12;
}

} // namespace

TEST(ShippedChords, FileAndBuiltInTableHoldTheSameRecords)
{
    CGuchLibrary file, table;
    ASSERT_EQ(file.Read(GetProgramChordLibraryPath()), 570);
    ASSERT_EQ(table.LoadBuiltIn(), 570);
    EXPECT_EQ(file.GetRecords(), table.GetRecords());
}

TEST(ShippedChords, EveryDiagramSoundsItsLabel)
{
    static const int kOpen[6] = {40, 45, 50, 55, 59, 64};   // E2 A2 D3 G3 B3 E4
    CGuchLibrary lib;
    ASSERT_EQ(lib.LoadBuiltIn(), 570);
    std::set<std::tuple<int, std::string, std::string, std::string>> labels;
    for (int k = 0; k < lib.GetSize(); ++k) {
        const CGuitarChunkData& r = lib.GetAt(k);
        const auto key = std::make_tuple(std::string(r.quality), std::string(r.extension1), std::string(r.extension2));
        ASSERT_EQ(Qualities().count(key), 1u) << k;
        ASSERT_EQ(r.diagramSize, 0x65) << k;
        ASSERT_EQ(r.bass, 0) << k;
        const int root = NotePitchClass(r.root);
        std::set<int> wanted;
        for (int i : Qualities().at(key)) wanted.insert((root + i) % 12);
        // The low four bits hold the first fret; bit 0x80 of the same byte marks the primary
        // diagram.
        const int base = r.firstFret & 0x0F;
        std::set<int> sounding;
        int lowest = 99, highest = -1, bass = -1;
        for (int s = 0; s < 6; ++s) {
            const WORD v = r.strings[s];
            if ((v & 0x30) != 0x10) continue;
            const int space = v & 0x0F;
            ASSERT_LT(space, 5) << k;
            // Space 0 is the open string. From a first fret of 5, space 3 is fret 7; with 0 or 1
            // the space is the fret itself.
            const int fret = space == 0 ? 0 : (base >= 2 ? base + space - 1 : space);
            if (bass < 0) bass = (kOpen[s] + fret) % 12;
            sounding.insert((kOpen[s] + fret) % 12);
            // Open strings need no finger, so they do not count towards the span.
            if (fret > 0) {
                lowest = std::min(lowest, fret);
                highest = std::max(highest, fret);
            }
            if (v & 0x80) {   // a barre starts here: in the diagram, over sounding strings
                ASSERT_LT((v >> 8) & 0x0F, 5) << k;
                ASSERT_GT(v >> 12, s) << k;
                ASSERT_LT(v >> 12, 6) << k;
            }
        }
        std::set<int> withoutFifth = wanted;
        withoutFifth.erase((root + 7) % 12);
        // Only chords of five notes may leave out the fifth.
        EXPECT_TRUE(sounding == wanted || (wanted.size() >= 5 && sounding == withoutFifth)) << "record " << k;
        EXPECT_EQ(bass, root) << "record " << k;
        if (highest >= 0) {
            EXPECT_LE(highest - lowest, 3) << "record " << k;
        }
        labels.insert(std::tuple_cat(std::make_tuple(int(r.root)), key));
        // Exactly one primary per label.
        int primaries = 0;
        // Each search resumes one past the last hit, and -1 ends it.
        for (int hit = lib.FindLabel(r, 0); hit != -1; hit = lib.FindLabel(r, hit + 1))
            primaries += (lib.GetAt(hit).firstFret & 0x80) != 0;
        EXPECT_EQ(primaries, 1) << "record " << k;
        EXPECT_LE(lib.CountLabel(k).count, 3);
    }
    // Roots are compared as stored, so a second spelling of the same pitch would push the count
    // past 192.
    EXPECT_EQ(labels.size(), 12u * 16u);
}
