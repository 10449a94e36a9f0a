/*
 * Keeps a clipboard of MIDI events as a small private song with one part and its own instrument
 * list, so a clip outlives edits to the song it came from. Copying clones committed events into
 * that song bar by bar; pasting maps the clip's tracks and instruments to the target part,
 * prepares the tick range and then inserts the events. Deleting and pasting run between opening
 * and closing a pair of recorders, one for the song and one for notes that belong to a score. The
 * measures an edit changes gather in a shared list, which stays filled after a successful edit.
 */
#include "midi/model/MidiEventClipboard.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "platform/core/CString.h"
#include "score/model/Staff.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// Null until the clipboard is first asked for, and null again after it is deleted, so a reference
// taken earlier must not be kept across the deletion.
std::unique_ptr<CMidiEventClipboard> g_clipboard;

// The end of track belongs to its own track: copying, deleting, clearing, shifting and pasting all
// pass over it.
bool IsEndOfTrack(const CMidiTrackEvent& event) { return event.GetStatus() == MIDI_META && event.GetKind() == MIDI_META_END_OF_TRACK; }

// A bar's time signature: the clip's bars take the source bars' metre, so the event is no clip event.
bool IsTimeSignature(const CMidiTrackEvent& event) { return event.GetStatus() == MIDI_META && event.GetKind() == MIDI_META_TIME_SIGNATURE; }

// A continuation piece of a note longer than its bar (the first piece carries the note).
bool IsContinuation(const CMidiTrackEvent& event)
{
    // An event that is no note fails the cast and counts as no continuation, so callers can ask
    // this of whatever event they hold.
    const auto* note = dynamic_cast<const CMidiNote*>(&event);
    return note && note->GetPreviousPiece();
}

std::vector<CMidiTrackEvent*> EventsOf(const CMidiMeasure& measure)
{
    // Returns a snapshot of unowned pointers without the duration-end entries. The vector stays
    // fixed while the measure's list changes, but the events behind it can go, which is why the
    // editing loops use CEventWalk instead.
    std::vector<CMidiTrackEvent*> events;
    events.reserve(static_cast<size_t>(measure.GetEventCount()));
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (CMidiTrackEvent* event = measure.GetEvent(i); !event->IsDurationEnd()) events.push_back(event);
    return events;
}

// The events of a measure taken before an edit walks them, each with its id: an edit of one event
// may take another out of the list or make it again (the end of track placed anew), so each is
// looked up before it is read.
class CEventWalk {
public:
    // The ids must be read here, while each pointer is certain to be valid. The walk holds the
    // measure by reference, so the measure has to outlive it.
    explicit CEventWalk(const CMidiMeasure& measure) : m_measure(measure)
    {
        for (CMidiTrackEvent* event : EventsOf(measure)) m_events.emplace_back(event, event->GetId());
    }
    // The event at the index while it is still the listed one in the measure, else null.
    CMidiTrackEvent* Live(size_t index) const
    {
        // The order of the tests matters: the pointer is first looked up in the measure, and only
        // a listed one is dereferenced. The id then tells the original from a new event that
        // happens to occupy the same address.
        const auto& [event, id] = m_events[index];
        return m_measure.IndexOfEvent(event) >= 0 && event->GetId() == id ? event : nullptr;
    }
    // Counts the events as they were at the start, so an index below it may still yield null from
    // Live.
    size_t Size() const { return m_events.size(); }

private:
    const CMidiMeasure& m_measure;
    // Each event with the id it had when the walk began; the pointer alone would not prove that it
    // is still the same event.
    std::vector<std::pair<CMidiTrackEvent*, LONG>> m_events;
};

// A detached copy of an event's kind and values (instrument and measure not taken).
std::unique_ptr<CMidiTrackEvent> CloneEvent(const CMidiTrackEvent& event)
{
    // The first cast that fits decides which clone is made, so a more specific kind has to be
    // tested before a more general one.
    if (const auto* e = dynamic_cast<const CMidiNote*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiKeyPressure*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiChannelPressure*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiControlEvent*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiPitchBend*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiProgramChange*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiSysExEvent*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiTempo*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiTimeSignature*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiMetaKeySignature*>(&event)) return e->Clone();
    // Stands ahead of the plain text test, which would otherwise take any instrument name that is
    // also a CMidiMetaText and bypass CloneName.
    if (const auto* e = dynamic_cast<const CMidiInstrumentNameText*>(&event)) return e->CloneName();
    if (const auto* e = dynamic_cast<const CMidiMetaText*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiMetaNumber*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiMetaSMPTE*>(&event)) return e->Clone();
    if (const auto* e = dynamic_cast<const CMidiMetaData*>(&event)) return e->Clone();
    // A kind not listed above has no copy; CloneEventInto then leaves the event out of the clip.
    return nullptr;
}

// The measure of the track whose system holds the tick.
CMidiMeasure* MeasureAt(CMidiTrack& track, int tick)
{
    CMidiPart* part = track.GetPart();
    CMidiSystem* system = part ? part->GetSystemAt(tick, false) : nullptr;
    // The end tick is exclusive: with bars 0 to 480 and 480 to 960, tick 480 belongs to the
    // second. The check also turns away a system that does not really hold the tick, so callers
    // can subtract its start and get an offset inside the bar.
    if (!system || tick < system->GetStartTick() || tick >= system->GetEndTick()) return nullptr;
    return system->GetTrackMeasure(&track);
}

}  // namespace

CMidiEventClipboard& GetMidiEventClipboard()
{
    // Made on first use, so this getter always has an object to return; use FindMidiEventClipboard
    // to look without creating one.
    if (!g_clipboard) g_clipboard = std::make_unique<CMidiEventClipboard>();
    return *g_clipboard;
}

