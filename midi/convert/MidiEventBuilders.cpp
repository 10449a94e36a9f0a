/*
 * Turns score elements into MIDI events inside a measure and brings existing events up to date
 * with their elements. Control enters at the dispatcher, which picks a builder by the element's
 * tag, or at the refresh function, which finds the element behind an event and goes through the
 * same dispatcher. A typical builder converts score units to ticks through the measure, writes the
 * event's values, links it to its element and inserts it again at its new position. Note building,
 * tie linking and refreshing test the shared generation switch; the lyric, tempo and controller
 * builders do not test it themselves.
 */
#include "midi/convert/MidiEventBuilders.h"

#include "midi/convert/MidiGroupSteps.h"
#include "midi/convert/MidiTempoGroups.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/spanning/LongPedalChunk.h"

#include <algorithm>
#include <memory>
#include <vector>

// The three functions here only forward to the regeneration switch, so generation and regeneration
// are on or off together.
void EnableMidiGeneration() { EnableMidiRegeneration(true); }

void DisableMidiGeneration() { EnableMidiRegeneration(false); }

bool IsMidiGenerationEnabled() { return IsMidiRegenerationEnabled(); }

namespace {

// Null for a voice outside the staff's range, which includes the -1 of a note without an owner
// element, and for a measure without track or staff. Callers then leave the event's instrument as
// it was.
CMidiInstrument* VoiceInstrument(const CMidiMeasure& measure, int voice)
{
    if (voice < 0 || voice >= CStaff::kVoices) return nullptr;
    const CMidiTrack* track = measure.GetTrack();
    CStaff* staff = track ? track->GetStaff() : nullptr;
    return staff ? dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(voice)) : nullptr;
}

// Ids come from the song, so an event made for a measure that belongs to no song gets id 0.
LONG NewId(const CMidiMeasure& measure)
{
    CMidi* song = measure.GetMidi();
    return song ? song->NewObjectId() : 0;
}

// Holds a start and a length inside the measure: a length never below 0; a note that would pass
// the end is cut there, one that starts at or past the end sits at the end without length.
void ClipToMeasure(int measureLength, int& start, int& length)
{
    // With a measure of 480 ticks, start 400 and length 200 become 400 and 80, while start 500 and
    // length 100 become 480 and 0. A negative start is raised to 0 first, without shortening the
    // length.
    start = std::max(start, 0);
    length = std::max(length, 0);
    if (start + length <= measureLength) return;
    length = measureLength - start;
    if (length <= 0) {
        length = 0;
        start = measureLength;
    }
}

// The element's partner event when it stands in the measure: a partner elsewhere (another
// measure, another song built from the same score) is not taken over.
CMidiTrackEvent* PartnerInMeasure(const CChunk& element, const CMidiMeasure& measure)
{
    auto* event = dynamic_cast<CMidiTrackEvent*>(element.GetMidiObject());
    return event && event->GetMeasure() == &measure ? event : nullptr;
}

CMidiNote* LinkedMidiNote(const CNoteBaseChunk* note) { return note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr; }

CMidiMeasure* LinkedMidiMeasure(const CMeasure* measure) { return measure ? dynamic_cast<CMidiMeasure*>(measure->GetMidiObject()) : nullptr; }

// Pieces that note groups added after the note (a lengthened note split at the measure end) are
// deleted: the groups make them again when they apply.
void DropGroupPieces(CMidiNote& note)
{
    // The pieces are collected before the first one goes, because deleting a piece breaks the
    // chain being walked. The walk stops at the first continuation without a note group, so a note
    // tied in the score is not taken for a group's piece.
    std::vector<CMidiNote*> added;
    for (CMidiNote* piece = note.GetContinuation(); piece && piece->GetNoteGroup(); piece = piece->GetContinuation()) added.push_back(piece);
    // Detaching hands over ownership of the event, and dropping that result destroys it. Going
    // from the last piece to the first means no deleted piece is reached again through its
    // predecessor.
    for (auto piece = added.rbegin(); piece != added.rend(); ++piece)
        if ((*piece)->GetMeasure()) (void)(*piece)->DetachFromMeasure();
}

