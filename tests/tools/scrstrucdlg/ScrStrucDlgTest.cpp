/*
 * Exercises the score structure dialog and its column control on small models built from
 * descriptions, with no open document behind them. The fixture tests hand a model to the dialog,
 * run a script while it is up, drive it with mouse, button and command messages and read the
 * working model back. Where a message opens a second window, a nested script is queued first,
 * because the message does not return until that window closes. The drawing test needs no dialog
 * and compares recorded GDI calls. Levels 0 to 3 are documents, score parts, parts and voices.
 */
#include "ui/scoredlg/ScoreDialogFixture.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/Menu.h"
#include "tools/scrstrucdlg/ScrStrucDlg.h"

#include <string>
#include <vector>

namespace {

using scoredlgtest::ScoreDialogTest;
using Dlg = CScrStrucDlg;

// COLORREF keeps red in the lowest byte, so these are red, green, blue and grey for voices 1 to 4.
const COLORREF kVoiceColours[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00808080};

// Bit v of the mask stands for voice v + 1: 0x3 gives voices 1 and 2, 0x1 voice 1 alone. All four
// names are filled in whatever the mask says.
CScrStrucSourceStaff Staff(const char* name, unsigned mask)
{
    CScrStrucSourceStaff s;
    s.name = name;
    s.voiceMask = mask;
    for (int v = 0; v < 4; ++v)
        s.voiceNames[v].Format("Voice %d", v + 1);
    return s;
}

// Documents A ("Strings": Violin with voices 1-2, Cello) and B ("Band": Violin, Flute).
CScrStrucModel TwoScores()
{
    CScrStrucSnapshot snap;
    // The document pointers are null because these tests work on the structure and never build a
    // score from it. The result has two documents, two score parts and four parts, with Violin
    // appearing once under each score part.
    snap.Build({{nullptr, "A", {{"Strings", {Staff("Violin", 0x3), Staff("Cello", 0x1)}}}},
                {nullptr, "B", {{"Band", {Staff("Violin", 0x1), Staff("Flute", 0x1)}}}}},
               kVoiceColours, 0);
    CScrStrucModel m;
    snap.Publish(m);
    return m;
}

// Answers the index of the item whose first name matches, counting occurrences from 1, or -1. The
// count goes down on a match alone, because the name is compared first. Callers use the result
// directly as an index, so the name has to exist.
int Named(const CScrStrucModel& m, int level, const char* name, int occurrence = 1)
{
    for (int i = 0; i < m.Count(level); ++i)
        if (m.Level(level)[i].m_names.front() == name && --occurrence == 0)
            return i;
    return -1;
}

class COwner : public IPropertiesOwner {};

class ScrStrucDlgTest : public ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        // Both trees are made before the notice property is added to them, and the tree is in
        // place before the dialog under test can ask for its properties.
        props.CreateHiddenTree(false);
        props.CreateSchemaTree(false);
        props.AddBool(Dlg::kMixingNoticeProperty, false, true);
        SetApplicationProperties(&props);
        // Beeps are recorded globally, so those of earlier tests are dropped before this one
        // counts its own.
        AfxClearBeeps();
    }
    void TearDown() override
    {
        // The application must let go of the properties before the fixture that owns them is
        // destroyed.
        SetApplicationProperties(nullptr);
        ScoreDialogTest::TearDown();
    }
    // The dialog on top while a nested script runs.
    static CDialog* ActiveDialog()
    {
        // Null if the active window is not a dialog, which the scripts assert before they use it.
        CWnd* w = CWnd::GetActiveWindow();
        return w && w->IsKindOf(RUNTIME_CLASS(CDialog)) ? static_cast<CDialog*>(w) : nullptr;
    }
    COwner props;
    // Sends a mouse message to the columns at the middle of a level's row.
    static void Mouse(Dlg& dlg, UINT message, int level, int row, UINT flags = 0)
    {
        CScrStrucCtrl& columns = dlg.Columns();
        // Ten pixels into the column is inside the item's box. Rows are 19 pixels high in the
        // recorded drawing, so row 1 gives y = 19 + 9 = 28, the middle of its box. Taking off the
        // scroll offset turns the row's place in the content into a place in the window.
        const int x = level * columns.ColumnWidth() + 10;
        const int y = row * CScrStrucCtrl::kRowHeight + 9 - columns.ScrollOffset();
        columns.SendMessage(message, flags, MAKELPARAM(x, y));
    }
    // A full click. Tests that drag send the button down and up themselves, with a move in
    // between.
    static void ClickItem(Dlg& dlg, int level, int row, UINT flags = 0)
    {
        Mouse(dlg, WM_LBUTTONDOWN, level, row, flags);
        Mouse(dlg, WM_LBUTTONUP, level, row, flags);
    }
    // Lists the selected items in the model's order and not in the order they were clicked. A
    // joined item appears with its names put together.
    static std::vector<std::string> SelectedNames(const CScrStrucModel& m)
    {
        std::vector<std::string> out;
        for (CScrStrucPos p = m.FirstSelected(); p.IsValid(); p = m.NextSelected(p))
            out.emplace_back(m.Item(p).JoinedNames().GetString());
        return out;
    }
};

