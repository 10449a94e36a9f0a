// The sample page images the program copies into the user's documents at its first start: pages of
// small scores of ours, built through the model, laid out, drawn at 300 dpi on an image DC and
// written with libtiff. The generator writes them into res/; the tests make them again and compare.
#pragma once

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/CDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePage.h"
#include "tests/render/layout/WholeScore.h"

#include <tiffio.h>

#include <memory>
#include <string>
#include <vector>

namespace sample_pages {

constexpr int kDpi = 300;

enum class Form { Bilevel, GreyWithNoise };

struct Sample {
    const char* fileName;
    const char* title;
    int bars;
    int pages;  // the first pages of the score that the file holds
    Form form;
};

// In the order the program copies them.
inline const Sample kSamples[] = {
    {"Chorale.tif", "Chorale", 8, 1, Form::Bilevel},
    {"Fandango.tif", "Fandango", 10, 1, Form::GreyWithNoise},
    {"Sonatina.tif", "Sonatina", 40, 3, Form::Bilevel},
    {"Guitar.tif", "Guitar Study", 6, 1, Form::Bilevel},
    {"Nocturne.tif", "Nocturne", 12, 1, Form::Bilevel},
};

// Grey levels of the drawn pages, row by row from the top, one byte a pixel.
struct GreyPage {
    int width = 0, height = 0;
    std::vector<BYTE> pixels;
};

// The score of a sample laid out and its first pages drawn at 300 dpi; empty when building failed.
inline std::vector<GreyPage> DrawSample(const Sample& sample)
{
    IPropertiesOwner properties;
    BuildDocumentPropertySchema(properties, {});
    properties.SetInt(PROP_PAGE_NUMBER_SHOW, 1);
    CScoreModelDocumentData document;
    document.SetDocProperties(&properties);
    CScore score;
    score.SetDocument(&document);
    if (!whole_score::LoadAndLayOut(score, document, whole_score::MakeFile(sample.bars))) return {};
    score.SetTitle(sample.title);
    score.SetComposer("Kantorel Samples");
    CPart* part = score.GetPart(0);
    if (part->GetPageCount() < sample.pages) return {};
    CScoreDrawer drawer(&score.GetTextStyles());
    drawer.SetZoomPercent(kDpi * 100.0 / 9144);
    drawer.SetDocument(&properties);
    drawer.Reset(4);
    score.LayoutAll(drawer);
    std::vector<GreyPage> pages;
    for (int p = 0; p < sample.pages; ++p) {
        CScorePage& page = *part->GetPage(p);
        const int width = drawer.ToPixels(page.GetSize().cx), height = drawer.ToPixels(page.GetSize().cy);
        CImageDC dc(width, height);
        drawer.Attach(&dc, true, true);
        page.Draw(drawer, nullptr, nullptr);
        drawer.DetachDC();
        const std::vector<BYTE> bits = dc.CopyBits();
        const size_t stride = static_cast<size_t>(dc.GetStride());
        GreyPage grey{width, height, std::vector<BYTE>(static_cast<size_t>(width) * height)};
        for (size_t y = 0; y < static_cast<size_t>(height); ++y)
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                const BYTE* px = bits.data() + y * stride + 4 * x;
                grey.pixels[y * width + x] = BYTE((px[0] * 29 + px[1] * 150 + px[2] * 77) >> 8);
            }
        pages.push_back(std::move(grey));
    }
    return pages;
}

// Writes the pages: 1-bit G4 (grey below 128 is black), or 8-bit grey LZW with a light speckle of
// a fixed sequence, so that the same pages always give the same bytes.
inline bool WriteSample(const std::string& path, const std::vector<GreyPage>& pages, Form form)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    uint32_t random = 12345;
    bool ok = true;
    for (const GreyPage& page : pages) {
        const bool bilevel = form == Form::Bilevel;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        if (!bilevel) TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, bilevel ? static_cast<uint32_t>(page.height) : 64u);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (pages.size() > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(&page - pages.data()),
                         static_cast<uint16_t>(pages.size()));
        }
        std::vector<BYTE> row(bilevel ? (static_cast<size_t>(page.width) + 7) / 8 : static_cast<size_t>(page.width));
        for (int y = 0; y < page.height && ok; ++y) {
            const BYTE* grey = page.pixels.data() + static_cast<size_t>(y) * page.width;
            std::fill(row.begin(), row.end(), BYTE(0));
            for (int x = 0; x < page.width; ++x) {
                if (bilevel) {
                    if (grey[x] < 128) row[static_cast<size_t>(x) / 8] |= BYTE(0x80 >> (x % 8));
                    continue;
                }
                random = random * 1103515245u + 12345u;
                int value = grey[x];
                if (((random >> 16) & 63) == 0) value -= 16 + static_cast<int>((random >> 8) & 31);
                row[static_cast<size_t>(x)] = BYTE(value < 0 ? 0 : value);
            }
            ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

}  // namespace sample_pages
