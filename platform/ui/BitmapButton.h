// A push button drawn as one of up to four bitmaps: up, down (selected), focused and disabled.
#pragma once

#include "platform/ui/Controls.h"

class CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    // Bitmap resources by name; the first is required, a missing other one falls back to it.
    BOOL LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel = nullptr,
                     LPCSTR lpszBitmapResourceFocus = nullptr, LPCSTR lpszBitmapResourceDisabled = nullptr);
    // Takes over the dialog's button nID (which must be BS_OWNERDRAW), loads the bitmaps named by its
    // caption followed by "U", "D", "F" and "X", and sizes the button to them.
    BOOL AutoLoad(UINT nID, CWnd* pParent);
    // The button takes the size of its up bitmap.
    void SizeToContent();
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

// Lets CBitmap load bitmap resources of the program's resource set (done when the layer starts).
void AfxInstallBitmapResources();
