// Note entry in the program as a user does it, on the headless display: a digit chooses the note
// value, the grey guide follows the pointer over the staff, a left click places the note at the
// pitch and time under the pointer; O is select mode, a band selects, Delete removes what is
// selected. The status bar's position pane follows the pointer. The notes are checked by pitch,
// value and the sum of each bar.
#include "HeadlessProgram.h"

#include "platform/ui/ControlBar.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/DurationChunk.h"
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
constexpr int kBar = 4 * kQuarter;
// Staff positions on the treble staff: the bottom line E4, then one step each.
constexpr int kG4 = 32770, kA4 = 32771, kC5 = 32773, kD5 = 32774, kE5 = 32775, kF5 = 32776;
// The status bar's pane of the pointer position.
constexpr int kStatusBarId = 59393;
constexpr int kPositionPane = 3;

// Two 4/4 bars on four staves with clefs and no key signature, the first staff's first bar empty or
// holding four quarters G4 A4 B4 C5.
std::vector<BYTE> TwoBars(bool quarters)
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadPlainGrid(score, document, 2)) return {};
    CPart* part = score.GetPart(0);
    CSystemManager* g = part->GetGrid();
    if (quarters) {
        DWORD id = 900000;
        whole_score::AddQuarters(*g->GetSystem(0)->GetMeasure(0), {kG4, kA4, kA4 + 1, kC5}, id);
    }
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

// What the first staff's voice 1 holds in each bar, summed.
std::vector<int> BarSums(const CSystemManager& grid)
{
    std::vector<int> sums;
    for (int j = 0; j < grid.GetSystemCount(); ++j) {
        const CMeasure& m = *grid.GetSystem(j)->GetMeasure(0);
        int sum = 0;
        for (CMeasureChunk* c = m.FindFirstChunk(TAG_VERT); c; c = m.FindNextChunk(c, TAG_VERT))
            if (const CDurationChunk* entry = static_cast<CVerticalEventChunk*>(c)->GetVoiceEntry(0)) sum += entry->GetDuration(true);
        sums.push_back(sum);
    }
    return sums;
}

class AppNoteEntryTest : public ::testing::Test {
protected:
    void Open(bool quarters)
    {
        static int count = 0;
        m_dir = fs::temp_directory_path() / ("knote-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        const std::vector<BYTE> bytes = TwoBars(quarters);
        ASSERT_FALSE(bytes.empty());
        const std::string path = (m_dir / "data" / "bars.qsn").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GetPaletteManager().Reset();
        m_program = std::make_unique<CHeadlessProgram>(m_dir / "program");
        ASSERT_TRUE(m_program->Open(path, CSize(1000, 750)));
        AfxPumpPending();
    }
    // File New as a new user makes a score (the dialog taken with OK), then the opened file closed.
    void OpenNewScore()
    {
        Open(false);
        CNewEmfDlg::SetRunner(&apptest::AnswerNewScoreDialog);
        CDocument* old = View().GetDocument();
        Key('N', false, true);
        AfxPumpPending();
        CNewEmfDlg::SetRunner(nullptr);
        old->OnCloseDocument();
        AfxPumpPending();
        ASSERT_NE(m_program->View(), nullptr);
        ASSERT_NE(m_program->View()->GetDocument(), old);
    }
    void TearDown() override
    {
        m_program.reset();
        GetPaletteManager().Reset();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    CKantorel4View& View() { return *m_program->View(); }
    CScoreEditController& C() { return *View().GetController(); }
    const CSystemManager& Grid()
    {
        auto* doc = dynamic_cast<IScoreViewDocument*>(View().GetDocument());
        return *doc->GetScorePtr()->GetPart(0)->GetGrid();
    }
    std::string Music() { return staff_music::Music(Grid()); }
    CWnd& Main() { return *AfxGetMainWnd(); }
    CString PositionPane()
    {
        auto* bar = dynamic_cast<CStatusBar*>(Main().GetDlgItem(kStatusBarId));
        return bar ? bar->GetPaneText(kPositionPane) : CString("(no status bar)");
    }

    // The point over the staff position at the time of the bar on the first staff.
    CPoint At(int bar, int time, int position) { return m_program->StaffPoint(0, bar, time, position); }

    // Drawn extents across the first bar of the first staff, in the view's pixels: the signatures
    // at the bar's start (everything there but the music) and each chord's note heads.
    struct Extents {
        std::vector<std::pair<int, int>> signatures;
        std::vector<std::pair<int, int>> heads;
    };
    Extents BarExtents()
    {
        Extents out;
        const CPoint origin = At(0, 0, kG4);   // draws the view and validates the layout
        (void)origin;
        const CLineStaff* lineStaff = C().GetPageLine()->GetLineStaff(0);
        const CMeasure& m = *Grid().GetSystem(0)->GetMeasure(0);
        const double zoom = View().GetZoom();
        const CPoint page = View().ToPagePixels(CPoint(0, 0));
        const int base = lineStaff->GetDrawnGeometry().left;
        const auto span = [&](const CChunk& element, std::vector<std::pair<int, int>>& into) {
            for (DWORD index : element.GetScreenItems()) {
                const CScreenItem* item = lineStaff->GetItemPool()->Get(static_cast<int>(index));
                if (!item || item->lineStaff != lineStaff) continue;
                const auto px = [&](int units) { return static_cast<int>((base + units) * zoom / 100) - page.x + m_program->ViewRect().left; };
                into.emplace_back(px(item->left), px(item->right));
            }
        };
        for (int i = 0; i < m.GetChunkCount(); ++i) {
            const CMeasureChunk* c = m.GetChunk(i);
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(c)) {
                if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(0)))
                    for (int n = 0; n < stem->GetNoteCount(); ++n) span(*stem->GetNote(n), out.heads);
            } else if (c) {
                span(*c, out.signatures);
            }
        }
        return out;
    }
    void Click(CPoint at) { m_program->Drag({at}); }
    void Key(UINT vk, bool shift = false, bool ctrl = false) { m_program->Key(vk, shift, ctrl); }

    fs::path m_dir;
    std::unique_ptr<CHeadlessProgram> m_program;
};

