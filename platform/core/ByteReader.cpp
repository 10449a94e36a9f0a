#include "platform/core/ByteReader.h"

#include "platform/core/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens the file and reads it whole into the room that allocate(size) gives (an object with
// data() and size()); empty on failure, with the reason.
template <class Bytes, class Allocate>
std::optional<Bytes> ReadWholeFile(const std::string& path, size_t limit, FileReadFailure& failure, Allocate&& allocate)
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
        Bytes bytes = allocate(static_cast<size_t>(st.st_size));
        size_t done = 0;
        bool ok = true;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;  // an error, or the file shrank while it was read
                break;
            }
            done += static_cast<size_t>(n);
        }
        failure = ok ? FileReadFailure::None : FileReadFailure::Unreadable;
        if (ok) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

} // namespace

std::optional<std::vector<BYTE>> ReadFileBytes(const std::string& path, size_t limit, FileReadFailure& failure)
{
    return ReadWholeFile<std::vector<BYTE>>(path, limit, failure, [](size_t size) {
        // Room first, so that a large file's block is advised as huge pages before it is touched.
        std::vector<BYTE> bytes;
        bytes.reserve(size);
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(size);
        return bytes;
    });
}

std::optional<CFileBytes> ReadFileBlock(const std::string& path, size_t limit, FileReadFailure& failure)
{
    return ReadWholeFile<CFileBytes>(path, limit, failure, [](size_t size) {
        CFileBytes bytes(size);
        AdviseHugePages(bytes.data(), bytes.size());
        return bytes;
    });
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
