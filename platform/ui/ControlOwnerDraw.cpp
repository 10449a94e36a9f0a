// Owner drawing of buttons, list boxes and combo boxes: the requests to the parent, and the wrappers'
// virtual DrawItem / MeasureItem that answer them through reflection.
#include "platform/ui/ControlsInternal.h"

#include <algorithm>

namespace ui::controls {

void DrawOwnerItem(HWND h, UINT ctlType, CDC* dc, int item, UINT action, UINT state, const CRect& rect,
                   DWORD_PTR data)
{
    WindowData* w = Data(h);
    if (!w || !w->parent || !dc)
        return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ctlType;
    dis.CtlID = w->id;
    dis.itemID = static_cast<UINT>(item);
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = h;
    dis.hDC = dc->GetSafeHdc();
    dis.rcItem = rect;
    dis.itemData = data;
    // The owner may change the DC's attributes: they are restored for the control's own drawing.
    int saved = dc->SaveDC();
    ::SendMessage(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
    dc->RestoreDC(saved);
}

int MeasureOwnerItem(HWND h, UINT ctlType, int item, DWORD_PTR data, int width, int fallback)
{
    WindowData* w = Data(h);
    if (!w || !w->parent)
        return fallback;
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ctlType;
    mis.CtlID = w->id;
    mis.itemID = static_cast<UINT>(item);
    mis.itemWidth = static_cast<UINT>(std::max(0, width));
    mis.itemHeight = static_cast<UINT>(fallback);
    mis.itemData = data;
    ::SendMessage(w->parent, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
    return std::clamp(static_cast<int>(std::min<UINT>(mis.itemHeight, 255)), 1, 255);
}

}  // namespace ui::controls

namespace {

// The control's own entries first (ON_WM_DRAWITEM_REFLECT and the like), then the virtual.
template <class Control>
BOOL OwnerDrawNotify(Control* self, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (self->ReflectChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    if (message == WM_DRAWITEM && lParam) {
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    } else if (message == WM_MEASUREITEM && lParam) {
        if constexpr (requires { self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); })
            self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        else
            return FALSE;
    } else {
        return FALSE;
    }
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

}  // namespace

// The base classes draw nothing and keep the height asked for: a class that owner-draws overrides them.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return OwnerDrawNotify(this, message, wParam, lParam, pResult);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return OwnerDrawNotify(this, message, wParam, lParam, pResult);
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return OwnerDrawNotify(this, message, wParam, lParam, pResult);
}
