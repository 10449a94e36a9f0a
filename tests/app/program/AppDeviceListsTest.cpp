// The device lists of Playback > Midi Devices... answer the mouse and the keys as a user expects:
// a click chooses an output in place of "MIDI Mapper", Ctrl+click adds one, the arrows move the
// choice, Space takes the item at the caret.
#include "AppTestSupport.h"

#include "platform/audio/AudioTest.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPlayback.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/platform/ui/ScriptWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using apptest::HeadlessAppFixture;

constexpr UINT kDevicesCommand = 22433;
constexpr int kOutputList = 20978;
constexpr int kRefreshButton = 20981;

// What the user does in the output list, and the rows selected afterwards.
struct DeviceStep {
    const char* what;
    std::function<void(display::CHeadlessDisplay&, CWnd& list)> act;
    std::vector<int> selected;
};

std::vector<int> ListedSelection(CWnd& list)
{
    std::vector<int> rows;
    const int count = static_cast<int>(list.SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (list.SendMessage(LB_GETSEL, static_cast<WPARAM>(i)) > 0) rows.push_back(i);
    return rows;
}

// The screen point in the middle of a row of the list.
CPoint RowPoint(CWnd& list, int row)
{
    CRect r;
    list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    CPoint at = r.CenterPoint();
    list.ClientToScreen(&at);
    return at;
}

void ClickRow(display::CHeadlessDisplay& display, CWnd& list, int row)
{
    display.InjectClick(RowPoint(list, row));
    AfxPumpPending();
}

void CtrlClickRow(display::CHeadlessDisplay& display, CWnd& list, int row)
{
    display.InjectKey(VK_CONTROL, true);
    AfxPumpPending();
    ClickRow(display, list, row);
    display.InjectKey(VK_CONTROL, false);
    AfxPumpPending();
}

// The engine module loaded, with two output devices of its own besides the mapper.
class AppDeviceLists : public HeadlessAppFixture {
protected:
    void TearDown() override
    {
        HeadlessAppFixture::TearDown();
        audio::SetAudioOutputForTests("");
        audio::RemoveTestDevices();
    }
    void LoadEngine()
    {
        audio::AddTestMidiOut("Synth A");
        audio::AddTestMidiOut("Synth B");
        UnloadEngineLibrary();
        audio::SetAudioOutputForTests("null");
        CMidiPlayback* playback = GetMidiPlayback(true);
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(LoadEngineLibraryFrom(kantorel_test_paths::EngineModule(), playback->GetSafeHwnd()));
    }
};

TEST_F(AppDeviceLists, OutputsAreChosenByClickCtrlClickArrowsAndSpace)
{
    ASSERT_TRUE(Start());
    LoadEngine();
    if (HasFatalFailure()) return;
    const std::vector<DeviceStep> steps = {
        {"a click on the second device chooses it alone", [](auto& d, CWnd& l) { ClickRow(d, l, 1); }, {1}},
        {"Ctrl+click on the mapper leaves the mapper alone", [](auto& d, CWnd& l) { CtrlClickRow(d, l, 0); }, {0}},
        {"Down moves the choice", [](auto& d, CWnd&) { dialogtest::PressKey(d, VK_DOWN); }, {1}},
        {"Up moves it back", [](auto& d, CWnd&) { dialogtest::PressKey(d, VK_UP); }, {0}},
        {"Ctrl+Down moves only the caret", [](auto& d, CWnd&) { dialogtest::PressKeyWith(d, VK_CONTROL, VK_DOWN); }, {0}},
        {"Space takes the item at the caret", [](auto& d, CWnd&) { dialogtest::PressKey(d, VK_SPACE); }, {1}},
        {"Ctrl+click adds a second device", [](auto& d, CWnd& l) { CtrlClickRow(d, l, 2); }, {1, 2}},
        {"a click on the mapper chooses it alone", [](auto& d, CWnd& l) { ClickRow(d, l, 0); }, {0}},
        {"a click on the last device chooses it alone", [](auto& d, CWnd& l) { ClickRow(d, l, 2); }, {2}},
        {"Shift+Up takes the range", [](auto& d, CWnd&) { dialogtest::PressKeyWith(d, VK_SHIFT, VK_UP); }, {1, 2}},
        {"Ctrl+click takes one away", [](auto& d, CWnd& l) { CtrlClickRow(d, l, 1); }, {2}},
    };
    dialogtest::CScriptWnd script;
    ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    bool ran = false;
    script.RunWhenUp([&] {
        CWnd* dlg = CWnd::GetActiveWindow();
        ASSERT_NE(dlg, nullptr);
        CWnd* list = dlg->GetDlgItem(kOutputList);
        ASSERT_NE(list, nullptr);
        ran = true;
        // The devices of the engine just loaded.
        dialogtest::ClickCentre(display, dlg->GetDlgItem(kRefreshButton));
        ASSERT_GE(list->SendMessage(LB_GETCOUNT), 3) << "the mapper and two devices are listed";
        EXPECT_EQ(ListedSelection(*list), std::vector<int>{0});
        for (const DeviceStep& step : steps) {
            step.act(display, *list);
            EXPECT_EQ(ListedSelection(*list), step.selected) << step.what;
        }
        dialogtest::ClickCentre(display, dlg->GetDlgItem(IDCANCEL));
    });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, kDevicesCommand);
    AfxPumpPending();
    script.DestroyWindow();
    EXPECT_TRUE(ran);
}

}  // namespace
