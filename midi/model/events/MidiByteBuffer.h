// CMidiByteBuffer: a growable byte buffer with one cursor. Events write their MIDI bytes into one
// and parse their data back from one; the MIDI file reader loads a whole file into one and parses
// it in place. Every read is bounded by the valid bytes: a read that lacks bytes fails and leaves
// the cursor where it was. The buffer also carries the name of the file it was loaded from and the
// text of the last error, so that a reader built on it can report both.
#pragma once

#include "platform/core/ByteReader.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <cstddef>
#include <vector>

class CMidiByteBuffer {
public:
    // Files larger than this are not loaded.
    static constexpr size_t kMaxFileSize = 64u << 20;

    CMidiByteBuffer() = default;
    // An empty buffer that LoadFile fills from the named file.
    explicit CMidiByteBuffer(const char* fileName) : m_fileName(fileName) {}
    // A copy of n bytes, cursor at 0.
    CMidiByteBuffer(const BYTE* bytes, int n);
    explicit CMidiByteBuffer(std::vector<BYTE> bytes);

    // Reads the named regular file whole (at most kMaxFileSize); false when it cannot be read
    // whole, GetLoadFailure then tells why. The cursor is at 0 afterwards.
    bool LoadFile();
    FileReadFailure GetLoadFailure() const { return m_loadFailure; }
    const CString& GetFileName() const { return m_fileName; }

    // The valid length: n <= 0 frees the array; a length between half the capacity and the
    // capacity keeps the array; below half it reallocates to exactly n, above the capacity to
    // max(2 x capacity, n). The cursor is pulled back to n when it lay beyond. False only when n
    // cannot be allocated.
    bool SetLength(LONGLONG n);
    // Room for n bytes at the cursor: the length grows to position + n when fewer remain.
    bool Reserve(size_t n);
    int GetLength() const { return static_cast<int>(Size()); }
    int GetCapacity() const { return m_capacity; }
    const BYTE* GetData() const { return Size() == 0 ? nullptr : Data(); }

    // Writes at the cursor, overwriting what is there and growing the length as needed; the cursor
    // advances. False only when growing failed.
    bool Write(const BYTE* bytes, size_t n);
    bool PutByte(BYTE value) { return Write(&value, 1); }
    bool WriteString(const CString& text);
    bool WriteBE16(WORD value);
    bool PutWordBE(WORD value) { return WriteBE16(value); }
    bool WriteBE32(DWORD value);
    // A variable-length quantity: 7 bits a byte, most significant group first, bit 0x80 on all
    // but the last byte (values above 0x0FFFFFFF keep their low 28 bits).
    bool WriteVarLen(DWORD value);

    // The bytes 0 .. length.
    const std::vector<BYTE>& GetBytes() const;
    size_t GetSize() const { return Size(); }
    void Clear();

    // Reads at the cursor; false (or 0, or an empty string) and the cursor unmoved when too few
    // bytes remain.
    bool ReadByte(BYTE& value)
    {
        if (GetRemaining() < 1) return false;
        value = Data()[m_cursor++];
        return true;
    }
    bool Read(size_t n, BYTE* destination);
    bool ReadBytes(size_t n, std::vector<BYTE>& bytes);
    CString ReadString(int n);
    bool ReadBE16(WORD& value);
    bool ReadBE32(DWORD& value);
    DWORD ReadLE32();
    // A quantity of at most four bytes; false for one cut short or longer.
    bool ReadVarLen(DWORD& value);
    // A quantity of any number of bytes, saturating at 2^31 - 1; false (cursor unmoved, value 0)
    // when the data ends inside it.
    bool ReadVarLen(LONG& value);
    // A chunk header: a four-letter tag read big-endian, then a big-endian size. False with the
    // cursor unmoved when 7 or fewer bytes remain or the tag differs from the expected one.
    bool ReadChunkHeader(DWORD tag, DWORD& size);
    // A chunk header: the tag and the size, both big-endian.
    bool WriteChunkHeader(DWORD tag, DWORD size);

    size_t GetPosition() const { return m_cursor; }
    size_t GetReadPosition() const { return m_cursor; }
    size_t GetRemaining() const { return Size() - m_cursor; }
    void SetReadPosition(size_t position) { m_cursor = position < Size() ? position : Size(); }
    void SetPosition(size_t position) { SetReadPosition(position); }

    // Records the string-table text of the id as the error message; always false, so that a parser
    // records and fails in one step.
    bool SetError(UINT stringId);
    // The same with a text made by the caller.
    bool SetErrorText(const CString& text);
    void ClearError() { m_error.Empty(); }
    CString GetErrorText() const { return m_error; }

private:
    // A large file's bytes as LoadFile read them, in memory of their own (see CFileBytes); they
    // move into m_bytes when the buffer is first written or its vector is asked for.
    const BYTE* Data() const { return m_file.data() ? m_file.data() : m_bytes.data(); }
    size_t Size() const { return m_file.data() ? m_file.size() : m_bytes.size(); }
    // Moves file bytes into m_bytes before the buffer changes.
    void TakeFileBytes();

    CFileBytes m_file;
    std::vector<BYTE> m_bytes;   // size() is the valid length
    int m_capacity = 0;          // bytes allocated, as the length rules count them
    size_t m_cursor = 0;
    CString m_fileName;
    CString m_error;
    FileReadFailure m_loadFailure{};  // None
};

// A four-letter chunk tag as a big-endian number ("MThd" -> 0x4D546864).
constexpr DWORD MidiChunkTag(const char (&letters)[5])
{
    return static_cast<DWORD>(static_cast<BYTE>(letters[0])) << 24 | static_cast<DWORD>(static_cast<BYTE>(letters[1])) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(letters[2])) << 8 | static_cast<DWORD>(static_cast<BYTE>(letters[3]));
}
