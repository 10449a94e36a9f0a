#include "LegacyFileWriter.h"
#include "tests/platform/core/BoxText.h"

#include "platform/core/MessageBox.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/legacy/LegacyScoreReader.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/HairpinChunk.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/TieChunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TupletChunk.h"
#include "score/stream/QsnStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace legacy_test;

namespace {

bool LoadOld(CScore& score, CScoreModelDocumentData& doc, const std::vector<uint8_t>& bytes)
{
    RegisterLegacyScoreReaderOnce();
    CMessageBoxService::Instance().ClearShown();
    CQsnReadStream reader(CString("/scores/old/file.qsn"), &doc);
    reader.SetData(std::vector<BYTE>(bytes.begin(), bytes.end()));
    return score.Load(&doc, reader);
}

std::vector<BYTE> Saved(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return w.GetBytes();
}

bool LoadCurrent(CScore& score, CScoreModelDocumentData& doc, const std::vector<BYTE>& bytes)
{
    CQsnReadStream reader(CString("/scores/file.qsn"), &doc);
    reader.SetData(bytes);
    return score.Load(&doc, reader);
}

// One staff, one page, one line of the given blocks.
File OneLine(int version, std::vector<Rec> records, std::vector<uint8_t> text = {})
{
    File f;
    f.version = version;
    Part p;
    p.staves.push_back(Staff{});
    Page page;
    Line line;
    line.entries.push_back({0, 0, 2000});
    line.blocks.push_back(Block{0, 30000, std::move(records), std::move(text)});
    page.lines.push_back(line);
    p.pages.push_back(page);
    f.parts.push_back(p);
    return f;
}

const CSystemManager& Grid(const CScore& score, int part = 0) { return *score.GetPart(part)->GetGrid(); }

// The elements of a measure with their tags, in position order.
std::vector<const CMeasureChunk*> Chunks(const CMeasure* m)
{
    std::vector<const CMeasureChunk*> out;
    for (int i = 0; m && i < m->GetChunkCount(); ++i) out.push_back(m->GetChunk(i));
    return out;
}

// Bars, barlines, measures and their elements, as far as every version stores them.
std::string Describe(const CScore& score)
{
    std::string s;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager& grid = Grid(score, p);
        s += "[part " + std::string(score.GetPart(p)->GetName().GetString());
        for (int b = 0; b < grid.GetSystemCount(); ++b) s += " bar " + std::to_string(grid.GetSystem(b)->GetWidth());
        for (int b = 0; b < grid.GetBarlineCount(); ++b) s += " | " + std::to_string(grid.GetBarline(b)->GetKind());
        for (int k = 0; k < grid.GetStaffCount(); ++k) {
            const CStaff* staff = grid.GetStaff(k);
            s += " staff " + std::string(staff->GetOwnName().GetString());
            for (int b = 0; b < staff->GetMeasureCount(); ++b) {
                const CMeasure* m = staff->GetMeasure(b);
                s += " m" + std::to_string(m->IsVisible());
                for (const CMeasureChunk* c : Chunks(m)) {
                    s += ' ' + std::to_string(c->GetTag()) + '@' + std::to_string(c->GetPosition());
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(c);
                    for (int v = 0; event && v < CVerticalEventChunk::kVoices; ++v) {
                        const CDurationChunk* entry = event->GetVoiceEntry(v);
                        if (!entry) continue;
                        s += " e" + std::to_string(v) + ':' + std::to_string(entry->GetKind()) + '.' + std::to_string(entry->GetDots());
                        const auto* stem = dynamic_cast<const CStemChunk*>(entry);
                        for (int n = 0; stem && n < stem->GetNoteCount(); ++n)
                            s += " n" + std::to_string(stem->GetNote(n)->GetPositionWord()) + ',' +
                                 std::to_string(stem->GetNote(n)->GetAccidental());
                    }
                }
            }
        }
        s += ']';
    }
    return s;
}

} // namespace

TEST(LegacyReader, BarsFromTheFirstStaffBlock)
{
    const int v = 297;
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Barline(8000),
                         Event(v, 9000), Stem(v, 4, 0, 8, 0), Note(v, 102, 0), Barline(20000), Event(v, 21000),
                         Stem(v, 4, 0, 8, 0), Note(v, 104, 0), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetSystemCount(), 3);
    EXPECT_EQ(grid.GetSystem(0)->GetWidth(), 8000);
    EXPECT_EQ(grid.GetSystem(1)->GetWidth(), 12000);
    EXPECT_EQ(grid.GetSystem(2)->GetWidth(), 30000 - 20000);
    // Each bar holds its event at the x within it.
    for (int b = 0; b < 3; ++b) {
        const auto chunks = Chunks(grid.GetStaff(0)->GetMeasure(b));
        ASSERT_EQ(chunks.size(), 1u) << b;
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunks[0]);
        ASSERT_NE(event, nullptr);
        const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(0));
        ASSERT_NE(stem, nullptr);
        ASSERT_EQ(stem->GetNoteCount(), 1);
        EXPECT_EQ(stem->GetNote(0)->GetPositionWord(), 0x80000 | (100 + 2 * b + 32640));
    }
    EXPECT_EQ(Chunks(grid.GetStaff(0)->GetMeasure(0))[0]->GetPosition(), 1000 * 32768 / 8000);
    EXPECT_EQ(Chunks(grid.GetStaff(0)->GetMeasure(1))[0]->GetPosition(), 1000 * 32768 / 12000);
}

TEST(LegacyReader, LineEndingWithABarlineOpensNoEmptyBar)
{
    const int v = 297;
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Barline(8000), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    EXPECT_EQ(Grid(score).GetSystemCount(), 1);
    EXPECT_EQ(Grid(score).GetSystem(0)->GetWidth(), 8000);
}

