// A real plug-in's editor on a private Xvfb server (no window manager): Debian's LSP stereo limiter
// draws its own X window inside the editor dialog, hiding the dialog hides it, and closing the device
// destroys both before it returns. Skipped when Xvfb cannot start or the plug-in is not installed.
#include "platform/core/SanitizerBuild.h"
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/display/X11Display.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/sys/Registry.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstHost.h"
#include "playback/vst/VstWindows.h"
#include "tests/platform/display/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(KANTOREL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr const char* kLimiter = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";

class CSettingsOwner : public IPropertiesOwner {};

// The server process is shared by the suite, while each test opens two connections to it:
// m_display carries the window layer under test, and m_peer is an independent X client used for
// looking. Asking through m_peer shows what the server holds, not what the window layer believes.
class VstEditorX11Test : public testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    // A skip or a failed assertion leaves at once, yet GoogleTest still runs TearDown, so TearDown
    // has to cope with a half-built fixture and tests pointers, m_config and flags before it
    // undoes a step.
    void SetUp() override {
        if (s_name.empty()) GTEST_SKIP() << "no private Xvfb could start (install xvfb)";
        struct stat info {};
        if (stat(kLimiter, &info) != 0 || !S_ISREG(info.st_mode)) GTEST_SKIP() << "plug-in not installed: " << kLimiter;
#if defined(KANTOREL_ADDRESS_SANITIZER)
        __lsan_disable();  // what the plug-in and its toolkit keep is theirs
        m_lsanDisabled = true;
#endif
        ASSERT_TRUE(UseSourceResources());
        std::string error;
        m_display = display::CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        AfxSetDisplay(m_display.get());
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
        // The plug-in opens its own connection to the display the environment names.
        if (const char* old = std::getenv("DISPLAY")) m_oldDisplay = old;
        // An empty m_oldDisplay stands for a variable that was not set, so this separate flag is
        // what tells TearDown that DISPLAY was changed at all.
        m_displaySet = true;
        setenv("DISPLAY", s_name.c_str(), 1);
        m_config = std::filesystem::temp_directory_path() / ("kvstx11-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config);
        if (const char* old = std::getenv("KANTOREL_CONFIG_DIR")) m_oldConfig = old;
        setenv("KANTOREL_CONFIG_DIR", m_config.c_str(), 1);
        RegReloadAll();
        RegisterApplicationHiddenSettings(m_settings, CAppCatalogueEnvironment());
        SetApplicationProperties(&m_settings);
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 620, 420), nullptr, 0));
        m_app.m_pMainWnd = &m_frame;
    }
    // The player is deleted first, while its parent window and the display still exist; deleting
    // null does nothing. The frame follows and pending events are pumped. Only then is the display
    // detached from the window layer and closed, so the layer is not left with a pointer to a dead
    // connection.
    void TearDown() override {
        delete CNativeSoundsPlayer::GetPlayer();
        m_app.m_pMainWnd = nullptr;
        if (m_frame.GetSafeHwnd() != nullptr) m_frame.DestroyWindow();
        AfxPumpPending();
        SetApplicationProperties(nullptr);
        if (m_display) AfxSetDisplay(nullptr);
        m_display.reset();
        if (m_peer) XCloseDisplay(m_peer);
        if (m_displaySet) {
            if (m_oldDisplay.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        }
        if (!m_config.empty()) {
            if (m_oldConfig.empty())
                unsetenv("KANTOREL_CONFIG_DIR");
            else
                setenv("KANTOREL_CONFIG_DIR", m_oldConfig.c_str(), 1);
            RegReloadAll();
            std::filesystem::remove_all(m_config);
        }
#if defined(KANTOREL_ADDRESS_SANITIZER)
        if (m_lsanDisabled) __lsan_enable();
#endif
    }

    // Runs the window layer's loop and the plug-ins' idle time until pred holds or the time is up.
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            AfxPumpPending();
            if (CVstHost* host = CVstHost::GetHost()) host->Idle();
            if (pred()) return true;
            m_display->Wait(20ms);
        }
        // The last wait can end past the limit with events still queued, so they are served and
        // pred gets a final try before failure is reported.
        AfxPumpPending();
        return pred();
    }
    // Gives -1 when the window cannot be queried, which differs from the three X states.
    // IsViewable requires the ancestors to be mapped as well: a mapped child of an unmapped dialog
    // is IsUnviewable.
    int MapState(unsigned long xid) {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_peer, xid, &a) ? a.map_state : -1;
    }
    std::vector<unsigned long> Children(unsigned long xid) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<unsigned long> out;
        if (XQueryTree(m_peer, xid, &root, &parent, &children, &count)) {
            out.assign(children, children + count);
            if (children) XFree(children);
        }
        return out;
    }
    // Distinct pixel values of the window's area as the server shows it.
    size_t Colours(unsigned long xid) {
        XWindowAttributes a{};
        // XGetImage raises BadMatch on a window that is not viewable, so such a window counts as 0
        // colours, which also fails the caller's threshold.
        if (!XGetWindowAttributes(m_peer, xid, &a) || a.map_state != IsViewable) return 0;
        XImage* image = XGetImage(m_peer, xid, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!image) return 0;
        std::set<unsigned long> seen;
        // Every second column and row is enough to tell a drawing from a flat fill and reads a
        // quarter of the pixels: a 400 by 200 area takes 200 * 100 = 20000 samples.
        for (int y = 0; y < a.height; y += 2)
            for (int x = 0; x < a.width; x += 2) seen.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        return seen.size();
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    std::unique_ptr<display::CX11Display> m_display;
    Display* m_peer = nullptr;
    CWinApp m_app{"VstEditorX11Test"};
    CWnd m_frame;
    CSettingsOwner m_settings;
    std::filesystem::path m_config;
    std::string m_oldConfig;
    std::string m_oldDisplay;
    bool m_displaySet = false;
    bool m_lsanDisabled = false;
};

