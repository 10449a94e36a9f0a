/*
 * Moves a measure's events onto a grid, evens out chords and picks out the notes of tuplet runs,
 * working from played positions relative to the bar. Calls for a song, part or track come down to
 * one measure at a time, handled by Quantize or EqualizeChords. Quantize asks FindTupletNotes
 * which notes to leave alone when m_interpretTuplets is on. The public settings are read while a
 * call runs, so they must be set beforehand. Edits go through m_transaction when there is one,
 * otherwise straight to the track or event, and both measure methods end by sorting the measure.
 */
#include "midi/convert/MidiQuantizer.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>
#include <set>

namespace {

// The nearest grid point, an exact half rounding down: where every start goes.
int SnapStart(int position, int grid)
{
    // With grid 480, 240 goes to 0 and 241 to 480, whatever m_rounding says. The caller must rule
    // out a grid of 0, as Quantize does, because of the remainder.
    const int r = position % grid;
    return r > grid / 2 ? position - r + grid : position - r;
}

// Callers static_cast to CMidiNote after this test, so the checked cast here is what makes theirs
// valid.
bool IsFirstPieceNote(const CMidiTrackEvent* event)
{
    if (event->GetStatus() != MIDI_NOTE_ON) return false;
    const auto* note = dynamic_cast<const CMidiNote*>(event);
    return note && !note->GetPreviousPiece();
}

int ClampTicks(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// The measure's searches for note-ons (status 0x90, kind 0) by played position, answered from
// running maxima of the positions in list order, so a long list is searched in log time (the list
// need not be in order). FindLastEventOfKindBefore and FindFirstEventOfKindAt give the same
// answers by scanning.
class CNoteOnSearch {
public:
    // One pass fills all four lists. The maxima never fall, which makes the binary searches valid
    // even when positions jump about: for 0, 480, 240, 960 they are 0, 480, 480, 960, and the
    // first maximum at or past a tick belongs to the first event at or past it. The lists hold
    // plain pointers, so the object must not outlive a change to the measure's events.
    explicit CNoteOnSearch(const CMidiMeasure& measure)
    {
        const int count = measure.GetEventCount();
        int running = INT_MIN, runningOn = INT_MIN;
        CMidiTrackEvent* lastOn = nullptr;
        for (int i = 0; i < count; ++i) {
            CMidiTrackEvent* event = measure.GetEvent(i);
            running = std::max(running, event->GetPlayedPosition());
            const bool on = event->GetStatus() == MIDI_NOTE_ON && event->GetKind() == 0;
            m_maxAll.push_back(running);
            m_lastOnBefore.push_back(lastOn);  // the last note-on in front of place i
            if (on) {
                lastOn = event;
                runningOn = std::max(runningOn, event->GetPlayedPosition());
                m_maxOn.push_back(runningOn);
                m_ons.push_back(event);
            }
        }
        // The closing INT_MAX gives every LastBefore search a place to stop; the entry beside it
        // is the measure's last note-on, the answer when no event reaches the tick.
        m_maxAll.push_back(INT_MAX);
        m_lastOnBefore.push_back(lastOn);
    }
    // The last note-on in front of the first event at or past the tick.
    CMidiTrackEvent* LastBefore(int tick) const
    {
        // For note-ons listed at 0, 480, 240, 960 and tick 300 the search stops at place 1, so the
        // answer is the note at 0, not the one at 240 listed later. The result is null when no
        // note-on stands in front.
        const size_t stop = static_cast<size_t>(std::lower_bound(m_maxAll.begin(), m_maxAll.end(), tick) - m_maxAll.begin());
        return m_lastOnBefore[std::min(stop, m_lastOnBefore.size() - 1)];
    }
    // The first note-on at or past the tick.
    CMidiTrackEvent* FirstAt(int tick) const
    {
        // m_maxOn and m_ons grow in step, so a place in one is a place in the other. There is no
        // closing entry here: a tick past every note-on gives null.
        const size_t at = static_cast<size_t>(std::lower_bound(m_maxOn.begin(), m_maxOn.end(), tick) - m_maxOn.begin());
        return at < m_ons.size() ? m_ons[at] : nullptr;
    }

private:
    std::vector<int> m_maxAll;
    std::vector<CMidiTrackEvent*> m_lastOnBefore;
    std::vector<int> m_maxOn;
    std::vector<CMidiTrackEvent*> m_ons;
};

}  // namespace

int NoteValueTicks(const CMidi& song, int code, int dots)
{
    // A value of 480 with two dots gives 480 + 240 + 120 = 840. Halving drops fractions, and the
    // loop ends early once the term reaches 0.
    long long term = song.NoteValueToTicks(code);
    long long sum = term;
    for (int i = 0; i < dots && term > 0; ++i) {
        term /= 2;
        sum += term;
    }
    return ClampTicks(sum);
}

int ComputeNoteValueTicks(const CMidi& song, int numerator, int denominator, int code, int dots)
{
    // Multiplying before dividing loses the fraction only once: 480 x 2 / 3 gives 320. A
    // denominator of 0 counts as 1.
    const long long ticks = static_cast<long long>(NoteValueTicks(song, code, dots)) * numerator / (denominator != 0 ? denominator : 1);
    return std::max(1, ClampTicks(ticks));
}

int CMidiQuantizer::Round(int value, int grid) const
{
    if (grid < 1) grid = 1;
    const int r = value % grid;
    // The remainder has the sign of the value, so below zero every mode goes toward zero: -700 on
    // grid 480 gives -480. Above zero, 700 gives 480 to the nearest and 960 rounding up.
    const long long down = static_cast<long long>(value) - r;
    switch (m_rounding) {
    case RoundNearest: return ClampTicks(r > grid / 2 ? down + grid : down);
    case RoundUp: return ClampTicks(r > 0 ? down + grid : down);
    default: return ClampTicks(down);
    }
}

// The comparison is strict, so m_tolerance must be at least 1 for anything to pass; at 0 even an
// exact multiple fails and FindTupletNotes returns nothing. With grid 480 and tolerance 10, 489
// passes and 490 does not.
bool CMidiQuantizer::IsOnGrid(int value, int grid) const { return std::abs(value % std::max(grid, 1)) < m_tolerance; }

bool CMidiQuantizer::IsNoteMarked(const CMidiNote* note) const
{
    // Any piece of the note or of a note tied to it.
    const CMidiNote* first = note->GetFirstPiece();
    while (first->GetPreviousTied()) first = first->GetPreviousTied()->GetFirstPiece();
    // The set ends the walk if the ties lead back to a note already visited.
    std::set<const CMidiNote*> seen;
    for (const CMidiNote* chain = first; chain && seen.insert(chain).second; chain = chain->GetLastPiece()->GetTiedNote()) {
        for (const CMidiNote* piece = chain; piece; piece = piece->GetContinuation())
            if (piece->IsMarked()) return true;
    }
    return false;
}

// Without a transaction the change needs the measure's track; with neither, the note keeps its
// length.
void CMidiQuantizer::SetNoteLength(CMidiMeasure* measure, CMidiNote* note, int length)
{
    if (m_transaction)
        note->ChangeLength(*m_transaction, length);
    else if (CMidiTrack* track = measure->GetTrack())
        track->SetNoteLength(note, length);
}

void CMidiQuantizer::DeleteNote(CMidiMeasure* measure, CMidiNote* note)
{
    if (m_transaction) {
        note->Delete(*m_transaction);
        return;
    }
    // The continuation pieces go first, then the note leaves its measure.
    if (CMidiTrack* track = measure->GetTrack()) track->SetNoteLength(note, 0);
    // The unique_ptr frees the detached event on return, so callers must drop their pointer:
    // Quantize goes on to the next event and EqualizeChords leaves the note out of its group.
    std::unique_ptr<CMidiTrackEvent> gone = note->DetachFromMeasure();
}

void CMidiQuantizer::QuantizeMeasure(CMidiMeasure* measure, int gridA, int gridB) { Quantize(measure, gridA, gridB, false); }

void CMidiQuantizer::QuantizeMeasureEnds(CMidiMeasure* measure, int gridA, int gridB) { Quantize(measure, gridA, gridB, true); }

void CMidiQuantizer::Quantize(CMidiMeasure* measure, int gridA, int gridB, bool ends)
{
    if (!measure || !measure->GetSystem()) return;
    gridA = std::max(gridA, 1);
    gridB = std::max(gridB, 1);
    // The events are listed before the first edit, since moving and deleting notes can change the
    // measure's own list. Later pieces of a split note are left out because the first piece stands
    // for the full length.
    std::vector<CMidiTrackEvent*> events;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (event->GetStatus() == MIDI_NOTE_OFF) continue;
        if (event->GetStatus() == MIDI_NOTE_ON && !IsFirstPieceNote(event)) continue;
        events.push_back(event);
    }
    if (m_interpretTuplets) {
        // The finer of the two grids serves for the search. The notes found keep both start and
        // length.
        const std::vector<CMidiNote*> tuplets = FindTupletNotes(measure, std::min(gridA, gridB));
        const std::set<CMidiTrackEvent*> kept(tuplets.begin(), tuplets.end());
        std::erase_if(events, [&](CMidiTrackEvent* e) { return kept.count(e) > 0; });
    }
    // Positions are relative to the bar, while the note moves and ChangeTime get the system's
    // start added; SetPositions takes the bar position itself.
    const long long systemStart = measure->GetSystem()->GetStartTick();
    CMidiTrack* track = measure->GetTrack();
    for (CMidiTrackEvent* event : events) {
        const int d = event->GetPlayedPosition();
        const int e = SnapStart(d, gridA);
        if (event->GetStatus() == MIDI_NOTE_ON) {
            auto* note = static_cast<CMidiNote*>(event);
            if (m_onlyMarked && !IsNoteMarked(note)) continue;
            const int full = note->GetFullLength(0);
            long long length = 0;
            if (ends) {
                // The end is found from the old start, then snapped to the nearest point whatever
                // m_rounding says. With both grids 480, a note at 10 of length 460 ends at 470 and
                // comes to fill 0 to 480.
                const long long end = static_cast<long long>(d) + full;
                const long long g = end % gridB;
                const long long newEnd = g > gridB / 2 ? end - g + gridB : end - g;
                length = newEnd - e;
            } else {
                length = Round(full, gridB);
            }
            // A note can shrink to nothing: at 250 with length 230 and both grids 480, start and
            // end both land on 480, so the note is removed.
            if (length <= 0) {
                DeleteNote(measure, note);
                continue;
            }
            const int tick = ClampTicks(systemStart + e);
            if (m_transaction)
                note->ChangeTimeAndLength(*m_transaction, tick, ClampTicks(length));
            else if (track)
                track->MoveNote(note, tick, ClampTicks(length));
        } else {
            if (m_onlyMarked && !event->IsMarked()) continue;
            // Notes have no such shortcut, as their length may change even when the start does
            // not.
            if (e == d) continue;
            if (m_transaction)
                event->ChangeTime(*m_transaction, ClampTicks(systemStart + e));
            else
                event->SetPositions(e, e);
        }
    }
    // Snapped events may have passed others that stayed, and EqualizeChords depends on time order.
    measure->SortByPlayedTime();
}

