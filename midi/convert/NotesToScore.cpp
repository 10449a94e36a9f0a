/*
 * Writes the notes, rests, lyrics and key signature of a MIDI measure into a score measure. Ticks
 * become units of 1/512 of a whole note, and a length that has no single written value is cut at
 * grid lines into tied notes or a row of rests. TranscribeMeasure sorts the events by voice, and a
 * voice writer then fills each voice from left to right, with rests in the gaps. The transcription
 * state passes from measure to measure, holding the elements written for each note and the pairs
 * still to be tied. TieAcrossMeasures must come after the measures on both sides of a tie are
 * written.
 */
#include "midi/convert/NotesToScore.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <bit>

namespace {

// Score time units per 1/512 of a whole note (172032 / 512).
constexpr long long kTimePerUnit = 336;
// The shortest written value, a 128th.
constexpr int kShortest = 4;
// Tie chains are walked at most this far.
constexpr int kMaxTieChain = 1 << 16;

// The ends of a chain of tied notes. Both are null when nothing was written or when the note went
// to a tablature staff.
struct Span {
    CNoteChunk* first = nullptr;
    CNoteChunk* last = nullptr;
};

// The times must match exactly, which works because FractionOfUnits makes insertions land on whole
// units. Grace events are passed over, so a lyric goes to a main event.
CVerticalEventChunk* VerticalEventAtTime(const CMeasure& measure, long long time)
{
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i)); event && !event->IsGrace() && event->GetStartTime() == time)
            return event;
    return nullptr;
}

// Returns null both when the event is the first of the measure and when it is not in the measure.
CVerticalEventChunk* PreviousVerticalEvent(const CMeasure& measure, const CVerticalEventChunk* before)
{
    CVerticalEventChunk* previous = nullptr;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event || event->IsGrace()) continue;
        if (event == before) return previous;
        previous = event;
    }
    return nullptr;
}

// The fraction of the bar at which the insertion operations (which round the time up) land on
// exactly the unit's score time.
double FractionOfUnits(const CMeasure& measure, int units)
{
    // In a bar of 172032, unit 128 stands for time 43008. The quarter taken off gives 43007.75,
    // which rounds up to 43008. Without it, a floating-point result a hair too large would round
    // up to 43009.
    const long long bar = measure.GetBarDuration();
    if (bar <= 0 || units <= 0) return 0.0;
    return (static_cast<double>(units * kTimePerUnit) - 0.25) / static_cast<double>(bar);
}

// Writes one voice's values into the score measure.
class CVoiceWriter {
public:
    CVoiceWriter(CMeasure& measure, COperationTransaction& transaction, int voice)
        : m_measure(measure), m_transaction(transaction), m_voice(voice),
          m_tablature(measure.GetStaff() && measure.GetStaff()->IsTablature())
    {
    }

    std::vector<int> points;  // the voice's time points, ascending
    COperationTransaction& Transaction() { return m_transaction; }
    // The written key, set by TranscribeNote before it places a note; the value here is a mere
    // start.
    int key = 60;

    // A length that is one run of bits is written as it is, otherwise the grid is halved and the
    // note split. Grid 0 ends the recursion. The flag asks for cuts at the voice's time points
    // too, and the splitting calls pass false.
    Span PlaceNoteValue(int p, int l, int g, bool withPoints)
    {
        if (g <= 0 || l <= 0) return {};
        if (IsBitRun(l)) return CreateNotes(p, l, g, withPoints);
        return SplitNote(p, l, g / 2);
    }

    // Cuts a note at the lines of grid g and ties the pieces. For p 0, l 160 and g 128 the line at
    // 128 gives pieces of 128 and 32, a quarter tied to a sixteenth.
    Span SplitNote(int p, int l, int g)
    {
        if (g <= 0 || l <= 0) return {};
        int s = 0, e = 0;
        TruncateToGrid(p, l, g, s, e);
        // No grid line is crossed, so PlaceNoteValue decides between one value and a finer grid.
        if (s == e) return PlaceNoteValue(p, l, g, false);
        Span span;
        // One line is reached, at e. If the note ends right there, the second piece has length 0
        // and Join ignores it.
        if (e == s + g) {
            Join(span, PlaceNoteValue(p, e - p, g, false));
            Join(span, PlaceNoteValue(e, p + l - e, g, false));
            return span;
        }
        // Several lines are reached, so the note falls into a head up to the first line, the full
        // cells and a tail. With p 96, l 288 and g 128, c is 128 and e is 384: the head is 32, the
        // middle 256 and the tail 0.
        const int c = RoundUpToGrid(p, g);
        Join(span, PlaceNoteValue(p, c - p, g, false));
        Join(span, PlaceNoteValue(c, e - c, g, false));
        Join(span, PlaceNoteValue(e, p + l - e, g, false));
        return span;
    }

