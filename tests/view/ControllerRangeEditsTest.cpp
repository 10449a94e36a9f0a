// The range dialogs of the editing controller on the element under the mouse: hairpins, crescendo
// words, accelerandos, slurs, dynamic marks and tempo words. The dialog is answered by a script;
// OK leaves one labelled undo step that undoes to the saved file byte for byte, Cancel none; the
// defaults go to the application's settings; "apply to all" reaches every element of the kind.
#include "app/settings/PropertiesOwner.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/WinThread.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"
#include "score/spanning/SlurChunk.h"
#include "tests/platform/ui/DialogFixture.h"
#include "tests/platform/ui/ScriptWindow.h"
#include "tests/score/elements/LongChunkFixture.h"
#include "tests/undo/ops/GridDocument.h"
#include "ui/elementdlg/DynaChunkPropDlg.h"
#include "ui/palettebar/PaletteManager.h"
#include "undo/ops/LongChunkOperations.h"
#include "view/ScoreEditController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Dlg = CDynaChunkPropDlg;
using Edit = bool (CScoreEditController::*)();

// The tag is also the first four bytes of a saved hairpin record, which is what
// WithFirstHairpinKind searches the file for.
constexpr DWORD kHairpin = MakeTag("dyn-");
constexpr DWORD kCrescendo = MakeTag("cre-");
constexpr DWORD kAccelerando = MakeTag("acc-");

// Ids of what the score holds as built (three staves of four bars). Spanning records own the two
// ids after theirs for their anchors.
constexpr DWORD kHairpin1 = 5000;      // staff 0, bar 0: crescendo hairpin 40..90 (kind patched by some tests)
constexpr DWORD kCrescendoWord = 5010; // staff 0, bar 1: decrescendo word 100..30, "dim."
constexpr DWORD kAccel = 5020;         // staff 0, bar 2: accelerando 100..200
constexpr DWORD kSlur1 = 5030;         // staff 0, bar 3: slur lengthening by 30 %
constexpr DWORD kHairpin2 = 5040;      // staff 1, bar 0: crescendo hairpin 45..95
constexpr DWORD kHairpin3 = 5050;      // staff 1, bar 1: decrescendo hairpin 110..20
constexpr DWORD kDynamic1 = 5060;      // staff 1, bar 2: mf (kind 5) at 70
constexpr DWORD kTempo1 = 5070;        // staff 1, bar 3: tempo word kind 3 at 96
constexpr DWORD kDynamic2 = 5080;      // staff 2, bar 0: mf at 72
constexpr DWORD kDynamic3 = 5090;      // staff 2, bar 1: f (kind 7) at 90
constexpr DWORD kTempo2 = 5100;        // staff 2, bar 2: tempo word kind 3 at 100
constexpr DWORD kSlur2 = 5110;         // staff 2, bar 3: slur lengthening by 20 %

// Adds one spanning record with both anchors in the same bar, the start at 0x1000 and the end at
// 0x6000. The begin and end values reach dynamics and tempo records only; a slur matches neither
// cast, so its calls leave them out and set the lengthening afterwards. The function returns void
// because the ASSERT macros need that, and a failed one leaves this helper but not BuildFile.
void AddSpan(grid_document::Document& d, int staff, int bar, DWORD tag, int kind, DWORD id, int begin = 0, int end = 0)
{
    ASSERT_TRUE(CreateLongChunkData(d.Staff(staff), tag, id, kind));
    CLongChunkData* record = d.Staff(staff)->FindLongChunkData(id);
    ASSERT_NE(nullptr, record);
    // The anchors take id + 1 and id + 2, so ids of spanning records must lie at least three
    // apart. The constants above use steps of ten.
    ASSERT_TRUE(CreateLongChunkEnd(record, d.Cell(bar, staff), record->GetStartAnchorTag(), id + 1, 0x1000));
    ASSERT_TRUE(CreateLongChunkEnd(record, d.Cell(bar, staff), record->GetEndAnchorTag(), id + 2, 0x6000));
    // Hairpins and crescendo words share this base, so one branch serves both tags.
    if (auto* dynamics = dynamic_cast<CDynamicsChunkData*>(record)) {
        dynamics->SetBeginValue(begin);
        dynamics->SetEndValue(end);
    }
    if (auto* tempo = dynamic_cast<CTempoChunkData*>(record)) {
        tempo->SetBeginValue(begin);
        tempo->SetEndValue(end);
    }
}

// Puts a symbol into a bar and returns a plain pointer to it, so that the caller can still set the
// velocity or tempo. The pointer has to be read before the move empties the unique_ptr. The bar
// owns the symbol from then on, and the pointer is good only while the document lives.
template <class T> T* AddSymbol(grid_document::Document& d, int staff, int bar, std::unique_ptr<T> symbol)
{
    T* raw = symbol.get();
    symbol->SetPosition(0x3000);
    d.Cell(bar, staff)->AddChunk(std::move(symbol));
    return raw;
}

