/*
 * Holds one note of a stem: its place on the staff, its accidental, its ties and the MIDI key that
 * follows from them. Position and accidental are the stored facts; step, key alteration and key
 * are worked out from them with the clef, accidental state and octave shift reached through the
 * stem and its event. Edits run through ChangeParam, which records them or calls SetParam
 * directly. Tied notes form a doubly linked chain whose first note decides the key of the whole.
 * The stem owns the note, so deletion goes through the stem and must be the last use of the note.
 */
#include "score/elements/NoteChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "score/spanning/GlissChunk.h"

#include "res/strings/StringIds.h"
#include "render/layout/ItemBuilder.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/spanning/TieChunk.h"
#include "score/model/KeySpeller.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/DrumMap.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/NoteOperations.h"
#include "undo/ops/LongChunkOperations.h"
#include "undo/core/PasteAssociationsMap.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

// Semitones of the seven letters C to B above C, indexed by step % 7.
constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Own staff, 8 steps below the bottom line: the first column of the drum map.
constexpr int kDrumFirstPosition = 0x87FF8;
// The columns cover positions 0x87FF8 to 0x88010, from 8 steps below the bottom line to 16 above
// it.
constexpr int kDrumColumns = 25;
constexpr int kDrumRows = 5;

// In 64 bits: a step from an extreme position word may be the most negative int.
int FloorDiv(int a, int b)
{
    // Rounds toward minus infinity, where plain division rounds toward zero: -1 / 7 gives -1 and
    // -8 / 7 gives -2, so steps below 0 land in the octave beneath.
    const long long n = a;
    return static_cast<int>(n >= 0 ? n / b : -((-n + b - 1) / b));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base

void CNoteBaseChunk::SetVelocityPercent(int percent)
{
    m_velocityPercent = static_cast<uint8_t>(std::clamp(percent, 0, kMaxVelocityPercent));
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->NoteChanged(*this);
}

int CNoteBaseChunk::GetVelocity() const
{
    // A negative governing velocity means that no event governs the note, and the percentage then
    // serves as the velocity itself. Otherwise a governing 80 at 50 percent gives 40, with any
    // fraction dropped.
    const int governing = GetGoverningVelocity();
    if (governing < 0) return m_velocityPercent;
    return governing * m_velocityPercent / 100;
}

void CNoteBaseChunk::ChangeVelocity(COperationTransaction* transaction, int velocity)
{
    // The inverse of GetVelocity. Both divisions truncate, so the velocity may read back slightly
    // lower than asked: 50 under a governing 80 stores 62 percent, which reads back as 49. A
    // governing 0 would divide by zero and has its own case.
    const int governing = GetGoverningVelocity();
    long long percent = velocity;
    if (governing > 0) percent = static_cast<long long>(velocity) * 100 / governing;
    else if (governing == 0) percent = static_cast<long long>(velocity) * 100;
    ChangeVelocityPercent(transaction, static_cast<int>(std::clamp<long long>(percent, 0, kMaxVelocityPercent)));
}

void CNoteBaseChunk::ChangeVelocityPercent(COperationTransaction* transaction, int percent)
{
    // The MIDI note and the stem's velocity modulation follow with the MIDI model.
    ChangeParam(transaction, 3, percent);
}

void CNoteBaseChunk::ChangeParam(COperationTransaction* transaction, int id, int value)
{
    // A transaction without a history changes the note at once, just as a null one does.
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpNoteParam>(this, id, value));
    else SetParam(id, value);
}

// A key outside 0..kMaxKey moves to the nearer end, so a computed -1 is stored as 0.
void CNoteBaseChunk::SetMidiKey(int key) { m_midiKey = static_cast<int8_t>(std::clamp(key, 0, kMaxKey)); }

// ---------------------------------------------------------------------------------------------
// Staff notes

CNoteChunk::CNoteChunk(DWORD id, int position, int accidental)
    : CNoteBaseChunk(TAG_NOTE, id), m_accidental(static_cast<uint8_t>(accidental & 0xFF)), m_position(position)
{
    m_takesNoLinks = 1;
    InitLinks();
}

CNoteChunk::~CNoteChunk()
{
    // The ties lose this note (and the link between their notes).
    if (Links().tieOut) Links().tieOut->DetachNote(this);
    if (Links().tieIn) Links().tieIn->DetachNote(this);
    // Needed for ties that have no record, which CreateTie makes when there is no staff; the
    // neighbours would otherwise keep pointers to a destroyed note.
    Untie();
    // The glissandi lose this end (they are removed as invalid by their staff).
    if (Links().glissIn) Links().glissIn->DetachNote(this);
    if (Links().glissOut) Links().glissOut->DetachNote(this);
}

CVerticalEventChunk* CNoteChunk::GetVerticalEvent() const { return m_stem ? m_stem->GetVerticalEvent() : nullptr; }

BOOL CNoteChunk::IsHighlighted() const
{
    if (CNoteBaseChunk::IsHighlighted()) return TRUE;
    return m_stem ? m_stem->IsHighlighted() : FALSE;
}

// The note's own hidden flag is not asked: the stem decides, and a note without a stem counts as
// shown.
bool CNoteChunk::IsHidden() const { return m_stem && m_stem->IsHidden(); }

// A note without a stem answers -1, so a caller that indexes by voice must test the range first,
// as FindGlissTarget does.
int CNoteChunk::GetVoice() const { return m_stem ? m_stem->GetVoice() : -1; }

int CNoteChunk::GetGoverningVelocity() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event ? event->GetDynamicsVelocity() : -1;
}

// Moves the note and, unless alone is set, the notes tied before and after it, because tied notes
// share one position. The step, key alteration and MIDI key are not worked out here; RefreshPitch
// does that.
void CNoteChunk::SetPosition(int position, bool alone)
{
    m_position = position;
    if (m_stem) m_stem->RearrangeNoteHeads();
    if (alone) return;
    // Every note of the tie chain takes the position (walks bounded, chains acyclic).
    int steps = 0;
    for (CNoteChunk* n = Links().prevTied; n && steps < kMaxTieWalk; n = n->Links().prevTied, ++steps) {
        // A note already in place spares its stem a new arrangement, but the walk goes on past it.
        if (n->m_position == position) continue;
        n->m_position = position;
        if (n->m_stem) n->m_stem->RearrangeNoteHeads();
    }
    steps = 0;
    for (CNoteChunk* n = Links().nextTied; n && steps < kMaxTieWalk; n = n->Links().nextTied, ++steps) {
        if (n->m_position == position) continue;
        n->m_position = position;
        if (n->m_stem) n->m_stem->RearrangeNoteHeads();
    }
    // The linked MIDI notes follow once the MIDI model is joined to the score.
}

