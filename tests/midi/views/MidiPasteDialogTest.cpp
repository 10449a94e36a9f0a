// The paste special dialog on a model part: what it opens with, the per-track form, the
// repetitions spin and text rules, the start time in either time display, and OK's answers.
#include "midi/views/MidiPasteDialog.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/midi/views/MidiDialogTestTools.h"
#include "tests/platform/ui/DialogFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mididlgtest;

// Each test fills a PasteSettings, hands it to Run with a script that works the controls while the
// dialog is up, and then checks what the dialog wrote back. The part comes from AddPart(3, 4):
// track 0 plus three more, over four bars.
class MidiPasteDialogTest : public dialogtest::DialogFixture {
protected:
    MidiPasteDialogTest() : DialogFixture({"MidiPasteDialogTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        BuildApplicationPreferencesSchema(settings, {});
        RegisterApplicationHiddenSettings(settings, {});
        // With 0 the start time shows as measure, beat and tick. Tests that want plain ticks set 1
        // before they call Run.
        settings.SetHiddenInt(PROP_MIDI_TIME_DISPLAY, 0);
        SetApplicationProperties(&settings);
        part = doc.AddPart(3, 4);
        // Only tracks 1 and 3 get a name, so the list shows both forms of entry: "1: Piano" with a
        // name and "2" without.
        part->GetTrack(1)->SetName("Piano");
        part->GetTrack(3)->SetName("Bass");
        AfxClearBeeps();
    }
    void TearDown() override
    {
        // The settings are a member of this fixture and die with it, so the application must let
        // go of them first.
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }
    // Runs the dialog as the edit commands do, the script while it is up.
    bool Run(IMidiEditDialogs::PasteSettings& values, std::function<void(CDialog&)> script)
    {
        // The script is set up before the dialog opens, because RunMidiPasteDialog returns only
        // once the dialog has ended. Each script therefore has to end it, through OnOK or
        // EndDialog. Scripts may capture a test's locals by reference, since Run is still on the
        // stack while they run.
        WhenUp([script] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            ASSERT_NE(nullptr, dlg);
            script(*dlg);
        });
        return RunMidiPasteDialog(*part, values, &frame);
    }
    size_t ErrorBeeps() const
    {
        // Other beeps are left out, so a count of 1 means exactly one refusal.
        size_t n = 0;
        for (UINT beep : AfxGetBeeps())
            n += beep == MB_ICONERROR ? 1 : 0;
        return n;
    }
    static std::string Selected(CDialog& dlg)
    {
        // With nothing chosen the index is -1, which must not be cast to size_t and used as a
        // subscript; the empty text stands for that case.
        const int index = ComboSelection(dlg, IDC_MIDI_PASTE_TRACK);
        return index < 0 ? std::string() : ComboItems(dlg, IDC_MIDI_PASTE_TRACK)[static_cast<size_t>(index)];
    }

    IPropertiesOwner settings;
    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
};

TEST_F(MidiPasteDialogTest, OpensAddingFromTheGivenTrackAtTheGivenTime)
{
    IMidiEditDialogs::PasteSettings values;
    // A bar is 480 ticks here and measures and beats count from 1, so 480 is the first tick of the
    // second bar: "2:1:0000".
    values.start = 480;
    values.track = 2;
    const bool ok = Run(values, [&](CDialog& dlg) {
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_PASTE_ADD));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_PASTE_NEW_TRACK));
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_PASTE_FROM_TRACK));
        EXPECT_EQ((std::vector<std::string>{"0", "1: Piano", "2", "3: Bass"}),
                  ComboItems(dlg, IDC_MIDI_PASTE_TRACK));
        EXPECT_EQ("2", Selected(dlg));
        EXPECT_TRUE(Enabled(dlg, IDC_MIDI_PASTE_TRACK));
        EXPECT_TRUE(Enabled(dlg, IDC_MIDI_PASTE_FROM_TRACK));
        EXPECT_STREQ("1", Text(dlg, IDC_MIDI_PASTE_REPETITIONS));
        EXPECT_STREQ("2:1:0000", Text(dlg, IDC_MIDI_PASTE_TIME));
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("midi-paste-special");
        // Cancelling makes Run return false, which is checked after it.
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_FALSE(ok);
}

