// The common ground of the dialog test fixtures: the program's resources on a headless display
// with a virtual clock, a main window that runs a script once the next modal dialog is up (the
// message boxes shown as dialogs where asked), clicks as the user gives them, screenshots into
// the build tree and a check that no control leaves its dialog or cuts its text.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBoxDialog.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"
#include "tests/platform/ui/ScriptWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace dialogtest {

// Presses a window (a dialog's button) with a click at its centre, as the user does.
inline void ClickCentre(display::CHeadlessDisplay& display, CWnd* w)
{
    ASSERT_NE(nullptr, w);
    CRect r;
    w->GetWindowRect(&r);
    display.InjectClick(r.CenterPoint());
    AfxPumpPending();
}

// A key pressed and released, then the messages it made handled.
inline void PressKey(display::CHeadlessDisplay& display, UINT vk)
{
    display.InjectKey(vk, true);
    display.InjectKey(vk, false);
    AfxPumpPending();
}

// A key pressed while a modifier (Shift, Ctrl, Alt) is held.
inline void PressKeyWith(display::CHeadlessDisplay& display, UINT modifier, UINT vk)
{
    display.InjectKey(modifier, true);
    AfxPumpPending();
    PressKey(display, vk);
    display.InjectKey(modifier, false);
    AfxPumpPending();
}

// The text of the tool tip that shows once the pointer has rested on the middle of a window for
// a while on the virtual clock; empty when none shows there.
inline CString ToolTipShownOver(display::CHeadlessDisplay& display, CVirtualClock& clock, CWnd* w)
{
    if (!w) return CString();
    CRect r;
    w->GetWindowRect(&r);
    const CPoint at = r.CenterPoint();
    display.InjectMouseMove(at);
    AfxPumpPending();
    for (int t = 0; t < 800; t += 10) {
        clock.Advance(10);
        AfxPumpPending();
    }
    // A tip shows just below the pointer.
    CWnd* below = CWnd::WindowFromPoint(CPoint(at.x + 4, at.y + 24));
    CString text;
    if (below && below->IsKindOf(RUNTIME_CLASS(CToolTipCtrl))) below->GetWindowText(text);
    return text;
}

// The program's resources on the display with the virtual clock, no message box shown or answered.
inline ::testing::AssertionResult InstallDialogGround(display::CHeadlessDisplay& display, CVirtualClock& clock)
{
    if (!UseSourceResources())
        return ::testing::AssertionFailure() << "the program's resources did not load";
    AfxSetDisplay(&display);
    SetUiClock(&clock);
    CMessageBoxService::Instance().ClearShown();
    CMessageBoxService::Instance().ClearAnswers();
    return ::testing::AssertionSuccess();
}

// Takes what is pending, then puts the real clock and no display back.
inline void RemoveDialogGround()
{
    AfxPumpPending();
    SetUiClock(nullptr);
    AfxSetDisplay(nullptr);
}

// What the clipping check allows: the room a button's text leaves beside it, by kind of button,
// and how texts and lists are measured.
struct ClipCheck {
    // Named in every message; the template's id when empty.
    std::string name;
    int pushButtonMargin = 6;
    int groupBoxMargin = 18;
    // Check boxes and radio buttons: their box beside the text.
    int checkMargin = 18;
    // The room a combo box's items leave beside them; negative: the items are not measured.
    int comboItemMargin = -1;
    // A text measured line by line: its widest line against the width, the lines' heights added.
    bool lineByLine = false;
    // Hidden controls must lie inside the client area too.
    bool placeHidden = true;
    // A group box's text height is held against its height.
    bool groupBoxHeight = true;
};

