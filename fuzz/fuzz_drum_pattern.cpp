// Feeds arbitrary bytes to the drum pattern file parser, with and without events, and plays the
// result through the measure walk.
#include "tools/drum/DrumData.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool withEvents : {false, true}) {
        CDrumData d;
        try {
            d.ParseFile(data, size, withEvents);
        } catch (const CDrumData::LoadError&) {
            continue;
        }
        for (int m = -3; m < 5; ++m) {
            d.SeekMeasure(m);
            while (const CDrumEvent* e = d.NextEvent()) {
                e->GetTime(480, d.GetBeats());
                e->GetLength(480, d.GetBeats());
            }
        }
        const auto bytes = d.ToFileBytes();
        CDrumData back;
        back.ParseFile(bytes.data(), bytes.size(), withEvents);
    }
    return 0;
}
