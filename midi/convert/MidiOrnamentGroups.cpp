/*
 * Plays ornaments by rewriting the MIDI notes of a measure: the written note is cut short and
 * added notes fill the time after it, chained by ties. The common path opens a run with Begin,
 * unlinks what followed the principal note, cuts it, places the added notes and gives the tail to
 * the last one. Once a run is open, End closes it even when no ornament can be played, which
 * clears the notes of an earlier application. Stem ornaments take their settings from the stem's
 * articulation record, the others from a score record reached through GetData.
 */
#include "midi/convert/MidiOrnamentGroups.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/LongTremoloChunk.h"

#include <algorithm>
#include <cmath>

namespace {

// Record bytes with the accidental for the neighbour key above the note and, in the next one, for
// the key below.
constexpr int kUpperAccidentalByte = 13;
constexpr int kLowerAccidentalByte = 14;
// The articulation record's bytes that mark a stem's ornaments.
constexpr int kTremoloSlot = 7;
constexpr int kMordentSlot = 5;
constexpr int kInvertedMordentSlot = 6;
constexpr int kTurnSlot = 3;

// Null for a missing note, and for one whose MIDI object is missing or of another class, so
// callers need a single test.
CMidiNote* OrnamentMidiNote(const CNoteChunk* note) { return note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr; }

int DivisionOf(const CMidiMeasure& measure)
{
    // A measure outside any system falls back to 120 ticks.
    const CMidiSystem* system = measure.GetSystem();
    return system ? system->GetDivision() : 120;
}

// The key one staff step above (direction 1) or below (-1) the note, with the accidental (none:
// the key signature's). A note without a score partner takes a whole tone.
int NeighbourKey(const CMidiNote& note, int direction, int accidental)
{
    const auto* chunk = dynamic_cast<const CNoteChunk*>(note.GetNoteChunk());
    if (!chunk) return CMidiNote::Clamp7(note.GetKey() + 2 * direction);
    const int position = chunk->GetPositionWord();
    // The step is measured between two score keys and added to the MIDI key, so a difference
    // between the two is kept: a written step from 60 to 62 takes a MIDI key of 48 to 50. The
    // 64-bit type keeps the sum from overflowing before the clamp.
    const long long step = static_cast<long long>(chunk->ComputeKey(position + direction, accidental)) - chunk->GetKey(true);
    return CMidiNote::Clamp7(static_cast<int>(std::clamp<long long>(note.GetKey() + step, 0, 127)));
}

// A tremolo's period d / 2^strokes; 0 when it falls below one tick (no notes can follow).
double TremoloPeriod(int division, int strokes)
{
    // Halves the division once per stroke: 480 with 3 strokes gives 60, while 9 strokes give
    // 0.9375 and therefore 0. The clamp keeps a negative count from lengthening the period.
    const double period = std::ldexp(static_cast<double>(division), -std::clamp(strokes, 0, 1024));
    return period >= 1.0 ? period : 0.0;
}

// Two thirds of the period, rounded: 60 gives 40, which leaves a gap of 20 ticks before the next
// stroke.
int TremoloSound(double period) { return static_cast<int>((period - period / 3) + 0.5); }

// What followed the principal note before the ornament: its continuation piece and the note tied
// to it, looked for behind the group's notes of an earlier application too.
struct Tail {
    CMidiNote* piece = nullptr;
    CMidiNote* tied = nullptr;
};

// Null is not the group's own, which is what ends the walks along ties and continuations.
bool IsOwn(const CMidiNote* note, const CMidiNoteGroup* group) { return note && note->GetNoteGroup() == group; }

// Unlinks the principal's tail so that shortening the principal or reusing the group's notes
// cannot delete it.
Tail TakeTail(CMidiNote& principal, const CMidiNoteGroup* group)
{
    Tail tail;
    CMidiNote* last = &principal;
    // Follows the ties through the group's own notes to the last one. The test against the
    // principal ends the walk if the ties lead back to it.
    for (CMidiNote* next = principal.GetTiedNote(); IsOwn(next, group) && next != &principal; next = next->GetTiedNote()) last = next;
    // Before a first application the tail hangs on the principal itself, after one it hangs on the
    // last added note, so both are searched. The first piece found is kept.
    for (CMidiNote* note : {&principal, last}) {
        // Past the note's own pieces (those the group made) to the first piece that is not the group's.
        CMidiNote* own = note;
        while (own->GetContinuation() && IsOwn(own->GetContinuation(), group)) own = own->GetContinuation();
        if (CMidiNote* piece = own->GetContinuation(); piece && !tail.piece) {
            own->SetContinuation(nullptr);
            tail.piece = piece;
        }
    }
    // Only a tie to a note outside the group is part of the tail; ties among the group's notes are
    // set anew by the next application.
    if (CMidiNote* tied = last->GetTiedNote(); tied && !IsOwn(tied, group)) {
        last->SetTiedNote(nullptr);
        tail.tied = tied;
    }
    return tail;
}

// The last note of the ornament takes the tail back: the piece as continuation when the note ends
// where it starts (and, when asked, sounds its key), else as tied note.
void GiveTail(const Tail& tail, CMidiNote& last, bool sameKey)
{
    // The tail has to follow the end of the note, so a note split at measure ends passes it to its
    // last piece.
    CMidiNote* end = last.GetLastPiece();
    if (tail.piece) {
        if (IsMidiNoteContinuedBy(end, tail.piece) && (!sameKey || tail.piece->GetKey() == end->GetKey())) end->SetContinuation(tail.piece);
        else last.SetTiedNote(tail.piece);
    }
    // An existing tie is not replaced, and that includes one just made to the piece above.
    if (tail.tied && !last.GetTiedNote()) last.SetTiedNote(tail.tied);
}

// Cuts the principal to a played length, its notated length kept.
void CutPrincipal(CMidiNote& principal, int length)
{
    CMidiTrack* track = principal.GetMeasure() ? principal.GetMeasure()->GetTrack() : nullptr;
    // A principal outside a measure or track keeps its length.
    if (!track) return;
    // Read before SetNoteLength and written back after it, so the cut affects what is played and
    // not what is written.
    const int notated = principal.GetNotatedLength();
    track->SetNoteLength(&principal, length);
    principal.SetNotatedLength(notated);
}

// Plan of one added note, worked out before the principal is cut. The key replaces the one Place
// copies from the principal.
struct OrnamentNote {
    int tick;    // absolute
    int length;
    int key;
};

// The common frame: the principal sounds `length`, the notes follow in order, each tied after the
// one before; the last takes the principal's tail.
void PlayOrnament(CAddedNotes& added, const Tail& tail, CMidiNote& principal, int length, const std::vector<OrnamentNote>& notes,
                  bool sameKeyTail)
{
    CutPrincipal(principal, length);
    CMidiNote* prev = &principal;
    for (const OrnamentNote& spec : notes) {
        CMidiNote* note = added.Place(principal, spec.tick, spec.length);
        // A note the track cannot take is left out, and the next one is tied to the last note that
        // was placed.
        if (!note) continue;
        note->SetKey(spec.key);
        // The key is set on every piece, because Place may have split the note at measure ends
        // after copying the principal's key.
        for (CMidiNote* piece = note->GetContinuation(); piece; piece = piece->GetContinuation()) piece->SetKey(spec.key);
        prev->SetTiedNote(note);
        prev = note;
    }
    // When no note was placed, prev is still the principal, which simply gets its own tail back.
    GiveTail(tail, *prev, sameKeyTail);
}

}  // namespace

