/*
 * Implements the shared behaviour of MIDI events: pooled storage, the way from an event to its
 * track and song, instrument use counts, ordering, and deletion and moving under undo. An event
 * knows only its measure, so track, song and absolute time are looked up through it and fall back
 * to null or a bare value while the event is detached. Channel events also keep the use counts of
 * their instrument and track in step whenever the instrument changes. The compare functions at the
 * end of the ordering part put events at the same tick into the order a synthesizer needs. Edits
 * go through operations added to a transaction, after which the track adjusts its end of track.
 */
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/ObjectPool.h"

#include "midi/model/MidiNoteGroup.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/EventOrdering.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/elements/Chunk.h"
#include "score/elements/DurationChunk.h"
#include "undo/core/OperationTransaction.h"

static_assert(alignof(CMidiTrackEvent) <= CObjectPool::kGranularity, "the pool's blocks are 8-byte aligned");

namespace {
// One chunk stays mapped when the last event goes.
constinit CLastingObjectPool g_eventPool(1);
}  // namespace

CObjectPool& CMidiTrackEvent::Pool() { return g_eventPool.Get(); }

// The size is that of the class being created, so derived events of different sizes share this one
// pool.
void* CMidiTrackEvent::operator new(std::size_t size)
{
    if constexpr (CObjectPool::IsEnabled()) return Pool().Allocate(size);
    return ::operator new(size);
}

void CMidiTrackEvent::operator delete(void* p, std::size_t size) noexcept
{
    if constexpr (CObjectPool::IsEnabled()) {
        Pool().Free(p, size);
    } else {
        ::operator delete(p);
    }
}

// Takes its block from the same pool as the events. Such a block has to go back through
// FreeMidiBlock with the size that was asked for here, since the pool is given the size again on
// freeing.
void* AllocateMidiBlock(std::size_t size)
{
    if constexpr (CObjectPool::IsEnabled()) return g_eventPool.Get().Allocate(size);
    return ::operator new(size);
}

void FreeMidiBlock(void* p, std::size_t size) noexcept
{
    if constexpr (CObjectPool::IsEnabled()) {
        g_eventPool.Get().Free(p, size);
    } else {
        ::operator delete(p);
    }
}

CMidiTrackEvent::~CMidiTrackEvent()
{
    // The link is cleared before the group is told, so the group sees an event that no longer
    // points back at it.
    if (CMidiNoteGroup* group = m_group) {
        m_group = nullptr;
        group->OnEventDeleted(this);
    }
}

// Needs a measure: SetPlayedPosition tests for one before it calls this.
void CMidiTrackEvent::TellMeasureTickChanged() { m_measure->OnEventTickChanged(this); }

CMidiTrack* CMidiTrackEvent::GetTrack() const { return m_measure ? m_measure->GetTrack() : nullptr; }

CMidi* CMidiTrackEvent::GetMidi() const { return m_measure ? m_measure->GetMidi() : nullptr; }

int CMidiTrackEvent::GetAbsoluteTime() const
{
    // Positions count from the start of the system, so an event at 240 in a system that starts at
    // 1920 stands at 2160.
    const CMidiSystem* system = m_measure ? m_measure->GetSystem() : nullptr;
    return system ? system->GetStartTick() + m_played : m_played;
}

int CMidiTrackEvent::GetAbsoluteNotatedTime() const
{
    const CMidiSystem* system = m_measure ? m_measure->GetSystem() : nullptr;
    return system ? system->GetStartTick() + m_notated : 0;
}

std::unique_ptr<CMidiTrackEvent> CMidiTrackEvent::DetachFromMeasure()
{
    // Ownership passes from the measure to the caller; dropping the result destroys the event.
    return m_measure ? m_measure->RemoveEvent(this) : nullptr;
}

CMidiEvent::~CMidiEvent()
{
    // The measure uncounts the track's use before it deletes an event.
    if (m_instrument) {
        m_instrument->RemoveUse();
        if (CountsAsNote()) m_instrument->RemoveNoteUse();
    }
}

int CMidiEvent::GetChannel() const
{
    // The voice of the score partner wins over the instrument. A voice outside 0 to 3 is ignored
    // and the instrument's channel is used instead.
    if (const auto* chunk = dynamic_cast<const CChunk*>(GetScoreObject())) {
        const int voice = chunk->GetVoice();
        if (voice >= 0 && voice <= 3) return voice;
    }
    return m_instrument ? m_instrument->GetChannel() : -1;
}

void CMidiEvent::ChangeVoice(COperationTransaction& transaction, int voice)
{
    auto* chunk = dynamic_cast<CChunk*>(GetScoreObject());
    if (!chunk) return;
    // The duration element is tested first because it is itself a chunk and would otherwise take
    // the plain voice change.
    if (auto* duration = dynamic_cast<CDurationChunk*>(chunk)) duration->ChangePermanentVoice(&transaction, voice);
    else chunk->ChangeVoice(&transaction, voice);
}

