/*
 * Exercises a registry kept in hive files, the profile functions that store settings in it, and
 * the lookup of the user's folders. The registry tests write through the profile or key functions,
 * call RegReloadAll to stand for a restart and read the values back, often after changing the hive
 * file behind the registry's back. A second fixture defers the writes, so that changes stay in
 * memory until a flush, a reload or the end of deferring. The folder tests set environment
 * variables for their own scope and check which path comes out.
 */
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "platform/sys/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets an empty configuration folder of its own.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment can name another output folder than the one built in.
        const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
        m_dir = fs::path(out ? out : KANTOREL_TEST_OUTPUT_DIR) / "platform_sys" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        // Set before the reload, so that the registry starts from the new, empty folder and not
        // from what an earlier test left in memory.
        setenv("KANTOREL_CONFIG_DIR", m_dir.c_str(), 1);
        RegReloadAll();
    }
    void TearDown() override { RegReloadAll(); }

    std::vector<BYTE> HiveBytes() const
    {
        // A missing file gives an empty vector, so the tests need no separate check for it.
        std::ifstream in(RegHiveFilePath(HKEY_CURRENT_USER), std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteHive(const std::vector<BYTE>& bytes) const
    {
        // SetUp removes the test's folder without making it again. The registry notices bytes
        // written here only after RegReloadAll.
        fs::create_directories(m_dir);
        std::ofstream out(RegHiveFilePath(HKEY_CURRENT_USER), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path m_dir;
};

TEST_F(RegistryTest, ValuesSurviveARestartAndKeepTheirTypes)
{
    // GetProfileInt returns an unsigned value, so the negative number is cast back when it is read
    // below.
    ASSERT_TRUE(WriteProfileInt("Settings", "610", -5));
    ASSERT_TRUE(WriteProfileString("Settings", "93", "C:\\x\\names.cif"));
    // Holds a zero byte and 255, which a value treated as text would not survive.
    const BYTE blob[3] = {1, 0, 255};
    ASSERT_TRUE(WriteProfileBinary("Settings", "WindowRect", blob, 3));

    RegReloadAll();
    EXPECT_EQ(static_cast<int>(GetProfileInt("Settings", "610", 7)), -5);
    EXPECT_EQ(GetProfileString("Settings", "93", "x"), "C:\\x\\names.cif");
    std::vector<BYTE> data;
    ASSERT_TRUE(GetProfileBinary("settings", "WINDOWRECT", data));  // names ignore case
    EXPECT_EQ(data, std::vector<BYTE>(blob, blob + 3));

    // A value of another type reads as missing.
    EXPECT_EQ(GetProfileInt("Settings", "93", 11), 11u);
    EXPECT_EQ(GetProfileString("Settings", "610", "dflt"), "dflt");
    EXPECT_FALSE(GetProfileBinary("Settings", "610", data));
    // The vector still held three bytes from the read above, so a failed read has to clear it.
    EXPECT_TRUE(data.empty());
}

TEST_F(RegistryTest, TheSerialisedHiveIsTheFileAndReadsBackWhole)
{
    ASSERT_TRUE(WriteProfileInt("Settings", "610", 3));
    ASSERT_TRUE(WriteProfileString("Recent", "File1", "a.qsn"));
    const std::vector<BYTE> file = HiveBytes();
    EXPECT_EQ(RegSerialiseHive(HKEY_CURRENT_USER), file);
    ASSERT_TRUE(RegParseHiveBytes(HKEY_CURRENT_USER, file));
    // Parsing and serialising again must give the same bytes, so neither the order of keys nor
    // that of values may change on the way.
    EXPECT_EQ(RegSerialiseHive(HKEY_CURRENT_USER), file);
    EXPECT_EQ(GetProfileString("Recent", "File1", ""), "a.qsn");
    EXPECT_TRUE(RegSerialiseHive(RegRootKey(7)).empty());
}

TEST_F(RegistryTest, ProfileLivesUnderTheMakerAndTitleKey)
{
    EXPECT_EQ(GetProfileKeyPath(), "Software\\Brevandt\\Kantorel Player");
    ASSERT_TRUE(WriteProfileInt("Settings", "2090", 3));
    DWORD v = 0;
    EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, "Software\\Brevandt\\Kantorel Player\\Settings", "2090", v));
    EXPECT_EQ(v, 3u);
    EXPECT_TRUE(fs::exists(m_dir / "user.reg"));
}

TEST_F(RegistryTest, DeletingEntriesAndSections)
{
    WriteProfileInt("A", "x", 1);
    WriteProfileInt("A", "y", 2);
    // A null value deletes the entry alone; a null entry name, further down, deletes the whole
    // section.
    EXPECT_TRUE(WriteProfileString("A", "x", nullptr));
    EXPECT_EQ(GetProfileInt("A", "x", 9), 9u);
    EXPECT_EQ(GetProfileInt("A", "y", 9), 2u);
    EXPECT_TRUE(WriteProfileString("A", nullptr, nullptr));
    EXPECT_EQ(GetProfileInt("A", "y", 9), 9u);
}

TEST_F(RegistryTest, KeysHandlesAndDefaultValues)
{
    // The length passed is 0, yet the text is stored whole, as the size queried below shows.
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "qsnfile\\shell\\open\\command", REG_SZ, "prog \"%1\"", 0), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "QSNFILE\\shell", &key), ERROR_SUCCESS);
    HKEY sub = nullptr;
    // Opened relative to a key that is itself already open, with a path of two levels.
    ASSERT_EQ(RegOpenKey(key, "open\\command", &sub), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Without a data buffer the call reports just type and size: nine characters and the NUL make
    // 10. A null name and an empty one both mean the key's default value.
    ASSERT_EQ(RegQueryValueEx(sub, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 10u);  // text and NUL
    char small[4];
    DWORD smallSize = sizeof small;
    // A buffer that is too small is an error, but the size comes back as the 10 bytes needed, so a
    // caller can allocate and ask again.
    EXPECT_EQ(RegQueryValueEx(sub, "", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &smallSize), ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, 10u);
    char text[32];
    DWORD textSize = sizeof text;
    ASSERT_EQ(RegQueryValueEx(sub, "", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &textSize), ERROR_SUCCESS);
    EXPECT_STREQ(text, "prog \"%1\"");
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close of the same handle is detected.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "nothing", &key), ERROR_FILE_NOT_FOUND);
    // key still held the closed handle, so the failed open must have reset it.
    EXPECT_EQ(key, nullptr);

    std::vector<std::string> names;
    ASSERT_TRUE(RegListSubKeys(HKEY_CLASSES_ROOT, "qsnfile", names));
    // Only the direct child is listed, not "open" or "command" below it.
    EXPECT_EQ(names, std::vector<std::string>{"shell"});
    EXPECT_TRUE(fs::exists(m_dir / "classes.reg"));
}

