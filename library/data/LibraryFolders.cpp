/*
 * Finds and reads the library files by way of a process-wide override of the user's data folder. A
 * mutex guards the flag and the folder as a pair. While the flag is off, callers get the
 * platform's own folder.
 */
#include "library/data/LibraryFolders.h"

#include "app/settings/Paths.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"

#include <mutex>
#include <string>

namespace {

std::mutex g_folderLock;
bool g_userFolderSet = false;
CString g_userFolder;

} // namespace

CString GetLibraryUserDataFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        // The flag decides, not the text: an empty folder that was set is returned as it is.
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

std::optional<std::string> ReadLibraryFile(const CString& path, size_t limit)
{
    if (path.IsEmpty()) return std::nullopt;
    FileReadFailure failure = FileReadFailure::None;
    std::optional<std::vector<BYTE>> bytes = ReadFileBytes(ToNativePath(path), limit, failure);
    // The caller learns only that nothing was read; the failure code stays here.
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}
