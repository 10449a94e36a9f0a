/*
 * Runs the MIDI-to-score dialog modally on a small test song and checks both its controls and the
 * options it hands back. In each dialog test, a script passed to Run reads or changes the controls
 * while the dialog is up and closes it with IDOK or IDCANCEL; the getters are read after DoModal
 * has returned. The choices depend on one another: "None" switches the quantising controls off,
 * the two grid lists adjust each other, and the song's division and track state decide the tick
 * values and the channel split.
 */
#include "SongDialogFixture.h"

#include "console/songdlg/Midi2ScoreDialog.h"
#include "platform/ui/WaitCursor.h"
#include "tests/midi/model/MidiTestDocument.h"

namespace {

using songdlgtest::SongDialogTest;
using ScoreDlg = CMidi2ScoreDialog;

// These are positions in the grid lists and the index that GridTicks takes. The finest value,
// 1/128, comes first; the rest run from the whole note at 1 down to the 1/32 triplet at 9.
constexpr int k128th = 0, kQuarter = 3, kEighth = 4, kSixteenth = 6, kSixteenthTriplet = 7, k32nd = 8, k32ndTriplet = 9;

class Midi2ScoreDialogTest : public SongDialogTest {
protected:
    Midi2ScoreDialogTest() { doc.AddPart(2, 2); }
    midi_test::TestMidiDocument doc;
};

TEST_F(Midi2ScoreDialogTest, OpensWithoutQuantisationAndTheGridsAtTheFinestValue)
{
    ScoreDlg dlg(doc.song, &frame);
    // The script runs inside the modal loop, once the dialog is up, so it has to end with a
    // command that closes the dialog; otherwise DoModal would not return and the checks below
    // would not be reached.
    const INT_PTR result = Run(dlg, [&] {
        Screenshot("midi-to-score");
        dialogtest::ExpectNothingClipped(dlg, {"midi-to-score", 6, 18, 18, 4});
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kNone));
        EXPECT_EQ(k128th, Selected(dlg, ScoreDlg::kNoteOnGrid));
        EXPECT_EQ(k128th, Selected(dlg, ScoreDlg::kDurationGrid));
        // With "None" checked these controls are greyed but keep their state: NoteOff and Justify
        // stay checked below and still reach the options after OK.
        for (int id : {ScoreDlg::kNoteOff, ScoreDlg::kNoteDuration, ScoreDlg::kShorten, ScoreDlg::kLengthen, ScoreDlg::kJustify, ScoreDlg::kNoteOnGrid,
                       ScoreDlg::kDurationGrid, ScoreDlg::kDurationLabel, ScoreDlg::kNoteOnLabel, ScoreDlg::kTuplets})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kNoteOff));
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kJustify));
        EXPECT_FALSE(Checked(dlg, ScoreDlg::kTuplets));
        EXPECT_EQ(CString("NoteOff"), Text(dlg, ScoreDlg::kDurationLabel));
        EXPECT_EQ(0, Selected(dlg, ScoreDlg::kMaxVoices));
        EXPECT_EQ(3, Selected(dlg, ScoreDlg::kMeasuresPerSystem));
        EXPECT_EQ(0, Selected(dlg, ScoreDlg::kSystemsPerPage));
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kSmoothVoices));
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kDivideByBeats));
        // The test song's tracks are separate already.
        EXPECT_FALSE(Checked(dlg, ScoreDlg::kByChannel));
        EXPECT_FALSE(Enabled(dlg, ScoreDlg::kByChannel));
        Command(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // OK with "None" left checked quantises with both grids at 1/128.
    const CMidiToScoreOptions options = dlg.GetOptions();
    EXPECT_EQ(doc.song.NoteValueToTicks(9), options.startGrid);
    EXPECT_EQ(options.startGrid, options.endGrid);
    // The numbers follow the radio buttons: method 0 is NoteOff and 1 NoteDuration, while rounding
    // 1 is Lengthen and 2 Justify. Here they come from the greyed defaults.
    EXPECT_EQ(0, options.method);
    EXPECT_EQ(2, options.rounding);
    EXPECT_FALSE(options.byChannel);
    EXPECT_EQ(0, options.maxVoices);
    EXPECT_EQ(3, options.measuresPerSystem);
}

