/*
 * Drives real windows on an X server through Xlib, with cairo for servers whose pixel layout
 * differs from the back buffer's. Each window pairs a server window with a bitmap; callers draw
 * into the bitmap, and Damage copies the changed part across. Events go the other way: Drain reads
 * what the server sent, Translate turns it into Event values, and PollEvent hands these out from
 * m_events. The window manager can change state and position as well, so the stored copies follow
 * its notifications. Xlib buffers requests, so they reach the server at a flush.
 */
#include "platform/display/X11Display.h"

#include "platform/core/CodePage.h"
#include "platform/display/X11Text.h"
#include "platform/display/DisplayChoice.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiInternal.h"
// Xlib's macros (None, Bool, ...) come after every header that uses those words.
#include "platform/display/X11DisplayInternal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace display {

namespace {

// Counts for the whole process, because Xlib's error handlers are global and not tied to one
// connection.
std::atomic<int> g_errors{0};

// Xlib's default handler ends the program on a protocol error; this one logs it and returns, so
// the program goes on when, say, a request names a window that has just vanished. Errors arrive
// after the request that caused them, often much later, which is why the text gives the request
// code.
int OnXError(::Display* dpy, XErrorEvent* e)
{
    char text[256] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d, resource 0x%lx); ignored\n", text, e->request_code,
                 e->resourceid);
    ++g_errors;
    return 0;
}

// Xlib ends the process itself if this handler returns. _Exit skips static destructors and atexit
// handlers, so none of them can call Xlib on the dead connection.
int OnXIOError(::Display*)
{
    std::fprintf(stderr, "The connection to the X display was lost; the program ends.\n");
    std::fflush(stderr);
    std::_Exit(1);
}

// Translate depends on these: StructureNotifyMask brings ConfigureNotify and DestroyNotify,
// PropertyChangeMask the changes of state and frame extents. Dropping a mask silences its cases
// there.
constexpr long kInputMask = ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            KeyPressMask | KeyReleaseMask | PropertyChangeMask;
constexpr int kMaxCursorSide = 256;  // larger pictures are refused as pointers

// The X protocol refuses a window of zero width or height, so sizes below 1 become 1: -3 gives 1,
// 640 stays 640.
int Extent(int v) { return std::max(1, v); }

// Maps the X state mask to the Mod flags. Mod1 as Alt and Mod2 as Num Lock follow the usual keymap
// rather than a rule of the protocol. X reports the state from just before the event, so the press
// of Shift itself does not yet show ModShift.
UINT Modifiers(unsigned state)
{
    return ((state & ShiftMask) ? ModShift : 0u) | ((state & ControlMask) ? ModControl : 0u) |
           ((state & Mod1Mask) ? ModAlt : 0u) | ((state & LockMask) ? ModCapsLock : 0u) |
           ((state & Mod2Mask) ? ModNumLock : 0u);
}

}  // namespace

std::unique_ptr<CX11Display> CX11Display::Open(const char* name, std::string* error)
{
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    ::Display* dpy = XOpenDisplay(name);
    if (!dpy) {
        const char* shown = name ? name : std::getenv("DISPLAY");
        if (error)
            *error = std::string("Cannot open the X display \"") + (shown ? shown : "") +
                     "\". Set KANTOREL_DISPLAY=headless to run without a screen.";
        return nullptr;
    }
    return std::unique_ptr<CX11Display>(new CX11Display(dpy));
}

CX11Display::CX11Display(::Display* dpy) : m_dpy(dpy), m_atoms(std::make_unique<Atoms>())
{
    // False creates an atom that is missing, so each one exists even when no window manager is
    // running.
    auto atom = [&](const char* n) { return XInternAtom(m_dpy, n, False); };
    Atoms& a = *m_atoms;
    a.wmProtocols = atom("WM_PROTOCOLS");
    a.wmDeleteWindow = atom("WM_DELETE_WINDOW");
    a.netWmName = atom("_NET_WM_NAME");
    a.utf8String = atom("UTF8_STRING");
    a.netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
    a.typeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    a.typeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    a.typeUtility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    a.typePopupMenu = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    a.netWmState = atom("_NET_WM_STATE");
    a.stateModal = atom("_NET_WM_STATE_MODAL");
    a.netWorkarea = atom("_NET_WORKAREA");
    a.netFrameExtents = atom("_NET_FRAME_EXTENTS");
    a.clipboard = atom("CLIPBOARD");
    a.targets = atom("TARGETS");
    a.transfer = atom("_KANTOREL_TRANSFER");
    a.xdndAware = atom("XdndAware");
    a.xdndEnter = atom("XdndEnter");
    a.xdndPosition = atom("XdndPosition");
    a.xdndStatus = atom("XdndStatus");
    a.xdndLeave = atom("XdndLeave");
    a.xdndDrop = atom("XdndDrop");
    a.xdndFinished = atom("XdndFinished");
    a.xdndSelection = atom("XdndSelection");
    a.xdndActionCopy = atom("XdndActionCopy");
    a.uriList = atom("text/uri-list");
    a.incr = atom("INCR");
    a.stateMaxVert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    a.stateMaxHorz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    a.netActiveWindow = atom("_NET_ACTIVE_WINDOW");
    a.stateHidden = atom("_NET_WM_STATE_HIDDEN");
    a.wmState = atom("WM_STATE");
    Bool supported = False;
    // Where the server supports it, a held key now sends KeyPress after KeyPress and one
    // KeyRelease at the end. Otherwise X puts a KeyRelease before each repeat, and the key would
    // seem to be let go.
    XkbSetDetectableAutoRepeat(m_dpy, True, &supported);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    // A tiny InputOnly window that is not mapped here and not entered in m_windows, so FindX does
    // not find it.
    m_helper = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask, &attrs);
    // Non-blocking, so neither Wake nor the read in Wait can hang.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Visual* visual = DefaultVisual(m_dpy, DefaultScreen(m_dpy));
    // True only when the server's pixels are laid out like the back buffer's 32-bit words,
    // 0xRRGGBB on a little-endian machine; Paint then copies them unconverted. If one of the tests
    // fails, cairo does the conversion.
    m_directVisual = visual->c_class == TrueColor && DefaultDepth(m_dpy, DefaultScreen(m_dpy)) == 24 &&
                     visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                     ImageByteOrder(m_dpy) == LSBFirst && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    m_gc = XCreateGC(m_dpy, DefaultRootWindow(m_dpy), 0, nullptr);
    XFlush(m_dpy);
}

