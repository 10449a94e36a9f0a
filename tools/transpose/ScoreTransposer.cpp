/*
 * Moves the notes, rests, chord symbols and slur ends of a list of measures to a new key, clef or
 * pitch, then rewrites signatures or clefs, mends ties and refreshes pitches and MIDI.
 * RunTransposition hands Run to a progress worker; Run walks the measures with a Pass, whose
 * source context describes the music as it stands and whose target context describes the result.
 * Both contexts pick up accidentals on the way, so elements are visited in measure order. Keys and
 * clefs are read during that walk and therefore rewritten after it. SetAction must come before
 * Run.
 */
#include "tools/transpose/ScoreTransposer.h"

#include "midi/model/MidiMeasure.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/TieChunk.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"
#include "view/ScoreSelection.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace {

// Position words: 0x7F80 + the position byte in the low 16 bits (0x8000 the bottom line, 0x8004
// the middle line); placement words of symbols and arc points hold the same in bits 8..23.
constexpr int kPositionBase = 0x7F80;
constexpr int kMiddleLine = 0x8004;
// One above the middle line, which is position 132 (0x8004 - 0x7F80): a head at 132 gets its tie
// below, one at 133 above.
constexpr int kTieBelowLimit = 133;

// The word 0x8000 gives position 128. The 0..255 check matters because TransposePosition takes the
// position in the low byte of a word, with the accidental code above it.
bool PositionOfWord(int word, int& position)
{
    position = (word & 0xFFFF) - kPositionBase;
    return position >= 0 && position <= 255;
}

int WithPosition(int word, int position)
{
    return (word & ~0xFFFF) | (kPositionBase + position);
}

int ClefKindOf(const CClefChunk* clef)
{
    const int kind = clef ? clef->GetKind() : 1;
    return kind == 0 ? 1 : kind;
}

// Percussion and tablature staves map positions to drums and strings, not to pitches.
bool IsPitchedClef(int kind)
{
    return kind >= 1 && kind <= 9;
}

// Signed fifths: three flats give -3, two sharps 2, and a measure without a signature 0.
int KeyOf(const CMeasure* measure)
{
    const CKeySignatureChunk* key = measure->GetKeySignature();
    if (!key) return 0;
    return key->GetKind() == CKeySignatureChunk::kFlats ? -key->GetCount() : key->GetCount();
}

// Folds by twelve fifths, which leads to the enharmonic key: 9 becomes -3 (three flats) and -8
// becomes 4.
int BringIntoKeys(int k)
{
    while (k > 7) k -= 12;
    while (k < -7) k += 12;
    return k;
}

int LowWord(int word)
{
    return word & 0xFFFF;
}

// The mid position word of a stem's notes (its lowest and highest head), in the low 16 bits.
int MidPositionOf(const CStemChunk* stem)
{
    const CNoteChunk* low = stem->GetFirstNote();
    const CNoteChunk* high = stem->GetLastNote();
    if (!low || !high) return kMiddleLine;
    return (LowWord(low->GetPositionWord()) + LowWord(high->GetPositionWord())) / 2;
}

// The number of voice slots that hold an entry in any vertical event of the measure.
int CountVoicesInUse(const CMeasure* measure)
{
    // Rests count as well as stems, so a second voice that holds nothing but rests keeps the
    // measure from being treated as single-voiced.
    bool used[CVerticalEventChunk::kVoices] = {};
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
        if (!event) continue;
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
            if (event->GetVoiceEntry(v)) used[v] = true;
    }
    return static_cast<int>(std::count(std::begin(used), std::end(used), true));
}

}  // namespace

// The state of one run: the two contexts of the measure being walked, the ties met, the staves
// whose MIDI is to be regenerated.
struct CScoreTransposer::Pass {
    CScoreTransposer& owner;
    COperationTransaction* t;
    // The measure as it stands: its clef, its key and the accidentals met so far.
    TransposeKeyContext source;
    // The same for the result; its failure flag stays raised across measures until Run reads it.
    TransposeKeyContext target;
    int targetClef = 1;  // clef mode: the new clef
    // Arguments for ComputeInterval. In clef mode Run puts the octave shift in value, since the
    // new clef goes to targetClef.
    int value = 0;
    int movement = 0;
    // Kept in the order met; seenTies stops a tie from being listed twice when both its notes are
    // walked.
    std::vector<CTieChunkData*> ties;
    std::unordered_set<const CTieChunkData*> seenTies;
    std::set<CStaff*> staves;

