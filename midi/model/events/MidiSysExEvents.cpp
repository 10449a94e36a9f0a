// System-exclusive and system-common events: bytes, columns, copies and their edits under undo.
#include "midi/model/events/MidiSysExEvents.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/chunks/MidiChunk.h"
#include "midi/model/events/EventColumnText.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cstdint>

// Keeps MIDI system messages as byte vectors, reads and writes them with a length prefix, shows
// them in the event list, and changes, deletes, copies or inserts them inside a transaction. The
// system-common variant holds its status byte apart from the data and joins the two when it is
// written or handed to a score element. Edits take one of two routes: an event whose score object
// is a CSysExEvChunk is changed through that element, while another gets undo operations on the
// event itself. Insertion makes the same choice by asking whether the measure is linked to a score
// measure.
CString GetSystemStatusName(int systemStatus)
{
    // Status values without a case of their own, such as 244 or 249, keep this general name.
    UINT id = IDS_MIDI_SYS_SIMPLE;
    switch (systemStatus) {
    case 240: id = IDS_MIDI_STATUS_SYSEX; break;
    case 241: id = IDS_MIDI_SYS_TIME_CODE; break;
    case 242: id = IDS_MIDI_SYS_SONG_POSITION; break;
    case 243: id = IDS_MIDI_SYS_SONG_SELECTION; break;
    case 246: id = IDS_MIDI_SYS_TUNE_REQUEST; break;
    case 247: id = IDS_MIDI_SYS_END_OF_SYSEX; break;
    case 248: id = IDS_MIDI_SYS_CLOCK; break;
    case 250: id = IDS_MIDI_SYS_START; break;
    case 251: id = IDS_MIDI_SYS_CONTINUE; break;
    case 252: id = IDS_MIDI_SYS_STOP; break;
    case 254: id = IDS_MIDI_SYS_SENSING; break;
    case 255: id = IDS_MIDI_SYS_RESET; break;
    default: break;
    }
    return LoadStringText(id);
}

namespace {

// Null when the event has no score object or one of another type; ChangeData and Delete then work
// on the event directly.
CSysExEvChunk* SysExElementOf(const CMidiTrackEvent& event) { return dynamic_cast<CSysExEvChunk*>(event.GetScoreObject()); }

bool MeasureScoreLinked(const CMidiMeasure* measure) { return measure && dynamic_cast<CMeasure*>(measure->GetScoreMeasure()); }

// A 'sysx' element of the kind with the bytes at the tick of the score-linked measure; its event.
CMidiTrackEvent* InsertSysExElement(COperationTransaction& transaction, CMidiMeasure* measure, int tick, int kind, const std::vector<BYTE>& bytes)
{
    // Callers must have checked MeasureScoreLinked first: the measure is dereferenced here without
    // a null test, and the cast result is passed on as it is.
    auto* score = dynamic_cast<CMeasure*>(measure->GetScoreMeasure());
    const CMidiSystem* system = measure->GetSystem();
    // Without a system there is nothing to convert the tick with, so the element goes to time 0.
    const int time = system ? system->TicksToScoreUnits(tick) : 0;
    const DWORD id = transaction.NewObjectId();
    CSysExEvChunk* chunk = InsertSysExChunk(&transaction, score, id, kind, time, bytes);
    return chunk ? chunk->GetMidiEvent() : nullptr;
}

}  // namespace

// System exclusive ---------------------------------------------------------------------------------

bool CMidiSysExEvent::ParseData(int length, CMidiByteBuffer& reader)
{
    // The length is checked against the bytes left before anything is read or allocated.
    if (length < 0 || reader.GetRemaining() < static_cast<size_t>(length)) return false;
    // Reading into a local vector leaves the event's old bytes in place when the read fails.
    std::vector<BYTE> data;
    if (!reader.ReadBytes(static_cast<size_t>(length), data)) return false;
    m_data = std::move(data);
    return true;
}

bool CMidiSysExEvent::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    // The length counts only the data, not the status byte before it: three data bytes are written
    // as the status, a length of 3, then the three bytes. The first failing step stops the rest.
    return buffer.PutByte(MIDI_SYSEX) && buffer.WriteVarLen(static_cast<DWORD>(m_data.size())) && buffer.Write(m_data.data(), m_data.size());
}

