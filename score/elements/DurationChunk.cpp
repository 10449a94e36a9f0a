/*
 * Holds and edits the settings of one voice entry of a vertical event, computes its length, and
 * supplies the rest as a concrete entry. The Change methods either hand an undo operation to a
 * transaction that has a history or call the plain setters, which clamp or mask the value and tell
 * the event or the song about it. Voice changes spread from the entry to its beam and its tied
 * stems. Read and WriteBody must agree on field order and widths. A deleted rest is destroyed
 * inside its own method.
 */
#include "score/elements/DurationChunk.h"

#include "score/model/MidiScoreBuilder.h"
#include "res/strings/StringIds.h"
#include "render/layout/ItemBuilder.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/TupletChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/DurationOperations.h"

#include <algorithm>
#include <climits>
#include <cstdint>

DWORD NewElementId(COperationTransaction* transaction, const CMeasure* measure)
{
    // The transaction's counter comes first even when a measure is given; the measure's system
    // manager is asked just when there is no transaction.
    if (transaction) return transaction->NewObjectId();
    CSystemManager* grid = measure ? measure->GetSystemManager() : nullptr;
    return grid ? grid->NewObjectId() : 0;
}

CDurationChunk::CDurationChunk(DWORD tag, DWORD id, int kind, int dots)
    : CChunk(tag, id), m_kind(static_cast<int8_t>(ClampKind(kind))), m_dots(static_cast<int8_t>(ClampDots(dots)))
{
    // A virtual call made while constructing stops at this class, so what runs is
    // CDurationChunk::InitLinks, whatever the derived element overrides.
    InitLinks();
    m_fermataPercent = static_cast<uint8_t>(HiddenPercent(PROP_FERMATA_PERCENT, kDefaultFermataPercent));
}

int HiddenPercent(int id, int fallback)
{
    // Without the application (tests, tools) the registered default stands.
    if (!GetApplicationProperties()) return fallback;
    // The range is that of the uint8_t the constructor stores the result in: a setting of 300
    // gives 255 instead of wrapping to 44.
    return std::clamp(AppGetHiddenInt(id), 0, 255);
}

CDurationChunk::~CDurationChunk()
{
    ReleaseMidiGroup(std::move(m_velocityGroup));
    // The fermata's group leaves while the element is still whole.
    m_midiFermata.reset();
    // Walks a copy, because RemoveTuplet erases from m_tuplets and would invalidate the iteration.
    // It also takes the entry out of the tuplet's member list, so no tuplet keeps a pointer to a
    // destroyed entry. Plain ratios without a tuplet element need no such step.
    for (const tagTupletRatio& entry : std::vector<tagTupletRatio>(m_tuplets))
        if (entry.tuplet) RemoveTuplet(entry.tuplet);
}

void CDurationChunk::SetMidiVelocityGroup(std::unique_ptr<CMidiSyncObject> group)
{
    if (group.get() == m_velocityGroup.get()) return;
    // The new group is in place before the old one is released, so GetMidiVelocityGroup already
    // answers the new one during the release.
    std::unique_ptr<CMidiSyncObject> old = std::move(m_velocityGroup);
    m_velocityGroup = std::move(group);
    ReleaseMidiGroup(std::move(old));
}
void CDurationChunk::SetMidiFermata(std::unique_ptr<CMidiSyncObject> group) { m_midiFermata = std::move(group); }

int CDurationChunk::ClampKind(int kind) { return std::clamp(kind, kMinKind, kMaxKind); }

int CDurationChunk::ClampDots(int dots) { return std::clamp(dots, 0, kMaxDots); }

// Works in integers from the breve, each step truncating, so the order of the steps matters to the
// result. A quarter is kind 4: 344064 >> 3 = 43008. One dot makes it 43008 + 21504 = 64512; a
// triplet makes the plain quarter 43008 * 2 / 3 = 28672.
int CDurationChunk::ComputeLength(int kind, int dots, std::span<const tagTupletRatio> tuplets, bool tremolo, bool grace)
{
    // Kind 1 is the unshifted breve and each further kind halves it, down to 1344 for kind 9.
    // Clamping here as well keeps the shift defined for callers that pass a raw kind.
    const int base = kBreveLength >> (ClampKind(kind) - 1);
    int length = base;
    for (int d = 1; d <= ClampDots(dots); ++d) length += base >> d;
    for (const tagTupletRatio& t : tuplets) {
        // Multiplied in 64 bits, since a length times a large ratio can exceed an int; the result
        // is then held to the int range. The max calls keep a zero count from dividing by zero.
        const long long scaled = static_cast<long long>(length) * std::max(t.inTimeOf, 1) / std::max(t.count, 1);
        length = static_cast<int>(std::clamp<long long>(scaled, INT32_MIN, INT32_MAX));
    }
    if (tremolo) length /= 2;
    if (grace) length /= 3;
    return length;
}

