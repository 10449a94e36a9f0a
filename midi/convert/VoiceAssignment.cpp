#include "midi/convert/VoiceAssignment.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <algorithm>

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

VoiceSlice& SliceAt(std::vector<VoiceSlice>& slices, int tick)
{
    for (VoiceSlice& slice : slices)
        if (slice.tick == tick) return slice;
    slices.push_back(VoiceSlice{});
    slices.back().tick = tick;
    return slices.back();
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
    auto onset = std::find_if(m_groups.begin(), m_groups.end(), [start](const tagOnsetGroup& g) { return g.start == start; });
    if (onset == m_groups.end()) {
        m_groups.push_back(tagOnsetGroup{});
        m_groups.back().start = start;
        onset = std::prev(m_groups.end());
    }
    for (tagEndGroup& group : onset->ends)
        if (group.end == end) return group;
    onset->ends.push_back(tagEndGroup{});
    onset->ends.back().end = end;
    return onset->ends.back();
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

    for (int i = 0; i < measure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (event->GetStatus() == MIDI_NOTE_ON) {
            auto* note = dynamic_cast<CMidiNote*>(event);
            if (!note) continue;
            const int start = note->GetPlayedPosition();
            tagEndGroup& group = table.FindOrAdd(start, start + note->GetPlayedLength());
            if (group.voice < 0) group.voice = TakeFreeVoice(busy);
            for (const CMidiNote* other : group.notes) {
                if (other->GetKey() != note->GetKey()) continue;
                const int voice = TakeFreeVoice(busy);
                if (voice >= 0) group.voice = voice;
            }
            note->SetVoice(group.voice);
            VoiceSlice& slice = SliceAt(slices, start);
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
            VoiceSlice& slice = SliceAt(slices, event->GetPlayedPosition());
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

    for (tagOnsetGroup& onset : table.GetGroups()) {
        for (tagEndGroup& group : onset.ends) {
            if (group.notes.size() < 2) continue;
            const int a = group.notes.front()->GetPlayedPosition();
            const int b = a + group.notes.front()->GetPlayedLength();
            VoiceSlice* found = nullptr;
            for (size_t s = 0; s + 1 < slices.size(); ++s) {
                if (slices[s].tick <= a && slices[s + 1].tick >= b) {
                    found = &slices[s];
                    break;
                }
            }
            if (!found) continue;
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