bool CMidiSysExEvent::ReadBytes(CMidiByteBuffer& buffer)
{
    const size_t start = buffer.GetReadPosition();
    DWORD count = 0;
    // The count comes from the input, so it is compared with the bytes left and with the int range
    // before the cast, which could otherwise turn negative. Any failure puts the read position
    // back to where the length began.
    if (!buffer.ReadVarLen(count) || count > buffer.GetRemaining() || count > static_cast<DWORD>(INT32_MAX) || !ParseData(static_cast<int>(count), buffer)) {
        buffer.SetReadPosition(start);
        return false;
    }
    return true;
}

CString CMidiSysExEvent::GetColumnHeader(int column) const
{
    return column == MIDI_COLUMN_VALUE ? LoadStringText(IDS_MIDI_COLUMN_SYSEX_DATA) : CMidiTrackEvent::GetColumnHeader(column);
}

CString CMidiSysExEvent::GetColumnText(int column, int mode) const
{
    if (column == MIDI_COLUMN_STATUS) return GetSystemStatusName(m_systemStatus);
    if (column != MIDI_COLUMN_VALUE) return CMidiTrackEvent::GetColumnText(column, mode);
    return HexDataText(m_data);
}

std::unique_ptr<CMidiParam> CMidiSysExEvent::CreateParam(int column)
{
    if (column == MIDI_COLUMN_VALUE) return std::make_unique<CMidiHexDataParam>(column, this, m_data);
    return CMidiTrackEvent::CreateParam(column);
}

bool CMidiSysExEvent::ApplyParam(COperationTransaction& transaction, const CMidiParam& param)
{
    if (param.GetColumn() != MIDI_COLUMN_VALUE) return CMidiTrackEvent::ApplyParam(transaction, param);
    // The column alone does not prove the parameter's type, so one that holds no hexadecimal data
    // is refused before a transaction is opened.
    const auto* hex = dynamic_cast<const CMidiHexDataParam*>(&param);
    if (!hex) return false;
    // This outer pair gives the edit its undo name; ChangeData may open a nested pair inside it.
    // Unchanged bytes add no operation, yet the result is still true.
    transaction.Begin(IDS_UNDO_CHANGE_MIDI_EVENT);
    ChangeData(transaction, hex->GetValue());
    transaction.End();
    return true;
}

std::unique_ptr<CMidiSysExEvent> CMidiSysExEvent::Clone() const
{
    // The clone keeps this event's id, unlike InsertCopy, which inserts a new event into a measure
    // through the transaction.
    auto copy = std::make_unique<CMidiSysExEvent>(GetId());
    copy->SetPositions(GetPlayedPosition(), GetNotatedPosition());
    copy->m_data = m_data;
    return copy;
}

void CMidiSysExEvent::ChangeData(COperationTransaction& transaction, const std::vector<BYTE>& bytes)
{
    // Equal bytes leave both the transaction and the score element untouched.
    if (bytes == m_data) return;
    if (CSysExEvChunk* element = SysExElementOf(*this)) {
        // The element takes what the event's bytes become and regenerates the event from them.
        m_data = bytes;
        // GetData is built from the event's bytes, so they had to be replaced first; for a
        // system-common event it also puts the status byte in front.
        element->ChangeData(&transaction, GetData());
        return;
    }
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiSysExChg>(this, bytes));
    transaction.End();
}

void CMidiSysExEvent::Delete(COperationTransaction& transaction)
{
    transaction.Begin(IDS_UNDO_DELETE_MIDI_EVENT);
    if (CSysExEvChunk* element = SysExElementOf(*this)) {
        element->Delete(&transaction);
    } else {
        // This operation is given the bytes the event already holds, so it asks for no new
        // content; it is added ahead of the base deletion, within the same transaction.
        transaction.Add(std::make_unique<COpMidiSysExChg>(this, m_data));
        CMidiTrackEvent::Delete(transaction);
    }
    transaction.End();
}

CMidiTrackEvent* CMidiSysExEvent::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    return InsertSysExEvent(transaction, measure, tick, m_data);
}

