// Plug-in modules: shared objects opened by absolute path and asked for their entry procedure.
#pragma once

#include "platform/vst/VstInterface.h"

#include <cstdint>
#include <string>

// Opens the module at path with dlopen (RTLD_NOW | RTLD_LOCAL). Only an absolute path naming a
// regular file is opened: an empty name would answer the program itself and a bare name would search
// the library path, so both (and every other path) answer null without reaching the loader.
void* OpenVstModule(const char* path);
// Why the last OpenVstModule of this thread answered null (the loader's own text when it refused the
// module); empty after a success.
const std::string& VstModuleLastError();

// The module's entry procedure: "VSTPluginMain", else "main"; null when it exports neither.
VstPluginEntryProc FindVstEntry(void* module);

// Closes a module that OpenVstModule opened; true when the loader accepted it (a null module: false).
bool CloseVstModule(void* module);

// How many times OpenVstModule has called the loader in this process (a check that refused paths
// never reach it).
uint64_t VstModuleLoaderCalls();
