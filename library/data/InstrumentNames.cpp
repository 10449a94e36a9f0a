/*
 * Turns program and drum key numbers into display names, and keeps two editable tables of custom
 * names that can be loaded from and saved to an INI-style text file. A lookup picks a row of a
 * constant table by set number and adds the program's offset to the row's first string id; where
 * no string applies, it falls back to a numeric text. The custom tables are empty until
 * InitCustomNames or another call fills them. Loading parses into a temporary object and replaces
 * the tables only on success, while saving collects its names through the ordinary lookups.
 */
#include "library/data/InstrumentNames.h"

#include "app/settings/PropertyIds.h"
#include "app/settings/PropertiesOwner.h"
#include "library/data/LibraryFolders.h"
#include "platform/core/ByteReader.h"
#include "platform/core/CodePage.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The strings of a set have consecutive ids, so number n has the string base + (n - first), for n
// from first up to first + count - 1.
struct NameSetRow {
    UINT title;
    UINT base;  // 0: no strings (numeric or custom)
    int first;
    int count;
};

// Indexed by the NameSet value, so the rows must keep the order of that enum. Sets 2 and 3 share
// the strings of set 0, and sets 7 to 9 share one run for keys 35 to 81 (35 + 47 - 1). The count
// of 128 in rows with base 0 has no effect, because the lookup tests base first.
constexpr std::array<NameSetRow, NAMESET_COUNT> kNameSets = {{
    {IDS_NAMESET_TITLE_FIRST + 0, IDS_GM_PROGRAM_FIRST, 0, 128},
    {IDS_NAMESET_TITLE_FIRST + 1, IDS_MT32_PROGRAM_FIRST, 0, 128},
    {IDS_NAMESET_TITLE_FIRST + 2, IDS_GM_PROGRAM_FIRST, 0, 128},
    {IDS_NAMESET_TITLE_FIRST + 3, IDS_GM_PROGRAM_FIRST, 0, 128},
    {IDS_NAMESET_TITLE_FIRST + 4, 0, 0, 0},
    {IDS_NAMESET_TITLE_FIRST + 5, 0, 0, 128},
    {IDS_NAMESET_TITLE_FIRST + 6, 0, 0, 0},
    {IDS_NAMESET_TITLE_FIRST + 7, IDS_GM_DRUM_FIRST, 35, 47},
    {IDS_NAMESET_TITLE_FIRST + 8, IDS_GM_DRUM_FIRST, 35, 47},
    {IDS_NAMESET_TITLE_FIRST + 9, IDS_GM_DRUM_FIRST, 35, 47},
    {IDS_NAMESET_TITLE_FIRST + 10, 0, 0, 0},
    {IDS_NAMESET_TITLE_FIRST + 11, 0, 0, 128},
}};

CString g_customInstruments[CUSTOM_NAME_COUNT];
CString g_customDrums[CUSTOM_NAME_COUNT];

CString g_customNamesPath;  // while there are no application properties

bool InTable(int index) { return index >= 0 && index < CUSTOM_NAME_COUNT; }

// Counts from 1, so program 0 gives " - 1 - ". The addition is unsigned, so even the largest int
// does not overflow.
CString NumericName(int number)
{
    CString text;
    text.Format(" - %u - ", static_cast<unsigned>(number) + 1u);
    return text;
}

