/*
 * Builds folder and file paths and converts lengths. The folder getters pass through one helper
 * that ends a folder with a separator, so a file name can be appended directly; an empty folder
 * stays empty, leaving just the name.
 */
#include "app/settings/Paths.h"

#include "platform/core/Resources.h"
#include "platform/sys/UserFolders.h"

namespace {

int LastSeparator(const CString& path)
{
    const int back = path.ReverseFind('\\');
    const int slash = path.ReverseFind('/');
    return back > slash ? back : slash;
}

CString WithTrailingSeparator(const std::string& folder)
{
    // Must come first: the test below reads the last character, which an empty text lacks.
    if (folder.empty()) return CString();
    CString r(folder);
    if (r[r.GetLength() - 1] != '/' && r[r.GetLength() - 1] != '\\') r += '/';
    return r;
}

}  // namespace

CString GetFolderOfPath(const CString& path, bool withSeparator)
{
    const int i = LastSeparator(path);
    // Covers no separator (-1) and a leading one (0), so "/x" gives empty even with withSeparator
    // set.
    if (i <= 0) return CString();
    return path.Left(withSeparator ? i + 1 : i);
}

CString GetFileNameOfPath(const CString& path)
{
    const int i = LastSeparator(path);
    return i < 0 ? path : path.Mid(i + 1);
}

CString GetProgramFilePath(const CString& fileName) { return WithTrailingSeparator(GetResourceDir()) + fileName; }

CString GetProgramFolder() { return GetProgramFilePath(CString()); }

CString GetUserDataFolder() { return WithTrailingSeparator(GetUserHomeFolder()) + "Kantorel/"; }

CString GetUserDataPath(const CString& fileName) { return GetUserDataFolder() + fileName; }

bool CreateUserDataFolder()
{
    CString folder = GetUserDataFolder();
    folder.TrimRight('/');
    return CreateFolderTree(folder.str());
}

CString GetDocumentsFolder() { return WithTrailingSeparator(GetSpecialFolder(CSIDL_PERSONAL, true)); }

CString GetTempFolder() { return WithTrailingSeparator(GetUserTempFolder()); }

double ConvertUnits(double value, int fromUnit, int toUnit, int resolution)
{
    constexpr double kMetresPerInch = 0.0254;
    // Equal units have no case in the switch and would otherwise give 0.
    if (fromUnit == toUnit && fromUnit >= UNIT_DOTS && fromUnit <= UNIT_METRES) return value;
    // Packs the pair into one number, distinct while both units are 0 to 2: inches to metres is 1
    // * 3 + 2 = 5.
    switch (fromUnit * 3 + toUnit) {
    case UNIT_DOTS * 3 + UNIT_INCHES:
    case UNIT_DOTS * 3 + UNIT_METRES: return resolution != 0 ? value / resolution : 0.0;
    case UNIT_INCHES * 3 + UNIT_DOTS:
    case UNIT_METRES * 3 + UNIT_DOTS: return value * resolution;
    case UNIT_INCHES * 3 + UNIT_METRES: return value * kMetresPerInch;
    case UNIT_METRES * 3 + UNIT_INCHES: return value / kMetresPerInch;
    default: return 0.0;
    }
}
