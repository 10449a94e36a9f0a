#include "score/model/SystemManager.h"
#include "score/model/MidiGridPartner.h"

#include "app/settings/PropertiesOwner.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/MeasureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/VoicePlacer.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/PointerSet.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/TieChunk.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Appends every staff note of the measure's events, and the measure's spanning-element anchors.
void AppendNotesOfMeasure(const CMeasure& m, std::vector<CNoteChunk*>& notes, std::vector<CLongChunkEnd*>& anchors,
                          CScoreObjectList* emptyEvents)
{
    for (int e = 0; e < m.GetChunkCount(); ++e) {
        // Every vertical event carries its tag: other elements are passed without a cast.
        CMeasureChunk* chunk = m.GetChunk(e);
        // Vertical events, nearly every element of a measure, are never anchors.
        if (!IsExactly<CVerticalEventChunk>(chunk))
            if (auto* anchor = RememberedCast<CLongChunkEnd>(chunk)) anchors.push_back(anchor);
        auto* event = chunk && chunk->GetTag() == TAG_VERT ? ExactCast<CVerticalEventChunk>(chunk) : nullptr;
        bool hasVoice = false;
        for (int v = 0; event && v < CVerticalEventChunk::kVoices; ++v) {
            // A rest (no stem class) is passed without the full class search.
            const CDurationChunk* entry = event->GetVoiceEntry(v);
            hasVoice = hasVoice || entry;
            // Every rest carries the rest tag: a stem is not compared with the rest class.
            const bool rest = entry && entry->GetTag() == TAG_REST && IsExactly<CRestChunk>(entry);
            const auto* stem = rest ? nullptr : ExactCast<const CStemChunk>(entry);
            // Only notes whose records name a tie take part in the tie check.
            if (stem && stem->MayHoldTiedNotes())
                for (int n = 0; n < stem->GetNoteCount(); ++n) notes.push_back(stem->GetNote(n));
        }
        if (event && !hasVoice && emptyEvents) emptyEvents->push_back(event);
    }
}

} // namespace
#include <unordered_set>

namespace {
// Document setting "Starting number" of the measure numbers.
constexpr int kPropStartingNumber = 8242;
} // namespace

CSystemManager::CSystemManager(DWORD* idCounter) : m_idCounter(idCounter) {}

CSystemManager::~CSystemManager()
{
    m_bars.clear();
    m_staves.clear();
    m_barlines.clear();
    m_timeSignatures.clear();
}

void CSystemManager::Init(CPart* part, DWORD staffId, DWORD barId, DWORD measureId, DWORD startBarlineId,
                          DWORD endBarlineId)
{
    m_part = part;
    m_staves.clear();
    m_bars.clear();
    m_barlines.clear();
    m_timeSignatures.clear();
    auto staff = std::make_unique<CStaff>(staffId);
    staff->Init(this, 0, 1);
    CStaff* row = staff.get();
    m_staves.push_back(StaffRow{staffId, std::move(staff)});
    auto bar = std::make_unique<CSystem>(barId, 0, this, 0);
    CSystem* placed = bar.get();
    m_bars.push_back(std::move(bar));
    CMeasure* measure = placed->SetMeasure(0, std::make_unique<CMeasure>(measureId));
    measure->SetSystem(placed, true);
    row->SetMeasure(0, measure);
    m_barlines.push_back(std::make_unique<CBarlineChunk>(startBarlineId, part));
    m_barlines.push_back(std::make_unique<CBarlineChunk>(endBarlineId, part));
    m_barlines[0]->AttachBar(placed, true);
    m_barlines[1]->AttachBar(placed, false);
    NumberMeasures();
    row->RelinkClefs();
}

void CSystemManager::Prepare(CPart* part, int staffCount, int barCount)
{
    m_part = part;
    m_staves.resize(static_cast<size_t>(std::max(staffCount, 0)));
    // Bars that go leave their barlines, which stay with the grid and would lead to them.
    for (size_t j = static_cast<size_t>(std::max(barCount, 0)); j < m_bars.size(); ++j) {
        const CSystem* bar = m_bars[j].get();
        if (!bar) continue;
        for (CBarlineChunk* barline : {bar->GetStartBarline(), bar->GetEndBarline()}) {
            if (!barline) continue;
            if (barline->GetBarBefore() == bar) barline->SetBarBefore(nullptr);
            if (barline->GetBarAfter() == bar) barline->SetBarAfter(nullptr);
        }
    }
    m_bars.resize(static_cast<size_t>(std::max(barCount, 0)));
}

void CSystemManager::SetStaffId(int i, DWORD id)
{
    if (i >= 0 && i < GetStaffCount()) m_staves[static_cast<size_t>(i)].id = id;
}

void CSystemManager::PlaceStaff(int i, std::unique_ptr<CStaff> staff)
{
    if (i < 0 || !staff) return;
    if (static_cast<size_t>(i) >= m_staves.size()) m_staves.resize(static_cast<size_t>(i) + 1);
    staff->SetGrid(this);
    staff->SetIndex(i);
    m_staves[static_cast<size_t>(i)].id = staff->GetId();
    m_staves[static_cast<size_t>(i)].staff = std::move(staff);
}

void CSystemManager::PlaceSystem(int i, std::unique_ptr<CSystem> bar)
{
    if (i < 0 || !bar) return;
    if (static_cast<size_t>(i) >= m_bars.size()) m_bars.resize(static_cast<size_t>(i) + 1);
    bar->SetIndex(i);
    bar->SetGrid(this);
    m_bars[static_cast<size_t>(i)] = std::move(bar);
}

