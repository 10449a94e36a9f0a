// The expressions library: known expression marks (tempo and character words) in four languages,
// read from the text file "expressions.dat" in the program folder. The file is Windows-1252 text,
// one entry a line as "text|description"; a line "@italian", "@german", "@french" or "@english"
// (any letter case) starts the entries of that language, Italian before any header.
#pragma once

#include "platform/core/CString.h"

#include <iosfwd>
#include <vector>

constexpr const char* kExpressionLibraryFile = "expressions.dat";

enum ExpressionLanguage { EXPR_ITALIAN = 0, EXPR_GERMAN = 1, EXPR_FRENCH = 2, EXPR_ENGLISH = 3 };
constexpr int kExpressionLanguageCount = 4;

struct tagExpressionEntry {
    int language = EXPR_ITALIAN;
    CString text;         // the word or phrase
    CString description;  // its definition
    bool operator==(const tagExpressionEntry&) const = default;
};

using CExpressionLibrary = std::vector<tagExpressionEntry>;

// The longest line that counts: the characters after the first 1023 of a line are skipped.
constexpr size_t kMaxExpressionLine = 1023;
// Reading stops after this many bytes of a file (far beyond any library a user writes).
constexpr size_t kMaxExpressionFileBytes = 4u << 20;

// Appends the entries of the file to the library; true when the file opened, even empty.
bool LoadExpressionLibrary(const CString& path, CExpressionLibrary& library);
// The same from a stream: each line trimmed of white space at both ends; lines of three characters
// or fewer skipped; a line after its first NUL counts as ended.
void ReadExpressionLibrary(std::istream& in, CExpressionLibrary& library);

// The language of the first entry whose text equals the text ignoring case; Italian when none.
int FindExpressionLanguage(const CExpressionLibrary& library, const CString& text);
// The description of the first entry, of any language, whose text equals the text ignoring case;
// empty when none.
CString FindExpressionDescription(const CExpressionLibrary& library, const CString& text);
