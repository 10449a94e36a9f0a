// The score structure model: the open documents as a tree of four levels (documents, score parts,
// parts of a score part, voices of a part), laid out in rows of columns, with the operations the
// structure editor applies to it and the checks run before a new arrangement is accepted.
//
// Items of a level are addressed by index in the level's vector (indices change as items come and
// go) or by id (stable; counted per level, never reused). An item's sources are ids of the same
// level in the starting model; -1 is a placeholder segment without material.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class CDocument;

struct CScrStrucItem {
    enum : int16_t { kSelected = 0x0001, kMark = 0x0002 };

    int16_t m_id = -1;
    std::vector<int16_t> m_sources;
    int16_t m_parent = -1;
    int16_t m_row = 0;
    int16_t m_flags = 0;
    COLORREF m_colour = 0;
    std::vector<CString> m_names;

    bool IsSelected() const { return (m_flags & kSelected) != 0; }
    void SetSelected(bool on);
    int SourceCount() const { return static_cast<int>(m_sources.size()); }
    // The names joined with " / ".
    CString JoinedNames() const;
};

// A place in the model: level 0-3 and index in that level; level -1 = nothing.
struct CScrStrucPos {
    int level = -1;
    int index = -1;
    bool IsValid() const { return level >= 0 && index >= 0; }
    friend bool operator==(const CScrStrucPos&, const CScrStrucPos&) = default;
};

class CScrStrucModel {
public:
    static constexpr int kLevels = 4;
    static constexpr int kMaxRow = 0x4000;     // rows from here on are refused
    static constexpr int kIdLimit = 32767;      // a level hands out ids 0 .. kIdLimit - 1
    static constexpr int kMaxScoreParts = 32;   // per document
    static constexpr int kMaxParts = 100;       // per score part
    static constexpr int kMaxVoices = 4;        // per part
    static constexpr int kFailMixing = 6;

    std::vector<CScrStrucItem>& Level(int level) { return m_levels[level]; }
    const std::vector<CScrStrucItem>& Level(int level) const { return m_levels[level]; }
    CScrStrucItem& Item(CScrStrucPos p) { return m_levels[p.level][p.index]; }
    const CScrStrucItem& Item(CScrStrucPos p) const { return m_levels[p.level][p.index]; }
    int Count(int level) const { return static_cast<int>(m_levels[level].size()); }
    int NextId(int level) const { return m_nextId[level]; }
    void SetNextId(int level, int next) { m_nextId[level] = next; }

    // Largest row + 1 over all levels (0 when empty).
    int RowCount() const;
    int ShownLevels() const { return m_shownLevels; }
    void SetShownLevels(int n) { m_shownLevels = n == 4 ? 4 : 3; }

    // Appends a built item with the next id of its level (its own source); -1 when ids ran out.
    int AddBuilt(int level, int16_t parent, const CString& name, COLORREF colour);

    // A new item (next id, source -1, one empty name) at the row, after moving the contiguous block of
    // items at and below that row one row down. -1 for a bad level, a row of kMaxRow or more, or when
    // the level's ids ran out.
    int Insert(int level, int row);
    // A copy of the item (sources, names, colour, parent; a new id) at the row, with copies of its
    // descendants under it. -1 when refused as Insert refuses.
    int Duplicate(int level, int index, int row);
    // Duplicate, then placeholders in front of the copy's sources (and of its copied descendants')
    // until it has count sources, so the copy's material stays in its own segment.
    int DuplicatePadded(int level, int index, int row, int count);
    // Appends placeholders ("---") until the item has count sources.
    void PadSources(int level, int index, int count);
    // Pads every descendant of the item to count sources.
    void PadChildren(int level, int index, int count);
    // Deletes the item with its descendants; the number of items deleted.
    int Delete(int level, int index);
    // Moves the selected items of the level n rows down (n > 0) or up (n < 0), swapping rows with
    // the items they land on; upward moves stop at row 0.
    void MoveSelected(int level, int n);

    void SelectRange(CScrStrucPos a, CScrStrucPos b);
    // Clears the selection outside the level (-1: everywhere).
    void DeselectOthers(int level);
    CScrStrucPos FirstSelected() const;
    CScrStrucPos NextSelected(CScrStrucPos after) const;
    int CountSelected() const;

    // Index of the item starting at the row (or, spanning, covering it); -1 when none.
    int ItemAtRow(int level, int row, bool spanning) const;
    int FindById(int level, int id) const;
    // Index of the item's parent in the level above; -1 when none.
    int FindParent(int level, int index) const;
    // Indices of the children of the item in the level below, in row order.
    std::vector<int> Children(int level, int index) const;

    // Joins the score part `other` into the score part `target`: parts matched by name and
    // occurrence, voices by colour, the rest copied with placeholders; then `other` is deleted and
    // every descendant of the target padded to its new source count. Returns the target's index
    // after the deletion.
    int JoinScoreParts(int target, int other);
    // Joins child `child` (level `level`) of a joined item into the children of `targetParent`
    // (level - 1), whose segments before the join numbered `joinedCount`. The index of the child
    // joined into or created; -1 when refused.
    int JoinChild(int level, int child, int targetParent, int joinedCount);

    void Arrange();
    // Checks codes 1-5 (0 = fine); the offending item is left as the only selection.
    int Validate();
    // Check 6 (0 = fine): the voices of a part must come, segment by segment, from one part of the
    // starting model `start`.
    int CheckVoiceMixing(const CScrStrucModel& start);
    // String-table id of the message of a check code (0 for 0), and its text with the limit filled in.
    static UINT MessageId(int code);
    static CString MessageText(int code);

    void SortAll();
    void SortLevel(int level);
    void CopyFrom(const CScrStrucModel& other);
    void Clear();

private:
    int NewId(int level);
    void SelectOnly(CScrStrucPos p);
    int DuplicateInto(int level, int index, int row, int16_t parent, int frontPad);

    std::vector<CScrStrucItem> m_levels[kLevels];
    int m_nextId[kLevels] = {0, 0, 0, 0};
    int m_shownLevels = 3;
    // Occurrences of part names in the current join.
    std::map<CString, int> m_joinNames;
};

// What the starting model is built from: the open documents, their score parts, main staves and the
// voices in use on each staff.
struct CScrStrucSourceStaff {
    CString name;               // the staff's display name
    int staffIndex = 0;         // index of the main staff in its part
    unsigned voiceMask = 0;     // bit v: voice v in use
    CString voiceNames[4];
};
struct CScrStrucSourcePart {
    CString name;
    std::vector<CScrStrucSourceStaff> staves;
};
struct CScrStrucSourceDoc {
    CDocument* document = nullptr;
    CString title;
    std::vector<CScrStrucSourcePart> parts;
};

// The starting model and what its items stand for.
class CScrStrucSnapshot {
public:
    // voiceColours[v]: the colour of voice v; windowText: the colour of the other items.
    void Build(const std::vector<CScrStrucSourceDoc>& docs, const COLORREF voiceColours[4], COLORREF windowText);
    // Hands the levels and id counters to the editor's model.
    void Publish(CScrStrucModel& model) const;

    const CScrStrucModel& Model() const { return m_model; }
    CDocument* DocumentOf(int id) const;
    int PartIndexOf(int id) const;
    int StaffIndexOf(int id) const;
    int VoiceOf(int id) const;

private:
    CScrStrucModel m_model;
    std::map<int, CDocument*> m_documents;
    std::map<int, int> m_partIndex;
    std::map<int, int> m_staffIndex;
    std::map<int, int> m_voice;
};
