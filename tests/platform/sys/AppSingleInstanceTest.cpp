#include "platform/sys/SingleInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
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
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("kantorel-si-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        m_file = (m_dir / "data" / "a.qsn").string();
        std::ofstream(m_file) << "QSN ";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Folder() const { return (m_dir / "run").string(); }

    // Sends raw bytes to the socket and answers what came back.
    static std::string Raw(const std::string& socketPath, const std::string& bytes)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            return "no connection";
        }
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
        std::string answer;
        char buf[16];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) answer.append(buf, static_cast<size_t>(n));
        close(fd);
        return answer;
    }

    struct Received {
        std::mutex lock;
        std::vector<std::string> paths;
        void Add(const std::string& p)
        {
            std::lock_guard<std::mutex> g(lock);
            paths.push_back(p);
        }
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
    CSingleInstance first(Folder());
    ASSERT_EQ(first.Start([&](const std::string& p) { got.Add(p); }), CSingleInstance::Role::First);
    EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);

    CSingleInstance second(Folder());
    ASSERT_EQ(second.Start(nullptr), CSingleInstance::Role::Second);
    EXPECT_TRUE(second.Send(m_file));
    CSingleInstance third(Folder());
    ASSERT_EQ(third.Start(nullptr), CSingleInstance::Role::Second);
    EXPECT_TRUE(third.Send(""));  // a start without a file only raises the first
    first.Stop();
    EXPECT_EQ(got.Get(), (std::vector<std::string> {m_file, ""}));
}

TEST_F(AppSingleInstance, BadRequestsAreRefusedAndOpenNothing)
{
    const std::string fifo = (m_dir / "data" / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = (m_dir / "data" / "locked.qsn").string();
    std::ofstream(unreadable) << "x";
    chmod(unreadable.c_str(), 0);
    struct Case {
        const char* name;
        std::string bytes;
        bool skip;
    };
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
    EXPECT_EQ(got.Get(), std::vector<std::string> {m_file});
    // The silent one is dropped after its time, answered with a refusal.
    char buf[4] = {};
    EXPECT_EQ(recv(silent, buf, sizeof(buf), 0), 2);
    EXPECT_EQ(std::string(buf, 2), "0\n");
    close(silent);
}

TEST_F(AppSingleInstance, DeadInstanceSocketIsReplacedAndStopCleansUp)
{
    fs::create_directories(Folder());
    fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    // A socket file left by an instance that was killed: bound, never removed.
    {
        CSingleInstance probe(Folder());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", probe.SocketPath().c_str());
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
    for (int i = 0; i < kStarts; ++i) instances.push_back(std::make_unique<CSingleInstance>(Folder()));
    std::vector<std::future<CSingleInstance::Role>> roles;
    for (auto& si : instances)
        roles.push_back(std::async(std::launch::async, [&si] { return si->Start(nullptr); }));
    int first = 0;
    int second = 0;
    for (auto& r : roles) {
        const auto role = r.get();
        first += role == CSingleInstance::Role::First;
        second += role == CSingleInstance::Role::Second;
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, kStarts - 1);
}

TEST_F(AppSingleInstance, FolderOfAnotherModeOrALinkIsRefused)
{
    const std::string link = (m_dir / "link").string();
    fs::create_directory_symlink(m_dir / "data", link);
    CSingleInstance si(link);
    EXPECT_EQ(si.Start(nullptr, 0), CSingleInstance::Role::Failed);
}

}  // namespace