    // Copies the transaction pointer, so SetAction must have run before a Pass is built.
    explicit Pass(CScoreTransposer& o) : owner(o), t(o.m_transaction) {}

    void Compute()
    {
        target.ComputeInterval(source, movement, value);
    }

    // A position moved without an accidental of its own (rests, chord symbols, slur ends): worked
    // on copies so that the measure's alteration tables stay those of its notes.
    bool MovePlain(int position, int& moved)
    {
        TransposeKeyContext s = source;
        TransposeKeyContext d = target;
        // Cleared on the copy so that an earlier failure in the pass is not taken for one of this
        // position.
        d.failure = 0;
        const WORD result = d.TransposePosition(static_cast<WORD>(position), s, owner.m_strategy);
        if (d.failure) {
            target.failure = 1;
            return false;
        }
        moved = result & 0xFF;
        return true;
    }

    void StartMeasure(CMeasure* measure)
    {
        const int clef = ClefKindOf(measure->GetStartClef());
        source.clefKind = clef;
        target.clefKind = owner.m_mode == TRANSPOSE_MODE_CLEF ? targetClef : clef;
        const int key = KeyOf(measure);
        source.oldKey = source.newKey = key;
        target.oldKey = key;
        target.newKey = owner.m_mode == TRANSPOSE_MODE_KEY ? key + owner.m_value : key;
        source.mode = target.mode = owner.m_mode;
        Compute();
        // The interval computation shifts the source's new key along with the target's; the
        // source's table is that of the measure's own key.
        source.FillAlterations(key);
        // Must follow Compute, which folds newKey: 4 sharps plus 5 fifths make 9, folded to -3, so
        // three letters are lowered. Taken before the fold, 9 would raise all seven letters.
        target.FillAlterations(target.newKey);
    }

    // A clef change inside the measure. In clef mode the target stays on the new clef, so the
    // interval between the two clefs has to be worked out again. The alteration tables are left
    // alone: they are indexed by diatonic step rather than by staff position, so accidentals met
    // before the clef still hold after it.
    void Clef(const CClefChunk* clef)
    {
        source.clefKind = ClefKindOf(clef);
        if (owner.m_mode != TRANSPOSE_MODE_CLEF) target.clefKind = source.clefKind;
        Compute();
    }

    void ChordSymbol(CGuitarChordChunk* chord)
    {
        chord->SetPropertiesOwner(chord->GetDocProperties());
        if (owner.m_mode == TRANSPOSE_MODE_KEY && owner.m_transposeSymbols) {
            // With the notes kept at pitch the interval is 0 and the symbols are merely respelt: C
            // sharp becomes D flat when the new key has flats.
            const ChordSymbolTransposer symbols(target.semitoneInterval, owner.m_askForNewChord);
            CGuitarChunkData record = chord->GetChord();
            const int key = BringIntoKeys(target.newKey);
            record.root = symbols.TransposeNote(record.root, key);
            record.bass = symbols.TransposeNote(record.bass, key);
            if (!(record == chord->GetChord())) chord->ChangeChord(t, record, chord->GetDisplayMode());
        }
        const DWORD word = chord->GetVerticalPlacement();
        const int position = static_cast<int>((word >> 8) & 0xFFFF) - kPositionBase;
        int moved = 0;
        // A placement outside the position range is left alone without counting as a failure,
        // while a position that MovePlain cannot place raises the flag.
        if (position < 0 || position > 255 || !MovePlain(position, moved)) return;
        const DWORD placement = (word & 0xFF0000FFu) | (static_cast<DWORD>(kPositionBase + moved) << 8);
        if (placement != word) chord->ChangeVerticalPlacement(t, placement);
    }

    // A slur's start anchor moves point 0, its end anchor point 3; each point keeps its x, its
    // staff bits and its low byte.
    void SlurEnd(CLongChunkEnd* anchor)
    {
        auto* slur = dynamic_cast<CSlurChunkData*>(anchor->GetData());
        if (!slur) return;
        const bool start = anchor->IsStart();
        const int y = slur->GetEndPosition(start);
        const int position = static_cast<int>((static_cast<unsigned>(y) >> 8) & 0xFFFF) - kPositionBase;
        int moved = 0;
        if (position < 0 || position > 255 || !MovePlain(position, moved)) return;
        const int newY = static_cast<int>((static_cast<unsigned>(y) & 0xFF0000FFu) | (static_cast<unsigned>(kPositionBase + moved) << 8));
        if (newY != y) slur->ChangeEndPosition(t, start, newY);
    }

