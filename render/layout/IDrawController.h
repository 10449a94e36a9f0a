// What the drawing of pages and lines asks of the view's editing controller: the view's mode, the
// editing tool, where the cursor stands, which dialogs are open and which controller curves are
// shown. The editing controller of the view implements it; printing passes none.
#pragma once

class CLineStaff;
class CPageLine;
class CScorePage;

class IDrawController {
public:
    virtual ~IDrawController() = default;

    // The view shows the print preview: the drawing is print-like.
    virtual bool IsPrintPreview() const = 0;
    // The line staff is drawn in full strength (the cursor's staff when only the active staff is
    // shown so).
    virtual bool IsLineStaffActive(const CLineStaff* lineStaff) const = 0;
    // The current editing tool.
    virtual bool IsNudgeMode() const = 0;
    virtual bool IsHiddenSymbolsMode() const = 0;
    virtual bool IsPropertiesMode() const = 0;
    // Where the cursor stands; null when nowhere.
    virtual const CScorePage* GetCurrentPage() const = 0;
    virtual const CPageLine* GetCurrentPageLine() const = 0;
    virtual const CLineStaff* GetCurrentLineStaff() const = 0;
    // One of the per-system staff list, re-link parts and staff spacing dialogs is open; the staff
    // spacing dialog is open.
    virtual bool IsStaffDialogOpen() const = 0;
    virtual bool IsSpacingDialogOpen() const = 0;
    // The velocity and tempo curve switches.
    virtual bool ShowsVelocityCurve() const = 0;
    virtual bool ShowsTempoCurve() const = 0;
};