TEST(ScrStrucCtrl, DrawsBoxesNamesSelectionAndLinesAsRecorded)
{
    CScrStrucModel m;
    // The second argument is the index of the parent in the level before, and -1 means none. Both
    // parts hang on score part 0.
    m.AddBuilt(0, -1, "A", 0x000000);
    m.AddBuilt(1, 0, "Strings", 0x000000);
    m.AddBuilt(2, 0, "Violin", 0x000000);
    m.AddBuilt(2, 0, "Cello", 0x000000);
    m.Arrange();  // parts at rows 0 and 1, the score part and the document at row 0
    m.Level(1)[0].SetSelected(true);
    CScrStrucCtrl ctrl;
    ctrl.SetModel(&m);
    // With columns of 100 pixels the levels start at x = 0, 100 and 200, which makes the recorded
    // coordinates easy to read.
    ctrl.SetColumnWidth(100);
    CRecordingDC dc(400, 200);
    ctrl.Draw(&dc, 400, 200);

    // Just the boxes, lines and texts are compared, so other GDI calls may change freely. A line
    // also records its pen width, since that alone tells the link of the selected item from a
    // plain one.
    std::vector<std::string> shapes;
    std::vector<COLORREF> brushes;
    for (const GdiCall& call : dc.GetCalls()) {
        if (call.op == "Rectangle" || call.op == "MoveTo" || call.op == "LineTo" || call.op == "ExtTextOut")
            shapes.push_back(call.ToString() + (call.op == "LineTo" ? " w" + std::to_string(call.state.pen.width) : ""));
        // An empty brush is noted as 0xFFFFFFFF, which cannot be mistaken for an RGB colour, whose
        // top byte is zero.
        if (call.op == "Rectangle")
            brushes.push_back(call.state.brush.style == BS_NULL ? 0xFFFFFFFF : call.state.brush.color);
    }
    // Boxes come first, level by level, then the links. The selected Strings has an outer frame
    // one pixel larger on each side than its box. Its link to A is drawn twice, first with width 2
    // and then as a plain line like the others. Each link runs from the child's left edge to the
    // parent's right edge, so Cello's goes from its own middle at y = 28 up to 9.
    const std::vector<std::string> expected = {
        "Rectangle(1,1,59,18)",
        "ExtTextOut(3,2,4,1,1,57,18,\"A\")",
        "Rectangle(100,0,160,19)",
        "Rectangle(101,1,159,18)",
        "ExtTextOut(103,2,4,101,1,157,18,\"Strings\")",
        "Rectangle(201,1,259,18)",
        "ExtTextOut(203,2,4,201,1,257,18,\"Violin\")",
        "Rectangle(201,20,259,37)",
        "ExtTextOut(203,21,4,201,20,257,37,\"Cello\")",
        "MoveTo(101,9)",
        "LineTo(58,9) w2",
        "MoveTo(101,9)",
        "LineTo(58,9) w0",
        "MoveTo(201,9)",
        "LineTo(158,9) w0",
        "MoveTo(201,28)",
        "LineTo(158,9) w0",
    };
    EXPECT_EQ(shapes, expected);
    // In drawing order: A, the frame of Strings, which is not filled, then Strings in the selected
    // colour, Violin and Cello.
    EXPECT_EQ(brushes, (std::vector<COLORREF>{0x00F0FFF0, 0xFFFFFFFF, 0x00FFF0F0, 0x00F0FFF0, 0x00F0FFF0}));
    // The one rectangle with its left edge at 100 is the selection frame, and its pen is blue.
    for (const GdiCall& call : dc.GetCalls())
        if (call.op == "Rectangle" && call.args[0] == 100) {
            EXPECT_EQ(call.state.pen.color, 0x00FF0000u);
        }
}

