// Mouse handling of the grid view on the headless display: resize zones, hover and tooltip text,
// the play-cursor click, bands, the row drag, zoom mode and shuttle mode, auto-scroll steps and
// the Undo and Redo updates.
#include "tests/midi/views/GridViewFixture.h"

#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "platform/ui/ControlBar.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Frame.h"
#include "ui/palettebar/PaletteManager.h"

#include <functional>

namespace grid_test {
namespace {

// Mouse messages go to the grid view either directly, through Click and SendMessage, or through
// the headless display where capture, timers or the tooltip matter. Results are read from the
// view, the song, the undo history and the hints the document recorded. The grid starts at client
// (50, 20), and at the initial zoom a bar of 480 ticks is 84 pixels wide and a row 64 pixels high,
// which is where most coordinates come from. Shuttle mode, tool mode and the dialog factories
// outlive a test, so TearDown resets them.
class GridMouseTest : public GridViewTest {
protected:
    // The resets stand here and not at the end of the tests because a failed ASSERT leaves the
    // test body early. Dropping the factories also matters because some of them capture locals of
    // a test by reference.
    void TearDown() override
    {
        GetPaletteManager().SetToolMode(0x800, 0);
        CMidiViewBase::ShuttleMode() = false;
        SetMidiSystemDialogFactory({});
        SetMidiFileDialogFactory({});
        SetMidiSelectionDialogFactory({});
        GridViewTest::TearDown();
    }
    // Press, move and release are handled before SendMessage returns, so the caller can check the
    // result at once. The move carries MK_LBUTTON so that it counts as a drag, and it comes before
    // the release to give a band or an edge its end point.
    void Click(CPoint down, CPoint up)
    {
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }
    void Click(CPoint at) { Click(at, at); }
    // Searches every hint recorded so far, so a match may also stem from a step before the click.
    bool Delivered(int code) const
    {
        for (const DeliveredHint& h : doc.delivered)
            if (h.code == code)
                return true;
        return false;
    }
};

TEST_F(GridMouseTest, TheTopBandsLowerEdgeShowsTheResizeCursorFromTwoPixelsAbove)
{
    ShowPart();
    struct Case {
        int y;
        UINT cursor;
        int rowResize;
    };
    // y = 21 and below lie in the grid.
    for (const Case c : {Case{20, 32645, 0}, Case{18, 32645, 0}, Case{22, 32512, -1}, Case{21, 32512, -1}, Case{17, 32512, -1}}) {
        // UpdateHover works out the resize index that the next line reads, so it has to come
        // first.
        EXPECT_EQ(c.cursor, view->UpdateHover(CPoint(170, c.y))) << c.y;
        EXPECT_EQ(c.rowResize, view->GetRowResizeIndex()) << c.y;
    }
    // The left band's right edge, and a bar's right edge in the ruler.
    EXPECT_EQ(32644u, view->UpdateHover(CPoint(49, 100)));
    // Index 0 is the edge of the label band, and index 1 the right edge of the first bar at x =
    // 134. The pointer at 135 shows that one pixel past the edge still hits.
    EXPECT_EQ(0, view->GetColumnResizeIndex());
    EXPECT_EQ(32644u, view->UpdateHover(CPoint(50 + 84 + 1, 10)));
    EXPECT_EQ(1, view->GetColumnResizeIndex());
}

TEST_F(GridMouseTest, HoverHighlightsTheItemAndLeavingKeepsTheTipText)
{
    CMidiNote* first = AddNote(1, 0, 0, 240, 60);
    AddNote(1, 0, 240, 240, 62);
    ShowPart();
    // Row 1 is units 256..512, the notes 64..192 inside it: client y 20 + 96 = 116.
    view->UpdateHover(CPoint(50 + 10, 116));
    ASSERT_NE(nullptr, view->GetHoverItem());
    EXPECT_EQ(first, view->GetHoverItem()->GetEvent());
    EXPECT_EQ(1, view->GetHoverItem()->GetHighlightCount());
    EXPECT_EQ(CString("note 60"), view->GetTipText());
    // Kept because GetHoverItem turns null once the pointer leaves, while the item itself still
    // has to show that its highlight was taken back.
    CMidiRect* item = view->GetHoverItem();
    view->UpdateHover(CPoint(50 + 10, 300));
    EXPECT_EQ(nullptr, view->GetHoverItem());
    EXPECT_EQ(0, item->GetHighlightCount());
    EXPECT_EQ(CString("note 60"), view->GetTipText());
    // Fifty pixels are tick 285, inside the second note's 240 to 480.
    view->UpdateHover(CPoint(50 + 50, 116));
    EXPECT_EQ(CString("note 62"), view->GetTipText());
}

TEST_F(GridMouseTest, TheTooltipShowsTheHoverTextAndGoesWhenTheTextIsCleared)
{
    CVirtualClock clock;
    // The clock lives on the stack, so the pointer set here must be taken back before the test
    // returns.
    SetUiClock(&clock);
    AddNote(1, 0, 0, 240, 60);
    AddNote(1, 0, 240, 240, 62);
    ShowPart();
    top.ShowWindow(SW_SHOW);
    AfxPumpPending();
    CToolTipCtrl& tip = view->GetToolTip();
    ASSERT_NE(nullptr, tip.m_hWnd);
    // Moves the virtual clock on and pumps the messages, so that timers which have come due run
    // before the tip is read. A hidden tip gives an empty string.
    auto shown = [&]() {
        clock.Advance(10);
        AfxPumpPending();
        CString text;
        if (tip.IsWindowVisible())
            tip.GetWindowText(text);
        return std::string(text);
    };
    // The point is passed by value, so converting it to screen coordinates leaves the caller's
    // point alone. The move goes through the display and not through SendMessage, so it takes the
    // path of real pointer input.
    auto moveTo = [&](CPoint client) {
        view->ClientToScreen(&client);
        display.InjectMouseMove(client);
        AfxPumpPending();
    };
    EXPECT_EQ("", shown());
    moveTo(CPoint(50 + 10, 116));
    EXPECT_EQ("note 60", shown());
    moveTo(CPoint(50 + 50, 116));
    EXPECT_EQ("note 62", shown());
    // Off every item the last text stays; a view that clears it hides the tip.
    moveTo(CPoint(50 + 10, 300));
    EXPECT_EQ("note 62", shown());
    // An empty text is what hides the tip; the hover itself has not changed.
    view->SetTipText(CString(), false);
    EXPECT_EQ("", shown());
    moveTo(CPoint(50 + 12, 116));
    EXPECT_EQ("note 60", shown());
    SetUiClock(nullptr);
}

TEST_F(GridMouseTest, APlainClickSnapsThePlayCursorUnmarksTheSongAndTellsTheViews)
{
    CMidiNote* note = AddNote(1, 0, 0, 120);
    note->Mark();
    ShowPart();
    // At zoom 1.0 a pixel is a tick, so the click at x = 50 + 89 means tick 89, which the eighth
    // grid of 60 snaps to 60.
    view->SetZoomX(1.0);
    view->SetTimeMode(MIDI_TIME_PLAYED);
    Click(CPoint(50 + 89, 300));
    EXPECT_FALSE(view->IsBanding());
    EXPECT_EQ(60, doc.model.song.GetPlayCursor());
    EXPECT_FALSE(note->IsMarked());
    // The click has to deliver both codes: the play cursor moved and the marking changed in the
    // same gesture.
    EXPECT_TRUE(Delivered(10));
    EXPECT_TRUE(Delivered(12));
}

TEST_F(GridMouseTest, ABandMarksWhatItTouchesAndPutsTheCursorAtTheEarliest)
{
    // At zoom 1.0, a covers x 100 to 200 of the grid in row 1, and b, in the second bar, covers
    // 530 to 630 in row 2. The third note starts at 1440, far to the right of the band.
    CMidiNote* a = AddNote(1, 0, 100, 100);
    CMidiNote* b = AddNote(2, 1, 50, 100);
    CMidiNote* outside = AddNote(1, 3, 0, 100);
    ShowPart();
    view->SetZoomX(1.0);
    // From inside a's bar across to b's bar and row.
    Click(CPoint(50 + 150, 20 + 64 + 20), CPoint(50 + 480 + 60, 20 + 128 + 40));
    EXPECT_TRUE(a->IsMarked());
    EXPECT_TRUE(b->IsMarked());
    EXPECT_FALSE(outside->IsMarked());
    // The earliest marked note counts, not the press at 150: tick 100 lies 40 from 60 and 20 from
    // 120.
    EXPECT_EQ(120, doc.model.song.GetPlayCursor());  // 100 snapped to the eighth grid
    EXPECT_TRUE(Delivered(10));
    EXPECT_FALSE(view->IsBanding());
}

TEST_F(GridMouseTest, DraggingTheThirdRowsEdgeScalesEveryRow)
{
    ShowPart();
    const double z = view->GetZoomY();
    // The lower edge of the third row lies three rows of 256 units below the top band; at the
    // initial zoom of 0.25 that is y = 20 + 192 = 212.
    const int edge = 20 + static_cast<int>(3 * 256 * z);
    ASSERT_EQ(32645u, view->UpdateHover(CPoint(10, edge)));
    // The index counts the rows above the edge, and the drag is divided by it.
    ASSERT_EQ(3, view->GetRowResizeIndex());
    Click(CPoint(10, edge), CPoint(10, edge + 30));
    // At zoom 0.25, 30 pixels are 120 units, or 40 for each of the three rows. A row thus grows
    // from 256 to 296 units' worth of pixels, and the zoom becomes 296 x 0.25 / 256 = 0.2890625.
    // The dragged edge so stays under the pointer.
    EXPECT_DOUBLE_EQ((static_cast<int>(30 / z) / 3.0 + 256) * z / 256, view->GetZoomY());
}

TEST_F(GridMouseTest, ZoomModeTogglesWithItsCommandAndZoomsOnClicks)
{
    CPaletteManager& palettes = GetPaletteManager();
    // Gives the palette a known tool before zoom mode is switched on; the last check expects the
    // same tool back when it is switched off.
    palettes.SetToolMode(0x30BF58, 0x8);
    view->SendMessage(WM_COMMAND, ID_MIDI_ZOOM_MODE, 0);
    EXPECT_TRUE(CMidiViewBase::IsZoomMode());
    ShowPart();
    // The factors below are all measured from these two values, so they must be read after
    // ShowPart and before the first click.
    const double zx = view->GetZoomX(), zy = view->GetZoomY();
    // A 5 x 50 band is a click: zoom in by 1.5 about the pointer.
    Click(CPoint(300, 100), CPoint(305, 150));
    EXPECT_DOUBLE_EQ(zx * 1.5, view->GetZoomX());
    EXPECT_DOUBLE_EQ(zy * 1.5, view->GetZoomY());
    // The ruler zooms across only, the row labels down only; the right button zooms out.
    Click(CPoint(300, 10));
    // The second step multiplies again, 1.5 x 1.5 = 2.25, while the vertical zoom keeps its 1.5.
    EXPECT_DOUBLE_EQ(zx * 2.25, view->GetZoomX());
    EXPECT_DOUBLE_EQ(zy * 1.5, view->GetZoomY());
    // At x = 20 the pointer is over the row labels, so only the vertical zoom is divided by 1.5,
    // which brings it back to its starting value.
    view->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 300));
    EXPECT_DOUBLE_EQ(zx * 2.25, view->GetZoomX());
    EXPECT_DOUBLE_EQ(zy, view->GetZoomY());
    // In zoom mode nothing is hovered.
    view->UpdateHover(CPoint(300, 100));
    EXPECT_EQ(nullptr, view->GetHoverItem());
    view->SendMessage(WM_COMMAND, ID_MIDI_ZOOM_MODE, 0);
    EXPECT_FALSE(CMidiViewBase::IsZoomMode());
    EXPECT_EQ(0x8u, palettes.GetToolMode() & 0x30BF58);
}

