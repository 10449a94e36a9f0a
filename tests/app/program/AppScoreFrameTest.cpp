// The score frame: splitting keeps the score view object as the score pane, the orientation and
// pane commands, print preview from a split frame, and the view's scan view window commands.
#include "AppTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "view/EMFSplitter.h"
#include "view/ScoreView.h"
#include "view/ZoomWnd.h"

#include <cstdlib>

namespace {

using apptest::AppFixture;

// Records what an update handler sets.
class CProbeCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    void SetRadio(BOOL on) override { radio = on ? 1 : 0; }
    bool enabled = false;
    int checked = -1;
    int radio = -1;
};

class AppScoreFrame : public AppFixture {
protected:
    // Opens the score; the frame's splitter gets a client of the given size.
    void Open(int width = 600, int height = 400)
    {
        ASSERT_TRUE(Start({CString(m_score.c_str())}));
        CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
        view = dynamic_cast<CKantorel4View*>(doc->GetViews().front());
        ASSERT_NE(view, nullptr);
        frame = dynamic_cast<CEMFFrame*>(view->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        splitter = &frame->GetSplitter();
        ASSERT_EQ(splitter, view->GetParent());
        // The frame's size that gives the splitter that client.
        CRect outer;
        frame->GetWindowRect(&outer);
        CRect client;
        splitter->GetClientRect(&client);
        frame->MoveWindow(CRect(0, 0, outer.Width() - client.Width() + width, outer.Height() - client.Height() + height));
        AfxPumpPending();
        splitter->GetClientRect(&client);
        ASSERT_EQ(CSize(width, height), client.Size());
        ASSERT_EQ(1, splitter->GetPaneCount());
        ASSERT_FALSE(view->IsScanPane());
    }
    CKantorel4View* Pane(int row, int col) { return DYNAMIC_DOWNCAST(CKantorel4View, splitter->GetPane(row, col)); }
    void Command(UINT id)
    {
        frame->SendMessage(WM_COMMAND, id, 0);
        AfxPumpPending();
    }

    CKantorel4View* view = nullptr;
    CEMFFrame* frame = nullptr;
    CEMFSplitter* splitter = nullptr;
};

TEST_F(AppScoreFrame, SplitKeepsTheScoreViewObjectInTheScorePane)
{
    Open();
    view->SetZoom(1.5);
    const double zoom = view->GetZoom();
    CScoreEditController* painter = view->GetController();
    ASSERT_NE(painter, nullptr);

    ASSERT_TRUE(splitter->Split(200));
    AfxPumpPending();
    ASSERT_EQ(2, splitter->GetPaneCount());
    EXPECT_EQ(200, splitter->GetFirstPaneSize());
    // Stacked: the new view is the scan pane on top, the old one moved below and kept its state.
    CKantorel4View* scan = Pane(0, 0);
    ASSERT_NE(scan, nullptr);
    EXPECT_NE(scan, view);
    EXPECT_EQ(view, Pane(1, 0));
    EXPECT_TRUE(scan->IsScanPane());
    EXPECT_FALSE(view->IsScanPane());
    EXPECT_EQ(zoom, view->GetZoom());
    EXPECT_EQ(painter, view->GetController());
    EXPECT_EQ(zoom, scan->GetZoom());
    EXPECT_EQ(scan, view->GetSiblingPane());

    // Resizing the frame shares it equally between the two panes.
    CRect outer;
    frame->GetWindowRect(&outer);
    frame->MoveWindow(CRect(0, 0, outer.Width(), outer.Height() + 120));
    AfxPumpPending();
    int top = 0, bottom = 0, minimum = 0;
    splitter->GetRowInfo(0, top, minimum);
    splitter->GetRowInfo(1, bottom, minimum);
    EXPECT_GT(top, 200);  // it was split at 200 in a 400-pixel splitter, now 520
    EXPECT_LE(std::abs(top - bottom), 4) << top << " " << bottom;

    struct Step {
        const char* what;
        bool sideBySide;  // what is asked for, and so what follows
        CPoint scorePane;  // (row, column)
        CPoint scanPane;
        UINT presentBar;   // the second bar, 59905 beside, 59921 stacked
        UINT absentBar;
    };
    const Step steps[] = {
        {"side by side", true, CPoint(0, 0), CPoint(0, 1), 59905, 59921},
        {"again side by side", true, CPoint(0, 0), CPoint(0, 1), 59905, 59921},
        {"stacked", false, CPoint(1, 0), CPoint(0, 0), 59921, 59905},
    };
    for (const Step& s : steps) {
        if (s.sideBySide)
            splitter->MakeSideBySide();
        else
            splitter->MakeStacked();
        AfxPumpPending();
        EXPECT_EQ(s.sideBySide, splitter->IsSideBySide()) << s.what;
        EXPECT_EQ(view, Pane(s.scorePane.x, s.scorePane.y)) << s.what;
        EXPECT_EQ(scan, Pane(s.scanPane.x, s.scanPane.y)) << s.what;
        EXPECT_TRUE(scan->IsScanPane()) << s.what;
        EXPECT_FALSE(view->IsScanPane()) << s.what;
        EXPECT_NE(nullptr, splitter->GetDlgItem(static_cast<int>(s.presentBar))) << s.what;
        EXPECT_EQ(nullptr, splitter->GetDlgItem(static_cast<int>(s.absentBar))) << s.what;
        EXPECT_NE(nullptr, splitter->GetDlgItem(59904)) << s.what;
        EXPECT_NE(nullptr, splitter->GetDlgItem(59920)) << s.what;
    }

    // Dragging the bar away from the score pane's side removes that row: the score view stays.
    splitter->DeleteRow(1);
    AfxPumpPending();
    EXPECT_EQ(1, splitter->GetPaneCount());
    EXPECT_EQ(view, Pane(0, 0));
    EXPECT_FALSE(view->IsScanPane());
    EXPECT_EQ(painter, view->GetController());
    EXPECT_EQ(zoom, view->GetZoom());
    // And from the other side.
    ASSERT_TRUE(splitter->Split(150));
    splitter->DeleteRow(0);
    AfxPumpPending();
    EXPECT_EQ(view, Pane(0, 0));
    EXPECT_FALSE(view->IsScanPane());
}

TEST_F(AppScoreFrame, PaneCommandsAndTheirStates)
{
    Open(600, 400);
    struct Case {
        const char* what;
        UINT orientation;  // command choosing it
        UINT command;
        int panes;
        int firstPane;     // size of pane (0, 0)'s row or column
        int radio[3];      // 33218, 33219, 33220
    };
    const Case cases[] = {
        {"only the scan, stacked", ID_SPLIT_STACKED, ID_SHOW_ONLY_SCAN, 2, 360, {0, 0, 1}},
        {"both, stacked", ID_SPLIT_STACKED, ID_SHOW_SCORE_AND_SCAN, 2, 200, {1, 0, 0}},
        {"only the score", ID_SPLIT_STACKED, ID_SHOW_ONLY_SCORE, 1, 400, {0, 1, 0}},
        {"only the scan, side by side", ID_SPLIT_SIDE_BY_SIDE, ID_SHOW_ONLY_SCAN, 2, 20, {0, 0, 1}},
        {"both, side by side", ID_SPLIT_SIDE_BY_SIDE, ID_SHOW_SCORE_AND_SCAN, 2, 300, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Command(c.orientation);
        Command(c.command);
        EXPECT_EQ(c.panes, splitter->GetPaneCount()) << c.what;
        if (c.panes == 2) {
            EXPECT_EQ(c.firstPane, splitter->GetFirstPaneSize()) << c.what;
        }
        EXPECT_FALSE(view->IsScanPane()) << c.what;
        const UINT ids[3] = {ID_SHOW_SCORE_AND_SCAN, ID_SHOW_ONLY_SCORE, ID_SHOW_ONLY_SCAN};
        for (int i = 0; i < 3; ++i) {
            CProbeCmdUI ui;
            ui.m_nID = ids[i];
            frame->OnCmdMsg(ids[i], CN_UPDATE_COMMAND_UI, &ui, nullptr);
            EXPECT_TRUE(ui.enabled) << c.what << " " << ids[i];
            EXPECT_EQ(c.radio[i], ui.radio) << c.what << " " << ids[i];
        }
    }
    CProbeCmdUI stacked;
    stacked.m_nID = ID_SPLIT_STACKED;
    frame->OnCmdMsg(ID_SPLIT_STACKED, CN_UPDATE_COMMAND_UI, &stacked, nullptr);
    EXPECT_EQ(0, stacked.checked);
}

TEST_F(AppScoreFrame, CloseOverlayAsksWhileTheSettingIsOnAndStacks)
{
    Open();
    for (bool ask : {true, false}) {
        GetApplicationProperties()->SetHiddenBool(PROP_SCAN_FRAME_MESSAGE, ask);
        Command(ID_SPLIT_SIDE_BY_SIDE);
        ASSERT_TRUE(splitter->IsSideBySide());
        CMessageBoxService::Instance().ClearShown();
        Command(ID_CLOSE_OVERLAY);
        EXPECT_FALSE(splitter->IsSideBySide()) << ask;
        const auto& shown = CMessageBoxService::Instance().Shown();
        ASSERT_EQ(ask ? 1u : 0u, shown.size());
        if (ask) {
            EXPECT_EQ(CString("Overlay"), shown[0].caption);
            EXPECT_EQ(0, shown[0].text.Find("Overlay view mode is the current view mode."));
        }
    }
}

TEST_F(AppScoreFrame, PreviewFromASplitFrameAndBackRestoresThePaneSize)
{
    Open();
    ASSERT_TRUE(splitter->Split(150));
    AfxPumpPending();
    CScoreEditController* painter = view->GetController();
    view->SetZoom(1.25);
    const double zoom = view->GetZoom();

    // From the scan pane the command goes to the score pane (and the scan pane goes away).
    Pane(0, 0)->SendMessage(WM_COMMAND, ID_SCORE_PRINT_PREVIEW, 0);
    AfxPumpPending();
    ASSERT_TRUE(view->IsInPrintPreview());
    EXPECT_EQ(1, splitter->GetPaneCount());
    EXPECT_EQ(view, Pane(0, 0));
    ASSERT_NE(nullptr, view->GetPreviewState());
    EXPECT_EQ(150, view->GetPreviewState()->firstPaneSize);
    // Entering again inside the preview keeps what was noted.
    view->EnterPrintPreview();
    EXPECT_EQ(150, view->GetPreviewState()->firstPaneSize);
    EXPECT_EQ(zoom, view->GetPreviewState()->zoom);

    view->LeavePrintPreview();
    AfxPumpPending();
    EXPECT_FALSE(view->IsInPrintPreview());
    ASSERT_EQ(2, splitter->GetPaneCount());
    EXPECT_EQ(150, splitter->GetFirstPaneSize());
    EXPECT_EQ(view, Pane(1, 0));
    EXPECT_TRUE(Pane(0, 0)->IsScanPane());
    EXPECT_EQ(painter, view->GetController());
    EXPECT_EQ(zoom, view->GetZoom());

    // From an unsplit frame it comes back unsplit.
    splitter->RemoveScanPane();
    view->EnterPrintPreview();
    EXPECT_EQ(0, view->GetPreviewState()->firstPaneSize);
    view->LeavePrintPreview();
    AfxPumpPending();
    EXPECT_EQ(1, splitter->GetPaneCount());
}

TEST_F(AppScoreFrame, ScanViewWindowTakesThePlaceOfTheScanPane)
{
    Open();
    CZoomWnd* zoom = CZoomWnd::GetShared();
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->IsLive());
    EXPECT_EQ(view->m_hWnd, zoom->GetOwnerAt(0));
    ASSERT_FALSE(zoom->IsWindowVisible());
    auto send = [&](UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        AfxPumpPending();
    };
    auto update = [&](UINT id) {
        CProbeCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    };

    // Shown from a split frame: the scan pane goes.
    ASSERT_TRUE(splitter->Split(200));
    send(ID_SCAN_WINDOW_TOGGLE);
    EXPECT_TRUE(zoom->IsWindowVisible());
    EXPECT_EQ(1, splitter->GetPaneCount());
    EXPECT_EQ(1, update(ID_SCAN_WINDOW_TOGGLE).checked);
    // Hidden: the scan pane comes back at half the view's height.
    send(ID_SCAN_WINDOW_TOGGLE);
    EXPECT_FALSE(zoom->IsWindowVisible());
    EXPECT_EQ(2, splitter->GetPaneCount());
    EXPECT_EQ(view, Pane(1, 0));

    // A zoom command from the scan pane zooms and shows the window in the pane's place.
    Pane(0, 0)->SendMessage(WM_COMMAND, ID_SCAN_ZOOM_NORMAL, 0);
    AfxPumpPending();
    EXPECT_EQ(100, zoom->GetZoomPercent());
    EXPECT_TRUE(zoom->IsWindowVisible());
    EXPECT_EQ(1, splitter->GetPaneCount());
    EXPECT_EQ(1, update(ID_SCAN_ZOOM_NORMAL).radio);
    EXPECT_EQ(0, update(ID_SCAN_ZOOM_25).radio);
    // Visible: another zoom only zooms.
    send(ID_SCAN_ZOOM_25);
    EXPECT_EQ(25, zoom->GetZoomPercent());
    EXPECT_EQ(1, splitter->GetPaneCount());

    // The close button of the window over an unsplit frame splits the frame instead.
    zoom->SendMessage(WM_CLOSE);
    AfxPumpPending();
    EXPECT_FALSE(zoom->IsWindowVisible());
    EXPECT_EQ(2, splitter->GetPaneCount());
    EXPECT_FALSE(view->IsScanPane());
}

}  // namespace

namespace {

TEST_F(AppScoreFrame, TheFirstScoreFrameOpensMaximisedAndALaterOneDoesNot)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    auto* main = DYNAMIC_DOWNCAST(CMDIFrameWnd, App().m_pMainWnd);
    ASSERT_NE(nullptr, main);
    CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
    auto* first = dynamic_cast<CEMFFrame*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsMaximized());
    CRect client;
    CWnd::FromHandle(main->m_hWndMDIClient)->GetClientRect(&client);
    CRect rect;
    first->GetWindowRect(&rect);
    EXPECT_EQ(client.Size(), rect.Size());

    // A second window on the score opens where the client places it.
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    AfxPumpPending();
    ASSERT_EQ(2u, doc->GetFrames().size());
    auto* second = dynamic_cast<CEMFFrame*>(main->MDIGetActive());
    ASSERT_NE(nullptr, second);
    ASSERT_NE(first, second);
    EXPECT_FALSE(second->IsMaximized());
}

}  // namespace
