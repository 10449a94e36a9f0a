/*
 * Runs the desktop's opener as a child process and keeps count of the children not yet reaped.
 * Both open calls go through StartOpener, which raises g_running; whoever then collects the child,
 * the detached waiter or the polling loop of ShellOpenChecked, lowers it and signals g_ended, on
 * which WaitForShellOpeners sleeps. g_lock guards the count and the program name.
 */
#include "platform/sys/ShellOpen.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

std::mutex g_lock;
std::condition_variable g_ended;
int g_running = 0;
std::string g_program = "xdg-open";

}  // namespace

void SetShellOpenProgram(const std::string& program)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_program = program.empty() ? std::string("xdg-open") : program;
}

namespace {

// Starts the opener; its pid, or 0 when it could not start.
pid_t StartOpener(const CString& target)
{
    if (target.IsEmpty())
        return 0;
    std::string program;
    {
        // Copied under the lock so that the spawn itself runs without holding it.
        std::lock_guard<std::mutex> guard(g_lock);
        program = g_program;
    }
    std::string argument = target.GetString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_running;
    return pid;
}

// A background waiter reaps the opener.
void ReapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> guard(g_lock);
        --g_running;
        g_ended.notify_all();
    }).detach();
}

}  // namespace

bool ShellOpen(const CString& target)
{
    const pid_t pid = StartOpener(target);
    if (pid == 0)
        return false;
    ReapInBackground(pid);
    return true;
}

bool ShellOpenChecked(const CString& target, std::chrono::milliseconds wait)
{
    const pid_t pid = StartOpener(target);
    if (pid == 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        // Gives 0 while the child runs and its pid once reaped; after that no background waiter
        // may be started for it.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            std::lock_guard<std::mutex> guard(g_lock);
            --g_running;
            g_ended.notify_all();
            // Death by a signal counts as failure too.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR)
            break;
        // Tested after waitpid, so a zero wait still polls once; a wait of 50 ms polls near 0, 20,
        // 40 and 60 ms.
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: the opener has started what it opens.
    ReapInBackground(pid);
    return true;
}

void WaitForShellOpeners()
{
    std::unique_lock<std::mutex> guard(g_lock);
    g_ended.wait(guard, [] { return g_running == 0; });
}