void CMidiQuantizer::QuantizeTrack(CMidiTrack* track, int gridA, int gridB)
{
    if (!track) return;
    // A note held over a bar line is handled in the measure of its first piece and skipped in the
    // later ones.
    for (int m = 0; m < track->GetMeasureCount(); ++m) QuantizeMeasure(track->GetMeasureByIndex(m), gridA, gridB);
}

void CMidiQuantizer::QuantizePart(CMidiPart* part, int gridA, int gridB)
{
    if (!part) return;
    for (int t = 0; t < part->GetTrackCount(false); ++t)
        if (CMidiTrack* track = part->GetTrack(t))
            for (int m = 0; m < track->GetMeasureCount(); ++m) QuantizeMeasure(track->GetMeasureByIndex(m), gridA, gridB);
}

void CMidiQuantizer::QuantizePartEnds(CMidiPart* part, int gridA, int gridB)
{
    if (!part) return;
    for (int t = 0; t < part->GetTrackCount(false); ++t)
        if (CMidiTrack* track = part->GetTrack(t))
            for (int m = 0; m < track->GetMeasureCount(); ++m) QuantizeMeasureEnds(track->GetMeasureByIndex(m), gridA, gridB);
}

void CMidiQuantizer::QuantizeSong(CMidi* song, int gridA, int gridB)
{
    if (!song) return;
    for (int p = 0; p < song->GetPartCount(); ++p) QuantizePart(song->GetPart(p), gridA, gridB);
}

