// Element dialogs in the program as a user reaches them, on the headless display: Esc chooses the
// properties mode and a click on an element opens its dialog; with the chord tool of the Text and
// Tools palette a click over a bar inserts a chord symbol through the guitar chord dialog.
#include "HeadlessProgram.h"

#include "app/program/Kantorel4Doc.h"
#include "res/strings/StringIds.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "undo/core/OperationHistory.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "tests/render/layout/WholeScore.h"
#include "ui/palettebar/PaletteManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace element_dialogs_app {

constexpr int kQuarter = 43008;
// Staff positions on the treble staff: the bottom line E4, then one step each.

// Two staff spaces above the top line.
constexpr int kAboveStaff = 32768 + 12;
// The chord tool of the Text and Tools palette.
constexpr UINT kChordTool = 16531;

// Two 4/4 bars on four staves with clefs, two sharps, and on the first staff's first bar a
// quarter G4 and a quarter rest.
std::vector<BYTE> ScoreFile()
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadPlainGrid(score, document, 2)) return {};
    CPart* part = score.GetPart(0);
    CSystemManager* g = part->GetGrid();
    for (int s = 0; s < g->GetStaffCount(); ++s)
        g->GetSystem(0)->GetMeasure(s)->ChangeKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    CMeasure& m = *g->GetSystem(0)->GetMeasure(0);
    if (CNoteChunk* note = m.InsertNoteAt(nullptr, 67, 0.25, kQuarter, 0)) note->SetPosition(0x88002, true);
    m.InsertRestAt(nullptr, 0.5, kQuarter, 0);
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

// Runs its script inside whatever modal loop is running, once the script answers true: its timer
// fires only when the queue is empty, so after the dialog has taken what came before.
class CWhenUp : public CWnd {
public:
    CWhenUp() { CreateEx(0, AfxRegisterWndClass(0), "WhenUp", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0); }
    ~CWhenUp() override { DestroyWindow(); }
    void Arm(std::function<bool()> script)
    {
        m_script = std::move(script);
        SetTimer(1, 20, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TIMER) return CWnd::WindowProc(message, wParam, lParam);
        if (m_script && m_script()) {
            KillTimer(1);
            m_script = nullptr;
        }
        // A failed ASSERT in the script leaves its dialog up: a quit message ends every loop.
        if (::testing::Test::HasFatalFailure()) ::PostQuitMessage(1);
        return 0;
    }

private:
    std::function<bool()> m_script;
};

class AppElementDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int count = 0;
        m_dir = fs::temp_directory_path() / ("kedlg-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        const std::vector<BYTE> bytes = ScoreFile();
        ASSERT_FALSE(bytes.empty());
        const std::string path = (m_dir / "data" / "bars.qsn").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GetPaletteManager().Reset();
        m_program = std::make_unique<CHeadlessProgram>(m_dir / "program");
        ASSERT_TRUE(m_program->Open(path, CSize(1000, 750)));
        AfxPumpPending();
    }
    void TearDown() override
    {
        m_program.reset();
        GetPaletteManager().Reset();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    CKantorel4View& View() { return *m_program->View(); }

    // The point of the main window's client area over the middle of the first drawn item of the
    // element kind on the staff of the current page line; (-1, -1) when there is none.
    CPoint ItemPoint(int staff, const char* tag)
    {
        CKantorel4View& view = View();
        CScoreEditController* controller = view.GetController();
        view.Invalidate(TRUE);
        view.UpdateWindow();
        AfxPumpPending();
        CPageLine* line = controller->EnsureValid() ? controller->GetPageLine() : nullptr;
        CLineStaff* lineStaff = line ? line->GetLineStaff(staff) : nullptr;
        if (!lineStaff || !lineStaff->GetItemPool()) return CPoint(-1, -1);
        char letters[5] = {};
        for (int i = 0; i < 4 && tag[i]; ++i) letters[i] = tag[i];
        for (const std::vector<int>* list : {&lineStaff->GetPlainItems(), &lineStaff->GetBarlineItems()})
            for (int index : *list) {
                const CScreenItem* item = lineStaff->GetItemPool()->Get(index);
                if (!item || !item->element || item->element->GetTag() != MakeTag(letters)) continue;
                CScoreDrawer& drawer = controller->GetDrawer();
                drawer.SetCurrentLineStaff(lineStaff);
                const int x = lineStaff->GetDrawnGeometry().left + (item->left + item->right) / 2;
                const CPoint page(static_cast<int>(static_cast<long long>(x) * view.GetZoom() / 100),
                                  drawer.FinePositionToY(item->top + (item->bottom - item->top) / 2));
                const CPoint origin = view.ToPagePixels(CPoint(0, 0));
                const CRect client = m_program->ViewRect();
                return CPoint(page.x - origin.x + client.left, page.y - origin.y + client.top);
            }
        return CPoint(-1, -1);
    }

    // Clicks the point (main window client coordinates) as a hand does; answers the title of the
    // dialog that came up (empty when none), the script answering it once it is up.
    CString ClickAnswering(CPoint at, const std::function<void(CDialog&)>& script)
    {
        CString shown;
        m_program->Move(at);
        CWnd* main = AfxGetMainWnd();
        main->ClientToScreen(&at);
        CWhenUp answer;
        answer.Arm([&] {
            auto* dlg = dynamic_cast<CDialog*>(CWnd::GetActiveWindow());
            if (!dlg || !dlg->IsWindowVisible()) return false;
            dlg->GetWindowText(shown);
            if (shown.IsEmpty()) shown = "(untitled)";
            script(*dlg);
            return true;
        });
        m_program->Display().InjectButton(at, display::Button::Left, true);
        AfxPumpPending();
        m_program->Display().InjectButton(at, display::Button::Left, false);
        AfxPumpPending();
        return shown;
    }

    CScore& Score() { return *dynamic_cast<IScoreViewDocument*>(View().GetDocument())->GetScorePtr(); }
    COperationHistory& History() { return dynamic_cast<CKantorel4Doc*>(View().GetDocument())->GetHistory(); }
    std::vector<BYTE> Saved() { return part_records::SaveScore(Score()); }
    // The times of the chord symbols in the first staff's measure of the bar.
    std::vector<int> Chords(int bar)
    {
        const CMeasure* m = Score().GetPart(0)->GetGrid()->GetSystem(bar)->GetMeasure(0);
        std::vector<int> times;
        for (int c = 0; c < m->GetChunkCount(); ++c)
            if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(m->GetChunk(c)))
                times.push_back(m->PositionToTime(chord->GetPosition()));
        return times;
    }
    // The start time of the first staff's note in the first bar.
    int NoteTime()
    {
        const CMeasure* m = Score().GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
        for (int c = 0; c < m->GetChunkCount(); ++c)
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(m->GetChunk(c)))
                if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(0))) return event->GetStartTime();
        return -1;
    }

    fs::path m_dir;
    std::unique_ptr<CHeadlessProgram> m_program;
};

