// CDC: life cycle, back ends, selected objects, attributes, saved states and print jobs.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"
#include "platform/gdi/ImageBackEnd.h"

#include <cstring>
#include <utility>

using namespace gdi;

namespace gdi {

// The length is bounded because a face name that fills the whole array has no terminating NUL.
std::string FaceOf(const LOGFONT& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

// Builds a snapshot of the drawing state for the call log and for GetState. The font is flattened
// into plain fields, which keep their defaults when no font is set.
GdiState StateOf(const Impl& m)
{
    GdiState st;
    st.pen = m.s.pen;
    st.brush = m.s.brush;
    if (m.s.font) {
        const LOGFONT& lf = m.s.font->lf;
        st.font.face = CString(FaceOf(lf));
        st.font.height = lf.lfHeight;
        st.font.width = lf.lfWidth;
        st.font.weight = lf.lfWeight;
        st.font.italic = lf.lfItalic ? 1 : 0;
        st.font.underline = lf.lfUnderline ? 1 : 0;
        st.font.charSet = lf.lfCharSet;
    }
    st.textColor = m.s.textColor;
    st.bkColor = m.s.bkColor;
    st.bkMode = m.s.bkMode;
    st.textAlign = m.s.textAlign;
    st.rop2 = m.s.rop2;
    st.viewportOrg = m.s.viewportOrg;
    st.windowOrg = m.s.windowOrg;
    // Tells "no clip" apart from a clip region that is empty: both give no rectangles, but only
    // the second sets clipped.
    st.clipped = m.s.clip != nullptr;
    if (m.s.clip) st.clip = RegionRects(m.s.clip->region);
    return st;
}

// The attached test comes first so that Target() is not reached without a back end. A positive
// quiet count suppresses logging.
bool LogsCalls(const Impl& m) { return m.attached && m.quiet <= 0 && m.Target().LogsCalls(); }

void Log(Impl& m, const char* op, std::initializer_list<LONG> args, const CString& text)
{
    // The check comes before the GdiCall is built, so a DC that does not log pays nothing for
    // copying the arguments and the state.
    if (LogsCalls(m)) m.Target().LogCall(GdiCall{op, std::vector<LONG>(args), text, StateOf(m)});
}

// The arguments are moved only when the call is logged; otherwise the caller's vector stays as it
// was.
void Log(Impl& m, const char* op, std::vector<LONG>&& args, const CString& text)
{
    if (LogsCalls(m)) m.Target().LogCall(GdiCall{op, std::move(args), text, StateOf(m)});
}

RealizedFont* CurrentFont(const Impl& m) { return m.s.font ? &m.s.font->Get() : nullptr; }

}  // namespace gdi

// Selects the stock objects and drops all saved states. Each selection is kept twice, as the
// object that SelectObject later returns and as its data, and both must be set together.
void CDC::Impl::ResetState()
{
    s = DCState();
    s.penObj = static_cast<CPen*>(GetStockGdiObject(BLACK_PEN));
    s.pen = s.penObj->Data();
    s.brushObj = static_cast<CBrush*>(GetStockGdiObject(WHITE_BRUSH));
    s.brush = s.brushObj->Data();
    s.fontObj = static_cast<CFont*>(GetStockGdiObject(SYSTEM_FONT));
    s.font = s.fontObj->Data();
    saved.clear();
}

// ---- life cycle

CDC::CDC() : m(std::make_unique<Impl>())
{
    // FromHandle reads this pointer to get from a handle back to its CDC. The state is reset here
    // too, because GetTextColor, GetBkColor and GetState read it without asking for a back end.
    m->owner = this;
    m->ResetState();
}

// The handle is the address of the Impl and is not checked, so it must come from GetSafeHdc of a
// CDC that still exists.
CDC* CDC::FromHandle(HDC hdc) { return hdc ? reinterpret_cast<Impl*>(hdc)->owner : nullptr; }

CDC::~CDC() = default;

// Takes ownership and destroys the previous back end; null detaches. Selected objects and
// attributes are left alone, which lets selecting a bitmap swap the back end in the middle of
// drawing.
void CDC::AttachBackEnd(std::unique_ptr<gdi::CDCBackEnd> backEnd)
{
    m->backEnd = std::move(backEnd);
    m->attached = m->backEnd != nullptr;
}

gdi::CDCBackEnd* CDC::BackEnd() const { return m->backEnd.get(); }

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    DeleteDC();
    const int dpi = pDC && pDC->IsAttached() ? pDC->m->Target().Dpi() : 96;
    // A new memory DC draws on this 1 x 1 bitmap until another is selected. It also gives the
    // first SelectObject of a bitmap something to return, so the caller can select it back.
    m->defaultBitmap.CreateBitmap(1, 1, 0);
    m->bitmapObj = &m->defaultBitmap;
    m->memoryDC = true;
    AttachBackEnd(std::make_unique<ImageBackEnd>(m->defaultBitmap.Data(), dpi));
    return TRUE;
}

