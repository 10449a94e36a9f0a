// The basic controls: static, button, edit, combo box, list box and scroll bar. Each is a window class
// of the layer ("Static", "Button", "Edit", "ComboBox", "ListBox", "ScrollBar") whose procedure keeps
// the control's state, draws it through CDC and tells the parent what happened with WM_COMMAND
// notifications (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE, ...) or WM_H/VSCROLL. Before
// drawing, a control asks its parent for colours with WM_CTLCOLOR* (wParam the HDC, lParam the
// control); a non-null answer is the CBrush* that fills its background.
//
// CStatic, CButton, CEdit, CComboBox, CListBox and CScrollBar are the thin object wrappers: their
// functions send the control messages below. Controls are created with CreateWindowEx (or the
// wrapper's Create) or from a dialog template.
#pragma once

#include "platform/ui/Wnd.h"

#include <optional>

using HBRUSH = CBrush*;
using LPINT = int*;

// Creates a window of a registered class whose messages go to the class's procedure (no CWnd object
// owns it). Answers null when the class is unknown or creation fails.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, UINT nID, LPVOID lpParam = nullptr);
// Registers the control classes (done by CreateWindowEx and by dialogs; harmless to repeat).
void AfxRegisterControlClasses();

// WM_CTLCOLOR kinds (the nCtlColor of OnCtlColor).
constexpr UINT CTLCOLOR_MSGBOX = 0;
// PaintBackground adds the kind to WM_CTLCOLORMSGBOX to get the message, so these values must keep
// the order of the messages. This kind and CTLCOLOR_LISTBOX default to the window colours; the
// other kinds default to the button colours.
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// WM_GETDLGCODE answers.
constexpr UINT DLGC_WANTARROWS = 0x0001;
// The answers are flags and may be combined: wanting arrows and characters is 0x0001 | 0x0080 =
// 0x0081.
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
// The same bit as DLGC_WANTALLKEYS, so a dialog can't tell from the answer which of the two names
// a control used.
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Static styles.
constexpr DWORD SS_LEFT = 0x0000;
// The type values up to SS_ETCHEDFRAME are numbers, not flags: SS_ICON (3) has the bits of
// SS_CENTER and SS_RIGHT together. Mask with SS_TYPEMASK and compare for equality.
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_SIMPLE = 0x000B;
constexpr DWORD SS_OWNERDRAW = 0x000D;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_ETCHEDHORZ = 0x0010;
constexpr DWORD SS_ETCHEDVERT = 0x0011;
constexpr DWORD SS_ETCHEDFRAME = 0x0012;
// Five bits wide because the etched types start at 0x10. For example 0x0112 is SS_NOTIFY with type
// 0x12, SS_ETCHEDFRAME; a four-bit mask would read it as SS_RIGHT.
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_REALSIZEIMAGE = 0x0800;
// Carries the icon in wParam, while STM_SETIMAGE carries the picture's kind in wParam and the
// picture in lParam. Mixing the two layouts would pass a kind where a pointer is expected.
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT STN_CLICKED = 0;
constexpr UINT STN_DBLCLK = 1;

// Button styles, messages and notifications.
constexpr DWORD BS_PUSHBUTTON = 0x0;
// Button types are numbers in the low four bits: BS_AUTOCHECKBOX (3) contains the bits of both
// BS_DEFPUSHBUTTON and BS_CHECKBOX but is neither. Testing a single bit would mistake one type for
// another.
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
// Isolates the type from the flags above it: 0x4003 & 0xF is 3, an automatic check box that also
// has BS_NOTIFY.
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_LEFTTEXT = 0x20;
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
// Equal to BS_LEFT | BS_RIGHT, so compare both bits at once; testing for BS_LEFT alone also
// matches centred text.
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;
// The button state keeps the check value in its two low bits and adds flags from here up: 5 is a
// checked button that is also pushed. Mask with 3 before comparing with the check values.
constexpr int BST_PUSHED = 4;
constexpr int BST_FOCUS = 8;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;

