// A registry hive file as read at start-up.
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never read or write a real configuration.
    static const bool configured = [] {
        setenv("KANTOREL_CONFIG_DIR", "/nonexistent/kantorel-fuzz-config", 1);
        return true;
    }();
    (void)configured;
    RegParseHiveBytes(HKEY_CURRENT_USER, std::vector<BYTE>(data, data + size));
    // Round trip: what was read is written, read back whole and written again to the same bytes.
    const std::vector<BYTE> saved = RegSerialiseHive(HKEY_CURRENT_USER);
    if (!RegParseHiveBytes(HKEY_CURRENT_USER, saved)) __builtin_trap();
    if (RegSerialiseHive(HKEY_CURRENT_USER) != saved) __builtin_trap();
    std::vector<std::string> names;
    RegListSubKeys(HKEY_CURRENT_USER, "Software", names);
    GetProfileInt("Settings", "610", 0);
    GetProfileString("Settings", "93", "");
    std::vector<BYTE> blob;
    GetProfileBinary("Settings", "WindowRect", blob);
    RegReloadAll();
    return 0;
}
