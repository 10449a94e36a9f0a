/*
 * Loads scanned pages into bitmaps, scales them for drawing and keeps them in a slot list that is
 * saved with the score. Setting a slot creates its image and loads it at once: the file is found,
 * its page copied and made black and white, and the copy turned into a bitmap. Drawing later
 * stretches that bitmap to the zoom, or draws a framed notice when the load failed. A slot keeps
 * its path even then, so the link is still written back.
 */
#include "image/pages/PageImage.h"

#include "app/settings/Paths.h"
#include "image/library/ImageLibrary.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "res/strings/StringIds.h"
#include "score/stream/QsnStream.h"

#include <algorithm>

namespace {

// Score units per inch.
constexpr double kUnitsPerInch = 9144.0;
// Largest display bitmap, in pixels.
constexpr double kMaxDisplayPixels = 256.0 * 1024 * 1024;

} // namespace

CPageImage::CPageImage(const std::string& path, int page) : m_path(path), m_page(page) {}

CPageImage::~CPageImage() = default;

// A failure leaves the image unloaded, but the page count stays known once the file was read, even
// if the page number is out of range.
bool CPageImage::Load(const std::string& folder)
{
    m_loaded = false;
    m_pageCount = -1;
    if (m_path.empty()) return false;
    if (!ImageFileOpensForReading(m_path)) {
        if (folder.empty()) return false;
        // The folder is joined as it stands, so it must end with a separator. The path changes
        // only once the moved file opens, which keeps the original for the notice and for saving.
        const CString moved = CString(folder) + GetFileNameOfPath(CString(m_path));
        if (!ImageFileOpensForReading(moved.str())) return false;
        m_path = moved.str();
    }
    int status = 0;
    auto shell = ImageLoadPages(m_path, &status);
    if (!shell) return false;
    m_pageCount = ImageShellCount(shell.get());
    if (m_page < 0 || m_page >= m_pageCount) return false;
    const ImageRecord* record = ImageShellGet(shell.get(), m_page);
    int width = 0, height = 0;
    ImageGetSize(record, width, height);
    // A full-size crop serves as a private copy: the conversion below changes it, and it outlives
    // the pages freed before the bitmap is made.
    auto copy = ImageCrop(record, 0, 0, width, height);
    if (!copy) return false;
    // Pixels per metre become pixels per inch: 11811 gives about 300. This is read while the pages
    // that hold the record still exist.
    m_resolution = record->Header()->biXPelsPerMeter * 0.0254;
    // Grey and colour pages become black and white with black the minority.
    if (ImageGetBitCount(copy.get()) != 1) {
        if (ImageToBilevel(copy.get(), 128) != IMAGE_OK) return false;
        ImageNormalizePolarity(copy.get());
    }
    ImageFreePages(shell);
    if (!MakeBitmap(copy.get())) return false;
    m_loaded = true;
    return true;
}

bool CPageImage::MakeBitmap(const ImageRecord* record)
{
    m_bitmap.reset();
    if (!record || !ImageGetBits(record)) return false;
    int width = 0, height = 0;
    ImageGetSize(record, width, height);
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateBitmap(width, height, RGB(255, 255, 255))) return false;
    CDC memory;
    if (!memory.CreateCompatibleDC(nullptr)) return false;
    CBitmap* previous = memory.SelectObject(bitmap.get());
    const int rows = memory.SetDIBitsToDevice(0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                              static_cast<UINT>(height), ImageGetBits(record), ImageGetHeader(record),
                                              DIB_RGB_COLORS);
    // A bitmap can be selected into only one device context at a time, so it is released here
    // before BuildDisplayBitmap selects it elsewhere.
    memory.SelectObject(previous);
    // Zero scan lines means the copy failed; size and bitmap are set together only past this
    // point.
    if (rows == 0) return false;
    m_width = static_cast<DWORD>(width);
    m_height = static_cast<DWORD>(height);
    m_bitmap = std::move(bitmap);
    return true;
}

