// The overview: the pitch scale of its cells, the first track slot, the commands' enabling and
// the row-label clicks, on a headless 800 x 600 client.
#include "tests/midi/views/GridViewFixture.h"

#include "midi/model/MidiEventClipboard.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiOverView.h"

namespace grid_test {
namespace {

// Records what an update handler asks for instead of changing a menu item or button. A check of -1
// means SetCheck was never called, and enabled turns false only through Enable(FALSE).
struct UiProbe : CCmdUI {
    bool enabled = true;
    int check = -1;
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int c) override { check = c; }
};

// Stands in for the edit dialogs so that no window opens. It keeps the address of each track whose
// dialog was asked for; the other two requests return false and leave their arguments alone.
class TrackDialogProbe : public IMidiEditDialogs {
public:
    std::vector<CMidiTrack*> shown;
    bool RunPasteSpecial(CMidiPart&, PasteSettings&, CWnd*) override { return false; }
    bool RunVelocityDuration(int&, int&, CWnd*) override { return false; }
    void RunTrackDialog(CMidiTrack& track, CWnd*) override { shown.push_back(&track); }
};

// Master track plus three tracks over four 4/4 bars; the song counts as arranged.
class Overview : public GridTestBase {
protected:
    void SetUp() override
    {
        SetUpSettings();
        SetMidiEditDialogs(&dialogs);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800), nullptr, 0));
        // Set before the view exists, so the view starts with the first track slot hidden.
        doc.model.song.SetArranged(true);
        part = doc.model.AddPart(3, 4);
        // Not deleted by the test: an MFC view deletes itself when its window is destroyed, which
        // happens along with top.
        view = new CMidiOverView;
        ASSERT_TRUE(CreateView(view, &top, "Overview"));
    }
    void TearDown() override
    {
        // The windows go first, while the dialogs and settings they may use are still there. The
        // dialog pointer is then reset because it refers to a member of this fixture, and the
        // clipboard is emptied so that no clip reaches the next test.
        top.DestroyWindow();
        SetMidiEditDialogs(nullptr);
        DeleteMidiEventClipboard();
        TearDownSettings();
    }
    // Gives the part to the view and lays it out. Tests add their notes before this call so that
    // the cells contain them.
    void Show()
    {
        view->SetPart(part);
        view->OnInitialUpdate();
    }
    // Sends a probe through the view's command routing, with the id choosing the handler. FALSE
    // keeps a command without a handler from being disabled automatically.
    UiProbe Update(UINT id)
    {
        UiProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(view, FALSE);
        return probe;
    }
    // The row is the track's index in the part, even while row 0 is hidden, and the column is the
    // measure. Neither is range checked, and the view must have been laid out by Show.
    const CMidiMeasureRect& Cell(int row, int column) const { return *view->GetRows()[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
    // A client point on the row's label.
    CPoint Label(int row) const { return CPoint(10, view->UnitsToPoint(0, (row - view->GetFirstRow()) * 256 + 128).y); }

    CWnd top;
    TrackDialogProbe dialogs;
    CMidiOverView* view = nullptr;
};

TEST_F(Overview, CellsScaleEachTrackToItsOwnKeyRange)
{
    AddNote(1, 0, 0, 120, 60);
    AddNote(1, 0, 240, 120, 71);
    AddNote(2, 0, 0, 120, 0);    // the bottom key of a wide range grows up into the cell
    AddNote(2, 0, 240, 120, 127);
    Show();
    // The low end lies two keys under the lowest note, 60 - 2 = 58, and the 256 units of the cell
    // are spread over high - low: 256 / (74 - 58) = 16 units per key. Keys 0 to 127 give a span of
    // 136, or about 1.88 units per key.
    struct Case {
        int row, low, high;
        double scale;
    } cases[] = {
        {1, 58, 74, 16.0},
        {2, -2, 134, 256.0 / 136},
        {3, -2, 14, 16.0},  // no notes: span 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const CMidiOverView::RowPitch& pitch = view->GetRowPitches()[static_cast<size_t>(c.row)];
        EXPECT_EQ(pitch.low, c.low);
        EXPECT_EQ(pitch.high, c.high);
        EXPECT_DOUBLE_EQ(pitch.scale, c.scale);
    }
    // A note reaches one key's height above and below its line. Key 60 sits at 256 - (60 - 58) *
    // 16 = 224, hence 208 to 240. Key 127 would be only 11 to 15, so it grows by 3 each way to 8
    // to 18.
    struct Item {
        int row, index;
        CRect rect;
    } items[] = {
        {1, 0, CRect(0, 208, 120, 240)},
        {1, 1, CRect(240, 32, 360, 64)},
        {2, 0, CRect(0, 246, 120, 256)},  // 250..254 grown by 3 and pushed up from the bottom
        {2, 1, CRect(240, 8, 360, 18)},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(testing::Message() << i.row << "/" << i.index);
        // Stops the test before the index below could run past the items.
        ASSERT_LT(static_cast<size_t>(i.index), Cell(i.row, 0).GetItems().size());
        EXPECT_EQ(CRect(*Cell(i.row, 0).GetItems()[static_cast<size_t>(i.index)]), i.rect);
    }
    EXPECT_TRUE(Cell(3, 0).GetItems().empty());
}

TEST_F(Overview, AZeroLengthNoteEndsTheCell)
{
    AddNote(1, 0, 0, 120, 60);
    AddNote(1, 0, 120, 0, 62);
    AddNote(1, 0, 240, 120, 64);
    AddNote(1, 1, 0, 120, 64);
    Show();
    // Only the note at 0 is left: the zero-length one at 120 gets no item and the one at 240 after
    // it is not reached. The next measure is filled as usual.
    EXPECT_EQ(Cell(1, 0).GetItems().size(), 1u);
    EXPECT_EQ(Cell(1, 1).GetItems().size(), 1u);
}

// A note held through every measure of a long part, as split pieces or as tied notes: each piece's
// item links to the next one's, and linking them walks each chain a bounded number of times per
// note (a walk ahead from every piece to the chain's end would take millions of steps here).
TEST_F(Overview, ANoteHeldThroughManyMeasuresLinksItsPiecesInLinearSteps)
{
    // Walking from every piece to the end would take about 3000 * 2999 / 2, some 4.5 million
    // steps, against the 12000 allowed below.
    constexpr int kMeasures = 3000;
    struct Case {
        const char* name;
        void (*link)(CMidiNote& from, CMidiNote& to);
    } cases[] = {
        {"split pieces", [](CMidiNote& from, CMidiNote& to) { from.SetContinuation(&to); }},
        {"tied notes", [](CMidiNote& from, CMidiNote& to) { from.SetTiedNote(&to); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a part of its own, so links made by the other case play no role.
        part = doc.model.AddPart(2, kMeasures);
        CMidiNote* previous = nullptr;
        for (int m = 0; m < kMeasures; ++m) {
            CMidiNote* piece = AddNote(1, m, 0, 120);
            if (previous)
                c.link(*previous, *piece);
            previous = piece;
        }
        Show();
        ASSERT_EQ(view->GetRows()[1].size(), static_cast<size_t>(kMeasures));
        // Stops one short, since the last piece has no successor. The asserts end the test at the
        // first broken link instead of reporting thousands.
        for (int m = 0; m + 1 < kMeasures; ++m) {
            ASSERT_EQ(Cell(1, m).GetItems().size(), 1u) << m;
            ASSERT_EQ(Cell(1, m).GetItems()[0]->GetNextPiece(), Cell(1, m + 1).GetItems()[0].get()) << m;
        }
        EXPECT_LE(view->GetChainWalkSteps(), 4LL * kMeasures);
    }
}

TEST_F(Overview, TheFirstTrackSlotFollowsTheSongsFlag)
{
    Show();
    EXPECT_FALSE(view->IsFirstTrackShown());
    UiProbe probe = Update(ID_MIDI_SHOW_TRACK_ZERO);
    EXPECT_TRUE(probe.enabled);
    EXPECT_EQ(probe.check, 0);
    // Switches the slot on, which moves the first visible row to 0 and sets the check mark.
    view->OnShowTrackZero();
    EXPECT_EQ(view->GetFirstRow(), 0);
    EXPECT_EQ(Update(ID_MIDI_SHOW_TRACK_ZERO).check, 1);

    // A single-track file: row 0 at once, the command greyed and checked.
    doc.model.song.SetArranged(false);
    // The first view has already been switched by the command, so a new one is needed to show that
    // the starting state comes from the flag.
    auto* other = new CMidiOverView;
    // The size is given before Create so that the view has it from the start.
    other->InjectClientSize(CSize(kWidth, kHeight));
    doc.AddView(other);
    ASSERT_TRUE(other->Create(nullptr, "Other", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &top, 2));
    other->SetPart(part);
    EXPECT_TRUE(other->IsFirstTrackShown());
    // Update is tied to the fixture's own view, so the second view gets its probe directly.
    UiProbe single;
    single.m_nID = ID_MIDI_SHOW_TRACK_ZERO;
    single.DoUpdate(other, FALSE);
    EXPECT_FALSE(single.enabled);
    EXPECT_EQ(single.check, 1);
}

TEST_F(Overview, CommandsFollowMarksModeAndPages)
{
    // The two notes are on different tracks, so marking one or both decides whether a single track
    // is marked.
    CMidiNote* a = AddNote(1, 0, 0, 120, 60);
    CMidiNote* b = AddNote(2, 0, 0, 120, 62);
    Show();
    CMidiPart* second = doc.model.AddPart(1, 1);
    struct Case {
        const char* name;
        std::function<void()> setup;
        UINT id;
        bool enabled;
    };
    // The order matters for the clipboard, which is not emptied between cases: the empty paste has
    // to come before the first case that copies. The later played-time case does have a clip, so
    // only the time mode can disable it.
    const Case cases[] = {
        {"copy without marks", [] {}, ID_MIDI_EDIT_COPY, false},
        {"cut without marks", [] {}, ID_MIDI_EDIT_CUT, false},
        {"delete track without marks", [] {}, ID_MIDI_DELETE_TRACK, false},
        {"copy with a mark", [&] { a->Mark(); }, ID_MIDI_EDIT_COPY, true},
        {"delete with a mark", [&] { a->Mark(); }, ID_MIDI_EDIT_DELETE, true},
        {"velocity with a mark", [&] { a->Mark(); }, ID_MIDI_VELOCITY_DURATION, true},
        {"delete track with one marked track", [&] { a->Mark(); }, ID_MIDI_DELETE_TRACK, true},
        {"delete track with two", [&] { a->Mark(); b->Mark(); }, ID_MIDI_DELETE_TRACK, false},
        {"cut in played time", [&] { a->Mark(); view->SetTimeMode(MIDI_TIME_PLAYED); }, ID_MIDI_EDIT_CUT, false},
        {"paste with an empty clipboard", [] {}, ID_MIDI_EDIT_PASTE, false},
        {"paste with a clip", [&] { a->Mark(); ASSERT_TRUE(CopyMarkedPart(part)); }, ID_MIDI_EDIT_PASTE, true},
        {"paste special in played time", [&] { a->Mark(); ASSERT_TRUE(CopyMarkedPart(part)); view->SetTimeMode(MIDI_TIME_PLAYED); },
         ID_MIDI_PASTE_SPECIAL, false},
        {"previous page on the first part", [] {}, ID_MIDI_PREVIOUS_PAGE, false},
        {"next page on the first part", [] {}, ID_MIDI_NEXT_PAGE, true},
        {"next page on the last part", [&] { view->SetPart(second); }, ID_MIDI_NEXT_PAGE, false},
        {"previous page on the last part", [&] { view->SetPart(second); }, ID_MIDI_PREVIOUS_PAGE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs after the layout, so the handlers must look at marks, mode and part as they are at
        // the time of the update.
        c.setup();
        EXPECT_EQ(Update(c.id).enabled, c.enabled);
        // Undoes whatever the setup changed in marks, time mode and part, so that the next case
        // starts from the same state.
        doc.model.song.UnmarkAll(true);
        view->SetTimeMode(MIDI_TIME_NOTATED);
        view->SetPart(part);
    }
}

TEST_F(Overview, CutAndPasteDoNothingInPlayedTime)
{
    // With a mark and a copied clip in place, cut, delete and paste all have something to work on,
    // and only the time mode can hold them back.
    AddNote(1, 0, 0, 120, 60)->Mark();
    Show();
    ASSERT_TRUE(CopyMarkedPart(part));
    view->SetTimeMode(MIDI_TIME_PLAYED);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_CUT, 0);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_DELETE, 0);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_PASTE, 0);
    EXPECT_EQ(doc.model.history.GetCount(), 0u);
    // The same delete now makes one history entry, which shows that the mode alone stopped it
    // before.
    view->SetTimeMode(MIDI_TIME_NOTATED);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_DELETE, 0);
    EXPECT_EQ(doc.model.history.GetCount(), 1u);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), 44183u);
}

