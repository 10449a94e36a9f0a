// The main frame's bars: their arrangement per kind of view, the remembered arrangements, the bar
// toggles, the relays and the status bar's panes and clicks.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "playback/MidiPortManager.h"
#include "app/program/StatusBar.h"
#include "app/shell/WindowRect.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "app/settings/PropertyIds.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/ui/WinThread.h"

#include <filesystem>
#include <fstream>

namespace {

using apptest::HeadlessAppFixture;

// Tests call Start() first and then reach the frame through the application; the helpers below
// read state back from it, so checks see what a user's command or view change really did to the
// bars.
class AppBars : public HeadlessAppFixture {
protected:
    // Gives null when there is no main window or it is of another class, so call it after Start().
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(App().m_pMainWnd); }
    // Pending messages run first so that the picture shows the bars after their queued work. A
    // failed save is reported but does not end the test.
    void Screenshot(const std::string& name)
    {
        AfxPumpPending();
        const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/main-frame";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(display.SaveScreenshot(dir + "/" + name + ".png")) << name;
    }
    // Whether the update handlers enable the command (and check it).
    static std::pair<bool, int> Update(CFrameWnd* frame, UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }
    // Screen coordinates, so that bars with different parent windows can be compared directly.
    static CRect RectOf(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    }
};

TEST_F(AppBars, FrameHasItsBarsAndStartsInKindZero)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    for (UINT id : {500u, 501u, 503u, 507u, 59393u}) EXPECT_NE(frame->GetControlBar(id), nullptr) << id;
    EXPECT_EQ(frame->GetCurrentLayout(), 0);
    EXPECT_TRUE(frame->IsLayoutSaved(0));
    CString caption;
    frame->MainToolBox().GetWindowText(caption);
    EXPECT_EQ(caption, "Main");
    frame->PrintPreviewToolBox().GetWindowText(caption);
    EXPECT_EQ(caption, "Print preview");
    EXPECT_EQ(frame->PrintPreviewToolBox().m_nCellWidth, 67);
    EXPECT_EQ(frame->PrintPreviewToolBox().m_nCellHeight, 21);
    // The start-up snapshot of the five bars is in the profile.
    EXPECT_EQ(GetProfileInt("ControlBars\\DefaultToolBar", "Bars", 0), 5u);
}

// The bars are reset before each switch, so what a row checks is the kind's own default and not an
// arrangement left by the row before.
TEST_F(AppBars, EachKindHasItsDefaultArrangement)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    struct Row {
        int kind;
        bool main, midi, mini, miniEnabled, preview;
    };
    // Kind 0 comes last on purpose of the check: it is then reached by a switch from kind 5, not
    // merely found as the start-up state. In these rows the mini console is enabled exactly where
    // it is shown.
    const Row rows[] = {
        {1, true, false, true, true, false},  {2, true, true, true, true, false},    {3, true, false, false, false, false},
        {4, false, false, false, false, true}, {5, true, false, true, true, false}, {0, true, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        frame->ResetBars();  // no remembered arrangement: the kind's default
        frame->SetLayout(row.kind, true);
        // Lets queued messages run before visibility and positions are read.
        AfxPumpPending();
        EXPECT_EQ(frame->GetCurrentLayout(), row.kind);
        EXPECT_EQ(frame->MainToolBox().IsVisible() != FALSE, row.main);
        EXPECT_EQ(frame->MidiToolBox().IsVisible() != FALSE, row.midi);
        EXPECT_EQ(frame->MiniConsole().IsVisible() != FALSE, row.mini);
        EXPECT_EQ(frame->MiniConsole().IsEnabled(), row.miniEnabled);
        EXPECT_EQ(frame->PrintPreviewToolBox().IsVisible() != FALSE, row.preview);
        EXPECT_TRUE(frame->StatusBar().IsVisible());
        // The mini console sits in the top row beside the MIDI tool box or the main tool box.
        if (row.mini) {
            // Kind 2 shows both tool boxes, and there the MIDI tool box is the left neighbour; in
            // kinds 1 and 5 it is the main tool box.
            CWnd& left = row.midi ? static_cast<CWnd&>(frame->MidiToolBox()) : static_cast<CWnd&>(frame->MainToolBox());
            EXPECT_EQ(RectOf(frame->MiniConsole()).top, RectOf(left).top);
            // A gap between the two is allowed, an overlap is not.
            EXPECT_GE(RectOf(frame->MiniConsole()).left, RectOf(left).right);
        }
        Screenshot("kind" + std::to_string(row.kind));
    }
}

