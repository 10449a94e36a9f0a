// The play order of a part: its bars in the order a performance plays them, with repeated
// sections, alternative endings and the jump marks (Da Capo, Dal Segno, Coda, Fine ...) unfolded.
// It is never stored: the MIDI part builds one per request and the caller owns it. The builder
// only reads bars, barlines and jumps, so both live with the score; performance times come from
// each bar's MIDI partner through IMidiBarPartner.
#pragma once

#include "platform/core/Types.h"

#include <cstdint>
#include <vector>

class CBarlineChunk;
class CMidiSystem;
class CPart;
class CSystem;
class CSystemManager;

// What a bar's MIDI partner tells the play order (itself and its length in ticks), and the bar's
// time-signature lock that the bar hands to it.
class IMidiBarPartner {
public:
    virtual ~IMidiBarPartner() = default;
    virtual CMidiSystem* GetBarMidiSystem() = 0;
    virtual int GetBarPlayLength() const = 0;
    // True: the bar lasts as its time signature says; false: as long as its content.
    virtual void SetBarUsesTimeSignature(bool use) = 0;
    // The partner of a bar; null without one.
    static IMidiBarPartner* Of(const CSystem* bar);
};

// One played bar: its index in the grid, the bar, and how often it stands earlier in the order.
struct tagPlayOrderEntry {
    int systemIndex = 0;
    CSystem* system = nullptr;
    int pass = 0;
    bool operator==(const tagPlayOrderEntry&) const = default;
};

class CPlayOrder {
public:
    static constexpr int kReserved = 100;

    CPlayOrder() { m_entries.reserve(kReserved); }

    void Append(const tagPlayOrderEntry& entry) { m_entries.push_back(entry); }
    void Clear() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const tagPlayOrderEntry& GetEntry(int n) const { return m_entries[static_cast<size_t>(n)]; }
    const std::vector<tagPlayOrderEntry>& GetEntries() const { return m_entries; }
    bool operator==(const CPlayOrder& other) const { return m_entries == other.m_entries; }

    // Index of the first entry of the bar; -1 when the bar is not played.
    int FindSystem(const CSystem* bar) const;
    // The bar's entry, else the entry of the nearest played bar stepping outward in the allowed
    // directions (forward first at each step); -1 when none is found.
    int FindNearestSystem(const CSystem* bar, bool forward, bool backward) const;
    // Performance times in ticks, in 64 bits (repeats multiply lengths). The entry whose span
    // holds the tick (0 for a negative tick, the last entry at or past the end, -1 when empty).
    int FindEntryAtTime(LONGLONG tick) const;
    // Start of entry n: 0 for n <= 0, the total past the last entry.
    LONGLONG GetEntryStartTime(int n) const;
    CMidiSystem* GetMidiSystem(int n) const;
    LONGLONG GetTotalLength() const;

private:
    std::vector<tagPlayOrderEntry> m_entries;
};

// A set of pass numbers of any width; bits past the stored words read as `fill`.
class CPassMask {
public:
    CPassMask() = default;
    explicit CPassMask(bool fill) : m_fill(fill) {}
    static CPassMask FromDword(DWORD bits);
    bool Has(int bit) const;
    void Set(int bit, bool value);
    // Highest set bit; -1 when none (only meaningful without fill).
    int HighestBit() const;

private:
    std::vector<uint64_t> m_words;
    bool m_fill = false;
};

// Which passes of a repeated section play one of its bars, and the left repeat with endings
// nested inside the section that the bar follows.
struct tagRepeatPassMask {
    CPassMask passMask {true};
    DWORD nestedMask = 0;
    int nestedCount = 0;
};

class CPlayOrderBuilder {
public:
    // Orders longer than this are cut: a hostile file can ask for repeats inside repeats.
    static constexpr int kMaxEntries = 1 << 20;

    explicit CPlayOrderBuilder(CPart* part);

    // Empties the order and fills it with the whole part unfolded.
    void Build(CPlayOrder& order);

private:
    enum { kJumpKinds = 13 };

    CSystem* Bar(int i) const;
    CBarlineChunk* StartBarline(int i) const;
    CBarlineChunk* EndBarline(int i) const;
    void Append(CPlayOrder& order, int i);

    void ScanJumps();
    bool StartsInsideRepeat() const;
    int FindJumpBarline(int kind, bool atStart) const;
    bool AllAlCodaJumpsTaken() const;
    void WalkRange(CPlayOrder& order, int from, int to);
    int WalkRepeatSection(CPlayOrder& order, int start, int end);
    int TakeDaCapoAlCoda(CPlayOrder& order);
    int TakeDalSegnoAlCoda(CPlayOrder& order);
    void TakeDaCapoAlSegno(CPlayOrder& order);
    void TakeDaCapoAlFine(CPlayOrder& order);
    void TakeDalSegnoAlFine(CPlayOrder& order);
    void TakeDalSegno(CPlayOrder& order);
    void TakeToCoda(CPlayOrder& order);

    CPart* m_part;
    CSystemManager* m_grid = nullptr;
    int m_count = 0;
    std::vector<int> m_passes;
    bool m_used[kJumpKinds] = {};
    bool m_present[kJumpKinds] = {};
    bool m_codaPending = false;
    bool m_fineActive = false;
    bool m_daCapoActive = false;
    bool m_jumpInsideRepeat = false;
    bool m_full = false;
};
