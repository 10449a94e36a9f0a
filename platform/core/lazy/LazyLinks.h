// Libraries the platform library opens when one of their functions is first called, so that a
// process that never draws, never opens a window and never lists fonts starts without them and the
// many libraries they pull in. The build (cmake/LazyLinkStubs.cmake) writes one stub for every
// function of theirs that the platform calls, and the table below; LazyLinks.cpp fills the slots.
#pragma once

struct LazyLinkLibrary {
    const char* soname;  // null ends the list
    unsigned first;      // index of its first function in the names and slots
    unsigned count;
};

struct LazyLinkTable {
    const char* const* names;
    const LazyLinkLibrary* libraries;
    void** slots;  // the functions' addresses, null until their library is open
};

extern const LazyLinkTable g_lazyLinks;

// Called by a stub whose slot is empty: opens the function's library (once), fills the slots of
// all its functions and answers the function's address. A library or function that cannot be
// found ends the process with a message, as a missing library ended it at start before.
extern "C" void* KantorelLazyResolve(unsigned index);
