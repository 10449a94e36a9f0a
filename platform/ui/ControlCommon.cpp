// Registration of the common control classes and their shared notification helper.
#include "platform/ui/CommonControlsInternal.h"

#include <mutex>

namespace ui::controls {

// Fills in the header and sends it synchronously, so hdr may live on the caller's stack and the
// parent's answer comes back as the result. A control without data or a parent gets 0 and sends
// nothing.
LRESULT NotifyParent(HWND h, NMHDR& hdr, UINT code)
{
    WindowData* w = Data(h);
    if (!w || !w->parent)
        return 0;
    hdr.hwndFrom = h;
    hdr.idFrom = w->id;
    hdr.code = code;
    return ::SendMessage(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace ui::controls

namespace {
// A WNDPROC has no room for a context argument, so the factory is a template argument and each
// class gets a window procedure of its own.
template <std::shared_ptr<ui::controls::Control> (*Make)(HWND)>
LRESULT CommonClassProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    return ui::controls::Dispatch(h, m, wp, lp, Make);
}
}  // namespace

void InitCommonControls()
{
    static std::once_flag once;
    // Later calls return without registering the classes a second time.
    std::call_once(once, [] {
        using namespace ui::controls;
        struct Entry {
            LPCSTR name;
            WNDPROC proc;
        };
        const Entry entries[] = {
            {TRACKBAR_CLASS, &CommonClassProc<&MakeTrackbar>},
            {UPDOWN_CLASS, &CommonClassProc<&MakeUpDown>},
            {PROGRESS_CLASS, &CommonClassProc<&MakeProgress>},
            {WC_TABCONTROL, &CommonClassProc<&MakeTab>},
            {TOOLTIPS_CLASS, &CommonClassProc<&MakeToolTip>},
        };
        for (const Entry& e : entries) {
            WNDCLASS wc;
            wc.lpszClassName = e.name;
            wc.lpfnWndProc = e.proc;
            AfxRegisterClass(&wc);
        }
        RegisterListView();
    });
}