    void Rest(CRestChunk* rest)
    {
        const int word = rest->GetBasePitch();
        int position = 0;
        int moved = 0;
        if (!PositionOfWord(word, position) || !MovePlain(position, moved)) return;
        if (moved != position) rest->ChangeBasePitch(t, WithPosition(word, moved));
    }

    void Note(CNoteChunk* note)
    {
        // Gathered before anything can return, so that Run checks the ties even when this note
        // stays put: the note at the other end may still move.
        for (CTieChunkData* tie : {note->GetTieIn(), note->GetTieOut()})
            if (tie && seenTies.insert(tie).second) ties.push_back(tie);
        const int word = note->GetPositionWord();
        int position = 0;
        if (!PositionOfWord(word, position)) {
            target.failure = 1;
            return;
        }
        const int code = note->GetAccidental() & 0xFF;
        // The accidental code travels in the high byte. The call may also update the alteration
        // tables of both contexts, so the order of the notes decides which of them need an
        // accidental.
        const WORD result = target.TransposePosition(static_cast<WORD>(position | (code << 8)), source, owner.m_strategy);
        const int moved = result & 0xFF;
        const int newCode = result >> 8;
        // Also the way out for a note that cannot be placed: TransposePosition then returns its
        // input unchanged and has raised the failure flag.
        if (moved == position && newCode == code) return;
        const int newWord = WithPosition(word, moved);
        if (newWord != word) note->ChangePitch(t, newWord, true);
        if (newCode != code) note->ChangeAccidental(t, newCode);
        const bool below = moved < kTieBelowLimit;
        // Walks back through the chain of ties ending at this note and puts them on the side that
        // suits it, so the last changed note of a chain decides. The step limit ends the walk
        // should the chain loop.
        int steps = 0;
        for (CTieChunkData* tie = note->GetTieIn(); tie && steps < CNoteChunk::kMaxTieWalk; ++steps) {
            if (tie->IsBelow() != below) tie->ChangeProperty(t, CTieChunkData::PROPERTY_BELOW, below ? 1 : 0);
            const CNoteChunk* first = tie->GetStartNote();
            tie = first ? first->GetTieIn() : nullptr;
        }
    }

    void Event(CVerticalEventChunk* event, bool singleVoice)
    {
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry) continue;
            if (auto* rest = dynamic_cast<CRestChunk*>(entry)) {
                if (owner.m_moveRests) Rest(rest);
                continue;
            }
            auto* stem = dynamic_cast<CStemChunk*>(entry);
            if (!stem || (owner.m_voice >= 0 && owner.m_voice != v)) continue;
            // The stem re-sorts its notes as they move: the order is taken first.
            std::vector<CNoteChunk*> notes;
            for (int i = 0; i < stem->GetNoteCount(); ++i) notes.push_back(stem->GetNote(i));
            for (CNoteChunk* note : notes) Note(note);
            // Comes after the loop over the notes because the direction is judged by their final
            // positions. A beam is judged again at each of its stems that is met here; the call at
            // the last one sees all their heads moved and may turn back what an earlier call
            // turned.
            if (singleVoice && owner.m_adjustStems) {
                if (CBeamChunkData* beam = stem->GetBeam()) owner.AdjustBeam(beam);
                else owner.AdjustStem(stem);
            }
        }
    }

    void Measure(CMeasure* measure)
    {
        StartMeasure(measure);
        const bool singleVoice = CountVoicesInUse(measure) == 1;
        // Edits may re-sort the list (a moved chord symbol keeps its position, but be safe): the
        // elements are taken first.
        std::vector<CMeasureChunk*> chunks;
        for (int i = 0; i < measure->GetChunkCount(); ++i) chunks.push_back(measure->GetChunk(i));
        for (CMeasureChunk* chunk : chunks) {
            // An edit made earlier in the walk may have taken a copied element out of the measure.
            if (!measure->HoldsChunk(chunk)) continue;
            // Clefs are handled whatever the current kind, so that a pitched clef ends the
            // skipping that a percussion or tablature clef began.
            if (auto* clef = dynamic_cast<CClefChunk*>(chunk)) {
                Clef(clef);
            } else if (!IsPitchedClef(source.clefKind)) {
                continue;
            } else if (auto* chord = dynamic_cast<CGuitarChordChunk*>(chunk)) {
                ChordSymbol(chord);
            } else if (auto* anchor = dynamic_cast<CLongChunkEnd*>(chunk)) {
                SlurEnd(anchor);
            } else if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
                Event(event, singleVoice);
            }
        }
        // Marks the MIDI as stale for now; Run flushes the collected staves once the pitches have
        // been recalculated.
        if (auto* midi = dynamic_cast<CMidiMeasure*>(IMidiUpdateQueue::Of(measure))) midi->Invalidate(false);
        if (measure->GetStaff()) staves.insert(measure->GetStaff());
    }
};

