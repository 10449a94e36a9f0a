/*
 * Moves a page region to and from the score stream; Read and Write must keep the same field order
 * and widths.
 */
#include "image/pages/RecogRect.h"

#include "score/stream/QsnStream.h"

void tagRecogRect::Read(CQsnReadStream& stream)
{
    page = static_cast<SHORT>(stream.ReadWord());
    // Without a region the edges keep the values they had before the call.
    if (page == -1) return;
    CQsnFields f(stream, 16);
    left = static_cast<LONG>(f.Dword());
    right = static_cast<LONG>(f.Dword());
    top = static_cast<LONG>(f.Dword());
    bottom = static_cast<LONG>(f.Dword());
}

void tagRecogRect::Write(CQsnWriteStream& stream) const
{
    stream.Write(static_cast<WORD>(page), 2);
    if (page == -1) return;
    stream.Write(static_cast<DWORD>(left), 4);
    stream.Write(static_cast<DWORD>(right), 4);
    stream.Write(static_cast<DWORD>(top), 4);
    stream.Write(static_cast<DWORD>(bottom), 4);
}
