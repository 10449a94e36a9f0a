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

class CBitmap;
class CQsnReadStream;
class CQsnWriteStream;
struct ImageRecord;

// The display bitmaps of a list's slots at the drawing zoom; the caller owns them.
using CPageBitmapCache = std::vector<std::unique_ptr<CBitmap>>;

// One linked page image: the page read through the image library, made black and white (set
// bits black, never more than half of the pixels) and kept as a bitmap.
class CPageImage {
public:
    CPageImage(const std::string& path, int page);
    ~CPageImage();

    std::string GetPath() const { return m_path; }
    int GetPage() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    double GetResolution() const { return m_resolution; }
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }
    bool IsLoaded() const { return m_loaded; }

    const CBitmap* GetBitmap() const { return m_bitmap.get(); }

    // Finds the file (at its path, else by its file name in the folder, which then becomes its path)
    // and decodes its page; true when the page loaded. Only regular files count as found.
    bool Load(const std::string& folder);
    // The bitmap made from a record's pixels; false without a record or pixels.
    bool MakeBitmap(const ImageRecord* record);
    // The page at a zoom (device pixels per 100 score units) for a page of paper of the given size
    // (score units): the scan at its resolution, or fitted to the paper below 200 dpi; a page that
    // did not load shows a framed text with its path and page. Null when no bitmap can be made.
    std::unique_ptr<CBitmap> BuildDisplayBitmap(double zoom, int pageWidth, int pageHeight) const;

private:
    std::string m_path;
    int m_page;
    int m_pageCount = -1;
    double m_resolution = 300.0;
    DWORD m_width = 0;
    DWORD m_height = 0;
    bool m_loaded = false;
    std::unique_ptr<CBitmap> m_bitmap;
};

// One row of the page-image information list.
struct CPageImageInfo {
    std::string path;
    int page = 0;       // from 1; 0 for an empty slot
    int pageCount = 0;
    int partIndex = 0;
    int slot = 0;
};

// Appends a row: path, page (from 1; 0 when empty), the file's page count (0 when empty), part
// index and slot.
void AddPageImageInfo(std::vector<CPageImageInfo>& list, const std::string& path, int page, int pageCount,
                      int partIndex, int slot);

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
    // Sizes the cache to the list and empties the entry of every slot that holds an image.
    void PrepareDisplayCache(CPageBitmapCache& cache) const;
    // The slot's page at a zoom for a paper size (CPageImage::BuildDisplayBitmap); null for a slot
    // out of range or empty.
    std::unique_ptr<CBitmap> GetDisplayBitmap(int slot, double zoom, int pageWidth, int pageHeight) const;

    void Write(CQsnWriteStream& stream) const;
    // Loads every named slot, looking also in the score file's folder; load failures are ignored.
    void Read(CQsnReadStream& stream);

private:
    std::vector<std::unique_ptr<CPageImage>> m_images;
};
