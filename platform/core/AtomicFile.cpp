#include "platform/core/AtomicFile.h"

#include "platform/core/Path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kTempPrefix[] = ".kantorel-save-";
constexpr size_t kTempPrefixLength = sizeof(kTempPrefix) - 1;
constexpr size_t kTempSuffixLength = 6; // the XXXXXX that mkstemp replaces

bool IsTemporaryName(const char* name)
{
    return std::strncmp(name, kTempPrefix, kTempPrefixLength) == 0 &&
           std::strlen(name) == kTempPrefixLength + kTempSuffixLength;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporaries of saves that died before their rename. A live save holds an exclusive
// flock() on its temporary from creation to rename, so a temporary that can be locked here belongs
// to no one. The name is checked to still be the locked file before it is unlinked.
void RemoveStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates and locks a new temporary in the folder. A cleaner of another save may lock or unlink a
// file between its creation and its locking here; then another name is taken.
int CreateLockedTemporary(const std::string& folder, std::vector<char>& name)
{
    const std::string pattern = folder + kTempPrefix + "XXXXXX";
    for (int attempt = 0; attempt < 16; ++attempt) {
        name.assign(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.data(), &named) == 0 &&
            SameFile(held, named))
            return fd;
        ::close(fd); // a cleaner holds it or removed it already; it removes what is left
    }
    return -1;
}

// Makes a rename in the folder durable. Failure is not reported: the new content is complete and
// already in place under its name.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Files from this size on are written past the page cache (see WriteDirect).
constexpr size_t kDirectFrom = size_t{256} << 10;
// The alignment of memory, file offsets and lengths that direct writes to any device accept.
constexpr size_t kDirectBlock = 4096;
// The piece a direct write hands the device at once (and the bounce buffer's size when the bytes
// are not aligned in memory).
constexpr size_t kDirectPiece = size_t{2} << 20;

// Writes the bytes at the descriptor's offset; false on an error other than an interruption.
bool WriteAll(int fd, const char* p, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t w = ::write(fd, p + done, count - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Writes the whole blocks at the head of the bytes with O_DIRECT: they go from memory to the
// device at once, with neither a copy into cached pages nor a writeback that the flush would wait
// for afterwards, which makes a large save several times faster. Bytes not aligned in memory pass
// through one aligned bounce buffer. Sets done to how many bytes were written (the descriptor's
// offset moved as far): none when the file system refuses direct writes. The caller writes the
// rest (at least the tail of less than a block) as usual. False when the descriptor's flags could
// not be restored, so that nothing more can be written.
bool WriteDirect(int fd, const char* p, size_t count, size_t& done)
{
    done = 0;
    const size_t whole = count & ~(kDirectBlock - 1);
    const int flags = ::fcntl(fd, F_GETFL);
    if (whole == 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return true;
    const bool aligned = reinterpret_cast<uintptr_t>(p) % kDirectBlock == 0;
    char* bounce = aligned ? nullptr : static_cast<char*>(std::aligned_alloc(kDirectBlock, kDirectPiece));
    if (aligned || bounce) {
        while (done < whole) {
            const size_t piece = std::min(kDirectPiece, whole - done);
            const char* from = p + done;
            if (bounce) from = static_cast<const char*>(std::memcpy(bounce, from, piece));
            const ssize_t w = ::write(fd, from, piece);
            if (w < 0 && errno == EINTR) continue;
            // A refusal or short write ends the direct part; the usual writes go on from here.
            if (w <= 0) break;
            done += static_cast<size_t>(w);
            if (static_cast<size_t>(w) != piece) break;
        }
    }
    std::free(bounce);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

bool WriteFileAtomically(const std::string& target, const void* bytes, size_t count, mode_t newFileMode)
{
    if (target.empty() || (count && !bytes)) return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    RemoveStaleTemporaries(folder);
    std::vector<char> name;
    const int fd = CreateLockedTemporary(folder, name);
    if (fd < 0) return false;

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode;
    bool ok = ::fchmod(fd, mode) == 0;
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    if (ok && count >= kDirectFrom) ok = WriteDirect(fd, p, count, done);
    ok = ok && WriteAll(fd, p + done, count - done);
    // The content and the size must be on the device before the rename; fdatasync flushes both
    // (and the device's cache) and leaves out only the timestamps, which the rename does not need.
    ok = ok && ::fdatasync(fd) == 0;
    // A second descriptor keeps the lock until the rename is done (so no cleaner takes the
    // finished temporary) while the writing one is closed and its result checked.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = ok && lockHolder >= 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(name.data(), target.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    if (lockHolder >= 0) ::close(lockHolder);
    if (ok) SyncFolder(folder);
    return ok;
}

bool WriteFileAtomically(const CString& path, const void* bytes, size_t count)
{
    if (path.IsEmpty()) return false;
    return WriteFileAtomically(ToNativePath(path), bytes, count);
}