CMidiSysExEvent* InsertSysExEvent(COperationTransaction& transaction, CMidiMeasure* measure, int tick, const std::vector<BYTE>& bytes)
{
    // Returning before Begin keeps the Begin and End calls paired.
    if (!measure) return nullptr;
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    CMidiSysExEvent* event = nullptr;
    if (MeasureScoreLinked(measure)) {
        event = dynamic_cast<CMidiSysExEvent*>(InsertSysExElement(transaction, measure, tick, MIDI_SYSEX, bytes));
    } else {
        event = dynamic_cast<CMidiSysExEvent*>(InsertMidiEventWithUndo(transaction, measure, tick, MIDI_SYSEX, MIDI_SYSEX));
        // The event is created first and filled second, both inside the open transaction, so one
        // undo step covers them.
        if (event) event->ChangeData(transaction, bytes);
    }
    transaction.End();
    return event;
}

// System common ------------------------------------------------------------------------------------

bool CMidiSysCommon::ParseData(int length, CMidiByteBuffer& reader)
{
    // The base call stores the whole payload, status byte included; SetData then splits it. A
    // payload of F2 10 20 gives status 242 and the data 10 20.
    if (!CMidiSysExEvent::ParseData(length, reader)) return false;
    SetData(GetBytes());
    return true;
}

std::vector<BYTE> CMidiSysCommon::GetData() const
{
    std::vector<BYTE> data;
    data.reserve(GetBytes().size() + 1);
    data.push_back(static_cast<BYTE>(GetSystemStatus()));
    data.insert(data.end(), GetBytes().begin(), GetBytes().end());
    return data;
}

void CMidiSysCommon::SetData(const std::vector<BYTE>& bytes)
{
    // With no first byte to take a status from, the current status stays and only the data is
    // cleared.
    if (bytes.empty()) {
        SetBytes(bytes);
        return;
    }
    SetSystemStatus(bytes.front());
    // The tail is copied into a new vector before SetBytes runs, because ParseData passes in the
    // event's own bytes.
    SetBytes(std::vector<BYTE>(bytes.begin() + 1, bytes.end()));
}

bool CMidiSysCommon::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    const std::vector<BYTE>& data = GetBytes();
    // The status byte travels inside the payload, so the length is one more than the data: status
    // 242 with two data bytes is written with length 3, which ParseData splits again.
    return buffer.PutByte(MIDI_SYSEX_ESCAPE) && buffer.WriteVarLen(static_cast<DWORD>(data.size() + 1)) &&
           buffer.PutByte(static_cast<BYTE>(GetSystemStatus())) && buffer.Write(data.data(), data.size());
}

std::unique_ptr<CMidiSysExEvent> CMidiSysCommon::Clone() const
{
    auto copy = std::make_unique<CMidiSysCommon>(GetId(), GetSystemStatus());
    copy->SetPositions(GetPlayedPosition(), GetNotatedPosition());
    copy->SetBytes(GetBytes());
    return copy;
}

CMidiTrackEvent* CMidiSysCommon::InsertCopy(COperationTransaction& transaction, CMidiMeasure* measure, int tick) const
{
    // Passes the data without the status, since InsertSysCommonEvent takes the status separately
    // and adds it where needed.
    return InsertSysCommonEvent(transaction, GetSystemStatus(), measure, tick, GetBytes());
}

CMidiSysCommon* InsertSysCommonEvent(COperationTransaction& transaction, int systemStatus, CMidiMeasure* measure, int tick, const std::vector<BYTE>& data)
{
    if (!measure) return nullptr;
    transaction.Begin(IDS_UNDO_INSERT_MIDI_EVENT);
    CMidiSysCommon* event = nullptr;
    if (MeasureScoreLinked(measure)) {
        // The element's bytes are what GetData gives: the status byte, then the data.
        std::vector<BYTE> bytes(data.size() + 1);
        bytes[0] = static_cast<BYTE>(systemStatus);
        std::copy(data.begin(), data.end(), bytes.begin() + 1);
        event = dynamic_cast<CMidiSysCommon*>(InsertSysExElement(transaction, measure, tick, systemStatus, bytes));
    } else {
        event = dynamic_cast<CMidiSysCommon*>(InsertMidiEventWithUndo(transaction, measure, tick, MIDI_SYSEX_ESCAPE, systemStatus));
        // Only the data goes in here, as the status was already given to the insertion; prefixing
        // it as for the element would store it twice.
        if (event) event->ChangeData(transaction, data);
    }
    transaction.End();
    return event;
}