// Edit styles, messages and notifications.
constexpr DWORD ES_LEFT = 0x0000;
// Alignment is a number in the two low bits; the styles from ES_MULTILINE on are separate flags
// that may be combined with it.
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
// Matters in a dialog, where Enter otherwise goes to the default button instead of starting a new
// line.
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
// Another name for the same number, so a switch can't have a case for both.
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
// Edit codes start at 0x0100, clear of the small codes that the other controls use, but like them
// they must fit the 16-bit high word of WM_COMMAND's wParam.
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_MAXTEXT = 0x0501;
constexpr UINT EN_VSCROLL = 0x0602;
// The default and largest limit of an edit control's text.
constexpr int kEditDefaultLimit = 30000;

// Combo box styles, messages and notifications.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
// Its value contains the bits of CBS_SIMPLE and CBS_DROPDOWN. Mask the style with 3 and compare; a
// test for CBS_DROPDOWN alone also matches this kind.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
// Index 0 is a valid item, so test an answer for being negative, not for being zero. That also
// covers CB_ERRSPACE.
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
// The same number as LBN_SELCHANGE and STN_DBLCLK. A WM_COMMAND handler must know from the id or
// the window which kind of control sent a code before reading it.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT CBN_SELENDCANCEL = 10;

// List box styles, messages and notifications.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_GETSELITEMS = 0x0191;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
// Has the value of CB_ERR, and the same test for a negative answer applies. Item data is the
// exception: a stored value of -1 looks just like this error.
constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

// Scroll bars: styles, requests (LOWORD of WM_H/VSCROLL's wParam) and the scroll information.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr UINT SB_LINEUP = 0;
// Horizontal and vertical requests share their numbers; only the message, WM_HSCROLL or
// WM_VSCROLL, tells the direction. A handler for both must not decide it from the code.
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
// An instruction about how the bar behaves, not the name of a field, which is why SIF_ALL leaves
// it out.
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
// Adds up to 0x17. Code that also wants SIF_DISABLENOSCROLL must add it explicitly, giving 0x1F.
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

// Carries scroll values in both directions between a caller and a bar. The mask says which of the
// other fields count, so a field assigned without its SIF_ bit is not announced to the receiver.
struct SCROLLINFO {
    // Filled in by default, so a freshly declared structure already has the right size; clearing
    // the structure with memset would lose it.
    UINT cbSize = sizeof(SCROLLINFO);
    // Zero names no field. Set it before passing the structure to either scroll function.
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    // Unsigned, unlike the positions. Cast it to int before subtracting: 5 - nPage with a page of
    // 10 gives a huge number, not -5.
    UINT nPage = 0;
    int nPos = 0;
    // Has its own bit, SIF_TRACKPOS, apart from the settled position in nPos, so a drag in
    // progress can be told from where the bar last rested.
    int nTrackPos = 0;
};
using LPSCROLLINFO = SCROLLINFO*;

// The clipboard's text: an installed store first, else the display's clipboard when it shares one
// with other programs, else a store kept in the process.
class IClipboardStore {
public:
    virtual ~IClipboardStore() = default;
    // Called with the clipboard lock held, on the thread that sets the text. Calling an Afx
    // clipboard function from here would wait for that same lock.
    virtual void SetText(const CString& text) = 0;
    // An empty optional means there is no text at all; a store holding an empty string should
    // return that string instead. The lock is held during this call too.
    virtual std::optional<CString> GetText() const = 0;
};
// Keeps the bare pointer and takes no ownership, so install null before destroying the store. With
// null, a display that shares its clipboard still comes before the in-process text. Text already
// held elsewhere is not moved into the new store.
void AfxSetClipboardStore(IClipboardStore* store);  // null: the in-process store
// Writes to one place only, the first available. Text put in a store is thus not found in the
// process after the store is removed; what was kept there before shows up again.
void AfxSetClipboardText(const CString& text);
// Returns a copy made under the lock, so the result stays valid when another thread sets new text.
std::optional<CString> AfxGetClipboardText();

