// Where the symbols land when they are drawn by the placement rules of the glyph operations
// (baseline offsets and alignments in pixels, font cell height S * 480 / 75), measured on a raster.
// The expectations are musical: a head centred on its line, a flag meeting its stem tip, a rest
// hanging from its line. Tolerance: 1 pixel at S = 10, and a tenth of a staff space at larger S.
#include "VelkanRaster.h"
#include "res/font/VelkanFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTopLine = 0x8008;
constexpr int kMiddleLine = 0x8004;
constexpr int kBottomLine = 0x8000;

// A five-line staff: y(p) as the drawing context computes it.
struct Staff {
    int S;
    int top;
    int Y(int position) const { return (kTopLine - position) * S / 2 + top; }
    // The middle of the pixel row of a line (or of the space) at a position.
    double Centre(int position) const { return Y(position) + 0.5; }
};

int CellHeight(int S) { return S * 480 / 75; }

class Calibration : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(raster.LoadFont(KANTOREL_VELKAN_FONT)) << raster.Error();
        raster.SetCellHeight(CellHeight(S()));
    }
    int S() const { return GetParam(); }
    Staff MakeStaff() const { return Staff{S(), 12 * S()}; }
    double Tolerance() const { return std::max(1.0, S() / 10.0); }

    VelkanRaster raster{480, 560};
};

// What a case checks: one measured value against the value the drawing code needs.
enum class Measure { Top, Bottom, CentreY, CentreX, Left, Right, Height };

struct Expect {
    Measure what;
    double value;
    double tolerance;   // 0: the fixture's tolerance
};

struct Point {
    int x, y;
};

struct Placement {
    const char* what;
    uint8_t code;
    HAlign h;
    VAlign v;
    std::function<Point(const Staff&)> at;
    std::function<std::vector<Expect>(const Staff&)> expect;
};

double Value(const InkBox& ink, Measure m) {
    switch (m) {
    case Measure::Top: return ink.top;
    case Measure::Bottom: return ink.bottom;
    case Measure::CentreY: return ink.CentreY();
    case Measure::CentreX: return ink.CentreX();
    case Measure::Left: return ink.left;
    case Measure::Right: return ink.right;
    case Measure::Height: return ink.Height();
    }
    return 0;
}

const char* Name(Measure m) {
    switch (m) {
    case Measure::Top: return "top";
    case Measure::Bottom: return "bottom";
    case Measure::CentreY: return "vertical centre";
    case Measure::CentreX: return "horizontal centre";
    case Measure::Left: return "left";
    case Measure::Right: return "right";
    case Measure::Height: return "height";
    }
    return "";
}

constexpr int X = 200;

// Rows of the glyph operations' placement rules.
int HeadRow(const Staff& s, int p) { return s.Y(p) + (s.S + 1) / 2 + 1; }

Placement Head(const char* what, uint8_t code) {
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{X, HeadRow(s, kMiddleLine)}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0},
                                           {Measure::Left, X, 0}};
            }};
}

Placement CentredOnRow(const char* what, uint8_t code, int position) {
    return {what, code, HAlign::Centre, VAlign::Baseline,
            [position](const Staff& s) { return Point{X, s.Y(position)}; },
            [position](const Staff& s) {
                return std::vector<Expect>{{Measure::CentreY, s.Centre(position), 0}, {Measure::CentreX, X, 0}};
            }};
}

Placement FlagUp(const char* what, uint8_t code) {
    // DrawFlag up: baseline-left at (stem left, tip + 3S); the flag hangs from the tip.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{X, s.Y(kTopLine) + 3 * s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Top, double(s.Y(kTopLine)), 0}, {Measure::Left, X, 0}};
            }};
}

Placement FlagDown(const char* what, uint8_t code) {
    // DrawFlag down: bottom-left at (stem left, tip + 3S); the flag rises from the tip.
    return {what, code, HAlign::Left, VAlign::Bottom,
            [](const Staff& s) { return Point{X, s.Y(kBottomLine) + 3 * s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, double(s.Y(kBottomLine)), 0}, {Measure::Left, X, 0}};
            }};
}

Placement SmallFlag(const char* what, uint8_t code, bool up) {
    // DrawSmallFlag: baseline-left at the tip itself.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
            [up](const Staff& s) {
                return std::vector<Expect>{{up ? Measure::Top : Measure::Bottom, double(s.Y(kMiddleLine)), 0}};
            }};
}

