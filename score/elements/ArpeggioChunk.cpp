/*
 * Keeps the pieces of an arpeggio linked into a chain, finds the notes and span each piece covers,
 * and lays out, edits, pastes, deletes, writes and loads them. Link is the one place where two
 * pieces are joined; it refuses circles, and the walks behind GetChain and Along build on the
 * links it leaves. Changes take one of two paths: with a history they become operations on the
 * transaction, without one the members are set directly. Loading takes two steps: Read stores the
 * ids of the event and the neighbours, then ResolveLink turns them into pointers as candidates are
 * offered.
 */
#include "score/elements/ArpeggioChunk.h"

#include "score/model/MidiScoreBuilder.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ArpeggioOperations.h"

#include <algorithm>

namespace {

constexpr int kDefaultPlayLength = 32;

// The setting counts only within 0..128; anything else, or no properties owner, gives 32. A stored
// 200 therefore yields 32, not 128. The constructor's cast to BYTE relies on this range.
int DefaultPlayLength()
{
    const IPropertiesOwner* app = GetApplicationProperties();
    const int length = app ? app->GetInt(PROP_ARPEGGIO_PLAY_LENGTH) : kDefaultPlayLength;
    return length >= 0 && length <= 128 ? length : kDefaultPlayLength;
}

// The id an arpeggio's record names in a slot of its piece row (0 when none).
DWORD PieceIdOf(const CArpeggioChunk& piece, size_t slot)
{
    const auto& ids = piece.LinkedIds();
    // Slot 0 holds the piece above and slot 1 the piece below. Both sizes are checked before
    // indexing, so a missing row or a short one reads as no neighbour.
    return ids.size() > CArpeggioChunk::kLinkPieces && ids[CArpeggioChunk::kLinkPieces].size() > slot
               ? ids[CArpeggioChunk::kLinkPieces][slot]
               : 0;
}

} // namespace

CArpeggioChunk::CArpeggioChunk(DWORD id, int style)
    : CChunk(TAG_ARPG, id), m_style(style), m_playLength(static_cast<BYTE>(DefaultPlayLength()))
{
    // The MIDI arpeggio partner that spreads the notes is made and linked by the score-to-MIDI
    // builder.
    InitLinks();
}

CArpeggioChunk::~CArpeggioChunk()
{
    // The partner is unlinked only when it is the group this piece owns. The comparison has to
    // come before the move below, which empties m_midiGroup.
    if (m_midiGroup && GetMidiObject() == m_midiGroup.get()) Unlink();
    ReleaseMidiGroup(std::move(m_midiGroup));
    // The links are kept both ways, so each neighbour still points here. The MIDI arpeggio of
    // each neighbour is rebuilt by the score-to-MIDI builder.
    if (m_above && m_above->m_below == this) m_above->m_below = nullptr;
    if (m_below && m_below->m_above == this) m_below->m_above = nullptr;
}

// The walk starts at this piece itself, so asking about the piece itself answers true; that is how
// Link refuses to join a piece to itself.
bool CArpeggioChunk::IsAtOrAbove(const CArpeggioChunk* piece) const
{
    const CArpeggioChunk* p = this;
    for (int i = 0; p && i < kMaxPieces; ++i, p = p->m_above)
        if (p == piece) return true;
    // A chain longer than any part holds counts as closing a circle.
    return p != nullptr;
}

bool CArpeggioChunk::Link(CArpeggioChunk* upper, CArpeggioChunk* lower)
{
    // Reaching lower on the way up from upper means the new link would close a circle. With A
    // above B above C, Link(C, A) walks C, B, A and is refused before anything changes.
    if (!upper || !lower || upper->IsAtOrAbove(lower)) return false;
    // The old neighbours are cut loose before the new pointers overwrite the way to them. With
    // chains A-B and C-D, Link(A, D) leaves A-D joined and B and C each without that neighbour.
    // Joining two pieces that are already linked changes nothing and succeeds.
    if (upper->m_below && upper->m_below != lower) upper->m_below->m_above = nullptr;
    if (lower->m_above && lower->m_above != upper) lower->m_above->m_below = nullptr;
    upper->m_below = lower;
    lower->m_above = upper;
    return true;
}

