#include "midi/model/MidiNoteGroup.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/events/EventOrdering.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>

CMidiNoteGroup::~CMidiNoteGroup()
{
    while (!m_notes.empty()) {
        CMidiNote* note = m_notes.back();
        m_notes.pop_back();
        note->RemoveGroup(this);
    }
    while (!m_measures.empty()) RemoveMeasure(m_measures.back());
}

bool CMidiNoteGroup::AddMeasure(CMidiMeasure* measure)
{
    if (!measure || std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end()) return false;
    const auto place = std::upper_bound(m_measures.begin(), m_measures.end(), measure,
                                        [](const CMidiMeasure* a, const CMidiMeasure* b) { return MeasurePrecedes(a, b); });
    m_measures.insert(place, measure);
    measure->AddNoteGroup(this);
    return true;
}

bool CMidiNoteGroup::RemoveMeasure(CMidiMeasure* measure)
{
    const auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    if (found == m_measures.end()) return false;
    m_measures.erase(found);
    measure->RemoveNoteGroup(this);
    return true;
}

void CMidiNoteGroup::AddNote(CMidiNote* note)
{
    if (!note || std::find(m_notes.begin(), m_notes.end(), note) != m_notes.end()) return;
    const auto place = std::upper_bound(m_notes.begin(), m_notes.end(), note, [](const CMidiNote* a, const CMidiNote* b) {
        return EventPrecedesBySystem(a, b);
    });
    m_notes.insert(place, note);
    note->AddGroup(this);
    if (CMidiMeasure* measure = note->GetMeasure()) AddMeasure(measure);
}

void CMidiNoteGroup::RemoveNote(CMidiNote* note)
{
    const auto found = std::find(m_notes.begin(), m_notes.end(), note);
    if (found == m_notes.end()) return;
    m_notes.erase(found);
    note->RemoveGroup(this);
    CMidiMeasure* measure = note->GetMeasure();
    if (measure && std::none_of(m_notes.begin(), m_notes.end(), [measure](const CMidiNote* n) { return n->GetMeasure() == measure; }))
        RemoveMeasure(measure);
}

void CMidiNoteGroup::Register()
{
    for (CMidiNote* note : m_notes)
        if (CMidiMeasure* measure = note->GetMeasure()) AddMeasure(measure);
}

LONGLONG CMidiNoteGroup::GetFirstNoteTime() const { return m_notes.empty() ? 0 : m_notes.front()->GetAbsoluteTime(); }

void CMidiNoteGroup::RegenerateMeasure(CMidiMeasure& measure) { measure.Invalidate(false); }

bool NoteGroupPrecedes(const CMidiNoteGroup* a, const CMidiNoteGroup* b)
{
    if (a->GetKind() != b->GetKind()) return a->GetKind() < b->GetKind();
    return a->GetFirstNoteTime() < b->GetFirstNoteTime();
}