// Picks the ratios and leaves the arithmetic to ComputeLength. For a sounding length of a
// non-grace entry it then takes off what grace notes use at either end.
int CDurationChunk::GetDuration(bool full) const
{
    const bool grace = IsGrace();
    int length = 0;
    // With no tuplet element attached the stored ratios are final and the list can be passed on
    // without a copy.
    if (std::none_of(m_tuplets.begin(), m_tuplets.end(), [](const tagTupletRatio& t) { return t.tuplet != nullptr; })) {
        length = ComputeLength(m_kind, m_dots, m_tuplets, HasTremolo(), grace);
    } else {
        std::vector<tagTupletRatio> ratios = m_tuplets;
        // The ratio stored when the entry joined may be outdated, so a linked tuplet is asked
        // again; entries without a tuplet element keep their stored numbers.
        for (tagTupletRatio& r : ratios)
            if (r.tuplet) r = {r.tuplet->GetCount(), r.tuplet->GetInTimeOf(), r.tuplet};
        length = ComputeLength(m_kind, m_dots, ratios, HasTremolo(), grace);
    }
    if (grace || full) return length;
    // The lead-in belongs to the event and is shared by its voices, while the tail is this entry's
    // own. A detached entry has no lead-in but still loses its tail.
    const int leadIn = m_event ? m_event->GetGraceLeadIn() : 0;
    return length - leadIn - m_graceTail;
}

CMeasure* CDurationChunk::GetMeasure() const { return m_event ? m_event->GetMeasure() : nullptr; }

int CDurationChunk::GetPosition() const { return m_event ? m_event->GetPosition() : 0; }

bool CDurationChunk::IsGrace() const { return false; }

int CDurationChunk::GetX(int) const { return m_event ? m_event->GetX() : 0; }

bool CDurationChunk::IsOnTablatureStaff() const
{
    const CMeasure* measure = GetMeasure();
    const CStaff* staff = measure ? measure->GetStaff() : nullptr;
    return staff && staff->IsTablature();
}

BOOL CDurationChunk::IsHighlighted() const
{
    if (CChunk::IsHighlighted()) return TRUE;
    return m_event ? m_event->IsHighlighted() : FALSE;
}

// Undoes the shift that GetDuration(false) accounts for: an event starting at 1000 with a lead-in
// of 100 is notated at 900.
int CDurationChunk::GetNotatedStartTime() const { return m_event ? m_event->GetStartTime() - m_event->GetGraceLeadIn() : 0; }

bool CDurationChunk::ChangeVerticalEvent(COperationTransaction* transaction, CVerticalEventChunk* event)
{
    if (!event || !m_event || event == m_event) return false;
    // The free slot is looked up before the entry leaves its event, so a full target refuses the
    // move with nothing changed.
    int slot = event->GetFirstFreeVoice();
    if (slot < 0) return false;
    if (transaction && transaction->HasHistory()) return transaction->Add(std::make_unique<COpDurationChunkChangeVe>(this, event, slot));
    std::unique_ptr<CDurationChunk> owned = m_event->RemoveDurationChunk(this);
    return owned && event->AddDurationChunk(std::move(owned), slot) != nullptr;
}

void CDurationChunk::SetDots(COperationTransaction* transaction, int count, bool relative)
{
    const bool label = transaction && transaction->HasHistory();
    if (label) transaction->Begin(IDS_CHANGE_NUMBER_OF_DOTS);
    // Summed in 64 bits so that an extreme relative count cannot overflow before the clamp. With 2
    // dots and a relative count of 5 the sum 7 is held at 6.
    const long long dots = relative ? static_cast<long long>(m_dots) + count : count;
    ChangeParam(transaction, PARAM_DOTS, static_cast<int>(std::clamp<long long>(dots, 0, kMaxDots)));
    if (label) transaction->End();
}