// Joins the note to its tied neighbours that already have MIDI notes; one not built yet is simply
// missed here and makes the link from its own side when it is built. A chunk that is not a
// CNoteChunk has no ties here, so its links are cleared.
void LinkTies(const CNoteBaseChunk& chunk, CMidiNote& note)
{
    // This must come first: the continuation set below would otherwise replace the only path to
    // the pieces the groups added.
    DropGroupPieces(note);
    const auto* tied = dynamic_cast<const CNoteChunk*>(&chunk);
    CMidiNote* next = tied ? LinkedMidiNote(tied->GetNextTiedNote()) : nullptr;
    // A tie in the score is not enough: both notes need the same key, and the second must start
    // where the first stops sounding. Otherwise the continuation is set to null, which also
    // removes a link left from an earlier build.
    if (next && next != &note &&
        !(next->GetKey() == note.GetKey() && IsMidiNoteContinuedBy(&note, next)))
        next = nullptr;
    note.SetContinuation(next);
    note.SetTiedNote(nullptr);
    CMidiNote* prev = tied ? LinkedMidiNote(tied->GetPrevTiedNote()) : nullptr;
    // The same test seen from the other side. When it fails, an old link is undone by clearing the
    // predecessor's continuation.
    if (prev && prev != &note && !(prev->GetKey() == note.GetKey() && IsMidiNoteContinuedBy(prev, &note))) prev = nullptr;
    if (prev) note.SetPreviousPiece(prev);
    else if (note.GetPreviousPiece()) note.GetPreviousPiece()->SetContinuation(nullptr);
    note.SetPreviousTied(nullptr);
}

// Decides for building, removing and refreshing alike which elements are handled as control
// changes, so a tag added here takes effect in all three.
bool IsControlTag(DWORD tag)
{
    return tag == TAG_CTRL || tag == TAG_PEDL || tag == TAG_PDV || tag == TAG_PEDAL_STEP || tag == TAG_PEDAL_STEP_COPY;
}

// Fills the event from entry i of the mark and registers each with the other. The event may have a
// new tick afterwards but is not moved in its measure's list, so the callers insert it again after
// this call.
void SetUpControlEvent(IControlChange& mark, int i, CMidiMeasure& measure, CMidiControlEvent& event)
{
    const int tick = measure.ScoreUnitsToTicks(mark.GetControlTime(i));
    event.SetPositions(tick, tick);
    if (CMidiInstrument* instrument = VoiceInstrument(measure, mark.GetControlVoice(i))) event.SetInstrument(instrument);
    mark.AddEvent(&event, i);
    event.SetOwnerChunk(&mark, i);
    event.SetController(mark.GetControlNumber(i));
    event.SetValue(mark.GetControlValue(i));
}

CMidiTrackEvent* BuildDurationEntry(CDurationChunk& entry)
{
    // A duration element makes no event of its own: its marks become note groups, and an element
    // with a fermata gets its group when it has none.
    if (auto* stem = dynamic_cast<CStemChunk*>(&entry)) RebuildMidiArticulations(*stem);
    // Rests are left out here, though they still take part in the fermata update below.
    if (entry.GetTag() != TAG_REST) UpdateVelocityAsMod(entry);
    UpdateMidiFermata(entry, false);
    return nullptr;
}

}  // namespace

// Ticks ------------------------------------------------------------------------------------------

int GetDurationChunkTicks(const CDurationChunk& entry, const CMidiMeasure& measure, int& start)
{
    // An element without a vertical event counts as starting at 0. The length is returned and the
    // start goes out through the reference, both already clipped to the measure.
    const CVerticalEventChunk* event = entry.GetVerticalEvent();
    start = measure.ScoreUnitsToTicks(event ? event->GetStartTime() : 0);
    int length = measure.ScoreUnitsToTicks(entry.GetDuration(false));
    ClipToMeasure(measure.GetLength(), start, length);
    return length;
}

int GetNotePlayedTicks(const CNoteBaseChunk& note, const CMidiMeasure& measure, int& start)
{
    // Set before the early return, so that a note without an owner element yields start 0 and
    // length 0 rather than an unset start.
    start = 0;
    const CDurationChunk* entry = note.GetOwnerEntry();
    if (!entry) return 0;
    return GetDurationChunkTicks(*entry, measure, start);
}

