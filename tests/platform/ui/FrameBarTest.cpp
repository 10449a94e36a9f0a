// Control bars of the frame: docking, floating, dragging, their outline and their saved state.
#include "FrameFixture.h"

namespace frame_bar_test {

namespace {

class FrameBarTest : public FrameTest {};

// Two tool bars docked: tools along the top, tools2 on the left.
void DockTwoBars(CTestMain* main)
{
    const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN};
    // Docking has to be enabled on the frame and on both bars before DockControlBar can place
    // them. Without a dock bar id the bar goes to the top; tools2 is created with CBRS_TOP, but
    // the explicit id puts it on the left.
    main->EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(main->tools.Create(main));
    ASSERT_TRUE(main->tools2.Create(main, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR + 2));
    for (CToolBar* bar : {&main->tools, &main->tools2}) {
        bar->SetButtons(buttons, 2);
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    main->DockControlBar(&main->tools);
    main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_LEFT);
}

// Gives screen coordinates, so rectangles can be compared whether the bar's parent is the main
// frame or a mini frame.
CRect WindowRectOf(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

TEST_F(FrameBarTest, BarFloatedAtAPointDocksBack)
{
    DockTwoBars(main);
    const CRect docked = WindowRectOf(main->tools);
    const CRect left = WindowRectOf(main->tools2);
    CRect frame = WindowRectOf(*main);
    const CPoint at(frame.left + 200, frame.top + 150);

    struct Row {
        const char* name;
        std::function<void()> dockBack;
    };
    const Row rows[] = {
        {"DockControlBar on its side", [&] { main->DockControlBar(&main->tools, AFX_IDW_DOCKBAR_TOP); }},
        {"dropped in the top band", [&] { main->DropControlBar(&main->tools, docked.TopLeft()); }},
    };
    // Both ways of docking back have to restore the original rectangles, since the second row
    // starts from the layout the first one leaves.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main->FloatControlBar(&main->tools, at);
        AfxPumpPending();
        auto* mini = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, main->tools.GetParent());
        ASSERT_NE(nullptr, mini);
        EXPECT_TRUE(main->tools.IsFloating());
        EXPECT_EQ(main, main->tools.GetDockingFrame());
        // The requested point is the corner of the mini frame's outer window; the bar itself sits
        // lower, in the client area.
        EXPECT_EQ(at, WindowRectOf(*mini).TopLeft());
        CRect client;
        mini->GetClientRect(&client);
        EXPECT_EQ(docked.Size(), client.Size());  // the frame fits the bar
        EXPECT_EQ(docked.Size(), WindowRectOf(main->tools).Size());
        // The top row is gone: the left bar moves up into its place.
        EXPECT_EQ(docked.top, WindowRectOf(main->tools2).top);
        // Its commands still reach the frame's route.
        g_log.clear();
        // A lone release over a button counts as a click. Client point (30, 4) falls on the second
        // button, and the "app:" entry shows the command getting through to the application.
        main->tools.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 4));  // the Open button
        EXPECT_EQ(std::vector<std::string>{"app:" + std::to_string(ID_FILE_OPEN)}, g_log);

        // The idle update reaches it outside the frame.
        main->openCheck = 1;
        // The button's check is refreshed during idle processing, not when openCheck changes, so
        // OnIdle has to run after the assignment. Going to 1 and back to 0 shows both directions.
        app.OnIdle(0);
        EXPECT_TRUE(main->tools.IsButtonChecked(ID_FILE_OPEN));
        main->openCheck = 0;
        app.OnIdle(0);
        EXPECT_FALSE(main->tools.IsButtonChecked(ID_FILE_OPEN));

        // Closing the mini frame hides the bar; the View command brings it back floating.
        mini->SendMessage(WM_CLOSE);
        AfxPumpPending();
        EXPECT_FALSE(main->tools.IsVisible());
        EXPECT_FALSE(mini->IsWindowVisible());
        main->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
        EXPECT_TRUE(main->tools.IsVisible());
        EXPECT_TRUE(mini->IsWindowVisible());

        row.dockBack();
        AfxPumpPending();
        EXPECT_FALSE(main->tools.IsFloating());
        EXPECT_EQ(main, main->tools.GetParent());
        EXPECT_FALSE(mini->IsWindowVisible());
        EXPECT_EQ(docked, WindowRectOf(main->tools));
        EXPECT_EQ(left, WindowRectOf(main->tools2));
    }
    // Dropped over the middle of the view it floats there.
    main->DropControlBar(&main->tools2, at);
    EXPECT_TRUE(main->tools2.IsFloating());
    // Floated upright, its buttons stand one above the other in a frame that fits them.
    main->FloatControlBar(&main->tools, at, CBRS_ALIGN_LEFT);
    CRect first;
    CRect second;
    main->tools.GetItemRect(0, &first);
    main->tools.GetItemRect(1, &second);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.bottom, second.top);
    // Width and height change places: a strip of 50 by 30 would stand as 30 by 50.
    EXPECT_EQ(CSize(docked.Height(), docked.Width()), WindowRectOf(main->tools).Size());
}

