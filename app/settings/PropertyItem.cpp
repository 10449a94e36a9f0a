/*
 * Moves typed settings between a live value, an edit copy, the application profile and a score
 * file. Profile loads go to either copy, saves take the live value, and defaults reach the edit
 * copy first, so a commit must follow before they count. File entries bypass the edit copy and
 * open with a type letter, which the readers discard because the caller has already matched it
 * against the item. Doubles travel as signed hundredths in both stores, and fonts are saved as a
 * fixed-size record in the profile but as separate fields in the file.
 */
#include "app/settings/PropertyItem.h"

#include "app/settings/PropertyRecord.h"
#include "platform/sys/Profile.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char* Section() { return PROPERTY_REGISTRY_SECTION; }

// Keeps the bit pattern, so a stored 0xFFFFFFFF comes back as -1.
LONG ReadSigned32(CQsnReadStream& stream) { return static_cast<LONG>(stream.ReadDword()); }

DWORD ProfileDword(int id, DWORD defaultValue)
{
    return GetProfileInt(Section(), PropertyRegistryName(id), static_cast<int>(defaultValue));
}

}  // namespace

CString PropertyRegistryName(int id)
{
    CString name;
    name.Format("%x", static_cast<unsigned>(id));
    return name;
}

LONG DoubleToHundredths(double value)
{
    // Hundredths are truncated, but a product that misses a whole number only by the binary error of
    // the multiplication (647.68 * 100 = 64767.99999...) counts as that number, so a value read back
    // from its stored hundredths is stored as the same hundredths again.
    double product = value * 100.0;
    const double nearest = std::nearbyint(product);
    // The tolerance grows with the product: near 64768 it is about 0.000065, far below one unit
    // yet well above the rounding error. Infinity and NaN fail this test and go on to the checks
    // below.
    if (std::fabs(product - nearest) <= 1e-9 * std::max(1.0, std::fabs(nearest))) product = nearest;
    const double scaled = std::trunc(product);
    if (std::isnan(scaled)) return 0;
    // Converting an out-of-range double to LONG is undefined, so both limits are tested before the
    // cast; 3e7 scales to 3000000000 and is stored as 2147483647.
    if (scaled >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(scaled);
}

double HundredthsToDouble(LONG stored) { return static_cast<double>(stored) / 100.0; }

CPropertyItem::~CPropertyItem() = default;
void CPropertyItem::ReadFromFile(CQsnReadStream&) {}
void CPropertyItem::WriteToFile(CQsnWriteStream&) {}

void CPropertyItem_bool::SaveToRegistry() { WriteProfileInt(Section(), GetRegistryName(), m_value ? 1 : 0); }
void CPropertyItem_bool::CommitOrRevert(bool commit)
{
    // The edit copy is an int that may hold any nonzero number for true; the value is narrowed to
    // exactly 0 or 1.
    if (commit)
        m_value = m_edit != 0 ? 1 : 0;
    else
        m_edit = m_value;
}
void CPropertyItem_bool::RestoreDefault() { m_edit = m_default; }
void CPropertyItem_bool::LoadFromRegistry(bool intoEdit)
{
    const BYTE v = ProfileDword(m_id, m_default) != 0 ? 1 : 0;
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_bool::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();  // type letter
    m_value = stream.ReadByte() != 0 ? 1 : 0;
}
void CPropertyItem_bool::WriteToFile(CQsnWriteStream& stream)
{
    stream.Write('b', 1);
    stream.Write(m_value ? 1 : 0, 1);
}

void CPropertyItem_int::SaveToRegistry() { WriteProfileInt(Section(), GetRegistryName(), m_value); }
void CPropertyItem_int::CommitOrRevert(bool commit)
{
    if (commit)
        m_value = m_edit;
    else
        m_edit = m_value;
}
void CPropertyItem_int::RestoreDefault() { m_edit = m_default; }
void CPropertyItem_int::LoadFromRegistry(bool intoEdit)
{
    const int v = static_cast<int>(ProfileDword(m_id, static_cast<DWORD>(m_default)));
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_int::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();
    // Before the wide-number version the body is one byte, so reading four would swallow the start
    // of the next entry's id.
    m_value = stream.GetVersion() >= PROPERTY_VERSION_WIDE_NUMBERS ? ReadSigned32(stream) : static_cast<int>(stream.ReadByte());
}
void CPropertyItem_int::WriteToFile(CQsnWriteStream& stream)
{
    // The dword kind inherits this writer, so the letter comes from m_type: 'i' or '2'.
    stream.Write(static_cast<DWORD>(m_type), 1);
    stream.Write(static_cast<DWORD>(m_value), 4);
}

void CPropertyItem_dword::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();
    m_value = ReadSigned32(stream);
}