bool CSystemManager::FinishLoad(CScoreObjectOwners& discarded) { return FinishLoad(discarded, LoadWalk{}); }

bool CSystemManager::FinishLoad(CScoreObjectOwners& discarded, const LoadWalk& walk)
{
    if (m_bars.empty()) return false;
    for (size_t j = 0; j < m_bars.size(); ++j) {
        if (!m_bars[j]) return false;
        m_bars[j]->SetIndex(static_cast<int>(j));
        m_bars[j]->SetGrid(this);
    }
    // The barline at each boundary, from grid order.
    const size_t n = m_bars.size();
    std::vector<CBarlineChunk*> boundaries(n + 1, nullptr);
    boundaries[0] = m_bars[0]->GetStartBarline();
    for (size_t j = 1; j < n; ++j)
        boundaries[j] = m_bars[j - 1]->GetEndBarline() ? m_bars[j - 1]->GetEndBarline() : m_bars[j]->GetStartBarline();
    boundaries[n] = m_bars[n - 1]->GetEndBarline();
    std::unordered_set<CBarlineChunk*> seen;
    for (CBarlineChunk* b : boundaries)
        if (!b || !seen.insert(b).second) return false;

    // Each boundary barline must be held by one of this grid's bars.
    std::unordered_map<CBarlineChunk*, std::unique_ptr<CBarlineChunk>*> holders;
    for (auto& bar : m_bars)
        for (auto& held : bar->LoadedBarlines()) holders.emplace(held.get(), &held);
    for (CBarlineChunk* b : boundaries)
        if (!holders.count(b)) return false;

    m_barlines.clear();
    for (CBarlineChunk* b : boundaries) m_barlines.push_back(std::move(*holders[b]));
    for (auto& bar : m_bars) {
        for (auto& held : bar->LoadedBarlines())
            if (held) discarded.push_back(std::move(held));
        bar->LoadedBarlines().clear();
    }
    // Links from grid order: bar j starts at barline j and ends at barline j + 1.
    for (size_t j = 0; j <= n; ++j) {
        CBarlineChunk* b = m_barlines[j].get();
        b->SetPart(m_part);
        b->SetBarBefore(j > 0 ? m_bars[j - 1].get() : nullptr);
        b->SetBarAfter(j < n ? m_bars[j].get() : nullptr);
    }
    for (size_t j = 0; j < n; ++j) {
        m_bars[j]->SetBarline(true, m_barlines[j].get());
        m_bars[j]->SetBarline(false, m_barlines[j + 1].get());
        m_barlines[j]->SetBarAfter(m_bars[j].get());
        m_barlines[j + 1]->SetBarBefore(m_bars[j].get());
    }

    // Time signatures: the grid owns those its bars took; a bar whose signature is held elsewhere
    // (another part's, or a record no bar of this grid owns) lets it go.
    for (auto& bar : m_bars)
        if (bar->LoadedTimeSignature()) m_timeSignatures.push_back(std::move(bar->LoadedTimeSignature()));
    std::unordered_set<const CTimeSignatureChunk*> owned;
    for (const auto& t : m_timeSignatures) owned.insert(t.get());
    for (auto& bar : m_bars) {
        CTimeSignatureChunk* t = bar->GetTimeSignature();
        if (t && !owned.count(t)) t->RemoveSystem(bar.get(), false);
    }
    // An owned signature keeps only bars of this grid (a bar no part placed may have joined it).
    for (const auto& t : m_timeSignatures) {
        std::vector<CSystem*> foreign;
        for (int k = 0; k < t->GetSystemCount(); ++k) {
            CSystem* b = t->GetSystem(k);
            if (b->GetGrid() != this || GetSystem(b->GetIndex()) != b) foreign.push_back(b);
        }
        for (CSystem* b : foreign) t->RemoveSystem(b, false);
    }
    LinkTimeSignatures();
    for (auto& t : m_timeSignatures) {
        if (t->GetSystemCount() == 0) discarded.push_back(std::move(t));
    }
    std::erase(m_timeSignatures, nullptr);
    return FinishStaves(walk);
}

