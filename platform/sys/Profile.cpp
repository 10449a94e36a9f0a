/*
 * Reads and writes the program's settings as typed registry values, addressed by section and
 * entry. The key path is built for each access from the maker and application names, which are
 * shared under a mutex and filled from the string table on first use unless set before. Reads
 * accept only a value of the matching type; writes of a value go through SetValue, which creates
 * the key if needed and closes it again.
 */
#include "platform/sys/Profile.h"

#include "platform/core/ByteReader.h"
#include "platform/core/StringTable.h"
#include "platform/sys/Registry.h"
#include "res/strings/StringIds.h"

#include <mutex>

namespace {

std::mutex g_namesMutex;
CString g_maker;
CString g_application;
bool g_namesSet = false;

std::string SectionPath(LPCSTR section)
{
    std::string path = GetProfileKeyPath().str();
    if (section && *section) path += std::string("\\") + section;
    return path;
}

}  // namespace

// Call this before the first read or write: values already stored stay under the old names and are
// no longer found.
void SetProfileKeyNames(const CString& maker, const CString& application)
{
    std::lock_guard lock(g_namesMutex);
    g_maker = maker;
    g_application = application;
    g_namesSet = true;
}

CString GetProfileKeyPath()
{
    std::lock_guard lock(g_namesMutex);
    if (!g_namesSet) {
        g_maker = LoadStringText(IDS_MAKER_NAME);
        g_application = LoadStringText(AFX_IDS_APP_TITLE);
        // An empty name would leave an empty piece in the path, which the registry drops, and so
        // move the profile to another key.
        if (g_maker.IsEmpty()) g_maker = "Brevandt";
        if (g_application.IsEmpty()) g_application = "Kantorel Player";
        g_namesSet = true;
    }
    return "Software\\" + g_maker + "\\" + g_application;
}

UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue)
{
    DWORD value = 0;
    if (!entry || !RegGetDword(HKEY_CURRENT_USER, SectionPath(section), entry, value)) return static_cast<UINT>(defaultValue);
    // Negative numbers keep their bit pattern: WriteProfileInt stores -1 as 4294967295, which is
    // returned here and becomes -1 again when cast to int.
    return value;
}

CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue)
{
    std::string value;
    if (!entry || !RegGetString(HKEY_CURRENT_USER, SectionPath(section), entry, value)) return CString(defaultValue);
    return CString(value);
}

BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data)
{
    data.clear();
    return entry && RegGetBinary(HKEY_CURRENT_USER, SectionPath(section), entry, data) ? TRUE : FALSE;
}

namespace {

BOOL SetValue(LPCSTR section, LPCSTR entry, DWORD type, const BYTE* data, DWORD size)
{
    if (!entry) return FALSE;
    HKEY key = nullptr;
    LONG rc = RegCreateKey(HKEY_CURRENT_USER, SectionPath(section).c_str(), &key);
    // RegCreateKey can fail to save a new key and still hand out a handle, so the handle, not rc,
    // tells whether there is one to close.
    if (!key) return FALSE;
    if (rc == ERROR_SUCCESS) rc = RegSetValueEx(key, entry, 0, type, data, size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value)
{
    CByteWriter out;
    out.U32LE(static_cast<DWORD>(value));
    return SetValue(section, entry, REG_DWORD, out.Bytes().data(), static_cast<DWORD>(out.Size()));
}

BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value)
{
    if (!entry) {
        // With a null or empty section as well, the path is the application's own key, so every
        // section goes with it.
        const LONG rc = RegDeleteTree(HKEY_CURRENT_USER, SectionPath(section).c_str());
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    if (!value) {
        HKEY key = nullptr;
        if (RegOpenKey(HKEY_CURRENT_USER, SectionPath(section).c_str(), &key) != ERROR_SUCCESS) return TRUE;
        const LONG rc = RegDeleteValue(key, entry);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    const std::string text(value);
    return SetValue(section, entry, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size)
{
    if (!data && size > 0) return FALSE;
    return SetValue(section, entry, REG_BINARY, data, size);
}
