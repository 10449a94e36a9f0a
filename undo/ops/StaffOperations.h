// Undoable changes of a staff: its settings, found again by the ids of its part and itself, and
// its insertion and deletion, which go by the staff's id and index in the part's grid.
#pragma once

#include "platform/core/CString.h"
#include "score/stream/DrumMap.h"
#include "undo/core/ScoreAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

#include <memory>
#include <vector>

class CPart;
class CStaff;

// The grouping flags of barlines, brackets and braces.
class COpStaffBracketing : public CValueSwapOperation<COpStaffBracketing, DWORD> {
public:
    COpStaffBracketing(CStaff* staff, DWORD flags);

protected:
    void WriteValue(const DWORD& flags) override;
};

// The whole drum map (125 bytes), copied by value.
class COpStaffDrumSet : public CValueSwapOperation<COpStaffDrumSet, CDrumMap> {
public:
    COpStaffDrumSet(CStaff* staff, const CDrumMap& map);

protected:
    void WriteValue(const CDrumMap& map) override;
};

// The staff's own name and abbreviation (empty: the instrument template's).
struct CStaffNames {
    CString name;
    CString abbreviation;
    bool operator==(const CStaffNames& other) const = default;
};

class COpStaffNameAbbr : public CValueSwapOperation<COpStaffNameAbbr, CStaffNames> {
public:
    COpStaffNameAbbr(CStaff* staff, const CString& name, const CString& abbreviation);

protected:
    void WriteValue(const CStaffNames& names) override;
};

// The index of the staff's instrument template.
class COpStaffTemplate : public CValueSwapOperation<COpStaffTemplate, int> {
public:
    COpStaffTemplate(CStaff* staff, int templateIndex);

protected:
    void WriteValue(const int& templateIndex) override;
};

// The own program of one voice's instrument (255: the template's).
class COpStaffVoiceInstr : public CValueSwapOperation<COpStaffVoiceInstr, int> {
public:
    COpStaffVoiceInstr(CStaff* staff, int voice, int program);
    // Changes of different voices of one staff never merge.
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_voice); }

protected:
    void WriteValue(const int& program) override;

private:
    int m_voice;
};

// A new staff with the held id, index and kind in the part's grid; its path names the part only.
class COpStaffIns : public CScoreAtomOperation {
public:
    COpStaffIns(CPart* part, int index, DWORD staffId, int kind);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpStaffDel;
    COpStaffIns() = default;
    DWORD m_staffId = 0;
    int m_index = 0;
    int m_kind = 0;
    // The ids of the staff's measures in bar order: taken from the deleted staff, or filled by
    // the first creation, so every re-creation gives the measures the same ids.
    std::vector<DWORD> m_measureIds;
};

// Takes the staff out of its part's grid. What the staff held is restored by the atoms that the
// deleting edit records before this one.
class COpStaffDel : public CScoreAtomOperation {
public:
    explicit COpStaffDel(CStaff* staff);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpStaffIns;
    COpStaffDel() = default;
    int m_index = 0;
    int m_kind = 0;
    std::vector<DWORD> m_measureIds;
};
