// Where the symbols land when they are drawn by the placement rules of the glyph operations
// (baseline offsets and alignments in pixels, font cell height S * 480 / 75), measured on a canvas->
// The expectations are musical: a head centred on its line, a flag meeting its stem tip, a rest
// hanging from its line. Tolerance: 1 pixel at S = 10, and a tenth of a staff space at larger S.
#include "GdiCanvas.h"
#include "Placements.h"
#include "VelkanRaster.h"
#include "res/font/VelkanFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

constexpr int X = 200;

int CellHeight(int S) { return S * 480 / 75; }

// How the symbols are drawn: straight from the font file, or through the drawing layer's device
// context, which finds the font by its face name as the program does.
enum class Backend { FontFile, DeviceContext };

class Calibration : public ::testing::TestWithParam<std::tuple<int, Backend>> {
protected:
    void SetUp() override {
        const int width = 24 * S() + 240, height = 30 * S() + 100;
        if (std::get<1>(GetParam()) == Backend::FontFile) {
            auto raster = std::make_unique<VelkanRaster>(width, height);
            ASSERT_TRUE(raster->LoadFont(KANTOREL_VELKAN_FONT)) << raster->Error();
            canvas = std::move(raster);
        } else {
            auto gdi = std::make_unique<GdiCanvas>(width, height);
            gdi->SetCellHeight(CellHeight(S()));
            ASSERT_EQ(gdi->ResolvedFamily(), "Velkan11") << "the drawing layer did not find the font by its face name";
            canvas = std::move(gdi);
        }
        canvas->SetCellHeight(CellHeight(S()));
    }
    int S() const { return std::get<0>(GetParam()); }
    Staff MakeStaff() const { return Staff{S(), 12 * S(), X}; }
    double Tolerance() const { return std::max(1.0, S() / 10.0); }

    std::unique_ptr<GlyphCanvas> canvas;
};

TEST_P(Calibration, EverySymbolSitsWhereItsOperationPutsIt) {
    Staff staff = MakeStaff();
    for (const Placement& placement : Placements()) {
        SCOPED_TRACE(testing::Message() << placement.what << " (code " << std::hex << int(placement.code)
                                        << std::dec << ", S = " << S() << ")");
        canvas->Clear();
        Point at = placement.at(staff);
        canvas->Draw(placement.code, at.x, at.y, placement.h, placement.v);
        InkBox ink = canvas->Ink();
        ASSERT_FALSE(ink.empty);
        for (const Expect& e : placement.expect(staff)) {
            double tolerance = e.tolerance > 0 ? e.tolerance : Tolerance();
            EXPECT_NEAR(Value(ink, e.what), e.value, tolerance) << Name(e.what);
        }
    }
}

// The black head drawn at y + (S + 1)/2 + 1: centred on its position within one pixel and 9 to
// 11 pixels high, on lines and in spaces, on both sides of the stem.
TEST_P(Calibration, BlackNoteHeadIsCentredOnItsPositionAndOneSpaceHigh) {
    Staff staff = MakeStaff();
    for (int position = 0x7FFE; position <= 0x800A; ++position) {
        for (bool right : {false, true}) {
            SCOPED_TRACE(testing::Message() << "position " << std::hex << position << (right ? " right" : " left"));
            canvas->Clear();
            canvas->Draw(0x4D, X, HeadRow(staff, position), right ? HAlign::Right : HAlign::Left);
            InkBox ink = canvas->Ink();
            EXPECT_NEAR(ink.CentreY(), staff.Centre(position), Tolerance());
            EXPECT_NEAR(ink.Height(), S(), 0.1 * S());
        }
    }
}

TEST_P(Calibration, SharpIsCentredOnItsLineOrSpace) {
    Staff staff = MakeStaff();
    for (int position = kBottomLine; position <= kTopLine; ++position) {
        SCOPED_TRACE(testing::Message() << "position " << std::hex << position);
        canvas->Clear();
        canvas->Draw(0x72, X, staff.Y(position), HAlign::Centre);
        InkBox ink = canvas->Ink();
        EXPECT_NEAR(ink.CentreY(), staff.Centre(position), Tolerance());
        EXPECT_NEAR(ink.CentreX(), X, Tolerance());
    }
}