const tagTupletRatio* CDurationChunk::GetTuplet(int index) const
{
    return index >= 0 && index < static_cast<int>(m_tuplets.size()) ? &m_tuplets[static_cast<size_t>(index)] : nullptr;
}

void CDurationChunk::AddTuplet(CTupletChunkData* tuplet)
{
    if (!tuplet) return;
    // A tuplet already in the list is not added twice, which would scale the length by the same
    // ratio twice. AddMember is called either way, so the tuplet's side is filled in too when the
    // ratio was listed first.
    if (std::none_of(m_tuplets.begin(), m_tuplets.end(), [tuplet](const tagTupletRatio& t) { return t.tuplet == tuplet; }))
        m_tuplets.push_back({tuplet->GetCount(), tuplet->GetInTimeOf(), tuplet});
    tuplet->AddMember(this);
}

void CDurationChunk::RemoveTuplet(CTupletChunkData* tuplet)
{
    if (!tuplet) return;
    // The entry drops its ratio before the tuplet is told, so its length no longer counts the
    // tuplet when RemoveMember runs.
    m_tuplets.erase(std::remove_if(m_tuplets.begin(), m_tuplets.end(), [tuplet](const tagTupletRatio& t) { return t.tuplet == tuplet; }),
                    m_tuplets.end());
    tuplet->RemoveMember(this);
}

// Works out where both anchors of a tuplet would stand, checks their order, and only then moves
// either. Call it once the event has its new place, since measure and position are read from the
// event. A detached entry does nothing.
void CDurationChunk::CarryTupletAnchors(COperationTransaction* transaction)
{
    const CVerticalEventChunk* event = m_event;
    CMeasure* measure = event ? event->GetMeasure() : nullptr;
    if (!measure) return;
    const int position = event->GetPosition();
    // Bar first, then position, as elements compare along the staff.
    const auto key = [](const CMeasure* m, int at) {
        const CSystem* bar = m ? m->GetSystem() : nullptr;
        // The bar index sits above the low 32 bits, so a later bar outweighs any position: bar 2
        // at position 0 is greater than bar 1 at the largest int.
        return (static_cast<long long>(bar ? bar->GetIndex() : 0) << 32) + at;
    };
    const auto carry = [&](CLongChunkEnd* anchor, int at) {
        // An anchor already in place is left alone and answers false, so no needless edit is made
        // and the segments are not rebuilt for it.
        if (!anchor || (anchor->GetMeasure() == measure && anchor->GetPosition() == at)) return false;
        anchor->ChangeMeasureAndPosition(transaction, measure, at);
        return true;
    };
    // The pointers are gathered first, so the loop that moves anchors does not depend on m_tuplets
    // staying unchanged.
    std::vector<CTupletChunkData*> tuplets;
    for (const tagTupletRatio& entry : m_tuplets)
        if (entry.tuplet) tuplets.push_back(entry.tuplet);
    for (CTupletChunkData* tuplet : tuplets) {
        CLongChunkEnd* start = tuplet->GetStartAnchor();
        CLongChunkEnd* end = tuplet->GetEndAnchor();
        if (!start || !end) continue;
        // Positions next to the event's: the measure keeps equal positions in the order they
        // came, which would let a moved anchor pass the event.
        const int before = std::max(position - 1, 0);
        // An event at 480 gets its anchors at 479 and 481. At position 0 the start anchor stays at
        // 0, and at INT_MAX the end anchor keeps the event's position instead of overflowing.
        const int after = position < INT_MAX ? position + 1 : position;
        const bool first = tuplet->StartsAtEvent(event);
        const bool last = tuplet->EndsAtEvent(event);
        // An anchor that does not belong to this event is compared at its present place, so an
        // event dragged past the other end of its tuplet is caught here.
        const long long startKey = first ? key(measure, before) : start->GetTimeKey();
        const long long endKey = last ? key(measure, after) : end->GetTimeKey();
        if (startKey >= endKey) continue;
        bool moved = false;
        if (first) moved |= carry(start, before);
        if (last) moved |= carry(end, after);
        if (moved) tuplet->BuildSegments();
    }
}

void CDurationChunk::ChangeVoiceOrder(COperationTransaction* transaction, int value) { ChangeParam(transaction, PARAM_VOICE_ORDER, value); }

void CDurationChunk::ChangeKind(COperationTransaction* transaction, int kind) { ChangeParam(transaction, PARAM_KIND, kind); }

