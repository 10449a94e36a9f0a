// Text elements and text measuring: the text record, style changes, measuring blocks and lyric
// syllables with the platform's font metrics, paste with translated styles, and a part holding
// chord symbols and texts that loads and saves the same bytes.
#include "library/data/TextStyles.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/RecordingDC.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TextMeasuring.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/TextMeasurer.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"

#include "../model/PartRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace text_element_test {

namespace {

using namespace part_records;

// Every character advances the same width; the line height is the font's height. The fonts
// asked for are kept.
class CFixedMeasurer : public ITextMeasurer {
public:
    // One entry goes into heights for each width request, so a test can tell how many strings were
    // measured and in which font. The width ignores the font: "abcde" is 500 in any style.
    int GetTextWidth(const LOGFONT& font, const CString& text) override
    {
        heights.push_back(font.lfHeight);
        return text.GetLength() * kAdvance;
    }
    // A negative lfHeight is a character height in GDI, so the sign is dropped: -952 gives a line
    // of 952. Line height requests leave no entry in heights.
    int GetLineHeight(const LOGFONT& font) override { return std::abs(font.lfHeight); }
    static constexpr int kAdvance = 100;
    std::vector<LONG> heights;
};

tagTextLines Block(std::vector<CString> lines, int style) { return tagTextLines{std::move(lines), style}; }

std::vector<BYTE> Bytes(CChunk& chunk)
{
    CQsnWriteStream w;
    chunk.Write(w, false);
    return w.GetBytes();
}

// Writes the record by hand, so the tests compare the class with a fixed layout and not with
// itself. A count of 0 or more replaces the real number of lines, which is how records with a
// wrong count are made.
void WriteTextRecord(CQsnWriteStream& w, DWORD id, DWORD measure, int position, int style, const std::vector<const char*>& lines,
                     int count = -1)
{
    w.BeginRecord(TAG_TEXT, id);
    w.Write(measure, 4);
    // The cast keeps the two's complement bits, so a position left of the bar such as -0x200 goes
    // through the four bytes unchanged.
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(0x08801000, 4);
    w.Write(0, 1);
    w.Write(static_cast<DWORD>(style), 2);
    // Two bytes hold the count, so 0xFFFF is the largest wrong count a case can ask for.
    w.Write(static_cast<DWORD>(count < 0 ? static_cast<int>(lines.size()) : count), 2);
    for (const char* line : lines) w.WriteCString(CString(line), QSN_CODE_1252);
    w.EndRecord();
}

// The part test reads this record back as a chord named "Bmin7" with four strings, so a change to
// these bytes has to be matched there.
void WriteChordRecord(CQsnWriteStream& w, DWORD id, DWORD measure, int position)
{
    w.BeginRecord(TAG_GUCH, id);
    w.Write(measure, 4);
    w.Write(static_cast<DWORD>(position), 4);
    w.Write(0x08800c00, 4);
    w.Write(0, 1);
    w.Write(0x07, 1);
    w.Write(0, 1);
    w.WriteCString(CString("min"), QSN_CODE_1252);
    w.WriteCString(CString("7"), QSN_CODE_1252);
    w.WriteCString(CString(""), QSN_CODE_1252);
    w.Write(0x45, 1);
    w.Write(1, 1);
    for (WORD word : {0x0020, 0x0012, 0x0012, 0x0011}) w.Write(word, 2);
    w.Write(1, 1);
    w.EndRecord();
}

// Gives null both when the factory refuses the stream and when it yields any number of objects but
// one. On success the caller owns the object.
std::unique_ptr<CScoreObject> ParseOne(const CQsnWriteStream& w)
{
    CQsnReadStream r(w, nullptr);
    // The stream holds a bare record with no document head in front, so the version is set by
    // hand, before the factory reads.
    r.SetVersion(QSN_CURRENT_VERSION);
    CScoreObjectOwners list;
    if (!QsnChunkFactory(r, list) || list.size() != 1) return nullptr;
    return std::move(list.front());
}

TEST(TextElement, NewTextWritesOneEmptyLineInStyleZero)
{
    CTextChunk text(5);
    EXPECT_EQ(text.GetVerticalPlacement(), 0x8801000u);
    // -1 is the width before any measuring, which keeps it apart from the width 0 of an empty
    // block.
    EXPECT_EQ(text.GetTextWidth(), -1);
    CQsnWriteStream expected;
    WriteTextRecord(expected, 5, 0, 0, 0, {""});
    EXPECT_EQ(Bytes(text), expected.GetBytes());
}

TEST(TextElement, RecordReadsAsLaidOutAndRejectsCounts)
{
    // Each case goes through the hand-made record, the factory and back to bytes. The two refused
    // cases claim more lines than follow: 65535 for one line, and 3 for two.
    struct Case {
        const char* name;
        int style;
        std::vector<const char*> lines;
        int count;   // -1: the number of lines
        bool loads;
    };
    const Case cases[] = {
        {"three lines", 3, {"one", "", "three"}, -1, true},
        {"no lines", 0, {}, -1, true},
        {"style beyond any table kept as read", 0xFFFF, {"x"}, -1, true},
        {"count beyond the data", 0, {"a"}, 0xFFFF, false},
        {"count one short of the lines", 0, {"a", "b"}, 3, false},
    };
    for (const Case& c : cases) {
        CQsnWriteStream w;
        WriteTextRecord(w, 7, 0, 0x400, c.style, c.lines, c.count);   // detached: saved with measure 0
        auto object = ParseOne(w);
        EXPECT_EQ(object != nullptr, c.loads) << c.name;
        auto* text = dynamic_cast<CTextChunk*>(object.get());
        // Refused cases have nothing more to check, and a case that wrongly failed to load has
        // already been reported above, so the null pointer must not be used below.
        if (!c.loads || !text) continue;
        const tagTextLines block = text->GetTextBlock();
        EXPECT_EQ(block.style, c.style) << c.name;
        ASSERT_EQ(block.lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_STREQ(block.lines[i].GetString(), c.lines[i]) << c.name;
        // Byte equality shows that nothing was normalised on the way, not even style 0xFFFF or an
        // empty line in the middle.
        EXPECT_EQ(Bytes(*text), w.GetBytes()) << c.name;
    }
}

TEST(TextElement, StyleChangesOnlyWhenTheStyleDiffers)
{
    CTextChunk text(1);
    text.SetTextBlock(Block({"a", "b"}, 2));
    // The block is already in style 2, so nothing changes and the result is false. A null
    // transaction is passed throughout this test.
    EXPECT_FALSE(text.ChangeStyle(nullptr, 2));
    EXPECT_TRUE(text.ChangeStyle(nullptr, 4));
    EXPECT_EQ(text.GetStyle(), 4);
    EXPECT_EQ(text.GetTextBlock().lines.size(), 2u);
    EXPECT_FALSE(text.DropStyle(nullptr, 2));   // not its style
    EXPECT_EQ(text.GetStyle(), 4);
    // Dropping works only for the style in use: 4 matches, so the text falls back to style 0 and
    // its lines stay.
    EXPECT_TRUE(text.DropStyle(nullptr, 4));
    EXPECT_EQ(text.GetStyle(), 0);
    EXPECT_STREQ(text.GetTextBlock().lines[1].GetString(), "b");
}

// The width is that of the longest line and the height is the line height times the number of
// lines, an empty line included. In style 3 the lines "ab", "abcde" and "" give 500 by 3 * 952 =
// 2856.
TEST(TextElement, MeasuresTheBlockInItsStyleOrStyleZero)
{
    CETextStyleMgr styles;
    styles.ElementAt(0).font.lfHeight = -20;
    styles.ElementAt(3).font.lfHeight = -10;
    struct Case {
        const char* name;
        int style;
        std::vector<CString> lines;
        int width;
        int height;
        // Placement falls as the item extends downwards, by height * 512 / unit in whole numbers:
        // 2856 * 512 / 200 is 7311, with the remainder cut off.
        int bottom;   // of the item at placement 0x8801000 and a unit of 200
    };
    // Style heights at zoom 100: -20 -> -1905, -10 -> -952.
    const Case cases[] = {
        {"three lines in style 3", 3, {"ab", "abcde", ""}, 500, 3 * 952, 0x8801000 - 3 * 952 * 512 / 200},
        {"style outside the table: style 0", 9, {"abc"}, 300, 1905, 0x8801000 - 1905 * 512 / 200},
        {"negative style: style 0", -1, {"a"}, 100, 1905, 0x8801000 - 1905 * 512 / 200},
        {"no lines", 3, {}, 0, 0, 0x8801000},
    };
    for (const Case& c : cases) {
        CTextChunk text(1);
        text.SetTextBlock(Block(c.lines, c.style));
        CFixedMeasurer measurer;
        // Has to run before the checks below, since the getters and GetItemBounds work from the
        // size it stores in the text.
        text.MeasureText(measurer, &styles);
        EXPECT_EQ(text.GetTextWidth(), c.width) << c.name;
        EXPECT_EQ(text.GetTextHeight(), c.height) << c.name;
        long long right = 0, bottom = 0;
        text.GetItemBounds(1000, 200, right, bottom);
        EXPECT_EQ(right, 1000 + c.width) << c.name;
        EXPECT_EQ(bottom, c.bottom) << c.name;
        // A unit of 0 counts as 1 instead of dividing by zero.
        text.GetItemBounds(1000, 0, right, bottom);
        // With the divisor taken as 1 the full product is subtracted, for instance 2856 * 512 =
        // 1462272.
        EXPECT_EQ(bottom, 0x8801000 - static_cast<long long>(c.height) * 512) << c.name;
    }
}

TEST(TextElement, RealMeasurerUsesTheFontMetrics)
{
    CETextStyleMgr styles;
    const LOGFONT font = TextStyleFont(&styles, 0, 100);
    EXPECT_EQ(font.lfHeight, -1524);   // -16 at 127/100 units per point, three quarters
    CDCTextMeasurer own;
    const int wide = own.GetTextWidth(font, "WWWW");
    const int narrow = own.GetTextWidth(font, "iiii");
    // Exact widths depend on the font the platform picks, so only their order is tested. "WWWW"
    // being wider than "iiii" shows that real glyph widths are used, assuming a proportional font.
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(own.GetTextWidth(font, ""), 0);
    EXPECT_EQ(own.GetLineHeight(font), 1524);
    // The same metrics on a recording DC, which draws nothing while measuring.
    CRecordingDC dc;
    CDCTextMeasurer onDC(&dc);
    EXPECT_EQ(onDC.GetTextWidth(font, "WWWW"), wide);
    EXPECT_TRUE(dc.GetCalls().empty());
    LOGFONT cell = font;
    // A height of 0 asks GDI for a default size, so the line height can't be taken from lfHeight
    // here and has to come from the font's metrics.
    cell.lfHeight = 0;
    EXPECT_GT(onDC.GetLineHeight(cell), 0);
}

// Verses are indexed from 0. Setting verse 4 makes the count 5 even though verse 3 was not set,
// and that gap must measure as 0.
TEST(TextElement, LyricWidthsInTheLyricStyle)
{
    auto event = std::make_unique<CVerticalEventChunk>(1);
    event->SetLyric(tagVeLyric("la", '-', 0), 0);
    // A lone "_" or "-" gets width 0 below, although the fixed measurer would give 100 for one
    // character.
    event->SetLyric(tagVeLyric("_", ' ', 0), 1);
    event->SetLyric(tagVeLyric("-", ' ', 0), 2);
    event->SetLyric(tagVeLyric("longer", ' ', 0), 4);   // verse 3 stays empty
    struct Case {
        const char* name;
        int styleCount;
        LONG height;   // of the font the syllables are measured in
    };
    for (const Case& c : {Case{"lyric style", 5, -952}, Case{"no lyric style: style 0", 1, -1905}}) {
        CETextStyleMgr styles;
        styles.ElementAt(0).font.lfHeight = -20;
        styles.ElementAt(1).font.lfHeight = -10;
        // Cutting the table to one entry removes style 1, which was filled just above, so the
        // syllables fall back to style 0. With five entries style 1 stays and supplies the height
        // -952.
        styles.SetSize(c.styleCount);
        CFixedMeasurer measurer;
        MeasureLyrics(*event, measurer, &styles);
        EXPECT_EQ(event->GetLyricWidth(0), 200) << c.name;
        EXPECT_EQ(event->GetLyricWidth(1), 0) << c.name;
        EXPECT_EQ(event->GetLyricWidth(2), 0) << c.name;
        EXPECT_EQ(event->GetLyricWidth(3), 0) << c.name;
        EXPECT_EQ(event->GetLyricWidth(4), 600) << c.name;
        EXPECT_EQ(event->GetLyricCount(), 5) << c.name;
        EXPECT_STREQ(event->GetLyric(0).text.GetString(), "la") << c.name;
        EXPECT_EQ(event->GetLyric(0).separator, '-') << c.name;
        // Exactly two requests are expected, for "la" and "longer". The signs and the empty verse
        // must not reach the measurer at all.
        EXPECT_EQ(measurer.heights, (std::vector<LONG>{c.height, c.height})) << c.name;
    }
}

// Covers the three ways a pasted text gets its style: 2 is mapped to 7, 3 has no entry in the map
// and becomes 0, and without a filter 3 is kept.
TEST(TextElement, PasteTranslatesTheStyleOrKeepsTheTextInStyleZero)
{
    struct Case {
        const char* name;
        bool withStyles;
        int sourceStyle;
        int pastedStyle;
    };
    const Case cases[] = {
        {"mapped", true, 2, 7},
        {"no mapping: the text stays, style 0", true, 3, 0},
        {"no filter: as it is", false, 3, 3},
    };
    for (const Case& c : cases) {
        CSystem bar(100);
        CMeasure measure(1000);
        measure.SetSystem(&bar, true);
        auto source = std::make_unique<CTextChunk>(5);
        source->SetTextBlock(Block({"Allegro", "ma non troppo"}, c.sourceStyle));
        source->SetPosition(-0x100);
        source->SetVerticalPlacement(0x20801000);
        // The measure takes ownership here, so the text is used through the returned pointer from
        // now on. The local source is empty after the move.
        const CTextChunk* original = static_cast<CTextChunk*>(measure.AddChunk(std::move(source)));
        COperationTransaction direct(nullptr, nullptr, nullptr);
        CPasteAssociationsMap associations;
        CTextPasteStyles styles;
        styles.styleMap = {{2, 7}};
        // The last argument shifts the position: -0x100 + 0x200 gives the 0x100 checked below. The
        // vertical placement is copied unshifted.
        CTextChunk* copy = original->PasteInto(&measure, &direct, &associations, c.withStyles ? &styles : nullptr, 0x200);
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(copy->GetPosition(), 0x100) << c.name;
        EXPECT_EQ(copy->GetVerticalPlacement(), 0x20801000u) << c.name;
        EXPECT_EQ(copy->GetStyle(), c.pastedStyle) << c.name;
        ASSERT_EQ(copy->GetTextBlock().lines.size(), 2u) << c.name;
        EXPECT_STREQ(copy->GetTextBlock().lines[1].GetString(), "ma non troppo") << c.name;
        // The map leads from the id of the source, 5, to the copy, so other pasted objects that
        // refer to the source can find its replacement.
        EXPECT_EQ(associations.Find(5), copy) << c.name;
        if (c.withStyles) {
            // The set collects the style the copy ends up with, not that of the source: 7 for the
            // mapped case and 0 for the unmapped one.
            EXPECT_EQ(styles.usedStyles, (std::set<int>{c.pastedStyle})) << c.name;
        }
    }
}

// A part (id 1) of one staff (10) and one bar (100, measure 1000, barlines 200 and 201).
void WriteOneBar(CQsnWriteStream& w, const std::vector<DWORD>& chunks, const std::function<void(CQsnWriteStream&)>& records)
{
    // The outer braces make a list with one entry per bar, here a single bar. The element records
    // follow the part's own records, and the ids in chunks must match them.
    WriteOneStaffPart(w, {chunks});
    records(w);
}

void WriteChordsAndTexts(CQsnWriteStream& w)
{
    // The records are not in order of position: 0x1000, then -0x200, then 0x9000. The load test
    // relies on this to show that the measure sorts its elements.
    WriteChordRecord(w, 300, 1000, 0x1000);
    WriteTextRecord(w, 301, 1000, -0x200, 2, {"Intro", "(rubato)"});
    WriteTextRecord(w, 302, 1000, 0x9000, 40, {"D.S."});
}

TEST(TextElement, PartWithChordsAndTextsLoadsMeasuresAndSavesTheSameBytes)
{
    RegisterGridCreators();
    CQsnWriteStream w;
    WriteOneBar(w, {300, 301, 302}, WriteChordsAndTexts);
    auto part = LoadPart(w);
    ASSERT_NE(part, nullptr);
    CMeasure* measure = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    ASSERT_EQ(measure->GetChunkCount(), 3);
    const auto* text = dynamic_cast<const CTextChunk*>(measure->GetChunk(0));
    const auto* chord = dynamic_cast<const CGuitarChordChunk*>(measure->GetChunk(1));
    const auto* far = dynamic_cast<const CTextChunk*>(measure->GetChunk(2));
    // The casts also check the order after loading: the text at -0x200 comes first, then the chord
    // at 0x1000, then the text at 0x9000.
    ASSERT_TRUE(text && chord && far);
    EXPECT_EQ(text->GetMeasure(), measure);
    EXPECT_EQ(chord->GetChord().GetStringCount(), 4);
    CString name;
    chord->GetChordName(name);
    EXPECT_STREQ(name.GetString(), "Bmin7");

    // Measuring through the part; without a score the standard style 0 measures every text.
    CRecordingDC dc;
    part->MeasureTexts(dc);
    EXPECT_GT(text->GetTextWidth(), 0);
    // "Intro" and "(rubato)" are two lines of 1524 each. The styles 2 and 40 in the records play
    // no part, because there is no score to supply a table.
    EXPECT_EQ(text->GetTextHeight(), 2 * 1524);
    EXPECT_EQ(far->GetTextHeight(), 1524);

    // Style changes of the score's table reach every text of the part.
    COperationTransaction direct(nullptr, nullptr, nullptr);
    // Replaces whatever style a text had, here 2 and 40, so that both texts are in style 3 for the
    // detaching step.
    part->ApplyTextStyleToAll(direct, 3);
    EXPECT_EQ(text->GetStyle(), 3);
    EXPECT_EQ(far->GetStyle(), 3);
    part->DetachTextStyle(direct, 3);
    EXPECT_EQ(text->GetStyle(), 0);
    EXPECT_EQ(far->GetStyle(), 0);

    CQsnWriteStream saved;
    part->Save(saved, false);
    auto again = LoadPart(saved);
    ASSERT_NE(again, nullptr);
    CQsnWriteStream savedAgain;
    again->Save(savedAgain, false);
    // The two saves are compared with each other and not with the input, because the texts written
    // in styles 2 and 40 are in style 0 by now.
    EXPECT_EQ(savedAgain.GetBytes(), saved.GetBytes());
}

// Writes seeds of the score-load fuzz target to the folder in KANTOREL_WRITE_SEEDS (run on
// demand: --gtest_also_run_disabled_tests).
TEST(TextElement, DISABLED_WriteScoreLoadSeeds)
{
    const char* folder = std::getenv("KANTOREL_WRITE_SEEDS");
    ASSERT_NE(folder, nullptr);
    CScoreModelDocumentData source;
    CScore original;
    original.SetDocument(&source);
    // The ids are the same ones WriteOneBar uses, so the part cut from this score can be replaced
    // by a hand-written one without changing what the head refers to.
    ASSERT_TRUE(original.InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    std::vector<BYTE> head = SaveScore(original);
    const BYTE partHead[] = {'p', 'a', 'r', 't'};
    auto at = std::search(head.begin(), head.end(), std::begin(partHead), std::end(partHead));
    // The four letters may also occur in other data, so a hit counts only when the id, stored high
    // byte first after the tag and two more bytes, is 1. Otherwise the search goes on one byte
    // further.
    while (at != head.end() && !(at[6] == 0 && at[7] == 0 && at[8] == 0 && at[9] == 1))
        at = std::search(at + 1, head.end(), std::begin(partHead), std::end(partHead));
    ASSERT_NE(at, head.end());
    // Everything before the part record stays as the document head, to which each seed adds its
    // own part.
    head.erase(at, head.end());
    // Writes one seed and loads the same bytes at once, so a seed that no longer behaves as
    // intended shows up here. The cut is the number of bytes taken off the end, and loads is the
    // expected result.
    auto write = [&](const char* name, const std::vector<DWORD>& chunks, const std::function<void(CQsnWriteStream&)>& records,
                     size_t cut, bool loads) {
        CQsnWriteStream w;
        WriteOneBar(w, chunks, records);
        std::vector<BYTE> bytes = head;
        const std::vector<BYTE> body = w.GetBytes();
        bytes.insert(bytes.end(), body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
        const std::string path = std::string(folder) + "/" + name;
        // Binary mode matters on Windows, where text mode would turn each byte 0x0A into two
        // bytes.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CScoreModelDocumentData doc;
        CScore score;
        EXPECT_EQ(LoadScore(score, doc, bytes), loads) << name;
    };
    write("seed_chords_texts.qsn", {300, 301, 302}, WriteChordsAndTexts, 0, true);
    // Seven bytes short, the last record is incomplete, so the load has to fail where the full
    // seed succeeds.
    write("seed_chords_texts_cut.qsn", {300, 301, 302}, WriteChordsAndTexts, 7, false);
    write("seed_text_count_past_end.qsn", {301}, [](CQsnWriteStream& w) { WriteTextRecord(w, 301, 1000, 0, 0, {"a"}, 900); }, 0,
          false);
    // Built by hand because WriteChordRecord puts four words between its last two one-byte fields
    // and this record has none. It must still load.
    write("seed_chord_no_diagram.qsn", {300}, [](CQsnWriteStream& w) {
        w.BeginRecord(TAG_GUCH, 300);
        w.Write(1000, 4);
        w.Write(0x100, 4);
        w.Write(0, 4);
        w.Write(0, 1);
        w.Write(0xFF, 1);
        w.Write(0xFF, 1);
        for (int i = 0; i < 3; ++i) w.WriteCString(CString("abcdefghijkl"), QSN_CODE_1252);
        w.Write(0x00, 1);
        w.Write(0xFF, 1);
        w.Write(9, 1);
        w.EndRecord();
    }, 0, true);
    // The three records refer to each other in a ring: 301 names 303 and 302, 302 names 301 and
    // 303, 303 names 302 and 301. Loading must succeed, so code that follows these links has to
    // come to an end.
    write("seed_arpeggio_circle.qsn", {}, [](CQsnWriteStream& w) {
        for (DWORD id : {301u, 302u, 303u}) {
            w.BeginRecord(MakeTag("arpg"), id);
            w.Write(300, 4);
            w.Write(id == 301 ? 303 : id - 1, 4);
            w.Write(id == 303 ? 301 : id + 1, 4);
            w.Write(0, 1);
            w.Write(0x7FFFFFFF, 4);
            w.Write(0, 4);
            w.Write(32, 1);
            w.EndRecord();
        }
    }, 0, true);
}

} // namespace

}  // namespace text_element_test
