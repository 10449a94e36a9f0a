#include "score/elements/StemChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A position word in placement units (one step = 256), wrapping like the 32-bit word it is.
int Place(int position) { return static_cast<int>(static_cast<unsigned>(position) << 8); }
int Add(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

// -1 the staff above, +1 the staff below, 0 the own staff.
int StaffIndexOf(int position)
{
    switch (position & 0x2F0000) {
    case 0x200000: return -1;
    case 0x10000: return 1;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Articulations

void tagStemArticulation::SetDefaults()
{
    bytes.fill(0);
    // The play percentages are the hidden application settings 1068, 1064 and 1065 once the
    // settings reach the elements; these are their registered defaults.
    bytes[10] = kDefaultStaccatoPercent;
    bytes[11] = kDefaultTenutoPercent;
    bytes[12] = kDefaultAccentPercent;
}

bool tagStemArticulation::HasMarksAbove() const
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] < 0) return true;
    return bytes[8] < 0 || bytes[9] != 0;
}

bool tagStemArticulation::HasMarksBelow() const
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] > 0) return true;
    return false;
}

void tagStemArticulation::ClearMarksAbove()
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] < 0) bytes[static_cast<size_t>(i)] = 0;
    bytes[8] = 0;
    bytes[9] = 0;
}

void tagStemArticulation::ClearMarksBelow()
{
    for (int i = 0; i <= 6; ++i)
        if (bytes[static_cast<size_t>(i)] > 0) bytes[static_cast<size_t>(i)] = 0;
}

// ---------------------------------------------------------------------------------------------
// Stems

CStemChunk::CStemChunk(DWORD id, int kind, int dots)
    : CDurationChunk(TAG_STEM, id, kind, dots), m_stemHeight(GetKind() >= 3 ? kDefaultStemHeight : 0)
{
    InitLinks();
    m_articulation.SetDefaults();
}

CStemChunk::~CStemChunk() = default;

CNoteChunk* CStemChunk::GetNote(int i) const
{
    return i >= 0 && i < GetNoteCount() ? m_notes[static_cast<size_t>(i)].get() : nullptr;
}

CNoteChunk* CStemChunk::AddNote(std::unique_ptr<CNoteChunk> note)
{
    if (!note) return nullptr;
    CNoteChunk* n = note.get();
    n->SetStem(this);
    m_notes.push_back(std::move(note));
    RearrangeNoteHeads();
    // The beam, the arpeggio and the MIDI groups refresh themselves once they exist.
    return n;
}

std::unique_ptr<CNoteChunk> CStemChunk::RemoveNote(CNoteChunk* note)
{
    const auto it = std::find_if(m_notes.begin(), m_notes.end(), [note](const auto& n) { return n.get() == note; });
    if (it == m_notes.end()) return nullptr;
    std::unique_ptr<CNoteChunk> out = std::move(*it);
    m_notes.erase(it);
    out->SetStem(nullptr);
    RearrangeNoteHeads();
    return out;
}

CNoteChunk* CStemChunk::NewNote(DWORD id, int position)
{
    // The MIDI note is made by the score-to-MIDI builder once it exists.
    return AddNote(std::make_unique<CNoteChunk>(id, position, ACC_NONE));
}

void CStemChunk::SortNotes()
{
    std::stable_sort(m_notes.begin(), m_notes.end(),
                     [](const auto& a, const auto& b) { return a->GetPositionWord() < b->GetPositionWord(); });
    m_top = m_notes.empty() ? 0 : m_notes.back()->GetPositionWord();
    m_bottom = m_notes.empty() ? 0 : m_notes.front()->GetPositionWord();
}

void CStemChunk::PlaceNoteHeads()
{
    m_leftHighest.fill(0);
    m_rightHighest.fill(0);
    m_leftLowest.fill(INT_MAX);
    m_rightLowest.fill(INT_MAX);
    const bool down = IsStemDown();
    const int normalSide = down ? 0 : 1;   // right of the stem line for a stem down, left for up
    long long previous = 0;
    bool displaced = false;
    const size_t count = m_notes.size();
    for (size_t k = 0; k < count; ++k) {
        CNoteChunk* note = m_notes[down ? count - 1 - k : k].get();
        const long long word = note->GetPositionWord();
        if (std::llabs(word - previous) > 1 || displaced) {
            note->SetSide(normalSide);
            displaced = false;
        } else {
            note->SetSide(1 - normalSide);
            displaced = true;
        }
        previous = word;
        const size_t staff = static_cast<size_t>(StaffIndexOf(note->GetPositionWord()) + 1);
        const int step = note->GetStepPart();
        auto& highest = note->GetSide() == 1 ? m_leftHighest : m_rightHighest;
        auto& lowest = note->GetSide() == 1 ? m_leftLowest : m_rightLowest;
        highest[staff] = std::max(highest[staff], step);
        lowest[staff] = std::min(lowest[staff], step);
    }
    // The vertical event re-places its voices with the layout.
}

