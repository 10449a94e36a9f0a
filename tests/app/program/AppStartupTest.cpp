// Start-up and shutdown of the application object: the order of the steps, the splash, the launch
// counter, the music font check, what is posted at the end, the message filter and idle rules.
#include "AppTestSupport.h"

#include "library/data/InstrumentNames.h"
#include "app/program/MainFrame.h"
#include "platform/ui/WinThread.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPortManager.h"
#include "playback/VirtualDrumKit.h"
#include "res/strings/StringIds.h"
#include "undo/clipboard/ScoreClipboard.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace {

using apptest::AppFixture;
using apptest::ShownTexts;

std::vector<std::string>* g_log = nullptr;

void Log(const std::string& s)
{
    if (g_log) g_log->push_back(s);
}

// Records the application's own steps; the recovery files are there when the test says so.
class CRecordingApp : public CKantorel4App {
public:
    bool recovery = false;
    bool HasRecoveryFiles() override { return recovery; }
    void RunRecoveryOffer() override { Log("recovery offer"); }
    BOOL CheckMusicFont() override
    {
        Log(std::string("font") + (GetSplash() && GetSplash()->IsOpen() ? " splash" : ""));
        return CKantorel4App::CheckMusicFont();
    }
    void RunFirstStartProgram(const CString& folder) override
    {
        Log("first start");
        CKantorel4App::RunFirstStartProgram(folder);
    }
    void DetectPdfPrinters() override
    {
        Log(std::string("printers") + (GetSchemaTree() ? " with settings" : ""));
        CKantorel4App::DetectPdfPrinters();
    }
    void InstallSampleImages() override
    {
        Log(std::string("samples") + (GetSchemaTree() ? " with settings" : ""));
        CKantorel4App::InstallSampleImages();
    }
    void ReadNotationProgramCommand() override
    {
        Log("notation program");
        CKantorel4App::ReadNotationProgramCommand();
    }
    void LoadEngine() override
    {
        Log(std::string("engine") + (AfxGetMainWnd() ? " with frame" : ""));
        CKantorel4App::LoadEngine();
    }
    void LoadInstrumentNames() override
    {
        Log("instrument names");
        CKantorel4App::LoadInstrumentNames();
    }
    void CreatePortManager() override
    {
        Log("port manager");
        CKantorel4App::CreatePortManager();
    }
    void StartThru() override
    {
        Log("thru");
        CKantorel4App::StartThru();
    }
};

class AppStartup : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_log = &log;
        // The about box and the task window note that they came up.
        apptest::AboutBoxAnswer() = [](CAboutDlg&) -> INT_PTR {
            const bool splash = GetKantorelApp()->GetSplash() && GetKantorelApp()->GetSplash()->IsOpen();
            Log(std::string("about") + (splash ? " splash" : ""));
            return IDOK;
        };
        apptest::TaskWindowAnswer() = [](CTaskDlg&) -> INT_PTR {
            Log("task window");
            return IDCANCEL;
        };
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        g_log = nullptr;
    }
    std::unique_ptr<CKantorel4App> Recording(bool recovery = false)
    {
        auto app = std::make_unique<CRecordingApp>();
        app->recovery = recovery;
        return app;
    }
    std::vector<std::string> log;
};

TEST_F(AppStartup, StepsRunInOrder)
{
    ASSERT_TRUE(Start(Recording(), {CString(m_score.c_str())}));
    const std::vector<std::string> expected = {
        "font splash",  "first start",   "printers", "samples with settings", "engine with frame",
        "instrument names", "port manager", "thru",   "about",                 "notation program",
        "task window",  // posted last, run by the loop
    };
    EXPECT_EQ(log, expected);
    // The file of the command line is open in the main window, the templates in their order.
    ASSERT_NE(AfxGetDocManager(), nullptr);
    ASSERT_EQ(AfxGetDocManager()->GetTemplates().size(), 5u);
    EXPECT_EQ(App().GetDocTemplate(1), App().m_pScoreTemplate);
    EXPECT_EQ(App().GetDocTemplate(2), App().m_pOverviewTemplate);
    EXPECT_EQ(App().GetDocTemplate(4), App().m_pPianoRollTemplate);
    EXPECT_EQ(App().GetDocTemplate(8), App().m_pEventListTemplate);
    EXPECT_EQ(App().GetDocTemplate(16), App().m_pKaraokeTemplate);
    EXPECT_EQ(App().GetDocTemplate(0), nullptr);
    EXPECT_EQ(App().CountDocuments(1), 1);
    EXPECT_EQ(App().CountDocuments(0x1E), 0);
    EXPECT_EQ(App().GetActiveViewKind(0xFF), 1);
    EXPECT_TRUE(ShownTexts().empty());
    // The engine beside the program is loaded, the port manager made and linked to the songs.
    EXPECT_TRUE(IsEngineLoaded());
    ASSERT_NE(FindMidiPortManager(), nullptr);
    EXPECT_EQ(GetMidiPortManagerLink(), FindMidiPortManager());
    EXPECT_EQ(FindMidiPortManager()->GetOutputMask(), 1u);
}

