/*
 * Ties note groups to their stem and manages the notes a group adds to a measure. An articulation
 * group mirrors the MIDI notes of its stem as members and registers with the stem's MIDI measure.
 * Added notes are handled in runs: Begin collects those in one measure, Place hands them out again
 * or makes more, and End deletes the ones nobody asked for. The measures own the notes while the
 * list holds plain pointers, so Forget has to be told of notes deleted elsewhere.
 */
#include "midi/convert/MidiNoteGroups.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// Sort key of an added note, system before position: (2, 400) comes before (3, 0). A note without
// a measure or system gets -1 and sorts to the front.
std::tuple<int, int> PlaceOf(const CMidiNote* note)
{
    const CMidiMeasure* measure = note->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    return {system ? system->GetIndex() : -1, note->GetPlayedPosition()};
}

}  // namespace

// Articulation groups ------------------------------------------------------------------------------

CMidiArticulationGroup::~CMidiArticulationGroup() { SetStem(nullptr); }

CMidiMeasure* CMidiArticulationGroup::StemMeasure() const
{
    const CMeasure* cell = m_stem ? m_stem->GetMeasure() : nullptr;
    return cell ? dynamic_cast<CMidiMeasure*>(cell->GetMidiObject()) : nullptr;
}

void CMidiArticulationGroup::SetStem(CStemChunk* stem)
{
    if (stem == m_stem) return;
    // StemMeasure answers for whatever m_stem holds, so the old measure must be left before the
    // pointer changes and the new one joined after it.
    if (CMidiMeasure* old = StemMeasure()) UnregisterMeasure(old);
    m_stem = stem;
    if (CMidiMeasure* measure = StemMeasure()) RegisterMeasure(measure);
    RemoveAllNotes();
    for (int n = 0; stem && n < stem->GetNoteCount(); ++n)
        if (auto* note = dynamic_cast<CMidiNote*>(stem->GetNote(n)->GetMidiObject())) AddNote(note);
}

void CMidiArticulationGroup::RejoinStem()
{
    std::vector<CMidiNote*> wanted;
    for (int n = 0; m_stem && n < m_stem->GetNoteCount(); ++n)
        if (auto* note = dynamic_cast<CMidiNote*>(m_stem->GetNote(n)->GetMidiObject())) wanted.push_back(note);
    // Comes before the early return below, because the measure may lack the group even when the
    // stem's notes are the same.
    if (CMidiMeasure* measure = StemMeasure(); measure && !IsRegisteredWith(measure)) RegisterMeasure(measure);
    std::vector<CMidiNote*> held = GetNotes();
    // Both lists are sorted by address, so the comparison asks only whether the same notes are
    // held, not in which order.
    std::sort(wanted.begin(), wanted.end());
    std::sort(held.begin(), held.end());
    if (held == wanted) return;
    RemoveAllNotes();
    for (int n = 0; m_stem && n < m_stem->GetNoteCount(); ++n)
        if (auto* note = dynamic_cast<CMidiNote*>(m_stem->GetNote(n)->GetMidiObject())) AddNote(note);
}

void CMidiArticulationGroup::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    // Without members the result is empty, and CAddedNotes::End then treats every added note as
    // left over.
    if (GetNoteCount() == 0) return;
    if (CMidiMeasure* measure = StemMeasure()) measures.push_back(measure);
}

void CMidiArticulationGroup::Register()
{
    UnregisterStale();
    // The first member's measure stands for the whole group, as the members come from one stem; an
    // empty group registers nowhere.
    if (const CMidiNote* first = GetNote(0)) RegisterMeasure(first->GetMeasure());
}

int CMidiArticulationGroup::GetFirstNoteTime() const
{
    for (int n = 0; m_stem && n < m_stem->GetNoteCount(); ++n)
        if (const auto* note = dynamic_cast<const CMidiNote*>(m_stem->GetNote(n)->GetMidiObject()); note && note->GetMeasure())
            return note->GetAbsoluteTime();
    return 0;
}

void CMidiArticulationGroup::LeaveMeasureOf(const CMidiNote* note)
{
    // An emptied group stays with its measure while it has a stem, because RejoinStem can give it
    // members again.
    if (GetNoteCount() > 0 || m_stem) return;
    CMidiNoteGroup::LeaveMeasureOf(note);
}

// Added notes -------------------------------------------------------------------------------------

CMidiNote* CAddedNotes::Get(int index) const
{
    return index >= 0 && index < GetCount() ? m_list.notes[static_cast<size_t>(index)] : nullptr;
}

bool CAddedNotes::Contains(const CMidiNote* note) const
{
    return std::find(m_list.notes.begin(), m_list.notes.end(), note) != m_list.notes.end();
}

void CAddedNotes::Forget(const CMidiTrackEvent* event)
{
    // Delete sets busy and edits the list itself, so reports of its own deletions must not change
    // the list a second time.
    if (m_list.busy) return;
    auto& notes = m_list.notes;
    notes.erase(std::remove(notes.begin(), notes.end(), event), notes.end());
    const auto it = std::find(m_run.begin(), m_run.end(), event);
    if (it == m_run.end()) return;
    // Losing a note already handed out shifts the later ones down: with m_next 2, removing entry 0
    // makes it 1, which is still the same next note.
    if (static_cast<size_t>(it - m_run.begin()) < m_next) --m_next;
    m_run.erase(it);
}

