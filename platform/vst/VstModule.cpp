/*
 * Loads shared objects through the system loader and finds their entry procedure. The caller holds
 * the handle from opening through lookup to closing; no list of open modules is kept here. The
 * failure text belongs to each thread, while the count of loader calls is shared by the process.
 */
#include "platform/vst/VstModule.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {
std::atomic<uint64_t> g_loaderCalls{0};
thread_local std::string t_lastError;
}  // namespace

void* OpenVstModule(const char* path) {
    t_lastError.clear();
    if (path == nullptr || path[0] == '\0') {
        t_lastError = "the path is empty";
        return nullptr;
    }
    if (path[0] != '/') {
        t_lastError = "the path is not absolute";
        return nullptr;
    }
    struct stat info {};
    if (stat(path, &info) != 0) {
        t_lastError = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        t_lastError = "not a file";
        return nullptr;
    }
    g_loaderCalls.fetch_add(1, std::memory_order_relaxed);
    // Drops any older loader error, so the text read below belongs to this dlopen.
    dlerror();
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        t_lastError = why != nullptr ? why : "the loader refused it";
    }
    return module;
}

const std::string& VstModuleLastError() {
    return t_lastError;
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
