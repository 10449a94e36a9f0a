// The chord symbols the view tests make are drawn on the page at the height they are given: a
// symbol made higher shows the same picture further up.
#include "tests/view/ChordSymbols.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/render/layout/WholeScore.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

// The first page of a two-bar grid drawn into a picture, with a C chord symbol (name and diagram)
// at the height in the first measure, or none.
struct DrawnPage {
    explicit DrawnPage(std::optional<DWORD> height)
    {
        BuildDocumentPropertySchema(properties, {});
        document.SetDocProperties(&properties);
        ok = whole_score::LoadPlainGrid(score, document, 2);
        if (!ok) return;
        score.SetDocument(&document);
        CSystemManager* grid = score.GetPart(0)->GetGrid();
        if (height) {
            auto* symbol = dynamic_cast<CGuitarChordChunk*>(chord_symbols::Chord(grid->GetSystem(0)->GetMeasure(0), 90001, *height, false, 0x2000));
            ok = symbol != nullptr;
            if (!ok) return;
            CGuitarChunkData chord;
            chord.root = 1;
            chord.ResetDiagram();
            chord.strings[1] = 0x0013;
            symbol->SetChordRecord(chord);
        }
        // Paginated as opening a file does: every bar arranged, then the pages built.
        COperationTransaction direct(&document, nullptr, nullptr);
        for (int j = 0; j < grid->GetSystemCount(); ++j) grid->GetSystem(j)->ArrangeEvents(direct);
        score.Recalc(score.GetPart(0));
        CScoreDrawer drawer(&score.GetTextStyles());
        drawer.SetZoomPercent(100 * 0.97 * 100 / 9144);
        drawer.SetDocument(&properties);
        drawer.Reset(4);
        score.LayoutAll(drawer);
        CScorePage* page = score.GetPart(0)->GetPageCount() > 0 ? score.GetPart(0)->GetPage(0) : nullptr;
        ok = page != nullptr;
        if (!ok) return;
        const CSize size = page->GetSize();
        picture.emplace(drawer.ToPixels(size.cx), drawer.ToPixels(size.cy));
        drawer.Attach(&*picture, false, false);
        page->Draw(drawer, nullptr, nullptr);
        drawer.DetachDC();
    }
    // The box of the pixels that differ from the other picture; empty when none do.
    CRect Differing(DrawnPage& other)
    {
        CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                if (picture->GetPixel(x, y) != other.picture->GetPixel(x, y)) box.UnionRect(box, CRect(x, y, x + 1, y + 1));
        return box.left == INT_MAX ? CRect() : box;
    }

    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
    bool ok = false;
    std::optional<CImageDC> picture;
};

TEST(ChordSymbols, AMadeSymbolIsDrawnOnThePageAtItsHeight)
{
    const char* out = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    AddFontFolder(std::string(out && *out ? out : KANTOREL_TEST_OUTPUT_DIR) + "/../fonts");
    DrawnPage none(std::nullopt);
    DrawnPage standard(chord_symbols::kAboveStaff);
    // Eight staff steps higher.
    DrawnPage higher(chord_symbols::kAboveStaff + 0x800);
    for (DrawnPage* p : {&none, &standard, &higher}) ASSERT_TRUE(p->ok);
    const CRect at = standard.Differing(none);
    const CRect above = higher.Differing(none);
    ASSERT_FALSE(at.IsRectEmpty()) << "the symbol is not on the page";
    ASSERT_FALSE(above.IsRectEmpty()) << "the higher symbol is not on the page";
    EXPECT_EQ(above.left, at.left);
    EXPECT_EQ(above.Width(), at.Width());
    EXPECT_LT(above.bottom, at.bottom);
}

}  // namespace
