// The selection dialog on a model song: what it opens with, how the track list, the span and the
// "Full" and "All" checks follow one another, the voice mask, and what OK and "&All" mark.
#include "midi/views/MidiSelectionDialog.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/midi/views/MidiDialogTestTools.h"
#include "tests/platform/ui/DialogFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mididlgtest;

// Runs each dialog modally from a script and compares its fields with a song of four tracks, of
// which tracks 1 to 3 hold notes. The song, its settings and the hints it records last for one
// test, so a test that opens several dialogs has to reset what they share.
class MidiSelectionDialogTest : public dialogtest::DialogFixture {
protected:
    MidiSelectionDialogTest() : DialogFixture({"MidiSelectionDialogTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The schema and the hidden settings are registered before the object becomes the
        // application's properties, so that whoever reads a setting finds it defined.
        BuildApplicationPreferencesSchema(settings, {});
        RegisterApplicationHiddenSettings(settings, {});
        SetApplicationProperties(&settings);
        part = doc.AddPart(3, 4);  // 4 bars of 4/4 at 120 ticks a quarter: the song ends at 1920
        // Tracks 1 to 3 get one note at the start of each of the four measures, so every measure
        // has something to mark. Track 0 stays without notes, yet it appears in the dialog's list
        // as entry 0.
        for (int t = 1; t <= 3; ++t)
            for (int m = 0; m < 4; ++m)
                AddNote(t, m, 0);
        // Start from an empty beep list, because one test compares the whole list.
        AfxClearBeeps();
    }
    void TearDown() override
    {
        // The application holds a plain pointer to a member of this fixture, so it is cleared
        // before the fixture goes away.
        SetApplicationProperties(nullptr);
        DialogFixture::TearDown();
    }
    CMidiNote* AddNote(int track, int measure, int position)
    {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, position, 120);
        // The measure takes over the note. The returned pointer is for looking only and must not
        // be deleted.
        return static_cast<CMidiNote*>(part->GetTrack(track)->GetMeasureByIndex(measure)->AddEvent(std::move(note)));
    }
    // Which of the track's measures hold a marked event, as "0110".
    std::string MarkedMeasures(int track) const
    {
        std::string marks;
        CMidiTrack* t = part->GetTrack(track);
        for (int m = 0; m < t->GetMeasureCount(); ++m)
            marks += t->GetMeasureByIndex(m)->IsAnyMarked() ? '1' : '0';
        return marks;
    }
    INT_PTR Run(CMidiSelectionDialog& dlg, std::function<void()> script)
    {
        // The script is handed over first because DoModal does not return until the dialog ends.
        // Every script therefore has to finish with OnOK, EndDialog or a button that closes the
        // dialog.
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    bool HintSent(int code) const
    {
        // Searches all hints recorded since the list was last cleared, whatever their order or
        // number.
        for (const auto& h : doc.hints)
            if (h.code == code)
                return true;
        return false;
    }

    IPropertiesOwner settings;
    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
};

TEST_F(MidiSelectionDialogTest, OpensWithTheMarkedTracksAndNoSpan)
{
    // The mark is set before the dialog is built, as the dialog takes its first track selection
    // from the song.
    part->GetTrack(2)->MarkAll(true);
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        EXPECT_EQ(4u, ListItems(dlg, IDC_MIDI_SELECT_TRACKS).size());
        EXPECT_EQ(std::vector<int>{2}, ListSelection(dlg, IDC_MIDI_SELECT_TRACKS));
        EXPECT_STREQ("", Text(dlg, IDC_MIDI_SELECT_FROM));
        EXPECT_STREQ("", Text(dlg, IDC_MIDI_SELECT_TO));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SELECT_FULL));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SELECT_ALL_TRACKS));
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_SELECT_ALL_VOICES));
        EXPECT_FALSE(Shown(dlg, IDC_MIDI_SELECT_VOICES));
        // A MIDI-only song offers the sixteen channels.
        EXPECT_EQ(16, static_cast<int>(dlg.GetDlgItem(IDC_MIDI_SELECT_VOICES)->SendMessage(LB_GETCOUNT)));
        // With "All" checked the mask has all 32 bits set, not just the 16 that belong to the
        // listed channels.
        EXPECT_EQ(0xFFFFFFFFu, dlg.GetVoiceMask());
        dialogtest::ExpectNothingClipped(dlg);
        // Unchecking "All" brings up the voice list, so the screenshot shows the dialog with it.
        ClickButton(dlg, IDC_MIDI_SELECT_ALL_VOICES);
        Screenshot("midi-selection");
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSelectionDialogTest, FullFillsTheSongsSpanAndSelectsEveryTrack)
{
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        ClickButton(dlg, IDC_MIDI_SELECT_FULL);
        EXPECT_STREQ("1:1:0000", Text(dlg, IDC_MIDI_SELECT_FROM));
        // Times read bar, beat and tick, counted from 1, 1 and 0. A bar is 4 * 120 = 480 ticks, so
        // the end at 1920 is four whole bars on: the first beat of bar 5.
        EXPECT_STREQ("5:1:0000", Text(dlg, IDC_MIDI_SELECT_TO));
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), ListSelection(dlg, IDC_MIDI_SELECT_TRACKS));
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_SELECT_FULL));
        // Unchecking it again empties the span, which deselects the tracks.
        ClickButton(dlg, IDC_MIDI_SELECT_FULL);
        // To falls back to the start, where From already is, and an empty span goes with an empty
        // track selection.
        EXPECT_STREQ("1:1:0000", Text(dlg, IDC_MIDI_SELECT_TO));
        EXPECT_TRUE(ListSelection(dlg, IDC_MIDI_SELECT_TRACKS).empty());
        dlg.EndDialog(IDCANCEL);
    });
}

