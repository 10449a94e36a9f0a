// The file and bar settings, paste special and selection dialogs opened for real by a grid view's
// commands and double clicks: each OK is one undoable action (or the marks and hint 10), and the
// paste dialog's start spin follows the view's snap grid.
#include "tests/midi/views/GridViewFixture.h"
#include "tests/midi/views/LinkedMidiDocument.h"

#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiEditDialogFactories.h"
#include "midi/views/MidiPasteDialog.h"
#include "midi/views/MidiPickers.h"
#include "midi/views/MidiSelectionDialog.h"
#include "midi/views/MidiSettingsDialogs.h"
#include "midi/views/MidiViewDialogs.h"
#include "app/settings/PropertyIds.h"
#include "tests/midi/model/MidiChunkDocument.h"
#include "tests/midi/views/MidiDialogTestTools.h"
#include "tests/platform/ui/DialogFixture.h"

#include <functional>
#include <string>

namespace grid_test {
namespace {

using namespace mididlgtest;

// Each test queues a script with WhenUp and then triggers a handler that runs a real modal dialog.
// The script therefore runs inside that call, and the assertions after it see the dialog closed
// and its result applied.
class DialogOpenersTest : public GridViewTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the steps below use its display and its top window.
        GridViewTest::SetUp();
        ASSERT_TRUE(dialogtest::InstallDialogGround(display, clock));
        ASSERT_TRUE(script.CreateEx(0, nullptr, "Script", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
        winApp.m_pMainWnd = &top;
        // The setters are free functions whose state outlives the fixture, so whatever is
        // installed here has to be emptied again in TearDown.
        SetMidiFileDialogFactory(RunMidiFileDialog);
        SetMidiSystemDialogFactory(RunMidiSystemDialog);
        SetMidiSelectionDialogFactory(RunMidiSelectionDialog);
        SetMidiPasteDialogFactory(RunMidiPasteDialog);
        SetMidiEditDialogs(GetFactoryEditDialogs());
    }
    void TearDown() override
    {
        SetMidiFileDialogFactory({});
        SetMidiSystemDialogFactory({});
        SetMidiSelectionDialogFactory({});
        SetMidiPasteDialogFactory({});
        SetMidiEditDialogs(nullptr);
        // A script whose dialog never opened would still hold references to locals of the finished
        // test body, so it is dropped before the window goes.
        script.script = nullptr;
        script.DestroyWindow();
        // Cleared before the base teardown, so the application does not keep pointing at the top
        // window while the fixture dismantles it.
        winApp.m_pMainWnd = nullptr;
        GridViewTest::TearDown();
        // Last, so that the dialog ground is still installed while the base fixture tears down its
        // windows.
        dialogtest::RemoveDialogGround();
    }
    // The script runs on the dialog the next command or click opens.
    void WhenUp(std::function<void(CDialog&)> s)
    {
        // The script is captured by copy because the parameter is gone when WhenUp returns, which
        // is before the dialog opens. The active window is taken to be that dialog; if it is no
        // CDialog, the assertion leaves the lambda and the script does not run.
        script.RunWhenUp([s] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg);
            s(*dlg);
        });
    }
    // SendMessage is synchronous: it returns after the handler, and with it the dialog, has
    // finished, so a script must be queued beforehand.
    void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
    // The point is in client coordinates of the view, x in the low word and y in the high word of
    // lParam.
    void DoubleClick(CPoint at) { view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y)); }
    int EventCount() const
    {
        // Sums over each measure of each track, so a paste shows up wherever it lands. An added
        // track without events leaves the sum unchanged, which is why callers also compare the
        // track count.
        int count = 0;
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m)
                count += part->GetTrack(t)->GetMeasureByIndex(m)->GetEventCount();
        return count;
    }
    // The bar's metre and the tempo and key events of its measures.
    static std::string BarState(CMidiSystem& bar)
    {
        // The metre stands first, so tests can demand that it is found at position 0. A bar in 3/4
        // with tempo 100 and one flat in slot 0 holds the pieces "3/4", " bpm:100" and " key
        // 0:-1,0". Slots without a measure are skipped but still counted in the index.
        std::string text = std::to_string(bar.GetNumerator()) + "/" + std::to_string(bar.GetDenominator());
        for (int i = 0; i < bar.GetSlotCount(); ++i)
            if (CMidiMeasure* measure = bar.GetTrackMeasureAt(i))
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    if (auto* tempo = dynamic_cast<CMidiTempo*>(measure->GetEvent(e)))
                        text += " bpm:" + std::to_string(tempo->GetBpm());
                    if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(measure->GetEvent(e)))
                        text += " key " + std::to_string(i) + ":" + std::to_string(key->GetKey()) + "," + std::to_string(key->GetMode());
                }
        return text;
    }

    CWinApp winApp{"DialogOpenersTest"};
    CVirtualClock clock;
    dialogtest::CScriptWnd script;
};

