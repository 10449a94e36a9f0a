// Playback styles on a score-linked song: swing pairs of beamed eighths, the randomizer's bounded
// shifts with its own seeded generator, and the style lists passed down song, parts and tracks.
#include "SongScore.h"

#include "midi/convert/MidiPlaybackStyles.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyles.h"
#include "midi/model/MidiTrack.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Stem kinds go up by one as the length halves: 4 is a quarter of 120 ticks, 5 gives 60 and 6
// gives 30.
constexpr int kEighth = 5;
constexpr int kSixteenth = 6;

// One staff of `bars` bars; each bar filled from a list of stems (kind, dots, beam number or -1,
// triplet flag). Stems with the same beam number share one beam, across bars too.
struct StemSpec {
    // Not explicit, so that the tables below can write a stem as a braced list such as {kEighth,
    // 1, 0}.
    StemSpec(int k, int d = 0, int b = -1, bool t = false) : kind(k), dots(d), beam(b), triplet(t) {}
    int kind;
    int dots;
    int beam;
    bool triplet;
};
using Bars = std::vector<std::vector<StemSpec>>;

// Builds a one-staff song from stem lists and keeps the score stems, so that a test can ask for
// the MIDI note of the n-th stem. The constructor fills and times every bar before it builds the
// song; the tests then apply styles and compare starts and lengths in ticks.
class StyledSong {
public:
    explicit StyledSong(const std::vector<std::vector<StemSpec>>& bars)
    {
        s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
        part = s.AddPart(1, {CStaff::KIND_MAIN}, static_cast<int>(bars.size()));
        // Ids start at 5000 and move on by 100 per bar, while beams count from 9000, which keeps
        // the ranges apart for the few bars used here.
        DWORD id = 5000;
        int key = 60;
        for (size_t j = 0; j < bars.size(); ++j) {
            CMeasure* cell = part->GetGrid()->GetSystem(static_cast<int>(j))->GetMeasure(0);
            measure_builder::CMeasureFiller fill(*cell, id);
            // This is the written position, not a time. Stems stand 0x800 apart whatever their
            // kind; the ticks follow from kind, dots and tuplet.
            int position = 0x100;
            for (const StemSpec& spec : bars[j]) {
                CStemChunk* stem = fill.Stem(fill.Event(position), 0, spec.kind);
                position += 0x800;
                stem->SetDots(spec.dots);
                // Three in the time of two: an eighth of 60 ticks lasts 60 x 2 / 3 = 40.
                if (spec.triplet) stem->AddTuplet(tagTupletRatio {3, 2, nullptr});
                // Beams are created up to the number asked for, so a first use of beam 1 also
                // makes an empty beam 0. The list outlives the bar loop, which lets a stem in the
                // next bar join the same beam.
                if (spec.beam >= 0) {
                    while (static_cast<int>(beams.size()) <= spec.beam) beams.push_back(std::make_unique<CBeamChunkData>(9000 + static_cast<DWORD>(beams.size())));
                    stem->SetBeam(beams[static_cast<size_t>(spec.beam)].get());
                }
                // Keys rise by one from 60 through all bars, so no two notes of a song share a
                // key.
                stem->GetNote(0)->SetMidiKey(key++);
                stems.push_back(stem);
            }
            id += 100;
            // Runs after the bar's dots and tuplets are set, since the times depend on them.
            cell->RecalcTimes();
        }
        built = s.Build();
    }
    ~StyledSong()
    {
        // Beams go before the stems they join.
        beams.clear();
    }

    CMidi& Song() { return s.midi.song; }
    CMidiPart* MidiPart() const { return s.MidiPart(0); }
    // The staff's notes are in track 1. Track 0 is given no styles.
    CMidiTrack* Track() const { return MidiPart()->GetTrack(1); }
    CMidiMeasure* Measure(int j) const { return Track()->GetMeasureByIndex(j); }
    // n counts the stems through all bars, not within one. The MIDI note is looked up through the
    // score note on each call, so no pointer is kept across a regeneration.
    CMidiNote* Note(int n) const { return dynamic_cast<CMidiNote*>(stems[static_cast<size_t>(n)]->GetNote(0)->GetMidiObject()); }
    int Start(int n) const { return Note(n)->GetAbsoluteTime(); }
    int Length(int n) const { return Note(n)->GetFullLength(0); }

    song_score::SongScore s;
    CPart* part = nullptr;
    std::vector<std::unique_ptr<CBeamChunkData>> beams;
    std::vector<CStemChunk*> stems;
    bool built = false;
};