CArpeggioChunk* CArpeggioChunk::GetTopPiece()
{
    CArpeggioChunk* p = this;
    // The bound ends the walk even if the links should form a circle; the piece reached by then is
    // returned.
    for (int i = 0; p->m_above && i < kMaxPieces; ++i) p = p->m_above;
    return p;
}

CArpeggioChunk* CArpeggioChunk::GetBottomPiece()
{
    CArpeggioChunk* p = this;
    for (int i = 0; p->m_below && i < kMaxPieces; ++i) p = p->m_below;
    return p;
}

std::vector<CArpeggioChunk*> CArpeggioChunk::GetChain()
{
    std::vector<CArpeggioChunk*> chain;
    // The walk begins at the top, so the result is the same whichever piece is asked. Callers get
    // a copy of the pointers and can go on through it while links change.
    for (CArpeggioChunk* p = GetTopPiece(); p && chain.size() < kMaxPieces; p = p->m_below) chain.push_back(p);
    return chain;
}

std::vector<CArpeggioChunk*> CArpeggioChunk::Along(bool upwards, bool downwards)
{
    // Both directions share one limit of kMaxPieces. The pieces above come nearest first, then
    // those below, also nearest first; with neither direction asked the result is just this piece.
    std::vector<CArpeggioChunk*> pieces{this};
    if (upwards)
        for (CArpeggioChunk* p = m_above; p && pieces.size() < kMaxPieces; p = p->m_above) pieces.push_back(p);
    if (downwards)
        for (CArpeggioChunk* p = m_below; p && pieces.size() < kMaxPieces; p = p->m_below) pieces.push_back(p);
    return pieces;
}

// Both bounds are stored as given, without checking that top is not below bottom; DragEnd orders
// them before it calls ChangePitches.
void CArpeggioChunk::SetPitchRange(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
    // The MIDI arpeggio takes the covered notes again (score-to-MIDI builder).
}

void CArpeggioChunk::SetPlayLength(int length)
{
    // Clamping comes before the cast, which would otherwise wrap: 300 is stored as 255, not as 44.
    const BYTE value = static_cast<BYTE>(std::clamp(length, 0, 255));
    for (CArpeggioChunk* p : GetChain()) p->m_playLength = value;
    // The top piece's MIDI arpeggio recomputes and the MIDI side of the measure follows
    // (score-to-MIDI builder).
}

bool CArpeggioChunk::SetNext(CArpeggioChunk* piece)
{
    if (!piece) {
        // The neighbour's pointer back is cleared first, while m_below still leads to it.
        if (m_below) m_below->m_above = nullptr;
        m_below = nullptr;
        return true;
    }
    return Link(this, piece);
}

bool CArpeggioChunk::SetPrevious(CArpeggioChunk* piece)
{
    if (!piece) {
        if (m_above) m_above->m_below = nullptr;
        m_above = nullptr;
        return true;
    }
    // Link takes the upper piece first, so the arguments are the other way round than in SetNext.
    return Link(piece, this);
}

void CArpeggioChunk::ChangePitches(COperationTransaction* transaction, int top, int bottom)
{
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpArpeggioChangePitches>(this, top, bottom));
    else SetPitchRange(top, bottom);
}

void CArpeggioChunk::ChangePlayLength(COperationTransaction* transaction, int length)
{
    // The value is clamped here too, so that the recorded operation gets the same value that the
    // direct path would store.
    const int value = std::clamp(length, 0, 255);
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_ARPEGGIO_PROPERTIES);
        transaction->Add(std::make_unique<COpArpeggioProperty>(this, value));
        transaction->End();
        return;
    }
    SetPlayLength(value);
}

