/*
 * Tests the transpose dialog from its stored settings to the closed sheet. Settings are written as
 * hidden properties and loaded back, the key and clef thumbnail is drawn into a recording device
 * context and judged by its calls, and the sheet runs against a script that clicks, scrolls and
 * reads its controls. For a sheet test the fixture registers the properties first, Prepare then
 * fills both pages, and Run shows them until the script presses a closing button. Results are then
 * read from the pages.
 */
#include "ui/scoredlg/ScoreDialogFixture.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/ui/Controls.h"
#include "tools/transpose/TransposeKeyContext.h"
#include "tools/transposedlg/TransposeSettings.h"
#include "tools/transposedlg/TransposeSheet.h"

#include <string>
#include <vector>

namespace {

using scoredlgtest::ScoreDialogTest;
using Type = CTransposeTypePage;
using Limits = CTransposeRangePage;

class COwner : public IPropertiesOwner {};

// The hidden properties as the program registers them.
void RegisterTransposeProperties(IPropertiesOwner& props)
{
    props.CreateSchemaTree(false);
    props.CreateHiddenTree(false);
    // 784 packs the on/off settings into one word, and its default 6 turns on adjusting stems and
    // transposing symbols. The rest hold one number each: 785 the mode, 786 the movement, 787 the
    // semitones, 788 the octaves and 789 the strategy.
    props.AddInt(784, false, 6);
    props.AddInt(785, false, 1);
    props.AddInt(786, false, 2);
    props.AddInt(787, false, 0);
    props.AddInt(788, false, 0);
    props.AddInt(789, false, 1);
}

TEST(TransposeSettingsTest, StoredValuesOutOfRangeTakeTheirDefaults)
{
    // The accepted ranges are mode 0 to 2, movement -1 to 2, semitones -12 to 12 and octaves -2 to
    // 2. A value outside falls back to its default and is not clamped, so 13 semitones load as 0,
    // not 12. The strategy differs: 3 gives the default 1, but -4 gives 0.
    const struct {
        int flags, mode, movement, semitones, octaves, strategy;  // stored
        int wantMode, wantMovement, wantSemitones, wantOctaves, wantStrategy;
    } cases[] = {
        {6, 1, 2, 0, 0, 1, 1, 2, 0, 0, 1},           // first use
        {6, 7, 2, 0, 0, 1, 1, 2, 0, 0, 1},           // a damaged mode
        {6, -1, 5, 20, -3, 3, 1, 2, 0, 0, 1},        // everything out of range
        {6, 2, -1, -12, 2, 0, 2, -1, -12, 2, 0},     // the ends of the ranges stay
        {6, 0, 0, 12, -2, -4, 0, 0, 12, -2, 0},      // a negative strategy reads as 0
        {6, 3, -2, 13, 3, 1, 1, 2, 0, 0, 1},         // one past each end
    };
    for (const auto& c : cases) {
        COwner props;
        RegisterTransposeProperties(props);
        props.SetHiddenInt(784, c.flags);
        props.SetHiddenInt(785, c.mode);
        props.SetHiddenInt(786, c.movement);
        props.SetHiddenInt(787, c.semitones);
        props.SetHiddenInt(788, c.octaves);
        props.SetHiddenInt(789, c.strategy);
        TransposeSettings s;
        s.Load(&props);
        EXPECT_EQ(c.wantMode, s.mode) << c.mode;
        EXPECT_EQ(c.wantMovement, s.movement) << c.movement;
        EXPECT_EQ(c.wantSemitones, s.semitones) << c.semitones;
        EXPECT_EQ(c.wantOctaves, s.octaves) << c.octaves;
        EXPECT_EQ(c.wantStrategy, s.strategy) << c.strategy;
    }
}

TEST(TransposeSettingsTest, FlagsWordRoundTrips)
{
    COwner props;
    RegisterTransposeProperties(props);
    TransposeSettings first;
    first.Load(&props);
    EXPECT_TRUE(first.adjustStems);
    EXPECT_TRUE(first.transposeSymbols);
    EXPECT_FALSE(first.enharmonic || first.askNewChord || first.moveRests);

    // Every setting here differs from its registered default, so one that Save skipped would load
    // back as the default and fail.
    TransposeSettings s;
    s.enharmonic = true;
    s.adjustStems = false;
    s.transposeSymbols = false;
    s.askNewChord = true;
    s.moveRests = true;
    s.mode = 2;
    s.movement = -1;
    s.semitones = -5;
    s.octaves = 1;
    s.strategy = 0;
    s.Save(&props);
    // 0x19 is 1 + 8 + 16 for the three settings that are on; the other two own the bits 2 and 4.
    // Moving a bit would change the meaning of words already stored.
    EXPECT_EQ(0x19, props.GetHiddenInt(784));
    TransposeSettings back;
    back.Load(&props);
    EXPECT_TRUE(back.enharmonic && back.askNewChord && back.moveRests);
    EXPECT_FALSE(back.adjustStems || back.transposeSymbols);
    EXPECT_EQ(2, back.mode);
    EXPECT_EQ(-1, back.movement);
    EXPECT_EQ(-5, back.semitones);
    EXPECT_EQ(1, back.octaves);
    EXPECT_EQ(0, back.strategy);
}

TEST(TransposeSheetNamesTest, KeyLabelsForEveryKey)
{
    // Both lists run from seven flats to seven sharps, so a key is found at index key + 7. The
    // minor name is the relative minor, three fifths further on: key 0 pairs C with A, which is
    // the major name of key 3.
    const char* majors[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
    const char* minors[] = {"Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#"};
    for (int key = -7; key <= 7; ++key) {
        EXPECT_EQ(CString(majors[key + 7]) + " Major", Type::MajorName(key)) << key;
        EXPECT_EQ(CString(minors[key + 7]) + " Minor", Type::MinorName(key)) << key;
    }
}

// ---- the thumbnail as recorded calls ----

struct Glyph {
    int x, y;
    std::string text;
    COLORREF color;
};

// Collects the TextOut calls and checks the font of each on the way. The checks are expectations,
// so a wrong font fails the test but the glyphs are still returned.
std::vector<Glyph> GlyphsOf(const CRecordingDC& dc)
{
    std::vector<Glyph> out;
    for (const GdiCall& call : dc.GetCalls())
        if (call.op == "TextOut") {
            EXPECT_EQ(CString("Velkan11"), call.state.font.face);
            EXPECT_EQ(62, call.state.font.height);
            EXPECT_EQ(SYMBOL_CHARSET, call.state.font.charSet);
            // An opaque background would paint a box behind the glyph and wipe out the staff lines
            // under it.
            EXPECT_EQ(TRANSPARENT, call.state.bkMode);
            out.push_back({static_cast<int>(call.args[0]), static_cast<int>(call.args[1]), std::string(call.text.str()),
                           call.state.textColor});
        }
    return out;
}

// A 160 x 100 control: the staff's left end is at x 2 and its top line at y 30.
constexpr int kLeft = 2;
constexpr int kTop = 30;

TEST(ThumbKeyTest, ClefGlyphsAndOctaveMarksForEveryKind)
{
    // dy is measured from the top staff line. Kinds 3, 4 and 5 use one glyph, each time one line
    // gap of 10 higher. Kinds 6 and 7 repeat the clef of kind 1, and 8 and 9 that of kind 2, with
    // an octave mark placed higher for 6 and 8 and lower for 7 and 9.
    const struct {
        int kind;
        const char* glyph;
        int dy;
        int markDx, markDy;  // 0, 0: no octave mark
    } cases[] = {
        {1, "o", -8, 0, 0},   {2, "p", -28, 0, 0}, {3, "q", -8, 0, 0},   {4, "q", -18, 0, 0}, {5, "q", -28, 0, 0},
        {6, "o", -8, 2, -30}, {7, "o", -8, 22, 28}, {8, "p", -28, 2, -14}, {9, "p", -28, 18, 23},
    };
    for (const auto& c : cases) {
        CThumbKey thumb;
        thumb.SetState(TRANSPOSE_MODE_CLEF, c.kind, 0);
        CRecordingDC dc(160, 100);
        thumb.Draw(dc, CRect(0, 0, 160, 100));
        const std::vector<Glyph> glyphs = GlyphsOf(dc);
        const size_t expected = c.markDx || c.markDy ? 2 : 1;
        ASSERT_EQ(expected, glyphs.size()) << c.kind;
        EXPECT_EQ(kLeft + 2, glyphs[0].x) << c.kind;
        EXPECT_EQ(kTop + c.dy, glyphs[0].y) << c.kind;
        EXPECT_EQ(c.glyph, glyphs[0].text) << c.kind;
        // The clef is what this mode chooses, so it has the window text color; the key mode draws
        // it gray and gives that color to the accidentals.
        EXPECT_EQ(::GetSysColor(COLOR_WINDOWTEXT), glyphs[0].color) << c.kind;
        if (expected == 2) {
            EXPECT_EQ(kLeft + c.markDx, glyphs[1].x) << c.kind;
            EXPECT_EQ(kTop + c.markDy, glyphs[1].y) << c.kind;
            EXPECT_EQ(".", glyphs[1].text) << c.kind;
        }
    }
}

TEST(ThumbKeyTest, SevenSharpsAndSevenFlatsOnEveryClef)
{
    // Steps above the bottom line of F C G D A E B sharps and B E A D G C F flats; start x.
    const struct {
        // The steps depend on the clef, but an octave mark does not move the signature: kinds 1, 6
        // and 7 have the same values, and so do 2, 8 and 9.
        int kind;
        int startX;
        int sharps[7];
        int flats[7];
    } cases[] = {
        {1, 32, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},   {6, 32, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
        {7, 32, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},   {2, 38, {6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
        {8, 38, {6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},  {9, 38, {6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
        {3, 36, {5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}},   {4, 36, {7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}},
        {5, 36, {2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}},
    };
    for (const auto& c : cases) {
        for (const int key : {7, -7}) {
            CThumbKey thumb;
            thumb.SetState(TRANSPOSE_MODE_KEY, c.kind, key);
            CRecordingDC dc(160, 100);
            thumb.Draw(dc, CRect(0, 0, 160, 100));
            std::vector<Glyph> glyphs = GlyphsOf(dc);
            // The clef (and its octave mark) in gray come first.
            ASSERT_GE(glyphs.size(), 8u) << c.kind;
            EXPECT_EQ(::GetSysColor(COLOR_GRAYTEXT), glyphs[0].color);
            // Kinds 6 to 9 draw nine glyphs and the others eight, so the seven accidentals are
            // taken from the end. The size check above keeps end() - 7 inside the vector.
            glyphs.erase(glyphs.begin(), glyphs.end() - 7);
            for (int i = 0; i < 7; ++i) {
                const Glyph& g = glyphs[static_cast<size_t>(i)];
                const int steps = key > 0 ? c.sharps[i] : c.flats[i];
                EXPECT_EQ(kLeft + c.startX + i * (key > 0 ? 12 : 10), g.x) << c.kind << " " << key << " " << i;
                // One step is half a line gap, 5 pixels, and step 8 is the top line. The glyph's
                // origin lies 40 above its place on the staff, so the first sharp on clef 1, at
                // step 8, is drawn at 30 - 40 = -10.
                EXPECT_EQ(kTop - 40 + 5 * (8 - steps), g.y) << c.kind << " " << key << " " << i;
                EXPECT_EQ(key > 0 ? "r" : "t", g.text);
                EXPECT_EQ(::GetSysColor(COLOR_WINDOWTEXT), g.color);
            }
        }
    }
}

TEST(ThumbKeyTest, StaffLinesAndPitchModeFill)
{
    CThumbKey thumb;
    thumb.SetState(TRANSPOSE_MODE_KEY, 1, 0);
    CRecordingDC dc(160, 100);
    thumb.Draw(dc, CRect(0, 0, 160, 100));
    std::vector<std::string> lines;
    // Only calls that begin with MoveTo or LineTo are kept, so drawing the clef does not disturb
    // the comparison.
    for (const std::string& call : dc.GetCallStrings())
        if (call.rfind("MoveTo", 0) == 0 || call.rfind("LineTo", 0) == 0) lines.push_back(call);
    std::vector<std::string> want;
    for (int i = 0; i < 5; ++i) {
        want.push_back("MoveTo(2," + std::to_string(30 + 10 * i) + ")");
        want.push_back("LineTo(158," + std::to_string(30 + 10 * i) + ")");
    }
    EXPECT_EQ(want, lines);

    // The same thumbnail is reused, so anything left over from the key mode would show. In the
    // pitch mode the whole list of calls is one fill with the button face color.
    thumb.SetState(TRANSPOSE_MODE_PITCH, 1, 3);
    CRecordingDC pitch(160, 100);
    thumb.Draw(pitch, CRect(0, 0, 160, 100));
    EXPECT_EQ((std::vector<std::string>{"FillSolidRect(0,0,160,100," +
                                        std::to_string(::GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) + ")"}),
              pitch.GetCallStrings());
}

// ---- the sheet, answered by script ----

class TransposeSheetTest : public ScoreDialogTest {
protected:
    void SetUp() override
    {
        ScoreDialogTest::SetUp();
        RegisterTransposeProperties(props);
        SetApplicationProperties(&props);
    }
    void TearDown() override
    {
        // Detached first, because props belongs to the fixture and is destroyed with it; a pointer
        // left behind would dangle.
        SetApplicationProperties(nullptr);
        ScoreDialogTest::TearDown();
    }
    // A sheet as the command builds it: settings loaded, a part of bars 1..12 with three staves.
    void Prepare(CTransposeSheet& sheet, bool selection, int startKey = 0, int startClef = 1)
    {
        TransposeSettings settings;
        settings.Load(&props);
        settings.ToPage(sheet.m_type);
        sheet.m_type.SetStart(startKey, startClef);
        // The 1 after the names is the cursor's staff, counted from 0. The part list puts all
        // parts first, so the clef mode later selects entry 2, Viola.
        sheet.m_limits.SetPart(1, 12, {"Violin", "Viola", "Cello"}, 1, selection);
        sheet.m_limits.m_range = selection ? Limits::RANGE_SELECTION : Limits::RANGE_ENTIRE;
        sheet.m_limits.m_from = 1;
        sheet.m_limits.m_through = 12;
    }
    static void Scroll(CTransposeSheet& sheet, UINT code, int pos = 0)
    {
        CWnd* bar = sheet.m_type.GetDlgItem(Type::kChooser);
        // The message goes to the page as the bar's parent, with the code in the low word and the
        // position in the high one. A position of -7 travels as the word 0xFFF9, so the page has
        // to read it back as signed.
        sheet.m_type.SendMessage(WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    }
    static int BarPos(CTransposeSheet& sheet)
    {
        return static_cast<CScrollBar*>(sheet.m_type.GetDlgItem(Type::kChooser))->GetScrollPos();
    }
    COwner props;
};

TEST_F(TransposeSheetTest, FirstUseIsKeyModeClosestWithStemsAndSymbols)
{
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false);
    // The script runs while the sheet is up, and pressing OK ends it. Checks inside it see live
    // controls; those after Run see what the pages kept.
    EXPECT_EQ(IDOK, Run(sheet, [&] {
        CDialog& page = sheet.m_type;
        EXPECT_EQ(CString("Transpose"), [&] {
            CString title;
            sheet.GetWindowText(title);
            return title;
        }());
        EXPECT_TRUE(Checked(page, Type::kKeyMode));
        EXPECT_TRUE(Checked(page, Type::kMoveNotes));
        EXPECT_TRUE(Checked(page, Type::kClosest));
        EXPECT_TRUE(Checked(page, Type::kAdjustStems));
        EXPECT_TRUE(Checked(page, Type::kTransposeSymbols));
        EXPECT_FALSE(Checked(page, Type::kAskNewChord));
        EXPECT_FALSE(Visible(page, Type::kEnharmonic));
        // The list index is the strategy value itself, so the default 1 selects the second entry.
        EXPECT_EQ(1, static_cast<int>(page.SendDlgItemMessage(Type::kStrategy, CB_GETCURSEL, 0, 0)));
        EXPECT_EQ(CString("C Major"), Text(page, Type::kMajorName));
        EXPECT_EQ(CString("A Minor"), Text(page, Type::kMinorName));
        int low = 0, high = 0;
        SpinRange(page, Type::kSemitonesSpin, low, high);
        EXPECT_EQ(-12, low);
        EXPECT_EQ(12, high);
        SpinRange(page, Type::kOctavesSpin, low, high);
        EXPECT_EQ(-2, low);
        EXPECT_EQ(2, high);
        Screenshot("transpose-key-mode");
        ExpectNothingClipped(page);
        sheet.PressButton(PSBTN_OK);
    }));
    EXPECT_EQ(TRANSPOSE_MODE_KEY, sheet.m_type.GetMode());
    EXPECT_EQ(2, sheet.m_type.GetMoveMode());
    EXPECT_EQ(1, sheet.m_type.m_strategy);
}

TEST_F(TransposeSheetTest, ChooserShowsSharpsAtTheTopAndPagesToTheMiddleThenTheEnd)
{
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false, 3);
    Run(sheet, [&] {
        CDialog& page = sheet.m_type;
        // Sharps are at the top of the bar, so its position is minus the key: 3 sharps give -3.
        EXPECT_EQ(-3, BarPos(sheet));
        EXPECT_EQ(CString("A Major"), Text(page, Type::kMajorName));
        // Each row: the scroll code, then the position and key that follow.
        const struct {
            UINT code;
            int pos;
            int key;
            const char* major;
        } steps[] = {
            {SB_PAGEDOWN, 0, 0, "C Major"},  {SB_PAGEDOWN, 7, -7, "Cb Major"}, {SB_PAGEDOWN, 7, -7, "Cb Major"},
            {SB_LINEDOWN, 7, -7, "Cb Major"}, {SB_PAGEUP, 0, 0, "C Major"},     {SB_PAGEUP, -7, 7, "C# Major"},
            {SB_LINEUP, -7, 7, "C# Major"},  {SB_LINEDOWN, -6, 6, "F# Major"},
        };
        // The rows depend on each other, as each starts where the last one stopped. Paging down
        // from -3 goes to 0 and then to the end at 7, not by a fixed amount, and a move past
        // either end leaves the position alone.
        for (const auto& s : steps) {
            Scroll(sheet, s.code);
            EXPECT_EQ(s.pos, BarPos(sheet)) << s.code;
            EXPECT_EQ(s.key, sheet.m_type.GetKey()) << s.code;
            EXPECT_EQ(CString(s.major), Text(page, Type::kMajorName)) << s.code;
        }
        Scroll(sheet, SB_THUMBTRACK, -7);
        EXPECT_EQ(7, sheet.m_type.GetKey());
        EXPECT_EQ(CString("A# Minor"), Text(page, Type::kMinorName));
        Screenshot("transpose-key-mode-seven-sharps");
        // The end-of-thumb notice moves nothing.
        Scroll(sheet, SB_THUMBPOSITION, 2);
        EXPECT_EQ(7, sheet.m_type.GetKey());
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(7, sheet.m_type.GetKey());
    EXPECT_EQ(3, sheet.m_type.GetStartKey());
}

TEST_F(TransposeSheetTest, EnablingPerModeWithAScreenshotOfEach)
{
    const struct {
        int mode;
        // Null takes no screenshot; the first-use test already takes one of the key mode.
        const char* shot;
        bool chooser, octaves, moveNotes, movement, semitones;
    } cases[] = {
        {TRANSPOSE_MODE_CLEF, "transpose-clef-mode", true, true, false, false, false},
        {TRANSPOSE_MODE_KEY, nullptr, true, false, true, true, false},
        {TRANSPOSE_MODE_PITCH, "transpose-pitch-mode", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        CTransposeSheet sheet(&frame);
        Prepare(sheet, false);
        Run(sheet, [&] {
            CDialog& page = sheet.m_type;
            // The ids of the three mode buttons follow the order of the mode values, so adding the
            // mode picks its button. Reordering either set would click the wrong one.
            Click(page, Type::kClefMode + c.mode);
            EXPECT_EQ(c.mode, sheet.m_type.GetMode());
            for (int id : {Type::kChooser, Type::kMajorName, Type::kMinorName})
                EXPECT_EQ(c.chooser, Enabled(page, id)) << c.mode << " " << id;
            for (int id : {Type::kOctaves, Type::kOctavesSpin})
                EXPECT_EQ(c.octaves, Enabled(page, id)) << c.mode << " " << id;
            EXPECT_EQ(c.moveNotes, Enabled(page, Type::kMoveNotes)) << c.mode;
            for (int id : {Type::kClosest, Type::kUp, Type::kDown})
                EXPECT_EQ(c.movement, Enabled(page, id)) << c.mode << " " << id;
            for (int id : {Type::kSemitones, Type::kSemitonesSpin})
                EXPECT_EQ(c.semitones, Enabled(page, id)) << c.mode << " " << id;
            EXPECT_EQ(c.mode, sheet.m_type.Thumb().GetMode());
            if (c.shot) Screenshot(c.shot);
            sheet.PressButton(PSBTN_CANCEL);
        });
    }
    // The ask box follows the symbols box; movement off disables its three choices.
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false);
    Run(sheet, [&] {
        CDialog& page = sheet.m_type;
        EXPECT_TRUE(Enabled(page, Type::kAskNewChord));
        Click(page, Type::kTransposeSymbols);
        EXPECT_FALSE(Enabled(page, Type::kAskNewChord));
        Click(page, Type::kMoveNotes);
        EXPECT_FALSE(Enabled(page, Type::kClosest));
        EXPECT_EQ(0, sheet.m_type.GetMoveMode());
        // Movement has to be on again before a direction is clicked, since the choices are
        // disabled without it.
        Click(page, Type::kMoveNotes);
        Click(page, Type::kDown);
        EXPECT_EQ(-1, sheet.m_type.GetMoveMode());
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(-1, sheet.m_type.GetMoveMode());
    EXPECT_EQ(0, sheet.m_type.m_transposeSymbols);
}

TEST_F(TransposeSheetTest, LeavingKeyModeAndComingBackRestoresTheChosenKey)
{
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false, -2, 2);
    Run(sheet, [&] {
        CDialog& page = sheet.m_type;
        Scroll(sheet, SB_THUMBTRACK, -4);  // E major
        EXPECT_EQ(4, sheet.m_type.GetKey());
        Click(page, Type::kClefMode);
        // The clef mode shows the starting key with the clef chosen so far.
        EXPECT_EQ(2, BarPos(sheet));
        EXPECT_EQ(2, sheet.m_type.GetClef());
        EXPECT_EQ(CString("Bb Major"), Text(page, Type::kMajorName));
        Scroll(sheet, SB_LINEDOWN);
        EXPECT_EQ(3, sheet.m_type.GetClef());
        Click(page, Type::kKeyMode);
        // The key mode comes back with 4, the key chosen by dragging, and not with the starting
        // key -2. The chosen clef 3 is kept in the same way below.
        EXPECT_EQ(4, sheet.m_type.GetKey());
        EXPECT_EQ(CString("E Major"), Text(page, Type::kMajorName));
        Click(page, Type::kClefMode);
        EXPECT_EQ(3, sheet.m_type.GetClef());
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(TRANSPOSE_MODE_CLEF, sheet.m_type.GetMode());
    EXPECT_EQ(3, sheet.m_type.GetClef());
}

TEST_F(TransposeSheetTest, LimitsPageRangesPartsAndVoices)
{
    // With a selection the sheet starts on the selected area, and the part list is disabled until
    // another range is chosen; without one, that choice itself is disabled.
    for (const bool selection : {false, true}) {
        CTransposeSheet sheet(&frame);
        Prepare(sheet, selection);
        Run(sheet, [&] {
            sheet.SetActivePage(1);
            CDialog& page = sheet.m_limits;
            EXPECT_EQ(selection, Enabled(page, Limits::kSelectedArea));
            EXPECT_EQ(selection, Checked(page, Limits::kSelectedArea));
            EXPECT_EQ(!selection, Checked(page, Limits::kEntireScore));
            EXPECT_EQ(!selection, Enabled(page, Limits::kPart));
            EXPECT_FALSE(Enabled(page, Limits::kFrom));
            EXPECT_EQ(4, static_cast<int>(page.SendDlgItemMessage(Limits::kPart, CB_GETCOUNT, 0, 0)));
            // The key mode starts at all parts.
            EXPECT_EQ(0, static_cast<int>(page.SendDlgItemMessage(Limits::kPart, CB_GETCURSEL, 0, 0)));
            EXPECT_FALSE(Enabled(page, Limits::kVoice));
            if (!selection) Screenshot("transpose-limits");
            Click(page, Limits::kMeasures);
            EXPECT_TRUE(Enabled(page, Limits::kFrom));
            EXPECT_TRUE(Enabled(page, Limits::kThroughSpin));
            EXPECT_TRUE(Enabled(page, Limits::kPart));
            sheet.PressButton(PSBTN_CANCEL);
        });
    }
    // The voice list: only in the pitch mode with one part chosen; the clef mode starts at the
    // cursor's staff.
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false);
    Run(sheet, [&] {
        Click(sheet.m_type, Type::kClefMode);
        sheet.SetActivePage(1);
        CDialog& page = sheet.m_limits;
        EXPECT_EQ(2, static_cast<int>(page.SendDlgItemMessage(Limits::kPart, CB_GETCURSEL, 0, 0)));
        EXPECT_FALSE(Enabled(page, Limits::kVoice));
        sheet.SetActivePage(0);
        Command(sheet.m_type, Type::kPitchMode);
        EXPECT_EQ(TRANSPOSE_MODE_PITCH, sheet.m_type.GetMode());
        sheet.SetActivePage(1);
        // Switching to the pitch mode returns the list to all parts, so the entry picked for the
        // clef mode does not stay behind.
        EXPECT_EQ(0, static_cast<int>(page.SendDlgItemMessage(Limits::kPart, CB_GETCURSEL, 0, 0)));
        EXPECT_FALSE(Enabled(page, Limits::kVoice));
        page.SendDlgItemMessage(Limits::kPart, CB_SETCURSEL, 3, 0);
        // CB_SETCURSEL sends no notification on its own, so CBN_SELCHANGE is sent here as a user's
        // choice would; the voice list is enabled in answer to it.
        Command(page, Limits::kPart, CBN_SELCHANGE);
        EXPECT_TRUE(Enabled(page, Limits::kVoice));
        page.SendDlgItemMessage(Limits::kVoice, CB_SETCURSEL, 2, 0);
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(3, sheet.m_limits.m_partChoice);
    EXPECT_EQ(2, sheet.m_limits.m_voiceChoice);
    TransposeSettings saved;
    saved.FromPage(sheet.m_type);
    EXPECT_EQ(TRANSPOSE_MODE_PITCH, saved.mode);
}

TEST_F(TransposeSheetTest, BarsOutsideThePartAreRefusedAndTheSheetStays)
{
    // The message box service is shared, so boxes from earlier tests are cleared before one is
    // counted.
    CMessageBoxService::Instance().ClearShown();
    CTransposeSheet sheet(&frame);
    Prepare(sheet, false);
    bool stayed = false;
    EXPECT_EQ(IDOK, Run(sheet, [&] {
        sheet.SetActivePage(1);
        CDialog& page = sheet.m_limits;
        Click(page, Limits::kMeasures);
        // 13 is one past the last bar. Type here is the fixture's typing function; before :: the
        // same name means the page alias, because functions are ignored in that position.
        Type(page, Limits::kFrom, "13");
        sheet.PressButton(PSBTN_OK);
        // Messages from the button press may still be queued, so they are pumped before looking
        // whether the sheet is there.
        AfxPumpPending();
        stayed = sheet.GetSafeHwnd() != nullptr && CMessageBoxService::Instance().Shown().size() == 1;
        // Bars 3 to 5 lie inside 1 to 12, so the second OK closes the sheet and Run returns IDOK.
        Type(page, Limits::kFrom, "3");
        Type(page, Limits::kThrough, "5");
        sheet.PressButton(PSBTN_OK);
    }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Limits::RANGE_MEASURES, sheet.m_limits.m_range);
    EXPECT_EQ(3, sheet.m_limits.m_from);
    EXPECT_EQ(5, sheet.m_limits.m_through);
}

}  // namespace
