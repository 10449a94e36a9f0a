// The controller lanes on a headless 800 x 600 client: the step lines of tempo and controllers,
// the velocity bars, the value scale, the pens they draw with, the resize zones they refuse, the
// value strokes with undo, and a pane lower than its top band.
#include "tests/midi/views/GridViewFixture.h"

#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiControllersView.h"
#include "midi/views/MidiPianoRoll.h"
#include "midi/views/MidiSplitter.h"
#include "platform/ui/Frame.h"
#include "platform/gdi/RecordingDC.h"

#include <functional>

namespace grid_test {
namespace {

// Master track plus two tracks over four 4/4 bars of 480 ticks; the lanes show track 1.
class ControllerLanes : public GridTestBase {
protected:
    // The song is set as arranged before the part is made, and the view comes last, over a
    // finished part. AddPart(2, 4) gives tracks 0 to 2, track 0 being the master, and four bars
    // that start at ticks 0, 480, 960 and 1440.
    void SetUp() override
    {
        SetUpSettings();
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800), nullptr, 0));
        doc.model.song.SetArranged(true);
        part = doc.model.AddPart(2, 4);
        lanes = new CMidiControllersView;
        ASSERT_TRUE(CreateView(lanes, &top, "Lanes"));
    }
    // The windows go first, because TearDownSettings pumps what is still pending and then takes
    // away the display and the settings the view was made with.
    void TearDown() override
    {
        top.DestroyWindow();
        TearDownSettings();
    }
    // Fills the view from the model as it stands, so a test adds its events first: the fixture's
    // document records the song's hints and passes none on to a view. It may be called again in
    // one test after the events or the lane have changed.
    void Show(int lane)
    {
        lanes->SetPart(part);
        lanes->OnInitialUpdate();
        lanes->SetLane(lane);
    }
    // Tempo goes on the master track. The position counts from the bar's start, and 480, the bar's
    // end, is still accepted for that bar. The measure takes the event over, so the returned
    // pointer does not own it.
    CMidiTempo* AddTempo(int system, int position, int bpm)
    {
        auto tempo = std::make_unique<CMidiTempo>(doc.model.song.NewObjectId());
        tempo->SetBpm(bpm);
        tempo->SetPositions(position, position);
        return static_cast<CMidiTempo*>(part->GetTrack(0)->GetMeasureByIndex(system)->AddEvent(std::move(tempo)));
    }
    // Track 1 gets the event because it is the track the lanes show. The value is handed on
    // unmasked, which lets a case pass a 14-bit value or 0x1FF.
    CMidiControlEvent* AddControl(int system, int position, int controller, int value)
    {
        auto change = std::make_unique<CMidiControlEvent>(doc.model.song.NewObjectId(), controller, value);
        change->SetPositions(position, position);
        return static_cast<CMidiControlEvent*>(part->GetTrack(1)->GetMeasureByIndex(system)->AddEvent(std::move(change)));
    }
    // Row 0 holds the lane's blocks and the column is the bar's index. The rows have to be filled
    // by Show before this is called.
    const CMidiMeasureRect& Block(int column) const { return *lanes->GetRows()[0][static_cast<size_t>(column)]; }
    // The client point of a tick at a lane unit.
    CPoint At(int tick, int unit) const { return lanes->UnitsToPoint(tick, unit); }
    // The lines drawn with a 3-pixel pen of the colour.
    std::vector<std::string> LinesIn(COLORREF colour)
    {
        // One line drawn leaves two entries, a MoveTo and a LineTo, so the list is twice as long
        // as the number of lines. Testing the width as well as the colour keeps out other pens of
        // the same colour.
        CRecordingDC dc(kWidth, kHeight);
        lanes->Paint(&dc);
        std::vector<std::string> lines;
        for (const GdiCall& call : dc.GetCalls())
            if ((call.op == "MoveTo" || call.op == "LineTo") && call.state.pen.color == colour && call.state.pen.width == 3)
                lines.push_back(call.ToString());
        return lines;
    }

    CWnd top;
    // The test never deletes the view itself. It is a child of top, so the pointer must not be
    // used once TearDown has destroyed that window.
    CMidiControllersView* lanes = nullptr;
};

