/*
 * Both groups rewrite the played values of their members in one measure at a time, one the
 * velocities, the other the lengths. The reference points come from the whole group, so a span
 * over several measures runs on without a jump. The slur also keeps track of the pieces that
 * lengthening adds after a note and drops them when that note leaves.
 */
#include "midi/convert/MidiSpanningGroups.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/SlurChunk.h"

#include <algorithm>

// Crescendo -----------------------------------------------------------------------------------------

CMidiCrescendo::~CMidiCrescendo() { RegenerateMembers(); }

void CMidiCrescendo::ApplyToMeasure(CMidiMeasure& measure)
{
    const auto* data = dynamic_cast<const CDynamicsChunkData*>(GetScoreObject());
    if (!data || GetNoteCount() == 0) return;
    const long long begin = data->GetBeginValue();
    const long long end = data->GetEndValue();
    if (begin == end) return;
    const long long t0 = GetNote(0)->GetAbsoluteTime();
    const long long t1 = GetNote(GetNoteCount() - 1)->GetAbsoluteTime();
    for (CMidiNote* note : GetNotes()) {
        if (note->GetMeasure() != &measure || !note->IsGroupEffective(this)) continue;
        const long long t = note->GetAbsoluteTime();
        // Velocities 40 to 100 over ticks 0 to 960 give a note at 480 the value 40 + 480 x 60 /
        // 960 = 70. If first and last member share a tick, the begin velocity stands and nothing
        // is divided by zero.
        const long long v = t1 > t0 ? begin + (t - t0) * (end - begin) / (t1 - t0) : begin;
        note->SetVelocity(ClampGroupVelocity(v), true);
    }
}

// Slur ------------------------------------------------------------------------------------------------

CMidiSlur::~CMidiSlur()
{
    RegenerateMembers();
    m_pieces.DeletePiecesAfter(nullptr);
}

bool CMidiSlur::RemoveNote(CMidiNote* note)
{
    // Membership is read before the base removal, which would make the answer false.
    const bool member = note && IsMember(note);
    const bool removed = CMidiNormalNoteAddingGroup::RemoveNote(note);
    // Nothing is queued here: the note may be leaving because its measure is being destroyed.
    if (member && removed) m_pieces.DeletePiecesAfter(note);
    return removed;
}

void CMidiSlur::OnEventDeleted(CMidiTrackEvent* event)
{
    m_pieces.Forget(event);
    CMidiNormalNoteAddingGroup::OnEventDeleted(event);
}

void CMidiSlur::ApplyToMeasure(CMidiMeasure& measure)
{
    const auto* data = dynamic_cast<const CSlurChunkData*>(GetScoreObject());
    CMidiTrack* track = measure.GetTrack();
    if (!data || !track) return;
    const long long percent = data->GetExtendDuration();
    const bool extend = data->GetExtendDurationBit() == 0;
    long long end = 0;
    for (const CMidiNote* note : GetNotes()) end = std::max<long long>(end, static_cast<long long>(note->GetAbsoluteTime()) + note->GetPlayedLength());
    const std::vector<CMidiNote*> members = GetNotes();
    for (CMidiNote* note : members) {
        if (note->GetMeasure() != &measure || note->GetContinuation() || !note->IsGroupEffective(this)) continue;
        const long long start = note->GetAbsoluteTime();
        long long length = note->GetPlayedLength();
        if (extend) length += percent * length / 100;
        // At 20 percent a length of 480 grows to 576, but is cut to 500 if the group's latest note
        // end lies 500 ticks after the start.
        if (start + length > end) length = end - start;
        if (length <= 0) continue;
        // The notated length is put back after the change, so legato alters what is played and not
        // what is written.
        const int notated = note->GetNotatedLength();
        track->SetNoteLength(note, static_cast<int>(length));
        note->SetNotatedLength(notated);
        m_pieces.AdoptPiecesAfter(*note, this);
    }
}
