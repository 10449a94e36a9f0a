/*
 * Turns articulations of the score into changes of the played MIDI notes: louder accents, shorter
 * or longer notes, a modulation event and spread chords. A group gathers its notes from its score
 * element, registers with their measures, and does its work in ApplyToMeasure when a measure is
 * regenerated. Where a played length or start is changed, the notated values are put back
 * afterwards, so the notation keeps its look. Pieces and events that exist because of a group are
 * tracked by it and removed with it.
 */
#include "midi/convert/MidiArticulationGroups.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/model/Measure.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <tuple>

namespace {

// Articulation record bytes the groups read.
constexpr size_t kStaccatoPercentByte = 10;
constexpr size_t kTenutoPercentByte = 11;
constexpr size_t kAccentPercentByte = 12;
// One byte holds both facts: 0x1E plays with 30 percent, while 0x9E carries the same percent with
// playback switched off.
constexpr int kPlaybackOff = 0x80;
constexpr int kPercentMask = 0x7F;

int ArticulationByte(const CStemChunk& stem, size_t index) { return static_cast<BYTE>(stem.GetArticulation().bytes[index]); }

// Null when there is no element, or when its MIDI object is missing or not a note.
CMidiNote* MidiNoteOf(const CNoteBaseChunk* note) { return note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr; }

// The note elements of a stem or tablature stem, in their order.
std::vector<CNoteBaseChunk*> NotesOf(const CDurationChunk* entry)
{
    // A null entry fails both casts and gives an empty list, which CMidiVelocityAsMod relies on
    // when it has no element.
    std::vector<CNoteBaseChunk*> notes;
    if (const auto* stem = dynamic_cast<const CStemChunk*>(entry)) {
        for (int n = 0; n < stem->GetNoteCount(); ++n) notes.push_back(stem->GetNote(n));
    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(entry)) {
        for (int n = 0; n < tab->GetNoteCount(); ++n) notes.push_back(tab->GetNote(n));
    }
    return notes;
}

int SystemIndexOf(const CMidiNote* note)
{
    const CMidiMeasure* measure = note->GetMeasure();
    // Notes outside a system get -1 and so sort first.
    return measure && measure->GetSystem() ? measure->GetSystem()->GetIndex() : -1;
}

}  // namespace

// The wide parameter lets callers add a percentage first and limit the sum before it is narrowed
// to an int.
int ClampGroupVelocity(long long velocity) { return static_cast<int>(std::clamp<long long>(velocity, 0, 127)); }

// Accents -----------------------------------------------------------------------------------------

void CMidiAccent::ApplyToMeasure(CMidiMeasure& measure)
{
    const CStemChunk* stem = GetStem();
    if (!stem) return;
    const int kind = GetKind();
    // These two kinds play with a fixed 30 percent, even when the record switches playback off.
    const bool forced = kind == KIND_SFORZATO || kind == KIND_SFORZANDO;
    const int byte = ArticulationByte(*stem, kAccentPercentByte);
    if (!forced && (byte & kPlaybackOff)) return;
    const long long percent = forced ? 30 : (byte & kPercentMask);
    for (int n = 0; n < stem->GetNoteCount(); ++n) {
        const CNoteChunk* element = stem->GetNote(n);
        CMidiNote* note = MidiNoteOf(element);
        if (!note || note->GetMeasure() != &measure || !note->IsGroupEffective(this)) continue;
        // The base is the score element's velocity, not the MIDI note's current one, so applying
        // the accent again does not add up. With 30 percent, 80 becomes 104, and 110 becomes 143,
        // limited to 127.
        const long long v = element->GetVelocity();
        note->SetVelocity(ClampGroupVelocity(v + v * percent / 100), true);
    }
}

// Pieces a group caused ----------------------------------------------------------------------------

CMidiNote* CAdoptedPieces::Get(int index) const
{
    return index >= 0 && index < GetCount() ? m_list.notes[static_cast<size_t>(index)] : nullptr;
}

void CAdoptedPieces::AdoptPiecesAfter(CMidiNote& note, CMidiNoteGroup* group)
{
    // The note itself is not adopted, only the continuation pieces behind it. A piece already
    // listed is not added twice when the group is applied again.
    for (CMidiNote* piece = note.GetContinuation(); piece; piece = piece->GetContinuation()) {
        piece->SetNoteGroup(group);
        if (std::find(m_list.notes.begin(), m_list.notes.end(), piece) == m_list.notes.end()) m_list.notes.push_back(piece);
    }
    // Positions count within a measure, so the system index has to be compared first.
    std::stable_sort(m_list.notes.begin(), m_list.notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
        return std::make_tuple(SystemIndexOf(a), a->GetPlayedPosition()) < std::make_tuple(SystemIndexOf(b), b->GetPlayedPosition());
    });
}

