#include "platform/ui/MessageIcons.h"

#include "platform/core/ByteReader.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/PngBytes.h"
#include "platform/ui/Wnd.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kIconSize = 32;

enum class IconKind { Error, Question, Warning, Information };

IconKind KindOf(UINT iconBits)
{
    switch (iconBits & MB_ICONMASK) {
    case MB_ICONHAND: return IconKind::Error;
    case MB_ICONQUESTION: return IconKind::Question;
    case MB_ICONASTERISK: return IconKind::Information;
    default: return IconKind::Warning;
    }
}

const char* ThemeName(IconKind kind)
{
    switch (kind) {
    case IconKind::Error: return "dialog-error";
    case IconKind::Question: return "dialog-question";
    case IconKind::Information: return "dialog-information";
    default: return "dialog-warning";
    }
}

// The data folders of the desktop, in the order they are searched.
std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list((dirs && *dirs) ? dirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

// The theme's picture of the icon, scaled to the icon size; false when no theme has it.
bool LoadThemeIcon(CBitmap& into, IconKind kind)
{
    // Full-colour pictures: the Tango theme's at 32 pixels (it has no question), the Adwaita
    // theme's at 48 and 24.
    static const char* const kPlaces[] = {"Tango/32x32/status/", "Adwaita/48x48/legacy/", "Adwaita/24x24/legacy/",
                                          "hicolor/32x32/status/", "hicolor/48x48/status/"};
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const std::string& folder : DataFolders())
        for (const char* place : kPlaces) {
            const std::string path = folder + "/icons/" + place + ThemeName(kind) + ".png";
            const std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, 1 << 20);
            if (bytes && LoadPngBytesOver(into, bytes->data(), bytes->size(), kIconSize, kIconSize, face))
                return true;
        }
    return false;
}

}  // namespace

void AfxDrawMessageIcon(CBitmap& into, UINT iconBits)
{
    const IconKind kind = KindOf(iconBits);
    into.CreateBitmap(kIconSize, kIconSize, GetSysColor(COLOR_BTNFACE));
    CDC dc;
    if (!dc.AttachSurface(&into)) return;
    const COLORREF white = RGB(255, 255, 255);
    if (kind == IconKind::Warning) {
        // A yellow triangle with a black edge, an exclamation mark in it.
        const POINT triangle[] = {{16, 1}, {31, 29}, {1, 29}};
        CPen edge(PS_SOLID, 1, RGB(0, 0, 0));
        CBrush fill(RGB(255, 214, 0));
        CPen* oldPen = dc.SelectObject(&edge);
        CBrush* oldBrush = dc.SelectObject(&fill);
        dc.Polygon(triangle, 3);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        dc.FillSolidRect(15, 9, 3, 12, RGB(0, 0, 0));
        dc.FillSolidRect(15, 23, 3, 3, RGB(0, 0, 0));
        return;
    }
    // A round disc: red for an error, blue for a question or information.
    const COLORREF disc = kind == IconKind::Error ? RGB(204, 0, 0) : RGB(32, 74, 135);
    CPen edge(PS_SOLID, 1, kind == IconKind::Error ? RGB(128, 0, 0) : RGB(16, 40, 80));
    CBrush fill(disc);
    CPen* oldPen = dc.SelectObject(&edge);
    CBrush* oldBrush = dc.SelectObject(&fill);
    dc.Ellipse(1, 1, 31, 31);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    switch (kind) {
    case IconKind::Error: {
        // A white cross, three pixels wide.
        for (int i = 9; i <= 22; ++i)
            for (int w = -1; w <= 1; ++w) {
                dc.SetPixel(i + w, i, white);
                dc.SetPixel(i + w, 31 - i, white);
            }
        break;
    }
    case IconKind::Information:
        // A white dot over a white bar.
        dc.FillSolidRect(14, 7, 4, 4, white);
        dc.FillSolidRect(14, 13, 4, 12, white);
        dc.FillSolidRect(12, 24, 8, 2, white);
        break;
    default: {
        // A white question mark: a hook of bars over a dot.
        dc.FillSolidRect(11, 7, 10, 3, white);
        dc.FillSolidRect(19, 7, 3, 8, white);
        dc.FillSolidRect(15, 14, 7, 3, white);
        dc.FillSolidRect(15, 14, 3, 6, white);
        dc.FillSolidRect(10, 9, 3, 3, white);
        dc.FillSolidRect(15, 22, 3, 3, white);
        break;
    }
    }
}

CBitmap* AfxGetMessageIcon(UINT iconBits)
{
    static std::map<IconKind, std::unique_ptr<CBitmap>> s_icons;
    const IconKind kind = KindOf(iconBits);
    std::unique_ptr<CBitmap>& icon = s_icons[kind];
    if (!icon) {
        icon = std::make_unique<CBitmap>();
        if (!LoadThemeIcon(*icon, kind))
            AfxDrawMessageIcon(*icon, iconBits);
    }
    return icon.get();
}
