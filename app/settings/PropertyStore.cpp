/*
 * Keeps typed settings in trees keyed by id and moves them between memory, the profile and score
 * files. IPropertiesOwner is the front: it creates a schema tree and a hidden tree, and
 * registration calls pass through one builder that adds to whichever tree was created last. Items
 * start from their default or the profile; typed getters and setters then work on the live value,
 * while restore and reload go through the edit copy and a commit. In a stream the schema tree
 * comes before the hidden one, each ended by a zero id.
 */
#include "app/settings/PropertyStore.h"

#include "platform/core/StringTable.h"
#include "platform/sys/Profile.h"
#include "score/stream/QsnStream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// File versions that changed the record: fonts field by field from 526, 4-byte ints and doubles
// from 528.
constexpr WORD kVersionFieldFonts = 526;
constexpr WORD kVersionWideNumbers = 528;

const char* Section() { return PROPERTY_REGISTRY_SECTION; }

bool IsKnownTypeLetter(int letter)
{
    switch (letter) {
    case '2': case 'b': case 'd': case 'f': case 'i': case 'p': case 's': return true;
    default: return false;
    }
}

// True when an item of kind `item` can take an entry written with the letter `entry`.
bool EntryFitsItem(char item, int entry) { return item == entry || (item == 's' && entry == 'p') || (item == 'p' && entry == 's'); }

LONG ReadSigned32(CQsnReadStream& stream) { return static_cast<LONG>(stream.ReadDword()); }

// Writes five numbers of four bytes, eight single bytes and the face name, in exactly the order
// ReadFontBody takes them; there are no field tags, so a change here needs the same change there.
void WriteFontBody(CQsnWriteStream& stream, const LOGFONT& f)
{
    stream.Write(static_cast<DWORD>(f.lfHeight), 4);
    stream.Write(static_cast<DWORD>(f.lfWidth), 4);
    stream.Write(static_cast<DWORD>(f.lfEscapement), 4);
    stream.Write(static_cast<DWORD>(f.lfOrientation), 4);
    stream.Write(static_cast<DWORD>(f.lfWeight), 4);
    for (BYTE b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,
                   f.lfPitchAndFamily})
        stream.Write(b, 1);
    const size_t length = strnlen(f.lfFaceName, LF_FACESIZE);
    stream.WriteCString(CString(f.lfFaceName, static_cast<int>(length)), QSN_CODE_1252);
}

LOGFONT ReadFontBody(CQsnReadStream& stream)
{
    LOGFONT f{};
    if (stream.GetVersion() >= kVersionFieldFonts) {
        f.lfHeight = ReadSigned32(stream);
        f.lfWidth = ReadSigned32(stream);
        f.lfEscapement = ReadSigned32(stream);
        f.lfOrientation = ReadSigned32(stream);
        f.lfWeight = ReadSigned32(stream);
        f.lfItalic = stream.ReadByte();
        f.lfUnderline = stream.ReadByte();
        f.lfStrikeOut = stream.ReadByte();
        f.lfCharSet = stream.ReadByte();
        f.lfOutPrecision = stream.ReadByte();
        f.lfClipPrecision = stream.ReadByte();
        f.lfQuality = stream.ReadByte();
        f.lfPitchAndFamily = stream.ReadByte();
        const CString face = stream.ReadCString(QSN_CODE_1252);
        // At most 31 characters are kept so that the terminator fits; a 40-character name loses
        // its last 9.
        const size_t keep = std::min<size_t>(static_cast<size_t>(face.GetLength()), LF_FACESIZE - 1);
        std::memcpy(f.lfFaceName, face.GetString(), keep);
        f.lfFaceName[keep] = '\0';
    } else {
        // Older files hold the font as a raw block (a 2-byte length and the bytes); only the first 60
        // bytes are a font description.
        BYTE raw[LOGFONT_RECORD_SIZE] = {};
        const size_t stored = stream.ReadBlob(raw, sizeof raw);
        // The size is capped to the buffer whatever length ReadBlob reports, and a block shorter
        // than a record decodes with its missing bytes as zero.
        f = LogFontFromBytes(raw, std::min(stored, sizeof raw));
    }
    return f;
}

