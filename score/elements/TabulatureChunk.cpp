/*
 * Keeps tablature chords as stems that own their notes, where a note is a string and a fret from
 * which its pitch and height on the staff are worked out. A note reaches its voice, event and
 * measure through its stem, so these queries have fallbacks for a note that is not attached. Edits
 * take a transaction: one that records gets an operation object, otherwise the objects are changed
 * directly. Loading has two stages, since reading a stem gives only ids and the note objects are
 * handed over when links are resolved.
 */
#include "score/elements/TabulatureChunk.h"

#include "res/strings/StringIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DragDescriptor.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/spanning/BeamChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/DurationOperations.h"
#include "undo/ops/NoteOperations.h"

#include <algorithm>

namespace {

// Marks a staff position as a tablature one. Shifted left by 8 with the position it becomes the
// 0x8000000 that GetTopExtent sets.
constexpr int kOwnStaffBits = 0x80000;

// Takes wide values so that a difference of two ints, widened before subtracting, is tested
// without overflow.
bool InRange(long long value, long long low, long long high) { return value >= low && value <= high; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Tablature notes

CTabulatureNoteChunk::CTabulatureNoteChunk(DWORD id) : CNoteBaseChunk(TAG_TNOT, id) { InitLinks(); }

CDurationChunk* CTabulatureNoteChunk::GetOwnerEntry() const { return m_stem; }

CVerticalEventChunk* CTabulatureNoteChunk::GetVerticalEvent() const { return m_stem ? m_stem->GetVerticalEvent() : nullptr; }

CMeasure* CTabulatureNoteChunk::GetMeasure() const { return m_stem ? m_stem->GetMeasure() : nullptr; }

// A highlighted stem highlights its notes too, while a note can also be highlighted alone.
BOOL CTabulatureNoteChunk::IsHighlighted() const
{
    if (CNoteBaseChunk::IsHighlighted()) return TRUE;
    return m_stem ? m_stem->IsHighlighted() : FALSE;
}

// The stem decides alone when there is one; the note's own state counts only while it is detached.
bool CTabulatureNoteChunk::IsHidden() const { return m_stem ? m_stem->IsHidden() : CNoteBaseChunk::IsHidden(); }

int CTabulatureNoteChunk::GetVoice() const { return m_stem ? m_stem->GetVoice() : -1; }

// The result is -1 when the note has no stem or the stem has no event.
int CTabulatureNoteChunk::GetGoverningVelocity() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event ? event->GetDynamicsVelocity() : -1;
}

int CTabulatureNoteChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_FRET: return m_fret;
    case PARAM_STRING: return m_string;
    default: return CNoteBaseChunk::GetParam(id);
    }
}

void CTabulatureNoteChunk::SetParam(int id, int value)
{
    // The record keeps string and fret in one byte each.
    switch (id) {
    // Out-of-range values are clamped, not refused: 300 is stored as 255 and -3 as 0.
    case PARAM_FRET: m_fret = std::clamp(value, 0, 255); break;
    case PARAM_STRING: m_string = std::clamp(value, 0, 255); break;
    default: CNoteBaseChunk::SetParam(id, value); return;
    }
    // The key depends on both string and fret, so a change of either refreshes it before the
    // layout. Other parameters return above and skip both refreshes.
    RefreshKey();
    if (m_stem) m_stem->RefreshLayout();
}

// Pitch of the string at fret 0, from the measure's tuning. A note without a measure uses the
// default tuning for one line more than the usual staff.
int CTabulatureNoteChunk::GetOpenPitch(int string) const
{
    if (const CMeasure* measure = GetMeasure()) return measure->GetTabPitch(string, 0);
    return CClefChunk::GetDefaultTabStringPitch(CMeasure::kDefaultLineCount + 1, string);
}

int CTabulatureNoteChunk::GetKey() const
{
    // Summed in the wide type and then clamped, so an extreme tuning cannot overflow. An open
    // pitch of 40 with fret 3 gives 43.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(GetOpenPitch(m_string)) + m_fret, INT_MIN, INT_MAX));
}

int CTabulatureNoteChunk::GetNotePosition() const
{
    const CMeasure* measure = GetMeasure();
    const int bottom = measure ? measure->GetParam(CMeasure::PARAM_FIRST_LINE) : CMeasure::kDefaultFirstLine;
    // String 0 lies on the bottom line and neighbouring lines are two positions apart, so string 3
    // is 6 above the bottom.
    return AddWrapped(bottom | kOwnStaffBits, 2 * m_string);
}

