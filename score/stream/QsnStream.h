// Score-file streams. A score file is read whole into a CQsnReadStream and parsed from memory; it
// is written into a growable CQsnWriteStream and stored in one piece. Every integer is big-endian.
//
// Compound values: a string is a code byte (from file version 583; 1 Windows-1252, 2 code page
// 932, 3 UTF-8), a 16-bit byte count and the bytes; an id list is a 16-bit count and 32-bit ids; a
// blob or byte vector is a 16-bit length and the bytes.
//
// The reader is bounded (a CByteReader over its bytes): a read past the end yields zeros, moves to
// the end and sets a sticky overrun flag, which the load driver reports as a corrupted file. The writer keeps a sticky
// failure flag for values it cannot store whole (a record over 65535 bytes, an oversized blob).
#pragma once

#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"
#include "platform/core/CString.h"
#include "score/stream/DrumMap.h"

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class IScoreDocument;
class CQsnWriteStream;

// String encoding codes.
constexpr BYTE QSN_CODE_1252 = 1;
constexpr BYTE QSN_CODE_932 = 2;
constexpr BYTE QSN_CODE_UTF8 = 3;

// The file version this program writes, and the first version with string code bytes.
constexpr WORD QSN_CURRENT_VERSION = 585;
constexpr WORD QSN_VERSION_STRING_CODES = 583;
constexpr DWORD QSN_MAGIC = 0x51534E20;  // "QSN "
// A score file larger than this is not read (ReadFile fails): far beyond any real score, it keeps a
// damaged or hostile file from taking the memory.
constexpr size_t QSN_MAX_FILE_SIZE = kMaxScoreFileSize;

class CQsnReadStream {
public:
    CQsnReadStream(const CString& path, IScoreDocument* document);
    // Over a writer's bytes (no file header: reading starts at the first record); version 585.
    CQsnReadStream(const CQsnWriteStream& writer, IScoreDocument* document);
    CQsnReadStream(const CQsnReadStream&) = delete;
    CQsnReadStream& operator=(const CQsnReadStream&) = delete;
    CQsnReadStream(CQsnReadStream&&) = default;
    CQsnReadStream& operator=(CQsnReadStream&&) = default;

    CString GetPath() const { return m_path; }
    IScoreDocument* GetDocument() const { return m_document; }

    // Reads the whole file at the path; false when it is not a regular file, is larger than
    // QSN_MAX_FILE_SIZE, or cannot be read whole.
    bool ReadFile();
    // Replaces the data (used by CQsnWriteStream::CopyTo and by callers that hold bytes already).
    void SetData(std::vector<BYTE> data);
    // Gives the memory of the data's whole pages before the position back, for a reader that will
    // not go back there: those bytes must not be read afterwards (a file's block goes back a whole
    // huge page at a time, for the load's next blocks to reuse). A load that reads
    // its records once lets the file's bytes go as it goes, so that the file and the objects made
    // from it are not held in full at the same time.
    void ReleaseDataBefore(size_t position);

