// A holder for a raw data resource (RCDATA), such as a file-dialog filter. The resources of a
// module are files in its resource folder: "<folder>/rcdata/<id>.bin" for RT_RCDATA, and
// "<folder>/type<type>/<id>.bin" for other types; the application's folder is the resource folder
// (GetResourceDir()).
#pragma once

#include "platform/core/CString.h"

#include <vector>

constexpr UINT RT_RCDATA = 10;

class CResourceBlock {
public:
    CResourceBlock() = default;
    // Loads the RCDATA resource of the application.
    explicit CResourceBlock(UINT id, void* buffer = nullptr, UINT bufferSize = 0);

    // Frees a held resource, then loads the resource (module folder null: the application's). With a
    // buffer, zero-fills it and copies min(size, buffer size) bytes. Returns the resource's size in
    // bytes; 0 when it is missing or cannot be read.
    UINT Load(UINT id, void* buffer = nullptr, UINT bufferSize = 0, const CString* moduleFolder = nullptr, UINT type = RT_RCDATA);
    // Frees the held resource; false when nothing was held.
    bool Free();

    bool IsLoaded() const { return m_loaded; }
    const BYTE* GetData() const { return m_loaded ? m_bytes.data() : nullptr; }
    UINT GetSize() const { return static_cast<UINT>(m_bytes.size()); }

private:
    std::vector<BYTE> m_bytes;
    bool m_loaded = false;
};
