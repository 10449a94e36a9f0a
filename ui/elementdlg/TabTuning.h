// The tuning of a custom tablature staff as the staff dialog and the custom tablature dialog
// exchange it: up to 20 string pitches (MIDI keys, string 1 first) and the number of strings used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct tagTabTuning {
    static constexpr int kMaxStrings = 20;
    std::array<int32_t, kMaxStrings> pitches{};
    int32_t count = 0;

    // Six strings tuned 76, 71, 67, 62, 57, 52 from string 1 on; the other keys 64.
    static tagTabTuning StandardGuitar()
    {
        tagTabTuning t;
        t.pitches.fill(64);
        const int32_t open[6] = {76, 71, 67, 62, 57, 52};
        for (int i = 0; i < 6; ++i)
            t.pitches[static_cast<std::size_t>(i)] = open[i];
        t.count = 6;
        return t;
    }
    bool operator==(const tagTabTuning&) const = default;
};