Placement Tremolo(const char* what, uint8_t code, int strokes, bool down) {
    // DrawStemTremolo: down: bottom-centre at tip + S/2 + 2S; up: top-centre at
    // tip - (S/2)(5 - strokes) - S. The strokes lie on the stem, close to its tip.
    return {what, code, HAlign::Centre, down ? VAlign::Bottom : VAlign::Top,
            [strokes, down](const Staff& s) {
                int tip = s.Y(kMiddleLine);
                return Point{X, down ? tip + s.S / 2 + 2 * s.S : tip - (s.S / 2) * (5 - strokes) - s.S};
            },
            [down](const Staff& s) {
                double tip = s.Y(kMiddleLine);
                double near = down ? tip - s.S * 0.3 : tip + s.S * 0.3;
                return std::vector<Expect>{{down ? Measure::Bottom : Measure::Top, near, 0.3 * s.S},
                                           {Measure::CentreX, X, 0}};
            }};
}

Placement Digit(uint8_t code) {
    // A time-signature numerator: baseline-centre on the middle line, filling the upper half.
    return {"time digit", code, HAlign::Centre, VAlign::Baseline,
            [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0},
                                           {Measure::Top, s.Centre(kTopLine), 0},
                                           {Measure::CentreX, X, 0}};
            }};
}

Placement Frame(const char* what, uint8_t code) {
    // DrawRehearsalMark: baseline S below the row; the mark's item reaches 3 steps above and 1 below.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{X, s.Y(0x800C) + s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Top, s.Y(0x800C) - 1.5 * s.S, 0},
                                           {Measure::Bottom, s.Y(0x800C) + 0.5 * s.S, 0},
                                           {Measure::Left, X, 0}};
            }};
}

