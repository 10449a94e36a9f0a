/*
 * Builds the calibration cases: each pairs the rule that places a symbol on a staff with the ink
 * edges, centres or heights it has to show there. Both halves are functions of a Staff, so one
 * list serves staves of different sizes and origins. The small builders cover rules shared by
 * several symbols, and Placements() joins them with the cases written out in place. Lambdas
 * capture by value because they outlive the builder that made them. Value and Name turn a Measure
 * into a number and a word.
 */
#include "Placements.h"

// Picks the edge, centre or height that a case asks for. The box's empty flag is not looked at, so
// a caller has to rule out a box without ink first. The 0 is for a value that matches no case.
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

// Half a space rounded up, plus one pixel: S = 10 puts the baseline 6 rows below the line's row, S
// = 11 puts it 7 below.
int HeadRow(const Staff& s, int p) { return s.Y(p) + (s.S + 1) / 2 + 1; }

// With S = 10 the middle line is at top + 20, the baseline at top + 26 and the expected ink centre
// at top + 20.5, so the glyph's centre has to lie 5.5 pixels above its baseline.
static Placement Head(const char* what, uint8_t code) {
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, HeadRow(s, kMiddleLine)}; },
            [](const Staff& s) {
                // The double(...) casts here and below are required: brace initialisation does not
                // allow an int variable to narrow to double.
                return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0},
                                           {Measure::Left, double(s.x), 0}};
            }};
}

// For symbols whose outline straddles the baseline: the anchor is the row itself and the ink
// centre belongs half a pixel lower. Positions above kTopLine give negative offsets, which Y
// truncates towards zero: 0x800B is 15 pixels above the top line for S = 10 and 16 for S = 11.
static Placement CentredOnRow(const char* what, uint8_t code, int position) {
    return {what, code, HAlign::Centre, VAlign::Baseline,
            [position](const Staff& s) { return Point{s.x, s.Y(position)}; },
            [position](const Staff& s) {
                return std::vector<Expect>{{Measure::CentreY, s.Centre(position), 0}, {Measure::CentreX, double(s.x), 0}};
            }};
}

// The same anchor serves one flag or five, so the outlines have to share their top, 3S above the
// baseline. With S = 10 the tip is at top and the baseline at top + 30.
static Placement FlagUp(const char* what, uint8_t code) {
    // DrawFlag up: baseline-left at (stem left, tip + 3S); the flag hangs from the tip.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(kTopLine) + 3 * s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Top, double(s.Y(kTopLine)), 0}, {Measure::Left, double(s.x), 0}};
            }};
}

// Bottom alignment makes Draw lift the baseline by the font's descent. With S = 10 and a 64-pixel
// cell the descent is 24: the anchor is top + 70, the baseline top + 46, and the ink has to end at
// top + 40, 6 pixels above the baseline.
static Placement FlagDown(const char* what, uint8_t code) {
    // DrawFlag down: bottom-left at (stem left, tip + 3S); the flag rises from the tip.
    return {what, code, HAlign::Left, VAlign::Bottom,
            [](const Staff& s) { return Point{s.x, s.Y(kBottomLine) + 3 * s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, double(s.Y(kBottomLine)), 0}, {Measure::Left, double(s.x), 0}};
            }};
}

// The direction changes only which edge must touch the tip, not the placing: an up flag has its
// ink below the baseline, a down flag above it. The left edge is not checked.
static Placement SmallFlag(const char* what, uint8_t code, bool up) {
    // DrawSmallFlag: baseline-left at the tip itself.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
            [up](const Staff& s) {
                return std::vector<Expect>{{up ? Measure::Top : Measure::Bottom, double(s.Y(kMiddleLine)), 0}};
            }};
}

// One glyph serves both stems. The strokes count enters only the up rule, where S / 2 is truncated
// before it is multiplied: S = 11 with one stroke gives 5 * 4 = 20, not 22. With S = 10 the up
// anchor goes from tip - 30 for one stroke to tip - 15 for four.
static Placement Tremolo(const char* what, uint8_t code, int strokes, bool down) {
    // DrawStemTremolo: down: bottom-centre at tip + S/2 + 2S; up: top-centre at
    // tip - (S/2)(5 - strokes) - S. The strokes lie on the stem, close to its tip.
    return {what, code, HAlign::Centre, down ? VAlign::Bottom : VAlign::Top,
            [strokes, down](const Staff& s) {
                int tip = s.Y(kMiddleLine);
                return Point{s.x, down ? tip + s.S / 2 + 2 * s.S : tip - (s.S / 2) * (5 - strokes) - s.S};
            },
            [down](const Staff& s) {
                double tip = s.Y(kMiddleLine);
                // The strokes belong on the stem side of the tip, above it for a down stem and
                // below it for an up stem. Target and tolerance of 0.3S accept an edge from the
                // tip to 0.6S inward, 0 to 6 pixels for S = 10.
                double near = down ? tip - s.S * 0.3 : tip + s.S * 0.3;
                return std::vector<Expect>{{down ? Measure::Bottom : Measure::Top, near, 0.3 * s.S},
                                           {Measure::CentreX, double(s.x), 0}};
            }};
}

