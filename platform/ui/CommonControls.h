// The common controls: trackbar ("msctls_trackbar32"), up-down ("msctls_updown32"), progress bar
// ("msctls_progress32"), tab control ("SysTabControl32") and tooltip ("tooltips_class32"). Like the
// basic controls they keep their state in their class procedure and draw through CDC. The trackbar
// and the up-down tell their parent with WM_HSCROLL / WM_VSCROLL; the up-down and the tab control
// also ask first with WM_NOTIFY (UDN_DELTAPOS, TCN_SELCHANGING), and a non-zero answer refuses.
//
// CSliderCtrl, CSpinButtonCtrl, CProgressCtrl, CTabCtrl and CToolTipCtrl are the thin wrappers.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"

class CDataExchange;

// Registers the common control classes; always succeeds.
void InitCommonControls();

// The names are inline constants, so the sources that include this header share one definition of
// each.
inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";
inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";

// ---- trackbar ----
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
// The zero styles are defaults and cannot be tested with a bit mask: a horizontal trackbar is one
// without TBS_VERT.
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_TOP = 0x0004;
constexpr DWORD TBS_BOTTOM = 0x0000;
// Same bit as TBS_TOP: the orientation decides whether it means the top or the left side.
constexpr DWORD TBS_LEFT = 0x0004;
constexpr DWORD TBS_RIGHT = 0x0000;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr DWORD TBS_NOTHUMB = 0x0080;
// Numbers from WM_USER up have a meaning only within one window class. WM_USER + 1 is
// TBM_GETRANGEMIN here, PBM_SETRANGE for a progress bar and TTM_ACTIVATE for a tooltip, so a
// message sent to the wrong kind of control is taken for another request.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;
// These codes travel in the low word of wParam of WM_HSCROLL and WM_VSCROLL; ON_WM_HSCROLL and
// ON_WM_VSCROLL hand them to the handler as its first argument.
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

// The wrapper declares no data of its own: position, range and sizes are asked of the control by
// message each time, so a window must be attached before the accessors mean anything.
class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    using CWnd::Create;
    // A Create declared here would hide the base class's overloads by name; the using line above
    // keeps them callable.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetPos() const { return Msg(TBM_GETPOS); }
    // The wParam of TRUE asks for a redraw at once, while the range setters below pass FALSE
    // unless told otherwise.
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    int GetRangeMin() const { return Msg(TBM_GETRANGEMIN); }
    int GetRangeMax() const { return Msg(TBM_GETRANGEMAX); }
    void GetRange(int& nMin, int& nMax) const { nMin = GetRangeMin(); nMax = GetRangeMax(); }
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    // The limit goes in lParam as a signed value, so a negative minimum such as -50 arrives
    // unchanged.
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin); }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax); }
    int GetPageSize() const { return Msg(TBM_GETPAGESIZE); }
    int SetPageSize(int nSize) { return Msg(TBM_SETPAGESIZE, 0, nSize); }
    int GetLineSize() const { return Msg(TBM_GETLINESIZE); }
    int SetLineSize(int nSize) { return Msg(TBM_SETLINESIZE, 0, nSize); }
    void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
    // The control writes through the pointer while SendMessage runs, so lprc must point to a valid
    // RECT.
    void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    void GetChannelRect(LPRECT lprc) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc)); }

private:
    // Narrows the message result to int, which fits the positions, limits and sizes read through
    // it.
    int Msg(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return static_cast<int>(SendMessage(m, wp, lp)); }
};

// The trackbar's position with its member (a missing control leaves the value).
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);

// ---- up-down ----
constexpr DWORD UDS_WRAP = 0x0001;
// In the Win32 meaning, the up-down writes its position as text into its buddy, the window it is
// paired with.
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
// In the Win32 meaning, the window before the up-down in Z order becomes its buddy, so the order
// in which the controls are created matters.
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
// The 32 forms give each limit a whole parameter, whereas UDM_SETRANGE packs both limits into the
// two 16-bit halves of lParam.
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
// The limits are symmetric, -32767 to 32767, and both fit the 16-bit halves used by UDM_SETRANGE.
constexpr int UD_MAXVAL = 0x7FFF;
constexpr int UD_MINVAL = -UD_MAXVAL;
// The subtraction wraps in unsigned arithmetic: 0 - 721 is 4294966575. UDN_DELTAPOS is one less
// and becomes -722 when ON_NOTIFY casts it to int, so a comparison must use the same type on both
// sides.
constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