bool CSystemManager::FinishStaves(const LoadWalk& walk)
{
    const int staffCount = GetStaffCount();
    const int barCount = GetSystemCount();
    for (int s = 0; s < staffCount; ++s) {
        StaffRow& row = m_staves[static_cast<size_t>(s)];
        // A staff row without its record gets a new staff (with a new id: the record's id may
        // name another object).
        if (!row.staff) row.staff = std::make_unique<CStaff>(NewObjectId());
        if (row.staff->HasLoadFault()) return false;
        row.staff->SetGrid(this);
        row.staff->SetIndex(s);
    }
    // The notes of the grid, bar by bar, for the tie check below, and the spanning-element
    // anchors: taken while each measure's elements are at hand from its own check (nothing below
    // changes what a measure holds).
    std::vector<CNoteChunk*> notes;
    std::vector<CLongChunkEnd*> anchors;
    for (int j = 0; j < barCount; ++j) {
        CSystem* bar = m_bars[static_cast<size_t>(j)].get();
        if (bar->HasLoadFault() || bar->GetMeasureCount() > staffCount) return false;
        for (int s = 0; s < bar->GetMeasureCount(); ++s) {
            CMeasure* m = bar->GetMeasure(s);
            if (m && (m->HasLoadFault() || m->GetSystem() != bar || m->GetStaff() != GetStaff(s))) return false;
            if (!m) continue;
            AppendNotesOfMeasure(*m, notes, anchors, walk.emptyEvents);
            if (walk.finishMeasures) m->AfterLoad();
            if (walk.measureObjects) {
                m->CollectObjects(*walk.measureObjects);
                walk.measureObjects->push_back(m);
            }
        }
    }
    for (int s = 0; s < staffCount; ++s) {
        CStaff* staff = GetStaff(s);
        for (int j = 0; j < staff->GetMeasureCount(); ++j) {
            const CMeasure* m = staff->GetMeasure(j);
            if (m && (j >= barCount || m_bars[static_cast<size_t>(j)]->GetMeasure(s) != m)) return false;
        }
    }
    // A note's tie id that names no tie record of the staves is no tie: it neither chains notes
    // nor is saved again.
    std::unordered_set<DWORD> tieIds;
    for (int s = 0; s < staffCount; ++s) {
        const CStaff* staff = GetStaff(s);
        for (int k = 0; k < staff->GetSpanningCount(); ++k) {
            const CLongChunkData* e = staff->GetLongChunkData(k);
            if (e->GetTag() == CTieChunkData::kTag) tieIds.insert(e->GetId());
        }
    }
    for (CNoteChunk* n : notes) n->DropTieIdsNotIn(tieIds);
    // Tie chains run between the notes of the part: each tie joins two notes, never in a circle.
    if (!CNoteChunk::CheckTieChains(notes)) return false;
    // The cells: every bar one measure per staff; a cell without its record gets a new hidden one.
    for (int j = 0; j < barCount; ++j) {
        CSystem* bar = m_bars[static_cast<size_t>(j)].get();
        bar->ResizeMeasureSlots(staffCount);
        for (int s = 0; s < staffCount; ++s) {
            CStaff* staff = GetStaff(s);
            CMeasure* m = bar->GetMeasure(s);
            if (!m) {
                m = bar->SetMeasure(s, std::make_unique<CMeasure>(NewObjectId()));
                m->SetVisible(false);
                if (walk.measureObjects) walk.measureObjects->push_back(m);
            }
            m->SetStaff(staff);
            staff->SetMeasure(j, m);
            if (m->LoadedKeySignature()) staff->AdoptKeySignature(std::move(m->LoadedKeySignature()));
        }
    }
    for (int s = 0; s < staffCount; ++s) {
        CStaff* staff = GetStaff(s);
        // Slots past the last bar are empty (checked above): compacting drops them.
        if (staff->GetMeasureCount() > barCount) staff->TakeMeasure(barCount, false);
    }
    return ConfirmSpanningLinks(anchors);
}

bool CSystemManager::ConfirmSpanningLinks(const std::vector<CLongChunkEnd*>& anchors)
{
    std::vector<std::pair<CLongChunkData*, CStaff*>> records;
    size_t recordCount = 0;
    for (int s = 0; s < GetStaffCount(); ++s) recordCount += static_cast<size_t>(std::max(GetStaff(s)->GetSpanningCount(), 0));
    records.reserve(recordCount);
    for (int s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        for (int k = 0; k < staff->GetSpanningCount(); ++k) records.emplace_back(staff->GetLongChunkData(k), staff);
    }
    if (!CLongChunkData::ConfirmLoadedLinks(records, anchors)) return false;
    // Without records no member needs confirming: skip collecting every stem and note.
    if (records.empty()) return true;
    // The members that note- and stem-bounded kinds name: only what the grid holds. Beams ask
    // about stems alone (their ConfirmLoadedMembers does nothing), so the notes are listed only
    // when records of other kinds are present.
    const bool onlyBeams = std::all_of(records.begin(), records.end(), [](const auto& r) { return IsExactly<CBeamChunkData>(r.first); });
    std::unordered_set<const CScoreObject*> held;
    // Room for every element of the measures at once (most are events with one stem): the set
    // is not rebuilt and refaulted at each doubling.
    size_t chunkCount = 0;
    for (int s = 0; s < GetStaffCount(); ++s) {
        const CStaff* staff = GetStaff(s);
        for (int j = 0; j < staff->GetMeasureCount(); ++j)
            if (const CMeasure* m = staff->GetMeasure(j)) chunkCount += static_cast<size_t>(std::max(m->GetChunkCount(), 0));
    }
    CPointerSet<CScoreObject> stems(chunkCount);
    for (int s = 0; s < GetStaffCount(); ++s) {
        const CStaff* staff = GetStaff(s);
        for (int j = 0; j < staff->GetMeasureCount(); ++j) {
            const CMeasure* m = staff->GetMeasure(j);
            for (int c = 0; m && c < m->GetChunkCount(); ++c) {
                const CMeasureChunk* chunk = m->GetChunk(c);
                const auto* event = ExactCast<const CVerticalEventChunk>(chunk);
                for (int v = 0; event && v < CVerticalEventChunk::kVoices; ++v) {
                    CDurationChunk* entry = event->GetVoiceEntry(v);
                    if (!entry) continue;
                    // Tablature stems are beam members only.
                    if (entry->GetTag() == TAG_TSTM) stems.insert(entry);
                    // A plain stem is answered by its class alone; the class test of anything
                    // else costs a name comparison.
                    auto* stem = IsExactly<CStemChunk>(entry)  ? static_cast<CStemChunk*>(entry)
                                 : IsExactly<CRestChunk>(entry) ? nullptr
                                                                : dynamic_cast<CStemChunk*>(entry);
                    if (!stem) continue;
                    stems.insert(stem);
                    if (onlyBeams) continue;
                    held.insert(stem);
                    for (int n = 0; n < stem->GetNoteCount(); ++n) held.insert(stem->GetNote(n));
                }
            }
        }
    }
    if (!onlyBeams)
        for (const auto& [record, staff] : records) record->ConfirmLoadedMembers(held);
    // Beams keep the stems the grid holds, each stem in one beam.
    CBeamChunkData::ConfirmLoadedBeams(records, stems);
    return true;
}

