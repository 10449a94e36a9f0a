// What the window layer asks of a real display: roles, pointer grabs, pointer shapes, the shared
// clipboard, dropped files and the modifier state reported with input.
#include "platform/display/HeadlessDisplay.h"
#include "platform/core/Resources.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The headless display, recording the hooks and delivering extra events ahead of its own.
class CRecordingDisplay : public display::CHeadlessDisplay {
public:
    // Windows are named by display ids, not by HWND; an owner of 0 means there is none.
    struct Role {
        display::WindowId window;
        display::WindowRole role;
        display::WindowId owner;
    };
    // The records below keep the order of the calls. Tests read them by index or from the back,
    // and clear them where earlier entries would get in the way.
    std::vector<Role> roles;
    std::vector<display::WindowId> captures;
    std::vector<display::PointerShape> shapes;
    std::vector<CPoint> cursorMoves;
    std::vector<std::pair<display::WindowId, bool>> accepts;
    // The answer of HasClipboard: while false, the window layer keeps copied text to itself.
    bool sharedClipboard = false;
    // Without a value, the clipboard has nothing readable as text.
    std::optional<CString> clipboard;
    // Events placed here overtake input injected earlier, because PollEvent empties this queue
    // before it asks the base class.
    std::deque<display::Event> extra;
    std::vector<std::pair<display::WindowId, display::ShowState>> states;
    bool pictures = false;  // LoadImageCursor makes pointers
    std::vector<std::pair<std::string, CPoint>> pictureLoads;
    std::vector<std::pair<display::WindowId, display::CursorId>> pictureShows;

    // Like the other recording hooks here, this does not call the base class, so the headless
    // display itself does nothing about the request.
    void SetRole(display::WindowId w, display::WindowRole role, display::WindowId owner) override
    {
        roles.push_back({w, role, owner});
    }
    void SetCapture(display::WindowId w) override { captures.push_back(w); }
    void SetPointerShape(display::WindowId, display::PointerShape shape) override { shapes.push_back(shape); }
    void SetCursorPos(CPoint screen) override { cursorMoves.push_back(screen); }
    void SetShowState(display::WindowId w, display::ShowState state) override { states.emplace_back(w, state); }
    std::map<unsigned char, int> keyboard;  // KeyForCharacter's answers
    // The answer holds the virtual key in the low byte, with 0x100 added when Shift is needed. No
    // value means that the display does not know the character, and the window layer then falls
    // back on the US layout.
    std::optional<int> KeyForCharacter(unsigned char ch) override
    {
        auto it = keyboard.find(ch);
        return it == keyboard.end() ? std::nullopt : std::optional<int>(it->second);
    }
    std::map<UINT, display::KeyInfo> layout;  // KeyAtScanCode's answers
    // Answers with a virtual key and the character that key types; no value again means falling
    // back on the US layout.
    std::optional<display::KeyInfo> KeyAtScanCode(UINT scan) override
    {
        auto it = layout.find(scan);
        return it == layout.end() ? std::nullopt : std::optional<display::KeyInfo>(it->second);
    }
    display::CursorId LoadImageCursor(const std::string& path, CPoint hotSpot) override
    {
        pictureLoads.emplace_back(path, hotSpot);
        // A display that cannot make pointers from pictures answers 0. 41 is just a recognisable
        // id that the cursor test looks for later.
        return pictures ? 41 : 0;
    }
    void SetPointerImage(display::WindowId w, display::CursorId cursor) override { pictureShows.emplace_back(w, cursor); }
    void SetClipboardText(const CString& text) override { clipboard = text; }
    std::optional<CString> GetClipboardText() override { return clipboard; }
    bool HasClipboard() const override { return sharedClipboard; }
    void AcceptFiles(display::WindowId w, bool accept) override { accepts.emplace_back(w, accept); }
    // Waiting extra events go out one per call, first in, first out. The base class is asked once
    // they are used up.
    bool PollEvent(display::Event* event) override
    {
        if (extra.empty())
            return CHeadlessDisplay::PollEvent(event);
        *event = extra.front();
        extra.pop_front();
        return true;
    }
};

