/*
 * Implements the operations on a byte string held in one std::string: case mapping, comparison,
 * extraction, searching, in-place edits, printf formatting and string-table loading. Positions and
 * counts arrive as int and are clamped or rejected before they become size_t, so a negative number
 * cannot turn into a huge offset. Extraction builds new objects, while the trimming and case
 * methods edit m_s and return *this for chaining. Format and FormatV both end in AppendFormatV,
 * which does the actual formatting.
 */
#include "platform/core/CString.h"

#include "platform/core/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Plain char may be signed, in which case accented letters such as 0xE9 would be negative and fall
// outside the range tests below.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

// The scan ends at the set's terminator, so a NUL byte in the string never counts as a member; a
// null set has no members.
bool InSet(char ch, const char* set)
{
    if (!set) return false;
    for (const char* p = set; *p; ++p)
        if (*p == ch) return true;
    return false;
}

// A fixed list, independent of the C locale. The no-break space 0xA0 is not in it and so survives
// trimming.
bool IsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

char Cp1252ToUpper(char ch)
{
    const unsigned char c = U(ch);
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
    // Accented capitals lie 0x20 below their small letters, but 0xF7 is the division sign and its
    // counterpart 0xD7 the multiplication sign, so neither is a letter to map.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
    // These four letters do not follow the 0x20 distance and need their own pairs; Cp1252ToLower
    // holds the same pairs reversed.
    switch (c) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return ch;
    }
}

char Cp1252ToLower(char ch)
{
    const unsigned char c = U(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 0x20);
    // The range stops at 0xDE because 0xDF, the sharp s, is already a small letter and has no
    // capital in this code page.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 0x20);
    switch (c) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return ch;
    }
}

char CString::GetAt(int i) const
{
    // The index equal to the length is answered with NUL too, like reading the terminator.
    if (i < 0 || i >= GetLength()) return '\0';
    return m_s[static_cast<size_t>(i)];
}

int CString::Compare(const char* s) const
{
    const char* a = m_s.c_str();
    const char* b = s ? s : "";
    // strcmp stops at the first NUL, so bytes after an embedded NUL do not count here, whereas
    // operator== on two CStrings compares them.
    const int r = std::strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const
{
    const char* a = m_s.c_str();
    const char* b = s ? s : "";
    for (;; ++a, ++b) {
        // Folding to lower case decides how letters sort against the characters between Z and a:
        // '_' (0x5F) comes before 'Z', which is compared as 0x7A.
        const unsigned char ca = U(Cp1252ToLower(*a));
        const unsigned char cb = U(Cp1252ToLower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

CString CString::Left(int count) const
{
    count = Clamp(count, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    first = Clamp(first, 0, GetLength());
    // The limit depends on the clamped first, so first + count is never formed and cannot
    // overflow: with length 5, Mid(3, INT_MAX) takes 2 bytes.
    count = Clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = Clamp(count, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

// Call repeatedly with the same start variable until it becomes -1. Runs of delimiters are
// skipped, so no empty token comes from the middle: "a,,b" with "," gives "a" (start 2), then "b"
// (start 5), then an empty string with start -1.
CString CString::Tokenize(const char* tokens, int& start) const
{
    if (start < 0) return CString();
    int i = start;
    const int n = GetLength();
    while (i < n && InSet(m_s[static_cast<size_t>(i)], tokens)) ++i;
    if (i >= n) {
        start = -1;
        return CString();
    }
    int j = i;
    while (j < n && !InSet(m_s[static_cast<size_t>(j)], tokens)) ++j;
    // Steps over the delimiter that ended the token; after the last token this lies past the end,
    // and the next call then reports -1.
    start = j + 1;
    return Mid(i, j - i);
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength()) return -1;
    const size_t p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the character search, start may equal the length, where an empty sub is still found.
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t p = m_s.find(sub, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const
{
    const size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const
{
    for (int i = 0; i < GetLength(); ++i)
        if (InSet(m_s[static_cast<size_t>(i)], set)) return i;
    return -1;
}

CString& CString::MakeUpper()
{
    for (char& c : m_s) c = Cp1252ToUpper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s) c = Cp1252ToLower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

// Both orders give the same text; cutting the tail first leaves fewer bytes to move when the front
// is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char ch)
{
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char* set)
{
    size_t i = 0;
    while (i < m_s.size() && InSet(m_s[i], set)) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(char ch)
{
    while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* set)
{
    while (!m_s.empty() && InSet(m_s.back(), set)) m_s.pop_back();
    return *this;
}

int CString::Replace(char from, char to)
{
    int n = 0;
    for (char& c : m_s)
        if (c == from) { c = to; ++n; }
    return n;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty pattern would match at pos without moving it on, and the loop below would not end.
    if (!from || !*from) return 0;
    const std::string f(from), t(to ? to : "");
    int n = 0;
    size_t pos = 0;
    std::string out;
    while (true) {
        const size_t p = m_s.find(f, pos);
        if (p == std::string::npos) break;
        out.append(m_s, pos, p - pos);
        out += t;
        // The search resumes behind the match in the old text, so inserted text is not searched
        // again: replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
        pos = p + f.size();
        ++n;
    }
    if (n) {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    const size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    // A negative index inserts at the front, one past the end appends.
    index = Clamp(index, 0, GetLength());
    m_s.insert(m_s.begin() + index, ch);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) {
        // Comparing with the bytes left avoids index + count, which could overflow for a large
        // count.
        count = std::min(count, GetLength() - index);
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    AppendFormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args)
{
    // The old text goes before the arguments are read, so none of them may point into this string.
    // A null fmt leaves the string empty.
    m_s.clear();
    AppendFormatV(fmt, args);
}

void CString::AppendFormatV(const char* fmt, va_list args)
{
    if (!fmt) return;
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error (negative) and an empty result both leave the string as it was.
    if (n <= 0) return;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    // The length excludes the terminator. Because m_s changes only now, an argument may point at
    // this string's own text.
    m_s.append(buf.data(), static_cast<size_t>(n));
}

char* CString::GetBufferSetLength(int length)
{
    // Existing text up to length is kept and added room is filled with NULs. The pointer holds
    // only until the string next changes.
    m_s.resize(static_cast<size_t>(std::max(length, 0)));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) newLength = static_cast<int>(std::strlen(m_s.c_str()));
    // Can shorten but not lengthen: after GetBufferSetLength(10) and writing "abc" with its NUL,
    // ReleaseBuffer(-1) leaves length 3, and ReleaseBuffer(20) would leave 10.
    m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

BOOL CString::LoadString(UINT id)
{
    const CString* text = CStringTable::Instance().Find(id);
    if (!text) {
        m_s.clear();
        return FALSE;
    }
    *this = *text;
    return TRUE;
}
