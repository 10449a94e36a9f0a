#include "platform/sys/SingleInstance.h"

#include "platform/sys/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool SameUserPeer(int fd)
{
    ucred cred {};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A private folder of this user: made 0700 when missing, refused when it is a link, another
// user's or open to others.
bool PrivateFolder(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Waits for fd to become readable until deadline, through signals: false when the time ran out.
bool WaitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        const int n = poll(&p, 1, RemainingMs(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

void Log(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "kantorel4: %s%s\n", what, detail.c_str());
}

// The server thread's log. Clients decide how often it has something to say, so it must never
// block it: a line is left out when stderr cannot take it now (a pipe nobody reads, a stopped
// terminal), and at most kBurst lines go out in each kPeriod; the lines left out are counted in
// the next one. Written with write(2), not stdio, whose lock another thread may hold while stuck.
class CServerLog {
public:
    void operator()(const char* what, const std::string& detail)
    {
        const auto now = Clock::now();
        if (now - m_periodStart >= kPeriod) {
            m_periodStart = now;
            m_lines = 0;
        }
        pollfd p {STDERR_FILENO, POLLOUT, 0};
        if (m_lines >= kBurst || poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) {
            ++m_left;
            return;
        }
        ++m_lines;
        std::string line = std::string("kantorel4: ") + what + detail;
        if (m_left > 0) line += " (" + std::to_string(m_left) + " earlier lines left out)";
        line += '\n';
        m_left = 0;
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
    }

private:
    static constexpr auto kPeriod = std::chrono::seconds(10);
    static constexpr int kBurst = 10;
    Clock::time_point m_periodStart {};
    int m_lines = 0;
    unsigned long m_left = 0;
};

}  // namespace

CSingleInstance::CSingleInstance(std::string folder) : m_folder(std::move(folder))
{
    if (m_folder.empty()) m_folder = DefaultFolder();
}

CSingleInstance::~CSingleInstance()
{
    Stop();
    if (m_clientFd >= 0) close(m_clientFd);
}

std::string CSingleInstance::DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string dir = std::string(runtime) + "/kantorel4";
        if (PrivateFolder(dir)) return dir;
    }
    return GetUserTempFolder();
}

bool CSingleInstance::IsAcceptableFile(const std::string& path, std::string* why)
{
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (path.empty() || path.front() != '/') return refuse("not an absolute path");
    if (path.size() > kMaxRequestPath) return refuse("path too long");
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return refuse("control character in path");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return refuse("no such file");
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    // Non-blocking, so that a file swapped for a pipe meanwhile cannot hold us.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse("cannot be read");
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? true : refuse("not a regular file");
}

bool CSingleInstance::TryBecomeFirst()
{
    const std::string lockPath = LockPath();
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The lock counts only while its file is still the one at the path (a closing first instance
    // removes it after taking it away from us).
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0 || stat(lockPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        close(fd);
        return false;
    }
    sockaddr_un addr {};
    const std::string socketPath = SocketPath();
    // Non-blocking, so that accepting never waits when a connection went away after poll saw it.
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0 || !FillAddress(socketPath, addr)) {
        if (sock >= 0) close(sock);
        close(fd);
        return false;
    }
    // A socket left by an instance that died is ours to replace: we hold the lock.
    unlink(socketPath.c_str());
    const mode_t old = umask(0077);
    const bool bound = bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    umask(old);
    if (!bound || listen(sock, 16) != 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(sock);
        close(fd);
        return false;
    }
    m_lockFd = fd;
    m_listenFd = sock;
    return true;
}

CSingleInstance::Role CSingleInstance::Start(std::function<void(const std::string&)> handler, int waitMs)
{
    if (m_folder.empty() || !PrivateFolder(m_folder)) return m_role = Role::Failed;
    sockaddr_un addr {};
    if (!FillAddress(SocketPath(), addr)) return m_role = Role::Failed;
    m_handler = std::move(handler);
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (TryBecomeFirst()) {
            m_role = Role::First;
            m_thread = std::thread([this] { Serve(); });
            return m_role;
        }
        // Someone holds the lock: its socket answers once it listens.
        const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock >= 0 && connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            if (SameUserPeer(sock)) {
                m_clientFd = sock;
                return m_role = Role::Second;
            }
            Log("refused a socket of another user: ", SocketPath());
            close(sock);
            return m_role = Role::Failed;
        }
        if (sock >= 0) close(sock);
        if (Clock::now() >= deadline) return m_role = Role::Failed;
        usleep(20000);
    }
}