// Stem ornaments ----------------------------------------------------------------------------------

CMidiArticulationNoteAddingGroup::~CMidiArticulationNoteAddingGroup() { m_added.DeleteAll(); }

void CMidiArticulationNoteAddingGroup::SetStem(CStemChunk* stem)
{
    // The added notes belong to the old stem's principal and go before the members change. With
    // the same stem they stay, and the base call returns at once.
    if (stem != GetStem()) m_added.DeleteAll();
    CMidiArticulationGroup::SetStem(stem);
}

CMidiNote* CMidiArticulationNoteAddingGroup::FindPrincipal(const CMidiMeasure& measure) const
{
    const CStemChunk* stem = GetStem();
    CMidiNote* note = stem ? OrnamentMidiNote(stem->GetLastNote()) : nullptr;
    // The stem's last note carries the ornament, but only in its own measure and while it is a
    // member on which the group is effective. On null the callers go straight to End, which
    // deletes what an earlier application left in the measure.
    if (!note || note->GetMeasure() != &measure || !IsMember(note) || !note->IsGroupEffective(this)) return nullptr;
    return note;
}

void CMidiMordent::ApplyToMeasure(CMidiMeasure& measure)
{
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    if (CMidiNote* principal = FindPrincipal(measure)) {
        const int length = principal->GetPlayedLength();
        // An eighth of the played length; below 8 ticks this is 0 and the note stays plain.
        const int b = length / 8;
        if (b > 0) {
            const tagStemArticulation& record = GetStem()->GetArticulation();
            // Read as unsigned, so a byte above 127 does not turn into a negative accidental.
            const int accidental = static_cast<BYTE>(record.bytes[IsInverted() ? kLowerAccidentalByte : kUpperAccidentalByte]);
            const int neighbour = NeighbourKey(*principal, IsInverted() ? -1 : 1, accidental);
            const int start = principal->GetAbsoluteTime();
            // With a length of 480 the principal sounds 60 ticks, the neighbour 60 and the
            // principal's key the remaining 360. The last note takes whatever the division left
            // over, so the total stays exact. TakeTail is evaluated as an argument, hence before
            // PlayOrnament cuts the principal.
            PlayOrnament(added, TakeTail(*principal, this), *principal, b, {{start + b, b, neighbour}, {start + 2 * b, length - 2 * b, principal->GetKey()}}, true);
        }
    }
    added.End();
}

