// Measure times and pitches: position-time conversions, start times with grace timing, the rhythm
// check, the accidental state from key signatures and accidentals, tie chains, clefs in force,
// tablature pitches and note-value lengths.
#include "app/settings/PropertiesOwner.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/NoteValues.h"
#include "score/model/Score.h"
#include "score/model/System.h"

#include "MeasureBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace measure_time_test {

namespace {

using namespace measure_builder;

// Times run at 43008 units to the quarter, while positions run from 0 to 0x8000 across the bar. In
// 4/4 one position unit is therefore worth 172032 / 32768 = 5.25 time units, and position 16384
// gives 86016.
constexpr int kQuarter = 43008;
constexpr int kWhole = 172032;
// A grace eighth lasts a third of the written eighth: 21504 / 3 = 7168 units.
constexpr int kGraceEighth = 21504 / 3;

// Treble-clef position words.
constexpr int C4 = 0x87FFE, D4 = 0x87FFF, E4 = 0x88000, F4 = 0x88001, G4 = 0x88002, A4 = 0x88003, B4 = 0x88004,
              C5 = 0x88005, F5 = 0x88008;

// Builds a new one-bar part for each question, so no case sees the signature of another. The
// question is a callback because the measure belongs to the part, which lives until this function
// returns.
int TimeAfterLoad(int numerator, int denominator, const std::function<int(CMeasure&)>& ask)
{
    auto part = LoadEmptyStaff(1);
    CMeasure* m = MeasureAt(*part, 0);
    // A numerator of 0 leaves the bar as loaded, which is how the case without a signature is set
    // up.
    if (numerator) m->GetSystem()->ChangeTimeSignature(numerator, denominator);
    return ask(*m);
}

TEST(MeasureTimeTest, PositionsAndTimesConvert)
{
    struct Case {
        const char* name;
        int numerator;
        int denominator;
        std::function<int(CMeasure&)> ask;
        int expected;
    };
    // Worked values: time 129024 * 32768 / 172032 = 24576. The huge position times 5.25 no longer
    // fits an int, so the expected answer is the largest int. The huge time gives 409044504, which
    // fits, but its product with 32768 does not, hence the LL in the expectation.
    const Case cases[] = {
        {"half the bar is two quarters", 4, 4, [](CMeasure& m) { return m.PositionToTime(16384); }, 86016},
        {"three quarters are three fourths of the width", 4, 4, [](CMeasure& m) { return m.TimeToPositionLinear(129024); }, 24576},
        {"a 3/4 bar ends at three quarters", 3, 4, [](CMeasure& m) { return m.PositionToTime(0x8000); }, 3 * kQuarter},
        {"without a signature a bar is a whole note", 0, 0, [](CMeasure& m) { return m.PositionToTime(0x8000); }, kWhole},
        {"no events: linear", 4, 4, [](CMeasure& m) { return m.TimeToPosition(kQuarter); }, 0x2000},
        {"no events: time 0", 4, 4, [](CMeasure& m) { return m.TimeToPosition(0); }, 0},
        {"no events: the bar end", 4, 4, [](CMeasure& m) { return m.TimeToPosition(kWhole); }, 0x8000},
        // Products of extreme values stay exact or clamp, never wrap.
        {"huge position", 4, 4, [](CMeasure& m) { return m.PositionToTime(0x7FFFFFFF); }, 0x7FFFFFFF},
        {"huge time", 4, 4, [](CMeasure& m) { return m.TimeToPositionLinear(0x7FFFFFFF); }, static_cast<int>(0x7FFFFFFFLL * 32768 / kWhole)},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeAfterLoad(c.numerator, c.denominator, c.ask), c.expected) << c.name;
}

// Two half notes at 0x1000 and 0x5000 start at 0 and 86016. Between them, and from the last one to
// the bar end, a time is placed in proportion; the linear conversion over the bar width would give
// 0x2000 for one quarter, not 0x3000.
TEST(MeasureTimeTest, TimeToPositionInterpolatesBetweenEvents)
{
    auto part = LoadEmptyStaff(1);
    CMeasure* m = MeasureAt(*part, 0);
    m->GetSystem()->ChangeTimeSignature(4, 4);
    CMeasureFiller fill(*m);
    fill.Stem(fill.Event(0x1000), 0, 3);   // a half note
    fill.Stem(fill.Event(0x5000), 0, 3);
    // Gives the events their start times, the fixed points between which the conversions below
    // interpolate.
    m->RecalcTimes();
    struct Case {
        int time;
        int position;
        int smooth;
    };
    // One quarter is halfway between the events: 0x1000 + 0x4000 / 2 = 0x3000. Three quarters is
    // halfway from the second event to the bar end: 0x5000 + 0x3000 / 2 = 0x6800.
    const Case cases[] = {
        // The first event's time coincides with the start of the walk: 0 (the smooth form answers
        // the event's position).
        {0, 0, 0x1000}, {kQuarter, 0x3000, 0x3000}, {2 * kQuarter, 0x5000, 0x5000}, {3 * kQuarter, 0x6800, 0x6800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->TimeToPosition(c.time), c.position) << c.time;
        EXPECT_EQ(m->TimeToPositionSmooth(c.time), c.smooth) << c.time;
    }
}

// ---------------------------------------------------------------------------------------------
// Start times and rhythm check

struct TimesCase {
    const char* name;
    // Counts quarters; the loop below fixes the denominator at 4.
    int numerator;
    std::function<void(CMeasureFiller&)> build;
    // Start times of the events in the measure's list order, whichever voices they carry.
    std::vector<int> starts;
    // Where the latest voice ends, which can fall short of the signature's bar length or pass it.
    int content;
    // Expected both as the result of RecalcTimes and as the state HasRhythmError reports
    // afterwards.
    bool flagged;
};

TEST(MeasureTimeTest, StartTimesContentAndRhythmCheck)
{
    // A quarter shortened by `short_` units through a tuplet of that ratio.
    auto shortQuarter = [](int short_) {
        // Captures short_ by value, because the returned builder runs after shortQuarter has
        // returned.
        return [short_](CMeasureFiller& f) {
            for (int i = 0; i < 3; ++i) f.Stem(f.Event(0x1000 + i * 0x2000), 0, 4);
            CStemChunk* last = f.Stem(f.Event(0x7000), 0, 4);
            // The tuplet sits on the last quarter so that no start time moves, just the end of the
            // voice: with 5 it lasts 43003 units and the bar holds 172027.
            last->AddTuplet({kQuarter, kQuarter - short_});
        };
    };
    // The two short voices mark the tolerance of the check: 4 units missing pass, 5 are flagged. A
    // whole rest alone in 3/4 counts as the full bar, 129024 units, not as 172032.
    const TimesCase cases[] = {
        {"four quarters", 4,
         [](CMeasureFiller& f) {
             for (int i = 0; i < 4; ++i) f.Stem(f.Event(0x1000 + i * 0x2000), 0, 4);
         },
         {0, kQuarter, 2 * kQuarter, 3 * kQuarter}, kWhole, false},
        {"half rest and half note under four quarters", 4,
         [](CMeasureFiller& f) {
             for (int i = 0; i < 4; ++i) {
                 CVerticalEventChunk* e = f.Event(0x1000 + i * 0x2000);
                 f.Stem(e, 0, 4);
                 // The half rest keeps voice 1 busy for two quarters, so its half note on the
                 // third event starts exactly where the rest ends and leaves no gap.
                 if (i == 0) f.Rest(e, 1, 3);
                 if (i == 2) f.Stem(e, 1, 3);
             }
         },
         {0, kQuarter, 2 * kQuarter, 3 * kQuarter}, kWhole, false},
        {"a whole rest alone in 3/4", 3, [](CMeasureFiller& f) { f.Rest(f.Event(0x4000), 0, 2); }, {0}, 3 * kQuarter, false},
        {"a voice 5 units short", 4, shortQuarter(5), {0, kQuarter, 2 * kQuarter, 3 * kQuarter}, kWhole - 5, true},
        {"a voice 4 units short", 4, shortQuarter(4), {0, kQuarter, 2 * kQuarter, 3 * kQuarter}, kWhole - 4, false},
        {"a voice that overfills the bar", 4,
         [](CMeasureFiller& f) {
             // The closer spacing of 0x1800 keeps all five events inside the bar width, the last
             // at 0x7000. The overfill is thus in time, not in position.
             for (int i = 0; i < 5; ++i) f.Stem(f.Event(0x1000 + i * 0x1800), 0, 4);
         },
         {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter}, 5 * kQuarter, true},
        {"a voice that does not go on where it left off", 4,
         [](CMeasureFiller& f) {
             CVerticalEventChunk* e0 = f.Event(0x1000);
             f.Stem(e0, 0, 3);
             // Voice 1 is free again after one quarter, but its next entry comes at the fourth,
             // once both half notes have ended. That gap raises the flag, and the late quarter
             // pushes the content to five quarters.
             f.Stem(e0, 1, 4);
             f.Stem(f.Event(0x5000), 0, 3);
             // Voice 1 left off at a quarter; this event cannot start before the half notes end.
             f.Stem(f.Event(0x6000), 1, 4);
         },
         {0, 2 * kQuarter, 4 * kQuarter}, 5 * kQuarter, true},
    };
    for (const TimesCase& c : cases) {
        // A new part per case, since the builders add to the measure and nothing clears it.
        auto part = LoadEmptyStaff(1);
        CMeasure* m = MeasureAt(*part, 0);
        m->GetSystem()->ChangeTimeSignature(c.numerator, 4);
        CMeasureFiller fill(*m);
        c.build(fill);
        EXPECT_EQ(m->RecalcTimes(), c.flagged) << c.name;
        EXPECT_EQ(m->HasRhythmError(), c.flagged) << c.name;
        std::vector<int> starts;
        // The cast passes over chunks that are not events, as they have no start time to compare.
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* e = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i))) starts.push_back(e->GetStartTime());
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(m->GetContentLength(), c.content) << c.name;
        // With a single staff, the system's content length has to equal that of its one measure.
        EXPECT_EQ(m->GetSystem()->GetContentLength(), c.content) << c.name;
    }
}

