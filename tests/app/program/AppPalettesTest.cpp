// The palette bars in the program: shown when a score view attaches, the frame's palette
// commands, the reset commands, another kind of view hiding them, and their places kept in the
// registry across a close and a start.
#include "AppTestSupport.h"

#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/sys/Registry.h"
#include "platform/ui/WinThread.h"
#include "ui/palettebar/PaletteBar.h"
#include "ui/palettebar/PaletteManager.h"

#include <vector>

namespace {

using apptest::HeadlessAppFixture;

class AppPalettes : public HeadlessAppFixture {
protected:
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(App().m_pMainWnd); }
    static std::vector<int> Shown()
    {
        std::vector<int> shown;
        for (int i = 0; i < 7; ++i)
            if (GetPaletteManager().IsBarVisible(i)) shown.push_back(i);
        return shown;
    }
    static CPoint Corner(int i) { return GetPaletteManager().GetBarFrameRect(i).TopLeft(); }
    void Command(UINT id)
    {
        Frame()->SendMessage(WM_COMMAND, id);
        AfxPumpPending();
    }
    static std::pair<bool, int> Update(CFrameWnd* frame, UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }
    void Move(int i, CPoint at) { Frame()->FloatControlBar(GetPaletteManager().GetBar(i), at, CBRS_ALIGN_TOP); }
};

TEST_F(AppPalettes, AScoreViewShowsThePalettesAndTheCommandsWorkThem)
{
    ASSERT_TRUE(Start());
    // Without a score the bars exist, hidden.
    EXPECT_TRUE(GetPaletteManager().BarHasWindow(0));
    EXPECT_TRUE(Shown().empty());
    ASSERT_NE(App().OpenDocumentFile(m_score.c_str()), nullptr);
    AfxPumpPending();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Shown());
    const std::vector<CPoint> defaults = {Corner(0), Corner(1), Corner(2), Corner(3)};
    // The palette commands are enabled and checked while their palette shows.
    EXPECT_EQ(std::make_pair(true, 1), Update(Frame(), 16384));
    EXPECT_EQ(std::make_pair(true, 0), Update(Frame(), 16390));

    Command(32897);  // Show all palettes
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), Shown());
    Command(32898);  // Hide all palettes
    EXPECT_TRUE(Shown().empty());
    Command(16388);  // Dynamics alone
    EXPECT_EQ(std::vector<int>{4}, Shown());

    for (UINT reset : {32877u, 32928u}) {
        Move(1, CPoint(500, 400));
        Command(reset);
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Shown()) << reset;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(defaults[static_cast<size_t>(i)], Corner(i)) << reset << " " << i;
    }
}

// At the first start the palettes lie side by side in the work area: none covers another, each is
// whole on the screen; shown all, they still cover none of each other.
TEST_F(AppPalettes, AtTheFirstStartThePalettesLieSideBySideInTheWorkArea)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    const CRect work = GetPaletteManager().GetWorkArea();
    ASSERT_FALSE(work.IsRectEmpty());
    const auto check = [&](const std::vector<int>& palettes) {
        ASSERT_EQ(palettes, Shown());
        for (int i : palettes) {
            const CRect r = GetPaletteManager().GetBarFrameRect(i);
            ASSERT_FALSE(r.IsRectEmpty()) << i;
            CRect inside;
            inside.IntersectRect(r, work);
            EXPECT_EQ(r, inside) << "palette " << i << " is not whole inside the work area";
            for (int k : palettes) {
                CRect both;
                if (k != i) EXPECT_FALSE(both.IntersectRect(r, GetPaletteManager().GetBarFrameRect(k))) << i << " covers " << k;
            }
        }
    };
    check({0, 1, 2, 3});
    Command(32897);  // Show all palettes
    check({0, 1, 2, 3, 4, 5, 6});
}

TEST_F(AppPalettes, ButtonsFollowTheToolsThroughTheViewsUpdate)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CPaletteManager& palette = GetPaletteManager();
    CPaletteBar* notes = palette.GetBar(0);
    ASSERT_NE(notes, nullptr);
    Command(16405);  // Note 1/16, chosen as a button sends it
    ASSERT_TRUE(palette.IsToolSelected(16405));
    // Upset by hand, the buttons come back through the update handlers of the active view.
    for (const auto& control : notes->GetControls()) {
        control->SetCheck(false);
        control->EnableWindow(TRUE);
    }
    notes->OnUpdateCmdUI(Frame(), TRUE);
    const struct {
        UINT tool;
        bool checked, enabled;
    } rows[] = {{16405, true, true}, {16403, false, true}, {16410, false, true}, {16413, false, true}};
    for (const auto& row : rows) {
        CKRToolBoxCtrl* button = notes->FindControl(static_cast<int>(row.tool));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(row.checked, button->GetCheck()) << row.tool;
        EXPECT_EQ(row.enabled, button->IsWindowEnabled() != FALSE) << row.tool;
    }
    Command(16403);  // a quarter: no beams, no grace note
    notes->OnUpdateCmdUI(Frame(), TRUE);
    EXPECT_FALSE(notes->FindControl(16410)->IsWindowEnabled());
    EXPECT_FALSE(notes->FindControl(16413)->IsWindowEnabled());
    EXPECT_TRUE(notes->FindControl(16403)->GetCheck());
    // Without a score view the tool commands have no handler: the buttons are disabled.
    AfxGetDocManager()->CloseAllDocuments(FALSE);
    AfxPumpPending();
    notes->OnUpdateCmdUI(Frame(), TRUE);
    EXPECT_FALSE(notes->FindControl(16403)->IsWindowEnabled());
}

TEST_F(AppPalettes, AnotherKindOfViewHidesThemAndTheNextScoreViewRestores)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    ASSERT_EQ((std::vector<int>{0, 1, 2, 3}), Shown());
    Move(2, CPoint(420, 300));
    SetFrameLayoutForView(30, false);  // a MIDI view becomes active
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(GetPaletteManager().IsAttached());
    EXPECT_EQ(MakePalettePos(420, 300, true), GetPaletteManager().GetPositionWord(2));
    // The next score view (another document's) brings them back; a never-saved state gives the
    // shipped places.
    apptest::WriteScoreFile(Path("b.qsn"));
    ASSERT_NE(App().OpenDocumentFile(Path("b.qsn").c_str()), nullptr);
    AfxPumpPending();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Shown());
    EXPECT_TRUE(GetPaletteManager().IsAttached());
}

TEST_F(AppPalettes, PlacesSurviveACloseAndAStart)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    ASSERT_EQ((std::vector<int>{0, 1, 2, 3}), Shown());
    Move(3, CPoint(333, 222));
    Frame()->SendMessage(WM_CLOSE);
    AfxPumpPending();
    Finish();
    RegReloadAll();
    ASSERT_TRUE(Start());
    EXPECT_EQ(MakePalettePos(333, 222, true), GetPaletteManager().GetPositionWord(3));
    // Opened without a document state of its own, the score sends them to the shipped places.
    ASSERT_NE(App().OpenDocumentFile(m_score.c_str()), nullptr);
    AfxPumpPending();
    EXPECT_NE(CPoint(333, 222), Corner(3));
}

} // namespace