void CMidiTurn::ApplyToMeasure(CMidiMeasure& measure)
{
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    if (CMidiNote* principal = FindPrincipal(measure)) {
        // Five equal parts: the note, lower neighbour, note, upper neighbour, note. A length of
        // 480 gives 96 ticks each, 483 gives the same and leaves 3 ticks at the end, and less than
        // 5 gives no turn.
        const int a = principal->GetPlayedLength() / 5;
        if (a > 0) {
            const tagStemArticulation& record = GetStem()->GetArticulation();
            const int lower = NeighbourKey(*principal, -1, static_cast<BYTE>(record.bytes[kLowerAccidentalByte]));
            const int upper = NeighbourKey(*principal, 1, static_cast<BYTE>(record.bytes[kUpperAccidentalByte]));
            const int key = principal->GetKey();
            const int start = principal->GetAbsoluteTime();
            PlayOrnament(added, TakeTail(*principal, this), *principal, a,
                         {{start + a, a, lower}, {start + 2 * a, a, key}, {start + 3 * a, a, upper}, {start + 4 * a, a, key}}, true);
        }
    }
    added.End();
}

void CMidiTremolo::ApplyToMeasure(CMidiMeasure& measure)
{
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    if (CMidiNote* principal = FindPrincipal(measure)) {
        const int strokes = static_cast<BYTE>(GetStem()->GetArticulation().bytes[kTremoloSlot]);
        const double period = TremoloPeriod(DivisionOf(measure), strokes);
        const int length = principal->GetPlayedLength();
        // A note no longer than one period has no room for a second stroke and is left whole.
        if (period > 0 && length > period) {
            const int sound = TremoloSound(period);
            const int start = principal->GetAbsoluteTime();
            std::vector<OrnamentNote> notes;
            // Time advances in fractions and is rounded only for each note, so rounding errors do
            // not add up. With a period of 60 and a length of 240 the notes start 60, 120 and 180
            // ticks after the principal, the last one a full period before the end.
            for (double t = start + period; t <= start + length - period; t += period)
                notes.push_back({static_cast<int>(t + 0.5), sound, principal->GetKey()});
            // The principal is cut to the same sounding length as the added strokes, and the tail
            // is joined without comparing keys.
            PlayOrnament(added, TakeTail(*principal, this), *principal, sound, notes, false);
        }
    }
    added.End();
}

// The group comes back without a stem; the caller has to call SetStem before it has members. An
// unknown kind gives null.
std::unique_ptr<CMidiArticulationNoteAddingGroup> CreateStemOrnamentGroup(int kind)
{
    switch (kind) {
    case CMidiNoteGroup::KIND_MORDENT: return std::make_unique<CMidiMordent>(false);
    case CMidiNoteGroup::KIND_INVERTED_MORDENT: return std::make_unique<CMidiMordent>(true);
    case CMidiNoteGroup::KIND_TREMOLO: return std::make_unique<CMidiTremolo>();
    case CMidiNoteGroup::KIND_TURN: return std::make_unique<CMidiTurn>();
    default: return nullptr;
    }
}

