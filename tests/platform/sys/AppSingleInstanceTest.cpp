/*
 * Starts instances of CSingleInstance on one folder inside the test process and checks that one of
 * them becomes first and answers the others over a Unix stream socket. A request is a path ended
 * by a newline; the answer is "1\n" when it is taken and "0\n" when it is refused, after which the
 * connection ends. The fixture's helpers speak this protocol directly, so that malformed, partial
 * and silent requests can be tried too. Accepted paths reach the handler given to Start, which
 * collects them in Received while the test's own thread waits for the answer.
 */
#include "platform/sys/SingleInstance.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class AppSingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test runs that go on at the same time from sharing
        // a folder, and with it a socket.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("kantorel-si-" + std::to_string(getpid()) + "-" + info->name());
        // A process id can come round again, so a folder left by an aborted run is cleared first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        // An absolute path to a readable regular file: the form of request the tests expect to be
        // accepted.
        m_file = (m_dir / "data" / "a.qsn").string();
        std::ofstream(m_file) << "QSN ";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // SetUp does not create this folder, so in most tests Start has to make it, with the right
    // mode.
    std::string Folder() const { return (m_dir / "run").string(); }

    // Sends raw bytes to the socket and answers what came back.
    static std::string Raw(const std::string& socketPath, const std::string& bytes)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // sun_path is a small fixed array; snprintf cuts a longer path instead of writing past it,
        // and connect then fails.
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            return "no connection";
        }
        // send may take only part of a large request, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL turns a connection the server has already closed into an error; without it
        // SIGPIPE would end the test program.
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        // Ends the request but keeps the receiving direction open. Without it a request that lacks
        // its newline would look unfinished, not ended.
        shutdown(fd, SHUT_WR);
        std::string answer;
        char buf[16];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) answer.append(buf, static_cast<size_t>(n));
        close(fd);
        return answer;
    }

    // A connection to the socket, or -1.
    static int Connect(const std::string& socketPath)
    {
        // The caller owns the returned descriptor. On failure the socket is closed here, so
        // nothing stays behind to upset the descriptor count.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // What fd receives until the server closes it; "no answer" when that takes far longer than any
    // request may (a server that stopped answering).
    static std::string AnswerOf(int fd)
    {
        // Fixed once, before the loop: a server that trickles bytes cannot push the limit back.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CSingleInstance::kRequestTimeoutMs * 20);
        std::string answer;
        for (;;) {
            // Worked out anew in each round. Once the deadline has passed, the count is negative,
            // which poll would take as "wait forever"; the clamp makes -3 a 0, a check without
            // waiting.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p {fd, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return "no answer";
            char buf[16];
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            // Zero means that the server closed the connection, so the answer is complete. The
            // descriptor stays open for the caller to close.
            if (n <= 0) return answer;
            answer.append(buf, static_cast<size_t>(n));
        }
    }

    // Sends bytes on a new connection and answers what came back, as Raw, but never waits forever.
    static std::string Request(const std::string& socketPath, const std::string& bytes)
    {
        const int fd = Connect(socketPath);
        if (fd < 0) return "no connection";
        // One send is enough for the short requests used here; if it fails, the missing or wrong
        // answer shows it.
        [[maybe_unused]] const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        std::string answer = AnswerOf(fd);
        close(fd);
        return answer;
    }

    static int OpenDescriptors()
    {
        // The iterator's own descriptor is counted too. It is there in each count, so two results
        // can still be compared.
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
        return count;
    }

    // The handler adds from the server's side while the test may be reading, hence the lock around
    // both.
    struct Received {
        std::mutex lock;
        std::vector<std::string> paths;
        void Add(const std::string& p)
        {
            std::lock_guard<std::mutex> g(lock);
            paths.push_back(p);
        }
        // Returns a copy made under the lock, so the comparison that follows needs none.
        std::vector<std::string> Get()
        {
            std::lock_guard<std::mutex> g(lock);
            return paths;
        }
    };

    fs::path m_dir;
    std::string m_file;
};