void CStemChunk::SetStemHeightDirect(int height)
{
    m_stemHeight = height;
    PlaceNoteHeads();
}

int CStemChunk::GetEffectiveStemHeight() const
{
    if (GetKind() <= 2) return 0;
    if (HasBeam() && m_beamHeight != INT_MAX) return m_beamHeight;
    return m_stemHeight;
}

bool CStemChunk::IsStemDown() const { return GetKind() <= 2 || GetEffectiveStemHeight() <= 0; }

bool CStemChunk::IsGrace() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event && event->IsGrace();
}

int CStemChunk::GetStemTip() const { return Add(m_stemHeight, Place(IsStemDown() ? m_bottom : m_top)); }

bool CStemChunk::HasLeftHeads() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->GetSide() == 1; });
}

bool CStemChunk::HasRightHeads() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const auto& n) { return n->GetSide() == 0; });
}

void CStemChunk::ApplyAccidentals(CAccidentalState& state, int staffBits) const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    const CClefChunk* clef = event ? event->GetClef() : nullptr;
    if (!clef || clef->GetKind() == CLEF_PERCUSSION) return;
    for (const auto& note : m_notes) {
        const int code = note->GetAccidental();
        if (note->GetStaffBits() != staffBits || (code & 0xFC) == 0 || (code & ACC_PARENTHESIS)) continue;
        // Notes on a neighbouring staff take that staff's clef once visiting copies exist.
        const CClefChunk* own = note->GetClef();
        if (!own || own->GetKind() == CLEF_TABLATURE) continue;
        const int step = own->PositionToDiatonic(note->GetStepPart());
        // The state has 11 octaves: a step outside them has no cell.
        if (step < 0 || step >= kAccidentalStateSize) continue;
        int alteration = 0;
        if (CNoteChunk::AlterationOfCode(code, alteration)) state[static_cast<size_t>(step / 7 * 7 + step % 7)] = alteration;
    }
}

void CStemChunk::RefreshSteps(int staffBits)
{
    for (const auto& note : m_notes)
        if (note->GetStaffBits() == staffBits) note->RefreshStep();
}

int CStemChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_HALF_BEAM: return m_halfBeam;
    case PARAM_STACCATO_PERCENT: return static_cast<BYTE>(m_articulation.bytes[10]);
    case PARAM_TENUTO_PERCENT: return static_cast<BYTE>(m_articulation.bytes[11]);
    case PARAM_ACCENT_PERCENT: return static_cast<BYTE>(m_articulation.bytes[12]);
    default: return CDurationChunk::GetParam(id);
    }
}

void CStemChunk::SetParam(int id, int value)
{
    switch (id) {
    case PARAM_HALF_BEAM: m_halfBeam = value != 0 ? 1 : 0; break;
    case PARAM_STACCATO_PERCENT: m_articulation.bytes[10] = static_cast<signed char>(value & 0xFF); break;
    case PARAM_TENUTO_PERCENT: m_articulation.bytes[11] = static_cast<signed char>(value & 0xFF); break;
    case PARAM_ACCENT_PERCENT: m_articulation.bytes[12] = static_cast<signed char>(value & 0xFF); break;
    default: CDurationChunk::SetParam(id, value); break;
    }
    // The MIDI measure is invalidated and flushed once the MIDI model is joined to the score.
}

int CStemChunk::GetTopExtent(bool ownStemOnly) const
{
    const int top = Place(m_top);
    if (ownStemOnly) return GetStemLength() > 0 ? Add(GetStemLength(), top) : top;
    if (!IsStemDown() && GetKind() >= 3) return Add(GetEffectiveStemHeight(), top);
    return top;
}

int CStemChunk::GetBottomExtent(bool ownStemOnly) const
{
    const int bottom = Place(m_bottom);
    if (ownStemOnly) return GetStemLength() < 1 ? Add(GetStemLength(), bottom) : bottom;
    if (IsStemDown() && GetKind() >= 3) return Add(GetEffectiveStemHeight(), bottom);
    return bottom;
}

int CStemChunk::GetWidth() const
{
    int width = GetXOffset();
    if (HasLeftHeads()) width += 4;
    if (HasRightHeads() || (GetKind() >= 5 && !HasBeam())) width += 4;
    return width;
}