    // The length handed in is a single value, but cutting it at time points can spoil that. A
    // length of 192 with a point at 32 leaves 32 and 160, and the 160 goes back to SplitNote.
    Span CreateNotes(int p, int l, int g, bool withPoints)
    {
        Span span;
        for (auto [start, length] : Pieces(p, l, withPoints)) {
            if (!IsBitRun(length)) {
                Join(span, SplitNote(start, length, g));
                continue;
            }
            // Below a 128th there is no value: the piece is left out (the note has others).
            if (length < kShortest) continue;
            Join(span, InsertNote(start, length));
        }
        return span;
    }

    // A note shorter than any value is written as a 128th, kept inside the bar.
    Span WriteShortNote(int p, int barUnits)
    {
        // In a bar of 512 units a start at 511 moves back to 508. In a bar shorter than a 128th
        // the start is 0.
        return InsertNote(std::max(0, std::min(p, barUnits - kShortest)), kShortest);
    }

    // Goes from the coarse grid to finer ones, so rests line up with the bar's own divisions. From
    // 160 to the end of a 512 bar, grid 512 leads to RestPart, which retries with 256: there the
    // cut at 256 gives rests of 96 and 256.
    void SplitRest(int p, int l, int g)
    {
        while (l > 0 && g > 0) {
            int s = 0, e = 0;
            TruncateToGrid(p, l, g, s, e);
            // The rest lies within one cell. It is written whole when it is a single value, else
            // the grid is halved.
            if (s == e) {
                if (IsBitRun(l)) {
                    CreateRests(p, l, g);
                    return;
                }
            } else {
                if (e == s + g) {
                    RestPart(p, e - p, g);
                } else {
                    const int c = RoundUpToGrid(p, g);
                    RestPart(p, c - p, g);
                    RestPart(c, e - c, g);
                }
                // What is left after the last grid line goes on with the next finer grid.
                l = p + l - e;
                p = e;
                if (l <= 0) return;
                if (IsBitRun(l)) {
                    CreateRests(p, l, g);
                    return;
                }
            }
            g /= 2;
        }
    }

    void CreateRests(int p, int l, int g)
    {
        // Rests are cut at the voice's time points in every case, unlike notes. A lyric in the
        // middle of a rest thus finds an event that starts at its position.
        for (auto [start, length] : Pieces(p, l, true)) {
            if (!IsBitRun(length)) {
                SplitRest(start, length, g);
                continue;
            }
            if (length < kShortest) continue;  // no value this short: dropped
            m_measure.InsertRestAt(&m_transaction, FractionOfUnits(m_measure, start), length, m_voice);
        }
    }

private:
    // Handing on half the grid makes the mutual recursion with SplitRest end, since its loop stops
    // at 0.
    void RestPart(int p, int l, int g)
    {
        if (l <= 0) return;
        if (IsBitRun(l))
            CreateRests(p, l, g);
        else
            SplitRest(p, l, g / 2);
    }

    // Needs the points in ascending order, as the start moves along with them. For p 0, l 128 and
    // points 0, 32 and 64 the pieces are 0 to 32, 32 to 64 and 64 to 128. A point at p itself cuts
    // nothing, and at least one piece comes back.
    std::vector<std::pair<int, int>> Pieces(int p, int l, bool withPoints) const
    {
        std::vector<std::pair<int, int>> pieces;
        int start = p;
        if (withPoints)
            for (int point : points)
                if (point > start && point < p + l) {
                    pieces.emplace_back(start, point - start);
                    start = point;
                }
        pieces.emplace_back(start, p + l - start);
        return pieces;
    }