void CArpeggioChunk::Disconnect(COperationTransaction* transaction, CArpeggioChunk* neighbour)
{
    if (!neighbour || (neighbour != m_above && neighbour != m_below)) return;
    if (transaction && transaction->HasHistory()) {
        // The operation names the upper piece first and the lower second, and false breaks the
        // link. Which side this piece takes therefore depends on where the neighbour lies.
        if (neighbour == m_above) transaction->Add(std::make_unique<COpArpeggioConnect>(neighbour, this, false));
        else transaction->Add(std::make_unique<COpArpeggioConnect>(this, neighbour, false));
        return;
    }
    if (neighbour == m_above) SetPrevious(nullptr);
    else SetNext(nullptr);
}

// Recurses outwards from the piece first asked, in both directions. The steps that touch range,
// play length and links come before the deletion because they need the piece still in place.
void CArpeggioChunk::RecordDeletion(COperationTransaction& transaction, int budget)
{
    transaction.Add(std::make_unique<COpArpeggioChangePitches>(this, m_top, m_bottom));
    transaction.Add(std::make_unique<COpArpeggioProperty>(this, 32));
    // Each neighbour is unlinked first, so that its own deletion does not come back here; a link
    // that cannot be recorded (pieces of two bars, as a damaged file may hold) is not followed.
    if (budget > 0) {
        // The neighbour is held in a local, because recording the break may clear m_above before
        // the recursion uses it.
        if (CArpeggioChunk* above = m_above; above && transaction.Add(std::make_unique<COpArpeggioConnect>(above, this, false)))
            above->RecordDeletion(transaction, budget - 1);
        if (CArpeggioChunk* below = m_below; below && transaction.Add(std::make_unique<COpArpeggioConnect>(this, below, false)))
            below->RecordDeletion(transaction, budget - 1);
    }
    transaction.Add(std::make_unique<COpArpeggioDel>(this));
}

int CArpeggioChunk::GetAccidentalClearance(bool upwards, bool downwards)
{
    int clearance = 0;
    // A piece without an event adds nothing. Widths of 3 and 6 along the chain give 8, since the 2
    // is added to each width before the largest is taken.
    for (CArpeggioChunk* p : Along(upwards, downwards))
        if (p->m_event) clearance = std::max(clearance, p->m_event->GetMaxAccidentalWidth() + 2);
    return clearance;
}

void CArpeggioChunk::GetSpan(int& top, int& bottom) const
{
    top = m_top;
    bottom = m_bottom;
    // An open bound would put the line's end far off the staff (the top one past the range of a
    // placement word): it ends at the outermost covered note instead.
    if (m_top != kOpenTop && m_bottom != kOpenBottom) return;
    const std::vector<CNoteChunk*> notes = GetCoveredNotes();
    // Without covered notes there is nothing to end at, and an open bound is handed back as it is.
    if (notes.empty()) return;
    int highest = notes.front()->GetPositionWord(), lowest = highest;
    for (const CNoteChunk* n : notes) {
        highest = std::max(highest, n->GetPositionWord());
        lowest = std::min(lowest, n->GetPositionWord());
    }
    // Only the open bound is replaced; one that was set by hand stays even where the notes do not
    // reach it.
    if (m_top == kOpenTop) top = highest;
    if (m_bottom == kOpenBottom) bottom = lowest;
}

void CArpeggioChunk::BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list)
{
    if (!pool) return;
    const int head = unit * 9 / 8;
    // The clearance is in quarter heads, hence the division by 4. With unit 16 the head is 18, and
    // a clearance of 6 gives b = 27, so the item runs from x - 45 to x - 27. Asking the whole
    // chain gives its pieces the same clearance, so pieces with equal x and unit line up.
    const int b = head * GetAccidentalClearance(true, true) / 4;
    int top = 0, bottom = 0;
    GetSpan(top, bottom);
    // The line reaches one position past the span at either end. At the bottom this is the -256,
    // as one position is 256 in y (DragEnd takes y >> 8).
    NewListedItem(*pool, list, this, x - head - b, PlacementOf(AddWrapped(top, 1)), x - b, AddWrapped(PlacementOf(bottom), -256), x - b);
}

void CArpeggioChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!pool || !item) return;
    int top = 0, bottom = 0;
    // The points use the same span as BuildItems, so that with an open bound they sit near the
    // drawn end and not far off the staff.
    GetSpan(top, bottom);
    const int x = ItemMiddle(*item);
    if (!m_above) NewLinkPoint(*pool, list, this, x, PlacementOf(top), 1, kDragTop);
    if (!m_below) NewLinkPoint(*pool, list, this, x, PlacementOf(bottom), 1, kDragBottom);
}

std::vector<CNoteChunk*> CArpeggioChunk::GetCoveredNotes() const
{
    std::vector<CNoteChunk*> notes;
    if (!m_event) return notes;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        CDurationChunk* entry = m_event->GetVoiceEntry(v);
        // Empty voices and entries other than stems are skipped; the tag check is also what makes
        // the static_cast below valid.
        if (!entry || entry->GetTag() != TAG_STEM) continue;
        const auto* stem = static_cast<const CStemChunk*>(entry);
        for (int n = 0; n < stem->GetNoteCount(); ++n) {
            CNoteChunk* note = stem->GetNote(n);
            const int p = note->GetPositionWord();
            // A neighbour opens the bound on its side. With a range of 10..20 and a piece below, a
            // note at 5 is covered, while one at 25 is not unless there is also a piece above.
            if ((p >= m_bottom || m_below) && (p <= m_top || m_above)) notes.push_back(note);
        }
    }
    return notes;
}

bool CArpeggioChunk::CanMoveLinkedEvents(int position, bool upwards, bool downwards)
{
    // Each event is asked by its own rules: asking through CanPlaceAt would come back here.
    for (CArpeggioChunk* p : Along(upwards, downwards)) {
        // Each event gets a fresh copy of the asked position, and what the call leaves in it is
        // dropped, so one event's proposal cannot affect the next. A piece without an event does
        // not object.
        int proposal = position;
        if (p->m_event && !p->m_event->CanPlaceOwn(position, proposal)) return false;
    }
    return true;
}

// Moves without asking whether the events may go there; CanMoveLinkedEvents with the same
// directions answers that beforehand. This piece's own event is moved as well.
void CArpeggioChunk::MoveLinkedEvents(COperationTransaction* transaction, int position, bool upwards, bool downwards)
{
    for (CArpeggioChunk* p : Along(upwards, downwards))
        if (p->m_event) p->m_event->MoveOwnPosition(transaction, position);
}

bool CArpeggioChunk::Delete(COperationTransaction* transaction)
{
    if (transaction && transaction->HasHistory()) {
        // The whole chain goes, each piece with what undo needs to build it again.
        transaction->Begin(IDS_DELETE_ARPEGGIO);
        RecordDeletion(*transaction, kMaxPieces);
        transaction->End();
        return true;
    }
    // Each piece is destroyed by the event that owns it; this one among them, so nothing of it
    // is touched after the loop. A piece that no event holds belongs to nobody here.
    for (CArpeggioChunk* p : GetChain()) {
        CVerticalEventChunk* event = p->m_event;
        // The event must really hold this piece: after a load m_event can be just the event named
        // in the record, which may own a different arpeggio or none.
        if (event && event->GetArpeggio() == p) event->SetArpeggio(nullptr);
    }
    return true;
}

