#include "score/elements/VerticalEventChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kStaffBitsOwn = 0x80000;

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
    m_stateBefore = state;
    ApplyVoiceAccidentals(state);
    m_stateAfter = state;
}

// ---------------------------------------------------------------------------------------------
// Vertical events

CVerticalEventChunk::CVerticalEventChunk(DWORD id) : CVeBaseChunk(TAG_VERT, id) { InitLinks(); }

CVerticalEventChunk::~CVerticalEventChunk()
{
    for (auto& v : m_voices) v.reset();
}

CDurationChunk* CVerticalEventChunk::GetVoiceEntry(int voice) const
{
    return voice >= 0 && voice < kVoices ? m_voices[static_cast<size_t>(voice)].get() : nullptr;
}

CDurationChunk* CVerticalEventChunk::AddDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot)
{
    if (!entry) return nullptr;
    if (slot == -1) slot = GetFirstFreeVoice();
    // Four slots only: any other voice is refused (the entry goes with the pointer).
    if (slot < 0 || slot >= kVoices || m_voices[static_cast<size_t>(slot)]) return nullptr;
    CDurationChunk* e = entry.get();
    e->SetVerticalEvent(this);
    e->SetVoiceIndex(slot);
    m_voices[static_cast<size_t>(slot)] = std::move(entry);
    // The arpeggio, the voice layout and the bar's time pass follow once they exist.
    return e;
}

std::unique_ptr<CDurationChunk> CVerticalEventChunk::RemoveDurationChunk(CDurationChunk* entry)
{
    for (auto& v : m_voices) {
        if (!entry || v.get() != entry) continue;
        std::unique_ptr<CDurationChunk> out = std::move(v);
        out->SetVerticalEvent(nullptr);
        out->SetVoiceIndex(-1);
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
    // The measure's lyric line count and the MIDI lyric text follow once they exist.
    return GetLyricCount();
}

void CVerticalEventChunk::TrimLyrics()
{
    while (!m_lyrics.empty() && m_lyrics.back().empty) m_lyrics.pop_back();
}

bool CVerticalEventChunk::CanPlaceAt(int position, int& proposal) const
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
    // An arpeggio asks the events it joins once arpeggios exist.
    return allowed;
}

bool CVerticalEventChunk::HasLoadFault() const
{
    if (m_loadFault) return true;
    return std::any_of(m_voices.begin(), m_voices.end(), [](const auto& v) { return v && v->HasLoadFault(); });
}

CScoreObject* CVerticalEventChunk::FindChild(DWORD id)
{
    for (const auto& v : m_voices)
        if (v && v->GetId() == id) return v.get();
    return nullptr;
}

void CVerticalEventChunk::Deselect()
{
    for (const auto& v : m_voices)
        if (v) v->Deselect();
    CVeBaseChunk::Deselect();
}

void CVerticalEventChunk::SetMarked(BOOL flag)
{
    CVeBaseChunk::SetMarked(flag);
    for (const auto& v : m_voices)
        if (v) v->SetMarked(flag);
}

void CVerticalEventChunk::MarkSelected()
{
    m_marked = 0;
    for (const auto& v : m_voices) {
        if (!v) continue;
        v->MarkSelected();
        if (v->IsMarked()) m_marked = 1;
    }
}

void CVerticalEventChunk::CollectObjects(CScoreObjectList& list)
{
    for (const auto& v : m_voices)
        if (v) v->CollectObjects(list);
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
    if (HasRepeatedId({ids[0], ids[1], ids[2], ids[3]})) m_loadFault = true;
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
    if (tag != TAG_STEM && tag != TAG_REST) {
        // Arpeggios are elements of their own that are not held yet.
        CMeasureChunk::ResolveLink(candidate);
        return;
    }
    const auto& ids = LinkedIds()[kLinkVoices];
    const DWORD id = candidate->GetId();
    int slot = -1;
    for (int i = 0; i < kVoices && slot < 0; ++i)
        if (id != 0 && ids[static_cast<size_t>(i)] == id) slot = i;
    if (slot < 0) return;
    auto* entry = dynamic_cast<CDurationChunk*>(candidate.Get());
    if (!entry || entry->GetVerticalEvent() == this) return;
    // An entry that names another event, or that another event took, would have two owners.
    if (m_voices[static_cast<size_t>(slot)] || entry->GetPendingEventId() != GetId()) {
        m_loadFault = true;
        return;
    }
    std::unique_ptr<CDurationChunk> owned = candidate.TakeAs<CDurationChunk>();
    if (!owned) {
        m_loadFault = true;
        return;
    }
    int s = slot;
    AddDurationChunk(std::move(owned), s);
}

void CVerticalEventChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureChunk::WriteBody(stream, markedOnly);
    stream.Write(m_grace, 1);
    for (const auto& v : m_voices) stream.Write(v && (!markedOnly || v->IsMarked()) ? v->GetId() : 0, 4);
    stream.Write(0, 4);   // the arpeggio's id: arpeggios are not held yet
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
}

void CVerticalEventChunk::ApplyVoiceAccidentals(CAccidentalState& state)
{
    for (const auto& v : m_voices) {
        if (v && v->GetTag() == TAG_STEM) static_cast<const CStemChunk*>(v.get())->ApplyAccidentals(state, kStaffBitsOwn);
    }
}

void CVerticalEventChunk::ApplyAccidentals(CAccidentalState& state)
{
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