// Finds a string and fret for a pitch, staying on the present string if the fret fits, otherwise
// searching outward from it. With open pitches 40, 45 and 50 on strings 0 to 2, key 47 for a note
// on string 2 goes to string 1, fret 2, if the fret limit allows it. When no string fits, the note
// stays as it was.
void CTabulatureNoteChunk::SetKey(int key, COperationTransaction* transaction)
{
    const CMeasure* measure = GetMeasure();
    // The fallback matches the line count GetOpenPitch assumes without a measure, so the search
    // covers the same default strings.
    const int lines = measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : CMeasure::kDefaultLineCount + 1;
    const auto fits = [&](int s) { return InRange(static_cast<long long>(key) - GetOpenPitch(s), 0, kMaxKeyFret); };
    int string = -1;
    if (fits(m_string)) {
        string = m_string;
    } else if (key < GetOpenPitch(m_string)) {
        for (int s = m_string - 1; s >= 0 && string < 0; --s)
            if (fits(s)) string = s;
    } else {
        int previous = m_string;
        for (int s = m_string + 1; s < lines && string < 0; ++s) {
            // The previous string was already tried and did not fit. If its highest fret reaches
            // the key all the same, the key lies below its open pitch, in a gap between strings,
            // and higher strings are not tried.
            if (static_cast<long long>(GetOpenPitch(previous)) + kMaxKeyFret >= key) break;
            if (fits(s)) string = s;
            previous = s;
        }
    }
    if (string < 0) return;
    ChangeParam(transaction, PARAM_STRING, string);
    ChangeParam(transaction, PARAM_FRET, static_cast<int>(static_cast<long long>(key) - GetOpenPitch(string)));
    if (CVerticalEventChunk* event = GetVerticalEvent()) event->UpdateVoicePlacement();
}

// Moves the note by one string per call, keeping its pitch by working out a new fret. If a note
// already sits on the target string, the two trade strings and each keeps its own pitch.
void CTabulatureNoteChunk::Drag(const CDragDescriptor& drag, int, DWORD value, COperationTransaction* transaction)
{
    if (drag.kind != kDragLinkPoint || !m_stem) return;
    const CMeasure* measure = GetMeasure();
    // Zero lines without a measure rules out any upward move.
    const int lines = measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : 0;
    // The dragged height carries 8 fraction bits, which the shift removes. The pointer must be at
    // least a full line away: two positions above the note gives -2 and selects the next higher
    // string.
    const long long d = static_cast<long long>(GetNotePosition()) - (static_cast<int>(value) >> 8);
    int target = -1;
    if (d <= -2 && m_string < lines - 1) target = m_string + 1;
    else if (d >= 2 && m_string > 0) target = m_string - 1;
    if (target < 0) return;
    const int key = GetKey();
    const long long fret = static_cast<long long>(key) - GetOpenPitch(target);
    if (!InRange(fret, 0, kMaxDragFret)) return;
    // Both frets are checked before anything changes, so a refused trade leaves both notes alone.
    // With open pitches 45 and 50 on strings 1 and 2, a note on string 1 at fret 7 moves to string
    // 2, fret 2, and the open note there moves to string 1, fret 5.
    if (CTabulatureNoteChunk* other = m_stem->FindNoteOnString(target); other && other != this) {
        const long long otherFret = static_cast<long long>(other->GetKey()) - GetOpenPitch(m_string);
        if (!InRange(otherFret, 0, kMaxDragFret)) return;
        other->ChangeParam(transaction, PARAM_STRING, m_string);
        other->ChangeParam(transaction, PARAM_FRET, static_cast<int>(otherFret));
    }
    ChangeParam(transaction, PARAM_STRING, target);
    ChangeParam(transaction, PARAM_FRET, static_cast<int>(fret));
}

void CTabulatureNoteChunk::BuildItems(CScreenItemPool* pool, int x, int unit, std::vector<DWORD>& list)
{
    if (!pool) return;
    // Integer division runs left to right, so the order of the factors matters: a unit of 16 gives
    // 18, then 54, then 13.
    const int half = unit * 9 / 8 * 3 / 4;
    const int place = PlacementOf(GetNotePosition());
    // One position is 256 in placement units, so the item reaches half a line gap up and down and
    // items on adjacent strings meet without overlapping.
    NewListedItem(*pool, list, this, x - half, AddWrapped(place, -256), x + half, AddWrapped(place, 256), x);
}

void CTabulatureNoteChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    if (!pool || !item) return;
    NewLinkPoint(*pool, list, this, ItemMiddle(*item), PlacementOf(GetNotePosition()), 1, kLinkKindHead, 1);
}

