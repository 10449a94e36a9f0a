// Shared libraries opened on demand, so that programs that never use a feature start without its
// library and the many that library pulls in.
#pragma once

#include <initializer_list>

// One entry point to resolve: its name and the function pointer it goes into.
struct RuntimeEntry {
    const char* name;
    void* slot;  // address of a function pointer
};

// Opens the library by its name and stores every entry's address in its slot. When the library or
// any entry is missing the library is closed again and the answer is null; else the library stays
// open and its handle is answered.
void* OpenRuntimeLibrary(const char* soname, std::initializer_list<RuntimeEntry> entries);