TEST_F(AppSingleInstance, SecondStartHandsItsFileToTheFirst)
{
    Received got;
    // Declared after got and therefore destroyed before it: the handler holds a reference to got.
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start([&](const std::string& p) { got.Add(p); }), CSingleInstance::Role::First);
    // Exactly 0700: one further bit for group or others fails the check.
    EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);

    CSingleInstance second(Folder());
    ASSERT_EQ(second.Start(nullptr), CSingleInstance::Role::Second);
    EXPECT_TRUE(second.Send(m_file));
    CSingleInstance third(Folder());
    ASSERT_EQ(third.Start(nullptr), CSingleInstance::Role::Second);
    EXPECT_TRUE(third.Send(""));  // a start without a file only raises the first
    // Stopped before the list is read, so that nothing can still be added to it.
    first.Stop();
    EXPECT_EQ(got.Get(), (std::vector<std::string> {m_file, ""}));
}

TEST_F(AppSingleInstance, BadRequestsAreRefusedAndOpenNothing)
{
    // Opening a pipe for reading waits for a writer, so a server that simply opened the path would
    // hang on this one.
    const std::string fifo = (m_dir / "data" / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = (m_dir / "data" / "locked.qsn").string();
    std::ofstream(unreadable) << "x";
    // Mode 0 does not keep root from reading, which is why this case is skipped when the effective
    // user is root.
    chmod(unreadable.c_str(), 0);
    struct Case {
        const char* name;
        std::string bytes;
        bool skip;
    };
    // Each request departs from a valid one in one respect. "two lines" is made of two paths that
    // would each be accepted alone, and "no end of line" is the accepted path without its newline.
    const std::vector<Case> cases = {
        {"folder", (m_dir / "data").string() + "\n", false},
        {"fifo", fifo + "\n", false},
        {"unreadable", unreadable + "\n", geteuid() == 0},
        {"missing", m_file + ".none\n", false},
        {"relative", "data/a.qsn\n", false},
        {"control character", m_file + "\t\n", false},
        {"two lines", m_file + "\n" + m_file + "\n", false},
        {"no end of line", m_file, false},
        {"64 KB", std::string(65536, 'a'), false},
    };
    Received got;
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start([&](const std::string& p) { got.Add(p); }), CSingleInstance::Role::First);
    for (const Case& c : cases) {
        if (c.skip) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raw(first.SocketPath(), c.bytes), "0\n");
    }
    // Still serving afterwards.
    EXPECT_EQ(Raw(first.SocketPath(), m_file + "\n"), "1\n");
    first.Stop();
    // Only the good request got through: a refusal must leave the handler uncalled, not just
    // answer "0".
    EXPECT_EQ(got.Get(), std::vector<std::string> {m_file});
}

TEST_F(AppSingleInstance, SilentClientDoesNotHoldOthersBack)
{
    Received got;
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start([&](const std::string& p) { got.Add(p); }), CSingleInstance::Role::First);
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", first.SocketPath().c_str());
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Served while the silent connection is still open.
    EXPECT_EQ(Raw(first.SocketPath(), m_file + "\n"), "1\n");
    // Read without stopping the server first, so this relies on the path being handed over before
    // the "1" is sent.
    EXPECT_EQ(got.Get(), std::vector<std::string> {m_file});
    // The silent one is dropped after its time, answered with a refusal.
    char buf[4] = {};
    // Blocks until the server gives up on the silent connection. The buffer has room for four
    // bytes, so a longer answer would show as a count other than 2.
    EXPECT_EQ(recv(silent, buf, sizeof(buf), 0), 2);
    EXPECT_EQ(std::string(buf, 2), "0\n");
    close(silent);
}

