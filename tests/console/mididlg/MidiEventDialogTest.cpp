// The event dialog on a note and a program change of a song of the test's own: the editors in
// their slots and the height, OK with and without a change, undo and redo, Delete, a detached
// event, and the MIDI views' opener recording the deletion.
#include "console/mididlg/MidiEventDialog.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "midi/views/MidiViewMixins.h"
#include "tests/console/mididlg/MidiDialogSong.h"
#include "tests/platform/ui/DialogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace eventdlgtest {

// Control ids by editor slot: entry i of both tables belongs to the slot that GetEditor(i) answers
// for. The ids follow no regular step, so they have to be listed. Entry 0 is a filler, as no test
// looks up a frame or label for slot 0, and loops over these tables must start at 1 or later.
constexpr int kFrames[] = {0, 20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};
constexpr int kLabels[] = {0, 20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};
constexpr UINT kChangeLabel = 44149;
constexpr UINT kDeleteLabel = 44182;

// The mix-in as a view carries it, on the test's song.
class EventView : public CMidiView {
public:
    // Keeps a plain pointer and owns nothing, so the song has to outlive the view.
    explicit EventView(CMidi* song) : m_song(song) {}
    CMidi* GetMidi() const override { return m_song; }
    void Refresh(CView*, LPARAM, const CMidiHint*) override {}

private:
    CMidi* m_song;
};

// Each test starts with one note and one program change in the first measure of track 1. A test
// hands its steps to WhenUp before it calls DoModal, because DoModal returns only after those
// steps have closed the dialog. What the steps read goes into locals, and the expectations on the
// dialog's result and the document follow once it is closed.
class MidiEventDialogTest : public dialogtest::DialogFixture {
protected:
    MidiEventDialogTest() : DialogFixture({"MidiEventDialogTest", CRect(0, 0, 800, 600), false, "midi-dialogs"}) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        part = doc.AddPart(1, 1);
        instrument = doc.instruments.CreateInstrument();
        // The null second argument keeps these insertions out of the history.
        // OkWithoutAChangeLeavesNoUndoEntry needs an empty history, and
        // AChangeIsOneActionUndoneAndRedone counts exactly one entry in it.
        COperationTransaction direct(&doc, nullptr, &doc.counter);
        direct.Begin(0);
        // The last argument, 90, is the velocity that the undo test expects to get back.
        note = InsertNote(direct, part->GetTrack(1)->GetMeasureByIndex(0), instrument, 0, 240, 60, 90);
        change = InsertProgramChangeEvent(direct, part->GetTrack(1)->GetMeasureByIndex(0), instrument, 240, false, 5);
        direct.End();
    }
    void TearDown() override
    {
        // The factory outlives a single test, so it is taken out here and not at the end of the
        // test that sets it, which an ASSERT may leave early.
        SetMidiEventDialogFactory(nullptr);
        DialogFixture::TearDown();
    }

    static std::string Text(CWnd* w)
    {
        CString text;
        w->GetWindowText(text);
        return text.GetString();
    }
    void ClickButton(CDialog& dlg, int id) { dialogtest::ClickCentre(display, dlg.GetDlgItem(id)); }

    mididlgtest::DialogSong doc;
    CMidiPart* part = nullptr;
    CMidiInstrument* instrument = nullptr;
    CMidiNote* note = nullptr;
    CMidiProgramChange* change = nullptr;
};

