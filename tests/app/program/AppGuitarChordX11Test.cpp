// A chord symbol edited in the program's real window on a private X server: a double click on the
// symbol opens the guitar chord dialog, Down takes the next root letter with its library diagram,
// Return is OK, and the window shows the new chord as the program draws the saved file afresh.
// Before Xlib, whose macros clash with names of the program.
#include "HeadlessProgram.h"
#include "score/elements/GuitarChordChunk.h"
#include "tests/render/layout/WholeScore.h"
#include "tests/view/ChordSymbols.h"

#include "X11ProgramFixture.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Shot = PixelShot;

constexpr DWORD kChordId = 900001;

// Two 4/4 bars on four staves with a C chord symbol (name and diagram) over the first staff's
// first bar.
std::vector<BYTE> ChordScore()
{
    CScoreModelDocumentData document;
    CScore score;
    if (!whole_score::LoadPlainGrid(score, document, 2)) return {};
    CPart* part = score.GetPart(0);
    CMeasure* measure = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    auto* symbol = dynamic_cast<CGuitarChordChunk*>(chord_symbols::Chord(measure, kChordId, chord_symbols::kAboveStaff, false, 0x2000));
    if (!symbol) return {};
    CGuitarChunkData chord;
    chord.root = 1;
    chord.ResetDiagram();
    chord.strings[1] = 0x0013;
    symbol->SetChordRecord(chord);
    part->RelinkKeysAndClefs();
    part->RecalcTimes();
    return part_records::SaveScore(score);
}

// The chord symbols of a saved file's first measure, by root.
std::vector<int> ChordRoots(const std::vector<BYTE>& file)
{
    CScoreModelDocumentData document;
    CScore score;
    std::vector<int> roots;
    if (!part_records::LoadScore(score, document, file)) return roots;
    const CMeasure* measure = score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    for (int c = 0; c < measure->GetChunkCount(); ++c)
        if (const auto* symbol = dynamic_cast<const CGuitarChordChunk*>(measure->GetChunk(c))) roots.push_back(symbol->GetChord().root);
    return roots;
}

std::vector<BYTE> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The box of the pixels that differ between two shots of one size in rows fromRow to toRow
// (excluded); empty when none do.
CRect DifferingBox(const Shot& a, const Shot& b, int fromRow, int toRow)
{
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = fromRow; y < std::min(toRow, a.height); ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) box.UnionRect(box, CRect(x, y, x + 1, y + 1));
    return box.left == INT_MAX ? CRect() : box;
}

// The box of what the headless program's view draws above the first staff's first bar (main
// window client coordinates): there stands only the chord symbol; empty when nothing is drawn.
CRect ChordBox(CHeadlessProgram& program, const Shot& shot)
{
    const CPoint barStart = program.StaffPoint(0, 0, 0, 0x8008);
    const CPoint barEnd = program.StaffPoint(0, 1, 0, 0x8008);
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    if (barStart.x < 0 || barEnd.x <= barStart.x) return CRect();
    // Clear of the top line and of the next bar's number over its barline.
    for (int y = std::max(0, barStart.y - 150); y < barStart.y - 4; ++y)
        for (int x = barStart.x; x < barEnd.x - 10; ++x)
            if ((shot.At(x, y) & 0xFF) < 0x80) box.UnionRect(box, CRect(x, y, x + 1, y + 1));
    return box.left == INT_MAX ? CRect() : box;
}

class AppGuitarChordX11 : public X11ProgramTest {
protected:
    void SetUp() override
    {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        m_out = fs::path(KANTOREL_TEST_OUTPUT_DIR) / "app-guitar-chord-x11";
        fs::create_directories(m_out);
    }
    std::string Windows() const { return Xdotool("search --onlyvisible --name . getwindowname %@"); }
    Shot Capture(unsigned long w) const { return X11ProgramTest::Capture<Shot>(w); }
    Shot Settled(unsigned long w) const { return X11ProgramTest::Settled<Shot>(w); }
    void SavePng(const Shot& shot, const std::string& leaf) const { ::SavePng(shot, m_out / leaf); }

    fs::path m_out;
};