// Reads and discards one entry (type letter and body) of a known kind.
void SkipEntry(CQsnReadStream& stream)
{
    const int letter = stream.ReadByte();
    // Ints and doubles changed width with this version: a 'd' entry takes five bytes with its
    // letter from 528 on, two before.
    const bool wide = stream.GetVersion() >= kVersionWideNumbers;
    switch (letter) {
    case 'b': stream.ReadByte(); break;
    case 'i':
    case 'd': stream.ReadUnsigned(wide ? 4 : 1); break;
    case '2': stream.ReadDword(); break;
    case 's':
    case 'p': stream.ReadCString(QSN_CODE_1252); break;
    case 'f': ReadFontBody(stream); break;
    // A letter of unknown kind gives no body length, so nothing after it is consumed;
    // ReadFromStream calls this just for letters that pass IsKnownTypeLetter.
    default: break;
    }
}

// The byte at the read position without consuming it; -1 at the end.
int PeekByte(CQsnReadStream& stream)
{
    if (stream.AtEnd()) return -1;
    // Reading moves the position, so it is saved and put back; the caller may then hand the same
    // letter to an item or to SkipEntry, both of which read it again.
    const size_t position = stream.GetPosition();
    const int b = stream.ReadByte();
    stream.SetPosition(position);
    return b;
}

DWORD ProfileDword(int id, DWORD defaultValue)
{
    return GetProfileInt(Section(), PropertyRegistryName(id), static_cast<int>(defaultValue));
}

}  // namespace

// Formats as unsigned hexadecimal without padding or prefix, so id 0x2000 becomes 2000. The name
// is the key under which a setting is found again, so another format would orphan saved values.
CString PropertyRegistryName(int id)
{
    CString name;
    name.Format("%x", static_cast<unsigned>(id));
    return name;
}

LONG DoubleToHundredths(double value)
{
    const double scaled = std::trunc(value * 100.0);
    // NaN compares false in both range tests below and must be caught first, since converting it
    // to LONG is undefined. The same holds for numbers out of range, so 3e7 is stored as
    // 2147483647.
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(scaled);
}

double HundredthsToDouble(LONG stored) { return static_cast<double>(stored) / 100.0; }

// Lays the font out by hand, one byte at a time, so the record does not depend on the machine's
// byte order: 20 bytes of numbers, 8 single-byte fields, then 32 of face name, 60 in all.
void LogFontToBytes(const LOGFONT& f, BYTE (&bytes)[LOGFONT_RECORD_SIZE])
{
    std::memset(bytes, 0, sizeof bytes);
    size_t at = 0;
    for (LONG v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight}) {
        const DWORD u = static_cast<DWORD>(v);
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<BYTE>((u >> (8 * i)) & 0xFF);
    }
    for (BYTE b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,
                   f.lfPitchAndFamily})
        bytes[at++] = b;
    std::memcpy(bytes + at, f.lfFaceName, LF_FACESIZE);
}

LOGFONT LogFontFromBytes(const BYTE* source, size_t size)
{
    BYTE bytes[LOGFONT_RECORD_SIZE] = {};
    // A null source gives an all-zero record, a short one keeps its zero tail, and a longer one is
    // cut to the record size.
    if (source) std::memcpy(bytes, source, std::min(size, sizeof bytes));
    LOGFONT f{};
    LONG* numbers[] = {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight};
    size_t at = 0;
    for (LONG* n : numbers) {
        DWORD u = 0;
        // Built in an unsigned DWORD so that shifting a byte into the top bits is well defined;
        // the cast afterwards restores the sign.
        for (int i = 0; i < 4; ++i) u |= static_cast<DWORD>(bytes[at++]) << (8 * i);
        *n = static_cast<LONG>(u);
    }
    BYTE* small[] = {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality,
                     &f.lfPitchAndFamily};
    for (BYTE* b : small) *b = bytes[at++];
    std::memcpy(f.lfFaceName, bytes + at, LF_FACESIZE);
    // Forces an end to the name, since the stored 32 bytes may hold none; the last stored byte is
    // given up for it.
    f.lfFaceName[LF_FACESIZE - 1] = '\0';
    return f;
}

// ---- items ----

CPropertyItem::~CPropertyItem() = default;
void CPropertyItem::ReadFromFile(CQsnReadStream&) {}
void CPropertyItem::WriteToFile(CQsnWriteStream&) {}