// Null when no clipboard has been made or it was deleted.
CMidiEventClipboard* FindMidiEventClipboard() { return g_clipboard.get(); }

void DeleteMidiEventClipboard() { g_clipboard.reset(); }

// The instrument list exists from the start, while the clip song stays null until a copy succeeds.
CMidiEventClipboard::CMidiEventClipboard() : m_clipInstruments(std::make_unique<CMidiInstrumentList>()) {}

CMidiEventClipboard::~CMidiEventClipboard()
{
    // The clip's events point at the clip's instruments: the song goes first.
    m_clip.reset();
    m_clipInstruments.reset();
}

bool CMidiEventClipboard::IsEmpty() const
{
    // The test is for bars, not events: a clip that has bars but no events still counts as filled.
    return !m_clip || m_clip->GetPartCount() == 0 || m_clip->GetPart(0)->GetSystemCount() == 0;
}

// Copying ---------------------------------------------------------------------------------------

void CMidiEventClipboard::CopyInstruments(const CMidiInstrumentList* source)
{
    // Clones only the instruments in use and records source to copy, which CloneEventInto needs to
    // point each cloned event at the clip's own instrument. Without a source list the map stays
    // empty and the clones get no instrument.
    m_instrumentMap.clear();
    if (!source) return;
    for (int i = 0; i < source->GetCount(); ++i) {
        CMidiInstrument* instrument = source->GetAt(i);
        if (!instrument || instrument->GetUseCount() <= 0) continue;
        CMidiInstrument* copy = m_clipInstruments->AddInstrument(instrument->Clone());
        m_instrumentMap[instrument] = copy;
    }
}

// Builds the empty frame of a clip: the source's division, so that ticks mean the same in both
// songs, the clip's instrument list, and one part whose first track stands for the source part's
// first track. m_clipInstruments must already be the new list, because the song only borrows it.
std::unique_ptr<CMidi> CMidiEventClipboard::NewClipSong(const CMidiPart& source)
{
    auto clip = std::make_unique<CMidi>();
    if (const CMidi* song = source.GetSong()) clip->SetDivision(song->GetDivision());
    clip->SetInstrumentList(m_clipInstruments.get());
    auto part = std::make_unique<CMidiPart>(source.GetId(), clip.get());
    CMidiPart* raw = part.get();
    clip->InsertPart(0, std::move(part));
    const CMidiTrack* first = source.GetFirstTrack();
    raw->AppendTrack(std::make_unique<CMidiTrack>(first ? first->GetId() : 0, raw, true));
    return clip;
}

// Builds the new clip beside the old one. The old instrument list is held aside, not deleted,
// because the events of the present clip still point into it until FinishCopy either replaces that
// clip or restores the list.
bool CMidiEventClipboard::CopyPart(CMidiPart* part)
{
    if (!part || !part->GetFirstTrack()) return false;
    std::unique_ptr<CMidiInstrumentList> oldList = std::move(m_clipInstruments);
    m_clipInstruments = std::make_unique<CMidiInstrumentList>();
    CopyInstruments(part->GetSong() ? part->GetSong()->GetInstrumentList() : nullptr);
    std::unique_ptr<CMidi> clip = NewClipSong(*part);
    const bool ok = CopyPartTracks(*part, *clip);
    return FinishCopy(std::move(clip), std::move(oldList), ok);
}

// Works as CopyPart does, but takes the bar range and the events from this one track. When none of
// its events can be cloned the copy fails and the previous clip stays.
bool CMidiEventClipboard::CopyTrack(CMidiTrack* track)
{
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part || !part->GetFirstTrack()) return false;
    std::unique_ptr<CMidiInstrumentList> oldList = std::move(m_clipInstruments);
    m_clipInstruments = std::make_unique<CMidiInstrumentList>();
    CopyInstruments(part->GetSong() ? part->GetSong()->GetInstrumentList() : nullptr);
    std::unique_ptr<CMidi> clip = NewClipSong(*part);
    const bool ok = CopyTrackRange(*track, *clip);
    return FinishCopy(std::move(clip), std::move(oldList), ok);
}

// Ends a copy either way, and the order of release keeps events from outliving their instruments.
// On failure the half-built song goes before its list is overwritten by the old one; on success
// the old song goes before the old list. The maps are cleared first since they hold bare pointers
// into the source song.
bool CMidiEventClipboard::FinishCopy(std::unique_ptr<CMidi> clip, std::unique_ptr<CMidiInstrumentList> oldList, bool ok)
{
    m_trackMap.clear();
    m_instrumentMap.clear();
    if (!ok) {
        clip.reset();
        m_clipInstruments = std::move(oldList);
        return false;
    }
    m_clip.reset();
    oldList.reset();
    m_clip = std::move(clip);
    ComputeRange();
    return true;
}

