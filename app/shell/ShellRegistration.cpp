/*
 * Turns one newline-separated resource string into the registry entries that tie a file extension
 * to this program. The id version loads the string, finds the running executable and hands both to
 * the string version, which cuts out the parts and writes the keys. The type key comes first and a
 * failed write ends the run, so the extension is linked only to a type whose name, icon and
 * command were written.
 */
#include "app/shell/ShellRegistration.h"

#include "platform/core/StringTable.h"
#include "platform/sys/Registry.h"

#include <filesystem>
#include <system_error>

namespace {

bool SetDefaultValue(const CString& key, const CString& value)
{
    return RegSetValue(HKEY_CLASSES_ROOT, key, REG_SZ, value, static_cast<DWORD>(value.GetLength())) == ERROR_SUCCESS;
}

CString ExecutablePath()
{
    // With an error code passed in, a link that cannot be read gives an empty path instead of an
    // exception.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? CString() : CString(exe.string());
}

}  // namespace

CString GetDocStringPart(const CString& documentString, int index)
{
    int start = 0;
    // Each pass skips one separator. For "a\nb\nc" and index 1, start moves from 0 to 2 and the
    // next separator is at 3, which gives "b".
    for (int i = 0; i < index; ++i) {
        const int next = documentString.Find('\n', start);
        if (next < 0) return CString();
        start = next + 1;
    }
    const int end = documentString.Find('\n', start);
    return end < 0 ? documentString.Mid(start) : documentString.Mid(start, end - start);
}

void RegisterShellFileTypeFromDocString(const CString& documentString, const CString& executablePath, int iconIndex,
                                        const char* shellNewName)
{
    // The program path stands first in the command unquoted, as a short path without blanks would;
    // a path with blanks is quoted so that the command still splits into program and argument.
    const CString program = executablePath.Find(' ') >= 0 ? "\"" + executablePath + "\"" : executablePath;
    // The quotes around %1 keep a document path with blanks together as one argument.
    CString openCommand = program + " \"%1\"";
    CString defaultIcon;
    defaultIcon.Format("%s,%d", executablePath.GetString(), iconIndex);

    const CString typeId = GetDocStringPart(documentString, 5);
    if (typeId.IsEmpty()) return;
    CString typeName = GetDocStringPart(documentString, 6);
    if (typeName.IsEmpty()) typeName = typeId;

    if (!SetDefaultValue(typeId, typeName)) return;
    if (!SetDefaultValue(typeId + "\\DefaultIcon", defaultIcon)) return;
    if (!SetDefaultValue(typeId + "\\shell\\open\\command", openCommand)) return;
    const CString extension = GetDocStringPart(documentString, 4);
    if (extension.IsEmpty()) return;
    if (!SetDefaultValue(extension, typeId)) return;
    if (!shellNewName) return;
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CLASSES_ROOT, extension + "\\ShellNew", &key) != ERROR_SUCCESS) {
        if (key) RegCloseKey(key);
        return;
    }
    const CString name(shellNewName);
    // A null name has already returned, so an empty one is a separate case: it writes NullFile,
    // which stands for a new empty document, while other names are stored as the template file.
    RegSetValueEx(key, name.IsEmpty() ? "NullFile" : "FileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.GetString()),
                  static_cast<DWORD>(name.GetLength()));
    RegCloseKey(key);
}

void RegisterShellFileType(UINT documentStringId, int iconIndex, const char* shellNewName)
{
    RegisterShellFileTypeFromDocString(LoadStringText(documentStringId), ExecutablePath(), iconIndex, shellNewName);
}
