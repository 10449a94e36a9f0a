/*
 * Keeps the beam record: its sorted member stems, the two end positions of the beam line, and one
 * segment per bar. A change of members leads to BuildSegments, which sorts the members, matches
 * segments to bars, hands out the stems and then calls UpdateSegments for the lengths, the stem
 * ends and the beam counts. While loading, stems are first collected as bare pointers by
 * ResolveLink and become members only in ConfirmLoadedBeams. Edits go into the transaction when it
 * records, else they act at once. Tablature stems sit in a list of their own.
 */
#include "score/spanning/BeamChunk.h"

#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/BeamOperations.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

const DWORD kBeamTag = MakeTag("bea-");
const DWORD kStemTag = MakeTag("stem");

// Keeps the low 32 bits, so a result out of range wraps around: 0x100000005 becomes 5.
int Wrap(long long value) { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(value))); }

// Takes the staff bits of one word and the rest of the other. Position 0x8801000 with selector
// 0x1000000 gives 0x1801000.
int WithSelector(int position, int selector)
{
    return static_cast<int>((static_cast<unsigned>(position) & ~static_cast<unsigned>(CBeamChunkData::kSelectorMask)) |
                            (static_cast<unsigned>(selector) & static_cast<unsigned>(CBeamChunkData::kSelectorMask)));
}

int Selector(int position) { return position & CBeamChunkData::kSelectorMask; }

// The fixed parts of the lines of a beam's segment stems, in segment order: on the stack for the
// usual beam, on the heap for a long one.
class StemLineParts {
public:
    // Counts the stems first and then fills in the same segment and stem order. Readers step
    // through the array by each segment's stem count, so the stem lists must not change while it
    // is in use.
    explicit StemLineParts(const CBeamChunkData& beam)
    {
        size_t count = 0;
        for (int i = 0; i < beam.GetSegmentCount(); ++i) count += static_cast<size_t>(beam.GetBeamSegment(i)->GetStemCount());
        if (count > kFixed) m_more.resize(count);
        tagStemXParts* to = m_more.empty() ? m_fixed : m_more.data();
        for (int i = 0; i < beam.GetSegmentCount(); ++i) {
            const CBeamChunk* segment = beam.GetBeamSegment(i);
            for (int k = 0; k < segment->GetStemCount(); ++k) *to++ = segment->GetStem(k)->GetStemXParts();
        }
    }
    // The pointer lives no longer than this object.
    const tagStemXParts* Data() const { return m_more.empty() ? m_fixed : m_more.data(); }

private:
    static constexpr size_t kFixed = 32;
    tagStemXParts m_fixed[kFixed];
    std::vector<tagStemXParts> m_more;
};

// Sort keys of a member: its bar, then its place in the bar; -1, -1 without a vertical event.
std::pair<int, int> OrderOf(const CDurationChunk* stem)
{
    const CVerticalEventChunk* event = stem->GetVerticalEvent();
    if (!event) return {-1, -1};
    const CMeasure* measure = event->GetMeasure();
    // An event without a measure gets bar -1 and so sorts ahead of the numbered bars.
    return {measure ? measure->GetIndex() : -1, event->GetPosition()};
}

} // namespace

CBeamChunkData::CBeamChunkData(DWORD id) : CLongChunkData(kBeamTag, id) {}

CBeamChunkData::~CBeamChunkData()
{
    // The segments let go of their stems before the members drop the beam, so no stem keeps a
    // pointer to a segment that is about to be destroyed.
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (CBeamChunk* segment = GetBeamSegment(i)) segment->ClearStems();
    for (CStemChunk* stem : m_members) stem->ClearBeamLinks();
    m_members.clear();
    for (CTabulatureStemChunk* stem : m_tabMembers) stem->SetLoadedBeam(nullptr);
    m_tabMembers.clear();
    // The base destructor takes the segments out of their measures.
}

CStemChunk* CBeamChunkData::GetMember(int i) const
{
    return i >= 0 && i < GetMemberCount() ? m_members[static_cast<size_t>(i)] : nullptr;
}

CStemChunk* CBeamChunkData::GetNextMember(const CStemChunk* member) const
{
    const auto it = std::find(m_members.begin(), m_members.end(), member);
    // Null for the last member as well as for a stem that is not a member; GetPreviousMember does
    // the same at the front.
    return it == m_members.end() || it + 1 == m_members.end() ? nullptr : *(it + 1);
}

CStemChunk* CBeamChunkData::GetPreviousMember(const CStemChunk* member) const
{
    const auto it = std::find(m_members.begin(), m_members.end(), member);
    return it == m_members.end() || it == m_members.begin() ? nullptr : *(it - 1);
}