TEST(LegacyReader, PagesLinesStavesAndTheSharedBarline)
{
    const int v = 297;
    File f;
    f.version = v;
    Part p;
    p.name = "Piano";
    p.staves = {Staff{"Right", "R.", -1, {1, 2, 3, 4}, 0}, Staff{"Left", "L.", -1, {5, 6, 7, 8}, 0}};
    for (int i = 0; i < 2; ++i) {
        Page page;
        page.imagePath = i == 0 ? "C:\\scans\\page.tif" : "";
        page.pageInFile = 3;
        Line line;
        // The second line has no entry for the lower staff.
        line.entries.push_back({0, 0, 2000});
        line.blocks.push_back(Block{0, 30000, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Plain("send")}, {}});
        if (i == 0) {
            line.entries.push_back({1, 0, 3000});
            line.blocks.push_back(Block{0, 30000, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Plain("send")}, {}});
        }
        page.lines.push_back(line);
        p.pages.push_back(page);
    }
    f.parts.push_back(p);
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    ASSERT_EQ(score.GetPartCount(), 1);
    const CPart* part = score.GetPart(0);
    EXPECT_EQ(part->GetName(), CString("Piano"));
    EXPECT_EQ(score.GetTitle(), CString("Title"));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetStaffCount(), 2);
    ASSERT_EQ(grid.GetSystemCount(), 2);
    EXPECT_EQ(grid.GetStaff(0)->GetOwnName(), CString("Right"));
    EXPECT_EQ(grid.GetStaff(1)->GetOwnAbbreviation(), CString("L."));
    EXPECT_EQ(grid.GetBarlineCount(), 3);   // the end of the first line starts the second
    EXPECT_EQ(grid.GetSystem(0)->GetEndBarline(), grid.GetSystem(1)->GetStartBarline());
    EXPECT_TRUE(grid.GetStaff(1)->GetMeasure(0)->IsVisible());
    EXPECT_FALSE(grid.GetStaff(1)->GetMeasure(1)->IsVisible());
    EXPECT_EQ(grid.GetStaff(0)->GetMeasure(0)->GetParam(CMeasure::PARAM_STAFF_SPACE), 600);
    EXPECT_EQ(grid.GetStaff(1)->GetMeasure(0)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 1000);
    EXPECT_EQ(grid.GetStaff(1)->GetMeasure(0)->GetParam(CMeasure::PARAM_SPACE_BELOW), 1500);
    const CPageFormatList& formats = part->GetPageFormats();
    ASSERT_EQ(formats.GetRecognizedCount(), 2);
    EXPECT_EQ(CString(formats.GetRecognizedPage(1).GetName().c_str()), CString("Recognized page 2"));
    EXPECT_EQ(formats.GetLayoutMode(), 0);
}

TEST(LegacyReader, TextStylesBeforeAndFromVersion298)
{
    struct Case {
        int version;
        int fileStyles;
        int size;
    };
    const Case cases[] = {{297, 3, 6}, {297, 1, 5}, {297, 0, 5}, {298, 6, 6}, {298, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 100 + c.fileStyles);
        File f = OneLine(c.version, {Plain("sbeg"), Event(c.version, 1000), Stem(c.version, 4, 0, 8, 0), Plain("send")});
        for (int i = 0; i < c.fileStyles; ++i) f.styles.push_back(Style{"File" + std::to_string(i), 100 + i, "Face"});
        CScoreModelDocumentData doc;
        CScore score;
        const CETextStyleMgr standard;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
        const CETextStyleMgr& styles = score.GetTextStyles();
        ASSERT_EQ(styles.GetSize(), c.size);
        for (int slot = 0; slot < styles.GetSize(); ++slot) {
            EXPECT_LE(styles[slot].font.lfHeight, 0) << slot;
            EXPECT_EQ(styles[slot].font.lfWidth, 0) << slot;
        }
        if (c.version < 298 && c.fileStyles >= 3) {
            EXPECT_STREQ(styles[0].name, "Default");
            EXPECT_STREQ(styles[1].name, "Lyric");
            EXPECT_EQ(styles[1].font.lfHeight, -101);
            EXPECT_STREQ(styles[2].name, standard[2].name);
            EXPECT_STREQ(styles[5].name, "File2");
        }
        if (c.fileStyles < 5) {   // unfilled slots keep the standard styles
            EXPECT_STREQ(styles[4].name, standard[4].name);
        }
    }
}

TEST(LegacyReader, RestsMultiRestsAndStemDirection)
{
    const int v = 297;
    // Staff space 600: f = (0x800877 - e x 512 / 600) >> 8.
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 2, 0, 0, 0, 0, 300), Event(v, 3000), Stem(v, 4, 1, 0, 1, 100, 500),
                         Event(v, 5000), Stem(v, 5, 0, 0x08, 2), Note(v, 100, 0), Event(v, 7000), Stem(v, 5, 0, 0x01, 3), Note(v, 100, 0),
                         Barline(10000), Event(v, 11000), Stem(v, 12, 0, 0, 0), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetSystemCount(), 2);
    const auto chunks = Chunks(grid.GetStaff(0)->GetMeasure(0));
    ASSERT_EQ(chunks.size(), 4u);
    const auto entry = [&](size_t i, int voice) {
        return static_cast<const CVerticalEventChunk*>(chunks[i])->GetVoiceEntry(voice);
    };
    const auto* rest2 = dynamic_cast<const CRestChunk*>(entry(0, 0));
    const auto* rest4 = dynamic_cast<const CRestChunk*>(entry(1, 1));
    ASSERT_NE(rest2, nullptr);
    ASSERT_NE(rest4, nullptr);
    EXPECT_EQ(rest2->GetBasePitch() & 0xFFFF, (0x800877 - 300 * 512 / 600) >> 8);
    EXPECT_EQ(rest4->GetBasePitch() & 0xFFFF, (0x800877 - 300 * 512 / 600) >> 8);   // from the middle
    EXPECT_EQ(rest4->GetDots(), 1);
    const auto* up = dynamic_cast<const CStemChunk*>(entry(2, 2));
    const auto* down = dynamic_cast<const CStemChunk*>(entry(3, 3));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_GT(up->GetStemHeight(), 0);
    EXPECT_LT(down->GetStemHeight(), 0);
    // Kind 12 only counts the bar's rests.
    EXPECT_EQ(grid.GetSystem(1)->GetMultiRest(), 12);
    // and its event, left without entries, goes.
    EXPECT_TRUE(Chunks(grid.GetStaff(0)->GetMeasure(1)).empty());
}

