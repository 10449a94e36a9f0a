// The drum pattern capture: which notes of a range become pattern events and how they are timed,
// the range kept within the source's measures, and the dialog's messages, each answered as a user
// would.
#include "midi/convert/MidiFileBytes.h"
#include "midi/model/MidiTestDocument.h"
#include "ui/scoredlg/ScoreDialogFixture.h"

#include "midi/convert/MidiFileReader.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Controls.h"
#include "res/strings/StringIds.h"
#include "tools/drumdlg/DrumTrackCreateDialog.h"
#include "tools/drumdlg/SelectAutoDrumPtrn.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Dlg = CDrumTrackCreateDialog;

// A song of `bars` 4/4 bars of 480 ticks in one part with two tracks: drums (percussion) and a
// piano, notes added by absolute tick.
struct DrumSong {
    // The tests put drum notes on track 1 and piano notes on track 2. What makes a note percussion
    // is its instrument's flag, not its track, so Add needs `drums` passed for a drum note.
    explicit DrumSong(int bars, int parts = 1)
    {
        for (int p = 0; p < parts; ++p) doc.AddPart(2, bars);
        drums = doc.instruments.CreateInstrument();
        drums->SetPercussion(true);
        piano = doc.instruments.CreateInstrument();
    }
    // InsertNote wants a tick counted from the start of the bar, so the system holding the
    // absolute tick is found first and its start subtracted: tick 480 * 3 + 360 = 1800 lies in the
    // system starting at 1440 and goes in at 360. The tick must lie inside the song, because the
    // system found is used without a null check.
    CMidiNote* Add(int part, int track, CMidiInstrument* instrument, int tick, int length, int key, int velocity = 100)
    {
        CMidiPart* p = doc.song.GetPart(part);
        CMidiSystem* system = p->GetSystemAt(tick, false);
        return InsertNote(doc.transaction, system->GetTrackMeasure(p->GetTrack(track)), instrument, tick - system->GetStartTick(),
                          length, key, velocity);
    }
    CMidiTrack* Track(int part, int track) const { return doc.song.GetPart(part)->GetTrack(track); }

    midi_test::TestMidiDocument doc;
    CMidiInstrument* drums = nullptr;
    CMidiInstrument* piano = nullptr;
};

// A plain copy of a drum event that can be compared whole. The measure counts from the start of
// the captured range and the beat from the start of the bar, both from 0. Position and length are
// in thousandths of a beat; a beat here is 120 ticks, so 30 ticks give 250 and 60 give 500.
struct Ev {
    int measure, beat, position, key, length, velocity;
    bool operator==(const Ev&) const = default;
};

// Keeps the pattern's own order, so comparing the result with a list checks the order of the
// events as well as their values.
std::vector<Ev> Events(const CDrumData& pattern)
{
    std::vector<Ev> out;
    for (const CDrumEvent& e : pattern.GetEvents()) out.push_back({e.measure, e.beat, e.position, e.key, e.length, e.velocity});
    return out;
}

TEST(DrumCapture, TakesTheFirstPiecesOfPercussionNotesInTheRangeTimedByBeats)
{
    DrumSong song(6);
    song.Add(0, 1, song.drums, 360, 60, 38, 90);       // bar 1 (outside the range)
    song.Add(0, 1, song.drums, 480 * 3 + 360, 60, 38, 91);  // bar 4: beat 3, position 0, length 500
    song.Add(0, 1, song.drums, 480 * 3 + 30, 960, 49, 92);  // two bars long from bar 4: taken once
    song.Add(0, 2, song.piano, 480 * 3, 120, 60);         // not percussion
    song.Add(0, 1, song.drums, 480 * 5 + 60, 30, 42, 93);  // bar 6: beat 0, position 500, length 250
    CDrumData pattern;
    // The first number is a bar index from 0 and the second a count, so 3, 3 means bars 4 to 6.
    // The null track stands for all tracks.
    ASSERT_TRUE(Dlg::CapturePattern(&song.doc.song, nullptr, 3, 3, pattern));
    // Events come out by time, not by insertion: the note at tick 1470 was added after the one at
    // 1800 but stands first. Its 960 ticks are eight beats, hence length 8000, even though it runs
    // on into bars 5 and 6. The note at 2460 is two bars after the range's start and 60 ticks into
    // its beat, hence measure 2, position 500.
    const std::vector<Ev> expected = {{0, 0, 250, 49, 8000, 92}, {0, 3, 0, 38, 500, 91}, {2, 0, 500, 42, 250, 93}};
    EXPECT_EQ(Events(pattern), expected);
    EXPECT_EQ(pattern.GetBeats(), 4);
    EXPECT_EQ(pattern.GetLength(), 3);

    // Over the drum track only the same notes; over the piano track none.
    CDrumData drumsOnly, pianoOnly;
    ASSERT_TRUE(Dlg::CapturePattern(&song.doc.song, song.Track(0, 1), 3, 3, drumsOnly));
    EXPECT_EQ(Events(drumsOnly), expected);
    // A range without percussion still counts as a successful capture, so a caller has to ask
    // HasEvents to learn that nothing was found.
    ASSERT_TRUE(Dlg::CapturePattern(&song.doc.song, song.Track(0, 2), 3, 3, pianoOnly));
    EXPECT_FALSE(pianoOnly.HasEvents());
    EXPECT_EQ(pianoOnly.GetLength(), 3);  // at least the range's length

    // A song without systems captures nothing.
    midi_test::TestMidiDocument empty;
    empty.AddPart(1, 0);
    CDrumData none;
    EXPECT_FALSE(Dlg::CapturePattern(&empty.song, nullptr, 0, 1, none));
}

