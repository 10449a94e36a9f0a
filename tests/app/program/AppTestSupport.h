// Shared set-up of the application tests: a private configuration folder (the registry), a private
// socket folder, the fonts folder, a score file to open, and running the application's start-up
// headless with given arguments.
#pragma once

#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/TaskDlg.h"
#include "app/program/DocTemplates.h"
#include "app/program/Kantorel4App.h"
#include "platform/core/StringTable.h"
#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Registry.h"
#include "platform/ui/AppMain.h"
#include "platform/ui/WinThread.h"
#include "playback/EngineBinding.h"
#include "score/model/Score.h"
#include "score/stream/QsnStream.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "ui/scoredlg/NewEmfDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace apptest {

// A score file without parts, as the program writes it.
inline void WriteScoreFile(const std::string& path)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    CQsnWriteStream writer(CString(path.c_str()));
    score.Save(writer, false);
    ASSERT_TRUE(writer.WriteFile()) << path;
}

inline std::vector<CString> ShownTexts()
{
    std::vector<CString> texts;
    for (const auto& m : CMessageBoxService::Instance().Shown()) texts.push_back(m.text);
    return texts;
}

// An engine a test loads in place of the library: the songs' players then play through the
// playback window. Its clock starts and stops on request ("clock start", "shuttle clock start" and
// "clock stop" join the log when there is one) and its play buffer takes records up to a fixed
// number. One at a time.
class CStandInEngine {
public:
    explicit CStandInEngine(std::vector<std::string>* log = nullptr)
    {
        Log() = log;
        Held() = 0;
        tagEngineDllApi api;
        api.module = this;
        api.StartTimer = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t {
            Note("clock start");
            return 1;
        };
        api.SetTimerData = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t {
            Note("shuttle clock start");
            return 1;
        };
        api.StopTimer = [] { Note("clock stop"); };
        api.AllocCircularBuffer = [](int32_t) -> uint32_t { return 1; };
        api.ClearCircularBuffer = [](uint32_t) { Held() = 0; };
        api.FreeCircularBuffer = [](uint32_t) -> int32_t { return 1; };
        api.IsBufFull = [](uint32_t) -> int32_t { return Held() >= kCapacity ? 1 : 0; };
        api.IsBufEmpty = [](uint32_t) -> int32_t { return Held() == 0 ? 1 : 0; };
        api.PutEvent = [](uint32_t, const tagEngineRecord*) -> int32_t { return Held() < kCapacity ? (++Held(), 1) : 0; };
        api.GoToTime = [](int32_t, HWND__*, uint32_t, int32_t) -> int32_t { return 1; };
        api.StartRecord = [](int32_t, HWND__*, uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t) -> int32_t {
            Note("record start");
            return 1;
        };
        api.StartEcho = [](uint32_t inputs, uint32_t outputs) -> int32_t {
            Note(("echo start " + std::to_string(inputs) + " " + std::to_string(outputs)).c_str());
            return 1;
        };
        api.StopEcho = []() -> int32_t {
            Note("echo stop");
            return 1;
        };
        InstallEngineStandIn(api);
    }
    ~CStandInEngine()
    {
        RemoveEngineStandIn();
        Log() = nullptr;
    }
    CStandInEngine(const CStandInEngine&) = delete;
    CStandInEngine& operator=(const CStandInEngine&) = delete;

private:
    static constexpr int kCapacity = 4096;
    static std::vector<std::string>*& Log()
    {
        static std::vector<std::string>* log = nullptr;
        return log;
    }
    static int& Held()
    {
        static int held = 0;
        return held;
    }
    static void Note(const char* text)
    {
        if (Log()) Log()->emplace_back(text);
    }
};

