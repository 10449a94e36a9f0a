/*
 * Chooses strings and frets for one event by exhaustive search. Assign drives the private steps in
 * a fixed order: collect and sort the notes, trim them to the string count, enumerate, score,
 * apply. The steps pass their data through the members, so FretOn and the enumeration work only
 * once Assign has set the measure and the string count. The notes and candidates stay readable
 * until the next Reset.
 */
#include "render/layout/TabFingering.h"

#include "score/elements/NoteChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The penalties are weighed against plain fret distances: with the hand at 0, a note on fret 24
// adds 48, still less than one penalty of any kind.
constexpr long long kNegativeFretCost = 10000;
constexpr long long kHighFretCost = 1000;
constexpr long long kSpreadCost = 100;
constexpr long long kMaxSpread = 3;

int Saturate(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// INT_MAX sorts an unplayable note to the end of the list, where Assign removes the surplus.
// Several such notes tie on pitch, so their voices decide.
int PlayablePitch(const CNoteBaseChunk& note, int minPitch, int maxPitch)
{
    const int pitch = note.GetMidiKey();
    return pitch > maxPitch || pitch < minPitch ? INT_MAX : pitch;
}

} // namespace

bool CompareTabNotes(const CNoteBaseChunk& a, const CNoteBaseChunk& b, int minPitch, int maxPitch)
{
    const int pa = PlayablePitch(a, minPitch, maxPitch);
    const int pb = PlayablePitch(b, minPitch, maxPitch);
    if (pa != pb) return pa < pb;
    return a.GetVoice() > b.GetVoice();
}

// Strings count from 0, the one whose open pitch is the lower end of the playable range in Assign.
int CTabFingering::GetFretLimit(int string)
{
    if (string <= 1) return 12;
    if (string == 2) return 14;
    return kMaxFret;
}

void CTabFingering::Reset()
{
    m_notes.clear();
    m_candidates.clear();
    m_measure = nullptr;
    m_strings = 0;
}

// Negative when the note lies below the open string: key 64 over an open 67 gives -3. The value is
// kept and left to the scoring to penalise.
int CTabFingering::FretOn(const CNoteBaseChunk& note, int string) const
{
    return Saturate(static_cast<long long>(note.GetMidiKey()) - m_measure->GetTabPitch(string, 0));
}

void CTabFingering::Assign(COperationTransaction* transaction, CVerticalEventChunk& event, int handPosition)
{
    Reset();
    m_measure = event.GetMeasure();
    if (!m_measure) return;
    if (handPosition < 0) {
        handPosition = 0;
        if (const CVerticalEventChunk* previous = event.GetPrevVerticalEvent(false, false)) handPosition = previous->GetMinTabFret();
        if (handPosition > kMaxFret) handPosition = 0;
    }
    event.CollectTabNotes(m_notes);
    // Without notes or strings there is nothing to give out: every note would go as surplus.
    m_strings = std::min(m_measure->GetParam(CMeasure::PARAM_LINE_COUNT), kMaxStrings);
    if (m_notes.empty() || m_strings <= 0) {
        Reset();
        return;
    }

    const int maxPitch = m_measure->GetTabPitch(m_strings - 1, kMaxFret);
    const int minPitch = m_measure->GetTabPitch(0, 0);
    std::stable_sort(m_notes.begin(), m_notes.end(), [minPitch, maxPitch](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
        return CompareTabNotes(*a, *b, minPitch, maxPitch);
    });
    // With more notes than strings, EnumerateAssignments would find no starting string and nothing
    // would be written.
    while (m_notes.size() > static_cast<size_t>(m_strings)) {
        CNoteBaseChunk* surplus = m_notes.back();
        m_notes.pop_back();
        surplus->Delete(transaction);
    }
    EnumerateAssignments();
    ScoreCandidates(handPosition);
    ApplyBest(transaction);
}