std::vector<Placement> Placements() {
    std::vector<Placement> p = {
        Head("black note head", 0x4D),
        Head("open note head", 0x4F),
        Head("full triangle head", 0xC4),
        Head("empty triangle head", 0xC5),
        Head("full diamond head", 0xC6),
        Head("empty diamond head", 0xC7),
        Head("X head", 0xC8),
        {"black note head right of its stem (right variant)", 0x4D, HAlign::Right, VAlign::Baseline,
         [](const Staff& s) { return Point{X + 1, HeadRow(s, kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Right, X + 1.0, 0}, {Measure::CentreY, s.Centre(kMiddleLine), 0}};
         }},
        {"whole note head", 0x44, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X - s.S / 4, HeadRow(s, kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"breve head", 0x45, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X - s.S / 4, HeadRow(s, kMiddleLine) + (s.S + 2) / 4}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"small note head", 0x5B, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S / 4}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0},
                                        {Measure::Height, 0.65 * s.S, 0.15 * s.S}};
         }},
        {"augmentation dot in a space", 0x42, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x8005) + s.S / 3}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(0x8005), 0}, {Measure::CentreX, X, 0}};
         }},
        {"repeat dot (row top + S + S/2)", 0x42, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.top + s.S + s.S / 2 + s.S / 3}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x8005), 0}}; }},
        CentredOnRow("sharp", 0x72, kMiddleLine),
        CentredOnRow("natural", 0x76, 0x8003),
        CentredOnRow("double sharp", 0x73, kMiddleLine),
        CentredOnRow("bracketed sharp", 0xA0, kMiddleLine),
        CentredOnRow("bracketed natural", 0xA4, kMiddleLine),
        CentredOnRow("bracketed double sharp", 0xA1, kMiddleLine),
        CentredOnRow("small sharp", 0xA5, kMiddleLine),
        CentredOnRow("small natural", 0xA9, kMiddleLine),
        CentredOnRow("small double sharp", 0xA6, kMiddleLine),
        CentredOnRow("small bracketed sharp", 0xAA, kMiddleLine),
        {"flat: bowl on its line, stem rising", 0x74, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine) + 0.65 * s.S, 0.2 * s.S},
                                        {Measure::Top, s.Centre(kMiddleLine) - 1.85 * s.S, 0.25 * s.S}};
         }},
        FlagUp("flag up, 1", 0x46),
        FlagUp("flag up, 2", 0x47),
        FlagUp("flag up, 3", 0x48),
        FlagUp("flag up, 4", 0x49),
        FlagUp("flag up, 5", 0x4A),
        FlagDown("flag down, 1", 0x54),
        FlagDown("flag down, 2", 0x55),
        FlagDown("flag down, 3", 0x56),
        FlagDown("flag down, 4", 0x57),
        FlagDown("flag down, 5", 0x58),
        SmallFlag("small flag up, 1", 0x3A, true),
        SmallFlag("small flag up, 2", 0xB4, true),
        SmallFlag("small flag up, 3", 0xB6, true),
        SmallFlag("small flag down, 1", 0x3B, false),
        SmallFlag("small flag down, 2", 0xB5, false),
        SmallFlag("small flag down, 3", 0xB7, false),
        {"whole rest hangs from the fourth line", 0x61, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) - s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::Top, s.Centre(0x8006), 0}}; }},
        {"half rest stands on the middle line", 0x63, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0}}; }},
        {"breve rest fills the third space", 0x62, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0}, {Measure::Top, s.Centre(0x8006), 0}};
         }},
        {"quarter rest", 0x64, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Height, 2.9 * s.S, 0.3 * s.S},
                                        {Measure::CentreY, s.Centre(kMiddleLine), 0.3 * s.S}};
         }},
        {"eighth rest", 0x65, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             // Its head in the third space, its stem down to the second line.
             return std::vector<Expect>{{Measure::Top, s.Centre(0x8006) + 0.2 * s.S, 0.2 * s.S},
                                        {Measure::Bottom, s.Centre(0x8002), 0.2 * s.S}};
         }},
        {"16th rest", 0x66, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Top, s.Centre(0x8006) + 0.2 * s.S, 0.2 * s.S},
                                        {Measure::Bottom, s.Centre(kBottomLine), 0.2 * s.S}};
         }},
        {"common time", 0x6A, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, X, 0}};
         }},
        {"cut time", 0x6B, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, X, 0}};
         }},
        {"time denominator on the bottom half", 0x38, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + 2 * s.S}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(kBottomLine), 0},
                                        {Measure::Top, s.Centre(kMiddleLine), 0}};
         }},
        {"C clef on its line", 0x71, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}};
         }},
        {"small C clef on its line", 0x6E, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"percussion clef on the middle line", 0xB3, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X + s.S, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::Left, double(X + s.S), 0}};
         }},
        {"multi-measure rest", 0x7B, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine) + s.S / 4 + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, X, 0}};
         }},
        CentredOnRow("repeat-previous-measure sign", 0x8B, kMiddleLine),
        CentredOnRow("tenuto", 0x50, 0x800B),
        CentredOnRow("soft accent above", 0x51, 0x800B),
        CentredOnRow("soft accent below", 0x52, 0x7FFD),
        CentredOnRow("accent", 0x53, 0x800B),
        CentredOnRow("mordent", 0x77, 0x800B),
        CentredOnRow("inverted mordent", 0x78, 0x800B),
        CentredOnRow("turn", 0x79, 0x800B),
        CentredOnRow("fermata below", 0x7A, 0x7FFB),
        CentredOnRow("down bow", 0xB1, 0x800B),
        CentredOnRow("up bow", 0xB2, 0x800B),
        CentredOnRow("trill wave", 0x5E, 0x800B),
        {"fermata above stands on its row", 0x7C, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x800B)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(0x800B), 0}, {Measure::CentreX, X, 0}};
         }},
        {"breath mark", 0x21, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x800C)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x800C), 0}}; }},
        {"pedal down", 0x4B, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x7FFA) + s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x7FFA), 0}}; }},
        {"pedal release", 0x59, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x7FFA) + s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x7FFA), 0}}; }},
        Frame("rehearsal mark 1", 0x81),
        Frame("rehearsal mark 10", 0x8A),
        Frame("rehearsal mark A", 0xBA),
        Frame("rehearsal mark J", 0xC3),
        {"trill sign ends before the wave (2S)", 0x9B, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x800C) + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Y(0x800C) + s.S / 2.0, 0},
                                        {Measure::Right, X + 1.9 * s.S, 0.1 * s.S}};
         }},
        {"trill sign with a sharp", 0x9C, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(0x800C) + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Y(0x800C) + s.S / 2.0, 0},
                                        {Measure::Right, X + 1.9 * s.S, 0.1 * s.S}};
         }},
        {"arpeggio element: right edge at x, stands on the baseline", 0x60, HAlign::Right, VAlign::Baseline,
         [](const Staff& s) { return Point{X, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Right, X, 0}, {Measure::Bottom, double(s.Y(kMiddleLine)), 0},
                                        {Measure::Height, double(s.S), 0}};
         }},
    };
    for (int strokes = 1; strokes <= 4; ++strokes) {
        p.push_back(Tremolo("tremolo on an up stem", uint8_t(0x8E + strokes), strokes, false));
        p.push_back(Tremolo("tremolo on a down stem", uint8_t(0x8E + strokes), strokes, true));
    }
    for (uint8_t d = 0x30; d <= 0x39; ++d) p.push_back(Digit(d));
    return p;
}

