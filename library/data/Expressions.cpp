/*
 * Turns the lines of the expressions file into library entries and answers lookups by text.
 * LoadExpressionLibrary takes the file as one string and passes it on as a stream;
 * ReadExpressionLibrary pulls lines from it under a byte budget and carries the current language
 * from one header to the next. Entries are appended in file order and both lookups scan from the
 * front, so of two entries with the same text the earlier one wins.
 */
#include "library/data/Expressions.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/Path.h"

#include <cstring>
#include <sstream>
#include <istream>
#include <string>

namespace {

bool IsExpressionBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The header's language, or -1 for a header that names none of the four.
int ExpressionHeaderLanguage(std::string header)
{
    for (char& c : header)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The order must follow the ExpressionLanguage values, because the index of the match is
    // returned as the language.
    static constexpr const char* kHeaders[] = {"@italian", "@german", "@french", "@english"};
    for (int language = 0; language < kExpressionLanguageCount; ++language)
        if (header == kHeaders[language]) return language;
    return -1;
}

// Reads one line of at most kMaxExpressionLine characters into line, skipping the rest of a
// longer line; false at the end of the data or of the byte budget.
bool ReadExpressionLine(std::istream& in, std::string& line, size_t& budget)
{
    line.clear();
    if (budget == 0) return false;
    bool any = false;
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return false;
    while (budget > 0) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        // Bytes cut from an overlong line count too, so the budget limits what is read, not what
        // is kept.
        --budget;
        any = true;
        if (c == '\n') return true;
        if (line.size() < kMaxExpressionLine) line.push_back(static_cast<char>(c));
    }
    // True for a last line that has no line feed; an empty line has already returned true above.
    return any;
}

} // namespace

void ReadExpressionLibrary(std::istream& in, CExpressionLibrary& library)
{
    int language = EXPR_ITALIAN;
    std::string line;
    size_t budget = kMaxExpressionFileBytes;
    while (ReadExpressionLine(in, line, budget)) {
        // The line ends at a NUL, as a C string does.
        if (const size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        size_t begin = 0;
        size_t end = line.size();
        while (begin < end && IsExpressionBlank(line[begin])) ++begin;
        while (end > begin && IsExpressionBlank(line[end - 1])) --end;
        if (end - begin <= 3) continue;
        const std::string trimmed = line.substr(begin, end - begin);
        if (trimmed[0] == '@') {
            // An unknown header such as "@spanish" leaves the language as it was and makes no
            // entry.
            if (const int header = ExpressionHeaderLanguage(trimmed); header >= 0) language = header;
            continue;
        }
        tagExpressionEntry entry;
        entry.language = language;
        // Only the first bar splits: "a|b|c" gives the text "a" and the description "b|c". A line
        // without a bar becomes a description with an empty text.
        if (const size_t bar = trimmed.find('|'); bar != std::string::npos) {
            entry.text = CString(trimmed.substr(0, bar));
            entry.description = CString(trimmed.substr(bar + 1));
        } else {
            entry.description = CString(trimmed);
        }
        library.push_back(std::move(entry));
    }
}

bool LoadExpressionLibrary(const CString& path, CExpressionLibrary& library)
{
    constexpr size_t kMaxLibraryBytes = size_t{4} << 20;
    const std::optional<std::string> text = ReadLibraryFile(path, kMaxLibraryBytes);
    if (!text) return false;
    std::istringstream in(*text);
    ReadExpressionLibrary(in, library);
    return true;
}

int FindExpressionLanguage(const CExpressionLibrary& library, const CString& text)
{
    for (const tagExpressionEntry& entry : library)
        if (entry.text.CompareNoCase(text) == 0) return entry.language;
    return EXPR_ITALIAN;
}

CString FindExpressionDescription(const CExpressionLibrary& library, const CString& text)
{
    for (const tagExpressionEntry& entry : library)
        if (entry.text.CompareNoCase(text) == 0) return entry.description;
    return CString();
}