// The score built through the model and saved.
std::vector<BYTE> BuildFile()
{
    // Three staves of four bars, with at most one element in each bar. Record finds spanning
    // records by their index on the staff, so the order of the AddSpan calls for one staff must
    // agree with its table: on staff 0 hairpin, word, accelerando, slur are 0, 1, 2, 3.
    grid_document::Document d(3, 4);
    AddSpan(d, 0, 0, kHairpin, 1, kHairpin1, 40, 90);
    AddSpan(d, 0, 1, kCrescendo, 2, kCrescendoWord, 100, 30);
    AddSpan(d, 0, 2, kAccelerando, 3, kAccel, 100, 200);
    AddSpan(d, 0, 3, CSlurChunkData::kTag, 0, kSlur1);
    AddSpan(d, 1, 0, kHairpin, 1, kHairpin2, 45, 95);
    AddSpan(d, 1, 1, kHairpin, 2, kHairpin3, 110, 20);
    AddSpan(d, 2, 3, CSlurChunkData::kTag, 0, kSlur2);
    if (auto* word = dynamic_cast<CCrescendoChunkData*>(d.Staff(0)->FindLongChunkData(kCrescendoWord))) word->SetUncommonName("dim.");
    // Lengthening switched on with true here reads back as bit 0 in the tests ("30/0"); the None
    // button gives bit 1.
    if (auto* slur = dynamic_cast<CSlurChunkData*>(d.Staff(0)->FindLongChunkData(kSlur1))) slur->SetExtendDuration(30, true);
    if (auto* slur = dynamic_cast<CSlurChunkData*>(d.Staff(2)->FindLongChunkData(kSlur2))) slur->SetExtendDuration(20, true);
    // Two marks share kind 5 on different staves and one has kind 7, so a change to one kind can
    // be told from a change to every mark.
    const struct {
        int staff, bar;
        DWORD id;
        int kind, velocity;
    } marks[] = {{1, 2, kDynamic1, 5, 70}, {2, 0, kDynamic2, 5, 72}, {2, 1, kDynamic3, 7, 90}};
    for (const auto& m : marks) AddSymbol(d, m.staff, m.bar, std::make_unique<CDynaSymbolChunk>(m.id, m.kind))->SetVelocity(m.velocity);
    AddSymbol(d, 1, 3, std::make_unique<CTempoSymbolChunk>(kTempo1, 3))->SetBpm(96);
    AddSymbol(d, 2, 2, std::make_unique<CTempoSymbolChunk>(kTempo2, 3))->SetBpm(100);
    return part_records::SaveScore(d.score);
}

// The saved file with the kind field of the first hairpin's record replaced.
std::vector<BYTE> WithFirstHairpinKind(std::vector<BYTE> bytes, int kind)
{
    // The bound of 28 bytes covers the last byte touched: the kind starts at offset 10 + 13 + 1 =
    // 24 and its fourth byte is at 27. A file shorter than that never enters the loop.
    for (size_t pos = 0; pos + 28 <= bytes.size(); ++pos) {
        const bool tag = bytes[pos] == 'd' && bytes[pos + 1] == 'y' && bytes[pos + 2] == 'n' && bytes[pos + 3] == '-';
        // The id is big-endian at offsets 6 to 9, so 5000 (0x1388) is stored as 00 00 13 88. It
        // must be compared as well as the tag, since the other two hairpins carry the same tag.
        const DWORD id = (DWORD{bytes[pos + 6]} << 24) | (DWORD{bytes[pos + 7]} << 16) | (DWORD{bytes[pos + 8]} << 8) | bytes[pos + 9];
        // The file still holds the ids it was built with; new ones are given only on loading, so
        // the constant can be used here.
        if (!tag || id != kHairpin1) continue;
        // Header (10), staff, anchors and hidden (13), voice (1), then the kind (4, big-endian).
        for (int i = 0; i < 4; ++i) bytes[pos + 24 + static_cast<size_t>(i)] = static_cast<BYTE>(static_cast<DWORD>(kind) >> (24 - 8 * i));
        return bytes;
    }
    // This function returns a value, so ASSERT cannot be used. The failure is recorded and the
    // unpatched file goes back to the caller.
    ADD_FAILURE() << "no hairpin record";
    return bytes;
}