TEST_F(ScrStrucDlgTest, TemplatesLoadCleanlyAndNothingIsClipped)
{
    // The resource set gathers errors for all dialogs, so those that do not name this one are left
    // to other tests.
    for (const std::string& error : CResourceSet::Instance().Errors())
        EXPECT_EQ(error.find("scorestructure"), std::string::npos) << error;
    ASSERT_NE(CResourceSet::Instance().FindDialog(Dlg::IDD), nullptr);
    ASSERT_NE(CResourceSet::Instance().FindDialog(CScrStrucInfoDlg::IDD), nullptr);
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        ExpectNothingClipped(dlg);
        // The properties command needs an item to show, and a voice is selected here.
        dlg.Working().Level(3)[0].SetSelected(true);
        // Queued before the command below, because that command stays in the item dialog's own
        // loop until the script cancels it.
        frame.RunWhenUp([&] {
            CDialog* info = ActiveDialog();
            ASSERT_NE(nullptr, info);
            ExpectNothingClipped(*info);
            Screenshot("score-structure-item");
            info->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        dlg.SendMessage(WM_COMMAND, Dlg::kProperties, 0);
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, ButtonsFollowTheSelection)
{
    struct Case {
        const char* what;
        std::vector<CScrStrucPos> selected;
        bool add, remove, duplicate, merge, join;
    };
    // Merge takes documents and score parts, even mixed, but no parts or voices. Join needs score
    // parts alone. Add and Duplicate are off with more than one item selected, and a voice can be
    // removed but not added to or duplicated.
    const Case cases[] = {
        {"nothing", {}, true, false, false, false, false},
        {"one document", {{0, 0}}, true, true, true, false, false},
        {"one voice", {{3, 0}}, false, true, false, false, false},
        {"two documents", {{0, 0}, {0, 1}}, false, true, false, true, false},
        {"two score parts", {{1, 0}, {1, 1}}, false, true, false, true, true},
        {"two parts", {{2, 0}, {2, 1}}, false, true, false, false, false},
        {"document then score part", {{0, 0}, {1, 1}}, false, true, false, true, false},
        {"score part and voice", {{1, 0}, {3, 0}}, false, true, false, false, false},
    };
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        for (const auto& c : cases) {
            // Passing -1 spares no item, so each case starts from an empty selection.
            dlg.Working().DeselectOthers(-1);
            for (const auto& p : c.selected)
                dlg.Working().Item(p).SetSelected(true);
            // The selection was set in the model without a click, so the dialog has not noticed
            // and the buttons are brought up to date by hand.
            dlg.EnableButtons();
            EXPECT_EQ(Enabled(dlg, Dlg::kAdd), c.add) << c.what;
            EXPECT_EQ(Enabled(dlg, Dlg::kRemove), c.remove) << c.what;
            EXPECT_EQ(Enabled(dlg, Dlg::kDuplicate), c.duplicate) << c.what;
            EXPECT_EQ(Enabled(dlg, Dlg::kMerge), c.merge) << c.what;
            EXPECT_EQ(Enabled(dlg, Dlg::kJoin), c.join) << c.what;
        }
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, AddWithADocumentSelectedInsertsADocumentAndItsScorePart)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        ClickItem(dlg, 0, dlg.Working().Level(0)[0].m_row);
        EXPECT_EQ(SelectedNames(dlg.Working()), std::vector<std::string>{"A"});
        Click(dlg, Dlg::kAdd);
        const CScrStrucModel& m = dlg.Working();
        EXPECT_EQ(m.Count(0), 3);
        EXPECT_EQ(m.Count(1), 3);
        const CScrStrucPos added = m.FirstSelected();
        ASSERT_EQ(added.level, 0);
        // A source of -1 marks an item the user inserted, with no original behind it.
        EXPECT_EQ(m.Item(added).m_sources, std::vector<int16_t>{-1});
        // Children answers indices into the next level, here the score part that was inserted
        // along with the document.
        const std::vector<int> children = m.Children(0, added.index);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(m.Level(1)[children[0]].m_sources, std::vector<int16_t>{-1});
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, AddWithNothingSelectedOffersTheInsertPopup)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        // Shows that the nested script really ran to this point. An ASSERT in it leaves just the
        // script, and the outer one would go on.
        bool tracked = false;
        frame.RunWhenUp([&] {
            HMENU popup = AfxGetTrackedPopup();
            ASSERT_NE(nullptr, popup);
            tracked = true;
            CMenu* menu = CMenu::FromHandle(popup);
            ASSERT_EQ(menu->GetMenuItemCount(), 3);
            EXPECT_EQ(menu->GetMenuItemID(0), static_cast<UINT>(Dlg::kInsertDocument));
            EXPECT_EQ(menu->GetMenuItemID(2), static_cast<UINT>(Dlg::kInsertPart));
            // The keys go to the menu's own loop once the script returns.
            for (UINT vk : {VK_DOWN, VK_RETURN}) {
                display.InjectKey(vk, true);
                display.InjectKey(vk, false);
            }
        });
        Command(dlg, Dlg::kAdd);
        // Handles what is still waiting in the queue before the model is read.
        AfxPumpPending();
        EXPECT_TRUE(tracked);
        const CScrStrucModel& m = dlg.Working();
        EXPECT_EQ(m.Count(0), 3) << "the first item inserts a document";
        EXPECT_EQ(m.Count(1), 3);
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, MergeMovesTheChildrenOfTheOthersUnderTheFirst)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        CScrStrucModel& m = dlg.Working();
        m.Level(0)[Named(m, 0, "A")].SetSelected(true);
        m.Level(0)[Named(m, 0, "B")].SetSelected(true);
        dlg.EnableButtons();
        Click(dlg, Dlg::kMerge);
        ASSERT_EQ(m.Count(0), 1);
        const std::vector<int> scoreParts = m.Children(0, 0);
        // Both score parts now belong to A, its own first and Band after it. Band keeps its two
        // parts, so the number of parts stays at four.
        ASSERT_EQ(scoreParts.size(), 2u);
        EXPECT_EQ(std::string(m.Level(1)[scoreParts[1]].JoinedNames().GetString()), "Band");
        EXPECT_EQ(m.Children(1, scoreParts[1]).size(), 2u);
        EXPECT_EQ(m.Count(2), 4);
        EXPECT_EQ(m.Validate(), 0);
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, DuplicateRemoveResetAndThePartLimit)
{
    CScrStrucModel start = TwoScores();
    // Copies of the first Violin fill the model up to one below the limit, so exactly one more
    // part fits. Cello stays unique and Named can find it.
    while (start.Count(2) < CScrStrucModel::kMaxParts - 1)
        start.Duplicate(2, 0, 0);
    Dlg dlg(start, &frame);
    Run(dlg, [&] {
        CScrStrucModel& m = dlg.Working();
        // Duplicate selects the copy, one row below the original.
        const int cello = Named(m, 2, "Cello");
        const int row = m.Level(2)[cello].m_row;
        m.Level(2)[cello].SetSelected(true);
        dlg.EnableButtons();
        Click(dlg, Dlg::kDuplicate);
        ASSERT_EQ(m.Count(2), CScrStrucModel::kMaxParts);
        const CScrStrucPos copy = m.FirstSelected();
        ASSERT_EQ(m.CountSelected(), 1);
        EXPECT_EQ(m.Item(copy).m_row, row + 1);
        // The copy names the original's id as its source. Named still finds the original, because
        // that comes first in the level.
        EXPECT_EQ(m.Item(copy).m_sources, std::vector<int16_t>{m.Level(2)[Named(m, 2, "Cello")].m_id});
        // At 100 parts no further part is inserted.
        AfxClearBeeps();
        // Sent as a command, past the buttons, so the limit has to hold in the handler itself. The
        // refusal shows as one beep and an unchanged count.
        dlg.SendMessage(WM_COMMAND, Dlg::kInsertPart, 0);
        EXPECT_EQ(m.Count(2), CScrStrucModel::kMaxParts);
        EXPECT_EQ(AfxGetBeeps().size(), 1u);
        // Remove takes the selected copy; Reset brings back the starting model.
        Click(dlg, Dlg::kRemove);
        EXPECT_EQ(m.Count(2), CScrStrucModel::kMaxParts - 1);
        // Removes a document straight from the working model to give Reset something to bring
        // back. Reset returns to the model passed to the dialog, with its 99 parts, and not to the
        // four parts of TwoScores.
        m.Delete(0, 0);
        Click(dlg, Dlg::kReset);
        EXPECT_EQ(m.Count(0), 2);
        EXPECT_EQ(m.Count(2), CScrStrucModel::kMaxParts - 1);
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, ShiftSelectsARunAndCtrlAddsAcrossColumnsOnlyInOne)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        const CScrStrucModel& m = dlg.Working();
        ClickItem(dlg, 2, 0);
        // Shift takes the whole run from the item clicked before, rows 0 to 2, so Cello in between
        // is selected too.
        ClickItem(dlg, 2, 2, MK_SHIFT);
        EXPECT_EQ(SelectedNames(m), (std::vector<std::string>{"Violin", "Cello", "Violin"}));
        // Ctrl in another column does not add to the parts selected so far but replaces them.
        ClickItem(dlg, 1, m.Level(1)[Named(m, 1, "Band")].m_row, MK_CONTROL);
        EXPECT_EQ(SelectedNames(m), std::vector<std::string>{"Band"});
        ClickItem(dlg, 1, m.Level(1)[Named(m, 1, "Strings")].m_row, MK_CONTROL);
        // Strings comes first although Band was clicked before it, since the names follow the
        // model's order.
        EXPECT_EQ(SelectedNames(m), (std::vector<std::string>{"Strings", "Band"}));
        EXPECT_TRUE(Enabled(dlg, Dlg::kJoin));
        // A Ctrl click on a selected item takes it out again.
        ClickItem(dlg, 1, m.Level(1)[Named(m, 1, "Band")].m_row, MK_CONTROL);
        EXPECT_EQ(SelectedNames(m), std::vector<std::string>{"Strings"});
        // A plain click on the only selected item clears the selection.
        ClickItem(dlg, 1, m.Level(1)[Named(m, 1, "Strings")].m_row);
        EXPECT_TRUE(SelectedNames(m).empty());
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, DraggingAPartOntoAnotherScorePartReconnectsIt)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        const CScrStrucModel& m = dlg.Working();
        const int cello = m.Level(2)[Named(m, 2, "Cello")].m_row;
        const int band = m.Level(1)[Named(m, 1, "Band")].m_row;
        // The move must carry the pressed button and reach the other column before the release, or
        // the messages would amount to a click.
        Mouse(dlg, WM_LBUTTONDOWN, 2, cello);
        Mouse(dlg, WM_MOUSEMOVE, 1, band, MK_LBUTTON);
        Mouse(dlg, WM_LBUTTONUP, 1, band);
        // The parent is held as an id, so it is compared with Band's id and not with its index.
        EXPECT_EQ(m.Level(2)[Named(m, 2, "Cello")].m_parent, m.Level(1)[Named(m, 1, "Band")].m_id);
        EXPECT_TRUE(AfxGetBeeps().empty());
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, JoinButtonJoinsTheSelectedScoreParts)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        CScrStrucModel& m = dlg.Working();
        m.Level(1)[Named(m, 1, "Strings")].SetSelected(true);
        m.Level(1)[Named(m, 1, "Band")].SetSelected(true);
        dlg.EnableButtons();
        Click(dlg, Dlg::kJoin);
        ASSERT_EQ(m.Count(1), 1);
        EXPECT_EQ(std::string(m.Level(1)[0].JoinedNames().GetString()), "Strings / Band");
        // The Violins of both score parts become one, so four parts turn into three.
        EXPECT_EQ(m.Count(2), 3);
        // Document B lost its only score part: acceptance is refused and the dialog stays.
        Click(dlg, IDOK);
        ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
        EXPECT_EQ(CMessageBoxService::Instance().Shown()[0].text,
                  CString("This item has no child.\nEvery QSN Document & ScorePart should have a child."));
        EXPECT_EQ(CMessageBoxService::Instance().Shown()[0].icon(), MB_ICONWARNING);
        // The refused OK leaves the childless document selected, so Remove takes exactly that one
        // and the second OK goes through.
        EXPECT_EQ(SelectedNames(m), std::vector<std::string>{"B"});
        Click(dlg, Dlg::kRemove);
        Click(dlg, IDOK);
    });
    // Read after Run has ended, when the accepted dialog hands out its result.
    ASSERT_EQ(dlg.Result().Count(0), 1);
    EXPECT_EQ(dlg.Result().Count(1), 1);
}