// Keeps no state in the object: pictures are set and read by messages, so the window holds the
// only record of them.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    using CWnd::Create;
    // The default id 0xFFFF is -1 in 16 bits, customary for labels that are never looked up, so
    // several may share it. The using line above keeps the base class's Create overloads visible,
    // which this declaration would otherwise hide.
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    // SS_BITMAP and SS_ICON pictures; the static shows the object, the caller keeps it alive.
    CBitmap* SetBitmap(CBitmap* pBitmap) { return reinterpret_cast<CBitmap*>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pBitmap))); }
    // Sends the kind with the request, and the answer is cast without a check, so ask only a
    // static that shows a bitmap.
    CBitmap* GetBitmap() const { return reinterpret_cast<CBitmap*>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    HICON SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

// State stays in the window, and the object turns calls into messages. A derived class adds its
// own drawing by overriding DrawItem.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
    // Mixes the check value with the BST_PUSHED and BST_FOCUS flags. Use GetCheck for the check
    // value alone.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
    // The low 16 bits hold the button's own styles and the high ones the general window styles:
    // 0x50010003 gives 3, BS_AUTOCHECKBOX. The type must still be masked out with BS_TYPEMASK.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
    // Sent, not posted, so the click is handled before this returns. The parent's reaction may
    // already have closed the window by then.
    void Click() { SendMessage(BM_CLICK); }
    // BS_OWNERDRAW: called through reflection when the parent does not draw the button itself.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // The way reflected messages get from the parent to DrawItem. An override should pass on what
    // it doesn't handle, or owner drawing stops.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Positions are character offsets from the start of the text, and lines are counted as displayed,
// so a line number can change when the control is resized while a position does not.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Moves the caret into view unless bNoScroll is set. Callers that select text often, without
    // wanting the view to jump, should pass TRUE.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // The replacement can't be undone unless bCanUndo is passed as TRUE. With nothing selected the
    // text goes in at the caret.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
    // Sends the same message as SetLimitText but takes a signed count, so a negative number would
    // arrive as a huge limit.
    void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified)); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly))); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    // Lines as shown (wrapped lines count): the first character of a line, the line of a character
    // (-1: of the caret or the selection's start), a line's length, its text (no terminator added).
    int LineIndex(int nLine = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(nLine))); }
    int LineFromChar(int nIndex = -1) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(nIndex))); }
    int LineLength(int nLine = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(nLine))); }
    // Passes the buffer on as it is. Its first two bytes must already hold its size, or the
    // control reads whatever happens to be there as the capacity; the overload below writes them.
    int GetLine(int nIndex, LPSTR lpszBuffer) const;
    // Answers 0 for a null buffer or a size under 2. The text has no terminator, so to use it as a
    // C string pass one byte less than the buffer holds and put a zero at the returned count: with
    // 80 bytes pass 79, and for an answer of 12 set byte 12.
    int GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const;
    // The message has the arguments the other way round from this function: columns in wParam,
    // lines in lParam.
    void LineScroll(int nLines, int nChars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};

// Items are addressed by a zero-based index that shifts when items are added or removed, so don't
// keep an index across such calls.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // With CBS_SORT the item may land anywhere, so use the returned index for SetItemData instead
    // of assuming the last position.
    int AddString(LPCSTR lpszString) { return Msg(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)); }
    int InsertString(int nIndex, LPCSTR lpszString) { return Msg(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString)); }
    int DeleteString(UINT nIndex) { return Msg(CB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return Msg(CB_GETCOUNT); }
    int GetCurSel() const { return Msg(CB_GETCURSEL); }
    int SetCurSel(int nSelect) { return Msg(CB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    // The control can't know the size of the buffer. It must have room for GetLBTextLen(nIndex) +
    // 1 bytes; the CString overload sees to that itself.
    int GetLBText(int nIndex, LPSTR lpszText) const { return Msg(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)); }
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const { return Msg(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)); }
    // The search begins after nStartAfter, so pass -1 to include item 0. It matches the beginning
    // of an item, while FindStringExact needs the whole text.
    int FindString(int nStartAfter, LPCSTR lpszString) const { return Msg(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)); }
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const { return Msg(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)); }
    int SelectString(int nStartAfter, LPCSTR lpszString) { return Msg(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)); }
    // Calls SendMessage directly because Msg narrows the answer to int, which would cut a 64-bit
    // pointer stored as item data.
    DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
    // Msg will do here: the value travels full width in lParam, and only the status comes back as
    // an int.
    int SetItemData(int nIndex, DWORD_PTR dwItemData) { return Msg(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)); }
    void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(bShowIt)); }
    BOOL GetDroppedState() const { return Msg(CB_GETDROPPEDSTATE); }
    BOOL LimitText(int nMaxChars) { return Msg(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars)); }
    // nIndex -1: the selection field; otherwise a list item (each item with CBS_OWNERDRAWVARIABLE).
    int SetItemHeight(int nIndex, UINT cyItemHeight) { return Msg(CB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(cyItemHeight)); }
    int GetItemHeight(int nIndex) const { return Msg(CB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex)); }
    // Owner drawing (CBS_OWNERDRAWFIXED / VARIABLE) through reflection.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Where a derived class gives its item height. For an owner-drawn combo this may be asked
    // during creation, before code after Create has run, so it shouldn't rely on later setup.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Routes reflected messages to DrawItem and MeasureItem; override those two rather than this.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // Narrows the answer to int, which suits indexes, counts and the negative error codes, but not
    // pointers or item data.
    int Msg(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return static_cast<int>(SendMessage(m, wp, lp)); }
};

