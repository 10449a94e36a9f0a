// Note edits of a score-linked note through the grid view and the lanes: each re-notates the score as one
// undoable action of its kind, whose undo gives back the saved score byte for byte.
#include "tests/midi/views/GridViewFixture.h"
#include "tests/midi/views/LinkedMidiDocument.h"

#include "midi/convert/ScoreToMidi.h"
#include "midi/views/MidiControllersView.h"
#include "midi/views/MidiViewDialogs.h"
#include "score/elements/NoteChunk.h"
#include "tests/midi/model/MidiChunkDocument.h"

namespace grid_test {
namespace {

class CLinkedGridDocument : public CLinkedMidiDocument {
public:
    CLinkedGridDocument() : CLinkedMidiDocument(true) {}
};

class LinkedEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetDisplay(&display);
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        app.SetHiddenBool(1444, false);
        SetApplicationProperties(&app);
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800), nullptr, 0));
        view = new CTestGridView;
        view->InjectClientSize(CSize(800, 600));
        doc.AddView(view);
        ASSERT_TRUE(view->Create(nullptr, "Grid", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top, 1));
        view->SetPart(doc.model.MidiPart());
        view->OnInitialUpdate();
        view->SetTimeMode(MIDI_TIME_PLAYED);
    }
    void TearDown() override
    {
        // The windows go while doc still exists, and messages they leave are pumped while the
        // display is still set. The two global pointers are cleared last, because they point at
        // members of this fixture that die with it.
        top.DestroyWindow();
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }

    // Controller lanes of 800 x 200 on the staff's track.
    CMidiControllersView* MakeLanes()
    {
        auto* lanes = new CMidiControllersView;
        lanes->InjectClientSize(CSize(800, 200));
        doc.AddView(lanes);
        if (!lanes->Create(nullptr, "Lanes", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 200), &top, 2))
            return nullptr;
        lanes->SetPart(doc.model.MidiPart());
        lanes->SetTrack(doc.Note(60)->GetTrack());
        lanes->OnInitialUpdate();
        return lanes;
    }

    // Members are destroyed in reverse order, so the document goes first and the display, which
    // the windows need, last.
    display::CHeadlessDisplay display;
    IPropertiesOwner app;
    CWnd top;
    CLinkedGridDocument doc;
    CTestGridView* view = nullptr;
};

TEST_F(LinkedEditTest, EachEditReNotatesAsOneActionThatUndoesToTheSavedScore)
{
    using Notes = std::vector<std::pair<int, int>>;
    // Pairs of start tick and length: four notes of 120 ticks fill the bar of 480.
    const Notes original{{0, 120}, {120, 120}, {240, 120}, {360, 120}};
    ASSERT_EQ(doc.Notes(), original);
    struct Case {
        // kind is also the undo label expected afterwards. value is a tick in the bar and not an
        // offset, so 180 as a new end for the note at 120 leaves a length of 180 - 120 = 60.
        int kind, value;
        Notes after;
    } cases[] = {
        {44152, 180, {{0, 120}, {180, 60}, {240, 120}, {360, 120}}},   // a later start, the end stays
        {44153, 180, {{0, 120}, {120, 60}, {240, 120}, {360, 120}}},   // a new end
        {44154, 60, {{0, 120}, {60, 120}, {240, 120}, {360, 120}}},    // moved, the length stays
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> before = doc.model.Saved();
        const LONG actions = doc.model.history.GetCurrentIndex();
        // Fetched again for each case, since re-notating, undo and redo may replace the note
        // objects.
        CMidiNote* note = doc.Note(62);
        ASSERT_NE(nullptr, note) << c.kind;
        ASSERT_TRUE(view->ApplyNoteEdit(note, c.kind, c.value)) << c.kind;
        EXPECT_EQ(actions + 1, doc.model.history.GetCurrentIndex()) << c.kind;  // one action
        EXPECT_FALSE(doc.model.history.CanRedo()) << c.kind;
        EXPECT_EQ(static_cast<UINT>(c.kind), doc.model.history.GetUndoLabelId()) << c.kind;
        EXPECT_EQ(c.after, doc.Notes()) << c.kind;
        const std::vector<BYTE> edited = doc.model.Saved();
        EXPECT_NE(before, edited) << c.kind;
        // The re-notated note is linked to the score again.
        ASSERT_NE(nullptr, doc.Note(62)) << c.kind;
        EXPECT_NE(nullptr, doc.Note(62)->GetNoteChunk()) << c.kind;

        view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
        EXPECT_EQ(before, doc.model.Saved()) << c.kind;
        EXPECT_EQ(original, doc.Notes()) << c.kind;
        view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
        EXPECT_EQ(edited, doc.model.Saved()) << c.kind;
        EXPECT_EQ(c.after, doc.Notes()) << c.kind;
        // The second undo gives the next case the original notes; the ASSERT after it ends the
        // test if that failed, as the later expectations build on them.
        view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
        ASSERT_EQ(original, doc.Notes()) << c.kind;
    }
}