TEST_F(Overview, RowLabelClicksMarkOpenAndShowTheTrack)
{
    CMidiNote* a = AddNote(1, 0, 0, 120, 60);
    CMidiNote* b = AddNote(2, 0, 0, 120, 62);
    Show();
    // Marks another track first, so that the click has something to clear.
    b->Mark();
    // With row 0 hidden, row 1 is the top one, and its label is hit at (1 - 1) * 256 + 128 = 128
    // units, halfway down the row.
    view->OnLButtonUp(0, Label(1));
    EXPECT_TRUE(a->IsMarked());
    EXPECT_FALSE(b->IsMarked()) << "the release marks only that track";
    EXPECT_EQ(view->FindSingleMarkedTrack(), part->GetTrack(1));

    // Row 2 is the second visible row, so the view has to add the hidden row back to arrive at
    // track 2.
    view->OnLButtonDblClk(0, Label(2));
    ASSERT_EQ(doc.opened.size(), 1u);
    EXPECT_EQ(doc.opened[0].kind, 0);
    EXPECT_EQ(doc.opened[0].track, part->GetTrack(2));

    view->OnRButtonUp(0, Label(3));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], part->GetTrack(3));
    // The height is the same as before and only x differs, so the horizontal position is what
    // tells label from grid.
    view->OnRButtonUp(0, CPoint(400, Label(3).y));
    EXPECT_EQ(dialogs.shown.size(), 1u) << "a click on the grid is not a label click";
}

