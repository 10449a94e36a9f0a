// The grouping of a part's bars into page lines and of lines onto pages. Lines hold as many whole
// bars as fit across the usable width of their page's format; a bar whose start barline has
// layout break 1 begins a new line and a new page, and one with layout break 2 stays on the line
// of the bar before. How high a line is and whether a page has room for one more belong to the
// page layout, which answers through IPageLineFit.
#pragma once

#include "score/model/PageFormat.h"

#include <vector>

class CSystem;

struct CPaginatedLine {
    std::vector<CSystem*> bars;
    long long width = 0;   // the bars' widths and the first bar's two indents
    int page = 0;
};

struct CPaginatedPage {
    CPageFormat format;
    int titleReserve = 0;
    int composerReserve = 0;
    std::vector<int> lines;   // indices into CPagination::lines
};

struct CPagination {
    std::vector<CPaginatedPage> pages;
    std::vector<CPaginatedLine> lines;
};

// Whether a page that already holds lines has room for one more.
class IPageLineFit {
public:
    virtual ~IPageLineFit() = default;
    virtual bool Fits(const CPaginatedPage& page, const CPaginatedLine& line) = 0;
};
