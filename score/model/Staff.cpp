/*
 * Holds one staff of a part: its measure slots by bar, its key signatures and spanning elements,
 * the instruments of its voices and its display settings. Measures are plain pointers to what the
 * bars own, while key signatures and spanning elements belong to the staff and go with it. Setting
 * changes made with a history become operations; without one they are written directly. Loading
 * runs through Read, which keeps ids, then ResolveLink, which turns them into pointers, then
 * AfterLoad or AfterLoadWithoutLinks. Spanning elements are found by id through an index that one
 * shared epoch counter can outdate.
 */
#include "score/model/Staff.h"

#include "library/data/InstrumentNames.h"
#include "library/data/InstrumentTemplates.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/BarTimesDeferral.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/MeasureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/MidiElementService.h"
#include "score/model/MidiUpdateQueue.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "score/spanning/BeamChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/StaffOperations.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace {

// Tags of the spanning elements' data objects that a staff holds.
const DWORD kSpanningTags[] = {
    MakeTag("acc-"), MakeTag("al8-"), MakeTag("bea-"), MakeTag("cre-"), MakeTag("dyn-"), MakeTag("gli-"), MakeTag("oss-"),
    MakeTag("ped-"), MakeTag("slu-"), MakeTag("tie-"), MakeTag("tre-"), MakeTag("tri-"), MakeTag("tup-"),
};

// ResolveLink uses the answer to tell elements the staff takes over from measures, which it merely
// points to.
bool IsSpanningTag(DWORD tag) { return std::find(std::begin(kSpanningTags), std::end(kSpanningTags), tag) != std::end(kSpanningTags); }

bool IsVoice(int voice) { return voice >= 0 && voice < CStaff::kVoices; }

// Moves whenever a spanning element's id changes; a staff's id index built at another epoch is
// rebuilt before use. Starts at 1, as 0 marks an index never built.
std::atomic<unsigned long long> g_spanningIdEpoch{1};

// A null document gives no list, and NewVoiceInstrument then falls back on an instrument the staff
// owns itself.
IVoiceInstrumentList* ListOf(IScoreModelDocument* document) { return document ? document->GetVoiceInstrumentList() : nullptr; }

} // namespace

// The link table gets its size at once, so that Save can read the part id slot even in a staff
// that was not loaded.
CStaff::CStaff(DWORD id) : CScoreObject(TAG_STAF, id) { PrepareLinkTable(); }

CStaff::~CStaff()
{
    // The measures belong to the bars and are not touched here; signatures and spanning elements
    // are the staff's own.
    ClearSpanning();
    m_keys.clear();
    // Listed instruments stay with their list, unbound; the free-standing ones go with the staff.
    for (IVoiceInstrument*& instrument : m_voices) {
        // An instrument that has since been bound to another staff keeps that binding; without the
        // test this staff would cut it.
        if (instrument && instrument->GetBoundStaff() == this) instrument->BindToStaff(nullptr, -1);
        instrument = nullptr;
    }
    m_ownVoices.clear();
}

// The grid is stored before the instruments are made, because NewVoiceInstrument reaches the
// document through it. The slots start out null, and a negative bar count gives a staff without
// slots.
void CStaff::Init(CSystemManager* grid, int index, int barCount)
{
    m_grid = grid;
    m_index = index;
    m_measures.assign(static_cast<size_t>(std::max(barCount, 0)), nullptr);
    for (int voice = 0; voice < kVoices; ++voice) LinkVoiceInstrument(NewVoiceInstrument(), voice);
}

CPart* CStaff::GetPart() const { return m_grid ? m_grid->GetPart() : nullptr; }

// Bars outside the range answer null just as empty slots do, so callers can step past either end
// without a range test of their own.
CMeasure* CStaff::GetMeasure(int bar) const
{
    return bar >= 0 && bar < GetMeasureCount() ? m_measures[static_cast<size_t>(bar)] : nullptr;
}

// A bar past the end grows the list: with 2 slots, bar 4 makes 5, and slots 2 and 3 stay empty. A
// pointer already in the slot is replaced, not destroyed, since the bars own the measures.
// Negative bars are ignored.
void CStaff::SetMeasure(int bar, CMeasure* measure)
{
    if (bar < 0) return;
    if (static_cast<size_t>(bar) >= m_measures.size()) m_measures.resize(static_cast<size_t>(bar) + 1, nullptr);
    m_measures[static_cast<size_t>(bar)] = measure;
    if (measure) measure->SetStaff(this);
}

// Later measures move up by one slot. The position is clamped: in a staff of 4 measures, 9 appends
// and -1 puts the measure in front. A null measure makes an empty slot.
void CStaff::InsertMeasure(int position, CMeasure* measure)
{
    if (measure) measure->SetStaff(this);
    const size_t at = static_cast<size_t>(std::clamp(position, 0, GetMeasureCount()));
    m_measures.insert(m_measures.begin() + static_cast<std::ptrdiff_t>(at), measure);
}

// Hands back the measure, which its bar still owns. With keepSlot the bar numbering stays as it
// is. Without it the list is compacted, which drops every null slot and not just this one, so
// later measures move down.
CMeasure* CStaff::TakeMeasure(int bar, bool keepSlot)
{
    CMeasure* taken = GetMeasure(bar);
    if (bar >= 0 && bar < GetMeasureCount()) m_measures[static_cast<size_t>(bar)] = nullptr;
    if (!keepSlot) std::erase(m_measures, nullptr);
    return taken;
}