// Top and bottom together fix the digit's height at two spaces: for S = 10 the ink runs from top +
// 0.5 to top + 20.5, between the middles of two line rows.
static Placement Digit(uint8_t code) {
    // A time-signature numerator: baseline-centre on the middle line, filling the upper half.
    return {"time digit", code, HAlign::Centre, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0},
                                           {Measure::Top, s.Centre(kTopLine), 0},
                                           {Measure::CentreX, double(s.x), 0}};
            }};
}

static Placement Flat(const char* what, uint8_t code, double scale) {
    // A flat's bowl sits on its row and its stem rises well above it, by its scale against the source.
    return {what, code, HAlign::Centre, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
            [scale](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine) + 0.65 * scale * s.S, 0.2 * s.S},
                                           {Measure::Top, s.Centre(kMiddleLine) - 1.85 * scale * s.S, 0.25 * s.S}};
            }};
}

// Position 0x800C lies two spaces above the top line, so S = 10 gives a baseline at top - 15. The
// right edge is accepted from x + 18 to x + 20, which keeps the ink clear of the wave.
static Placement TrillSign(const char* what, uint8_t code) {
    // DrawTrillSign: baseline-left at y + S/2; the wave starts 2S to the right of x.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(0x800C) + s.S / 2}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Bottom, s.Y(0x800C) + s.S / 2.0, 0},
                                           {Measure::Right, s.x + 1.9 * s.S, 0.1 * s.S}};
            }};
}

// A step is half a space, so 3 steps up and 1 down make a frame two spaces high. With S = 10 it
// spans top - 35 to top - 15 while the baseline is at top - 10, so the ink ends 5 pixels above the
// baseline.
static Placement Frame(const char* what, uint8_t code) {
    // DrawRehearsalMark: baseline S below the row; the mark's item reaches 3 steps above and 1 below.
    return {what, code, HAlign::Left, VAlign::Baseline,
            [](const Staff& s) { return Point{s.x, s.Y(0x800C) + s.S}; },
            [](const Staff& s) {
                return std::vector<Expect>{{Measure::Top, s.Y(0x800C) - 1.5 * s.S, 0},
                                           {Measure::Bottom, s.Y(0x800C) + 0.5 * s.S, 0},
                                           {Measure::Left, double(s.x), 0}};
            }};
}

