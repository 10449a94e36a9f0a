// The file and bar settings dialogs on a model song: initial values, the tempo field's scroll bar
// and text rules, the time base check, and the results the openers read.
#include "midi/views/MidiSettingsDialogs.h"

#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/midi/views/MidiDialogTestTools.h"
#include "tests/platform/ui/DialogFixture.h"

#include <string>
#include <vector>

namespace {

using namespace mididlgtest;

// Runs the file and bar settings dialogs on a song with one part of four bars. Scripts act on the
// controls while a dialog is up; results are read from the dialog object after it has closed.
class MidiSettingsDialogsTest : public dialogtest::DialogFixture {
protected:
    MidiSettingsDialogsTest() : DialogFixture({"MidiSettingsDialogsTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        // The base fixture goes first, since the dialogs opened later use its frame window as
        // their parent.
        DialogFixture::SetUp();
        doc.song.UpdateDefaultTempo();
        part = doc.AddPart(2, 4);
        AfxClearBeeps();
    }
    // Runs the dialog with the script while it is up.
    INT_PTR Run(CDialog& dlg, std::function<void()> script)
    {
        // Queued before DoModal, which blocks until the script ends the dialog.
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    // Asks the scroll bar itself, so the tests can tell whether it really moved along with the
    // text field.
    static int BarPos(CDialog& dlg) { return static_cast<int>(dlg.GetDlgItem(IDC_MIDI_SETTINGS_TEMPO_BAR)->SendMessage(SBM_GETPOS)); }
    static int BarMax(CDialog& dlg)
    {
        int low = 0;
        int high = 0;
        // The message writes both ends through the two pointers. The low end is needed for the
        // call but not returned.
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TEMPO_BAR)->SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        return high;
    }
    size_t ErrorBeeps() const
    {
        size_t n = 0;
        // Beeps of other kinds are ignored; only the error beep means a refused text.
        for (UINT beep : AfxGetBeeps())
            n += beep == MB_ICONERROR ? 1 : 0;
        return n;
    }

    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
};

TEST_F(MidiSettingsDialogsTest, FileDialogOpensWithTheSongsValues)
{
    doc.song.SetDivision(96);
    CMidiSystem* first = part->GetFirstSystem();
    // Values that differ from the defaults in both the signature and the key, so a dialog that
    // failed to read the first bar would be noticed.
    first->SetTimeSignature(3, 8, 24, 8);
    first->SetKeySignature(1, 2, true);
    CMidiFileDialog dlg(part, &frame);
    Run(dlg, [&] {
        EXPECT_STREQ("120", Text(dlg, IDC_MIDI_SETTINGS_TEMPO));
        EXPECT_EQ(120, BarPos(dlg));
        EXPECT_EQ(300, BarMax(dlg));
        EXPECT_STREQ("96", Text(dlg, IDC_MIDI_SETTINGS_TIME_BASE));
        // The numerator list starts at 1, so 3 is at index 2. The denominators are powers of two,
        // so 8 is at index 3.
        EXPECT_EQ(2, ComboSelection(dlg, IDC_MIDI_SETTINGS_NUMERATOR));
        EXPECT_EQ(32u, ComboItems(dlg, IDC_MIDI_SETTINGS_NUMERATOR).size());
        EXPECT_EQ((std::vector<std::string>{"1", "2", "4", "8", "16", "32", "64"}), ComboItems(dlg, IDC_MIDI_SETTINGS_DENOMINATOR));
        EXPECT_EQ(3, ComboSelection(dlg, IDC_MIDI_SETTINGS_DENOMINATOR));
        // Index 7 is the key without accidentals, and each sharp adds one: two sharps give 7 + 2 =
        // 9.
        EXPECT_EQ(9, ComboSelection(dlg, IDC_MIDI_SETTINGS_KEY));
        EXPECT_EQ("key of C", ComboItems(dlg, IDC_MIDI_SETTINGS_KEY)[7]);
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_SETTINGS_MINOR));
        EXPECT_EQ(0, ComboSelection(dlg, IDC_MIDI_SETTINGS_INSTRUMENT_SET));
        EXPECT_EQ(4u, ComboItems(dlg, IDC_MIDI_SETTINGS_INSTRUMENT_SET).size());
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("midi-file-settings");
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSettingsDialogsTest, BarDialogTakesTheTempoInForceAtTheBar)
{
    CMidiSystem* second = part->GetFirstSystem()->GetNext();
    // A tempo event stores microseconds per quarter, here 60,000,000 / 90, which is not a whole
    // number. The dialog must still show 90 after converting it back.
    ASSERT_NE(nullptr, InsertTempoEvent(doc.transaction, second->GetFirstMeasure(), 0, ConvertBpmMicroseconds(90)));
    second->SetTimeSignature(6, 8, 24, 8);
    struct Row {
        int bar;
        const char* tempo;
        // An index again, so 3 stands for four beats and 5 for six.
        int numerator;
    } rows[] = {{0, "120", 3}, {1, "90", 5}, {3, "90", 5}};
    // Bar 3 has no tempo event or signature of its own in this setup. It must show what bar 1
    // introduced, while bar 0 keeps 120 and 4/4.
    for (const Row& r : rows) {
        CMidiSystemDialog dlg(part->GetSystemByIndex(r.bar), &frame);
        Run(dlg, [&] {
            EXPECT_STREQ(r.tempo, Text(dlg, IDC_MIDI_SETTINGS_TEMPO)) << r.bar;
            EXPECT_EQ(r.numerator, ComboSelection(dlg, IDC_MIDI_SETTINGS_NUMERATOR)) << r.bar;
            EXPECT_EQ(7, ComboSelection(dlg, IDC_MIDI_SETTINGS_KEY)) << r.bar;
            // The same index 7 has another text here than in the file dialog, where it reads "key
            // of C".
            EXPECT_EQ("No Key Signature", ComboItems(dlg, IDC_MIDI_SETTINGS_KEY)[7]);
            EXPECT_TRUE(Checked(dlg, IDC_MIDI_SETTINGS_MAJOR));
            if (r.bar == 1) {
                dialogtest::ExpectNothingClipped(dlg);
                Screenshot("midi-bar-settings");
            }
            dlg.EndDialog(IDCANCEL);
        });
    }
}

TEST_F(MidiSettingsDialogsTest, ScrollCodesMoveTheTempoWithinTheBarsRange)
{
    struct Row {
        UINT code;
        int pos;
        int tempo;
    } rows[] = {{SB_LINELEFT, 0, 119}, {SB_LINERIGHT, 0, 121}, {SB_PAGELEFT, 0, 110}, {SB_PAGERIGHT, 0, 130},
                {SB_THUMBTRACK, 77, 77}, {SB_THUMBPOSITION, 250, 250}, {SB_LEFT, 0, 20}, {SB_RIGHT, 0, 300},
                {SB_ENDSCROLL, 0, 120}};
    // Every row opens a new dialog, so each code starts from 120: a line moves by 1, a page by 10,
    // and the two end codes go to 20 and 300. Only the thumb codes use the position; ending the
    // scroll changes nothing.
    for (const Row& r : rows) {
        CMidiSystemDialog dlg(part->GetFirstSystem(), &frame);
        Run(dlg, [&] {
            Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, r.code, r.pos);
            EXPECT_EQ(r.tempo, std::atoi(Text(dlg, IDC_MIDI_SETTINGS_TEMPO).GetString())) << r.code;
            // Field and bar are both checked, since a scroll code has to move the two together.
            EXPECT_EQ(r.tempo, BarPos(dlg)) << r.code;
            dlg.EndDialog(IDCANCEL);
        });
    }
    // At the lower end a line further stays at 20.
    CMidiSystemDialog dlg(part->GetFirstSystem(), &frame);
    Run(dlg, [&] {
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_LEFT);
        // The first code reaches 20, and this one would give 19 if the lower end were not kept.
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_LINELEFT);
        EXPECT_STREQ("20", Text(dlg, IDC_MIDI_SETTINGS_TEMPO));
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSettingsDialogsTest, TypedTempoAboveTheRangeWidensTheBar)
{
    CMidiFileDialog dlg(part, &frame);
    SMidiBarSettings values;
    Run(dlg, [&] {
        Focus(dlg, IDC_MIDI_SETTINGS_TEMPO);
        Type(dlg, IDC_MIDI_SETTINGS_TEMPO, "400");
        // The typed tempo reaches the bar when the field loses the focus, so the range is read
        // only after this step.
        Focus(dlg, IDC_MIDI_SETTINGS_KEY);
        EXPECT_EQ(400, BarMax(dlg));
        EXPECT_EQ(400, BarPos(dlg));
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_LEFT);
        // Going to the left end and back gives 400 rather than 300, so the wider range lasts while
        // the dialog is up.
        Scroll(dlg, IDC_MIDI_SETTINGS_TEMPO_BAR, SB_RIGHT);
        EXPECT_STREQ("400", Text(dlg, IDC_MIDI_SETTINGS_TEMPO));
        dlg.OnOK();
    });
    // The dialog is closed by now and its controls are gone, so the result must come from what OK
    // stored.
    dlg.ReadResults(values);
    EXPECT_EQ(400, values.bpm);
    EXPECT_EQ(0u, ErrorBeeps());
}

