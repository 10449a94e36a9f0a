#include "midi/convert/VoiceAssignment.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

int s_voiceLimit = 3;

// A tick at which a note starts or ends: the changes there and the running counts after them.
struct VoiceSlice {
    int tick = 0;
    int change = 0;
    int count = 0;
    int voiceChange[4] = {};
    int voiceCount[4] = {};
    bool candidate[4] = {};
    int candidates = 0;
};

// The slice at the tick, added behind the others on first use (slices stay in order of first use).
VoiceSlice& SliceAt(std::vector<VoiceSlice>& slices, std::unordered_map<int, size_t>& index, int tick)
{
    const auto [it, added] = index.try_emplace(tick, slices.size());
    if (!added) return slices[it->second];
    slices.push_back(VoiceSlice{});
    slices.back().tick = tick;
    return slices.back();
}

// For each query (a, b) the first slice s, in slice order, with slices[s].tick <= a and
// slices[s + 1].tick >= b; -1 when there is none. Queries are swept by a: each slice whose own tick
// is not past a enters a max tree of the next slice's tick, and the leftmost entry reaching b is
// found by descending the tree, so n slices and q queries cost (n + q) log n.
std::vector<int> FindCoveringSlices(const std::vector<VoiceSlice>& slices, const std::vector<std::pair<int, int>>& queries)
{
    std::vector<int> found(queries.size(), -1);
    const size_t pairs = slices.empty() ? 0 : slices.size() - 1;
    if (pairs == 0 || queries.empty()) return found;
    size_t leaves = 1;
    while (leaves < pairs) leaves <<= 1;
    constexpr long long kAbsent = LLONG_MIN;
    std::vector<long long> tree(2 * leaves, kAbsent);
    std::vector<size_t> byTick(pairs);
    std::iota(byTick.begin(), byTick.end(), size_t{0});
    std::sort(byTick.begin(), byTick.end(), [&](size_t x, size_t y) { return slices[x].tick < slices[y].tick; });
    std::vector<size_t> order(queries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return queries[x].first < queries[y].first; });
    size_t entered = 0;
    for (size_t q : order) {
        const int a = queries[q].first;
        const long long b = queries[q].second;
        for (; entered < pairs && slices[byTick[entered]].tick <= a; ++entered) {
            const size_t s = byTick[entered];
            size_t node = leaves + s;
            tree[node] = slices[s + 1].tick;
            for (node >>= 1; node > 0; node >>= 1) tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
        }
        if (tree[1] == kAbsent || tree[1] < b) continue;
        size_t node = 1;
        while (node < leaves) node = tree[2 * node] != kAbsent && tree[2 * node] >= b ? 2 * node : 2 * node + 1;
        found[q] = static_cast<int>(node - leaves);
    }
    return found;
}

bool ValidVoice(int voice) { return voice >= 0 && voice < 4; }

// The lowest voice up to the limit whose busy flag is clear (then set), or -1.
int TakeFreeVoice(int busy[4])
{
    for (int v = 0; v <= s_voiceLimit; ++v) {
        if (!busy[v]) {
            busy[v] = 1;
            return v;
        }
    }
    return -1;
}

}  // namespace

void SetVoiceLimit(int limit) { s_voiceLimit = std::clamp(limit, 0, 3); }

int GetVoiceLimit() { return s_voiceLimit; }

tagEndGroup& COnsetTable::FindOrAdd(int start, int end)
{
    const auto [onsetAt, newOnset] = m_onsets.try_emplace(start, m_groups.size());
    if (newOnset) {
        m_groups.push_back(tagOnsetGroup{});
        m_groups.back().start = start;
    }
    tagOnsetGroup& onset = m_groups[onsetAt->second];
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) << 32) | static_cast<std::uint32_t>(end);
    const auto [endAt, newEnd] = m_ends.try_emplace(key, onset.ends.size());
    if (!newEnd) return onset.ends[endAt->second];
    onset.ends.push_back(tagEndGroup{});
    onset.ends.back().end = end;
    onset.ends.back().serial = m_serials++;
    return onset.ends.back();
}

