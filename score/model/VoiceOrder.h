// Voice order: the four voice slots of a vertical event are kept in a consistent order from event
// to event, so that a voice goes on in the same slot, keeps its stem direction and its vertical
// band. Each event weighs every permutation of its slots against a reference taken from its
// neighbours and keeps the cheapest one that breaks no tie or permanent-voice rule.
#pragma once

#include <array>
#include <memory>
#include <vector>

class CDurationChunk;
class CStemChunk;
class CVerticalEventChunk;

using VoiceOrder = std::array<int, 4>;
constexpr VoiceOrder kIdentityVoiceOrder = {0, 1, 2, 3};

// One occupied slot.
struct tagVoiceEntry {
    int top = 0;       // staff position words (growing upwards)
    int bottom = 0;
    int start = 0;
    int end = 0;       // start + full duration
    int rank = -1;
    int direction = 0; // -1 stem down, +1 stem up, 0 no stem (grace, rest, breve or whole note)
    CDurationChunk* chunk = nullptr;
};

class CVoicesStruct {
public:
    CVoicesStruct() = default;
    virtual ~CVoicesStruct();

    // Entries from the event's voices in the given order (entry i from slot order[i]; identity
    // when null).
    void Init(const CVerticalEventChunk* event, const VoiceOrder* order);
    // Init of the next vertical event along the staff (grace events included), else no entries.
    void InitFromNext(const CVerticalEventChunk* event);
    // The reference of a normal event: the previous normal event of the measure, its empty slots
    // filled from earlier events whose voice still sounds when it starts.
    void InitContext(const CVerticalEventChunk* event);
    // Ranks the entries by end time: the index of an entry's end among the four sorted end times
    // (-1 for empty slots), less the reduction, at least 0.
    void Rank(int reduction);
    // Whether both hold an entry of the same chunk, or none, in every slot.
    bool Equals(const CVoicesStruct& other) const;

    const tagVoiceEntry* GetEntry(int slot) const { return m_entries[static_cast<size_t>(slot)].get(); }
    const VoiceOrder& GetOrder() const { return m_order; }
    int GetCount() const { return m_count; }

private:
    void Clear();
    void SetEntry(int slot, const CDurationChunk* chunk);

    std::array<std::unique_ptr<tagVoiceEntry>, 4> m_entries;
    VoiceOrder m_order = kIdentityVoiceOrder;
    int m_count = 0;
    int m_lastStart = 0;
    const CVerticalEventChunk* m_event = nullptr;
};

class CVoiceOrderFinder {
public:
    // Sum over the slots: a slot occupied in both counts by rank, stem direction and vertical
    // distance; any other slot costs 10000000; a candidate's slot that differs from the simple
    // order adds 1.
    static long long Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate, const VoiceOrder& simple);
    // Slots with a permanent voice stay; the others: occupied first, highest top first, stem up
    // first on equal tops.
    static void SimpleOrder(const CVerticalEventChunk* event, VoiceOrder& order);
    // The 24 permutations in lexicographic order.
    void AddAllCandidates(const CVerticalEventChunk* event);
    void AddCandidate(const CVerticalEventChunk* event, const VoiceOrder& order);
    // The order the event's voices should take; always answers true.
    bool FindOrder(const CVerticalEventChunk* event, VoiceOrder& order);

    int GetValidCount() const { return static_cast<int>(m_valid.size()); }

private:
    static bool IsValid(const CVoicesStruct& candidate);

    std::vector<std::unique_ptr<CVoicesStruct>> m_valid;
    std::vector<std::unique_ptr<CVoicesStruct>> m_rejected;
};

// The stem that every incoming (direction 0) or outgoing (1) tie of the stem's notes joins; null
// when no note is tied that way, a tied note's partner has no stem, or two lead to different stems.
CStemChunk* GetTiedStem(const CStemChunk& stem, int direction);