// Start and length must hold the played values on entry; they are widened in place. With start
// 480, length 480, a lead-in of 60 and a tail of 30 ticks, the result is start 420 and length 570:
// the end moves only by the tail, from 960 to 990. Notes of grace elements keep their played
// values apart from the clipping.
void GetNoteNotatedTicks(const CNoteBaseChunk& note, const CMidiMeasure& measure, int& start, int& length)
{
    const CDurationChunk* entry = note.GetOwnerEntry();
    const CVerticalEventChunk* event = entry ? entry->GetVerticalEvent() : nullptr;
    const int leadIn = event && !entry->IsGrace() ? measure.ScoreUnitsToTicks(event->GetGraceLeadIn()) : 0;
    const int tail = entry && !entry->IsGrace() ? measure.ScoreUnitsToTicks(entry->GetGraceTail()) : 0;
    start -= leadIn;
    length += leadIn + tail;
    ClipToMeasure(measure.GetLength(), start, length);
}

// Inside one measure the ticks must be equal. Across a barline the second measure must directly
// follow the first, the end must reach the first measure's length and the start must be 0: in a
// measure of 1920 ticks an end at 1920 qualifies, one at 1900 does not. Two null measures never
// match.
bool IsTickContinuation(int endTick, const CMidiMeasure* endMeasure, int startTick, const CMidiMeasure* startMeasure)
{
    if (endMeasure == startMeasure) return endMeasure && endTick == startTick;
    if (!endMeasure || !startMeasure) return false;
    return startMeasure == endMeasure->GetNext() && endTick >= endMeasure->GetLength() && startTick == 0;
}

// Compares played positions and lengths, so a note shortened in playing no longer reaches its
// successor even if the notation joins them.
bool IsMidiNoteContinuedBy(const CMidiNote* a, const CMidiNote* b)
{
    if (!a || !b) return false;
    return IsTickContinuation(a->GetPlayedPosition() + a->GetPlayedLength(), a->GetMeasure(), b->GetPlayedPosition(), b->GetMeasure());
}

// Notes ------------------------------------------------------------------------------------------

CMidiNote* BuildMidiNote(CNoteBaseChunk* note, CMidiMeasure* measure, CMidiNote* existing)
{
    // With generation off the caller gets its own event back untouched, so null here does not mean
    // that an event was removed.
    if (!IsMidiGenerationEnabled()) return existing;
    if (!note || !measure) return nullptr;
    // The stored key of a note reached by a tie is already that of its chain's first note.
    const int key = ClampMidiValue(note->GetMidiKey());
    int start = 0;
    const int length = GetNotePlayedTicks(*note, *measure, start);
    // The notated values start as copies of the played ones because the next call widens what it
    // is given.
    int notatedStart = start;
    int notatedLength = length;
    GetNoteNotatedTicks(*note, *measure, notatedStart, notatedLength);
    const int velocity = ClampMidiValue(note->GetVelocity());

    CMidiNote* midi = existing;
    if (midi) {
        midi->SetKey(key);
        midi->SetVelocities(velocity, velocity, false);
        midi->SetOffVelocities(velocity, velocity, false);
        midi->SetPositions(start, notatedStart);
        midi->SetLengths(length, notatedLength);
        // Inserting again puts the note at the place its new start requires. A note standing in
        // another measure gets the new values but is not moved into this one.
        if (midi->GetMeasure() == measure) measure->InsertEvent(midi, nullptr);
    } else {
        auto made = std::make_unique<CMidiNote>(NewId(*measure), key, velocity, start, length);
        made->SetVelocities(velocity, velocity, false);
        made->SetOffVelocities(velocity, velocity, false);
        made->SetNotatedPosition(notatedStart);
        made->SetNotatedLength(notatedLength);
        // The measure owns the note from here on; the returned pointer is only borrowed.
        midi = static_cast<CMidiNote*>(measure->AddEvent(std::move(made)));
    }
    const CDurationChunk* entry = note->GetOwnerEntry();
    const int voice = entry ? entry->GetVoice() : -1;
    if (CMidiInstrument* instrument = VoiceInstrument(*measure, voice)) midi->SetNoteInstrument(instrument);
    midi->SetScoreObject(note);
    midi->SetVoice(voice);
    // Comes last because the tie test reads the key, the played position and length and the
    // measure set above.
    LinkTies(*note, *midi);
    return midi;
}

