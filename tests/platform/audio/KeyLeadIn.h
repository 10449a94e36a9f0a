// How long a key of the synthesizer's default sound font takes to sound after its note-on. The
// font's samples differ: some start loud at once, others after milliseconds of near silence, so
// tests that time onsets in the mixer's sound subtract each key's own lead-in.
#pragma once

#include "tests/platform/audio/PlayedSound.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <vector>

namespace sound_test {

// The rise over the tail before that marks the onset of a note of the synthesizer: the tails of
// its notes waver with its gain, so the rise is scaled with it (40 at a gain of 0.2).
constexpr int kSynthOnsetRise = 220;

// Per key, the seconds from the note-on to its onset by OnsetAfter with kSynthOnsetRise, rendered alone at the mixer's
// rate with the synthesizer's gain and the velocity given; empty when FluidSynth or the default
// font does not load. The note-on falls on one of FluidSynth's 64-frame blocks.
inline std::map<int, double> KeyLeadIns(const std::vector<int>& keys, int velocity)
{
    constexpr int kRate = 44100;
    constexpr size_t kBefore = 64 * 20;  // silence before the note-on: OnsetAfter looks back 3 ms
    constexpr size_t kAfter = kRate / 20;
    std::map<int, double> leadIns;
    // Kept open, as the synthesizer keeps it: FluidSynth's libraries do not all unload cleanly.
    void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return leadIns;
#define KANTOREL_LEAD_IN_ENTRY(name) auto* name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));
    KANTOREL_LEAD_IN_ENTRY(new_fluid_settings)
    KANTOREL_LEAD_IN_ENTRY(delete_fluid_settings)
    KANTOREL_LEAD_IN_ENTRY(fluid_settings_setnum)
    KANTOREL_LEAD_IN_ENTRY(new_fluid_synth)
    KANTOREL_LEAD_IN_ENTRY(delete_fluid_synth)
    KANTOREL_LEAD_IN_ENTRY(fluid_synth_sfload)
    KANTOREL_LEAD_IN_ENTRY(fluid_synth_set_gain)
    KANTOREL_LEAD_IN_ENTRY(fluid_synth_write_float)
    KANTOREL_LEAD_IN_ENTRY(fluid_synth_noteon)
    KANTOREL_LEAD_IN_ENTRY(fluid_set_log_function)
#undef KANTOREL_LEAD_IN_ENTRY
    if (!new_fluid_settings || !delete_fluid_settings || !fluid_settings_setnum || !new_fluid_synth || !delete_fluid_synth ||
        !fluid_synth_sfload || !fluid_synth_set_gain || !fluid_synth_write_float || !fluid_synth_noteon ||
        !fluid_set_log_function)
        return leadIns;
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    std::vector<float> left(kBefore + kAfter), right(kBefore + kAfter);
    for (const int key : keys) {
        // A synthesizer of its own for each key: no tail of the key before.
        fluid_synth_t* synth = new_fluid_synth(settings);
        if (!synth) break;
        if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/default-GM.sf2", 1) == FLUID_FAILED) {
            delete_fluid_synth(synth);
            break;
        }
        fluid_synth_set_gain(synth, 1.1f);  // the synthesizer's gain at full volume
        fluid_synth_write_float(synth, static_cast<int>(kBefore), left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteon(synth, 0, key, velocity);
        fluid_synth_write_float(synth, static_cast<int>(kAfter), left.data() + kBefore, 0, 1, right.data() + kBefore, 0, 1);
        delete_fluid_synth(synth);
        // As the mixer writes it: 16-bit samples.
        Wav wav;
        wav.rate = kRate;
        for (size_t f = 0; f < left.size(); ++f) {
            const auto level = [](float v) {
                v = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
                return std::abs(static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f));
            };
            wav.peaks.push_back(std::max(level(left[f]), level(right[f])));
        }
        const double noteOn = static_cast<double>(kBefore) / kRate;
        const double onset = OnsetAfter(wav, noteOn, kSynthOnsetRise);
        if (onset >= 0) leadIns[key] = onset - noteOn;
    }
    delete_fluid_settings(settings);
    return leadIns;
}

}  // namespace sound_test
