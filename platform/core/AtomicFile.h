// Saving a file whole or not at all: the bytes go to a temporary file in the target's folder,
// which is flushed and then renamed over the target. On any failure the old file stays and the
// temporary file is removed. A replaced file keeps its permissions; a new one gets newFileMode.
// Each save holds a lock on its temporary file until the rename and first removes the temporary
// files of saves that died in that folder (those no live save holds); after the rename the folder
// is synced so that the new name survives a power cut.
#pragma once

#include "platform/core/CString.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

bool WriteFileAtomically(const std::string& nativePath, const void* bytes, size_t count, mode_t newFileMode = 0644);

// The system's error number for the first failed step of the saves since ClearSaveError (0 when
// none failed for a reason the system gave): read-only file system, disk full, no permission ...
void ClearSaveError();
int LastSaveError();

// A save whose bytes were all written and flushed but which ended before its rename (the program
// was killed): its hidden temporary in the target's folder and the target it was to replace.
struct FinishedSave {
    std::string path;
    std::string target;
    long long modified;  // nanoseconds since the epoch
};
// The finished saves that no live save holds in a folder, newest first. Cleaning a folder for a
// new save never removes them; whoever offers them to the user removes them afterwards.
std::vector<FinishedSave> FindFinishedSaves(const std::string& nativeFolder);
// The same for a path that may use '\' separators.
bool WriteFileAtomically(const CString& path, const void* bytes, size_t count);

// The same save for bytes that come in pieces while they are made, so that a large file is not
// held whole in memory and its writing overlaps with making it. Open creates the temporary; Append
// copies the pieces into a few block buffers that a thread of the writer stores as they fill (past
// the page cache where the file system allows) while a second thread flushes what is stored to the
// device; Commit stores the rest, flushes, renames and syncs the folder as WriteFileAtomically does.
// A writer destroyed or abandoned before its commit removes its temporary. After any failure the
// writer takes no more bytes and Commit fails.
class CAtomicFileWriter {
public:
    explicit CAtomicFileWriter(std::string nativePath, mode_t newFileMode = 0644);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Creates the temporary and starts the writing thread; false when either cannot be done.
    bool Open();
    bool IsOpen() const { return m_fd >= 0; }
    // False once anything has failed (then the bytes are dropped).
    bool Append(const void* bytes, size_t count);
    bool Commit();
    void Abandon();

private:
    struct Worker;

    // Hands the filled buffer to the storing thread and takes an empty one.
    bool QueueCurrent();
    // Stops the thread after it has stored what was handed to it; false when anything failed.
    // Stops the storing thread after it has stored what was handed to it, and the flushing one;
    // false when anything failed.
    bool StopStoring();
    bool StopFlushing();

    std::string m_target;
    std::string m_folder;
    mode_t m_newFileMode;
    std::vector<char> m_name;
    int m_fd = -1;
    std::unique_ptr<Worker> m_worker;
    char* m_buffer = nullptr; // the buffer being filled, how far, and where it goes in the file
    size_t m_filled = 0;
    off_t m_offset = 0;
    bool m_failed = false;
};