// Deletes the note, and with it the stem or event if the item passed is the note's first screen
// item and no other note shares the stem. With a null item or another one only the note goes,
// which can leave the stem empty.
bool CTabulatureNoteChunk::DeleteItem(COperationTransaction* transaction, const CScreenItem* item)
{
    if (!m_stem) return false;
    if (transaction) transaction->Begin(IDS_DELETE_NOTEHEAD);
    bool deleted = false;
    const CScreenItem* first = nullptr;
    if (CScreenItemPool* pool = GetScreenItemPool(); pool && !GetScreenItems().empty())
        first = pool->Get(static_cast<int>(GetScreenItems().front()));
    CVerticalEventChunk* event = GetVerticalEvent();
    if (item && item == first && m_stem->GetNoteCount() == 1) {
        // The only note takes its stem along, or the whole event when that is its only voice.
        if (event && event->CountVoices(false) == 1) deleted = event->Delete(transaction);
        else deleted = m_stem->Delete(transaction);
    } else if (Records(transaction)) {
        // Back to a new note's settings first, so that undo, which makes a new note under the old
        // id, restores them after it.
        if (m_string != 0) ChangeParam(transaction, PARAM_STRING, 0);
        if (m_fret != 0) ChangeParam(transaction, PARAM_FRET, 0);
        if (GetVelocityPercent() != kDefaultVelocityPercent) ChangeParam(transaction, PARAM_VELOCITY, kDefaultVelocityPercent);
        deleted = transaction->Add(std::make_unique<COpNoteDel>(this));   // destroys the note
    } else {
        deleted = m_stem->RemoveNote(this) != nullptr;   // destroys the note
    }
    // The note may be destroyed by now, so from here on only the parameter and the local result
    // are used.
    if (transaction) transaction->End();
    return deleted;
}

// Moves the note to the other voice of its event, joining the tablature stem there or making one.
// Nothing happens if the note is already in that voice.
void CTabulatureNoteChunk::ChangeVoice(COperationTransaction* transaction, int voice)
{
    // Held in a local because moving the note changes m_stem, and the old stem is still needed
    // afterwards.
    CTabulatureStemChunk* stem = m_stem;
    CVerticalEventChunk* event = GetVerticalEvent();
    if (!stem || !event) return;
    // Folds any number into 0 or 1, negative ones included: -1 gives a remainder of -1, then 1,
    // and the result is 1.
    const int target = ((voice % 2) + 2) % 2;
    if (target == stem->GetVoice()) return;
    CDurationChunk* there = event->GetVoiceEntry(target);
    auto* targetStem = dynamic_cast<CTabulatureStemChunk*>(there);
    // An entry of another class in the target voice blocks the move; it is not replaced.
    if (there && !targetStem) return;
    if (transaction) transaction->Begin(IDS_UNDO_CHANGE_VOICE);
    if (!targetStem) {
        // A lone note with a free target voice takes its whole stem across, so no second stem is
        // made.
        if (stem->GetNoteCount() == 1) {
            stem->ChangeVoice(transaction, target);
            if (transaction) transaction->End();
            return;
        }
        // The note leaves companions behind, so it gets a new stem with the same kind and dots.
        targetStem = CTabulatureStemChunk::CreateTabStem(transaction, event, target, stem->GetKind());
        if (targetStem) targetStem->SetDots(transaction, stem->GetDots(), false);
    }
    if (targetStem) {
        if (Records(transaction)) transaction->Add(std::make_unique<COpNoteHeadChgStem>(this, targetStem));
        else MoveTabNoteToStem(this, targetStem);
        // Joining an existing stem can take the last note away, and the emptied stem must not
        // remain in the event.
        if (stem->GetNoteCount() == 0) stem->Delete(transaction);
    }
    if (transaction) transaction->End();
}

bool CTabulatureNoteChunk::MatchesTool(DWORD flags, UINT toolId, DWORD) const
{
    // The range holds the ids that ToolIdOfKind returns, 16400 to 16408, and also 16409.
    const bool noteTool = toolId >= 16400 && toolId <= 16409;
    if ((flags & 0x10) && noteTool) return true;
    if ((flags & 0x40) && (toolId == 0 || noteTool)) return true;
    if ((flags & 0x10) && (flags & 0x10000) && toolId == 0) return true;
    return (flags & 0x400) != 0;
}

// Copies string and fret rather than pitch, so on a staff with another tuning the fingering stays
// and the sound follows the new strings.
CTabulatureNoteChunk* CTabulatureNoteChunk::PasteIntoTabStem(CTabulatureStemChunk* stem, COperationTransaction* transaction,
                                                             CPasteAssociationsMap* associations) const
{
    CTabulatureNoteChunk* note = CTabulatureStemChunk::CreateTabNote(transaction, stem, m_string);
    if (!note) return nullptr;
    if (associations) associations->Add(GetId(), note);
    note->ChangeParam(transaction, PARAM_FRET, m_fret);
    return note;
}