// Copies the bars from the first to the last one with committed events, and every track from the
// lowest to the highest index found there, including tracks between them that have nothing
// committed. It succeeds once such a bar exists, even if no event could be cloned.
bool CMidiEventClipboard::CopyPartTracks(CMidiPart& source, CMidi& clip)
{
    CMidiSystem* first = nullptr;
    CMidiSystem* last = nullptr;
    for (int s = 0; s < source.GetSystemCount() && !first; ++s)
        if (source.GetSystemByIndex(s)->GetCommittedTrackRange()) first = source.GetSystemByIndex(s);
    if (!first) return false;
    // Cannot end with null: at the latest the search arrives at the bar already found from the
    // front.
    for (int s = source.GetSystemCount() - 1; s >= 0 && !last; --s)
        if (source.GetSystemByIndex(s)->GetCommittedTrackRange()) last = source.GetSystemByIndex(s);

    int low = 0;
    int high = 0;
    // Bars whose range starts at track 0 do not count here, so low stays 0 if there are no others.
    // Bars reporting 2 to 3 and 1 to 2 give low 1 and high 3, and three tracks are appended to the
    // clip.
    for (int s = first->GetIndex(); s <= last->GetIndex(); ++s) {
        int l = 0;
        int h = 0;
        if (!source.GetSystemByIndex(s)->GetCommittedTrackRange(&l, &h) || l == 0) continue;
        if (low == 0 || l < low) low = l;
        high = std::max(high, h);
    }
    m_sourceTrackIndex = low;

    CMidiPart* clipPart = clip.GetPart(0);
    m_trackMap.clear();
    // During a copy m_trackMap runs from clip track to source track; during a paste the same map
    // runs from clip track to target track.
    m_trackMap[clipPart->GetFirstTrack()] = source.GetFirstTrack();
    if (low > 0)
        for (int t = low; t <= high; ++t) {
            CMidiTrack* track = source.GetTrack(t);
            if (!track || track == source.GetFirstTrack()) continue;
            CMidiTrack* copy = clipPart->AppendTrack(std::make_unique<CMidiTrack>(track->GetId(), clipPart, false));
            m_trackMap[copy] = track;
        }
    // The tracks must all be appended before the bars, since CopyBars gives an id to the measure
    // of each clip track as it makes a bar.
    CopyBars(*clipPart, first, last);
    for (int t = 0; t < clipPart->GetTrackCount(); ++t) {
        CMidiTrack* copy = clipPart->GetTrack(t);
        if (auto it = m_trackMap.find(copy); it != m_trackMap.end()) CopyTrackEvents(*it->second, *copy, first->GetIndex(), last->GetIndex());
    }
    return true;
}

// Takes the range from the first to the last measure of the track with something committed. The
// clip still begins with a track for the part's first track; the source gets a second clip track
// unless it is that first track itself. Only the source's own events are cloned.
bool CMidiEventClipboard::CopyTrackRange(CMidiTrack& source, CMidi& clip)
{
    CMidiMeasure* first = nullptr;
    CMidiMeasure* last = nullptr;
    for (int m = 0; m < source.GetMeasureCount() && !first; ++m)
        if (source.GetMeasureByIndex(m)->IsAnyCommitted()) first = source.GetMeasureByIndex(m);
    if (!first || !first->GetSystem()) return false;
    for (int m = source.GetMeasureCount() - 1; m >= 0 && !last; --m)
        if (source.GetMeasureByIndex(m)->IsAnyCommitted()) last = source.GetMeasureByIndex(m);
    if (!last->GetSystem()) return false;

    CMidiPart* sourcePart = source.GetPart();
    CMidiPart* clipPart = clip.GetPart(0);
    CMidiTrack* clipTrack = clipPart->GetFirstTrack();
    m_trackMap.clear();
    m_trackMap[clipTrack] = sourcePart->GetFirstTrack();
    if (&source != sourcePart->GetFirstTrack()) {
        clipTrack = clipPart->AppendTrack(std::make_unique<CMidiTrack>(source.GetId(), clipPart, false));
        m_trackMap[clipTrack] = &source;
    }
    CopyBars(*clipPart, first->GetSystem(), last->GetSystem());
    m_sourceTrackIndex = source.GetIndex();
    return CopyTrackEvents(source, *clipTrack, first->GetSystem()->GetIndex(), last->GetSystem()->GetIndex());
}

// Appends a copy of every bar from first to last inclusive, with the same metre and measure count,
// so that distances between events in the clip match those in the source. m_trackMap must be
// filled beforehand: it supplies the source measure whose id each clip measure takes, or -1 where
// there is none.
void CMidiEventClipboard::CopyBars(CMidiPart& clipPart, CMidiSystem* first, CMidiSystem* last)
{
    for (CMidiSystem* bar = first; bar; bar = bar->GetNext()) {
        CMidiSystem* copy = clipPart.InsertSystem(bar->GetId(), clipPart.GetSystemCount(), true);
        copy->SetTimeSignature(bar->GetNumerator(), bar->GetDenominator(), bar->GetClocksPerClick(), bar->GetThirtySecondsPerQuarter());
        copy->SetMeasureCount(bar->GetMeasureCount());
        for (int t = 0; t < clipPart.GetTrackCount(); ++t) {
            CMidiTrack* track = clipPart.GetTrack(t);
            CMidiMeasure* measure = copy->GetTrackMeasure(track);
            if (!measure) continue;
            auto it = m_trackMap.find(track);
            const CMidiMeasure* source = it != m_trackMap.end() ? bar->GetTrackMeasure(it->second) : nullptr;
            measure->SetId(source ? source->GetId() : -1);
        }
        if (bar == last) break;
    }
}

// Pairs source bars with clip bars by their distance from the first one: with firstBar 5, source
// bars 5, 6 and 7 fill clip bars 0, 1 and 2. Returns whether at least one event was cloned.
bool CMidiEventClipboard::CopyTrackEvents(CMidiTrack& source, CMidiTrack& clip, int firstBar, int lastBar)
{
    CMidiPart* sourcePart = source.GetPart();
    CMidiPart* clipPart = clip.GetPart();
    bool any = false;
    for (int s = firstBar; s <= lastBar; ++s) {
        const CMidiSystem* bar = sourcePart->GetSystemByIndex(s);
        const CMidiSystem* clipBar = clipPart->GetSystemByIndex(s - firstBar);
        const CMidiMeasure* from = bar ? bar->GetTrackMeasure(&source) : nullptr;
        CMidiMeasure* into = clipBar ? clipBar->GetTrackMeasure(&clip) : nullptr;
        if (!from || !into) continue;
        for (CMidiTrackEvent* event : EventsOf(*from))
            if (event->IsCommitted() && CloneEventInto(*event, *into)) any = true;
    }
    return any;
}

