/*
 * Changes, creates, deletes, moves and links spanning records as undoable atoms, and holds the
 * direct functions those atoms call. An atom names its record by id under a staff or measure path;
 * Apply looks the live object up again, and CreateInverse copies the path with whatever the
 * reverse step needs. Two tables keyed by tag, one of makers and one of member handlers, supply
 * what differs between kinds, and InitQsnFactory is called ahead of each lookup in them. A record
 * has to exist before its anchors or members, because their atoms search for it by id and fail
 * without it.
 */
#include "undo/ops/LongChunkOperations.h"

#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/QsnFactory.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <unordered_map>

namespace {

// The table is built on the first call, so a registration that runs during the static
// initialisation of another source file still finds it ready.
std::unordered_map<DWORD, LongChunkDataMaker>& Makers()
{
    static std::unordered_map<DWORD, LongChunkDataMaker> makers;
    return makers;
}

CStaff* PathStaff(const CScoreAtomOperation& atom) { return dynamic_cast<CStaff*>(atom.GetPathObject(SCORE_PATH_STAFF)); }

// Record atoms store a null object at the element level, so the record is searched by id on each
// call. A record that undo has made again under its old id is therefore found although its address
// is new. Null when the path has no staff or the staff does not list the id.
CLongChunkData* RecordIn(const CScoreAtomOperation& atom)
{
    CStaff* staff = PathStaff(atom);
    return staff ? staff->FindLongChunkData(atom.GetPathId(SCORE_PATH_ELEMENT)) : nullptr;
}

// Either function may be empty, and the callers test for that before they call it.
struct MemberHandlers {
    LongChunkMemberHandler associate;
    LongChunkMemberHandler deassociate;
};

std::unordered_map<DWORD, MemberHandlers>& Handlers()
{
    static std::unordered_map<DWORD, MemberHandlers> handlers;
    return handlers;
}

CMeasure* PathMeasure(const CScoreAtomOperation& atom) { return dynamic_cast<CMeasure*>(atom.GetPathObject(SCORE_PATH_MEASURE)); }

// The record in the staff, else in every staff of the part (an element crossing staves has its
// anchors in another staff than its record).
CLongChunkData* FindRecord(CStaff* staff, DWORD id)
{
    // The constructors store id 0 when they are given no record, so 0 ends the search at once.
    if (!staff || id == 0) return nullptr;
    if (CLongChunkData* record = staff->FindLongChunkData(id)) return record;
    const CSystemManager* grid = staff->GetGrid();
    // A staff without a grid ends the loop before its first pass, and the answer stays null.
    for (int k = 0; grid && k < grid->GetStaffCount(); ++k)
        if (CLongChunkData* record = grid->GetStaff(k)->FindLongChunkData(id)) return record;
    return nullptr;
}

} // namespace

CLongChunkData* FindPathRecord(const CScoreAtomOperation& atom) { return RecordIn(atom); }

// The old value is read while the atom is built, so the atom must be made before the record is
// changed. A null record still gives an atom, with a default old value and id 0 in its path.
COpHideLongChunk::COpHideLongChunk(CLongChunkData* record, bool hidden)
    : CLongChunkValueOperation(record, record ? record->GetStoredHidden() : false, hidden)
{
}

void COpHideLongChunk::WriteValue(const bool& hidden)
{
    if (CLongChunkData* record = Record()) record->SetHidden(hidden);
}

COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* record, int voice)
    : CLongChunkValueOperation(record, record ? record->GetVoice() : -1, voice)
{
}

void COpLongChunkVoice::WriteValue(const int& voice)
{
    CLongChunkData* record = Record();
    if (!record) return;
    record->SetVoice(voice);
    // The rebuild comes after the new voice is stored; in the other order the members would be
    // gathered while the record still held the old voice.
    record->RebuildMembers();
}

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* record, int pitch)
    : CLongChunkValueOperation(record, record ? record->GetBasePitch() : 0, pitch)
{
    // COpMeasureChunkSimplePosPitch sets the same key, so the key alone does not tell the two
    // sorts of atom apart.
    SetMergeKey(MERGE_KEY_BASE_PITCH);
}

void COpLongChunkBasePitchEx::WriteValue(const int& pitch)
{
    if (CLongChunkData* record = Record()) record->SetBasePitch(pitch);
}

COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* record, int key, int value)
    : CLongChunkValueOperation(record, record ? record->GetProperty(key) : 0, value), m_key(key)
{
    // This key is the same whatever the property; GetMergeSubKey adds m_key, so a change of
    // property 3 is kept apart from a change of property 5.
    SetMergeKey(MERGE_KEY_LONG_CHUNK_PROPERTY);
}

void COpLongChunkProperty::WriteValue(const int& value)
{
    if (CLongChunkData* record = Record()) record->SetProperty(m_key, value);
}

COpLongChunkUncommonName::COpLongChunkUncommonName(CLongChunkData* record, const CString& name)
    : CLongChunkValueOperation(record, record ? record->GetUncommonName() : CString(), name)
{
}

void COpLongChunkUncommonName::WriteValue(const CString& name)
{
    if (CLongChunkData* record = Record()) record->SetUncommonName(name);
}

// ---------------------------------------------------------------------------------------------
// Records

COpLongChunkCreate::COpLongChunkCreate(CStaff* staff, DWORD tag, DWORD id, int kind) : m_tag(tag), m_kind(kind)
{
    CaptureStaff(staff);
    // The caller chooses the id before the record exists, hence the null object. Applying the atom
    // again makes the record under the same id, which is how anchors and members find it.
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpLongChunkCreate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkDel> inverse(new COpLongChunkDel());
    inverse->InitInverseOf(*this);
    inverse->m_tag = m_tag;
    inverse->m_kind = m_kind;
    inverse->m_index = m_index;
    return inverse;
}

bool COpLongChunkCreate::Apply()
{
    return CreateLongChunkData(PathStaff(*this), m_tag, GetPathId(SCORE_PATH_ELEMENT), m_kind, m_index);
}

// Tag and create value are read now, because the record no longer exists when the inverse needs
// them. The inverse makes an empty record from them, so anchors, members and other values that
// should return on undo need atoms of their own, applied before this one.
COpLongChunkDel::COpLongChunkDel(CLongChunkData* record)
    : m_tag(record ? record->GetTag() : 0), m_kind(record ? record->GetCreateValue() : 0)
{
    CaptureStaff(record ? record->GetStaff() : nullptr);
    SetPathEntry(SCORE_PATH_ELEMENT, record ? record->GetId() : 0, nullptr);
}

std::unique_ptr<COperation> COpLongChunkDel::CreateInverse() const
{
    std::unique_ptr<COpLongChunkCreate> inverse(new COpLongChunkCreate());
    inverse->InitInverseOf(*this);
    inverse->m_tag = m_tag;
    inverse->m_kind = m_kind;
    // Apply stores the index, so an inverse made after it restores the place: a record deleted
    // from place 2 comes back at place 2. Taken from a newly constructed atom before Apply, the
    // index would be -1 and the record would be appended.
    inverse->m_index = m_index;
    return inverse;
}

bool COpLongChunkDel::Apply()
{
    // Undo puts the record back where it was, so the staff writes its list as before.
    CLongChunkData* record = RecordIn(*this);
    // The place has to be read before the deletion, while the list still holds the record. If the
    // record is gone already, m_index keeps its earlier value.
    if (CStaff* staff = PathStaff(*this); record && staff) m_index = staff->IndexOfLongChunkData(record);
    // Nothing left to delete is no failure.
    return DeleteLongChunkData(record);
}

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* record, CStaff* target)
{
    CaptureStaff(record ? record->GetStaff() : nullptr);
    SetPathEntry(SCORE_PATH_ELEMENT, record ? record->GetId() : 0, nullptr);
    CaptureStaff(target, &m_target);
}

std::unique_ptr<COperation> COpLongChunkChangeStaff::CreateInverse() const
{
    std::unique_ptr<COpLongChunkChangeStaff> inverse(new COpLongChunkChangeStaff());
    inverse->InitInverseOf(*this);
    // The two staff paths are exchanged while the record id stays in the main path; it is saved
    // first because CopyIdsFrom overwrites it. Record 7 moving from staff 2 to staff 5 has path
    // 2/7 and target 5. The inverse ends with target 2/0 and path 5/7, so it looks for the record
    // in staff 5 and returns it to staff 2.
    CScorePath& path = inverse->MutablePath();
    const DWORD record = path.ids[SCORE_PATH_ELEMENT];
    inverse->m_target.CopyIdsFrom(path);
    inverse->m_target.ids[SCORE_PATH_ELEMENT] = 0;
    path.CopyIdsFrom(m_target);
    path.ids[SCORE_PATH_ELEMENT] = record;
    return inverse;
}

