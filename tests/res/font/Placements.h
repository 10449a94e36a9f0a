// The placement rules of the glyph operations (baseline offsets and alignments in pixels) and what
// each symbol must look like against the staff when drawn by them: a head centred on its line, a
// flag meeting its stem tip, a rest hanging from its line.
#pragma once

#include "VelkanRaster.h"

#include <cstdint>
#include <functional>
#include <vector>

constexpr int kTopLine = 0x8008;
constexpr int kMiddleLine = 0x8004;
constexpr int kBottomLine = 0x8000;

// A five-line staff: y(p) as the drawing context computes it.
struct Staff {
    int S;
    int top;
    int x;   // the column the symbols are drawn at
    int Y(int position) const { return (kTopLine - position) * S / 2 + top; }
    // The middle of the pixel row of a line (or of the space) at a position.
    double Centre(int position) const { return Y(position) + 0.5; }
};

// What a case checks: one measured value against the value the drawing code needs.
enum class Measure { Top, Bottom, CentreY, CentreX, Left, Right, Height };

struct Expect {
    Measure what;
    double value;
    double tolerance;   // 0: the caller's tolerance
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

double Value(const InkBox& ink, Measure m);
const char* Name(Measure m);
// The baseline row of a note head at a position: (S + 1)/2 + 1 below the position's row.
int HeadRow(const Staff& s, int position);
// Every case: heads, flags, rests, clefs, accidentals, digits, articulations, marks.
std::vector<Placement> Placements();
