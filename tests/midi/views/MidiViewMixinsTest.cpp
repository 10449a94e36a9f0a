// The snap rule and the commands every MIDI view answers.
#include "tests/midi/views/GridViewFixture.h"

#include "app/settings/PropertyIds.h"

namespace grid_test {
namespace {

// Commands are sent to the view as WM_COMMAND messages, and the song, view and setting are then
// read back. Update sends a Probe through the view's command update and returns the enabled state,
// radio mark and check that the handler set. The fixture's doc stands behind each view: its
// ownsSong and hasScore switches decide whether commands act, and each test changes them only
// after the normal case has been checked.
struct Probe : CCmdUI {
    bool enabled = true, radio = false;
    // Stays -1 when no handler calls SetCheck, so a missing check differs from an unchecked 0.
    int check = -1;
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetRadio(BOOL on) override { radio = on != FALSE; }
    void SetCheck(int c) override { check = c; }
};

Probe Update(CView* view, UINT id)
{
    Probe probe;
    probe.m_nID = id;
    // FALSE keeps a command without a handler enabled, so a disabled result comes from a handler.
    probe.DoUpdate(view, FALSE);
    return probe;
}

TEST_F(GridViewTest, SnapTimeRoundsToTheGridOrKeepsANearerAnchor)
{
    struct Case {
        int command, t, anchor, expected;
    };
    // With a grid of 60, the halfway point 90 goes to 60, and -90 to -60, so ties fall toward
    // zero. The anchor wins only when strictly nearer: 95 is 3 from 92 but 25 from 120, while 100
    // is 20 from both 80 and 120 and takes the grid.
    const Case cases[] = {
        {22404, 89, 0, 60},   {22404, 90, 0, 60},   {22404, 91, 0, 120},  {22404, 95, 92, 92},
        {22404, 100, 80, 120}, {22404, -89, 0, -60}, {22404, -90, 0, -60}, {22401, 89, 0, 89},
        {22401, -7, 0, -7},
    };
    for (const Case& c : cases) {
        doc.model.song.SetSnapCommand(c.command);
        EXPECT_EQ(c.expected, view->SnapTime(c.t, c.anchor)) << c.command << " " << c.t << " " << c.anchor;
    }
    doc.ownsSong = false;
    // Without a song the grid falls back to 1, which leaves 89 as it is.
    EXPECT_EQ(1, view->GetSnapGrid());
    EXPECT_EQ(89, view->SnapTime(89, 0));
}

TEST_F(GridViewTest, SnapCommandsSetTheSongsGridAndMarkItsCommand)
{
    view->SendMessage(WM_COMMAND, 22406, 0);
    EXPECT_EQ(22406, doc.model.song.GetSnapCommand());
    EXPECT_EQ(120, view->GetSnapGrid());
    // Comparing every id of the range also proves that no second command carries the mark.
    for (UINT id = 22401; id <= 22410; ++id) EXPECT_EQ(id == 22406, Update(view, id).radio) << id;
    // Without a song the commands do nothing and the mark sits on the eighth.
    doc.ownsSong = false;
    view->SendMessage(WM_COMMAND, 22402, 0);
    EXPECT_EQ(22406, doc.model.song.GetSnapCommand());
    for (UINT id = 22401; id <= 22410; ++id) EXPECT_EQ(id == 22404, Update(view, id).radio) << id;
}

TEST_F(GridViewTest, ShowActualPlaybackTogglesTheModeAndRefreshesEachTime)
{
    struct Counting : CTestGridView {
        int refreshes = 0;
        void OnMidiUpdate(CView* s, LPARAM h, const CMidiHint* o) override
        {
            // Counts only the updates with hint 0, then passes everything on so that the view
            // still reacts.
            if (h == 0) ++refreshes;
            CTestGridView::OnMidiUpdate(s, h, o);
        }
    };
    auto* counting = new Counting;
    counting->InjectClientSize(CSize(kWidth, kHeight));
    doc.AddView(counting);
    ASSERT_TRUE(counting->Create(nullptr, "Grid2", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &top, 2));
    ASSERT_EQ(MIDI_TIME_NOTATED, counting->GetTimeMode());
    doc.hasScore = true;
    counting->SendMessage(WM_COMMAND, ID_MIDI_SHOW_ACTUAL_PLAYBACK, 0);
    EXPECT_EQ(MIDI_TIME_PLAYED, counting->GetTimeMode());
    EXPECT_EQ(1, Update(counting, ID_MIDI_SHOW_ACTUAL_PLAYBACK).check);
    counting->SendMessage(WM_COMMAND, ID_MIDI_SHOW_ACTUAL_PLAYBACK, 0);
    EXPECT_EQ(MIDI_TIME_NOTATED, counting->GetTimeMode());
    EXPECT_EQ(0, Update(counting, ID_MIDI_SHOW_ACTUAL_PLAYBACK).check);
    // One refresh for each toggle; the count runs from construction, so creating the view must add
    // none.
    EXPECT_EQ(2, counting->refreshes);
    // Enabled only for a song with a score: in a MIDI-only document the command does nothing.
    EXPECT_TRUE(Update(counting, ID_MIDI_SHOW_ACTUAL_PLAYBACK).enabled);
    doc.hasScore = false;
    EXPECT_FALSE(Update(counting, ID_MIDI_SHOW_ACTUAL_PLAYBACK).enabled);
    counting->SendMessage(WM_COMMAND, ID_MIDI_SHOW_ACTUAL_PLAYBACK, 0);
    EXPECT_EQ(MIDI_TIME_NOTATED, counting->GetTimeMode());
    doc.hasScore = true;
    doc.ownsSong = false;
    EXPECT_FALSE(Update(counting, ID_MIDI_SHOW_ACTUAL_PLAYBACK).enabled);
}

TEST_F(GridViewTest, SynchronizeFlipsTheApplicationSetting)
{
    ASSERT_FALSE(AppGetHiddenBool(PROP_MIDI_VIEWS_SYNCHRONIZED));
    EXPECT_EQ(0, Update(view, ID_MIDI_SYNCHRONIZE).check);
    view->SendMessage(WM_COMMAND, ID_MIDI_SYNCHRONIZE, 0);
    EXPECT_TRUE(AppGetHiddenBool(PROP_MIDI_VIEWS_SYNCHRONIZED));
    EXPECT_EQ(1, Update(view, ID_MIDI_SYNCHRONIZE).check);
    // The setting belongs to the application, not the view, so the second command also restores it
    // for later tests.
    view->SendMessage(WM_COMMAND, ID_MIDI_SYNCHRONIZE, 0);
    EXPECT_FALSE(AppGetHiddenBool(PROP_MIDI_VIEWS_SYNCHRONIZED));
}

}  // namespace
}  // namespace grid_test