TEST_P(Calibration, EverySymbolSitsWhereItsOperationPutsIt) {
    Staff staff = MakeStaff();
    for (const Placement& placement : Placements()) {
        SCOPED_TRACE(testing::Message() << placement.what << " (code " << std::hex << int(placement.code)
                                        << std::dec << ", S = " << S() << ")");
        raster.Clear();
        Point at = placement.at(staff);
        raster.Draw(placement.code, at.x, at.y, placement.h, placement.v);
        InkBox ink = raster.Ink();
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
            raster.Clear();
            raster.Draw(0x4D, X, HeadRow(staff, position), right ? HAlign::Right : HAlign::Left);
            InkBox ink = raster.Ink();
            EXPECT_NEAR(ink.CentreY(), staff.Centre(position), Tolerance());
            EXPECT_NEAR(ink.Height(), S(), 0.1 * S());
        }
    }
}

TEST_P(Calibration, SharpIsCentredOnItsLineOrSpace) {
    Staff staff = MakeStaff();
    for (int position = kBottomLine; position <= kTopLine; ++position) {
        SCOPED_TRACE(testing::Message() << "position " << std::hex << position);
        raster.Clear();
        raster.Draw(0x72, X, staff.Y(position), HAlign::Centre);
        InkBox ink = raster.Ink();
        EXPECT_NEAR(ink.CentreY(), staff.Centre(position), Tolerance());
        EXPECT_NEAR(ink.CentreX(), X, Tolerance());
    }
}

TEST_P(Calibration, QuarterRestSpansAboutThreeStaffSpaces) {
    Staff staff = MakeStaff();
    raster.Draw(0x64, X, staff.Y(kMiddleLine) + S() + S() / 2);
    InkBox ink = raster.Ink();
    EXPECT_GE(ink.Height(), 2.7 * S());
    EXPECT_LE(ink.Height(), 3.1 * S());
    // Inside the staff apart from a little at each end.
    EXPECT_GT(ink.top, staff.Centre(kTopLine) - 0.1 * S());
    EXPECT_LT(ink.bottom, staff.Centre(kBottomLine) + 0.1 * S());
}

