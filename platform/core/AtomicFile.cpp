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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <climits>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The system's reason for the first failure of the saves since the last ClearSaveError: the error
// number of the call that failed (the writer's threads report theirs here too).
std::atomic<int> g_saveError{0};

// Keeps errno as the reason of a failing save, unless one is kept already.
void NoteSaveError()
{
    const int error = errno;
    int none = 0;
    if (error != 0) g_saveError.compare_exchange_strong(none, error);
}

constexpr char kTempPrefix[] = ".kantorel-save-";
constexpr size_t kTempPrefixLength = sizeof(kTempPrefix) - 1;
constexpr size_t kTempSuffixLength = 6; // the XXXXXX that mkstemp replaces

bool IsTemporaryName(const char* name)
{
    return std::strncmp(name, kTempPrefix, kTempPrefixLength) == 0 &&
           std::strlen(name) == kTempPrefixLength + kTempSuffixLength;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary whose bytes were all written and flushed carries the name of the file it was to
// replace in this extended attribute, set just before the rename. A save killed between the two
// leaves a finished copy that the user has not seen: it is kept for the recovery offer.
constexpr char kTargetAttribute[] = "user.kantorel.target";

// The target name a finished temporary carries; empty for an unfinished one.
std::string FinishedTargetOf(int fd)
{
    char name[NAME_MAX + 1];
    const ssize_t n = ::fgetxattr(fd, kTargetAttribute, name, sizeof name - 1);
    if (n <= 0) return {};
    return std::string(name, static_cast<size_t>(n));
}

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
            ::lstat(path.c_str(), &named) == 0 && SameFile(held, named) && FinishedTargetOf(fd).empty())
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
            NoteSaveError();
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

// The folder part of the target, with its separator ("./" for a bare name).
std::string FolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
}

// Creates and locks the temporary of a save to the target, after removing the dead saves' ones, and
// gives it the target's permissions (newFileMode for a new target). -1 when it cannot.
int OpenTemporary(const std::string& target, const std::string& folder, mode_t newFileMode, std::vector<char>& name)
{
    RemoveStaleTemporaries(folder);
    const int fd = CreateLockedTemporary(folder, name);
    if (fd < 0) {
        NoteSaveError();
        return -1;
    }
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode;
    if (::fchmod(fd, mode) != 0) {
        NoteSaveError();
        ::unlink(name.data());
        ::close(fd);
        return -1;
    }
    return fd;
}

// Drops the last reference to a file replaced by a rename. A large file's blocks are freed when
// its last reference goes, which takes milliseconds (more with online discard), so that is done on
// a thread of its own and the save does not wait for it.
void ReleaseReplaced(int fd)
{
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// Finishes a save whose bytes are all written to the temporary (ok false when they are not):
// flushes it (unless the caller has), renames it over the target and syncs the folder; on any failure removes it. Closes
// the descriptor either way.
bool FinishTemporary(int fd, bool ok, const std::vector<char>& name, const std::string& target, const std::string& folder,
                     bool flushed = false)
{
    // The content and the size must be on the device before the rename; fdatasync flushes both
    // (and the device's cache) and leaves out only the timestamps, which the rename does not need.
    if (!flushed && ok && ::fdatasync(fd) != 0) {
        NoteSaveError();
        ok = false;
    }
    // Marked finished (where the file system keeps such attributes; a save goes on without).
    if (ok) {
        const size_t slash = target.rfind('/');
        const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
        (void)::fsetxattr(fd, kTargetAttribute, leaf.data(), leaf.size(), 0);
    }
    // A second descriptor keeps the lock until the rename is done (so no cleaner takes the
    // finished temporary) while the writing one is closed and its result checked.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = ok && lockHolder >= 0;
    if (::close(fd) != 0 && ok) {
        NoteSaveError();
        ok = false;
    }
    // The file being replaced is held (a path reference: no permission needed, nothing opened)
    // across the rename, so that the rename does not free its blocks; ReleaseReplaced does.
    const int replaced = ok ? ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (ok && ::rename(name.data(), target.c_str()) != 0) {
        NoteSaveError();
        ok = false;
    }
    if (!ok) ::unlink(name.data());
    // In place under its name, the file no longer needs the mark.
    if (ok) (void)::fremovexattr(lockHolder, kTargetAttribute);
    if (lockHolder >= 0) ::close(lockHolder);
    if (ok) SyncFolder(folder);
    ReleaseReplaced(replaced);
    return ok;
}

} // namespace