class CProbe : public CWnd {
public:
    // One inner list for each drop message, so a test can tell two drops from one drop of two
    // files.
    std::vector<std::vector<CString>> drops;

protected:
    LRESULT OnDropFiles(WPARAM wp, LPARAM)
    {
        // The message carries the drop handle in wParam.
        auto drop = reinterpret_cast<HDROP>(wp);
        std::vector<CString> files;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // 260 is MAX_PATH, which includes the terminating zero.
            char buf[260] = {};
            DragQueryFile(drop, i, buf, sizeof buf);
            files.emplace_back(buf);
        }
        // Releases the drop handle, so it has to follow the last DragQueryFile. The names have
        // been copied into files by then.
        DragFinish(drop);
        drops.push_back(files);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbe, CWnd)
    ON_MESSAGE(WM_DROPFILES, OnDropFiles)
END_MESSAGE_MAP()

class DisplayHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display must be set before the first window is created. The frame is created
        // visible, so its role is recorded during SetUp, and FrameId depends on that.
        AfxSetDisplay(&display);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400),
                                   nullptr, 0));
        ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &frame, 1));
        AfxPumpPending();
    }
    void TearDown() override
    {
        AfxSetClipboardStore(nullptr);
        if (::IsWindow(frame.m_hWnd))
            frame.DestroyWindow();
        AfxPumpPending();
        // Comes last, because destroying the frame and pumping can still call the display. The
        // display is a member of the fixture and goes away with it, so the window layer must let
        // go of it here.
        AfxSetDisplay(nullptr);
    }
    // Reads the id from the first recorded role, which is the frame's until a test clears the
    // list. A test that clears roles has to fetch the id beforehand. With nothing recorded the
    // answer is 0.
    display::WindowId FrameId() { return display.roles.empty() ? 0 : display.roles.front().window; }
    CPoint ScreenOf(CWnd& w, CPoint client)
    {
        w.ClientToScreen(&client);
        return client;
    }
    // The point relative to the frame's client origin, as display events carry it.
    CPoint InFrame(CWnd& w, CPoint client)
    {
        // Goes by way of the screen, as the two windows have different client origins: (3, 3) in
        // the child, which sits at (10, 10), becomes (13, 13) in the frame.
        CPoint p = ScreenOf(w, client);
        frame.ScreenToClient(&p);
        return p;
    }

    // Declared before the windows and so destroyed after them.
    CRecordingDisplay display;
    CProbe frame;
    CProbe child;
};

TEST_F(DisplayHooksTest, TopLevelWindowsTellTheirRoleAndOwnerWhenFirstShown)
{
    // This single entry is the frame's own, recorded when SetUp showed it.
    ASSERT_EQ(1u, display.roles.size());
    EXPECT_EQ(display::WindowRole::Normal, display.roles[0].role);
    EXPECT_EQ(0u, display.roles[0].owner);
    display::WindowId frameId = FrameId();
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool owned;
        display::WindowRole role;
    };
    // Window styles decide the role. A caption with an owner makes a dialog, the tool window style
    // makes a utility despite the caption, a window without a caption is a pop-up, and a captioned
    // window without an owner is normal.
    const Case cases[] = {
        {"owned captioned window is a dialog", WS_POPUP | WS_CAPTION, 0, true, display::WindowRole::Dialog},
        {"tool window is a utility", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, true, display::WindowRole::Utility},
        {"captionless pop-up is placed by us", WS_POPUP | WS_BORDER, WS_EX_TOPMOST, true, display::WindowRole::Popup},
        {"unowned captioned window is normal", WS_POPUP | WS_CAPTION, 0, false, display::WindowRole::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.roles.clear();
        CWnd w;
        ASSERT_TRUE(w.CreateEx(c.exStyle, nullptr, "W", c.style, CRect(0, 0, 50, 50), c.owned ? &frame : nullptr, 0));
        EXPECT_TRUE(display.roles.empty());  // not before it is shown
        // Shows the window without activating it. The role is sent at this moment, not on
        // creation, as the empty list just before proves.
        w.ShowWindow(SW_SHOWNA);
        ASSERT_EQ(1u, display.roles.size());
        EXPECT_EQ(c.role, display.roles[0].role);
        EXPECT_EQ(c.owned ? frameId : 0u, display.roles[0].owner);
        w.DestroyWindow();
    }
}