std::vector<StemSpec> Eighths(int count, int beam)
{
    std::vector<StemSpec> specs;
    for (int i = 0; i < count; ++i) specs.push_back({kEighth, 0, beam});
    return specs;
}

TEST(MidiPlaybackStylesTest, SwingPlaysBeamedEighthPairsLongShort)
{
    struct Case {
        const char* name;
        std::vector<StemSpec> stems;
        std::vector<int> starts;
        std::vector<int> lengths;
    };
    // A swung pair keeps its 120 ticks but splits them 2 to 1: the first note lasts 80, the second
    // starts at 80 and lasts 40. Unbeamed eighths, a dotted pair and triplets must keep their
    // written times.
    const Case cases[] = {
        {"two beamed eighths", Eighths(2, 0), {0, 80}, {80, 40}},
        {"four eighths pair 1-2 and 3-4", Eighths(4, 0), {0, 80, 120, 200}, {80, 40, 80, 40}},
        {"unbeamed eighths", Eighths(2, -1), {0, 60}, {60, 60}},
        {"dotted eighth and sixteenth", {{kEighth, 1, 0}, {kSixteenth, 0, 0}}, {0, 90}, {90, 30}},
        {"triplet eighths", {{kEighth, 0, 0, true}, {kEighth, 0, 0, true}, {kEighth, 0, 0, true}}, {0, 40, 80}, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        StyledSong song({c.stems});
        ASSERT_TRUE(song.built) << c.name;
        // The flags switch swing and the randomizer; the numbers are the randomizer's time and
        // velocity ranges.
        ApplyPlaybackStyleSettings(song.Song(), true, false, 5, 15);
        for (size_t n = 0; n < c.starts.size(); ++n) {
            EXPECT_EQ(song.Start(static_cast<int>(n)), c.starts[n]) << c.name << " note " << n;
            EXPECT_EQ(song.Length(static_cast<int>(n)), c.lengths[n]) << c.name << " note " << n;
        }
        // Off again: the plain notes come back.
        ApplyPlaybackStyleSettings(song.Song(), false, false, 5, 15);
        // The second note's plain start is the first one's length: 60 + 30 = 90 when dotted, 40 in
        // a triplet, otherwise 60.
        EXPECT_EQ(song.Start(1), c.stems[0].dots ? 90 : c.stems[0].triplet ? 40 : 60) << c.name;
    }
}

TEST(MidiPlaybackStylesTest, AFirstNoteTiedOnStaysStraight)
{
    StyledSong song({Eighths(2, 0)});
    ASSERT_TRUE(song.built);
    // The first note goes on in a piece of its own, as a tie makes it.
    CMidiNote* first = song.Note(0);
    // The measure takes ownership of the piece; the returned pointer is only borrowed, to link it
    // to the first note.
    auto* piece = static_cast<CMidiNote*>(song.Measure(0)->AddEvent(std::make_unique<CMidiNote>(song.Song().NewObjectId(), 72, 80, 300, 30)));
    first->SetContinuation(piece);
    CStyleSwing swing;
    // The style is applied directly and joins no list. Without the continuation this same pair
    // would swing to 80 and 40, so 60 and 60 show that the tie alone stops it.
    swing.ApplyStyle(*song.Measure(0));
    EXPECT_EQ(song.Note(1)->GetAbsoluteTime(), 60);
    EXPECT_EQ(first->GetPlayedLength(), 60);
}

TEST(MidiPlaybackStylesTest, APairAcrossABarLineStaysSwungWhenEitherMeasureRegenerates)
{
    // Three quarters, a lone eighth, then an eighth beamed to the first eighth of the next bar.
    const std::vector<StemSpec> bar0 {StemSpec(4), StemSpec(4), StemSpec(4), StemSpec(kEighth), StemSpec(kEighth, 0, 1)};
    // The last eighth of bar 0 starts at 3 x 120 + 60 = 420. The pair spans 420 to 540 over the
    // bar line at 480, so swing gives 80 ticks to the first note and moves the second from 480 to
    // 500.
    StyledSong song({bar0, {StemSpec(kEighth, 0, 1), StemSpec(kEighth)}});
    ASSERT_TRUE(song.built);
    ApplyPlaybackStyleSettings(song.Song(), true, false, 5, 15);
    const int last = 4;   // the eighth at 420
    const int next = 5;   // the first eighth of bar 2
    ASSERT_EQ(song.Start(last), 420);
    EXPECT_EQ(song.Length(last), 80);
    EXPECT_EQ(song.Start(next), 500);
    EXPECT_EQ(song.Length(next), 40);
    // One bar is invalidated per round, in an order that has each follow both itself and the
    // other. Rebuilding a bar brings back its plain notes, so the swing must be put on again from
    // either side: otherwise the first note would fall back to 60 ticks or the second to 480.
    for (int j : {0, 1, 1, 0}) {
        song.Measure(j)->Invalidate(false);
        song.MidiPart()->FlushUpdates(true);
        EXPECT_EQ(song.Length(last), 80) << j;
        EXPECT_EQ(song.Start(next), 500) << j;
        EXPECT_EQ(song.Length(next), 40) << j;
    }
    ApplyPlaybackStyleSettings(song.Song(), false, false, 5, 15);
    EXPECT_EQ(song.Length(last), 60);
    EXPECT_EQ(song.Start(next), 480);
    EXPECT_EQ(song.Length(next), 60);
}

// A seed whose first draw answers the test.
uint32_t SeedWhere(bool (*good)(int))
{
    // The search has no upper limit, so the predicate must be one that some seed can meet. A
    // generator gives the same draws for the same seed, so the test gets this draw again by
    // seeding its style with the result.
    for (uint32_t seed = 0;; ++seed) {
        CStyleRandomGenerator g(seed);
        if (good(g.Next())) return seed;
    }
}

TEST(MidiPlaybackStylesTest, RandomizerStaysInItsRanges)
{
    StyledSong song({Eighths(8, -1), Eighths(8, -1)});
    ASSERT_TRUE(song.built);
    // The plain values are taken before the style is added, as the baseline for the checks below.
    std::vector<int> starts, velocities;
    for (int n = 0; n < 16; ++n) {
        starts.push_back(song.Start(n));
        velocities.push_back(song.Note(n)->GetVelocity());
    }
    auto made = std::make_unique<CMidiRandomStyle>(5, 15);
    // Seeded before it is added, because adding the style already shifts the notes: nothing else
    // is called before they are compared.
    made->GetGenerator().Seed(1234);
    CMidiRandomStyle* style = made.get();
    // The song takes over the released pointer; style stays usable only while some list holds it.
    song.Song().AddStyle(made.release());
    int moved = 0, changed = 0;
    for (int n = 0; n < 16; ++n) {
        EXPECT_LE(std::abs(song.Start(n) - starts[static_cast<size_t>(n)]), 5) << n;
        EXPECT_LE(std::abs(song.Note(n)->GetVelocity() - velocities[static_cast<size_t>(n)]), 19) << n;
        moved += song.Start(n) != starts[static_cast<size_t>(n)];
        changed += song.Note(n)->GetVelocity() != velocities[static_cast<size_t>(n)];
    }
    // Draws stay below 32768: many notes move and change.
    EXPECT_GE(moved, 5);
    EXPECT_GE(changed, 5);
    EXPECT_EQ(style->GetRefCount(), 3);  // song, part, track
    // This takes the style off every list and so deletes it; style must not be used after this
    // call.
    ApplyPlaybackStyleSettings(song.Song(), false, false, 5, 15);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(song.Start(n), starts[static_cast<size_t>(n)]) << n;
}

TEST(MidiPlaybackStylesTest, RandomizedPositionsReflectAtTheStartAndStopAtTheEnd)
{
    {
        // A strongly negative draw at position 0 moves the note later by the offset.
        StyledSong song(Bars {{StemSpec(4)}});
        ASSERT_TRUE(song.built);
        CMidiRandomStyle style(50, 15);
        // Draws lie in 0 to 32767, so one under 200 is in the lowest one percent and asks for a
        // shift close to the full -50. The first draw decides the position, which is why choosing
        // the seed by it is enough.
        style.GetGenerator().Seed(SeedWhere([](int draw) { return draw < 200; }));
        style.ApplyStyle(*song.Measure(0));
        // The shift would put the note before 0, so its sign is turned: a shift near -50 lands
        // between 40 and 50.
        EXPECT_GT(song.Start(0), 40);
        EXPECT_LE(song.Start(0), 50);
    }
    {
        // A strongly positive draw past the system's end: position and velocity stay.
        StyledSong song(Bars {{StemSpec(4)}});
        ASSERT_TRUE(song.built);
        const int velocity = song.Note(0)->GetVelocity();
        // A range of 1000 with a draw near the top asks for a shift far beyond the 480 ticks of
        // the bar.
        CMidiRandomStyle style(1000, 50);
        style.GetGenerator().Seed(SeedWhere([](int draw) { return draw > 32500; }));
        style.ApplyStyle(*song.Measure(0));
        EXPECT_EQ(song.Start(0), 0);
        EXPECT_EQ(song.Note(0)->GetVelocity(), velocity);
    }
}

TEST(MidiPlaybackStylesTest, StylesPassDownTheTreeAndAreShared)
{
    StyledSong song({Eighths(2, 0)});
    ASSERT_TRUE(song.built);
    CMidi& midi = song.Song();
    CMidiPart* part = song.MidiPart();
    ApplyPlaybackStyleSettings(midi, true, true, 5, 15);
    CMidiStyle* random = midi.GetStyles().FindStyle(CMidiNoteGroup::KIND_RANDOM_STYLE);
    ASSERT_NE(random, nullptr);
    ASSERT_NE(midi.GetStyles().FindStyle(CMidiNoteGroup::KIND_SWING), nullptr);
    // Swing first, the randomizer last, in every list.
    EXPECT_EQ(song.Track()->GetStyles().GetStyle(0)->GetKind(), CMidiNoteGroup::KIND_SWING);
    EXPECT_EQ(song.Track()->GetStyles().GetStyle(1), random);
    EXPECT_EQ(part->GetStyles().GetStyleCount(), 2);
    // The first track takes none.
    EXPECT_EQ(part->GetTrack(0)->GetStyles().GetStyleCount(), 0);
    // One reference each for the song, the part and track 1; the first track adds none.
    EXPECT_EQ(random->GetRefCount(), 3);
    // New ranges reach the one shared style.
    ApplyPlaybackStyleSettings(midi, true, true, 7, 9);
    // The pointer found before the second call shows the new range, so the settings changed the
    // existing style instead of replacing it.
    EXPECT_EQ(static_cast<CMidiRandomStyle*>(random)->GetTimeRange(), 7);
    EXPECT_EQ(static_cast<CMidiRandomStyle*>(song.Track()->GetStyles().GetStyle(1))->GetVelocityRange(), 9);
    // A track inserted later copies its part's styles.
    auto track = std::make_unique<CMidiTrack>(midi.NewObjectId(), part, false);
    // The track is made with its part but gets the styles on being appended, which raises the
    // shared count from 3 to 4.
    CMidiTrack* added = part->AppendTrack(std::move(track));
    EXPECT_EQ(added->GetStyles().GetStyleCount(), 2);
    EXPECT_EQ(random->GetRefCount(), 4);
    // So does a part inserted later.
    CMidiPart* later = midi.CreatePart(midi.GetPartCount());
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetStyles().GetStyleCount(), 2);
    // Off: removed down the tree.
    ApplyPlaybackStyleSettings(midi, false, false, 5, 15);
    EXPECT_EQ(midi.GetStyles().GetStyleCount(), 0);
    EXPECT_EQ(song.Track()->GetStyles().GetStyleCount(), 0);
    EXPECT_EQ(added->GetStyles().GetStyleCount(), 0);
    EXPECT_EQ(later->GetStyles().GetStyleCount(), 0);
}

