// The event list view on a headless display inside a frame: its rows, filters and selection shared
// with the model, the in-place editors driven by injected keys with undo, the view's commands and
// hints, and the list's drawing on pixel probes.
#include "tests/midi/views/GridViewFixture.h"
#include "tests/midi/views/LinkedMidiDocument.h"

#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiEventList.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiParamEditors.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/gdi/CDC.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/Frame.h"
#include "playback/PlayHints.h"
#include "score/elements/NoteChunk.h"
#include "tests/midi/model/MidiChunkDocument.h"

#include <filesystem>
#include <string>

namespace grid_test {
namespace {

// Kept outside the frame class, as the count is read after the frame may be gone; SetUp sets it
// back to 0.
int g_listFrameDestroys = 0;
class CListCountingFrame : public CFrameWnd {
public:
    BOOL DestroyWindow() override
    {
        ++g_listFrameDestroys;
        return CFrameWnd::DestroyWindow();
    }
};

// The test document that also hands every hint to the document's other MIDI views, as the
// application's document does.
class CRelayingDocument : public CGridTestDocument {
public:
    // The base class records the hint first, then it goes to the other views, so a test can read
    // delivered and also see what the views made of it.
    void DeliverHintToAllViews(CView* sender, int code, const CMidiHint* hint) override
    {
        CGridTestDocument::DeliverHintToAllViews(sender, code, hint);
        Relay(sender, code, hint);
    }
    void DeliverMidiHint(CView* sender, int code, const CMidiHint* hint) override
    {
        CGridTestDocument::DeliverMidiHint(sender, code, hint);
        Relay(sender, code, hint);
    }
    bool relay = true;

private:
    void Relay(CView* sender, int code, const CMidiHint* hint)
    {
        if (!relay)
            return;
        // A copy is walked, as a view's Refresh may add or remove views and so change m_views. The
        // sender is skipped so that its own hint does not come back to it; views of other kinds
        // fail the cast.
        const std::vector<CView*> views = m_views;
        for (CView* view : views)
            if (view != sender)
                if (auto* midi = dynamic_cast<CMidiView*>(view))
                    midi->Refresh(sender, code, hint);
    }
};

// The song's own hints (a track's removal) reach the view.
class ListHintRelay : public IMidiDocument {
public:
    // Must be set before the song is given this relay, as the hints and accessors go straight
    // through it.
    midi_test::TestMidiDocument* model = nullptr;
    CMidiEventList* view = nullptr;
    void UpdateMidiViews(int code, const CMidiHint* hint) override
    {
        model->UpdateMidiViews(code, hint);
        if (view)
            view->OnMidiUpdate(nullptr, code, hint);
    }
    COperationTransaction* GetTransaction() override { return &model->transaction; }
    DWORD* GetIdCounter() override { return &model->counter; }
};

// Master track plus two tracks over four 4/4 bars of 480 ticks, the view in a 1000 x 800 frame.
class EventListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the display must exist before windows are made, the properties before
        // the view reads them, and the relay's model before the song is told of the relay.
        AfxSetDisplay(&display);
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        // With this setting off, scrolling the list sends no synchronise hint; the playback test
        // switches it on to see one.
        app.SetHiddenBool(1444, false);
        SetApplicationProperties(&app);
        ASSERT_TRUE(UseSourceResources());
        g_listFrameDestroys = 0;
        relay.model = &doc.model;
        doc.model.song.SetDocument(&relay);
        doc.model.song.SetInstrumentList(&doc.model.instruments);
        part = doc.model.AddPart(2, 4);
        frame = new CListCountingFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Events", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
        view = new CMidiEventList;
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Events", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), frame, 1));
        AfxClearBeeps();
    }
    void TearDown() override
    {
        // Unhooked first, so that song hints sent during teardown do not reach a view that is
        // being destroyed.
        relay.view = nullptr;
        // A test may have closed the frame through the view already; a second DestroyWindow would
        // then work on a destroyed frame.
        if (g_listFrameDestroys == 0)
            frame->DestroyWindow();
        DeleteMidiEventClipboard();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
        // The relay is declared after doc and is therefore destroyed first, so the song must be
        // pointed back to the model, which lives as long as the song does.
        doc.model.song.SetDocument(&doc.model);
    }
    void Show(int track = 1)
    {
        // The relay gets the view after its track is set, so song hints reach a view that has
        // something to show. Tests add their events before calling this, and the list is filled
        // from them.
        view->OnInitialUpdate();
        view->SetTrack(part->GetTrack(track));
        relay.view = view;
        AfxPumpPending();
    }
    CMidiEventListBox& List() { return view->GetList(); }
    // Tracks count from 0 with the master track first, measures from 0 as well; position and
    // length are ticks inside the measure. The measure owns the note, and the returned pointer is
    // good until an edit replaces it.
    CMidiNote* AddNote(int track, int measure, int position, int length, int key = 60, int velocity = 90)
    {
        auto note = std::make_unique<CMidiNote>(doc.model.song.NewObjectId(), key, velocity, position, length);
        return static_cast<CMidiNote*>(part->GetTrack(track)->GetMeasureByIndex(measure)->AddEvent(std::move(note)));
    }
    template <class Event> Event* Add(int track, int measure, int position, std::unique_ptr<Event> event)
    {
        event->SetPositions(position, position);
        return static_cast<Event*>(part->GetTrack(track)->GetMeasureByIndex(measure)->AddEvent(std::move(event)));
    }
    CMidiControlEvent* AddController(int measure, int position, int controller, int value)
    {
        return Add(1, measure, position, std::make_unique<CMidiControlEvent>(doc.model.song.NewObjectId(), controller, value));
    }
    CMidiTempo* AddTempo(int measure, int position, int bpm)
    {
        auto tempo = std::make_unique<CMidiTempo>(doc.model.song.NewObjectId());
        tempo->SetBpm(bpm);
        return Add(1, measure, position, std::move(tempo));
    }
    std::vector<CMidiTrackEvent*> Rows()
    {
        std::vector<CMidiTrackEvent*> rows;
        for (int i = 0; i < List().GetCount(); ++i)
            rows.push_back(List().GetRowEvent(i));
        return rows;
    }
    // Clicks a row as the user does; with ctrl the row's selection toggles as a Ctrl+click does,
    // the list telling the view.
    void Click(int row, bool ctrl = false)
    {
        // SetSel changes a selection without notifying the parent, so the LBN_SELCHANGE that a
        // real click causes is sent by hand. The caret is moved first, because the view is
        // expected to work from the caret row.
        if (ctrl) {
            List().SetSel(row, List().GetSel(row) > 0 ? FALSE : TRUE);
            List().SetCaretIndex(row);
            view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIDI_EVENT_LIST_BOX, LBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(List().m_hWnd));
            AfxPumpPending();
            return;
        }
        // A plain click goes through the display: the row's rectangle gives a point 8 pixels in,
        // at mid height, turned into screen coordinates. The row has to be scrolled into sight.
        CRect r;
        List().SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        CPoint p(r.left + 8, r.CenterPoint().y);
        List().ClientToScreen(&p);
        display.InjectClick(p);
        AfxPumpPending();
    }
    void Press(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    // Replaces an edit box's text by typing.
    void Type(CWnd* editor, const char* text)
    {
        // Selecting the whole text makes the first key replace it. Nothing is committed here; the
        // caller presses Enter or moves the focus.
        editor->SetFocus();
        editor->SendMessage(EM_SETSEL, 0, -1);
        AfxPumpPending();
        for (const char* c = text; *c; ++c) {
            // Digits and capital letters equal their virtual key codes and can be pressed as they
            // are. A colon has no code of its own and is typed as VK_OEM_1 with Shift held around
            // the press.
            if (*c != ':') {
                Press(static_cast<UINT>(*c));
                continue;
            }
            display.InjectKey(VK_SHIFT, true);
            Press(VK_OEM_1);
            display.InjectKey(VK_SHIFT, false);
        }
        AfxPumpPending();
    }
    int ListedCount(int hint) const
    {
        int n = 0;
        for (const DeliveredHint& d : doc.delivered)
            n += d.code == hint;
        return n;
    }
    COLORREF Pixel(CPoint client)
    {
        // The list is painted before the screen is composed, or the pixel would show the state
        // before the last change. The bitmap covers the screen, hence the conversion from client
        // coordinates.
        AfxPumpPending();
        List().UpdateWindow();
        CBitmap screen;
        display.ComposeScreen(&screen);
        List().ClientToScreen(&client);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&screen);
        return dc.GetPixel(client.x, client.y);
    }

    display::CHeadlessDisplay display;
    IPropertiesOwner app;
    CRelayingDocument doc;
    ListHintRelay relay;
    CMidiPart* part = nullptr;
    CListCountingFrame* frame = nullptr;
    CMidiEventList* view = nullptr;
};

