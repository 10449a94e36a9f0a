// CMidiSplitter: the client of the piano-roll frame, a dynamic splitter of at most two rows. Row 0
// shows the frame's own view, row 1 the lower class (the controller lanes). The splitter keeps the
// two grid panes in step (part, track, time mode, left band, horizontal zoom and scroll); a flag
// set while one pane follows the other keeps the changes from echoing back.
#pragma once

#include "platform/ui/Splitter.h"

class CMidiViewBase;

class CMidiSplitter : public CSplitterWnd {
    DECLARE_DYNAMIC(CMidiSplitter)
public:
    static constexpr int kMinPane = 10;

    // Stores the context's view class as the upper class and `lower` as the lower class, then
    // creates the splitter in the frame with the upper pane only.
    BOOL CreateForFrame(CWnd* frame, CCreateContext* context, CRuntimeClass* lower);
    CRuntimeClass* GetUpperClass() const { return m_upperClass; }
    CRuntimeClass* GetLowerClass() const { return m_lowerClass; }
    void SetLowerClass(CRuntimeClass* lower) { m_lowerClass = lower; }

    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    // A third row is refused.
    BOOL SplitRow(int cyBefore) override;
    // Only with two rows; asking for row 0 removes row 1, so the upper view stays.
    void DeleteRow(int rowDelete) override;

    // The other grid pane of a view; null without one.
    CMidiViewBase* GetOtherPane(CMidiViewBase* view) const;
    void SyncHorizontal(CMidiViewBase* view);
    void SyncTimeMode(CMidiViewBase* view);
    void SyncPane(CMidiViewBase* view);
    bool IsSyncing() const { return m_syncing; }

    // The splitter a pane view lives in; null for a view of another parent.
    static CMidiSplitter* Of(const CWnd* view);

protected:
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CRuntimeClass* m_upperClass = nullptr;
    CRuntimeClass* m_lowerClass = nullptr;
    bool m_syncing = false;
};