void CDurationChunk::ChangeFermata(COperationTransaction* transaction, int value)
{
    // The low byte is read as signed, so 255 and -1 both store -1. The sign picks the side:
    // negative puts the fermata above, positive below.
    ChangeParam(transaction, PARAM_FERMATA, static_cast<signed char>(value & 0xFF));
}

// The common path of the setting edits. With a history the change is left to the operation,
// without one SetParam is called at once; side effects such as placing voices again belong in
// SetParam.
void CDurationChunk::ChangeParam(COperationTransaction* transaction, int id, int value)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpStemParamChg>(this, id, value));
    else SetParam(id, value);
}

void CDurationChunk::ChangePermanentVoice(COperationTransaction* transaction, int voice)
{
    // This test also ends the walk over a beam: the value is stored before the beam is told, so
    // when a member's change comes back here it finds an equal voice and returns.
    if (voice == m_permanentVoice) return;
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpDurationChunkPermanentVoice>(this, voice));
    else SetPermanentVoice(voice);
    if (m_permanentVoice != voice) return;   // refused: the members stay as they are
    // Every member of the beam takes the same permanent voice (each stops at an equal one).
    if (GetTag() == TAG_STEM)
        if (CBeamChunkData* beam = static_cast<CStemChunk*>(this)->GetBeam()) beam->SetMembersPermanentVoice(transaction, voice);
}

void CDurationChunk::ResetToNewEntry(COperationTransaction* transaction)
{
    // Each setting is compared first, so an entry that already has the defaults records nothing.
    if (GetDots() != 0) ChangeParam(transaction, PARAM_DOTS, 0);
    // The same value SetVoiceIndex gives a new entry: voice 0 gets order 1, and a voice of -1 gets
    // 0.
    const int newOrder = std::clamp(GetVoice() + 1, 0, 255);
    if (GetVoiceOrder() != newOrder) ChangeParam(transaction, PARAM_VOICE_ORDER, newOrder);
    if (GetFermata() != 0) ChangeParam(transaction, PARAM_FERMATA, 0);
    if (GetFermataPercent() != kDefaultFermataPercent) ChangeParam(transaction, PARAM_FERMATA_PERCENT, kDefaultFermataPercent);
    ClearPermanentVoice(transaction);
    if (IsHidden()) ChangeHidden(transaction, false);
}

void CDurationChunk::ClearPermanentVoice(COperationTransaction* transaction)
{
    // Goes through ChangePermanentVoice, so for a beamed stem the other members of the beam lose
    // theirs as well.
    if (m_permanentVoice != -1) ChangePermanentVoice(transaction, -1);
}

void CDurationChunk::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (transaction) transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpHideDurationChunk>(this, hidden));
    else SetHidden(hidden);
    if (transaction) transaction->End();
}

bool CDurationChunk::MoveToVoice(COperationTransaction* transaction, int voice)
{
    // False here means there is nothing to do, and ChangeVoice uses it to end its walks. An entry
    // in the right slot but with another permanent voice goes on, skips the move and has just its
    // permanent voice set.
    if (voice == m_voice && voice == m_permanentVoice) return false;
    if (!m_event || voice < 0 || voice >= CVerticalEventChunk::kVoices) return false;
    if (voice != m_voice) {
        if (!(transaction && transaction->HasHistory())) {
            if (!m_event->MoveVoice(m_voice, voice)) return false;
        } else if (m_event->GetVoiceEntry(voice) || !transaction->Add(std::make_unique<COpDurationChunkVoice>(this, voice))) {
            return false;   // a taken slot refuses the move, as without a history
        }
    }
    // The entry now in the voice keeps it as its permanent voice; any other whose permanent voice
    // is not its slot loses it.
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        CDurationChunk* entry = m_event->GetVoiceEntry(v);
        if (entry == this) entry->ChangePermanentVoice(transaction, voice);
        else if (entry && entry->m_permanentVoice != v) entry->ChangePermanentVoice(transaction, -1);
    }
    return true;
}

