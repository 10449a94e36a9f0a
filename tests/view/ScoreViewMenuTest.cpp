// The score view's command table: update states (enabled, check and radio marks), the settings
// commands and the modified mark they leave, the tool-mode toggles, the letter commands, Esc, the
// palette commands and the choice of the graphical controllers.
#include "tests/view/ScoreViewFixture.h"

#include "app/settings/Catalogue.h"
#include "score/model/Score.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace score_view_menu_test {

namespace {

// Records what an update handler set, telling check marks from radio marks.
class CProbeCmdUI : public CCmdUI {
public:
    // Forwards to the base besides recording. In MFC, DoUpdate watches whether Enable was called;
    // when an update handler leaves it alone, DoUpdate itself calls Enable with whether a command
    // handler exists. Either way the answer lands in enabled.
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        CCmdUI::Enable(on);
    }
    // Keeps the raw value and does not forward it, so a handler's exact check state can be
    // compared.
    void SetCheck(int check) override { checked = check; }
    // Does not call the base: MFC's SetRadio is built on SetCheck, so forwarding would also fill
    // checked and the two kinds of mark could no longer be told apart.
    void SetRadio(BOOL on) override { radio = on ? 1 : 0; }
    bool enabled = false;
    int checked = -1;  // -1: not set
    // Stays -1 until a handler sets a mark. A test that expects 0 therefore fails when the handler
    // leaves the mark out, instead of passing by default.
    int radio = -1;
};

// Run sends a command the way a menu would and Update asks the same view for that command's state,
// so a test can pair the two. The tool state lives in the palette manager, reached through a free
// function and not held by the fixture.
class ScoreViewMenuTest : public ScoreViewTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use what the fixture provides. The
        // modified flag is cleared last, so that nothing done during set-up can pass for the
        // effect of a command.
        ScoreViewTest::SetUp();
        RegisterApplicationHiddenSettings(app, {});
        palette().m_toggleRememberedMode = TOOLMODE_INSERT;
        doc.SetModifiedFlag(FALSE);
    }
    static CPaletteManager& palette() { return GetPaletteManager(); }
    // Null handler info makes OnCmdMsg carry the command out instead of just looking up its
    // handler. The enabled state is not consulted here, so a disabled command can be run too. A
    // failed ASSERT_TRUE ends this helper but not the calling test.
    void Run(UINT id) { ASSERT_TRUE(view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id; }
    CProbeCmdUI Update(UINT id)
    {
        CProbeCmdUI ui;
        ui.m_nID = id;
        // TRUE asks for a command without any handler to be disabled. The probe is new for each
        // call, so marks from an earlier query cannot leak into this one.
        ui.DoUpdate(view, TRUE);
        return ui;
    }
    DWORD Group() const { return GetPaletteManager().GetToolMode() & TOOLMODE_GROUP; }
    // The marked tools among the note, rest, cluster, beam, dot and tie tools.
    static std::vector<UINT> Marked()
    {
        // The ids are gathered in ascending order, so an expected list with several tools has to
        // be written in that order too, as in {16404, 16410}.
        std::vector<UINT> marked;
        for (UINT id = ID_TOOL_FIRST; id <= ID_TOOL_DOUBLE_DOT; ++id)
            if (GetPaletteManager().IsToolSelected(id))
                marked.push_back(id);
        return marked;
    }
};

