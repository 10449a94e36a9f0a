#include "midi/model/events/MidiByteBuffer.h"

#include "platform/core/ByteReader.h"

#include <new>

bool CMidiByteBuffer::Reserve(size_t n)
{
    if (m_bytes.capacity() - m_bytes.size() >= n) return true;
    if (n > m_bytes.max_size() - m_bytes.size()) return false;
    size_t capacity = m_bytes.capacity() ? m_bytes.capacity() : 16;
    while (capacity - m_bytes.size() < n) capacity *= 2;
    try {
        m_bytes.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CMidiByteBuffer::PutByte(BYTE value)
{
    if (!Reserve(1)) return false;
    m_bytes.push_back(value);
    return true;
}

bool CMidiByteBuffer::Write(const BYTE* bytes, size_t n)
{
    if (n == 0) return true;
    if (!bytes || !Reserve(n)) return false;
    m_bytes.insert(m_bytes.end(), bytes, bytes + n);
    return true;
}

bool CMidiByteBuffer::PutWordBE(WORD value)
{
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value & 0xFF)};
    return Write(bytes, 2);
}

bool CMidiByteBuffer::WriteVarLen(DWORD value)
{
    value &= 0x0FFFFFFF;
    BYTE groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value && count < 4);
    BYTE bytes[4];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(groups[count - 1 - i] | (i < count - 1 ? 0x80 : 0));
    return Write(bytes, static_cast<size_t>(count));
}

void CMidiByteBuffer::Clear()
{
    m_bytes.clear();
    m_read = 0;
}

bool CMidiByteBuffer::ReadByte(BYTE& value)
{
    CByteReader reader(m_bytes.data() + m_read, m_bytes.size() - m_read);
    if (reader.Remaining() < 1) return false;
    value = reader.U8();
    ++m_read;
    return true;
}

bool CMidiByteBuffer::ReadVarLen(DWORD& value)
{
    CByteReader reader(m_bytes.data() + m_read, m_bytes.size() - m_read);
    DWORD result = 0;
    for (int i = 0; i < 4; ++i) {
        if (reader.AtEnd()) return false;
        const BYTE b = reader.U8();
        result = (result << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) {
            m_read += reader.Position();
            value = result;
            return true;
        }
    }
    return false;
}

bool CMidiByteBuffer::ReadBytes(size_t n, std::vector<BYTE>& bytes)
{
    CByteReader reader(m_bytes.data() + m_read, m_bytes.size() - m_read);
    if (!reader.FitsCount(n, 1)) return false;
    bytes = reader.ReadByteVector(n);
    m_read += n;
    return true;
}