TEST_F(RegistryTest, DamagedHiveFilesKeepWhatWasWholeAndNeverCrash)
{
    WriteProfileInt("S", "a", 1);
    WriteProfileInt("S", "b", 2);
    WriteProfileString("T", "c", "text");
    const std::vector<BYTE> good = HiveBytes();
    // Guards the offsets and cuts below, which assume a file of some length.
    ASSERT_GT(good.size(), 20u);

    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"bad magic", {'X', 'R', 'E', 'G', 1, 0, 0, 0, 0, 0}},
        {"header only", {'K', 'R', 'E', 'G', 1, 0}},
        {"huge key count", {'K', 'R', 'E', 'G', 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated", std::vector<BYTE>(good.begin(), good.end() - 3)},
        {"half", std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
    };
    // Starts from a whole hive, so that the length is the only thing wrong with it.
    std::vector<BYTE> bigLength = good;
    bigLength[10] = 0xFF;  // the first key's path length
    bigLength[11] = 0xFF;
    cases.push_back({"path length past the end", bigLength});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHive(c.bytes);
        RegReloadAll();
        const UINT a = GetProfileInt("S", "a", 7);
        // How much survives depends on where the damage is. Either the stored 1 or the default 7
        // will do, but no third value made up from damaged bytes.
        EXPECT_TRUE(a == 1 || a == 7);
        // The registry stays usable: a write after a damaged read is stored and read back.
        EXPECT_TRUE(WriteProfileInt("S", "new", 5));
        RegReloadAll();
        EXPECT_EQ(GetProfileInt("S", "new", 0), 5u);
    }
    // A file cut inside the last value keeps the values before it.
    WriteHive(std::vector<BYTE>(good.begin(), good.end() - 3));
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "a", 7), 1u);
    EXPECT_EQ(GetProfileInt("S", "b", 7), 2u);
    // "lost" is the default passed in, so getting it back means that the cut value was dropped and
    // not returned shortened.
    EXPECT_EQ(GetProfileString("T", "c", "lost"), "lost");
}

