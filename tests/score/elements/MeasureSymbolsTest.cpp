// Tempo marks and words, dynamics, expressions, breath and rehearsal marks, pedal marks and their
// visiting copies: records with their version gates, kinds and defaults, tempo arithmetic, the
// controller events of pedals, the links that must not outlive a mark, and whole-part round trips.
#include "app/settings/PropertiesOwner.h"
#include "tests/platform/core/BoxText.h"
#include "platform/core/MessageBox.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/NoteValues.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace measure_symbols_test {

namespace {

using namespace part_records;

// Doubles as the id base of measures in the written parts: the measure of staff s and bar b gets
// kMeasure + 100 * s + b, so staff 1, bar 0 is 1100 and staff 0, bar 1 is 1001. Records that name
// a measure by hand rely on this sum.
constexpr DWORD kMeasure = 1000;

// ---------------------------------------------------------------------------------------------
// Record writers in the file's layout

struct SymbolBase {
    // Id of the measure the element belongs to. On load this field decides where the element ends
    // up, even if another measure's list names it too.
    DWORD measure = kMeasure;
    // Horizontal position inside the bar. A 4/4 bar's content is 0x8000 wide here, so 0x2000
    // stands one quarter note into it. Negative values are legal and are used to place a mark
    // before the content.
    int position = 0x2000;
    DWORD placement = 0x8800c00;
    // Reaches the file from version 582 on; WritePlaced leaves it out for older versions.
    bool hidden = false;
    // Written by WriteSimple and not by WritePlaced, so it has no effect on tempo mark records. It
    // takes two bytes, which leaves room for kinds outside the tables, such as 77 or 65535.
    int kind = 0;
};

// Writes the fields that the records of all these elements share. Field order and byte widths are
// the file layout itself: one byte more or less would shift every field behind it when the record
// is read.
void WritePlaced(CQsnWriteStream& w, const SymbolBase& b, WORD version)
{
    w.Write(b.measure, 4);
    // The cast keeps the two's complement bits, so -0x100 goes out as 0xffffff00 and is read back
    // as -0x100.
    w.Write(static_cast<DWORD>(b.position), 4);
    w.Write(b.placement, 4);
    if (version >= 582) w.Write(b.hidden ? 1 : 0, 1);
}

// The shared fields followed by a two-byte kind. Every record here except the tempo mark starts
// its body with this.
void WriteSimple(CQsnWriteStream& w, const SymbolBase& b, WORD version)
{
    WritePlaced(w, b, version);
    w.Write(static_cast<DWORD>(b.kind), 2);
}

// Builds on WritePlaced directly because a tempo mark has no kind. It carries two hidden flags:
// the one in the base, from version 582 on, and a later one of its own that decides the loaded
// state.
void WriteTempoMarkRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b, int noteValue, int dots, int bpm, bool hidden,
                          bool displayed, WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(TAG_TEMK, id);
    WritePlaced(w, b, version);
    w.Write(static_cast<DWORD>(noteValue), 1);
    w.Write(static_cast<DWORD>(dots), 1);
    w.Write(static_cast<DWORD>(bpm), 2);
    w.Write(hidden ? 1 : 0, 1);
    // The displayed byte exists from version 522 on; a reader given an older record has to supply
    // the value itself, and the gate test expects true.
    if (version >= 522) w.Write(displayed ? 1 : 0, 1);
    w.EndRecord();
}

// Like the tempo mark it ends in a hidden byte of its own, separate from the one in the base. An
// empty text means the word is shown by its kind.
void WriteTempoWordRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b, int bpm, const char* text, bool hidden,
                          WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(TAG_TEMP, id);
    WriteSimple(w, b, version);
    w.Write(static_cast<DWORD>(bpm), 2);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.Write(hidden ? 1 : 0, 1);
    w.EndRecord();
}

// The velocity is stored next to the kind, so a file can carry 33 for a kind whose default is 35,
// and the loaded mark has to keep the 33.
void WriteDynamicsRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b, int velocity, const char* text,
                         WORD version = QSN_CURRENT_VERSION)
{
    w.BeginRecord(TAG_DYNS, id);
    WriteSimple(w, b, version);
    w.Write(static_cast<DWORD>(velocity), 2);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.EndRecord();
}

void WriteExpressionRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b, const char* text)
{
    w.BeginRecord(TAG_EXPR, id);
    WriteSimple(w, b, QSN_CURRENT_VERSION);
    w.WriteCString(CString(text), QSN_CODE_1252);
    w.EndRecord();
}

void WriteBreathRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b)
{
    w.BeginRecord(TAG_BRTH, id);
    WriteSimple(w, b, QSN_CURRENT_VERSION);
    w.EndRecord();
}

void WriteRehearsalRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b, bool hidden)
{
    w.BeginRecord(TAG_FING, id);
    WriteSimple(w, b, QSN_CURRENT_VERSION);
    w.Write(hidden ? 1 : 0, 1);
    w.EndRecord();
}

void WritePedalRecord(CQsnWriteStream& w, DWORD id, const SymbolBase& b)
{
    w.BeginRecord(TAG_PEDL, id);
    WriteSimple(w, b, QSN_CURRENT_VERSION);
    w.EndRecord();
}

// Gives the bytes of the part alone, without a score around it. Comparing two of these results is
// how the tests decide that a load lost nothing and invented nothing.
std::vector<BYTE> SavedPart(CPart& part)
{
    CQsnWriteStream w;
    part.Save(w, false);
    return w.GetBytes();
}

// LoadPart takes a write stream, so the saved bytes are copied into a fresh one first. A null
// result means the load failed, and callers check for it before they use the part.
std::unique_ptr<CPart> Reload(const std::vector<BYTE>& bytes)
{
    CQsnWriteStream w;
    w.WriteBytes(bytes.data(), bytes.size());
    return LoadPart(w);
}

// Follows grid, staff and measure without checks, so the part must have a grid that holds this
// staff and bar. The result still belongs to the part and dies with it.
CMeasure* MeasureAt(const CPart& part, int staff, int bar) { return part.GetGrid()->GetStaff(staff)->GetMeasure(bar); }

// Gives null both when the measure holds no chunk with this tag and when the chunk found is of
// another class, since dynamic_cast passes a null pointer through.
template <class T> T* First(const CMeasure* m, DWORD tag) { return dynamic_cast<T*>(m->FindFirstChunk(tag)); }

// One bar in 4/4 without a grid: the content is 32768 units wide.
struct OneBar {
    // Declared before the measure so that it is destroyed after it: the measure is tied to this
    // bar for its whole life.
    CSystem bar{100};
    CMeasure measure{kMeasure};
    OneBar()
    {
        // With this width a position converts to time by 172032 / 32768: the middle of the bar,
        // 0x4000, lies at time 86016, and one quarter note is 0x2000 wide and 43008 long.
        bar.SetWidth(0x8000);
        measure.SetSystem(&bar, true);
    }
    // Hands the chunk to the measure and returns a plain pointer to it. The pointer is good until
    // the chunk is deleted or the measure goes. The position is set before the chunk is added so
    // that it is already known when the measure takes it into its sorted list.
    template <class T> T* Add(std::unique_ptr<T> chunk, int position)
    {
        chunk->SetPosition(position);
        return static_cast<T*>(measure.AddChunk(std::move(chunk)));
    }
};