void CSystemManager::RelinkKeysAndClefs()
{
    const int bars = LinkKeysAndClefsOfStaves();
    // One pitch pass, bar by bar: a cross-staff event makes its visiting copy in a neighbouring
    // measure of the same bar, which that measure's pass then sees (a copy made in a measure
    // already passed recomputes it at once), and a tie chain reaches later bars only.
    for (int j = 0; j < bars; ++j) RecalcPitchesOfBar(j);
}

void CSystemManager::RelinkKeysAndClefsAndRecalcTimes(LoadedEvents events)
{
    // Key signatures are linked first; clefs are linked bar by bar right before the bar's pitch
    // pass, while the bar's elements are at hand: that pass reads the clefs of its own bar (on
    // every staff, for cross-staff notes) and of earlier ones only.
    int bars = 0;
    for (const auto& row : m_staves) {
        if (!row.staff) continue;
        row.staff->LinkKeySignatures();
        if (row.staff->IsClefRelinking()) row.staff->ClearClefLinks();
        bars = std::max(bars, row.staff->GetMeasureCount());
    }
    // Dynamics are linked in the same walk: each measure starts under the mark the one before it
    // on its staff ends with.
    std::vector<CClefChunk*> clefs(m_staves.size(), nullptr);   // in force at the end of the bar before
    std::vector<CDynaSymbolChunk*> marks(m_staves.size(), nullptr);
    std::optional<CVoicePlacer> placer;
    if (events != LoadedEvents::kLeave) placer.emplace();
    const int systems = GetSystemCount();
    for (int j = 0; j < std::max(bars, systems); ++j) {
        if (j < bars) {
            for (size_t s = 0; s < m_staves.size(); ++s) {
                CStaff* staff = m_staves[s].staff.get();
                CMeasure* m = staff ? staff->GetMeasure(j) : nullptr;
                if (!m) continue;
                for (int c = 0; placer && c < m->GetChunkCount(); ++c) {
                    CMeasureChunk* chunk = m->GetChunk(c);
                    if (chunk->GetTag() != TAG_VERT) continue;
                    if (auto* event = ExactCast<CVerticalEventChunk>(chunk))
                        PlaceLoadedEvent(*event, *placer, events == LoadedEvents::kFinishStemsAndPlaceVoices);
                }
                if (staff->IsClefRelinking()) clefs[s] = m->LinkClefs(clefs[s]);
                marks[s] = m->PropagateDynamics(marks[s]);
            }
            RecalcPitchesOfBar(j);
        }
        if (CSystem* bar = j < systems ? GetSystem(j) : nullptr) bar->RecalcTimes();
    }
}

int CSystemManager::LinkKeysAndClefsOfStaves()
{
    int bars = 0;
    for (const auto& row : m_staves) {
        if (!row.staff) continue;
        row.staff->LinkKeySignatures();
        row.staff->LinkClefs();
        bars = std::max(bars, row.staff->GetMeasureCount());
    }
    return bars;
}

void CSystemManager::RecalcPitchesOfBar(int j)
{
    for (const auto& row : m_staves)
        if (CMeasure* m = row.staff ? row.staff->GetMeasure(j) : nullptr) m->RecalcPitches();
}

CTimeSignatureChunk* CSystemManager::GetTimeSignature(int i) const
{
    return i >= 0 && i < GetTimeSignatureCount() ? m_timeSignatures[static_cast<size_t>(i)].get() : nullptr;
}

CTimeSignatureChunk* CSystemManager::InsertTimeSignature(CSystem* bar, DWORD id)
{
    // A signature that begins at the bar would lose every bar to the new one and stay behind empty.
    if (!bar || bar->GetGrid() != this || bar->HasOwnTimeSignature()) return nullptr;
    m_timeSignatures.push_back(std::make_unique<CTimeSignatureChunk>(id));
    CTimeSignatureChunk* signature = m_timeSignatures.back().get();
    // The bar and the bars after it that carry what was in force here.
    CTimeSignatureChunk* before = bar->GetTimeSignature();
    for (int j = bar->GetIndex(); j < GetSystemCount(); ++j) {
        CSystem* b = GetSystem(j);
        if (!b) break;
        if (j > bar->GetIndex() && (b->GetTimeSignature() != before || b->HasOwnTimeSignature())) break;
        signature->AddSystem(b, false);
    }
    signature->SortSystems();
    return signature;
}

void CSystemManager::DestroyTimeSignature(CTimeSignatureChunk* signature)
{
    const auto it = std::find_if(m_timeSignatures.begin(), m_timeSignatures.end(),
                                 [signature](const auto& t) { return t.get() == signature; });
    if (it == m_timeSignatures.end()) return;
    std::unique_ptr<CTimeSignatureChunk> doomed = std::move(*it);
    m_timeSignatures.erase(it);
}