void CTabFingering::EnumerateAssignments()
{
    const int m = static_cast<int>(m_notes.size());
    tagTabCandidate candidate;
    candidate.noteOfString.assign(static_cast<size_t>(m_strings), nullptr);
    candidate.fretOfString.assign(static_cast<size_t>(m_strings), -1);
    // The first note must leave a higher string for each of the others: 3 notes on 6 strings start
    // on strings 0 to 3, giving 20 assignments in all.
    for (int s = 0; s <= m_strings - m && m_candidates.size() < kMaxCandidates; ++s) {
        AssignFrom(0, s, m, candidate);
        candidate.noteOfString[static_cast<size_t>(s)] = nullptr;
        candidate.fretOfString[static_cast<size_t>(s)] = -1;
    }
}

// All levels of the recursion edit the same candidate and a copy is stored once the last note is
// on; the caller clears the string again after each return.
void CTabFingering::AssignFrom(size_t index, int string, int remaining, tagTabCandidate& candidate)
{
    CNoteBaseChunk* note = m_notes[index];
    candidate.noteOfString[static_cast<size_t>(string)] = note;
    candidate.fretOfString[static_cast<size_t>(string)] = FretOn(*note, string);
    if (remaining == 1) {
        for (int t = string + 1; t < m_strings; ++t) {
            candidate.noteOfString[static_cast<size_t>(t)] = nullptr;
            candidate.fretOfString[static_cast<size_t>(t)] = -1;
        }
        m_candidates.push_back(candidate);
        return;
    }
    // The notes still to place need strings from t upwards. With 6 strings and 3 notes left
    // including this one, t stops at 4, which keeps string 5 for the last. The size test ends
    // every level once the cap is reached.
    for (int t = string + 1; t <= m_strings - remaining + 1 && m_candidates.size() < kMaxCandidates; ++t) {
        AssignFrom(index + 1, t, remaining - 1, candidate);
        candidate.noteOfString[static_cast<size_t>(t)] = nullptr;
        candidate.fretOfString[static_cast<size_t>(t)] = -1;
    }
}

// For a hand at 5, frets 5 and 7 cost 5 + 9, plus 5 for the lowest fret: 19. Frets 2 and 7 cost 5
// + 9 + 2, plus 500 for a spread of 5: 516.
void CTabFingering::ScoreCandidates(int handPosition)
{
    for (tagTabCandidate& candidate : m_candidates) {
        long long cost = 0;
        long long lowest = LLONG_MAX;
        long long highest = LLONG_MIN;
        for (size_t i = 0; i < candidate.noteOfString.size(); ++i) {
            if (!candidate.noteOfString[i]) continue;
            const long long f = candidate.fretOfString[i];
            if (f < 0) cost += kNegativeFretCost;
            if (f > GetFretLimit(static_cast<int>(i))) cost += kHighFretCost;
            cost += std::llabs(handPosition - f) + f;
            // An open string does not count toward the spread, so fret 0 beside fret 7 is not
            // penalised as a stretch.
            if (f != 0) {
                lowest = std::min(lowest, f);
                highest = std::max(highest, f);
            }
        }
        // If every note is on an open string, lowest and highest still hold their start values,
        // and subtracting them would overflow.
        if (lowest != LLONG_MAX) {
            if (highest - lowest > kMaxSpread) cost += (highest - lowest) * kSpreadCost;
            cost += lowest;
        }
        candidate.cost = Saturate(cost);
    }
}

void CTabFingering::ApplyBest(COperationTransaction* transaction)
{
    const tagTabCandidate* best = nullptr;
    // The strict comparison keeps the earliest of equally cheap candidates, which is the one that
    // puts the first differing note on the lower-numbered string.
    for (const tagTabCandidate& candidate : m_candidates)
        if (!best || candidate.cost < best->cost) best = &candidate;
    if (!best) return;
    for (size_t i = 0; i < best->noteOfString.size(); ++i) {
        CNoteBaseChunk* note = best->noteOfString[i];
        if (!note) continue;
        note->ChangeParam(transaction, kParamFret, best->fretOfString[i]);
        note->ChangeParam(transaction, kParamString, static_cast<int>(i));
    }
}