TEST_F(DialogOpenersTest, FileSettingsOkIsOneActionThatUndoes)
{
    ShowPart();
    CMidiSystem* first = part->GetFirstSystem();
    // The state is kept as text, so one comparison after undo covers metre, tempo and key
    // together.
    const std::string before = BarState(*first);
    // A refused time base keeps the dialog; its Cancel records nothing.
    WhenUp([](CDialog& dlg) {
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText("0");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dlg.IsWindowVisible());
        // The refused OK leaves the modal loop running, so the script has to end the dialog itself
        // or the command would not return.
        dlg.EndDialog(IDCANCEL);
    });
    Command(ID_MIDI_FILE_SETTINGS);
    EXPECT_FALSE(doc.model.history.CanUndo());
    EXPECT_EQ(120, doc.model.song.GetDivision());

    WhenUp([](CDialog& dlg) {
        // The choices are list indices, not values: numerator index 2 gives 3, denominator index 2
        // gives 4 (two to the power of 2), and key index 6 gives -1, the index less 7.
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_NUMERATOR, 2);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_DENOMINATOR, 2);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_KEY, 6);
        // The position travels in the high word of the scroll message, and 100 is expected back as
        // the tempo.
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_THUMBPOSITION, 100);
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText("240");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_MIDI_FILE_SETTINGS);
    EXPECT_EQ(44201u, doc.model.history.GetUndoLabelId());
    EXPECT_EQ(240, doc.model.song.GetDivision());
    const std::string changed = BarState(*first);
    EXPECT_EQ(0u, changed.find("3/4")) << changed;
    EXPECT_NE(std::string::npos, changed.find("bpm:100")) << changed;
    // In a MIDI key signature -1 means one flat and 0 means major.
    EXPECT_NE(std::string::npos, changed.find(":-1,0")) << changed;
    Command(ID_MIDI_EDIT_UNDO);
    EXPECT_EQ(120, doc.model.song.GetDivision());
    EXPECT_EQ(before, BarState(*first));
    // One undo empties the history, which shows that metre, key, tempo and time base were recorded
    // together as a single action.
    EXPECT_FALSE(doc.model.history.CanUndo());
    Command(ID_MIDI_EDIT_REDO);
    EXPECT_EQ(240, doc.model.song.GetDivision());
    EXPECT_EQ(changed, BarState(*first));
}

TEST_F(DialogOpenersTest, BarSettingsFromTheRulerAreOneActionThatUndoes)
{
    ShowPart();
    CMidiSystem* bar = part->GetFirstSystem()->GetNext();
    const std::string before = BarState(*bar);
    // A combo without a selection reports -1, so -2 can only mean that the script never ran.
    int shownNumerator = -2;
    WhenUp([&](CDialog& dlg) {
        shownNumerator = ComboSelection(dlg, IDC_MIDI_SETTINGS_NUMERATOR);
        // By the same index rules as in the file settings, 5 gives 6, 3 gives 8 (two to the power
        // of 3) and 9 gives key 2, two sharps. The minor button turns the mode into 1, hence
        // ":2,1" below.
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_NUMERATOR, 5);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_DENOMINATOR, 3);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_KEY, 9);
        ClickButton(dlg, IDC_MIDI_SETTINGS_MINOR);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // The point is x 144, y 10. It has to hit the ruler over the second bar, so it depends on the
    // view's layout and must follow if margins or bar widths change.
    DoubleClick(CPoint(50 + 84 + 10, 10));
    // Index 3 stands for numerator 4, the metre the bar had before the edit.
    EXPECT_EQ(3, shownNumerator);
    EXPECT_EQ(44069u, doc.model.history.GetUndoLabelId());
    const std::string changed = BarState(*bar);
    EXPECT_EQ(0u, changed.find("6/8")) << changed;
    EXPECT_NE(std::string::npos, changed.find(":2,1")) << changed;
    Command(ID_MIDI_EDIT_UNDO);
    EXPECT_EQ(before, BarState(*bar));
    Command(ID_MIDI_EDIT_REDO);
    EXPECT_EQ(changed, BarState(*bar));
}