// Application settings with the playback defaults the symbols read.
struct AppSettings {
    IPropertiesOwner app;
    // Installs a settings object for the whole process, holding just the given ids. While it
    // exists, new symbols read their default tempo or velocity from it; a test that needs the
    // built-in defaults must therefore make its symbols before this object.
    explicit AppSettings(const std::vector<std::pair<int, int>>& values)
    {
        app.CreateHiddenTree(false);
        for (const auto& [id, value] : values) app.AddInt(id, false, value);
        SetApplicationProperties(&app);
    }
    // Takes the global pointer back before the member app is destroyed, since a destructor's body
    // runs ahead of its members' destruction. Without this, symbols made in later tests would read
    // a dead settings object.
    ~AppSettings() { SetApplicationProperties(nullptr); }
};

class MeasureSymbolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The creators have to be registered before a test reads records, because the chunk
        // factory and the part loader build their objects through them.
        RegisterGridCreators();
        // The message box service is one shared instance. Clearing it here and again in TearDown
        // lets a test count the boxes it caused itself, as the damaged score test does when it
        // expects exactly one.
        CMessageBoxService::Instance().ClearShown();
    }
    void TearDown() override { CMessageBoxService::Instance().ClearShown(); }
};

// ---------------------------------------------------------------------------------------------
// Tempo

TEST_F(MeasureSymbolsTest, TempoArithmetic)
{
    struct Case {
        int noteValue, dots, bpm;
        int length, quarterBpm;
        // changeTo is a new tempo in quarters per minute; storedBpm is what the mark must then
        // hold in its own note value.
        int changeTo, storedBpm;
    };
    // Lengths count 16384 for a quarter note, and a tempo converts by length / 16384. A dotted
    // quarter is 16384 + 8192 = 24576, so 80 of them make 80 * 24576 / 16384 = 120 quarters; going
    // back, 90 quarters become 90 * 16384 / 24576 = 60. The last row shows truncation: 90 * 512 /
    // 16384 is 2.8 and gives 2.
    const Case cases[] = {
        {4, 1, 80, 24576, 120, 90, 60},     // dotted quarter 80 = quarter 120
        {0, 0, 100, 16384, 100, 70, 70},    // code 0 counts as a quarter
        {3, 2, 30, 57344, 105, 140, 40},    // double-dotted half
        {5, 1, 64, 12288, 48, 60, 80},      // dotted eighth
        {1, 0, 10, 131072, 80, 80, 10},     // breve
        {20, 0, 90, 512, 2, 60, 1920},      // a code past the table counts as the shortest value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteValue * 100 + c.dots);
        EXPECT_EQ(GetNoteValueLength(c.noteValue, c.dots), c.length);
        CTempoMarkChunk mark(1);
        mark.SetTempoMark(c.noteValue, c.dots, c.bpm, true);
        EXPECT_EQ(mark.GetQuarterBpm(), c.quarterBpm);
        // The null first argument means that no history records the change. The new tempo alters
        // the beat count alone: note value and dots must come out as they went in, which the last
        // two checks confirm.
        mark.ChangeQuarterBpm(nullptr, c.changeTo);
        EXPECT_EQ(mark.GetBpm(), c.storedBpm);
        EXPECT_EQ(mark.GetNoteValue(), c.noteValue);
        EXPECT_EQ(mark.GetDots(), c.dots);
    }
}

TEST_F(MeasureSymbolsTest, TempoWordKindsDefaultsAndWidths)
{
    struct Case {
        int kind;
        const char* text;
        int storedKind, bpm, width;
        UINT tool;
    };
    // The constructor limits the kind to 1 through 9, so -3 and 0 become 1 and 12 becomes 9. With
    // an empty text the width comes from the kind; with a text it is the number of characters, 21
    // for the valse row. Kinds 1, 4, 6 and 8 give tools counted up from 16518, while kind 9 has
    // 16562.
    const Case cases[] = {
        {-3, "", 1, 30, 5, 16518},  {0, "", 1, 30, 5, 16518},    {4, "", 4, 120, 7, 16521},
        {8, "", 8, 240, 10, 16525}, {9, "", 9, 0, 6, 16562},     {12, "", 9, 0, 6, 16562},
        {6, "Tempo di valse lento!", 6, 180, 21, 16523},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CTempoSymbolChunk word(1, c.kind);
        word.SetText(CString(c.text));
        // SetText alone does not settle the width of a word here; the check below reads it after
        // this call.
        word.UpdateWidth();
        EXPECT_EQ(word.GetKind(), c.storedKind);
        EXPECT_EQ(word.GetBpm(), c.bpm);
        EXPECT_EQ(word.GetWidth(), c.width);
        EXPECT_EQ(word.GetToolId(), c.tool);
    }
    // A kind outside the table (from a file) keeps its width and answers the Allegro tool.
    CTempoSymbolChunk odd(1, 3);
    // SetKind stores the value unchanged, unlike the constructor, because a kind read from a file
    // must survive to the next save. Code that uses the kind as a table index therefore has to
    // handle values past the end.
    odd.SetKind(40);
    odd.UpdateWidth();
    EXPECT_EQ(odd.GetWidth(), 6);
    EXPECT_EQ(odd.GetToolId(), 16522u);

    // The user's settings give the defaults when the application runs.
    AppSettings settings({{1057, 144}, {1067, 0}});
    // Setting 1057 replaces the built-in tempo of kind 5 at the moment the word is constructed.
    EXPECT_EQ(CTempoSymbolChunk(1, 5).GetBpm(), 144);
    EXPECT_EQ(CTempoSymbolChunk(1, 9).GetBpm(), 0);
}

TEST_F(MeasureSymbolsTest, ATempoReportsTheScoresTempo)
{
    // Declared before the score, so it is destroyed after it; the score refers to this document.
    CScoreModelDocumentData document;
    CScore score;
    score.SetDocument(&document);
    ASSERT_TRUE(score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    // Dotted quarter at 80, which is 120 quarters per minute. The word below is of kind 9, whose
    // own tempo is 0, and so it has to answer with the score's tempo converted to quarters.
    score.SetDefaultTempo(4, 1, 80);
    CMeasure* measure = score.GetPart(0)->GetGrid()->GetSystem(0)->GetMeasure(0);
    auto* word = static_cast<CTempoSymbolChunk*>(measure->AddChunk(std::make_unique<CTempoSymbolChunk>(900, 9)));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetQuarterBpm(), 120);
    // Once the word has been given a tempo of its own, that value wins over the score's.
    word->ChangeQuarterBpm(nullptr, 96);
    EXPECT_EQ(word->GetQuarterBpm(), 96);
    // Detached, the word falls back to the default tempo of a new score.
    EXPECT_EQ(CTempoSymbolChunk(1, 9).GetQuarterBpm(), 120);
}