// The five sample pages go into the documents' sample folder; a file already there stays as it is,
// and a FIFO or a folder under a sample's name is left alone without being opened (the start would
// otherwise wait for a writer).
TEST_F(AppStartup, SamplePagesAreCopiedIntoTheDocumentsOnce)
{
    const fs::path folder = m_dir / "docs" / "Kantorel Sample Files";
    fs::create_directories(folder);
    std::ofstream(folder / "Guitar.tif") << "kept";
    ASSERT_EQ(0, ::mkfifo((folder / "Fandango.tif").c_str(), 0600));
    fs::create_directory(folder / "Nocturne.tif");
    ASSERT_TRUE(Start());
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(fs::is_fifo(folder / "Fandango.tif"));
    EXPECT_TRUE(fs::is_directory(folder / "Nocturne.tif"));
    for (const char* name : {"Chorale.tif", "Sonatina.tif"}) {
        SCOPED_TRACE(name);
        const std::string shipped = bytes(fs::path(KANTOREL_SOURCE_DIR) / "res" / name);
        ASSERT_FALSE(shipped.empty());
        EXPECT_EQ(bytes(folder / name), shipped);
    }
    EXPECT_EQ(bytes(folder / "Guitar.tif"), "kept");
}

TEST_F(AppStartup, ExitDeletesThePortManagerAndUnloadsTheEngine)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(IsEngineLoaded());
    EXPECT_NE(FindMidiPortManager(), nullptr);
    Finish();
    EXPECT_EQ(FindMidiPortManager(), nullptr);
    EXPECT_EQ(GetMidiPortManagerLink(), nullptr);
    EXPECT_FALSE(IsEngineLoaded());
}

TEST_F(AppStartup, ThePlaybackWindowComesBeforeTheEngineAndGoesAtExit)
{
    const std::string engineLog = std::string(kantorel_test_paths::OutputDir()) + "/startup-engine.log";
    std::filesystem::remove(engineLog);
    setenv("KANTOREL_TEST_ENGINE_LOG", engineLog.c_str(), 1);
    ASSERT_TRUE(Start());
    unsetenv("KANTOREL_TEST_ENGINE_LOG");
    CMidiPlayback* playback = GetMidiPlayback(false);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->GetParent(), AfxGetMainWnd());
    EXPECT_EQ(playback->GetDlgCtrlID(), 307);
    EXPECT_FALSE(playback->IsWindowVisible());
    CString name;
    playback->GetWindowText(name);
    EXPECT_STREQ(name, "MidiPlaybackWnd");
    // The instruments send through it.
    EXPECT_EQ(GetMidiOutputs(), static_cast<IMidiOutputs*>(playback));
    // The engine was handed the window.
    std::ifstream in(engineLog);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "InitializeDll window 1"), lines.end());
    // The filter hands the engine's notices to the window, which takes them with no player.
    for (UINT message : {0x506u, 0x507u, 0x508u, 0x509u, 0x50Bu}) {
        MSG msg {};
        msg.hwnd = playback->GetSafeHwnd();
        msg.message = message;
        EXPECT_TRUE(App().PreTranslateMessage(&msg)) << message;
    }
    MSG other {};
    other.hwnd = playback->GetSafeHwnd();
    other.message = 0x50A;
    EXPECT_FALSE(App().PreTranslateMessage(&other));
    Finish();
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
    EXPECT_EQ(GetMidiOutputs(), nullptr) << "nothing makes the window again after exit";
}

