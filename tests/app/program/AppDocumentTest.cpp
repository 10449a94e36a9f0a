// The document's new-document modes, MIDI files, copies and closing, with the dialogs it opens
// answered by script.
#include "DocumentTestSupport.h"

#include "console/MidiConsole.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "console/songdlg/MidiPlayRangeDialog.h"
#include "midi/convert/MidiPlaybackStyles.h"
#include "midi/convert/MidiToScore.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/views/MidiEditDialogFactories.h"
#include "midi/views/MidiNewView.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiPianoRoll.h"
#include "score/model/Staff.h"
#include "score/model/VoiceInstrument.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "ui/elementdlg/TempoDlg.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/core/OperationTransaction.h"

#include <array>
#include <functional>

namespace {

using namespace doctest_support;

// A score structure build in progress: its build step fills the new document's score with nothing
// and notes whether the document's view could draw meanwhile.
class CStructureBuild : public CScoreStructure4 {
public:
    // The callback holds this, and viewDC is initialised after the base constructor returns. The
    // build step therefore has to run later, when a document asks for it: a value it stored during
    // construction would be overwritten by the false initialiser.
    CStructureBuild()
        : CScoreStructure4({}, [this](CDocument* doc) -> CScore* {
              // A document of another class gives a null score instead of a crash, and the step is
              // still logged, so Called("structure") tells whether the build ran, not whether it
              // succeeded.
              auto* k = dynamic_cast<CKantorel4Doc*>(doc);
              viewDC = k && k->GetFirstViewDC() != nullptr;
              Call("structure");
              return k ? k->GetScore() : nullptr;
          })
    {
    }
    bool viewDC = false;
};

// The two tool-mode bits that a new score sets, each with the group 0x30BF58 cleared.
constexpr DWORD kToolGroup = 0x30BF58;
// These bits lie outside kToolGroup (0xC00000 against 0x30BF58), so a test can tell the cleared
// group from the newly set mode when it masks with both.
constexpr DWORD kNewScoreTools = 0x800000 | 0x400000;

// Each row asks for a document with certain mode bits set. Where a row sets bits of two modes, the
// step that ran and the bits left over show which mode won. With 0x2000 | 0x2 the structure build
// runs and 0x2 stays for a later request.
TEST_F(AppDocument, TheFirstFlagOfTheTableChoosesTheModeAndClearsOnlyItsOwn)
{
    // The recovery row opens this path. It gets a readable score here, so that row ends with a
    // score and a song; the failing file has its own test.
    App().m_strPendingFile = m_score.c_str();
    // The structure build and the conversion job are there for the modes that take them.
    CKantorel4Doc* source = NewDocument(0x20000);
    // The conversion job below reads this document's song, so the source must exist and stay open
    // until the loop has ended.
    ASSERT_NE(source, nullptr);
    // NewDocument is given nothing but flags, so the modes find the build and the job by their
    // being in progress. Both objects must therefore live through the whole loop, including the
    // rows that ignore them.
    CStructureBuild structure;
    const CMidiToScoreJob job(source->GetMidi());
    // Reading a row: "new MIDI" sets 0x20000, 0x40000 and 0x100000 and expects 0x100000 left, so
    // the first two go together. "drum pattern" sets 0x200000 and 0x100000 and expects 0 left; the
    // missing score tells it apart from the drum template, which makes one.
    const struct {
        const char* name;
        DWORD flags;
        std::string call;     // the step that runs, or "" for none
        DWORD left;           // the flags left afterwards
        bool score, song;
        bool tools;           // the palette tool mode is set for a new score
    } cases[] = {
        {"structure", 0x2000 | 0x2, "structure", 0x2, true, true, false},
        {"conversion", 0x2 | 0x10000, "", 0x10000, true, true, false},
        {"recovery", 0x10000 | 0x20000, "", 0x20000, true, true, false},  // the opened document
        {"new MIDI", 0x20000 | 0x40000 | 0x100000, "", 0x100000, false, true, false},
        {"drum template", 0x100000, "", 0, true, true, true},
        {"drum pattern", 0x200000 | 0x100000, "", 0, false, true, false},
        {"new score", 0, "", 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all rows; without clearing it, the "structure" entry of the first
        // row would make the check for the later rows fail.
        calls.clear();
        // The pattern row needs a pattern with a length. Setting it before each row keeps the rows
        // independent of one another and of their order.
        App().m_drumPattern.RaiseLength(1);
        // Puts the palette into a known mode first. 0x8 is one of the bits of kToolGroup and the
        // new-score bits are cleared, so a row that leaves the mode alone reads back 0x8, while a
        // new score must read back 0xC00000 with 0x8 gone.
        GetPaletteManager().SetToolMode(kToolGroup | kNewScoreTools, 0x8);
        CKantorel4Doc* doc = NewDocument(c.flags);
        ASSERT_NE(doc, nullptr);
        if (!c.call.empty()) {
            EXPECT_TRUE(Called(c.call));
        }
        // The structure build is still in progress during these rows, so this shows that its flag,
        // and not its mere presence, makes it run.
        if (c.call != "structure") {
            EXPECT_FALSE(Called("structure"));
        }
        EXPECT_EQ(App().m_dwFlags, c.left);
        EXPECT_EQ(doc->HasScore(), c.score);
        EXPECT_EQ(doc->HasMidi(), c.song);
        EXPECT_TRUE(doc->m_bReady);
        EXPECT_EQ(GetPaletteManager().GetToolMode() & (kToolGroup | kNewScoreTools), c.tools ? kNewScoreTools : 0x8);
        // Closes the row's document so that the next row starts with the source document alone.
        doc->OnCloseDocument();
    }
    // One conversion among seven rows: the other ways to make a document must leave the counter as
    // it is.
    EXPECT_EQ(App().GetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), 1);
}

// A mode whose source is missing and a dialog ended with Cancel both have to come back as a null
// document, with no flag and no half-made document left behind. The second half shows that the
// same dialog, ended with OK, does give a score.
TEST_F(AppDocument, FailedBuildsAndCancelMakeNoDocument)
{
    // No structure build and no conversion job in progress.
    EXPECT_EQ(NewDocument(0x2000), nullptr);
    EXPECT_EQ(NewDocument(0x2), nullptr);
    // The conversion was asked for by its flag but had no job, so it must not be counted; the
    // counter goes up for a conversion that succeeds.
    EXPECT_EQ(App().GetHiddenInt(PROP_MIDI_CONVERSIONS_COUNTER), 0);
    // Set from inside the script. Without it, a null result could also mean that the dialog was
    // never reached.
    bool asked = false;
    apptest::NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
        asked = true;
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(NewDocument(0), nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(App().m_dwFlags, 0u);
    // The document object was created before the dialog came up, so Cancel has to take it out of
    // the program's documents again.
    EXPECT_EQ(App().CountDocuments(0x1F), 0);
    // With the dialog's OK its settings make the score.
    apptest::NewScoreDialogScript() = [&](CNewEmfDlg& dlg) {
        CWnd* types = dlg.GetDlgItem(CNewEmfDlg::kTypeList);
        // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE
        // that a user's choice would cause is sent by hand next. Without it the dialog would not
        // hear of the new type.
        types->SendMessage(CB_SETCURSEL, 1);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CNewEmfDlg::kTypeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types->GetSafeHwnd()));
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    };
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    // Two staves in the first part show that the chosen type reached the score: the selection was
    // index 1, not the dialog's first entry.
    EXPECT_EQ(doc->GetScore()->GetPart(0)->GetGrid()->GetStaffCount(), 2);  // the piano system
}