TEST_F(Overview, DeleteTrackRemovesTheSingleMarkedTrackAsOneStep)
{
    AddNote(2, 0, 0, 120, 62)->Mark();
    Show();
    // Kept only to compare addresses after the deletion; it is not dereferenced.
    const CMidiTrack* gone = part->GetTrack(2);
    view->SendMessage(WM_COMMAND, ID_MIDI_DELETE_TRACK, 0);
    ASSERT_EQ(part->GetTrackCount(), 3);
    // Track 3 has moved up, so index 2 is still valid but holds another track.
    EXPECT_NE(part->GetTrack(2), gone);
    EXPECT_EQ(doc.model.history.GetCount(), 1u);
    ASSERT_TRUE(doc.model.history.Undo());
    EXPECT_EQ(part->GetTrackCount(), 4);
}

// A picture of the overview for a person to look at.
TEST_F(Overview, AScreenshotLandsInTheBuildTree)
{
    // Spreads the notes over tracks 1 to 3 in turn: measure 2, k = 3 goes to track 1 + 5 % 3 = 3
    // with key 48 + 15 + 2 = 65. A length of 100 in steps of 120 leaves gaps between neighbours.
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 4; ++k)
            AddNote(1 + (m + k) % 3, m, k * 120, 100, 48 + 5 * k + m);
    AddNote(1, 1, 0, 240, 60)->Mark();
    Show();
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    // The bitmap has to be selected before OnDraw, or the drawing would not land in it.
    screen.SelectObject(&bitmap);
    view->OnDraw(&screen);
    // A point near the bottom right corner must be white; this is the one check on what was drawn,
    // and the rest is left to the eye.
    EXPECT_EQ(COLORREF(0xFFFFFF), screen.GetPixel(kWidth - 5, kHeight - 5));
    ASSERT_TRUE(bitmap.SaveAsPng(std::string(kantorel_test_paths::OutputDir()) + "/midi_overview.png"));
}

}  // namespace
}  // namespace grid_test
