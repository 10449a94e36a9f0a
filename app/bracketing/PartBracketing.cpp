/*
 * Keeps an in-memory copy of the group flags of a part's staves, edits that copy, and writes the
 * differences back as one undoable action. The constructor fills m_entries from the staves;
 * SetFlags, InsertStaff and Normalise then change the copy alone, and the staves themselves change
 * only in Apply. Barline, bracket and brace groups follow the same rules, so one set of methods
 * runs once per row of a small table of bits.
 */
#include "app/bracketing/PartBracketing.h"

#include "undo/core/OperationTransaction.h"

namespace {

struct Group {
    DWORD m, b, e;
    bool barline;
};

constexpr Group kGroups[] = {
    {GROUP_BARLINE_MEMBER, GROUP_BARLINE_BEGIN, GROUP_BARLINE_LAST, true},
    {GROUP_BRACKET_MEMBER, GROUP_BRACKET_BEGIN, GROUP_BRACKET_LAST, false},
    {GROUP_BRACE_MEMBER, GROUP_BRACE_BEGIN, GROUP_BRACE_END, false},
};

} // namespace

CPartBracketing::CPartBracketing(IBracketingPart& part) : m_part(part)
{
    for (int i = 0; i < part.GetStaffCount(); ++i) {
        IBracketingStaff* staff = part.GetStaff(i);
        m_entries.push_back(Entry{staff, staff ? staff->GetGroupFlags() : 0});
    }
}

DWORD CPartBracketing::FlagsAt(int i) const
{
    // Answering 0 outside the range makes the first and last staff see a neighbour that belongs to
    // no group, so callers can ask for i - 1 and i + 1 unchecked.
    return i >= 0 && i < GetCount() ? m_entries[static_cast<size_t>(i)].flags : 0;
}

DWORD CPartBracketing::GetFlags(int index) const { return FlagsAt(index); }

void CPartBracketing::SetFlags(int index, DWORD flags)
{
    if (index >= 0 && index < GetCount()) m_entries[static_cast<size_t>(index)].flags = flags;
}

CString CPartBracketing::GetStaffName(int index) const
{
    if (index < 0 || index >= GetCount() || !m_entries[static_cast<size_t>(index)].staff) return CString();
    return m_entries[static_cast<size_t>(index)].staff->GetName();
}

void CPartBracketing::NormaliseGroup(DWORD m, DWORD b, DWORD e)
{
    // A member begins the group when the staff above is outside it or ends a group, and ends it
    // when the staff below is outside it or begins a group. Bits are only added.
    for (int i = 0; i < GetCount(); ++i) {
        // Three staves with barline flags 1, 1, 1 become 3, 1, 5: the first has no member above
        // it, the last none below.
        DWORD& f = m_entries[static_cast<size_t>(i)].flags;
        if (!(f & m)) continue;
        const DWORD prev = FlagsAt(i - 1);
        const DWORD next = FlagsAt(i + 1);
        if (!(prev & m) || (prev & e)) f |= b;
        if (!(next & m) || (next & b)) f |= e;
    }
}

void CPartBracketing::Normalise()
{
    for (const Group& g : kGroups) NormaliseGroup(g.m, g.b, g.e);
}

void CPartBracketing::JoinBefore(int i, DWORD m, DWORD b, DWORD e, bool barlineGroup)
{
    // When the staff below begins the group, its begin mark moves up to the new staff: a staff
    // below with 0x3 drops to 0x1 and the new one gets 0x3. An ossia never takes the mark over.
    DWORD& f = m_entries[static_cast<size_t>(i)].flags;
    const DWORD below = FlagsAt(i + 1);
    if (!(below & m)) {
        f &= ~(m | b | e);
        return;
    }
    f &= ~(b | e);
    IBracketingStaff* staff = m_entries[static_cast<size_t>(i)].staff;
    if (staff && staff->IsOssia()) {
        if (below & b) {
            if (barlineGroup) f |= m | b | e;  // a barline group of its own
            else f &= ~m;                      // outside the group
        } else {
            f |= m;
        }
        return;
    }
    f |= m;
    if (below & b) {
        m_entries[static_cast<size_t>(i + 1)].flags &= ~b;
        f |= b;
        f &= ~e;
    }
}

void CPartBracketing::JoinAfter(int i, DWORD m, DWORD b, DWORD e, bool barlineGroup)
{
    // Mirror of JoinBefore with the end mark: a staff above with 0x5 drops to 0x1 and the new one
    // gets 0x5. A set bit in above also proves that entry i - 1 exists.
    DWORD& f = m_entries[static_cast<size_t>(i)].flags;
    const DWORD above = FlagsAt(i - 1);
    if (!(above & m)) {
        f &= ~(m | b | e);
        return;
    }
    f &= ~(b | e);
    IBracketingStaff* staff = m_entries[static_cast<size_t>(i)].staff;
    if (staff && staff->IsOssia()) {
        if (above & e) {
            if (barlineGroup) f |= m | b | e;
            else f &= ~m;
        } else {
            f |= m;
        }
        return;
    }
    f |= m;
    if (above & e) {
        m_entries[static_cast<size_t>(i - 1)].flags &= ~e;
        f |= e;
    }
}

void CPartBracketing::InsertStaff(int index, IBracketingStaff* staff, IBracketingStaff* neighbour)
{
    if (index < 0) index = 0;
    if (index > GetCount()) index = GetCount();
    // The entry must be in place before the joins, which read the entries directly above or below
    // index. The neighbour only decides the side, so index has to lie next to it.
    m_entries.insert(m_entries.begin() + index, Entry{staff, staff ? staff->GetGroupFlags() : 0});
    if (!neighbour || !staff) return;
    const bool after = neighbour->GetStaffNumber() < staff->GetStaffNumber();
    for (const Group& g : kGroups) {
        if (after) JoinAfter(index, g.m, g.b, g.e, g.barline);
        else JoinBefore(index, g.m, g.b, g.e, g.barline);
    }
}

bool CPartBracketing::Apply(COperationTransaction& transaction)
{
    transaction.Begin(kLabelChangeBracketing);
    // Comparing with the staff's present flags keeps unchanged staves out of the undo action.
    for (const Entry& entry : m_entries)
        if (entry.staff && entry.staff->GetGroupFlags() != entry.flags) entry.staff->ChangeBracketing(entry.flags, transaction);
    m_part.RefreshGroupData();
    return transaction.End();
}
