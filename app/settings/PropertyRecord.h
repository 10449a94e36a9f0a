// The property record of a score file and the font record of the registry.
//
// A tree is written as entries in ascending id order, each a 32-bit id, a type letter ('b' bool,
// 'i' int, '2' dword, 'd' double, 's' string, 'p' file path, 'f' font) and the body, then a 32-bit
// zero. Bodies: a bool byte; an int, dword or double (hundredths) as 32 bits (before file version
// 528 an int and a double took one byte); a string as a score-file string; a font as its fields
// big-endian and its face name as a string (before file version 526 a 2-byte length and the raw
// registry record).
#pragma once

#include "platform/core/ByteReader.h"

class CQsnReadStream;
class CQsnWriteStream;

// File versions that changed the record: fonts field by field from 526, 4-byte ints and doubles
// from 528.
constexpr WORD PROPERTY_VERSION_FIELD_FONTS = 526;
constexpr WORD PROPERTY_VERSION_WIDE_NUMBERS = 528;

// The 60 bytes of a font description in the registry (LOGFONT_RECORD_SIZE): five 32-bit
// little-endian numbers, eight bytes, the 32-byte face name.
void LogFontToBytes(const LOGFONT& font, BYTE (&bytes)[LOGFONT_RECORD_SIZE]);
// Reads the first min(size, 60) bytes; missing bytes count as zero; the face name always ends.
LOGFONT LogFontFromBytes(const BYTE* bytes, size_t size);

// A font entry's body.
void WritePropertyFontBody(CQsnWriteStream& stream, const LOGFONT& font);
LOGFONT ReadPropertyFontBody(CQsnReadStream& stream);

// True for the type letters of value entries.
bool IsKnownPropertyTypeLetter(int letter);
// True when an item of kind `item` can take an entry written with the letter `entry` (a string
// and a file path take each other's entries).
bool PropertyEntryFitsItem(char item, int entry);
// Reads and discards one entry (type letter and body) of a known kind.
void SkipPropertyEntry(CQsnReadStream& stream);
// The byte at the read position without consuming it; -1 at the end.
int PeekPropertyByte(CQsnReadStream& stream);