TEST_F(ScrStrucDlgTest, PageDownJumpsToTheEnd)
{
    CScrStrucModel start = TwoScores();
    // Thirty copies and the four parts of the start need more height than the window has. The
    // assertion below checks this, since without it there would be nothing to scroll.
    for (int i = 0; i < 30; ++i)
        start.Duplicate(2, 0, 0);
    Dlg dlg(start, &frame);
    Run(dlg, [&] {
        CRect client;
        dlg.Columns().GetClientRect(&client);
        const int content = dlg.Working().RowCount() * CScrStrucCtrl::kRowHeight;
        ASSERT_GT(content, client.Height());
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
        // One page down goes straight to the largest offset, the content height less the window
        // height, however far that is.
        EXPECT_EQ(dlg.Columns().ScrollOffset(), content - client.Height());
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
        EXPECT_EQ(dlg.Columns().ScrollOffset(), content - client.Height() - CScrStrucCtrl::kRowHeight);
        dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
        EXPECT_EQ(dlg.Columns().ScrollOffset(), 0);
        Screenshot("score-structure");
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, DroppingAVoiceAmongVoicesOfAnotherPartIsUndoneWithANoticeUntilTicked)
{
    // The notice comes up as a box the script ticks.
    struct BoxDialogs {
        BoxDialogs() { AfxInstallMessageBoxDialog(); }
        ~BoxDialogs() { AfxRemoveMessageBoxDialog(); }
    } boxes;
    CScrStrucModel start = TwoScores();
    // Four levels bring up the voice column, which the drag below starts from.
    start.SetShownLevels(4);
    Dlg dlg(start, &frame);
    Run(dlg, [&] {
        const CScrStrucModel& m = dlg.Working();
        EXPECT_TRUE(Checked(dlg, Dlg::kShowVoices));
        const int celloVoice = m.Children(2, Named(m, 2, "Cello"))[0];
        // Kept as ids, because the model may give the voice another index or row while it is
        // dragged and put back.
        const int16_t celloVoiceId = m.Level(3)[celloVoice].m_id;
        const int16_t celloId = m.Level(2)[Named(m, 2, "Cello")].m_id;
        const int violinRow = m.Level(2)[Named(m, 2, "Violin")].m_row;
        int notices = 0;
        // The first drop brings the notice and ticks it away. The second is refused in the same
        // way but without a box.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int voiceRow = m.Level(3)[m.FindById(3, celloVoiceId)].m_row;
            AfxClearBeeps();
            Mouse(dlg, WM_LBUTTONDOWN, 3, voiceRow);
            Mouse(dlg, WM_MOUSEMOVE, 2, violinRow, MK_LBUTTON);
            // The beep comes with the move already, before the button is released, and the voice
            // still belongs to Cello.
            EXPECT_EQ(AfxGetBeeps(), std::vector<UINT>{MB_ICONASTERISK}) << attempt;
            EXPECT_EQ(m.Level(3)[m.FindById(3, celloVoiceId)].m_parent, celloId) << attempt;
            // The first refusal shows the notice, whose tick turns it off for the second.
            if (attempt == 0)
                frame.RunWhenUp([&] {
                    CWnd* active = CWnd::GetActiveWindow();
                    auto* box = active && active->IsKindOf(RUNTIME_CLASS(CCheckedMessageBox))
                                    ? static_cast<CCheckedMessageBox*>(active)
                                    : nullptr;
                    ASSERT_NE(nullptr, box);
                    ++notices;
                    EXPECT_EQ(Text(*box, 1089), CString("Mixing of voices from different sources is impossible."));
                    CString caption;
                    box->GetWindowText(caption);
                    EXPECT_EQ(caption, CString("Kantorel Player"));
                    box->CheckDlgButton(CCheckedMessageBox::kCheck, BST_CHECKED);
                    box->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                });
            Mouse(dlg, WM_LBUTTONUP, 2, violinRow);
            EXPECT_EQ(notices, 1) << attempt;
        }
        EXPECT_EQ(notices, 1);
        // The tick is stored in the application property, which is what keeps the second drop
        // silent.
        EXPECT_FALSE(AppGetBool(Dlg::kMixingNoticeProperty));
        Screenshot("score-structure-voices");
        Command(dlg, IDCANCEL);
    });
}

TEST_F(ScrStrucDlgTest, ItemPropertiesTellWhereTheItemComesFrom)
{
    struct Case {
        const char* what;
        void (*prepare)(CScrStrucModel&);  // leaves the item to show as the only selection
        const char* name;
        const char* info;
        bool editable;
    };
    const Case cases[] = {
        {"original", [](CScrStrucModel& m) { m.Level(2)[Named(m, 2, "Cello")].SetSelected(true); }, "Cello",
         "Item is original.\r\nItem is child of 'Strings'.", true},
        {"copy",
         [](CScrStrucModel& m) {
             // Duplicate answers the index of the copy. The copy alone is selected, so the dialog
             // shows it and not the original.
             const int copy = m.Duplicate(2, Named(m, 2, "Cello"), 9);
             m.Level(2)[copy].SetSelected(true);
         },
         "Cello", "Item is derived from 'Cello'.\r\nItem is child of 'Strings'.", true},
        {"copy of a removed item",
         [](CScrStrucModel& m) {
             // The copy's id is taken before its original goes, because the removal can shift the
             // indices. The copy still points to the removed id, which gives the other text.
             const int16_t copyId = m.Level(2)[m.Duplicate(2, Named(m, 2, "Cello"), 9)].m_id;
             m.Delete(2, Named(m, 2, "Cello"));
             m.Level(2)[m.FindById(2, copyId)].SetSelected(true);
         },
         "Cello", "Item is derived from item wich has been removed.\r\nItem is child of 'Strings'.", true},
        {"new without parent",
         [](CScrStrucModel& m) { m.Level(1)[m.Insert(1, 9)].SetSelected(true); }, "",
         "Item is new (inserted by user).\r\nItem has no parent.", true},
        {"voice", [](CScrStrucModel& m) { m.Level(3)[0].SetSelected(true); }, "Voice 1",
         "Item is original.\r\nItem is child of 'Violin'.", false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh dialog and model, so the edits made by one preparation do not
        // reach the next.
        Dlg dlg(TwoScores(), &frame);
        Run(dlg, [&] {
            CScrStrucModel& m = dlg.Working();
            c.prepare(m);
            const CScrStrucPos item = m.FirstSelected();
            // The item is found again by this id after the properties have closed.
            const int16_t id = m.Item(item).m_id;
            frame.RunWhenUp([&] {
                CDialog* info = ActiveDialog();
                ASSERT_NE(nullptr, info) << c.what;
                EXPECT_EQ(Text(*info, CScrStrucInfoDlg::kName), CString(c.name)) << c.what;
                EXPECT_EQ(Text(*info, CScrStrucInfoDlg::kInfo), CString(c.info)) << c.what;
                const bool readOnly = (info->GetDlgItem(CScrStrucInfoDlg::kName)->GetStyle() & ES_READONLY) != 0;
                EXPECT_EQ(readOnly, !c.editable) << c.what;
                // The new text is typed and then cancelled, so the check after the command shows
                // that typing alone does not reach the model.
                Type(*info, CScrStrucInfoDlg::kName, "Renamed");
                info->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            dlg.SendMessage(WM_COMMAND, Dlg::kProperties, 0);
            EXPECT_EQ(std::string(m.Level(item.level)[m.FindById(item.level, id)].JoinedNames().GetString()), c.name)
                << c.what << ": Cancel keeps the name";
            Command(dlg, IDCANCEL);
        });
    }
}

TEST_F(ScrStrucDlgTest, ItemPropertiesOkRenamesTheItem)
{
    Dlg dlg(TwoScores(), &frame);
    Run(dlg, [&] {
        CScrStrucModel& m = dlg.Working();
        // Taken before the renaming, since Named could no longer find the item as Band afterwards.
        const int16_t id = m.Level(1)[Named(m, 1, "Band")].m_id;
        m.Level(1)[Named(m, 1, "Band")].SetSelected(true);
        frame.RunWhenUp([&] {
            CDialog* info = ActiveDialog();
            ASSERT_NE(nullptr, info);
            Type(*info, CScrStrucInfoDlg::kName, "Winds");
            info->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        dlg.SendMessage(WM_COMMAND, Dlg::kProperties, 0);
        // OK replaces the whole list of names with the one typed.
        EXPECT_EQ(m.Level(1)[m.FindById(1, id)].m_names, std::vector<CString>{CString("Winds")});
        Command(dlg, IDCANCEL);
    });
}

} // namespace