// The list sorts by text; each entry still stands for its own track.
TEST_F(MidiPasteDialogTest, TrackListIsSortedByText)
{
    // The eight new tracks take the numbers 4 to 11, which brings two-digit numbers into the sort.
    for (int t = 0; t < 8; ++t)
        part->AppendTrack(std::make_unique<CMidiTrack>(doc.song.NewObjectId(), part, false));
    IMidiEditDialogs::PasteSettings values;
    values.track = 10;
    std::vector<std::string> items;
    std::string selected;
    const bool ok = Run(values, [&](CDialog& dlg) {
        items = ComboItems(dlg, IDC_MIDI_PASTE_TRACK);
        selected = Selected(dlg);
        // Digits sort before the colon, so "10" and "11" come ahead of "1: Piano" and row 2 holds
        // track 11. A dialog that took the row for the track number would hand back 2.
        ChooseCombo(dlg, IDC_MIDI_PASTE_TRACK, 2);  // "11"
        dlg.OnOK();
    });
    EXPECT_EQ((std::vector<std::string>{"0", "10", "11", "1: Piano", "2", "3: Bass", "4", "5", "6", "7", "8", "9"}), items);
    EXPECT_EQ("10", selected);
    EXPECT_TRUE(ok);
    EXPECT_EQ(11, values.track);
}

// From a per-track view: the list shows the view's track but is disabled, and the option reads
// "All to track:".
TEST_F(MidiPasteDialogTest, PerTrackViewsFixTheTrack)
{
    IMidiEditDialogs::PasteSettings values;
    values.track = 3;
    values.allToOneTrack = true;
    // The track is given by the view and not open to choice, yet OK still has to return it: 3
    // comes back from the disabled list.
    values.trackChoice = false;
    const bool ok = Run(values, [&](CDialog& dlg) {
        EXPECT_EQ("3: Bass", Selected(dlg));
        EXPECT_FALSE(Enabled(dlg, IDC_MIDI_PASTE_TRACK));
        EXPECT_FALSE(Enabled(dlg, IDC_MIDI_PASTE_FROM_TRACK));
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_PASTE_ALL_TO_TRACK));
        dlg.OnOK();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(3, values.track);
    EXPECT_TRUE(values.allToOneTrack);
}