// File New's settings dialog, answered as it comes up: by the test's script when it set one (the
// script ends the dialog), else with OK on the stored settings, as a user accepting it would.
inline std::function<void(CNewEmfDlg&)>& NewScoreDialogScript()
{
    static std::function<void(CNewEmfDlg&)> script;
    return script;
}
inline INT_PTR AnswerNewScoreDialog(CNewEmfDlg& dlg)
{
    dialogtest::CScriptWnd answer;
    answer.CreateEx(0, nullptr, "New score answer", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
    answer.RunWhenUp([&dlg] {
        if (NewScoreDialogScript())
            NewScoreDialogScript()(dlg);
        else
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    const INT_PTR result = dlg.RunOwnLoop();
    answer.DestroyWindow();
    return result;
}

// The about box and the task window that start-up shows, answered as they come up: by the test's
// answer when it set one, else closed at once without showing (the about box with OK, the task
// window with Cancel).
inline std::function<INT_PTR(CAboutDlg&)>& AboutBoxAnswer()
{
    static std::function<INT_PTR(CAboutDlg&)> answer;
    return answer;
}
inline std::function<INT_PTR(CTaskDlg&)>& TaskWindowAnswer()
{
    static std::function<INT_PTR(CTaskDlg&)> answer;
    return answer;
}
inline INT_PTR AnswerAboutBox(CAboutDlg& dlg) { return AboutBoxAnswer() ? AboutBoxAnswer()(dlg) : IDOK; }
inline INT_PTR AnswerTaskWindow(CTaskDlg& dlg) { return TaskWindowAnswer() ? TaskWindowAnswer()(dlg) : IDCANCEL; }
// Installs (or, with false, removes) the answers of the start-up dialogs.
inline void AnswerStartDialogs(bool on)
{
    AboutBoxAnswer() = nullptr;
    TaskWindowAnswer() = nullptr;
    CAboutDlg::SetRunner(on ? &AnswerAboutBox : nullptr);
    CTaskDlg::SetRunner(on ? &AnswerTaskWindow : nullptr);
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CNewEmfDlg::SetRunner(&AnswerNewScoreDialog);
        NewScoreDialogScript() = nullptr;
        AnswerStartDialogs(true);
        // Short, so that the socket's path fits its address.
        static int count = 0;
        m_dir = fs::temp_directory_path() / ("kapp-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        for (const char* sub : {"config", "run", "fonts", "data", "docs", "tmp"}) fs::create_directories(m_dir / sub);
        m_oldConfig = Env("KANTOREL_CONFIG_DIR");
        m_oldFonts = Env("KANTOREL_FONT_DIR");
        setenv("KANTOREL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        setenv("KANTOREL_FONT_DIR", (m_dir / "fonts").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (m_dir / "docs").c_str(), 1);
        // Recovery copies go to a private folder, never the user's.
        m_oldTemp = Env("TEMP");
        setenv("TEMP", (m_dir / "tmp").c_str(), 1);
        std::ofstream(m_dir / "fonts" / "Velkan11.ttf") << "font";
        RegReloadAll();
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        m_score = (m_dir / "data" / "a.qsn").string();
        WriteScoreFile(m_score);
    }

    void TearDown() override
    {
        Finish();
        CNewEmfDlg::SetRunner(nullptr);
        NewScoreDialogScript() = nullptr;
        AnswerStartDialogs(false);
        Restore("KANTOREL_CONFIG_DIR", m_oldConfig);
        Restore("KANTOREL_FONT_DIR", m_oldFonts);
        unsetenv("XDG_DOCUMENTS_DIR");
        Restore("TEMP", m_oldTemp);
        RegReloadAll();
        AfxSetCommandLineArgs({});
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
        fs::remove_all(m_dir);
    }

    // Runs the start-up of app with the arguments; the app stays until Finish.
    BOOL Start(std::unique_ptr<CKantorel4App> app, std::vector<CString> args = {})
    {
        Finish();
        m_app = std::move(app);
        m_app->SetInstanceFolder((m_dir / "run").string());
        AfxSetCommandLineArgs(std::move(args));
        m_started = m_app->InitInstance();
        AfxPumpPending();
        return m_started;
    }
    BOOL Start(std::vector<CString> args = {}) { return Start(std::make_unique<CKantorel4App>(), std::move(args)); }

    // Closes the documents and the main window and runs the exit; answers the exit code.
    int Finish()
    {
        if (!m_app) return 0;
        if (CDocManager* manager = AfxGetDocManager()) manager->CloseAllDocuments(TRUE);
        if (m_app->m_pMainWnd && ::IsWindow(m_app->m_pMainWnd->m_hWnd)) {
            CWnd* main = m_app->m_pMainWnd;
            m_app->m_pMainWnd = nullptr;
            main->DestroyWindow();
        }
        m_app->m_pMainWnd = nullptr;
        AfxPumpPending();
        const int code = m_app->ExitInstance();
        AfxSetDocManager(nullptr);
        m_app.reset();
        return code;
    }

    CKantorel4App& App() { return *m_app; }
    std::string Path(const std::string& leaf) const { return (m_dir / leaf).string(); }

    static std::string Env(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    static void Restore(const char* name, const std::string& value)
    {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }

    fs::path m_dir;
    std::string m_score;
    std::string m_oldConfig;
    std::string m_oldFonts;
    std::string m_oldTemp;
    std::unique_ptr<CKantorel4App> m_app;
    BOOL m_started = FALSE;
};

// The program's fixture on a headless display of its own.
class HeadlessAppFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        AfxSetDisplay(nullptr);
    }

    // A menu item picked with the keyboard: Alt and the bar's letter, then the item's letter.
    void MenuByKeys(char bar, char item)
    {
        for (UINT vk : {UINT{VK_MENU}, static_cast<UINT>(bar)}) display.InjectKey(vk, true);
        for (UINT vk : {static_cast<UINT>(bar), UINT{VK_MENU}}) display.InjectKey(vk, false);
        AfxPumpPending();
        display.InjectKey(static_cast<UINT>(item), true);
        display.InjectKey(static_cast<UINT>(item), false);
        AfxPumpPending();
    }

    display::CHeadlessDisplay display;
};

}  // namespace apptest