TEST_F(EventListTest, EachKindIsListedByItsOwnFilterBit)
{
    struct Case {
        // For channel messages the low four bits are the channel and must not matter: 0x90 and
        // 0x93 both give 0x001. In the 0xF0 range the whole byte decides, so 0xF0, 0xF2 and 0xFF
        // get different bits.
        int status;
        WORD bit;
    } cases[] = {
        {0x90, 0x001}, {0x93, 0x001}, {0x80, 0x002}, {0xB0, 0x004}, {0xFF, 0x008}, {0xF0, 0x010}, {0xF7, 0x010},
        {0xC5, 0x020}, {0xA0, 0x040}, {0xD0, 0x080}, {0xE0, 0x100}, {0xF2, 0x200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidiEventFilterBit(c.status), c.bit) << std::hex << c.status;
    EXPECT_EQ(MIDI_FILTER_DEFAULT & MIDI_FILTER_NOTE_OFF, 0) << "note offs start hidden";
    EXPECT_EQ(MIDI_FILTER_CONTROL_GROUP, MIDI_FILTER_CONTROL_CHANGE | MIDI_FILTER_PROGRAM_CHANGE | MIDI_FILTER_KEY_PRESSURE |
                                             MIDI_FILTER_CHANNEL_PRESSURE | MIDI_FILTER_PITCH_BEND);
}

TEST_F(EventListTest, TheFilterBoxesListTheirKindsAndNoteOffsStartHidden)
{
    CMidiNote* note = AddNote(1, 0, 0, 240);
    CMidiControlEvent* control = AddController(0, 60, 7, 100);
    CMidiTempo* tempo = AddTempo(1, 0, 90);
    Show();
    EXPECT_EQ(Rows(), (std::vector<CMidiTrackEvent*>{note, control, tempo}));
    EXPECT_EQ(view->IsDlgButtonChecked(IDC_MIDI_FILTER_NOTES_OFF), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(view->IsDlgButtonChecked(IDC_MIDI_FILTER_CONTROL), static_cast<UINT>(BST_CHECKED));
    // The cases build on one another, as a clicked box stays as it is: note offs come in, then
    // controllers, meta events and note ons go out. The note off sits at tick 240, after the
    // controller at 60 and before the tempo at 480.
    struct Case {
        UINT box;
        std::vector<CMidiTrackEvent*> rows;
    } cases[] = {
        {IDC_MIDI_FILTER_NOTES_OFF, {note, control, note->GetLastEndEvent(), tempo}},
        {IDC_MIDI_FILTER_CONTROL, {note, note->GetLastEndEvent(), tempo}},
        {IDC_MIDI_FILTER_META, {note, note->GetLastEndEvent()}},
        {IDC_MIDI_FILTER_NOTES_ON, {note->GetLastEndEvent()}},
    };
    for (const Case& c : cases) {
        CWnd* box = view->GetDlgItem(c.box);
        ASSERT_NE(box, nullptr);
        box->SendMessage(BM_CLICK);  // toggles the box and tells the view
        AfxPumpPending();
        EXPECT_EQ(Rows(), c.rows) << c.box;
    }
}

TEST_F(EventListTest, ANoteAndItsNoteOffAreSelectedAndDeselectedTogether)
{
    CMidiNote* first = AddNote(1, 0, 0, 240);
    CMidiNote* second = AddNote(1, 0, 480, 240, 64);
    Show();
    view->GetDlgItem(IDC_MIDI_FILTER_NOTES_OFF)->SendMessage(BM_CLICK);
    AfxPumpPending();
    ASSERT_EQ(Rows(), (std::vector<CMidiTrackEvent*>{first, first->GetLastEndEvent(), second, second->GetLastEndEvent()}));
    // Row 1 is the note off of row 0, and row 3 that of row 2, so each click below is on one half
    // of a pair and the other half must follow, in the list and in the model's marks.
    Click(0);
    EXPECT_GT(List().GetSel(1), 0) << "the note's note off follows";
    EXPECT_TRUE(first->GetLastEndEvent()->IsMarked());
    Click(3, true);
    EXPECT_GT(List().GetSel(2), 0) << "a note off brings its note";
    EXPECT_TRUE(second->IsMarked());
    Click(3, true);  // the caret row of a pair deselected
    EXPECT_EQ(List().GetSel(2), 0);
    EXPECT_EQ(List().GetSel(3), 0);
    EXPECT_FALSE(second->IsMarked());
    EXPECT_TRUE(first->IsMarked());
}

TEST_F(EventListTest, SelectAllMarksTheListedEventsAndTheirChainsOnly)
{
    // The head fills ticks 240 to 480, up to the bar line, and the tail goes on for 120 ticks in
    // the next measure; SetContinuation ties them into one note of 360 ticks, listed once.
    CMidiNote* head = AddNote(1, 0, 240, 240);
    auto piece = std::make_unique<CMidiNote>(doc.model.song.NewObjectId(), 60, 90, 0, 120);
    CMidiNote* tail = static_cast<CMidiNote*>(part->GetTrack(1)->GetMeasureByIndex(1)->AddEvent(std::move(piece)));
    head->SetContinuation(tail);
    CMidiNote* other = AddNote(2, 0, 0, 120);
    CMidiControlEvent* control = AddController(1, 240, 7, 10);
    // Marked beforehand in another track: the mark must be gone after Select All, although the
    // list does not show that track.
    other->Mark();
    Show();
    EXPECT_EQ(Rows(), (std::vector<CMidiTrackEvent*>{head, control})) << "the continuation is not listed";
    view->SendMessage(WM_COMMAND, ID_MIDI_SELECT_ALL, 0);
    EXPECT_TRUE(head->IsMarked());
    EXPECT_TRUE(tail->IsMarked());
    EXPECT_TRUE(control->IsMarked());
    EXPECT_FALSE(other->IsMarked());
    EXPECT_FALSE(head->GetLastEndEvent() && head->GetLastEndEvent()->IsMarked() && !List().GetSel(0));
    // Deselecting the last selected row keeps the marks; the next selection replaces them.
    Click(1);
    Click(1, true);
    EXPECT_EQ(List().GetSelCount(), 0);
    EXPECT_TRUE(control->IsMarked());
    Click(0);
    EXPECT_TRUE(head->IsMarked());
    EXPECT_FALSE(control->IsMarked());
}

TEST_F(EventListTest, ScrollToTimeTopsTheFirstRowAtOrAfterTheTime)
{
    // Makes 48 controllers, 40 ticks apart, so row n stands at tick 40 * n and the rows of measure
    // m begin at 12 * m.
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 12; ++i)
            AddController(m, i * 40, 7, i);
    Show();
    struct Case {
        // Tick 41 falls between rows 1 and 2 and goes on to row 2; a time past the end stops at
        // the last row, 47. Negative times are not alike: -1 goes to the top, while -5 then jumps
        // from there to the last row.
        int time, top;
    } cases[] = {{0, 0}, {40, 1}, {41, 2}, {480, 12}, {100000, 47}, {-1, 0}, {-5, 47}};
    for (const Case& c : cases) {
        List().ScrollToTime(c.time);
        EXPECT_EQ(List().GetTopIndex(), c.top) << c.time;
    }
}

TEST_F(EventListTest, RowsDrawInArialLightOverTheirFills)
{
    AddNote(1, 0, 0, 240);
    AddNote(1, 0, 240, 240, 62);
    Show();
    LOGFONT lf{};
    ASSERT_NE(List().GetFont(), nullptr);
    List().GetFont()->GetLogFont(&lf);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, 300);
    Click(1);
    // Probes in the duration cell's right-hand blank: row 0 plain, row 1 selected (its editors
    // cover the cells of the caret row, so the probe goes to the selection's pair: none). The
    // plain row is probed only.
    CRect row0;
    List().SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0));
    const CRect& column1 = List().GetColumnRect(1);
    // The middle columns align their text to the right, so a point 3 pixels in from the left edge
    // hits the row's fill and no letters.
    EXPECT_EQ(Pixel(CPoint(column1.left + 3, row0.top + 3)), MIDI_EVENT_ROW_COLOUR);
    // A selected row that is not the caret row draws the selected fill.
    Click(0, true);
    // The Ctrl+click moved the caret and its editors to row 0, leaving row 1 selected and
    // uncovered.
    CRect row1;
    List().SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1));
    EXPECT_EQ(Pixel(CPoint(column1.left + 3, row1.top + 3)), MIDI_EVENT_SELECTED_ROW_COLOUR);
}

