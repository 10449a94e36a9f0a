/*
 * Keeps the drum track as a list of pattern assignments sorted by first measure, in which an entry
 * without a name stands for measures that have no pattern. Edits change the list roughly and leave
 * the rest to Normalize, which cuts overlaps, joins neighbours of the same name and fills holes,
 * so that the ranges run from measure 0 to kOpenEnd without a break. Write stores just the named
 * entries and Read rebuilds the gaps between them. To walk the entries, call ResetWalk or
 * FindMeasure and then NextEntry until it answers false; an edit ends the walk.
 */
#include "tools/drum/DrumTrackSettings.h"

#include "score/stream/QsnStream.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kOpenEnd = CDrumData::kOpenEnd;
constexpr int kUpperBoundLimit = 998;

// Entries as loaded by name: the pattern's events when its file can be read, else none.
CDrumData MakeEntry(const CString& name, int first, int last)
{
    CDrumData entry;
    entry.SetName(name);
    // A failed load is not reported: the entry keeps its name without events, so Write still saves
    // it and LoadPatterns can try the file again.
    entry.Load(true);
    entry.SetRange(first, last);
    return entry;
}

// m - 1 with 32-bit wrap-around, as the measure fields are 32-bit values.
int Before(int m) { return static_cast<int>(static_cast<DWORD>(m) - 1u); }
// Before(0) is -1, which makes a range starting at 0 empty; After(kOpenEnd) wraps to a negative
// number, which SetPatternFrom rejects as a start.
int After(int m) { return static_cast<int>(static_cast<DWORD>(m) + 1u); }

} // namespace

CDrumTrackSettings& CDrumTrackSettings::operator=(const CDrumTrackSettings& o)
{
    if (this == &o) return *this;
    m_entries = o.m_entries;
    // An iterator copied from o would point into o's list, so the walk starts out ended here.
    m_walk = m_entries.end();
    m_selected = o.m_selected;
    return *this;
}

// Leaves no entries at all, unlike Clear, which ends with one unnamed entry from 0 to kOpenEnd.
void CDrumTrackSettings::Reset()
{
    m_entries.clear();
    m_walk = m_entries.end();
    m_selected = -1;
}

int CDrumTrackSettings::CountNamed() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const CDrumData& e) { return !e.GetName().IsEmpty(); }));
}

// Names count, not events: a pattern whose file could not be loaded still makes this true.
bool CDrumTrackSettings::HasActivePattern() const { return CountNamed() > 0; }

void CDrumTrackSettings::Write(CQsnWriteStream& stream) const
{
    const int named = std::min(CountNamed(), 0xFFFF);
    stream.Write(static_cast<DWORD>(named), 2);
    int written = 0;
    for (const CDrumData& e : m_entries) {
        if (e.GetName().IsEmpty()) continue;
        // The count is already in the stream, so exactly that many entries must follow even when
        // more than 65535 are named.
        if (written++ == named) break;
        stream.Write(static_cast<DWORD>(e.GetFirst()), 4);
        stream.Write(static_cast<DWORD>(e.GetLast()), 4);
        stream.WriteCString(e.GetName(), QSN_CODE_1252);
    }
}

