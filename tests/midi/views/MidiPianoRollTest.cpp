// The piano roll on a headless 800 x 600 client inside a frame: key rows and velocity bars, the
// fit to a track, the keyboard's audition, track removal and the note gestures with undo.
#include "tests/midi/views/GridViewFixture.h"

#include "midi/model/MidiEventClipboard.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiPianoRoll.h"
#include "midi/views/MidiViewDialogs.h"
#include "platform/ui/Frame.h"

namespace grid_test {
namespace {

// Logs the audition calls in the order they come, so that a test can compare the whole sequence,
// including where a stop falls or is absent.
class AuditionLog : public IMidiAudition {
public:
    std::vector<int> played;  // a key, or -1 for a stop
    void PlayAuditionNote(int key, int, CMidiInstrument*, int) override { played.push_back(key); }
    void StopAuditionNote() override { played.push_back(-1); }
};

// The count lives outside the frame so that it can still be read after the frame is destroyed;
// TearDown relies on that.
int g_frameDestroys = 0;
class CountingFrame : public CFrameWnd {
public:
    BOOL DestroyWindow() override
    {
        // Counted before the base call, since nothing of the frame should be touched once its
        // destruction has begun.
        ++g_frameDestroys;
        return CFrameWnd::DestroyWindow();
    }
};

// Hands the song's view hints to the roll, as the application's document does.
class HintRelay : public IMidiDocument {
public:
    midi_test::TestMidiDocument* model = nullptr;
    // Null until Show sets it, so hints sent while a test builds its song reach the model alone.
    CMidiPianoRoll* roll = nullptr;
    void UpdateMidiViews(int code, const CMidiHint* hint) override
    {
        model->UpdateMidiViews(code, hint);
        if (roll)
            roll->OnMidiUpdate(nullptr, code, hint);
    }
    // Edits made through the relay use the model's own transaction and id counter, so they share
    // one history and one run of ids with edits a test makes directly on the model.
    COperationTransaction* GetTransaction() override { return &model->transaction; }
    DWORD* GetIdCounter() override { return &model->counter; }
};

// Master track plus two tracks over eight 4/4 bars of 480 ticks; the song counts as arranged.
class PianoRoll : public GridTestBase {
protected:
    // Builds the song and the view but does not give the part to the roll. Tests add their notes
    // first and then call Show, which lays them out.
    void SetUp() override
    {
        SetUpSettings();
        SetMidiAudition(&audition);
        // The counter is global and would otherwise carry over from the test before.
        g_frameDestroys = 0;
        relay.model = &doc.model;
        doc.model.song.SetDocument(&relay);  // before the parts: a new document empties the song
        doc.model.song.SetInstrumentList(&doc.model.instruments);
        doc.model.song.SetArranged(true);
        part = doc.model.AddPart(2, 8);
        frame = new CountingFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Roll", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800), nullptr, 0));
        roll = new CMidiPianoRoll;
        ASSERT_TRUE(CreateView(roll, frame, "Roll"));
    }
    void TearDown() override
    {
        // Cleared before the frame goes, so that no hint is passed to a view that is being
        // destroyed.
        relay.roll = nullptr;
        // A test may already have closed the frame. A count above 0 means the pointer must not be
        // used again.
        if (g_frameDestroys == 0)
            frame->DestroyWindow();
        SetMidiAudition(nullptr);
        DeleteMidiEventClipboard();
        TearDownSettings();
        doc.model.song.SetDocument(&doc.model);  // the relay goes before the song
    }
    // Gives the roll its part, lets it initialise and then selects the track. The relay learns of
    // the roll last, once it is ready to take hints. Notes meant for the first layout have to be
    // added before this call.
    void Show(int track = 1)
    {
        roll->SetPart(part);
        roll->OnInitialUpdate();
        roll->SetTrack(part->GetTrack(track));
        relay.roll = roll;
    }
    CMidiRect* ItemOf(const CMidiNote* note) const { return roll->GetViewItem(note); }
    // The client point on a note's item: fx across its width (0..1), at its vertical middle.
    CPoint On(const CMidiNote* note, double fx) const
    {
        // An item's left and right count from the start of its measure block, so the block's left
        // is added to both; top and bottom are used as they are.
        const CMidiRect* item = ItemOf(note);
        const CMidiMeasureRect* block = item->GetOwner();
        const CRect r = roll->UnitsRectToClient(CRect(item->left + block->left, item->top, item->right + block->left, item->bottom));
        // An fx of 0 gives the left edge and 1 gives r.right, which is one pixel past the
        // rectangle. The duration drag presses there and still has to catch the note.
        return CPoint(r.left + static_cast<int>(r.Width() * fx), (r.top + r.bottom) / 2);
    }
    // Key rows are 256 units high with key 127 on top, so its middle is at 128 and that of key 0
    // at 127 * 256 + 128 = 32640. Key 60 has its middle at 32640 - 15360 = 17280.
    CPoint AtTickKey(int tick, int key) const { return roll->UnitsToPoint(tick, 32640 - 256 * key); }

