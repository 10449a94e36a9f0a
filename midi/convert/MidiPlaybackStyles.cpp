/*
 * Alters the played times and velocities of a measure's notes, writing notated values back after a
 * change, and switches these alterations on and off for a song. Each ApplyStyle goes from the
 * score measure through its vertical events to a voice's stem and on to the MIDI notes. Swing
 * works on pairs of stems; the randomizer moves the head of a split or tied note and then lines
 * its continuations up behind it. Both start from the played values they find, so a second pass
 * over the same notes without resetting them would add to the first.
 */
#include "midi/convert/MidiPlaybackStyles.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/spanning/BeamChunk.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kEighth = 5;

// Null for a missing note and for a MIDI partner that is not a CMidiNote, so callers test the
// result before using it.
CMidiNote* StyledMidiNote(const CNoteChunk* note) { return note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr; }

CStemChunk* StemOf(const CVerticalEventChunk* event, int voice)
{
    // A null event is accepted because the search for a measure's last event may find none. The
    // tag is checked before the static_cast, which would not notice an entry of another type.
    CDurationChunk* entry = event ? event->GetVoiceEntry(voice) : nullptr;
    return entry && entry->GetTag() == TAG_STEM ? static_cast<CStemChunk*>(entry) : nullptr;
}

bool IsPlainBeamedEighth(const CStemChunk* stem)
{
    return stem && stem->GetKind() == kEighth && stem->HasBeam() && stem->GetTuplets().empty();
}

// Whether any note of the stem is split or tied into pieces.
bool HasPieces(const CStemChunk* stem)
{
    for (int n = 0; n < stem->GetNoteCount(); ++n)
        if (const CMidiNote* note = StyledMidiNote(stem->GetNote(n)); note && (note->GetPreviousPiece() || note->GetContinuation()))
            return true;
    return false;
}

CVerticalEventChunk* NextEvent(const CMeasure& cell, const CVerticalEventChunk* after)
{
    return static_cast<CVerticalEventChunk*>(cell.FindNextChunk(after, TAG_VERT));
}

}  // namespace

// Swing --------------------------------------------------------------------------------------------