// Holds a whole small application: display, clock, main window, settings, loaded score and
// controller. Open must run before Hover or Run, because it creates the controller. Record, Symbol
// and Element are public because the lambdas in the case tables are not members and reach the
// score through a reference to the fixture.
class ControllerRangeEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display and the clock are installed before the frame is created, and the frame
        // becomes the main window before any test runs. The settings are filled first and only
        // then handed over as the application's.
        ASSERT_TRUE(UseSourceResources());
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
        app.m_pMainWnd = &frame;
        // The element defaults, kept in memory only.
        settings.CreateHiddenTree(false);
        // Each row is a setting's number and its starting value. The tests show who uses them:
        // 1025 and 1026 hairpins, 1027 slurs, 1028 and 1029 crescendo words, 1047 and 1048
        // accelerandos.
        const int ints[][2] = {{1025, 50}, {1026, 105}, {1027, 25}, {1028, 50}, {1029, 105}, {1047, 100}, {1048, 150},
                               {1049, 100}, {1050, 35}, {1051, 100}, {1052, 50}, {1067, 0}};
        for (const auto& row : ints) settings.AddInt(row[0], false, row[1]);
        // One volume for each kind of dynamic mark, in 1031 to 1046. A mark of kind 5 has setting
        // 1036 with value 65. The values differ by kind, so a write to the wrong kind shows up.
        for (int kind = 0; kind < 16; ++kind) settings.AddInt(1031 + kind, false, 60 + kind);
        // One tempo for each kind of tempo word, in 1053 to 1060. Kind 3 has setting 1055 with
        // value 90.
        for (int kind = 1; kind <= 8; ++kind) settings.AddInt(1052 + kind, false, 30 * kind);
        SetApplicationProperties(&settings);
        // The palette manager is shared by the whole process. It is reset here and again in
        // TearDown so that the tool mode set for one test does not carry over to the next.
        GetPaletteManager().Reset();
        GetPaletteManager().SetToolMode(TOOLMODE_GROUP, TOOLMODE_PROPERTIES);
    }
    void TearDown() override
    {
        // The controller holds pointers to the score and the transaction in s, so it goes first.
        controller.reset();
        GetPaletteManager().Reset();
        // The application keeps a plain pointer to the settings member, which must be cleared
        // before the fixture is destroyed.
        SetApplicationProperties(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        // Pending work is pumped while the display and clock are still installed; they are taken
        // away only afterwards.
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    // Loads the file and lays it out as opening it does; the controller works on it.
    void Open(std::vector<BYTE> file)
    {
        ASSERT_TRUE(s.Load(std::move(file)));
        s.RebuildAllSegments();
        // This transaction is separate from s.t and gets no history, so arranging adds no undo
        // step. Tests that count their steps from zero rely on this.
        COperationTransaction direct(&s.doc, nullptr, nullptr);
        for (int j = 0; j < s.Grid()->GetSystemCount(); ++j) s.Grid()->GetSystem(j)->ArrangeEvents(direct);
        s.score.Recalc(s.score.GetPart(0));
        controller = std::make_unique<CScoreEditController>(&s.score, &s.t, nullptr);
        // Hover passes the same 100 when it converts its points, so the two must change together.
        controller->SetZoom(100);
        ASSERT_TRUE(controller->EnsureValid());
    }

public:
    // Loading gives the objects new ids: the elements are found where they were built.
    CLongChunkData* Record(DWORD id) const
    {
        // The index is the record's place among the staff's spanning records, not its bar: kSlur2
        // stands in bar 3 but is index 0, being the only one on staff 2. An id that is not listed
        // gives nullptr, which is how Element knows to look for a measure symbol.
        const struct {
            DWORD id;
            int staff, index;
        } places[] = {{kHairpin1, 0, 0}, {kCrescendoWord, 0, 1}, {kAccel, 0, 2}, {kSlur1, 0, 3},
                      {kHairpin2, 1, 0}, {kHairpin3, 1, 1}, {kSlur2, 2, 0}};
        for (const auto& p : places)
            if (p.id == id) return s.Staff(p.staff)->GetLongChunkData(p.index);
        return nullptr;
    }
    // Walks the chunks of the bar listed for the id and returns the first one that is a T, or
    // nullptr. The id picks only the bar, so a bar must not hold two symbols of the same type.
    template <class T> T* Symbol(DWORD id) const
    {
        const struct {
            DWORD id;
            int staff, bar;
        } places[] = {{kDynamic1, 1, 2}, {kTempo1, 1, 3}, {kDynamic2, 2, 0}, {kDynamic3, 2, 1}, {kTempo2, 2, 2}};
        for (const auto& p : places)
            if (p.id == id)
                for (CMeasureChunk* c = s.Measure(p.bar, p.staff)->FindFirstChunk(0); c; c = s.Measure(p.bar, p.staff)->FindNextChunk(c, 0))
                    if (auto* symbol = dynamic_cast<T*>(c)) return symbol;
        return nullptr;
    }
    // The element an id names: a spanning record's first segment, or the measure symbol.
    const CChunk* Element(DWORD id) const
    {
        // The screen items refer to a record's segment, not to the record, and Hover compares by
        // pointer.
        if (CLongChunkData* r = Record(id)) return r->GetFirstSegment();
        // With CMeasureChunk as the type, the first chunk found in the bar matches, so a symbol
        // must be the first in its bar to be hovered.
        return Symbol<CMeasureChunk>(id);
    }

protected:

    // The pointer rests on the middle of the element's drawn piece, as the view reports it; true
    // when the element became the hot item.
    bool Hover(DWORD id)
    {
        const CChunk* element = Element(id);
        if (!element) return false;
        CScoreEditController& c = *controller;
        // An earlier edit in the same test may have made the layout stale, so it is brought up to
        // date before any item is looked up.
        c.EnsureValid();
        // Drawing builds the line staves' items.
        CImageDC canvas(64, 64);
        // The clip rectangle of 1 << 20 units a side takes in the whole page, while the canvas can
        // stay at 64 by 64 because its pixels are never looked at.
        c.Draw(canvas, CRect(0, 0, 1 << 20, 1 << 20));
        CScorePage* page = c.GetPage();
        for (int l = 0; page && l < page->GetLineCount(); ++l) {
            CPageLine* line = page->GetLine(l);
            for (int k = 0; k < line->GetLineStaffCount(); ++k) {
                CLineStaff* staff = line->GetLineStaff(k);
                for (int index : staff->GetPlainItems()) {
                    const CScreenItem* item = staff->GetItemPool()->Get(index);
                    if (!item || item->element != element) continue;
                    CScoreDrawer& d = c.GetDrawer();
                    // The conversions from staff position to y below work on the drawer's current
                    // staff, so it has to be chosen first.
                    d.SetCurrentLineStaff(staff);
                    // Item edges are relative to the staff's drawn left edge. An item from 40 to
                    // 60 on a staff drawn at 100 is hovered at x = 150. The vertical edges are
                    // staff positions and are each turned into y before the middle is taken.
                    const int x = staff->GetDrawnGeometry().left + (item->left + item->right) / 2;
                    const int y = (d.FinePositionToY(item->top) + d.FinePositionToY(item->bottom)) / 2;
                    // The pointer crosses the staff on its way to a symbol above or below it. At
                    // zoom 100 a pixel is a score unit.
                    const int middle = d.StaffPositionToY(STAFF_SELECT_CURRENT | CLineStaff::kMiddleLinePosition);
                    c.TrackHover(CScoreEditController::MakeDocPoint(CPoint(x, middle), 100), false);
                    c.TrackHover(CScoreEditController::MakeDocPoint(CPoint(x, y), 100), false);
                    // The first drawn piece of the element decides the answer; further pieces are
                    // not tried.
                    return c.GetHotItem() && c.GetHotItem()->element == element;
                }
            }
        }
        // The element has no drawn item, or there is no page.
        return false;
    }

    // Runs the edit on the element with the script answering its dialog; the edit's answer.
    bool Run(DWORD id, Edit edit, const std::function<void(Dlg&)>& script)
    {
        EXPECT_TRUE(Hover(id)) << id;
        bool ran = false;
        // The script is registered before the edit is called, because the edit does not return
        // until its dialog is closed. Every script therefore ends by pressing OK or Cancel.
        frame.RunWhenUp([&] {
            auto* dlg = dynamic_cast<Dlg*>(CWnd::GetActiveWindow());
            // A failed ASSERT leaves only this lambda. The flag then stays false and the check
            // after the edit reports it too.
            ASSERT_NE(nullptr, dlg);
            ran = true;
            script(*dlg);
        });
        const bool changed = ((*controller).*edit)();
        EXPECT_TRUE(ran) << "no dialog for " << id;
        // Whether the dialog was accepted or cancelled, the edit must have closed every
        // transaction it opened.
        EXPECT_EQ(0, s.t.GetDepth());
        return changed;
    }

    void Click(CWnd* w) { dialogtest::ClickCentre(display, w); }
    // Presses are real clicks, so on a check box they toggle. Pressing kApplyToAll ticks it for
    // hairpins, where it starts clear, but clears it for slurs, marks and tempo words, where it
    // starts ticked.
    void Press(Dlg& dlg, int id) { Click(dlg.GetDlgItem(id)); }
    // Moves a slider as a user's drag would. TBM_SETPOS does not notify the parent, so the
    // WM_HSCROLL that a drag would cause is sent by hand. The position asked for may lie outside
    // the slider's range: 60 on the slur's slider ends as 50.
    static void Slide(Dlg& dlg, int id, int position)
    {
        CWnd* slider = dlg.GetDlgItem(id);
        ASSERT_NE(nullptr, slider);
        slider->SendMessage(TBM_SETPOS, TRUE, position);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
    }
    static bool Checked(const Dlg& dlg, int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }
    std::vector<BYTE> Save() { return s.Save(); }
    // The score's undo steps: one more, with the label, undoing to `before` and redoing to `after`.
    void ExpectOneStep(size_t stepsBefore, UINT label, const std::vector<BYTE>& before)
    {
        ASSERT_EQ(stepsBefore + 1, s.history.GetCount());
        EXPECT_EQ(label, s.history.GetUndoLabelId());
        // The edited state must be saved before the undo. The final redo leaves the score edited,
        // so the next case in a loop starts from there and the step count has grown by exactly
        // one.
        const std::vector<BYTE> after = Save();
        // Without this check a step that changes nothing would pass the undo and redo comparisons.
        EXPECT_NE(before, after);
        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(before, Save());
        ASSERT_TRUE(s.history.Redo());
        EXPECT_EQ(after, Save());
    }

    CWinApp app{"ControllerRangeEditsTest"};
    display::CHeadlessDisplay display;
    CVirtualClock clock;
    dialogtest::CScriptWnd frame;
    IPropertiesOwner settings;
    span_fixture::LoadedScore s;
    // Declared after s, so it is destroyed before the score it points to even where TearDown has
    // not reset it.
    std::unique_ptr<CScoreEditController> controller;
};

// One kind of element with its edit, the label expected on the undo step, and its values before
// and after. The same table drives the Cancel test and the OK test.
struct TagCase {
    const char* name;
    DWORD id;
    Edit edit;
    UINT label;
    // The element's value(s) as a text, read after the edit.
    std::function<std::string(ControllerRangeEditsTest&)> value;
    const char* before;
    const char* after;   // with the second slider moved to 60 (and apply-to-all left as it starts)
};

std::string Pair(int a, int b) { return std::to_string(a) + "/" + std::to_string(b); }

const TagCase kTagCases[] = {
    {"hairpin", kHairpin1, &CScoreEditController::EditHairpin, IDS_DYNAMICS_PROPERTIES,
     [](ControllerRangeEditsTest& t) {
         auto* r = static_cast<CDynamicsChunkData*>(t.Record(kHairpin1));
         return Pair(r->GetBeginValue(), r->GetEndValue());
     },
     "40/90", "40/60"},
    {"crescendo word", kCrescendoWord, &CScoreEditController::EditCrescendo, IDS_DYNAMICS_PROPERTIES,
     [](ControllerRangeEditsTest& t) {
         auto* r = static_cast<CDynamicsChunkData*>(t.Record(kCrescendoWord));
         return Pair(r->GetBeginValue(), r->GetEndValue());
     },
     "100/30", "100/60"},
    {"accelerando", kAccel, &CScoreEditController::EditAccelerando, IDS_ACCELERANDO_PROPERTIES,
     [](ControllerRangeEditsTest& t) {
         // The 60 asked for comes out as 100, equal to the start.
         auto* r = static_cast<CAccelerandoChunkData*>(t.Record(kAccel));
         return Pair(r->GetBeginValue(), r->GetEndValue());
     },
     // The end cannot go below the start: both follow the second slider.
     "100/200", "100/100"},
    {"slur", kSlur1, &CScoreEditController::EditSlur, IDS_SLUR_PROPERTIES,
     [](ControllerRangeEditsTest& t) {
         auto* r = static_cast<CSlurChunkData*>(t.Record(kSlur1));
         // The number after the slash is the bit, 0 while lengthening is on.
         return Pair(r->GetExtendDuration(), r->GetExtendDurationBit());
     },
     // The slider ends at 50.
     "30/0", "50/0"},
    {"dynamic mark", kDynamic1, &CScoreEditController::EditDynamicSymbol, IDS_DYNAMIC_SYMBOL_PROPERTIES,
     [](ControllerRangeEditsTest& t) { return std::to_string(t.Symbol<CDynaSymbolChunk>(kDynamic1)->GetVelocity()); }, "70", "60"},
    {"tempo word", kTempo1, &CScoreEditController::EditTempoSymbol, IDS_TEMPO_PROPERTIES,
     [](ControllerRangeEditsTest& t) { return std::to_string(t.Symbol<CTempoSymbolChunk>(kTempo1)->GetBpm()); }, "96", "60"},
};

// Moves the slider and ticks the box for remembering before cancelling, so both the score and the
// settings have something to lose. All cases share one opened score, which works because none of
// them may change it.
TEST_F(ControllerRangeEditsTest, CancelLeavesNoUndoStep)
{
    Open(BuildFile());
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> before = Save();
        const size_t steps = s.history.GetCount();
        EXPECT_FALSE(Run(c.id, c.edit, [&](Dlg& dlg) {
            Slide(dlg, Dlg::kRow2Slider, 60);
            Press(dlg, Dlg::kKeepForFuture);
            Press(dlg, IDCANCEL);
        }));
        EXPECT_EQ(steps, s.history.GetCount());
        EXPECT_EQ(before, Save());
        EXPECT_EQ(c.before, c.value(*this));
    }
    // Nothing was remembered either.
    EXPECT_EQ(50, settings.GetHiddenInt(1025));
    EXPECT_EQ(25, settings.GetHiddenInt(1027));
    // Setting 1036 is 1031 + 5 for the mf and still holds 60 + 5; 1055 below is 1052 + 3 for the
    // tempo word and still holds 30 * 3.
    EXPECT_EQ(65, settings.GetHiddenInt(1036));
    EXPECT_EQ(90, settings.GetHiddenInt(1055));
}