CX11Display::~CX11Display()
{
    XSync(m_dpy, False);  // cairo frees its finished uploads once the server has done them
    // Order matters: cairo's surfaces go before the windows they draw on, and both before
    // XCloseDisplay, which ends the connection they need.
    for (auto& [id, w] : m_windows) {
        if (w->xsurface)
            cairo_surface_destroy(w->xsurface);
        XDestroyWindow(m_dpy, w->xid);
    }
    m_windows.clear();
    for (auto& [shape, cursor] : m_cursors)
        XFreeCursor(m_dpy, cursor);
    for (auto& [id, cursor] : m_imageCursors)
        XFreeCursor(m_dpy, cursor);
    // cairo keeps its state for the connection until told it is finished.
    if (cairo_surface_t* probe = cairo_xlib_surface_create(m_dpy, m_helper, DefaultVisual(m_dpy, DefaultScreen(m_dpy)), 1, 1)) {
        // The probe is made only to get at cairo's device for this connection. The extra reference
        // keeps the device alive after the probe is gone, and finishing it must come before
        // XCloseDisplay.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(probe));
        cairo_surface_destroy(probe);
        if (device) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    XDestroyWindow(m_dpy, m_helper);
    XFreeGC(m_dpy, m_gc);
    XCloseDisplay(m_dpy);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

int CX11Display::ErrorCount() { return g_errors.load(); }

std::chrono::milliseconds CX11Display::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

CRect CX11Display::GetScreenRect() const
{
    int s = DefaultScreen(m_dpy);
    return CRect(0, 0, DisplayWidth(m_dpy, s), DisplayHeight(m_dpy, s));
}

CRect CX11Display::GetWorkArea() const
{
    CRect screen = GetScreenRect();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    CRect work = screen;
    // The property holds x, y, width and height for each desktop; only the first four values are
    // read. Xlib delivers format 32 as longs, whatever their size. On a 1920 x 1080 screen, 0, 27,
    // 1920, 1053 becomes the rectangle (0, 27, 1920, 1080), which lies inside and is taken.
    if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), m_atoms->netWorkarea, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        const long* v = reinterpret_cast<const long*>(data);
        CRect r(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                static_cast<int>(v[1] + v[3]));
        CRect inside;
        if (v[2] > 0 && v[3] > 0 && inside.IntersectRect(r, screen) && inside == r)
            work = r;  // a manager's area, when it lies on the screen
    }
    if (data)
        XFree(data);
    return work;
}

// One set of insets serves all captioned windows: the last _NET_FRAME_EXTENTS reported for a
// window, stored by Translate.
FrameInsets CX11Display::GetFrameInsets(bool caption) const { return caption ? m_frameInsets : FrameInsets{}; }

CX11Display::Window* CX11Display::Find(WindowId window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : it->second.get();
}

CX11Display::Window* CX11Display::FindX(unsigned long xid)
{
    for (auto& [id, w] : m_windows)
        if (w->xid == xid)
            return w.get();
    return nullptr;
}

unsigned long CX11Display::GetXWindow(WindowId window) const
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? 0 : it->second->xid;
}

// The window is created unmapped and appears with Show; the hints and properties written here are
// in place by then, since a manager reads them when the window is mapped.
WindowId CX11Display::CreateWindow(const CRect& clientRect, bool caption, const CString& title)
{
    auto w = std::make_unique<Window>();
    w->id = m_nextId++;
    w->client = clientRect;
    w->caption = caption;
    w->title = title;
    w->role = caption ? WindowRole::Normal : WindowRole::Popup;
    w->surface.CreateBitmap(Extent(clientRect.Width()), Extent(clientRect.Height()), RGB(255, 255, 255));
    XSetWindowAttributes attrs{};
    attrs.event_mask = kInputMask;
    attrs.background_pixmap = None;  // the back buffer paints every pixel
    attrs.bit_gravity = NorthWestGravity;
    // A window without a caption starts as a popup that the manager leaves alone:
    // override-redirect keeps it from being framed or placed.
    attrs.override_redirect = caption ? False : True;
    int screen = DefaultScreen(m_dpy);
    w->xid = XCreateWindow(m_dpy, RootWindow(m_dpy, screen), clientRect.left, clientRect.top,
                           static_cast<unsigned>(Extent(clientRect.Width())),
                           static_cast<unsigned>(Extent(clientRect.Height())), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect, &attrs);
    XSetWMProtocols(m_dpy, w->xid, &m_atoms->wmDeleteWindow, 1);
    XClassHint hint;
    hint.res_name = const_cast<char*>("kantorel");
    // XSetClassHint copies both strings, so neither is changed through the const_cast. The class
    // name is read now; a later SetWindowClassName leaves this window as it is.
    hint.res_class = const_cast<char*>(display::GetWindowClassName().c_str());
    XSetClassHint(m_dpy, w->xid, &hint);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = clientRect.left;
    size.y = clientRect.top;
    size.width = Extent(clientRect.Width());
    size.height = Extent(clientRect.Height());
    XSetWMNormalHints(m_dpy, w->xid, &size);
    SetTitleProperties(*w);
    w->xsurface = cairo_xlib_surface_create(m_dpy, w->xid, DefaultVisual(m_dpy, screen), Extent(clientRect.Width()),
                                            Extent(clientRect.Height()));
    WindowId id = w->id;
    Window& ref = *w;
    m_windows.emplace(id, std::move(w));
    // SetRole finds the window through m_windows, so it runs after the emplace. ref is still
    // valid, since the move handed over the pointer and not the Window itself.
    SetRole(id, ref.role, 0);
    return id;
}