// What the outside tester typed in a bar of quarters: the keys choose tools and modes (4 the eighth
// note, C insert mode, D the dot tool) and no key enters a note.
TEST_F(AppNoteEntryTest, TheOldSequenceInABarOfQuartersChangesNoNote)
{
    Open(true);
    const std::string quarters = "| 0=4:67 43008=4:69 86016=4:71 129024=4:72|";
    ASSERT_EQ(Music(), quarters);
    for (UINT key : {'N', '4', 'C', 'D', 'E'}) Key(key);
    const CPaletteManager& palette = GetPaletteManager();
    EXPECT_EQ(palette.GetToolMode() & TOOLMODE_GROUP, TOOLMODE_INSERT);
    EXPECT_EQ(palette.GetCurrentTool(), ID_TOOL_DOT);
    EXPECT_FALSE(palette.IsToolSelected(16404));
    EXPECT_EQ(Music(), quarters);
    EXPECT_EQ(BarSums(Grid()), (std::vector<int>{kBar, 0}));
    EXPECT_FALSE(View().GetDocument()->IsModified());
}

TEST_F(AppNoteEntryTest, ADigitAndClicksPlaceNotesBandAndDeleteRemoveThem)
{
    Open(false);
    ASSERT_EQ(Music(), "||");
    // 3: the quarter note, in insert mode. Over the staff the guide shows where the note would go,
    // and the position pane follows the pointer.
    Key('3');
    const CString before = PositionPane();
    const PixelShot plain = m_program->Client();
    const CPoint first = At(0, 0, kC5);
    m_program->Move(first);
    EXPECT_TRUE(C().IsInsertCursorVisible());
    const PixelShot guided = m_program->Client();
    // The guide's grey marker: what changed in the view lies next to the pointer.
    const CRect view = m_program->ViewRect();
    CRect changed;
    for (int y = view.top; y < view.bottom; ++y)
        for (int x = view.left; x < view.right; ++x)
            if (plain.At(x, y) != guided.At(x, y)) changed.UnionRect(changed, CRect(x, y, x + 1, y + 1));
    EXPECT_FALSE(changed.IsRectEmpty()) << "the guide is not shown";
    EXPECT_TRUE(CRect(first.x - 20, first.y - 20, first.x + 20, first.y + 20).PtInRect(changed.CenterPoint()))
        << changed.left << "," << changed.top << " - " << changed.right << "," << changed.bottom;
    const CString over = PositionPane();
    EXPECT_NE(over, before);
    m_program->Move(At(1, 0, kC5));
    EXPECT_NE(PositionPane(), over);

    // Four clicks fill the first bar; 4 (the eighth) and two clicks begin the second.
    const int quarters[] = {kC5, kD5, kE5, kF5};
    for (int i = 0; i < 4; ++i) Click(At(0, i * kQuarter, quarters[i]));
    Key('4');
    Click(At(1, 0, kG4));
    Click(At(1, kQuarter / 2, kA4));
    EXPECT_EQ(Music(), "| 0=4:72 43008=4:74 86016=4:76 129024=4:77| 0=5:67 21504=5:69");
    EXPECT_EQ(BarSums(Grid()), (std::vector<int>{kBar, kQuarter}));

    // O: select mode; a band around the second and third quarters, then Delete: the fourth moves
    // up to follow the first.
    Key('O');
    const CPoint from = At(0, kQuarter, kF5 + 4) + CPoint(-4, 0);
    const CPoint to = At(0, 2 * kQuarter, kG4 - 8) + CPoint(16, 0);
    m_program->Drag({from, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to});
    Key(VK_DELETE);
    EXPECT_EQ(Music(), "| 0=4:72 43008=4:77| 0=5:67 21504=5:69");
    EXPECT_EQ(BarSums(Grid()), (std::vector<int>{2 * kQuarter, kQuarter}));
}

