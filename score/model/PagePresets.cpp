#include "score/model/PagePresets.h"

#include "app/settings/Paths.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "score/stream/QsnStream.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// The stream versions whose record and string forms the two file versions share.
constexpr WORD kVersionOld = 576;  // "VER 007": no string code bytes, two offsets
constexpr WORD kVersionNew = 585;  // "VER 008"
const char* const kVersionOldText = "VER 007";
const char* const kVersionNewText = "VER 008";

// The version text at the start: a code byte, a 16-bit length and the bytes in the current form,
// only the length and the bytes in the old one. A length's high byte is 0 for any short text,
// which no code byte is, so the first byte tells the forms apart.
std::string ReadVersionText(CQsnReadStream& stream)
{
    stream.SetVersion(kVersionNew);
    if (stream.GetSize() > 0) {
        const BYTE first = stream.ReadByte();
        stream.SetPosition(0);
        if (first == 0) stream.SetVersion(kVersionOld);
    }
    return stream.ReadStdString(QSN_CODE_1252);
}

} // namespace

std::vector<CPageFormat> CPagePresets::BuiltIns()
{
    std::vector<CPageFormat> layouts(PAGE_PRESET_COUNT);
    for (int i = 0; i < PAGE_PRESET_COUNT; ++i) layouts[static_cast<size_t>(i)].SetFromPreset(i);
    return layouts;
}

CPagePresets::LoadResult CPagePresets::ParseBytes(const std::vector<BYTE>& bytes, std::vector<CPageFormat>& layouts)
{
    CQsnReadStream stream(CString(), nullptr);
    stream.SetData(bytes);
    const std::string version = ReadVersionText(stream);
    if (stream.IsOverrun()) return LoadResult::UnknownVersion;
    if (version == kVersionOldText)
        stream.SetVersion(kVersionOld);
    else if (version == kVersionNewText)
        stream.SetVersion(kVersionNew);
    else
        return LoadResult::UnknownVersion;
    // The count is what the file claims; only the records that are there whole are taken.
    const size_t count = stream.ReadByte();
    const size_t minRecord = CPageFormat::MinRecordSize(stream.GetVersion(), false);
    for (size_t i = 0; i < count && !stream.IsOverrun(); ++i) {
        if (stream.GetRemaining() < minRecord) break;
        CPageFormat layout;
        layout.ReadFrom(stream, false);
        if (stream.IsOverrun()) break;  // a cut record ends the list
        layouts.push_back(layout);
    }
    return LoadResult::Read;
}

std::vector<BYTE> CPagePresets::ToBytes(const std::vector<CPageFormat>& layouts)
{
    if (layouts.size() > kMaxLayouts) return {};
    CQsnWriteStream stream;
    stream.WriteStdString(kVersionNewText, QSN_CODE_1252);
    stream.Write(static_cast<DWORD>(layouts.size()), 1);
    for (const CPageFormat& layout : layouts) layout.WriteTo(stream);
    if (stream.HasFailed()) return {};
    return stream.GetBytes();
}

CString CPagePresets::GetFilePath() { return GetUserDataPath("Pages\\pages.krp"); }

namespace {

// The folder of the presets file, made when missing.
void CreateFolderOf(const CString& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(ToNativePath(path)).parent_path(), error);
}

} // namespace

void CPagePresets::Load(const CString& path)
{
    const CString file = path.IsEmpty() ? GetFilePath() : path;
    CreateFolderOf(file);
    m_layouts.clear();
    std::optional<std::vector<BYTE>> bytes = ReadFileBytes(ToNativePath(file), kMaxFileSize);
    if (!bytes) {
        m_loadResult = LoadResult::Missing;
        m_layouts = BuiltIns();
        return;
    }
    m_loadResult = ParseBytes(*bytes, m_layouts);
    if (m_loadResult != LoadResult::Read) m_layouts = BuiltIns();
}

bool CPagePresets::Save(const CString& path) const
{
    const std::vector<BYTE> bytes = ToBytes(m_layouts);
    if (bytes.empty()) return false;
    const CString file = path.IsEmpty() ? GetFilePath() : path;
    CreateFolderOf(file);
    CQsnWriteStream stream(file);
    stream.WriteBytes(bytes.data(), bytes.size());
    return stream.WriteFile();
}