// Goes from kind 1 to kind 2 and back. The main tool box is hidden in kind 1 alone, so it must
// show in kind 2 and be hidden again on the return.
TEST_F(AppBars, RearrangementIsRememberedPerKindUntilReset)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    frame->ApplyViewBarLayout(1, false);
    ASSERT_EQ(frame->GetCurrentLayout(), 1);
    frame->SendMessage(WM_COMMAND, 59392);  // hide the main tool box
    EXPECT_FALSE(frame->MainToolBox().IsVisible());
    EXPECT_EQ(Update(frame, 59392).second, 0);
    // The argument is a view's code, not the kind itself: 30 leads to kind 2, while 1 leads to
    // kind 1.
    frame->ApplyViewBarLayout(30, false);
    EXPECT_EQ(frame->GetCurrentLayout(), 2);
    EXPECT_TRUE(frame->MainToolBox().IsVisible());
    frame->ApplyViewBarLayout(1, false);
    EXPECT_FALSE(frame->MainToolBox().IsVisible()) << "the rearranged score arrangement comes back";
    EXPECT_EQ(Update(frame, 59392).second, 0);

    frame->SendMessage(WM_COMMAND, 32928);  // F1
    EXPECT_TRUE(frame->MainToolBox().IsVisible());
    EXPECT_EQ(frame->GetCurrentLayout(), 1);
    // Kind 2 is not the current kind here, so this shows that the reset also forgets arrangements
    // of kinds that are not on screen.
    EXPECT_FALSE(frame->IsLayoutSaved(2));
    EXPECT_EQ(Update(frame, 59392).second, 1);
}

// The reset must undo a maximised, a minimised and a merely moved window alike, and end in the
// same rectangle each time.
TEST_F(AppBars, ResetPutsTheWindowBackBesideThePaletteStrip)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    CRect work;
    ASSERT_TRUE(GetWorkArea(work));
    struct Row {
        const char* name;
        int show;
    };
    for (const Row& row : {Row{"maximised", SW_MAXIMIZE}, Row{"minimised", SW_MINIMIZE}, Row{"moved", SW_SHOWNORMAL}}) {
        SCOPED_TRACE(row.name);
        // Back to normal first, so that MoveWindow acts on a normal window and gives it a place
        // and size that differ from the expected result.
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(work.left + 200, work.top + 100, 400, 300);
        frame->ShowWindow(row.show);
        frame->SendMessage(WM_COMMAND, 32928);
        EXPECT_FALSE(frame->IsZoomed());
        EXPECT_FALSE(frame->IsIconic());
        // The window fills the work area except for 96 pixels at the left. With a work area from 0
        // to 1920 it would span 96 to 1920.
        EXPECT_EQ(RectOf(*frame), CRect(work.left + 96, work.top, work.right, work.bottom));
    }
}

// Kind 4 resists the view code 1 but not the view code 30, and a direct SetLayout with true leaves
// it for kind 1. Command 34108 is enabled while kind 4 is current and disabled outside it.
TEST_F(AppBars, PrintPreviewKeepsItsBarsUntilForced)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    EXPECT_FALSE(Update(frame, 34108).first);
    frame->SetLayout(4, false);
    EXPECT_TRUE(Update(frame, 34108).first);
    EXPECT_EQ(Update(frame, 34108).second, 1);
    // Both values are tried because the flag must not be what lets the score's bars replace the
    // preview's.
    for (bool flag : {false, true}) {
        frame->ApplyViewBarLayout(1, flag);
        EXPECT_EQ(frame->GetCurrentLayout(), 4);
        EXPECT_TRUE(frame->PrintPreviewToolBox().IsVisible());
    }
    frame->ApplyViewBarLayout(30, false);  // other kinds do leave it
    EXPECT_EQ(frame->GetCurrentLayout(), 2);
    frame->SetLayout(4, false);
    frame->SetLayout(1, true);
    EXPECT_EQ(frame->GetCurrentLayout(), 1);
    EXPECT_FALSE(Update(frame, 34108).first);
    EXPECT_FALSE(frame->PrintPreviewToolBox().IsVisible());
}

