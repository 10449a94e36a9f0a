/*
 * Tests CScore as the root of a document: settings, parts, the link to a song, saving, loading and
 * undoable edits. Many tests save a score, change bytes at known offsets and load the result, with
 * doubles for parts and children that record what the load does. The offsets rest on a 6-byte file
 * header (magic and version) and the score record after it: tag at 6, length at 10, id at 12, part
 * count at 16, part ids from 18, high byte first. Part and child records follow. Load errors are
 * read from the message boxes the service collects.
 */
#include "score/model/Score.h"
#include "tests/platform/core/BoxText.h"

#include "platform/core/MessageBox.h"
#include "score/model/QsnFactory.h"
#include "score/model/ScoreOperations.h"
#include "score/model/ScoreSong.h"
#include "score/stream/QsnStream.h"
#include "tests/score/model/PartDouble.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace score_test {

namespace {

const DWORD kText = CChildDouble::kTag;
using TestPart = CNamedPartDouble;
using TestChild = CChildDouble;

std::unique_ptr<CScoreObject> MakePart(DWORD tag, DWORD id) { return CNamedPartDouble::Make(tag, id); }
std::unique_ptr<CScoreObject> MakeChild(DWORD tag, DWORD id) { return CNamedPartDouble::MakeChild(tag, id); }

// A document that records what the load hands to its percussion instrument.
class TestDocument : public CScoreModelDocumentData {
public:
    bool SetPercussionPanVolume(int pan, int volume) override
    {
        percussion = {pan, volume};
        return true;
    }
    bool HasView() override { return hasView; }
    // A small image DC takes the place of a window's, so a load with a view can measure texts
    // without anything on screen.
    std::unique_ptr<CDC> GetFirstViewDC() override
    {
        return hasView ? std::make_unique<CImageDC>(16, 16) : nullptr;
    }
    // Stays -1, -1 until SetPercussionPanVolume is called, so a test can tell no call from a call
    // with the defaults 64 and 100.
    std::pair<int, int> percussion{-1, -1};
    bool hasView = false;
};

// A song with fixed port volumes and drum-track controller values.
class TestSong : public CMidiSyncObject, public IScoreSong {
public:
    // The values differ by port and by side (port 3 gives 103 and 203), so a swapped side or a
    // shifted port would show in the saved bytes.
    WORD GetPortVolumeLeft(int port) const override { return static_cast<WORD>(100 + port); }
    WORD GetPortVolumeRight(int port) const override { return static_cast<WORD>(200 + port); }
    void SetPortVolumeLeft(WORD v, int port) override { left[port] = v; }
    void SetPortVolumeRight(WORD v, int port) override { right[port] = v; }
    // The return value tells the score whether the song had a tempo event to change.
    bool SetDefaultTempoBpm(int bpm) override { tempo = bpm; return hasTempoEvent; }
    // Calls back into the score: PushPortVolumes writes the score's volumes through the two
    // setters above, which is how left and right get filled when a test attaches the song.
    void AttachScore(CScore* score) override { attached = score; score->PushPortVolumes(this); }
    bool GetDrumTrackPan(CPart*, int& pan) const override { pan = 30; return true; }
    // False means that there is no value to take, so a save falls back to volume 100 while it uses
    // the pan of 30 from above.
    bool GetDrumTrackVolume(CPart*, int&) const override { return false; }
    int SetDrumTrackPart(CMidiSyncObject* midiPart) override
    {
        drumTrackPart = midiPart;
        return 1;
    }
    void InsertPart(int index, CMidiSyncObject* midiPart) override { inserted.emplace_back(index, midiPart); }
    void RemovePart(CMidiSyncObject* midiPart) override { removed.push_back(midiPart); }
    void BuildPart(CPart* part) override { built.push_back(part); }
    std::vector<CPart*> built;

    WORD left[32] = {};
    WORD right[32] = {};
    int tempo = 0;
    bool hasTempoEvent = true;
    CScore* attached = nullptr;
    // The recorded pointers are for comparison with the test's own objects; nothing is owned here.
    std::vector<CMidiSyncObject*> removed;
    std::vector<std::pair<int, CMidiSyncObject*>> inserted;
    CMidiSyncObject* drumTrackPart = nullptr;
};

// A score owned by a document that records the score's edits in a history.
struct UndoableScore {
    UndoableScore()
    {
        score.SetDocument(&doc);
        // The two calls link both directions: the score to its document and the document to its
        // score.
        doc.SetScore(&score, nullptr);
    }
    // The order of these members matters twice. The transaction is built from the document and the
    // history declared above it, and the tests unpack the struct with auto& [doc, score, history,
    // t], which binds by position. Destruction runs the other way, so the recorded operations go
    // before the score they refer to.
    TestDocument doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
};

class ScoreTest : public ::testing::Test {
protected:
    // The replaced creators are put back for the later tests of this program.
    void SetUp() override
    {
        m_savedPart = FindQsnCreator(TAG_PART);
        m_savedText = FindQsnCreator(kText);
        RegisterQsnCreator(TAG_PART, MakePart);
        RegisterQsnCreator(kText, MakeChild);
        // The message box service is shared by the whole program, so boxes or queued answers left
        // by an earlier test would upset the counts made with Shown.
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().ClearAnswers();
    }
    void TearDown() override
    {
        RegisterQsnCreator(TAG_PART, m_savedPart);
        RegisterQsnCreator(kText, m_savedText);
        CMessageBoxService::Instance().ClearShown();
    }

    QsnCreator m_savedPart = nullptr;
    QsnCreator m_savedText = nullptr;

    // Each child is given as an id and a one-byte value that the tests look for after a load. The
    // score owns the part; the returned pointer is good until the part is removed or the score is
    // destroyed.
    static TestPart* AddTestPart(CScore& score, DWORD id, const char* name, std::vector<std::pair<DWORD, BYTE>> children)
    {
        auto part = std::make_unique<TestPart>(id);
        part->name = name;
        for (auto [cid, v] : children) part->AddChild(cid, v);
        TestPart* raw = part.get();
        score.AddPart(std::move(part));
        return raw;
    }

