/*
 * Turns one string id into a read or write of the application profile. The id functions go through
 * the same load and split of the string, and give a failure value when it is missing. Integer
 * reads use the default text as a fallback, while binary blocks ignore it, and rectangles are
 * stored as such blocks. The last function touches no profile and only cuts one rectangle to
 * another.
 */
#include "app/settings/ProfileEntries.h"

#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"
#include "platform/sys/Profile.h"

#include <cstring>
#include <vector>

namespace {

void SplitAtFirstNewline(const CString& text, CString& first, CString& rest)
{
    const int i = text.Find('\n');
    if (i < 0) {
        first = text;
        rest = text;
    } else {
        first = text.Left(i);
        rest = text.Mid(i + 1);
    }
}

}  // namespace

bool SplitProfileTriplet(const CString& text, CString& section, CString& entry, CString& defaultText)
{
    CString rest;
    SplitAtFirstNewline(text, section, rest);
    // Only the first two newlines split: "a\nb\nc\nd" leaves "c\nd" as the default text. With a
    // single newline, "a\nb" gives "b" as both entry and default.
    SplitAtFirstNewline(rest, entry, defaultText);
    return true;
}

bool LoadProfileTriplet(UINT stringId, CString& section, CString& entry, CString& defaultText)
{
    CString text;
    if (!AfxLoadString(stringId, text)) return false;
    return SplitProfileTriplet(text, section, entry, defaultText);
}

int ParseProfileDefault(const CString& text)
{
    // Unsigned arithmetic: a long or odd text wraps instead of overflowing.
    uint32_t sum = 0;
    uint32_t place = 1;
    for (int i = text.GetLength() - 1; i >= 0; --i) {
        const char c = text[i];
        if (c == '-') {
            sum = 0u - sum;
            break;
        }
        // There is no digit test; each character counts as its code minus '0', so "1a" gives 49 *
        // 1 + 1 * 10 = 59.
        sum += static_cast<uint32_t>(static_cast<int>(static_cast<unsigned char>(c)) - '0') * place;
        place *= 10u;
    }
    return static_cast<int>(sum);
}

int GetProfileIntById(UINT stringId)
{
    CString section, entry, defaultText;
    if (!LoadProfileTriplet(stringId, section, entry, defaultText)) return 0;
    return static_cast<int>(GetProfileInt(section, entry, ParseProfileDefault(defaultText)));
}

bool WriteProfileIntById(UINT stringId, int value)
{
    CString section, entry, defaultText;
    return LoadProfileTriplet(stringId, section, entry, defaultText) && WriteProfileInt(section, entry, value);
}

bool GetProfileBinaryById(UINT stringId, BYTE* buffer, UINT bufferSize, UINT* storedSize)
{
    // Cleared before the first step that can fail, so a caller sees 0 after each failure.
    if (storedSize) *storedSize = 0;
    CString section, entry, defaultText;
    if (!LoadProfileTriplet(stringId, section, entry, defaultText)) return false;
    std::vector<BYTE> data;
    if (!GetProfileBinary(section, entry, data)) return false;
    // A null buffer copies nothing but still gets the size reported below, which is the full
    // stored size and not the number of bytes copied.
    const size_t copy = std::min<size_t>(data.size(), buffer ? bufferSize : 0);
    if (copy) std::memcpy(buffer, data.data(), copy);
    if (storedSize) *storedSize = static_cast<UINT>(data.size());
    return true;
}

bool WriteProfileBinaryById(UINT stringId, const BYTE* bytes, UINT size)
{
    CString section, entry, defaultText;
    return LoadProfileTriplet(stringId, section, entry, defaultText) && WriteProfileBinary(section, entry, bytes, size);
}

bool GetProfileRectById(UINT stringId, RECT& rect)
{
    BYTE bytes[8] = {};
    UINT stored = 0;
    if (!GetProfileBinaryById(stringId, bytes, sizeof bytes, &stored) || stored < sizeof bytes) return false;
    CByteReader in(bytes, sizeof bytes);
    for (LONG* v : {&rect.left, &rect.top, &rect.right, &rect.bottom}) *v = in.S16LE();
    return true;
}

bool WriteProfileRectById(UINT stringId, const RECT& rect)
{
    // Four 16-bit little-endian numbers: left, top, right, bottom.
    CByteWriter out;
    // The cast keeps the low 16 bits: -8 becomes 0xFFF8 and reads back as -8, but values outside
    // -32768..32767 do not survive the round trip.
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom}) out.U16LE(static_cast<WORD>(v));
    return WriteProfileBinaryById(stringId, out.Bytes().data(), static_cast<UINT>(out.Size()));
}

bool ClipWindowRectToWorkArea(const CRect& stored, const CRect& workArea, CRect& result)
{
    return result.IntersectRect(stored, workArea);
}
