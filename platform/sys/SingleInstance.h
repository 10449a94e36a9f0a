// One running program per user. The first start takes a lock file and listens on a Unix socket in a
// private folder ($XDG_RUNTIME_DIR/kantorel4, else the per-user temporary folder); a later start
// finds the lock taken, connects and hands over a request: nothing (raise the window) or one
// absolute path of a file to open. Both ends check that the other runs as the same user.
//
// Protocol: the client writes the path (maybe empty) and a '\n'; the server answers "1\n" when it
// takes the request and "0\n" when it refuses it, then closes. A request is at most
// kMaxRequestPath bytes of path; it must arrive within kRequestTimeoutMs. The server takes only an
// existing readable regular file named by an absolute path without control characters; anything
// else is ignored and logged (a few lines at most, never waiting on stderr). Requests are read on a
// thread of their own, so no client can block the program; accepted ones go to the handler on that
// thread (it posts them on).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CSingleInstance {
public:
    enum class Role { First, Second, Failed };
    static constexpr size_t kMaxRequestPath = 4096;
    static constexpr int kRequestTimeoutMs = 1000;

    // The folder of the socket and the lock; empty folder: DefaultFolder().
    explicit CSingleInstance(std::string folder = {});
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // $XDG_RUNTIME_DIR/kantorel4 (made 0700) when XDG_RUNTIME_DIR is an absolute path, else the
    // per-user temporary folder. Empty when neither is usable.
    static std::string DefaultFolder();

    // First: this process holds the lock and serves requests, each accepted one given to handler
    // (on the server thread). Second: another instance holds it; Send the request next. Failed: no
    // usable folder or socket (the caller then runs alone). Waits up to waitMs for a starting first
    // instance to listen.
    Role Start(std::function<void(const std::string& path)> handler, int waitMs = 3000);

    // Second: sends the request and waits for the answer; true when the first took it.
    bool Send(const std::string& path, int timeoutMs = 2000);

    // First: stops serving (connections still waiting are refused) and removes the socket and the
    // lock file. Also done by the destructor.
    void Stop();

    // An existing regular file that opens for reading, named by an absolute path of at most
    // kMaxRequestPath bytes without control characters. why (optional) gets the reason otherwise.
    static bool IsAcceptableFile(const std::string& path, std::string* why = nullptr);

    const std::string& Folder() const { return m_folder; }
    std::string SocketPath() const { return m_folder + "/kantorel4.socket"; }
    std::string LockPath() const { return m_folder + "/kantorel4.lock"; }

private:
    bool TryBecomeFirst();
    void Serve();

    std::string m_folder;
    std::function<void(const std::string&)> m_handler;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_clientFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    Role m_role = Role::Failed;
};
