/*
 * Keeps tables of text styles and stores them in two forms: inside a score stream, with strings of
 * varying length and big-endian font numbers, and in a library file of fixed little-endian
 * records. The fixed record also serves as the measure of equality, both between tables and
 * between a library and its last saved state. The library object loads on construction, remembers
 * what it loaded, and writes back on destruction if the records differ and the file found was not
 * damaged. Merging tables yields a map from source indexes to target indexes.
 */
#include "library/data/TextStyles.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr const char* kLibraryFileName = "Kantorel.tsl";
constexpr BYTE kLibraryMagic[4] = {'K', 'T', 'S', 'L'};
// Written little-endian, so the file holds the bytes 00 00 00 01 after the magic.
constexpr DWORD kLibraryVersion = 0x01000000;

// One row of the standard table. With setsLook off, weight and italic keep the values the style
// already has, so resetting an edited style does not clear them.
struct StandardStyle {
    UINT nameId;
    LONG height;
    bool setsLook;  // weight, italic and colour are written too
    LONG weight;
    BYTE italic;
    COLORREF color;
};

constexpr StandardStyle kStandardStyles[STANDARD_TEXT_STYLE_COUNT] = {
    {IDS_TEXTSTYLE_DEFAULT, -16, false, 0, 0, 0},
    {IDS_TEXTSTYLE_LYRIC, -13, false, 0, 0, 0},
    {IDS_TEXTSTYLE_TITLE, -32, true, FW_BOLD, 1, 0x000000},
    {IDS_TEXTSTYLE_COMPOSER, -18, true, FW_BOLD, 1, 0x000000},
    {IDS_TEXTSTYLE_PART_NAMES, -12, true, FW_BOLD, 1, 0x000000},
};
// A COLORREF is 0x00BBGGRR, so this is pure blue.
constexpr COLORREF kLyricColor = 0xFF0000;

void ApplyStandardStyle(tagETextStyle& style, int index)
{
    const StandardStyle& s = kStandardStyles[index];
    // The whole field is zeroed because RecordBytes compares all 64 bytes, including those behind
    // the terminator.
    std::memset(style.name, 0, sizeof style.name);
    const CString name = LoadStringText(s.nameId);
    // At most 63 bytes are copied, which leaves the last zero in place as terminator.
    std::memcpy(style.name, name.GetString(), std::min<size_t>(static_cast<size_t>(name.GetLength()), sizeof style.name - 1));
    style.font.lfHeight = s.height;
    style.font.lfCharSet = DEFAULT_CHARSET;
    std::memset(style.font.lfFaceName, 0, sizeof style.font.lfFaceName);
    std::strcpy(style.font.lfFaceName, "Times New Roman");
    if (s.setsLook) {
        style.font.lfWeight = s.weight;
        style.font.lfItalic = s.italic;
        style.color = s.color;
    }
    // The lyric row has setsLook off, so its colour is set here while weight and italic stay
    // untouched.
    if (index == 1) style.color = kLyricColor;
}

// Copies text into a fixed field: at most size - 1 bytes, the rest zero-filled.
void SetField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    // The text also ends at its first zero byte, so nothing behind an embedded terminator gets
    // into the field.
    const size_t n = std::min(strnlen(text.c_str(), text.size()), size - 1);
    std::memcpy(field, text.data(), n);
}

std::string RecordBytes(const std::vector<tagETextStyle>& styles)
{
    // Style i starts at byte i * 132; the five standard styles make 660 bytes.
    std::string bytes(styles.size() * TEXT_STYLE_RECORD_SIZE, '\0');
    for (size_t i = 0; i < styles.size(); ++i)
        StoreTextStyleRecord(styles[i], reinterpret_cast<BYTE*>(&bytes[i * TEXT_STYLE_RECORD_SIZE]));
    return bytes;
}

} // namespace