void CX11Display::SetCaption(WindowId window, bool caption)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return;
    Window& w = *it->second;
    w.caption = caption;
    // The window manager's decoration hint: flags (decorations given), functions, decorations,
    // input mode, status. A window without a caption gets no decorations.
    const Atom hints = XInternAtom(m_dpy, "_MOTIF_WM_HINTS", False);
    if (caption) {
        XDeleteProperty(m_dpy, w.xid, hints);
    } else {
        // Format 32 data are longs in memory, even where a long has 64 bits. Flag 2 says that only
        // the decorations field counts, and its 0 asks for none.
        const long values[5] = {2, 0, 0, 0, 0};
        XChangeProperty(m_dpy, w.xid, hints, hints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values), 5);
    }
    XFlush(m_dpy);
}

void CX11Display::SetTitleProperties(Window& w)
{
    // Windows-1252 leaves as UTF-8 (_NET_WM_NAME) and as Latin-1 for the old WM_NAME.
    std::string utf8 = Cp1252ToUtf8(std::string_view(w.title.GetString(), static_cast<size_t>(w.title.GetLength())));
    XChangeProperty(m_dpy, w.xid, m_atoms->netWmName, m_atoms->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    std::string latin1 =
        x11text::Cp1252ToLatin1(std::string_view(w.title.GetString(), static_cast<size_t>(w.title.GetLength())));
    XChangeProperty(m_dpy, w.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

void CX11Display::SetRole(WindowId window, WindowRole role, WindowId owner)
{
    Window* w = Find(window);
    if (!w)
        return;
    w->role = role;
    bool dialog = role == WindowRole::Dialog || role == WindowRole::ModalDialog;
    Atom type = dialog                        ? m_atoms->typeDialog
                : role == WindowRole::Utility ? m_atoms->typeUtility
                : role == WindowRole::Popup   ? m_atoms->typePopupMenu
                                              : m_atoms->typeNormal;
    XChangeProperty(m_dpy, w->xid, m_atoms->netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    // A manager looks at override_redirect when the window is mapped, so changing it on a visible
    // window would have no effect until the next mapping. The same goes for the state properties
    // below.
    if (!w->visible) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = role == WindowRole::Popup ? True : False;
        XChangeWindowAttributes(m_dpy, w->xid, CWOverrideRedirect, &attrs);
    }
    w->owner = Find(owner) ? owner : 0;
    // The transient hint ties the window to its owner for the manager. Without a known owner an
    // old hint has to go, or the window would stay tied to its former owner.
    if (Window* o = Find(owner))
        XSetTransientForHint(m_dpy, w->xid, o->xid);
    else
        XDeleteProperty(m_dpy, w->xid, XA_WM_TRANSIENT_FOR);
    w->modal = role == WindowRole::ModalDialog && owner;
    if (!w->visible)
        SetStateProperties(*w);
}

void CX11Display::SetStateProperties(Window& w)
{
    // Read by the manager when it maps the window; afterwards the manager owns them.
    std::vector<Atom> state;
    if (w.modal)
        state.push_back(m_atoms->stateModal);
    if (w.state == ShowState::Maximized) {
        state.push_back(m_atoms->stateMaxVert);
        state.push_back(m_atoms->stateMaxHorz);
    }
    // With no states the list is empty and the property is replaced by an empty one, which clears
    // what an earlier call wrote.
    XChangeProperty(m_dpy, w.xid, m_atoms->netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
    XWMHints hints{};
    hints.flags = StateHint | InputHint;
    hints.input = True;
    hints.initial_state = w.state == ShowState::Minimized ? IconicState : NormalState;
    XSetWMHints(m_dpy, w.xid, &hints);
}

void CX11Display::SendToManager(unsigned long xid, unsigned long type, long l0, long l1, long l2, long l3)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = m_dpy;
    e.xclient.window = xid;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    // Managers listen on the root window with these substructure masks; that is how a client's
    // request reaches them. The fifth data word stays 0 from the initialiser.
    XSendEvent(m_dpy, DefaultRootWindow(m_dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void CX11Display::SetShowState(WindowId window, ShowState state)
{
    Window* w = Find(window);
    if (!w || w->role == WindowRole::Popup)
        return;
    ShowState old = w->state;
    if (old == state && w->visible)
        return;
    // Stored before the request is sent, so a PropertyNotify that confirms it finds no difference
    // in Translate and pushes no StateChanged.
    w->state = state;
    if (!w->visible) {
        SetStateProperties(*w);
    } else if (state == ShowState::Minimized) {
        if (old != state)
            XIconifyWindow(m_dpy, w->xid, DefaultScreen(m_dpy));
    } else {
        if (old == ShowState::Minimized)
            XMapRaised(m_dpy, w->xid);  // out of the icon
        // _NET_WM_STATE: 0 removes, 1 adds; source 1 is an application.
        SendToManager(w->xid, m_atoms->netWmState, state == ShowState::Maximized ? 1 : 0,
                      static_cast<long>(m_atoms->stateMaxVert), static_cast<long>(m_atoms->stateMaxHorz), 1);
    }
    XFlush(m_dpy);
}

void CX11Display::DestroyWindow(WindowId window)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return;
    Window& w = *it->second;
    // cairo's surface goes first, since it draws on the X window. After the erase below w dangles,
    // and only the id is used from there on.
    if (w.xsurface)
        cairo_surface_destroy(w.xsurface);
    XDestroyWindow(m_dpy, w.xid);
    XFlush(m_dpy);
    m_windows.erase(it);
    if (m_dndTarget == window)
        m_dndTarget = 0;
    std::erase_if(m_events, [&](const Event& e) { return e.window == window; });
}

void CX11Display::SetClientRect(WindowId window, const CRect& clientRect)
{
    Window* w = Find(window);
    if (!w)
        return;
    int width = Extent(clientRect.Width()), height = Extent(clientRect.Height());
    // Compared with the surface and not with w->client: after a ConfigureNotify Translate has
    // already stored the new rectangle there, but the surface still has the old size and must
    // follow.
    if (w->surface.GetSize() != CSize(width, height)) {
        // A new surface keeps the old pixels where they still fit.
        CBitmap surface;
        surface.CreateBitmap(width, height, RGB(255, 255, 255));
        // The temporary bitmap lets w->surface remain the same object, so pointers from
        // GetBackBuffer stay good. DeleteDC comes before DeleteObject, so that no DC holds the
        // bitmap being replaced.
        CDC to, from;
        to.AttachSurface(&surface);
        from.AttachSurface(&w->surface);
        to.BitBlt(0, 0, width, height, &from, 0, 0, SRCCOPY);
        to.DeleteDC();
        from.DeleteDC();
        w->surface.DeleteObject();
        w->surface.CreateBitmap(width, height);
        to.AttachSurface(&w->surface);
        from.AttachSurface(&surface);
        to.BitBlt(0, 0, width, height, &from, 0, 0, SRCCOPY);
        if (w->xsurface) {
            // A new surface of the new size (cairo's own resize leaks memory in this version).
            cairo_surface_destroy(w->xsurface);
            w->xsurface = cairo_xlib_surface_create(m_dpy, w->xid, DefaultVisual(m_dpy, DefaultScreen(m_dpy)), width,
                                                    height);
        }
    }
    if (w->client != clientRect) {
        w->client = clientRect;
        // This is the serial the next request will carry, so it must be read directly before
        // XMoveResizeWindow. Translate drops the server's own ConfigureNotify events with a lower
        // serial: if the request gets 500, an event with 498 is stale and one with 500 counts.
        w->configureSerial = NextRequest(m_dpy);
        XMoveResizeWindow(m_dpy, w->xid, clientRect.left, clientRect.top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XFlush(m_dpy);
    }
}

void CX11Display::SetTitle(WindowId window, const CString& title)
{
    if (Window* w = Find(window)) {
        w->title = title;
        SetTitleProperties(*w);
        XFlush(m_dpy);
    }
}

void CX11Display::Show(WindowId window, bool show)
{
    Window* w = Find(window);
    if (!w || w->visible == show)
        return;
    w->visible = show;
    if (show) {
        XMapRaised(m_dpy, w->xid);
        // visible is set above because Paint does nothing for a hidden window. If the manager maps
        // the window only later, the pixels sent now are lost and the Expose event paints them
        // again.
        Paint(*w, CRect(0, 0, w->client.Width(), w->client.Height()));
    } else {
        XUnmapWindow(m_dpy, w->xid);
    }
    XFlush(m_dpy);
}

void CX11Display::Activate(WindowId window)
{
    Window* w = Find(window);
    if (!w)
        return;
    RaiseWithOwned(*w);
    if (w->visible && w->role != WindowRole::Popup) {
        // A manager raises and focuses it on this request (source 1: an application); without one,
        // the focus below does it. Keys go to it once it is viewable; a manager that maps late makes
        // that fail, which the error handler logs, and the manager then focuses the window itself.
        SendToManager(w->xid, m_atoms->netActiveWindow, 1, CurrentTime, 0, 0);
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(m_dpy, w->xid, &attrs) && attrs.map_state == IsViewable)
            XSetInputFocus(m_dpy, w->xid, RevertToParent, CurrentTime);
    }
    XFlush(m_dpy);
}

void CX11Display::RaiseWithOwned(Window& w, int depth)
{
    // A manager keeps owned windows above their owner; without one, we raise them after it.
    XRaiseWindow(m_dpy, w.xid);
    if (depth >= 8)
        return;  // owners form no cycles, but a long chain is not followed further
    // Each owned window is raised after its owner and so ends up above it: if 1 owns 2 and 2 owns
    // 3, the requests go out as 1, 2, 3. A hidden one is skipped together with what it owns.
    for (auto& [id, other] : m_windows)
        if (other->owner == w.id && other->visible && other.get() != &w)
            RaiseWithOwned(*other, depth + 1);
}

CBitmap* CX11Display::GetBackBuffer(WindowId window)
{
    Window* w = Find(window);
    return w ? &w->surface : nullptr;
}

void CX11Display::Paint(Window& w, const CRect& rect)
{
    if (!w.visible || !w.xsurface || !w.surface.Data() || !w.surface.Data()->surface)
        return;
    CRect r;
    CRect all(0, 0, w.surface.GetSize().cx, w.surface.GetSize().cy);
    // Clipped to the back buffer, since after the window has grown an Expose may cover a part the
    // buffer does not have yet.
    if (!r.IntersectRect(rect, all))
        return;
    // Finishes cairo's pending drawing, so that the memory read below is current.
    cairo_surface_flush(w.surface.Data()->surface);
    if (m_directVisual) {
        // The back buffer's pixels are the server's: put them as they are. (cairo 1.16's own upload
        // keeps memory of its shared-memory pool after the connection closes.)
        const gdi::BitmapData& b = *w.surface.Data();
        // The image only borrows the back buffer's pixels and takes over its stride; the depth is
        // 24, but each pixel fills 32 bits.
        XImage* image = XCreateImage(m_dpy, DefaultVisual(m_dpy, DefaultScreen(m_dpy)), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(b.Bits()), static_cast<unsigned>(b.width),
                                     static_cast<unsigned>(b.height), 32, b.Stride());
        if (!image)
            return;
        image->byte_order = LSBFirst;  // cairo's pixels are native 32-bit words
        XInitImage(image);
        // XPutImage copies the pixels into requests before it returns, so the back buffer may be
        // drawn on straight away.
        XPutImage(m_dpy, w.xid, m_gc, image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.Width()),
                  static_cast<unsigned>(r.Height()));
        image->data = nullptr;  // the back buffer keeps its pixels
        XDestroyImage(image);
        return;
    }
    cairo_t* cr = cairo_create(w.xsurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, w.surface.Data()->surface, 0, 0);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(w.xsurface);
}

void CX11Display::Damage(WindowId window, const CRect& rect)
{
    Window* w = Find(window);
    if (!w || rect.IsRectEmpty())
        return;
    Paint(*w, rect);
    XFlush(m_dpy);
}

void CX11Display::Push(Event event)
{
    if (event.time.count() == 0)
        event.time = Now();
    m_events.push_back(std::move(event));
}

void CX11Display::Drain()
{
    // XPending also flushes the output and reads the socket, so the loop takes in what the server
    // has sent so far.
    while (XPending(m_dpy)) {
        XEvent xev;
        XNextEvent(m_dpy, &xev);
        Translate(xev);
    }
    // Checked after the loop, so an answer from the source that has already arrived is handled
    // before the deadline is applied.
    if (m_dropDeadline && std::chrono::steady_clock::now() >= *m_dropDeadline)
        FinishDrop(false);  // the source never sent its data
}

bool CX11Display::PollEvent(Event* event)
{
    // One X event may give no Event at all or leave several waiting, so the queue is tested again
    // after Drain.
    if (m_events.empty())
        Drain();
    if (m_events.empty())
        return false;
    *event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

void CX11Display::Wait(std::optional<std::chrono::milliseconds> timeout)
{
    XFlush(m_dpy);
    // Events that Xlib has already read from the socket would not wake poll, so they are taken out
    // before sleeping.
    Drain();
    if (!m_events.empty())
        return;
    // -1 makes poll wait without limit. A negative timeout becomes 0 and a huge one is cut to 2^30
    // ms, about 12 days, so that it fits an int.
    int ms = timeout ? static_cast<int>(std::clamp<int64_t>(timeout->count(), 0, 1 << 30)) : -1;
    if (m_dropDeadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_dropDeadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so 1 is added: 2.7 ms left becomes 2, then 3, and the deadline
        // has passed when Drain checks it.
        int dropMs = static_cast<int>(std::max<int64_t>(0, left.count()) + 1);
        ms = ms < 0 ? dropMs : std::min(ms, dropMs);
    }
    pollfd fds[2] = {{ConnectionNumber(m_dpy), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // Reading resets the eventfd's counter, however many Wakes came in; otherwise the next Wait
    // would return at once.
    if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        ssize_t n = read(m_wakeFd, &count, sizeof count);
        (void)n;
    }
    Drain();
}

void CX11Display::Wake()
{
    // Adds to the counter that Wait polls. No other state is touched, so another thread may call
    // this, and a Wake sent before Wait begins to sleep still ends it.
    uint64_t one = 1;
    ssize_t n = write(m_wakeFd, &one, sizeof one);
    (void)n;
}

bool CX11Display::WaitForConnection(std::chrono::milliseconds timeout)
{
    XFlush(m_dpy);
    if (XPending(m_dpy))
        return true;
    pollfd fd = {ConnectionNumber(m_dpy), POLLIN, 0};
    // poll may report data that holds no complete event, so XPending has the last word.
    return poll(&fd, 1, static_cast<int>(timeout.count())) > 0 && XPending(m_dpy) > 0;
}

void CX11Display::Translate(XEvent& xev)
{
    // Selection and keymap events are handled before the window lookup, because they may belong to
    // the helper or to no window, and the lookup would drop them.
    if (xev.type == SelectionRequest) {
        AnswerSelectionRequest(xev);
        return;
    }
    if (xev.type == SelectionClear) {
        if (xev.xselectionclear.selection == m_atoms->clipboard) {
            m_ownClipboard = false;
            m_clipboard.clear();
        }
        return;
    }
    if (xev.type == MappingNotify) {
        XRefreshKeyboardMapping(&xev.xmapping);
        return;
    }
    if (xev.type == SelectionNotify && xev.xselection.selection == m_atoms->xdndSelection) {
        HandleDnd(xev);
        return;
    }
    Window* w = FindX(xev.xany.window);
    if (!w)
        return;
    Event e;
    e.window = w->id;
    switch (xev.type) {
    case Expose:
        Paint(*w, CRect(xev.xexpose.x, xev.xexpose.y, xev.xexpose.x + xev.xexpose.width,
                        xev.xexpose.y + xev.xexpose.height));
        if (xev.xexpose.count == 0)
            XFlush(m_dpy);
        return;
    case ConfigureNotify: {
        // The answer to an older request of ours is stale: a later one is on its way.
        if (!xev.xconfigure.send_event && xev.xany.serial < w->configureSerial)
            return;
        // A manager's reparenting makes x and y relative to its frame: ask for the root position.
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_dpy, w->xid, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        CRect r(x, y, x + xev.xconfigure.width, y + xev.xconfigure.height);
        if (r == w->client)
            return;
        w->client = r;  // the layer's answer (SetClientRect) then moves nothing
        e.kind = EventKind::Moved;
        e.rect = r;
        Push(e);
        return;
    }
    case DestroyNotify:
        // Another client destroyed the window: nothing is drawn on it any more.
        if (xev.xdestroywindow.window == w->xid && w->xsurface) {
            // Only cairo's surface goes; the entry stays in m_windows until DestroyWindow, and
            // Paint returns early for a null xsurface.
            cairo_surface_destroy(w->xsurface);
            w->xsurface = nullptr;
        }
        return;
    case PropertyNotify:
        if (xev.xproperty.atom == m_atoms->netWmState || xev.xproperty.atom == m_atoms->wmState) {
            // The manager maximised, minimised or restored the window (perhaps on the user's click).
            std::optional<ShowState> now = ReadShowState(w->xid);
            // Both properties may change for one action, and our own requests echo back here, so
            // only a real difference is pushed.
            if (now && *now != w->state) {
                w->state = *now;
                e.kind = EventKind::StateChanged;
                e.state = *now;
                Push(e);
            }
            return;
        }
        if (xev.xproperty.atom == m_atoms->netFrameExtents) {
            std::string data;
            unsigned long type = 0;
            if (ReadProperty(w->xid, m_atoms->netFrameExtents, &data, &type) && data.size() >= 4 * sizeof(long)) {
                long v[4];
                std::memcpy(v, data.data(), sizeof v);
                auto clampInset = [](long x) { return static_cast<int>(std::clamp<long>(x, 0, 200)); };
                // The property is ordered left, right, top, bottom, while the insets go left, top,
                // right, bottom. The values 1, 1, 24, 1 give {1, 24, 1, 1}; the clamp to 0..200
                // keeps absurd values out of the layout.
                m_frameInsets = {clampInset(v[0]), clampInset(v[2]), clampInset(v[1]), clampInset(v[3])};
            }
        }
        return;
    case FocusIn:
    case FocusOut:
        // A grab, such as a manager's during a key shortcut, moves the focus only for a moment,
        // and NotifyPointer tells where the pointer is rather than that the focus window changed.
        if (xev.xfocus.mode == NotifyGrab || xev.xfocus.mode == NotifyUngrab || xev.xfocus.detail == NotifyPointer)
            return;
        if (xev.type == FocusIn) {
            // The focus moved on since (a later request of ours, a dialog that took it as it
            // showed): activating this window again would take the focus back and start a
            // ping-pong of focus events between the two.
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_dpy, &focus, &revert);
            if (focus != w->xid)
                return;
        }
        e.kind = xev.type == FocusIn ? EventKind::Activated : EventKind::Deactivated;
        Push(e);
        return;
    case ClientMessage:
        if (xev.xclient.message_type == m_atoms->wmProtocols &&
            static_cast<Atom>(xev.xclient.data.l[0]) == m_atoms->wmDeleteWindow) {
            e.kind = EventKind::Close;
            Push(e);
        } else {
            HandleDnd(xev);
        }
        return;
    case ButtonPress:
    case ButtonRelease: {
        e.pt = CPoint(xev.xbutton.x, xev.xbutton.y);
        e.time = std::chrono::milliseconds(xev.xbutton.time);
        e.modifiers = Modifiers(xev.xbutton.state);
        unsigned b = xev.xbutton.button;
        // Buttons 4 and 5 are the wheel: each notch is a press and a release, so only the press
        // counts. Button 4 gives +120, button 5 gives -120.
        if (b == 4 || b == 5) {
            if (xev.type == ButtonPress) {
                e.kind = EventKind::Wheel;
                e.wheelDelta = b == 4 ? 120 : -120;
                Push(e);
            }
            return;
        }
        if (b < 1 || b > 3)
            return;
        e.kind = xev.type == ButtonPress ? EventKind::ButtonDown : EventKind::ButtonUp;
        e.button = b == 1 ? Button::Left : b == 2 ? Button::Middle : Button::Right;
        Push(e);
        return;
    }
    case MotionNotify: {
        // Only the latest position of a burst counts.
        while (XCheckTypedWindowEvent(m_dpy, w->xid, MotionNotify, &xev)) {
        }
        e.kind = EventKind::MouseMove;
        e.pt = CPoint(xev.xmotion.x, xev.xmotion.y);
        e.time = std::chrono::milliseconds(xev.xmotion.time);
        e.modifiers = Modifiers(xev.xmotion.state);
        Push(e);
        return;
    }
    case EnterNotify:
    case LeaveNotify:
        // The layer tracks the mouse from moves: entering or leaving is a move to that point.
        e.kind = EventKind::MouseMove;
        e.pt = CPoint(xev.xcrossing.x, xev.xcrossing.y);
        e.time = std::chrono::milliseconds(xev.xcrossing.time);
        Push(e);
        return;
    case KeyPress:
    case KeyRelease:
        TranslateKey(xev);
        return;
    default:
        return;
    }
}

void CX11Display::TranslateKey(XEvent& xev)
{
    Window* w = FindX(xev.xkey.window);
    if (!w)
        return;
    Event e;
    e.window = w->id;
    e.kind = xev.type == KeyPress ? EventKind::KeyDown : EventKind::KeyUp;
    e.time = std::chrono::milliseconds(xev.xkey.time);
    e.modifiers = Modifiers(xev.xkey.state);
    // The virtual key comes from the key's unshifted symbol, the character from the shifted one.
    KeySym plain = XLookupKeysym(&xev.xkey, 0);
    e.vk = x11text::KeysymToVk(plain);
    if (!e.vk) {
        KeySym shifted = XLookupKeysym(&xev.xkey, 1);
        e.vk = x11text::KeysymToVk(shifted);
    }
    // Keycode 38 gives 30; a code below 8 gives 0 instead of wrapping round.
    e.scanCode = xev.xkey.keycode >= 8 ? xev.xkey.keycode - 8 : 0;  // evdev key codes are PC scan codes + 8
    if (xev.type == KeyPress) {
        char buffer[16];
        KeySym sym = NoSymbol;
        XLookupString(&xev.xkey, buffer, sizeof buffer, &sym, nullptr);
        e.ch = x11text::KeysymToCp1252(sym);
        if (e.ch >= 0 && (xev.xkey.state & ControlMask)) {
            unsigned char c = static_cast<unsigned char>(e.ch);
            // Control turns a letter into its control character in either case: 'c' is 0x63 and
            // 'C' is 0x43, and both & 0x1F give 3.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                e.ch = (c & 0x1F);
            else if (c >= 0x20)
                e.ch = -1;  // control with another key types nothing
        }
    }
    if (!e.vk && e.ch < 0)
        return;
    Push(e);
}

// Reads a whole property of any type into data and its type into type. False means missing, too
// long or failed; data may then still hold a part, so callers must look at the result first.
bool CX11Display::ReadProperty(unsigned long xid, unsigned long property, std::string* data, unsigned long* type)
{
    data->clear();
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    // The length is in 32-bit units: at most kMaxTransfer bytes are read.
    if (XGetWindowProperty(m_dpy, xid, property, 0, static_cast<long>(x11text::kMaxTransfer / 4), False,
                           AnyPropertyType, &actual, &format, &count, &after, &bytes) != Success) {
        return false;
    }
    *type = actual;
    if (bytes) {
        // Xlib stores format 32 items as longs and format 16 items as shorts, so the byte count
        // follows their size in memory: 3 atoms make 24 bytes where a long has 8.
        size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : format == 32 ? sizeof(long) : 0;
        data->assign(reinterpret_cast<const char*>(bytes), count * unit);
        XFree(bytes);
    }
    return actual != None && after == 0;  // more than we take counts as no answer
}

void CX11Display::SetCapture(WindowId window)
{
    // With the True argument, events over the program's own windows still go to those windows, and
    // the grabbing window gets those from outside. An id that is unknown or hidden releases the
    // grab.
    if (Window* w = Find(window); w && w->visible) {
        XGrabPointer(m_dpy, w->xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
    } else {
        XUngrabPointer(m_dpy, CurrentTime);
    }
    XFlush(m_dpy);
}

void CX11Display::SetPointerShape(WindowId window, PointerShape shape)
{
    Window* w = Find(window);
    if (!w)
        return;
    auto it = m_cursors.find(shape);
    if (it == m_cursors.end()) {
        unsigned glyph = XC_left_ptr;
        switch (shape) {
        case PointerShape::Arrow: glyph = XC_left_ptr; break;
        case PointerShape::IBeam: glyph = XC_xterm; break;
        case PointerShape::Wait: glyph = XC_watch; break;
        case PointerShape::Cross: glyph = XC_crosshair; break;
        case PointerShape::SizeWE: glyph = XC_sb_h_double_arrow; break;
        case PointerShape::SizeNS: glyph = XC_sb_v_double_arrow; break;
        case PointerShape::SizeAll: glyph = XC_fleur; break;
        case PointerShape::Hand: glyph = XC_hand2; break;
        case PointerShape::No: glyph = XC_X_cursor; break;
        // The cursor font has no diagonal double arrows: its corner arrows point the same ways.
        case PointerShape::SizeNWSE: glyph = XC_bottom_right_corner; break;
        case PointerShape::SizeNESW: glyph = XC_bottom_left_corner; break;
        }
        it = m_cursors.emplace(shape, XCreateFontCursor(m_dpy, glyph)).first;
    }
    XDefineCursor(m_dpy, w->xid, it->second);
    XFlush(m_dpy);
}

CursorId CX11Display::LoadImageCursor(const std::string& pngPath, CPoint hotSpot)
{
    // The hot spot is part of the key because it is built into the cursor: one picture with two
    // hot spots makes two cursors. Failures are not stored, so a later call tries the file again.
    auto key = std::make_pair(pngPath, std::make_pair(hotSpot.x, hotSpot.y));
    if (auto it = m_imageCursorFiles.find(key); it != m_imageCursorFiles.end())
        return it->second;
    // On failure cairo returns a surface with an error status instead of null, so the queries
    // below are allowed and the surface is destroyed either way.
    cairo_surface_t* png = cairo_image_surface_create_from_png(pngPath.c_str());
    CursorId id = 0;
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && width > 0 && height > 0 && width <= kMaxCursorSide &&
        height <= kMaxCursorSide) {
        // Xcursor takes premultiplied ARGB words, as cairo keeps them; a picture without alpha is opaque.
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(argb);
        if (XcursorImage* image = XcursorImageCreate(width, height)) {
            // The hot spot has to lie within the picture: 40 in one 32 wide becomes 31.
            image->xhot = static_cast<XcursorDim>(std::clamp(hotSpot.x, 0, width - 1));
            image->yhot = static_cast<XcursorDim>(std::clamp(hotSpot.y, 0, height - 1));
            const unsigned char* bits = cairo_image_surface_get_data(argb);
            int stride = cairo_image_surface_get_stride(argb);
            for (int y = 0; y < height; ++y)
                std::memcpy(image->pixels + static_cast<ptrdiff_t>(y) * width, bits + static_cast<ptrdiff_t>(y) * stride,
                            static_cast<size_t>(width) * 4);
            if (Cursor cursor = XcursorImageLoadCursor(m_dpy, image)) {
                id = m_nextCursor++;
                m_imageCursors.emplace(id, cursor);
                m_imageCursorFiles.emplace(key, id);
            }
            XcursorImageDestroy(image);
        }
        cairo_surface_destroy(argb);
    }
    cairo_surface_destroy(png);
    return id;
}

void CX11Display::SetPointerImage(WindowId window, CursorId cursor)
{
    Window* w = Find(window);
    auto it = m_imageCursors.find(cursor);
    if (!w || it == m_imageCursors.end())
        return;
    XDefineCursor(m_dpy, w->xid, it->second);
    XFlush(m_dpy);
}

bool CX11Display::SaveWindowImage(WindowId window, const std::string& path) const
{
    auto found = m_windows.find(window);
    if (found == m_windows.end())
        return false;
    const Window& w = *found->second;
    XWindowAttributes attrs{};
    // The server refuses to read pixels from a window that is not viewable, so that is tested
    // first. The picture comes from the server and not from the back buffer, so it also shows
    // whether painting arrived.
    if (!XGetWindowAttributes(m_dpy, w.xid, &attrs) || attrs.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(m_dpy, w.xid, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attrs.width, attrs.height);
    unsigned char* bits = cairo_image_surface_get_data(out);
    int stride = cairo_image_surface_get_stride(out);
    // Scales a colour field of any width to 0..255. With mask 0xF800 the shift is 11 and the
    // maximum 31, so a field of 16 gives 16 * 255 / 31 = 131. The mask test also keeps zero from
    // __builtin_ctzl, whose result is undefined for it.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        if (!mask)
            return 0;
        int shift = __builtin_ctzl(mask);
        unsigned long v = (pixel & mask) >> shift, max = mask >> shift;
        return static_cast<uint32_t>(v * 255 / max);
    };
    for (int y = 0; y < attrs.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < attrs.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            row[x] = (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) |
                     channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(out);
    bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
}

// Combines WM_STATE with the atoms in _NET_WM_STATE. Minimised wins over maximised, since a window
// may keep its maximised atoms while it is an icon; one maximised direction alone counts as
// Normal. A property that cannot be read counts as not set.
std::optional<ShowState> CX11Display::ReadShowState(unsigned long xid)
{
    bool iconic = false, maxVert = false, maxHorz = false, hidden = false;
    std::string data;
    unsigned long type = 0;
    if (ReadProperty(xid, m_atoms->wmState, &data, &type) && data.size() >= sizeof(long)) {
        long v = 0;
        std::memcpy(&v, data.data(), sizeof v);
        iconic = v == IconicState;
    }
    if (!ReadProperty(xid, m_atoms->netWmState, &data, &type))
        data.clear();
    for (size_t at = 0; at + sizeof(long) <= data.size(); at += sizeof(long)) {
        long v = 0;
        std::memcpy(&v, data.data() + at, sizeof v);
        auto a = static_cast<Atom>(v);
        maxVert |= a == m_atoms->stateMaxVert;
        maxHorz |= a == m_atoms->stateMaxHorz;
        hidden |= a == m_atoms->stateHidden;
    }
    if (iconic || hidden)
        return ShowState::Minimized;
    return maxVert && maxHorz ? ShowState::Maximized : ShowState::Normal;
}

std::optional<KeyInfo> CX11Display::KeyAtScanCode(UINT scanCode)
{
    // Servers with evdev key codes (Xorg, Xvfb, Xwayland) number the keys of the main block as the
    // set-1 scan code + 8.
    if (scanCode == 0 || scanCode > 0x58)
        return std::nullopt;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_dpy, &minCode, &maxCode);
    // 0x1E gives 38, the reverse of the step in TranslateKey; the check below keeps to codes the
    // server has.
    const int code = static_cast<int>(scanCode) + 8;
    if (code < minCode || code > maxCode)
        return std::nullopt;
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(m_dpy, static_cast<KeyCode>(code), 1, &perCode);
    if (!syms)
        return std::nullopt;
    KeyInfo key;
    if (perCode > 0 && syms[0] != NoSymbol) {
        key.vk = x11text::KeysymToVk(syms[0]);
        int ch = x11text::KeysymToCp1252(syms[0]);
        key.ch = ch >= 0x20 && ch != 0x7F ? ch : -1;
    }
    XFree(syms);
    if (!key.vk && key.ch < 0)
        return std::nullopt;
    return key;
}

std::optional<int> CX11Display::KeyForCharacter(unsigned char ch)
{
    if (ch < 0x20 || ch == 0x7F)
        return std::nullopt;  // control characters: keys every keyboard has (the layer knows them)
    // The server's current keymap (one round trip, so a changed layout counts at once); an
    // unshifted key wins over a shifted one.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_dpy, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return std::nullopt;
    std::optional<int> found;
    // Level 0 is unshifted and level 1 shifted, and each is tried over the whole keyboard before
    // the next. Bit 0x100 in the result means that Shift is needed: virtual key 0x41 found at
    // level 1 gives 0x141.
    for (int level = 0; level < std::min(perCode, 2) && !found; ++level) {
        for (int code = minCode; code <= maxCode && !found; ++code) {
            // The map is a flat table with perCode symbols for each key: with minCode 8 and
            // perCode 7, keycode 38 starts at entry 210.
            const KeySym* syms = map + static_cast<ptrdiff_t>(code - minCode) * perCode;
            if (x11text::KeysymToCp1252(syms[level]) != ch)
                continue;
            // The key's virtual key is its unshifted symbol's, as key events report it.
            UINT vk = x11text::KeysymToVk(syms[0]);
            if (!vk && perCode > 1)
                vk = x11text::KeysymToVk(syms[1]);
            if (vk)
                found = static_cast<int>(vk | (level ? 0x100u : 0u));
        }
    }
    XFree(map);
    return found;
}

void CX11Display::SetCursorPos(CPoint screen)
{
    // No source window means an absolute move, and the root window as the target makes the
    // coordinates those of the screen.
    XWarpPointer(m_dpy, None, DefaultRootWindow(m_dpy), 0, 0, 0, 0, screen.x, screen.y);
    XFlush(m_dpy);
}

}  // namespace display