TEST_F(RegistryTest, AnUnwritableConfigurationFolderFailsTheWrite)
{
    WriteProfileInt("S", "a", 1);
    const std::vector<BYTE> before = HiveBytes();
    // A configuration folder that cannot be created fails the write; the old file stays.
    const fs::path blocker = m_dir / "file";
    std::ofstream(blocker) << "x";
    // A folder below a regular file cannot be created even by root, so this test needs no skip.
    setenv("KANTOREL_CONFIG_DIR", (blocker / "sub").c_str(), 1);
    EXPECT_FALSE(WriteProfileInt("S", "a", 2));
    // HiveBytes asks the registry for the path, which follows this variable, so it must point back
    // before the comparison.
    setenv("KANTOREL_CONFIG_DIR", m_dir.c_str(), 1);
    EXPECT_EQ(HiveBytes(), before);
}

TEST_F(RegistryTest, AFailedWriteKeepsTheOldFile)
{
    // No temporary file can be made in a read-only folder (unless running as root).
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    WriteProfileInt("S", "a", 1);
    const std::vector<BYTE> before = HiveBytes();
    // The folder loses its write permission but the hive file keeps its own. Writing into the file
    // in place would still succeed, so the failure shows that a new file is made first.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteProfileInt("S", "a", 2));
    // Given back so that the next run's SetUp can empty the folder.
    fs::permissions(m_dir, fs::perms::owner_all);
    EXPECT_EQ(HiveBytes(), before);
}

TEST_F(RegistryTest, AHiveThatCannotBeReadIsNeverOverwritten)
{
    // A hive file over the size the reader accepts: its settings cannot be read, and a write must
    // not replace the file with the few values set in this run.
    WriteProfileInt("S", "a", 1);
    const auto path = RegHiveFilePath(HKEY_CURRENT_USER);
    const auto original = HiveBytes();
    // Growing the file leaves the original bytes at its start and adds zeros up to 68157440 bytes.
    fs::resize_file(path, 65u * 1024u * 1024u);
    RegReloadAll();
    EXPECT_FALSE(WriteProfileInt("S", "b", 2));
    EXPECT_EQ(fs::file_size(path), 65u * 1024u * 1024u);
    std::vector<BYTE> head(original.size());
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Size and beginning are both compared, so neither a replaced nor a partly overwritten file
    // would pass.
    EXPECT_EQ(head, original);
    // A missing hive is simply created.
    fs::remove(path);
    // Without this the registry would still remember the hive as unreadable.
    RegReloadAll();
    EXPECT_TRUE(WriteProfileInt("S", "c", 3));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(RegistryTest, ADamagedHiveIsKeptBesideItBeforeTheFirstRewrite)
{
    WriteProfileInt("S", "a", 1);
    WriteProfileString("T", "c", "text");
    const std::vector<BYTE> good = HiveBytes();
    const std::string kept = RegHiveFilePath(HKEY_CURRENT_USER) + ".damaged";
    // Reads the kept copy afresh at each call, so that later checks see the file as it is then.
    auto keptBytes = [&] {
        std::ifstream in(kept, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    };
    // A whole hive is rewritten without a kept copy.
    EXPECT_TRUE(WriteProfileInt("S", "a", 1));
    EXPECT_FALSE(fs::exists(kept));

    // Three bytes short: the last value is cut, the one before it is whole.
    const std::vector<BYTE> damaged(good.begin(), good.end() - 3);
    WriteHive(damaged);
    RegReloadAll();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteProfileInt("S", "new", 5));
    // The message has to name the kept copy, so that the user can find it.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(kept), std::string::npos);
    EXPECT_EQ(keptBytes(), damaged);
    // The rewritten hive holds what was read whole and the change.
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "a", 7), 1u);
    EXPECT_EQ(GetProfileInt("S", "new", 0), 5u);

    // Later changes, and a later damage, leave the first kept copy alone.
    EXPECT_TRUE(WriteProfileInt("S", "b", 6));
    // Other damage than before, twelve bytes only, so a second copy over the first could be told
    // apart.
    WriteHive(std::vector<BYTE>(good.begin(), good.begin() + 12));
    RegReloadAll();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteProfileInt("S", "b", 7));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("earlier"), std::string::npos);
    EXPECT_EQ(keptBytes(), damaged);
}