TEST_F(MeasureSymbolsTest, MovingToATimeFindsThePositionBetweenEvents)
{
    struct Case {
        std::vector<std::pair<int, int>> events;   // position, start time
        int time;
        int position;
    };
    // Between two events the position is interpolated by time: 43008 is half of 86016, so it falls
    // halfway from 0x1000 to 0x3000, at 0x2000. Before the first event the bar's start serves as
    // the left neighbour, and after the last one the bar's end, 0x8000 at 172032, as the right.
    // Time 129024 is halfway through that last stretch, which gives 0x3000 + 0x5000 / 2. The
    // extreme row spans 4294967294 positions, more than a signed 32-bit value can hold, and must
    // still give the exact result.
    const Case cases[] = {
        {{}, 86016, 16384},
        {{}, 172032, 32768},
        {{}, 0, 0},
        {{{0x1000, 0}, {0x3000, 86016}}, 43008, 0x2000},
        {{{0x1000, 0}, {0x3000, 86016}}, 86016, 0x3000},
        {{{0x1000, 0}, {0x3000, 86016}}, 129024, 0x3000 + 0x2800},
        {{{0x1000, 43008}}, 21504, 0x800},
        // Values a file may hold: the product does not fit 64 bits.
        {{{-2147483647, 0}, {2147483647, 2147483647}}, 2147483646, 2147483645},
    };
    // Each element moves in a bar of its own: a move recomputes the bar's times, which would
    // replace the hand-set start times of these voiceless events.
    for (const Case& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(std::to_string(c.time) + (kind == 0 ? " mark" : " word"));
            OneBar b;
            for (const auto& [position, start] : c.events) {
                // The ids count up from 500 by the number of chunks already present, which keeps
                // them distinct in the bar and away from the moved elements' 900 and 901.
                auto event = std::make_unique<CVerticalEventChunk>(500 + static_cast<DWORD>(b.measure.GetChunkCount()));
                event->SetStartTime(start);
                b.Add(std::move(event), position);
            }
            // The start position 0x7000 differs from every expected result, so an element that did
            // not move at all cannot pass. The casts to the base class give both branches of the
            // conditional a common type.
            CMeasureChunk* moved = kind == 0 ? static_cast<CMeasureChunk*>(b.Add(std::make_unique<CTempoMarkChunk>(900), 0x7000))
                                             : static_cast<CMeasureChunk*>(b.Add(std::make_unique<CTempoSymbolChunk>(901, 2), 0x7000));
            if (kind == 0) static_cast<CTempoMarkChunk*>(moved)->MoveToTime(nullptr, nullptr, c.time);
            else static_cast<CTempoSymbolChunk*>(moved)->MoveToTime(nullptr, nullptr, c.time);
            EXPECT_EQ(moved->GetPosition(), c.position);
            // The list stays sorted by position.
            for (int i = 1; i < b.measure.GetChunkCount(); ++i)
                EXPECT_LE(b.measure.GetChunk(i - 1)->GetPosition(), b.measure.GetChunk(i)->GetPosition());
        }
    }
    // Without a measure nothing moves.
    CTempoMarkChunk detached(1);
    // A mark outside a measure has no neighbours or bar width to calculate from, so MoveToTime
    // must leave its position as it is.
    detached.SetPosition(0x100);
    detached.MoveToTime(nullptr, nullptr, 86016);
    EXPECT_EQ(detached.GetPosition(), 0x100);
}

TEST_F(MeasureSymbolsTest, TempoRecordGates)
{
    struct Case {
        const char* what;
        WORD version;
        bool hiddenBase, hiddenLast, displayed;
        bool expectHidden, expectDisplayed;
    };
    // Each row writes a record as its version lays it out and reads it as that version. A reader
    // that used the wrong gate would take a byte too many or too few, and the note value, dots and
    // tempo checked below would come out shifted. In the second row the base says hidden and the
    // last byte says visible, and the last byte wins.
    const Case cases[] = {
        {"current", 585, false, true, false, true, false},
        {"the last hidden byte counts", 585, true, false, true, false, true},
        {"no displayed byte before 522", 521, false, false, false, false, true},
        {"no base hidden byte before 582", 560, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQsnWriteStream w;
        // The placement 0xc00 has the staff bit 0x8000000 unset. The loaded mark must show
        // 0x8000c00, so reading adds the bit where the file lacks it.
        SymbolBase base{kMeasure, -0x100, 0x0000c00, c.hiddenBase};
        WriteTempoMarkRecord(w, 900, base, 5, 1, 300, c.hiddenLast, c.displayed, c.version);
        CQsnReadStream r(w, nullptr);
        // The version has to be set before the factory runs, because it decides which optional
        // bytes the reader expects.
        r.SetVersion(c.version);
        CScoreObjectOwners list;
        ASSERT_TRUE(QsnChunkFactory(r, list));
        ASSERT_EQ(list.size(), 1u);
        auto* mark = dynamic_cast<CTempoMarkChunk*>(list[0].get());
        ASSERT_NE(mark, nullptr);
        // Read without a part around it, the mark has no measure to join yet, so it keeps the
        // measure's id from the record for a later step.
        EXPECT_EQ(mark->GetPendingMeasureId(), kMeasure);
        EXPECT_EQ(mark->GetPosition(), -0x100);
        EXPECT_EQ(mark->GetVerticalPlacement(), 0x8000c00u);   // own staff added
        EXPECT_EQ(mark->GetNoteValue(), 5);
        EXPECT_EQ(mark->GetDots(), 1);
        EXPECT_EQ(mark->GetBpm(), 300);
        EXPECT_EQ(mark->IsHidden(), c.expectHidden);
        EXPECT_EQ(mark->IsDisplayed(), c.expectDisplayed);
    }
}

// ---------------------------------------------------------------------------------------------
// Dynamics, expression, breath and rehearsal marks

TEST_F(MeasureSymbolsTest, DynamicsKinds)
{
    struct Case {
        int kind;
        int storedKind, velocity, width;
        UINT tool;
    };
    // The constructor limits the kind to 0 through 15: -1 becomes 0 and 20 becomes 15. The
    // velocity does not rise evenly with the kind (11 has 110 but 10 has 115), so it has to come
    // from a table and not from arithmetic.
    const Case cases[] = {
        {-1, 0, 0, 2, 16513}, {1, 1, 0, 2, 16513},    {3, 3, 45, 3, 16508},  {5, 5, 65, 1, 16510},
        {10, 10, 115, 2, 16514}, {11, 11, 110, 2, 16513}, {13, 13, 35, 4, 16554}, {14, 14, 125, 3, 16555},
        {20, 15, 80, 2, 16558},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDynaSymbolChunk mark(1, c.kind);
        EXPECT_EQ(mark.GetKind(), c.storedKind);
        EXPECT_EQ(mark.GetVelocity(), c.velocity);
        EXPECT_EQ(mark.GetWidth(), c.width);
        EXPECT_EQ(mark.GetToolId(), c.tool);
        // Tool 16515 matches a dynamics mark of any kind tried here, while its neighbour 16516
        // matches none of them. The pair pins the upper edge of the range that belongs to
        // dynamics.
        EXPECT_TRUE(mark.MatchesTool(TOOL_FLAG_PALETTE, 16515, 0));
        EXPECT_FALSE(mark.MatchesTool(TOOL_FLAG_PALETTE, 16516, 0));
    }
    // The velocity of a kind is the user's setting when the application runs.
    AppSettings settings({{1046, 77}});
    // Kind 20 is limited to 15 before the setting is looked up, so 1046 is the setting that
    // belongs to kind 15.
    EXPECT_EQ(CDynaSymbolChunk(1, 20).GetVelocity(), 77);

    // A custom text sets the width; clearing it gives the kind's width again.
    CDynaSymbolChunk p(1, 5);
    // Unlike a tempo word or an expression, a dynamics mark brings its width up to date inside
    // SetText, with no call to UpdateWidth.
    p.SetText(CString("dolce"));
    EXPECT_EQ(p.GetWidth(), 5);
    p.SetText(CString());
    EXPECT_EQ(p.GetWidth(), 1);
    // Changes the velocity alone; the kind, and with it the look of the mark, is not touched.
    p.ChangeVolume(nullptr, 99);
    EXPECT_EQ(p.GetVelocity(), 99);

    // An expression keeps its width until UpdateWidth runs.
    CExpressionChunk expression(2);
    expression.SetText(CString("espressivo"));
    EXPECT_EQ(expression.GetWidth(), 2);
    expression.UpdateWidth();
    EXPECT_EQ(expression.GetWidth(), 10);

    EXPECT_EQ(CBreathChunk(3).GetWidth(), 1);
    CRehearsalChunk rehearsal(4, 7);
    EXPECT_EQ(rehearsal.GetWidth(), 3);
    EXPECT_EQ(rehearsal.GetExtentAbove(), 3);
    EXPECT_EQ(rehearsal.GetExtentBelow(), 1);
    EXPECT_EQ(rehearsal.GetToolId(), 16543u);
    // As with the tempo words, SetKind takes the value as it is, and the tool lookup must answer
    // with a fallback instead of reading past its table.
    rehearsal.SetKind(300);   // out of range from a file
    EXPECT_EQ(rehearsal.GetToolId(), 16545u);
}

TEST_F(MeasureSymbolsTest, ToolMatching)
{
    CTempoMarkChunk mark(1);
    CTempoSymbolChunk word(2, 1);
    CDynaSymbolChunk dynamics(3, 5);
    CExpressionChunk expression(4);
    CBreathChunk breath(5);
    CRehearsalChunk rehearsal(6, 0);
    CPedalChunk pedal(7, 1);
    // The order matters: each row's expected list is matched to these elements by index.
    const std::vector<const CChunk*> all = {&mark, &word, &dynamics, &expression, &breath, &rehearsal, &pedal};
    struct Case {
        DWORD flags;
        UINT tool;
        DWORD extra;
        std::vector<bool> expected;   // in the order of `all`
    };
    // The first five rows use tool 0 and show what the flags select by themselves; TOOL_FLAG_ANY
    // leaves out breath, rehearsal mark and pedal. The others name a tool. A tempo word of kind 1
    // answers to 16520 and 16562 although its own tool is 16518, and the tempo mark goes along
    // with the tempo words. The last row shows that 16528 selects the tempo mark from the palette
    // but not as a tool.
    const Case cases[] = {
        {0, 0, 1, {true, true, true, true, true, true, true}},
        {TOOL_FLAG_ALL, 0, 0, {true, true, true, true, true, true, true}},
        {TOOL_FLAG_ANY, 0, 0, {true, true, true, true, false, false, false}},
        {TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0, {true, true, true, true, true, true, true}},
        {TOOL_FLAG_PALETTE, 0, 0, {true, true, true, true, true, true, true}},
        {TOOL_FLAG_PALETTE, 16528, 0, {true, false, false, false, false, false, false}},
        {TOOL_FLAG_PALETTE, 16562, 0, {true, true, false, false, false, false, false}},
        {TOOL_FLAG_PALETTE, 16520, 0, {true, true, false, false, false, false, false}},
        {TOOL_FLAG_TOOL, 16510, 0, {false, false, true, false, false, false, false}},
        {TOOL_FLAG_TOOL, 16563, 0, {false, false, false, true, false, false, false}},
        {TOOL_FLAG_PALETTE, 16551, 0, {false, false, false, false, true, false, false}},
        {TOOL_FLAG_PALETTE, 16545, 0, {false, false, false, false, false, true, false}},
        {TOOL_FLAG_PALETTE, 16533, 0, {false, false, false, false, false, false, true}},
        {TOOL_FLAG_TOOL, 16528, 0, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.tool));
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->MatchesTool(c.flags, c.tool, c.extra), c.expected[i]) << i;
    }
}

