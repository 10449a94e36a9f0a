// The transposition pass on small scores built through the model, with the song built from them:
// every sounding key moves by the interval asked (or stays), under every clef and key; spelling,
// chord symbols, slur ends, ties, stems and beams; one undo step back to the saved file.
#include "tests/midi/model/MidiChunkDocument.h"

#include "midi/convert/ScoreToMidi.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SpanningKinds.h"
#include "score/spanning/TieChunk.h"
#include "tools/progress/ProgressWorker.h"
#include "tools/transpose/ScoreTransposer.h"
#include "undo/ops/LongChunkOperations.h"
#include "view/ScoreSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace part_records;

constexpr int kQuarter = 1 << 7;
constexpr int kEighth = 1 << 8;
constexpr UINT kTranspose = 44184;

// The pitch on the middle line of clef kinds 1..9.
constexpr int kMiddleLinePitch[10] = {71, 71, 50, 64, 60, 57, 83, 59, 62, 38};

int KeyCount(const CMeasure* m)
{
    const CKeySignatureChunk* key = m->GetKeySignature();
    if (!key) return 0;
    return key->GetKind() == CKeySignatureChunk::kFlats ? -key->GetCount() : key->GetCount();
}

int Position(const CNoteChunk* note)
{
    return (note->GetPositionWord() & 0xFFFF) - 0x7F80;
}

// Two staves of some bars, loaded as the program loads a file (new objects take their ids from the
// document), and the song built from them; setup edits go unrecorded.
struct Song : CScoreModelDocumentData, IMidiDocument {
    explicit Song(int barCount = 3) : bars(barCount)
    {
        RegisterGridCreators();
        RegisterMidiChunkKinds();
        QsnCreatorMap creators;
        RegisterSpanningKinds(creators);
        RegisterArcKinds(creators);
        for (const auto& [tag, creator] : creators) RegisterQsnCreator(tag, creator);
        history.SetDocument(this);
        SetScore(&score, GetScoreModelFinder());
        SetSong(&song, &finder);
        song.SetDocument(this);
        song.SetInstrumentList(&instruments);
        score.SetDocument(this);
        // Loaded as LoadPart does, the grid taking its new ids from the document's counter, which
        // starts above the ids of the records.
        *CScoreModelDocumentData::GetIdCounter() = 100000;
        CQsnWriteStream w;
        WriteGridPart(w, {0, 0}, std::vector<std::vector<std::vector<DWORD>>>(static_cast<size_t>(bars)), [](CQsnWriteStream&) {});
        CQsnReadStream r(w, nullptr);
        CScoreObjectOwners loaded;
        EXPECT_TRUE(QsnChunkFactory(r, loaded));
        CScoreObjectList objects;
        for (const auto& o : loaded) objects.push_back(o.get());
        std::unique_ptr<CPart> made;
        for (auto& o : loaded)
            if (!made && o && o->GetTag() == TAG_PART) made = OwnerAs<CPart>(std::move(o));
        if (!made) return;
        made->PrepareForLoad(&score);
        CScoreIdMap map;
        BuildIdMap(loaded, map);
        map.insert_or_assign(made->GetId(), CLinkCandidate(static_cast<CScoreObject*>(made.get())));
        for (CScoreObject* o : objects) o->LinkChildren(map);
        CScoreObjectOwners dropped;
        EXPECT_TRUE(made->FinishLinks(dropped));
        CScoreObjectList reached;
        made->CollectObjects(reached);
        for (CScoreObject* o : reached) o->AfterLoad();
        PlaceLoadedVoices(reached);
        made->RelinkKeysAndClefs();
        made->RecalcTimes();
        part = made.get();
        score.AddPart(std::move(made));
        song.SetConversion(&CScoreMidiConversion::Instance());
        song.AttachScore(&score);
    }
    ~Song() override { song.AttachScore(nullptr); }

