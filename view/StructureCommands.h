// CStructureEditor: the editing controller's commands that change the structure of a part around
// the cursor (bars of the current page line, staves, ossia staves, parts), the score-wide commands
// over the selected measures (chord-symbol alignment, automatic beaming and spacing), the graph
// resets and the header command. Each command is one undo step of the document's transaction.
//
// The editor holds the controller's cursor as plain pointers and touches no window: each command
// answers what the controller must do next (re-paginate, validate its cursor, move it to another
// part, scroll, update the views, show a message).
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class COperationTransaction;
class CLineStaff;
class CPageLine;
class CPart;
class CScore;
class CScorePage;

// What the controller does after a command.
struct StructureResult {
    bool changed = false;        // the model was changed (one undo step was recorded)
    bool repaginated = false;    // the part was laid out again: the page and line pointers are stale
    bool validate = false;       // the cursor must be validated (the change counter moved)
    bool moveCursor = false;     // the cursor goes to line 0, staff 0 of the first page of partIndex
    int partIndex = -1;
    bool scrollToLine = false;   // scroll the cursor's line into view
    bool updateViews = false;    // every view of the document is updated
    bool resetSnapshot = false;  // the change-counter snapshot is set to 0
    UINT messageId = 0;          // the message box the command showed (0: none)
    bool commitSelection = false;  // the controller commits its selection (elements and measures)
};

// "Delete selection" on the score: a part whose every measure is selected as a whole (Select All)
// loses its music but keeps its bars, clefs, signatures and barlines; the rest of the selection
// goes as the parts delete it.
void DeleteSelectionKeepingWholeParts(CScore& score, COperationTransaction& transaction);

// The fields of the title dialog: title, composer, part name, the two show flags and the fonts and
// colours of text styles 2 (title) and 3 (composer).
struct HeaderValues {
    CString title;
    CString composer;
    CString partName;
    int showTitle = 0;
    int showComposer = 0;
    LOGFONT titleFont{};
    COLORREF titleColor = 0;
    LOGFONT composerFont{};
    COLORREF composerColor = 0;
};

class CStructureEditor {
public:
    static constexpr int kTitleStyle = 2;
    static constexpr int kComposerStyle = 3;
    // Measures carry positions 0..32768 across their width.
    static constexpr int kMeasureEnd = 32768;

    // The controller's cursor. Line and line staff may be null (no current line).
    CStructureEditor(CScore& score, COperationTransaction& transaction, CPart* part, CScorePage* page, CPageLine* line,
                     CLineStaff* lineStaff);

    // Bars of the current page line.
    StructureResult AddSystem();
    StructureResult InsertSystem();
    StructureResult RemoveLineSystems();

    // Staves.
    StructureResult RemoveStaff();
    StructureResult InsertStaffAbove() { return InsertStaff(false); }
    StructureResult InsertStaffBelow() { return InsertStaff(true); }
    // lineX: the point's x in score units on the page; the measure under it gets an ossia range.
    StructureResult InsertOssiaAt(int lineX, bool above);
    StructureResult DeleteOssiaAt(int lineX);

    // Parts.
    StructureResult RemovePart();

    // Over the selection.
    StructureResult AlignChordSymbols();
    StructureResult ApplyAutoBeaming();
    StructureResult ApplyAutoSpacing();

    // On what is marked selected in the model (SelectionCommands.cpp). FlipSelectedStems answers
    // changed only when a stem flipped; then the marks are cleared.
    StructureResult BeamSelection();
    StructureResult FlipSelectedStems();
    StructureResult SplitSelectedVoices();
    StructureResult JoinSelectedStems();
    StructureResult SwapSelectedStems();
    StructureResult FlipHalfBeams();
    StructureResult DeleteSelectedArticulations();
    StructureResult SetDefaultVoices();
    // A part selected whole (Select All) keeps its bars, clefs, signatures and barlines and loses
    // its music; other selections go as the grid deletes them.
    StructureResult DeleteSelection();

    // Graphs (the score opens its own steps).
    StructureResult ResetVelocityGraph();
    StructureResult ResetTempoGraph();
    StructureResult NormalizeVelocityGraph(double factor);
    StructureResult NormalizeTempoGraph(double factor);

    // Header: the values the dialog starts with, and the step that applies what it returned. A
    // score whose style table lacks the title and composer styles gets a message and no change.
    bool FillHeader(HeaderValues& values) const;
    StructureResult EditHeader(const HeaderValues& values);

private:
    // One step with the label in which the edit runs on the current part.
    template <typename Edit> void PartStep(UINT label, Edit edit);
    StructureResult InsertStaff(bool below);
    StructureResult AutoMeasures(UINT label, bool beaming);
    // For every measure of the part's first bar, top to bottom: the voice order again.
    void RefreshVoices();
    StructureResult Repaginated();
    // Every page line of the current page rebuilds its screen items.
    void RebuildPageItems();

    CScore& m_score;
    COperationTransaction& m_transaction;
    CPart* m_part;
    CScorePage* m_page;
    CPageLine* m_line;
    CLineStaff* m_lineStaff;
};
