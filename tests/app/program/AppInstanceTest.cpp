// A later start hands its file to the running one; the print forms print without a window and
// never hand over.
#include "AppTestSupport.h"

#include "app/program/MainFrame.h"
#include "platform/sys/SingleInstance.h"
#include "res/strings/StringIds.h"

#include <mutex>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;

class AppInstance : public AppFixture {
protected:
    // A running instance in the fixture's socket folder that records what it is handed.
    void RunFirst()
    {
        m_first = std::make_unique<CSingleInstance>(Path("run"));
        ASSERT_EQ(m_first->Start([this](const std::string& p) {
            std::lock_guard<std::mutex> g(m_lock);
            m_received.push_back(p);
        }),
                  CSingleInstance::Role::First);
    }
    std::vector<std::string> Received()
    {
        m_first.reset();  // joins the server
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }
    std::unique_ptr<CSingleInstance> m_first;
    std::mutex m_lock;
    std::vector<std::string> m_received;
};

TEST_F(AppInstance, LaterStartHandsOverAndEndsWithoutAWindow)
{
    RunFirst();
    // A relative name is sent as an absolute path.
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir / "data");
    const BOOL started = Start({"a.qsn"});
    fs::current_path(cwd);
    EXPECT_FALSE(started);
    EXPECT_EQ(App().m_pMainWnd, nullptr);
    EXPECT_EQ(App().GetSplash(), nullptr);
    EXPECT_EQ(Finish(), 0);
    // Without a file, and with "-r", the first is only raised.
    EXPECT_FALSE(Start());
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(Start({"-r"}));
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Received(), (std::vector<std::string> {m_score, "", ""}));
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(AppInstance, LaterStartReportsAFileItCannotRead)
{
    RunFirst();
    const std::string folder = Path("data");
    EXPECT_FALSE(Start({CString(folder.c_str())}));
    EXPECT_NE(Finish(), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(ShownTexts(), std::vector<CString> {FormatStringId(IDS_CANNOT_READ_FILE, folder.c_str())});
}

TEST_F(AppInstance, FirstInstanceOpensWhatItIsHanded)
{
    ASSERT_TRUE(Start());
    CSingleInstance later(Path("run"));
    ASSERT_EQ(later.Start(nullptr), CSingleInstance::Role::Second);
    ASSERT_TRUE(later.Send(m_score));
    // The request arrives on the server's thread and is posted to the frame.
    for (int i = 0; i < 200 && App().CountDocuments(1) == 0; ++i) {
        AfxPumpPending();
        usleep(5000);
    }
    ASSERT_EQ(App().CountDocuments(1), 1);
    EXPECT_EQ(App().m_pScoreTemplate->GetDocuments().front()->GetTitle(), CString("a.qsn"));
    // The socket goes with the program.
    const std::string socket = Path("run/kantorel4.socket");
    EXPECT_TRUE(fs::exists(socket));
    Finish();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(fs::exists(Path("run/kantorel4.lock")));
}

std::string Head(const std::string& path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

TEST_F(AppInstance, PrintFormsPrintBesideTheFileAndNeverHandOver)
{
    RunFirst();  // a running instance is ignored
    // A score with pages (the fixture's own has no parts: nothing to print).
    fs::copy_file(fs::path(KANTOREL_SOURCE_DIR) / "res/Templates/Duet.qsn", m_score, fs::copy_options::overwrite_existing);
    const std::string pdf = Path("data/a.pdf");
    EXPECT_FALSE(Start({"/p", CString(m_score.c_str())}));
    EXPECT_EQ(App().GetSplash(), nullptr);
    EXPECT_FALSE(App().m_pMainWnd && App().m_pMainWnd->IsWindowVisible());
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Head(pdf, 5), "%PDF-");
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(ShownTexts().empty());

    // A file that cannot be printed ends with a failure code and no box.
    struct Case {
        const char* name;
        std::vector<CString> args;
    };
    const std::vector<Case> failures = {
        {"missing", {"/p", CString(Path("data/none.qsn").c_str())}},
        {"folder", {"/p", CString(Path("data").c_str())}},
        {"refused type", {"/p", CString(Path("data/a.pdf").c_str())}},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        CMessageBoxService::Instance().ClearShown();
        EXPECT_FALSE(Start(c.args));
        EXPECT_NE(Finish(), 0);
    }
}

}  // namespace
