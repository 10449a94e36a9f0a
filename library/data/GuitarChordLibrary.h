// The guitar chord library: chord records in order, looked up by label, one of each label's
// diagrams marked primary. The library file (".GCL") is "glib", a version, a count and the
// records; the built-in table is a packed form of the same records kept as program resource data.
#pragma once

#include "library/data/GuitarChordRecord.h"
#include "res/strings/StringIds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr UINT IDR_GUITAR_CHORDS = 73;
constexpr const char* kUserChordLibraryFile = "Kantorel.GCL";
constexpr const char* kProgramChordLibraryFile = "chords.dat";

// Orderings: -1, 0 or 1. Texts compare byte-wise (case folded to ASCII where case is ignored), so
// the order is the same under every locale.
int CompareChordNotes(BYTE a, BYTE b);
int CompareChordLabels(const CGuitarChunkData& a, const CGuitarChunkData& b);
int CompareChordShapes(const CGuitarChunkData& a, const CGuitarChunkData& b);
int CompareChords(const CGuitarChunkData& a, const CGuitarChunkData& b);

CString GetUserChordLibraryPath();
// "chords.dat" in the program folder, or in the folder set here (tests; empty resets).
CString GetProgramChordLibraryPath();
void SetProgramChordLibraryFolder(const CString& folder);

class CGuchLibrary {
public:
    static constexpr uint32_t kTag = 0x62696C67;   // "glib"
    static constexpr uint32_t kVersion = 3;
    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kRecordSize = 56;
    static constexpr size_t kOldRecordSize = 70;   // versions 0-2: 14 skipped bytes, then the record
    static constexpr BYTE kPrimary = 0x80;
    static constexpr DWORD kStateOwnEcho = 0x0001;
    static constexpr DWORD kStateModified = 0x8000;

    // Replaces the content from a library file: the number of records, or -1 when the file was
    // not usable (a wrong tag or version also shows message 161 and loads the built-in table).
    int Read(const CString& path);
    // The same from the file's bytes.
    int ReadBytes(const BYTE* data, size_t size);
    // Writes a version 3 file beside the target and renames it over the target when whole; a
    // failure shows the file-error box and leaves the old file. Returns 0.
    int Write(const CString& path) const;
    // The file's bytes as Write writes them.
    std::vector<BYTE> ToBytes() const;
    // Replaces the content from the packed built-in table (resource data); the number of records,
    // 0 when the resource is missing or unusable (the content then stays).
    int LoadBuiltIn(UINT id = IDR_GUITAR_CHORDS);
    int LoadPacked(const BYTE* data, size_t size);
    // Moves every barre one fret up (direction below 0) or down.
    void ShiftBarreFrets(int direction);

    // User file, then the program's file, then message 160. Returns the last result.
    int LoadDefault();
    int LoadProgramLibrary();

    int GetSize() const { return static_cast<int>(m_records.size()); }
    bool IsEmpty() const { return m_records.empty(); }
    // Index outside the library: std::invalid_argument.
    const CGuitarChunkData& GetAt(int index) const;
    CGuitarChunkData& ElementAt(int index);
    // -1 when the index is outside, else 0.
    int CopyTo(int index, CGuitarChunkData& record) const;
    int SetFrom(int index, const CGuitarChunkData& record);
    int Append(const CGuitarChunkData& record);
    void RemoveAt(int index, int count = 1);
    void RemoveAll() { m_records.clear(); }
    const std::vector<CGuitarChunkData>& GetRecords() const { return m_records; }

    int FindLabel(const CGuitarChunkData& chord, int start) const;
    // Same label and diagram, whatever the primary flag.
    int FindChord(const CGuitarChunkData& chord) const;
    struct tagLabelCount {
        int count = 0;
        int position = -1;
    };
    tagLabelCount CountLabel(int index) const;
    // Marks the record primary among its label; returns how many records carry that label.
    int SetPrimary(int index);
    // By CompareChords; equal records keep their order.
    void Sort();

    int GetCurrent() const { return m_current; }
    void SetCurrent(int index);
    DWORD GetState() const { return m_state; }
    void SetState(DWORD mask, DWORD bits) { m_state = bits | (m_state & ~mask); }

private:
    void CheckIndex(int index) const;

    std::vector<CGuitarChunkData> m_records;
    int m_current = -1;
    DWORD m_state = 0;
};