// DrawKeySignatureAt puts one accidental per staff space, centred, from px(x) + S/2: first the
// naturals that cancel the old key, then the new key's accidentals. Neighbours must not touch:
// the ink of each ends before the next one's begins, with seven sharps, seven flats and the
// changes between them, in the treble and the bass clef.
TEST_P(Calibration, KeySignatureAccidentalsOneSpaceApartNeverTouch) {
    constexpr uint8_t kSharp = 0x72, kFlat = 0x74, kNatural = 0x76;
    // Staff positions of the key's accidentals in the order they are drawn (treble clef).
    const std::vector<int> sharps = {0x8008, 0x8005, 0x8009, 0x8006, 0x8003, 0x8007, 0x8004};
    const std::vector<int> flats = {0x8004, 0x8007, 0x8003, 0x8006, 0x8002, 0x8005, 0x8001};
    struct Case {
        const char* what;
        uint8_t naturalsOf;   // 0: no naturals; else the code of the old key
        uint8_t code;
    };
    const Case cases[] = {{"seven sharps", 0, kSharp},
                          {"seven flats", 0, kFlat},
                          {"seven sharps to seven flats", kSharp, kFlat},
                          {"seven flats to seven sharps", kFlat, kSharp}};
    Staff staff = MakeStaff();
    for (int clefShift : {0, -2}) {   // the bass clef's positions are two steps lower
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (clefShift ? " (bass)" : " (treble)") << ", S = " << S());
            std::vector<std::pair<uint8_t, int>> drawn;
            if (c.naturalsOf)
                for (int p : c.naturalsOf == kSharp ? sharps : flats) drawn.push_back({kNatural, p + clefShift});
            for (int p : c.code == kSharp ? sharps : flats) drawn.push_back({c.code, p + clefShift});
            int column = X + S() / 2;
            std::vector<InkBox> inks;
            for (auto [code, position] : drawn) {
                canvas->Clear();
                canvas->Draw(code, column, staff.Y(position), HAlign::Centre);
                inks.push_back(canvas->Ink());
                ASSERT_FALSE(inks.back().empty);
                column += S();
            }
            for (size_t i = 1; i < inks.size(); ++i)
                EXPECT_GT(inks[i].left - inks[i - 1].right, 0.0)
                    << "accidental " << i << " (code " << std::hex << int(drawn[i].first) << std::dec
                    << ") touches the one before: " << inks[i - 1].right << " against " << inks[i].left;
        }
    }
}

TEST_P(Calibration, QuarterRestSpansAboutThreeStaffSpaces) {
    Staff staff = MakeStaff();
    canvas->Draw(0x64, X, staff.Y(kMiddleLine) + S() + S() / 2);
    InkBox ink = canvas->Ink();
    EXPECT_GE(ink.Height(), 2.6 * S());
    EXPECT_LE(ink.Height(), 3.1 * S());
    // Inside the staff apart from a little at each end.
    EXPECT_GT(ink.top, staff.Centre(kTopLine) - 0.1 * S());
    EXPECT_LT(ink.bottom, staff.Centre(kBottomLine) + 0.1 * S());
}

// Background regions that the ink closes in completely, as (centre row, pixel count).
std::vector<std::pair<double, int>> EnclosedHoles(const GlyphCanvas& r, int x0, int y0, int x1, int y1) {
    int w = x1 - x0, h = y1 - y0;
    std::vector<int> label(w * h, -1);
    std::vector<std::pair<double, int>> holes;
    auto background = [&](int x, int y) { return r.At(x0 + x, y0 + y) < 128; };
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            if (label[sy * w + sx] >= 0 || !background(sx, sy)) continue;
            int id = static_cast<int>(holes.size()) + 1;
            std::vector<std::pair<int, int>> stack{{sx, sy}};
            label[sy * w + sx] = id;
            bool touchesEdge = false;
            double rows = 0;
            int count = 0;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                ++count;
                rows += y0 + y + 0.5;
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) touchesEdge = true;
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    int nx = x + dx[k], ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    if (label[ny * w + nx] >= 0 || !background(nx, ny)) continue;
                    label[ny * w + nx] = id;
                    stack.push_back({nx, ny});
                }
            }
            holes.push_back(touchesEdge ? std::make_pair(0.0, 0) : std::make_pair(rows / count, count));
        }
    }
    holes.erase(std::remove_if(holes.begin(), holes.end(), [](auto& hole) { return hole.second == 0; }), holes.end());
    return holes;
}