    static std::vector<BYTE> Saved(CScore& score, bool markedOnly = false)
    {
        CQsnWriteStream w;
        score.Save(w, markedOnly);
        // Copied out before the writer goes out of scope.
        return std::vector<BYTE>(w.GetData(), w.GetData() + w.GetLength());
    }

    bool LoadBytes(CScore& score, IScoreModelDocument* doc, std::vector<BYTE> bytes)
    {
        CQsnReadStream r(CString("C:\\Scores\\test.qsn"), doc);
        // SetData supplies the bytes, so no file of this name has to exist.
        r.SetData(std::move(bytes));
        return score.Load(doc, r);
    }

    static std::vector<CString> Shown()
    {
        std::vector<CString> texts;
        for (const auto& m : CMessageBoxService::Instance().Shown()) texts.push_back(m.text);
        return texts;
    }
};

} // namespace

TEST_F(ScoreTest, NewScoreDefaults)
{
    CScore score;
    // These start values differ from the defaults, so an output that was never written is noticed.
    int unit = 0, dots = -1, bpm = 0;
    score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(bpm, 120);
    EXPECT_EQ(score.GetQuarterTempo(), 120);
    EXPECT_EQ(score.GetPageMode(), 1);
    EXPECT_EQ(score.GetChangeCounter(), 1u);
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_EQ(score.GetId(), 0u);
    EXPECT_EQ(score.GetTag(), TAG_SCOR);
    for (int p = 0; p < CScore::kPorts; ++p) {
        EXPECT_EQ(score.GetPortVolumeLeft(p), 0xFFFF);
        EXPECT_EQ(score.GetPortVolumeRight(p), 0xFFFF);
    }
}

TEST_F(ScoreTest, ParamsChangeCounterAndTempo)
{
    CScore score;
    // Setting parameter 1 leaves nothing to read back, while parameter 0 turns the 7 below into
    // TRUE.
    score.SetParam(1, 1);
    EXPECT_FALSE(score.GetParam(1));
    score.SetParam(0, 7);
    EXPECT_EQ(score.GetParam(0), TRUE);

    TestSong song;
    // AttachMidi leads to TestSong::AttachScore, which asks the score to push its volumes; a new
    // score holds 0xFFFF for its ports.
    score.AttachMidi(&song, true);
    EXPECT_EQ(song.attached, &score);
    EXPECT_EQ(song.left[5], 0xFFFF);  // the score's volumes reached the song
    score.SetDefaultTempo(4, 1, 100);  // dotted quarter = 100 -> quarter 150
    EXPECT_EQ(song.tempo, 150);
    song.hasTempoEvent = false;
    score.SetDefaultTempo(3, 0, 60);   // no tempo event: the song is left alone, the score keeps it
    // Unit 3 is a half note: 60 of them a minute make 120 quarters.
    EXPECT_EQ(score.GetQuarterTempo(), 120);
    score.Unlink();
}

