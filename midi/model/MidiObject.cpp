/*
 * Spreads selecting, marking and committing over a tree of MIDI objects by recursion. Select and
 * mark treat an object before its children; their opposites and the commits treat the children
 * first. The self flag is passed down unchanged and decides whether an object's own state changes,
 * and null children are skipped.
 */
#include "midi/model/MidiObject.h"

bool CMidiObject::CommitMark()
{
    // An unmarked object loses an earlier committed state here.
    SetCommitted(IsMarked());
    return IsCommitted();
}

void CMidiRangeSelectionObject::SelectAll(bool self)
{
    if (self) Select();
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SelectAll(self);
}

void CMidiRangeSelectionObject::DeselectAll(bool self)
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->DeselectAll(self);
    if (self) Deselect();
}

void CMidiRangeSelectionObject::MarkAll(bool self)
{
    // The range is reset even when self is false.
    SetRange(-1, -1);
    if (self) Mark();
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->MarkAll(self);
}

void CMidiRangeSelectionObject::UnmarkAll(bool self)
{
    SetRange(-1, -1);
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->UnmarkAll(self);
    if (self) Unmark();
}

void CMidiRangeSelectionObject::SetCommittedAll(bool value, bool self)
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SetCommittedAll(value, self);
    if (self) SetCommitted(value);
}

void CMidiRangeSelectionObject::CommitAll(bool self)
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->CommitAll(self);
    if (self) CommitMark();
}

void CMidiRangeSelectionObject::MarkChildren(int start, int end, int channelMask)
{
    // Passes the range and channel mask on to each child's MarkRange.
    for (int i = 0; i < GetChildCount(); ++i)
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->MarkRange(start, end, channelMask);
}