// The drum kit lives from start-up to exit; the filter gives it the keys of a drum-kit take (not
// Space, not the engine's notices, which stay the playback window's).
TEST_F(AppStartup, TheFilterHandsADrumKitTakeItsKeys)
{
    ASSERT_TRUE(Start());
    CVirtualDrumKit* kit = FindVirtualDrumKit();
    ASSERT_NE(kit, nullptr);
    const HWND main = AfxGetMainWnd()->GetSafeHwnd();
    // Outside a take each message goes its usual way (Space down is the frame's Play/Pause key);
    // in a take the kit takes key presses and releases, but Space still goes its usual way.
    const struct {
        UINT message;
        WPARAM key;
        bool outside;
        bool inTake;
    } table[] = {{WM_KEYDOWN, 'Z', false, true},        {WM_KEYUP, 'Z', false, true},  {WM_KEYDOWN, 'Q', false, true},
                 {WM_KEYDOWN, VK_SPACE, true, true},     {WM_KEYUP, VK_SPACE, false, false},
                 {WM_CHAR, 'z', false, false}};
    for (bool take : {false, true}) {
        if (take)
            kit->Enable(1);
        for (const auto& row : table) {
            MSG msg {};
            msg.hwnd = main;
            msg.message = row.message;
            msg.wParam = row.key;
            EXPECT_EQ(App().PreTranslateMessage(&msg) != FALSE, take ? row.inTake : row.outside) << row.message << " " << row.key;
        }
    }
    // The engine's notices still reach the playback window during a take.
    MSG notice {};
    notice.hwnd = GetMidiPlayback(false)->GetSafeHwnd();
    notice.message = 0x509;
    EXPECT_TRUE(App().PreTranslateMessage(&notice));
    kit->Disable();
    Finish();
    EXPECT_EQ(FindVirtualDrumKit(), nullptr);
}

TEST_F(AppStartup, CustomNamesAndFontFacesAreReadBeforeTheWindowShows)
{
    // A custom name left from an earlier run goes: no custom names file exists, so start-up resets.
    SetCustomDrumName(36, "left over");
    ASSERT_TRUE(Start(Recording()));
    EXPECT_EQ(GetDrumName(36, 11), GetDrumName(36, 7));
    EXPECT_EQ(GetDrumName(36, 11), CString("Bass Drum 1"));
    const std::vector<CString>& faces = App().GetFontFaces();
    EXPECT_NE(std::find(faces.begin(), faces.end(), CString("Liberation Serif")), faces.end());
}

// The application holds one score clipboard, empty until something is copied.
TEST_F(AppStartup, TheScoreClipboardExistsAfterStart)
{
    ASSERT_TRUE(Start(Recording()));
    ASSERT_NE(App().GetScoreClipboard(), nullptr);
    EXPECT_EQ(App().GetScoreClipboard()->GetCopiedPart(), nullptr);
}

TEST_F(AppStartup, WhatIsPostedAtTheEnd)
{
    struct Case {
        const char* name;
        std::vector<CString> args;
        bool taskSetting;
        bool recovery;
        std::vector<std::string> expected;  // what the posted messages ran
    };
    const std::vector<Case> cases = {
        {"task window offered", {}, true, false, {"task window"}},
        {"setting off", {}, false, false, {}},
        {"recovery first", {}, true, true, {"recovery offer"}},
        {"-r offers no task window", {"-r"}, true, false, {}},
        {"-s offers no task window", {"-s"}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Recording());
        App().SetBool(kSettingShowTaskWindow, c.taskSetting);
        Finish();
        log.clear();
        ASSERT_TRUE(Start(Recording(c.recovery), c.args));
        std::vector<std::string> posted;
        for (const std::string& s : log)
            if (s == "task window" || s == "recovery offer") posted.push_back(s);
        EXPECT_EQ(posted, c.expected);
        EXPECT_EQ(App().CountDocuments(0x1F), 0);  // no document without a file
    }
}