TEST_F(ScoreTest, ChangeCounterNeverBecomesZero)
{
    // One more than 0xFFFFFFFF wraps to 0 in 32 bits, and 0 is passed over in favour of 1.
    EXPECT_EQ(NextChangeCounter(0xFFFFFFFFu), 1u);
    EXPECT_EQ(NextChangeCounter(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(NextChangeCounter(1), 2u);
    CScore score;
    TestPart* part = AddTestPart(score, 1, "p", {});
    score.Recalc(part);
    score.SetPageMode(3);  // re-paginates every part
    // The counter is 1 at the start, 2 after Recalc and 3 after SetPageMode. Each of these two
    // calls also paginated the part once.
    EXPECT_EQ(score.GetChangeCounter(), 3u);
    EXPECT_EQ(part->paginated, 2);
}

TEST_F(ScoreTest, UndoableParamAndDefaultTempo)
{
    UndoableScore u;
    auto& [doc, score, history, t] = u;
    // This call has no Begin and End around it and still becomes an undo step, which the second
    // Undo below takes back.
    score.ChangeDefaultTempo(t, 3, 0, 80);
    int unit, dots, bpm;
    score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(bpm, 80);
    t.Begin(44166);
    score.ChangeParam(t, 0, 1);
    t.End();
    EXPECT_TRUE(score.GetParam(0));
    ASSERT_TRUE(history.CanUndo());
    // Undo takes the latest step first: the parameter, then the tempo. The Redo further down
    // therefore starts with the tempo, the earlier of the two.
    history.Undo();
    EXPECT_FALSE(score.GetParam(0));
    history.Undo();
    score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(bpm, 120);
    history.Redo();
    score.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(bpm, 80);
}

TEST_F(ScoreTest, PartsIndexAndRemoval)
{
    CScore score, other;
    TestPart* a = AddTestPart(score, 10, "A", {});
    TestPart* b = AddTestPart(score, 11, "B", {});
    // Belongs to another score, so IndexOfPart has to answer -1 for a valid part that this score
    // does not hold.
    TestPart* c = AddTestPart(other, 12, "C", {});
    EXPECT_EQ(score.IndexOfPart(b), 1);
    EXPECT_EQ(score.IndexOfPart(c), -1);
    EXPECT_EQ(score.FindPart(11), b);
    EXPECT_EQ(score.FindPart(99), nullptr);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(a->GetScore(), &score);

    CDrumTrackSettings settings;
    score.SetDrumTrackSettings(&settings, a);
    EXPECT_EQ(score.GetDrumTrackPart(), a);
    // The pointer a must not be used after this. The score has to drop its drum-track pointer to
    // that part too, and b moves from index 1 to 0.
    score.RemovePartAt(0);
    EXPECT_EQ(score.GetDrumTrackPart(), nullptr);
    EXPECT_EQ(score.GetPartCount(), 1);
    EXPECT_EQ(b->GetIndex(), 0);
    score.RemovePartAt(5);  // out of range: nothing
    EXPECT_EQ(score.GetPartCount(), 1);
}

TEST_F(ScoreTest, PartsWithAMidiPartReachTheSong)
{
    CScore score;
    TestSong song;
    score.SetMidiObject(&song);
    CMidiSyncObject midiPart;
    auto linked = std::make_unique<TestPart>(1);
    linked->SetMidiObject(&midiPart);
    TestPart* a = linked.get();
    // Takes index 0, so the linked part lands at 1 and the index handed to the song cannot be
    // mistaken for a default of 0.
    AddTestPart(score, 2, "plain", {});
    score.AddPart(std::move(linked));
    // Only a part with a MIDI part is inserted into the song, at the part's index.
    ASSERT_EQ(song.inserted.size(), 1u);
    EXPECT_EQ(song.inserted[0], (std::pair<int, CMidiSyncObject*>{1, &midiPart}));

    // The drum track goes to the part's MIDI part only while a pattern is active.
    CDrumTrackSettings settings;
    EXPECT_EQ(score.SetDrumTrackSettings(&settings, a), 1);
    EXPECT_EQ(song.drumTrackPart, nullptr);
    settings.AddPattern("Rock", 0, 3);
    score.SetDrumTrackSettings(&settings, a);
    EXPECT_EQ(song.drumTrackPart, &midiPart);
    EXPECT_EQ(score.GetDrumTrackPart(), a);

    // Removing the plain part moves the linked one to index 0, so the same call further down
    // removes that one.
    score.RemovePartAt(0);  // no MIDI part: the song is not asked
    EXPECT_TRUE(song.removed.empty());
    score.RemovePartAt(0);
    EXPECT_EQ(song.removed, std::vector<CMidiSyncObject*>{&midiPart});
    EXPECT_EQ(score.GetDrumTrackPart(), nullptr);
    score.Unlink();
}

TEST_F(ScoreTest, SaveWithoutSongWritesDefaultPortsPanAndVolume)
{
    CScore score;
    score.SetParam(0, 1);
    const auto bytes = Saved(score);
    // The score record ends with 32 volume pairs, pan, volume and the layout flag.
    ASSERT_GT(bytes.size(), 6u + 10u + 2u + 137u);
    // The tail is located from the end because texts and other fields before it vary in length.
    // The last byte is the layout flag, the 8 before it are pan and volume, and the 128 before
    // those are the port volumes: 32 ports, two sides, two bytes.
    const size_t end = bytes.size();
    EXPECT_EQ(bytes[end - 1], 1);                                                        // layout flag
    EXPECT_EQ((std::vector<BYTE>(bytes.end() - 9, bytes.end() - 1)), (std::vector<BYTE>{0, 0, 0, 64, 0, 0, 0, 100}));
    // Without a song each port and side is saved as 0xFFFF, hence 128 bytes of 0xFF.
    for (size_t i = end - 9 - 128; i < end - 9; ++i) EXPECT_EQ(bytes[i], 0xFF);
    EXPECT_EQ((std::vector<BYTE>(bytes.begin(), bytes.begin() + 6)), (std::vector<BYTE>{'Q', 'S', 'N', ' ', 0x02, 0x49}));
    // The length is counted from the record's tag at offset 6, so it includes the 10-byte record
    // header.
    const size_t recordLength = (bytes[10] << 8) | bytes[11];
    EXPECT_EQ(recordLength, bytes.size() - 6);  // no parts: the score record is the whole rest
}

TEST_F(ScoreTest, SaveWithSongTakesItsVolumesAndDrumPan)
{
    CScore score;
    TestPart* drums = AddTestPart(score, 3, "Drums", {});
    CDrumTrackSettings settings;
    score.SetDrumTrackSettings(&settings, drums);
    TestSong song;
    score.SetMidiObject(&song);
    auto bytes = Saved(score);
    score.Unlink();
    // Find the end of the score record and check its tail.
    const size_t recordEnd = 6 + ((bytes[10] << 8) | bytes[11]);
    // Parameter 0 was left at its default here, so the layout flag is 0.
    EXPECT_EQ(bytes[recordEnd - 1], 0);
    EXPECT_EQ((std::vector<BYTE>(bytes.begin() + recordEnd - 9, bytes.begin() + recordEnd - 1)),
              (std::vector<BYTE>{0, 0, 0, 30, 0, 0, 0, 100}));  // pan from the song, volume default
    // A volume is two bytes, high byte first, so the low byte of the left one is at +1 and that of
    // the right one at +3. Values below 256 leave the high bytes at 0.
    EXPECT_EQ(bytes[recordEnd - 9 - 128 + 1], 100);             // port 0 left
    EXPECT_EQ(bytes[recordEnd - 9 - 128 + 3], 200);             // port 0 right
}

TEST_F(ScoreTest, SaveThenLoadGivesTheSameStructureWithNewIds)
{
    TestDocument doc1;
    CScore score;
    score.SetDocument(&doc1);
    // The bytes 0xE9 here and 0xED in the second part's name are outside ASCII, so the round trip
    // covers the encoding of texts as well.
    score.SetTitle("Sonat\xE9");
    score.SetComposer("Anon");
    score.SetDefaultTempo(3, 1, 66);
    score.SetParam(0, 1);
    AddTestPart(score, 500, "Piano", {{501, 7}, {502, 8}});
    AddTestPart(score, 600, "Viol\xEDn", {{601, 9}});
    const auto bytes = Saved(score);

    TestDocument doc2;
    *doc2.GetIdCounter() = 1000;
    CScore loaded;
    // The counter of doc2 stands at 1000, away from the stored ids 500 to 601, so an id kept from
    // the file would be noticed.
    ASSERT_TRUE(LoadBytes(loaded, &doc2, bytes));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(loaded.GetTitle(), CString("Sonat\xE9"));
    EXPECT_EQ(loaded.GetComposer(), CString("Anon"));
    int unit, dots, bpm;
    loaded.GetDefaultTempo(unit, dots, bpm);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(bpm, 66);
    EXPECT_TRUE(loaded.GetParam(0));
    ASSERT_EQ(loaded.GetPartCount(), 2);
    auto* p0 = static_cast<TestPart*>(loaded.GetPart(0));
    auto* p1 = static_cast<TestPart*>(loaded.GetPart(1));
    EXPECT_EQ(p0->name, CString("Piano"));
    EXPECT_EQ(p1->name, CString("Viol\xEDn"));
    ASSERT_EQ(p0->children.size(), 2u);
    EXPECT_EQ(p0->children[1]->value, 8);
    // Fresh ids from the counter, in file order: part, child, child, part, child.
    EXPECT_EQ(p0->GetId(), 1001u);
    EXPECT_EQ(p0->children[0]->GetId(), 1002u);
    EXPECT_EQ(p0->children[1]->GetId(), 1003u);
    EXPECT_EQ(p1->GetId(), 1004u);
    EXPECT_EQ(p1->children[0]->GetId(), 1005u);
    EXPECT_EQ(*doc2.GetIdCounter(), 1005u);
    EXPECT_EQ(p1->GetIndex(), 1);
    // The double counts these two steps of the load; running one of them twice would give 2.
    EXPECT_EQ(p0->timed, 1);
    EXPECT_EQ(p0->relinked, 1);
    // No song was attached when the score was saved, so the file holds the default pan and volume.
    EXPECT_EQ(doc2.percussion, (std::pair<int, int>{64, 100}));

    // Saved again and loaded again, the structure is the same.
    const auto again = Saved(loaded);
    TestDocument doc3;
    CScore third;
    ASSERT_TRUE(LoadBytes(third, &doc3, again));
    ASSERT_EQ(third.GetPartCount(), 2);
    // Value 9 sits in the last record of the file, so finding it shows that the reader kept its
    // place to the end.
    EXPECT_EQ(static_cast<TestPart*>(third.GetPart(1))->children[0]->value, 9);
}

TEST_F(ScoreTest, LoadWithAViewMeasuresTextsAndLaysOutTwice)
{
    CScore score;
    AddTestPart(score, 1, "one", {});
    AddTestPart(score, 2, "two", {});
    const auto bytes = Saved(score);
    for (bool view : {false, true}) {
        TestDocument doc;
        // Without a view the load does no layout: nothing is paginated or measured and the change
        // counter stays at 1. With a view the counter goes from 1 to 3 over two layouts, but the
        // texts are measured once.
        doc.hasView = view;
        CScore loaded;
        ASSERT_TRUE(LoadBytes(loaded, &doc, bytes));
        const DWORD counter = loaded.GetChangeCounter();
        for (int i = 0; i < 2; ++i) {
            auto* part = static_cast<TestPart*>(loaded.GetPart(i));
            EXPECT_EQ(part->paginated, view ? 2 : 0);
            EXPECT_EQ(part->calls, view ? std::vector<std::string>{"MeasureTexts"} : std::vector<std::string>{});
        }
        EXPECT_EQ(counter, view ? 3u : 1u);
    }
}

TEST_F(ScoreTest, MarkedOnlySaveWritesTheMarkedParts)
{
    CScore score;
    AddTestPart(score, 1, "one", {});
    TestPart* two = AddTestPart(score, 2, "two", {{3, 5}});
    // The mark picks the part for the save; part one has none and must be missing from the list.
    two->SetMarked(TRUE);
    const auto bytes = Saved(score, true);
    // Offsets 16 to 21 hold the part count 1 and the single id 2.
    EXPECT_EQ((std::vector<BYTE>(bytes.begin() + 16, bytes.begin() + 22)), (std::vector<BYTE>{0, 1, 0, 0, 0, 2}));
    TestDocument doc;
    CScore loaded;
    ASSERT_TRUE(LoadBytes(loaded, &doc, bytes));
    ASSERT_EQ(loaded.GetPartCount(), 1);
    EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(0))->name, CString("two"));
}