TEST(MeasureTimeTest, RhythmCheckSkipsRepeatsAndMultiRests)
{
    // Pass 0 marks the bar as a repeat of the last one, pass 1 as a multi-rest.
    for (int which = 0; which < 2; ++which) {
        auto part = LoadEmptyStaff(1);
        CMeasure* m = MeasureAt(*part, 0);
        m->GetSystem()->ChangeTimeSignature(4, 4);
        CMeasureFiller fill(*m);
        fill.Stem(fill.Event(0x1000), 0, 4);   // a lone quarter in 4/4
        // The bar must be flagged first; otherwise the EXPECT_FALSE checks below could pass
        // without the mark having any effect.
        EXPECT_TRUE(m->RecalcTimes()) << which;
        if (which == 0) m->SetRepeatLast(true);
        else m->GetSystem()->SetMultiRest(3);
        // The second calculation also has to clear the error that the first one stored.
        EXPECT_FALSE(m->RecalcTimes()) << which;
        EXPECT_FALSE(m->HasRhythmError()) << which;
    }
}

// A quarter, a grace eighth, three quarters, in 4/4; with a grace setting when given.
struct GraceBar {
    // Declaration order matters: doc points to properties and score points to doc, and members are
    // destroyed in reverse, so each outlives the one that refers to it.
    IPropertiesOwner properties;
    CScoreModelDocumentData doc;
    CScore score;
    // Holds the part when there is no document; otherwise it is moved into the score and this is
    // null. The measure pointer stays usable, because moving the unique_ptr does not move the
    // part.
    std::unique_ptr<CPart> owned;
    CMeasure* measure = nullptr;
    std::vector<CVerticalEventChunk*> events;   // in list order

