#include "platform/core/lazy/LazyLinks.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" __attribute__((visibility("hidden"))) void* KantorelLazyResolve(unsigned index)
{
    // Recursive: a library's constructors may call a function of another such library.
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> guard(lock);
    void** slots = g_lazyLinks.slots;
    if (void* known = __atomic_load_n(&slots[index], __ATOMIC_ACQUIRE)) return known;
    for (const LazyLinkLibrary* library = g_lazyLinks.libraries; library->soname; ++library) {
        if (index < library->first || index - library->first >= library->count) continue;
        void* handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "kantorel: cannot open %s: %s\n", library->soname, dlerror());
            std::abort();
        }
        for (unsigned i = library->first; i < library->first + library->count; ++i) {
            // Functions the library lacks stay empty; only a call of one of them fails.
            if (void* address = dlsym(handle, g_lazyLinks.names[i])) __atomic_store_n(&slots[i], address, __ATOMIC_RELEASE);
        }
        if (void* address = slots[index]) return address;
        std::fprintf(stderr, "kantorel: %s has no %s\n", library->soname, g_lazyLinks.names[index]);
        std::abort();
    }
    std::abort();
}
