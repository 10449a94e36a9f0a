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
    if (CMidiMeasure* old = StemMeasure()) UnregisterMeasure(old);
    m_stem = stem;
    if (CMidiMeasure* measure = StemMeasure()) RegisterMeasure(measure);
    RemoveAllNotes();
    for (int n = 0; stem && n < stem->GetNoteCount(); ++n)
        if (auto* note = dynamic_cast<CMidiNote*>(stem->GetNote(n)->GetMidiObject())) AddNote(note);
}

void CMidiArticulationGroup::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    if (GetNoteCount() == 0) return;
    if (CMidiMeasure* measure = StemMeasure()) measures.push_back(measure);
}

void CMidiArticulationGroup::Register()
{
    UnregisterStale();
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
    if (GetNoteCount() > 0 || m_stem) return;
    CMidiNoteGroup::LeaveMeasureOf(note);
}

// Note-adding groups -------------------------------------------------------------------------------

CMidiNormalNoteAddingGroup::~CMidiNormalNoteAddingGroup() { DeleteAllAddedNotes(); }

CMidiNote* CMidiNormalNoteAddingGroup::GetAddedNote(int index) const
{
    return index >= 0 && index < GetAddedNoteCount() ? m_added.notes[static_cast<size_t>(index)] : nullptr;
}

void CMidiNormalNoteAddingGroup::OnEventDeleted(CMidiTrackEvent* event)
{
    if (m_added.busy) return;
    auto& notes = m_added.notes;
    notes.erase(std::remove(notes.begin(), notes.end(), event), notes.end());
    m_run.erase(std::remove(m_run.begin(), m_run.end(), event), m_run.end());
    m_next = std::min(m_next, m_run.size());
}

void CMidiNormalNoteAddingGroup::BeginAddedNotes(CMidiMeasure& measure)
{
    m_runMeasure = &measure;
    m_run.clear();
    m_next = 0;
    for (CMidiNote* note : m_added.notes)
        if (note->GetMeasure() == &measure) m_run.push_back(note);
}

CMidiNote* CMidiNormalNoteAddingGroup::PlaceAddedNote(const CMidiNote& principal, int absoluteTick, int length)
{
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
        made->SetNoteGroup(this);
        note = static_cast<CMidiNote*>(m_runMeasure->AddEvent(std::move(made)));
        note->SetNoteInstrument(principal.GetInstrument());
        m_added.notes.push_back(note);
        m_run.push_back(note);
        m_next = m_run.size();
    }
    note->SetNoteGroup(this);
    if (!track->MoveNote(note, absoluteTick, length)) return nullptr;
    std::stable_sort(m_added.notes.begin(), m_added.notes.end(), [](const CMidiNote* a, const CMidiNote* b) { return PlaceOf(a) < PlaceOf(b); });
    return note;
}

void CMidiNormalNoteAddingGroup::EndAddedNotes()
{
    // The rest of the run, then the notes in measures the group no longer acts on.
    const std::vector<CMidiNote*> rest(m_run.begin() + static_cast<std::ptrdiff_t>(m_next), m_run.end());
    for (CMidiNote* note : rest) DeleteAddedNote(note);
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    const std::vector<CMidiNote*> all = m_added.notes;
    for (CMidiNote* note : all)
        if (std::find(measures.begin(), measures.end(), note->GetMeasure()) == measures.end()) DeleteAddedNote(note);
    m_runMeasure = nullptr;
    m_run.clear();
    m_next = 0;
}

void CMidiNormalNoteAddingGroup::DeleteAllAddedNotes()
{
    const std::vector<CMidiNote*> all = m_added.notes;
    for (CMidiNote* note : all) DeleteAddedNote(note);
}

void CMidiNormalNoteAddingGroup::DeleteAddedNote(CMidiNote* note)
{
    auto& notes = m_added.notes;
    const auto it = std::find(notes.begin(), notes.end(), note);
    if (it == notes.end()) return;
    notes.erase(it);
    m_added.busy = true;
    // The note goes with the pieces it was split into.
    std::vector<CMidiNote*> pieces;
    for (CMidiNote* piece = note; piece; piece = piece->GetContinuation()) pieces.push_back(piece);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        // A piece outside any measure belongs to whoever took it out: it only loses the link.
        if ((*piece)->GetMeasure()) (void)(*piece)->DetachFromMeasure();
        else (*piece)->SetNoteGroup(nullptr);
    }
    m_added.busy = false;
}
