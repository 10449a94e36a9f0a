/*
 * Drives the dialog that picks a kind of MIDI view and a track or part for it, and checks what it
 * lists, greys and hands back. Each test builds a song in a document stub, presets a kind and
 * enters the modal loop through Run with a script. The script works on the live controls, copies
 * what it reads into the test's locals and ends the dialog; the results are compared once DoModal
 * has returned. Kinds are plain numbers: 0 piano roll, 1 event list, 2 overview, 3 karaoke.
 */
#include "midi/views/MidiNewView.h"

#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewDocument.h"
#include "tests/midi/model/MidiTestDocument.h"
#include "tests/platform/ui/DialogFixture.h"

#include <string>
#include <vector>

namespace {

// Joins the test model to the interface through which the chooser reaches its document. Hints and
// title changes are dropped, so these tests judge the dialog by its controls and getters.
class CChooserDocument : public IMidiViewDocument {
public:
    midi_test::TestMidiDocument model;
    CMidi* GetMidiSong() const override { return const_cast<CMidi*>(&model.song); }
    bool HasScore() const override { return false; }
    COperationTransaction* GetMidiTransaction() override { return &model.transaction; }
    COperationHistory* GetMidiHistory() override { return &model.history; }
    void DeliverMidiHint(CView*, int, const CMidiHint*) override {}
    void DeliverHintToAllViews(CView*, int, const CMidiHint*) override {}
    void SetMidiFrameTitle(CView*, const CString&) override {}
};

class MidiNewViewTest : public dialogtest::DialogFixture {
protected:
    MidiNewViewTest() : DialogFixture({"MidiNewViewTest", CRect(0, 0, 640, 480), false, "midi-views"}) {}

    // Runs the chooser preset to a kind; the script runs while it is up.
    INT_PTR Run(CMidiNewView& dlg, int kind, std::function<void()> script)
    {
        // The preset and the script must both be in place before DoModal, which blocks until the
        // dialog has ended. A script therefore has to end the dialog itself, and it may capture
        // the test's locals by reference.
        dlg.m_nViewKind = kind;
        WhenUp(std::move(script));
        return dlg.DoModal();
    }
    // Copies the text of the list row by row. It needs the live list box, so it belongs inside a
    // script and not after Run.
    static std::vector<std::string> Rows(CDialog& dlg)
    {
        std::vector<std::string> rows;
        CWnd* list = dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_LIST);
        const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            char buffer[256] = {};
            list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            rows.emplace_back(buffer);
        }
        return rows;
    }
    static int ListSelection(CDialog& dlg) { return static_cast<int>(dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_LIST)->SendMessage(LB_GETCURSEL)); }
    static bool ListEnabled(CDialog& dlg) { return dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_LIST)->IsWindowEnabled() != FALSE; }
    static int KindSelection(CDialog& dlg) { return static_cast<int>(dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_KIND)->SendMessage(CB_GETCURSEL)); }
    // Picks a kind as the user does: a new selection of the kind list, notified.
    static void ChooseKind(CDialog& dlg, int kind)
    {
        CWnd* combo = dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_KIND);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(kind));
        // CB_SETCURSEL raises no CBN_SELCHANGE by itself, so the notification is sent by hand:
        // control id in the low word, code in the high word. Without it the dialog would not hear
        // of the new kind.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIDI_NEW_VIEW_KIND, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    // Moves the selection without any notification, unlike ChooseKind, so a test that uses it
    // relies on the dialog reading the selection from the list.
    static void ChooseRow(CDialog& dlg, int row)
    {
        dlg.GetDlgItem(IDC_MIDI_NEW_VIEW_LIST)->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(row));
    }
    // Two parts: the first with its first-slot track and two more (the second named), the second
    // with its first-slot track and one more.
    void TwoParts()
    {
        // The first argument counts the tracks beyond the first slot: 2 gives tracks 0 to 2, so
        // index 2 below is the last one.
        first = doc.model.AddPart(2, 1);
        second = doc.model.AddPart(1, 1);
        first->GetTrack(2)->SetName("Bass");
    }

    // The fixture is built anew for each test, so parts added by one test do not reach the next.
    CChooserDocument doc;
    // Both stay null until TwoParts has run.
    CMidiPart* first = nullptr;
    CMidiPart* second = nullptr;
};

TEST_F(MidiNewViewTest, EachKindListsItsTracksOrParts)
{
    TwoParts();
    struct Row {
        int kind;
        std::vector<std::string> rows;
        int selected;
        bool enabled;
    };
    // The first-slot track is listed by kinds 1 and 3, and for the first part only; kind 0 leaves
    // it out. Kind 3 has the rows of kind 1 with row 0 still selected, but greyed.
    const Row rows[] = {
        {0, {"Part  1, Track  1", "Part  1, Track  2: Bass", "Part  2, Track  1"}, 0, true},
        {1, {"Part  1, Track  0", "Part  1, Track  1", "Part  1, Track  2: Bass", "Part  2, Track  1"}, 0, true},
        {2, {"Score Part  1", "Score Part  2"}, 0, true},
        {3, {"Part  1, Track  0", "Part  1, Track  1", "Part  1, Track  2: Bass", "Part  2, Track  1"}, 0, false},
    };
    for (const Row& r : rows) {
        CMidiNewView dlg(&doc, &frame);
        std::vector<std::string> shown;
        // An empty selection reads as -1, so -2 can only mean that the script never ran.
        int selected = -2, kind = -2;
        bool enabled = false;
        EXPECT_EQ(IDCANCEL, Run(dlg, r.kind, [&] {
                      shown = Rows(dlg);
                      selected = ListSelection(dlg);
                      kind = KindSelection(dlg);
                      enabled = ListEnabled(dlg);
                      if (r.kind == 0)
                          Screenshot("midi-view-chooser");
                      dlg.EndDialog(IDCANCEL);
                  }));
        EXPECT_EQ(r.rows, shown) << r.kind;
        EXPECT_EQ(r.selected, selected) << r.kind;
        EXPECT_EQ(r.kind, kind) << r.kind;
        EXPECT_EQ(r.enabled, enabled) << r.kind;
    }
}