TEST_F(RegistryTest, AHiveThatIsAPipeIsNeitherWaitedForNorReplaced)
{
    // The pipe lives outside the test output, which other tests walk (a font folder scan would
    // wait on it).
    char pattern[] = "/tmp/kantorel-hive-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, which from here on holds the real path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    setenv("KANTOREL_CONFIG_DIR", pattern, 1);
    const std::string path = RegHiveFilePath(HKEY_CURRENT_USER);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    RegReloadAll();
    // With no writer on the pipe, a plain open for reading would hang here; the default shows that
    // the hive was skipped.
    EXPECT_EQ(GetProfileInt("S", "a", 7), 7u);
    EXPECT_FALSE(WriteProfileInt("S", "a", 1));
    // A write that renames a new file over the old one would have turned the pipe into a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(path));
    fs::remove_all(pattern);
    // TearDown reloads the registry and must not look into the folder just removed.
    setenv("KANTOREL_CONFIG_DIR", m_dir.c_str(), 1);
}

// Writes deferred as the program's message loop defers them, for one test.
class DeferredRegistryTest : public RegistryTest {
protected:
    void SetUp() override
    {
        // Deferring begins only once the registry has been reloaded from the empty folder.
        RegistryTest::SetUp();
        RegDeferWrites(true);
    }
    void TearDown() override
    {
        // Ending the deferral writes what is pending, so it comes first, while the registry still
        // holds this test's changes.
        RegDeferWrites(false);
        RegistryTest::TearDown();
    }
    // Replaces the hive file by a marker, so that the next write of the hive shows.
    void Mark() const { WriteHive({'m'}); }
    // Compares contents, so a file that is rewritten counts even within one tick of its time
    // stamp. A missing file counts as written too, which is why Mark has to come before.
    bool WrittenSinceMark() const { return HiveBytes() != std::vector<BYTE>{'m'}; }
};