bool CBeamChunkData::IsFirstMemberStem(const CScoreObject* chunk) const
{
    return chunk && !m_members.empty() && static_cast<const CScoreObject*>(m_members.front()) == chunk;
}

bool CBeamChunkData::IsLastMemberStem(const CScoreObject* chunk) const
{
    return chunk && !m_members.empty() && static_cast<const CScoreObject*>(m_members.back()) == chunk;
}

void CBeamChunkData::AddMember(CStemChunk* stem)
{
    if (!stem) return;
    // A stem that changed beam comes back here from its SetBeam and is appended then.
    if (!stem->SetBeam(this) && std::find(m_members.begin(), m_members.end(), stem) == m_members.end())
        m_members.push_back(stem);
    // Inside a gathering scope the join only marks the segments as due, and the end of the
    // outermost scope builds them once.
    if (m_gathering > 0) m_gathered = true;
    else BuildSegments();
}

void CBeamChunkData::RemoveMember(CStemChunk* stem)
{
    if (!stem) return;
    // The stem's own links go first, to the beam and then to the segment, so that the rebuild at
    // the end finds no trace of it. The erase does nothing if the stem has already left the list.
    if (stem->GetBeam() == this) stem->SetBeam(nullptr);
    if (CBeamChunk* segment = stem->GetBeamSegment(); segment && segment->GetBeam() == this) segment->RemoveStem(stem);
    std::erase(m_members, stem);
    BuildSegments();
}

void CBeamChunkData::ForgetMember(const CStemChunk* stem) { std::erase(m_members, stem); }

bool CBeamChunkData::AddTabMember(CTabulatureStemChunk* stem)
{
    if (!stem || stem->GetBeam()) return false;
    // After the members of the same or an earlier place: a stem that left and joins again takes
    // its old place, so the record reads as before.
    const auto at = std::upper_bound(m_tabMembers.begin(), m_tabMembers.end(), OrderOf(stem),
                                     [](const std::pair<int, int>& order, const CTabulatureStemChunk* member) { return order < OrderOf(member); });
    m_tabMembers.insert(at, stem);
    stem->SetLoadedBeam(this);
    return true;
}

bool CBeamChunkData::RemoveTabMember(CTabulatureStemChunk* stem)
{
    if (!stem || stem->GetBeam() != this) return false;
    std::erase(m_tabMembers, stem);
    stem->SetLoadedBeam(nullptr);
    return true;
}

void CBeamChunkData::ForgetTabMember(const CTabulatureStemChunk* stem) { std::erase(m_tabMembers, stem); }

void CBeamChunkData::SortMembers()
{
    // Each member's key is taken once; members mostly stand in order already (a load), and are
    // then left as they are.
    bool sorted = true;
    // Lower than any key OrderOf can give, even the -1, -1 of a stem without an event.
    std::pair<int, int> previous{INT_MIN, INT_MIN};
    for (const CStemChunk* stem : m_members) {
        const std::pair<int, int> key = OrderOf(stem);
        if (key < previous) {
            sorted = false;
            break;
        }
        previous = key;
    }
    if (sorted) return;
    std::vector<std::pair<std::pair<int, int>, CStemChunk*>> keyed;
    keyed.reserve(m_members.size());
    for (CStemChunk* stem : m_members) keyed.emplace_back(OrderOf(stem), stem);
    // Stable, so members with equal keys, such as several without an event, keep their present
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) m_members[i] = keyed[i].second;
}

// ---------------------------------------------------------------------------------------------
// Positions

void CBeamChunkData::SetBeginPitch(int position)
{
    m_begin = position;
    // Both ends must carry the same staff bits, or their difference would not be a slope. With the
    // end at 0x8801000, a begin of 0x1800C00 turns the end into 0x1801000.
    if (Selector(m_end) != Selector(position)) m_end = WithSelector(m_end, position);
}

void CBeamChunkData::SetEndPitch(int position)
{
    m_end = position;
    if (Selector(m_begin) != Selector(position)) m_begin = WithSelector(m_begin, position);
}

void CBeamChunkData::ChangeBeginPitch(COperationTransaction* transaction, int position)
{
    // The atom and the direct call set the same value; the atom is used only when the transaction
    // records. ChangeEndPitch works alike.
    if (Records(transaction)) transaction->Add(std::make_unique<COpBeamPitchEx>(this, true, position));
    else SetBeamPitch(this, true, position);
}

void CBeamChunkData::ChangeEndPitch(COperationTransaction* transaction, int position)
{
    if (Records(transaction)) transaction->Add(std::make_unique<COpBeamPitchEx>(this, false, position));
    else SetBeamPitch(this, false, position);
}