// Deselecting the last track empties the span; selecting one again with an empty span takes the
// whole song; "All" tracks follows whether every entry is selected.
TEST_F(MidiSelectionDialogTest, TrackSelectionAndSpanFollowEachOther)
{
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        // Nothing was selected and no span was set, so choosing one track takes the span 0 to
        // 1920. "Full" describes the span and gets checked; "All" describes the tracks and does
        // not.
        SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 1, true);
        EXPECT_EQ(0, dlg.m_nFrom);
        EXPECT_EQ(1920, dlg.m_nTo);
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_SELECT_FULL));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SELECT_ALL_TRACKS));
        ClickButton(dlg, IDC_MIDI_SELECT_ALL_TRACKS);
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), ListSelection(dlg, IDC_MIDI_SELECT_TRACKS));
        // One missing entry is enough to clear "All".
        SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 0, false);
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SELECT_ALL_TRACKS));
        // Entry 0 is already off, so the third pass removes the last selected track, and that is
        // what empties the span.
        for (int i = 1; i <= 3; ++i)
            SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, i, false);
        EXPECT_EQ(dlg.m_nFrom, dlg.m_nTo);
        EXPECT_STREQ("1:1:0000", Text(dlg, IDC_MIDI_SELECT_TO));
        EXPECT_FALSE(Checked(dlg, IDC_MIDI_SELECT_FULL));
        SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 3, true);
        EXPECT_STREQ("5:1:0000", Text(dlg, IDC_MIDI_SELECT_TO));
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSelectionDialogTest, EditedTimesAreClampedAndKeepFromBeforeTo)
{
    struct Row {
        const char* from;
        const char* to;
        const char* fromShown;
        const char* toShown;
    } rows[] = {
        {"2:1:0000", "1:3:0000", "1:3:0000", "1:3:0000"},  // a To below From moves From
        {"3:1:0000", "9:1:0000", "3:1:0000", "5:1:0000"},  // beyond the end: the end
        {"2:2:0000", "4:1:0000", "2:2:0000", "4:1:0000"},
    };
    // Each row gets a new dialog, so the times left by one row cannot affect the next.
    for (const Row& r : rows) {
        CMidiSelectionDialog dlg(&doc.song, &frame);
        Run(dlg, [&] {
            // From is typed before To, and moving the focus on completes each edit. In the first
            // row To becomes 240 while From is 480, so From is drawn down to 240. In the second,
            // bar 9 would be tick 3840 and is cut to 1920.
            Focus(dlg, IDC_MIDI_SELECT_FROM);
            Type(dlg, IDC_MIDI_SELECT_FROM, r.from);
            Focus(dlg, IDC_MIDI_SELECT_TO);
            Type(dlg, IDC_MIDI_SELECT_TO, r.to);
            Focus(dlg, IDC_MIDI_SELECT_TRACKS);
            EXPECT_STREQ(r.fromShown, Text(dlg, IDC_MIDI_SELECT_FROM)) << r.from << " " << r.to;
            EXPECT_STREQ(r.toShown, Text(dlg, IDC_MIDI_SELECT_TO)) << r.from << " " << r.to;
            dlg.EndDialog(IDCANCEL);
        });
    }
    // A text that does not parse is undone with the error beep.
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        Focus(dlg, IDC_MIDI_SELECT_FROM);
        Type(dlg, IDC_MIDI_SELECT_FROM, "2:1:0000");
        // The refusal comes while the field still has the focus, and it restores the last accepted
        // text rather than the one the dialog opened with.
        Type(dlg, IDC_MIDI_SELECT_FROM, "x");
        EXPECT_STREQ("2:1:0000", Text(dlg, IDC_MIDI_SELECT_FROM));
        EXPECT_TRUE(AllSelected(dlg, IDC_MIDI_SELECT_FROM));
        // Comparing the whole list demands exactly one beep, so the valid time typed just before
        // must have been silent.
        EXPECT_EQ(std::vector<UINT>{MB_ICONERROR}, AfxGetBeeps());
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSelectionDialogTest, SpinsStepByAQuarterWithinTheSong)
{
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        ClickButton(dlg, IDC_MIDI_SELECT_FULL);
        ClickSpin(display, dlg, IDC_MIDI_SELECT_FROM_SPIN, true);
        EXPECT_EQ(120, dlg.m_nFrom);
        // To already stands at the end of the song, so a further step up leaves it at 1920.
        ClickSpin(display, dlg, IDC_MIDI_SELECT_TO_SPIN, true);
        EXPECT_EQ(1920, dlg.m_nTo);
        // The first step takes From from 120 to 0, and the second has to stop there.
        ClickSpin(display, dlg, IDC_MIDI_SELECT_FROM_SPIN, false);
        ClickSpin(display, dlg, IDC_MIDI_SELECT_FROM_SPIN, false);
        EXPECT_EQ(0, dlg.m_nFrom);
        EXPECT_STREQ("1:1:0000", Text(dlg, IDC_MIDI_SELECT_FROM));
        // To stepped below From takes From along.
        for (int i = 0; i < 17; ++i)
            ClickSpin(display, dlg, IDC_MIDI_SELECT_TO_SPIN, false);
        // From now steps up to 120, past To at 0, and takes To along. From can push To just as To
        // can push From.
        ClickSpin(display, dlg, IDC_MIDI_SELECT_FROM_SPIN, true);
        EXPECT_EQ(120, dlg.m_nFrom);
        EXPECT_EQ(120, dlg.m_nTo);
        EXPECT_STREQ("1:2:0000", Text(dlg, IDC_MIDI_SELECT_TO));
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MidiSelectionDialogTest, VoiceEntriesMakeTheMask)
{
    CMidiSelectionDialog dlg(&doc.song, &frame);
    Run(dlg, [&] {
        ClickButton(dlg, IDC_MIDI_SELECT_ALL_VOICES);
        EXPECT_TRUE(Shown(dlg, IDC_MIDI_SELECT_VOICES));
        // Unchecking "All" selects the first voice, so the mask does not start out empty.
        EXPECT_EQ(std::vector<int>{0}, ListSelection(dlg, IDC_MIDI_SELECT_VOICES));
        EXPECT_EQ(1u, dlg.GetVoiceMask());
        SelectListEntry(dlg, IDC_MIDI_SELECT_VOICES, 2, true);
        // Each entry stands for the bit of its index: entries 0 and 2 give 1 + 4 = 5.
        EXPECT_EQ(5u, dlg.GetVoiceMask());
        SelectListEntry(dlg, IDC_MIDI_SELECT_VOICES, 0, false);
        // Removing the last voice would leave a mask of 0, which selects nothing, so the dialog
        // returns to "All" instead.
        SelectListEntry(dlg, IDC_MIDI_SELECT_VOICES, 2, false);
        // No voice left: back to all, the list hidden.
        EXPECT_TRUE(Checked(dlg, IDC_MIDI_SELECT_ALL_VOICES));
        EXPECT_FALSE(Shown(dlg, IDC_MIDI_SELECT_VOICES));
        EXPECT_EQ(0xFFFFFFFFu, dlg.GetVoiceMask());
        dlg.EndDialog(IDCANCEL);
    });
}