TEST_F(DisplayHooksTest, OwnedWindowNamesItsOwnersDisplayWindow)
{
    display::WindowId frameId = FrameId();
    CWnd dialog;
    // The owner passed in is the child, which has no display window of its own.
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Dialog", WS_POPUP | WS_CAPTION, CRect(0, 0, 50, 50), &child, 0));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_EQ(2u, display.roles.size());
    EXPECT_EQ(frameId, display.roles[1].owner);  // a child as owner stands for its top-level window
    EXPECT_NE(frameId, display.roles[1].window);
    EXPECT_EQ(display::WindowRole::Dialog, display.roles[1].role);
    dialog.DestroyWindow();

    // Shown over its disabled owner, as a modal loop shows it: modal.
    frame.EnableWindow(FALSE);
    CWnd modal;
    ASSERT_TRUE(modal.CreateEx(0, nullptr, "Modal", WS_POPUP | WS_CAPTION, CRect(0, 0, 50, 50), &frame, 0));
    // The styles match those of the plain dialog above. What makes the difference is that the
    // owner is disabled at the moment of showing, so EnableWindow(FALSE) has to come first.
    modal.ShowWindow(SW_SHOW);
    ASSERT_EQ(3u, display.roles.size());
    EXPECT_EQ(display::WindowRole::ModalDialog, display.roles[2].role);
    EXPECT_EQ(frameId, display.roles[2].owner);
    modal.DestroyWindow();
    frame.EnableWindow(TRUE);
}

TEST_F(DisplayHooksTest, CaptureGrabsThePointerForTheTopLevelWindowAndReleaseUngrabs)
{
    ::SetCapture(child.m_hWnd);
    ::ReleaseCapture();
    ::ReleaseCapture();  // nothing held: no second ungrab
    // The child held the mouse, but the grab names the frame, the top-level window around it. The
    // 0 is the release, and the second ReleaseCapture adds no entry.
    EXPECT_EQ((std::vector<display::WindowId>{FrameId(), 0}), display.captures);
}

TEST_F(DisplayHooksTest, PointerTakesTheClassCursorOfTheWindowUnderTheMouse)
{
    // The window below takes its cursor from this class, without a handler of its own.
    LPCSTR textClass = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_IBEAM));
    CWnd text;
    ASSERT_TRUE(text.CreateEx(0, textClass, "", WS_CHILD | WS_VISIBLE, CRect(200, 10, 300, 60), &frame, 2));
    // The pointer shape is chosen when the mouse moves, so nothing is recorded until the move is
    // pumped.
    display.InjectMouseMove(ScreenOf(text, CPoint(5, 5)));
    AfxPumpPending();
    display.InjectMouseMove(ScreenOf(child, CPoint(5, 5)));
    AfxPumpPending();
    // Comparing the whole list also shows that neither move sent more than one shape.
    EXPECT_EQ((std::vector<display::PointerShape>{display::PointerShape::IBeam, display::PointerShape::Arrow}),
              display.shapes);
    // 1 is not the id of a system cursor, so the answer is null instead of a default.
    EXPECT_EQ(nullptr, LoadCursor(nullptr, reinterpret_cast<LPCSTR>(1)));
}

TEST_F(DisplayHooksTest, SetCursorPosWarpsThePointer)
{
    ::SetCursorPos(321, 123);
    // The hook just records and no mouse event is injected, so the position read back is one the
    // window layer remembers by itself.
    CPoint p;
    ::GetCursorPos(&p);
    EXPECT_EQ(CPoint(321, 123), p);
    EXPECT_EQ(std::vector<CPoint>{CPoint(321, 123)}, display.cursorMoves);
}

