// The MIDI elements: value record, record bodies, and the link to the MIDI event each one makes in
// the MIDI measure of its score measure.
#include "midi/model/chunks/MidiChunk.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiSysExEvents.h"
#include "score/model/Measure.h"
#include "score/model/MidiElementService.h"
#include "score/model/QsnFactory.h"
#include "score/model/Staff.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <atomic>
#include <mutex>

namespace {

// Off at program start: attaching a song to a score turns it on.
std::atomic<bool> g_regeneration{false};

}  // namespace

// SetValues consults this switch before it refreshes an event. BuildMidiEvent and AttachToMeasure
// don't, so attaching an element to a mirrored measure builds its event even while the switch is
// off.
void EnableMidiRegeneration(bool enable) { g_regeneration = enable; }

bool IsMidiRegenerationEnabled() { return g_regeneration; }

// Base -------------------------------------------------------------------------------------------

CMidiChunk::CMidiChunk(DWORD tag, DWORD id, int kind) : CMeasureChunk(tag, id)
{
    m_values.tag = tag;
    // Voice -1 stands for no voice: PlaceEvent then leaves the event's instrument alone.
    m_values.voice = -1;
    m_values.kind = kind;
}

CMidiChunk::~CMidiChunk() = default;

// The record is stored in every case. The event is rebuilt only when the element already has one,
// so filling a new, unattached element makes no event; attaching it does that later.
void CMidiChunk::SetValues(const tagMidiChunkValues& values)
{
    m_values = values;
    if (IsMidiRegenerationEnabled() && GetMidiEvent()) BuildMidiEvent();
}

void CMidiChunk::ChangeValues(COperationTransaction* transaction, const tagMidiChunkValues& values)
{
    // With a history, the storing is left to the operation added here. A null transaction, or one
    // without a history, falls through to SetValues, and nothing is recorded.
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpMidiChunkChg>(this, values));
        return;
    }
    SetValues(values);
}

// Takes a pointer to an int member, so one routine serves all the int fields of the record. The
// whole record is copied and changed, because ChangeValues works on complete records.
void CMidiChunk::ChangeField(COperationTransaction* transaction, int tagMidiChunkValues::* field, int value)
{
    if (m_values.*field == value) return;
    tagMidiChunkValues values = m_values;
    values.*field = value;
    ChangeValues(transaction, values);
}

// Gives null both when nothing is linked and when the linked object is not a track event.
// Subclasses override this to accept a narrower class, and BuildMidiEvent and DetachMidiEvents
// follow their answer.
CMidiTrackEvent* CMidiChunk::PartnerEvent() const { return dynamic_cast<CMidiTrackEvent*>(GetMidiObject()); }

CMidiTrackEvent* CMidiChunk::GetMidiEvent() const { return PartnerEvent(); }

// The lookup runs from the element to its score measure and on to that measure's link partner. It
// gives null when the element is in no measure or when the partner is not a MIDI measure.
CMidiMeasure* CMidiChunk::GetMidiMeasure() const
{
    const CMeasure* measure = GetMeasure();
    return measure ? dynamic_cast<CMidiMeasure*>(measure->GetMidiObject()) : nullptr;
}

