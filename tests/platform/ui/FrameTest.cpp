/*
 * Drives a complete frame application with messages, keys and clicks on a headless display, and
 * checks what a user would notice: which level handles a command, how menus, bars and accelerators
 * behave, and what happens to documents and child windows. The tests start from the main frame
 * built by the fixture and read results from the command log, the tracked popup, window titles and
 * recorded message boxes. Answers to prompts are queued before the action that asks, since the
 * prompt is answered while that call is still running. A list dialog blocks its caller, so its
 * keys come from a script posted beforehand.
 */
#include "FrameFixture.h"

namespace frame_test {

namespace {

// Sends one command per level and expects that level alone in the log. ID_AT_DOC, for example,
// also lies in the ranges of the child, the main frame and the application, so the "doc" entry
// shows that the route goes outward and stops at the first handler.
TEST_F(FrameTest, CommandReachesTheFirstLevelThatHandlesIt)
{
    ASSERT_NE(nullptr, NewDocument());
    struct Row {
        UINT id;
        const char* expected;
    };
    const Row rows[] = {
        {ID_AT_VIEW, "view"}, {ID_AT_DOC, "doc"}, {ID_AT_CHILD, "child"}, {ID_AT_MAIN, "main"}, {ID_AT_APP, "app"},
    };
    for (const Row& row : rows) {
        g_log.clear();
        main->SendMessage(WM_COMMAND, row.id);
        // Must stop the test on failure, as the next line reads the first entry. Two entries would
        // mean that the command went on after it was handled.
        ASSERT_EQ(1u, g_log.size()) << row.id;
        EXPECT_EQ(std::string(row.expected) + ":" + std::to_string(row.id), g_log[0]);
    }
    g_log.clear();
    // 33006 is one past the end of the application's range, so the command runs through the whole
    // route and leaves no trace.
    main->SendMessage(WM_COMMAND, ID_NOBODY);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameTest, DocumentUpdateHandlerDisablesMenuItemBarButtonAndAccelerator)
{
    ASSERT_NE(nullptr, NewDocument());
    CMenu popup;
    ASSERT_TRUE(popup.Attach(::CreatePopupMenu()));
    popup.AppendMenu(MF_STRING, ID_AT_VIEW, "&View level");
    popup.AppendMenu(MF_STRING, ID_DOC_OFF, "&Off");
    popup.AppendMenu(MF_STRING, ID_NOBODY, "&Nobody");
    // Sending this message by hand does what opening the popup would do: the update handlers run
    // over its items, with nothing shown on the screen.
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0);
    // Three different causes: the first item is enabled because a handler exists, the second is
    // grey because the document says so although the view handles it, and the third is grey
    // because no level handles it.
    EXPECT_EQ(0u, popup.GetMenuState(ID_AT_VIEW, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0u, popup.GetMenuState(ID_DOC_OFF, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0u, popup.GetMenuState(ID_NOBODY, MF_BYCOMMAND) & MF_GRAYED);

    const UINT buttons[] = {ID_AT_VIEW, ID_SEPARATOR, ID_DOC_OFF};
    ASSERT_TRUE(main->tools.Create(main));
    main->tools.SetButtons(buttons, 3);
    // Bars get their button states from this message, which is otherwise sent in idle time.
    // Sending it directly makes the states current before they are read.
    main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    EXPECT_TRUE(main->tools.IsButtonEnabled(ID_AT_VIEW));
    EXPECT_FALSE(main->tools.IsButtonEnabled(ID_DOC_OFF));

    // Ctrl+D on the active child's table: the view would handle it, the document disables it.
    CAcceleratorTable table;
    table.entries.push_back({kAccelVirtKey | kAccelControl, 'D', static_cast<WORD>(ID_DOC_OFF), ""});
    table.entries.push_back({kAccelVirtKey | kAccelControl, 'E', static_cast<WORD>(ID_AT_VIEW), ""});
    // The child frame keeps just the address of this local table, so the pointer is reset at the
    // end of the test, before the table is destroyed.
    main->MDIGetActive()->m_hAccelTable = &table;
    g_log.clear();
    Press(VK_CONTROL, true);
    Key('D');
    // Proves that the table is in use. Without it, an empty log after Ctrl+D could also mean that
    // no accelerator works at all.
    Key('E');
    Press(VK_CONTROL, false);
    EXPECT_EQ(std::vector<std::string>{"view:" + std::to_string(ID_AT_VIEW)}, g_log);
    main->MDIGetActive()->m_hAccelTable = nullptr;
}

// Ctrl held, then N pressed and both released before the program takes the press (a loaded
// machine, or a quick typist): the press still counts as Ctrl+N.
TEST_F(FrameTest, AnAcceleratorStillRunsWhenItsKeysAreReleasedBeforeThePressIsTaken)
{
    ASSERT_NE(nullptr, NewDocument());
    CAcceleratorTable table;
    table.entries.push_back({kAccelVirtKey | kAccelControl, 'E', static_cast<WORD>(ID_AT_VIEW), ""});
    main->MDIGetActive()->m_hAccelTable = &table;
    g_log.clear();
    Press(VK_CONTROL, true);
    // These three events are injected without pumping between them, unlike in Press. When the
    // press of E is taken from the queue, both keys are already up on the display, so the
    // accelerator has to be judged by the key state that belongs to the message.
    display.InjectKey('E', true);
    display.InjectKey(VK_CONTROL, false);
    display.InjectKey('E', false);
    AfxPumpPending();
    EXPECT_EQ(std::vector<std::string>{"view:" + std::to_string(ID_AT_VIEW)}, g_log);
    // GetKeyState sets the high bit for a key that is down, which makes the result negative. Zero
    // or more therefore means up.
    EXPECT_GE(::GetKeyState(VK_CONTROL), 0);  // and Ctrl is up once its release is taken
    main->MDIGetActive()->m_hAccelTable = nullptr;
}

TEST_F(FrameTest, AViewThatFailsToBeMadeIsDeletedOnceAndNotTouchedAfter)
{
    const struct {
        const char* what;
        CRuntimeClass* viewClass;
    } rows[] = {
        {"refused before its window", RUNTIME_CLASS(CRefusingView)},
        {"failed in WM_CREATE", RUNTIME_CLASS(CFailingCreateView)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Counted afresh for each row, so the expected value is 1 both times.
        g_failedViewsDeleted = 0;
        CCreateContext context;
        // The context names just the class. CreateView makes the object from it, so the test never
        // holds a pointer to the view.
        context.m_pNewViewClass = row.viewClass;
        size_t children = 0;
        for (CWnd* c = main->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
            ++children;
        // A null result tells the caller that there is no view to use or delete.
        EXPECT_EQ(nullptr, main->CreateView(&context, 4000));
        // 0 would be a leaked view and 2 a second deletion.
        EXPECT_EQ(1, g_failedViewsDeleted);
        size_t after = 0;
        for (CWnd* c = main->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
            ++after;
        // The same number of child windows before and after shows that the failed view left none
        // behind in the frame.
        EXPECT_EQ(children, after);
    }
}

TEST_F(FrameTest, NewDocumentsAreNumberedAndSeveralFramesNumbered)
{
    CDocument* first = NewDocument();
    ASSERT_NE(nullptr, first);
    CDocument* second = NewDocument();
    ASSERT_NE(nullptr, second);
    // The number is a counter of new documents, appended to the template's document name.
    EXPECT_EQ(CString("Score1"), first->GetTitle());
    EXPECT_EQ(CString("Score2"), second->GetTitle());
    EXPECT_EQ(CString("Score2"), Title(main->MDIGetActive()));

    // A second frame on the first document numbers both.
    first->GetFrames().front()->ActivateFrame();
    // ID_WINDOW_NEW adds a frame to the active document. The second document was active until now,
    // so without this switch it would get the extra frame.
    ASSERT_EQ(first, main->GetActiveDocument());
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    std::vector<CFrameWnd*> frames = first->GetFrames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(CString("Score1:1"), Title(frames[0]));
    EXPECT_EQ(CString("Score1:2"), Title(frames[1]));
    // The other document still has one frame, so its title stays without a number.
    EXPECT_EQ(CString("Score2"), Title(second->GetFrames().front()));

    // Closing one of them asks nothing (the other keeps the document) and drops the number.
    first->SetModifiedFlag();
    // The document was marked as modified just above, so a question would appear here if closing
    // one of two frames counted as closing the document.
    frames[1]->SendMessage(WM_CLOSE);
    AfxPumpPending();
    EXPECT_TRUE(CMessageBoxService::Instance().Shown().empty());
    ASSERT_EQ(1u, first->GetFrames().size());
    EXPECT_EQ(CString("Score1"), Title(first->GetFrames().front()));
}

TEST_F(FrameTest, ClosingAModifiedDocumentAsksYesNoCancel)
{
    struct Row {
        const char* name;
        int answer;
        // Used just for rows that answer Yes. An empty value stands for a cancelled file prompt.
        std::optional<CString> savePath;  // the file prompt's answer after Yes
        bool staysOpen;
        bool saved;
    };
    const Row rows[] = {
        {"cancel keeps it", IDCANCEL, std::nullopt, true, false},
        {"no closes unsaved", IDNO, std::nullopt, false, false},
        {"yes saves then closes", IDYES, CString("/tmp/one.ksc"), false, true},
        {"yes with the file prompt cancelled keeps it", IDYES, std::nullopt, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The cast holds because the fixture's template creates CTestDoc objects.
        auto* doc = static_cast<CTestDoc*>(NewDocument());
        ASSERT_NE(nullptr, doc);
        doc->SetModifiedFlag();
        // The box read at index 0 below must be the one this row caused, so earlier ones are
        // dropped first.
        CMessageBoxService::Instance().ClearShown();
        // Queued before WM_CLOSE is sent, because the question is asked inside that call.
        CMessageBoxService::Instance().PushAnswer(row.answer);
        // The document is new and has no path, so Yes leads on to the file prompt, which needs its
        // own answer. The other rows never get that far.
        if (row.answer == IDYES)
            CCommonDialogService::Instance().PushFileAnswer(row.savePath);
        size_t before = AfxGetDocManager()->GetOpenDocumentCount();
        CString title = doc->GetTitle();
        doc->GetFrames().front()->SendMessage(WM_CLOSE);
        AfxPumpPending();
        ASSERT_EQ(1u, CMessageBoxService::Instance().Shown().size());
        const MessageBoxRecord& box = CMessageBoxService::Instance().Shown()[0];
        // The mask keeps the button set and drops the icon and default-button bits.
        EXPECT_EQ(MB_YESNOCANCEL, box.type & MB_TYPEMASK);
        EXPECT_NE(-1, box.text.Find(title));
        EXPECT_EQ(row.staysOpen ? before : before - 1, AfxGetDocManager()->GetOpenDocumentCount());
        if (row.staysOpen) {
            EXPECT_TRUE(doc->IsModified());
            EXPECT_EQ(1u, doc->GetFrames().size());
            // A document that survived its row is closed by hand, so that it does not remain open
            // in the next one. Clearing the flag first leaves nothing to ask about.
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        CCommonDialogService::Instance().Clear();
    }
    // The saved one went into the recent-file list.
    ASSERT_GE(AfxGetDocManager()->RecentFiles().GetSize(), 1);
    // The last row cancelled its file prompt, so it added no path and the one saved in the row
    // before is still at the front.
    EXPECT_EQ(CString("/tmp/one.ksc"), AfxGetDocManager()->RecentFiles()[0]);
}

TEST_F(FrameTest, AltFDownEnterRunsTheItemWithItsPromptThenReady)
{
    ASSERT_NE(nullptr, NewDocument());
    Press(VK_MENU, true);
    Key('F');
    Press(VK_MENU, false);
    // The popup stays open after Alt is released, and a popup opened by key starts with its first
    // item selected.
    ASSERT_NE(nullptr, AfxGetTrackedPopup());
    EXPECT_EQ(0, AfxGetTrackedSelection());
    Key(VK_DOWN);
    EXPECT_EQ(1, AfxGetTrackedSelection());
    // Pane 0 shows the prompt of the selected item as soon as the selection moves, while the empty
    // log shows that selecting alone runs nothing.
    EXPECT_EQ(CString("Opens a document from a file"), main->status.GetPaneText(0));
    EXPECT_TRUE(g_log.empty());
    Key(VK_RETURN);
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    // One entry: Enter ran the selected item once and closed the popup.
    EXPECT_EQ(std::vector<std::string>{"app:" + std::to_string(ID_FILE_OPEN)}, g_log);
    EXPECT_EQ(CString("Ready"), main->status.GetPaneText(0));

    // Escape dismisses a menu without a command.
    g_log.clear();
    Press(VK_MENU, true);
    Key('F');
    Press(VK_MENU, false);
    Key(VK_ESCAPE);
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    EXPECT_TRUE(g_log.empty());
}

// A modeless window that takes Enter and Escape for itself, as a dialog's buttons do.
class CKeyTaker : public CWnd {
public:
    int taken = 0;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
            // The count tells who got the key first: it stays unchanged while an open menu takes
            // it.
            ++taken;
            return TRUE;
        }
        return FALSE;
    }
};

TEST_F(FrameTest, AnOpenMenuTakesItsKeysWhileAModelessWindowHasTheFocus)
{
    ASSERT_NE(nullptr, NewDocument());
    CKeyTaker taker;
    ASSERT_TRUE(taker.CreateEx(0, nullptr, "Modeless", WS_POPUP | WS_VISIBLE, CRect(500, 400, 600, 500), main, 0));
    // Key messages go to the window with the focus, so from here on this window's
    // PreTranslateMessage is a rival to the menu for Enter and Escape.
    taker.SetActiveWindow();
    taker.SetFocus();
    AfxPumpPending();
    const struct {
        const char* name;
        UINT key;
        // The whole expected log for the row, empty where no command may run.
        std::vector<std::string> log;
    } rows[] = {{"Escape closes the menu", VK_ESCAPE, {}}, {"Enter chooses the item", VK_RETURN, {"app:" + std::to_string(ID_FILE_OPEN)}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_log.clear();
        Press(VK_MENU, true);
        Key('F');
        Press(VK_MENU, false);
        ASSERT_NE(nullptr, AfxGetTrackedPopup());
        // Moves from the first item to File Open. Enter runs that item, and Escape has to discard
        // the selection.
        Key(VK_DOWN);
        Key(row.key);
        EXPECT_EQ(nullptr, AfxGetTrackedPopup());
        EXPECT_EQ(row.log, g_log);
    }
    // Checked after both rows: neither Enter nor Escape reached the window, although it had the
    // focus throughout.
    EXPECT_EQ(0, taker.taken);
    // With no menu open the window has its keys again.
    Key(VK_RETURN);
    EXPECT_EQ(1, taker.taken);
    // The object is a local, so its window is destroyed before the object goes out of scope.
    taker.DestroyWindow();
}

TEST_F(FrameTest, BarDockedInAnothersRectangleSitsBesideIt)
{
    const UINT buttons[] = {ID_FILE_NEW, ID_FILE_OPEN};
    // Docking has to be allowed on both sides, by the frame here and by each bar in the loop.
    main->EnableDocking(CBRS_ALIGN_ANY);
    for (CToolBar* bar : {&main->tools, &main->tools2}) {
        ASSERT_TRUE(bar->Create(main));
        bar->SetButtons(buttons, 2);
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    main->DockControlBar(&main->tools);
    main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_LEFT);  // out of the way of the top row
    CRect a;
    // Measured once the first bar is docked. This is the place it must keep whatever happens to
    // the second bar.
    main->tools.GetWindowRect(&a);

    struct Row {
        const char* name;
        CPoint offset;
        bool sameRow;
    };
    // Both targets are the first bar's rectangle, shifted. One pixel to the right covers nearly
    // all of that bar, so the second must be pushed along to its right edge. Five pixels below the
    // bar leaves a gap, which must close so that the new row starts at the first bar's bottom
    // edge.
    const Row rows[] = {{"one pixel right: beside it", CPoint(1, 0), true},
                        {"below the row: a new row under it", CPoint(0, a.Height() + 5), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRect target = a;
        target.OffsetRect(row.offset);
        // The target is in screen coordinates, like the rectangles from GetWindowRect it is made
        // from.
        main->DockControlBar(&main->tools2, AFX_IDW_DOCKBAR_TOP, &target);
        CRect a2;
        CRect b;
        main->tools.GetWindowRect(&a2);
        main->tools2.GetWindowRect(&b);
        EXPECT_EQ(a, a2);  // the first bar stays
        if (row.sameRow) {
            EXPECT_EQ(a.right, b.left);
            EXPECT_EQ(a.top, b.top);
        } else {
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.bottom, b.top);
        }
        CRect overlap;
        // Rectangles exclude their right and bottom edges, so bars that just touch do not
        // intersect.
        EXPECT_FALSE(overlap.IntersectRect(a, b));
    }
    // Hiding the bar gives its row back.
    main->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
    EXPECT_FALSE(main->tools.IsVisible());
}

TEST_F(FrameTest, ToolBarButtonsShowTheirImagesGreyedWhenDisabledAndSunkWhenChecked)
{
    constexpr UINT IDR_SAMPLE_TOOLS = 9200;  // res/ui/samples.ui: New, Open, gap, Save
    main->EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(main->tools.Create(main));
    ASSERT_TRUE(main->tools.LoadToolBar(IDR_SAMPLE_TOOLS));
    // An ID without a tool bar resource has to be reported as a failure.
    EXPECT_FALSE(main->tools2.LoadToolBar(9999));
    // The 16 x 15 cell leaves 7 pixels each way, and 7 / 2 rounds down to the margin of 3 used in
    // the colour table below.
    EXPECT_EQ(CSize(23, 22), main->tools.GetButtonSize());
    // The gap counts as an item, which puts Save at index 3.
    ASSERT_EQ(4, main->tools.GetCount());
    main->DockControlBar(&main->tools);
    // Set before the update message is sent, because the handler copies this value into the button
    // at that moment.
    main->openCheck = 1;
    // New is the document manager's, Open checked by the frame, Save nobody's (no document).
    main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    EXPECT_TRUE(main->tools.IsButtonChecked(ID_FILE_OPEN));
    EXPECT_FALSE(main->tools.IsButtonEnabled(ID_FILE_SAVE));
    // The bar must be painted with its new states before the screen is composed. The bitmap does
    // not follow later changes.
    main->UpdateWindow();
    AfxPumpPending();
    CBitmap screen;
    display.ComposeScreen(&screen);
    auto button = [&](int index) {
        CRect r;
        main->tools.GetItemRect(index, &r);
        // The bitmap covers the screen, so the button's rectangle is converted from the bar's own
        // coordinates.
        main->tools.ClientToScreen(&r);
        return r;
    };
    // Each image is a 10 x 9 square 3 pixels into a 16 x 15 cell, the cell centred in the button.
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    struct Row {
        const char* name;
        int index;
        CPoint at;  // from the button's top-left
        COLORREF color;
    };
    // The image starts 3 + 3 = 6 pixels into the button and covers x 6 to 15 and y 6 to 14. Point
    // (11, 10) is thus inside it, and (4, 4) is in the cell but outside the image. When checked,
    // the shifted image starts at (7, 7). When disabled, the highlight copy lies one pixel further
    // on, so its last pixel (16, 15) is clear of the dark image.
    const Row rows[] = {
        {"enabled: the image's own colour", 0, CPoint(3 + 8, 3 + 7), RGB(220, 0, 0)},
        {"the clear ground shows the face", 0, CPoint(3 + 1, 3 + 1), GetSysColor(COLOR_BTNFACE)},
        {"checked: the image one pixel down and right", 1, CPoint(3 + 3 + 1, 3 + 3 + 1), RGB(0, 160, 0)},
        {"checked: a lighter ground", 1, CPoint(3 + 1, 3 + 1), GetSysColor(COLOR_BTNHIGHLIGHT)},
        {"checked: a sunken edge", 1, CPoint(0, 5), shadow},
        {"disabled: the dark image in the shadow colour", 3, CPoint(3 + 8, 3 + 7), shadow},
        {"disabled: its highlight below and right", 3, CPoint(3 + 13, 3 + 12), GetSysColor(COLOR_BTNHIGHLIGHT)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRect r = button(row.index);
        EXPECT_EQ(row.color, screen.GetPixel(r.left + row.at.x, r.top + row.at.y));
    }
}

TEST_F(FrameTest, DroppedFilesOpenAndGoIntoTheRecentList)
{
    HDROP drop = AfxMakeDropFiles({CString("/tmp/a.ksc"), CString("/tmp/b.ksc")});
    // The handler takes over the drop handle and frees it, so the test must not release it again.
    main->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
    EXPECT_EQ(2u, AfxGetDocManager()->GetOpenDocumentCount());
    // Index 0xFFFFFFFF asks for the number of files, which is 0 for a handle that is no longer
    // valid.
    EXPECT_EQ(0u, DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));  // freed
    // Files open in the order of the list, so the last one ends up active. Its title is the file
    // name without the folder.
    EXPECT_EQ(CString("b.ksc"), main->GetActiveDocument()->GetTitle());
    CRecentFileList& recent = AfxGetDocManager()->RecentFiles();
    ASSERT_GE(recent.GetSize(), 2);
    // The list has the latest file first, the reverse of the order of opening.
    EXPECT_EQ(CString("/tmp/b.ksc"), recent[0]);
    EXPECT_EQ(CString("/tmp/a.ksc"), recent[1]);
    // Opening an open file again shows it instead of a second copy.
    main->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(AfxMakeDropFiles({CString("/TMP/A.KSC")})));
    // The path differs from the open one in case alone, so the comparison has to ignore case. The
    // title also keeps its first spelling.
    EXPECT_EQ(2u, AfxGetDocManager()->GetOpenDocumentCount());
    EXPECT_EQ(CString("a.ksc"), main->GetActiveDocument()->GetTitle());
}

}  // namespace

namespace {

// Covers the mouse path through the menu bar, then the case of a frame destroyed while its popup
// is still open.
TEST_F(FrameTest, MenuBarByMouseRunsUpdateHandlersAndEndsWithItsFrame)
{
    ASSERT_NE(nullptr, NewDocument());
    CMenuBarWnd* bar = main->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    // A click on "File" opens it; the update handlers have run: nobody handles Exit.
    CRect file = bar->ItemRects().at(0);
    CPoint at = file.CenterPoint();
    bar->ClientToScreen(&at);
    display.InjectClick(at);
    AfxPumpPending();
    HMENU popup = AfxGetTrackedPopup();
    ASSERT_NE(nullptr, popup);
    CMenu* menu = CMenu::FromHandle(popup);
    EXPECT_EQ(0u, menu->GetMenuState(ID_FILE_NEW, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(0u, menu->GetMenuState(ID_FILE_SAVE, MF_BYCOMMAND) & MF_GRAYED);  // the document saves
    EXPECT_NE(0u, menu->GetMenuState(ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED);

    // A click on the second item runs it.
    CPoint item(at.x, 0);
    CRect barRect;
    bar->GetWindowRect(&barRect);
    // 2 + 18 + 9 = 29 pixels below the bar: past the first row of 18 and half way down the second.
    // The sum must be adapted if the popup's layout changes.
    item.y = barRect.bottom + 2 + 18 + 9;  // the middle of the second row
    display.InjectClick(item);
    AfxPumpPending();
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    // The log has not been cleared since the fixture emptied it, so this also shows that opening
    // the menu ran no command.
    EXPECT_EQ(std::vector<std::string>{"app:" + std::to_string(ID_FILE_OPEN)}, g_log);

    // A menu open when its frame goes ends with it.
    Press(VK_MENU, true);
    Key('F');
    Press(VK_MENU, false);
    ASSERT_NE(nullptr, AfxGetTrackedPopup());
    // Same order as in TearDown: documents, the application's pointer, then the frame. TearDown
    // later finds the handle dead and leaves the frame alone.
    AfxSetDocManager(nullptr);
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    // The key must find neither a tracked popup nor a frame, and must pass without effect.
    Key(VK_DOWN);  // nothing left to take it
}

}  // namespace

namespace {

TEST_F(FrameTest, ClosingTheMainFrameAsksForEveryModifiedDocument)
{
    CDocument* first = NewDocument();
    CDocument* second = NewDocument();
    ASSERT_TRUE(first && second);
    first->SetModifiedFlag();
    second->SetModifiedFlag();
    // No for the first, Cancel for the second: nothing closes.
    CMessageBoxService::Instance().PushAnswer(IDNO);
    // Answers are used in the order they were pushed, one for each document.
    CMessageBoxService::Instance().PushAnswer(IDCANCEL);
    main->SendMessage(WM_CLOSE);
    AfxPumpPending();
    EXPECT_EQ(2u, CMessageBoxService::Instance().Shown().size());
    EXPECT_TRUE(::IsWindow(mainHwnd));
    // The first document is still open although its answer was No. The questions therefore all
    // come before the first close, and a later Cancel can still stop everything.
    EXPECT_EQ(2u, AfxGetDocManager()->GetOpenDocumentCount());
    // No for both: the documents close, then the frame.
    CMessageBoxService::Instance().PushAnswer(IDNO);
    CMessageBoxService::Instance().PushAnswer(IDNO);
    app.m_pMainWnd = nullptr;  // no quit message for the test's thread
    main->SendMessage(WM_CLOSE);
    AfxPumpPending();
    // Asked through the saved handle, because the frame object may no longer be used.
    EXPECT_FALSE(::IsWindow(mainHwnd));
    EXPECT_EQ(0u, AfxGetDocManager()->GetOpenDocumentCount());
}

}  // namespace

namespace {

// The handle of the bar's popup at index, and of the submenu at index inside it.
HMENU BarPopup(CFrameWnd* frame, int index, int sub = -1)
{
    // A missing popup gives null, the same value as AfxGetTrackedPopup returns with no menu open.
    // The indexes passed in must therefore name real popups for a comparison to mean anything.
    CMenu* bar = CMenu::FromHandle(frame->GetMenuBar()->GetMenuHandle());
    CMenu* popup = bar ? bar->GetSubMenu(index) : nullptr;
    if (popup && sub >= 0)
        popup = popup->GetSubMenu(sub);
    return popup ? popup->m_hMenu : nullptr;
}

TEST_F(FrameTest, ArrowKeysOpenAndLeaveNestedSubmenus)
{
    constexpr int kRecentAt = 4;  // "Recent Files" in the File popup
    // The values index the expected array in the loop below, so both must keep the same order.
    enum Where { file, recent, view, none };
    struct Row {
        const char* name;
        std::vector<UINT> keys;  // after Alt+F
        Where where;
        int selection;
    };
    // Alt+F selects item 0, and three Downs end at index 4, so the walk passes over one position
    // that cannot be selected. Opening the submenu selects its first item, 0. Leaving it by Left
    // or Escape puts the selection back on item 4 of the File popup, which stays open.
    const Row rows[] = {
        {"right on a submenu item opens it", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}, recent, 0},
        {"left goes back to its item", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT}, file, kRecentAt},
        {"escape closes only the submenu", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE}, file, kRecentAt},
        {"enter on a submenu item opens it", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, recent, 0},
        {"its mnemonic opens it", {'F'}, recent, 0},
        {"right on a plain item goes to the next popup", {VK_RIGHT}, view, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Press(VK_MENU, true);
        Key('F');
        Press(VK_MENU, false);
        for (UINT vk : row.keys)
            Key(vk);
        HMENU expected[] = {BarPopup(main, 0), BarPopup(main, 0, kRecentAt), BarPopup(main, 1), nullptr};
        EXPECT_EQ(expected[row.where], AfxGetTrackedPopup());
        EXPECT_EQ(row.selection, AfxGetTrackedSelection());
        // Ends the menu that the row left open. Otherwise the next row's Alt+F would act on it
        // instead of starting afresh.
        AfxEndMenuTracking();
        AfxPumpPending();
    }
    // Walking through the menus, including Enter on a submenu item, must not run a command.
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameTest, AltAloneOrF10SelectsTheMenuBar)
{
    CMenuBarWnd* bar = main->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    // Alt alone: the first item is selected with no popup; Down opens it.
    Press(VK_MENU, true);
    Press(VK_MENU, false);
    // Selecting the bar and opening a popup are separate states: the hot item is 0 while no popup
    // is tracked.
    EXPECT_EQ(0, bar->GetHotItem());
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    Key(VK_DOWN);
    EXPECT_EQ(BarPopup(main, 0), AfxGetTrackedPopup());
    Key(VK_ESCAPE);
    // One Escape closes the popup and also leaves the bar. -1 means that no item is selected.
    EXPECT_EQ(-1, bar->GetHotItem());

    // F10, then Right moves along the bar; Enter opens; F10 again leaves.
    Key(VK_F10);
    EXPECT_EQ(0, bar->GetHotItem());
    Key(VK_RIGHT);
    EXPECT_EQ(1, bar->GetHotItem());
    // Moving along the bar opens nothing when no popup was open before.
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    Key(VK_RETURN);
    EXPECT_EQ(BarPopup(main, 1), AfxGetTrackedPopup());
    // Leaves the bar and closes the open popup in one step.
    Key(VK_F10);
    EXPECT_EQ(-1, bar->GetHotItem());
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());

    // Alt with a key between is no Alt alone: Alt+F's release leaves its popup open.
    Press(VK_MENU, true);
    Key('F');
    Press(VK_MENU, false);
    EXPECT_EQ(BarPopup(main, 0), AfxGetTrackedPopup());
    // Alt alone while a menu is open closes it.
    Press(VK_MENU, true);
    Press(VK_MENU, false);
    EXPECT_EQ(nullptr, AfxGetTrackedPopup());
    // The same Alt press that closes the popup must not select the bar again on its release.
    EXPECT_EQ(-1, bar->GetHotItem());
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameTest, WindowMenuListsTheChildrenAndActivatesTheChosenOne)
{
    ASSERT_NE(nullptr, NewDocument());
    ASSERT_NE(nullptr, NewDocument());
    CMenu* bar = CMenu::FromHandle(main->GetMenuBar()->GetMenuHandle());
    ASSERT_NE(nullptr, bar);
    // The menu resource's bar gets an extra popup here with a single item. The child list is added
    // when the popup opens.
    HMENU window = CreatePopupMenu();
    CMenu::FromHandle(window)->AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    // Once attached, the popup belongs to the bar and is destroyed with it, so the test does not
    // free the handle.
    ASSERT_TRUE(bar->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window"));
    // Opens the popup by its mnemonic and returns it, so that each row can inspect a freshly
    // filled menu.
    auto openWindowMenu = [&] {
        Press(VK_MENU, true);
        Key('W');
        Press(VK_MENU, false);
        return CMenu::FromHandle(AfxGetTrackedPopup());
    };
    struct Row {
        UINT key;  // the mnemonic chosen
        const char* active;  // the title of the active document after it
    };
    // The rows build on each other. Score2 is active at the start, being the last one made. The
    // first row switches to Score1, the second back again, and the third chooses the child that is
    // already active.
    const Row rows[] = {{'1', "Score1"}, {'2', "Score2"}, {'2', "Score2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.active);
        CMenu* popup = openWindowMenu();
        ASSERT_NE(nullptr, popup);
        EXPECT_EQ(window, popup->m_hMenu);
        // Rebuilt each time: Cascade, a separator, then one item per child.
        ASSERT_EQ(4, popup->GetMenuItemCount());
        // Positions 0 and 1 hold Cascade and the separator, so the children start at 2.
        CString first, second;
        popup->GetMenuString(2, first, MF_BYPOSITION);
        popup->GetMenuString(3, second, MF_BYPOSITION);
        EXPECT_EQ(CString("&1 Score1"), first);
        EXPECT_EQ(CString("&2 Score2"), second);
        CString activeTitle = main->GetActiveDocument()->GetTitle();
        // Position 2 or 3 must carry the check mark, and 5 - checked gives the other one: 5 - 2 =
        // 3 and 5 - 3 = 2. Just the active child may be marked.
        int checked = activeTitle == "Score1" ? 2 : 3;
        EXPECT_NE(0u, popup->GetMenuState(static_cast<UINT>(checked), MF_BYPOSITION) & MF_CHECKED);
        EXPECT_EQ(0u, popup->GetMenuState(static_cast<UINT>(5 - checked), MF_BYPOSITION) & MF_CHECKED);
        Key(row.key);
        EXPECT_EQ(nullptr, AfxGetTrackedPopup());
        ASSERT_NE(nullptr, main->GetActiveDocument());
        EXPECT_EQ(CString(row.active), main->GetActiveDocument()->GetTitle());
    }
}

TEST_F(FrameTest, WindowMenuBeyondNineChildrenOffersTheRestInAList)
{
    // Eleven children are two more than the menu lists by itself.
    for (int i = 0; i < 11; ++i)
        ASSERT_NE(nullptr, NewDocument());
    CMenu* bar = CMenu::FromHandle(main->GetMenuBar()->GetMenuHandle());
    HMENU window = CreatePopupMenu();
    CMenu::FromHandle(window)->AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    ASSERT_TRUE(bar->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window"));
    Press(VK_MENU, true);
    Key('W');
    Press(VK_MENU, false);
    CMenu* popup = CMenu::FromHandle(AfxGetTrackedPopup());
    ASSERT_NE(nullptr, popup);
    // Cascade, a separator, the first nine children, then the item for the rest.
    ASSERT_EQ(12, popup->GetMenuItemCount());
    // The positions add up as 1 + 1 + 9 = 11, which is the index of the extra item.
    EXPECT_EQ(CMDIFrameWnd::kMoreWindowsId, popup->GetMenuItemID(11));
    EXPECT_EQ(0u, popup->GetMenuState(11, MF_BYPOSITION) & MF_GRAYED);
    // The menu is closed here, as the rows below send the item's command directly and not through
    // the popup.
    Key(VK_ESCAPE);
    ASSERT_EQ(nullptr, AfxGetTrackedPopup());

    struct Row {
        const char* name;
        std::vector<UINT> keys;  // typed into the list, which starts on the active child
        const char* active;      // the active document after
    };
    // Each row starts from the document that the row before left active: Score11 stays after
    // Escape, Up then leads from it to Score10, and Home goes to Score1 wherever the list starts.
    const Row rows[] = {
        {"escape keeps the active one", {VK_ESCAPE}, "Score11"},
        {"up and enter: the one made before", {VK_UP, VK_RETURN}, "Score10"},
        {"home and enter: the first", {VK_HOME, VK_RETURN}, "Score1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The references captured here stay valid because the script runs before this pass of the
        // loop ends.
        app.script = [&] {
            for (UINT vk : row.keys) {
                // Injected without pumping, so that the list's own loop takes the keys.
                display.InjectKey(vk, true);
                display.InjectKey(vk, false);
            }
        };
        // Posted before the command is sent, because SendMessage does not return until the list is
        // closed. The message waits in the queue until the list's loop picks it up and runs the
        // script.
        main->PostMessage(WM_TEST_SCRIPT);
        main->SendMessage(WM_COMMAND, CMDIFrameWnd::kMoreWindowsId);
        AfxPumpPending();
        ASSERT_NE(nullptr, main->GetActiveDocument());
        EXPECT_EQ(CString(row.active), main->GetActiveDocument()->GetTitle());
    }
}

}  // namespace

namespace {

TEST_F(FrameTest, FileNewWithSeveralTemplatesLetsTheUserPickOne)
{
    // Built from the same classes as the first template, with different strings. With two
    // templates registered, File New has to ask which one to use.
    auto sketch = std::make_unique<CMultiDocTemplate>(IDR_SAMPLE_MENU, RUNTIME_CLASS(CTestDoc),
                                                      RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
    sketch->SetDocString("\nSketch\nSketch\nSketch Files (*.ksk)\n.ksk\nKantorel.Sketch\nSketch");
    AfxGetDocManager()->AddDocTemplate(std::move(sketch));
    struct Row {
        const char* name;
        std::vector<UINT> keys;  // typed into the list dialog
        const char* title;       // of the new document; null for none
    };
    // Each template counts its own documents, so the first sketch is Sketch1 although Score1
    // already exists.
    const Row rows[] = {
        {"enter takes the first", {VK_RETURN}, "Score1"},
        {"down then enter takes the second", {VK_DOWN, VK_RETURN}, "Sketch1"},
        {"escape makes nothing", {VK_ESCAPE}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The keys come once the list dialog runs its loop.
        app.script = [&] {
            for (UINT vk : row.keys) {
                display.InjectKey(vk, true);
                display.InjectKey(vk, false);
            }
        };
        // NewDocument blocks in the list dialog, so the script has to be waiting in the queue
        // before the call.
        main->PostMessage(WM_TEST_SCRIPT);
        CDocument* doc = NewDocument();
        if (row.title) {
            ASSERT_NE(nullptr, doc);
            EXPECT_EQ(CString(row.title), doc->GetTitle());
        } else {
            // Null here means that the number of documents did not grow. The document from the row
            // before is still open and active.
            EXPECT_EQ(nullptr, doc);
        }
    }
}

}  // namespace

namespace {

TEST_F(FrameTest, MaximisedChildFillsTheClientFollowsItsSizeAndCascadeEndsIt)
{
    CRect client;
    // Reads the size again on each call, because the client area changes when the main window
    // grows.
    auto clientRect = [&] {
        CWnd::FromHandle(main->m_hWndMDIClient)->GetClientRect(&client);
        return client;
    };
    // Gives the position within the parent, so a child that fills the client area has its corner
    // at (0, 0).
    auto childRect = [](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        w->GetParent()->ScreenToClient(&r);
        return r;
    };
    auto* made = new CTestChild;
    // The frame is made directly, without a document, so that the maximise style can be passed in.
    ASSERT_TRUE(made->LoadFrame(IDR_SAMPLE_MENU, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, main));
    EXPECT_TRUE(made->IsMaximized());
    EXPECT_EQ(CRect(0, 0, clientRect().Width(), clientRect().Height()), childRect(made));

    // The main window grows: the maximised child follows, a plain one keeps its size.
    ASSERT_NE(nullptr, NewDocument());
    CMDIChildWnd* plain = main->MDIGetActive();
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(made, plain);
    // A new child becomes active without taking over the maximised state of the one before it.
    EXPECT_FALSE(plain->IsMaximized());
    // Taken before the main window grows, to compare with afterwards.
    const CRect plainBefore = childRect(plain);
    CRect frame;
    main->GetWindowRect(&frame);
    main->MoveWindow(frame.left, frame.top, frame.Width() + 80, frame.Height() + 60);
    AfxPumpPending();
    EXPECT_EQ(CRect(0, 0, clientRect().Width(), clientRect().Height()), childRect(made));
    // Just the size is compared, so a change of position would not fail the test.
    EXPECT_EQ(plainBefore.Size(), childRect(plain).Size());

    // Cascading places every child again, the maximised one too.
    main->MDICascade();
    EXPECT_FALSE(made->IsMaximized());
    // The child has really been made smaller, beyond the change of its maximised flag.
    EXPECT_LT(childRect(made).Width(), clientRect().Width());
}

}  // namespace

}  // namespace frame_test
