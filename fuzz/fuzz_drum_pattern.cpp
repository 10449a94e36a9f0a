// Feeds arbitrary bytes to the drum pattern file parser, with and without events, and plays the
// result through the measure walk. A pattern that parses is written and parsed back equal, and
// writing it again gives the same bytes.
#include "tools/drum/DrumData.h"

#include <cstdint>
#include <cstdlib>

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
        try {
            back.ParseFile(bytes.data(), bytes.size(), withEvents);
        } catch (const CDrumData::LoadError&) {
            std::abort();
        }
        if (!(back == d) || back.ToFileBytes() != bytes) std::abort();
    }
    return 0;
}
