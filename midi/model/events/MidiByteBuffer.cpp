/*
 * Reads and writes bytes, strings, big-endian numbers, variable-length quantities and chunk
 * headers at one shared cursor. The bytes live either in the block of a large loaded file or in a
 * vector; reads go through Data and Size and work on both in place, whereas SetLength, Reserve,
 * Write and GetBytes first move a block into the vector. All writers end in Write, which grows the
 * length through Reserve and SetLength. Readers check what remains before they advance the cursor,
 * so a caller can try something else after a failure.
 */
#include "midi/model/events/MidiByteBuffer.h"

#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Files from this size on are kept in the block they were read into; smaller ones are copied into
// the buffer's vector.
constexpr size_t kFileBytesFrom = size_t{256} << 10;
}  // namespace

void CMidiByteBuffer::TakeFileBytes()
{
    // A null pointer means that no block is held; the vector then already has the bytes and must
    // not be replaced.
    if (!m_file.data()) return;
    m_bytes.assign(m_file.data(), m_file.data() + m_file.size());
    // The release has to follow the copy. Cursor and capacity need no update, since the content is
    // the same and LoadFile set the capacity to the file's size.
    m_file.Release();
}

const std::vector<BYTE>& CMidiByteBuffer::GetBytes() const
{
    // The move changes where the bytes live, not what they are. A pointer into the file block
    // obtained earlier from GetData is no longer valid afterwards.
    const_cast<CMidiByteBuffer*>(this)->TakeFileBytes();
    return m_bytes;
}

CMidiByteBuffer::CMidiByteBuffer(const BYTE* bytes, int n)
{
    // A null pointer, a count of 0 or less, or a failed allocation leaves an empty buffer.
    if (n > 0 && bytes && SetLength(n)) std::memcpy(m_bytes.data(), bytes, static_cast<size_t>(n));
    m_cursor = 0;
}

CMidiByteBuffer::CMidiByteBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes))
{
    // Lengths are reported as int, so a longer vector is emptied rather than given a wrong length.
    if (m_bytes.size() > static_cast<size_t>(INT_MAX)) m_bytes.clear();
    m_capacity = static_cast<int>(m_bytes.size());
}

// The header initialises m_loadFailure with empty braces; this stops the build if the
// enumeration's zero value ever ceases to mean None.
static_assert(FileReadFailure{} == FileReadFailure::None, "a buffer starts with no load failure");

bool CMidiByteBuffer::LoadFile()
{
    std::optional<CFileBytes> file = ReadFileBlock(m_fileName.GetString(), kMaxFileSize, m_loadFailure);
    // A failed load returns before the bytes and the cursor are touched, so earlier content stays.
    if (!file) return false;
    if (file->size() >= kFileBytesFrom) {
        m_file = std::move(*file);
        // Swapping with a temporary frees the old allocation, which clear() would keep. The limit
        // is 262144 bytes: a file of that size keeps its block, one a byte shorter is copied
        // below.
        std::vector<BYTE>().swap(m_bytes);
        m_capacity = static_cast<int>(m_file.size());
    } else {
        // Data prefers the file block whenever there is one, so a block left from an earlier load
        // would hide the new bytes.
        m_file.Release();
        m_bytes.assign(file->data(), file->data() + file->size());
        m_capacity = static_cast<int>(m_bytes.size());
    }
    m_cursor = 0;
    return true;
}

bool CMidiByteBuffer::SetLength(LONGLONG n)
{
    TakeFileBytes();
    if (n <= 0) {
        std::vector<BYTE>().swap(m_bytes);
        m_capacity = 0;
        m_cursor = 0;
        return true;
    }
    if (n > INT_MAX) return false;
    const int length = static_cast<int>(n);
    try {
        // With a capacity of 100, a length of 60 is resized in place, 40 reallocates to exactly
        // 40, and 101 reallocates to 200.
        if (m_capacity >= length && length >= m_capacity / 2) {
            m_bytes.resize(static_cast<size_t>(length));
        } else {
            // Doubling is done in 64 bits, since twice an int capacity can exceed INT_MAX; the
            // next line caps the result.
            const LONGLONG grown = std::max<LONGLONG>(2LL * m_capacity, length);
            const int capacity = length < m_capacity ? length : static_cast<int>(std::min<LONGLONG>(grown, INT_MAX));
            // The new array is completed before the swap, so an exception on the way leaves bytes,
            // capacity and cursor as they were. Bytes added by the resize are zero.
            std::vector<BYTE> fresh;
            fresh.reserve(static_cast<size_t>(capacity));
            const size_t keep = std::min(m_bytes.size(), static_cast<size_t>(length));
            fresh.assign(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(keep));
            fresh.resize(static_cast<size_t>(length));
            m_bytes.swap(fresh);
            m_capacity = capacity;
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    m_cursor = std::min(m_cursor, m_bytes.size());
    return true;
}

bool CMidiByteBuffer::Reserve(size_t n)
{
    TakeFileBytes();
    if (GetRemaining() >= n) return true;
    // With the cursor at 10, a length of 12 and n of 4, the length becomes 14. A huge n is cut to
    // INT_MAX + 1, which SetLength still refuses, whereas an uncut value could turn negative in
    // the conversion.
    return SetLength(static_cast<LONGLONG>(m_cursor) + static_cast<LONGLONG>(std::min<size_t>(n, static_cast<size_t>(INT_MAX) + 1)));
}

bool CMidiByteBuffer::Write(const BYTE* bytes, size_t n)
{
    if (n == 0) return true;
    if (!bytes || !Reserve(n)) return false;
    TakeFileBytes();
    // The destination is computed only after Reserve, which may have moved the array.
    std::memcpy(m_bytes.data() + m_cursor, bytes, n);
    m_cursor += n;
    return true;
}

bool CMidiByteBuffer::WriteString(const CString& text)
{
    // Neither a length nor a terminator is written, so ReadString must be told the count.
    return Write(reinterpret_cast<const BYTE*>(text.GetString()), static_cast<size_t>(text.GetLength()));
}

bool CMidiByteBuffer::WriteBE16(WORD value)
{
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value & 0xFF)};
    return Write(bytes, 2);
}

