#include "platform/vst/VstModule.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {
std::atomic<uint64_t> g_loaderCalls{0};
}

void* OpenVstModule(const char* path) {
    if (path == nullptr || path[0] != '/') return nullptr;
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    g_loaderCalls.fetch_add(1, std::memory_order_relaxed);
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

VstPluginEntryProc FindVstEntry(void* module) {
    if (module == nullptr) return nullptr;
    void* entry = dlsym(module, "VSTPluginMain");
    if (entry == nullptr) entry = dlsym(module, "main");
    return reinterpret_cast<VstPluginEntryProc>(entry);
}

bool CloseVstModule(void* module) {
    return module != nullptr && dlclose(module) == 0;
}

uint64_t VstModuleLoaderCalls() {
    return g_loaderCalls.load(std::memory_order_relaxed);
}
