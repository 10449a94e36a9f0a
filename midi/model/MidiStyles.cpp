/*
 * Manages shared playback styles and the continuation pieces they take over from notes. A group
 * holds one reference for each style it lists, and a style deletes itself when its count runs out.
 * During a regeneration ApplyStyles and FinishStyles run the list over one measure, while
 * RegenerateMeasure invalidates the other measures tied to it by split notes.
 */
#include "midi/model/MidiStyles.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>
#include <tuple>

namespace {

// A note without a measure or system gets index -1 and so sorts ahead of placed notes.
std::tuple<int, int> PlaceOf(const CMidiNote* note)
{
    const CMidiMeasure* measure = note->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    return {system ? system->GetIndex() : -1, note->GetPlayedPosition()};
}

void AddOnce(std::vector<CMidiMeasure*>& list, CMidiMeasure* measure)
{
    if (measure && std::find(list.begin(), list.end(), measure) == list.end()) list.push_back(measure);
}

}  // namespace

// CMidiStyle ---------------------------------------------------------------------------------------

CMidiStyle::~CMidiStyle() { DeleteAdopted(); }

void CMidiStyle::Release()
{
    if (--m_refCount <= 0) delete this;
}

void CMidiStyle::OnEventDeleted(CMidiTrackEvent* event)
{
    // DeleteAdopted has already moved the list out by the time it detaches pieces, so nothing is
    // left to erase here.
    if (m_busy) return;
    m_adopted.erase(std::remove(m_adopted.begin(), m_adopted.end(), event), m_adopted.end());
}

void CMidiStyle::AdoptPieces(CMidiNote* note)
{
    // The walk starts at the first continuation, so the note passed in is never adopted itself; a
    // null note adopts nothing.
    for (CMidiNote* piece = note ? note->GetContinuation() : nullptr; piece; piece = piece->GetContinuation()) {
        // Skipping pieces already linked to this style keeps a repeated call from listing them
        // twice.
        if (piece->GetNoteGroup() == this) continue;
        piece->SetNoteGroup(this);
        m_adopted.push_back(piece);
    }
}

void CMidiStyle::SortAdopted()
{
    std::stable_sort(m_adopted.begin(), m_adopted.end(), [](const CMidiNote* a, const CMidiNote* b) { return PlaceOf(a) < PlaceOf(b); });
}

void CMidiStyle::DeleteAdopted()
{
    m_busy = true;
    const std::vector<CMidiNote*> pieces = std::move(m_adopted);
    m_adopted.clear();
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        // A piece that has since gone to another group is left to that group. One without a
        // measure only loses its link.
        if ((*piece)->GetNoteGroup() != this) continue;
        if ((*piece)->GetMeasure()) (void)(*piece)->DetachFromMeasure();
        else (*piece)->SetNoteGroup(nullptr);
    }
    m_busy = false;
}

void CMidiStyle::CollectLinkedMeasures(const CMidiMeasure& measure, std::vector<CMidiMeasure*>& linked) const
{
    // The link works both ways: if a note starts in measure 3 and its adopted piece lies in
    // measure 4, asking for 3 adds 4 and asking for 4 adds 3.
    for (const CMidiNote* piece : m_adopted) {
        const CMidiNote* first = piece->GetFirstPiece();
        CMidiMeasure* pieceMeasure = piece->GetMeasure();
        CMidiMeasure* firstMeasure = first ? first->GetMeasure() : nullptr;
        if (pieceMeasure == &measure) AddOnce(linked, firstMeasure);
        if (firstMeasure == &measure) AddOnce(linked, pieceMeasure);
    }
}

// CMidiStylesGroup ---------------------------------------------------------------------------------

void CMidiStylesGroup::AddStyle(CMidiStyle* style)
{
    if (!style) return;
    style->AddRef();
    // Inserting at the front reverses the order of arrival: adding A, then B, then a randomizing R
    // gives B, A, R.
    if (style->GetKind() == KIND_RANDOM_STYLE) m_styles.push_back(style);
    else m_styles.insert(m_styles.begin(), style);
}

CMidiStyle* CMidiStylesGroup::AddStyle(std::unique_ptr<CMidiStyle> style)
{
    CMidiStyle* raw = style.release();
    AddStyle(raw);
    return raw;
}

void CMidiStylesGroup::RemoveStyle(int kind)
{
    const auto it = std::find_if(m_styles.begin(), m_styles.end(), [kind](const CMidiStyle* s) { return s->GetKind() == kind; });
    if (it == m_styles.end()) return;
    CMidiStyle* style = *it;
    // The entry goes before the release, since Release may delete the style.
    m_styles.erase(it);
    style->Release();
}

CMidiStyle* CMidiStylesGroup::FindStyle(int kind) const
{
    for (CMidiStyle* style : m_styles)
        if (style->GetKind() == kind) return style;
    return nullptr;
}

CMidiStyle* CMidiStylesGroup::GetStyle(int index) const
{
    return index >= 0 && index < GetStyleCount() ? m_styles[static_cast<size_t>(index)] : nullptr;
}

void CMidiStylesGroup::Clear()
{
    const std::vector<CMidiStyle*> styles = std::move(m_styles);
    m_styles.clear();
    for (CMidiStyle* style : styles) style->Release();
}

void CMidiStylesGroup::CopyFrom(const CMidiStylesGroup& other)
{
    if (&other == this) return;
    // A style listed in both groups survives this because the other group still holds its
    // reference.
    Clear();
    for (CMidiStyle* style : other.m_styles) {
        style->AddRef();
        // Appends directly, because AddStyle would turn the order round.
        m_styles.push_back(style);
    }
}

void CMidiStylesGroup::ApplyStyles(CMidiMeasure& measure)
{
    // Looping over a copy keeps the iteration valid if a style changes the list while it runs.
    const std::vector<CMidiStyle*> styles = m_styles;
    for (CMidiStyle* style : styles) style->ApplyStyle(measure);
}

void CMidiStylesGroup::ApplyToMeasure(CMidiMeasure& measure)
{
    const std::vector<CMidiStyle*> styles = m_styles;
    for (CMidiStyle* style : styles) style->ApplyToMeasure(measure);
}

void CMidiStylesGroup::FinishStyles(CMidiMeasure& measure)
{
    const std::vector<CMidiStyle*> styles = m_styles;
    for (CMidiStyle* style : styles) style->FinishStyle(measure);
}

void CMidiStylesGroup::RegenerateMeasure(CMidiMeasure& measure)
{
    CMidiNoteGroup::RegenerateMeasure(measure);
    if (m_styles.empty()) return;
    std::vector<CMidiMeasure*> linked;
    for (const CMidiStyle* style : m_styles) style->CollectLinkedMeasures(measure, linked);
    // A style moves a note's pieces with it: the measures of a note's other pieces go along.
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        // Only the directly neighbouring pieces are looked up, whether or not a style adopted
        // them.
        const auto* note = dynamic_cast<const CMidiNote*>(measure.GetEvent(i));
        if (!note) continue;
        if (const CMidiNote* prev = note->GetPreviousPiece()) AddOnce(linked, prev->GetMeasure());
        if (const CMidiNote* next = note->GetContinuation()) AddOnce(linked, next->GetMeasure());
    }
    // The measure itself can land in the list when a note's pieces share it, so it is skipped
    // here.
    for (CMidiMeasure* other : linked)
        if (other != &measure) other->Invalidate(false);
}