// Turns the ids of the second path into live objects; Apply reads the new staff from
// m_target.objects.
bool COpLongChunkChangeStaff::ResolveSecondPath()
{
    return ResolvePath(GetScore(), m_target) && m_target.objects[SCORE_PATH_STAFF];
}

bool COpLongChunkChangeStaff::Apply()
{
    CStaff* from = PathStaff(*this);
    auto* to = dynamic_cast<CStaff*>(m_target.objects[SCORE_PATH_STAFF]);
    CLongChunkData* record = RecordIn();
    if (!from || !to || !record) return false;
    // Removing and adopting within one staff would push the record to the end of the list, so this
    // case succeeds without touching it.
    if (from == to) return true;
    to->AdoptLongChunkData(from->RemoveLongChunkData(record));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Anchors

COpLongChunkEndCreate::COpLongChunkEndCreate(CLongChunkData* record, CMeasure* measure, DWORD tag, DWORD id, int position)
    : m_tag(tag), m_position(position)
{
    CaptureMeasure(measure);
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
    // The record is not a child of the anchor; the child level merely carries its id, so that
    // Apply can find the record to attach to.
    SetPathEntry(SCORE_PATH_CHILD, record ? record->GetId() : 0, nullptr);
}

std::unique_ptr<COperation> COpLongChunkEndCreate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkEndDel> inverse(new COpLongChunkEndDel());
    inverse->InitInverseOf(*this);
    // Depth says how many levels below the measure belong to the target. A deletion needs the
    // anchor itself, hence 1; a creation uses 0 because its anchor does not exist yet.
    inverse->SetDepth(1);
    inverse->m_tag = m_tag;
    inverse->m_position = m_position;
    return inverse;
}

bool COpLongChunkEndCreate::Apply()
{
    CMeasure* measure = PathMeasure(*this);
    const DWORD id = GetPathId(SCORE_PATH_ELEMENT);
    // An id already present in the measure is refused, since the deletion that undoes this atom
    // finds the anchor by that id.
    if (!measure || id == 0 || measure->FindChunkById(id)) return false;
    CLongChunkData* record = FindRecord(measure->GetStaff(), GetPathId(SCORE_PATH_CHILD));
    if (!record) return false;
    return CreateLongChunkEnd(record, measure, m_tag, id, m_position);
}

COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* anchor)
    : m_tag(anchor ? anchor->GetTag() : 0), m_position(anchor ? anchor->GetPosition() : 0)
{
    SetDepth(1);
    CaptureMeasure(anchor ? anchor->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, anchor);
    // The record is asked for while the anchor is still attached. Its id is what lets the inverse
    // attach the new anchor to the same record.
    const CLongChunkData* record = anchor ? anchor->GetData() : nullptr;
    SetPathEntry(SCORE_PATH_CHILD, record ? record->GetId() : 0, nullptr);
}

std::unique_ptr<COperation> COpLongChunkEndDel::CreateInverse() const
{
    std::unique_ptr<COpLongChunkEndCreate> inverse(new COpLongChunkEndCreate());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(0);
    inverse->m_tag = m_tag;
    inverse->m_position = m_position;
    return inverse;
}

bool COpLongChunkEndDel::Apply()
{
    auto* anchor = dynamic_cast<CLongChunkEnd*>(GetPathObject(SCORE_PATH_ELEMENT));
    CMeasure* measure = PathMeasure(*this);
    // The anchor must still sit in the measure of the path, because that measure is the one asked
    // to give it up.
    if (!anchor || !measure || anchor->GetMeasure() != measure) return false;
    measure->RemoveChunk(anchor).reset();   // the anchor's destructor makes its record drop it
    return true;
}

// ---------------------------------------------------------------------------------------------
// Members

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* record, CScoreObject* member, bool join)
    : m_record(record ? record->GetId() : 0), m_join(join)
{
    CMeasureChunk* element = nullptr;
    if (auto* note = dynamic_cast<CNoteChunk*>(member)) {
        SetDepth(3);
        SetPathLevel(SCORE_PATH_GRANDCHILD, note);
        CStemChunk* stem = note->GetStem();
        SetPathLevel(SCORE_PATH_CHILD, stem);
        element = stem ? stem->GetVerticalEvent() : nullptr;
    } else if (auto* stem = dynamic_cast<CDurationChunk*>(member)) {
        // A staff stem or a tablature stem.
        SetDepth(2);
        SetPathLevel(SCORE_PATH_CHILD, stem);
        element = stem->GetVerticalEvent();
    } else {
        SetDepth(1);
        element = dynamic_cast<CMeasureChunk*>(member);
    }
    SetPathLevel(SCORE_PATH_ELEMENT, element);
    CaptureMeasure(element ? element->GetMeasure() : nullptr);
}