void CDrumTrackSettings::Read(CQsnReadStream& stream)
{
    m_entries.clear();
    m_walk = m_entries.end();
    // Puts one gap over the whole score first, so the early return below still leaves a complete
    // list.
    Normalize(true);
    if (stream.GetVersion() >= kVersionRanges) {
        const size_t count = stream.ReadWord();
        // Every entry takes at least 4 + 4 bytes and a string of 2 or 3 bytes.
        const size_t minEntry = stream.GetVersion() >= QSN_VERSION_STRING_CODES ? 11 : 10;
        if (!stream.FitsCount(count, minEntry)) return;
        for (size_t i = 0; i < count; ++i) {
            const int first = static_cast<int>(stream.ReadDword());
            const int last = static_cast<int>(stream.ReadDword());
            const CString name = stream.ReadCString(QSN_CODE_1252);
            // Tested after the whole entry is read: a truncated entry is dropped and those before
            // it stay.
            if (stream.IsOverrun()) break;
            if (first < 0) continue;
            AddPattern(name, first, last);
        }
        // An unnamed entry keeps its own range (AddPattern leaves gaps in place), but Write saves
        // named entries only; rebuilding the gaps around the named ones ends in the state that
        // the saved record reads back as. Without unnamed entries this changes nothing.
        Normalize(true);
    } else {
        const CString name = stream.ReadCString(QSN_CODE_1252);
        if (!name.IsEmpty() && !stream.IsOverrun()) AppendPattern(name);
    }
}

void CDrumTrackSettings::AddPattern(const CString& name, int first, int last)
{
    if (first < 0) return;
    // Closes the last entry just before the new one. With A at 4..7 and a gap from 8, adding B at
    // 8 turns the gap into 8..7, an empty range that Normalize drops.
    if (!m_entries.empty()) m_entries.back().SetLast(Before(first));
    m_entries.push_back(MakeEntry(name, first, last));
    SortByStart();
    Normalize(!name.IsEmpty());
}

// The new entry is open-ended and Normalize trims it at the next start: with A at 0..3 and B from
// 4, adding C at 2 gives A 0..1, C 2..3, B from 4. At an equal start the new entry sorts behind
// the old one and replaces it. An unnamed entry must survive the first pass, or it would vanish
// before cutting its neighbours.
void CDrumTrackSettings::SetPatternFrom(const CString& name, int first)
{
    if (first < 0) return;
    m_entries.push_back(MakeEntry(name, first, kOpenEnd));
    SortByStart();
    Normalize(!name.IsEmpty());
}

void CDrumTrackSettings::AppendPattern(const CString& name)
{
    // Counts from the last entry's start, since a normalised list ends in an open range that
    // nothing can follow.
    SetPatternFrom(name, m_entries.empty() ? 0 : After(m_entries.back().GetFirst()));
}

void CDrumTrackSettings::Clear()
{
    m_entries.clear();
    m_walk = m_entries.end();
    Normalize(true);
}

void CDrumTrackSettings::RemoveSelected()
{
    auto it = SelectedIt();
    if (it == m_entries.end()) return;
    // Removing the trailing gap lets the entry before it run to the end; without this, FillGaps
    // would put the same gap back.
    if (it->GetName().IsEmpty() && it->GetLast() == kOpenEnd && it != m_entries.begin())
        std::prev(it)->SetLast(kOpenEnd);
    it->Clear();
    Normalize(true);
}

// The two entries trade ranges, not lengths: A 0..3 and B from 4 become B 0..3 and A from 4. The
// selection is an index, so it stays at its place in the list and does not follow the moved
// pattern.
bool CDrumTrackSettings::SwapWithPrevious()
{
    auto it = SelectedIt();
    if (it == m_entries.end() || it == m_entries.begin()) return false;
    auto prev = std::prev(it);
    const int first = it->GetFirst(), last = it->GetLast();
    it->SetRange(prev->GetFirst(), prev->GetLast());
    prev->SetRange(first, last);
    SortByStart();
    Normalize(false);
    return true;
}

bool CDrumTrackSettings::SwapWithNext()
{
    auto it = SelectedIt();
    if (it == m_entries.end() || std::next(it) == m_entries.end()) return false;
    auto next = std::next(it);
    const int first = it->GetFirst(), last = it->GetLast();
    it->SetRange(next->GetFirst(), next->GetLast());
    next->SetRange(first, last);
    SortByStart();
    Normalize(false);
    return true;
}

