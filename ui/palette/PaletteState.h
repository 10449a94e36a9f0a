// A score document's palette state: which tools are selected, the five custom tool values, where
// the palette bars and the further control bars stand, and the tool mode flags. It is stored in
// the score header from file version 581 and applied to the palette manager when one of the
// document's views becomes active.
//
// Score-file form (big-endian): valid (8; 0 ends the form), mode flags (32), tool count 174 (32)
// and one byte 0/1 per tool, value count 5 (32) and five 16-bit values, palette count 7 (32) and
// seven placements, bar count 18 (32) and eighteen placements; a placement is a shown byte and,
// when it is not 0, left and top (32 each).
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <cstdint>

class CQsnReadStream;
class CQsnWriteStream;

class CPaletteState {
public:
    static constexpr int kToolCount = 174;
    static constexpr int kValueCount = 5;
    static constexpr int kPaletteCount = 7;
    static constexpr int kBarCount = 18;
    static constexpr int kPlacementCount = kPaletteCount + kBarCount;
    static constexpr WORD kFirstVersion = 581;

    struct Placement {
        bool shown = false;
        LONG left = 0;
        LONG top = 0;
        bool operator==(const Placement&) const = default;
    };

    CPaletteState() = default;

    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    bool IsToolSelected(int index) const { return index >= 0 && index < kToolCount && m_selected[index] != 0; }
    void SetToolSelected(int index, bool selected)
    {
        if (index >= 0 && index < kToolCount) m_selected[index] = selected ? 1 : 0;
    }
    WORD GetCustomValue(int index) const { return index >= 0 && index < kValueCount ? m_values[index] : 0; }
    void SetCustomValue(int index, WORD value)
    {
        if (index >= 0 && index < kValueCount) m_values[index] = value;
    }
    // Palettes 0 .. 6, then the further bars 7 .. 24.
    Placement GetPlacement(int index) const
    {
        return index >= 0 && index < kPlacementCount ? m_placements[index] : Placement();
    }
    void SetPlacement(int index, const Placement& placement)
    {
        if (index >= 0 && index < kPlacementCount) m_placements[index] = placement;
    }
    DWORD GetModeFlags() const { return m_modeFlags; }
    void SetModeFlags(DWORD flags) { m_modeFlags = flags; }

    void Write(CQsnWriteStream& stream) const;
    // Reads the form (nothing before version 581). A group whose count differs from the expected
    // one is skipped and the state marked not valid; the skip never passes recordEnd (or the end of
    // the data), and a count that would pass it marks the stream overrun.
    void Read(CQsnReadStream& stream, size_t recordEnd = SIZE_MAX);

    bool operator==(const CPaletteState& o) const;

private:
    bool m_valid = false;
    BYTE m_selected[kToolCount] = {};
    WORD m_values[kValueCount] = {};
    Placement m_placements[kPlacementCount] = {};
    DWORD m_modeFlags = 0;
};

// The name the score reader and writer know the block by.
using CPaletteSettings = CPaletteState;
