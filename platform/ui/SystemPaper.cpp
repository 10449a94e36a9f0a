/*
 * Picks a default paper size by asking a configuration file, then the locale, and settling on A4
 * when neither gives a known answer. PaperFrom drives the chain: it reduces the file to one word
 * and looks that up by name, and matches the locale's millimetres against a small table. Zero
 * means "no match" in both lookups and passes control to the next source. SystemPaper runs the
 * chain on the installed sources, or on freshly built system ones.
 */
#include "platform/ui/SystemPaper.h"

#include "platform/core/ByteReader.h"
#include "platform/ui/CommonDialogs.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstdint>
#include <string>

namespace {

// The papersize file holds one name; anything longer is not one.
constexpr size_t kMaxPapersizeFile = 4096;

// Borrowed, not owned; null selects the system's own sources.
const printing::PaperSources* g_sources = nullptr;

// Spelled out instead of calling isspace, whose answer depends on the locale and which is
// undefined for negative char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first word of the first line that is neither blank nor a comment.
std::string PaperNameIn(const std::vector<BYTE>& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        size_t b = i;
        while (b < end && IsSpace(static_cast<char>(bytes[b]))) ++b;
        // b == end marks a blank line and must be tested first, since bytes[b] may then lie past
        // the data. An indented '#' still starts a comment.
        if (b < end && bytes[b] != '#') {
            size_t e = b;
            while (e < end && !IsSpace(static_cast<char>(bytes[e]))) ++e;
            return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(b), bytes.begin() + static_cast<std::ptrdiff_t>(e));
        }
        i = end + 1;
    }
    return {};
}

}  // namespace

namespace printing {

short PaperOfName(std::string_view name)
{
    std::string lower;
    // Lowers ASCII letters only, so the current locale cannot change which names match.
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "a4") return DMPAPER_A4;
    if (lower == "letter") return DMPAPER_LETTER;
    if (lower == "legal") return DMPAPER_LEGAL;
    if (lower == "a3") return DMPAPER_A3;
    if (lower == "a5") return DMPAPER_A5;
    return 0;
}

short PaperOfSize(int widthMm, int heightMm)
{
    struct Size {
        short paper;
        int width, height;
    };
    static constexpr Size kSizes[] = {{DMPAPER_A4, 210, 297}, {DMPAPER_LETTER, 216, 279}, {DMPAPER_LEGAL, 216, 356},
                                      {DMPAPER_A3, 297, 420}, {DMPAPER_A5, 148, 210}};
    // Portrait sizes only: 215 x 279 gives Letter, while 297 x 210 gives 0. Letter and Legal share
    // a width and differ by height.
    for (const Size& s : kSizes)
        if (std::abs(widthMm - s.width) <= 1 && std::abs(heightMm - s.height) <= 1)
            return s.paper;
    return 0;
}

bool LocalePaperSize(const char* localeName, int* widthMm, int* heightMm)
{
    // Builds a separate locale object holding just the paper category, leaving the process's own
    // locale as it is.
    locale_t locale = newlocale(LC_PAPER_MASK, localeName ? localeName : "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return false;
    // glibc answers these two items as numbers in the pointer's place.
    const auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
    const auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
    freelocale(locale);
    // The outputs are written only on success, so a caller's values survive a false return.
    if (width <= 0 || height <= 0)
        return false;
    *widthMm = width;
    *heightMm = height;
    return true;
}

PaperSources SystemPaperSources()
{
    PaperSources sources;
    sources.localePaper = [](int* w, int* h) { return LocalePaperSize("", w, h); };
    return sources;
}

short PaperFrom(const PaperSources& sources)
{
    if (!sources.papersizeFile.empty()) {
        if (const auto bytes = ReadFileBytes(sources.papersizeFile, kMaxPapersizeFile))
            if (const short paper = PaperOfName(PaperNameIn(*bytes)))
                return paper;
    }
    int width = 0, height = 0;
    if (sources.localePaper && sources.localePaper(&width, &height))
        if (const short paper = PaperOfSize(width, height))
            return paper;
    return DMPAPER_A4;
}

short SystemPaper()
{
    if (g_sources)
        return PaperFrom(*g_sources);
    return PaperFrom(SystemPaperSources());
}

void SetPaperSources(const PaperSources* sources) { g_sources = sources; }

}  // namespace printing