TEST(MidiPlaybackStylesTest, AStyleIsDeletedWhenItsLastListLetsItGo)
{
    // Static because a local class cannot use the automatic variables of the function around it.
    // The constructor and destructor keep it equal to the number of living styles.
    static int alive = 0;
    class CCountedStyle : public CMidiStyle {
    public:
        CCountedStyle() : CMidiStyle(KIND_SWING) { ++alive; }
        ~CCountedStyle() override { --alive; }
        void ApplyStyle(CMidiMeasure&) override {}
    };
    CMidiStylesGroup first;
    CMidiStylesGroup second;
    CMidiStyle* style = first.AddStyle(std::make_unique<CCountedStyle>());
    // Copying a list shares its styles: both lists now point to the same object, whose count goes
    // from 1 to 2.
    second.CopyFrom(first);
    EXPECT_EQ(style->GetRefCount(), 2);
    // Drops the count from 2 to 1, so the style lives on in the second list; clearing that one
    // drops it to 0 and deletes the style.
    first.RemoveStyle(CMidiNoteGroup::KIND_SWING);
    EXPECT_EQ(alive, 1);
    second.Clear();
    EXPECT_EQ(alive, 0);
    // A null style is ignored, not stored as an empty entry.
    first.AddStyle(nullptr);
    EXPECT_EQ(first.GetStyleCount(), 0);
}

}  // namespace