void CAdoptedPieces::Forget(CMidiTrackEvent* event)
{
    // DeletePiecesAfter takes entries out itself; a notice arriving meanwhile must not touch the
    // list.
    if (m_list.busy) return;
    m_list.notes.erase(std::remove(m_list.notes.begin(), m_list.notes.end(), event), m_list.notes.end());
}

void CAdoptedPieces::DeletePiecesAfter(const CMidiNote* note)
{
    // The pieces are collected before the first is detached, since detaching alters the chain
    // being walked. With a note, only listed pieces behind it are taken; null takes the whole
    // list.
    std::vector<CMidiNote*> gone;
    if (note) {
        for (CMidiNote* piece = note->GetContinuation(); piece; piece = piece->GetContinuation())
            if (std::find(m_list.notes.begin(), m_list.notes.end(), piece) != m_list.notes.end()) gone.push_back(piece);
    } else {
        gone = m_list.notes;
    }
    if (gone.empty()) return;
    m_list.busy = true;
    // Last piece first, so that every piece left keeps a valid chain.
    for (auto piece = gone.rbegin(); piece != gone.rend(); ++piece) {
        m_list.notes.erase(std::remove(m_list.notes.begin(), m_list.notes.end(), *piece), m_list.notes.end());
        if ((*piece)->GetMeasure()) (void)(*piece)->DetachFromMeasure();
        else (*piece)->SetNoteGroup(nullptr);
    }
    m_list.busy = false;
}

// Staccato and tenuto -------------------------------------------------------------------------------

CMidiStaccatoTenuto::~CMidiStaccatoTenuto()
{
    // The members play plainly again at the next regeneration.
    RegenerateMembers();
    m_pieces.DeletePiecesAfter(nullptr);
}

bool CMidiStaccatoTenuto::RemoveNote(CMidiNote* note)
{
    // Membership is asked before the base class removes the note, because afterwards the answer
    // would be lost.
    const bool member = note && IsMember(note);
    const bool removed = CMidiArticulationGroup::RemoveNote(note);
    // Nothing is queued here: the note may be leaving because its measure is being destroyed.
    if (member && removed) m_pieces.DeletePiecesAfter(note);
    return removed;
}

void CMidiStaccatoTenuto::ApplyToMeasure(CMidiMeasure& measure)
{
    const CStemChunk* stem = GetStem();
    CMidiTrack* track = measure.GetTrack();
    if (!stem || !track) return;
    const int byte = ArticulationByte(*stem, IsStaccato() ? kStaccatoPercentByte : kTenutoPercentByte);
    if (byte & kPlaybackOff) return;
    const long long percent = byte & kPercentMask;
    const bool lastOfTrack = track->GetLastMeasure() == &measure;
    for (int n = 0; n < stem->GetNoteCount(); ++n) {
        CMidiNote* note = MidiNoteOf(stem->GetNote(n));
        // A note that already has a continuation is left as it is, so its length is not changed a
        // second time.
        if (!note || note->GetMeasure() != &measure || note->GetContinuation() || !note->IsGroupEffective(this)) continue;
        const long long played = note->GetPlayedLength();
        // With a played length of 480, staccato at 50 percent gives 240 and tenuto at 10 percent
        // gives 528.
        long long length = IsStaccato() ? played * percent / 100 : played + played * percent / 100;
        // A very small percentage would otherwise leave a note without length.
        if (length < 1) length = 1;
        // No measure follows to take a continuation, so the note must end inside this one: in a
        // measure of 1920 ticks, a tenuto of 528 from tick 1440 is cut to 480.
        if (lastOfTrack) length = std::min<long long>(length, measure.GetLength() - note->GetPlayedPosition());
        if (length < 1) continue;
        // The notated length is saved and restored around the change, since only the playing
        // should differ.
        const int notated = note->GetNotatedLength();
        track->SetNoteLength(note, static_cast<int>(length));
        note->SetNotatedLength(notated);
        // Continuation pieces that the new length produced now belong to this group, which deletes
        // them when the note leaves or the group ends.
        m_pieces.AdoptPiecesAfter(*note, this);
    }
}

// Velocity as modulation --------------------------------------------------------------------------------

CMidiVelocityAsMod::~CMidiVelocityAsMod()
{
    DeleteControlEvent();
    m_chunk = nullptr;
}

CMidiMeasure* CMidiVelocityAsMod::ChunkMeasure() const
{
    const CMeasure* cell = m_chunk ? m_chunk->GetMeasure() : nullptr;
    return cell ? dynamic_cast<CMidiMeasure*>(cell->GetMidiObject()) : nullptr;
}

void CMidiVelocityAsMod::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    CMidiMeasure* measure = ChunkMeasure();
    if (!measure) return;
    measures.push_back(measure);
    const CMidiSystem* system = measure->GetSystem();
    CMidiMeasure* first = system ? system->GetFirstMeasure() : nullptr;
    // The system's first measure is added only when it differs from the element's own, so no
    // measure is listed twice.
    if (first && first != measure) measures.push_back(first);
}

