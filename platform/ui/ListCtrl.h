// The list view ("SysListView32") in report style: a header row of columns over rows of items, each
// item a label with sub-items, an application value (lParam) and a state (selected, focused). The
// control draws itself through CDC and tells its parent with WM_NOTIFY: LVN_ITEMCHANGING (a non-zero
// answer refuses the change), LVN_ITEMCHANGED, LVN_COLUMNCLICK, LVN_INSERTITEM, LVN_DELETEITEM,
// LVN_DELETEALLITEMS, LVN_KEYDOWN, NM_CLICK, NM_DBLCLK, NM_RCLICK.
//
// CListCtrl is the thin wrapper.
#pragma once

#include "platform/ui/Controls.h"

inline constexpr const char* WC_LISTVIEW = "SysListView32";

// The four view styles are values of one two-bit field, not separate flags: LVS_LIST (3) holds the
// bits of both LVS_REPORT (1) and LVS_SMALLICON (2). Test for a view with (style & LVS_TYPEMASK)
// == LVS_REPORT; a bare style & LVS_REPORT is also true for a list view.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles travel by LVM_SETEXTENDEDLISTVIEWSTYLE and must stay out of the window style,
// because the values overlap: LVS_EX_GRIDLINES equals LVS_REPORT, and LVS_EX_FULLROWSELECT equals
// LVS_SORTDESCENDING.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// The offsets are the Win32 ones for char strings, for example LVM_INSERTITEM = 0x1000 + 7 =
// 0x1007. A new message should take its Win32 offset, not the next free number.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_FINDITEM = LVM_FIRST + 13;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_GETSTRINGWIDTH = LVM_FIRST + 17;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 25;
constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 26;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
// Alignment is a field too, and left is 0, so compare (fmt & LVCFMT_JUSTIFYMASK) with a value
// instead of testing a bit.
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
// Negative widths are requests, not pixel counts. SetColumnWidth passes cx as a signed LPARAM, so
// the sign survives the trip.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;

// LVNI_ALL is 0 and so adds no filter. The focused and selected filters have the same values as
// LVIS_FOCUSED and LVIS_SELECTED.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;
constexpr int LVNI_ABOVE = 0x0100;
constexpr int LVNI_BELOW = 0x0200;

// These bits go in LVFINDINFO::flags and pick what is compared: LVFI_PARAM uses lParam,
// LVFI_STRING uses psz. LVFI_PARTIAL and LVFI_WRAP only modify a search.
constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;

constexpr UINT LVIR_BOUNDS = 0;
constexpr UINT LVIR_ICON = 1;
constexpr UINT LVIR_LABEL = 2;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
// This mask covers 0x0002, 0x0004 and 0x0008, and the last is also LVHT_ABOVE. A non-zero flags &
// LVHT_ONITEM therefore does not prove a row was hit; check iItem as well.
constexpr UINT LVHT_ONITEM = 0x000E;
constexpr UINT LVHT_ABOVE = 0x0008;  // above the rows: on the header
constexpr UINT LVHT_BELOW = 0x0010;

// Notification codes count down from zero and wrap as unsigned: NM_CLICK is 0U - 2 = 0xFFFFFFFE.
// Keep comparisons in UINT; a -2 held in a 64-bit signed type would not match.
constexpr UINT NM_FIRST = 0U;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
// This range starts at 0xFFFFFF9C, so LVN_ITEMCHANGED is 0xFFFFFF9B. It does not overlap the NM_
// codes above, and one switch on the code can serve both.
constexpr UINT LVN_FIRST = 0U - 100U;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

// The mask tells which other fields count. With LVCF_TEXT | LVCF_WIDTH only pszText and cx are
// meaningful, and a field whose bit is missing is left out of the exchange.
struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};
using LPLVCOLUMN = LVCOLUMN*;

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    // Picks the bits of state that count. State 0 with stateMask LVIS_SELECTED deselects an item
    // and leaves its focus alone; with stateMask 0 nothing would change.
    UINT stateMask = 0;
    // When text is read, this is the caller's buffer and cchTextMax its size, so both must be set
    // before the call.
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};
using LPLVITEM = LVITEM*;