TEST(LegacyReader, SignaturesClefsAndInsets)
{
    const int v = 297;
    File f = OneLine(v, {Plain("sbeg"), Clef(100, 600, 2), Key(700, 1200, 16, 2), Time(1300, 2000, 0, 4), Time(2100, 2600, 3, 4),
                         Event(v, 5600), Stem(v, 4, 0, 8, 0), Barline(10000), Key(10100, 10700, 1, 3), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetSystemCount(), 2);
    const CMeasure* first = grid.GetStaff(0)->GetMeasure(0);
    const CTimeSignatureChunk* time = grid.GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 4);
    EXPECT_EQ(time->GetDenominator(), 0);
    ASSERT_NE(first->GetKeySignature(), nullptr);
    EXPECT_TRUE(first->GetKeySignature()->IsSharps());
    EXPECT_EQ(first->GetKeySignature()->GetCount(), 2);
    ASSERT_NE(grid.GetStaff(0)->GetMeasure(1)->GetKeySignature(), nullptr);
    EXPECT_FALSE(grid.GetStaff(0)->GetMeasure(1)->GetKeySignature()->IsSharps());
    // The event sits after the widest inset (2600, from the second time signature).
    const CMeasureChunk* event = nullptr;
    for (const CMeasureChunk* c : Chunks(first))
        if (c->GetTag() == TAG_VERT) event = c;
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetPosition(), static_cast<int>((5600.0 - 2600) * 32768 / (10000 - 2600)));
}

TEST(LegacyReader, LyricsAndTexts)
{
    const int v = 297;
    TextBuffer text;
    text.AddLyrics({{"Hal", 12}, {"le", 0}});
    text.AddText("Allegro", 2);
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000, text.Offset(0)), Stem(v, 4, 0, 8, 0), TextRec(2000, 300, text.Offset(1)),
                         TextRec(3000, 300, 60000), Plain("send")},
                     text.bytes);
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const auto chunks = Chunks(Grid(score).GetStaff(0)->GetMeasure(0));
    const CVerticalEventChunk* event = nullptr;
    std::vector<const CTextChunk*> texts;
    for (const CMeasureChunk* c : chunks) {
        if (auto* e = dynamic_cast<const CVerticalEventChunk*>(c)) event = e;
        if (auto* t = dynamic_cast<const CTextChunk*>(c)) texts.push_back(t);
    }
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->GetLyricCount(), 2);
    EXPECT_EQ(event->GetLyric(0).text, CString("Hal"));
    EXPECT_EQ(event->GetLyric(0).separator, '-');
    EXPECT_EQ(event->GetLyric(1).text, CString("le"));
    EXPECT_EQ(event->GetLyric(1).separator, ' ');
    // The text outside the buffer is dropped.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetTextBlock().lines.at(0), CString("Allegro"));
    EXPECT_EQ(texts[0]->GetTextBlock().style, 5);
}

TEST(LegacyReader, LoadsTheSameAtEveryVersionAndSavesAsCurrent)
{
    std::string reference;
    for (int v : {297, 264, 273, 275, 284, 285, 290, 291, 298, 511}) {
        SCOPED_TRACE(v);
        File f = OneLine(v, {Plain("sbeg"), Clef(100, 600, 2), Event(v, 1000), Stem(v, 4, 1, 8, 0), Note(v, 100, 1),
                             Note(v, 98, 0), Barline(8000, 131), Event(v, 9000), Stem(v, 2, 0, 0, 1, 0, 300), Plain("send")});
        f.styles = {Style{"a", 10}, Style{"b", 12}};
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
        const CSystemManager& grid = Grid(score);
        ASSERT_EQ(grid.GetSystemCount(), 2);
        EXPECT_EQ(grid.GetBarline(1)->GetKind(), 2);
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(Chunks(grid.GetStaff(0)->GetMeasure(0)).back());
        ASSERT_NE(event, nullptr);
        const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(0));
        ASSERT_NE(stem, nullptr);
        EXPECT_EQ(stem->GetDots(), 1);
        ASSERT_EQ(stem->GetNoteCount(), 2);
        // Notes are sorted after linking.
        EXPECT_LT(stem->GetNote(0)->GetPositionWord(), stem->GetNote(1)->GetPositionWord());
        if (reference.empty()) reference = Describe(score);
        EXPECT_EQ(Describe(score), reference);
        const std::vector<BYTE> saved = Saved(score);
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadCurrent(again, doc2, saved));
        EXPECT_EQ(Describe(again), reference);
        // Ids follow the order of the objects in the file, so the first save names them
        // differently; everything else stays, and from then on the bytes do not change.
        const std::vector<BYTE> resaved = Saved(again);
        EXPECT_EQ(resaved.size(), saved.size());
        CScoreModelDocumentData doc3;
        CScore third;
        ASSERT_TRUE(LoadCurrent(third, doc3, resaved));
        EXPECT_EQ(Saved(third), resaved);
    }
}

TEST(LegacyReader, DamagedFilesFailAsCorrupted)
{
    const int v = 297;
    const File good = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Plain("send")});
    struct Case {
        const char* name;
        File file;
    };
    std::vector<Case> cases;
    {
        File f = good;
        f.staffSizes.assign(17, {0, 2400});
        cases.push_back({"staff-size table above 16", f});
    }
    {
        File f = good;
        f.parts[0].pages[0].lines[0].entries[0].staff = 1;
        cases.push_back({"staff index not below the staff count", f});
    }
    {
        File f = good;
        f.parts[0].pages[0].lines[0].entries[0].sizeIndex = 1;
        cases.push_back({"size index past the table", f});
    }
    {
        File f = good;
        f.unitsPerInch = 0;
        cases.push_back({"units per inch of 0", f});
    }
    {
        File f = good;
        f.staffSizes = {{0, 2}};
        cases.push_back({"staff space of 0", f});
    }
    {
        File f = good;
        f.styles.resize(3);
        cases.push_back({"styles as the reference", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScoreModelDocumentData doc;
        CScore score;
        const bool reference = std::string(c.name) == "styles as the reference";
        EXPECT_EQ(LoadOld(score, doc, WriteFile(c.file)), reference);
        if (!reference) {
            ASSERT_EQ(CMessageBoxService::Instance().Shown().size(), 1u);
            EXPECT_EQ(BoxFirstLine(CMessageBoxService::Instance().Shown()[0].text), CString("File corrupted"));
            EXPECT_EQ(score.GetPartCount(), 0);
        }
    }
}

TEST(LegacyReader, EveryCutOfTheFileFails)
{
    const int v = 297;
    TextBuffer text;
    text.AddLyrics({{"la", 0}});
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000, text.Offset(0)), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Barline(8000), Plain("send")},
                     text.bytes);
    f.styles = {Style{"a", 10}};
    const std::vector<uint8_t> whole = WriteFile(f);
    {
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, whole));
    }
    for (size_t cut = 6; cut < whole.size(); ++cut) {
        CScoreModelDocumentData doc;
        CScore score;
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_FALSE(LoadOld(score, doc, part)) << cut;
    }
}

