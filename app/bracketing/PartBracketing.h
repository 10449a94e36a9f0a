// A working copy of the group flags of every staff of a part (barline, bracket and brace groups),
// with the rules that keep group begin and end marks consistent when staves are inserted, and the
// undoable commit of the changes. Used by the bracketing dialog and by staff insertion.
//
// Each group is a triple of bits in the staff's 32-bit group flags: member, begin, end.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "res/strings/StringIds.h"

#include <vector>

class COperationTransaction;

constexpr DWORD GROUP_BARLINE_MEMBER = 0x1;
constexpr DWORD GROUP_BARLINE_BEGIN = 0x2;
constexpr DWORD GROUP_BARLINE_LAST = 0x4;
constexpr DWORD GROUP_BRACKET_MEMBER = 0x10;
constexpr DWORD GROUP_BRACKET_BEGIN = 0x20;
constexpr DWORD GROUP_BRACKET_LAST = 0x40;
constexpr DWORD GROUP_BRACE_MEMBER = 0x100;
constexpr DWORD GROUP_BRACE_BEGIN = 0x200;
constexpr DWORD GROUP_BRACE_END = 0x400;

// A staff as the bracketing sees it.
class IBracketingStaff {
public:
    virtual ~IBracketingStaff() = default;
    virtual DWORD GetGroupFlags() const = 0;
    virtual CString GetName() const = 0;
    // The staff's number in its part (decides on which side an inserted staff joins a neighbour).
    virtual int GetStaffNumber() const = 0;
    virtual bool IsOssia() const = 0;
    // Sets the staff's group flags: through an undoable operation when the transaction keeps a
    // history, else directly.
    virtual void ChangeBracketing(DWORD flags, COperationTransaction& transaction) = 0;
};

// A part as the bracketing sees it: its staves in the order of its system manager.
class IBracketingPart {
public:
    virtual ~IBracketingPart() = default;
    virtual int GetStaffCount() const = 0;
    virtual IBracketingStaff* GetStaff(int index) const = 0;
    // Lets every staff of the part refresh its group data after a change.
    virtual void RefreshGroupData() = 0;
};

class CPartBracketing {
public:
    static constexpr UINT kLabelChangeBracketing = IDS_CHANGE_BRACKETING;

    struct Entry {
        IBracketingStaff* staff;
        DWORD flags;
    };

    // One entry (staff, its current flags) per staff of the part, in order.
    explicit CPartBracketing(IBracketingPart& part);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    DWORD GetFlags(int index) const;
    void SetFlags(int index, DWORD flags);
    CString GetStaffName(int index) const;

    // Inserts an entry for the staff at index. With a neighbour, the new staff joins the groups of
    // the staff it follows (neighbour numbered lower) or precedes (otherwise).
    void InsertStaff(int index, IBracketingStaff* staff, IBracketingStaff* neighbour);
    // Adds the begin and end marks that the membership of neighbours asks for, group by group.
    void Normalise();
    // In one action labelled "Change bracketing": changes every staff whose flags differ, lets the
    // staves refresh their group data, and answers the transaction's End.
    bool Apply(COperationTransaction& transaction);

private:
    void NormaliseGroup(DWORD m, DWORD b, DWORD e);
    void JoinBefore(int i, DWORD m, DWORD b, DWORD e, bool barlineGroup);
    void JoinAfter(int i, DWORD m, DWORD b, DWORD e, bool barlineGroup);
    DWORD FlagsAt(int i) const;

    IBracketingPart& m_part;
    std::vector<Entry> m_entries;
};
