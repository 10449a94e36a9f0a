// Small steps that the event classes share for their list columns, column edits and deletions.
#pragma once

#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/CString.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"

namespace midi_events {

inline CString Decimal(long long value)
{
    CString text;
    text.Format("%lld", value);
    return text;
}

// The numeric editor behind a column edit, or null for another kind.
inline const CMidiNumericParam* Numeric(const CMidiParam& param) { return dynamic_cast<const CMidiNumericParam*>(&param); }

// The deletion of a free event as one action: its values recorded first (so that undo restores
// them on the re-created event), then the track event's deletion.
template <class Record> void DeleteRecorded(COperationTransaction& transaction, CMidiTrackEvent& event, Record record)
{
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    record();
    event.CMidiTrackEvent::Delete(transaction);
    transaction.End();
}

}  // namespace midi_events
