// The two playback styles and the document's switch for them. Swing plays pairs of beamed eighths
// long-short (4/3 and 2/3 of their length); the randomizer shifts note starts and velocities by
// small random amounts. Both act only on measures that have a score measure, on the notes of the
// four voices of its vertical events.
#pragma once

#include "midi/model/MidiStyles.h"

#include <cstdint>

class CMidi;
class CMidiNote;

class CStyleSwing : public CMidiStyle {
public:
    CStyleSwing() : CMidiStyle(KIND_SWING) {}
    void ApplyStyle(CMidiMeasure& measure) override;
};

// The randomizer's own generator: draws 0..32767 from a 32-bit linear congruential state, so that
// the ranges hold whatever the C library's rand() reaches and nothing else's draws interfere.
class CStyleRandomGenerator {
public:
    explicit CStyleRandomGenerator(uint32_t seed) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

class CMidiRandomStyle : public CMidiStyle {
public:
    static constexpr int kMaxDraw = 32767;

    // Seeded from the current time.
    CMidiRandomStyle(int timeRange, int velocityRange);

    int GetTimeRange() const { return m_timeRange; }
    int GetVelocityRange() const { return m_velocityRange; }
    void SetRanges(int timeRange, int velocityRange);
    CStyleRandomGenerator& GetGenerator() { return m_random; }

    void ApplyStyle(CMidiMeasure& measure) override;

private:
    void RandomizeNote(CMidiNote& note);
    void FollowPieces(CMidiNote& note);

    int m_timeRange;
    int m_velocityRange;
    CStyleRandomGenerator m_random;
};

// The document's four playback properties applied to the song: swing on or off, the randomizer on
// or off with its start-time (T) and velocity (V) ranges; new ranges of a present randomizer
// refresh every part.
void ApplyPlaybackStyleSettings(CMidi& song, bool swing, bool randomizer, int timeRange, int velocityRange);