// True when the first member's stem points down, and false for a beam without members.
bool CBeamChunkData::GetFirstStemSide() const { return !m_members.empty() && m_members.front()->IsStemDown(); }

bool CBeamChunkData::IsSmall() const { return !m_members.empty() && m_members.front()->IsGrace(); }

bool CBeamChunkData::IsOnTablature() const { return GetStaff() && GetStaff()->IsTablature(); }

// Starts from the tips of the first and last stems, makes those two point the same way, chooses
// one staff selector for both ends and then pushes the ends clear of the notes. The result goes
// through the Change methods, and UpdateSegments lays the stems out again.
void CBeamChunkData::ResetPitches(COperationTransaction* transaction)
{
    // Tablature stems have no heads to keep clear of; they are not members yet either.
    if (m_members.empty()) return;
    CStemChunk* first = m_members.front();
    CStemChunk* last = m_members.back();
    const auto tip = [](const CStemChunk* stem) {
        return stem->GetStemLength() >= 0 ? stem->GetUpperEnd(true) : stem->GetLowerEnd(true);
    };
    const int a = tip(first);
    // The last stem turns to match the first, and its tip is read only afterwards because the flip
    // moves it.
    if ((first->GetStemLength() < 0) != (last->GetStemLength() < 0)) last->FlipStem(transaction, true);
    const int d = tip(last);
    const bool up = first->GetStemLength() > 0;
    int selector = 0;
    // The selectors of all members are joined by OR. Only if the result is exactly 0x1000000 or
    // 0x20000000 is it kept; members on both give 0x21000000, which falls back to 0x8000000.
    for (const CStemChunk* stem : m_members) selector |= (up ? stem->GetUpperEnd(false) : stem->GetLowerEnd(false)) & kSelectorMask;
    if (selector != 0x1000000 && selector != 0x20000000) selector = 0x8000000;
    int begin = WithSelector(a, selector);
    int end = WithSelector(d, selector);
    for (const CStemChunk* stem : m_members) {
        // Note words count whole steps and beam positions 256ths of a step. An upward stem whose
        // highest note is 0x80006 gives (0x80006 + 5) * 256 = 0x8000B00, a limit that keeps the
        // note's staff bits.
        const int l = up ? Wrap(static_cast<long long>(stem->GetHighestNotePosition() + 5) << 8)
                         : Wrap(static_cast<long long>(stem->GetLowestNotePosition() - 5) << 8);
        for (int* p : {&begin, &end}) {
            // Positions with different staff bits cannot be compared, so a note on another staff
            // sets no limit.
            if (Selector(*p) != Selector(l)) continue;
            // Both ends are held to the limit of every member, not just of their own stem, so that
            // a high note in the middle of the beam is cleared too.
            if (up && *p <= l) *p = l;
            if (!up && *p >= l) *p = l;
        }
    }
    ChangeBeginPitch(transaction, begin);
    ChangeEndPitch(transaction, end);
    UpdateSegments();
}

void CBeamChunkData::FlipSide(COperationTransaction* transaction)
{
    if (m_members.empty()) return;
    const CStemChunk* first = m_members.front();
    const CStemChunk* last = m_members.back();
    // The directions before the move: the new ends re-lay the stems out at once.
    const bool firstDown = first->IsStemDown();
    const bool sameWay = firstDown == last->IsStemDown();
    const auto mirror = [](const CStemChunk* stem, int position) {
        // This is twice the chord's middle, in 256ths. With notes at steps 6 and 2 and the beam at
        // step 11, the mirrored end is 8 - 11 = -3: five steps above the top note becomes five
        // below the bottom one.
        const long long middle = (static_cast<long long>(stem->GetHighestNotePosition()) + stem->GetLowestNotePosition()) * 256;
        return Wrap(middle - position);
    };
    ChangeBeginPitch(transaction, mirror(first, m_begin));
    ChangeEndPitch(transaction, mirror(last, m_end));
    // If the outer stems pointed opposite ways, the heights are left as they are.
    if (sameWay) FlipUpStems(transaction, !firstDown);
}

void CBeamChunkData::FlipUpStems(COperationTransaction* transaction, bool firstIsUp)
{
    if (!firstIsUp) return;
    // The loop runs over a copy, so it stays valid whatever the height changes do to the member
    // list. The voice setters below do the same.
    const std::vector<CStemChunk*> members(m_members.begin(), m_members.end());
    // Only plain stems with a positive height turn; one that already has a negative height keeps
    // it, so no stem is flipped back.
    for (CStemChunk* stem : members)
        if (stem->GetTag() == kStemTag && stem->GetStemHeight() > 0) stem->ChangeStemHeight(transaction, -stem->GetStemHeight());
}

