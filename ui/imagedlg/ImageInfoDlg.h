// The image information dialog: a scanned page's folder, file name, type, page, bit depth, and its
// size and resolution in pixels, inches or millimetres. The unit chosen is remembered (application
// property 193). ShowImageInfo opens it for a page of a file.
#pragma once

#include "ui/imagedlg/PreviewWnd.h"

#include "platform/ui/Dialog.h"

#include <memory>
#include <string>

class CGear;
struct ImageRecord;

class CImageInfoDlg : public CDialog {
    DECLARE_DYNAMIC(CImageInfoDlg)
public:
    static constexpr UINT IDD = 136;
    static constexpr int kPreview = 1119;
    static constexpr int kFolder = 1088;
    static constexpr int kPage = 1089;
    static constexpr int kExtension = 1090;
    static constexpr int kName = 1091;
    static constexpr int kUnitPixels = 1056;
    static constexpr int kUnitInches = 1057;
    static constexpr int kUnitMillimetres = 1058;
    static constexpr int kBits = 1093;
    static constexpr int kWidth = 1094;
    static constexpr int kWidthUnit = 1095;
    static constexpr int kHeight = 1096;
    static constexpr int kHeightUnit = 1097;
    static constexpr int kXResolution = 1098;
    static constexpr int kXResolutionUnit = 1099;
    static constexpr int kYResolution = 1100;
    static constexpr int kYResolutionUnit = 1101;
    // The application's hidden int property that keeps the unit (0 pixels, 1 inches, 2 mm).
    static constexpr int kUnitProperty = 193;

    explicit CImageInfoDlg(CWnd* pParentWnd = nullptr);
    ~CImageInfoDlg() override;

    // Reads page `page` (from 0) of the file: a copy of it, made black and white when it is deeper
    // than 1 bit, with its file information. False (nothing to show) when the file does not open,
    // the page is not in it or the conversion fails.
    bool LoadPage(const std::string& path, int page);
    // Splits the path into folder, file name and upper-case extension; page from 1.
    void SetFileInfo(const std::string& path, int page);
    // Fills the size and resolution fields in the checked unit.
    void Refresh();

    CString m_strFolder;
    int m_nPage = 0;
    CString m_strExtension;
    CString m_strName;
    // Shown instead of the record when set (not owned).
    const CGear* m_pGear = nullptr;
    // The page to describe (not owned); LoadPage points it at the dialog's own copy.
    const ImageRecord* m_pRecord = nullptr;
    // Bits per pixel of the page as loaded; 0 takes the record's.
    int m_nBitCount = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnUnit(UINT nID);
    int CheckedUnit();
    DECLARE_MESSAGE_MAP()

    CPreviewWnd m_preview;

private:
    std::unique_ptr<ImageRecord> m_copy;
};

// The image information of page `page` (from 0) of a file, in a modal dialog; nothing for an empty
// path, a file that does not open, a page not in the file or a failed conversion. True when the
// dialog was shown.
bool ShowImageInfo(const std::string& path, int page, CWnd* pParentWnd = nullptr);