TEST_F(FrameBarTest, DraggingABarByAPlaceWithoutButtonsFloatsAndDocksIt)
{
    DockTwoBars(main);
    const CRect docked = WindowRectOf(main->tools);
    const CRect frame = WindowRectOf(*main);
    const CPoint middle = frame.CenterPoint();
    struct Row {
        const char* name;
        CPoint grab;  // where the bar is pressed (its client coordinates)
        CPoint to;    // where its top-left is let go (screen)
        bool floating;
    };
    // The rows form one sequence and cannot be reordered: the second leaves the bar floating, the
    // third drags it out of that mini frame, and the fourth needs it docked again. Point (30, 4)
    // is on the Open button, (1, 4) on the bar's edge.
    const Row rows[] = {
        {"pressed on a button: no drag", CPoint(30, 4), middle, false},
        {"from its edge over the view: floats there", CPoint(1, 4), middle, true},
        {"from the mini frame into the top band: docks", CPoint(1, 4), docked.TopLeft(), false},
        {"moved less than the threshold: stays", CPoint(1, 4), docked.TopLeft() + CPoint(2, 1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_log.clear();
        main->tools.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.grab.x, row.grab.y));
        // The pointer keeps its hold on the bar: with grab (1, 4) and a target corner of (300,
        // 200) the release is at screen (301, 204). Mouse messages carry client coordinates, which
        // turn negative when the target lies above or left of the bar; MAKELPARAM keeps their low
        // 16 bits, so the receiver must read them as signed.
        CPoint release = row.to + row.grab;
        main->tools.ScreenToClient(&release);
        main->tools.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
        AfxPumpPending();
        EXPECT_TRUE(g_log.empty());  // a drag sends no command
        EXPECT_EQ(nullptr, CWnd::GetCapture());
        EXPECT_EQ(row.floating, main->tools.IsFloating() != FALSE);
        if (row.floating) {
            EXPECT_EQ(row.to, WindowRectOf(*main->tools.GetParent()).TopLeft());
        } else {
            EXPECT_EQ(docked, WindowRectOf(main->tools));
        }
    }
    // A drag whose capture is taken away ends; the next release on a button is a click.
    main->tools.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 4));
    ::ReleaseCapture();
    // The release comes 29 pixels from the press. A drag still alive would log no command, so the
    // logged Open command and the unchanged rectangle show that losing the capture ended it.
    main->tools.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 4));
    EXPECT_EQ(std::vector<std::string>{"app:" + std::to_string(ID_FILE_OPEN)}, g_log);
    EXPECT_EQ(docked, WindowRectOf(main->tools));
}