void CNoteChunk::SetHeadKind(int kind) { m_headKind = static_cast<int8_t>(std::clamp(kind, 0, kMaxHeadKind)); }

// Only bare codes match. The parenthesis bit lies inside the mask 0xFC, so a parenthesized code
// answers false and leaves alteration as the caller set it; the two low bits are ignored.
bool CNoteChunk::AlterationOfCode(int code, int& alteration)
{
    switch (code & 0xFC) {
    case ACC_NATURAL: alteration = 0; return true;
    case ACC_FLAT: alteration = -1; return true;
    case ACC_DOUBLE_FLAT: alteration = -2; return true;
    case ACC_SHARP: alteration = 1; return true;
    case ACC_DOUBLE_SHARP: alteration = 2; return true;
    default: return false;
    }
}

int CNoteChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_ACCIDENTAL: return m_accidental;
    // Both position ids read the same word. They differ in SetParam, where one moves the tie chain
    // and the other this note alone.
    case PARAM_POSITION_CHAIN:
    case PARAM_POSITION: return m_position;
    case PARAM_VELOCITY: return GetVelocityPercent();
    case PARAM_HEAD_KIND: return m_headKind;
    default: return 0;
    }
}

void CNoteChunk::SetParam(int id, int value)
{
    switch (id) {
    case PARAM_ACCIDENTAL:
        SetAccidental(value);
        if (m_stem) m_stem->RearrangeNoteHeads();
        break;
    case PARAM_POSITION_CHAIN: SetPosition(value, false); break;
    case PARAM_POSITION: SetPosition(value, true); break;
    case PARAM_VELOCITY: SetVelocityPercent(value); break;
    case PARAM_HEAD_KIND: SetHeadKind(value); break;
    default: break;
    }
}

const CClefChunk* CNoteChunk::GetClef() const
{
    // Notes on a neighbouring staff take that staff's clef through the event's visiting copy.
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event ? event->GetClefFor(static_cast<DWORD>(GetStaffBits())) : nullptr;
}

int CNoteChunk::OctaveShift() const { return m_stem ? m_stem->GetOctaveShift() : 0; }

int CNoteChunk::ComputeKey(int position, int accidental) const { return ComputeKeyWith(GetClef(), GetVerticalEvent(), position, accidental); }

// For a pitched clef the position becomes a step number, which splits into octave and letter. Step
// 38 is octave 5, letter 3: 5 + 60 = 65, or 66 with a sharp. A step below 0 gives key 0. Callers
// reduce a parenthesized code to ACC_NONE first, as GetKey and RefreshPitch do; passed as it is,
// it would count as no alteration instead of taking the one in force.
int CNoteChunk::ComputeKeyWith(const CClefChunk* clef, const CVerticalEventChunk* event, int position, int accidental) const
{
    // Clears the staff bits 0x2F0000. Without a clef the bare step part is the answer, and
    // SetKeyFromStep uses the same value in that case.
    const int stepPart = position & static_cast<int>(0xFFD0FFFF);
    if (!clef) return stepPart;
    if (clef->GetKind() == CLEF_PERCUSSION) {
        // The drum map of the staff, by the note's own position; a measure whose lines are all
        // hidden has no row and sounds no key.
        const CMeasure* measure = event ? event->GetMeasure() : nullptr;
        const CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!staff) return 0;
        const int lines = measure->GetVisibleLineCount();
        if (lines <= 0) return 0;
        // A position with the bits of a neighbouring staff falls outside the columns and gives key
        // 0.
        const long long column = static_cast<long long>(m_position) - kDrumFirstPosition;
        if (column < 0 || column >= kDrumColumns) return 0;
        // The row follows the number of visible lines: five lines use row 4, one line uses row 0,
        // and six wrap round to row 0 again.
        return std::clamp<int>(staff->GetDrumMap().Get((lines - 1) % kDrumRows, static_cast<int>(column)), 0, kMaxKey);
    }
    if (clef->GetKind() == CLEF_TABLATURE) return 0;
    const int step = clef->PositionToDiatonic(stepPart);
    if (step < 0) return 0;
    int alteration = 0;
    if ((accidental & 0xFC) == ACC_NONE) {
        const DWORD staffKind = static_cast<DWORD>(position & 0x2F0000);
        // The index covers 77 cells, seven letters in eleven octaves. Higher octaves wrap round,
        // so step 80 uses cell 3.
        if (event) alteration = event->GetBaseFor(staffKind).GetAlterationAfter(static_cast<size_t>((step / 7) % 11 * 7 + step % 7));
    } else {
        AlterationOfCode(accidental, alteration);
    }
    // Octave lines holding the stem shift the sounding octave.
    const long long key = static_cast<long long>(kStepSemitones[step % 7]) + alteration + 12LL * (step / 7 + OctaveShift());
    return static_cast<int>(std::clamp<long long>(key, INT32_MIN, INT32_MAX));
}

int CNoteChunk::GetKey(bool alone) const
{
    // The chain's start is asked with alone set, so it answers from its own position and
    // accidental and the call goes no deeper.
    if (!alone && Links().prevTied) {
        const CNoteChunk* start = GetChainStart();
        if (start != this) return start->GetKey(true);
    }
    // A parenthesized accidental is only a reminder: the alteration then comes from the accidental
    // state in force, as for a note without one.
    const int code = (m_accidental & ACC_PARENTHESIS) ? ACC_NONE : (m_accidental & 0xFC);
    return ComputeKey(m_position, code);
}

void CNoteChunk::RefreshStep()
{
    // Without a clef the previous step stays.
    if (const CClefChunk* clef = GetClef()) m_step = clef->PositionToDiatonic(GetStepPart());
}

