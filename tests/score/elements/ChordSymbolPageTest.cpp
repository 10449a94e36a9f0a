// Chord symbols on a paginated page: drawn into a PNG picture and a PDF page, where the text
// extractor finds the names shown; a page drawn twice gives the same calls.
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "score/elements/GuitarChordChunk.h"

#include "LongChunkFixture.h"
#include "PagedScore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using paged_score::Loaded;
using paged_score::OutputDir;

// Runs a command and returns its standard output, read in blocks of up to 4096 bytes until fread
// returns 0. The exit status is not looked at: a command that cannot run gives an empty string,
// just as a failed popen does.
std::string RunShell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Chord symbols with distinct names in the first bars: display modes 0 (the document's), 1 (name
// and diagram), 2 (diagram only), 3 (name only).
struct ChordPage {
    static constexpr int kBars = 8;
    struct Symbol {
        BYTE root;
        const char* quality;
        const char* extension;
        BYTE displayMode;
        const char* name;
    };
    static constexpr Symbol kSymbols[] = {
        {1, "maj", "7", 0, "Cmaj7"}, {6, "min", "7", 1, "Amin7"}, {5, "", "9", 2, "G9"}, {3, "min", "6", 3, "Emin6"}};

    // Builds the whole page up front: property and symbols first, then layout, then the drawer.
    // With withChords false the same part is built without symbols, as a baseline to compare with.
    explicit ChordPage(int appearance, bool withChords = true)
    {
        ok = loaded.Load(span_fixture::PartFile(1, kBars, {}));
        // After a failed load, page and drawer stay null, so ok has to be checked before Record is
        // called.
        if (!ok) return;
        loaded.properties.SetInt(PROP_CHORD_APPEARANCE, appearance);
        int bar = 0;
        for (const Symbol& s : kSymbols) {
            if (!withChords) break;
            CGuitarChunkData chord;
            chord.SetChord(s.root, 0, s.quality, s.extension, "");
            chord.ResetDiagram();
            // The strings are set after ResetDiagram so that the reset cannot undo them.
            chord.strings[1] = 0x0013;
            chord.strings[2] = 0x0012;
            auto symbol = std::make_unique<CGuitarChordChunk>(loaded.Grid()->NewObjectId());
            symbol->SetPosition(0x2000);
            symbol->SetChord(chord);
            symbol->SetDisplayMode(s.displayMode);
            // Each symbol gets a bar of its own, bars 0 to 3 of the 8, and the measure takes
            // ownership.
            loaded.Grid()->GetSystem(bar++)->GetMeasure(0)->AddChunk(std::move(symbol));
        }
        loaded.LayOut();
        page = loaded.score.GetPart(0)->GetPageCount() > 0 ? loaded.score.GetPart(0)->GetPage(0) : nullptr;
        drawer = std::make_unique<CScoreDrawer>(&loaded.score.GetTextStyles());
        // The factor 0.97 makes the whole expression floating point, about 1.061 percent; in
        // integers the division would drop the fraction.
        drawer->SetZoomPercent(100 * 0.97 * 100 / 9144);
        drawer->SetDocument(&loaded.properties);
        drawer->Reset(4);
        loaded.score.LayoutAll(*drawer);
    }
    std::vector<GdiCall> Record()
    {
        // A new recorder for each call lets two recordings be compared from their first entry. The
        // drawer is reused, so it is detached before the recorder goes out of scope.
        CRecordingDC dc;
        drawer->Attach(&dc, false, false);
        page->Draw(*drawer, nullptr, nullptr);
        drawer->DetachDC();
        return dc.GetCalls();
    }
    // Declared first and therefore destroyed last: page points into the score, and the drawer was
    // given the addresses of its text styles and properties.
    Loaded loaded;
    bool ok = false;
    CScorePage* page = nullptr;
    std::unique_ptr<CScoreDrawer> drawer;
};

size_t Count(const std::vector<GdiCall>& calls, const char* op)
{
    size_t n = 0;
    for (const GdiCall& c : calls) n += c.op == op;
    return n;
}

} // namespace

TEST(ChordSymbolPage, NamesAndDiagramsByAppearanceOnThePage)
{
    // The fonts are added before any ChordPage exists, because its constructor already lays out
    // the score.
    AddFontFolder(OutputDir() + "/../fonts");
    ChordPage none(0, false);
    ASSERT_TRUE(none.ok);
    ASSERT_NE(none.page, nullptr);
    const std::vector<GdiCall> plain = none.Record();
    // Diagrams shown: the document's mode 0 or 1 for the first symbol, then modes 1 and 2.
    for (int appearance : {0, 1, 2}) {
        SCOPED_TRACE(appearance);
        ChordPage chords(appearance);
        ASSERT_TRUE(chords.ok);
        ASSERT_NE(chords.page, nullptr);
        const std::vector<GdiCall> calls = chords.Record();
        EXPECT_EQ(chords.Record(), calls);
        // Appearance 0 or 1 gives three diagrams and so 6 more ellipses than the plain page; with
        // 2 the first symbol shows none, leaving two diagrams and 4 ellipses. Subtracting the
        // plain count removes ellipses that the rest of the page may draw.
        const size_t diagrams = (appearance == 2 ? 0 : 1) + 2;
        EXPECT_EQ(Count(calls, "Ellipse") - Count(plain, "Ellipse"), 2 * diagrams);
    }
}

TEST(ChordSymbolPage, PngAndPdfShowTheNames)
{
    AddFontFolder(OutputDir() + "/../fonts");
    ChordPage chords(0);
    ASSERT_TRUE(chords.ok);
    ASSERT_NE(chords.page, nullptr);
    ChordPage none(0, false);
    const CSize size = chords.page->GetSize();
    const int w = chords.drawer->ToPixels(size.cx), h = chords.drawer->ToPixels(size.cy);
    // Both pictures have the same size, so they can be compared pixel by pixel and a difference
    // comes from the symbols.
    CImageDC image(w, h), bare(w, h);
    for (auto [p, dc] : {std::pair{&chords, &image}, std::pair{&none, &bare}}) {
        p->drawer->Attach(dc, false, false);
        p->page->Draw(*p->drawer, nullptr, nullptr);
        p->drawer->DetachDC();
    }
    int differing = 0;
    for (int y = 0; y < h; y += 1)
        for (int x = 0; x < w; x += 1) differing += image.GetPixel(x, y) != bare.GetPixel(x, y);
    EXPECT_GT(differing, 200);
    const std::string png = OutputDir() + "/chord_symbols_page.png";
    EXPECT_TRUE(image.SaveAsPng(png)) << png;

    const std::string pdf = OutputDir() + "/chord_symbols_page.pdf";
    // A PDF left by an earlier run must not supply the text searched below.
    std::filesystem::remove(pdf);
    {
        // The inner block destroys the PDF context before pdftotext opens the file.
        CPdfDC dc;
        ASSERT_TRUE(dc.Create(pdf, w, h, 100));
        ASSERT_GT(dc.StartDoc("chords"), 0);
        ASSERT_GT(dc.StartPage(), 0);
        chords.drawer->Attach(&dc, false, true);
        chords.page->Draw(*chords.drawer, nullptr, nullptr);
        chords.drawer->DetachDC();
        dc.EndPage();
        dc.EndDoc();
    }
    // The final dash makes pdftotext write to standard output, where RunShell picks the text up.
    const std::string text = RunShell("pdftotext '" + pdf + "' -");
    for (const char* name : {"Cmaj7", "Amin7", "Emin6"}) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    EXPECT_EQ(text.find("G9"), std::string::npos) << text;   // diagram only
}