TEST_F(GridMouseTest, ShuttleModeTogglesWithItsCheckAndTurningItOffErasesTheLine)
{
    ShowPart();
    view->SendMessage(WM_COMMAND, ID_MIDI_SHUTTLE_MODE, 0);
    EXPECT_TRUE(CMidiViewBase::ShuttleMode());
    // Puts a play line at tick 480, so that there is something for the second command to erase.
    view->MovePlayLine(480, true, 2);
    ASSERT_EQ(480, view->GetPlayPosition());
    view->SendMessage(WM_COMMAND, ID_MIDI_SHUTTLE_MODE, 0);
    EXPECT_FALSE(CMidiViewBase::ShuttleMode());
    // The position -1 means that no play line is drawn.
    EXPECT_EQ(-1, view->GetPlayPosition());
    // Without a player a press in shuttle mode starts nothing but the shuttle drag.
    CMidiViewBase::ShuttleMode() = true;
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 100));
    EXPECT_TRUE(view->IsShuttling());
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 100));
    EXPECT_FALSE(view->IsShuttling());
}

TEST_F(GridMouseTest, AutoScrollStepsHalveTheDistanceOneAxisAtATime)
{
    while (part->GetSystemCount() < 60) part->AppendSystem(true);
    ShowPart();
    // The larger row height makes the content taller than the window, and the sixty bars make it
    // wider; otherwise there would be nothing to scroll. UpdateScrollSizes must follow, since
    // positions are limited by the sizes it computes.
    view->SetZoomY(2.0);
    view->UpdateScrollSizes();
    struct Case {
        CPoint scroll, pointer;
        CSize step;
    };
    // A step is half the distance the pointer lies outside the grid: from x = 20 to the grid's
    // left edge at 50 are 30 pixels, so -15. It never scrolls past the start: at scroll 10 a
    // pointer at x = 0 would give -25 but yields -10. With the pointer beyond both the right and
    // the bottom edge, only the horizontal step is taken.
    const Case cases[] = {
        {{0, 0}, {400, 300}, {0, 0}},      {{0, 0}, {20, 300}, {0, 0}},     {{100, 0}, {20, 300}, {-15, 0}},
        {{10, 0}, {0, 300}, {-10, 0}},     {{0, 0}, {840, 300}, {20, 0}},   {{0, 0}, {840, 700}, {20, 0}},
        {{0, 0}, {400, 641}, {0, 20}},     {{0, 40}, {400, 0}, {0, -10}},   {{0, 4}, {400, 0}, {0, -4}},
    };
    for (const Case& c : cases) {
        // The scroll position limits the step, so it has to be set before the step is asked for.
        view->ScrollToPosition(c.scroll.x, c.scroll.y);
        EXPECT_EQ(c.step, view->GetAutoScrollStep(c.pointer.x, c.pointer.y)) << c.pointer.x << "," << c.pointer.y;
    }
}