// Each case edits the score the previous one left. Slurs, marks and tempo words start with
// apply-to-all ticked, so others of the kind may change in the same step; the value check looks at
// the named element, and the byte comparison in ExpectOneStep covers the rest.
TEST_F(ControllerRangeEditsTest, OkLeavesOneLabelledStepThatUndoesToTheSavedFile)
{
    Open(BuildFile());
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> before = Save();
        const size_t steps = s.history.GetCount();
        EXPECT_EQ(c.before, c.value(*this));
        EXPECT_TRUE(Run(c.id, c.edit, [&](Dlg& dlg) {
            Slide(dlg, Dlg::kRow2Slider, 60);
            Press(dlg, IDOK);
        }));
        EXPECT_EQ(c.after, c.value(*this));
        ExpectOneStep(steps, c.label, before);
    }
}

TEST_F(ControllerRangeEditsTest, WithoutItsElementUnderTheMouseAnEditOpensNothing)
{
    Open(BuildFile());
    // The mouse rests on a slur: every other edit refuses it without a dialog.
    ASSERT_TRUE(Hover(kSlur1));
    const std::vector<BYTE> before = Save();
    // The edits are called directly and not through Run, which would demand a dialog. EditSlur is
    // left out because the slur under the mouse would be accepted.
    for (Edit edit : {&CScoreEditController::EditHairpin, &CScoreEditController::EditCrescendo,
                      &CScoreEditController::EditAccelerando, &CScoreEditController::EditDynamicSymbol,
                      &CScoreEditController::EditTempoSymbol})
        EXPECT_FALSE(((*controller).*edit)());
    EXPECT_EQ(0u, s.history.GetCount());
    EXPECT_EQ(before, Save());
}

