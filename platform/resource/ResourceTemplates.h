// The user-interface resources as plain data: dialog templates, menus, accelerator tables and the
// PNG images (bitmaps, icons, cursors) named by id. The reader is ResourceSet.h; the text format is
// described in README.md beside this file. Texts are Windows-1252, like every string-table text.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"
#include "platform/core/Types.h"

#include <string>
#include <vector>

// The control classes the layer knows; any other class keeps its name in CControlTemplate::className.
enum class ControlClass { Static, Button, Edit, ComboBox, ListBox, ScrollBar, Other };

struct CControlTemplate {
    ControlClass kind = ControlClass::Other;
    std::string className;   // as written, lower case for the known classes
    CString text;
    int id = -1;             // -1 is the id of controls nobody addresses (labels, frames)
    std::string name;        // symbolic name of the id, or empty
    CRect rect;              // dialog units: left, top, right = left + width, bottom = top + height
    DWORD style = 0;         // WS_CHILD | WS_VISIBLE unless cleared, plus the class's own bits
    DWORD exStyle = 0;
    int line = 0;            // where it was defined (for messages of later checks)
};

struct CDialogTemplate {
    UINT id = 0;
    std::string name;
    CString caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string fontFace = "MS Shell Dlg";
    int fontPoints = 8;
    CRect rect;              // dialog units
    std::vector<CControlTemplate> controls;
    std::string source;      // "file:line" of the dialog line

    const CControlTemplate* FindControl(int controlId) const;
};

// Menu item flags with their Windows values (MF_*).
constexpr UINT kMenuGrayed = 0x0001;
constexpr UINT kMenuDisabled = 0x0002;
constexpr UINT kMenuChecked = 0x0008;
constexpr UINT kMenuPopup = 0x0010;
constexpr UINT kMenuBarBreak = 0x0020;
constexpr UINT kMenuBreak = 0x0040;
constexpr UINT kMenuSeparator = 0x0800;

struct CMenuItemTemplate {
    UINT flags = 0;          // kMenu* bits; kMenuPopup for a popup, kMenuSeparator for a separator
    UINT id = 0;             // command id (0 for popups and separators)
    std::string name;        // symbolic name of the id, or empty
    CString text;            // with & before the mnemonic and \t before the accelerator text
    std::vector<CMenuItemTemplate> items;  // a popup's items

    bool IsPopup() const { return (flags & kMenuPopup) != 0; }
    bool IsSeparator() const { return (flags & kMenuSeparator) != 0; }
};

struct CMenuTemplate {
    UINT id = 0;
    std::string name;
    std::vector<CMenuItemTemplate> items;  // the menu bar: popups and, rarely, plain items
    std::string source;

};

// Accelerator flags with their Windows values (the fVirt bits of ACCEL).
constexpr BYTE kAccelVirtKey = 0x01;
constexpr BYTE kAccelShift = 0x04;
constexpr BYTE kAccelControl = 0x08;
constexpr BYTE kAccelAlt = 0x10;

struct CAccelEntry {
    BYTE flags = 0;          // kAccelVirtKey when key is a virtual key, else key is a character
    WORD key = 0;            // virtual-key code, or a Windows-1252 character
    WORD command = 0;
    std::string name;        // symbolic name of the command, or empty
};

struct CAcceleratorTable {
    UINT id = 0;
    std::string name;
    std::vector<CAccelEntry> entries;
    std::string source;
};

// A tool bar: its buttons in order (command id 0 for a separator) and the size of one image of
// the strip in the bitmap of the same id, the images of the buttons side by side in button order.
struct CToolBarTemplate {
    UINT id = 0;
    std::string name;
    CSize imageSize;
    std::vector<UINT> buttons;
    std::string source;
};

enum class ImageKind { Bitmap, Icon, Cursor };

struct CImageResource {
    ImageKind kind = ImageKind::Bitmap;
    UINT id = 0;
    std::string name;
    std::string file;        // relative to the resource folder, '/' separated
    std::string path;        // the full path, once loaded from a folder
    CPoint hotSpot;          // cursors only
    std::string source;
};
