// Helpers that the vertical event's source files share.
#pragma once

class CDurationChunk;
class COperationTransaction;
class CVerticalEventChunk;

namespace vertical_event {

// The bar's times after an entry came, went or changed its slot.
void RecalcBarTimes(const CVerticalEventChunk& event);
// Edits that an undo history records as operations.
bool IsRecorded(const COperationTransaction* transaction);
bool IsStem(const CDurationChunk* entry);

} // namespace vertical_event