// The slot at the measure's own bar index is tried first, which saves the search. The linear
// search serves a measure whose slot and bar index disagree. Null or unlisted measures give -1.
int CStaff::IndexOfMeasure(const CMeasure* measure) const
{
    if (!measure) return -1;
    if (const CSystem* bar = measure->GetSystem()) {
        if (GetMeasure(bar->GetIndex()) == measure) return bar->GetIndex();
    }
    const auto it = std::find(m_measures.begin(), m_measures.end(), measure);
    return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CStaff::FindMeasureById(DWORD id) const
{
    for (CMeasure* m : m_measures)
        if (m && m->GetId() == id) return m;
    return nullptr;
}

CMeasure* CStaff::GetFirstVisibleMeasure() const
{
    for (CMeasure* m : m_measures)
        if (m && m->IsVisible()) return m;
    return nullptr;
}

CStaff* CStaff::GetNextStaff() const { return m_grid ? m_grid->GetStaff(m_index + 1) : nullptr; }

CStaff* CStaff::GetPrevStaff() const { return m_grid && m_index > 0 ? m_grid->GetStaff(m_index - 1) : nullptr; }

// Ossia staves take no number: with a main staff, an ossia and a main staff, the one at index 2
// answers 1. A staff that is not a main staff answers -1, and a main staff outside a grid answers
// 0.
int CStaff::GetMainIndex() const
{
    if (m_kind != KIND_MAIN) return -1;
    if (!m_grid) return 0;
    int n = 0;
    for (int i = 0; i < m_index; ++i)
        if (const CStaff* s = m_grid->GetStaff(i); s && s->GetKind() == KIND_MAIN) ++n;
    return n;
}

namespace {
// The clef at the start of the first bar decides the staff's type, so clef changes further on do
// not count. A missing measure or clef gives 0.
int FirstClefKind(const CStaff& staff)
{
    const CMeasure* first = staff.GetMeasure(0);
    const CClefChunk* clef = first ? first->GetStartClef() : nullptr;
    return clef ? clef->GetKind() : 0;
}
} // namespace

bool CStaff::IsPercussion() const { return FirstClefKind(*this) == CLEF_PERCUSSION; }

bool CStaff::IsTablature() const { return FirstClefKind(*this) == CLEF_TABLATURE; }

// The kind is held within one byte because Save writes it as a single byte and Read takes it back
// as one.
void CStaff::SetKind(int kind) { m_kind = std::clamp(kind, 0, 255); }

// The walk stops at the first neighbour of another kind, so a main staff's ossias must stand
// directly next to it. The -1 for other kinds makes GetOssiaAbove refuse every index.
int CStaff::CountOssiaAbove() const
{
    if (m_kind != KIND_MAIN) return -1;
    int n = 0;
    for (const CStaff* s = GetPrevStaff(); s && s->GetKind() == KIND_OSSIA_ABOVE; s = s->GetPrevStaff()) ++n;
    return n;
}

int CStaff::CountOssiaBelow() const
{
    if (m_kind != KIND_MAIN) return -1;
    int n = 0;
    for (const CStaff* s = GetNextStaff(); s && s->GetKind() == KIND_OSSIA_BELOW; s = s->GetNextStaff()) ++n;
    return n;
}

// Ossia 0 is the topmost one: for a main staff at index 5 with two ossias above, 0 gives staff 3
// and 1 gives staff 4.
CStaff* CStaff::GetOssiaAbove(int i) const
{
    const int count = CountOssiaAbove();
    if (!m_grid || i < 0 || i >= count) return nullptr;
    return m_grid->GetStaff(m_index - count + i);
}

// Numbering goes downward from the main staff: for a main staff at index 5, ossia 0 is staff 6 and
// ossia 1 is staff 7.
CStaff* CStaff::GetOssiaBelow(int i) const
{
    const int count = CountOssiaBelow();
    if (!m_grid || i < 0 || i >= count) return nullptr;
    return m_grid->GetStaff(m_index + 1 + i);
}

// The table belongs to the score, so a staff outside a part or score has none. Callers then answer
// an empty text or program 0.
const CInstrumentTemplateList* CStaff::GetInstrumentTemplates() const
{
    const CPart* part = GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    return score ? &score->GetInstrumentTemplates() : nullptr;
}

// An empty m_name means that the name follows the template, so the answer can change when the
// template does. Ossia staves show a fixed text whatever is stored in m_name.
CString CStaff::GetName() const
{
    if (m_kind == KIND_OSSIA_ABOVE) return LoadStringText(IDS_OSSIA_TOP);
    if (m_kind == KIND_OSSIA_BELOW) return LoadStringText(IDS_OSSIA_BOTTOM);
    if (!m_name.IsEmpty()) return m_name;
    const CInstrumentTemplateList* templates = GetInstrumentTemplates();
    return templates ? templates->GetName(m_template) : CString();
}

CString CStaff::GetAbbreviation() const
{
    if (m_kind != KIND_MAIN) return CString();
    if (!m_abbreviation.IsEmpty()) return m_abbreviation;
    const CInstrumentTemplateList* templates = GetInstrumentTemplates();
    return templates ? templates->GetAbbreviation(m_template) : CString();
}

// A text equal to the template's is stored as empty, so that the staff goes on following its
// template: with a template named Flute, entering Flute leaves m_name empty. The track name
// element is brought up to date last, because it takes its text from GetName.
void CStaff::ChangeNameAndAbbreviation(COperationTransaction* transaction, const CString& name, const CString& abbreviation)
{
    const CInstrumentTemplateList* templates = GetInstrumentTemplates();
    CString ownName = name;
    CString ownAbbreviation = abbreviation;
    if (templates && ownName == templates->GetName(m_template)) ownName.Empty();
    if (templates && ownAbbreviation == templates->GetAbbreviation(m_template)) ownAbbreviation.Empty();
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpStaffNameAbbr>(this, ownName, ownAbbreviation));
        UpdateTrackNameElement(transaction);
        return;
    }
    m_name = ownName;
    m_abbreviation = ownAbbreviation;
    UpdateTrackNameElement(transaction);
}

// Makes the track name meta element match GetName. The first such element in bar order is the one
// kept in step; a main staff without one gets it in its first measure, and a staff of another kind
// loses it. Without the MIDI element service nothing happens.
void CStaff::UpdateTrackNameElement(COperationTransaction* transaction)
{
    IMidiElementService* service = GetMidiElementService();
    if (!service) return;
    constexpr int kTrackName = 3;
    CMeasureChunk* found = nullptr;
    for (CMeasure* m : m_measures) {
        for (int i = 0; m && !found && i < m->GetChunkCount(); ++i) {
            CMeasureChunk* c = m->GetChunk(i);
            if (c->GetTag() == TAG_META && c->GetKindValue() == kTrackName) found = c;
        }
        if (found) break;
    }
    const bool history = transaction && transaction->HasHistory();
    if (m_kind != KIND_MAIN) {
        if (!found) return;
        if (history) {
            found->Delete(transaction);
        } else if (CMeasure* m = found->GetMeasure()) {
            std::unique_ptr<CMeasureChunk> removed = m->RemoveChunk(found);   // destroyed here
        }
        return;
    }
    const CString name = GetName();
    if (found) {
        // The text is compared first, so that an unchanged name puts nothing into the history.
        if (service->GetElementText(*found) != name) service->ChangeElementText(*found, history ? transaction : nullptr, name);
        return;
    }
    CMeasure* first = GetMeasure(0);
    if (!first) return;
    if (history) {
        service->InsertTextElement(transaction, first, transaction->NewObjectId(), kTrackName, 0, name);
        return;
    }
    // Without a history the new id comes from the grid's counter, which is stepped before use. A
    // staff outside a grid has no counter and gets no element.
    DWORD* counter = GetIdCounter();
    if (counter) service->InsertTextElement(nullptr, first, ++*counter, kTrackName, 0, name);
}

// Puts one pan element per voice into the first measure, all in one undo step. A transaction is
// required here, since the new ids come from it. The low seven bits are scaled to 14: pan 64 gives
// 64 * 128 = 8192, and 127 gives 16256.
void CStaff::SetPan(COperationTransaction* transaction, int pan)
{
    IMidiElementService* service = GetMidiElementService();
    CMeasure* first = GetMeasure(0);
    if (!service || !first || !transaction) return;
    constexpr int kPanController = 10;
    transaction->Begin(IDS_UNDO_CHANGE_CONTROLLER_VALUE);
    for (int voice = 0; voice < kVoices; ++voice)
        service->InsertControlElement(transaction, first, transaction->NewObjectId(), 0, voice, kPanController, (pan & 127) * 128);
    transaction->End();
}

