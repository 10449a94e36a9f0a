// Shuttle mode against a real player on the recording engine: a press starts the song in shuttle
// mode at the tick under the pointer, a drag moves the shuttle, the release stops the song where
// the shuttle stood.
#include "tests/midi/views/GridViewFixture.h"

#include "playback/MidiFeeder.h"
#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "tests/playback/RecordingEngine.h"

#include <algorithm>

namespace grid_test {
namespace {

class GridShuttleTest : public GridViewTest {
protected:
    void SetUp() override
    {
        GridViewTest::SetUp();
        // The shuttle clock starts through the timer data, which the recording engine leaves out.
        tagEngineDllApi api = GetEngineDllApi();
        api.SetTimerData = [](int32_t, int32_t, int32_t, int32_t, int32_t, HWND__*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; };
        InstallEngineStandIn(api);
        CMidiPlayer::InstallFactory();
        GetMidiPortManager();
        ASSERT_NE(nullptr, GetMidiPlayback(true));
    }
    void TearDown() override
    {
        CMidiViewBase::ShuttleMode() = false;
        doc.model.song.StopPlayback();
        doc.model.song.ReleasePlayer();
        RemoveMidiOutputs();
        DeleteMidiPlayback();
        AfxPumpPending();
        DeleteMidiPortManager();
        SetMidiPlayerFactory(nullptr);
        GridViewTest::TearDown();
    }
    bool Called(const std::string& prefix) const
    {
        return std::any_of(engine.calls.begin(), engine.calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    playback_test::RecordingEngine engine;
};

TEST_F(GridShuttleTest, APressStartsTheShuttleADragMovesItAndTheReleaseStopsThere)
{
    for (int bar = 0; bar < 4; ++bar) AddNote(1, bar, 0, 240);
    ShowPart();
    CMidiViewBase::ShuttleMode() = true;
    // 84 pixels a bar: x = 50 + 42 is tick 240.
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50 + 42, 100));
    ASSERT_TRUE(view->IsShuttling());
    ASSERT_TRUE(doc.model.song.IsShuttlePlaying());
    auto* player = CMidiPlayer::Of(doc.model.song);
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(240, player->GetPerformanceTick());
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50 + 84 + 42, 100));
    EXPECT_TRUE(doc.model.song.IsShuttlePlaying());
    ASSERT_NE(nullptr, player->GetFeeder());
    EXPECT_EQ(720, player->GetFeeder()->GetShuttlePosition());
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50 + 84 + 42, 100));
    EXPECT_FALSE(view->IsShuttling());
    EXPECT_FALSE(doc.model.song.IsShuttlePlaying());
    EXPECT_FALSE(doc.model.song.IsPlaying());
    EXPECT_TRUE(Called("GoToTime"));
    // The engine played nothing meanwhile: the player stays where the press put it.
    EXPECT_EQ(240, player->GetPerformanceTick());
}

// The release leaves the player where the shuttle stood, as a score tick kept within the play
// range: a shuttle that went back before the range's first bar leaves the player at that bar.
TEST_F(GridShuttleTest, TheReleaseSeeksToTheShuttleTickWithinThePlayRange)
{
    for (int bar = 0; bar < 4; ++bar) AddNote(1, bar, 0, 240);
    doc.model.song.SetPlayRange(1, 3, false, false);  // ticks 480 to 1920
    ShowPart();
    CMidiViewBase::ShuttleMode() = true;
    struct Case {
        const char* name;
        int engineAt;  // the score tick the engine last reported, -1: none
        int after;
    } cases[] = {
        {"where the press put it", -1, 1200},
        {"where the engine took it", 1500, 1500},
        {"back before the range", 100, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 84 pixels a bar: x = 50 + 2 x 84 + 42 is tick 1200.
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50 + 2 * 84 + 42, 100));
        ASSERT_TRUE(doc.model.song.IsShuttlePlaying());
        auto* player = CMidiPlayer::Of(doc.model.song);
        ASSERT_NE(nullptr, player);
        EXPECT_EQ(1200, player->GetScorePosition());
        if (c.engineAt >= 0) player->OnPeriod(c.engineAt - player->GetOffset());
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50 + 2 * 84 + 42, 100));
        EXPECT_FALSE(doc.model.song.IsPlaying());
        EXPECT_EQ(c.after, player->GetScorePosition());
        EXPECT_EQ(c.after, player->GetPerformanceTick());
    }
}

TEST_F(GridShuttleTest, APressBesideTheBandOrWithoutShuttleModeStartsNothing)
{
    ShowPart();
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50 + 42, 100));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50 + 42, 100));
    EXPECT_FALSE(doc.model.song.IsShuttlePlaying());
    CMidiViewBase::ShuttleMode() = true;
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 100));  // the label band
    EXPECT_FALSE(view->IsShuttling());
    EXPECT_FALSE(doc.model.song.IsShuttlePlaying());
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 100));
}

}  // namespace
}  // namespace grid_test