TEST_F(FrameBarTest, TheOutlineFollowsTheMouseInTheShapeTheBarWouldTake)
{
    DockTwoBars(main);
    const CRect docked = WindowRectOf(main->tools);
    const CRect frame = WindowRectOf(*main);
    const CPoint grab(1, 4);
    auto moveTo = [&](CPoint topLeft) {  // the mouse where the bar's top-left would be topLeft
        CPoint at = topLeft + grab;
        main->tools.ScreenToClient(&at);
        main->tools.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    };
    main->tools.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    struct Row {
        const char* name;
        CPoint to;
        bool shown;
        bool upright;  // taller than wide
    };
    // One drag runs through these rows without a release, so the row below the threshold must come
    // first, before an outline has appeared. The left-band target lies 2 pixels right of the
    // docked tools2, close enough for the left side to claim it.
    const Row rows[] = {
        {"under the threshold: none yet", docked.TopLeft() + CPoint(2, 1), false, false},
        {"over the view: floating", frame.CenterPoint(), true, false},
        {"into the left band: docked upright", CPoint(WindowRectOf(main->tools2).right + 2, frame.CenterPoint().y), true, true},
        {"into the top band: docked along it", docked.TopLeft() + CPoint(20, 0), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        moveTo(row.to);
        const CRect outline = main->tools.GetDragOutline();
        EXPECT_EQ(row.shown, !outline.IsRectEmpty());
        if (row.shown) {
            EXPECT_EQ(row.to, outline.TopLeft());
            EXPECT_EQ(row.upright, outline.Height() > outline.Width());
        }
    }
    // Back over the view, let go: the bar's mini frame takes the outline's place and the outline goes.
    moveTo(frame.CenterPoint());
    // Read before the release, because letting go empties the outline. While floating it has the
    // outer size of the mini frame, caption included, as the comparison below shows.
    const CRect floating = main->tools.GetDragOutline();
    CPoint release = frame.CenterPoint() + grab;
    main->tools.ScreenToClient(&release);
    main->tools.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
    AfxPumpPending();
    ASSERT_TRUE(main->tools.IsFloating());
    EXPECT_EQ(floating, WindowRectOf(*main->tools.GetParent()));
    EXPECT_TRUE(main->tools.GetDragOutline().IsRectEmpty());

    // A drag whose capture is taken away takes its outline with it.
    main->tools.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    moveTo(frame.TopLeft() + CPoint(30, 200));
    EXPECT_FALSE(main->tools.GetDragOutline().IsRectEmpty());
    ::ReleaseCapture();
    // The outline is gone as soon as ReleaseCapture returns, with no pump in between.
    EXPECT_TRUE(main->tools.GetDragOutline().IsRectEmpty());
}

// Unlike the tests above, which send messages straight to the bar, this one injects mouse input
// into the display, so the press has to reach the caption by its position. Pending messages are
// pumped after the press, the move and the release, before their effects are checked.
TEST_F(FrameBarTest, AMiniFramesCaptionDragsItsBarToADockOrToAnotherPlace)
{
    DockTwoBars(main);
    const CRect docked = WindowRectOf(main->tools);
    const CRect frame = WindowRectOf(*main);
    struct Row {
        const char* name;
        CPoint by;  // how far the caption is dragged, from where the mini frame is
        bool docks;
    };
    for (const Row& row : {Row{"moved over the view: floats there", CPoint(40, 30), false},
                           Row{"moved into the top band: docks", CPoint(0, 0), true}}) {
        SCOPED_TRACE(row.name);
        main->FloatControlBar(&main->tools, CPoint(frame.left + 150, frame.top + 200));
        AfxPumpPending();
        CWnd* mini = main->tools.GetParent();
        ASSERT_TRUE(main->tools.IsFloating());
        const CRect before = WindowRectOf(*mini);
        CRect client;
        mini->GetClientRect(&client);
        mini->ClientToScreen(&client);
        ASSERT_GT(client.top, before.top);  // the frame has a caption above its client area
        // Halfway between the frame's top and its client area's top: 300 and 320 would give y =
        // 310, inside the caption.
        const CPoint caption(before.left + 20, (before.top + client.top) / 2);
        // The docking target is given for the mini frame's corner, so the pointer's offset within
        // that frame is added: pressed 20 right and 10 down of the corner, with the docked bar at
        // (100, 50), it goes to (120, 60).
        const CPoint to = row.docks ? docked.TopLeft() + (caption - before.TopLeft()) : caption + row.by;
        display.InjectMouseMove(caption);
        display.InjectButton(caption, display::Button::Left, true);
        AfxPumpPending();
        display.InjectMouseMove(to);
        AfxPumpPending();
        EXPECT_FALSE(main->tools.GetDragOutline().IsRectEmpty());
        display.InjectButton(to, display::Button::Left, false);
        AfxPumpPending();
        EXPECT_EQ(nullptr, CWnd::GetCapture());
        EXPECT_TRUE(main->tools.GetDragOutline().IsRectEmpty());
        EXPECT_EQ(!row.docks, main->tools.IsFloating() != FALSE);
        if (row.docks)
            EXPECT_EQ(docked, WindowRectOf(main->tools));
        else
            EXPECT_EQ(before.TopLeft() + row.by, WindowRectOf(*main->tools.GetParent()).TopLeft());
    }
}

TEST_F(FrameBarTest, ABarDestroyedWhileFloatingLeavesItsFrameForTheNext)
{
    DockTwoBars(main);
    const CRect frame = WindowRectOf(*main);
    const CPoint at(frame.left + 200, frame.top + 150);
    main->FloatControlBar(&main->tools2, at);
    CWnd* mini = main->tools2.GetParent();
    ASSERT_NE(nullptr, mini);
    // The mini frame survives its bar: hidden now, it is handed to tools further down, so the
    // pointer is still needed.
    main->tools2.DestroyWindow();
    AfxPumpPending();
    EXPECT_FALSE(mini->IsWindowVisible());
    CDockState state;
    main->GetDockState(state);
    EXPECT_EQ(2u, state.m_arrBarInfo.size());  // the status bar and tools

    // A state naming a bar twice places it once, by its first entry.
    main->GetDockState(state);
    // The status bar comes first, so index 1 is tools, still docked. The floating copy is inserted
    // in front of it, giving status bar, floating tools, docked tools; the first entry for a bar
    // decides.
    CControlBarInfo twice = state.m_arrBarInfo[1];
    twice.m_bFloating = TRUE;
    twice.m_pointPos = at;
    state.m_arrBarInfo.insert(state.m_arrBarInfo.begin() + 1, twice);
    main->SetDockState(state);
    ASSERT_TRUE(main->tools.IsFloating());
    EXPECT_EQ(mini, main->tools.GetParent());  // the frame left behind is reused
    EXPECT_EQ(at, WindowRectOf(*mini).TopLeft());
    EXPECT_TRUE(mini->IsWindowVisible());
}

TEST_F(FrameBarTest, DockStateCapturedChangedAndAppliedRestoresTheBars)
{
    DockTwoBars(main);
    const CRect tools = WindowRectOf(main->tools);
    // The docked place of tools2 before it floats, needed for the last check: it has to be
    // remembered through the floating and the state changes in between.
    const CRect tools2 = WindowRectOf(main->tools2);
    CRect frame = WindowRectOf(*main);
    main->FloatControlBar(&main->tools2, CPoint(frame.left + 300, frame.top + 100));
    const CRect floating = WindowRectOf(*main->tools2.GetParent());
    CDockState captured;
    main->GetDockState(captured);
    main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_LEFT);

    // Each change is undone by applying the captured state.
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"floated bar docked, docked bar moved to the bottom",
         [&] { main->DockControlBar(&main->tools, AFX_IDW_DOCKBAR_BOTTOM); }},
        {"docked bar floated and hidden", [&] {
             main->FloatControlBar(&main->tools, CPoint(frame.left + 50, frame.top + 60));
             main->ShowControlBar(&main->tools, FALSE);
         }},
        {"both in one row on the right", [&] {
             main->DockControlBar(&main->tools, AFX_IDW_DOCKBAR_RIGHT);
             CRect r = WindowRectOf(main->tools);
             // Bars docked on the right follow one another downwards. Shifting the rectangle by
             // its height plus 1 puts tools2 just past the end of tools, so it joins the same row:
             // top 100 and height 60 give a top of 161.
             r.OffsetRect(0, r.Height() + 1);
             main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_RIGHT, &r);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The captured layout is applied before the change as well, so a row starts from it and
        // not from the docking above or from what the previous row left.
        main->SetDockState(captured);
        row.change();
        main->SetDockState(captured);
        AfxPumpPending();
        EXPECT_TRUE(main->tools.IsVisible());
        EXPECT_FALSE(main->tools.IsFloating());
        EXPECT_EQ(tools, WindowRectOf(main->tools));
        ASSERT_TRUE(main->tools2.IsFloating());
        EXPECT_EQ(floating, WindowRectOf(*main->tools2.GetParent()));
        CDockState again;
        main->GetDockState(again);
        EXPECT_EQ(captured.m_arrBarInfo, again.m_arrBarInfo);
    }
    // Docked back where it was before floating.
    main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_EQ(tools2, WindowRectOf(main->tools2));
}