BOOL CDC::AttachSurface(CBitmap* surface, int dpi)
{
    // Tested before DeleteDC, so a failed call leaves the current target and state in place.
    if (!surface || !surface->Data()) return FALSE;
    DeleteDC();
    // With no bitmap object and memoryDC false after DeleteDC, SelectObject refuses bitmaps, so
    // the surface cannot be exchanged that way.
    m->bitmapObj = nullptr;
    AttachBackEnd(std::make_unique<ImageBackEnd>(surface->Data(), dpi > 0 ? dpi : 96));
    return TRUE;
}

// Returns the object to its freshly constructed state, so it can be attached again. The result
// only tells whether there was a back end; a second call is harmless and returns FALSE.
BOOL CDC::DeleteDC()
{
    const bool had = IsAttached();
    m->backEnd.reset();  // a PDF back end finishes its file
    m->attached = false;
    m->bitmapObj = nullptr;
    m->memoryDC = false;
    m->deviceOrigin = CPoint();
    m->systemClip.reset();
    m->ResetState();
    return had;
}

HDC CDC::GetSafeHdc() const { return IsAttached() ? reinterpret_cast<HDC>(m.get()) : nullptr; }

bool CDC::IsAttached() const { return m->attached; }

BOOL CDC::IsPrinting() const { return IsAttached() && m->Target().IsPrinting(); }

int CDC::GetDeviceCaps(int index) const
{
    if (!IsAttached()) return 0;
    const CDCBackEnd& t = m->Target();
    const CSize size = t.Size();
    const int dpi = t.Dpi();
    switch (index) {
    case TECHNOLOGY: return t.IsPrinting() ? DT_RASPRINTER : DT_RASDISPLAY;
    // Pixels to millimetres, with 25.4 scaled by ten to stay in integers: 1920 pixels at 96 dpi
    // give 1920 * 254 / 960 = 508. The long long constants keep the product from overflowing an
    // int; fractions are cut off.
    case HORZSIZE: return static_cast<int>(size.cx * 254LL / (dpi * 10LL));
    case VERTSIZE: return static_cast<int>(size.cy * 254LL / (dpi * 10LL));
    // The physical page equals the drawable area, which fits the offsets of 0 reported below.
    case HORZRES: case PHYSICALWIDTH: return size.cx;
    case VERTRES: case PHYSICALHEIGHT: return size.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case POLYGONALCAPS: return t.FillsPolygons() ? PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON : PC_NONE;
    case LOGPIXELSX: case LOGPIXELSY: return dpi;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    default: return 0;
    }
}

// ---- objects

CPen* CDC::SelectObject(CPen* pen)
{
    // A null result means refusal and leaves the selection unchanged. Otherwise the caller gets
    // the previous pen to select back when done.
    if (!IsAttached() || !pen || !pen->GetSafeHandle()) return nullptr;
    CPen* old = m->s.penObj;
    m->s.penObj = pen;
    m->s.pen = pen->Data();
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (!IsAttached() || !brush || !brush->GetSafeHandle()) return nullptr;
    CBrush* old = m->s.brushObj;
    m->s.brushObj = brush;
    m->s.brush = brush->Data();
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    if (!IsAttached() || !font || !font->Data()) return nullptr;
    CFont* old = m->s.fontObj;
    m->s.fontObj = font;
    m->s.font = font->Data();
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Only memory DCs take bitmaps; those attached to a surface or to another back end refuse.
    if (!IsAttached() || !m->memoryDC || !bitmap || !bitmap->Data()) return nullptr;
    CBitmap* old = m->bitmapObj;
    m->bitmapObj = bitmap;
    // The resolution is read from the old back end before AttachBackEnd replaces it. The bitmap is
    // not part of the state that SaveDC copies, so RestoreDC does not bring an earlier one back.
    AttachBackEnd(std::make_unique<ImageBackEnd>(bitmap->Data(), m->Target().Dpi()));
    return old;
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (!object) return nullptr;
    switch (object->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(object));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(object));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(object));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(object));
    // A region becomes the clip and has no previous object to hand back, so null here does not
    // mean failure.
    case CGdiObject::Kind::Region: SelectClipRgn(static_cast<CRgn*>(object)); return nullptr;
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockGdiObject(index)); }

