// Code pages: Windows-1252 through our own table (all 256 bytes round-trip through UTF-16 and
// UTF-8), code page 932 through iconv, and UTF-8. Wide text is UTF-16 in char16_t.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;        // the program's ANSI code page: 1252
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_932 = 932;
constexpr UINT CP_UTF8 = 65001;

// Widens bytes of a code page to UTF-16. Bytes that do not decode become U+FFFD.
std::u16string MultiByteToWide(UINT codePage, std::string_view bytes);

// Narrows UTF-16 to a code page; characters the code page cannot hold become '?'.
std::string WideToMultiByte(UINT codePage, std::u16string_view text);

// The Unicode code point of a Windows-1252 byte, and back (-1 when the character has no byte).
char16_t Cp1252ToUnicode(unsigned char b);
int UnicodeToCp1252(char32_t cp);

// Convenience: Windows-1252 <-> UTF-8.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);
