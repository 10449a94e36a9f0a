/*
 * Gives measure elements their common behaviour: membership in a measure, a position on a scale of
 * 0 to 32768 across the measure's content, and conversions from that position to x and time. Edits
 * come in two forms: with a history they become operations added to the transaction, without one
 * they act on the element or its measure at once. The measure owns the element through a
 * unique_ptr, while the element's link back is a plain pointer. In a load, Read leaves the
 * measure's id in link row 0 and ResolveLink turns it into that pointer.
 */
#include "score/elements/MeasureChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "score/elements/DragDescriptor.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

CMeasureChunk::CMeasureChunk(DWORD tag, DWORD id) : CChunk(tag, id) { InitLinks(); }

CMeasureChunk::~CMeasureChunk() = default;

// Sets the back link alone; the measure's list is not touched. False means nothing changed. The
// builder is told after the link is set, and in DetachFromMeasure before it is cleared, so both
// times it can reach the measure through the element.
bool CMeasureChunk::AttachToMeasure(CMeasure* measure)
{
    if (m_measure == measure) return false;
    m_measure = measure;
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder(); builder && measure) builder->ElementAttached(*this);
    return true;
}

bool CMeasureChunk::DetachFromMeasure(CMeasure* measure)
{
    // A call from a measure the element has already left is refused, which protects the link to
    // its newer measure.
    if (!measure || m_measure != measure) return false;
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ElementDetached(*this);
    m_measure = nullptr;
    return true;
}

bool CMeasureChunk::IsVisitingLongChunk() const
{
    static constexpr DWORD kVisiting[] = {MakeTag("tri~"), MakeTag("tre~"), MakeTag("ped~"), MakeTag("slu~"), MakeTag("oss~"),
                                          MakeTag("gli~"), MakeTag("dyn~"), MakeTag("acc~"), MakeTag("cre~")};
    return std::find(std::begin(kVisiting), std::end(kVisiting), GetTag()) != std::end(kVisiting);
}

void CMeasureChunk::ChangeMeasureAndPosition(COperationTransaction* transaction, CMeasure* measure, int position)
{
    // A null measure is ignored by ChangeMeasure, so the position then changes within the present
    // measure.
    if (measure != m_measure) ChangeMeasure(transaction, measure);
    ChangePosition(transaction, position);
}

// The base accepts every position. A kind that refuses one answers false and leaves its
// alternative in proposal, which Drag and MoveToPositionOf then use.
bool CMeasureChunk::CanPlaceAt(int position, int& proposal) const
{
    proposal = position;
    return true;
}

void CMeasureChunk::ChangeMeasure(COperationTransaction* transaction, CMeasure* measure)
{
    if (!measure || measure == m_measure) return;
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpMeasureChunkChangeMeasure>(this, measure));
        return;
    }
    // A full measure would refuse (and free) the element: it stays where it is.
    if (!m_measure || measure->GetChunkCount() >= CMeasure::kMaxChunks) return;
    // Ownership passes from one measure to the other through the local pointer, which keeps the
    // element alive between the two calls.
    if (std::unique_ptr<CMeasureChunk> owned = m_measure->RemoveChunk(this)) measure->AddChunk(std::move(owned));
}

// Looks for a position both elements accept, in three tries. If the other stands at 1000 and this
// one refuses that but proposes 1200, both go to 1200 when the other accepts it. If the other
// counters with 1300, both go there when this one accepts. Otherwise neither moves and the answer
// is false.
bool CMeasureChunk::MoveToPositionOf(COperationTransaction* transaction, CMeasureChunk* other)
{
    if (!other) return false;
    const int target = other->GetPosition();
    int proposal = target;
    if (CanPlaceAt(target, proposal)) {
        ChangePosition(transaction, target);
        return true;
    }
    int otherProposal = proposal;
    if (other->CanPlaceAt(proposal, otherProposal)) {
        other->ChangePosition(transaction, proposal);
        ChangePosition(transaction, proposal);
        return true;
    }
    int unused = otherProposal;
    if (CanPlaceAt(otherProposal, unused)) {
        ChangePosition(transaction, otherProposal);
        other->ChangePosition(transaction, otherProposal);
        return true;
    }
    return false;
}