CNoteChunk* CTabulatureNoteChunk::PasteIntoStem(CStemChunk* stem, COperationTransaction* transaction,
                                               CPasteAssociationsMap* associations) const
{
    // The new note starts at a default position and SetKey then gives it the pitch, which is what
    // carries over from string and fret to an ordinary staff.
    CNoteChunk* note = CNoteChunk::CreateInStem(transaction, stem, CMeasure::kDefaultFirstLine | kOwnStaffBits);
    if (!note) return nullptr;
    if (associations) associations->Add(GetId(), note);
    note->SetKey(GetMidiKey(), transaction);
    return note;
}

// The stem id as read from the stream, or 0 if there is none. The stem compares it with its own id
// before it takes the note.
DWORD CTabulatureNoteChunk::GetPendingStemId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[kLinkStem].empty() ? ids[kLinkStem][0] : 0;
}

void CTabulatureNoteChunk::InitLinks()
{
    CNoteBaseChunk::InitLinks();
    // Guarantees one slot, which Read fills by index without checking.
    LinkedIds()[kLinkStem].resize(1, 0);
}

void CTabulatureNoteChunk::Read(CQsnReadStream& stream)
{
    // The order and widths of the fields must match WriteBody: a 4-byte stem id, then single bytes
    // for string, fret, velocity and key.
    CNoteBaseChunk::Read(stream);
    InitLinks();
    LinkedIds()[kLinkStem][0] = stream.ReadDword();
    m_string = stream.ReadByte();
    m_fret = stream.ReadByte();
    // Older streams end before these two bytes, so reading them there would run into the data that
    // follows.
    if (stream.GetVersion() >= kVersionKeyAndVelocity) {
        SetVelocityPercent(stream.ReadByte());
        // The key byte is signed: 255 is read as -1.
        SetMidiKey(static_cast<int8_t>(stream.ReadByte()));
    }
}

void CTabulatureNoteChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    // Refreshed first so that the stored key agrees with the string and fret written beside it.
    RefreshKey();
    // A note not yet attached writes back the stem id it was read with, so the reference is not
    // lost.
    stream.Write(m_stem ? m_stem->GetId() : GetPendingStemId(), 4);
    stream.Write(static_cast<DWORD>(m_string), 1);
    stream.Write(static_cast<DWORD>(m_fret), 1);
    stream.Write(static_cast<DWORD>(GetVelocityPercent()), 1);
    stream.Write(static_cast<DWORD>(GetMidiKey()), 1);
}

CTabulatureNoteChunk* CNoteChunk::PasteIntoTabStem(CTabulatureStemChunk* stem, COperationTransaction* transaction,
                                                   CPasteAssociationsMap* associations) const
{
    // Starts on string 0, and since SetKey prefers the present string, the search settles on the
    // first string upward that reaches the pitch. If none does, the note stays on string 0.
    CTabulatureNoteChunk* note = CTabulatureStemChunk::CreateTabNote(transaction, stem, 0);
    if (!note) return nullptr;
    if (associations) associations->Add(GetId(), note);
    note->ChangeVelocityPercent(transaction, GetVelocityPercent());
    note->SetKey(GetMidiKey(), transaction);
    return note;
}

// ---------------------------------------------------------------------------------------------
// Moving a note between tablature stems

bool MoveTabNoteToStem(CTabulatureNoteChunk* note, CTabulatureStemChunk* target, int index)
{
    CTabulatureStemChunk* from = note ? note->GetStem() : nullptr;
    if (!from || !target) return false;
    // Already in place counts as success; the index is then ignored and the order of the notes is
    // unchanged.
    if (from == target) return true;
    // Ownership passes through the local pointer, so the note object itself survives and pointers
    // to it stay valid.
    std::unique_ptr<CTabulatureNoteChunk> owned = from->RemoveNote(note);
    return owned && target->AddNote(std::move(owned), index);
}

// ---------------------------------------------------------------------------------------------
// Tablature stems

UINT CTabulatureStemChunk::ToolIdOfKind(int kind)
{
    // The ids run in step with the kinds, as 16399 plus the kind. Kind 4 has no case because the
    // default already gives its 16403, which unknown kinds share.
    switch (kind) {
    case 1: return 16400;
    case 2: return 16401;
    case 3: return 16402;
    case 5: return 16404;
    case 6: return 16405;
    case 7: return 16406;
    case 8: return 16407;
    case 9: return 16408;
    default: return 16403;
    }
}

CTabulatureStemChunk::CTabulatureStemChunk(DWORD id, int kind, int dots) : CDurationChunk(TAG_TSTM, id, kind, dots) { InitLinks(); }

CTabulatureStemChunk::~CTabulatureStemChunk()
{
    // The beam refers to its member stems, so it must drop this one before the object is gone.
    if (m_beam) m_beam->ForgetTabMember(this);
    m_notes.clear();
}

