#include "platform/core/ByteReader.h"

#include "platform/core/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// ---------------------------------------------------------------------------------------------
// CByteReader

void CByteReader::Exhaust()
{
    m_position = m_size;
    m_overrun = true;
}

DWORD CByteReader::ReadUnsignedAtEnd(int n)
{
    if (n >= 1 && n <= 4) Exhaust();
    return 0;
}

void CByteReader::ReadBytes(void* dest, size_t n)
{
    const std::span<const BYTE> taken = TakeBytes(n);
    if (!dest) return;
    BYTE* out = static_cast<BYTE*>(dest);
    if (!taken.empty()) std::memcpy(out, taken.data(), taken.size());
    if (taken.size() < n) std::memset(out + taken.size(), 0, n - taken.size());
}

std::span<const BYTE> CByteReader::TakeBytes(size_t n)
{
    const size_t take = std::min(n, Remaining());
    const std::span<const BYTE> out(m_data + m_position, take);
    m_position += take;
    if (take < n) m_overrun = true;
    return out;
}

std::vector<BYTE> CByteReader::ReadByteVector(size_t n)
{
    const std::span<const BYTE> taken = TakeBytes(n);
    return std::vector<BYTE>(taken.begin(), taken.end());
}

std::string CByteReader::ReadString(size_t n)
{
    const std::span<const BYTE> taken = TakeBytes(n);
    return std::string(reinterpret_cast<const char*>(taken.data()), taken.size());
}

void CByteReader::Skip(size_t n)
{
    if (n > Remaining()) {
        Exhaust();
        return;
    }
    m_position += n;
}


// ---------------------------------------------------------------------------------------------
// CByteWriter

void CByteWriter::PutUnsigned(DWORD value, int n, ByteOrder order)
{
    if (n < 1 || n > 4) return;
    for (int i = 0; i < n; ++i) {
        const int shift = order == ByteOrder::Big ? 8 * (n - 1 - i) : 8 * i;
        m_bytes.push_back(static_cast<BYTE>((value >> shift) & 0xFF));
    }
}

void CByteWriter::PutBytes(const void* bytes, size_t n)
{
    if (!bytes || n == 0) return;
    const BYTE* p = static_cast<const BYTE*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + n);
}

// ---------------------------------------------------------------------------------------------
// Files

std::optional<std::vector<BYTE>> ReadFileBytes(const std::string& path, size_t limit)
{
    FileReadFailure failure = FileReadFailure::None;
    return ReadFileBytes(path, limit, failure);
}

