// The user-wide list of named page layouts offered by the page setup ("pages.krp" in the user data
// folder's "Pages" folder): a version text ("VER 008", or the older "VER 007" whose strings have no
// code byte and whose records end after the second offset), a one-byte count and the layouts.
//
// The reader is bounded: a cut record ends the list (the layouts before it are kept), and an
// unknown version text or an unreadable file gives the built-in layouts. The count is one byte, so
// the list holds at most kMaxLayouts layouts; the writer refuses more rather than store a wrong count.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "score/model/PageFormat.h"

#include <vector>

class CPagePresets {
public:
    static constexpr size_t kMaxLayouts = 255;
    // A larger file is not read: 255 layouts with the longest names stay far below it.
    static constexpr size_t kMaxFileSize = 32u << 20;

    // How the last load went.
    enum class LoadResult { Read, Missing, UnknownVersion };

    // The 24 built-in layouts: presets 0 to 23.
    static std::vector<CPageFormat> BuiltIns();

    // Appends the layouts of a file's bytes; UnknownVersion (nothing appended) for another version text.
    static LoadResult ParseBytes(const std::vector<BYTE>& bytes, std::vector<CPageFormat>& layouts);
    // The file's bytes ("VER 008"); empty when the list is longer than kMaxLayouts.
    static std::vector<BYTE> ToBytes(const std::vector<CPageFormat>& layouts);

    // The presets file's path: user data folder, "Pages", "pages.krp".
    static CString GetFilePath();

    // Reads the file at the path (GetFilePath when empty); the built-ins when it is missing,
    // unreadable or of an unknown version. Creates the "Pages" folder first.
    void Load(const CString& path = CString());
    // Writes the list whole over the file; false (the old file kept) when it could not be stored
    // or the list is longer than kMaxLayouts.
    bool Save(const CString& path = CString()) const;

    LoadResult GetLoadResult() const { return m_loadResult; }
    std::vector<CPageFormat>& Layouts() { return m_layouts; }
    const std::vector<CPageFormat>& Layouts() const { return m_layouts; }

private:
    std::vector<CPageFormat> m_layouts;
    LoadResult m_loadResult = LoadResult::Missing;
};