// Starts with a score so that there is an active child window and a normal arrangement, kind 1, to
// come back to.
TEST_F(AppBars, PrintPreviewCommandShowsThePreviewBarsAndReturnGivesTheNormalOnesBack)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CMainFrame* frame = Frame();
    AfxPumpPending();
    ASSERT_EQ(frame->GetCurrentLayout(), 1);
    auto* child = dynamic_cast<CMDIChildWnd*>(frame->MDIGetActive());
    ASSERT_NE(nullptr, child);
    // The child is made small first; otherwise the later check that it is maximised would not
    // prove that the command did it.
    child->SetMaximized(false);
    child->MoveWindow(10, 10, 300, 200);

    frame->SendMessage(WM_COMMAND, 34109);  // View > Print Preview
    AfxPumpPending();
    EXPECT_EQ(frame->GetCurrentLayout(), 4);
    EXPECT_TRUE(frame->PrintPreviewToolBox().IsVisible());
    EXPECT_TRUE(child->IsMaximized());
    Screenshot("print-preview");

    frame->SendMessage(WM_COMMAND, 33199);  // Return to Main View
    AfxPumpPending();
    EXPECT_EQ(frame->GetCurrentLayout(), 1);
    EXPECT_FALSE(frame->PrintPreviewToolBox().IsVisible());
}

// The same five panes are checked twice, enabled with a score open and disabled once the last
// document is closed.
TEST_F(AppBars, ScoreOpensInKindOneAndClosingTheLastReturnsToKindZero)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CMainFrame* frame = Frame();
    AfxPumpPending();
    EXPECT_EQ(frame->GetCurrentLayout(), 1);
    EXPECT_TRUE(frame->MiniConsole().IsVisible());
    EXPECT_TRUE(frame->MiniConsole().IsEnabled());
    Screenshot("started-with-score");
    // Status panes of a score view.
    for (UINT id : {21u, 22u, 40000u, 18u, 16u}) EXPECT_TRUE(Update(frame, id).first) << id;

    frame->SetLayout(2, true);  // leave it in an arrangement of another kind
    AfxGetDocManager()->CloseAllDocuments(FALSE);
    AfxPumpPending();
    EXPECT_EQ(frame->GetCurrentLayout(), 0);
    EXPECT_TRUE(frame->GetChildFrames().empty());
    // Kind 2 shows the MIDI tool box and the mini console by default, so finding them hidden here
    // shows that the close really switched the arrangement.
    EXPECT_FALSE(frame->MidiToolBox().IsVisible());
    EXPECT_FALSE(frame->PrintPreviewToolBox().IsVisible());
    EXPECT_FALSE(frame->MiniConsole().IsVisible());
    EXPECT_FALSE(frame->MiniConsole().IsEnabled());
    for (UINT id : {21u, 22u, 40000u, 18u, 16u}) EXPECT_FALSE(Update(frame, id).first) << id;
}

TEST_F(AppBars, ThruTogglesItsSettingWithoutAnEngine)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    // The stored value is read rather than assumed, so the test holds for either default.
    const bool before = App().GetHiddenBool(PROP_RECORD_THRU);
    frame->SendMessage(WM_COMMAND, 22452);
    EXPECT_NE(App().GetHiddenBool(PROP_RECORD_THRU), before);
    // The check mark follows the new value: if the setting was off before, the first command turns
    // it on and the mark is 1.
    EXPECT_EQ(Update(frame, 22452).second, before ? 0 : 1);
    frame->SendMessage(WM_COMMAND, 22452);
    EXPECT_EQ(App().GetHiddenBool(PROP_RECORD_THRU), before);
}

TEST_F(AppBars, ThruCommandStartsAndStopsTheEcho)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    std::vector<std::string> log;
    // Declared after the log it writes to, so it is destroyed before the log is.
    apptest::CStandInEngine engine(&log);
    GetMidiPortManager().SetInputMask(0x2);
    // Thru must begin switched off, so that the first command starts the echo and the second stops
    // it; the other way round the log would not match.
    App().SetHiddenBool(PROP_RECORD_THRU, false);
    frame->SendMessage(WM_COMMAND, 22452);
    frame->SendMessage(WM_COMMAND, 22452);
    // The start entry carries the input mask set above, 2, and then whatever output mask the port
    // manager has, which is read and not assumed.
    const std::string start = "echo start 2 " + std::to_string(GetMidiPortManager().GetOutputMask());
    EXPECT_EQ(log, (std::vector<std::string> {start, "echo stop"}));
}

