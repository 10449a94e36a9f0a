#include "score/elements/VerticalEventChunk.h"

#include "score/spanning/AccelerandoChunk.h"

#include "render/layout/ItemBuilder.h"
#include "render/layout/TabFingering.h"
#include "render/layout/VoicePlacer.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ElementValueOperations.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <climits>

namespace {

// Voice orders of two voices that would collide are told apart by this much.
constexpr int kVoiceOrderStep = 4;

// The event's hairline reaches from the staff below to the staff above (placement words).
constexpr int kHairlineLow = 0x1000000;
constexpr int kHairlineHigh = 0x20FFFF00;
// Its two link points, partners of each other.
constexpr int kLinkKindEvent = 1;
constexpr int kLinkUpper = 0x801200;
constexpr int kLinkLower = 0x7FF600;

// Whether hidden elements of the measure get screen items: while its score shows hidden symbols.
bool ShowsHiddenSymbols(const CMeasure* measure)
{
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    const CPart* part = bar ? bar->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score && score->IsShowingHiddenSymbols();
}

// The bar's times after an entry came, went or changed its slot.
void RecalcBarTimes(const CVerticalEventChunk& event)
{
    const CMeasure* measure = event.GetMeasure();
    if (CSystem* bar = measure ? measure->GetSystem() : nullptr) bar->RecalcTimes();
}

// Edits that an undo history records as operations (later issue) change nothing until then.
bool IsRecorded(const COperationTransaction* transaction) { return transaction && transaction->HasHistory(); }

bool IsStem(const CDurationChunk* entry) { return entry && entry->GetTag() == TAG_STEM; }
bool IsStemUp(const CDurationChunk* entry) { return IsStem(entry) && !static_cast<const CStemChunk*>(entry)->IsStemDown(); }
bool IsStemDownEntry(const CDurationChunk* entry) { return IsStem(entry) && static_cast<const CStemChunk*>(entry)->IsStemDown(); }

void ChangeVoiceOrder(CDurationChunk& entry, int order) { entry.SetParam(CDurationChunk::PARAM_VOICE_ORDER, order); }

// Moves the entry into the target's first free slot; false (nothing moved) when it has none.
bool MoveEntryTo(CVerticalEventChunk& from, CDurationChunk* entry, CVerticalEventChunk& target)
{
    int slot = target.GetFirstFreeVoice();
    if (slot < 0) return false;
    std::unique_ptr<CDurationChunk> owned = from.RemoveDurationChunk(entry);
    return owned && target.AddDurationChunk(std::move(owned), slot) != nullptr;
}

// Whether a beam or a tie holds one of the event's voices to a neighbour.
bool HoldsBeamsOrTies(const CVerticalEventChunk& event)
{
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        const CDurationChunk* entry = event.GetVoiceEntry(i);
        if (!IsStem(entry)) continue;
        const auto* stem = static_cast<const CStemChunk*>(entry);
        if (stem->HasBeam()) return true;
        for (int n = 0; n < stem->GetNoteCount(); ++n)
            if (stem->GetNote(n)->GetPrevTiedNote() || stem->GetNote(n)->GetNextTiedNote()) return true;
    }
    return false;
}

const CClefChunk& DefaultClef()
{
    static const CClefChunk clef(0);
    return clef;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base

CVeBaseChunk::CVeBaseChunk(DWORD tag, DWORD id) : CMeasureChunk(tag, id) {}

const CClefChunk* CVeBaseChunk::GetClef() const
{
    // Derived from the measure each time, so that no pointer outlives a clef that goes.
    if (const CMeasure* measure = GetMeasure()) {
        auto* self = const_cast<CVeBaseChunk*>(this);
        if (const auto* clef = dynamic_cast<const CClefChunk*>(measure->FindPrevChunk(self, TAG_CLEF))) return clef;
        if (measure->GetStartClef()) return measure->GetStartClef();
    }
    return &DefaultClef();
}

void CVeBaseChunk::ApplyAccidentals(CAccidentalState& state)
{
    Store(state, m_stateBefore);
    ApplyVoiceAccidentals(state);
    Store(state, m_stateAfter);
}

CAccidentalState CVeBaseChunk::Expand(const CStoredAccidentalState& stored)
{
    CAccidentalState state;
    std::copy(stored.begin(), stored.end(), state.begin());
    return state;
}

void CVeBaseChunk::Store(const CAccidentalState& state, CStoredAccidentalState& stored)
{
    // Key signatures write 1 or -1 and accidentals -2 to 2; the clamp only keeps the cast defined.
    // Written as min and max of plain values, which the compiler turns into vector code.
    for (size_t i = 0; i < stored.size(); ++i) {
        const int v = state[i];
        stored[i] = static_cast<signed char>(v < -2 ? -2 : (v > 2 ? 2 : v));
    }
}

void CVeBaseChunk::ReapplyAccidentals()
{
    CAccidentalState state = GetAccidentalStateBefore();
    ApplyAccidentals(state);
}

// ---------------------------------------------------------------------------------------------
// Vertical events

CVerticalEventChunk::CVerticalEventChunk(DWORD id) : CVeBaseChunk(TAG_VERT, id) { InitLinks(); }

CVerticalEventChunk::~CVerticalEventChunk()
{
    // Copies still standing in other measures (the event goes with its own measure) stay there
    // without an owner, doing nothing, until their measure goes too.
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow})
        if (copy) copy->ClearOwner();
    for (auto& v : m_voices) v.reset();
    m_arpeggio.reset();
    SetDynamics(nullptr);
    const std::vector<CTempoChunkData*> lines = m_tempoLines;
    for (CTempoChunkData* line : lines) line->RemoveMember(this);
}

void CVerticalEventChunk::AddTempoLine(CTempoChunkData* line)
{
    if (line && std::find(m_tempoLines.begin(), m_tempoLines.end(), line) == m_tempoLines.end()) m_tempoLines.push_back(line);
}

void CVerticalEventChunk::RemoveTempoLine(CTempoChunkData* line) { std::erase(m_tempoLines, line); }