void CAddedNotes::Begin(CMidiMeasure& measure)
{
    m_runMeasure = &measure;
    m_run.clear();
    m_next = 0;
    // Only first pieces enter the run; the later pieces of a split note are reached through its
    // continuation links. The list is kept sorted, so the run is in time order too.
    for (CMidiNote* note : m_list.notes)
        if (note->GetMeasure() == &measure && !note->GetPreviousPiece()) m_run.push_back(note);
}

void CAddedNotes::Sort()
{
    std::stable_sort(m_list.notes.begin(), m_list.notes.end(), [](const CMidiNote* a, const CMidiNote* b) { return PlaceOf(a) < PlaceOf(b); });
}

CMidiNote* CAddedNotes::Place(const CMidiNote& principal, int absoluteTick, int length)
{
    // Place works only between Begin and End; outside them there is no run measure and the result
    // is null.
    if (!m_runMeasure) return nullptr;
    CMidiTrack* track = m_runMeasure->GetTrack();
    if (!track) return nullptr;
    CMidiNote* note = nullptr;
    if (m_next < m_run.size()) {
        note = m_run[m_next++];
        note->CopyNoteData(principal);
    } else {
        CMidi* song = m_runMeasure->GetMidi();
        auto made = std::make_unique<CMidiNote>(song ? song->NewObjectId() : 0, principal);
        made->SetNoteGroup(&m_group);
        // The measure owns the note from here on; the list and the run keep only its address.
        note = static_cast<CMidiNote*>(m_runMeasure->AddEvent(std::move(made)));
        note->SetNoteInstrument(principal.GetInstrument());
        m_list.notes.push_back(note);
        m_run.push_back(note);
        // The new note counts as handed out, otherwise End would delete it with the unused rest.
        m_next = m_run.size();
    }
    note->SetNoteGroup(&m_group);
    if (!track->MoveNote(note, absoluteTick, length)) return nullptr;
    // Pieces split off at measure ends are the group's too.
    for (CMidiNote* piece = note->GetContinuation(); piece; piece = piece->GetContinuation()) piece->SetNoteGroup(&m_group);
    Sort();
    return note;
}

void CAddedNotes::Adopt(CMidiNote* piece)
{
    if (!piece || Contains(piece)) return;
    piece->SetNoteGroup(&m_group);
    m_list.notes.push_back(piece);
    Sort();
}

void CAddedNotes::End()
{
    // The rest of the run, then the notes in measures the group no longer acts on.
    const std::vector<CMidiNote*> rest(m_run.begin() + static_cast<std::ptrdiff_t>(std::min(m_next, m_run.size())), m_run.end());
    for (CMidiNote* note : rest) Delete(note);
    std::vector<CMidiMeasure*> measures;
    m_group.CollectMeasures(measures);
    // A copy is walked because Delete shrinks the list. It may also remove later pieces of the
    // same note, which the Contains test then skips.
    const std::vector<CMidiNote*> all = m_list.notes;
    for (CMidiNote* note : all)
        if (Contains(note) && std::find(measures.begin(), measures.end(), note->GetMeasure()) == measures.end()) Delete(note);
    m_runMeasure = nullptr;
    m_run.clear();
    m_next = 0;
}

// Delete takes at least the given note off the list, so the loop comes to an end.
void CAddedNotes::DeleteAll()
{
    while (!m_list.notes.empty()) Delete(m_list.notes.back());
    m_run.clear();
    m_next = 0;
}

void CAddedNotes::Delete(CMidiNote* note)
{
    auto& notes = m_list.notes;
    const auto it = std::find(notes.begin(), notes.end(), note);
    if (it == notes.end()) return;
    notes.erase(it);
    m_list.busy = true;
    // The note goes with the pieces it was split into; a piece that is not the group's (a
    // principal note's former continuation handed to the note) is let go first.
    std::vector<CMidiNote*> pieces;
    for (CMidiNote* piece = note; piece; piece = piece->GetContinuation()) {
        // The first round is the note itself and is stored without this test, so pieces.back()
        // exists whenever a foreign piece is met.
        if (piece != note && piece->GetNoteGroup() != &m_group) {
            pieces.back()->SetContinuation(nullptr);
            break;
        }
        pieces.push_back(piece);
    }
    // Goes from the last piece to the first, so no piece is detached while a later one of the
    // group still follows it.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        notes.erase(std::remove(notes.begin(), notes.end(), *piece), notes.end());
        // A piece outside any measure belongs to whoever took it out: it only loses the link.
        if ((*piece)->GetMeasure()) (void)(*piece)->DetachFromMeasure();
        else (*piece)->SetNoteGroup(nullptr);
    }
    m_list.busy = false;
}

// Note-adding groups -------------------------------------------------------------------------------

CMidiNormalNoteAddingGroup::~CMidiNormalNoteAddingGroup() { DeleteAllAddedNotes(); }
