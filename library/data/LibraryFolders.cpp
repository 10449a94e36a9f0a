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
