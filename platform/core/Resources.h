// Where the program's shipped data lives (string tables, data files, fonts).
#pragma once

#include <string>

// The resource folder, searched in this order: $KANTOREL_RES_DIR; "res" beside the executable;
// "../share/kantorel4/res" from the executable; the source tree's res/ (development builds).
// Ends without a separator.
std::string GetResourceDir();

// The build's own resource folder, for files the build makes (the tool-box pictures): "generated/res"
// beside the executable or one folder up (the program and the tests of a build tree). Empty when
// there is none, as in an installed program, whose generated files are installed into the resource
// folder itself.
std::string GetGeneratedResourceDir();

// The folder of the running executable, without a trailing separator.
std::string GetExecutableDir();