// Handles three cases: an event in another measure is moved, one already in this measure is
// re-placed, and with none given a new one is made. All three then share the steps that apply
// values, instrument and link. Returns null when no event could be moved or made.
CMidiTrackEvent* CMidiChunk::PlaceEvent(CMidiMeasure& midi, CMidiTrackEvent* existing, bool linkAsPartner)
{
    // The record holds time in score units while events are positioned in ticks, so the conversion
    // has to come from the MIDI measure that will hold the event.
    const int ticks = midi.ScoreUnitsToTicks(m_values.time);
    CMidiTrackEvent* event = existing;
    if (event && event->GetMeasure() != &midi) {
        // An event of another MIDI measure moves here whole.
        std::unique_ptr<CMidiTrackEvent> moved = event->DetachFromMeasure();
        if (!moved) return nullptr;
        moved->SetPositions(ticks, ticks);
        event = midi.AddEvent(std::move(moved));
    } else if (event) {
        // The event already belongs to this measure, so no ownership changes hands; it gets its
        // new ticks first and is then inserted again at them.
        event->SetPositions(ticks, ticks);
        midi.InsertEvent(event, nullptr);
    } else {
        CMidi* song = midi.GetMidi();
        // The id comes from the song, so a measure outside any song yields an event with id 0.
        std::unique_ptr<CMidiTrackEvent> made = MakeEvent(song ? song->NewObjectId() : 0);
        if (!made) return nullptr;
        // The ticks are set before AddEvent takes ownership, so the event enters the measure with
        // its position already in place. The same order is kept for a moved event above.
        made->SetPositions(ticks, ticks);
        event = midi.AddEvent(std::move(made));
    }
    ApplyValues(*event);
    // Only channel events carry an instrument, and the voice must lie in 0 to CStaff::kVoices - 1
    // before it is used to ask the staff. With voice -1, or with no track, staff or MIDI
    // instrument for the voice, the event keeps the instrument it has.
    if (auto* channel = dynamic_cast<CMidiEvent*>(event); channel && m_values.voice >= 0 && m_values.voice < CStaff::kVoices) {
        const CMidiTrack* track = midi.GetTrack();
        if (CStaff* staff = track ? track->GetStaff() : nullptr)
            if (auto* instrument = dynamic_cast<CMidiInstrument*>(staff->GetVoiceInstrument(m_values.voice))) channel->SetInstrument(instrument);
    }
    // Controller elements pass false here, because they are tied to their event through its owner
    // chunk instead.
    if (linkAsPartner) event->SetScoreObject(this);
    return event;
}

// A parked event is handed back to the measure before PlaceEvent runs, so the measure owns it
// again and PlaceEvent merely re-places it. If the element has meanwhile been linked to a
// different event, that one is used and the parked one stays where it is.
void CMidiChunk::BuildMidiEvent()
{
    CMidiMeasure* midi = GetMidiMeasure();
    if (!midi) return;
    CMidiTrackEvent* existing = PartnerEvent();
    // The event the element kept while it was out of a measure comes back.
    if (m_parkedEvent && (!existing || existing == m_parkedEvent.get())) existing = midi->AddEvent(std::move(m_parkedEvent));
    PlaceEvent(*midi, existing, true);
}

void CMidiChunk::DetachMidiEvents()
{
    CMidiTrackEvent* event = PartnerEvent();
    // An event that is in no measure is left alone. This also keeps a repeated call from
    // overwriting the event already parked.
    if (!event || !event->GetMeasure()) return;
    m_parkedEvent = event->DetachFromMeasure();
}

bool CMidiChunk::AttachToMeasure(CMeasure* measure)
{
    // The base class attaches first, since GetMidiMeasure finds the MIDI measure through the
    // element's score measure.
    const bool attached = CMeasureChunk::AttachToMeasure(measure);
    if (attached && GetMidiMeasure()) BuildMidiEventFromChunk(*this);
    return attached;
}

bool CMidiChunk::DetachFromMeasure(CMeasure* measure)
{
    // The comparison needs the element's current measure, so it comes before the base class
    // detaches. A null measure, or one the element is not in, leaves the event in place.
    if (measure && measure == GetMeasure()) DetachMidiEvents();
    return CMeasureChunk::DetachFromMeasure(measure);
}

void CMidiChunk::SetVoice(COperationTransaction* transaction, int voice)
{
    if (voice == m_values.voice) return;
    tagMidiChunkValues values = m_values;
    values.voice = voice;
    ChangeValues(transaction, values);
}

bool CMidiChunk::Delete(COperationTransaction* transaction)
{
    ChangeValues(transaction, m_values);
    return CMeasureChunk::Delete(transaction);
}

// The field order and widths here must match Read exactly. Voice takes one byte: -1 is written as
// 255, and Read turns it back into -1 through int8_t.
void CMidiChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(static_cast<DWORD>(m_values.kind), 4);
    stream.Write(static_cast<DWORD>(m_values.time), 4);
    stream.Write(static_cast<DWORD>(m_values.voice) & 0xFF, 1);
    WriteValues(stream);
}