void CVerticalEventChunk::SetArpeggio(std::unique_ptr<CArpeggioChunk> arpeggio)
{
    if (arpeggio) arpeggio->SetVerticalEvent(this);
    // The arpeggio's MIDI form is rebuilt (or the MIDI measure invalidated) by the score-to-MIDI
    // builder.
    m_arpeggio = std::move(arpeggio);
}

std::unique_ptr<CArpeggioChunk> CVerticalEventChunk::TakeArpeggio()
{
    if (m_arpeggio) m_arpeggio->SetVerticalEvent(nullptr);
    return std::move(m_arpeggio);
}

void CVerticalEventChunk::SetDynamics(CDynaSymbolChunk* mark)
{
    if (mark == m_dynamics) return;
    if (m_dynamics) m_dynamics->RemoveGovernedEvent(this);
    m_dynamics = mark;
    if (mark) mark->AddGovernedEvent(this);
}

int CVerticalEventChunk::GetDynamicsVelocity() const { return m_dynamics ? m_dynamics->GetVelocity() : -1; }

int CVerticalEventChunk::GetMaxAccidentalWidth() const
{
    int widest = 0;
    for (const auto& v : m_voices)
        if (IsStem(v.get())) widest = std::max(widest, static_cast<const CStemChunk*>(v.get())->GetAccidentalWidth());
    return widest;
}

CDurationChunk* CVerticalEventChunk::AddDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot)
{
    CDurationChunk* e = PlaceDurationChunk(std::move(entry), slot);
    // The arpeggio's MIDI form follows with the MIDI builder.
    if (e) {
        RecalcBarTimes(*this);
        UpdateVoicePlacement();
    }
    return e;
}

CDurationChunk* CVerticalEventChunk::PlaceDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot)
{
    if (!entry) return nullptr;
    if (slot == -1) slot = GetFirstFreeVoice();
    // Four slots only: any other voice is refused (the entry goes with the pointer).
    if (slot < 0 || slot >= kVoices || m_voices[static_cast<size_t>(slot)]) return nullptr;
    CDurationChunk* e = entry.get();
    e->SetVerticalEvent(this);
    e->SetVoiceIndex(slot);
    m_voices[static_cast<size_t>(slot)] = std::move(entry);
    return e;
}

std::unique_ptr<CDurationChunk> CVerticalEventChunk::RemoveDurationChunk(CDurationChunk* entry)
{
    for (auto& v : m_voices) {
        if (!entry || v.get() != entry) continue;
        std::unique_ptr<CDurationChunk> out = std::move(v);
        out->SetVerticalEvent(nullptr);
        out->SetVoiceIndex(-1);
        RecalcBarTimes(*this);
        UpdateVoicePlacement();
        return out;
    }
    return nullptr;
}

bool CVerticalEventChunk::MoveVoice(int from, int to)
{
    if (from < 0 || from >= kVoices || to < 0 || to >= kVoices || from == to) return false;
    auto& source = m_voices[static_cast<size_t>(from)];
    auto& target = m_voices[static_cast<size_t>(to)];
    if (!source || target) return false;
    target = std::move(source);
    target->SetVoiceIndex(to);
    return true;
}

int CVerticalEventChunk::CountVoices(bool stemsOnly) const
{
    return static_cast<int>(std::count_if(m_voices.begin(), m_voices.end(), [stemsOnly](const auto& v) {
        return v && (!stemsOnly || v->GetTag() == TAG_STEM);
    }));
}

int CVerticalEventChunk::GetFirstFreeVoice() const
{
    for (int i = 0; i < kVoices; ++i)
        if (!m_voices[static_cast<size_t>(i)]) return i;
    return -1;
}

int CVerticalEventChunk::GetDuration(bool full) const
{
    int longest = 0;
    for (const auto& v : m_voices)
        if (v) longest = std::max(longest, v->GetDuration(full));
    return longest;
}

int CVerticalEventChunk::GetShortestDuration(bool full) const
{
    int shortest = 0;
    for (const auto& v : m_voices) {
        if (!v) continue;
        const int d = v->GetDuration(full);
        if (d != 0 && (shortest == 0 || d < shortest)) shortest = d;
    }
    return shortest;
}

int CVerticalEventChunk::SortVoicesByVoiceOrder(std::array<int, kVoices>& order) const
{
    int count = 0;
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) order[static_cast<size_t>(count++)] = i;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int a = m_voices[static_cast<size_t>(order[static_cast<size_t>(i)])]->GetVoiceOrder();
            const int b = m_voices[static_cast<size_t>(order[static_cast<size_t>(j)])]->GetVoiceOrder();
            if (b < a) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        }
    }
    for (int i = count; i < kVoices; ++i) order[static_cast<size_t>(i)] = -1;
    return count;
}

void CVerticalEventChunk::ResetGraceLeadIns()
{
    m_graceLeadIn = 0;
    for (const auto& v : m_voices)
        if (v) v->SetGraceTail(0);
}

tagVeLyric CVerticalEventChunk::GetLyric(int verse) const
{
    if (verse < 0 || verse >= GetLyricCount()) return {};
    return m_lyrics[static_cast<size_t>(verse)];
}

int CVerticalEventChunk::GetLyricWidth(int verse) const { return GetLyric(verse).width; }

void CVerticalEventChunk::SetLyricWidth(int verse, int width)
{
    if (verse >= 0 && verse < GetLyricCount()) m_lyrics[static_cast<size_t>(verse)].width = width;
}

int CVerticalEventChunk::SetLyric(const tagVeLyric& lyric, int verse)
{
    // The count is stored in one byte: verses 0..254 only.
    if (verse < 0 || verse >= kMaxVerses) return GetLyricCount();
    const bool grows = GetLyricCount() < verse + 1;
    if (grows) {
        if (lyric.empty) return GetLyricCount();
        m_lyrics.resize(static_cast<size_t>(verse) + 1);
    }
    m_lyrics[static_cast<size_t>(verse)] = lyric;
    if (lyric.empty) TrimLyrics();
    if (CMeasure* measure = GetMeasure()) measure->UpdateLyricLineCount();
    // The MIDI lyric text of verse 0 is updated by the score-to-MIDI builder once it exists.
    return GetLyricCount();
}

