// Small shell services the application calls by name: the desktop work area, the folder chooser
// with a title from the string table, the printer names for a combo box and the font faces for
// the font lists.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"

#include <vector>

class CComboBox;

// The desktop work area (the screen less the panels of the desktop).
bool GetWorkArea(CRect& area);

constexpr int BROWSE_FOLDER_CHOSEN = 1;
constexpr int BROWSE_FOLDER_CANCELLED = 2;
// Runs the folder browser titled by the string, owned by the main window; 1 with the chosen folder
// in path, 2 (path untouched) when the user cancelled or the folder's path was not available.
int BrowseForFolder(UINT titleStringId, CString& path);

// Appends the name of every printer of the system to the combo box, in enumeration order.
// The names of the local printers.
std::vector<CString> LocalPrinterNames();
void FillPrinterList(CComboBox* comboBox);

// Empties the list, then appends every installed font face whose name the program's single-byte
// character set can hold, in the system's enumeration order.
void ListFontFaces(std::vector<CString>& faces);
