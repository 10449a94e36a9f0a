// Tool boxes, their buttons and sliders, and the mini console, in a frame on the headless display.
#include "ui/toolbox/MiniConsole.h"
#include "ui/toolbox/ToolBox.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The frame's command map covers these ids as one range from ID_CHECKED to ID_SLIDER, so an id
// added here has to stay between the two to be recorded.
constexpr UINT ID_CHECKED = 34001;
constexpr UINT ID_DISABLED_CHECKED = 34002;
constexpr UINT ID_PLAIN = 34003;
constexpr UINT ID_UNHANDLED = 34004;
constexpr UINT ID_SLIDER = 34005;

// A frame that records the commands it receives and answers the update of a few.
class CBoxFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    // One switch for the update of the transport buttons, which lets a test set it against the
    // console's own enabling.
    bool enableMini = true;

protected:
    void OnCmd(UINT id) { commands.push_back(id); }
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    void OnUpdateDisabledChecked(CCmdUI* ui)
    {
        ui->Enable(FALSE);
        // Checked although disabled, so that a test can see which of the two decides the picture.
        ui->SetCheck(1);
    }
    void OnUpdatePlain(CCmdUI* ui) { ui->Enable(TRUE); }
    void OnUpdateMini(CCmdUI* ui) { ui->Enable(enableMini); }
    DECLARE_MESSAGE_MAP()
};
// ID_UNHANDLED and ID_SLIDER get a command handler through the range but no update handler of
// their own; the update test relies on that difference.
BEGIN_MESSAGE_MAP(CBoxFrame, CFrameWnd)
    ON_COMMAND_RANGE(ID_CHECKED, ID_SLIDER, OnCmd)
    ON_COMMAND_RANGE(ID_MINI_TO_BEGINNING, ID_MINI_TEMPO, OnCmd)
    ON_UPDATE_COMMAND_UI(ID_CHECKED, OnUpdateChecked)
    ON_UPDATE_COMMAND_UI(ID_DISABLED_CHECKED, OnUpdateDisabledChecked)
    ON_UPDATE_COMMAND_UI(ID_PLAIN, OnUpdatePlain)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MINI_TO_BEGINNING, ID_MINI_RECORD, OnUpdateMini)
END_MESSAGE_MAP()

class ToolBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display has to be in place before the frame is created, since the windows are made
        // on it.
        AfxSetDisplay(&display);
        // The test does not delete the frame itself: as in MFC, a frame window frees its object
        // when the window is destroyed.
        frame = new CBoxFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Tools", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 500), nullptr, 0));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        app.m_pMainWnd = frame;
        // Kept apart from the frame so that TearDown can ask whether the window still exists
        // without touching an object that may already be gone.
        hwnd = frame->m_hWnd;
        AfxPumpPending();
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        // Messages still waiting are handled while the display is there; only then is it taken
        // away.
        AfxPumpPending();
        AfxSetDisplay(nullptr);
    }
    void Screenshot(const char* name)
    {
        // Lets pending paint messages run first, so the picture shows the current state.
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/toolbox";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png"));
    }
    // Sends the message straight to the window with client coordinates; the display's pointer does
    // not move and no hit test takes place.
    static void Mouse(CWnd* w, UINT message, UINT flags, int x, int y) { w->SendMessage(message, flags, MAKELPARAM(x, y)); }

    CWinApp app{"ToolBoxTest"};
    display::CHeadlessDisplay display;
    CBoxFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(ToolBoxTest, LayoutFollowsColumnsAndDocking)
{
    struct Row {
        const char* name;
        int columns;
        bool vertical;
        bool separator;
        CSize size;
    };
    // Buttons are 40 pixels square and the box has a margin of 2 on each side. Six buttons in 3
    // columns make two rows: 2 + 3 x 40 + 2 = 124 wide and 2 + 2 x 40 + 2 = 84 high. INT_MAX
    // columns means that no row is broken.
    const Row rows[] = {
        {"one row", INT_MAX, false, false, CSize(2 + 6 * 40 + 2, 2 + 40 + 2)},
        {"columns 3: two rows", 3, false, false, CSize(124, 84)},
        {"vertical dock: one per row", INT_MAX, true, false, CSize(2 + 40 + 2, 2 + 6 * 40 + 2)},
        {"vertical dock with a separator lying flat", INT_MAX, true, true, CSize(2 + 40 + 2, 2 + 6 * 40 + 10 + 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CKRToolBox box;
        ASSERT_TRUE(box.Create(frame, 0x2834, 700));
        box.m_nColumns = row.columns;
        for (int i = 0; i < 6; ++i) {
            box.AddButton(ID_PLAIN, 521, 523, 522, 520);
            // Added after the third button, which makes it control number 3, counted from 0.
            if (i == 2 && row.separator)
                box.AddSeparator();
        }
        // The docked case goes through the dynamic layout, the free ones through the fixed layout;
        // both have to leave their result in GetLastSize.
        const CSize size = row.vertical ? box.CalcDynamicLayout(0, LM_VERTDOCK) : box.CalcFixedLayout(FALSE, TRUE);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(box.GetLastSize(), row.size);
        if (row.separator) {
            CKRToolBoxCtrl* sep = box.GetControls()[3].get();
            EXPECT_EQ(CSize(sep->GetWidth(), sep->GetHeight()), CSize(40, 10));
            // The same separator turns when the box is laid out for a horizontal dock: 40 x 10
            // between stacked buttons, 10 x 40 between buttons side by side.
            box.CalcDynamicLayout(0, LM_HORZDOCK);
            EXPECT_EQ(CSize(sep->GetWidth(), sep->GetHeight()), CSize(10, 40));
        }
    }
}

TEST_F(ToolBoxTest, UpdateSetsCheckAndEnableAndButtonsShowTheirImage)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    CKRToolBoxBtn* checked = box.AddButton(ID_CHECKED, 521, 523, 522, 520);
    CKRToolBoxBtn* disabledChecked = box.AddButton(ID_DISABLED_CHECKED, 521, 523, 522, 520);
    CKRToolBoxBtn* plain = box.AddButton(ID_PLAIN, 521, 523, 522, 520);
    CKRToolBoxBtn* unhandled = box.AddButton(ID_UNHANDLED, 521, 523, 522, 520);
    frame->DockControlBar(&box, AFX_IDW_DOCKBAR_TOP);
    // Runs the update once by hand rather than waiting for idle time. TRUE asks for controls
    // without any handler to be disabled, which is what makes the routed row below meaningful.
    box.OnUpdateCmdUI(frame, TRUE);
    struct Row {
        const char* name;
        CKRToolBoxBtn* button;
        bool enabled;
        bool check;
        int image;  // 0 normal, 2 disabled, 3 pressed
    };
    const Row rows[] = {
        {"checked shows pressed", checked, true, true, 3},
        {"disabled wins over checked", disabledChecked, false, true, 2},
        {"plain", plain, true, false, 0},
        // Handled by nobody: the frame's command route finds a handler in the range, so it stays on.
        {"routed", unhandled, true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.button->IsWindowEnabled() != FALSE, row.enabled);
        EXPECT_EQ(row.button->GetCheck(), row.check);
        EXPECT_EQ(row.button->ShownImage(), row.image);
    }
    // Hovering changes the plain button's picture, not the checked one's.
    Mouse(plain, WM_MOUSEMOVE, 0, 5, 5);
    // The checked button gets the same mouse message but has to keep its pressed picture, 3, while
    // the plain one goes to 1.
    Mouse(checked, WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(plain->ShownImage(), 1);
    EXPECT_EQ(checked->ShownImage(), 3);
    Screenshot("update");
}

TEST_F(ToolBoxTest, ButtonClickPostsItsCommandAndInertOrDisabledButtonsDoNot)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    CKRToolBoxBtn* button = box.AddButton(ID_PLAIN, 521, 523, 522, 520);
    // A button with the id -1 has no command to send.
    CKRToolBoxBtn* inert = box.AddButton(-1, 521, 523, 522, 520);
    CKRToolBoxBtn* off = box.AddButton(ID_CHECKED, 521, 523, 522, 520);
    off->EnableWindow(FALSE);
    for (CKRToolBoxBtn* b : {button, inert, off}) {
        Mouse(b, WM_LBUTTONDOWN, MK_LBUTTON, 3, 3);
        Mouse(b, WM_LBUTTONUP, 0, 3, 3);
    }
    // The click posts its command, so the frame has not seen it until the queue is pumped.
    AfxPumpPending();
    // Three buttons were pressed and released, but only the first one's command arrives.
    EXPECT_EQ(frame->commands, std::vector<UINT>{ID_PLAIN});
    EXPECT_EQ(button->GetState(), CKRToolBoxBtn::Normal);
}

TEST_F(ToolBoxTest, VoicePicturesAndFindControl)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    box.AddButton(ID_PLAIN, 521, 523, 522, 520);
    box.AddSeparator();
    CKRToolBoxBtn* voice = box.AddButton(ID_CHECKED, 645, 647, 646, 644);
    // The search goes by command id and passes over the separator in between; an id that no
    // control has gives null.
    EXPECT_EQ(box.FindControl(ID_CHECKED), voice);
    EXPECT_EQ(box.FindControl(12345), nullptr);
    // Replaces all four pictures of an existing button; they are read back in the order they were
    // given.
    voice->SetBitmaps(649, 651, 650, 648);
    EXPECT_EQ(voice->GetBitmapIds(), (std::array<UINT, 4>{649, 651, 650, 648}));
}

