// The region of a scanned page that a recognised object came from.
//
// Score-file form (big-endian): the 16-bit signed page slot; unless it is -1, left, right, top and
// bottom follow, 32-bit signed each (in that order, not the order of the fields).
#pragma once

#include "platform/core/Types.h"

class CQsnReadStream;
class CQsnWriteStream;

struct tagRecogRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    SHORT page = -1;  // -1: no region

    void Read(CQsnReadStream& stream);
    void Write(CQsnWriteStream& stream) const;

    bool operator==(const tagRecogRect&) const = default;
};