void LinkTiedMidiNotes(CNoteBaseChunk* first, CNoteBaseChunk* second)
{
    if (!IsMidiGenerationEnabled() || !first || !second) return;
    // Uses the linked MIDI note, or builds it in the MIDI measure linked to the element's own
    // measure, so the two notes may lie in different measures.
    auto noteOf = [](CNoteBaseChunk* chunk) {
        if (CMidiNote* note = LinkedMidiNote(chunk)) return note;
        const CDurationChunk* entry = chunk->GetOwnerEntry();
        CMidiMeasure* measure = entry ? LinkedMidiMeasure(entry->GetMeasure()) : nullptr;
        return measure ? BuildMidiNote(chunk, measure, nullptr) : nullptr;
    };
    CMidiNote* a = noteOf(first);
    CMidiNote* b = noteOf(second);
    // If the test fails nothing is linked, and existing links stay as they are.
    if (a && b && a != b && a->GetKey() == b->GetKey() && IsMidiNoteContinuedBy(a, b)) a->SetContinuation(b);
}

void ClearMidiNotePrevPiece(CNoteBaseChunk* note)
{
    // The link is cut at the earlier note, by clearing its continuation; the note itself keeps its
    // values.
    if (!IsMidiGenerationEnabled()) return;
    CMidiNote* midi = LinkedMidiNote(note);
    if (midi && midi->GetPreviousPiece()) midi->GetPreviousPiece()->SetContinuation(nullptr);
}

// Lyrics and tempo -------------------------------------------------------------------------------

CMidiTrackEvent* BuildMidiLyric(CVerticalEventChunk& event, int verse, CMidiMeasure& measure, CMidiTrackEvent* existing)
{
    const tagVeLyric lyric = event.GetLyric(verse);
    // An emptied lyric destroys its event, so the caller must not use the pointer it passed in
    // after a null result.
    if (lyric.empty || lyric.text.IsEmpty()) {
        if (existing) (void)existing->DetachFromMeasure();
        return nullptr;
    }
    CString text = lyric.text;
    // A lone underscore keeps an event with empty text. Hyphen and underscore separators are not
    // written, but others are: "la" with a space as separator becomes "la ".
    if (text == "_") text.Empty();
    else if (lyric.separator != '-' && lyric.separator != '_') text += lyric.separator;
    const int tick = measure.ScoreUnitsToTicks(event.GetStartTime());
    auto* meta = dynamic_cast<CMidiLyricText*>(existing);
    if (!meta) {
        // An event of another class cannot be refilled as a lyric, so it is destroyed and
        // replaced.
        if (existing) (void)existing->DetachFromMeasure();
        meta = static_cast<CMidiLyricText*>(measure.AddEvent(std::make_unique<CMidiLyricText>(NewId(measure))));
    }
    meta->SetScoreObject(&event);
    meta->SetPositions(tick, tick);
    if (meta->GetMeasure() == &measure) measure.InsertEvent(meta, nullptr);
    meta->SetText(text);
    return meta;
}

CMidiTempo* BuildMidiTempo(ITempoChange& mark, CMidiMeasure& measure, CMidiTempo* existing)
{
    const int tick = measure.ScoreUnitsToTicks(mark.GetTime());
    CMidiTempo* tempo = existing;
    if (tempo) {
        // A moved mark keeps the measure's list in time order.
        tempo->SetPositions(tick, tick);
        if (CMidiMeasure* home = tempo->GetMeasure()) home->InsertEvent(tempo, nullptr);
    } else {
        auto made = std::make_unique<CMidiTempo>(NewId(measure));
        made->SetPositions(tick, tick);
        tempo = static_cast<CMidiTempo*>(measure.AddEvent(std::move(made)));
    }
    // The mark arrives as an interface, so the cast looks for the score object behind it; if there
    // is none, the tempo event's link is left alone.
    if (auto* partner = dynamic_cast<CScoreSyncObject*>(&mark)) tempo->SetScoreObject(partner);
    tempo->SetBpm(mark.GetQuarterBpm());
    return tempo;
}

// Controllers ------------------------------------------------------------------------------------

