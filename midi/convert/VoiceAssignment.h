// Voice assignment before transcription: every note of a track gets a notation voice 0 to the
// voice limit, or -1 when none is free (such a note is not transcribed). Notes that start and end
// together share a voice, overlapping notes with other ends take other voices, a unison within a
// chord takes a voice of its own, and the extra notes of a chord spread over voices that are
// silent meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiTrack;

// The highest voice index allowed (0 to 3), written by the conversion before it runs.
void SetVoiceLimit(int limit);
int GetVoiceLimit();

struct tagEndGroup {
    int end = 0;
    int voice = -1;
    int serial = 0;  // order of creation within the table
    std::vector<CMidiNote*> notes;  // in arrival order
};

struct tagOnsetGroup {
    int start = 0;
    std::vector<tagEndGroup> ends;
};

// The onset groups of one measure, in order of first use. Lookups go through hash indexes, so
// a measure of many onsets and ends is grouped in linear time.
class COnsetTable {
public:
    void Clear()
    {
        m_groups.clear();
        m_onsets.clear();
        m_ends.clear();
        m_serials = 0;
    }
    tagEndGroup& FindOrAdd(int start, int end);
    const std::vector<tagOnsetGroup>& GetGroups() const { return m_groups; }
    std::vector<tagOnsetGroup>& GetGroups() { return m_groups; }

private:
    std::vector<tagOnsetGroup> m_groups;
    std::unordered_map<int, std::size_t> m_onsets;  // start -> index in m_groups
    std::unordered_map<std::uint64_t, std::size_t> m_ends;  // (start, end) -> index in its onset's ends
    int m_serials = 0;
};

// For each measure of the track, first to last: clears the busy flags and assigns the voices.
void AssignVoicesInTrack(CMidiTrack* track);
// Busy flags: one per voice, 1 while a note of that voice sounds.
void AssignVoicesInMeasure(CMidiMeasure* measure, int busy[4]);
