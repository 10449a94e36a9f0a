// Where the program's shipped data lives (string tables, data files, fonts).
#pragma once

#include <string>

// The resource folder, searched in this order: $KANTOREL_RES_DIR; "res" beside the executable;
// "../share/kantorel4/res" from the executable; the source tree's res/ (development builds).
// Ends without a separator.
std::string GetResourceDir();

// The folder of the running executable, without a trailing separator.
std::string GetExecutableDir();