TEST_F(MeasureSymbolsTest, NoMeasureKeepsALinkToAGoneDynamicsMark)
{
    CSystem bar{100};
    auto first = std::make_unique<CMeasure>(1000);
    CMeasure second(1001);
    // The mark belongs to the first measure, yet other measures may link to it. These links own
    // nothing, so each side has to tell the other when it goes.
    auto* mark = static_cast<CDynaSymbolChunk*>(first->AddChunk(std::make_unique<CDynaSymbolChunk>(900, 7)));
    first->SetStartDynamics(mark);
    first->SetEndDynamics(mark);
    second.SetStartDynamics(mark);
    // The mark keeps two separate lists of measures. The first measure stands in both because it
    // starts and ends with this mark; the second one stands in the starting list alone.
    EXPECT_EQ(mark->GetUsers(CDynaSymbolChunk::USERS_STARTING).size(), 2u);
    EXPECT_EQ(mark->GetUsers(CDynaSymbolChunk::USERS_ENDING).size(), 1u);

    // A measure that goes leaves the mark's lists.
    CMeasure third(1002);
    auto other = std::make_unique<CMeasure>(1003);
    auto* kept = static_cast<CDynaSymbolChunk*>(third.AddChunk(std::make_unique<CDynaSymbolChunk>(901, 3)));
    other->SetEndDynamics(kept);
    // Destroys a measure that links to a mark it does not own. Its destructor must take it off the
    // mark's list, or the mark would later clear a link inside freed memory.
    other.reset();
    EXPECT_TRUE(kept->GetUsers(CDynaSymbolChunk::USERS_ENDING).empty());

    // Deleting the mark clears every measure's link to it.
    EXPECT_TRUE(mark->Delete(nullptr));
    EXPECT_EQ(first->GetStartDynamics(), nullptr);
    EXPECT_EQ(first->GetEndDynamics(), nullptr);
    EXPECT_EQ(second.GetStartDynamics(), nullptr);
    // So does destroying the measure that holds it.
    auto* again = static_cast<CDynaSymbolChunk*>(first->AddChunk(std::make_unique<CDynaSymbolChunk>(902, 8)));
    second.SetEndDynamics(again);
    // Here the mark is destroyed along with its measure and not through Delete, so the clearing of
    // links cannot live in Delete alone.
    first.reset();
    EXPECT_EQ(second.GetEndDynamics(), nullptr);
}