TEST_F(ScoreTest, HeaderChecks)
{
    CScore score;
    auto bytes = Saved(score);
    // The head replaces just the first six bytes, so the body is a good one in each case. Read as
    // versions, 0x0249 is 585, 0x024A is 586 and 0x01FF is 511. A newer version has a message of
    // its own, while the old one and the wrong magic share the general one.
    struct Case { const char* name; std::vector<BYTE> head; bool ok; const char* message; };
    const Case cases[] = {
        {"QSN 585", {'Q', 'S', 'N', ' ', 0x02, 0x49}, true, nullptr},
        {"QSNX 585", {'Q', 'S', 'N', 'X', 0x02, 0x49}, true, nullptr},
        {"586", {'Q', 'S', 'N', ' ', 0x02, 0x4A}, false, "Incorrect file version"},
        {"511, not an old-format body", {'Q', 'S', 'N', ' ', 0x01, 0xFF}, false, "File corrupted"},
        {"bad magic: no score file at all", {'M', 'T', 'h', 'd', 0x02, 0x49}, false, "File corrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxService::Instance().ClearShown();
        auto file = bytes;
        std::copy(c.head.begin(), c.head.end(), file.begin());
        TestDocument doc;
        CScore loaded;
        EXPECT_EQ(LoadBytes(loaded, &doc, file), c.ok);
        if (c.message) {
            ASSERT_EQ(Shown().size(), 1u);
            // Compares the first line alone, which carries the error text.
            EXPECT_EQ(BoxFirstLine(Shown()[0]), CString(c.message));
            EXPECT_EQ(CMessageBoxService::Instance().Shown()[0].icon(), MB_ICONSTOP);
        } else {
            EXPECT_TRUE(Shown().empty());
        }
    }
}

TEST_F(ScoreTest, CorruptFilesFailWithFileCorrupted)
{
    CScore score;
    AddTestPart(score, 1, "one", {{2, 5}});
    AddTestPart(score, 3, "two", {});
    const auto good = Saved(score);
    // Where the score record ends and the first part record begins, computed from the stored
    // length.
    const size_t scoreEnd = 6 + ((good[10] << 8) | good[11]);

    struct Case { const char* name; std::vector<BYTE> bytes; };
    std::vector<Case> cases;
    {
        auto b = good;  // a part listed twice
        b[19] = 1;      // second id (bytes 18..21) := 1
        b[18] = 0; b[20] = 0; b[21] = 1;
        cases.push_back({"part listed twice", b});
    }
    {
        auto b = good;  // a listed part without a record
        // The first listed id changes from 1 to 77, and no record in the file has id 77.
        b[21] = 77;
        cases.push_back({"listed part missing", b});
    }
    {
        auto b = good;  // the first record after the score record has length 0
        // Bytes 4 and 5 of a record are its length. Zero does not even cover the header, and for
        // the records after the score record the length is what leads to the next one.
        b[scoreEnd + 4] = 0;
        b[scoreEnd + 5] = 0;
        cases.push_back({"record length zero", b});
    }
    {
        // Drops the last byte of the score record, which is its layout flag.
        auto b = std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(scoreEnd - 1));
        b[10] = 0xFF;  // a stored length past the end of the data does not make the body whole
        b[11] = 0xFF;
        cases.push_back({"body cut, length past the end", b});
    }
    // The cuts fall inside the score record's tag, inside the first listed id, just before the
    // layout flag, in the middle of the next record's length field and before the last byte of the
    // file.
    for (size_t cut : {size_t(8), size_t(20), scoreEnd - 1, scoreEnd + 5, good.size() - 1})
        cases.push_back({"cut", std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(cut))});
    {
        auto b = good;  // part count that cannot fit
        // The count becomes 0x7F02, that is 32514 ids of four bytes, about 130 KB that the file
        // does not have.
        b[16] = 0x7F;
        cases.push_back({"part count too big", b});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxService::Instance().ClearShown();
        TestDocument doc;
        CScore loaded;
        EXPECT_FALSE(LoadBytes(loaded, &doc, c.bytes));
        // A failed load shows one box, so an error noticed in an inner step must not be reported
        // again further out.
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(BoxFirstLine(Shown()[0]), CString("File corrupted"));
        // No part may stay behind, even when part records were already read, as with the cut
        // before the file's last byte.
        EXPECT_EQ(loaded.GetPartCount(), 0);
    }
}

