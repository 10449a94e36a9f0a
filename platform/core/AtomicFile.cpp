#include "platform/core/AtomicFile.h"

#include "platform/core/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool WriteFileAtomically(const std::string& target, const void* bytes, size_t count, mode_t newFileMode)
{
    if (target.empty() || (count && !bytes)) return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    std::string pattern = folder + ".kantorel-save-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode;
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
    ok = ok && ::rename(name.data(), target.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

bool WriteFileAtomically(const CString& path, const void* bytes, size_t count)
{
    if (path.IsEmpty()) return false;
    return WriteFileAtomically(ToNativePath(path), bytes, count);
}