// The path goes to one of two places, and GetCustomNamesPath makes the same choice when it reads.
// Both must change together, or a stored path would not be found again.
void RememberPath(const CString& path)
{
    if (IPropertiesOwner* app = GetApplicationProperties()) app->SetHiddenString(PROP_INSTRUMENT_NAMES_FILE, path);
    else g_customNamesPath = path;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimBlanks(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Folds only A to Z, so the result does not depend on the locale. The length test keeps both
// indexes in range and rejects mere prefixes.
bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The key "0" to "127" as a table index, -1 for any other key.
int KeyIndex(const std::string& key)
{
    // At most three digits keep value at 999 or less. The key "7" gives 7, while "007", "128" and
    // "+7" give -1.
    if (key.empty() || key.size() > 3) return -1;
    int value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    if (key.size() > 1 && key[0] == '0') return -1;  // only the "%d" form names a key
    return value < CUSTOM_NAME_COUNT ? value : -1;
}

// True for a value enclosed in a pair of the same quote marks, which the profile functions drop
// when they read it.
bool IsQuoted(const std::string& value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// Makes a name fit on one line of the file and cuts it at an embedded NUL. Quotes are looked for
// in the trimmed text because Parse also trims before it looks for them.
std::string OneLine(const CString& name)
{
    std::string s = name.str();
    s.resize(std::strlen(s.c_str()));
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // A name that itself begins and ends with the same quote mark is written inside one more pair,
    // so that reading gives it back whole.
    if (IsQuoted(TrimBlanks(s))) s = '"' + s + '"';
    return s;
}

} // namespace

CString GetInstrumentName(int program, int set)
{
    // Returned ahead of the fallback below, so an empty custom name stays empty; only an index
    // outside the table gets a number.
    if (set == NAMESET_CUSTOM) return InTable(program) ? g_customInstruments[program] : NumericName(program);
    if (set >= 0 && set < NAMESET_COUNT) {
        const NameSetRow& row = kNameSets[static_cast<size_t>(set)];
        // Key 36 in set 7 gives the string IDS_GM_DRUM_FIRST + 1, while key 34 lies below first
        // and gives " - 35 - ". A string that loads empty also ends in the numeric text.
        if (row.base != 0 && program >= row.first && program < row.first + row.count) {
            CString name = LoadStringText(row.base + static_cast<UINT>(program - row.first));
            if (!name.IsEmpty()) return name;
        }
    }
    return NumericName(program);
}

void GetInstrumentName(CString& result, int program, int set) { result = GetInstrumentName(program, set); }

CString GetDrumName(int key, int set)
{
    // Set 11 must be caught here: passed on, it would meet a row with base 0 and give only
    // numbers.
    if (set == NAMESET_DRUM_CUSTOM) return InTable(key) ? g_customDrums[key] : NumericName(key);
    return GetInstrumentName(key, set);
}

CString GetNameSetTitle(int set)
{
    if (set < 0 || set >= NAMESET_COUNT) return CString();
    return LoadStringText(kNameSets[static_cast<size_t>(set)].title);
}

void SetCustomInstrumentName(int index, const CString& name)
{
    if (InTable(index)) g_customInstruments[index] = name;
}

void SetCustomDrumName(int index, const CString& name)
{
    if (InTable(index)) g_customDrums[index] = name;
}

void ResetCustomNames()
{
    // Reads from sets 0 and 7, not from the tables being filled. Drum keys outside 35 to 81 have
    // no string there, so their custom names become numbers, such as " - 1 - " for key 0.
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        g_customInstruments[i] = GetInstrumentName(i, NAMESET_GENERAL_MIDI);
        g_customDrums[i] = GetDrumName(i, NAMESET_GM_DRUMS);
    }
}

CString GetCustomNamesPath()
{
    if (IPropertiesOwner* app = GetApplicationProperties()) return app->GetHiddenString(PROP_INSTRUMENT_NAMES_FILE);
    return g_customNamesPath;
}

bool CCustomNamesFile::Parse(const std::string& content)
{
    // Cleared before the size test, so the names are also empty when the result is false.
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        instruments[i].Empty();
        drums[i].Empty();
    }
    if (content.size() > kMaxFileSize) return false;

    // A file saved as UTF-8 with a byte-order mark holds UTF-8 values; others are Windows-1252.
    size_t pos = 0;
    bool utf8 = false;
    if (content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF) {
        utf8 = true;
        pos = 3;
    }

    bool seenInstrument[CUSTOM_NAME_COUNT] = {};
    bool seenDrum[CUSTOM_NAME_COUNT] = {};
    // 0: another section, 1: instrument names, 2: drum names; a section name met twice is read
    // only the first time, as the profile functions do.
    int section = 0;
    bool instrumentSectionDone = false;
    bool drumSectionDone = false;
    // Lines are split at LF, and trimming removes the CR before it. A last line without a line end
    // sets end to the content size, and pos then moves past it and ends the loop.
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        const std::string line = TrimBlanks(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // The length close - 1 covers the characters between the brackets; without a closing
            // bracket the rest of the line is the name.
            const std::string name = TrimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // The section being left is marked done before the new name is compared, so a second
            // [DrumNames] directly after the first already counts as a repeat.
            if (section == 1) instrumentSectionDone = true;
            if (section == 2) drumSectionDone = true;
            if (EqualsNoCase(name, "InstrumentNames") && !instrumentSectionDone) section = 1;
            else if (EqualsNoCase(name, "DrumNames") && !drumSectionDone) section = 2;
            else section = 0;
            continue;
        }
        if (section == 0) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int index = KeyIndex(TrimBlanks(line.substr(0, eq)));
        if (index < 0) continue;
        bool* seen = section == 1 ? seenInstrument : seenDrum;
        if (seen[index]) continue;
        seen[index] = true;
        // The value as the profile functions give it (enclosing quote marks dropped) in a buffer of
        // 1024 characters, then trimmed.
        std::string value = TrimBlanks(line.substr(eq + 1));
        if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
        value.resize(std::min<size_t>(value.size(), 1023));
        if (utf8) value = Utf8ToCp1252(value);
        // A NUL ends the value before it is trimmed, so no blank before the NUL survives.
        value.resize(std::strlen(value.c_str()));
        value = TrimBlanks(value);
        (section == 1 ? instruments : drums)[index] = CString(std::move(value));
    }
    return true;
}

