// The font faces a font dialog offers: every scalable family fontconfig knows (the program's own
// fonts folder included), plus the Windows names that resolve to stand-ins ("Arial", "Times New
// Roman", "Courier New") when their stand-in is there. Sorted, each once.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> GetFontFaceNames();