UINT CTabulatureStemChunk::GetExtraToolId1() const
{
    if (!m_beam) return 0;
    // The first position is tested before the last, so the only member of a beam gets 16410.
    if (m_beam->GetTabMember(0) == this) return 16410;
    return m_beam->GetTabMember(m_beam->GetTabMemberCount() - 1) == this ? 16412 : 16411;
}

bool CTabulatureStemChunk::IsInMultiMemberBeam() const { return m_beam && m_beam->GetTabMemberCount() > 1; }

CTabulatureNoteChunk* CTabulatureStemChunk::GetNote(int i) const
{
    return i >= 0 && i < GetNoteCount() ? m_notes[static_cast<size_t>(i)].get() : nullptr;
}

CTabulatureNoteChunk* CTabulatureStemChunk::GetNextNote(const CTabulatureNoteChunk* note) const
{
    // A null note starts the walk. The last note, or one that is not in this stem, ends it with
    // null.
    if (!note) return GetFirstNote();
    for (size_t i = 0; i < m_notes.size(); ++i)
        if (m_notes[i].get() == note) return i + 1 < m_notes.size() ? m_notes[i + 1].get() : nullptr;
    return nullptr;
}

int CTabulatureStemChunk::GetNoteIndex(const CTabulatureNoteChunk* note) const
{
    for (size_t i = 0; i < m_notes.size(); ++i)
        if (m_notes[i].get() == note) return static_cast<int>(i);
    return -1;
}

// Takes ownership and returns a plain pointer for further use. An index from 0 to count - 1
// inserts before that note; anything else, such as -1, appends.
CTabulatureNoteChunk* CTabulatureStemChunk::AddNote(std::unique_ptr<CTabulatureNoteChunk> note, int index)
{
    if (!note) return nullptr;
    CTabulatureNoteChunk* n = note.get();
    // Set before the layout refresh, so the note can already reach its measure and event through
    // the stem.
    n->SetStem(this);
    if (index >= 0 && index < GetNoteCount()) m_notes.insert(m_notes.begin() + index, std::move(note));
    else m_notes.push_back(std::move(note));
    RefreshLayout();
    return n;
}

// Hands ownership to the caller; dropping the result destroys the note. A note that is not in this
// stem gives null and changes nothing.
std::unique_ptr<CTabulatureNoteChunk> CTabulatureStemChunk::RemoveNote(CTabulatureNoteChunk* note)
{
    const auto it = std::find_if(m_notes.begin(), m_notes.end(), [note](const auto& n) { return n.get() == note; });
    if (it == m_notes.end()) return nullptr;
    std::unique_ptr<CTabulatureNoteChunk> out = std::move(*it);
    m_notes.erase(it);
    out->SetStem(nullptr);
    RefreshLayout();
    return out;
}

CTabulatureNoteChunk* CTabulatureStemChunk::NewNote(DWORD id, int index)
{
    return AddNote(std::make_unique<CTabulatureNoteChunk>(id), index);
}

CTabulatureNoteChunk* CTabulatureStemChunk::FindNoteOnString(int string) const
{
    for (const auto& n : m_notes)
        if (n->GetString() == string) return n.get();
    return nullptr;
}

// Open strings do not count: frets 0, 5 and 3 give 3. With no fretted note the result is INT_MAX,
// which callers must expect.
int CTabulatureStemChunk::GetLowestFret() const
{
    int lowest = INT_MAX;
    for (const auto& n : m_notes)
        if (n->GetFret() != 0) lowest = std::min(lowest, n->GetFret());
    return lowest;
}

void CTabulatureStemChunk::CollectNotes(std::vector<CTabulatureNoteChunk*>& list) const
{
    for (const auto& n : m_notes) list.push_back(n.get());
}

void CTabulatureStemChunk::CollectTabNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    for (const auto& n : m_notes) notes.push_back(n.get());
}

void CTabulatureStemChunk::RefreshKeys()
{
    for (const auto& n : m_notes) n->RefreshKey();
}

void CTabulatureStemChunk::RefreshLayout()
{
    if (CVerticalEventChunk* event = GetVerticalEvent()) event->UpdateVoicePlacement();
}