TEST_F(ScoreViewMenuTest, UpdateStatesFollowTheViewTheDocumentAndTheTools)
{
    // Differs from -1, which the probe uses for a mark that was not set, so ignoring a mark and
    // expecting it to be unset remain separate requests.
    constexpr int kAny = -2;
    struct Row {
        const char* what;
        std::function<void()> prepare;
        UINT id;
        bool enabled;
        int checked;  // kAny: not looked at
        int radio;
    };
    // These helpers return a closure that runs later, from row.prepare(). The arguments are
    // captured by value because the helper call has ended by then.
    auto mode = [](DWORD bits) { return [bits] { GetPaletteManager().SetToolMode(TOOLMODE_GROUP, bits); }; };
    auto docInt = [this](int id, int value) { return [this, id, value] { doc.properties.SetInt(id, value); }; };
    auto none = [] {};
    // The loop below restores the palette, the document properties and page mode 0 before each
    // row. It does not itself put back application settings, the current page or the graph display
    // mode, so a new row that depends on one of those should set it in its own prepare step.
    const std::vector<Row> rows = {
        {"previous page on the first page", none, 32807, false, kAny, kAny},
        {"previous page on the second page", [this] { view->GetController()->NextPage(); }, 32807, true, kAny, kAny},
        {"next page on the first page", none, 32808, true, kAny, kAny},
        {"next page on the last page",
         [this] {
             // The disabled state expected here needs these turns to end on the last page. A
             // longer test score would need more of them.
             view->GetController()->NextPage();
             view->GetController()->NextPage();
         },
         32808, false, kAny, kAny},
        {"remove part with one part", none, 32831, false, kAny, kAny},
        {"zoom step of the current zoom", none, ID_ZOOM_100, true, kAny, 1},
        {"another zoom step", none, ID_ZOOM_50, true, kAny, 0},
        {"lyric tool while lyrics are shown", docInt(PROP_LYRIC_APPEARANCE, 0), 16530, true, 0, kAny},
        {"lyric tool while lyrics are not shown", docInt(PROP_LYRIC_APPEARANCE, 1), 16530, false, 0, kAny},
        {"a chosen tool", [this] { Run(16403); }, 16403, true, 1, kAny},
        {"a beam without a short note", none, 16410, false, 0, kAny},
        {"insert mode", mode(TOOLMODE_INSERT), 32834, true, kAny, 1},
        {"insert mode from the tool box", mode(TOOLMODE_INSERT), 32845, true, kAny, 1},
        {"insert mode while deleting", mode(TOOLMODE_DELETE), 32834, true, kAny, 0},
        {"delete mode", mode(TOOLMODE_DELETE), 32836, true, kAny, 1},
        {"select mode", mode(TOOLMODE_SELECT), 32855, true, kAny, 1},
        {"zoom tool", mode(TOOLMODE_ZOOM), 375, true, kAny, 1},
        {"nudge mode", mode(TOOLMODE_NUDGE), 32957, true, kAny, 1},
        {"properties mode", mode(TOOLMODE_PROPERTIES), 33186, true, kAny, 1},
        {"hand tool", mode(TOOLMODE_HAND), 33207, true, kAny, 1},
        {"hand tool while selecting", mode(TOOLMODE_SELECT), 33207, true, kAny, 0},
        {"hidden symbols", [] { GetPaletteManager().SetToolMode(TOOLMODE_HIDDEN_SYMBOLS, TOOLMODE_HIDDEN_SYMBOLS); },
         33159, true, kAny, 1},
        {"auto-spacing on", [] { GetPaletteManager().SetToolMode(TOOLMODE_AUTO_SPACING, TOOLMODE_AUTO_SPACING); },
         63505, true, 1, kAny},
        {"auto-beaming off", [] { GetPaletteManager().SetToolMode(TOOLMODE_AUTO_BEAMING, 0); }, 63506, true, 0, kAny},
        {"colour by voice", [this] { app.SetHiddenDword(PROP_VOICE_COLORING, 1); }, 116, true, kAny, 1},
        {"black voices while coloured by voice", [this] { app.SetHiddenDword(PROP_VOICE_COLORING, 1); }, 115, true, kAny, 0},
        {"voice line number with colour by voice", [this] { app.SetHiddenDword(PROP_VOICE_COLORING, 1); }, 32839, true, 0, kAny},
        {"voice line number with colour by part", [this] { app.SetHiddenDword(PROP_VOICE_COLORING, 2); }, 32839, false, 0, kAny},
        {"page mode 3", [this] { doc.score.SetPageMode(3); }, 902, true, 1, kAny},
        {"page mode 1 button in page mode 1", [this] { doc.score.SetPageMode(1); }, 905, true, kAny, 1},
        {"page mode 0 button in page mode 2", [this] { doc.score.SetPageMode(2); }, 904, true, kAny, 0},
        {"part numbers", docInt(PROP_SHOW_PART_NAMES, 4), 63583, true, kAny, 1},
        {"first-system abbreviations", docInt(PROP_SHOW_PART_NAMES, 3), 63585, true, kAny, 1},
        {"part names only while numbers show", docInt(PROP_SHOW_PART_NAMES, 4), 63581, true, kAny, 0},
        {"lyrics not shown", docInt(PROP_LYRIC_APPEARANCE, 1), 63544, true, kAny, 1},
        {"lyrics shown button while not shown", docInt(PROP_LYRIC_APPEARANCE, 1), 63543, true, kAny, 0},
        {"chord name only", docInt(PROP_CHORD_APPEARANCE, 2), 63593, true, 1, kAny},
        {"no chord symbols while name only", docInt(PROP_CHORD_APPEARANCE, 2), 63595, true, 0, kAny},
        {"measure numbers off", docInt(PROP_MEASURE_NUMBER_APPEARANCE, 0), 63591, true, 0, kAny},
        {"measure numbers on", docInt(PROP_MEASURE_NUMBER_APPEARANCE, 1), 63591, true, 1, kAny},
        {"play all measures as written", docInt(PROP_PLAY_AS_WRITTEN, 1), 32770, true, 1, kAny},
        {"rhythmic errors off", [this] { doc.properties.SetBool(PROP_DISPLAY_RHYTHMIC_ERRORS, false); }, 32960, true, 0, kAny},
        {"active staff on", [this] { app.SetBool(PROP_SHOW_ACTIVE_STAFF, true); }, 32918, true, 1, kAny},
        {"graphs in line view", [this] { view->GetController()->SetGraphDisplayMode(3); }, 32983, true, kAny, 1},
        {"graphs invisible while in line view", [this] { view->GetController()->SetGraphDisplayMode(3); }, 32980, true, kAny, 0},
        {"undo without history", none, 57643, false, kAny, kAny},
        {"redo without history", none, 34111, false, kAny, kAny},
        {"more redo actions", none, 34112, true, kAny, kAny},
        {"save", none, 57603, true, kAny, kAny},
        {"align chord symbols", none, 63594, true, kAny, kAny},
        {"set default voices", none, 32892, true, kAny, kAny},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The defaults have to be restored before prepare runs, or they would wipe out the very
        // setting the row is about. The state is queried last, once everything is in place.
        palette().Reset();
        doc.properties.RestoreAllDefaults();
        doc.score.SetPageMode(0);
        row.prepare();
        const CProbeCmdUI ui = Update(row.id);
        EXPECT_EQ(row.enabled, ui.enabled);
        if (row.checked != kAny) {
            EXPECT_EQ(row.checked, ui.checked);
        }
        if (row.radio != kAny) {
            EXPECT_EQ(row.radio, ui.radio);
        }
    }
}

