/*
 * Shows what a scanned page's path and bitmap header say about it, beside a small preview.
 * ShowImageInfo has LoadPage make a private bilevel copy of one page and fill the file fields, and
 * opens the modal dialog only if that worked. OnInitDialog restores the remembered unit and calls
 * Refresh, which runs again at each unit click and recomputes the size fields from the header. The
 * unit is stored in OnOK alone, so Cancel forgets it.
 */
#include "ui/imagedlg/ImageInfoDlg.h"

#include "ui/imagedlg/GearAccess.h"

#include "app/settings/PropertiesOwner.h"
#include "image/library/ImageLibrary.h"
#include "image/library/ImageUnits.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <cctype>
#include <cstdio>

IMPLEMENT_DYNAMIC(CImageInfoDlg, CDialog)

BEGIN_MESSAGE_MAP(CImageInfoDlg, CDialog)
    ON_COMMAND_RANGE(CImageInfoDlg::kUnitPixels, CImageInfoDlg::kUnitMillimetres, OnUnit)
END_MESSAGE_MAP()

CImageInfoDlg::CImageInfoDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}
CImageInfoDlg::~CImageInfoDlg() = default;

// A failed call leaves the file fields, m_copy and m_pRecord as they were, since these are set
// after the last step that can fail; m_nBitCount may already have changed.
bool CImageInfoDlg::LoadPage(const std::string& path, int page)
{
    // A path that is no regular file (a FIFO, say) is not opened at all: reading it could wait forever.
    if (path.empty() || !ImageFileOpensForReading(path))
        return false;
    int status = 0;
    std::unique_ptr<ImageShell> pages = ImageLoadPages(path, &status);
    std::unique_ptr<ImageRecord> copy;
    LONG xPels = 0, yPels = 0;
    if (pages && page >= 0 && page < ImageShellCount(pages.get())) {
        const ImageRecord* record = ImageShellGet(pages.get(), page);
        int w = 0, h = 0;
        ImageGetSize(record, w, h);
        // A crop of the full size is a copy of the page. It is needed because `record` belongs to
        // the page set, which is freed below.
        copy = ImageCrop(record, 0, 0, w, h);
        if (const BITMAPINFO* info = ImageGetHeader(record)) {
            xPels = info->bmiHeader.biXPelsPerMeter;
            yPels = info->bmiHeader.biYPelsPerMeter;
        }
    }
    ImageFreePages(pages);
    if (!copy || !ImageGetBits(copy.get()))
        return false;
    // Read before the conversion, which leaves the copy at 1 bit: a 24-bit page is shown black and
    // white but still described as 24.
    m_nBitCount = ImageGetBitCount(copy.get());
    if (m_nBitCount > 1) {
        // Grey and colour pages are shown black and white, at their automatic level.
        ImageRecord grey;
        // The automatic level is taken from grey data: the copy itself if it is grey already,
        // otherwise a temporary grey page. The conversion then runs on the copy in both cases.
        const ImageRecord* levels = copy.get();
        if (ImageGetType(copy.get()) != IMAGE_GREY) {
            if (ImageToGrey(&grey, copy.get()) != IMAGE_OK)
                return false;
            levels = &grey;
        }
        if (ImageConvertToBilevel(copy.get(), ImageAutoThreshold(levels)) != IMAGE_OK)
            return false;
    }
    // The copies keep the resolution in whole dots per inch; the dialog shows the file's own.
    copy->Header()->biXPelsPerMeter = xPels;
    copy->Header()->biYPelsPerMeter = yPels;
    // `page` counts from 0 here and from 1 in the dialog's field.
    SetFileInfo(path, page + 1);
    m_copy = std::move(copy);
    // m_pRecord points at the object m_copy owns, so the two must change together; loading another
    // page frees the one before.
    m_pRecord = m_copy.get();
    return true;
}

// "C:\scans\page.old.tif" gives the folder "C:\scans", the name "page.old" and the extension
// "TIF": the last separator and the last dot decide. A name whose only dot comes first, such as
// ".tif", stays whole and has no extension.
void CImageInfoDlg::SetFileInfo(const std::string& path, int page)
{
    m_nPage = page;
    const size_t separator = path.find_last_of("\\/");
    std::string name;
    if (separator == std::string::npos || separator == 0) {
        m_strFolder.Empty();
        name = path;
    } else {
        m_strFolder = CString(path.substr(0, separator));
        name = path.substr(separator + 1);
    }
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        m_strExtension.Empty();
    } else {
        std::string extension = name.substr(dot + 1);
        // std::toupper is defined for unsigned char values, so a negative char has to be cast
        // first.
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_strExtension = CString(extension);
        name.erase(dot);
    }
    m_strName = CString(name);
}

