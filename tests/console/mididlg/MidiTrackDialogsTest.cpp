// The record track dialog and the track properties dialog on a song of the test's own: the default
// track, the one or two lists, the two hands, tracks added under undo, renaming, and the views
// opened.
#include "console/mididlg/MidiNewTrackDialog.h"
#include "console/mididlg/MidiTrackDialog.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "tests/console/mididlg/MidiDialogSong.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trackdlgtest {

// Control ids of the record track dialog down to kAddTrack, then those of the track properties
// dialog, then the two undo labels.
constexpr int kTrackLabel = 2086;
constexpr int kLeftLabel = 2087;
constexpr int kRightLabel = 2088;
constexpr int kTrackList = 2089;
constexpr int kRightList = 20891;
constexpr int kTwoHands = 1158;
constexpr int kSplitKey = 2036;
constexpr int kAddTrack = 3;
constexpr int kName = 20928;
constexpr int kNewTrack = 20484;
constexpr int kPianoRoll = 20486;
constexpr int kEventList = 20487;
constexpr UINT kAddTrackLabel = 44170;
constexpr UINT kRenameLabel = 44133;

// For the record track dialog, which keeps controls of its other layout hidden: with one list,
// five of the six controls checked in the first test are not shown.
dialogtest::ClipCheck OnlyShown()
{
    dialogtest::ClipCheck check;
    check.placeHidden = false;
    return check;
}