std::string CCustomNamesFile::Format() const
{
    // Every key is written, empty names included. There is no byte-order mark, so Parse reads the
    // values back as Windows-1252.
    std::string text = "[InstrumentNames]\r\n";
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) text += std::to_string(i) + "=" + OneLine(instruments[i]) + "\r\n";
    text += "[DrumNames]\r\n";
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) text += std::to_string(i) + "=" + OneLine(drums[i]) + "\r\n";
    return text;
}

bool LoadCustomNamesFile(const CString& path)
{
    // Opened for reading only, so a read-only file loads.
    const auto bytes = path.IsEmpty() ? std::nullopt : ReadFileBytes(ToNativePath(path), CCustomNamesFile::kMaxFileSize);
    if (!bytes) return false;
    // A local object takes the parsed names, so a refused file leaves the tables alone. An
    // accepted one replaces them whole, and a key it lacks becomes an empty name.
    CCustomNamesFile file;
    if (!file.Parse(std::string(bytes->begin(), bytes->end()))) return false;
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        g_customInstruments[i] = file.instruments[i];
        g_customDrums[i] = file.drums[i];
    }
    RememberPath(path);
    return true;
}

bool SaveCustomNamesFile(int instrumentSet, int drumSet, const CString& path)
{
    CCustomNamesFile file;
    // Names come from the lookups, so a standard set can be written too; the custom tables do not
    // change.
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        file.instruments[i] = GetInstrumentName(i, instrumentSet);
        file.drums[i] = GetDrumName(i, drumSet);
    }
    const std::string text = file.Format();
    if (!WriteFileAtomically(path, text.data(), text.size())) return false;
    RememberPath(path);
    return true;
}

void InitCustomNames()
{
    // A failed load leaves the remembered path as it was; only the tables go back to the standard
    // names.
    const CString path = GetCustomNamesPath();
    if (path.IsEmpty() || !LoadCustomNamesFile(path)) ResetCustomNames();
}
