// CEMFSplitter: the client of the score frame, a dynamic splitter of at most two score views. The
// panes are stacked (orientation 0: scan pane on top, score pane below) or side by side
// (orientation 1: score pane left, scan pane right). The splitter tells each view how many panes
// there are and which one it is: stacked the pane index is the row, side by side it is
// count - column - 1, so the scan pane has index 0 in a split and a lone pane count 1, index 0.
//
// Splitting and removing a pane always keep the existing score view object (with its editing state)
// as the score pane: the panes exchange their places (window ids) rather than their objects.
#pragma once

#include "platform/ui/Splitter.h"

// Posted to the splitter: split at the position in wParam while it has one pane.
constexpr UINT WM_SCORE_SPLIT_REQUEST = 0x800;

class CEMFSplitter : public CSplitterWnd {
    DECLARE_DYNAMIC(CEMFSplitter)
public:
    static constexpr int kStacked = 0;
    static constexpr int kSideBySide = 1;
    static constexpr int kMinPane = 10;

    // Creates the splitter in the parent (the frame) with the context's view as its one pane: at
    // most 2 rows and 1 column stacked, 1 row and 2 columns side by side.
    BOOL CreateForFrame(CWnd* pParent, CCreateContext* pContext);

    int GetOrientation() const { return m_nOrientation; }
    bool IsSideBySide() const { return m_nOrientation == kSideBySide; }
    // The panes along the orientation (1 or 2).
    int GetPaneCount() const { return IsSideBySide() ? m_nCols : m_nRows; }
    // The current size of the first column (side by side) or row (stacked).
    int GetFirstPaneSize() const;
    // The client size along the orientation (width side by side, height stacked).
    int GetClientExtent() const;

    // Splits the column (side by side) or the row (stacked) at the position.
    virtual BOOL Split(int position);
    // Asks for a split later; it happens only while the splitter still has one pane.
    void PostSplit(int position);
    // With two panes: removes the scan pane (column 1 side by side, row 0 stacked).
    void RemoveScanPane();
    // Exchanges the places of the two panes; answers the pane count along the orientation.
    int SwapPanes();
    void MakeStacked();
    void MakeSideBySide();

    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    void DeleteView(int row, int col) override;

protected:
    LRESULT OnSplitRequest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* PaneAt(int i) const { return IsSideBySide() ? GetPane(0, i) : GetPane(i, 0); }
    void DestroyBar(int nBar, int index);
    void Reorient(int orientation);
    // Tells each pane view its count and index.
    void NumberPanes(int count);

    int m_nOrientation = kStacked;
};