void CMeasureChunk::BuildMeasureItems(CScreenItemPool*, int, int, std::vector<DWORD>&, DWORD) {}

// A hidden element gets items only while its score shows hidden symbols; if a link on the way up
// to the score is absent, it gets none.
bool CMeasureChunk::GetsScreenItems() const
{
    if (!IsHidden()) return true;
    const CSystem* bar = m_measure ? m_measure->GetSystem() : nullptr;
    const CPart* part = bar ? bar->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score && score->IsShowingHiddenSymbols();
}

IPropertiesOwner* CMeasureChunk::GetDocProperties() const
{
    const CSystem* bar = m_measure ? m_measure->GetSystem() : nullptr;
    return bar ? bar->GetDocProperties() : nullptr;
}

int CMeasureChunk::GetTime() const
{
    // Ends the recursion: the neighbours asked for their time below are vertical events, so this
    // version would not interpolate again for them.
    if (GetTag() == TAG_VERT) return 0;
    long long a = 0;
    long long b = 0;
    // Without a neighbour the measure's own bounds stand in: position 0 at time 0, and the
    // content's end at the time signature's duration, or a whole note when there is none.
    long long d = kContentEnd;
    long long c = CTimeSignatureChunk::kWholeNote;
    if (m_measure) {
        if (const CMeasureChunk* prev = m_measure->FindPrevChunk(this, TAG_VERT)) {
            a = prev->GetPosition();
            b = prev->GetTime();
        }
        if (const CMeasureChunk* next = m_measure->FindNextChunk(this, TAG_VERT)) {
            d = next->GetPosition();
            c = next->GetTime();
        } else if (const CSystem* bar = m_measure->GetSystem(); bar && bar->GetTimeSignature()) {
            c = bar->GetTimeSignature()->GetMeasureDuration();
        }
    }
    // Neighbours at the same position would make the division below divide by zero.
    if (d - a <= 0) return 0;
    // The product is formed at 64 bits and divided as unsigned 32-bit values.
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(std::max(m_position, 0) - a)) * static_cast<uint32_t>(c - b);
    // Linear between the neighbours: with events at 8192 (time 100) and 24576 (time 300), position
    // 12288 gives 100 + 4096 * 200 / 16384 = 150.
    return static_cast<int>(static_cast<uint32_t>(b) + static_cast<uint32_t>(product / static_cast<uint32_t>(d - a)));
}

// The reverse of GetX, with x counted from the same origin as the content's left edge. A content
// left of 20 and width of 160 turn x 60 into 8192. On false, position is left as it was.
bool CMeasureChunk::PositionOfX(int x, int& position) const
{
    const int width = m_measure ? m_measure->GetContentWidth() : 0;
    if (width <= 0) return false;
    const double p = std::trunc((static_cast<double>(x) - m_measure->GetContentLeft()) / width * 32768.0);
    position = static_cast<int>(std::clamp(p, static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max())));
    return true;
}

void CMeasureChunk::Drag(const CDragDescriptor& drag, int x, DWORD value, COperationTransaction* transaction)
{
    if (drag.kind == CDragDescriptor::KIND_HORIZONTAL) {
        int position = 0;
        if (!PositionOfX(x, position)) return;
        if (position < 0) position = 0;
        else if (position > 0x7FFF) position = kContentEnd;
        int proposal = position;
        // The kind's proposal is taken as it comes, without asking CanPlaceAt a second time.
        if (!CanPlaceAt(position, proposal)) position = proposal;
        ChangePosition(transaction, position);
    } else if (drag.kind == CDragDescriptor::KIND_MEASURE) {
        // This kind of drag changes a setting of the first measure listed, not the element itself.
        if (!drag.measures.empty() && drag.measures.front())
            drag.measures.front()->ChangeParam(transaction, CMeasure::PARAM_VERTICAL_POSITION, static_cast<int>(value));
    }
}

