// The image association dialog: the pages of the score's parts (one page record each) on the left,
// the pages of the image files the user adds on the right; "Associate" links the chosen image page
// to the chosen score page, "Clear All" unlinks every page. The caller applies the records after OK.
#pragma once

#include "ui/imagedlg/PreviewWnd.h"

#include "image/pages/PageImage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListCtrl.h"

#include <string>
#include <vector>

class CAssociateDlg : public CDialog {
    DECLARE_DYNAMIC(CAssociateDlg)
public:
    static constexpr UINT IDD = 207;
    static constexpr int kShowPreview = 1040;
    static constexpr int kPreview = 1119;
    static constexpr int kImagePages = 1120;
    static constexpr int kScorePages = 1121;
    static constexpr int kAddFiles = 1024;
    static constexpr int kAssociate = 1025;
    static constexpr int kClearAll = 1026;
    // The application's hidden bool property that keeps the preview check.
    static constexpr int kPreviewProperty = 96;
    // The data resource with the file dialog's filter.
    static constexpr UINT kFilterResource = 67;

    explicit CAssociateDlg(CWnd* pParentWnd = nullptr);
    ~CAssociateDlg() override;

    // The text of a record in either list: the file name alone for a one-page file, with ", p. n"
    // for a page of a longer file, nothing without an image.
    static CString ImageLabel(const CPageImageInfo& record);
    // The connector arrow beside the "Associate" button (its rectangle in client coordinates).
    static void DrawConnector(CDC& dc, const CRect& button);

    // Adds one image-page entry per page of each file (files without pages add nothing) and selects
    // the first new entry.
    void AddFiles(const std::vector<std::string>& paths);

    // The page records: filled by the caller, changed by the dialog.
    std::vector<CPageImageInfo> m_records;
    int m_nParts = 0;

    // The image-page entries, in the list's order.
    const std::vector<CPageImageInfo>& GetEntries() const { return m_entries; }
    const CPreviewWnd& GetPreview() const { return m_preview; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint();
    void OnAddFiles();
    void OnAssociate();
    void OnClearAll();
    void OnShowPreview();
    void OnImageSelChange();
    void UpdatePreview();
    void RefreshRow(int row);
    int SelectedRow() const;
    void SelectRow(int row);
    DECLARE_MESSAGE_MAP()

    CListCtrl m_pages;
    CListBox m_images;
    CPreviewWnd m_preview;

private:
    std::vector<CPageImageInfo> m_entries;
};
