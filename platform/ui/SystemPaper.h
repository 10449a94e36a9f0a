// The paper the system is set to, which printers take as their default paper as desktop printers
// do: libpaper's papersize file, else the paper of the locale's LC_PAPER, else A4.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace printing {

// Where the system's paper setting is read from.
struct PaperSources {
    // libpaper's configuration: the first line that is neither blank nor a comment names the paper.
    std::string papersizeFile = "/etc/papersize";
    // The locale's paper in millimetres; false when it gives none. Empty: no locale is asked.
    std::function<bool(int* widthMm, int* heightMm)> localePaper;
};

// The sources of this system: /etc/papersize and LC_PAPER of the environment.
PaperSources SystemPaperSources();
// The DMPAPER_ value the sources give: the papersize file when it names a paper we know, else the
// locale's paper when it is one we know, else DMPAPER_A4.
short PaperFrom(const PaperSources& sources);
// The default paper of the printers: PaperFrom the installed sources (the system's by default).
short SystemPaper();
// Installs other sources for SystemPaper (tests); null puts the system's back. The sources must
// outlive their use.
void SetPaperSources(const PaperSources* sources);

// A libpaper paper name ("a4", "Letter", ...) as a DMPAPER_ value; 0 for a name we do not know.
short PaperOfName(std::string_view name);
// A paper size in millimetres as a DMPAPER_ value (within a millimetre); 0 for another size.
short PaperOfSize(int widthMm, int heightMm);
// The LC_PAPER paper of a locale ("" reads the environment, as setlocale does) in millimetres;
// false when the locale is not installed or gives no size.
bool LocalePaperSize(const char* localeName, int* widthMm, int* heightMm);

}  // namespace printing
