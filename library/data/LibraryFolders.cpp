#include "library/data/LibraryFolders.h"

#include "app/settings/Paths.h"
#include "platform/core/Path.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_folderLock;
bool g_userFolderSet = false;
CString g_userFolder;

} // namespace

CString GetLibraryUserDataFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        if (g_userFolderSet) return g_userFolder;
    }
    return GetUserDataFolder();
}

void SetLibraryUserDataFolder(const CString& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_userFolder = folder;
    g_userFolderSet = true;
}

void ResetLibraryUserDataFolder()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_userFolder.Empty();
    g_userFolderSet = false;
}

CString GetLibraryProgramFolder() { return GetProgramFolder(); }

CString LibraryFilePath(const CString& folder, const char* name)
{
    if (folder.IsEmpty()) return CString();
    return PathJoin(folder, CString(name));
}

bool WriteFileAtomically(const CString& path, const void* bytes, size_t count)
{
    if (path.IsEmpty()) return false;
    const std::string target = ToNativePath(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    std::string tmpl = folder + ".kantorel-lib-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const std::string tmpPath(name.data());

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (ok && done < count) {
        const ssize_t w = ::write(fd, p + done, count - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            done += static_cast<size_t>(w);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpPath.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmpPath.c_str());
    return ok;
}

bool ReadSmallFile(const CString& path, size_t maxBytes, std::string& out)
{
    out.clear();
    if (path.IsEmpty()) return false;
    FILE* f = std::fopen(ToNativePath(path).c_str(), "rb");
    if (!f) return false;
    bool ok = true;
    char buffer[8192];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) {
            ok = !std::ferror(f);
            break;
        }
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}