// The bar's metre and the tempo and key events of its measures.
std::string BarState(CMidiSystem& bar)
{
    // The metre comes first so that tests can demand it at position 0 of the text.
    std::string text = std::to_string(bar.GetNumerator()) + "/" + std::to_string(bar.GetDenominator());
    for (int i = 0; i < bar.GetSlotCount(); ++i)
        if (CMidiMeasure* measure = bar.GetTrackMeasureAt(i))
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                // A slot number and a colon precede the value, so a search for ":90" finds the
                // tempo in whichever slot holds it; a key is found the same way as ":2,1", key and
                // then mode.
                if (auto* tempo = dynamic_cast<CMidiTempo*>(measure->GetEvent(e)))
                    text += " bpm " + std::to_string(i) + ":" + std::to_string(tempo->GetBpm());
                if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(measure->GetEvent(e)))
                    text += " key " + std::to_string(i) + ":" + std::to_string(key->GetKey()) + "," + std::to_string(key->GetMode());
            }
    return text;
}

TEST_F(GridMouseTest, DoubleClicksOpenTheFileAndBarDialogsWhoseOkIsOneUndoableAction)
{
    ShowPart();
    struct EnableProbe : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    };
    // Answers as the menu would: the view's update handler may switch the probe off, and without a
    // handler it stays enabled.
    const auto enabled = [this](UINT id) {
        EnableProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(view, FALSE);
        return probe.enabled;
    };
    // Without dialogs the commands are disabled and a double click changes nothing.
    EXPECT_FALSE(enabled(ID_MIDI_FILE_SETTINGS));
    EXPECT_FALSE(enabled(ID_MIDI_SELECT));
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50 + 84 + 10, 10));
    EXPECT_FALSE(doc.model.history.CanUndo());

    // Records each dialog in the order of opening; a question mark in an entry means that the
    // factory got the wrong object or view.
    std::vector<std::string> opened;
    bool ok = false;
    // Returning false stands for Cancel, so the file dialog opens here without changing anything.
    SetMidiFileDialogFactory([&](CMidiPart& p, CView* v, SMidiBarSettings&) {
        opened.push_back(&p == part && v == view ? "file" : "file?");
        return false;
    });
    SetMidiSelectionDialogFactory([&](CMidi& song, CView* v) { opened.push_back(&song == &doc.model.song && v == view ? "select" : "select?"); });
    SetMidiSystemDialogFactory([&](CMidiSystem& bar, CView* v, SMidiBarSettings& values) {
        opened.push_back(v == view ? "bar " + std::to_string(bar.GetIndex()) : "bar?");
        // The dialog starts with the bar's present values as list indexes: 3 and 2 mean 4/4, the
        // numerator being index + 1 and the denominator 2 to the power of the index.
        EXPECT_EQ(3, values.numeratorIndex);
        EXPECT_EQ(2, values.denominatorIndex);
        // Index 2 is numerator 3, index 3 is denominator 8, and key index 9 lies two above the
        // middle index 7, so two sharps. The values are written even when ok is false, which makes
        // the cancelled run prove that they are thrown away.
        values = SMidiBarSettings{90, 2, 3, 9, 1};  // 3/8, two sharps minor, 90 bpm
        return ok;
    });
    EXPECT_TRUE(enabled(ID_MIDI_FILE_SETTINGS));
    EXPECT_TRUE(enabled(ID_MIDI_SELECT));
    view->SendMessage(WM_COMMAND, ID_MIDI_SELECT, 0);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));  // the corner
    // The double click at 50 + 84 + 10 falls ten pixels into this second bar, whose index is 1.
    CMidiSystem* bar = part->GetFirstSystem()->GetNext();
    // Taken before the first double click, as the reference for both the cancelled dialog and the
    // undo.
    const std::string before = BarState(*bar);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50 + 84 + 10, 10));  // bar 2, cancelled
    EXPECT_EQ((std::vector<std::string>{"select", "file", "bar 1"}), opened);
    EXPECT_FALSE(doc.model.history.CanUndo());
    EXPECT_EQ(before, BarState(*bar));

    ok = true;
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50 + 84 + 10, 10));
    const std::string changed = BarState(*bar);
    // Position 0, not merely found, because the metre opens the text.
    EXPECT_EQ(0u, changed.find("3/8")) << changed;
    EXPECT_NE(std::string::npos, changed.find(":90")) << changed;
    EXPECT_NE(std::string::npos, changed.find(":2,1")) << changed;
    EXPECT_EQ(44069u, doc.model.history.GetUndoLabelId());
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(before, BarState(*bar));
    // One undo has emptied the history, so metre, key and tempo were changed in a single action.
    EXPECT_FALSE(doc.model.history.CanUndo());
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(changed, BarState(*bar));
    // Beside the last bar there is nothing to edit.
    opened.clear();
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(790, 10));
    EXPECT_TRUE(opened.empty());
}