TEST(LegacyReader, TiesAndBeamsAcrossBarlinesStayInTheirPart)
{
    const int v = 297;
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 5, 0, 8, 0, 100, 900), BeamRec(v, true, 7), Note(v, 100, 0),
                         Arc(v, "tieb", 3, {0, 100, 0, 200, 0, 0, 0, 0}, 0), Barline(8000), Event(v, 9000),
                         Stem(v, 5, 0, 0x08, 0, 200, 900), BeamRec(v, false, 7), Note(v, 100, 0), Arc(v, "tie-", 3, {}, 0),
                         Plain("send")});
    // A second part continues link numbers 3 and 7: nothing of the first part is reached.
    f.parts.push_back(OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 5, 0, 8, 0), BeamRec(v, false, 7), Note(v, 100, 0),
                                  Arc(v, "tie-", 3, {}, 0), Plain("send")})
                          .parts[0]);
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    const auto stemOf = [](const CMeasure* m) -> const CStemChunk* {
        for (const CMeasureChunk* c : Chunks(m))
            if (auto* event = dynamic_cast<const CVerticalEventChunk*>(c)) return dynamic_cast<const CStemChunk*>(event->GetVoiceEntry(0));
        return nullptr;
    };
    const CStemChunk* a = stemOf(grid.GetStaff(0)->GetMeasure(0));
    const CStemChunk* b = stemOf(grid.GetStaff(0)->GetMeasure(1));
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->GetBeam(), nullptr);
    EXPECT_EQ(a->GetBeam(), b->GetBeam());
    EXPECT_EQ(a->GetBeam()->GetMemberCount(), 2);
    EXPECT_EQ(a->GetNote(0)->GetNextTiedNote(), b->GetNote(0));
    ASSERT_NE(a->GetNote(0)->GetTieOut(), nullptr);
    EXPECT_TRUE(a->GetNote(0)->GetTieOut()->IsBelow());
    const CStemChunk* other = stemOf(Grid(score, 1).GetStaff(0)->GetMeasure(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetBeam(), nullptr);
    EXPECT_EQ(other->GetNote(0)->GetTieIn(), nullptr);
}

TEST(LegacyReader, SpanningLinesTupletsAndVoiceGates)
{
    struct Case {
        int version;
        int slurVoice;
    };
    for (const Case c : {Case{290, -1}, Case{291, 2}}) {
        SCOPED_TRACE(c.version);
        const int v = c.version;
        File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 2), TupletRec(v, true, 1, 7, 2), Event(v, 3000),
                             Stem(v, 4, 0, 8, 2), TupletRec(v, false, 1), Event(v, 5000), Stem(v, 4, 0, 8, 2),
                             TupletRec(v, true, 2, 5, 3), LineRec(v, "dyna", 1000, 6000, 1, 2), LineRec(v, "tril", 2000, 7000, 4, 1),
                             Arc(v, "slur", 1, {1000, 500, 1500, 300, 6500, 300, 7000, 500}, 2, 1000, 300, 7000, 500),
                             Plain("send")});
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
        const CStaff* staff = Grid(score).GetStaff(0);
        std::vector<const CTupletChunkData*> tuplets;
        const CHairpinChunkData* hairpin = nullptr;
        const CTrillChunkData* trill = nullptr;
        const CSlurChunkData* slur = nullptr;
        for (int i = 0; i < staff->GetSpanningCount(); ++i) {
            const CLongChunkData* d = staff->GetLongChunkData(i);
            ASSERT_NE(d->GetStartAnchor(), nullptr);
            ASSERT_NE(d->GetEndAnchor(), nullptr);
            if (auto* t = dynamic_cast<const CTupletChunkData*>(d)) tuplets.push_back(t);
            if (auto* h = dynamic_cast<const CHairpinChunkData*>(d)) hairpin = h;
            if (auto* t = dynamic_cast<const CTrillChunkData*>(d)) trill = t;
            if (auto* s = dynamic_cast<const CSlurChunkData*>(d)) slur = s;
        }
        ASSERT_EQ(tuplets.size(), 2u);
        EXPECT_EQ(tuplets[0]->GetLabel(), CString("7"));
        EXPECT_EQ(tuplets[1]->GetLabel(), CString("5:3"));
        EXPECT_EQ(tuplets[0]->GetVoice(), 2);
        // The continuation moves the end to the second event.
        EXPECT_EQ(tuplets[0]->GetEndAnchor()->GetPosition(), 3000 * 32768 / 30000 + 1);
        ASSERT_TRUE(hairpin && trill && slur);
        EXPECT_EQ(hairpin->GetVoice(), v >= 291 ? 2 : -1);
        EXPECT_EQ(trill->GetAccidental(), 32);
        EXPECT_EQ(slur->GetVoice(), c.slurVoice);
        EXPECT_EQ(slur->GetPoint(1).x, 500);
    }
}

TEST(LegacyReader, JumpsAtTheStartOrEndBarline)
{
    const int v = 297;
    // Bar 0 is 8192 wide: position 0x3fff at x 4095.5, 0x4000 at x 4096.
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Jump(4095, 4095, 3), Jump(4096, 4096, 4),
                         Jump(100, 100, 10), Barline(8192), Event(v, 9000), Stem(v, 4, 0, 8, 0), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetBarline(0)->GetJumpCount(), 1);
    EXPECT_EQ(grid.GetBarline(0)->GetJump(0)->GetKind(), 3);
    ASSERT_EQ(grid.GetBarline(1)->GetJumpCount(), 1);
    EXPECT_EQ(grid.GetBarline(1)->GetJump(0)->GetKind(), 4);
    EXPECT_TRUE(grid.GetStaff(0)->GetMeasure(0)->IsRepeatLast());
}