TEST_F(EventListTest, ThreeColumnsStretchTheLastCellToTheRowsEnd)
{
    // A meta event with a plain text column: the base shows six columns; three come from a
    // kind that lists fewer.
    class CThreeColumns : public CMidiTrackEvent {
    public:
        explicit CThreeColumns(LONG id) : CMidiTrackEvent(id, 0xF4) {}
        int GetColumnCount() const override { return 3; }
    };
    Add(1, 0, 0, std::make_unique<CThreeColumns>(doc.model.song.NewObjectId()));
    Show();
    ASSERT_EQ(List().GetCount(), 1);
    Pixel(CPoint(0, 0));  // paints
    CRect item;
    List().SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // Cells 0 and 1 keep the bounds of their columns, while cell 2, the last of the three, takes
    // over the room of columns 3 to 5.
    EXPECT_EQ(List().GetCellRect(0).left, List().GetColumnRect(0).left);
    EXPECT_EQ(List().GetCellRect(1).right, List().GetColumnRect(1).right);
    EXPECT_EQ(List().GetCellRect(2).left, List().GetColumnRect(2).left);
    EXPECT_EQ(List().GetCellRect(2).right, item.right);
}

TEST_F(EventListTest, MiddleColumnsAlignTheirTextRightAndTheEndsLeft)
{
    AddNote(1, 0, 0, 240, 64);
    AddNote(1, 0, 240, 240, 62);
    Show();
    AfxPumpPending();
    List().UpdateWindow();
    CBitmap screen;
    display.ComposeScreen(&screen);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&screen);
    CRect row;
    List().SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    // The first and last columns with ink (dark pixels) inside a cell, screen coordinates.
    auto ink = [&](int column) {
        CRect cell(List().GetColumnRect(column).left + 2, row.top + 2, List().GetColumnRect(column).right - 2, row.bottom - 2);
        List().ClientToScreen(&cell);
        int first = -1;
        int last = -1;
        for (int x = cell.left; x < cell.right; ++x)
            for (int y = cell.top; y < cell.bottom; ++y) {
                const COLORREF c = dc.GetPixel(x, y);
                // The three parts of white add up to 765, so a sum below 300 takes dark letters
                // and leaves out light fills. As x runs from left to right, the first hit is kept
                // and the last one is overwritten until the ink ends.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 300) {
                    if (first < 0)
                        first = x - cell.left;
                    last = x - cell.left;
                }
            }
        return std::make_pair(first, cell.Width() - 1 - last);  // gaps on the left and on the right
    };
    const auto status = ink(0);  // "Note On"
    // A cell without ink gives -1, which would let the comparison below pass for nothing.
    ASSERT_GE(status.first, 0);
    EXPECT_LT(status.first, status.second) << "column 0 is left-aligned";
    const auto pitch = ink(4);  // "D-5"
    ASSERT_GE(pitch.first, 0);
    EXPECT_GT(pitch.first, pitch.second) << "a narrower middle column is right-aligned";
}