std::unique_ptr<CBitmap> CPageImage::BuildDisplayBitmap(double zoom, int pageWidth, int pageHeight) const
{
    CDC memory;
    if (!memory.CreateCompatibleDC(nullptr)) return nullptr;
    auto result = std::make_unique<CBitmap>();
    if (m_loaded && m_bitmap && m_width > 0 && m_height > 0) {
        const double w = m_width, h = m_height;
        double s = 0;
        if (m_resolution <= 0) {
            // No resolution to go by: fitted to the paper.
            s = std::min(pageWidth / w, pageHeight / h);
        } else {
            // Score units per pixel: at 300 dpi 9144 / 300 = 30.48, so 2550 pixels at zoom 1
            // become 2550 * 30.48 / 100 = 777 device pixels.
            s = kUnitsPerInch / m_resolution;
            // The resolution cancels out here, leaving the smaller of pageWidth / w and pageHeight
            // / h, as in the branch above. An 850 by 1100 scan at 100 dpi on paper of 38862 by
            // 50292 units gets 91.44 * 0.5 = 45.72.
            if (m_resolution < 200)
                s *= std::min((pageWidth / kUnitsPerInch) / (w / m_resolution),
                              (pageHeight / kUnitsPerInch) / (h / m_resolution));
        }
        const double outWidth = w * zoom * s / 100, outHeight = h * zoom * s / 100;
        // Tested as doubles before the casts, since converting an out-of-range double to int is
        // undefined; the negated form also refuses NaN. With both sides at least 1, the area limit
        // bounds each side too.
        if (!(outWidth >= 1 && outHeight >= 1) || outWidth * outHeight > kMaxDisplayPixels) return nullptr;
        const int width = static_cast<int>(outWidth), height = static_cast<int>(outHeight);
        if (!result->CreateBitmap(width, height, RGB(255, 255, 255))) return nullptr;
        CDC source;
        source.CreateCompatibleDC(nullptr);
        CBitmap* previousSource = source.SelectObject(m_bitmap.get());
        CBitmap* previous = memory.SelectObject(result.get());
        memory.StretchBlt(0, 0, width, height, &source, 0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          SRCCOPY);
        // Both contexts get their old bitmaps back, so the result leaves unselected and m_bitmap
        // can be selected again on the next call.
        memory.SelectObject(previous);
        source.SelectObject(previousSource);
        return result;
    }
    const double outWidth = pageWidth * zoom / 100, outHeight = pageHeight * zoom / 100;
    if (!(outWidth >= 1 && outHeight >= 1) || outWidth * outHeight > kMaxDisplayPixels) return nullptr;
    const int width = static_cast<int>(outWidth), height = static_cast<int>(outHeight);
    if (!result->CreateBitmap(width, height, RGB(255, 255, 255))) return nullptr;
    CBitmap* previous = memory.SelectObject(result.get());
    CGdiObject* oldPen = memory.SelectStockObject(BLACK_PEN);
    CGdiObject* oldBrush = memory.SelectStockObject(WHITE_BRUSH);
    memory.Rectangle(0, 0, width, height);
    CString text;
    text.Format(LoadStringText(IDS_PAGE_IMAGE_NOT_FOUND), m_path.c_str(), m_page + 1);
    CRect inside(2, 2, width - 2, height - 2);
    memory.SetTextColor(RGB(0, 0, 0));
    memory.SetBkMode(TRANSPARENT);
    memory.DrawText(text, &inside, DT_LEFT | DT_TOP);
    memory.SelectObject(oldBrush);
    memory.SelectObject(oldPen);
    memory.SelectObject(previous);
    return result;
}

// ---------------------------------------------------------------------------------------------

