// The score's assignment of drum patterns to ranges of measures. After Normalize the entries are
// sorted by first measure, start at measure 0, follow each other without gap or overlap, end at
// the open end (2147483647), never repeat a name in neighbours and never end before they start.
// Entries with an empty name are gaps: no drums in their range.
//
// Score-file form (big-endian): a 16-bit count of named entries, then per named entry its first
// and last measure (32-bit each) and its name (score-file string, Windows-1252 in memory). Files
// before version 296 hold one name instead.
#pragma once

#include "tools/drum/DrumData.h"

#include <list>

class CQsnReadStream;
class CQsnWriteStream;

class CDrumTrackSettings {
public:
    static constexpr WORD kVersionRanges = 296;

    CDrumTrackSettings() = default;
    CDrumTrackSettings(const CDrumTrackSettings& o) { *this = o; }
    // Copies the entries and the selected index; the cursors are repositioned by their users.
    CDrumTrackSettings& operator=(const CDrumTrackSettings& o);

    // Back to the constructor's state: no entries, cursors cleared, no selection.
    void Reset();

    void Write(CQsnWriteStream& stream) const;
    // Reads the record and loads the named patterns; entries that start before measure 0 (only a
    // damaged file holds them) are skipped. Unnamed entries only cut the entry before them: the
    // result is normalised with gaps rebuilt, as Write saves named entries only.
    void Read(CQsnReadStream& stream);
    int CountNamed() const;
    // True when an entry has a name.
    bool HasActivePattern() const;

    // Each loads the named pattern (without events when it cannot be read) and normalises.
    // Ranges starting before measure 0 are refused.
    void AddPattern(const CString& name, int first, int last);
    void SetPatternFrom(const CString& name, int first);
    void AppendPattern(const CString& name);
    // One gap over all measures.
    void Clear();
    void RemoveSelected();
    bool SwapWithPrevious();
    bool SwapWithNext();
    // Returns whether the final gap filling added a gap.
    bool Normalize(bool removeUnnamed);
    // Loads the events of every named entry that has none; true when some entry has events.
    bool LoadPatterns();

    // Walking (for the MIDI model): FindMeasure puts the walk cursor on the entry holding measure m
    // (or the end); NextEntry hands out the entry at the cursor and moves on, false at the end.
    void ResetWalk();
    void FindMeasure(int m);
    bool NextEntry(CDrumData*& entry);

    // Selection by index; -1 = none.
    void Select(int n);
    int GetSelectedIndex() const { return m_selected; }
    CDrumData* GetSelection();
    bool IsSelectionFirst() const;
    bool IsSelectionLast() const;
    CDrumData* GetEntryAfterSelection();
    int GetStartLowerBound() const;
    int GetStartUpperBound() const;

    const std::list<CDrumData>& GetEntries() const { return m_entries; }
    size_t GetCount() const { return m_entries.size(); }

private:
    void RemoveUnnamed();
    void RemoveEmptyRanges();
    bool FillGaps();
    void SortByStart();
    std::list<CDrumData>::iterator SelectedIt();
    std::list<CDrumData>::const_iterator SelectedIt() const;

    std::list<CDrumData> m_entries;
    std::list<CDrumData>::iterator m_walk = m_entries.end();
    int m_selected = -1;
};
