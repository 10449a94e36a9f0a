// A MIDI instrument as the song tree uses it here: its number (kept as the object id), the channel
// and output port that its events play on, and the count of events that use it.
#pragma once

#include "midi/model/MidiObject.h"

class CMidiInstrument : public CMidiObject {
public:
    explicit CMidiInstrument(LONG number = -1) : CMidiObject(number) {}

    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    int GetPort() const { return m_port; }
    void SetPort(int port) { m_port = port; }

    // Events of any track that use the instrument; the changed flag is set when the count
    // reaches 0 or leaves it.
    int GetUseCount() const { return m_uses; }
    void AddUse()
    {
        if (m_uses++ == 0) m_changed = true;
    }
    void RemoveUse()
    {
        if (m_uses > 0 && --m_uses == 0) m_changed = true;
    }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

private:
    int m_channel = 255;
    int m_port = 0;
    int m_uses = 0;
    bool m_changed = false;
};