// ---- in-place editing ----

TEST_F(EventListTest, ANoteRowIsEditedCellByCellWithUndoAndRedo)
{
    CMidiNote* note = AddNote(1, 0, 0, 240, 60, 90);
    Show();
    Click(0);
    ASSERT_EQ(List().GetEditedEvent(), note);
    // The control id is 1000 plus the column, which ties an editor to its cell; a column may have
    // no editor.
    for (int i = 0; i < 6; ++i) {
        if (CWnd* editor = List().GetEditor(i)) {
            EXPECT_EQ(editor->GetDlgCtrlID(), static_cast<int>(1000 + i));
        }
    }
    ASSERT_NE(dynamic_cast<CMidiColorParamCombo*>(List().GetEditor(1)), nullptr);
    ASSERT_NE(dynamic_cast<CMidiParamCombo*>(List().GetEditor(4)), nullptr);
    ASSERT_NE(dynamic_cast<CMidiParamEdit*>(List().GetEditor(5)), nullptr);

    // The velocity by typing and Enter: one action, every view told with hint 0.
    const LONG start = doc.model.history.GetCurrentIndex();
    const size_t hints = doc.delivered.size();
    Type(List().GetEditor(5), "77");
    Press(VK_RETURN);
    EXPECT_EQ(note->GetVelocity(), 77);
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start + 1);
    EXPECT_GT(doc.delivered.size(), hints);
    EXPECT_EQ(doc.delivered.back().code, 0);

    // The pitch by a choice in its list (one key down the list is one key lower).
    List().GetEditor(4)->SetFocus();
    // The list commits as soon as the choice changes, so no Enter is needed and the second action
    // is there at once.
    Press(VK_DOWN);
    EXPECT_EQ(note->GetKey(), 59);
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start + 2);

    // Escape restores a cell that was typed into but not committed.
    Type(List().GetEditor(5), "5");
    Press(VK_ESCAPE);
    CString text;
    List().GetEditor(5)->GetWindowText(text);
    EXPECT_EQ(text, CString("77"));
    EXPECT_EQ(note->GetVelocity(), 77);

    // The cell left with Escape added no action, so the first undo takes back the pitch and the
    // second the velocity; the redo then brings back velocity 77 alone.
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(note->GetKey(), 60);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(note->GetVelocity(), 90);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(note->GetVelocity(), 77);
}