    // IMidiDocument
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return &transaction; }
    DWORD* GetIdCounter() override { return CScoreModelDocumentData::GetIdCounter(); }

    CMeasure* Cell(int k, int j) const { return part->GetGrid()->GetSystem(j)->GetMeasure(k); }
    CMidiPart* MidiPart() const { return song.GetPartCount() > 0 ? song.GetPart(0) : nullptr; }
    CMidiMeasure* MidiCell(int k, int j) const { return MidiPart()->GetTrack(1 + k)->GetMeasureByIndex(j); }
    std::vector<BYTE> Saved() { return SaveScore(score); }

    void SetClef(int staff, int kind)
    {
        for (int j = 0; j < bars; ++j) Cell(staff, j)->SetClefInRange(&plain, kind, 0, -1);
    }
    void SetKey(int staff, int key)
    {
        Cell(staff, 0)->ChangeKeySignature(&plain, std::abs(key), key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps, false);
    }
    CNoteChunk* Note(int staff, int bar, int key, double fraction, int voice = 0, int duration = kQuarter)
    {
        CNoteChunk* note = Cell(staff, bar)->InsertNoteAt(&plain, key, fraction, duration, voice);
        EXPECT_NE(note, nullptr) << "key " << key << " bar " << bar;
        return note;
    }
    // The measures of bars first..last of one staff (-1 both), staff by staff.
    CScoreSelection Selection(int first = 0, int last = -1, int staff = -1) const
    {
        CScoreSelection selection;
        if (last < 0) last = bars - 1;
        for (int k = 0; k < 2; ++k) {
            if (staff >= 0 && k != staff) continue;
            for (int j = first; j <= last; ++j) selection.AppendMeasure(Cell(k, j));
        }
        return selection;
    }
    // The keys of the song's notes, track by track and bar by bar.
    std::vector<int> SongKeys(int staff = -1) const
    {
        std::vector<int> keys;
        for (int k = 0; k < 2; ++k)
            if (staff < 0 || k == staff)
            for (int j = 0; j < bars; ++j) {
                CMidiMeasure* m = MidiCell(k, j);
                const size_t from = keys.size();
                for (int i = 0; m && i < m->GetEventCount(); ++i)
                    if (auto* note = dynamic_cast<CMidiNote*>(m->GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON)
                        keys.push_back(note->GetKey());
                // notes of one tick in either order
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end());
            }
        return keys;
    }
    // One recorded action "Transpose" around the pass; answers Run's result.
    int Transpose(int mode, int value, int second, int strategy = TRANSPOSE_LINK_ACCIDENTALS_TO_KEY, int voice = -1,
                  bool stems = true, bool symbols = true, bool rests = true, const CScoreSelection* selection = nullptr)
    {
        const CScoreSelection all = Selection();
        transposer = std::make_unique<CScoreTransposer>(nullptr, selection ? selection : &all, 0, 1, bars, 0, 0, -1, voice,
                                                        stems, symbols, mode, strategy, 1, rests);
        transposer->SetAction(&transaction, value, second, false);
        CQuietLoadScope quiet;
        transaction.Begin(kTranspose);
        const int result = RunTransposition(transposer.get());
        transaction.End();
        return result;
    }
    // After unrecorded setup: keys and times recomputed and the song built again from the score.
    void Rebuild()
    {
        part->GetGrid()->RelinkKeysAndClefsAndRecalcTimes();
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < bars; ++j) Cell(k, j)->RecalcPitches();
        song.AttachScore(nullptr);
        song.AttachScore(&score);
    }
    // The file as saved after the recalculation that follows every edit and undo: pitches, and
    // the shapes of the ties from their notes.
    std::vector<BYTE> SavedNow()
    {
        for (int k = 0; k < 2; ++k) {
            for (int j = 0; j < bars; ++j) Cell(k, j)->RecalcPitches();
            CStaff* staff = part->GetGrid()->GetStaff(k);
            for (int i = 0; i < staff->GetSpanningCount(); ++i)
                if (auto* tie = dynamic_cast<CTieChunkData*>(staff->GetLongChunkData(i))) tie->RecomputeShape();
        }
        return Saved();
    }
    // Undo, then pitches and the song computed again (undo leaves them to the document's refresh:
    // a tied note takes its key from the start of its chain, restored later in the undo).
    void UndoAndRefresh()
    {
        ASSERT_TRUE(history.Undo());
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < bars; ++j) Cell(k, j)->RecalcPitches();
        song.AttachScore(nullptr);
        song.AttachScore(&score);
    }

    int bars;
    CMidiObjectFinder finder;
    COperationHistory history;
    COperationTransaction transaction{this, &history, CScoreModelDocumentData::GetIdCounter()};
    COperationTransaction plain{this, nullptr, CScoreModelDocumentData::GetIdCounter()};
    CMidiInstrumentList instruments{this};
    CMidi song;
    // Declared after the song: the score goes first and its objects leave their MIDI partners.
    CScore score;
    CPart* part = nullptr;
    std::unique_ptr<CScoreTransposer> transposer;
};