void CMidiChunk::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);
    // The tag is not part of the body; it is taken from the element itself. The kind read next
    // replaces whatever the constructor was given.
    m_values.tag = GetTag();
    m_values.kind = static_cast<int32_t>(stream.ReadDword());
    m_values.time = static_cast<int32_t>(stream.ReadDword());
    m_values.voice = static_cast<int8_t>(stream.ReadByte());
    ReadValues(stream);
}

// Channel and key pressure ---------------------------------------------------------------------

void CChanPressureChunk::WriteValues(CQsnWriteStream& stream) const { stream.Write(static_cast<DWORD>(m_values.value), 4); }

void CChanPressureChunk::ReadValues(CQsnReadStream& stream) { m_values.value = static_cast<int32_t>(stream.ReadDword()); }

std::unique_ptr<CMidiTrackEvent> CChanPressureChunk::MakeEvent(LONG id) const { return std::make_unique<CMidiChannelPressure>(id); }

void CChanPressureChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* pressure = dynamic_cast<CMidiChannelPressure*>(&event)) pressure->SetPressure(m_values.value);
}

// The base class writes the pressure first and the key follows, so the body is the
// channel-pressure body plus four bytes. ReadValues must keep that order.
void CKeyPressureChunk::WriteValues(CQsnWriteStream& stream) const
{
    CChanPressureChunk::WriteValues(stream);
    stream.Write(static_cast<DWORD>(m_values.second), 4);
}

void CKeyPressureChunk::ReadValues(CQsnReadStream& stream)
{
    CChanPressureChunk::ReadValues(stream);
    m_values.second = static_cast<int32_t>(stream.ReadDword());
}

std::unique_ptr<CMidiTrackEvent> CKeyPressureChunk::MakeEvent(LONG id) const { return std::make_unique<CMidiKeyPressure>(id); }

void CKeyPressureChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* pressure = dynamic_cast<CMidiKeyPressure*>(&event)) {
        pressure->SetPressure(m_values.value);
        pressure->SetKey(m_values.second);
    }
}

// Controller -----------------------------------------------------------------------------------

CControlEvChunk::~CControlEvChunk() = default;

// Controller number first, then value. This is the reverse of key pressure, which writes value
// before second, so the two bodies cannot share code.
void CControlEvChunk::WriteValues(CQsnWriteStream& stream) const
{
    stream.Write(static_cast<DWORD>(m_values.second), 4);
    stream.Write(static_cast<DWORD>(m_values.value), 4);
}

void CControlEvChunk::ReadValues(CQsnReadStream& stream)
{
    m_values.second = static_cast<int32_t>(stream.ReadDword());
    m_values.value = static_cast<int32_t>(stream.ReadDword());
}

std::unique_ptr<CMidiTrackEvent> CControlEvChunk::MakeEvent(LONG id) const { return std::make_unique<CMidiControlEvent>(id); }

void CControlEvChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* control = dynamic_cast<CMidiControlEvent*>(&event)) {
        control->SetController(m_values.second);
        control->SetValue(m_values.value);
    }
}

// The event comes from the element's control-event list. An empty list gives null, which callers
// take to mean that no event has been built yet.
CMidiControlEvent* CControlEvChunk::GetFirstEvent() const
{
    return GetEventCount() > 0 ? dynamic_cast<CMidiControlEvent*>(GetEvent(0)) : nullptr;
}

CMidiTrackEvent* CControlEvChunk::GetMidiEvent() const { return GetFirstEvent(); }

