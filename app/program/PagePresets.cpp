#include "app/program/PagePresets.h"

#include "app/settings/Paths.h"
#include "score/stream/QsnStream.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr BYTE kUtf8Code = 3;
constexpr char kVersion7[] = "VER 007";
constexpr char kVersion8[] = "VER 008";
constexpr size_t kVersionLength = 7;

// The version text and where the data after it starts; 0 when the file has no known version.
WORD ReadVersion(const std::vector<BYTE>& bytes, size_t& next)
{
    // With a code byte (as written) or without one ("VER 007" files).
    for (const size_t start : {size_t {1}, size_t {0}}) {
        if (start == 1 && (bytes.empty() || bytes[0] != kUtf8Code))
            continue;
        if (bytes.size() < start + 2 + kVersionLength)
            continue;
        const size_t length = (static_cast<size_t>(bytes[start]) << 8) | bytes[start + 1];
        if (length != kVersionLength)
            continue;
        const char* text = reinterpret_cast<const char*>(bytes.data() + start + 2);
        next = start + 2 + kVersionLength;
        if (std::memcmp(text, kVersion8, kVersionLength) == 0)
            return kPagePresetsVersion8;
        if (std::memcmp(text, kVersion7, kVersionLength) == 0)
            return kPagePresetsVersion7;
    }
    return 0;
}

}  // namespace

std::vector<CPageFormat> BuiltInPageLayouts()
{
    std::vector<CPageFormat> layouts(24);
    for (int row = 0; row < 24; ++row)
        layouts[static_cast<size_t>(row)].SetFromPreset(row);
    return layouts;
}

bool ParsePagePresets(const std::vector<BYTE>& bytes, std::vector<CPageFormat>& layouts)
{
    size_t next = 0;
    const WORD version = ReadVersion(bytes, next);
    if (version == 0 || next >= bytes.size())
        return false;
    const size_t count = bytes[next];
    CQsnReadStream stream(CString(), nullptr);
    stream.SetVersion(version);
    stream.SetData(std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(next) + 1, bytes.end()));
    const size_t smallest = CPageFormat::MinRecordSize(version, false);
    for (size_t i = 0; i < count && stream.GetRemaining() >= smallest; ++i) {
        CPageFormat layout;
        layout.ReadFrom(stream, false);
        if (stream.IsOverrun())
            break;  // a cut record ends the list
        layouts.push_back(layout);
    }
    return true;
}

std::vector<BYTE> FormatPagePresets(const std::vector<CPageFormat>& layouts)
{
    if (layouts.size() > kMaxPagePresets)
        return {};
    CQsnWriteStream writer;
    writer.Write(kUtf8Code, 1);
    writer.Write(kVersionLength, 2);
    writer.WriteBytes(kVersion8, kVersionLength);
    writer.Write(static_cast<DWORD>(layouts.size()), 1);
    for (const CPageFormat& layout : layouts)
        layout.WriteTo(writer);
    return writer.GetBytes();
}

CString GetPagePresetsPath()
{
    const CString folder = GetUserDataPath("Pages");
    std::error_code ec;
    std::filesystem::create_directories(folder.GetString(), ec);
    return folder + "/pages.krp";
}

std::vector<CPageFormat> LoadPagePresets()
{
    CQsnReadStream file(GetPagePresetsPath(), nullptr);
    std::vector<CPageFormat> layouts;
    if (!file.ReadFile())
        return BuiltInPageLayouts();
    std::vector<BYTE> bytes(file.GetSize());
    file.SetPosition(0);
    if (!bytes.empty())
        file.ReadBytes(bytes.data(), bytes.size());
    if (!ParsePagePresets(bytes, layouts))
        return BuiltInPageLayouts();
    return layouts;
}

bool SavePagePresets(const std::vector<CPageFormat>& layouts)
{
    if (layouts.size() > kMaxPagePresets)
        return false;
    const std::vector<BYTE> bytes = FormatPagePresets(layouts);
    CQsnWriteStream writer(GetPagePresetsPath());
    writer.WriteBytes(bytes.data(), bytes.size());
    return writer.WriteFile();
}
