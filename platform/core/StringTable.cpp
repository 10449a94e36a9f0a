/*
 * Turns text files of numbered strings into two maps, id to text and name to id. LoadFolder reads
 * the files in sorted order and hands each to Parse, which splits a line into id, optional name
 * and quoted text and leaves the quoted part to ParseQuoted. A line that fails is recorded and
 * skipped, so one bad entry never stops a load. Instance builds the shared table on its first
 * call, and lookups afterwards only read the maps.
 */
#include "platform/core/StringTable.h"

#include "platform/core/ByteReader.h"
#include "platform/core/CodePage.h"
#include "platform/core/Resources.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// The largest table file read: the shipped ones are a few kilobytes.
constexpr size_t kMaxStringTableFileSize = 1u << 20;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Parses the quoted text starting at s[i] == '"'. UTF-8 runs are converted to Windows-1252; \xHH
// inserts a raw Windows-1252 byte.
bool ParseQuoted(const std::string& s, size_t i, std::string& out)
{
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    std::string utf8Run;
    // UTF-8 characters can span several bytes, so bytes are gathered and converted as a whole run,
    // not one at a time.
    auto flush = [&] {
        out += Utf8ToCp1252(utf8Run);
        utf8Run.clear();
    };
    while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
            flush();
            // Only white space may follow.
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
            // Anything else after the closing quote, even a # comment, makes the line an error.
            return i == s.size();
        }
        if (c != '\\') {
            utf8Run += c;
            continue;
        }
        if (i >= s.size()) return false;
        const char e = s[i++];
        switch (e) {
        case 'n': utf8Run += '\n'; break;
        case 't': utf8Run += '\t'; break;
        case 'r': utf8Run += '\r'; break;
        case '\\': utf8Run += '\\'; break;
        case '"': utf8Run += '"'; break;
        case 'x': {
            // Exactly two digits are taken: \xE9 gives 14 * 16 + 9 = 233, and a third digit would
            // be ordinary text.
            const int hi = i < s.size() ? HexValue(s[i]) : -1;
            const int lo = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
            if (hi < 0 || lo < 0) return false;
            // The pending run goes out first to keep the order; the raw byte then bypasses the
            // conversion, as it is already Windows-1252.
            flush();
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return false;
}

} // namespace

CStringTable& CStringTable::Instance()
{
    // The table is allocated and never deleted, so it can still be used while other static objects
    // are destroyed. A missing folder leaves it empty.
    static CStringTable* table = [] {
        auto* t = new CStringTable;
        t->LoadFolder(GetResourceDir() + "/strings");
        return t;
    }();
    return *table;
}

const CString* CStringTable::Find(UINT id) const
{
    // Map nodes do not move, so the returned pointer survives later insertions.
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
}

const UINT* CStringTable::FindId(const std::string& name) const
{
    const auto it = m_ids.find(name);
    return it == m_ids.end() ? nullptr : &it->second;
}

void CStringTable::Parse(const std::string& content, const std::string& sourceName)
{
    std::istringstream in(content);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size() || line[i] == '#') continue;
        const std::string where = sourceName + ":" + std::to_string(lineNo);
        size_t j = i;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
        // Ten digits are enough for the largest 32-bit id, 4294967295, and the limit keeps
        // std::stoull from overflowing and throwing.
        if (j == i || j - i > 10) {
            m_errors.push_back(where);
            continue;
        }
        const unsigned long long id = std::stoull(line.substr(i, j - i));
        const size_t afterId = j;
        while (j < line.size() && IsBlank(line[j])) ++j;
        // The optional name: an identifier with blanks on both sides.
        std::string name;
        // Without a blank after the id no name is read: 12"text" is still a valid entry, while
        // 12NAME "text" fails at the N.
        if (j > afterId && j < line.size() && IsNameStart(line[j])) {
            const size_t start = j;
            while (j < line.size() && IsNameChar(line[j])) ++j;
            name = line.substr(start, j - start);
            const size_t afterName = j;
            while (j < line.size() && IsBlank(line[j])) ++j;
            // Moving to the end makes ParseQuoted fail, so the line lands in the errors.
            if (j == afterName) j = line.size();  // no blank after the name: not an entry
        }
        std::string text;
        // Ten digits can still exceed 32 bits, so the range is tested before the casts below.
        if (id > 0xFFFFFFFFull || !ParseQuoted(line, j, text)) {
            m_errors.push_back(where);
            continue;
        }
        // The id is tested before the name is stored; otherwise a rejected line would leave its
        // name pointing at another entry's text.
        if (m_texts.count(static_cast<UINT>(id))) {
            m_duplicates.push_back(where + ": " + std::to_string(id));
            continue;
        }
        if (!name.empty() && !m_ids.emplace(name, static_cast<UINT>(id)).second) {
            m_duplicates.push_back(where + ": " + name);
            continue;
        }
        m_texts.emplace(static_cast<UINT>(id), CString(std::move(text)));
    }
}

bool CStringTable::LoadFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".str") files.push_back(e.path());
    // Directory order is unspecified and the first definition wins, so sorting makes the winner
    // the same on every machine.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // A table is a small text file; one too large or unreadable is listed by its name in the
        // errors and skipped.
        const auto bytes = ReadFileBytes(f.string(), kMaxStringTableFileSize);
        if (!bytes) {
            m_errors.push_back(f.filename().string());
            continue;
        }
        Parse(std::string(bytes->begin(), bytes->end()), f.filename().string());
    }
    // True means the folder was there; files that failed show up only in the errors.
    return true;
}

CString LoadStringText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

BOOL AfxLoadString(UINT id, CString& out) { return out.LoadString(id); }