// Each case writes events straight into the model, fills the view and compares two results: the
// step lines placed in each bar and the value each bar passes on.
TEST_F(ControllerLanes, StepsFollowTheEventsAndCarryTheirValueOn)
{
    // A line from tick left to tick right of the bar, at a height in lane units: unit 0 is the
    // top, value 127, and unit 127 is value 0. A line ends at its event, so an event at position 0
    // gives one of zero width.
    struct Item {
        int column, left, right, unit;
    };
    struct Case {
        const char* name;
        std::function<void()> events;
        int lane;
        std::vector<Item> items;
        // The value in force at each bar's end. With tempo 60 at the end of bar 0 and 200 inside
        // bar 2, the bars carry 60, 60, 200, 200.
        std::vector<int> carried;
    } cases[] = {
        {"no tempo events: flat 120", [] {}, MIDI_LANE_TEMPO, {}, {120, 120, 120, 120}},
        // (20 - 60) * 127 / 280 + 127 = 109; the first item holds the value in force before it.
        {"a tempo at a bar's end belongs to that bar", [&] { AddTempo(0, 480, 60); AddTempo(2, 120, 200); }, MIDI_LANE_TEMPO,
         {{0, 0, 480, 82}, {2, 0, 120, 109}}, {60, 60, 200, 200}},
        {"no step at the first controller event", [&] { AddControl(0, 240, 71, 40); AddControl(1, 0, 71, 90); }, 72,
         {{0, 0, 240, 127 - 40}, {1, 0, 0, 127 - 40}}, {40, 90, 90, 90}},
        {"a 14-bit controller shows its coarse part", [&] { AddControl(0, 0, 1, (100 << 7) | 5); }, 2,
         {{0, 0, 0, 127 - 100}}, {100, 100, 100, 100}},
        {"32-63 show the low seven bits", [&] { AddControl(0, 0, 40, 0x1FF); }, 41, {{0, 0, 0, 0}}, {127, 127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one song, so events left from the case before would add lines and change
        // the carried values. Track 0 is cleared for the tempo cases and track 1 for the
        // controllers.
        for (int s = 0; s < 4; ++s)
            for (int t = 0; t < 2; ++t)
                part->GetTrack(t)->GetMeasureByIndex(s)->RemoveAllEvents();
        c.events();
        Show(c.lane);
        std::vector<Item> items;
        for (int column = 0; column < 4; ++column)
            for (const auto& item : Block(column).GetItems())
                items.push_back({column, item->left, item->right, item->top});
        // This has to stop the test on a mismatch, since the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].column, c.items[i].column) << i;
            EXPECT_EQ(items[i].left, c.items[i].left) << i;
            EXPECT_EQ(items[i].right, c.items[i].right) << i;
            EXPECT_EQ(items[i].unit, c.items[i].unit) << i;
        }
        EXPECT_EQ(lanes->GetCarriedValues(), c.carried);
    }
}

TEST_F(ControllerLanes, AFlatTempoIsOneOrangeLinePerBar)
{
    Show(MIDI_LANE_TEMPO);
    // The default of 120 bpm lies at unit (20 - 120) * 127 / 280 + 127 = 82, the quotient -45.36
    // being cut to -45.
    const int y = static_cast<int>(82 * lanes->GetZoomY());
    const auto lines = LinesIn(MIDI_LANE_STEP_COLOUR);
    // Four bars give four MoveTo and LineTo pairs. At 0.25 pixels a tick a bar of 480 ticks is 120
    // wide, hence the LineTo(120) below.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "MoveTo(0," + std::to_string(y) + ")");
    EXPECT_EQ(lines[1], "LineTo(120," + std::to_string(y) + ")");
}

// Velocity 127 starts its bar at unit 0 and velocity 0 at unit 127, and both run down to unit 128,
// so even a silent note keeps a bar one unit high. The second note starts at tick 480, and (480 -
// 1) x 0.25 = 119.75 is cut to 119.
TEST_F(ControllerLanes, VelocitiesAreGreenBarsAtTheNoteStarts)
{
    AddNote(1, 0, 100, 120, 60, 127);
    AddNote(1, 1, 0, 120, 60, 0);
    Show(MIDI_LANE_VELOCITY);
    const int bottom = static_cast<int>(128 * lanes->GetZoomY());
    const auto lines = LinesIn(MIDI_LANE_VELOCITY_COLOUR);
    const std::vector<std::string> expected = {
        "MoveTo(24,0)", "LineTo(24," + std::to_string(bottom) + ")",  // (100 - 1) x 0.25
        "MoveTo(119," + std::to_string(static_cast<int>(127 * lanes->GetZoomY())) + ")", "LineTo(119," + std::to_string(bottom) + ")",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(LinesIn(MIDI_LANE_STEP_COLOUR).empty());
}

// The distance between marks is step * height / range. For a range of 280 in 100 pixels, 50 gives
// 17.9 pixels where 20 would give 7.1; for 128 in 100, 20 gives 15.6. When the cell is too low for
// a fitting step, or its height is zero or negative, the answer is 100.
TEST_F(ControllerLanes, TheValueScaleKeepsItsMarks15PixelsApart)
{
    struct Case {
        int range, height, step;
    } cases[] = {
        {280, 100, 50}, {128, 100, 20}, {128, 2000, 1}, {128, 1, 100}, {128, 0, 100}, {280, -8, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMidiControllersView::ScaleStep(c.range, c.height), c.step) << c.range << " in " << c.height;
}

TEST_F(ControllerLanes, TheScaleOfACell100PixelsHighStepsBy50ForTempoAnd20Else)
{
    // The top band takes 20 pixels, which leaves a cell of exactly 100. The size is set before
    // Show so that the view is laid out with it.
    lanes->InjectClientSize(CSize(kWidth, 100 + 20));
    Show(MIDI_LANE_VELOCITY);
    ASSERT_EQ(lanes->GetTopBand(), 20);
    // Labels are multiples of the step inside the lane's range. Tempo runs from 20 to 300, so its
    // first label is 50, and the top value 300 gets none. Lane 9 stands for controller 8.
    struct Case {
        int lane;
        std::vector<std::string> labels;
    } cases[] = {
        {MIDI_LANE_TEMPO, {"50", "100", "150", "200", "250"}},
        {MIDI_LANE_VELOCITY, {"0", "20", "40", "60", "80", "100", "120"}},
        {9, {"0", "20", "40", "60", "80", "100", "120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane);
        lanes->SetLane(c.lane);
        CRecordingDC dc(kWidth, 120);
        lanes->Paint(&dc);
        std::vector<std::string> labels;
        // The left band's texts (the ruler numbers its bars too).
        for (const GdiCall& call : dc.GetCalls())
            if (call.op == "DrawText" && call.state.viewportOrg == CPoint(0, 20))
                labels.push_back(static_cast<LPCSTR>(call.text));
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(ControllerLanes, TheChooserPicksTheLaneAndFitsTheCorner)
{
    Show(MIDI_LANE_VELOCITY);
    CComboBox& chooser = lanes->GetChooser();
    ASSERT_EQ(chooser.GetCount(), MIDI_LANE_COUNT);
    // The index of an entry is the lane's number. Entry 128 carries 127, one less than its index,
    // just as lane 72 shows controller 71; the first two entries carry 255 and 254 instead.
    EXPECT_EQ(chooser.GetItemData(0), 255u);
    EXPECT_EQ(chooser.GetItemData(1), 254u);
    EXPECT_EQ(chooser.GetItemData(128), 127u);
    chooser.SetCurSel(MIDI_LANE_TEMPO);
    // Setting the selection from code sends no CBN_SELCHANGE, so the test sends the message that a
    // user's pick would cause.
    lanes->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MIDI_LANE_CHOOSER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(chooser.m_hWnd));
    EXPECT_EQ(lanes->GetLane(), MIDI_LANE_TEMPO);
    EXPECT_EQ(lanes->GetCarriedValues(), (std::vector<int>{120, 120, 120, 120}));
    lanes->SetTopBandHeight(30);
    lanes->SetLeftBandWidth(150);
    CRect placed;
    chooser.GetWindowRect(&placed);
    // GetWindowRect answers in screen coordinates, while the corner is expected at the view's own
    // (0, 0). The width has to follow the left band.
    lanes->ScreenToClient(&placed);
    EXPECT_EQ(placed.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(placed.Width(), 150);
}

// Hovering decides which border a press would drag, and -1 means none. The table checks the hover
// alone; the drags after it check that the refused border really stays and the allowed one moves.
TEST_F(ControllerLanes, OnlyTheTopBandAndTheColumnsResize)
{
    Show(MIDI_LANE_VELOCITY);
    const int band = lanes->GetLeftBand();
    const int rowBottom = lanes->GetTopBand() + static_cast<int>(128 * lanes->GetZoomY());
    struct Case {
        const char* name;
        CPoint point;
        int row, column;
    } cases[] = {
        {"the left band's border", CPoint(band, 300), -1, -1},
        {"the row's bottom edge", CPoint(band / 2, rowBottom), -1, -1},
        {"the top band's border", CPoint(band / 2, lanes->GetTopBand()), 0, -1},
        {"a measure column", CPoint(band + 120, 5), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lanes->UpdateHover(c.point);
        EXPECT_EQ(lanes->GetRowResizeIndex(), c.row);
        EXPECT_EQ(lanes->GetColumnResizeIndex(), c.column);
    }
    // A cursor at tick 1000 makes any move of it by the drag below visible.
    doc.model.song.SetPlayCursor(1000);
    lanes->UpdateHover(CPoint(band, 300));
    lanes->OnLButtonDown(0, CPoint(band, 300));
    lanes->OnMouseMove(MK_LBUTTON, CPoint(band + 60, 300));
    lanes->OnLButtonUp(0, CPoint(band + 60, 300));
    EXPECT_EQ(lanes->GetLeftBand(), band);
    EXPECT_EQ(doc.model.history.GetCount(), 0u) << "a press on the band draws no stroke";
    EXPECT_EQ(doc.model.song.GetPlayCursor(), 1000) << "nor moves the play cursor";
    // The top band's border still resizes.
    lanes->UpdateHover(CPoint(band / 2, lanes->GetTopBand()));
    // The border is pulled down by 10 pixels from the default band of 20, which makes the 30
    // expected below.
    lanes->OnLButtonDown(0, CPoint(band / 2, lanes->GetTopBand()));
    lanes->OnMouseMove(MK_LBUTTON, CPoint(band / 2, lanes->GetTopBand() + 10));
    lanes->OnLButtonUp(0, CPoint(band / 2, 30));
    EXPECT_EQ(lanes->GetTopBand(), 30);
}

// Notes start at ticks 480, 600, 720 and 840. The stroke falls 80 values over 480 ticks, one for
// every 6 ticks, from 100 at tick 420: the first note is 60 ticks on and gets 100 - 10 = 90, the
// last 420 ticks on and gets 100 - 70 = 30.
TEST_F(ControllerLanes, AStrokeOverFourNotesIsOneUndoableAction)
{
    std::vector<CMidiNote*> notes;
    for (int i = 0; i < 4; ++i)
        notes.push_back(AddNote(1, 1, i * 120, 60, 60, 64));
    Show(MIDI_LANE_VELOCITY);
    // From velocity 100 before the first note to 20 after the last: 480 ticks, 80 steps.
    const CPoint from = At(480 - 60, 27);
    const CPoint to = At(480 + 420, 107);
    lanes->OnLButtonDown(0, from);
    ASSERT_TRUE(lanes->IsStroking());
    // Tick 660 is halfway, and unit 67 is halfway between 27 and 107, so the stroke stays one
    // straight line although it arrives in two pieces.
    lanes->OnMouseMove(MK_LBUTTON, At(480 + 180, 67));
    lanes->OnLButtonUp(0, to);
    EXPECT_FALSE(lanes->IsStroking());
    const int expected[] = {90, 70, 50, 30};
    // The mouse works in whole pixels, 4 ticks each at this zoom, so the values may be off by a
    // little.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR(notes[i]->GetVelocity(), expected[i], 2) << i;
    // The press, the move and the release together leave a single entry, so one Undo restores all
    // four notes.
    EXPECT_EQ(doc.model.history.GetCount(), 1u);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), MIDI_LABEL_STROKE_VELOCITY);
    ASSERT_TRUE(doc.model.history.Undo());
    for (const CMidiNote* note : notes)
        EXPECT_EQ(note->GetVelocity(), 64);
    ASSERT_TRUE(doc.model.history.Redo());
    EXPECT_NEAR(notes[3]->GetVelocity(), 30, 2);
}

// A step stroke removes the lane's events between its ends and leaves its own value at the end.
// The tempo case works on track 0 and the controller case on track 1, so what the first leaves
// behind does not reach the second.
TEST_F(ControllerLanes, StepStrokesReplaceTheValuesTheyCross)
{
    struct Case {
        const char* name;
        int lane;
        UINT label;
    } cases[] = {
        {"tempo", MIDI_LANE_TEMPO, MIDI_LABEL_STROKE_TEMPO},
        {"controller 71", 72, MIDI_LABEL_STROKE_CONTROLLER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tempo = c.lane == MIDI_LANE_TEMPO;
        if (tempo)
            AddTempo(1, 240, 90);
        else
            AddControl(1, 240, 71, 30);
        Show(c.lane);
        // Across the event at 720, ending at 960 (bar 2's start) at the top of the lane.
        lanes->OnLButtonDown(0, At(600, 1));
        lanes->OnLButtonUp(0, At(960, 1));
        // One undo takes the whole stroke back (below).
        EXPECT_EQ(doc.model.history.GetUndoLabelId(), c.label);
        // The lane's values in a bar of the track (the end-of-track mark moves with them).
        const auto values = [&](int bar) {
            std::vector<int> found;
            // This reads the model and not the view, so the checks after Undo do not depend on the
            // view being refilled. Events of other kinds fail both casts and are skipped.
            const CMidiMeasure* measure = part->GetTrack(tempo ? 0 : 1)->GetMeasureByIndex(bar);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                if (const auto* mark = dynamic_cast<const CMidiTempo*>(measure->GetEvent(i)))
                    found.push_back(mark->GetBpm());
                if (const auto* change = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i)))
                    found.push_back(change->GetValue7());
            }
            return found;
        };
        EXPECT_TRUE(values(1).empty()) << "the event inside the stroke went";
        // The stroke ends at tick 960, which counts as the start of bar 2 and not the end of bar
        // 1. Near the top edge the value is the lane's greatest, 300 bpm or 127.
        EXPECT_EQ(values(2), std::vector<int>{tempo ? 300 : 127});
        EXPECT_EQ(lanes->GetCarriedValues()[2], tempo ? 300 : 127);
        ASSERT_TRUE(doc.model.history.Undo());
        EXPECT_EQ(values(1), std::vector<int>{tempo ? 90 : 30});
        EXPECT_TRUE(values(2).empty());
    }
}

// With 12 pixels of height and a top band of 20, the height left for the lane is negative, and the
// zoom is held at 0.01 instead of turning negative or zero.
TEST_F(ControllerLanes, APaneLowerThanItsTopBandPaintsWithTheSmallestZoom)
{
    AddNote(1, 0, 0, 120, 60, 90);
    AddControl(0, 0, 71, 64);
    Show(MIDI_LANE_VELOCITY);
    lanes->InjectClientSize(CSize(kWidth, 12));
    // The size is changed after Show, so the zoom has to be worked out again here.
    lanes->UpdateScrollSizes();
    EXPECT_DOUBLE_EQ(lanes->GetZoomY(), 0.01);
    // The note and the controller event give two of the lanes something to draw, and tempo draws
    // its default line. Nothing is compared; the drawing has to complete at this zoom.
    for (int lane : {MIDI_LANE_VELOCITY, MIDI_LANE_TEMPO, 72}) {
        lanes->SetLane(lane);
        CDC screen;
        screen.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&screen, kWidth, 12);
        screen.SelectObject(&bitmap);
        lanes->OnDraw(&screen);
    }
}

TEST_F(ControllerLanes, ARemovedTrackMovesTheLanesOnAndRefillsThem)
{
    AddControl(0, 0, 71, 10);
    Show(72);
    ASSERT_EQ(lanes->GetTrack(), part->GetTrack(1));
    ASSERT_EQ(lanes->GetCarriedValues()[0], 10);
    // The hint alone is delivered and the part keeps its tracks, so track 2 is still there for the
    // view to move on to.
    CMidiTrackRemoveHint other(4, part->GetTrack(2), 0);
    lanes->OnMidiUpdate(nullptr, 4, &other);
    EXPECT_EQ(lanes->GetTrack(), part->GetTrack(1)) << "another track's removal is not ours";
    CMidiTrackRemoveHint mine(4, part->GetTrack(1), 0);
    lanes->OnMidiUpdate(nullptr, 4, &mine);
    EXPECT_EQ(lanes->GetTrack(), part->GetTrack(2));
    // The 10 came from track 1's event. The 85 in every bar shows that the lane was filled again
    // from the new track and kept no old value.
    EXPECT_EQ(lanes->GetCarriedValues(), (std::vector<int>{85, 85, 85, 85})) << "track 2 has no controller 71";
}

TEST_F(ControllerLanes, ASplitPutsTheLanesUnderTheRollOnItsTrack)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->CreateEx(0, nullptr, "Roll", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600), nullptr, 0));
    CMidiSplitter splitter;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CMidiPianoRoll);
    context.m_pCurrentDoc = &doc;
    // The context names the view class of the upper pane, and the last argument the class that the
    // split creates below it.
    ASSERT_TRUE(splitter.CreateForFrame(frame, &context, RUNTIME_CLASS(CMidiControllersView)));
    splitter.MoveWindow(0, 0, 800, 600);
    auto* roll = dynamic_cast<CMidiPianoRoll*>(splitter.GetPane(0, 0));
    ASSERT_NE(roll, nullptr);
    roll->SetPart(part);
    // The track is chosen before the split, so the new pane has to take it over from the roll when
    // it is made.
    roll->SetTrack(part->GetTrack(2));
    ASSERT_TRUE(splitter.SplitRow(450));
    auto* lower = dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->GetTrack(), part->GetTrack(2));
    EXPECT_EQ(lower->GetZoomX(), roll->GetZoomX());
    EXPECT_FALSE(lower->GetRows().empty());
    roll->SendMessage(WM_COMMAND, ID_MIDI_PREVIOUS_PAGE, 0);
    EXPECT_EQ(lower->GetTrack(), part->GetTrack(1)) << "the lanes follow the roll's track";
    lower->SetZoomX(0.5);
    EXPECT_EQ(roll->GetZoomX(), 0.5) << "and the roll the lanes' zoom";
    // Each pane's zoom fills its own height.
    CRect pane;
    lower->GetClientRect(&pane);
    // Only the horizontal zoom is shared. The vertical one comes from the pane's own height less
    // its top band, spread over 128 units, with the same lower limit of 0.01.
    EXPECT_NEAR(lower->GetZoomY(), std::max((pane.Height() - lower->GetTopBand()) / 128.0, 0.01), 1e-9);
    // The frame is destroyed while the splitter, a local object, still exists, and what is pending
    // is pumped before the test returns.
    frame->DestroyWindow();
    AfxPumpPending();
}

