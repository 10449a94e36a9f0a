// CPreviewWnd: a static control that shows a small grey preview of a scanned page, centred on the
// button face. A black-and-white page is reduced by a whole factor k so that it fits the control;
// each preview pixel is grey by how much ink its k x k cell of the page holds.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <memory>
#include <string>

class CDC;
class CGear;
struct ImageRecord;

class CPreviewWnd : public CStatic {
    DECLARE_DYNAMIC(CPreviewWnd)
public:
    CPreviewWnd();
    ~CPreviewWnd() override;

    // Shows page `page` (from 1) of the file; an empty path clears the preview. True when a preview
    // was made.
    bool ShowFile(const std::string& path, int page);
    // Shows the renderer's page; with `fit` the control keeps its own copy of the renderer, fitted to
    // the control. Without a page the control shows nothing.
    void ShowGear(const CGear* gear, bool fit);
    // Shows a record of any depth; false without a record or when the preview cannot be made.
    // Repaints in every case.
    bool SetImage(const ImageRecord* record);
    bool ShowImage(const ImageRecord* record);

    // The reduction factor and preview size for a page of w x h in a client of cx x cy; an empty
    // preview (factor 0) when either is empty. Answers whether the preview has pixels.
    bool ComputePreviewSize(int w, int h, int cx, int cy);
    // The density preview of 1-bit bottom-up rows (w bits a row, padded to 32 bits) in which the
    // clear bits are the ink, fitted to the control's client area.
    bool MakeDensityPreview(const BYTE* bits, int w, int h);
    // Drops the preview.
    void Clear();

    // The client area filled with the button face and the preview centred in it.
    void Draw(CDC& dc, const CRect& client) const;

    const CBitmap* GetPreview() const { return m_preview.get(); }
    CSize GetPreviewSize() const { return m_previewSize; }
    CSize GetPageSize() const { return m_pageSize; }
    int GetFactor() const { return m_nFactor; }
    CPoint GetOrigin() const { return m_origin; }
    const CGear* GetGear() const { return m_gear.get(); }
    bool IsFitted() const { return m_bFitted; }

protected:
    CRect PreviewArea() const;
    void Repaint();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CGear> m_gear;
    std::unique_ptr<CBitmap> m_preview;
    CSize m_previewSize;
    CSize m_pageSize;
    int m_nFactor = 0;
    CPoint m_origin;
    bool m_bFitted = false;
};