// GlyphSheetTest fills its cells in this order, so an inserted case moves the later ones. A code
// may appear more than once, as 0x4D and 0x42 do, when different rules place it.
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
         [](const Staff& s) { return Point{s.x + 1, HeadRow(s, kMiddleLine)}; },
         [](const Staff& s) {
             // Right is the outer edge of the last ink column: with the anchor at x + 1 the ink
             // fills up to and including column x.
             return std::vector<Expect>{{Measure::Right, double(s.x + 1.0), 0}, {Measure::CentreY, s.Centre(kMiddleLine), 0}};
         }},
        {"whole note head", 0x44, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x - s.S / 4, HeadRow(s, kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"breve head", 0x45, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x - s.S / 4, HeadRow(s, kMiddleLine) + (s.S + 2) / 4}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"small note head", 0x5B, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S / 4}; },
         [](const Staff& s) {
             // Centring alone would also pass a full-size head, so the height is held between 0.5S
             // and 0.8S.
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0},
                                        {Measure::Height, 0.65 * s.S, 0.15 * s.S}};
         }},
        {"augmentation dot in a space", 0x42, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(0x8005) + s.S / 3}; },
         [](const Staff& s) {
             // Position 0x8005 is the space above the middle line. With S = 10 its row is top + 15
             // and the anchor top + 18; the repeat dot's sum, 10 + 5 + 3, reaches the same row
             // from the top.
             return std::vector<Expect>{{Measure::CentreY, s.Centre(0x8005), 0}, {Measure::CentreX, double(s.x), 0}};
         }},
        {"repeat dot (row top + S + S/2)", 0x42, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.top + s.S + s.S / 2 + s.S / 3}; },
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
        Flat("flat: bowl on its line, stem rising", 0x74, 0.88),
        Flat("double flat", 0x75, 0.88),
        Flat("small flat", 0xA7, 0.7 * 0.88),
        Flat("small double flat", 0xA8, 0.7 * 0.88),
        CentredOnRow("small bracketed double sharp", 0xAB, kMiddleLine),
        CentredOnRow("small bracketed natural", 0xAE, kMiddleLine),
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
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) - s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::Top, s.Centre(0x8006), 0}}; }},
        {"half rest stands on the middle line", 0x63, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0}}; }},
        {"breve rest fills the third space", 0x62, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(kMiddleLine), 0}, {Measure::Top, s.Centre(0x8006), 0}};
         }},
        {"quarter rest", 0x64, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Height, 2.9 * s.S, 0.3 * s.S},
                                        {Measure::CentreY, s.Centre(kMiddleLine), 0.3 * s.S}};
         }},
        {"eighth rest", 0x65, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             // Its head in the third space, its stem down to the second line.
             return std::vector<Expect>{{Measure::Top, s.Centre(0x8006) + 0.2 * s.S, 0.2 * s.S},
                                        {Measure::Bottom, s.Centre(0x8002), 0.2 * s.S}};
         }},
        {"16th rest", 0x66, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S + s.S / 2}; },
         [](const Staff& s) {
             // Reaches one space lower than the eighth rest: with S = 10 its foot belongs at top +
             // 40.5, give or take 2, while the eighth ends near top + 30.5.
             return std::vector<Expect>{{Measure::Top, s.Centre(0x8006) + 0.2 * s.S, 0.2 * s.S},
                                        {Measure::Bottom, s.Centre(kBottomLine), 0.2 * s.S}};
         }},
        {"common time", 0x6A, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, double(s.x), 0}};
         }},
        {"cut time", 0x6B, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, double(s.x), 0}};
         }},
        {"time denominator on the bottom half", 0x38, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + 2 * s.S}; },
         [](const Staff& s) {
             // The numerator rule moved down by exactly 2S, so one outline per digit fits both
             // halves.
             return std::vector<Expect>{{Measure::Bottom, s.Centre(kBottomLine), 0},
                                        {Measure::Top, s.Centre(kMiddleLine), 0}};
         }},
        {"C clef on its line", 0x71, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}};
         }},
        {"small C clef on its line", 0x6E, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}}; }},
        {"percussion clef on the middle line", 0xB3, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x + s.S, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::Left, double(s.x + s.S), 0}};
         }},
        {"multi-measure rest", 0x7B, HAlign::Centre, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine) + s.S / 4 + s.S / 2}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::CentreY, s.Centre(kMiddleLine), 0}, {Measure::CentreX, double(s.x), 0}};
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
         [](const Staff& s) { return Point{s.x, s.Y(0x800B)}; },
         [](const Staff& s) {
             return std::vector<Expect>{{Measure::Bottom, s.Centre(0x800B), 0}, {Measure::CentreX, double(s.x), 0}};
         }},
        {"breath mark", 0x21, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(0x800C)}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x800C), 0}}; }},
        {"pedal down", 0x4B, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(0x7FFA) + s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x7FFA), 0}}; }},
        {"pedal release", 0x59, HAlign::Left, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(0x7FFA) + s.S}; },
         [](const Staff& s) { return std::vector<Expect>{{Measure::CentreY, s.Centre(0x7FFA), 0}}; }},
        Frame("rehearsal mark 1", 0x81),
        Frame("rehearsal mark 10", 0x8A),
        Frame("rehearsal mark A", 0xBA),
        Frame("rehearsal mark J", 0xC3),
        TrillSign("trill sign ends before the wave (2S)", 0x9B),
        TrillSign("trill sign with a sharp", 0x9C),
        TrillSign("trill sign with a flat", 0x9D),
        TrillSign("trill sign with a natural", 0x9E),
        {"arpeggio element: right edge at x, stands on the baseline", 0x60, HAlign::Right, VAlign::Baseline,
         [](const Staff& s) { return Point{s.x, s.Y(kMiddleLine)}; },
         [](const Staff& s) {
             // Bottom is Y itself, without the half pixel of Centre, and the height is one full
             // space, so copies set S apart join without a gap.
             return std::vector<Expect>{{Measure::Right, double(s.x), 0}, {Measure::Bottom, double(s.Y(kMiddleLine)), 0},
                                        {Measure::Height, double(s.S), 0}};
         }},
    };
    // Strokes 1 to 4 map to codes 0x8F to 0x92, and each is pushed twice, for the up rule and the
    // down rule.
    for (int strokes = 1; strokes <= 4; ++strokes) {
        p.push_back(Tremolo("tremolo on an up stem", uint8_t(0x8E + strokes), strokes, false));
        p.push_back(Tremolo("tremolo on a down stem", uint8_t(0x8E + strokes), strokes, true));
    }
    for (uint8_t d = 0x30; d <= 0x39; ++d) p.push_back(Digit(d));
    return p;
}

