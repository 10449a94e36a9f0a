// Which display the program uses: the X11 one when DISPLAY is set, else the headless one. The
// environment variable KANTOREL_DISPLAY ("x11" or "headless") forces either.
#pragma once

#include "platform/display/Display.h"

#include <memory>
#include <string>

namespace display {

enum class DisplayKind { Headless, X11 };

// forced: KANTOREL_DISPLAY's value (null when unset); displayEnv: DISPLAY's value.
DisplayKind ChooseDisplay(const char* forced, const char* displayEnv);

// The display the environment asks for; null with a message when the X display cannot be opened.
std::unique_ptr<IDisplay> OpenDisplay(std::string* error);

// OpenDisplay for program start: a display that cannot be opened ends the program with the message
// on standard error and exit code 1, never leaving an invisible program running.
std::unique_ptr<IDisplay> OpenDisplayOrExit();

// The window class name that windows created from now on carry (X11 WM_CLASS; desktop entries
// match it); "Kantorel" until a program sets its own.
void SetWindowClassName(const std::string& name);
const std::string& GetWindowClassName();

}  // namespace display
