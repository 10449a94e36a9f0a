// The palette manager's tools: the flag table, choosing and toggling tools, the dependent beam and
// grace-note tools, remembering and restoring, the cursor by mode, and the document state.
#include "ui/palettebar/PaletteManager.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "ui/palette/PaletteState.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// These tests drive the palette manager directly, with no window or display. Most of them build a
// new manager, choose tools by id and compare the entire selection, so a tool wrongly left
// selected fails as surely as a missing one. Selected() makes that possible by asking the manager
// about every id in the tool range and returning the selected ones in ascending order, whatever
// order they were chosen in. The tests that attach document states use a fixture that installs
// application properties first, since the smart palettes property decides whether a state is
// applied.
std::vector<UINT> Selected(const CPaletteManager& m)
{
    std::vector<UINT> ids;
    for (UINT id = ID_TOOL_FIRST; id <= ID_TOOL_LAST; ++id)
        if (m.IsToolSelected(id)) ids.push_back(id);
    return ids;
}

TEST(PaletteManagerTest, TheInitialTableGivesPalettesAndFlags)
{
    CPaletteManager m;
    const struct {
        UINT id;
        int palette;
        bool exclusive;
        bool enabled;
    } rows[] = {
        {16400, 0, true, true},  {16409, 0, true, true},  {16410, 0, false, false}, {16413, 0, false, false},
        {16421, 0, false, true}, {16434, 3, true, true},  {16456, 1, true, true},   {16497, 2, true, true},
        {16504, 4, true, true},  {16528, 5, true, true},  {16545, 6, true, true},   {16553, 2, true, true},
        {16561, 0, true, true},  {16567, 3, true, true},  {16568, 0, false, true},  {16573, 0, false, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.palette, m.GetToolPalette(r.id)) << r.id;
        EXPECT_EQ(r.exclusive, m.IsToolExclusive(r.id)) << r.id;
        EXPECT_EQ(r.enabled, m.IsToolEnabled(r.id)) << r.id;
        EXPECT_FALSE(m.IsToolSelected(r.id)) << r.id;
    }
    EXPECT_EQ(TOOLMODE_INSERT, m.GetToolMode());
    EXPECT_EQ(ID_TOOL_NOTE_QUARTER, m.GetLastNoteOrRestTool());
    const WORD values[] = {2, 4, 4, 3, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], m.GetCustomValue(i)) << i;
    // Outside the table: no flags.
    EXPECT_EQ(0, m.GetToolFlags(16399));
    EXPECT_EQ(0, m.GetToolFlags(16574));
}

TEST(PaletteManagerTest, ChoosingToolsFollowsTheExclusiveAndDotRules)
{
    // Each row lists the ids in the order chosen, the selection left (ascending) and the current
    // tool. For {16403, 16432, 16403} the second 16403 deselects the note, so only the dot 16432
    // remains and becomes current; while the note was selected, it was current and not the dot.
    const struct {
        const char* name;
        std::initializer_list<UINT> chosen;
        std::vector<UINT> selected;
        UINT current;
    } rows[] = {
        {"none", {}, {}, 0},
        {"quarter then dot keeps both", {16403, 16432}, {16403, 16432}, 16403},
        {"a new note value drops the dot", {16403, 16432, 16404}, {16404}, 16404},
        {"the same note again keeps its dot", {16403, 16432, 16403}, {16432}, 16432},
        {"choosing a selected tool deselects it", {16447, 16447}, {}, 0},
        {"another exclusive tool replaces", {16447, 16456}, {16456}, 16456},
        {"beam alone is no current tool", {16404, 16411}, {16404, 16411}, 16404},
        {"beams are a radio group", {16404, 16410, 16412}, {16404, 16412}, 16404},
        {"a beam chosen again goes", {16404, 16412, 16412}, {16404}, 16404},
        {"a modifier stays beside exclusive tools", {16421, 16403}, {16403, 16421}, 16403},
        {"a rest value drops an earlier dot", {16432, 16425}, {16425}, 16425},
    };
    for (const auto& row : rows) {
        // Selections build up inside a manager, so each row needs its own.
        CPaletteManager m;
        // SelectTool returns 1 for a choice that deselects too, as in the row {16447, 16447}.
        for (UINT id : row.chosen) EXPECT_EQ(1, m.SelectTool(id)) << row.name;
        EXPECT_EQ(row.selected, Selected(m)) << row.name;
        EXPECT_EQ(row.current, m.GetCurrentTool()) << row.name;
    }
}