void CPropertyItem_bool::SaveToRegistry() { WriteProfileInt(Section(), GetRegistryName(), m_value ? 1 : 0); }
void CPropertyItem_bool::CommitOrRevert(bool commit)
{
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
    // Older files give the number in a single byte, so the version decides how far the stream
    // advances.
    m_value = stream.GetVersion() >= kVersionWideNumbers ? ReadSigned32(stream) : static_cast<int>(stream.ReadByte());
}
void CPropertyItem_int::WriteToFile(CQsnWriteStream& stream)
{
    // m_type is written instead of a fixed letter because dword items share this writer and must
    // be marked '2', which tells the readers that the body has four bytes in every version.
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
    // Without a stored value this is the default after a round trip through hundredths, so a
    // default with more than two decimals loads shortened.
    const double v = HundredthsToDouble(stored);
    if (intoEdit)
        m_edit = v;
    else
        m_value = v;
}
void CPropertyItem_double::ReadFromFile(CQsnReadStream& stream)
{
    stream.ReadByte();
    if (stream.GetVersion() >= kVersionWideNumbers)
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
    // Needs a complete record: a missing or truncated value leaves v at the default instead of a
    // font padded with zeros.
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
    m_value = ReadFontBody(stream);
}
void CPropertyItem_font::WriteToFile(CQsnWriteStream& stream)
{
    stream.Write('f', 1);
    WriteFontBody(stream, m_value);
}

// ---- tree ----

CPropertyItem* CPropertyTree::FindItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

// Also fails when the item exists with another type letter. The accessors rely on this exact
// match, since they cast the result to the class that goes with the letter; a string lookup does
// not find a file path item.
CPropertyItem* CPropertyTree::FindItem(int id, char type) const
{
    CPropertyItem* item = FindItem(id);
    return item && item->GetType() == type ? item : nullptr;
}

void CPropertyTree::CommitOrRevertAll(bool commit)
{
    for (auto& [id, item] : m_items) item->CommitOrRevert(commit);
}

void CPropertyTree::SaveAllToRegistry()
{
    // Trees that are not registry-backed ignore the call, so callers need not check.
    if (!m_registryBacked) return;
    for (auto& [id, item] : m_items) item->SaveToRegistry();
}

void CPropertyTree::RestoreDefaults()
{
    // Changes the edit copies alone; the live values follow with CommitOrRevertAll(true).
    for (auto& [id, item] : m_items) item->RestoreDefault();
}

void CPropertyTree::LoadAllFromRegistry(bool intoEdit)
{
    for (auto& [id, item] : m_items) item->LoadFromRegistry(intoEdit);
}

void CPropertyTree::WriteToStream(CQsnWriteStream& stream) const
{
    for (const auto& [id, item] : m_items) {
        stream.Write(static_cast<DWORD>(id), 4);
        // A command item contributes its id and nothing else, because its WriteToFile is empty;
        // ReadFromStream copes with that by peeking at the byte after the id.
        item->WriteToFile(stream);
    }
    // Zero ends the tree, so no item may use id 0: the reader would stop there.
    stream.Write(0, 4);
}

void CPropertyTree::ReadFromStream(CQsnReadStream& stream)
{
    // Every pass consumes the 4-byte id, so the loop ends at the end of the data at the latest.
    while (!stream.IsOverrun()) {
        const int id = static_cast<int>(stream.ReadDword());
        // A truncated file may deliver an incomplete id; testing for overrun here keeps it from
        // being looked up.
        if (id == 0 || stream.IsOverrun()) return;
        CPropertyItem* item = FindItem(id);
        // A command entry is its id alone: the next byte starts the next id (or the end marker), a
        // zero byte for every id in use, so it consumes nothing below. A letter there means the id
        // carried a value in the build that wrote the file: that entry is skipped.
        const int letter = PeekByte(stream);
        // String and file path items accept each other's letters here, so an item can change
        // between the two kinds without losing values in existing files.
        if (item && EntryFitsItem(item->GetType(), letter)) {
            item->ReadFromFile(stream);
        } else if (IsKnownTypeLetter(letter)) {
            // An id this build does not know, or whose kind changed: skip the entry by its own
            // letter so that the entries after it stay in step.
            SkipEntry(stream);
        }
        // Any other byte: nothing is consumed; the next four bytes are taken as the next id.
    }
}