    // The next n bytes (1, 2 or 4) as an unsigned big-endian number stored into dest; returns n.
    template <class T>
    int Read(T& dest, int n)
    {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "Read takes an integer destination");
        dest = static_cast<T>(ReadUnsigned(n));
        return n;
    }
    DWORD ReadUnsigned(int n) { return m_reader.ReadUnsigned(n, ByteOrder::Big); }
    BYTE ReadByte() { return static_cast<BYTE>(ReadUnsigned(1)); }
    WORD ReadWord() { return static_cast<WORD>(ReadUnsigned(2)); }
    DWORD ReadDword() { return ReadUnsigned(4); }

    // Copy the next n bytes in file order (zero-filled past the end).
    void ReadBytes(void* dest, size_t n) { m_reader.ReadBytes(dest, n); }
    void ReadBlock(void* dest, size_t n) { ReadBytes(dest, n); }

    void ReadHeader();

    CString ReadCString(BYTE wantedCode);
    std::string ReadStdString(BYTE wantedCode);
    // Reads a string into a fixed buffer, always terminated; bytes after a stored terminator stay.
    void ReadStringToBuffer(char* buffer, size_t size, BYTE wantedCode);
    // Reads a blob into dest, copying at most destSize bytes; the position moves past the whole
    // blob. Returns the stored length.
    size_t ReadBlob(void* dest, size_t destSize);
    void ReadIdList(std::vector<DWORD>& ids);
    // The same into any id list that clears, resizes and walks like a vector (a linked-id row, or
    // the handle of a table's row).
    template <class IdList> void ReadIdList(IdList&& ids)
    {
        const size_t count = ReadUnsigned(2);
        if (!FitsCount(count, 4)) {
            ids.clear();
            return;
        }
        ids.resize(count);
        // FitsCount made sure that all the ids are there: they are read without a check each.
        const BYTE* p = m_reader.TakeWhole(count * 4);
        DWORD* out = ids.data();
        for (size_t i = 0; i < count; ++i, p += 4) out[i] = LoadBigEndian4(p);
    }
    std::vector<BYTE> ReadByteVector();

    DWORD GetMagic() const { return m_magic; }
    WORD GetVersion() const { return m_version; }
    void SetMagic(DWORD magic) { m_magic = magic; }
    void SetVersion(WORD version) { m_version = version; }

    size_t GetSize() const { return m_reader.Size(); }
    size_t GetPosition() const { return m_reader.Position(); }
    size_t GetRemaining() const { return m_reader.Remaining(); }
    bool AtEnd() const { return m_reader.AtEnd(); }
    // Moves to an absolute position; a position past the end moves to the end and sets the overrun.
    void SetPosition(size_t position) { m_reader.Seek(position); }
    void Skip(size_t n) { m_reader.Skip(n); }
    // False (the stream overrun, at the end) when count items of at least itemSize bytes each
    // cannot fit in the bytes left.
    bool FitsCount(size_t count, size_t itemSize) { return m_reader.FitsCount(count, itemSize); }
    // True once any read went past the end of the data.
    bool IsOverrun() const { return m_reader.IsOverrun(); }
    // Marks the data as ended early (a count that cannot fit); the position stays.
    void SetOverrun() { m_reader.SetOverrun(); }
    // The byte reader under the stream, for codecs shared with other formats.
    CByteReader& GetByteReader() { return m_reader; }
    // The next n bytes when all are there (the position moves past them), else null and nothing
    // changes: see CQsnFields.
    const BYTE* TakeWhole(size_t n) { return m_reader.TakeWhole(n); }

    static DWORD LoadBigEndian2(const BYTE* p) { return (DWORD{p[0]} << 8) | p[1]; }
    static DWORD LoadBigEndian4(const BYTE* p)
    {
        return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3];
    }

    CDrumMap& GetDefaultDrumMap() { return m_defaultDrumMap; }

private:
    // Reads the code byte (when the version has one) and the count; false when they do not fit.
    void ReadStringRaw(BYTE& code, std::string& bytes);

    // The reader points into m_data (bytes handed over) or m_file (a file read); moving either
    // keeps its buffer, so a moved stream's reader stays valid.
    std::vector<BYTE> m_data;
    CFileBytes m_file;
    size_t m_released = 0;   // the bytes of the data given back (ReleaseDataBefore)
    CByteReader m_reader;
    CString m_path;
    IScoreDocument* m_document = nullptr;
    DWORD m_magic = 0;
    WORD m_version = 0;
    CDrumMap m_defaultDrumMap;
};

// A run of fixed-size fields of a record, read with one bounds check for the whole run: the
// record readers read each field through it, in order, and the run's size must be the sum of the
// fields read. Where fewer bytes are left than the run takes, each field is read from the stream
// one by one as before (what fits, then zeros and the overrun), so a short record reads the same.
// No other read of the stream may come between the run's fields.
class CQsnFields {
public:
    CQsnFields(CQsnReadStream& stream, size_t bytes) : m_stream(stream), m_p(stream.TakeWhole(bytes)) {}
    CQsnFields(const CQsnFields&) = delete;
    CQsnFields& operator=(const CQsnFields&) = delete;

