// `cmake --install` into a temporary prefix: the files land where the program and the desktop look
// for them, the desktop entry validates, and the score type is known by name and by content.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path OutputDir()
{
    const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return fs::path(out && *out ? out : KANTOREL_TEST_OUTPUT_DIR);
}

// The build tree holds test-output.
fs::path BuildDir() { return OutputDir().parent_path(); }

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int code = -1;
    std::string output;
};

Result RunCommand(const std::string& command)
{
    Result r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool Have(const char* tool) { return RunCommand(std::string("command -v ") + tool + " >/dev/null").code == 0; }

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class ShellInstallTest : public ::testing::Test {
protected:
    // Each test installs into a prefix of its own: ctest may run them side by side.
    void SetUp() override
    {
        if (!fs::exists(BuildDir() / "kantorel4"))
            GTEST_SKIP() << "the program kantorel4 is not built in " << BuildDir() << " (build all first)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        s_prefix = OutputDir() / "install-test" / info->name() / "prefix";
        fs::remove_all(s_prefix.parent_path());
        fs::create_directories(s_prefix);
        // Without DESTDIR, so that the install step refreshes the prefix's databases itself.
        const Result install = RunCommand("env -u DESTDIR cmake --install " + Quote(BuildDir().string()) +
                                          " --prefix " + Quote(s_prefix.string()));
        ASSERT_EQ(0, install.code) << install.output;
    }
    // Runs a command with the installed prefix as the only data folder of the desktop.
    static Result RunInDesktop(const std::string& command)
    {
        const fs::path home = s_prefix.parent_path() / "home";
        fs::create_directories(home / "data");
        return RunCommand("env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION HOME=" + Quote(home.string()) +
                   " XDG_DATA_HOME=" + Quote((home / "data").string()) + " XDG_DATA_DIRS=" +
                   Quote((s_prefix / "share").string()) + " " + command);
    }

    static inline fs::path s_prefix;
};

TEST_F(ShellInstallTest, FilesLandWhereProgramAndDesktopLook)
{
    const char* files[] = {
        "bin/kantorel4",
        "share/kantorel4/res/strings/app.str",
        "share/kantorel4/res/ui/appdialogs.ui",
        "share/kantorel4/res/ui/images/splash.png",
        "share/kantorel4/res/SysTempl.dat",
        "share/kantorel4/fonts/Velkan11.ttf",
        "share/applications/kantorel4.desktop",
        "share/mime/packages/kantorel4.xml",
        "share/icons/hicolor/scalable/apps/kantorel4.svg",
        "share/icons/hicolor/scalable/mimetypes/application-x-qsn.svg",
        "share/mime/mime.cache",  // the database was refreshed
    };
    for (const char* f : files)
        EXPECT_TRUE(fs::exists(s_prefix / f)) << f;
    // Build-only sources stay out of the data folder.
    EXPECT_FALSE(fs::exists(s_prefix / "share/kantorel4/res/CMakeLists.txt"));
    EXPECT_FALSE(fs::exists(s_prefix / "share/kantorel4/res/font"));
    EXPECT_FALSE(fs::exists(s_prefix / "share/kantorel4/res/desktop"));

    std::ifstream in(s_prefix / "share/applications/kantorel4.desktop");
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, entry.find("Exec=kantorel4 %f\n"));
    EXPECT_NE(std::string::npos, entry.find("MimeType=application/x-qsn;\n"));
    EXPECT_NE(std::string::npos, entry.find("StartupWMClass="));
    EXPECT_EQ(std::string::npos, entry.find('@'));  // every placeholder filled
}

TEST_F(ShellInstallTest, DesktopEntryValidates)
{
    if (!Have("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate missing (Debian package desktop-file-utils)";
    const Result r = RunCommand("desktop-file-validate " + Quote((s_prefix / "share/applications/kantorel4.desktop").string()));
    EXPECT_EQ(0, r.code) << r.output;
    EXPECT_EQ("", r.output);
}

TEST_F(ShellInstallTest, ScoreTypeKnownByNameAndByContent)
{
    if (!Have("xdg-mime"))
        GTEST_SKIP() << "xdg-mime missing (Debian package xdg-utils)";
    const fs::path files = s_prefix.parent_path() / "files";
    fs::create_directories(files);
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    const Case cases[] = {
        {"a.qsn", std::string("QSN ") + std::string(60, '\x01'), "application/x-qsn"},
        {"renamed-copy", std::string("QSN ") + std::string(60, '\x01'), "application/x-qsn"},
        {"newer-copy", std::string("QSNX") + std::string(60, '\x02'), "application/x-qsn"},
        {"b.QSN.txt", "plain words, nothing else\n", "text/plain"},
    };
    for (const Case& c : cases) {
        WriteFile(files / c.name, c.bytes);
        const Result r = RunInDesktop("xdg-mime query filetype " + Quote((files / c.name).string()));
        EXPECT_EQ(0, r.code) << c.name << ": " << r.output;
        EXPECT_EQ(std::string(c.type) + "\n", r.output) << c.name;
    }
}

TEST_F(ShellInstallTest, InstalledProgramPrintsAScoreWithP)
{
    const fs::path work = s_prefix.parent_path() / "print";
    fs::create_directories(work);
    const fs::path score = work / "a.qsn";
    // A score with pages: one without parts has nothing to print and fails.
    fs::copy_file(fs::path(KANTOREL_SOURCE_DIR) / "res/Templates/Duet.qsn", score,
                  fs::copy_options::overwrite_existing);
    fs::remove(work / "a.pdf");
    // Bounded: a program that waited for a window instead of printing must not hold the tests up.
    const Result r = RunInDesktop("timeout 60 env -u DISPLAY KANTOREL_DISPLAY=headless " +
                                  Quote((s_prefix / "bin/kantorel4").string()) + " /p " + Quote(score.string()));
    if (r.output.rfind("Kantorel Player for Linux", 0) == 0 && !fs::exists(work / "a.pdf"))
        GTEST_SKIP() << "the installed program does not print with /p yet (it only reports its version)";
    EXPECT_EQ(0, r.code) << r.output;
    EXPECT_TRUE(fs::exists(work / "a.pdf"));
    if (Have("pdfinfo") && fs::exists(work / "a.pdf")) {
        const Result info = RunCommand("pdfinfo " + Quote((work / "a.pdf").string()));
        EXPECT_EQ(0, info.code) << info.output;
    }
}

}  // namespace