// Esc chooses the properties mode; a click on each kind of element, or on a part name, opens its
// own dialog, and Cancel changes nothing.
TEST_F(AppElementDialogsTest, InPropertiesModeAClickOnAnElementOpensItsDialog)
{
    m_program->Key(VK_ESCAPE);
    ASSERT_TRUE(GetPaletteManager().IsMode(TOOLMODE_PROPERTIES));
    const std::vector<BYTE> before = Saved();
    const struct {
        const char* tag;
        const char* title;
    } rows[] = {{"note", "Properties"},
                {"rest", "Properties"},
                {"tmsg", "Time Signature properties"},
                {"kysg", "Key Signature properties"},
                // Left of the staff's start, where its part name stands.
                {"name", "Staff properties"}};
    for (const auto& row : rows) {
        const bool name = std::string(row.tag) == "name";
        const CPoint at = name ? ItemPoint(0, "clef") - CSize(40, 0) : ItemPoint(0, row.tag);
        ASSERT_NE(at, CPoint(-1, -1)) << row.tag;
        EXPECT_EQ(CString(row.title), ClickAnswering(at, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }))
            << row.tag;
    }
    EXPECT_EQ(before, Saved());
    EXPECT_FALSE(View().GetDocument()->IsModified());
}

// The chord tool, chosen as its palette button does: a click above the staff over an empty bar
// and a click on a note each open the guitar chord dialog; OK inserts a chord symbol at the time
// clicked as one undo step, Cancel leaves nothing behind.
TEST_F(AppElementDialogsTest, TheChordToolInsertsAChordSymbolThroughTheGuitarChordDialog)
{
    AfxGetMainWnd()->SendMessage(WM_COMMAND, kChordTool, 0);
    AfxPumpPending();
    ASSERT_TRUE(GetPaletteManager().IsMode(TOOLMODE_INSERT));
    ASSERT_EQ(static_cast<UINT>(kChordTool), GetPaletteManager().GetCurrentTool());
    const auto cancel = [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); };
    const auto ok = [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK, 0); };
    const CPoint aboveSecondBar = m_program->StaffPoint(0, 1, 2 * kQuarter, kAboveStaff);
    const std::vector<BYTE> before = Saved();
    const size_t steps = History().GetCount();

    EXPECT_EQ(CString("Guitar Chord"), ClickAnswering(aboveSecondBar, cancel));
    EXPECT_EQ(before, Saved());
    EXPECT_EQ(steps, History().GetCount());
    EXPECT_TRUE(Chords(1).empty());

    EXPECT_EQ(CString("Guitar Chord"), ClickAnswering(aboveSecondBar, ok));
    // At the time under the pointer, as near as a pixel of the bar gives it.
    const std::vector<int> inserted = Chords(1);
    ASSERT_EQ(1u, inserted.size());
    EXPECT_NEAR(2 * kQuarter, inserted[0], kQuarter / 16);
    ASSERT_EQ(steps + 1, History().GetCount());
    EXPECT_EQ(static_cast<UINT>(IDS_INSERT_GUITAR_CHORD), History().GetUndoLabelId());

    // On the note: the symbol takes the note's time.
    const CPoint note = ItemPoint(0, "note");
    ASSERT_NE(note, CPoint(-1, -1));
    EXPECT_EQ(CString("Guitar Chord"), ClickAnswering(note, ok));
    EXPECT_EQ(std::vector<int>{NoteTime()}, Chords(0));

    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(before, Saved());
}

}  // namespace element_dialogs_app
