// A score's pages on a printer: the layout at the printer's resolution and the drawing of one
// page, as the score view's print job runs them (and the MIDI-to-pages benchmark after it).
#pragma once

#include <memory>

class CDC;
class CScore;
class CScoreDrawer;
class IPropertiesOwner;

// The print is 97% of the true size.
constexpr double kScorePrintScale = 0.97;

// Lays out every page of the (recalculated) score with a new drawer at dc's resolution;
// documentSettings are the document's properties (may be null).
std::unique_ptr<CScoreDrawer> LayoutScoreForPrinter(CScore& score, CDC& dc, IPropertiesOwner* documentSettings);

// Draws page index (from 0) with the drawer of LayoutScoreForPrinter on dc, in colour when the
// application's print-colours setting says so; false for a page the score does not have.
bool PrintScorePage(CScore& score, CScoreDrawer& drawer, CDC& dc, int index, const IPropertiesOwner* documentSettings);