// What UDN_DELTAPOS carries: the position before the change and the proposed step, so iPos 5 with
// iDelta 1 proposes 6. hdr must stay the first member, since handlers receive an NMHDR pointer and
// cast it to this type.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
using LPNMUPDOWN = NMUPDOWN*;

// The 16-bit calls and their 32 counterparts address the same control; ranges or positions outside
// -32768 to 32767 need the 32 forms.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // lower is where the down arrow goes, upper where the up arrow goes (lower may be above upper).
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    // A negative lower limit wraps to a large unsigned WPARAM, but casting that back to int gives
    // the same number again.
    void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
    void GetRange32(int& lower, int& upper) const;
    // Only the low 16 bits of nPos are sent: 70000 would go out as 4464. SetPos32 sends the whole
    // value.
    int SetPos(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
    int GetPos32(BOOL* lpbError = nullptr) const;
    CWnd* SetBuddy(CWnd* pWndBuddy);
    // In the Win32 meaning the base is 10 or 16 and selects decimal or hexadecimal text in the
    // buddy.
    int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase))); }
    UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
};

// ---- progress ----
constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// Full ints, so limits set through SetRange32 fit as well as those from the 16-bit SetRange.
struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The lower limit goes in the low word here, the reverse of CSpinButtonCtrl::SetRange, which
    // puts the upper limit there. The packing must not be copied from one class to the other.
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
    // Moves relative to the current position; a negative nPos survives the cast to WPARAM when it
    // is read back as an int.
    int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
    int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
    // Takes no amount: the control advances by the step that SetStep left with it.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// ---- tab control ----
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
// Tab messages are numbered from their own base instead of WM_USER; TCM_GETCURSEL, for example, is
// 0x130B.
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEM = TCM_FIRST + 5;
constexpr UINT TCM_SETITEM = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEM = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
// Wraps like UDN_FIRST: as ints, TCN_KEYDOWN is -550, TCN_SELCHANGE -551 and TCN_SELCHANGING -552.
constexpr UINT TCN_FIRST = 0U - 550U;
constexpr UINT TCN_KEYDOWN = TCN_FIRST;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
// Sent while the old tab is still selected; TCN_SELCHANGE follows once the new one is. An
// ON_NOTIFY handler refuses the change by storing a non-zero value through its LRESULT pointer.
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// Used both to set and to read a tab. mask holds the TCIF_ bits of the fields that take part, so a
// field filled in without its bit is ignored. To read text, the caller points pszText at its own
// buffer and gives the buffer's size in cchTextMax.
struct TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};
using LPTCITEM = TCITEM*;

// The caller fills in pt, and the control answers in flags what lies there; the tab's index comes
// back as the result of the message.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags = 0;
};

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The overloads differ only in pointer type, so a bare nullptr as the second argument is
    // ambiguous and does not compile.
    LONG InsertItem(int nItem, LPCSTR lpszItem);
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem) { return Msg(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)); }
    // pTabCtrlItem is input as well as output: its mask must be set before the call to say which
    // fields are wanted.
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const { return Msg(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)); }
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem) { return Msg(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)); }
    BOOL DeleteItem(int nItem) { return Msg(TCM_DELETEITEM, static_cast<WPARAM>(nItem)); }
    BOOL DeleteAllItems() { return Msg(TCM_DELETEALLITEMS); }
    int GetItemCount() const { return Msg(TCM_GETITEMCOUNT); }
    int GetCurSel() const { return Msg(TCM_GETCURSEL); }
    int SetCurSel(int nItem) { return Msg(TCM_SETCURSEL, static_cast<WPARAM>(nItem)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const { return Msg(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)); }
    // bLarger FALSE: the display area inside a window rectangle; TRUE: the window around one.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect)); }
    int HitTest(TCHITTESTINFO* pHitTestInfo) const { return Msg(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)); }