// Staff 0 under the clef and key: a tune around the middle line with chromatic notes, two voices
// in bar 1, a tie from bar 0 into bar 1; staff 1 a short bass line in the treble clef.
void FillTune(Song& s, int clef, int key)
{
    s.SetClef(0, clef);
    s.SetKey(0, key);
    s.SetKey(1, key);
    const int m = kMiddleLinePitch[clef];
    s.Note(0, 0, m - 7, 0.0);
    s.Note(0, 0, m + 1, 0.25);
    s.Note(0, 0, m + 1, 0.5);   // the same chromatic step again in the bar
    CNoteChunk* from = s.Note(0, 0, m - 2, 0.75);
    CNoteChunk* to = s.Note(0, 1, m - 2, 0.0);
    if (from && to) {
        EXPECT_NE(from->CreateTie(&s.plain, to, false, true), nullptr);
    }
    s.Note(0, 1, m + 6, 0.25);
    s.Note(0, 1, m - 5, 0.25, 1);
    s.Note(0, 2, m + 10, 0.0);
    s.Note(0, 2, m - 3, 0.5);
    s.Note(1, 0, 55, 0.0);
    s.Note(1, 1, 58, 0.0);
    s.Note(1, 2, 61, 0.5);
    s.Rebuild();
}

std::vector<int> Shifted(std::vector<int> keys, int n)
{
    for (int& k : keys) k += n;
    return keys;
}

}  // namespace

TEST(ScoreTransposerPitch, EverySoundingKeyMovesByTheSemitonesUnderEveryClefAndKey)
{
    for (int clef = 1; clef <= 9; ++clef) {
        for (int key = -7; key <= 7; ++key) {
            Song s;
            FillTune(s, clef, key);
            const std::vector<int> before = s.SongKeys();
            ASSERT_GE(before.size(), 11u);
            const std::vector<BYTE> saved = s.SavedNow();
            for (int strategy : {TRANSPOSE_KEEP_LINE_SPACE, TRANSPOSE_LINK_ACCIDENTALS_TO_KEY}) {
                for (int n = -12; n <= 12; ++n) {
                    SCOPED_TRACE("clef " + std::to_string(clef) + " key " + std::to_string(key) + " strategy " +
                                 std::to_string(strategy) + " n " + std::to_string(n));
                    ASSERT_EQ(s.Transpose(TRANSPOSE_MODE_PITCH, n, 0, strategy), 1);
                    EXPECT_EQ(s.SongKeys(), Shifted(before, n));
                    EXPECT_FALSE(s.transposer->HasFailed());
                    // the key signatures stay
                    EXPECT_EQ(KeyCount(s.Cell(0, 2)), key);
                    s.UndoAndRefresh();
                    ASSERT_EQ(s.SongKeys(), before);
                }
            }
            EXPECT_EQ(s.SavedNow(), saved);
        }
    }
}

TEST(ScoreTransposerKey, SoundingKeysMoveByTheComputedIntervalAndKeySignaturesWrap)
{
    for (int clef = 1; clef <= 9; ++clef) {
        for (int key = -7; key <= 7; ++key) {
            Song s;
            FillTune(s, clef, key);
            const std::vector<int> before = s.SongKeys();
            for (int delta : {-14, -3, 2, 9}) {
                for (int movement : {0, 1, -1, 2}) {
                    SCOPED_TRACE("clef " + std::to_string(clef) + " key " + std::to_string(key) + " delta " +
                                 std::to_string(delta) + " movement " + std::to_string(movement));
                    TransposeKeyContext source;
                    TransposeKeyContext target;
                    source.mode = target.mode = TRANSPOSE_MODE_KEY;
                    source.oldKey = source.newKey = target.oldKey = key;
                    target.newKey = key + delta;
                    target.ComputeInterval(source, movement, delta);
                    const int shift = movement == 0 ? 0 : target.semitoneInterval;
                    ASSERT_EQ(s.Transpose(TRANSPOSE_MODE_KEY, delta, movement), 1);
                    EXPECT_EQ(s.SongKeys(), Shifted(before, shift));
                    int wrapped = key + delta;
                    while (wrapped > 7) wrapped -= 12;
                    while (wrapped < -7) wrapped += 12;
                    for (int k = 0; k < 2; ++k)
                        for (int j = 0; j < s.bars; ++j) EXPECT_EQ(KeyCount(s.Cell(k, j)), wrapped);
                    s.UndoAndRefresh();
                    ASSERT_EQ(s.SongKeys(), before);
                }
            }
        }
    }
}

TEST(ScoreTransposerKey, KeySignatureWrapping)
{
    struct Row {
        int key;
        int delta;
        int expected;
    };
    const Row rows[] = {{6, 3, -3}, {7, 1, -4}, {-7, -1, 4}, {7, 7, 2}, {0, -14, -2}, {-2, 2, 0}};
    for (const Row& r : rows) {
        Song s(1);
        s.SetKey(0, r.key);
        s.SetKey(1, r.key);
        s.Transpose(TRANSPOSE_MODE_KEY, r.delta, 0);
        EXPECT_EQ(KeyCount(s.Cell(0, 0)), r.expected) << r.key << " + " << r.delta;
    }
}