// Follows the same steps as the base version but uses the controller list and its own parked slot,
// because PartnerEvent gives null for this class.
void CControlEvChunk::BuildMidiEvent()
{
    CMidiMeasure* midi = GetMidiMeasure();
    if (!midi) return;
    CMidiTrackEvent* existing = GetFirstEvent();
    if (m_parkedControl && (!existing || existing == m_parkedControl.get())) existing = midi->AddEvent(std::move(m_parkedControl));
    CMidiTrackEvent* event = PlaceEvent(*midi, existing, false);
    // Ownership at index 0 is what ties the event to this element, in place of the partner link.
    // It is set only when the event has another owner or none; a null from PlaceEvent fails the
    // cast and is skipped.
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event); control && control->GetOwnerChunk() != this) control->SetOwnerChunk(this, 0);
}

void CControlEvChunk::DetachMidiEvents()
{
    CMidiControlEvent* event = GetFirstEvent();
    if (!event || !event->GetMeasure()) return;
    m_parkedControl = event->DetachFromMeasure();
}

// The index is ignored because the element has a single event. A null measure passes a null system
// on to MoveTo.
void CControlEvChunk::FollowEventMove(COperationTransaction* transaction, CMidiMeasure* measure, int, int time)
{
    MoveTo(transaction, measure ? measure->GetSystem() : nullptr, time);
}

// Pitch bend and program change ------------------------------------------------------------------

void CPitchBendChunk::WriteValues(CQsnWriteStream& stream) const { stream.Write(static_cast<DWORD>(m_values.second), 4); }

void CPitchBendChunk::ReadValues(CQsnReadStream& stream) { m_values.second = static_cast<int32_t>(stream.ReadDword()); }

std::unique_ptr<CMidiTrackEvent> CPitchBendChunk::MakeEvent(LONG id) const { return std::make_unique<CMidiPitchBend>(id); }

void CPitchBendChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* bend = dynamic_cast<CMidiPitchBend*>(&event)) bend->SetValue(m_values.second);
}

// The program takes one byte, unlike the four-byte fields of the other elements, so only the low
// eight bits survive a save: 256 would come back as 0.
void CProgramChangeChunk::WriteValues(CQsnWriteStream& stream) const { stream.Write(static_cast<DWORD>(m_values.second) & 0xFF, 1); }

void CProgramChangeChunk::ReadValues(CQsnReadStream& stream) { m_values.second = stream.ReadByte(); }

// The program 0 given here is a placeholder; PlaceEvent calls ApplyValues afterwards, which sets
// the real one.
std::unique_ptr<CMidiTrackEvent> CProgramChangeChunk::MakeEvent(LONG id) const { return std::make_unique<CMidiProgramChange>(id, 0); }

void CProgramChangeChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* change = dynamic_cast<CMidiProgramChange*>(&event)) change->SetProgram(m_values.second & 0xFF);
}

// Meta and system-exclusive data -----------------------------------------------------------------

void CMetaEvChunk::WriteValues(CQsnWriteStream& stream) const
{
    // A blob over the record's room makes the record too long: the writer fails and the save
    // with it, rather than storing a cut count.
    stream.WriteBlob(m_values.data.data(), m_values.data.size());
}

void CMetaEvChunk::ReadValues(CQsnReadStream& stream) { m_values.data = stream.ReadByteVector(); }

// The low byte of kind picks the meta type, so a kind of 0x103 would make the same event as 0x03.
std::unique_ptr<CMidiTrackEvent> CMetaEvChunk::MakeEvent(LONG id) const { return CreateMidiEvent(id, MIDI_META, m_values.kind & 0xFF); }

void CMetaEvChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* meta = dynamic_cast<CMidiMetaEvent*>(&event)) meta->SetData(m_values.data);
}

CMidiTrackEvent* CMetaEvChunk::PartnerEvent() const { return dynamic_cast<CMidiMetaEvent*>(GetMidiObject()); }

std::unique_ptr<CMidiTrackEvent> CSysExEvChunk::MakeEvent(LONG id) const
{
    // The kind decides the event class: MIDI_SYSEX makes a system-exclusive event, and any other
    // kind is passed on as the status of a system-common event.
    if (m_values.kind == MIDI_SYSEX) return std::make_unique<CMidiSysExEvent>(id);
    return std::make_unique<CMidiSysCommon>(id, m_values.kind);
}