// Makes the ornament groups for the marks set in the record and links them to the stem. They are
// handed to the caller, who owns them; the stem's own list of articulations is not touched.
std::vector<std::unique_ptr<CMidiArticulationNoteAddingGroup>> CreateStemOrnamentGroups(CStemChunk& stem)
{
    const tagStemArticulation& record = stem.GetArticulation();
    std::vector<std::unique_ptr<CMidiArticulationNoteAddingGroup>> groups;
    if (record.bytes[kMordentSlot] != 0) groups.push_back(CreateStemOrnamentGroup(CMidiNoteGroup::KIND_MORDENT));
    if (record.bytes[kInvertedMordentSlot] != 0) groups.push_back(CreateStemOrnamentGroup(CMidiNoteGroup::KIND_INVERTED_MORDENT));
    if (record.bytes[kTremoloSlot] != 0) groups.push_back(CreateStemOrnamentGroup(CMidiNoteGroup::KIND_TREMOLO));
    if (record.bytes[kTurnSlot] != 0) groups.push_back(CreateStemOrnamentGroup(CMidiNoteGroup::KIND_TURN));
    for (auto& group : groups) group->SetStem(&stem);
    return groups;
}

// Trill -------------------------------------------------------------------------------------------

CTrillChunkData* CMidiTrill::GetData() const { return dynamic_cast<CTrillChunkData*>(GetScoreObject()); }

void CMidiTrill::RefillMembers()
{
    RemoveAllNotes();
    // The stems come without duplicates, and none at all when the trill record is gone, which
    // leaves the group empty. Notes that are not in a measure yet are passed over.
    std::vector<CStemChunk*> stems;
    if (CTrillChunkData* data = GetData()) OrnamentAndTempoMemberStems(*data, stems);
    for (const CStemChunk* stem : stems)
        for (int n = 0; n < stem->GetNoteCount(); ++n)
            if (CMidiNote* note = OrnamentMidiNote(stem->GetNote(n)); note && note->GetMeasure()) AddNote(note);
}

void CMidiTrill::Regenerate()
{
    // Runs once for the members held so far and once for the refilled ones, so a measure whose
    // stem has left the trill is regenerated as well as one that has just joined.
    RegenerateMembers();
    RefillMembers();
    RegenerateMembers();
}

void CMidiTrill::ApplyToMeasure(CMidiMeasure& measure)
{
    const CTrillChunkData* data = GetData();
    // Without its record the trill has no speed or accidental, so its notes go in all measures and
    // not just in this one.
    if (!data) {
        DeleteAllAddedNotes();
        return;
    }
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    const int speed = data->GetValue();
    std::vector<CMidiNote*> principals;
    // A speed of 0 or less leaves the list of principals empty, and End then clears the measure's
    // trill notes.
    if (speed > 0) {
        for (CMidiNote* note : GetNotes())
            if (note->GetMeasure() == &measure && dynamic_cast<const CNoteChunk*>(note->GetNoteChunk()) && note->IsGroupEffective(this))
                principals.push_back(note);
    }
    // Every principal lets go of its tail before any note of the run is reused.
    std::vector<Tail> tails;
    for (CMidiNote* principal : principals) tails.push_back(TakeTail(*principal, this));
    const int division = DivisionOf(measure);
    for (size_t p = 0; p < principals.size(); ++p) {
        CMidiNote* principal = principals[p];
        // Held at 1 or more, so that a note without length still gives a usable division below.
        const int length = std::max(principal->GetPlayedLength(), 1);
        // The speed counts notes per division, and the pairs are rounded up. Length 480, division
        // 120 and speed 4 give 16 notes, that is 8 pairs, so each note lasts 30 ticks.
        const int pairs = static_cast<int>(std::ceil(static_cast<double>(length) / division * speed * 0.5));
        if (pairs <= 0) {
            // The tails were taken from all principals beforehand, so one that is not trilled must
            // get its own back here.
            GiveTail(tails[p], *principal, true);
            continue;
        }
        const int l = length / (2 * pairs);
        // Zero means the trill asks for more notes than the principal has ticks.
        if (l <= 0 || l >= length) {
            GiveTail(tails[p], *principal, true);
            continue;
        }
        const int start = principal->GetAbsoluteTime();
        const int upper = NeighbourKey(*principal, 1, data->GetAccidental());
        std::vector<OrnamentNote> notes;
        // The principal itself is note 0 and keeps its key, so odd notes take the upper key and
        // even ones return to the principal's. The 64-bit product cannot overflow while the end is
        // tested.
        for (int k = 1; static_cast<long long>(k + 1) * l <= length; ++k) notes.push_back({start + k * l, l, k % 2 ? upper : principal->GetKey()});
        // The last note absorbs the rounding. Length 500 at the values above gives 9 pairs of 27
        // ticks; the seventeenth added note starts at 459 and is stretched from 27 to 41 ticks to
        // end at 500.
        if (!notes.empty()) notes.back().length = start + length - notes.back().tick;
        PlayOrnament(added, tails[p], *principal, l, notes, true);
    }
    added.End();
}