    Span InsertNote(int p, int l)
    {
        const double fraction = FractionOfUnits(m_measure, p);
        if (m_tablature) {
            // Tablature notes are placed without ties.
            m_measure.InsertTabNoteAt(&m_transaction, key, fraction, l, m_voice);
            // The empty span makes Join skip the tie and leaves the note's written ends null, so
            // the copying of note properties stops early as well.
            return {};
        }
        CNoteChunk* note = m_measure.InsertNoteAt(&m_transaction, key, fraction, l, m_voice);
        return {note, note};
    }

    void Join(Span& span, const Span& next)
    {
        if (!next.first) return;
        // The comparison avoids tying an element to itself when two insertions give back the same
        // one.
        if (span.last && span.last != next.first) span.last->CreateTieTo(&m_transaction, next.first, false);
        if (!span.first) span.first = next.first;
        span.last = next.last;
    }

    CMeasure& m_measure;
    COperationTransaction& m_transaction;
    int m_voice;
    bool m_tablature;
};

// A quarter beat gives 128 units and an eighth beat 64. A denominator outside 1 to 512 falls back
// to the quarter.
int BeatUnits(const CMidiMeasure& measure)
{
    int numerator = 4, denominator = 4, clocks = 0, thirtySeconds = 0;
    measure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
    return denominator > 0 && denominator <= 512 ? 512 / denominator : 128;
}

int BarUnits(const CMidiMeasure& measure) { return TicksToUnits(measure, measure.GetLength()); }

// The note's end in notated ticks: its end marker when it has one in the measure, else its start
// plus its notated length (a piece that goes on in the next measure).
int NotatedEnd(const CMidiNote& note)
{
    // An end marker before the note's own start is stale (lengths set without their markers).
    if (const CMidiDurationEndEvent* end = note.GetEndEvent();
        end && end->GetMeasure() == note.GetMeasure() && end->GetNotatedPosition() > note.GetNotatedPosition())
        return end->GetNotatedPosition();
    return note.GetNotatedPosition() + note.GetNotatedLength();
}

// Converts one note to units, writes it and records the ends of its tied chain in the state. Its
// own length is notated length, not played length.
void TranscribeNote(CMidiNote& note, CMidiMeasure& midiMeasure, CVoiceWriter& writer, int transposition,
                    tagTranscriptionState& state)
{
    tagWrittenNotes& written = state.written[&note];
    // Cleared first, so a note that ends up writing nothing has an entry with null ends and not
    // those of an earlier run.
    written = {};
    const int barUnits = BarUnits(midiMeasure);
    const int p = TicksToUnits(midiMeasure, note.GetNotatedPosition());
    int l = TicksToUnits(midiMeasure, note.GetNotatedLength());
    // No written value runs past the bar line.
    l = std::min(l, std::max(0, barUnits - p));
    writer.key = note.GetKey() - transposition;
    Span span;
    // A sounding note must not vanish through rounding. With a whole note of 1920 ticks, 10 ticks
    // are 2 units, below the shortest value, and are written as a 128th. A notated length of 0
    // does write nothing, because PlaceNoteValue turns it away.
    if (note.GetNotatedLength() > 0 && l < kShortest)
        span = writer.WriteShortNote(p, barUnits);
    else if (IsBitRun(l))
        span = writer.PlaceNoteValue(p, l, BeatUnits(midiMeasure), true);
    else
        span = writer.SplitNote(p, l, BeatUnits(midiMeasure));
    written.first = span.first;
    written.last = span.last;
    // Reads the entry just filled in, so it has to come after the two assignments above.
    CopyNotePropertiesToChunks(note, writer.Transaction(), state);
}

