// Fixed-width Windows types and the small value structures that system code is written against.
// LONG, DWORD and UINT are 32-bit on every build, as they are on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using TCHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPBYTE = BYTE*;
using LPVOID = void*;
using LPCVOID = const void*;
using DWORD_PTR = uintptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using COLORREF = DWORD;

#ifndef TRUE
// Guarded because other system headers may define the same macros.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (static_cast<WORD>(hi) << 8)); }
// The halves are joined unsigned, as shifting a high half of 0x8000 or more in a signed int would
// overflow. MAKELONG(0x5678, 0x1234) is 0x12345678.
constexpr LONG MAKELONG(WORD lo, WORD hi) { return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }
// The result is unsigned: a packed -1 comes back as 65535, so signed coordinates need a cast to
// SHORT.
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD v) { return static_cast<BYTE>((v >> 8) & 0xFF); }

// Red sits in the lowest byte, the reverse of the usual web notation: RGB(255, 128, 0) is
// 0x000080FF.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Members start at zero, unlike the Windows structure, which a plain local declaration leaves
// unset.
struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Counts the terminating null, so a face name has at most 31 bytes.
constexpr int LF_FACESIZE = 32;

// Font description. Field sizes follow the Windows layout so that records holding it can be read
// and written field by field.
struct LOGFONT {
    // By Windows convention a negative height measures the characters and a positive one the whole
    // cell, so the sign must survive reading and writing.
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    // Zero is ANSI_CHARSET, not DEFAULT_CHARSET, so an untouched LOGFONT names a specific
    // character set.
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    // Five 4-byte fields, eight single bytes and this array make 20 + 8 + 32 = 60 bytes, without
    // padding.
    char lfFaceName[LF_FACESIZE] = {};
};
using LPLOGFONT = LOGFONT*;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