void CVerticalEventChunk::TrimLyrics()
{
    while (!m_lyrics.empty() && m_lyrics.back().empty) m_lyrics.pop_back();
}

bool CVerticalEventChunk::CanPlaceAt(int position, int& proposal) const
{
    const bool allowed = CanPlaceOwn(position, proposal);
    // The events the arpeggio joins on other staves must take the position (or the proposal)
    // too; when they cannot, the event stays.
    if (m_arpeggio && !m_arpeggio->CanMoveLinkedEvents(allowed ? position : proposal, true, true)) {
        proposal = GetPosition();
        return false;
    }
    return allowed;
}

bool CVerticalEventChunk::CanPlaceOwn(int position, int& proposal) const
{
    const CMeasure* measure = GetMeasure();
    const int gap = measure ? measure->GetMinPositionGap() : 0;
    const int g = std::max(gap + gap / 4, 1);
    if (position < 1) {
        proposal = 1;
        return false;
    }
    proposal = position;
    if (!measure) return true;
    const int own = GetPosition();
    auto* self = const_cast<CVerticalEventChunk*>(this);
    bool allowed = true;
    if (position > own) {
        for (DWORD tag : {TAG_VERT, TAG_CLEF}) {
            const CMeasureChunk* next = measure->FindNextChunk(self, tag);
            if (!next || (tag == TAG_CLEF && next->GetPosition() == 0)) continue;
            const long long limit = static_cast<long long>(next->GetPosition()) - g;
            if (proposal > limit) {
                proposal = static_cast<int>(std::max<long long>(limit, own));
                allowed = false;
            }
        }
    } else if (position < own) {
        for (DWORD tag : {TAG_VERT, TAG_CLEF}) {
            const CMeasureChunk* prev = measure->FindPrevChunk(self, tag);
            if (!prev) continue;
            const long long limit = static_cast<long long>(prev->GetPosition()) + g;
            if (proposal < limit) {
                proposal = static_cast<int>(std::min<long long>(limit, own));
                allowed = false;
            }
        }
    }
    return allowed;
}

bool CVerticalEventChunk::HasLoadFault() const
{
    if (m_loadFault || (m_arpeggio && m_arpeggio->HasLoadFault())) return true;
    return std::any_of(m_voices.begin(), m_voices.end(), [](const auto& v) { return v && v->HasLoadFault(); });
}

CScoreObject* CVerticalEventChunk::FindChild(DWORD id)
{
    for (const auto& v : m_voices)
        if (v && v->GetId() == id) return v.get();
    if (m_arpeggio && m_arpeggio->GetId() == id) return m_arpeggio.get();
    return nullptr;
}

void CVerticalEventChunk::Deselect()
{
    for (const auto& v : m_voices)
        if (v) v->Deselect();
    if (m_arpeggio) m_arpeggio->Deselect();
    CVeBaseChunk::Deselect();
}

void CVerticalEventChunk::SetMarked(BOOL flag)
{
    CVeBaseChunk::SetMarked(flag);
    for (const auto& v : m_voices)
        if (v) v->SetMarked(flag);
    if (m_arpeggio) m_arpeggio->SetMarked(flag);
}

void CVerticalEventChunk::MarkSelected()
{
    m_marked = 0;
    for (const auto& v : m_voices) {
        if (!v) continue;
        v->MarkSelected();
        if (v->IsMarked()) m_marked = 1;
    }
    // The arpeggio marks itself; it does not decide the event's mark.
    if (m_arpeggio) m_arpeggio->MarkSelected();
}

void CVerticalEventChunk::CollectObjects(CScoreObjectList& list)
{
    for (const auto& v : m_voices)
        if (v) v->CollectObjects(list);
    if (m_arpeggio) m_arpeggio->CollectObjects(list);
    list.push_back(this);
}

void CVerticalEventChunk::InitLinks()
{
    CMeasureChunk::InitLinks();
    LinkedIds()[kLinkVoices].resize(5, 0);
}

void CVerticalEventChunk::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);
    InitLinks();
    m_grace = stream.ReadByte() != 0 ? 1 : 0;
    auto& ids = LinkedIds()[kLinkVoices];
    for (size_t i = 0; i < 5; ++i) ids[i] = stream.ReadDword();
    // One entry in two slots would have two owners.
    if (HasRepeatedId(std::span<const DWORD>(ids.data(), 4))) m_loadFault = true;
    const int count = stream.ReadByte();
    m_lyrics.assign(static_cast<size_t>(count), tagVeLyric());
    for (auto& lyric : m_lyrics) {
        if (stream.IsOverrun()) break;
        if (stream.ReadByte() == 1) {
            lyric = tagVeLyric();
            continue;
        }
        lyric.verse = stream.ReadByte();
        lyric.separator = static_cast<char>(stream.ReadByte());
        lyric.text = stream.ReadCString(QSN_CODE_1252);
        lyric.empty = false;
    }
}