TEST_F(ScoreViewMenuTest, PageImageCommandsFollowTheCurrentPagesImage)
{
    // The guitar chord library (149) has its dialog: it is offered.
    EXPECT_TRUE(Update(149).enabled);
    // Associating image files is offered with a score; the image information only for a page that
    // has an image, and without one it shows nothing and changes nothing.
    EXPECT_TRUE(Update(32814).enabled);
    EXPECT_FALSE(Update(32815).enabled);
    // The command is disabled at this point but still has to be accepted by Run, which goes past
    // the enabled state. The change counter and the modified flag together show that running it
    // left the score and the document alone.
    const DWORD counter = doc.score.GetChangeCounter();
    Run(32815);
    EXPECT_EQ(counter, doc.score.GetChangeCounter());
    EXPECT_FALSE(doc.IsModified());
}

// What the per-line dialog runners saw of the controller's flags.
struct LineDialogRun {
    int runs = 0;
    bool frame = false;
    bool marks = false;
};
// The runners are installed as the address of a plain function, which cannot carry a pointer to
// the test. What they see is passed back through this global.
LineDialogRun g_lineRun;

void RecordLineDialogRun(CKantorel4View& view)
{
    ++g_lineRun.runs;
    // The flags are read while the dialog would be open. Reading them after the command would be
    // too late, since the test expects both to be down again by then.
    g_lineRun.frame = view.GetController()->IsStaffDialogOpen();
    g_lineRun.marks = view.GetController()->IsSpacingDialogOpen();
}