TEST(ScoreTransposerClef, SoundingKeysStayOrMoveByOctavesAndTheClefsChange)
{
    for (int from = 1; from <= 9; ++from) {
        Song s;
        FillTune(s, from, -2);
        const std::vector<int> before = s.SongKeys(0);
        const std::vector<int> other = s.SongKeys(1);
        for (int to = 1; to <= 9; ++to) {
            for (int octaves = -2; octaves <= 2; ++octaves) {
                SCOPED_TRACE("clef " + std::to_string(from) + " to " + std::to_string(to) + " octaves " + std::to_string(octaves));
                const CScoreSelection staff0 = s.Selection(0, -1, 0);
                ASSERT_EQ(s.Transpose(TRANSPOSE_MODE_CLEF, to, octaves, TRANSPOSE_LINK_ACCIDENTALS_TO_KEY, -1, true, true, true, &staff0), 1);
                EXPECT_EQ(s.SongKeys(0), Shifted(before, 12 * octaves));
                EXPECT_EQ(s.SongKeys(1), other);
                EXPECT_FALSE(s.transposer->HasFailed());
                for (int j = 0; j < s.bars; ++j) {
                    ASSERT_NE(s.Cell(0, j)->GetStartClef(), nullptr);
                    EXPECT_EQ(s.Cell(0, j)->GetStartClef()->GetKind(), to);
                }
                s.UndoAndRefresh();
                ASSERT_EQ(s.SongKeys(0), before);
                EXPECT_EQ(s.Cell(0, 2)->GetStartClef()->GetKind(), from);
            }
        }
    }
}

// A note whose step leaves the alteration table stays where it is and the pass reports failure;
// the other notes still move.
TEST(ScoreTransposerPitch, ANoteOutsideTheTableStaysAndFails)
{
    Song s(1);
    CNoteChunk* high = s.Note(0, 0, 72, 0.0);
    CNoteChunk* plain = s.Note(0, 0, 64, 0.5);
    ASSERT_TRUE(high && plain);
    const int word = (high->GetPositionWord() & ~0xFFFF) | (0x7F80 + 165);  // step 74 under the treble clef
    high->SetPosition(word, true);
    s.Transpose(TRANSPOSE_MODE_PITCH, 2, 0);
    EXPECT_TRUE(s.transposer->HasFailed());
    EXPECT_EQ(high->GetPositionWord(), word);
    EXPECT_EQ(Position(plain), 129);  // E up a tone is F#
    EXPECT_EQ(plain->GetAccidental(), 128);
}

// Spelling in the score: positions and accidental codes after the pass.
TEST(ScoreTransposerPitch, SpellingByStrategy)
{
    struct Row {
        const char* name;
        int key;
        int value;
        int strategy;
        int midi;           // the note inserted (treble clef)
        int position;       // expected
        int accidental;
    };
    const Row rows[] = {
        {"C up a semitone, strategy 1: C#", 0, 1, 1, 60, 126, 128},
        {"E up a semitone, strategy 1: F", 0, 1, 1, 64, 129, 0},
        {"E up a semitone, strategy 0: E#", 0, 1, 0, 64, 128, 128},
        {"C down a semitone in F: B natural", -1, -1, 1, 60, 125, 8},
        {"F down a semitone in F: E", -1, -1, 1, 65, 128, 0},
        {"B up a tone, strategy 1: C#", 0, 2, 1, 71, 133, 128},
    };
    for (const Row& r : rows) {
        Song s(1);
        s.SetKey(0, r.key);
        CNoteChunk* note = s.Note(0, 0, r.midi, 0.0);
        ASSERT_NE(note, nullptr);
        s.Transpose(TRANSPOSE_MODE_PITCH, r.value, 0, r.strategy);
        EXPECT_EQ(Position(note), r.position) << r.name;
        EXPECT_EQ(note->GetAccidental(), r.accidental) << r.name;
        EXPECT_EQ(note->GetKey(false), r.midi + r.value) << r.name;
    }
}

