/*
 * Turns environment variables, the password database and the XDG user-dirs file into folder paths.
 * A value from the environment is stripped of trailing slashes, then tested as an absolute path
 * other than the root; one that fails gives way to the next source. The home folder is the base
 * for configuration, data and document folders whose own settings give nothing. Asking for the
 * temporary folder also creates it, while GetSpecialFolder creates its folder on request through
 * CreateFolderTree.
 */
#include "platform/sys/UserFolders.h"

#include "platform/core/ByteReader.h"
#include "platform/core/Resources.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsUsableFolderName(const std::string& path)
{
    if (path.empty() || path[0] != '/') return false;
    // "/" or "//": the root is never a per-user folder.
    return path.find_first_not_of('/') != std::string::npos;
}

// Keeps the last character, so "/a/b//" becomes "/a/b" but "///" becomes "/", which
// IsUsableFolderName then rejects.
std::string StripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string EnvValue(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string PasswdHome()
{
    const uid_t uid = getuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit; cast to size_t that would ask for an
    // enormous buffer.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* result = nullptr;
    // A user id without an entry is not an error for getpwuid_r: it returns 0 and leaves result
    // null, so both are tested. pw_dir points into buffer, so it must be copied into the returned
    // string before buffer goes away.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir) return {};
    return result->pw_dir;
}

std::string PerUserTmpName() { return "kantorel-" + std::to_string(static_cast<unsigned long>(getuid())); }

// Unquotes a value of user-dirs.dirs ("$HOME/Documents") and expands $HOME.
std::string ParseUserDirsValue(std::string value, const std::string& home)
{
    // The quotes go first so that $HOME stands at the very start for the next test: with home
    // /home/me, "$HOME/Music" in quotes becomes /home/me/Music. The size test keeps a single quote
    // character from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME" alone or before a separator; "$HOMEDIR/x" names another variable, which stays unread.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) value = home + value.substr(5);
    return value;
}

}  // namespace

std::string GetUserHomeFolder()
{
    std::string home = StripTrailingSeparators(EnvValue("HOME"));
    if (IsUsableFolderName(home)) return home;
    home = StripTrailingSeparators(PasswdHome());
    if (IsUsableFolderName(home)) return home;
    return GetFallbackHomeFolder();
}

