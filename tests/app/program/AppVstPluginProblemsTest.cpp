// VST plug-ins that cannot be used, met as the user meets them: the plug-in list names them, the
// score is played with the space bar through the "VST plugins" device on the engine module itself,
// and the program tells which plug-in failed and why, once, and runs on. A plug-in that takes the
// program down is left out at the next start, with a message, and the modified score's recovery
// copy was written before it ran. The other product's plug-in path becomes the default list.
#include "tests/midi/convert/Transcription.h"
#include "tests/TestPaths.h"

#include "DocumentTestSupport.h"

#include "app/program/AutosaveFile.h"
#include "app/program/MainFrame.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Registry.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstPluginGuard.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using doctest_support::AppDocument;
using doctest_support::CScriptedApp;

constexpr UINT kStop = 32870;

std::string Module(const char* name) { return std::string(kantorel_test_paths::VstPluginDir()) + "/" + name; }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Containing(const std::vector<CString>& texts, const std::string& part)
{
    size_t n = 0;
    for (const CString& t : texts) n += std::string(t.GetString()).find(part) != std::string::npos;
    return n;
}

class AppVstPlugins : public AppDocument {
protected:
    void SetUp() override
    {
        SetUiClock(&m_clock);
        AfxSetDisplay(&m_display);
        AppDocument::SetUp();
    }
    void TearDown() override
    {
        AppDocument::TearDown();
        audio::SetAudioOutputForTests("");
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    // The plug-in list as the settings hold it, then the engine module with the "VST plugins"
    // device as the only output.
    void UseVstDevice(const std::string& list)
    {
        App().SetHiddenString(PROP_VST_PLUGIN_PATH, CString(list.c_str()));
        UnloadEngineLibrary();
        audio::SetAudioOutputForTests("null");
        CMidiPlayback* playback = GetMidiPlayback(true);
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(LoadEngineLibraryFrom(kantorel_test_paths::EngineModule(), playback->GetSafeHwnd()));
        bool found = false;
        for (int device = 0; device < static_cast<int>(EngineMidiOutGetNumDevs()); ++device) {
            tagEngineMidiOutCaps caps {};
            if (EngineMidiOutGetDevCapsA(device, &caps, sizeof caps) == 0 && std::string(caps.szPname) == "VST plugins") {
                GetMidiPortManager().SetOutputMask(EngineDeviceBit(device));
                found = true;
            }
        }
        ASSERT_TRUE(found) << "no \"VST plugins\" device";
    }

    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            m_clock.Advance(10);
            AfxPumpPending();
        }
    }
    void Keys(std::initializer_list<UINT> keys)
    {
        for (UINT key : keys) {
            m_display.InjectKey(key, true);
            m_display.InjectKey(key, false);
        }
        AfxPumpPending();
    }

    // A score of a scale, opened, changed by a program change in its first bar (not saved), its
    // view focused.
    CKantorel4Doc* OpenChangedScore()
    {
        transcription_test::Transcription t;
        std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
        for (unsigned char key : {60, 62, 64, 65, 67, 69, 71, 72})
            track.insert(track.end(), {0x00, 0x90, key, 90, 0x78, 0x80, key, 0});
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0,
                                           static_cast<unsigned char>(track.size() >> 8), static_cast<unsigned char>(track.size() & 0xFF)};
        file.insert(file.end(), track.begin(), track.end());
        if (!t.Read(file) || !t.Convert()) return nullptr;
        const std::vector<BYTE> bytes = part_records::SaveScore(t.score);
        const std::string path = WriteBytes("scale.qsn", std::vector<unsigned char>(bytes.begin(), bytes.end()));
        CKantorel4Doc* doc = nullptr;
        {
            CQuietLoadScope quiet;
            doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
        }
        if (!doc || !doc->GetScore()) return nullptr;
        COperationTransaction& edit = *doc->GetTransaction();
        CMeasure* first = doc->GetScore()->GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
        if (!InsertProgramChangeChunk(&edit, first, edit.NewObjectId(), 0, 0, 10)) return nullptr;
        doc->SetModifiedFlag(TRUE);
        for (CView* v : doc->GetViews())
            if (dynamic_cast<CKantorel4View*>(v)) v->SetFocus();
        AfxPumpPending();
        return doc;
    }

    // Space, a moment of playing, Stop: whether the score was playing in between.
    bool PlayAndStop(CKantorel4Doc& doc)
    {
        Keys({VK_SPACE});
        Run(300);
        const bool playing = doc.GetMidi()->IsPlaying();
        AfxGetMainWnd()->SendMessage(WM_COMMAND, kStop);
        Run(100);
        return playing;
    }

    display::CHeadlessDisplay m_display;
    CVirtualClock m_clock;
};