void CMidiVelocityAsMod::SetChunk(CDurationChunk* chunk)
{
    // The old event and registrations go while m_chunk still names the old element. Setting the
    // same element again only registers and refills.
    if (chunk != m_chunk) {
        DeleteControlEvent();
        UnregisterAll();
        m_chunk = chunk;
    }
    Register();
}

void CMidiVelocityAsMod::Register()
{
    CMidiNoteGroup::Register();
    Refill();
}

void CMidiVelocityAsMod::Refill()
{
    RemoveAllNotes();
    for (CNoteBaseChunk* element : NotesOf(m_chunk))
        if (CMidiNote* note = MidiNoteOf(element); note && note->GetMeasure()) AddNote(note);
    // Leaving members may have dropped the element's own measures.
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    for (CMidiMeasure* measure : measures) RegisterMeasure(measure);
}

void CMidiVelocityAsMod::OnEventDeleted(CMidiTrackEvent* event)
{
    // An event that disappears by other means must not leave a dangling pointer behind.
    if (event == m_event && !m_deleting) m_event = nullptr;
}

void CMidiVelocityAsMod::DeleteControlEvent()
{
    if (!m_event) return;
    CMidiControlEvent* event = m_event;
    // The member is cleared before the event is detached, so calls coming back during the removal
    // no longer see it.
    m_event = nullptr;
    m_deleting = true;
    if (event->GetMeasure()) (void)event->DetachFromMeasure();
    else event->SetNoteGroup(nullptr);
    m_deleting = false;
}

void CMidiVelocityAsMod::ApplyToMeasure(CMidiMeasure&)
{
    // The measure passed in is ignored: the group is registered with up to two measures, and
    // either must lead to the same single event at the element.
    CMidiMeasure* measure = ChunkMeasure();
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    const bool sounds = m_chunk && m_chunk->IsSounding();
    long long sum = 0;
    int count = 0;
    CMidiNote* first = nullptr;
    for (CNoteBaseChunk* element : NotesOf(m_chunk)) {
        CMidiNote* note = MidiNoteOf(element);
        if (!note || note->GetMeasure() != measure) continue;
        if (!first) first = note;
        sum += note->GetVelocity();
        ++count;
    }
    // A rest, an element outside a measure or without MIDI notes has no controller event.
    if (!sounds || !track || !measure->GetSystem() || count == 0) {
        DeleteControlEvent();
        return;
    }
    int start = 0;
    (void)GetDurationChunkTicks(*m_chunk, *measure, start);
    // The event is made once and then reused; later runs only move it and renew its values. The
    // measure takes ownership, and m_event merely points to it.
    if (!m_event) {
        CMidi* song = measure->GetMidi();
        auto made = std::make_unique<CMidiControlEvent>(song ? song->NewObjectId() : 0, 1, 0);
        made->SetNoteGroup(this);
        made->SetPositions(start, start);
        m_event = static_cast<CMidiControlEvent*>(measure->AddEvent(std::move(made)));
    }
    m_event->SetNoteGroup(this);
    if (m_event->GetMeasure() != measure || m_event->GetPlayedPosition() != start)
        track->MoveEvent(m_event, measure->GetSystem()->GetStartTick() + start, false);
    // Controller 1 is the modulation wheel.
    m_event->SetController(1);
    m_event->SetInstrument(first->GetInstrument());
    // The average velocity is scaled to the 14-bit range: velocities 60 and 68 average 64, which
    // gives 8191. Dividing by the count first drops the fraction of the average.
    m_event->SetValue(static_cast<int>(sum / count * 16383 / 128));
}

// Arpeggio ------------------------------------------------------------------------------------------

CArpeggioChunk* CMidiArpeggio::GetArpeggio() const { return dynamic_cast<CArpeggioChunk*>(GetScoreObject()); }

void CMidiArpeggio::Refill()
{
    RemoveAllNotes();
    if (const CArpeggioChunk* arpeggio = GetArpeggio())
        for (CNoteChunk* element : arpeggio->GetCoveredNotes())
            if (CMidiNote* note = MidiNoteOf(element); note && note->GetMeasure()) AddNote(note);
    // The chain acts as one: every piece's group follows the new members' measures, and the notes
    // of every piece are spread again.
    const std::vector<CMidiArpeggio*> groups = ChainGroups();
    for (CMidiArpeggio* group : groups) group->Register();
    RegenerateMembers();
}

std::vector<CMidiArpeggio*> CMidiArpeggio::ChainGroups() const
{
    std::vector<CMidiArpeggio*> groups;
    CArpeggioChunk* arpeggio = GetArpeggio();
    if (!arpeggio) return groups;
    for (CArpeggioChunk* piece : arpeggio->GetChain())
        if (auto* group = dynamic_cast<CMidiArpeggio*>(piece->GetMidiObject())) groups.push_back(group);
    return groups;
}