TEST(LegacyReader, OldControlPointsOfTiesAndSlurs)
{
    // End points A = (0, 0) and B = (1000, 0), top y 0: the flag is set, A to B.
    std::array<int, 8> tie{0, 0, 0, 0, 0, 0, 1000, 0};
    LegacyOldControlPoints(tie, 0, true);
    // len 1000, r = 0.14 -> (0.14 - 0.1) x 0.4 / 0.9 + 0.1; h = (500, -400).
    const double r = (0.14 - 0.1) * 0.4 / 0.9 + 0.1;
    // The flag is set and A lies left of B, so the computation runs from B to A: h = (500, 400).
    const std::array<int, 8> tieExpected{0, 0, static_cast<int>(r * 500), static_cast<int>(r * 400),
                                         static_cast<int>(r * (500 - 1000) + 1000), static_cast<int>(r * 400), 1000, 0};
    EXPECT_EQ(tie, tieExpected);
    // Without the flag the points run from B (P0) to A (P3).
    std::array<int, 8> slur{0, 0, 0, 0, 1000, 50, 0, 50};
    LegacyOldControlPoints(slur, 0, false);
    EXPECT_EQ(slur[0], 0);
    EXPECT_EQ(slur[6], 1000);
    std::array<int, 8> same{0, 0, 0, 0, 5, 5, 5, 5};
    LegacyOldControlPoints(same, 0, false);
    EXPECT_EQ(same[2], 0);
    EXPECT_EQ(same[3], 0);
}

TEST(LegacyReader, TheFullScoreLoadsAlikeAtEveryVersion)
{
    std::string reference;
    for (int v : {297, 264, 273, 275, 284, 285, 290, 291, 298, 511}) {
        SCOPED_TRACE(v);
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(FullScore(v))));
        ASSERT_EQ(score.GetPartCount(), 2);
        const CSystemManager& piano = Grid(score);
        ASSERT_EQ(piano.GetSystemCount(), 4);
        ASSERT_EQ(piano.GetStaffCount(), 2);
        EXPECT_GT(piano.GetStaff(0)->GetSpanningCount(), 8);
        const CGuitarChordChunk* chord = nullptr;
        for (const CMeasureChunk* c : Chunks(piano.GetStaff(0)->GetMeasure(0)))
            if (!chord) chord = dynamic_cast<const CGuitarChordChunk*>(c);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->GetChord().root, 3);
        EXPECT_EQ(chord->GetChord().strings[3], 0x20);
        if (v >= 276) {
            EXPECT_EQ(piano.GetStaff(1)->GetInstrumentTemplate(), 5);
            EXPECT_TRUE(piano.GetStaff(1)->GetOwnName().IsEmpty());
        }
        // Versions differ in what they store (lyrics from 266, voices from 291, ...): the bars,
        // barlines and notes are the same everywhere.
        std::string bars;
        for (int b = 0; b < piano.GetSystemCount(); ++b) bars += std::to_string(piano.GetSystem(b)->GetWidth()) + ' ';
        if (reference.empty()) reference = bars;
        EXPECT_EQ(bars, reference);
        const std::vector<BYTE> saved = Saved(score);
        CScoreModelDocumentData doc2;
        CScore again;
        ASSERT_TRUE(LoadCurrent(again, doc2, saved));
        EXPECT_EQ(Describe(again), Describe(score));
        EXPECT_EQ(Saved(again).size(), saved.size());
    }
}

// The fuzz target's seed corpus is this writer's output: the full score at every version, and
// two damaged forms. With KANTOREL_WRITE_LEGACY_CORPUS set the files are written anew.
TEST(LegacyReader, SeedCorpusIsTheWritersOutput)
{
    const std::filesystem::path folder = std::filesystem::path(KANTOREL_SOURCE_DIR) / "fuzz/corpus/fuzz_legacy_score_load";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (int v : {264, 273, 275, 284, 285, 290, 291, 297, 298, 511})
        seeds.emplace_back("seed_full_" + std::to_string(v) + ".qsn", WriteFile(FullScore(v)));
    std::vector<uint8_t> cut = WriteFile(FullScore(297));
    cut.resize(cut.size() * 2 / 3);
    seeds.emplace_back("seed_cut.qsn", cut);
    File sizes = FullScore(290);
    sizes.parts[0].pages[0].lines[0].entries[1].sizeIndex = 9;
    seeds.emplace_back("seed_size_index.qsn", WriteFile(sizes));
    const bool write = std::getenv("KANTOREL_WRITE_LEGACY_CORPUS") != nullptr;
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        if (write) {
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(stored == bytes);
    }
}

TEST(LegacyReader, CutStringsHiddenSymbolsAndVoicePrograms)
{
    const int v = 297;
    Rec hidden = Symbol("dyns", 3000, 1500, 3);
    hidden.flags = 2;
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), hidden, Plain("send")});
    f.title = std::string(60, 'T');
    f.parts[0].staves[0].programs[2] = 41;
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    EXPECT_EQ(score.GetTitle(), CString(std::string(47, 'T')));
    EXPECT_EQ(score.GetComposer(), CString("Composer"));   // the bytes after the title are skipped
    EXPECT_EQ(Grid(score).GetStaff(0)->GetVoiceProgram(2), 41);
    const CMeasureChunk* symbol = nullptr;
    for (const CMeasureChunk* c : Chunks(Grid(score).GetStaff(0)->GetMeasure(0)))
        if (dynamic_cast<const CDynaSymbolChunk*>(c)) symbol = c;
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->IsHidden());
}