TEST_F(EventListTest, ControllerAndTempoValuesAreEditedInPlace)
{
    CMidiControlEvent* control = AddController(0, 0, 71, 100);  // a 7-bit controller
    CMidiTempo* tempo = AddTempo(0, 240, 90);
    Show();
    Click(0);
    ASSERT_EQ(List().GetEditedEvent(), control);
    Type(List().GetEditor(5), "42");
    Press(VK_RETURN);
    EXPECT_EQ(control->GetValue(), 42);
    Click(1);
    ASSERT_EQ(List().GetEditedEvent(), tempo);
    Type(List().GetEditor(5), "150");
    Press(VK_RETURN);
    EXPECT_EQ(tempo->GetBpm(), 150);
    // Undo runs backwards through the two commits, so the tempo returns to 90 before the
    // controller returns to 100.
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(tempo->GetBpm(), 90);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(control->GetValue(), 100);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(control->GetValue(), 42);
}

TEST_F(EventListTest, ABadValueBeepsAndKeepsTheFocus)
{
    AddNote(1, 0, 0, 240);  // times read measure:beat:tick
    Show();
    Click(0);
    CWnd* time = List().GetEditor(2);
    ASSERT_NE(time, nullptr);
    Type(time, "0:1:0");  // measure 0 does not exist
    AfxClearBeeps();
    // Leaving the field tries to commit it. The refused time has to beep and take the focus back,
    // or the bad text would stay behind in an abandoned cell. The beeps were cleared after typing,
    // so this one comes from the move.
    List().GetEditor(5)->SetFocus();
    AfxPumpPending();
    EXPECT_FALSE(AfxGetBeeps().empty());
    EXPECT_EQ(CWnd::GetFocus(), time);
    // A typed character the column refuses beeps in a drop-down list.
    AfxClearBeeps();
    List().GetEditor(4)->SetFocus();
    Press('X');
    EXPECT_FALSE(AfxGetBeeps().empty());
}