private:
    int Msg(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return static_cast<int>(SendMessage(m, wp, lp)); }
};

// ---- tooltip ----
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
// Changes how a TOOLINFO is read: uId is then a window handle and rect is not used.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
// In the Win32 meaning, the tooltip watches the tool window's mouse messages itself. Without this
// flag the program has to pass them on through RelayEvent, or no tip appears.
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTF_TRANSPARENT = 0x0100;
// The TTDT_ values choose which delay a message sets or reads. Automatic derives the others from
// one time; the rest are the wait between tools, the time a tip stays up and the wait before the
// first tip.
constexpr UINT TTDT_AUTOMATIC = 0;
constexpr UINT TTDT_RESHOW = 1;
constexpr UINT TTDT_AUTOPOP = 2;
constexpr UINT TTDT_INITIAL = 3;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_ADDTOOL = WM_USER + 4;
constexpr UINT TTM_DELTOOL = WM_USER + 5;
constexpr UINT TTM_NEWTOOLRECT = WM_USER + 6;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLINFO = WM_USER + 8;
constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_POP = WM_USER + 28;
// The layer's own query: the tool being shown (its TOOLINFO's hwnd and uId), FALSE when none.
constexpr UINT TTM_GETCURRENTTOOL = WM_USER + 59;
// Wraps as well: as ints, TTN_GETDISPINFO is -520, TTN_SHOW -521 and TTN_POP -522.
constexpr UINT TTN_FIRST = 0U - 520U;
constexpr UINT TTN_GETDISPINFO = TTN_FIRST;
// Another name for the same code, so map entries written with either name match the same
// notification, and the first one found takes it.
constexpr UINT TTN_NEEDTEXT = TTN_GETDISPINFO;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;
constexpr UINT TTN_POP = TTN_FIRST - 2;
// A tool's text asked of its window with TTN_NEEDTEXT.
inline const LPSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1));

// Describes one tool. hwnd and uId together identify it, so two rectangle tools in one window need
// different ids.
struct TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;  // the window the tool is in (with TTF_IDISHWND: uId is the tool's window)
    UINT_PTR uId = 0;
    RECT rect{};          // the tool's area in hwnd's client coordinates (not with TTF_IDISHWND)
    HINSTANCE hinst = nullptr;
    // May hold LPSTR_TEXTCALLBACK, which is a marker and not an address; compare with it before
    // reading any text.
    LPSTR lpszText = nullptr;
    LPARAM lParam = 0;
};
using LPTOOLINFO = TOOLINFO*;

// Filled in by the handler of TTN_NEEDTEXT. A short text can be copied into szText, which holds 79
// characters and the terminator; a longer one goes through lpszText and must stay alive after the
// handler returns, so not in a local buffer.
struct NMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText = nullptr;
    char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using LPNMTTDISPINFO = NMTTDISPINFO*;
using TOOLTIPTEXT = NMTTDISPINFO;

// Create comes first, then AddTool for each area that has a tip. Later calls name a tool by the
// window and id it was added with.
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    using CWnd::Create;
    // A hidden pop-up owned by pParentWnd's window.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tool by window (lpRectTool null: the whole of pWnd, whose handle is the id) or by rectangle.
    BOOL AddTool(CWnd* pWnd, LPCSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
    void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay)); }
    // dwDuration is not a time but the TTDT_ selector, and iTime is the delay in milliseconds:
    // SetDelayTime(TTDT_INITIAL, 500) makes the first tip wait half a second. With a single
    // argument, the overload above is called and sets the automatic delay.
    void SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, iTime); }
    int GetDelayTime(DWORD dwDuration) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, dwDuration)); }
    // Needed for tools without TTF_SUBCLASS; call it before the message is dispatched, so that the
    // tooltip sees the mouse events.
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
    void Pop() { SendMessage(TTM_POP); }
};