UINT CStemChunk::GetToolId() const { return 16399 + static_cast<UINT>(GetKind()); }

CScoreObject* CStemChunk::FindChild(DWORD id)
{
    for (const auto& n : m_notes)
        if (n->GetId() == id) return n.get();
    return nullptr;
}

void CStemChunk::Select()
{
    CDurationChunk::Select();
    for (const auto& n : m_notes) n->Select();
}

void CStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (const auto& n : m_notes) n->Deselect();
}

void CStemChunk::SetMarked(BOOL flag)
{
    CDurationChunk::SetMarked(flag);
    for (const auto& n : m_notes) n->SetMarked(flag);
}

void CStemChunk::MarkSelected() { SetMarked(IsSelected()); }

void CStemChunk::CollectObjects(CScoreObjectList& list)
{
    for (const auto& n : m_notes) n->CollectObjects(list);
    list.push_back(this);
}

void CStemChunk::InitLinks()
{
    CDurationChunk::InitLinks();
}

void CStemChunk::Read(CQsnReadStream& stream)
{
    CDurationChunk::Read(stream);
    const WORD version = stream.GetVersion();
    auto& a = m_articulation.bytes;
    for (int i = 0; i < 9; ++i) a[static_cast<size_t>(i)] = static_cast<signed char>(stream.ReadByte());
    a[9] = version >= kVersionSforzato ? static_cast<signed char>(stream.ReadByte()) : 0;
    a[12] = static_cast<signed char>(stream.ReadByte());
    a[10] = static_cast<signed char>(stream.ReadByte());
    a[11] = static_cast<signed char>(stream.ReadByte());
    if (version >= kVersionOrnamentAccidentals) {
        a[13] = static_cast<signed char>(stream.ReadByte());
        a[14] = static_cast<signed char>(stream.ReadByte());
    } else {
        a[13] = 0;
        a[14] = 0;
    }
    m_stemHeight = static_cast<int32_t>(stream.ReadDword());
    m_halfBeam = version >= kVersionHalfBeam ? (stream.ReadByte() != 0 ? 1 : 0) : 1;
    stream.ReadIdList(LinkedIds()[LINK_NOTES]);
    stream.ReadIdList(LinkedIds()[LINK_SPANS]);
    // The beam and the tremolo: at most two ids.
    if (LinkedIds()[LINK_SPANS].size() > 2) LinkedIds()[LINK_SPANS].resize(2);
    m_noteIndex.Clear();
    if (HasRepeatedId(LinkedIds()[LINK_NOTES])) m_loadFault = true;
}

void CStemChunk::ResolveLink(CLinkCandidate& candidate)
{
    // The vertical event that owns the stem sets itself; beams and tremolos are spanning
    // elements that take their members themselves.
    if (candidate->GetTag() != TAG_NOTE) return;
    if (m_noteIndex.Find(LinkedIds()[LINK_NOTES], candidate->GetId()) < 0) return;
    auto* note = dynamic_cast<CNoteChunk*>(candidate.Get());
    if (!note || note->GetStem() == this) return;
    // A note that names another stem, or that another stem took, would have two owners.
    std::unique_ptr<CNoteChunk> owned = note->GetPendingStemId() == GetId() ? candidate.TakeAs<CNoteChunk>() : nullptr;
    if (!owned) {
        m_loadFault = true;
        return;
    }
    owned->SetStem(this);
    m_notes.push_back(std::move(owned));
    SortNotes();
}

void CStemChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CDurationChunk::WriteBody(stream, markedOnly);
    const auto& a = m_articulation.bytes;
    for (int i = 0; i < 10; ++i) stream.Write(static_cast<BYTE>(a[static_cast<size_t>(i)]), 1);
    stream.Write(static_cast<BYTE>(a[12]), 1);
    stream.Write(static_cast<BYTE>(a[10]), 1);
    stream.Write(static_cast<BYTE>(a[11]), 1);
    stream.Write(static_cast<BYTE>(a[13]), 1);
    stream.Write(static_cast<BYTE>(a[14]), 1);
    stream.Write(static_cast<DWORD>(m_stemHeight), 4);
    stream.Write(static_cast<DWORD>(m_halfBeam), 1);
    std::vector<DWORD> ids;
    ids.reserve(m_notes.size());
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) ids.push_back(n->GetId());
    stream.WriteIdList(ids);
    // The ids of the file's beam and tremolo; the spanning elements write their own records.
    stream.WriteIdList(LinkedIds()[LINK_SPANS]);
}

void CStemChunk::WriteChildren(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) n->Write(stream, markedOnly);
}