TEST(LegacyReader, RecordsAfterAPageLineUseOnlyTheirOwnLine)
{
    const int v = 299;
    // The event of the first line stands in its third bar; the second line has one bar and its
    // records find no event of their own before them.
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Barline(8000), Event(v, 9000), Stem(v, 4, 0, 8, 0),
                         Barline(16000), Event(v, 20000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Plain("send")});
    Line second;
    second.entries.push_back({0, 0, 2000});
    second.blocks.push_back(Block{0, 30000, {Plain("sbeg"), ArpeggioRec(v, 1, 1, 40), Stem(v, 12, 0, 0, 0), Note(v, 90, 0),
                                             Plain("send")}, {}});
    f.parts[0].pages[0].lines.push_back(second);
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetSystemCount(), 4);
    // The multi-rest count goes to the bar of the event, in the first line.
    EXPECT_EQ(grid.GetSystem(2)->GetMultiRest(), 12);
    EXPECT_EQ(grid.GetSystem(3)->GetMultiRest(), 0);
}

TEST(LegacyRecord, HeaderByVersion)
{
    struct Case {
        int version;
        std::vector<uint8_t> bytes;
        int length, flags, xOffset, x1;
    };
    // Units per inch 1000: lengths are scaled by 9144 / 1000.
    const Case cases[] = {
        // Before 285: the length's top bit is dropped, one unscaled byte of x offset, no flags.
        {284, {'b', 'r', 't', 'h', 0x85, 200, 0, 100, 0, 0, 0, 0, 0, 0, 7}, 5, 0, 200, 914},
        // From 285: flags and a signed, scaled 16-bit x offset.
        {285, {'b', 'r', 't', 'h', 0x85, 2, 0xFF, 0x9C, 0, 100, 0, 0, 0, 0, 0, 0, 7}, 0x85, 2, -914, 914},
        // No rectangle for a tag ending in '~'.
        {297, {'n', 'o', 't', '~', 9, 0, 0, 10, 0, 50, 0, 0, 3, 0, 0, 0, 0}, 9, 0, 91, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CQsnReadStream stream(CString(), nullptr);
        stream.SetData(std::vector<BYTE>(c.bytes.begin(), c.bytes.end()));
        stream.SetVersion(static_cast<WORD>(c.version));
        CLegacyRecord r;
        r.Read(stream, c.version, 1000);
        EXPECT_FALSE(stream.IsOverrun());
        EXPECT_TRUE(stream.AtEnd());
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.xOffset, c.xOffset);
        EXPECT_EQ(r.x1, c.x1);
    }
}

TEST(LegacyReader, RestPositions)
{
    struct Case {
        int kind, y1, y2, f;
    };
    // Staff space 600: f = (0x800877 - e x 512 / 600) >> 8, e = y2 up to kind 3, else the middle.
    const Case cases[] = {
        {2, 0, 800, 32772},                                  // 32773 becomes 32772
        {2, 5000, 300, (0x800877 - 300 * 512 / 600) >> 8},   // from y2 alone
        {4, 100, 500, (0x800877 - 300 * 512 / 600) >> 8},    // from the middle
        {3, 0, -2000, (0x800877 + 2000 * 512 / 600) >> 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y2);
        const int v = 297;
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, c.kind, 0, 0, 0, c.y1, c.y2),
                                                              Plain("send")}))));
        const auto chunks = Chunks(Grid(score).GetStaff(0)->GetMeasure(0));
        ASSERT_EQ(chunks.size(), 1u);
        const auto* rest = dynamic_cast<const CRestChunk*>(static_cast<const CVerticalEventChunk*>(chunks[0])->GetVoiceEntry(0));
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->GetBasePitch(), c.f | 0x80000);
    }
}

TEST(LegacyReader, LinesWithoutBarsAndBarsWithoutRoom)
{
    const int v = 297;
    // The first staff block opens no bar: the other staff's records are read and dropped.
    File f = OneLine(v, {Plain("sbeg"), Plain("send")});
    f.parts[0].staves.push_back(Staff{});
    Line& line = f.parts[0].pages[0].lines[0];
    line.entries.push_back({1, 0, 2000});
    line.blocks.push_back(Block{0, 30000, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), Plain("send")}, {}});
    // A second line whose bar is all taken by its clef: the event lands at 0.
    Line second;
    second.entries.push_back({0, 0, 2000});
    second.blocks.push_back(Block{0, 30000, {Plain("sbeg"), Clef(0, 5000, 2), Event(v, 3000), Stem(v, 4, 0, 8, 0), Barline(5000),
                                             Event(v, 6000), Stem(v, 4, 0, 8, 0), Plain("send")}, {}});
    f.parts[0].pages[0].lines.push_back(second);
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    ASSERT_EQ(grid.GetSystemCount(), 2);
    const CMeasureChunk* event = nullptr;
    for (const CMeasureChunk* c : Chunks(grid.GetStaff(0)->GetMeasure(0)))
        if (c->GetTag() == TAG_VERT) event = c;
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetPosition(), 0);
    EXPECT_TRUE(Chunks(grid.GetStaff(1)->GetMeasure(0)).empty());
}

namespace {

// A spanning line as converted: its data kind, anchors (bar:position), placement and voice.
std::string DescribeLine(const CSystemManager& grid, int staff, const CLongChunkData& d)
{
    const auto at = [&](const CLongChunkEnd* anchor) {
        if (!anchor) return std::string("none");
        int bar = -1;
        for (int b = 0; b < grid.GetStaff(staff)->GetMeasureCount(); ++b)
            if (grid.GetStaff(staff)->GetMeasure(b) == anchor->GetMeasure()) bar = b;
        return std::to_string(bar) + ':' + std::to_string(anchor->GetPosition());
    };
    int kind = -1;
    if (auto* c = dynamic_cast<const CCrescendoChunkData*>(&d)) kind = c->GetKind();
    if (auto* o = dynamic_cast<const CAll8ChunkData*>(&d)) kind = o->GetKind();
    if (auto* a = dynamic_cast<const CAccelerandoChunkData*>(&d)) kind = a->GetKind();
    const DWORD tag = d.GetStartAnchor() ? d.GetStartAnchor()->GetTag() : 0;
    const DWORD endTag = d.GetEndAnchor() ? d.GetEndAnchor()->GetTag() : 0;
    const auto name = [](DWORD t) { return std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)}; };
    char placement[16];
    std::snprintf(placement, sizeof placement, "%#x", static_cast<unsigned>(d.GetBasePitch()));
    return name(tag) + name(endTag) + " kind " + std::to_string(kind) + " at " + placement + " voice " +
           std::to_string(d.GetVoice()) + " from " + at(d.GetStartAnchor()) + " to " + at(d.GetEndAnchor());
}