// The next offer must not be made from inside the failing NewDocument call. It is left as a
// pending message, so the log has no offer until the message queue is pumped.
TEST_F(AppDocument, ARecoveryFileThatFailsToOpenAsksForTheNextOffer)
{
    // Two bytes are too few for a score file, so the open fails while the file itself exists and
    // can be read.
    App().m_strPendingFile = WriteBytes("recover0001.qsn", {'x', 'y'});
    EXPECT_EQ(NewDocument(0x10000), nullptr);
    // The recovery flag is cleared even though the open failed; otherwise the next new document
    // would try the same file again.
    EXPECT_EQ(App().m_dwFlags, 0u);
    EXPECT_FALSE(Called("recovery offer"));
    // Delivers what the failed open left in the queue. The checks on both sides of this line show
    // that the offer comes from here.
    AfxPumpPending();
    EXPECT_TRUE(Called("recovery offer"));
}

TEST_F(AppDocument, ANewScoreTakesTheDefaultsThenThePreferences)
{
    // Set on the program before the document exists, so that finding 4 in the document proves the
    // value was carried over when the score was made.
    App().SetInt(PROP_SHOW_PART_NAMES, 4);
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetInt(PROP_SHOW_PART_NAMES), 4);
    // The test sets no value for this property, so the 2 comes from the defaults and has survived
    // the preferences applied after them.
    EXPECT_EQ(doc->GetHiddenInt(8299), 2);
    ASSERT_EQ(doc->GetScore()->GetPartCount(), 1);
    // Filling in defaults and preferences must not count as an edit, or closing an untouched new
    // score would ask to save it.
    EXPECT_FALSE(doc->IsModified());
    // The song has to refer back to the very score of this document, not to a copy, since the
    // pointers are compared.
    EXPECT_EQ(doc->GetMidi()->GetScore(), doc->GetScore());
}

// The track that the user works with is index 1. Index 0 is the first-slot track, which is why a
// part with one usable track counts two.
TEST_F(AppDocument, ANewMidiDocumentHasOnePartATrackAndOneBar)
{
    CKantorel4Doc* doc = NewDocument(0x20000 | 0x40000);
    ASSERT_NE(doc, nullptr);
    CMidi* song = doc->GetMidi();
    ASSERT_EQ(song->GetPartCount(), 1);
    CMidiPart* part = song->GetPart(0);
    ASSERT_EQ(part->GetTrackCount(), 2);
    EXPECT_EQ(part->GetSystemCount(), 1);
    // MIDI input: a piano roll on that track is the record target.
    auto* roll = dynamic_cast<CMidiPianoRoll*>(doc->m_pRecordTarget);
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->GetTrack(), part->GetTrack(1));
    // The second target belongs to recording with split hands, which the user has to ask for, so a
    // fresh document has one target at most.
    EXPECT_EQ(doc->m_pSecondRecordTarget, nullptr);
    // A song alone cannot be saved; the modified flag stays.
    doc->SetModifiedFlag(TRUE);
    // The refusal is reported by the return value. The flag set just before must survive it, since
    // clearing it would let the unsaved song be closed without a question.
    EXPECT_FALSE(doc->OnSaveDocument(Path("data/song.qsn").c_str()));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->SaveCopy(Path("data/song.qsn").c_str()));
    // Neither refused call may leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(Path("data/song.qsn")));
}

// The pattern's size decides the document's size: measures in the pattern count from zero, so a
// hit in measure 2 makes a pattern of three bars, and the part gets three systems with the
// pattern's beats as numerator.
TEST_F(AppDocument, ADrumPatternDocumentHasThePatternsBarsAndTimeSignature)
{
    CDrumEvent hit;
    hit.measure = 2;
    hit.beat = 2;
    hit.key = 36;
    hit.length = 500;
    hit.velocity = 100;
    App().m_drumPattern.AddEvent(hit);
    // Adding the event is enough to raise the length; no call to RaiseLength is made here. The
    // rest of the test relies on the 3.
    ASSERT_EQ(App().m_drumPattern.GetLength(), 3);
    // Read before the document is made, so the comparison uses what the pattern held when the mode
    // took it.
    const int beats = App().m_drumPattern.GetBeats();
    CKantorel4Doc* doc = NewDocument(0x200000);
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    ASSERT_EQ(part->GetSystemCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(part->GetSystemByIndex(i)->GetNumerator(), beats) << i;
    // Every measure of the track is filled from the pattern: the hit in the third, the pan and
    // volume of the percussion at the start of the first.
    CMidiTrack* track = part->GetTrack(1);
    // One list of keys for each bar, so that a hit landing in the wrong bar is seen as such and
    // not merely as a right total.
    std::vector<int> keys[3];
    int controllers = 0;
    for (int i = 0; i < 3; ++i) {
        const CMidiMeasure* measure = track->GetMeasureByIndex(i);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            // Notes are gathered from all bars, control events counted in the first bar alone. A
            // pan or volume written to a later bar is therefore missing from the count and fails
            // the check for 2.
            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e)))
                keys[i].push_back(note->GetKey());
            else if (i == 0 && dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(e)))
                ++controllers;
        }
    }
    EXPECT_TRUE(keys[0].empty());
    EXPECT_TRUE(keys[1].empty());
    EXPECT_EQ(keys[2], (std::vector<int> {36}));
    EXPECT_EQ(controllers, 2);
    // The document keeps drum data of its own, with the same three bars as the pattern it was made
    // from.
    EXPECT_EQ(doc->GetDrumData().GetLength(), 3);
}

// The extension is in capitals, so the choice of the MIDI reader must not depend on case. Opening
// makes no score from the song, brings the song into the console and shows no message.
TEST_F(AppDocument, MidiFilesOpenAsASongAlone)
{
    const std::string path = WriteBytes("x.MID", SmallMidiFile());
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->HasScore());
    ASSERT_TRUE(doc->HasMidi());
    EXPECT_GE(doc->GetMidi()->GetPartCount(), 1);
    EXPECT_TRUE(MidiConsoleShows(doc->GetSong()));
    EXPECT_TRUE(ShownTexts().empty());
}