// Writes one voice from left to right, then adds the lyrics. It relies on the events being in
// notated order, because rests are derived from the gap between the time reached and the next
// note.
void TranscribeVoice(const std::vector<CMidiTrackEvent*>& events, CMidiMeasure& midiMeasure, CMeasure& measure,
                     COperationTransaction& transaction, int voice, int transposition, tagTranscriptionState& state)
{
    CVoiceWriter writer(measure, transaction, voice);
    for (CMidiTrackEvent* event : events) {
        const int units = TicksToUnits(midiMeasure, event->GetNotatedPosition());
        // Different ticks can fall on the same unit, hence the comparison in units and the removal
        // of duplicates below.
        if (writer.points.empty() || writer.points.back() != units) writer.points.push_back(units);
    }
    std::sort(writer.points.begin(), writer.points.end());
    writer.points.erase(std::unique(writer.points.begin(), writer.points.end()), writer.points.end());

    const int barTicks = midiMeasure.GetLength();
    // The tick up to which the voice is filled so far. Further notes of a chord start before it
    // and so cause no rest.
    int c = 0;
    std::map<int, CString> lyrics;  // by position in units
    for (CMidiTrackEvent* event : events) {
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetStatus() == MIDI_NOTE_ON) {
            const int n = note->GetNotatedPosition();
            if (c < n) {
                const int from = TicksToUnits(midiMeasure, c);
                // Both ends are converted before subtracting, so the rest stops exactly on the
                // unit where the note starts. Converting the tick difference instead could be off
                // by one unit through rounding.
                writer.SplitRest(from, TicksToUnits(midiMeasure, n) - from, 512);
            }
            TranscribeNote(*note, midiMeasure, writer, transposition, state);
            // The maximum keeps the longest note of a chord in charge of where the next rest may
            // begin.
            c = std::max(c, NotatedEnd(*note));
        } else if (event->IsDurationEnd()) {
            c = std::max(c, event->GetNotatedPosition());
        } else if (event->GetStatus() == MIDI_META && event->GetKind() == MIDI_META_LYRIC) {
            // Keyed by unit, so a later lyric on the same unit replaces the earlier one.
            if (auto* text = dynamic_cast<CMidiMetaText*>(event))
                lyrics[TicksToUnits(midiMeasure, event->GetNotatedPosition())] = text->GetText();
        }
    }
    // Nothing at all in this voice. If there is a lone lyric, the points are not empty and the bar
    // is filled with rests cut at that position.
    if (c == 0 && writer.points.empty()) {
        measure.AddWholeMeasureRest(&transaction);
        return;
    }
    if (c < barTicks) {
        const int from = TicksToUnits(midiMeasure, c);
        writer.SplitRest(from, BarUnits(midiMeasure) - from, 512);
    }
    // Follows the notes and rests because a lyric is attached to an event that must already exist.
    // A lyric whose position has no event is dropped.
    for (const auto& [units, text] : lyrics) {
        CVerticalEventChunk* event = VerticalEventAtTime(measure, units * kTimePerUnit);
        if (!event) continue;
        if (text.IsEmpty()) {
            // An extender: the previous syllable is drawn out, this event shows "_".
            if (CVerticalEventChunk* previous = PreviousVerticalEvent(measure, event)) {
                // The earlier syllable keeps its text and gets a new separator.
                tagVeLyric before = previous->GetLyric(0);
                previous->ChangeLyric(&transaction, 0, tagVeLyric(before.text, '_', 0));
            }
            event->ChangeLyric(&transaction, 0, tagVeLyric(CString("_"), ' ', 0));
            continue;
        }
        CString syllable = text;
        char separator = '-';
        // A trailing space marks the end of a word; without it the syllable is joined to the next
        // by a hyphen. "Glo" followed by "ria " gives separators '-' and ' '.
        if (syllable.Right(1) == CString(" ")) {
            separator = ' ';
            syllable.TrimRight();
        }
        event->ChangeLyric(&transaction, 0, tagVeLyric(syllable, separator, 0));
    }
}

}  // namespace

// Null means the note was not transcribed with this state. An entry with null ends means it was,
// but left no note element to tie; TieAcrossMeasures tells the two apart.
const tagWrittenNotes* tagTranscriptionState::FindWritten(const CMidiNote* note) const
{
    auto found = written.find(note);
    return found == written.end() ? nullptr : &found->second;
}

// True when the set bits are adjacent, which is the form of plain and dotted values: 128 is a
// quarter, 192 a dotted one. Shifted down, 192 becomes 3 and 3 & 4 is 0, while 160 becomes 5 and 5
// & 6 is 4, so it fails. Zero passes and negative values do not.
bool IsBitRun(int value)
{
    if (value <= 0) return value == 0;
    const unsigned run = static_cast<unsigned>(value) >> std::countr_zero(static_cast<unsigned>(value));
    return (run & (run + 1)) == 0;
}