// The record stores no voice. GetVoice asks the first member, so changing the members changes the
// beam.
void CBeamChunkData::SetMembersVoice(COperationTransaction* transaction, int voice)
{
    const std::vector<CStemChunk*> members(m_members.begin(), m_members.end());
    for (CStemChunk* stem : members) stem->ChangeVoice(transaction, voice);
}

void CBeamChunkData::SetMembersPermanentVoice(COperationTransaction* transaction, int voice)
{
    const std::vector<CStemChunk*> members(m_members.begin(), m_members.end());
    for (CStemChunk* stem : members) stem->ChangePermanentVoice(transaction, voice);
}

// ---------------------------------------------------------------------------------------------
// Segments

CBeamChunk* CBeamChunkData::GetBeamSegment(int i) const { return static_cast<CBeamChunk*>(GetSegment(i)); }

std::unique_ptr<CLongChunk> CBeamChunkData::CreateSegment(DWORD id) { return std::make_unique<CBeamChunk>(id, this); }

// Must run after every change of the members or their bars. Members in bars 3 and 5 give segments
// in 3, 4 and 5, the middle one without stems. With no members all segments are removed.
void CBeamChunkData::BuildSegments()
{
    if (m_members.size() > 1) SortMembers();
    // One segment per bar from the first member's measure to the last one's, reusing those of
    // the bars kept.
    DWORD* counter = GetStaff() ? GetStaff()->GetIdCounter() : nullptr;
    std::vector<CLongChunk*> old;
    CollectSegments(old);
    SegmentList kept;
    CMeasure* first = m_members.empty() ? nullptr : m_members.front()->GetMeasure();
    CMeasure* last = m_members.empty() ? nullptr : m_members.back()->GetMeasure();
    if (first && last) {
        for (CMeasure* m = first; m; m = m->GetNextMeasure()) {
            const auto reused = std::find_if(old.begin(), old.end(), [m](const CLongChunk* s) { return s->GetMeasure() == m; });
            CLongChunk* segment = nullptr;
            if (reused != old.end()) {
                segment = *reused;
                // What is reused leaves the old list; whatever remains there after the loop
                // belongs to bars the beam no longer touches.
                old.erase(reused);
            } else if (counter) {
                std::unique_ptr<CLongChunk> made = CreateSegment(NextObjectId(*counter));
                segment = made.get();
                // The measure takes ownership and the beam keeps a plain pointer. If the measure
                // refuses the chunk, the pointer must not be kept.
                if (!m->AddChunk(std::move(made))) segment = nullptr;
            }
            if (segment) kept.push_back(segment);
            if (m == last) break;
        }
    }
    for (CLongChunk* segment : old) {
        auto* beamSegment = static_cast<CBeamChunk*>(segment);
        beamSegment->ClearStems();
        CMeasure* measure = segment->GetMeasure();
        // Taking the chunk back from its measure ends its life at the close of this loop pass.
        std::unique_ptr<CMeasureChunk> owned = measure ? measure->RemoveChunk(segment) : nullptr;   // leaves the list
    }
    ReplaceSegments(std::move(kept));
    // The order matters: stems can be handed out only to the new segment list, and UpdateSegments
    // reads the stem lists filled here.
    AssignStems();
    UpdateSegments();
}

// Walks members and segments side by side, which needs both in bar order. Members in bars 3, 3 and
// 5 with segments 3, 4 and 5 give two stems, none and one. A member whose bar has no segment uses
// up the remaining segments, so it and those after it get none.
void CBeamChunkData::AssignStems()
{
    for (int i = 0; i < GetSegmentCount(); ++i) GetBeamSegment(i)->ClearStems();
    size_t member = 0;
    int segment = 0;
    while (member < m_members.size() && segment < GetSegmentCount()) {
        CBeamChunk* s = GetBeamSegment(segment);
        CStemChunk* stem = m_members[member];
        if (stem->GetMeasure() == s->GetMeasure()) {
            if (s->GetStemCount() == 0) {
                // Room for the segment's run of stems at once: a beam is built at every load.
                size_t end = member + 1;
                while (end < m_members.size() && m_members[end]->GetMeasure() == s->GetMeasure()) ++end;
                s->ReserveStems(end - member);
            }
            s->AddStem(stem);
            ++member;
        } else {
            ++segment;
        }
    }
}