TEST_F(FrameBarTest, BarStateSavedToTheProfileLoadsTheSame)
{
    constexpr const char* kProfile = "TestBarState";
    DockTwoBars(main);
    main->ShowControlBar(&main->tools2, FALSE);
    CRect frame = WindowRectOf(*main);
    main->FloatControlBar(&main->tools, CPoint(frame.left + 120, frame.top + 80));
    CDockState saved;
    main->GetDockState(saved);
    // A hidden bar is still recorded, so tools2 counts.
    ASSERT_EQ(3u, saved.m_arrBarInfo.size());  // the status bar too
    main->SaveBarState(kProfile);
    CDockState loaded;
    loaded.LoadState(kProfile);
    EXPECT_EQ(saved.m_arrBarInfo, loaded.m_arrBarInfo);

    // Both bars are taken out of the saved layout first; otherwise LoadBarState could do nothing
    // and the comparison would still pass.
    main->DockControlBar(&main->tools, AFX_IDW_DOCKBAR_BOTTOM);
    main->ShowControlBar(&main->tools2, TRUE);
    main->LoadBarState(kProfile);
    CDockState after;
    main->GetDockState(after);
    EXPECT_EQ(saved.m_arrBarInfo, after.m_arrBarInfo);

    // A shorter save leaves no bars of the longer one behind.
    CDockState one;
    one.m_arrBarInfo.push_back(saved.m_arrBarInfo[0]);
    one.SaveState(kProfile);
    // The loaded object still holds three entries here, so LoadState has to replace its contents,
    // not append to them.
    loaded.LoadState(kProfile);
    EXPECT_EQ(one.m_arrBarInfo, loaded.m_arrBarInfo);
}