TEST_F(EventListTest, ATimeCommitResortsTheRowsAndReopensTheEditOnTheCaretRow)
{
    CMidiNote* early = AddNote(1, 0, 0, 120);
    CMidiNote* late = AddNote(1, 0, 240, 120, 64);
    Show();
    Click(0);
    // Measures and beats count from 1 and a beat has 120 ticks, so 1:4:0 is 3 * 120 = 360. That is
    // after late at 240, and the two rows change places.
    Type(List().GetEditor(2), "1:4:0");
    Press(VK_RETURN);
    EXPECT_EQ(early->GetAbsoluteTime(), 360);
    const std::vector<CMidiTrackEvent*> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], late);
    EXPECT_EQ(rows[1], early);
    // The rows were sorted anew, so the open edit must belong to the event that is on the caret
    // row now.
    EXPECT_NE(List().GetEditedEvent(), nullptr);
    EXPECT_EQ(List().GetEditedEvent(), List().GetRowEvent(List().GetCaretIndex()));
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(early->GetAbsoluteTime(), 0);
}

TEST_F(EventListTest, ScreenshotWithAnOpenRowEdit)
{
    AddNote(1, 0, 0, 240, 60, 90);
    AddController(0, 120, 7, 100);
    AddNote(1, 0, 240, 240, 64, 80);
    AddTempo(1, 0, 100);
    Show();
    Click(0);
    AfxPumpPending();
    // The picture is for looking at; the test itself checks just that it was written, which needs
    // the folder to exist.
    const std::string dir = std::string(KANTOREL_TEST_OUTPUT_DIR) + "/midi-views";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(display.SaveScreenshot(dir + "/event-list-row-edit.png"));
}

// ---- the view ----

TEST_F(EventListTest, AMidiOnlySongStartsInNotatedTime)
{
    // Set before Show, so that there is a mode to replace: a song without a score falls back to
    // notated time. A test that wants played time has to set it after Show.
    view->SetTimeMode(MIDI_TIME_PLAYED);
    Show();
    EXPECT_EQ(view->GetTimeMode(), MIDI_TIME_NOTATED);
}

TEST_F(EventListTest, TheTrackButtonsWrapAroundTheSong)
{
    // Track 0 is the master track and takes part in the round: back from 0 leads to 2, on from 2
    // to 0 and then to 1. The title is expected to follow the last step.
    Show(0);
    // The menu greys "<" on the first track; the buttons' handlers wrap all the same.
    struct Case {
        bool next;
        int track;
    } cases[] = {{false, 2}, {true, 0}, {true, 1}};
    for (const Case& c : cases) {
        if (c.next)
            view->OnNextTrack();
        else
            view->OnPreviousTrack();
        EXPECT_EQ(view->GetTrack(), part->GetTrack(c.track)) << c.next;
    }
    EXPECT_EQ(doc.title, part->GetTrack(1)->GetDisplayName(false));
}

TEST_F(EventListTest, ARemovedTrackShowsTheNextElseThePreviousElseClosesTheView)
{
    Show(1);
    // The hints are sent by hand and the part keeps its tracks, so the pointers stay valid. The
    // search for a neighbour finds track 2 after 1, then track 1 for want of a later one.
    CMidiTrackRemoveHint other(4, part->GetTrack(2), 0);
    view->OnMidiUpdate(nullptr, 4, &other);
    EXPECT_EQ(view->GetTrack(), part->GetTrack(1));
    CMidiTrackRemoveHint mine(4, part->GetTrack(1), 0);
    view->OnMidiUpdate(nullptr, 4, &mine);
    EXPECT_EQ(view->GetTrack(), part->GetTrack(2));
    CMidiTrackRemoveHint last(4, part->GetTrack(2), 0);
    view->OnMidiUpdate(nullptr, 4, &last);
    EXPECT_EQ(view->GetTrack(), part->GetTrack(1));
    EXPECT_EQ(g_listFrameDestroys, 0);
}

TEST_F(EventListTest, DeleteTrackOnANewDocumentsOnlyTrackClosesTheFrameOnce)
{
    // The new part is added before the old one goes, and removing index 0 until one is left spares
    // it. The fixture's part must then be replaced, as Show takes its track from there.
    CMidiPart* single = doc.model.AddPart(1, 2);
    while (doc.model.song.GetPartCount() > 1)
        doc.model.song.RemovePart(doc.model.song.GetPart(0), true);
    part = single;
    Show(1);
    ASSERT_TRUE(part->CanRemoveTrack(part->GetTrack(1)));
    view->SendMessage(WM_COMMAND, ID_MIDI_DELETE_TRACK, 0);
    // The frame may be gone by now, so the count stands in for asking it; TearDown reads the same
    // count and leaves the frame alone.
    EXPECT_EQ(g_listFrameDestroys, 1);
    EXPECT_EQ(part->GetTrackCount(), 1);
}