// A note held through 2,000 bars opens in the overview as one piece per bar, each linked to the
// next; linking them takes a bounded number of steps per piece (walking ahead from every piece to
// the last one would take two million).
TEST_F(AppDocument, ANoteHeldThroughThousandsOfBarsOpensWithItsPiecesLinkedInLinearSteps)
{
    // At 96 ticks to the quarter and four quarters to the bar, 2,000 bars are 768,000 ticks. That
    // is long enough for a quadratic walk to stand out clearly from a linear one.
    constexpr unsigned kBars = 2000;
    // The track opens with a delta time of zero and a note-on for key 60 at velocity 100. The
    // delta time of the note-off, which is the length of the note, is appended below.
    std::vector<unsigned char> track = {0x00, 0x90, 60, 100};
    const unsigned held = kBars * 4 * 96;
    // Writes the length as a MIDI variable-length number: seven bits a byte, highest first, with
    // the top bit set on all but the last. 768,000 becomes AE F0 00. The condition looks at the
    // whole shifted value, so leading zero groups are skipped while a zero group in the middle
    // would still be written.
    for (int shift = 21; shift > 0; shift -= 7)
        if (held >> shift)
            track.push_back(static_cast<unsigned char>(0x80 | ((held >> shift) & 0x7F)));
    track.push_back(static_cast<unsigned char>(held & 0x7F));
    // The note-off for key 60, then a zero delta time and the end-of-track event that a track
    // chunk must close with.
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    // A format 0 header with one track and 96 ticks to the quarter, which must agree with the 96
    // used for the length above. The chunk length fits its last byte because the track has 14
    // bytes: 4, then 3 for the delta time, then 7.
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                       static_cast<unsigned char>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(WriteBytes("held.mid", file).c_str()));
    ASSERT_NE(doc, nullptr);
    CMidiOverView* overview = nullptr;
    // Takes the first overview among the views; once one is found, the remaining views are passed
    // over.
    for (CView* view : doc->GetViews())
        if (!overview)
            overview = dynamic_cast<CMidiOverView*>(view);
    ASSERT_NE(overview, nullptr);
    const CMidiRect* piece = nullptr;
    // The file has a single note, so the first item in the first row that has one is taken as the
    // first piece of its chain. Starting further along would make the count come out too low.
    for (const auto& row : overview->GetRows())
        if (!piece && !row.empty() && !row.front()->GetItems().empty())
            piece = row.front()->GetItems().front().get();
    ASSERT_NE(piece, nullptr);
    // Starts at 1 because the loop counts links, and a chain of 2,000 pieces has 1,999 of them.
    unsigned pieces = 1;
    for (; piece->GetNextPiece(); piece = piece->GetNextPiece()) ++pieces;
    EXPECT_EQ(pieces, kBars);
    // The limit is 8,000 steps for 2,000 pieces. It leaves room for a few steps a piece without
    // tying the test to one exact count.
    EXPECT_LE(overview->GetChainWalkSteps(), 4LL * kBars);
}

// The message is made of the reader's text, or a general sentence when that is empty, followed by
// the position in hexadecimal. Position 26 is therefore shown as 1A, and 0x12345 as 12345, without
// prefix or padding.
TEST_F(AppDocument, AMidiFileThatFailsShowsTheReadersTextAndPosition)
{
    const struct {
        const char* text;
        size_t position;
        const char* shown;
    } cases[] = {
        {"", 26, "Error while opening MIDI file at position 1A"},
        {"Bad chunk", 0, "Bad chunk at position 0"},
        {"", 0x12345, "Error while opening MIDI file at position 12345"},
    };
    for (const auto& c : cases) EXPECT_EQ(CKantorel4Doc::MidiOpenErrorText(c.text, c.position), CString(c.shown));
    // A file that is no MIDI file: refused with the caption "MIDI file" and the error icon.
    const std::string path = WriteBytes("text.mid", {'n', 'o', 't', 'e', 's', '\n'});
    EXPECT_EQ(App().OpenDocumentFile(path.c_str()), nullptr);
    const auto& shown = CMessageBoxService::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, CString("MIDI file"));
    EXPECT_EQ(shown[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // Only the joining words are looked for, since the exact text and position depend on where the
    // reader gives up on this file.
    EXPECT_NE(shown[0].text.Find(" at position "), -1);
    // The failed open must also take back the document that was created to receive the file.
    EXPECT_EQ(App().CountDocuments(0x1F), 0);
}

// The program keeps the path of the last opened score and its folder as two separate values; the
// folder is kept with its closing slash.
TEST_F(AppDocument, OpeningAScoreRecordsTheFileAndItsFolder)
{
    CKantorel4Doc* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(App().GetHiddenString(265), CString(m_score.c_str()));
    EXPECT_EQ(App().GetHiddenString(266), CString(Path("data/").c_str()));
    EXPECT_TRUE(doc->HasMidi());
    EXPECT_EQ(doc->GetMidi()->GetScore(), doc->GetScore());
}

// The staves' voice instruments join the song's instrument list when a score opens: instruments
// of one port and channel share their mute, a solo mutes every other port and channel, and the
// list holds every staff voice's instrument, which the song plays through. Saving writes the
// effective values, so the score opens again the same.
TEST_F(AppDocument, StaffInstrumentsJoinTheSongsListWithTheirMuteAndSolo)
{
    // What is written into the file for one staff. It is the raw setting, while the muted and
    // soloed arrays of a case hold what must come out once port and channel have been shared.
    struct Voice {
        int port;
        int channel;
        bool mute;
        bool solo;
    };
    struct Case {
        const char* name;
        std::array<Voice, 3> voices;   // voice 0 of the staff of each of three parts, in file order
        std::array<bool, 3> muted;
        std::array<bool, 3> soloed;
    };
    // Take the last case: the third part has a solo on port 1, channel 2. The first part has the
    // same port and channel, so it counts as soloed too and stays audible, while the second part,
    // on channel 3, is muted though its own mute is off.
    const Case cases[] = {
        {"a mute reaches the staff of the same port and channel",
         {{{1, 2, false, false}, {1, 2, true, false}, {1, 3, false, false}}}, {true, true, false}, {false, false, false}},
        {"the same channel on another port keeps its own mute",
         {{{1, 2, false, false}, {2, 2, true, false}, {1, 3, false, false}}}, {false, true, false}, {false, false, false}},
        {"a solo mutes every other port and channel",
         {{{1, 2, false, false}, {1, 3, false, false}, {1, 2, false, true}}}, {false, true, false}, {true, false, true}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("data/mix" + std::to_string(++n) + ".qsn");
        {
            // Built and written in a block of its own, so that the model is gone and the file
            // complete before the program opens it. The maker is declared before the score because
            // the score refers to it, and locals are destroyed in reverse order.
            CScoreModelDocumentData maker;
            CScore score;
            score.SetDocument(&maker);
            for (int i = 0; i < 3; ++i) {
                const DWORD k = static_cast<DWORD>(i);
                // Each part needs numbers of its own. For i = 1 they are 2, 11, 101, 1001, 202 and
                // 203; the last two advance by two a part, so the pair of one part does not run
                // into the next.
                ASSERT_TRUE(score.InsertPartAt(i, 1 + k, 10 + k, 100 + k, 1000 + k, 200 + 2 * k, 201 + 2 * k));
                IVoiceInstrument* voice = score.GetPart(i)->GetGrid()->GetStaff(0)->GetVoiceInstrument(0);
                ASSERT_NE(voice, nullptr);
                const Voice& v = c.voices[static_cast<size_t>(i)];
                voice->SetPort(v.port);
                voice->SetChannel(static_cast<BYTE>(v.channel));
                voice->SetMute(v.mute);
                voice->SetSolo(v.solo);
            }
            CQsnWriteStream writer(CString(path.c_str()));
            // Save fills the stream, and the file appears on disk with WriteFile, whose result is
            // the one that is checked.
            score.Save(writer, false);
            ASSERT_TRUE(writer.WriteFile());
        }
        const std::string again = Path("data/mix" + std::to_string(n) + "-again.qsn");
        // The order matters: the second file does not exist until the first pass has saved its
        // copy at the end of the loop body. Both passes then face the same expectations, which
        // shows that the effective values survive being saved and read again.
        for (const std::string& file : {path, again}) {
            auto* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(file.c_str()));
            ASSERT_NE(doc, nullptr) << file;
            CMidiInstrumentList* list = doc->GetInstrumentList();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(doc->GetVoiceInstrumentList(), list);
            // The solo of any part affects the voices that the table does not list, so it is
            // worked out once from the expected values.
            const bool soloActive = c.soloed[0] || c.soloed[1] || c.soloed[2];
            for (int i = 0; i < 3; ++i) {
                CStaff* staff = doc->GetScore()->GetPart(i)->GetGrid()->GetStaff(0);
                for (int voice = 0; voice < CStaff::kVoices; ++voice) {
                    IVoiceInstrument* instrument = staff->GetVoiceInstrument(voice);
                    // The score hands out its voice instruments by interface. That the object
                    // behind it is a CMidiInstrument shows that the staff now uses the kind the
                    // song plays through.
                    ASSERT_NE(dynamic_cast<CMidiInstrument*>(instrument), nullptr) << file << ' ' << i << ' ' << voice;
                    EXPECT_TRUE(list->Contains(instrument)) << file << ' ' << i << ' ' << voice;
                    // Joining the list must not cut the instrument off from its staff, since a
                    // change to the instrument has to find its way back there.
                    EXPECT_EQ(instrument->GetBoundStaff(), staff);
                    // Voices 1..3 keep port 0 and channel 0: unmuted but for another's solo.
                    const bool muted = voice == 0 ? c.muted[static_cast<size_t>(i)] : soloActive;
                    // No case puts a solo on port 0 and channel 0, where the unlisted voices are,
                    // so a solo is expected for voice 0 alone.
                    const bool soloed = voice == 0 && c.soloed[static_cast<size_t>(i)];
                    EXPECT_EQ(instrument->IsMuted(), muted) << file << ' ' << i << ' ' << voice;
                    EXPECT_EQ(instrument->IsSolo(), soloed) << file << ' ' << i << ' ' << voice;
                }
            }
            if (file == path) {
                EXPECT_TRUE(doc->SaveCopy(again.c_str()));
            }
        }
    }
}

// The percussion pan and volume of a score go to the percussion instrument of the song's list.
TEST_F(AppDocument, PercussionPanAndVolumeReachTheSongsPercussionInstrument)
{
    CKantorel4Doc* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->SetPercussionPanVolume(20, 110));
    const CMidiInstrument* percussion = doc->GetInstrumentList()->GetPercussionInstrument();
    EXPECT_EQ(percussion->GetPan(), 20);
    EXPECT_EQ(percussion->GetVolume(), 110);
    // Besides the values, the instrument records that pan and volume were set by the user.
    EXPECT_TRUE(percussion->IsPanByUser());
    EXPECT_TRUE(percussion->IsVolumeByUser());
    // A document that has neither opened nor made anything has no instrument list to write to, so
    // the call must answer false and the list must be null.
    CKantorel4Doc empty;
    EXPECT_FALSE(empty.SetPercussionPanVolume(20, 110));
    EXPECT_EQ(empty.GetVoiceInstrumentList(), nullptr);
}