// Returns the entry of a voice, creating a tablature stem if the voice is free or holds a rest. An
// existing entry that is not a rest comes back as it is, whatever its class, and the requested
// kind is then ignored.
CDurationChunk* CTabulatureStemChunk::GetOrCreateTabVoice(COperationTransaction* transaction, CVerticalEventChunk* event, int voice,
                                                          int kind)
{
    if (!event || voice < 0 || voice >= CVerticalEventChunk::kVoices) return nullptr;
    if (CDurationChunk* entry = event->GetVoiceEntry(voice)) {
        if (entry->GetTag() != TAG_REST) return entry;
        entry->Delete(transaction);
        // If the rest could not be deleted, the voice is still taken and nothing may be added to
        // it.
        if (event->GetVoiceEntry(voice)) return nullptr;
    }
    const DWORD id = NewElementId(transaction, event->GetMeasure());
    if (Records(transaction)) {
        if (!transaction->Add(std::make_unique<COpStemIns>(event, voice, TAG_TSTM, kind, id))) return nullptr;
        // The recorded operation creates the stem itself, so the new object is found by the id
        // chosen beforehand.
        return dynamic_cast<CDurationChunk*>(event->FindChild(id));
    }
    int slot = voice;
    return event->AddDurationChunk(std::make_unique<CTabulatureStemChunk>(id, kind, 0), slot);
}

CTabulatureStemChunk* CTabulatureStemChunk::CreateTabStem(COperationTransaction* transaction, CVerticalEventChunk* event, int voice,
                                                          int kind)
{
    // The cast gives null when the voice already holds an entry of another class.
    return dynamic_cast<CTabulatureStemChunk*>(GetOrCreateTabVoice(transaction, event, voice, kind));
}

CTabulatureNoteChunk* CTabulatureStemChunk::CreateTabNote(COperationTransaction* transaction, CTabulatureStemChunk* stem, int string)
{
    if (!stem) return nullptr;
    const DWORD id = NewElementId(transaction, stem->GetMeasure());
    CTabulatureNoteChunk* note = nullptr;
    if (Records(transaction)) {
        if (transaction->Add(std::make_unique<COpNoteIns>(stem, id))) note = dynamic_cast<CTabulatureNoteChunk*>(stem->FindChild(id));
    } else {
        note = stem->NewNote(id);
    }
    // A new note is given its string through ChangeParam, with the same transaction that covers
    // its creation.
    if (note) note->ChangeParam(transaction, CTabulatureNoteChunk::PARAM_STRING, string);
    return note;
}

// Takes over the notes whose strings are free here; the rest stay with the other stem, which is
// not deleted. With notes on strings 0 and 2 here and on 2 and 3 there, only the note on string 3
// moves.
void CTabulatureStemChunk::MergeFrom(COperationTransaction* transaction, CTabulatureStemChunk* other)
{
    if (!other || other == this) return;
    // A copy of the list, because each move takes a note out of the other stem while the loop
    // runs.
    std::vector<CTabulatureNoteChunk*> notes;
    other->CollectNotes(notes);
    for (CTabulatureNoteChunk* note : notes) {
        if (HasNoteOnString(note->GetString())) continue;
        if (Records(transaction)) transaction->Add(std::make_unique<COpNoteHeadChgStem>(note, this));
        else MoveTabNoteToStem(note, this);
    }
    if (other->GetKind() > GetKind()) ChangeKind(transaction, other->GetKind());
    // Without a beam of its own this stem takes the other's place in the other's beam.
    if (CBeamChunkData* beam = other->GetBeam(); beam && !m_beam) {
        beam->DeassociateMember(transaction, other);
        beam->AssociateMember(transaction, this);
    }
}

int CTabulatureStemChunk::BottomLine() const
{
    const CMeasure* measure = GetMeasure();
    return measure ? measure->GetParam(CMeasure::PARAM_FIRST_LINE) : CMeasure::kDefaultFirstLine;
}

int CTabulatureStemChunk::LineCount() const
{
    const CMeasure* measure = GetMeasure();
    return measure ? measure->GetParam(CMeasure::PARAM_LINE_COUNT) : CMeasure::kDefaultLineCount;
}

// The top line is two positions per line gap above the bottom: with six lines, 10 above it.
int CTabulatureStemChunk::GetTopPosition() const { return AddWrapped(BottomLine(), LineCount() * 2 - 2) | kOwnStaffBits; }

int CTabulatureStemChunk::GetBottomPosition() const { return BottomLine() | kOwnStaffBits; }

int CTabulatureStemChunk::GetTopExtent(bool) const
{
    // Placement of the top line, shifted as unsigned so that large positions do not overflow a
    // signed value.
    return static_cast<int>(static_cast<unsigned>(AddWrapped(BottomLine(), LineCount() * 2 - 2)) << 8 | 0x8000000u);
}

int CTabulatureStemChunk::GetBottomExtent(bool) const { return PlacementOf(BottomLine() | kOwnStaffBits); }

// A negative unit stands for the measure's own staff space. A stem pointing up is moved right by
// half a unit.
int CTabulatureStemChunk::GetX(int unit) const
{
    if (unit < 0) {
        const CMeasure* measure = GetMeasure();
        unit = measure ? measure->GetParam(CMeasure::PARAM_STAFF_SPACE) : 0;
    }
    return CDurationChunk::GetX(unit) + (IsStemDown() ? 0 : unit / 2);
}