// What a user does in an empty bar: the quarter by its key, then four clicks from left to right,
// each a third of the way into the empty room after what the bar shows, at the pitch the pointer
// shows (the first lands past the first beat, where nothing comes before it in the voice).
// Every click lands on the next beat, the bar is respaced after each so that the notes stand
// apart and clear of the clef and time signature, and the full bar is not flagged.
TEST_F(AppNoteEntryTest, FourClicksAcrossAnEmptyBarFillItBeatByBeat)
{
    OpenNewScore();
    ASSERT_EQ(Music().substr(0, 3), "|||");
    Key('3');
    const int pitches[] = {kD5, kA4 + 1, kA4, kE5};
    for (int i = 0; i < 4; ++i) {
        const Extents shown = BarExtents();
        int left = 0;
        for (const auto& [from, to] : shown.signatures) left = std::max(left, to);
        for (const auto& [from, to] : shown.heads) left = std::max(left, to);
        const int barline = At(1, 0, kG4).x;
        ASSERT_GT(barline, left);
        const CPoint at = At(0, 0, pitches[i]);
        Click(CPoint(left + (barline - left) / 3, at.y));
    }
    EXPECT_EQ(Music().substr(0, Music().find('|', 1) + 1), "| 0=4:74 43008=4:71 86016=4:69 129024=4:76|");
    EXPECT_FALSE(Grid().GetSystem(0)->GetMeasure(0)->HasRhythmError());
    const Extents shown = BarExtents();
    ASSERT_EQ(shown.heads.size(), 4u);
    ASSERT_FALSE(shown.signatures.empty());
    int signatures = 0;
    for (const auto& [from, to] : shown.signatures) signatures = std::max(signatures, to);
    EXPECT_LT(signatures, shown.heads[0].first) << "the first note stands on the signatures";
    for (size_t i = 1; i < shown.heads.size(); ++i)
        EXPECT_LT(shown.heads[i - 1].second, shown.heads[i].first) << "note " << i + 1 << " overlaps the one before";
    // One click, one undo step.
    for (int i = 0; i < 4; ++i) Key('Z', false, true);
    EXPECT_EQ(Music().substr(0, 3), "|||");
}

// Four clicks spread evenly across the empty bar as it first shows, as a user aims at the beats.
TEST_F(AppNoteEntryTest, FourClicksSpreadAcrossTheEmptyBarFillItBeatByBeat)
{
    OpenNewScore();
    Key('3');
    const Extents shown = BarExtents();
    int left = 0;
    for (const auto& [from, to] : shown.signatures) left = std::max(left, to);
    const int barline = At(1, 0, kG4).x;
    const int pitches[] = {kG4, kA4, kA4 + 1, kC5};
    for (int i = 0; i < 4; ++i) {
        const CPoint at = At(0, 0, pitches[i]);
        Click(CPoint(left + (barline - left) * (2 * i + 1) / 8, at.y));
    }
    EXPECT_EQ(Music().substr(0, Music().find('|', 1) + 1), "| 0=4:67 43008=4:69 86016=4:71 129024=4:72|") << Music();
}