// Chord symbols: roots and basses follow the key in the key mode (sharps or flats by the new key),
// and every mode moves the symbol's height.
TEST(ScoreTransposerSymbols, ChordRootsFollowTheKey)
{
    struct Row {
        int delta;      // from C major
        int movement;
        BYTE root;
        BYTE bass;
        BYTE newRoot;
        BYTE newBass;
    };
    constexpr BYTE C = 1, F = 4, G = 5, B = 7, kSharpBit = 0x40, kFlatBit = 0x80;
    const Row rows[] = {
        {-3, 1, G, 0, B | kFlatBit, 0},        // C to Eb: G becomes Bb
        {2, 1, F, B | kFlatBit, G, C},         // C to D: F becomes G, Bb becomes C
        {2, 0, F, 0, F, 0},                    // the sounding pitch kept: nothing moves
        {6, 1, C, 0, F | kSharpBit, 0},        // C to F#
    };
    for (const Row& r : rows) {
        Song s(1);
        s.Note(0, 0, 60, 0.0);
        auto chord = std::make_unique<CGuitarChordChunk>(s.part->GetGrid()->NewObjectId());
        CGuitarChunkData record = chord->GetChord();
        record.root = r.root;
        record.bass = r.bass;
        chord->SetChordRecord(record);
        chord->SetVerticalPlacement(0x8800000u | (static_cast<DWORD>(0x7F80 + 140) << 8) | 0x12);
        chord->SetPosition(0x100);
        auto* placed = dynamic_cast<CGuitarChordChunk*>(s.Cell(0, 0)->AddChunk(std::move(chord)));
        ASSERT_NE(placed, nullptr);
        s.Transpose(TRANSPOSE_MODE_KEY, r.delta, r.movement);
        EXPECT_EQ(placed->GetChord().root, r.newRoot) << r.delta;
        EXPECT_EQ(placed->GetChord().bass, r.newBass) << r.delta;
        TransposeKeyContext source, target;
        source.mode = target.mode = TRANSPOSE_MODE_KEY;
        target.newKey = r.delta;
        target.ComputeInterval(source, r.movement, r.delta);
        const int steps = r.movement == 0 ? 0 : target.stepInterval;
        EXPECT_EQ(placed->GetVerticalPlacement(), 0x8800000u | (static_cast<DWORD>(0x7F80 + 140 + steps) << 8) | 0x12);
    }
}

// Off in the symbols option, the key mode leaves the chord names.
TEST(ScoreTransposerSymbols, SymbolsOptionOff)
{
    Song s(1);
    auto chord = std::make_unique<CGuitarChordChunk>(s.part->GetGrid()->NewObjectId());
    CGuitarChunkData record = chord->GetChord();
    record.root = 5;
    chord->SetChordRecord(record);
    chord->SetPosition(0x100);
    auto* placed = dynamic_cast<CGuitarChordChunk*>(s.Cell(0, 0)->AddChunk(std::move(chord)));
    ASSERT_NE(placed, nullptr);
    s.Transpose(TRANSPOSE_MODE_KEY, 2, 1, 1, -1, true, false);
    EXPECT_EQ(placed->GetChord().root, 5);
}

// Stems of single-voice measures turn to suit their new place; with two voices in use, or with the
// stems option off, they stay.
TEST(ScoreTransposerStems, StemsTurnOnlyInSingleVoiceMeasures)
{
    struct Row {
        const char* name;
        int value;          // semitones
        bool secondVoice;
        bool stems;
        bool downAfter;
    };
    const Row rows[] = {
        {"low stem up moved high turns down", 12, false, true, true},
        {"low stem up moved a little stays", 2, false, true, false},
        {"two voices in use: no turn", 12, true, true, false},
        {"stems option off: no turn", 12, false, false, false},
    };
    for (const Row& r : rows) {
        Song s(1);
        CNoteChunk* note = s.Note(0, 0, 64, 0.0);  // E4 on the bottom line
        ASSERT_NE(note, nullptr);
        CStemChunk* stem = note->GetStem();
        stem->SetStemHeightDirect(CStemChunk::kDefaultStemHeight);
        if (r.secondVoice) s.Note(0, 0, 55, 0.5, 1);
        s.Rebuild();
        ASSERT_FALSE(stem->IsStemDown()) << r.name;
        s.Transpose(TRANSPOSE_MODE_PITCH, r.value, 0, 1, -1, r.stems);
        EXPECT_EQ(stem->IsStemDown(), r.downAfter) << r.name;
        EXPECT_EQ(stem->GetStemHeight(), r.downAfter ? -CStemChunk::kDefaultStemHeight : CStemChunk::kDefaultStemHeight) << r.name;
    }
}

// AdjustStem: by the mid position against the middle line and the direction.
TEST(ScoreTransposerStems, AdjustStemTable)
{
    struct Row {
        int midi;
        int height;
        int expected;
    };
    const Row rows[] = {
        {64, -1792, 1792},  // low, down: turns up
        {64, 1792, 1792},   // low, up: stays
        {71, -1792, 1792},  // on the middle line, down: turns up
        {72, 1792, -1792},  // above, up: turns down
        {72, -1792, -1792}, // above, down: stays
    };
    for (const Row& r : rows) {
        Song s(1);
        CNoteChunk* note = s.Note(0, 0, r.midi, 0.0);
        ASSERT_NE(note, nullptr);
        note->GetStem()->SetStemHeightDirect(r.height);
        CScoreTransposer transposer(nullptr, nullptr, 0, 1, 1, 0, 0, -1, -1, true, true, TRANSPOSE_MODE_PITCH, 1, 1, true);
        transposer.SetAction(&s.plain, 0, 0, false);
        transposer.AdjustStem(note->GetStem());
        EXPECT_EQ(note->GetStem()->GetStemHeight(), r.expected) << r.midi << " " << r.height;
    }
}

