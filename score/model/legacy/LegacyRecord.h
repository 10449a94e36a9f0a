// One graphical element record of an old-format staff block: the four-character tag, the length
// byte, flags, the x offset and the rectangle (in score units), then the fields of the tag's body
// that the conversion uses. Every read is bounded by the stream.
#pragma once

#include "platform/core/Types.h"
#include "score/model/ScoreTags.h"

#include <array>
#include <string>
#include <vector>

class CQsnReadStream;

constexpr DWORD LegacyTag(const char (&t)[5])
{
    return (static_cast<DWORD>(static_cast<BYTE>(t[0])) << 24) | (static_cast<DWORD>(static_cast<BYTE>(t[1])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(t[2])) << 8) | static_cast<DWORD>(static_cast<BYTE>(t[3]));
}

struct CLegacyRecord {
    static constexpr BYTE kFlagHidden = 2;

    DWORD tag = 0;
    int length = 0;
    BYTE flags = 0;
    int xOffset = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int barIndex = -1;   // given by the walk over the first staff block of a line

    // Body fields (names after what the conversion uses; unused ones stay 0).
    int link = 0;
    int kind = 0;        // kind byte or word of the tag
    int voice = -1;      // remainder by 4, sign kept; -1 without a voice field
    int a = 0, b = 0;    // two 16-bit values of some bodies
    int duration = 0, dots = 0, stemFlags = 0;
    std::array<BYTE, 6> articulation{};   // bytes A..F of a stem
    int pitch = 0, accidental = 0;
    int clef = 0;
    int keyDirection = 0, keyCount = 0;
    int numerator = 0, denominator = 0;
    int barlineType = 0, repeatByte = 0, endingsCount = 0;
    int textOffset = 0;  // text offset of a "text", lyrics offset of "vrte"/"grcn"
    int count = 0, inTimeOf = 0;   // tuplet
    int stepIndex = 0, stepX = 0;  // pedal step
    int playLength = 0;            // arpeggio
    int noteValue = 0, bpm = 0;    // tempo mark
    std::array<int, 8> points{};   // x0, y0, .. x3, y3 of slurs and ties (scaled)
    std::vector<BYTE> chord;       // guitar chord data as the record holds it

    bool IsHidden() const { return (flags & kFlagHidden) != 0; }
    // Reads one record at the version; lengths are scaled by 9144 / unitsPerInch (0: no scaling
    // possible, lengths become 0).
    void Read(CQsnReadStream& stream, int version, int unitsPerInch);
};

// The record's lengths in score units: value x 9144 / unitsPerInch, truncated; 0 for a bad unit.
int LegacyScale(int value, int unitsPerInch);
