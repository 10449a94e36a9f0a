/*
 * Pairs the pages of a score with pages of image files. OnInitDialog makes one row for each of
 * m_records, which must be filled by then, and AddFiles appends one m_entries item and one list
 * line for each image page. OnAssociate moves the selected entry into the selected record and
 * steps both selections on. Rows and list lines are used directly as indices into the two vectors,
 * so each list must change together with its vector.
 */
#include "ui/imagedlg/AssociateDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/ResourceBlock.h"
#include "image/library/ImageLibrary.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/CommonDialogs.h"
#include "res/strings/StringIds.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CAssociateDlg, CDialog)

BEGIN_MESSAGE_MAP(CAssociateDlg, CDialog)
    ON_WM_PAINT()
    ON_BN_CLICKED(CAssociateDlg::kAddFiles, OnAddFiles)
    ON_BN_CLICKED(CAssociateDlg::kAssociate, OnAssociate)
    ON_BN_CLICKED(CAssociateDlg::kClearAll, OnClearAll)
    ON_BN_CLICKED(CAssociateDlg::kShowPreview, OnShowPreview)
    ON_CONTROL(LBN_SELCHANGE, CAssociateDlg::kImagePages, OnImageSelChange)
END_MESSAGE_MAP()

namespace {

// Cuts after the last separator of either kind; a path without one is returned whole.
CString FileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    return CString(separator == std::string::npos ? path : path.substr(separator + 1));
}

}  // namespace

CAssociateDlg::CAssociateDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}
CAssociateDlg::~CAssociateDlg() = default;

// A record without an image gives an empty label. A single-page file shows its name alone, a page
// of a longer one for example "scan.tif, p. 2".
CString CAssociateDlg::ImageLabel(const CPageImageInfo& record)
{
    CString text;
    if (record.path.empty())
        return text;
    if (record.pageCount == 1)
        text.Format("%s", FileNameOf(record.path).GetString());
    else
        text.Format("%s, p. %hd", FileNameOf(record.path).GetString(), static_cast<short>(record.page));
    return text;
}

BOOL CAssociateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pages.SubclassDlgItem(kScorePages, this);
    m_images.SubclassDlgItem(kImagePages, this);
    m_preview.SubclassDlgItem(kPreview, this);
    CheckDlgButton(kShowPreview, AppGetHiddenBool(kPreviewProperty) ? BST_CHECKED : BST_UNCHECKED);

    CRect client;
    m_pages.GetClientRect(&client);
    m_pages.InsertColumn(0, LoadStringText(IDS_ASSOCIATE_COLUMN_PAGE), LVCFMT_LEFT, 80);
    // The image column takes the width left after the page column and a further 100 pixels, but
    // not less than 0: a list 400 wide gives 220.
    m_pages.InsertColumn(1, LoadStringText(IDS_ASSOCIATE_COLUMN_IMAGE), LVCFMT_LEFT, std::max(client.Width() - 80 - 100, 0));
    for (size_t i = 0; i < m_records.size(); ++i) {
        const CPageImageInfo& record = m_records[i];
        CString label;
        // Slots and parts count from 0 and are shown from 1. The part number appears only when
        // there are at least two parts.
        if (m_nParts < 2)
            label.Format(LoadStringText(IDS_ASSOCIATE_PAGE), record.slot + 1);
        else
            label.Format(LoadStringText(IDS_ASSOCIATE_PART_PAGE), record.partIndex + 1, record.slot + 1);
        const int row = m_pages.InsertItem(static_cast<int>(i), label);
        m_pages.SetItemText(row, 1, ImageLabel(record));
    }
    SelectRow(0);
    UpdatePreview();
    return TRUE;
}

// Gives -1 when no row is selected, which SelectRow and OnAssociate both reject.
int CAssociateDlg::SelectedRow() const { return m_pages.GetNextItem(-1, LVNI_SELECTED); }

void CAssociateDlg::SelectRow(int row)
{
    // Rows out of range are ignored, so OnAssociate can ask for the row after the last and leave
    // the selection where it is, and an empty list is no special case.
    if (row < 0 || row >= m_pages.GetItemCount())
        return;
    m_pages.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_pages.SetSelectionMark(row);
    m_pages.EnsureVisible(row, FALSE);
}

void CAssociateDlg::RefreshRow(int row)
{
    if (row >= 0 && row < static_cast<int>(m_records.size()))
        m_pages.SetItemText(row, 1, ImageLabel(m_records[static_cast<size_t>(row)]));
}

void CAssociateDlg::AddFiles(const std::vector<std::string>& paths)
{
    // Index of the first entry this call may add, used at the end to select it.
    const int first = static_cast<int>(m_entries.size());
    for (const std::string& path : paths) {
        int count = 0;
        // A file whose pages cannot be counted is left out without a message, and the rest are
        // still added.
        if (ImageCountPages(path, count) != IMAGE_OK)
            continue;
        for (int page = 1; page <= count; ++page) {
            CPageImageInfo entry;
            entry.path = path;
            entry.page = page;
            entry.pageCount = count;
            m_entries.push_back(entry);
            m_images.AddString(ImageLabel(entry));
        }
    }
    // Room to scroll to the end of the widest entry.
    CClientDC dc(&m_images);
    // The text is measured in the list's own font, since a new device context starts with the
    // system font.
    CFont* font = m_images.GetFont();
    CFont* previous = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    int widest = 0;
    // Goes through all entries, not just the new ones, because the extent set below replaces the
    // earlier one.
    for (const CPageImageInfo& entry : m_entries)
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(ImageLabel(entry)).cx));
    if (previous)
        dc.SelectObject(previous);
    m_images.SetHorizontalExtent(widest + metrics.tmAveCharWidth);
    // When nothing was added, the current selection is left alone.
    if (first < static_cast<int>(m_entries.size()))
        m_images.SetCurSel(first);
    UpdatePreview();
}