// Looks the alteration up by m_step, so after a change of clef or position RefreshStep has to run
// first.
void CNoteChunk::RefreshKeyAlteration()
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event || !GetClef()) {
        m_keyAlteration = 0;
        return;
    }
    // Negative steps are wrapped into the table too: step -1 is octave -1, letter 6, which becomes
    // octave 10 and cell 76.
    const int octave = ((FloorDiv(m_step, 7) % 11) + 11) % 11;
    const int name = ((m_step % 7) + 7) % 7;
    m_keyAlteration =
        static_cast<int8_t>(event->GetBaseFor(static_cast<DWORD>(GetStaffBits())).GetAlterationAfter(static_cast<size_t>(octave * 7 + name)));
}

// Does the work of RefreshStep and RefreshKeyAlteration and sets the key in one pass, with a
// single lookup of the event's state for the note's staff. One difference: without a clef the key
// alteration becomes 0 and the old step stays.
void CNoteChunk::RefreshPitch()
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    // The event or its copy on the note's staff: its clef and its state after it.
    const CVeBaseChunk* base = event ? &event->GetBaseFor(static_cast<DWORD>(GetStaffBits())) : nullptr;
    const CClefChunk* clef = base ? base->GetClef() : nullptr;
    int keyAlteration = 0;
    if (clef) {
        m_step = clef->PositionToDiatonic(GetStepPart());
        const int octave = ((FloorDiv(m_step, 7) % 11) + 11) % 11;
        const int name = ((m_step % 7) + 7) % 7;
        keyAlteration = base->GetAlterationAfter(static_cast<size_t>(octave * 7 + name));
    }
    m_keyAlteration = static_cast<int8_t>(keyAlteration);
    // A tied note sounds the key of its chain's start.
    if (Links().prevTied && GetChainStart() != this) {
        // The step and key alteration found above remain this note's own; just the key comes from
        // the chain.
        RefreshKey();
        return;
    }
    const int code = (m_accidental & ACC_PARENTHESIS) ? ACC_NONE : (m_accidental & 0xFC);
    // A missing clef is treated like percussion so that it skips the short cut below and reaches
    // ComputeKeyWith, which handles a null clef.
    const int kind = clef ? clef->GetKind() : CLEF_PERCUSSION;
    if (code == ACC_NONE && kind != CLEF_PERCUSSION && kind != CLEF_TABLATURE && m_step >= 0) {
        // What ComputeKeyWith gives here, from the step and key alteration just found: the same
        // clef and position, and for a step of 0 or more the same cell of the same state.
        const long long key = static_cast<long long>(kStepSemitones[m_step % 7]) + keyAlteration + 12LL * (m_step / 7 + OctaveShift());
        SetMidiKey(static_cast<int>(std::clamp<long long>(key, INT32_MIN, INT32_MAX)));
        return;
    }
    SetMidiKey(ComputeKeyWith(clef, event, m_position, code));
}

// Links two notes without making a tie record. A note has one neighbour at most on either side, so
// an occupied end refuses the tie, and a false answer leaves both notes as they were. Both
// pointers of the pair are set before the MIDI builder hears of it.
bool CNoteChunk::TieTo(CNoteChunk* next)
{
    if (!next || next == this || Links().nextTied || next->Links().prevTied) return false;
    // next starts its chain: tying to it closes a circle when it starts this note's chain too.
    if (GetChainStart() == next) return false;
    SetNoteLink(&CNoteLinks::nextTied, next);
    next->SetNoteLink(&CNoteLinks::prevTied, this);
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder()) builder->TieMade(*this, *next);
    return true;
}

// Cuts just the link to the next note and reports it to the MIDI builder. Untie cuts both sides
// and reports nothing.
void CNoteChunk::UntieNext()
{
    CNoteChunk* next = Links().nextTied;
    if (next) next->SetNoteLink(&CNoteLinks::prevTied, nullptr);
    SetNoteLink(&CNoteLinks::nextTied, nullptr);
    if (IMidiScoreBuilder* builder = GetMidiScoreBuilder(); builder && next) builder->TieRemoved(*next);
}

// Stores the tie record and its id. The link between the two notes is a separate matter and is not
// made here.
void CNoteChunk::SetTieLink(bool out, CTieChunkData* tie)
{
    SetNoteLink(out ? &CNoteLinks::tieOut : &CNoteLinks::tieIn, tie);
    // Row 1 must have its slots before one of them is written.
    InitLinks();
    LinkedIds()[1][out ? LINK_TIE_OUT : LINK_TIE_IN] = tie ? tie->GetId() : 0;
}

// The neighbours are not joined to each other: in a chain A, B, C, untying B leaves A as one end
// and C as the start of what follows.
void CNoteChunk::Untie()
{
    if (Links().prevTied) Links().prevTied->SetNoteLink(&CNoteLinks::nextTied, nullptr);
    if (Links().nextTied) Links().nextTied->SetNoteLink(&CNoteLinks::prevTied, nullptr);
    SetNoteLink(&CNoteLinks::prevTied, nullptr);
    SetNoteLink(&CNoteLinks::nextTied, nullptr);
}

// The bound keeps a circular chain from hanging the walk. On a chain longer than kMaxTieWalk links
// the answer is a note inside it rather than its first.
CNoteChunk* CNoteChunk::GetChainStart() const
{
    const CNoteChunk* n = this;
    for (int steps = 0; n->Links().prevTied && steps < kMaxTieWalk; ++steps) n = n->Links().prevTied;
    return const_cast<CNoteChunk*>(n);
}

// Rebuilds the links between notes from the tie ids in their records. One map leads from a tie id
// to the note the tie leaves, the other to the note it reaches; an id found in both joins the two.
// If A has out 5, B has in 5 and out 6, and C has in 6, the chain is A, B, C. The id rows must
// already have their four slots, as Read leaves them. A false answer means that the ids contradict
// each other.
bool CNoteChunk::CheckTieChains(const std::vector<CNoteChunk*>& notes)
{
    std::unordered_map<DWORD, CNoteChunk*> starts;
    std::unordered_map<DWORD, CNoteChunk*> ends;
    for (CNoteChunk* n : notes) {
        const auto& ids = n->LinkedIds()[1];
        const DWORD in = ids[LINK_TIE_IN];
        const DWORD out = ids[LINK_TIE_OUT];
        // A note tied to itself, or two notes claiming the same side of one tie, ends the check
        // before a link has been set.
        if (in != 0 && in == out) return false;
        if (out != 0 && !starts.emplace(out, n).second) return false;
        if (in != 0 && !ends.emplace(in, n).second) return false;
    }
    std::vector<CNoteChunk*> linked;
    for (const auto& [id, start] : starts) {
        const auto end = ends.find(id);
        if (end == ends.end()) continue;   // a tie whose other note is gone: no link
        start->SetNoteLink(&CNoteLinks::nextTied, end->second);
        end->second->SetNoteLink(&CNoteLinks::prevTied, start);
        linked.push_back(start);
        linked.push_back(end->second);
    }
    // Walk every chain from its first note; a note with links that no walk reaches lies on a circle.
    std::unordered_set<const CNoteChunk*> reached;
    for (CNoteChunk* n : linked) {
        // Starting just at notes without a predecessor is what exposes a circle: in A, B, C and
        // back to A each note has one, so no walk begins there and the notes stay unreached.
        if (n->Links().prevTied) continue;
        for (const CNoteChunk* m = n; m && reached.insert(m).second; m = m->Links().nextTied) {}
    }
    for (CNoteChunk* n : linked) {
        if (reached.count(n)) continue;
        // The sound chains are undone as well, so a false answer leaves none of the links made by
        // this call.
        for (CNoteChunk* m : linked) m->Untie();
        return false;
    }
    return true;
}