void CPropertyItem_double::SaveToRegistry() { WriteProfileInt(Section(), GetRegistryName(), DoubleToHundredths(m_value)); }
void CPropertyItem_double::CommitOrRevert(bool commit)
{
    if (commit)
        m_value = m_edit;
    else
        m_edit = m_value;
}
void CPropertyItem_double::RestoreDefault() { m_edit = m_default; }
void CPropertyItem_double::LoadFromRegistry(bool intoEdit)
{
    // The stored hundredths are a signed number: negative values must come back negative.
    const LONG stored = static_cast<LONG>(ProfileDword(m_id, static_cast<DWORD>(DoubleToHundredths(m_default))));
    const double v = HundredthsToDouble(stored);
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_double::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();
    // Both forms hold hundredths, so 250 gives 2.5 from either; the version decides the width of
    // the body.
    if (stream.GetVersion() >= PROPERTY_VERSION_WIDE_NUMBERS)
        m_value = HundredthsToDouble(ReadSigned32(stream));
    else
        m_value = stream.ReadByte() / 100.0;
}
void CPropertyItem_double::WriteToFile(CQsnWriteStream& stream)
{
    stream.Write('d', 1);
    stream.Write(static_cast<DWORD>(DoubleToHundredths(m_value)), 4);
}

void CPropertyItem_string::SaveToRegistry() { WriteProfileString(Section(), GetRegistryName(), m_value); }
void CPropertyItem_string::CommitOrRevert(bool commit)
{
    if (commit)
        m_value = m_edit;
    else
        m_edit = m_value;
}
void CPropertyItem_string::RestoreDefault() { m_edit = m_default; }
void CPropertyItem_string::LoadFromRegistry(bool intoEdit)
{
    const CString v = GetProfileString(Section(), GetRegistryName(), m_default);
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_string::ReadFromFile(CQsnReadStream& stream)
{
    // The letter may be 's' or 'p'; both have the same body, so a string item and a file path item
    // can read each other's entries.
    stream.ReadByte();
    m_value = stream.ReadCString(QSN_CODE_1252);
}
void CPropertyItem_string::WriteToFile(CQsnWriteStream& stream)
{
    stream.Write(static_cast<DWORD>(m_type), 1);
    stream.WriteCString(m_value, QSN_CODE_1252);
}

void CPropertyItem_font::SaveToRegistry()
{
    BYTE bytes[LOGFONT_RECORD_SIZE];
    LogFontToBytes(m_value, bytes);
    WriteProfileBinary(Section(), GetRegistryName(), bytes, sizeof bytes);
}
void CPropertyItem_font::CommitOrRevert(bool commit)
{
    if (commit)
        m_value = m_edit;
    else
        m_edit = m_value;
}
void CPropertyItem_font::RestoreDefault() { m_edit = m_default; }
void CPropertyItem_font::LoadFromRegistry(bool intoEdit)
{
    std::vector<BYTE> data;
    LOGFONT v = m_default;
    // The default stands unless the profile holds at least a full record; a shorter one is ignored
    // rather than zero-filled, and bytes beyond the record are not used.
    if (GetProfileBinary(Section(), GetRegistryName(), data) && data.size() >= LOGFONT_RECORD_SIZE)
        v = LogFontFromBytes(data.data(), data.size());
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_font::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();
    m_value = ReadPropertyFontBody(stream);
}
void CPropertyItem_font::WriteToFile(CQsnWriteStream& stream)
{
    stream.Write('f', 1);
    WritePropertyFontBody(stream, m_value);
}

// Compares truth, not numbers, so an edit copy of 5 equals a value of 1, in line with what a
// commit would store.
bool CPropertyItem_bool::EditDiffers() const { return (m_edit != 0) != (m_value != 0); }
bool CPropertyItem_int::EditDiffers() const { return m_edit != m_value; }
bool CPropertyItem_double::EditDiffers() const { return m_edit != m_value; }
bool CPropertyItem_string::EditDiffers() const { return m_edit != m_value; }
// Compares the whole structure, including face-name bytes after the terminator, so fonts with the
// same name and fields can still differ.
bool CPropertyItem_font::EditDiffers() const { return std::memcmp(&m_edit, &m_value, sizeof(LOGFONT)) != 0; }