TEST(DrumCapture, AllTracksOfTwoPartsCountMeasuresByTheFirstPartsSystems)
{
    DrumSong song(4, 2);
    song.Add(0, 1, song.drums, 480 + 120, 60, 36);
    song.Add(1, 1, song.drums, 480 * 2 + 240, 60, 38);
    CDrumData pattern;
    // Bars 2 and 3 of both parts. Tick 600 of the first part is bar 2, beat 1, and tick 1200 of
    // the second is bar 3, beat 2, so notes from different parts land in measures 0 and 1 of a
    // single pattern.
    ASSERT_TRUE(Dlg::CapturePattern(&song.doc.song, nullptr, 1, 2, pattern));
    const std::vector<Ev> expected = {{0, 1, 0, 36, 500, 100}, {1, 2, 0, 38, 500, 100}};
    EXPECT_EQ(Events(pattern), expected);
}

// Gives the dialog tests a pattern folder of their own and an empty message box record. Both the
// folders and the message service are shared by the whole process, so they are set before a test
// and put back after it.
class DrumCaptureDialog : public scoredlgtest::ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        folder = fs::path(::testing::TempDir()) / "drum-capture-dialog";
        // A "Rock" or "Groove" file left by an interrupted run would bring up the question about
        // an existing pattern where a test expects none.
        fs::remove_all(folder);
        CDrumData::SetPatternFolders(CString(folder.string().c_str()), CString());
        CMessageBoxService::Instance().ClearShown();
        // An answer left queued by an earlier test would be given to this test's first question.
        CMessageBoxService::Instance().ClearAnswers();
    }
    void TearDown() override
    {
        CDrumData::SetPatternFolders(CString(), CString());
        fs::remove_all(folder);
        CMessageBoxService::Instance().ClearAnswers();
        ScoreDialogTest::TearDown();
    }
    // Returns the texts shown since the last call and empties the record, so a test can check
    // message by message without seeing older ones again.
    static std::vector<CString> Messages()
    {
        std::vector<CString> texts;
        for (const auto& m : CMessageBoxService::Instance().Shown()) texts.push_back(m.text);
        CMessageBoxService::Instance().ClearShown();
        return texts;
    }
    // Finds the entry by the track pointer kept as its item data. If no entry matches, the
    // selection stays as it was.
    static void SelectTrack(Dlg& dlg, const CMidiTrack* track)
    {
        auto* list = &dlg.m_trackList;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemData(i) == reinterpret_cast<DWORD_PTR>(track)) list->SetCurSel(i);
        // Selecting an entry from code sends no CBN_SELCHANGE, so the notification is sent by
        // hand; otherwise the dialog would not learn of the new source.
        Command(dlg, Dlg::kTrack, CBN_SELCHANGE);
    }
    fs::path folder;
};