// Clears tie ids that the set does not contain, after which NamesTie no longer counts them. The
// glissando slots are left alone.
void CNoteChunk::DropTieIdsNotIn(const std::unordered_set<DWORD>& tieIds)
{
    InitLinks();
    auto ids = LinkedIds()[1];
    for (const int slot : {LINK_TIE_IN, LINK_TIE_OUT}) {
        if (ids[slot] != 0 && !tieIds.count(ids[slot])) ids[slot] = 0;
    }
}

bool CNoteChunk::NamesTie() const
{
    // The rows may not be laid out yet, so their sizes are tested before a slot is read.
    const auto& ids = LinkedIds();
    if (ids.size() < 2 || ids[1].size() <= LINK_TIE_OUT) return false;
    return ids[1][LINK_TIE_IN] != 0 || ids[1][LINK_TIE_OUT] != 0;
}

DWORD CNoteChunk::GetPendingStemId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

UINT CNoteChunk::GetToolId() const { return m_stem ? m_stem->GetToolId() : 0; }

// Row 0 has one slot for the stem's id and row 1 four for the ties and glissandi; row 2 starts
// empty. Other methods index these slots without a test, so the sizes have to hold from
// construction on.
void CNoteChunk::InitLinks()
{
    if (LinkedIds().empty()) {
        LinkedIds().LayOut({1, 4, 0});   // a new note's rows in one step
        return;
    }
    CChunk::InitLinks();
    LinkedIds()[0].resize(1, 0);
    LinkedIds()[1].resize(4, 0);
}

void CNoteChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);   // sets the links up (InitLinks)
    {
        const bool midiKey = stream.GetVersion() >= kVersionMidiKey;
        // Two words of four bytes and three single bytes make 11; the MIDI key is the twelfth. The
        // fields come in the order in which WriteBody writes them, so the two methods must change
        // together.
        CQsnFields f(stream, midiKey ? 12 : 11);
        LinkedIds()[0][0] = f.Dword();
        m_position = static_cast<int32_t>(f.Dword());
        m_accidental = static_cast<uint8_t>(f.Byte());
        m_step = static_cast<int8_t>(f.Byte());
        // The byte is signed: 0xFF comes back as -1, a flat.
        m_keyAlteration = static_cast<int8_t>(f.Byte());
        if (midiKey) SetMidiKey(static_cast<int8_t>(f.Byte()));
    }
    auto ties = LinkedIds()[1];
    stream.ReadIdList(ties);
    // Brings the row to four slots whatever length was read, because the slots are indexed
    // directly elsewhere.
    ties.resize(4, 0);
    {
        CQsnFields f(stream, 2);
        SetVelocityPercent(f.Byte());
        SetHeadKind(f.Byte());
    }
    m_recogRect.Read(stream);
}

void CNoteChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    if (markedOnly) {
        // The order matters, since the alteration is looked up by the step. Both values go into
        // the record, and a note read from it passes them on in PasteIntoStem when the pitch is to
        // be kept.
        RefreshStep();
        RefreshKeyAlteration();
    }
    RefreshKey();
    stream.Write(m_stem ? m_stem->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_position), 4);
    stream.Write(static_cast<DWORD>(m_accidental), 1);
    stream.Write(static_cast<DWORD>(m_step) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_keyAlteration) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(GetMidiKey()), 1);
    // The ties and glissandi held; a link that named no record at load is saved as none.
    std::array<DWORD, 4> ties{};
    // The ids come from the records held now and not from the id row, which may still name
    // something that was never found.
    ties[LINK_TIE_IN] = Links().tieIn ? Links().tieIn->GetId() : 0;
    ties[LINK_TIE_OUT] = Links().tieOut ? Links().tieOut->GetId() : 0;
    ties[LINK_GLISS_IN] = Links().glissIn ? Links().glissIn->GetId() : 0;
    ties[LINK_GLISS_OUT] = Links().glissOut ? Links().glissOut->GetId() : 0;
    stream.WriteIdSpan(ties);
    stream.Write(static_cast<DWORD>(GetVelocityPercent()), 1);
    stream.Write(static_cast<DWORD>(m_headKind), 1);
    m_recogRect.Write(stream);
}

namespace {

// The vertical events after one along its staff, across measures, in list order.
template <class F>
void ForEachEventAfter(const CVerticalEventChunk& from, F&& visit)
{
    // The visitor ends the walk by answering true. The first measure is searched from behind the
    // event and the later ones from their beginning, which is why after becomes null. An event
    // without a measure visits nothing.
    const CMeasure* measure = from.GetMeasure();
    const CMeasureChunk* after = &from;
    while (measure) {
        for (const CMeasureChunk* c = measure->FindNextChunk(after, TAG_VERT); c; c = measure->FindNextChunk(c, TAG_VERT)) {
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(c); event && visit(*event)) return;
        }
        measure = measure->GetNextMeasure();
        after = nullptr;
    }
}

} // namespace

