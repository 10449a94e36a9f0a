// Files named on the command line that open nothing, and the print forms: the start fails with a
// non-zero exit code and standard error says why, naming the file. In the print forms no message box
// waits (each goes to standard error instead) and no PDF is left behind; a normal start still shows
// its boxes.
#include "AppTestSupport.h"
#include "ProgramEnvironment.h"

#include "res/strings/StringIds.h"

#include <chrono>
#include <set>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;
using namespace std::string_literals;

std::string OneLine(const CString& text)
{
    std::string s = text.GetString();
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A standard MIDI file with one note: it opens, but it holds no pages to print.
std::string SmallMidi()
{
    static const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                          'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100, 96, 0x80, 60, 0,
                                          0, 0xFF, 0x2F, 0};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A score with pages to print.
const std::string kScoreWithPages = std::string(KANTOREL_SOURCE_DIR) + "/res/Templates/Duet.qsn";

class AppCommandLine : public AppFixture {
protected:
    struct Run {
        BOOL started = FALSE;
        int code = 0;
        std::string err;
        std::vector<CString> boxes;  // every box the run showed
        int onScreen = 0;            // boxes that reached the screen (and would wait there)
    };

    // Starts with the arguments, as on a display: a box that reaches the screen is counted and
    // answered at once.
    Run StartCaptured(std::vector<CString> args)
    {
        Run run;
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().SetPresenter([&run](const CString&, const CString&, UINT type) {
            ++run.onScreen;
            return CMessageBoxService::DefaultAnswer(type);
        });
        testing::internal::CaptureStderr();
        run.started = Start(std::move(args));
        run.boxes = ShownTexts();
        run.code = Finish();
        run.err = testing::internal::GetCapturedStderr();
        CMessageBoxService::Instance().SetPresenter(nullptr);
        return run;
    }

    static std::string PdfOf(const std::string& path) { return fs::path(path).replace_extension(".pdf").string(); }
};

TEST_F(AppCommandLine, AFileThatOpensNothingSaysWhyAndFails)
{
    struct Case {
        const char* name;
        std::string leaf;
        std::string why;  // a text standard error holds in both forms, beside the file's name
    };
    const std::string good = FileText(kScoreWithPages);
    ASSERT_GT(good.size(), 100u);
    WriteBytes(Path("data/magic.qsn"), "XSN " + good.substr(4));
    WriteBytes(Path("data/zero.qsn"), "");
    WriteBytes(Path("data/truncated.qsn"), good.substr(0, good.size() / 2));
    WriteBytes(Path("data/bad.mid"), "MThd\0\0\0\6\0\1\0\1\0\140MTrk\0\0\1\0\0\x90"s);
    WriteBytes(Path("data/zero.mid"), "");
    // Larger than any score file may be, without taking the disk space.
    WriteBytes(Path("data/huge.qsn"), "QSN ");
    fs::resize_file(Path("data/huge.qsn"), 300u << 20);
    const auto failedToOpen = [this](const char* leaf) {
        return OneLine(FormatStringId(AFX_IDP_FAILED_TO_OPEN_DOC, Path(std::string("data/") + leaf).c_str()));
    };
    const std::vector<Case> cases = {
        {"wrong magic number", "magic.qsn", OneLine(LoadStringText(IDS_FILE_CORRUPTED))},
        {"0 bytes", "zero.qsn", OneLine(LoadStringText(IDS_FILE_CORRUPTED))},
        {"truncated score", "truncated.qsn", OneLine(LoadStringText(IDS_FILE_CORRUPTED))},
        {"bad MIDI file", "bad.mid", ""},
        {"0-byte MIDI file", "zero.mid", ""},
        {"300 MB file", "huge.qsn", failedToOpen("huge.qsn")},
        {"missing file", "none.qsn", ""},
    };
    for (const Case& c : cases) {
        const std::string path = Path("data/" + c.leaf);
        for (const bool print : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (print ? " (/p)" : ""));
            const Run run = print ? StartCaptured({"/p", CString(path.c_str())}) : StartCaptured({CString(path.c_str())});
            EXPECT_FALSE(run.started);
            EXPECT_NE(run.code, 0);
            EXPECT_NE(run.err.find("kantorel4: " + path), std::string::npos) << run.err;
            if (!c.why.empty()) {
                EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
            }
            // Every box's message is on standard error too.
            for (const CString& box : run.boxes)
                EXPECT_NE(run.err.find(OneLine(box)), std::string::npos) << box.GetString() << "\n" << run.err;
            if (print) {
                EXPECT_EQ(run.onScreen, 0);  // nothing waits for a click
                EXPECT_FALSE(fs::exists(PdfOf(path)));
            } else {
                // A normal start keeps its boxes.
                EXPECT_EQ(run.onScreen, static_cast<int>(run.boxes.size()));
            }
        }
    }
}

