// Reads arbitrary bytes as a tablature template file, checks every template read, writes the user
// templates and reads them back: the same templates come back, and writing them again gives the
// same text.
#include "library/data/TabTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CTabTemplateStore store;
    store.ReadTabTemplates(in, false);
    for (const auto& [name, t] : store.Templates()) {
        if (t.count < 1 || t.count > tagTabTemplate::kMaxStrings || t.pitches.size() != static_cast<size_t>(t.count))
            std::abort();
        for (int32_t p : t.pitches)
            if (p < 0 || p > 127) std::abort();
        store.FindMatchingName(t.pitches.data(), t.count);
    }
    std::ostringstream out;
    store.WriteTabTemplates(out);
    CTabTemplateStore back;
    std::istringstream again(out.str());
    if (!back.ReadTabTemplates(again, false) || back.Templates().size() != store.Templates().size()) std::abort();
    std::ostringstream out2;
    back.WriteTabTemplates(out2);
    if (out2.str() != out.str()) std::abort();
    return 0;
}
