// The main frame's rectangle, the child frames' titles and the main frame's accelerators.
#include "AppTestSupport.h"

#include "app/program/Frames.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/MainFrame.h"
#include "app/shell/ScoreStructureCommand.h"
#include "app/settings/ProfileEntries.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/resource/ResourceSet.h"
#include "res/strings/StringIds.h"

namespace {

using apptest::AppFixture;

class AppFrames : public AppFixture {};

TEST_F(AppFrames, MainFrameFillsTheWorkAreaBesideThePaletteStrip)
{
    ASSERT_TRUE(Start());
    CRect work;
    ASSERT_TRUE(GetWorkArea(work));
    CRect rect;
    App().m_pMainWnd->GetWindowRect(&rect);
    // The 96 pixels come off the left edge only. With a work area from 0 to 1920 the frame spans
    // 96 to 1920; top, right and bottom stay on the work area's edges.
    EXPECT_EQ(rect, CRect(work.left + 96, work.top, work.right, work.bottom));
}

TEST_F(AppFrames, StoredRectangleIsCutToTheWorkAreaAndNotSavedWhenMaximised)
{
    CRect work;
    ASSERT_TRUE(GetWorkArea(work));
    // Written before Start, because the frame takes its place from the profile while the program
    // starts. Three edges lie inside the work area; only the right one sticks out, by 500.
    ASSERT_TRUE(WriteProfileRectById(IDS_PROFILE_WINDOW_RECT, CRect(work.left + 100, work.top + 50, work.right + 500, work.top + 400)));
    ASSERT_TRUE(Start());
    CRect rect;
    App().m_pMainWnd->GetWindowRect(&rect);
    // The window is cut, not shifted: left stays at 100 although the right edge moves in by 500,
    // so the width shrinks.
    EXPECT_EQ(rect, CRect(work.left + 100, work.top + 50, work.right, work.top + 400));

    // Closing stores the rectangle; a maximised window stores nothing.
    App().m_pMainWnd->MoveWindow(CRect(work.left + 10, work.top + 20, work.left + 310, work.top + 220));
    App().m_pMainWnd->SendMessage(WM_CLOSE);
    // Cleared so that nothing reaches the closed frame through the application; the next Start
    // provides a main window again.
    App().m_pMainWnd = nullptr;
    RECT stored;
    ASSERT_TRUE(GetProfileRectById(IDS_PROFILE_WINDOW_RECT, stored));
    EXPECT_EQ(CRect(stored), CRect(work.left + 10, work.top + 20, work.left + 310, work.top + 220));

    ASSERT_TRUE(Start());
    App().m_pMainWnd->ShowWindow(SW_MAXIMIZE);
    App().m_pMainWnd->SendMessage(WM_CLOSE);
    App().m_pMainWnd = nullptr;
    ASSERT_TRUE(GetProfileRectById(IDS_PROFILE_WINDOW_RECT, stored));
    // The numbers of the first close must still stand here. Had the second close stored the
    // maximised window's own rectangle, they would have been replaced.
    EXPECT_EQ(CRect(stored), CRect(work.left + 10, work.top + 20, work.left + 310, work.top + 220));
}

CString TitleOf(CWnd* wnd)
{
    CString text;
    wnd->GetWindowText(text);
    return text;
}

TEST_F(AppFrames, ChildFrameTitles)
{
    ASSERT_TRUE(Start({CString(m_score.c_str())}));
    CDocument* doc = App().m_pScoreTemplate->GetDocuments().front();
    auto* first = dynamic_cast<CChildFrame*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_NE(first, nullptr);
    // The titles are handled through CChildFrame, but the frame the template builds must be a
    // CEMFFrame as well.
    EXPECT_NE(dynamic_cast<CEMFFrame*>(first), nullptr);
    EXPECT_EQ(TitleOf(first), CString("a.qsn"));

    // A second window numbers both.
    CFrameWnd* second = App().m_pScoreTemplate->CreateNewFrame(doc, first);
    ASSERT_NE(second, nullptr);
    App().m_pScoreTemplate->InitialUpdateFrame(second, doc);
    // The first frame had no number while it was alone; opening the second has to refresh its
    // title too, without a call on it from here.
    EXPECT_EQ(TitleOf(first), CString("a.qsn:1"));
    EXPECT_EQ(TitleOf(second), CString("a.qsn:2"));

    struct Case {
        CString title;
        CString suffix;
        CString expected;
    };
    // 515 characters is the most a title keeps: the last row passes 518 and loses its "uvw". At
    // 515 the ":1" no longer fits and is dropped, while the suffix is added after that limit,
    // giving 519 characters.
    const CString longTitle(std::string(515, 't').c_str());
    const std::vector<Case> cases = {
        {"a.qsn", " : Piano", "a.qsn:1 : Piano"},
        {"a.qsn", "", "a.qsn:1"},
        {longTitle, " : x", longTitle + " : x"},  // no room for the number, the suffix still comes
        {longTitle + "uvw", "", longTitle},
    };
    // The second window stays open, so rows with room expect ":1". Each row sets both title and
    // suffix, so the empty suffix of the second row also has to remove the " : Piano" of the
    // first.
    for (const Case& c : cases) {
        doc->SetTitle(c.title);
        first->SetTitleSuffix(c.suffix);
        // Called after both setters, so that the caption compared below is built from this row's
        // values.
        first->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(TitleOf(first), c.expected) << c.suffix.GetString();
    }
}

// Tools that record what the command asked of them; the dialog cancels.
class CCancellingStructureTools : public IScoreStructureTools, public IScoreStructureDialog {
public:
    // The caller owns and destroys what it gets, while the tools object lives on the test's stack.
    // It therefore hands out a small forwarder instead of itself.
    std::unique_ptr<IScoreStructureDialog> CreateDialog() override
    {
        ++dialogs;
        return std::make_unique<CForward>(*this);
    }
    // No engine is needed: the dialog answers IDCANCEL, so there is no structure change to carry
    // out.
    std::unique_ptr<IScoreStructureEngine> CreateEngine() override { return nullptr; }
    INT_PTR DoModal(std::map<int, CDocument*>&) override { return IDCANCEL; }
    void BuildStructureList(const std::map<int, CDocument*>&, CMyList<CScrStrucDoc>&) override {}
    // Counts CreateDialog calls over the object's whole life and is not reset between commands.
    int dialogs = 0;

private:
    // Keeps only a reference, so the tools object must outlive each dialog it creates.
    struct CForward : IScoreStructureDialog {
        explicit CForward(IScoreStructureDialog& to) : m_to(to) {}
        INT_PTR DoModal(std::map<int, CDocument*>& d) override { return m_to.DoModal(d); }
        void BuildStructureList(const std::map<int, CDocument*>& d, CMyList<CScrStrucDoc>& l) override
        {
            m_to.BuildStructureList(d, l);
        }
        IScoreStructureDialog& m_to;
    };
};

TEST_F(AppFrames, ScoreStructureCommandRunsWhileAScoreIsOpen)
{
    ASSERT_TRUE(Start());
    EXPECT_NE(GetScoreStructureTools(), nullptr) << "the program registers its own tools";
    CWnd* frame = App().m_pMainWnd;
    CCmdUI state;
    state.m_nID = ID_SCORE_STRUCTURE;
    // TRUE also disables a command that has no handler, so this check alone would pass without
    // one; the enabled state expected further down shows that a handler answers.
    state.DoUpdate(frame, TRUE);
    EXPECT_FALSE(state.m_bEnabled) << "no score is open";
    CCancellingStructureTools tools;
    // Registers the address of a local object, which is why the registration is taken back before
    // the test ends.
    SetScoreStructureTools(&tools);
    // Sent although the command is disabled: the message must not get as far as creating a dialog.
    frame->SendMessage(WM_COMMAND, ID_SCORE_STRUCTURE, 0);
    EXPECT_EQ(tools.dialogs, 0);
    ASSERT_NE(App().OpenDocumentFile(m_score.c_str()), nullptr);
    state.DoUpdate(frame, TRUE);
    EXPECT_TRUE(state.m_bEnabled);
    frame->SendMessage(WM_COMMAND, ID_SCORE_STRUCTURE, 0);
    EXPECT_EQ(tools.dialogs, 1);
    // The cancelled run must leave the running flag down.
    EXPECT_FALSE(App().m_bStructureChangeRunning);
    // Without tools the command is off again, score or not.
    SetScoreStructureTools(nullptr);
    // The score is still open, so the missing tools alone must turn the command off.
    state.DoUpdate(frame, TRUE);
    EXPECT_FALSE(state.m_bEnabled);
}

TEST_F(AppFrames, MainFrameAcceleratorKeys)
{
    const CAcceleratorTable* table = CResourceSet::Instance().FindAccelerators(128);
    ASSERT_NE(table, nullptr);
    constexpr BYTE V = kAccelVirtKey, C = kAccelControl, S = kAccelShift, A = kAccelAlt;
    struct Key {
        // Without kAccelVirtKey the key is a character, as in the ',' row; with it, a virtual-key
        // code combined with the modifier flags.
        BYTE flags;
        WORD key;
        WORD command;
    };
    // Rows are compared by position, so their order counts too. Keys may share a command: with
    // control, 'C' and 0x2D both give 57634.
    const std::vector<Key> expected = {
        {0, ',', 32871},         {V | C, '9', 32872},     {0, '<', 16504},          {0, '>', 16505},
        {V | C, 'A', 57642},     {V | C, 'B', 32945},     {V | C, 'C', 57634},      {V | C, 0x2D, 57634},
        {V | C, 'F', 32816},     {V | C, 'G', 32876},     {V | C, 'I', 22411},      {V | C, 'L', 32939},
        {V | C, 'M', 32819},     {V | C, 'N', 57600},     {V | C, 'O', 57601},      {V | C, 'P', 57607},
        {V | C, 'Q', 375},       {V | C, 'R', 57639},     {V | S, 'R', 16426},      {V | C, 'S', 57603},
        {V | S, 'S', 32820},     {V | C, 'T', 32851},     {V | S, 'T', 32989},      {V | C, 'U', 32892},
        {V | C, 'V', 57637},     {V | S, 0x2D, 57637},    {V | S, 'V', 32988},      {V | C, 'W', 32899},
        {V | A, 0x08, 57643},    {V | C, 'Z', 57643},     {V, 0x2E, 57632},         {V | S, 0x2E, 57635},
        {V | C, 'X', 57635},     {V, 0x1B, 2},            {V, 0x70, 32928},         {V | C | S, 0x74, 370},
        {V | S, 0x75, 57681},    {V, 0x20, 32922},        {V | C, 'Y', 57644},
    };
    // Stops the test on another size, since the loop below indexes the table by the 39 expected
    // rows.
    ASSERT_EQ(table->entries.size(), 39u);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->entries[i].flags, expected[i].flags);
        EXPECT_EQ(table->entries[i].key, expected[i].key);
        EXPECT_EQ(table->entries[i].command, expected[i].command);
    }
    // The menus of the frames exist with their top-level popups.
    struct Menu {
        UINT id;
        size_t popups;
    };
    for (const Menu& m : {Menu {128, 5}, Menu {129, 6}, Menu {20753, 7}, Menu {271, 6}}) {
        const auto* menu = CResourceSet::Instance().FindMenu(m.id);
        // Ends the test at a missing menu, because the next line dereferences it; a wrong popup
        // count lets the remaining menus be checked.
        ASSERT_NE(menu, nullptr) << m.id;
        EXPECT_EQ(menu->items.size(), m.popups) << m.id;
    }
}

}  // namespace