TEST_F(MidiEventDialogTest, ANoteShowsItsEditorsAndTheDialogCoversEveryColumn)
{
    ASSERT_NE(note, nullptr);
    CMidiEventDialog dlg(note, &frame, false);
    std::string caption;
    std::vector<bool> editors;
    std::vector<std::string> labels;
    int clientBottom = 0, expectedBottom = 0;
    bool deleteShown = true;
    // The texts and rectangles are copied out while the dialog is up, because its windows are gone
    // when DoModal returns.
    WhenUp([&] {
        caption = Text(&dlg);
        for (int i = 0; i < CMidiEventDialog::kSlots; ++i) editors.push_back(dlg.GetEditor(i) != nullptr);
        for (int i = 2; i <= 4; ++i) labels.push_back(Text(dlg.GetDlgItem(kLabels[i])));
        CRect client;
        dlg.GetClientRect(&client);
        clientBottom = client.bottom;
        // One height of the second row's frame below the lowest frame of the columns.
        CRect second;
        dlg.GetDlgItem(kFrames[4])->GetWindowRect(&second);
        // Slot 0 is skipped as it has no frame id, and the smaller of the column count and kSlots
        // keeps the index inside the slots. The frames come in screen coordinates and are turned
        // into client ones to compare with client.bottom. With a lowest frame ending at 150 and a
        // second frame 20 high, the expected bottom is 170.
        for (int i = 1; i < std::min(note->GetColumnCount(), CMidiEventDialog::kSlots); ++i) {
            CRect r;
            dlg.GetDlgItem(kFrames[i])->GetWindowRect(&r);
            dlg.ScreenToClient(&r);
            expectedBottom = std::max(expectedBottom, static_cast<int>(r.bottom + second.Height()));
        }
        deleteShown = dlg.GetDlgItem(CMidiEventDialog::kDelete)->IsWindowVisible() != FALSE;
        Screenshot("midi-event");
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The caption is the text of the note's column 0.
    EXPECT_EQ(caption, std::string(note->GetColumnText(0, 1).GetString()));
    // Slot 1 is left out on purpose of neither check: only slots 2 to 5 must have an editor and
    // slot 0 must have none.
    for (int i = 2; i <= 5; ++i) EXPECT_TRUE(editors[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(editors[0]);
    EXPECT_EQ(labels, (std::vector<std::string> {"Time", "Duration", "Pitch"}));
    EXPECT_EQ(clientBottom, expectedBottom);
    EXPECT_FALSE(deleteShown);
    EXPECT_EQ(doc.updates, 0);
}

TEST_F(MidiEventDialogTest, OkWithoutAChangeLeavesNoUndoEntry)
{
    CMidiEventDialog dlg(note, &frame, false);
    WhenUp([&] { ClickButton(dlg, IDOK); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // OK alone must neither record an empty action nor refresh the views, so both the history and
    // the update count stay at zero.
    EXPECT_FALSE(doc.history.CanUndo());
    EXPECT_EQ(doc.updates, 0);
}

TEST_F(MidiEventDialogTest, AChangeIsOneActionUndoneAndRedone)
{
    CMidiEventDialog dlg(note, &frame, false);
    WhenUp([&] {
        dlg.GetEditor(5)->SetWindowText("100");
        ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The velocity is read back rather than compared with 100, so the test asks only that it moved
    // away from 90 and that redo brings back this same value.
    const int changed = note->GetVelocity();
    EXPECT_NE(changed, 90);
    EXPECT_EQ(doc.UndoLabel(), kChangeLabel);
    EXPECT_EQ(doc.history.GetCount(), 1u);
    EXPECT_EQ(doc.updates, 1);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(note->GetVelocity(), 90);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(note->GetVelocity(), changed);
}

TEST_F(MidiEventDialogTest, DeleteEndsWith2016AndADetachedEventKeepsOkFromClosing)
{
    // The third argument asks for the Delete button. The note's test passes false and expects the
    // button hidden.
    CMidiEventDialog dlg(change, &frame, true);
    bool shown = false;
    WhenUp([&] {
        shown = dlg.GetDlgItem(CMidiEventDialog::kDelete)->IsWindowVisible() != FALSE;
        ClickButton(dlg, CMidiEventDialog::kDelete);
    });
    EXPECT_EQ(dlg.DoModal(), CMidiEventDialog::kDelete);
    EXPECT_TRUE(shown);

    // This note is in no measure, so there is nowhere to record a change to it.
    CMidiNote detached(1, 60, 90, 0, 120);
    CMidiEventDialog lone(&detached, &frame, false);
    bool open = false;
    WhenUp([&] {
        ClickButton(lone, IDOK);
        // Sampled between the two clicks: OK has to leave the dialog up, and Cancel is then needed
        // to let DoModal return.
        open = lone.IsWindowVisible() != FALSE;
        ClickButton(lone, IDCANCEL);
    });
    EXPECT_EQ(lone.DoModal(), IDCANCEL);
    EXPECT_TRUE(open);
}

TEST_F(MidiEventDialogTest, TheViewsOpenerRecordsTheDeletionOfAnUnlinkedProgramChange)
{
    // The view's opener reaches the dialog through this factory, so it must be set before
    // EditEventInDialog is called.
    SetMidiEventDialogFactory(RunMidiEventDialog);
    EventView view(&doc.song);
    bool offered = false;
    WhenUp([&] {
        // The opener creates the dialog itself, so the test has no object to ask and takes the
        // active window instead.
        CWnd* dlg = CWnd::GetActiveWindow();
        offered = dlg->GetDlgItem(CMidiEventDialog::kDelete)->IsWindowVisible() != FALSE;
        dialogtest::ClickCentre(display, dlg->GetDlgItem(CMidiEventDialog::kDelete));
    });
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(0);
    const int events = measure->GetEventCount();
    EXPECT_EQ(view.EditEventInDialog(*change, &frame, nullptr, true), MIDI_EVENT_DIALOG_DELETE);
    EXPECT_TRUE(offered);
    EXPECT_EQ(doc.UndoLabel(), kDeleteLabel);
    EXPECT_EQ(doc.updates, 1);
    EXPECT_EQ(measure->GetEventCount(), events - 1);
    // A linked program change is not offered for deletion.
    // Undo brings back an event of its own.
    ASSERT_TRUE(doc.history.Undo());
    // The old pointer belongs to the deleted event and must not be used again. The search takes
    // the first program change in the measure, which holds just the one.
    change = nullptr;
    for (int i = 0; i < measure->GetEventCount() && !change; ++i) change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
    ASSERT_NE(change, nullptr);
    // Both calls to the opener pass true as the last argument, so this link is the only thing that
    // makes the second dialog hide Delete.
    change->SetLinkedToInstrument(true);
    WhenUp([&] {
        CWnd* dlg = CWnd::GetActiveWindow();
        offered = dlg->GetDlgItem(CMidiEventDialog::kDelete)->IsWindowVisible() != FALSE;
        dialogtest::ClickCentre(display, dlg->GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(view.EditEventInDialog(*change, &frame, nullptr, true), MIDI_EVENT_DIALOG_CANCEL);
    EXPECT_FALSE(offered);
}

}  // namespace eventdlgtest