CArpeggioChunk* CArpeggioChunk::PasteInto(CVerticalEventChunk& event, COperationTransaction* transaction,
                                          CPasteAssociationsMap* associations) const
{
    if (event.GetArpeggio()) return nullptr;
    if (transaction && transaction->HasHistory()) return PasteRecorded(event, *transaction, associations);
    const CMeasure* measure = event.GetMeasure();
    // An event outside a measure, or a measure without a system manager, gives the copy the id 0.
    CSystemManager* grid = measure ? measure->GetSystemManager() : nullptr;
    auto made = std::make_unique<CArpeggioChunk>(grid ? grid->NewObjectId() : 0, m_style);
    made->SetPitchRange(m_top, m_bottom);
    // Set directly, as the copy has no neighbours yet; it replaces the default that the
    // constructor took from the settings.
    made->m_playLength = m_playLength;
    // The plain pointer is taken before ownership passes to the event, since made is empty
    // afterwards.
    CArpeggioChunk* copy = made.get();
    event.SetArpeggio(std::move(made));
    if (associations) {
        // Whichever of two neighbours is pasted later makes the link. The first finds no copy of
        // the other in the map, but leaves its own there for the second to find.
        associations->Add(GetId(), copy);
        auto pastedCopyOf = [&](const CArpeggioChunk* source) {
            return source ? dynamic_cast<CArpeggioChunk*>(associations->Find(source->GetId())) : nullptr;
        };
        if (CArpeggioChunk* above = pastedCopyOf(m_above)) Link(above, copy);
        if (CArpeggioChunk* below = pastedCopyOf(m_below)) Link(copy, below);
    }
    return copy;
}

CArpeggioChunk* CArpeggioChunk::PasteRecorded(CVerticalEventChunk& event, COperationTransaction& transaction,
                                              CPasteAssociationsMap* associations) const
{
    // The id is drawn up front so that the piece found in the event afterwards can be recognised
    // as the one this operation inserted.
    const DWORD id = transaction.NewObjectId();
    if (!transaction.Add(std::make_unique<COpArpeggioIns>(&event, id, m_style))) return nullptr;
    CArpeggioChunk* copy = event.GetArpeggio();
    if (!copy || copy->GetId() != id) return nullptr;
    // Range and play length follow as steps of their own, because the insertion carries just the
    // id and the style.
    transaction.Add(std::make_unique<COpArpeggioChangePitches>(copy, m_top, m_bottom));
    transaction.Add(std::make_unique<COpArpeggioProperty>(copy, m_playLength));
    if (associations) {
        associations->Add(GetId(), copy);
        auto pastedCopyOf = [&](const CArpeggioChunk* source) {
            return source ? dynamic_cast<CArpeggioChunk*>(associations->Find(source->GetId())) : nullptr;
        };
        if (CArpeggioChunk* above = pastedCopyOf(m_above)) transaction.Add(std::make_unique<COpArpeggioConnect>(above, copy, true));
        if (CArpeggioChunk* below = pastedCopyOf(m_below)) transaction.Add(std::make_unique<COpArpeggioConnect>(copy, below, true));
    }
    return copy;
}

void CArpeggioChunk::DragEnd(int end, int y, COperationTransaction* transaction)
{
    // For a range of 10..20, dragging the top to y = 2048 gives v = 8 and the range 8..8; dragging
    // the bottom to position 25 gives 25..25. An open top stays open while the bottom is dragged,
    // as no v exceeds it.
    const int v = y >> 8;
    if (end == kDragTop) ChangePitches(transaction, v, std::min(m_bottom, v));
    else if (end == kDragBottom) ChangePitches(transaction, std::max(v, m_top), v);
}

void CArpeggioChunk::Select()
{
    // The chain is selected as one, whichever of its pieces was hit; Deselect mirrors this.
    for (CArpeggioChunk* p : GetChain()) p->m_selected = 1;
}

void CArpeggioChunk::Deselect()
{
    for (CArpeggioChunk* p : GetChain()) p->m_selected = 0;
}

// The tests run from the widest to the narrowest. Bit 0 of extra accepts regardless of flags and
// tool, whereas the last test needs both flags and tool 0, so there even the arpeggio's own tool
// id fails.
bool CArpeggioChunk::MatchesTool(DWORD flags, UINT tool, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (tool == 0 || tool == IDS_TOOL_ARPEGGIO)) return true;
    if (flags & (TOOL_FLAG_ALL | TOOL_FLAG_ANY)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && tool == 0;
}