// Looks for the nearest later note with the same position word, staff bits included. In each voice
// just the next entry counts: when it is no stem, or a stem without such a note, that voice offers
// nothing, even if the note comes later.
CNoteChunk* CNoteChunk::FindTieTarget() const
{
    const CVerticalEventChunk* own = GetVerticalEvent();
    if (!own || !own->GetMeasure()) return nullptr;
    bool follows = false;
    // Grace events alone are not enough; some later event that is not a grace must exist.
    ForEachEventAfter(*own, [&](const CVerticalEventChunk& e) { return follows = !e.IsGrace(); });
    if (!follows) return nullptr;
    CNoteChunk* best = nullptr;
    long long bestKey = 0;
    // The note's own voice comes first and the time comparison below is strict, so it wins over
    // another voice with the same note at the same time. Meeting it again among 0 to 3 changes
    // nothing.
    const int voices[] = {m_stem->GetVoice(), 0, 1, 2, 3};
    for (int voice : voices) {
        if (voice < 0 || voice >= CVerticalEventChunk::kVoices) continue;
        const CDurationChunk* next = nullptr;
        // The visitor assigns at every event, so next is null when the walk ends without an entry
        // in this voice.
        ForEachEventAfter(*own, [&](const CVerticalEventChunk& e) { return (next = e.GetVoiceEntry(voice)) != nullptr; });
        const auto* stem = dynamic_cast<const CStemChunk*>(next);
        for (int n = 0; stem && n < stem->GetNoteCount(); ++n) {
            CNoteChunk* candidate = stem->GetNote(n);
            if (candidate->GetPositionWord() != m_position) continue;
            const long long key = stem->GetVerticalEvent()->GetTimeKey();
            if (!best || key < bestKey) {
                best = candidate;
                bestKey = key;
            }
            break;
        }
    }
    // Just the earliest candidate counts. When it is already tied from another note, no later one
    // is tried.
    if (!best || best->Links().prevTied) return nullptr;
    const long long distance = bestKey - own->GetTimeKey();
    // The bar index is in the high half of the key, so the limit is two bars including the
    // position: from bar 3 at 0x4000, a note in bar 5 at 0x4000 is accepted and one at 0x4001 is
    // not.
    if (distance > (2LL << 32)) return nullptr;
    return best;
}

CNoteChunk* CNoteChunk::FindGlissTarget() const
{
    const CVerticalEventChunk* own = GetVerticalEvent();
    if (!own || !own->GetMeasure()) return nullptr;
    const int voice = m_stem->GetVoice();
    if (voice < 0 || voice >= CVerticalEventChunk::kVoices) return nullptr;
    const CDurationChunk* next = nullptr;
    ForEachEventAfter(*own, [&](const CVerticalEventChunk& e) { return (next = e.GetVoiceEntry(voice)) != nullptr; });
    const auto* stem = dynamic_cast<const CStemChunk*>(next);
    if (!stem) return nullptr;
    // Notes are paired by their index in the stems: the second note here leads to the second note
    // of the next stem. Other voices are not searched, unlike in FindTieTarget.
    int index = 0;
    while (index < m_stem->GetNoteCount() && m_stem->GetNote(index) != this) ++index;
    return stem->GetNote(index);
}


// ---------------------------------------------------------------------------------------------
// Head metrics

void CNoteChunk::GetAccidentalMetrics(int code, int& up, int& down, int& width)
{
    struct Row {
        int code;
        int up;
        int down;
        int width;
    };
    static constexpr Row kRows[] = {
        {ACC_NATURAL, 3, 3, 3},
        {ACC_NATURAL | ACC_PARENTHESIS, 3, 3, 6},
        {ACC_SHARP | ACC_PARENTHESIS, 3, 3, 6},
        {ACC_FLAT, 4, 2, 3},
        {ACC_FLAT | ACC_PARENTHESIS, 4, 3, 6},
        {ACC_DOUBLE_FLAT, 4, 2, 6},
        {ACC_DOUBLE_FLAT | ACC_PARENTHESIS, 4, 3, 8},
        {ACC_SHARP, 3, 3, 4},
        {ACC_DOUBLE_SHARP, 1, 1, 4},
        {ACC_DOUBLE_SHARP | ACC_PARENTHESIS, 1, 1, 6},
    };
    // A code without a row, such as ACC_NONE, gives 0 for all three values. The parenthesis bit
    // survives the mask, so it selects a row of its own.
    up = down = width = 0;
    for (const Row& r : kRows) {
        if (r.code != (code & 0xFC)) continue;
        up = r.up;
        down = r.down;
        width = r.width;
        return;
    }
}

int CNoteChunk::GetHeadColumn() const
{
    // Heads of side 1 stand left of the stem, as BuildItems places them. When the stem has such
    // heads, one of side 0 is counted 4 further to the right.
    if (!m_stem) return 0;
    return m_stem->GetXOffset() + (m_side == 0 && m_stem->HasLeftHeads() ? 4 : 0);
}

bool CNoteChunk::CanShareHead(const CNoteChunk& other) const
{
    if (const CVerticalEventChunk* event = GetVerticalEvent()) {
        // The property can forbid sharing but does not grant it: with it on, or without a
        // document, the tests below still decide.
        if (const IPropertiesOwner* doc = event->GetDocProperties(); doc && !doc->GetBool(PROP_OVERLAP_NOTES)) return false;
    }
    if (!m_stem || !other.m_stem) return false;
    const int a = m_stem->GetKind();
    const int b = other.m_stem->GetKind();
    if (a < 3 || b < 3) return false;
    // Kind 3 shares just with kind 3, while kinds above 3 share among themselves: 4 and 5 may, 3
    // and 4 may not.
    if ((a == 3) != (b == 3)) return false;
    return m_position == other.m_position;
}

CDurationChunk* CNoteChunk::GetOwnerEntry() const { return m_stem; }

bool CNoteChunk::IsGrace() const { return m_stem && m_stem->IsGrace(); }

void CNoteChunk::BuildItems(CScreenItemPool* pool, int lineSpacing, int stemX, int xOrigin, std::vector<DWORD>& list)
{
    if (!pool) return;
    // A head is 9/8 of a line spacing wide and a grace head half of that: a spacing of 16 gives 18
    // and 9.
    const int w = IsGrace() ? lineSpacing * 9 / 16 : lineSpacing * 9 / 8;
    const int place = PlacementOf(m_position);
    const int headLeft = m_side == 1 ? stemX - w : stemX;
    // The box reaches one staff step, 256 units, to either side of the note's height; the
    // accidental's box below reaches three.
    NewListedItem(*pool, list, this, headLeft, AddWrapped(place, -256), headLeft + w, AddWrapped(place, 256), stemX);
    if ((m_accidental & 0xFC) == 0) return;
    const CVerticalEventChunk* event = GetVerticalEvent();
    // The offset counts in quarters of a head width: width 18 and offset 2 shift by 9. The result
    // is the right edge of the accidental, whose box extends one head width to the left.
    const int ax = (event ? event->GetX() : 0) + w * m_accidentalOffset / 4 + xOrigin;
    NewListedItem(*pool, list, this, ax - w, AddWrapped(place, -768), ax, AddWrapped(place, 768), ax, ITEM_FLAG_ACCIDENTAL);
}

void CNoteChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    // Accidental items are passed over, so a note with an accidental still gets a single point for
    // its head.
    if (!pool || !item || (item->flags & ITEM_FLAG_ACCIDENTAL)) return;
    NewLinkPoint(*pool, list, this, ItemMiddle(*item), PlacementOf(m_position), 1, kLinkKindHead, 1);
}

// ---------------------------------------------------------------------------------------------
// Note edits

void CNoteChunk::ChangeAccidental(COperationTransaction* transaction, int code)
{
    if (transaction) transaction->Begin(IDS_INSERT_ACCIDENTAL);
    ChangeParam(transaction, PARAM_ACCIDENTAL, code & 0xFF);
    if (transaction) transaction->End();
}

void CNoteChunk::ChangePitch(COperationTransaction* transaction, int position, bool alone)
{
    // The position is the whole word with its staff bits. The chain form also moves tied notes, in
    // the direct and the recorded case alike, since both carry the same parameter id.
    ChangeParam(transaction, alone ? PARAM_POSITION : PARAM_POSITION_CHAIN, position);
}

void CNoteChunk::Drag(const CDragDescriptor& drag, int, DWORD value, COperationTransaction* transaction)
{
    if (drag.kind != kDragLinkPoint) return;
    // Selected notes move together through the layout's MoveSelectedNotes; the visiting event of
    // another staff comes with cross-staff notation; the note is auditioned through the playback
    // engine once it is joined to the score.
    if (IsSelected()) return;
    // The low 8 bits are fractions of a step and are dropped: 0x08800480 becomes 0x88004, own
    // staff and four steps above the bottom line.
    ChangePitch(transaction, static_cast<int>(value) >> 8, false);
}

void CNoteChunk::ChangeHeadKind(COperationTransaction* transaction, int kind) { ChangeParam(transaction, PARAM_HEAD_KIND, kind); }

void CNoteChunk::ChangeStem(COperationTransaction* transaction, CStemChunk* stem)
{
    if (!stem || stem == m_stem || !m_stem) return;
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpNoteHeadChgStem>(this, stem));
        return;
    }
    // The note passes from the old stem's ownership to the new one's. If the old stem hands
    // nothing over, nothing is added.
    if (std::unique_ptr<CNoteChunk> owned = m_stem->RemoveNote(this)) stem->AddNote(std::move(owned));
}

CNoteChunk* CNoteChunk::CreateInStem(COperationTransaction* transaction, CStemChunk* stem, int position)
{
    if (!stem) return nullptr;
    const DWORD id = NewElementId(transaction, stem->GetMeasure());
    CNoteChunk* note = nullptr;
    if (transaction && transaction->HasHistory()) {
        // The operation makes the note inside the stem, so it is found again by its id. When the
        // operation is refused, note stays null and so does the answer.
        if (transaction->Add(std::make_unique<COpNoteIns>(stem, id))) note = dynamic_cast<CNoteChunk*>(stem->FindChild(id));
    } else {
        note = stem->NewNote(id, 0);
    }
    // The position is set as a change of its own after the creation. A new note has no ties yet,
    // so the chain form reaches no other note.
    if (note) note->ChangePitch(transaction, position, false);
    return note;
}

// The stem gives up its ownership and the note is destroyed within this call, so neither caller
// nor method may use it afterwards. A note without a stem is left as it is.
void CNoteChunk::DetachAndDelete()
{
    // The MIDI note leaves its MIDI measure with the MIDI model.
    if (m_stem) m_stem->RemoveNote(this).reset();
}

// ---------------------------------------------------------------------------------------------
// Spelling

void CNoteChunk::RespellToKey(int key, COperationTransaction* transaction)
{
    CVerticalEventChunk* event = GetVerticalEvent();
    const CMeasure* measure = event ? event->GetMeasure() : nullptr;
    const CStaff* staff = measure ? measure->GetStaff() : nullptr;
    // On a percussion staff the key is looked up in the drum map's row for the visible lines, and
    // the first column that holds it gives the position. A key missing from the row leaves the
    // note unchanged.
    if (staff && staff->IsPercussion()) {
        const int lines = measure->GetVisibleLineCount();
        if (lines <= 0) return;
        const int row = (lines - 1) % kDrumRows;
        for (int column = 0; column < kDrumColumns; ++column) {
            if (staff->GetDrumMap().Get(row, column) != key) continue;
            ChangePitch(transaction, kDrumFirstPosition + column, false);
            return;
        }
        return;
    }
    const CClefChunk* clef = GetClef();
    // Without a clef there is no letter for a position; tablature notes are spelled by string.
    if (!clef || clef->GetKind() == CLEF_TABLATURE || clef->GetKind() == CLEF_PERCUSSION) return;
    const CKeySignatureChunk* signature = measure ? measure->GetKeySignature() : nullptr;
    // The written note lies the octave lines' shift away from the key it sounds.
    const tagSpelledKey spelled = SpellKey(static_cast<int>(std::clamp<long long>(key - 12LL * OctaveShift(), INT32_MIN, INT32_MAX)), signature ? signature->GetKind() : 0, signature ? signature->GetCount() : 0);
    // The clef's answer loses its staff bits and takes the note's own, so a note written on a
    // neighbouring staff stays there.
    const int position = (clef->DiatonicToPosition(spelled.name, spelled.octave) & static_cast<int>(0xFFD0FFFF)) | GetStaffBits();
    // The state before the event: the state after it holds this note's own old accidental.
    int held = 0;
    if (event) {
        const int octave = ((spelled.octave % 11) + 11) % 11;
        held = event->GetBaseFor(static_cast<DWORD>(GetStaffBits())).GetAlterationBefore(static_cast<size_t>(octave * 7 + spelled.name));
    }
    int code = spelled.accidental;
    // Writes just what the state does not already give. With a sharp in force on F, key 66 spelled
    // as F sharp needs no accidental, while key 65 spelled as F needs a natural.
    if ((held == 1 && code == ACC_SHARP) || (held == -1 && code == ACC_FLAT)) code = ACC_NONE;
    else if (held != 0 && code == ACC_NONE) code = ACC_NATURAL;
    // The position goes to the whole tie chain, the accidental to this note alone; SetKey
    // therefore looks at every note of the chain in turn.
    ChangePitch(transaction, position, false);
    ChangeAccidental(transaction, code);
    // The event takes the new accidental into its state at once; the measure's pitch pass carries
    // it to the events after.
    if (event) event->GetBaseFor(static_cast<DWORD>(GetStaffBits())).ReapplyAccidentals();
}

