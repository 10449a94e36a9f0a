// Reads arbitrary bytes as a drum set template file, writes the store and reads it back: the same
// names and maps come back, and writing them again gives the same bytes.
#include "library/data/DrumSetTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CDrumSetTemplateStore store;
    store.ReadDrumSetTemplates(in);
    for (const auto& [name, record] : store.Templates()) {
        for (int i = 0; i < CDrumMap::kBytes; ++i)
            if (record.map.Bytes()[i] > 127) std::abort();
        store.FindDrumSetTemplateName(record.map);
    }
    std::ostringstream out;
    store.WriteDrumSetTemplates(out);
    CDrumSetTemplateStore back;
    std::istringstream again(out.str());
    back.ReadDrumSetTemplates(again);
    std::ostringstream out2;
    back.WriteDrumSetTemplates(out2);
    if (out2.str() != out.str()) std::abort();
    if (back.Templates().size() != store.Templates().size()) std::abort();
    return 0;
}