TEST_F(DisplayHooksTest, ClipboardGoesToTheDisplayOnlyWhenItIsShared)
{
    // sharedClipboard is still false: the text can be read back, but the display is not told.
    AfxSetClipboardText("kept here");
    EXPECT_FALSE(display.clipboard.has_value());
    EXPECT_EQ(CString("kept here"), AfxGetClipboardText().value_or("none"));

    display.sharedClipboard = true;
    // 0xE9 is "é" in Latin-1; the byte has to arrive unchanged.
    AfxSetClipboardText("caf\xE9");
    EXPECT_EQ(CString("caf\xE9"), display.clipboard.value_or("none"));
    // Stands for another program copying something: reading must ask the display and not repeat
    // the text set last from here.
    display.clipboard = CString("from elsewhere");
    EXPECT_EQ(CString("from elsewhere"), AfxGetClipboardText().value_or("none"));
    display.clipboard.reset();
    // An empty shared clipboard stays empty; the text kept earlier does not come back in its
    // place.
    EXPECT_FALSE(AfxGetClipboardText().has_value());  // nothing readable there
}

TEST_F(DisplayHooksTest, DroppedFilesReachTheWindowThatAcceptsThem)
{
    display::WindowId frameId = FrameId();
    child.DragAcceptFiles();
    // The display knows the top-level window alone, so the event names the frame, and the window
    // layer has to find the child from the point.
    auto drop = [&](CPoint pt) {
        display::Event e;
        e.kind = display::EventKind::DropFiles;
        e.window = frameId;
        e.pt = pt;
        e.files = {"/tmp/a.ksc", "/tmp/b c.ksc"};
        display.extra.push_back(e);
        display.Wake();
        AfxPumpPending();
    };
    drop(InFrame(child, CPoint(3, 3)));
    ASSERT_EQ(1u, child.drops.size());
    EXPECT_EQ((std::vector<CString>{"/tmp/a.ksc", "/tmp/b c.ksc"}), child.drops[0]);

    // (300, 200) lies outside the child, which covers 10 to 110 across and 10 to 60 down.
    drop(InFrame(frame, CPoint(300, 200)));  // on the frame, which does not accept files
    EXPECT_EQ(1u, child.drops.size());
    EXPECT_TRUE(frame.drops.empty());

    child.DragAcceptFiles(FALSE);
    drop(InFrame(child, CPoint(3, 3)));
    EXPECT_EQ(1u, child.drops.size());
    // Both calls were made on the child, yet the display hears of the frame, once for accepting
    // and once for refusing.
    EXPECT_EQ((std::vector<std::pair<display::WindowId, bool>>{{frameId, true}, {frameId, false}}), display.accepts);
}

TEST_F(DisplayHooksTest, KeyStateFollowsTheModifiersReportedWithInput)
{
    // Delivers a plain mouse move with no key event, so a change in key state can come from the
    // modifiers field alone.
    auto move = [&](UINT modifiers) {
        display::Event e;
        e.kind = display::EventKind::MouseMove;
        e.window = FrameId();
        e.pt = CPoint(300, 200);
        e.modifiers = modifiers;
        display.extra.push_back(e);
        display.Wake();
        AfxPumpPending();
    };
    // Keys pressed while another program had the keyboard.
    move(display::ModControl | display::ModCapsLock);
    // GetKeyState sets its top bit while a key is down, which makes the SHORT negative. The lowest
    // bit tells whether a toggle key such as Caps Lock is on.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(1, GetKeyState(VK_CAPITAL) & 1);
    // An event with no modifiers also counts as news: Ctrl is released and Caps Lock goes off,
    // though neither key sent an event.
    move(0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(0, GetKeyState(VK_CAPITAL) & 1);
}

TEST_F(DisplayHooksTest, CapsLockPressedTwiceTogglesOnThenOff)
{
    frame.SetFocus();
    // The state flips on the press and stays through the release. If the release flipped it as
    // well, the first round would already read 0.
    for (int expected : {1, 0}) {
        display.InjectKey(VK_CAPITAL, true);
        AfxPumpPending();
        display.InjectKey(VK_CAPITAL, false);
        AfxPumpPending();
        EXPECT_EQ(expected, GetKeyState(VK_CAPITAL) & 1);
    }
}

TEST_F(DisplayHooksTest, EditsShowTheIBeamOtherControlsTheArrow)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(200, 10, 300, 40), &frame, 3));
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE, CRect(200, 50, 300, 80), &frame, 4));
    struct Case {
        const char* name;
        CWnd* over;
        display::PointerShape shape;
    };
    const Case cases[] = {
        {"edit", &edit, display::PointerShape::IBeam},
        {"button", &button, display::PointerShape::Arrow},
        {"edit again", &edit, display::PointerShape::IBeam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the move, so the assertion below proves that this control caused a new
        // shape, including on the return to the edit.
        display.shapes.clear();
        display.InjectMouseMove(ScreenOf(*c.over, CPoint(5, 5)));
        AfxPumpPending();
        ASSERT_FALSE(display.shapes.empty());
        EXPECT_EQ(c.shape, display.shapes.back());
    }
}