bool IsSameTextStyle(const tagETextStyle& a, const tagETextStyle& b)
{
    return a.color == b.color && a.extra == b.extra && a.font.lfHeight == b.font.lfHeight &&
           a.font.lfWidth == b.font.lfWidth && a.font.lfItalic == b.font.lfItalic &&
           a.font.lfUnderline == b.font.lfUnderline && std::strncmp(a.name, b.name, sizeof a.name) == 0 &&
           std::strncmp(a.font.lfFaceName, b.font.lfFaceName, sizeof a.font.lfFaceName) == 0;
}

void StoreTextStyleRecord(const tagETextStyle& style, BYTE* record)
{
    // The parts must add up to 132 bytes, since the copy at the end takes that many: 64 for the
    // name, 60 for the font, 4 for the colour and 4 for the extra word.
    CByteWriter out;
    out.Reserve(TEXT_STYLE_RECORD_SIZE);
    out.PutBytes(style.name, TEXT_STYLE_NAME_SIZE);
    WriteLogFontRecord(out, style.font);
    out.U32LE(style.color);
    out.U32LE(static_cast<DWORD>(style.extra));
    std::memcpy(record, out.Bytes().data(), TEXT_STYLE_RECORD_SIZE);
}

void ParseTextStyleRecord(const BYTE* record, tagETextStyle& style)
{
    CByteReader in(record, TEXT_STYLE_RECORD_SIZE);
    in.ReadBytes(style.name, TEXT_STYLE_NAME_SIZE);
    // A stored name may fill all 64 bytes; the last one is given up so that string functions stop
    // inside the field.
    style.name[TEXT_STYLE_NAME_SIZE - 1] = '\0';
    ReadLogFontRecord(in, style.font);
    style.color = in.U32LE();
    style.extra = static_cast<int32_t>(in.U32LE());
}

// ---------------------------------------------------------------------------------------------
// CETextStyleMgr

CETextStyleMgr::CETextStyleMgr()
{
    m_styles.resize(STANDARD_TEXT_STYLE_COUNT);
    SetDefaultStyles();
}

void CETextStyleMgr::SetSize(int size) { m_styles.resize(static_cast<size_t>(std::max(size, 0))); }

int CETextStyleMgr::Add(const tagETextStyle& style)
{
    m_styles.push_back(style);
    return GetUpperBound();
}

void CETextStyleMgr::SetDefaultStyles()
{
    // The table only grows here; styles from index 5 on keep their place and content, and so do
    // the indexes that texts hold.
    if (m_styles.size() < STANDARD_TEXT_STYLE_COUNT) m_styles.resize(STANDARD_TEXT_STYLE_COUNT);
    for (int i = 0; i < STANDARD_TEXT_STYLE_COUNT; ++i) ApplyStandardStyle(m_styles[static_cast<size_t>(i)], i);
}

void CETextStyleMgr::Write(CQsnWriteStream& stream) const
{
    // The count goes first because Read needs it to check the size before it makes room.
    stream.Write(static_cast<DWORD>(m_styles.size()), 4);
    for (int i = 0; i < GetSize(); ++i) WriteStyle(stream, i);
}

void CETextStyleMgr::WriteStyle(CQsnWriteStream& stream, int index) const
{
    const tagETextStyle& style = GetAt(index);
    const LOGFONT& f = style.font;
    // Name and face name are fixed fields: written up to their terminator as Windows-1252, so a
    // reader that copies the stored bytes into a field of the same size gets them whole.
    stream.WriteStringData(style.name, strnlen(style.name, sizeof style.name), QSN_CODE_1252);
    CByteWriter fields;
    WriteLogFontFields(fields, ByteOrder::Big, f);
    stream.WriteBytes(fields.Bytes().data(), fields.Size());
    stream.WriteStringData(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName), QSN_CODE_1252);
    stream.Write(style.color, 4);
    stream.Write(static_cast<DWORD>(style.extra), 4);
}