void CStaff::ChangeBracketing(COperationTransaction* transaction, DWORD flags)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpStaffBracketing>(this, flags));
        return;
    }
    m_grouping = flags;
}

// Tells whether both staves lie in one grand-staff group by looking for a border between them. Say
// staves 2 to 4 carry GROUP_GRAND, 2 also the start flag and 4 the end flag. Asked from 2 about 4,
// staff 3 is examined, has no end flag, and the answer is true. Asked from 4 about 5, the end flag
// on 4 gives false at once.
bool CStaff::IsGroupedWith(const CStaff* other) const
{
    const DWORD f = m_grouping;
    if (!other || !(f & (GROUP_GRAND | GROUP_GRAND_START | GROUP_GRAND_END))) return false;
    const int a = m_index;
    const int b = other->GetIndex();
    // Going up, a start flag closes the group, on this staff or on one between; going down, an end
    // flag does. A staff between that lacks GROUP_GRAND breaks the group either way.
    if (b < a) {
        if (f & GROUP_GRAND_START) return false;
        for (int i = a - 1; i > b; --i) {
            const CStaff* s = m_grid ? m_grid->GetStaff(i) : nullptr;
            if (!s || !(s->m_grouping & GROUP_GRAND) || (s->m_grouping & GROUP_GRAND_START)) return false;
        }
        return true;
    }
    if (b > a) {
        if (f & GROUP_GRAND_END) return false;
        for (int i = a + 1; i < b; ++i) {
            const CStaff* s = m_grid ? m_grid->GetStaff(i) : nullptr;
            if (!s || !(s->m_grouping & GROUP_GRAND) || (s->m_grouping & GROUP_GRAND_END)) return false;
        }
        return true;
    }
    // With equal indexes a staff is grouped with itself only if it carries GROUP_GRAND; the start
    // or end flag alone is not enough.
    return other == this && (f & GROUP_GRAND);
}

void CStaff::RelinkPedals()
{
    for (CMeasure* m : m_measures)
        if (m) m->UpdatePedals();
}

// The way leads over grid, part and score, and a gap at any of them gives null. Callers must
// therefore expect no document while the staff is not yet in place.
IScoreModelDocument* CStaff::GetModelDocument() const
{
    const CPart* part = GetPart();
    const CScore* score = part ? part->GetScore() : nullptr;
    return score ? score->GetDocument() : nullptr;
}

// A percussion staff answers the document's percussion instrument for each valid voice and leaves
// its own slots alone. Otherwise an empty slot is filled on first use, so this getter can change
// the staff. Read passes the document in, as the staff may not reach it through its grid at that
// point.
IVoiceInstrument* CStaff::GetVoiceInstrument(int voice, IScoreModelDocument* document)
{
    if (!IsVoice(voice)) return nullptr;
    if (!document) document = GetModelDocument();
    if (IsPercussion()) {
        IVoiceInstrumentList* list = ListOf(document);
        return list ? list->GetPercussionInstrument() : nullptr;
    }
    IVoiceInstrument*& slot = m_voices[static_cast<size_t>(voice)];
    // LinkVoiceInstrument writes to the very slot that the reference names, so the return below
    // sees the new pointer.
    if (!slot) LinkVoiceInstrument(NewVoiceInstrument(document), voice);
    return slot;
}

// An instrument made by the document's list stays with that list. Without a list the staff keeps a
// free-standing one in m_ownVoices, until RegisterVoiceInstruments hands it over.
IVoiceInstrument* CStaff::NewVoiceInstrument(IScoreModelDocument* document)
{
    if (!document) document = GetModelDocument();
    if (IVoiceInstrumentList* list = ListOf(document)) return list->CreateInstrument();
    m_ownVoices.push_back(std::make_unique<CStaffVoiceInstrument>());
    return m_ownVoices.back().get();
}

// Keeps a voice's slot and the instrument's binding in step. A null instrument empties the voice,
// and linking the same instrument again leaves a correct binding untouched.
void CStaff::LinkVoiceInstrument(IVoiceInstrument* instrument, int voice)
{
    if (!IsVoice(voice)) return;
    IVoiceInstrument*& slot = m_voices[static_cast<size_t>(voice)];
    IVoiceInstrument* old = slot;
    // The slot changes before the old instrument is judged, so that the search below finds only
    // the voices that still play it.
    slot = instrument;
    if (old && old != instrument) {
        // An instrument can sit in several voices but is bound to one. Leaving one of the other
        // voices must not cut that binding.
        if (old->GetBoundStaff() == this && old->GetBoundVoice() == voice) old->BindToStaff(nullptr, -1);
        // A free-standing instrument that no voice plays any more goes at once.
        if (std::find(m_voices.begin(), m_voices.end(), old) == m_voices.end())
            std::erase_if(m_ownVoices, [old](const auto& own) { return own.get() == old; });
    }
    if (instrument && (instrument->GetBoundStaff() != this || instrument->GetBoundVoice() != voice))
        instrument->BindToStaff(this, voice);
}

// Gives the staff's free-standing instruments to the document's list once a document can be
// reached. Without one they stay where they are, and a later call can still move them.
void CStaff::RegisterVoiceInstruments()
{
    IVoiceInstrumentList* list = ListOf(GetModelDocument());
    if (!list) return;
    for (int voice = 0; voice < kVoices; ++voice) {
        IVoiceInstrument* instrument = m_voices[static_cast<size_t>(voice)];
        if (!instrument || list->Contains(instrument)) continue;
        const auto it = std::find_if(m_ownVoices.begin(), m_ownVoices.end(), [instrument](const auto& own) { return own.get() == instrument; });
        if (it == m_ownVoices.end()) continue;   // held elsewhere: not the staff's to give
        std::unique_ptr<IVoiceInstrument> given = std::move(*it);
        m_ownVoices.erase(it);
        // The list may answer another instrument in place of the one it took (and freed).
        m_voices[static_cast<size_t>(voice)] = nullptr;
        LinkVoiceInstrument(list->Add(std::move(given)), voice);
    }
}

int CStaff::TemplateProgram() const
{
    const CInstrumentTemplateList* templates = GetInstrumentTemplates();
    const tagInstrumentTemplate* t = templates ? templates->GetAt(m_template) : nullptr;
    return t ? t->program : 0;
}

// A voice without a program of its own plays the template's, so a new template changes it too. A
// voice with its own program is not affected by the template.
int CStaff::GetVoiceProgram(int voice)
{
    const IVoiceInstrument* instrument = GetVoiceInstrument(voice);
    if (instrument && instrument->HasProgram()) return instrument->GetOwnProgram();
    return TemplateProgram();
}