// ---- builder ----

void CPropertySchemaBuilder::SetTarget(CPropertyTree* tree)
{
    // Clears all position state, so that pages and groups of a former tree are no longer added to;
    // rejected items stay.
    m_target = tree;
    m_page = nullptr;
    m_pageCounter = 0;
    m_group = nullptr;
    m_groupCounter = 0;
    m_lastItem = nullptr;
}

void CPropertySchemaBuilder::AddPage(UINT labelId)
{
    if (!m_target) return;
    auto page = std::make_unique<CPropertySchemaPage>(m_target, labelId);
    m_page = page.get();
    m_target->m_pages[m_pageCounter++] = std::move(page);
    // A new page has no group yet; an item added before the next AddGroup gets a null m_group and
    // is entered in the tree alone.
    m_group = nullptr;
}

void CPropertySchemaBuilder::AddGroup(UINT labelId, const CRect& rect)
{
    if (!m_page) return;
    auto group = std::make_unique<CPropertySchemaGroup>(m_page, labelId, rect);
    m_group = group.get();
    // Group numbers are not restarted for a new page: with two groups on page 0, the first on page
    // 1 gets number 2.
    m_page->m_groups[m_groupCounter++] = std::move(group);
}

CPropertyItem* CPropertySchemaBuilder::AddItem(std::unique_ptr<CPropertyItem> item)
{
    if (!m_target) return nullptr;
    CPropertyItem* raw = item.get();
    raw->m_group = m_group;
    // Replacing the earlier item could leave its group with a dangling pointer, so the newcomer
    // goes to m_rejected, which must own it because m_lastItem still refers to it.
    if (m_target->m_items.count(raw->GetId())) {
        raw->m_group = nullptr;
        m_rejected.push_back(std::move(item));
    } else {
        if (m_group) m_group->m_items[raw->GetId()] = raw;
        m_target->m_items[raw->GetId()] = std::move(item);
    }
    m_lastItem = raw;
    return raw;
}

// Derives the control id from the item added last, so item and control calls can't be reordered;
// without an item the control is dropped.
void CPropertySchemaBuilder::AddControl(std::unique_ptr<CPropertyControl> control, int idMode)
{
    if (!m_lastItem) return;
    const int id = m_lastItem->GetId();
    if (idMode == PROPID_MAIN) {
        // Radio buttons of one item need distinct ids: item 0x610 with value 2 gets 0x612, which
        // would clash with the main control of an item registered as 0x612.
        control->m_controlId = control->m_kind == PROPCTRL_RADIO ? id + control->m_radioValue : id;
        m_lastItem->m_mainControlKind = control->m_kind;
    } else if (idMode == PROPID_DISPLAY && control->m_kind != PROPCTRL_RADIO) {
        control->m_controlId = id + PROPERTY_VALUE_DISPLAY_ID_OFFSET;
    } else {
        // The control is not tied to the item's id: labels get 0, other kinds 0xFFFF. A radio
        // button in display mode ends here too.
        control->m_controlId = control->m_kind == PROPCTRL_LABEL ? 0 : 0xFFFF;
    }
    m_lastItem->m_controls.push_back(std::move(control));
}

// ---- owner ----

IPropertiesOwner::~IPropertiesOwner() = default;

void IPropertiesOwner::CreateTree(std::unique_ptr<CPropertyTree>& tree, bool registryBacked)
{
    // The builder is detached first, because the assignment below destroys the old tree and would
    // leave it with pointers into freed memory.
    m_builder.SetTarget(nullptr);
    tree = std::make_unique<CPropertyTree>(registryBacked);
    m_builder.SetTarget(tree.get());
}

void IPropertiesOwner::CreateSchemaTree(bool registryBacked) { CreateTree(m_schema, registryBacked); }
void IPropertiesOwner::CreateHiddenTree(bool registryBacked) { CreateTree(m_hidden, registryBacked); }

void IPropertiesOwner::SetDialogTitle(const CString& title)
{
    if (m_schema) m_schema->m_title = title;
}

void IPropertiesOwner::AddPage(UINT labelId) { m_builder.AddPage(labelId); }
void IPropertiesOwner::AddGroup(UINT labelId, const CRect& rect) { m_builder.AddGroup(labelId, rect); }