bool CMeasureChunk::Delete(COperationTransaction* transaction)
{
    if (!m_measure) return false;
    if (transaction && transaction->HasHistory()) {
        // Shown first, so that undo re-creates the element and then hides it again.
        ChangeHidden(transaction, false);
        return transaction->Add(std::make_unique<COpMeasureChunkDel>(this));
    }
    // Without a history the element is destroyed when this pointer goes out of scope, so nothing
    // may use it after a true answer.
    std::unique_ptr<CMeasureChunk> owned = m_measure->RemoveChunk(this);
    return owned != nullptr;   // destroyed here
}

void CMeasureChunk::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (transaction && transaction->HasHistory()) {
        // Begin and End make the change an action of its own, so callers need not open one.
        transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
        transaction->Add(std::make_unique<COpHideChunk>(this, hidden));
        transaction->End();
        return;
    }
    SetHidden(hidden);
}

void CMeasureChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    // The position is passed on unchecked in both branches; keeping it within the content is up to
    // the caller.
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpMeasureChunkMove>(this, position));
        return;
    }
    // A new order changes the accidental state the events see and the order of their times.
    SetMeasureChunkPosition(this, position);
}

int CMeasureChunk::GetX() const
{
    if (!m_measure) return 0;
    // The product is formed as a double, since width times position can exceed an int. A content
    // left of 20, width of 160 and position 8192 give 60.
    const double x = m_measure->GetContentLeft() + static_cast<double>(m_measure->GetContentWidth()) * m_position / 32768.0;
    // A position far outside the content (a file's) still gives an int.
    return static_cast<int>(std::trunc(std::clamp(x, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

CStaff* CMeasureChunk::GetStaff() const { return m_measure ? m_measure->GetStaff() : nullptr; }

long long CMeasureChunk::GetTimeKey() const
{
    const CSystem* bar = m_measure ? m_measure->GetSystem() : nullptr;
    const long long index = bar ? bar->GetIndex() : 0;
    // The bar index fills the upper 32 bits and the position the lower, so keys compare by bar
    // first: bar 2 at 16384 gives 2 * 2^32 + 16384. The cast to DWORD keeps a negative position
    // from spreading its sign into the index bits.
    return static_cast<long long>(static_cast<unsigned long long>(index) << 32) | static_cast<DWORD>(m_position);
}

DWORD CMeasureChunk::GetPendingMeasureId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

void CMeasureChunk::InitLinks()
{
    // A new element's rows in one step: a vertical event's with the five voice ids its own
    // set-up gives its third row, in the block that set-up would leave (room for six ids, as
    // CChunk::InitLinks gives it).
    if (LinkedIds().empty()) {
        // The tag is tested here because a call from the base constructor cannot reach a derived
        // class's InitLinks.
        if (GetTag() == TAG_VERT) LinkedIds().LayOut({1, 0, 5}, 6);
        else LinkedIds().LayOut({1, 0, 0});
        return;
    }
    CChunk::InitLinks();
    // Row 0 holds exactly one id, which lets Read store into it without a check.
    LinkedIds()[0].resize(1, 0);
}

void CMeasureChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(m_measure ? m_measure->GetId() : 0, 4);
    // A negative position is written as its 32-bit pattern, and Read's cast to int32_t restores
    // it.
    stream.Write(static_cast<DWORD>(m_position), 4);
}

void CMeasureChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);   // sets the links up (InitLinks)
    CQsnFields f(stream, 8);
    LinkedIds()[0][0] = f.Dword();
    m_position = static_cast<int32_t>(f.Dword());
}

void CMeasureChunk::ResolveLink(CLinkCandidate& candidate)
{
    if (candidate->GetTag() != TAG_MEAS || candidate->GetId() != GetPendingMeasureId()) return;
    // The link is set directly, so the builder is not told. A later AttachToMeasure with this same
    // measure answers false and does not tell it either.
    if (auto* measure = ExactCast<CMeasure>(candidate.Get())) m_measure = measure;
}