// The part has three tracks: track 0, which carries the construction of an arranged song, then
// Bass and Lead. Tests set the dialog's public members before DoModal, act on its controls inside
// WhenUp, and afterwards read the chosen track from the same members and the outcome from the
// part, the history and the document's counters.
class MidiTrackDialogsTest : public dialogtest::DialogFixture {
protected:
    MidiTrackDialogsTest() : DialogFixture({"MidiTrackDialogsTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        part = doc.AddPart(2, 1);
        // Named without history.
        COperationTransaction direct(&doc, nullptr, &doc.counter);
        direct.Begin(0);
        part->GetTrack(1)->ChangeName(direct, "Bass");
        part->GetTrack(2)->ChangeName(direct, "Lead");
        direct.End();
    }

    // A child counts as visible only while its parent is, so this has to be asked while the dialog
    // is up.
    static bool Visible(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static std::string Text(CDialog& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text.GetString();
    }
    // Sends the notification a control would send its parent. SendMessage returns after the dialog
    // has handled it, so the result can be read on the next line.
    static void Command(CDialog& dlg, int id, UINT code = BN_CLICKED)
    {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    }
    // LB_SETCURSEL does not notify the parent, so the selection change is sent separately.
    static void ChooseRow(CDialog& dlg, int id, int row)
    {
        dlg.SendDlgItemMessage(id, LB_SETCURSEL, static_cast<WPARAM>(row));
        Command(dlg, id, LBN_SELCHANGE);
    }
    void ClickButton(CDialog& dlg, int id) { dialogtest::ClickCentre(display, dlg.GetDlgItem(id)); }

    mididlgtest::DialogSong doc;
    CMidiPart* part = nullptr;
};

TEST_F(MidiTrackDialogsTest, OneListTakesTheRoomOfBothAndTheFirstTrackOfItsOwnIsTheDefault)
{
    CMidiNewTrackDialog dlg(&doc.song, &frame);
    std::vector<bool> shown;
    CRect list, right;
    WhenUp([&] {
        for (int id : {kTrackLabel, kLeftLabel, kRightLabel, kRightList, kTwoHands, kSplitKey}) shown.push_back(Visible(dlg, id));
        // Both rectangles are in screen coordinates and can be compared directly. The hidden right
        // list still has its place, and the visible list must reach its right edge.
        dlg.GetDlgItem(kTrackList)->GetWindowRect(&list);
        dlg.GetDlgItem(kRightList)->GetWindowRect(&right);
        dialogtest::ExpectNothingClipped(dlg, OnlyShown());
        Screenshot("record-track");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<bool> {true, false, false, false, false, false}));
    EXPECT_EQ(list.right, right.right);
    // The master track carries the song's construction: the first track of its own is taken.
    EXPECT_EQ(dlg.m_track, part->GetTrack(1));
    EXPECT_FALSE(dlg.m_twoHands);
}

TEST_F(MidiTrackDialogsTest, DefaultTrackOfAnUnsplitSongIsTheFirst)
{
    // With the song not arranged, track 0 is a track like the others and becomes the default.
    doc.song.SetArranged(false);
    CMidiNewTrackDialog dlg(&doc.song, &frame);
    WhenUp([&] { ClickButton(dlg, IDOK); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_track, part->GetTrack(0));
}

TEST_F(MidiTrackDialogsTest, TwoHandsOpenOffWithTheSplitAtMiddleC)
{
    CMidiNewTrackDialog dlg(&doc.song, &frame);
    // Set before DoModal, as it decides which of the two layouts the dialog opens with.
    dlg.m_offerTwoHands = true;
    std::string split;
    std::vector<bool> before, after;
    CMidiTrack* rightWhileOn = nullptr;
    WhenUp([&] {
        split = Text(dlg, kSplitKey);
        // In order: the single track label is hidden, two hands is off, and the split key and the
        // right list are disabled until it is turned on.
        before = {Visible(dlg, kTrackLabel), dlg.IsDlgButtonChecked(kTwoHands) != 0, Enabled(dlg, kSplitKey), Enabled(dlg, kRightList)};
        dialogtest::ExpectNothingClipped(dlg, OnlyShown());
        Screenshot("record-track-two-hands");
        ClickButton(dlg, kTwoHands);
        after = {dlg.IsDlgButtonChecked(kTwoHands) != 0, Enabled(dlg, kSplitKey), Enabled(dlg, kRightList)};
        // Rows follow the part's track indices with track 0 included, so row 2 is Lead.
        ChooseRow(dlg, kRightList, 2);
        // Copied here because the member changes with the selection, without waiting for OK, and
        // the next click resets it.
        rightWhileOn = dlg.m_rightTrack;
        ClickButton(dlg, kTwoHands);  // off: the right hand follows the track again
        ClickButton(dlg, kTwoHands);
        // Turning two hands off dropped the earlier choice, so it is made again for the result
        // that OK leaves.
        ChooseRow(dlg, kRightList, 2);
        // The keys are listed from 127 downwards, so the row is 127 minus the key: key 48 is row
        // 79, and middle C, 60, is row 67. For this list the dialog is told with CBN_SELENDOK.
        dlg.SendDlgItemMessage(kSplitKey, CB_SETCURSEL, 127 - 48);
        Command(dlg, kSplitKey, CBN_SELENDOK);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(split, std::string(FormatPitchName(60).GetString()));
    EXPECT_EQ(before, (std::vector<bool> {false, false, false, false}));
    EXPECT_EQ(after, (std::vector<bool> {true, true, true}));
    EXPECT_EQ(rightWhileOn, part->GetTrack(2));
    EXPECT_TRUE(dlg.m_twoHands);
    // The left list was never touched, so the left hand keeps the default track.
    EXPECT_EQ(dlg.m_track, part->GetTrack(1));
    EXPECT_EQ(dlg.m_rightTrack, part->GetTrack(2));
    EXPECT_EQ(dlg.m_splitKey, 48);
}

TEST_F(MidiTrackDialogsTest, TwoHandsOffMakesTheRightHandTheTrack)
{
    CMidiNewTrackDialog dlg(&doc.song, &frame);
    dlg.m_offerTwoHands = true;
    WhenUp([&] {
        ClickButton(dlg, kTwoHands);
        // A right hand other than the track is chosen first, since otherwise the two would be
        // equal without the reset.
        ChooseRow(dlg, kRightList, 2);
        ClickButton(dlg, kTwoHands);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.m_twoHands);
    EXPECT_EQ(dlg.m_rightTrack, dlg.m_track);
}

TEST_F(MidiTrackDialogsTest, AddTrackPutsANewTrackAfterTheChosenOneAsOneAction)
{
    CMidiNewTrackDialog dlg(&doc.song, &frame);
    int rows = 0;
    WhenUp([&] {
        ClickButton(dlg, kAddTrack);
        // Counted while the dialog is open, to show that the list is filled again before OK.
        rows = static_cast<int>(dlg.SendDlgItemMessage(kTrackList, LB_GETCOUNT));
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(part->GetTrackCount(), 4);
    EXPECT_EQ(rows, 4);
    // The default track 1 was selected, so the new track becomes number 2 and Lead moves from 2 to
    // 3.
    EXPECT_EQ(dlg.m_track, part->GetTrack(2));
    EXPECT_EQ(std::string(part->GetTrack(2)->GetName().GetString()), "new track");
    EXPECT_EQ(std::string(part->GetTrack(3)->GetName().GetString()), "Lead");
    EXPECT_EQ(doc.UndoLabel(), kAddTrackLabel);
    // Adding must refresh the views, but the test leaves open how often.
    EXPECT_GE(doc.updates, 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(part->GetTrackCount(), 3);
}

TEST_F(MidiTrackDialogsTest, AnEmptySongAddsNothing)
{
    // A document without any track: adding leaves no undo entry, and OK still closes the dialog
    // with no track chosen.
    midi_test::TestMidiDocument empty;
    CMidiNewTrackDialog dlg(&empty.song, &frame);
    WhenUp([&] {
        ClickButton(dlg, kAddTrack);
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_track, nullptr);
    EXPECT_FALSE(empty.history.CanUndo());
}

// ---- track properties ----

TEST_F(MidiTrackDialogsTest, OkWithTheSameNameRecordsNothingButRefreshesTheViews)
{
    CMidiTrackDialog dlg(&frame);
    dlg.m_track = part->GetTrack(1);
    // Without the document there is nothing to refresh. The rename test leaves it unset, so
    // renaming does not depend on it.
    dlg.m_document = &doc;
    std::string name;
    WhenUp([&] {
        name = Text(dlg, kName);
        dialogtest::ExpectNothingClipped(dlg);
        Screenshot("track-properties");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(name, "Bass");
    EXPECT_FALSE(doc.history.CanUndo());
    // The refresh comes with OK itself and not from a recorded action, as the history stays empty.
    EXPECT_EQ(doc.updates, 1);
}

TEST_F(MidiTrackDialogsTest, RenameIsOneActionUndone)
{
    CMidiTrackDialog dlg(&frame);
    dlg.m_track = part->GetTrack(1);
    WhenUp([&] {
        // The name is recorded as one action, so a single undo brings back Bass.
        dlg.SetDlgItemText(kName, "Cello");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(part->GetTrack(1)->GetName().GetString()), "Cello");
    EXPECT_EQ(doc.UndoLabel(), kRenameLabel);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(std::string(part->GetTrack(1)->GetName().GetString()), "Bass");
}

TEST_F(MidiTrackDialogsTest, ButtonsFollowTheSongAndTheTrack)
{
    // The last two members are the expected enabled states of the two buttons that vary.
    struct Case {
        const char* name;
        bool arranged;
        int track;
        bool newTrack, pianoRoll;
    };
    // New track needs an arranged song, and the piano roll is refused only for the construction
    // track. The three cases separate the two conditions.
    const Case cases[] = {
        {"a track of its own", true, 1, true, true},
        {"the construction track", true, 0, true, false},
        {"a song read from one track", false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The song is shared by all the cases, so each sets the flag again.
        doc.song.SetArranged(c.arranged);
        CMidiTrackDialog dlg(&frame);
        dlg.m_track = part->GetTrack(c.track);
        std::vector<bool> enabled;
        WhenUp([&] {
            // The event list is enabled in each case, and the three controls given by number are
            // disabled in each.
            for (int id : {kNewTrack, kPianoRoll, kEventList, 20485, 20488, 20935}) enabled.push_back(Enabled(dlg, id));
            ClickButton(dlg, IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(enabled, (std::vector<bool> {c.newTrack, c.pianoRoll, true, false, false, false}));
    }
}

TEST_F(MidiTrackDialogsTest, NewTrackKeepsTheOldNameAndNamesTheNewTrack)
{
    CMidiTrackDialog dlg(&frame);
    dlg.m_track = part->GetTrack(1);
    WhenUp([&] {
        dlg.SetDlgItemText(kName, "Drums");
        // The button closes the dialog with IDOK by itself. The typed name goes to the new track
        // and the old one stays Bass.
        ClickButton(dlg, kNewTrack);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(part->GetTrackCount(), 4);
    EXPECT_EQ(std::string(part->GetTrack(1)->GetName().GetString()), "Bass");
    EXPECT_EQ(std::string(part->GetTrack(3)->GetName().GetString()), "Drums");
    // The new track goes to the end of the part here, while the record track dialog puts it right
    // after the chosen one. The member is moved on to the new track.
    EXPECT_EQ(dlg.m_track, part->GetTrack(3));
    EXPECT_EQ(doc.UndoLabel(), kAddTrackLabel);
}

TEST_F(MidiTrackDialogsTest, PianoRollAndEventListOpenThoseViews)
{
    // Either button ends its dialog, so each gets a dialog of its own.
    for (int id : {kPianoRoll, kEventList}) {
        CMidiTrackDialog dlg(&frame);
        dlg.m_track = part->GetTrack(2);
        dlg.m_document = &doc;
        WhenUp([&] { ClickButton(dlg, id); });
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    // Stops the test before the entries are indexed if a view was not opened. The entries are in
    // the loop's order, with kind 0 for the piano roll and 1 for the event list.
    ASSERT_EQ(doc.opened.size(), 2u);
    EXPECT_EQ(doc.opened[0].kind, 0);
    EXPECT_EQ(doc.opened[1].kind, 1);
    EXPECT_EQ(doc.opened[1].track, part->GetTrack(2));
    EXPECT_EQ(doc.opened[1].part, part);
}

}  // namespace trackdlgtest