TEST_F(AppDocument, ACopyLeavesPathTitleAndFlag)
{
    CKantorel4Doc* doc = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
    ASSERT_NE(doc, nullptr);
    // Set first so that the check after the copy means something: saving a copy must not mark the
    // document itself as saved.
    doc->SetModifiedFlag(TRUE);
    // Kept by value, because the title is compared after SaveCopy could have changed it.
    const CString title = doc->GetTitle();
    EXPECT_TRUE(doc->SaveCopy(Path("data/copy.qsn").c_str()));
    EXPECT_TRUE(fs::exists(Path("data/copy.qsn")));
    EXPECT_EQ(doc->GetPathName(), CString(m_score.c_str()));
    EXPECT_EQ(doc->GetTitle(), title);
    EXPECT_TRUE(doc->IsModified());
    // The folder does not exist, so the write fails, and the failure must come back as false.
    EXPECT_FALSE(doc->SaveCopy(Path("missing/copy.qsn").c_str()));
}

// A given part is copied alone, while a null part stands for the whole score. With two parts in
// the source the copies have one and two.
TEST_F(AppDocument, ACopyOfOnePartTakesThatPartAndTheProperties)
{
    CKantorel4Doc* source = dynamic_cast<CKantorel4Doc*>(App().OpenDocumentFile(m_score.c_str()));
    ASSERT_NE(source, nullptr);
    CScore* score = source->GetScore();
    // The score file starts without parts: after these two insertions the count at the end of the
    // test is 2.
    ASSERT_TRUE(score->InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    ASSERT_TRUE(score->InsertPartAt(1, 2, 11, 101, 1001, 202, 203));
    source->SetInt(8203, 77);
    // Both entries are cast to the same pointer type because the braces need one element type; a
    // part pointer and a bare nullptr would not agree on one.
    for (const CPart* part : {static_cast<const CPart*>(score->GetPart(1)), static_cast<const CPart*>(nullptr)}) {
        CKantorel4Doc copy;
        ASSERT_TRUE(copy.InitAsCopyOf(*source, part));
        ASSERT_TRUE(copy.HasScore());
        EXPECT_EQ(copy.GetScore()->GetPartCount(), part ? 1 : 2);
        EXPECT_EQ(copy.GetInt(8203), 77);
        EXPECT_TRUE(copy.HasMidi());
        EXPECT_TRUE(copy.m_bReady);
    }
    // Making a copy of one part must not remove the other from the source.
    EXPECT_EQ(score->GetPartCount(), 2);
}

// The console attaches to the document as a view of its own through a proxy. If that view counted
// like a score window, the document would stay open with no window left on screen to close it by.
TEST_F(AppDocument, TheConsolesViewAloneDoesNotHoldTheDocumentOpen)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    doc->OnShowConsole();
    ASSERT_NE(CMidiConsole::GetCurrent(), nullptr);
    CMidiConsoleViewProxy* console = CMidiConsole::GetCurrent()->GetViewProxy();
    ASSERT_EQ(doc->GetViews().size(), 2u);
    // The console's proxy joins behind the score window's view, so front() below is the view whose
    // frame has to be closed.
    EXPECT_EQ(doc->GetViews().back(), console);
    // Closing the last score window closes the document, and the console with it.
    CFrameWnd* frame = doc->GetViews().front()->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    frame->DestroyWindow();
    // Lets the messages left by the closed frame run before the documents and the console are
    // looked at.
    AfxPumpPending();
    EXPECT_EQ(App().CountDocuments(0x1F), 0);
    EXPECT_EQ(CMidiConsole::GetCurrent(), nullptr);
}

// Of the commands listed, changing the voices needs a score. The others work on the song, which
// both documents have, so they are enabled in both.
TEST_F(AppDocument, CommandsAreEnabledOnlyWithTheirDataAndDialogs)
{
    CKantorel4Doc* score = NewDocument(0);
    CKantorel4Doc* midi = NewDocument(0x20000);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(midi, nullptr);
    const struct {
        UINT id;
        bool scoreOn, midiOn;
    } cases[] = {
        {ID_DOC_MODIFY_VOICES, true, false},
        {ID_DOC_SET_PLAY_RANGE, true, true},
        {ID_DOC_MIDI_VIEW_DIALOG, true, true},
        {ID_DOC_PIANO_ROLL, true, true},
        {ID_DOC_OVERVIEW, true, true},
        {ID_DOC_KARAOKE_VIEW, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enabled(*score, c.id), c.scoreOn) << c.id;
        EXPECT_EQ(Enabled(*midi, c.id), c.midiOn) << c.id;
    }
    // A disabled command does nothing when it arrives all the same.
    const size_t before = midi->GetHistory().GetCount();
    // Answer gives false when no dialog of that type came up, so the OK in the script is there for
    // the case that one wrongly does.
    EXPECT_FALSE(Answer<CInstrumentTemplatesDialog>([&] { midi->OnModifyVoices(); },
                                                    [](CInstrumentTemplatesDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK); }));
    EXPECT_EQ(midi->GetHistory().GetCount(), before);
}

