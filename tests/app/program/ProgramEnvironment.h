// The environment a test gives the real program it starts on a private X display: the test's own
// environment without display, home, configuration and temporary folder settings, then those
// pointing at the display and into the test's folder.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<std::string> ProgramEnvironment(const std::string& displayName, const std::filesystem::path& dir)
{
    std::vector<std::string> env;
    static const char* const replaced[] = {"DISPLAY=", "KANTOREL_DISPLAY=", "HOME=", "XDG_", "TMPDIR=", "TEMP=", "KANTOREL_CONFIG_DIR="};
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const char* r : replaced) keep = keep && std::strncmp(*e, r, std::strlen(r)) != 0;
        if (keep) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + displayName);
    env.push_back("KANTOREL_DISPLAY=x11");
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "runtime").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("TMPDIR=" + (dir / "tmp").string());
    return env;
}