TEST_F(MeasureSymbolsTest, DeletingSymbolsWithoutAHistory)
{
    OneBar b;
    auto* expression = b.Add(std::make_unique<CExpressionChunk>(900), 0x100);
    auto* word = b.Add(std::make_unique<CTempoSymbolChunk>(901, 3), 0x200);
    auto* mark = b.Add(std::make_unique<CTempoMarkChunk>(902), 0x300);
    auto* pedal = b.Add(std::make_unique<CPedalChunk>(903, 1), 0x400);
    auto* breath = b.Add(std::make_unique<CBreathChunk>(904), 0x500);
    EXPECT_EQ(b.measure.GetChunkCount(), 5);
    // Passing no history means that nothing keeps the removed object for an undo. Delete answers
    // true when it removed the element from its measure, and the pointer must not be used
    // afterwards.
    EXPECT_TRUE(expression->Delete(nullptr));
    EXPECT_TRUE(word->Delete(nullptr));
    EXPECT_TRUE(mark->Delete(nullptr));
    EXPECT_TRUE(pedal->Delete(nullptr));
    EXPECT_TRUE(breath->Delete(nullptr));
    EXPECT_EQ(b.measure.GetChunkCount(), 0);
    // Detached symbols delete nothing.
    CDynaSymbolChunk detached(1, 5);
    // Delete has no measure to remove this mark from, so it answers false and the local object
    // stays intact.
    EXPECT_FALSE(detached.Delete(nullptr));

    CExpressionChunk* inserted = InsertExpression(nullptr, &b.measure, 0x1234);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetPosition(), 0x1234);
    // The last argument is the id for the new mark, and the measure must afterwards find the mark
    // under that id.
    CTempoMarkChunk* tempo = InsertTempoMark(nullptr, &b.measure, 0x2000, 950);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetId(), 950u);
    EXPECT_EQ(b.measure.FindChunkById(950), tempo);
}

// ---------------------------------------------------------------------------------------------
// Pedals

TEST_F(MeasureSymbolsTest, PedalControllerEvents)
{
    struct Case {
        int kind;
        std::vector<int> voices, values;
        UINT tool;
        int width;
    };
    // A pedal that goes down (kind 1) sends two events to each of the four voices, first 0 and
    // then 127, which makes eight and releases a pedal still held before pressing it again. A
    // release sends one 0 per voice. Kind 7 is outside the known kinds and behaves as a release.
    const Case cases[] = {
        {1, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 127, 0, 127, 0, 127, 0, 127}, 16532, 3},
        {0, {0, 1, 2, 3}, {0, 0, 0, 0}, 16533, 2},
        {7, {0, 1, 2, 3}, {0, 0, 0, 0}, 16533, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OneBar b;
        auto* pedal = b.Add(std::make_unique<CPedalChunk>(900, c.kind), 0x4000);
        ASSERT_EQ(pedal->GetControlCount(), static_cast<int>(c.voices.size()));
        for (int i = 0; i < pedal->GetControlCount(); ++i) {
            EXPECT_EQ(pedal->GetControlVoice(i), c.voices[static_cast<size_t>(i)]);
            EXPECT_EQ(pedal->GetControlValue(i), c.values[static_cast<size_t>(i)]);
            // 64 is the MIDI controller number of the sustain pedal.
            EXPECT_EQ(pedal->GetControlNumber(i), 64);
            // The time follows from the position: 0x4000 is half of the 0x8000 wide bar, so it is
            // half of 172032.
            EXPECT_EQ(pedal->GetControlTime(i), 86016);
        }
        EXPECT_EQ(pedal->GetToolId(), c.tool);
        pedal->UpdateWidth();
        EXPECT_EQ(pedal->GetWidth(), c.width);
        // Without a grid there are no neighbouring staves, so no copies exist. The move below has
        // to work in that state too.
        EXPECT_EQ(pedal->GetVisitingCount(), 0);
        // The last argument is the new time: 43008 of 172032 is a quarter of the bar, which puts
        // the pedal at 0x2000.
        pedal->FollowEventMove(nullptr, nullptr, 0, 43008);
        EXPECT_EQ(pedal->GetPosition(), 0x2000);
    }
}

constexpr DWORD kGrand = CStaff::GROUP_GRAND;
// Grouping flags of a staff that opens a group. Together with kGrand for a middle staff and
// kGrandLast for the closing one they describe a run of staves; the tests use 7 for a staff that
// is in no such group.
constexpr DWORD kGrandFirst = CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_START;
constexpr DWORD kGrandLast = CStaff::GROUP_GRAND | CStaff::GROUP_GRAND_END;

// Three staves and two bars; the pedal 900 stands in bar 1 of the staff `pedalStaff`.
std::unique_ptr<CPart> LoadPedalGrid(const std::vector<DWORD>& grouping, int pedalStaff, int kind = 0)
{
    // Indexed by bar, then staff, and each entry lists the ids of that measure's chunks. Bar 0
    // stays empty, so a copy that landed in the wrong bar would be noticed.
    std::vector<std::vector<std::vector<DWORD>>> chunks(2);
    chunks[1].resize(grouping.size());
    chunks[1][static_cast<size_t>(pedalStaff)] = {900};
    CQsnWriteStream w;
    WriteGridPart(w, grouping, chunks, [&](CQsnWriteStream& x) {
        // The measure id must point to the same staff and bar as the list above. For pedalStaff 1
        // it is 1000 + 100 + 1 = 1101.
        WritePedalRecord(x, 900, {kMeasure + 100 * static_cast<DWORD>(pedalStaff) + 1, 0x3000, 0x87ff900, false, kind});
    });
    return LoadPart(w);
}

TEST_F(MeasureSymbolsTest, PedalCopiesInTheStavesOfItsGroup)
{
    struct Case {
        const char* what;
        std::vector<DWORD> grouping;
        int pedalStaff;
        std::vector<int> copiesIn;   // staves whose bar-1 measure holds a copy
    };
    // A copy goes to every other staff of the pedal's group and to none outside it. In the fifth
    // row the third staff carries group flags too, but it starts a group of its own and gets no
    // copy. The last row has no staff with the start flag, and the two members still count as one
    // group.
    const Case cases[] = {
        {"no group", {7, 7, 7}, 0, {}},
        {"upper staff of a two-staff group", {kGrandFirst, kGrandLast, 7}, 0, {1}},
        {"lower staff of a two-staff group", {kGrandFirst, kGrandLast, 7}, 1, {0}},
        {"middle of three", {kGrandFirst, kGrand, kGrandLast}, 1, {0, 2}},
        {"group ends above the third staff", {kGrandFirst, kGrandLast, kGrandFirst | CStaff::GROUP_GRAND_END}, 0, {1}},
        {"member flags without a start", {kGrand, kGrand, 7}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto part = LoadPedalGrid(c.grouping, c.pedalStaff);
        ASSERT_NE(part, nullptr);
        auto* pedal = First<CPedalChunk>(MeasureAt(*part, c.pedalStaff, 1), TAG_PEDL);
        ASSERT_NE(pedal, nullptr);
        EXPECT_EQ(pedal->GetVisitingCount(), static_cast<int>(c.copiesIn.size()));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(MeasureAt(*part, k, 0)->GetChunkCount(), 0);
            // Looks for a copy in each staff, including the pedal's own, where none may stand
            // since the mark itself is there.
            const auto* copy = First<CVisitingPedalChunk>(MeasureAt(*part, k, 1), TAG_PDV);
            const bool expected = std::find(c.copiesIn.begin(), c.copiesIn.end(), k) != c.copiesIn.end();
            ASSERT_EQ(copy != nullptr, expected) << k;
            if (!copy) continue;
            EXPECT_EQ(copy->GetOwner(), pedal);
            EXPECT_EQ(copy->GetPosition(), 0x3000);
            EXPECT_EQ(copy->GetKind(), pedal->GetKind());
            // A copy answers with tool 0: it is no element that the user can pick a tool for, but
            // a reflection of its mark.
            EXPECT_EQ(copy->GetToolId(), 0u);
            EXPECT_EQ(pedal->FindVisitingPedal(part->GetGrid()->GetStaff(k)), copy);
            // Not even its id is written: the measure's list names stored elements only.
            CQsnWriteStream measureRecords;
            MeasureAt(*part, k, 1)->Save(measureRecords, false);
            // One record is the measure itself, so the copy has added none.
            EXPECT_EQ(RecordTags(measureRecords).size(), 1u) << k;
            const std::vector<BYTE> bytes = measureRecords.GetBytes();
            // Ids are written with the highest byte first, so the search pattern is built in that
            // order.
            const BYTE id[4] = {static_cast<BYTE>(copy->GetId() >> 24), static_cast<BYTE>(copy->GetId() >> 16),
                                static_cast<BYTE>(copy->GetId() >> 8), static_cast<BYTE>(copy->GetId())};
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(id), std::end(id)), bytes.end()) << k;
        }
        // The copies are never written, and a reload makes them again: the same bytes.
        const auto saved = SavedPart(*part);
        CQsnWriteStream records;
        records.WriteBytes(saved.data(), saved.size());
        for (DWORD tag : RecordTags(records)) EXPECT_NE(tag, TAG_PDV);
        auto reloaded = Reload(saved);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(First<CPedalChunk>(MeasureAt(*reloaded, c.pedalStaff, 1), TAG_PEDL)->GetVisitingCount(),
                  static_cast<int>(c.copiesIn.size()));
        // Equal bytes after the second save show that the copies leave no trace in the file,
        // neither as records nor through the ids they take up while the part is loaded.
        EXPECT_EQ(SavedPart(*reloaded), saved);
    }
}