    AuditionLog audition;
    HintRelay relay;
    CountingFrame* frame = nullptr;
    CMidiPianoRoll* roll = nullptr;
};

TEST_F(PianoRoll, AnEmptyTrackShowsKeys48To72WithHalfAKeyAboveAndBelow)
{
    Show(2);
    // Keys 48 to 72 are 25 rows, and the two half rows make 26. They have to fill the height left
    // below the ruler.
    const double zoom = (kHeight - roll->GetTopBand()) / (26.0 * 256);
    EXPECT_NEAR(roll->GetZoomY(), zoom, 1e-9);
    // Key 72 has 55 rows above it; taking off the half row that stays visible leaves 54.5 rows
    // scrolled away. The position is in pixels, so rounding may cost one.
    EXPECT_NEAR(roll->GetScrollPosition().y, (127 - 72 - 0.5) * 256 * roll->GetZoomY(), 1.0);
}

TEST_F(PianoRoll, BarsAreAsHighAsTheirVelocityOnTheirKeyRow)
{
    // The bar grows evenly both ways from the middle of its row. Velocity 127 takes all 256 units,
    // and 64 takes about half, 64 on each side. Velocity 1 would come to about 2 units, so the
    // minimum of 6 applies. Keys 0 and 127 test the bottom and top rows.
    struct Case {
        int velocity, key, top, bottom;
    } cases[] = {
        {0, 60, 17280 - 3, 17280 + 3},      // at least 6 units
        {127, 60, 17280 - 128, 17280 + 128},  // fills the key row
        {64, 0, 32640 - 64, 32640 + 64},
        {1, 127, 128 - 3, 128 + 3},
    };
    std::vector<CMidiNote*> notes;
    int m = 0;
    // Each note gets a bar of its own, so the bars never overlap.
    for (const Case& c : cases)
        notes.push_back(AddNote(1, m++, 0, 120, c.key, c.velocity));
    Show();
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(cases[i].velocity);
        const CMidiRect* item = ItemOf(notes[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->top, cases[i].top);
        EXPECT_EQ(item->bottom, cases[i].bottom);
    }
}

TEST_F(PianoRoll, TheKeyboardSoundsTheKeyOrItsWhiteNeighbour)
{
    Show(2);
    const int band = roll->GetLeftBand();
    // The fraction counts downwards from the top of the key's row: 0.25 is in the upper half,
    // nearer the next higher key, and 0.75 in the lower half.
    auto y = [&](int key, double within) { return roll->UnitsToPoint(0, (127 - key) * 256 + static_cast<int>(256 * within)).y; };
    // Black keys are shorter than white ones. Half way across the band a point in row 61 is on the
    // black key, while at seven eighths it is past its end and belongs to the white key 60 or 62,
    // depending on the half of the row.
    struct Case {
        int x, key;
        double within;
        int sounds;
    } cases[] = {
        {band / 2, 60, 0.5, 60},
        {band / 2, 61, 0.5, 61},           // on the black key
        {band * 7 / 8, 61, 0.75, 60},      // beside it, lower half: the white key below
        {band * 7 / 8, 61, 0.25, 62},      // upper half: the white key above
        {band * 7 / 8, 64, 0.25, 64},      // a white key's own row
        {band + 10, 60, 0.5, -1},          // the grid is no keyboard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " at " << c.within);
        EXPECT_EQ(roll->KeyAtKeyboardPoint(CPoint(c.x, y(c.key, c.within))), c.sounds);
    }
    // The press sounds 60, the move inside row 60 is silent, and the move to row 62 sounds 62
    // without a stop logged in between. Only the release logs the stop.
    roll->OnLButtonDown(0, CPoint(band / 2, y(60, 0.5)));
    roll->OnMouseMove(0, CPoint(band / 2, y(60, 0.2)));
    roll->OnMouseMove(0, CPoint(band / 2, y(62, 0.5)));
    roll->OnLButtonUp(0, CPoint(band / 2, y(62, 0.5)));
    EXPECT_EQ(audition.played, (std::vector<int>{60, 62, -1})) << "a move on the same key sounds nothing new";
}

TEST_F(PianoRoll, ARemovedTrackSwitchesTheViewElseClosesTheFrame)
{
    Show(1);
    // The hints are handed straight to the roll and no track really leaves the part. Tracks 1 and
    // 2 both stay available throughout, which is why the last hint can fall back to track 1.
    CMidiTrackRemoveHint other(4, part->GetTrack(2), 0);
    roll->OnMidiUpdate(nullptr, 4, &other);
    EXPECT_EQ(roll->GetTrack(), part->GetTrack(1));
    CMidiTrackRemoveHint mine(4, part->GetTrack(1), 0);
    roll->OnMidiUpdate(nullptr, 4, &mine);
    EXPECT_EQ(roll->GetTrack(), part->GetTrack(2)) << "the next track";
    CMidiTrackRemoveHint last(4, part->GetTrack(2), 0);
    roll->OnMidiUpdate(nullptr, 4, &last);
    EXPECT_EQ(roll->GetTrack(), part->GetTrack(1)) << "else the previous one";
    EXPECT_EQ(g_frameDestroys, 0);
}

TEST_F(PianoRoll, DeleteTrackOnTheOnlyTrackClosesTheFrameOnce)
{
    // A new MIDI document: the master track and one track.
    CMidiPart* single = doc.model.AddPart(1, 2);
    // The new part is added before the old ones go and index 0 is removed each time, so the part
    // added last is the one that stays. The roll is not yet known to the relay and hears nothing
    // of these removals.
    while (doc.model.song.GetPartCount() > 1)
        doc.model.song.RemovePart(doc.model.song.GetPart(0), true);
    // The part made in SetUp is out of the song now, so the fixture's pointer has to move to the
    // new one.
    part = single;
    // These are the steps of Show without SetTrack, because the roll must pick track 1 by itself.
    roll->SetPart(part);
    roll->OnInitialUpdate();
    relay.roll = roll;
    ASSERT_EQ(roll->GetTrack(), part->GetTrack(1));
    // The removal's hint closes the frame (and the view) or switches the view; either way the
    // command closes the frame once and touches nothing of a destroyed view.
    roll->SendMessage(WM_COMMAND, ID_MIDI_DELETE_TRACK, 0);
    EXPECT_EQ(g_frameDestroys, 1);
    // The one track left is the master track. It is not one the roll may switch to, so the frame
    // closes instead.
    EXPECT_EQ(part->GetTrackCount(), 1);
}

TEST_F(PianoRoll, NoteGesturesAreEachOneUndoableStep)
{
    // The note starts at 480 and lasts 240 ticks. Moving it by 240 gives 720 with the length kept.
    // Dragging the start by 120 gives 600 and leaves 120, because the end stays at 720. Dragging
    // the end by 240 gives a length of 480 from the same start.
    struct Case {
        const char* name;
        double fx;          // where on the note the press lands
        int dtick, dkey;    // where the pointer goes
        int label;
        int start, length, key;
    } cases[] = {
        {"move", 0.5, 240, 2, 44154, 720, 240, 62},
        {"start", 0.0, 120, 0, 44152, 600, 120, 60},
        {"duration", 1.0, 240, 0, 44153, 480, 480, 60},
    };
    CMidiNote* note = AddNote(1, 1, 0, 240, 60);
    Show();
    // Pointer distances are cut to whole pixels, so the exact ticks expected below count on the
    // drag snapping to the grid.
    doc.model.song.SetSnapCommand(22404);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with an undo, and the press point is read from the note's view
        // item, so the roll is brought up to date first.
        roll->OnMidiUpdate(nullptr, 0, nullptr);
        const CPoint press = On(note, c.fx);
        // The vertical distance is negated because higher keys lie further up, where client y is
        // smaller. One key is 256 units.
        const CPoint to = press + CPoint(static_cast<int>(c.dtick * roll->GetZoomX()), -static_cast<int>(c.dkey * 256 * roll->GetZoomY()));
        roll->OnLButtonDown(0, press);
        ASSERT_TRUE(roll->IsDragging());
        roll->OnMouseMove(MK_LBUTTON, to);
        roll->OnLButtonUp(0, to);
        EXPECT_FALSE(roll->IsDragging());
        EXPECT_EQ(note->GetAbsoluteTime(), c.start);
        EXPECT_EQ(note->GetFullLength(0), c.length);
        EXPECT_EQ(note->GetKey(), c.key);
        EXPECT_EQ(doc.model.history.GetUndoLabelId(), static_cast<UINT>(c.label));
        EXPECT_TRUE(note->IsMarked());
        // A single undo has to restore start, length and key together, even for the move, which
        // changes two of them.
        ASSERT_TRUE(doc.model.history.Undo());
        EXPECT_EQ(note->GetAbsoluteTime(), 480);
        EXPECT_EQ(note->GetFullLength(0), 240);
        EXPECT_EQ(note->GetKey(), 60);
        ASSERT_TRUE(doc.model.history.Redo());
        EXPECT_EQ(note->GetAbsoluteTime(), c.start);
        // Leaves the note as it was at first, since all cases share it.
        ASSERT_TRUE(doc.model.history.Undo());
    }
}

TEST_F(PianoRoll, AVelocityDragFollowsThePointerFromEitherEdge)
{
    CMidiNote* note = AddNote(1, 1, 0, 480, 60, 64);
    Show();
    const CMidiRect* item = ItemOf(note);
    const CRect r = roll->UnitsRectToClient(CRect(item->left + item->GetOwner()->left, item->top, item->right + item->GetOwner()->left, item->bottom));
    // The bar must be high enough for its top and bottom edges to be pressed separately from its
    // middle.
    ASSERT_GE(r.Height(), 8);
    const int x = (r.left + r.right) / 2;
    // 32 units of the bar are 16 velocity steps (a full key row is 127).
    const int step = static_cast<int>(32 * roll->GetZoomY());
    // 32 units * 127 / 256 is 15.9 velocity steps, and the pixel step is cut down as well, so 15
    // is expected with a tolerance of 1. The last case pulls down by 40 steps, over 600 velocity
    // units, far below 0.
    struct Case {
        CPoint press;
        int dy;
        int expected;
    } cases[] = {
        {CPoint(x, r.top + 1), -step, 64 + 15},     // up from the top edge raises it
        {CPoint(x, r.bottom - 1), step, 64 + 15},   // down from the bottom edge raises it too
        {CPoint(x, r.top + 1), step * 40, 0},       // clamped at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        roll->OnLButtonDown(0, c.press);
        ASSERT_TRUE(roll->IsDragging());
        // There is no mouse move before the release, so the release point alone must decide the
        // final velocity.
        roll->OnLButtonUp(0, c.press + CPoint(0, c.dy));
        EXPECT_NEAR(note->GetVelocity(), c.expected, 1);
        EXPECT_EQ(doc.model.history.GetUndoLabelId(), 44143u);
        ASSERT_TRUE(doc.model.history.Undo());
        EXPECT_EQ(note->GetVelocity(), 64);
        // The press points were worked out once from the original bar, so the roll has to show
        // that bar again before the next case.
        roll->OnMidiUpdate(nullptr, 0, nullptr);
    }
}

TEST_F(PianoRoll, CtrlPressOnTheGridAddsANote)
{
    Show();
    doc.model.song.SetSnapCommand(22404);
    const int grid = doc.model.song.GetSnapGrid();
    // Ten ticks past the start of the third bar; the new note must snap back to 960, which is why
    // bar index 2 is searched below.
    const CPoint press = AtTickKey(960 + 10, 64);
    roll->OnLButtonDown(MK_CONTROL, press);
    roll->OnLButtonUp(MK_CONTROL, press);
    ASSERT_EQ(doc.model.history.GetUndoLabelId(), 44186u);
    const CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(2);
    ASSERT_EQ(measure->GetEventCount() > 0, true);
    const CMidiNote* added = nullptr;
    // A measure can hold events that are not notes, so each one is tested by its type.
    for (int i = 0; i < measure->GetEventCount(); ++i)
        if (auto* n = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)))
            added = n;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetKey(), 64);
    EXPECT_EQ(added->GetVelocity(), 100);
    EXPECT_EQ(added->GetAbsoluteTime(), 960);
    EXPECT_EQ(added->GetFullLength(0), grid) << "a click gives one snap grid";
    ASSERT_TRUE(doc.model.history.Undo());
    ASSERT_TRUE(doc.model.history.Redo());
    // Without Ctrl the press starts the base's band, adding nothing.
    const size_t count = doc.model.history.GetCount();
    // The same click on an empty spot without Ctrl must leave the number of undo steps unchanged.
    roll->OnLButtonDown(0, AtTickKey(1440, 64));
    roll->OnLButtonUp(0, AtTickKey(1440, 64));
    EXPECT_EQ(doc.model.history.GetCount(), count);
}