CPen* CDC::GetCurrentPen() const { return IsAttached() ? m->s.penObj : nullptr; }
CFont* CDC::GetCurrentFont() const { return IsAttached() ? m->s.fontObj : nullptr; }

// ---- attributes

COLORREF CDC::SetTextColor(COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    // Keeps the three colour bytes and drops the high one: 0x02FF8040 is stored as 0xFF8040.
    return std::exchange(m->s.textColor, color & 0xFFFFFF);
}
COLORREF CDC::GetTextColor() const { return m->s.textColor; }

COLORREF CDC::SetBkColor(COLORREF color)
{
    if (!IsAttached()) return CLR_INVALID;
    return std::exchange(m->s.bkColor, color & 0xFFFFFF);
}
COLORREF CDC::GetBkColor() const { return m->s.bkColor; }

int CDC::SetBkMode(int mode)
{
    // An unknown mode changes nothing, and 0 reports it; the other mode setters with a range test
    // do the same.
    if (!IsAttached() || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(m->s.bkMode, mode);
}

UINT CDC::SetTextAlign(UINT flags)
{
    if (!IsAttached()) return GDI_ERROR;
    return std::exchange(m->s.textAlign, flags);
}

int CDC::SetROP2(int mode)
{
    if (!IsAttached() || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(m->s.rop2, mode);
}

int CDC::SetPolyFillMode(int mode)
{
    if (!IsAttached() || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(m->s.polyFillMode, mode);
}

int CDC::SetStretchBltMode(int mode)
{
    if (!IsAttached() || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(m->s.stretchMode, mode);
}

// ---- saved states

int CDC::SaveDC()
{
    if (!IsAttached()) return 0;
    // Copies the whole state, so later changes do not touch the saved one. The number returned is
    // the new depth, counting from 1, and is what RestoreDC accepts.
    m->saved.push_back(m->s);
    return static_cast<int>(m->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    if (!IsAttached() || m->saved.empty()) return FALSE;
    const int n = static_cast<int>(m->saved.size());
    // With three saves, -1 gives index 2 and 2 gives index 1. A value of 0 gives -1 and is refused
    // below.
    const int index = saved < 0 ? n + saved : saved - 1;  // -1: the last save
    if (index < 0 || index >= n) return FALSE;
    m->s = m->saved[index];
    // Drops the restored state and those saved after it: restoring number 2 of 3 leaves one save.
    m->saved.resize(index);
    return TRUE;
}

GdiState CDC::GetState() const { return StateOf(*m); }

// ---- print jobs

int CDC::StartDoc(const DOCINFO* info) { return IsAttached() ? m->Target().StartDoc(info) : 0; }

int CDC::StartDoc(LPCSTR docName)
{
    DOCINFO info;
    info.lpszDocName = docName;
    return StartDoc(&info);
}
int CDC::StartPage() { return IsAttached() ? m->Target().StartPage() : 0; }
int CDC::EndPage() { return IsAttached() ? m->Target().EndPage() : 0; }

int CDC::EndDoc()
{
    if (!IsAttached()) return 0;
    const int result = m->Target().EndDoc();
    // On failure the back end stays attached, so the caller can still call AbortDoc.
    if (result <= 0) return result;
    // The document is complete: the DC has no target any more.
    m->backEnd.reset();
    m->attached = false;
    return result;
}

// Drops the back end whatever the result, unlike EndDoc. Selected objects and saved states stay
// until DeleteDC, which then returns FALSE because nothing is attached.
int CDC::AbortDoc()
{
    if (!IsAttached()) return 0;
    const int result = m->Target().AbortDoc();
    m->backEnd.reset();
    m->attached = false;
    return result;
}