CStemChunk* CBeamChunkData::GetStemBefore(const CBeamChunk* segment) const
{
    int at = -1;
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (GetSegment(i) == segment) at = i;
    // Bars without stems are passed over, so the neighbour may be several bars away. For the first
    // segment, or one that is not of this beam, the answer is null.
    for (int i = at - 1; at > 0 && i >= 0; --i)
        if (CStemChunk* stem = GetBeamSegment(i)->GetLastStem()) return stem;
    return nullptr;
}

CStemChunk* CBeamChunkData::GetStemAfter(const CBeamChunk* segment) const
{
    int at = -1;
    for (int i = 0; i < GetSegmentCount(); ++i)
        if (GetSegment(i) == segment) at = i;
    for (int i = at + 1; at >= 0 && i < GetSegmentCount(); ++i)
        if (CStemChunk* stem = GetBeamSegment(i)->GetFirstStem()) return stem;
    return nullptr;
}

// The temporary parts live until the end of this whole statement, which covers the call.
void CBeamChunkData::BuildBeamCounts() { BuildBeamCounts(StemLineParts(*this).Data()); }

void CBeamChunkData::BuildBeamCounts(const tagStemXParts* parts)
{
    for (int i = 0; i < GetSegmentCount(); ++i) {
        CBeamChunk* segment = GetBeamSegment(i);
        segment->BuildBeamCounts(GetStemBefore(segment), GetStemAfter(segment), parts);
        // Moves on to the next segment's stems; the array holds them without gaps.
        parts += segment->GetStemCount();
    }
}

// Works in a fixed order: x ranges, lengths before and after each segment, total length, stem
// ends, beam counts. The later steps read what the earlier ones stored. Without segments nothing
// is updated.
void CBeamChunkData::UpdateSegments()
{
    if (GetSegmentCount() == 0) return;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        CLongChunk* segment = GetSegment(i);
        const CMeasure* measure = segment->GetMeasure();
        // Each segment first spans its whole bar; the first and the last are then cut back to the
        // outer stems.
        segment->SetXRange(0, measure ? measure->GetSystemWidth() : 0);
    }
    // Each segment stem's line: the parts the event and the stem's size give are taken once, and
    // the line is read from them wherever it is asked for (ends may move heads, so each time).
    const StemLineParts lines(*this);
    const tagStemXParts* parts = lines.Data();
    CLongChunk* first = GetFirstSegment();
    CLongChunk* last = GetLastSegment();
    if (!m_members.empty()) {
        // The members are the segments' stems in order, as AssignStems hands them out.
        const CBeamChunk* firstSegment = GetBeamSegment(0);
        const CBeamChunk* lastSegment = GetBeamSegment(GetSegmentCount() - 1);
        size_t lastAt = 0;
        for (int i = 0; i < GetSegmentCount(); ++i) lastAt += static_cast<size_t>(GetBeamSegment(i)->GetStemCount());
        const CStemChunk* front = m_members.front();
        const CStemChunk* back = m_members.back();
        // The prepared parts fit only if the member really is that segment's outer stem; otherwise
        // the stem works out its own x. This also keeps parts[lastAt - 1] from being read when no
        // stem was handed out.
        first->SetXRange(front == firstSegment->GetFirstStem() ? front->StemXFrom(parts[0]) : front->GetStemX(), first->GetXEnd());
        last->SetXRange(last->GetXBegin(), back == lastSegment->GetLastStem() ? back->StemXFrom(parts[lastAt - 1]) : back->GetStemX());
    }
    // The widths' sum, then each segment's widths before and after it (running sums, so no list
    // is made per beam).
    long long total = 0;
    // Widths of 300, 500 and 200 make a total of 1000; the middle segment then has 300 before it
    // and 200 after it.
    for (int i = 0; i < GetSegmentCount(); ++i) total += static_cast<long long>(GetSegment(i)->GetXEnd()) - GetSegment(i)->GetXBegin();
    long long sum = 0;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        CLongChunk* segment = GetSegment(i);
        const int before = static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
        const long long width = static_cast<long long>(segment->GetXEnd()) - segment->GetXBegin();
        const long long after = total - before - width;
        segment->SetLengths(before, static_cast<int>(std::clamp<long long>(after, INT32_MIN, INT32_MAX)));
        sum += width;
    }
    // At least 1, because SetStemEnds divides by it; a beam with a single stem has no width.
    m_totalLength = static_cast<int>(std::clamp<long long>(total, 1, INT32_MAX));
    if (!m_members.empty()) {
        m_firstTip = m_members.front()->GetNaturalTip();
        m_tipRise = Wrap(static_cast<long long>(m_members.back()->GetNaturalTip()) - m_firstTip);
    }
    SetStemEnds(parts);
    BuildBeamCounts(parts);
}

void CBeamChunkData::SetStemEnds() { SetStemEnds(StemLineParts(*this).Data()); }

