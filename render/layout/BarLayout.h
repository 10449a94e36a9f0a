// CBarLayout: arranges the vertical events of one bar in time columns. Events that sound at the
// same time stand at the same position on every staff; each column gets the room its events need
// before and after them (accidentals, heads, dots, grace events, clef changes), and the room left
// is spread in proportion to time. Grace events, clefs, a lone whole rest and the other elements
// of the measures follow. A bar too narrow for its columns is widened once. Every move and the
// widening go through the caller's transaction, so an arrangement is undoable and is saved.
#pragma once

#include <climits>
#include <vector>

class CClefChunk;
class CMeasure;
class CMeasureChunk;
class COperationTransaction;
class CSystem;
class CVerticalEventChunk;

// One time column: the room its events need and where it ends up.
struct tagBarColumn {
    unsigned int time = 0;          // start time less the grace shift
    int before = 0;                 // room before the events (measure positions), most of all staves
    int after = 0;                  // room after them
    int position = 0;               // the computed position
    std::vector<int> oldPositions;  // per measure slot: the event's position before; kNoEvent: none
};

class CBarLayout {
public:
    static constexpr int kNoEvent = INT_MIN;
    static constexpr int kContentWidth = 0x8000;
    // The first attempt wants a quarter of the content free.
    static constexpr int kFreeWanted = 0x2000;

    // lastStaff is cut to the bar's last measure slot.
    CBarLayout(CSystem& bar, COperationTransaction& transaction, bool allowWiden, int firstStaff = 0, int lastStaff = INT_MAX);
    ~CBarLayout();
    CBarLayout(const CBarLayout&) = delete;
    CBarLayout& operator=(const CBarLayout&) = delete;

    // Columns, positions, the widening when needed, then the moves. Answers whether the
    // positions were applied (false: the bar is left as it was, or only widened).
    bool Run();

    void CollectColumns();
    void AddMeasureColumns(const CMeasure& measure);
    void AddColumnEntry(unsigned int time, int before, int after, int staffIndex, int oldPosition);
    bool ComputeColumnPositions();
    void ApplyToMeasures();

    // The columns' old (previous, next) positions on a staff around an old position p, with the
    // positions computed for them.
    struct tagBracket {
        int previousOld = 0;
        int previousNew = 0;
        int nextOld = kContentWidth;
        int nextNew = kContentWidth;
    };
    tagBracket FindColumnBracket(int staffIndex, int oldPosition) const;
    // Linear between the bracketing columns; the previous new position when they coincide.
    int MapPosition(int staffIndex, int oldPosition) const;
    // 0 stays 0; else the larger of previous new + 1 and next new - 2u, from the clef's position
    // before the arrangement.
    int GetClefPosition(int staffIndex, const CClefChunk& clef, int oldPosition) const;

    const std::vector<tagBarColumn>& GetColumns() const { return m_columns; }
    int GetDemand() const { return m_demand; }
    int GetFirstStaff() const { return m_firstStaff; }
    int GetLastStaff() const { return m_lastStaff; }

    // The room a vertical event needs left and right of its position, in quarters of the spacing
    // unit: accidentals and voices pushed left; heads, flags, voice offsets and dots.
    static int GetLeftExtent(const CVerticalEventChunk& event);
    static int GetRightExtent(const CVerticalEventChunk& event);

private:
    // One element of a measure with its position before the arrangement and the one it goes to.
    struct tagMove {
        CMeasureChunk* chunk = nullptr;
        int oldPosition = 0;
        int target = 0;
        bool planned = false;
        bool direct = false;   // moved without asking CanPlaceAt
    };

    void AlignEvents(std::vector<tagMove>& plan) const;
    void AlignGraceAndClefs(int staffIndex, std::vector<tagMove>& plan) const;
    void RepositionOtherChunks(int staffIndex, std::vector<tagMove>& plan) const;
    void ApplyPlan(std::vector<tagMove>& plan);
    void MoveChunk(tagMove& move);
    // A measure whose only event holds one whole rest: the event goes to the middle.
    void CenterLoneWholeRest(const CMeasure& measure, std::vector<tagMove>& plan) const;
    const tagBarColumn* FindColumn(unsigned int time) const;

    int m_firstStaff;
    int m_lastStaff;
    bool m_allowWiden;
    std::vector<tagBarColumn> m_columns;
    int m_demand = 0;
    CSystem* m_bar;
    COperationTransaction* m_transaction;
};