// Returns false for events that the clip does not keep, which is no error to the caller. Events
// made by a note group are left out, and a long note is taken once, through its first piece.
bool CMidiEventClipboard::CloneEventInto(const CMidiTrackEvent& event, CMidiMeasure& clipMeasure)
{
    if (event.GetNoteGroup() || IsContinuation(event) || event.GetStatus() == MIDI_NOTE_OFF || event.IsDurationEnd() || IsEndOfTrack(event) ||
        IsTimeSignature(event))
        return false;
    std::unique_ptr<CMidiTrackEvent> clone = CloneEvent(event);
    if (!clone) return false;
    // The notated position serves as both positions of the clone, so any difference between the
    // two in the source is not carried into the clip.
    const int position = event.GetNotatedPosition();
    clone->SetPositions(position, position);
    CMidiInstrument* instrument = nullptr;
    if (auto it = m_instrumentMap.find(event.GetInstrument()); it != m_instrumentMap.end()) instrument = it->second;
    if (auto* note = dynamic_cast<CMidiNote*>(clone.get())) {
        const auto& source = static_cast<const CMidiNote&>(event);
        const int length = source.GetFullLength(0);
        CMidiTrack* track = clipMeasure.GetTrack();
        note->SetNoteInstrument(instrument);
        // The note enters the measure with no length; MoveNote then gives it the full length from
        // its place in the clip, which lets a note reach beyond its bar. Moving needs the note in
        // a measure first, hence the order.
        note->SetLengths(0, 0);
        clipMeasure.AddEvent(std::move(clone));
        if (!track->MoveNote(note, clipMeasure.GetSystem()->GetStartTick() + position, length)) {
            // Beyond what the clip can hold: the note goes again.
            std::unique_ptr<CMidiTrackEvent> gone = note->DetachFromMeasure();
            return false;
        }
        return true;
    }
    if (auto* channel = dynamic_cast<CMidiEvent*>(clone.get())) channel->SetInstrument(instrument);
    if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(clone.get())) SetMidiTextInstrument(name, instrument);
    clipMeasure.AddEvent(std::move(clone));
    return true;
}

// The length runs from the first event's start to the last event's start, not to the end of the
// last note. Events at 480, 600 and 720 give start 480 and length 240, so in a repeated paste the
// next round begins on the tick of the previous round's last event. A single event gives length 0,
// and its repetitions all fall on one tick.
void CMidiEventClipboard::ComputeRange()
{
    m_clipStart = 0;
    m_clipLength = 0;
    if (IsEmpty()) return;
    const CMidiPart* part = m_clip->GetPart(0);
    bool any = false;
    int start = INT_MAX;
    int end = 0;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        const CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m)
            for (CMidiTrackEvent* event : EventsOf(*track->GetMeasureByIndex(m))) {
                // The clip song's own default tempo is no clip event.
                if (IsContinuation(*event) || IsEndOfTrack(*event) || IsTimeSignature(*event) || event == m_clip->GetDefaultTempo()) continue;
                any = true;
                start = std::min(start, event->GetAbsoluteTime());
                end = std::max(end, event->GetAbsoluteTime());
            }
    }
    if (!any) return;
    m_clipStart = start;
    m_clipLength = end - start;
}

// Recorders -------------------------------------------------------------------------------------

bool CMidiEventClipboard::OpenRecorders(CMidi* song, UINT label, bool scoreLinked)
{
    // False here means that nothing was opened, so callers return without closing.
    if (!song) return false;
    m_songRecorder = song->GetTransaction();
    if (!m_songRecorder) {
        // A song without a document changes directly.
        m_ownSongRecorder = std::make_unique<COperationTransaction>(nullptr, nullptr, song->GetIdCounter());
        m_songRecorder = m_ownSongRecorder.get();
    }
    m_songRecorder->Begin(label);
    // The second recorder shares the song recorder's document and id counter but is separate from
    // its action. It is begun only for score-linked edits, where it takes the note changes;
    // otherwise m_noteRecorder is the song recorder and notes are recorded with everything else.
    m_localRecorder = std::make_unique<COperationTransaction>(m_songRecorder->GetDocument(), nullptr, m_songRecorder->GetIdCounter());
    if (scoreLinked) {
        m_localRecorder->Begin(0);
        m_noteRecorder = m_localRecorder.get();
    } else {
        m_noteRecorder = m_songRecorder;
    }
    return true;
}

// Ends or cancels both recorders and hands back ok, so callers can return its result directly. The
// local one closes first, inside the song's action.
bool CMidiEventClipboard::CloseRecorders(bool ok)
{
    // Must be worked out before the pointers are cleared: it tells whether the local recorder was
    // ever begun.
    const bool local = m_noteRecorder == m_localRecorder.get();
    if (ok) {
        if (local) m_localRecorder->End();
        m_songRecorder->End();
    } else {
        if (local) m_localRecorder->Cancel();
        m_songRecorder->Cancel();
    }
    m_noteRecorder = nullptr;
    m_songRecorder = nullptr;
    m_localRecorder.reset();
    m_ownSongRecorder.reset();
    return ok;
}

// Deleting --------------------------------------------------------------------------------------

