// Reads arbitrary bytes as one resource file: no crash, every message names the file and a line, and
// every resource that was kept can be found by its id and its name.
#include "platform/resource/ResourceSet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CResourceSet set;
    set.Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.ui");
    for (const std::string& e : set.Errors()) {
        if (e.rfind("fuzz.ui:", 0) != 0) std::abort();
    }
    for (const auto& [name, id] : set.Names()) {
        if (set.FindId(name) != id) std::abort();
        if (id > 0) {
            const UINT u = static_cast<UINT>(id);
            if (const CDialogTemplate* d = set.FindDialog(name); d && (d->id != u || set.FindDialog(u) != d)) std::abort();
            if (const CMenuTemplate* m = set.FindMenu(name); m && (m->id != u || set.FindMenu(u) != m)) std::abort();
            if (const CAcceleratorTable* a = set.FindAccelerators(name); a && set.FindAccelerators(u) != a) std::abort();
        }
    }
    return 0;
}