// Collects the chain before the first change. Each note is then judged by the key it would give by
// itself, and one that already fits keeps its spelling, including an enharmonic one.
void CNoteChunk::SetKey(int key, COperationTransaction* transaction)
{
    std::vector<CNoteChunk*> chain;
    int steps = 0;
    for (CNoteChunk* n = GetChainStart(); n && steps < kMaxTieWalk; n = n->Links().nextTied, ++steps) chain.push_back(n);
    for (CNoteChunk* n : chain)
        if (n->GetKey(true) != key) n->RespellToKey(key, transaction);
    // The part's spanning elements and the linked MIDI note follow with those subsystems.
}

// The key alteration comes from the state after the event, which includes the note's own
// accidental, so m_accidental is not added here.
void CNoteChunk::SetKeyFromStep(COperationTransaction* transaction)
{
    if (!GetClef()) {
        SetKey(GetStepPart(), transaction);
        return;
    }
    // Floor division keeps the letter in 0..6 for negative steps too: step -1 is octave -1, letter
    // 6, so 11 - 12 = -1 before alteration and octave shift.
    const int octave = FloorDiv(m_step, 7);
    const int name = m_step - 7 * octave;
    const long long key = static_cast<long long>(kStepSemitones[name]) + m_keyAlteration + 12LL * (octave + OctaveShift());
    SetKey(static_cast<int>(std::clamp<long long>(key, INT32_MIN, INT32_MAX)), transaction);
}

// ---------------------------------------------------------------------------------------------
// Ties

CNoteChunk* CNoteChunk::CreateTie(COperationTransaction* transaction, CNoteChunk* target, bool hidden, bool below)
{
    if (!target || Links().nextTied || target->Links().prevTied) return nullptr;
    // A tie record that has no note at its other end does not block a new tie. These tests come
    // before Begin, so a refusal opens no step in the transaction.
    if ((Links().tieOut && Links().tieOut->GetEndNote()) || (target->Links().tieIn && target->Links().tieIn->GetStartNote())) return nullptr;
    if (target == this || GetChainStart() == target) return nullptr;   // would close a circle
    if (transaction) transaction->Begin(IDS_INSERT_TIE);
    // The tie record in the staff of this note's bar, then both notes, its visibility and side.
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    CTieChunkData* tie = nullptr;
    if (staff) {
        const bool records = transaction && transaction->HasHistory();
        DWORD* counter = staff->GetIdCounter();
        // The transaction gives the id when there is one, else the staff's counter. With neither
        // the id is 0, no record is looked up, and the notes are linked directly below.
        const DWORD id = transaction ? transaction->NewObjectId() : counter ? NextObjectId(*counter) : 0;
        if (records) transaction->Add(std::make_unique<COpLongChunkCreate>(staff, CTieChunkData::kTag, id, 0));
        else CreateLongChunkData(staff, CTieChunkData::kTag, id, 0);
        tie = id != 0 ? dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id)) : nullptr;
        if (tie) {
            tie->AssociateMember(transaction, this);
            tie->AssociateMember(transaction, target);
            if (records) {
                transaction->Add(std::make_unique<COpHideLongChunk>(tie, hidden));
                tie->ChangeProperty(transaction, CTieChunkData::PROPERTY_BELOW, below ? 1 : 0);
            } else {
                tie->SetHidden(hidden);
                tie->SetProperty(CTieChunkData::PROPERTY_BELOW, below ? 1 : 0);
            }
            // The segments are built last, once both notes, the visibility and the side are set.
            tie->BuildSegments();
        }
    }
    // Without a staff to hold a tie record the notes are still linked.
    if (!tie) TieTo(target);
    if (transaction) transaction->End();
    // The link itself is the test of success: a tie record that did not join the two notes still
    // gives null.
    return Links().nextTied == target ? target : nullptr;
}

CNoteChunk* CNoteChunk::CreateTieTo(COperationTransaction* transaction, CNoteChunk* target, bool hidden)
{
    // 0x8000 is the bottom line, so a note up to four steps above it gets its tie below and one at
    // 0x8005 or higher gets it above.
    return CreateTie(transaction, target, hidden, GetStepPart() <= 0x8004);
}

// ---------------------------------------------------------------------------------------------
// Editor

namespace {

constexpr UINT kToolTie = 16414;
constexpr UINT kToolCluster = 16409;
constexpr UINT kToolArpeggio = 16556;
constexpr UINT kToolGlissando = 16557;
constexpr UINT kToolParenthesis = 16421;

bool IsAccidentalTool(UINT tool) { return tool >= 16416 && tool <= 16420; }

// The tool of the code without its parenthesis (and the two low bits).
UINT ToolOfAccidental(int code)
{
    switch (code & 0xF8) {
    case ACC_SHARP: return 16416;
    case ACC_DOUBLE_SHARP: return 16417;
    case ACC_FLAT: return 16418;
    case ACC_DOUBLE_FLAT: return 16419;
    case ACC_NATURAL: return 16420;
    default: return 0;
    }
}

// Whether the measure next to this one in its bar (above: -1, below: +1) exists and is shown.
bool HasVisibleNeighbour(const CMeasure* measure, int direction)
{
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    if (!bar) return false;
    const int slot = bar->IndexOfMeasure(measure);
    if (slot < 0) return false;
    const CMeasure* other = bar->GetMeasure(slot + direction);
    return other && other->IsVisible();
}

} // namespace

UINT CNoteChunk::GetToolIdOfItem(DWORD itemFlags) const
{
    if (itemFlags & ITEM_FLAG_ACCIDENTAL) return ToolOfAccidental(m_accidental);
    return GetToolId();
}