void CArpeggioChunk::InitLinks()
{
    // The base call comes first, because the rows indexed next have to exist. Read and PieceIdOf
    // rely on the two slots for pieces and the one for the event.
    CChunk::InitLinks();
    LinkedIds()[kLinkPieces].resize(2, 0);
    LinkedIds()[kLinkEvent].resize(1, 0);
}

void CArpeggioChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    // Order and widths must match Read field by field: three ids of 4 bytes, the style in 1, two
    // bounds of 4 and the play length in 1, 22 bytes in all. An id of 0 stands for no link.
    stream.Write(m_event ? m_event->GetId() : 0, 4);
    stream.Write(m_above ? m_above->GetId() : 0, 4);
    stream.Write(m_below ? m_below->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_style), 1);
    stream.Write(static_cast<DWORD>(m_top), 4);
    stream.Write(static_cast<DWORD>(m_bottom), 4);
    stream.Write(m_playLength, 1);
}

void CArpeggioChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    InitLinks();
    // Just the ids are kept here; the pointers stay unset until ResolveLink is offered the
    // matching chunks.
    LinkedIds()[kLinkEvent][0] = stream.ReadDword();
    LinkedIds()[kLinkPieces][0] = stream.ReadDword();
    LinkedIds()[kLinkPieces][1] = stream.ReadDword();
    m_style = stream.ReadByte();
    m_top = static_cast<int>(stream.ReadDword());
    m_bottom = static_cast<int>(stream.ReadDword());
    m_playLength = stream.ReadByte();
    const DWORD above = PieceIdOf(*this, 0);
    const DWORD below = PieceIdOf(*this, 1);
    // A piece naming itself, or the same piece on both sides, marks the fault but does not stop
    // the load. Two zeros are allowed, as they mean no neighbours.
    if (above == GetId() || below == GetId() || (above != 0 && above == below)) m_loadFault = true;
}

void CArpeggioChunk::ResolveLink(CLinkCandidate& candidate)
{
    const DWORD tag = candidate->GetTag();
    const DWORD id = candidate->GetId();
    if (tag == TAG_VERT) {
        // The event that takes the piece sets itself; the record's event stands in until then.
        if (!m_event && id != 0 && id == LinkedIds()[kLinkEvent][0]) m_event = dynamic_cast<CVerticalEventChunk*>(candidate.Get());
        return;
    }
    // An id of 0 must not get through, since it would match the empty slots.
    if (tag != TAG_ARPG || id == 0) return;
    auto* piece = dynamic_cast<CArpeggioChunk*>(candidate.Get());
    if (!piece || piece == this) return;
    // A link stands only when both records name each other, and never closes a circle.
    if (id == PieceIdOf(*this, 0)) {
        // When both pieces are offered to each other, the second call finds the link already made
        // and Link succeeds again, so the order of resolving does not matter.
        if (PieceIdOf(*piece, 1) != GetId() || !Link(piece, this)) m_loadFault = true;
    } else if (id == PieceIdOf(*this, 1)) {
        if (PieceIdOf(*piece, 0) != GetId() || !Link(this, piece)) m_loadFault = true;
    }
}

void CArpeggioChunk::AdoptMidiGroup(std::unique_ptr<CMidiSyncObject> group)
{
    // Handing over the same group, or null when there is none, must not reach the release below.
    if (group.get() == m_midiGroup.get()) return;
    // The old group is unlinked while it can still be compared, then released, and only then does
    // the new one take its place. A null group just gives up the old one.
    if (m_midiGroup && GetMidiObject() == m_midiGroup.get()) Unlink();
    ReleaseMidiGroup(std::move(m_midiGroup));
    m_midiGroup = std::move(group);
    if (m_midiGroup) m_midiGroup->SetScoreObject(this);
}