// The mask works for grids that are powers of two. Position 96 with length 64 on grid 128 gives
// start 0 and end 128. An end lying on a grid line stays there, and a grid of 0 or less changes
// nothing.
void TruncateToGrid(int position, int length, int grid, int& start, int& end)
{
    const int mask = grid > 0 ? ~(grid - 1) : ~0;
    start = position & mask;
    end = (position + length) & mask;
}

int RoundUpToGrid(int value, int grid)
{
    // A value already on the grid returns early, since adding the grid would carry it one cell too
    // far. On grid 128, 96 becomes 128.
    if (grid <= 0 || value % grid == 0) return value;
    return (value + grid) & ~(grid - 1);
}

// Brings a key outside -7 to 7 back into range with its sign kept: 9 becomes 1, -9 becomes -1 and
// 8 becomes 0.
int FoldKeySignature(int value)
{
    if (value > 7) return value % 8;
    if (value < -7) return -((-value) % 8);
    return value;
}

// A whole note is the beat times the denominator. With a beat of 480 in 4/4 that is 1920 ticks, so
// 720 ticks are 192 units. Fractions are cut off, and zero or negative ticks give 0.
int TicksToUnits(const CMidiMeasure& measure, long long ticks)
{
    int numerator = 4, denominator = 4, clocks = 0, thirtySeconds = 0;
    measure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
    const long long whole = static_cast<long long>(measure.GetBeatTicks()) * std::max(1, denominator);
    if (whole <= 0 || ticks <= 0) return 0;
    const long long units = ticks * 512 / whole;
    // The cap leaves room to add two results, a position and a length, without overflowing an int.
    return units > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int>(units);
}

namespace {

// CMidiSystem::GetKeySignatureEvent (trackIndex): the last key-signature event before the system's
// end tick, searched back from the track's measure at that tick, else the first one of the system's
// own measure of the track. A run of measures that the memo knows to hold none is stepped over;
// a search that met only such measures records its run, so the searches of a track's measures in
// order cost about one walk over the track.
CMidiMetaKeySignature* FindKeySignatureEvent(const CMidiSystem& system, int trackIndex, tagKeySearchMemo& memo)
{
    const CMidiPart* part = system.GetPart();
    const CMidiTrack* track = part ? part->GetTrack(trackIndex) : nullptr;
    CMidiTrackEvent* found = nullptr;
    if (track && track->GetPart()) {
        const int tick = system.GetEndTick();
        const CMidiSystem* from = track->GetPart()->GetSystemAt(tick, false);
        const CMidiMeasure* start = from ? from->GetTrackMeasure(track) : nullptr;
        if (!start) {
            from = track->GetPart()->GetSystemAt(tick, true);
            start = from ? from->GetTrackMeasure(track) : nullptr;
        }
        // The remembered measures belong to one track and say nothing about another.
        if (memo.track != track) memo = {track, nullptr, nullptr};
        bool onlyEmpty = true;
        const CMidiMeasure* measure = start;
        while (measure && !found) {
            if (measure == memo.top) {
                measure = memo.below;
                continue;
            }
            const int startTick = measure->GetSystem() ? measure->GetSystem()->GetStartTick() : 0;
            bool any = false;
            // Runs backwards so that the last fitting event of the measure is met first.
            for (int i = measure->GetEventCount() - 1; i >= 0; --i) {
                CMidiTrackEvent* e = measure->GetEvent(i);
                if (e->GetStatus() != MIDI_META || e->GetKind() != MIDI_META_KEY_SIGNATURE) continue;
                any = true;
                // Strictly before the end tick: a key signature on that tick belongs to the next
                // bar.
                if (startTick + e->GetPlayedPosition() < tick) {
                    found = e;
                    break;
                }
            }
            if (found) break;
            // Such a run must not be remembered, because a search with a later tick may well find
            // the event passed over here.
            if (any) onlyEmpty = false;   // passed over with events at or after the tick
            measure = measure->GetPrev();
        }
        // The measures passed over, from the start down to the one found (or to the first measure),
        // held no key-signature event: the run is remembered.
        if (start && onlyEmpty) memo = {track, start, measure};
    }
    if (!found) {
        const CMidiMeasure* own = system.GetTrackMeasureAt(trackIndex);
        found = own ? own->FindNextEventOfKind(nullptr, MIDI_META, MIDI_META_KEY_SIGNATURE) : nullptr;
    }
    return dynamic_cast<CMidiMetaKeySignature*>(found);
}

} // namespace