void CTabulatureStemChunk::BuildItems(CScreenItemPool* pool, int unit, int xOrigin, int boundsItem, std::vector<DWORD>& list)
{
    if (!pool) return;
    const int x = AddWrapped(xOrigin, CDurationChunk::GetX(unit));
    const int half = unit * 9 / 16;
    // The stem's band is 1024 high, or four positions, and keeps one position clear of the staff.
    // Voice 0 gets it from 1 to 5 positions above the top line, the other voice from 5 to 1 below
    // the bottom line.
    const int y0 = GetVoice() == 0 ? AddWrapped(GetTopExtent(false), 256) : AddWrapped(GetBottomExtent(false), -1280);
    const int main = NewListedItem(*pool, list, this, x - half, y0, x + half, AddWrapped(y0, 1024), x);
    for (const auto& n : m_notes) n->BuildItems(pool, x, unit, list);
    UniteItemRects(*pool, boundsItem, main);
}

bool CTabulatureStemChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    // This bit of the extra word matches before the tool or the flags are looked at.
    if (extra & 1) return true;
    const bool kindTool = toolId >= 16400 && toolId <= 16408;
    if (flags & 0x10) {
        if (kindTool) return true;
        const bool markTool = toolId == 16409 || toolId == 16432 || toolId == 16433 || toolId == 16436 ||
                              (toolId >= 16498 && toolId <= 16507) || toolId == 16561;
        // These tools match only while there is room for another dot.
        if (markTool && GetDots() < kMaxDots) return true;
    }
    if (flags & 0x40) {
        if (toolId == 0 || kindTool) return true;
        if ((toolId == 16432 || toolId == 16433) && GetDots() > 0) return true;
    }
    return (flags & 0x100) != 0;
}

// Takes the stem apart in a fixed order: out of its beam, then its notes, then the stem itself. If
// the item is the stem's first and the event has a single note, the whole event goes instead.
bool CTabulatureStemChunk::DeleteItem(COperationTransaction* transaction, const CScreenItem* item)
{
    CVerticalEventChunk* event = GetVerticalEvent();
    if (!event) return false;
    const CScreenItem* first = nullptr;
    if (CScreenItemPool* pool = GetScreenItemPool(); pool && !GetScreenItems().empty())
        first = pool->Get(static_cast<int>(GetScreenItems().front()));
    if (item && item == first && event->CountNotes() == 1) return event->Delete(transaction);
    if (transaction) transaction->Begin(IDS_DELETE_NOTE);
    // The stem leaves its beam (recorded, so undo brings it back in its place).
    if (m_beam) m_beam->DeassociateMember(transaction, this);
    if (Records(transaction)) ResetToNewEntry(transaction);
    // Every note deletes itself; one that stays stops the deletion.
    while (!m_notes.empty()) {
        // The count must shrink in every round; otherwise a note that reports success but stays
        // would keep the loop running for ever.
        const size_t before = m_notes.size();
        if (!m_notes.front()->Delete(transaction) || m_notes.size() >= before) {
            if (transaction) transaction->End();
            return false;
        }
    }
    // The staff drops a beam this left without a member.
    if (CStaff* staff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr) staff->ValidateSpanningElements(transaction);
    bool removed = false;
    if (Records(transaction)) removed = transaction->Add(std::make_unique<COpStemDel>(this));   // destroys the stem
    else removed = event->RemoveDurationChunk(this) != nullptr;                               // destroys the stem
    // The stem may no longer exist here, so only locals and the parameter are touched.
    if (transaction) transaction->End();
    return removed;
}

// Copies the stem into a voice of another event, with string and fret on a tablature staff and by
// pitch on an ordinary one. A suitable stem already in the voice is reused and keeps its own
// notes.
CDurationChunk* CTabulatureStemChunk::PasteInto(CVerticalEventChunk* event, int voice, COperationTransaction* transaction,
                                                CPasteAssociationsMap* associations) const
{
    if (!event) return nullptr;
    // Taken before anything is pasted: pasting into this stem itself must not walk a growing list.
    std::vector<const CTabulatureNoteChunk*> notes;
    for (const auto& n : m_notes) notes.push_back(n.get());
    // Read before the target is touched, like the notes, since the target can be this very stem.
    const int voiceOrder = GetVoiceOrder();
    const int dots = GetDots();
    if (event->IsOnTablatureStaff()) {
        CTabulatureStemChunk* stem = CreateTabStem(transaction, event, voice, GetKind());
        if (!stem) return nullptr;
        if (associations) associations->Add(GetId(), stem);
        stem->ChangeVoiceOrder(transaction, voiceOrder);
        stem->SetDots(transaction, dots, false);
        // Pasting a stem onto itself must not double its notes.
        if (stem != this)
            for (const CTabulatureNoteChunk* note : notes) note->PasteIntoTabStem(stem, transaction, associations);
        return stem;
    }
    CStemChunk* stem = CStemChunk::GetOrCreateVoiceStem(transaction, event, voice, GetKind());
    if (!stem) return nullptr;
    if (associations) associations->Add(GetId(), stem);
    stem->ChangeVoiceOrder(transaction, voiceOrder);
    stem->SetDots(transaction, dots, false);
    for (const CTabulatureNoteChunk* note : notes) note->PasteIntoStem(stem, transaction, associations);
    return stem;
}