void ClearSaveError() { g_saveError.store(0); }

std::vector<FinishedSave> FindFinishedSaves(const std::string& folder)
{
    std::vector<FinishedSave> found;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        const std::string path = base + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // A live save holds its temporary's lock until the rename.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_size > 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            std::string target = FinishedTargetOf(fd);
            if (!target.empty() && target.find('/') == std::string::npos)
                found.push_back({path, base + target, held.st_mtim.tv_sec * 1000000000LL + held.st_mtim.tv_nsec});
        }
        ::close(fd);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const FinishedSave& a, const FinishedSave& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    return found;
}

int LastSaveError() { return g_saveError.load(); }

bool WriteFileAtomically(const std::string& target, const void* bytes, size_t count, mode_t newFileMode)
{
    if (target.empty() || (count && !bytes)) return false;
    const std::string folder = FolderOf(target);
    std::vector<char> name;
    const int fd = OpenTemporary(target, folder, newFileMode, name);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    bool ok = true;
    if (count >= kDirectFrom) ok = WriteDirect(fd, p, count, done);
    ok = ok && WriteAll(fd, p + done, count - done);
    return FinishTemporary(fd, ok, name, target, folder);
}

bool WriteFileAtomically(const CString& path, const void* bytes, size_t count)
{
    if (path.IsEmpty()) return false;
    return WriteFileAtomically(ToNativePath(path), bytes, count);
}

// ---------------------------------------------------------------------------------------------
// CAtomicFileWriter

namespace {

// The writer's buffers: whole blocks, so that full ones go to the device directly. A few of them
// stay in the caches while they are filled and stored in turn; more are taken only while the
// device is behind.
constexpr size_t kWriterBuffer = size_t{256} << 10;
constexpr size_t kWriterBuffers = 8;
// The flushing thread flushes the file each time this much more is stored: the device then has
// little left to flush when the save commits.
constexpr size_t kFlushEvery = size_t{1} << 20;

// The buffers are cut from one block of whole huge pages, where the kernel grants them: each of its
// pages then faults in once for several buffers (page faults are a good part of a save in a fresh
// process). Only the buffers used are touched.
constexpr size_t kWriterHugePage = size_t{2} << 20;

char* NewWriterPool(size_t buffers)
{
    const size_t bytes = (buffers * kWriterBuffer + kWriterHugePage - 1) & ~(kWriterHugePage - 1);
    void* pool = std::aligned_alloc(kWriterHugePage, bytes);
#ifdef MADV_HUGEPAGE
    if (pool) (void)::madvise(pool, bytes, MADV_HUGEPAGE);  // only advice
#endif
    return static_cast<char*>(pool);
}

} // namespace

struct CAtomicFileWriter::Worker {
    // A filled buffer and where its bytes go in the file.
    struct Piece {
        char* buffer;
        size_t count;
        off_t offset;
    };

    explicit Worker(int file) : fd(file), flags(::fcntl(file, F_GETFL))
    {
        // Whole blocks go to the device directly where the file system allows it.
        direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
        queued.reserve(kWriterBuffers);
        idle.reserve(kWriterBuffers);
    }
    ~Worker() { std::free(pool); }