CMidiControlEvent* BuildMidiControlEvents(IControlChange& mark, CMidiMeasure& measure, CMidiControlEvent* existing)
{
    // With an existing event only that one is refreshed; without one, the mark's whole set of
    // events is brought to this count.
    const int count = mark.GetControlCount();
    if (existing) {
        // An event not yet owned by this mark takes entry 0. An index past the end is pulled back:
        // index 3 with a count of 2 becomes 1.
        int index = existing->GetOwnerChunk() == &mark ? existing->GetOwnerIndex() : 0;
        index = std::clamp(index, 0, std::max(count - 1, 0));
        SetUpControlEvent(mark, index, measure, *existing);
        if (CMidiMeasure* home = existing->GetMeasure()) home->InsertEvent(existing, nullptr);
        return existing;
    }
    // Reuse the events the mark owns, make the missing ones, delete the extra ones. An owned
    // event outside any measure, or in another song, is not kept: it leaves the list. One in
    // another measure of the song moves here.
    std::vector<CMidiControlEvent*> owned;
    for (int i = 0; i < mark.GetEventCount(); ++i) {
        auto* event = dynamic_cast<CMidiControlEvent*>(mark.GetEvent(i));
        if (!event || !event->GetMeasure() || event->GetMidi() != measure.GetMidi()) continue;
        if (event->GetMeasure() != &measure) {
            // The detached event is held by the unique_ptr until the new measure takes it, so the
            // raw pointer stays valid for the list below.
            std::unique_ptr<CMidiTrackEvent> moved = event->DetachFromMeasure();
            measure.AddEvent(std::move(moved));
        }
        // Being a separate copy, this vector keeps its indexes while events leave the mark's own
        // list.
        owned.push_back(event);
    }
    // Runs downward so that removing an entry does not shift those still to be visited.
    for (int i = mark.GetEventCount() - 1; i >= 0; --i) {
        IControlChangeEvent* listed = mark.GetEvent(i);
        if (std::find(owned.begin(), owned.end(), listed) == owned.end()) mark.RemoveEvent(listed);
    }
    CMidiControlEvent* last = nullptr;
    for (int i = 0; i < count; ++i) {
        // With one owned event and a count of 3, the first is reused and two are made; with three
        // owned and a count of 2, the third is deleted after the loop.
        CMidiControlEvent* event = i < static_cast<int>(owned.size()) ? owned[static_cast<size_t>(i)] : nullptr;
        if (!event) event = static_cast<CMidiControlEvent*>(measure.AddEvent(std::make_unique<CMidiControlEvent>(NewId(measure))));
        SetUpControlEvent(mark, i, measure, *event);
        event->GetMeasure()->InsertEvent(event, nullptr);
        last = event;
    }
    // Deleting an event takes it out of the mark's list.
    for (size_t i = static_cast<size_t>(std::max(count, 0)); i < owned.size(); ++i) (void)owned[i]->DetachFromMeasure();
    return last;
}

void RemoveControlChangeEvents(CChunk& element, bool destroy)
{
    if (!IsControlTag(element.GetTag())) return;
    if (auto* control = dynamic_cast<CControlEvChunk*>(&element)) {
        // Only a CControlEvChunk can let go of its events without deleting them. For the other
        // control elements the flag makes no difference and the events are deleted below.
        if (!destroy) {
            control->DetachMidiEvents();
            return;
        }
    }
    auto* mark = dynamic_cast<IControlChange*>(&element);
    if (!mark) return;
    // Runs from the end because each deletion shortens the mark's list.
    for (int i = mark->GetEventCount() - 1; i >= 0; --i) {
        auto* event = dynamic_cast<CMidiControlEvent*>(mark->GetEvent(i));
        if (event && event->GetMeasure()) (void)event->DetachFromMeasure();
    }
}

// The dispatcher -----------------------------------------------------------------------------------

