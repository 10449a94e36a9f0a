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

bool ShellOpen(const CString& target)
{
    if (target.IsEmpty())
        return false;
    std::string program;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        program = g_program;
    }
    std::string argument = target.GetString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_running;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> guard(g_lock);
        --g_running;
        g_ended.notify_all();
    }).detach();
    return true;
}

void WaitForShellOpeners()
{
    std::unique_lock<std::mutex> guard(g_lock);
    g_ended.wait(guard, [] { return g_running == 0; });
}