// The OK of the bar settings and of the file settings re-links the part's channel events to the
// instruments of the program changes before them, inside the one action the undo takes back.
TEST_F(GridMouseTest, BarAndFileSettingsReassignTheInstrumentsInTheirAction)
{
    CMidiInstrument* piano = doc.model.instruments.CreateInstrument();
    CMidiInstrument* organ = doc.model.instruments.CreateInstrument();
    piano->SetChannel(0);
    organ->SetChannel(0);
    // The program change sits in track 1 at the first tick, while the notes are in track 2. Both
    // instruments share channel 0, so the link has to be found across tracks by channel.
    ASSERT_NE(nullptr, InsertProgramChangeEvent(doc.model.transaction, part->GetTrack(1)->GetFirstMeasure(), piano, 0, false, 0));
    CMidiNote* before = AddNote(2, 0, 0, 120);
    CMidiNote* after = AddNote(2, 1, 0, 120);
    // Both notes start with the instrument that does not match the program change; otherwise the
    // re-linking to piano would leave no trace.
    before->SetInstrument(organ);
    after->SetInstrument(organ);
    ShowPart();
    // The generic first parameter lets one lambda serve both factories, which pass a bar in one
    // case and the part in the other.
    const auto ok = [](auto&&, CView*, SMidiBarSettings& values) {
        // The last value, 120, equals the song's present time base, so the file settings change
        // only the first bar here.
        values = SMidiBarSettings{90, 2, 3, 9, 1, 120};
        return true;
    };
    SetMidiSystemDialogFactory(ok);
    SetMidiFileDialogFactory(ok);
    struct Case {
        const char* name;
        UINT label;
        std::function<void()> edit;
    } cases[] = {
        {"bar settings", 44069, [&] { view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50 + 84 + 10, 10)); }},
        {"file settings", 44201, [&] { view->SendMessage(WM_COMMAND, ID_MIDI_FILE_SETTINGS, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_EQ(c.label, doc.model.history.GetUndoLabelId());
        // Both notes follow the change: the one at its tick comes later in track order.
        EXPECT_EQ(piano, before->GetInstrument());
        EXPECT_EQ(piano, after->GetInstrument());
        // Besides checking the undo, this puts both notes back to organ, the state from which the
        // next case has to start.
        view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
        EXPECT_EQ(organ, before->GetInstrument());
        EXPECT_EQ(organ, after->GetInstrument());
    }
}

TEST_F(GridMouseTest, FileSettingsChangeTheFirstBarAndTheTimeBaseAsOneAction)
{
    ShowPart();
    SetMidiFileDialogFactory([](CMidiPart&, CView*, SMidiBarSettings& values) {
        EXPECT_EQ(120, values.division);
        // The time base doubles from 120 to 240. Key index 6 is one below the middle index 7,
        // which gives the -1 looked for below.
        values = SMidiBarSettings{100, 2, 2, 6, 0, 240};  // 3/4, one flat, 100 bpm, 240 a quarter
        return true;
    });
    CMidiSystem* first = part->GetFirstSystem();
    const std::string before = BarState(*first);
    view->SendMessage(WM_COMMAND, ID_MIDI_FILE_SETTINGS, 0);
    EXPECT_EQ(44201u, doc.model.history.GetUndoLabelId());
    // The time base belongs to the song and not to the bar, so BarState does not show it and it is
    // checked on its own.
    EXPECT_EQ(240, doc.model.song.GetDivision());
    const std::string changed = BarState(*first);
    EXPECT_EQ(0u, changed.find("3/4")) << changed;
    EXPECT_NE(std::string::npos, changed.find(":100")) << changed;
    EXPECT_NE(std::string::npos, changed.find(":-1,0")) << changed;
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(120, doc.model.song.GetDivision());
    EXPECT_EQ(before, BarState(*first));
    // Nothing is left to undo, so the bar's values and the time base went into the same action.
    EXPECT_FALSE(doc.model.history.CanUndo());
}

TEST_F(GridMouseTest, UndoAndRedoFollowTheHistory)
{
    ShowPart();
    struct EnableProbe : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    };
    const auto enabled = [this](UINT id) {
        EnableProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(view, FALSE);
        return probe.enabled;
    };
    EXPECT_FALSE(enabled(ID_MIDI_EDIT_UNDO));
    EXPECT_FALSE(enabled(ID_MIDI_EDIT_REDO));
    CMidiNote* note = AddNote(1, 0, 0, 120);
    // Begin and End enclose the deletion, which makes it one entry in the history under the given
    // label.
    doc.model.transaction.Begin(44182);
    note->Delete(doc.model.transaction);
    doc.model.transaction.End();
    EXPECT_TRUE(enabled(ID_MIDI_EDIT_UNDO));
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    // The undone deletion must have put an event back into the measure, beyond merely enabling the
    // command.
    EXPECT_GT(part->GetTrack(1)->GetMeasureByIndex(0)->GetEventCount(), 0);
    EXPECT_TRUE(enabled(ID_MIDI_EDIT_REDO));
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    // The only undone action has been redone, so the command has nothing left to offer.
    EXPECT_FALSE(enabled(ID_MIDI_EDIT_REDO));
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

TEST_F(GridViewTest, NoteEditsOfAMidiOnlyNoteAreOneUndoableActionEachAndKeepATick)
{
    ShowPart();
    view->SetTimeMode(MIDI_TIME_PLAYED);
    CMidiNote* note = AddNote(1, 0, 100, 200);
    struct Case {
        int kind, value;
        int start, length;  // after the edit
    };
    // Every case starts from a note at tick 100 with length 200, so its end is at 300. A new start
    // of 150 leaves 150 ticks; a start of 300 would leave 0 and is raised to 1.
    const Case cases[] = {
        {44152, 150, 150, 150},  // start later, the end stays
        {44153, 400, 100, 300},  // a new end
        {44154, 240, 240, 200},  // moved, the length stays
        {44152, 300, 300, 1},    // a start past the end keeps one tick
        {44153, 50, 100, 1},     // an end before the start keeps one tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(view->ApplyNoteEdit(note, c.kind, c.value));
        // The note is looked up at its expected start, so this also proves that it was moved
        // there; the pointer passed to the edit is not relied on afterwards.
        CMidiNote* edited = dynamic_cast<CMidiNote*>(part->GetTrack(1)->GetMeasureByIndex(0)->FindFirstEventAt(c.start, false));
        ASSERT_NE(nullptr, edited);
        EXPECT_EQ(c.length, edited->GetFullLength(0));
        // The kind of edit also serves as the label of its undo action.
        EXPECT_EQ(static_cast<UINT>(c.kind), doc.model.history.GetUndoLabelId());
        ASSERT_TRUE(doc.model.history.Undo());
        CMidiNote* back = dynamic_cast<CMidiNote*>(part->GetTrack(1)->GetMeasureByIndex(0)->FindFirstEventAt(100, false));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(200, back->GetFullLength(0));
        // Redo and a second undo show that the action can be repeated, and leave the note at 100
        // with length 200 for the next case.
        ASSERT_TRUE(doc.model.history.Redo());
        ASSERT_TRUE(doc.model.history.Undo());
        note = back;
    }
    // An edit to where the note already is changes nothing.
    EXPECT_FALSE(view->ApplyNoteEdit(note, 44154, 100));
    EXPECT_FALSE(view->ApplyNoteEdit(nullptr, 44154, 100));
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

TEST_F(GridViewTest, TheStatusBarShowsTheTimeUnderThePointer)
{
    // The application object gives the view a main window to find, and with it the status bar
    // whose pane is checked.
    CWinApp program;
    auto* main = new CFrameWnd;
    ASSERT_TRUE(main->CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(main));
    // Four panes are needed because the time appears in the one with index 3.
    const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(panes, 4));
    program.m_pMainWnd = main;
    ShowPart();
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50 + 100, 100));
    // At 84 pixels for a bar of 480 ticks, 100 pixels are 100 x 480 / 84 = 571 ticks, rounded
    // down.
    EXPECT_EQ(part->FormatTime(571), bar.GetPaneText(3));
    // Left of the grid the time is 0, never negative.
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 100));
    EXPECT_EQ(part->FormatTime(0), bar.GetPaneText(3));
    // Cleared before the frame is destroyed, so the application does not keep a pointer to a
    // window that is gone.
    program.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