// The score record's stored length is ignored: the body is read field by field and the next
// record starts where it ends, whatever the length says.
TEST_F(ScoreTest, ScoreRecordLengthIsIgnored)
{
    CScore score;
    score.SetTitle("T");
    AddTestPart(score, 1, "one", {{2, 5}});
    AddTestPart(score, 3, "two", {{4, 6}});
    const auto good = Saved(score);
    const WORD stored = static_cast<WORD>((good[10] << 8) | good[11]);
    // Lengths 0 and 3 are below the 10-byte header, 10 leaves no room for a body, the next two
    // miss the true end by one byte, and 0xFFFF points past the data.
    for (WORD length : {WORD(0), WORD(3), WORD(10), WORD(stored - 1), WORD(stored + 1), WORD(0xFFFF)}) {
        SCOPED_TRACE(length);
        auto b = good;
        b[10] = static_cast<BYTE>(length >> 8);
        b[11] = static_cast<BYTE>(length);
        TestDocument doc;
        CScore loaded;
        ASSERT_TRUE(LoadBytes(loaded, &doc, b));
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(loaded.GetTitle(), CString("T"));
        ASSERT_EQ(loaded.GetPartCount(), 2);
        EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(0))->name, CString("one"));
        ASSERT_EQ(static_cast<TestPart*>(loaded.GetPart(1))->children.size(), 1u);
        // Value 6 is in the last record, which can be reached only from the right end of the score
        // record.
        EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(1))->children[0]->value, 6);
    }
}

// A score record of more than 65535 bytes carries its length cut to 16 bits and still loads.
TEST_F(ScoreTest, AScoreRecordOver65535BytesLoads)
{
    TestDocument doc1;
    CScore score;
    score.SetDocument(&doc1);
    // The palette state lies behind the two long texts in the record, so reading it back as valid
    // shows that the reader did not lose its place.
    doc1.GetPaletteState()->SetValid(true);
    // Two texts of 40000 bytes each fit their own two-byte counts, but together they take the
    // record past 65535.
    const CString title(std::string(40000, 'a').c_str());
    const CString composer(std::string(40000, 'b').c_str());
    score.SetTitle(title);
    score.SetComposer(composer);
    score.SetParam(0, 1);
    AddTestPart(score, 1, "one", {{2, 5}});
    CQsnWriteStream w;
    score.Save(w, false);
    const std::vector<BYTE> bytes(w.GetData(), w.GetData() + w.GetLength());
    const size_t stored = (bytes[10] << 8) | bytes[11];
    ASSERT_LE(stored + 65536 + 6, bytes.size());  // the stored length is the real one less 65536

    TestDocument doc2;
    CScore loaded;
    ASSERT_TRUE(LoadBytes(loaded, &doc2, bytes));
    EXPECT_EQ(loaded.GetTitle(), title);
    EXPECT_EQ(loaded.GetComposer(), composer);
    EXPECT_TRUE(loaded.GetParam(0));
    EXPECT_TRUE(doc2.GetPaletteState()->IsValid());
    ASSERT_EQ(loaded.GetPartCount(), 1);
    EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(0))->children.at(0)->value, 5);
}