TEST_F(PianoRoll, HoverZonesFollowTheNoteEdges)
{
    // At velocity 127 the bar fills its key row, which leaves the most room between its edges.
    CMidiNote* note = AddNote(1, 1, 0, 480, 60, 127);
    Show();
    const CPoint mid = On(note, 0.5);
    const CMidiRect* item = ItemOf(note);
    const CRect r = roll->UnitsRectToClient(CRect(item->left + item->GetOwner()->left, item->top, item->right + item->GetOwner()->left, item->bottom));
    ASSERT_GE(r.Height(), 8);
    // The zones are bits: 1 for the left edge, 2 for the top, 4 for the right and 8 for the
    // bottom. The middle gives 15, all four together, and a point 20 pixels past the note gives 0.
    struct Case {
        CPoint p;
        int zone;
    } cases[] = {
        {CPoint(r.left + 2, mid.y), 1}, {CPoint(r.right - 3, mid.y), 4}, {CPoint(mid.x, r.top + 1), 2},
        {CPoint(mid.x, r.bottom - 2), 8}, {mid, 15},                      {CPoint(r.right + 20, mid.y), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(roll->NoteZoneAt(c.p, nullptr), c.zone);
    }
}

// Installs an event dialog that answers as told and notes the event it was shown.
struct ScriptedEventDialog {
    EMidiEventDialogResult answer = MIDI_EVENT_DIALOG_OK;
    // After a cancel or delete the event may no longer exist, so the pointer is then good only for
    // comparing. The time and channel are copied for that reason.
    CMidiTrackEvent* shown = nullptr;
    int calls = 0;
    int time = -1;     // the shown event's notated time and channel, noted while it lives
    int channel = -1;
    ScriptedEventDialog()
    {
        // The factory keeps a pointer to this object, so it must stay where it is until the
        // destructor takes the factory out again.
        SetMidiEventDialogFactory([this](CMidiTrackEvent& event, CWnd*, bool, int) {
            shown = &event;
            time = event.GetAbsoluteNotatedTime();
            channel = event.GetInstrument() ? event.GetInstrument()->GetChannel() : -1;
            ++calls;
            return answer;
        });
    }
    ~ScriptedEventDialog() { SetMidiEventDialogFactory(nullptr); }
};

// Collects afresh on every call, in bar order, so it can be asked again after each edit, undo or
// redo.
std::vector<CMidiProgramChange*> ProgramChanges(const CMidiTrack* track)
{
    std::vector<CMidiProgramChange*> found;
    for (int m = 0; m < track->GetMeasureCount(); ++m)
        for (int i = 0; i < track->GetMeasureByIndex(m)->GetEventCount(); ++i)
            if (auto* change = dynamic_cast<CMidiProgramChange*>(track->GetMeasureByIndex(m)->GetEvent(i)))
                found.push_back(change);
    return found;
}

TEST_F(PianoRoll, ProgramMarksSitInTheLowerHalfOfTheRulerInTheirChannelColour)
{
    CMidiInstrument* piano = doc.model.instruments.CreateInstrument();
    piano->SetChannel(3);
    // Each channel's colour has its own setting, at 1284 plus the channel. A distinctive colour
    // for channel 3 lets the pixel check below tell the mark from everything else.
    app.SetDword(1284 + 3, RGB(10, 200, 30));
    CMidiTrack* track = part->GetTrack(1);
    InsertProgramChangeEvent(doc.model.transaction, track->GetMeasureByIndex(1), piano, 240, true, 0);  // ticks from the bar's start
    InsertProgramChangeEvent(doc.model.transaction, track->GetMeasureByIndex(3), piano, 0, true, 0);
    AddNote(1, 0, 0, 120, 60);
    Show();
    ASSERT_EQ(roll->GetProgramLane().size(), roll->GetRows()[0].size()) << "one lane block per column";
    const int band = roll->GetTopBand();
    // These are the marks' absolute ticks: bar 1 starts at 480 and the first mark sits 240 further
    // on; bar 3 starts at 1440.
    struct Case {
        int tick;
    } cases[] = {{720}, {1440}};
    std::vector<CMidiRect*> marks;
    // The blocks are walked from the left, so marks[0] is the one at 720 and marks[1] the one at
    // 1440, matching the cases.
    for (const auto& block : roll->GetProgramLane())
        for (const auto& mark : block->GetItems())
            marks.push_back(mark.get());
    ASSERT_EQ(marks.size(), 2u);
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    screen.SelectObject(&bitmap);
    // Drawn off screen once, before any pixel is read.
    roll->OnDraw(&screen);
    for (size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(cases[i].tick);
        const CRect r = roll->GetProgramMarkRect(marks[i]);
        const int x = roll->UnitsToPoint(cases[i].tick, 0).x;
        EXPECT_EQ((r.left + r.right) / 2, x);
        EXPECT_EQ(r.top, band / 2);
        // Starting half way down the ruler and 0.55 of it high, the mark ends at about 1.05 times
        // the band, slightly inside the grid. Even so, a point just below the ruler must not hit
        // it.
        EXPECT_NEAR(r.bottom, band / 2 + 0.55 * band, 1);
        const CPoint inside(x, r.top + 2);
        EXPECT_EQ(roll->ProgramMarkAt(inside), marks[i]);
        EXPECT_EQ(screen.GetPixel(inside.x, inside.y), RGB(10, 200, 30));
        EXPECT_EQ(roll->ProgramMarkAt(CPoint(x, band + 2)), nullptr) << "the grid holds no marks";
    }
    // Hovered in notated time: the mark is the hover item, its tip the event's description.
    const CPoint over(roll->UnitsToPoint(720, 0).x, band / 2 + 2);
    // The two hover updates run as a pair on the same point: the general one first, then the one
    // for program marks.
    roll->UpdateHover(over);
    roll->UpdateProgramHover(over);
    EXPECT_EQ(roll->GetHoverItem(), marks[0]);
    EXPECT_EQ(marks[0]->GetHighlightCount(), 1);
    EXPECT_EQ(std::string(roll->GetTipText().GetString()), std::string(marks[0]->GetEvent()->GetDescription().GetString()));
    roll->UpdateHover(CPoint(over.x, band + 40));
    roll->UpdateProgramHover(CPoint(over.x, band + 40));
    EXPECT_EQ(marks[0]->GetHighlightCount(), 0) << "left again";
    roll->SetTimeMode(MIDI_TIME_PLAYED);
    // The point is worked out anew after the switch to played time, so it still lies over tick
    // 720.
    const CPoint played(roll->UnitsToPoint(720, 0).x, band / 2 + 2);
    roll->UpdateHover(played);
    roll->UpdateProgramHover(played);
    EXPECT_EQ(roll->GetHoverItem(), nullptr) << "played time shows no mark tips";
}

TEST_F(PianoRoll, ProgramChangeEditsTheOneAtTheCursorOrInsertsOneAsOneStep)
{
    CMidiInstrument* piano = doc.model.instruments.CreateInstrument();
    piano->SetChannel(2);
    piano->SetProgram(5);
    CMidiTrack* track = part->GetTrack(1);
    CMidiProgramChange* existing = InsertProgramChangeEvent(doc.model.transaction, track->GetMeasureByIndex(1), piano, 0, true, 0);
    ASSERT_NE(existing, nullptr);
    Show();
    ScriptedEventDialog dialog;
    // Both counts are taken after the setup, so the checks below see only what the commands add.
    const size_t actions = doc.model.history.GetCount();
    const int instruments = doc.model.instruments.GetCount();

    // On a position holding a change: that event opens, nothing is inserted.
    doc.model.song.SetPlayCursor(480);
    roll->SendMessage(WM_COMMAND, ID_MIDI_PROGRAM_CHANGE, 0);
    EXPECT_EQ(dialog.shown, existing);
    EXPECT_EQ(ProgramChanges(track).size(), 1u);
    EXPECT_EQ(doc.model.history.GetCount(), actions);

    // The order matters: cancel and delete must leave one change behind, so that only the final OK
    // brings the number to 2.
    struct Case {
        const char* name;
        EMidiEventDialogResult answer;
        int cursor;
        size_t changes;  // afterwards
    } cases[] = {
        {"cancel", MIDI_EVENT_DIALOG_CANCEL, 1000, 1},
        {"delete of a new one", MIDI_EVENT_DIALOG_DELETE, 1000, 1},
        {"ok", MIDI_EVENT_DIALOG_OK, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.answer = c.answer;
        // Reset so that the check after the command proves the dialog opened in this very case.
        dialog.shown = nullptr;
        doc.model.song.SetPlayCursor(c.cursor);
        roll->SendMessage(WM_COMMAND, ID_MIDI_PROGRAM_CHANGE, 0);
        ASSERT_NE(dialog.shown, nullptr);
        EXPECT_NE(dialog.shown, existing);
        EXPECT_EQ(ProgramChanges(track).size(), c.changes);
        // The inserted change uses the instrument already in force, so no case may add one, not
        // even for a moment that outlasts the dialog.
        EXPECT_EQ(doc.model.instruments.GetCount(), instruments);
    }
    // The new change carries the program and instrument in force before it.
    auto* added = dynamic_cast<CMidiProgramChange*>(dialog.shown);
    // The last case answered OK, so the event the dialog saw is now in the track and can be read.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetAbsoluteNotatedTime(), 1000);
    EXPECT_EQ(added->GetProgram(), 5);
    EXPECT_EQ(added->GetInstrument(), piano);
    // Three commands ran at tick 1000 but only one step was added; the refused insertions leave no
    // trace in the history.
    EXPECT_EQ(doc.model.history.GetCount(), actions + 1);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), 44181u);
    // The document hands the edit's hint to every view, this one too.
    ASSERT_FALSE(doc.delivered.empty());
    roll->OnMidiUpdate(nullptr, doc.delivered.back().code, nullptr);
    // Tick 1000 falls in the bar from 960 to 1440, which is index 2.
    ASSERT_EQ(roll->GetProgramLane()[2]->GetItems().size(), 1u) << "the lane shows it";
    ASSERT_TRUE(doc.model.history.Undo());
    EXPECT_EQ(ProgramChanges(track).size(), 1u);
    ASSERT_TRUE(doc.model.history.Redo());
    EXPECT_EQ(ProgramChanges(track).size(), 2u);

    // Delete on an existing change deletes it, undoably.
    dialog.answer = MIDI_EVENT_DIALOG_DELETE;
    doc.model.song.SetPlayCursor(480);
    roll->SendMessage(WM_COMMAND, ID_MIDI_PROGRAM_CHANGE, 0);
    EXPECT_EQ(ProgramChanges(track).size(), 1u);
    ASSERT_TRUE(doc.model.history.Undo());
    EXPECT_EQ(ProgramChanges(track).size(), 2u);

    // Played time mode: nothing opens.
    dialog.calls = 0;
    roll->SetTimeMode(MIDI_TIME_PLAYED);
    roll->SendMessage(WM_COMMAND, ID_MIDI_PROGRAM_CHANGE, 0);
    EXPECT_EQ(dialog.calls, 0);
}