bool CPageImageList::SetAt(int slot, const std::string& path, int page, const std::string& folder)
{
    if (slot < 0 || slot >= kMaxSlots) return false;
    // Slots skipped over stay null: setting slot 4 in a list of two leaves slots 2 and 3 empty.
    if (static_cast<size_t>(slot) >= m_images.size()) m_images.resize(static_cast<size_t>(slot) + 1);
    m_images[static_cast<size_t>(slot)].reset();
    if (path.empty()) return true;
    m_images[static_cast<size_t>(slot)] = std::make_unique<CPageImage>(path, page);
    return m_images[static_cast<size_t>(slot)]->Load(folder);
}

// The list keeps ownership, and the pointer ends with the next SetAt on that slot.
const CPageImage* CPageImageList::GetAt(int slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_images.size()) return nullptr;
    return m_images[static_cast<size_t>(slot)].get();
}

bool CPageImageList::GetSource(int slot, std::string& path, int& page) const
{
    const CPageImage* image = GetAt(slot);
    if (!image) return false;
    path = image->GetPath();
    page = image->GetPage();
    return true;
}

bool CPageImageList::AllLoaded() const
{
    for (const auto& image : m_images)
        if (image && !image->IsLoaded()) return false;
    return true;
}

void AddPageImageInfo(std::vector<CPageImageInfo>& list, const std::string& path, int page, int pageCount,
                      int partIndex, int slot)
{
    CPageImageInfo info;
    info.path = path;
    info.page = page;
    info.pageCount = pageCount;
    info.partIndex = partIndex;
    info.slot = slot;
    list.push_back(std::move(info));
}

void CPageImageList::CollectInfo(std::vector<CPageImageInfo>& list, int partIndex) const
{
    // An image whose file could not be read reports a page count of -1, unlike the 0 of an empty
    // slot.
    for (int slot = 0; slot < GetCount(); ++slot) {
        if (const CPageImage* image = GetAt(slot))
            AddPageImageInfo(list, image->GetPath(), image->GetPage() + 1, image->GetPageCount(), partIndex, slot);
        else
            AddPageImageInfo(list, std::string(), 0, 0, partIndex, slot);
    }
}

void CPageImageList::PrepareDisplayCache(CPageBitmapCache& cache) const
{
    cache.resize(m_images.size());
    for (size_t i = 0; i < m_images.size(); ++i)
        if (m_images[i]) cache[i].reset();
}

std::unique_ptr<CBitmap> CPageImageList::GetDisplayBitmap(int slot, double zoom, int pageWidth, int pageHeight) const
{
    const CPageImage* image = GetAt(slot);
    return image ? image->BuildDisplayBitmap(zoom, pageWidth, pageHeight) : nullptr;
}

void CPageImageList::Write(CQsnWriteStream& stream) const
{
    stream.Write(static_cast<DWORD>(m_images.size()), 2);
    for (const auto& image : m_images) {
        stream.WriteStdString(image ? image->GetPath() : std::string(), QSN_CODE_UTF8);
        stream.Write(image ? static_cast<DWORD>(image->GetPage()) : 0u, 2);  // the low 16 bits
    }
}

void CPageImageList::Read(CQsnReadStream& stream)
{
    const std::string folder = GetFolderOfPath(stream.GetPath(), true).str();
    const size_t count = stream.ReadWord();
    // Each slot takes at least a string of 2 (3 with its code byte) bytes and a 16-bit page.
    const size_t minSlot = stream.GetVersion() >= QSN_VERSION_STRING_CODES ? 5 : 4;
    if (!stream.FitsCount(count, minSlot)) return;
    for (size_t slot = 0; slot < count; ++slot) {
        const std::string path = stream.ReadStdString(QSN_CODE_UTF8);
        const int page = stream.ReadWord();
        // Checked before the slot is set, so a slot cut short is dropped while the earlier ones
        // stay.
        if (stream.IsOverrun()) return;
        if (!path.empty()) SetAt(static_cast<int>(slot), path, page, folder);
    }
}