std::string GetFallbackHomeFolder()
{
    const std::string temp = GetUserTempFolder();
    if (!temp.empty()) return temp;
    // The per-user name is held by someone else: our settings must not go into their folder, so a
    // fresh private folder is made (once per run).
    static const std::string fresh = [] {
        std::string base = StripTrailingSeparators(EnvValue("TMPDIR"));
        if (!IsUsableFolderName(base)) base = "/tmp";
        std::string pattern = base + "/" + PerUserTmpName() + "-XXXXXX";
        // mkdtemp replaces the X characters in pattern with the name it chose and makes the folder
        // with mode 0700, so pattern is the real path afterwards. The static keeps this result,
        // even an empty one, and later changes of TMPDIR have no effect on it.
        return mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    // No temporary folder can be made at all: the per-user name, where writes will fail.
    return fresh.empty() ? "/tmp/" + PerUserTmpName() : fresh;
}

std::string GetConfigFolder()
{
    std::string dir = StripTrailingSeparators(EnvValue("KANTOREL_CONFIG_DIR"));
    if (IsUsableFolderName(dir)) return dir;
    dir = StripTrailingSeparators(EnvValue("XDG_CONFIG_HOME"));
    if (IsUsableFolderName(dir)) return dir + "/kantorel4";
    return GetUserHomeFolder() + "/.config/kantorel4";
}

std::string GetUserTempFolder()
{
    std::string base = StripTrailingSeparators(EnvValue("TMPDIR"));
    if (!IsUsableFolderName(base)) base = "/tmp";
    const std::string dir = base + "/" + PerUserTmpName();
    // An existing name passes here because an earlier run may have made the folder; the check
    // below decides. lstat does not follow links, so a symbolic link of that name is refused even
    // when it leads to a folder of this user.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // A folder of that name made by someone else must not receive our files.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    return dir;
}

std::string GetXdgUserFolder(const std::string& name, const std::string& fallbackLeaf)
{
    const std::string home = GetUserHomeFolder();
    const std::string key = "XDG_" + name + "_DIR";
    std::string dir = StripTrailingSeparators(EnvValue(key.c_str()));
    if (IsUsableFolderName(dir)) return dir;

    // user-dirs.dirs belongs to the whole desktop, so it is sought in the XDG configuration folder
    // itself and not in GetConfigFolder(): KANTOREL_CONFIG_DIR plays no part here.
    std::string configHome = StripTrailingSeparators(EnvValue("XDG_CONFIG_HOME"));
    if (!IsUsableFolderName(configHome)) configHome = home + "/.config";
    // A small text file; a pipe or an oversized file there is not read.
    constexpr size_t kMaxUserDirsSize = 1 << 20;
    const auto bytes = ReadFileBytes(configHome + "/user-dirs.dirs", kMaxUserDirsSize);
    std::istringstream in(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        dir = StripTrailingSeparators(ParseUserDirsValue(line.substr(key.size() + 1), home));
        // A folder equal to the home itself means "not set" for the XDG tools.
        // A NUL byte cannot be part of a folder's name.
        if (IsUsableFolderName(dir) && dir != home && dir.find('\0') == std::string::npos) return dir;
        // The first entry for the key settles the matter: if its value is unusable, later lines
        // are not tried and the fallback under the home folder is used.
        break;
    }
    return home + "/" + fallbackLeaf;
}

std::string GetProgramFontsFolder()
{
    std::string env = StripTrailingSeparators(EnvValue("KANTOREL_FONT_DIR"));
    if (IsUsableFolderName(env)) return env;
    const std::string exe = GetExecutableDir();
    const std::string candidates[] = {exe + "/fonts", exe + "/../fonts", exe + "/../share/kantorel4/fonts", GetResourceDir() + "/../fonts"};
    for (const std::string& c : candidates) {
        struct stat st {};
        if (stat(c.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return c;
    }
    // With none of the folders present the caller still gets a path, but one that does not exist.
    return candidates[0];
}

bool CreateFolderTree(const std::string& path)
{
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    // Walks the path piece by piece, making each parent before its child. "/a//b" gives partial
    // "/", then "/a", skips the empty piece, then "/a/b". A trailing slash leaves pos equal to the
    // size, where the last piece is empty and the loop ends.
    while (pos <= path.size()) {
        const size_t next = path.find('/', pos);
        const std::string piece = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (next == 0) {
            partial = "/";
        } else if (!piece.empty()) {
            if (!partial.empty() && partial.back() != '/') partial += '/';
            partial += piece;
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    // EEXIST above is also the answer when a plain file has the name, so only this check proves
    // that the whole path is a folder.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetSpecialFolder(int csidl, bool create)
{
    std::string dir;
    switch (csidl) {
    case CSIDL_DESKTOP: dir = GetXdgUserFolder("DESKTOP", "Desktop"); break;
    case CSIDL_PERSONAL: dir = GetXdgUserFolder("DOCUMENTS", "Documents"); break;
    case CSIDL_MYMUSIC: dir = GetXdgUserFolder("MUSIC", "Music"); break;
    case CSIDL_MYPICTURES: dir = GetXdgUserFolder("PICTURES", "Pictures"); break;
    case CSIDL_PROFILE: dir = GetUserHomeFolder(); break;
    case CSIDL_APPDATA: {
        std::string data = StripTrailingSeparators(EnvValue("XDG_DATA_HOME"));
        dir = IsUsableFolderName(data) ? data : GetUserHomeFolder() + "/.local/share";
        break;
    }
    case CSIDL_FONTS: dir = GetProgramFontsFolder(); break;
    default: return {};
    }
    struct stat st {};
    // stat follows links, so a link to a folder counts as existing and is returned under its own
    // name.
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    if (create && CreateFolderTree(dir)) return dir;
    return create ? std::string() : dir;
}