TEST_F(ToolBoxTest, SliderSendsItsCommandOnlyOnChange)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    CKRToolBoxSlider slider(&box, ID_SLIDER);
    ASSERT_TRUE(slider.CreateControl(&box, ID_SLIDER));
    // A new slider stands at 50, so this is no change and no command follows.
    slider.SetPos(50);  // where it is
    EXPECT_TRUE(frame->commands.empty());
    slider.SetPos(500);  // clamped to 100
    EXPECT_EQ(slider.GetPos(), 100);
    // Checked without pumping, which a posted command would fail. Exactly one entry also shows
    // that the call with 50 sent nothing.
    EXPECT_EQ(frame->commands, std::vector<UINT>{ID_SLIDER});  // sent, not posted
    // At 100 the thumb has travelled 105 pixels, the slider's 120 less 15. The tempo slider's rows
    // use the same scale: position 20 is 21 pixels along and position 80 is 84.
    EXPECT_EQ(slider.ThumbX(), 120 - 15);
    slider.EnableWindow(FALSE);
    EXPECT_EQ(slider.ShownThumb(), 672u);
}

TEST_F(ToolBoxTest, TempoSliderSendsScalingWordsAndSpringsBack)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    CKRTempoToolBoxSlider slider(&box, ID_MINI_TEMPO);
    ASSERT_TRUE(slider.CreateControl(&box, ID_MINI_TEMPO));
    std::vector<std::pair<DWORD, int>> sent;
    // The sink stands in for the sound engine and collects each word with its parameter, so both
    // can be compared.
    slider.SetEngineSink([&](DWORD word, int param) { sent.emplace_back(word, param); });
    // The speed-up goes above bit 12 and the slow-down into the low 12 bits, so each value has to
    // stay below 4096. For example word(100, 300) is 0x9D06412C: 100 is 0x64 and 300 is 0x12C.
    auto word = [](DWORD up, DWORD down) { return 0x9D000000u | (up << 12) | down; };

    struct Row {
        const char* name;
        int x;
        DWORD expected;
    };
    // An x is turned into a position by taking off 7 and scaling 105 pixels to 100: x = 28 gives
    // 21 x 100 / 105 = 20. Each step away from 50 adds 4 to one of the values while the other
    // stays at 100, so position 20 gives 220 and the ends give 100 + 4 x 50 = 300. Points beyond
    // the travel, such as x = 0 and x = 119, count as the ends.
    const Row rows[] = {
        {"left end slows down", 0, word(100, 300)},
        {"right end speeds up", 119, word(300, 100)},
        {"position 20: slow-down 100 + 4 x 30", 7 + 21, word(100, 100 + 4 * (50 - 20))},
        {"position 80: speed-up 100 + 4 x 30", 7 + 84, word(100 + 4 * (80 - 50), 100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sent.clear();
        frame->commands.clear();
        Mouse(&slider, WM_LBUTTONDOWN, MK_LBUTTON, row.x, 8);
        // The move stays on the same x, so press and move together may send one word only.
        Mouse(&slider, WM_MOUSEMOVE, MK_LBUTTON, row.x, 8);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, row.expected);
        EXPECT_EQ(sent[0].second, -1);
        EXPECT_TRUE(frame->commands.empty());  // no command while dragged
        Mouse(&slider, WM_LBUTTONUP, 0, row.x, 8);
        ASSERT_EQ(sent.size(), 2u);
        // Letting go sends 100 for both values, the word of the middle position, and the slider
        // returns to 50 by itself.
        EXPECT_EQ(sent[1].first, word(100, 100));
        EXPECT_EQ(slider.GetPos(), 50);
        EXPECT_FALSE(slider.IsDragging());
        AfxPumpPending();
        // The command comes once per drag, after the release, and is looked for only when the
        // queue has been pumped.
        EXPECT_EQ(frame->commands, std::vector<UINT>{ID_MINI_TEMPO});
    }
    sent.clear();
    // The slider already sprang back to 50, so setting that position sends nothing.
    slider.SetPos(50);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ToolBoxTest, MiniConsolePlacesItsControls)
{
    CKRMiniConsole console;
    ASSERT_TRUE(console.Create(frame, 0x2834, 501));
    frame->DockControlBar(&console, AFX_IDW_DOCKBAR_TOP);
    // The console has one fixed size, whichever way it is docked: 2 + 120 + 2 wide, and 2 + 24 +
    // 16 + 2 high for the row of buttons and the slider below it.
    for (BOOL horz : {TRUE, FALSE}) EXPECT_EQ(console.CalcFixedLayout(FALSE, horz), CSize(124, 44));
    EXPECT_EQ(console.CalcDynamicLayout(10, LM_VERTDOCK), CSize(124, 44));
    // The outer buttons are 31 wide and the inner ones 29, which adds up to the 120 of the slider
    // beneath them; neighbours share an edge without a gap.
    const struct {
        UINT id;
        CRect rect;
    } rows[] = {{ID_MINI_TO_BEGINNING, CRect(2, 2, 33, 26)}, {ID_MINI_STOP, CRect(33, 2, 62, 26)},
                {ID_MINI_PLAY_PAUSE, CRect(62, 2, 91, 26)},  {ID_MINI_RECORD, CRect(91, 2, 122, 26)},
                {ID_MINI_TEMPO, CRect(2, 26, 122, 42)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        CWnd* control = console.GetDlgItem(static_cast<int>(row.id));
        ASSERT_NE(control, nullptr);
        CRect r;
        control->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, which depend on where the console is
        // docked, so they are converted to the console's own before comparing.
        console.ScreenToClient(&r);
        EXPECT_EQ(r, row.rect);
    }
    console.EnableControls(true);
    Screenshot("mini_console");
}

TEST_F(ToolBoxTest, MiniConsoleRefreshAndEnabling)
{
    CKRMiniConsole console;
    ASSERT_TRUE(console.Create(frame, 0x2834, 501));
    CKRToolBoxBtn* play = console.GetButton(ID_MINI_PLAY_PAUSE);
    CKRToolBoxBtn* record = console.GetButton(ID_MINI_RECORD);
    struct Row {
        const char* name;
        CMiniConsoleSong song;
        int hint;
        bool play, record;
    };
    // Play is checked when the second flag is set and the third is not; record is checked when
    // either of the last two is set. Only hint 13 with a song present has an effect.
    const Row rows[] = {
        {"playing", {true, true, false, false, false}, 13, true, false},
        {"paused is not checked", {true, true, true, false, false}, 13, false, false},
        {"recording", {true, false, false, true, false}, 13, false, true},
        {"armed view", {true, false, false, false, true}, 13, false, true},
        {"another hint changes nothing", {true, false, false, false, false}, 12, true, true},
        {"no song changes nothing", {false, false, false, false, false}, 13, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For rows that must change nothing both buttons are checked beforehand. Otherwise the
        // states left by the previous row would decide the result.
        if (row.hint != 13 || !row.song.hasMidi) {
            play->SetCheck(true);
            record->SetCheck(true);
        }
        console.OnDocumentUpdate(row.song, row.hint);
        EXPECT_EQ(play->GetCheck(), row.play);
        EXPECT_EQ(record->GetCheck(), row.record);
    }

    // A disabled console keeps the slider off even where the handlers enable the buttons.
    frame->enableMini = true;
    console.EnableControls(false);
    console.OnUpdateCmdUI(frame, TRUE);
    EXPECT_FALSE(console.GetSlider()->IsWindowEnabled());
    EXPECT_TRUE(play->IsWindowEnabled());
    console.EnableControls(true);
    // The opposite case: the console is enabled and the handlers refuse. The slider follows
    // EnableControls alone, and the buttons follow the frame's update.
    frame->enableMini = false;
    console.OnUpdateCmdUI(frame, TRUE);
    EXPECT_TRUE(console.GetSlider()->IsWindowEnabled());
    EXPECT_FALSE(play->IsWindowEnabled());

    // The frame's update of the transport.
    struct UpdateRow {
        const char* name;
        UINT id;
        bool scoreDoc, canRecord, enabled;
        bool expected;
    };
    // Without a score document the answer is no, even with the flag on. Stop then follows the flag
    // given to EnableControls, while record goes by canRecord and ignores that flag in both
    // directions.
    const UpdateRow updates[] = {
        {"no score document", ID_MINI_PLAY_PAUSE, false, true, true, false},
        {"follows the flag", ID_MINI_STOP, true, false, false, false},
        {"follows the flag on", ID_MINI_STOP, true, false, true, true},
        {"record follows the document", ID_MINI_RECORD, true, true, false, true},
        {"record refused", ID_MINI_RECORD, true, false, true, false},
    };
    for (const UpdateRow& u : updates) {
        SCOPED_TRACE(u.name);
        console.EnableControls(u.enabled);
        // No control is attached here, so the answer is read from the CCmdUI itself instead of a
        // window.
        CCmdUI ui;
        ui.m_nID = u.id;
        console.UpdateCommand(&ui, u.scoreDoc, u.canRecord);
        EXPECT_EQ(ui.m_bEnabled != FALSE, u.expected);
    }
}

// Tips: the tool under the resting pointer shows the text after the last '\n' of its command's
// string once the tip's delay has passed (virtual clock).
class ToolBoxTipTest : public ToolBoxTest {
protected:
    void SetUp() override
    {
        // The virtual clock is installed before the frame exists, so what is timed from then on
        // runs on it. TearDown goes the other way round and removes the clock only when the
        // windows are gone.
        SetUiClock(&clock);
        ToolBoxTest::SetUp();
    }
    void TearDown() override
    {
        ToolBoxTest::TearDown();
        SetUiClock(nullptr);
    }
    // Moves the pointer through the display, so the tool is found by hit testing as with a real
    // mouse. Time then passes in steps of 10 ms with the queue pumped after each, so whatever
    // falls due is handled on the way; a time that is no multiple of 10 is rounded up.
    void RestOn(CWnd& w, uint64_t ms)
    {
        CRect r;
        w.GetWindowRect(&r);
        display.InjectMouseMove(r.CenterPoint());
        AfxPumpPending();
        for (uint64_t t = 0; t < ms; t += 10) {
            clock.Advance(10);
            AfxPumpPending();
        }
    }
    static std::string Shown(CToolTipCtrl* tip)
    {
        // A missing or hidden tip counts as an empty text, which lets the rows state "no tip" as
        // an ordinary expected string.
        if (!tip || !tip->IsWindowVisible())
            return "";
        CString text;
        tip->GetWindowText(text);
        return std::string(text);
    }
    CVirtualClock clock;
};

TEST_F(ToolBoxTipTest, RestingOnAControlShowsTheLastLineOfItsCommandsString)
{
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    // Two buttons are created with this id; the last one is given another command later, so a tip
    // taken from the id at creation would show up as wrong.
    CKRToolBoxBtn* open = box.AddButton(57601, 521, 523, 522, 520);
    CKRToolBoxBtn* nameless = box.AddButton(ID_PLAIN, 521, 523, 522, 520);
    CKRToolBoxBtn* changed = box.AddButton(57601, 521, 523, 522, 520);
    frame->DockControlBar(&box, AFX_IDW_DOCKBAR_TOP);
    CKRMiniConsole console;
    ASSERT_TRUE(console.Create(frame, 0x2834, 501));
    frame->DockControlBar(&console, AFX_IDW_DOCKBAR_TOP);
    // The bars need their final places before RestOn reads the rectangles it aims at.
    frame->RecalcLayout();
    AfxPumpPending();
    // A command chosen later (a sub tool) gives its own tip.
    changed->SetCommandId(ID_MINI_TEMPO);

    struct Row {
        const char* what;
        CWnd* over;
        CToolTipCtrl* tip;
        uint64_t rest;
        const char* shown;
    };
    // The rests of 400 and 600 ms lie on either side of the tip's delay. Box and console each have
    // a tip control of their own, so every row names the one to look at.
    const Row rows[] = {
        {"before the delay", open, box.GetToolTip(), 400, ""},
        {"after the delay", open, box.GetToolTip(), 600, "Open"},
        {"a command without a string has no tip", nameless, box.GetToolTip(), 600, ""},
        {"the command the button sends now", changed, box.GetToolTip(), 600, "Tempo"},
        {"a mini console button", console.GetButton(ID_MINI_PLAY_PAUSE), console.GetToolTip(), 600, "Play/Pause"},
        {"the tempo slider", console.GetSlider(), console.GetToolTip(), 600, "Tempo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.tip, nullptr);
        // Off every tool first, so each row starts afresh.
        display.InjectMouseMove(CPoint(700, 450));
        AfxPumpPending();
        // Time away from the tools, so that a tip from the previous row is not taken for this
        // row's.
        clock.Advance(200);
        AfxPumpPending();
        RestOn(*row.over, row.rest);
        EXPECT_EQ(Shown(row.tip), row.shown);
    }
    // The last row's tip, "Tempo", is still up here; the picture and the width check below depend
    // on that.
    Screenshot("tip");
    {
        // The tip holds its whole text.
        CDC dc;
        CBitmap scratch;
        // Text can be measured only with a surface attached; one pixel is enough because nothing
        // is drawn.
        scratch.CreateBitmap(1, 1);
        dc.AttachSurface(&scratch);
        CRect tipRect;
        console.GetToolTip()->GetClientRect(&tipRect);
        // The tip has to be at least 6 pixels wider than its text.
        EXPECT_GE(tipRect.Width(), dc.GetTextExtent("Tempo").cx + 6);
    }
    // Leaving the tool takes the tip away.
    display.InjectMouseMove(CPoint(700, 450));
    // Goes on to the middle of the frame, away from the docked bars, and lets 200 ms pass before
    // looking.
    RestOn(*frame, 200);
    EXPECT_EQ(Shown(console.GetToolTip()), "");
    // The lookup on its own, without a window: only the part for the tip is returned, and an id
    // without a string gives an empty text.
    EXPECT_EQ(CKRToolBox::ToolTipText(ID_MINI_TO_BEGINNING), "To beginning");
    EXPECT_EQ(CKRToolBox::ToolTipText(0), "");
}

TEST_F(ToolBoxTest, TheBarsUpdateAlsoRunsOverItsOtherChildControls)
{
    // A plain push button on the bar is brought up to date like a dialog's control.
    CKRToolBox box;
    ASSERT_TRUE(box.Create(frame, 0x2834, 700));
    frame->DockControlBar(&box, AFX_IDW_DOCKBAR_TOP);
    // Lies outside every range in the frame's message map, so neither a command nor an update
    // handler is found and the update disables the control. ID_UNHANDLED would stay enabled
    // because the command range covers it.
    constexpr UINT kNoHandler = 34999;
    for (const auto& [id, enabled] : {std::pair{kNoHandler, false}, std::pair{ID_PLAIN, true}}) {
        CButton extra;
        ASSERT_TRUE(extra.Create("X", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 20, 20), &box, id));
        box.OnUpdateCmdUI(frame, TRUE);
        EXPECT_EQ(extra.IsWindowEnabled() != FALSE, enabled) << id;
        // Removed in each pass, so the bar has a single extra child when the next id is tried.
        extra.DestroyWindow();
    }
    CKRMiniConsole console;
    ASSERT_TRUE(console.Create(frame, 0x2834, 501));
    CButton extra;
    ASSERT_TRUE(extra.Create("X", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 20, 20), &console, kNoHandler));
    // The mini console has its own update, which has to reach extra children in the same way.
    console.OnUpdateCmdUI(frame, TRUE);
    EXPECT_FALSE(extra.IsWindowEnabled());
}

}  // namespace