// Each path that cannot be loaded gives one message naming it and the reason over two plays; the
// score plays on. Between the rows the device is switched off, so that the next play opens it again.
TEST_F(AppVstPlugins, APluginThatCannotBeLoadedIsNamedWithItsReasonOnce)
{
    const std::string random = WriteBytes("random.so", std::vector<unsigned char>(512, 0xA5));
    const std::string empty = WriteBytes("empty.so", {});
    struct Row {
        std::string path;
        std::string reason;
    };
    const Row rows[] = {
        {Module("vst_test_noentry.so"), "no entry point"},
        {Module("vst_test_nullentry.so"), "the entry point returned nothing"},
        {Module("vst_test_badmagic.so"), "wrong magic number"},
        {random, "invalid ELF header"},
        {empty, "file too short"},
        {Path("data/missing.so"), "No such file or directory"},
        {"relative.so", "the path is not absolute"},
    };
    UseVstDevice(rows[0].path + "\n");
    CKantorel4Doc* doc = OpenChangedScore();
    ASSERT_NE(doc, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EngineEnableSound(0);
        App().SetHiddenString(PROP_VST_PLUGIN_PATH, CString((row.path + "\n").c_str()));
        CMessageBoxService::Instance().ClearShown();
        EXPECT_TRUE(PlayAndStop(*doc));
        EXPECT_TRUE(PlayAndStop(*doc));
        const std::vector<CString> shown = apptest::ShownTexts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(Containing(shown, "\"" + row.path + "\""), 1u) << shown[0].GetString();
        EXPECT_EQ(Containing(shown, row.reason), 1u) << shown[0].GetString();
    }
    EXPECT_EQ(CNativeSoundsPlayer::GetPlayer(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(VstPluginMarksPath()));
}

// A plug-in that aborts in its entry point takes the program down at Play (a child process here);
// the modified score's recovery copy is on the disk, and the next start leaves the plug-in out with
// a message on how to try it again, and plays.
// Its own suite, so that it runs in a process of its own: the child is forked before any thread of
// an earlier test's playback exists.
class AppVstCrashingPlugin : public AppVstPlugins {};

TEST_F(AppVstCrashingPlugin, IsLeftOutAtTheNextStart)
{
    const std::string crashing = Module("vst_test_crashentry.so");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UseVstDevice(crashing + "\n");
        CKantorel4Doc* doc = OpenChangedScore();
        if (!doc || !doc->IsModified()) _exit(3);
        Keys({VK_SPACE});
        Run(300);
        _exit(0);
    }
    // A child that never ends fails the test rather than hanging it.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(50000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(ReadAll(VstPluginMarksPath()).find(crashing + "\n"), std::string::npos);
    EXPECT_EQ(FindLeftoverRecoveryFiles().size(), 1u) << "the changed score's recovery copy";

    // The next start.
    ASSERT_TRUE(Start(std::make_unique<CScriptedApp>()));
    CMessageBoxService::Instance().ClearShown();
    UseVstDevice(crashing + "\n");
    CKantorel4Doc* doc = OpenChangedScore();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(PlayAndStop(*doc));
    EXPECT_TRUE(PlayAndStop(*doc));
    const std::vector<CString> shown = apptest::ShownTexts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Containing(shown, "\"" + crashing + "\""), 1u) << shown[0].GetString();
    EXPECT_EQ(Containing(shown, "add it again in VST Playback Setup"), 1u) << shown[0].GetString();
    EXPECT_NE(ReadAll(VstPluginMarksPath()).find(crashing), std::string::npos) << "kept until added again";
}

// The other product's settings name its plug-in without a line feed: the setup dialog lists it and
// the "VST plugins" device is there.
TEST_F(AppVstPlugins, TheOtherProductsPluginIsTheDefaultList)
{
    const std::string sine = Module("vst_test_sine.so");
    Finish();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Garritan\\Instruments for Finale 2009\\Plugins\\VST\\000", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(sine.c_str()), static_cast<DWORD>(sine.size() + 1)), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(Start(std::make_unique<CScriptedApp>()));
    std::vector<std::string> listed;
    dialogtest::CScriptWnd script;
    ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    script.RunWhenUp([&] {
        CNativePlaybackSetupDialog* dialog = CNativePlaybackSetupDialog::GetOpenDialog();
        ASSERT_NE(dialog, nullptr);
        CListBox* list = static_cast<CListBox*>(dialog->GetDlgItem(2101));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            listed.emplace_back(text.GetString());
        }
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
    });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, 22443);
    script.DestroyWindow();
    EXPECT_EQ(listed, std::vector<std::string> {sine});
    EXPECT_EQ(CountVstDevices(), 1u);
}

}  // namespace
