/*
 * Holds what sounds at one point of a measure: up to four voice entries, an arpeggio and lyrics,
 * with links to a dynamics mark and tempo lines. The event owns its entries and the arpeggio,
 * which point back to it; marks and tempo lines are only referenced and must be told when the
 * event goes. Read stores the ids of the children, and ResolveLink later takes each child as it is
 * offered. AddDurationChunk and RemoveDurationChunk also refresh the bar's times and the voice
 * placement, while PlaceDurationChunk only fills the slot. The base class finds the clef in force
 * and stores the accidental state before and after the event.
 */
#include "score/elements/VerticalEventChunk.h"
#include "score/model/BarTimesDeferral.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/model/PitchPassHint.h"
#include "score/elements/VerticalEventShared.h"

#include "score/spanning/AccelerandoChunk.h"

#include "render/layout/ItemBuilder.h"
#include "render/layout/TabFingering.h"
#include "render/layout/VoicePlacer.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ElementValueOperations.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <array>
#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using vertical_event::IsRecorded;
using vertical_event::IsStem;
using vertical_event::RecalcBarTimes;

namespace {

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
    // The chain to the score may break at any link, for instance when the measure has no bar;
    // hidden elements then get no items.
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    const CPart* part = bar ? bar->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score && score->IsShowingHiddenSymbols();
}

const CClefChunk& DefaultClef()
{
    // One clef shared by all callers and built on first use, so the returned reference stays valid
    // after the call.
    static const CClefChunk clef(0);
    return clef;
}

} // namespace

namespace vertical_event {

// The bar's times after an entry came, went or changed its slot.
void RecalcBarTimes(const CVerticalEventChunk& event)
{
    CMeasure* measure = event.GetMeasure();
    // An event outside a measure, or in a measure without a bar, has no times to recompute, so the
    // call does nothing.
    if (CSystem* bar = measure ? measure->GetSystem() : nullptr) CBarTimesByMeasure::RecalcAfterChangeIn(*bar, *measure);
}

bool IsRecorded(const COperationTransaction* transaction) { return transaction && transaction->HasHistory(); }

bool IsStem(const CDurationChunk* entry) { return entry && entry->GetTag() == TAG_STEM; }

} // namespace vertical_event

// ---------------------------------------------------------------------------------------------
// Base

CVeBaseChunk::CVeBaseChunk(DWORD tag, DWORD id) : CMeasureChunk(tag, id) {}

const CClefChunk* CVeBaseChunk::GetClef() const
{
    // Derived from the measure each time, so that no pointer outlives a clef that goes.
    if (const CMeasure* measure = GetMeasure()) {
        auto* self = const_cast<CVeBaseChunk*>(this);
        // When the pitch pass hint names this event, its clef replaces the search. The hint
        // therefore has to hold the clef that the search would find, or the event reads its notes
        // in the wrong clef.
        CMeasureChunk* prev = g_pitchPassHint.event == self ? g_pitchPassHint.prevClef : measure->FindPrevChunk(self, TAG_CLEF);
        if (const auto* clef = dynamic_cast<const CClefChunk*>(prev)) return clef;
        // Without an earlier clef in the measure, the measure's start clef applies, and without
        // that the shared default, so the result is never null.
        if (measure->GetStartClef()) return measure->GetStartClef();
    }
    return &DefaultClef();
}

void CVeBaseChunk::ApplyAccidentals(CAccidentalState& state)
{
    // The state is stored on both sides of the voices' changes. The caller's state is changed in
    // place, so it can be handed on to the next event.
    Store(state, m_stateBefore);
    ApplyVoiceAccidentals(state);
    Store(state, m_stateAfter);
}

CAccidentalState CVeBaseChunk::Expand(const CStoredAccidentalState& stored)
{
    CAccidentalState state;
    for (size_t i = 0; i < state.size(); ++i) state[i] = Cell(stored, i);
    return state;
}