TEST(PaletteManagerTest, BeamsAndGraceNoteAreEnabledByTheNoteValue)
{
    // The third and fourth rows both end on 16407. Alone it leaves the grace note disabled; with
    // beam 16410 chosen beforehand the grace note is enabled along with the beams.
    const struct {
        std::initializer_list<UINT> chosen;
        bool beams;
        bool grace;
    } rows[] = {
        {{16403}, false, false},        // quarter
        {{16405}, true, true},          // 1/16
        {{16407}, true, false},         // 1/64: beams only
        {{16404, 16410, 16407}, true, true},  // with a beam chosen the grace note follows the beams
        {{16405, 16403}, false, false},  // back to a quarter
    };
    for (const auto& row : rows) {
        CPaletteManager m;
        for (UINT id : row.chosen) m.SelectTool(id);
        for (UINT beam = ID_TOOL_BEAM_RIGHT; beam <= ID_TOOL_BEAM_LEFT; ++beam) EXPECT_EQ(row.beams, m.IsToolEnabled(beam));
        EXPECT_EQ(row.grace, m.IsToolEnabled(ID_TOOL_GRACE));
    }
}

TEST(PaletteManagerTest, IdsOutsideTheToolsChangeNothing)
{
    CPaletteManager m;
    m.SelectTool(16403);
    // Zero, both neighbours of the range and the largest UINT must all be refused with 0 and leave
    // the quarter note selected.
    for (UINT id : {0u, 16399u, 16574u, 0xFFFFFFFFu}) {
        EXPECT_EQ(0, m.SelectTool(id)) << id;
        EXPECT_EQ(std::vector<UINT>{16403}, Selected(m)) << id;
    }
    EXPECT_EQ(ID_TOOL_NOTE_QUARTER, m.GetLastNoteOrRestTool());
    m.SelectTool(16426);
    EXPECT_EQ(16426u, m.GetLastNoteOrRestTool());
    // 16447 is neither a note nor a rest, so it becomes selected without replacing the remembered
    // rest 16426.
    m.SelectTool(16447);
    EXPECT_EQ(16426u, m.GetLastNoteOrRestTool());
}

TEST(PaletteManagerTest, SavedToolsComeBackWithTheirMode)
{
    CPaletteManager m;
    m.SelectTool(16404);
    m.SelectTool(16411);
    m.SelectTool(16432);
    // The first argument masks the bits to replace and the second gives their new value. The modes
    // under TOOLMODE_GROUP replace one another, while auto beaming is a separate bit that stays
    // set beside them.
    m.SetToolMode(TOOLMODE_GROUP, TOOLMODE_NUDGE);
    m.SetToolMode(TOOLMODE_AUTO_BEAMING, TOOLMODE_AUTO_BEAMING);
    m.SaveTools();
    // Between saving and restoring, the selection, the mode and the chosen tool are all changed,
    // so the checks below can pass only if RestoreTools brings the saved values back.
    m.ResetButtonFlags(true);
    m.SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    m.SelectTool(16447);
    m.RestoreTools();
    EXPECT_EQ((std::vector<UINT>{16404, 16411, 16432}), Selected(m));
    EXPECT_EQ(TOOLMODE_NUDGE, m.GetToolMode() & TOOLMODE_GROUP);
    EXPECT_TRUE(m.IsMode(TOOLMODE_AUTO_BEAMING));
    // The restoring bit must not outlast RestoreTools.
    EXPECT_FALSE(m.IsMode(TOOLMODE_RESTORING));
    // Only the exclusive tools lose their mark without "all".
    m.ResetButtonFlags(false);
    // The note 16404 and the dot 16432 go, while beam 16411 stays because it isn't flagged
    // exclusive.
    EXPECT_EQ(std::vector<UINT>{16411}, Selected(m));
}

TEST(PaletteManagerTest, TheCursorFollowsModeAndTool)
{
    // A row may expect cursor id 0 with the fallback bit set, as when a tool is chosen in delete
    // mode. Zoom expects both its own cursor and the fallback bit.
    const struct {
        DWORD mode;
        UINT tool;
        bool handClosed;
        UINT cursor;
        bool fallback;
    } rows[] = {
        {TOOLMODE_DELETE, 0, false, IDC_DELETE, false},
        {TOOLMODE_DELETE, 16403, false, 0, true},
        {TOOLMODE_ZOOM, 0, false, IDC_ZOOM, true},
        {TOOLMODE_SELECT, 0, false, IDC_SELECT, false},
        {TOOLMODE_PROPERTIES, 0, false, 0, true},
        {TOOLMODE_HAND, 0, false, IDC_HAND_OPEN, false},
        {TOOLMODE_HAND, 0, true, IDC_HAND_CLOSED, false},
        {TOOLMODE_NUDGE, 0, false, IDC_NUDGE, false},
        {TOOLMODE_HIDDEN_SYMBOLS, 0, false, IDC_HIDDEN_SYMBOLS, false},
        {TOOLMODE_INSERT, 16403, false, 0, true},
    };
    for (const auto& r : rows) {
        CPaletteManager m;
        // The full mask replaces every mode bit, so UpdateCursor starts from exactly the row's
        // mode.
        m.SetToolMode(~DWORD{0}, r.mode);
        m.UpdateCursor(r.tool, false, false, r.handClosed);
        EXPECT_EQ(r.cursor, m.GetCursorId()) << r.mode;
        EXPECT_EQ(r.fallback, m.IsMode(TOOLMODE_FALLBACK_CURSOR)) << r.mode;
    }
    CPaletteManager m;
    m.UpdateCursor(0, true, true, false);
    EXPECT_EQ(IDC_GRAPH_EDIT, m.GetCursorId());
}