TEST_F(AppCommandLine, PrintingWhatHasNoPagesFailsAndWritesNothing)
{
    WriteBytes(Path("data/song.mid"), SmallMidi());
    // The MIDI file opens in a normal start ...
    Run run = StartCaptured({CString(Path("data/song.mid").c_str())});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.code, 0);
    // ... but prints nothing, and neither does a score without parts.
    for (const std::string& path : {Path("data/song.mid"), m_score}) {
        SCOPED_TRACE(path);
        fs::remove(PdfOf(path));
        run = StartCaptured({"/p", CString(path.c_str())});
        EXPECT_FALSE(run.started);
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.err.find("kantorel4: " + path + ": nothing to print"), std::string::npos) << run.err;
        EXPECT_EQ(run.onScreen, 0);
        EXPECT_FALSE(fs::exists(PdfOf(path)));
    }
    // A score with pages prints, says nothing and ends with 0.
    const std::string score = Path("data/pages.qsn");
    fs::copy_file(kScoreWithPages, score);
    run = StartCaptured({"/p", CString(score.c_str())});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FileText(PdfOf(score)).substr(0, 5), "%PDF-");
}

// The program itself without a display: the same reasons on its standard error, the exit code 1.
TEST_F(AppCommandLine, TheProgramWithoutADisplaySaysWhy)
{
#ifndef KANTOREL_PROGRAM
    GTEST_SKIP() << "the program is not built";
#else
    WriteBytes(Path("data/bad.mid"), "MThd nothing else");
    WriteBytes(Path("data/magic.qsn"), "XSN \x02\x49 and no more");
    WriteBytes(Path("data/song.mid"), SmallMidi());
    fs::create_directories(Path("home"));
    std::vector<std::string> env = ProgramEnvironment("", m_dir);
    std::erase_if(env, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0 || e.rfind("KANTOREL_DISPLAY=", 0) == 0; });
    env.push_back("KANTOREL_DISPLAY=headless");
    env.push_back("KANTOREL_CONFIG_DIR=" + Path("config"));
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases = {
        {{"/p", Path("data/bad.mid")}, Path("data/bad.mid"), ""},
        {{"/p", Path("data/song.mid")}, Path("data/song.mid"), "nothing to print"},
        {{Path("data/magic.qsn")}, Path("data/magic.qsn"), OneLine(LoadStringText(IDS_FILE_CORRUPTED))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string errors = Path("stderr.txt");
        fs::remove(errors);
        std::vector<std::string> all {KANTOREL_PROGRAM};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv, envp;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // A program that waits for a click would never end: a bound keeps the test from hanging.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1200 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = FileText(errors);
        EXPECT_NE(err.find("kantorel4: " + c.path), std::string::npos) << err;
        if (!c.why.empty()) {
            EXPECT_NE(err.find(c.why), std::string::npos) << err;
        }
        EXPECT_FALSE(fs::exists(PdfOf(c.path)));
    }
#endif
}


