/*
 * Loads a resource file whole into an owned byte vector and, on request, copies its beginning into
 * a caller's buffer. The constructor goes through Load, which drops the earlier bytes first, so a
 * failed load leaves the block empty.
 */
#include "app/settings/ResourceBlock.h"

#include "platform/core/ByteReader.h"
#include "platform/core/Resources.h"

#include <cstring>
#include <string>

namespace {
// A resource is a small block; a larger file is not taken.
constexpr size_t kMaxResourceSize = 16 << 20;
}

CResourceBlock::CResourceBlock(UINT id, void* buffer, UINT bufferSize) { Load(id, buffer, bufferSize); }

UINT CResourceBlock::Load(UINT id, void* buffer, UINT bufferSize, const CString* moduleFolder, UINT type)
{
    Free();
    // Zeroed before the read, so a failed load leaves zeros and a 3-byte resource in an 8-byte
    // buffer ends in five of them.
    if (buffer && bufferSize) std::memset(buffer, 0, bufferSize);
    const std::string folder = moduleFolder ? moduleFolder->str() : GetResourceDir();
    const std::string sub = type == RT_RCDATA ? std::string("rcdata") : "type" + std::to_string(type);
    std::optional<std::vector<BYTE>> bytes =
        ReadFileBytes(folder + "/" + sub + "/" + std::to_string(id) + ".bin", kMaxResourceSize);
    if (!bytes) return 0;
    m_bytes = std::move(*bytes);
    m_loaded = true;
    if (buffer && bufferSize) std::memcpy(buffer, m_bytes.data(), std::min<size_t>(m_bytes.size(), bufferSize));
    return GetSize();
}

bool CResourceBlock::Free()
{
    const bool held = m_loaded;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_loaded = false;
    return held;
}