TEST_F(DrumCaptureDialog, RangesFollowTheSourcesMeasures)
{
    DrumSong song(6);
    Dlg dlg(&song.doc.song, &frame);
    Run(dlg, [&] {
        auto* tracks = &dlg.m_trackList;
        EXPECT_EQ(tracks->GetCount(), 4);  // three tracks and "All", which is selected
        // The "All" entry carries 0 as its item data, the same null that CapturePattern takes for
        // all tracks.
        EXPECT_EQ(tracks->GetItemData(tracks->GetCurSel()), 0u);
        auto* styles = &dlg.m_styleList;
        EXPECT_EQ(styles->GetCount(), CDrumData::kStyleCount);
        // Each row: begin and length typed, then what the fields show and the spins' upper limits.
        const struct {
            const char* begin;
            const char* length;
            const char* beginShown;
            const char* lengthShown;
            // What is left from the begin to the last of the six bars, counting both: begin 5
            // leaves 6 - 5 + 1 = 2, begin 2 leaves 5.
            int lengthUpper;
        } cases[] = {
            {"5", "4", "5", "2", 2},  // cut to the two measures left
            {"9", "1", "6", "1", 1},  // past the end: the last measure
            {"2", "0", "2", "1", 5},  // no length: one
            {"1", "6", "1", "6", 6},
        };
        for (const auto& c : cases) {
            // The begin goes first because the length is limited by it. Typing 4 after begin 5 has
            // to be cut to 2, while after begin 1 it would fit.
            Type(dlg, Dlg::kBegin, c.begin);
            Type(dlg, Dlg::kLength, c.length);
            EXPECT_EQ(Text(dlg, Dlg::kBegin), c.beginShown) << c.begin << "/" << c.length;
            EXPECT_EQ(Text(dlg, Dlg::kLength), c.lengthShown) << c.begin << "/" << c.length;
            int lower = 0, upper = 0;
            SpinRange(dlg, Dlg::kBeginSpin, lower, upper);
            EXPECT_EQ(upper, 6);
            SpinRange(dlg, Dlg::kLengthSpin, lower, upper);
            EXPECT_EQ(upper, c.lengthUpper) << c.begin << "/" << c.length;
        }
        Screenshot("drum-pattern-capture");
        ExpectNothingClipped(dlg);
        Command(dlg, IDCANCEL);
    });
}