// A dotted eighth with its stem up: the dot stands right of the flag, not on it. The note is
// entered by a click, the dot by the dot tool's click on it; what each step adds to the view is
// the ink it added to the screen (the pointer moved off the staff first, so nothing is highlighted).
TEST_F(AppNoteEntryTest, TheDotOfAnEighthWithItsStemUpStandsRightOfTheFlag)
{
    Open(false);
    const CPoint note = At(0, 0, kG4);
    const CPoint away(note.x, note.y + 200);
    const CRect view = m_program->ViewRect();
    // The ink (dark pixels) that the second shot has and the first has not, near the note.
    const auto added = [&](const PixelShot& a, const PixelShot& b) {
        const auto dark = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 128; };
        CRect r;
        for (int y = std::max<int>(view.top, note.y - 80); y < std::min<int>(view.bottom, note.y + 40); ++y)
            for (int x = std::max<int>(view.left, note.x - 40); x < std::min<int>(view.right, note.x + 80); ++x)
                if (dark(b.At(x, y)) && !dark(a.At(x, y))) r.UnionRect(r, CRect(x, y, x + 1, y + 1));
        return r;
    };
    m_program->Move(away);
    const PixelShot empty = m_program->Client();
    Key('4');
    Click(note);
    m_program->Move(away);
    ASSERT_EQ(Music(), "| 0=5:67|");
    const PixelShot eighth = m_program->Client();
    Key('D');
    const Extents shown = BarExtents();
    ASSERT_EQ(shown.heads.size(), 1u);
    Click(CPoint((shown.heads[0].first + shown.heads[0].second) / 2, note.y));
    m_program->Move(away);
    ASSERT_EQ(Music(), "| 0=5.:67|");
    const PixelShot dotted = m_program->Client();
    const CRect drawn = added(empty, eighth);
    const CRect dot = added(eighth, dotted);
    ASSERT_FALSE(drawn.IsRectEmpty());
    ASSERT_FALSE(dot.IsRectEmpty());
    EXPECT_LT(dot.Width(), 12) << "more than the dot changed";
    EXPECT_GT(dot.left, drawn.right) << "the dot at " << dot.left << " is on the note or its flag, which reach " << drawn.right;
}

// A repaint while the band is being dragged keeps the band on the screen: the window shows the
// same before and after it.
TEST_F(AppNoteEntryTest, TheBandStaysOnTheScreenWhenTheViewIsRepaintedDuringTheDrag)
{
    Open(true);
    Key('O');
    const CPoint from = At(0, kQuarter, kF5 + 4) + CPoint(-4, 0);
    const CPoint to = At(0, 2 * kQuarter, kG4 - 8) + CPoint(16, 0);
    const auto screen = [&](CPoint p) {
        Main().ClientToScreen(&p);
        return p;
    };
    display::CHeadlessDisplay& d = m_program->Display();
    d.InjectMouseMove(screen(from));
    AfxPumpPending();
    const PixelShot plain = m_program->Client();
    d.InjectButton(screen(from), display::Button::Left, true);
    AfxPumpPending();
    d.InjectMouseMove(screen(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2)));
    AfxPumpPending();
    d.InjectMouseMove(screen(to));
    AfxPumpPending();
    const PixelShot banded = m_program->Client();
    ASSERT_NE(C().GetRubberBand(), nullptr);
    View().Invalidate(TRUE);
    View().UpdateWindow();
    const PixelShot repainted = m_program->Client();
    d.InjectButton(screen(to), display::Button::Left, false);
    AfxPumpPending();

    // The band's frame: the changed pixels on the edges of what the drag changed (the notes inside
    // it are highlighted too, and that is redrawn at the next move).
    const CRect view = m_program->ViewRect();
    CRect changed;
    for (int y = view.top; y < view.bottom; ++y)
        for (int x = view.left; x < view.right; ++x)
            if (plain.At(x, y) != banded.At(x, y)) changed.UnionRect(changed, CRect(x, y, x + 1, y + 1));
    ASSERT_FALSE(changed.IsRectEmpty()) << "the band is not shown";
    int frame = 0, lost = 0;
    for (int y = changed.top; y < changed.bottom; ++y)
        for (int x = changed.left; x < changed.right; ++x) {
            const bool edge = x < changed.left + 2 || x >= changed.right - 2 || y < changed.top + 2 || y >= changed.bottom - 2;
            if (!edge || plain.At(x, y) == banded.At(x, y)) continue;
            ++frame;
            if (repainted.At(x, y) != banded.At(x, y)) ++lost;
        }
    EXPECT_GT(frame, 100);
    EXPECT_EQ(lost, 0) << "of " << frame << " frame pixels";
}

} // namespace