// The script edits the dialog's copy of the templates, so the score must change through OK alone,
// as one action in the history that can be undone and redone.
TEST_F(AppDocument, ModifyVoicesRecordsOneActionThatUndoes)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    const int drumSet = doc->GetScore()->GetInstrumentTemplates().GetDrumSet();
    // The dialog's OK hands back its copy of the list.
    EXPECT_TRUE(Answer<CInstrumentTemplatesDialog>([&] { doc->OnModifyVoices(); }, [&](CInstrumentTemplatesDialog& dlg) {
        // The new value is relative to the present one, so it is sure to differ and the action has
        // something to change, whatever drum set a new score starts with.
        dlg.m_templates.SetDrumSet(drumSet + 3);
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(doc->GetScore()->GetInstrumentTemplates().GetDrumSet(), drumSet + 3);
    EXPECT_EQ(doc->GetHistory().GetUndoLabelId(), static_cast<UINT>(IDS_CHANGE_SCORE_VOICES));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->GetHistory().Undo());
    EXPECT_EQ(doc->GetScore()->GetInstrumentTemplates().GetDrumSet(), drumSet);
    ASSERT_TRUE(doc->GetHistory().Redo());
    EXPECT_EQ(doc->GetScore()->GetInstrumentTemplates().GetDrumSet(), drumSet + 3);
}

// The dialog counts measures from 1 and includes both ends. In a song of three, 1 to 3 covers
// everything, while 2 to 3 and 1 to 2 each leave out a measure.
TEST_F(AppDocument, APlayRangeFromTheFirstToTheLastMeasureIsTheWholeSong)
{
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    part->AppendSystem(true);
    part->AppendSystem(true);
    const int n = doc->GetMidi()->GetMeasureCount();
    // One bar from the new document and two appended here. With fewer than three, the two partial
    // ranges would shrink to single measures or coincide.
    ASSERT_EQ(n, 3);
    const struct {
        int first, last;
        bool whole;
    } cases[] = {{1, n, true}, {2, n, false}, {1, n - 1, false}};
    for (const auto& c : cases) {
        EXPECT_TRUE(Answer<CMidiPlayRangeDialog>([&] { doc->OnSetPlayRange(); }, [&](CMidiPlayRangeDialog& dlg) {
            dlg.SetDlgItemInt(CMidiPlayRangeDialog::kFrom, static_cast<UINT>(c.first));
            dlg.SetDlgItemInt(CMidiPlayRangeDialog::kTo, static_cast<UINT>(c.last));
            Click(dlg, IDOK);
        }));
        const CMidi* song = doc->GetMidi();
        // The whole song is stored as tick 0 up to one past the song's end tick, and this pair is
        // what sets it apart from a range that merely reaches far.
        const bool whole = song->GetPlayRangeStart() == 0 && song->GetPlayRangeEnd() == song->GetEndTick() + 1;
        EXPECT_EQ(whole, c.whole) << c.first << ".." << c.last;
    }
}

// The view chooser, driven from inside its modal loop: it shows the preset kind; OK opens that
// kind on the chosen row's track (or, for the overview, the chosen part).
class AppChooser : public AppDocument {
protected:
    // The fixture's own setup runs first and the script window is created on top of it; TearDown
    // undoes the two in the opposite order.
    void SetUp() override
    {
        AppDocument::SetUp();
        ASSERT_TRUE(m_script.CreateEx(0, nullptr, "Script", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    }
    void TearDown() override
    {
        m_script.DestroyWindow();
        AppDocument::TearDown();
    }
    // Runs the command; the chooser it opens picks kind (-1: the preset) and row (-1: the preselected
    // one) and ends with OK or Cancel. Answers the kind shown at first, -1 when no chooser came.
    int RunChooser(std::function<void()> command, int kind, int row, bool ok)
    {
        // Stays at -1 unless the script finds the chooser, which is how a caller learns that a
        // command opened its view directly.
        int shown = -1;
        // The command does not return while the chooser is up, so its answers have to be handed
        // over beforehand. The script captures the arguments and locals by reference, so it must
        // not remain waiting once this method returns.
        m_script.RunWhenUp([&] {
            CWnd* dlg = CWnd::GetActiveWindow();
            // Some other window may be active when the script runs. The chooser is recognised by
            // its list, and anything else is left alone, with shown still at -1.
            if (!dlg || !dlg->GetDlgItem(IDC_MIDI_NEW_VIEW_LIST))
                return;
            CWnd* kinds = dlg->GetDlgItem(IDC_MIDI_NEW_VIEW_KIND);
            shown = static_cast<int>(kinds->SendMessage(CB_GETCURSEL));
            // The kind goes first and the row after it, so that a row chosen here is not lost if
            // the dialog reacts to the new kind by filling its list again. The combo box does not
            // report a selection made by message, hence the CBN_SELCHANGE.
            if (kind >= 0) {
                kinds->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(kind));
                dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIDI_NEW_VIEW_KIND, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(kinds->GetSafeHwnd()));
            }
            if (row >= 0)
                dlg->GetDlgItem(IDC_MIDI_NEW_VIEW_LIST)->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(row));
            dlg->SendMessage(WM_COMMAND, ok ? IDOK : IDCANCEL);
        });
        command();
        // A command that opened no chooser leaves the script waiting: take it back.
        m_script.script = nullptr;
        AfxPumpPending();
        return shown;
    }
    // A MIDI document whose first part has two more tracks than its first-slot track.
    CKantorel4Doc* MidiDocument()
    {
        CKantorel4Doc* doc = NewDocument(0x20000);
        if (!doc)
            return nullptr;
        CMidiPart* part = doc->GetMidi()->GetPart(0);
        // A new MIDI document comes with two tracks, so one is appended here to make three, at
        // indices 0 to 2.
        while (part->GetTrackCount() < 3)
            part->AppendTrack(std::make_unique<CMidiTrack>(doc->GetMidi()->NewObjectId(), part, false));
        return doc;
    }
    dialogtest::CScriptWnd m_script;
};