// A missing instrument counts as following the template, in line with what GetVoiceProgram answers
// for it.
bool CStaff::UsesTemplateProgram(int voice)
{
    const IVoiceInstrument* instrument = GetVoiceInstrument(voice);
    return !instrument || !instrument->HasProgram();
}

void CStaff::SetVoiceProgram(int voice, int program)
{
    if (IVoiceInstrument* instrument = GetVoiceInstrument(voice)) instrument->SetProgram(static_cast<BYTE>(program));
}

// A program of the voice's own is named from the instrument set of the score's templates, or from
// set 0 when there are none. Otherwise the template supplies the name.
CString CStaff::GetVoiceInstrumentName(int voice)
{
    const CInstrumentTemplateList* templates = GetInstrumentTemplates();
    const IVoiceInstrument* instrument = GetVoiceInstrument(voice);
    if (instrument && instrument->HasProgram())
        return GetInstrumentName(instrument->GetOwnProgram(), templates ? templates->GetInstrumentSet() : 0);
    return templates ? templates->GetProgramName(m_template) : CString();
}

// Choosing the program the template already has is stored as VOICE_TEMPLATE_PROGRAM. With a
// template on program 40, asking for 40 lets the voice follow a later template change, while
// asking for 41 fixes it at 41.
void CStaff::ChangeVoiceInstrument(COperationTransaction* transaction, int voice, int program)
{
    const int value = program == TemplateProgram() ? VOICE_TEMPLATE_PROGRAM : program;
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpStaffVoiceInstr>(this, voice, value));
        return;
    }
    SetVoiceProgram(voice, value);
}

// Null asks for the first measure, so a loop can start from null and end when null comes back. An
// empty slot also answers null and ends such a loop early. An unlisted measure is caught apart,
// because -1 + 1 would lead to bar 0.
CMeasure* CStaff::NextMeasure(const CMeasure* measure) const
{
    if (!measure) return GetMeasure(0);
    const int i = IndexOfMeasure(measure);
    return i < 0 ? nullptr : GetMeasure(i + 1);
}

// Null asks for the last measure. The one test on i covers both the first measure, which has
// nothing before it, and an unlisted one at -1.
CMeasure* CStaff::PrevMeasure(const CMeasure* measure) const
{
    if (!measure) return GetMeasure(GetMeasureCount() - 1);
    const int i = IndexOfMeasure(measure);
    return i <= 0 ? nullptr : GetMeasure(i - 1);
}

// Searches the rest of the chunk's own measure and then the measures after it, passing over empty
// slots. A null chunk makes the search cover the staff from bar 0.
CMeasureChunk* CStaff::FindNextChunk(const CMeasureChunk* chunk, DWORD tag) const
{
    int i = 0;
    if (chunk) {
        i = IndexOfMeasure(chunk->GetMeasure());
        // This also stops a chunk that is in no measure, whose null measure would be dereferenced
        // on the next line.
        if (i < 0) return nullptr;
        if (CMeasureChunk* found = chunk->GetMeasure()->FindNextChunk(chunk, tag)) return found;
        ++i;
    }
    for (; i < GetMeasureCount(); ++i)
        if (const CMeasure* m = GetMeasure(i))
            if (CMeasureChunk* found = m->FindFirstChunk(tag)) return found;
    return nullptr;
}

// The mirror of FindNextChunk: first what precedes the chunk in its own measure, then the earlier
// measures down to bar 0. A null chunk starts the search at the last measure.
CMeasureChunk* CStaff::FindPrevChunk(const CMeasureChunk* chunk, DWORD tag) const
{
    int i = GetMeasureCount() - 1;
    if (chunk) {
        i = IndexOfMeasure(chunk->GetMeasure());
        if (i < 0) return nullptr;
        if (CMeasureChunk* found = chunk->GetMeasure()->FindPrevChunk(chunk, tag)) return found;
        --i;
    }
    for (; i >= 0; --i)
        if (const CMeasure* m = GetMeasure(i))
            if (CMeasureChunk* found = m->FindPrevChunk(nullptr, tag)) return found;
    return nullptr;
}

CLongChunkData* CStaff::GetLongChunkData(int i) const
{
    return i >= 0 && i < GetSpanningCount() ? m_spanning[static_cast<size_t>(i)].get() : nullptr;
}

// The index is rebuilt when its epoch is not the current one, so even this const lookup can change
// the cache. Of records with the same id the first in the list is kept: ids 5, 7, 5 index the
// first 5 and set m_spanningRepeats.
CLongChunkData* CStaff::FindLongChunkData(DWORD id) const
{
    const unsigned long long epoch = g_spanningIdEpoch.load(std::memory_order_relaxed);
    if (m_spanningByIdEpoch != epoch) {
        m_spanningById.clear();
        m_spanningById.reserve(m_spanning.size());
        m_spanningRepeats = false;
        for (const auto& e : m_spanning)
            if (!m_spanningById.emplace(e->GetId(), e.get()).second) m_spanningRepeats = true;
        m_spanningByIdEpoch = epoch;
    }
    const auto it = m_spanningById.find(id);
    return it == m_spanningById.end() ? nullptr : it->second;
}

// The index answers first, and the linear search runs only when ids repeat. The element is asked
// for its id, so it must still exist; IndexOfLongChunkData has no such need.
bool CStaff::ListsLongChunkData(const CLongChunkData* element) const
{
    if (!element) return false;
    if (FindLongChunkData(element->GetId()) == element) return true;
    // A later record of a repeated id is not the one the index keeps.
    return m_spanningRepeats && IndexOfLongChunkData(element) >= 0;
}

// Has to run whenever an element's id changes. One counter serves all staves, so the next lookup
// in each of them rebuilds its index.
void CStaff::SpanningIdChanged()
{
    g_spanningIdEpoch.fetch_add(1, std::memory_order_relaxed);
}

// Adds one record to an index already built, which saves a rebuild at each insertion. An index of
// -1 means appended: a repeated id then stands behind the record already indexed, which stays the
// right answer. An epoch of 0 needs no work, as the next lookup rebuilds anyway.
void CStaff::IndexAdopted(CLongChunkData* element, int index)
{
    if (m_spanningByIdEpoch == 0) return;
    const auto [it, added] = m_spanningById.emplace(element->GetId(), element);
    if (added) return;
    m_spanningRepeats = true;
    // Inserted before the one indexed: which of the two comes first is found by a rebuild.
    if (index >= 0) m_spanningByIdEpoch = 0;
}

// Runs while the element still exists, since its id is read. A record with an id of its own is
// simply erased from the index, which keeps the rest usable.
void CStaff::IndexRemoved(const CLongChunkData* element)
{
    if (m_spanningByIdEpoch == 0) return;
    const auto it = m_spanningById.find(element->GetId());
    // With a repeated id another record may take the place: the index is rebuilt.
    if (m_spanningRepeats || it == m_spanningById.end() || it->second != element) m_spanningByIdEpoch = 0;
    else m_spanningById.erase(it);
}

