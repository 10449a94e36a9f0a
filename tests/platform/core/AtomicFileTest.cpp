#include "platform/core/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = ".kantorel-save-";

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("kantorel-atomic-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string text(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    }

    static void WriteRaw(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    static bool Save(const std::string& path, const std::string& text)
    {
        return WriteFileAtomically(path, text.data(), text.size());
    }

    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(kPrefix, 0) == 0) names.push_back(name);
        }
        return names;
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, ReplacesWholeAndKeepsTheMode)
{
    const std::string target = PathOf("kept.qsn");
    WriteRaw(target, "old content that is longer");
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(Save(target, "new"));
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const std::string fresh = PathOf("fresh.qsn");
    const std::string text = "fresh";
    ASSERT_TRUE(WriteFileAtomically(fresh, text.data(), text.size(), 0640));
    EXPECT_EQ(ReadAll(fresh), "fresh");
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(Temporaries().empty());
}

// Large files take the direct-write path: whole blocks from memory (straight when the bytes are
// aligned, through a bounce buffer when not), the tail of less than a block as usual. Every size
// and memory offset must reach the file byte for byte, over a longer old file.
TEST_F(AtomicFileTest, LargeFilesArriveWholeAtAnySizeAndAlignment)
{
    constexpr size_t kMax = (size_t{4} << 20) + 8192;
    // 4 kB-aligned memory, with room for the offsets tried.
    std::unique_ptr<char, decltype(&std::free)> memory(static_cast<char*>(std::aligned_alloc(4096, kMax + 4096)), &std::free);
    ASSERT_TRUE(memory);
    std::mt19937 random(11);
    for (size_t i = 0; i < kMax + 4096; ++i) memory.get()[i] = static_cast<char>(random());
    struct Case { size_t size; size_t offset; };
    const Case cases[] = {
        {(size_t{256} << 10) - 1, 0},          // just below the direct size
        {size_t{256} << 10, 0},                // whole blocks only
        {(size_t{256} << 10) + 1, 0},          // a one-byte tail
        {size_t{2} << 20, 16},                 // unaligned memory: the bounce buffer, one piece
        {(size_t{4} << 20) + 4095, 0},         // several pieces and the longest tail
        {(size_t{4} << 20) + 5000, 1},         // several bounced pieces and a tail
    };
    const std::string target = PathOf("large.qsn");
    WriteRaw(target, std::string(kMax + 10000, 'o'));
    for (const Case& c : cases) {
        const std::string text(memory.get() + c.offset, c.size);
        ASSERT_TRUE(WriteFileAtomically(target, memory.get() + c.offset, c.size)) << c.size << " at " << c.offset;
        EXPECT_TRUE(ReadAll(target) == text) << c.size << " at " << c.offset;
    }
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(AtomicFileTest, FailureKeepsTheOldFileAndLeavesNoTemporary)
{
    fs::create_directories(m_dir / "folder.qsn" / "inside");
    struct Case { std::string target; const char* why; };
    const Case cases[] = {
        {PathOf("missing/file.qsn"), "folder does not exist"},
        {PathOf("folder.qsn"), "target is a folder that cannot be replaced"},
        {std::string(), "empty path"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Save(c.target, "new")) << c.why;
        EXPECT_TRUE(Temporaries().empty()) << c.why;
    }
    EXPECT_TRUE(fs::is_directory(m_dir / "folder.qsn" / "inside"));
}

TEST_F(AtomicFileTest, RemovesOnlyTemporariesNoLiveSaveHolds)
{
    const std::string outside = PathOf("outside.txt");
    WriteRaw(outside, "outside");
    // A save that is still writing holds a lock on its temporary file.
    const std::string live = PathOf(".kantorel-save-LIVE01");
    WriteRaw(live, "live");
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(m_dir / ".kantorel-save-DIR001");
    fs::create_symlink(outside, m_dir / ".kantorel-save-LINK01");

    // A save killed after its bytes were all written and before its rename: the finished copy is
    // the user's work and stays for the recovery offer.
    const std::string finished = PathOf(".kantorel-save-DONE01");
    WriteRaw(finished, "finished");
    ASSERT_EQ(0, ::setxattr(finished.c_str(), "user.kantorel.target", "score.qsn", 9, 0));

    struct Entry { const char* name; bool removed; };
    const Entry entries[] = {
        {".kantorel-save-DONE01", false},   // finished, never renamed
        {".kantorel-save-DEAD01", true},    // left by a save that died
        {".kantorel-save-dead02", true},
        {".kantorel-save-LIVE01", false},   // locked by a live save
        {".kantorel-save-DIR001", false},   // a folder
        {".kantorel-save-LINK01", false},   // a link, never followed
        {".kantorel-save-notes.txt", false}, // not a temporary's name
        {".kantorel-save-", false},
        {"kantorel-save-ABCDEF", false},
        {"score.qsn", false},
        {"outside.txt", false},
    };
    for (const auto& e : entries)
        if (!fs::exists(fs::symlink_status(m_dir / e.name))) WriteRaw(PathOf(e.name), e.name);

    ASSERT_TRUE(Save(PathOf("score.qsn"), "saved"));
    for (const auto& e : entries) EXPECT_EQ(!fs::exists(fs::symlink_status(m_dir / e.name)), e.removed) << e.name;
    EXPECT_EQ(ReadAll(outside), "outside");
    EXPECT_EQ(ReadAll(live), "live");
    EXPECT_EQ(ReadAll(PathOf("score.qsn")), "saved");

    // Once the save holding it has ended, the next save removes it.
    ::close(liveFd);
    ASSERT_TRUE(Save(PathOf("score.qsn"), "again"));
    EXPECT_FALSE(fs::exists(live));
    // The finished copy is listed for the offer with the file it was to replace; a saved file
    // carries no mark of its own.
    const std::vector<FinishedSave> found = FindFinishedSaves(m_dir.string());
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(found[0].path, finished);
    EXPECT_EQ(found[0].target, PathOf("score.qsn"));
    EXPECT_EQ(ReadAll(finished), "finished");
    char mark[64];
    EXPECT_LT(::getxattr(PathOf("score.qsn").c_str(), "user.kantorel.target", mark, sizeof mark), 0);
}

// Saves running at the same time in one folder never take each other's temporary file.
TEST_F(AtomicFileTest, ConcurrentSavesInOneFolderAllSucceed)
{
    constexpr int kSavers = 3;
    constexpr int kSaves = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> savers;
    for (int t = 0; t < kSavers; ++t) {
        savers.emplace_back([&, t] {
            const std::string target = PathOf("saver" + std::to_string(t) + ".qsn");
            for (int i = 0; i < kSaves; ++i)
                if (!Save(target, std::string(4096, static_cast<char>('a' + t)) + std::to_string(i))) ++failures;
        });
    }
    for (auto& saver : savers) saver.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kSavers; ++t)
        EXPECT_EQ(ReadAll(PathOf("saver" + std::to_string(t) + ".qsn")),
                  std::string(4096, static_cast<char>('a' + t)) + std::to_string(kSaves - 1));
    EXPECT_TRUE(Temporaries().empty());
}