namespace {

// Reads size bytes from the descriptor into dest; false when the read ends short (an error, or
// the file shrank while it was read).
bool ReadAll(int fd, BYTE* dest, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, dest + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens the file and reads it whole with fill(fd, size, bytes), which answers whether it read
// all of it; empty on failure, with the reason.
template <class Bytes, class Fill>
std::optional<Bytes> ReadWholeFile(const std::string& path, size_t limit, FileReadFailure& failure, Fill&& fill)
{
    failure = FileReadFailure::Missing;
    if (path.empty()) return std::nullopt;
    // Non-blocking: opening a FIFO without a writer would otherwise wait for one.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failure = errno == ENOENT || errno == ENOTDIR ? FileReadFailure::Missing : FileReadFailure::Unreadable;
        return std::nullopt;
    }
    struct stat st {};
    std::optional<Bytes> result;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        failure = FileReadFailure::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        failure = FileReadFailure::NotRegularFile;
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        failure = FileReadFailure::TooLarge;
    } else {
        Bytes bytes;
        const bool ok = fill(fd, static_cast<size_t>(st.st_size), bytes);
        failure = ok ? FileReadFailure::None : FileReadFailure::Unreadable;
        if (ok) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

constexpr size_t kPage = 4096;

} // namespace

std::optional<std::vector<BYTE>> ReadFileBytes(const std::string& path, size_t limit, FileReadFailure& failure)
{
    return ReadWholeFile<std::vector<BYTE>>(path, limit, failure, [](int fd, size_t size, std::vector<BYTE>& bytes) {
        // Room first, so that a large file's block is advised as huge pages before it is touched.
        bytes.reserve(size);
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(size);
        return ReadAll(fd, bytes.data(), size);
    });
}

std::optional<CFileBytes> ReadFileBlock(const std::string& path, size_t limit, FileReadFailure& failure)
{
    return ReadWholeFile<CFileBytes>(path, limit, failure,
                                     [](int fd, size_t size, CFileBytes& bytes) { return bytes.Read(fd, size); });
}

// ---------------------------------------------------------------------------------------------
// CFileBytes

CFileBytes::CFileBytes(CFileBytes&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_givenBack(std::exchange(other.m_givenBack, 0))
{
}

CFileBytes& CFileBytes::operator=(CFileBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_givenBack = std::exchange(other.m_givenBack, 0);
    }
    return *this;
}

void CFileBytes::Release() noexcept
{
    // The rest after the pages given back. Its reader may have advised pages already read away,
    // so it is not kept for reuse.
    if (m_bytes && m_givenBack < m_size) UnmapHugePageBlock(m_bytes + m_givenBack, m_size - m_givenBack, false);
    m_bytes = nullptr;
    m_size = 0;
    m_givenBack = 0;
}

void CFileBytes::GiveBackBefore(size_t position) noexcept
{
    const size_t end = std::min(position, m_size) & ~(kHugePageSize - 1);
    if (!m_bytes || end <= m_givenBack) return;
    UnmapHugePageBlock(m_bytes + m_givenBack, end - m_givenBack);
    m_givenBack = end;
}

bool CFileBytes::Read(int fd, size_t size)
{
    Release();
    if (size == 0) return true;
    // The huge pages the file fills, and a last, partly filled one where the file's tail in it
    // is as large as a mapped container block: one cleared 2 MB page costs less than that many
    // 4 kB faults, and the reads that follow miss the TLB far less often on one large page. A
    // small tail (or a small file) is made in 4 kB pages, so it does not have 2 MB cleared for it.
    const size_t tail = size & (kHugePageSize - 1);
    const size_t huge = tail >= kHugePageBlockFrom ? size - tail + kHugePageSize : size - tail;
    auto* aligned = static_cast<BYTE*>(MapHugePageBlock(size, huge));
    if (!aligned) return false;
#ifdef MADV_POPULATE_WRITE
    // The pages are made in one call: the read would otherwise fault them in one at a time. Only
    // advice: a kernel older than 5.14 faults them as before.
    (void)::madvise(aligned, (size + kPage - 1) & ~(kPage - 1), MADV_POPULATE_WRITE);
#endif
    m_bytes = aligned;
    m_size = size;
    if (!ReadAll(fd, aligned, size)) {
        Release();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// LOGFONT

void ReadLogFontFields(CByteReader& in, ByteOrder order, LOGFONT& font)
{
    for (LONG* v : {&font.lfHeight, &font.lfWidth, &font.lfEscapement, &font.lfOrientation, &font.lfWeight})
        *v = static_cast<LONG>(in.U32(order));
    for (BYTE* v : {&font.lfItalic, &font.lfUnderline, &font.lfStrikeOut, &font.lfCharSet, &font.lfOutPrecision,
                    &font.lfClipPrecision, &font.lfQuality, &font.lfPitchAndFamily})
        *v = in.U8();
}

void WriteLogFontFields(CByteWriter& out, ByteOrder order, const LOGFONT& font)
{
    for (LONG v : {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight})
        out.U32(static_cast<DWORD>(v), order);
    for (BYTE v : {font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision,
                   font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily})
        out.U8(v);
}

void ReadLogFontRecord(CByteReader& in, LOGFONT& font)
{
    ReadLogFontFields(in, ByteOrder::Little, font);
    in.ReadBytes(font.lfFaceName, LF_FACESIZE);
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
}

void WriteLogFontRecord(CByteWriter& out, const LOGFONT& font)
{
    WriteLogFontFields(out, ByteOrder::Little, font);
    out.PutBytes(font.lfFaceName, LF_FACESIZE);
}
