/*
 * Stores the palette state as a valid byte, mode flags and four counted groups, and reads it back.
 * A group is taken over only when its count is the expected one; otherwise its items are skipped,
 * so that the next group is still found, and the state ends up not valid. The skip helpers share
 * one bound, the smaller of the record's end and the stream's size.
 */
#include "ui/palette/PaletteState.h"

#include "score/stream/QsnStream.h"

#include <algorithm>

namespace {

// Skips n items of a fixed size without passing the bound; false (and the stream at the bound,
// marked overrun) when they do not fit.
bool SkipBounded(CQsnReadStream& stream, size_t bound, DWORD n, size_t itemSize)
{
    const size_t room = bound > stream.GetPosition() ? bound - stream.GetPosition() : 0;
    // Multiplied in 64 bits because the count comes from the file: 0x80000000 items of 2 bytes
    // would wrap to 0 in 32 bits and seem to fit.
    if (static_cast<unsigned long long>(n) * itemSize > room) {
        stream.SetPosition(bound);
        stream.SetOverrun();
        return false;
    }
    stream.Skip(static_cast<size_t>(n) * itemSize);
    return true;
}

void ReadPlacement(CQsnReadStream& stream, CPaletteState::Placement& p)
{
    p.shown = stream.ReadByte() != 0;
    // A hidden placement has no coordinates in the stream, so old ones are cleared here.
    p.left = p.top = 0;
    if (!p.shown) return;
    p.left = static_cast<LONG>(stream.ReadDword());
    p.top = static_cast<LONG>(stream.ReadDword());
}

void WritePlacement(CQsnWriteStream& stream, const CPaletteState::Placement& p)
{
    stream.Write(p.shown ? 1 : 0, 1);
    if (!p.shown) return;
    stream.Write(static_cast<DWORD>(p.left), 4);
    stream.Write(static_cast<DWORD>(p.top), 4);
}

// Skips n placements (1 byte, or 9 when shown) without passing the bound.
bool SkipPlacements(CQsnReadStream& stream, size_t bound, DWORD n)
{
    for (DWORD i = 0; i < n; ++i) {
        // With no room left this call fails and marks the overrun, which also ends the loop early
        // for a huge count.
        if (stream.GetPosition() >= bound) return SkipBounded(stream, bound, 1, 1);
        if (stream.ReadByte() != 0 && !SkipBounded(stream, bound, 1, 8)) return false;
    }
    return true;
}

} // namespace

void CPaletteState::Write(CQsnWriteStream& stream) const
{
    stream.Write(m_valid ? 1 : 0, 1);
    if (!m_valid) return;
    stream.Write(m_modeFlags, 4);
    stream.Write(kToolCount, 4);
    for (BYTE s : m_selected) stream.Write(s ? 1 : 0, 1);
    stream.Write(kValueCount, 4);
    for (WORD v : m_values) stream.Write(v, 2);
    stream.Write(kPaletteCount, 4);
    for (int i = 0; i < kPaletteCount; ++i) WritePlacement(stream, m_placements[i]);
    stream.Write(kBarCount, 4);
    for (int i = kPaletteCount; i < kPlacementCount; ++i) WritePlacement(stream, m_placements[i]);
}

void CPaletteState::Read(CQsnReadStream& stream, size_t recordEnd)
{
    // Cleared first, so that each early return leaves the state not valid, even when some members
    // have already been overwritten.
    m_valid = false;
    if (stream.GetVersion() < kFirstVersion) return;
    const size_t bound = std::min(recordEnd, stream.GetSize());
    if (stream.ReadByte() == 0) return;
    m_modeFlags = stream.ReadDword();
    bool complete = true;

    DWORD count = stream.ReadDword();
    if (count == kToolCount) {
        for (BYTE& s : m_selected) s = stream.ReadByte() != 0 ? 1 : 0;
    } else {
        complete = false;
        if (!SkipBounded(stream, bound, count, 1)) return;
    }

    count = stream.ReadDword();
    if (count == kValueCount) {
        for (WORD& v : m_values) v = stream.ReadWord();
    } else {
        complete = false;
        if (!SkipBounded(stream, bound, count, 2)) return;
    }

    count = stream.ReadDword();
    if (count == kPaletteCount) {
        for (int i = 0; i < kPaletteCount; ++i) ReadPlacement(stream, m_placements[i]);
    } else {
        complete = false;
        if (!SkipPlacements(stream, bound, count)) return;
    }

    count = stream.ReadDword();
    if (count == kBarCount) {
        for (int i = kPaletteCount; i < kPlacementCount; ++i) ReadPlacement(stream, m_placements[i]);
    } else {
        complete = false;
        if (!SkipPlacements(stream, bound, count)) return;
    }

    // Groups with the right count are read without a check against bound; the position test
    // catches a form that ran past it.
    m_valid = complete && !stream.IsOverrun() && stream.GetPosition() <= bound;
}

bool CPaletteState::operator==(const CPaletteState& o) const
{
    // The contents count even when both states are not valid, so two such states can differ.
    return m_valid == o.m_valid && std::equal(std::begin(m_selected), std::end(m_selected), std::begin(o.m_selected)) &&
           std::equal(std::begin(m_values), std::end(m_values), std::begin(o.m_values)) &&
           std::equal(std::begin(m_placements), std::end(m_placements), std::begin(o.m_placements)) &&
           m_modeFlags == o.m_modeFlags;
}