void CMidiQuantizer::QuantizeSongEnds(CMidi* song, int gridA, int gridB)
{
    if (!song) return;
    for (int p = 0; p < song->GetPartCount(); ++p) QuantizePartEnds(song->GetPart(p), gridA, gridB);
}

// Gathers neighbouring notes with the same played start; the first note with another start closes
// the group, which is then evened and cut. The list must therefore be in time order on entry, and
// the last group is never closed.
void CMidiQuantizer::EqualizeChords(CMidiMeasure* measure, bool equalize)
{
    if (!measure) return;
    std::vector<CMidiNote*> notes;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (event->GetStatus() != MIDI_NOTE_ON) continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (!note) continue;
        // Continuations coming over the bar line count; pieces of a note of this measure do not.
        if (note->GetPreviousPiece() && note->GetPreviousPiece()->GetMeasure() == measure) continue;
        notes.push_back(note);
    }
    // Under m_onlyMarked, unmarked notes are never changed, yet they still count in the common
    // length and as onsets that cut others.
    const auto take = [&](const CMidiNote* note) { return !m_onlyMarked || IsNoteMarked(note); };
    std::vector<CMidiNote*> group;
    int groupStart = 0;
    for (CMidiNote* arriving : notes) {
        const int a = arriving->GetPlayedPosition();
        if (group.empty() || a == groupStart) {
            if (group.empty()) groupStart = a;
            group.push_back(arriving);
            continue;
        }
        long long minimum = LLONG_MAX, maximum = LLONG_MIN, sum = 0;
        for (const CMidiNote* n : group) {
            const long long length = n->GetFullLength(0);
            minimum = std::min(minimum, length);
            maximum = std::max(maximum, length);
            sum += length;
        }
        long long reach = maximum;
        if (equalize && group.size() > 1) {
            // Lengths 240, 480 and 480 give 480 when rounding up, 400 (their average) to the
            // nearest, and 240 otherwise.
            const long long common = m_rounding == RoundUp ? maximum : (m_rounding == RoundNearest ? sum / static_cast<long long>(group.size()) : minimum);
            std::vector<CMidiNote*> kept;
            for (CMidiNote* n : group) {
                if (!take(n)) {
                    kept.push_back(n);
                    continue;
                }
                if (common <= 0) {
                    DeleteNote(measure, n);
                    continue;
                }
                SetNoteLength(measure, n, ClampTicks(common));
                kept.push_back(n);
            }
            // Deleted notes must be out of the group before the cut below goes over it.
            group.swap(kept);
            reach = common;
        }
        // A group at 0 reaching 600 with the next onset at 480 gets length 480. Without
        // equalizing, the longest note alone decides whether this happens.
        if (groupStart + reach > a) {
            for (CMidiNote* n : group)
                if (take(n)) SetNoteLength(measure, n, a - groupStart);
        }
        group.assign(1, arriving);
        groupStart = a;
    }
    measure->SortByPlayedTime();
}