    // Writes a piece at its place (either thread may, in any order). A refused direct write
    // ends direct writing for the file; the bytes then go through the page cache.
    bool Store(const Piece& piece)
    {
        size_t done = 0;
        while (done < piece.count) {
            const bool wasDirect = direct.load();
            const ssize_t w = ::pwrite(fd, piece.buffer + done, piece.count - done, piece.offset + static_cast<off_t>(done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EINVAL && wasDirect) {
                direct = false;
                if (::fcntl(fd, F_SETFL, flags) != 0) return false;
                continue;
            }
            if (w <= 0) {
                if (w < 0) NoteSaveError();
                return false;
            }
            done += static_cast<size_t>(w);
        }
        return true;
    }

    // Ends direct writing (for the tail of less than a block); false when the flags stay.
    bool EndDirect() { return !direct.exchange(false) || ::fcntl(fd, F_SETFL, flags) == 0; }

    // Counts a stored piece (under the lock), and wakes the flushing thread when enough is stored.
    void Stored(const Piece& piece, bool ok)
    {
        if (!ok) failed = true;
        unflushed += piece.count;
        if (unflushed >= kFlushEvery) flush.notify_one();
    }

    // Stores the queued pieces in turn.
    void Run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (queued.empty()) {
                if (stop) break;
                wake.wait(hold);
                continue;
            }
            const Piece piece = queued.front();
            queued.erase(queued.begin());
            bool ok = !failed;
            hold.unlock();
            if (ok) ok = Store(piece);
            hold.lock();
            Stored(piece, ok);
            idle.push_back(piece.buffer);
            returned.notify_one();
        }
        stored = true;
        flush.notify_one();
    }

    // Flushes what is stored while the storing goes on, so that the commit's flush finds little.
    void Flush()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (stored || failed) break;
            if (unflushed < kFlushEvery) {
                flush.wait(hold);
                continue;
            }
            unflushed = 0;
            hold.unlock();
            const bool flushed = ::fdatasync(fd) == 0;
            if (!flushed) NoteSaveError();
            hold.lock();
            if (!flushed) failed = true;
        }
    }

    const int fd;
    const int flags;  // the descriptor's own
    std::atomic<bool> direct{false};
    std::mutex lock;
    std::condition_variable wake;      // for the storing thread: a piece queued, or the stop
    std::condition_variable returned;  // for the filler: a buffer stored
    std::condition_variable flush;     // for the flushing thread: enough stored, or the end
    std::vector<Piece> queued;
    std::vector<char*> idle;
    char* pool = nullptr;
    size_t handedOut = 0;  // the pool's buffers taken so far
    size_t unflushed = 0;
    bool stop = false;
    bool stored = false;   // the storing thread has ended
    bool failed = false;
    std::thread thread;
    std::thread flusher;
};

CAtomicFileWriter::CAtomicFileWriter(std::string nativePath, mode_t newFileMode)
    : m_target(std::move(nativePath)), m_folder(FolderOf(m_target)), m_newFileMode(newFileMode)
{
}

CAtomicFileWriter::~CAtomicFileWriter() { Abandon(); }

bool CAtomicFileWriter::Open()
{
    if (m_fd >= 0 || m_target.empty()) return false;
    m_fd = OpenTemporary(m_target, m_folder, m_newFileMode, m_name);
    if (m_fd < 0) return false;
    m_worker = std::make_unique<Worker>(m_fd);
    m_worker->pool = NewWriterPool(kWriterBuffers);
    if (m_worker->pool) {
        m_buffer = m_worker->pool;
        m_worker->handedOut = 1;
        try {
            m_worker->thread = std::thread([worker = m_worker.get()] { worker->Run(); });
            m_worker->flusher = std::thread([worker = m_worker.get()] { worker->Flush(); });
        } catch (const std::system_error&) {
        }
    }
    if (!m_worker->thread.joinable()) {
        Abandon();
        return false;
    }
    m_filled = 0;
    m_offset = 0;
    m_failed = false;
    return true;
}