// Puts each stem's end on the straight line from m_begin to m_end. With a begin of 2816, a rise of
// 512 and a total of 400, a stem 100 along ends at 2816 + 128 = 2944.
void CBeamChunkData::SetStemEnds(const tagStemXParts* parts)
{
    const double rise = static_cast<double>(m_end) - static_cast<double>(m_begin);
    const double total = m_totalLength > 0 ? m_totalLength : 1;
    for (int i = 0; i < GetSegmentCount(); ++i) {
        CBeamChunk* segment = GetBeamSegment(i);
        const tagStemXParts* own = parts;
        parts += segment->GetStemCount();
        const CStemChunk* firstStem = segment->GetFirstStem();
        if (!firstStem) continue;
        const int before = segment->GetRawLengthBefore();
        // Where nothing lies before the segment, distances start at its first stem. If that stem
        // is at 120 in a bar 420 wide, the next segment has 300 before it, and a stem at 50 there
        // lies 350 along.
        const double c = before == 0 ? firstStem->StemXFrom(own[0]) : 0;
        for (CStemChunk* stem : segment->m_stems) {
            const tagStemXParts& line = *own++;
            // The parts pointer has already moved on, so skipping a stem of another tag does not
            // shift the stems after it.
            if (stem->GetTag() != kStemTag) continue;
            const double along = static_cast<double>(stem->StemXFrom(line)) + before - c;
            const double end = static_cast<double>(m_begin) + std::trunc(along * rise / total);
            // The clamp keeps the conversion to a 64-bit integer defined, and Wrap then takes the
            // low 32 bits.
            stem->SetBeamedEnd(Wrap(static_cast<long long>(std::clamp(end, -9.0e18, 9.0e18))));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File

BOOL CBeamChunkData::IsMarked() const
{
    int marked = 0;
    for (const CStemChunk* stem : m_members)
        if (stem->IsMarked()) ++marked;
    // One marked stem is not enough: the beam counts as marked from two members on.
    return marked >= 2;
}

void CBeamChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    // Same order as WriteBody: common body, the ids of stems and tablature stems in one list, then
    // begin and end.
    stream.ReadIdList(LinkedIds()[LINK_EXTRA]);
    CQsnFields f(stream, 8);
    m_begin = static_cast<int>(f.Dword());
    m_end = static_cast<int>(f.Dword());
}

void CBeamChunkData::ResolveLink(CLinkCandidate& candidate)
{
    // The tag tells which waiting list a candidate belongs to, as both sorts of stem share one id
    // list. Anything else goes to the base class.
    if (candidate->GetTag() == TAG_TSTM) {
        if (!HasLinkedId(LINK_EXTRA, candidate->GetId())) return;
        auto* stem = dynamic_cast<CTabulatureStemChunk*>(candidate.Get());
        if (stem && std::find(m_tabPending.begin(), m_tabPending.end(), stem) == m_tabPending.end()) m_tabPending.push_back(stem);
        return;
    }
    if (candidate->GetTag() != kStemTag) {
        CLongChunkData::ResolveLink(candidate);
        return;
    }
    // Only the pointer is kept: the grid may drop the stem before the links are confirmed.
    if (!HasLinkedId(LINK_EXTRA, candidate->GetId())) return;
    auto* stem = static_cast<CStemChunk*>(candidate.Get());
    // The record lists the stems: room for all of them at the first one.
    if (m_pending.empty()) m_pending.reserve(LinkedIds()[LINK_EXTRA].size());
    if (std::find(m_pending.begin(), m_pending.end(), stem) == m_pending.end()) m_pending.push_back(stem);
}

void CBeamChunkData::ConfirmLoadedStems(const CPointerSet<CScoreObject>& held)
{
    PendingStems pending;
    // Swapping empties the waiting list, so a second call finds nothing to add.
    pending.swap(m_pending);
    if (m_members.empty()) m_members.reserve(pending.size());
    for (CStemChunk* stem : pending) {
        // The pointer is only looked up here. It may be followed from the next check on, since a
        // stem that is not held may no longer exist.
        if (!held.contains(stem)) continue;
        // Now known to live: it must name this beam among its span ids and be in no other beam
        // (a stem that joined a beam holds it from then on).
        if (stem->GetTag() != kStemTag || !stem->HasLinkedId(CStemChunk::LINK_SPANS, GetId())) continue;
        if (stem->GetBeam()) continue;
        // Appended directly and not through AddMember, which would rebuild the segments for each
        // stem.
        m_members.push_back(stem);
        stem->SetLoadedBeam(this);   // the segments follow when the staff rebuilds them
    }
    std::vector<CTabulatureStemChunk*> tabPending;
    tabPending.swap(m_tabPending);
    for (CTabulatureStemChunk* stem : tabPending) {
        if (!held.contains(stem)) continue;
        // The same three conditions as for plain stems: the right tag, a link back to this beam,
        // and no beam yet.
        if (stem->GetTag() != TAG_TSTM || !stem->HasLinkedId(CTabulatureStemChunk::LINK_BEAM, GetId()) || stem->GetBeam()) continue;
        m_tabMembers.push_back(stem);
        stem->SetLoadedBeam(this);
    }
}

void CBeamChunkData::ConfirmLoadedBeams(const std::vector<std::pair<CLongChunkData*, CStaff*>>& records,
                                        const CPointerSet<CScoreObject>& held)
{
    // The stems write the beam they hold, so the ids their records named need no clearing.
    for (const auto& entry : records)
        if (entry.first->GetTag() == kBeamTag)
            if (auto* beam = ExactCast<CBeamChunkData>(entry.first)) beam->ConfirmLoadedStems(held);
}

void CBeamChunkData::AfterLoad()
{
    // Pointers still waiting after a load were never confirmed, so they are dropped without being
    // followed.
    m_pending.clear();
    m_tabPending.clear();
    if (m_members.size() > 1) SortMembers();
}

bool CBeamChunkData::PruneIfEmpty(CScoreObjectList*)
{
    // Tablature members or remaining segments are enough to keep the record, even with no plain
    // stem.
    if (IsValid()) return false;
    // Destroys this record: nothing of it may be touched after the call.
    return DetachAndDelete(nullptr);
}

void CBeamChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    std::vector<DWORD> ids;
    ids.reserve(m_members.size());
    for (const CStemChunk* stem : m_members) ids.push_back(stem->GetId());
    // Tablature stems follow the plain ones in the same list; when reading, their tag tells them
    // apart again.
    for (const CTabulatureStemChunk* stem : m_tabMembers) ids.push_back(stem->GetId());
    stream.WriteIdList(ids);
    stream.Write(static_cast<DWORD>(m_begin), 4);
    stream.Write(static_cast<DWORD>(m_end), 4);
}

// The first member decides. A beam without plain stems, including one that has only tablature
// stems, counts as hidden.
BOOL CBeamChunkData::IsHidden() const { return m_members.empty() || m_members.front()->IsHidden(); }

int CBeamChunkData::GetVoice() const
{
    if (!m_members.empty()) return m_members.front()->GetVoice();
    return m_tabMembers.empty() ? -1 : m_tabMembers.front()->GetVoice();
}

// ---------------------------------------------------------------------------------------------
// Edits

bool CBeamChunkData::Delete(COperationTransaction* transaction, int)
{
    // Inside the caller's action; a nested Begin only counts.
    if (transaction) transaction->Begin(0);
    if (Records(transaction)) {
        // Undo puts the positions back after the record is made again.
        ChangeBeginPitch(transaction, m_begin);
        ChangeEndPitch(transaction, m_end);
    }
    // A copy is needed, as each release takes the stem out of m_members while the loop runs.
    const std::vector<CStemChunk*> members(m_members.begin(), m_members.end());
    for (CStemChunk* stem : members) {
        if (transaction) transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, stem));
        else DeassociateLongChunkMember(this, stem);
    }
    // The tablature members leave too: undo makes the record again and they join it once more.
    const std::vector<CTabulatureStemChunk*> tabMembers = m_tabMembers;
    for (CTabulatureStemChunk* stem : tabMembers) DeassociateMember(transaction, stem);
    // The record may be gone after this, so what follows uses only the local result and the
    // transaction.
    const bool deleted = Records(transaction) ? transaction->Add(std::make_unique<COpLongChunkDel>(this)) : DeleteLongChunkData(this);
    if (transaction) transaction->End();
    return deleted;
}

