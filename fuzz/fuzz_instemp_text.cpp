// Reads arbitrary bytes as an instrument template text file (into an empty list and into a full
// one), writes the result and reads it back: the list reads back equal, and writing it again gives
// the same text.
#include "library/data/InstrumentTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int start : {0, 256}) {
        CInstrumentTemplateList list{CInstrumentTemplateList::EmptyList{}};
        for (int i = 0; i < start; ++i) list.Add();
        std::istringstream in(text);
        list.ReadText(in);
        if (list.GetCount() < 0 || list.GetCount() > MAX_INSTRUMENT_TEMPLATES) std::abort();
        for (int i = 0; i < list.GetCount(); ++i) {
            list.GetName(i);
            list.GetProgramName(i);
            list.GetPercussionProgramName(i);
        }
        std::ostringstream out;
        list.WriteText(out);
        if (list.GetCount() > 0) {
            CInstrumentTemplateList back{CInstrumentTemplateList::EmptyList{}};
            std::istringstream again(out.str());
            if (!back.ReadText(again) || !(back == list)) std::abort();
            std::ostringstream out2;
            back.WriteText(out2);
            if (out2.str() != out.str()) std::abort();
        }
    }
    return 0;
}