void CSystemManager::LinkTimeSignatures()
{
    CTimeSignatureChunk* previous = nullptr;
    std::unordered_set<const CTimeSignatureChunk*> ended;
    for (auto& bar : m_bars) {
        if (!bar) continue;
        CTimeSignatureChunk* t = bar->GetTimeSignature();
        if (t && t != previous && ended.count(t)) {
            t->RemoveSystem(bar.get(), false);
            t = nullptr;
        }
        if (!t && previous) {
            previous->AddSystem(bar.get(), false);
            t = previous;
        }
        if (previous && t != previous) ended.insert(previous);
        previous = t;
    }
    for (const auto& t : m_timeSignatures) t->SortSystems();
}

DWORD CSystemManager::NewObjectId()
{
    if (m_idCounter) return NextObjectId(*m_idCounter);
    DWORD top = 0;
    for (const auto& b : m_bars)
        if (b) top = std::max(top, b->GetId());
    for (const auto& b : m_barlines)
        if (b) top = std::max(top, b->GetId());
    for (const auto& t : m_timeSignatures) top = std::max(top, t->GetId());
    for (const auto& row : m_staves) {
        top = std::max(top, row.id);
        if (!row.staff) continue;
        top = std::max(top, row.staff->GetId());
        for (int k = 0; k < row.staff->GetKeySignatureCount(); ++k) top = std::max(top, row.staff->GetKeySignatureAt(k)->GetId());
    }
    for (const auto& b : m_bars) {
        for (int s = 0; b && s < b->GetMeasureCount(); ++s) {
            const CMeasure* m = b->GetMeasure(s);
            if (!m) continue;
            top = std::max(top, m->GetId());
            for (int k = 0; k < m->GetChunkCount(); ++k) top = std::max(top, m->GetChunk(k)->GetId());
        }
    }
    return top + 1;
}

CSystem* CSystemManager::GetSystem(int i) const
{
    return static_cast<size_t>(static_cast<unsigned>(i)) < m_bars.size() ? m_bars[static_cast<size_t>(i)].get() : nullptr;
}

int CSystemManager::IndexOfSystem(const CSystem* bar) const
{
    for (size_t i = 0; i < m_bars.size(); ++i)
        if (bar && m_bars[i].get() == bar) return static_cast<int>(i);
    return kNotFound;
}

CSystem* CSystemManager::FindSystemById(DWORD id) const
{
    for (const auto& b : m_bars)
        if (b && b->GetId() == id) return b.get();
    return nullptr;
}

DWORD CSystemManager::GetStaffId(int i) const
{
    if (i < 0 || i >= GetStaffCount()) return 0;
    const StaffRow& row = m_staves[static_cast<size_t>(i)];
    return row.staff ? row.staff->GetId() : row.id;
}

CStaff* CSystemManager::GetStaff(int i) const
{
    return i >= 0 && i < GetStaffCount() ? m_staves[static_cast<size_t>(i)].staff.get() : nullptr;
}

int CSystemManager::IndexOfStaff(const CStaff* staff) const
{
    for (size_t i = 0; i < m_staves.size(); ++i)
        if (staff && m_staves[i].staff.get() == staff) return static_cast<int>(i);
    return kNotFound;
}

void CSystemManager::RemoveStaff(CStaff* staff)
{
    const int index = IndexOfStaff(staff);
    if (index < 0 || index >= GetStaffCount()) return;   // kNotFound: a staff of another grid
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part)) midi->OnStaffRemoving(*staff);
    std::unique_ptr<CStaff> doomed = std::move(m_staves[static_cast<size_t>(index)].staff);
    m_staves.erase(m_staves.begin() + index);
    // The measures go before their staff: they leave the key signatures the staff owns.
    for (const auto& bar : m_bars) bar->RemoveMeasureSlot(index);
    for (int i = 0; i < GetStaffCount(); ++i)
        if (CStaff* s = GetStaff(i)) s->SetIndex(i);
    doomed.reset();
}

CStaff* CSystemManager::CreateStaff(int index, DWORD id, int kind, std::vector<DWORD>& measureIds)
{
    if (!CanAddStaff()) return nullptr;
    const int at = std::clamp(index, 0, GetStaffCount());
    if (id == 0) id = NewObjectId();
    auto made = std::make_unique<CStaff>(id);
    CStaff* staff = made.get();
    staff->Init(this, at, GetSystemCount());
    staff->SetKind(kind);
    m_staves.insert(m_staves.begin() + at, StaffRow{id, std::move(made)});
    for (int i = 0; i < GetStaffCount(); ++i)
        if (CStaff* s = GetStaff(i)) s->SetIndex(i);
    // The track comes first: the measures made below join it.
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part)) midi->OnStaffAdded(*staff);
    if (measureIds.size() < m_bars.size()) measureIds.resize(m_bars.size(), 0);
    for (size_t j = 0; j < m_bars.size(); ++j) {
        CSystem* bar = m_bars[j].get();
        if (!bar) continue;
        if (measureIds[j] == 0) measureIds[j] = NewObjectId();
        bar->InsertMeasureSlot(at);
        CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(measureIds[j]), bar, staff);
    }
    staff->RelinkClefs();
    return staff;
}

namespace {
constexpr int kTrackNameMeta = 3;
} // namespace