TEST_F(MidiPasteDialogTest, RepetitionsSpinStaysWithinOneToHundred)
{
    // The rows step once from inside the range and once against each end: 1 stays 1 going down and
    // 100 stays 100 going up.
    struct Row {
        const char* before;
        bool up;
        const char* after;
    } rows[] = {{"1", false, "1"}, {"2", false, "1"}, {"7", false, "6"}, {"7", true, "8"}, {"99", true, "100"}, {"100", true, "100"}};
    for (const Row& r : rows) {
        IMidiEditDialogs::PasteSettings values;
        values.track = 1;
        const bool ok = Run(values, [&](CDialog& dlg) {
            // The spin has to count from the text typed here, not from the value the dialog opened
            // with.
            Type(dlg, IDC_MIDI_PASTE_REPETITIONS, r.before);
            ClickSpin(display, dlg, IDC_MIDI_PASTE_REPETITIONS_SPIN, r.up);
            EXPECT_STREQ(r.after, Text(dlg, IDC_MIDI_PASTE_REPETITIONS)) << r.before << (r.up ? " up" : " down");
            dlg.OnOK();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(std::atoi(r.after), values.repetitions) << r.before;
    }
}

TEST_F(MidiPasteDialogTest, RepetitionsOfZerosNonDigitsOrNothingAreRefused)
{
    // Refused text is dropped as a whole: "3x" goes back to the opening "1", not to "3". The "12"
    // row is the counterpart that is kept without a beep.
    struct Row {
        const char* typed;
        const char* shown;
        bool refused;
    } rows[] = {{"0", "1", true}, {"00", "1", true}, {"", "1", true}, {"3x", "1", true}, {"12", "12", false}};
    for (const Row& r : rows) {
        // The beeps are counted per row, so those of the row before must go.
        AfxClearBeeps();
        IMidiEditDialogs::PasteSettings values;
        values.track = 1;
        Run(values, [&](CDialog& dlg) {
            Focus(dlg, IDC_MIDI_PASTE_REPETITIONS);
            EXPECT_TRUE(AllSelected(dlg, IDC_MIDI_PASTE_REPETITIONS));
            Type(dlg, IDC_MIDI_PASTE_REPETITIONS, r.typed);
            EXPECT_STREQ(r.shown, Text(dlg, IDC_MIDI_PASTE_REPETITIONS)) << r.typed;
            EXPECT_EQ(r.refused ? 1u : 0u, ErrorBeeps()) << r.typed;
            if (r.refused) {
                // With the whole text selected again, the next thing typed replaces it.
                EXPECT_TRUE(AllSelected(dlg, IDC_MIDI_PASTE_REPETITIONS)) << r.typed;
            }
            dlg.OnOK();
        });
        EXPECT_EQ(std::atoi(r.shown), values.repetitions) << r.typed;
    }
}

// Setting 1282 = 1 shows and reads plain ticks; otherwise measure, beat and tick.
TEST_F(MidiPasteDialogTest, StartTimeFollowsTheTimeDisplay)
{
    // Both rows mean the same ticks: 1090 is two bars (960), one beat (120) and 10 ticks, hence
    // "3:2:0010".
    struct Row {
        int display;
        const char* shown;
        const char* typed;
        int start;
        const char* bad;
    } rows[] = {{1, "480", "1090", 1090, "x1"}, {0, "2:1:0000", "3:2:0010", 1090, "x"}};
    for (const Row& r : rows) {
        // The display is set before the dialog opens, as its first text already depends on it.
        settings.SetHiddenInt(PROP_MIDI_TIME_DISPLAY, r.display);
        AfxClearBeeps();
        IMidiEditDialogs::PasteSettings values;
        values.start = 480;
        values.track = 1;
        const bool ok = Run(values, [&](CDialog& dlg) {
            EXPECT_STREQ(r.shown, Text(dlg, IDC_MIDI_PASTE_TIME)) << r.display;
            Focus(dlg, IDC_MIDI_PASTE_TIME);
            Type(dlg, IDC_MIDI_PASTE_TIME, r.bad);
            EXPECT_STREQ(r.shown, Text(dlg, IDC_MIDI_PASTE_TIME)) << r.display;
            EXPECT_EQ(1u, ErrorBeeps()) << r.display;
            Type(dlg, IDC_MIDI_PASTE_TIME, r.typed);
            // Moving the focus away leaves the time field, and the accepted text must survive that
            // unchanged.
            Focus(dlg, IDC_MIDI_PASTE_REPETITIONS);
            EXPECT_STREQ(r.typed, Text(dlg, IDC_MIDI_PASTE_TIME)) << r.display;
            dlg.OnOK();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.start, values.start) << r.display;
    }
}

// Without a MIDI view as parent the spin steps by a quarter note and stops at 0.
TEST_F(MidiPasteDialogTest, StartSpinStepsByTheTimeBase)
{
    settings.SetHiddenInt(PROP_MIDI_TIME_DISPLAY, 1);
    IMidiEditDialogs::PasteSettings values;
    values.start = 60;
    values.track = 1;
    std::vector<std::string> shown;
    Run(values, [&](CDialog& dlg) {
        // A quarter note is 120 ticks and the spin adds it without rounding to a beat: 60, 180,
        // 300, then back to 180 and 60. The last step would reach -60 and stops at 0.
        for (bool up : {true, true, false, false, false}) {
            ClickSpin(display, dlg, IDC_MIDI_PASTE_TIME_SPIN, up);
            shown.emplace_back(Text(dlg, IDC_MIDI_PASTE_TIME).GetString());
        }
        dlg.OnOK();
    });
    EXPECT_EQ((std::vector<std::string>{"180", "300", "180", "60", "0"}), shown);
    EXPECT_EQ(0, values.start);
}

// OK without a chosen track is refused with the error beep and the list takes the focus; the
// radios give the edit commands' paste choices.
TEST_F(MidiPasteDialogTest, OkNeedsATrackAndHandsBackTheChoices)
{
    struct Row {
        UINT radio;
        int choice;
    } rows[] = {{IDC_MIDI_PASTE_NEW_TRACK, IMidiEditDialogs::NEW_TRACK},
                {IDC_MIDI_PASTE_ADD, IMidiEditDialogs::ADD},
                {IDC_MIDI_PASTE_REPLACE, IMidiEditDialogs::REPLACE},
                {IDC_MIDI_PASTE_MAKE_ROOM, IMidiEditDialogs::MOVE_TO_MAKE_ROOM}};
    for (const Row& r : rows) {
        AfxClearBeeps();
        IMidiEditDialogs::PasteSettings values;
        // A track of -1 opens the list with nothing chosen.
        values.track = -1;
        bool stayed = false;
        bool listFocused = false;
        const bool ok = Run(values, [&](CDialog& dlg) {
            EXPECT_EQ(-1, ComboSelection(dlg, IDC_MIDI_PASTE_TRACK));
            ClickButton(dlg, r.radio);
            // This radio must not clear the paste choice clicked just before; both are read back
            // from the values at the end.
            ClickButton(dlg, IDC_MIDI_PASTE_ALL_TO_TRACK);
            dlg.OnOK();
            // Both flags are read between the two OKs, because the second one is accepted and ends
            // the dialog.
            stayed = ::IsWindow(dlg.GetSafeHwnd()) && dlg.IsWindowVisible();
            listFocused = Focused(dlg, IDC_MIDI_PASTE_TRACK);
            // Only tracks 0 to 3 exist here, so row 3 is also track 3.
            ChooseCombo(dlg, IDC_MIDI_PASTE_TRACK, 3);
            dlg.OnOK();
        });
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(listFocused);
        EXPECT_EQ(1u, ErrorBeeps());
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.choice, values.choice) << r.radio;
        EXPECT_EQ(3, values.track);
        EXPECT_TRUE(values.allToOneTrack);
    }
}

}  // namespace