TEST_F(AppChooser, OkOpensTheChosenKindOnTheChosenTrack)
{
    CKantorel4Doc* doc = MidiDocument();
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    // One run of a command: the preset kind it must show, what the script picks, and the view and
    // track that must result. The command is a member pointer, so that all commands go through the
    // same loop.
    struct Row {
        const char* name;
        void (CKantorel4Doc::*command)();
        int preset;
        int kind, row;
        bool ok;
        int opened;  // the kind of the view opened, -1 none
        CMidiTrack* track;
    };
    // A row number does not mean the same track for every kind. For the piano roll, row 1 is track
    // 2, so its list begins at track 1. For the event list, row 0 is track 0 and row 2 is track 2,
    // so its list includes the first slot.
    const Row rows[] = {
        {"MIDI View, preselected", &CKantorel4Doc::OnMidiViewDialog, 0, -1, -1, true, 0, part->GetTrack(1)},
        {"MIDI View, second row", &CKantorel4Doc::OnMidiViewDialog, 0, -1, 1, true, 0, part->GetTrack(2)},
        {"Piano Roll, cancelled", &CKantorel4Doc::OnPianoRoll, 0, -1, -1, false, -1, nullptr},
        {"Event List, first slot", &CKantorel4Doc::OnEventList, 1, -1, 0, true, 1, part->GetTrack(0)},
        {"MIDI View, event list chosen", &CKantorel4Doc::OnMidiViewDialog, 0, 1, 2, true, 1, part->GetTrack(2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Counted anew for each row, since the views opened by earlier rows stay open.
        const size_t views = doc->GetViews().size();
        EXPECT_EQ(r.preset, RunChooser([&] { (doc->*r.command)(); }, r.kind, r.row, r.ok));
        if (r.opened < 0) {
            EXPECT_EQ(views, doc->GetViews().size());
            continue;
        }
        // Exactly one view more, and it is the last one, which the checks below take as the view
        // just opened.
        ASSERT_EQ(views + 1, doc->GetViews().size());
        CView* view = doc->GetViews().back();
        if (r.opened == 0) {
            EXPECT_NE(nullptr, dynamic_cast<CMidiPianoRoll*>(view));
        } else {
            EXPECT_NE(nullptr, dynamic_cast<CMidiEventList*>(view));
        }
        // The same view is checked through two base classes: one knows its track, the other its
        // part, and the two have to agree.
        auto* perTrack = dynamic_cast<CMidiPerTrackView*>(view);
        ASSERT_NE(nullptr, perTrack);
        EXPECT_EQ(r.track, perTrack->GetTrack());
        EXPECT_EQ(part, dynamic_cast<CMidiPerPartView*>(view)->GetPart());
    }
}

TEST_F(AppChooser, OverviewOfASongWithOnePartOpensWithoutTheChooser)
{
    CKantorel4Doc* doc = MidiDocument();
    ASSERT_NE(doc, nullptr);
    const size_t views = doc->GetViews().size();
    // With a single part there is nothing to choose, so no chooser comes and -1 is returned. The
    // script's OK goes unused.
    EXPECT_EQ(-1, RunChooser([&] { doc->OnOverview(); }, -1, -1, true));
    ASSERT_EQ(doc->GetViews().size(), views + 1);
    auto* overview = dynamic_cast<CMidiOverView*>(doc->GetViews().back());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->GetPart(), doc->GetMidi()->GetPart(0));
    // With two parts the chooser asks, preset to the overview; OK opens the chosen part's.
    CMidiPart* second = doc->GetMidi()->CreatePart(1);
    ASSERT_NE(second, nullptr);
    ASSERT_GT(second->GetTrackCount(), 0);
    // The preset is kind 2, and row 1 picks the second part. That the view shows this part, not
    // the first, proves the row was used.
    EXPECT_EQ(2, RunChooser([&] { doc->OnOverview(); }, -1, 1, true));
    ASSERT_EQ(doc->GetViews().size(), views + 2);
    overview = dynamic_cast<CMidiOverView*>(doc->GetViews().back());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->GetPart(), second);
}

// The program gives the MIDI views their edit dialogs and the key audition, and the removal of a
// track reaches an open piano roll, which goes on with another track.
TEST_F(AppChooser, TheProgramServesTheMidiViews)
{
    EXPECT_EQ(GetFactoryEditDialogs(), GetMidiEditDialogs());
    EXPECT_NE(nullptr, GetMidiAudition());
    CKantorel4Doc* doc = MidiDocument();
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    CMidiTrack* kept = part->GetTrack(1);
    // Kind 0 is the piano roll. It is opened on the track that is about to be removed, so that the
    // view would be left with a dead track if nobody told it.
    CView* roll = doc->OpenMidiView(0, nullptr, part->GetTrack(2));
    ASSERT_NE(nullptr, roll);
    const size_t views = doc->GetViews().size();
    COperationTransaction* transaction = doc->GetMidi()->GetTransaction();
    ASSERT_NE(nullptr, transaction);
    // The removal is recorded as a transaction on the song, so it runs between Begin and End as a
    // user's command would.
    transaction->Begin(0);
    part->GetTrack(2)->DeleteWithUndo(*transaction);
    transaction->End();
    AfxPumpPending();
    // The same number of views before and after shows that the roll was moved to track 1, not
    // closed and replaced.
    ASSERT_EQ(views, doc->GetViews().size());
    EXPECT_EQ(kept, dynamic_cast<CMidiPerTrackView*>(roll)->GetTrack());
}

TEST_F(AppDocument, TransportAndRecordingCommandsNeedTheirEngineAndDialogs)
{
    CKantorel4Doc* score = NewDocument(0);
    CKantorel4Doc* midi = NewDocument(0x20000);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(midi, nullptr);
    // Two different needs show in the table. Transport and recording commands change from off to
    // on with the engine, but the drum kit stays off for a score. Swing, randomizer and default
    // tempo follow the score alone and are the same in both columns.
    const struct {
        UINT id;
        bool scoreBefore, midiBefore;  // without the engine
        bool scoreAfter, midiAfter;    // with the engine and a MIDI input
    } cases[] = {
        {ID_DOC_PLAY_PAUSE, false, false, true, true},       {ID_DOC_STOP, false, false, true, true},
        {ID_DOC_REWIND, false, false, true, true},           {ID_DOC_RECORD, false, false, true, true},
        {ID_DOC_RECORD_NEW_TRACK, false, false, true, true}, {ID_DOC_RECORD_DRUM_KIT, false, false, false, true},
        {ID_DOC_STEP_TIME, false, false, true, true},        {ID_DOC_SWING, true, false, true, false},
        {ID_DOC_RANDOMIZER, true, false, true, false},       {ID_DOC_DEFAULT_TEMPO, true, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enabled(*score, c.id), c.scoreBefore) << c.id;
        EXPECT_EQ(Enabled(*midi, c.id), c.midiBefore) << c.id;
    }
    // Without the engine the transport and recording commands do nothing when they arrive all the
    // same: no dialog comes up.
    calls.clear();
    // The script would cancel any dialog that appeared, so a wrongly opened one makes the check
    // fail instead of blocking the run.
    for (const auto& command : std::vector<std::function<void()>> {[&] { midi->OnPlayPause(); }, [&] { midi->OnRecord(); },
                                                                    [&] { midi->OnRecordNewTrack(); },
                                                                    [&] { midi->OnRecordDrumKit(); }})
        EXPECT_FALSE(Answer<CDialog>(command, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL); }));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(midi->HasRecordTarget());
    // From here on the same two documents have an engine and an input, so a changed answer comes
    // from these and not from new documents.
    UseEngine();
    AllowRecording();
    for (const auto& c : cases) {
        EXPECT_EQ(Enabled(*score, c.id), c.scoreAfter) << c.id;
        EXPECT_EQ(Enabled(*midi, c.id), c.midiAfter) << c.id;
    }
}

// Notes of the key on the track, at their start ticks.
std::vector<int> StartsOf(const CMidiTrack& track, int key)
{
    // A note held over a bar line is stored as one piece in each bar. Pieces that have a previous
    // piece are skipped, so each held note is listed once, at its true start.
    std::vector<int> starts;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
                note && note->GetKey() == key && !note->GetPreviousPiece())
                starts.push_back(note->GetAbsoluteTime());
    }
    return starts;
}