TEST_F(MeasureSymbolsTest, PedalCopiesFollowTheMark)
{
    auto part = LoadPedalGrid({kGrandFirst, kGrandLast, 7}, 0, 1);
    ASSERT_NE(part, nullptr);
    CMeasure* lower = MeasureAt(*part, 1, 1);
    auto* pedal = First<CPedalChunk>(MeasureAt(*part, 0, 1), TAG_PEDL);
    ASSERT_NE(pedal, nullptr);
    ASSERT_EQ(pedal->GetVisitingCount(), 1);
    // The list entry is a plain pointer; the copy itself belongs to the measure of the lower
    // staff. It dies when the copies are relinked, so it is not used after the group changes
    // below.
    CVisitingPedalChunk* copy = pedal->GetVisiting(0);
    // A copy passes a MIDI move to its mark.
    copy->FollowEventMove(nullptr, nullptr, 0, 43008);
    EXPECT_EQ(pedal->GetPosition(), 0x2000);
    EXPECT_EQ(copy->GetPosition(), 0x2000);
    // Moving the mark must carry its copies along at once, without a separate update.
    pedal->ChangePosition(nullptr, 0x5000);
    EXPECT_EQ(copy->GetPosition(), 0x5000);

    // A staff that leaves the group loses its copy on the next update.
    part->GetGrid()->GetStaff(1)->SetGroupingFlags(7);
    part->GetGrid()->GetStaff(0)->RelinkPedals();
    EXPECT_EQ(pedal->GetVisitingCount(), 0);
    EXPECT_EQ(lower->FindFirstChunk(TAG_PDV), nullptr);

    // Without a measure in the staff's slot no copy is made.
    part->GetGrid()->GetStaff(1)->SetGroupingFlags(kGrandLast);
    CStaff* staff = part->GetGrid()->GetStaff(1);
    // Empties the slot and passes the measure to the test, which has to put it back with
    // SetMeasure. Until then the pedal meets a staff that belongs to its group but has no measure
    // in this bar.
    CMeasure* taken = staff->TakeMeasure(1, true);
    ASSERT_EQ(taken, lower);
    pedal->UpdateVisitingPedals();
    EXPECT_EQ(pedal->GetVisitingCount(), 0);
    // Asking for a copy directly must give null in this state, and must not reach through the
    // empty slot.
    EXPECT_EQ(pedal->CreateVisitingPedal(staff), nullptr);
    staff->SetMeasure(1, taken);
    pedal->UpdateVisitingPedals();
    ASSERT_EQ(pedal->GetVisitingCount(), 1);

    // A copy that goes (its measure deletes it) leaves the mark's list; deleting the mark deletes
    // its copies.
    std::unique_ptr<CMeasureChunk> removed = lower->RemoveChunk(pedal->GetVisiting(0));
    removed.reset();
    EXPECT_EQ(pedal->GetVisitingCount(), 0);
    // The mark does not insist on a copy that was taken away, but the next update makes a new one
    // because the staff is still in the group.
    pedal->UpdateVisitingPedals();
    ASSERT_EQ(pedal->GetVisitingCount(), 1);
    EXPECT_TRUE(pedal->Delete(nullptr));
    EXPECT_EQ(lower->FindFirstChunk(TAG_PDV), nullptr);
    EXPECT_EQ(lower->GetChunkCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Whole records

// Bar 0 of one staff: one element of every kind, with values away from their defaults.
void WriteEveryKind(CQsnWriteStream& w)
{
    // Ids 300 to 308 must agree with kEveryKindIds, and the values are chosen so that a field lost
    // on load would show. The velocities 33 and 66 differ from the defaults 35 and 65 of their
    // kinds, kind 77 lies outside the table, and hidden is set in some records and not in others.
    WriteTempoMarkRecord(w, 300, {kMeasure, -0x200, 0x8800c00, true}, 3, 1, 72, true, false);
    WriteTempoWordRecord(w, 301, {kMeasure, 0x1000, 0x1000c00, false, 9}, 0, "a tempo, poco", false);
    WriteTempoWordRecord(w, 302, {kMeasure, 0x1000, 0x8800c00, false, 77}, 132, "", true);
    WriteDynamicsRecord(w, 303, {kMeasure, 0x2000, 0x8800c00, false, 13}, 33, "");
    WriteDynamicsRecord(w, 304, {kMeasure, 0x2000, 0x8800c00, true, 5}, 66, "subito p");
    WriteExpressionRecord(w, 305, {kMeasure, 0x3000, 0x20000c00, false, 0}, "dolce");
    WriteBreathRecord(w, 306, {kMeasure, 0x8000, 0x8800c00, false, 0});
    WriteRehearsalRecord(w, 307, {kMeasure, 0x0, 0x8801000, false, 4}, true);
    WritePedalRecord(w, 308, {kMeasure, 0x9000, 0x87ff900, false, 1});
}

// The ids that the measure's list names, in the order in which WriteEveryKind writes the records.
const std::vector<DWORD> kEveryKindIds = {300, 301, 302, 303, 304, 305, 306, 307, 308};

TEST_F(MeasureSymbolsTest, EveryKindLoadsAndSavesTheSameBytes)
{
    CQsnWriteStream w;
    WriteGridPart(w, {7}, {{kEveryKindIds}}, WriteEveryKind);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    const CMeasure* m = MeasureAt(*part, 0, 0);
    ASSERT_EQ(m->GetChunkCount(), 9);
    // Each chunk must point back to the measure that holds it; the elements need this link for
    // moves and deletion.
    for (int i = 0; i < m->GetChunkCount(); ++i) EXPECT_EQ(m->GetChunk(i)->GetMeasure(), m);

    auto* mark = dynamic_cast<CTempoMarkChunk*>(m->FindChunkById(300));
    ASSERT_NE(mark, nullptr);
    // Note value 3 with one dot is a dotted half, three quarters long, so 72 of them make 216
    // quarters per minute.
    EXPECT_EQ(mark->GetQuarterBpm(), 72 * 2 * 3 / 2);
    EXPECT_TRUE(mark->IsHidden());
    EXPECT_FALSE(mark->IsDisplayed());
    auto* word = dynamic_cast<CTempoSymbolChunk*>(m->FindChunkById(301));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetKind(), 9);
    EXPECT_EQ(word->GetText(), CString("a tempo, poco"));
    // The width is the text's 13 characters: loading brings it up to date, without a call from the
    // test.
    EXPECT_EQ(word->GetWidth(), 13);
    EXPECT_EQ(word->GetVerticalPlacement(), 0x1000c00u);
    auto* oddWord = dynamic_cast<CTempoSymbolChunk*>(m->FindChunkById(302));
    // The kind from outside the table is kept as read, so that saving writes 77 again.
    EXPECT_EQ(oddWord->GetKind(), 77);
    EXPECT_EQ(oddWord->GetBpm(), 132);
    EXPECT_TRUE(oddWord->IsHidden());
    auto* pppp = dynamic_cast<CDynaSymbolChunk*>(m->FindChunkById(303));
    EXPECT_EQ(pppp->GetVelocity(), 33);
    EXPECT_EQ(pppp->GetWidth(), 4);
    auto* subito = dynamic_cast<CDynaSymbolChunk*>(m->FindChunkById(304));
    EXPECT_EQ(subito->GetWidth(), 8);
    EXPECT_TRUE(subito->IsHidden());
    auto* expression = dynamic_cast<CExpressionChunk*>(m->FindChunkById(305));
    EXPECT_EQ(expression->GetText(), CString("dolce"));
    EXPECT_EQ(expression->GetWidth(), 5);
    EXPECT_NE(dynamic_cast<CBreathChunk*>(m->FindChunkById(306)), nullptr);
    auto* rehearsal = dynamic_cast<CRehearsalChunk*>(m->FindChunkById(307));
    EXPECT_EQ(rehearsal->GetKind(), 4);
    EXPECT_TRUE(rehearsal->IsHidden());
    auto* pedal = dynamic_cast<CPedalChunk*>(m->FindChunkById(308));
    EXPECT_EQ(pedal->GetControlCount(), 8);
    EXPECT_EQ(pedal->GetPosition(), 0x9000);

    const auto saved = SavedPart(*part);
    auto reloaded = Reload(saved);
    ASSERT_NE(reloaded, nullptr);
    // The comparison is between two saves, not with the hand-written input, so what has to hold is
    // that the first save is already in its final form.
    EXPECT_EQ(SavedPart(*reloaded), saved);
}

TEST_F(MeasureSymbolsTest, CutRecordsFailCleanly)
{
    struct Case {
        const char* what;
        std::function<void(CQsnWriteStream&)> write;
    };
    const SymbolBase base{};
    const Case cases[] = {
        {"temk", [&](CQsnWriteStream& w) { WriteTempoMarkRecord(w, 300, base, 4, 0, 120, false, true); }},
        {"temp", [&](CQsnWriteStream& w) { WriteTempoWordRecord(w, 300, base, 100, "Grave", false); }},
        {"dyns", [&](CQsnWriteStream& w) { WriteDynamicsRecord(w, 300, base, 60, "mf cresc."); }},
        {"expr", [&](CQsnWriteStream& w) { WriteExpressionRecord(w, 300, base, "rit."); }},
        {"brth", [&](CQsnWriteStream& w) { WriteBreathRecord(w, 300, base); }},
        {"fing", [&](CQsnWriteStream& w) { WriteRehearsalRecord(w, 300, base, false); }},
        {"pedl", [&](CQsnWriteStream& w) { WritePedalRecord(w, 300, base); }},
    };
    for (const Case& c : cases) {
        CQsnWriteStream whole;
        c.write(whole);
        const std::vector<BYTE> bytes = whole.GetBytes();
        // Cuts off one byte more each round and stops while more than 10 bytes remain. The
        // four-byte tag and the id in bytes 6 to 9 are thus whole in every round, and the damage
        // falls in what comes after them.
        for (size_t cut = 1; cut + 10 < bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + " cut " + std::to_string(cut));
            // The record's length still claims the whole body: the reader runs off the data.
            CQsnWriteStream w;
            w.WriteBytes(bytes.data(), bytes.size() - cut);
            CQsnReadStream r(w, nullptr);
            r.SetVersion(QSN_CURRENT_VERSION);
            CScoreObjectOwners list;
            EXPECT_FALSE(QsnChunkFactory(r, list));
        }
    }
}

