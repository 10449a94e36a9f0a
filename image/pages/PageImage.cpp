#include "image/pages/PageImage.h"

#include "app/settings/Paths.h"
#include "platform/core/Path.h"
#include "score/stream/QsnStream.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<IPageImageDecoder*> g_decoder{nullptr};

// The file is there: a regular file that opens for reading (a pipe or a device would block or
// never end, and a folder is no image). Opened without waiting and checked on what was opened, so
// a pipe put in the file's place between a check and the open cannot block.
bool OpensForReading(const std::string& path)
{
    const std::string native = ToNativePath(path);
    int fd = -1;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

} // namespace

void SetPageImageDecoder(IPageImageDecoder* decoder) { g_decoder.store(decoder); }

bool CPageImage::Load(const std::string& folder)
{
    m_loaded = false;
    m_pageCount = -1;
    if (m_path.empty()) return false;
    if (!OpensForReading(m_path)) {
        if (folder.empty()) return false;
        const CString moved = CString(folder) + GetFileNameOfPath(CString(m_path));
        if (!OpensForReading(moved.str())) return false;
        m_path = moved.str();
    }
    IPageImageDecoder* decoder = g_decoder.load();
    if (!decoder || !decoder->DecodePage(*this)) return false;
    if (m_page < 0 || m_page >= m_pageCount) return false;
    m_loaded = true;
    return true;
}

void CPageImage::SetDecoded(int pageCount, DWORD width, DWORD height, double resolution)
{
    m_pageCount = pageCount;
    m_width = width;
    m_height = height;
    m_resolution = resolution;
}

// ---------------------------------------------------------------------------------------------

bool CPageImageList::SetAt(int slot, const std::string& path, int page, const std::string& folder)
{
    if (slot < 0 || slot >= kMaxSlots) return false;
    if (static_cast<size_t>(slot) >= m_images.size()) m_images.resize(static_cast<size_t>(slot) + 1);
    m_images[static_cast<size_t>(slot)].reset();
    if (path.empty()) return true;
    m_images[static_cast<size_t>(slot)] = std::make_unique<CPageImage>(path, page);
    return m_images[static_cast<size_t>(slot)]->Load(folder);
}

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

void CPageImageList::CollectInfo(std::vector<CPageImageInfo>& list, int partIndex) const
{
    for (int slot = 0; slot < GetCount(); ++slot) {
        CPageImageInfo info;
        info.partIndex = partIndex;
        info.slot = slot;
        if (const CPageImage* image = GetAt(slot)) {
            info.path = image->GetPath();
            info.page = image->GetPage() + 1;
            info.pageCount = image->GetPageCount();
        }
        list.push_back(info);
    }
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
        if (stream.IsOverrun()) return;
        if (!path.empty()) SetAt(static_cast<int>(slot), path, page, folder);
    }
}