TEST_F(DisplayHooksTest, OpenDropDownGrabsThePointerAndAClickOutsideOurWindowsClosesIt)
{
    CComboBox combo;
    // For a drop-down combo box the height given, 150 pixels, includes room for the open list.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(10, 100, 150, 250), &frame, 5));
    combo.AddString("One");
    combo.AddString("Two");
    combo.SetCurSel(0);
    // Empties the records left by SetUp, so that index 0 below belongs to the list.
    display.captures.clear();
    display.roles.clear();
    combo.ShowDropDown(TRUE);
    AfxPumpPending();
    ASSERT_TRUE(combo.GetDroppedState());
    ASSERT_EQ(1u, display.roles.size());
    // The open list is a top-level window with a display id of its own, not a child of the frame.
    display::WindowId list = display.roles[0].window;
    EXPECT_EQ(display::WindowRole::Popup, display.roles[0].role);
    // The grab names the list's own window, so clicks elsewhere on the screen are delivered to it.
    EXPECT_EQ((std::vector<display::WindowId>{list}), display.captures);

    // With the grab, a click on another program's window comes to the list, outside its area.
    for (display::EventKind kind : {display::EventKind::ButtonDown, display::EventKind::ButtonUp}) {
        display::Event e;
        e.kind = kind;
        e.window = list;
        e.button = display::Button::Left;
        // Points are relative to the window named in the event, so a negative x lies left of the
        // list.
        e.pt = CPoint(-300, 500);
        display.extra.push_back(e);
    }
    AfxPumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(0, combo.GetCurSel());  // closed unchanged
    // Opening grabbed the pointer for the list, and closing released it with 0.
    EXPECT_EQ((std::vector<display::WindowId>{list, 0}), display.captures);

    // An open list takes the mouse from a window that held it, and closing it lets go.
    ::SetCapture(child.m_hWnd);
    // Cleared after the child's capture, so that what remains comes from the list opening and
    // closing.
    display.captures.clear();
    combo.ShowDropDown(TRUE);
    EXPECT_NE(::GetCapture(), child.m_hWnd);
    combo.ShowDropDown(FALSE);
    // The mouse goes to no one; it is not handed back to the child that held it before.
    EXPECT_EQ(::GetCapture(), nullptr);
    ASSERT_FALSE(display.captures.empty());
    EXPECT_EQ(display.captures.back(), 0u);
}