    BYTE Byte()
    {
        if (!m_p) return m_stream.ReadByte();
        return *m_p++;
    }
    WORD Word()
    {
        if (!m_p) return m_stream.ReadWord();
        const DWORD v = CQsnReadStream::LoadBigEndian2(m_p);
        m_p += 2;
        return static_cast<WORD>(v);
    }
    DWORD Dword()
    {
        if (!m_p) return m_stream.ReadDword();
        const DWORD v = CQsnReadStream::LoadBigEndian4(m_p);
        m_p += 4;
        return v;
    }

private:
    CQsnReadStream& m_stream;
    const BYTE* m_p;   // null: the run did not fit, each field is read from the stream
};

class CQsnWriteStream {
public:
    static constexpr size_t kInitialCapacity = 102400;
    static constexpr size_t kMaxCount = 0xFFFF;

    explicit CQsnWriteStream(const CString& path = CString());
    CQsnWriteStream(const CQsnWriteStream&) = delete;
    CQsnWriteStream& operator=(const CQsnWriteStream&) = delete;

    // Makes room for at least this many bytes in all, in one step: a writer that knows about how
    // much it will write (a score saved again) asks once instead of doubling its way up. A writer
    // that streams to its file (StreamToFile) needs no room and ignores it.
    void ReserveTotal(size_t bytes);

    // Lets a writer with a path store its finished records in the save's temporary file while it
    // goes on writing, so that a large file is neither held whole in memory nor written only at
    // the end; WriteFile then stores the rest and finishes the save. Bytes still patchable (the
    // open record) stay in memory. From the first stored bytes on, GetData, GetBytes and CopyTo
    // hold only the bytes not stored yet. Where the temporary cannot be made, the writer keeps all
    // its bytes as usual.
    void StreamToFile() { m_streaming = !m_path.IsEmpty(); }

    // Appends the low n bytes (1, 2 or 4) of the value, most significant first; returns n.
    int Write(DWORD value, int n)
    {
        // Inline while the buffer has room; growing and bad sizes go out of line.
        if (n < 1 || n > 4 || m_length + static_cast<size_t>(n) >= m_capacity) return WriteGrowing(value, n);
        BYTE* p = m_data.get() + m_length;
        for (int i = n - 1; i >= 0; --i) {
            p[i] = static_cast<BYTE>(value & 0xFF);
            value >>= 8;
        }
        m_length += static_cast<size_t>(n);
        return n;
    }
    void WriteBytes(const void* bytes, size_t count);

    // The record's head: tag, 16-bit length (EndRecord fills it in) and id. Inline: every element
    // of a score writes one.
    void BeginRecord(DWORD tag, DWORD id)
    {
        if (m_recordStart >= 0) m_failed = true;  // records never nest
        constexpr size_t kHead = 10;
        if (m_length + kHead >= m_capacity) Reserve(kHead);
        BYTE* p = m_data.get() + m_length;
        StoreBigEndian4(p, tag);
        p[4] = 0;
        p[5] = 0;
        StoreBigEndian4(p + 6, id);
        m_recordStart = static_cast<long long>(m_length);
        m_length += kHead;
    }
    void EndRecord();
    void WriteHeader();

    // Code byte, 16-bit count and the bytes. A text longer than 65535 bytes is cut at the last whole
    // character that fits, so the count always equals the bytes written.
    void WriteStringData(const char* bytes, size_t count, BYTE code);
    // The caller names the code of its in-memory text; the file always gets UTF-8 (code 3).
    void WriteCString(const CString& text, BYTE code);
    void WriteStdString(const std::string& text, BYTE code);
    // 16-bit count and the bytes; a blob over 65535 bytes is refused (nothing written, the writer
    // fails) and the result is false.
    bool WriteBlob(const void* bytes, size_t count);
    void WriteIdList(const std::vector<DWORD>& ids) { WriteIdSpan(ids); }
    // Any other contiguous id list (a linked-id row).
    template <class IdList>
        requires requires(const IdList& list) { list.data(); list.size(); }
    void WriteIdList(const IdList& ids)
    {
        WriteIdSpan(std::span<const DWORD>(ids.data(), ids.size()));
    }
    void WriteIdSpan(std::span<const DWORD> ids);