CScoreTransposer::CScoreTransposer(CScoreEditController* controller, const CScoreSelection* selection, int partIndex,
                                   int firstBar, int lastBar, int keyAtOpening, int keyChosen, int staff, int voice,
                                   bool adjustStems, bool transposeSymbols, int mode, int strategy, int clefAtOpening,
                                   bool moveRests)
    : m_controller(controller), m_partIndex(partIndex), m_firstBar(firstBar), m_lastBar(lastBar),
      m_keyAtOpening(keyAtOpening), m_keyChosen(keyChosen), m_staff(staff), m_voice(voice), m_adjustStems(adjustStems),
      m_transposeSymbols(transposeSymbols), m_mode(mode), m_strategy(strategy), m_clefAtOpening(clefAtOpening),
      m_moveRests(moveRests)
{
    if (selection) m_measures = selection->GetMeasures();
}

CScoreTransposer::~CScoreTransposer() = default;

void CScoreTransposer::SetAction(COperationTransaction* transaction, int value, int secondValue, bool askForNewChord)
{
    m_transaction = transaction;
    m_value = value;
    m_secondValue = secondValue;
    m_askForNewChord = askForNewChord;
    m_ready = true;
}

int32_t CScoreTransposer::Run(CProgressWorker* worker)
{
    // Three steps: the walk, the signatures or clefs, and the ties with the final refresh.
    if (worker) worker->BeginStage(3);
    if (!m_ready) {
        if (worker) {
            worker->Cancel();
            worker->EndStage();
        }
        return 0;
    }
    // Thousands of atoms of different targets: an atom looks back only a little way for one to
    // merge into (an atom of the same note comes right before it).
    constexpr size_t kMergeWindow = 16;
    // The previous window is kept and put back at the end, since the transaction belongs to the
    // caller.
    const size_t window = m_transaction ? m_transaction->SetMergeWindow(kMergeWindow) : 0;
    Pass pass(*this);
    pass.value = m_value;
    pass.movement = m_secondValue;
    // Clef mode reads the two action values differently: the first is the new clef, the second the
    // octaves. With 2 and 1, targetClef is 2 and value 1, which adds 12 semitones and 7 steps to
    // the interval.
    if (m_mode == TRANSPOSE_MODE_CLEF) {
        pass.targetClef = m_value;
        pass.value = m_secondValue;
        pass.movement = 0;
    }
    for (CMeasure* measure : m_measures)
        if (measure) pass.Measure(measure);
    if (worker) worker->Step(1);

    // Has to wait for the walk: StartMeasure and Clef take the old key and clef from the measures
    // and would work out wrong intervals from rewritten ones. The pitch mode changes neither.
    if (m_mode == TRANSPOSE_MODE_KEY) TransposeKeySignatures(worker);
    else if (m_mode == TRANSPOSE_MODE_CLEF) TransposeClefs(worker);
    if (worker) worker->Step(1);

    // Waits for the walk to end, as a tie's notes may lie in different measures. Where just one
    // end was moved, for example at the edge of the range, RepairTie brings the second note to the
    // first; a tie lacking a note or stem is deleted.
    for (CTieChunkData* tie : pass.ties) {
        const CNoteChunk* first = tie->GetStartNote();
        const CNoteChunk* second = tie->GetEndNote();
        if (first && second && first->GetPositionWord() == second->GetPositionWord()) continue;
        if (!RepairTie(tie)) tie->Delete(m_transaction, 0);
    }

    CScore* score = m_controller ? m_controller->GetScore() : nullptr;
    if (!score && !m_measures.empty() && m_measures.front() && m_measures.front()->GetStaff() &&
        m_measures.front()->GetStaff()->GetPart())
        score = m_measures.front()->GetStaff()->GetPart()->GetScore();
    if (score) score->RelinkKeysAndClefs();
    // After the relink, so that pitches follow the rewritten keys and clefs; the MIDI flush comes
    // later still, when the pitches are final.
    for (CMeasure* measure : m_measures)
        if (measure) measure->RecalcPitches();
    for (CStaff* staff : pass.staves) staff->FlushMidiUpdates();
    if (m_transaction) m_transaction->SetMergeWindow(window);
    // A note that failed has kept its place while the others moved; the pass still counts as run
    // and returns 1.
    if (pass.target.failure) m_failed = true;
    if (worker) {
        worker->Step(1);
        worker->EndStage();
    }
    return 1;
}

