/*
 * Builds chord names from the record's fixed fields and edits and reads its fretboard diagram.
 * Each string word packs two things: the low bits hold the finger row (0 to 3) with the played and
 * muted flags, and the rest describes a barre that starts on this string, with its flag, its row
 * in bits 8 to 11 and the last string it reaches in bits 12 to 15. A barre is made by StartBarre,
 * then ExtendBarre, then EndBarreEdit; GetDiagramMarks turns the words into marks to draw.
 */
#include "library/data/GuitarChordRecord.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The root and bass letters; index 8 (and anything capped to it) has no letter.
void AppendChordNote(CString& name, BYTE note)
{
    static constexpr char kLetters[] = " CDEFGAB";
    const int index = std::min<int>(note & CGuitarChunkData::kLetterMask, 8);
    if (index < 8) name += kLetters[index];
    if (note & CGuitarChunkData::kSharp) name += '#';
    if (note & CGuitarChunkData::kFlat) name += 'b';
}

CString ChordFieldText(const char* field, size_t size) { return CString(field, static_cast<int>(strnlen(field, size))); }

// Stores text into a fixed field (at most size - 1 characters); answers whether the field changed.
bool StoreChordField(char* field, size_t size, const CString& text)
{
    // Zero-filled, so the bytes after the text are 0 as well and the comparison of the whole field
    // below sees only real changes. It must be at least as large as the largest field.
    char copy[16] = {};
    const size_t n = std::min(static_cast<size_t>(text.GetLength()), size - 1);
    std::memcpy(copy, text.GetString(), n);
    if (std::memcmp(copy, field, size) == 0) return false;
    std::memcpy(field, copy, size);
    return true;
}

} // namespace

CString NormalizeChordQuality(const CString& quality, bool longForm)
{
    if (quality == "maj" || quality == "ma" || quality == "M") return longForm ? "maj" : "M";
    if (quality == "min" || quality == "mi" || quality == "m") return longForm ? "min" : "m";
    return quality;
}

// ---------------------------------------------------------------------------------------------
// The chord record

int CGuitarChunkData::GetStringCount() const
{
    const int n = diagramSize >> 4;
    return n == 0 ? kDefaultStrings : n;
}

int CGuitarChunkData::GetFretCount() const
{
    const int f = diagramSize & 0x0F;
    return f == 0 ? kDefaultFrets : f;
}

void CGuitarChunkData::NormalizeDiagram()
{
    diagramSize = static_cast<BYTE>((GetStringCount() << 4) | GetFretCount());
}

// For example root 0x41, quality "min", first extension "7" and bass 5 give "C#m7/G" in the short
// form.
int CGuitarChunkData::BuildChordName(CString& name, bool longForm) const
{
    name.Empty();
    AppendChordNote(name, root);
    name += NormalizeChordQuality(ChordFieldText(quality, sizeof quality), longForm);
    name += ChordFieldText(extension1, sizeof extension1);
    name += ChordFieldText(extension2, sizeof extension2);
    if (bass != 0) {
        name += '/';
        AppendChordNote(name, bass);
    }
    return name.GetLength();
}

bool CGuitarChunkData::SetChord(BYTE newRoot, BYTE newBass, const char* newQuality, const char* newExtension1,
                                const char* newExtension2)
{
    bool changed = false;
    if (root != newRoot) {
        root = newRoot;
        changed = true;
    }
    if (bass != newBass) {
        bass = newBass;
        changed = true;
    }
    // The results are joined with |=, which always evaluates the right side; a short-circuiting ||
    // would skip the later fields after a first change.
    if (newQuality) changed |= StoreChordField(quality, sizeof quality, NormalizeChordQuality(CString(newQuality), true));
    if (newExtension1) changed |= StoreChordField(extension1, sizeof extension1, CString(newExtension1));
    if (newExtension2) changed |= StoreChordField(extension2, sizeof extension2, CString(newExtension2));
    return changed;
}

bool CGuitarChunkData::ResetRoot()
{
    const bool changed = root != 1 || bass != 0;
    root = 1;
    bass = 0;
    return changed;
}

void CGuitarChunkData::ClearDiagram()
{
    diagramSize = 0;
    firstFret = 0;
    std::fill(std::begin(strings), std::end(strings), WORD{0});
}

void CGuitarChunkData::ResetDiagram()
{
    ClearDiagram();
    diagramSize = kDefaultSize;
    // Sets the whole byte, so the library's primary flag in its high bit is cleared too.
    firstFret = 1;
}

int CGuitarChunkData::ClampString(int string) const { return std::clamp(string, 0, GetStringCount() - 1); }

int CGuitarChunkData::ClampRow(int row) const { return std::clamp(row, 0, GetFretCount() - 1); }

void CGuitarChunkData::SetStringMark(int string, int row, WORD mark)
{
    WORD& word = strings[ClampString(string)];
    // Replaces the low seven bits and keeps the barre part: 0x5280 with row 2 and kPlayed becomes
    // 0x5292.
    word = static_cast<WORD>((word & 0xFF80) | ClampRow(row) | (mark & (kPlayed | kMuted)));
}

void CGuitarChunkData::StartBarre(int string, int row)
{
    WORD& word = strings[ClampString(string)];
    // Keeps the finger mark and clears any earlier reach: 0x0012 with row 2 becomes 0x0292.
    word = static_cast<WORD>((word & 0x007F) | kBarre | (ClampRow(row) << 8));
}

void CGuitarChunkData::ExtendBarre(int string, int lastString)
{
    const int s = ClampString(string);
    const int t = ClampString(lastString);
    WORD& word = strings[s];
    // The barre flag is not set here, so StartBarre has to come first. Reaching string 5 from
    // string 0 turns 0x0292 into 0x5292. A last string at or before the start stores 0, which
    // means no reach, as string 0 can never end a barre.
    word = static_cast<WORD>((word & 0x0FFF) | (t > s ? t << 12 : 0));
}

void CGuitarChunkData::EndBarreEdit()
{
    for (WORD& word : strings)
        if ((word & kBarre) && (word & 0xF000) == 0) word = static_cast<WORD>(word & ~(kBarre | 0x0F00));
}

void CGuitarChunkData::ClearString(int string) { strings[ClampString(string)] = 0; }

std::vector<tagChordMark> CGuitarChunkData::GetDiagramMarks() const
{
    std::vector<tagChordMark> marks;
    const int n = GetStringCount();
    const int frets = GetFretCount();
    for (int s = 0; s < n; ++s) {
        const WORD word = strings[s];
        const int row = word & kRowMask;
        if (row < frets) {
            // Played wins when both flags are set.
            if (word & kPlayed) marks.push_back({row == 0 ? tagChordMark::OPEN : tagChordMark::DOT, s, row, s});
            else if (word & kMuted) marks.push_back({tagChordMark::CROSS, s, row, s});
        }
        const int barreRow = (word >> 8) & 0x0F;
        // A reach beyond the drawn strings is cut to the last one: 5 becomes 3 on a four-string
        // diagram.
        const int last = std::min(word >> 12, n - 1);
        if ((word & kBarre) && barreRow < frets && last > s) marks.push_back({tagChordMark::BARRE, s, barreRow, last});
    }
    return marks;
}