// Arms the track through the record track dialog.
void ChooseTrack(CMidiNewTrackDialog& dlg, const CMidiTrack* track)
{
    // The dialog's first track list; recording with split hands uses the list 20891 for the second
    // track.
    PickTrack(dlg, 2089, track);
    dlg.SendMessage(WM_COMMAND, IDOK);
}

// The key command has to do all that ends a take: stop the clock, quantise, go back to the start
// and release the record target.
TEST_F(AppDocument, SpaceWhileRecordingFinishesQuantisesOnceAndDisarms)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiTrack* track = doc->GetMidi()->GetPart(0)->GetTrack(1);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(Answer<CMidiNewTrackDialog>([&] { doc->OnRecord(); }, [&](CMidiNewTrackDialog& dlg) { ChooseTrack(dlg, track); }));
    ASSERT_TRUE(doc->HasRecordTarget());
    PlaceNotes(*doc->GetMidi(), 480, 1920);
    // A note off the grid, which the take's quantising moves onto it.
    auto owned = std::make_unique<CMidiNote>(doc->GetMidi()->NewObjectId(), 72, 100, 0, 0);
    // The track takes ownership in the next step, so a plain pointer is kept to set the length,
    // which can be done once the note has been placed.
    CMidiNote* off = owned.get();
    ASSERT_TRUE(track->PlaceEvent(std::move(owned), 243));
    track->SetNoteLength(off, 100);
    // The same track twice: it is quantised once.
    doc->StartTake(0, {track, track}, {60, 128});
    ASSERT_TRUE(doc->GetMidi()->IsRecording());
    // Arming and starting have logged their own calls; after this the log holds what the key
    // command causes.
    calls.clear();
    ASSERT_TRUE(doc->OnCmdMsg(ID_DOC_PLAY_PAUSE_KEY, CN_COMMAND, nullptr, nullptr));
    // The song's player stops and the take is quantised to the song's snap grid.
    EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"clock stop"}));
    // The note placed at tick 243 is pulled back by 3 to 240, the nearest grid line.
    EXPECT_EQ(StartsOf(*track, 72), (std::vector<int> {240}));
    EXPECT_FALSE(doc->GetMidi()->IsPlaying());
    EXPECT_TRUE(PlayerOf(*doc)->IsAtStart());
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_EQ(doc->m_pSecondRecordTarget, nullptr);
}

TEST_F(AppDocument, RecordThenCancelLeavesRecordingDisarmed)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    // Both marks are set beforehand, as if left from another way of recording, so that finding
    // them false later shows OnRecord and its Cancel reset them.
    doc->m_bDrumKitRecording = true;
    doc->m_bNewTrackRecording = true;
    // The console's Play button shows a state the song does not have until code 13 refreshes it.
    doc->OnShowConsole();
    ASSERT_NE(CMidiConsole::GetCurrent(), nullptr);
    CVZButton& play = CMidiConsole::GetCurrent()->GetTransportButton(console_ids::kPlay);
    play.SetState(2);
    const size_t views = doc->GetViews().size();
    bool split = false;
    EXPECT_TRUE(Answer<CMidiNewTrackDialog>([&] { doc->OnRecord(); }, [&](CMidiNewTrackDialog& dlg) {
        // Read inside the script, since the dialog exists only while it is being answered. Plain
        // recording offers two hands.
        split = dlg.m_offerTwoHands;
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
    }));
    EXPECT_TRUE(split);
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_FALSE(doc->m_bDrumKitRecording);
    EXPECT_FALSE(doc->m_bNewTrackRecording);
    EXPECT_EQ(doc->GetViews().size(), views);
    EXPECT_EQ(play.GetState(), 0);
}

// Each hand gets a piano roll in a frame of its own. The frames must be equally large and meet
// edge to edge, so that neither hides the other.
TEST_F(AppDocument, SplitRecordingStacksTwoFramesTheSecondOnTop)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    ASSERT_GE(part->GetTrackCount(), 2);
    // The left hand on track 1, the right hand on track 0, split at the dialog's key 60.
    ASSERT_TRUE(Answer<CMidiNewTrackDialog>([&] { doc->OnRecord(); }, [&](CMidiNewTrackDialog& dlg) {
        PickTrack(dlg, 2089, part->GetTrack(1));
        // Turns on the second hand, which has to come before its track is picked in the second
        // list.
        Click(dlg, 1158);
        PickTrack(dlg, 20891, part->GetTrack(0));
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    ASSERT_NE(doc->m_pRecordTarget, nullptr);
    ASSERT_NE(doc->m_pSecondRecordTarget, nullptr);
    EXPECT_EQ(dynamic_cast<CMidiPianoRoll*>(doc->m_pRecordTarget)->GetTrack(), part->GetTrack(1));
    CRect first;
    CRect second;
    doc->m_pRecordTarget->GetParentFrame()->GetWindowRect(&first);
    doc->m_pSecondRecordTarget->GetParentFrame()->GetWindowRect(&second);
    EXPECT_LT(second.top, first.top);
    EXPECT_EQ(second.bottom, first.top);
    EXPECT_EQ(second.Width(), first.Width());
    EXPECT_EQ(second.Height(), first.Height());
    // Play then records into both tracks, the first up to the split key.
    doc->OnPlayPause();
    ASSERT_TRUE(doc->GetMidi()->IsRecording());
    CMidiRecorder* recorder = RecorderOf(*doc);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetMode(), MIDI_RECORD_MIDI);
    EXPECT_EQ(recorder->GetTargets(), (std::vector<CMidiTrack*> {part->GetTrack(1), part->GetTrack(0)}));
    // Keys are shared out by upper limits in the order of the targets. 128 lies one above the
    // highest MIDI key, so whatever the first limit of 60 turns away goes to the second track.
    EXPECT_EQ(recorder->GetSplitKeys(), (std::vector<int> {60, 128}));
    // Record again disarms.
    doc->OnRecord();
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_EQ(doc->m_pSecondRecordTarget, nullptr);
    // Disarming released the targets; Stop is what must leave the song no longer recording.
    doc->OnStop();
    EXPECT_FALSE(doc->GetMidi()->IsRecording());
}

// The song's playback styles follow the document's swing and randomizer settings. Applying them
// with both off must add nothing, and each toggle may touch its own style alone.
TEST_F(AppDocument, SwingOffWithoutASwingStyleChangesNothing)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    CMidi& song = *doc->GetMidi();
    // The swing style, and the randomizer's two amounts (-1 without the style).
    auto styles = [&] {
        // A missing style is reported as -1 for both amounts, which keeps it apart from a style
        // whose amounts are 0.
        const auto* random = dynamic_cast<const CMidiRandomStyle*>(song.GetStyles().FindStyle(21));
        return std::vector<int> {song.GetStyles().FindStyle(20) != nullptr, random ? random->GetTimeRange() : -1,
                                 random ? random->GetVelocityRange() : -1};
    };
    doc->ApplyPlaybackStyles();
    EXPECT_EQ(styles(), (std::vector<int> {0, -1, -1}));
    doc->OnSwing();
    EXPECT_EQ(styles(), (std::vector<int> {1, -1, -1}));
    doc->OnSwing();
    EXPECT_EQ(styles(), (std::vector<int> {0, -1, -1}));
    doc->OnRandomizer();
    EXPECT_EQ(styles(), (std::vector<int> {0, 5, 15}));
    // Storing the property does not reach the song by itself; applying the styles afterwards does.
    // The time amount of 5 must be left as it was.
    doc->SetInt(PROP_RANDOM_VELOCITY, 20);
    doc->ApplyPlaybackStyles();
    EXPECT_EQ(styles(), (std::vector<int> {0, 5, 20}));
}