// A picture of the roll over its lanes for a person to look at.
TEST_F(ControllerLanes, AScreenshotOfTheRollOverTheLanesLandsInTheBuildTree)
{
    // Each bar gets velocities 10, 40, 70 and 100, so the lane shows rising bars, and the keys
    // climb from 55 to 67 across the picture.
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 4; ++k)
            AddNote(1, m, k * 120, 100, 55 + 3 * k + m, 30 * k + 10);
    AddTempo(1, 0, 90);
    AddTempo(2, 240, 160);
    constexpr int kRollHeight = 420;
    auto* roll = new CMidiPianoRoll;
    roll->InjectClientSize(CSize(kWidth, kRollHeight));
    doc.AddView(roll);
    ASSERT_TRUE(roll->Create(nullptr, "Roll", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kRollHeight), &top, 2));
    roll->SetPart(part);
    roll->OnInitialUpdate();
    // The lanes get the 180 pixels left under the roll, and Show comes afterwards so that they are
    // laid out for that height.
    lanes->InjectClientSize(CSize(kWidth, kHeight - kRollHeight));
    Show(MIDI_LANE_VELOCITY);

    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap whole;
    whole.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    screen.SelectObject(&whole);
    // Each view draws from its own (0, 0), so each is painted on a bitmap of its own size and then
    // copied to its place. The roll is copied before the lanes' bitmap replaces it in this
    // context.
    CDC pane;
    pane.CreateCompatibleDC(nullptr);
    CBitmap upper, lower;
    upper.CreateCompatibleBitmap(&pane, kWidth, kRollHeight);
    pane.SelectObject(&upper);
    roll->OnDraw(&pane);
    screen.BitBlt(0, 0, kWidth, kRollHeight, &pane, 0, 0, SRCCOPY);
    lower.CreateCompatibleBitmap(&pane, kWidth, kHeight - kRollHeight);
    pane.SelectObject(&lower);
    lanes->OnDraw(&pane);
    screen.BitBlt(0, kRollHeight, kWidth, kHeight - kRollHeight, &pane, 0, 0, SRCCOPY);
    // This pixel belongs to the lanes' half, to the right of the last bar, whose end is 4 x 120 =
    // 480 pixels past the left band.
    EXPECT_EQ(screen.GetPixel(kWidth - 5, kHeight - 5), COLORREF(0xFFFFFF));
    ASSERT_TRUE(whole.SaveAsPng(std::string(kantorel_test_paths::OutputDir()) + "/midi_roll_and_lanes.png"));
}

}  // namespace
}  // namespace grid_test