void CBeamChunkData::ReattachToStaff(COperationTransaction* transaction)
{
    if (m_members.empty()) return;
    const CMeasure* firstMeasure = m_members.front()->GetMeasure();
    CStaff* staff = firstMeasure ? firstMeasure->GetStaff() : nullptr;
    // A beam cannot span two staves: one member on a staff other than the first member's deletes
    // the whole beam. The return follows at once because the record may no longer exist.
    for (const CStemChunk* stem : m_members) {
        const CMeasure* measure = stem->GetMeasure();
        if ((measure ? measure->GetStaff() : nullptr) != staff) {
            Delete(transaction, 0);
            return;
        }
    }
    // Nothing to move when the first member has no staff or the beam is already on it.
    if (!staff || staff == GetStaff()) return;
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, staff));
    else if (CStaff* from = GetStaff()) staff->AdoptLongChunkData(from->RemoveLongChunkData(this));
}

// Makes a new beam in the target staff, joins the pasted copies of the members and moves the ends
// by as many steps as the first note moved.
void CBeamChunkData::PasteInto(CStaff* staff, COperationTransaction* transaction, const CPasteAssociationsMap& associations, int, int)
{
    if (!staff) return;
    const DWORD id = transaction ? transaction->NewObjectId() : (staff->GetIdCounter() ? NextObjectId(*staff->GetIdCounter()) : 0);
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, kBeamTag, id, 0));
    else CreateLongChunkData(staff, kBeamTag, id, 0);
    // Found again by its id, because the recorded and the direct way of making it both leave it in
    // the staff's list.
    auto* pasted = dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(id));
    if (!pasted) return;
    // A member that was not pasted has no copy and is skipped, so the new beam may have fewer
    // stems.
    for (const CStemChunk* stem : m_members)
        if (auto* copy = dynamic_cast<CStemChunk*>(associations.Find(stem->GetId()))) pasted->AssociateMember(transaction, copy);
    const CStemChunk* source = GetStartMember();
    const CStemChunk* target = pasted->GetStartMember();
    // Without a first note on either side there is no distance to shift by, and the pasted beam
    // keeps its default ends.
    if (!source || !target || !source->GetFirstNote() || !target->GetFirstNote()) return;
    const auto base = [](const CStemChunk* stem) {
        // The mask clears the bits 0x2F0000, which are the staff-selector bits of a beam position
        // moved down by 8, so a change of staff does not count as a distance.
        return static_cast<long long>(static_cast<unsigned>(stem->GetFirstNote()->GetPositionWord()) & 0xFFD0FFFFu);
    };
    // From steps to 256ths: a first note that moves from step 4 to step 7 shifts both ends by 3 *
    // 256 = 768.
    const int d = Wrap((base(target) - base(source)) * 256);
    pasted->ChangeBeginPitch(transaction, Wrap(static_cast<long long>(m_begin) + d));
    pasted->ChangeEndPitch(transaction, Wrap(static_cast<long long>(m_end) + d));
}

