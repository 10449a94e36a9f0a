/*
 * Converts fonts to and from their registry and score-file forms and steps over property entries
 * by type letter. In the file, readers pick the body layout from the stream's version, so reading
 * and skipping an entry have to agree on its width or the entries after it are misread. The
 * registry form also serves files older than the field-by-field layout, whose raw font blocks pass
 * through the same byte decoder.
 */
#include "app/settings/PropertyRecord.h"

#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstring>

void LogFontToBytes(const LOGFONT& font, BYTE (&bytes)[LOGFONT_RECORD_SIZE])
{
    CByteWriter out;
    WriteLogFontRecord(out, font);
    // Copies a full record whatever the writer produced, so WriteLogFontRecord must emit at least
    // LOGFONT_RECORD_SIZE bytes.
    std::memcpy(bytes, out.Bytes().data(), LOGFONT_RECORD_SIZE);
}

LOGFONT LogFontFromBytes(const BYTE* source, size_t size)
{
    // A short record reads as if zero-filled to its full size.
    BYTE bytes[LOGFONT_RECORD_SIZE] = {};
    // A null source leaves the record all zero, and bytes beyond the record size are ignored.
    if (source) std::memcpy(bytes, source, std::min(size, sizeof bytes));
    CByteReader in(bytes, sizeof bytes);
    LOGFONT f{};
    ReadLogFontRecord(in, f);
    return f;
}

void WritePropertyFontBody(CQsnWriteStream& stream, const LOGFONT& f)
{
    CByteWriter fields;
    WriteLogFontFields(fields, ByteOrder::Big, f);
    stream.WriteBytes(fields.Bytes().data(), fields.Size());
    // A face name may fill all LF_FACESIZE characters with no terminator, so the length search is
    // bounded.
    const size_t length = strnlen(f.lfFaceName, LF_FACESIZE);
    stream.WriteCString(CString(f.lfFaceName, static_cast<int>(length)), QSN_CODE_1252);
}

LOGFONT ReadPropertyFontBody(CQsnReadStream& stream)
{
    LOGFONT f{};
    if (stream.GetVersion() >= PROPERTY_VERSION_FIELD_FONTS) {
        ReadLogFontFields(stream.GetByteReader(), ByteOrder::Big, f);
        const CString face = stream.ReadCString(QSN_CODE_1252);
        // Leaves room for the terminator: a 40-character name is cut to 31.
        const size_t keep = std::min<size_t>(static_cast<size_t>(face.GetLength()), LF_FACESIZE - 1);
        std::memcpy(f.lfFaceName, face.GetString(), keep);
        f.lfFaceName[keep] = '\0';
    } else {
        // Older files hold the font as a raw block (a 2-byte length and the bytes); only the first 60
        // bytes are a font description.
        BYTE raw[LOGFONT_RECORD_SIZE] = {};
        const size_t stored = stream.ReadBlob(raw, sizeof raw);
        f = LogFontFromBytes(raw, std::min(stored, sizeof raw));
    }
    return f;
}

bool IsKnownPropertyTypeLetter(int letter)
{
    switch (letter) {
    case '2': case 'b': case 'd': case 'f': case 'i': case 'p': case 's': return true;
    default: return false;
    }
}

bool PropertyEntryFitsItem(char item, int entry) { return item == entry || (item == 's' && entry == 'p') || (item == 'p' && entry == 's'); }

void SkipPropertyEntry(CQsnReadStream& stream)
{
    const int letter = stream.ReadByte();
    const bool wide = stream.GetVersion() >= PROPERTY_VERSION_WIDE_NUMBERS;
    switch (letter) {
    case 'b': stream.ReadByte(); break;
    case 'i':
    case 'd': stream.ReadUnsigned(wide ? 4 : 1); break;
    case '2': stream.ReadDword(); break;
    case 's':
    case 'p': stream.ReadCString(QSN_CODE_1252); break;
    // A font's length depends on the version and its face name, so it is read in full and dropped.
    case 'f': ReadPropertyFontBody(stream); break;
    default: break;
    }
}

int PeekPropertyByte(CQsnReadStream& stream)
{
    if (stream.AtEnd()) return -1;
    const size_t position = stream.GetPosition();
    const int b = stream.ReadByte();
    stream.SetPosition(position);
    return b;
}
