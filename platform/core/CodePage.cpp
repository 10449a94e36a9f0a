/*
 * Converts text between Windows-1252, code page 932, UTF-8 and UTF-16, with UTF-16 as the form in
 * the middle. MultiByteToWide and WideToMultiByte choose the converter by code page; 1252 uses a
 * table, UTF-8 is coded by hand and 932 goes through iconv. Input that cannot be converted does
 * not stop a conversion: it becomes U+FFFD on the way to UTF-16 and '?' on the way to 1252 or 932.
 * An unsupported code page, or an iconv that cannot be opened, gives an empty result, which looks
 * the same as empty input.
 */
#include "platform/core/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes Windows leaves undefined map to the C1 control of
// the same value so that every byte round-trips.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Takes a code point up to U+10FFFF, which the caller has checked. Above U+FFFF it writes a
// surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point from UTF-16; advances i. Lone surrogates decode as U+FFFD.
char32_t NextUtf16(std::u16string_view s, size_t& i)
{
    // Requires i < s.size(); at least one unit is consumed, so callers' loops move forward.
    const char16_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            const char32_t lo = s[i++];
            return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (lo - 0xDC00);
        }
        // The unit after the lone high surrogate is not consumed and is decoded by itself on the
        // next call.
        return 0xFFFD;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

std::u16string Utf8ToWide(std::string_view s)
{
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes
    // (four bytes give two units).
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        char32_t cp;
        // The lead byte fixes the length and its payload bits. 0xC0 and 0xC1 could only start
        // overlong forms and 0xF5 upwards would pass U+10FFFF, so they are refused here, as are
        // stray continuation bytes.
        if (c < 0x80) { cp = c; extra = 0; }
        else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; extra = 1; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: E2 82 AC builds 0x2, 0x82, then 0x20AC.
            cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
        }
        if (ok) {
            // Reject overlong forms, surrogates and values past U+10FFFF.
            if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Resumes at the byte that broke the sequence, so it is not lost: E2 82 41 gives one
            // U+FFFD and then 'A'. A complete but rejected sequence is replaced as a whole by one
            // U+FFFD.
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // Lone surrogates arrive here as U+FFFD, so the output is well-formed UTF-8 whatever the
        // input.
        const char32_t cp = NextUtf16(s, i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// iconv descriptors are not thread-safe; one lock serialises the code-page-932 conversions.
std::mutex g_iconvLock;

std::u16string Cp932ToWide(std::string_view s)
{
    std::u16string out;
    std::lock_guard<std::mutex> guard(g_iconvLock);
    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    size_t i = 0;
    while (i < s.size()) {
        // Convert one character at a time: a lead byte takes a trail byte when one follows.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes 0xA1 to 0xDF between the two ranges are single-byte half-width katakana.
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        size_t len = (lead && i + 1 < s.size()) ? 2 : 1;
        char in[2] = {s[i], len == 2 ? s[i + 1] : '\0'};
        char16_t buf[4];
        char* inp = in;
        size_t inLeft = len;
        char* outp = reinterpret_cast<char*>(buf);
        size_t outLeft = sizeof(buf);
        // Returns the descriptor to its initial state, so a failed character cannot affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            out.push_back(0xFFFD);
            // Only one byte is skipped even after a two-byte attempt, so the second byte gets its
            // own chance: 81 20 gives U+FFFD and then a space.
            i += 1;
            continue;
        }
        const size_t units = (sizeof(buf) - outLeft) / 2;
        for (size_t k = 0; k < units; ++k) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(buf) + 2 * k;
            // Puts each unit together from its little-endian bytes, which works whatever the byte
            // order of the machine.
            out.push_back(static_cast<char16_t>(b[0] | (b[1] << 8)));
        }
        i += len;
    }
    iconv_close(cd);
    return out;
}

std::string WideToCp932(std::u16string_view s)
{
    std::string out;
    std::lock_guard<std::mutex> guard(g_iconvLock);
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        // Called only to move i past one character; the original units from start to i are
        // converted, so a surrogate pair reaches iconv whole. Two units at most fit the four bytes
        // of in.
        NextUtf16(s, i);
        unsigned char in[4];
        size_t n = 0;
        for (size_t k = start; k < i; ++k) {
            // Low byte first, as the UTF-16LE descriptor expects: U+3042 becomes 42 30.
            in[n++] = static_cast<unsigned char>(s[k] & 0xFF);
            in[n++] = static_cast<unsigned char>(s[k] >> 8);
        }
        char buf[8];
        char* inp = reinterpret_cast<char*>(in);
        size_t inLeft = n;
        char* outp = buf;
        size_t outLeft = sizeof(buf);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            out.push_back('?');
            // i already stands behind this character, so the loop goes on with the next one, and a
            // pair costs a single '?'.
            continue;
        }
        out.append(buf, sizeof(buf) - outLeft);
    }
    iconv_close(cd);
    return out;
}

} // namespace

char16_t Cp1252ToUnicode(unsigned char b)
{
    // Outside this block the byte value and the code point are the same.
    if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
    return b;
}

// The inverse of Cp1252ToUnicode; -1 means the code page has no such character, and the caller
// picks the substitute.
int UnicodeToCp1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // The position in the table gives the byte: U+20AC at 0 is 0x80, U+0178 at 31 is 0x9F. The
    // undefined bytes are found here too, as U+0081 and the like.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

std::u16string MultiByteToWide(UINT codePage, std::string_view bytes)
{
    switch (codePage) {
    // CP_ACP means Windows-1252 here, regardless of the system's locale.
    case CP_ACP:
    case CP_1252: {
        std::u16string out;
        out.reserve(bytes.size());
        for (char c : bytes) out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(c)));
        return out;
    }
    case CP_932: return Cp932ToWide(bytes);
    case CP_UTF8: return Utf8ToWide(bytes);
    default: return {};
    }
}

std::string WideToMultiByte(UINT codePage, std::u16string_view text)
{
    switch (codePage) {
    case CP_ACP:
    case CP_1252: {
        std::string out;
        out.reserve(text.size());
        size_t i = 0;
        while (i < text.size()) {
            // Decoding whole characters turns a surrogate pair into one '?' rather than two.
            const int b = UnicodeToCp1252(NextUtf16(text, i));
            out.push_back(b < 0 ? '?' : static_cast<char>(b));
        }
        return out;
    }
    case CP_932: return WideToCp932(text);
    case CP_UTF8: return WideToUtf8(text);
    default: return {};
    }
}

// Loses nothing, since each of the 256 bytes has its own code point; byte 0x80 becomes E2 82 AC.
std::string Cp1252ToUtf8(std::string_view text) { return WideToUtf8(MultiByteToWide(CP_1252, text)); }

// Can lose text: characters outside Windows-1252 and malformed UTF-8 (by way of U+FFFD) come out
// as '?'.
std::string Utf8ToCp1252(std::string_view text) { return WideToMultiByte(CP_1252, Utf8ToWide(text)); }