CScoreObject* CTabulatureStemChunk::FindChild(DWORD id)
{
    for (const auto& n : m_notes)
        if (n->GetId() == id) return n.get();
    return nullptr;
}

void CTabulatureStemChunk::UnhighlightAll()
{
    Unhighlight();
    for (const auto& n : m_notes) n->Unhighlight();
}

void CTabulatureStemChunk::Select()
{
    CDurationChunk::Select();
    for (const auto& n : m_notes) n->Select();
}

void CTabulatureStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (const auto& n : m_notes) n->Deselect();
}

// Marks the notes along with the stem, because a marked-only write skips notes that are not marked
// themselves.
void CTabulatureStemChunk::SetMarked(BOOL flag)
{
    CDurationChunk::SetMarked(flag);
    for (const auto& n : m_notes) n->SetMarked(flag);
}

void CTabulatureStemChunk::CollectObjects(CScoreObjectList& list)
{
    // The notes go into the list before the stem that owns them.
    for (const auto& n : m_notes) n->CollectObjects(list);
    list.push_back(this);
}

void CTabulatureStemChunk::InitLinks() { CDurationChunk::InitLinks(); }

void CTabulatureStemChunk::Read(CQsnReadStream& stream)
{
    CDurationChunk::Read(stream);
    // Only ids are read here; the note objects join the stem later in ResolveLink.
    stream.ReadIdList(LinkedIds()[LINK_NOTES]);
    LinkedIds()[LINK_BEAM].clear();
    if (stream.GetVersion() >= kVersionBeam) {
        stream.ReadIdList(LinkedIds()[LINK_BEAM]);
        // A stem is in one beam at most.
        if (LinkedIds()[LINK_BEAM].size() > 1) LinkedIds()[LINK_BEAM].resize(1);
    }
    m_noteIndex.Clear();
    // One note cannot fill two places in the stem, so a repeated id makes the load faulty.
    if (HasRepeatedId(LinkedIds()[LINK_NOTES])) m_loadFault = true;
}

// Claims a loaded note if its id is in this stem's list and the note names this stem in return.
// Other kinds of objects go to the base class.
void CTabulatureStemChunk::ResolveLink(CLinkCandidate& candidate)
{
    if (candidate->GetTag() != TAG_TNOT) {
        CDurationChunk::ResolveLink(candidate);
        return;
    }
    if (m_noteIndex.Find(LinkedIds()[LINK_NOTES], candidate->GetId()) < 0) return;
    auto* note = ExactCast<CTabulatureNoteChunk>(candidate.Get());
    // A note already attached here is passed over, so offering it twice does no harm.
    if (!note || note->GetStem() == this) return;
    // A note that names another stem, or that another stem took, would have two owners.
    if (note->GetPendingStemId() != GetId() || !candidate.Take().release()) {
        m_loadFault = true;
        return;
    }
    std::unique_ptr<CTabulatureNoteChunk> owned(note);   // cast above: held as its class at once
    // Attached directly instead of through AddNote, so no layout refresh runs for each note during
    // loading.
    owned->SetStem(this);
    if (m_notes.empty()) m_notes.reserve(LinkedIds()[LINK_NOTES].size());
    m_notes.push_back(std::move(owned));
}

void CTabulatureStemChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CDurationChunk::WriteBody(stream, markedOnly);
    std::vector<DWORD> ids;
    ids.reserve(m_notes.size());
    // The same filter as in WriteChildren, so the ids listed here are those of the notes written
    // there.
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) ids.push_back(n->GetId());
    stream.WriteIdList(ids);
    // The beam held; a beam id of the file that no beam took is not written again.
    if (m_beam) stream.WriteIdList(std::vector<DWORD>{m_beam->GetId()});
    else stream.WriteIdList(std::vector<DWORD>{});
}

void CTabulatureStemChunk::WriteChildren(CQsnWriteStream& stream, bool markedOnly)
{
    for (const auto& n : m_notes)
        if (!markedOnly || n->IsMarked()) n->Write(stream, markedOnly);
}