void CAssociateDlg::OnAddFiles()
{
    // Used only when the filter resource cannot be loaded.
    CString filter("Image Files|*.tif;*.tiff;*.bmp|All files (*.*)|*.*||");
    const CResourceBlock block(kFilterResource);
    if (block.IsLoaded())
        filter = CString(reinterpret_cast<const char*>(block.GetData()), static_cast<int>(block.GetSize()));
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER,
                       filter.GetString(), this);
    // Kept in a local because m_ofn stores only the pointer, which must stay valid until DoModal
    // returns.
    const CString title = LoadStringText(IDS_ADD_FILES_TO_ASSOCIATE);
    dialog.m_ofn.lpstrTitle = title.GetString();
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(dialog.GetNextPathName(pos).str());
    AddFiles(paths);
}

void CAssociateDlg::OnAssociate()
{
    const int entry = m_images.GetCurSel();
    const int row = SelectedRow();
    if (entry < 0 || entry >= static_cast<int>(m_entries.size()) || row < 0 || row >= static_cast<int>(m_records.size()))
        return;
    CPageImageInfo& record = m_records[static_cast<size_t>(row)];
    // A reference into m_entries, so its values have to be copied before the erase below. An image
    // the record already had is overwritten and does not return to the list.
    const CPageImageInfo& chosen = m_entries[static_cast<size_t>(entry)];
    record.path = chosen.path;
    record.page = chosen.page;
    record.pageCount = chosen.pageCount;
    RefreshRow(row);
    m_entries.erase(m_entries.begin() + entry);
    m_images.DeleteString(static_cast<UINT>(entry));
    // The following entry has moved into the freed place and is selected; after the last one went,
    // the new last is. With three entries and index 2, min(2, 1) selects 1. As the row also moves
    // on, repeated clicks pair pages in sequence.
    if (!m_entries.empty())
        m_images.SetCurSel(std::min(entry, static_cast<int>(m_entries.size()) - 1));
    SelectRow(row + 1);
    UpdatePreview();
}

void CAssociateDlg::OnClearAll()
{
    // Only the records are emptied. Entries taken out of the image list by OnAssociate are not put
    // back.
    for (size_t row = 0; row < m_records.size(); ++row) {
        m_records[row].path.clear();
        m_records[row].page = 0;
        m_records[row].pageCount = 0;
        RefreshRow(static_cast<int>(row));
    }
    UpdatePreview();
}

void CAssociateDlg::OnShowPreview() { UpdatePreview(); }
void CAssociateDlg::OnImageSelChange() { UpdatePreview(); }

void CAssociateDlg::UpdatePreview()
{
    const int entry = m_images.GetCurSel();
    // The preview needs the tick and a valid entry with a path; otherwise it is given an empty
    // path and page 0.
    if (IsDlgButtonChecked(kShowPreview) && entry >= 0 && entry < static_cast<int>(m_entries.size()) &&
        !m_entries[static_cast<size_t>(entry)].path.empty())
        m_preview.ShowFile(m_entries[static_cast<size_t>(entry)].path, m_entries[static_cast<size_t>(entry)].page);
    else
        m_preview.ShowFile(std::string(), 0);
}

// Draws a line from the right of the button up and over to its centre. For a button from (100,
// 100) to (180, 124) it starts at (186, 112), rises to y 80 and runs left to x 140, where the
// arrow head begins.
void CAssociateDlg::DrawConnector(CDC& dc, const CRect& button)
{
    const int middle = button.top + button.Height() / 2;
    const int centre = button.left + button.Width() / 2;
    const int above = button.top - 20;
    dc.MoveTo(button.right + 6, middle);
    dc.LineTo(button.right + 6, above);
    dc.LineTo(centre, above);
    // The head: ten short strokes, one a row, widening downwards from the tip.
    for (int i = 0; i < 10; ++i) {
        // LineTo leaves out its end point, hence the + 1: row 0 is one pixel wide and row 9 covers
        // centre - 4 to centre + 4, nine pixels.
        dc.MoveTo(centre - i / 2, above + i);
        dc.LineTo(centre + i / 2 + 1, above + i);
    }
}

void CAssociateDlg::OnPaint()
{
    CPaintDC dc(this);
    if (CWnd* button = GetDlgItem(kAssociate)) {
        CRect rect;
        button->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, while the paint context draws in those of the
        // dialog.
        ScreenToClient(&rect);
        DrawConnector(dc, rect);
    }
}

void CAssociateDlg::OnOK()
{
    // Unused entries are dropped; the paired ones were already copied into m_records.
    m_entries.clear();
    // Stores the tick that OnInitDialog reads at the next opening. Cancel does not store it.
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenBool(kPreviewProperty, IsDlgButtonChecked(kShowPreview) != 0);
    CDialog::OnOK();
}

void CAssociateDlg::OnCancel()
{
    m_entries.clear();
    CDialog::OnCancel();
}