bool CMidiEventClipboard::CutPart(CMidiPart* part)
{
    CopyPart(part);
    return DeletePart(part);
}

bool CMidiEventClipboard::CutTrack(CMidiTrack* track)
{
    CopyTrack(track);
    return DeleteTrack(track);
}

// Walks track by track, so the touched measures have to be sorted into bar order afterwards. The
// action opens as score-linked when the part has a score part.
bool CMidiEventClipboard::DeletePart(CMidiPart* part)
{
    if (!part || !OpenRecorders(part->GetSong(), kLabelCut, part->GetScorePart() != nullptr)) return false;
    m_touched.clear();
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        CMidiTrack* track = part->GetTrack(t);
        for (int m = 0; track && m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasureByIndex(m);
            if (DeleteCommittedInMeasure(*measure)) m_touched.push_back(measure);
        }
    }
    SortTouched();
    return CloseRecorders(true);
}

// One track's measures are visited once each and in order, so the list needs no sorting. Here the
// track's staff, not the part, decides whether the edit is score-linked.
bool CMidiEventClipboard::DeleteTrack(CMidiTrack* track)
{
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part || !OpenRecorders(part->GetSong(), kLabelCut, track->GetScoreStaff() != nullptr)) return false;
    m_touched.clear();
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        CMidiMeasure* measure = track->GetMeasureByIndex(m);
        if (DeleteCommittedInMeasure(*measure)) m_touched.push_back(measure);
    }
    return CloseRecorders(true);
}

// Tells whether the measure changed, which makes the caller list it as touched. Continuations are
// passed over because deleting a note is done through its first piece.
bool CMidiEventClipboard::DeleteCommittedInMeasure(CMidiMeasure& measure)
{
    bool removed = false;
    const CEventWalk walk(measure);
    for (size_t i = 0; i < walk.Size(); ++i) {
        CMidiTrackEvent* event = walk.Live(i);
        if (!event || IsContinuation(*event) || !event->IsCommitted()) continue;
        if (DeleteCommittedEvent(event)) removed = true;
    }
    return removed;
}

// Returns false for events that must stay: the end of track and a program change linked to its
// instrument. Notes go through the note recorder, other events through the song recorder.
bool CMidiEventClipboard::DeleteCommittedEvent(CMidiTrackEvent* event)
{
    if (IsEndOfTrack(*event)) return false;
    if (auto* program = dynamic_cast<CMidiProgramChange*>(event); program && program->IsLinkedToInstrument()) return false;
    if (event->GetNoteGroup()) {
        // Its group makes it again when the measure is rebuilt.
        std::unique_ptr<CMidiTrackEvent> gone = event->DetachFromMeasure();
        return true;
    }
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        DeleteNote(note);
        return true;
    }
    event->Delete(*m_songRecorder);
    return true;
}

// The pieces of a score note are unlinked all along the chain before the deletion, since
// afterwards the chain could no longer be walked.
void CMidiEventClipboard::DeleteNote(CMidiNote* note)
{
    if (!m_noteRecorder->HasHistory() && note->GetNoteChunk()) {
        // A score note is not deleted here: the caller writes the score again from the measure,
        // under its own action.
        for (CMidiNote* piece = note; piece; piece = piece->GetContinuation()) piece->Unlink();
    }
    note->Delete(*m_noteRecorder);
}

// Orders by bar, and within a bar by falling track number: in bar 2, track 3 has key (2, -3) and
// comes before track 1 with (2, -1). Sorting brings repeats of a measure together, which
// std::unique needs in order to drop them.
void CMidiEventClipboard::SortTouched()
{
    auto key = [](const CMidiMeasure* m) {
        const CMidiSystem* system = m->GetSystem();
        const CMidiTrack* track = m->GetTrack();
        return std::make_pair(system ? system->GetIndex() : -1, track ? -track->GetNumber() : 0);
    };
    std::stable_sort(m_touched.begin(), m_touched.end(), [&](const CMidiMeasure* a, const CMidiMeasure* b) { return key(a) < key(b); });
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
}

// Pasting ---------------------------------------------------------------------------------------

bool CMidiEventClipboard::Paste(CMidiPart* part, int repetitions, int position, int firstTrack, int mode, bool allToOneTrack, bool newTracks)
{
    // All refusals come before the recorders open, so a bad argument leaves no action behind.
    if (IsEmpty() || !part || !part->GetSong() || !part->GetFirstTrack()) return false;
    if (repetitions < 1 || repetitions > kMaxRepetitions || position < 0) return false;
    if (mode < PASTE_ADD || mode > PASTE_MAKE_ROOM) return false;
    // Totals in 64 bits: a range that ends beyond the tick range fails before anything changes.
    const LONGLONG total = static_cast<LONGLONG>(m_clipLength) * repetitions;
    if (static_cast<LONGLONG>(position) + total > INT_MAX) return false;
    // Making room also pushes the part's end out by the total, so that end is checked as well as
    // the pasted range.
    if (mode == PASTE_MAKE_ROOM && static_cast<LONGLONG>(std::max(part->GetEndTick(), position)) + total > INT_MAX) return false;

    if (!OpenRecorders(part->GetSong(), kLabelPaste, part->GetScorePart() != nullptr)) return false;
    m_touched.clear();
    // The order is fixed: preparing the range needs the target tracks, and instruments look up
    // staves through the same track map. The first step that fails stops the rest, and the
    // recorders are then cancelled.
    bool ok = MapTracks(*part, firstTrack, allToOneTrack, newTracks) && PrepareRange(*part, position, total, mode) && MapInstruments(*part);
    // The last repetition first: each insertion then finds the track's last event at once when it
    // places the end of track again.
    for (int k = repetitions - 1; ok && k >= 0; --k)
        ok = PlaceRepetition(static_cast<int>(position + static_cast<LONGLONG>(k) * m_clipLength));
    if (ok) SortTouched();
    else m_touched.clear();
    m_trackMap.clear();
    m_instrumentMap.clear();
    return CloseRecorders(ok);
}