TEST_F(DeferredRegistryTest, ManyChangesAreWrittenOnceAtTheFlushAndNoneIsLost)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteProfileInt("S", std::to_string(i).c_str(), i));
    ASSERT_TRUE(WriteProfileString("T", "name", "a.qsn"));
    ASSERT_TRUE(WriteProfileString("T", "gone", "x"));
    // Written and deleted before the flush, so it should leave no trace in the file.
    ASSERT_TRUE(WriteProfileString("T", "gone", nullptr));
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "qsnfile\\shell", REG_SZ, "open", 0), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(RegHiveFilePath(HKEY_CURRENT_USER)));  // nothing written before the flush
    EXPECT_FALSE(fs::exists(RegHiveFilePath(HKEY_CLASSES_ROOT)));

    // One flush covers both hives changed above, that of the user and that of the classes.
    ASSERT_TRUE(RegFlush());
    const std::vector<BYTE> flushed = HiveBytes();
    EXPECT_EQ(flushed, RegSerialiseHive(HKEY_CURRENT_USER));
    EXPECT_TRUE(fs::exists(RegHiveFilePath(HKEY_CLASSES_ROOT)));

    struct Step {
        const char* what;
        std::function<void()> change;
        bool written;
    };
    // The steps build on one another: "3" holds 3 at first, then 33, then the text "33", and the
    // key opened in the sixth step is the one made in the fifth. The last step sets 4 to 5 and
    // back again; it is still written, as each change marks the hive and the end result is not
    // compared with the file.
    const Step steps[] = {
        {"no change", [] {}, false},
        {"a value set to what it holds", [] { WriteProfileInt("S", "3", 3); }, false},
        {"a changed value", [] { WriteProfileInt("S", "3", 33); }, true},
        {"a value of another type", [] { WriteProfileString("S", "3", "33"); }, true},
        {"a new key", [] { HKEY k = nullptr; RegCreateKey(HKEY_CURRENT_USER, "New\\Key", &k); RegCloseKey(k); }, true},
        {"an existing key opened", [] { HKEY k = nullptr; RegCreateKey(HKEY_CURRENT_USER, "new\\key", &k); RegCloseKey(k); }, false},
        {"a new value without data", [] { HKEY k = nullptr; RegCreateKey(HKEY_CURRENT_USER, "New", &k); RegSetValueEx(k, nullptr, 0, REG_NONE, nullptr, 0); RegCloseKey(k); }, true},
        {"a deleted value", [] { WriteProfileString("T", "name", nullptr); }, true},
        {"a deleted section", [] { WriteProfileString("T", nullptr, nullptr); }, true},
        {"changes undone before the flush", [] { WriteProfileInt("S", "4", 5); WriteProfileInt("S", "4", 4); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The marker replaces the file only; the registry in memory stays whole and is what a
        // later flush writes.
        Mark();
        step.change();
        RegFlushOnIdle();
        EXPECT_EQ(WrittenSinceMark(), step.written);
        // A second flush has nothing left to write.
        Mark();
        EXPECT_TRUE(RegFlush());
        EXPECT_FALSE(WrittenSinceMark());
    }
    // The last round left the marker in the file and nothing pending, so a reload would read the
    // marker. The hive is therefore put back by hand.
    WriteHive(RegSerialiseHive(HKEY_CURRENT_USER));

    // A restart reads every change back.
    RegReloadAll();
    // "3" became text in the steps above, so reading it as a number gives the default -1.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(static_cast<int>(GetProfileInt("S", std::to_string(i).c_str(), -1)), i == 3 ? -1 : i);
    EXPECT_EQ(GetProfileString("S", "3", ""), "33");
    EXPECT_EQ(GetProfileString("T", "name", "none"), "none");
    std::vector<std::string> names;
    EXPECT_TRUE(RegListSubKeys(HKEY_CURRENT_USER, "New", names));
    // The second opening used lower case, but the key keeps the spelling it was made with.
    EXPECT_EQ(names, std::vector<std::string>{"Key"});
}

TEST_F(DeferredRegistryTest, ARestartAndTheEndOfDeferringWriteWhatIsPending)
{
    ASSERT_TRUE(WriteProfileInt("S", "a", 1));
    // The change is still only in memory, so the reload has to write it before it reads the file
    // again.
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "a", 0), 1u);
    ASSERT_TRUE(WriteProfileInt("S", "a", 2));
    // Marked after the change, so that only the end of deferring can replace the marker.
    Mark();
    RegDeferWrites(false);
    EXPECT_TRUE(WrittenSinceMark());
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "a", 0), 2u);
    // Written through again: every change goes to the file at once.
    Mark();
    ASSERT_TRUE(WriteProfileInt("S", "a", 3));
    EXPECT_TRUE(WrittenSinceMark());
}

