/*
 * Keeps chord records in a vector and moves them between that vector, the library file and the
 * packed resource table. LoadDefault tries the user's file, then the program's; both go through
 * Read and ReadBytes, which accept the current layout and the older ones, while ToBytes produces
 * the current one. The Compare functions define one ordering in steps: label, then primary flag,
 * then diagram. Sort uses all of it, whereas the searches use the label alone or label and
 * diagram, so a change to a comparison also changes what FindLabel, CountLabel and SetPrimary
 * treat as the same chord.
 */
#include "library/data/GuitarChordLibrary.h"

#include "app/settings/ResourceBlock.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Path.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <iterator>
#include <stdexcept>

namespace {

// Low byte first. The top byte is widened to unsigned before the shift, since a value of 0x80 or
// more would not fit a signed int.
uint32_t ChordGet32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Low byte first whatever the machine's byte order: kTag, 0x62696C67, goes out as 67 6C 69 62,
// which reads "glib".
void ChordPut32(std::vector<BYTE>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

int ChordSign(int v) { return (v > 0) - (v < 0); }

// Texts compare byte-wise; lstrcmp-like orderings without the locale.
int CompareChordField(const char* a, size_t na, const char* b, size_t nb, bool foldCase)
{
    const size_t la = strnlen(a, na), lb = strnlen(b, nb);
    for (size_t i = 0;; ++i) {
        // Bytes are taken as unsigned, so characters above 127 sort after ASCII. A text that has
        // ended counts as 0 and so sorts before a longer one: "7" comes before "7b".
        int ca = i < la ? static_cast<unsigned char>(a[i]) : 0;
        int cb = i < lb ? static_cast<unsigned char>(b[i]) : 0;
        if (foldCase) {
            if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
            if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

CString ChordLibField(const char* field, size_t size) { return CString(field, static_cast<int>(strnlen(field, size))); }

// Copies a packed NUL-terminated text into its field, cut to the field, and steps past the
// terminator so the stream stays in step. False when the text runs past the end.
bool TakeChordText(const BYTE*& p, const BYTE* end, char* field, size_t size)
{
    const BYTE* nul = static_cast<const BYTE*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (!nul) return false;
    // Only the copy is cut, not the step: "major" for a 4-byte field stores "maj", yet p moves on
    // 6 bytes to the start of the next text.
    const size_t n = std::min(static_cast<size_t>(nul - p), size - 1);
    std::memcpy(field, p, n);
    field[n] = 0;
    p = nul + 1;
    return true;
}

void ShowChordFileError(const CString& path)
{
    CString text;
    text.Format("An unexpected error occurred while writing %s.", path.GetString());
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
}

} // namespace

// The accidental outranks the letter: all naturals come first, then sharps (0x40), then flats
// (0x80). So B (0x07) sorts before C sharp (0x41), and within one accidental the letter number
// decides.
int CompareChordNotes(BYTE a, BYTE b)
{
    const int accA = a & 0xC0, accB = b & 0xC0;
    if (accA == accB) return ChordSign(static_cast<int>(a) - static_cast<int>(b));
    return ChordSign(accA - accB);
}

int CompareChordLabels(const CGuitarChunkData& a, const CGuitarChunkData& b)
{
    if (const int c = CompareChordNotes(a.root, b.root)) return c;
    const CString qa = ChordLibField(a.quality, sizeof a.quality), qb = ChordLibField(b.quality, sizeof b.quality);
    const bool plain = a.extension1[0] == 0 && b.extension1[0] == 0 && a.extension2[0] == 0 && b.extension2[0] == 0;
    const CString la = NormalizeChordQuality(qa, true), lb = NormalizeChordQuality(qb, true);
    // An empty quality and a major one name the same chord as long as neither record has an
    // extension, so the quality is then not compared: "C" equals "Cmaj". With an extension on
    // either side the two qualities differ.
    const bool majorPair = (qa.IsEmpty() || qb.IsEmpty()) && (la == "maj" || lb == "maj");
    if (!(plain && majorPair)) {
        if (const int c = CompareChordField(la.GetString(), la.GetLength() + 1, lb.GetString(), lb.GetLength() + 1, false))
            return c;
    }
    if (const int c = CompareChordField(a.extension1, sizeof a.extension1, b.extension1, sizeof b.extension1, false)) return c;
    // Case is ignored here but counts in the first extension.
    if (const int c = CompareChordField(a.extension2, sizeof a.extension2, b.extension2, sizeof b.extension2, true)) return c;
    return CompareChordNotes(a.bass, b.bass);
}

int CompareChordShapes(const CGuitarChunkData& a, const CGuitarChunkData& b)
{
    // The mask leaves out the primary flag in the high bit, so marking a record primary does not
    // alter its shape. The loop below covers all 16 string words, including those beyond the
    // record's string count.
    if (const int c = ChordSign((a.firstFret & 0x0F) - (b.firstFret & 0x0F))) return c;
    if (const int c = ChordSign((a.diagramSize >> 4) - (b.diagramSize >> 4))) return c;
    if (const int c = ChordSign((a.diagramSize & 0x0F) - (b.diagramSize & 0x0F))) return c;
    for (int i = 0; i < CGuitarChunkData::kMaxStrings; ++i)
        if (const int c = ChordSign(static_cast<int>(a.strings[i]) - static_cast<int>(b.strings[i]))) return c;
    return 0;
}

int CompareChords(const CGuitarChunkData& a, const CGuitarChunkData& b)
{
    if (const int c = CompareChordLabels(a, b)) return c;
    const bool pa = (a.firstFret & CGuchLibrary::kPrimary) != 0, pb = (b.firstFret & CGuchLibrary::kPrimary) != 0;
    // The primary diagram leads its label, whatever its shape.
    if (pa != pb) return pa ? -1 : 1;
    return CompareChordShapes(a, b);
}

CString GetUserChordLibraryPath() { return LibraryFilePath(GetLibraryUserDataFolder(), kUserChordLibraryFile); }

namespace {
CString g_programChordFolder;
} // namespace

CString GetProgramChordLibraryPath()
{
    return LibraryFilePath(g_programChordFolder.IsEmpty() ? GetLibraryProgramFolder() : g_programChordFolder, kProgramChordLibraryFile);
}

void SetProgramChordLibraryFolder(const CString& folder) { g_programChordFolder = folder; }

// ---------------------------------------------------------------------------------------------
// Files

int CGuchLibrary::Read(const CString& path)
{
    // A library holds a few thousand diagrams of a hundred bytes or so.
    constexpr size_t kMaxLibraryBytes = size_t{16} << 20;
    const std::optional<std::string> bytes = ReadLibraryFile(path, kMaxLibraryBytes);
    if (!bytes) return -1;
    return ReadBytes(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size());
}

int CGuchLibrary::ReadBytes(const BYTE* data, size_t size)
{
    if (size < kHeaderSize) return -1;
    const uint32_t version = ChordGet32(data + 4);
    if (ChordGet32(data) != kTag || version > kVersion) {
        AfxMessageBox(IDS_CHORD_LIBRARY_UNSUPPORTED, MB_ICONEXCLAMATION);
        // The built-in table is loaded, yet the result is still -1, so LoadDefault goes on to the
        // program's file. If that file cannot be read either, the built-in chords remain as the
        // content.
        LoadBuiltIn();
        return -1;
    }
    const int32_t count = static_cast<int32_t>(ChordGet32(data + 8));
    // A count no file could hold fails without sizing anything after it.
    if (count < 0) return -1;
    const BYTE* body = data + kHeaderSize;
    const size_t available = size - kHeaderSize;
    const size_t recordSize = version == kVersion ? kRecordSize : kOldRecordSize;
    // Only the records the bytes hold are made: a count beyond them is a cut file.
    const size_t whole = std::min<size_t>(static_cast<size_t>(count), available / recordSize);
    m_records.clear();
    if (version == kVersion) {
        // A cut file of the current version leaves the library empty and returns 0, while an older
        // one keeps its whole records. With a count of 3 and 130 bytes after the header, version 3
        // has room for 2 records and yields none; version 1 has room for 1 and keeps it.
        if (whole < static_cast<size_t>(count)) return 0;
        m_records.resize(whole);
        if (whole) std::memcpy(m_records.data(), body, whole * kRecordSize);
    } else {
        m_records.resize(whole);
        // The target is a full record, so the 14 leading bytes are skipped and the remaining 56
        // copied as they are.
        for (size_t i = 0; i < whole; ++i) std::memcpy(&m_records[i], body + i * kOldRecordSize + 14, kRecordSize);
        // Versions 0 and 1 are brought to the current barre numbering by taking one from each
        // barre row; rows already at 0 stay there.
        if (version < 2) ShiftBarreFrets(-1);
    }
    return GetSize();
}

// The records are copied as raw memory, which is why the layout of CGuitarChunkData must not
// change without a new version. A library read from an older file is written in the current
// layout.
std::vector<BYTE> CGuchLibrary::ToBytes() const
{
    std::vector<BYTE> out;
    out.reserve(kHeaderSize + m_records.size() * kRecordSize);
    ChordPut32(out, kTag);
    ChordPut32(out, kVersion);
    ChordPut32(out, static_cast<uint32_t>(m_records.size()));
    const BYTE* p = reinterpret_cast<const BYTE*>(m_records.data());
    out.insert(out.end(), p, p + m_records.size() * kRecordSize);
    return out;
}

int CGuchLibrary::Write(const CString& path) const
{
    const std::vector<BYTE> bytes = ToBytes();
    if (path.IsEmpty() || !WriteFileAtomically(path, bytes.data(), bytes.size())) ShowChordFileError(path);
    return 0;
}

int CGuchLibrary::LoadBuiltIn(UINT id)
{
    CResourceBlock block;
    if (block.Load(id) == 0) return 0;
    return LoadPacked(block.GetData(), block.GetSize());
}

int CGuchLibrary::LoadPacked(const BYTE* data, size_t size)
{
    if (!data || size < 4) return 0;
    const int32_t count = static_cast<int32_t>(ChordGet32(data));
    // Every packed chord takes at least 7 bytes: a count beyond the bytes is refused unsized.
    if (count <= 0 || static_cast<size_t>(count) > (size - 4) / 7) return 0;
    // Filled apart from m_records and moved in at the end, so a table that breaks off part way
    // leaves the content untouched. String words the table does not give stay 0.
    std::vector<CGuitarChunkData> records(static_cast<size_t>(count));
    const BYTE* p = data + 4;
    const BYTE* end = data + size;
    for (CGuitarChunkData& r : records) {
        if (end - p < 2) return 0;
        r.root = *p++;
        r.bass = *p++;
        if (!TakeChordText(p, end, r.quality, sizeof r.quality) || !TakeChordText(p, end, r.extension1, sizeof r.extension1) ||
            !TakeChordText(p, end, r.extension2, sizeof r.extension2))
            return 0;
        if (end - p < 2) return 0;
        r.diagramSize = *p++;
        r.firstFret = *p++;
        // A nibble, so at most 15, which stays within the 16 string words.
        const int n = r.diagramSize >> 4;
        if (end - p < 2 * n) return 0;
        for (int i = 0; i < n; ++i, p += 2) r.strings[i] = static_cast<WORD>(p[0] | (p[1] << 8));
    }
    m_records = std::move(records);
    return GetSize();
}

// The barre row sits in bits 8 to 11 of a string word, and only words with the barre bit are
// changed. Moving up turns 0x5380 (row 3, reaching string 5) into 0x5280. Rows stop at 0 and at
// the last fret line: with 5 lines, row 4 does not move further down.
void CGuchLibrary::ShiftBarreFrets(int direction)
{
    for (CGuitarChunkData& r : m_records) {
        const int lines = r.diagramSize & 0x0F;
        for (int i = 0; i < (r.diagramSize >> 4); ++i) {
            WORD& v = r.strings[i];
            if (!(v & CGuitarChunkData::kBarre)) continue;
            int fret = (v >> 8) & 0x0F;
            if (direction < 0) {
                if (fret > 0) --fret;
            } else if (fret < lines - 1) {
                ++fret;
            }
            v = static_cast<WORD>((v & 0xF0FF) | (fret << 8));
        }
    }
}

int CGuchLibrary::LoadDefault()
{
    int result = Read(GetUserChordLibraryPath());
    // Only -1 leads to the program's file; a user file that holds 0 records is accepted as an
    // empty library.
    if (result == -1) result = LoadProgramLibrary();
    return result;
}

int CGuchLibrary::LoadProgramLibrary()
{
    const int result = Read(GetProgramChordLibraryPath());
    if (result == -1) AfxMessageBox(IDS_CHORD_LIBRARY_MISSING, MB_ICONEXCLAMATION);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Records

void CGuchLibrary::CheckIndex(int index) const
{
    if (index < 0 || index >= GetSize()) throw std::invalid_argument("chord library index");
}

const CGuitarChunkData& CGuchLibrary::GetAt(int index) const
{
    CheckIndex(index);
    return m_records[static_cast<size_t>(index)];
}

CGuitarChunkData& CGuchLibrary::ElementAt(int index)
{
    CheckIndex(index);
    return m_records[static_cast<size_t>(index)];
}

int CGuchLibrary::CopyTo(int index, CGuitarChunkData& record) const
{
    if (index < 0 || index >= GetSize()) return -1;
    record = m_records[static_cast<size_t>(index)];
    return 0;
}

int CGuchLibrary::SetFrom(int index, const CGuitarChunkData& record)
{
    if (index < 0 || index >= GetSize()) return -1;
    m_records[static_cast<size_t>(index)] = record;
    return 0;
}

int CGuchLibrary::Append(const CGuitarChunkData& record)
{
    m_records.push_back(record);
    return GetSize() - 1;
}

void CGuchLibrary::RemoveAt(int index, int count)
{
    CheckIndex(index);
    // Compared by subtraction, because index + count could overflow for a huge count.
    if (count < 0 || count > GetSize() - index) throw std::invalid_argument("chord library count");
    m_records.erase(m_records.begin() + index, m_records.begin() + index + count);
    // Keeps the current index inside the library: with 5 records and current 4, RemoveAt(3, 2)
    // leaves 3 records and current 2. An emptied library gives -1.
    if (m_current >= GetSize()) m_current = GetSize() - 1;
}

// -1 stands for no current record and is also the upper limit when the library is empty, so the
// clamp range stays valid.
void CGuchLibrary::SetCurrent(int index) { m_current = std::clamp(index, -1, GetSize() - 1); }

int CGuchLibrary::FindLabel(const CGuitarChunkData& chord, int start) const
{
    for (int i = std::max(start, 0); i < GetSize(); ++i)
        if (CompareChordLabels(m_records[static_cast<size_t>(i)], chord) == 0) return i;
    return -1;
}

// Finds the first match by the comparison functions, not byte by byte, so a plain "C" also finds
// "Cmaj" with the same diagram.
int CGuchLibrary::FindChord(const CGuitarChunkData& chord) const
{
    for (int i = 0; i < GetSize(); ++i) {
        const CGuitarChunkData& r = m_records[static_cast<size_t>(i)];
        if (CompareChordLabels(r, chord) == 0 && CompareChordShapes(r, chord) == 0) return i;
    }
    return -1;
}

// Position is the zero-based place of the record among those with its label: if the label occurs
// at 2, 5 and 9, index 5 gives count 3 and position 1. An index outside gives count 0 and position
// -1.
CGuchLibrary::tagLabelCount CGuchLibrary::CountLabel(int index) const
{
    tagLabelCount result;
    if (index < 0 || index >= GetSize()) return result;
    const CGuitarChunkData chord = m_records[static_cast<size_t>(index)];
    for (int hit = FindLabel(chord, 0); hit != -1; hit = FindLabel(chord, hit + 1)) {
        ++result.count;
        if (hit <= index) ++result.position;
    }
    return result;
}

int CGuchLibrary::SetPrimary(int index)
{
    CheckIndex(index);
    const CGuitarChunkData chord = m_records[static_cast<size_t>(index)];
    int count = 0;
    for (int hit = FindLabel(chord, 0); hit != -1; hit = FindLabel(chord, hit + 1)) {
        ++count;
        BYTE& position = m_records[static_cast<size_t>(hit)].firstFret;
        // Sets the flag on the chosen record and clears it on the others with the label, so 0x83
        // becomes 0x03 there. The label does not include this byte, so changing it does not
        // disturb the search in progress.
        position = static_cast<BYTE>(hit == index ? position | kPrimary : position & ~kPrimary);
    }
    return count;
}

void CGuchLibrary::Sort()
{
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const CGuitarChunkData& a, const CGuitarChunkData& b) { return CompareChords(a, b) < 0; });
}