// The treble clef is drawn at y(0x8002), its curl wound round the second line: the counters of its
// lower loop (the holes below the middle of the clef) lie around that line.
TEST_P(Calibration, TrebleClefCurlSitsOnTheSecondLine) {
    Staff staff = MakeStaff();
    for (uint8_t code : {uint8_t(0x6F), uint8_t(0x6C)}) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code));
        canvas->Clear();
        canvas->Draw(code, X, staff.Y(0x8002));
        InkBox ink = canvas->Ink();
        ASSERT_FALSE(ink.empty);
        auto holes = EnclosedHoles(*canvas, int(ink.left) - 2, int(ink.top) - 2, int(ink.right) + 3, int(ink.bottom) + 3);
        double rows = 0;
        int count = 0;
        for (auto [row, n] : holes) {
            if (row < staff.Centre(kMiddleLine)) continue;   // the upper loop
            rows += row * n;
            count += n;
        }
        ASSERT_GT(count, 0) << "no closed lower loop";
        EXPECT_NEAR(rows / count, staff.Centre(0x8002), 0.3 * S());
        // The clef reaches above the top line and below the bottom line.
        EXPECT_LT(ink.top, staff.Centre(kTopLine) - 0.5 * S());
        EXPECT_GT(ink.bottom, staff.Centre(kBottomLine) + 0.5 * S());
    }
}

// The bass clef is drawn at y(0x8006); its two dots lie in the spaces on either side of that line.
TEST_P(Calibration, BassClefDotsStraddleTheFourthLine) {
    Staff staff = MakeStaff();
    for (uint8_t code : {uint8_t(0x70), uint8_t(0x6D)}) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code));
        canvas->Clear();
        canvas->Draw(code, X, staff.Y(0x8006));
        InkBox ink = canvas->Ink();
        ASSERT_FALSE(ink.empty);
        // The dots are the rightmost ink: scan the right eighth of the clef for rows with ink.
        int x0 = int(ink.right - ink.Width() / 8);
        std::vector<std::pair<int, int>> runs;   // [first, last] rows
        for (int y = int(ink.top); y <= int(ink.bottom); ++y) {
            bool any = false;
            for (int x = x0; x <= int(ink.right); ++x) any |= canvas->At(x, y) >= 128;
            if (any && (runs.empty() || runs.back().second != y - 1)) runs.push_back({y, y});
            else if (any) runs.back().second = y;
        }
        ASSERT_EQ(runs.size(), 2u);
        double upper = (runs[0].first + runs[0].second + 1) / 2.0;
        double lower = (runs[1].first + runs[1].second + 1) / 2.0;
        EXPECT_NEAR((upper + lower) / 2, staff.Centre(0x8006), Tolerance());
        EXPECT_LT(upper, staff.Centre(0x8006));
        EXPECT_GT(lower, staff.Centre(0x8006));
    }
}

// DrawArpeggio stacks the element upward from the bottom every black-box height; the copies must
// join into one unbroken line, and its arrow (x - w .. x) must meet the element's width.
TEST_P(Calibration, ArpeggioElementsJoinWithoutGaps) {
    Staff staff = MakeStaff();
    GlyphBoxMetrics metrics;
    ASSERT_TRUE(canvas->Metrics(0x60, &metrics));
    int h = metrics.blackBoxY;
    int top = staff.Y(kTopLine), bottom = staff.Y(kBottomLine);
    int g = (h - (bottom - top) % h) / 2;
    for (int y = bottom; y >= top - g; y -= h) canvas->Draw(0x60, X, y + g, HAlign::Right);
    InkBox ink = canvas->Ink();
    for (int y = int(ink.top) + 1; y < int(ink.bottom) - 1; ++y) {
        int sum = 0;
        for (int x = X - 2 * S(); x <= X; ++x) sum += canvas->At(x, y);
        EXPECT_GE(sum, 128) << "gap at row " << y;
    }
    EXPECT_NEAR(ink.Width(), metrics.blackBoxX, 2.0);   // the black box is rounded outward on both sides
    EXPECT_NEAR(ink.right, X, Tolerance());
}

// DrawTrillLine repeats the wave element by its advance; the copies must form one unbroken wave.
TEST_P(Calibration, TrillWaveElementsJoinWithoutGaps) {
    Staff staff = MakeStaff();
    std::string wave(6, '\x5E');
    canvas->Draw(wave, X, staff.Y(0x800C));
    InkBox ink = canvas->Ink();
    for (int x = int(ink.left) + 1; x < int(ink.right) - 1; ++x) {
        int sum = 0;
        for (int y = int(ink.top); y <= int(ink.bottom); ++y) sum += canvas->At(x, y);
        EXPECT_GE(sum, 128) << "gap at column " << x;
    }
    EXPECT_NEAR(ink.Width(), 6 * canvas->Advance(0x5E), 0.6 * S());
}

