// Text styles. Every free text of a score names a style by its index in the score's style table
// (CETextStyleMgr); indexes 0 to 4 are the standard styles (Default, Lyric, Title, Composer, Part
// names). CETextStyleLib is the same table kept in the library file "Kantorel.tsl" outside any score.
#pragma once

#include "platform/core/CString.h"
#include "res/strings/StringIds.h"  // IDS_TEXTSTYLE_*: the names of the standard styles

#include <map>
#include <string>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;

constexpr size_t TEXT_STYLE_NAME_SIZE = 64;     // at most 63 characters
constexpr size_t TEXT_STYLE_RECORD_SIZE = 132;  // the record in the library file
constexpr int STANDARD_TEXT_STYLE_COUNT = 5;

struct tagETextStyle {
    char name[TEXT_STYLE_NAME_SIZE] = {};
    LOGFONT font;
    COLORREF color = 0;  // 0x00BBGGRR
    int32_t extra = 0;   // carried with the style, no meaning here
};

// Same colour, extra word, lfHeight, lfWidth, lfItalic, lfUnderline, name and face name (byte for
// byte); the other font fields (weight among them) are not compared.
bool IsSameTextStyle(const tagETextStyle& a, const tagETextStyle& b);

// The 132-byte little-endian record of the library file, field by field. Parsing keeps the name and
// face name terminated.
void StoreTextStyleRecord(const tagETextStyle& style, BYTE* record);
void ParseTextStyleRecord(const BYTE* record, tagETextStyle& style);

class CETextStyleMgr {
public:
    // Five zeroed records set to the standard styles.
    CETextStyleMgr();
    virtual ~CETextStyleMgr() = default;
    CETextStyleMgr(const CETextStyleMgr&) = default;
    CETextStyleMgr& operator=(const CETextStyleMgr&) = default;

    // Array operations. Element access outside the table throws std::out_of_range.
    int GetSize() const { return static_cast<int>(m_styles.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    // New records are zero-filled.
    void SetSize(int size);
    const tagETextStyle& GetAt(int index) const { return m_styles.at(static_cast<size_t>(index)); }
    tagETextStyle& ElementAt(int index) { return m_styles.at(static_cast<size_t>(index)); }
    const tagETextStyle& operator[](int index) const { return GetAt(index); }
    tagETextStyle& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, const tagETextStyle& style) { ElementAt(index) = style; }
    int Add(const tagETextStyle& style);
    void RemoveAll() { m_styles.clear(); }
    void Copy(const CETextStyleMgr& other) { m_styles = other.m_styles; }

    // Writes name, lfHeight, lfCharSet and face name of records 0 to 4 (and weight, italic and
    // colour where the standard styles give them); grows the table to five when it is shorter.
    void SetDefaultStyles();

    // Score-file form. Name and face name are written up to their terminators with code 1; Read
    // takes strings of any code and length and cuts them to the fields. Read returns false (the
    // stream marked overrun) for a count that cannot fit the bytes left; a table read with fewer
    // than five styles gets the missing standard styles.
    void Write(CQsnWriteStream& stream) const;
    bool Read(CQsnReadStream& stream);
    void WriteStyle(CQsnWriteStream& stream, int index) const;
    void ReadStyle(CQsnReadStream& stream, int index);

    // Index of the first style equal by IsSameTextStyle, or -1.
    int FindStyle(const tagETextStyle& style) const;
    // Index here of a style equal to source's style at index, appending a copy when there is none.
    // An index outside the source throws std::invalid_argument.
    int ImportStyle(const CETextStyleMgr& source, int index);
    // Imports every source style in order; map[source index] := index here (existing keys stay).
    void MergeStyles(const CETextStyleMgr& source, std::map<int, int>& map);
    // The same with the target named: target.MergeStyles(source, map).
    static void Merge(const CETextStyleMgr& source, CETextStyleMgr& target, std::map<int, int>& map)
    {
        target.MergeStyles(source, map);
    }

    bool operator==(const CETextStyleMgr& other) const;

protected:
    std::vector<tagETextStyle> m_styles;
};

// The library file: "KTSL", the version word 0x01000000 (little-endian) and 132-byte records.
class CETextStyleLib : public CETextStyleMgr {
public:
    // Loads the user's library, else the program's copy; an empty library when neither reads.
    CETextStyleLib();
    // The same with the two paths given.
    CETextStyleLib(const CString& userPath, const CString& programPath);
    // Saves to the user's path when the styles changed since loading, unless the file found was
    // damaged (it is then left as it is).
    ~CETextStyleLib() override;
    CETextStyleLib(const CETextStyleLib&) = delete;
    CETextStyleLib& operator=(const CETextStyleLib&) = delete;

    // True when a file was read and ended exactly after a record.
    bool Load();
    // Writes every record to the user's path (atomically); false when that fails.
    bool Save();
    // Index of the first style whose name equals the text (case-sensitive), or -1.
    int FindByName(const CString& name) const;

    // False after a load that found a file it could not read or whose header is wrong.
    bool LoadedCleanly() const { return m_loadedCleanly; }
    // True when the styles differ from what was loaded or last saved.
    bool IsModified() const;

    // Parses library file bytes into styles; false for a bad header. *exact (when given) tells
    // whether the data ended exactly after a record.
    static bool ParseLibrary(const std::string& bytes, std::vector<tagETextStyle>& styles, bool* exact = nullptr);
    static std::string FormatLibrary(const std::vector<tagETextStyle>& styles);

    static constexpr size_t kMaxFileSize = 16u << 20;

private:
    CString m_userPath;
    CString m_programPath;
    std::vector<tagETextStyle> m_saved;
    bool m_loadedCleanly = true;
};

// The user's library ("Kantorel.tsl" in the user data folder) and the program's copy.
CString GetTextStyleLibraryPath();
CString GetProgramTextStyleLibraryPath();