void CVerticalEventChunk::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const auto& ids = LinkedIds()[kLinkVoices];
    if (tag == TAG_ARPG) {
        const DWORD id = candidate->GetId();
        if (id == 0 || ids[kArpeggioSlot] != id || m_arpeggio.get() == candidate.Get()) return;
        // An arpeggio that another event took, or a second one for the slot, has two owners.
        std::unique_ptr<CArpeggioChunk> owned = m_arpeggio ? nullptr : candidate.TakeAs<CArpeggioChunk>();
        if (!owned) {
            m_loadFault = true;
            return;
        }
        // The arpeggio's record names its event: one naming another event is damaged.
        const auto& eventRow = owned->LinkedIds()[CArpeggioChunk::kLinkEvent];
        if (eventRow.empty() || eventRow[0] != GetId()) m_loadFault = true;
        SetArpeggio(std::move(owned));
        return;
    }
    if (tag != TAG_STEM && tag != TAG_REST) {
        CMeasureChunk::ResolveLink(candidate);
        return;
    }
    const DWORD id = candidate->GetId();
    int slot = -1;
    for (int i = 0; i < kVoices && slot < 0; ++i)
        if (id != 0 && ids[static_cast<size_t>(i)] == id) slot = i;
    if (slot < 0) return;
    auto* entry = KindCast<CDurationChunk, CStemChunk>(candidate.Get());
    if (!entry || entry->GetVerticalEvent() == this) return;
    // An entry that names another event, or that another event took, would have two owners.
    if (m_voices[static_cast<size_t>(slot)] || entry->GetPendingEventId() != GetId()) {
        m_loadFault = true;
        return;
    }
    if (!candidate.Take().release()) {
        m_loadFault = true;
        return;
    }
    std::unique_ptr<CDurationChunk> owned(entry);   // cast above: held as its class at once
    // The bars' times are computed once the whole grid is linked (the load's time pass).
    int s = slot;
    PlaceDurationChunk(std::move(owned), s);
}

void CVerticalEventChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(m_grace, 1);
    for (const auto& v : m_voices) stream.Write(v && (!markedOnly || v->IsMarked()) ? v->GetId() : 0, 4);
    // The arpeggio's id is written also when only marked elements are.
    stream.Write(m_arpeggio ? m_arpeggio->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_lyrics.size()), 1);
    for (const auto& lyric : m_lyrics) {
        if (lyric.empty) {
            stream.Write(1, 1);
            continue;
        }
        stream.Write(0, 1);
        stream.Write(static_cast<DWORD>(lyric.verse) & 0xFF, 1);
        stream.Write(static_cast<BYTE>(lyric.separator), 1);
        stream.WriteCString(lyric.text, QSN_CODE_1252);
    }
}

void CVerticalEventChunk::WriteChildren(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& v : m_voices)
        if (v && (!markedOnly || v->IsMarked())) v->Write(stream, markedOnly);
    if (m_arpeggio && (!markedOnly || m_arpeggio->IsMarked())) m_arpeggio->Write(stream, markedOnly);
}

void CVerticalEventChunk::ApplyVoiceAccidentals(CAccidentalState& state)
{
    for (const auto& v : m_voices) {
        if (v && v->GetTag() == TAG_STEM) static_cast<const CStemChunk*>(v.get())->ApplyAccidentals(state, kStaffKindOwn);
    }
}

void CVerticalEventChunk::ApplyAccidentals(CAccidentalState& state)
{
    EnsureVisitingCopies();
    CVeBaseChunk::ApplyAccidentals(state);
    for (const auto& v : m_voices) {
        if (!v || v->GetTag() != TAG_STEM) continue;
        auto* stem = static_cast<CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            CNoteChunk* note = stem->GetNote(n);
            note->RefreshStep();
            note->RefreshKeyAlteration();
            note->RefreshKey();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Voices

int CVerticalEventChunk::GetVoiceDuration(int voice, bool full) const
{
    const CDurationChunk* entry = GetVoiceEntry(voice);
    return entry ? entry->GetDuration(full) : 0;
}

CDurationChunk* CVerticalEventChunk::GetNextVoiceChunk(const CDurationChunk* after) const
{
    int from = 0;
    if (after) {
        from = -1;
        for (int i = 0; i < kVoices && from < 0; ++i)
            if (m_voices[static_cast<size_t>(i)].get() == after) from = i + 1;
        if (from < 0) return nullptr;
    }
    for (int i = from; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) return m_voices[static_cast<size_t>(i)].get();
    return nullptr;
}

bool CVerticalEventChunk::ApplyVoiceOrder(const std::array<int, kVoices>& order)
{
    std::array<bool, kVoices> used{};
    for (int from : order) {
        if (from < 0 || from >= kVoices || used[static_cast<size_t>(from)]) return false;
        used[static_cast<size_t>(from)] = true;
    }
    std::array<std::unique_ptr<CDurationChunk>, kVoices> reordered;
    for (size_t i = 0; i < reordered.size(); ++i) reordered[i] = std::move(m_voices[static_cast<size_t>(order[i])]);
    m_voices = std::move(reordered);
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) m_voices[static_cast<size_t>(i)]->SetVoiceIndex(i);
    const CMeasure* measure = GetMeasure();
    if (CSystem* bar = measure ? measure->GetSystem() : nullptr) bar->RecalcTimes();
    return true;
}

int CVerticalEventChunk::CountNotes() const
{
    int count = 0;
    for (const auto& v : m_voices)
        if (IsStem(v.get())) count += static_cast<const CStemChunk*>(v.get())->GetNoteCount();
    return count;
}

int CVerticalEventChunk::GetAverageVelocity() const
{
    long long sum = 0;
    int count = 0;
    for (const auto& v : m_voices) {
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n, ++count) sum += std::llabs(stem->GetNote(n)->GetVelocity());
    }
    return count ? static_cast<int>(sum / count) : 0;
}

int CVerticalEventChunk::GetMaxVoiceWidth() const
{
    int widest = 0;
    for (const auto& v : m_voices)
        if (v) widest = std::max(widest, v->GetWidth());
    return widest;
}

void CVerticalEventChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !GetsScreenItems()) return;
    const int x = GetX() + xOffset;
    // A hairline through every staff of the line; the voices' main items widen it.
    const int index = NewScreenItem(*pool, this, x, kHairlineLow, x + 1, kHairlineHigh, x);
    const bool showHidden = ShowsHiddenSymbols(GetMeasure());
    for (const auto& v : m_voices)
        if (v && (!v->IsHidden() || showHidden)) v->BuildItems(pool, unit, xOffset, index, list);
    if (m_arpeggio) m_arpeggio->BuildItems(pool, x, unit, list);
    CScreenItem* item = pool->Get(index);
    item->left -= 1;
    item->top -= 1;
    item->right += 1;
    item->bottom += 1;
    const int least = IsGrace() ? unit * 9 / 16 : unit * 9 / 8;
    if (item->right - item->left < least) item->right = item->left + least;
    list.push_back(static_cast<DWORD>(index));
}

void CVerticalEventChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    // The line-start marker (a lyric item) has its own point, built by the line staff.
    if (!pool || !item || (item->flags & ITEM_LYRIC)) return;
    const int upper = NewLinkPoint(*pool, list, this, item->value, kLinkUpper, 2, kLinkKindEvent);
    const int lower = NewLinkPoint(*pool, list, this, item->value, kLinkLower, 2, kLinkKindEvent);
    pool->Get(upper)->LinkPartner(lower);
}

void CVerticalEventChunk::UpdateVoicePlacement()
{
    CVoicePlacer placer(*this);
    placer.Run();
}

void CVerticalEventChunk::CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    for (const auto& v : m_voices)
        if (v) v->CollectTabNotes(notes);
}

int CVerticalEventChunk::GetMinTabFret() const
{
    int lowest = INT_MAX;
    for (const auto& v : m_voices)
        if (v) lowest = std::min(lowest, v->GetMinTabFret());
    return lowest;
}

void CVerticalEventChunk::AssignTabStrings(COperationTransaction* transaction)
{
    CTabFingering fingering;
    fingering.Assign(transaction, *this, -1);
    UpdateVoicePlacement();
}

CVerticalEventChunk* CVerticalEventChunk::GetNextVerticalEvent(bool withinMeasure, bool skipGrace) const
{
    const CMeasure* measure = GetMeasure();
    const CMeasureChunk* from = this;
    while (measure) {
        for (CMeasureChunk* c = measure->FindNextChunk(from, TAG_VERT); c; c = measure->FindNextChunk(c, TAG_VERT)) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(c);
            if (event && (!skipGrace || !event->IsGrace())) return event;
        }
        if (withinMeasure) break;
        measure = measure->GetNextMeasure();
        from = nullptr;
    }
    return nullptr;
}

CVerticalEventChunk* CVerticalEventChunk::GetPrevVerticalEvent(bool withinMeasure, bool skipGrace) const
{
    const CMeasure* measure = GetMeasure();
    const CMeasureChunk* from = this;
    while (measure) {
        for (CMeasureChunk* c = measure->FindPrevChunk(from, TAG_VERT); c; c = measure->FindPrevChunk(c, TAG_VERT)) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(c);
            if (event && (!skipGrace || !event->IsGrace())) return event;
        }
        if (withinMeasure) break;
        measure = measure->GetPrevMeasure();
        from = nullptr;
    }
    return nullptr;
}

void CVerticalEventChunk::ChangeGrace(COperationTransaction* transaction, bool grace)
{
    if (IsRecorded(transaction)) {
        transaction->Add(std::make_unique<COpVeGrace>(this, grace));
        return;
    }
    SetGrace(grace);
    RecalcBarTimes(*this);
}

void CVerticalEventChunk::ChangeLyric(COperationTransaction* transaction, int verse, const tagVeLyric& lyric)
{
    if (IsRecorded(transaction)) {
        transaction->Begin(IDS_SET_LYRIC);
        transaction->Add(std::make_unique<COpVeLyric>(this, verse, lyric));
        transaction->End();
        return;
    }
    SetLyric(lyric, verse);
}

// ---------------------------------------------------------------------------------------------
// Tools, selection, cleanup

bool CVerticalEventChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return false;
    if (flags & TOOL_FLAG_TOOL) {
        if (toolId == kToolRitenuto || toolId == kToolAccelerando || toolId == kToolDecel) return true;
        const CMeasure* measure = GetMeasure();
        if (toolId == kToolLyric) return !IsGrace() && !(measure && measure->IsOnOssiaStaff());
        const bool room = CountVoices(false) < kVoices;
        if (toolId >= kToolRestFirst && toolId <= kToolRestLast) return room && !IsGrace();
        const bool noteTool = IsGrace() ? toolId >= kToolGraceNoteFirst && toolId <= kToolGraceNoteLast
                                        : toolId >= kToolNoteFirst && toolId <= kToolNoteLast;
        if (noteTool && room) return true;
    }
    return (flags & kToolFlagsAnyTool) != 0;
}

bool CVerticalEventChunk::HasSelectedPart(DWORD tag) const
{
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [tag](const auto& v) { return v && (tag == 0 || v->GetTag() == tag) && v->IsSelected(); });
}

void CVerticalEventChunk::UnhighlightAll()
{
    Unhighlight();
    if (m_arpeggio) m_arpeggio->Unhighlight();
    for (const auto& v : m_voices) {
        if (!v) continue;
        v->Unhighlight();
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) stem->GetNote(n)->Unhighlight();
    }
}

bool CVerticalEventChunk::PruneIfEmpty(CScoreObjectList*)
{
    CMeasure* measure = GetMeasure();
    if (HasContent() || !measure) return false;
    // Destroys this event: nothing of it may be touched after the call.
    measure->RemoveChunk(this);
    return true;
}

void CVerticalEventChunk::SetPendingVoiceId(DWORD id, int slot)
{
    if (slot < 0 || slot > static_cast<int>(kArpeggioSlot)) return;
    if (LinkedIds().size() < 3) InitLinks();
    auto& row = LinkedIds()[kLinkVoices];
    if (row.size() <= kArpeggioSlot) row.resize(kArpeggioSlot + 1, 0);
    row[static_cast<size_t>(slot)] = id;
}

// ---------------------------------------------------------------------------------------------
// Edits

void CVerticalEventChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    // Slurs, ties and beams starting or ending at the voices and the tempo spans anchored here
    // follow the event once spanning elements are held. The voices are owned and move with it;
    // an arpeggio moves every event it joins, this one included.
    if (m_arpeggio) m_arpeggio->MoveLinkedEvents(transaction, position, true, true);
    else MoveOwnPosition(transaction, position);
}

void CVerticalEventChunk::MoveOwnPosition(COperationTransaction* transaction, int position)
{
    // Recorded or not, the move ends in SetPosition, which the copies follow.
    CVeBaseChunk::ChangePosition(transaction, position);
}

