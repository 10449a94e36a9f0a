// Bitmap buttons, and the hooks that let CBitmap load the program's bitmap resources.
#include "platform/ui/BitmapButton.h"

#include "platform/resource/ResourceSet.h"

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

namespace {

// A name, when given, takes precedence over the id; an image that is not found gives an empty
// path.
std::string BitmapPath(UINT id, const char* name)
{
    const CResourceSet& set = CResourceSet::Instance();
    const CImageResource* image = name ? set.FindImage(ImageKind::Bitmap, std::string(name)) : set.FindImage(ImageKind::Bitmap, id);
    return image ? image->path : std::string();
}

COLORREF SystemColor(int index) { return GetSysColor(index); }

}  // namespace

void AfxInstallBitmapResources()
{
    gdi::BitmapResourceHooks hooks;
    hooks.path = &BitmapPath;
    hooks.sysColor = &SystemColor;
    gdi::SetBitmapResourceHooks(hooks);
}

BOOL CBitmapButton::LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel,
                                LPCSTR lpszBitmapResourceFocus, LPCSTR lpszBitmapResourceDisabled)
{
    // Must come before the first LoadBitmap, which needs the hooks to find the program's bitmaps.
    // Repeating it just sets the same two functions again.
    AfxInstallBitmapResources();
    // Emptying all four first means that a picture left out or not found this time does not keep
    // its earlier image.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (!lpszBitmapResource || !m_bitmap.LoadBitmap(lpszBitmapResource))
        return FALSE;
    // Only the normal picture is essential. A named picture that fails to load turns the answer to
    // FALSE, but the others are still loaded and the button can be drawn.
    BOOL all = TRUE;
    if (lpszBitmapResourceSel && !m_bitmapSel.LoadBitmap(lpszBitmapResourceSel))
        all = FALSE;
    if (lpszBitmapResourceFocus && !m_bitmapFocus.LoadBitmap(lpszBitmapResourceFocus))
        all = FALSE;
    if (lpszBitmapResourceDisabled && !m_bitmapDisabled.LoadBitmap(lpszBitmapResourceDisabled))
        all = FALSE;
    if (m_hWnd)
        Invalidate();
    return all;
}

BOOL CBitmapButton::AutoLoad(UINT nID, CWnd* pParent)
{
    if (!pParent || !SubclassDlgItem(nID, pParent))
        return FALSE;
    CString caption;
    GetWindowText(caption);
    // The caption names the pictures: "OK" loads OKU and OKD here, then OKF and OKX. On failure
    // the control stays subclassed.
    if (caption.IsEmpty() || !LoadBitmaps(caption + "U", caption + "D"))
        return FALSE;
    // The focused and disabled pictures are optional.
    m_bitmapFocus.LoadBitmap(caption + "F");
    m_bitmapDisabled.LoadBitmap(caption + "X");
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent()
{
    if (!m_hWnd || !m_bitmap.GetSafeHandle())
        return;
    CSize size = m_bitmap.GetSize();
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !m_bitmap.GetSafeHandle())
        return;
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    if (!dc)
        return;
    UINT state = lpDrawItemStruct->itemState;
    // The order sets the priority: a button both selected and focused shows the selected picture.
    // If that one is not loaded the focus picture is tried, and m_bitmap remains when nothing
    // matches.
    CBitmap* picture = &m_bitmap;
    if ((state & ODS_SELECTED) && m_bitmapSel.GetSafeHandle())
        picture = &m_bitmapSel;
    else if ((state & ODS_FOCUS) && m_bitmapFocus.GetSafeHandle())
        picture = &m_bitmapFocus;
    else if ((state & ODS_DISABLED) && m_bitmapDisabled.GetSafeHandle())
        picture = &m_bitmapDisabled;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    CBitmap* old = memory.SelectObject(picture);
    CRect r(lpDrawItemStruct->rcItem);
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    // The picture is a member that outlives memory, so it is deselected before the device context
    // is destroyed.
    memory.SelectObject(old);
}