// Takes the key signature from the measure's own track, then from track 0. When neither has one,
// the measure keeps what it has.
void ApplyMeasureKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure, COperationTransaction& transaction,
                              tagTranscriptionState* state)
{
    CMidiSystem* system = midiMeasure.GetSystem();
    CMidiTrack* track = midiMeasure.GetTrack();
    if (!system || !track) return;
    const auto find = [&](int trackIndex, tagKeySearchMemo& memo) {
        return state && state->rememberKeySearches ? FindKeySignatureEvent(*system, trackIndex, memo)
                                                   : system->GetKeySignatureEvent(trackIndex);
    };
    tagKeySearchMemo unused;
    // The two searches have separate memos. A shared one would be reset at each change between the
    // tracks and save nothing.
    CMidiMetaKeySignature* key = find(track->GetIndex(), state ? state->keySearches[0] : unused);
    if (!key && track->GetIndex() != 0) key = find(0, state ? state->keySearches[1] : unused);
    if (!key) return;
    const int s = FoldKeySignature(key->GetKey());
    // The score takes a count and a kind apart from each other, where MIDI uses the sign: negative
    // for flats, positive for sharps. A value of -3 becomes count 3 with kind 0x20.
    const int kind = s == 0 ? 0 : (s < 0 ? 0x20 : 0x80);
    measure.ChangeKeySignature(&transaction, s < 0 ? -s : s, kind, false);
}

void TranscribeMeasure(CMidiMeasure& midiMeasure, CMeasure& measure, COperationTransaction& transaction,
                       const tagPassFlags& passes, int transposition, tagTranscriptionState& state)
{
    // The voices need notated order. The played order is restored on the last line, so a return in
    // between would leave the measure sorted differently.
    midiMeasure.SortByNotatedTime();
    ApplyMeasureKeySignature(midiMeasure, measure, transaction, &state);

    // One list per voice, 0 to 3. End markers follow the voice of their note, and meta events such
    // as lyrics go to voice 0.
    std::vector<CMidiTrackEvent*> lists[4];
    bool hasNote = false;
    for (int i = 0; i < midiMeasure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = midiMeasure.GetEvent(i);
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetStatus() == MIDI_NOTE_ON) {
            // Notes in a group are not written here; their end markers are passed over below for
            // the same reason.
            if (note->GetNoteGroup()) continue;
            // A piece that the model split at the bar line is tied to its continuation.
            if (CMidiNote* next = note->GetContinuation(); next && next->GetPreviousPiece() == note)
                state.ties.push_back({note, next});
            // A note that ends nowhere in this measure and has no piece after it: a note of its
            // key at the start of the next measure continues it.
            if (!note->GetEndEvent() && !note->GetContinuation()) {
                if (CMidiMeasure* following = midiMeasure.GetNext())
                    if (CMidiNote* next = following->FindNote(0, note->GetKey()); next && next != note) {
                        // The continuation takes over the voice so that both halves stand in the
                        // same one. This works because measures are transcribed in order and the
                        // next one has yet to be sorted into voices.
                        next->SetVoice(note->GetVoice());
                        state.ties.push_back({note, next});
                    }
            }
            const int voice = note->GetVoice();
            // A pair noted above stays in the list even if the note itself is left out here.
            if (voice < 0 || voice > 3) continue;
            lists[voice].push_back(event);
            hasNote = true;
        } else if (event->IsDurationEnd()) {
            auto* end = static_cast<CMidiDurationEndEvent*>(event);
            auto* owner = dynamic_cast<CMidiNote*>(end->GetOwner());
            if (!owner || owner->GetNoteGroup()) continue;
            const int voice = owner->GetVoice();
            if (voice >= 0 && voice <= 3) lists[voice].push_back(event);
        } else if (event->GetStatus() == MIDI_META) {
            lists[0].push_back(event);
        }
    }

    bool used[4] = {};
    midiMeasure.CollectVoices(used);
    bool any = false;
    for (int v = 0; v < 4; ++v) {
        midiMeasure.SetVoiceUsed(v, used[v]);
        if (!used[v]) continue;
        any = true;
        TranscribeVoice(lists[v], midiMeasure, measure, transaction, v, transposition, state);
    }
    // A measure without voices in use still runs voice 0 once, which gives it a whole-measure rest
    // or rests that carry its lyrics.
    if (!any) TranscribeVoice(lists[0], midiMeasure, measure, transaction, 0, transposition, state);

    if (passes.reorderVoices) measure.ReorderVoices(&transaction, false, true);
    if (passes.flipStems) measure.FlipSecondaryVoiceStems(&transaction);
    if (passes.beamByBeats) measure.AutoBeam(&transaction);
    // Hidden without a written-out note; TranscribeTrack may show the staff's measures again at
    // the end.
    measure.ChangeVisibility(transaction, hasNote);
    midiMeasure.SortByPlayedTime();
}