// A change to a text with a non-digit or of zeros only is undone with the error beep and the text
// selected; an empty text passes the change but not the loss of the focus.
TEST_F(MidiSettingsDialogsTest, TempoTextRules)
{
    struct Row {
        const char* typed;
        const char* shown;  // after the change
        bool refused;
        // Leaving the field also tidies it: "007" is accepted as typed and becomes "7", while an
        // empty field gets 120 back.
        const char* left;   // after the focus left (bar dialog)
    } rows[] = {{"95", "95", false, "95"},  {"9a", "120", true, "120"}, {"0", "120", true, "120"},
                {"000", "120", true, "120"}, {"007", "007", false, "7"}, {"", "", false, "120"}};
    for (const Row& r : rows) {
        // Both dialogs share the tempo field's rules, so each text is tried in the file dialog and
        // then in the bar dialog, with the same results expected.
        for (bool bar : {false, true}) {
            // The common base type lets one script drive either dialog.
            std::unique_ptr<CMidiTempoDialog> dlg;
            if (bar)
                dlg = std::make_unique<CMidiSystemDialog>(part->GetFirstSystem(), &frame);
            else
                dlg = std::make_unique<CMidiFileDialog>(part, &frame);
            // Cleared for each run, so the count below is 0 or 1 and not a running total.
            AfxClearBeeps();
            Run(*dlg, [&] {
                Focus(*dlg, IDC_MIDI_SETTINGS_TEMPO);
                EXPECT_TRUE(AllSelected(*dlg, IDC_MIDI_SETTINGS_TEMPO));
                Type(*dlg, IDC_MIDI_SETTINGS_TEMPO, r.typed);
                EXPECT_STREQ(r.shown, Text(*dlg, IDC_MIDI_SETTINGS_TEMPO)) << r.typed;
                EXPECT_EQ(r.refused ? 1u : 0u, ErrorBeeps()) << r.typed;
                if (r.refused) {
                    EXPECT_TRUE(AllSelected(*dlg, IDC_MIDI_SETTINGS_TEMPO)) << r.typed;
                }
                Focus(*dlg, IDC_MIDI_SETTINGS_KEY);
                EXPECT_STREQ(r.left, Text(*dlg, IDC_MIDI_SETTINGS_TEMPO)) << r.typed << " bar " << bar;
                dlg->EndDialog(IDCANCEL);
            });
        }
    }
}