// A palette group whose count differs from the expected one is skipped as announced: the load
// goes on with the fields after it and the palette state is not valid.
TEST_F(ScoreTest, AWrongPaletteCountLoadsWithThePaletteNotValid)
{
    TestDocument doc1;
    CScore score;
    score.SetDocument(&doc1);
    doc1.GetPaletteState()->SetValid(true);
    score.SetParam(0, 1);
    AddTestPart(score, 1, "one", {{2, 5}});
    const auto good = Saved(score);
    // The palette block: valid byte, mode flags, then the tool count 174.
    const BYTE toolCount[] = {0, 0, 0, 174};
    // Finds the palette block by the count of its first group, since the fields before it vary in
    // length. The two ASSERT_EQ checks below confirm that the match is the right one.
    const auto at = std::search(good.begin(), good.end(), std::begin(toolCount), std::end(toolCount));
    ASSERT_NE(at, good.end());
    const size_t tools = static_cast<size_t>(at - good.begin());
    // Each group is a four-byte count followed by its entries: 174 tools of one byte, then 5
    // values of two bytes, then 7 palettes that take one byte each when not shown.
    const size_t values = tools + 4 + 174;
    const size_t palettes = values + 4 + 10;
    ASSERT_EQ(good[values + 3], 5);
    ASSERT_EQ(good[palettes + 3], 7);

    struct Case { const char* name; size_t countAt; BYTE count; size_t extraBytes; };
    const Case cases[] = {
        {"tool count 175", tools, 175, 1},
        {"value count 6", values, 6, 2},
        {"palette count 8", palettes, 8, 1},
        {"palette count 0", palettes, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = good;
        // Changes the low byte of the four-byte count. The bytes then added or erased make the
        // group as long as the new count announces, so a reader that skips by the count finds the
        // next field in its place.
        b[c.countAt + 3] = c.count;
        if (c.count == 0) {
            // The seven placements are gone from the file (none shown: one byte each).
            b.erase(b.begin() + static_cast<long>(c.countAt + 4), b.begin() + static_cast<long>(c.countAt + 4 + 7));
        } else {
            b.insert(b.begin() + static_cast<long>(c.countAt + 4), c.extraBytes, BYTE(0));
        }
        TestDocument doc2;
        CScore loaded;
        ASSERT_TRUE(LoadBytes(loaded, &doc2, b));
        EXPECT_TRUE(Shown().empty());
        EXPECT_FALSE(doc2.GetPaletteState()->IsValid());
        EXPECT_TRUE(loaded.GetParam(0));  // the last field of the record
        ASSERT_EQ(loaded.GetPartCount(), 1);
        EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(0))->children.at(0)->value, 5);
    }

    // A count that announces more than the data holds ends the data: "File corrupted".
    auto b = good;
    // Sets the high byte of the palette count, which then announces 0x7F000007 entries.
    b[palettes] = 0x7F;
    TestDocument doc3;
    CScore loaded;
    EXPECT_FALSE(LoadBytes(loaded, &doc3, b));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(BoxFirstLine(Shown()[0]), CString("File corrupted"));
}

TEST_F(ScoreTest, UnlinkedAndDuplicateRecordsAreFreedAndTheLaterDuplicateWins)
{
    CScore score;
    AddTestPart(score, 1, "one", {{2, 5}});
    auto bytes = Saved(score);
    // Append a record nobody links, and a second child with the linked id 2 (the later one wins).
    const std::vector<BYTE> stray = {'t', 'e', 'x', 't', 0, 11, 0, 0, 0, 9, 0x11};
    const std::vector<BYTE> duplicate = {'t', 'e', 'x', 't', 0, 11, 0, 0, 0, 2, 0x22};
    // Each record is 11 bytes, the 10-byte header and one value byte. They can simply be appended,
    // because no length or count in the file covers the records as a whole.
    bytes.insert(bytes.end(), stray.begin(), stray.end());
    bytes.insert(bytes.end(), duplicate.begin(), duplicate.end());
    TestDocument doc;
    CScore loaded;
    ASSERT_TRUE(LoadBytes(loaded, &doc, bytes));
    auto* part = static_cast<TestPart*>(loaded.GetPart(0));
    ASSERT_EQ(part->children.size(), 1u);
    // Child 2 was saved with value 5; 0x22 comes from the appended record with the same id.
    EXPECT_EQ(part->children[0]->value, 0x22);
    // Only the objects in the model took ids: the part and its child.
    EXPECT_EQ(*doc.GetIdCounter(), 2u);
}

TEST_F(ScoreTest, AnUnlistedPartIsFreedWithWhatItHolds)
{
    CScore score;
    AddTestPart(score, 1, "listed", {{2, 5}});
    AddTestPart(score, 3, "unlisted", {{4, 6}});
    auto bytes = Saved(score);
    // Drop the second part from the score record's list: count 1, only id 1.
    bytes[17] = 1;
    // The second id lies at offsets 22 to 25, behind 6 bytes of file header, 10 of record header,
    // 2 of part count and 4 of the first id.
    bytes.erase(bytes.begin() + 22, bytes.begin() + 26);
    // The record lost the four bytes of one id, so its stored length goes down by 4 as well.
    const size_t length = ((bytes[10] << 8) | bytes[11]) - 4;
    bytes[10] = static_cast<BYTE>(length >> 8);
    bytes[11] = static_cast<BYTE>(length);
    TestDocument doc;
    CScore loaded;
    // The records of part 3 and child 4 are still in the file and become objects, but nothing in
    // the score leads to them.
    ASSERT_TRUE(LoadBytes(loaded, &doc, bytes));
    ASSERT_EQ(loaded.GetPartCount(), 1);
    EXPECT_EQ(static_cast<TestPart*>(loaded.GetPart(0))->name, CString("listed"));
    // The unlisted part and its child are freed once each (the sanitizers check it).
}

TEST_F(ScoreTest, AChildListedByTwoPartsBelongsToTheFirst)
{
    CScore score;
    AddTestPart(score, 1, "one", {{2, 5}});
    AddTestPart(score, 3, "two", {{2, 6}});   // the second record of id 2 wins the id
    TestDocument doc;
    CScore loaded;
    // Both parts list id 2, which resolves to the later record with value 6. Part one gets to take
    // that object, so for part two it is no longer free and its list stays empty.
    ASSERT_TRUE(LoadBytes(loaded, &doc, Saved(score)));
    ASSERT_EQ(loaded.GetPartCount(), 2);
    const auto& first = static_cast<TestPart*>(loaded.GetPart(0))->children;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->value, 6);
    EXPECT_TRUE(static_cast<TestPart*>(loaded.GetPart(1))->children.empty());
    // The losing record is freed once, the shared child owned once (the sanitizers check it).
}

namespace {
// A part that points to the children it lists without taking them, and reports them as its own.
class BorrowingPart : public CNamedPartDouble {
public:
    using CNamedPartDouble::CNamedPartDouble;
    static std::unique_ptr<CScoreObject> Make(DWORD, DWORD id) { return std::make_unique<BorrowingPart>(id); }
    // Get shows the object but leaves it with its present owner, where Take would have moved it
    // here.
    void ResolveLink(CLinkCandidate& candidate) override { borrowed.push_back(candidate.Get()); }
    void CollectObjects(CScoreObjectList& list) override
    {
        // Listing the borrowed objects makes them count as reached from the score, although no
        // object in the score owns them.
        list.push_back(this);
        list.insert(list.end(), borrowed.begin(), borrowed.end());
    }
    CScoreObjectList borrowed;
};
} // namespace