    // A negative setting leaves the part outside any score and document, to show the timing used
    // when no setting can be found.
    GraceBar(int setting, bool graceFirst)
    {
        owned = LoadEmptyStaff(1);
        measure = MeasureAt(*owned, 0);
        measure->GetSystem()->ChangeTimeSignature(4, 4);
        if (setting >= 0) {
            properties.CreateSchemaTree(false);
            properties.AddInt(8320, false, setting);
            doc.SetDocProperties(&properties);
            score.SetDocument(&doc);
            score.AddPart(std::move(owned));
        }
        CMeasureFiller fill(*measure);
        // Position 0x0800 lies before the first quarter at 0x1000.
        if (graceFirst) fill.Stem(fill.Event(0x0800, true), 0, 5);
        for (int i = 0; i < 4; ++i) {
            fill.Stem(fill.Event(0x1000 + i * 0x2000), 0, 4);
            // Position 0x2800 lies between the first quarter at 0x1000 and the second at 0x3000.
            if (i == 0 && !graceFirst) fill.Stem(fill.Event(0x2800, true), 0, 5);
        }
        // The test picks events by index: the grace is entry 1, or entry 0 when it comes first,
        // and the quarter after it is the next entry.
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            events.push_back(dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)));
        // Has to follow the filling and the document setup, since the grace setting and the
        // neighbouring notes both decide the times.
        measure->RecalcTimes();
    }
};

