/*
 * Wraps a few system queries in plain results: the work area, a chosen folder, the local printers
 * and the usable font faces. Failure shows as false, BROWSE_FOLDER_CANCELLED or an empty list, and
 * the output of the first two is written only on success.
 */
#include "platform/ui/ShellHelpers.h"

#include "platform/core/CodePage.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/FontFaces.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"

bool GetWorkArea(CRect& area)
{
    RECT r{};
    if (!SystemParametersInfoWorkArea(&r))
        return false;
    area = r;
    return true;
}

int BrowseForFolder(UINT titleStringId, CString& path)
{
    // Held in a local because lpszTitle points into it while the dialog runs.
    const CString title = LoadStringText(titleStringId);
    char displayName[MAX_PATH] = {};
    BROWSEINFO bi;
    CWnd* owner = AfxGetMainWnd();
    bi.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    bi.pszDisplayName = displayName;
    bi.lpszTitle = title.GetString();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    LPITEMIDLIST item = SHBrowseForFolder(&bi);
    if (!item)
        return BROWSE_FOLDER_CANCELLED;
    char chosen[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDList(item, chosen);
    // The item list is the caller's to free, so it goes before ok is tested and both outcomes
    // release it.
    CoTaskMemFree(item);
    if (!ok)
        return BROWSE_FOLDER_CANCELLED;
    path = chosen;
    return BROWSE_FOLDER_CHOSEN;
}

std::vector<CString> LocalPrinterNames()
{
    std::vector<CString> names;
    DWORD needed = 0;
    DWORD count = 0;
    // Called without a buffer, this fails but reports the size needed; the second call fills a
    // buffer of that size.
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0)
        return names;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count))
        return names;
    // The records' name pointers lead into buffer, so the names are copied out before it goes.
    const auto* info = reinterpret_cast<const PRINTER_INFO_4*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pPrinterName)
            names.emplace_back(info[i].pPrinterName);
    return names;
}

void FillPrinterList(CComboBox* comboBox)
{
    if (!comboBox)
        return;
    for (const CString& name : LocalPrinterNames())
        comboBox->AddString(name);
}

void ListFontFaces(std::vector<CString>& faces)
{
    faces.clear();
    for (const std::string& name : GetFontFaceNames()) {
        // A face whose name does not survive the single-byte character set could not be asked for
        // by that name again: leave it out rather than offer a garbled one.
        const std::string single = Utf8ToCp1252(name);
        if (single.empty() || Cp1252ToUtf8(single) != name)
            continue;
        faces.emplace_back(single.c_str());
    }
}