bool CSingleInstance::Send(const std::string& path, int timeoutMs)
{
    if (m_role != Role::Second || m_clientFd < 0) return false;
    const std::string request = path + "\n";
    WriteAll(m_clientFd, request.data(), request.size());
    shutdown(m_clientFd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    char buf[8];
    while (answer.size() < 2 && WaitReadable(m_clientFd, deadline)) {
        const ssize_t n = recv(m_clientFd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    close(m_clientFd);
    m_clientFd = -1;
    return answer.rfind("1\n", 0) == 0;
}

void CSingleInstance::Serve()
{
    // Each connection gets kRequestTimeoutMs from its accept to send its one line; it is read
    // without blocking, little more than kMaxRequestPath bytes of it are kept, and every
    // connection is answered and closed, also when serving stops. No client can hold the loop: all
    // sockets are non-blocking, and the log never waits (CServerLog).
    struct Client {
        int fd;
        Clock::time_point deadline;
        std::string data;
    };
    constexpr size_t kMaxClients = 16;
    // Out of descriptors or memory: accepting waits this long instead of spinning on a listening
    // socket that stays readable.
    constexpr auto kAcceptPause = std::chrono::milliseconds(100);
    std::vector<Client> clients;
    CServerLog log;
    Clock::time_point acceptAgain {};
    auto finish = [this, &log](Client& c, bool complete) {
        std::string path = c.data;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        bool accepted = false;
        std::string why;
        if (!complete)
            log("ignored an incomplete request", "");
        else if (path.empty())
            accepted = true;
        else if (IsAcceptableFile(path, &why))
            accepted = true;
        else
            log("ignored a request: ", why);
        // Handed on before the answer, so that a client told "taken" finds it taken.
        if (accepted && m_handler) m_handler(path);
        WriteAll(c.fd, accepted ? "1\n" : "0\n", 2);
        close(c.fd);
    };
    for (;;) {
        const bool accepting = clients.size() < kMaxClients && Clock::now() >= acceptAgain;
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
        int timeout = -1;
        if (clients.size() < kMaxClients && !accepting) timeout = std::max(1, RemainingMs(acceptAgain));
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            const int left = RemainingMs(c.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            if (errno != ENOMEM && errno != EAGAIN) break;
            usleep(10000);
            continue;
        }
        if (fds[0].revents) break;
        std::vector<Client> next;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool done = false;
            bool complete = false;
            if (fds[i + 2].revents) {
                char buf[1024];
                const ssize_t n = recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
                if (n > 0) {
                    c.data.append(buf, static_cast<size_t>(n));
                    const size_t nl = c.data.find('\n');
                    if (nl != std::string::npos) {
                        // Anything after the one line makes the request invalid.
                        done = true;
                        complete = nl + 1 == c.data.size();
                    } else if (c.data.size() > kMaxRequestPath) {
                        done = true;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    done = true;
                }
            }
            if (!done && RemainingMs(c.deadline) == 0) done = true;
            if (done)
                finish(c, complete);
            else
                next.push_back(std::move(c));
        }
        clients = std::move(next);
        if (!(fds[1].revents & POLLIN)) continue;
        // Every waiting connection that fits, so that a burst of them needs no poll each.
        while (clients.size() < kMaxClients) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    log("cannot accept a request: ", std::strerror(errno));
                    acceptAgain = Clock::now() + kAcceptPause;
                }
                break;
            }
            if (SameUserPeer(fd))
                clients.push_back({fd, Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs), {}});
            else {
                log("refused a connection of another user", "");
                close(fd);
            }
        }
    }
    // Stopping: the connections still waiting are refused, not left open.
    for (Client& c : clients) {
        WriteAll(c.fd, "0\n", 2);
        close(c.fd);
    }
}

void CSingleInstance::Stop()
{
    if (m_role != Role::First) return;
    m_role = Role::Failed;
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable()) m_thread.join();
    unlink(SocketPath().c_str());
    unlink(LockPath().c_str());
    for (int* fd : {&m_listenFd, &m_lockFd, &m_wake[0], &m_wake[1]})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}
