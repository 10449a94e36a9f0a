// The edit control: single and multi-line text with a selection, a text limit, digits only
// (ES_NUMBER), one level of undo and the clipboard keys (Ctrl+C/X/V/Z/A, Shift+Del, Shift+Ins,
// Ctrl+Ins). A multi-line edit scrolls up and down by lines as shown (wrapped lines count): the
// caret is kept in view, its own bar (WS_VSCROLL) and the wheel scroll it, and without
// ES_AUTOVSCROLL the user cannot add lines past its height.
#include "platform/ui/ControlsInternal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace ui::controls {
namespace {

// The largest limit that can be set. EM_LIMITTEXT stores it for 0 and cuts larger requests down to
// it, so m_limit stays within an int.
constexpr int kNoLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

// Messages enter through Proc, and every edit of the text except WM_SETTEXT and undo goes through
// ReplaceSel, which checks it, saves the undo state, stores the text and calls Changed to scroll,
// redraw and notify. Caret moves go through MoveCaret instead. Lines are not cached: Lines works
// them out from the text, font and width whenever they are needed, so only m_firstLine has to be
// brought back into range, which Redraw does. Notifications can destroy the window, so code that
// goes on to use it afterwards asks IsWindow first.
class EditControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        DWORD style = StyleOf(h);
        bool multi = (style & ES_MULTILINE) != 0;
        switch (m) {
        case WM_GETDLGCODE: {
            // A single-line edit asks for characters and arrows only, which leaves Enter, Tab and
            // Esc to the dialog.
            UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if (multi) {
                // Enter (without ES_WANTRETURN), Tab and Esc still belong to the dialog.
                code |= DLGC_WANTALLKEYS;
                const auto* msg = reinterpret_cast<const MSG*>(lp);
                if (msg && msg->message == WM_KEYDOWN &&
                    (wp == VK_TAB || wp == VK_ESCAPE || (wp == VK_RETURN && !(style & ES_WANTRETURN))))
                    code &= ~DLGC_WANTALLKEYS;
            }
            return code;
        }
        // Replaces everything without the limit, case or digit rules of ReplaceSel. The new text
        // counts as unmodified, and the undo state is dropped because its offsets and text belong
        // to the old contents.
        case WM_SETTEXT: {
            LPCSTR s = reinterpret_cast<LPCSTR>(lp);
            CString text = s ? s : "";
            if (!multi)
                text = FirstLine(text);
            SetTextOf(h, text);
            m_anchor = m_caret = 0;
            m_firstLine = 0;
            m_canUndo = false;
            m_modified = false;
            Redraw(h);
            if (!multi)
                Notify(h, EN_CHANGE);
            return TRUE;
        }
        case EM_GETSEL: {
            int a = std::min(m_anchor, m_caret);
            int b = std::max(m_anchor, m_caret);
            if (wp)
                *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
            if (lp)
                *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
            // The packed result holds only 16 bits for each end, so positions above 65535 are
            // complete only through the two pointers.
            return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
        }
        case EM_SETSEL: {
            int len = TextOf(h).GetLength();
            int a = static_cast<int>(static_cast<INT_PTR>(wp));
            int b = static_cast<int>(lp);
            // Ends the run of typed characters, so the next one starts a new undo step even if the
            // caret comes back to the same place.
            m_typing = false;
            if (a < 0) {
                // Removes the selection, leaving the caret where it is.
                m_anchor = m_caret;
            } else {
                // A negative or too large end means the end of the text: 0 and -1 select
                // everything. The view does not follow the caret here; EM_SCROLLCARET does that.
                if (b < 0 || b > len)
                    b = len;
                m_anchor = std::clamp(a, 0, len);
                m_caret = std::clamp(b, 0, len);
            }
            Redraw(h);
            return 0;
        }
        case EM_REPLACESEL: {
            LPCSTR s = reinterpret_cast<LPCSTR>(lp);
            // A change made by the program passes the read-only, digits-only and height checks,
            // but the text limit and the case styles still apply to it, and it can be undone.
            ReplaceSel(h, s ? s : "", false);
            return 0;
        }
        case EM_LIMITTEXT:
            // The limit only holds back later insertions. Text that is already longer stays as it
            // is.
            m_limit = wp == 0 ? kNoLimit : static_cast<int>(std::min<WPARAM>(wp, kNoLimit));
            return 0;
        case EM_GETLIMITTEXT:
            return m_limit;
        case EM_CANUNDO:
            return m_canUndo;
        case EM_UNDO:
        case WM_UNDO:
            return Undo(h);
        case EM_EMPTYUNDOBUFFER:
            m_canUndo = false;
            return 0;
        case EM_GETMODIFY:
            return m_modified;
        case EM_SETMODIFY:
            m_modified = wp != 0;
            return 0;
        case EM_SETREADONLY:
            if (WindowData* w = Data(h))
                w->style = wp ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
            Redraw(h);
            return TRUE;
        case EM_SETPASSWORDCHAR:
            m_password = static_cast<char>(wp);
            Redraw(h);
            return 0;
        case EM_GETLINECOUNT:
            return multi ? static_cast<LRESULT>(LinesNow(h).size()) : 1;
        case EM_LINEINDEX: {
            int line = static_cast<int>(static_cast<INT_PTR>(wp));
            if (!multi)
                return line <= 0 ? 0 : -1;
            std::vector<Line> lines = LinesNow(h);
            // A negative index asks for the line with the caret. An index past the last line gives
            // -1.
            if (line < 0)
                line = static_cast<int>(LineOf(lines, m_caret));
            return line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)].start : -1;
        }
        case EM_LINEFROMCHAR: {
            if (!multi)
                return 0;
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            // A negative position asks for the line where the selection starts, and positions past
            // the end count as the end of the text.
            if (i < 0)
                i = SelStart();
            return static_cast<LRESULT>(LineOf(LinesNow(h), std::min(i, TextOf(h).GetLength())));
        }
        case EM_LINELENGTH: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            if (!multi)
                return i < 0 ? TextOf(h).GetLength() - (SelEnd() - SelStart()) : TextOf(h).GetLength();
            std::vector<Line> lines = LinesNow(h);
            int len = TextOf(h).GetLength();
            if (i >= 0) {
                const Line& line = lines[LineOf(lines, std::min(i, len))];
                return line.end - line.start;
            }
            // The characters outside the selection on the lines it touches.
            const Line& first = lines[LineOf(lines, SelStart())];
            const Line& last = lines[LineOf(lines, SelEnd())];
            // For "abcdef", a line break and "ghij" with 2 to 10 selected, this is 2 characters
            // before the selection and 2 after it, so 4. The maximum with 0 covers a selection
            // that ends inside a line break, past last.end.
            return (SelStart() - first.start) + std::max(0, last.end - SelEnd());
        }
        case EM_GETLINE: {
            auto* buffer = reinterpret_cast<char*>(lp);
            if (!buffer)
                return 0;
            WORD room = 0;
            // The first WORD of the buffer holds its size in characters and is overwritten by the
            // text, so it is read first. It is copied out because the buffer need not be aligned
            // for a WORD.
            std::memcpy(&room, buffer, sizeof room);
            const CString& t = TextOf(h);
            int from = 0;
            int to = t.GetLength();
            if (multi) {
                std::vector<Line> lines = LinesNow(h);
                auto line = static_cast<size_t>(wp);
                if (line >= lines.size())
                    return 0;
                from = lines[line].start;
                to = lines[line].end;
            }
            // Copies what fits and adds no terminating zero; the caller has to use the returned
            // count.
            int n = std::min<int>(room, to - from);
            if (n > 0)
                std::memcpy(buffer, static_cast<LPCSTR>(t) + from, static_cast<size_t>(n));
            return n;
        }
        case EM_GETFIRSTVISIBLELINE:
            return multi ? m_firstLine : FirstVisibleChar(h);
        case EM_LINESCROLL:
            if (!multi)
                return FALSE;
            ScrollLines(h, m_firstLine + static_cast<int>(lp));
            return TRUE;
        case EM_SCROLL: {
            if (!multi)
                return FALSE;
            int before = m_firstLine;
            if (!ScrollBy(h, static_cast<UINT>(wp)))
                return FALSE;
            // Redraw has put m_firstLine in range by now, so the difference is the number of lines
            // really scrolled, which is 0 at either end of the text.
            return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(m_firstLine - before), TRUE));
        }
        case EM_SCROLLCARET:
            KeepCaretVisible(h);
            Redraw(h);
            return TRUE;
        case WM_VSCROLL:
            // From the edit's own bar.
            if (!multi || lp)
                return 0;
            Notify(h, EN_VSCROLL);
            // The parent may have destroyed the edit while handling EN_VSCROLL.
            if (IsWindow(h))
                ScrollBy(h, LOWORD(static_cast<DWORD>(wp)));
            return 0;
        case WM_MOUSEWHEEL: {
            if (!multi)
                return ::DefWindowProc(h, m, wp, lp);
            // Three lines a notch; parts of a notch add up.
            m_wheel += GET_WHEEL_DELTA_WPARAM(wp);
            // Two movements of 80 with a WHEEL_DELTA of 120 add up to 160: one notch is taken and
            // 40 is kept. The division rounds towards zero, so movement in the other direction
            // adds up in the same way.
            int notches = m_wheel / WHEEL_DELTA;
            m_wheel -= notches * WHEEL_DELTA;
            if (notches) {
                Notify(h, EN_VSCROLL);
                // A positive movement turns the wheel away from the user and shows earlier lines,
                // hence the minus sign.
                if (IsWindow(h))
                    ScrollLines(h, m_firstLine - 3 * notches);
            }
            return 0;
        }
        case WM_SIZE:
            // A new width can change the wrapping and a new height the number of rows, so the same
            // first line is set again to bring it into range and update the bar.
            if (multi)
                ScrollLines(h, m_firstLine);
            return ::DefWindowProc(h, m, wp, lp);
        case WM_CUT:
            // In a read-only edit the copy is still made, and ReplaceSel then refuses the removal
            // with a beep. In a password edit nothing is copied, but the selection is removed.
            Copy(h);
            ReplaceSel(h, "", true);
            return 0;
        case WM_COPY:
            Copy(h);
            return 0;
        case WM_PASTE:
            if (auto text = AfxGetClipboardText())
                ReplaceSel(h, *text, true);
            return 0;
        case WM_CLEAR:
            ReplaceSel(h, "", true);
            return 0;
        case WM_KEYDOWN:
            KeyDownMsg(h, static_cast<UINT>(wp));
            return 0;
        case WM_CHAR:
            Char(h, static_cast<char>(wp));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            ::SetFocus(h);
            // The focus change runs handlers of both windows, and one of them may have destroyed
            // this edit.
            if (!IsWindow(h))
                return 0;
            // A double click selects the whole text, not a word, and starts no drag.
            if (m == WM_LBUTTONDBLCLK) {
                m_anchor = 0;
                m_caret = TextOf(h).GetLength();
            } else {
                m_caret = HitTest(h, CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
                // With Shift held the anchor stays, so the click extends the existing selection.
                if (!(wp & MK_SHIFT))
                    m_anchor = m_caret;
                // Dragging with the button held extends the selection.
                m_typing = false;
                m_dragging = true;
                ::SetCapture(h);
            }
            Redraw(h);
            return 0;
        case WM_MOUSEMOVE: {
            if (!m_dragging || !(wp & MK_LBUTTON))
                return 0;
            // Past the top or bottom the text scrolls one line towards the mouse.
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // Limits the mouse to one pixel above the top row or the first pixel below the last
            // whole row. HitTest then finds a line just outside the view, and MoveCaret scrolls by
            // that one line however far away the mouse is.
            pt.y = std::clamp(pt.y, kMargin - 1, kMargin + Rows(h) * kItemHeight);
            MoveCaret(h, HitTest(h, pt), true);
            return 0;
        }
        case WM_LBUTTONUP:
            // Releasing only its own capture leaves that of another window alone. The release also
            // sends WM_CAPTURECHANGED, which clears m_dragging as well.
            if (m_dragging && ::GetCapture() == h)
                ::ReleaseCapture();
            m_dragging = false;
            return 0;
        case WM_CAPTURECHANGED:
            m_dragging = false;
            return 0;
        case WM_SETFOCUS:
            m_focused = true;
            Redraw(h);
            Notify(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            m_focused = false;
            Redraw(h);
            Notify(h, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            Redraw(h);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the background itself, so erasing it first would only cause flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    // Cuts the text at the first CR or LF, which keeps line breaks out of a single-line edit. Text
    // that begins with a break becomes empty.
    static CString FirstLine(const CString& text)
    {
        int cut = text.GetLength();
        for (int i = 0; i < text.GetLength(); ++i)
            if (text[i] == '\r' || text[i] == '\n') {
                cut = i;
                break;
            }
        return text.Left(cut);
    }

    int SelStart() const { return std::min(m_anchor, m_caret); }
    int SelEnd() const { return std::max(m_anchor, m_caret); }

    // Replaces the selection with text as the user typed or pasted it (fromUser: read-only,
    // digits-only and the limit apply and a refusal beeps).
    void ReplaceSel(HWND h, CString text, bool fromUser, bool typing = false)
    {
        // The checks run in a fixed order: those that refuse the text come first, then the case
        // change, the limit and the height. Nothing is stored until all have passed, so a refused
        // edit leaves text, selection and undo state alone.
        DWORD style = StyleOf(h);
        if (fromUser && (style & ES_READONLY)) {
            MessageBeep(MB_SIMPLEBEEP);
            return;
        }
        if (!(style & ES_MULTILINE))
            text = FirstLine(text);
        if (fromUser && (style & ES_NUMBER)) {
            // One character that is not a digit refuses the whole text; a paste of "12a" inserts
            // nothing. Empty text passes, so deleting still works.
            for (int i = 0; i < text.GetLength(); ++i)
                if (text[i] < '0' || text[i] > '9') {
                    MessageBeep(MB_SIMPLEBEEP);
                    return;
                }
        }
        if (style & ES_UPPERCASE)
            text.MakeUpper();
        else if (style & ES_LOWERCASE)
            text.MakeLower();
        const CString old = TextOf(h);
        int a = SelStart();
        int b = SelEnd();
        // The selected characters are about to go and do not count. With a limit of 10, a text of
        // 9 and 2 selected, room is 3, and a paste of 5 characters is cut to its first 3. Text
        // already over the limit makes room negative.
        int room = m_limit - (old.GetLength() - (b - a));
        if (room < text.GetLength()) {
            text = text.Left(std::max(0, room));
            Notify(h, EN_MAXTEXT);
            if (!IsWindow(h))
                return;
            // With a selection the edit goes on even when no new character fits, and the selected
            // text is then just removed.
            if (text.IsEmpty() && a == b)
                return;
        }
        if (text.IsEmpty() && a == b)
            return;
        // Without ES_AUTOVSCROLL the user may not add lines past the edit's height.
        if (fromUser && (style & ES_MULTILINE) && !(style & ES_AUTOVSCROLL)) {
            CDC dc;
            CBitmap scratch;
            MeasuringDC(h, &dc, &scratch);
            size_t after = Lines(h, dc, old.Left(a) + text + old.Mid(b)).size();
            // Both conditions are needed: a text that is already too tall, because the program set
            // it, can still be edited as long as the change adds no line.
            if (after > static_cast<size_t>(Rows(h)) && after > Lines(h, dc, old).size()) {
                Notify(h, EN_MAXTEXT);
                return;
            }
        }
        // Characters typed one after another are one step of undo.
        bool continues = typing && m_typing && m_canUndo && a == b && a == m_typedEnd;
        // Typing "abc" into an empty edit saves the empty text at "a" only; "b" and "c" each start
        // where the last one ended, so one undo removes all three. A caret move, a paste or a
        // deletion in between breaks the run.
        if (!continues) {
            m_undoText = old;
            m_undoAnchor = m_anchor;
            m_undoCaret = m_caret;
            m_canUndo = true;
        }
        SetTextOf(h, old.Left(a) + text + old.Mid(b));
        // The caret ends up behind the inserted text with nothing selected.
        m_anchor = m_caret = a + text.GetLength();
        m_typing = typing;
        m_typedEnd = m_caret;
        m_modified = true;
        Changed(h);
    }

    // Runs after the text and caret are set, since the lines are measured from the stored text.
    // EN_UPDATE may destroy the window, so EN_CHANGE follows only if it still exists.
    void Changed(HWND h)
    {
        KeepCaretVisible(h);
        Redraw(h);
        Notify(h, EN_UPDATE);
        if (IsWindow(h))
            Notify(h, EN_CHANGE);
    }

    BOOL Undo(HWND h)
    {
        if (!m_canUndo)
            return FALSE;
        // One level that toggles: undoing again redoes.
        CString now = TextOf(h);
        int anchor = m_anchor;
        int caret = m_caret;
        // The next typed character must save a new undo state and not join the run that was just
        // undone.
        m_typing = false;
        SetTextOf(h, m_undoText);
        m_anchor = m_undoAnchor;
        m_caret = m_undoCaret;
        // The state before the undo takes the place of the saved one and m_canUndo stays set,
        // which is what makes a second undo redo the change.
        m_undoText = now;
        m_undoAnchor = anchor;
        m_undoCaret = caret;
        m_modified = true;
        Changed(h);
        return TRUE;
    }

    void Copy(HWND h)
    {
        // Masked text never reaches the clipboard, and an empty selection leaves the clipboard's
        // contents alone.
        if ((StyleOf(h) & ES_PASSWORD) || m_password || SelStart() == SelEnd())
            return;
        AfxSetClipboardText(TextOf(h).Mid(SelStart(), SelEnd() - SelStart()));
    }

    void MoveCaret(HWND h, int to, bool extend)
    {
        m_typing = false;
        // Callers may pass positions just outside the text, such as -1 for Left at the start; they
        // are brought into range here.
        m_caret = std::clamp(to, 0, TextOf(h).GetLength());
        if (!extend)
            m_anchor = m_caret;
        KeepCaretVisible(h);
        Redraw(h);
    }

    // One line as shown: [start, end) of the text, and where the next line starts (end itself after
    // a wrap, past the line break otherwise, -1 after the last line).
    struct Line {
        int start;
        int end;
        int next;
    };

    // A DC that measures in the control's font, with or without a screen.
    static void MeasuringDC(HWND h, CDC* dc, CBitmap* scratch)
    {
        // The one-pixel bitmap only gives the DC a surface to work on. It belongs to the caller,
        // who keeps it for as long as the DC measures.
        scratch->CreateBitmap(1, 1);
        dc->AttachSurface(scratch);
        if (WindowData* w = Data(h); w && w->font)
            dc->SelectObject(w->font);
    }

    // The lines as shown: a multi-line edit without ES_AUTOHSCROLL wraps words at its width (a word
    // wider than the edit is broken where it no longer fits).
    std::vector<Line> Lines(HWND h, CDC& dc, const CString& t) const
    {
        DWORD style = StyleOf(h);
        bool wrap = (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL);
        int width = ClientOf(h).Width() - 2 * kMargin;
        std::vector<Line> lines;
        int start = 0;
        for (;;) {
            // The outer loop takes one line of the text at a time and the inner one splits it into
            // shown lines. Empty text still gives one line, {0, 0, -1}, so the result is never
            // empty and callers can use size() - 1.
            int end = LineEnd(t, start);
            int s = start;
            // Without the test for a positive width, an edit too narrow for its margins would get
            // a line for each character.
            while (wrap && width > 0 && s < end && dc.GetTextExtent(t.Mid(s, end - s)).cx > width) {
                int fit = s + 1;  // at least one character a line
                while (fit < end && dc.GetTextExtent(t.Mid(s, fit + 1 - s)).cx <= width)
                    ++fit;
                // Looks back from the last character that fits for a space to break after. If 5
                // characters of "aaa bbb" fit, fit is 5 and the space at 3 gives brk 4, so the
                // lines are {0, 4, 4} and {4, 7, -1}. Without a space the word is broken at fit.
                int brk = fit;
                for (int k = fit; k > s + 1; --k)
                    if (t[k - 1] == ' ') {
                        brk = k;
                        break;
                    }
                // Spaces that end the line stay on it.
                while (brk < end && t[brk] == ' ')
                    ++brk;
                lines.push_back({s, brk, brk});
                s = brk;
            }
            // A CR takes the character after it along as one break. A break at the very end still
            // leads to another, empty line: "ab" with CR LF gives {0, 2, 4} and {4, 4, -1}, so the
            // caret has a line to stand on.
            int next = end < t.GetLength() ? end + (t[end] == '\r' && end + 1 < t.GetLength() ? 2 : 1) : -1;
            lines.push_back({s, end, next});
            if (next < 0)
                break;
            start = next;
        }
        return lines;
    }

    // The line holding pos, its line break included (at a wrap, the caret belongs to the line after it).
    static size_t LineOf(const std::vector<Line>& lines, int pos)
    {
        // For "ab", CR LF, "cd" the first line has next 4: positions 0 to 3 are on it, and 4 is on
        // the second. The last line has next -1 and takes everything that is left.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].next < 0 || pos < lines[i].next)
                return i;
        return 0;
    }

    int LineEnd(const CString& t, int pos) const
    {
        while (pos < t.GetLength() && t[pos] != '\r' && t[pos] != '\n')
            ++pos;
        return pos;
    }

    void KeyDownMsg(HWND h, UINT vk)
    {
        const CString t = TextOf(h);
        bool shift = KeyDown(VK_SHIFT);
        bool ctrl = KeyDown(VK_CONTROL);
        switch (vk) {
        case VK_LEFT:
            // Without Shift, an arrow key first collapses a selection to the end it points to and
            // moves no further.
            if (!shift && m_anchor != m_caret)
                MoveCaret(h, SelStart(), false);
            else
                MoveCaret(h, m_caret > 0 && t[m_caret - 1] == '\n' && m_caret > 1 && t[m_caret - 2] == '\r' ? m_caret - 2 : m_caret - 1, shift);
            break;
        case VK_RIGHT:
            if (!shift && m_anchor != m_caret)
                MoveCaret(h, SelEnd(), false);
            else
                MoveCaret(h, m_caret < t.GetLength() && t[m_caret] == '\r' ? m_caret + 2 : m_caret + 1, shift);
            break;
        case VK_HOME:
        case VK_END:
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (ctrl && (vk == VK_HOME || vk == VK_END)) {
                MoveCaret(h, vk == VK_HOME ? 0 : t.GetLength(), shift);
                break;
            }
            // In a single-line edit Up, Down and the page keys do nothing.
            if (!(StyleOf(h) & ES_MULTILINE) && vk != VK_HOME && vk != VK_END)
                break;
            CDC dc;
            CBitmap scratch;
            MeasuringDC(h, &dc, &scratch);
            std::vector<Line> lines = Lines(h, dc, t);
            size_t at = LineOf(lines, m_caret);
            const Line& line = lines[at];
            if (vk == VK_HOME || vk == VK_END) {
                MoveCaret(h, vk == VK_HOME ? line.start : line.end, shift);
                break;
            }
            // The column is counted in characters, not in width, and taken anew from the caret at
            // each key press, so passing through a short line shortens it.
            int column = m_caret - line.start;
            // Page Up and Page Down move by the lines shown, and the view with them.
            bool page = vk == VK_PRIOR || vk == VK_NEXT;
            auto step = static_cast<size_t>(page ? Rows(h) : 1);
            bool up = vk == VK_UP || vk == VK_PRIOR;
            // The indexes are unsigned, so the step up is cut to at before the subtraction;
            // otherwise it would wrap around to a huge number.
            size_t to = up ? at - std::min(at, step) : std::min(at + step, lines.size() - 1);
            // The value may lie past the last possible first line. MoveCaret below brings the
            // caret into view and Redraw limits the rest.
            if (page)
                m_firstLine = up ? std::max(0, m_firstLine - Rows(h)) : m_firstLine + Rows(h);
            int target = to == at ? m_caret : std::min(lines[to].start + column, lines[to].end);
            // At a wrap the end of a line is the start of the next: stay before the last character.
            if (to != at && target == lines[to].end && lines[to].next == lines[to].end && target > lines[to].start)
                --target;
            MoveCaret(h, target, shift);
            break;
        }
        case VK_DELETE:
            if (shift) {
                ::SendMessage(h, WM_CUT, 0, 0);
            } else {
                // With nothing selected, the character after the caret, or a whole CR LF pair,
                // becomes the selection that ReplaceSel removes. At the end of the text there is
                // none, and ReplaceSel returns at once.
                if (m_anchor == m_caret && m_caret < t.GetLength())
                    m_caret = t[m_caret] == '\r' ? std::min(m_caret + 2, t.GetLength()) : m_caret + 1;
                ReplaceSel(h, "", true);
            }
            break;
        case VK_INSERT:
            if (ctrl)
                ::SendMessage(h, WM_COPY, 0, 0);
            else if (shift)
                ::SendMessage(h, WM_PASTE, 0, 0);
            break;
        default:
            break;
        }
    }

    void Char(HWND h, char ch)
    {
        // Characters from 128 on would be negative as a signed char and be dropped below as
        // control characters.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 1:  // Ctrl+A
            m_anchor = 0;
            m_caret = TextOf(h).GetLength();
            Redraw(h);
            return;
        // The clipboard and undo keys are sent as messages, so they take the same path through the
        // window procedure as a request from outside.
        case 3: ::SendMessage(h, WM_COPY, 0, 0); return;
        case 22: ::SendMessage(h, WM_PASTE, 0, 0); return;
        case 24: ::SendMessage(h, WM_CUT, 0, 0); return;
        case 26: ::SendMessage(h, WM_UNDO, 0, 0); return;
        case '\b': {
            const CString t = TextOf(h);
            // Extends the anchor back over one character or a whole CR LF pair to make the
            // selection to remove. At the start of the text nothing is selected and nothing
            // happens.
            if (m_anchor == m_caret && m_caret > 0)
                m_anchor = m_caret >= 2 && t[m_caret - 1] == '\n' && t[m_caret - 2] == '\r' ? m_caret - 2 : m_caret - 1;
            if (m_anchor != m_caret)
                ReplaceSel(h, "", true);
            return;
        }
        case '\r':
            // Enter is not passed as typing, so it is an undo step of its own and the characters
            // after it start another.
            if (StyleOf(h) & ES_MULTILINE)
                ReplaceSel(h, "\r\n", true);
            return;
        default:
            if (c < 32 || c == 127)
                return;
            // The only call that passes typing as true, which lets consecutive characters share an
            // undo step.
            ReplaceSel(h, CString(ch, 1), true, true);
        }
    }

    CString Shown(HWND h) const
    {
        const CString& t = TextOf(h);
        // A character set with EM_SETPASSWORDCHAR comes before the '*' of ES_PASSWORD. The mask
        // has the same length as the text, so caret and selection offsets fit both.
        char mask = m_password ? m_password : ((StyleOf(h) & ES_PASSWORD) ? '*' : 0);
        return mask ? CString(mask, t.GetLength()) : t;
    }

    int HitTest(HWND h, CPoint pt)
    {
        CWnd* wnd = CWnd::FromHandle(h);
        CClientDC dc(wnd);
        CString shown = Shown(h);
        const bool multi = (StyleOf(h) & ES_MULTILINE) != 0;
        std::vector<Line> lines = Lines(h, dc, shown);
        // Above the top row is the line before the first shown.
        int shownRow = pt.y >= kMargin ? (pt.y - kMargin) / kItemHeight : -1;
        size_t row = multi ? static_cast<size_t>(std::max(0, m_firstLine + shownRow)) : 0;
        const Line& line = lines[std::min(row, lines.size() - 1)];
        int start = line.start;
        int end = line.end;
        // m_scroll is the value left by the last paint, so the position matches what is on the
        // screen.
        int x = pt.x - kMargin + m_scroll;
        for (int i = start; i < end; ++i) {
            int left = dc.GetTextExtent(shown.Mid(start, i - start)).cx;
            int right = dc.GetTextExtent(shown.Mid(start, i + 1 - start)).cx;
            // The nearer edge of a character wins. If it runs from 10 to 18, an x of 13 puts the
            // caret before it and an x of 14 goes on to the next character.
            if (x < (left + right) / 2)
                return i;
        }
        return end;
    }

    void Paint(HWND h, CDC* dc)
    {
        DWORD style = StyleOf(h);
        CRect r = ClientOf(h);
        bool enabled = IsWindowEnabled(h) != FALSE;
        PaintBackground(h, dc, (style & ES_READONLY) || !enabled ? CTLCOLOR_STATIC : CTLCOLOR_EDIT, r);
        if (!enabled)
            dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        CString shown = Shown(h);
        int a = SelStart();
        int b = SelEnd();
        bool showSel = m_focused || (style & ES_NOHIDESEL);
        // Keeps the caret in view on a single line.
        if (!(style & ES_MULTILINE)) {
            int caretX = dc->GetTextExtent(shown.Left(m_caret)).cx;
            int width = r.Width() - 2 * kMargin;
            // Scrolls only as far as needed. With a width of 100, a caret at 130 sets m_scroll to
            // 30; when the caret then goes back to 20, m_scroll becomes 20.
            if (caretX - m_scroll > width)
                m_scroll = caretX - width;
            if (caretX < m_scroll)
                m_scroll = caretX;
        } else {
            m_scroll = 0;
        }
        int y = kMargin;
        std::vector<Line> lines = Lines(h, *dc, shown);
        size_t caretLine = LineOf(lines, m_caret);
        size_t first = (style & ES_MULTILINE) ? static_cast<size_t>(m_firstLine) : 0;
        // Starts at the first visible line and also paints a last row that fits only in part.
        for (size_t li = first; li < lines.size() && y < r.bottom; ++li) {
            int start = lines[li].start;
            int end = lines[li].end;
            int x = kMargin - m_scroll;
            // Draws one piece of the line at x and moves x behind it, so the pieces have to be
            // drawn from left to right. Empty pieces are skipped.
            auto run = [&](int from, int to, bool selected) {
                if (to <= from)
                    return;
                CString piece = shown.Mid(from, to - from);
                CSize size = dc->GetTextExtent(piece);
                if (selected) {
                    dc->FillSolidRect(x, y, size.cx, kItemHeight, GetSysColor(COLOR_HIGHLIGHT));
                    COLORREF old = dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
                    dc->SetBkMode(TRANSPARENT);
                    dc->TextOut(x, y, piece);
                    dc->SetTextColor(old);
                } else {
                    dc->SetBkMode(TRANSPARENT);
                    dc->TextOut(x, y, piece);
                }
                x += size.cx;
            };
            if (showSel && a != b) {
                // The ends of the selection are limited to this line, which splits it into before,
                // selected and after. For a line from 5 to 10 and a selection from 3 to 8, the
                // pieces are 5 to 5, 5 to 8 and 8 to 10.
                run(start, std::clamp(a, start, end), false);
                run(std::clamp(a, start, end), std::clamp(b, start, end), true);
                run(std::clamp(b, start, end), end, false);
            } else {
                run(start, end, false);
            }
            if (m_focused && li == caretLine) {
                // The caret is a one-pixel bar painted with the text, so moving it needs a redraw.
                int cx = kMargin - m_scroll + dc->GetTextExtent(shown.Mid(start, m_caret - start)).cx;
                dc->FillSolidRect(cx, y, 1, kItemHeight, GetSysColor(COLOR_WINDOWTEXT));
            }
            y += kItemHeight;
        }
    }

    // The lines as shown now.
    std::vector<Line> LinesNow(HWND h) const
    {
        CDC dc;
        CBitmap scratch;
        MeasuringDC(h, &dc, &scratch);
        // Measures the masked text, as Paint does, because the mask character can be wider or
        // narrower than the real ones.
        return Lines(h, dc, Shown(h));
    }

    // Whole lines the client area shows (at least one).
    static int Rows(HWND h) { return std::max(1, (ClientOf(h).Height() - kMargin) / kItemHeight); }

    // A single-line edit: the first character not scrolled off to the left.
    int FirstVisibleChar(HWND h) const
    {
        CDC dc;
        CBitmap scratch;
        MeasuringDC(h, &dc, &scratch);
        const CString shown = Shown(h);
        int i = 0;
        // Counts the characters that end at or left of the scroll offset. One that is cut off only
        // in part counts as visible.
        while (i < shown.GetLength() && dc.GetTextExtent(shown.Left(i + 1)).cx <= m_scroll)
            ++i;
        return i;
    }

    // Multi-line: brings the caret's line into view.
    void KeepCaretVisible(HWND h)
    {
        if (!(StyleOf(h) & ES_MULTILINE))
            return;
        std::vector<Line> lines = LinesNow(h);
        int at = static_cast<int>(LineOf(lines, m_caret));
        int rows = Rows(h);
        if (at < m_firstLine)
            m_firstLine = at;
        else if (at >= m_firstLine + rows)
            m_firstLine = at - rows + 1;
    }

    // Multi-line: shows the lines from first on (the last line no higher than the bottom row).
    void ScrollLines(HWND h, int first)
    {
        // Any value may be passed, since Redraw limits it before it is used for painting.
        m_firstLine = first;
        Redraw(h);
    }

    // A scroll-bar request (SB_LINEDOWN ...); false for one the edit does not take.
    bool ScrollBy(HWND h, UINT code)
    {
        int first = m_firstLine;
        int rows = Rows(h);
        switch (code) {
        case SB_LINEUP: --first; break;
        case SB_LINEDOWN: ++first; break;
        case SB_PAGEUP: first -= rows; break;
        case SB_PAGEDOWN: first += rows; break;
        case SB_TOP: first = 0; break;
        // Far past any real line, so Redraw cuts it to the last possible first line.
        case SB_BOTTOM: first = INT_MAX / 2; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            CWnd::FromHandle(h)->GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS);
            // The position comes from the scroll bar itself because the message carries only 16
            // bits of it.
            first = si.nTrackPos;
            break;
        }
        case SB_ENDSCROLL: return true;
        default: return false;
        }
        ScrollLines(h, first);
        return true;
    }

    // Every redraw keeps the first line in range and sets a multi-line edit's own bar.
    void Redraw(HWND h)
    {
        DWORD style = StyleOf(h);
        // m_settingBar keeps a redraw that arrives while the bar is being set from setting it
        // again without end.
        if ((style & ES_MULTILINE) && !m_settingBar) {
            auto count = static_cast<int>(LinesNow(h).size());
            int rows = Rows(h);
            // With 20 lines and 8 rows the first line goes up to 12, which leaves no empty rows
            // below the text. When everything fits it is 0.
            m_firstLine = std::clamp(m_firstLine, 0, std::max(0, count - rows));
            if (style & WS_VSCROLL) {
                // The bar stays, without a thumb, while everything fits.
                m_settingBar = true;
                SCROLLINFO si;
                si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
                si.nMin = 0;
                // A bar's highest position is nMax - nPage + 1, here count - rows, the same bound
                // that m_firstLine has above.
                si.nMax = count - 1;
                si.nPage = static_cast<UINT>(rows);
                si.nPos = m_firstLine;
                CWnd::FromHandle(h)->SetScrollInfo(SB_VERT, &si, TRUE);
                m_settingBar = false;
            }
        }
        // The qualified name is needed: this method hides the function of the same name, and a
        // plain call would recurse.
        controls::Redraw(h);
    }

    // Offsets into the text, equal when nothing is selected. The anchor is the end that stays put
    // while the selection is extended, and it can lie on either side of the caret.
    int m_anchor = 0;
    int m_caret = 0;
    int m_firstLine = 0;  // multi-line: the line shown at the top
    int m_wheel = 0;      // wheel movement short of a notch
    bool m_settingBar = false;
    bool m_dragging = false;  // the mouse selects, its button held
    int m_limit = kEditDefaultLimit;
    // Pixels scrolled off to the left in a single-line edit. Paint sets it, and for a multi-line
    // edit it is set to 0.
    int m_scroll = 0;
    bool m_focused = false;
    bool m_modified = false;
    char m_password = 0;
    bool m_canUndo = false;
    bool m_typing = false;  // the last change was a typed character
    // Where the last change left the caret. A typed character joins the undo step only if it goes
    // in exactly here.
    int m_typedEnd = 0;
    // The text and selection to go back to, valid only while m_canUndo is set.
    CString m_undoText;
    int m_undoAnchor = 0;
    int m_undoCaret = 0;
};

}  // namespace

std::shared_ptr<Control> MakeEdit(HWND) { return std::make_shared<EditControl>(); }

}  // namespace ui::controls