// Maps clip tracks from index 1 on to consecutive target tracks, or all of them to one, and the
// clip's first track to the part's first track. Fails only when a new track cannot be inserted.
bool CMidiEventClipboard::MapTracks(CMidiPart& part, int firstTrack, bool allToOneTrack, bool newTracks)
{
    m_trackMap.clear();
    CMidiPart* clipPart = m_clip->GetPart(0);
    int index = newTracks ? part.GetTrackCount() : firstTrack;
    CMidiTrack* shared = nullptr;
    for (int t = 1; t < clipPart->GetTrackCount(); ++t) {
        CMidiTrack* target = nullptr;
        if (allToOneTrack && shared) {
            target = shared;
        } else if (newTracks) {
            target = InsertMidiTrack(*m_songRecorder, &part, index, CString());
            if (!target) return false;
        } else {
            // Running out of tracks is no failure: the remaining clip tracks stay unmapped and
            // PlaceRepetition skips them. Three clip tracks pasted from index 4 into a part of 6
            // tracks fill 4 and 5, and the third is left out.
            if (index < 0 || index >= part.GetTrackCount()) break;
            target = part.GetTrack(index);
        }
        if (!target) break;
        m_trackMap[clipPart->GetTrack(t)] = target;
        shared = target;
        // With one shared target the index stays put, because the next round reuses shared.
        if (!allToOneTrack) ++index;
    }
    m_trackMap[clipPart->GetFirstTrack()] = part.GetFirstTrack();
    return true;
}

// Makes the part ready for the insertions: bars up to the end, multi-rests split, then the range
// cleared or the later events shifted, according to the mode. Bars must exist before events move,
// as MeasureAt finds no measure past the last one.
bool CMidiEventClipboard::PrepareRange(CMidiPart& part, int position, LONGLONG total, int mode)
{
    const int end = static_cast<int>(position + total);
    const int partEnd = part.GetEndTick();
    // The end tick itself needs a bar, because the last event of the last repetition lands exactly
    // on it.
    if (!part.EnsureSystemAt(*m_songRecorder, end, false)) return false;
    // Room for the shifted tail: a part ending at 1920 with 480 ticks inserted has 2399 as its
    // last tick. Nothing needs to move when the part ends at or before the position.
    if (mode == PASTE_MAKE_ROOM && total > 0 && partEnd > position &&
        !part.EnsureSystemAt(*m_songRecorder, static_cast<int>(partEnd + total - 1), false))
        return false;
    if (!part.SplitMultiRests(*m_songRecorder, position, static_cast<int>(total))) return false;

    // A set, since several clip tracks may share one target, which should be cleared and listed
    // only once.
    std::set<CMidiTrack*> targets;
    for (const auto& [clipTrack, target] : m_trackMap) targets.insert(target);
    if (mode == PASTE_REPLACE)
        for (CMidiTrack* track : targets) ClearRangeInTrack(position, total, *track);
    if (mode == PASTE_MAKE_ROOM && total > 0) {
        CMidiSystem* from = part.GetSystemAt(position, false);
        if (!from) return false;
        // Room is made in every track of the part, not just the targets, so that the tracks stay
        // aligned.
        for (int t = 0; t < part.GetTrackCount(); ++t)
            if (CMidiTrack* track = part.GetTrack(t)) ShiftTrackFrom(position, static_cast<int>(total), *track, from->GetIndex());
    }
    for (CMidiTrack* track : targets) {
        CMidiSystem* first = part.GetSystemAt(position, false);
        CMidiSystem* last = part.GetSystemAt(end, false);
        for (CMidiSystem* bar = first; bar; bar = bar->GetNext()) {
            AddTouched(bar->GetTrackMeasure(track));
            if (bar == last) break;
        }
    }
    return true;
}

// Finds a target for each instrument the clip's events use. With a score, the voice instrument of
// the target staff comes first; after that an instrument of the list on the same channel, and last
// a new one inserted under the song recorder. An existing channel match is used as it is, whatever
// its program. Without a list the target may stay null.
bool CMidiEventClipboard::MapInstruments(CMidiPart& part)
{
    m_instrumentMap.clear();
    CMidi* song = part.GetSong();
    CMidiInstrumentList* list = song->GetInstrumentList();
    const CMidiPart* clipPart = m_clip->GetPart(0);
    for (int i = 0; i < m_clipInstruments->GetCount(); ++i) {
        CMidiInstrument* clip = m_clipInstruments->GetAt(i);
        if (!clip || clip->GetUseCount() <= 0) continue;
        CMidiInstrument* target = nullptr;
        if (song->GetScore()) {
            for (int t = 0; t < clipPart->GetTrackCount() && !target; ++t) {
                CMidiTrack* clipTrack = clipPart->GetTrack(t);
                if (clipTrack->GetEventUses(clip) <= 0) continue;
                auto it = m_trackMap.find(clipTrack);
                CStaff* staff = it != m_trackMap.end() ? it->second->GetStaff() : nullptr;
                if (!staff) continue;
                // Keeps the bound voice inside the staff's four voices: -1 becomes 0 and 7 becomes
                // 3.
                const int voice = std::clamp(clip->GetBoundVoice(), 0, 3);
                target = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice));
            }
        }
        if (!target && list) {
            target = list->FindByChannel(clip->GetChannel());
            if (!target)
                target = InsertMidiInstrument(*m_songRecorder, *list, clip->GetProgram(), clip->GetPort(), clip->GetChannel(), clip->IsPercussion(),
                                              clip->IsLocked());
        }
        m_instrumentMap[clip] = target;
    }
    return true;
}