// Serves single and multiple selection alike, but the two use different calls: GetCurSel and
// SetCurSel for one item, GetSel, SetSel and GetSelItems for lists with a multiple-selection
// style.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCSTR lpszItem) { return Msg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)); }
    int InsertString(int nIndex, LPCSTR lpszItem) { return Msg(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)); }
    int DeleteString(UINT nIndex) { return Msg(LB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return Msg(LB_GETCOUNT); }
    int GetCurSel() const { return Msg(LB_GETCURSEL); }
    int SetCurSel(int nSelect) { return Msg(LB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    int GetSel(int nIndex) const { return Msg(LB_GETSEL, static_cast<WPARAM>(nIndex)); }
    // The flag goes in wParam and the index in lParam, the reverse of GetSel, which has its index
    // in wParam.
    int SetSel(int nIndex, BOOL bSelect = TRUE) { return Msg(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex); }
    int GetSelCount() const { return Msg(LB_GETSELCOUNT); }
    // The array must have room for nMaxItems ints. Size it from GetSelCount, checking first that
    // the count isn't negative, as it is for a single-selection list.
    int GetSelItems(int nMaxItems, LPINT rgIndex) const { return Msg(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex)); }
    // As in the combo box, the buffer must hold GetTextLen(nIndex) + 1 bytes, because its size
    // isn't sent.
    int GetText(int nIndex, LPSTR lpszBuffer) const { return Msg(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)); }
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const { return Msg(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)); }
    int FindString(int nStartAfter, LPCSTR lpszItem) const { return Msg(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)); }
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const { return Msg(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)); }
    int SelectString(int nStartAfter, LPCSTR lpszItem) { return Msg(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)); }
    // Bypasses Msg so that a pointer stored with the item comes back at full width.
    DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex))); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) { return Msg(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)); }
    int GetTopIndex() const { return Msg(LB_GETTOPINDEX); }
    int SetTopIndex(int nIndex) { return Msg(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex)); }
    int GetCaretIndex() const { return Msg(LB_GETCARETINDEX); }
    // The second argument lets callers pass a scroll flag, but it has no name and is not sent, so
    // its value makes no difference.
    int SetCaretIndex(int nIndex, BOOL = TRUE) { return Msg(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex)); }
    int GetItemHeight(int nIndex) const { return Msg(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex)); }
    int GetItemRect(int nIndex, LPRECT lpRect) const { return Msg(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)); }
    int GetHorizontalExtent() const { return Msg(LB_GETHORIZONTALEXTENT); }
    void SetHorizontalExtent(int cxExtent) { Msg(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent)); }
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops) { return Msg(LB_SETTABSTOPS, static_cast<WPARAM>(nTabStops), reinterpret_cast<LPARAM>(rgTabStops)); }
    int SetItemHeight(int nIndex, UINT cyItemHeight) { return Msg(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(cyItemHeight)); }
    // Owner drawing (LBS_OWNERDRAWFIXED / VARIABLE) through reflection.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // For answers that fit an int; GetItemData goes round it for that reason.
    int Msg(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return static_cast<int>(SendMessage(m, wp, lp)); }
};

// The scroll-bar control's functions (CScrollBar itself is declared with CWnd).
BOOL ScrollBarCreate(CScrollBar& bar, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
int SetScrollInfo(HWND hWnd, const SCROLLINFO& info, BOOL bRedraw = TRUE);
// The structure is read as well as written: fMask must say what is wanted before the call, for
// example SIF_POS for the position alone.
BOOL GetScrollInfo(HWND hWnd, SCROLLINFO* info);

// Draws the button face of the layer: raised (or pressed) 3D edges filled with the face colour.
void AfxDrawButtonFrame(CDC* dc, const CRect& rect, bool pressed, bool isDefault);