void CVeBaseChunk::Store(const CAccidentalState& state, CStoredAccidentalState& stored)
{
    // Key signatures write 1 or -1 and accidentals -2 to 2; the clamp only keeps the four bits
    // defined. Every event stores two states per load. Sixteen values at a time where the
    // processor has the instructions: the saturating packs keep the order of the values, so
    // clamping the 16-bit values gives what clamping the ints gives; then each pair of bytes
    // folds into one.
    static_assert(std::tuple_size_v<CStoredAccidentalState> * 2 >= std::tuple_size_v<CAccidentalState>);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(-2);
    const __m128i high = _mm_set1_epi16(2);
    const __m128i nibbles = _mm_set1_epi8(0x0F);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    // Sixteen cells into the eight bytes of the low half.
    const auto pack = [&](const int* from) {
        __m128i a = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4)));
        __m128i b = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12)));
        a = _mm_min_epi16(_mm_max_epi16(a, low), high);
        b = _mm_min_epi16(_mm_max_epi16(b, low), high);
        // Bytes e, o of each 16-bit lane (four bits each) become the byte e | o << 4.
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(a, b), nibbles);
        // The shift moves the odd byte's four bits down into the upper half of the even byte. For
        // cells 1 and -1 the lane is 0x0F01, shifted it is 0x00F0, and the combined low byte is
        // 0xF1: 1 below, -1 as 0xF above.
        const __m128i folded = _mm_and_si128(_mm_or_si128(bytes, _mm_srli_epi16(bytes, 4)), lowBytes);
        return _mm_packus_epi16(folded, folded);
    };
    // Two cells share a byte, so the target offset is i / 2: cells 16 to 31 go to bytes 8 to 15.
    // The loop stops while fewer than sixteen cells are left, as pack reads sixteen.
    for (; i + 16 <= state.size(); i += 16) _mm_storel_epi64(reinterpret_cast<__m128i*>(stored.data() + i / 2), pack(state.data() + i));
    if (i < state.size()) {
        // The last cells padded with zeros (a cell past the state stores as 0), and only the
        // stored bytes they fill are written.
        std::array<int, 16> last{};
        std::copy(state.begin() + static_cast<std::ptrdiff_t>(i), state.end(), last.begin());
        std::array<unsigned char, 8> packed;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(packed.data()), pack(last.data()));
        std::copy_n(packed.begin(), stored.size() - i / 2, stored.begin() + static_cast<std::ptrdiff_t>(i / 2));
        i = state.size();
    }
#endif
    // Does the whole work where the instructions above are absent and nothing after them, since i
    // is then at the end. Both ways must give the same bytes: -2 is stored as 0xE, -1 as 0xF, and
    // the even cell takes the low half.
    for (; i < state.size(); i += 2) {
        const auto nibble = [&state](size_t cell) {
            if (cell >= state.size()) return 0u;
            const int v = state[cell];
            return static_cast<unsigned>(v < -2 ? -2 : (v > 2 ? 2 : v)) & 0xFu;
        };
        stored[i / 2] = static_cast<unsigned char>(nibble(i) | nibble(i + 1) << 4);
    }
}

void CVeBaseChunk::ReapplyAccidentals()
{
    // Starts again from the state in front of this event, for use after its own notes changed. The
    // resulting state is dropped here, so later events are not updated by this call.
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
    // Goes through the setter so that the mark also drops this event from its governed events and
    // keeps no dangling pointer.
    SetDynamics(nullptr);
    // The loop runs over a copy, because removing a member may lead back to RemoveTempoLine, which
    // erases from m_tempoLines and would invalidate the iteration.
    const std::vector<CTempoChunkData*> lines = m_tempoLines;
    for (CTempoChunkData* line : lines) line->RemoveMember(this);
}

void CVerticalEventChunk::AddTempoLine(CTempoChunkData* line)
{
    // Each line is listed once, so a single RemoveTempoLine is enough to forget it.
    if (line && std::find(m_tempoLines.begin(), m_tempoLines.end(), line) == m_tempoLines.end()) m_tempoLines.push_back(line);
}

void CVerticalEventChunk::RemoveTempoLine(CTempoChunkData* line) { m_tempoLines.erase(std::remove(m_tempoLines.begin(), m_tempoLines.end(), line), m_tempoLines.end()); }

void CVerticalEventChunk::SetArpeggio(std::unique_ptr<CArpeggioChunk> arpeggio)
{
    // The back pointer is set before the move, while the parameter still holds the arpeggio.
    // Passing null destroys the present one.
    if (arpeggio) arpeggio->SetVerticalEvent(this);
    // The arpeggio's MIDI form is rebuilt (or the MIDI measure invalidated) by the score-to-MIDI
    // builder.
    m_arpeggio = std::move(arpeggio);
}