// OK clears every earlier mark, marks the chosen tracks over the span (unset: whole) and sends
// hint 10; "&All" marks every track whole; Cancel changes nothing.
TEST_F(MidiSelectionDialogTest, OkMarksTheChosenTracksOverTheSpan)
{
    struct Row {
        const char* name;
        std::function<void(CDialog&)> choose;
        std::vector<std::string> marks;  // tracks 1 to 3
        bool sent;
    } rows[] = {
        {"span",
         [](CDialog& dlg) {
             // The dialog opens with track 3 selected because the loop marks it. It is removed
             // here, so its old marks must be gone after OK.
             SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 3, false);
             SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 1, true);
             SelectListEntry(dlg, IDC_MIDI_SELECT_TRACKS, 2, true);
             Focus(dlg, IDC_MIDI_SELECT_FROM);
             Type(dlg, IDC_MIDI_SELECT_FROM, "2:1:0000");
             Focus(dlg, IDC_MIDI_SELECT_TO);
             // The span runs from tick 480 to 1320 (960 + 3 * 120). The notes at 480 and 960 fall
             // inside, those at 0 and 1440 outside, which gives "0110".
             Type(dlg, IDC_MIDI_SELECT_TO, "3:4:0000");
             // Leaving the To field completes its edit before OK reads the span.
             Focus(dlg, IDC_MIDI_SELECT_TRACKS);
             dlg.OnOK();
         },
         {"0110", "0110", "0000"}, true},
        {"unset span", [](CDialog& dlg) { dlg.OnOK(); }, {"0000", "0000", "1111"}, true},
        {"everything", [](CDialog& dlg) { ClickButton(dlg, IDC_MIDI_SELECT_EVERYTHING); }, {"1111", "1111", "1111"}, true},
        {"cancel", [](CDialog& dlg) { dlg.EndDialog(IDCANCEL); }, {"0000", "0000", "1111"}, false},
    };
    for (const Row& r : rows) {
        // Every row starts with track 3 alone marked. The "cancel" row expects exactly this state
        // back, and the "unset span" row gets the same marks through OK.
        doc.song.UnmarkAll(true);
        part->GetTrack(3)->MarkAll(true);
        // Cleared after the marks are prepared, so only hints sent by the dialog itself are
        // counted.
        doc.hints.clear();
        CMidiSelectionDialog dlg(&doc.song, &frame);
        Run(dlg, [&] { r.choose(dlg); });
        EXPECT_EQ(r.marks, (std::vector<std::string>{MarkedMeasures(1), MarkedMeasures(2), MarkedMeasures(3)})) << r.name;
        EXPECT_EQ(r.sent, HintSent(MIDI_HINT_MARKS)) << r.name;
    }
}

}  // namespace
