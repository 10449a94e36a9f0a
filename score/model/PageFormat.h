// Page formats: the size of one printed page and where the music may stand on it (CPageFormat),
// and the page layout of one part (CPageFormatList): formats of recognised scanned pages, four
// default formats and the layout mode that picks a format for each page pagination opens.
//
// Lengths are score units of 1/9144 inch (360 per millimetre), signed 32-bit.
#pragma once

#include "platform/core/CString.h"

#include <array>
#include <string>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;

// Paper types and orientations.
constexpr int PAPER_LETTER = 0;
constexpr int PAPER_A4 = 1;
constexpr int PAPER_LEGAL = 2;
constexpr int PAPER_CUSTOM = 3;
constexpr int PAPER_NOT_SET = 4;
constexpr int ORIENTATION_PORTRAIT = 0;
constexpr int ORIENTATION_LANDSCAPE = 1;
constexpr int ORIENTATION_NOT_SET = 2;

// The slot of a format that is not one of a list's four defaults.
constexpr int PAGE_FORMAT_NO_SLOT = 5;

// Paper sides by paper type: the short side (width in portrait) and the long side.
int PaperShortSide(int paperType);
int PaperLongSide(int paperType);

// One row of the built-in preset table. nameKind 0 header page, 1 centred, 2 left, 3 right.
struct tagPagePreset {
    int width;
    int height;
    int top;
    int bottom;
    int left;
    int right;
    int paperType;
    int orientation;
    int nameKind;
};
constexpr int PAGE_PRESET_COUNT = 24;
// The preset row, or nullptr for an index outside 0-23.
const tagPagePreset* GetPagePreset(int row);

class CPageFormat {
public:
    static constexpr int kDefaultWidth = 77724;
    static constexpr int kDefaultHeight = 100584;
    static constexpr int kDefaultMargin = 4572;

    CPageFormat() = default;

    // Width, height, margins, paper type, orientation and slot back to the constructor's values;
    // the name and the offsets stay.
    void ResetToDefault();
    // Every field but the slot is equal (the name byte for byte).
    bool IsEqual(const CPageFormat& other) const;
    // Every field, the slot included.
    bool operator==(const CPageFormat& other) const = default;

    // Stores both; orientation 0 or 1 also sets width and height to the paper's size.
    void SetPaper(int paperType, int orientation);
    // New width (height) with the music area kept in the middle: the change is split between the
    // left and right (top and bottom) margins.
    void SetWidthCentered(int width);
    void SetHeightCentered(int height);
    // Adds each offset to its margin; the offsets stay.
    void ApplyOffsets();
    // Every length times percent / 100; the paper becomes custom.
    void Scale(int percent);
    // Size, margins, paper type, orientation and name of preset row i (0-23; others do nothing).
    void SetFromPreset(int row);

    // "name (Letter, Portrait)" and the like, for the lists of the page setup.
    CString GetDescription() const;
    // "8.5 x 11.0 in. (Letter, Portrait)" and the like, in the application's page units.
    CString GetSizeDescription() const;

    // The record; the flag is not used.
    void WriteTo(CQsnWriteStream& stream, bool unused = false) const;
    // Reads the record in place at the stream's version. With shortFormAllowed and a version below
    // 518 the margins are 16-bit and no offsets follow (they keep their values).
    void ReadFrom(CQsnReadStream& stream, bool shortFormAllowed);
    // The page record of files below version 512; stores the record's units per inch.
    void ReadLegacy(CQsnReadStream& stream, int* unitsPerInch);
    // The fewest bytes ReadFrom takes at a version (an empty name).
    static size_t MinRecordSize(int version, bool shortFormAllowed);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetTopMargin() const { return m_topMargin; }
    int GetBottomMargin() const { return m_bottomMargin; }
    int GetLeftMargin() const { return m_leftMargin; }
    int GetRightMargin() const { return m_rightMargin; }
    int GetTopOffset() const { return m_topOffset; }
    int GetBottomOffset() const { return m_bottomOffset; }
    int GetLeftOffset() const { return m_leftOffset; }
    int GetRightOffset() const { return m_rightOffset; }
    int GetPaperType() const { return m_paperType; }
    int GetOrientation() const { return m_orientation; }
    const std::string& GetName() const { return m_name; }
    int GetSlot() const { return m_slot; }
    // The music area: paper less the margins.
    int GetAreaWidth() const;
    int GetAreaHeight() const;