TEST_F(DrumCaptureDialog, MessagesKeepTheDialogOpenForCorrection)
{
    DrumSong song(6);
    song.Add(0, 2, song.piano, 0, 120, 60);
    song.Add(0, 1, song.drums, 480 * 4, 60, 38);
    // A pattern of that name exists already.
    CDrumData existing;
    existing.SetName("Rock");
    existing.AddEvent(CDrumEvent{0, 0, 0, 36, 500, 100});
    // Needs the pattern folder from SetUp, since the dialog looks for an existing "Rock" in the
    // same place.
    ASSERT_TRUE(existing.Save());
    Dlg dlg(&song.doc.song, &frame);
    const INT_PTR result = Run(dlg, [&] {
        const CString missing = LoadStringText(IDS_DRUM_CAPTURE_NO_EVENTS);
        // Each row: the name typed, the range, the answer to a question, the messages shown.
        const struct {
            const char* name;
            const char* begin;
            int answer;
            std::vector<CString> shown;
        } cases[] = {
            {"  ", "1", 0, {LoadStringText(IDS_DRUM_CAPTURE_NO_NAME)}},
            {"a/b", "1", 0, {LoadStringText(IDS_DRUM_CAPTURE_BAD_NAME)}},
            {"Rock", "1", IDNO, {LoadStringText(IDS_DRUM_CAPTURE_EXISTS)}},
            {"Piano", "1", 0, {missing}},  // only piano notes in bar 1
        };
        // The name is judged before the notes: bar 1 holds no percussion in any of these rows, yet
        // only the last one, with a usable new name, reports missing events. IDNO to the question
        // ends that attempt without a further message.
        for (const auto& c : cases) {
            dlg.SetDlgItemText(Dlg::kName, c.name);
            Type(dlg, Dlg::kBegin, c.begin);
            Type(dlg, Dlg::kLength, "1");
            // 0 is no button's id and marks the rows that ask nothing. An answer queued there
            // would be left over for a later question.
            if (c.answer) CMessageBoxService::Instance().PushAnswer(c.answer);
            Command(dlg, IDOK);
            EXPECT_EQ(Messages(), c.shown) << c.name;
            EXPECT_TRUE(dlg.IsWindowVisible()) << c.name;
        }
        // Bar 5's snare, over the existing pattern after Yes.
        dlg.SetDlgItemText(Dlg::kName, "Rock");
        // The length is still 1 from the loop, so the capture covers bar 5 alone.
        Type(dlg, Dlg::kBegin, "5");
        CMessageBoxService::Instance().PushAnswer(IDYES);
        Command(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Each row above emptied the record, so only the question answered with Yes is left.
    EXPECT_EQ(Messages(), std::vector<CString>{LoadStringText(IDS_DRUM_CAPTURE_EXISTS)});
    CDrumData read;
    read.SetName("Rock");
    ASSERT_TRUE(read.Load());
    // Key 38 shows that the file was replaced, as the old pattern held key 36.
    EXPECT_EQ(Events(read), (std::vector<Ev>{{0, 0, 0, 38, 500, 100}}));
}

TEST_F(DrumCaptureDialog, TheWrittenFileEqualsOneWrittenFromTheExpectedEvents)
{
    DrumSong song(3);
    song.Add(0, 1, song.drums, 480, 60, 36, 110);
    song.Add(0, 1, song.drums, 480 + 240, 60, 38, 90);
    song.Add(0, 1, song.drums, 480 * 2 + 420, 30, 42, 70);
    Dlg dlg(&song.doc.song, &frame);
    dlg.m_style = 5;
    const INT_PTR result = Run(dlg, [&] {
        dlg.SetDlgItemText(Dlg::kName, "Groove");
        // The source is chosen before the range, because the limits of the range follow the
        // source's measures.
        SelectTrack(dlg, song.Track(0, 1));
        Type(dlg, Dlg::kBegin, "2");
        Type(dlg, Dlg::kLength, "2");
        Command(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_style, 5);
    CDrumData expected;
    expected.SetName("Groove");
    expected.SetStyle(5);
    expected.SetBeats(4);
    // Bars 2 and 3 become measures 0 and 1. The last note lies 420 ticks into its bar: three beats
    // of 120 and 60 more, so beat 3, position 500, and its 30 ticks give length 250.
    for (const CDrumEvent& e : {CDrumEvent{0, 0, 0, 36, 500, 110}, CDrumEvent{0, 2, 0, 38, 500, 90}, CDrumEvent{1, 3, 500, 42, 250, 70}})
        expected.AddEvent(e);
    expected.RaiseLength(2);
    std::ifstream in(folder / "Groove.krd", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A missing file gives an empty vector, which fails the comparison.
    const std::vector<BYTE> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected.ToFileBytes());
}

// A General MIDI file's channel-10 notes become a pattern that reads back whole.
TEST_F(DrumCaptureDialog, AGeneralMidiDrumTrackIsCapturedWhole)
{
    const fs::path fixtures = midi_file_test::FixtureFolder();
    if (fixtures.empty()) GTEST_SKIP() << "no MIDI fixture folder";
    midi_test::TestMidiDocument doc;
    CMidiFileReader reader(CString((fixtures / "test-all-gm-percussion.mid").string().c_str()));
    ASSERT_TRUE(reader.ReadFile(doc.song));
    CMidiPart* part = doc.song.GetPart(0);
    ASSERT_NE(part, nullptr);
    // The percussion notes that start a note, counted bar by bar.
    size_t percussion = 0;
    // Only pieces without a previous piece are counted, since a note tied over bar lines must give
    // one event. The count covers the first part alone while the capture takes all of them, so the
    // test relies on the file's percussion lying in that part.
    for (int s = 0; s < part->GetSystemCount(); ++s)
        for (int t = 0; t < part->GetTrackCount(); ++t)
            if (CMidiMeasure* m = part->GetSystemByIndex(s)->GetTrackMeasure(part->GetTrack(t)))
                for (int e = 0; e < m->GetEventCount(); ++e)
                    if (auto* note = dynamic_cast<CMidiNote*>(m->GetEvent(e));
                        note && !note->GetPreviousPiece() && note->GetInstrument() && note->GetInstrument()->IsPercussion())
                        ++percussion;
    ASSERT_GT(percussion, 0u);
    CDrumData pattern;
    pattern.SetName("GeneralMidi");
    ASSERT_TRUE(Dlg::CapturePattern(&doc.song, nullptr, 0, part->GetSystemCount(), pattern));
    EXPECT_EQ(pattern.GetEvents().size(), percussion);
    ASSERT_TRUE(pattern.Save());
    CDrumData read;
    read.SetName("GeneralMidi");
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.GetEvents().size(), percussion);
}

}  // namespace

namespace {

// The drum track dialog's face with the shipped patterns listed.
TEST_F(DrumCaptureDialog, TheDrumTrackDialogListsTheShippedPatterns)
{
    CDrumData::SetPatternFolders(CString(folder.string().c_str()), CString((std::string(KANTOREL_SOURCE_DIR) + "/res/Style").c_str()));
    CSelectAutoDrumPtrn dlg(nullptr, &frame);
    Run(dlg, [&] {
        // SetUp has removed the first folder, so these rows come from the source tree's style
        // folder. The number has to follow when patterns are added there or removed.
        EXPECT_EQ(dlg.m_patternList.GetItemCount(), 7);
        EXPECT_EQ(dlg.m_assignmentList.GetCount(), 1);
        Screenshot("automatic-drum-track");
        ExpectNothingClipped(dlg);
        Command(dlg, IDCANCEL);
    });
}

}  // namespace