TEST_F(MeasureSymbolsTest, ASymbolListedByAnotherMeasureStaysInItsOwn)
{
    CQsnWriteStream w;
    // Both bars list pedal 300, but its record names measure 1001, which is bar 1. The record
    // decides: bar 0 must end up empty, and the pedal must not be held by two measures.
    WriteGridPart(w, {7}, {{{300}}, {{300}}}, [](CQsnWriteStream& x) { WritePedalRecord(x, 300, {kMeasure + 1, 0x1000}); });
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(MeasureAt(*part, 0, 0)->GetChunkCount(), 0);
    ASSERT_EQ(MeasureAt(*part, 0, 1)->GetChunkCount(), 1);
    EXPECT_EQ(MeasureAt(*part, 0, 1)->GetChunk(0)->GetMeasure(), MeasureAt(*part, 0, 1));
}

// The bytes of a score file up to its part record: a score of one part (id 1) whose records the
// caller appends.
std::vector<BYTE> ScoreHead()
{
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    // An empty result stands for failure here and below; ScoreFile would then build a file without
    // a head, and loading it would not give the expected result.
    if (!original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201)) return {};
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    // The four letters of the tag may also occur inside other data, so a hit counts when the bytes
    // 6 to 9 after it spell the id 1, highest byte first. Otherwise the search goes on one byte
    // further.
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    if (at == head.end()) return {};
    // Drops the part record and everything after it, so that hand-written part records can take
    // its place.
    head.erase(at, head.end());
    return head;
}