void CStaff::ClearSpanning()
{
    // The index forgets the records before they go, and again whatever a lookup built meanwhile.
    m_spanningByIdEpoch = 0;
    m_spanning.clear();
    m_spanningById.clear();
    m_spanningByIdEpoch = 0;
    m_spanningRepeats = false;
}

// Passes ownership to the caller, or answers null and changes nothing when the element is not
// listed. The index lets go of the record before the list does.
std::unique_ptr<CLongChunkData> CStaff::RemoveLongChunkData(const CLongChunkData* element)
{
    const auto it = std::find_if(m_spanning.begin(), m_spanning.end(), [element](const auto& e) { return e.get() == element; });
    if (it == m_spanning.end()) return nullptr;
    IndexRemoved(element);
    std::unique_ptr<CLongChunkData> taken = std::move(*it);
    m_spanning.erase(it);
    // Out of the staff the element plays nothing.
    taken->RebuildMidiPartner();
    return taken;
}

// Takes ownership and answers the plain pointer. An index inside the list inserts before that
// record; a negative one, or one at or past the count, appends. The MIDI partner is rebuilt last,
// when the staff link is set and the staff lists the element.
CLongChunkData* CStaff::AdoptLongChunkData(std::unique_ptr<CLongChunkData> element, int index)
{
    if (!element) return nullptr;
    element->SetStaffLink(this);
    CLongChunkData* adopted = element.get();
    if (index >= 0 && index < GetSpanningCount()) {
        m_spanning.insert(m_spanning.begin() + index, std::move(element));
        IndexAdopted(adopted, index);
    } else {
        m_spanning.push_back(std::move(element));
        IndexAdopted(adopted, -1);
    }
    adopted->RebuildMidiPartner();
    return adopted;
}

// Compares addresses and does not dereference the element. ValidateSpanningElements and
// DeleteSpanningElements rely on this when they ask about a record that an earlier deletion may
// have destroyed.
int CStaff::IndexOfLongChunkData(const CLongChunkData* element) const
{
    for (int i = 0; i < GetSpanningCount(); ++i)
        if (m_spanning[static_cast<size_t>(i)].get() == element) return i;
    return -1;
}

// The flush comes after the loop, so that it covers what all the records have queued.
void CStaff::RebuildSpanningSegments()
{
    // A record's rebuild touches only its own segments: the list stays as it is.
    for (const auto& e : m_spanning) e->BuildSegments();
    FlushMidiUpdates();
}

void CStaff::FlushMidiUpdates()
{
    if (IMidiUpdateQueue* track = IMidiUpdateQueue::Of(this)) track->FlushUpdates(true);
}

// Walks a copy of the pointers, because Delete can change m_spanning and upset a loop over it. A
// record's segments are rebuilt before it is tested, so that IsValid sees the new ones.
void CStaff::ValidateSpanningElements(COperationTransaction* transaction)
{
    std::vector<CLongChunkData*> records;
    for (const auto& e : m_spanning) records.push_back(e.get());
    for (CLongChunkData* record : records) {
        // A deletion may take other records with it: only those still listed are visited.
        if (IndexOfLongChunkData(record) < 0) continue;
        record->BuildSegments();
        if (!record->IsValid()) record->Delete(transaction, 0);
    }
    if (IMidiUpdateQueue* track = IMidiUpdateQueue::Of(this)) track->FlushUpdates(true);
}

// Covers the staff's own records and those anchored in its measures, each taken once even if it
// appears in both. A record that refuses makes the answer false, but the rest are still deleted.
bool CStaff::DeleteSpanningElements(COperationTransaction* transaction)
{
    bool all = true;
    std::vector<CLongChunkData*> records;
    for (const auto& e : m_spanning) records.push_back(e.get());
    for (const CMeasure* m : m_measures)
        if (m)
            for (CLongChunkData* record : m->GetAnchoredElements())
                if (std::find(records.begin(), records.end(), record) == records.end()) records.push_back(record);
    // Over the pointers taken before any deletion: one that went with an earlier one is skipped.
    const auto listed = [this](const CLongChunkData* record) {
        if (IndexOfLongChunkData(record) >= 0) return true;
        for (const CMeasure* m : m_measures)
            if (m) {
                const std::vector<CLongChunkData*> anchored = m->GetAnchoredElements();
                if (std::find(anchored.begin(), anchored.end(), record) != anchored.end()) return true;
            }
        return false;
    };
    for (CLongChunkData* record : records)
        if (listed(record) && !record->Delete(transaction, 0)) all = false;
    return all;
}

DWORD* CStaff::GetIdCounter() const { return m_grid ? m_grid->GetIdCounter() : nullptr; }

CKeySignatureChunk* CStaff::GetKeySignatureAt(int i) const
{
    return i >= 0 && i < GetKeySignatureCount() ? m_keys[static_cast<size_t>(i)].get() : nullptr;
}

// Takes ownership; null gives null. The list is in order of adoption, not of bars. The order in
// time is the chain that LinkKeySignatures builds.
CKeySignatureChunk* CStaff::AdoptKeySignature(std::unique_ptr<CKeySignatureChunk> key)
{
    if (!key) return nullptr;
    m_keys.push_back(std::move(key));
    return m_keys.back().get();
}

// The signature leaves the list before it is destroyed, so the list does not hold it while its
// destructor runs. A signature that is not listed is left alone.
void CStaff::DestroyKeySignature(CKeySignatureChunk* key)
{
    const auto it = std::find_if(m_keys.begin(), m_keys.end(), [key](const auto& k) { return k.get() == key; });
    if (it == m_keys.end()) return;
    std::unique_ptr<CKeySignatureChunk> doomed = std::move(*it);
    m_keys.erase(it);
}

// Unlike DestroyKeySignature, this passes ownership to the caller, or null when the signature is
// not listed.
std::unique_ptr<CKeySignatureChunk> CStaff::ReleaseKeySignature(const CKeySignatureChunk* key)
{
    const auto it = std::find_if(m_keys.begin(), m_keys.end(), [key](const auto& k) { return k.get() == key; });
    if (it == m_keys.end()) return nullptr;
    std::unique_ptr<CKeySignatureChunk> released = std::move(*it);
    m_keys.erase(it);
    return released;
}