TEST_F(MidiSettingsDialogsTest, TimeBaseOutsideOneTo32767IsRefusedWithTheRangeMessage)
{
    struct Row {
        const char* typed;
        // Zero can serve as the mark for a refusal because it is itself outside the valid range.
        int timeBase;  // 0: refused
    } rows[] = {{"0", 0}, {"-5", 0}, {"abc", 0}, {"40000", 0}, {"", 0}, {"100", 100}, {"32767", 32767}, {"1", 1}};
    for (const Row& r : rows) {
        // The message box service is shared by the whole process, so messages from an earlier row
        // would upset the count.
        CMessageBoxService::Instance().ClearShown();
        CMidiFileDialog dlg(part, &frame);
        bool focused = false;
        const INT_PTR result = Run(dlg, [&] {
            dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText(r.typed);
            // The focus is moved away from the field first. Finding it there after OnOK then shows
            // that the refusal put it back.
            Focus(dlg, IDOK);
            dlg.OnOK();
            CWnd* focus = CWnd::GetFocus();
            CWnd* field = dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE);
            // The focus may be on the field itself or on a child window inside it, and both count.
            focused = focus && (focus->GetSafeHwnd() == field->GetSafeHwnd() || focus->GetParent() == field);
            // A refused OK leaves the dialog open, so the script has to cancel it or DoModal would
            // never return. In the accepted rows OK has already ended it.
            if (r.timeBase == 0)
                dlg.EndDialog(IDCANCEL);
        });
        const auto& shown = CMessageBoxService::Instance().Shown();
        if (r.timeBase == 0) {
            EXPECT_EQ(IDCANCEL, result) << r.typed;
            // An assertion rather than an expectation, because the next line reads the first
            // message and needs it to exist.
            ASSERT_EQ(1u, shown.size()) << r.typed;
            EXPECT_STREQ("Enter a whole number from 1 to 32767.", shown[0].text) << r.typed;
            EXPECT_TRUE(focused) << r.typed;
        } else {
            EXPECT_EQ(IDOK, result) << r.typed;
            EXPECT_TRUE(shown.empty()) << r.typed;
            EXPECT_EQ(r.timeBase, dlg.GetTimeBase());
        }
    }
}