bool CETextStyleMgr::Read(CQsnReadStream& stream)
{
    const DWORD count = stream.ReadDword();
    // The smallest style: two empty strings and 36 bytes of numbers.
    const size_t smallest = 2 * (stream.GetVersion() >= QSN_VERSION_STRING_CODES ? 3 : 2) + 36;
    // Checked before the resize, so a corrupt count cannot ask for a huge table, and the old table
    // stays as it was. The smallest style takes 42 bytes with string codes and 40 without.
    if (stream.IsOverrun() || !stream.FitsCount(count, smallest)) return false;
    m_styles.resize(count);
    for (DWORD i = 0; i < count; ++i) ReadStyle(stream, static_cast<int>(i));
    // Every table holds the standard styles; a table stored shorter gets the missing ones.
    for (size_t i = m_styles.size(); i < STANDARD_TEXT_STYLE_COUNT; ++i) {
        m_styles.emplace_back();
        ApplyStandardStyle(m_styles.back(), static_cast<int>(i));
    }
    return !stream.IsOverrun();
}

void CETextStyleMgr::ReadStyle(CQsnReadStream& stream, int index)
{
    tagETextStyle& style = ElementAt(index);
    LOGFONT& f = style.font;
    // Any code is accepted: whole strings are converted first and cut afterwards, so no character
    // is split.
    SetField(style.name, sizeof style.name, stream.ReadStdString(QSN_CODE_1252));
    // The font numbers come from the stream's own byte reader, between the two strings, in the
    // order WriteStyle puts them.
    ReadLogFontFields(stream.GetByteReader(), ByteOrder::Big, f);
    SetField(f.lfFaceName, sizeof f.lfFaceName, stream.ReadStdString(QSN_CODE_1252));
    style.color = stream.ReadDword();
    style.extra = static_cast<int32_t>(stream.ReadDword());
}

int CETextStyleMgr::FindStyle(const tagETextStyle& style) const
{
    for (int i = 0; i < GetSize(); ++i) {
        if (IsSameTextStyle(m_styles[static_cast<size_t>(i)], style)) return i;
    }
    return -1;
}

int CETextStyleMgr::ImportStyle(const CETextStyleMgr& source, int index)
{
    if (index < 0 || index >= source.GetSize()) throw std::invalid_argument("text style index outside the table");
    const tagETextStyle style = source.GetAt(index);
    // Weight is not part of this comparison, so a source style that differs from one here in
    // weight alone gets that one's index.
    const int found = FindStyle(style);
    return found >= 0 ? found : Add(style);
}

void CETextStyleMgr::MergeStyles(const CETextStyleMgr& source, std::map<int, int>& map)
{
    // Each import sees the ones before it, so equal source styles share one index. With five
    // styles here and three in the source, of which the second equals style 0 here and the others
    // are new, the map becomes 0 to 5, 1 to 0, 2 to 6.
    for (int i = 0; i < source.GetSize(); ++i) map.emplace(i, ImportStyle(source, i));
}

bool CETextStyleMgr::operator==(const CETextStyleMgr& other) const
{
    // Stricter than IsSameTextStyle: the records are compared whole, with each font field they
    // carry and the name bytes behind the terminator.
    return RecordBytes(m_styles) == RecordBytes(other.m_styles);
}

// ---------------------------------------------------------------------------------------------
// CETextStyleLib

CString GetTextStyleLibraryPath() { return LibraryFilePath(GetLibraryUserDataFolder(), kLibraryFileName); }

CString GetProgramTextStyleLibraryPath() { return LibraryFilePath(GetLibraryProgramFolder(), kLibraryFileName); }

CETextStyleLib::CETextStyleLib() : CETextStyleLib(GetTextStyleLibraryPath(), GetProgramTextStyleLibraryPath()) {}

CETextStyleLib::CETextStyleLib(const CString& userPath, const CString& programPath)
    : m_userPath(userPath), m_programPath(programPath)
{
    // The base constructor has put in the five standard styles; a library holds only what its file
    // gives.
    m_styles.clear();
    Load();
}