void CVerticalEventChunk::SetPosition(int position)
{
    CVeBaseChunk::SetPosition(position);
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow})
        if (copy && copy->GetPosition() != position) copy->ChangePosition(nullptr, position);
}

// ---------------------------------------------------------------------------------------------
// Visiting copies

CVisitingVe* CVerticalEventChunk::GetVisitingVe(DWORD staffKind) const
{
    if (staffKind == kStaffKindAbove) return m_visitingAbove;
    if (staffKind == kStaffKindBelow) return m_visitingBelow;
    return nullptr;
}

CVisitingVe* CVerticalEventChunk::GetVisitingVe(DWORD staffKind, bool create)
{
    if (staffKind != kStaffKindAbove && staffKind != kStaffKindBelow) return nullptr;
    CVisitingVe*& held = staffKind == kStaffKindAbove ? m_visitingAbove : m_visitingBelow;
    CMeasure* own = GetMeasure();
    if (held || !create || !own || !own->GetStaff()) return held;
    CMeasure* target = staffKind == kStaffKindAbove ? own->GetUpperMeasure(false) : own->GetLowerMeasure(false);
    if (!target) return nullptr;
    CSystemManager* grid = own->GetSystemManager();
    auto copy = std::make_unique<CVisitingVe>(grid ? grid->NewObjectId() : 0, this, staffKind);
    copy->CVeBaseChunk::SetPosition(GetPosition());
    // A full measure refuses the copy and frees it.
    auto* placed = static_cast<CVisitingVe*>(target->AddChunk(std::move(copy)));
    if (!placed) return nullptr;
    held = placed;
    target->RecalcPitches();
    return placed;
}

const CVeBaseChunk& CVerticalEventChunk::GetBaseFor(DWORD staffKind) const
{
    const CVisitingVe* copy = GetVisitingVe(staffKind);
    return copy ? static_cast<const CVeBaseChunk&>(*copy) : *this;
}

CVeBaseChunk& CVerticalEventChunk::GetBaseFor(DWORD staffKind)
{
    CVisitingVe* copy = GetVisitingVe(staffKind);
    return copy ? static_cast<CVeBaseChunk&>(*copy) : *this;
}

void CVerticalEventChunk::RefreshPitches()
{
    if (CMeasure* measure = GetMeasure()) measure->RecalcPitches();
    // The arpeggio's MIDI form is rebuilt by the score-to-MIDI builder.
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow})
        if (CMeasure* measure = copy ? copy->GetMeasure() : nullptr) measure->RecalcPitches();
}

void CVerticalEventChunk::ForgetVisiting(const CVisitingVe* copy)
{
    if (m_visitingAbove == copy) m_visitingAbove = nullptr;
    if (m_visitingBelow == copy) m_visitingBelow = nullptr;
}

void CVerticalEventChunk::EnsureVisitingCopies()
{
    bool above = false, below = false;
    for (const auto& v : m_voices) {
        if (!v || v->GetTag() != TAG_STEM) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            const DWORD bits = static_cast<DWORD>(stem->GetNote(n)->GetStaffBits());
            above = above || bits == kStaffKindAbove;
            below = below || bits == kStaffKindBelow;
        }
    }
    if (above) GetVisitingVe(kStaffKindAbove, true);
    if (below) GetVisitingVe(kStaffKindBelow, true);
}

void CVerticalEventChunk::DropVisitingCopies()
{
    for (CVisitingVe* copy : {m_visitingAbove, m_visitingBelow}) {
        if (!copy) continue;
        CMeasure* measure = copy->GetMeasure();
        // Destroyed here; it leaves this event as it goes. One in no list only forgets us.
        std::unique_ptr<CMeasureChunk> gone = measure ? measure->RemoveChunk(copy) : nullptr;
        if (!gone) copy->ClearOwner();
        gone.reset();
        ForgetVisiting(copy);
    }
}

bool CVerticalEventChunk::DetachFromMeasure(CMeasure* measure)
{
    if (measure && measure == GetMeasure()) DropVisitingCopies();
    return CVeBaseChunk::DetachFromMeasure(measure);
}

CVisitingVe::~CVisitingVe()
{
    if (m_owner) m_owner->ForgetVisiting(this);
}

void CVisitingVe::ApplyVoiceAccidentals(CAccidentalState& state)
{
    if (!m_owner) return;
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        const CDurationChunk* v = m_owner->GetVoiceEntry(i);
        if (v && v->GetTag() == TAG_STEM) static_cast<const CStemChunk*>(v)->ApplyAccidentals(state, static_cast<int>(m_staffKind));
    }
}

void CVisitingVe::ApplyAccidentals(CAccidentalState& state)
{
    CVeBaseChunk::ApplyAccidentals(state);
    if (!m_owner) return;
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        CDurationChunk* v = m_owner->GetVoiceEntry(i);
        if (!v || v->GetTag() != TAG_STEM) continue;
        auto* stem = static_cast<CStemChunk*>(v);
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            CNoteChunk* note = stem->GetNote(n);
            if (static_cast<DWORD>(note->GetStaffBits()) != m_staffKind) continue;
            note->RefreshStep();
            note->RefreshKeyAlteration();
            note->RefreshKey();
        }
    }
}

void CVisitingVe::ChangePosition(COperationTransaction*, int position)
{
    // Never recorded: the owner's recorded move brings the copy along when it is undone.
    CVeBaseChunk::SetPosition(position);
    if (CMeasure* measure = GetMeasure()) {
        measure->SortChunks();
        measure->RecalcPitches();
        measure->RecalcTimes();
    }
}

bool CVisitingVe::Delete(COperationTransaction*)
{
    CMeasure* measure = GetMeasure();
    if (!measure) return false;
    std::unique_ptr<CMeasureChunk> gone = measure->RemoveChunk(this);
    return gone != nullptr;
}

