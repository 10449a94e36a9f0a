// CMidiByteBuffer: a growable byte buffer that events write their MIDI bytes into, with a read
// cursor for parsing their data back. Reads go through the bounded byte layer: they never pass
// the end of the written bytes and report failure instead.
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <vector>

class CMidiByteBuffer {
public:
    CMidiByteBuffer() = default;
    explicit CMidiByteBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    // Room for n more bytes, doubling the capacity as needed; false when memory fails.
    bool Reserve(size_t n);
    bool PutByte(BYTE value);
    bool Write(const BYTE* bytes, size_t n);
    bool PutWordBE(WORD value);
    // A variable-length quantity: 7 bits a byte, most significant group first, bit 0x80 on all
    // but the last byte (values above 0x0FFFFFFF keep their low 28 bits).
    bool WriteVarLen(DWORD value);

    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    size_t GetSize() const { return m_bytes.size(); }
    void Clear();

    // Reads from the read cursor; false (nothing consumed) when too few bytes are left.
    bool ReadByte(BYTE& value);
    // False for a quantity cut short or longer than four bytes.
    bool ReadVarLen(DWORD& value);
    bool ReadBytes(size_t n, std::vector<BYTE>& bytes);
    size_t GetReadPosition() const { return m_read; }
    size_t GetRemaining() const { return m_bytes.size() - m_read; }
    void SetReadPosition(size_t position) { m_read = position < m_bytes.size() ? position : m_bytes.size(); }

private:
    std::vector<BYTE> m_bytes;
    size_t m_read = 0;
};