template <class Item, class Value>
void IPropertiesOwner::AddValueItem(int id, bool fromRegistry, const Value& defaultValue)
{
    auto item = std::make_unique<Item>(id);
    // Set before loading, because LoadFromRegistry falls back on m_default for absent values. The
    // edit copy is not filled here; CommitOrRevertAll(false) copies the value into it.
    item->m_default = defaultValue;
    item->m_value = defaultValue;
    if (fromRegistry) item->LoadFromRegistry(false);
    m_builder.AddItem(std::move(item));
}

void IPropertiesOwner::AddBool(int id, bool fromRegistry, bool defaultValue)
{
    AddValueItem<CPropertyItem_bool, BYTE>(id, fromRegistry, defaultValue ? 1 : 0);
}
void IPropertiesOwner::AddInt(int id, bool fromRegistry, int defaultValue) { AddValueItem<CPropertyItem_int>(id, fromRegistry, defaultValue); }
void IPropertiesOwner::AddDword(int id, bool fromRegistry, DWORD defaultValue)
{
    // Stored as int with the bits unchanged; GetValue casts back, so 0xFF000000 survives.
    AddValueItem<CPropertyItem_dword, int>(id, fromRegistry, static_cast<int>(defaultValue));
}
void IPropertiesOwner::AddDouble(int id, bool fromRegistry, double defaultValue)
{
    AddValueItem<CPropertyItem_double>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddString(int id, bool fromRegistry, const CString& defaultValue)
{
    AddValueItem<CPropertyItem_string>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddFilePath(int id, bool fromRegistry, const CString& defaultValue)
{
    AddValueItem<CPropertyItem_filepath>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddFont(int id, bool fromRegistry, const LOGFONT& defaultValue)
{
    AddValueItem<CPropertyItem_font>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddCommand(int id, UINT command) { m_builder.AddItem(std::make_unique<CPropertyItem_command>(id, command)); }

namespace {

std::unique_ptr<CPropertyControl> MakeControl(int kind, const CRect& rect)
{
    auto c = std::make_unique<CPropertyControl>();
    c->m_kind = kind;
    c->m_rect = rect;
    return c;
}

}  // namespace

void IPropertiesOwner::AddLabel(UINT textId, const CRect& rect, int idMode, bool filled, COLORREF fillColour)
{
    // Id 0 stands for an empty text and skips the string table.
    AddLabelText(textId ? LoadStringText(textId) : CString(), rect, idMode, filled, fillColour);
}

void IPropertiesOwner::AddLabelText(const CString& text, const CRect& rect, int idMode, bool filled, COLORREF fillColour)
{
    auto c = MakeControl(PROPCTRL_LABEL, rect);
    c->m_texts.push_back(text);
    c->m_filled = filled;
    c->m_fillColour = fillColour;
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddButton(UINT captionId, const CRect& rect, int idMode)
{
    auto c = MakeControl(PROPCTRL_BUTTON, rect);
    c->m_texts.push_back(LoadStringText(captionId));
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddCheckBox(UINT captionId, const CRect& rect, int idMode)
{
    auto c = MakeControl(PROPCTRL_CHECKBOX, rect);
    c->m_texts.push_back(captionId ? LoadStringText(captionId) : CString());
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddRadioButton(UINT captionId, const CRect& rect, int idMode, int radioValue)
{
    auto c = MakeControl(PROPCTRL_RADIO, rect);
    c->m_texts.push_back(LoadStringText(captionId));
    c->m_radioValue = radioValue;
    // A radio button is never a value display.
    m_builder.AddControl(std::move(c), idMode == PROPID_DISPLAY ? PROPID_NONE : idMode);
}

void IPropertiesOwner::AddEdit(const CRect& rect, int idMode, int variant, int minimum, int maximum, const CRect* secondRect,
                               UINT buttonCaptionId)
{
    auto c = MakeControl(PROPCTRL_EDIT, rect);
    c->m_variant = variant;
    c->m_minimum = minimum;
    c->m_maximum = maximum;
    if (secondRect) c->m_secondRect = *secondRect;
    // buttonCaptionId counts for this variant alone; the others leave m_texts empty.
    if (variant == PROPEDIT_BUTTON) c->m_texts.push_back(LoadStringText(buttonCaptionId));
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddComboBox(const std::vector<CString>& entries, const CRect& rect, int idMode, bool sorted)
{
    auto c = MakeControl(PROPCTRL_COMBO, rect);
    // For a combo box m_texts holds the list entries, where other kinds keep a caption or a value
    // format in it.
    c->m_texts = entries;
    c->m_sorted = sorted;
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddComboBoxFromIds(const std::vector<UINT>& entryIds, const CRect& rect, int idMode)
{
    std::vector<CString> entries;
    for (UINT id : entryIds) entries.push_back(LoadStringText(id));
    AddComboBox(entries, rect, idMode, false);
}

void IPropertiesOwner::AddSlider(const CRect& rect, int minimum, int maximum, int idMode, int variant, const CRect& secondRect,
                                 const CString& valueFormat)
{
    auto c = MakeControl(PROPCTRL_SLIDER, rect);
    c->m_minimum = minimum;
    c->m_maximum = maximum;
    c->m_variant = variant;
    c->m_secondRect = secondRect;
    c->m_texts.push_back(valueFormat);
    m_builder.AddControl(std::move(c), idMode);
}

// ---- access ----

namespace {

// The cast relies on each type letter belonging to one item class, and FindItem returns null on a
// mismatch. Callers have to pass the letter that goes with Item; the compiler can't check the
// pair.
template <class Item>
Item* Find(const std::unique_ptr<CPropertyTree>& tree, int id, char type)
{
    return tree ? static_cast<Item*>(tree->FindItem(id, type)) : nullptr;
}

}  // namespace

bool IPropertiesOwner::GetBool(int id) const
{
    auto* item = Find<CPropertyItem_bool>(m_schema, id, 'b');
    // A missing tree, a missing item and an item of another type all read as false.
    return item && item->m_value != 0;
}

int IPropertiesOwner::GetInt(int id) const
{
    // Tells two failures apart: 0 without a tree, -1 when the id is unknown or not an int. A
    // stored -1 looks the same as the latter.
    if (!m_schema) return 0;
    auto* item = Find<CPropertyItem_int>(m_schema, id, 'i');
    return item ? item->m_value : -1;
}

double IPropertiesOwner::GetDouble(int id) const
{
    if (!m_schema) return 0.0;
    auto* item = Find<CPropertyItem_double>(m_schema, id, 'd');
    return item ? item->m_value : -1.0;
}

CString IPropertiesOwner::GetString(int id) const
{
    if (!m_schema) return CString();
    auto* item = Find<CPropertyItem_string>(m_schema, id, 's');
    // An unknown id yields the text "error", not an empty string, which is the answer for a
    // missing tree.
    return item ? item->m_value : CString("error");
}

DWORD IPropertiesOwner::GetDword(int id) const
{
    auto* item = Find<CPropertyItem_dword>(m_schema, id, '2');
    return item ? item->GetValue() : 0;
}

bool IPropertiesOwner::GetHiddenBool(int id) const
{
    auto* item = Find<CPropertyItem_bool>(m_hidden, id, 'b');
    return item && item->m_value != 0;
}

int IPropertiesOwner::GetHiddenInt(int id) const
{
    if (!m_hidden) return 0;
    auto* item = Find<CPropertyItem_int>(m_hidden, id, 'i');
    return item ? item->m_value : -1;
}

CString IPropertiesOwner::GetHiddenString(int id) const
{
    if (!m_hidden) return CString();
    auto* item = Find<CPropertyItem_string>(m_hidden, id, 's');
    return item ? item->m_value : CString("error");
}

DWORD IPropertiesOwner::GetHiddenDword(int id) const
{
    auto* item = Find<CPropertyItem_dword>(m_hidden, id, '2');
    return item ? item->GetValue() : 0;
}

bool IPropertiesOwner::GetFont(int id, LOGFONT& font) const
{
    auto* item = Find<CPropertyItem_font>(m_schema, id, 'f');
    // On failure the caller's font is untouched, so it can be preset with a fallback.
    if (!item) return false;
    font = item->m_value;
    return true;
}

namespace {

template <class Item, class Value>
void SetValue(const std::unique_ptr<CPropertyTree>& tree, int id, char type, const Value& value)
{
    auto* item = Find<Item>(tree, id, type);
    if (!item) return;
    // Changes the live value directly and, in a registry-backed tree, saves it at once. The edit
    // copy keeps its former content, so a later commit without a revert first would put the old
    // value back.
    item->m_value = value;
    if (tree->IsRegistryBacked()) item->SaveToRegistry();
}

}  // namespace

void IPropertiesOwner::SetBool(int id, bool value) { SetValue<CPropertyItem_bool, BYTE>(m_schema, id, 'b', value ? 1 : 0); }
void IPropertiesOwner::SetInt(int id, int value) { SetValue<CPropertyItem_int>(m_schema, id, 'i', value); }
void IPropertiesOwner::SetDword(int id, DWORD value) { SetValue<CPropertyItem_dword>(m_schema, id, '2', static_cast<int>(value)); }
void IPropertiesOwner::SetHiddenBool(int id, bool value) { SetValue<CPropertyItem_bool, BYTE>(m_hidden, id, 'b', value ? 1 : 0); }
void IPropertiesOwner::SetHiddenInt(int id, int value) { SetValue<CPropertyItem_int>(m_hidden, id, 'i', value); }
void IPropertiesOwner::SetHiddenString(int id, const CString& value) { SetValue<CPropertyItem_string>(m_hidden, id, 's', value); }
void IPropertiesOwner::SetHiddenDword(int id, DWORD value) { SetValue<CPropertyItem_dword>(m_hidden, id, '2', static_cast<int>(value)); }

void IPropertiesOwner::RestoreAllDefaults()
{
    for (CPropertyTree* tree : {m_schema.get(), m_hidden.get()}) {
        if (!tree) continue;
        // Defaults land in the edit copies, so the commit must follow. The profile is not written;
        // its old values return with the next reload unless the tree is saved.
        tree->RestoreDefaults();
        tree->CommitOrRevertAll(true);
    }
}

void IPropertiesOwner::ReloadAllFromRegistry()
{
    for (CPropertyTree* tree : {m_schema.get(), m_hidden.get()}) {
        if (!tree) continue;
        // Loads through the edit copies and then commits, so both copies agree afterwards and
        // pending edits are lost.
        tree->LoadAllFromRegistry(true);
        tree->CommitOrRevertAll(true);
    }
}

void IPropertiesOwner::WriteToStream(CQsnWriteStream& stream) const
{
    // Nothing in the data says which tree follows, so the reading side needs the same trees
    // present, in the same order, as the writing side.
    if (m_schema) m_schema->WriteToStream(stream);
    if (m_hidden) m_hidden->WriteToStream(stream);
}

bool IPropertiesOwner::ReadFromStream(CQsnReadStream& stream)
{
    if (m_schema) m_schema->ReadFromStream(stream);
    if (m_hidden) m_hidden->ReadFromStream(stream);
    // False means the data ran out; whatever was read up to then stays applied.
    return !stream.IsOverrun();
}

// ---- the application's properties ----

namespace {
// A plain pointer, not owned: it must be set to null or to another owner before the current one is
// destroyed, since the App functions below go through it.
IPropertiesOwner* g_application = nullptr;
}

void SetApplicationProperties(IPropertiesOwner* owner) { g_application = owner; }
IPropertiesOwner* GetApplicationProperties() { return g_application; }
// With no owner set, the App functions give the same answers as an owner without a tree: false, 0
// or an empty string.
bool AppGetBool(int id) { return g_application && g_application->GetBool(id); }
int AppGetInt(int id) { return g_application ? g_application->GetInt(id) : 0; }
double AppGetDouble(int id) { return g_application ? g_application->GetDouble(id) : 0.0; }
CString AppGetString(int id) { return g_application ? g_application->GetString(id) : CString(); }
DWORD AppGetDword(int id) { return g_application ? g_application->GetDword(id) : 0; }
bool AppGetHiddenBool(int id) { return g_application && g_application->GetHiddenBool(id); }
int AppGetHiddenInt(int id) { return g_application ? g_application->GetHiddenInt(id) : 0; }
CString AppGetHiddenString(int id) { return g_application ? g_application->GetHiddenString(id) : CString(); }
DWORD AppGetHiddenDword(int id) { return g_application ? g_application->GetHiddenDword(id) : 0; }