void CMidiEvent::SetInstrument(CMidiInstrument* instrument)
{
    if (instrument == m_instrument) return;
    CMidiTrack* track = GetTrack();
    // Read once, so that the old instrument is uncounted and the new one counted in the same
    // category.
    const bool note = CountsAsNote();
    if (m_instrument) {
        m_instrument->RemoveUse();
        if (note) m_instrument->RemoveNoteUse();
        // The track keeps note uses and other event uses apart, and an event is counted in just
        // one of them. A detached event has no track, so only the instrument's own counts change.
        if (track && note) track->RemoveNoteUse(m_instrument);
        else if (track) track->RemoveEventUse(m_instrument);
    }
    m_instrument = instrument;
    if (m_instrument) {
        m_instrument->AddUse();
        if (note) m_instrument->AddNoteUse();
        if (track && note) track->AddNoteUse(m_instrument);
        else if (track) track->AddEventUse(m_instrument);
    }
    // Runs after both sides are counted, so the song sees the final use counts and not the state
    // between the two instruments.
    if (CMidi* song = GetMidi()) song->ApplyInstrumentChanges();
}

DWORD CMidiEvent::GetStatusWord() const
{
    const DWORD status = static_cast<DWORD>(GetStatus());
    if (!m_instrument) return status;
    // For example, a note-on (0x90) with port 1 and channel 2 gives 0x01000092. The mask keeps the
    // channel inside the low four bits, so it cannot spill into the status.
    return (static_cast<DWORD>(m_instrument->GetPort()) << 24) | static_cast<DWORD>(m_instrument->GetChannel() & 0x0F) | status;
}

CString GetStatusName(int status)
{
    UINT id = 0;
    switch (status) {
    case MIDI_NOTE_OFF: id = IDS_MIDI_STATUS_NOTE_OFF; break;
    case MIDI_NOTE_ON: id = IDS_MIDI_STATUS_NOTE_ON; break;
    case MIDI_KEY_PRESSURE: id = IDS_MIDI_STATUS_KEY_PRESSURE; break;
    case MIDI_CONTROL_CHANGE: id = IDS_MIDI_STATUS_CONTROL_CHANGE; break;
    case MIDI_PROGRAM_CHANGE: id = IDS_MIDI_STATUS_PROGRAM_CHANGE; break;
    case MIDI_CHANNEL_PRESSURE: id = IDS_MIDI_STATUS_CHANNEL_PRESSURE; break;
    case MIDI_PITCH_BEND: id = IDS_MIDI_STATUS_PITCH_BEND; break;
    case MIDI_SYSEX:
    case MIDI_SYSEX_ESCAPE: id = IDS_MIDI_STATUS_SYSEX; break;
    case MIDI_META: id = IDS_MIDI_STATUS_META; break;
    default: return CString();
    }
    return LoadStringText(id);
}

// Ordering ----------------------------------------------------------------------------------------

namespace {

// A bank select (controller 0 or 32) on the channel of a program change: a synthesizer takes
// the bank at the program change, so the bank select has to come first.
bool IsBankSelectFor(const CMidiTrackEvent* control, const CMidiTrackEvent* change)
{
    // The argument order matters: the first event is the possible bank select, the second the
    // program change. The cheap status tests come before the cast.
    if (change->GetStatus() != MIDI_PROGRAM_CHANGE || control->GetStatus() != MIDI_CONTROL_CHANGE) return false;
    const auto* bank = dynamic_cast<const CMidiControlEvent*>(control);
    return bank && bank->IsBankSelect() && bank->GetChannel() == change->GetChannel();
}

// Tie-break for two events at the same position. The rules are tried from top to bottom and the
// first that applies decides, so their order is part of the result.
bool PrecedesAtEqualTime(const CMidiTrackEvent* a, const CMidiTrackEvent* b, bool withSustain)
{
    if (b->GetStatus() == MIDI_META && b->GetKind() == MIDI_META_END_OF_TRACK) return true;
    // Note-offs go first so that a note repeated at the same tick ends before it starts again,
    // instead of being cut off at once.
    if (a->GetStatus() == MIDI_NOTE_OFF && b->GetStatus() != MIDI_NOTE_OFF) return true;
    // A program change goes before the events it affects, but behind the bank select of its
    // channel, which goes before it whichever came first.
    if (IsBankSelectFor(a, b)) return true;
    if (a->GetStatus() == MIDI_PROGRAM_CHANGE) return !IsBankSelectFor(b, a);
    // Of two controller events, the first being controller 64, the lower value goes first. A pedal
    // release (0) and a new press (127) at one tick then leave the pedal down.
    if (withSustain && a->GetStatus() == MIDI_CONTROL_CHANGE && b->GetStatus() == MIDI_CONTROL_CHANGE && a->GetKind() == 64) {
        const auto* ca = static_cast<const CMidiControlEvent*>(a);
        const auto* cb = dynamic_cast<const CMidiControlEvent*>(b);
        return cb && ca->GetValue() < cb->GetValue();
    }
    return false;
}

int SystemNumber(const CMidiTrackEvent* event)
{
    // An event without a measure or system counts as system -1 and so sorts before system 0.
    const CMidiSystem* system = event->GetMeasure() ? event->GetMeasure()->GetSystem() : nullptr;
    return system ? system->GetIndex() : -1;
}

}  // namespace