TEST_F(AppBars, TempoSliderWordsGoToTheEngine)
{
    // The stand-in engine beside the test program writes every MidiMessage call to this file.
    const std::string log = (m_dir / "engine.log").string();
    setenv("KANTOREL_TEST_ENGINE_LOG", log.c_str(), 1);
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CKRTempoToolBoxSlider* slider = Frame()->MiniConsole().GetSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->IsWindowEnabled());
    // Press, move and release stay at the same point, x 0, so the factor comes from where the
    // slider is held, and the release puts it back.
    slider->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 8));
    slider->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 8));
    slider->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(0, 8));
    // The program is ended before its log is read, so that the words are complete.
    Finish();
    unsetenv("KANTOREL_TEST_ENGINE_LOG");
    std::vector<std::string> words;
    std::ifstream in(log);
    // Keeps the lines that begin with the tempo word's prefix; other messages the engine was given
    // do not count.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("MidiMessage 9d", 0) == 0) words.push_back(line);
    // Factors 100 and 300, then back to 100 and 100, each with parameter -1.
    const std::vector<std::string> expected = {"MidiMessage 9d06412c -1", "MidiMessage 9d064064 -1"};
    // Below the leading 9d the word holds two 12-bit factors: in 9d06412c, 064 is 100 and 12c is
    // 300; in 9d064064 both are 100.
    EXPECT_EQ(words, expected);
}

// A dialog that answers at once.
class CAnsweringDialog : public CDialog {
public:
    // Returns without opening a window, so the relay does not wait. The value differs from IDOK
    // and IDCANCEL, which the box relays below answer with.
    INT_PTR DoModal() override { return 7; }
};

// A relay runs its box inside SendMessage. The message itself returns 0 for the dialog; the answer
// is left in m_nRelayResult and m_bRelayDone says that it is there.
TEST_F(AppBars, RelaysStoreTheAnswerAndSetTheDoneFlag)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    CAnsweringDialog dialog;
    // The message carries the address of a dialog on this stack, which works because SendMessage
    // returns after the handler is done with it.
    EXPECT_EQ(frame->SendMessage(WM_RELAY_DIALOG, 0, reinterpret_cast<LPARAM>(&dialog)), 0);
    EXPECT_EQ(App().m_nRelayResult, 7);
    EXPECT_TRUE(App().m_bRelayDone);

    auto& boxes = CMessageBoxService::Instance();
    // Cleared by hand, since the dialog relay has just set it; the check below then speaks for the
    // string relay alone.
    App().m_bRelayDone = false;
    // The answer has to be queued before the message is sent, as the box is shown and answered
    // during the call.
    boxes.PushAnswer(IDCANCEL);
    frame->SendMessage(WM_RELAY_STRING_BOX, 114, 65);
    EXPECT_EQ(App().m_nRelayResult, IDCANCEL);
    EXPECT_TRUE(App().m_bRelayDone);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(boxes.Shown().back().text, "Can't find menu.");
    EXPECT_EQ(boxes.Shown().back().caption, "Main");
    // Zero ids keep the previous text and caption.
    boxes.PushAnswer(IDOK);
    // Text and caption are the same as before, so the changed answer, IDOK instead of IDCANCEL, is
    // what shows that a new box ran.
    frame->SendMessage(WM_RELAY_STRING_BOX, 0, 0);
    EXPECT_EQ(boxes.Shown().back().text, "Can't find menu.");
    EXPECT_EQ(boxes.Shown().back().caption, "Main");
    EXPECT_EQ(App().m_nRelayResult, IDOK);

    const char* text = "Continue?";
    const char* caption = "Relay";
    boxes.PushAnswer(IDCANCEL);
    // Here the parameters are pointers to the strings themselves, not string ids; they need to
    // live just until the call returns.
    frame->SendMessage(WM_RELAY_TEXT_BOX, reinterpret_cast<WPARAM>(text), reinterpret_cast<LPARAM>(caption));
    EXPECT_EQ(boxes.Shown().back().text, "Continue?");
    EXPECT_EQ(boxes.Shown().back().caption, "Relay");
    EXPECT_EQ(App().m_nRelayResult, IDCANCEL);
}