bool CAtomicFileWriter::QueueCurrent()
{
    Worker& worker = *m_worker;
    std::unique_lock<std::mutex> hold(worker.lock);
    worker.queued.push_back({m_buffer, m_filled, m_offset});
    worker.wake.notify_one();
    m_offset += static_cast<off_t>(m_filled);
    m_buffer = nullptr;
    m_filled = 0;
    while (!m_buffer) {
        if (!worker.idle.empty()) {
            m_buffer = worker.idle.back();
            worker.idle.pop_back();
        } else if (worker.handedOut < kWriterBuffers) {
            m_buffer = worker.pool + kWriterBuffer * worker.handedOut++;
        } else if (!worker.queued.empty()) {
            // The storing thread is behind (on a busy machine it may not even have started):
            // this thread stores the oldest piece itself rather than wait for it.
            const Worker::Piece piece = worker.queued.front();
            worker.queued.erase(worker.queued.begin());
            bool ok = !worker.failed;
            hold.unlock();
            if (ok) ok = worker.Store(piece);
            hold.lock();
            worker.Stored(piece, ok);
            m_buffer = piece.buffer;
        } else {
            worker.returned.wait(hold);
        }
    }
    return !worker.failed;
}

bool CAtomicFileWriter::Append(const void* bytes, size_t count)
{
    if (m_fd < 0 || m_failed) return false;
    const char* p = static_cast<const char*>(bytes);
    while (count) {
        const size_t piece = std::min(count, kWriterBuffer - m_filled);
        std::memcpy(m_buffer + m_filled, p, piece);
        m_filled += piece;
        p += piece;
        count -= piece;
        if (m_filled == kWriterBuffer && !QueueCurrent()) {
            m_failed = true;
            return false;
        }
    }
    return true;
}

bool CAtomicFileWriter::StopStoring()
{
    if (!m_worker) return false;
    {
        const std::lock_guard<std::mutex> hold(m_worker->lock);
        m_worker->stop = true;
        m_worker->wake.notify_one();
    }
    if (m_worker->thread.joinable()) m_worker->thread.join();
    const std::lock_guard<std::mutex> hold(m_worker->lock);
    return !m_worker->failed;
}

bool CAtomicFileWriter::StopFlushing()
{
    if (!m_worker) return false;
    if (m_worker->flusher.joinable()) m_worker->flusher.join();
    return !m_worker->failed;
}

bool CAtomicFileWriter::Commit()
{
    if (m_fd < 0) return false;
    bool ok = StopStoring() && !m_failed;
    // The last buffer: its whole blocks directly (it is aligned), the rest as usual.
    const size_t whole = m_filled & ~(kDirectBlock - 1);
    ok = ok && m_worker->Store({m_buffer, whole, m_offset});
    ok = ok && m_worker->EndDirect();
    ok = ok && m_worker->Store({m_buffer + whole, m_filled - whole, m_offset + static_cast<off_t>(whole)});
    // This flush does not wait for one of the flushing thread's that may still be going on (that
    // one covers only bytes stored before). A failed flush of that thread fails the save: the
    // error is not reported again to this flush.
    if (ok && ::fdatasync(m_fd) != 0) {
        NoteSaveError();
        ok = false;
    }
    ok = StopFlushing() && ok;
    ok = FinishTemporary(m_fd, ok, m_name, m_target, m_folder, true);
    m_fd = -1;
    m_worker.reset();
    m_buffer = nullptr;
    m_filled = 0;
    m_offset = 0;
    return ok;
}

void CAtomicFileWriter::Abandon()
{
    if (m_worker) {
        // What is still queued is not stored.
        {
            const std::lock_guard<std::mutex> hold(m_worker->lock);
            m_worker->failed = true;
        }
        StopStoring();
        StopFlushing();
    }
    if (m_fd >= 0) {
        ::unlink(m_name.data());
        ::close(m_fd);
        m_fd = -1;
    }
    m_worker.reset();
    m_buffer = nullptr;
    m_filled = 0;
    m_offset = 0;
}