TEST_F(ScoreTest, AReachedObjectThatNoOwnerTookFailsTheLoad)
{
    CScore score;
    AddTestPart(score, 1, "one", {{2, 5}});
    const auto bytes = Saved(score);
    // Registered after the save, so the file is an ordinary one; TearDown brings back the creator
    // from before SetUp.
    RegisterQsnCreator(TAG_PART, BorrowingPart::Make);
    TestDocument doc;
    CScore loaded;
    // The borrowed child does not belong to the score, which would be left with a pointer to an
    // object it does not keep alive, so the load has to fail.
    EXPECT_FALSE(LoadBytes(loaded, &doc, bytes));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(BoxFirstLine(Shown()[0]), CString("File corrupted"));
    EXPECT_EQ(loaded.GetPartCount(), 0);
}

// Score records of older versions: fields appear from the version that added them.
TEST_F(ScoreTest, ScoreRecordVersionGates)
{
    struct Case { WORD version; bool drumPartId; bool palette; bool drumMap; bool ports; bool percussion; bool layout; };
    // The versions lie on both sides of each change. The drum track's part id appears from 513,
    // the layout flag from 516, percussion from 525, the ports from 528 and the palette from 581,
    // while the drum map is last present in 575.
    const Case cases[] = {
        {512, false, false, true, false, false, false}, {513, true, false, true, false, false, false},
        {515, true, false, true, false, false, false},  {516, true, false, true, false, false, true},
        {524, true, false, true, false, false, true},   {525, true, false, true, false, true, true},
        {527, true, false, true, false, true, true},    {528, true, false, true, true, true, true},
        {575, true, false, true, true, true, true},     {576, true, false, false, true, true, true},
        {580, true, false, false, true, true, true},    {581, true, true, false, true, true, true},
        {583, true, true, false, true, true, true},     {585, true, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // From this version on a code byte comes before each text; older records start directly
        // with the text's length.
        const bool codes = c.version >= QSN_VERSION_STRING_CODES;
        CQsnWriteStream w;
        w.Write(QSN_MAGIC, 4);
        w.Write(c.version, 2);
        // The record is built field by field because Save writes the layout of version 585.
        w.BeginRecord(TAG_SCOR, 0);
        w.Write(0, 2);  // no parts
        for (const char* s : {"T", "C"}) {
            if (codes) w.Write(QSN_CODE_1252, 1);
            w.Write(1, 2);
            w.Write(static_cast<BYTE>(s[0]), 1);
        }
        // Unit 4, no dots and 90 beats, so the quarter tempo read back below is 90 without any
        // conversion.
        w.Write(4, 2);
        w.Write(0, 1);
        w.Write(90, 2);
        w.Write(0, 4);  // instrument templates: none, set 0
        w.Write(0, 4);  // text styles: none stored
        IPropertiesOwner empty;
        empty.CreateSchemaTree(false);
        empty.CreateHiddenTree(false);
        empty.WriteToStream(w);
        if (c.palette) CPaletteState().Write(w);
        w.Write(0, 2);  // drum track: no patterns
        if (c.drumPartId) w.Write(0, 4);
        // Writes 25 one-byte keys starting at 35. The first key, 35 instead of the default map's
        // 36, tells afterwards which map is in use.
        if (c.drumMap)
            for (int i = 0; i < 25; ++i) w.Write(static_cast<BYTE>(35 + i), 1);
        if (c.ports)
            for (int p = 0; p < 32; ++p) {
                w.Write(static_cast<DWORD>(1000 + p), 2);
                w.Write(static_cast<DWORD>(2000 + p), 2);
            }
        if (c.percussion) {
            // Pan 20 and volume 110 differ from the defaults 64 and 100. In versions without these
            // fields the document is not called and keeps -1, -1.
            w.Write(20, 4);
            w.Write(110, 4);
        }
        // The 5 has to come back as TRUE, so the flag is read as zero or not zero.
        if (c.layout) w.Write(5, 1);
        w.EndRecord();

        TestDocument doc;
        CScore loaded;
        CQsnReadStream r(CString("x.qsn"), &doc);
        w.CopyTo(r);
        ASSERT_TRUE(loaded.Load(&doc, r));
        EXPECT_EQ(loaded.GetTitle(), CString("T"));
        EXPECT_EQ(loaded.GetComposer(), CString("C"));
        EXPECT_EQ(loaded.GetQuarterTempo(), 90);
        EXPECT_EQ(loaded.GetPortVolumeLeft(3), c.ports ? 1003 : 0xFFFF);
        EXPECT_EQ(loaded.GetPortVolumeRight(31), c.ports ? 2031 : 0xFFFF);
        EXPECT_EQ(doc.percussion, c.percussion ? std::make_pair(20, 110) : std::make_pair(-1, -1));
        EXPECT_EQ(loaded.GetParam(0), c.layout ? TRUE : FALSE);
        EXPECT_EQ(r.GetDefaultDrumMap().Get(4, 0), c.drumMap ? 35 : 36);  // else the default row keeps key 36
        // Skipping a field that is there would leave bytes over, and reading one that is not there
        // would run short. Ending exactly at the end catches such a shift even where the values
        // above look right.
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST_F(ScoreTest, InsertAndDeletePartsUndoably)
{
    UndoableScore u;
    auto& [doc, score, history, t] = u;
    AddTestPart(score, 100, "A", {});
    AddTestPart(score, 101, "C", {});
    *doc.GetIdCounter() = 200;

    CPart* inserted = score.InsertPart(t, 1);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetId(), 201u);
    EXPECT_EQ(score.IndexOfPart(inserted), 1);
    // Copied while the part exists, because the undo below removes it. The part made again by a
    // redo, or by undoing the deletion, is compared with these ids.
    const CPartSkeletonIds ids = static_cast<TestPart*>(inserted)->skeleton;
    EXPECT_EQ(ids.staff, 202u);
    EXPECT_EQ(ids.endBarline, 206u);
    // Six ids were taken from a counter at 200: 201 for the part and 202 to 206 for the objects in
    // it.
    EXPECT_EQ(*doc.GetIdCounter(), 206u);

    history.Undo();
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.FindPart(201), nullptr);
    history.Redo();
    ASSERT_EQ(score.GetPartCount(), 3);
    // Looked up again by index, since the pointer inserted belongs to the part that the undo
    // removed.
    EXPECT_EQ(score.GetPart(1)->GetId(), 201u);
    EXPECT_EQ(static_cast<TestPart*>(score.GetPart(1))->skeleton.measure, ids.measure);

    // Deleting the middle part and undoing brings back a part with the same ids at the same index.
    score.DeletePart(score.GetPart(1), t);
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(1)->GetId(), 101u);
    history.Undo();
    ASSERT_EQ(score.GetPartCount(), 3);
    EXPECT_EQ(score.GetPart(1)->GetId(), 201u);
    EXPECT_EQ(static_cast<TestPart*>(score.GetPart(1))->skeleton.startBarline, ids.startBarline);
    // Part C has to move back to index 2 when the deleted part returns in front of it.
    EXPECT_EQ(score.GetPart(2)->GetIndex(), 2);
}

