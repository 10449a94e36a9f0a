// Sends arbitrary bytes as a later start's request to a running instance over its Unix socket. The
// running instance answers every request within its time and hands on only a request of one line
// naming nothing (raise the window) or an existing regular file by an absolute path without
// control characters.
#include "platform/sys/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void CheckHandedOn(const std::string& path)
{
    if (path.empty())
        return;
    struct stat st {};
    if (path[0] != '/' || path.size() > CSingleInstance::kMaxRequestPath || stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        __builtin_trap();
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            __builtin_trap();
}

// The running instance, in a private folder, for the whole run.
struct CRunning {
    std::string folder;
    std::unique_ptr<CSingleInstance> instance;
    CRunning()
    {
        std::string pattern = "/tmp/kfz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        instance = std::make_unique<CSingleInstance>(folder);
        if (instance->Start(CheckHandedOn) != CSingleInstance::Role::First)
            std::abort();
    }
    ~CRunning()
    {
        instance.reset();
        rmdir(folder.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRunning running;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string socketPath = running.instance->SocketPath();
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        __builtin_trap();
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the server may close early on an overlong request
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // The server answers or closes: a server that never does is a hang. The wait is generous, so
    // that a machine busy with other fuzzers is not taken for one; a signal (libFuzzer's own timer
    // among them) only interrupts it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CSingleInstance::kRequestTimeoutMs * 25);
    std::string answer;
    char buf[8];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            __builtin_trap();
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (answer != "1\n" && answer != "0\n" && !answer.empty())
        __builtin_trap();
    // A request taken is one line: nothing after its line break.
    if (answer == "1\n") {
        const std::string request(reinterpret_cast<const char*>(data), size);
        if (request.find('\n') != size - 1)
            __builtin_trap();
    }
    return 0;
}