TEST_F(AppStartup, SplashEndsAtItsTimerOrWhenClosed)
{
    CVirtualClock clock;
    SetUiClock(&clock);
    CSplash early;
    ASSERT_TRUE(early.Create());
    CSplash late;
    ASSERT_TRUE(late.Create());
    early.Close();
    EXPECT_FALSE(early.IsOpen());
    clock.Advance(2999);
    AfxPumpPending();
    EXPECT_TRUE(late.IsOpen());
    clock.Advance(1);
    AfxPumpPending();
    EXPECT_FALSE(late.IsOpen());
    SetUiClock(nullptr);
}

TEST_F(AppStartup, LaunchCounterPersistsAndCongratulatesEveryThousandth)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(App().GetHiddenInt(kSettingLaunchCount), 1);
    App().SetHiddenInt(kSettingLaunchCount, 998);
    Finish();
    RegReloadAll();  // as a new process would
    struct Step {
        int count;
        bool congratulated;
    };
    for (const Step& step : {Step {999, false}, Step {1000, true}, Step {1001, false}}) {
        CMessageBoxService::Instance().ClearShown();
        ASSERT_TRUE(Start());
        EXPECT_EQ(App().GetHiddenInt(kSettingLaunchCount), step.count);
        const std::vector<CString> expected =
            step.congratulated ? std::vector<CString> {CString("1000!\nCongratulations!")} : std::vector<CString> {};
        EXPECT_EQ(ShownTexts(), expected) << step.count;
        Finish();
        RegReloadAll();
    }
}

TEST_F(AppStartup, MusicFontWarning)
{
    struct Case {
        std::vector<const char*> files;
        bool warned;
    };
    const std::vector<Case> cases = {
        {{"Velkan11.ttf"}, false},
        {{"Velkan10.ttf", "Velkan11.ttf"}, false},
        {{"Velkan10.ttf"}, true},
        {{"Velkan09.ttf"}, true},
        {{}, true},
    };
    const CString warning = LoadStringText(IDS_WRONG_FONT_VERSION);
    for (const Case& c : cases) {
        fs::remove_all(m_dir / "fonts");
        fs::create_directories(m_dir / "fonts");
        for (const char* f : c.files) std::ofstream(m_dir / "fonts" / f) << "x";
        CMessageBoxService::Instance().ClearShown();
        ASSERT_TRUE(Start());
        EXPECT_EQ(ShownTexts() == std::vector<CString> {warning}, c.warned) << c.files.size();
        Finish();
    }
}

TEST_F(AppStartup, EngineMessagesAndTimersDoNotRestartIdle)
{
    CKantorel4App app;
    struct Case {
        UINT message;
        BOOL idle;
    };
    for (const Case& c : {Case {WM_TIMER, FALSE}, Case {0x506, FALSE}, Case {0x507, FALSE}, Case {0x508, FALSE},
                          Case {0x509, FALSE}, Case {0x50B, FALSE}, Case {0x50A, TRUE}, Case {WM_KEYDOWN, TRUE}}) {
        MSG msg {};
        msg.message = c.message;
        EXPECT_EQ(app.IsIdleMessage(&msg), c.idle) << std::hex << c.message;
    }
}

// A window whose handler, or whose part of the message filter, throws.
class CThrowingWnd : public CWnd {
public:
    int handled = 0;

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_USER + 7) throw std::runtime_error("filter failed");
        return CWnd::PreTranslateMessage(msg);
    }

protected:
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }
    LRESULT OnFine(WPARAM, LPARAM)
    {
        ++handled;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_MESSAGE(WM_USER + 1, OnThrow)
    ON_MESSAGE(WM_USER + 2, OnFine)
END_MESSAGE_MAP()

TEST_F(AppStartup, ThrowingHandlerShowsCriticalErrorAndTheLoopGoesOn)
{
    ASSERT_TRUE(Start(Recording()));
    CThrowingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    wnd.PostMessage(WM_USER + 1);
    wnd.PostMessage(WM_USER + 7);  // the message filter throws
    wnd.PostMessage(WM_USER + 2);
    AfxPumpPending();
    const CString critical = LoadStringText(IDS_CRITICAL_ERROR);
    EXPECT_EQ(ShownTexts(), (std::vector<CString> {critical, critical}));
    EXPECT_EQ(wnd.handled, 1);
    wnd.DestroyWindow();
}

}  // namespace