// Starts a new signature at the measure with the values in force there, for the caller to change.
// If one signature covers bars 0 to 7 and another begins at 8, an insertion at bar 3 takes over
// bars 3 to 7 and leaves 0 to 2 as they were. A measure of another staff gives null.
CKeySignatureChunk* CStaff::InsertKeySignature(CMeasure* measure, DWORD id)
{
    const int start = IndexOfMeasure(measure);
    if (start < 0) return nullptr;
    CKeySignatureChunk* before = measure->GetKeySignature();
    CKeySignatureChunk* key = AdoptKeySignature(std::make_unique<CKeySignatureChunk>(id));
    // The values are copied before the loop, because the loop can destroy the old signature. After
    // that its address is still compared, but it is not read.
    if (before) key->SetKey(before->GetCount(), before->GetKind(), before->IsCourtesy());
    // This measure and the ones after it that carried what was in force here.
    for (int i = start; i < GetMeasureCount(); ++i) {
        CMeasure* m = GetMeasure(i);
        if (!m) continue;
        if (i > start && (m->GetKeySignature() != before || m->OwnsKeySignature())) break;
        CKeySignatureChunk* old = m->GetKeySignature();
        key->AddMeasure(m);
        // A signature whose last measure has moved to the new one is destroyed here, as when the
        // insertion is at its first measure.
        if (old && old->GetMeasureCount() == 0) DestroyKeySignature(old);
    }
    RelinkKeySignatures();
    return key;
}

// The links come first, so that the pitches are worked out from the signatures now in force.
void CStaff::RelinkKeySignatures()
{
    LinkKeySignatures();
    RecalcPitches();
}

// Rebuilds the chain of signatures in bar order. A measure that is the first of its signature adds
// a link, and other measures are given to the signature in force. With A starting at bar 0 and B
// at bar 4, A is followed by B, and a bar 5 without a signature goes to B.
void CStaff::LinkKeySignatures()
{
    // Each signature counts once, so a damaged order cannot make the chain loop.
    std::unordered_set<const CKeySignatureChunk*> chained;
    CKeySignatureChunk* current = nullptr;
    for (CMeasure* m : m_measures) {
        if (!m) continue;
        CKeySignatureChunk* key = m->GetKeySignature();
        if (key && key->IsFirstMeasure(m) && !chained.count(key)) {
            chained.insert(key);
            if (current) current->SetNextKey(key);
            else if (key->GetPrevKey()) key->GetPrevKey()->SetNextKey(nullptr);
            current = key;
            continue;
        }
        if (current && key != current) current->AddMeasure(m);
    }
    if (current) current->SetNextKey(nullptr);
    // Signatures left without measures go.
    std::vector<CKeySignatureChunk*> empty;
    // Empty signatures are gathered first and destroyed afterwards, because DestroyKeySignature
    // erases from m_keys, over which this loop runs.
    for (const auto& k : m_keys)
        if (k->GetMeasureCount() == 0) empty.push_back(k.get());
    for (CKeySignatureChunk* k : empty) DestroyKeySignature(k);
}

void CStaff::ClearClefLinks()
{
    // From the last measure back: each is then the last its clef lists, which lets it go at once.
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        CMeasure* m = *it;
        if (!m) continue;
        m->SetStartClef(nullptr);
        m->SetEndClef(nullptr);
    }
}

// What one measure answers is passed to the next, so a clef carries on across the bars. Nothing
// happens while m_relinkClefs is off.
void CStaff::PropagateClefs()
{
    if (!m_relinkClefs) return;
    CClefChunk* clef = nullptr;
    for (CMeasure* m : m_measures)
        if (m) clef = m->PropagateClef(clef);
}

void CStaff::ClearDynamicsLinks()
{
    for (CMeasure* m : m_measures) {
        if (!m) continue;
        m->SetStartDynamics(nullptr);
        m->SetEndDynamics(nullptr);
    }
}

// Works like PropagateClefs, with the mark passed from measure to measure, but no flag holds it
// back.
void CStaff::PropagateDynamics()
{
    CDynaSymbolChunk* mark = nullptr;
    for (CMeasure* m : m_measures)
        if (m) mark = m->PropagateDynamics(mark);
}

// Old links are cleared in all measures before the new pass, so that none of them outlives a mark
// that was moved or removed.
void CStaff::RelinkDynamics()
{
    ClearDynamicsLinks();
    PropagateDynamics();
}

void CStaff::RelinkClefs()
{
    if (!m_relinkClefs) return;
    ClearClefLinks();
    PropagateClefs();
}

// Clears like RelinkClefs but links through the measures' LinkClefs instead of PropagateClef.
// AfterLoad uses this form.
void CStaff::LinkClefs()
{
    if (!m_relinkClefs) return;
    ClearClefLinks();
    CClefChunk* clef = nullptr;
    for (CMeasure* m : m_measures)
        if (m) clef = m->LinkClefs(clef);
}

// The flag has to be set first, as RelinkClefs returns at once without it. The call makes up for
// the relinking skipped while it was off.
void CStaff::EnableClefRelinking()
{
    m_relinkClefs = true;
    RelinkClefs();
}

// Goes backwards, so that a measure leaving the staff does not shift those still to be deleted.
void CStaff::DeleteAllMeasures(COperationTransaction* transaction)
{
    for (int i = GetMeasureCount() - 1; i >= 0; --i)
        if (CMeasure* m = GetMeasure(i)) m->Delete(transaction);
}

namespace {

constexpr UINT kStepDeleteStaff = 44004;
constexpr UINT kStepChangeDrumSet = 44160;

// A deletion with a history covers the staff's settings, its key signatures, its spanning
// elements and measures whose deletion can be recorded.
bool CanRecordStaffDeletion(const CStaff& staff)
{
    for (int j = 0; j < staff.GetMeasureCount(); ++j)
        if (const CMeasure* m = staff.GetMeasure(j); m && !m->CanRecordDeletion()) return false;
    return true;
}

} // namespace

void CStaff::ChangeInstrumentTemplate(COperationTransaction* transaction, int index)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpStaffTemplate>(this, index));
    else m_template = index;
    // The display name may come from the template.
    UpdateTrackNameElement(transaction);
}

void CStaff::ChangeDrumMap(COperationTransaction* transaction, const CDrumMap& map)
{
    if (!transaction || !transaction->HasHistory()) {
        m_drumMap = map;
        return;
    }
    transaction->Begin(kStepChangeDrumSet);
    transaction->Add(std::make_unique<COpStaffDrumSet>(this, map));
    transaction->End();
}

