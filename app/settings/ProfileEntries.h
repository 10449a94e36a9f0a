// Profile entries named by one string-table text "section\nentry\ndefault" (for example 63511
// "Settings\nWindowRect\n0"), with typed reads and writes through the application profile, and the
// stored window rectangle format.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"

// Loads the text and splits it at its first '\n' into section and rest, then the rest at its first
// '\n' into entry and default. A piece without '\n' gives its whole text to both parts, so a text
// without any '\n' is section, entry and default at once. False when the string is missing.
bool LoadProfileTriplet(UINT stringId, CString& section, CString& entry, CString& defaultText);
bool SplitProfileTriplet(const CString& text, CString& section, CString& entry, CString& defaultText);

// The default text as a number: digits from the last character backwards at place values 1, 10,
// 100, ...; a '-' negates the sum and ends the parse ("-5" is -5, "12" is 12).
int ParseProfileDefault(const CString& text);

// The profile integer of the entry, with the parsed default; the parsed default (0 for a missing
// string) when the string is missing.
int GetProfileIntById(UINT stringId);
bool WriteProfileIntById(UINT stringId, int value);

// Copies min(stored size, buffer size) bytes of the stored block into the buffer; false when
// absent (or the string is missing).
bool GetProfileBinaryById(UINT stringId, BYTE* buffer, UINT bufferSize, UINT* storedSize = nullptr);
bool WriteProfileBinaryById(UINT stringId, const BYTE* bytes, UINT size);

// A stored rectangle: 8 bytes, left, top, right, bottom as signed 16-bit little-endian numbers.
// Reading needs all 8 bytes; a shorter value reads as absent.
bool GetProfileRectById(UINT stringId, RECT& rect);
bool WriteProfileRectById(UINT stringId, const RECT& rect);

// Where a window whose stored rectangle is `stored` goes: the rectangle cut to the work area. False
// (result empty) when no part of it lies in the work area: the window then keeps its placement
// rather than shrinking to nothing.
bool ClipWindowRectToWorkArea(const CRect& stored, const CRect& workArea, CRect& result);