CMidiTrackEvent* BuildChunkMidi(CChunk& element, CMidiMeasure& measure, CMidiTrackEvent* existing)
{
    const DWORD tag = element.GetTag();
    // Tested before the general control branch, which would also accept this tag. The element
    // builds its own event, so the measure and existing event passed in are not used; the raw MIDI
    // chunks below work the same way.
    if (tag == TAG_CTRL) {
        auto* control = dynamic_cast<CControlEvChunk*>(&element);
        if (!control) return nullptr;
        control->BuildMidiEvent();
        return control->GetMidiEvent();
    }
    if (IsMidiChunkTag(tag)) {
        auto* raw = dynamic_cast<CMidiChunk*>(&element);
        if (!raw) return nullptr;
        raw->BuildMidiEvent();
        return raw->GetMidiEvent();
    }
    if (IsControlTag(tag)) {
        auto* mark = dynamic_cast<IControlChange*>(&element);
        return mark ? BuildMidiControlEvents(*mark, measure, dynamic_cast<CMidiControlEvent*>(existing)) : nullptr;
    }
    if (tag == TAG_NOTE || tag == TAG_TNOT) {
        auto* note = dynamic_cast<CNoteBaseChunk*>(&element);
        return note ? BuildMidiNote(note, &measure, dynamic_cast<CMidiNote*>(existing)) : nullptr;
    }
    if (tag == TAG_TEMK || tag == TAG_TEMP) {
        auto* mark = dynamic_cast<ITempoChange*>(&element);
        if (!mark) return nullptr;
        auto* tempo = dynamic_cast<CMidiTempo*>(existing);
        // Without an event from the caller, the one already linked in this measure is reused, so
        // building twice does not give the mark a second tempo event.
        if (!tempo) tempo = dynamic_cast<CMidiTempo*>(PartnerInMeasure(element, measure));
        return BuildMidiTempo(*mark, measure, tempo);
    }
    if (tag == TAG_STEM || tag == TAG_REST || tag == TAG_TSTM) {
        auto* entry = dynamic_cast<CDurationChunk*>(&element);
        // Null is the normal result here: stems and rests produce or update groups, not an event
        // to hand back.
        return entry ? BuildDurationEntry(*entry) : nullptr;
    }
    if (tag == TAG_VERT) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(&element);
        if (!event) return nullptr;
        // Done before the lyric and independently of it, so an event without a lyric still gets
        // its arpeggio rebuilt.
        RebuildMidiArpeggio(*event);
        CMidiTrackEvent* lyric = existing ? existing : dynamic_cast<CMidiLyricText*>(PartnerInMeasure(element, measure));
        return BuildMidiLyric(*event, 0, measure, lyric);
    }
    return nullptr;
}

// Refresh ------------------------------------------------------------------------------------------

CMidiTrackEvent* RefreshMidiEventFromScore(CMidiTrackEvent* event)
{
    // Null means generation is off, there was no event, its status is not handled, or the rebuild
    // gave none. An event that cannot be refreshed, for lack of a measure or a matching element,
    // comes back unchanged.
    if (!IsMidiGenerationEnabled() || !event) return nullptr;
    const int status = event->GetStatus();
    const bool known = status == MIDI_NOTE_ON || status == MIDI_KEY_PRESSURE || status == MIDI_CONTROL_CHANGE ||
                       status == MIDI_PROGRAM_CHANGE || status == MIDI_CHANNEL_PRESSURE || status == MIDI_PITCH_BEND ||
                       status == MIDI_SYSEX || status == MIDI_SYSEX_ESCAPE || status == MIDI_META;
    if (!known) return nullptr;
    // Such a program change is returned as it is, even if it has a score partner.
    if (auto* change = dynamic_cast<CMidiProgramChange*>(event); change && change->IsLinkedToInstrument()) return event;
    CMidiMeasure* measure = event->GetMeasure();
    CScoreSyncObject* partner = event->GetScoreObject();
    // Control events built here are tied to their mark as owner and not through the score object,
    // so the owner serves as partner when the latter is null.
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event); control && !partner)
        partner = dynamic_cast<CScoreSyncObject*>(control->GetOwnerChunk());
    auto* element = dynamic_cast<CChunk*>(partner);
    if (!element || !measure) return event;
    // Each kind of event is refreshed only from the element class that makes it.
    bool matches = false;
    const DWORD tag = element->GetTag();
    switch (status) {
    case MIDI_NOTE_ON: matches = tag == TAG_NOTE || tag == TAG_TNOT; break;
    case MIDI_CONTROL_CHANGE: matches = IsControlTag(tag); break;
    case MIDI_META:
        // Lyric and tempo events come from elements with tags of their own; the remaining meta
        // kinds must come from a meta chunk.
        if (event->GetKind() == MIDI_META_LYRIC) matches = tag == TAG_VERT;
        else if (event->GetKind() == MIDI_META_TEMPO) matches = tag == TAG_TEMK || tag == TAG_TEMP;
        else matches = tag == TAG_META;
        break;
    case MIDI_KEY_PRESSURE: matches = tag == TAG_KEPR; break;
    case MIDI_PROGRAM_CHANGE: matches = tag == TAG_PCHG; break;
    case MIDI_CHANNEL_PRESSURE: matches = tag == TAG_CHPR; break;
    case MIDI_PITCH_BEND: matches = tag == TAG_BEND; break;
    // Only the two system exclusive statuses get this far, since the check at the top has turned
    // away the unknown ones.
    default: matches = tag == TAG_SYSX; break;
    }
    if (!matches) return event;
    // An emptied lyric deletes its event: null then.
    return BuildChunkMidi(*element, *measure, event);
}
