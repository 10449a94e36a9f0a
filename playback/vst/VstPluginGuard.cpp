/*
 * Keeps two records of plug-ins that fail: a queue of messages in memory and a file of marks with
 * one path per line. A caller marks a path before running the plug-in and unmarks it afterwards,
 * so a leftover mark shows an opening that did not return. Reports are filtered by path and
 * reason, queued under g_lock and announced through the notifier. The same mutex covers each read
 * and rewrite of the marks' file, so threads of this process don't lose each other's marks.
 */
#include "playback/vst/VstPluginGuard.h"

#include "platform/sys/UserFolders.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace {

std::mutex g_lock;
std::vector<std::string> g_queue;
// Pairs of path and reason already queued; an empty reason stands for the message that a plug-in
// was left out.
std::set<std::pair<std::string, std::string>> g_reported;
std::set<std::string> g_opened;
std::atomic<void (*)()> g_notify{nullptr};
std::atomic<void (*)()> g_flush{nullptr};

// A file that does not exist reads as an empty text and so as no marks.
std::vector<std::string> ReadMarks() {
    std::ifstream in(VstPluginMarksPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ParseVstPluginList(text.str());
}

// Replaces the marks' file, written through to the disk (the next moment may be a crash); the file
// goes when no mark is left.
void WriteMarks(const std::vector<std::string>& marks) {
    const std::string path = VstPluginMarksPath();
    if (marks.empty()) {
        unlink(path.c_str());
        return;
    }
    CreateFolderTree(GetConfigFolder());
    std::string text;
    for (const std::string& mark : marks) text += mark + "\n";
    // The text goes into a second file that is renamed over the old one, so a crash part way
    // leaves the previous marks whole.
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fsync(fd);
    close(fd);
    if (written) rename(temporary.c_str(), path.c_str());
    else unlink(temporary.c_str());
}

}  // namespace

std::vector<std::string> ParseVstPluginList(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string VstPluginListFromText(const std::string& text) {
    std::string list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then passes the size
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A zero byte ends a registry text.
        line = line.substr(0, line.find('\0'));
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) list += line + "\n";
        start = end + 1;
    }
    return list;
}

namespace {
// Queues the text unless the same problem of the path was queued before in this run.
void Queue(const std::string& path, const std::string& problem, std::string text) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_reported.insert({path, problem}).second) return;
        g_queue.push_back(std::move(text));
    }
    // Called after the lock is released, so a notifier may take the problems at once without
    // blocking on g_lock.
    if (void (*notify)() = g_notify.load()) notify();
}
}  // namespace

void ReportVstPluginProblem(const std::string& path, const std::string& reason) {
    Queue(path, reason,
          "The VST plug-in \"" + path + "\" cannot be used: " + reason +
              ".\nThe \"VST plugins\" device stays silent until the plug-in is replaced or removed in VST "
              "Playback Setup.");
}

void ReportVstPluginLeftOut(const std::string& path) {
    Queue(path, std::string(),
          "The VST plug-in \"" + path + "\" stopped the program when it was last opened, so it is left "
          "out.\nTo try it again, add it again in VST Playback Setup.");
}

std::vector<std::string> TakeVstPluginProblems() {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> taken;
    taken.swap(g_queue);
    return taken;
}

void SetVstProblemNotifier(void (*notify)()) { g_notify.store(notify); }
void SetVstBeforeFirstOpen(void (*flush)()) { g_flush.store(flush); }

void PrepareVstPluginOpening(const std::vector<std::string>& paths) {
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The insert stands before the ||, so every path is recorded even after a fresh one has
        // been found.
        for (const std::string& path : paths) fresh = g_opened.insert(path).second || fresh;
    }
    if (void (*flush)() = g_flush.load(); fresh && flush != nullptr) flush();
}

std::string VstPluginMarksPath() { return GetConfigFolder() + "/VstPluginsOpening"; }

bool IsVstPluginMarked(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    const std::vector<std::string> marks = ReadMarks();
    return std::find(marks.begin(), marks.end(), path) != marks.end();
}

void MarkVstPluginOpening(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> marks = ReadMarks();
    marks.push_back(path);
    WriteMarks(marks);
}

void UnmarkVstPluginOpening(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> marks = ReadMarks();
    // Takes away one mark, the last, since a path can be marked more than once: from A, B, A it
    // leaves A, B. A reverse iterator's base lies one past its element, hence the step by next
    // before the erase.
    const auto last = std::find(marks.rbegin(), marks.rend(), path);
    if (last == marks.rend()) return;
    marks.erase(std::next(last).base());
    WriteMarks(marks);
}

void ClearVstPluginMark(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> marks = ReadMarks();
    const size_t before = marks.size();
    std::erase(marks, path);
    if (marks.size() != before) WriteMarks(marks);
    std::erase_if(g_reported, [&](const auto& entry) { return entry.first == path; });
}
