#include "midi/model/events/MidiSysExEvents.h"

#include "midi/model/events/MidiByteBuffer.h"

bool CMidiSysExEvent::ReadData(int length, CMidiByteBuffer& buffer)
{
    if (length < 0) return false;
    return buffer.ReadBytes(static_cast<size_t>(length), m_data);
}

bool CMidiSysExEvent::WriteBytes(CMidiByteBuffer& buffer, int) const
{
    return buffer.PutByte(static_cast<BYTE>(GetStatus())) && buffer.WriteVarLen(static_cast<DWORD>(m_data.size())) &&
           buffer.Write(m_data.data(), m_data.size());
}