// Puts each clip event at offset plus its distance from the clip's start: with m_clipStart 480 and
// offset 960, an event at 600 goes to 1080. The first failure ends the repetition, and Paste then
// cancels everything.
bool CMidiEventClipboard::PlaceRepetition(int offset)
{
    const CMidiPart* clipPart = m_clip->GetPart(0);
    for (int t = 0; t < clipPart->GetTrackCount(); ++t) {
        CMidiTrack* clipTrack = clipPart->GetTrack(t);
        auto it = m_trackMap.find(clipTrack);
        if (it == m_trackMap.end()) continue;
        // Back to front, as the repetitions.
        for (int m = clipTrack->GetMeasureCount() - 1; m >= 0; --m) {
            const std::vector<CMidiTrackEvent*> events = EventsOf(*clipTrack->GetMeasureByIndex(m));
            for (auto e = events.rbegin(); e != events.rend(); ++e) {
                const CMidiTrackEvent* event = *e;
                // The same events are skipped as in ComputeRange, so the earliest one placed falls
                // exactly on the offset.
                if (IsContinuation(*event) || IsEndOfTrack(*event) || IsTimeSignature(*event) || event == m_clip->GetDefaultTempo()) continue;
                const LONGLONG tick = static_cast<LONGLONG>(offset) + event->GetAbsoluteTime() - m_clipStart;
                if (tick < 0 || tick > INT_MAX || !PlaceEvent(*event, *it->second, static_cast<int>(tick))) return false;
            }
        }
    }
    return true;
}

// Inserts one event at an absolute tick, turned into an offset within its bar. A missing measure
// or a refused note fails the paste. Only notes use the note recorder; in a score-linked paste the
// others are still recorded in the song's action.
bool CMidiEventClipboard::PlaceEvent(const CMidiTrackEvent& event, CMidiTrack& target, int tick)
{
    CMidiMeasure* measure = MeasureAt(target, tick);
    if (!measure) return false;
    const int at = tick - measure->GetSystem()->GetStartTick();
    // Stays null when the clip event had no instrument or no target was found for it.
    CMidiInstrument* instrument = nullptr;
    if (auto it = m_instrumentMap.find(event.GetInstrument()); it != m_instrumentMap.end()) instrument = it->second;
    COperationTransaction& songRecorder = *m_songRecorder;
    if (const auto* note = dynamic_cast<const CMidiNote*>(&event)) {
        CMidiNote* copy = InsertNote(*m_noteRecorder, measure, instrument, at, note->GetFullLength(0), note->GetKey(), note->GetVelocity());
        if (!copy) return false;
        // InsertNote takes no voice, so it is set on the finished note.
        copy->SetVoice(note->GetVoice());
        return true;
    }
    // Events that a score measure keeps as elements may arrive later, through the score: a missing
    // answer is no failure.
    if (const auto* kp = dynamic_cast<const CMidiKeyPressure*>(&event))
        InsertKeyPressureEvent(songRecorder, measure, instrument, at, kp->GetPressure(), kp->GetKey());
    else if (const auto* cp = dynamic_cast<const CMidiChannelPressure*>(&event))
        InsertChannelPressureEvent(songRecorder, measure, instrument, at, cp->GetPressure());
    else if (const auto* cc = dynamic_cast<const CMidiControlEvent*>(&event))
        InsertControlChangeEvent(songRecorder, measure, instrument, at, cc->GetController(), cc->GetValue());
    else if (const auto* pb = dynamic_cast<const CMidiPitchBend*>(&event))
        InsertPitchBendEvent(songRecorder, measure, instrument, at, pb->GetValue());
    else if (const auto* pc = dynamic_cast<const CMidiProgramChange*>(&event))
        InsertProgramChangeEvent(songRecorder, measure, instrument, at, false, pc->GetProgram());
    else if (CMidiTrackEvent* copy = event.InsertCopy(songRecorder, measure, at)) {
        if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(copy)) name->ChangeInstrument(songRecorder, instrument);
    }
    return true;
}

// Clears one track from start to start plus length, both ticks included, bar by bar.
void CMidiEventClipboard::ClearRangeInTrack(int start, LONGLONG length, CMidiTrack& track)
{
    const LONGLONG end = start + length;
    CMidiMeasure* measure = MeasureAt(track, start);
    while (measure && measure->GetSystem() && measure->GetSystem()->GetStartTick() <= end) {
        const CEventWalk walk(*measure);
        for (size_t i = 0; i < walk.Size(); ++i) {
            CMidiTrackEvent* event = walk.Live(i);
            if (!event) continue;
            const auto* note = dynamic_cast<const CMidiNote*>(event);
            // A note is handled once in each bar, by its first piece there. That piece may
            // continue a note from an earlier bar, which is how a note sounding into the range is
            // found.
            if (note && note->GetPreviousPiece() && note->GetPreviousPiece()->GetMeasure() == measure) continue;
            ClearEventInRange(event, start, end);
        }
        measure = measure->GetNext();
    }
}

