// The X11 display's transfers with other programs: the CLIPBOARD selection and files dropped by XDND.
#include "platform/display/X11Display.h"

#include "platform/core/CodePage.h"
#include "platform/display/X11Text.h"
// Xlib's macros (None, Bool, ...) come after every header that uses those words.
#include "platform/display/X11DisplayInternal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace display {

namespace {

// Applies to each requested target separately, so a refusal followed by silence can take up to
// about two of these.
constexpr auto kSelectionTimeout = std::chrono::milliseconds(1000);
// Runs from the XdndDrop message. While the deadline is set, HandleDnd ignores further enter,
// position, leave and drop messages.
constexpr auto kDropTimeout = std::chrono::milliseconds(2000);
// Announced to drag sources through the XdndAware property in AcceptFiles.
constexpr int kXdndVersion = 5;

}  // namespace

// The text stays in this process: the server only records m_helper as the owner, and other
// programs fetch the text later through AnswerSelectionRequest. Empty text takes the selection as
// well.
void CX11Display::SetClipboardText(const CString& text)
{
    m_clipboard.assign(text.GetString(), static_cast<size_t>(text.GetLength()));
    XSetSelectionOwner(m_dpy, m_atoms->clipboard, m_helper, CurrentTime);
    // Setting the owner reports no success, so the server is asked who owns the selection now.
    // Without this, GetClipboardText could return our text although another program holds the
    // clipboard.
    m_ownClipboard = XGetSelectionOwner(m_dpy, m_atoms->clipboard) == m_helper;
    XFlush(m_dpy);
}