// Puts the head of a real score before a hand-written part. cut removes that many bytes from the
// end of the part and must not exceed its size; the head stays whole.
std::vector<BYTE> ScoreFile(const std::vector<DWORD>& grouping, const std::vector<std::vector<std::vector<DWORD>>>& chunks,
                            const std::function<void(CQsnWriteStream&)>& records, size_t cut = 0)
{
    CQsnWriteStream w;
    WriteGridPart(w, grouping, chunks, records);
    std::vector<BYTE> bytes = ScoreHead();
    const std::vector<BYTE> body = w.GetBytes();
    bytes.insert(bytes.end(), body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
    return bytes;
}

TEST_F(MeasureSymbolsTest, ThroughTheScoreLoadSymbolsRoundTripAndDamageIsReported)
{
    // Every kind, and a pedal group whose copies are made again after each load.
    const std::vector<BYTE> files[] = {
        ScoreFile({7}, {{kEveryKindIds}}, WriteEveryKind),
        ScoreFile({kGrandFirst, kGrandLast}, {{{}, {900}}}, [](CQsnWriteStream& x) {
            // Measure 1100 is bar 0 of the lower staff, so the copy is expected in the upper one.
            WritePedalRecord(x, 900, {kMeasure + 100, 0x3000, 0x87ff900, false, 1});
        }),
    };
    for (const auto& file : files) {
        // The first load numbers the objects in the order of the hand-written records; from the
        // first save on the order, and so the bytes, stay.
        CScoreModelDocumentData doc1, doc2, doc3;
        // Declared after the documents, so the scores are destroyed first, while their documents
        // still exist.
        CScore first, second, third;
        ASSERT_TRUE(LoadScore(first, doc1, file));
        ASSERT_TRUE(LoadScore(second, doc2, SaveScore(first)));
        const std::vector<BYTE> saved = SaveScore(second);
        ASSERT_TRUE(LoadScore(third, doc3, saved));
        EXPECT_EQ(SaveScore(third), saved);
    }
    CScoreModelDocumentData doc;
    CScore score;
    // Seven bytes are cut from the end. The load has to answer false, report this in a single
    // message box and leave the score without parts, not with the half that could be read.
    EXPECT_FALSE(LoadScore(score, doc, ScoreFile({7}, {{kEveryKindIds}}, WriteEveryKind, 7)));
    ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
    EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted"));
    EXPECT_EQ(score.GetPartCount(), 0);
}

// Writes the score-load seeds of these symbols (run by hand with KANTOREL_WRITE_SEEDS=<folder>).
TEST_F(MeasureSymbolsTest, DISABLED_WriteScoreLoadSeeds)
{
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    // Writes the file first and then loads the same bytes, so that the stated outcome of each seed
    // is checked when it is made. A failed assertion inside returns from the lambda alone, and the
    // remaining seeds are still written.
    auto write = [&](const char* name, const std::vector<DWORD>& grouping, const std::vector<std::vector<std::vector<DWORD>>>& chunks,
                     const std::function<void(CQsnWriteStream&)>& records, size_t cut, bool loads) {
        const std::vector<BYTE> bytes = ScoreFile(grouping, chunks, records, cut);
        const std::string path = std::string(folder) + "/" + name;
        // Binary mode keeps the bytes as they are; text mode would change line feeds on Windows.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CScoreModelDocumentData doc;
        CScore score;
        EXPECT_EQ(LoadScore(score, doc, bytes), loads) << name;
    };
    write("seed_symbols_every_kind.qsn", {7}, {{kEveryKindIds}}, WriteEveryKind, 0, true);
    write("seed_symbols_cut.qsn", {7}, {{kEveryKindIds}}, WriteEveryKind, 7, false);
    // Pedal 900 is in bar 0 of the middle staff (measure 1100) and gets copies above and below;
    // pedal 901 is in bar 1 of the top staff (measure 1001).
    write("seed_symbols_pedal_group.qsn", {kGrandFirst, kGrand, kGrandLast}, {{{}, {900}, {}}, {{901}}}, [](CQsnWriteStream& x) {
        WritePedalRecord(x, 900, {kMeasure + 100, 0x3000, 0x87ff900, false, 1});
        WritePedalRecord(x, 901, {kMeasure + 1, 0x1000, 0x87ff900, false, 0});
    }, 0, true);
    // Both bars list mark 300 and its record names the first, the reverse of the pedal test above.
    write("seed_symbols_listed_twice.qsn", {7}, {{{300}}, {{300}}}, [](CQsnWriteStream& x) {
        WriteDynamicsRecord(x, 300, {kMeasure, 0x1000, 0x8800c00, false, 7}, 85, "");
    }, 0, true);
    // Note value 250, 200 dots and kind 65535 lie far outside their tables. The file must load all
    // the same, so lookups have to limit such values themselves.
    write("seed_symbols_odd_values.qsn", {7}, {{{300, 301}}}, [](CQsnWriteStream& x) {
        WriteTempoMarkRecord(x, 300, {kMeasure, 0x1000}, 250, 200, 65535, false, true);
        WriteTempoWordRecord(x, 301, {kMeasure, 0x1000, 0, false, 65535}, 0, "", false);
    }, 0, true);
}

} // namespace

TEST_F(MeasureSymbolsTest, AGoneMeasureLeavesTheMarksOfItsEventsWhateverTheirOrder)
{
    // Events a0 a1 in the measure that goes, b0 b1 in one that stays; each case names the order in
    // which the events take their marks (mark 0 or 1), and what each mark's list keeps.
    struct Take {
        int event;   // 0, 1: a0, a1; 2, 3: b0, b1
        int mark;
    };
    struct Case {
        const char* name;
        std::vector<Take> takes;
        std::vector<int> kept[2];
    };
    // kept holds event numbers in the order in which the staying events took the mark, and the
    // comparison respects that order. In the interleaved row the mark's list is b0, a0, b1, a1,
    // and removing a0 and a1 must leave b0, b1. The rows vary where the leaving events stand in a
    // list, since removal must not depend on their being neighbours or in measure order.
    const Case cases[] = {
        {"in measure order", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{2, 3}, {}}},
        {"the staying measure first", {{2, 0}, {3, 0}, {0, 0}, {1, 0}}, {{2, 3}, {}}},
        {"interleaved", {{2, 0}, {0, 0}, {3, 0}, {1, 0}}, {{2, 3}, {}}},
        {"reversed within the measure", {{1, 0}, {0, 0}, {2, 0}, {3, 0}}, {{2, 3}, {}}},
        {"two marks", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {{2}, {3}}},
        {"a mark that only the gone measure uses", {{2, 0}, {0, 1}, {1, 1}, {3, 0}}, {{2, 3}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by the test and not by a measure, so that the marks outlive the measure that goes
        // and can be destroyed at a chosen moment.
        std::unique_ptr<CDynaSymbolChunk> marks[2] = {std::make_unique<CDynaSymbolChunk>(900, 5),
                                                      std::make_unique<CDynaSymbolChunk>(901, 8)};
        auto gone = std::make_unique<CMeasure>(1000);
        CMeasure stays(1001);
        CVerticalEventChunk* events[4] = {};
        for (int i = 0; i < 4; ++i) {
            auto event = std::make_unique<CVerticalEventChunk>(static_cast<DWORD>(2000 + i));
            // Gives 0x1000 and 0x2000 in each measure, so that a0 comes before a1 and b0 before
            // b1.
            event->SetPosition(0x1000 * (i % 2 + 1));
            events[i] = static_cast<CVerticalEventChunk*>((i < 2 ? *gone : stays).AddChunk(std::move(event)));
        }
        // Enters the event in the mark's list as well as setting the event's own link. The order
        // of these calls is therefore the order of the list.
        for (const Take& t : c.takes) events[t.event]->SetDynamics(marks[t.mark].get());
        // Destroys a0 and a1 with their measure; both must leave the lists of the marks they took.
        gone.reset();
        for (int m = 0; m < 2; ++m) {
            std::vector<CVerticalEventChunk*> expected;
            for (int e : c.kept[m]) expected.push_back(events[e]);
            EXPECT_EQ(marks[m]->GetGovernedEvents(), expected) << "mark " << m;
        }
        // The marks go before the staying events: each clears the link of every event it kept.
        marks[0].reset();
        marks[1].reset();
        // Reading the links after the marks have gone shows that they are null and do not point to
        // freed marks.
        EXPECT_EQ(events[2]->GetDynamics(), nullptr);
        EXPECT_EQ(events[3]->GetDynamics(), nullptr);
    }
}

}  // namespace measure_symbols_test