// The command must leave setting 8336 as it was and show exactly one message box.
TEST_F(AppBars, PdfInstallersStartNothing)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    const int printer = App().GetInt(8336);
    // Boxes from the start of the program must not be counted below.
    CMessageBoxService::Instance().ClearShown();
    frame->SendMessage(WM_COMMAND, 33222);
    EXPECT_EQ(App().GetInt(8336), printer);
    EXPECT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
}

// Saves the docked state, floats the main tool box, then loads the state again and compares the
// exact rectangle, not just the docked flag.
TEST_F(AppBars, BarStateIsRestoredFromTheProfile)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    SaveBarStateById(IDS_DEFAULT_TOOLBAR_PROFILE, frame);
    const CRect docked = RectOf(frame->MainToolBox());
    frame->FloatControlBar(&frame->MainToolBox(), CPoint(300, 300));
    // Without this check the test could pass although nothing had been moved.
    ASSERT_TRUE(frame->MainToolBox().IsFloating());
    LoadBarStateById(IDS_DEFAULT_TOOLBAR_PROFILE, frame);
    EXPECT_FALSE(frame->MainToolBox().IsFloating());
    EXPECT_EQ(RectOf(frame->MainToolBox()), docked);
}

// A status bar that records what it posts and answers the page-structure command as told.
class CRecordingStatusBar : public CKRStatusBar {
public:
    // Posted commands and sent ones are kept apart because the bar uses the result of a sent
    // command to decide whether to post another.
    std::vector<UINT> posted;
    std::vector<UINT> sent;
    // Zero stands for "not handled": the page size pane then posts its fallback command. With 1 it
    // posts nothing.
    LRESULT answer = 0;

protected:
    // Neither override passes the command on, so a click in a test changes nothing in the frame.
    void PostCommand(UINT command) override { posted.push_back(command); }
    LRESULT SendCommand(UINT command) override
    {
        sent.push_back(command);
        return answer;
    }
};

// Tests a second status bar, a child of the real frame, so that its commands can be recorded while
// the frame keeps its own bar.
class StatusBarTest : public AppBars {
protected:
    void Make()
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(bar.Create(Frame(), WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE900));
        // Eleven panes: 0 to 4 hold text, 5 to 9 are the icon slots 0 to 4, and 10 is the zoom
        // pane. Tests below turn a slot into its pane by adding 5.
        ASSERT_TRUE(bar.SetIndicators(CKRStatusBar::kIndicators, 11));
        bar.Setup();
        // A fixed width gives the panes known room, since the tests click at their centres.
        bar.MoveWindow(0, 0, 1000, 22);
    }
    // In the bar's client coordinates, which is what mouse messages carry.
    CPoint Center(int pane)
    {
        CRect r;
        bar.GetItemRect(pane, &r);
        return r.CenterPoint();
    }
    // Goes straight to the bar's message handling and does not move the display's pointer.
    void Send(UINT message, CPoint p, UINT flags = 0) { bar.SendMessage(message, flags, MAKELPARAM(p.x, p.y)); }
    CRecordingStatusBar bar;
};

TEST_F(StatusBarTest, PanesStartWithTheirTexts)
{
    Make();
    // The last text is split in two because a hex escape takes all hex digits that follow it;
    // unsplit, the zeros after \xD7, the multiplication sign in Windows-1252, would become part of
    // the escape.
    const char* texts[] = {"", "Part 00 / 00", "Page 00 / 00", "0000,0000 inches", ("Recognized page (0000\xD7"
                                                                                       "0000 inches)")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.GetPaneText(i), texts[i]) << i;
    EXPECT_EQ(bar.GetPaneText(10), "100%");
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(bar.GetSlotState(slot), CKRStatusBar::Disabled);
        EXPECT_TRUE(bar.GetPaneStyle(5 + slot) & SBPS_NOBORDERS);
        EXPECT_NE(bar.GetIcon(0, slot).GetSafeHandle(), nullptr);
    }
    EXPECT_EQ(bar.GetSlotTip(1), "Horizontal Paging");
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE).cy, 22);
}