TEST_F(Midi2ScoreDialogTest, UncheckingNoneOffersSixteenthsAndTheEndModeDrivesTheRounding)
{
    ScoreDlg dlg(doc.song, &frame);
    Run(dlg, [&] {
        Click(dlg, ScoreDlg::kNone);
        EXPECT_FALSE(Checked(dlg, ScoreDlg::kNone));
        EXPECT_EQ(kSixteenth, Selected(dlg, ScoreDlg::kNoteOnGrid));
        EXPECT_EQ(kSixteenth, Selected(dlg, ScoreDlg::kDurationGrid));
        EXPECT_TRUE(Enabled(dlg, ScoreDlg::kNoteOnGrid));
        EXPECT_TRUE(Enabled(dlg, ScoreDlg::kNoteOff));
        // Shorten, Lengthen and Justify belong to the NoteDuration mode, so unchecking "None"
        // alone leaves them greyed until that mode is clicked.
        for (int id : {ScoreDlg::kShorten, ScoreDlg::kLengthen, ScoreDlg::kJustify})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        Click(dlg, ScoreDlg::kNoteDuration);
        EXPECT_EQ(CString("NoteDuration"), Text(dlg, ScoreDlg::kDurationLabel));
        for (int id : {ScoreDlg::kShorten, ScoreDlg::kLengthen, ScoreDlg::kJustify})
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        Click(dlg, ScoreDlg::kLengthen);
        Screenshot("midi-to-score-durations");
        Command(dlg, IDOK);
    });
    const CMidiToScoreOptions options = dlg.GetOptions();
    // A sixteenth is a quarter of the division, for example 120 ticks at a division of 480.
    EXPECT_EQ(doc.song.GetDivision() / 4, options.startGrid);
    EXPECT_EQ(options.startGrid, options.endGrid);
    EXPECT_EQ(1, options.method);
    EXPECT_EQ(1, options.rounding);
}

// The two grids pull each other along: a triplet grid on one side makes the other a triplet grid
// too (and checks "Interpret Tuplets"), a straight one makes it straight, and the duration grid is
// never finer than the note-on grid.
TEST_F(Midi2ScoreDialogTest, GridsPullEachOtherAlong)
{
    // Each row sets both lists, makes one choice and gives the pair that must result. In the third
    // row a 1/32 triplet meets a quarter, which has no triplet entry in the list, and the pair
    // settles on straight 1/32 and 1/8. The fourth row is the exception to the ordering of the
    // grids: a 1/128 duration may stand beside a 1/16 note-on grid.
    const struct {
        const char* what;
        int noteOn, duration;  // before
        int list, chosen;      // the choice
        int wantNoteOn, wantDuration;
        bool tuplets;
    } cases[] = {
        {"1/16 triplet pulls the duration", kSixteenth, kSixteenth, ScoreDlg::kNoteOnGrid, kSixteenthTriplet, kSixteenthTriplet,
         kSixteenthTriplet, true},
        {"1/32 triplet duration pulls 1/8", kEighth, kSixteenth, ScoreDlg::kDurationGrid, k32ndTriplet, k32ndTriplet, k32ndTriplet, true},
        {"1/32 triplet with 1/4 settles", kSixteenth, kQuarter, ScoreDlg::kNoteOnGrid, k32ndTriplet, k32nd, kEighth, false},
        {"1/128 duration leaves None alone", kSixteenth, kSixteenth, ScoreDlg::kDurationGrid, k128th, kSixteenth, k128th, false},
        {"a coarser note-on grid takes the duration", k32nd, k32nd, ScoreDlg::kNoteOnGrid, kEighth, kEighth, kEighth, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreDlg dlg(doc.song, &frame);
        Run(dlg, [&] {
            Click(dlg, ScoreDlg::kNone);
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the starting pair is set without the grids
            // pulling each other. The notification comes with Choose below, and that is the one
            // step under test.
            dlg.SendDlgItemMessage(ScoreDlg::kNoteOnGrid, CB_SETCURSEL, static_cast<WPARAM>(c.noteOn));
            dlg.SendDlgItemMessage(ScoreDlg::kDurationGrid, CB_SETCURSEL, static_cast<WPARAM>(c.duration));
            Choose(dlg, c.list, c.chosen);
            EXPECT_EQ(c.wantNoteOn, Selected(dlg, ScoreDlg::kNoteOnGrid));
            EXPECT_EQ(c.wantDuration, Selected(dlg, ScoreDlg::kDurationGrid));
            EXPECT_EQ(c.tuplets, Checked(dlg, ScoreDlg::kTuplets));
            EXPECT_FALSE(Checked(dlg, ScoreDlg::kNone));
            Command(dlg, IDOK);
        });
        EXPECT_EQ(ScoreDlg::GridTicks(doc.song, c.wantNoteOn), dlg.GetNoteOnGridTicks());
        EXPECT_EQ(ScoreDlg::GridTicks(doc.song, c.wantDuration), dlg.GetNoteDurationGridTicks());
        EXPECT_EQ(c.tuplets, dlg.GetOptions().interpretTuplets);
    }
}

// The note-on grid at 1/128 means no quantisation, so the choice checks "None" again, takes the
// duration grid along and greys the list.
TEST_F(Midi2ScoreDialogTest, NoteOnGridOfTheFinestValueChecksNone)
{
    ScoreDlg dlg(doc.song, &frame);
    Run(dlg, [&] {
        Click(dlg, ScoreDlg::kNone);
        Choose(dlg, ScoreDlg::kNoteOnGrid, k128th);
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kNone));
        EXPECT_EQ(k128th, Selected(dlg, ScoreDlg::kDurationGrid));
        EXPECT_FALSE(Enabled(dlg, ScoreDlg::kNoteOnGrid));
        Command(dlg, IDCANCEL);
    });
}

