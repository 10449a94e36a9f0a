// Scanned page images linked to the pages of a part: one slot per page of the part, each empty or
// naming an image file and a page inside it. The list travels in the part's record of the score
// file; images are loaded when a slot is set.
//
// Score-file form (big-endian): a 16-bit slot count, then per slot its path (score-file string;
// empty for an empty slot) and its 16-bit page number (0 when empty). Paths are kept in memory as
// the file system takes them (UTF-8), like every other file path of the program; a path that an
// older file stored in Windows-1252 is converted when it is read, so non-ASCII names are found.
#pragma once

#include "platform/core/Types.h"

#include <memory>
#include <string>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;
class CPageImage;

// Decodes a linked page: the image library plugs in here. It reads the image's path and page, and
// sets the page count, pixel size and resolution (SetDecoded); false when the page cannot be read.
// Until one is installed no page decodes and every image stays unloaded (drawn as a placeholder).
class IPageImageDecoder {
public:
    virtual ~IPageImageDecoder() = default;
    virtual bool DecodePage(CPageImage& image) = 0;
};
void SetPageImageDecoder(IPageImageDecoder* decoder);

// One linked page image.
class CPageImage {
public:
    CPageImage(const std::string& path, int page) : m_path(path), m_page(page) {}

    std::string GetPath() const { return m_path; }
    int GetPage() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    double GetResolution() const { return m_resolution; }
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }
    bool IsLoaded() const { return m_loaded; }

    // Finds the file (at its path, else by its file name in the folder, which then becomes its path)
    // and decodes its page; true when the page loaded. Only regular files count as found.
    bool Load(const std::string& folder);

    // For the decoder: what the file holds.
    void SetDecoded(int pageCount, DWORD width, DWORD height, double resolution);

private:
    std::string m_path;
    int m_page;
    int m_pageCount = -1;
    double m_resolution = 300.0;
    DWORD m_width = 0;
    DWORD m_height = 0;
    bool m_loaded = false;
};

// One row of the page-image information list.
struct CPageImageInfo {
    std::string path;
    int page = 0;       // from 1; 0 for an empty slot
    int pageCount = 0;
    int partIndex = 0;
    int slot = 0;
};

class CPageImageList {
public:
    // The file form holds at most this many slots.
    static constexpr int kMaxSlots = 0xFFFF;

    CPageImageList() = default;
    CPageImageList(const CPageImageList&) = delete;
    CPageImageList& operator=(const CPageImageList&) = delete;

    // Grows the list to slot + 1, replaces the slot's image; an empty path empties the slot and
    // answers true, else the new image's Load result. Slots outside 0 .. kMaxSlots - 1 are refused.
    bool SetAt(int slot, const std::string& path, int page, const std::string& folder);
    // False for a slot out of range or empty; else the path and the page (from 0).
    bool GetSource(int slot, std::string& path, int& page) const;
    const CPageImage* GetAt(int slot) const;
    int GetCount() const { return static_cast<int>(m_images.size()); }
    // Every present image is loaded (an empty list counts as loaded).
    bool AllLoaded() const;
    // Appends one row per slot.
    void CollectInfo(std::vector<CPageImageInfo>& list, int partIndex) const;

    void Write(CQsnWriteStream& stream) const;
    // Loads every named slot, looking also in the score file's folder; load failures are ignored.
    void Read(CQsnReadStream& stream);

private:
    std::vector<std::unique_ptr<CPageImage>> m_images;
};