TEST_F(StatusBarTest, HoverCurrentAndDisabledSlots)
{
    Make();
    bar.SetCurrentMode(1);  // slot 2 is current
    // One flag per slot; slot 4 is the one switched off.
    bar.SetModePanesEnabled({true, true, true, true, false});
    EXPECT_EQ(bar.GetSlotState(2), CKRStatusBar::Current);
    EXPECT_EQ(bar.GetSlotState(4), CKRStatusBar::Disabled);

    struct Row {
        const char* name;
        int hoverPane;
        std::array<int, 5> states;
    };
    // The states are 0 normal, 1 hover, 2 current and 3 disabled. Pane 6 is slot 1, so the first
    // row expects 1 there, 2 in the current slot 2 and 3 in slot 4. The next row also shows that
    // slot 1 loses its hover when the pointer moves on.
    const Row rows[] = {
        {"hover slot 1", 6, {0, 1, 2, 0, 3}},
        {"hover the current keeps it current", 7, {0, 0, 2, 0, 3}},
        {"hover a disabled slot", 9, {0, 0, 2, 0, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send(WM_MOUSEMOVE, Center(row.hoverPane));
        for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(bar.GetSlotState(slot), row.states[static_cast<size_t>(slot)]) << slot;
    }
    // The last row left no slot hovered, so one is hovered again to give the leave message
    // something to clear.
    Send(WM_MOUSEMOVE, Center(6));
    bar.SendMessage(WM_MOUSELEAVE);
    for (int slot = 0; slot < 4; ++slot) EXPECT_NE(bar.GetSlotState(slot), CKRStatusBar::Hover) << slot;

    // Clicks: a disabled slot posts nothing, an enabled one its command.
    Send(WM_LBUTTONDOWN, Center(9), MK_LBUTTON);
    EXPECT_TRUE(bar.posted.empty());
    Send(WM_LBUTTONDOWN, Center(6), MK_LBUTTON);
    // Comparing the whole list also shows that the click sent one command and no second.
    EXPECT_EQ(bar.posted, std::vector<UINT>{904});
    Screenshot("status-bar");
}

TEST_F(AppBars, StatusIconPanesHaveTipsWherePanesAre)
{
    CVirtualClock clock;
    // Set before the start, so that the tip's delays run on this clock and the test need not wait
    // in real time.
    SetUiClock(&clock);
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    frame->MoveWindow(60, 0, 900, 600);  // the panes move; their tips follow
    frame->RecalcLayout();
    AfxPumpPending();
    CKRStatusBar& bar = frame->StatusBar();
    CToolTipCtrl* tip = bar.GetToolTip();
    ASSERT_NE(tip, nullptr);
    // Brings the pointer onto a pane from outside the bar, lets time pass and returns the tip's
    // text, or an empty string when no tip is visible.
    const auto shownAt = [&](int pane) {
        CRect r;
        bar.GetItemRect(pane, &r);
        CPoint p = r.CenterPoint();
        bar.ClientToScreen(&p);
        // The frame is 600 high, so 300 above the bar is still over the window. Leaving the bar
        // ends the tip of the pane before, and the next one has to appear anew.
        display.InjectMouseMove(CPoint(p.x, p.y - 300));  // off the bar first
        AfxPumpPending();
        clock.Advance(200);
        AfxPumpPending();
        display.InjectMouseMove(p);
        AfxPumpPending();
        // 700 ms pass in steps of 10 with messages pumped after each, so that a timer which falls
        // due is handled before the clock goes on.
        for (int t = 0; t < 700; t += 10) {
            clock.Advance(10);
            AfxPumpPending();
        }
        CString text;
        if (tip->IsWindowVisible())
            tip->GetWindowText(text);
        return std::string(text);
    };
    const struct {
        int pane;
        const char* tip;
    } rows[] = {{5, "Add New Page"}, {6, "Horizontal Paging"}, {7, "Vertical Paging"}, {8, "Facing Pages"},
                {9, "Long View"}, {CKRStatusBar::kZoomPane, ""}, {1, ""}};
    for (const auto& row : rows) EXPECT_EQ(shownAt(row.pane), row.tip) << row.pane;
    // The clock is a local of this test and must not stay installed after it.
    SetUiClock(nullptr);
}

TEST_F(StatusBarTest, TextPaneClicks)
{
    Make();
    struct Row {
        const char* name;
        int pane;
        LRESULT answer;
        DWORD field;
        std::vector<UINT> sent, posted;
    };
    // The text panes each add their own bits to the flags before posting ID_GOTO. The page size
    // pane adds none; it sends 32818 first and posts 32815 when the answer is 0.
    const Row rows[] = {
        {"part", 1, 0, 0x100, {}, {ID_GOTO}},
        {"page", 2, 0, 0x200, {}, {ID_GOTO}},
        {"position", 3, 0, 0x300, {}, {ID_GOTO}},
        {"page size, not handled", 4, 0, 0, {32818}, {32815}},
        {"page size, handled", 4, 1, 0, {32818}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set afresh for each row so that no field bits remain from the row before. Bit 0x1 must
        // survive the click: the part pane gives 0x101.
        App().m_dwFlags = 0x1;
        bar.posted.clear();
        bar.sent.clear();
        bar.answer = row.answer;
        Send(WM_LBUTTONDOWN, Center(row.pane), MK_LBUTTON);
        EXPECT_EQ(App().m_dwFlags, 0x1 | row.field);
        EXPECT_EQ(bar.sent, row.sent);
        EXPECT_EQ(bar.posted, row.posted);
    }
    // A disabled pane ignores the click.
    bar.posted.clear();
    bar.SetPaneStyle(1, SBPS_DISABLED);
    Send(WM_LBUTTONDOWN, Center(1), MK_LBUTTON);
    EXPECT_TRUE(bar.posted.empty());
}

TEST_F(StatusBarTest, ZoomPaneShowsTheZoomMenuOrSaysItIsMissing)
{
    Make();
    CMessageBoxService::Instance().ClearShown();
    CMenu menu;
    const bool hasMenu = menu.LoadMenu(IDR_ZOOM_MENU) != FALSE;
    if (hasMenu) {
        // Queued before the click, because a popup menu holds the call until it is closed; the
        // Escape key is already waiting for it.
        display.InjectKey(VK_ESCAPE, true);
        display.InjectKey(VK_ESCAPE, false);
    }
    Send(WM_LBUTTONDOWN, Center(10), MK_LBUTTON);
    if (hasMenu) {
        EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    } else {
        // Fatal, because the next line reads the first box.
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_EQ(CMessageBoxService::Instance().Shown()[0].text, "Can't find menu.");
    }
}

}  // namespace

TEST_F(AppBars, TheDocumentsConsoleUpdateRefreshesTheMiniConsole)
{
    ASSERT_TRUE(Start());
    // A new song that plays through a stand-in engine.
    App().m_dwFlags = 0x20000;
    App().OnFileNew();
    AfxPumpPending();
    CMainFrame* frame = Frame();
    // The document just created is the last in the template's list.
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().m_pScoreTemplate->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    apptest::CStandInEngine engine;
    CMidi* song = doc->GetMidi();
    ASSERT_TRUE(song && song->GetPartCount() > 0 && song->GetPart(0)->GetTrackCount() > 0);
    CMidiTrack* track = song->GetPart(0)->GetTrack(song->GetPart(0)->GetTrackCount() - 1);
    // The track takes ownership when the note is placed. The plain pointer is kept because the
    // length is set afterwards.
    auto owned = std::make_unique<CMidiNote>(song->NewObjectId(), 60, 100, 0, 0);
    CMidiNote* note = owned.get();
    ASSERT_TRUE(track->PlaceEvent(std::move(owned), 0));
    track->SetNoteLength(note, 480);
    ASSERT_TRUE(song->StartPlayback());
    CKRToolBoxBtn* play = frame->MiniConsole().GetButton(ID_MINI_PLAY_PAUSE);
    ASSERT_NE(play, nullptr);
    // Cleared after playback has started, so that a set check below can only come from the
    // refresh.
    play->SetCheck(false);
    // Another code changes nothing; 13 shows the playing song.
    doc->RefreshConsoles(12);
    EXPECT_FALSE(play->GetCheck());
    doc->RefreshConsoles(kMiniConsoleHint);
    EXPECT_TRUE(play->GetCheck());
    song->StopPlayback();
}

// The same five commands must be found in each of the four menus, wherever the bars are toggled
// from.
TEST_F(AppBars, EveryMenuBarCanToggleTheBars)
{
    ASSERT_TRUE(Start());
    for (UINT menuId : {128u, 129u, 20753u, 271u}) {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(menuId)) << menuId;
        for (UINT command : {59392u, 32929u, 32935u, 34108u, 59393u})
            EXPECT_NE(CKantorel4App::FindMenuWithCommand(&menu, command), nullptr) << menuId << " " << command;
    }
}