std::unique_ptr<CArpeggioChunk> CVerticalEventChunk::TakeArpeggio()
{
    // The back pointer is cleared first, so the arpeggio does not point to this event once the
    // caller owns it.
    if (m_arpeggio) m_arpeggio->SetVerticalEvent(nullptr);
    return std::move(m_arpeggio);
}

void CVerticalEventChunk::SetDynamics(CDynaSymbolChunk* mark)
{
    // Setting the same mark again must not take the event out of the mark's list and put it back,
    // so it ends here.
    if (mark == m_dynamics) return;
    if (m_dynamics) m_dynamics->RemoveGovernedEvent(this);
    m_dynamics = mark;
    if (mark) mark->AddGovernedEvent(this);
}

void CVerticalEventChunk::DropDynamicsOf(std::span<CVerticalEventChunk* const> events)
{
    size_t begin = 0;
    while (begin < events.size()) {
        CDynaSymbolChunk* mark = events[begin]->m_dynamics;
        // Neighbouring events with the same mark are handled as one run, so the mark is called
        // once per run. Marks A, A, B, A give three calls: two events for A, one for B, one for A.
        // Runs without a mark are skipped.
        size_t end = begin + 1;
        while (end < events.size() && events[end]->m_dynamics == mark) ++end;
        if (mark) {
            mark->RemoveGovernedEvents(events.subspan(begin, end - begin));
            // The pointers are cleared directly, not with SetDynamics, which would ask the mark to
            // remove each event a second time.
            for (size_t i = begin; i < end; ++i) events[i]->m_dynamics = nullptr;
        }
        begin = end;
    }
}

// With no mark the answer is -1, which a caller has to tell apart from a real velocity.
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
    // The slot is passed by reference: a caller that gives -1 reads back the voice chosen. On
    // refusal the entry is destroyed, the result is null and nothing below runs.
    CDurationChunk* e = PlaceDurationChunk(std::move(entry), slot);
    // The arpeggio's MIDI form follows with the MIDI builder.
    if (e) {
        RecalcBarTimes(*this);
        UpdateVoicePlacement();
        // The beam is refreshed last, once the bar's times and the voice placement include the new
        // stem.
        if (IsStem(e) && static_cast<CStemChunk*>(e)->HasBeam()) static_cast<CStemChunk*>(e)->RefreshBeam();
    }
    return e;
}

CDurationChunk* CVerticalEventChunk::PlaceDurationChunk(std::unique_ptr<CDurationChunk> entry, int& slot)
{
    if (!entry) return nullptr;
    // When all four voices are taken this yields -1 again, which the range check below refuses.
    if (slot == -1) slot = GetFirstFreeVoice();
    // Four slots only: any other voice is refused (the entry goes with the pointer).
    if (slot < 0 || slot >= kVoices || m_voices[static_cast<size_t>(slot)]) return nullptr;
    // The raw pointer is kept because the entry is moved into its slot before it is returned.
    CDurationChunk* e = entry.get();
    e->SetVerticalEvent(this);
    e->SetVoiceIndex(slot);
    m_voices[static_cast<size_t>(slot)] = std::move(entry);
    return e;
}

std::unique_ptr<CDurationChunk> CVerticalEventChunk::RemoveDurationChunk(CDurationChunk* entry)
{
    for (auto& v : m_voices) {
        // The test for null matters: an empty slot also holds null and would otherwise match a
        // null entry.
        if (!entry || v.get() != entry) continue;
        std::unique_ptr<CDurationChunk> out = std::move(v);
        out->SetVerticalEvent(nullptr);
        out->SetVoiceIndex(-1);
        // Runs after the slot is emptied, so the times and the placement are computed without the
        // entry, which the caller now owns.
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
    // Only a move into an empty slot is made; an occupied target is refused, so no entry is
    // overwritten and lost.
    if (!source || target) return false;
    target = std::move(source);
    // The entry keeps its own copy of its slot number, which must follow the move. Neither the
    // bar's times nor the voice placement is recomputed here.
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
        // A duration of 0 is passed over and 0 also means that none was found yet: durations 0,
        // 43008 and 21504 give 21504, and an event without any timed entry gives 0.
        if (d != 0 && (shortest == 0 || d < shortest)) shortest = d;
    }
    return shortest;
}