bool CSystemManager::SwapMeasures(CStaff* staff1, int bar1, CStaff* staff2, int bar2)
{
    const int s1 = IndexOfStaff(staff1);
    const int s2 = IndexOfStaff(staff2);
    CSystem* b1 = GetSystem(bar1);
    CSystem* b2 = GetSystem(bar2);
    if (s1 >= GetStaffCount() || s2 >= GetStaffCount() || !b1 || !b2) return false;
    if (b1 == b2 && s1 == s2) return true;
    // Key signatures follow the measures that begin them; every other measure takes the key in
    // force at its new place (the relink below). Each staff keeps owning the signatures of its
    // own measures, so a swap done twice gives back the same links and records.
    const auto detachKey = [](CMeasure* m) -> CKeySignatureChunk* {
        CKeySignatureChunk* key = m ? m->GetKeySignature() : nullptr;
        if (!key) return nullptr;
        if (!m->OwnsKeySignature()) {
            key->RemoveMeasure(m, false);
            return nullptr;
        }
        // The measures after it on the old staff fall under the key in force there.
        while (key->GetMeasureCount() > 1) key->RemoveMeasure(key->GetMeasure(key->GetMeasureCount() - 1), false);
        return key;
    };
    CKeySignatureChunk* key1 = detachKey(b1->GetMeasure(s1));
    CKeySignatureChunk* key2 = detachKey(b2->GetMeasure(s2));
    std::unique_ptr<CKeySignatureChunk> owned1 = key1 && staff1 != staff2 ? staff1->ReleaseKeySignature(key1) : nullptr;
    std::unique_ptr<CKeySignatureChunk> owned2 = key2 && staff1 != staff2 ? staff2->ReleaseKeySignature(key2) : nullptr;
    if (owned1) staff2->AdoptKeySignature(std::move(owned1));
    if (owned2) staff1->AdoptKeySignature(std::move(owned2));
    std::unique_ptr<CMeasure> m1 = b1->TakeMeasure(s1);
    std::unique_ptr<CMeasure> m2 = b2->TakeMeasure(s2);
    CMeasure* p1 = m1.get();
    CMeasure* p2 = m2.get();
    b1->SetMeasure(s1, std::move(m2));
    b2->SetMeasure(s2, std::move(m1));
    staff1->SetMeasure(bar1, p2);
    staff2->SetMeasure(bar2, p1);
    // The track name (the first meta element of type 3) stays with its cell.
    const auto takeTrackName = [](CMeasure* m) -> std::unique_ptr<CMeasureChunk> {
        for (int c = 0; m && c < m->GetChunkCount(); ++c)
            if (CMeasureChunk* chunk = m->GetChunk(c); chunk->GetTag() == TAG_META && chunk->GetKindValue() == kTrackNameMeta)
                return m->RemoveChunk(chunk);
        return nullptr;
    };
    std::unique_ptr<CMeasureChunk> name1 = takeTrackName(p1);
    std::unique_ptr<CMeasureChunk> name2 = takeTrackName(p2);
    if (name1 && p2) p2->AddChunk(std::move(name1));
    if (name2 && p1) p1->AddChunk(std::move(name2));
    for (CStaff* staff : {staff1, staff2}) {
        staff->RelinkKeySignatures();
        staff->RelinkClefs();
    }
    if (IMidiGridPartner* midi = IMidiGridPartner::Of(m_part); midi && p1 && p2) midi->OnMeasuresSwapped(*p1, *p2);
    return true;
}

CStaff* CSystemManager::FindStaffById(DWORD id) const
{
    for (const auto& row : m_staves)
        if (row.staff && row.staff->GetId() == id) return row.staff.get();
    return nullptr;
}

CBarlineChunk* CSystemManager::GetBarline(int i) const
{
    return i >= 0 && i < GetBarlineCount() ? m_barlines[static_cast<size_t>(i)].get() : nullptr;
}

void CSystemManager::NumberMeasures()
{
    if (m_bars.empty() || !m_bars[0]) return;
    long long n = 0;
    if (m_part && m_part->GetScore()) {
        if (IPropertiesOwner* properties = m_part->GetScore()->GetDocProperties())
            n = properties->GetInt(kPropStartingNumber);
    }
    if (CBarlineChunk* first = m_bars[0]->GetStartBarline()) first->SetBarNumber(static_cast<int>(n));
    for (size_t j = 0; j < m_bars.size(); ++j) {
        CSystem* bar = m_bars[j].get();
        if (!bar) continue;
        const int rest = bar->GetMultiRest();
        // Counts from a file can be as large as an int: the numbers stop at the largest int.
        n = std::min<long long>(n + (rest >= 2 ? rest : 1), INT_MAX);
        if (CBarlineChunk* end = bar->GetEndBarline()) end->SetBarNumber(static_cast<int>(n));
        bar->SetIndex(static_cast<int>(j));
    }
}

CSystem* CSystemManager::FindBarByNumber(int n) const
{
    for (size_t j = 0; j < m_bars.size(); ++j) {
        const CSystem* bar = m_bars[j].get();
        if (!bar) return nullptr;
        const int number = bar->GetStartNumber();
        if (number < n) continue;
        if (number == n) return m_bars[j].get();
        return j == 0 ? nullptr : m_bars[j - 1].get();
    }
    CSystem* last = GetLastSystem();
    if (last && last->GetMultiRest() != 0 && static_cast<long long>(n) < static_cast<long long>(last->GetStartNumber()) + last->GetMultiRest())
        return last;
    return nullptr;
}

int CSystemManager::GetFirstMeasureNumber() const
{
    const CSystem* bar = GetFirstSystem();
    return bar ? bar->GetStartNumber() : 0;
}