void CDurationChunk::ChangeVoice(COperationTransaction* transaction, int voice)
{
    // A refused or needless move stops here, so neither the beam nor the tied stems follow an
    // entry that stayed.
    if (!MoveToVoice(transaction, voice)) return;
    // Every member of the beam changes to the voice (a member already there stops the walk).
    if (GetTag() == TAG_STEM)
        if (CBeamChunkData* beam = static_cast<CStemChunk*>(this)->GetBeam()) beam->SetMembersVoice(transaction, voice);
    // Follows the ties backwards, then forwards, each time starting from this entry. A stem that
    // is already in the voice, or whose target slot is taken, ends that direction; the stems moved
    // before it stay moved.
    for (int direction = 0; direction < 2; ++direction) {
        const CDurationChunk* from = this;
        // The step limit ends the walk should ties form a loop that does not pass through this
        // entry. A rest answers no tied stem, so for it both directions end at once.
        for (int steps = 0; steps < CNoteChunk::kMaxTieWalk; ++steps) {
            CStemChunk* next = from->GetTiedStem(direction);
            if (!next || next == this || !next->MoveToVoice(transaction, voice)) break;
            from = next;
        }
    }
}

void CDurationChunk::SetVoiceIndex(int voice)
{
    m_voice = static_cast<int8_t>(voice);
    // An order of 0 counts as not yet set. Once it has a value, later moves between slots leave it
    // alone, so an order read from a file or chosen by the user survives.
    if (m_voiceOrder == 0) m_voiceOrder = static_cast<uint8_t>(std::clamp(voice + 1, 0, 255));
}

int CDurationChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_DOTS: return m_dots;
    case PARAM_VOICE_ORDER: return m_voiceOrder;
    case PARAM_KIND: return m_kind;
    case PARAM_FERMATA: return m_fermata;
    case PARAM_FERMATA_PERCENT: return m_fermataPercent;
    default: return 0;
    }
}

void CDurationChunk::SetParam(int id, int value)
{
    // Tremolo partners and the measure's time pass follow once those subsystems exist.
    switch (id) {
    case PARAM_DOTS: m_dots = static_cast<int8_t>(ClampDots(value)); break;
    case PARAM_VOICE_ORDER:
        // One byte is kept, so 256 is stored as 0. The order decides how voices are placed in the
        // event, hence the new placement straight after.
        m_voiceOrder = static_cast<uint8_t>(value & 0xFF);
        if (m_event) m_event->UpdateVoicePlacement();
        break;
    case PARAM_KIND:
        m_kind = static_cast<int8_t>(ClampKind(value));
        // A stem without a stem line (whole and breve) points down: its heads go to that side.
        if (auto* stem = dynamic_cast<CStemChunk*>(this)) stem->PlaceNoteHeads();
        break;
    case PARAM_FERMATA:
    case PARAM_FERMATA_PERCENT:
        if (id == PARAM_FERMATA) m_fermata = static_cast<int8_t>(value & 0xFF);
        else m_fermataPercent = static_cast<uint8_t>(value & 0xFF);
        // The song's fermata group follows.
        if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->ElementChanged(*this);
        break;
    default: break;
    }
}

// Meant for the time between reading and attaching, while m_event is still null. Without a linked
// id it answers 0, the same value WriteBody stores for a detached entry.
DWORD CDurationChunk::GetPendingEventId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

void CDurationChunk::InitLinks()
{
    if (LinkedIds().empty()) {
        LinkedIds().LayOut({1, 0, 0});   // a new object's rows in one step
        return;
    }
    CChunk::InitLinks();
    // Row 0 is brought to exactly one id, filled with 0 if it was empty, because Read writes to
    // its first place without checking.
    LinkedIds()[0].resize(1, 0);
}

void CDurationChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);   // sets the links up (InitLinks)
    // The 13 bytes are 4 for the event id, 2 for the kind and 1 for each of the seven other
    // fields. A field added here needs the same change in this count and in WriteBody.
    CQsnFields f(stream, 13);
    LinkedIds()[0][0] = f.Dword();
    m_voice = static_cast<int8_t>(f.Byte());
    // The casts to a signed byte bring 0xFF back to -1, meaning no permanent voice.
    m_permanentVoice = static_cast<int8_t>(f.Byte());
    // Kind and dots are held in range: a shift by the kind and the dot loop must stay defined.
    m_kind = static_cast<int8_t>(ClampKind(f.Word()));
    m_dots = static_cast<int8_t>(ClampDots(f.Byte()));
    m_voiceOrder = f.Byte();
    m_fermata = static_cast<int8_t>(f.Byte());
    m_fermataPercent = f.Byte();
    SetHidden(f.Byte() != 0);
    m_recogRect.Read(stream);
}

void CDurationChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(m_event ? m_event->GetId() : 0, 4);
    // The mask matters for the signed fields: -1 widens to 0xFFFFFFFF, and one byte of it, 0xFF,
    // is what Read expects. Kind and dots are held in range and are not negative, so they go
    // without it.
    stream.Write(static_cast<DWORD>(m_voice) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_permanentVoice) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_kind), 2);
    stream.Write(static_cast<DWORD>(m_dots), 1);
    stream.Write(static_cast<DWORD>(m_voiceOrder), 1);
    stream.Write(static_cast<DWORD>(m_fermata) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_fermataPercent), 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
    m_recogRect.Write(stream);
}

// ---------------------------------------------------------------------------------------------
// Rests

namespace {

// Top and bottom are steps from the rest's position, with down negative; the width is in quarter
// head widths, so 4 is one head.
struct RestMetrics {
    int top;
    int bottom;
    int width;
};

// One row for each kind, starting at kind 1. A change of the kind range needs a matching change of
// the rows and of the bounds in MetricsOfKind.
constexpr RestMetrics kRestMetrics[] = {
    {2, -2, 6}, {2, 0, 8}, {2, 0, 8}, {3, -2, 4}, {2, -2, 4}, {2, -3, 4}, {4, -3, 6}, {4, -3, 6}, {4, -5, 6},
};

RestMetrics MetricsOfKind(int kind)
{
    // The kind of an entry is clamped, so this answer serves callers of the static functions that
    // pass another number.
    if (kind < 1 || kind > 9) return {2, -2, 2};
    return kRestMetrics[kind - 1];
}

} // namespace

CRestChunk::CRestChunk(DWORD id, int kind, int dots) : CDurationChunk(TAG_REST, id, kind, dots) {}

int CRestChunk::TopStepsOfKind(int kind) { return MetricsOfKind(kind).top; }
int CRestChunk::BottomStepsOfKind(int kind) { return MetricsOfKind(kind).bottom; }
int CRestChunk::WidthOfKind(int kind) { return MetricsOfKind(kind).width; }

UINT CRestChunk::ToolIdOfKind(int kind)
{
    if (kind < 1 || kind > 9) return 16403;
    // Kinds 1 to 9 give 16422 to 16430, the range IsRestTool tests; the two must change together.
    return 16421 + static_cast<UINT>(kind);
}

int CRestChunk::GetTopExtent(bool) const
{
    // Added and shifted as unsigned, where overflow wraps instead of being undefined. At the
    // default position 0x88004 a kind 4 rest reaches 3 steps up: 0x88007, shifted to 0x8800700.
    return static_cast<int>((static_cast<unsigned>(m_position) + static_cast<unsigned>(TopStepsOfKind(GetKind()))) << 8);
}

int CRestChunk::GetBottomExtent(bool) const
{
    return static_cast<int>((static_cast<unsigned>(m_position) + static_cast<unsigned>(BottomStepsOfKind(GetKind()))) << 8);
}

void CRestChunk::Read(CQsnReadStream& stream)
{
    CDurationChunk::Read(stream);
    // The position follows the whole base record, the recognition rectangle included, as in
    // WriteBody.
    m_position = static_cast<int32_t>(stream.ReadDword());
}

void CRestChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CDurationChunk::WriteBody(stream, markedOnly);
    stream.Write(static_cast<DWORD>(m_position), 4);
}

void CRestChunk::SetBasePitch(int position)
{
    m_position = position;
    // The rest's position affects how the event's voices lie, so they are placed again; a detached
    // rest just stores the word.
    if (CVerticalEventChunk* event = GetVerticalEvent()) event->UpdateVoicePlacement();
}

void CRestChunk::ChangeBasePitch(COperationTransaction* transaction, int position)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpRestBasePitch>(this, position));
    else SetBasePitch(position);
}

void CRestChunk::MoveVertically(COperationTransaction* transaction, int steps, int)
{
    ChangeBasePitch(transaction, static_cast<int>(static_cast<unsigned>(m_position) + static_cast<unsigned>(steps)));
}

void CRestChunk::Drag(const CDragDescriptor& drag, int, DWORD value, COperationTransaction* transaction)
{
    // The dragged value is in placement units, so the shift takes it back to a position word:
    // 0x8800700 becomes 0x88007. A part of a step is dropped, rounding down. Other kinds of drag
    // do nothing here.
    if (drag.kind == kDragLinkPoint) ChangeBasePitch(transaction, static_cast<int>(value) >> 8);
}