int CVerticalEventChunk::SortVoicesByVoiceOrder(std::array<int, kVoices>& order) const
{
    int count = 0;
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) order[static_cast<size_t>(count++)] = i;
    // Sorts slot numbers, not entries. If slots 0 and 2 are filled with voice orders 5 and 1, the
    // order becomes 2, 0 with a count of 2. Only the first count places are compared, since the
    // rest hold no valid slot.
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int a = m_voices[static_cast<size_t>(order[static_cast<size_t>(i)])]->GetVoiceOrder();
            const int b = m_voices[static_cast<size_t>(order[static_cast<size_t>(j)])]->GetVoiceOrder();
            if (b < a) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        }
    }
    // Unused places get -1, so a caller must stop at the returned count before using a place as an
    // index.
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
    // An invalid verse yields a default record, so GetLyricWidth can be called without a range
    // check.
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
        // Clearing a verse beyond the end changes nothing, so the list is not lengthened just to
        // hold an empty record.
        if (lyric.empty) return GetLyricCount();
        // Verses between the old end and the new one get default records: setting verse 3 when
        // there is only verse 0 also creates 1 and 2.
        m_lyrics.resize(static_cast<size_t>(verse) + 1);
    }
    m_lyrics[static_cast<size_t>(verse)] = lyric;
    // An emptied verse in the middle stays as a place holder, so later verses keep their numbers.
    // Only when the end is empty does the list shrink, and it may then drop several records at
    // once.
    if (lyric.empty) TrimLyrics();
    if (CMeasure* measure = GetMeasure()) measure->UpdateLyricLineCount();
    // Only the first verse is reported to the MIDI builder; changes to the others leave it alone.
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder(); builder && verse == 0) builder->ElementChanged(*this);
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
    // The least distance is the measure's gap plus a quarter, and at least 1: a gap of 100 gives
    // 125, a gap of 0 gives 1, so two events never share a position.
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
        // The nearest event and the nearest clef are tested in turn against the proposal, not the
        // wish, so the tighter limit wins.
        for (DWORD tag : {TAG_VERT, TAG_CLEF}) {
            const CMeasureChunk* next = measure->FindNextChunk(self, tag);
            if (!next || (tag == TAG_CLEF && next->GetPosition() == 0)) continue;
            const long long limit = static_cast<long long>(next->GetPosition()) - g;
            if (proposal > limit) {
                // From 1000 towards 1450 with the next event at 1500 and a distance of 125, the
                // proposal becomes 1375. If the next event stood at 1050 the limit would be 925,
                // and the proposal stays at 1000, so a move right never ends up left of the start.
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
                // The mirror case: the limit lies to the right of the neighbour, and the own
                // position is the highest proposal, so a move left never pushes the event right.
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
    // The mark is derived again from the voices, so it comes on when at least one entry is marked
    // and goes off otherwise; the event's own selection is not asked.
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
    // Five ids: the four voice slots followed by the arpeggio. Read and ResolveLink index this row
    // without checking its length.
    LinkedIds()[kLinkVoices].resize(5, 0);
}

void CVerticalEventChunk::Read(CQsnReadStream& stream)
{
    CMeasureChunk::Read(stream);   // sets the links up (InitLinks)
    // The fixed part is 22 bytes: one for grace, five ids of four bytes each, and one for the
    // number of lyrics.
    CQsnFields f(stream, 22);
    m_grace = f.Byte() != 0 ? 1 : 0;
    DWORD* ids = LinkedIds()[kLinkVoices].data();
    for (size_t i = 0; i < 5; ++i) ids[i] = f.Dword();
    // One entry in two slots would have two owners.
    if (HasRepeatedId(std::span<const DWORD>(ids, 4))) m_loadFault = true;
    const int count = f.Byte();
    // The count comes from a single byte, so at most 255 records are created even from a damaged
    // stream.
    m_lyrics.assign(static_cast<size_t>(count), tagVeLyric());
    for (auto& lyric : m_lyrics) {
        // Once the stream is exhausted, the remaining records keep their default values.
        if (stream.IsOverrun()) break;
        // A leading 1 means an empty record without further fields; reading more here would shift
        // everything after it.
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
        // Id 0 means that no arpeggio is expected, so it must not match. A candidate that is
        // already held here is ignored and is not a fault.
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
    if (tag != TAG_STEM && tag != TAG_REST && tag != TAG_TSTM) {
        CMeasureChunk::ResolveLink(candidate);
        return;
    }
    const DWORD id = candidate->GetId();
    int slot = -1;
    // Id 0 marks an empty slot and is excluded, or a candidate with id 0 would land in the first
    // free voice.
    for (int i = 0; i < kVoices && slot < 0; ++i)
        if (id != 0 && ids[static_cast<size_t>(i)] == id) slot = i;
    if (slot < 0) return;
    // A rest is checked against its own class first (the likely class by its tag).
    auto* entry = candidate->GetTag() == TAG_REST ? KindCast<CDurationChunk, CRestChunk>(candidate.Get())
                                                  : KindCast<CDurationChunk, CStemChunk>(candidate.Get());
    // An entry already placed in this event may be offered again, which has no effect.
    if (!entry || entry->GetVerticalEvent() == this) return;
    // An entry that names another event, or that another event took, would have two owners.
    if (m_voices[static_cast<size_t>(slot)] || entry->GetPendingEventId() != GetId()) {
        m_loadFault = true;
        return;
    }
    // The candidate gives up ownership here, and until the typed pointer below takes over nobody
    // owns the entry, so no step that can leave the method belongs between them. A null result
    // means that there was nothing left to take.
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
    // A voice left out of a marked-only write gets id 0, matching WriteChildren, so the record
    // does not name an entry that is not written. The slots keep their places.
    for (const auto& v : m_voices) stream.Write(v && (!markedOnly || v->IsMarked()) ? v->GetId() : 0, 4);
    // The arpeggio's id is written also when only marked elements are.
    stream.Write(m_arpeggio ? m_arpeggio->GetId() : 0, 4);
    // The count fits its byte because SetLyric refuses verses from kMaxVerses on.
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
    // The states have to be stored before the notes refresh their pitches, so that a note which
    // reads them gets this pass's values and not those of the last.
    CVeBaseChunk::ApplyAccidentals(state);
    for (const auto& v : m_voices) {
        if (!v || v->GetTag() != TAG_STEM) continue;
        auto* stem = static_cast<CStemChunk*>(v.get());
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            stem->GetNote(n)->RefreshPitch();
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
        // Stays -1 until the given entry is found, so an entry of another event gives null and
        // does not restart the search at the first voice.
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
        // The order must name each slot exactly once: 1, 0, 2, 3 swaps the first two, 0, 0, 2, 3
        // is refused. The check is finished before anything moves, so a refusal leaves the event
        // unchanged.
        if (from < 0 || from >= kVoices || used[static_cast<size_t>(from)]) return false;
        used[static_cast<size_t>(from)] = true;
    }
    std::array<std::unique_ptr<CDurationChunk>, kVoices> reordered;
    // Place i receives the entry from old slot order[i]. A second array is needed, since moving
    // within m_voices would overwrite entries that are still to be read.
    for (size_t i = 0; i < reordered.size(); ++i) reordered[i] = std::move(m_voices[static_cast<size_t>(order[i])]);
    m_voices = std::move(reordered);
    for (int i = 0; i < kVoices; ++i)
        if (m_voices[static_cast<size_t>(i)]) m_voices[static_cast<size_t>(i)]->SetVoiceIndex(i);
    vertical_event::RecalcBarTimes(*this);
    return true;
}

int CVerticalEventChunk::CountNotes() const
{
    int count = 0;
    for (const auto& v : m_voices) {
        if (IsStem(v.get())) count += static_cast<const CStemChunk*>(v.get())->GetNoteCount();
        else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(v.get())) count += tab->GetNoteCount();
    }
    return count;
}

int CVerticalEventChunk::GetAverageVelocity() const
{
    long long sum = 0;
    int count = 0;
    for (const auto& v : m_voices) {
        if (!IsStem(v.get())) continue;
        const auto* stem = static_cast<const CStemChunk*>(v.get());
        // Velocities count by their size without the sign: 80 and -91 give 171 / 2 = 85, the
        // fraction being dropped. Without notes the result is 0.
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
    // The voices get the index of the hairline, not a pointer, because they add items to the same
    // pool while it is being widened.
    for (const auto& v : m_voices)
        if (v && (!v->IsHidden() || showHidden)) v->BuildItems(pool, unit, xOffset, index, list);
    if (m_arpeggio) m_arpeggio->BuildItems(pool, x, unit, list);
    // Fetched only after the voices and the arpeggio are built, so the margin and the least width
    // apply to the final rectangle.
    CScreenItem* item = pool->Get(index);
    item->left -= 1;
    item->top -= 1;
    item->right += 1;
    item->bottom += 1;
    // At unit 16 an ordinary event is at least 18 wide and a grace event 9. The missing width is
    // added on the right, so the left edge stays.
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
    // One placer per thread: its buffers serve every event placed (a load places each event
    // several times). A run changes nothing that places voices again, so runs never nest.
    thread_local CVoicePlacer placer;
    placer.Run(*this);
}

void CVerticalEventChunk::CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    for (const auto& v : m_voices)
        if (v) v->CollectTabNotes(notes);
}

int CVerticalEventChunk::GetMinTabFret() const
{
    // INT_MAX remains when the event has no voices, so a minimum taken over several events is not
    // disturbed by it.
    int lowest = INT_MAX;
    for (const auto& v : m_voices)
        if (v) lowest = std::min(lowest, v->GetMinTabFret());
    return lowest;
}

bool CVerticalEventChunk::IsOnTablatureStaff() const
{
    const CMeasure* measure = GetMeasure();
    const CStaff* staff = measure ? measure->GetStaff() : nullptr;
    return staff && staff->IsTablature();
}

void CVerticalEventChunk::AssignTabStrings(COperationTransaction* transaction)
{
    CTabFingering fingering;
    fingering.Assign(transaction, *this, -1);
    // The voices are placed again because the fingering may have moved notes to other strings.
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
        // The old starting chunk belongs to the measure just left, so the search in the next one
        // runs without it.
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
        // As in the forward search, the starting chunk is dropped when the search moves to another
        // measure.
        from = nullptr;
    }
    return nullptr;
}