TEST_F(DisplayHooksTest, MaximiseMinimiseAndRestoreOfTopLevelWindowsAskTheDisplay)
{
    using display::ShowState;
    struct Case {
        const char* name;
        int cmd;
        // No value means that the display must not be asked for anything.
        std::optional<ShowState> state;
        bool zoomed;
        bool iconic;
    };
    // The rows run in order on the same frame, so each starts from the state left before it. A
    // plain show after maximising leaves the frame maximised, and the second minimise is passed on
    // although the frame is already minimised.
    const Case cases[] = {
        {"maximise", SW_MAXIMIZE, ShowState::Maximized, true, false},
        {"plain show keeps the state", SW_SHOW, std::nullopt, true, false},
        {"minimise", SW_MINIMIZE, ShowState::Minimized, false, true},
        {"shown minimised without activation", SW_SHOWMINNOACTIVE, ShowState::Minimized, false, true},
        {"restore", SW_RESTORE, ShowState::Normal, false, false},
        {"shown minimised", SW_SHOWMINIMIZED, ShowState::Minimized, false, true},
        {"shown normal", SW_SHOWNORMAL, ShowState::Normal, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.states.clear();
        frame.ShowWindow(c.cmd);
        if (c.state) {
            ASSERT_EQ(1u, display.states.size());
            EXPECT_EQ(FrameId(), display.states[0].first);
            EXPECT_EQ(*c.state, display.states[0].second);
        } else {
            EXPECT_TRUE(display.states.empty());
        }
        // Comparing with FALSE turns the BOOL into a bool, so that it can be compared with the
        // table.
        EXPECT_EQ(c.zoomed, frame.IsZoomed() != FALSE);
        EXPECT_EQ(c.iconic, frame.IsIconic() != FALSE);
    }
    // Child windows are not the manager's.
    display.states.clear();
    child.ShowWindow(SW_MAXIMIZE);
    EXPECT_TRUE(display.states.empty());
}

TEST_F(DisplayHooksTest, ResourceCursorsArePicturesOfTheDisplayMadeOncePerDisplay)
{
    std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/hooks-cursors";
    std::filesystem::create_directories(dir);
    // The picture stays blank, since the recording hook notes its path and hot spot without
    // opening it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_surface_write_to_png(s, (dir + "/pen.png").c_str());
    cairo_surface_destroy(s);
    // The columns are the id, the name, the picture and the hot spot (3, 4). The temporary stream
    // closes at the end of the statement, so the file is complete before it is loaded below.
    std::ofstream(dir + "/cursors.ui") << "cursor 9300 IDC_TEST_PEN \"pen.png\" 3 4\n";
    ASSERT_TRUE(CResourceSet::LoadInstanceFrom(dir));
    // The loaded resources are shared by the whole program. A destructor puts the usual ones back
    // even when an ASSERT leaves the test early, so later tests do not see this folder.
    struct Restore {
        ~Restore() { CResourceSet::LoadInstanceFrom(GetResourceDir() + "/ui"); }
    } restore;
    void* instance = &display;  // any program instance: the resources are the program's

    // Set over the frame, the picture shows there.
    display.pictures = true;
    // A resource id is passed as a pointer whose value is the number itself, the way
    // MAKEINTRESOURCE does it.
    HCURSOR pen = LoadCursor(instance, reinterpret_cast<LPCSTR>(9300));
    ASSERT_NE(nullptr, pen);
    EXPECT_EQ(pen, LoadCursor(instance, "IDC_TEST_PEN"));  // by name too
    ASSERT_EQ(2u, display.pictureLoads.size());
    // The file name in the resource line is taken relative to the folder it was loaded from.
    EXPECT_EQ(dir + "/pen.png", display.pictureLoads[0].first);
    EXPECT_EQ(CPoint(3, 4), display.pictureLoads[0].second);
    EXPECT_EQ(nullptr, LoadCursor(instance, reinterpret_cast<LPCSTR>(9301)));  // no such cursor
    // Puts the mouse over the frame first, as SetCursor changes the pointer of the window under
    // it.
    display.InjectMouseMove(ScreenOf(frame, CPoint(300, 200)));
    AfxPumpPending();
    ::SetCursor(pen);
    ASSERT_EQ(1u, display.pictureShows.size());
    EXPECT_EQ(FrameId(), display.pictureShows[0].first);
    EXPECT_EQ(41u, display.pictureShows[0].second);

    // A display without pointer pictures shows the arrow.
    display.pictures = false;
    // LoadImageCursor now answers 0, and the caller gets the system arrow. That differs from the
    // unknown id 9301 above, which gave null.
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(instance, reinterpret_cast<LPCSTR>(9300)));
}

TEST_F(DisplayHooksTest, VkKeyScanAsksTheDisplaysKeyboardFirst)
{
    // An AZERTY-like keyboard: "é" unshifted and "2" shifted on the same key.
    display.keyboard = {{0xE9, '2'}, {'2', 0x100 | '2'}};
    // 0xE9 is negative where char is signed. The lookup has to use it as an unsigned char, or the
    // display's entry would not be found.
    EXPECT_EQ('2', VkKeyScan(static_cast<char>(0xE9)));
    // The US layout types "2" without Shift; the added 0x100 shows that the display's answer won.
    EXPECT_EQ(0x100 | '2', VkKeyScan('2'));
    EXPECT_EQ('A', VkKeyScan('a'));  // not known to the display: the US layout
    // Neither the display nor the US layout has this character, so the answer is -1.
    EXPECT_EQ(-1, VkKeyScan(static_cast<char>(0xE8)));
}

