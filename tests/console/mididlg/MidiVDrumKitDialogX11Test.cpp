// The drum kit's dialog on a private Xvfb server (no window manager), keys typed with xdotool: each
// key taken for a new row gets the key code and the name the headless display gives the same key,
// modifiers included, and OK saves those codes. Skipped when Xvfb or xdotool is missing.
#include "console/mididlg/MidiVDrumKitDialog.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/InstrumentNames.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/display/X11Display.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/display/PrivateXvfb.h"
#include "tests/platform/ui/ScriptWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace drumkitx11test {

using namespace std::chrono_literals;

constexpr int kAdd = 1027;
constexpr int kInstruments = 1136;

struct KeyCase {
    const char* xdotool;  // the key as xdotool names it
    WORD code;            // the key code the dialog takes
    int note;             // the drum the row is given (each row its own)
};

const KeyCase kCases[] = {
    {"q", 'Q', 60},
    {"shift+z", static_cast<WORD>('Z' | DRUM_KEY_SHIFT), 61},
    {"ctrl+shift+z", static_cast<WORD>('Z' | DRUM_KEY_SHIFT | DRUM_KEY_CTRL), 62},
    {"comma", static_cast<WORD>(VK_OEM_COMMA), 63},
    {"bracketleft", static_cast<WORD>(VK_OEM_4), 64},
    {"7", '7', 65},
    {"F5", static_cast<WORD>(VK_F1 + 4), 66},
    {"Right", static_cast<WORD>(VK_RIGHT), 67},
};

class VDrumKitDialogX11Test : public testing::Test {
protected:
    static void SetUpTestSuite() { s_name = xvfb_test::StartPrivateXvfb(s_server); }
    static void TearDownTestSuite() { xvfb_test::StopPrivateXvfb(s_server); }

    void SetUp() override
    {
        if (s_name.empty()) GTEST_SKIP() << "no private Xvfb could start (install xvfb): the drum kit's X11 test is skipped";
        if (!Xdotool("version")) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(UseSourceResources());
        m_settings.CreateHiddenTree(false);
        for (int n = 0; n < 128; ++n) m_settings.AddDword(PROP_DRUM_KIT_KEY_FIRST + n, false, 0);
        SetApplicationProperties(&m_settings);
        // The names the headless display gives the keys, before the X server's keymap is used.
        AfxSetDisplay(&m_headless);
        for (const KeyCase& c : kCases) m_headlessRows.emplace_back(CMidiVDrumKitDialog::RowText(c.code, c.note).GetString());
        AfxSetDisplay(nullptr);
        std::string error;
        m_display = display::CX11Display::Open(s_name.c_str(), &error);
        ASSERT_TRUE(m_display) << error;
        AfxSetDisplay(m_display.get());
        AfxRegisterControlClasses();
        m_peer = XOpenDisplay(s_name.c_str());
        ASSERT_TRUE(m_peer);
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Kit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 700, 560), nullptr, 0));
        GetVirtualDrumKit().GetKeyMap().RemoveAll();
    }
    void TearDown() override
    {
        if (m_parent.m_hWnd) m_parent.DestroyWindow();
        AfxPumpPending();
        DeleteVirtualDrumKit();
        SetApplicationProperties(nullptr);
        if (m_display) AfxSetDisplay(nullptr);
        m_display.reset();
        if (m_peer) XCloseDisplay(m_peer);
    }

    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            AfxPumpPending();
            if (pred()) return true;
            m_display->Wait(20ms);
        }
        AfxPumpPending();
        return pred();
    }
    unsigned long XidOf(HWND h)
    {
        ui::WindowData* w = ui::WindowTable::Instance().Find(h);
        return w ? m_display->GetXWindow(w->displayWindow) : 0;
    }
    unsigned long XFocus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_peer, &focus, &revert);
        return focus;
    }
    bool Xdotool(const std::string& args)
    {
        const std::string cmd = "DISPLAY=" + s_name + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    static std::string Row(CMidiVDrumKitDialog& dlg, int note)
    {
        CListBox& list = dlg.GetList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            if (text.Find(GetDrumName(note, 7)) == 0) return text.GetString();
        }
        return "no row of note " + std::to_string(note);
    }

    static inline pid_t s_server = 0;
    static inline std::string s_name;
    CWinApp m_app {"Kit"};  // its loop gives the dialog the keys first
    display::CHeadlessDisplay m_headless;
    std::unique_ptr<display::CX11Display> m_display;
    Display* m_peer = nullptr;
    dialogtest::CScriptWnd m_parent;
    IPropertiesOwner m_settings;
    std::vector<std::string> m_headlessRows;
};

TEST_F(VDrumKitDialogX11Test, TypedKeysGetTheHeadlessNamesAndOkSavesTheirCodes)
{
    CMidiVDrumKitDialog dlg(&m_parent);
    std::vector<std::string> rows;
    // The keys, each into a new row; a failed step leaves the rest out, and the dialog closes in
    // every case.
    const auto typeKeys = [&] {
        const unsigned long xid = XidOf(dlg.m_hWnd);
        ASSERT_TRUE(PumpUntil([&] { return xid != 0 && XFocus() == xid; })) << "the dialog did not take the keyboard";
        for (const KeyCase& c : kCases) {
            SCOPED_TRACE(c.xdotool);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), 0);
            ASSERT_TRUE(dlg.IsWaitingForKey());
            ASSERT_TRUE(Xdotool(std::string("key ") + c.xdotool));
            ASSERT_TRUE(PumpUntil([&] { return !dlg.IsWaitingForKey(); })) << "the key did not arrive";
            ASSERT_TRUE(dlg.IsChangingInstrument());
            CWnd* combo = dlg.GetDlgItem(kInstruments);
            combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(c.note));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kInstruments, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
            rows.push_back(Row(dlg, c.note));
        }
    };
    m_parent.RunWhenUp([&] {
        typeKeys();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // OK refused (nothing saved): the dialog is closed all the same.
        if (AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + kCases[0].note) == 0) dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(m_headlessRows, rows);
    for (const KeyCase& c : kCases) EXPECT_EQ(c.code, AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + c.note)) << c.xdotool;
}

}  // namespace drumkitx11test