TEST_F(ScoreViewMenuTest, PerLineDialogsRunWithTheLineFrameRaisedAndDropItAfter)
{
    // Without installed runners the commands stay disabled.
    for (const UINT id : {32819u, 32939u, 35025u}) EXPECT_FALSE(Update(id).enabled) << id;
    // The runners are set through the class and not through one view, so they outlast this test
    // unless they are taken out again at its end.
    CKantorel4View::tagLineDialogRunners runners;
    runners.systemManager = &RecordLineDialogRun;
    runners.spacing = &RecordLineDialogRun;
    runners.relink = &RecordLineDialogRun;
    CKantorel4View::SetLineDialogRunners(runners);
    struct Case {
        UINT id;
        bool marks;
    };
    // The flag says whether the spacing flag should be up during the run as well. That is expected
    // for 35025 alone, while the staff dialog flag is expected for all three commands.
    for (const Case c : {Case{32819u, false}, Case{32939u, false}, Case{35025u, true}}) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(Update(c.id).enabled);
        // Clears the count and flags of the previous command. Without this the second pass would
        // count 2 runs and could read a stale flag as its own.
        g_lineRun = {};
        Run(c.id);
        EXPECT_EQ(1, g_lineRun.runs);
        EXPECT_TRUE(g_lineRun.frame);
        EXPECT_EQ(c.marks, g_lineRun.marks);
        EXPECT_FALSE(view->GetController()->IsStaffDialogOpen());
        EXPECT_FALSE(view->GetController()->IsSpacingDialogOpen());
    }
    // Puts back the empty set. The test begins by expecting the commands to be disabled without
    // runners, so leaving them installed would make a repeated run in the same process fail.
    CKantorel4View::SetLineDialogRunners({});
}

TEST_F(ScoreViewMenuTest, InsertPartCommandsAreOffered)
{
    for (const UINT id : {32828u, 32829u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Update(id).enabled);
    }
}

