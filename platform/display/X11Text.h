// Conversions between X11's keyboard, selection and drag-and-drop data and the window layer's
// Windows-1252 text and virtual keys. Pure functions: no connection is needed.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace display::x11text {

// The most bytes we take from another program's selection or drop data.
constexpr size_t kMaxTransfer = 4u << 20;
// The most files one drop delivers.
constexpr size_t kMaxDroppedFiles = 4096;

// The Windows-1252 byte a keysym types, or -1 (no character, or one Windows-1252 cannot hold).
int KeysymToCp1252(unsigned long keysym);
// The virtual key of an unshifted keysym, 0 when none.
UINT KeysymToVk(unsigned long keysym);

// Windows-1252 <-> ISO 8859-1 (the STRING target); characters Latin-1 lacks become '?'.
std::string Cp1252ToLatin1(std::string_view text);
std::string Latin1ToCp1252(std::string_view text);

// Decodes %XX escapes; false for a broken escape or an escaped NUL.
bool PercentDecode(std::string_view in, std::string* out);
// The local paths of a text/uri-list (file:///path or file://localhost/path, percent-decoded) that
// exist and convert to Windows-1252 without loss; other lines are dropped. Bounded by kMaxTransfer
// bytes and kMaxDroppedFiles files.
std::vector<CString> DroppedFiles(std::string_view uriList);

}  // namespace display::x11text