// The properties are installed application-wide by pointer, so TearDown has to clear that pointer
// before the member they live in is destroyed.
class PaletteStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildApplicationPreferencesSchema(app, {});
        app.RestoreAllDefaults();
        SetApplicationProperties(&app);
    }
    void TearDown() override { SetApplicationProperties(nullptr); }
    IPropertiesOwner app;
};

TEST_F(PaletteStateTest, EachDocumentGetsItsToolsBackWhenItsViewActivates)
{
    CPaletteManager m;
    CPaletteState first, second;
    m.SetTargetView(&first);
    EXPECT_TRUE(m.IsAttached());
    // A document never stored keeps the manager's tools.
    EXPECT_TRUE(Selected(m).empty());
    m.SelectTool(16403);
    m.SetCustomValue(0, 7);
    m.SetToolMode(TOOLMODE_GROUP, TOOLMODE_DELETE);
    // The second state was never stored, so the manager still holds 16403 after the switch.
    // Choosing 16447 below then replaces it, as both are exclusive.
    m.SetTargetView(&second);  // stores into the first
    ASSERT_TRUE(first.IsValid());
    // States index tools from zero: 16403 - 16400 = 3, and likewise 47 further down stands for
    // 16447.
    EXPECT_TRUE(first.IsToolSelected(3));
    EXPECT_EQ(7, first.GetCustomValue(0));
    EXPECT_EQ(TOOLMODE_DELETE, first.GetModeFlags() & TOOLMODE_GROUP);
    m.SelectTool(16447);
    m.SetCustomValue(0, 9);
    m.SetToolMode(TOOLMODE_GROUP, TOOLMODE_SELECT);
    m.SetTargetView(&first);
    EXPECT_EQ(std::vector<UINT>{16403}, Selected(m));
    EXPECT_EQ(7, m.GetCustomValue(0));
    EXPECT_EQ(TOOLMODE_DELETE, m.GetToolMode() & TOOLMODE_GROUP);
    m.SetTargetView(&second);
    EXPECT_EQ(std::vector<UINT>{16447}, Selected(m));
    EXPECT_EQ(9, m.GetCustomValue(0));
    // Detaching stores once more and leaves the manager unattached, storing nothing after.
    m.SetTargetView(nullptr);
    EXPECT_FALSE(m.IsAttached());
    EXPECT_TRUE(second.IsToolSelected(47));
    CPaletteState untouched;
    // With no target attached, StoreState must leave the state it is given invalid.
    m.StoreState(untouched);
    EXPECT_FALSE(untouched.IsValid());
}

TEST_F(PaletteStateTest, WithoutSmartPalettesTheManagerKeepsItsTools)
{
    app.SetBool(PROP_SMART_PALETTES, false);
    CPaletteState stored;
    stored.SetValid(true);
    stored.SetToolSelected(0, true);
    stored.SetModeFlags(TOOLMODE_HAND);
    CPaletteManager m;
    m.SelectTool(16447);
    // The state is valid and holds a different tool and mode, so only the switched-off property
    // keeps it from being applied.
    m.SetTargetView(&stored);
    EXPECT_EQ(std::vector<UINT>{16447}, Selected(m));
    EXPECT_EQ(TOOLMODE_INSERT, m.GetToolMode() & TOOLMODE_GROUP);
    // Applied directly, the state takes the selection, but enabled and exclusive bits stay.
    m.ApplyState(stored);
    // Index 0 in the state is tool 16400, and the earlier 16447 is dropped instead of merged.
    EXPECT_EQ(std::vector<UINT>{16400}, Selected(m));
    EXPECT_TRUE(m.IsToolExclusive(16400));
    EXPECT_FALSE(m.IsToolEnabled(16410));
    EXPECT_EQ(TOOLMODE_HAND, m.GetToolMode());
}

} // namespace

namespace {

TEST_F(PaletteStateTest, AStateThatGoesAwayIsNotStoredInto)
{
    CPaletteManager m;
    auto closing = std::make_unique<CPaletteState>();
    m.SetTargetView(closing.get());
    // Forgetting a state other than the current target, here null, leaves the target in place.
    m.ForgetTarget(nullptr);
    EXPECT_EQ(closing.get(), m.GetTarget());
    // This has to come before the state is destroyed: SetTargetView stores into the outgoing
    // target, which would otherwise be a dangling pointer.
    m.ForgetTarget(closing.get());
    closing.reset();
    CPaletteState next;
    m.SetTargetView(&next);
    EXPECT_EQ(&next, m.GetTarget());
}

} // namespace
