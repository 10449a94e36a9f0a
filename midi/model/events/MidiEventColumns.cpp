// The event-list columns shared by every event: status, channel or voice, time, and the empty
// duration, pitch and value columns that the classes fill.
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

// Supplies the event list's column headers, cell texts and edit parameters at the base level. A
// derived class handles its own columns and passes the others down to these methods. CMidiEvent
// adds the channel column on top of CMidiTrackEvent, and a column nobody handles ends as an empty
// string or a null parameter.
CString CMidiTrackEvent::GetColumnHeader(int column) const
{
    switch (column) {
    case MIDI_COLUMN_STATUS: return LoadStringText(IDS_MIDI_COLUMN_STATUS);
    case MIDI_COLUMN_CHANNEL:
        return LoadStringText(m_measure && m_measure->GetScoreMeasure() ? IDS_MIDI_COLUMN_VOICE : IDS_MIDI_COLUMN_CHANNEL);
    case MIDI_COLUMN_TIME: return LoadStringText(IDS_MIDI_COLUMN_TIME);
    case MIDI_COLUMN_DURATION: return LoadStringText(IDS_MIDI_COLUMN_DURATION);
    case MIDI_COLUMN_PITCH: return LoadStringText(IDS_MIDI_COLUMN_PITCH);
    default:
        // The five value columns take consecutive string ids, so IDS_MIDI_COLUMN_P1 and the four
        // after it must stay in sequence.
        if (column >= MIDI_COLUMN_VALUE && column <= MIDI_COLUMN_VALUE + 4) return LoadStringText(IDS_MIDI_COLUMN_P1 + static_cast<UINT>(column - MIDI_COLUMN_VALUE));
        return CString();
    }
}

CString CMidiTrackEvent::GetColumnText(int column, int mode) const
{
    if (column == MIDI_COLUMN_STATUS) return GetStatusName(m_status);
    if (column == MIDI_COLUMN_TIME) {
        CMidiTimeParam time(column, const_cast<CMidiTrackEvent*>(this));
        time.SetTimeMode(mode);
        time.Reload();
        return time.GetText();
    }
    return CString();
}

std::unique_ptr<CMidiParam> CMidiTrackEvent::CreateParam(int column)
{
    // An event outside a measure gets no time parameter.
    if (column == MIDI_COLUMN_TIME && m_measure) return std::make_unique<CMidiTimeParam>(column, this);
    return nullptr;
}

CString CMidiEvent::GetColumnText(int column, int mode) const
{
    if (column != MIDI_COLUMN_CHANNEL) return CMidiTrackEvent::GetColumnText(column, mode);
    CString text;
    // Channels count from 0 but are shown from 1: channel 9 shows as 10, and an event that answers
    // -1 shows 0.
    text.Format("%d", GetChannel() + 1);
    return text;
}

std::unique_ptr<CMidiParam> CMidiEvent::CreateParam(int column)
{
    if (column == MIDI_COLUMN_CHANNEL) return std::make_unique<CMidiChannelParam>(this);
    return CMidiTrackEvent::CreateParam(column);
}