// A print from the command line does what its pages need and no more: in a new user's home it
// copies no sample scans, makes no user data folder and stores no settings of the start that shows
// the program (the bars, the scan window, the recovery counter); its PDF is the one a print makes
// after that start has run.
TEST_F(AppCommandLine, APrintInANewHomeDoesOnlyWhatItsPagesNeed)
{
#ifndef KANTOREL_PROGRAM
    GTEST_SKIP() << "the program is not built";
#else
    const std::string program = KANTOREL_PROGRAM;
    // Runs the program with the arguments in the home below dir; answers its exit status.
    const auto run = [&](const fs::path& dir, std::vector<std::string> args) {
        std::vector<std::string> env = ProgramEnvironment("", dir);
        std::erase_if(env, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0 || e.rfind("KANTOREL_DISPLAY=", 0) == 0; });
        for (const std::string& e : {"KANTOREL_DISPLAY=headless"s, "KANTOREL_CONFIG_DIR=" + (dir / "config").string(),
                                     "XDG_DOCUMENTS_DIR=" + (dir / "docs").string(), "TEMP=" + (dir / "tmp").string()})
            env.push_back(e);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned) return -1;
        int status = 0;
        for (int i = 0; i < 1200; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    };
    // The PDF without its creation time.
    const auto pdfOf = [](const fs::path& file) {
        std::string text = FileText(file.string());
        const size_t at = text.find("/CreationDate (");
        if (at != std::string::npos) text.erase(at, text.find(')', at) - at);
        return text;
    };
    const auto leaves = [](const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
        return names;
    };

    // A new user prints.
    const fs::path fresh = Path("fresh");
    for (const char* sub : {"config", "docs", "tmp", "home"}) fs::create_directories(fresh / sub);
    fs::copy_file(kScoreWithPages, fresh / "docs" / "score.qsn");
    ASSERT_EQ(run(fresh, {"/p", (fresh / "docs" / "score.qsn").string()}), 0) << FileText((fresh / "stderr.txt").string());
    EXPECT_EQ(FileText((fresh / "stderr.txt").string()), "");
    EXPECT_EQ(leaves(fresh / "docs"), (std::set<std::string>{"score.pdf", "score.qsn"}));
    EXPECT_TRUE(leaves(fresh / "home").empty());
    // The settings it stored: the file opened, as any opened file is remembered (the recent file
    // list, the last file and its folder), and nothing of a start that shows the program.
    {
        const std::string own = Env("KANTOREL_CONFIG_DIR");
        setenv("KANTOREL_CONFIG_DIR", (fresh / "config").c_str(), 1);
        RegReloadAll();
        const std::string key = "Software\\Brevandt\\Kantorel Player";
        std::vector<std::string> keys, values;
        EXPECT_TRUE(RegListSubKeys(HKEY_CURRENT_USER, key, keys));
        EXPECT_EQ(keys, (std::vector<std::string>{"Recent File List", "Settings"}));
        EXPECT_TRUE(RegListValues(HKEY_CURRENT_USER, key + "\\Settings", values));
        EXPECT_EQ(values, (std::vector<std::string>{"109", "10a"}));
        setenv("KANTOREL_CONFIG_DIR", own.c_str(), 1);
        RegReloadAll();
    }

    // The same score printed after a start that shows the program has done its first-start work.
    {
        auto app = std::make_unique<CKantorel4App>();
        app->SetProgramFolder(fs::path(program).parent_path().c_str());
        ASSERT_TRUE(Start(std::move(app), {CString(m_score.c_str())}));
        Finish();
    }
    ASSERT_FALSE(leaves(Path("docs")).empty());  // the sample scans are there now
    fs::copy_file(kScoreWithPages, Path("docs/score.qsn"));
    ASSERT_EQ(run(m_dir, {"/p", Path("docs/score.qsn")}), 0) << FileText(Path("stderr.txt"));
    const std::string full = pdfOf(Path("docs/score.pdf"));
    ASSERT_EQ(full.substr(0, 5), "%PDF-");
    EXPECT_TRUE(full == pdfOf(fresh / "docs" / "score.pdf"));
#endif
}

}  // namespace