// Swaps stderr for a pipe that is full and that nobody reads, as when the program's parent stopped
// reading its output.
class CStderrNobodyReads {
public:
    CStderrNobodyReads()
    {
        // The reading end does not block, so that draining stops at an empty pipe. If no pipe can
        // be made, both ends stay -1 and Swap does nothing.
        if (pipe2(m_pipe, O_CLOEXEC) == 0) fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
    }
    ~CStderrNobodyReads()
    {
        // Before the pipe is closed, as stderr would otherwise be left pointing at a pipe without
        // a reader.
        Restore();
        for (int fd : m_pipe)
            if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptors a second time.
    CStderrNobodyReads(const CStderrNobodyReads&) = delete;
    CStderrNobodyReads& operator=(const CStderrNobodyReads&) = delete;

    void Swap()
    {
        // A second swap would save the pipe as the stderr to go back to.
        if (m_pipe[1] < 0 || m_saved >= 0) return;
        // Non-blocking only while filling, so that the write fails once the pipe is full instead
        // of hanging here.
        fcntl(m_pipe[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(m_pipe[1], block.data(), block.size()) > 0) {
        }
        // Blocking again before it becomes stderr: a writer must get stuck as on a real full pipe,
        // not receive an error. The flag belongs to the open pipe, so the duplicate made by dup2
        // shares it.
        fcntl(m_pipe[1], F_SETFL, 0);
        // Text still buffered belongs to the old stderr.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_pipe[1], STDERR_FILENO);
    }
    // Drains the pipe, so that a writer stuck on it gets going again, and gives stderr back. The
    // pipe stays open till the end: such a writer must not find it without a reader.
    void Restore()
    {
        // Makes the call harmless where Swap never ran and when the destructor repeats it.
        if (m_saved < 0) return;
        char buf[4096];
        while (read(m_pipe[0], buf, sizeof(buf)) > 0) {
        }
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

private:
    int m_pipe[2] = {-1, -1};
    // The real stderr while it is swapped out, otherwise -1.
    int m_saved = -1;
};

TEST_F(AppSingleInstance, MisbehavingClientsDoNotStopLaterOnesBeingAnswered)
{
    // Each case does its harm and gives back the connections it keeps open while the good client
    // asks; fullStderr runs it with a stderr that takes nothing.
    struct Case {
        const char* name;
        std::function<std::vector<int>(const std::string& socketPath)> harm;
        bool fullStderr;
    };
    // Builds a harm function that sends the bytes once and keeps the connection. The bytes are
    // captured by value because the function outlives this call.
    auto sends = [](std::string bytes, bool shut) {
        return [bytes, shut](const std::string& socketPath) {
            const int fd = Connect(socketPath);
            [[maybe_unused]] const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (shut) shutdown(fd, SHUT_WR);
            return std::vector<int> {fd};
        };
    };
    // The length is given because the text starts with a NUL, where a plain C string would already
    // end.
    const std::string garbage("\0\xff\x01garbage\r\0\n\n", 13);
    const std::vector<Case> cases = {
        {"connects and says nothing", sends("", false), false},
        {"half a path, then holds", sends(m_file.substr(0, 5), false), false},
        {"a request, never reads the answer", sends(m_file + "\n", false), false},
        {"garbage, never reads the answer", sends(garbage, true), false},
        {"overlong line, holds", sends(std::string(CSingleInstance::kMaxRequestPath * 2, 'a'), false), false},
        {"closes at once",
         [](const std::string& socketPath) {
             close(Connect(socketPath));
             return std::vector<int> {};
         },
         false},
        {"holds every slot and the backlog",
         [](const std::string& socketPath) {
             // On Linux, connect waits while the backlog of a Unix socket is full, so when 40
             // connections outrun it this loop moves on only as the server accepts.
             std::vector<int> fds;
             for (int i = 0; i < 40; ++i) fds.push_back(Connect(socketPath));
             return fds;
         },
         false},
        {"bad requests while stderr takes nothing",
         [&](const std::string& socketPath) {
             for (const std::string& bad : {garbage, std::string("relative\n"), m_file})
                 EXPECT_EQ(Request(socketPath, bad), "0\n");
             return std::vector<int> {};
         },
         true},
    };
    Received got;
    CStderrNobodyReads quiet;  // outlives the server
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start([&](const std::string& p) { got.Add(p); }), CSingleInstance::Role::First);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullStderr) quiet.Swap();
        const std::vector<int> held = c.harm(first.SocketPath());
        // Asked while the harmful connections are still open; closing them first would prove
        // nothing.
        EXPECT_EQ(Request(first.SocketPath(), m_file + "\n"), "1\n");
        quiet.Restore();
        for (int fd : held) {
            // A connection that was never made did no harm, and its case would pass without
            // testing anything.
            EXPECT_GE(fd, 0);
            if (fd >= 0) close(fd);
        }
    }
    first.Stop();
    // The good request of each case, and the one misbehaving client that sent a whole request.
    EXPECT_EQ(got.Get(), std::vector<std::string>(cases.size() + 1, m_file));
}

