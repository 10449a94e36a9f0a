// Undoable changes of spanning elements: their stored record (found in its staff's list by id
// under the staff's path), its anchors (found in their measures), and the creation and deletion
// of both, which bring a deleted element back with its ids, anchors and positions.
#pragma once

#include "score/elements/LongChunkData.h"
#include "undo/core/ValueSwapOperation.h"

#include <functional>
#include <utility>

class CLongChunkEnd;
class CMeasure;
class CStaff;

// The record a record path names: looked up by id in the resolved staff's list.
CLongChunkData* FindPathRecord(const CScoreAtomOperation& atom);

// A value atom on a record: part and staff of the record's staff, the record's id at the element
// level, depth 0. The target counts as found only when the staff lists the record.
template <class Derived, class Value>
class CLongChunkValueOperation : public CValueSwapOperation<Derived, Value> {
protected:
    CLongChunkValueOperation(CLongChunkData* record, Value oldValue, Value newValue)
        : CValueSwapOperation<Derived, Value>(std::move(oldValue), std::move(newValue))
    {
        this->CaptureStaff(record ? record->GetStaff() : nullptr);
        this->SetPathEntry(SCORE_PATH_ELEMENT, record ? record->GetId() : 0, nullptr);
    }

    bool HasTarget() const override { return Record() != nullptr; }
    CLongChunkData* Record() const { return FindPathRecord(*this); }
};

// The stored hidden flag (not what a kind answers from its notes or stems).
class COpHideLongChunk : public CLongChunkValueOperation<COpHideLongChunk, bool> {
public:
    COpHideLongChunk(CLongChunkData* record, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

// The voice (-1: all voices); the record then rebuilds its members.
class COpLongChunkVoice : public CLongChunkValueOperation<COpLongChunkVoice, int> {
public:
    COpLongChunkVoice(CLongChunkData* record, int voice);

protected:
    void WriteValue(const int& voice) override;
};

// The base position; successive changes of one record merge.
class COpLongChunkBasePitchEx : public CLongChunkValueOperation<COpLongChunkBasePitchEx, int> {
public:
    COpLongChunkBasePitchEx(CLongChunkData* record, int pitch);

protected:
    void WriteValue(const int& pitch) override;
};

// One property of the record by key; successive changes of one key merge.
class COpLongChunkProperty : public CLongChunkValueOperation<COpLongChunkProperty, int> {
public:
    COpLongChunkProperty(CLongChunkData* record, int key, int value);
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_key); }

protected:
    void WriteValue(const int& value) override;

private:
    int m_key;
};

// The record's custom label.
class COpLongChunkUncommonName : public CLongChunkValueOperation<COpLongChunkUncommonName, CString> {
public:
    COpLongChunkUncommonName(CLongChunkData* record, const CString& name);

protected:
    void WriteValue(const CString& name) override;
};

// Creates an empty record of a tag with an id in the staff; undone by COpLongChunkDel.
class COpLongChunkCreate : public CScoreAtomOperation {
public:
    COpLongChunkCreate(CStaff* staff, DWORD tag, DWORD id, int kind);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpLongChunkDel;
    COpLongChunkCreate() = default;
    DWORD m_tag = 0;
    int m_kind = 0;
    int m_index = -1;   // the place in the staff's list a deletion left; -1 appends
};

// Takes the record out of its staff and destroys it (true also when it is gone already); undone
// by COpLongChunkCreate with its tag, id and create value.
class COpLongChunkDel : public CScoreAtomOperation {
public:
    explicit COpLongChunkDel(CLongChunkData* record);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool HasTarget() const override { return true; }
    bool Apply() override;

private:
    friend class COpLongChunkCreate;
    COpLongChunkDel() = default;
    DWORD m_tag = 0;
    int m_kind = 0;
    int m_index = -1;   // the record's place in the staff's list when it went
};

// Moves the record from its staff's list to another staff's (appended there). The second path
// names the new staff; the inverse exchanges the two staff paths.
class COpLongChunkChangeStaff : public CScoreAtomOperation {
public:
    COpLongChunkChangeStaff(CLongChunkData* record, CStaff* target);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool ResolveSecondPath() override;
    bool HasTarget() const override { return RecordIn() != nullptr; }
    bool Apply() override;

private:
    COpLongChunkChangeStaff() = default;
    CLongChunkData* RecordIn() const { return FindPathRecord(*this); }
    CScorePath m_target;
};

// Creates an anchor of a tag with an id at a position of the measure and attaches it to the
// record (looked up in the measure's staff, else in every staff of the part); undone by
// COpLongChunkEndDel.
class COpLongChunkEndCreate : public CScoreAtomOperation {
public:
    COpLongChunkEndCreate(CLongChunkData* record, CMeasure* measure, DWORD tag, DWORD id, int position);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpLongChunkEndDel;
    COpLongChunkEndCreate() = default;
    DWORD m_tag = 0;
    int m_position = 0;
};

// Takes the anchor out of its measure and destroys it (its record forgets it); undone by
// COpLongChunkEndCreate with its id, tag, position and record.
class COpLongChunkEndDel : public CScoreAtomOperation {
public:
    explicit COpLongChunkEndDel(CLongChunkEnd* anchor);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpLongChunkEndCreate;
    COpLongChunkEndDel() = default;
    DWORD m_tag = 0;
    int m_position = 0;
};

// A member joins (Associate) or leaves (Deassociate) a record: the member's path (a note under its
// stem and vertical event, a stem under its event, or a vertical event or pedal step in its
// measure) and the record's id, looked up in the member's staff. Each is the other's inverse.
class COpLongChunkAssociate : public CScoreAtomOperation {
public:
    COpLongChunkAssociate(CLongChunkData* record, CScoreObject* member, bool join = true);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    COpLongChunkAssociate() = default;
    DWORD m_record = 0;
    bool m_join = true;
};

class COpLongChunkDeassociate : public COpLongChunkAssociate {
public:
    COpLongChunkDeassociate(CLongChunkData* record, CScoreObject* member) : COpLongChunkAssociate(record, member, false) {}
};

// The unrecorded paths of the operations above.
// The kinds whose records hold members (beams, glissandi, long pedals, ties, tremolos) register
// how a member joins and leaves; other tags have none.
using LongChunkMemberHandler = std::function<bool(CLongChunkData* record, CScoreObject* member)>;
void RegisterLongChunkMemberHandlers(DWORD tag, LongChunkMemberHandler associate, LongChunkMemberHandler deassociate);
// False for a record or member missing, or a record tag without handlers.
bool AssociateLongChunkMember(CLongChunkData* record, CScoreObject* member);
bool DeassociateLongChunkMember(CLongChunkData* record, CScoreObject* member);
// The kinds register the maker of their record (id, create value); a tag without one creates
// nothing.
using LongChunkDataMaker = std::function<std::unique_ptr<CLongChunkData>(DWORD id, int kind)>;
void RegisterLongChunkDataMaker(DWORD tag, LongChunkDataMaker maker);
// The empty record of the tag, appended to the staff's list (inserted at index when it is one of
// the list's places); false for a tag without a maker, an id the staff already lists, or no staff.
bool CreateLongChunkData(CStaff* staff, DWORD tag, DWORD id, int kind, int index = -1);
// A new anchor at the position of the measure, attached to measure and record; false when the
// tag is not the record's start or end tag or the measure refuses it.
bool CreateLongChunkEnd(CLongChunkData* record, CMeasure* measure, DWORD tag, DWORD id, int position);
// The record leaves its staff's list and is destroyed; true, also for null.
bool DeleteLongChunkData(CLongChunkData* record);
