/*
 * Finds the pixel size of a dialog font's base units and converts dialog coordinates with it.
 * GetDialogBaseUnits looks in the fixed table first, then in a cache shared by the process, and
 * measures the font when neither has it. The result is what MapDialogPoint and MapDialogRect take
 * as their base.
 */
#include "platform/resource/DialogUnits.h"

#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// Base units of the standard dialog faces at 96 dpi, as the original platform reports them. At other
// resolutions they scale with the resolution.
struct StandardFont {
    const char* face;
    int points;
    LONG baseX;
    LONG baseY;
};
constexpr StandardFont kStandardDialogFonts[] = {
    {"MS Shell Dlg", 8, 6, 13},
    {"MS Shell Dlg 2", 8, 6, 13},
    {"MS Sans Serif", 8, 6, 13},
    {"Tahoma", 8, 6, 13},
};

// Folds only A to Z, so the comparison does not depend on the locale.
bool SameFace(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Adding 26, half of 52, rounds to the nearest: a sum of 340 gives 366 / 52 = 7.
CSize BaseUnitsFromWidths(LONG sumOfWidths52, LONG height) { return CSize((sumOfWidths52 + 26) / 52, height); }

std::optional<CSize> StandardDialogBaseUnits(const std::string& face, int points, int dpi)
{
    if (dpi <= 0) return std::nullopt;
    // At 144 dpi the units 6 by 13 become 9 by 20, since MulDiv rounds 19.5 up.
    for (const StandardFont& f : kStandardDialogFonts) {
        if (f.points == points && SameFace(face, f.face))
            return CSize(MulDiv(f.baseX, dpi, 96), MulDiv(f.baseY, dpi, 96));
    }
    return std::nullopt;
}

namespace {

CSize MeasureBaseUnits(const std::string& face, int points, int dpi)
{
    LOGFONT lf{};
    // A negative height asks for character height rather than cell height: 9 points at 96 dpi give
    // -12.
    lf.lfHeight = -MulDiv(points, dpi, 72);
    lf.lfWeight = FW_NORMAL;
    const size_t n = std::min(face.size(), sizeof(lf.lfFaceName) - 1);
    std::memcpy(lf.lfFaceName, face.data(), n);
    lf.lfFaceName[n] = '\0';
    CFont font;
    CImageDC dc(1, 1);
    if (!font.CreateFontIndirect(&lf)) return CSize(MulDiv(6, dpi, 96), MulDiv(13, dpi, 96));
    CFont* old = dc.SelectObject(&font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const CSize extent = dc.GetTextExtent(kLetters, 52);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    return BaseUnitsFromWidths(extent.cx, tm.tmHeight);
}

}  // namespace

CSize GetDialogBaseUnits(const std::string& face, int points, int dpi)
{
    if (dpi <= 0) dpi = 96;
    points = std::clamp(points, 1, 1000);
    if (const auto units = StandardDialogBaseUnits(face, points, dpi)) return *units;
    // Measured once per face, size and resolution: every dialog of one font asks again.
    static std::mutex lock;
    static std::map<std::tuple<std::string, int, int>, CSize> measured;
    const auto key = std::make_tuple(face, points, dpi);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = measured.find(key); it != measured.end()) return it->second;
    }
    // Measured without the lock, so two threads may both do it; emplace then keeps the first
    // entry.
    const CSize units = MeasureBaseUnits(face, points, dpi);
    std::lock_guard<std::mutex> guard(lock);
    measured.emplace(key, units);
    return units;
}

CPoint MapDialogPoint(const CPoint& p, CSize base) { return CPoint(MulDiv(p.x, base.cx, 4), MulDiv(p.y, base.cy, 8)); }

// Each edge is converted by itself, so neighbours that share an edge in dialog units still share
// it in pixels. With base x 6, units 1 to 2 become pixels 2 to 3.
CRect MapDialogRect(const CRect& r, CSize base)
{
    return CRect(MulDiv(r.left, base.cx, 4), MulDiv(r.top, base.cy, 8), MulDiv(r.right, base.cx, 4),
                 MulDiv(r.bottom, base.cy, 8));
}
