// Voice and accidental placement of one vertical event. The placer keeps, per staff position the
// event covers, how far right the drawing already reaches; it places the voices one after another
// in voice order right of what they would touch, then stacks the accidentals of all notes into
// columns left of the heads, nearest first. Offsets and accidental columns are written straight
// into the voices and notes: they are derived values, recomputed whenever the event changes.
// Horizontal values are quarter head widths, 0 being the event's left edge.
#pragma once

#include "platform/core/Types.h"

#include <vector>

class CDurationChunk;
class CNoteChunk;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

// One staff position: the note whose head sits there (null for none) and the x up to which the
// position is taken (0: free).
struct tagPlacementCell {
    CNoteChunk* note = nullptr;
    int right = 0;
};

// The accidentals at one staff position.
struct tagAccidentalSlot {
    int position = 0;
    BYTE placed = 0;
    int x = 0;          // right edge of the column
    int order = 0;
    int headX = 0;      // smallest head x at the position
    int above = 0;      // largest extents and width of the accidentals there
    int below = 0;
    int width = 0;
    BYTE displaced = 0; // the note sits right of the stem line
};

class CVoicePlacer {
public:
    // The covered positions are kept within the own staff's range.
    static constexpr int kLowestPosition = 0x87F00;
    static constexpr int kHighestPosition = 0x88100;
    static constexpr int kMargin = 5;

    explicit CVoicePlacer(CVerticalEventChunk& event);
    // A placer for many events in turn (Run with the event): its buffers serve every run.
    CVoicePlacer();
    ~CVoicePlacer();
    CVoicePlacer(const CVoicePlacer&) = delete;
    CVoicePlacer& operator=(const CVoicePlacer&) = delete;

    void Run();
    // Places the given event (and keeps it for GetLow and the other questions). Without keepCells
    // an event of one voice makes no cells (GetCellRight answers 0): the voice stands at 0 in any
    // case, and the cells only serve the voices placed after it. A load asks nothing afterwards.
    void Run(CVerticalEventChunk& event, bool keepCells = true);

    // What the last run left: the covered range [low, high), the right edge of a cell (0 for a
    // position outside the cells), and the accidental slots in column order.
    int GetLow() const { return m_low; }
    int GetHigh() const { return m_high; }
    int GetCellRight(int position) const;
    const std::vector<tagAccidentalSlot>& GetSlots() const { return m_slots; }

private:
    void Place(bool keepCells);
    bool CollectVoices();
    bool InitCells(bool makeCells);
    void PlaceRest(CRestChunk& rest);
    void PlaceStem(CStemChunk& stem);
    void CollectAccidentals();
    void AddAccidentalSlot(const tagAccidentalSlot& slot);
    void OrderAccidentalSlots();
    void PlaceAccidentalSlots();
    // The leftmost x that a voice or a placed slot takes at any position from..to (INT_MAX for none).
    int GetObstacleX(long long from, long long to) const;
    void WriteAccidentalColumns();
    void ClearSlotFlags();

    // The cell of a position; null outside the vector.
    tagPlacementCell* Cell(long long position);
    const tagPlacementCell* Cell(long long position) const;
    // A voice's range held inside the cells with a margin of two.
    int ClampToRange(int value) const;
    // Every existing cell from..to (both included) takes the value.
    void Fill(long long from, long long to, int right);

    // A voice's covered positions (its extents, which a run does not change), and for a stem
    // with heads left of its line the stem.
    struct VoiceRange {
        int bottom = 0;
        int top = 0;
        const CStemChunk* displaced = nullptr;
    };

    std::vector<CDurationChunk*> m_voices;
    std::vector<VoiceRange> m_ranges;   // one per voice, made by InitCells
    std::vector<tagPlacementCell> m_cells;
    std::vector<tagAccidentalSlot> m_slots;
    std::vector<tagAccidentalSlot> m_ordered;   // OrderAccidentalSlots' scratch
    CVerticalEventChunk* m_event = nullptr;
    int m_low = 0;
    int m_high = 0;
    int m_maxRight = 0;   // no cell's right edge is beyond it
};
