#include "score/stream/QsnStream.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/HugePages.h"
#include "platform/core/Path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older kernels refuse it and nothing changes
#endif

namespace {

// The longest prefix of at most limit bytes that ends on a character boundary of the code.
size_t WholeCharacterPrefix(const char* bytes, size_t count, size_t limit, BYTE code)
{
    if (count <= limit) return count;
    if (code == QSN_CODE_UTF8) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        return cut;
    }
    if (code == QSN_CODE_932) {
        size_t i = 0;
        while (i < limit) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            const size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
            if (i + len > limit) break;
            i += len;
        }
        return i;
    }
    return limit;
}

// Whether every byte is below 0x80: such text reads the same in Windows-1252 and UTF-8.
bool IsAscii(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// Whether recoding between the two codes leaves the text as it is (no conversion needed).
bool RecodesToItself(const std::string& text, BYTE fromCode, BYTE toCode)
{
    if (fromCode == toCode) return true;
    const bool plain = (fromCode == QSN_CODE_1252 || fromCode == QSN_CODE_UTF8) && (toCode == QSN_CODE_1252 || toCode == QSN_CODE_UTF8);
    return plain && IsAscii(text.data(), text.size());
}

template <class S>
void CodeToUtf8(const S& source, BYTE code, S& target)
{
    const std::string& src = [&]() -> const std::string& {
        if constexpr (std::is_same_v<S, CString>) return source.str();
        else return source;
    }();
    std::string out;
    switch (code) {
    case QSN_CODE_1252: out = WideToMultiByte(CP_UTF8, MultiByteToWide(CP_1252, src)); break;
    case QSN_CODE_932: out = WideToMultiByte(CP_UTF8, MultiByteToWide(CP_932, src)); break;
    case QSN_CODE_UTF8: out = src; break;
    default: return;
    }
    target = S(std::move(out));
}

template <class S>
void Utf8ToCode(const S& source, BYTE code, S& target)
{
    const std::string& src = [&]() -> const std::string& {
        if constexpr (std::is_same_v<S, CString>) return source.str();
        else return source;
    }();
    std::string out;
    switch (code) {
    case QSN_CODE_1252: out = WideToMultiByte(CP_1252, MultiByteToWide(CP_UTF8, src)); break;
    case QSN_CODE_932: out = WideToMultiByte(CP_932, MultiByteToWide(CP_UTF8, src)); break;
    case QSN_CODE_UTF8: out = src; break;
    default: return;
    }
    target = S(std::move(out));
}

template <class S>
void Recode(const S& source, BYTE fromCode, S& target, BYTE toCode)
{
    if (fromCode == QSN_CODE_UTF8) {
        Utf8ToCode(source, toCode, target);
    } else if (toCode == QSN_CODE_UTF8) {
        CodeToUtf8(source, fromCode, target);
    } else {
        S utf8;
        CodeToUtf8(source, fromCode, utf8);
        Utf8ToCode(utf8, toCode, target);
    }
}

// Maps the whole pages of the range at once, ready for writing; where the system cannot, the
// pages fault in one by one as before.
void PopulateForWriting(BYTE* begin, size_t count)
{
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + count) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reader

CQsnReadStream::CQsnReadStream(const CString& path, IScoreDocument* document) : m_path(path), m_document(document) {}

CQsnReadStream::CQsnReadStream(const CQsnWriteStream& writer, IScoreDocument* document)
    : m_document(document), m_magic(QSN_MAGIC), m_version(QSN_CURRENT_VERSION)
{
    writer.CopyTo(*this);
}

bool CQsnReadStream::ReadFile()
{
    FileReadFailure failure = FileReadFailure::None;
    std::optional<CFileBytes> file = ReadFileBlock(ToNativePath(m_path), QSN_MAX_FILE_SIZE, failure);
    if (!file) return false;
    std::vector<BYTE>().swap(m_data);
    m_file = std::move(*file);
    m_released = 0;
    m_reader = CByteReader(m_file.data(), m_file.size());
    return true;
}

void CQsnReadStream::SetData(std::vector<BYTE> data)
{
    m_data = std::move(data);
    m_file = CFileBytes();
    m_released = 0;
    m_reader = CByteReader(m_data);
}

void CQsnReadStream::ReleaseDataBefore(size_t position)
{
    if (m_file.data()) {
        // A file's block goes back a whole huge page at a time, for the load's next large blocks
        // to carve (the pages are cleared and in place already); advising its small pages away
        // would break its huge pages up.
        m_file.GiveBackBefore(position);
        return;
    }
    constexpr uintptr_t kPage = 4096;
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_reader.Data());
    const uintptr_t begin = (base + m_released + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (base + std::min(position, m_reader.Size())) & ~(kPage - 1);
    if (end <= begin) return;
    // Only advice to the kernel: where it is refused, the pages stay as they were.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    m_released = end - base;
}

void CQsnReadStream::ReadHeader()
{
    m_magic = ReadUnsigned(4);
    m_version = static_cast<WORD>(ReadUnsigned(2));
}

void CQsnReadStream::ReadStringRaw(BYTE& code, std::string& bytes)
{
    code = m_version >= QSN_VERSION_STRING_CODES ? static_cast<BYTE>(ReadUnsigned(1)) : QSN_CODE_1252;
    bytes = m_reader.ReadString(ReadUnsigned(2));
}

CString CQsnReadStream::ReadCString(BYTE wantedCode)
{
    BYTE code = 0;
    std::string bytes;
    ReadStringRaw(code, bytes);
    CString text(bytes.c_str());  // a NUL inside ends the text
    if (RecodesToItself(text.str(), code, wantedCode)) return text;
    CString out;
    RecodeString(text, code, out, wantedCode);
    return out;
}

std::string CQsnReadStream::ReadStdString(BYTE wantedCode)
{
    BYTE code = 0;
    std::string bytes;
    ReadStringRaw(code, bytes);
    std::string text(bytes.c_str());
    if (RecodesToItself(text, code, wantedCode)) return text;
    std::string out;
    RecodeString(text, code, out, wantedCode);
    return out;
}

void CQsnReadStream::ReadStringToBuffer(char* buffer, size_t size, BYTE wantedCode)
{
    BYTE code = 0;
    std::string bytes;
    ReadStringRaw(code, bytes);
    if (!buffer || size == 0) return;
    // Every stored byte the buffer has room for, so that a buffer written whole (its terminator
    // and the bytes after it) reads back the same; a text that fills the buffer loses its last
    // byte to the terminator.
    const size_t keep = std::min(bytes.size(), size);
    std::memcpy(buffer, bytes.data(), keep);
    if (keep < size) buffer[keep] = '\0';
    else if (!std::memchr(buffer, 0, size)) buffer[size - 1] = '\0';
    if (code == wantedCode) return;
    std::string converted;
    RecodeString(std::string(buffer), code, converted, wantedCode);
    if (converted.size() < size) std::memcpy(buffer, converted.c_str(), converted.size() + 1);
}

size_t CQsnReadStream::ReadBlob(void* dest, size_t destSize)
{
    const size_t length = ReadUnsigned(2);
    const std::span<const BYTE> stored = m_reader.TakeBytes(length);
    const size_t copy = std::min(stored.size(), destSize);
    if (copy && dest) std::memcpy(dest, stored.data(), copy);
    return length;
}

void CQsnReadStream::ReadIdList(std::vector<DWORD>& ids)
{
    const size_t count = ReadUnsigned(2);
    if (!m_reader.FitsCount(count, 4)) {
        ids.clear();
        return;
    }
    ids.resize(count);
    const BYTE* p = m_reader.TakeWhole(count * 4);   // there: FitsCount checked them all
    for (size_t i = 0; i < count; ++i, p += 4) ids[i] = LoadBigEndian4(p);
}

std::vector<BYTE> CQsnReadStream::ReadByteVector() { return m_reader.ReadByteVector(ReadUnsigned(2)); }

// ---------------------------------------------------------------------------------------------
// Writer

CQsnWriteStream::CQsnWriteStream(const CString& path) : m_path(path) { Reallocate(kInitialCapacity); }

void CQsnWriteStream::Reallocate(size_t capacity)
{
    capacity = std::max(capacity, m_length + 1);
    void* grown = std::realloc(m_data.get(), capacity);
    if (!grown) throw std::bad_alloc();
    (void)m_data.release();   // realloc has taken or freed the old block
    m_data.reset(static_cast<BYTE*>(grown));
    // A large block is fresh memory from the system: its pages are mapped in one call instead of
    // one fault per page as the bytes reach them (in a fresh process that is most of a save), as
    // huge pages where the kernel grants them.
    constexpr size_t kPopulateFrom = size_t{1} << 20;
    if (capacity >= kPopulateFrom) {
        AdviseHugePages(m_data.get() + m_length, capacity - m_length);
        PopulateForWriting(m_data.get() + m_length, capacity - m_length);
    }
    m_capacity = capacity;
}

void CQsnWriteStream::Reserve(size_t n)
{
    if (m_length + n < m_capacity) return;
    // A streaming writer first makes room by storing what is finished.
    if (m_streaming && Spill() && m_length + n < m_capacity) return;
    // The capacity doubles when the bytes would reach or pass it.
    size_t capacity = m_capacity;
    while (m_length + n >= capacity) capacity *= 2;
    if (capacity != m_capacity) Reallocate(capacity);
}

bool CQsnWriteStream::Spill()
{
    // Less than this is not worth a call; the buffer grows instead.
    constexpr size_t kSpillFrom = size_t{16} << 10;
    const size_t count = m_recordStart >= 0 ? static_cast<size_t>(m_recordStart) : m_length;
    if (count < kSpillFrom) return false;
    if (!m_file) {
        auto file = std::make_unique<CAtomicFileWriter>(ToNativePath(m_path));
        if (!file->Open()) {
            m_streaming = false;  // everything stays here; WriteFile tries the usual way
            return false;
        }
        m_file = std::move(file);
    }
    // A failure to store is kept by the file writer, and WriteFile reports it.
    (void)m_file->Append(m_data.get(), count);
    std::memmove(m_data.get(), m_data.get() + count, m_length - count);
    m_length -= count;
    if (m_recordStart >= 0) m_recordStart -= static_cast<long long>(count);
    m_stored += count;
    return true;
}

void CQsnWriteStream::ReserveTotal(size_t bytes)
{
    if (m_streaming) return;
    // Room for one byte more than asked, as the doubling keeps: the bytes never reach the capacity.
    if (bytes >= m_capacity) Reallocate(bytes + 1);
}

void CQsnWriteStream::PutBigEndian(DWORD value, size_t index, int n)
{
    if (index < m_stored) {
        m_failed = true;
        return;
    }
    PutAt(value, index - m_stored, n);
}

void CQsnWriteStream::PutAt(DWORD value, size_t index, int n)
{
    BYTE* p = m_data.get();
    for (int i = n - 1; i >= 0; --i) {
        p[index + static_cast<size_t>(i)] = static_cast<BYTE>(value & 0xFF);
        value >>= 8;
    }
}

int CQsnWriteStream::WriteGrowing(DWORD value, int n)
{
    if (n < 1 || n > 4) return 0;
    Reserve(static_cast<size_t>(n));
    PutAt(value, m_length, n);
    m_length += static_cast<size_t>(n);
    return n;
}

void CQsnWriteStream::WriteBytes(const void* bytes, size_t count)
{
    if (!count) return;
    Reserve(count);
    std::memcpy(m_data.get() + m_length, bytes, count);
    m_length += count;
}

void CQsnWriteStream::EndRecord()
{
    if (m_recordStart < 0) {
        m_failed = true;
        return;
    }
    const size_t length = m_length - static_cast<size_t>(m_recordStart);
    // The 16-bit length cannot hold it: the save fails.
    if (length > kMaxCount) FailRecord();
    PutAt(static_cast<DWORD>(length & 0xFFFF), static_cast<size_t>(m_recordStart) + 4, 2);
    m_recordStart = -1;
}

void CQsnWriteStream::WriteHeader()
{
    Write(QSN_MAGIC, 4);
    Write(QSN_CURRENT_VERSION, 2);
}

void CQsnWriteStream::WriteStringData(const char* bytes, size_t count, BYTE code)
{
    if (!bytes) count = 0;
    count = WholeCharacterPrefix(bytes, count, kMaxCount, code);
    Write(code, 1);
    Write(static_cast<DWORD>(count), 2);
    WriteBytes(bytes, count);
}

void CQsnWriteStream::WriteCString(const CString& text, BYTE code)
{
    if (RecodesToItself(text.str(), code, QSN_CODE_UTF8)) {
        WriteStringData(text.GetString(), static_cast<size_t>(text.GetLength()), QSN_CODE_UTF8);
        return;
    }
    CString utf8;
    StringCodeToUtf8(text, code, utf8);
    WriteStringData(utf8.GetString(), static_cast<size_t>(utf8.GetLength()), QSN_CODE_UTF8);
}

void CQsnWriteStream::WriteStdString(const std::string& text, BYTE code)
{
    if (RecodesToItself(text, code, QSN_CODE_UTF8)) {
        WriteStringData(text.data(), text.size(), QSN_CODE_UTF8);
        return;
    }
    std::string utf8;
    StringCodeToUtf8(text, code, utf8);
    WriteStringData(utf8.data(), utf8.size(), QSN_CODE_UTF8);
}

void CQsnWriteStream::FailRecord()
{
    m_failed = true;
    // The first record that failed is the one a message names.
    if (m_failedTag != 0 || m_recordStart < 0) return;
    const BYTE* record = m_data.get() + static_cast<size_t>(m_recordStart);
    const auto at = [record](size_t i) { return static_cast<DWORD>(record[i]); };
    m_failedTag = (at(0) << 24) | (at(1) << 16) | (at(2) << 8) | at(3);
    m_failedId = (at(6) << 24) | (at(7) << 16) | (at(8) << 8) | at(9);
}

bool CQsnWriteStream::WriteBlob(const void* bytes, size_t count)
{
    if (count > kMaxCount) {
        FailRecord();
        return false;
    }
    Write(static_cast<DWORD>(count), 2);
    if (bytes) WriteBytes(bytes, count);
    return true;
}

void CQsnWriteStream::WriteIdSpan(std::span<const DWORD> ids)
{
    if (ids.size() > kMaxCount) {
        m_failed = true;
        Write(0, 2);
        return;
    }
    // Room for the count and all ids at once, then a plain loop.
    const size_t bytes = 2 + 4 * ids.size();
    Reserve(bytes);
    BYTE* p = m_data.get() + m_length;
    p[0] = static_cast<BYTE>(ids.size() >> 8);
    p[1] = static_cast<BYTE>(ids.size());
    p += 2;
    for (DWORD id : ids) {
        StoreBigEndian4(p, id);
        p += 4;
    }
    m_length += bytes;
}

bool CQsnWriteStream::WriteFile()
{
    if (m_failed || m_recordStart >= 0 || m_path.IsEmpty() || (m_stored && !m_file)) {
        m_file.reset();  // a started temporary is removed
        return false;
    }
    if (m_file) {
        const bool ok = m_file->Append(m_data.get(), m_length) && m_file->Commit();
        m_file.reset();
        return ok;
    }
    return WriteFileAtomically(m_path, m_data.get(), m_length);
}

size_t CQsnWriteStream::CopyTo(CQsnReadStream& reader) const
{
    reader.SetData(std::vector<BYTE>(GetData(), GetData() + m_length));
    return m_length;
}

// ---------------------------------------------------------------------------------------------
// Character sets

CString ConvertCodePage(const CString& text, UINT fromCodePage, UINT toCodePage)
{
    const std::string src(text.GetString());  // ends at the first NUL
    std::string out = WideToMultiByte(toCodePage, MultiByteToWide(fromCodePage, src));
    out.resize(std::strlen(out.c_str()));
    return CString(std::move(out));
}

void StringCodeToUtf8(const CString& source, BYTE code, CString& target) { CodeToUtf8(source, code, target); }
void StringCodeToUtf8(const std::string& source, BYTE code, std::string& target) { CodeToUtf8(source, code, target); }
void Utf8ToStringCode(const CString& source, BYTE code, CString& target) { Utf8ToCode(source, code, target); }
void Utf8ToStringCode(const std::string& source, BYTE code, std::string& target) { Utf8ToCode(source, code, target); }
void RecodeString(const CString& source, BYTE fromCode, CString& target, BYTE toCode) { Recode(source, fromCode, target, toCode); }
void RecodeString(const std::string& source, BYTE fromCode, std::string& target, BYTE toCode)
{
    Recode(source, fromCode, target, toCode);
}