int CSystemManager::GetLastMeasureNumber() const
{
    const CSystem* bar = GetLastSystem();
    return bar ? bar->GetStartNumber() : 0;
}

long long CSystemManager::GetTotalWidth() const
{
    // The width of one line holding every bar: the bars and the first bar's two line indents.
    long long total = 0;
    for (const auto& b : m_bars)
        if (b) total += b->GetWidth();
    if (const CSystem* first = GetFirstSystem()) total += first->GetFavSysParam(1) + first->GetFavSysParam(2);
    return total;
}

namespace {

long long UsableWidth(const CPageFormat& format)
{
    return static_cast<long long>(format.GetWidth()) - format.GetLeftMargin() - format.GetRightMargin();
}

} // namespace

void CSystemManager::Paginate(std::vector<std::unique_ptr<CScorePage>>& pages, CPageFormatList& formats, bool oneLine,
                              bool showTitle, bool showComposer, bool layOut, CPaginationRange range)
{
    // Pages laid out are always whole.
    if (layOut || oneLine) range = {};
    CScore* score = m_part ? m_part->GetScore() : nullptr;
    CStaffHandlePool* handles = score ? &score->GetStaffHandlePool() : nullptr;
    long long usable = 0;
    int nextIndex = 0;
    size_t first = 0;   // the bar the walk begins with
    if (!KeepUnchangedLines(pages, formats, range.firstChangedBar, first, usable, nextIndex)) {
        const size_t previous = pages.size();
        pages.clear();
        pages.reserve(previous + 1);
        formats.ResetCursor();
        CPageFormat format;
        formats.NextPageFormat(&format);
        if (oneLine) {
            const long long width = GetTotalWidth() + format.GetLeftMargin() + format.GetRightMargin();
            format.SetSize(static_cast<int>(std::clamp<long long>(width, 1, 0x7FFFFFFF)), format.GetHeight());
        }
        usable = UsableWidth(format);
        pages.push_back(std::make_unique<CScorePage>(format, nextIndex++, m_part));
        pages.back()->SetReserves(showTitle ? CPart::kTitleReserve : 0, showComposer ? CPart::kComposerReserve : 0);
        first = 0;
    }

    // Whether the line that ends with bar j is complete.
    auto complete = [&](size_t j, long long width) {
        if (j + 1 >= m_bars.size()) return true;
        const CSystem* next = m_bars[j + 1].get();
        if (!next) return false;
        if (width + next->GetJoinedWidth() > usable && !next->IsKeptWithPrevious()) return true;
        return next->HasLineBreakBefore() && !oneLine;
    };

    std::unique_ptr<CPageLine> line;
    for (size_t j = first; j < m_bars.size(); ++j) {
        if (range.lastBar >= 0 && !line && j > static_cast<size_t>(range.lastBar)) break;   // every bar asked for is placed
        if (!m_bars[j]) continue;
        if (!line) line = std::make_unique<CPageLine>(handles);
        line->AddSystem(m_bars[j].get());
        if (!complete(j, line->GetWidth())) continue;
        if (pages.back()->AddLine(line)) continue;
        CPageFormat nextFormat;
        formats.NextPageFormat(&nextFormat);
        pages.push_back(std::make_unique<CScorePage>(nextFormat, nextIndex++, m_part));
        usable = UsableWidth(nextFormat);
        // Judged again by the new page's width: complete, it goes onto the new page, which takes
        // any first line; otherwise it stays open for more bars.
        if (complete(j, line->GetWidth())) pages.back()->AddLine(line);
    }
    if (line && !pages.back()->AddLine(line)) {   // bars after the last one were empty slots
        CPageFormat nextFormat;
        formats.NextPageFormat(&nextFormat);
        pages.push_back(std::make_unique<CScorePage>(nextFormat, nextIndex++, m_part));
        pages.back()->AddLine(line);
    }
    if (oneLine) pages.back()->FitHeightToFirstLine();
    if (layOut) {
        LayOutPages(pages);
        return;
    }
    // The MIDI updates queued so far go out as a full pass would send them.
    for (const auto& row : m_staves)
        if (row.staff) row.staff->FlushMidiUpdates();
}

bool CSystemManager::KeepUnchangedLines(std::vector<std::unique_ptr<CScorePage>>& pages, CPageFormatList& formats,
                                        int firstChangedBar, size_t& first, long long& usable, int& nextIndex) const
{
    if (firstChangedBar <= 0 || static_cast<size_t>(firstChangedBar) > m_bars.size()) return false;
    if (static_cast<size_t>(firstChangedBar) < m_bars.size()) {
        const CSystem* changed = m_bars[static_cast<size_t>(firstChangedBar)].get();
        const CSystem* before = m_bars[static_cast<size_t>(firstChangedBar) - 1].get();
        // A bar kept with the one before lends its width to bars before it (GetJoinedWidth).
        if (!changed || !before || changed->IsKeptWithPrevious()) return false;
        if (const CBarlineChunk* barline = before->GetEndBarline(); barline && barline->GetLayoutBreak() == 2) return false;
    }
    // The first line that the change can reach: one that holds a changed bar or ends just before
    // one (the bar after a line decides whether the line is complete). Without one the walk goes
    // on after the last line.
    size_t page = 0;
    int row = 0;
    size_t after = 0;   // the bar after the last kept line
    bool reached = false;
    for (; page < pages.size() && !reached; ++page) {
        for (row = 0; row < pages[page]->GetLineCount(); ++row) {
            const CSystem* last = pages[page]->GetLine(row)->GetLastSystem();
            const int index = last ? last->GetIndex() : -1;
            if (index < 0 || static_cast<size_t>(index) >= m_bars.size() || m_bars[static_cast<size_t>(index)].get() != last)
                return false;
            if (index + 1 >= firstChangedBar) {
                reached = true;
                break;
            }
            after = static_cast<size_t>(index) + 1;
        }
        if (reached) break;
    }
    if (after == 0) return false;   // no line kept
    // The walk begins again where that line began: on its page below the lines kept there, or,
    // when it opened its page, on the page before, which was the last one then.
    size_t kept = pages.size();
    if (reached) {
        kept = row > 0 ? page + 1 : page;
        if (row > 0) pages[page]->TruncateLines(row);
        pages.resize(kept);
    }
    formats.ResetCursor();
    CPageFormat format;
    for (size_t i = 0; i < kept; ++i) formats.NextPageFormat(&format);
    usable = UsableWidth(format);
    nextIndex = static_cast<int>(kept);
    first = after;
    return true;
}