TEST_F(FrameBarTest, CorruptBarStateInTheProfileLoadsSafely)
{
    constexpr const char* kProfile = "TestBadBarState";
    DockTwoBars(main);
    const CRect tools = WindowRectOf(main->tools);
    struct Row {
        const char* name;
        const char* entry;
        int value;
        bool toolsDocked;  // tools stays docked where it was
    };
    const Row rows[] = {
        {"a negative count reads as the most bars", nullptr, 0, true},
        {"an unknown bar id is left out", "BarID", 0xE8F0, true},
        {"a side that is no side leaves the bar undocked", "DockBarID", 12345, false},
        {"a negative row and offset clamp to the edge", "Row", -7, true},
        {"a huge offset is clamped", "DockPos", 0x7FFFFFFF, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Docking and saving again at the start of a pass overwrites the previous row's damage
        // with good values and brings tools back after the row that leaves it undocked.
        main->DockControlBar(&main->tools, AFX_IDW_DOCKBAR_TOP);
        main->SaveBarState(kProfile);
        if (row.entry) {
            CString section = CString(kProfile) + "-Bar1";  // tools: made after the status bar
            WriteProfileInt(section, row.entry, row.value);
        } else {
            // A null entry damages the bar count instead of a field of tools. The size check below
            // then shows that reading more bars than were saved adds no extra entries.
            WriteProfileInt(kProfile, "Bars", -1);
        }
        main->LoadBarState(kProfile);
        AfxPumpPending();
        EXPECT_EQ(row.toolsDocked, main->tools.m_nDockBarID == AFX_IDW_DOCKBAR_TOP);
        // A clamped offset may still shift the bar along the top, so that row is left out of the
        // exact comparison. A null entry is replaced first because std::string cannot be built
        // from a null pointer.
        if (row.toolsDocked && std::string(row.entry ? row.entry : "") != "DockPos") {
            EXPECT_EQ(tools, WindowRectOf(main->tools));
        }
        CDockState state;
        // Read straight from the damaged profile, which shows the limits being applied while
        // loading: a row of -7 comes out as 0 or more, an offset of 0x7FFFFFFF as 32000 at most.
        state.LoadState(kProfile);
        EXPECT_LE(state.m_arrBarInfo.size(), 3u);
        for (const CControlBarInfo& info : state.m_arrBarInfo) {
            EXPECT_GE(info.m_nRow, 0);
            EXPECT_GE(info.m_nDockPos, 0);
            EXPECT_LE(info.m_nDockPos, 32000);
        }
    }
    // Floating at a point far off the coordinate range stays in range.
    CDockState far;
    main->GetDockState(far);
    for (CControlBarInfo& info : far.m_arrBarInfo)
        if (info.m_nBarID == AFX_IDW_TOOLBAR) {
            info.m_bFloating = TRUE;
            // Both values lie near the ends of a 32-bit int, where adding a bar's width to the
            // first would overflow. The frame ends up at 32000 and -32000 instead.
            info.m_pointPos = CPoint(0x7FFFFFF0, -0x7FFFFFF0);
        }
    main->SetDockState(far);
    ASSERT_TRUE(main->tools.IsFloating());
    EXPECT_EQ(CPoint(32000, -32000), WindowRectOf(*main->tools.GetParent()).TopLeft());
}

}  // namespace

}  // namespace frame_bar_test
