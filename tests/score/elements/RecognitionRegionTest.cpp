// The recognition region of rests, stems and notes: read from the record, given back by the
// element and written again byte for byte, with and without a region.
#include "score/elements/DurationChunk.h"
#include "score/elements/NoteChunk.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct RegionCase {
    const char* name;
    tagRecogRect region;   // page -1: the record has none
};

const RegionCase kRegionCases[] = {
    {"first page", {10, 20, 300, 400, 0}},
    {"none", {}},
    {"negative corners on a later page", {-5, -7, 12, 9, 3}},
};

void WriteRegion(CQsnWriteStream& w, const tagRecogRect& r)
{
    w.Write(static_cast<WORD>(r.page), 2);
    if (r.page == -1) return;
    w.Write(static_cast<DWORD>(r.left), 4);
    w.Write(static_cast<DWORD>(r.right), 4);
    w.Write(static_cast<DWORD>(r.top), 4);
    w.Write(static_cast<DWORD>(r.bottom), 4);
}

// A rest's body: the duration block with the region, then the position.
void WriteRestBody(CQsnWriteStream& w, const tagRecogRect& r)
{
    w.Write(0, 4);                      // no event
    for (DWORD b : {0u, 0xFFu}) w.Write(b, 1);   // voice, permanent voice
    w.Write(4, 2);                      // kind
    for (DWORD b : {1u, 2u, 0u, 50u, 0u}) w.Write(b, 1);   // dots, order, fermata, percent, hidden
    WriteRegion(w, r);
    w.Write(0x88004, 4);
}

// A note's body (no stem, no ties; key 0 as a note without a clef answers).
void WriteNoteBody(CQsnWriteStream& w, const tagRecogRect& r)
{
    w.Write(0, 4);
    w.Write(0, 4);
    for (DWORD b : {0u, 0u, 0u, 0u}) w.Write(b, 1);   // accidental, step, key alteration, key
    w.WriteIdList(std::vector<DWORD>{0, 0, 0, 0});
    w.Write(85, 1);
    w.Write(0, 1);
    WriteRegion(w, r);
}

std::vector<BYTE> Body(const std::function<void(CQsnWriteStream&)>& write)
{
    CQsnWriteStream w;
    write(w);
    return w.GetBytes();
}

template <class Element>
void ExpectRegionRoundTrip(Element& element, void (*writeBody)(CQsnWriteStream&, const tagRecogRect&))
{
    for (const RegionCase& c : kRegionCases) {
        SCOPED_TRACE(c.name);
        CQsnWriteStream w;
        writeBody(w, c.region);
        CQsnReadStream r(w, nullptr);
        r.SetVersion(QSN_CURRENT_VERSION);
        element.Read(r);
        EXPECT_FALSE(r.IsOverrun());
        EXPECT_EQ(r.GetPosition(), w.GetLength());
        EXPECT_EQ(element.GetRecogRect(), c.region);
        CQsnWriteStream again;
        element.WriteBody(again, false);
        EXPECT_EQ(again.GetBytes(), w.GetBytes());
    }
    // A region set and then cleared leaves nothing behind: the record says "none" again.
    element.SetRecogRect(kRegionCases[0].region);
    EXPECT_EQ(element.GetRecogRect(), kRegionCases[0].region);
    element.SetRecogRect(tagRecogRect{});
    EXPECT_EQ(element.GetRecogRect().page, -1);
    CQsnWriteStream cleared;
    element.WriteBody(cleared, false);
    EXPECT_EQ(cleared.GetBytes(), Body([&](CQsnWriteStream& w) { writeBody(w, tagRecogRect{}); }));
}

TEST(RecognitionRegion, RestRecordKeepsItsRegion)
{
    // One element read again and again: a region read after one that had none, and none after
    // a region, must each replace what the element held.
    CRestChunk rest(1, 4, 0);
    ExpectRegionRoundTrip(rest, WriteRestBody);
}

TEST(RecognitionRegion, NoteRecordKeepsItsRegion)
{
    CNoteChunk note(2, 0, 0);
    ExpectRegionRoundTrip(note, WriteNoteBody);
}

} // namespace
