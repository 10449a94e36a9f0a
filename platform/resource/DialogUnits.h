// Dialog units: dialog templates give positions and sizes in units of the dialog font, a quarter of its
// average character width across and an eighth of its height down. The base units of a font are those
// of the original platform: the average width of "A".."Z" and "a".."z" (52 characters), rounded
// ((sum + 26) / 52), and the font's height.
//
// The standard dialog faces ("MS Shell Dlg", "MS Sans Serif", ...) do not exist here; their base units
// come from a table of what the original platform gives (kStandardDialogFonts in DialogUnits.cpp);
// other faces are measured through the drawing layer's fonts.
#pragma once

#include "platform/core/Geometry.h"

#include <optional>
#include <string>

// The base units from the summed advances of "A".."Za".."z" and the font height.
CSize BaseUnitsFromWidths(LONG sumOfWidths52, LONG height);

// The table's base units for a standard dialog face at this size and resolution, if it has them.
// The face is compared without regard to case.
std::optional<CSize> StandardDialogBaseUnits(const std::string& face, int points, int dpi = 96);

// The base units of a dialog font: the table's for a standard face, else measured with the face's
// metrics (height -points * dpi / 72 pixels, rounded).
CSize GetDialogBaseUnits(const std::string& face, int points, int dpi = 96);

// Dialog units to pixels as the original platform's MapDialogRect does: left and right times base x
// over 4, top and bottom times base y over 8, each rounded half away from zero.
CRect MapDialogRect(const CRect& dialogUnits, CSize baseUnits);
CPoint MapDialogPoint(const CPoint& dialogUnits, CSize baseUnits);