// A reply goes out in every case. Its property starts as None, which means refusal, and is filled
// in only after the data has been written to the requestor's window.
void CX11Display::AnswerSelectionRequest(XEvent& xev)
{
    const XSelectionRequestEvent& req = xev.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_dpy;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    Atom property = req.property != None ? req.property : req.target;  // old clients name no property
    if (req.selection == m_atoms->clipboard && m_ownClipboard) {
        if (req.target == m_atoms->targets) {
            // Format 32 data is handed to Xlib as an array of longs, which is what Atom is, even
            // where a long has 64 bits.
            Atom targets[] = {m_atoms->targets, m_atoms->utf8String, XA_STRING};
            XChangeProperty(m_dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 3);
            reply.xselection.property = property;
        } else if (req.target == m_atoms->utf8String || req.target == XA_STRING) {
            std::string out = req.target == XA_STRING ? x11text::Cp1252ToLatin1(m_clipboard) : Cp1252ToUtf8(m_clipboard);
            // One request must hold it all (no incremental transfer): larger text is refused.
            size_t limit = static_cast<size_t>(XMaxRequestSize(m_dpy)) * 4 - 256;
            // XMaxRequestSize counts 4-byte units, and 256 bytes are kept back for the request
            // itself: 65535 units give 262140 - 256 = 261884 bytes of text.
            if (out.size() <= limit) {
                XChangeProperty(m_dpy, req.requestor, property, req.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
                reply.xselection.property = property;
            }
        }
    }
    // Sent for refusals too, otherwise the requestor would wait for its own time-out.
    XSendEvent(m_dpy, req.requestor, False, 0, &reply);
    XFlush(m_dpy);
}

std::optional<CString> CX11Display::GetClipboardText()
{
    // Our own text needs no trip through the server and no conversion.
    if (m_ownClipboard)
        return CString(m_clipboard.c_str(), static_cast<int>(m_clipboard.size()));
    // UTF-8 comes first because STRING can carry only Latin-1 characters.
    for (Atom target : {m_atoms->utf8String, static_cast<Atom>(XA_STRING)}) {
        // Removes what an earlier transfer may have left, so that old data cannot be read as the
        // new answer.
        XDeleteProperty(m_dpy, m_helper, m_atoms->transfer);
        XConvertSelection(m_dpy, m_atoms->clipboard, target, m_atoms->transfer, m_helper, CurrentTime);
        auto deadline = std::chrono::steady_clock::now() + kSelectionTimeout;
        std::optional<XSelectionEvent> answer;
        // Other events keep arriving meanwhile: they are translated and queued.
        while (!answer) {
            // The rest is cut to whole milliseconds, so less than one millisecond left counts as
            // expired.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitForConnection(left))
                break;
            while (!answer && XPending(m_dpy)) {
                XEvent xev;
                XNextEvent(m_dpy, &xev);
                // A drop's SelectionNotify names the target window as requestor, not m_helper, so
                // it goes on to Translate like other events.
                if (xev.type == SelectionNotify && xev.xselection.requestor == m_helper &&
                    xev.xselection.selection == m_atoms->clipboard)
                    answer = xev.xselection;
                else
                    Translate(xev);
            }
        }
        if (!answer)
            return std::nullopt;  // the owner never answered
        // A refusal also arrives when nobody owns the clipboard; after the second one the loop
        // ends and the result is empty. Silence, by contrast, ends the search at once.
        if (answer->property == None)
            continue;  // this target is refused: try the next
        std::string data;
        unsigned long type = 0;
        bool ok = ReadProperty(m_helper, m_atoms->transfer, &data, &type);
        XDeleteProperty(m_dpy, m_helper, m_atoms->transfer);
        if (!ok || type == m_atoms->incr)
            return std::nullopt;  // too large for us
        // Decoding follows the type the owner actually wrote, not the target asked for; whatever
        // is not STRING is read as UTF-8.
        std::string text = type == XA_STRING ? x11text::Latin1ToCp1252(data) : Utf8ToCp1252(data);
        return CString(text.c_str(), static_cast<int>(text.size()));
    }
    return std::nullopt;
}

// Keeps the flag and the window property in step: the property tells drag sources that the window
// takes part, the flag decides the answers in HandleDnd.
void CX11Display::AcceptFiles(WindowId window, bool accept)
{
    Window* w = Find(window);
    if (!w)
        return;
    w->acceptFiles = accept;
    if (accept) {
        // Must be as wide as a long, because Xlib reads format 32 data in longs; passing the
        // address of the int constant would not do.
        Atom version = kXdndVersion;
        XChangeProperty(m_dpy, w->xid, m_atoms->xdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(m_dpy, w->xid, m_atoms->xdndAware);
    }
    XFlush(m_dpy);
}

// Tells the source how the drop ended, but only if one has begun, which the deadline shows. The
// drag state is cleared either way, so the next XdndEnter is accepted.
void CX11Display::FinishDrop(bool accepted)
{
    if (m_dndSource && m_dropDeadline) {
        XEvent msg{};
        msg.xclient.type = ClientMessage;
        msg.xclient.display = m_dpy;
        msg.xclient.window = m_dndSource;
        msg.xclient.message_type = m_atoms->xdndFinished;
        msg.xclient.format = 32;
        // The target may have been destroyed since the drop; the message then carries 0 for the
        // window.
        Window* w = Find(m_dndTarget);
        msg.xclient.data.l[0] = static_cast<long>(w ? w->xid : 0);
        msg.xclient.data.l[1] = accepted ? 1 : 0;
        msg.xclient.data.l[2] = accepted ? static_cast<long>(m_atoms->xdndActionCopy) : 0;
        XSendEvent(m_dpy, m_dndSource, False, NoEventMask, &msg);
        XFlush(m_dpy);
    }
    m_dropDeadline.reset();
    m_dndSource = 0;
    m_dndTarget = 0;
}

// Handles both halves of a drag: the source's client messages, and the SelectionNotify that brings
// the file list requested on XdndDrop. The normal order is enter, position, drop, SelectionNotify.
void CX11Display::HandleDnd(XEvent& xev)
{
    const Atoms& a = *m_atoms;
    if (xev.type == SelectionNotify) {
        Window* w = Find(m_dndTarget);
        // An answer that comes after the drop has ended, or for a different window, is ignored.
        if (!m_dropDeadline || !w || xev.xselection.requestor != w->xid)
            return;
        std::vector<CString> files;
        if (xev.xselection.property != None) {
            std::string data;
            unsigned long type = 0;
            if (ReadProperty(w->xid, xev.xselection.property, &data, &type) && type != a.incr)
                files = x11text::DroppedFiles(data);
            // The property is deleted whether or not it could be read, so nothing stays behind on
            // the window.
            XDeleteProperty(m_dpy, w->xid, xev.xselection.property);
        }
        if (!files.empty()) {
            Event e;
            e.kind = EventKind::DropFiles;
            e.window = w->id;
            e.pt = m_dndPoint;
            e.files = std::move(files);
            Push(std::move(e));
        }
        FinishDrop(!m_events.empty() && m_events.back().kind == EventKind::DropFiles);
        return;
    }
    const XClientMessageEvent& m = xev.xclient;
    Window* w = FindX(m.window);
    if (!w || m.format != 32)
        return;
    auto source = static_cast<::Window>(m.data.l[0]);
    if (m.message_type == a.xdndEnter) {
        if (m_dropDeadline)
            return;  // one drop at a time
        m_dndSource = source;
        m_dndTarget = w->id;
    } else if (m.message_type == a.xdndPosition) {
        // Only the source that entered last is followed, and not once its drop is under way.
        if (source != m_dndSource || m_dropDeadline)
            return;
        m_dndTarget = w->id;
        long packed = m.data.l[2];
        // The message packs root coordinates, x in the high 16 bits and y in the low 16. With
        // 0x01F400C8, that is (500, 200), and a client area at (100, 50), the stored point is
        // (400, 150).
        m_dndPoint = CPoint(static_cast<int>((packed >> 16) & 0xFFFF) - w->client.left,
                            static_cast<int>(packed & 0xFFFF) - w->client.top);
        XEvent reply{};
        reply.xclient.type = ClientMessage;
        reply.xclient.display = m_dpy;
        reply.xclient.window = source;
        reply.xclient.message_type = a.xdndStatus;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(w->xid);
        reply.xclient.data.l[1] = w->acceptFiles ? 1 : 0;
        reply.xclient.data.l[4] = w->acceptFiles ? static_cast<long>(a.xdndActionCopy) : 0;
        XSendEvent(m_dpy, source, False, NoEventMask, &reply);
        XFlush(m_dpy);
    } else if (m.message_type == a.xdndLeave) {
        if (source == m_dndSource && !m_dropDeadline)
            m_dndSource = 0, m_dndTarget = 0;
    } else if (m.message_type == a.xdndDrop) {
        if (source != m_dndSource || m_dropDeadline)
            return;
        m_dndTarget = w->id;
        // Set before the acceptance test, because FinishDrop sends its message only while a
        // deadline exists.
        m_dropDeadline = std::chrono::steady_clock::now() + kDropTimeout;
        if (!w->acceptFiles) {
            FinishDrop(false);
            return;
        }
        // The target window is the requestor, which lets the SelectionNotify branch match the
        // answer; the time stamp comes from the drop message.
        XConvertSelection(m_dpy, a.xdndSelection, a.uriList, a.transfer, w->xid, static_cast<Time>(m.data.l[2]));
        XFlush(m_dpy);
    }
}

}  // namespace display