template <class T> const T* FindIn(const CMeasure* m)
{
    for (const CMeasureChunk* c : Chunks(m))
        if (auto* t = dynamic_cast<const T*>(c)) return t;
    return nullptr;
}

} // namespace

// The full score's crescendo, octave and tempo-change lines, long pedal, arpeggio, tempo mark and
// simple symbols, at every version the writer stores: fields a version lacks take their defaults.
TEST(LegacyReader, ConvertedValuesOfLinesPedalsArpeggiosAndSymbols)
{
    struct Case {
        int version;
        int voice;        // the lines' voice field, from 291
        int octaveKind;   // the kind is one byte before 278: 4096 is stored as 0
        int playLength;   // from 299; before, the arpeggio keeps the standard length
    };
    const Case cases[] = {{264, -1, 6, 32}, {273, -1, 6, 32}, {275, -1, 6, 32}, {284, -1, 5, 32}, {285, -1, 5, 32},
                          {290, -1, 5, 32}, {291, 0, 5, 32},  {297, 0, 5, 32},  {298, 0, 5, 32},  {511, 0, 5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadOld(score, doc, WriteFile(FullScore(c.version))));
        const CSystemManager& grid = Grid(score);
        // Upper staff: staff space 600, bar 0 is 8000 wide with a start inset of 2000, bar 1 6000
        // wide without one. P(300) = 0x8000000 | (0x800800 - 256).
        std::vector<std::string> lines;
        const CStaff* upper = grid.GetStaff(0);
        for (int i = 0; i < upper->GetSpanningCount(); ++i) {
            const CLongChunkData* d = upper->GetLongChunkData(i);
            if (dynamic_cast<const CCrescendoChunkData*>(d) || dynamic_cast<const CAll8ChunkData*>(d) ||
                dynamic_cast<const CAccelerandoChunkData*>(d))
                lines.push_back(DescribeLine(grid, 0, *d));
        }
        const std::string v = std::to_string(c.voice);
        const std::vector<std::string> expected = {
            "cre[cre] kind 1 at 0x8800700 voice " + v + " from 0:5461 to 1:5461",
            "al8[al8] kind " + std::to_string(c.octaveKind) + " at 0x8800700 voice " + v + " from 0:5461 to 0:27306",
            "acc[acc] kind 3 at 0x8800700 voice -1 from 0:5461 to 0:27306",
            "acc[acc] kind 9 at 0x8800700 voice -1 from 0:5461 to 0:27306",
        };
        EXPECT_EQ(lines, expected);

        // Long pedal of the lower staff (staff space 500, bar 0 inset 600): kind 16 gives the
        // changes pedal; steps at 3000, 2000 + 3000 and 12000; placement P(400); extent from
        // y1 200 to y2 400.
        const CStaff* lower = grid.GetStaff(1);
        const CLongPedalChunkData* pedal = nullptr;
        for (int i = 0; i < lower->GetSpanningCount(); ++i)
            if (auto* p = dynamic_cast<const CLongPedalChunkData*>(lower->GetLongChunkData(i))) pedal = p;
        ASSERT_NE(pedal, nullptr);
        EXPECT_EQ(pedal->GetKind(), CLongPedalChunkData::KIND_CHANGES);
        EXPECT_EQ(pedal->GetBasePitch(), 0x8800800 - 409);
        EXPECT_EQ(pedal->GetMainProperty(), 409 - 204);
        ASSERT_EQ(pedal->GetStepCount(), 3);
        const std::pair<const CMeasure*, int> steps[] = {
            {lower->GetMeasure(0), 2400 * 32768 / 7400}, {lower->GetMeasure(0), 4400 * 32768 / 7400}, {lower->GetMeasure(1), 4000 * 32768 / 6000}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pedal->GetStep(i)->GetMeasure(), steps[i].first) << i;
            EXPECT_EQ(pedal->GetStep(i)->GetPosition(), steps[i].second) << i;
            EXPECT_EQ(pedal->GetStep(i)->GetRecord(), pedal) << i;
        }

        // Arpeggio pieces of link 1 on both staves, the lower one below the upper: range from
        // 0x8008 - y x 2 / s for y1 100 and y2 900.
        const auto* upperEvent = FindIn<CVerticalEventChunk>(upper->GetMeasure(0));
        const auto* lowerEvent = FindIn<CVerticalEventChunk>(lower->GetMeasure(0));
        ASSERT_TRUE(upperEvent && lowerEvent);
        const CArpeggioChunk* top = upperEvent->GetArpeggio();
        const CArpeggioChunk* bottom = lowerEvent->GetArpeggio();
        ASSERT_TRUE(top && bottom);
        EXPECT_EQ(top->GetPieceBelow(), bottom);
        EXPECT_EQ(bottom->GetPieceAbove(), top);
        for (const CArpeggioChunk* piece : {top, bottom}) {
            EXPECT_EQ(piece->GetStyle(), 1);
            EXPECT_EQ(piece->GetTopPosition(), 0x88008);
            EXPECT_EQ(piece->GetBottomPosition(), 0x88005);
            EXPECT_EQ(piece->GetPlayLength(), c.playLength);
        }
        EXPECT_EQ(top->GetVerticalEvent(), upperEvent);
        EXPECT_EQ(bottom->GetVerticalEvent(), lowerEvent);

        // Tempo mark at x1 2500 with V(200); symbols at x1 with V(y2).
        const auto* mark = FindIn<CTempoMarkChunk>(upper->GetMeasure(0));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->GetNoteValue(), 4);
        EXPECT_EQ(mark->GetDots(), 0);
        EXPECT_EQ(mark->GetBpm(), 120);
        EXPECT_TRUE(mark->IsDisplayed());
        EXPECT_EQ(mark->GetPosition(), 500 * 32768 / 6000);
        EXPECT_EQ(mark->GetVerticalPlacement(), 0x800800u - 170);
        struct Symbol {
            const CSimpleMeasureChunk* chunk;
            int kind, position;
            DWORD placement;
        };
        const Symbol symbols[] = {
            {FindIn<CTempoSymbolChunk>(upper->GetMeasure(0)), 2, 1200 * 32768 / 6000, 0x800800u - 1280},
            {FindIn<CBreathChunk>(upper->GetMeasure(0)), -1, 4000 * 32768 / 6000, 0x800800u},
            {FindIn<CRehearsalChunk>(upper->GetMeasure(0)), 1, 4500 * 32768 / 6000, 0x800800u},
            {FindIn<CPedalChunk>(lower->GetMeasure(0)), 1, 2400 * 32768 / 7400, 0x800800u - 1228},
        };
        for (const Symbol& s : symbols) {
            SCOPED_TRACE(s.position);
            ASSERT_NE(s.chunk, nullptr);
            if (s.kind >= 0) {
                EXPECT_EQ(s.chunk->GetKind(), s.kind);
            }
            EXPECT_EQ(s.chunk->GetPosition(), s.position);
            EXPECT_EQ(s.chunk->GetVerticalPlacement(), s.placement);
        }
    }
}