// Applies the remembered look of a note to each element of its tied chain. Notes without a model
// or without a written element are left alone.
void CopyNotePropertiesToChunks(const CMidiNote& note, COperationTransaction& transaction, const tagTranscriptionState& state)
{
    auto found = state.models.find(&note);
    const tagWrittenNotes* written = state.FindWritten(&note);
    if (found == state.models.end() || !written || !written->first) return;
    const tagNoteModel& model = found->second;
    // Kinds: 1 breve, 2 whole, 3 half and shorter above.
    constexpr int kHalf = 3;
    transaction.Begin(0);
    int guard = 0;
    // Stops at the last element written for this note, as ties may lead on to others. The guard
    // ends the walk if a chain should run in a circle.
    for (CNoteChunk* n = written->first; n && guard < kMaxTieChain; n = n->GetNextTiedNote(), ++guard) {
        if (CStemChunk* stem = n->GetStem()) {
            // The default depends on the stem kind. The model's own height replaces it if the
            // model has a stem of at least half-note kind and that height is not 0.
            int height = stem->GetKind() <= 2 ? 0 : 1792;
            if (model.hasStem && model.stemKind >= kHalf && model.stemHeight != 0) height = model.stemHeight;
            stem->ChangeStemHeight(&transaction, height);
            if (model.hasStem) {
                stem->ChangeArticulation(&transaction, model.articulation);
                const int ids[3] = {1, 3, 4};
                for (int i = 0; i < 3; ++i) stem->ChangeParam(&transaction, ids[i], model.params[i]);
            }
        }
        n->ChangeHeadKind(&transaction, model.headKind);
        n->ChangeVelocity(&transaction, note.GetVelocity());
        // Tested after the work, so the last element is changed too.
        if (n == written->last) break;
    }
    transaction.End();
}

// Ties the last element of each first note to the first element of its partner. An entry with null
// ends drops the pair, since the linked element is consulted just for notes that have no entry.
void TieAcrossMeasures(COperationTransaction& transaction, const std::vector<tagTiePair>& pairs, CPart*,
                       const tagTranscriptionState& state)
{
    for (const tagTiePair& pair : pairs) {
        const tagWrittenNotes* first = state.FindWritten(pair.first);
        const tagWrittenNotes* second = state.FindWritten(pair.second);
        // A note not written now keeps the element it is linked to.
        CNoteChunk* from = first ? first->last : dynamic_cast<CNoteChunk*>(pair.first->GetNoteChunk());
        CNoteChunk* to = second ? second->first : dynamic_cast<CNoteChunk*>(pair.second->GetNoteChunk());
        if (!from || !to) continue;
        // Moves to the end of the existing chain, so that the new tie starts from an element that
        // has none yet.
        for (int guard = 0; from->GetNextTiedNote() && guard < kMaxTieChain; ++guard) from = from->GetNextTiedNote();
        // Reaching the partner means the tie is already there. A next note still present means the
        // guard ran out, and the pair is skipped.
        if (from == to || from->GetNextTiedNote()) continue;
        from->CreateTieTo(&transaction, to, false);
    }
}
