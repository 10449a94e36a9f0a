// Reads arbitrary bytes as the user's user-dirs.dirs and asks it for the documents and music
// folders. The answer is always an absolute folder: the file's entry with $HOME expanded, or the
// fallback under the home.
#include "platform/sys/UserFolders.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A private configuration folder holding the file, made once; the home is a fixed name.
const std::string& ConfigFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/kantorel-fuzz-userdirs-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", made ? made : "/nonexistent", 1);
        setenv("HOME", "/home/fuzz", 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_MUSIC_DIR");
        std::atexit([] {
            unlink((std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs").c_str());
            rmdir(std::getenv("XDG_CONFIG_HOME"));
        });
        return std::string(made ? made : "/nonexistent");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(ConfigFolder() + "/user-dirs.dirs", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* name : {"DOCUMENTS", "MUSIC"}) {
        const std::string dir = GetXdgUserFolder(name, "Fallback");
        if (dir.empty() || dir[0] != '/' || dir == "/home/fuzz" || dir.find('\n') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