    // Stores the bytes at the path: a temporary file in the same folder, flushed, then renamed over
    // the target. On any failure the old file stays and the result is false. A writer that has
    // failed (see HasFailed) refuses to store, and so does a streaming writer a second time (its
    // stored bytes are no longer held).
    bool WriteFile();

    // Gives the reader a copy of the written bytes; returns their count.
    size_t CopyTo(CQsnReadStream& reader) const;

    // Stores the low n bytes of the value at index, most significant first (index + n <= length).
    // Bytes already stored in the file cannot change: patching them fails the writer.
    void PutBigEndian(DWORD value, size_t index, int n);

    const BYTE* GetData() const { return m_data.get(); }
    // All bytes written, stored ones included.
    size_t GetLength() const { return m_stored + m_length; }
    // A copy of what was written (not stored yet).
    std::vector<BYTE> GetBytes() const { return std::vector<BYTE>(GetData(), GetData() + m_length); }
    size_t GetCapacity() const { return m_capacity; }
    CString GetPath() const { return m_path; }
    void SetPath(const CString& path) { m_path = path; }
    bool IsRecordOpen() const { return m_recordStart >= 0; }

    // True when something could not be stored whole (record too long, nested record, blob too long).
    bool HasFailed() const { return m_failed; }
    void SetFailed() { m_failed = true; }
    // The tag and id of the first record that could not be stored whole (0 when none did).
    DWORD GetFailedTag() const { return m_failedTag; }
    DWORD GetFailedId() const { return m_failedId; }

private:
    struct FreeBytes {
        void operator()(BYTE* p) const { std::free(p); }
    };

    // Makes room for n more bytes (they stay below the capacity).
    void Reserve(size_t n);
    static void StoreBigEndian4(BYTE* p, DWORD value)
    {
        p[0] = static_cast<BYTE>(value >> 24);
        p[1] = static_cast<BYTE>(value >> 16);
        p[2] = static_cast<BYTE>(value >> 8);
        p[3] = static_cast<BYTE>(value);
    }
    // PutBigEndian at an index into m_data.
    void PutAt(DWORD value, size_t index, int n);
    // Moves the bytes to a buffer of the given capacity (never below the length).
    void Reallocate(size_t capacity);
    int WriteGrowing(DWORD value, int n);
    // Hands the bytes before the open record to the file (streaming); false when it took none.
    bool Spill();
    // Sets the failure and remembers the open record's tag and id (the first one only).
    void FailRecord();

    // A plain heap block, not a vector: growing it neither zero-fills the new room nor, for a
    // large block, copies the bytes (the allocator remaps the pages).
    std::unique_ptr<BYTE, FreeBytes> m_data;
    size_t m_capacity = 0;
    size_t m_length = 0;        // the bytes in m_data (those after the stored ones)
    size_t m_stored = 0;        // the bytes handed to m_file
    long long m_recordStart = -1;  // in m_data
    bool m_streaming = false;
    std::unique_ptr<CAtomicFileWriter> m_file;
    CString m_path;
    bool m_failed = false;
    DWORD m_failedTag = 0;
    DWORD m_failedId = 0;
};

// Character-set conversion between Windows code pages through UTF-16; the result ends at the first
// NUL of the source.
CString ConvertCodePage(const CString& text, UINT fromCodePage, UINT toCodePage);

// Code 1 -> UTF-8 from Windows-1252, 2 from code page 932, 3 copies; other codes leave target alone.
void StringCodeToUtf8(const CString& source, BYTE code, CString& target);
void StringCodeToUtf8(const std::string& source, BYTE code, std::string& target);
// UTF-8 -> code 1, 2 or 3 (copy); other codes leave target alone.
void Utf8ToStringCode(const CString& source, BYTE code, CString& target);
void Utf8ToStringCode(const std::string& source, BYTE code, std::string& target);
// Any code to any code, through UTF-8.
void RecodeString(const CString& source, BYTE fromCode, CString& target, BYTE toCode);
void RecodeString(const std::string& source, BYTE fromCode, std::string& target, BYTE toCode);