TEST_F(Midi2ScoreDialogTest, GridTicksFollowTheSongsDivision)
{
    ASSERT_TRUE(doc.song.SetDivision(480));
    // The division is the length of a quarter, so at 480 a whole note is 4 * 480 = 1920, an eighth
    // triplet 480 / 3 = 160 and 1/128 is 480 / 32 = 15.
    const int expected[ScoreDlg::kGridCount] = {15, 1920, 960, 480, 240, 160, 120, 80, 60, 40};
    for (int i = 0; i < ScoreDlg::kGridCount; ++i) EXPECT_EQ(expected[i], ScoreDlg::GridTicks(doc.song, i)) << i;
    EXPECT_EQ(15, ScoreDlg::GridTicks(doc.song, 10)) << "outside the list: 1/128";
    EXPECT_EQ(15, ScoreDlg::GridTicks(doc.song, -1));
}

// A song read from a format-0 file (tracks not separate yet) can be split by channel; the other
// options shown only are exchanged all the same; the wait cursor shows again after the dialog.
TEST_F(Midi2ScoreDialogTest, ChannelSplitForAFormatZeroSongAndTheWaitCursorComesBack)
{
    doc.song.SetArranged(false);
    // The wait cursor is begun before the dialog and the script then sets the arrow, so the check
    // after Run shows that closing the dialog restores it. AfxEndWaitCursor balances this call.
    AfxBeginWaitCursor();
    ScoreDlg dlg(doc.song, &frame);
    Run(dlg, [&] {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        EXPECT_TRUE(Checked(dlg, ScoreDlg::kByChannel));
        EXPECT_TRUE(Enabled(dlg, ScoreDlg::kByChannel));
        Click(dlg, ScoreDlg::kSmoothVoices);
        Choose(dlg, ScoreDlg::kMaxVoices, 2);
        Choose(dlg, ScoreDlg::kMeasuresPerSystem, 0);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(::LoadCursor(nullptr, IDC_WAIT), ::GetCursor());
    AfxEndWaitCursor();
    EXPECT_EQ(1, dlg.m_byChannel);
    EXPECT_EQ(0, dlg.m_smoothVoices);
    EXPECT_EQ(1, dlg.m_divideByBeats);
    EXPECT_EQ(0, dlg.m_systemsPerPage);
    const CMidiToScoreOptions options = dlg.GetOptions();
    EXPECT_TRUE(options.byChannel);
    EXPECT_EQ(2, options.maxVoices);
    EXPECT_EQ(0, options.measuresPerSystem);
}

}  // namespace