// Glissando ---------------------------------------------------------------------------------------

CGlissChunkData* CMidiGlissando::GetData() const { return dynamic_cast<CGlissChunkData*>(GetScoreObject()); }

void CMidiGlissando::RefillMembers()
{
    RemoveAllNotes();
    const CGlissChunkData* data = GetData();
    if (!data) return;
    // The start note is added before the end note; a side without a MIDI note is left out, and
    // ApplyToMeasure then finds the pair unusable.
    for (const CNoteChunk* chunk : {data->GetStartNote(), data->GetEndNote()})
        if (CMidiNote* note = OrnamentMidiNote(chunk)) AddNote(note);
}

int CMidiGlissando::GetFirstNoteTime() const
{
    const CGlissChunkData* data = GetData();
    const CMidiNote* start = data ? OrnamentMidiNote(data->GetStartNote()) : nullptr;
    // 0 also stands for a start note that is missing or not in a measure.
    return start && start->GetMeasure() ? start->GetAbsoluteTime() : 0;
}

void CMidiGlissando::ApplyToMeasure(CMidiMeasure& measure)
{
    const CGlissChunkData* data = GetData();
    if (!data) {
        DeleteAllAddedNotes();
        return;
    }
    CMidiNote* a = OrnamentMidiNote(data->GetStartNote());
    CMidiNote* b = OrnamentMidiNote(data->GetEndNote());
    // Only the start note's measure plays the run.
    if (a && b && a->GetMeasure() != b->GetMeasure() && a->GetMeasure() != &measure) return;
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    CMidiTrack* track = measure.GetTrack();
    // The start note must not continue into another piece and the end note must be a first piece.
    // The keys must differ by at least two semitones, since otherwise no key lies between them to
    // play. An unusable pair still reaches End, which removes the old run.
    const bool usable = a && b && track && a->GetMeasure() && b->GetMeasure() && !a->GetContinuation() && !b->GetPreviousPiece() &&
                        IsMember(a) && IsMember(b) && a->IsGroupEffective(this) && b->IsGroupEffective(this) &&
                        std::abs(b->GetKey() - a->GetKey()) > 1;
    if (usable) {
        const int g = a->GetAbsoluteTime();
        const int bEnd = b->GetAbsoluteTime() + b->GetFullLength(0);
        const auto* endChunk = dynamic_cast<const CNoteChunk*>(b->GetNoteChunk());
        // When the end note starts a glissando of its own, the run is spread only up to the middle
        // of its played time, which leaves it more ticks for the next run.
        const int e = endChunk && endChunk->HasOutgoingGliss() ? bEnd - b->GetPlayedLength() / 2 : bEnd;
        if (e > g) {
            const int keyA = a->GetKey();
            const int keyB = b->GetKey();
            const int dir = keyB > keyA ? 1 : -1;
            // Counts both end keys: from 60 to 64 there are 5 parts. Over 480 ticks each part is
            // 96, so the start note keeps 96, keys 61 to 63 begin at 96, 192 and 288, and the end
            // note sounds from 384 to 480.
            const int w = std::abs(keyB - keyA) + 1;
            const double d = static_cast<double>(e - g) / w;
            const double v = static_cast<double>(b->GetVelocity() - a->GetVelocity()) / w;
            const int first = static_cast<int>(std::ceil(d));
            CutPrincipal(*a, first);
            // The end of the last note placed, where the next one starts, while h is the exact end
            // of the next one. Taking each start from the previous rounded end leaves no gaps or
            // overlaps.
            int o = g + first;
            double h = g + first + d;
            double vel = a->GetVelocity();
            CMidiNote* prev = a;
            for (int k = keyA + dir; k != keyB; k += dir) {
                const int i = static_cast<int>(h + 0.5);
                // When a part is shorter than a tick, several keys can round to the same end. Such
                // a key is skipped, but h and vel still advance, so later keys keep their place.
                if (i != o) {
                    if (CMidiNote* note = added.Place(*a, o, i - o)) {
                        note->SetKey(k);
                        for (CMidiNote* piece = note->GetContinuation(); piece; piece = piece->GetContinuation()) piece->SetKey(k);
                        // The velocity moves evenly from the start note towards the end note: 60
                        // to 100 over 5 parts changes it by 8 a key, beginning with 60 on the
                        // first added note.
                        note->SetVelocity(CMidiNote::Clamp7(static_cast<int>(vel + 0.5)), true);
                        prev->SetTiedNote(note);
                        prev = note;
                    }
                    o = i;
                }
                h += d;
                vel += v;
            }
            // The end note starts where the run ends and keeps its end; it stays in its measure.
            const CMidiSystem* system = b->GetMeasure()->GetSystem();
            // Not earlier than the first tick of the end note's own system, even when the run ends
            // before it.
            const int target = std::max(o, system ? system->GetStartTick() : 0);
            if (target < bEnd) {
                // Saved around MoveNote, so the end note is played later and shorter while its
                // written position and length stay.
                const int position = b->GetNotatedPosition();
                const int notated = b->GetNotatedLength();
                track->MoveNote(b, target, bEnd - target);
                b->SetNotatedPosition(position);
                b->SetNotatedLength(notated);
            }
            if (!prev->GetTiedNote()) prev->SetTiedNote(b);
        }
    }
    added.End();
}