TEST_F(VstEditorX11Test, EditorDrawsInsideItsDialogHidesAndGoesWithTheDevice) {
    // The setting counts only lines ended by a line feed as entries, so without the appended one
    // the plug-in list would be empty.
    m_settings.SetHiddenString(PROP_VST_PLUGIN_PATH, CString((std::string(kLimiter) + "\n").c_str()));
    const int errors = display::CX11Display::ErrorCount();
    void* handle = nullptr;
    ASSERT_EQ(OpenVstDevice(&handle, 0, 0, 0, 0), 0u);
    auto* player = static_cast<CNativeSoundsPlayer*>(handle);
    ASSERT_TRUE(player->ShowEditor(0));
    CVstEditorWnd* editor = player->GetEditorWindow(0);
    ASSERT_NE(editor, nullptr);
    const HWND editorHwnd = editor->GetSafeHwnd();
    const unsigned long dialog = GetNativeWindowHandle(editor);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(editor->GetEditorWindow()->GetNativeHandle(), reinterpret_cast<void*>(dialog));
    // The plug-in's own window: a child of the dialog's, shown with it and drawn.
    unsigned long plugin = 0;
    // The plug-in maps and draws over its own connection, at its own pace, so both are polled. The
    // variable keeps the last viewable child found, and eight distinct pixel values separate a
    // drawn face from a flat fill, which gives 1.
    ASSERT_TRUE(PumpUntil([&] {
        for (unsigned long child : Children(dialog))
            if (MapState(child) == IsViewable) plugin = child;
        return plugin != 0 && Colours(plugin) >= 8;
    })) << "the plug-in's window is not shown inside the dialog, or it is blank";
    EXPECT_TRUE(player->IsEditorVisible(0));
    ui::WindowData* w = ui::WindowTable::Instance().Find(editorHwnd);
    ASSERT_NE(w, nullptr);
    const std::string shots = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/vst-x11";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(m_display->SaveWindowImage(w->displayWindow, shots + "/limiter-editor.png"));

    ASSERT_TRUE(player->HideEditor(0));
    EXPECT_FALSE(player->IsEditorVisible(0));
    EXPECT_TRUE(PumpUntil([&] { return MapState(dialog) == IsUnmapped; }));
    // IsUnmapped and IsUnviewable both pass: the plug-in's window may stay mapped itself as long
    // as its hidden parent keeps it off the screen.
    EXPECT_NE(MapState(plugin), IsViewable);

    // Closing the device destroys the dialog and the plug-in's window before it returns, on this
    // (the GUI) thread.
    EXPECT_EQ(CloseVstDevice(handle), 0u);
    // Nothing is pumped between the close and these checks, so destruction postponed to a later
    // turn of the loop would fail them.
    EXPECT_FALSE(::IsWindow(editorHwnd));
    XSync(m_peer, False);
    // Without a window manager a top-level window is not reparented, so a surviving dialog would
    // be a direct child of the root, and the plug-in's window would be one level below it.
    for (unsigned long top : Children(DefaultRootWindow(m_peer))) EXPECT_NE(top, dialog);
    for (unsigned long top : Children(DefaultRootWindow(m_peer)))
        for (unsigned long child : Children(top)) EXPECT_NE(child, plugin);
    EXPECT_EQ(display::CX11Display::ErrorCount(), errors);
}

}  // namespace