TEST(MeasureTimeTest, GraceNotesBeforeAndOnTheBeat)
{
    struct Case {
        const char* name;
        int setting;   // -1: no document
        bool graceFirst;
        int graceStart;
        int tailBefore;       // grace tail of the quarter before the grace
        int nextStart;        // the quarter after the grace
        int nextLeadIn;
    };
    // Before the beat, the grace starts at 43008 - 7168 = 35840 and takes its time from the
    // quarter before it. On the beat, it starts at 43008 and pushes the next quarter to 50176,
    // which then sounds for 35840 units.
    const Case cases[] = {
        {"before the beat without a document", -1, false, kQuarter - kGraceEighth, kGraceEighth, kQuarter, 0},
        {"before the beat", 1, false, kQuarter - kGraceEighth, kGraceEighth, kQuarter, 0},
        {"on the beat", 0, false, kQuarter, 0, kQuarter + kGraceEighth, kGraceEighth},
        // Nothing before it to take time from: the grace falls on the beat.
        {"before the first note, before the beat", 1, true, 0, 0, kGraceEighth, kGraceEighth},
    };
    for (const Case& c : cases) {
        GraceBar b(c.setting, c.graceFirst);
        const int g = c.graceFirst ? 0 : 1;
        const CVerticalEventChunk* grace = b.events[static_cast<size_t>(g)];
        ASSERT_TRUE(grace->IsGrace()) << c.name;
        const CVerticalEventChunk* next = b.events[static_cast<size_t>(g + 1)];
        EXPECT_EQ(grace->GetStartTime(), c.graceStart) << c.name;
        EXPECT_EQ(next->GetStartTime(), c.nextStart) << c.name;
        EXPECT_EQ(next->GetGraceLeadIn(), c.nextLeadIn) << c.name;
        // The next note sounds late and shorter by the lead-in.
        EXPECT_EQ(next->GetVoiceEntry(0)->GetDuration(false), kQuarter - c.nextLeadIn) << c.name;
        // With the grace first, entry 0 is the grace itself and there is no earlier quarter to
        // shorten.
        if (!c.graceFirst) {
            const CDurationChunk* before = b.events[0]->GetVoiceEntry(0);
            EXPECT_EQ(before->GetGraceTail(), c.tailBefore) << c.name;
            EXPECT_EQ(before->GetDuration(false), kQuarter - c.tailBefore) << c.name;
        }
        // Graces take no time of their own: the bar is still full.
        EXPECT_FALSE(b.measure->HasRhythmError()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Pitches

struct PitchCase {
    const char* name;
    // 0 means no key signature is set, and keyKind is then ignored.
    int keyCount;
    int keyKind;
    int clef;   // 0: none (treble)
    std::vector<std::pair<int, int>> bar0;   // one note per event: position word, accidental
    std::vector<std::pair<int, int>> bar1;
    // Expected MIDI keys of bar 0 followed by those of bar 1, in one list.
    std::vector<int> keys;
};

// Collects the MIDI keys of voice 0 in list order. Each event must have a stem in voice 0: the
// entry is cast and used without a check, so a rest or an empty voice there must not occur.
std::vector<int> KeysOf(const CMeasure& m)
{
    std::vector<int> keys;
    for (int i = 0; i < m.GetChunkCount(); ++i) {
        const auto* e = dynamic_cast<const CVerticalEventChunk*>(m.GetChunk(i));
        // Clefs share the chunk list with the events and are skipped here.
        if (!e) continue;
        const auto* stem = static_cast<const CStemChunk*>(e->GetVoiceEntry(0));
        for (int n = 0; n < stem->GetNoteCount(); ++n) keys.push_back(stem->GetNote(n)->GetMidiKey());
    }
    return keys;
}

TEST(MeasureTimeTest, PitchesFromClefKeyAndAccidentals)
{
    const int sharp = ACC_SHARP, flat = ACC_FLAT, natural = ACC_NATURAL, bracketed = ACC_SHARP | ACC_PARENTHESIS;
    const int sharps = CKeySignatureChunk::kSharps, flats = CKeySignatureChunk::kFlats;
    // An accidental works in its own octave until the barline: after F4 sharp (66), F5 stays 77
    // and the next bar's F4 is 65 again. A bracketed accidental changes nothing and takes what is
    // in force: 65 alone, 66 after a sharp, 64 after a flat. Seven sharps raise B4 from 71 to 72.
    const PitchCase cases[] = {
        {"middle C", 0, 0, 0, {{C4, 0}}, {}, {60}},
        {"a sharp holds in its octave to the barline", 0, 0, 0, {{F4, sharp}, {F4, 0}, {F5, 0}}, {{F4, 0}}, {66, 66, 77, 65}},
        {"a flat holds too", 0, 0, 0, {{B4, flat}, {B4, 0}}, {{B4, 0}}, {70, 70, 71}},
        {"a bracketed sharp with nothing in force", 0, 0, 0, {{F4, bracketed}}, {}, {65}},
        {"a bracketed sharp after a sharp", 0, 0, 0, {{F4, sharp}, {F4, bracketed}}, {}, {66, 66}},
        {"a bracketed sharp under a flat", 0, 0, 0, {{F4, flat}, {F4, bracketed}}, {}, {64, 64}},
        {"a natural cancels the key for the bar", 1, sharps, 0, {{F4, 0}, {F4, natural}, {F4, 0}}, {{F4, 0}}, {66, 65, 65, 66}},
        {"sharps in the order F C G", 3, sharps, 0, {{F4, 0}, {C5, 0}, {G4, 0}, {D4, 0}, {A4, 0}}, {}, {66, 73, 68, 62, 69}},
        {"seven sharps reach B", 7, sharps, 0, {{B4, 0}, {E4, 0}}, {}, {72, 65}},
        {"flats in the order B E A", 3, flats, 0, {{B4, 0}, {E4, 0}, {A4, 0}, {D4, 0}}, {}, {70, 63, 68, 62}},
        {"seven flats reach F", 7, flats, 0, {{F4, 0}, {C4, 0}}, {}, {64, 59}},
        {"the key goes on into the next bar", 2, sharps, 0, {}, {{C5, 0}, {F4, 0}, {G4, 0}}, {73, 66, 67}},
        {"bass clef: the bottom line is G", 0, 0, CLEF_BASS, {{E4, 0}, {0x8800A, 0}}, {{E4, 0}}, {43, 60, 43}},
    };
    for (const PitchCase& c : cases) {
        auto part = LoadEmptyStaff(2);
        CMeasure* m0 = MeasureAt(*part, 0);
        CMeasure* m1 = MeasureAt(*part, 1);
        // The key is set in bar 0 alone; bar 1 has to receive it through the relink below.
        if (c.keyCount) m0->ChangeKeySignature(nullptr, c.keyCount, c.keyKind, false);
        // Separate id ranges keep the elements of the two bars from sharing ids.
        CMeasureFiller f0(*m0, 5000), f1(*m1, 6000);
        if (c.clef) f0.Clef(0, c.clef);
        int position = 0x800;
        // The position is advanced before use, so notes stand at 0x1000, 0x1800 and so on, after a
        // clef at 0. Their order matters because accidentals act on later notes.
        for (const auto& note : c.bar0) f0.Stem(f0.Event(position += 0x800), 0, 4, {note});
        position = 0x800;
        for (const auto& note : c.bar1) f1.Stem(f1.Event(position += 0x800), 0, 4, {note});
        // Runs once both bars are filled, so that clefs, keys and accidentals are all in place
        // before the pitches are read.
        part->GetGrid()->RelinkKeysAndClefs();
        std::vector<int> keys = KeysOf(*m0);
        for (int k : KeysOf(*m1)) keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST(MeasureTimeTest, ATieChainSoundsItsFirstKeyAndJoinsItsBars)
{
    auto part = LoadEmptyStaff(4);
    std::vector<CNoteChunk*> notes;
    // Bar 3 stays empty to show what the tie queries answer for a bar without ties.
    for (int bar = 0; bar < 3; ++bar) {
        CMeasureFiller f(*MeasureAt(*part, bar), 5000 + 100 * static_cast<DWORD>(bar));
        // Bar 0 alone writes the sharp; the later notes can sound as 66 through the tie and
        // nothing else.
        CStemChunk* stem = f.Stem(f.Event(0x1000), 0, 2, {{F4, bar == 0 ? ACC_SHARP : 0}});
        notes.push_back(stem->GetNote(0));
        // A second, untied F later in the bar sounds as written.
        f.Stem(f.Event(0x5000), 0, 2, {{F4, 0}});
    }
    ASSERT_TRUE(notes[0]->TieTo(notes[1]));
    ASSERT_TRUE(notes[1]->TieTo(notes[2]));
    // The ties are made first, because the pitches read below depend on them.
    part->GetGrid()->RelinkKeysAndClefs();
    EXPECT_EQ(KeysOf(*MeasureAt(*part, 0)), (std::vector<int>{66, 66}));
    // The tied F keeps the 66 of the chain's first note, but its sharp does not spread: the untied
    // F later in the bar is 65. In bar 0 the second F is 66, as the written sharp still holds
    // there.
    EXPECT_EQ(KeysOf(*MeasureAt(*part, 1)), (std::vector<int>{66, 65}));
    EXPECT_EQ(KeysOf(*MeasureAt(*part, 2)), (std::vector<int>{66, 65}));

    struct Case {
        int bar;
        int start;   // -1: none
        int end;
        int first;
        int last;
    };
    // Start and end name the directly tied neighbour, first and last the ends of the whole chain.
    // Bar 2 has start 1 but first 0. Bar 3 has no neighbours, and its chain is the bar itself.
    const Case cases[] = {{0, -1, 1, 0, 2}, {1, 0, 2, 0, 2}, {2, 1, -1, 0, 2}, {3, -1, -1, 3, 3}};
    for (const Case& c : cases) {
        const CMeasure* m = MeasureAt(*part, c.bar);
        const CMeasure* start = m->GetTieStartMeasure();
        const CMeasure* end = m->GetTieEndMeasure();
        EXPECT_EQ(start ? start->GetIndex() : -1, c.start) << c.bar;
        EXPECT_EQ(end ? end->GetIndex() : -1, c.end) << c.bar;
        // GetTieChain answers through these references, and must set both even for an untied bar,
        // since they are dereferenced right after.
        CMeasure* first = nullptr;
        CMeasure* last = nullptr;
        m->GetTieChain(first, last);
        EXPECT_EQ(first->GetIndex(), c.first) << c.bar;
        EXPECT_EQ(last->GetIndex(), c.last) << c.bar;
    }
}

TEST(MeasureTimeTest, ClefInForceAndRedundantStartClefs)
{
    auto part = LoadEmptyStaff(2);
    CMeasure* m0 = MeasureAt(*part, 0);
    CMeasure* m1 = MeasureAt(*part, 1);
    CMeasureFiller f0(*m0, 5000), f1(*m1, 6000);
    CClefChunk* bass = f0.Clef(0, CLEF_BASS);
    CClefChunk* treble = f0.Clef(0x4000, CLEF_TREBLE);
    f0.Stem(f0.Event(0x5000), 0, 4, {{C4, 0}});
    CClefChunk* repeated = f1.Clef(0, CLEF_TREBLE);
    f1.Stem(f1.Event(0x2000), 0, 4, {{C4, 0}});
    part->GetGrid()->RelinkKeysAndClefs();
    struct Case {
        int position;
        const CClefChunk* clef;
    };
    // A clef counts from its own position on: 0x3FFF still has the bass clef, 0x4000 already the
    // treble.
    const Case cases[] = {{0, bass}, {0x3FFF, bass}, {0x4000, treble}, {0x7000, treble}};
    for (const Case& c : cases) EXPECT_EQ(m0->GetClefAt(c.position), c.clef) << c.position;
    EXPECT_EQ(m0->GetEndClef(), treble);
    EXPECT_EQ(KeysOf(*m0), std::vector<int>{60});   // after the change to treble

    // The treble clef at the start of bar 1 repeats the clef in force: it goes.
    EXPECT_EQ(m1->GetStartClef(), repeated);
    m1->RemoveRedundantStartClefs(nullptr);
    // With its own clef removed, bar 1 falls back on the treble clef of bar 0, which then answers
    // as both its start and its end clef. The pitch of its C4 does not change.
    EXPECT_FALSE(m1->HasChunkWithTag(TAG_CLEF));
    EXPECT_EQ(m1->GetEndClef(), treble);
    EXPECT_EQ(m1->GetStartClef(), treble);
    EXPECT_EQ(KeysOf(*m1), std::vector<int>{60});
}

TEST(MeasureTimeTest, TablaturePitches)
{
    auto part = LoadEmptyStaff(1);
    CMeasure* m = MeasureAt(*part, 0);
    struct Case {
        const char* name;
        int lines;
        // Used when the clef is first added; later rows find that clef already in the measure.
        int tuned;   // the clef's own pitch of string 0; -1: no tablature clef
        int string;
        int fret;
        int expected;
    };
    // Open string 0 is 52 in standard tuning, so fret 3 gives 55. Past the sixth string the fret
    // number alone remains: 2. A clef that tunes string 0 to 38 gives 38 + 3 = 41, while string 1,
    // which it does not set, keeps its standard 57.
    const Case cases[] = {
        {"six lines: standard tuning", 6, -1, 0, 3, 55},
        {"five lines: an octave lower", 5, -1, 5, 0, 64},
        {"past the sixth string", 6, -1, 6, 2, 2},
        {"the clef's tuning", 6, 38, 0, 3, 41},
        {"the clef's tuning, a string it does not set", 6, 38, 1, 0, 57},
    };
    // All rows share one measure and the clef stays once added, so rows without a tablature clef
    // have to come before the tuned ones.
    CMeasureFiller fill(*m);
    for (const Case& c : cases) {
        m->SetParam(CMeasure::PARAM_LINE_COUNT, c.lines);
        if (c.tuned >= 0 && !m->HasChunkWithTag(TAG_CLEF)) {
            fill.Clef(0, CLEF_TABLATURE)->SetTabStringPitch(0, c.tuned);
            // Makes the new clef the one in force before its tuning is asked for.
            part->GetGrid()->RelinkKeysAndClefs();
        }
        EXPECT_EQ(m->GetTabPitch(c.string, c.fret), c.expected) << c.name;
    }
}

TEST(MeasureTimeTest, NoteValueCodesAreHeldToTheValidOnes)
{
    struct Case {
        int code;
        int dots;
        int length;
    };
    // Lengths here use a different scale from the measure times: code 5 is 8192, and one dot adds
    // 4096 for 12288. Each dot adds half of the previous part, so code 3 with two dots is 32768 +
    // 16384 + 8192 = 57344. The codes tested above 9 are held to 512, and -5 gets the length of
    // code 1.
    const Case cases[] = {
        {0, 0, 16384}, {3, 2, 57344}, {5, 1, 12288}, {9, 0, 512}, {1, 0, 131072},
        {19, 0, 512}, {36, 0, 512}, {0x7FFFFFFF, 3, 512 + 256 + 128 + 64}, {-5, 0, 131072},
    };
    for (const Case& c : cases) EXPECT_EQ(GetNoteValueLength(c.code, c.dots), c.length) << c.code;
    // No code divides by 0 in the tempo conversions.
    EXPECT_EQ(QuarterBpmToTempo(120, 40, 0), 120 * 32);
    EXPECT_EQ(TempoToQuarterBpm(4, 1, 80), 120);   // a dotted quarter at 80 is a quarter at 120
}

} // namespace

namespace {

// Pitches and start times must both follow a move without a further call to RelinkKeysAndClefs or
// RecalcTimes; the test calls them just once, before the move.
TEST(MeasureTimeTest, MovingAnEventRecomputesPitchesAndTimes)
{
    auto part = LoadEmptyStaff(1);
    CMeasure* m = MeasureAt(*part, 0);
    m->GetSystem()->ChangeTimeSignature(4, 4);
    CMeasureFiller fill(*m);
    CVerticalEventChunk* plain = fill.Event(0x1000);
    fill.Stem(plain, 0, 3, {{F4, 0}});
    CVerticalEventChunk* sharp = fill.Event(0x5000);
    fill.Stem(sharp, 0, 3, {{F4, ACC_SHARP}});
    part->GetGrid()->RelinkKeysAndClefs();
    part->GetGrid()->RecalcTimes();
    // The plain F comes before the sharp here, so the accidental does not reach it and it stays
    // 65.
    EXPECT_EQ(KeysOf(*m), (std::vector<int>{65, 66}));
    EXPECT_EQ(sharp->GetStartTime(), 2 * kQuarter);
    // The sharp moves in front: the plain F now follows it in the bar.
    sharp->ChangePosition(nullptr, 0x0800);
    // KeysOf reads in list order, so the first 66 is now the moved sharp and the second is the
    // plain F under its influence.
    EXPECT_EQ(KeysOf(*m), (std::vector<int>{66, 66}));
    EXPECT_EQ(sharp->GetStartTime(), 0);
    // The two half notes have traded places: the plain one now waits for the moved one to end, at
    // 86016.
    EXPECT_EQ(plain->GetStartTime(), 2 * kQuarter);
}

} // namespace

}  // namespace measure_time_test