// Two-note tremolo --------------------------------------------------------------------------------

CLongTremoloChunkData* CMidiAltTremolo::GetData() const { return dynamic_cast<CLongTremoloChunkData*>(GetScoreObject()); }

void CMidiAltTremolo::RefillMembers()
{
    RemoveAllNotes();
    const CLongTremoloChunkData* data = GetData();
    if (!data) return;
    for (const CNoteChunk* chunk : data->GetPartnerNotes())
        if (CMidiNote* note = OrnamentMidiNote(chunk)) AddNote(note);
}

bool CMidiAltTremolo::RemoveNote(CMidiNote* note)
{
    // The result is kept while the added notes go: once either note may have left, there is no
    // pair to alternate. Removing a note that was not a member clears them as well.
    const bool removed = CMidiSpanningNoteGroup::RemoveNote(note);
    DeleteAllAddedNotes();
    return removed;
}

void CMidiAltTremolo::ApplyToMeasure(CMidiMeasure& measure)
{
    // The two notes are the last notes of the element's stems, both members.
    const CLongTremoloChunkData* data = GetData();
    if (!data) {
        DeleteAllAddedNotes();
        return;
    }
    const std::vector<CNoteChunk*> partners = data->GetPartnerNotes();
    CMidiNote* a = partners.size() == 2 ? OrnamentMidiNote(partners[0]) : nullptr;
    CMidiNote* b = partners.size() == 2 ? OrnamentMidiNote(partners[1]) : nullptr;
    // The second note must start exactly where the full length of the first ends; a gap or an
    // overlap means there is no pair.
    const bool paired = a && b && a != b && IsMember(a) && IsMember(b) && a->GetMeasure() && b->GetMeasure() &&
                        b->GetAbsoluteTime() == a->GetAbsoluteTime() + a->GetFullLength(0);
    // A valid pair is played by the first note's measure alone. Without a pair the code goes on,
    // so that Begin and End clear the old notes of this measure.
    if (paired && a->GetMeasure() != &measure) return;
    CAddedNotes& added = AddedNotes();
    added.Begin(measure);
    // The period stays 0 without a valid pair, so the test below also guarantees that both notes
    // exist.
    const double period = paired ? TremoloPeriod(DivisionOf(measure), data->GetStrokes()) : 0.0;
    CMidiTrack* track = measure.GetTrack();
    if (period > 0 && track) {
        const int sound = TremoloSound(period);
        const int start = a->GetAbsoluteTime();
        const int end = start + a->GetFullLength(0) + b->GetFullLength(0);
        // The tail of the second note is kept because that note ends up last. The first note's is
        // only unlinked: after an earlier application its chain leads to the second note and would
        // get in the way of the new ties.
        const Tail tail = TakeTail(*b, this);
        (void)TakeTail(*a, this);
        CutPrincipal(*a, sound);
        double pos = start + period;
        CMidiNote* prev = a;
        // The first note is stroke 1, so even strokes copy the second note and odd ones the first.
        // With two notes of 240 ticks and a period of 60, six notes are added at 60 to 360, and
        // the second note itself follows at 420 as stroke 8.
        for (int i = 2; pos < end - period; ++i, pos += period) {
            const CMidiNote& model = i % 2 == 0 ? *b : *a;
            if (CMidiNote* note = added.Place(model, static_cast<int>(pos + 0.5), sound)) {
                prev->SetTiedNote(note);
                prev = note;
            }
        }
        // The second note plays last; it stays in its own measure.
        const CMidiSystem* system = b->GetMeasure()->GetSystem();
        // pos is now the place of the final stroke, held back to the start of the second note's
        // system if it falls earlier.
        const int target = std::max(static_cast<int>(pos + 0.5), system ? system->GetStartTick() : 0);
        // MoveNote is used for playing only, so the written position and length are put back after
        // it.
        const int position = b->GetNotatedPosition();
        const int notated = b->GetNotatedLength();
        track->MoveNote(b, target, sound);
        b->SetNotatedPosition(position);
        b->SetNotatedLength(notated);
        prev->SetTiedNote(b);
        GiveTail(tail, *b, false);
    }
    added.End();
}