// Whatever the target's name held is replaced by the new file: a link (the linked file stays), a
// pipe (nothing waits for a reader).
TEST_F(AtomicFileTest, ReplacesLinksAndPipesWithoutTouchingWhatTheyNamed)
{
    const std::string linked = PathOf("linked.txt");
    WriteRaw(linked, "linked");
    ASSERT_EQ(::symlink(linked.c_str(), PathOf("link.qsn").c_str()), 0);
    ASSERT_EQ(::mkfifo(PathOf("pipe.qsn").c_str(), 0600), 0);
    for (const char* name : {"link.qsn", "pipe.qsn"}) {
        ASSERT_TRUE(Save(PathOf(name), "new")) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(PathOf(name)))) << name;
        EXPECT_EQ(ReadAll(PathOf(name)), "new") << name;
    }
    EXPECT_EQ(ReadAll(linked), "linked");
    EXPECT_TRUE(Temporaries().empty());
}

// Bytes handed over in pieces of any size arrive whole and in order: within one buffer, at a
// buffer's edge, across several buffers and flushes, over a longer old file.
TEST_F(AtomicFileTest, WriterInPiecesStoresEveryByte)
{
    std::mt19937 random(5);
    std::string bytes(size_t{5} << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    struct Case { size_t size; size_t piece; };
    const Case cases[] = {
        {0, 1}, {1, 1}, {4097, 100}, {size_t{256} << 10, size_t{256} << 10}, {(size_t{256} << 10) + 1, 4096},
        {(size_t{3} << 20) + 17, 65537}, {size_t{5} << 20, 1'000'003},
    };
    const std::string target = PathOf("pieces.qsn");
    WriteRaw(target, std::string((size_t{5} << 20) + 9000, 'o'));
    ::chmod(target.c_str(), 0640);
    for (const Case& c : cases) {
        CAtomicFileWriter writer(target);
        ASSERT_TRUE(writer.Open()) << c.size;
        for (size_t at = 0; at < c.size; at += c.piece) ASSERT_TRUE(writer.Append(bytes.data() + at, std::min(c.piece, c.size - at)));
        ASSERT_TRUE(writer.Commit()) << c.size;
        EXPECT_TRUE(ReadAll(target) == bytes.substr(0, c.size)) << c.size;
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_TRUE(Temporaries().empty());
}

// A writer that cannot finish keeps the old file and leaves no temporary: abandoned or dropped
// with bytes queued, refused by the folder, or failing to store (a file size limit in a child
// process: the storing thread's failure reaches the commit).
TEST_F(AtomicFileTest, WriterThatCannotFinishKeepsTheOldFile)
{
    const std::string target = PathOf("kept.qsn");
    WriteRaw(target, "old");
    const std::string bytes(size_t{3} << 20, 'n');
    {
        CAtomicFileWriter abandoned(target);
        ASSERT_TRUE(abandoned.Open());
        ASSERT_TRUE(abandoned.Append(bytes.data(), bytes.size()));
        abandoned.Abandon();
        EXPECT_FALSE(abandoned.Commit());
        CAtomicFileWriter dropped(target);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Append(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(ReadAll(target), "old");
    CAtomicFileWriter nowhere(PathOf("missing/x.qsn"));
    EXPECT_FALSE(nowhere.Open());
    EXPECT_FALSE(nowhere.Append("x", 1));
    EXPECT_FALSE(nowhere.Commit());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size_t{1} << 20, size_t{1} << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        CAtomicFileWriter writer(target);
        if (!writer.Open()) ::_exit(3);
        for (int i = 0; i < 8; ++i) writer.Append(bytes.data(), size_t{1} << 19);
        ::_exit(writer.Commit() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // the commit failed
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(Temporaries().empty());
}

// A saving child process is killed at random moments: the target always holds one whole content,
// and the next completed save in the folder leaves no temporary of the dead saves behind but the
// finished ones (killed between their last flush and their rename), which hold a whole content.
TEST_F(AtomicFileTest, SaveKilledAtRandomMomentsLeavesOldOrNewAndNoTemporary)
{
    const std::string target = PathOf("big.qsn");
    const size_t size = 256u << 10;
    const std::string a(size, 'a'), b(size + 1, 'b'), c(size - 7, 'c');
    ASSERT_TRUE(Save(target, a));

    std::mt19937 random(20261214);
    int roundsLeavingTemporaries = 0;
    for (int round = 0; round < 100; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves without end, alternating two contents, until it is killed.
            ::close(ready[0]);
            const char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(1);
            for (int i = 0; i < 1000; ++i) Save(target, i % 2 ? b : c);
            ::_exit(0);
        }
        ::close(ready[1]);
        char go = 0;
        const bool started = ::read(ready[0], &go, 1) == 1;
        ::close(ready[0]);
        // Mostly inside the first write, sometimes as late as the flush and the rename.
        ::usleep(random() % 4 == 0 ? 2000 + random() % 40000 : random() % 3000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started);

        const std::string now = ReadAll(target);
        ASSERT_TRUE(now == a || now == b || now == c) << "round " << round << ": " << now.size() << " bytes";
        if (!Temporaries().empty()) ++roundsLeavingTemporaries;
        // Each child's saves clean up after the children before it; a save of another file in the
        // folder must do so too.
        if (round % 4 == 3) {
            ASSERT_TRUE(Save(PathOf("other.qsn"), "other")) << "round " << round;
            for (const FinishedSave& save : FindFinishedSaves(m_dir.string())) {
                const std::string kept = ReadAll(save.path);
                EXPECT_TRUE(kept == b || kept == c) << "round " << round;
                EXPECT_EQ(save.target, target);
                fs::remove(save.path);  // as the recovery offer does once it has the copy
            }
            ASSERT_TRUE(Temporaries().empty()) << "round " << round;
            ASSERT_EQ(ReadAll(target), now);
        }
    }
    // The kills did interrupt saves between creating and renaming their temporaries.
    EXPECT_GT(roundsLeavingTemporaries, 0);
}

} // namespace