TEST_F(PianoRoll, ProgramChangeOnAnEmptyTrackMakesTheChannelsInstrumentAndCancelTakesItBack)
{
    Show(2);
    ScriptedEventDialog dialog;
    dialog.answer = MIDI_EVENT_DIALOG_CANCEL;
    const int instruments = doc.model.instruments.GetCount();
    // Track 2 holds no program change to take an instrument from, so the channel chosen here
    // decides which one the new event gets.
    roll->SetVoiceSelection(4);
    doc.model.song.SetPlayCursor(-1);
    roll->SendMessage(WM_COMMAND, ID_MIDI_PROGRAM_CHANGE, 0);
    ASSERT_NE(dialog.shown, nullptr);
    // The cancelled event has been taken back by now, so the values noted by the dialog are
    // checked and not the event itself.
    EXPECT_EQ(dialog.channel, 4);
    EXPECT_EQ(dialog.time, 0) << "a cursor before the start counts as 0";
    EXPECT_TRUE(ProgramChanges(part->GetTrack(2)).empty());
    // The instrument made for the dialog has to go again along with the event.
    EXPECT_EQ(doc.model.instruments.GetCount(), instruments);
}

// Record and Record Virtual Drum Kit arm and disarm the view; the check marks follow.
TEST_F(PianoRoll, RecordCommandsArmTheViewAsTheDocumentsTarget)
{
    Show();
    CView* other = reinterpret_cast<CView*>(&doc);  // any other view: only compared
    // Asks the roll's own update handler, as a menu would, and returns whether the command is
    // enabled and whether it is checked.
    auto state = [&](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(roll, TRUE);
        return std::make_pair(ui.m_bEnabled != FALSE, ui.m_nCheck != 0);
    };
    // A command toggles. If the roll is already a target in the same mode, in either place, both
    // places are cleared, even when the other holds another view. Otherwise the roll becomes the
    // first and only target in the command's mode, so changing between input and kit takes one
    // command, not two.
    struct Step {
        const char* name;
        CView* first;   // the targets before the command (roll = this view)
        CView* second;
        bool kit;
        UINT command;
        CView* firstAfter;
        CView* secondAfter;
        bool kitAfter;
    } steps[] = {
        {"record arms", nullptr, nullptr, false, ID_MIDI_RECORD, roll, nullptr, false},
        {"record again disarms", roll, nullptr, false, ID_MIDI_RECORD, nullptr, nullptr, false},
        {"as second target too", other, roll, false, ID_MIDI_RECORD, nullptr, nullptr, false},
        {"record over the kit re-arms for input", roll, nullptr, true, ID_MIDI_RECORD, roll, nullptr, false},
        {"record over another view", other, nullptr, false, ID_MIDI_RECORD, roll, nullptr, false},
        {"kit arms", nullptr, nullptr, false, ID_MIDI_RECORD_DRUM_KIT, roll, nullptr, true},
        {"kit again disarms", roll, nullptr, true, ID_MIDI_RECORD_DRUM_KIT, nullptr, nullptr, false},
        {"kit over input", roll, nullptr, false, ID_MIDI_RECORD_DRUM_KIT, roll, nullptr, true},
        {"kit over another view's kit", other, nullptr, true, ID_MIDI_RECORD_DRUM_KIT, roll, nullptr, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Every step sets its own starting targets and does not depend on the outcome of the one
        // before.
        doc.SetRecordTargets(s.first, s.second, s.kit);
        roll->SendMessage(WM_COMMAND, s.command, 0);
        EXPECT_EQ(doc.targets[0], s.firstAfter);
        EXPECT_EQ(doc.targets[1], s.secondAfter);
        EXPECT_EQ(doc.drumKit, s.kitAfter);
        const bool armed = s.firstAfter == roll;
        // Both commands stay enabled, and at most one is checked: the one whose mode the view is
        // armed in.
        EXPECT_EQ(state(ID_MIDI_RECORD), std::make_pair(true, armed && !s.kitAfter));
        EXPECT_EQ(state(ID_MIDI_RECORD_DRUM_KIT), std::make_pair(true, armed && s.kitAfter));
    }
    // Without MIDI input (or the kit's engine) the commands are off and arm nothing.
    doc.SetRecordTargets(nullptr, nullptr, false);
    doc.canRecord = doc.canRecordDrumKit = false;
    EXPECT_FALSE(state(ID_MIDI_RECORD).first);
    EXPECT_FALSE(state(ID_MIDI_RECORD_DRUM_KIT).first);
    roll->SendMessage(WM_COMMAND, ID_MIDI_RECORD, 0);
    roll->SendMessage(WM_COMMAND, ID_MIDI_RECORD_DRUM_KIT, 0);
    EXPECT_EQ(doc.targets[0], nullptr);
    // A destroyed view is no target any more.
    doc.canRecordDrumKit = true;
    roll->SendMessage(WM_COMMAND, ID_MIDI_RECORD_DRUM_KIT, 0);
    ASSERT_EQ(doc.targets[0], roll);
    frame->DestroyWindow();
    g_frameDestroys = 1;
    // Lets pending messages run before the targets are read, so that the destruction has taken
    // full effect.
    AfxPumpPending();
    EXPECT_EQ(doc.targets[0], nullptr);
    EXPECT_FALSE(doc.drumKit);
}

// A picture of the roll for a person to look at.
TEST_F(PianoRoll, AScreenshotLandsInTheBuildTree)
{
    // Keys climb by three within a bar and by one from bar to bar, with velocities of 10, 40, 70
    // and 100, so the picture shows bars of four heights.
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 4; ++k)
            AddNote(1, m, k * 120, 100, 55 + 3 * k + m, 30 * k + 10);
    // One marked note over the others shows how a selected note is drawn.
    AddNote(1, 1, 0, 240, 60)->Mark();
    Show();
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    screen.SelectObject(&bitmap);
    roll->OnDraw(&screen);
    // Only the saving of the file is checked; the picture is not compared with anything.
    ASSERT_TRUE(bitmap.SaveAsPng(std::string(kantorel_test_paths::OutputDir()) + "/midi_piano_roll.png"));
}

}  // namespace
}  // namespace grid_test