// Factory -----------------------------------------------------------------------------------------

bool OrnamentAndTempoMemberStems(CLongChunkData& data, std::vector<CStemChunk*>& stems)
{
    stems.clear();
    // Keeps the stems in the order found, without nulls or repeats; both notes of a glissando on
    // one stem give a single entry.
    auto add = [&stems](CStemChunk* stem) {
        if (stem && std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
    };
    if (const auto* trill = dynamic_cast<const CTrillChunkData*>(&data)) {
        for (CStemChunk* stem : trill->GetMembers()) add(stem);
    } else if (const auto* gliss = dynamic_cast<const CGlissChunkData*>(&data)) {
        for (const CNoteChunk* note : {gliss->GetStartNote(), gliss->GetEndNote()})
            if (note) add(note->GetStem());
    } else if (const auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(&data)) {
        add(tremolo->GetFirstStem());
        add(tremolo->GetSecondStem());
    } else if (const auto* tempo = dynamic_cast<const CTempoChunkData*>(&data)) {
        // An event has one entry per voice. Entries that are not stems turn null in the cast and
        // are dropped by add.
        for (const CVerticalEventChunk* event : tempo->GetMembers())
            for (int v = 0; event && v < CVerticalEventChunk::kVoices; ++v) add(dynamic_cast<CStemChunk*>(event->GetVoiceEntry(v)));
    } else {
        // False means the record is of none of these types; a known record without stems returns
        // true with an empty list.
        return false;
    }
    return true;
}

// Groups by record --------------------------------------------------------------------------------

std::unique_ptr<CMidiSpanningNoteGroup> CreateOrnamentGroupFor(CLongChunkData& data)
{
    std::unique_ptr<CMidiSpanningNoteGroup> group;
    if (dynamic_cast<CTrillChunkData*>(&data)) group = std::make_unique<CMidiTrill>();
    else if (dynamic_cast<CGlissChunkData*>(&data)) group = std::make_unique<CMidiGlissando>();
    else if (dynamic_cast<CLongTremoloChunkData*>(&data)) group = std::make_unique<CMidiAltTremolo>();
    // Records without an ornament group give null; no branch above covers tempo records, although
    // the stem search accepts them.
    if (!group) return nullptr;
    // Must come before the refill, which reads the record through the score object and would leave
    // the group empty without it.
    group->SetScoreObject(&data);
    group->RefillMembers();
    return group;
}
