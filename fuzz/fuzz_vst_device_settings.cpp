// The plug-in list of the settings (1824) as the device counts it, and the registry values another
// program leaves for the default plug-in: whatever they hold, the count is 0 or 1 and the default
// path is empty or an absolute path to a readable regular file.
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/sys/Registry.h"
#include "playback/vst/NativeSoundsPlayer.h"
#include "playback/vst/VstPluginGuard.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class CSettings : public IPropertiesOwner {};

// The input's parts, split at the two-byte separator 0xFF 0xFE.
std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFE) {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

void Store(HKEY root, const char* key, const char* name, DWORD type, const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKey(root, key, &handle) != ERROR_SUCCESS) return;
    RegSetValueEx(handle, name, 0, type, reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()));
    RegCloseKey(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never read or write a real configuration; changes stay in memory.
    static CSettings* settings = [] {
        setenv("KANTOREL_CONFIG_DIR", "/nonexistent/kantorel-fuzz-config", 1);
        RegDeferWrites(true);
        auto* owner = new CSettings;
        RegisterApplicationHiddenSettings(*owner, CAppCatalogueEnvironment());
        SetApplicationProperties(owner);
        return owner;
    }();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::vector<std::string> parts = Split(data + 1, size - 1);

    settings->SetHiddenString(PROP_VST_PLUGIN_PATH, CString(parts[0].c_str()));
    const uint32_t count = CountVstDevices();
    if (count > 1) __builtin_trap();
    const std::string stored = AppGetHiddenString(PROP_VST_PLUGIN_PATH).GetString();
    const size_t end = stored.find('\n');
    if ((count == 1) != (end != std::string::npos && end > 0)) __builtin_trap();

    // Another program's list becomes entries that each end with one line feed, and stays so.
    const std::string list = VstPluginListFromText(parts[0]);
    if (!list.empty() && list.back() != '\n') __builtin_trap();
    for (const std::string& entry : ParseVstPluginList(list))
        if (entry.empty() || entry.find('\n') != std::string::npos) __builtin_trap();
    if (VstPluginListFromText(list) != list) __builtin_trap();

    static const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_NONE};
    RegDeleteTree(HKEY_LOCAL_MACHINE, "Software");
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\Garritan");
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\Native Instruments");
    if (parts.size() > 1)
        Store((mode & 1) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
              "Software\\Garritan\\Instruments for Finale 2009\\Plugins\\VST\\000", "path", kTypes[(mode >> 2) & 3], parts[1]);
    if (parts.size() > 2)
        Store((mode & 2) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, "Software\\Native Instruments\\GARRITAN PERSONAL ORCHESTRA",
              "InstallVSTDIR", kTypes[(mode >> 4) & 3], parts[2]);
    // A damaged machine hive: whatever survives is read the same way.
    if (parts.size() > 3) RegParseHiveBytes(HKEY_LOCAL_MACHINE, std::vector<BYTE>(parts[3].begin(), parts[3].end()));
    const std::string path = GetDefaultVstPluginPath();
    if (!path.empty() && !IsReadablePluginFile(path)) __builtin_trap();
    return 0;
}
