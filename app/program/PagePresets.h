// The named page layouts offered for every score: "pages.krp" in the user data folder's "Pages".
//
// File (big-endian): the version text as a score-file string ("VER 008": code byte 3, length 7,
// the text; older "VER 007" files have no code byte), a one-byte count, then that many page-layout
// records (CPageFormat::WriteTo at format 585; "VER 007" files at format 576, whose strings have no
// code byte and whose records end after the second offset). The count is one byte, so a file holds
// at most 255 layouts; a list longer than that is not written.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "score/model/PageFormat.h"

#include <vector>

constexpr size_t kMaxPagePresets = 255;
// The score-file versions the two forms of the file are read at.
constexpr WORD kPagePresetsVersion7 = 576;
constexpr WORD kPagePresetsVersion8 = 585;

// The 24 built-in layouts (CPageFormat::SetFromPreset 0 to 23).
std::vector<CPageFormat> BuiltInPageLayouts();
// Reads the content of a presets file into layouts (appending). False for an unknown version text
// or a file too short to hold one; a cut record ends the list (the whole records before it stay).
bool ParsePagePresets(const std::vector<BYTE>& bytes, std::vector<CPageFormat>& layouts);
// The bytes of a presets file ("VER 008"); empty when the list holds more than 255 layouts.
std::vector<BYTE> FormatPagePresets(const std::vector<CPageFormat>& layouts);
// The path of pages.krp, after creating its folder.
CString GetPagePresetsPath();
// The layouts of the presets file, or the built-in ones when it is missing, unreadable or of an
// unknown version.
std::vector<CPageFormat> LoadPagePresets();
// Writes the presets file whole; false (the old file kept) when the list is too long or the file
// cannot be written.
bool SavePagePresets(const std::vector<CPageFormat>& layouts);
