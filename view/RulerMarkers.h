// CRulerMarkerEditor: the markers the two rulers of a score view carry for the current page, page
// line and line staves (margins, indents, name column, line top, staff tops, bottoms and the space
// below the last staff, header offsets), and the change of the score a finished marker drag makes.
// The editing controller owns one, keeps its current part, page and line up to date and forwards its
// FillRulers and ApplyRulerMarker to it. Every applied drag is one undo step.
#pragma once

#include "platform/core/Types.h"

#include <functional>

class CPageLine;
class CPart;
class CProgressWorker;
class CScore;
class CScorePage;
class CScoreRuler;
class COperationTransaction;
class IProgressSink;

// What the view tells the editor about how it shows the page.
struct tagRulerViewState {
    bool fullPage = false;  // full-page display: no line or staff markers
    DWORD toolMode = 0;     // the palette manager's tool mode flags
    int displayMode = 0;    // 2: a split view with the scanned page
    int paneIndex = 0;      // with display mode 2, pane 0 is the scan pane
    int showPartNames = 0;  // the document's "Show part names:" setting
};

class CRulerMarkerEditor {
public:
    // Marker kinds (the id's high byte); staff kinds carry the line-staff index in the low byte.
    static constexpr int kLeftIndent = 256;
    static constexpr int kRightIndent = 512;
    static constexpr int kNameColumn = 768;
    static constexpr int kLineTop = 1024;
    static constexpr int kStaffTop = 1280;
    static constexpr int kStaffBottom = 1536;
    static constexpr int kLastSpaceBelow = 1792;
    static constexpr int kTopMargin = 2048;
    static constexpr int kBottomMargin = 2304;
    static constexpr int kHeaderOffset1 = 2560;
    static constexpr int kHeaderOffset2 = 2816;
    static constexpr int kLeftMargin = 3072;
    static constexpr int kRightMargin = 3328;

    // Tool-mode flags under which the line and staff markers are hidden.
    static constexpr DWORD kToolHand = 0x200000;
    static constexpr DWORD kToolZoom = 0x800;

    static constexpr COLORREF kTopFill = 0x0000FF, kTopShadow = 0x000033, kTopHighlight = 0xCCCCFF;
    static constexpr COLORREF kBottomFill = 0xFF0000, kBottomShadow = 0x330000, kBottomHighlight = 0xFFCCCC;

    CRulerMarkerEditor(CScore* score, COperationTransaction* transaction);

    // The current part, page and line; the page and the line are kept as indices, so a
    // re-pagination never leaves them dangling.
    void SetCurrent(CPart* part, CScorePage* page, CPageLine* line);
    void SetViewState(const tagRulerViewState& state) { m_view = state; }
    // The controller's "validate the cursor if stale"; it may call SetCurrent.
    void SetValidate(std::function<void()> validate) { m_validate = std::move(validate); }
    // The document's busy flag, set while an indent change runs under progress.
    void SetBusyFlag(bool* busy) { m_busy = busy; }
    // What shows the progress of the indent changes (null: the worker's default).
    void SetProgressSink(IProgressSink* sink) { m_sink = sink; }

    // Rebuilds both rulers' markers.
    void FillRulers(CScoreRuler& horizontal, CScoreRuler& vertical);
    // Applies a finished drag of the marker to the position (score units from the page origin), as
    // one undo step. False when nothing was applied: no current page line, or a drag that would leave
    // the line no positive width.
    bool ApplyRulerMarker(int id, int position);

    // The appliers, inside an open step (ApplyRulerMarker opens it); false when the page, line or
    // line staff they change is missing.
    bool SetLineLeftIndent(int position);
    bool SetLineRightIndent(int position);
    bool SetNameColumnEdge(int position);
    bool SetLineTop(int position);
    bool SetStaffTop(int position, int lineStaff);
    bool SetStaffBottom(int position, int lineStaff);
    bool SetLastStaffSpaceBelow(int position, int lineStaff);
    bool SetTopMargin(int position);
    bool SetBottomMargin(int position);
    bool SetHeaderOffset1(int position);
    bool SetHeaderOffset2(int position);
    bool SetLeftMargin(int position);
    bool SetRightMargin(int position);

    // The progress work of the two indent changes (data: the editor).
    static int32_t LineLeftIndentWork(CProgressWorker* worker, void* data);
    static int32_t LineRightIndentWork(CProgressWorker* worker, void* data);

    CScorePage* GetPage() const;
    CPageLine* GetLine() const;

private:
    void Validate();
    // Whether the line keeps a positive width with these indents and margin changes.
    bool KeepsPositiveWidth(long long leftIndent, long long rightIndent, long long marginGrowth) const;
    void RunIndentWork(int32_t (*work)(CProgressWorker*, void*));
    // Every page line of the part: its bars after the first take the first bar's parameters.
    void PropagateLineParams();
    // A copy of the part's page formats with one edge of the current page's format moved.
    bool MoveMarginEdge(int edge, int delta);

    CScore* m_score;
    COperationTransaction* m_transaction;
    CPart* m_part = nullptr;
    int m_pageIndex = -1;
    int m_lineIndex = -1;
    tagRulerViewState m_view;
    std::function<void()> m_validate;
    bool* m_busy = nullptr;
    IProgressSink* m_sink = nullptr;
    int m_workValue = 0;  // the indent a progress work applies
};