std::vector<CMidiNote*> CMidiArpeggio::ChainNotes() const
{
    std::vector<CMidiNote*> notes;
    // The notes follow the order of the chain, piece by piece.
    for (const CMidiArpeggio* group : ChainGroups()) notes.insert(notes.end(), group->GetNotes().begin(), group->GetNotes().end());
    return notes;
}

void CMidiArpeggio::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    for (const CMidiNote* note : ChainNotes()) {
        CMidiMeasure* measure = note->GetMeasure();
        if (measure && std::find(measures.begin(), measures.end(), measure) == measures.end()) measures.push_back(measure);
    }
}

// The spread depends on the notes of the whole chain, so one measure cannot be regenerated alone.
void CMidiArpeggio::RegenerateMeasure(CMidiMeasure&) { RegenerateMembers(); }

void CMidiArpeggio::ApplyToMeasure(CMidiMeasure&)
{
    const CArpeggioChunk* arpeggio = GetArpeggio();
    if (!arpeggio) return;
    // Only the topmost piece that has a group spreads the chain; otherwise the lower pieces would
    // spread the same notes again.
    if (const CArpeggioChunk* above = arpeggio->GetPieceAbove(); above && dynamic_cast<CMidiArpeggio*>(above->GetMidiObject())) return;
    const std::vector<CMidiArpeggio*> groups = ChainGroups();
    std::vector<CMidiNote*> notes = ChainNotes();
    if (notes.empty()) return;
    const int start = notes.front()->GetAbsoluteTime();
    long long end = LLONG_MAX;
    for (const CMidiNote* note : notes) {
        // Only a chord struck together is spread: one note with another start leaves the whole
        // chain as it is.
        if (note->GetAbsoluteTime() != start) return;
        end = std::min<long long>(end, static_cast<long long>(start) + note->GetPlayedLength());
    }
    // The play length counts in 128ths of the shortest note: 64 with a note of 480 ticks spreads
    // the chord over 240.
    const long long spread = static_cast<long long>(arpeggio->GetPlayLength()) * (end - start) / 128;
    std::stable_sort(notes.begin(), notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
        return std::make_tuple(a->GetKey(), SystemIndexOf(a), a->GetPlayedPosition()) <
               std::make_tuple(b->GetKey(), SystemIndexOf(b), b->GetPlayedPosition());
    });
    // The sort runs from low to high; style 1 plays from high to low.
    if (arpeggio->GetStyle() == 1) std::reverse(notes.begin(), notes.end());
    int keys = 0;
    // Equal keys are neighbours after the sort and count once, because unisons sound together: 60,
    // 64, 64, 67 make three keys. A spread of 240 then gives steps of 80 and starts at 0, 80, 80
    // and 160.
    for (size_t i = 0; i < notes.size(); ++i) keys += i == 0 || notes[i]->GetKey() != notes[i - 1]->GetKey();
    if (notes.front()->GetKey() == notes.back()->GetKey() || spread <= 0) return;
    const double step = static_cast<double>(spread) / keys;
    double pos = start;
    for (size_t i = 0; i < notes.size(); ++i) {
        CMidiNote* note = notes[i];
        // The position advances before the tests below, so a skipped note still uses up its time
        // slot.
        if (i > 0 && note->GetKey() != notes[i - 1]->GetKey()) pos += step;
        // A note of a piece below lists that piece's group: the chain's groups act as one.
        const bool effective = std::any_of(groups.begin(), groups.end(), [note](const CMidiArpeggio* g) { return note->ListsGroup(g) && note->IsGroupEffective(g); });
        // A continuation piece is not moved by itself, since its start is not the attack of the
        // note.
        if (note->GetPreviousPiece() || !effective) continue;
        CMidiTrack* track = note->GetTrack();
        if (!track) continue;
        // The running position stays fractional and is rounded only here, so errors do not add up:
        // steps of 33.33 give 33 and 67.
        const int at = static_cast<int>(pos + 0.5);
        // The note keeps its end and loses length at the front: 480 ticks moved by 80 become 400.
        // A note with nothing left, or one that does not move, is skipped.
        const long long oldEnd = static_cast<long long>(note->GetAbsoluteTime()) + note->GetFullLength(0);
        const long long length = oldEnd - at;
        if (length <= 0 || at == note->GetAbsoluteTime()) continue;
        const int notatedPosition = note->GetNotatedPosition();
        const int notatedLength = note->GetNotatedLength();
        track->MoveNote(note, at, static_cast<int>(length));
        note->SetNotatedPosition(notatedPosition);
        note->SetNotatedLength(notatedLength);
    }
}