TEST_F(DeferredRegistryTest, AFailedWriteIsReportedAndTriedAgainAfterTheNextChangeOrAtTheEnd)
{
    ASSERT_TRUE(WriteProfileInt("S", "a", 1));
    // The configuration folder cannot be made: the write fails, the change stays in memory.
    const fs::path blocker = m_dir / "file";
    // With writes deferred nothing has made the test's folder yet, and the blocking file needs it.
    fs::create_directories(m_dir);
    std::ofstream(blocker) << "x";
    setenv("KANTOREL_CONFIG_DIR", (blocker / "sub").c_str(), 1);
    ::testing::internal::CaptureStderr();
    RegFlushOnIdle();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not be written"), std::string::npos);
    setenv("KANTOREL_CONFIG_DIR", m_dir.c_str(), 1);
    // Idle times do not retry a failed write without a further change; the final flush does.
    RegFlushOnIdle();
    // The folder is usable again by now, so a missing file shows that the idle flush did not even
    // try.
    EXPECT_FALSE(fs::exists(RegHiveFilePath(HKEY_CURRENT_USER)));
    EXPECT_TRUE(RegFlush());
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "a", 0), 1u);

    // After a failed idle write, the next change is written with it at the next idle time.
    ASSERT_TRUE(WriteProfileInt("S", "b", 2));
    setenv("KANTOREL_CONFIG_DIR", (blocker / "sub").c_str(), 1);
    ::testing::internal::CaptureStderr();
    RegFlushOnIdle();
    ::testing::internal::GetCapturedStderr();
    setenv("KANTOREL_CONFIG_DIR", m_dir.c_str(), 1);
    // The fresh change makes the idle flush try again, and b has to reach the file together with
    // c.
    ASSERT_TRUE(WriteProfileInt("S", "c", 3));
    RegFlushOnIdle();
    RegDeferWrites(false);
    RegReloadAll();
    EXPECT_EQ(GetProfileInt("S", "b", 0), 2u);
    EXPECT_EQ(GetProfileInt("S", "c", 0), 3u);
}

TEST_F(DeferredRegistryTest, ChangesFromManyThreadsAreAllKept)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // The thread's number is part of the name, so the 200 entries are distinct and a
                // lost one can be found.
                WriteProfileInt("T", (std::to_string(t) + "-" + std::to_string(i)).c_str(), i);
                // Five flushes per thread, at 0, 10, 20, 30 and 40, run while the other threads go
                // on changing the hive.
                if (i % 10 == 0) RegFlushOnIdle();
            }
        });
    for (std::thread& th : threads) th.join();
    // Writes what is still pending and reads the file back, so the checks below see the stored
    // values and not just those in memory.
    RegReloadAll();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(GetProfileInt("T", (std::to_string(t) + "-" + std::to_string(i)).c_str(), 99), static_cast<UINT>(i));
}

// Environment variables changed for one test and restored afterwards.
class ScopedEnv {
public:
    // A null value removes the variable for the scope, which is not the same as setting it to an
    // empty text.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied at once, because the pointer from getenv may no longer be valid after setenv.
        // m_had tells a variable that was empty from one that was not set.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(UserFoldersTest, HomeIsNeverTheRoot)
{
    // The cast lets the list be deduced as one of const char*; a bare nullptr has a type of its
    // own.
    for (const char* home : {static_cast<const char*>(nullptr), "", "/", "//", "relative/dir"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        ScopedEnv env("HOME", home);
        const std::string h = GetUserHomeFolder();
        ASSERT_FALSE(h.empty());
        EXPECT_EQ(h[0], '/');
        // At least one character is not a slash, which rules out "/" and "//" alike.
        EXPECT_NE(h.find_first_not_of('/'), std::string::npos);
    }
    ScopedEnv env("HOME", "/home/someone/");
    EXPECT_EQ(GetUserHomeFolder(), "/home/someone");
}

TEST(UserFoldersTest, FallbackHomeIsAPrivateFolderOfThisUser)
{
    const fs::path base = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "platform_sys" / "fallback";
    fs::remove_all(base);
    fs::create_directories(base);
    ScopedEnv tmp("TMPDIR", base.c_str());
    const fs::path perUser = base / ("kantorel-" + std::to_string(getuid()));
    // Also creates the folder, which the root-only part below then gives away.
    EXPECT_EQ(fs::path(GetFallbackHomeFolder()), perUser);
    // Without root the test ends here, reported as skipped although the check above has run.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the per-user name to another user";
    // Another user made the folder of that name first: it is not taken.
    ASSERT_EQ(chown(perUser.c_str(), 54321, 54321), 0);
    const std::string home = GetFallbackHomeFolder();
    ASSERT_FALSE(home.empty());
    EXPECT_NE(fs::path(home), perUser);
    struct stat st {};
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    // Owner, type and exact mode are checked, because a folder in a shared temporary place could
    // have been made by someone else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetFallbackHomeFolder(), home);  // the same folder for the whole run
}

TEST(UserFoldersTest, ConfigAndXdgFolders)
{
    ScopedEnv home("HOME", "/home/u");
    // RegistryTest leaves this variable set, and it would decide the configuration folder ahead of
    // the two tried here.
    ScopedEnv cfg("KANTOREL_CONFIG_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(GetConfigFolder(), "/home/u/.config/kantorel4");
        ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
        EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), "/home/u/Documents");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-u");
    EXPECT_EQ(GetConfigFolder(), "/etc/xdg-u/kantorel4");
    ScopedEnv docs("XDG_DOCUMENTS_DIR", "/data/docs/");
    // The trailing slash of the variable is dropped.
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), "/data/docs");
}

