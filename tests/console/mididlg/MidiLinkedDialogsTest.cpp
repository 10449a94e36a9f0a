// The track and event dialogs on a song linked to its score: a rename renames the staff, and a
// note's new duration is notated again in the score as the one action undo takes back.
#include "console/mididlg/MidiEventDialog.h"
#include "console/mididlg/MidiTrackDialog.h"

#include "midi/model/MidiTrack.h"
#include "tests/midi/views/LinkedMidiDocument.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace linkeddlgtest {

constexpr UINT kRenameLabel = 44133;
constexpr UINT kChangeLabel = 44149;

class MidiLinkedDialogsTest : public dialogtest::DialogFixture {
protected:
    MidiLinkedDialogsTest() : DialogFixture({"MidiLinkedDialogsTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    // The first track that sounds a staff.
    CMidiTrack* StaffTrack() const
    {
        CMidiPart* part = doc.model.MidiPart();
        for (int t = 0; part && t < part->GetTrackCount(); ++t)
            if (part->GetTrack(t)->GetScoreStaff()) return part->GetTrack(t);
        return nullptr;
    }
    void ClickButton(CDialog& dlg, int id) { dialogtest::ClickCentre(display, dlg.GetDlgItem(id)); }

    grid_test::CLinkedMidiDocument doc {true};
};

TEST_F(MidiLinkedDialogsTest, RenamingAStaffsTrackRenamesTheStaff)
{
    CMidiTrack* track = StaffTrack();
    ASSERT_NE(track, nullptr);
    const std::string before = track->GetName().GetString();
    CMidiTrackDialog dlg(&frame);
    dlg.m_track = track;
    WhenUp([&] {
        dlg.SetDlgItemText(20928, "Violin");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(track->GetName().GetString()), "Violin");
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), kRenameLabel);
    ASSERT_TRUE(doc.model.history.Undo());
    EXPECT_EQ(std::string(track->GetName().GetString()), before);
}

TEST_F(MidiLinkedDialogsTest, ALinkedNotesNewDurationIsNotatedAgain)
{
    CMidiNote* note = doc.Note(60);
    ASSERT_NE(note, nullptr);
    const auto before = doc.Notes();
    CMidiEventDialog dlg(note, &frame, false);
    WhenUp([&] {
        // The duration editor shows beats:ticks; an eighth instead of a quarter.
        dlg.GetEditor(3)->SetWindowText("0:0:0060");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const auto after = doc.Notes();
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after.front().second, before.front().second);
    EXPECT_EQ(doc.model.history.GetUndoLabelId(), kChangeLabel);
    ASSERT_TRUE(doc.model.history.Undo());
    EXPECT_EQ(doc.Notes(), before);
}

}  // namespace linkeddlgtest