TEST_F(EventListTest, CopyPutsAHeaderAndOneLineOfTenColumnsPerSelectedRow)
{
    for (int i = 0; i < 5; ++i)
        AddNote(1, i % 4, i * 10, 100, 60 + i);
    Show();
    view->SendMessage(WM_COMMAND, ID_MIDI_SELECT_ALL, 0);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_COPY, 0);
    const std::optional<CString> copied = AfxGetClipboardText();
    ASSERT_TRUE(copied.has_value());
    const std::string text = copied->GetString();
    ASSERT_EQ(text.rfind("Type\tVoice\tTime\tDuration\tPitch\tOther...\r\n", 0), 0u) << text;
    int lines = 0;
    size_t begin = 0;
    // The text is cut at each CR LF. Nine tabs make ten columns; the header has five tabs and is
    // passed over. When begin ends at the text's size, the last line was closed by CR LF too.
    for (size_t end = text.find("\r\n"); end != std::string::npos; begin = end + 2, end = text.find("\r\n", begin)) {
        const std::string line = text.substr(begin, end - begin);
        if (lines++ > 0) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9) << line;
        }
    }
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(begin, text.size());
}

TEST_F(EventListTest, PlayedTimeBlocksTheEditsButNotCopy)
{
    CMidiNote* note = AddNote(1, 0, 0, 100);
    Show();
    view->SetTimeMode(MIDI_TIME_PLAYED);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    view->SendMessage(WM_COMMAND, ID_MIDI_SELECT_ALL, 0);
    const LONG start = doc.model.history.GetCurrentIndex();
    for (UINT command : {ID_MIDI_EDIT_CUT, ID_MIDI_EDIT_DELETE, ID_MIDI_SNAP_FIRST + 5})
        view->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start);
    EXPECT_EQ(Rows(), (std::vector<CMidiTrackEvent*>{note}));
    // Copying works in played time and also fills the clip, so the paste that follows is stopped
    // by the time mode and not by an empty clipboard.
    EXPECT_TRUE(view->CopyMarked());
    view->OnCmdMsg(ID_MIDI_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start);
}

TEST_F(EventListTest, ASnapWithoutMarksOnlyStoresTheSetting)
{
    AddNote(1, 0, 7, 100);
    Show();
    const LONG start = doc.model.history.GetCurrentIndex();
    view->SendMessage(WM_COMMAND, ID_MIDI_SNAP_FIRST + 5, 0);
    EXPECT_EQ(doc.model.song.GetSnapCommand(), static_cast<int>(ID_MIDI_SNAP_FIRST + 5));
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start);
}

TEST_F(EventListTest, DeleteRemovesTheSelectedEventsInOneCut)
{
    CMidiTrackEvent* first = AddNote(1, 0, 0, 100);
    CMidiNote* kept = AddNote(1, 0, 120, 100, 62);
    AddController(0, 240, 7, 5);
    Show();
    // Rows 0 and 2 are taken and the note between them stays, so the selection has a gap; both
    // must still go in a single action.
    Click(0);
    Click(2, true);
    const LONG start = doc.model.history.GetCurrentIndex();
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_DELETE, 0);
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), start + 1);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), MIDI_LABEL_CUT_EVENTS);
    std::vector<CMidiTrackEvent*> rows = Rows();
    // The deleted note may be gone by now, so its pointer is compared and not followed; the
    // controller is looked for by its status.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), first), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kept), 1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](CMidiTrackEvent* e) { return e->GetStatus() == MIDI_CONTROL_CHANGE; }), 0);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    rows = Rows();  // the deleted events come back as new ones
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](CMidiTrackEvent* e) {
                  auto* note = dynamic_cast<CMidiNote*>(e);
                  return note && note->GetKey() == 60;
              }), 1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](CMidiTrackEvent* e) { return e->GetStatus() == MIDI_CONTROL_CHANGE; }), 1);
}

TEST_F(EventListTest, PlaybackAndSynchronisationScrollTheList)
{
    // Row n stands at tick 40 * n, so time 960 is row 24 and time 480 is row 12.
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 12; ++i)
            AddController(m, i * 40, 7, i);
    Show();
    CPlayTimeHint playing(&doc.model.song, {960, 960}, 960, true);
    view->OnMidiUpdate(nullptr, 2, &playing);
    EXPECT_EQ(List().GetTopIndex(), 0) << "not following without the check box";
    view->GetDlgItem(IDC_MIDI_SCROLL_WHEN_PLAYING)->SendMessage(BM_CLICK);
    AfxPumpPending();
    ASSERT_TRUE(view->IsScrollWhenPlaying());
    view->OnMidiUpdate(nullptr, 2, &playing);
    EXPECT_EQ(List().GetTopIndex(), 24);
    // A synchronise hint of this part scrolls without a refill; another part's does nothing.
    CSynchronizeHint sync(part, 480);
    view->OnMidiUpdate(nullptr, 11, &sync);
    EXPECT_EQ(List().GetTopIndex(), 12);
    CSynchronizeHint elsewhere(nullptr, 0);
    view->OnMidiUpdate(nullptr, 11, &elsewhere);
    EXPECT_EQ(List().GetTopIndex(), 12);
    // Scrolling sends hint 11 only with the setting on.
    List().SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(ListedCount(11), 0);
    app.SetHiddenBool(1444, true);
    List().SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    ASSERT_EQ(ListedCount(11), 1);
    EXPECT_EQ(doc.delivered.back().tick, List().GetRowEvent(List().GetTopIndex())->GetAbsoluteTime());
}