// Deletes the staff, and with a main staff the ossias directly next to it. With a history the
// whole becomes one undo step made of recorded operations; without one the objects are removed
// directly, each ossia through its own call. Ossias come before their main staff either way.
void CStaff::Delete(COperationTransaction* transaction)
{
    if (transaction && transaction->HasHistory()) {
        std::vector<CStaff*> doomed;
        if (m_kind == KIND_MAIN && m_grid) {
            for (CStaff* above = GetPrevStaff(); above && above->GetKind() == KIND_OSSIA_ABOVE; above = above->GetPrevStaff())
                doomed.push_back(above);
            for (CStaff* below = GetNextStaff(); below && below->GetKind() == KIND_OSSIA_BELOW; below = below->GetNextStaff())
                doomed.push_back(below);
        }
        doomed.push_back(this);
        // All the staves are tested before the step begins, so that a refusal leaves the
        // transaction and the score unchanged.
        for (const CStaff* staff : doomed)
            if (!CanRecordStaffDeletion(*staff)) return;
        transaction->Begin(kStepDeleteStaff);
        // The spanning elements first, so that undo brings them back once the staves are back.
        for (CStaff* staff : doomed) staff->DeleteSpanningElements(transaction);
        for (CStaff* staff : doomed) {
            // Each key signature is recorded with its values, so that undo re-creates it.
            staff->DeleteKeySignatures(*transaction);
            // The settings of a new staff; the measures stay until the staff goes, so that its
            // re-creation gives them their ids again.
            for (int j = staff->GetMeasureCount() - 1; j >= 0; --j) {
                CMeasure* m = staff->GetMeasure(j);
                if (!m) continue;
                if (!m->RecordDeleteElements(*transaction)) {
                    // An element refused: what was recorded stays undoable; the staff stays.
                    transaction->End();
                    return;
                }
                m->RecordResetToNew(*transaction);
            }
            // A newly made staff supplies the default values. Only settings that differ from them
            // are recorded, which keeps needless operations out of the history.
            const CStaff fresh(0);
            if (!staff->m_name.IsEmpty() || !staff->m_abbreviation.IsEmpty())
                transaction->Add(std::make_unique<COpStaffNameAbbr>(staff, CString(), CString()));
            if (staff->m_grouping != fresh.m_grouping) transaction->Add(std::make_unique<COpStaffBracketing>(staff, fresh.m_grouping));
            if (staff->m_template != fresh.m_template) transaction->Add(std::make_unique<COpStaffTemplate>(staff, fresh.m_template));
            if (!(staff->m_drumMap == fresh.m_drumMap)) transaction->Add(std::make_unique<COpStaffDrumSet>(staff, fresh.m_drumMap));
            for (int voice = 0; voice < kVoices; ++voice)
                if (!staff->UsesTemplateProgram(voice))
                    transaction->Add(std::make_unique<COpStaffVoiceInstr>(staff, voice, VOICE_TEMPLATE_PROGRAM));
            // The staff goes last, so that undo, which runs backwards, re-creates it before it
            // gives back the settings recorded above.
            transaction->Add(std::make_unique<COpStaffDel>(staff));
        }
        transaction->End();
        return;
    }
    if (m_kind == KIND_MAIN && m_grid) {
        // The neighbour is asked for anew in each round, and the loop advances because Delete
        // takes the ossia out of the grid. The ossia's own call skips this block, as its kind is
        // not KIND_MAIN.
        while (CStaff* above = GetPrevStaff()) {
            if (above->GetKind() != KIND_OSSIA_ABOVE) break;
            above->Delete(transaction);
        }
        while (CStaff* below = GetNextStaff()) {
            if (below->GetKind() != KIND_OSSIA_BELOW) break;
            below->Delete(transaction);
        }
    }
    // The contents are cleared while the staff is still in its grid. Leaving the grid is the last
    // step, and no member is used after it.
    ClearSpanning();
    DeleteAllMeasures(transaction);
    // The part refreshes its grouping flags once its bracketing is built.
    if (m_grid) m_grid->RemoveStaff(this);
}

// Takes the staff out without recording anything. A list, when given, collects the objects that go
// with it; null means that nobody needs them.
void CStaff::RemoveFromGrid(CScoreObjectList* removed)
{
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* m = GetMeasure(i);
        if (!m) continue;
        if (removed)
            for (int c = 0; c < m->GetChunkCount(); ++c) removed->push_back(m->GetChunk(c));
        m->RemoveFromGrid(removed);
    }
    // The elements are listed before ClearSpanning runs, as there would be nothing left to list
    // afterwards.
    if (removed)
        for (const auto& e : m_spanning) removed->push_back(e.get());
    ClearSpanning();
    if (removed) removed->push_back(this);
    if (m_grid) m_grid->RemoveStaff(this);
}

// Gives each empty slot the measure its bar holds for this staff, or a new one when the bar has
// none. A slot without a bar is dropped. The search starts over after each repair, because
// attaching a measure or dropping slots can change the list.
void CStaff::FillMissingMeasures()
{
    if (!m_grid) return;
    for (;;) {
        bool again = false;
        for (int i = 0; i < GetMeasureCount(); ++i) {
            if (GetMeasure(i)) continue;
            if (CSystem* bar = m_grid->GetSystem(i)) {
                if (CMeasure* m = bar->GetMeasure(m_index)) {
                    SetMeasure(i, m);
                } else {
                    CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(m_grid->NewObjectId()), bar, this);
                }
            } else {
                TakeMeasure(i, false);
            }
            // Stops when the slot is still empty or the list has become shorter than this
            // position. Without the test, a slot that cannot be filled would keep the loop running
            // for ever.
            if (i >= GetMeasureCount() || !GetMeasure(i)) return;
            again = true;
            break;
        }
        if (!again) return;
    }
}

// Can be called again at no cost: a longer table stays as it is, and a part id already stored is
// kept. A new part slot starts at 0.
void CStaff::PrepareLinkTable()
{
    auto& ids = LinkedIds();
    if (ids.size() < 3) ids.resize(3);
    ids[LINK_PART].resize(1, 0);
}

// Slot n of m_measures belongs to id n, so both lists grow together and pointers already set stay
// in place. The lookup index is cleared because it knows only the shorter list.
void CStaff::AddMeasureId(DWORD id)
{
    PrepareLinkTable();
    LinkedIds()[LINK_MEASURES].push_back(id);
    m_measures.resize(LinkedIds()[LINK_MEASURES].size(), nullptr);
    m_measureIndex.Clear();
}

// Unlike measures, spanning elements need no slot in advance: ResolveLink appends each one as it
// arrives.
void CStaff::AddSpanningId(DWORD id)
{
    PrepareLinkTable();
    LinkedIds()[LINK_SPANNING].push_back(id);
    m_spanningIndex.Clear();
}