TEST_F(AppGuitarChordX11, DoubleClickOnAChordSymbolOpensTheDialogAndOkRedrawsTheSymbol)
{
    const std::vector<BYTE> original = ChordScore();
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(ChordRoots(original), std::vector<int>{1});
    const std::string path = Data("chord.qsn");
    WriteBytes(path, original);
    fs::create_directories(m_dir / "headless" / "data");
    const fs::path headlessPath = m_dir / "headless" / "data" / "chord.qsn";
    WriteBytes(headlessPath, original);

    ASSERT_GT(Spawn({path}), 0);
    const unsigned long frame = WaitWindow("Kantorel Player - chord.qsn");
    ASSERT_NE(frame, 0u) << Windows();
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("mousemove --window " + std::to_string(frame) + " 2 2");
    const Shot opened = Settled(frame);
    ASSERT_GT(opened.width, 0);
    SavePng(opened, "opened.png");

    // The same file on the headless display in a window of the real one's size: the real view shows
    // the same pixels, and the point that makes the symbol the hot item there.
    CPoint offset;
    CPoint at;
    CRect view;
    {
        CHeadlessProgram headless(m_dir / "headless");
        ASSERT_TRUE(headless.Open(headlessPath.string(), CSize(opened.width, opened.height)));
        view = headless.ViewRect();
        const Shot drawn = headless.Client();
        SavePng(drawn, "headless-opened.png");
        const Placement placed = Place(opened, drawn, view);
        EXPECT_EQ(placed.differing, 0u) << "the real window's view differs from the headless one";
        offset = placed.offset;
        // The symbol is drawn above the staff, a diagram under its name.
        const CRect chord = ChordBox(headless, drawn);
        ASSERT_FALSE(chord.IsRectEmpty()) << "no chord symbol is drawn above the staff";
        EXPECT_GT(chord.Height(), 20);
        // The middle of the diagram, below the name.
        at = CPoint(chord.CenterPoint().x, chord.bottom - chord.Height() / 4) + offset;
    }

    // Esc: properties mode, in which a click on an element opens its dialog. A double click on the
    // symbol: the dialog, once.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    Xdotool("key Escape");
    std::this_thread::sleep_for(300ms);
    Xdotool("mousemove --window " + std::to_string(frame) + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
            " click --repeat 2 --delay 80 1");
    const unsigned long dialog = WaitWindow("Guitar Chord", 30s);
    ASSERT_NE(dialog, 0u) << "the double click showed no dialog; windows: " << Windows();
    ASSERT_TRUE(WaitFocus(dialog));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(VisibleWindows("Guitar Chord").size(), 1u);
    SavePng(Settled(dialog), "dialog.png");
    // The root list has the focus: Down takes D, Return is OK. The pointer goes first to rest on the
    // view far below the staves, so that no element under it is highlighted once the dialog is gone.
    Xdotool("key Down");
    std::this_thread::sleep_for(300ms);
    SavePng(Settled(dialog), "dialog-d.png");
    const CPoint rest(view.CenterPoint().x, view.bottom - 8);
    Xdotool("mousemove --window " + std::to_string(frame) + " " + std::to_string(rest.x + offset.x) + " " +
            std::to_string(rest.y + offset.y));
    std::this_thread::sleep_for(300ms);
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone(dialog)) << Windows();
    EXPECT_TRUE(VisibleWindows("Guitar Chord").empty()) << "a second dialog came up";

    // The pointer moves on the view: the symbol is no longer under it, and no longer highlighted.
    Xdotool("mousemove --window " + std::to_string(frame) + " " + std::to_string(rest.x + offset.x + 4) + " " +
            std::to_string(rest.y + offset.y));
    std::this_thread::sleep_for(300ms);
    // Esc and O: select mode without a tool, which shows no staff handles, as the file opened.
    Xdotool("windowfocus --sync " + std::to_string(frame));
    for (const char* key : {"Escape", "o"}) {
        Xdotool(std::string("key ") + key);
        std::this_thread::sleep_for(200ms);
    }
    const Shot edited = Settled(frame);
    SavePng(edited, "edited.png");
    const CRect changed = DifferingBox(opened, edited, view.top + offset.y, view.bottom + offset.y);
    ASSERT_FALSE(changed.IsRectEmpty()) << "OK left the window as it was";
    EXPECT_TRUE(CRect(changed.left - 20, changed.top - 20, changed.right + 20, changed.bottom + 20).PtInRect(at))
        << changed.left << "," << changed.top << " - " << changed.right << "," << changed.bottom;

    // Saved, the file holds the D; the window shows what the program draws for it afresh.
    const auto before = fs::last_write_time(path);
    std::this_thread::sleep_for(20ms);
    Xdotool("windowfocus --sync " + std::to_string(frame));
    // Ctrl held as a hand holds it.
    Xdotool("keydown ctrl");
    std::this_thread::sleep_for(100ms);
    Xdotool("key s");
    std::this_thread::sleep_for(100ms);
    Xdotool("keyup ctrl");
    for (int i = 0; i < 100 && fs::last_write_time(path) == before; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_NE(fs::last_write_time(path), before) << "Ctrl+S did not save; windows: " << Windows();
    const std::vector<BYTE> saved = FileBytes(path);
    EXPECT_EQ(ChordRoots(saved), std::vector<int>{2});
    const fs::path savedCopy = m_dir / "fresh" / "data" / "chord.qsn";
    fs::create_directories(savedCopy.parent_path());
    WriteBytes(savedCopy, saved);
    const Shot afterSave = Settled(frame);
    CHeadlessProgram fresh(m_dir / "fresh");
    ASSERT_TRUE(fresh.Open(savedCopy.string(), CSize(opened.width, opened.height)));
    fresh.Key(VK_ESCAPE);
    fresh.Key('O');
    fresh.Move(rest + CPoint(4, 0));
    const Shot redrawn = fresh.Client();
    SavePng(redrawn, "headless-saved.png");
    // Where the highlight went, the symbol's name was drawn once more over itself, its smoothed
    // edges a shade darker: only ink where the other has paper counts.
    const CRect freshView = fresh.ViewRect();
    const Placement placed = Place(afterSave, redrawn, freshView);
    const auto ink = [](uint32_t rgb) { return std::min({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}) < 0x80; };
    int inkDiffering = 0;
    for (int y = freshView.top; y < freshView.bottom; ++y)
        for (int x = freshView.left; x < freshView.right; ++x) {
            const int rx = x + placed.offset.x, ry = y + placed.offset.y;
            if (rx >= 0 && ry >= 0 && rx < afterSave.width && ry < afterSave.height)
                inkDiffering += ink(afterSave.At(rx, ry)) != ink(redrawn.At(x, y));
        }
    EXPECT_LT(inkDiffering, 20) << "the window after OK differs from the saved file drawn afresh";
}

}  // namespace
