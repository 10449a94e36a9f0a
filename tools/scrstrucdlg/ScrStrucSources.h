// What the score structure editor starts from: the open score documents described as documents,
// score parts, main staves and the voices in use on each staff.
#pragma once

#include "tools/scrstruc/ScrStrucModel.h"

#include <utility>
#include <vector>

class CDocument;
class CScore;

// One description per document, in the order given (the score template's order). The title is the
// document's; a part's staves are the main staves of its bar grid (ossia staves are left out).
std::vector<CScrStrucSourceDoc> DescribeOpenScores(const std::vector<std::pair<CDocument*, const CScore*>>& scores);

// The voice colours of the application settings (one per voice 0-3).
void GetScrStrucVoiceColours(COLORREF colours[4]);