UINT CRestChunk::GetToolIdOfItem(DWORD itemFlags) const
{
    if (itemFlags & ITEM_FLAG_ABOVE) return GetFermata() < 0 ? TOOL_FERMATA : 0;
    if (itemFlags & ITEM_FLAG_BELOW) return GetFermata() > 0 ? TOOL_FERMATA : 0;
    return GetToolId();
}

UINT CRestChunk::GetExtraToolId1() const
{
    if (GetDots() == 0) return 0;
    // Exactly two dots answer the double dot; one dot, or three and more, answer the single one.
    return GetDots() == 2 ? TOOL_DOUBLE_DOT : TOOL_DOT;
}

namespace {

constexpr UINT kFirstRestTool = 16422;
constexpr UINT kLastRestTool = 16430;

bool IsRestTool(UINT tool) { return tool >= kFirstRestTool && tool <= kLastRestTool; }
bool IsDotTool(UINT tool) { return tool == TOOL_DOT || tool == TOOL_DOUBLE_DOT; }
bool IsTupletTool(UINT tool) { return (tool >= 16498 && tool <= 16503) || tool == 16561; }

} // namespace

// The flags say in which situation the tool is asked about. Under TOOL_FLAG_TOOL the question is
// whether the tool could still change this rest, under TOOL_FLAG_PALETTE whether the rest already
// has what the tool stands for.
bool CRestChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if (flags & TOOL_FLAG_TOOL) {
        // The rest's own kind does not match here, since applying it would change nothing.
        if (IsRestTool(toolId) && toolId != ToolIdOfKind(GetKind())) return true;
        if (IsDotTool(toolId) && GetDots() < kMaxDots) return true;
        if (toolId == TOOL_FERMATA || IsTupletTool(toolId)) return true;
    }
    if (flags & TOOL_FLAG_PALETTE) {
        if (toolId == 0 || IsRestTool(toolId)) return true;
        // The reverse of the test above: a dot matches when the rest has one, and the fermata
        // below when it is set.
        if (IsDotTool(toolId) && GetDots() > 0) return true;
        if (toolId == TOOL_FERMATA && GetFermata() != 0) return true;
    }
    if (flags & (TOOL_FLAG_ALL | 0x400 | TOOL_FLAG_ANY)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

bool CRestChunk::DeleteItem(COperationTransaction* transaction, DWORD itemFlags)
{
    // Items without a fermata flag stand for the rest itself, and in that case the rest is gone
    // when this returns.
    if (!(itemFlags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW))) return Delete(transaction);
    if (transaction) transaction->Begin(IDS_DELETE_ARTICULATION);
    ChangeFermata(transaction, 0);
    if (transaction) transaction->End();
    return true;
}

bool CRestChunk::Delete(COperationTransaction* transaction)
{
    CVerticalEventChunk* event = GetVerticalEvent();
    if (!event) return false;
    if (transaction) transaction->Begin(IDS_DELETE_REST);
    bool removed = false;
    if (transaction && transaction->HasHistory()) {
        // Recorded before the removal, because undo runs backwards: it first makes a default rest
        // again, then these edits give it back its settings. After the removal there would be no
        // rest left to record from.
        ResetToNewEntry(transaction);
        // ResetToNewEntry covers what all entries share; the position belongs to rests and needs
        // its own step.
        if (m_position != kDefaultPosition) ChangeBasePitch(transaction, kDefaultPosition);
        removed = transaction->Add(std::make_unique<COpStemDel>(this));   // destroys the rest
    } else {
        removed = event->RemoveDurationChunk(this) != nullptr;   // destroys the rest
    }
    // The rest no longer exists at this point if the removal succeeded, so only locals and
    // parameters may be used from here on.
    if (transaction) transaction->End();
    return removed;
}