TEST_F(MidiSettingsDialogsTest, OkHandsBackTheChosenIndexes)
{
    CMidiFileDialog dlg(part, &frame);
    Run(dlg, [&] {
        // The lists are set by index and read back as values: 5 gives the numerator 6, 3 gives 2
        // to the power 3 = 8, and 4 gives 4 - 7 = -3, three flats.
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_NUMERATOR, 5);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_DENOMINATOR, 3);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_KEY, 4);
        ClickButton(dlg, IDC_MIDI_SETTINGS_MINOR);
        ChooseCombo(dlg, IDC_MIDI_SETTINGS_INSTRUMENT_SET, 2);
        dlg.GetDlgItem(IDC_MIDI_SETTINGS_TIME_BASE)->SetWindowText("384");
        dlg.OnOK();
    });
    SMidiBarSettings values;
    dlg.ReadResults(values);
    EXPECT_EQ(6, values.Numerator());
    EXPECT_EQ(8, values.Denominator());
    EXPECT_EQ(-3, values.Fifths());
    EXPECT_EQ(1, values.minor);
    // The tempo was not touched, so the value the dialog opened with comes back.
    EXPECT_EQ(120, values.bpm);
    EXPECT_EQ(384, dlg.GetTimeBase());
    EXPECT_EQ(2, dlg.GetInstrumentSet());
}

// A part without bars: nothing selected in the signature and key lists, no mode.
TEST_F(MidiSettingsDialogsTest, PartWithoutBarsOpensWithNothingSelected)
{
    CMidiPart* empty = doc.AddPart(1, 0);
    // Without bars there is no first system to take a signature or key from, and the dialog must
    // open all the same.
    ASSERT_EQ(nullptr, empty->GetFirstSystem());
    CMidiFileDialog dlg(empty, &frame);
    Run(dlg, [&] {
        EXPECT_EQ(-1, ComboSelection(dlg, IDC_MIDI_SETTINGS_NUMERATOR));
        EXPECT_EQ(-1, ComboSelection(dlg, IDC_MIDI_SETTINGS_DENOMINATOR));
        EXPECT_EQ(-1, ComboSelection(dlg, IDC_MIDI_SETTINGS_KEY));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SETTINGS_MAJOR));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SETTINGS_MINOR));
        // OK is accepted with nothing chosen.
        dlg.OnOK();
    });
    SMidiBarSettings values;
    dlg.ReadResults(values);
    // Each -1 means "not chosen" and comes through unchanged, the mode included. These are raw
    // indexes, so a reader has to tell -1 apart before turning one into a value.
    EXPECT_EQ(-1, values.numeratorIndex);
    EXPECT_EQ(-1, values.denominatorIndex);
    EXPECT_EQ(-1, values.keyIndex);
    EXPECT_EQ(-1, values.minor);
}

}  // namespace
