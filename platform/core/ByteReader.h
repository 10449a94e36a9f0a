// The bounded byte layer: every reader of outside bytes (files, registry values, score records)
// reads through CByteReader, and every fixed binary layout is built with CByteWriter.
//
// CByteReader never reads outside its span. A read past the end yields zeros (for a byte block:
// the bytes that are there, then zeros), moves to the end and sets a sticky overrun flag; so does
// a count of items that exceeds the bytes left, a skip past the end and a seek past the end. A
// parser reads its fields without checking each one and asks IsOverrun once.
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class ByteOrder { Little, Big };

class CByteReader {
public:
    CByteReader() = default;
    CByteReader(const BYTE* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    explicit CByteReader(std::span<const BYTE> bytes) : CByteReader(bytes.data(), bytes.size()) {}
    explicit CByteReader(const std::vector<BYTE>& bytes) : CByteReader(bytes.data(), bytes.size()) {}
    explicit CByteReader(const std::string& bytes)
        : CByteReader(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())
    {
    }

    // An unsigned number of n bytes (1 to 4; any other n reads nothing and answers 0).
    DWORD ReadUnsigned(int n, ByteOrder order)
    {
        // Inline for the common case, a whole number inside the data; the rest is out of line.
        if (n < 1 || n > 4 || Remaining() < static_cast<size_t>(n)) return ReadUnsignedAtEnd(n);
        const BYTE* p = m_data + m_position;
        m_position += static_cast<size_t>(n);
        DWORD v = 0;
        if (order == ByteOrder::Big) {
            for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
        } else {
            for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
        }
        return v;
    }
    BYTE U8() { return static_cast<BYTE>(ReadUnsigned(1, ByteOrder::Little)); }
    int8_t S8() { return static_cast<int8_t>(U8()); }
    WORD U16LE() { return static_cast<WORD>(ReadUnsigned(2, ByteOrder::Little)); }
    WORD U16BE() { return static_cast<WORD>(ReadUnsigned(2, ByteOrder::Big)); }
    int16_t S16LE() { return static_cast<int16_t>(U16LE()); }
    int16_t S16BE() { return static_cast<int16_t>(U16BE()); }
    DWORD U32LE() { return ReadUnsigned(4, ByteOrder::Little); }
    DWORD U32BE() { return ReadUnsigned(4, ByteOrder::Big); }
    LONG S32LE() { return static_cast<LONG>(U32LE()); }
    LONG S32BE() { return static_cast<LONG>(U32BE()); }
    WORD U16(ByteOrder order) { return static_cast<WORD>(ReadUnsigned(2, order)); }
    DWORD U32(ByteOrder order) { return ReadUnsigned(4, order); }

    // Copies the next n bytes; past the end the rest of dest is zero-filled and the overrun set.
    void ReadBytes(void* dest, size_t n);
    // The next n bytes; only those that are there when fewer are left (the overrun is then set).
    std::span<const BYTE> TakeBytes(size_t n);
    std::vector<BYTE> ReadByteVector(size_t n);
    std::string ReadString(size_t n);

    // A count of items of itemSize bytes each, checked against the bytes left: a count that cannot
    // fit sets the overrun, moves to the end and answers false.
    bool FitsCount(size_t count, size_t itemSize)
    {
        // Inline: a score record checks a count or two of every record; the failure is out of line.
        if (itemSize == 0 || count <= Remaining() / itemSize) return true;
        Exhaust();
        return false;
    }
    // The next n bytes when all of them are there (the position moves past them); null, and
    // nothing changes, when fewer are left. A parser reads a run of fixed fields from the pointer
    // with one check, and falls back to reading them one by one where the run does not fit.
    const BYTE* TakeWhole(size_t n)
    {
        if (n > Remaining()) return nullptr;
        const BYTE* p = m_data + m_position;
        m_position += n;
        return p;
    }

    size_t Position() const { return m_position; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_position; }
    bool AtEnd() const { return m_position >= m_size; }
    const BYTE* Data() const { return m_data; }
    void Skip(size_t n);
    // An absolute position; past the end moves to the end and sets the overrun.
    void Seek(size_t position)
    {
        if (position > m_size) {
            Exhaust();
            return;
        }
        m_position = position;
    }

    bool IsOverrun() const { return m_overrun; }
    // Marks the data as ended early (a parser found a count that cannot be right); the position
    // stays where it is.
    void SetOverrun() { m_overrun = true; }

private:
    // Moves to the end and sets the overrun.
    void Exhaust();
    // A read of n bytes that is invalid or does not fit: 0, and the end reached for a valid n.
    DWORD ReadUnsignedAtEnd(int n);

    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_overrun = false;
};

// Builds a byte layout in a growable buffer.
class CByteWriter {
public:
    void PutUnsigned(DWORD value, int n, ByteOrder order);
    void U8(BYTE v) { m_bytes.push_back(v); }
    void U16LE(WORD v) { PutUnsigned(v, 2, ByteOrder::Little); }
    void U16BE(WORD v) { PutUnsigned(v, 2, ByteOrder::Big); }
    void U32LE(DWORD v) { PutUnsigned(v, 4, ByteOrder::Little); }
    void U32BE(DWORD v) { PutUnsigned(v, 4, ByteOrder::Big); }
    void U16(WORD v, ByteOrder order) { PutUnsigned(v, 2, order); }
    void U32(DWORD v, ByteOrder order) { PutUnsigned(v, 4, order); }
    void PutBytes(const void* bytes, size_t n);
    void PutString(const std::string& text) { PutBytes(text.data(), text.size()); }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::vector<BYTE> Take() { return std::move(m_bytes); }
    void Reserve(size_t n) { m_bytes.reserve(n); }

private:
    std::vector<BYTE> m_bytes;
};

// Reads the whole regular file at path. Fails at once (never blocks) on anything that is not a
// regular file (a FIFO, a device, a folder), on a file larger than limit (checked before reading),
// on a missing or unreadable file and on a read that ends short.
std::optional<std::vector<BYTE>> ReadFileBytes(const std::string& path, size_t limit);
// Why ReadFileBytes gave nothing: no such file (or folder on the way), not a regular file, larger
// than the limit, or there but not readable (no permission, a read error, a file that shrank).
enum class FileReadFailure { None, Missing, NotRegularFile, TooLarge, Unreadable };
// The same, telling why it failed (None when it read the file).
std::optional<std::vector<BYTE>> ReadFileBytes(const std::string& path, size_t limit, FileReadFailure& failure);

// A file's bytes in memory mapped for them alone, aligned to 2 MB: the whole 2 MB pages the file
// fills (and a last one it fills to at least kHugePageBlockFrom) are advised as huge pages, and
// every page is made in one call before the read fills it.
// A fresh process would otherwise fault the block in 4 kB at a time, one fault per page the read
// touches; the block needs no clearing either (a vector zero-fills its room first).
class CFileBytes {
public:
    CFileBytes() = default;
    CFileBytes(CFileBytes&& other) noexcept;
    CFileBytes& operator=(CFileBytes&& other) noexcept;
    CFileBytes(const CFileBytes&) = delete;
    CFileBytes& operator=(const CFileBytes&) = delete;
    ~CFileBytes() { Release(); }