TEST(UserFoldersTest, UserDirsFileNamesTheDocumentsFolder)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "platform_sys" / "userdirs";
    fs::create_directories(dir);
    // The comment line has to be skipped and $HOME replaced by the value set below, which gives
    // /home/u/Dokumente.
    std::ofstream(dir / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.c_str());
    ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), "/home/u/Dokumente");
    // The file has no entry for music, so the second argument is used below the home folder.
    EXPECT_EQ(GetXdgUserFolder("MUSIC", "Music"), "/home/u/Music");
}

TEST(UserFoldersTest, ABrokenUserDirsFileGivesTheFallback)
{
    const fs::path dir = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "platform_sys" / "userdirs-broken";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "user-dirs.dirs";
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.c_str());
    ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
    struct Row {
        const char* what;
        std::string content;
        const char* documents;
    };
    // The unusable entries fall back to Documents below the home. "$HOMEDIR" begins like "$HOME",
    // and a replacement by prefix alone would give /home/uDIR/docs. The binary row has its length
    // given because it contains NULs, one of them inside the path.
    const Row rows[] = {
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u/Documents"},
        {"a relative folder", "XDG_DOCUMENTS_DIR=\"docs\"\n", "/home/u/Documents"},
        {"a lone quote", "XDG_DOCUMENTS_DIR=\"\n", "/home/u/Documents"},
        {"no value", "XDG_DOCUMENTS_DIR=\n", "/home/u/Documents"},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/docs\"\n", "/home/u/Documents"},
        {"the root", "XDG_DOCUMENTS_DIR=\"/\"\n", "/home/u/Documents"},
        {"binary bytes", std::string("\0\xff\nXDG_DOCUMENTS_DIR=\"/d\0x\"\n", 28), "/home/u/Documents"},
        {"the first entry counts", "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "/a"},
    };
    for (const Row& row : rows) {
        // The temporary stream is closed at the end of the statement, so the content is in the
        // file before the lookup reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << row.content;
        EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), row.documents) << row.what;
    }
    // Too large to be the small text file it should be: not read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "XDG_DOCUMENTS_DIR=\"/big\"\n";
    // Grown to 2 MiB with the valid entry still at the start, so a reader that looked at just the
    // beginning would return /big.
    fs::resize_file(file, 2u << 20);
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), "/home/u/Documents");
    // A pipe in its place never blocks.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(GetXdgUserFolder("DOCUMENTS", "Documents"), "/home/u/Documents");
    fs::remove_all(dir);
}

TEST(UserFoldersTest, FontsFolderCanBeNamed)
{
    ScopedEnv fonts("KANTOREL_FONT_DIR", "/opt/fonts/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_FONTS, false), "/opt/fonts");
    // An unknown folder number gives an empty text, not some default folder.
    EXPECT_EQ(GetSpecialFolder(12345, false), "");
}

TEST(UserFoldersTest, TempFolderIsPerUserAndPrivate)
{
    const fs::path base = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "platform_sys" / "tmp";
    fs::create_directories(base);
    ScopedEnv tmp("TMPDIR", base.c_str());
    const std::string t = GetUserTempFolder();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(fs::path(t).parent_path(), base);
    EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_all);
    // Shadows the setting above for the rest of the test; the destructors run in reverse and so
    // restore the original value last. The root is not accepted as a place for temporary files,
    // and /tmp is used in its stead.
    ScopedEnv root("TMPDIR", "/");
    EXPECT_EQ(fs::path(GetUserTempFolder()).parent_path(), fs::path("/tmp"));
}

}  // namespace