// A part without bars: the command is offered, the dialog selects nothing and OK changes only the
// time base.
TEST_F(DialogOpenersTest, FileSettingsOfAPartWithoutBars)
{
    // The member is replaced before ShowPart, so that the view is given the empty part and not the
    // one from the fixture.
    part = doc.model.AddPart(1, 0);
    ShowPart();
    bool nothingSelected = false;
    WhenUp([&](CDialog& dlg) {
        // CB_GETCURSEL answers -1 when nothing is selected, so a negative value is the expected
        // result here.
        nothingSelected = ComboSelection(dlg, IDC_MIDI_SETTINGS_NUMERATOR) < 0 && ComboSelection(dlg, IDC_MIDI_SETTINGS_KEY) < 0;
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText("96");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_MIDI_FILE_SETTINGS);
    EXPECT_TRUE(nothingSelected);
    EXPECT_EQ(44201u, doc.model.history.GetUndoLabelId());
    EXPECT_EQ(96, doc.model.song.GetDivision());
    // OK must not create a bar just to have somewhere to put a metre or key.
    EXPECT_EQ(nullptr, part->GetFirstSystem());
}

// Three repetitions of the copied notes in each mode: one action 44093 each, undone and redone.
TEST_F(DialogOpenersTest, PasteSpecialIsOneActionInEveryMode)
{
    AddNote(1, 0, 0, 60);
    AddNote(1, 0, 240, 60, 64);
    ShowPart();
    // The copy takes marked events, so the track is marked first. The clipboard is filled once and
    // serves all four modes.
    part->GetTrack(1)->MarkAll(true);
    ASSERT_TRUE(CopyMarkedPart(part));
    for (UINT mode : {IDC_MIDI_PASTE_NEW_TRACK, IDC_MIDI_PASTE_ADD, IDC_MIDI_PASTE_REPLACE, IDC_MIDI_PASTE_MAKE_ROOM}) {
        // The counts are taken afresh in each pass and are the state the undo has to restore.
        const int events = EventCount();
        const int tracks = part->GetTrackCount();
        bool opened = false;
        WhenUp([mode, &opened](CDialog& dlg) {
            opened = true;
            ClickButton(dlg, mode);
            Type(dlg, IDC_MIDI_PASTE_REPETITIONS, "3");
            ChooseCombo(dlg, IDC_MIDI_PASTE_TRACK, 2);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        view->OnPasteSpecial();  // what the overview and the roll route 22457 to
        EXPECT_TRUE(opened);
        EXPECT_EQ(44093u, doc.model.history.GetUndoLabelId()) << mode;
        const int pastedEvents = EventCount();
        const int pastedTracks = part->GetTrackCount();
        // The modes need not change the same count: one may add a track, another only events. A
        // difference in either proves that something was pasted.
        EXPECT_TRUE(pastedEvents != events || pastedTracks != tracks) << mode;
        Command(ID_MIDI_EDIT_UNDO);
        EXPECT_EQ(events, EventCount()) << mode;
        EXPECT_EQ(tracks, part->GetTrackCount()) << mode;
        Command(ID_MIDI_EDIT_REDO);
        EXPECT_EQ(pastedEvents, EventCount()) << mode;
        EXPECT_EQ(pastedTracks, part->GetTrackCount()) << mode;
        // Takes back the redone paste, so the next mode starts from the same part and not from a
        // pile of earlier pastes.
        Command(ID_MIDI_EDIT_UNDO);
    }
}

TEST_F(DialogOpenersTest, PasteStartSpinStepsByTheViewsSnapGrid)
{
    AddNote(1, 0, 0, 60);
    ShowPart();
    part->GetTrack(1)->MarkAll(true);
    ASSERT_TRUE(CopyMarkedPart(part));
    const int grid = view->GetSnapGrid();
    // With a grid of 1, stepping by the grid could not be told from stepping by single ticks.
    ASSERT_GT(grid, 1);
    std::vector<std::string> shown;
    WhenUp([&](CDialog& dlg) {
        // Starting from 0 with a grid of 60, for instance, the clicks give 60, 120, 60, 0 and 0
        // again: the fifth click shows that the start stops at zero and does not turn negative.
        for (bool up : {true, true, false, false, false}) {
            ClickSpin(display, dlg, IDC_MIDI_PASTE_TIME_SPIN, up);
            shown.emplace_back(Text(dlg, IDC_MIDI_PASTE_TIME).GetString());
        }
        dlg.EndDialog(IDCANCEL);
    });
    view->OnPasteSpecial();
    // The expected texts come from the part's own formatting, so the test does not depend on how a
    // time is written.
    CString one = part->FormatTime(grid);
    CString two = part->FormatTime(2 * grid);
    CString zero = part->FormatTime(0);
    EXPECT_EQ((std::vector<std::string>{one.GetString(), two.GetString(), one.GetString(), zero.GetString(), zero.GetString()}), shown);
    EXPECT_FALSE(doc.model.history.CanUndo());
}

// OK of the selection clears the old marks, marks the chosen tracks and tells every view.
TEST_F(DialogOpenersTest, SelectMarksAndSendsHintTen)
{
    AddNote(1, 1, 0, 60);
    AddNote(2, 2, 0, 60);
    ShowPart();
    // Drops the hints delivered while the part was set up and shown, so only those of the command
    // count.
    doc.delivered.clear();
    // No IDOK is sent: this button alone applies the choice and closes the dialog.
    WhenUp([](CDialog& dlg) { ClickButton(dlg, IDC_MIDI_SELECT_EVERYTHING); });
    Command(ID_MIDI_SELECT);
    for (int t = 0; t < part->GetTrackCount(); ++t)
        EXPECT_TRUE(part->GetTrack(t)->IsMarked()) << t;
    bool sent = false;
    // Other hints may be delivered as well, so it is enough that one of them carries the marks
    // code.
    for (const DeliveredHint& h : doc.delivered)
        sent = sent || h.code == MIDI_HINT_MARKS;
    EXPECT_TRUE(sent);
    // Marks are a selection, not an edit, and leave no undo step.
    EXPECT_FALSE(doc.model.history.CanUndo());
}

using CLinkedDocument = CLinkedMidiDocument;

// Adds a second document, linked to a score, beside the unlinked one of the base. Both views are
// children of the same top window, so one test can compare the two kinds.
class LinkedDialogOpenersTest : public DialogOpenersTest {
protected:
    void SetUp() override
    {
        DialogOpenersTest::SetUp();
        linkedView = new CTestGridView;
        linkedView->InjectClientSize(CSize(kWidth, kHeight));
        linked.AddView(linkedView);
        ASSERT_TRUE(linkedView->Create(nullptr, "Linked", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &top, 2));
        // The part is set before the initial update, so the view already has its content when that
        // runs.
        linkedView->SetPart(linked.model.MidiPart());
        linkedView->OnInitialUpdate();
    }
    CLinkedDocument linked;
    CTestGridView* linkedView = nullptr;
};

// The undo of the file settings gives back the saved score byte for byte; the instrument name set
// is the score's own setting, kept when the action is undone.
TEST_F(LinkedDialogOpenersTest, FileSettingsUndoGivesBackTheSavedScore)
{
    const std::vector<BYTE> before = linked.model.Saved();
    WhenUp([](CDialog& dlg) {
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_NUMERATOR, 2);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_KEY, 9);
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_THUMBPOSITION, 90);
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText("240");
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    linkedView->SendMessage(WM_COMMAND, ID_MIDI_FILE_SETTINGS, 0);
    EXPECT_EQ(44201u, linked.model.history.GetUndoLabelId());
    EXPECT_EQ(240, linked.model.song.GetDivision());
    const std::vector<BYTE> edited = linked.model.Saved();
    // Makes sure the edit reached the saved score; otherwise the comparison after undo would pass
    // without proving anything.
    EXPECT_NE(before, edited);
    linkedView->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(before, linked.model.Saved());
    EXPECT_EQ(120, linked.model.song.GetDivision());
    linkedView->SendMessage(WM_COMMAND, ID_MIDI_EDIT_REDO, 0);
    EXPECT_EQ(edited, linked.model.Saved());

    int shownSet = -2;
    WhenUp([&](CDialog& dlg) {
        shownSet = ComboSelection(dlg, IDC_MIDI_SETTINGS_INSTRUMENT_SET);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_INSTRUMENT_SET, 2);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // The second opening starts from the redone state, and its script changes nothing but the
    // instrument set.
    linkedView->SendMessage(WM_COMMAND, ID_MIDI_FILE_SETTINGS, 0);
    EXPECT_EQ(0, shownSet);
    EXPECT_EQ(2, linked.model.score.GetInstrumentTemplates().GetInstrumentSet());
    linkedView->SendMessage(WM_COMMAND, ID_MIDI_EDIT_UNDO, 0);
    EXPECT_EQ(2, linked.model.score.GetInstrumentTemplates().GetInstrumentSet());
}

// The entries of the selection dialog's voice list: their texts and swatch colours.
std::vector<std::pair<std::string, COLORREF>> VoiceEntries(CDialog& dlg)
{
    // The item data are pointers to entries the list refers to, so text and colour are copied out
    // while the dialog is still open. An item without data is skipped and shows up as a short
    // count in the caller.
    std::vector<std::pair<std::string, COLORREF>> entries;
    CWnd* list = dlg.GetDlgItem(IDC_MIDI_SELECT_VOICES);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (const auto* entry = reinterpret_cast<const SColorEntry*>(list->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i))))
            entries.emplace_back(entry->text.GetString(), entry->colour);
    return entries;
}

// A score-linked song offers its four voices in the voice colours, a MIDI-only song the sixteen
// channels in the channel colours.
TEST_F(LinkedDialogOpenersTest, SelectionOffersVoicesOrChannelsInTheirColours)
{
    // The offsets are zero-based while the list numbers from one: voice offset 2 is the entry "
    // 3", channel offset 9 the entry " 10", both padded to three characters. The colours must be
    // set before the dialogs open.
    app.SetDword(PROP_COLOR_VOICE_FIRST + 2, RGB(1, 2, 3));
    app.SetDword(PROP_MIDI_CHANNEL_COLOR_FIRST + 9, RGB(4, 5, 6));
    struct Row {
        CView* view;
        size_t count;
        size_t index;
        const char* text;
        COLORREF colour;
    } rows[] = {{linkedView, 4, 2, "  3", RGB(1, 2, 3)}, {view, 16, 9, " 10", RGB(4, 5, 6)}};
    // Only the base view still needs its part shown; the linked view got its own in SetUp.
    ShowPart();
    for (const Row& r : rows) {
        std::vector<std::pair<std::string, COLORREF>> entries;
        WhenUp([&](CDialog& dlg) {
            entries = VoiceEntries(dlg);
            dlg.EndDialog(IDCANCEL);
        });
        r.view->SendMessage(WM_COMMAND, ID_MIDI_SELECT, 0);
        // Asserted rather than expected, because the next lines index into the entries.
        ASSERT_EQ(r.count, entries.size());
        EXPECT_EQ(r.text, entries[r.index].first);
        EXPECT_EQ(r.colour, entries[r.index].second);
    }
}

}  // namespace
}  // namespace grid_test