void CStyleSwing::ApplyStyle(CMidiMeasure& measure)
{
    auto* cell = dynamic_cast<CMeasure*>(measure.GetScoreMeasure());
    CMidiTrack* track = measure.GetTrack();
    const CMidiSystem* system = measure.GetSystem();
    // Without a score measure, a track and a system there is neither a pair to find nor a tick to
    // count from, so the measure stays as it is.
    if (!cell || !track || !system) return;
    const int start = system->GetStartTick();
    const CMeasure* previous = cell->GetPrevMeasure();
    for (int voice = 0; voice < 4; ++voice) {
        // An eighth that ends the previous measure may open the first pair.
        CStemChunk* candidate = nullptr;
        if (previous) {
            CStemChunk* last = StemOf(static_cast<CVerticalEventChunk*>(previous->FindPrevChunk(nullptr, TAG_VERT)), voice);
            const CMidiNote* first = last && last->GetNoteCount() > 0 ? StyledMidiNote(last->GetNote(0)) : nullptr;
            // The chord's first note stands for the whole stem. Its played length must still equal
            // the notated one, which keeps an eighth that was already stretched from being
            // stretched again, and it must end exactly at this measure's start: 1680 + 240 = 1920.
            if (IsPlainBeamedEighth(last) && first && first->GetPlayedLength() == first->GetNotatedLength() &&
                first->GetAbsoluteTime() + first->GetPlayedLength() == start)
                candidate = last;
        }
        for (CVerticalEventChunk* event = NextEvent(*cell, nullptr); event; event = NextEvent(*cell, event)) {
            CStemChunk* stem = StemOf(event, voice);
            // Entries that are not stems are passed over without dropping the candidate; the beam
            // test below still decides whether the next stem belongs to it.
            if (!event->GetVoiceEntry(voice) || (!stem && event->GetVoiceEntry(voice)->GetTag() != TAG_STEM)) continue;
            CStemChunk* second = stem && stem->GetKind() == kEighth ? stem : nullptr;
            // The two stems must be direct neighbours in one beam. On failure the current stem may
            // itself open the next pair, or, if it is no eighth, the candidate becomes null.
            if (!candidate || !second || !second->HasBeam() || second->GetBeam()->GetPreviousMember(second) != candidate ||
                !candidate->GetTuplets().empty() || !second->GetTuplets().empty()) {
                candidate = second;
                continue;
            }
            if (!HasPieces(candidate) && !HasPieces(second)) {
                int delay = 0;
                for (int n = 0; n < candidate->GetNoteCount(); ++n) {
                    CMidiNote* note = StyledMidiNote(candidate->GetNote(n));
                    if (!note || !note->GetMeasure()) continue;
                    const int played = note->GetPlayedLength();
                    const int notated = note->GetNotatedLength();
                    // The first eighth may lie in the previous measure, so the note's own track is
                    // used. A played length of 240 becomes 320, and the delay for the second
                    // eighth is 80.
                    if (note->GetTrack()) note->GetTrack()->SetNoteLength(note, (4 * played) / 3);
                    note->SetNotatedLength(notated);
                    AdoptPieces(note);
                    delay = (4 * played) / 3 - played;
                }
                for (int n = 0; n < second->GetNoteCount(); ++n) {
                    CMidiNote* note = StyledMidiNote(second->GetNote(n));
                    if (!note || note->GetMeasure() != &measure) continue;
                    const int position = note->GetNotatedPosition();
                    const int notated = note->GetNotatedLength();
                    // The second eighth starts later by what the first gained and keeps two thirds
                    // of its length: 240 at position 240 becomes 160 at 320, so the pair still
                    // ends at 480. Integer division can lose a tick with lengths not divisible by
                    // 3.
                    track->MoveNote(note, start + note->GetPlayedPosition() + delay, (2 * note->GetPlayedLength()) / 3);
                    note->SetNotatedPosition(position);
                    note->SetNotatedLength(notated);
                    AdoptPieces(note);
                }
            }
            // Both stems are used up, even when pieces kept the pair unswung, so four beamed
            // eighths pair as 1-2 and 3-4, never 2-3.
            candidate = nullptr;
        }
    }
    SortAdopted();
}

// Randomizer ---------------------------------------------------------------------------------------

CMidiRandomStyle::CMidiRandomStyle(int timeRange, int velocityRange)
    : CMidiStyle(KIND_RANDOM_STYLE), m_timeRange(timeRange), m_velocityRange(velocityRange),
      m_random(static_cast<uint32_t>(std::time(nullptr)))
{
}

void CMidiRandomStyle::SetRanges(int timeRange, int velocityRange)
{
    m_timeRange = timeRange;
    m_velocityRange = velocityRange;
}

void CMidiRandomStyle::ApplyStyle(CMidiMeasure& measure)
{
    auto* cell = dynamic_cast<CMeasure*>(measure.GetScoreMeasure());
    if (!cell) return;
    for (int voice = 0; voice < 4; ++voice)
        for (CVerticalEventChunk* event = NextEvent(*cell, nullptr); event; event = NextEvent(*cell, event)) {
            CStemChunk* stem = StemOf(event, voice);
            for (int n = 0; stem && n < stem->GetNoteCount(); ++n) {
                CMidiNote* note = StyledMidiNote(stem->GetNote(n));
                // Continuations are skipped here because they take their time and velocity from
                // the head; drawing for them too would pull the pieces apart.
                if (!note || note->GetPreviousPiece() || note->GetMeasure() != &measure) continue;
                RandomizeNote(*note);
                if (note->GetContinuation()) FollowPieces(*note);
            }
        }
}