    void SetSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    void SetMargins(int top, int bottom, int left, int right);
    void SetOffsets(int top, int bottom, int left, int right);
    void SetPaperType(int paperType) { m_paperType = paperType; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    void SetName(const std::string& name) { m_name = name; }
    void SetSlot(int slot) { m_slot = slot; }
    void AddTopOffset(int delta);
    void AddBottomOffset(int delta);
    void AddLeftOffset(int delta);
    void AddRightOffset(int delta);

private:
    int m_width = kDefaultWidth;
    int m_height = kDefaultHeight;
    int m_topMargin = kDefaultMargin;
    int m_bottomMargin = kDefaultMargin;
    int m_leftMargin = kDefaultMargin;
    int m_rightMargin = kDefaultMargin;
    int m_topOffset = 0;
    int m_bottomOffset = 0;
    int m_leftOffset = 0;
    int m_rightOffset = 0;
    int m_paperType = PAPER_NOT_SET;
    int m_orientation = ORIENTATION_NOT_SET;
    std::string m_name;  // Windows-1252
    int m_slot = PAGE_FORMAT_NO_SLOT;
};

// Layout modes of a list.
constexpr int PAGE_LAYOUT_FROM_RECOGNITION = 0;
constexpr int PAGE_LAYOUT_LOOSE_LEAF = 1;
constexpr int PAGE_LAYOUT_LOOSE_LEAF_HEADER = 2;
constexpr int PAGE_LAYOUT_FACING = 3;
constexpr int PAGE_LAYOUT_FACING_HEADER = 4;
constexpr int PAGE_LAYOUT_CENTER_ON_PAGE = 5;

// Default format slots.
constexpr int PAGE_SLOT_NORMAL = 0;
constexpr int PAGE_SLOT_FRONT = 1;
constexpr int PAGE_SLOT_LEFT = 2;
constexpr int PAGE_SLOT_RIGHT = 3;

class CPageFormatList {
public:
    // Four constructor-default formats, then SetPresets.
    CPageFormatList();

    // Layout mode 1, paper type and orientation from the application's defaults, and the four
    // defaults from the matching preset group (kept when there is none).
    void SetPresets();
    // The format of page n (from 0 within the part) by the layout mode; returns out.
    CPageFormat* GetFormatForPage(CPageFormat* out, int page) const;
    // The format of the page at the cursor, which moves on by one; returns out.
    CPageFormat* NextPageFormat(CPageFormat* out);
    void ResetCursor() { m_cursor = 0; }

    // The stored default of slot 0-3, or nullptr for another slot.
    CPageFormat* GetDefaultFormat(int slot);
    const CPageFormat* GetDefaultFormat(int slot) const;
    // Stores a copy with its slot field set to the slot (0-3; others do nothing).
    void SetDefaultFormat(int slot, CPageFormat format);

    // Names the format "Recognized page <count + 1>" and appends it.
    void AddRecognizedPage(CPageFormat format);
    int GetRecognizedCount() const { return static_cast<int>(m_recognized.size()); }
    const CPageFormat& GetRecognizedPage(int index) const { return m_recognized.at(static_cast<size_t>(index)); }
    // Every recognised page, then the four defaults.
    void Scale(int percent);
    // Appends copies of the last recognised page until index is a valid index (none: nothing).
    void ExtendRecognizedPages(int index);
    // Add delta to one offset of recognised page index, extending the list to it first; nothing
    // when the list has no recognised page or the index is negative.
    void MoveTopEdge(int index, int delta);
    void MoveBottomEdge(int index, int delta);
    void MoveLeftEdge(int index, int delta);
    void MoveRightEdge(int index, int delta);

    int GetLayoutMode() const { return m_layoutMode; }
    void SetLayoutMode(int mode) { m_layoutMode = mode; }
    int GetPaperType() const { return m_paperType; }
    void SetPaperType(int paperType) { m_paperType = paperType; }
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    int GetCursor() const { return m_cursor; }

    // The body inside the part record: mode, paper, orientation, four defaults, the recognised
    // pages. The cursor is not stored.
    void WriteTo(CQsnWriteStream& stream) const;
    // Reads in place; a recognised-page count that cannot fit in the bytes left ends the stream
    // (overrun) and leaves the recognised list empty.
    void ReadFrom(CQsnReadStream& stream);

    // Every stored field but the cursor.
    bool HasSameContent(const CPageFormatList& other) const;

private:
    enum class Edge { Top, Bottom, Left, Right };
    void MoveEdge(Edge edge, int index, int delta);

    std::vector<CPageFormat> m_recognized;
    std::array<CPageFormat, 4> m_defaults;
    int m_cursor = 0;
    int m_layoutMode = PAGE_LAYOUT_LOOSE_LEAF;
    int m_paperType = PAPER_LETTER;
    int m_orientation = ORIENTATION_PORTRAIT;
};