    // Reads size bytes from the descriptor into a new block; false (nothing held) when the memory
    // cannot be had or the read ends short (an error, or the file shrank while it was read).
    bool Read(int fd, size_t size);
    void Release() noexcept;
    BYTE* data() { return m_bytes; }
    const BYTE* data() const { return m_bytes; }
    size_t size() const { return m_size; }
    // Gives the block's whole 2 MB pages before the position back (see UnmapHugePageBlock: while
    // a CHugePageBlockReuse lives they are carved again, their pages in place), for a reader that
    // will not go back there: those bytes must not be read afterwards.
    void GiveBackBefore(size_t position) noexcept;

private:
    BYTE* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_givenBack = 0;   // the bytes at the start given back (whole 2 MB pages)
};
// ReadFileBytes into such a block.
std::optional<CFileBytes> ReadFileBlock(const std::string& path, size_t limit, FileReadFailure& failure);

// Size limits of the kinds of file read whole.
constexpr size_t kMaxSettingsFileSize = 64u << 20;   // a registry hive
constexpr size_t kMaxLibraryFileSize = 16u << 20;    // a library or template file
constexpr size_t kMaxScoreFileSize = 256u << 20;     // a score file
constexpr size_t kMaxImageFileSize = 256u << 20;     // a picture or a scanned page

// LOGFONT fields as stored: the five 32-bit numbers (height, width, escapement, orientation,
// weight), then the eight bytes (italic, underline, strike-out, character set, output precision,
// clip precision, quality, pitch and family), in the given byte order. The face name is stored
// differently by each format and is left to the caller, except in the fixed record below.
constexpr size_t LOGFONT_FIELDS_SIZE = 28;
void ReadLogFontFields(CByteReader& in, ByteOrder order, LOGFONT& font);
void WriteLogFontFields(CByteWriter& out, ByteOrder order, const LOGFONT& font);

// The fixed 60-byte font record: the fields little-endian, then the 32-byte face name field.
// Reading always terminates the face name.
constexpr size_t LOGFONT_RECORD_SIZE = LOGFONT_FIELDS_SIZE + LF_FACESIZE;
void ReadLogFontRecord(CByteReader& in, LOGFONT& font);
void WriteLogFontRecord(CByteWriter& out, const LOGFONT& font);
