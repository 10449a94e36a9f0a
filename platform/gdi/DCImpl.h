// The inside of CDC, shared by the device-context source files (not for system code): the state a
// call runs under, the back end it draws on, and the GDI-rule helpers the DC*.cpp files share.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/DCBackEnd.h"
#include "platform/gdi/GdiInternal.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

struct DCState {
    GdiPen pen;
    CPen* penObj = nullptr;
    GdiBrush brush;
    CBrush* brushObj = nullptr;
    std::shared_ptr<FontData> font;
    CFont* fontObj = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    CPoint viewportOrg;
    CPoint windowOrg;
    std::shared_ptr<RgnData> clip;  // device coordinates; null: no clip. Never changed in place.
    CPoint position;                // current position, logical
};

constexpr int kCoordLimit = 4000000;  // keeps cairo's fixed-point coordinates in range

inline int ClampCoord(long long v) { return static_cast<int>(std::clamp<long long>(v, -kCoordLimit, kCoordLimit)); }

}  // namespace gdi

struct CDC::Impl {
    CDC* owner = nullptr;
    gdi::DCState s;
    std::vector<gdi::DCState> saved;
    // What the DC draws on. Detach forgets it without touching it: it stays here, unused, until
    // DeleteDC or the end of the DC.
    std::unique_ptr<gdi::CDCBackEnd> backEnd;
    bool attached = false;

    // A window's DC draws on its top-level window's surface: device (0, 0) is the window's origin
    // there, and nothing is drawn outside the window's visible area (surface coordinates, null:
    // the whole surface), whatever clip the caller selects.
    CPoint deviceOrigin;
    std::shared_ptr<gdi::RgnData> systemClip;

    // A memory DC selects bitmaps.
    CBitmap* bitmapObj = nullptr;
    CBitmap defaultBitmap;  // the 1 x 1 bitmap of a fresh memory DC
    bool memoryDC = false;

    int quiet = 0;  // > 0 while a logged call makes inner calls that are not logged themselves

    gdi::CDCBackEnd& Target() const { return *backEnd; }  // only while attached
    void ResetState();
};

namespace gdi {

using Impl = CDC::Impl;

// Logical to device coordinates, clamped to the range cairo takes.
CPoint Dev(const Impl& m, long long x, long long y);
CRect DevRect(const Impl& m, const RECT& r);
CRect SurfaceBounds(const Impl& m);
VisibleArea Visible(const Impl& m);

// The state a call runs under, as a recording compares it.
GdiState StateOf(const Impl& m);
// Whether drawing calls go to a back end that keeps the call log.
bool LogsCalls(const Impl& m);
// Hands a drawing call to a back end that keeps the call log. Without one nothing is built, so a
// plain drawing call allocates nothing for the log.
void Log(Impl& m, const char* op, std::initializer_list<LONG> args, const CString& text = CString());
void Log(Impl& m, const char* op, std::vector<LONG>&& args, const CString& text = CString());

// Sets the clip (takes ownership of the region; null removes the clip) and answers its kind.
int SetClip(Impl& m, cairo_region_t* region);
// A copy of the clip region, or of the surface bounds without a clip.
cairo_region_t* CurrentClipOrBounds(const Impl& m);

// Fills a device rectangle in copy mode, whatever the drawing mode.
void FillDevice(Impl& m, const CRect& dev, COLORREF color);

RealizedFont* CurrentFont(const Impl& m);
std::string FaceOf(const LOGFONT& lf);

}  // namespace gdi
