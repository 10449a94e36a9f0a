/*
 * Selects, from two environment variables, which display to open, and holds the class name that
 * new windows get.
 */
#include "platform/display/DisplayChoice.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/display/X11Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace display {

DisplayKind ChooseDisplay(const char* forced, const char* displayEnv)
{
    if (forced && std::strcmp(forced, "headless") == 0)
        return DisplayKind::Headless;
    if (forced && std::strcmp(forced, "x11") == 0)
        return DisplayKind::X11;
    // A forced value that matches neither word, such as "X11" in capitals, is ignored and DISPLAY
    // decides; an empty DISPLAY counts as unset.
    return displayEnv && *displayEnv ? DisplayKind::X11 : DisplayKind::Headless;
}

std::unique_ptr<IDisplay> OpenDisplay(std::string* error)
{
    if (ChooseDisplay(std::getenv("KANTOREL_DISPLAY"), std::getenv("DISPLAY")) == DisplayKind::Headless)
        return std::make_unique<CHeadlessDisplay>();
    return CX11Display::Open(nullptr, error);
}

std::unique_ptr<IDisplay> OpenDisplayOrExit()
{
    std::string error;
    std::unique_ptr<IDisplay> d = OpenDisplay(&error);
    if (!d) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return d;
}

namespace {
std::string& ClassName()
{
    // Made on the first call, so it is ready even if a static initialiser elsewhere sets the name.
    static std::string name = "Kantorel";
    return name;
}
}  // namespace

void SetWindowClassName(const std::string& name)
{
    // An empty name leaves the present one in place.
    if (!name.empty()) ClassName() = name;
}

const std::string& GetWindowClassName() { return ClassName(); }

}  // namespace display
