/*
 * Binds a shared library's functions at run time through dlopen and dlsym, answering a handle only
 * when every entry resolved.
 */
#include "platform/core/RuntimeLibrary.h"

#include <dlfcn.h>

#include <cstring>

void* OpenRuntimeLibrary(const char* soname, std::initializer_list<RuntimeEntry> entries)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    for (const RuntimeEntry& entry : entries) {
        void* address = dlsym(library, entry.name);
        if (!address) {
            // Slots filled before the missing entry keep their addresses, so callers must test the
            // returned handle.
            dlclose(library);
            return nullptr;
        }
        static_assert(sizeof(void*) == sizeof(void (*)()), "function pointers are as wide as data pointers");
        std::memcpy(entry.slot, &address, sizeof address);
    }
    return library;
}
