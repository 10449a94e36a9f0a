// A private Xvfb server for the X11 tests (no window manager): started with -displayfd so that it
// picks a free display number, and stopped at the end of the test suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace xvfb_test {

// Starts a server and answers its display name (":N"); empty when none could start. The server's
// process id goes to server (0 when none).
inline std::string StartPrivateXvfb(pid_t& server)
{
    server = 0;
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string name;
    if (rc == 0) {
        server = pid;
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        if (!number.empty())
            name = ":" + number;
    }
    close(fds[0]);
    return name;
}

inline void StopPrivateXvfb(pid_t& server)
{
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = 0;
    }
}

}  // namespace xvfb_test
