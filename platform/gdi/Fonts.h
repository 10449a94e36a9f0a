// Fonts of the drawing layer: fontconfig finds the face of a LOGFONT, FreeType measures it and cairo
// draws it. "Times New Roman", "Arial" and "Courier New" resolve to the metric-compatible Liberation
// faces. The program's own fonts folder is added to fontconfig before the first font is resolved.
//
// Sizes follow GDI: a positive lfHeight is the cell height, i.e. the font's Windows ascent plus
// descent (OS/2 usWinAscent + usWinDescent, else hhea ascender - descender) scaled to lfHeight
// pixels; a negative lfHeight is the em height. Advances are the font's advance widths scaled and
// rounded to whole pixels, without kerning, and text is drawn with exactly these advances.
//
// Character codes: text bytes are Windows-1252 and are looked up by their Unicode character. A symbol
// font (one with a Microsoft symbol cmap, or asked for with SYMBOL_CHARSET) takes byte b as code b:
// it is looked up at U+F000 + b in the symbol cmap, then at b, then at U+F000 + b and b in a Unicode
// cmap. For other fonts a byte whose Windows-1252 character the font lacks falls back to code b.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <vector>

// Adds a folder of font files to fontconfig for this process; false when it is not a folder or
// fontconfig refuses it. Fonts resolved before keep their face.
bool AddFontFolder(const std::string& path);

// The program's own fonts folders, in the order searched: $KANTOREL_FONT_DIR, "fonts" beside the
// executable, "../fonts" from it (the build tree's fonts folder for the test programs),
// "../share/kantorel4/fonts" from it, and the resource folder's "fonts". Only existing folders.
std::vector<std::string> GetProgramFontFolders();

// Adds every program fonts folder (once per process; later calls do nothing) and answers the first,
// or an empty string when there is none. Resolving a font calls it first.
std::string AddProgramFontFolders();

// What a LOGFONT resolves to.
struct ResolvedFontInfo {
    std::string file;     // font file path
    std::string family;   // the family name of the file
    bool symbol = false;  // bytes are taken as character codes
    bool exactFace = false;  // the family is the face asked for (or its metric-compatible stand-in)
};
ResolvedFontInfo ResolveFont(const LOGFONT& logFont);
