// The step-record keypad window on the headless display: which key and which button gives which
// command, what reaches the recorder (a stand-in that owns one keypad window), the buttons' looks
// and the window's layout.
#include "playback/StepRecordKeypad.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Clock.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace step_keypad_test {

// The recorder as the keypad sees it: its keypad window and the commands it got.
class CStandInRecorder : public IStepRecordTarget {
public:
    CStepRecWnd* GetStepKeypad() const override { return keypad; }
    void OnStepCommand(int command) override { commands.push_back(command); }
    CStepRecWnd* keypad = nullptr;
    std::vector<int> commands;
};

CStandInRecorder* g_recorder = nullptr;
IStepRecordTarget* FindStandIn() { return g_recorder; }

class StepRecordKeypadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
        app.m_pMainWnd = &frame;
        g_recorder = &recorder;
        SetStepRecordTargetFinder(&FindStandIn);
    }
    void TearDown() override
    {
        SetStepRecordTargetFinder(nullptr);
        g_recorder = nullptr;
        keypad.reset();
        other.reset();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }
    // The recorder's keypad window, shown and active.
    CStepRecWnd& Open()
    {
        keypad = std::make_unique<CStepRecWnd>();
        EXPECT_NE(keypad->GetSafeHwnd(), nullptr);
        recorder.keypad = keypad.get();
        keypad->ShowWindow(SW_SHOW);
        keypad->SetActiveWindow();
        keypad->SetFocus();
        AfxPumpPending();
        return *keypad;
    }
    // The screen point of a pixel of a window's picture.
    static CPoint OnPicture(CStepRecWnd& wnd, CPoint pixel)
    {
        CRect r;
        wnd.GetPicture().GetWindowRect(&r);
        return r.TopLeft() + pixel;
    }
    static CPoint ButtonCentre(CStepRecWnd& wnd, int index)
    {
        return OnPicture(wnd, wnd.GetPicture().GetButtons()[static_cast<size_t>(index)].rect.CenterPoint());
    }
    void Key(UINT vk, bool down)
    {
        display.InjectKey(vk, down);
        AfxPumpPending();
    }
    void Tap(UINT vk)
    {
        Key(vk, true);
        Key(vk, false);
    }
    void Click(CPoint screen)
    {
        display.InjectClick(screen);
        AfxPumpPending();
    }
    // The composed screen's colour at a pixel of the picture.
    COLORREF ScreenPixel(CStepRecWnd& wnd, CPoint pixel)
    {
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        const CPoint p = OnPicture(wnd, pixel);
        return screen.GetPixel(p.x, p.y);
    }
    void Screenshot(const char* name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/step-keypad";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }

    CWinApp app {"Step keypad test"};
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CWnd frame;
    CStandInRecorder recorder;
    std::unique_ptr<CStepRecWnd> keypad;
    std::unique_ptr<CStepRecWnd> other;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

TEST(StepRecordKeys, EachKeyGivesItsCommand)
{
    const struct {
        UINT key;
        bool ctrl;
        int command;
    } table[] = {
        {0x6F, false, 310}, {0x6A, false, 311}, {0x6D, false, 312}, {0x67, false, 313}, {0x68, false, 314},
        {0x69, false, 315}, {0x39, false, 315}, {0x60, false, 316}, {0x61, false, 317}, {0x62, false, 318},
        {0x63, false, 319}, {0x64, false, 320}, {0x65, false, 321}, {0x66, false, 322}, {0x2E, false, 323},
        {0x6E, false, 323}, {0x25, false, 324}, {0x25, true, 326},  {0x27, false, 325}, {0x27, true, 327},
        {0x0D, false, 325}, {0x0D, true, 325},  {0x6B, false, 327}, {0x6B, true, 327},  {0x62, true, 318},
        // Keys without a command: the arrows up and down, letters, the other digits, Space, Escape.
        {0x26, false, 0},   {0x28, false, 0},   {'A', false, 0},    {0x38, false, 0},   {0x20, false, 0},
        {0x1B, false, 0},   {0x6C, false, 0},   {0x70, false, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(GetStepCommandForKey(row.key, row.ctrl), row.command) << std::hex << row.key << " ctrl " << row.ctrl;
}

TEST_F(StepRecordKeypadTest, TheTwentyButtons)
{
    CStepRecWnd& wnd = Open();
    const struct {
        CRect rect;
        int command;
        UINT key;
        int ctrl;
    } table[] = {
        {{150, 14, 199, 49}, 310, 0x6F, 0},   {{200, 14, 249, 49}, 311, 0x6A, 0},   {{250, 14, 298, 49}, 312, 0x6D, 0},
        {{101, 50, 149, 99}, 313, 0x67, 0},   {{150, 50, 199, 99}, 314, 0x68, 0},   {{200, 50, 249, 99}, 315, 0x69, 0},
        {{101, 101, 149, 149}, 320, 0x64, 0}, {{150, 101, 199, 149}, 321, 0x65, 0}, {{200, 101, 249, 149}, 322, 0x66, 0},
        {{101, 150, 149, 199}, 317, 0x61, 0}, {{150, 150, 199, 199}, 318, 0x62, 0}, {{200, 150, 249, 199}, 319, 0x63, 0},
        {{101, 200, 199, 234}, 316, 0x60, 0}, {{200, 200, 249, 234}, 323, 0x6E, 0}, {{8, 53, 37, 80}, 324, 0x25, 0},
        {{58, 53, 87, 80}, 325, 0x27, 0},     {{250, 126, 298, 234}, 325, 0x0D, 0}, {{8, 152, 37, 179}, 326, 0x25, 1},
        {{58, 152, 87, 179}, 327, 0x27, 1},   {{250, 50, 298, 124}, 327, 0x6B, 0},
    };
    const CBtnBmpStatic& picture = wnd.GetPicture();
    ASSERT_EQ(picture.GetButtons().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const CBtnData& b = picture.GetButtons()[i];
        const int index = static_cast<int>(i);
        EXPECT_EQ(b.rect, table[i].rect) << i;
        EXPECT_EQ(b.command, table[i].command) << i;
        EXPECT_EQ(b.key, table[i].key) << i;
        EXPECT_EQ(b.ctrl, table[i].ctrl) << i;
        // Every button is found by its key and at its corners; its right and bottom edges are outside.
        EXPECT_EQ(picture.FindButtonByKey(b.key, b.ctrl), index) << i;
        EXPECT_EQ(picture.HitTest(b.rect.left, b.rect.top), index) << i;
        EXPECT_EQ(picture.HitTest(b.rect.right - 1, b.rect.bottom - 1), index) << i;
        EXPECT_NE(picture.HitTest(b.rect.right - 1, b.rect.bottom), index) << i;
    }
    EXPECT_EQ(picture.HitTest(0, 0), -1);
    EXPECT_EQ(picture.HitTest(50, 120), -1);
    EXPECT_EQ(picture.FindButtonByKey(0x2E, 0), -1);  // Delete has a command but no button
    EXPECT_EQ(picture.FindButtonByKey(0x6B, 1), -1);
    EXPECT_EQ(picture.GetSelected(), 10);
}

// Keys pressed while the window has the focus: Right and Enter both step a beat, numpad + a bar
// with or without Ctrl, Ctrl+Right a bar too; a held key repeats its command.
TEST_F(StepRecordKeypadTest, KeysSendTheirCommandsWhenTheyGoDown)
{
    Open();
    Tap(VK_RIGHT);
    Tap(VK_RETURN);
    Tap(VK_ADD);
    EXPECT_EQ(recorder.commands, (std::vector<int> {325, 325, 327}));
    recorder.commands.clear();
    Key(VK_CONTROL, true);
    Tap(VK_RIGHT);
    Tap(VK_ADD);
    Tap(VK_LEFT);
    Key(VK_CONTROL, false);
    EXPECT_EQ(recorder.commands, (std::vector<int> {327, 327, 326}));
    recorder.commands.clear();
    Key(VK_NUMPAD7, true);
    clock.Advance(600);  // past the keyboard's repeat delay
    AfxPumpPending();
    Key(VK_NUMPAD7, false);
    ASSERT_GE(recorder.commands.size(), 2u);
    for (int command : recorder.commands) EXPECT_EQ(command, 313);
}

// A key with no command goes on to the dialog: Escape closes (hides) the window, sending nothing.
TEST_F(StepRecordKeypadTest, AnUnmappedKeyReachesTheDialog)
{
    CStepRecWnd& wnd = Open();
    MSG letter {};
    letter.hwnd = wnd.GetSafeHwnd();
    letter.message = WM_KEYDOWN;
    letter.wParam = 'Q';
    EXPECT_FALSE(HandleStepKeypadMessage(&letter));
    Tap(VK_ESCAPE);
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_NE(wnd.GetSafeHwnd(), nullptr);  // hidden, not destroyed
}

// Buttons clicked: the command goes when the button is released over it; released elsewhere,
// nothing goes.
TEST_F(StepRecordKeypadTest, AClickReleasedOutsideItsButtonSendsNothing)
{
    CStepRecWnd& wnd = Open();
    Click(ButtonCentre(wnd, 4));
    Click(ButtonCentre(wnd, 16));
    EXPECT_EQ(recorder.commands, (std::vector<int> {314, 325}));
    recorder.commands.clear();

    display.InjectButton(ButtonCentre(wnd, 3), display::Button::Left, true);
    AfxPumpPending();
    EXPECT_EQ(wnd.GetPicture().GetMousePressed(), 3);
    EXPECT_TRUE(wnd.GetPicture().IsPressedShown());
    display.InjectMouseMove(ButtonCentre(wnd, 7));  // onto another button
    AfxPumpPending();
    EXPECT_FALSE(wnd.GetPicture().IsPressedShown());
    display.InjectMouseMove(OnPicture(wnd, CPoint(50, 120)));  // onto no button
    display.InjectButton(OnPicture(wnd, CPoint(50, 120)), display::Button::Left, false);
    AfxPumpPending();
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_EQ(wnd.GetPicture().GetMousePressed(), -1);

    // Pressed on one button and released on another: nothing either.
    display.InjectButton(ButtonCentre(wnd, 3), display::Button::Left, true);
    display.InjectMouseMove(ButtonCentre(wnd, 7));
    display.InjectButton(ButtonCentre(wnd, 7), display::Button::Left, false);
    AfxPumpPending();
    EXPECT_TRUE(recorder.commands.empty());
}

// Only the recorder's own keypad window reaches it; with no recorder keys are not taken.
TEST_F(StepRecordKeypadTest, CommandsReachOnlyTheRecorderWhoseWindowThisIs)
{
    CStepRecWnd& mine = Open();
    other = std::make_unique<CStepRecWnd>();
    other->ShowWindow(SW_SHOW);
    AfxPumpPending();
    SendStepCommand(other.get(), 318);
    Click(ButtonCentre(*other, 10));
    EXPECT_TRUE(recorder.commands.empty());
    SendStepCommand(&mine, 318);
    EXPECT_EQ(recorder.commands, (std::vector<int> {318}));

    // WM_COMMAND 310-327 is taken for the recorder's window; other ids are not.
    MSG command {};
    command.message = WM_COMMAND;
    for (int id : {309, 310, 327, 328}) {
        command.wParam = static_cast<WPARAM>(id);
        EXPECT_EQ(HandleStepKeypadMessage(&command), id >= 310 && id <= 327) << id;
    }
    EXPECT_EQ(recorder.commands, (std::vector<int> {318, 310, 327}));

    // A recorder without a keypad window (not step recording), or none at all: nothing is taken.
    MSG key {};
    key.message = WM_KEYDOWN;
    key.wParam = VK_RIGHT;
    recorder.keypad = nullptr;
    EXPECT_FALSE(HandleStepKeypadMessage(&key));
    g_recorder = nullptr;
    EXPECT_FALSE(HandleStepKeypadMessage(&key));
    EXPECT_EQ(recorder.commands.size(), 3u);
}

// The selected button follows the note-value keys and buttons (0-12) only.
TEST_F(StepRecordKeypadTest, NumpadTwoSelectsButtonTenAndLeftDoesNotChangeIt)
{
    CStepRecWnd& wnd = Open();
    const CBtnBmpStatic& picture = wnd.GetPicture();
    Tap(VK_NUMPAD3);
    EXPECT_EQ(picture.GetSelected(), 11);
    Key(VK_NUMPAD2, true);
    EXPECT_EQ(picture.GetKeyPressed(), 10);
    EXPECT_EQ(picture.GetSelected(), 10);
    Key(VK_NUMPAD2, false);
    EXPECT_EQ(picture.GetKeyPressed(), -1);
    EXPECT_EQ(picture.GetSelected(), 10);
    Key(VK_LEFT, true);
    EXPECT_EQ(picture.GetKeyPressed(), 14);
    EXPECT_EQ(picture.GetSelected(), 10);
    Key(VK_LEFT, false);
    EXPECT_EQ(picture.GetSelected(), 10);
    // The mouse likewise: a note-value button is selected, a move button is not.
    Click(ButtonCentre(wnd, 12));
    EXPECT_EQ(picture.GetSelected(), 12);
    Click(ButtonCentre(wnd, 19));
    EXPECT_EQ(picture.GetSelected(), 12);
    Tap(VK_DELETE);  // take back has a command but no button of its own
    EXPECT_EQ(picture.GetSelected(), 12);
    EXPECT_EQ(recorder.commands, (std::vector<int> {319, 318, 324, 316, 327, 323}));
}

// The looks: a hovered button is raised (white top and left, grey bottom and right), a pressed and
// the selected one sunken (grey top and left, white bottom and right, the picture a pixel lower).
TEST_F(StepRecordKeypadTest, RaisedSunkenAndSelectedButtons)
{
    CStepRecWnd& wnd = Open();
    const std::vector<CBtnData>& buttons = wnd.GetPicture().GetButtons();
    auto expectFrame = [&](int index, bool sunken, const char* what) {
        const CRect r = buttons[static_cast<size_t>(index)].rect;
        const COLORREF topLeft = sunken ? kGrey : kWhite;
        const COLORREF bottomRight = sunken ? kWhite : kGrey;
        AfxPumpPending();
        CBitmap screen;
        display.ComposeScreen(&screen);
        auto at = [&](int x, int y) {
            const CPoint p = OnPicture(wnd, CPoint(x, y));
            return screen.GetPixel(p.x, p.y);
        };
        for (int inset : {0, 1}) {
            EXPECT_EQ(at(r.left + inset, r.CenterPoint().y), topLeft) << what << " left " << inset;
            EXPECT_EQ(at(r.CenterPoint().x, r.top + inset), topLeft) << what << " top " << inset;
            EXPECT_EQ(at(r.right - 1 - inset, r.CenterPoint().y), bottomRight) << what << " right " << inset;
            EXPECT_EQ(at(r.CenterPoint().x, r.bottom - 1 - inset), bottomRight) << what << " bottom " << inset;
        }
    };
    // At first only the selected button (10, the quarter) is drawn, sunken.
    expectFrame(10, true, "selected");
    Screenshot("selected");

    display.InjectMouseMove(ButtonCentre(wnd, 6));
    AfxPumpPending();
    EXPECT_EQ(wnd.GetPicture().GetHover(), 6);
    expectFrame(6, false, "hovered");
    Screenshot("raised");

    // Pressed and held: sunken, its picture a pixel down and to the right.
    const CRect r = buttons[16].rect;
    const CPoint probe(r.left + 10, r.top + 10);
    const COLORREF before = ScreenPixel(wnd, probe);
    const COLORREF aboveLeft = ScreenPixel(wnd, probe - CSize(1, 1));
    display.InjectButton(ButtonCentre(wnd, 16), display::Button::Left, true);
    AfxPumpPending();
    expectFrame(16, true, "pressed");
    EXPECT_EQ(ScreenPixel(wnd, probe), aboveLeft);
    Screenshot("sunken");
    display.InjectButton(ButtonCentre(wnd, 16), display::Button::Left, false);
    AfxPumpPending();
    EXPECT_EQ(ScreenPixel(wnd, probe), before);
    expectFrame(16, false, "hovered after release");
    expectFrame(10, true, "still selected");
}

// After Setup the picture is the bitmap's size, Close moves by the picture's growth, the check box
// moves down and widens with it and the window grows by as much; the window starts hidden.
TEST_F(StepRecordKeypadTest, LayoutAfterSetup)
{
    CDialog plain(IDD_CHECKED_WINDOW, &frame);
    ASSERT_TRUE(plain.Create(IDD_CHECKED_WINDOW, &frame));
    auto rectOf = [](CWnd& dialog, int id) {
        CRect r;
        dialog.GetDlgItem(id)->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        return r;
    };
    const CRect picture0 = rectOf(plain, IDC_CHECKED_WINDOW_PICTURE);
    const CRect check0 = rectOf(plain, IDC_CHECKED_WINDOW_CHECK);
    const CRect close0 = rectOf(plain, IDCANCEL);
    CRect window0;
    plain.GetWindowRect(&window0);

    keypad = std::make_unique<CStepRecWnd>();
    CStepRecWnd& wnd = *keypad;
    ASSERT_NE(wnd.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.GetParent(), &frame);
    EXPECT_EQ(wnd.GetPicture().GetImageSize(), CSize(306, 241));
    const CRect picture = rectOf(wnd, IDC_CHECKED_WINDOW_PICTURE);
    EXPECT_EQ(picture, CRect(picture0.TopLeft(), CSize(306, 241)));
    const CSize d = picture.BottomRight() - picture0.BottomRight();
    EXPECT_GT(d.cx, 0);
    EXPECT_GT(d.cy, 0);
    EXPECT_EQ(rectOf(wnd, IDCANCEL), close0 + CPoint(d.cx, d.cy));
    EXPECT_EQ(rectOf(wnd, IDC_CHECKED_WINDOW_CHECK),
              CRect(check0.left, check0.top + d.cy, check0.right + d.cx, check0.bottom + d.cy));
    CRect window;
    wnd.GetWindowRect(&window);
    EXPECT_EQ(window.Size(), window0.Size() + d);
    CString text;
    wnd.GetWindowText(text);
    EXPECT_STREQ(text, "Step Time Recording Keyboard");
    wnd.GetDlgItem(IDC_CHECKED_WINDOW_CHECK)->GetWindowText(text);
    EXPECT_STREQ(text, "Do not display this window in the future");
    // Nothing of the window leaves it.
    CRect client;
    wnd.GetClientRect(&client);
    for (int id : {IDC_CHECKED_WINDOW_PICTURE, IDC_CHECKED_WINDOW_CHECK, IDCANCEL}) {
        CRect r = rectOf(wnd, id);
        r.IntersectRect(r, client);
        EXPECT_EQ(r, rectOf(wnd, id)) << id;
    }
    plain.DestroyWindow();

    wnd.ShowWindow(SW_SHOW);
    Screenshot("window");
}

// Close takes the check box and hides the window; Setup without its strings or bitmap makes nothing.
TEST_F(StepRecordKeypadTest, CloseHidesAndKeepsTheCheckBox)
{
    CStepRecWnd& wnd = Open();
    CWnd* check = wnd.GetDlgItem(IDC_CHECKED_WINDOW_CHECK);
    CRect r;
    check->GetWindowRect(&r);
    Click(CPoint(r.left + 5, r.CenterPoint().y));
    wnd.GetDlgItem(IDCANCEL)->GetWindowRect(&r);
    Click(r.CenterPoint());
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.GetCheck(), 1);
    EXPECT_TRUE(recorder.commands.empty());

    for (UINT missing : {1u, 2u, 3u}) {
        CCheckedWindow broken(&frame);
        EXPECT_FALSE(broken.Setup(missing == 1 ? 9 : IDS_STEP_KEYPAD_TITLE, missing == 2 ? 9 : IDS_STEP_KEYPAD_HIDE,
                                  missing == 3 ? 9 : IDB_STEP_KEYPAD, true))
            << missing;
        EXPECT_EQ(broken.GetSafeHwnd(), nullptr) << missing;
    }
}

}  // namespace step_keypad_test