// The other kinds of each line and pedal, the hidden flag (kept by lines, pedals and arpeggios but
// not by pedal steps), and which pedal steps are taken.
TEST(LegacyReader, LineKindsHiddenFlagsAndPedalSteps)
{
    const int v = 299;
    const auto hidden = [](Rec r) {
        r.flags = 2;
        return r;
    };
    File f = OneLine(v, {Plain("sbeg"), Event(v, 1000), Stem(v, 4, 0, 8, 0), Note(v, 100, 0), hidden(ArpeggioRec(v, 1, 0, 96)),
                         KindLine(v, "cres", 1000, 9000, 2, 1), KindLine(v, "all8", 1000, 9000, 0, 1),
                         KindLine(v, "acct", 1000, 9000, 3, 1), hidden(KindLine(v, "ritt", 1000, 9000, 1, 1)),
                         hidden(PedalRec(v, 4, 4, 0, 1000, 20000)),
                         PedalStepRec(v, 4, 2, 16, 3000),    // taken: index 2 below 4 - 1
                         PedalStepRec(v, 4, 3, 16, 5000),    // index 3 is the end step
                         PedalStepRec(v, 4, 0, 0, 7000),     // not a change step
                         PedalStepRec(v, 9, 0, 16, 9000),    // no pedal 9
                         TempoMarkRec(2000, 8, 1, 96), Plain("send")});
    CScoreModelDocumentData doc;
    CScore score;
    ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
    const CSystemManager& grid = Grid(score);
    const CStaff* staff = grid.GetStaff(0);
    std::vector<std::pair<int, bool>> lines;   // kind, stored hidden flag
    const CLongPedalChunkData* pedal = nullptr;
    for (int i = 0; i < staff->GetSpanningCount(); ++i) {
        const CLongChunkData* d = staff->GetLongChunkData(i);
        if (auto* c = dynamic_cast<const CCrescendoChunkData*>(d)) lines.emplace_back(c->GetKind(), d->GetStoredHidden());
        if (auto* o = dynamic_cast<const CAll8ChunkData*>(d)) lines.emplace_back(o->GetKind(), d->GetStoredHidden());
        if (auto* a = dynamic_cast<const CAccelerandoChunkData*>(d)) lines.emplace_back(a->GetKind(), d->GetStoredHidden());
        if (auto* p = dynamic_cast<const CLongPedalChunkData*>(d)) pedal = p;
    }
    const std::vector<std::pair<int, bool>> expected = {{2, false}, {6, false}, {4, false}, {9, true}};
    EXPECT_EQ(lines, expected);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetKind(), CLongPedalChunkData::KIND_BRACKET);
    EXPECT_TRUE(pedal->GetStoredHidden());
    ASSERT_EQ(pedal->GetStepCount(), 3);
    const int width = 30000;
    const int positions[] = {1000 * 32768 / width, 4000 * 32768 / width, 20000 * 32768 / width};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pedal->GetStep(i)->GetPosition(), positions[i]) << i;
        EXPECT_FALSE(pedal->GetStep(i)->IsHidden()) << i;
    }
    const auto* event = FindIn<CVerticalEventChunk>(staff->GetMeasure(0));
    ASSERT_TRUE(event && event->GetArpeggio());
    EXPECT_EQ(event->GetArpeggio()->GetStyle(), 0);
    EXPECT_EQ(event->GetArpeggio()->GetPlayLength(), 96);
    EXPECT_TRUE(event->GetArpeggio()->IsHidden());
    const auto* mark = FindIn<CTempoMarkChunk>(staff->GetMeasure(0));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetNoteValue(), 8);
    EXPECT_EQ(mark->GetDots(), 1);
    EXPECT_EQ(mark->GetBpm(), 96);
}

// Where each symbol stands: the x offset counts for the symbols but not for the tempo mark, whose
// place is the rectangle's left; before 285 the offset is one unscaled byte.
TEST(LegacyReader, SymbolsStandAtTheirReferenceX)
{
    struct Case {
        const char* tag;
        int x;   // the place in file units, for x1 3000 and an offset of 200
    };
    const Case cases[] = {{"brth", 3000 + 200}, {"fing", 3000 + 200}, {"pedl", 3000 + 200}, {"temp", 3000 + 200},
                          {"dyns", 3000 + 200}, {"temk", 3000}};
    for (int v : {284, 297}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(v) + c.tag);
            Rec r = std::string(c.tag) == "temk" ? TempoMarkRec(3000, 4, 0, 100) : Symbol(c.tag, 3000, 500, 2, v);
            r.xo = 200;
            File f = OneLine(v, {Plain("sbeg"), r, Plain("send")});
            f.unitsPerInch = 4572;   // lengths count twice in score units
            CScoreModelDocumentData doc;
            CScore score;
            ASSERT_TRUE(LoadOld(score, doc, WriteFile(f)));
            const auto chunks = Chunks(Grid(score).GetStaff(0)->GetMeasure(0));
            ASSERT_EQ(chunks.size(), 1u);
            // The line is 60000 wide; the offset doubles only from 285.
            const int x = v >= 285 ? 2 * c.x : 2 * 3000 + (c.x - 3000);
            EXPECT_EQ(chunks[0]->GetPosition(), static_cast<int>(static_cast<int64_t>(x) * 32768 / 60000));
        }
    }
}