void AssignVoicesInTrack(CMidiTrack* track)
{
    if (!track) return;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        int busy[4] = {};
        AssignVoicesInMeasure(track->GetMeasureByIndex(m), busy);
    }
}

void AssignVoicesInMeasure(CMidiMeasure* measure, int busy[4])
{
    if (!measure) return;
    COnsetTable table;
    int used[4] = {};
    for (int v = 0; v < 4; ++v) measure->SetVoiceUsed(v, false);
    std::vector<VoiceSlice> slices;
    std::unordered_map<int, size_t> sliceIndex;
    // How many notes of each key a group holds so far, keyed by group serial and key.
    std::unordered_map<std::uint64_t, int> keysInGroup;

    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (event->GetStatus() == MIDI_NOTE_ON) {
            auto* note = dynamic_cast<CMidiNote*>(event);
            if (!note) continue;
            const int start = note->GetPlayedPosition();
            tagEndGroup& group = table.FindOrAdd(start, start + note->GetPlayedLength());
            if (group.voice < 0) group.voice = TakeFreeVoice(busy);
            // Each earlier note of the same key in the group asks for a voice of its own; once no
            // voice is free none becomes free for the rest.
            int& same = keysInGroup[(static_cast<std::uint64_t>(group.serial) << 32) | static_cast<std::uint32_t>(note->GetKey())];
            for (int k = 0; k < same; ++k) {
                const int voice = TakeFreeVoice(busy);
                if (voice < 0) break;
                group.voice = voice;
            }
            ++same;
            note->SetVoice(group.voice);
            VoiceSlice& slice = SliceAt(slices, sliceIndex, start);
            if (ValidVoice(group.voice)) {
                measure->SetVoiceUsed(group.voice, true);
                used[group.voice] = 1;
                ++slice.change;
                ++slice.voiceChange[group.voice];
            }
            group.notes.push_back(note);
        } else if (event->GetStatus() == MIDI_NOTE_OFF) {
            const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event);
            const auto* note = end ? dynamic_cast<const CMidiNote*>(end->GetOwner()) : nullptr;
            if (!note) continue;
            const int voice = note->GetVoice();
            VoiceSlice& slice = SliceAt(slices, sliceIndex, event->GetPlayedPosition());
            if (ValidVoice(voice)) {
                busy[voice] = 0;
                --slice.change;
                --slice.voiceChange[voice];
            }
        }
    }

    int count = 0;
    int voiceCount[4] = {};
    for (VoiceSlice& slice : slices) {
        count += slice.change;
        slice.count = count;
        for (int v = 0; v < 4; ++v) {
            voiceCount[v] += slice.voiceChange[v];
            slice.voiceCount[v] = voiceCount[v];
            slice.candidate[v] = used[v] && voiceCount[v] == 0;
            if (slice.candidate[v]) ++slice.candidates;
        }
    }

    // Chords spread over the voices silent around them: each chord's slice is looked up at once.
    std::vector<std::pair<int, int>> spans;
    for (const tagOnsetGroup& onset : table.GetGroups())
        for (const tagEndGroup& group : onset.ends) {
            if (group.notes.size() < 2) continue;
            const int a = group.notes.front()->GetPlayedPosition();
            spans.emplace_back(a, a + group.notes.front()->GetPlayedLength());
        }
    const std::vector<int> covering = FindCoveringSlices(slices, spans);
    size_t chord = 0;
    for (tagOnsetGroup& onset : table.GetGroups()) {
        for (tagEndGroup& group : onset.ends) {
            if (group.notes.size() < 2) continue;
            const int at = covering[chord++];
            if (at < 0) continue;
            VoiceSlice* found = &slices[static_cast<size_t>(at)];
            const int n = std::min(found->candidates, static_cast<int>(group.notes.size()) - 1);
            for (size_t k = group.notes.size() - static_cast<size_t>(std::max(n, 0)); k < group.notes.size(); ++k) {
                for (int v = 0; v < 4; ++v) {
                    if (!found->candidate[v]) continue;
                    group.notes[k]->SetVoice(v);
                    found->candidate[v] = false;
                    --found->candidates;
                    break;
                }
            }
        }
    }
}