CETextStyleLib::~CETextStyleLib()
{
    // A library that found a damaged file leaves it alone; an unchanged one has nothing to save.
    if (m_loadedCleanly && IsModified()) Save();
}

bool CETextStyleLib::ParseLibrary(const std::string& bytes, std::vector<tagETextStyle>& styles, bool* exact)
{
    // Cleared before the header check, so a refused file leaves an empty list.
    styles.clear();
    if (exact) *exact = false;
    CByteReader in(bytes);
    BYTE magic[4];
    in.ReadBytes(magic, sizeof magic);
    const DWORD version = in.U32LE();
    if (in.IsOverrun() || std::memcmp(magic, kLibraryMagic, 4) != 0 || version != kLibraryVersion) return false;
    // Whole records only; a tail shorter than a record is left unread.
    const size_t count = in.Remaining() / TEXT_STYLE_RECORD_SIZE;
    styles.resize(count);
    for (tagETextStyle& style : styles) ParseTextStyleRecord(in.TakeBytes(TEXT_STYLE_RECORD_SIZE).data(), style);
    // With 282 bytes, 274 follow the 8-byte header: two records are read, 10 bytes remain, and
    // exact is false.
    if (exact) *exact = in.AtEnd();
    return true;
}

std::string CETextStyleLib::FormatLibrary(const std::vector<tagETextStyle>& styles)
{
    CByteWriter header;
    header.PutBytes(kLibraryMagic, sizeof kLibraryMagic);
    header.U32LE(kLibraryVersion);
    return std::string(header.Bytes().begin(), header.Bytes().end()) + RecordBytes(styles);
}

bool CETextStyleLib::Load()
{
    m_styles.clear();
    m_saved.clear();
    m_loadedCleanly = true;
    std::string bytes;
    bool read = false;
    // The program's copy is tried only if the user's file cannot be read. A user file that is read
    // but has a bad header ends the search as well.
    for (const CString* path : {&m_userPath, &m_programPath}) {
        if (path->IsEmpty()) continue;
        if (const auto file = ReadFileBytes(ToNativePath(*path), kMaxFileSize)) {
            bytes.assign(file->begin(), file->end());
            read = true;
            break;
        }
        // A user file that exists but cannot be read must not be overwritten by the next save.
        if (path == &m_userPath && PathFileExists(*path)) m_loadedCleanly = false;
    }
    if (!read) return false;
    // An empty file holds nothing to protect: it counts as no file.
    if (bytes.empty()) return false;
    bool exact = false;
    if (!ParseLibrary(bytes, m_styles, &exact)) {
        m_loadedCleanly = false;
        return false;
    }
    // This copy is what IsModified measures against. A file with a short tail still delivers its
    // whole records, though the result is false.
    m_saved = m_styles;
    return exact;
}

// The guard for damaged files sits in the destructor; an explicit call replaces the file
// regardless. After success the file matches the table, so the flag turns true again. On failure
// the saved copy stays, and the table still counts as modified.
bool CETextStyleLib::Save()
{
    const std::string bytes = FormatLibrary(m_styles);
    if (!WriteFileAtomically(m_userPath, bytes.data(), bytes.size())) return false;
    m_saved = m_styles;
    m_loadedCleanly = true;
    return true;
}

int CETextStyleLib::FindByName(const CString& name) const
{
    for (int i = 0; i < GetSize(); ++i) {
        // The comparison covers the whole field, so a mere prefix does not match; a text of 64
        // characters or more is refused because no terminated name can be that long.
        if (std::strncmp(m_styles[static_cast<size_t>(i)].name, name.GetString(), TEXT_STYLE_NAME_SIZE) == 0 &&
            static_cast<size_t>(name.GetLength()) < TEXT_STYLE_NAME_SIZE)
            return i;
    }
    return -1;
}

// Comparing contents rather than noting edits means that a change taken back leaves nothing to
// save.
bool CETextStyleLib::IsModified() const { return RecordBytes(m_styles) != RecordBytes(m_saved); }
