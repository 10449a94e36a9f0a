#include "platform/core/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

#ifdef KANTOREL_SOURCE_DIR
// The source tree's folder, from a source the build generates (platform/core/CMakeLists.txt).
const char* KantorelSourceDir();
#endif

std::string GetExecutableDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string GetResourceDir()
{
    if (const char* env = std::getenv("KANTOREL_RES_DIR"); env && *env) return env;
    std::error_code ec;
    const fs::path exeDir = GetExecutableDir();
    for (const fs::path& candidate : {exeDir / "res", exeDir / ".." / "share" / "kantorel4" / "res"}) {
        if (fs::is_directory(candidate / "strings", ec)) return fs::weakly_canonical(candidate, ec).string();
    }
#ifdef KANTOREL_SOURCE_DIR
    return std::string(KANTOREL_SOURCE_DIR) + "/res";
#else
    return (exeDir / "res").string();
#endif
}

std::string GetGeneratedResourceDir()
{
    // Looked up once: the resource parser asks for every picture the build makes, and the
    // program's folder stays where it is for the run.
    static const std::string dir = [] {
        std::error_code ec;
        const fs::path exeDir = GetExecutableDir();
        for (const fs::path& candidate : {exeDir / "generated" / "res", exeDir / ".." / "generated" / "res"}) {
            if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
        }
        return std::string();
    }();
    return dir;
}