std::unique_ptr<COperation> COpLongChunkAssociate::CreateInverse() const
{
    std::unique_ptr<COpLongChunkAssociate> inverse(new COpLongChunkAssociate());
    inverse->InitInverseOf(*this);
    inverse->m_record = m_record;
    // The path and record id stay as they are; flipping the flag alone turns a join into a leave
    // and back.
    inverse->m_join = !m_join;
    return inverse;
}

bool COpLongChunkAssociate::Apply()
{
    // A beam may hold stems of a neighbouring staff: the record is looked for in the part too.
    CLongChunkData* record = FindRecord(PathStaff(*this), m_record);
    CScoreObject* member = GetTarget();
    if (!record || !member) return false;
    return m_join ? AssociateLongChunkMember(record, member) : DeassociateLongChunkMember(record, member);
}

// ---------------------------------------------------------------------------------------------
// Unrecorded paths

void RegisterLongChunkMemberHandlers(DWORD tag, LongChunkMemberHandler associate, LongChunkMemberHandler deassociate)
{
    // A second registration for the same tag replaces both handlers of the first.
    Handlers()[tag] = {std::move(associate), std::move(deassociate)};
}

bool AssociateLongChunkMember(CLongChunkData* record, CScoreObject* member)
{
    if (!record || !member) return false;
    InitQsnFactory();
    const auto it = Handlers().find(record->GetTag());
    // False can mean no entry for the tag, an empty handler or a refusal by the handler itself.
    // The middle test matters because calling an empty std::function throws.
    return it != Handlers().end() && it->second.associate && it->second.associate(record, member);
}

bool DeassociateLongChunkMember(CLongChunkData* record, CScoreObject* member)
{
    if (!record || !member) return false;
    InitQsnFactory();
    const auto it = Handlers().find(record->GetTag());
    return it != Handlers().end() && it->second.deassociate && it->second.deassociate(record, member);
}

void RegisterLongChunkDataMaker(DWORD tag, LongChunkDataMaker maker) { Makers()[tag] = std::move(maker); }

bool CreateLongChunkData(CStaff* staff, DWORD tag, DWORD id, int kind, int index)
{
    // Later lookups go by id, so it must be non-zero and new to this staff.
    if (!staff || id == 0 || staff->FindLongChunkData(id)) return false;
    InitQsnFactory();
    const auto it = Makers().find(tag);
    if (it == Makers().end() || !it->second) return false;
    std::unique_ptr<CLongChunkData> record = it->second(id, kind);
    // A maker that answers with another kind is refused and its record freed here. Otherwise the
    // staff would list a record whose tag differs from the one the atom saved.
    if (!record || record->GetTag() != tag) return false;
    staff->AdoptLongChunkData(std::move(record), index);
    return true;
}

bool CreateLongChunkEnd(CLongChunkData* record, CMeasure* measure, DWORD tag, DWORD id, int position)
{
    if (!record || !measure) return false;
    if (tag != record->GetStartAnchorTag() && tag != record->GetEndAnchorTag()) return false;
    // A matching anchor tag is not enough: the record's own tag must also be one that
    // IsAnchoredTag accepts.
    if (!CLongChunkData::IsAnchoredTag(record->GetTag())) return false;
    auto anchor = std::make_unique<CLongChunkEnd>(tag, id);
    anchor->SetPosition(position);
    // The plain pointer is taken before the move, which leaves the unique_ptr empty; AttachAnchor
    // needs it once the measure owns the anchor.
    CLongChunkEnd* placed = anchor.get();
    if (!measure->AddChunk(std::move(anchor))) return false;
    return record->AttachAnchor(placed);
}

bool DeleteLongChunkData(CLongChunkData* record)
{
    // Accepting null lets COpLongChunkDel::Apply pass on its lookup result untested.
    if (record) record->DetachAndDelete(nullptr);
    return true;
}