TEST_F(ScoreTest, InsertPartWithoutAPartClassAddsNothing)
{
    // With no creator for TAG_PART the score cannot make a part, so InsertPartAt answers false and
    // leaves the list as it was.
    RegisterQsnCreator(TAG_PART, nullptr);
    CScore score;
    EXPECT_FALSE(score.InsertPartAt(0, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(score.GetPartCount(), 0);
}

TEST_F(ScoreTest, InsertedPartIsBuiltInTheSong)
{
    CScore score;
    TestSong song;
    score.SetMidiObject(&song);
    ASSERT_TRUE(score.InsertPartAt(5, 9, 10, 11, 12, 13, 14));  // index past the end appends
    // The song is asked once to build the new part, which got index 0 although index 5 was
    // requested.
    ASSERT_EQ(song.built.size(), 1u);
    EXPECT_EQ(song.built[0], score.GetPart(0));
    score.Unlink();
}

TEST_F(ScoreTest, CloneCopiesPartsAndSettings)
{
    TestDocument doc, doc2;
    CScore score;
    score.SetDocument(&doc);
    score.SetTitle("Title");
    score.SetComposer("Composer");
    score.SetDefaultTempo(5, 0, 200);
    score.SetParam(0, 1);
    // Set to 3 so that the 1 found in the clone proves that the page mode is not carried over,
    // unlike the settings above.
    score.SetPageMode(3);
    TestPart* a = AddTestPart(score, 1, "A", {{2, 7}});
    AddTestPart(score, 3, "B", {});
    CDrumTrackSettings settings;
    score.SetDrumTrackSettings(&settings, a);

    // A null second argument copies the whole score; a part given there is copied alone, as
    // further down.
    auto all = score.Clone(&doc2, nullptr);
    ASSERT_EQ(all->GetPartCount(), 2);
    EXPECT_EQ(all->GetDocument(), &doc2);
    EXPECT_EQ(all->GetTitle(), CString("Title"));
    EXPECT_EQ(all->GetComposer(), CString("Composer"));
    // Unit 5 is an eighth note, and 200 eighths a minute are 100 quarters.
    EXPECT_EQ(all->GetQuarterTempo(), 100);
    EXPECT_TRUE(all->GetParam(0));
    EXPECT_EQ(all->GetPageMode(), 1);  // page mode keeps its default
    // The drum track must point to the clone's own copy of the part; the source's pointer would
    // lead into another score.
    EXPECT_EQ(all->GetDrumTrackPart(), all->GetPart(0));
    EXPECT_EQ(static_cast<TestPart*>(all->GetPart(0))->children[0]->value, 7);
    EXPECT_NE(all->GetPart(0), a);

    auto one = score.Clone(&doc2, score.GetPart(1));
    ASSERT_EQ(one->GetPartCount(), 1);
    EXPECT_EQ(static_cast<TestPart*>(one->GetPart(0))->name, CString("B"));
    // The drum-track part was A, which this clone does not contain, so there is no part to point
    // to.
    EXPECT_EQ(one->GetDrumTrackPart(), nullptr);
}

TEST_F(ScoreTest, ScaleLeavesTheStandardStylesAlone)
{
    UndoableScore u;
    auto& [doc, score, history, t] = u;
    TestPart* part = AddTestPart(score, 1, "A", {});
    // A score starts with five standard styles at indexes 0 to 4, so this added copy gets index 5
    // and is the one that Scale may change.
    tagETextStyle extra = score.GetTextStyles().GetAt(0);
    extra.font.lfHeight = 25;
    score.GetTextStyles().Add(extra);
    const LONG first = score.GetTextStyles().GetAt(0).font.lfHeight;
    t.Begin(44166);
    score.Scale(t, 50);
    t.End();
    EXPECT_EQ(score.GetTextStyles().GetAt(0).font.lfHeight, first);
    // Half of 25 is 12.5, which is cut to 12. The undo has to restore the old height itself, as
    // doubling 12 would give 24 instead of 25.
    EXPECT_EQ(score.GetTextStyles().GetAt(5).font.lfHeight, 12);
    EXPECT_EQ(part->scaled, 50);
    history.Undo();
    EXPECT_EQ(score.GetTextStyles().GetAt(5).font.lfHeight, 25);
}

TEST_F(ScoreTest, MergeTextStylesIntoAnotherScore)
{
    UndoableScore u;
    auto& [targetDoc, target, history, t] = u;
    CScore source;
    tagETextStyle extra = source.GetTextStyles().GetAt(0);
    extra.font.lfHeight = 99;
    source.GetTextStyles().Add(extra);
    // Receives the target's index for each source index: 0 stays 0 for a style the target already
    // has, and 5 becomes 5 for the one that is appended to the target's five.
    std::map<int, int> map;
    t.Begin(IDS_PASTE);
    source.MergeTextStylesInto(target, t, map);
    t.End();
    ASSERT_EQ(target.GetTextStyles().GetSize(), 6);
    EXPECT_EQ(map[5], 5);
    EXPECT_EQ(map[0], 0);
    history.Undo();
    EXPECT_EQ(target.GetTextStyles().GetSize(), 5);
}

}  // namespace score_test