bool CMidiByteBuffer::WriteBE32(DWORD value)
{
    // Reserving all four bytes first means that a failed growth cannot leave half a number behind.
    return Reserve(4) && WriteBE16(static_cast<WORD>(value >> 16)) && WriteBE16(static_cast<WORD>(value & 0xFFFF));
}

bool CMidiByteBuffer::WriteChunkHeader(DWORD tag, DWORD size) { return WriteBE32(tag) && WriteBE32(size); }

bool CMidiByteBuffer::WriteVarLen(DWORD value)
{
    value &= 0x0FFFFFFF;
    BYTE groups[4];
    int count = 0;
    // Groups are gathered from the lowest up. The body runs at least once, so 0 still produces one
    // byte.
    do {
        groups[count++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value && count < 4);
    BYTE bytes[4];
    // The groups are reversed here: 200 splits into 72 and 1 and is written as 0x81 0x48.
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(groups[count - 1 - i] | (i < count - 1 ? 0x80 : 0));
    return Write(bytes, static_cast<size_t>(count));
}

void CMidiByteBuffer::Clear()
{
    SetLength(0);
}

bool CMidiByteBuffer::Read(size_t n, BYTE* destination)
{
    // Reading no bytes succeeds even with a null destination.
    if (GetRemaining() < n || (n && !destination)) return false;
    if (n) std::memcpy(destination, Data() + m_cursor, n);
    m_cursor += n;
    return true;
}

bool CMidiByteBuffer::ReadBytes(size_t n, std::vector<BYTE>& bytes)
{
    if (GetRemaining() < n) return false;
    bytes.assign(Data() + m_cursor, Data() + m_cursor + n);
    m_cursor += n;
    return true;
}

CString CMidiByteBuffer::ReadString(int n)
{
    if (n <= 0 || GetRemaining() < static_cast<size_t>(n)) return CString();
    CString text(reinterpret_cast<const char*>(Data() + m_cursor), n);
    m_cursor += static_cast<size_t>(n);
    return text;
}

bool CMidiByteBuffer::ReadBE16(WORD& value)
{
    if (GetRemaining() < 2) return false;
    const BYTE* p = Data() + m_cursor;
    value = static_cast<WORD>(p[0] << 8 | p[1]);
    m_cursor += 2;
    return true;
}

bool CMidiByteBuffer::ReadBE32(DWORD& value)
{
    if (GetRemaining() < 4) return false;
    const BYTE* p = Data() + m_cursor;
    value = static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
    m_cursor += 4;
    return true;
}

DWORD CMidiByteBuffer::ReadLE32()
{
    // A short buffer gives 0, the same as a stored zero; a caller that must tell them apart checks
    // GetRemaining first.
    if (GetRemaining() < 4) return 0;
    const BYTE* p = Data() + m_cursor;
    m_cursor += 4;
    return static_cast<DWORD>(p[3]) << 24 | static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[1]) << 8 | p[0];
}

bool CMidiByteBuffer::ReadVarLen(DWORD& value)
{
    const BYTE* data = Data();
    const size_t size = Size();
    // The scan runs on a local position, and cursor and value are set only once the last byte is
    // found.
    size_t at = m_cursor;
    DWORD result = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= size) return false;
        const BYTE b = data[at++];
        // The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
        result = (result << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) {
            m_cursor = at;
            value = result;
            return true;
        }
    }
    return false;
}

bool CMidiByteBuffer::ReadVarLen(LONG& value)
{
    // The argument's type selects the overload: a LONG accepts quantities of any length, a DWORD
    // stops at four bytes.
    const BYTE* data = Data();
    const size_t size = Size();
    size_t at = m_cursor;
    LONGLONG result = 0;
    for (;;) {
        if (at >= size) {
            value = 0;
            return false;
        }
        const BYTE b = data[at++];
        // Limiting the result at each step keeps the 64-bit product from overflowing, however many
        // bytes follow.
        result = std::min<LONGLONG>(result * 128 + (b & 0x7F), INT_MAX);
        if (!(b & 0x80)) break;
    }
    m_cursor = at;
    value = static_cast<LONG>(result);
    return true;
}

bool CMidiByteBuffer::ReadChunkHeader(DWORD tag, DWORD& size)
{
    // Tag and size take eight bytes; with those present, neither of the two reads below can fail,
    // so their results are not checked.
    if (GetRemaining() <= 7) return false;
    const size_t start = m_cursor;
    DWORD read = 0;
    ReadBE32(read);
    if (read != tag) {
        // Going back to the start lets the caller test the same header for another tag.
        m_cursor = start;
        return false;
    }
    ReadBE32(size);
    return true;
}

bool CMidiByteBuffer::SetError(UINT stringId)
{
    m_error = LoadStringText(stringId);
    return false;
}

bool CMidiByteBuffer::SetErrorText(const CString& text)
{
    m_error = text;
    return false;
}