// DrawMetronomeMark puts the note's black box on the baseline and the flag's box top to the note's
// box top, starting at the note's advance: the flag must join the stem.
TEST_P(Calibration, MetronomeFlagJoinsItsNote) {
    int x = X, y = 15 * S();
    GlyphBoxMetrics note, flag;
    ASSERT_TRUE(canvas->Metrics(0x3E, &note));
    ASSERT_TRUE(canvas->Metrics(0x46, &flag));
    canvas->Draw(0x3E, x - note.originX, y + note.originY - note.blackBoxY);
    InkBox noteInk = canvas->Ink();
    EXPECT_NEAR(noteInk.bottom, y, 1.0);
    EXPECT_NEAR(noteInk.left, x, 1.0);
    int penX = x + note.cellIncX;
    canvas->Clear();
    canvas->Draw(0x46, penX - flag.originX, y + flag.originY - note.blackBoxY);
    InkBox flagInk = canvas->Ink();
    EXPECT_NEAR(flagInk.top, noteInk.top, 1.0);
    // The flag starts on the stem (the note's right edge less a stem width at most).
    EXPECT_LE(flagInk.left, noteInk.right);
    EXPECT_GE(flagInk.left, noteInk.right - 0.3 * S());
    // A half note and a whole note stand on the baseline the same way.
    for (uint8_t code : {uint8_t(0x40), uint8_t(0x44)}) {
        GlyphBoxMetrics m;
        ASSERT_TRUE(canvas->Metrics(code, &m));
        canvas->Clear();
        canvas->Draw(code, x - m.originX, y + m.originY - m.blackBoxY);
        EXPECT_NEAR(canvas->Ink().bottom, y, 1.0);
    }
}

// The bracket hooks are drawn at the left edge of the bracket's bar (b = 0.3 of the hook font's
// staff space wide): the upper one rises from the bar's top row, the lower one from its bottom row.
TEST_P(Calibration, BracketHooksMeetTheBar) {
    int Sf = 2 * S();   // the bracket scale: 914 units against a staff space of 457
    canvas->SetCellHeight(CellHeight(Sf));
    int top = 3 * Sf, bottom = 8 * Sf;
    canvas->Draw(0x24, X, top);
    InkBox up = canvas->Ink();
    EXPECT_NEAR(up.left, X, Tolerance());
    EXPECT_LT(up.top, top - 0.5 * Sf);
    EXPECT_GE(up.bottom, top - 1.0);
    canvas->Clear();
    canvas->Draw(0x25, X, bottom);
    InkBox down = canvas->Ink();
    EXPECT_NEAR(down.left, X, Tolerance());
    EXPECT_GT(down.bottom, bottom + 0.5 * Sf);
    EXPECT_LE(down.top, bottom + 1.0);
}

// Coda and segno use the larger font type 1 (S * 576 / 75 at 100 %); they stand on the baseline.
TEST_P(Calibration, CodaAndSegnoStandOnTheBaselineCentred) {
    canvas->SetCellHeight(S() * 576 / 75);
    for (uint8_t code : {uint8_t(0x7D), uint8_t(0x7E)}) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code));
        canvas->Clear();
        canvas->Draw(code, X, 15 * S(), HAlign::Centre);
        InkBox ink = canvas->Ink();
        EXPECT_NEAR(ink.bottom, 15 * S(), Tolerance());
        EXPECT_NEAR(ink.CentreX(), X, Tolerance());
        EXPECT_GT(ink.Height(), 1.5 * S());
    }
}

INSTANTIATE_TEST_SUITE_P(
    StaffSpaces, Calibration,
    ::testing::Combine(::testing::Values(7, 10, 13, 20), ::testing::Values(Backend::FontFile, Backend::DeviceContext)),
    [](const testing::TestParamInfo<std::tuple<int, Backend>>& p) {
        return "S" + std::to_string(std::get<0>(p.param)) +
               (std::get<1>(p.param) == Backend::FontFile ? "_FontFile" : "_DeviceContext");
    });

}  // namespace