// Measures are treated separately, so a bar's last chord is not cut by the first onset of the next
// bar.
void CMidiQuantizer::EqualizeChordsInPart(CMidiPart* part, bool equalize)
{
    if (!part) return;
    for (int t = 0; t < part->GetTrackCount(false); ++t)
        if (CMidiTrack* track = part->GetTrack(t))
            for (int m = 0; m < track->GetMeasureCount(); ++m) EqualizeChords(track->GetMeasureByIndex(m), equalize);
}

void CMidiQuantizer::EqualizeChordsInSong(CMidi* song, bool equalize)
{
    if (!song) return;
    for (int p = 0; p < song->GetPartCount(); ++p) EqualizeChordsInPart(song->GetPart(p), equalize);
}

// Builds runs from left to right. A run begins at a candidate, with a rest in front if that note
// is off the grid, and grows by candidates and rests until its total is on the grid again; a
// closing rest may finish it. The measure itself is not changed.
std::vector<CMidiNote*> CMidiQuantizer::FindTupletNotes(CMidiMeasure* measure, int grid) const
{
    std::vector<CMidiNote*> excluded;
    if (!measure) return excluded;
    const int g = std::max(grid, 1);
    // The unit of a run is two thirds of the grid: for 480 it is 320, and three units fill 960,
    // two grid steps.
    const int t = std::max(2 * g / 3, 1);
    const int tol = m_tolerance;
    // Every first piece whose whole length is on the grid, in list order, in one pass.
    std::vector<CMidiNote*> candidates;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (!IsFirstPieceNote(event)) continue;
        auto* note = static_cast<CMidiNote*>(event);
        if (IsOnGrid(note->GetFullLength(0), g)) candidates.push_back(note);
    }
    std::unique_ptr<CNoteOnSearch> search;
    const auto noteOns = [&]() -> const CNoteOnSearch& {
        // Built at the first need and then shared by all runs, since nothing here alters the
        // measure.
        if (!search) search = std::make_unique<CNoteOnSearch>(*measure);
        return *search;
    };

    size_t next = 0;
    while (next < candidates.size()) {
        tagTupletRun run;
        CMidiNote* s = candidates[next];
        // Index of the first candidate the run has not used. It is always past next, so the outer
        // loop must end.
        size_t consumed = next + 1;
        const auto append = [&run](CMidiNote* note, long long length) {
            run.entries.push_back(note);
            run.lengths.push_back(ClampTicks(length));
        };
        long long start = s->GetPlayedPosition();
        long long total = Round(s->GetFullLength(0), t);
        append(s, total);
        bool abandoned = false;
        if (!IsOnGrid(s->GetPlayedPosition(), g)) {
            const CMidiTrackEvent* before = noteOns().LastBefore(s->GetPlayedPosition());
            // With no note in front, the gap is measured from the start of the bar.
            long long previousEnd = 0;
            if (const auto* p = dynamic_cast<const CMidiNote*>(before)) previousEnd = static_cast<long long>(p->GetPlayedPosition()) + p->GetPlayedLength();
            const long long v = s->GetPlayedPosition() - previousEnd;
            // An off-grid start is accepted only if the gap in front is itself a multiple of the
            // unit, within the tolerance; touching or overlapping the previous note abandons the
            // run.
            if (!(v > 0 && IsOnGrid(ClampTicks(v), t) && v >= tol)) {
                abandoned = true;
            } else {
                const int rest = Round(ClampTicks(v), t);
                if (rest > 0) {
                    run.entries.insert(run.entries.begin(), nullptr);
                    run.lengths.insert(run.lengths.begin(), rest);
                    // Moving the start back by what the total gains keeps start + total at the end
                    // of the stretch covered so far. With unit 320, a first note at 320 gives a
                    // run from 0 with a rest of 320.
                    start -= rest;
                    total += rest;
                }
            }
        }
        if (!abandoned) {
            for (;;) {
                // One entry is never enough, even when its length is already on the grid.
                if ((IsOnGrid(ClampTicks(total), g) && run.entries.size() >= 2) || consumed >= candidates.size()) break;
                CMidiNote* f = candidates[consumed];
                const long long gap = f->GetPlayedPosition() - start - total;
                if (std::llabs(gap) >= tol) {
                    const int rest = Round(ClampTicks(gap), t);
                    append(nullptr, rest);
                    total += rest;
                    // The rest alone completed the run, so f is not consumed and can begin the
                    // next one.
                    if (IsOnGrid(ClampTicks(total), g) && run.entries.size() >= 2) break;
                }
                const int length = Round(f->GetFullLength(0), t);
                append(f, length);
                total += length;
                ++consumed;
            }
            if (!IsOnGrid(ClampTicks(total), g)) {
                // The closing rest runs to the next note-on of any length, not just a candidate,
                // or else to the end of the bar. With unit 320, a run covering 0 to 640 before a
                // note at 960 gets a rest of 320 and totals 960.
                const CMidiTrackEvent* following = noteOns().FirstAt(ClampTicks(start + total));
                const long long c = following ? following->GetPlayedPosition() : measure->GetLength();
                const int rest = Round(ClampTicks(c - start - total), t);
                if (rest <= 0) {
                    abandoned = true;
                } else {
                    append(nullptr, rest);
                    total += rest;
                }
            }
            // The ratio doubles as the mark of acceptance: left at 0, it keeps the run's notes out
            // of the result.
            if (!abandoned && IsOnGrid(ClampTicks(total), g)) {
                run.ratioNumerator = 2;
                run.ratioDenominator = 3;
            }
        }
        if (!abandoned && run.ratioNumerator > 0 && run.ratioDenominator > 0 && !run.entries.empty())
            for (CMidiNote* n : run.entries)
                if (n) excluded.push_back(n);
        // Candidates used by an abandoned run are passed over too and do not start a run of their
        // own.
        next = consumed;
    }
    return excluded;
}