bool CDrumTrackSettings::Normalize(bool removeUnnamed)
{
    // Every pass either changes nothing or cuts, merges or removes a range, so with all ranges
    // starting at measure 0 or later the passes end; a change reruns with gaps removed.
    for (;;) {
        if (removeUnnamed) RemoveUnnamed();
        bool changed = false;
        for (auto cur = m_entries.begin(); cur != m_entries.end(); ++cur) {
            if (cur == m_entries.begin()) continue;
            auto prev = std::prev(cur);
            if (static_cast<DWORD>(prev->GetLast()) >= static_cast<DWORD>(cur->GetFirst())) {
                // The earlier entry does not resume after the later one: A 0..9 with B 3..5
                // becomes A 0..2, B 3..5 and a gap from 6.
                prev->SetLast(Before(cur->GetFirst()));
                changed = true;
            }
            // The later entry takes over the start, so a run of equal names collapses in one walk:
            // A 0..3 and A 4..7 become an empty 0..-1 and A 0..7.
            if (prev->GetName() == cur->GetName() && After(prev->GetLast()) == cur->GetFirst()) {
                cur->SetFirst(prev->GetFirst());
                prev->SetLast(Before(prev->GetFirst()));
                changed = true;
            }
        }
        RemoveEmptyRanges();
        if (!changed) break;
        removeUnnamed = true;
    }
    // The entry m_walk pointed to may have been removed above.
    m_walk = m_entries.end();
    return FillGaps();
}

void CDrumTrackSettings::RemoveUnnamed()
{
    m_entries.remove_if([](const CDrumData& e) { return e.GetName().IsEmpty(); });
}

void CDrumTrackSettings::RemoveEmptyRanges()
{
    // The comparison must be signed: an entry emptied at measure 0 has the last measure -1.
    m_entries.remove_if([](const CDrumData& e) { return e.GetLast() < e.GetFirst(); });
}

bool CDrumTrackSettings::FillGaps()
{
    // Gaps are collected apart so that the loop does not meet them: A 2..3 and B from 6 yield 0..1
    // and 4..5.
    std::list<CDrumData> gaps;
    auto gap = [&gaps](int first, int last) {
        CDrumData g;
        g.SetRange(first, last);
        gaps.push_back(g);
    };
    if (m_entries.empty()) {
        gap(0, kOpenEnd);
    } else {
        if (m_entries.front().GetFirst() > 0) gap(0, m_entries.front().GetFirst() - 1);
        for (auto cur = std::next(m_entries.begin()); cur != m_entries.end(); ++cur) {
            auto prev = std::prev(cur);
            if (After(prev->GetLast()) != cur->GetFirst() && prev->GetLast() < cur->GetFirst())
                gap(After(prev->GetLast()), Before(cur->GetFirst()));
        }
        if (m_entries.back().GetLast() != kOpenEnd) gap(After(m_entries.back().GetLast()), kOpenEnd);
    }
    const bool filled = !gaps.empty();
    m_entries.splice(m_entries.end(), gaps);
    SortByStart();
    return filled;
}

void CDrumTrackSettings::SortByStart()
{
    // A stable sort by first measure. Edits and normalising append a few entries to a sorted list:
    // the unsorted tail is sorted on its own and merged in, one walk instead of a sort of the whole
    // list. Merging keeps the list's entries before the tail's at equal starts, so the order is the
    // stable sort's; reading a record of thousands of entries stays one walk per entry.
    const auto byStart = [](const CDrumData& a, const CDrumData& b) { return a.GetFirst() < b.GetFirst(); };
    // Starts 0, 4, 8, 2 split before the 2, and the merge gives 0, 2, 4, 8.
    const auto split = std::is_sorted_until(m_entries.begin(), m_entries.end(), byStart);
    if (split == m_entries.end()) return;
    std::list<CDrumData> tail;
    tail.splice(tail.end(), m_entries, split, m_entries.end());
    tail.sort(byStart);  // std::list::sort is a stable merge sort
    m_entries.merge(tail, byStart);
}