// The renderer wins over the record when both are set, here and in Refresh.
BOOL CImageInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_preview.SubclassDlgItem(kPreview, this);
    if (m_pGear)
        m_preview.ShowGear(m_pGear, false);
    else
        m_preview.SetImage(m_pRecord);
    int unit = AppGetHiddenInt(kUnitProperty);
    // A stored value outside 0 to 2 falls back to pixels. The button ids are consecutive, so unit
    // 2 checks 1056 + 2 = 1058, the millimetres.
    if (unit < 0 || unit > 2)
        unit = 0;
    CheckRadioButton(kUnitPixels, kUnitMillimetres, kUnitPixels + unit);
    if (CWnd* bits = GetDlgItem(kBits)) {
        const int count = m_nBitCount ? m_nBitCount : ImageGetBitCount(m_pRecord);
        CString text;
        text.Format("%d", count);
        bits->SetWindowText(text);
    }
    UpdateData(FALSE);
    // Refresh reads the checked button, so it has to follow CheckRadioButton.
    Refresh();
    return TRUE;
}

void CImageInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, kFolder, m_strFolder);
    DDX_Text(pDX, kPage, m_nPage);
    DDX_Text(pDX, kExtension, m_strExtension);
    DDX_Text(pDX, kName, m_strName);
}

int CImageInfoDlg::CheckedUnit()
{
    const int checked = GetCheckedRadioButton(kUnitPixels, kUnitMillimetres);
    return checked >= kUnitPixels && checked <= kUnitMillimetres ? checked - kUnitPixels : 0;
}

void CImageInfoDlg::OnUnit(UINT) { Refresh(); }

void CImageInfoDlg::OnOK()
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenInt(kUnitProperty, CheckedUnit());
    CDialog::OnOK();
}

// For a page 2480 pixels wide at 11811 dots per metre, the resolution is 299.9994 dots per inch,
// rounded to 300. The width then shows as 2480 pixels, 2480 / 300 = 8.3 inches or 2480 / 11811 *
// 1000 = 210 mm. Without a header the fields are left alone.
void CImageInfoDlg::Refresh()
{
    const BITMAPINFO* info = m_pGear ? GearImageHeader(m_pGear) : ImageGetHeader(m_pRecord);
    if (!info)
        return;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int unit = CheckedUnit();
    const double xPels = header.biXPelsPerMeter, yPels = header.biYPelsPerMeter;
    const int xDpi = static_cast<int>(ConvertImageUnits(xPels, IMAGE_UNIT_INCHES, IMAGE_UNIT_METRES, 0) + 0.5);
    const int yDpi = static_cast<int>(ConvertImageUnits(yPels, IMAGE_UNIT_INCHES, IMAGE_UNIT_METRES, 0) + 0.5);
    const int width = header.biWidth;
    // A negative height marks a top-down bitmap; its magnitude is the number of rows.
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    CString w, h, x, y;
    UINT sizeUnit = IDS_IMAGE_UNIT_PIXELS, resolutionUnit = IDS_IMAGE_UNIT_DPI;
    if (unit == 1) {
        // A page without a resolution has no size in inches: those fields stay empty.
        if (xDpi > 0)
            w.Format("%.1f", static_cast<double>(width) / xDpi);
        if (yDpi > 0)
            h.Format("%.1f", static_cast<double>(height) / yDpi);
        x.Format("%d", xDpi);
        y.Format("%d", yDpi);
        sizeUnit = IDS_IMAGE_UNIT_INCHES;
    } else if (unit == 2) {
        if (header.biXPelsPerMeter > 0)
            w.Format("%d", static_cast<int>(width / xPels * 1000 + 0.5));
        if (header.biYPelsPerMeter > 0)
            h.Format("%d", static_cast<int>(height / yPels * 1000 + 0.5));
        // Adding 500 rounds to the nearest whole dot per millimetre: (11811 + 500) / 1000 = 12.
        x.Format("%d", static_cast<int>((header.biXPelsPerMeter + 500) / 1000));
        y.Format("%d", static_cast<int>((header.biYPelsPerMeter + 500) / 1000));
        sizeUnit = IDS_IMAGE_UNIT_MM;
        resolutionUnit = IDS_IMAGE_UNIT_DPMM;
    } else {
        w.Format("%d", width);
        h.Format("%d", height);
        x.Format("%d", xDpi);
        y.Format("%d", yDpi);
    }
    SetDlgItemText(kWidth, w);
    SetDlgItemText(kHeight, h);
    SetDlgItemText(kXResolution, x);
    SetDlgItemText(kYResolution, y);
    const CString sizeText = LoadStringText(sizeUnit);
    const CString resolutionText = LoadStringText(resolutionUnit);
    SetDlgItemText(kWidthUnit, sizeText);
    SetDlgItemText(kHeightUnit, sizeText);
    SetDlgItemText(kXResolutionUnit, resolutionText);
    SetDlgItemText(kYResolutionUnit, resolutionText);
}

bool ShowImageInfo(const std::string& path, int page, CWnd* pParentWnd)
{
    CImageInfoDlg dlg(pParentWnd);
    if (!dlg.LoadPage(path, page))
        return false;
    dlg.DoModal();
    return true;
}