bool EventPrecedesByPlayedTime(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    // Played positions are relative to the system, so this compare is meaningful only for events
    // of the same system; EventPrecedesBySystem compares the systems first.
    if (a->GetPlayedPosition() != b->GetPlayedPosition()) return a->GetPlayedPosition() < b->GetPlayedPosition();
    return PrecedesAtEqualTime(a, b, true);
}

bool EventPrecedesByNotatedTime(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    if (a->GetNotatedPosition() != b->GetNotatedPosition()) return a->GetNotatedPosition() < b->GetNotatedPosition();
    // The controller 64 rule is left out here; it applies to the played order only.
    return PrecedesAtEqualTime(a, b, false);
}

bool EventPrecedesBySystem(const CMidiTrackEvent* a, const CMidiTrackEvent* b)
{
    // Null entries sort to the end: a null never precedes anything, and an event precedes a null.
    if (!a) return false;
    if (!b) return true;
    const int sa = SystemNumber(a);
    const int sb = SystemNumber(b);
    if (sa != sb) return sa < sb;
    return EventPrecedesByPlayedTime(a, b);
}

bool MeasurePrecedes(const CMidiMeasure* a, const CMidiMeasure* b)
{
    // As with events, a measure without a system counts as -1 and comes before system 0.
    const int sa = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    const int sb = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (sa != sb) return sa < sb;
    const int ta = a->GetTrack() ? a->GetTrack()->GetNumber() : -1;
    const int tb = b->GetTrack() ? b->GetTrack()->GetNumber() : -1;
    return ta > tb;
}

void CMidiTrackEvent::Delete(COperationTransaction& transaction)
{
    // An event generated from a score element is deleted through that element once the score
    // and the song are joined by the score-to-MIDI builder.
    CMidiTrack* track = GetTrack();
    // The track was fetched beforehand because GetTrack goes through the measure, which the event
    // loses when it is deleted.
    transaction.Add(std::make_unique<COpMidiEventDel>(this));
    if (track) track->UpdateEndOfTrack(transaction, false);
}

void CMidiTrackEvent::ChangeTime(COperationTransaction& transaction, int absoluteTick)
{
    if (!m_measure || absoluteTick == GetAbsoluteTime()) return;
    // An event made by a MIDI element of the score moves through the element, which places it
    // again: into the staff's measure of the target bar, at the tick's time.
    CMidiChunk* element = dynamic_cast<CMidiChunk*>(GetScoreObject());
    // A control event may have no score object of its own but an owner chunk, which then does the
    // moving.
    if (const auto* control = dynamic_cast<const CMidiControlEvent*>(this); control && !element)
        element = dynamic_cast<CControlEvChunk*>(control->GetOwnerChunk());
    if (element) {
        CMidiPart* part = m_measure->GetPart();
        CMidiSystem* system = part ? part->GetSystemAt(absoluteTick, false) : nullptr;
        // Without a system at the target tick the event stays where it is, and no action is
        // opened.
        if (!system) return;
        transaction.Begin(0);
        // The element wants an offset inside the system, so the system's start is taken off before
        // the ticks become score units.
        element->MoveTo(&transaction, system, system->TicksToScoreUnits(absoluteTick - system->GetStartTick()));
        transaction.End();
        return;
    }
    // Begin and End join the move and the new end of track, so that one undo takes back both.
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiEventTimeChg>(this, absoluteTick, false));
    if (CMidiTrack* track = GetTrack()) track->UpdateEndOfTrack(transaction, false);
    transaction.End();
}

void CMidiEvent::Delete(COperationTransaction& transaction)
{
    // Has to come before the base deletion, while the event is still in its measure and the
    // track's use can be uncounted.
    if (GetInstrument()) transaction.Add(std::make_unique<COpMidiEventInstrChg>(this, nullptr));
    CMidiTrackEvent::Delete(transaction);
}