TEST_F(DisplayHooksTest, VkKeyScanAKeepsTheUsLayoutWhateverTheDisplaysKeyboard)
{
    // The display's keyboard puts "z" and "," elsewhere; the US layout's keys stay.
    display.keyboard = {{'z', 'Y'}, {',', 'M'}, {'2', 0x100 | '2'}};
    // 0xBC is the comma key, VK_OEM_COMMA, and "<" is its shifted character. The display would
    // answer 'M' for the comma and a shifted '2', so a match with these values shows that it was
    // not consulted.
    const struct {
        char ch;
        SHORT key;
    } cases[] = {{'z', 'Z'}, {',', 0xBC}, {'2', '2'}, {'Z', 0x100 | 'Z'}, {'<', 0x100 | 0xBC}, {' ', 0x20},
                 {static_cast<char>(0xE9), -1}};
    for (const auto& c : cases) EXPECT_EQ(c.key, VkKeyScanA(c.ch)) << c.ch;
    // For the same character and keyboard, VkKeyScan follows the display where VkKeyScanA above
    // gave 'Z'.
    EXPECT_EQ('Y', VkKeyScan('z'));
}

TEST_F(DisplayHooksTest, KeyNamesAndMappingsFollowTheDisplaysLayout)
{
    // AZERTY on the two keys the display knows: A where US has Q, the "é" key where US has 2.
    display.layout = {{0x10, {'A', 'a'}}, {0x03, {'2', 0xE9}}};
    struct Case {
        UINT scan;
        const char* name;
        UINT vk;
    };
    // "\xC9" is the capital of the 0xE9 that the display reports for the key. 0x1E is the US
    // position of A, so two different scan codes lead to 'A' here.
    const Case cases[] = {
        {0x10, "A", 'A'},
        {0x03, "\xC9", '2'},        // a Latin-1 letter in capitals
        {0x1E, "A", 'A'},            // not known to the display: the US layout
        {0x01, "Esc", VK_ESCAPE},    // no character key: always the table's name
    };
    for (const Case& c : cases) {
        char name[32] = {};
        // The scan code goes in bits 16 to 23, where a key message's lParam has it: 0x10 becomes
        // 0x100000. The returned length leaves out the terminating zero.
        EXPECT_EQ(static_cast<int>(std::strlen(c.name)), GetKeyNameText(static_cast<LONG>(c.scan << 16), name, 32)) << c.scan;
        EXPECT_STREQ(c.name, name) << c.scan;
        EXPECT_EQ(c.vk, MapVirtualKey(c.scan, MAPVK_VSC_TO_VK)) << c.scan;
    }
    // This looks the layout up the other way, from virtual key to character, and also answers with
    // the capital.
    EXPECT_EQ(0xC9u, MapVirtualKey('2', MAPVK_VK_TO_CHAR));
}

TEST_F(DisplayHooksTest, StatesTheWindowManagerSetsReachIsZoomedAndIsIconic)
{
    using display::ShowState;
    struct Case {
        ShowState state;
        bool zoomed, iconic;
    };
    // The order makes the flags change in both directions: minimising has to clear the zoomed
    // state, and going back to normal has to clear the iconic one.
    const Case cases[] = {{ShowState::Maximized, true, false}, {ShowState::Minimized, false, true},
                          {ShowState::Normal, false, false}};
    for (const Case& c : cases) {
        display::Event e;
        e.kind = display::EventKind::StateChanged;
        e.window = FrameId();
        e.state = c.state;
        display.extra.push_back(e);
        AfxPumpPending();
        EXPECT_EQ(c.zoomed, frame.IsZoomed() != FALSE);
        EXPECT_EQ(c.iconic, frame.IsIconic() != FALSE);
    }
    // The layer asks nothing back: the manager has already done it.
    EXPECT_TRUE(display.states.empty());
}

}  // namespace