void CScoreTransposer::TransposeKeySignatures(CProgressWorker* worker)
{
    // Signatures change only where needed: at the start of each run of listed measures and where a
    // signature begins inside a run (the measures between follow theirs). The measure after a run
    // keeps the key it had: it gets a signature of its own first. Last measure first.
    const std::unordered_set<const CMeasure*> listed(m_measures.begin(), m_measures.end());
    if (worker) worker->BeginStage(std::max<int>(1, static_cast<int>(m_measures.size())));
    // Going backwards gives the measure after a run its old key before the run's first measure
    // changes. With measures 5 and 6 listed, 7 receives its own copy of the key while 6 is
    // handled, and 5 is rewritten afterwards; forwards, 7 would copy the new key.
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        CMeasure* measure = *it;
        if (measure) {
            CMeasure* next = measure->GetNextMeasure();
            if (next && !listed.count(next) && !next->OwnsKeySignature())
                if (const CKeySignatureChunk* kept = next->GetKeySignature()) {
                    const int count = kept->GetCount();
                    const int kind = kept->GetKind();
                    const bool courtesy = kept->IsCourtesy();
                    if (CKeySignatureChunk* own = InsertKeySignature(m_transaction, NewElementId(m_transaction, next), next))
                        own->ChangeKey(m_transaction, count, kind, courtesy);
                }
            const CMeasure* previous = measure->GetPrevMeasure();
            if (!previous || !listed.count(previous) || measure->OwnsKeySignature()) {
                // Two flats with a value of -7 make -9, folded to 3 and written as three sharps.
                const int c = BringIntoKeys(KeyOf(measure) + m_value);
                measure->ChangeKeySignature(m_transaction, std::abs(c),
                                            c < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps, false);
            }
        }
        if (worker) worker->Step(1);
    }
    if (worker) worker->EndStage();
}