void CVerticalEventChunk::ChangeGrace(COperationTransaction* transaction, bool grace)
{
    // A recorded change leaves both steps below to the operation; without a history the flag is
    // set here and the bar's times follow, since grace events count differently there.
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
    // Here the bit refuses the event, while in the text and time signature elements the same bit
    // accepts.
    if (extra & 1) return false;
    if (flags & TOOL_FLAG_TOOL) {
        if (toolId == kToolRitenuto || toolId == kToolAccelerando || toolId == kToolDecel) return true;
        const CMeasure* measure = GetMeasure();
        // The lyric tool is decided here alone: a refusal on a grace event or an ossia staff does
        // not fall through to the general flags below.
        if (toolId == kToolLyric) return !IsGrace() && !(measure && measure->IsOnOssiaStaff());
        const bool room = CountVoices(false) < kVoices;
        if (toolId >= kToolRestFirst && toolId <= kToolRestLast) return room && !IsGrace();
        // The kind of note tool must fit the event: grace tools for grace events, ordinary ones
        // for the rest. A tool that does not fit, or finds all four voices taken, still reaches
        // the general flag test.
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
    // An event outside a measure is left alone even when empty, because it is the measure that
    // removes it.
    if (HasContent() || !measure) return false;
    // Destroys this event: nothing of it may be touched after the call.
    measure->RemoveChunk(this);
    return true;
}

void CVerticalEventChunk::SetPendingVoiceId(DWORD id, int slot)
{
    // Accepts the four voice slots and the arpeggio's slot after them, in the layout that Read
    // fills; other numbers are ignored.
    if (slot < 0 || slot > static_cast<int>(kArpeggioSlot)) return;
    if (LinkedIds().size() < 3) InitLinks();
    auto row = LinkedIds()[kLinkVoices];
    if (row.size() <= kArpeggioSlot) row.resize(kArpeggioSlot + 1, 0);
    row[static_cast<size_t>(slot)] = id;
}