// Removes what lies in the range and keeps the parts of notes outside it. End of track and program
// changes stay. Other events go when their time is from start to end inclusive.
void CMidiEventClipboard::ClearEventInRange(CMidiTrackEvent* event, int start, LONGLONG end)
{
    if (IsEndOfTrack(*event) || event->GetStatus() == MIDI_PROGRAM_CHANGE) return;
    if (auto* piece = dynamic_cast<CMidiNote*>(event)) {
        // The piece at hand may be a continuation, so start and length are taken from the whole
        // note.
        CMidiNote* note = piece->GetFirstPiece();
        const int begin = note->GetAbsoluteTime();
        const LONGLONG finish = static_cast<LONGLONG>(begin) + note->GetFullLength(0);
        if (finish < start || begin > end) return;
        if (note->GetNoteGroup()) {
            std::unique_ptr<CMidiTrackEvent> gone = note->DetachFromMeasure();
            return;
        }
        // With range 480 to 960, a note from 240 to 1200 is cut to length 240 and a copy of length
        // 240 starts at 960. One from 240 to 600 only loses its tail, one from 600 to 1200 moves
        // to 960 with length 240, and one wholly inside is deleted. finish was computed before the
        // cut, so it still gives the old end.
        if (begin < start && finish > end) {
            CMidiTrack* track = note->GetTrack();
            note->ChangeLength(*m_noteRecorder, start - begin);
            if (CMidiMeasure* at = track ? MeasureAt(*track, static_cast<int>(end)) : nullptr)
                note->InsertCopyAt(*m_noteRecorder, at, static_cast<int>(end) - at->GetSystem()->GetStartTick(), static_cast<int>(finish - end));
        } else if (begin < start) {
            note->ChangeLength(*m_noteRecorder, start - begin);
        } else if (finish > end) {
            note->ChangeTimeAndLength(*m_noteRecorder, static_cast<int>(end), static_cast<int>(finish - end));
        } else {
            DeleteNote(note);
        }
        return;
    }
    const int time = event->GetAbsoluteTime();
    if (time < start || time > end) return;
    if (event->GetNoteGroup()) {
        std::unique_ptr<CMidiTrackEvent> gone = event->DetachFromMeasure();
        return;
    }
    event->Delete(*m_songRecorder);
}

// Moves everything at or after point later by shift. The bars run from last to first, so an event
// moved into a later bar lands where the walk has already been and is not shifted twice.
void CMidiEventClipboard::ShiftTrackFrom(int point, int shift, CMidiTrack& track, int fromSystem)
{
    CMidiPart* part = track.GetPart();
    for (int s = part->GetSystemCount() - 1; s >= fromSystem; --s) {
        CMidiSystem* bar = part->GetSystemByIndex(s);
        CMidiMeasure* measure = bar ? bar->GetTrackMeasure(&track) : nullptr;
        if (!measure) continue;
        const bool pointBar = s == fromSystem;
        const CEventWalk walk(*measure);
        for (size_t i = 0; i < walk.Size(); ++i) {
            CMidiTrackEvent* event = walk.Live(i);
            // A note's first piece moves it; in the bar holding the point a note begun earlier is
            // met by its piece here.
            if (!event || (IsContinuation(*event) && !pointBar)) continue;
            if (IsEndOfTrack(*event) || event->GetStatus() == MIDI_PROGRAM_CHANGE) continue;
            if (auto* piece = dynamic_cast<CMidiNote*>(event)) {
                CMidiNote* note = piece->GetFirstPiece();
                const int begin = note->GetAbsoluteTime();
                const int length = note->GetFullLength(0);
                const LONGLONG finish = static_cast<LONGLONG>(begin) + length;
                // A note that ended by the point stays. The second condition lets a note of no
                // length standing exactly on the point move with the rest.
                if (finish <= point && begin < point) continue;
                if (note->GetNoteGroup()) {
                    std::unique_ptr<CMidiTrackEvent> gone = note->DetachFromMeasure();
                    continue;
                }
                // The measures are listed before and after the change, because the note can leave
                // bars that it will no longer lead to.
                AddNoteMeasures(note);
                if (begin >= point) {
                    note->ChangeTimeAndLength(*m_noteRecorder, begin + shift, length);
                    AddNoteMeasures(note);
                } else {
                    // A note sounding across the point is split: with point 960 and shift 480, a
                    // note from 720 to 1200 keeps 240 ticks and its remaining 240 start at 1440.
                    note->ChangeLength(*m_noteRecorder, point - begin);
                    if (CMidiMeasure* at = MeasureAt(track, point + shift)) {
                        CMidiNote* tail = note->InsertCopyAt(*m_noteRecorder, at, point + shift - at->GetSystem()->GetStartTick(),
                                                             static_cast<int>(finish - point));
                        AddNoteMeasures(tail);
                    }
                }
                continue;
            }
            const int time = event->GetAbsoluteTime();
            if (time < point) continue;
            if (event->GetNoteGroup()) {
                std::unique_ptr<CMidiTrackEvent> gone = event->DetachFromMeasure();
                continue;
            }
            // Both the measure the event leaves and the one it reaches have changed.
            AddTouched(event->GetMeasure());
            event->ChangeTime(*m_songRecorder, time + shift);
            AddTouched(event->GetMeasure());
        }
    }
}

void CMidiEventClipboard::AddTouched(CMidiMeasure* measure)
{
    // Repeats go when the list is sorted at the end.
    if (measure) m_touched.push_back(measure);
}

void CMidiEventClipboard::AddNoteMeasures(const CMidiNote* note)
{
    // Follows the chain forward only, so callers pass the first piece to cover the whole note. A
    // null note adds nothing, which covers a tail that could not be inserted.
    for (const CMidiNote* piece = note; piece; piece = piece->GetContinuation()) AddTouched(piece->GetMeasure());
}