TEST_F(LinkedEditTest, AVelocityStrokeOverLinkedNotesReNotatesAsOneAction)
{
    CMidiControllersView* lanes = MakeLanes();
    ASSERT_NE(nullptr, lanes);
    const std::vector<BYTE> before = doc.model.Saved();
    const LONG actions = doc.model.history.GetCurrentIndex();
    // From velocity 100 after the first quarter's start down to 20 after the last.
    const int first = doc.Note(60)->GetVelocity();
    // The lane's vertical units run downwards from 127, so 27 is value 100 and 107 is value 20.
    // Tick 60 lies past the note at 0, and ticks 60 to 420 cover the notes at 120, 240 and 360.
    lanes->OnLButtonDown(0, lanes->UnitsToPoint(60, 27));
    lanes->OnMouseMove(MK_LBUTTON, lanes->UnitsToPoint(200, 60));
    lanes->OnLButtonUp(0, lanes->UnitsToPoint(420, 107));
    EXPECT_EQ(actions + 1, doc.model.history.GetCurrentIndex());
    EXPECT_EQ(MIDI_LABEL_STROKE_VELOCITY, doc.model.history.GetUndoLabelId());
    const std::vector<BYTE> edited = doc.model.Saved();
    EXPECT_NE(before, edited);
    EXPECT_EQ(first, doc.Note(60)->GetVelocity()) << "outside the stroke";
    // One above the value the stroke starts from, so the first note passes with up to 100 and each
    // later note has to be lower than the one before.
    int previous = 101;
    for (int key : {62, 64, 65}) {
        const CMidiNote* note = doc.Note(key);
        ASSERT_NE(nullptr, note) << key;
        EXPECT_NE(nullptr, note->GetNoteChunk()) << key;
        EXPECT_LT(note->GetVelocity(), previous) << key;
        previous = note->GetVelocity();
    }
    lanes->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(before, doc.model.Saved());
    lanes->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(edited, doc.model.Saved());
}

TEST_F(LinkedEditTest, AControllerStrokeOnAStaffTrackIsOneActionWhoseUndoGivesBackTheScore)
{
    CMidiControllersView* lanes = MakeLanes();
    ASSERT_NE(nullptr, lanes);
    lanes->SetLane(72);  // controller 71
    const std::vector<BYTE> before = doc.model.Saved();
    // The press is at 127 - 60 = 67 and the release at 127 - 27 = 100, with no move between. The
    // values written are expected near 100, so the height of the release counts.
    lanes->OnLButtonDown(0, lanes->UnitsToPoint(60, 60));
    lanes->OnLButtonUp(0, lanes->UnitsToPoint(240, 27));
    std::vector<int> values;
    CMidiMeasure* measure = doc.model.MidiCell(0, 0);
    // The measure holds the staff's notes as well, so its events are filtered by type and
    // controller number.
    for (int i = 0; i < measure->GetEventCount(); ++i)
        if (auto* change = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i)); change && change->GetController() == 71)
            values.push_back(change->GetValue7());
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(values.empty());
    for (int value : values)
        EXPECT_NEAR(value, 100, 1);  // units to pixels and back may lose one
    EXPECT_EQ(MIDI_LABEL_STROKE_CONTROLLER, doc.model.history.GetUndoLabelId());
    EXPECT_NE(before, doc.model.Saved());
    lanes->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(before, doc.model.Saved());
}

TEST_F(LinkedEditTest, TheBarDialogsOkIsOneActionWhoseUndoGivesBackTheSavedScore)
{
    // Takes the place of the bar dialog: it changes two values and returns true, as OK would; the
    // other settings keep what they held on entry.
    SetMidiSystemDialogFactory([](CMidiSystem&, CView*, SMidiBarSettings& values) {
        values.keyIndex = 9;  // two sharps
        values.bpm = 90;
        return true;
    });
    const std::vector<BYTE> before = doc.model.Saved();
    // 10 pixels right of the left band of 50 and at height 10 in the top band, which puts the
    // double click on the ruler of the first bar, at about tick 57.
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50 + 10, 10));
    // The factory outlives the test, so it is reset at once; SendMessage has returned by now,
    // which means the dialog has been answered.
    SetMidiSystemDialogFactory({});
    EXPECT_EQ(44069u, doc.model.history.GetUndoLabelId());
    const std::vector<BYTE> edited = doc.model.Saved();
    EXPECT_NE(before, edited);
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(before, doc.model.Saved());
    // One undo empties the history, so the key and the tempo were changed in a single action.
    EXPECT_FALSE(doc.model.history.CanUndo());
    view->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(edited, doc.model.Saved());
}

}  // namespace
}  // namespace grid_test
