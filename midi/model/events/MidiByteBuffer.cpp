#include "midi/model/events/MidiByteBuffer.h"

#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Files from this size on are read into memory of their own.
constexpr size_t kFileBytesFrom = size_t{256} << 10;
constexpr size_t kFileHugePage = size_t{2} << 20;
}  // namespace

CMidiByteBuffer::CFileBytes::CFileBytes(CFileBytes&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0)), m_mapped(std::exchange(other.m_mapped, 0))
{
}

CMidiByteBuffer::CFileBytes& CMidiByteBuffer::CFileBytes::operator=(CFileBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void CMidiByteBuffer::CFileBytes::Release() noexcept
{
    if (m_bytes) ::munmap(m_bytes, m_mapped);
    m_bytes = nullptr;
    m_size = m_mapped = 0;
}

bool CMidiByteBuffer::CFileBytes::Read(int fd, size_t size)
{
    Release();
    // Whole huge pages, aligned to their size: twice the room is mapped and the unaligned head
    // and tail go back.
    const size_t mapped = (size + kFileHugePage - 1) & ~(kFileHugePage - 1);
    void* raw = ::mmap(nullptr, mapped + kFileHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return false;
    auto* start = static_cast<BYTE*>(raw);
    BYTE* aligned = start + ((kFileHugePage - (reinterpret_cast<std::uintptr_t>(start) & (kFileHugePage - 1))) & (kFileHugePage - 1));
    if (aligned > start) ::munmap(start, static_cast<size_t>(aligned - start));
    BYTE* end = start + mapped + kFileHugePage;
    if (aligned + mapped < end) ::munmap(aligned + mapped, static_cast<size_t>(end - (aligned + mapped)));
#ifdef MADV_HUGEPAGE
    // Only the huge pages the file fills: the tail of a last, partly filled one faults in 4 kB at a
    // time, so a file of less than 2 MB does not have a whole 2 MB page cleared for it.
    const size_t whole = size & ~(kFileHugePage - 1);
    if (whole) (void)::madvise(aligned, whole, MADV_HUGEPAGE);  // only advice
#endif
#ifdef MADV_POPULATE_WRITE
    // The pages the file fills are made in one call: read() would otherwise fault them in one 4 kB
    // page at a time (a few hundred faults for a file of a megabyte). Only advice: a kernel older
    // than 5.14 faults them as before.
    (void)::madvise(aligned, (size + 4095) & ~size_t{4095}, MADV_POPULATE_WRITE);
#endif
    m_bytes = aligned;
    m_mapped = mapped;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, aligned + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Release();  // an error, or the file shrank while it was read
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_size = size;
    return true;
}

void CMidiByteBuffer::TakeFileBytes()
{
    if (!m_file.Bytes()) return;
    m_bytes.assign(m_file.Bytes(), m_file.Bytes() + m_file.Size());
    m_file.Release();
}

const std::vector<BYTE>& CMidiByteBuffer::GetBytes() const
{
    const_cast<CMidiByteBuffer*>(this)->TakeFileBytes();
    return m_bytes;
}

CMidiByteBuffer::CMidiByteBuffer(const BYTE* bytes, int n)
{
    if (n > 0 && bytes && SetLength(n)) std::memcpy(m_bytes.data(), bytes, static_cast<size_t>(n));
    m_cursor = 0;
}

CMidiByteBuffer::CMidiByteBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.size() > static_cast<size_t>(INT_MAX)) m_bytes.clear();
    m_capacity = static_cast<int>(m_bytes.size());
}

static_assert(FileReadFailure{} == FileReadFailure::None, "a buffer starts with no load failure");

bool CMidiByteBuffer::LoadFile()
{
    // A large regular file is read into memory of its own; anything else (a small file, a
    // failure of any kind) takes the common way, which also tells why a file cannot be read.
    int fd = -1;
    do {
        fd = ::open(m_fileName.GetString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        struct stat st {};
        const bool large = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) >= kFileBytesFrom &&
                           static_cast<unsigned long long>(st.st_size) <= kMaxFileSize;
        CFileBytes file;
        if (large && file.Read(fd, static_cast<size_t>(st.st_size))) {
            ::close(fd);
            m_file = std::move(file);
            std::vector<BYTE>().swap(m_bytes);
            m_capacity = static_cast<int>(m_file.Size());
            m_cursor = 0;
            m_loadFailure = FileReadFailure::None;
            return true;
        }
        ::close(fd);
    }
    std::optional<std::vector<BYTE>> bytes = ReadFileBytes(m_fileName.GetString(), kMaxFileSize, m_loadFailure);
    if (!bytes) return false;
    m_file.Release();
    m_bytes = std::move(*bytes);
    m_capacity = static_cast<int>(m_bytes.size());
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
        if (m_capacity >= length && length >= m_capacity / 2) {
            m_bytes.resize(static_cast<size_t>(length));
        } else {
            const LONGLONG grown = std::max<LONGLONG>(2LL * m_capacity, length);
            const int capacity = length < m_capacity ? length : static_cast<int>(std::min<LONGLONG>(grown, INT_MAX));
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
    return SetLength(static_cast<LONGLONG>(m_cursor) + static_cast<LONGLONG>(std::min<size_t>(n, static_cast<size_t>(INT_MAX) + 1)));
}

bool CMidiByteBuffer::Write(const BYTE* bytes, size_t n)
{
    if (n == 0) return true;
    if (!bytes || !Reserve(n)) return false;
    TakeFileBytes();
    std::memcpy(m_bytes.data() + m_cursor, bytes, n);
    m_cursor += n;
    return true;
}

bool CMidiByteBuffer::WriteString(const CString& text)
{
    return Write(reinterpret_cast<const BYTE*>(text.GetString()), static_cast<size_t>(text.GetLength()));
}

bool CMidiByteBuffer::WriteBE16(WORD value)
{
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value & 0xFF)};
    return Write(bytes, 2);
}

bool CMidiByteBuffer::WriteBE32(DWORD value)
{
    return Reserve(4) && WriteBE16(static_cast<WORD>(value >> 16)) && WriteBE16(static_cast<WORD>(value & 0xFFFF));
}

bool CMidiByteBuffer::WriteChunkHeader(DWORD tag, DWORD size) { return WriteBE32(tag) && WriteBE32(size); }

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
    SetLength(0);
}

bool CMidiByteBuffer::Read(size_t n, BYTE* destination)
{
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
    if (GetRemaining() < 4) return 0;
    const BYTE* p = Data() + m_cursor;
    m_cursor += 4;
    return static_cast<DWORD>(p[3]) << 24 | static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[1]) << 8 | p[0];
}

bool CMidiByteBuffer::ReadVarLen(DWORD& value)
{
    const BYTE* data = Data();
    const size_t size = Size();
    size_t at = m_cursor;
    DWORD result = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= size) return false;
        const BYTE b = data[at++];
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
        result = std::min<LONGLONG>(result * 128 + (b & 0x7F), INT_MAX);
        if (!(b & 0x80)) break;
    }
    m_cursor = at;
    value = static_cast<LONG>(result);
    return true;
}

bool CMidiByteBuffer::ReadChunkHeader(DWORD tag, DWORD& size)
{
    if (GetRemaining() <= 7) return false;
    const size_t start = m_cursor;
    DWORD read = 0;
    ReadBE32(read);
    if (read != tag) {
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