TEST_F(AppSingleInstance, StopAnswersWaitingConnectionsAndLeavesNoDescriptorOpen)
{
    const int before = OpenDescriptors();
    std::vector<int> waiting;
    {
        // The inner scope destroys the instance before the descriptors are counted again.
        CSingleInstance first(Folder());
        ASSERT_EQ(first.Start(nullptr), CSingleInstance::Role::First);
        waiting.push_back(Connect(first.SocketPath()));
        waiting.push_back(Connect(first.SocketPath()));
        // Three bytes without a newline leave this request unfinished, while the connection before
        // it has sent nothing at all.
        ASSERT_EQ(send(waiting.back(), "/pa", 3, MSG_NOSIGNAL), 3);
        // Answered after the two were accepted (one at a time, in order).
        EXPECT_EQ(Request(first.SocketPath(), "\n"), "1\n");
        first.Stop();
        for (int fd : waiting) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(AnswerOf(fd), "0\n");
            close(fd);
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(AppSingleInstance, DeadInstanceSocketIsReplacedAndStopCleansUp)
{
    fs::create_directories(Folder());
    // Mode 0744, more open than allowed; Start has to narrow it to 0700.
    fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    // A socket file left by an instance that was killed: bound, never removed.
    {
        // Never started, only asked for the paths it would use.
        CSingleInstance probe(Folder());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", probe.SocketPath().c_str());
        // bind creates the socket file and close does not remove it, so the file stays with nobody
        // listening.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        close(fd);
        std::ofstream(probe.LockPath()) << "";
    }
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start(nullptr, 200), CSingleInstance::Role::First);
    EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Raw(first.SocketPath(), "\n"), "1\n");
    first.Stop();
    EXPECT_FALSE(fs::exists(first.SocketPath()));
    EXPECT_FALSE(fs::exists(first.LockPath()));
    // The next start after the first has ended becomes first itself.
    CSingleInstance next(Folder());
    EXPECT_EQ(next.Start(nullptr, 200), CSingleInstance::Role::First);
}

TEST_F(AppSingleInstance, SimultaneousStartsGiveOneFirst)
{
    constexpr int kStarts = 10;
    std::vector<std::unique_ptr<CSingleInstance>> instances;
    // Made before the first one starts, so that the starts overlap as far as possible. They also
    // outlive the futures, which keeps the first one serving while the others ask.
    for (int i = 0; i < kStarts; ++i) instances.push_back(std::make_unique<CSingleInstance>(Folder()));
    std::vector<std::future<CSingleInstance::Role>> roles;
    for (auto& si : instances)
        roles.push_back(std::async(std::launch::async, [&si] { return si->Start(nullptr); }));
    int first = 0;
    int second = 0;
    for (auto& r : roles) {
        const auto role = r.get();
        // Adds 0 or 1. A start that failed would count in neither sum, so the two checks, 1 and 9,
        // catch it as well.
        first += role == CSingleInstance::Role::First;
        second += role == CSingleInstance::Role::Second;
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, kStarts - 1);
}

TEST_F(AppSingleInstance, FolderOfAnotherModeOrALinkIsRefused)
{
    const std::string link = (m_dir / "link").string();
    // The link leads to an ordinary folder of this user. A real folder with too open a mode is
    // narrowed and used, so here it is the link that makes the start fail.
    fs::create_directory_symlink(m_dir / "data", link);
    CSingleInstance si(link);
    EXPECT_EQ(si.Start(nullptr, 0), CSingleInstance::Role::Failed);
}

}  // namespace