// A beam flips to the side its notes' mean asks for.
TEST(ScoreTransposerStems, BeamsFlipByTheMeanOfTheirNotes)
{
    for (int value : {0, 12}) {
        Song s(1);
        CNoteChunk* a = s.Note(0, 0, 64, 0.0, 0, kEighth);
        CNoteChunk* b = s.Note(0, 0, 65, 0.125, 0, kEighth);
        ASSERT_TRUE(a && b);
        s.Cell(0, 0)->BeamChunks(&s.plain, {a->GetStem(), b->GetStem()});
        s.Rebuild();
        CBeamChunkData* beam = a->GetStem()->GetBeam();
        ASSERT_NE(beam, nullptr);
        ASSERT_FALSE(beam->GetFirstStemSide());
        s.Transpose(TRANSPOSE_MODE_PITCH, value, 0);
        EXPECT_EQ(beam->GetFirstStemSide(), value == 12) << value;
    }
}

// A tie whose notes end on different positions is repaired: the second note takes the first's
// position and, in another measure, loses its accidental.
TEST(ScoreTransposerTies, ATieEndsOnOnePositionWithoutAccidentalAcrossMeasures)
{
    Song s(2);
    CNoteChunk* first = s.Note(0, 0, 66, 0.75);  // F#
    CNoteChunk* second = s.Note(0, 1, 66, 0.0);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->CreateTie(&s.plain, second, false, true), nullptr);
    // The second note written as Gb, the same key on another step.
    second->SetPosition((second->GetPositionWord() & ~0xFFFF) | (0x7F80 + 130), true);
    second->SetAccidental(32);
    s.Rebuild();
    s.Transpose(TRANSPOSE_MODE_PITCH, 0, 0, TRANSPOSE_KEEP_LINE_SPACE);
    EXPECT_EQ(second->GetPositionWord(), first->GetPositionWord());
    EXPECT_EQ(second->GetAccidental(), 0);
}

// RepairTie inside one measure keeps the second note's accidental; a tie without notes fails.
TEST(ScoreTransposerTies, RepairInOneMeasureKeepsTheAccidental)
{
    Song s(1);
    CNoteChunk* first = s.Note(0, 0, 66, 0.0);
    CNoteChunk* second = s.Note(0, 0, 66, 0.5);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->CreateTie(&s.plain, second, false, true), nullptr);
    second->SetPosition((second->GetPositionWord() & ~0xFFFF) | (0x7F80 + 130), true);
    second->SetAccidental(32);
    CScoreTransposer transposer(nullptr, nullptr, 0, 1, 1, 0, 0, -1, -1, true, true, TRANSPOSE_MODE_PITCH, 1, 1, true);
    transposer.SetAction(&s.plain, 0, 0, false);
    EXPECT_TRUE(transposer.RepairTie(first->GetTieOut()));
    EXPECT_EQ(second->GetPositionWord(), first->GetPositionWord());
    EXPECT_EQ(second->GetAccidental(), 32);
    EXPECT_FALSE(transposer.RepairTie(nullptr));
}

// A tie's below flag follows its end notes' new position (below the line above the middle).
TEST(ScoreTransposerTies, TiesTurnWithTheirNotes)
{
    Song s(2);
    CNoteChunk* first = s.Note(0, 0, 64, 0.75);
    CNoteChunk* second = s.Note(0, 1, 64, 0.0);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->CreateTie(&s.plain, second, false, true), nullptr);
    s.Rebuild();
    CTieChunkData* tie = first->GetTieOut();
    ASSERT_TRUE(tie && tie->IsBelow());
    s.Transpose(TRANSPOSE_MODE_PITCH, 12, 0);
    EXPECT_FALSE(tie->IsBelow());
    EXPECT_EQ(second->GetPositionWord(), first->GetPositionWord());
}

namespace {

// A slur on staff 0 from bar 0 to bar 1, its ends on position 138 with a low byte of their own.
CSlurChunkData* AddSlur(Song& s)
{
    CStaff* staff = s.part->GetGrid()->GetStaff(0);
    const DWORD id = s.part->GetGrid()->NewObjectId();
    if (!CreateLongChunkData(staff, CSlurChunkData::kTag, id, 0)) return nullptr;
    auto* slur = dynamic_cast<CSlurChunkData*>(staff->FindLongChunkData(id));
    if (!slur) return nullptr;
    EXPECT_TRUE(CreateLongChunkEnd(slur, s.Cell(0, 0), MakeTag("slu["), s.part->GetGrid()->NewObjectId(), 0x1000));
    EXPECT_TRUE(CreateLongChunkEnd(slur, s.Cell(0, 1), MakeTag("slu]"), s.part->GetGrid()->NewObjectId(), 0x1000));
    slur->SetPoint(0, 17, 0x08800A05);
    slur->SetPoint(3, 4000, 0x08800A07);
    return slur;
}

}  // namespace

