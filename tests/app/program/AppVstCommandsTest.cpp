// The main frame's VST commands: the setup dialog keeps the velocity option, the editor command
// follows the player's first editor, and idle time reaches open editors.
#include "AppTestSupport.h"

#include "app/program/MainFrame.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/WinThread.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "tests/platform/ui/ScriptWindow.h"

#include <cstring>
#include <memory>

namespace {

using apptest::HeadlessAppFixture;

constexpr UINT kSetupCommand = 22443;
constexpr UINT kEditorCommand = 32809;
constexpr int kVelocityCheckBox = 2124;

// An in-process instrument with an editor; counts its editor's idle calls.
struct EditorPlugin {
    static inline AEffect effect{};
    static inline ERect rect{0, 0, 120, 160};
    static inline int idles = 0;

    static intptr_t Dispatcher(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
        switch (opcode) {
        case effEditGetRect: *static_cast<ERect**>(ptr) = &rect; return 1;
        case effEditOpen: return 1;
        case effEditIdle: ++idles; return 1;
        default: return 0;
        }
    }
    static AEffect* Entry(audioMasterCallback) {
        effect = AEffect{};
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatcher;
        effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsHasEditor;
        return &effect;
    }
};

class AppVstCommands : public HeadlessAppFixture {
protected:
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(App().m_pMainWnd); }
    static std::pair<bool, int> Update(CFrameWnd* frame, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }
};

TEST_F(AppVstCommands, EditorCommandFollowsTheFirstEditor) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    EXPECT_EQ(Update(frame, kEditorCommand), std::make_pair(false, 0));
    frame->SendMessage(WM_COMMAND, kEditorCommand);  // nothing to do without a player

    auto player = std::make_unique<CNativeSoundsPlayer>();
    auto* plugin = new CVstPlugin;
    ASSERT_TRUE(player->AddPlugin(plugin));
    ASSERT_TRUE(plugin->Bind(&EditorPlugin::Entry));
    ASSERT_TRUE(plugin->CreateInstance());
    EXPECT_EQ(Update(frame, kEditorCommand), std::make_pair(true, 0));
    frame->SendMessage(WM_COMMAND, kEditorCommand);
    EXPECT_TRUE(player->IsEditorVisible(0));
    EXPECT_EQ(Update(frame, kEditorCommand), std::make_pair(true, 1));
    // The program's idle time keeps the open editor going and asks for more.
    EditorPlugin::idles = 0;
    EXPECT_TRUE(App().OnIdle(0));
    EXPECT_EQ(EditorPlugin::idles, 1);
    frame->SendMessage(WM_COMMAND, kEditorCommand);
    EXPECT_FALSE(player->IsEditorVisible(0));
    EXPECT_EQ(Update(frame, kEditorCommand), std::make_pair(true, 0));
    player->Stop();
    player.reset();
    EXPECT_EQ(Update(frame, kEditorCommand), std::make_pair(false, 0));
}

// The option is stored back whatever the dialog's end.
TEST_F(AppVstCommands, SetupKeepsTheVelocityOption) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    EXPECT_TRUE(Update(frame, kSetupCommand).first);
    App().SetHiddenBool(PROP_VELOCITY_AS_MODULATION, true);
    dialogtest::CScriptWnd script;
    ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    bool seen = false;
    script.RunWhenUp([&] {
        CNativePlaybackSetupDialog* dialog = CNativePlaybackSetupDialog::GetOpenDialog();
        ASSERT_NE(dialog, nullptr);
        CWnd* check = dialog->GetDlgItem(kVelocityCheckBox);
        seen = check->SendMessage(BM_GETCHECK) == BST_CHECKED;
        check->SendMessage(BM_SETCHECK, BST_UNCHECKED);
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
    });
    frame->SendMessage(WM_COMMAND, kSetupCommand);
    EXPECT_TRUE(seen);
    EXPECT_EQ(CNativePlaybackSetupDialog::GetOpenDialog(), nullptr);
    // Cancel does not exchange the check box, so the option keeps the value the dialog started with.
    EXPECT_TRUE(App().GetHiddenBool(PROP_VELOCITY_AS_MODULATION));
    // OK takes the check box's state.
    script.RunWhenUp([&] {
        CNativePlaybackSetupDialog* dialog = CNativePlaybackSetupDialog::GetOpenDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->GetDlgItem(kVelocityCheckBox)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
        dialog->SendMessage(WM_COMMAND, IDOK);
    });
    frame->SendMessage(WM_COMMAND, kSetupCommand);
    EXPECT_FALSE(App().GetHiddenBool(PROP_VELOCITY_AS_MODULATION));
    script.DestroyWindow();
}

}  // namespace