void CSysExEvChunk::ApplyValues(CMidiTrackEvent& event) const
{
    if (auto* sysex = dynamic_cast<CMidiSysExEvent*>(&event)) sysex->SetData(m_values.data);
}

CMidiTrackEvent* CSysExEvChunk::PartnerEvent() const { return dynamic_cast<CMidiSysExEvent*>(GetMidiObject()); }

// Kinds and the build step ---------------------------------------------------------------------

bool IsMidiChunkTag(DWORD tag)
{
    // This list, the branches of CreateMidiChunk and the loop in RegisterMidiChunkKinds name the
    // same seven tags; a new element kind has to be added to all three.
    return tag == TAG_CHPR || tag == TAG_KEPR || tag == TAG_CTRL || tag == TAG_BEND || tag == TAG_PCHG || tag == TAG_META || tag == TAG_SYSX;
}

// The kind reaches only the meta and system-exclusive constructors. For the other five tags it is
// dropped and the record's kind starts at 0.
std::unique_ptr<CMidiChunk> CreateMidiChunk(DWORD tag, DWORD id, int kind)
{
    if (tag == TAG_CHPR) return std::make_unique<CChanPressureChunk>(id);
    if (tag == TAG_KEPR) return std::make_unique<CKeyPressureChunk>(id);
    if (tag == TAG_CTRL) return std::make_unique<CControlEvChunk>(id);
    if (tag == TAG_BEND) return std::make_unique<CPitchBendChunk>(id);
    if (tag == TAG_PCHG) return std::make_unique<CProgramChangeChunk>(id);
    if (tag == TAG_META) return std::make_unique<CMetaEvChunk>(id, kind);
    if (tag == TAG_SYSX) return std::make_unique<CSysExEvChunk>(id, kind);
    return nullptr;
}

void RegisterMidiChunkKinds()
{
    static std::once_flag once;
    // call_once lets several threads call this safely: one runs the registration and the others
    // wait until it is done.
    std::call_once(once, [] {
        // The reader passes kind 0; the record body holds the kind.
        for (DWORD tag : {TAG_CHPR, TAG_KEPR, TAG_CTRL, TAG_BEND, TAG_PCHG, TAG_META, TAG_SYSX})
            RegisterQsnCreator(tag, [](DWORD recordTag, DWORD id) -> std::unique_ptr<CScoreObject> { return CreateMidiChunk(recordTag, id, 0); });
        // Unlike the file reader, the insert operations have no record body to read the kind from,
        // so they pass it in as extra.
        SetMidiMeasureChunkMaker([](DWORD tag, DWORD id, int extra) -> std::unique_ptr<CMeasureChunk> { return CreateMidiChunk(tag, id, extra); });
        SetMidiElementService(&MidiElementService());
    });
}

// The measure lookup is repeated here because GetMidiMeasure exists only on MIDI elements, while
// this takes any measure element. Without a song, or without a conversion on it, other kinds are
// skipped.
void BuildMidiEventFromChunk(CMeasureChunk& chunk)
{
    const CMeasure* measure = chunk.GetMeasure();
    auto* midi = measure ? dynamic_cast<CMidiMeasure*>(measure->GetMidiObject()) : nullptr;
    if (!midi) return;
    if (auto* element = dynamic_cast<CMidiChunk*>(&chunk)) {
        element->BuildMidiEvent();
        return;
    }
    CMidi* song = midi->GetMidi();
    if (song && song->GetConversion()) song->GetConversion()->BuildChunkEvents(chunk, *midi);
}

// Controller events built here have no score object, so their owner chunk is tried when the
// partner is missing. If neither leads to a measure element, the event stays as it is.
void RefreshMidiEventFromScore(CMidiTrackEvent& event)
{
    CScoreSyncObject* partner = event.GetScoreObject();
    if (auto* control = dynamic_cast<CMidiControlEvent*>(&event); control && !partner)
        partner = dynamic_cast<CScoreSyncObject*>(control->GetOwnerChunk());
    if (auto* chunk = dynamic_cast<CMeasureChunk*>(partner)) BuildMidiEventFromChunk(*chunk);
}