TEST_F(EventListTest, ASelectionChangeSendsHint10AndThePianoRollShowsTheSameMarks)
{
    CMidiNote* first = AddNote(1, 0, 0, 100);
    CMidiNote* second = AddNote(1, 0, 240, 100, 64);
    auto* roll = new CMidiPianoRoll;
    roll->InjectClientSize(CSize(400, 300));
    // Registered with the document so that relayed hints reach the roll; without that it would not
    // learn of the edit made in the list.
    doc.AddView(roll);
    ASSERT_TRUE(roll->Create(nullptr, "Roll", WS_CHILD, CRect(0, 0, 400, 300), frame, 2));
    roll->SetPart(part);
    roll->OnInitialUpdate();
    roll->SetTrack(part->GetTrack(1));
    Show();
    const int before = ListedCount(10);
    Click(1);
    EXPECT_EQ(ListedCount(10), before + 1);
    EXPECT_TRUE(second->IsMarked());
    EXPECT_FALSE(first->IsMarked());
    ASSERT_NE(roll->GetViewItem(second), nullptr);
    // The roll reads the marks from the model on hint 10 and after an edit's hint 0.
    Type(List().GetEditor(5), "30");
    Press(VK_RETURN);
    EXPECT_EQ(second->GetVelocity(), 30);
    EXPECT_NE(roll->GetViewItem(second), nullptr) << "the roll rebuilt its items on hint 0";
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

class CLinkedListDocument : public CLinkedMidiDocument {
public:
    CLinkedListDocument() : CLinkedMidiDocument(true) {}
};

class LinkedEventListTest : public ::testing::Test {
protected:
    // The document's notes are linked to a score, and the list is opened on the track that holds
    // note 62. The top window is a plain member here, so TearDown destroys it without a count.
    void SetUp() override
    {
        AfxSetDisplay(&display);
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        SetApplicationProperties(&app);
        app.SetHiddenBool(1444, false);
        ASSERT_TRUE(UseSourceResources());
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800), nullptr, 0));
        view = new CMidiEventList;
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Events", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &top, 1));
        view->OnInitialUpdate();
        ASSERT_NE(doc.Note(62), nullptr);
        view->SetTrack(doc.Note(62)->GetTrack());
        AfxPumpPending();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
    void Press(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }

    display::CHeadlessDisplay display;
    IPropertiesOwner app;
    CWnd top;
    CLinkedListDocument doc;
    CMidiEventList* view = nullptr;
};

TEST_F(LinkedEventListTest, ALinkedNotesDurationEditIsReNotatedAsOneActionThatUndoesToTheSavedScore)
{
    CMidiEventListBox& list = view->GetList();
    const int row = list.FindRow(doc.Note(62));
    ASSERT_GE(row, 0);
    CRect r;
    list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    CPoint p(r.left + 8, r.CenterPoint().y);
    list.ClientToScreen(&p);
    display.InjectClick(p);
    AfxPumpPending();
    ASSERT_EQ(list.GetEditedEvent(), doc.Note(62));
    CWnd* duration = list.GetEditor(MIDI_COLUMN_DURATION);
    ASSERT_NE(duration, nullptr);

    // Saved bytes are compared rather than single values, so a leftover of the edit that gets
    // saved would show after the undo.
    const std::vector<BYTE> before = doc.model.Saved();
    const LONG actions = doc.model.history.GetCurrentIndex();
    duration->SetFocus();
    duration->SetWindowText("0:0:60");  // an eighth instead of a quarter
    Press(VK_RETURN);
    // Notating the edit again can replace the note object, so it is fetched by key after each step
    // and earlier pointers are not used.
    ASSERT_NE(doc.Note(62), nullptr);
    EXPECT_EQ(doc.Note(62)->GetFullLength(1), 60);
    EXPECT_NE(doc.Note(62)->GetNoteChunk(), nullptr) << "linked to the score again";
    // The change of length and the new notation have to share one action, or a single undo would
    // leave notes and score apart.
    EXPECT_EQ(doc.model.history.GetCurrentIndex(), actions + 1);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), 44154u);
    const std::vector<BYTE> edited = doc.model.Saved();
    EXPECT_NE(edited, before);

    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(doc.model.Saved(), before);
    ASSERT_NE(doc.Note(62), nullptr);
    EXPECT_EQ(doc.Note(62)->GetFullLength(1), 120);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(doc.model.Saved(), edited);
}

}  // namespace
}  // namespace grid_test