// Background regions that the ink closes in completely, as (centre row, pixel count).
std::vector<std::pair<double, int>> EnclosedHoles(const VelkanRaster& r, int x0, int y0, int x1, int y1) {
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
        raster.Clear();
        raster.Draw(code, X, staff.Y(0x8002));
        InkBox ink = raster.Ink();
        ASSERT_FALSE(ink.empty);
        auto holes = EnclosedHoles(raster, int(ink.left) - 2, int(ink.top) - 2, int(ink.right) + 3, int(ink.bottom) + 3);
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
        raster.Clear();
        raster.Draw(code, X, staff.Y(0x8006));
        InkBox ink = raster.Ink();
        ASSERT_FALSE(ink.empty);
        // The dots are the rightmost ink: scan the right eighth of the clef for rows with ink.
        int x0 = int(ink.right - ink.Width() / 8);
        std::vector<std::pair<int, int>> runs;   // [first, last] rows
        for (int y = int(ink.top); y <= int(ink.bottom); ++y) {
            bool any = false;
            for (int x = x0; x <= int(ink.right); ++x) any |= raster.At(x, y) >= 128;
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
    ASSERT_TRUE(raster.Metrics(0x60, &metrics));
    int h = metrics.blackBoxY;
    int top = staff.Y(kTopLine), bottom = staff.Y(kBottomLine);
    int g = (h - (bottom - top) % h) / 2;
    for (int y = bottom; y >= top - g; y -= h) raster.Draw(0x60, X, y + g, HAlign::Right);
    InkBox ink = raster.Ink();
    for (int y = int(ink.top) + 1; y < int(ink.bottom) - 1; ++y) {
        int sum = 0;
        for (int x = X - 2 * S(); x <= X; ++x) sum += raster.At(x, y);
        EXPECT_GE(sum, 128) << "gap at row " << y;
    }
    EXPECT_NEAR(ink.Width(), metrics.blackBoxX, 1.0);
    EXPECT_NEAR(ink.right, X, Tolerance());
}

// DrawTrillLine repeats the wave element by its advance; the copies must form one unbroken wave.
TEST_P(Calibration, TrillWaveElementsJoinWithoutGaps) {
    Staff staff = MakeStaff();
    std::string wave(6, '\x5E');
    raster.Draw(wave, X, staff.Y(0x800C));
    InkBox ink = raster.Ink();
    for (int x = int(ink.left) + 1; x < int(ink.right) - 1; ++x) {
        int sum = 0;
        for (int y = int(ink.top); y <= int(ink.bottom); ++y) sum += raster.At(x, y);
        EXPECT_GE(sum, 128) << "gap at column " << x;
    }
    EXPECT_NEAR(ink.Width(), 6 * raster.Advance(0x5E), 0.6 * S());
}

// DrawMetronomeMark puts the note's black box on the baseline and the flag's box top to the note's
// box top, starting at the note's advance: the flag must join the stem.
TEST_P(Calibration, MetronomeFlagJoinsItsNote) {
    int x = X, y = 300;
    GlyphBoxMetrics note, flag;
    ASSERT_TRUE(raster.Metrics(0x3E, &note));
    ASSERT_TRUE(raster.Metrics(0x46, &flag));
    raster.Draw(0x3E, x - note.originX, y + note.originY - note.blackBoxY);
    InkBox noteInk = raster.Ink();
    EXPECT_NEAR(noteInk.bottom, y, 1.0);
    EXPECT_NEAR(noteInk.left, x, 1.0);
    int penX = x + note.cellIncX;
    raster.Clear();
    raster.Draw(0x46, penX - flag.originX, y + flag.originY - note.blackBoxY);
    InkBox flagInk = raster.Ink();
    EXPECT_NEAR(flagInk.top, noteInk.top, 1.0);
    // The flag starts on the stem (the note's right edge less a stem width at most).
    EXPECT_LE(flagInk.left, noteInk.right);
    EXPECT_GE(flagInk.left, noteInk.right - 0.3 * S());
    // A half note and a whole note stand on the baseline the same way.
    for (uint8_t code : {uint8_t(0x40), uint8_t(0x44)}) {
        GlyphBoxMetrics m;
        ASSERT_TRUE(raster.Metrics(code, &m));
        raster.Clear();
        raster.Draw(code, x - m.originX, y + m.originY - m.blackBoxY);
        EXPECT_NEAR(raster.Ink().bottom, y, 1.0);
    }
}

// The bracket hooks are drawn at the left edge of the bracket's bar (b = 0.3 of the hook font's
// staff space wide): the upper one rises from the bar's top row, the lower one from its bottom row.
TEST_P(Calibration, BracketHooksMeetTheBar) {
    int Sf = 2 * S();   // the bracket scale: 914 units against a staff space of 457
    raster.SetCellHeight(CellHeight(Sf));
    int top = 250, bottom = 400;
    raster.Draw(0x24, X, top);
    InkBox up = raster.Ink();
    EXPECT_NEAR(up.left, X, Tolerance());
    EXPECT_LT(up.top, top - 0.5 * Sf);
    EXPECT_GE(up.bottom, top - 1.0);
    raster.Clear();
    raster.Draw(0x25, X, bottom);
    InkBox down = raster.Ink();
    EXPECT_NEAR(down.left, X, Tolerance());
    EXPECT_GT(down.bottom, bottom + 0.5 * Sf);
    EXPECT_LE(down.top, bottom + 1.0);
}

// Coda and segno use the larger font type 1 (S * 576 / 75 at 100 %); they stand on the baseline.
TEST_P(Calibration, CodaAndSegnoStandOnTheBaselineCentred) {
    raster.SetCellHeight(S() * 576 / 75);
    for (uint8_t code : {uint8_t(0x7D), uint8_t(0x7E)}) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code));
        raster.Clear();
        raster.Draw(code, X, 300, HAlign::Centre);
        InkBox ink = raster.Ink();
        EXPECT_NEAR(ink.bottom, 300, Tolerance());
        EXPECT_NEAR(ink.CentreX(), X, Tolerance());
        EXPECT_GT(ink.Height(), 1.5 * S());
    }
}

INSTANTIATE_TEST_SUITE_P(StaffSpaces, Calibration, ::testing::Values(10, 20),
                         [](const testing::TestParamInfo<int>& info) { return "S" + std::to_string(info.param); });

}  // namespace