TEST_F(MidiNewViewTest, KaraokeGreysTheListAndAnotherKindEnablesIt)
{
    TwoParts();
    CMidiNewView dlg(&doc, &frame);
    std::vector<bool> enabled;
    Run(dlg, 0, [&] {
        // Karaoke stands before each other kind, so every enabling starts from a greyed list.
        for (int kind : {3, 1, 3, 2, 3, 0}) {
            ChooseKind(dlg, kind);
            enabled.push_back(ListEnabled(dlg));
        }
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ((std::vector<bool>{false, true, false, true, false, true}), enabled);
}

// A single-track file keeps its only track in the first slot: the piano roll offers it; a song that
// keeps its first tracks apart does not.
TEST_F(MidiNewViewTest, FirstSlotTrackOfferedToThePianoRollOnlyForASingleTrackFile)
{
    CMidiPart* part = doc.model.AddPart(0, 1);
    // The part has track 0 and nothing else, so the flag alone decides between one row and an
    // empty list. OK closes the dialog in both cases, with a null track when nothing is listed.
    for (bool arranged : {false, true}) {
        doc.model.song.SetArranged(arranged);
        CMidiNewView dlg(&doc, &frame);
        std::vector<std::string> shown;
        ASSERT_EQ(IDOK, Run(dlg, 0, [&] {
                      shown = Rows(dlg);
                      dlg.SendMessage(WM_COMMAND, IDOK);
                  }));
        if (arranged) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(nullptr, dlg.GetSelectedTrack());
        } else {
            EXPECT_EQ(std::vector<std::string>{"0"}, shown);
            EXPECT_EQ(part->GetTrack(0), dlg.GetSelectedTrack());
        }
    }
}

TEST_F(MidiNewViewTest, OkHandsBackTheChosenKindAndTrack)
{
    TwoParts();
    struct Row {
        const char* name;
        int preset;
        int chosenKind;  // -1: left as preset
        int row;         // -1: left as preselected
        int kind;
        CMidiTrack* track;
    };
    // Holds track pointers, so it can only be filled after TwoParts. Row numbers count within the
    // list of the final kind: row 2 of the piano roll's list is track 1 of the second part.
    const Row rows[] = {
        {"piano roll preselected", 0, -1, -1, 0, first->GetTrack(1)},
        {"piano roll, third row", 0, -1, 2, 0, second->GetTrack(1)},
        {"event list, first slot", 1, -1, 0, 1, first->GetTrack(0)},
        {"overview of the second part", 0, 2, 1, 2, second->GetTrack(0)},
        {"karaoke", 3, -1, -1, 3, first->GetTrack(0)},
    };
    for (const Row& r : rows) {
        CMidiNewView dlg(&doc, &frame);
        ASSERT_EQ(IDOK, Run(dlg, r.preset, [&] {
                      // The kind goes first because the row is an index into that kind's list: row
                      // 1 is "Bass" under kind 0 but the second part under kind 2.
                      if (r.chosenKind >= 0)
                          ChooseKind(dlg, r.chosenKind);
                      if (r.row >= 0)
                          ChooseRow(dlg, r.row);
                      Click(dlg.GetDlgItem(IDOK));
                  })) << r.name;
        EXPECT_EQ(r.kind, dlg.m_nViewKind) << r.name;
        // Read after the window has gone, so the dialog must keep its result beyond the life of
        // its controls.
        EXPECT_EQ(r.track, dlg.GetSelectedTrack()) << r.name;
    }
}

TEST_F(MidiNewViewTest, OverviewListsOnlyPartsWithTracks)
{
    TwoParts();
    // Goes in at index 1, between the two parts, which makes the old second part the third.
    CMidiPart* empty = doc.model.song.CreatePart(1);
    while (empty->GetTrackCount() > 0)
        empty->RemoveTrack(empty->GetTrack(0), true);
    // The part without tracks still counts in the song, so its absence from the list comes from
    // the chooser.
    ASSERT_EQ(3, doc.model.song.GetPartCount());
    CMidiNewView dlg(&doc, &frame);
    std::vector<std::string> shown;
    Run(dlg, 2, [&] {
        shown = Rows(dlg);
        // Row 1 is not part index 1 here: the trackless part is skipped, while the labels keep the
        // numbering of the song.
        ChooseRow(dlg, 1);
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ((std::vector<std::string>{"Score Part  1", "Score Part  3"}), shown);
    EXPECT_EQ(second->GetTrack(0), dlg.GetSelectedTrack());
}

TEST_F(MidiNewViewTest, EmptySongLeavesNothingChosen)
{
    CMidiNewView dlg(&doc, &frame);
    // Starts with an entry so that an empty result proves the script ran and found no rows.
    std::vector<std::string> shown{"x"};
    EXPECT_EQ(IDOK, Run(dlg, 0, [&] {
                  shown = Rows(dlg);
                  dlg.SendMessage(WM_COMMAND, IDOK);
              }));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(nullptr, dlg.GetSelectedTrack());
    EXPECT_EQ(-1, dlg.GetSelectedRow());
}

}  // namespace