void CScoreTransposer::TransposeClefs(CProgressWorker* worker)
{
    // Clefs already in the measure take the new kind rather than being replaced: a replaced clef
    // would come back behind the elements at its position on undo.
    const int kind = m_value;
    const std::unordered_set<const CMeasure*> listed(m_measures.begin(), m_measures.end());
    // The clef each following measure starts with, taken before anything changes.
    std::vector<int> restores;
    for (CMeasure* measure : m_measures) {
        CMeasure* next = measure ? measure->GetNextMeasure() : nullptr;
        // The 0 for a missing following measure is not used, as the insertion below tests next
        // first.
        restores.push_back(next ? ClefKindOf(next->GetClefAt(0)) : 0);
    }
    if (worker) worker->BeginStage(std::max<int>(1, static_cast<int>(m_measures.size())));
    // Runs forwards so that a new clef carries on. With measures 3 and 4 going from kind 1 to kind
    // 2, 3 gets a clef at position 0, the relink passes it on to 4, which then needs none, and 5
    // gets a clef of kind 1.
    for (size_t index = 0; index < m_measures.size(); ++index) {
        if (CMeasure* measure = m_measures[index]) {
            CMeasure* next = measure->GetNextMeasure();
            const int restore = restores[index];
            bool atStart = false;
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                auto* clef = dynamic_cast<CClefChunk*>(measure->GetChunk(i));
                if (!clef) continue;
                // A clef further inside does not count: the notes before it would stay under the
                // old clef.
                if (clef->GetPosition() == 0) atStart = true;
                if (clef->GetKind() != kind) clef->ChangeClef(m_transaction, kind);
            }
            if (!atStart && ClefKindOf(measure->GetClefAt(0)) != kind)
                if (CClefChunk* clef = InsertClefChunk(m_transaction, measure, 0, NewElementId(m_transaction, measure)))
                    clef->ChangeClef(m_transaction, kind);
            if (measure->GetStaff()) measure->GetStaff()->RelinkClefs();
            // A measure after the range keeps the clef it started with.
            const CClefChunk* nextStart = next ? next->GetClefAt(0) : nullptr;
            // The clef in force at position 0 may belong to an earlier measure, so its measure is
            // compared as well as its position.
            const bool nextOwns = nextStart && nextStart->GetMeasure() == next && nextStart->GetPosition() == 0;
            if (next && !listed.count(next) && !nextOwns && restore != kind)
                if (CClefChunk* clef = InsertClefChunk(m_transaction, next, 0, NewElementId(m_transaction, next)))
                    clef->ChangeClef(m_transaction, restore);
            if (measure->GetStaff()) measure->GetStaff()->RelinkClefs();
            measure->PropagateClef(measure->GetStartClef());
        }
        if (worker) worker->Step(1);
    }
    if (worker) worker->EndStage();
}

void CScoreTransposer::AdjustStem(CStemChunk* stem)
{
    if (!stem) return;
    // Heads whose mid lies at or below the middle line get a positive height, those above it a
    // negative one; the length is kept. With a mid of 0x8003, a height of -28 becomes 28.
    const int h = stem->GetStemHeight();
    const int mid = MidPositionOf(stem);
    if ((mid <= kMiddleLine && h < 0) || (mid > kMiddleLine && h > 0)) stem->ChangeStemHeight(m_transaction, -h);
}

void CScoreTransposer::AdjustBeam(CBeamChunkData* beam)
{
    if (!beam) return;
    long long weighted = 0;
    long long notes = 0;
    for (int i = 0; i < beam->GetMemberCount(); ++i) {
        const CStemChunk* stem = beam->GetMember(i);
        if (!stem) continue;
        weighted += static_cast<long long>(stem->GetNoteCount()) * MidPositionOf(stem);
        notes += stem->GetNoteCount();
    }
    // A beam without notes has no mean, and the division below needs a count above 0.
    if (notes == 0) return;
    // The division drops the fraction, so a mean less than one position above the middle line
    // counts as on it: a stem of three notes with mid 0x8006 and a single note at 0x8000 average
    // 0x8004.5, cut to 0x8004.
    const long long mean = weighted / notes;
    const bool down = beam->GetFirstStemSide();
    if ((mean > kMiddleLine && !down) || (mean <= kMiddleLine && down)) {
        beam->FlipSide(m_transaction);
        beam->UpdateSegments();
    }
}

bool CScoreTransposer::RepairTie(CTieChunkData* tie)
{
    if (!tie) return false;
    CNoteChunk* first = tie->GetStartNote();
    CNoteChunk* second = tie->GetEndNote();
    if (!first || !second || !first->GetStem() || !second->GetStem()) return false;
    const int word = second->GetPositionWord();
    if (word != first->GetPositionWord()) {
        // The low 16 bits come from the first note; what the second note's word holds above them
        // is kept.
        second->ChangePitch(m_transaction, (word & ~0xFFFF) | LowWord(first->GetPositionWord()), true);
        if (first->GetStem()->GetMeasure() != second->GetStem()->GetMeasure()) second->ChangeAccidental(m_transaction, 0);
    }
    return true;
}

namespace {

int32_t TranspositionWork(CProgressWorker* worker, void* data)
{
    return static_cast<CScoreTransposer*>(data)->Run(worker);
}

}  // namespace

int32_t RunTransposition(CScoreTransposer* transposer, IProgressSink* sink)
{
    // The transposer is borrowed for the length of the run and stays the caller's to delete.
    if (!transposer) return 0;
    CProgressWorker worker(&TranspositionWork, transposer);
    if (sink) worker.SetSink(sink);
    return worker.Run();
}