void CMidiRandomStyle::RandomizeNote(CMidiNote& note)
{
    // Both draws come first, whatever happens to the note.
    const double x = m_random.Next() * 2.0 / (kMaxDraw + 1) - 1.0;
    const double y = m_random.Next() * 2.0 / (kMaxDraw + 1) - 1.0;
    const double sx = x >= 0 ? 1.0 : -1.0;
    const double sy = y > 0 ? 1.0 : -1.0;
    const auto range = [](int value) { return static_cast<double>(static_cast<unsigned>(value)); };
    // Squaring with the sign kept makes small shifts more frequent than large ones. A draw of
    // 24576 gives x = 0.5, so a time range of 40 shifts by 10 ticks, not 20.
    const int offset = static_cast<int>(std::trunc(sx * x * x * range(m_timeRange)));
    // The factor 1.27 makes the range a percentage of the MIDI maximum 127: with range 100, y =
    // 0.5 changes the velocity by 31.
    const int change = static_cast<int>(std::trunc(sy * y * y * 1.27 * range(m_velocityRange)));
    CMidiMeasure* measure = note.GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    if (!system || !track) return;
    long long p = static_cast<long long>(note.GetPlayedPosition()) + offset;
    // A start before the measure is reflected into it: position 5 with offset -12 gives -7 and
    // then 7. A start at or past the measure's end leaves the note wholly unchanged, velocity
    // included.
    if (p < 0) p = -p;
    if (p >= system->GetEndTick() - system->GetStartTick()) return;
    const int velocity = std::clamp(note.GetVelocity() + change, 0, 127);
    const int notated = note.GetNotatedPosition();
    track->MoveNote(&note, system->GetStartTick() + static_cast<int>(p), -1);
    note.SetNotatedPosition(notated);
    note.SetVelocity(velocity, false);
}

// Places the continuations end to end behind the moved head and gives them its velocity. The
// running time is absolute because pieces may lie in different measures: a head at 1450 in a
// measure starting at 1920, 480 long, ends at 3850, so a piece in the measure starting at 3840
// gets position 10. A piece without a system ends the walk, and later ones keep their places.
void CMidiRandomStyle::FollowPieces(CMidiNote& note)
{
    const CMidiMeasure* measure = note.GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system) return;
    long long t = static_cast<long long>(system->GetStartTick()) + note.GetPlayedPosition() + note.GetPlayedLength();
    for (CMidiNote* piece = note.GetContinuation(); piece; piece = piece->GetContinuation()) {
        CMidiMeasure* pieceMeasure = piece->GetMeasure();
        const CMidiSystem* pieceSystem = pieceMeasure ? pieceMeasure->GetSystem() : nullptr;
        if (!pieceSystem) break;
        const int notated = piece->GetNotatedPosition();
        piece->SetPlayedPosition(static_cast<int>(t - pieceSystem->GetStartTick()));
        piece->SetNotatedPosition(notated);
        piece->SetVelocity(note.GetVelocity(), false);
        t += piece->GetPlayedLength();
    }
}

// The document's settings ----------------------------------------------------------------------------

void ApplyPlaybackStyleSettings(CMidi& song, bool swing, bool randomizer, int timeRange, int velocityRange)
{
    CMidiStylesGroup& styles = song.GetStyles();
    if (swing && !styles.FindStyle(CMidiNoteGroup::KIND_SWING)) song.AddStyle(std::make_unique<CStyleSwing>().release());
    else if (!swing && styles.FindStyle(CMidiNoteGroup::KIND_SWING)) song.RemoveStyle(CMidiNoteGroup::KIND_SWING);
    if (randomizer) {
        if (auto* present = dynamic_cast<CMidiRandomStyle*>(styles.FindStyle(CMidiNoteGroup::KIND_RANDOM_STYLE))) {
            // The present style is kept, so its generator continues its sequence instead of being
            // seeded anew. SetRanges only stores the numbers; the refresh is what brings them to
            // the notes.
            present->SetRanges(timeRange, velocityRange);
            song.RefreshStyles();
        } else {
            song.AddStyle(std::make_unique<CMidiRandomStyle>(timeRange, velocityRange).release());
        }
    } else if (styles.FindStyle(CMidiNoteGroup::KIND_RANDOM_STYLE)) {
        song.RemoveStyle(CMidiNoteGroup::KIND_RANDOM_STYLE);
    }
}