CBeamChunkData* CreateBeamData(COperationTransaction* transaction, CStaff* staff)
{
    if (!staff) return nullptr;
    DWORD id = 0;
    // The transaction's own ids come first, then the staff's counter; with neither the id stays 0.
    if (transaction) id = transaction->NewObjectId();
    else if (DWORD* counter = staff->GetIdCounter()) id = NextObjectId(*counter);
    if (Records(transaction)) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, kBeamTag, id, 0));
    else CreateLongChunkData(staff, kBeamTag, id, 0);
    // The lookup by id also serves as the check: if the creation failed, it gives null.
    return dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(id));
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterBeamKinds(QsnCreatorMap& creators)
{
    creators[kBeamTag] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CBeamChunkData>(id); };
    RegisterLongChunkDataMaker(kBeamTag, [](DWORD id, int) -> std::unique_ptr<CLongChunkData> { return std::make_unique<CBeamChunkData>(id); });
    const auto asStem = [](CScoreObject* member) { return member && member->GetTag() == kStemTag ? static_cast<CStemChunk*>(member) : nullptr; };
    const auto asTabStem = [](CScoreObject* member) { return member && member->GetTag() == TAG_TSTM ? dynamic_cast<CTabulatureStemChunk*>(member) : nullptr; };
    RegisterLongChunkMemberHandlers(
        kBeamTag,
        [asStem, asTabStem](CLongChunkData* record, CScoreObject* member) {
            auto* beam = dynamic_cast<CBeamChunkData*>(record);
            // Tablature stems are tried first and go to their own list, without a rebuild of the
            // segments.
            if (CTabulatureStemChunk* tab = asTabStem(member)) return beam && beam->AddTabMember(tab);
            CStemChunk* stem = asStem(member);
            // A stem already in a beam is refused: a member joining again would leave on undo, and
            // a stem of another beam leaves that one first (its own atom), so undo finds it again.
            if (!stem || !beam || stem->GetBeam()) return false;
            beam->AddMember(stem);
            return true;
        },
        [asStem, asTabStem](CLongChunkData* record, CScoreObject* member) {
            auto* beam = dynamic_cast<CBeamChunkData*>(record);
            if (CTabulatureStemChunk* tab = asTabStem(member)) return beam && beam->RemoveTabMember(tab);
            CStemChunk* stem = asStem(member);
            if (!stem || !beam) return false;
            beam->RemoveMember(stem);
            return true;
        });
}