// Slur ends move with the range: point 0 at the start anchor, point 3 at the end anchor, each
// keeping its x, staff bits and low byte; a slur half in the range moves one end.
TEST(ScoreTransposerSlurs, EachAnchorInTheRangeMovesItsPoint)
{
    struct Row {
        int last;    // last bar listed
        int start;   // point 0's y after
        int end;     // point 3's y after
    };
    const Row rows[] = {{1, 0x08801105, 0x08801107}, {0, 0x08801105, 0x08800A07}};
    for (const Row& r : rows) {
        Song s(2);
        s.Note(0, 0, 60, 0.0);
        CSlurChunkData* slur = AddSlur(s);
        ASSERT_NE(slur, nullptr);
        const CScoreSelection selection = s.Selection(0, r.last, 0);
        s.Transpose(TRANSPOSE_MODE_PITCH, 12, 0, 1, -1, true, true, true, &selection);
        EXPECT_EQ(slur->GetPoint(0).y, r.start) << r.last;
        EXPECT_EQ(slur->GetPoint(0).x, 17);
        EXPECT_EQ(slur->GetPoint(3).y, r.end) << r.last;
        EXPECT_EQ(slur->GetPoint(3).x, 4000);
    }
}

// Rests move with the rests option (whatever the voice setting); the voice setting picks the
// stems that move.
TEST(ScoreTransposerVoices, RestsAndTheChosenVoice)
{
    struct Row {
        int voice;
        bool rests;
        int voice0;     // positions after
        int voice1;
        int rest;
    };
    const Row rows[] = {
        {-1, true, 128 + 7, 126 + 7, 132 + 7},
        {0, true, 128 + 7, 126, 132 + 7},
        {1, false, 128, 126 + 7, 132},
    };
    for (const Row& r : rows) {
        Song s(1);
        CNoteChunk* upper = s.Note(0, 0, 64, 0.0, 0);
        CNoteChunk* lower = s.Note(0, 0, 60, 0.0, 1);
        CRestChunk* rest = s.Cell(0, 0)->InsertRestAt(&s.plain, 0.5, kQuarter, 2);
        ASSERT_TRUE(upper && lower && rest);
        s.Rebuild();
        s.Transpose(TRANSPOSE_MODE_PITCH, 12, 0, 1, r.voice, true, true, r.rests);
        EXPECT_EQ(Position(upper), r.voice0) << r.voice;
        EXPECT_EQ(Position(lower), r.voice1) << r.voice;
        EXPECT_EQ((rest->GetBasePitch() & 0xFFFF) - 0x7F80, r.rest) << r.voice;
    }
}

// Everything the pass touches in one action "Transpose": undo gives back the saved file byte for
// byte, redo the transposed one.
TEST(ScoreTransposerUndo, OneActionUndoesToTheSavedFile)
{
    for (int mode : {TRANSPOSE_MODE_CLEF, TRANSPOSE_MODE_KEY, TRANSPOSE_MODE_PITCH}) {
        Song s;
        FillTune(s, 2, 3);
        ASSERT_NE(AddSlur(s), nullptr);
        auto chord = std::make_unique<CGuitarChordChunk>(s.part->GetGrid()->NewObjectId());
        CGuitarChunkData record = chord->GetChord();
        record.root = 5;
        chord->SetChordRecord(record);
        chord->SetPosition(0x100);
        s.Cell(0, 1)->AddChunk(std::move(chord));
        s.Cell(1, 1)->InsertRestAt(&s.plain, 0.5, kQuarter, 1);
        s.Rebuild();
        const std::vector<BYTE> before = s.SavedNow();
        const int value = mode == TRANSPOSE_MODE_CLEF ? 4 : (mode == TRANSPOSE_MODE_KEY ? 5 : -7);
        ASSERT_EQ(s.Transpose(mode, value, mode == TRANSPOSE_MODE_KEY ? 2 : 1), 1);
        EXPECT_EQ(s.history.GetUndoLabelId(), kTranspose);
        const std::vector<BYTE> after = s.SavedNow();
        EXPECT_NE(after, before) << mode;
        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(s.SavedNow(), before) << mode;
        ASSERT_TRUE(s.history.Redo());
        EXPECT_EQ(s.SavedNow(), after) << mode;
    }
}

