// The control procedures' shared pieces: the state table, notifications and painting helpers. Not for
// system code.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/UiInternal.h"

#include <functional>
#include <memory>

namespace ui::controls {

// One control's state and procedure.
class Control {
public:
    virtual ~Control() = default;
    virtual LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) = 0;
};

// Messages between a combo box and its drop-down list (the layer's own numbers).
constexpr UINT kMsgListPick = 0x0388;   // wParam: the item clicked
constexpr UINT kMsgListHover = 0x0389;  // wParam: the item under the mouse

WindowData* Data(HWND h);
DWORD StyleOf(HWND h);
CRect ClientOf(HWND h);
const CString& TextOf(HWND h);
void SetTextOf(HWND h, const CString& text);
// WM_COMMAND with the control's id and the code to its parent.
void Notify(HWND h, UINT code);
void Redraw(HWND h);
bool KeyDown(UINT vk);
// Asks the parent for colours (WM_CTLCOLOR* of the kind) and fills rect with its brush or the default.
void PaintBackground(HWND h, CDC* dc, UINT kind, const CRect& rect);
CSize DialogBaseUnits();
void PaintWith(HWND h, const std::function<void(CDC*)>& paint);

std::shared_ptr<Control> Find(HWND h);
LRESULT Dispatch(HWND h, UINT m, WPARAM wp, LPARAM lp, std::shared_ptr<Control> (*make)(HWND));

std::shared_ptr<Control> MakeStatic(HWND h);
std::shared_ptr<Control> MakeButton(HWND h);
std::shared_ptr<Control> MakeEdit(HWND h);
std::shared_ptr<Control> MakeComboBox(HWND h);
std::shared_ptr<Control> MakeComboList(HWND h);
std::shared_ptr<Control> MakeListBox(HWND h);
std::shared_ptr<Control> MakeScrollBar(HWND h);

// Owner drawing: WM_DRAWITEM to the control's parent (the control's own object draws it through
// reflection when the parent does not), and WM_MEASUREITEM, answering the height asked for (at least
// 1, at most 255) or fallback when nobody answers.
void DrawOwnerItem(HWND h, UINT ctlType, CDC* dc, int item, UINT action, UINT state, const CRect& rect,
                   DWORD_PTR data);
int MeasureOwnerItem(HWND h, UINT ctlType, int item, DWORD_PTR data, int width, int fallback);

// Height of one line of list items and of a closed combo box, in pixels.
constexpr int kItemHeight = 13;
constexpr int kComboHeight = 21;

}  // namespace ui::controls