void CSystemManager::LayOutPages(const std::vector<std::unique_ptr<CScorePage>>& pages)
{
    // Spanning elements rebuild their segments on the justified bars.
    for (const auto& row : m_staves)
        if (row.staff) row.staff->RebuildSpanningSegments();
    for (const auto& page : pages)
        for (int i = 0; i < page->GetLineCount(); ++i) page->GetLine(i)->Relayout();
}

void CSystemManager::WriteStaffIds(CQsnWriteStream& stream) const
{
    std::vector<DWORD> ids;
    for (const auto& row : m_staves) ids.push_back(row.staff ? row.staff->GetId() : row.id);
    stream.WriteIdList(ids);
}

void CSystemManager::WriteSystemIds(CQsnWriteStream& stream) const
{
    std::vector<DWORD> ids;
    for (const auto& b : m_bars) ids.push_back(b ? b->GetId() : 0);
    stream.WriteIdList(ids);
}

void CSystemManager::SaveStaves(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& row : m_staves)
        if (row.staff) row.staff->Save(stream, markedOnly);
}

void CSystemManager::SaveSystems(CQsnWriteStream& stream, bool markedOnly)
{
    if (m_bars.empty()) return;
    if (m_bars[0] && m_bars[0]->GetStartBarline()) m_bars[0]->GetStartBarline()->Write(stream, markedOnly);
    for (const auto& bar : m_bars) {
        if (!bar) continue;
        bar->Save(stream, markedOnly);
        if (CBarlineChunk* end = bar->GetEndBarline()) end->Write(stream, markedOnly);
    }
}

void CSystemManager::SetMarked(BOOL flag)
{
    for (const auto& b : m_bars)
        if (b) b->SetMarked(flag);
    for (const auto& row : m_staves)
        if (row.staff) row.staff->SetMarked(flag);
}

bool CSystemManager::MarkSelected()
{
    bool any = false;
    for (const auto& b : m_bars) {
        if (!b) continue;
        b->MarkSelected();
        any = b->IsMarked() || any;
    }
    for (const auto& row : m_staves) {
        if (!row.staff) continue;
        row.staff->MarkSelected();
        any = row.staff->IsMarked() || any;
    }
    return any;
}

void CSystemManager::CollectObjects(CScoreObjectList& list)
{
    for (const auto& bar : m_bars) {
        if (!bar) continue;
        bar->CollectObjects(list);
        if (CBarlineChunk* end = bar->GetEndBarline()) end->CollectObjects(list);
    }
    for (const auto& row : m_staves)
        if (row.staff) row.staff->CollectObjects(list);
    if (!m_bars.empty() && m_bars[0] && m_bars[0]->GetStartBarline()) m_bars[0]->GetStartBarline()->CollectObjects(list);
}

void CSystemManager::CollectObjectsAboveMeasures(CScoreObjectList& list)
{
    for (const auto& bar : m_bars) {
        if (!bar) continue;
        if (IsExactly<CSystem>(bar.get())) {
            if (bar->HasOwnTimeSignature()) bar->GetTimeSignature()->CollectObjects(list);
            list.push_back(bar.get());
        } else {
            bar->CollectObjects(list);
        }
        if (CBarlineChunk* end = bar->GetEndBarline()) end->CollectObjects(list);
    }
    for (const auto& row : m_staves)
        if (row.staff) row.staff->CollectObjects(list);
    if (!m_bars.empty() && m_bars[0] && m_bars[0]->GetStartBarline()) m_bars[0]->GetStartBarline()->CollectObjects(list);
}

void CSystemManager::UnhighlightAll()
{
    for (const auto& b : m_bars)
        if (b) b->UnhighlightAll();
}

void CSystemManager::FormatBars(COperationTransaction& transaction)
{
    for (int j = 0; j < GetSystemCount(); ++j) GetSystem(j)->RecalcTimesAndFit(transaction);
}

bool CSystemManager::FitWholeSelectedBars(COperationTransaction& transaction)
{
    bool any = false;
    for (int j = 0; j < GetSystemCount(); ++j) {
        CSystem* bar = GetSystem(j);
        bool whole = false;
        for (int slot = 0; slot < bar->GetMeasureCount() && !whole; ++slot) {
            const CMeasure* measure = bar->GetMeasure(slot);
            whole = measure && measure->IsWholeSelected();
        }
        if (!whole) continue;
        bar->RecalcTimesAndFit(transaction);
        any = true;
    }
    return any;
}
