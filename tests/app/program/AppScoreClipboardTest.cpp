// Cut, Copy, Paste, Delete and Undo on a score as a user does them, on the headless display: O is
// select mode, a left-button band selects notes, a right-button band selects bars, Ctrl+A selects
// everything; the keys Ctrl+X, Ctrl+C, Ctrl+V, Delete and Ctrl+Z do the rest. The first staff's
// music is compared as text; closing the document shows whether the program asks to save.
#include "HeadlessProgram.h"

#include "platform/core/MessageBox.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "tests/render/layout/WholeScore.h"
#include "tests/view/StaffMusic.h"
#include "ui/palettebar/PaletteManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kQuarter = 43008;
// Staff positions on the treble staff: the bottom line E4, then one step each.
constexpr int kE4 = 32768, kG4 = 32770, kA4 = 32771, kC5 = 32773, kF5 = 32776;
constexpr UINT kCmdClose = 57602;

// Three 4/4 bars on four staves with clefs: the first staff holds the quarters G4 A4 B4 C5 in the
// first bar, D5 E5 F5 G5 in the second, and nothing in the third.
std::vector<BYTE> ThreeBars()
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadPlainGrid(score, document, 3)) return {};
    CPart* part = score.GetPart(0);
    CSystemManager* g = part->GetGrid();
    DWORD id = 900000;
    const int bars[2][4] = {{kG4, kA4, kA4 + 1, kC5}, {kC5 + 1, kC5 + 2, kF5, kF5 + 1}};
    for (int bar = 0; bar < 2; ++bar)
        whole_score::AddQuarters(*g->GetSystem(bar)->GetMeasure(0), {std::begin(bars[bar]), std::end(bars[bar])}, id);
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

const std::string kFirst = " 0=4:67 43008=4:69 86016=4:71 129024=4:72";
const std::string kSecond = " 0=4:74 43008=4:76 86016=4:77 129024=4:79";

class AppScoreClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    // Starts the program afresh on the three bars, in select mode.
    void Open()
    {
        m_program.reset();
        static int count = 0;
        m_dir = fs::temp_directory_path() / ("kclip-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        const std::vector<BYTE> bytes = ThreeBars();
        ASSERT_FALSE(bytes.empty());
        const std::string path = (m_dir / "data" / "bars.qsn").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GetPaletteManager().Reset();
        CMessageBoxService::Instance().ClearShown();
        m_program = std::make_unique<CHeadlessProgram>(m_dir / "program");
        ASSERT_TRUE(m_program->Open(path, CSize(1000, 750)));
        AfxPumpPending();
        ASSERT_EQ(Music(), "|" + kFirst + "|" + kSecond + "|");
        Key('O');
    }
    void TearDown() override
    {
        m_program.reset();
        GetPaletteManager().Reset();
        CMessageBoxService::Instance().ClearAnswers();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    CKantorel4View& View() { return *m_program->View(); }
    CDocument& Document() { return *View().GetDocument(); }
    CSystemManager& Grid()
    {
        auto* doc = dynamic_cast<IScoreViewDocument*>(View().GetDocument());
        return *doc->GetScorePtr()->GetPart(0)->GetGrid();
    }
    std::string Music() { return staff_music::Music(Grid()); }
    CPoint At(int bar, int time, int position) { return m_program->StaffPoint(0, bar, time, position); }
    void Key(UINT vk, bool ctrl = false) { m_program->Key(vk, false, ctrl); }

    // A left-button band around the second and third quarters of the first bar: two notes.
    void SelectMiddleNotes()
    {
        const CPoint from = At(0, kQuarter, kF5 + 4) + CPoint(-4, 0);
        const CPoint to = At(0, 2 * kQuarter, kG4 - 8) + CPoint(16, 0);
        m_program->Drag({from, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to});
    }
    // A right-button band inside the bar on the first staff: the bar is selected.
    void SelectBar(int bar)
    {
        CPoint from = At(bar, kQuarter / 2, kF5 + 2);
        CPoint to = At(bar, 3 * kQuarter, kE4);
        CWnd* main = AfxGetMainWnd();
        main->ClientToScreen(&from);
        main->ClientToScreen(&to);
        display::CHeadlessDisplay& d = m_program->Display();
        d.InjectMouseMove(from);
        AfxPumpPending();
        d.InjectButton(from, display::Button::Right, true);
        AfxPumpPending();
        d.InjectMouseMove(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        AfxPumpPending();
        d.InjectMouseMove(to);
        AfxPumpPending();
        d.InjectButton(to, display::Button::Right, false);
        AfxPumpPending();
    }
    // Whether closing the document asked to save it (answered No).
    bool CloseAsksToSave()
    {
        CMessageBoxService::Instance().ClearShown();
        CMessageBoxService::Instance().PushAnswer(IDNO);
        AfxGetMainWnd()->SendMessage(WM_COMMAND, kCmdClose);
        AfxPumpPending();
        const bool asked = !CMessageBoxService::Instance().Shown().empty();
        CMessageBoxService::Instance().ClearAnswers();
        return asked;
    }

    fs::path m_dir;
    std::unique_ptr<CHeadlessProgram> m_program;
};

// Cut takes the notes of a band as Delete does, as one step that Undo takes back whole; Paste
// brings them back.
TEST_F(AppScoreClipboardTest, CutRemovesTheNotesOfABandAsOneStep)
{
    SelectMiddleNotes();
    Key('X', true);
    EXPECT_EQ(Music(), "| 0=4:67 43008=4:72|" + kSecond + "|");
    EXPECT_TRUE(Document().IsModified());
    Key('Z', true);
    EXPECT_EQ(Music(), "|" + kFirst + "|" + kSecond + "|");
}

// A bar copied or cut onto a selected bar takes that bar's place: its notes are the pasted ones,
// not chords with the old ones, and no second 4/4 appears.
TEST_F(AppScoreClipboardTest, ABarPastedOntoASelectedBarReplacesItsMusic)
{
    struct Case {
        const char* name;
        UINT take;
        int onto;
        std::string after;
    };
    // Cut empties the first bar's measure (it is hidden, the other staves keep the bar).
    const Case cases[] = {
        {"copy", 'C', 1, "|" + kFirst + "|" + kFirst + "|"},
        {"cut", 'X', 1, "||" + kFirst + "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        SelectBar(0);
        Key(c.take, true);
        SelectBar(c.onto);
        Key('V', true);
        EXPECT_EQ(Music(), c.after);
        int signatures = 0;
        for (int j = 0; j < Grid().GetSystemCount(); ++j) signatures += Grid().GetSystem(j)->HasOwnTimeSignature();
        EXPECT_EQ(signatures, 1);
    }
}

// Select All and Delete empty the bars: the clefs, the time signature and the barlines stay.
TEST_F(AppScoreClipboardTest, SelectAllAndDeleteKeepClefsSignatureAndBarlines)
{
    const int bars = Grid().GetSystemCount();
    Key('A', true);
    Key(VK_DELETE);
    EXPECT_EQ(Music(), std::string(static_cast<size_t>(bars), '|'));
    ASSERT_EQ(Grid().GetSystemCount(), bars);
    EXPECT_TRUE(Grid().GetSystem(0)->HasOwnTimeSignature());
    for (int s = 0; s < Grid().GetStaffCount(); ++s) {
        const CMeasure* m = Grid().GetSystem(0)->GetMeasure(s);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->FindFirstChunk(TAG_CLEF), nullptr) << "staff " << s;
    }
    for (int j = 0; j < bars; ++j) {
        EXPECT_NE(Grid().GetSystem(j)->GetStartBarline(), nullptr);
        EXPECT_NE(Grid().GetSystem(j)->GetEndBarline(), nullptr);
    }
}

// Undo and Redo back to the state last opened or saved leave the document unchanged, any other
// state is changed; closing then does not ask to save.
TEST_F(AppScoreClipboardTest, UndoBackToTheOpenedStateLeavesTheDocumentUnchanged)
{
    SelectMiddleNotes();
    Key(VK_DELETE);
    ASSERT_TRUE(Document().IsModified());
    Key('Z', true);
    EXPECT_FALSE(Document().IsModified());
    Key('Y', true);
    EXPECT_TRUE(Document().IsModified());
    // Saved here: this is now the state that counts.
    Key('S', true);
    EXPECT_FALSE(Document().IsModified());
    Key('Z', true);
    EXPECT_TRUE(Document().IsModified());
    Key('Y', true);
    EXPECT_FALSE(Document().IsModified());
    EXPECT_FALSE(CloseAsksToSave());
}

}  // namespace
