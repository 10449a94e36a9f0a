// Four-character kind tags. A tag is four ASCII letters in one 32-bit word, the first letter in the
// most significant byte ('stem' = 0x7374656D); score files store it big-endian, so the letters
// read in order. Code tells kinds of score objects apart by their tag.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

constexpr DWORD MakeTag(const char (&letters)[5])
{
    return (static_cast<DWORD>(static_cast<unsigned char>(letters[0])) << 24) |
           (static_cast<DWORD>(static_cast<unsigned char>(letters[1])) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(letters[2])) << 8) |
           static_cast<DWORD>(static_cast<unsigned char>(letters[3]));
}

// The four letters of a tag (for messages and logs).
CString TagToString(DWORD tag);

// Structure tags
constexpr DWORD TAG_SCOR = MakeTag("scor");
constexpr DWORD TAG_PART = MakeTag("part");
constexpr DWORD TAG_SYST = MakeTag("syst");
constexpr DWORD TAG_STAF = MakeTag("staf");
constexpr DWORD TAG_MEAS = MakeTag("meas");

static_assert(MakeTag("stem") == 0x7374656D);