TEST_F(ScoreViewMenuTest, SettingCommandsSetTheDocumentAndMarkItModified)
{
    struct Row {
        UINT id;
        int property;
        int before;
        int after;
    };
    // In each row the value before differs from the value after, so a command that does nothing
    // fails. The id 32770 appears in both directions because it toggles, from 0 to 1 and from 1 to
    // 0.
    const Row rows[] = {
        {32770, PROP_PLAY_AS_WRITTEN, 0, 1},
        {32770, PROP_PLAY_AS_WRITTEN, 1, 0},
        {63543, PROP_LYRIC_APPEARANCE, 1, 0},
        {63544, PROP_LYRIC_APPEARANCE, 0, 1},
        {63591, PROP_MEASURE_NUMBER_APPEARANCE, 1, 0},
        {63592, PROP_CHORD_APPEARANCE, 3, 0},
        {63593, PROP_CHORD_APPEARANCE, 0, 2},
        {63595, PROP_CHORD_APPEARANCE, 0, 3},
        {63580, PROP_SHOW_PART_NAMES, 1, 0},
        {63581, PROP_SHOW_PART_NAMES, 0, 1},
        {63582, PROP_SHOW_PART_NAMES, 0, 2},
        {63583, PROP_SHOW_PART_NAMES, 0, 4},
        {63584, PROP_SHOW_PART_NAMES, 0, 5},
        {63585, PROP_SHOW_PART_NAMES, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        doc.properties.SetInt(row.property, row.before);
        // Cleared after the property is prepared, so that the mark checked below can come from the
        // command alone.
        doc.SetModifiedFlag(FALSE);
        Run(row.id);
        EXPECT_EQ(row.after, doc.properties.GetInt(row.property));
        EXPECT_TRUE(doc.IsModified());
    }
    doc.properties.SetBool(PROP_DISPLAY_RHYTHMIC_ERRORS, false);
    doc.SetModifiedFlag(FALSE);
    Run(32960);
    EXPECT_TRUE(doc.properties.GetBool(PROP_DISPLAY_RHYTHMIC_ERRORS));
    EXPECT_TRUE(doc.IsModified());
    // Tool modes and application settings are no document settings.
    doc.SetModifiedFlag(FALSE);
    Run(32836);
    // Starts from false so that the true expected below has to come from the command. The modified
    // flag is checked after both commands, which covers the tool mode and the application setting
    // at once.
    app.SetBool(PROP_SHOW_ACTIVE_STAFF, false);
    Run(32918);
    EXPECT_TRUE(app.GetBool(PROP_SHOW_ACTIVE_STAFF));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ScoreViewMenuTest, MeasureNumbersSwitchedOffAndOnRestoreThePreviousAppearance)
{
    // Two appearances are needed: with 1 alone, a command that simply switched back to 1 would
    // pass. For 2 the property goes 2, 0, 2, and the check mark reads 1 again although the value
    // is 2.
    for (const int appearance : {1, 2}) {
        SCOPED_TRACE(appearance);
        doc.properties.SetInt(PROP_MEASURE_NUMBER_APPEARANCE, appearance);
        Run(63591);
        EXPECT_EQ(0, doc.properties.GetInt(PROP_MEASURE_NUMBER_APPEARANCE));
        EXPECT_EQ(0, Update(63591).checked);
        Run(63591);
        EXPECT_EQ(appearance, doc.properties.GetInt(PROP_MEASURE_NUMBER_APPEARANCE));
        EXPECT_EQ(1, Update(63591).checked);
    }
}

TEST_F(ScoreViewMenuTest, TogglingModesComeBackToTheModeBeforeThem)
{
    struct Row {
        const char* what;
        DWORD start;
        std::vector<UINT> commands;
        std::vector<DWORD> groups;  // the group bits after each command
    };
    // A toggle has one remembered mode to go back to, and a later toggle overwrites it. From
    // insert, 32855 enters select and remembers insert; 375 enters zoom and now remembers select;
    // 375 again returns to select. The insert mode remembered first is lost by then, which is why
    // one more 32855 has no other mode to return to and falls back to insert. Each row needs as
    // many groups as commands, since the loop indexes both with i.
    const Row rows[] = {
        {"select from insert", TOOLMODE_INSERT, {32855, 32855}, {TOOLMODE_SELECT, TOOLMODE_INSERT}},
        {"zoom from delete", TOOLMODE_DELETE, {375, 375}, {TOOLMODE_ZOOM, TOOLMODE_DELETE}},
        {"nudge from the hand tool", TOOLMODE_HAND, {32957, 32957}, {TOOLMODE_NUDGE, TOOLMODE_HAND}},
        {"zoom over select", TOOLMODE_INSERT, {32855, 375, 375}, {TOOLMODE_SELECT, TOOLMODE_ZOOM, TOOLMODE_SELECT}},
        // Switched off while its own mode is the remembered one: insert mode.
        {"select remembered by zoom", TOOLMODE_DELETE, {32855, 375, 375, 32855},
         {TOOLMODE_SELECT, TOOLMODE_ZOOM, TOOLMODE_SELECT, TOOLMODE_INSERT}},
        {"properties, then select", TOOLMODE_INSERT, {33186, 32855, 32855}, {TOOLMODE_PROPERTIES, TOOLMODE_SELECT, TOOLMODE_PROPERTIES}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row's toggles have changed the remembered mode, so it is set again for each
        // row.
        palette().m_toggleRememberedMode = TOOLMODE_INSERT;
        // The first argument selects the bits to change and the second gives their values. A mask
        // of all ones therefore replaces the whole mode, leaving the start mode plus one bit
        // outside the group to watch.
        palette().SetToolMode(~DWORD{0}, row.start | TOOLMODE_AUTO_BEAMING);
        for (size_t i = 0; i < row.commands.size(); ++i) {
            Run(row.commands[i]);
            EXPECT_EQ(row.groups[i], Group()) << "after command " << i;
        }
        // Bits outside the group stay.
        EXPECT_TRUE(palette().IsMode(TOOLMODE_AUTO_BEAMING));
    }
}

TEST_F(ScoreViewMenuTest, SwitchCommandsToggleTheirBitAndKeepTheToolGroup)
{
    for (const auto& [id, bit] : {std::pair{33159u, TOOLMODE_HIDDEN_SYMBOLS}, std::pair{63505u, TOOLMODE_AUTO_SPACING},
                                  std::pair{63506u, TOOLMODE_AUTO_BEAMING}}) {
        SCOPED_TRACE(id);
        palette().SetToolMode(~DWORD{0}, TOOLMODE_DELETE);
        Run(id);
        // The whole mode is compared, not just the switched bit, so a change to any other bit
        // shows up as well. The fallback cursor bit is masked out because it is not part of what
        // is tested here.
        EXPECT_EQ(TOOLMODE_DELETE | bit, palette().GetToolMode() & ~TOOLMODE_FALLBACK_CURSOR);
        Run(id);
        EXPECT_EQ(TOOLMODE_DELETE, palette().GetToolMode() & ~TOOLMODE_FALLBACK_CURSOR);
    }
}

TEST_F(ScoreViewMenuTest, EscapeGoesToPropertiesModeAndClearsEveryMark)
{
    // The order matters: the beam 16410 is disabled while no short note is chosen, so the note
    // 16404 goes first. Several kinds of mark are then set for Esc to clear.
    Run(16404);
    Run(16410);
    Run(ID_TOOL_DOT);
    ASSERT_FALSE(Marked().empty());
    // The id 2 is IDCANCEL, the command Windows uses for Esc.
    Run(2);
    EXPECT_EQ(TOOLMODE_PROPERTIES, Group());
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(0u, palette().GetCurrentTool());
}

TEST_F(ScoreViewMenuTest, PaletteCommandsChooseTheToolInInsertMode)
{
    // Starts outside insert mode, so that the mode check below can see the command switch to it.
    palette().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    Run(16403);
    EXPECT_EQ(16403u, palette().GetCurrentTool());
    EXPECT_EQ(TOOLMODE_INSERT, Group());
    // Past the last tool: accepted, nothing chosen.
    Run(ID_TOOL_FIRST + 174);
    EXPECT_EQ(16403u, palette().GetCurrentTool());
}

TEST_F(ScoreViewMenuTest, LetterCommandsChooseTheirToolsOrSwapInsertAndDelete)
{
    for (const UINT letter : {32848u, 32849u}) {
        const UINT tool = letter == 32848 ? ID_TOOL_DOT : 16415u;
        SCOPED_TRACE(letter);
        palette().Reset();
        Run(16403);
        palette().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
        // Coming from another tool and mode, the first press replaces 16403 with the letter's own
        // tool and enters insert mode. From then on the tool is current, so further presses swap
        // insert and delete: insert, delete, insert.
        Run(letter);
        EXPECT_EQ(std::vector<UINT>{tool}, Marked());
        EXPECT_EQ(TOOLMODE_INSERT, Group());
        Run(letter);
        EXPECT_EQ(TOOLMODE_DELETE, Group());
        Run(letter);
        EXPECT_EQ(TOOLMODE_INSERT, Group());
        // In another mode with the tool current: insert mode.
        palette().SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
        Run(letter);
        EXPECT_EQ(TOOLMODE_INSERT, Group());
        EXPECT_EQ(std::vector<UINT>{tool}, Marked());
    }
}

TEST_F(ScoreViewMenuTest, TheBeamLetterCyclesTheBeamsOfShortNotesOnly)
{
    Run(16403);
    Run(32850);
    EXPECT_EQ(std::vector<UINT>{16403}, Marked());

    palette().Reset();
    Run(16404);
    // There are three beams and four presses, so the last one shows the cycle wrapping from 16412
    // back to 16410. The note stays marked beside the beam throughout.
    const std::vector<UINT> beams = {16410, 16411, 16412, 16410};
    for (const UINT beam : beams) {
        Run(32850);
        EXPECT_EQ((std::vector<UINT>{16404, beam}), Marked());
    }
}

TEST_F(ScoreViewMenuTest, TheDeleteLetterEntersDeleteModeParksAndRestoresTheTools)
{
    // The letter acts on both the mode and the current tool. From insert with 16403 the first
    // press changes the mode alone, the second empties the tool and the third brings 16403 back.
    Run(16403);
    Run(32878);
    EXPECT_EQ(TOOLMODE_DELETE, Group());
    EXPECT_EQ(16403u, palette().GetCurrentTool());
    // In delete mode with a tool: the tools are remembered and unmarked.
    Run(32878);
    EXPECT_EQ(0u, palette().GetCurrentTool());
    EXPECT_EQ(TOOLMODE_DELETE, Group());
    // Without a tool: they come back.
    Run(32878);
    EXPECT_EQ(16403u, palette().GetCurrentTool());
}

TEST_F(ScoreViewMenuTest, TheClusterLetterSwitchesBetweenClusterAndTheRememberedTool)
{
    Run(16403);
    // Stores 16403 as the remembered tool, which the second press of the letter is expected to
    // bring back in place of the cluster.
    palette().SaveTools();
    Run(32879);
    EXPECT_EQ(std::vector<UINT>{ID_TOOL_CLUSTER}, Marked());
    Run(32879);
    EXPECT_EQ(std::vector<UINT>{16403}, Marked());
    // Without a marked note tool the cluster tool is chosen.
    palette().Reset();
    Run(32879);
    EXPECT_EQ(std::vector<UINT>{ID_TOOL_CLUSTER}, Marked());
}

TEST_F(ScoreViewMenuTest, StemDirectionWithNothingToFlipTogglesTheDefaultDirection)
{
    // Both stem bits are in the mask, so exactly one of them is set at the start whatever the mode
    // held before.
    palette().SetToolMode(TOOLMODE_STEM_INVERT | TOOLMODE_STEM_UP, TOOLMODE_STEM_UP);
    Run(32837);
    // The mask 3 keeps the two lowest bits, where the stem bits lie. Comparing them together
    // proves that one was set and the other cleared, not merely that one changed.
    EXPECT_EQ(TOOLMODE_STEM_INVERT, palette().GetToolMode() & 3);
    Run(32837);
    EXPECT_EQ(TOOLMODE_STEM_UP, palette().GetToolMode() & 3);
}

TEST_F(ScoreViewMenuTest, VoiceColouringKeepsTheMiddleBits)
{
    // The colouring choice sits in the two lowest bits. Command 117 sets them to 2, so 0x1235
    // becomes 0x1236, and 115 sets them to 0, giving 0x1234. Bits 2 to 15 survive, while the upper
    // half, 0xABCD, is gone when the value is read back.
    app.SetHiddenDword(PROP_VOICE_COLORING, 0xABCD1235);
    Run(117);
    EXPECT_EQ(0x1236u, app.GetHiddenDword(PROP_VOICE_COLORING));
    EXPECT_EQ(1, Update(117).radio);
    Run(115);
    EXPECT_EQ(0x1234u, app.GetHiddenDword(PROP_VOICE_COLORING));
    // The tool-box button switches between black and coloured by voice.
    Run(33189);
    EXPECT_EQ(1u, app.GetHiddenDword(PROP_VOICE_COLORING) & 3);
    Run(33189);
    EXPECT_EQ(0u, app.GetHiddenDword(PROP_VOICE_COLORING) & 3);
}

TEST_F(ScoreViewMenuTest, GraphChoiceShowsSwitchesAndHidesTheGraphs)
{
    CScoreEditController& controller = *view->GetController();
    struct Step {
        UINT id;
        bool velocity;  // the graph selected afterwards
        int mode;
        bool velocityRadio;
        bool tempoRadio;
    };
    // Display mode 3 is the line view and 0 is invisible. Which graph is selected and whether it
    // is displayed are separate: after the second step velocity is still selected, but both radio
    // marks are off because nothing is displayed. That is how the third step can bring the same
    // graph back.
    const Step steps[] = {
        {32988, true, 3, true, false},   // shown in line view
        {32988, true, 0, false, false},  // the same graph again: invisible
        {32988, true, 3, true, false},   // and back
        {32989, false, 3, false, true},  // the other graph keeps the line view
        {32988, true, 3, true, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        Run(s.id);
        EXPECT_EQ(s.velocity, controller.ShowsVelocity());
        EXPECT_EQ(!s.velocity, controller.ShowsTempo());
        EXPECT_EQ(s.mode, controller.GetGraphDisplayMode());
        // These two queries must come before the curve checks below, because the update handlers
        // are what set the editing flags.
        EXPECT_EQ(s.velocityRadio ? 1 : 0, Update(32988).radio);
        EXPECT_EQ(s.tempoRadio ? 1 : 0, Update(32989).radio);
        // The updates leave the controller's editing flags as their marks.
        EXPECT_EQ(s.velocityRadio, controller.ShowsVelocityCurve());
        EXPECT_EQ(s.tempoRadio, controller.ShowsTempoCurve());
    }
    // In the background display the chosen graph switches to line view.
    Run(32981);
    EXPECT_EQ(1, controller.GetGraphDisplayMode());
    Run(32988);
    EXPECT_EQ(3, controller.GetGraphDisplayMode());
}

TEST_F(ScoreViewMenuTest, TheTempoGraphFirstRestoresParkedTools)
{
    Run(16403);
    // The line view parks the tools.
    Run(32988);
    // Makes sure the tool is really gone first; otherwise finding 16403 at the end would prove
    // nothing about restoring it.
    ASSERT_EQ(0u, palette().GetCurrentTool());
    // Sets the parked bit by hand, as the sign that there are tools to restore. The tempo command
    // should both bring the tools back and clear this bit.
    palette().SetToolMode(TOOLMODE_HELD, TOOLMODE_HELD);
    Run(32989);
    EXPECT_EQ(16403u, palette().GetCurrentTool());
    EXPECT_FALSE(palette().IsMode(TOOLMODE_HELD));
    EXPECT_TRUE(view->GetController()->ShowsTempo());
    EXPECT_EQ(3, view->GetController()->GetGraphDisplayMode());
}

TEST_F(ScoreViewMenuTest, PageCommandsMoveTheCursorAndPageModesSwitchTheLayout)
{
    Run(32808);
    EXPECT_EQ(1, view->GetController()->GetPageIndex());
    // The view scrolls to the new page's corner.
    EXPECT_EQ(view->GetController()->GetCursorPageOrigin(), view->GetScrollPosition());
    // Keeps the comparison above from passing merely because the page origin and the scroll
    // position both stayed at zero.
    EXPECT_NE(CPoint(0, 0), view->GetScrollPosition());
    EXPECT_TRUE(Update(32807).enabled);
    Run(32807);
    EXPECT_EQ(0, view->GetController()->GetPageIndex());
    EXPECT_FALSE(Update(32807).enabled);

    // The ids do not run in the order of the modes: 903 gives mode 2, 905 gives 1 and 904 gives 0.
    // Taken in this order, each later command has to change the mode the one before it left.
    Run(903);
    EXPECT_EQ(2, doc.score.GetPageMode());
    EXPECT_EQ(1, Update(903).radio);
    Run(905);
    EXPECT_EQ(1, doc.score.GetPageMode());
    Run(904);
    EXPECT_EQ(0, doc.score.GetPageMode());
    EXPECT_EQ(1, Update(904).radio);
}

}  // namespace

}  // namespace score_view_menu_test