struct LVFINDINFO {
    UINT flags = 0;
    LPCSTR psz = nullptr;
    LPARAM lParam = 0;
};

struct LVHITTESTINFO {
    POINT pt{};
    UINT flags = 0;
    // Stays -1 when the point is on no item, so test it before using it as an index.
    int iItem = -1;
    int iSubItem = 0;
};

// LVN_ITEMCHANGING/CHANGED, LVN_COLUMNCLICK (iItem -1, iSubItem the column), LVN_INSERTITEM,
// LVN_DELETEITEM; NM_CLICK and the other clicks carry the same fields.
struct NMLISTVIEW {
    // Must stay the first member: WM_NOTIFY delivers an NMHDR pointer, and the receiver casts it
    // to this type once it has seen the code.
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    // Compare the new and old state to find a transition. An old state of 0 and a new one of 3
    // means the item has just become both focused and selected.
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;
using NM_LISTVIEW = NMLISTVIEW;

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// Compares two items by their lParam: negative, zero or positive. Any answers are safe: the sort
// keeps every item whatever the comparator says.
using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// Inline methods pack their arguments into one LVM_ message and return the control's answer; the
// items themselves live in the control. SendMessage returns only after the message is handled, so
// a caller may pass the address of a local LVITEM or LVCOLUMN.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    using CWnd::Create;
    // This overload would hide the ones inherited from CWnd; the using-declaration above keeps
    // them callable.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int InsertColumn(int nCol, const LVCOLUMN* pColumn) { return Msg(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)); }
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return Msg(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)); }
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const { return Msg(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)); }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn) { return Msg(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)); }
    int GetColumnWidth(int nCol) const { return Msg(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)); }
    BOOL SetColumnWidth(int nCol, int cx) { return Msg(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), cx); }

    int GetItemCount() const { return Msg(LVM_GETITEMCOUNT); }
    void SetItemCount(int nItems) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems)); }
    int InsertItem(const LVITEM* pItem) { return Msg(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)); }
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem) { return Msg(LVM_DELETEITEM, static_cast<WPARAM>(nItem)); }
    BOOL DeleteAllItems() { return Msg(LVM_DELETEALLITEMS); }
    BOOL GetItem(LVITEM* pItem) const { return Msg(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)); }
    BOOL SetItem(const LVITEM* pItem) { return Msg(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)); }
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask)); }
    // The search starts after nItem, so begin with -1 to include item 0 and feed each answer back
    // in until -1 comes back.
    int GetNextItem(int nItem, int nFlags) const { return Msg(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), nFlags); }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetSelectionMark() const { return Msg(LVM_GETSELECTIONMARK); }
    int SetSelectionMark(int iIndex) { return Msg(LVM_SETSELECTIONMARK, 0, iIndex); }
    // nStart -1 searches from the first item; otherwise from the item after nStart.
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const { return Msg(LVM_FINDITEM, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo)); }
    // The comparator is given lParam values, not indexes, so set the items' data before sorting.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return Msg(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK); }
    BOOL Scroll(CSize size) { return Msg(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy); }
    int GetTopIndex() const { return Msg(LVM_GETTOPINDEX); }
    int GetCountPerPage() const { return Msg(LVM_GETCOUNTPERPAGE); }
    BOOL RedrawItems(int nFirst, int nLast) { return Msg(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast); }
    int HitTest(LVHITTESTINFO* pHitTestInfo) const { return Msg(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)); }
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* pInfo) { return Msg(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    // The wParam, which Win32 reads as a mask, is 0, so the new value replaces the whole set. To
    // add one style, pass GetExtendedStyle() | LVS_EX_GRIDLINES.
    DWORD SetExtendedStyle(DWORD dwNewStyle) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle))); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    int GetStringWidth(LPCSTR lpsz) const { return Msg(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz)); }

private:
    // Narrows the answer to int, which suits counts, indexes and BOOLs. The UINT and DWORD getters
    // call SendMessage directly, and a pointer-sized answer must do so too, or its upper half is
    // lost.
    int Msg(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return static_cast<int>(SendMessage(m, wp, lp)); }
};