bool CVerticalEventChunk::Delete(COperationTransaction* transaction)
{
    if (!IsRecorded(transaction)) {
        // The arpeggio's whole chain goes (the pieces on other staves leave their events); the
        // voices and their notes go with the event; a tie to a note of another event is undone.
        if (m_arpeggio) m_arpeggio->Delete(transaction);
        return CVeBaseChunk::Delete(transaction);
    }
    // Step "Delete vertical event": each voice deletes itself (recording what brings it back),
    // then the grace flag is cleared and every verse recorded as it is, so that undo gives the
    // re-created event its own back, then the event itself goes.
    transaction->Begin(IDS_DELETE_VERTICAL_EVENT);
    std::vector<CDurationChunk*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (CDurationChunk* entry = GetVoiceEntry(i)) voices.push_back(entry);
    for (CDurationChunk* entry : voices) entry->Delete(transaction);
    // A voice that could not be deleted keeps the event: deleting it unrecorded would lose it.
    bool deleted = false;
    if (!HasContent()) {
        ChangeGrace(transaction, false);
        for (int verse = 0; verse < GetLyricCount(); ++verse) ChangeLyric(transaction, verse, GetLyric(verse));
        deleted = CVeBaseChunk::Delete(transaction);
    }
    transaction->End();
    return deleted;
}

int CVerticalEventChunk::DeleteSelectedParts(COperationTransaction* transaction)
{
    if (!IsRecorded(transaction)) {
        for (auto& v : m_voices)
            if (v && v->IsSelected()) v.reset();
    }
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) return i;
    Delete(transaction);
    return -1;
}

void CVerticalEventChunk::MergeVoicesInto(COperationTransaction* transaction, CVerticalEventChunk& target)
{
    // With a history: COpStemParamChg and COpDurationChunkChangeVe (undo operations, later issue).
    if (IsRecorded(transaction) || &target == this) return;
    // Beams are spanning elements that are not held yet: no voice of the target shares a beam
    // with a moving one, so every voice moves while the target has room.
    for (auto& slot : m_voices) {
        if (target.GetFirstFreeVoice() < 0) break;
        CDurationChunk* voice = slot.get();
        if (!voice) continue;
        for (int j = 0; j < kVoices; ++j) {
            CDurationChunk* other = target.GetVoiceEntry(j);
            if (!other || other->GetVoiceOrder() != voice->GetVoiceOrder()) continue;
            if (IsStemUp(other) && IsStemDownEntry(voice)) ChangeVoiceOrder(*other, other->GetVoiceOrder() + kVoiceOrderStep);
            else ChangeVoiceOrder(*voice, voice->GetVoiceOrder() + kVoiceOrderStep);
            break;
        }
        // Tablature stems joining one another come with tablature staves.
        MoveEntryTo(*this, voice, target);
    }
}

void CVerticalEventChunk::MoveSelectedVoicesTo(COperationTransaction* transaction, CVerticalEventChunk& target)
{
    if (IsRecorded(transaction) || &target == this) return;
    for (auto& slot : m_voices) {
        if (target.GetFirstFreeVoice() < 0) break;
        CDurationChunk* voice = slot.get();
        if (!voice || !voice->IsSelected()) continue;
        voice->Deselect();
        ChangeVoiceOrder(*voice, voice->GetVoiceOrder() + kVoiceOrderStep);
        MoveEntryTo(*this, voice, target);
    }
}

void CVerticalEventChunk::SplitSelectedVoices(COperationTransaction* transaction)
{
    CMeasure* measure = GetMeasure();
    if (IsRecorded(transaction) || !measure) return;
    const CVerticalEventChunk* prev = GetPrevVerticalEvent(true, false);
    const CVerticalEventChunk* next = GetNextVerticalEvent(true, false);
    const long long a = prev ? prev->GetPosition() : 0;
    const long long b = next ? next->GetPosition() : kContentEnd;
    const long long p = GetPosition();
    const long long f = (a + 2 * p) / 3;
    const long long d = (b + 2 * p) / 3;
    std::array<int, kVoices> order{};
    const int count = SortVoicesByVoiceOrder(order);
    std::array<CDurationChunk*, kVoices> entries{};
    for (int k = 0; k < count; ++k) entries[static_cast<size_t>(k)] = GetVoiceEntry(order[static_cast<size_t>(k)]);
    std::vector<CVerticalEventChunk*> made;
    for (int k = 0; k < count; ++k) {
        CDurationChunk* entry = entries[static_cast<size_t>(k)];
        if (!entry->IsSelected()) continue;
        CVerticalEventChunk* event = measure->InsertVerticalEvent(transaction, static_cast<int>(f + (d - f) * k / count));
        if (!event) break;
        // A split grace chord stays grace.
        event->SetGrace(IsGrace());
        MoveEntryTo(*this, entry, *event);
        made.push_back(event);
    }
    ChangePosition(transaction, GetPosition());
    for (CVerticalEventChunk* event : made) event->ChangePosition(transaction, event->GetPosition());
}