// Entries still without events are tried again on each call, so a file that has appeared since is
// picked up. True when at least one entry has events, including those loaded earlier.
bool CDrumTrackSettings::LoadPatterns()
{
    bool any = false;
    for (CDrumData& e : m_entries) {
        if (!e.GetName().IsEmpty() && !e.HasEvents()) {
            const int first = e.GetFirst(), last = e.GetLast();
            e.Load(true);
            e.SetRange(first, last);
        }
        if (e.HasEvents()) any = true;
    }
    return any;
}

void CDrumTrackSettings::ResetWalk() { m_walk = m_entries.begin(); }

// NextEntry then begins with the entry that covers m. As unsigned, a negative m lies beyond
// kOpenEnd and finds nothing in a normalised list.
void CDrumTrackSettings::FindMeasure(int m)
{
    const DWORD um = static_cast<DWORD>(m);
    m_walk = std::find_if(m_entries.begin(), m_entries.end(), [um](const CDrumData& e) {
        return static_cast<DWORD>(e.GetFirst()) <= um && um <= static_cast<DWORD>(e.GetLast());
    });
}

// Gaps are handed out too, as entries without name or events. The pointer goes into the list and
// holds until that entry is removed.
bool CDrumTrackSettings::NextEntry(CDrumData*& entry)
{
    if (m_walk == m_entries.end()) {
        entry = nullptr;
        return false;
    }
    entry = &*m_walk;
    ++m_walk;
    return true;
}

// The index is not checked against the list here; SelectedIt does so at each use, because edits
// can shorten the list.
void CDrumTrackSettings::Select(int n) { m_selected = n < 0 ? -1 : n; }

std::list<CDrumData>::iterator CDrumTrackSettings::SelectedIt()
{
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_entries.size()) return m_entries.end();
    return std::next(m_entries.begin(), m_selected);
}

std::list<CDrumData>::const_iterator CDrumTrackSettings::SelectedIt() const
{
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_entries.size()) return m_entries.end();
    return std::next(m_entries.begin(), m_selected);
}

CDrumData* CDrumTrackSettings::GetSelection()
{
    auto it = SelectedIt();
    return it == m_entries.end() ? nullptr : &*it;
}

bool CDrumTrackSettings::IsSelectionFirst() const
{
    auto it = SelectedIt();
    return it != m_entries.end() && it == m_entries.begin();
}

bool CDrumTrackSettings::IsSelectionLast() const
{
    auto it = SelectedIt();
    return it != m_entries.end() && std::next(it) == m_entries.end();
}

CDrumData* CDrumTrackSettings::GetEntryAfterSelection()
{
    auto it = SelectedIt();
    if (it == m_entries.end() || std::next(it) == m_entries.end()) return nullptr;
    return &*std::next(it);
}

// Skips gaps back to the previous named entry and leaves it one measure: with A 0..3, B 4..7 and C
// from 8, the bound for C is 5. Reaching the first entry answers 0.
int CDrumTrackSettings::GetStartLowerBound() const
{
    auto it = SelectedIt();
    if (it == m_entries.end() || it == m_entries.begin()) return 0;
    for (;;) {
        --it;
        if (it == m_entries.begin()) return 0;
        if (!it->GetName().IsEmpty()) return After(it->GetFirst());
    }
}

// Looks forward past gaps to the next named entry and stops one short of its last measure: with A
// 0..3, B 4..7 and C from 8, the bound for A is 6. An open range met first, as for B, gives
// kUpperBoundLimit.
int CDrumTrackSettings::GetStartUpperBound() const
{
    auto it = SelectedIt();
    if (it == m_entries.end() || it->GetLast() == kOpenEnd) return kUpperBoundLimit;
    const int selectedLast = it->GetLast();
    for (++it; it != m_entries.end(); ++it) {
        if (it->GetLast() == kOpenEnd) return kUpperBoundLimit;
        if (!it->GetName().IsEmpty()) return Before(it->GetLast());
    }
    return selectedLast;
}