TEST_F(GridViewTest, HoldingABandBeyondTheRightEdgeScrollsOnEveryTimerTick)
{
    CVirtualClock clock;
    SetUiClock(&clock);
    while (part->GetSystemCount() < 60) part->AppendSystem(true);
    ShowPart();
    top.ShowWindow(SW_SHOW);
    AfxPumpPending();
    CPoint inside(400, 300);
    view->ClientToScreen(&inside);
    // The press is injected at the display so that the view captures the mouse; the later moves
    // lie outside the window and must still reach it.
    display.InjectButton(inside, display::Button::Left, true);
    AfxPumpPending();
    ASSERT_TRUE(view->IsBanding());
    // Forty pixels beyond the edge give a step of half that, the 20 expected at each tick.
    CPoint beyond(kWidth + 40, 300);
    view->ClientToScreen(&beyond);
    display.InjectMouseMove(beyond);
    AfxPumpPending();
    // Read only after the move has been handled, so that a scroll caused by the move itself is not
    // counted as a tick.
    int previous = view->GetScrollPosition().x;
    for (int tick = 0; tick < 3; ++tick) {
        // Each advance of 10 lets the scroll timer fire once, with no further mouse message in
        // between.
        clock.Advance(10);
        AfxPumpPending();
        const int now = view->GetScrollPosition().x;
        EXPECT_EQ(previous + 20, now) << tick;
        previous = now;
    }
    display.InjectButton(beyond, display::Button::Left, false);
    AfxPumpPending();
    EXPECT_FALSE(view->IsBanding());
    previous = view->GetScrollPosition().x;
    // Five times the interval of one tick: a timer still running after the release would show as a
    // changed position.
    clock.Advance(50);
    AfxPumpPending();
    EXPECT_EQ(previous, view->GetScrollPosition().x);
    SetUiClock(nullptr);
}

}  // namespace
}  // namespace grid_test