// The widest line of a text (without the mnemonic marks) and its height: all its lines', or the
// text as one line.
inline CSize LabelSize(CDC& dc, const CString& text, bool lineByLine)
{
    std::string all = text.GetString();
    all.erase(std::remove(all.begin(), all.end(), '&'), all.end());
    if (!lineByLine)
        return dc.GetTextExtent(CString(all.c_str()));
    CSize size(0, 0);
    size_t start = 0;
    while (true) {
        const size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const CSize extent = dc.GetTextExtent(CString(line.c_str()));
        size.cx = std::max(size.cx, extent.cx);
        size.cy += extent.cy;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return size;
}

// The dialog's children follow its template one to one; each lies inside the client area, and
// each shown label's or button's text, and each combo box's items, fit it whole.
inline void ExpectNothingClipped(CDialog& dlg, const ClipCheck& check = {})
{
    const CDialogTemplate* t = CResourceSet::Instance().FindDialog(dlg.m_nIDTemplate);
    ASSERT_NE(nullptr, t) << check.name;
    const std::string name = check.name.empty() ? std::to_string(t->id) : check.name;
    CRect client;
    dlg.GetClientRect(&client);
    CClientDC dc(&dlg);
    CWnd* w = dlg.GetWindow(GW_CHILD);
    for (size_t index = 0; index < t->controls.size() || w; ++index, w = w->GetWindow(GW_HWNDNEXT)) {
        ASSERT_LT(index, t->controls.size()) << name << " has more children than its template";
        const CControlTemplate& c = t->controls[index];
        ASSERT_NE(nullptr, w) << name << " has no child for the control at line " << c.line;
        ASSERT_EQ(c.id, static_cast<int>(static_cast<short>(w->GetDlgCtrlID()))) << name << " child " << index;
        const bool shown = w->IsWindowVisible() != FALSE;
        if (!shown && !check.placeHidden)
            continue;
        CRect r;
        w->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        CString text;
        w->GetWindowText(text);
        const std::string what = name + " control " + std::to_string(w->GetDlgCtrlID()) + " \"" + text.GetString() +
                                 "\" at line " + std::to_string(c.line);
        EXPECT_TRUE(client.left <= r.left && r.right <= client.right && client.top <= r.top && r.bottom <= client.bottom)
            << what << " leaves the dialog";
        if (!shown)
            continue;
        CFont* font = w->GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        const DWORD kind = w->GetStyle() & 0x0F;
        int margin = -1;
        if (c.kind == ControlClass::Button) {
            margin = (kind == BS_GROUPBOX) ? check.groupBoxMargin
                     : (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) ? check.pushButtonMargin
                                                                          : check.checkMargin;
        } else if (c.kind == ControlClass::Static) {
            margin = 0;
        }
        if (margin >= 0 && !text.IsEmpty()) {
            const CSize size = LabelSize(dc, text, check.lineByLine);
            EXPECT_LE(size.cx + margin, r.Width()) << what << " is cut";
            if (check.groupBoxHeight || kind != BS_GROUPBOX) {
                EXPECT_LE(size.cy, r.Height()) << what;
            }
        }
        if (c.kind == ControlClass::ComboBox && check.comboItemMargin >= 0) {
            const int count = static_cast<int>(w->SendMessage(CB_GETCOUNT));
            for (int i = 0; i < count; ++i) {
                char buffer[256] = {};
                w->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
                const CString item(buffer);
                EXPECT_LE(dc.GetTextExtent(item).cx + check.comboItemMargin, r.Width()) << what << " item " << item.GetString();
            }
        }
        if (old)
            dc.SelectObject(old);
    }
}

class DialogFixture : public ::testing::Test {
protected:
    struct Options {
        const char* appName;
        CRect frameRect;
        // Message boxes come up as dialogs the script can drive.
        bool boxDialogs;
        // The folder below the test output that takes the screenshots.
        const char* screenshotDir;
    };
    explicit DialogFixture(const Options& options) : app(options.appName), m_options(options) {}

    void SetUp() override
    {
        ASSERT_TRUE(InstallDialogGround(display, clock));
        if (m_options.boxDialogs) AfxInstallMessageBoxDialog();
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, m_options.frameRect, nullptr, 0));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        if (m_options.boxDialogs) AfxRemoveMessageBoxDialog();
        frame.script = nullptr;
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        RemoveDialogGround();
    }

public:
    // Runs the script inside the next modal loop.
    void WhenUp(std::function<void()> script) { frame.RunWhenUp(std::move(script)); }
    void Click(CWnd* w) { ClickCentre(display, w); }
    void Screenshot(const char* name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/" + m_options.screenshotDir;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }

    CWinApp app;
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CScriptWnd frame;

private:
    Options m_options;
};

}  // namespace dialogtest
