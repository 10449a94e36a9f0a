// System-exclusive events: a SysEx message (status 0xF0) and an escaped message (0xF7), each
// holding the data bytes that follow its length in a MIDI file.
#pragma once

#include "midi/model/events/MidiTrackEvent.h"

#include <vector>

class CMidiSysExEvent : public CMidiTrackEvent {
public:
    explicit CMidiSysExEvent(LONG id, int status = MIDI_SYSEX) : CMidiTrackEvent(id, status) {}

    const std::vector<BYTE>& GetData() const { return m_data; }
    void SetData(const std::vector<BYTE>& data) { m_data = data; }
    // Takes the next `length` bytes; false (nothing consumed) when fewer remain.
    bool ReadData(int length, CMidiByteBuffer& buffer);
    // The status, a variable-length count and the data.
    bool WriteBytes(CMidiByteBuffer& buffer, int mode) const override;

private:
    std::vector<BYTE> m_data;
};

// An escaped message (0xF7): the data go out as they are.
class CMidiSysCommon : public CMidiSysExEvent {
public:
    CMidiSysCommon(LONG id, int) : CMidiSysExEvent(id, MIDI_SYSEX_ESCAPE) {}
};