CVerticalEventChunk* CVerticalEventChunk::PasteInto(CMeasure* measure, COperationTransaction* transaction,
                                                    CPasteAssociationsMap* associations, DWORD filter, int offset) const
{
    if (!measure) return nullptr;
    const bool recorded = IsRecorded(transaction);
    long long n = static_cast<long long>(GetPosition()) + offset;
    CMeasure* target = measure;
    while (n > kContentEnd) {
        target = target->GetNextMeasure();
        if (!target) return nullptr;
        n -= kContentEnd;
    }
    const int position = static_cast<int>(std::max(n, 0LL));
    CVerticalEventChunk* existing = target->FindNearestVert(position, 0);
    // With a history the insert, the grace flag, the voices and the verses are recorded.
    CVerticalEventChunk* pasted = target->InsertVerticalEvent(transaction, position);
    if (!pasted) return nullptr;
    if (recorded) {
        if (IsGrace()) pasted->ChangeGrace(transaction, true);
    } else {
        pasted->SetGrace(IsGrace());
    }
    for (int i = 0; i < kVoices; ++i)
        if (const CDurationChunk* voice = GetVoiceEntry(i)) PasteVoice(*voice, *pasted, i, transaction, associations, filter);
    for (int v = 0; v < GetLyricCount(); ++v) {
        if (recorded) pasted->ChangeLyric(transaction, v, m_lyrics[static_cast<size_t>(v)]);
        else pasted->SetLyric(m_lyrics[static_cast<size_t>(v)], v);
    }
    // Merging into a close event moves voices between events, which is not recorded: with a
    // history the copy stays an event of its own.
    if (!recorded && existing && existing->IsGrace() == IsGrace() && !HoldsBeamsOrTies(*this) &&
        std::llabs(static_cast<long long>(existing->GetPosition()) - position) < target->GetMinPositionGap()) {
        pasted->MergeVoicesInto(transaction, *existing);
        if (!pasted->HasContent()) {
            pasted->Delete(transaction);
            pasted = existing;
        }
    }
    // The arpeggio comes with a copy that stays an event of its own (one merged away would take
    // its arpeggio, and the association, with it).
    if (m_arpeggio && pasted != existing) m_arpeggio->PasteInto(*pasted, transaction, associations);
    // Entered once the event that holds the copy is known, so no entry names a deleted event.
    if (associations) associations->Add(GetId(), pasted);
    return pasted;
}

void CVerticalEventChunk::PasteVoice(const CDurationChunk& voice, CVerticalEventChunk& target, int slot, COperationTransaction* transaction,
                                     CPasteAssociationsMap* associations, DWORD) const
{
    // Each kind of entry pastes itself: rests, stems with their notes.
    voice.PasteInto(&target, slot, transaction, associations);
}

void CVerticalEventChunk::FixPermanentVoices(COperationTransaction* transaction, int voice)
{
    // With a history: COpStemParamChg for each permanent voice (undo operations, later issue).
    if (IsRecorded(transaction) || voice < 0 || voice >= kVoices) return;
    for (int i = 0; i < kVoices; ++i) {
        CDurationChunk* entry = m_voices[static_cast<size_t>(i)].get();
        if (!entry) continue;
        if (i == voice) entry->SetPermanentVoice(voice);
        else if (entry->GetPermanentVoice() >= 0 && entry->GetPermanentVoice() != i) entry->SetPermanentVoice(-1);
    }
}

void CVerticalEventChunk::SwapSelectedVoicePlacement(COperationTransaction* transaction)
{
    if (IsRecorded(transaction)) return;
    std::array<CDurationChunk*, 2> picked{};
    size_t found = 0;
    for (const auto& v : m_voices)
        if (v && v->IsSelected() && found < picked.size()) picked[found++] = v.get();
    if (found < picked.size()) return;
    CDurationChunk& first = *picked[0];
    CDurationChunk& second = *picked[1];
    const int a = first.GetVoiceOrder();
    const int b = second.GetVoiceOrder();
    if (a == b) {
        if (first.GetXOffset() <= second.GetXOffset()) ChangeVoiceOrder(first, a + kVoiceOrderStep);
        else ChangeVoiceOrder(second, b + kVoiceOrderStep);
    } else {
        ChangeVoiceOrder(first, b);
        ChangeVoiceOrder(second, a);
    }
    // The layout re-places the voices (vertical placement pass) once it exists.
}

bool CVerticalEventChunk::PutDurationChunk(CDurationChunk* entry, int slot, int otherSlot)
{
    if (!entry || slot < 0 || slot >= kVoices || otherSlot < 0 || otherSlot >= kVoices) return false;
    int from = -1;
    for (int i = 0; i < kVoices && from < 0; ++i)
        if (m_voices[static_cast<size_t>(i)].get() == entry) from = i;
    if (from < 0) return false;
    if (from == slot) return true;
    const auto at = [this](int i) -> std::unique_ptr<CDurationChunk>& { return m_voices[static_cast<size_t>(i)]; };
    // The occupant may only go where the entry was or into an empty slot: no entry is lost.
    if (at(slot) && otherSlot != from && at(otherSlot)) return false;
    std::unique_ptr<CDurationChunk> moving = std::move(at(from));
    std::unique_ptr<CDurationChunk> occupant = std::move(at(slot));
    if (occupant) {
        at(otherSlot) = std::move(occupant);
        at(otherSlot)->SetVoiceIndex(otherSlot);
    }
    at(slot) = std::move(moving);
    at(slot)->SetVoiceIndex(slot);
    RecalcBarTimes(*this);
    return true;
}

void CVerticalEventChunk::MarkVoices(const std::vector<CDurationChunk*>& voices, bool clearOthers)
{
    for (const auto& v : m_voices) {
        if (!v) continue;
        if (std::find(voices.begin(), voices.end(), v.get()) != voices.end()) v->SetMarked(TRUE);
        else if (clearOthers) v->SetMarked(FALSE);
    }
    m_marked = 1;
}

void CVerticalEventChunk::ChangeVelocity(COperationTransaction* transaction, int velocity)
{
    for (const auto& v : m_voices) {
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) stem->GetNote(n)->ChangeVelocity(transaction, velocity);
    }
}

void CVerticalEventChunk::RefreshKeys()
{
    for (const auto& v : m_voices) {
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) stem->GetNote(n)->RefreshKey();
    }
}

void CVerticalEventChunk::ClearSelectedArticulations(COperationTransaction* transaction)
{
    // With a history each stem's articulations are recorded (undo operations, later issue); the
    // stems' slurs are deleted with them once slurs are held.
    if (IsRecorded(transaction)) return;
    for (const auto& v : m_voices) {
        if (!IsStem(v.get()) || !v->IsSelected()) continue;
        tagStemArticulation defaults;
        defaults.SetDefaults();
        static_cast<CStemChunk*>(v.get())->SetArticulation(defaults);
    }
}

void CVerticalEventChunk::RearrangeNotes()
{
    for (const auto& v : m_voices)
        if (IsStem(v.get())) static_cast<CStemChunk*>(v.get())->RearrangeNoteHeads();
}