UINT CNoteChunk::GetExtraToolId1OfItem(DWORD itemFlags) const
{
    // The parenthesis is reported apart from the accidental, because ToolOfAccidental leaves it
    // out.
    if (itemFlags & ITEM_FLAG_ACCIDENTAL) return (m_accidental & ACC_PARENTHESIS) ? kToolParenthesis : 0;
    return m_stem ? m_stem->GetExtraToolId1() : 0;
}

UINT CNoteChunk::GetExtraToolIdOfItem(int which, DWORD itemFlags) const
{
    if (which == 1) return GetExtraToolId1OfItem(itemFlags);
    if (itemFlags & ITEM_FLAG_ACCIDENTAL) return 0;
    // Head kinds have consecutive tool ids, so kind 2 gives 16570. The kind belongs to the note,
    // which is why this comes before the test for a stem.
    if (which == 4) return 16568 + static_cast<UINT>(m_headKind);
    if (!m_stem) return 0;
    return which == 2 ? m_stem->GetExtraToolId2() : which == 3 ? m_stem->GetExtraToolId3() : 0;
}

bool CNoteChunk::MatchesToolOnItem(DWORD itemFlags, DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    // These tests ask whether the tool could be applied to the note: an arpeggio, for example,
    // needs an event that has none yet.
    if (flags & TOOL_FLAG_TOOL) {
        if (IsAccidentalTool(toolId)) return true;
        if (toolId == kToolTie && CanTie()) return true;
        if (toolId == kToolGlissando && CanGliss()) return true;
        if (toolId == kToolArpeggio) {
            const CVerticalEventChunk* event = GetVerticalEvent();
            if (event && !event->GetArpeggio()) return true;
        }
    }
    // For ties and glissandi the question is here what the note already has: a link to a next
    // note, or an outgoing glissando.
    if (flags & TOOL_FLAG_PALETTE) {
        if (toolId == 0 && (itemFlags & ITEM_FLAG_ACCIDENTAL)) return true;
        if (toolId == kToolCluster || IsAccidentalTool(toolId)) return true;
        if (toolId == kToolTie && Links().nextTied) return true;
        if (toolId == kToolGlissando && HasOutgoingGliss()) return true;
    }
    if (flags & TOOL_FLAG_ANY) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

bool CNoteChunk::DeleteItem(COperationTransaction* transaction, DWORD itemFlags)
{
    // Deleting the accidental's item clears the accidental and keeps the note.
    if (itemFlags & ITEM_FLAG_ACCIDENTAL) {
        ChangeAccidental(transaction, ACC_NONE);
        return true;
    }
    if (!m_stem) return false;
    if (transaction) transaction->Begin(IDS_DELETE_NOTEHEAD);
    // A tie that loses this note is removed by its staff once the note has gone.
    std::vector<CStaff*> tieStaves;
    // The staves are collected while the tie records can still be reached through the note. Both
    // ties may lie in one staff, which is then listed once.
    for (const CTieChunkData* tie : {Links().tieIn, Links().tieOut})
        if (tie && tie->GetStaff() && std::find(tieStaves.begin(), tieStaves.end(), tie->GetStaff()) == tieStaves.end())
            tieStaves.push_back(tie->GetStaff());
    // With a history both ties delete themselves (undo gives them back with both notes in place);
    // without, the note's going leaves them to its staff.
    if (transaction && transaction->HasHistory()) {
        if (Links().tieOut) Links().tieOut->Delete(transaction, 0);
        if (Links().tieIn) Links().tieIn->Delete(transaction, 0);
    }
    // The glissandi into and out of the note delete themselves (undo brings them back after the
    // note).
    if (Links().glissIn) Links().glissIn->Delete(transaction, 0);
    if (Links().glissOut) Links().glissOut->Delete(transaction, 0);
    Untie();
    bool deleted = true;
    if (transaction && transaction->HasHistory()) {
        // The settings go back to those of a new note first, so that undo, which makes a new note
        // under the old id, restores them after it.
        if (m_accidental != ACC_NONE) ChangeParam(transaction, PARAM_ACCIDENTAL, ACC_NONE);
        if (GetVelocityPercent() != kDefaultVelocityPercent) ChangeParam(transaction, PARAM_VELOCITY, kDefaultVelocityPercent);
        if (m_headKind != 0) ChangeParam(transaction, PARAM_HEAD_KIND, 0);
        if (m_position != 0) ChangeParam(transaction, PARAM_POSITION, 0);
        deleted = transaction->Add(std::make_unique<COpNoteDel>(this));   // destroys the note
    } else {
        DetachAndDelete();
    }
    // The note may be gone by now, so from here on just local variables are used.
    for (CStaff* staff : tieStaves) staff->ValidateSpanningElements(transaction);
    if (transaction) transaction->End();
    return deleted;
}

CNoteChunk* CNoteChunk::PasteIntoStem(CStemChunk* stem, COperationTransaction* transaction, CPasteAssociationsMap* associations,
                                      bool keepPitch) const
{
    if (!stem) return nullptr;
    int position = m_position;
    const CMeasure* target = stem->GetMeasure();
    const int bits = GetStaffBits();
    // Bits 0x200000 name the staff above and 0x10000 the one below. Where the target has no such
    // visible neighbour, the note keeps its step but moves to the own staff, 0x80000.
    if ((bits == 0x200000 && !HasVisibleNeighbour(target, -1)) || (bits == 0x10000 && !HasVisibleNeighbour(target, 1)))
        position = GetStepPart() | 0x80000;
    CNoteChunk* note = CreateInStem(transaction, stem, position);
    if (!note) return nullptr;
    if (associations) associations->Add(GetId(), note);
    note->ChangeVelocityPercent(transaction, GetVelocityPercent());
    note->ChangeHeadKind(transaction, m_headKind);
    if (m_accidental != ACC_NONE) note->ChangeAccidental(transaction, m_accidental);
    if (keepPitch) {
        // The copy's position may mean another pitch under the target's clef, so the source's step
        // and alteration replace the copy's. The accidental is set before this, so that SetKey
        // compares with what the copy would really give and respells it just when that differs.
        note->SetStepAndAlteration(m_step, m_keyAlteration);
        note->SetKeyFromStep(transaction);
    }
    return note;
}