// Makes a plain rest of the same kind first, then copies the settings through the ordinary edits,
// so that with a history each of them can be undone.
CDurationChunk* CRestChunk::PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                                      CPasteAssociationsMap* associations) const
{
    if (!event) return nullptr;
    const DWORD id = NewElementId(transaction, event->GetMeasure());
    CRestChunk* rest = nullptr;
    if (transaction && transaction->HasHistory()) {
        // The operation creates the rest itself, so the id is chosen beforehand and the new rest
        // is found again by it.
        if (transaction->Add(std::make_unique<COpStemIns>(event, voice, TAG_REST, GetKind(), id)))
            rest = dynamic_cast<CRestChunk*>(event->FindChild(id));
    } else {
        int slot = voice;
        rest = static_cast<CRestChunk*>(event->AddDurationChunk(std::make_unique<CRestChunk>(id, GetKind(), 0), slot));
    }
    if (!rest) return nullptr;
    if (associations) associations->Add(GetId(), rest);
    rest->SetDots(transaction, GetDots(), false);
    rest->ChangeVoiceOrder(transaction, GetVoiceOrder());
    // A new entry starts at -1, so a source without a permanent voice needs no edit.
    if (GetPermanentVoice() >= 0) rest->ChangePermanentVoice(transaction, GetPermanentVoice());
    rest->ChangeFermata(transaction, GetFermata());
    rest->ChangeParam(transaction, PARAM_FERMATA_PERCENT, GetFermataPercent());
    rest->ChangeBasePitch(transaction, m_position);
    return rest;
}

// ---------------------------------------------------------------------------------------------
// Rest items and link point

namespace {
// How far a rest's item on a tablature staff reaches past the staff: 5 steps.
constexpr int kTabRestReach = 5 * 256;
} // namespace

void CRestChunk::BuildItems(CScreenItemPool* pool, int lineSpacing, int xOrigin, int boundsItem, std::vector<DWORD>& list)
{
    if (!pool) return;
    // One head width, the unit of the offsets below: a line spacing of 16 gives 18.
    const int w = lineSpacing * 9 / 8;
    const int x = GetX(lineSpacing) + xOrigin;
    if (IsOnTablatureStaff()) {
        // Over the whole staff, reaching 5 steps above it for voice 0 and below it for the others.
        const CMeasure* measure = GetMeasure();
        // The measure needs no null test: IsOnTablatureStaff is true only when there is one.
        const int firstLine = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
        const int lines = measure->GetParam(CMeasure::PARAM_LINE_COUNT);
        int bottom = PlacementOf(static_cast<int>(kStaffKindOwn) | firstLine);
        int top = PlacementOf(static_cast<int>(kStaffKindOwn) | AddWrapped(firstLine, 2 * (lines - 1)));
        if (GetVoice() == 0)
            top = AddWrapped(top, kTabRestReach);
        else
            bottom = AddWrapped(bottom, -kTabRestReach);
        // Half a head width to each side of x, so the item is about one head wide whatever the
        // kind of rest.
        const int half = lineSpacing * 9 / 16;
        UniteItemRects(*pool, boundsItem, NewListedItem(*pool, list, this, x - half, bottom, x + half, top, x - half));
        return;
    }
    // The offset counts quarter head widths: with a head of 18, an offset of 2 moves the rest by
    // 9.
    int left = x + w * GetXOffset() / 4;
    // A whole rest alone in its event hangs one head width further left.
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (GetKind() == 2 && event && event->CountVoices(false) == 1) left -= w;
    const int right = left + w * WidthOfKind(GetKind()) / 4;
    const int top = GetTopExtent(false);
    const int bottom = GetBottomExtent(false);
    UniteItemRects(*pool, boundsItem, NewListedItem(*pool, list, this, left, bottom, right, top, left));
    // The fermata's own items, for the editor's tool and delete.
    if (GetFermata() < 0) NewListedItem(*pool, list, this, left, AddWrapped(top, 512), right, AddWrapped(top, 1536), left, ITEM_FLAG_ABOVE);
    // The fermata's item spans 2 to 6 steps beyond the rest's edge (512 and 1536 at 256 a step).
    // It goes to the list but is not merged into the event's bounding item.
    if (GetFermata() > 0)
        NewListedItem(*pool, list, this, left, AddWrapped(bottom, -1536), right, AddWrapped(bottom, -512), left, ITEM_FLAG_BELOW);
}

void CRestChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    // The fermata items belong to the same rest, so they are left out to keep it to a single
    // point.
    if (!pool || !item || (item->flags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW)) || IsOnTablatureStaff()) return;
    NewLinkPoint(*pool, list, this, ItemMiddle(*item), PlacementOf(m_position), 1, kLinkKindHead);
}