// Without an action the pass does nothing: result 0 and the worker's cancel flag raised.
TEST(ScoreTransposerRun, WithoutAnActionNothingHappens)
{
    Song s(1);
    CNoteChunk* note = s.Note(0, 0, 64, 0.0);
    ASSERT_NE(note, nullptr);
    const int word = note->GetPositionWord();
    const CScoreSelection selection = s.Selection();
    CScoreTransposer transposer(nullptr, &selection, 0, 1, 1, 0, 0, -1, -1, true, true, TRANSPOSE_MODE_PITCH, 1, 1, true);
    EXPECT_FALSE(transposer.IsReady());
    EXPECT_EQ(transposer.GetMeasures().size(), 2u);
    CProgressWorker worker([](CProgressWorker* w, void* data) { return static_cast<CScoreTransposer*>(data)->Run(w); }, &transposer);
    EXPECT_EQ(worker.Run(), 0);
    EXPECT_TRUE(worker.IsCancelled());
    EXPECT_EQ(note->GetPositionWord(), word);
}

// On the worker thread, with the progress filled to the end.
TEST(ScoreTransposerRun, RunsOnTheProgressWorker)
{
    Song s(2);
    CNoteChunk* note = s.Note(0, 0, 64, 0.0);
    ASSERT_NE(note, nullptr);
    s.Rebuild();
    const CScoreSelection selection = s.Selection();
    CScoreTransposer transposer(nullptr, &selection, 0, 1, 2, 0, 0, -1, -1, true, true, TRANSPOSE_MODE_PITCH, 1, 1, true);
    transposer.SetAction(&s.transaction, 2, 0, false);
    CHeadlessProgressSink sink;
    s.transaction.Begin(kTranspose);
    EXPECT_EQ(RunTransposition(&transposer, &sink), 1);
    s.transaction.End();
    EXPECT_EQ(note->GetKey(false), 66);
    EXPECT_EQ(RunTransposition(nullptr), 0);
}

// The bar after the range keeps its clef and its notes' sounding keys; no clef is added inside the
// range past its first bar.
TEST(ScoreTransposerClef, TheBarAfterTheRangeKeepsItsClef)
{
    Song s;
    FillTune(s, 1, 0);
    const std::vector<int> before = s.SongKeys(0);
    const CScoreSelection first2 = s.Selection(0, 1, 0);
    s.Transpose(TRANSPOSE_MODE_CLEF, 2, 0, 1, -1, true, true, true, &first2);
    EXPECT_EQ(s.SongKeys(0), before);
    EXPECT_EQ(s.Cell(0, 0)->GetStartClef()->GetKind(), 2);
    EXPECT_EQ(s.Cell(0, 1)->GetStartClef()->GetKind(), 2);
    EXPECT_EQ(s.Cell(0, 2)->GetStartClef()->GetKind(), 1);
    int clefs = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < s.Cell(0, j)->GetChunkCount(); ++i) clefs += s.Cell(0, j)->GetChunk(i)->GetTag() == TAG_CLEF;
    EXPECT_EQ(clefs, 2);  // the new clef in bar 0 and the old one again in bar 2
}

// Key signatures change where a run of listed bars starts and where a signature begins inside it;
// the bar after the run keeps its key, and no signature is added in between.
TEST(ScoreTransposerKey, SignaturesChangeOnlyWhereNeeded)
{
    Song s(4);
    s.SetKey(0, 2);
    s.Cell(0, 2)->ChangeKeySignature(&s.plain, 3, CKeySignatureChunk::kFlats, false);
    s.Rebuild();
    const CScoreSelection bars0to2 = s.Selection(0, 2, 0);
    s.Transpose(TRANSPOSE_MODE_KEY, 1, 0, 1, -1, true, true, true, &bars0to2);
    EXPECT_EQ(KeyCount(s.Cell(0, 0)), 3);
    EXPECT_EQ(KeyCount(s.Cell(0, 1)), 3);
    EXPECT_EQ(KeyCount(s.Cell(0, 2)), -2);
    EXPECT_EQ(KeyCount(s.Cell(0, 3)), -3);
    EXPECT_TRUE(s.Cell(0, 0)->OwnsKeySignature());
    EXPECT_FALSE(s.Cell(0, 1)->OwnsKeySignature());
    EXPECT_TRUE(s.Cell(0, 2)->OwnsKeySignature());
    EXPECT_TRUE(s.Cell(0, 3)->OwnsKeySignature());
    const CScoreSelection bar1 = s.Selection(1, 1, 0);
    s.Transpose(TRANSPOSE_MODE_KEY, -1, 0, 1, -1, true, true, true, &bar1);
    EXPECT_EQ(KeyCount(s.Cell(0, 0)), 3);
    EXPECT_EQ(KeyCount(s.Cell(0, 1)), 2);
    EXPECT_EQ(KeyCount(s.Cell(0, 2)), -2);
}