TEST_F(AppDocument, SetDefaultTempoIsOneUndoableAction)
{
    CKantorel4Doc* doc = NewDocument(0);
    ASSERT_NE(doc, nullptr);
    int unit = 0, dots = 0, bpm = 0;
    doc->GetScore()->GetDefaultTempo(unit, dots, bpm);
    // The script enters 90. If that were already the tempo, neither the change nor the undo below
    // would prove anything.
    ASSERT_NE(bpm, 90);
    const size_t before = doc->GetHistory().GetCount();
    int shown = 0;
    EXPECT_TRUE(Answer<CTempoDlg>([&] { doc->OnSetDefaultTempo(); }, [&](CTempoDlg& dlg) {
        // Read before it is overwritten, to show that the dialog opens with the score's present
        // tempo.
        shown = static_cast<int>(dlg.GetDlgItemInt(CTempoDlg::kTempo));
        dlg.SetDlgItemInt(CTempoDlg::kTempo, 90);
        dlg.SendMessage(WM_COMMAND, IDOK);
    }));
    EXPECT_EQ(shown, bpm);
    int newBpm = 0;
    doc->GetScore()->GetDefaultTempo(unit, dots, newBpm);
    EXPECT_EQ(newBpm, 90);
    // Unit, dots and tempo change together, and must take one Undo to bring back.
    EXPECT_EQ(doc->GetHistory().GetCount(), before + 1);
    ASSERT_TRUE(doc->GetHistory().Undo());
    doc->GetScore()->GetDefaultTempo(unit, dots, newBpm);
    EXPECT_EQ(newBpm, bpm);
}

TEST_F(AppDocument, RewindEndsTheRecordingAndClearsThePlayCursor)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidi* song = doc->GetMidi();
    doc->OnRecordNewTrack();
    ASSERT_TRUE(doc->HasRecordTarget());
    EXPECT_TRUE(doc->m_bNewTrackRecording);
    PlaceNotes(*song, 480, 1920);
    // A cursor away from the start gives Rewind something to clear; -1 afterwards means that no
    // cursor is shown.
    song->SetPlayCursor(480);
    doc->OnPlayPause();
    ASSERT_TRUE(song->IsRecording());
    calls.clear();
    doc->OnRewind();
    // Stopping the clock has to come first, before anything else that Rewind does to the song.
    // Calls after it are not pinned down here.
    EXPECT_EQ(CallsButConsoles().front(), "clock stop");
    EXPECT_FALSE(song->IsPlaying());
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_FALSE(doc->m_bNewTrackRecording);
    EXPECT_EQ(song->GetPlayCursor(), -1);
    // Without a recording, Play-Pause pauses a playing song and resumes it, and Stop stops it.
    ASSERT_TRUE(song->StartPlayback());
    calls.clear();
    doc->OnPlayPause();
    EXPECT_TRUE(song->IsPaused());
    doc->OnPlayPause();
    EXPECT_TRUE(song->IsPlaying());
    doc->OnStop();
    EXPECT_FALSE(song->IsPlaying());
    EXPECT_FALSE(song->IsPaused());
    // One entry for each of the three commands in turn: pausing stops the clock, resuming starts
    // it, and Stop stops it for good.
    EXPECT_EQ(CallsButConsoles(), (std::vector<std::string> {"clock stop", "clock start", "clock stop"}));
}

TEST_F(AppDocument, RecordNewTrackAddsANamedTrackThatUndoes)
{
    UseEngine();
    AllowRecording();
    CKantorel4Doc* doc = NewDocument(0x20000);
    ASSERT_NE(doc, nullptr);
    CMidiPart* part = doc->GetMidi()->GetPart(0);
    // The count before is also the index at which the new track must appear, since it is added
    // behind the others.
    const int tracks = part->GetTrackCount();
    // The console's Play button shows a state the song does not have until code 13 refreshes it.
    doc->OnShowConsole();
    ASSERT_NE(CMidiConsole::GetCurrent(), nullptr);
    CVZButton& play = CMidiConsole::GetCurrent()->GetTransportButton(console_ids::kPlay);
    play.SetState(2);
    doc->OnRecordNewTrack();
    ASSERT_EQ(part->GetTrackCount(), tracks + 1);
    EXPECT_STREQ(part->GetTrack(tracks)->GetName().GetString(), "new track");
    auto* roll = dynamic_cast<CMidiPianoRoll*>(doc->m_pRecordTarget);
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->GetTrack(), part->GetTrack(tracks));
    EXPECT_EQ(play.GetState(), 0);
    // Pressed again while armed it disarms and adds nothing.
    doc->OnRecordNewTrack();
    EXPECT_FALSE(doc->HasRecordTarget());
    EXPECT_EQ(part->GetTrackCount(), tracks + 1);
}

// A view that draws nothing: the document's opening looks only at whether it has one.
class CPlainView : public CView {
protected:
    void OnDraw(CDC*) override {}
};

// While a document is being made or opened it is not ready, and an exception skips the normal end
// of that work. The ready mark must be restored on that way out too, or the document would stay
// unusable.
TEST_F(AppDocument, AnExceptionLeavingNewOrOpenLeavesTheDocumentReady)
{
    CNewEmfDlg::SetRunner([](CNewEmfDlg&) -> INT_PTR {
        Call("dialog");
        throw std::runtime_error("dialog");
    });
    struct Row {
        const char* what;
        bool open;
        const char* step;
    };
    const Row rows[] = {
        {"new document", false, "dialog"},
        {"open with a view", true, nullptr},  // a damaged file: its message throws
    };
    // The header is cut off inside its length field, so the reader has to fail, and the message
    // about it is what throws.
    const std::string damaged = WriteBytes("z.mid", {'M', 'T', 'h', 'd', 0, 0});
    CMessageBoxService::Instance().SetPresenter([](const CString&, const CString&, UINT) -> int {
        throw std::runtime_error("message");
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        // A fresh document for each row, so that the mark left by one failure cannot make up for
        // the other. The view is attached by hand because no template or frame is involved.
        CKantorel4Doc doc;
        CPlainView view;
        doc.AddView(&view);
        ASSERT_TRUE(doc.m_bReady);
        if (row.open)
            EXPECT_THROW(doc.OnOpenDocument(damaged.c_str()), std::runtime_error);
        else
            EXPECT_THROW(doc.OnNewDocument(), std::runtime_error);
        if (row.step) {
            EXPECT_TRUE(Called(row.step));
        }
        EXPECT_TRUE(doc.m_bReady);
        // The view is a local and is detached before it goes out of scope, so the document does
        // not keep a pointer to it.
        doc.RemoveView(&view);
    }
    // Presenter and runner are shared by the whole program, so both are put back for the tests
    // that run afterwards; the runner returns to the scripted answer that the other tests rely on.
    CMessageBoxService::Instance().SetPresenter(nullptr);
    CNewEmfDlg::SetRunner(&apptest::AnswerNewScoreDialog);
}

}  // namespace