// The fields are read in the order in which Save writes them, so the two must change together.
// Streams from before kVersionVoiceBlocks have no voice blocks, and those from before the full
// drum map take the stream's default one.
void CStaff::Read(CQsnReadStream& stream)
{
    PrepareLinkTable();
    auto& ids = LinkedIds();
    ids[LINK_PART][0] = stream.ReadDword();
    m_index = static_cast<int32_t>(stream.ReadDword());
    m_name = stream.ReadCString(QSN_CODE_1252);
    m_abbreviation = stream.ReadCString(QSN_CODE_1252);
    m_grouping = stream.ReadDword();
    m_template = static_cast<int32_t>(stream.ReadDword());
    m_kind = stream.ReadByte();
    if (stream.GetVersion() >= kVersionVoiceBlocks) {
        // The staff has no measures yet, so it is no percussion staff: the instruments are its own.
        auto* document = dynamic_cast<IScoreModelDocument*>(stream.GetDocument());
        for (int voice = 0; voice < kVoices; ++voice)
            if (IVoiceInstrument* instrument = GetVoiceInstrument(voice, document)) ReadVoiceBlock(stream, *instrument);
    }
    if (stream.GetVersion() >= CDrumMap::kVersionFullMap) m_drumMap.Read(stream);
    else m_drumMap = stream.GetDefaultDrumMap();
    stream.ReadIdList(ids[LINK_MEASURES]);
    // One null slot for each id, filled by ResolveLink in whatever order the measures arrive.
    m_measures.assign(ids[LINK_MEASURES].size(), nullptr);
    stream.ReadIdList(ids[LINK_SPANNING]);
    m_measureIndex.Clear();
    m_spanningIndex.Clear();
    // A lookup by id answers a single position, so an id listed twice cannot be resolved for both
    // places. The load is marked as faulty.
    if (HasRepeatedId(ids[LINK_MEASURES]) || HasRepeatedId(ids[LINK_SPANNING])) m_loadFault = true;
}

// Writes the staff's own record and, once that is closed, the records of its spanning elements.
// Both the id list and the records come from the same filtered list, so with markedOnly no id is
// written without its record. An empty measure slot is written as id 0.
void CStaff::Save(CQsnWriteStream& stream, bool markedOnly)
{
    std::vector<CLongChunkData*> written;
    for (const auto& e : m_spanning)
        if (!markedOnly || e->IsMarked()) written.push_back(e.get());
    std::vector<DWORD> measureIds;
    measureIds.reserve(m_measures.size());
    for (const CMeasure* m : m_measures) measureIds.push_back(m ? m->GetId() : 0);
    std::vector<DWORD> spanningIds;
    for (const CLongChunkData* e : written) spanningIds.push_back(e->GetId());

    stream.BeginRecord(TAG_STAF, GetId());
    const CPart* part = GetPart();
    // A staff outside a grid writes back the part id it holds in its link table.
    stream.Write(part ? part->GetId() : LinkedIds()[LINK_PART][0], 4);
    stream.Write(static_cast<DWORD>(m_index), 4);
    stream.WriteCString(m_name, QSN_CODE_1252);
    stream.WriteCString(m_abbreviation, QSN_CODE_1252);
    stream.Write(m_grouping, 4);
    stream.Write(static_cast<DWORD>(m_template), 4);
    stream.Write(static_cast<DWORD>(m_kind), 1);
    // A percussion staff writes the document's percussion instrument four times.
    for (int voice = 0; voice < kVoices; ++voice) {
        // Takes the place of a missing instrument, so that the number of voice blocks stays the
        // one that Read expects.
        const CStaffVoiceInstrument none;
        const IVoiceInstrument* instrument = GetVoiceInstrument(voice);
        WriteVoiceBlock(stream, instrument ? *instrument : none);
    }
    m_drumMap.Write(stream);
    stream.WriteIdList(measureIds);
    stream.WriteIdList(spanningIds);
    stream.EndRecord();
    for (CLongChunkData* e : written) e->Write(stream);
}

// Offers one loaded object to the staff. It is taken only if its id is among those that Read
// stored: spanning elements become the staff's own, and measures are put into the slot of their
// id. Objects that do not match are left untouched.
void CStaff::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    auto& ids = LinkedIds();
    if (IsSpanningTag(tag)) {
        if (m_spanningIndex.Find(ids[LINK_SPANNING], id) < 0) return;
        // Beams are most of a staff's spanning elements: their class is tested first.
        auto* record = KindCast<CLongChunkData, CBeamChunkData>(candidate.Get());
        if (!record) return;
        // Ownership passes here. A null result means that the candidate no longer had the object
        // to give, so the staff must not keep the record pointer.
        if (!candidate.Take().release()) {
            m_loadFault = true;   // another owner holds it
            return;
        }
        std::unique_ptr<CLongChunkData> owned(record);   // cast above: held as its class at once
        // The record lists the staff's spanning elements: room for all of them at the first one.
        if (m_spanning.empty()) m_spanning.reserve(ids[LINK_SPANNING].size());
        m_spanning.push_back(std::move(owned));
        IndexAdopted(record, -1);
    } else if (tag == TAG_MEAS) {
        const int slot = m_measureIndex.Find(ids[LINK_MEASURES], id);
        if (slot < 0 || slot >= GetMeasureCount()) return;
        // A plain link: the measure belongs to its bar.
        if (auto* measure = ExactCast<CMeasure>(candidate.Get())) m_measures[static_cast<size_t>(slot)] = measure;
    }
    // The part id is not followed: the staff's grid is the one of the part whose list placed it.
}

// Gaps are filled before anything is linked, because the linking passes skip empty slots. Measures
// created here thus get their signature, clef and dynamics as well.
void CStaff::AfterLoad()
{
    m_measureIndex.Clear();
    m_spanningIndex.Clear();
    FillMissingMeasures();
    RegisterVoiceInstruments();
    // The pedal marks relink their copies themselves when they are attached. Pitches follow in
    // the load's one pitch pass, once every staff is linked.
    LinkKeySignatures();
    LinkClefs();
    RelinkDynamics();
    RebuildSpanningSegments();
}

// Leaves out the key, clef and dynamics passes that AfterLoad makes, but still fills gaps,
// registers the instruments and rebuilds the segments.
void CStaff::AfterLoadWithoutLinks()
{
    m_measureIndex.Clear();
    m_spanningIndex.Clear();
    FillMissingMeasures();
    RegisterVoiceInstruments();
    // The segments the records place would each recompute their bar's times; the grid's final
    // walk computes every bar's once. The load places every event's voices after this, too.
    const CBarTimesDeferral deferred;
    const CLoadVoicePlacementDeferral placedLater;
    RebuildSpanningSegments();
}

void CStaff::CollectObjects(CScoreObjectList& list)
{
    for (const auto& e : m_spanning) e->CollectObjects(list);
    CScoreObject::CollectObjects(list);
}

// The flag spreads downward from the staff to its measures and spanning elements, whatever they
// held before.
void CStaff::SetMarked(BOOL flag)
{
    CScoreObject::SetMarked(flag);
    for (CMeasure* m : m_measures)
        if (m) m->SetMarked(flag);
    for (const auto& e : m_spanning) e->SetMarked(flag);
}

// Works the other way round from SetMarked: the staff ends up marked exactly when a measure or a
// spanning element is. The measures' marks are read as they stand, while the spanning elements
// bring their own up to date first.
void CStaff::MarkSelected()
{
    m_marked = 0;
    for (const CMeasure* m : m_measures)
        if (m && m->IsMarked()) m_marked = 1;
    for (const auto& e : m_spanning) {
        e->MarkSelected();
        if (e->IsMarked()) m_marked = 1;
    }
}