// The pair is remembered as start and end, not as lower and higher: for this hairpin setting 1025
// gets 110 and 1026 gets 30.
TEST_F(ControllerRangeEditsTest, DecrescendoRemembersStartAndEndAsFirstAndSecond)
{
    Open(BuildFile());
    EXPECT_TRUE(Run(kHairpin3, &CScoreEditController::EditHairpin, [&](Dlg& dlg) {
        EXPECT_EQ(110, static_cast<int>(dlg.GetDlgItem(Dlg::kRow1Slider)->SendMessage(TBM_GETPOS)));
        Slide(dlg, Dlg::kRow2Slider, 30);
        Press(dlg, Dlg::kKeepForFuture);
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(110, settings.GetHiddenInt(1025));
    EXPECT_EQ(30, settings.GetHiddenInt(1026));
    auto* hairpin = static_cast<CDynamicsChunkData*>(Record(kHairpin3));
    EXPECT_EQ(Pair(110, 30), Pair(hairpin->GetBeginValue(), hairpin->GetEndValue()));
    // The crescendo word keeps its own pair of settings.
    EXPECT_TRUE(Run(kCrescendoWord, &CScoreEditController::EditCrescendo, [&](Dlg& dlg) {
        Press(dlg, Dlg::kKeepForFuture);
        Press(dlg, IDOK);
    }));
    // The word's values were accepted unchanged, and 100 and 30 are still remembered. Setting 1025
    // keeps the hairpin's 110, so the two kinds do not overwrite each other.
    EXPECT_EQ(100, settings.GetHiddenInt(1028));
    EXPECT_EQ(30, settings.GetHiddenInt(1029));
    EXPECT_EQ(110, settings.GetHiddenInt(1025));
}

TEST_F(ControllerRangeEditsTest, TempoWordWithNoneStoresZeroAndRemembersIt)
{
    Open(BuildFile());
    const std::vector<BYTE> before = Save();
    EXPECT_TRUE(Run(kTempo1, &CScoreEditController::EditTempoSymbol, [&](Dlg& dlg) {
        Press(dlg, Dlg::kApplyToAll);   // this word only
        Press(dlg, Dlg::kNone);
        Press(dlg, Dlg::kKeepForFuture);
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(0, Symbol<CTempoSymbolChunk>(kTempo1)->GetBpm());
    // The other word has the same kind 3 and would have become 0 too if apply-to-all had stayed
    // ticked.
    EXPECT_EQ(100, Symbol<CTempoSymbolChunk>(kTempo2)->GetBpm());
    EXPECT_EQ(0, settings.GetHiddenInt(1055));
    ExpectOneStep(0, IDS_TEMPO_PROPERTIES, before);
}

TEST_F(ControllerRangeEditsTest, ApplyToAllChangesEveryElementOfTheKindInOneStep)
{
    struct Row {
        const char* name;
        DWORD id;
        Edit edit;
        UINT label;
        std::function<void(Dlg&)> script;
        std::function<std::string(ControllerRangeEditsTest&)> values;
        const char* before;
        const char* after;
    };
    // Builds a reader for several dynamics records. The ids are captured by copy because the
    // returned lambda outlives the parameter.
    const auto velocities = [](std::vector<DWORD> ids) {
        return [ids](ControllerRangeEditsTest& t) {
            std::string out;
            for (DWORD id : ids) {
                auto* r = static_cast<CDynamicsChunkData*>(t.Record(id));
                out += Pair(r->GetBeginValue(), r->GetEndValue()) + " ";
            }
            return out;
        };
    };
    const Row rows[] = {
        // Both crescendo hairpins; the decrescendo keeps its values.
        {"hairpins", kHairpin1, &CScoreEditController::EditHairpin, IDS_DYNAMICS_PROPERTIES,
         [&](Dlg& dlg) {
             // The box starts clear for hairpins, so this press ticks it. Both values of the
             // dialog go to every hairpin of the kind: the second one had 45/95 and ends as 30/90,
             // taking the end from the hairpin being edited.
             Press(dlg, Dlg::kApplyToAll);
             Slide(dlg, Dlg::kRow1Slider, 30);
             Press(dlg, IDOK);
         },
         velocities({kHairpin1, kHairpin2, kHairpin3}), "40/90 45/95 110/20 ", "30/90 30/90 110/20 "},
        // Every slur (the check starts ticked), None switches lengthening off.
        {"slurs", kSlur2, &CScoreEditController::EditSlur, IDS_SLUR_PROPERTIES,
         [&](Dlg& dlg) {
             EXPECT_TRUE(Checked(dlg, Dlg::kApplyToAll));
             // None keeps the length from the slider and changes only the bit, so both slurs read
             // 15/1 and not 0/1.
             Slide(dlg, Dlg::kRow2Slider, 15);
             Press(dlg, Dlg::kNone);
             Press(dlg, IDOK);
         },
         [](ControllerRangeEditsTest& t) {
             std::string out;
             for (DWORD id : {kSlur1, kSlur2}) {
                 auto* r = static_cast<CSlurChunkData*>(t.Record(id));
                 out += Pair(r->GetExtendDuration(), r->GetExtendDurationBit()) + " ";
             }
             return out;
         },
         "30/0 20/0 ", "15/1 15/1 "},
        // Both marks of kind 5; the f keeps its volume.
        {"dynamic marks", kDynamic2, &CScoreEditController::EditDynamicSymbol, IDS_DYNAMIC_SYMBOL_PROPERTIES,
         [&](Dlg& dlg) {
             // Apply-to-all already starts ticked here, so it is not pressed. The edit runs on the
             // mark of staff 2 and must also reach the one on staff 1.
             Slide(dlg, Dlg::kRow2Slider, 100);
             Press(dlg, IDOK);
         },
         [](ControllerRangeEditsTest& t) {
             std::string out;
             for (DWORD id : {kDynamic1, kDynamic2, kDynamic3}) out += std::to_string(t.Symbol<CDynaSymbolChunk>(id)->GetVelocity()) + " ";
             return out;
         },
         "70 72 90 ", "100 100 90 "},
        {"tempo words", kTempo2, &CScoreEditController::EditTempoSymbol, IDS_TEMPO_PROPERTIES,
         [&](Dlg& dlg) {
             Slide(dlg, Dlg::kRow2Slider, 144);
             Press(dlg, IDOK);
         },
         [](ControllerRangeEditsTest& t) {
             return Pair(t.Symbol<CTempoSymbolChunk>(kTempo1)->GetBpm(), t.Symbol<CTempoSymbolChunk>(kTempo2)->GetBpm());
         },
         "96/100", "144/144"},
    };
    Open(BuildFile());
    size_t steps = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BYTE> before = Save();
        EXPECT_EQ(row.before, row.values(*this));
        EXPECT_TRUE(Run(row.id, row.edit, row.script));
        EXPECT_EQ(row.after, row.values(*this));
        // The counter passes the number of steps before this row, 0 for the first, and is raised
        // for the next.
        ExpectOneStep(steps++, row.label, before);
    }
}

// The part's own passes (what "apply to all" runs for each part): the marks or words of the kind
// change on every staff of the part, the others keep theirs, and the pass undoes to the same bytes.
TEST_F(ControllerRangeEditsTest, ThePartsDynamicAndTempoPassesChangeOneKindOnEveryStaff)
{
    const auto dynamics = [&] {
        std::string out;
        for (DWORD id : {kDynamic1, kDynamic2, kDynamic3}) out += std::to_string(Symbol<CDynaSymbolChunk>(id)->GetVelocity()) + " ";
        return out;
    };
    const auto tempos = [&] { return Pair(Symbol<CTempoSymbolChunk>(kTempo1)->GetBpm(), Symbol<CTempoSymbolChunk>(kTempo2)->GetBpm()); };
    // The rows build on each other: the second starts from the 100 100 90 that the first leaves,
    // so their order matters.
    const struct {
        const char* name;
        UINT label;
        std::function<void(CPart&)> change;
        std::function<std::string()> values;
        std::string before, after;
    } rows[] = {
        {"marks of kind 5, on staves 2 and 3", IDS_DYNAMIC_SYMBOL_PROPERTIES,
         [&](CPart& p) { p.ChangeDynamicSymbols(s.t, 100, 5); }, dynamics, "70 72 90 ", "100 100 90 "},
        {"the one mark of kind 7", IDS_DYNAMIC_SYMBOL_PROPERTIES, [&](CPart& p) { p.ChangeDynamicSymbols(s.t, 40, 7); },
         dynamics, "100 100 90 ", "100 100 40 "},
        {"words of kind 3", IDS_TEMPO_PROPERTIES, [&](CPart& p) { p.ChangeTempoSymbols(s.t, 144, 3); }, tempos, "96/100",
         "144/144"},
    };
    Open(BuildFile());
    size_t steps = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BYTE> before = Save();
        EXPECT_EQ(row.before, row.values());
        // The passes record into a transaction but do not open one, so the test brackets them with
        // Begin and End as an edit would. The label given here is the one the undo step carries.
        s.t.Begin(row.label);
        row.change(*s.score.GetPart(0));
        s.t.End();
        EXPECT_EQ(row.after, row.values());
        ExpectOneStep(steps++, row.label, before);
    }
    // A kind no mark has changes nothing.
    const std::vector<BYTE> before = Save();
    // The score has tempo words of kind 3 only and marks of kinds 5 and 7, so kinds 4 and 6 match
    // nothing.
    s.t.Begin(IDS_TEMPO_PROPERTIES);
    s.score.GetPart(0)->ChangeTempoSymbols(s.t, 50, 4);
    s.score.GetPart(0)->ChangeDynamicSymbols(s.t, 50, 6);
    s.t.End();
    EXPECT_EQ(before, Save());
}

// The hairpin has kind 3, while the others have 1 and 2. The edit still answers true because OK
// was pressed, so its answer does not tell whether the score changed: here neither the bytes nor
// the history do.
TEST_F(ControllerRangeEditsTest, ApplyToAllOnAHairpinOfAnotherKindChangesNothing)
{
    Open(WithFirstHairpinKind(BuildFile(), 3));
    // Makes sure that the patched kind survived loading; otherwise the test would run on an
    // ordinary crescendo.
    ASSERT_EQ(3, static_cast<CDynamicsChunkData*>(Record(kHairpin1))->GetKind());
    const std::vector<BYTE> before = Save();
    EXPECT_TRUE(Run(kHairpin1, &CScoreEditController::EditHairpin, [&](Dlg& dlg) {
        Press(dlg, Dlg::kApplyToAll);
        Slide(dlg, Dlg::kRow2Slider, 60);
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(0u, s.history.GetCount());
    EXPECT_EQ(before, Save());
}

TEST_F(ControllerRangeEditsTest, ResetDefaultsWritesTheFactoryValues)
{
    // The settings are moved off their starting values first, so that finding a factory value
    // later proves it was written. This one becomes 168 and must come back as plain 25, with the
    // 0x80 gone as well.
    settings.SetHiddenInt(1027, 40 | 0x80);
    settings.SetHiddenInt(1036, 99);
    settings.SetHiddenInt(1047, 120);
    settings.SetHiddenInt(1048, 300);
    settings.SetHiddenInt(1049, 90);
    settings.SetHiddenInt(1050, 20);
    Open(BuildFile());
    const struct {
        const char* name;
        DWORD id;
        Edit edit;
        int setting, factory;
    } rows[] = {
        {"slur", kSlur1, &CScoreEditController::EditSlur, 1027, 25},
        {"dynamic mark", kDynamic1, &CScoreEditController::EditDynamicSymbol, 1036, 65},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Run(row.id, row.edit, [&](Dlg& dlg) {
            Press(dlg, Dlg::kResetDefaults);
            Press(dlg, IDOK);
        }));
        EXPECT_EQ(row.factory, settings.GetHiddenInt(row.setting));
    }
    // A descelerando's pair belongs to its kind only.
    EXPECT_EQ(90, settings.GetHiddenInt(1049));
    EXPECT_TRUE(Run(kAccel, &CScoreEditController::EditAccelerando, [&](Dlg& dlg) {
        Press(dlg, Dlg::kResetDefaults);
        Press(dlg, IDOK);
    }));
    // The accelerando's reset restores its own pair, 120/300 to 100/150, and leaves 1049 at the 90
    // set above.
    EXPECT_EQ(100, settings.GetHiddenInt(1047));
    EXPECT_EQ(150, settings.GetHiddenInt(1048));
    EXPECT_EQ(90, settings.GetHiddenInt(1049));
}

// Changes only the text in the dialog and leaves the sliders alone, so the new name by itself must
// be enough for an undo step.
TEST_F(ControllerRangeEditsTest, TheUncommonNameChangesInTheSameStep)
{
    Open(BuildFile());
    const struct {
        const char* name;
        DWORD id;
        Edit edit;
        UINT label;
        std::function<CString(ControllerRangeEditsTest&)> text;
        const char* before;
    } rows[] = {
        {"crescendo word", kCrescendoWord, &CScoreEditController::EditCrescendo, IDS_DYNAMICS_PROPERTIES,
         [](ControllerRangeEditsTest& t) { return t.Record(kCrescendoWord)->GetUncommonName(); }, "dim."},
        {"accelerando", kAccel, &CScoreEditController::EditAccelerando, IDS_ACCELERANDO_PROPERTIES,
         [](ControllerRangeEditsTest& t) { return t.Record(kAccel)->GetUncommonName(); }, ""},
        {"dynamic mark", kDynamic3, &CScoreEditController::EditDynamicSymbol, IDS_DYNAMIC_SYMBOL_PROPERTIES,
         [](ControllerRangeEditsTest& t) { return t.Symbol<CDynaSymbolChunk>(kDynamic3)->GetText(); }, ""},
        {"tempo word", kTempo2, &CScoreEditController::EditTempoSymbol, IDS_TEMPO_PROPERTIES,
         [](ControllerRangeEditsTest& t) { return t.Symbol<CTempoSymbolChunk>(kTempo2)->GetText(); }, ""},
    };
    size_t steps = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BYTE> before = Save();
        EXPECT_STREQ(row.before, row.text(*this));
        EXPECT_TRUE(Run(row.id, row.edit, [&](Dlg& dlg) {
            // The dialog opens with the element's current text, which is empty for everything here
            // but the "dim." word.
            EXPECT_STREQ(row.before, dlg.m_strName);
            // The blanks at both ends are deliberate: the stored text must come out as "con moto".
            dlg.GetDlgItem(Dlg::kName)->SetWindowText(" con moto ");
            Press(dlg, IDOK);
        }));
        EXPECT_STREQ("con moto", row.text(*this));
        ExpectOneStep(steps++, row.label, before);
    }
}

} // namespace
